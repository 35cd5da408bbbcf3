// Pages and single rows of a delimited file, read from their records' spans:
// each record is scanned again and its cells cut to a share of the page's
// text budget (kPageTextBudget over the page's cells, within kMinCellCap and
// kMaxCellCap), or, for a refetch, read whole within the copy budget.
// Numeric columns get their values beside the text.
#pragma once

#include "core/TableRecords.h"
#include "parsers/csv/source/CsvPageRows.h"
#include "parsers/csv/source/CsvSourceContext.h"

#include <cstdint>
#include <optional>

namespace bso::parsers {

class CsvPageReader {
public:
    explicit CsvPageReader(const CsvSourceContext& context) : context_(context) {}

    // Rows [first, first + pageRows) of the file by the record index; a
    // range the index has not reached is refused until it is complete.
    core::Result<CsvPageRows> indexedRows(uint64_t first, int pageRows);
    // The page of `rows` that starts at position firstRow of the view.
    core::PageResult read(int64_t firstRow, int pageRows, const CsvPageRows& rows,
                          std::optional<int64_t> knownTotal);
    // A row's cells in full, by the span in its key or else by its ordinal.
    core::RefetchResult refetch(const core::RefetchKey& key);

private:
    size_t perCellCap(int pageRows) const;
    // The span a refetch key names; Cancelled or a read failure otherwise.
    core::Result<CsvRecordSpan> spanOf(const core::RefetchKey& key);

    CsvSourceContext context_;
};

} // namespace bso::parsers
