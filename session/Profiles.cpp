/*
 * Keeps one profile request current and folds the worker's reports into what the view shows. ask()
 * and refresh() decide whether a new pass is due, start() answers from the kept profiles or posts
 * the pass, and take() accepts reports under the newest id only. A report carries no scope, so a
 * complete profile is kept under the key that start() last set.
 */
#include "session/Profiles.h"

#include "session/ViewWorkers.h"
#include "workers/SourceWorker.h"

namespace bso::session {

using workers::SourceWorker;
using Phase = ProfileView::Phase;

std::string Profiles::scopeKey(const Scope& scope)
{
    if (!scope.rules)
        return "file";
    return "view:" + core::matchRulesKey(*scope.rules);
}

void Profiles::ask(int column, const Scope& scope, core::TextOrder text)
{
    // Compared before wanted_ is overwritten. Asking again for a column whose pass was stopped or
    // failed forces a new one; a pass that is complete, running or waiting is left alone unless
    // the scope changed.
    const bool sameColumn = wanted_ == column;
    wanted_ = column;
    const bool settled = shown_.phase == Phase::Complete || shown_.phase == Phase::Running
        || shown_.phase == Phase::WaitingForSearch;
    refresh(scope, text, !(sameColumn && settled));
}

void Profiles::refresh(const Scope& scope, core::TextOrder text, bool again)
{
    if (!wanted_)
        return;
    const Key key {*wanted_, scopeKey(scope)};
    const bool waiting = shown_.phase == Phase::WaitingForSearch;
    // The key stays the same when a search merely ends, so the waiting phase is compared too: a
    // view that waits while searchRunning is now false starts its pass here.
    if (key == key_ && waiting == scope.searchRunning && !again)
        return;
    start(key, scope, text);
}

void Profiles::start(const Key& key, const Scope& scope, core::TextOrder text)
{
    key_ = key;
    // Reports of the pass before carry the old id, so take() turns them away from here on.
    ++id_;
    stopAsked_ = false;
    shown_ = ProfileView {};
    shown_.column = key.first;
    shown_.overView = scope.rules.has_value();
    shown_.profile = std::make_shared<const core::ColumnProfile>();
    if (scope.searchRunning) {
        shown_.phase = Phase::WaitingForSearch;
        workers_.toSource([](SourceWorker* worker, uint64_t viewGen) { worker->clearProfile(viewGen); });
        return;
    }
    if (const auto kept = kept_.find(key); kept != kept_.end()) {
        shown_.phase = Phase::Complete;
        shown_.profile = kept->second;
        return;
    }
    shown_.phase = Phase::Running;
    workers_.toSource([id = id_, column = key.first, text](SourceWorker* worker, uint64_t viewGen) {
        worker->profile(viewGen, id, column, text);
    });
}

void Profiles::stop()
{
    if (!wanted_ || shown_.phase != Phase::Running)
        return;
    stopAsked_ = true;
    workers_.toSource([id = id_](SourceWorker* worker, uint64_t viewGen) { worker->stopProfile(viewGen, id); });
}

void Profiles::close()
{
    if (!wanted_)
        return;
    wanted_.reset();
    key_ = {};
    ++id_;
    shown_ = ProfileView {};
    workers_.toSource([](SourceWorker* worker, uint64_t viewGen) { worker->clearProfile(viewGen); });
}

void Profiles::forget(const Scope& scope, core::TextOrder text)
{
    kept_.clear();
    refresh(scope, text, true);
}

void Profiles::reset()
{
    wanted_.reset();
    key_ = {};
    ++id_;
    shown_ = ProfileView {};
    kept_.clear();
}

bool Profiles::take(uint64_t id, const std::shared_ptr<const core::ColumnProfile>& profile,
                    core::FailureKind failure, const QString& error)
{
    if (!wanted_ || id != id_ || !profile)
        return false;
    ++updates_;
    if (failure == core::FailureKind::None) {
        shown_.profile = profile;
        shown_.phase = profile->complete ? Phase::Complete : Phase::Running;
        if (profile->complete)
            kept_[key_] = profile;
        return true;
    }
    // A cancelled pass counts as stopped only when stop() asked for it; otherwise it falls through
    // to Failed.
    if (failure == core::FailureKind::Cancelled && stopAsked_) {
        shown_.profile = profile;
        shown_.phase = Phase::Stopped;
        return true;
    }
    // Nothing partial stands as the file's profile.
    shown_.profile = std::make_shared<const core::ColumnProfile>();
    shown_.phase = Phase::Failed;
    shown_.failure = failure;
    shown_.error = error;
    return true;
}

} // namespace bso::session
