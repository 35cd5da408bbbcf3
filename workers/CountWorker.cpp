#include "workers/CountWorker.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <string>

namespace bso::workers {

namespace {

// What the progress callback of one count needs; lives on the stack of count().
struct CountProgressContext {
    std::shared_ptr<std::atomic<uint64_t>> viewGenCounter;
    uint64_t viewGen = 0;
    std::shared_ptr<parsers::InterruptHandle> interruptHandle;
    uint64_t startSequence = 0;
    const std::function<void()>* progressHook = nullptr;
};

// Runs every 1000 virtual-machine instructions; a non-zero answer aborts the
// statement with SQLITE_INTERRUPT.
int countProgress(void* data)
{
    auto* context = static_cast<CountProgressContext*>(data);
    try {
        if (context->progressHook && *context->progressHook)
            (*context->progressHook)();
        if (context->viewGenCounter && context->viewGenCounter->load() != context->viewGen)
            return 1;
        return context->interruptHandle->sequence() > context->startSequence ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

std::string errorText(sqlite3* db)
{
    const char* message = sqlite3_errmsg(db);
    return message ? std::string(message) : std::string();
}

} // namespace

struct CountWorker::CountOutcome {
    bool ok = false;
    std::string error;
    int64_t total = 0;
    bool interrupted = false; // SQLite reported SQLITE_INTERRUPT
};

CountWorker::CountWorker(std::shared_ptr<std::atomic<uint64_t>> viewGen, QObject* parent)
    : QObject(parent)
    , viewGen_(viewGen ? std::move(viewGen) : std::make_shared<std::atomic<uint64_t>>(1))
    , interruptHandle_(std::make_shared<parsers::InterruptHandle>())
{
}

CountWorker::~CountWorker()
{
    closeDb();
}

void CountWorker::interrupt()
{
    interruptHandle_->interrupt();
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

void CountWorker::closeDb()
{
    // The handle forgets the connection first, so a late interrupt() never
    // reaches a connection that is being closed.
    interruptHandle_->clear();
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

void CountWorker::count(uint64_t viewGen, const QString& path, const QString& tableName)
{
    if (isViewStale(viewGen))
        return;

    closeDb();
    parsers::SqliteOpenResult opened = parsers::openReadOnly(path.toUtf8().toStdString());
    if (!opened.db) {
        if (!isViewStale(viewGen))
            emit countCompleted(viewGen, false, QString::fromStdString(opened.error), 0);
        return;
    }
    db = opened.db;
    interruptHandle_->setDb(db);

    CountProgressContext context;
    context.viewGenCounter = viewGen_;
    context.viewGen = viewGen;
    context.interruptHandle = interruptHandle_;
    context.startSequence = interruptHandle_->sequence();
    context.progressHook = &progressHook_;
    sqlite3_progress_handler(db, 1000, countProgress, &context);

    const std::string sql =
        "SELECT COUNT(*) FROM main.\"" + parsers::escapeSqlIdentifier(tableName.toUtf8().toStdString()) + "\"";
    CountOutcome outcome = runCount(sql);
    // An abort that neither a view change nor an interrupt during this count
    // explains was spurious: count once more.
    if (!outcome.ok && outcome.interrupted && !isViewStale(viewGen)
        && interruptHandle_->sequence() == context.startSequence)
        outcome = runCount(sql);

    // The context dies with this call; SQLite must not keep a pointer to it.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (finishHook_)
        finishHook_();
    if (isViewStale(viewGen))
        return;
    emit countCompleted(viewGen, outcome.ok, QString::fromStdString(outcome.error), outcome.total);
}

CountWorker::CountOutcome CountWorker::runCount(const std::string& sql)
{
    CountOutcome outcome;
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        outcome.error = errorText(db);
        outcome.interrupted = prepared == SQLITE_INTERRUPT;
        sqlite3_finalize(stmt); // null after a failed prepare; harmless
        return outcome;
    }
    if (interruptHook_)
        interruptHook_();
    const int stepped = sqlite3_step(stmt);
    if (stepped == SQLITE_ROW) {
        outcome.ok = true;
        outcome.total = sqlite3_column_int64(stmt, 0);
    } else {
        outcome.error = errorText(db);
    }
    outcome.interrupted = stepped == SQLITE_INTERRUPT;
    sqlite3_finalize(stmt);
    return outcome;
}

void CountWorker::shutdown()
{
    closeDb();
    deleteLater();
}

} // namespace bso::workers
