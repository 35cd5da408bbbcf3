// The table widget: a QTableView over a TableFilterProxy over a TableModel.
// Shows a whole table or one page, sorts whole tables by header clicks,
// filters, reports the current cell, asks for neighbouring pages at the
// edges of a page and for a cell's detail, persists the column layout per
// set of columns (a table without one opens with its columns fitted to its
// first page, see ColumnFit), and copies the selection as plain text (with or without
// headers), CSV or Markdown, reading shortened cells again in full first.
//
// Its 17 fields are the view's parts, its sort and display settings, and
// the copy in flight: the copy pipeline reads the view's selection, row keys
// and shortened cells, so it stays with them rather than in a class that
// would reach into all three.
#pragma once

#include "core/RowMatcher.h"
#include "core/TableRecords.h"
#include "core/TextOrder.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QHeaderView;
class QSettings;
class QTableView;

namespace bso::ui {

class TableCellDelegate;
class TableFilterProxy;
class TableModel;

class TableRenderer : public QWidget {
    Q_OBJECT
public:
    // The edge of a page the user arrives at from a neighbouring page.
    enum class PageEdge { Top, Bottom };

    // A cell as the page holds it (model coordinates), for its detail.
    struct CellSnapshot {
        QString header;
        // The row header's number.
        QString rowNumber;
        // The page's text, whole unless shortened.
        QString text;
        bool isNull = false;
        bool shortened = false;
        // The key to read the row again with; none when the source has none.
        std::optional<bso::core::RefetchKey> key;
    };

    explicit TableRenderer(QWidget* parent = nullptr);
    ~TableRenderer() override;

    void setData(std::shared_ptr<const bso::core::TableData> data);
    void setPageData(std::shared_ptr<const bso::core::TableData> data, std::vector<bso::core::RefetchKey> rowKeys,
                     std::vector<std::vector<bool>> clampedCells, long long rowOffset);
    void clear();

    void setPagedMode(bool paged);
    bool isPagedMode() const;
    int rowCount() const;
    TableModel* model() const;
    QHeaderView* horizontalHeader() const;

    bool isCellClamped(int row, int column) const;
    bool isSelectedCellClamped() const;
    // Model (source) coordinates.
    void selectCell(int row, int column);
    // The current cell's model column; -1 without a current cell.
    int currentModelColumn() const;
    // The current cell in model coordinates; invalid without one.
    QModelIndex currentModelIndex() const;
    // Puts the user at an edge of the page just shown: the page before is
    // scrolled to its end with the current cell on its last row, the page
    // after shows its start with the current cell on its first row, both in
    // `modelColumn` (when the page has it).
    void landOnPage(PageEdge edge, int modelColumn);
    // Puts the user on model row `modelRow` of the page just shown (the last
    // row when it lies past the end): the row selected and scrolled into
    // view, the current cell in `modelColumn` (when the page has it). A row
    // the page filter hides is not landed on.
    void landOnRow(int modelRow, int modelColumn);
    CellSnapshot cellSnapshot(int row, int column) const;

    // Puts `strip` (the filter row) under the header's sections.
    void setHeaderStrip(QWidget* strip);
    void setCopyAction(QAction* action);
    void setShowRowIndex(bool show);
    // The order of text in the sort of a whole table on screen.
    void setTextOrder(core::TextOrder order);
    // Shows `action` in the column headers' context menu.
    void addHeaderAction(QAction* action);
    // Shows `action` at the end of the cells' context menu.
    void addCellAction(QAction* action);
    void updateTheme(bool dark, double dpr);

    void setStateKey(const QString& key);
    void saveHeaderState(QSettings& settings) const;
    // The layout saved for the columns on screen; without one (or without a
    // state key), the columns fitted to the rows on screen.
    void restoreHeaderState(QSettings& settings);

