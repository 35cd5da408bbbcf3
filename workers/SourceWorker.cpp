/*
 * Runs the work on one open table source: opening, sorting, returning to the file's order,
 * refetching rows for a copy and reading single cells. Requests carry a view generation, and opens
 * and sorts an operation generation too; both are compared with shared counters before the work
 * and again before its result is emitted. Long calls run with the cancel token armed with the same
 * test, so they can stop midway. Opening comes first, and opening again replaces the source along
 * with the search, profile and save that belonged to it.
 */
#include "workers/SourceWorker.h"

#include "core/Budgets.h"
#include "core/ParserRegistry.h"
#include "workers/WorkerMetaTypes.h"

#include <QThread>

#include <algorithm>

namespace bso::workers {

namespace {

std::shared_ptr<std::atomic<uint64_t>> orFreshCounter(std::shared_ptr<std::atomic<uint64_t>> counter)
{
    return counter ? std::move(counter) : std::make_shared<std::atomic<uint64_t>>(1);
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

bool threadInterruptionRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

} // namespace

SourceWorker::SourceWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen,
                           std::shared_ptr<std::atomic<uint64_t>> opGen, std::unique_ptr<core::ITableSource> source,
                           QObject* parent)
    : QObject(parent)
    , viewGen_(orFreshCounter(std::move(viewGen)))
    , opGen_(orFreshCounter(std::move(opGen)))
    , source_(std::move(source))
{
    // Queued signals copy their arguments through Qt's type system, so the types must be
    // registered before the first one is sent to another thread.
    registerWorkerMetatypes();
    // A source that already polls a token and records its engine's stop in
    // it keeps it: triggers must reach that one.
    if (source_)
        cancel_ = source_->cancelToken();
    if (!cancel_)
        cancel_ = std::make_shared<core::CancelToken>();
}

SourceWorker::~SourceWorker()
{
    // No trigger may reach a connection while it is being closed.
    cancel_->clearStop();
    // A save reads the source to its end, even a cancelled one's.
    save_.reset();
    // The explicit resets fix the order, whatever the order of the member declarations: the save
    // goes before the source it reads.
    source_.reset();
}

void SourceWorker::interrupt()
{
    cancel_->trigger();
}

void SourceWorker::setProgressHook(std::function<void()> hook)
{
    progressHook_ = std::move(hook);
}

void SourceWorker::setInterruptHook(std::function<void()> hook)
{
    interruptHook_ = std::move(hook);
}

void SourceWorker::setFinishHook(std::function<void()> hook)
{
    finishHook_ = std::move(hook);
}

bool SourceWorker::isViewStale(uint64_t viewGen) const
{
    return viewGen_ && viewGen_->load() != viewGen;
}

bool SourceWorker::isStale(uint64_t viewGen, uint64_t opGen) const
{
    return isViewStale(viewGen) || (opGen_ && opGen_->load() != opGen);
}

// Without opGen only a view change makes the armed test stop the work, so a later sort does not by
// itself cancel a copy or a cell read.
void SourceWorker::arm(uint64_t viewGen, std::optional<uint64_t> opGen)
{
    cancel_->arm(staleCheck(viewGen, opGen));
}

// The closure copies the shared counters and the hook, and not this, so it does not depend on the
// worker's lifetime while the token holds it. A hook set later has no effect until the next
// arming. The hook runs first, so a counter it changes is seen in the same poll.
std::function<bool()> SourceWorker::staleCheck(uint64_t viewGen, std::optional<uint64_t> opGen) const
{
    // A hook that throws asks for the stop: the token catches it.
    return [viewCounter = viewGen_, opCounter = opGen_, viewGen, opGen, hook = progressHook_]() -> bool {
        if (hook)
            hook();
        if (viewCounter && viewCounter->load() != viewGen)
            return true;
        return opGen && opCounter && opCounter->load() != *opGen;
    };
}

void SourceWorker::open(uint64_t viewGen, uint64_t opGen, const QString& path, const QString& tableName)
{
    SourceOpenDescriptor desc;
    desc.path = path;
    desc.tableName = tableName;
    openDescriptor(viewGen, opGen, desc);
}

void SourceWorker::openDescriptor(uint64_t viewGen, uint64_t opGen, const SourceOpenDescriptor& desc)
{
    if (isStale(viewGen, opGen))
        return;
    pendingPageRequest_.reset();
    searchRunning_ = false;
    // A source opened again has no profile; its owner asks again.
    profile_ = {};
    // The save has to go while the source it reads is still open.
    dropSave(viewGen);

    const std::string path = toUtf8(desc.path);
    std::shared_ptr<const core::FormatDescriptor> format =
        desc.format ? desc.format : core::ParserRegistry::instance().formatForPath(path);
    // The old source goes first: it clears its stop from the token before
    // its engine closes.
    source_.reset();
    std::string error;
    if (!format || !format->source) {
        error = "No paged source for this file type";
    } else {
        core::SourceRequest request;
        request.path = path;
        request.table = toUtf8(desc.tableName);
        // Armed before the factory is called, so that a slow opening can already stop when the
        // request goes stale. The new source is offered the worker's own token, which lets
        // interrupt() reach it.
        arm(viewGen, opGen);
        request.cancel = cancel_;
        request.text = desc.text;
        core::OpenedSource opened = format->source(request);
        source_ = std::move(opened.source);
        error = std::move(opened.error);
    }
    // A source can arrive together with an error. It is then kept and its columns are reported,
    // but ok is false, and no facts, reading change or indexing follow.
    const bool ok = source_ && error.empty();

    if (finishHook_)
        finishHook_();
    if (isStale(viewGen, opGen))
        return;
    emit openCompleted(viewGen, opGen, ok, QString::fromStdString(error),
                       source_ ? source_->columns() : std::vector<core::ColumnMeta>{}, source_ && source_->canSort(),
                       ok ? readingFacts() : std::vector<core::SourceFact>{});
    if (ok)
        reportReadingChange(viewGen);

    if (!ok || !source_->isIndexable())
        return;
    if (const std::optional<int64_t> rows = source_->rowCount()) {
        // The whole file fitted the initial scan: nothing left to index.
        emit indexProgress(viewGen, *rows, true, QString());
        return;
    }
    indexProgressTimer_.start();
    postIndexSlice(viewGen);
}

void SourceWorker::sort(uint64_t viewGen, uint64_t opGen, size_t column, bool ascending, core::TextOrder text)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    dropSave(viewGen);
    arm(viewGen, opGen);
    if (interruptHook_)
        interruptHook_();

