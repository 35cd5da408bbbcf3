// Sorting through a temporary ordering table, or for a table without rowid
// (a view) through an ORDER BY of its offset pages; the way back to the
// natural order; full-row refetch.
//
// A table without rowid has nothing that names a row for an ordering table
// to hold, so its sort is only an order its pages are read in: each page is
// "SELECT ... ORDER BY <column>, <natural position> LIMIT n OFFSET k". The
// sort costs nothing up front, and every page sorts the rows again: SQLite
// keeps the first k + n rows of its sorter. Once the total is known a page
// past the middle is read from the end in the reversed order, so the dearest
// page is the middle one, a sort of the whole table (bso_sqlite_bench
// measures it).
#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"
#include "platform/TextCollation.h"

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

} // namespace

bool SqliteTableSource::canSort() const
{
    // By an ordering table with a rowid, else by offset.
    return impl_->db != nullptr;
}

bool SqliteTableSource::canRefetch() const
{
    return !impl_->rowidColumn.empty() || !impl_->keyColumns.empty();
}

void SqliteTableSource::setSortProgress(std::function<void(double)> progress)
{
    impl_->sortProgress = std::move(progress);
}

void SqliteTableSource::setTextOrder(core::TextOrder order)
{
    textOrder_ = order;
}

void SqliteTableSource::Impl::tellSortProgress()
{
    // The ordering table's positions are written in order once every row
    // is read and sorted, and each is the count written so far; SQLite sets
    // the last inserted rowid for each row of the statement, not only at
    // its end, so the count costs nothing per row. Between the two parts
    // SQLite merges what it sorted without calling back.
    const int64_t written = sqlite3_last_insert_rowid(db);
    const RowScanPosition& read = functions.scanPosition;
    double done = 0;
    if (written > 0 && read.rows > 0)
        done = kSortReadShare + (1 - kSortReadShare) * std::min(1.0, double(written) / double(read.rows));
    else
        done = kSortReadShare * scannedFraction(read.rows, read.lastRowid, sortMeter->tableRows, sortMeter->range);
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
    core::Failure failed;
    if (!s.db || !canSort() || column >= s.columns.size()) {
        failed = {core::FailureKind::InvalidInput, "Sorting unavailable or invalid column"};
    } else {
        // The caller's check joins the owner's for this sort only.
        const core::CancelToken::Scope scope(*s.token, std::move(cancelCheck));
        s.profileRun.reset();
        s.stream.reset();
        failed = s.sortBy(column, ascending, textOrder_);
    }
    error_ = failed.text;
    if (failed.failed())
        return core::failedRecord<core::SortResult>(std::move(failed));
    core::SortResult sorted;
    sorted.ok = true;
    return sorted;
}

core::Failure SqliteTableSource::Impl::openTextKeys()
{
    if (functions.textKeys.collation)
        return {};
    core::Result<std::unique_ptr<platform::TextCollation>> opened = platform::TextCollation::open();
    if (!opened)
        return opened.failure();
    functions.textKeys.collation = std::move(opened.value());
    return {};
}

core::Failure SqliteTableSource::Impl::sortBy(size_t column, bool ascending, core::TextOrder order)
{
    if (cancelled())
        return cancelledFailure();
    if (order == core::TextOrder::Natural) {
        if (core::Failure failed = openTextKeys(); failed.failed())
            return failed;
    }
    if (rowidColumn.empty()) {
        // The pages read from now on sort; a search in force keeps its
        // count, as its matches stay the same rows.
        offsetOrder = OffsetOrder{column, ascending, order};
        tellSort(1.0);
        return {};
    }
    // Equal values keep rowid order in the same direction.
    const std::string orderBy = orderTerm("s.v", ascending, order) + ", s.r" + (ascending ? " ASC" : " DESC");
    const std::string name = "bso_ord_" + std::to_string(++orderTableCounter);
    if (core::Failure failed = createViewTable(name); failed.failed())
        return failed;
    core::Failure failed = fillOrderTable(name, column, orderBy);
    if (!failed.failed())
        failed = useOrderTable(name);
    // Clean-up is never cancelled in turn; the earlier order stays.
    if (failed.failed()) {
        dropTempTable(name);
        return failed;
    }
    tellSort(1.0);
    return {};
}

