/*
 * Sorts a delimited file by one column and puts the new order in force only when every step has
 * succeeded. The index is completed first; then the file is fed window by window to a record
 * scanner, whose callbacks collect the column's cell and pass each row with its key to
 * CsvRowSorter. The sorter finally writes the rows into a new CsvViewRows. Both cancel checks are
 * joined into one `stop` function that is asked along the way.
 */
#include "parsers/csv/source/CsvSortState.h"

#include "parsers/csv/index/CsvRowSorter.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/source/CsvSourceIndexer.h"
#include "parsers/csv/text/CsvEncodedRecordScanner.h"
#include "parsers/csv/text/CsvTextCut.h"
#include "platform/TextCollation.h"

#include <algorithm>

namespace bso::parsers {

namespace {

core::Failure cancelledFailure()
{
    return {core::FailureKind::Cancelled, "Cancelled"};
}

// The part `done` is of `total`; all of it when there is nothing.
double shareOf(uint64_t done, uint64_t total)
{
    return total == 0 ? 1.0 : double(done) / double(total);
}

} // namespace

// Maps the progress of one part onto the whole sort: key reading half done gives 0.1 + 0.5 * 0.5 =
// 0.35. `done` is capped at 1 so a part never runs into the next one's share.
void CsvSortState::report(double from, double share, double done) const
{
    if (progress_)
        progress_(from + share * std::min(done, 1.0));
}

core::Failure CsvSortState::completeIndex(const std::function<bool()>& cancelCheck,
                                          const std::function<bool()>& stop)
{
    while (!context_.index.isComplete()) {
        const core::IndexProgress progress = indexer_.advance(CsvFileSource::kScanWindowBytes, cancelCheck);
        if (core::Failure failed = core::failureOf(progress); failed.failed())
            return failed;
        // Completion is looked at before `stop`, so a finished index is not reported as cancelled
        // here.
        if (progress.complete)
            return {};
        if (stop())
            return cancelledFailure();
        report(0, kIndexShare, shareOf(progress.bytesScanned, context_.file.size()));
    }
    return {};
}

core::Failure CsvSortState::sort(size_t column, bool ascending, const std::function<bool()>& cancelCheck)
{
    const std::function<bool()> stop = [&] { return (cancelCheck && cancelCheck()) || context_.cancelled(); };
    if (core::Failure failed = completeIndex(cancelCheck, stop); failed.failed())
        return failed;

    const core::ColumnType type = context_.columns[column].type;
    const bool numeric = type == core::ColumnType::Integer || type == core::ColumnType::Float;
    const bool decimalComma = context_.columns[column].decimalComma;
    std::unique_ptr<platform::TextCollation> collation;
    // Without a collation the cell's own text is the key, as for numeric columns and text in code
    // point order.
    if (!numeric && textOrder_ == core::TextOrder::Natural) {
        core::Result<std::unique_ptr<platform::TextCollation>> opened = platform::TextCollation::open();
        if (!opened)
            return opened.failure();
        collation = std::move(opened.value());
    }
    CsvRowSorter sorter(numeric, ascending);
    std::string cell;
    std::string key;
    // The callbacks return nothing, so a failure is kept in these flags; later records are then
    // skipped until the loop below checks them after the feed.
    bool addFailed = false;
    bool keyFailed = false;
    CsvRecordScanner::Callbacks callbacks;
    // A cell can arrive in several fragments, which are joined here until the record ends.
    callbacks.onField = [&cell, column](size_t field, std::string_view fragment, bool) {
        // A cell is compared by its text as far as a search reads it.
        if (field == column)
            detail::appendCapped(cell, fragment, CsvFileSource::kSearchCellBytes);
    };
    callbacks.onRecord = [&](size_t record, size_t start, size_t end) {
        // A cell "1,5" reaches the sorter as "1.5".
        if (decimalComma)
            std::replace(cell.begin(), cell.end(), ',', '.');
        const bool data = record > 0 && !addFailed && !keyFailed; // record 0 is the header
        if (data && collation)
            keyFailed = !collation->sortKey(cell, key);
        // Rows count from 0 after the header, so record 1 is row 0.
        if (data && !keyFailed)
            addFailed = !sorter.add(static_cast<int64_t>(record - 1), CsvRecordSpan{start, end}, collation ? key : cell);
        // Cleared after every record, the header too; otherwise a record without this column would
        // inherit the previous cell instead of sorting as empty.
        cell.clear();
    };
    CsvEncodedRecordScanner scanner(context_.dialect, std::move(callbacks));
    CsvOpenedFile& file = context_.file;
    const uint64_t size = file.size();
    std::string chunk;
    uint64_t offset = 0;
    // Runs at least once: an empty file gives one feed of zero bytes with `last` set.
    for (bool last = false; !last;) {
        const uint64_t length = std::min<uint64_t>(CsvFileSource::kScanWindowBytes, size - offset);
        if (core::Failure failed = file.readBytes(offset, length, chunk); failed.failed())
            return file.whyReadFailed(std::move(failed));
        last = offset + length >= size;
        if (!scanner.feed(chunk, offset, last, stop))
            return cancelledFailure();
        if (addFailed)
            return {core::FailureKind::Io, sorter.error()};
        if (keyFailed)
            return {core::FailureKind::Io, "Out of memory ordering the text of a cell"};
        offset += length;
        report(kIndexShare, kKeyShare, shareOf(offset, size));
    }
    // The spans given to the sorter are offsets into the file, so a file changed during the pass
    // would make them point at other bytes.
    if (core::Failure changed = file.verifyUnchanged(); changed.failed())
        return changed;

    auto order = std::make_unique<CsvViewRows>();
    if (!order->init())
        return {core::FailureKind::Io, order->error()};
    if (!sorter.finish(*order, stop, [&](double done) { report(kIndexShare + kKeyShare, kOrderShare, done); })) {
        // finish() returns false both when stopped and on failure; an empty error text means it
        // was stopped.
        if (sorter.error().empty())
            return cancelledFailure();
        return {core::FailureKind::Io, sorter.error()};
    }
    report(0, 1, 1.0);
    order_ = std::move(order);
    return {};
}

} // namespace bso::parsers
