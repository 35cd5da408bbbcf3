// The column profile: started by a request, then run in bounded steps that
// re-post themselves behind other requests, as the search does, so that the
// table stays usable while the whole file is read.
#include "workers/SourceWorker.h"

#include <QMetaObject>
#include <QThread>

namespace bso::workers {

namespace {

// Bytes of the file or table a step reads, and the least gap between two
// reports of a running profile.
constexpr uint64_t kProfileSliceBytes = 4 * 1024 * 1024;
constexpr qint64 kProfileProgressIntervalMs = 200;

} // namespace

void SourceWorker::emitProfile(uint64_t viewGen, const core::ColumnProfile& profile, const core::Failure& failure)
{
    profileProgressTimer_.restart();
    emit profileProgress(viewGen, profile_.id, std::make_shared<const core::ColumnProfile>(profile), failure.kind,
                         QString::fromStdString(failure.text));
}

void SourceWorker::postProfileSlice(uint64_t viewGen, uint64_t profileId)
{
    QMetaObject::invokeMethod(
        this, [this, viewGen, profileId] { profileSlice(viewGen, profileId); }, Qt::QueuedConnection);
}

void SourceWorker::profile(uint64_t viewGen, uint64_t profileId, int column, core::TextOrder text)
{
    if (isViewStale(viewGen) || !source_)
        return;
    profile_ = {profileId, column, text, false};
    core::IColumnProfiling* profiling = source_->capabilities().profiling;
    if (!profiling) {
        emitProfile(viewGen, {}, {core::FailureKind::InvalidInput, "This source cannot profile a column"});
        return;
    }
    arm(viewGen, std::nullopt);
    if (const core::Failure started = profiling->startProfile(column, text); started.failed()) {
        emitProfile(viewGen, {}, started);
        return;
    }
    profile_.running = true;
    profileProgressTimer_.invalidate();
    postProfileSlice(viewGen, profileId);
}

void SourceWorker::profileSlice(uint64_t viewGen, uint64_t profileId)
{
    core::IColumnProfiling* profiling = source_ ? source_->capabilities().profiling : nullptr;
    if (isViewStale(viewGen) || profileId != profile_.id || !profile_.running || !profiling
        || QThread::currentThread()->isInterruptionRequested())
        return;
    arm(viewGen, std::nullopt);
    const core::Result<bool> advanced = profiling->advanceProfile(kProfileSliceBytes);
    if (finishHook_)
        finishHook_();
    if (isViewStale(viewGen))
        return;
    if (!advanced) {
        profile_.running = false;
        emitProfile(viewGen, profiling->profile(), advanced.failure());
        return;
    }
    profile_.running = !advanced.value();
    // The first report comes at once, so the pane fills from the start; a
    // snapshot costs more than a step, so none is made between reports.
    const bool due = !profileProgressTimer_.isValid()
        || profileProgressTimer_.elapsed() >= kProfileProgressIntervalMs;
    if (!profile_.running || due)
        emitProfile(viewGen, profiling->profile(), {});
    if (profile_.running)
        postProfileSlice(viewGen, profileId);
}

void SourceWorker::stopProfile(uint64_t viewGen, uint64_t profileId)
{
    core::IColumnProfiling* profiling = source_ ? source_->capabilities().profiling : nullptr;
    if (isViewStale(viewGen) || profileId != profile_.id || !profile_.running || !profiling)
        return;
    profile_.running = false;
    emitProfile(viewGen, profiling->stopProfile(), {core::FailureKind::Cancelled, "Stopped"});
}

void SourceWorker::clearProfile(uint64_t viewGen)
{
    core::IColumnProfiling* profiling = source_ ? source_->capabilities().profiling : nullptr;
    if (isViewStale(viewGen) || !profiling)
        return;
    profile_ = {};
    profiling->clearProfile();
}

void SourceWorker::resumeProfile(uint64_t viewGen)
{
    if (!profile_.running)
        return;
    profile(viewGen, profile_.id, profile_.column, profile_.text);
}

} // namespace bso::workers
