// When the whole-file search of a view starts, ends and runs again, and
// what its progress does to the view (the search itself is a Search). The
// return to the page left reads again the page that was on screen before
// the first search.
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;

void ViewSession::search(const core::MatchRules& rules)
{
    if (!workers_->source() || (state() != State::Ready && state() != State::Searching))
        return;
    startSearch(rules);
}

void ViewSession::startSearch(const core::MatchRules& rules)
{
    requestClock_.restart();
    // The search and its first page are one operation: a page move after
    // them supersedes the page, not the search.
    requestFirstPage(search_->start(rules, pager_, token_));
    enter(request::SearchPage{});
    emit searchAdvanced(search_->progress());
    refreshProfile();
}

void ViewSession::onSearchProgress(uint64_t viewGen, uint64_t opGen, std::shared_ptr<const core::SearchProgress> progress)
{
    if (!isCurrent(viewGen) || !progress || !search_->accepts(opGen))
        return;
    search_->advance(*progress);
    const auto* recovery = std::get_if<request::Recovery>(&request_);
    const bool recoveryWaits = recovery && recovery->searchingAgain;
    if (progress->failure != core::FailureKind::None) {
        lastFailure_ = progress->failure;
        if (recoveryWaits) {
            failSortRecovery(QString::fromStdString(progress->error));
            return;
        }
        // The source goes back to every row, and so does the view, to the
        // page left before the search when one of its pages is shown. A sort
        // in flight orders every row already and shows its own page.
        if (state() != State::Sorting && state() != State::Recovering)
            leaveSearch();
        emit searchFailed(progress->failure, QString::fromStdString(progress->error));
        return;
    }
    emit searchAdvanced(*progress);
    if (!progress->complete)
        return;
    refreshProfile();
    // Before its first page the pager is the earlier view's; the page takes
    // the total with it.
    if (!std::holds_alternative<request::SearchPage>(request_)) {
        pager_.total = static_cast<int64_t>(progress->matches);
        pager_.hasMore = int64_t(pager_.pageRows) * pager_.page < *pager_.total;
        emit totalKnown(*pager_.total);
    }
    if (recoveryWaits)
        finishSortRecovery();
}

void ViewSession::onReadingChanged(uint64_t viewGen, const core::ReadingChange& change,
                                   const std::vector<core::SourceFact>& readingFacts)
{
    if (!isCurrent(viewGen) || !isPaged())
        return;
    source_.readingFacts = readingFacts;
    // A reopen of the view (a sort's recovery) reads the file the same way.
    if (change.kind == core::ReadingChange::Kind::QuotesAsText)
        file_.text.quoting = core::TextQuoting::None;
    emit readingChanged(change);
    forgetProfiles();
    // What was read before is stale. A request in flight is answered in the
    // new reading, but a sort may have ordered every row now that the
    // source dropped the search: then the view is read again once it ends.
    rereadPending_ = true;
    rereadAfterReadingChange();
}

void ViewSession::rereadAfterReadingChange()
{
    if (!rereadPending_)
        return;
    // The source dropped the search in force: it runs again from its start
    // (also one the user stopped: what it kept was found by the old
    // reading). Otherwise the page on screen is read again.
    const State now = state();
    const bool searchCanRestart = now == State::Ready || now == State::Searching || now == State::Paging;
    if (search_->inForce() && search_->rules() && searchCanRestart) {
        rereadPending_ = false;
        const core::MatchRules rules = *search_->rules();
        startSearch(rules);
        return;
    }
    if (now == State::Paging || now == State::FirstPage || now == State::Opening) {
        // Answered in the new reading.
        rereadPending_ = false;
        return;
    }
    if (now != State::Ready)
        return; // once the view settles
    rereadPending_ = false;
    if (hasShownPage_)
        readPageAgain();
}

void ViewSession::stopSearch() { search_->stop(); }

void ViewSession::clearSearch()
{
    const State now = state();
    if (!search_->inForce() || !workers_->source() || (now != State::Ready && now != State::Searching))
        return;
    leaveSearch();
    emit searchAdvanced(search_->progress());
}

void ViewSession::leaveSearch()
{
    // A page of the matches still in flight is superseded.
    workers_->raiseOperation();
    const std::optional<Search::ReturnPoint> back = search_->leave();
    refreshProfile();
    if (!back) {
        enter(request::Quiet{});
        return;
    }
    pager_ = back->pager;
    returnTo(back->token, pager_.page);
}

void ViewSession::returnTo(const core::PageToken& token, int64_t page)
{
    const bool fromStart = page <= 1 || !token.valid;
    enter(request::PageMove{fromStart ? 1 : page, false, std::nullopt});
    requestClock_.restart();
    if (fromStart) {
        requestFirstPage(workers_->raiseOperation());
        return;
    }
    // The page after the one before it: its first key, less one, is where the
    // page before ends, in every way a source addresses its rows.
    core::PageToken before = token;
    before.lastKey = token.firstKey - 1;
    before.rowOffset = token.rowOffset - pager_.pageRows;
    workers_->toSource([before, rows = pager_.pageRows, opGen = workers_->raiseOperation()](SourceWorker* worker,
                                                                                          uint64_t viewGen) {
        worker->next(viewGen, opGen, before, rows);
    });
}

} // namespace bso::session
