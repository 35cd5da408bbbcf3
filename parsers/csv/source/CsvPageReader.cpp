/*
 * Turns record spans into table rows by scanning each record's bytes again. For a page,
 * indexedRows finds the spans and read scans them one by one through PageRowBuilder, cutting long
 * cells and putting each row's span into its key. A later refetch takes that key, checks that the
 * file is unchanged, and rescans the one record for its whole cells. Cancellation is checked
 * between steps as well as inside the scans, and index read failures go through whyReadFailed so
 * that a changed file is reported as such.
 */
#include "parsers/csv/source/CsvPageReader.h"

#include "core/Budgets.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/text/CsvCellNumber.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace bso::parsers {

namespace {

core::Failure cancelledFailure()
{
    return {core::FailureKind::Cancelled, "Cancelled"};
}

// The span a page put into its row's key, when it is a well-formed one.
std::optional<CsvRecordSpan> spanOfKey(const core::RefetchKey& key)
{
    // A key of any other shape gives no span rather than a failure; spanOf then looks the row up
    // by its ordinal. An empty span, with start equal to end, is accepted.
    if (key.keyValues.size() != 2)
        return std::nullopt;
    const auto* start = std::get_if<int64_t>(&key.keyValues[0]);
    const auto* end = std::get_if<int64_t>(&key.keyValues[1]);
    if (!start || !end || *start < 0 || *end < *start)
        return std::nullopt;
    return CsvRecordSpan{static_cast<uint64_t>(*start), static_cast<uint64_t>(*end)};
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
        // Needed for every row, because read moves fields and cut out of the builder at the end of
        // the row before.
        fields.clear();
        cut.clear();
        text.clear();
        textCut = false;
    }

    void receive(size_t column, std::string_view fragment, bool isFinal)
    {
        // Fields past the header's width are ignored, so finish only ever has to add cells.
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
        // Missing cells become empty and uncut. The numeric loop in read indexes cut and fields by
        // column, so it relies on this having run.
        fields.resize(columnCount);
        cut.resize(columnCount, false);
    }
};

// The columns a refetch asks for, each once, in the order asked; every
// column when it names none.
std::vector<int> requestedColumns(const core::RefetchKey& key, size_t columnCount)
{
    std::vector<int> requested;
    if (key.columns.empty()) {
        for (size_t c = 0; c < columnCount; ++c)
            requested.push_back(static_cast<int>(c));
        return requested;
    }
    // With four columns, a request for 3, 1, 3, -1 gives 3, 1: repeats and numbers out of range
    // are skipped without a failure.
    std::vector<bool> seen(columnCount, false);
    for (const int c : key.columns) {
        if (c < 0 || static_cast<size_t>(c) >= columnCount || seen[static_cast<size_t>(c)])
            continue;
        seen[static_cast<size_t>(c)] = true;
        requested.push_back(c);
    }
    return requested;
}

} // namespace

// Shares the budget by the rows asked for, not those found, so a short last page is cut like a
// full one. A budget of 1,000,000 over 100 rows of 20 columns would give 500 per cell before the
// clamp. The early return also keeps the divisor from being zero.
size_t CsvPageReader::perCellCap(int pageRows) const
{
    const size_t columnCount = context_.columns.size();
    if (pageRows <= 0 || columnCount == 0)
        return CsvFileSource::kMaxCellCap;
    const size_t cap = CsvFileSource::kPageTextBudget / (static_cast<size_t>(pageRows) * columnCount);
    return std::clamp(cap, CsvFileSource::kMinCellCap, CsvFileSource::kMaxCellCap);
}