    // -1 stands for no known progress. It is set again after the sort, so the last percentage does
    // not linger.
    sortPercent_->store(-1);
    if (core::ITextOrder* order = source_->capabilities().textOrder)
        order->setTextOrder(text);
    core::ISortProgress* progress = source_->capabilities().sortProgress;
    if (progress)
        progress->setSortProgress([percent = sortPercent_](double done) {
            // Progress out of range is clamped and fractions are cut off: 0.456 gives 45, 1.2
            // gives 100.
            percent->store(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100));
        });
    core::SortResult outcome = executeWithInterruptRetry(
        [this, column, ascending] { return source_->sort(column, ascending, {}); }, isCancelled<core::SortResult>,
        [this, viewGen, opGen] { return isStale(viewGen, opGen); });
    if (progress)
        progress->setSortProgress({});
    sortPercent_->store(-1);
    if (!outcome.ok && outcome.error.empty())
        outcome.error = "Sorting failed";

    if (finishHook_)
        finishHook_();
    // Only the view is tested here. A sort overtaken by a newer operation may still have changed
    // the source, so the reading change and the profile are handled first, and the stricter test
    // below withholds only sortCompleted.
    if (isViewStale(viewGen))
        return;
    // The sort completes the index first, which may have read on further.
    reportReadingChange(viewGen);
    resumeProfile(viewGen);
    if (isStale(viewGen, opGen))
        return;
    const std::optional<int64_t> total = source_->rowCount();
    // -1: the sorted view's total is not known yet (a search still runs).
    emit sortCompleted(viewGen, opGen, outcome.ok, outcome.ok ? QString() : QString::fromStdString(outcome.error),
                       total.value_or(-1));
}

// Only the view is tested, so a total that arrives after a newer sort of the same view is still
// taken.
void SourceWorker::takeCount(uint64_t viewGen, int64_t total)
{
    if (isViewStale(viewGen) || !source_)
        return;
    source_->setKnownTotal(total);
}

void SourceWorker::restoreFileOrder(uint64_t viewGen, uint64_t opGen)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    dropSave(viewGen);
    core::IFileOrder* order = source_->capabilities().fileOrder;
    // A source without this ability yields a failure, which leaves a running search alone and is
    // reported through sortCompleted as a failed sort is.
    const core::Failure failed = order ? order->restoreFileOrder()
                                       : core::Failure{core::FailureKind::InvalidInput,
                                                       "Returning to the file's order is not supported by this source"};
    if (!failed.failed()) {
        // The source dropped the search in force: its steps stop here.
        ++searchGen_;
        searchRunning_ = false;
        pendingPageRequest_.reset();
    }
    if (finishHook_)
        finishHook_();
    if (!isViewStale(viewGen))
        resumeProfile(viewGen);
    if (isStale(viewGen, opGen))
        return;
    const std::optional<int64_t> total = source_->rowCount();
    emit sortCompleted(viewGen, opGen, !failed.failed(), QString::fromStdString(failed.text), total.value_or(-1));
}

