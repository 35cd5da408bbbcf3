// The whole-table search: the rows the filter accepts (its conditions as SQL,
// its own rule by the match function), kept for a table with a rowid in a
// temporary table of positions (ord, rid, nat) in the view's order (or a
// view of marks with those columns, SqliteMarkedView.h), paged by position
// as a sort is; a table without rowid (and a view) is paged by
// offset with the filter in its WHERE clause.
//
// search() runs the whole search in one statement. As steps, a table with a
// rowid is filtered by SqliteSearchScan.cpp; a table without rowid and a
// view still run search() in one step, as their rows have no key to resume
// a scan at.
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteFilterSql.h"
#include "parsers/sqlite/SqliteMatchFunction.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <atomic>

namespace bso::parsers {

namespace {

// Search-table numbers are never reused within the process, so the old and
// the new table can exist side by side during a switch.
std::atomic<uint64_t> searchTableCounter{0};

} // namespace

std::string SqliteTableSource::Impl::numberedRows(const std::string& extraColumns) const
{
    // The OFFSET keeps SQLite from merging the subquery into the statement
    // around it, which could call the counter twice for a row or skip rows.
    return "(SELECT m." + rowidColumn + " AS r, " + kScanPositionFunctionName + "(m." + rowidColumn + ") AS n" +
           extraColumns + " FROM main." + quoteIdentifier(tableName) + " m ORDER BY m." + rowidColumn +
           " LIMIT -1 OFFSET 0)";
}

std::string SqliteTableSource::Impl::ownRuleCall(const std::string& alias) const
{
    if (matcher && !matcher->hasOwnRule())
        return {};
    std::string call = std::string(kMatchFunctionName) + "(";
    const int scoped = matcher ? matcher->rules().column : -1;
    bool first = true;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (scoped >= 0 && static_cast<size_t>(scoped) != i)
            continue;
        call += (first ? "" : ", ") + shownCell(alias + "." + quoteIdentifier(columns[i].name));
        first = false;
    }
    return call + ")";
}

FilterSql SqliteTableSource::Impl::filter(const std::string& alias) const
{
    if (!matcher) {
        const std::string call = ownRuleCall(alias);
        return {call, call, {}};
    }
    const auto column = [&](size_t index) {
        const std::string stored = alias + "." + quoteIdentifier(columns.at(index).name);
        return FilterColumn{stored, shownCell(stored)};
    };
    // Unknown, the encoding is taken for UTF-16: every text then goes
    // through the functions, which are exact either way.
    return filterSql(*matcher, column, ownRuleCall(alias), utf16Texts.value_or(true));
}

std::string SqliteTableSource::Impl::matchCall(const std::string& alias) const
{
    return filter(alias).sql;
}

std::string SqliteTableSource::Impl::matchWhere(const std::string& alias) const
{
    return filter(alias).where;
}

core::Failure SqliteTableSource::Impl::checkFilter(const core::RowMatcher& newMatcher)
{
    // The search's scope and every condition's column.
    const int last = newMatcher.lastColumn();
    if (last >= static_cast<int>(columns.size()))
        return {core::FailureKind::InvalidInput, "The filter has a condition on column " + std::to_string(last + 1) +
                                                     ", but the table has " + std::to_string(columns.size()) +
                                                     " columns"};
    // Learned before the filter's SQL is written, which depends on it.
    storesUtf16();
    return {};
}

std::string SqliteTableSource::Impl::newSearchTableName()
{
    return "bso_flt_" + std::to_string(++searchTableCounter);
}

core::Failure SqliteTableSource::Impl::createViewTable(const std::string& name)
{
    return run("CREATE TEMP TABLE " + quoteIdentifier(name) + "(ord INTEGER PRIMARY KEY, rid INTEGER, nat INTEGER)");
}

core::Result<std::shared_ptr<MarkedView>> SqliteTableSource::Impl::createMarkedView(const std::string& name,
                                                                                    int64_t rowidBase)
{
    std::shared_ptr<MarkedView> view = functions.views.add(name, rowidBase);
    const core::Failure created
        = run("CREATE VIRTUAL TABLE temp." + quoteIdentifier(name) + " USING " + kMarkedViewModuleName);
    if (created.failed()) {
        functions.views.remove(name);
        return created;
    }
    return view;
}