core::Result<CsvPageRows> CsvPageReader::indexedRows(uint64_t first, int pageRows)
{
    CsvRecordIndex& index = context_.index;
    // Read once, so that the range check and the count agree even if the index grows meanwhile.
    // With 120 records indexed, a page of 50 from row 100 gets 20 rows.
    const uint64_t indexed = index.dataRecordCount();
    if (first >= indexed && !index.isComplete())
        return core::Failure{core::FailureKind::InvalidInput, "Page range is not indexed yet"};
    CsvPageRows page;
    // Past the end of a complete index is no error: the page is just empty.
    if (first >= indexed)
        return page;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(pageRows), indexed - first));
    page.spans = index.readSpans(static_cast<int64_t>(first), count);
    // Fewer spans than asked means the read stopped. Cancellation is looked at first, so that it
    // is not reported as a read failure.
    if (page.spans.size() < count) {
        if (context_.cancelled())
            return cancelledFailure();
        return context_.file.whyReadFailed(
            {context_.file.readFailure(), "Failed to read index spans: " + index.error()});
    }
    for (size_t j = 0; j < count; ++j)
        page.rows.push_back(static_cast<int64_t>(first + j));
    // The count is asked again here, as more records may have been indexed since. While the index
    // is incomplete the answer is true, even if no further row is known yet.
    page.hasMore = !(first + count >= index.dataRecordCount() && index.isComplete());
    return page;
}

core::PageResult CsvPageReader::read(int64_t firstRow, int pageRows, const CsvPageRows& rows,
                                     std::optional<int64_t> knownTotal)
{
    const std::vector<core::ColumnMeta>& columns = context_.columns;
    const std::vector<CsvRecordSpan>& spans = rows.spans;
    const size_t count = spans.size();
    auto page = std::make_shared<core::TableData>();
    page->columns = columns;
    page->rows.reserve(count);
    core::PageResult result;
    result.keys.reserve(count);
    result.clamped.reserve(count);
    // One entry per column, null for those that are not numeric. The pointers are used throughout
    // the row loop, so this relies on byColumn keeping its elements in place while later columns
    // are added.
    std::vector<std::vector<double>*> numericTargets(columns.size(), nullptr);
    for (size_t k = 0; k < columns.size(); ++k) {
        const core::ColumnType type = columns[k].type;
        if (type == core::ColumnType::Integer || type == core::ColumnType::Float) {
            std::vector<double>& values = page->numeric.byColumn[static_cast<int32_t>(k)];
            values.reserve(count);
            numericTargets[k] = &values;
        }
    }

    PageRowBuilder row;
    row.cap = perCellCap(pageRows);
    row.columnCount = columns.size();
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [&row](size_t column, std::string_view fragment, bool isFinal) {
        row.receive(column, fragment, isFinal);
    };
    CsvEncodedRecordScanner scanner(context_.dialect, std::move(callbacks));

    for (size_t j = 0; j < count; ++j) {
        if (context_.cancelled())
            return core::failedRecord<core::PageResult>(cancelledFailure());
        row.start();
        if (core::Failure failed = context_.file.scanSpan(spans[j], scanner, context_.cancelCheck); failed.failed())
            return core::failedRecord<core::PageResult>(std::move(failed));
        // One scanner serves all rows; the reset keeps the state left by this record out of the
        // next span.
        scanner.reset();
        row.finish();
        for (size_t k = 0; k < numericTargets.size(); ++k) {
            // A cut cell gets NaN, because its kept part could read as a different number: 123456
            // cut to 123 would pass for 123. A value is pushed for every row, which keeps the
            // numeric vectors in step with the rows.
            if (numericTargets[k] != nullptr)
                numericTargets[k]->push_back(row.cut[k] ? std::numeric_limits<double>::quiet_NaN()
                                                        : detail::cellNumber(row.fields[k], columns[k].decimalComma));
        }
        // The span rides along: a filtered view's rows may lie past the
        // part of the file the index has reached.
        core::RefetchKey key;
        key.ordinal = rows.rows[j];
        key.keyValues = {static_cast<int64_t>(spans[j].start), static_cast<int64_t>(spans[j].end)};
        result.keys.push_back(std::move(key));
        // Ordinals count from zero, row numbers from one.
        result.rowNumbers.push_back(rows.rows[j] + 1);
        // The flags and texts are moved out only now, after the numeric loop has read them.
        result.clamped.push_back(std::move(row.cut));
        page->rows.push_back(std::move(row.fields));
    }

    // A position in the view, which in a filtered view differs from the file ordinals held in the
    // keys.
    result.token.rowOffset = firstRow;
    result.token.valid = !page->rows.empty();
    if (!spans.empty()) {
        result.token.firstKey = static_cast<int64_t>(spans.front().start);
        result.token.lastKey = static_cast<int64_t>(spans.back().end);
    }
    result.hasMore = rows.hasMore;
    if (knownTotal)
        page->totalRows = static_cast<uint64_t>(*knownTotal);
    result.ok = true;
    result.data = std::move(page);
    return result;
}

