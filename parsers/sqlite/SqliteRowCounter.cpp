#include "parsers/sqlite/SqliteRowCounter.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteConnection.h"

#include <sqlite3.h>

namespace bso::parsers {

namespace {

// Progress callbacks between polls of the cancel check.
constexpr int kProgressInstructions = 1000;

// Runs every kProgressInstructions virtual-machine instructions; a non-zero
// answer aborts the statement with SQLITE_INTERRUPT. The check never throws
// into SQLite.
int countProgress(void* data)
{
    const auto* cancelled = static_cast<const std::function<bool()>*>(data);
    try {
        return *cancelled && (*cancelled)() ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

core::CountResult failedCount(sqlite3* db, int rc)
{
    core::CountResult result;
    result.failure = rc == SQLITE_INTERRUPT ? core::FailureKind::Cancelled : core::FailureKind::Io;
    const char* message = sqlite3_errmsg(db);
    result.error = message ? message : "";
    return result;
}

} // namespace

SqliteRowCounter::SqliteRowCounter(std::shared_ptr<core::CancelToken> token)
    : token_(token ? std::move(token) : std::make_shared<core::CancelToken>())
{
}

SqliteRowCounter::~SqliteRowCounter()
{
    close();
}

void SqliteRowCounter::close()
{
    // The token forgets the connection first, so a late trigger never
    // reaches a connection that is being closed.
    token_->clearStop();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

core::CountResult SqliteRowCounter::count(const std::string& path, const std::string& table,
                                          const std::function<bool()>& cancelled,
                                          const std::function<void()>& beforeRun)
{
    close();
    SqliteOpenResult opened = openReadOnly(path);
    if (!opened.db) {
        core::CountResult result;
        result.failure = core::FailureKind::Io;
        result.error = opened.error;
        return result;
    }
    db_ = opened.db;
    token_->setStop([connection = db_] { sqlite3_interrupt(connection); });

    sqlite3_progress_handler(db_, kProgressInstructions, countProgress,
                             const_cast<std::function<bool()>*>(&cancelled));
    core::CountResult result = run("SELECT COUNT(*) FROM main." + quoteIdentifier(table), beforeRun);
    // The check belongs to the caller's frame; SQLite must not keep it.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (result.ok && !opened.watch.stillHolds()) {
        result = core::CountResult();
        result.failure = core::FailureKind::SourceChanged;
        result.error = kDatabaseChangedText;
    }
    return result;
}

core::CountResult SqliteRowCounter::run(const std::string& sql, const std::function<void()>& beforeRun)
{
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(stmt); // null after a failed prepare; harmless
        return failedCount(db_, prepared);
    }
    if (beforeRun)
        beforeRun();
    const int stepped = sqlite3_step(stmt);
    core::CountResult result;
    if (stepped == SQLITE_ROW) {
        result.ok = true;
        result.total = sqlite3_column_int64(stmt, 0);
    } else {
        result = failedCount(db_, stepped);
    }
    sqlite3_finalize(stmt);
    return result;
}

} // namespace bso::parsers
