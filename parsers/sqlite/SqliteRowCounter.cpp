#include "parsers/sqlite/SqliteRowCounter.h"

#include "core/Result.h"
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

// The failure of a statement that answered `rc`: an interrupted one was
// cancelled, anything else is a read failure.
core::Failure statementFailure(sqlite3* db, int rc)
{
    const char* message = sqlite3_errmsg(db);
    return {rc == SQLITE_INTERRUPT ? core::FailureKind::Cancelled : core::FailureKind::Io, message ? message : ""};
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
    if (!opened.db)
        return core::failedRecord<core::CountResult>(core::FailureKind::Io, opened.error);
    db_ = opened.db;
    token_->setStop([connection = db_] { sqlite3_interrupt(connection); });

    sqlite3_progress_handler(db_, kProgressInstructions, countProgress,
                             const_cast<std::function<bool()>*>(&cancelled));
    core::CountResult result = run("SELECT COUNT(*) FROM main." + quoteIdentifier(table), beforeRun);
    // The check belongs to the caller's frame; SQLite must not keep it.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (result.ok && !opened.watch.stillHolds())
        return core::failedRecord<core::CountResult>(core::FailureKind::SourceChanged, kDatabaseChangedText);
    return result;
}

core::CountResult SqliteRowCounter::run(const std::string& sql, const std::function<void()>& beforeRun)
{
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(stmt); // null after a failed prepare; harmless
        return core::failedRecord<core::CountResult>(statementFailure(db_, prepared));
    }
    if (beforeRun)
        beforeRun();
    const int stepped = sqlite3_step(stmt);
    core::CountResult result;
    if (stepped == SQLITE_ROW) {
        result.ok = true;
        result.total = sqlite3_column_int64(stmt, 0);
    } else {
        result = core::failedRecord<core::CountResult>(statementFailure(db_, stepped));
    }
    sqlite3_finalize(stmt);
    return result;
}

} // namespace bso::parsers
