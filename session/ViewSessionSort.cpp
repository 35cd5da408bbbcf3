// Sorting a paged view, and the recovery that reopens the source with the
// last confirmed order after a sort was cancelled or failed.
#include "session/ViewSession.h"

#include "workers/SourceWorker.h"

namespace bso::session {

void ViewSession::sortBy(int column)
{
    // A sort may replace the sort in flight, but waits for a page move.
    if (!sourceWorker_ || !canSort_ || (state_ != State::Ready && state_ != State::Sorting))
        return;
    const std::optional<SortOrder> base = pendingSort_ ? pendingSort_ : sortOrder_;
    const bool descending = base && base->column == column && base->ascending;
    pendingSort_ = SortOrder{column, !descending};
    enter(State::Sorting);
    emit sortingChanged(true);
    emit busyChanged(true);
    requestClock_.restart();
    postSort(raiseOperation(), *pendingSort_);
}

void ViewSession::postSort(uint64_t opGen, const SortOrder& order)
{
    if (!sourceWorker_)
        return;
    workers::SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    const size_t column = static_cast<size_t>(order.column);
    const bool ascending = order.ascending;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, column, ascending] { worker->sort(viewGen, opGen, column, ascending); },
        Qt::QueuedConnection);
}

void ViewSession::onSortCompleted(uint64_t viewGen, uint64_t opGen, bool ok, const QString& error, qlonglong total)
{
    if (!isCurrent(viewGen, opGen) || !isPaged())
        return;
    if (state_ == State::Recovering) {
        if (ok)
            finishSortRecovery();
        else
            failSortRecovery(error);
        return;
    }
    if (!ok) {
        emit sortFailed(error);
        recoverSort();
        return;
    }
    // A sorted view whose search still runs learns its total at the end.
    totalFromSort_ = total >= 0;
    pager_.total = total >= 0 ? std::optional<int64_t>(total) : std::nullopt;
    pendingPage_ = 1;
    pendingCameBack_ = false;
    requestFirstPage(opGen);
}

void ViewSession::cancelSort()
{
    if (state_ == State::Sorting)
        recoverSort();
}

void ViewSession::recoverSort()
{
    emit sortingChanged(false);
    pendingSort_.reset();
    if (format_ && format_->failedSortKeepsOrder) {
        // The source still has the order in force and the page on screen
        // still shows it: a newer operation only stops the sort.
        raiseOperation();
        finishSortRecovery();
        return;
    }
    enter(State::Recovering);
    openSource(raiseOperation());
}

void ViewSession::finishSortRecovery()
{
    if (state_ == State::Recovering && filtering_ != Background::None && filterRules_ && !refilteringAfterReopen_
        && sourceWorker_) {
        refilterAfterReopen();
        return;
    }
    refilteringAfterReopen_ = false;
    enter(State::Ready);
    emit sortingChanged(false);
    emit busyChanged(false);
    emit sortOrderChanged(sortOrder_);
}

void ViewSession::failSortRecovery(const QString& error)
{
    canSort_ = false;
    sortOrder_.reset();
    enter(State::Unusable);
    emit sortingChanged(false);
    emit sortRecoveryFailed(error);
    emit sortOrderChanged(std::nullopt);
    // Paging stays off: the source is not open any more.
    emit busyChanged(true);
}

} // namespace bso::session
