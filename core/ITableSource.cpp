/*
 * Reads one cell by refetching its row with the key narrowed to that column, then locating the
 * value in the answer, which may hold other columns too.
 */
#include "core/ITableSource.h"

#include "core/Result.h"

#include <algorithm>

namespace bso::core {

CellContent readCellByRefetch(ITableSource& source, const RefetchKey& key, int column)
{
    if (column < 0 || static_cast<size_t>(column) >= source.columns().size())
        return failedRecord<CellContent>(FailureKind::InvalidInput, "No such column");
    // The caller's key is const, so a copy carries the narrowed column list.
    RefetchKey one = key;
    one.columns = {column};
    RefetchResult row = source.refetch(one);
    if (!row.ok)
        return failedRecord<CellContent>(failureOf(row));
    // An empty column list means the values are the row's columns in order.
    size_t at = static_cast<size_t>(column);
    if (!row.columns.empty()) {
        const auto found = std::find(row.columns.begin(), row.columns.end(), column);
        at = static_cast<size_t>(found - row.columns.begin());
    }
    // A column absent from the list leaves `at` at the list's length, which this check catches
    // when there are no more values than listed columns.
    if (at >= row.values.size())
        return failedRecord<CellContent>(FailureKind::Io, "The row was read without the column");
    CellContent cell;
    cell.ok = true;
    cell.content = std::move(row.values[at]);
    return cell;
}

} // namespace bso::core
