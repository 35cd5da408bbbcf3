// The headless run's column profile: asked for as "Profile column" asks,
// waited for, and its common values and histogram bars clicked, through
// the viewer's automation surface.
#include "host/DumpRunner.h"

#include "host/HostWindow.h"

// A true result means only that the viewer took the request. The counting goes on in the
// background, and waitProfile is what waits for it and reports how it went.
bool DumpRunner::profile(const QString& column, QString& error)
{
    vantor::ViewerAutomation* viewer = probe().automation();
    const int index = probe().columnIndex(column);
    if (index < 0) {
        error = QStringLiteral("no column \"%1\"").arg(column);
        return false;
    }
    if (!viewer || !viewer->profileColumn(index)) {
        error = QStringLiteral("this view cannot profile a column");
        return false;
    }
    return true;
}

bool DumpRunner::waitProfile(int percent, QString& error)
{
    // A missing profile ends the wait at once instead of running into the timeout; the check after
    // the wait turns it into an error.
    const auto ended = [this, percent] {
        const std::optional<vantor::ProfileState> profile = probe().state().profile;
        // Below 100 a running profile may be far enough: a percent of 50 is met once done reaches
        // 0.5. With 100 this stays false, so just an ended or missing profile will do.
        const bool farEnough = percent < kWholeProfile && profile
            && profile->phase == vantor::ProfileState::Phase::Running && profile->done * 100 >= percent;
        return !profile || profile->ended() || farEnough;
    };
    if (!waitUntil(ended, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out waiting for the profile");
        return false;
    }
    const std::optional<vantor::ProfileState> profile = probe().state().profile;
    if (!profile) {
        error = QStringLiteral("no profile was asked for");
        return false;
    }
    // A failure counts as ended too, so it has to be told apart here.
    if (profile->phase == vantor::ProfileState::Phase::Failed) {
        error = QStringLiteral("the profile failed: %1").arg(profile->error);
        return false;
    }
    return true;
}

bool DumpRunner::clickProfile(bool bin, int index, QString& error)
{
    // Values and bars are picked from the finished profile, even when an earlier wait stopped at a
    // smaller percent.
    if (!waitProfile(kWholeProfile, error))
        return false;
    vantor::ViewerAutomation* viewer = probe().automation();
    const bool clicked = viewer && (bin ? viewer->filterByProfileBin(index) : viewer->filterByProfileValue(index));
    if (!clicked) {
        error = bin ? QStringLiteral("the profile has no histogram bar %1").arg(index)
                    : QStringLiteral("the profile has no common value %1").arg(index);
        return false;
    }
    // As a search: its first page of matches on screen, or its end.
    const int failures = failureCount();
    if (!waitUntil([&] { return !probe().busy() || failureCount() > failures; }, kTotalTimeoutMs)) {
        error = QStringLiteral("timed out filtering by the profile");
        return false;
    }
    // The wait also ends on a failure, so its success alone does not mean that matches arrived.
    if (failureCount() > failures) {
        error = probe().statusText();
        return false;
    }
    return true;
}