    void setFilter(const QString& text, int column);
    // Filters with rules other than the plain text's; null: the plain text.
    void setFilterMatcher(std::shared_ptr<const bso::core::RowMatcher> matcher);
    int filterMatchCount() const;
    // Marks the places the rules match in every cell shown; null: none.
    void setHighlight(std::shared_ptr<const bso::core::RowMatcher> matcher);
    // The row header's numbers for the page on screen (see TableModel).
    void setRowNumbers(std::vector<int64_t> numbers);

signals:
    void filterCountChanged(int matches);
    // "Filter by Selection" on a cell (model coordinates), sent before
    // requestScopedSearch and requestSearch, which a whole table filters by.
    void selectionFilterRequested(int modelRow, int modelColumn);
    void requestSearch(const QString& text);
    // Sent just before requestSearch by "Filter by Selection": the filter's
    // text comes from this column (a model column).
    void requestScopedSearch(const QString& text, int column);
    void currentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol);
    void pageUpRequested();
    void pageDownRequested();
    // Double click, Enter or the context menu on a cell (model coordinates).
    void cellDetailRequested(int modelRow, int modelColumn);
    void refetchRowsRequested(uint64_t copyRequestId, bool isMarkdown,
                              const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys);
    void copyRefetchIncomplete(int failedRows);

public slots:
    void copyToClipboard();
    // The plain text with a first line of the selected columns' headers.
    void copyWithHeaders();
    // RFC 4180: fields holding a comma, quote or line break are quoted,
    // quotes doubled, line breaks and quotes kept; CRLF between records.
    void copyAsCsv();
    void copyAsMarkdown();
    void resizeColumnsToFit();
    void filterBySelection();
    void onRefetchRowsCompleted(uint64_t copyRequestId,
                                const std::vector<std::pair<int, bso::core::RefetchResult>>& results);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void showContextMenu(const QPoint& pos);
    void onHeaderClicked(int column);

private:
    enum class CopyFormat { Plain, PlainWithHeaders, Csv, Markdown };
    struct PendingCopyCell {
        int viewRow = 0;
        int visualColumn = 0;
        int modelRow = 0;
        int modelColumn = 0;
        QString displayText;
        // The page's text with its line breaks (shortened when clamped).
        QString fullText;
        QString header;
        bool clamped = false;
    };
    struct PendingCopy {
        uint64_t requestId = 0;
        CopyFormat format = CopyFormat::Plain;
        std::vector<PendingCopyCell> cells;
    };
    // Full texts by model row, then model column.
    using Overrides = std::map<int, std::map<int, std::string>>;

    void setupView();
    void connectSignals();
    void resetClientSort();
    void updateVerticalHeaderWidth();
    void reportCurrentCell(const QModelIndex& current);
    bool handlePageKey(QKeyEvent* event);
    bool handleDetailKey(QKeyEvent* event);
    bool hasSelection() const;

    // TableRendererLayout.cpp: the saved column layouts, and the widths of
    // a table without one.
    void restoreSavedLayout(QSettings& settings);
    void fitColumns();
    int drawnCellWidth(const QModelIndex& cell) const;
    bool restoreHeaderStateFrom(QSettings& settings, const QString& group);
    // The state key's group for the columns on screen.
    QString columnsGroup() const;
    // Whether a saved header state is one of as many columns as the table.
    bool stateFitsColumns(const QByteArray& state) const;

    void performCopy(CopyFormat format);
    std::vector<PendingCopyCell> collectSelectedCells() const;
    void writeClipboard(const QString& text);
    QString buildText(CopyFormat format, const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const;
    // The one-line text of a cell, or its whole text with line breaks.
    QString rawCellText(const PendingCopyCell& cell, const Overrides& overrides) const;
    QString fullCellText(const PendingCopyCell& cell, const Overrides& overrides) const;
    QString buildPlainText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const;
    QString buildGridText(CopyFormat format, const std::vector<PendingCopyCell>& cells,
                          const Overrides& overrides) const;
    QString buildMarkdownText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const;

    QTableView* view = nullptr;
    TableModel* tableModel = nullptr;
    TableFilterProxy* proxy = nullptr;
    TableCellDelegate* highlighter = nullptr;
    QString stateKey;
    bool headerRestored = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool sortActive = false;
    bool pagedMode = false;
    bool showRowIndex = true;
    double scale = 1.0;
    QPointer<QAction> copyAction;
    QList<QPointer<QAction>> cellActions;
    std::vector<bso::core::RefetchKey> rowKeys;
    std::vector<std::vector<bool>> clampedCells;
    uint64_t copyRequestCounter = 0;
    std::optional<PendingCopy> pendingCopy;
};

} // namespace bso::ui
