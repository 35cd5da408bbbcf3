// The whole-table search of a table with a rowid in steps; see
// SqliteSearchScan.h.
#include "parsers/sqlite/SqliteSearchScan.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteTableSourceImpl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <utility>
#include <vector>

namespace bso::parsers {

namespace {

using Clock = std::chrono::steady_clock;

// The share of a sorted search's progress that reading the rows takes; the
// rest is building the view in sort order, which costs a tenth as much.
constexpr double kSortedReadShare = 0.9;

// Steps the statement to its end, keeping each row's first column (a
// sorted view's positions; none for an INSERT); SQLite's last code.
int stepToEnd(sqlite3_stmt* stmt, std::vector<int64_t>& found)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found.push_back(sqlite3_column_int64(stmt, 0));
    return rc;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

// The share of the table read so far. With a row count it is exact; without one it takes the
// rowids as evenly spread over the range: first 1, last 1000 and lastRowid 250 give 0.25. With
// neither a count nor a range, or before the first row, the second way answers 0.
double scannedFraction(int64_t rowsRead, int64_t lastRowid, std::optional<int64_t> tableRows,
                       std::optional<RowidRange> range)
{
    if (tableRows && *tableRows > 0)
        return std::min(1.0, double(rowsRead) / double(*tableRows));
    if (!range || rowsRead == 0)
        return 0;
    // In doubles: the span of an int64 range does not fit an int64.
    const double span = double(range->last) - double(range->first) + 1;
    return std::clamp((double(lastRowid) - double(range->first) + 1) / span, 0.0, 1.0);
}

// Scales the next step by how far this one was from the target time, at most halving or doubling
// it, so that one odd timing cannot throw the size far off. A step four times too slow is halved,
// not quartered.
void StepSize::adapt(double ms)
{
    const double factor = ms > 0 ? std::clamp(kStepTargetMs / ms, 0.5, 2.0) : 2.0;
    rows_ = std::clamp(static_cast<int64_t>(double(rows_) * factor), kFirstRows, kMostRows);
}

std::optional<RowidRange> SqliteTableSource::Impl::rowidRange()
{
    // Two subqueries: SQLite finds a lone min() or max() of the rowid at
    // the edge of the table, but scans it for both in one query.
    const std::string table = " FROM main." + quoteIdentifier(tableName) + ")";
    Statement stmt = prepareStatement(db, "SELECT (SELECT min(" + rowidColumn + ")" + table + ", (SELECT max(" +
                                              rowidColumn + ")" + table);
    // An empty table gives NULL for both, which the type check turns into no range.
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER)
        return std::nullopt;
    return RowidRange{sqlite3_column_int64(stmt.get(), 0), sqlite3_column_int64(stmt.get(), 1)};
}

// Starts a search and keeps the view before it, so that abandonScan can bring it back. The new
// state is built in a local and the new table made first; a failure up to there leaves the current
// matcher, table and totals as they were.
core::Failure SqliteTableSource::Impl::beginScan(std::shared_ptr<const core::RowMatcher> newMatcher)
{
    if (scanRunning())
        abandonScan();
    forgetScan();

    SqliteSearchScan next;
    next.previousMatcher = matcher;
    next.previousTable = searchTable;
    next.previousTotal = knownTotal;
    next.previousTableTotal = tableTotal;
    // Under a filter knownTotal counts that filter's matches, so the table's own count has to come
    // from tableTotal.
    const std::optional<int64_t> rows = matcher ? tableTotal : knownTotal;
    next.ordered = !orderTable.empty();
    next.orderRows = orderRows;
    next.tableRows = next.ordered ? std::optional<int64_t>(orderRows) : rows;
    next.range = rowidRange();
    next.dataVersion = dataVersion();
    // If the rowids have no gaps, a row's natural position is its rowid less a fixed base. Matches
    // can then be found without counting the rows between them.
    if (next.tableRows && next.range) {
        next.rowidBase = rowidBaseOf(*next.range, *next.tableRows);
        next.rangeEnd = next.range->last;
    }
    const std::string name = newSearchTableName();
    if (next.rowidBase && !next.ordered) {
        core::Result<std::shared_ptr<MarkedView>> made = createMarkedView(name, *next.rowidBase);
        if (!made)
            return made.failure();
        next.view = std::move(made.value());
    } else if (core::Failure created = createViewTable(name); created.failed()) {
        return created;
    }

    matcher = std::move(newMatcher);
    searchTable = name;
    tableTotal = rows;
    knownTotal.reset();
    functions.marks.clear();
    scan = std::move(next);
    return {};
}

// The number to take from a rowid to get its position, when the range holds exactly `rows` rowids
// without a gap. Range 5 to 14 with 10 rows has span 9 and gives base 4, so rowid 5 is position 1;
// with 9 rows there is a gap and no base. The smallest int64 is turned away because the base below
// it would not fit.
std::optional<int64_t> rowidBaseOf(RowidRange range, int64_t rows)
{
    int64_t span = 0;
    if (range.first == std::numeric_limits<int64_t>::min() || __builtin_sub_overflow(range.last, range.first, &span)
        || span != rows - 1)
        return std::nullopt;
    return range.first - 1;
}

// Switches an unsorted search that began without a row count to numbering by rowid, once the count
// is known and shows no gaps. The matches already in the view's table are copied as marks into a
// new marked view, which replaces the table only when every one has been read; a failure before
// that drops the new view.
core::Failure SqliteTableSource::Impl::takeTableRows(int64_t rows)
{
    SqliteSearchScan& f = *scan;
    // Set even when there turn out to be gaps, so that scanStep tries the switch only once.
    f.tableRows = rows;
    const std::optional<int64_t> base = f.range ? rowidBaseOf(*f.range, rows) : std::nullopt;
    if (!base || dataVersion() != f.dataVersion)
        return {};
    // The matches so far, numbered by counting, are numbered by rowid alike.
    const std::string name = newSearchTableName();
    core::Result<std::shared_ptr<MarkedView>> made = createMarkedView(name, *base);
    if (!made)
        return made.failure();
    core::Result<Statement> matched = prepare("SELECT nat FROM temp." + quoteIdentifier(searchTable));
    if (!matched) {
        dropTempTable(name);
        return matched.failure();
    }
    int rc;
    while ((rc = sqlite3_step(matched.value().get())) == SQLITE_ROW)
        made.value()->marks.mark(sqlite3_column_int64(matched.value().get(), 0));
    if (rc != SQLITE_DONE) {
        core::Failure failed = statementFailure();
        dropTempTable(name);
        return failed;
    }
    dropTempTable(searchTable);
    searchTable = name;
    f.view = std::move(made.value());
    f.rowidBase = base;
    f.rangeEnd = f.range->last;
    return {};
}

// Runs one step, of reading or of building, between two checks that the database is unchanged. A
// cancelled step keeps the scan, so it can be resumed or stopped with its matches; any other
// failure brings back the view before the search.
core::SearchProgress SqliteTableSource::Impl::advanceScan()
{
    SqliteSearchScan& f = *scan;
    if (f.complete)
        return scanProgress();
    core::Failure failure = tableUnchanged();
    if (!failure.failed())
        failure = f.scanEnded ? buildStep() : scanStep();
    if (!failure.failed() && !watch.stillHolds())
        failure = {core::FailureKind::SourceChanged, kDatabaseChangedText};
    if (failure.kind == core::FailureKind::Cancelled) {
        // The step left nothing; a stop may follow and keep what the
        // steps before found.
        core::SearchProgress progress = scanProgress();
        progress.failure = failure.kind;
        progress.error = failure.text;
        return progress;
    }
    if (failure.failed()) {
        abandonScan();
        return core::failedRecord<core::SearchProgress>(std::move(failure));
    }
    // An unsorted search is done when its reading is; a sorted one also needs the whole ordering
    // table walked.
    if (f.scanEnded && (!f.ordered || f.built >= f.orderRows))
        endScan(false);
    return scanProgress();
}

// SQLite changes this number when another connection commits to the database, not for this
// connection's own writes, so filling temporary tables between steps does not disturb the
// comparison.
int64_t SqliteTableSource::Impl::dataVersion()
{
    Statement stmt = prepareStatement(db, "PRAGMA data_version");
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW)
        return -1;
    return sqlite3_column_int64(stmt.get(), 0);
}

