#include "core/ITableSource.h"

#include <algorithm>

namespace bso::core {

CellContent readCellByRefetch(ITableSource& source, const RefetchKey& key, int column)
{
    CellContent cell;
    if (column < 0 || static_cast<size_t>(column) >= source.columns().size()) {
        cell.failure = FailureKind::InvalidInput;
        cell.error = "No such column";
        return cell;
    }
    RefetchKey one = key;
    one.columns = {column};
    RefetchResult row = source.refetch(one);
    if (!row.ok) {
        cell.failure = row.failure == FailureKind::None ? FailureKind::Io : row.failure;
        cell.error = std::move(row.error);
        return cell;
    }
    // An empty column list means the values are the row's columns in order.
    size_t at = static_cast<size_t>(column);
    if (!row.columns.empty()) {
        const auto found = std::find(row.columns.begin(), row.columns.end(), column);
        at = static_cast<size_t>(found - row.columns.begin());
    }
    if (at >= row.values.size()) {
        cell.failure = FailureKind::Io;
        cell.error = "The row was read without the column";
        return cell;
    }
    cell.ok = true;
    cell.content = std::move(row.values[at]);
    return cell;
}

} // namespace bso::core