// Needs an open source and a current view; it tests neither, so the caller must have done so. It
// returns silently if the source has no reading report or nothing has changed.
void SourceWorker::reportReadingChange(uint64_t viewGen)
{
    core::IReadingReport* reading = source_->capabilities().reading;
    const std::optional<core::ReadingChange> change = reading ? reading->takeReadingChange() : std::nullopt;
    if (!change)
        return;
    if (searchRunning_) {
        // The source dropped the search: its steps end, and a page that waits
        // for its matches would be answered from every row.
        ++searchGen_;
        searchRunning_ = false;
        pendingPageRequest_.reset();
    }
    emit readingChanged(viewGen, *change, reading->readingFacts());
    // The source dropped the profile's cells read the old way.
    resumeProfile(viewGen);
}

std::vector<core::SourceFact> SourceWorker::readingFacts() const
{
    core::IReadingReport* reading = source_ ? source_->capabilities().reading : nullptr;
    return reading ? reading->readingFacts() : std::vector<core::SourceFact>{};
}

void SourceWorker::refetchRows(uint64_t viewGen, uint64_t copyRequestId,
                               const std::vector<std::pair<int, core::RefetchKey>>& rowKeys)
{
    // An unserviceable request is still answered, so the copy does not wait.
    if (isViewStale(viewGen) || !source_ || threadInterruptionRequested()) {
        emit refetchRowsCompleted(viewGen, copyRequestId, {});
        return;
    }
    arm(viewGen, std::nullopt);

    std::vector<std::pair<int, core::RefetchResult>> results;
    results.reserve(rowKeys.size());
    uint64_t copiedBytes = 0;
    bool budgetExceeded = false;
    for (const auto& [row, key] : rowKeys) {
        // Tested between rows as well, so a long copy ends even if no single refetch polls the
        // token.
        if (isViewStale(viewGen)) {
            emit refetchRowsCompleted(viewGen, copyRequestId, {});
            return;
        }
        core::RefetchResult result;
        if (budgetExceeded) {
            // Past the budget the source is not touched any more.
            result.failure = core::FailureKind::OverBudget;
            result.error = core::kCopyBudgetExceededText;
        } else {
            result = executeWithInterruptRetry(
                [this, &key] { return source_->refetch(key); }, isCancelled<core::RefetchResult>,
                [this, viewGen] { return isViewStale(viewGen); });
            if (result.ok) {
                // Only the values count towards the budget, not the column names. The row that
                // crosses it has already been read in full: with rows of 60, 50 and 10 percent of
                // the budget, the second crosses it and the third is not read. Exactly the budget
                // still passes.
                for (const std::string& value : result.values)
                    copiedBytes += value.size();
                budgetExceeded = copiedBytes > core::kCopyBudgetBytes;
            }
        }
        // Failed rows are added too, so the results hold one entry for each key, in the order
        // asked for.
        results.emplace_back(row, std::move(result));
    }

    // A copy over budget fails as a whole: partial text would be misleading.
    if (budgetExceeded) {
        for (auto& entry : results) {
            entry.second.ok = false;
            entry.second.failure = core::FailureKind::OverBudget;
            entry.second.error = core::kCopyBudgetExceededText;
            entry.second.columns.clear();
            entry.second.values.clear();
        }
    }

    if (finishHook_)
        finishHook_();
    if (!isViewStale(viewGen))
        emit refetchRowsCompleted(viewGen, copyRequestId, results);
}

void SourceWorker::readCell(uint64_t viewGen, uint64_t requestId, const core::RefetchKey& key, int column)
{
    auto cell = std::make_shared<core::CellContent>();
    // With a current view this answer reaches the receiver as cancelled; for a stale one the test
    // at the end withholds it.
    if (isViewStale(viewGen) || !source_ || threadInterruptionRequested()) {
        cell->failure = core::FailureKind::Cancelled;
        cell->error = "Cancelled";
    } else {
        arm(viewGen, std::nullopt);
        *cell = executeWithInterruptRetry(
            [this, &key, column] {
                core::ICellReader* cells = source_->capabilities().cells;
                return cells ? cells->readCell(key, column, core::kBlobPreviewBytes)
                             : core::readCellByRefetch(*source_, key, column);
            },
            isCancelled<core::CellContent>, [this, viewGen] { return isViewStale(viewGen); });
        // A text is bounded as a copy is; a BLOB's bytes were bounded when read.
        if (cell->ok && cell->kind == core::CellValueKind::Text && cell->content.size() > core::kCopyBudgetBytes) {
            *cell = core::CellContent();
            // The cell was replaced by an empty one first, so the oversized text is not sent along
            // with the error.
            cell->failure = core::FailureKind::OverBudget;
            cell->error = core::kCopyBudgetExceededText;
        }
    }
    if (finishHook_)
        finishHook_();
    if (!isViewStale(viewGen))
        emit cellRead(viewGen, requestId, std::move(cell));
}

// Releases the save and then the source at once, while deletion of the worker waits for the event
// loop. The destructor then finds both pointers null. A waiting page request is dropped.
void SourceWorker::shutdown()
{
    save_.reset();
    pendingPageRequest_.reset();
    cancel_->clearStop();
    source_.reset();
    deleteLater();
}

} // namespace bso::workers