// Prepares a read of the matching rows after `after` in rowid order. `bound` goes straight before
// the filter's condition, so it is either empty or ends in AND.
core::Result<Statement> SqliteTableSource::Impl::prepareRowidStep(const std::string& selected, const std::string& bound,
                                                                  const std::string& tail, int64_t base, int64_t after)
{
    const std::string rowid = "m." + rowidColumn;
    const std::string rows = " FROM main." + quoteIdentifier(tableName) + " m WHERE " + rowid + " > :bso_after AND " +
                             bound + matchWhere("m") + " ORDER BY " + rowid + tail;
    core::Result<Statement> prepared = prepare("SELECT " + selected + rows);
    if (!prepared)
        return prepared;
    sqlite3_stmt* stmt = prepared.value().get();
    // A statement that does not use :bso_base gets index 0 here; SQLite refuses that bind, and the
    // result is deliberately of no account.
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_base"), base);
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_after"), after);
    return prepared;
}

// Reads a fixed stretch of rowids, which without gaps is also a fixed number of rows, however few
// of them match.
core::Failure SqliteTableSource::Impl::rangeStep()
{
    SqliteSearchScan& f = *scan;
    const int64_t base = *f.rowidBase;
    const int64_t after = f.begun ? f.lastRowid : base;
    const int64_t limit = f.scanStep.rows();
    // Compared by subtraction, so that after + limit is formed only when it stays below the end.
    // With base 4, end 14 and limit 6 the steps end at 10 and then 14.
    const int64_t upTo = f.rangeEnd - after <= limit ? f.rangeEnd : after + limit;
    const std::string rowid = "m." + rowidColumn;
    core::Result<Statement> prepared
        = prepareRowidStep(rowid + " - :bso_base", rowid + " <= :bso_upto AND ", "", base, after);
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_upto"), upTo);

    const Clock::time_point start = Clock::now();
    std::vector<int64_t> found;
    const int rc = stepToEnd(stmt, found);
    if (rc != SQLITE_DONE)
        return statementFailure();
    f.matches += int64_t(found.size());
    // An unsorted search marks its own view directly; a sorted one collects in the shared marks,
    // from which the building steps make the view. Marking waits until the statement has ended, so
    // a failed step leaves nothing behind.
    SqliteRowMarks& marks = f.view ? f.view->marks : functions.marks;
    for (const int64_t at : found)
        marks.mark(at);
    if (!f.ordered)
        f.viewRows = f.matches;
    f.rowsRead = upTo - base;
    f.lastRowid = upTo;
    f.begun = true;
    f.scanEnded = upTo >= f.rangeEnd;
    f.scanStep.adapt(msSince(start));
    return {};
}

