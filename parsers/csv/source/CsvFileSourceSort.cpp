// Sorting a delimited file: one pass over the whole file reads the sort
// column's cell of every record, CsvRowSorter orders the rows, and the view
// becomes that order, paged by position.
#include "parsers/csv/source/CsvFileSource.h"

#include "parsers/csv/source/CsvFileSourceImpl.h"
#include "parsers/csv/index/CsvRowSorter.h"
#include "parsers/csv/text/CsvTextCut.h"

#include <algorithm>

namespace bso::parsers {

namespace {

template <typename... Why>
core::SortResult failedSort(Why&&... why)
{
    return core::failedRecord<core::SortResult>(std::forward<Why>(why)...);
}

} // namespace

// Makes the filter's matches follow the sort. The first call turns the view's rows into marks;
// later calls keep the marks, so a new sort needs no new search.
core::Failure CsvFileSource::Impl::orderSearchBySort()
{
    if (!searchOrdered) {
        // The rows found so far, in file order, become marks.
        matchBits.assign(static_cast<size_t>(index.dataRecordCount() / 64 + 1), 0);
        for (uint64_t at = 0; at < view->size(); at += CsvViewRows::kBlockRows) {
            const std::vector<CsvViewRows::Entry> entries = view->entries(at, CsvViewRows::kBlockRows);
            if (entries.empty())
                return {core::FailureKind::Io, view->error()};
            for (const CsvViewRows::Entry& entry : entries)
                markMatch(entry.row);
        }
        searchOrdered = true;
    }
    orderedViewReady = false;
    // While the search still runs only marks are gathered; advanceSearch or stopSearch builds the
    // view when it ends.
    return searchRun->progress().complete ? buildOrderedView() : core::Failure{};
}

// Walks the sorted rows and copies those that are marked, so the matches need no sort of their
// own: order 4, 1, 3, 0, 2 with rows 2 and 4 marked gives 4, 2.
core::Failure CsvFileSource::Impl::buildOrderedView()
{
    auto ordered = std::make_unique<CsvViewRows>();
    if (!ordered->init())
        return {core::FailureKind::Io, ordered->error()};
    for (uint64_t at = 0; at < sortView->size(); at += CsvViewRows::kBlockRows) {
        const std::vector<CsvViewRows::Entry> entries = sortView->entries(at, CsvViewRows::kBlockRows);
        if (entries.empty())
            return {core::FailureKind::Io, sortView->error()};
        for (const CsvViewRows::Entry& entry : entries) {
            if (isMarked(entry.row) && !ordered->append(entry))
                return {core::FailureKind::Io, ordered->error()};
        }
    }
    // Replaced only when whole; after a failure orderedViewReady stays false and readPage gives no
    // page from the old view.
    view = std::move(ordered);
    orderedViewReady = true;
    return {};
}

void CsvFileSource::setSortProgress(std::function<void(double)> progress)
{
    impl->sortProgress = std::move(progress);
}

// An order already in force stays until the new one is complete: a failure or cancellation before
// then leaves sortView as it was.
core::SortResult CsvFileSource::sort(size_t column, bool ascending, std::function<bool()> cancelCheck)
{
    Impl& d = *impl;
    const auto stop = [&] { return (cancelCheck && cancelCheck()) || d.cancelled(); };
    // The sort's parts by their share of its time: completing the index,
    // reading the keys, ordering the rows.
    const auto report = [&d](double from, double share, double done) {
        if (d.sortProgress)
            d.sortProgress(from + share * std::min(done, 1.0));
    };
    // The shares add up to 1. With the keys of half the file read, progress is 0.1 + 0.5 * 0.5 =
    // 0.35.
    constexpr double kIndexShare = 0.1, kKeyShare = 0.5, kOrderShare = 0.4;
    const uint64_t size = d.fileSize();
    if (!d.file.isOpen() || column >= d.columns.size())
        return failedSort(core::FailureKind::InvalidInput, "Sorting unavailable or invalid column");

    // Every row takes part: the index is completed first.
    while (!d.index.isComplete()) {
        const core::IndexProgress progress = advanceIndex(kScanWindowBytes, cancelCheck);
        if (!progress.error.empty())
            return failedSort(core::failureOf(progress));
        if (progress.complete)
            break;
        if (stop())
            return failedSort(core::FailureKind::Cancelled, "Cancelled");
        report(0, kIndexShare, size == 0 ? 1.0 : double(progress.bytesScanned) / double(size));
    }

    const core::ColumnType type = d.columns[column].type;
    const bool decimalComma = d.columns[column].decimalComma;
    CsvRowSorter sorter(type == core::ColumnType::Integer || type == core::ColumnType::Float, ascending);
    std::string cell;
    bool addFailed = false;
    CsvRecordScanner::Callbacks callbacks;
    // A cell may come in several fragments; they are joined in cell until onRecord hands the
    // record over.
    callbacks.onField = [&cell, column](size_t field, std::string_view fragment, bool) {
        // A cell is compared by its text as far as a search reads it.
        if (field == column)
            detail::appendCapped(cell, fragment, kSearchCellBytes);
    };
    callbacks.onRecord = [&](size_t record, size_t start, size_t end) {
        // The sorter is given a decimal point: 3,5 becomes 3.5.
        if (decimalComma)
            std::replace(cell.begin(), cell.end(), ',', '.');
        // A failed add is only noted here; the loop below reports it after the chunk.
        if (record > 0 && !addFailed) // record 0 is the header
            addFailed = !sorter.add(static_cast<int64_t>(record - 1), CsvRecordSpan{start, end}, cell);
        // Cleared after the header too, whose text would otherwise run into the first row's key. A
        // record without the column is added with an empty cell.
        cell.clear();
    };
    CsvEncodedRecordScanner scanner(d.dialect, std::move(callbacks));
    std::string chunk;
    uint64_t offset = 0;
    for (bool last = false; !last;) {
        const uint64_t length = std::min<uint64_t>(kScanWindowBytes, size - offset);
        if (const core::Failure failed = d.readBytes(offset, length, chunk); failed.failed())
            return failedSort(d.whyReadFailed(failed));
        // An empty file gives one chunk of length 0, which is the last.
        last = offset + length >= size;
        if (!scanner.feed(chunk, offset, last, stop))
            return failedSort(core::FailureKind::Cancelled, "Cancelled");
        if (addFailed)
            return failedSort(core::FailureKind::Io, sorter.error());
        offset += length;
        report(kIndexShare, kKeyShare, size == 0 ? 1.0 : double(offset) / double(size));
    }
    // The keys and spans were read over many chunks and must all come from the same state of the
    // file, so the check follows the last read.
    if (const core::Failure changed = d.verifyUnchanged(); changed.failed())
        return failedSort(changed);

    auto order = std::make_unique<CsvViewRows>();
    if (!order->init())
        return failedSort(core::FailureKind::Io, order->error());
    // Without an error text, a false result means that stop ended the ordering.
    if (!sorter.finish(*order, stop, [&](double done) { report(kIndexShare + kKeyShare, kOrderShare, done); })) {
        if (sorter.error().empty())
            return failedSort(core::FailureKind::Cancelled, "Cancelled");
        return failedSort(core::FailureKind::Io, sorter.error());
    }
    report(0, 1, 1.0);
    d.sortView = std::move(order);
    // A filtered view sorts its matches.
    if (d.searchRun) {
        d.orderedViewReady = false;
        if (const core::Failure failed = d.orderSearchBySort(); failed.failed())
            return failedSort(failed);
    }
    core::SortResult sorted;
    sorted.ok = true;
    return sorted;
}

} // namespace bso::parsers
