// Page moves and what the source answers to them. The request a page
// answers says where it goes and why: a move's page and go-to row, or the
// first page of a load, a sort or a search.
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

#include <algorithm>
#include <utility>

namespace bso::session {

using workers::SourceWorker;

template <typename Invoke>
void ViewSession::navigate(const request::PageMove& move, Invoke&& invoke)
{
    if (state() != State::Ready || !workers_->source())
        return;
    enter(move);
    requestClock_.restart();
    const uint64_t opGen = workers_->raiseOperation();
    workers_->toSource([opGen, invoke](SourceWorker* worker, uint64_t viewGen) { invoke(worker, viewGen, opGen); });
}

void ViewSession::first()
{
    if (!pager_.canFirst())
        return;
    navigate({1, false, std::nullopt},
             [rows = pager_.pageRows](SourceWorker* w, uint64_t vg, uint64_t og) { w->first(vg, og, rows); });
}

void ViewSession::previous()
{
    if (!pager_.canPrev())
        return;
    navigate({pager_.page - 1, true, std::nullopt},
             [rows = pager_.pageRows, token = token_](SourceWorker* w, uint64_t vg, uint64_t og) {
                 w->prev(vg, og, token, rows);
             });
}

void ViewSession::next()
{
    if (!pager_.canNext())
        return;
    navigate({pager_.page + 1, false, std::nullopt},
             [rows = pager_.pageRows, token = token_](SourceWorker* w, uint64_t vg, uint64_t og) {
                 w->next(vg, og, token, rows);
             });
}

void ViewSession::last() { moveToLast(std::nullopt); }

void ViewSession::moveToLast(std::optional<int64_t> goToRow)
{
    if (!pager_.canLast() || !pager_.total)
        return;
    const qlonglong total = *pager_.total;
    navigate({pager_.pages(), false, goToRow},
             [rows = pager_.pageRows, total](SourceWorker* w, uint64_t vg, uint64_t og) {
                 w->last(vg, og, rows, total);
             });
}

void ViewSession::goToRow(int64_t row)
{
    // A go-to asked while a page is on its way replaces that page (one read
    // again after a change of reading, say): the answer to the older request
    // is then stale and dropped. Only a page move is replaced, never a load,
    // a sort, a search's first page or the wait for the count.
    if (std::holds_alternative<request::PageMove>(request_))
        enter(request::Quiet{});
    if (state() != State::Ready || pager_.pageRows < 1)
        return;
    row = std::max<int64_t>(row, 1);
    if (pager_.total && *pager_.total > 0)
        row = std::min(row, *pager_.total);
    const int64_t page = (row - 1) / pager_.pageRows + 1;
    const int64_t firstRow = (page - 1) * int64_t(pager_.pageRows);
    navigate({page, false, row}, [rows = pager_.pageRows, firstRow](SourceWorker* w, uint64_t vg, uint64_t og) {
        w->pageAt(vg, og, firstRow, rows);
    });
}

void ViewSession::readPageAgain()
{
    const int64_t firstRow = (pager_.page - 1) * int64_t(pager_.pageRows);
    navigate({pager_.page, false, std::nullopt},
             [rows = pager_.pageRows, firstRow](SourceWorker* w, uint64_t vg, uint64_t og) {
                 w->pageAt(vg, og, firstRow, rows);
             });
}

void ViewSession::requestFirstPage(uint64_t opGen)
{
    workers_->toSource([opGen, rows = pager_.pageRows](SourceWorker* worker, uint64_t viewGen) {
        worker->first(viewGen, opGen, rows);
    });
}

std::vector<int64_t> ViewSession::numbersOf(const core::PageResult& result, int64_t firstRow) const
{
    if (!result.rowNumbers.empty() || sortOrder_ || search_->inForce())
        return result.rowNumbers;
    std::vector<int64_t> numbers(result.data->rows.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = firstRow + static_cast<int64_t>(i);
    return numbers;
}

void ViewSession::onPageReady(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::PageResult> result)
{
    if (!isCurrent(viewGen, opGen) || !isPaged() || !result)
        return;
    const std::optional<PageCause> cause = pageCause(request_);
    if (!cause)
        return; // nothing in flight asked for a page
    if (!result->ok || !result->data) {
        if (*cause == PageCause::Sort)
            recoverSort();
        else
            failPage(*result, *cause == PageCause::Load);
        return;
    }
    const auto* move = std::get_if<request::PageMove>(&request_);
    if (move && result->data->rows.empty()) {
        ranOut(*move);
        return;
    }
    if (*cause == PageCause::Search) {
        // A search that found nothing shows its empty first page; the pager
        // starts over with the matches.
        core::PagerState fresh;
        fresh.pageRows = pager_.pageRows;
        fresh.total = search_->total();
        pager_ = fresh;
    }
    showPage(*result, *cause);
}

void ViewSession::showPage(const core::PageResult& result, PageCause cause)
{
    // The order is in force once its page is on screen (its rows are
    // numbered by it); the sort ends after it.
    if (const auto* sort = std::get_if<request::Sort>(&request_))
        sortOrder_ = sort->order;
    const request::PageMove target = pageTarget(request_);
    const int64_t rows = static_cast<int64_t>(result.data->rows.size());
    pager_.page = target.page;
    pager_.cameBack = target.cameBack;
    pager_.hasMore = pager_.total ? int64_t(pager_.pageRows) * pager_.page < *pager_.total : result.hasMore;
    token_ = result.token;
    PageView view;
    view.data = result.data;
    view.keys = result.keys;
    view.clamped = result.clamped;
    view.firstRow = rows < 1 ? 0 : core::firstRowOnPage(pager_.page, pager_.pageRows);
    view.rowNumbers = numbersOf(result, view.firstRow);
    view.firstOfLoad = cause == PageCause::Load;
    view.elapsedMs = requestClock_.elapsed();
    view.cause = cause;
    view.goToRow = target.goToRow;
    hasShownPage_ = true;
    search_->noteShown();
    if (std::holds_alternative<request::Sort>(request_)) {
        emit pageShown(view);
        finishSortRecovery();
    } else {
        enter(request::Quiet{});
        emit pageShown(view);
    }
    if (!pager_.total && counting_ == Background::None && workers_->counter())
        requestCount();
}

void ViewSession::ranOut(request::PageMove move)
{
    if (move.goToRow) {
        // The row lay past the end: show the last page, once the total is
        // known (a count still running has it soon).
        if (pager_.total && *pager_.total > 0) {
            enter(request::Quiet{});
            moveToLast(move.goToRow); // the last page lands on its last row
            return;
        }
        const bool countComing =
            counting_ == Background::Running || (counting_ == Background::None && workers_->counter());
        if (!search_->inForce() && countComing) {
            enter(request::LastPageWhenCounted{*move.goToRow});
            if (counting_ == Background::None)
                requestCount();
            return;
        }
    }
    // The source ran out of rows before the known end: the file or table
    // changed underneath. The page on screen stays; the new total is
    // counted where a counter exists.
    pager_.hasMore = false;
    enter(request::Quiet{});
    emit pagerChanged(pager_);
    emit endReached();
    if (counting_ != Background::Failed && workers_->counter()) {
        totalFromSort_ = false;
        requestCount();
    }
}

void ViewSession::finishGoToPastEnd(bool counted, const QString& error)
{
    const auto* waiting = std::get_if<request::LastPageWhenCounted>(&request_);
    if (!waiting)
        return;
    const int64_t row = waiting->goToRow;
    enter(request::Quiet{});
    if (counted) {
        moveToLast(row);
        return;
    }
    core::PageResult failed;
    failed.failure = core::FailureKind::Io;
    failed.error = error.toStdString();
    failPage(failed, false);
}

void ViewSession::failPage(const core::PageResult& result, bool firstOfLoad)
{
    lastFailure_ = result.failure == core::FailureKind::None ? core::FailureKind::Io : result.failure;
    // Without a first page there is nothing to page from.
    if (firstOfLoad)
        enter(request::Failed{});
    else
        enter(request::Quiet{});
    // A page that succeeded without rows to show is a fault of the source.
    const QString text = result.ok ? tr("Empty page result payload") : QString::fromStdString(result.error);
    emit pageFailed(lastFailure_, text, firstOfLoad);
}

} // namespace bso::session
