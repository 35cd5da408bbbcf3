/*
 * Cuts records into fields with a scanner and passes one column's text to a profiler, a slice per
 * advance() call. start() sets up the profiler, the scanner and its callbacks; advance() then
 * reads the file or the search's rows until endReading() has checked the file and dropped the
 * scanner, after which calls go to the merge. next_ keeps the place between calls, in bytes for a
 * file and in rows for a view. The callbacks refer to the profiler inside pass_, so the scanner
 * must not be fed once pass_ is replaced.
 */
#include "parsers/csv/source/CsvProfileState.h"

#include "parsers/csv/source/CsvSearchState.h"
#include "profile/ColumnProfiler.h"
#include "profile/ProfilePass.h"

#include <algorithm>

namespace bso::parsers {

namespace {

// The view's rows looked up at a time.
constexpr int kViewBatchRows = 4096;

core::Failure cancelledFailure()
{
    return {core::FailureKind::Cancelled, "Cancelled"};
}

} // namespace

CsvProfileState::CsvProfileState(const CsvSourceContext& context, CsvSearchState& searching)
    : context_(context)
    , searching_(searching)
{
}

// Defined here, where ProfilePass is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
CsvProfileState::~CsvProfileState() = default;

void CsvProfileState::clear()
{
    scanner_.reset();
    pass_.reset(); // the profiler's runs go with it
    cellFailure_ = {};
}

core::Failure CsvProfileState::start(int column, core::TextOrder text)
{
    clear();
    if (column < 0 || static_cast<size_t>(column) >= context_.columns.size())
        return {core::FailureKind::InvalidInput, "No such column"};
    overView_ = searching_.inForce();
    if (overView_ && !searching_.rowCount())
        return {core::FailureKind::InvalidInput, "The search has not ended"};
    core::Result<std::unique_ptr<profile::ColumnProfiler>> made = profile::ColumnProfiler::create(
        profile::ColumnProfiler::optionsFor(context_.columns[static_cast<size_t>(column)], text));
    if (!made)
        return made.failure();
    pass_ = std::make_unique<profile::ProfilePass>(std::move(made.value()));
    column_ = static_cast<size_t>(column);
    next_ = 0;
    viewRows_ = overView_ ? static_cast<uint64_t>(*searching_.rowCount()) : 0;
    // The file scan meets the header record first and must swallow it; a view's spans are taken as
    // data records from the first one.
    inHeader_ = !overView_;

    profile::ColumnProfiler& profiler = pass_->profiler();
    CsvRecordScanner::Callbacks callbacks;
    // A field can come in several fragments, so its text is only appended here; onRecord closes
    // the cell.
    callbacks.onField = [this, &profiler](size_t field, std::string_view fragment, bool) {
        if (field == column_ && !inHeader_)
            profiler.appendText(fragment);
    };
    // Runs once per record, so a record too short to reach the column still ends a cell, with no
    // text appended.
    callbacks.onRecord = [this, &profiler](size_t, size_t, size_t) {
        if (inHeader_) {
            inHeader_ = false;
            return;
        }
        // The callback returns nothing to the scanner, so the first failure is kept for advance()
        // to report after the slice.
        if (core::Failure failed = profiler.endCell(); failed.failed() && !cellFailure_.failed())
            cellFailure_ = std::move(failed);
    };
    scanner_ = std::make_unique<CsvEncodedRecordScanner>(context_.dialect, std::move(callbacks));
    return {};
}

core::Result<bool> CsvProfileState::advance(uint64_t maxBytes)
{
    if (!pass_)
        return core::Failure {core::FailureKind::InvalidInput, "No profile is running"};
    if (!pass_->reading())
        return pass_->merge(maxBytes);
    core::Failure failed = overView_ ? readViewSlice(maxBytes) : readFileSlice(maxBytes);
    if (!failed.failed())
        failed = cellFailure_;
    if (failed.failed()) {
        scanner_.reset();
        return pass_->fail(std::move(failed));
    }
    return false;
}

core::Failure CsvProfileState::readFileSlice(uint64_t maxBytes)
{
    CsvOpenedFile& file = context_.file;
    const uint64_t size = file.size();
    // At least one byte is asked for, so a budget of 0 still moves on. With size 1000, next_ 900
    // and maxBytes 256, the 100 bytes left are read.
    const uint64_t length = std::min<uint64_t>(std::max<uint64_t>(maxBytes, 1), size - next_);
    if (core::Failure failed = file.readBytes(next_, length, chunk_); failed.failed())
        return file.whyReadFailed(std::move(failed));
    const bool last = next_ + length >= size;
    if (!scanner_->feed(chunk_, next_, last, [this] { return context_.cancelled(); }))
        return cancelledFailure();
    next_ += length;
    return last ? endReading() : core::Failure {};
}

core::Failure CsvProfileState::readViewSlice(uint64_t maxBytes)
{
    uint64_t read = 0;
    // The budget is checked between batches only, so a step can pass maxBytes by the rest of a
    // batch.
    while (next_ < viewRows_ && read < maxBytes) {
        core::Result<CsvPageRows> rows = searching_.pageRows(next_, kViewBatchRows);
        if (!rows)
            return rows.failure();
        // An empty batch would leave next_ where it is, and the loop would not end.
        if (rows.value().spans.empty())
            return {core::FailureKind::Io, "The search's rows ended early"};
        for (const CsvRecordSpan& span : rows.value().spans) {
            scanner_->reset();
            core::Failure failed = context_.file.scanSpan(span, *scanner_, [this] { return context_.cancelled(); });
            if (failed.failed())
                return failed.kind == core::FailureKind::Cancelled ? failed : context_.file.whyReadFailed(failed);
            read += span.end - span.start;
        }
        next_ += rows.value().spans.size();
        if (context_.cancelled())
            return cancelledFailure();
    }
    return next_ >= viewRows_ ? endReading() : core::Failure {};
}

core::Failure CsvProfileState::endReading()
{
    if (core::Failure changed = context_.file.verifyUnchanged(); changed.failed())
        return changed;
    scanner_.reset();
    pass_->endReading();
    return {};
}

double CsvProfileState::readingDone() const
{
    // Both counts are in the unit of next_: 8192 rows read of a view's 32768 give 0.25. An empty
    // source counts as done, which also avoids dividing by zero.
    const uint64_t total = overView_ ? viewRows_ : context_.file.size();
    return total == 0 ? 1.0 : double(next_) / double(total);
}

core::ColumnProfile CsvProfileState::profile() const
{
    return pass_ ? pass_->profile(readingDone()) : core::ColumnProfile {};
}

core::ColumnProfile CsvProfileState::stop()
{
    scanner_.reset();
    return pass_ ? pass_->stop(readingDone()) : core::ColumnProfile {};
}

} // namespace bso::parsers
