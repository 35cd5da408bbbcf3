#include "parsers/sqlite/SqliteTableSource.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteDeclType.h"
#include "parsers/sqlite/SqliteMatchFunction.h"
#include "parsers/sqlite/SqliteRowMarks.h"
#include "parsers/sqlite/SqliteRowNumberFunction.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>

namespace bso::parsers {

namespace {

std::string asciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

} // namespace

// ---- Impl: connection and cancellation ------------------------------------

SqliteTableSource::Impl::Impl(std::shared_ptr<core::CancelToken> t)
    : token(std::move(t))
{
}

SqliteTableSource::Impl::~Impl()
{
    closeDb();
}

void SqliteTableSource::Impl::closeDb()
{
    if (!db)
        return;
    // The token lets go first, so that a late trigger from another thread
    // cannot reach the connection while it is being closed.
    token->clearStop();
    stream.reset(); // their statements first
    profileRun.reset();
    sqlite3_close_v2(db);
    db = nullptr;
    functions.views.clear(); // their tables went with the connection
}

int SqliteTableSource::Impl::progress(void* impl)
{
    auto* self = static_cast<Impl*>(impl);
    if (self->sortMeter)
        self->tellSortProgress();
    if (self->stepDeadline && std::chrono::steady_clock::now() > *self->stepDeadline) {
        self->deadlinePassed = true;
        return 1;
    }
    // The token lets no exception of a check unwind through SQLite.
    return self->cancelled() ? 1 : 0;
}

void SqliteTableSource::Impl::installProgress()
{
    if (db)
        sqlite3_progress_handler(db, 1000, &Impl::progress, this);
}

void SqliteTableSource::Impl::removeProgress()
{
    if (db)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

bool SqliteTableSource::Impl::cancelled() const
{
    return token->cancelled();
}

core::FailureKind SqliteTableSource::Impl::engineFailure() const
{
    if (db && sqlite3_errcode(db) == SQLITE_INTERRUPT)
        return core::FailureKind::Cancelled;
    return core::FailureKind::Io;
}

core::Result<Statement> SqliteTableSource::Impl::prepare(const std::string& sql)
{
    Statement stmt = prepareStatement(db, sql);
    if (!stmt)
        return core::Failure{engineFailure(), sqlite3_errmsg(db)};
    if (matcher && holdsFilterParameters(stmt.get()) && bindFilter(stmt.get(), filter("").parameters) != SQLITE_OK)
        return core::Failure{engineFailure(), sqlite3_errmsg(db)};
    return stmt;
}

core::Result<Statement> SqliteTableSource::Impl::prepareUnlessCancelled(const std::string& sql)
{
    core::Result<Statement> prepared = prepare(sql);
    if (cancelled())
        return cancelledFailure();
    return prepared;
}

// Another program may alter the table while it is open. The statements are
// prepared afresh against the new schema, so their columns no longer line up
// with the headers, and the rowid would be read from the wrong column.
bool SqliteTableSource::Impl::matchesColumns(sqlite3_stmt* stmt, int extra) const
{
    if (sqlite3_column_count(stmt) != static_cast<int>(columns.size()) + extra)
        return false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const char* name = sqlite3_column_name(stmt, static_cast<int>(i));
        if (!name || columns[i].name != name)
            return false;
    }
    return true;
}

core::Failure SqliteTableSource::Impl::tableUnchanged()
{
    // Stepped once, reading no row: the step checks the schema and prepares
    // the statement again when another connection changed it, so its
    // columns are the table's as they are now.
    core::Result<Statement> prepared = prepare("SELECT * FROM main." + quoteIdentifier(tableName) + " LIMIT 0");
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        return {engineFailure(), sqlite3_errmsg(db)};
    if (!matchesColumns(stmt, 0))
        return {core::FailureKind::SourceChanged, tableChangedText};
    return {};
}

std::string SqliteTableSource::Impl::cellList(const std::string& alias) const
{
    const std::string prefix = alias.empty() ? std::string() : alias + ".";
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string name = quoteIdentifier(columns[i].name);
        const std::string column = prefix + name;
        const bool key = std::any_of(keyColumns.begin(), keyColumns.end(),
                                     [i](const auto& keyColumn) { return keyColumn.first == static_cast<int>(i); });
        list += i == 0 ? "" : ", ";
        list += (key ? column : shownCell(column)) + " AS " + name;
    }
    return list;
}

