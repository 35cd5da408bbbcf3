#include "workers/SourceWorker.h"

#include "core/Budgets.h"
#include "parsers/csv/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"
#include "workers/WorkerMetaTypes.h"

#include <QThread>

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
    registerWorkerMetatypes();
    // A SQLite source already reports its statements to a handle; interrupts
    // must reach that one.
    if (auto* sqlite = dynamic_cast<parsers::SqliteTableSource*>(source_.get()))
        interruptHandle_ = sqlite->interruptHandle();
    if (!interruptHandle_)
        interruptHandle_ = std::make_shared<parsers::InterruptHandle>();
}

SourceWorker::~SourceWorker()
{
    // No interrupt may reach a connection while it is being closed.
    interruptHandle_->clear();
    source_.reset();
}

void SourceWorker::interrupt()
{
    interruptHandle_->interrupt();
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

uint64_t SourceWorker::currentSequence() const
{
    return interruptHandle_ ? interruptHandle_->sequence() : 0;
}

void SourceWorker::applyCancelCheck(uint64_t viewGen, std::optional<uint64_t> opGen, uint64_t sequence)
{
    if (!source_)
        return;
    // The predicate holds copies of everything it reads: it runs on this
    // thread inside the source, while the widget thread moves the counters
    // and issues interrupts.
    source_->setCancelCheck([viewCounter = viewGen_, opCounter = opGen_, handle = interruptHandle_, viewGen,
                             opGen, sequence, hook = progressHook_]() -> bool {
        if (hook) {
            try {
                hook();
            } catch (...) {
                return true;
            }
        }
        if (viewCounter && viewCounter->load() != viewGen)
            return true;
        if (opGen && opCounter && opCounter->load() != *opGen)
            return true;
        return handle && sequence < handle->sequence();
    });
}

void SourceWorker::open(uint64_t viewGen, uint64_t opGen, const QString& path, const QString& tableName)
{
    SourceOpenDescriptor desc;
    desc.kind = SourceKind::SqliteTable;
    desc.path = path;
    desc.tableName = tableName;
    desc.delimiter = 0;
    openDescriptor(viewGen, opGen, desc);
}

void SourceWorker::openDescriptor(uint64_t viewGen, uint64_t opGen, const SourceOpenDescriptor& desc)
{
    if (isStale(viewGen, opGen))
        return;
    pendingPageRequest_.reset();

    const bool isCsv = desc.kind == SourceKind::CsvFile;
    bool ok = false;
    std::string error;
    if (isCsv) {
        auto* csv = dynamic_cast<parsers::CsvFileSource*>(source_.get());
        if (!csv) {
            // Dropping a SQLite source clears the handle before its connection closes.
            source_ = std::make_unique<parsers::CsvFileSource>(desc.delimiter);
            csv = static_cast<parsers::CsvFileSource*>(source_.get());
        }
        // Only a new view cancels a text-file open, not a newer navigation.
        applyCancelCheck(viewGen, std::nullopt, currentSequence());
        ok = csv->open(toUtf8(desc.path), desc.delimiter);
        if (!ok)
            error = csv->error();
    } else {
        auto* sqlite = dynamic_cast<parsers::SqliteTableSource*>(source_.get());
        if (!sqlite) {
            source_ = std::make_unique<parsers::SqliteTableSource>(interruptHandle_);
            sqlite = static_cast<parsers::SqliteTableSource*>(source_.get());
        }
        applyCancelCheck(viewGen, opGen, currentSequence());
        ok = sqlite->open(toUtf8(desc.path), toUtf8(desc.tableName));
        if (!ok)
            error = sqlite->error();
    }

    if (finishHook_)
        finishHook_();
    if (isStale(viewGen, opGen))
        return;
    emit openCompleted(viewGen, opGen, ok, QString::fromStdString(error),
                       source_ ? source_->columns() : std::vector<core::ColumnMeta>{},
                       source_ && source_->canSort());

    if (!ok || !isCsv || !source_)
        return;
    if (const std::optional<int64_t> rows = source_->rowCount()) {
        // The whole file fitted the initial scan: nothing left to index.
        emit indexProgress(viewGen, *rows, true, QString());
        return;
    }
    indexProgressTimer_.start();
    postIndexSlice(viewGen);
}

void SourceWorker::sort(uint64_t viewGen, uint64_t opGen, size_t column, bool ascending)
{
    if (isStale(viewGen, opGen) || !source_)
        return;
    applyCancelCheck(viewGen, opGen, currentSequence());
    if (interruptHook_)
        interruptHook_();

    core::SortResult outcome = executeWithInterruptRetry(
        [this, column, ascending] { return source_->sort(column, ascending, {}); }, isCancelled<core::SortResult>,
        [this, viewGen, opGen] { return isStale(viewGen, opGen); });
    if (!outcome.ok && outcome.error.empty())
        outcome.error = "Sorting failed";

    if (finishHook_)
        finishHook_();
    if (isStale(viewGen, opGen))
        return;
    const std::optional<int64_t> total = source_->rowCount();
    emit sortCompleted(viewGen, opGen, outcome.ok, outcome.ok ? QString() : QString::fromStdString(outcome.error),
                       total.value_or(0));
}

void SourceWorker::refetchRows(uint64_t viewGen, uint64_t copyRequestId,
                               const std::vector<std::pair<int, core::RefetchKey>>& rowKeys)
{
    // An unserviceable request is still answered, so the copy does not wait.
    if (isViewStale(viewGen) || !source_ || threadInterruptionRequested()) {
        emit refetchRowsCompleted(viewGen, copyRequestId, {});
        return;
    }
    applyCancelCheck(viewGen, std::nullopt, currentSequence());

    std::vector<std::pair<int, core::RefetchResult>> results;
    results.reserve(rowKeys.size());
    uint64_t copiedBytes = 0;
    bool budgetExceeded = false;
    for (const auto& [row, key] : rowKeys) {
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
                for (const std::string& value : result.values)
                    copiedBytes += value.size();
                budgetExceeded = copiedBytes > core::kCopyBudgetBytes;
            }
        }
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

void SourceWorker::shutdown()
{
    pendingPageRequest_.reset();
    interruptHandle_->clear();
    source_.reset();
    deleteLater();
}

} // namespace bso::workers
