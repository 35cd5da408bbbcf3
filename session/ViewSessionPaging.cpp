// Page moves and what the source answers to them.
#include "session/ViewSession.h"

#include "workers/SourceWorker.h"

#include <algorithm>
#include <utility>

namespace bso::session {

using workers::SourceWorker;

template <typename Invoke>
void ViewSession::navigate(int64_t page, bool cameBack, Invoke&& invoke)
{
    if (state_ != State::Ready || !sourceWorker_)
        return;
    enter(State::Paging);
    emit busyChanged(true);
    pendingPage_ = page;
    pendingCameBack_ = cameBack;
    requestClock_.restart();
    const uint64_t viewGen = currentView();
    const uint64_t opGen = raiseOperation();
    SourceWorker* worker = sourceWorker_;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, invoke] { invoke(worker, viewGen, opGen); }, Qt::QueuedConnection);
}

void ViewSession::first()
{
    if (!pager_.canFirst())
        return;
    navigate(1, false, [rows = pager_.pageRows](SourceWorker* w, uint64_t vg, uint64_t og) { w->first(vg, og, rows); });
}

void ViewSession::previous()
{
    if (!pager_.canPrev())
        return;
    navigate(pager_.page - 1, true, [rows = pager_.pageRows, token = token_](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->prev(vg, og, token, rows);
    });
}

void ViewSession::next()
{
    if (!pager_.canNext())
        return;
    navigate(pager_.page + 1, false, [rows = pager_.pageRows, token = token_](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->next(vg, og, token, rows);
    });
}

void ViewSession::last()
{
    if (!pager_.canLast() || !pager_.total)
        return;
    const qlonglong total = *pager_.total;
    navigate(pager_.pages(), false, [rows = pager_.pageRows, total](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->last(vg, og, rows, total);
    });
}

void ViewSession::goToRow(int64_t row)
{
    // A go-to asked while a page is on its way replaces that page (one read
    // again after a change of reading, say): the answer to the older request
    // is then stale and dropped. Only a page move is replaced, never a load,
    // a sort or a filter's first page.
    if (state_ == State::Paging && !awaitingFilterPage_ && !lastPageWhenCounted_)
        enter(State::Ready);
    if (state_ != State::Ready || pager_.pageRows < 1)
        return;
    row = std::max<int64_t>(row, 1);
    if (pager_.total && *pager_.total > 0)
        row = std::min(row, *pager_.total);
    const int64_t page = (row - 1) / pager_.pageRows + 1;
    const int64_t firstRow = (page - 1) * int64_t(pager_.pageRows);
    goToRow_ = row;
    navigate(page, false, [rows = pager_.pageRows, firstRow](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->pageAt(vg, og, firstRow, rows);
    });
}

void ViewSession::readPageAgain()
{
    const int64_t firstRow = (pager_.page - 1) * int64_t(pager_.pageRows);
    navigate(pager_.page, false, [rows = pager_.pageRows, firstRow](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->pageAt(vg, og, firstRow, rows);
    });
}

std::vector<int64_t> ViewSession::numbersOf(const core::PageResult& result, int64_t firstRow) const
{
    if (!result.rowNumbers.empty() || sortOrder_ || filtering_ != Background::None)
        return result.rowNumbers;
    std::vector<int64_t> numbers(result.data->rows.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = firstRow + static_cast<int64_t>(i);
    return numbers;
}

void ViewSession::finishGoToPastEnd(bool counted, const QString& error)
{
    if (!lastPageWhenCounted_)
        return;
    lastPageWhenCounted_ = false;
    enter(State::Ready);
    emit busyChanged(false);
    if (counted) {
        last();
        return;
    }
    goToRow_.reset();
    core::PageResult failed;
    failed.failure = core::FailureKind::Io;
    failed.error = error.toStdString();
    failPage(failed, false);
}

void ViewSession::requestFirstPage(uint64_t opGen)
{
    if (!sourceWorker_)
        return;
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    const int rows = pager_.pageRows;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, rows] { worker->first(viewGen, opGen, rows); }, Qt::QueuedConnection);
}