namespace {

std::atomic<double> testMatchStepLimitMs {0};

} // namespace

// Zero or less, as at the start, means the built-in limit.
double matchStepLimitMs()
{
    const double set = testMatchStepLimitMs;
    return set > 0 ? set : kMatchStepLimitMs;
}

void setMatchStepLimitForTesting(double ms) { testMatchStepLimitMs = ms; }

// Reads on until it has a set number of matches, however many rows that takes, under a time limit.
// `done` comes back false when the limit cut it short, and the caller then runs a range step from
// the same place.
core::Failure SqliteTableSource::Impl::matchStep(bool& done)
{
    SqliteSearchScan& f = *scan;
    const int64_t base = *f.rowidBase;
    const int64_t after = f.begun ? f.lastRowid : base;
    const int64_t limit = f.matchStep.rows();
    core::Result<Statement> prepared = prepareRowidStep("m." + rowidColumn, "", " LIMIT :bso_limit", base, after);
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_limit"), limit);

    const Clock::time_point start = Clock::now();
    deadlinePassed = false;
    stepDeadline = start + std::chrono::microseconds(static_cast<int64_t>(matchStepLimitMs() * 1000));
    std::vector<int64_t> found;
    const int rc = stepToEnd(stmt, found);
    stepDeadline.reset();
    // Both the deadline and a cancel end the statement with the same code, so a cancel is ruled
    // out before the interrupt is put down to the deadline.
    if (rc == SQLITE_INTERRUPT && deadlinePassed && !cancelled()) {
        // Too few matches ahead for this step: what it found is dropped,
        // and range steps read those rows again.
        f.rangesOnly = true;
        done = false;
        return {};
    }
    if (rc != SQLITE_DONE)
        return statementFailure();
    const auto matched = int64_t(found.size());
    // A step that found its matches ended at the last of them.
    const int64_t last = matched == limit ? found.back() : f.rangeEnd;
    f.matches += matched;
    SqliteRowMarks& marks = f.view ? f.view->marks : functions.marks;
    for (const int64_t at : found)
        marks.mark(at - base);
    if (!f.ordered)
        f.viewRows = f.matches;
    f.rowsRead = last - base;
    f.lastRowid = last;
    f.begun = true;
    f.scanEnded = matched < limit || last >= f.rangeEnd;
    // Timed against its own target.
    f.matchStep.adapt(msSince(start) * StepSize::kStepTargetMs / kMatchStepTargetMs);
    done = true;
    return {};
}

