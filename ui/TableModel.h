// Item model over one immutable TableData: a whole in-memory table, loaded
// into the view 500 rows at a time up to 10,000 rows, or one page of a paged
// source, shown at once with global row numbers.
#pragma once

#include "core/TableRecords.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bso::ui {

// Role answering the value a column sorts by: the cached double of a numeric
// column, else the cell's full text.
inline constexpr int SortKeyRole = Qt::UserRole + 1;
// Role answering whether the cell holds no value (SQL NULL). Its text is
// empty: the table shows a mark for it, copies and filters see no text.
inline constexpr int NullCellRole = Qt::UserRole + 2;
// The mark that stands for a NULL wherever a cell is shown.
inline constexpr const char* kNullMark = "NULL";

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(QObject* parent = nullptr);

    // Replaces the table with a model reset. A whole table (loadAllRows
    // false) starts with its first batch; a page shows all of its rows.
    void setTableData(std::shared_ptr<const core::TableData> data, bool loadAllRows, long long rowOffset);

    int totalRowCount() const;
    long long rowOffset() const;
    // The numbers the row header shows for the rows of a page, when they are
    // not the page's places (a filtered or sorted view shows each row's
    // number in the file). Cleared by setTableData.
    void setRowNumbers(std::vector<int64_t> numbers);
    // The largest number the row header shows.
    long long widestRowNumber() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    static QString singleLineDisplayText(const std::string& text);

    static constexpr int kFetchBatch = 500;
    static constexpr int kMaxWholeTableRows = 10000;

private:
    bool isNumericColumn(int column) const;
    const std::string& cellText(int row, int column) const;
    int fetchCap() const;

    std::shared_ptr<const core::TableData> table;
    int loadedRows = 0;
    long long offset = 0;
    std::vector<int64_t> rowNumbers;
};

} // namespace bso::ui
