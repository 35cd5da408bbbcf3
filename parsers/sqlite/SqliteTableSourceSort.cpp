// Sorting through a temporary ordering table, and full-row refetch.
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>
#include <atomic>

namespace bso::parsers {

namespace {

// Ordering-table numbers are never reused within the process, so the old and
// the new table can exist side by side during a switch.
std::atomic<uint64_t> orderTableCounter{0};

// The share of a sort's progress that reading the rows takes; the rest is
// writing them in order. Sorting between the two goes untold.
constexpr double kSortReadShare = 0.5;
// Progress is told when it has grown by this much.
constexpr double kSortProgressStep = 0.005;

int exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

core::RefetchResult failedRefetch(core::FailureKind kind, std::string text)
{
    core::RefetchResult result;
    result.failure = kind;
    result.error = std::move(text);
    return result;
}

} // namespace

SqliteTableSource::Impl::ScopedCancelCheck::ScopedCancelCheck(Impl& impl, std::function<bool()> extra)
    : impl_(impl)
    , scope_(*impl.token, std::move(extra))
{
    impl_.installProgress();
}

SqliteTableSource::Impl::ScopedCancelCheck::~ScopedCancelCheck()
{
    impl_.installProgress();
}

bool SqliteTableSource::canSort() const
{
    return !impl_->rowidColumn.empty();
}

bool SqliteTableSource::canRefetch() const
{
    return !impl_->rowidColumn.empty() || !impl_->keyColumns.empty();
}

void SqliteTableSource::setSortProgress(std::function<void(double)> progress)
{
    impl_->sortProgress = std::move(progress);
}

void SqliteTableSource::Impl::tellSortProgress()
{
    // The ordering table's positions are written in order once every row
    // is read and sorted, and each is the count written so far; SQLite sets
    // the last inserted rowid for each row of the statement, not only at
    // its end, so the count costs nothing per row. Between the two parts
    // SQLite merges what it sorted without calling back.
    const int64_t written = sqlite3_last_insert_rowid(db);
    double done = 0;
    if (written > 0 && scanPosition.rows > 0)
        done = kSortReadShare + (1 - kSortReadShare) * std::min(1.0, double(written) / double(scanPosition.rows));
    else
        done = kSortReadShare * scannedFraction(scanPosition.rows, scanPosition.lastRowid, sortMeter->tableRows,
                                                sortMeter->range);
    if (done < sortMeter->told + kSortProgressStep)
        return;
    sortMeter->told = done;
    tellSort(done);
}

void SqliteTableSource::Impl::tellSort(double done)
{
    if (!sortProgress)
        return;
    // Called from SQLite's progress callback: nothing may unwind through it.
    try {
        sortProgress(done);
    } catch (...) {
    }
}

core::SortResult SqliteTableSource::sort(size_t column, bool ascending, std::function<bool()> cancelCheck)
{
    Impl& s = *impl_;
    if (!s.db || !canSort() || column >= s.columns.size())
        return s.failSort(core::FailureKind::InvalidInput, "Sorting unavailable or invalid column");

    const Impl::ScopedCancelCheck scopedCheck(s, std::move(cancelCheck));
    if (s.cancelled())
        return s.failSort(core::FailureKind::Cancelled, "Cancelled");
    s.installProgress();

    const std::string name = "bso_ord_" + std::to_string(++orderTableCounter);
    const std::string table = quoteIdentifier(name);
    const char* direction = ascending ? " ASC" : " DESC";
    // Equal values keep rowid order in the same direction; SQLite's own rules
    // place NULLs and mixed storage classes.
    int rc = exec(s.db, "CREATE TEMP TABLE " + table + "(ord INTEGER PRIMARY KEY, rid INTEGER, nat INTEGER)");
    if (rc == SQLITE_OK) {
        if (s.sortProgress) {
            Impl::SortMeter meter;
            meter.tableRows = s.matcher ? s.tableTotal : s.knownTotal;
            if (!meter.tableRows)
                meter.range = s.rowidRange();
            s.sortMeter = meter;
        }
        s.scanPosition = {};
        sqlite3_set_last_insert_rowid(s.db, 0);
        rc = exec(s.db, "INSERT INTO temp." + table + "(ord,rid,nat) SELECT ROW_NUMBER() OVER (ORDER BY s.v" +
                            direction + ", s.r" + direction + "), s.r, s.n FROM " +
                            s.numberedRows(", m." + quoteIdentifier(s.columns[column].name) + " AS v") + " s");
        s.sortMeter.reset();
    }
    const bool stopped = s.cancelled();
    if (rc != SQLITE_OK || stopped) {
        core::SortResult failed = stopped ? s.failSort(core::FailureKind::Cancelled, "Cancelled")
                                          : s.failSort(s.engineFailure(), sqlite3_errmsg(s.db));
        // Clean-up must not be cancelled in turn; the earlier order stays.
        s.removeProgress();
        exec(s.db, "DROP TABLE IF EXISTS temp." + table);
        return failed;
    }

    const int64_t rows = sqlite3_changes64(s.db);
    const std::string previous = s.orderTable;
    const int64_t previousRows = s.orderRows;
    s.orderTable = name;
    s.orderRows = rows;
    if (s.matcher) {
        // A filtered view sorts its matches: those found so far are marked
        // and a running search builds its view in the new order at its end;
        // a complete one is put in the new order now.
        s.tableTotal = rows;
        const core::Failure built = s.scanRunning() ? s.orderScanBySort(rows) : s.reorderSearch(rows);
        if (built.failed()) {
            core::SortResult failed = s.failSort(built.kind, built.text);
            s.orderTable = previous;
            s.orderRows = previousRows;
            s.removeProgress();
            exec(s.db, "DROP TABLE IF EXISTS temp." + table);
            return failed;
        }
    } else if (rows >= 0) {
        s.knownTotal = rows;
    }
    s.removeProgress();
    if (!previous.empty())
        exec(s.db, "DROP TABLE temp." + quoteIdentifier(previous)); // a leftover costs only temp space
    s.tellSort(1.0);
    s.error.clear();
    core::SortResult sorted;
    sorted.ok = true;
    return sorted;
}

core::RefetchResult SqliteTableSource::refetch(const core::RefetchKey& key)
{
    Impl& s = *impl_;
    core::RefetchResult result;
    if (!s.db)
        return failedRefetch(core::FailureKind::InvalidInput, "Source is not open");
    if (s.cancelled())
        return failedRefetch(core::FailureKind::Cancelled, "Cancelled");

    if (!s.tableUnchanged())
        return failedRefetch(s.error == tableChangedText ? core::FailureKind::SourceChanged : s.engineFailure(),
                             s.error);
    core::FailureKind kind = core::FailureKind::None;
    Statement stmt = s.prepareRowRead(s.cellList(""), key, &kind);
    if (!stmt)
        return failedRefetch(kind, s.error);

    if (core::Failure step = s.stepRowRead(stmt.get()); step.failed())
        return failedRefetch(step.kind, step.text);
    if (!s.matchesColumns(stmt.get(), 0))
        return failedRefetch(core::FailureKind::SourceChanged, tableChangedText);
    // Every column, whole: the page may have shortened any of them.
    for (size_t k = 0; k < s.columns.size(); ++k) {
        result.columns.push_back(static_cast<int>(k));
        result.values.push_back(cellText(stmt.get(), static_cast<int>(k), false));
    }
    if (!s.watch.stillHolds())
        return failedRefetch(core::FailureKind::SourceChanged, kDatabaseChangedText);
    result.ok = true;
    return result;
}

} // namespace bso::parsers