std::string SqliteTableSource::Impl::shownCell(const std::string& column)
{
    return "CASE WHEN typeof(" + column + ") = 'blob' THEN '" + kBlobTextStart + "' || length(" + column + ") || '" +
           kBlobTextEnd + "' ELSE " + column + " END";
}

// ---- Impl: opening ----------------------------------------------------------

core::Failure SqliteTableSource::Impl::openTable(const std::string& path, const std::string& table)
{
    if (core::Failure failed = connect(path); failed.failed())
        return failed;
    tableName = table;
    if (cancelled())
        return cancelledFailure();
    if (core::Failure failed = readColumns(); failed.failed())
        return failed;
    if (core::Failure failed = findRowid(); failed.failed())
        return failed;
    if (cancelled())
        return cancelledFailure();
    if (rowidColumn.empty())
        return findKeyColumns();
    return {};
}

void SqliteTableSource::Impl::abandonOpen()
{
    columns.clear();
    rowidColumn.clear();
    keyColumns.clear();
    closeDb();
}

core::Failure SqliteTableSource::Impl::connect(const std::string& path)
{
    SqliteOpenResult opened = openReadOnly(path);
    if (!opened.db)
        return {core::FailureKind::Io, opened.error.empty() ? "Failed to open database" : opened.error};
    db = opened.db;
    watch = opened.watch;
    token->setStop([connection = db] { sqlite3_interrupt(connection); });
    if (registerMatchFunction(db, [this] { return matcher.get(); }) != SQLITE_OK
        || registerConditionFunction(db, [this] { return matcher.get(); }) != SQLITE_OK
        || registerRowNumberFunction(db, &functions.rowNumberCounter) != SQLITE_OK
        || registerScanPositionFunction(db, &functions.scanPosition) != SQLITE_OK
        || registerMarkedFunction(db, &functions.marks) != SQLITE_OK
        || registerTextKeyFunction(db, &functions.textKeys) != SQLITE_OK
        || registerMarkedViewModule(db, &functions.views) != SQLITE_OK)
        return {core::FailureKind::Io, sqlite3_errmsg(db)};
    installProgress();
    return {};
}

core::Failure SqliteTableSource::Impl::readColumns()
{
    // Prepared, never stepped: the column list costs no row read.
    core::Result<Statement> prepared
        = prepareUnlessCancelled("SELECT * FROM main." + quoteIdentifier(tableName) + " LIMIT 0");
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        columns.push_back({name ? name : "", declTypeToColumnType(sqlite3_column_decltype(stmt, i))});
    }
    return {};
}

core::Failure SqliteTableSource::Impl::findRowid()
{
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (cancelled())
            return cancelledFailure();
        // A real column of that name hides the alias.
        const bool hidden = std::any_of(columns.begin(), columns.end(),
                                        [candidate](const core::ColumnMeta& c) { return asciiLower(c.name) == candidate; });
        if (hidden)
            continue;
        Statement stmt = prepareStatement(db, std::string("SELECT ") + candidate + " FROM main." +
                                                  quoteIdentifier(tableName) + " LIMIT 1");
        if (!stmt)
            continue; // no such alias (a WITHOUT ROWID table)
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE || (rc == SQLITE_ROW && sqlite3_column_type(stmt.get(), 0) == SQLITE_INTEGER)) {
            rowidColumn = candidate;
            return {};
        }
        // A read that failed says nothing about the alias: report it rather
        // than quietly fall back to offset paging without sort or refetch.
        if (rc != SQLITE_ROW)
            return statementFailure();
    }
    return {};
}