// Picks the way to read the next rows. While the rowids have no gaps and no other connection has
// written, positions come from rowids, by a match step first and range steps once one has run out
// of time. Otherwise the rows are counted one by one as they are read.
core::Failure SqliteTableSource::Impl::scanStep()
{
    SqliteSearchScan& f = *scan;
    if (!f.rowidBase && !f.ordered && !f.tableRows && tableTotal) {
        if (core::Failure taken = takeTableRows(*tableTotal); taken.failed())
            return taken;
    }
    if (f.rowidBase && dataVersion() == f.dataVersion) {
        if (!f.rangesOnly) {
            bool done = false;
            core::Failure failed = matchStep(done);
            if (failed.failed() || done)
                return failed;
        }
        return rangeStep();
    }
    // The counting statement appends to a real table, so the marks have to be written out as rows
    // first. Dropping the base below keeps the scan on counting from here on.
    if (f.view) {
        if (core::Failure written = writeMarkedView(); written.failed())
            return written;
    }
    f.rowidBase.reset();
    const int64_t limit = f.scanStep.rows();
    const std::string rowid = "m." + rowidColumn;
    // The LIMIT keeps SQLite from merging the subquery into the statement
    // around it: the position function runs once for each row read, in
    // rowid order, and the matches come out in that order.
    const std::string rows = "(SELECT " + rowid + " AS r, " + kScanPositionFunctionName + "(" + rowid + ") AS n, " +
                             matchCall("m") + " AS h FROM main." + quoteIdentifier(tableName) + " m" +
                             (f.begun ? " WHERE " + rowid + " > :bso_after" : std::string()) + " ORDER BY " +
                             rowid + " LIMIT :bso_limit) s";
    core::Result<Statement> prepared
        = prepare(f.ordered ? "SELECT s.n FROM " + rows + " WHERE s.h"
                            : "INSERT INTO temp." + quoteIdentifier(searchTable) + "(rid,nat) SELECT s.r, s.n FROM " +
                                  rows + " WHERE s.h");
    if (!prepared)
        return prepared.failure();
    sqlite3_stmt* stmt = prepared.value().get();
    // Named: the filter's values are numbered before them.
    if (f.begun)
        sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_after"), f.lastRowid);
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":bso_limit"), limit);

    // The count goes on from the rows already read, so a step after 5000 rows numbers its first
    // row 5001.
    functions.scanPosition = {f.rowsRead, f.lastRowid};
    const Clock::time_point start = Clock::now();
    // A sorted view's matches are marked once the step has succeeded.
    std::vector<int64_t> found;
    const int rc = stepToEnd(stmt, found);
    if (rc != SQLITE_DONE)
        return statementFailure();

    // Rows read, not matches: the position function runs for rows that fail the filter too.
    const int64_t read = functions.scanPosition.rows - f.rowsRead;
    f.matches += f.ordered ? int64_t(found.size()) : sqlite3_changes64(db);
    for (const int64_t position : found)
        functions.marks.mark(position);
    if (!f.ordered)
        f.viewRows = f.matches;
    f.rowsRead = functions.scanPosition.rows;
    f.lastRowid = functions.scanPosition.lastRowid;
    // A flag rather than a test of lastRowid, since 0 and negative numbers are valid rowids.
    f.begun = f.begun || read > 0;
    // Fewer rows than the LIMIT means the table ended. A table that ends exactly on it takes one
    // more step, which reads nothing.
    f.scanEnded = read < limit;
    f.scanStep.adapt(msSince(start));
    return {};
}

// Turns the marked view into an ordinary table of the same rows in the same order. The old view is
// dropped only after the copy has succeeded, so a failure leaves it in use.
core::Failure SqliteTableSource::Impl::writeMarkedView()
{
    SqliteSearchScan& f = *scan;
    const std::string name = newSearchTableName();
    if (core::Failure created = createViewTable(name); created.failed())
        return created;
    core::Failure copied = run("INSERT INTO temp." + quoteIdentifier(name) + "(rid,nat) SELECT rid, nat FROM temp."
                               + quoteIdentifier(searchTable) + " ORDER BY ord");
    if (copied.failed()) {
        dropTempTable(name);
        return copied;
    }
    dropTempTable(searchTable);
    searchTable = name;
    f.view.reset();
    return {};
}

// Walks the next slice of the ordering table and appends its marked rows, so the view grows in
// sort order. The size adapts to the rows walked, not to those kept.
core::Failure SqliteTableSource::Impl::buildStep()
{
    SqliteSearchScan& f = *scan;
    const int64_t upTo = std::min(f.orderRows, f.built + f.buildStep.rows());
    const Clock::time_point start = Clock::now();
    const core::Result<int64_t> added = appendMarked(searchTable, f.built, upTo);
    if (!added)
        return added.failure();
    f.viewRows += added.value();
    f.built = upTo;
    f.buildStep.adapt(msSince(start));
    return {};
}

