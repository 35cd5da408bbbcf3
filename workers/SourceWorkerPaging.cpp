// Page requests and the background indexing that they may wait for.
#include "workers/SourceWorker.h"

#include "core/Result.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <limits>

namespace bso::workers {

namespace {

// Bytes of the file indexed per slice, and the least gap between two
// progress reports while indexing runs.
constexpr size_t kIndexSliceBytes = 262144;
constexpr qint64 kIndexProgressIntervalMs = 100;

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// max(0, a - b) without overflowing for any token a hostile file may yield.
int64_t nonNegativeDifference(int64_t a, int64_t b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? kInt64Max : 0;
    return std::max<int64_t>(0, difference);
}

} // namespace

void SourceWorker::first(uint64_t viewGen, uint64_t opGen, int pageSize)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    schedulePageQuery(viewGen, opGen, 0, pageSize, [this, pageSize] { return source_->first(pageSize); });
}

void SourceWorker::next(uint64_t viewGen, uint64_t opGen, const core::PageToken& token, int pageSize)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    std::optional<int64_t> startRow;
    if (pageSize > 0 && token.rowOffset <= kInt64Max - pageSize)
        startRow = token.rowOffset + pageSize;
    schedulePageQuery(viewGen, opGen, startRow, pageSize,
                      [this, token, pageSize] { return source_->next(token, pageSize); });
}

void SourceWorker::prev(uint64_t viewGen, uint64_t opGen, const core::PageToken& token, int pageSize)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    schedulePageQuery(viewGen, opGen, nonNegativeDifference(token.rowOffset, pageSize), pageSize,
                      [this, token, pageSize] { return source_->prev(token, pageSize); });
}

void SourceWorker::last(uint64_t viewGen, uint64_t opGen, int pageSize, qlonglong knownTotal)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    int64_t startRow = 0;
    if (pageSize > 0 && knownTotal > 0) {
        const int64_t remainder = knownTotal % pageSize;
        startRow = std::max<int64_t>(0, knownTotal - (remainder != 0 ? remainder : pageSize));
    }
    // The source decides what a total of 0 or less means.
    const std::optional<int64_t> total = static_cast<int64_t>(knownTotal);
    schedulePageQuery(viewGen, opGen, startRow, pageSize,
                      [this, pageSize, total] { return source_->last(pageSize, total); });
}

void SourceWorker::pageAt(uint64_t viewGen, uint64_t opGen, int64_t firstRow, int pageSize)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    const int64_t start = std::max<int64_t>(0, firstRow);
    schedulePageQuery(viewGen, opGen, start, pageSize, [this, start, pageSize] {
        core::IPositionPaging* positions = source_->capabilities().positions;
        if (positions)
            return positions->pageAt(start, pageSize);
        core::PageResult refused;
        refused.failure = core::FailureKind::InvalidInput;
        refused.error = "This table cannot be read from a given row";
        return refused;
    });
}

void SourceWorker::schedulePageQuery(uint64_t viewGen, uint64_t opGen, std::optional<int64_t> startRow,
                                     int pageSize, std::function<core::PageResult()> query)
{
    // A read waits while its rows are not indexed or not filtered yet; only
    // the newest waiting read survives, a replaced one ends without a signal.
    if (startRow && source_->readiness(*startRow, pageSize) == core::IndexReadiness::Pending) {
        PendingPageRequest request;
        request.viewGen = viewGen;
        request.opGen = opGen;
        request.startRow = *startRow;
        request.pageSize = pageSize;
        request.query = std::move(query);
        pendingPageRequest_ = std::move(request);
        return;
    }
    pendingPageRequest_.reset();
    executePageQuery(viewGen, opGen, query);
}

void SourceWorker::executePageQuery(uint64_t viewGen, uint64_t opGen, const std::function<core::PageResult()>& query)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    arm(viewGen, opGen);
    core::PageResult result = executeWithInterruptRetry(
        query, isCancelled<core::PageResult>,
        [this, viewGen, opGen] { return isStale(viewGen, opGen); });
    if (finishHook_)
        finishHook_();
    if (isStale(viewGen, opGen))
        return;
    emit pageReady(viewGen, opGen, std::make_shared<const core::PageResult>(std::move(result)));
}

void SourceWorker::indexSlice(uint64_t viewGen)
{
    if (isViewStale(viewGen) || !source_ || !source_->isIndexable() || QThread::currentThread()->isInterruptionRequested())
        return;
    // While a page waits for a search's matches, the search's steps go
    // first: indexing waits its turn again.
    if (searchRunning_ && pendingPageRequest_) {
        postIndexSlice(viewGen);
        return;
    }
    arm(viewGen, std::nullopt);
    // The interface asks for a check of its own: the token's, as everywhere.
    const core::IndexProgress progress
        = source_->advanceIndex(kIndexSliceBytes, [token = cancel_] { return token->cancelled(); });
    if (isViewStale(viewGen))
        return;
    reportReadingChange(viewGen);

    // Completion and errors are always reported; plain progress at most
    // every 100 ms.
    const bool throttled = !progress.complete && progress.error.empty() && indexProgressTimer_.isValid()
        && indexProgressTimer_.elapsed() < kIndexProgressIntervalMs;
    if (!throttled) {
        indexProgressTimer_.restart();
        emit indexProgress(viewGen, static_cast<qlonglong>(progress.recordsIndexed), progress.complete,
                           QString::fromStdString(progress.error));
    }

    servePendingRequest(core::failureOf(progress));

    if (!progress.complete && progress.error.empty() && !isViewStale(viewGen)
        && !QThread::currentThread()->isInterruptionRequested())
        postIndexSlice(viewGen);
}

void SourceWorker::servePendingRequest(const core::Failure& failure)
{
    if (!pendingPageRequest_)
        return;
    PendingPageRequest& pending = *pendingPageRequest_;
    if (isStale(pending.viewGen, pending.opGen)) {
        pendingPageRequest_.reset();
        return;
    }
    if (failure.failed()) {
        // The rows will never be ready: fail the waiting read with the reason.
        const uint64_t viewGen = pending.viewGen;
        const uint64_t opGen = pending.opGen;
        pendingPageRequest_.reset();
        auto page = std::make_shared<core::PageResult>();
        page->failure = failure.kind;
        page->error = failure.text;
        emit pageReady(viewGen, opGen, std::move(page));
        return;
    }
    if (source_->readiness(pending.startRow, pending.pageSize) == core::IndexReadiness::Pending)
        return;
    PendingPageRequest ready = std::move(pending);
    pendingPageRequest_.reset();
    executePageQuery(ready.viewGen, ready.opGen, ready.query);
}

void SourceWorker::postIndexSlice(uint64_t viewGen)
{
    QMetaObject::invokeMethod(this, "indexSlice", Qt::QueuedConnection, Q_ARG(uint64_t, viewGen));
}

} // namespace bso::workers