core::Result<CsvRecordSpan> CsvPageReader::spanOf(const core::RefetchKey& key)
{
    // The span in the key wins, so a row can be read again without the index having reached it.
    if (std::optional<CsvRecordSpan> span = spanOfKey(key))
        return *span;
    CsvRecordIndex& index = context_.index;
    // Dereferenced unchecked: refetch has already refused keys without an ordinal.
    const int64_t ordinal = *key.ordinal;
    if (ordinal < 0 || static_cast<uint64_t>(ordinal) >= index.dataRecordCount())
        return core::Failure{core::FailureKind::InvalidInput, "Record ordinal out of range"};
    if (std::optional<CsvRecordSpan> span = index.readSpan(ordinal))
        return *span;
    if (context_.cancelled())
        return cancelledFailure();
    return context_.file.whyReadFailed({context_.file.readFailure(), "Failed to read index spans: " + index.error()});
}

core::RefetchResult CsvPageReader::refetch(const core::RefetchKey& key)
{
    if (!key.ordinal)
        return core::failedRecord<core::RefetchResult>(core::FailureKind::InvalidInput, "Missing CSV ordinal");
    // Comes before any use of the key's span, whose offsets mean nothing once the file has been
    // rewritten.
    if (core::Failure changed = context_.file.verifyUnchanged(); changed.failed())
        return core::failedRecord<core::RefetchResult>(std::move(changed));
    if (context_.cancelled())
        return core::failedRecord<core::RefetchResult>(cancelledFailure());
    const core::Result<CsvRecordSpan> span = spanOf(key);
    if (!span)
        return core::failedRecord<core::RefetchResult>(span.failure());

    const size_t columnCount = context_.columns.size();
    const std::vector<int> requested = requestedColumns(key, columnCount);
    std::vector<bool> wanted(columnCount, false);
    for (const int c : requested)
        wanted[static_cast<size_t>(c)] = true;
    std::vector<std::string> values(columnCount);
    uint64_t copied = 0;
    bool overBudget = false;
    CsvRecordScanner::Callbacks callbacks;
    callbacks.onField = [&](size_t column, std::string_view fragment, bool) {
        if (overBudget || column >= columnCount || !wanted[column])
            return;
        // Only requested columns count towards the budget, so a huge cell elsewhere in the record
        // does not make the refetch fail. The fragment that would exceed the budget is not stored.
        copied += fragment.size();
        if (copied > core::kCopyBudgetBytes) {
            overBudget = true;
            return;
        }
        values[column].append(fragment);
    };
    CsvEncodedRecordScanner scanner(context_.dialect, std::move(callbacks));
    // Going over budget also ends the scan, so the rest of a huge record is not read for nothing.
    const std::function<bool()> stop = [&] { return overBudget || context_.cancelled(); };
    const core::Failure scanned = context_.file.scanSpan(span.value(), scanner, stop);
    // Has to be tested before the scan's own failure: a stop for the budget comes back from
    // scanSpan as Cancelled and would hide the real reason.
    if (overBudget)
        return core::failedRecord<core::RefetchResult>(core::FailureKind::OverBudget,
                                                        core::kCopyBudgetExceededText);
    if (scanned.failed())
        return core::failedRecord<core::RefetchResult>(scanned);

    core::RefetchResult result;
    result.ok = true;
    for (const int c : requested) {
        result.columns.push_back(c);
        // Moving is possible because requestedColumns lists each column once; a repeat would find
        // its text gone. A column the record lacks gives an empty string.
        result.values.push_back(std::move(values[static_cast<size_t>(c)]));
    }
    return result;
}

} // namespace bso::parsers
