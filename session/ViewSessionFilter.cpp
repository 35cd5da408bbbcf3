// The whole-file filter of a view: started by a request, it runs on the
// source worker in the background. Its first page is asked for with it and
// waits on the worker until the filter has found a page of matches or ended;
// page moves go on while the filter finds more. Clearing it reads again the
// page that was on screen.
#include "session/ViewSession.h"

#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

void ViewSession::filter(const core::MatchRules& rules)
{
    if (!sourceWorker_ || state_ != State::Ready)
        return;
    requestFilter(rules);
}

void ViewSession::requestFilter(const core::MatchRules& rules)
{
    if (!beforeFilter_)
        beforeFilter_ = std::make_pair(pager_, token_);
    filtering_ = Background::Running;
    filterProgress_ = core::FilterProgress();
    filterRules_ = rules;
    awaitingFilterPage_ = true;
    pendingPage_ = 1;
    pendingCameBack_ = false;
    requestClock_.restart();
    // The filter and its first page are one operation: a page move after
    // them supersedes the page, not the filter.
    filterOp_ = raiseOperation();
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView(), opGen = filterOp_;
    const int rows = pager_.pageRows;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, rules] { worker->filter(viewGen, opGen, rules); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, rows] { worker->first(viewGen, opGen, rows); }, Qt::QueuedConnection);
    enter(State::Filtering);
    emit busyChanged(true);
    emit filterAdvanced(filterProgress_);
}

void ViewSession::onFilterProgress(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::FilterProgress> progress)
{
    if (!isCurrent(viewGen) || opGen != filterOp_ || filtering_ != Background::Running || !progress)
        return;
    filterProgress_ = *progress;
    if (progress->failure != core::FailureKind::None) {
        filtering_ = Background::Failed;
        lastFailure_ = progress->failure;
        if (refilteringAfterReopen_) {
            refilteringAfterReopen_ = false;
            failSortRecovery(QString::fromStdString(progress->error));
            return;
        }
        // The source goes back to every row, and so does the view, to the
        // page left before the filter when one of its pages is shown. A sort
        // in flight orders every row already and shows its own page.
        if (state_ != State::Sorting && state_ != State::Recovering)
            leaveFilter();
        emit filterFailed(progress->failure, QString::fromStdString(progress->error));
        return;
    }
    if (progress->complete)
        filtering_ = Background::Done;
    emit filterAdvanced(*progress);
    // Before its first page the pager is the earlier view's; the page takes
    // the total with it.
    if (progress->complete && !awaitingFilterPage_) {
        pager_.total = static_cast<int64_t>(progress->matches);
        pager_.hasMore = int64_t(pager_.pageRows) * pager_.page < *pager_.total;
        emit totalKnown(*pager_.total);
    }
    if (progress->complete && refilteringAfterReopen_)
        finishSortRecovery();
}

void ViewSession::onReadingChanged(uint64_t viewGen, const core::ReadingChange& change,
                                   const std::vector<core::SourceFact>& readingFacts)
{
    if (!isCurrent(viewGen) || !isPaged())
        return;
    readingFacts_ = readingFacts;
    // A reopen of the view (a sort's recovery) reads the file the same way.
    if (change.kind == core::ReadingChange::Kind::QuotesAsText)
        text_.quoting = core::TextQuoting::None;
    emit readingChanged(change);
    // What was read before is stale. A request in flight is answered in the
    // new reading, but a sort may have ordered every row now that the
    // source dropped the filter: then the view is read again once it ends.
    rereadPending_ = true;
    rereadAfterReadingChange();
}

void ViewSession::rereadAfterReadingChange()
{
    if (!rereadPending_)
        return;
    // The source dropped the filter in force: it runs again from its start
    // (also one the user stopped: what it kept was found by the old
    // reading). Otherwise the page on screen is read again.
    const bool filterCanRestart = state_ == State::Ready || state_ == State::Filtering || state_ == State::Paging;
    if (filtering_ != Background::None && filterRules_ && filterCanRestart) {
        rereadPending_ = false;
        requestFilter(*filterRules_);
        return;
    }
    if (state_ == State::Paging || state_ == State::FirstPage || state_ == State::Opening) {
        // Answered in the new reading.
        rereadPending_ = false;
        return;
    }
    if (state_ != State::Ready)
        return; // once the view settles
    rereadPending_ = false;
    if (hasShownPage_)
        readPageAgain();
}

void ViewSession::refilterAfterReopen()
{
    refilteringAfterReopen_ = true;
    filtering_ = Background::Running;
    filterOp_ = raiseOperation();
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView(), opGen = filterOp_;
    const core::MatchRules rules = *filterRules_;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, rules] { worker->filter(viewGen, opGen, rules); }, Qt::QueuedConnection);
}

void ViewSession::stopFilter()
{
    if (filtering_ != Background::Running || !sourceWorker_)
        return;
    SourceWorker* worker = sourceWorker_;
    worker->requestFilterStop();
    const uint64_t viewGen = currentView(), opGen = filterOp_;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen] { worker->stopFilter(viewGen, opGen); }, Qt::QueuedConnection);
}

void ViewSession::clearFilter()
{
    if (filtering_ == Background::None || !sourceWorker_ || (state_ != State::Ready && state_ != State::Filtering))
        return;
    leaveFilter();
    emit filterAdvanced(filterProgress_);
}

void ViewSession::leaveFilter()
{
    const bool shown = filterShown_;
    const std::optional<std::pair<core::PagerState, core::PageToken>> saved = beforeFilter_;
    filtering_ = Background::None;
    filterProgress_ = core::FilterProgress();
    filterRules_.reset();
    filterOp_ = 0;
    awaitingFilterPage_ = false;
    filterShown_ = false;
    beforeFilter_.reset();
    // A page of the matches still in flight is superseded.
    raiseOperation();
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView();
    QMetaObject::invokeMethod(
        worker, [worker, viewGen] { worker->clearFilter(viewGen); }, Qt::QueuedConnection);
    if (!shown || !saved) {
        enter(State::Ready);
        emit busyChanged(false);
        return;
    }
    pager_ = saved->first;
    reloadPage(saved->second, pager_.page);
}

void ViewSession::reloadPage(const core::PageToken& token, int64_t page)
{
    enter(State::Paging);
    emit busyChanged(true);
    pendingPage_ = page;
    pendingCameBack_ = false;
    requestClock_.restart();
    if (page <= 1 || !token.valid) {
        pendingPage_ = 1;
        requestFirstPage(raiseOperation());
        return;
    }
    // The page after the one before it: its first key, less one, is where the
    // page before ends, in every way a source addresses its rows.
    core::PageToken before = token;
    before.lastKey = token.firstKey - 1;
    before.rowOffset = token.rowOffset - pager_.pageRows;
    SourceWorker* worker = sourceWorker_;
    const uint64_t viewGen = currentView(), opGen = raiseOperation();
    const int rows = pager_.pageRows;
    QMetaObject::invokeMethod(
        worker, [worker, viewGen, opGen, before, rows] { worker->next(viewGen, opGen, before, rows); },
        Qt::QueuedConnection);
}

} // namespace bso::session