// Makes the new view final: the one before it is dropped, so there is no going back from here. The
// shared marks can go too, as a sorted view is now in its table and a marked view has its own.
void SqliteTableSource::Impl::endScan(bool stopped)
{
    SqliteSearchScan& f = *scan;
    f.complete = true;
    f.stopped = stopped;
    knownTotal = f.viewRows;
    dropTempTable(f.previousTable);
    f.previousTable.clear();
    f.previousMatcher.reset();
    functions.marks.clear();
}

core::SearchProgress SqliteTableSource::Impl::stopScan()
{
    SqliteSearchScan& f = *scan;
    if (f.complete)
        return scanProgress();
    // An unsorted view already holds its matches. A sorted one may not be built at all yet, so the
    // rest of the ordering table is walked here in one go.
    if (f.ordered) {
        // The view of what was marked, in sort order.
        const core::Result<int64_t> added = appendMarked(searchTable, f.built, f.orderRows);
        if (!added) {
            abandonScan();
            return core::failedRecord<core::SearchProgress>(added.failure());
        }
        f.viewRows += added.value();
        f.built = f.orderRows;
    }
    endScan(true);
    return scanProgress();
}

core::SearchProgress SqliteTableSource::Impl::scanProgress() const
{
    const SqliteSearchScan& f = *scan;
    core::SearchProgress progress;
    const double read = f.scanEnded ? 1.0 : scannedFraction(f.rowsRead, f.lastRowid, f.tableRows, f.range);
    progress.scanned = read;
    if (f.ordered) {
        const double built = f.orderRows > 0 ? double(f.built) / double(f.orderRows) : (f.scanEnded ? 1.0 : 0.0);
        // With half the rows read and nothing built this gives 0.9 * 0.5 + 0.1 * 0 = 0.45.
        progress.scanned = kSortedReadShare * read + (1 - kSortedReadShare) * built;
    }
    // While a sorted search runs, the matches found can be ahead of the rows in its view; once
    // complete, the view's rows are what counts.
    progress.matches = static_cast<uint64_t>(f.complete ? f.viewRows : f.matches);
    progress.complete = f.complete;
    progress.stopped = f.stopped;
    return progress;
}

// Drops the search's table and puts back the matcher, table and totals kept by beginScan. The
// table must be dropped before searchTable is overwritten, or its name would be lost.
void SqliteTableSource::Impl::abandonScan()
{
    if (!scan)
        return;
    SqliteSearchScan f = std::move(*scan);
    scan.reset();
    functions.marks.clear();
    dropTempTable(searchTable);
    matcher = std::move(f.previousMatcher);
    searchTable = std::move(f.previousTable);
    knownTotal = f.previousTotal;
    tableTotal = f.previousTableTotal;
}

// Lets go of the scan's record but keeps its view as the current one. The earlier table still
// exists only if the scan had not completed, as endScan drops it.
void SqliteTableSource::Impl::forgetScan()
{
    if (!scan)
        return;
    if (!scan->complete)
        dropTempTable(scan->previousTable);
    scan.reset();
    functions.marks.clear();
}

// Gives a search a new sort order without reading its rows again: the matches become marks, the
// view starts over as an empty table, and building walks the new order from its beginning.
// Reading, if not yet ended, goes on from where it was.
core::Failure SqliteTableSource::Impl::orderScanBySort(int64_t rows)
{
    SqliteSearchScan& f = *scan;
    if (!f.ordered) {
        // The matches found so far become marks.
        functions.marks.clear();
        if (core::Failure failed = markRowsOf(searchTable); failed.failed()) {
            functions.marks.clear();
            return failed;
        }
    }
    const std::string name = newSearchTableName();
    if (core::Failure created = createViewTable(name); created.failed()) {
        // A search that was sorted already has its matches only in these marks, so they must
        // survive the failure.
        if (!f.ordered)
            functions.marks.clear();
        return created;
    }
    dropTempTable(searchTable);
    searchTable = name;
    // With the view gone, later match and range steps put their marks into the shared set.
    f.view.reset();
    f.ordered = true;
    f.orderRows = rows;
    f.tableRows = rows;
    f.built = 0;
    f.viewRows = 0;
    f.buildStep = StepSize();
    // The view before the search was in the old order: a failure from here
    // on goes back to every row in the new one.
    dropTempTable(f.previousTable);
    f.previousTable.clear();
    f.previousMatcher.reset();
    f.previousTotal = rows;
    f.previousTableTotal.reset();
    return {};
}

} // namespace bso::parsers
