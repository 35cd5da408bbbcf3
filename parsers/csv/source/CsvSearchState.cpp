/*
 * Follows one search and keeps the list of rows its pages are read from. In a file without a sort
 * order, each found row is appended to `view_` as the run advances, so pages can be served while
 * it goes on. Under a sort order a found row only sets its bit in `marks_`, and after the run ends
 * the order is walked once to build a new `view_`. A search must be put in force with start()
 * before it is advanced, stopped or paged, since those methods use `run_` unchecked.
 */
#include "parsers/csv/source/CsvSearchState.h"

#include "parsers/csv/source/CsvSortState.h"

namespace bso::parsers {

core::Failure CsvSearchState::start(std::unique_ptr<CsvSearchRun> run)
{
    // The new view is made before clear(), so a failure here leaves the search in force as it was.
    auto view = std::make_unique<CsvViewRows>();
    if (!view->init())
        return {core::FailureKind::Io, view->error()};
    clear();
    run_ = std::move(run);
    view_ = std::move(view);
    // Under a sort order, the new and still empty view gives no rows to mark: the call sizes
    // `marks_` and switches the search to marking.
    if (!sorting_.order())
        return {};
    core::Failure failed = markFoundRows();
    if (failed.failed())
        clear();
    return failed;
}

void CsvSearchState::clear()
{
    run_.reset();
    view_.reset();
    ordered_ = false;
    orderedViewReady_ = false;
    marks_.clear();
}

// Marks name rows by their place in the file, so they outlive a change of order; only the view
// made from them is out of date.
core::Failure CsvSearchState::followSortOrder()
{
    orderedViewReady_ = false;
    return markFoundRows();
}

core::Failure CsvSearchState::markFoundRows()
{
    if (!ordered_) {
        // The rows found so far, in file order, become marks.
        marks_.assign(static_cast<size_t>(context_.index.dataRecordCount() / 64 + 1), 0);
        // Marks are 64 to a word: row 129 is bit 1 of word 2, so 130 rows need 130 / 64 + 1 = 3
        // words.
        for (uint64_t at = 0; at < view_->size(); at += CsvViewRows::kBlockRows) {
            const std::vector<CsvViewRows::Entry> entries = view_->entries(at, CsvViewRows::kBlockRows);
            // `at` is below size(), so an empty block can only be a failed read.
            if (entries.empty())
                return {core::FailureKind::Io, view_->error()};
            for (const CsvViewRows::Entry& entry : entries)
                mark(entry.row);
        }
        // Set only after every block was read: after a failure the next call starts again from
        // zeroed marks.
        ordered_ = true;
    }
    orderedViewReady_ = false;
    return run_->progress().complete ? buildOrderedView() : core::Failure{};
}

// Needs a sort order in force. With the order 5, 2, 9 and rows 2 and 9 marked, the view becomes 2,
// 9. `view_` is replaced only at the end, so a failure leaves the old one and the flag unset, and
// a later advance() can try again.
core::Failure CsvSearchState::buildOrderedView()
{
    CsvViewRows& order = *sorting_.order();
    auto ordered = std::make_unique<CsvViewRows>();
    if (!ordered->init())
        return {core::FailureKind::Io, ordered->error()};
    for (uint64_t at = 0; at < order.size(); at += CsvViewRows::kBlockRows) {
        const std::vector<CsvViewRows::Entry> entries = order.entries(at, CsvViewRows::kBlockRows);
        if (entries.empty())
            return {core::FailureKind::Io, order.error()};
        for (const CsvViewRows::Entry& entry : entries) {
            if (isMarked(entry.row) && !ordered->append(entry))
                return {core::FailureKind::Io, ordered->error()};
        }
    }
    view_ = std::move(ordered);
    orderedViewReady_ = true;
    return {};
}

core::SearchProgress CsvSearchState::currentProgress(core::Failure failure) const
{
    core::SearchProgress result;
    const CsvSearchRun::Progress& progress = run_->progress();
    result.matches = progress.matches;
    // With nothing to scan the share is 1, which also avoids a division by zero.
    result.scanned = progress.bytesTotal == 0 ? 1.0 : double(progress.bytesScanned) / double(progress.bytesTotal);
    result.complete = progress.complete;
    result.stopped = progress.stopped;
    result.failure = failure.kind;
    result.error = std::move(failure.text);
    return result;
}

core::SearchProgress CsvSearchState::advance(uint64_t maxBytes)
{
    CsvViewRows& view = *view_;
    core::Failure failure = run_->advance(maxBytes, [this, &view](int64_t row, const CsvRecordSpan& span) {
        // Returning false when the view refuses a row ends the run; setting a mark cannot fail.
        if (!ordered_)
            return view.append({row, span});
        mark(row);
        return true;
    });
    // A view that refused a row stopped the run: the view's reason is the one.
    if (failure.kind == core::FailureKind::Cancelled && !view.error().empty())
        failure = {core::FailureKind::Io, view.error()};
    if (!failure.failed() && ordered_ && run_->progress().complete && !orderedViewReady_)
        failure = buildOrderedView();
    return currentProgress(std::move(failure));
}

core::SearchProgress CsvSearchState::stop()
{
    run_->stop();
    core::Failure failure;
    // A stopped search gets its view from the rows marked so far, so its pages need not wait for a
    // full scan.
    if (ordered_ && !orderedViewReady_)
        failure = buildOrderedView();
    return currentProgress(std::move(failure));
}

std::optional<int64_t> CsvSearchState::rowCount() const
{
    const CsvSearchRun::Progress& progress = run_->progress();
    return progress.complete ? std::optional<int64_t>(static_cast<int64_t>(progress.matches)) : std::nullopt;
}

core::IndexReadiness CsvSearchState::readiness(uint64_t firstRow, int rowCount) const
{
    using core::IndexReadiness;
    // The number of matches does not help here: a row found later may belong on the first page of
    // the sort order.
    if (ordered_)
        return orderedViewReady_ ? IndexReadiness::Ready : IndexReadiness::Pending;
    const CsvSearchRun::Progress& progress = run_->progress();
    // Rows 100 to 149 are ready at 150 matches, or sooner if the run is complete and the page is
    // just short.
    if (progress.matches >= firstRow + static_cast<uint64_t>(rowCount) || progress.complete)
        return IndexReadiness::Ready;
    return IndexReadiness::Pending;
}

core::Result<CsvPageRows> CsvSearchState::pageRows(uint64_t first, int pageRows)
{
    const CsvSearchRun::Progress& progress = run_->progress();
    if ((first >= progress.matches && !progress.complete) || (ordered_ && !orderedViewReady_))
        return core::Failure{core::FailureKind::InvalidInput, "Page range is not filtered yet"};
    core::Result<CsvPageRows> rows =
        viewPageRows(*view_, first, static_cast<size_t>(pageRows), progress.matches);
    // While the run goes on, the last row found may not be the last match, so the page still
    // announces more.
    if (rows)
        rows.value().hasMore = rows.value().hasMore || !progress.complete;
    return rows;
}

} // namespace bso::parsers
