// Sorting a paged view, and the recovery that reopens the source with the
// last confirmed order after a sort was cancelled or failed.
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

namespace {

// A header click's order after `base`: ascending for another column, then
// descending, then none (the file's own order) again.
std::optional<SortOrder> nextOrder(const std::optional<SortOrder>& base, int column, core::TextOrder text)
{
    if (!base || base->column != column)
        return SortOrder{column, true, text};
    if (base->ascending)
        return SortOrder{column, false, text};
    return std::nullopt;
}

} // namespace

void ViewSession::sortBy(int column, std::optional<int64_t> currentFileRow)
{
    // A sort may replace the sort in flight, but waits for a page move.
    const auto* running = std::get_if<request::Sort>(&request_);
    if (!workers_->source() || !source_.canSort || (state() != State::Ready && !running))
        return;
    const std::optional<SortOrder> base = running ? running->order : sortOrder_;
    request::Sort sort{nextOrder(base, column, textOrder_), {}};
    // Back in the file's order a row's place in the view is its number in
    // the file, unless a search leaves some rows out.
    if (!sort.order && currentFileRow && *currentFileRow > 0 && !search_->inForce() && pager_.pageRows > 0)
        sort.page = {(*currentFileRow - 1) / pager_.pageRows + 1, false, *currentFileRow};
    enter(sort);
    requestClock_.restart();
    postSort(workers_->raiseOperation(), sort);
}

void ViewSession::setTextOrder(core::TextOrder order)
{
    const bool changed = textOrder_ != order;
    textOrder_ = order;
    if (changed)
        forgetProfiles();
    // The order in force, or the one a running sort asks for, again.
    const auto* running = std::get_if<request::Sort>(&request_);
    if (!workers_->source() || (state() != State::Ready && !running))
        return;
    std::optional<SortOrder> again = running ? running->order : sortOrder_;
    if (!again || again->text == order)
        return;
    again->text = order;
    const request::Sort sort{again, {}};
    enter(sort);
    requestClock_.restart();
    postSort(workers_->raiseOperation(), sort);
}

void ViewSession::postSort(uint64_t opGen, const request::Sort& sort)
{
    if (!sort.order) {
        workers_->toSource(
            [opGen](SourceWorker* worker, uint64_t viewGen) { worker->restoreFileOrder(viewGen, opGen); });
        return;
    }
    const size_t column = static_cast<size_t>(sort.order->column);
    const bool ascending = sort.order->ascending;
    const core::TextOrder text = sort.order->text;
    workers_->toSource([opGen, column, ascending, text](SourceWorker* worker, uint64_t viewGen) {
        worker->sort(viewGen, opGen, column, ascending, text);
    });
}

void ViewSession::requestSortedPage(uint64_t opGen, const request::Sort& sort)
{
    // The file's order drops the search in force at the source: it runs
    // again, and its first page waits for it in the same operation. Its
    // matches are the same rows, so their count, when known, holds.
    if (!sort.order && search_->inForce() && search_->rules()) {
        pager_.total = search_->total();
        requestFirstPage(search_->runAgain());
        refreshProfile();
        return;
    }
    if (sort.page.page <= 1) {
        requestFirstPage(opGen);
        return;
    }
    const int64_t firstRow = (sort.page.page - 1) * int64_t(pager_.pageRows);
    workers_->toSource([opGen, firstRow, rows = pager_.pageRows](SourceWorker* worker, uint64_t viewGen) {
        worker->pageAt(viewGen, opGen, firstRow, rows);
    });
}

void ViewSession::onSortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total)
{
    if (!isCurrent(viewGen, opGen) || !isPaged())
        return;
    if (std::holds_alternative<request::Recovery>(request_)) {
        if (ok)
            finishSortRecovery();
        else
            failSortRecovery(error);
        return;
    }
    const auto* sort = std::get_if<request::Sort>(&request_);
    if (!sort)
        return;
    if (!ok) {
        emit sortFailed(error);
        recoverSort();
        return;
    }
    // A sorted view whose search still runs learns its total at the end;
    // a source that sorts without counting (by offset) keeps the total
    // known, as an order moves rows but never adds or drops one.
    totalFromSort_ = total >= 0;
    if (total >= 0)
        pager_.total = total;
    else if (search_->state() == Background::Running)
        pager_.total.reset();
    requestSortedPage(opGen, *sort);
}

void ViewSession::cancelSort()
{
    if (std::holds_alternative<request::Sort>(request_))
        recoverSort();
}

void ViewSession::recoverSort()
{
    if (file_.format && file_.format->failedSortKeepsOrder) {
        // The source still has the order in force and the page on screen
        // still shows it: a newer operation only stops the sort.
        workers_->raiseOperation();
        finishSortRecovery();
        return;
    }
    enter(request::Recovery{});
    openSource(workers_->raiseOperation());
}

void ViewSession::finishSortRecovery()
{
    // A reopened source has lost the search in force: the recovery runs it
    // again before it ends.
    const auto* recovery = std::get_if<request::Recovery>(&request_);
    if (recovery && !recovery->searchingAgain && search_->inForce() && search_->rules() && workers_->source()) {
        enter(request::Recovery{true});
        search_->runAgain();
        refreshProfile();
        return;
    }
    // The source opened again has no profile.
    const ProfileView* profile = profiles_->shown();
    refreshProfile(profile && profile->phase == ProfileView::Phase::Running);
    enter(request::Quiet{});
    emit sortOrderChanged(sortOrder_);
}

void ViewSession::failSortRecovery(const QString& error)
{
    source_.canSort = false;
    sortOrder_.reset();
    enter(request::Unusable{});
    emit sortRecoveryFailed(error);
    emit sortOrderChanged(std::nullopt);
}

} // namespace bso::session