core::Failure SqliteTableSource::Impl::findKeyColumns()
{
    core::Result<Statement> prepared
        = prepareUnlessCancelled("PRAGMA main.table_xinfo(" + quoteIdentifier(tableName) + ")");
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();

    std::vector<std::pair<int64_t, std::string>> key;
    bool nullable = false;
    int rc;
    for (;;) {
        if (cancelled())
            return cancelledFailure();
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW)
            break;
        const int64_t position = sqlite3_column_int64(stmt, 5);
        if (position <= 0)
            continue;
        if (sqlite3_column_int(stmt, 3) == 0)
            nullable = true;
        if (sqlite3_column_type(stmt, 1) == SQLITE_NULL)
            return {core::FailureKind::Io, "Cannot read primary-key column name"};
        key.emplace_back(position, columnString(stmt, 1));
    }
    if (rc != SQLITE_DONE)
        return statementFailure();

    // A key that may hold NULLs does not name one row: such a table is paged
    // in storage order and cannot be refetched.
    if (nullable)
        return {};
    std::sort(key.begin(), key.end());
    for (const auto& [position, name] : key) {
        const std::string lower = asciiLower(name);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (asciiLower(columns[i].name) == lower) {
                keyColumns.emplace_back(static_cast<int>(i), name);
                break;
            }
        }
    }
    return {};
}

// ---- SqliteTableSource --------------------------------------------------------

SqliteTableSource::SqliteTableSource(std::shared_ptr<core::CancelToken> token)
    : token_(token ? std::move(token) : std::make_shared<core::CancelToken>()),
      impl_(std::make_unique<Impl>(token_))
{
}

SqliteTableSource::~SqliteTableSource() = default;

bool SqliteTableSource::open(const std::string& path, const std::string& tableName)
{
    // A fresh state: no columns, no ordering table, no total (the token and
    // the sort's progress function are kept). Replacing the old state
    // closes its connection (and with it any temporary table).
    std::function<void(double)> sortProgress = std::move(impl_->sortProgress);
    impl_ = std::make_unique<Impl>(token_);
    impl_->sortProgress = std::move(sortProgress);

    const core::Failure failed = impl_->openTable(path, tableName);
    error_ = failed.text;
    if (failed.failed())
        impl_->abandonOpen();
    return !failed.failed();
}

const std::string& SqliteTableSource::error() const
{
    return error_;
}

const std::vector<core::ColumnMeta>& SqliteTableSource::columns() const
{
    return impl_->columns;
}

std::optional<int64_t> SqliteTableSource::rowCount() const
{
    // A running search's matches are not all known yet.
    if (impl_->scanRunning())
        return std::nullopt;
    return impl_->knownTotal;
}

void SqliteTableSource::setKnownTotal(int64_t total)
{
    if (total < 0)
        return;
    // While a search is in force the known total is its matches'.
    if (impl_->matcher)
        impl_->tableTotal = total;
    else
        impl_->knownTotal = total;
}

void SqliteTableSource::setCancelCheck(std::function<bool()> check)
{
    token_->arm(std::move(check));
}

std::shared_ptr<core::CancelToken> SqliteTableSource::cancelToken() const
{
    return token_;
}

core::SourceCapabilities SqliteTableSource::capabilities()
{
    core::SourceCapabilities offered;
    offered.positions = this;
    offered.search = this;
    offered.cells = this;
    offered.sortProgress = this;
    offered.fileOrder = this;
    offered.textOrder = this;
    offered.profiling = this;
    if (impl_->streams())
        offered.stream = this;
    return offered;
}

void SqliteTableSource::interrupt()
{
    token_->trigger();
}

} // namespace bso::parsers
