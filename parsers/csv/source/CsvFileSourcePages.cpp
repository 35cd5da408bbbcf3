// CsvFileSource: pages of rows looked up in the record index, and full-text
// refetch of single rows.
#include "parsers/csv/source/CsvFileSource.h"

#include "parsers/csv/text/CsvCellNumber.h"
#include "parsers/csv/source/CsvFileSourceImpl.h"
#include "parsers/csv/text/CsvTextCut.h"

#include "core/Budgets.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace bso::parsers {

namespace {

// The span a page put into its row's key, when it is a well-formed one.
std::optional<CsvRecordSpan> spanOfKey(const core::RefetchKey& key)
{
    // Needs exactly two integers, the start and end byte offsets that buildPage stores. Anything
    // else gives nullopt, and refetch then looks the span up in the index by the row's ordinal. An
    // empty span, with end equal to start, is accepted.
    if (key.keyValues.size() != 2)
        return std::nullopt;
    const auto* start = std::get_if<int64_t>(&key.keyValues[0]);
    const auto* end = std::get_if<int64_t>(&key.keyValues[1]);
    if (!start || !end || *start < 0 || *end < *start)
        return std::nullopt;
    return CsvRecordSpan{static_cast<uint64_t>(*start), static_cast<uint64_t>(*end)};
}

template <typename... Why>
core::PageResult failedPage(Why&&... why)
{
    return core::failedRecord<core::PageResult>(std::forward<Why>(why)...);
}

template <typename... Why>
core::RefetchResult failedRefetch(Why&&... why)
{
    return core::failedRecord<core::RefetchResult>(std::forward<Why>(why)...);
}

// One row of a page while its record is scanned: texts cut to the cap.
struct PageRowBuilder {
    size_t cap = 0;
    size_t columnCount = 0;
    std::vector<std::string> fields;
    std::vector<bool> cut;
    std::string text;
    bool textCut = false;

    void start()
    {
        fields.clear();
        cut.clear();
        text.clear();
        textCut = false;
    }

    // A field may come in several fragments; they are gathered in text until isFinal closes the
    // cell. Fields past the last column are dropped whole, so a record that is too long never
    // widens the row.
    void receive(size_t column, std::string_view fragment, bool isFinal)
    {
        if (column >= columnCount)
            return;
        // Once cut, later text must not join the kept part.
        if (!textCut && !detail::appendCapped(text, fragment, cap))
            textCut = true;
        if (isFinal) {
            fields.push_back(std::move(text));
            cut.push_back(textCut);
            text.clear();
            textCut = false;
        }
    }

    // Exactly one cell per column.
    void finish()
    {
        // A record with fewer fields than columns gets empty, uncut cells at its end; receive has
        // already kept out surplus ones.
        fields.resize(columnCount);
        cut.resize(columnCount, false);
    }
};

} // namespace

core::PageResult CsvFileSource::first(int pageRows)
{
    return readPage(0, pageRows);
}

core::PageResult CsvFileSource::next(const core::PageToken& token, int pageRows)
{
    // The limit is written as a subtraction so that the sum below cannot overflow. The check of
    // pageRows > 0 comes first because subtracting a negative size would itself overflow.
    if (!token.valid || (pageRows > 0 && token.rowOffset > std::numeric_limits<int64_t>::max() - pageRows))
        return failedPage(core::FailureKind::InvalidInput, "Invalid page token");
    if (pageRows < 1)
        return readPage(token.rowOffset, pageRows); // refused as invalid parameters
    // A token holds the first row of its page, so the next page begins one page size later: offset
    // 200 with 100 rows a page gives 300. The page size must be the one the token's page was read
    // with, or rows are repeated or skipped.
    return readPage(token.rowOffset + pageRows, pageRows);
}

