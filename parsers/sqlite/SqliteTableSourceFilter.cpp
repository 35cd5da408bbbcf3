// The whole-table filter: the rows the match function accepts, kept for a
// table with a rowid in a temporary table of positions (ord, rid) in the
// view's order, paged by position as a sort is; a table without rowid is
// paged by offset with the function in its WHERE clause.
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteMatchFunction.h"
#include "parsers/sqlite/SqliteRowNumberFunction.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <atomic>

namespace bso::parsers {

namespace {

// Filter-table numbers are never reused within the process, so the old and
// the new table can exist side by side during a switch.
std::atomic<uint64_t> filterTableCounter{0};

int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

} // namespace

std::string SqliteTableSource::Impl::numberedRows(const std::string& extraColumns) const
{
    // The OFFSET keeps SQLite from merging the subquery into the statement
    // around it, which could call the counter twice for a row or skip rows.
    return "(SELECT m." + rowidColumn + " AS r, " + kRowNumberFunctionName + "() AS n" + extraColumns + " FROM main." +
           quoteIdentifier(tableName) + " m ORDER BY m." + rowidColumn + " LIMIT -1 OFFSET 0)";
}

std::string SqliteTableSource::Impl::matchCall(const std::string& alias) const
{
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

core::Failure SqliteTableSource::Impl::buildFilterTable()
{
    const std::string name = "bso_flt_" + std::to_string(++filterTableCounter);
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
                 " m ON m." + rowidColumn + " = o.rid WHERE " + matchCall("m") + " ORDER BY o.ord";
    }
    int rc = exec(db, "CREATE TEMP TABLE " + quoteIdentifier(name) + "(ord INTEGER PRIMARY KEY, rid INTEGER, nat INTEGER)");
    rowNumberCounter = 0;
    if (rc == SQLITE_OK)
        rc = exec(db, "INSERT INTO " + table + "(rid,nat) " + select);
    const bool stopped = cancelled();
    if (rc != SQLITE_OK || stopped) {
        const core::Failure failed = stopped ? core::Failure{core::FailureKind::Cancelled, "Cancelled"}
                                             : core::Failure{engineFailure(), sqlite3_errmsg(db)};
        error = failed.text;
        // Clean-up must not be cancelled in turn.
        removeProgress();
        exec(db, "DROP TABLE IF EXISTS " + table);
        installProgress();
        return failed;
    }
    const int64_t rows = sqlite3_changes64(db);
    const std::string previous = filterTable;
    filterTable = name;
    knownTotal = rows;
    if (!previous.empty())
        exec(db, "DROP TABLE temp." + quoteIdentifier(previous)); // a leftover costs only temp space
    return {};
}

core::Failure SqliteTableSource::filter(std::shared_ptr<const core::RowMatcher> newMatcher,
                                        std::function<bool()> cancelCheck)
{
    Impl& s = *impl_;
    if (!s.db || !newMatcher)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    const Impl::ScopedCancelCheck scopedCheck(s, std::move(cancelCheck));
    if (s.cancelled())
        return {core::FailureKind::Cancelled, "Cancelled"};
    const std::shared_ptr<const core::RowMatcher> previous = s.matcher;
    if (!previous)
        s.tableTotal = s.knownTotal;
    s.matcher = std::move(newMatcher);
    if (s.rowidColumn.empty()) {
        // Paged by offset with the function in the WHERE clause; the count
        // of matches is learned by counting them.
        Statement count = s.prepare("SELECT COUNT(*) FROM main." + quoteIdentifier(s.tableName) + " WHERE " +
                                    s.matchCall(quoteIdentifier(s.tableName)));
        const int rc = count ? sqlite3_step(count.get()) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            const core::FailureKind kind = s.engineFailure();
            const std::string text = count ? sqlite3_errmsg(s.db) : s.error;
            s.matcher = previous;
            return {kind, text};
        }
        s.knownTotal = sqlite3_column_int64(count.get(), 0);
        return {};
    }
    const core::Failure built = s.buildFilterTable();
    if (built.failed())
        s.matcher = previous;
    return built;
}

core::Failure SqliteTableSource::startFilter(std::shared_ptr<const core::RowMatcher> matcher)
{
    if (!impl_->db || !matcher)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    startedFilter_ = std::move(matcher);
    filterEnded_ = false;
    return {};
}

core::FilterProgress SqliteTableSource::advanceFilter(uint64_t)
{
    core::FilterProgress progress;
    if (!startedFilter_) {
        progress.failure = core::FailureKind::InvalidInput;
        progress.error = "No filter is in force";
        return progress;
    }
    const core::Failure failure = filter(std::move(startedFilter_), {});
    startedFilter_.reset();
    progress.failure = failure.kind;
    progress.error = failure.text;
    progress.complete = !failure.failed();
    filterEnded_ = progress.complete;
    progress.scanned = progress.complete ? 1.0 : 0.0;
    progress.matches = progress.complete ? static_cast<uint64_t>(impl_->knownTotal.value_or(0)) : 0;
    return progress;
}

core::IndexReadiness SqliteTableSource::readiness(int64_t, int) const
{
    return startedFilter_ ? core::IndexReadiness::Pending : core::IndexReadiness::Ready;
}

core::FilterProgress SqliteTableSource::stopFilter()
{
    core::FilterProgress progress;
    if (!filterEnded_ || !impl_->matcher) {
        clearFilter();
        progress.failure = core::FailureKind::Cancelled;
        progress.error = "Cancelled";
        return progress;
    }
    progress.complete = true;
    progress.scanned = 1.0;
    progress.matches = static_cast<uint64_t>(impl_->knownTotal.value_or(0));
    return progress;
}

void SqliteTableSource::clearFilter()
{
    startedFilter_.reset();
    Impl& s = *impl_;
    if (!s.matcher)
        return;
    s.matcher.reset();
    if (!s.filterTable.empty() && s.db)
        exec(s.db, "DROP TABLE IF EXISTS temp." + quoteIdentifier(s.filterTable));
    s.filterTable.clear();
    s.knownTotal = s.tableTotal;
    s.tableTotal.reset();
}

} // namespace bso::parsers
