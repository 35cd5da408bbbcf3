// Sorting a delimited file: the index is completed first (every row takes
// part), one pass over the whole file reads the sort column's cell of every
// record, CsvRowSorter orders the rows, and the view becomes that order,
// kept as a list of rows in a private temporary file and paged by
// position. The order stays until the file is opened again.
//
// A text column is ordered by its cells' collation sort keys in the natural
// order (platform/TextCollation.h), computed once per cell as it is read,
// and by the cells' UTF-8 bytes in the code points' order.
#pragma once

#include "core/Failure.h"
#include "core/TextOrder.h"
#include "parsers/csv/index/CsvViewRows.h"
#include "parsers/csv/source/CsvPageRows.h"
#include "parsers/csv/source/CsvSourceContext.h"

#include <functional>
#include <memory>

namespace bso::parsers {

class CsvSourceIndexer;

class CsvSortState {
public:
    // The sort's parts by their share of its time: completing the index,
    // reading the keys, ordering the rows.
    static constexpr double kIndexShare = 0.1;
    static constexpr double kKeyShare = 0.5;
    static constexpr double kOrderShare = 0.4;

    CsvSortState(const CsvSourceContext& context, CsvSourceIndexer& indexer) : context_(context), indexer_(indexer) {}

    void setProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }
    void setTextOrder(core::TextOrder order) { textOrder_ = order; }
    // Orders every row by `column` (which must exist). The sort's own
    // cancel check and the source's are polled throughout; on failure the
    // order in force stays.
    core::Failure sort(size_t column, bool ascending, const std::function<bool()>& cancelCheck);
    // Null while the file is in its own order.
    CsvViewRows* order() { return order_.get(); }
    void clear() { order_.reset(); }
    core::Result<CsvPageRows> pageRows(uint64_t first, int pageRows)
    {
        return viewPageRows(*order_, first, static_cast<size_t>(pageRows), order_->size());
    }

private:
    core::Failure completeIndex(const std::function<bool()>& cancelCheck, const std::function<bool()>& stop);
    // `done` (0 to 1) of the part of the sort that takes `share` of it from
    // `from` on.
    void report(double from, double share, double done) const;

    CsvSourceContext context_;
    CsvSourceIndexer& indexer_;
    std::function<void(double)> progress_;
    core::TextOrder textOrder_ = core::TextOrder::Natural;
    std::unique_ptr<CsvViewRows> order_;
};

} // namespace bso::parsers
