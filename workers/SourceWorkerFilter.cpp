// The whole-file filter: started by a request, then run in bounded steps that
// re-post themselves behind other requests, as indexing does, so that pages
// of the matches found so far are served while it runs.
#include "workers/SourceWorker.h"

#include "core/Result.h"
#include "core/RowMatcher.h"

#include <QMetaObject>
#include <QThread>

namespace bso::workers {

namespace {

// Bytes of the file a step of the filter reads (a SQLite table reads rows
// for a set time instead), and the least gap between two progress reports.
constexpr uint64_t kFilterSliceBytes = 4 * 1024 * 1024;
constexpr qint64 kFilterProgressIntervalMs = 100;

core::FilterProgress failedFilter(core::FailureKind kind, std::string error)
{
    return core::failedRecord<core::FilterProgress>(kind, std::move(error));
}

} // namespace

void SourceWorker::emitFilterProgress(uint64_t viewGen, uint64_t opGen, const core::FilterProgress& progress,
                                      bool always)
{
    const bool final = progress.complete || progress.failure != core::FailureKind::None;
    if (!final && !always && filterProgressTimer_.isValid()
        && filterProgressTimer_.elapsed() < kFilterProgressIntervalMs)
        return;
    filterProgressTimer_.restart();
    emit filterProgress(viewGen, opGen, std::make_shared<const core::FilterProgress>(progress));
}

void SourceWorker::filter(uint64_t viewGen, uint64_t opGen, const core::MatchRules& rules)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    pendingPageRequest_.reset();
    const uint64_t filterGen = ++filterGen_;
    filterRunning_ = false;
    core::IRowSearch* search = source_->capabilities().search;
    if (!search) {
        emitFilterProgress(viewGen, opGen,
                           failedFilter(core::FailureKind::InvalidInput, "Searching is not supported by this source"));
        return;
    }
    std::string error;
    std::shared_ptr<const core::RowMatcher> matcher = core::RowMatcher::create(rules, error);
    if (!matcher) {
        emitFilterProgress(viewGen, opGen, failedFilter(core::FailureKind::InvalidInput, error));
        return;
    }
    applyCancelCheck(viewGen, std::nullopt, currentSequence());
    const core::Failure started = search->startFilter(std::move(matcher));
    if (started.failed()) {
        emitFilterProgress(viewGen, opGen, failedFilter(started.kind, started.text));
        return;
    }
    filterProgressTimer_.invalidate();
    filterRunning_ = true;
    QMetaObject::invokeMethod(
        this, [this, viewGen, opGen, filterGen] { filterSlice(viewGen, opGen, filterGen); }, Qt::QueuedConnection);
}

void SourceWorker::filterSlice(uint64_t viewGen, uint64_t opGen, uint64_t filterGen)
{
    // A superseded filter stops here; the newer request replaced or cleared it.
    const auto superseded = [this, viewGen, filterGen] { return isViewStale(viewGen) || filterGen != filterGen_; };
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (superseded() || !search || QThread::currentThread()->isInterruptionRequested())
        return;
    const std::function<bool()> check = makeCancelCheck(viewGen, std::nullopt, currentSequence());
    source_->setCancelCheck([check, stop = &filterStopRequested_] { return stop->load() || check(); });
    const core::FilterProgress progress = search->advanceFilter(kFilterSliceBytes);
    if (finishHook_)
        finishHook_();
    // A step cut short by a stop: the stop, queued behind, reports the end.
    if (superseded() || filterStopRequested_.load())
        return;
    filterRunning_ = !progress.complete && progress.failure == core::FailureKind::None;
    // A page this step made ready comes with the count that made it so:
    // the status line never says fewer matches than the page shows.
    const bool servesPage = pendingPageRequest_
        && source_->readiness(pendingPageRequest_->startRow, pendingPageRequest_->pageSize)
            != core::IndexReadiness::Pending;
    emitFilterProgress(viewGen, opGen, progress, servesPage);
    servePendingRequest(core::failureOf(progress));
    if (filterRunning_)
        QMetaObject::invokeMethod(
            this, [this, viewGen, opGen, filterGen] { filterSlice(viewGen, opGen, filterGen); },
            Qt::QueuedConnection);
}

void SourceWorker::requestFilterStop()
{
    filterStopRequested_.store(true);
}

void SourceWorker::stopFilter(uint64_t viewGen, uint64_t filterOpGen)
{
    filterStopRequested_.store(false);
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (isViewStale(viewGen) || !search)
        return;
    ++filterGen_;
    filterRunning_ = false;
    const core::FilterProgress progress = search->stopFilter();
    emitFilterProgress(viewGen, filterOpGen, progress);
    servePendingRequest(core::failureOf(progress));
}

void SourceWorker::clearFilter(uint64_t viewGen)
{
    // The requests after a clear read the whole view: no newer operation
    // skips it, only a new view.
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (isViewStale(viewGen) || !search)
        return;
    ++filterGen_;
    filterRunning_ = false;
    pendingPageRequest_.reset();
    search->clearFilter();
}

} // namespace bso::workers
