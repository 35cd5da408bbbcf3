/*
 * Runs a row count for the view that asked and emits the result only if that view is still
 * current. A count makes or reuses the counter, arms the token with a staleness poll and then runs
 * the counter. The counter is built with the same token, so a trigger from interrupt() can reach a
 * running count.
 */
#include "workers/CountWorker.h"

#include "core/ParserRegistry.h"

#include <string>

namespace bso::workers {

CountWorker::CountWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen, QObject* parent)
    : QObject(parent)
    , viewGen_(viewGen ? std::move(viewGen) : std::make_shared<std::atomic<uint64_t>>(1))
    , cancel_(std::make_shared<core::CancelToken>())
{
}

// shutdown() leaves counter_ set, so a counter may be closed there and again here.
CountWorker::~CountWorker()
{
    if (counter_)
        counter_->close();
}

void CountWorker::interrupt()
{
    cancel_->trigger();
}

void CountWorker::setCounterFactory(core::RowCounterFactory factory)
{
    counterFactory_ = std::move(factory);
}

void CountWorker::setProgressHook(std::function<void()> hook)
{
    progressHook_ = std::move(hook);
}

void CountWorker::setInterruptHook(std::function<void()> hook)
{
    interruptHook_ = std::move(hook);
}

void CountWorker::setFinishHook(std::function<void()> hook)
{
    finishHook_ = std::move(hook);
}

bool CountWorker::isViewStale(uint64_t viewGen) const
{
    return viewGen_ && viewGen_->load() != viewGen;
}

core::IRowCounter* CountWorker::counterFor(const std::string& path)
{
    // The first counter made is kept, so later counts skip the factory.
    if (counter_)
        return counter_.get();
    core::RowCounterFactory factory = counterFactory_;
    if (!factory) {
        if (auto format = core::ParserRegistry::instance().formatForPath(path))
            factory = format->counter;
    }
    if (factory)
        counter_ = factory(cancel_);
    return counter_.get();
}

void CountWorker::count(uint64_t viewGen, const QString& path, const QString& tableName)
{
    if (isViewStale(viewGen))
        return;
    const std::string pathUtf8 = path.toUtf8().toStdString();
    core::IRowCounter* counter = counterFor(pathUtf8);
    if (!counter) {
        // A missing counter is still answered; the total of 0 means nothing, as ok is false.
        emit countCompleted(viewGen, false, QStringLiteral("No row counter for this file type"), 0);
        return;
    }

    // A hook that throws asks for the stop: the token catches it.
    cancel_->arm([this, viewGen] {
        if (progressHook_)
            progressHook_();
        return isViewStale(viewGen);
    });
    // Read before the count, so that an interrupt during it shows as a changed number and its
    // abort is not taken for a spurious one.
    const uint64_t startSequence = cancel_->triggers();
    const std::function<bool()> cancelled = [token = cancel_] { return token->cancelled(); };
    const std::string table = tableName.toUtf8().toStdString();
    core::CountResult outcome = counter->count(pathUtf8, table, cancelled, interruptHook_);
    // An abort that neither a view change nor an interrupt during this count
    // explains was spurious: count once more.
    if (outcome.failure == core::FailureKind::Cancelled && !isViewStale(viewGen)
        && cancel_->triggers() == startSequence)
        outcome = counter->count(pathUtf8, table, cancelled, interruptHook_);

    if (finishHook_)
        finishHook_();
    if (isViewStale(viewGen))
        return;
    emit countCompleted(viewGen, outcome.ok, QString::fromStdString(outcome.error), outcome.total);
}

void CountWorker::shutdown()
{
    if (counter_)
        counter_->close();
    // Deletion waits for the thread's event loop, so this slot can return first.
    deleteLater();
}

} // namespace bso::workers
