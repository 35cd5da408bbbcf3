// The rows a page shows, before they are read: their 0-based numbers in the
// file and their spans, from the record index, a search's matches or a sort
// order. Whatever the view, a page is then read the same way from the
// spans (CsvPageReader).
#pragma once

#include "core/Result.h"
#include "parsers/csv/index/CsvRecordIndex.h"
#include "parsers/csv/index/CsvViewRows.h"

#include <cstdint>
#include <vector>

namespace bso::parsers {

struct CsvPageRows {
    std::vector<int64_t> rows;
    std::vector<CsvRecordSpan> spans;
    bool hasMore = false;
};

// Positions [first, first + count) of `view`, of which `known` rows are
// there to read: fewer at its end; Io when the view cannot be read.
inline core::Result<CsvPageRows> viewPageRows(CsvViewRows& view, uint64_t first, size_t count, uint64_t known)
{
    const std::vector<CsvViewRows::Entry> entries = view.entries(first, count);
    if (entries.empty() && first < known)
        return core::Failure{core::FailureKind::Io, view.error()};
    CsvPageRows page;
    page.rows.reserve(entries.size());
    page.spans.reserve(entries.size());
    for (const CsvViewRows::Entry& entry : entries) {
        page.rows.push_back(entry.row);
        page.spans.push_back(entry.span);
    }
    page.hasMore = first + entries.size() < known;
    return page;
}

} // namespace bso::parsers
