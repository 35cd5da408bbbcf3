// The column profile a view shows: the column asked for, the request for
// it on the source worker, and the complete profiles made so far.
//
// A profile is of a column over a scope: the whole file, or the rows of
// the search in force. While a search runs its scope is not settled, so the
// profile waits for it to end. A profile made complete is kept under its
// column and scope while the view lives (a change of reading or of the text
// order makes them stale), so going back to a column shows it at once.
//
// The session says when the scope may have changed (refresh); this class
// decides whether that needs a new pass and asks the worker for it.
#pragma once

#include "core/RowMatcher.h"
#include "core/TextOrder.h"
#include "session/ProfileView.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace bso::session {

class ViewWorkers;

class Profiles {
public:
    // What the view is now: a search's rules and whether it still runs.
    struct Scope {
        std::optional<core::MatchRules> rules;
        bool searchRunning = false;
    };

    explicit Profiles(ViewWorkers& workers) : workers_(workers) {}

    // Null while no profile is asked for.
    const ProfileView* shown() const { return wanted_ ? &shown_ : nullptr; }
    // Moves whenever what shown() says changes.
    uint64_t version() const { return id_ + updates_; }

    // Asks for `column`'s profile over `scope`: a kept one at once, else a
    // new pass, also for the column on screen unless its profile is
    // complete or on its way.
    void ask(int column, const Scope& scope, core::TextOrder text);
    // The view may have changed: a new pass when its scope did, or when
    // `again` says the source lost the one running.
    void refresh(const Scope& scope, core::TextOrder text, bool again = false);
    // Ends the running pass where it is; its progress reports the end.
    void stop();
    // No profile is asked for any more; the pass, if any, goes.
    void close();
    // The kept profiles are stale (the file is read another way, or text is
    // ordered another way); the one on screen is made again.
    void forget(const Scope& scope, core::TextOrder text);
    // Forgets everything, without a word to the worker (the view closed).
    void reset();
    // Takes a progress report; false when it belongs to no current pass.
    bool take(uint64_t id, const std::shared_ptr<const core::ColumnProfile>& profile, core::FailureKind failure,
              const QString& error);

private:
    using Key = std::pair<int, std::string>;

    static std::string scopeKey(const Scope& scope);
    void start(const Key& key, const Scope& scope, core::TextOrder text);

    ViewWorkers& workers_;
    std::optional<int> wanted_;
    Key key_;
    uint64_t id_ = 0;
    uint64_t updates_ = 0;
    bool stopAsked_ = false;
    ProfileView shown_;
    std::map<Key, std::shared_ptr<const core::ColumnProfile>> kept_;
};

} // namespace bso::session
