// The whole-file search: started by a request, then run in bounded steps that
// re-post themselves behind other requests, as indexing does, so that pages
// of the matches found so far are served while it runs.
#include "workers/SourceWorker.h"

#include "core/Result.h"
#include "core/RowMatcher.h"
#include "platform/TextCollation.h"

#include <QMetaObject>
#include <QThread>

namespace bso::workers {

namespace {

// Bytes of the file a step of the search reads (a SQLite table reads rows
// for a set time instead), and the least gap between two progress reports.
constexpr uint64_t kSearchSliceBytes = 4 * 1024 * 1024;
constexpr qint64 kSearchProgressIntervalMs = 100;

core::SearchProgress failedSearch(core::FailureKind kind, std::string error)
{
    return core::failedRecord<core::SearchProgress>(kind, std::move(error));
}

} // namespace

void SourceWorker::emitSearchProgress(uint64_t viewGen, uint64_t opGen, const core::SearchProgress& progress,
                                      bool always)
{
    const bool final = progress.complete || progress.failure != core::FailureKind::None;
    if (!final && !always && searchProgressTimer_.isValid()
        && searchProgressTimer_.elapsed() < kSearchProgressIntervalMs)
        return;
    searchProgressTimer_.restart();
    emit searchProgress(viewGen, opGen, std::make_shared<const core::SearchProgress>(progress));
}

void SourceWorker::search(uint64_t viewGen, uint64_t opGen, const core::MatchRules& rules)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    dropSave(viewGen);
    pendingPageRequest_.reset();
    const uint64_t searchGen = ++searchGen_;
    searchRunning_ = false;
    // The source drops a profile with the view it was made of.
    profile_.running = false;
    core::IRowSearch* search = source_->capabilities().search;
    if (!search) {
        emitSearchProgress(viewGen, opGen,
                           failedSearch(core::FailureKind::InvalidInput, "Searching is not supported by this source"));
        return;
    }
    std::shared_ptr<core::TextComparer> natural;
    if (core::needsTextComparer(rules)) {
        core::Result<std::shared_ptr<core::TextComparer>> opened = platform::openNaturalComparer();
        if (!opened) {
            emitSearchProgress(viewGen, opGen, failedSearch(opened.failure().kind, opened.failure().text));
            return;
        }
        natural = std::move(opened.value());
    }
    std::string error;
    std::shared_ptr<const core::RowMatcher> matcher = core::RowMatcher::create(rules, error, std::move(natural));
    if (!matcher) {
        emitSearchProgress(viewGen, opGen, failedSearch(core::FailureKind::InvalidInput, error));
        return;
    }
    arm(viewGen, std::nullopt);
    const core::Failure started = search->startSearch(std::move(matcher));
    if (started.failed()) {
        emitSearchProgress(viewGen, opGen, failedSearch(started.kind, started.text));
        return;
    }
    searchProgressTimer_.invalidate();
    searchRunning_ = true;
    QMetaObject::invokeMethod(
        this, [this, viewGen, opGen, searchGen] { searchSlice(viewGen, opGen, searchGen); }, Qt::QueuedConnection);
}

void SourceWorker::searchSlice(uint64_t viewGen, uint64_t opGen, uint64_t searchGen)
{
    // A superseded search stops here; the newer request replaced or cleared it.
    const auto superseded = [this, viewGen, searchGen] { return isViewStale(viewGen) || searchGen != searchGen_; };
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (superseded() || !search || QThread::currentThread()->isInterruptionRequested())
        return;
    cancel_->arm([check = staleCheck(viewGen, std::nullopt), stop = &searchStopRequested_] {
        return stop->load() || check();
    });
    const core::SearchProgress progress = search->advanceSearch(kSearchSliceBytes);
    if (finishHook_)
        finishHook_();
    // A step cut short by a stop: the stop, queued behind, reports the end.
    if (superseded() || searchStopRequested_.load())
        return;
    searchRunning_ = !progress.complete && progress.failure == core::FailureKind::None;
    // A page this step made ready comes with the count that made it so:
    // the status line never says fewer matches than the page shows.
    const bool servesPage = pendingPageRequest_
        && source_->readiness(pendingPageRequest_->startRow, pendingPageRequest_->pageSize)
            != core::IndexReadiness::Pending;
    emitSearchProgress(viewGen, opGen, progress, servesPage);
    servePendingRequest(core::failureOf(progress));
    if (searchRunning_)
        QMetaObject::invokeMethod(
            this, [this, viewGen, opGen, searchGen] { searchSlice(viewGen, opGen, searchGen); },
            Qt::QueuedConnection);
}

void SourceWorker::requestSearchStop()
{
    searchStopRequested_.store(true);
}

void SourceWorker::stopSearch(uint64_t viewGen, uint64_t searchOpGen)
{
    searchStopRequested_.store(false);
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (isViewStale(viewGen) || !search)
        return;
    dropSave(viewGen);
    ++searchGen_;
    searchRunning_ = false;
    const core::SearchProgress progress = search->stopSearch();
    emitSearchProgress(viewGen, searchOpGen, progress);
    servePendingRequest(core::failureOf(progress));
}

void SourceWorker::clearSearch(uint64_t viewGen)
{
    // The requests after a clear read the whole view: no newer operation
    // skips it, only a new view.
    core::IRowSearch* search = source_ ? source_->capabilities().search : nullptr;
    if (isViewStale(viewGen) || !search)
        return;
    ++searchGen_;
    searchRunning_ = false;
    profile_.running = false;
    pendingPageRequest_.reset();
    search->clearSearch();
}

} // namespace bso::workers