core::Failure SqliteTableSource::Impl::run(const std::string& sql)
{
    // Prepared rather than run by sqlite3_exec, so that the filter's values
    // are bound.
    core::Result<Statement> prepared = prepare(sql);
    if (!prepared)
        return prepared.failure();
    int rc;
    while ((rc = sqlite3_step(prepared.value().get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        return statementFailure();
    return {};
}

void SqliteTableSource::Impl::dropTempTable(const std::string& name)
{
    if (name.empty() || !db)
        return;
    // Clean-up must not be cancelled in turn; a leftover costs only temp
    // space.
    removeProgress();
    sqlite3_exec(db, ("DROP TABLE IF EXISTS temp." + quoteIdentifier(name)).c_str(), nullptr, nullptr, nullptr);
    installProgress();
    functions.views.remove(name);
}

core::Failure SqliteTableSource::Impl::statementFailure()
{
    if (cancelled())
        return cancelledFailure();
    return {engineFailure(), sqlite3_errmsg(db)};
}

core::Failure SqliteTableSource::Impl::buildSearchTable()
{
    const std::string name = newSearchTableName();
    const std::string table = "temp." + quoteIdentifier(name);
    const std::string base = "main." + quoteIdentifier(tableName);
    // Positions are the rowids SQLite gives rows inserted in order: 1, 2, ...
    // Natural positions come from the ordering table, or are counted while
    // the table is scanned for the matches.
    std::string select;
    if (orderTable.empty()) {
        select = "SELECT s.r, s.n FROM " + numberedRows(", " + matchCall("m") + " AS h") + " s WHERE s.h ORDER BY s.r";
    } else {
        select = "SELECT o.rid, o.nat FROM temp." + quoteIdentifier(orderTable) + " o CROSS JOIN " + base +
                 " m ON m." + rowidColumn + " = o.rid WHERE " + matchWhere("m") + " ORDER BY o.ord";
    }
    core::Failure created = createViewTable(name);
    if (created.failed())
        return created;
    functions.scanPosition = {};
    core::Failure failed = run("INSERT INTO " + table + "(rid,nat) " + select);
    if (!failed.failed() && cancelled())
        failed = cancelledFailure();
    if (failed.failed()) {
        dropTempTable(name);
        return failed;
    }
    const int64_t rows = sqlite3_changes64(db);
    const std::string previous = searchTable;
    searchTable = name;
    knownTotal = rows;
    dropTempTable(previous);
    return {};
}

core::Result<int64_t> SqliteTableSource::Impl::appendMarked(const std::string& table, int64_t after, int64_t upTo)
{
    core::Result<Statement> prepared
        = prepare("INSERT INTO temp." + quoteIdentifier(table) + "(rid,nat) SELECT o.rid, o.nat FROM temp." +
                  quoteIdentifier(orderTable) + " o WHERE o.ord > ?1 AND o.ord <= ?2 AND " + kMarkedFunctionName +
                  "(o.nat) ORDER BY o.ord");
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    sqlite3_bind_int64(stmt, 1, after);
    sqlite3_bind_int64(stmt, 2, upTo);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        return statementFailure();
    return static_cast<int64_t>(sqlite3_changes64(db));
}

core::Failure SqliteTableSource::Impl::markRowsOf(const std::string& table)
{
    core::Result<Statement> prepared = prepare("SELECT nat FROM temp." + quoteIdentifier(table));
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        functions.marks.mark(sqlite3_column_int64(stmt, 0));
    if (rc != SQLITE_DONE)
        return statementFailure();
    return {};
}

core::Failure SqliteTableSource::Impl::reorderSearch(int64_t rows)
{
    functions.marks.clear();
    const std::string name = newSearchTableName();
    core::Failure failed = markRowsOf(searchTable);
    if (!failed.failed())
        failed = createViewTable(name);
    int64_t added = 0;
    if (!failed.failed()) {
        core::Result<int64_t> appended = appendMarked(name, 0, rows);
        failed = appended ? core::Failure{} : appended.failure();
        added = appended ? appended.value() : 0;
    }
    functions.marks.clear();
    if (failed.failed()) {
        dropTempTable(name);
        return failed;
    }
    dropTempTable(searchTable);
    searchTable = name;
    knownTotal = added;
    return {};
}

core::Result<int64_t> SqliteTableSource::Impl::countMatches()
{
    core::Result<Statement> prepared = prepare("SELECT COUNT(*) FROM main." + quoteIdentifier(tableName) + " WHERE " +
                                               matchWhere(quoteIdentifier(tableName)));
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    if (sqlite3_step(stmt) != SQLITE_ROW)
        return core::Failure{engineFailure(), sqlite3_errmsg(db)};
    return static_cast<int64_t>(sqlite3_column_int64(stmt, 0));
}

core::Failure SqliteTableSource::search(std::shared_ptr<const core::RowMatcher> newMatcher,
                                        std::function<bool()> cancelCheck)
{
    Impl& s = *impl_;
    if (!s.db || !newMatcher)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    // The caller's check joins the owner's for this search only.
    const core::CancelToken::Scope scope(*s.token, std::move(cancelCheck));
    if (s.cancelled())
        return cancelledFailure();
    if (core::Failure refused = s.checkFilter(*newMatcher); refused.failed())
        return refused;
    s.profileRun.reset();
    s.stream.reset();
    if (s.scanRunning())
        s.abandonScan();
    s.forgetScan();
    const std::shared_ptr<const core::RowMatcher> previous = s.matcher;
    if (!previous)
        s.tableTotal = s.knownTotal;
    s.matcher = std::move(newMatcher);
    if (s.rowidColumn.empty()) {
        // Paged by offset with the function in the WHERE clause; the count
        // of matches is learned by counting them.
        const core::Result<int64_t> matches = s.countMatches();
        if (!matches) {
            s.matcher = previous;
            return matches.failure();
        }
        s.knownTotal = matches.value();
        return {};
    }
    const core::Failure built = s.buildSearchTable();
    if (built.failed())
        s.matcher = previous;
    return built;
}

core::Failure SqliteTableSource::startSearch(std::shared_ptr<const core::RowMatcher> matcher)
{
    if (!impl_->db || !matcher)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    if (core::Failure refused = impl_->checkFilter(*matcher); refused.failed())
        return refused;
    startedSearch_.reset();
    searchEnded_ = false;
    impl_->profileRun.reset();
    impl_->stream.reset();
    if (!impl_->rowidColumn.empty())
        return impl_->beginScan(std::move(matcher));
    startedSearch_ = std::move(matcher);
    return {};
}

core::SearchProgress SqliteTableSource::advanceSearch(uint64_t)
{
    if (impl_->scan)
        return impl_->advanceScan();
    if (!startedSearch_)
        return core::failedRecord<core::SearchProgress>(core::FailureKind::InvalidInput, "No filter is in force");
    const core::Failure failure = search(std::move(startedSearch_), {});
    startedSearch_.reset();
    if (failure.failed())
        return core::failedRecord<core::SearchProgress>(failure);
    searchEnded_ = true;
    return endedSearch();
}

core::IndexReadiness SqliteTableSource::readiness(int64_t firstRow, int rowCount) const
{
    if (startedSearch_)
        return core::IndexReadiness::Pending;
    if (!impl_->scanRunning())
        return core::IndexReadiness::Ready;
    // A sorted view is built once every row is read; an unsorted one grows
    // at its end.
    const SqliteSearchScan& scan = *impl_->scan;
    if (!scan.ordered && scan.matches >= firstRow + int64_t(rowCount))
        return core::IndexReadiness::Ready;
    return core::IndexReadiness::Pending;
}

core::SearchProgress SqliteTableSource::stopSearch()
{
    if (impl_->scan)
        return impl_->stopScan();
    if (!searchEnded_ || !impl_->matcher) {
        clearSearch();
        return core::failedRecord<core::SearchProgress>(cancelledFailure());
    }
    return endedSearch();
}

core::SearchProgress SqliteTableSource::endedSearch() const
{
    core::SearchProgress progress;
    progress.complete = true;
    progress.scanned = 1.0;
    progress.matches = static_cast<uint64_t>(impl_->knownTotal.value_or(0));
    return progress;
}

void SqliteTableSource::clearSearch()
{
    startedSearch_.reset();
    Impl& s = *impl_;
    s.profileRun.reset();
    s.stream.reset();
    s.forgetScan();
    if (!s.matcher)
        return;
    s.matcher.reset();
    s.dropTempTable(s.searchTable);
    s.searchTable.clear();
    s.knownTotal = s.tableTotal;
    s.tableTotal.reset();
}

} // namespace bso::parsers
