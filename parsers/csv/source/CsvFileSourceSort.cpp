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

core::SortResult failedSort(core::FailureKind kind, std::string text)
{
    core::SortResult result;
    result.failure = kind;
    result.error = std::move(text);
    return result;
}

} // namespace

bool CsvFileSource::Impl::orderFilterBySort(std::string& error)
{
    if (!filterOrdered) {
        // The rows found so far, in file order, become marks.
        matchBits.assign(static_cast<size_t>(index.dataRecordCount() / 64 + 1), 0);
        for (uint64_t at = 0; at < view->size(); at += CsvViewRows::kBlockRows) {
            const std::vector<CsvViewRows::Entry> entries = view->entries(at, CsvViewRows::kBlockRows);
            if (entries.empty()) {
                error = view->error();
                return false;
            }
            for (const CsvViewRows::Entry& entry : entries)
                markMatch(entry.row);
        }
        filterOrdered = true;
    }
    orderedViewReady = false;
    return !filterScan->progress().complete || buildOrderedView(error);
}

bool CsvFileSource::Impl::buildOrderedView(std::string& error)
{
    auto ordered = std::make_unique<CsvViewRows>();
    if (!ordered->init()) {
        error = ordered->error();
        return false;
    }
    for (uint64_t at = 0; at < sortView->size(); at += CsvViewRows::kBlockRows) {
        const std::vector<CsvViewRows::Entry> entries = sortView->entries(at, CsvViewRows::kBlockRows);
        if (entries.empty()) {
            error = sortView->error();
            return false;
        }
        for (const CsvViewRows::Entry& entry : entries) {
            if (isMarked(entry.row) && !ordered->append(entry)) {
                error = ordered->error();
                return false;
            }
        }
    }
    view = std::move(ordered);
    orderedViewReady = true;
    return true;
}

void CsvFileSource::setSortProgress(std::function<void(double)> progress)
{
    impl->sortProgress = std::move(progress);
}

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
    constexpr double kIndexShare = 0.1, kKeyShare = 0.5, kOrderShare = 0.4;
    const uint64_t size = d.fileSize();
    if (!d.file.isOpen() || column >= d.columns.size())
        return failedSort(core::FailureKind::InvalidInput, "Sorting unavailable or invalid column");

    // Every row takes part: the index is completed first.
    while (!d.index.isComplete()) {
        const core::IndexProgress progress = advanceIndex(kScanWindowBytes, cancelCheck);
        if (!progress.error.empty())
            return failedSort(progress.failure == core::FailureKind::None ? core::FailureKind::Io : progress.failure,
                              progress.error);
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
    callbacks.onField = [&cell, column](size_t field, std::string_view fragment, bool) {
        // A cell is compared by its text as far as a search reads it.
        if (field == column)
            detail::appendCapped(cell, fragment, kSearchCellBytes);
    };
    callbacks.onRecord = [&](size_t record, size_t start, size_t end) {
        if (decimalComma)
            std::replace(cell.begin(), cell.end(), ',', '.');
        if (record > 0 && !addFailed) // record 0 is the header
            addFailed = !sorter.add(static_cast<int64_t>(record - 1), CsvRecordSpan{start, end}, cell);
        cell.clear();
    };
    CsvEncodedRecordScanner scanner(d.dialect, std::move(callbacks));
    std::string chunk, error;
    uint64_t offset = 0;
    for (bool last = false; !last;) {
        const uint64_t length = std::min<uint64_t>(kScanWindowBytes, size - offset);
        if (!d.readBytes(offset, length, chunk, error)) {
            d.verifyUnchanged(error);
            return failedSort(d.readFailure(), error);
        }
        last = offset + length >= size;
        if (!scanner.feed(chunk, offset, last, stop))
            return failedSort(core::FailureKind::Cancelled, "Cancelled");
        if (addFailed)
            return failedSort(core::FailureKind::Io, sorter.error());
        offset += length;
        report(kIndexShare, kKeyShare, size == 0 ? 1.0 : double(offset) / double(size));
    }
    if (!d.verifyUnchanged(error))
        return failedSort(d.readFailure(), error);

    auto order = std::make_unique<CsvViewRows>();
    if (!order->init())
        return failedSort(core::FailureKind::Io, order->error());
    if (!sorter.finish(*order, stop, [&](double done) { report(kIndexShare + kKeyShare, kOrderShare, done); })) {
        if (sorter.error().empty())
            return failedSort(core::FailureKind::Cancelled, "Cancelled");
        return failedSort(core::FailureKind::Io, sorter.error());
    }
    report(0, 1, 1.0);
    d.sortView = std::move(order);
    // A filtered view sorts its matches.
    if (d.filterScan) {
        d.orderedViewReady = false;
        if (!d.orderFilterBySort(error))
            return failedSort(core::FailureKind::Io, error);
    }
    core::SortResult sorted;
    sorted.ok = true;
    return sorted;
}

} // namespace bso::parsers