core::PageResult CsvFileSource::prev(const core::PageToken& token, int pageRows)
{
    if (!token.valid)
        return failedPage(core::FailureKind::InvalidInput, "Invalid page token");
    // Written so that no operand can overflow, whatever the token holds.
    const int64_t firstRow = (pageRows > 0 && token.rowOffset > pageRows) ? token.rowOffset - pageRows : 0;
    // A page that would begin before row 0 begins at 0 and overlaps the token's page: from offset
    // 30 with 50 rows a page, it asks for rows 0 to 49.
    return readPage(firstRow, pageRows);
}

core::PageResult CsvFileSource::pageAt(int64_t firstRow, int pageRows)
{
    return readPage(firstRow, pageRows);
}

core::PageResult CsvFileSource::last(int pageRows, std::optional<int64_t> knownTotal)
{
    if (!knownTotal || *knownTotal < 0 || pageRows <= 0)
        return failedPage(core::FailureKind::InvalidInput, "Known total and valid page size required for last");
    const int64_t total = *knownTotal;
    if (total == 0)
        return first(pageRows);
    // The last page begins at a multiple of the page size, as if paged to from the start. With 100
    // rows a page, 250 rows give remainder 50 and first row 200; 300 rows give remainder 0 and
    // again first row 200, not an empty page at 300.
    const int64_t remainder = total % pageRows;
    const int64_t firstRow = remainder != 0 ? total - remainder : total - pageRows;
    return readPage(std::max<int64_t>(firstRow, 0), pageRows);
}

// Shares the page's text budget evenly among its cells, between the two limits. The lower limit
// wins over the budget, so a page of very many cells may hold more text than kPageTextBudget.
size_t CsvFileSource::computePerCellCap(int pageRows, size_t columnCount) const
{
    if (pageRows <= 0 || columnCount == 0)
        return kMaxCellCap;
    const size_t cap = kPageTextBudget / (static_cast<size_t>(pageRows) * columnCount);
    return std::clamp(cap, kMinCellCap, kMaxCellCap);
}

// Finds the file rows and spans of a page and has buildPage read their text. firstRow is a
// position in the view now in force, not a row of the file. A search is asked before a sort, since
// its view already follows the sort order when both are in force.
core::PageResult CsvFileSource::readPage(int64_t firstRow, int pageRows)
{
    Impl& d = *impl;
    if (firstRow < 0 || pageRows < 1)
        return failedPage(core::FailureKind::InvalidInput, "Invalid page parameters");
    if (const core::Failure changed = d.verifyUnchanged(); changed.failed())
        return failedPage(changed);
    if (d.cancelled())
        return failedPage(core::FailureKind::Cancelled, "Cancelled");

    const auto first = static_cast<uint64_t>(firstRow);
    std::vector<int64_t> rows;
    std::vector<CsvRecordSpan> spans;
    bool hasMore = false;
    if (d.searchRun) {
        const RunProgress& progress = d.searchRun->progress();
        // Past the matches found so far a running search may still find more, so the page is
        // refused; after a complete one it is just empty. With a sort in force, no page is given
        // until buildOrderedView has put the matches in order.
        if ((first >= progress.matches && !progress.complete) || (d.searchOrdered && !d.orderedViewReady))
            return failedPage(core::FailureKind::InvalidInput, "Page range is not filtered yet");
        const std::vector<CsvViewRows::Entry> entries = d.view->entries(first, static_cast<size_t>(pageRows));
        if (entries.empty() && first < progress.matches)
            return failedPage(core::FailureKind::Io, d.view->error());
        for (const CsvViewRows::Entry& entry : entries) {
            rows.push_back(entry.row);
            spans.push_back(entry.span);
        }
        hasMore = first + entries.size() < progress.matches || !progress.complete;
    } else if (d.sortView) {
        const std::vector<CsvViewRows::Entry> entries = d.sortView->entries(first, static_cast<size_t>(pageRows));
        if (entries.empty() && first < d.sortView->size())
            return failedPage(core::FailureKind::Io, d.sortView->error());
        for (const CsvViewRows::Entry& entry : entries) {
            rows.push_back(entry.row);
            spans.push_back(entry.span);
        }
        hasMore = first + entries.size() < d.sortView->size();
    } else {
        const uint64_t indexed = d.index.dataRecordCount();
        if (first >= indexed && !d.index.isComplete())
            return failedPage(core::FailureKind::InvalidInput, "Page range is not indexed yet");
        if (first < indexed) {
            const size_t count =
                static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(pageRows), indexed - first));
            spans = d.index.readSpans(firstRow, count);
            // count never goes past the indexed rows, so a short answer means cancellation or a
            // failed read, not the end of the file.
            if (spans.size() < count) {
                if (d.cancelled())
                    return failedPage(core::FailureKind::Cancelled, "Cancelled");
                return failedPage(
                    d.whyReadFailed({d.readFailure(), "Failed to read index spans: " + d.index.error()}));
            }
            for (size_t j = 0; j < count; ++j)
                rows.push_back(firstRow + static_cast<int64_t>(j));
            hasMore = !(first + count >= d.index.dataRecordCount() && d.index.isComplete());
        }
    }
    return buildPage(firstRow, pageRows, rows, spans, hasMore);
}

