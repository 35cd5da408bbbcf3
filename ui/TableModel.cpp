/*
 * Serves a shared, read-only table to Qt's views and tells them of only the first loadedRows rows.
 * setTableData swaps the table and either shows all of it or starts with one batch, after which
 * the view pulls further batches through canFetchMore and fetchMore. data reads cells straight
 * from the table, while the row header takes its numbers from rowNumbers where it has them and
 * otherwise counts on from offset.
 */
#include "ui/TableModel.h"

#include "ui/DisplayText.h"

#include <algorithm>
#include <climits>

namespace bso::ui {

namespace {

int clampedRowCount(const core::TableData& t)
{
    return static_cast<int>(std::min<size_t>(t.rows.size(), INT_MAX));
}

// cellText returns a reference, so the empty text it gives for a missing cell has to outlive the
// call.
const std::string kEmptyCell;

} // namespace

TableModel::TableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Null data empties the model. The first batch of a whole table is inserted after the reset has
// ended, so views see a reset to zero rows and then an insertion; 1200 rows appear as 500, 1000
// and then 1200.
void TableModel::setTableData(std::shared_ptr<const core::TableData> data, bool loadAllRows, long long rowOffset)
{
    beginResetModel();
    table = std::move(data);
    offset = rowOffset;
    rowNumbers.clear();
    loadedRows = 0;
    if (table && loadAllRows)
        loadedRows = clampedRowCount(*table);
    endResetModel();

    if (table && !loadAllRows && canFetchMore(QModelIndex()))
        fetchMore(QModelIndex());
}

int TableModel::totalRowCount() const
{
    return table ? clampedRowCount(*table) : 0;
}

long long TableModel::rowOffset() const
{
    return offset;
}

// Has to follow setTableData, which drops the numbers of the rows before.
void TableModel::setRowNumbers(std::vector<int64_t> numbers)
{
    rowNumbers = std::move(numbers);
    if (loadedRows > 0)
        emit headerDataChanged(Qt::Vertical, 0, loadedRows - 1);
}

long long TableModel::widestRowNumber() const
{
    // The last label without own numbers: offset 500 with 100 rows gives 600. Own numbers need not
    // ascend in a sorted view, hence the search for the largest.
    if (rowNumbers.empty())
        return offset + loadedRows;
    return *std::max_element(rowNumbers.begin(), rowNumbers.end());
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table)
        return 0;
    return loadedRows;
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table)
        return 0;
    return static_cast<int>(std::min<size_t>(table->columns.size(), INT_MAX));
}

// Callers check the table and the column first; nothing is checked here.
bool TableModel::isNumericColumn(int column) const
{
    const core::ColumnType type = table->columns[static_cast<size_t>(column)].type;
    return type == core::ColumnType::Integer || type == core::ColumnType::Float;
}

const std::string& TableModel::cellText(int row, int column) const
{
    // Producers pad rows to the column count; a short row from a faulty
    // producer shows empty cells rather than reading past its end.
    const auto& cells = table->rows[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= cells.size())
        return kEmptyCell;
    return cells[static_cast<size_t>(column)];
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !table)
        return {};
    const int r = index.row();
    const int c = index.column();
    if (r < 0 || c < 0 || static_cast<size_t>(r) >= table->rows.size() || static_cast<size_t>(c) >= table->columns.size())
        return {};

    switch (role) {
    case Qt::DisplayRole:
        return bso::ui::singleLineDisplayText(cellText(r, c));
    case Qt::ToolTipRole:
        return QString::fromStdString(cellText(r, c));
    case Qt::TextAlignmentRole:
        return isNumericColumn(c) ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case SortKeyRole:
        if (isNumericColumn(c)) {
            // A numeric column without a cached value for this row falls through to its text,
            // which the proxy then compares as text.
            const auto it = table->numeric.byColumn.find(c);
            if (it != table->numeric.byColumn.end() && static_cast<size_t>(r) < it->second.size())
                return it->second[static_cast<size_t>(r)];
        }
        return QString::fromStdString(cellText(r, c));
    case NullCellRole:
        return table->isNull(static_cast<size_t>(r), static_cast<size_t>(c));
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!table || role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal) {
        if (static_cast<size_t>(section) >= table->columns.size())
            return {};
        return QString::fromStdString(table->columns[static_cast<size_t>(section)].name);
    }
    if (section >= loadedRows)
        return {};
    if (static_cast<size_t>(section) < rowNumbers.size())
        return QString::number(rowNumbers[static_cast<size_t>(section)]);
    return QString::number(offset + section + 1);
}

// Needs a table. The cap binds only loading by batches: a page shown at once may hold more rows,
// and fetchMore then finds a batch of zero or less and stops.
int TableModel::fetchCap() const
{
    return std::min(clampedRowCount(*table), kMaxWholeTableRows);
}

bool TableModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.isValid() || !table)
        return false;
    return loadedRows < fetchCap();
}

void TableModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !table)
        return;
    const int batch = std::min(kFetchBatch, fetchCap() - loadedRows);
    if (batch <= 0)
        return;
    // Qt wants the last row inclusive: with 1000 of 1200 rows loaded the batch is 200, rows 1000
    // to 1199.
    beginInsertRows(QModelIndex(), loadedRows, loadedRows + batch - 1);
    loadedRows += batch;
    endInsertRows();
}

QString TableModel::singleLineDisplayText(const std::string& text)
{
    return bso::ui::singleLineDisplayText(text);
}

} // namespace bso::ui