void ViewSession::failPage(const core::PageResult& result, bool firstOfLoad)
{
    lastFailure_ = result.failure == core::FailureKind::None ? core::FailureKind::Io : result.failure;
    pendingPage_ = pager_.page;
    // Without a first page there is nothing to page from.
    enter(firstOfLoad ? State::Failed : State::Ready);
    // A page that succeeded without rows to show is a fault of the source.
    const QString text = result.ok ? tr("Empty page result payload") : QString::fromStdString(result.error);
    emit pageFailed(lastFailure_, text, firstOfLoad);
}

void ViewSession::onPageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::PageResult> result)
{
    if (!isCurrent(viewGen, opGen) || !isPaged() || !result)
        return;
    const bool sorting = state_ == State::Sorting;
    const bool firstOfLoad = state_ == State::FirstPage;
    // A filter that found nothing shows its empty first page.
    const bool mayBeEmpty = awaitingFilterPage_;
    awaitingFilterPage_ = false;
    const std::optional<int64_t> goTo = std::exchange(goToRow_, std::nullopt);
    emit busyChanged(false);
    if (!result->ok || !result->data) {
        if (sorting)
            recoverSort();
        else
            failPage(*result, firstOfLoad);
        return;
    }
    if (mayBeEmpty) {
        core::PagerState fresh;
        fresh.pageRows = pager_.pageRows;
        if (filterProgress_.complete)
            fresh.total = static_cast<int64_t>(filterProgress_.matches);
        pager_ = fresh;
    }
    const int64_t rows = static_cast<int64_t>(result->data->rows.size());
    if (rows == 0 && goTo && !firstOfLoad && !sorting && !mayBeEmpty) {
        // The row lay past the end: show the last page, once the total is
        // known (a count still running has it soon).
        if (pager_.total && *pager_.total > 0) {
            enter(State::Ready);
            goToRow_ = goTo; // the last page lands on its last row
            last();
            return;
        }
        const bool countComing = counting_ == Background::Running || (counting_ == Background::None && countWorker_);
        if (filtering_ == Background::None && countComing) {
            lastPageWhenCounted_ = true;
            goToRow_ = goTo;
            emit busyChanged(true);
            if (counting_ == Background::None)
                requestCount();
            return;
        }
    }
    if (rows == 0 && !firstOfLoad && !sorting && !mayBeEmpty) {
        // The source ran out of rows before the known end: the file or table
        // changed underneath. The page on screen stays; the new total is
        // counted where a counter exists.
        pager_.hasMore = false;
        enter(State::Ready);
        emit pagerChanged(pager_);
        emit endReached();
        if (counting_ != Background::Failed && countWorker_) {
            totalFromSort_ = false;
            requestCount();
        }
        return;
    }

    pager_.page = pendingPage_;
    pager_.cameBack = pendingCameBack_;
    pager_.hasMore = pager_.total ? int64_t(pager_.pageRows) * pager_.page < *pager_.total : result->hasMore;
    token_ = result->token;
    PageView view;
    view.data = result->data;
    view.keys = result->keys;
    view.clamped = result->clamped;
    view.firstRow = rows < 1 ? 0 : core::firstRowOnPage(pager_.page, pager_.pageRows);
    view.rowNumbers = numbersOf(*result, view.firstRow);
    view.firstOfLoad = firstOfLoad;
    view.elapsedMs = requestClock_.elapsed();
    view.cause = firstOfLoad ? PageCause::Load : sorting ? PageCause::Sort : mayBeEmpty ? PageCause::Search
                                                                                       : PageCause::Move;
    if (view.cause == PageCause::Move)
        view.goToRow = goTo;
    hasShownPage_ = true;
    filterShown_ = filtering_ != Background::None;
    if (sorting) {
        sortOrder_ = pendingSort_;
        pendingSort_.reset();
    } else {
        enter(State::Ready);
    }
    emit pageShown(view);
    if (sorting)
        finishSortRecovery();
    if (!pager_.total && counting_ == Background::None && countWorker_)
        requestCount();
}

} // namespace bso::session
