// The table widget: a QTableView over a TableFilterProxy over a TableModel.
// Shows a whole table or one page, sorts whole tables by header clicks,
// filters, reports the current cell, asks for neighbouring pages at the
// edges of a page, persists the column layout, and copies the selection as
// plain text or Markdown, reading shortened cells again in full first.
#pragma once

#include "core/RowMatcher.h"
#include "core/TableRecords.h"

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

class MatchHighlightDelegate;
class TableFilterProxy;
class TableModel;

class TableRenderer : public QWidget {
    Q_OBJECT
public:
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

    void setCopyAction(QAction* action);
    void setShowRowIndex(bool show);
    void updateTheme(bool dark, double dpr);

    void setStateKey(const QString& key);
    void saveHeaderState(QSettings& settings) const;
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
    void requestFilter(const QString& text);
    // Sent just before requestFilter by "Filter by Selection": the filter's
    // text comes from this column (a model column).
    void requestScopedFilter(const QString& text, int column);
    void currentItemChanged(const QString& header, const QString& value, int modelRow, int modelCol);
    void pageUpRequested();
    void pageDownRequested();
    void refetchRowsRequested(uint64_t copyRequestId, bool isMarkdown,
                              const std::vector<std::pair<int, bso::core::RefetchKey>>& rowKeys);
    void copyRefetchIncomplete(int failedRows);

public slots:
    void copyToClipboard();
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
    struct PendingCopyCell {
        int viewRow = 0;
        int visualColumn = 0;
        int modelRow = 0;
        int modelColumn = 0;
        QString displayText;
        QString header;
        bool clamped = false;
    };
    struct PendingCopy {
        uint64_t requestId = 0;
        bool isMarkdown = false;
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
    bool restoreHeaderStateFrom(QSettings& settings, const QString& group);
    bool hasSelection() const;

    void performCopy(bool isMarkdown);
    std::vector<PendingCopyCell> collectSelectedCells() const;
    void writeClipboard(const QString& text);
    QString rawCellText(const PendingCopyCell& cell, const Overrides& overrides) const;
    QString buildPlainText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const;
    QString buildMarkdownText(const std::vector<PendingCopyCell>& cells, const Overrides& overrides) const;

    QTableView* view = nullptr;
    TableModel* tableModel = nullptr;
    TableFilterProxy* proxy = nullptr;
    MatchHighlightDelegate* highlighter = nullptr;
    QString stateKey;
    bool headerRestored = false;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool sortActive = false;
    bool pagedMode = false;
    bool showRowIndex = true;
    double scale = 1.0;
    QPointer<QAction> copyAction;
    std::vector<bso::core::RefetchKey> rowKeys;
    std::vector<std::vector<bool>> clampedCells;
    uint64_t copyRequestCounter = 0;
    std::optional<PendingCopy> pendingCopy;
};

} // namespace bso::ui