// rows and spans are parallel: entry j of each belongs to the same record. An empty pair gives a
// successful empty page whose token is not valid, which next and prev refuse.
core::PageResult CsvFileSource::buildPage(int64_t firstRow, int pageRows, const std::vector<int64_t>& rows,
                                          const std::vector<CsvRecordSpan>& spans, bool hasMore)
{
    Impl& d = *impl;
    const size_t count = spans.size();
    auto page = std::make_shared<core::TableData>();
    page->columns = d.columns;
    page->rows.reserve(count);
    core::PageResult result;
    result.keys.reserve(count);
    result.clamped.reserve(count);
    // One entry for each column, null where the type is not numeric. The pointers are kept while
    // later columns are added to byColumn, so its container must not move the values it holds.
    std::vector<std::vector<double>*> numericTargets(d.columns.size(), nullptr);
    for (size_t k = 0; k < d.columns.size(); ++k) {
        const core::ColumnType type = d.columns[k].type;
        if (type == core::ColumnType::Integer || type == core::ColumnType::Float) {
            std::vector<double>& values = page->numeric.byColumn[static_cast<int32_t>(k)];
            values.reserve(count);
            numericTargets[k] = &values;
        }
    }

    PageRowBuilder row;
    row.cap = computePerCellCap(pageRows, d.columns.size());
    row.columnCount = d.columns.size();
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [&row](size_t column, std::string_view fragment, bool isFinal) {
        row.receive(column, fragment, isFinal);
    };
    CsvEncodedRecordScanner scanner(d.dialect, std::move(callbacks));

    for (size_t j = 0; j < count; ++j) {
        if (d.cancelled())
            return failedPage(core::FailureKind::Cancelled, "Cancelled");
        row.start();
        if (const core::Failure failed = d.scanSpan(spans[j], scanner, d.cancelCheck); failed.failed())
            return failedPage(failed);
        // One scanner serves all rows, and each span is a record of its own, so nothing may carry
        // over from the last.
        scanner.reset();
        row.finish();
        for (size_t k = 0; k < numericTargets.size(); ++k) {
            // A number read from a cut cell would be wrong: 123456 cut after 123 would read as
            // 123. NaN takes its place, and the list stays in step with the rows.
            if (numericTargets[k] != nullptr)
                numericTargets[k]->push_back(row.cut[k] ? std::numeric_limits<double>::quiet_NaN()
                                                        : detail::cellNumber(row.fields[k], d.columns[k].decimalComma));
        }
        // The span rides along: a filtered view's rows may lie past the
        // part of the file the index has reached.
        core::RefetchKey key;
        // The ordinal counts data rows of the file from 0, also in a filtered or sorted view; the
        // row number counts from 1.
        key.ordinal = rows[j];
        key.keyValues = {static_cast<int64_t>(spans[j].start), static_cast<int64_t>(spans[j].end)};
        result.keys.push_back(std::move(key));
        result.rowNumbers.push_back(rows[j] + 1);
        result.clamped.push_back(std::move(row.cut));
        page->rows.push_back(std::move(row.fields));
    }

    result.token.rowOffset = firstRow;
    result.token.valid = !page->rows.empty();
    if (!spans.empty()) {
        result.token.firstKey = static_cast<int64_t>(spans.front().start);
        result.token.lastKey = static_cast<int64_t>(spans.back().end);
    }
    result.hasMore = hasMore;
    if (d.knownTotal)
        page->totalRows = static_cast<uint64_t>(*d.knownTotal);
    result.ok = true;
    result.data = std::move(page);
    return result;
}

