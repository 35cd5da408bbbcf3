// The whole-file search of a view: the rules in force, how far the source
// has got with them, the operation that started them, and the page of
// every row to return to when the search is cleared.
//
// The search runs on the source worker in the background. Its first page is
// asked for in the same operation and waits on the worker until the search
// has found a page of matches or ended; page moves go on while it finds
// more, so its progress counts by the search's own operation, not by the
// newest one. A source opened again (a sort's recovery) or read another way
// has dropped it: it is run again from its rules.
//
// The session decides when the search starts, ends and runs again; this
// class keeps what the search is and says it to the source.
#pragma once

#include "core/PagerState.h"
#include "core/RowMatcher.h"
#include "core/TableRecords.h"
#include "session/ViewSession.h"

#include <cstdint>
#include <optional>

namespace bso::session {

class ViewWorkers;

class Search {
public:
    using Background = ViewSession::Background;

    // The view of every row a search leaves, to go back to.
    struct ReturnPoint {
        core::PagerState pager;
        core::PageToken token;
    };

    explicit Search(ViewWorkers& workers) : workers_(workers) {}

    Background state() const { return state_; }
    // A search is in force: running, ended, or failed while a sort runs.
    bool inForce() const { return state_ != Background::None; }
    // The rules in force, to run them again.
    const std::optional<core::MatchRules>& rules() const { return rules_; }
    const core::SearchProgress& progress() const { return progress_; }
    // The matches, once the search has ended.
    std::optional<int64_t> total() const;
    // A page of the search is on screen.
    bool isShown() const { return shown_; }
    void noteShown() { shown_ = inForce(); }

    // Starts `rules` in a new operation, which it returns: the first page is
    // asked for in it. The first search of a view keeps `pager` and `token`
    // to return to.
    uint64_t start(const core::MatchRules& rules, const core::PagerState& pager, const core::PageToken& token);
    // Runs the rules in force again on a reopened source (or one back in
    // the file's order), keeping what the view shows of them; returns the
    // new operation, in which a first page of them may be asked for.
    uint64_t runAgain();
    // Ends the search where it is (see ViewSession::stopSearch).
    void stop();
    // Whether `progress` of operation `opGen` belongs to the running search.
    bool accepts(uint64_t opGen) const { return opGen == op_ && state_ == Background::Running; }
    // Takes the newest progress; a failure or the end stops the search.
    void advance(const core::SearchProgress& progress);
    // The file's total learned while the search is in force is kept for the
    // return; false when no search is.
    bool keepSourceTotal(int64_t total);
    // Drops the search, tells the source, and says where to return: the
    // view left, when a page of the search is on screen.
    std::optional<ReturnPoint> leave();
    // Forgets everything, without a word to the source (the view closed).
    void reset();

private:
    ViewWorkers& workers_;
    Background state_ = Background::None;
    std::optional<core::MatchRules> rules_;
    core::SearchProgress progress_;
    // The operation that started the search and asked for its first page.
    uint64_t op_ = 0;
    std::optional<ReturnPoint> returnTo_;
    bool shown_ = false;
};

} // namespace bso::session
