/*
 * Starts, reruns, stops and drops a view's search on the source worker. start() stores the rules
 * and then goes through runAgain(), which reads them and raises the operation that progress is
 * matched against. Once advance() sees a failure or the end, accepts() refuses further reports.
 */
#include "session/Search.h"

#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

std::optional<int64_t> Search::total() const
{
    return progress_.complete ? std::optional<int64_t>(static_cast<int64_t>(progress_.matches)) : std::nullopt;
}

uint64_t Search::start(const core::MatchRules& rules, const core::PagerState& pager, const core::PageToken& token)
{
    // A search started while another is in force keeps the first return point, so leaving goes
    // back to the page of every row, not to a page of matches.
    if (!returnTo_)
        returnTo_ = ReturnPoint{pager, token};
    state_ = Background::Running;
    progress_ = core::SearchProgress();
    rules_ = rules;
    runAgain();
    return op_;
}

uint64_t Search::runAgain()
{
    state_ = Background::Running;
    op_ = workers_.raiseOperation();
    workers_.toSource([opGen = op_, rules = *rules_](SourceWorker* worker, uint64_t viewGen) {
        worker->search(viewGen, opGen, rules);
    });
    return op_;
}

void Search::stop()
{
    if (state_ != Background::Running || !workers_.source())
        return;
    workers_.source()->requestSearchStop();
    workers_.toSource([opGen = op_](SourceWorker* worker, uint64_t viewGen) { worker->stopSearch(viewGen, opGen); });
}

void Search::advance(const core::SearchProgress& progress)
{
    progress_ = progress;
    if (progress.failure != core::FailureKind::None)
        state_ = Background::Failed;
    else if (progress.complete)
        state_ = Background::Done;
}

bool Search::keepSourceTotal(int64_t total)
{
    if (!returnTo_)
        return false;
    returnTo_->pager.total = total;
    return true;
}

std::optional<Search::ReturnPoint> Search::leave()
{
    // Read before reset() clears both fields. A search dropped before a page of it was shown gives
    // no return point.
    const std::optional<ReturnPoint> back = shown_ ? returnTo_ : std::nullopt;
    reset();
    workers_.toSource([](SourceWorker* worker, uint64_t viewGen) { worker->clearSearch(viewGen); });
    return back;
}

void Search::reset()
{
    state_ = Background::None;
    rules_.reset();
    progress_ = core::SearchProgress();
    op_ = 0;
    returnTo_.reset();
    shown_ = false;
}

} // namespace bso::session