// Reads one record again without the page's cap on each cell; the limit is kCopyBudgetBytes for
// all requested columns together. The ordinal is needed even when the key carries a span.
core::RefetchResult CsvFileSource::refetch(const core::RefetchKey& key)
{
    Impl& d = *impl;
    if (!key.ordinal)
        return failedRefetch(core::FailureKind::InvalidInput, "Missing CSV ordinal");
    if (const core::Failure changed = d.verifyUnchanged(); changed.failed())
        return failedRefetch(changed);
    if (d.cancelled())
        return failedRefetch(core::FailureKind::Cancelled, "Cancelled");
    std::optional<CsvRecordSpan> span = spanOfKey(key);
    if (!span) {
        const int64_t ordinal = *key.ordinal;
        if (ordinal < 0 || static_cast<uint64_t>(ordinal) >= d.index.dataRecordCount())
            return failedRefetch(core::FailureKind::InvalidInput, "Record ordinal out of range");
        span = d.index.readSpan(ordinal);
        if (!span) {
            if (d.cancelled())
                return failedRefetch(core::FailureKind::Cancelled, "Cancelled");
            return failedRefetch(
                d.whyReadFailed({d.readFailure(), "Failed to read index spans: " + d.index.error()}));
        }
    }

    const size_t columnCount = d.columns.size();
    std::vector<bool> wanted(columnCount, false);
    std::vector<int> requested;
    if (key.columns.empty()) {
        for (size_t c = 0; c < columnCount; ++c) {
            wanted[c] = true;
            requested.push_back(static_cast<int>(c));
        }
    } else {
        for (const int c : key.columns) {
            // Indexes out of range and repeats are skipped, and the order asked for is kept: 2, 0,
            // 2, 9 with five columns gives 2, 0.
            if (c < 0 || static_cast<size_t>(c) >= columnCount || wanted[static_cast<size_t>(c)])
                continue;
            wanted[static_cast<size_t>(c)] = true;
            requested.push_back(c);
        }
    }

    std::vector<std::string> values(columnCount);
    uint64_t copied = 0;
    bool overBudget = false;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [&](size_t column, std::string_view fragment, bool) {
        if (overBudget || column >= columnCount || !wanted[column])
            return;
        copied += fragment.size();
        if (copied > core::kCopyBudgetBytes) {
            overBudget = true;
            return;
        }
        values[column].append(fragment);
    };
    CsvEncodedRecordScanner scanner(d.dialect, std::move(callbacks));
    // Also stops on an exceeded budget, so that the rest of a huge record is not read for nothing.
    const std::function<bool()> stop = [&] { return overBudget || d.cancelled(); };
    const core::Failure scanned = d.scanSpan(*span, scanner, stop);
    // Checked before the scan's own result, so that a scan stopped for its budget is reported as
    // that and not as a scan failure.
    if (overBudget)
        return failedRefetch(core::FailureKind::OverBudget, core::kCopyBudgetExceededText);
    if (scanned.failed())
        return failedRefetch(scanned);

    core::RefetchResult result;
    result.ok = true;
    for (const int c : requested) {
        result.columns.push_back(c);
        result.values.push_back(std::move(values[static_cast<size_t>(c)]));
    }
    return result;
}

} // namespace bso::parsers
