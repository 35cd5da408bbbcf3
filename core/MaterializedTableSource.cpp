/*
 * Serves a table already in memory through the paged source interface. The constructor takes
 * shared ownership of the table and works out what total it can promise, which setKnownTotal may
 * later replace. Page requests in either direction or by position all end in wholeTable, so tokens
 * and page sizes play no part. Sorting and refetching answer with an InvalidInput failure, in line
 * with canSort and canRefetch.
 */
#include "core/MaterializedTableSource.h"

#include <stdexcept>

namespace bso::core {

MaterializedTableSource::MaterializedTableSource(std::shared_ptr<const TableData> data)
    : table_(std::move(data))
{
    // Checked here once, so the other methods can use table_ without a null test.
    if (!table_)
        throw std::invalid_argument("Table data is required");
    // A truncated table only knows its total when the producer counted it.
    if (!table_->truncated)
        knownTotal_ = static_cast<int64_t>(table_->rows.size());
    else if (table_->totalRows != 0)
        knownTotal_ = static_cast<int64_t>(table_->totalRows);
}

const std::vector<ColumnMeta>& MaterializedTableSource::columns() const { return table_->columns; }

std::optional<int64_t> MaterializedTableSource::rowCount() const { return knownTotal_; }

void MaterializedTableSource::setKnownTotal(int64_t total)
{
    // A negative total is ignored and the earlier count, if any, stays.
    if (total >= 0)
        knownTotal_ = total;
}

PageResult MaterializedTableSource::wholeTable() const
{
    PageResult page;
    page.ok = true;
    page.data = table_;
    return page;
}

PageResult MaterializedTableSource::first(int) { return wholeTable(); }
PageResult MaterializedTableSource::next(const PageToken&, int) { return wholeTable(); }
PageResult MaterializedTableSource::prev(const PageToken&, int) { return wholeTable(); }
PageResult MaterializedTableSource::last(int, std::optional<int64_t>) { return wholeTable(); }

PageResult MaterializedTableSource::pageAt(int64_t, int) { return wholeTable(); }

SourceCapabilities MaterializedTableSource::capabilities()
{
    SourceCapabilities offered;
    // Points into this object, so it must not be used after the source is gone.
    offered.positions = this;
    return offered;
}

SortResult MaterializedTableSource::sort(size_t, bool, std::function<bool()>)
{
    SortResult result;
    result.failure = FailureKind::InvalidInput;
    result.error = "Sorting is not supported by this source";
    return result;
}

RefetchResult MaterializedTableSource::refetch(const RefetchKey&)
{
    RefetchResult result;
    result.failure = FailureKind::InvalidInput;
    result.error = "Materialized cells do not need refetch";
    return result;
}

} // namespace bso::core
