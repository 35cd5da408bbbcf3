// Sorting a paged view, and the recovery that reopens the source with the
// last confirmed order after a sort was cancelled or failed.
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

void ViewSession::sortBy(int column)
{
    // A sort may replace the sort in flight, but waits for a page move.
    const auto* running = std::get_if<request::Sort>(&request_);
    if (!workers_->source() || !source_.canSort || (state() != State::Ready && !running))
        return;
    const std::optional<SortOrder> base = running ? std::optional<SortOrder>(running->order) : sortOrder_;
    const bool descending = base && base->column == column && base->ascending;
    const SortOrder order{column, !descending, textOrder_};
    enter(request::Sort{order});
    requestClock_.restart();
    postSort(workers_->raiseOperation(), order);
}

void ViewSession::setTextOrder(core::TextOrder order)
{
    textOrder_ = order;
    // The order in force, or the one a running sort asks for, again.
    const auto* running = std::get_if<request::Sort>(&request_);
    if (!workers_->source() || (state() != State::Ready && !running))
        return;
    std::optional<SortOrder> again = running ? std::optional<SortOrder>(running->order) : sortOrder_;
    if (!again || again->text == order)
        return;
    again->text = order;
    enter(request::Sort{*again});
    requestClock_.restart();
    postSort(workers_->raiseOperation(), *again);
}

void ViewSession::postSort(uint64_t opGen, const SortOrder& order)
{
    const size_t column = static_cast<size_t>(order.column);
    const bool ascending = order.ascending;
    const core::TextOrder text = order.text;
    workers_->toSource([opGen, column, ascending, text](SourceWorker* worker, uint64_t viewGen) {
        worker->sort(viewGen, opGen, column, ascending, text);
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
    if (!std::holds_alternative<request::Sort>(request_))
        return;
    if (!ok) {
        emit sortFailed(error);
        recoverSort();
        return;
    }
    // A sorted view whose search still runs learns its total at the end.
    totalFromSort_ = total >= 0;
    pager_.total = total >= 0 ? std::optional<int64_t>(total) : std::nullopt;
    requestFirstPage(opGen);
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
        return;
    }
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
