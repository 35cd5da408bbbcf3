// When a column's profile is asked for, made again and ended (what it is and
// what is kept is a Profiles), and what its progress does to the view.
#include "session/Profiles.h"
#include "session/Search.h"
#include "session/ViewSession.h"
#include "session/ViewWorkers.h"

namespace bso::session {

// The rules are set only while a search is in force; otherwise that field keeps its default value.
Profiles::Scope ViewSession::profileScope() const
{
    Profiles::Scope scope;
    if (search_->inForce())
        scope.rules = search_->rules();
    scope.searchRunning = search_->state() == Background::Running;
    return scope;
}

const ProfileView* ViewSession::profileShown() const
{
    return profiles_->shown();
}

// Runs a change on the profiles and compares their version before and after. A change that moves
// nothing emits no signal, and neither does one that leaves no profile to show, since the signal
// carries a reference to it.
template <typename Change>
void ViewSession::changeProfile(Change&& change)
{
    const uint64_t before = profiles_->version();
    change();
    if (profiles_->version() != before && profiles_->shown())
        emit profileChanged(*profiles_->shown());
}

void ViewSession::profileColumn(int column)
{
    // Valid columns run from 0 to columnCount - 1: with 5 columns, 4 passes and 5 is ignored.
    if (!workers_->source() || !isPaged() || column < 0 || column >= source_.columnCount)
        return;
    changeProfile([&] { profiles_->ask(column, profileScope(), textOrder_); });
}

void ViewSession::stopProfile()
{
    profiles_->stop();
}

void ViewSession::closeProfile()
{
    profiles_->close();
}

void ViewSession::refreshProfile(bool again)
{
    changeProfile([&] { profiles_->refresh(profileScope(), textOrder_, again); });
}

void ViewSession::forgetProfiles()
{
    changeProfile([&] { profiles_->forget(profileScope(), textOrder_); });
}

void ViewSession::onProfileProgress(uint64_t viewGen, uint64_t profileId,
                                    std::shared_ptr<const core::ColumnProfile> profile, core::FailureKind failure,
                                    const QString& error)
{
    // Only the view generation is checked, so a page move or sort that raised the operation
    // meanwhile does not discard the progress. The profileId goes on to the profiles with the
    // result.
    if (!isCurrent(viewGen))
        return;
    changeProfile([&] { profiles_->take(profileId, profile, failure, error); });
}

} // namespace bso::session