core::Failure SqliteTableSource::Impl::fillOrderTable(const std::string& name, size_t column, const std::string& orderBy)
{
    if (sortProgress) {
        SortMeter meter;
        meter.tableRows = matcher ? tableTotal : knownTotal;
        if (!meter.tableRows)
            meter.range = rowidRange();
        sortMeter = meter;
    }
    functions.scanPosition = {};
    sqlite3_set_last_insert_rowid(db, 0);
    core::Failure failed = run("INSERT INTO temp." + quoteIdentifier(name) + "(ord,rid,nat) SELECT ROW_NUMBER() OVER (ORDER BY " +
                               orderBy + "), s.r, s.n FROM " +
                               numberedRows(", m." + quoteIdentifier(columns[column].name) + " AS v") + " s");
    sortMeter.reset();
    if (!failed.failed() && cancelled())
        failed = cancelledFailure();
    return failed;
}

core::Failure SqliteTableSource::Impl::useOrderTable(const std::string& name)
{
    const int64_t rows = sqlite3_changes64(db);
    const std::string previous = orderTable;
    const int64_t previousRows = orderRows;
    orderTable = name;
    orderRows = rows;
    if (matcher) {
        // A filtered view sorts its matches: those found so far are marked
        // and a running search builds its view in the new order at its end;
        // a complete one is put in the new order now.
        tableTotal = rows;
        const core::Failure built = scanRunning() ? orderScanBySort(rows) : reorderSearch(rows);
        if (built.failed()) {
            orderTable = previous;
            orderRows = previousRows;
            return built;
        }
    } else if (rows >= 0) {
        knownTotal = rows;
    }
    dropTempTable(previous); // a leftover costs only temp space
    return {};
}

std::string SqliteTableSource::Impl::offsetOrderBy(bool reversed) const
{
    if (!offsetOrder)
        return std::string();
    const bool ascending = offsetOrder->ascending != reversed;
    // The natural position, the subquery's column after the table's, breaks
    // ties: without it rows of equal value could come in another order on
    // the next page's statement, and show twice or never. It orders every
    // row, duplicates too, where comparing every column would not, and
    // reversing the direction reverses the whole view, as an ordering
    // table's rowid tie-break does.
    return " ORDER BY " + orderTerm("s." + quoteIdentifier(columns[offsetOrder->column].name), ascending, offsetOrder->text) +
           ", " + std::to_string(columns.size() + 1) + (ascending ? " ASC" : " DESC");
}

void SqliteTableSource::Impl::dropOrder()
{
    dropTempTable(orderTable);
    orderTable.clear();
    orderRows = 0;
    offsetOrder.reset();
}

core::Failure SqliteTableSource::restoreFileOrder()
{
    if (!impl_->db)
        return {core::FailureKind::InvalidInput, "Source is not open"};
    // The search table and the scan hold the sort's order: they go with it,
    // and the table's total comes back.
    clearSearch();
    impl_->dropOrder();
    error_.clear();
    return {};
}

core::RefetchResult SqliteTableSource::refetch(const core::RefetchKey& key)
{
    Impl& s = *impl_;
    if (!s.db)
        return core::failedRecord<core::RefetchResult>(core::FailureKind::InvalidInput, "Source is not open");
    if (s.cancelled())
        return core::failedRecord<core::RefetchResult>(cancelledFailure());
    if (core::Failure changed = s.tableUnchanged(); changed.failed())
        return core::failedRecord<core::RefetchResult>(std::move(changed));
    core::Result<Statement> prepared = s.prepareRowRead(s.cellList(""), key);
    if (!prepared)
        return core::failedRecord<core::RefetchResult>(prepared.failure());
    sqlite3_stmt* stmt = prepared.value().get();
    if (core::Failure step = s.stepRowRead(stmt); step.failed())
        return core::failedRecord<core::RefetchResult>(std::move(step));
    if (!s.matchesColumns(stmt, 0))
        return core::failedRecord<core::RefetchResult>(core::FailureKind::SourceChanged, tableChangedText);

    core::RefetchResult result;
    // Every column, whole: the page may have shortened any of them.
    for (size_t k = 0; k < s.columns.size(); ++k) {
        result.columns.push_back(static_cast<int>(k));
        result.values.push_back(cellText(stmt, static_cast<int>(k), false));
    }
    if (!s.watch.stillHolds())
        return core::failedRecord<core::RefetchResult>(core::FailureKind::SourceChanged, kDatabaseChangedText);
    result.ok = true;
    return result;
}

} // namespace bso::parsers
