// The state of one open table of a SqliteTableSource, replaced as a whole by
// every open. Private to the source's own files.
//
// Its functions fail one way: a core::Failure, or a core::Result when they
// also make something, with the kind decided where SQLite answered (an
// interrupted statement is Cancelled, a table that changed SourceChanged).
// The public operations turn them into their result records with
// core::failedRecord; nothing keeps a failure's text on the side.
//
// Its 20 fields (the connection, the table's shape, the order, the search
// and the profile in force) are kept in one record because every open replaces them
// together; the SQL functions' shared state is already one of them.
#pragma once

#include "core/Result.h"
#include "core/RowMatcher.h"
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteFilterSql.h"
#include "parsers/sqlite/SqliteMarkedView.h"
#include "parsers/sqlite/SqliteProfileRun.h"
#include "parsers/sqlite/SqliteRowMarks.h"
#include "parsers/sqlite/SqliteRowNumberFunction.h"
#include "parsers/sqlite/SqliteRowStream.h"
#include "parsers/sqlite/SqliteSearchScan.h"
#include "parsers/sqlite/SqliteStatement.h"
#include "parsers/sqlite/SqliteTableSource.h"
#include "parsers/sqlite/SqliteTextOrder.h"

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bso::parsers {

// Pages and refetches fail with this once the table's columns differ from
// those learned at open; opening the table again reads the new ones.
inline constexpr const char* tableChangedText = "Table structure changed while it was being read";

// What a source's work that the token stopped fails with.
inline core::Failure cancelledFailure()
{
    return {core::FailureKind::Cancelled, "Cancelled"};
}

// The WHERE condition that names one row, with the values it binds.
struct RowCondition {
    std::string sql;
    std::vector<core::KeyValue> parameters;
};

// The state the source's SQL functions share with its statements; each is
// set before a statement that uses its function runs.
struct SqlFunctionState {
    // The counter of the row-number function; 0 before each statement that
    // numbers rows.
    int64_t rowNumberCounter = 0;
    // Where the running scan in rowid order is (bso_scanpos).
    RowScanPosition scanPosition;
    // The matches of a search being put in sort order (bso_marked).
    SqliteRowMarks marks;
    // The collation of the natural order (bso_textkey), opened by the first
    // sort that needs it.
    SqliteTextKeys textKeys;
    // The search tables that are views of marks (bso_view), by name.
    MarkedViews views;
};

struct SqliteTableSource::Impl {
    explicit Impl(std::shared_ptr<core::CancelToken> token);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    sqlite3* db = nullptr;
    // What an immutable connection relies on, checked before each page and
    // refetch is trusted.
    SqliteImmutableWatch watch;
    // Polled by every operation and the progress callback; holds the
    // connection's interrupt while it is open.
    std::shared_ptr<core::CancelToken> token;
    std::string tableName;
    // "rowid", "_rowid_" or "oid" when that alias addresses the rows.
    std::string rowidColumn;
    // The temporary ordering table while the table is sorted: (ord, rid,
    // nat), with nat the row's 1-based position in the natural order.
    std::string orderTable;
    // Its rows: the table's when it was sorted.
    int64_t orderRows = 0;
    // The order of a sorted table without rowid (a view, say), which has no
    // key to build an ordering table from: its pages are read by offset
    // through an ORDER BY (offsetOrderBy).
    struct OffsetOrder {
        size_t column = 0;
        bool ascending = true;
        core::TextOrder text = core::TextOrder::Natural;
    };
    std::optional<OffsetOrder> offsetOrder;
    // The whole-table search in force, and for a table with a rowid the
    // temporary table of its matches in view order (ord, rid, nat), or a
    // view of marks with those columns.
    std::shared_ptr<const core::RowMatcher> matcher;
    std::string searchTable;
    // The rows of the table while a search makes knownTotal the matches'.
    std::optional<int64_t> tableTotal;
    // The database's text encoding is UTF-16; unknown until asked.
    std::optional<bool> utf16Texts;
    std::vector<core::ColumnMeta> columns;
    // Primary-key columns of a table without usable rowid, in key order, as
    // (index in columns, name).
    std::vector<std::pair<int, std::string>> keyColumns;
    std::optional<int64_t> knownTotal;
    // What the connection's own SQL functions read and write.
    SqlFunctionState functions;
    // The search running in steps over a table with a rowid, kept once it
    // has ended until it is cleared or replaced.
    std::optional<SqliteSearchScan> scan;
    // Told how far a sort has got, and while a sort runs what that is
    // measured against and the last share told.
    std::function<void(double)> sortProgress;
    struct SortMeter {
        std::optional<int64_t> tableRows;
        std::optional<RowidRange> range;
        double told = 0;
    };
    std::optional<SortMeter> sortMeter;
    // The column profile being made or made, over the view in force; its
    // statement stays open between steps, so it goes before anything that
    // writes or drops the temporary tables (a sort, a search, a clear).
    std::unique_ptr<SqliteProfileRun> profileRun;
    // The save's stream of the view, while one runs; its statement is reset
    // between steps, and it goes with the view it reads.
    std::unique_ptr<SqliteRowStream> stream;

    // Opening: the connection, then the table's columns and how its rows
    // are addressed. A failed open leaves no table behind (abandonOpen).
    core::Failure openTable(const std::string& path, const std::string& table);
    core::Failure connect(const std::string& path);
    core::Failure readColumns();
    core::Failure findRowid();
    core::Failure findKeyColumns();
    void abandonOpen();
    void closeDb();

    static int progress(void* impl);
    // While set, a statement still running at this time is interrupted and
    // `deadlinePassed` says so.
    std::optional<std::chrono::steady_clock::time_point> stepDeadline;
    bool deadlinePassed = false;
    // The progress callback is installed with the connection; only a
    // clean-up that must not be cancelled removes it, for its statement.
    void installProgress();
    void removeProgress();
    bool cancelled() const;
    // The kind of the connection's latest error: an interrupted statement
    // was cancelled, anything else is a read failure.
    core::FailureKind engineFailure() const;
    // The table's rowids with their natural positions, in rowid order, as a
    // subquery of columns (r, n); the caller sets scanPosition to zero.
    std::string numberedRows(const std::string& extraColumns) const;
    // The first and last rowid of the table; none when it is empty or they
    // cannot be read.
    std::optional<RowidRange> rowidRange();
    // Tells sortProgress how far the running sort has got, from the rows
    // it has read and then the rows it has written.
    void tellSortProgress();
    // Tells sortProgress `done`, when it is set.
    void tellSort(double done);
    // Sorting (SqliteTableSourceSort.cpp): a new ordering table, filled and
    // put in force; on failure the order before stays.
    core::Failure sortBy(size_t column, bool ascending, core::TextOrder order);
    core::Failure fillOrderTable(const std::string& name, size_t column, const std::string& orderBy);
    // Opens the collation of bso_textkey unless it is open.
    core::Failure openTextKeys();
    core::Failure useOrderTable(const std::string& name);
    // The ORDER BY of a page read by offset (over the subquery `s` that
    // numberedByOffset makes) in the order in force (or its
    // reverse); empty in the natural order. Rows of equal value keep their
    // natural positions, in the same direction.
    std::string offsetOrderBy(bool reversed = false) const;
    // Back to the natural order: the ordering table, or the offset order,
    // goes.
    void dropOrder();
    // Prepared with the values of the search's SQL bound, where it holds
    // them.
    core::Result<Statement> prepare(const std::string& sql);
    // For the opening steps: prepared, unless the token asks to stop.
    core::Result<Statement> prepareUnlessCancelled(const std::string& sql);
    // Runs a statement without rows; its failure as statementFailure says.
    core::Failure run(const std::string& sql);
    // Whether a statement over the table still yields the columns learned at
    // open, followed by `extra` columns of its own.
    bool matchesColumns(sqlite3_stmt* stmt, int extra) const;
    // Whether the table still has the columns learned at open: SourceChanged
    // when they differ, the engine's failure when it cannot be read.
    core::Failure tableUnchanged();
    // The table's columns of `alias` (none: unqualified) for a page or a
    // refetch, under their own names: a BLOB as its placeholder text, made
    // from its type and length alone so that SQLite never loads it; the key
    // columns of a table without rowid as they are, to refetch by.
    std::string cellList(const std::string& alias) const;
    // The text a page shows for `column`: itself, or a BLOB's placeholder.
    static std::string shownCell(const std::string& column);

    // The WHERE condition that names the row of `key` (by rowid, else by
    // the key columns); InvalidInput when the key names none.
    core::Result<RowCondition> rowCondition(const core::RefetchKey& key) const;
    // Prepares "SELECT <what> FROM the table WHERE <the row's condition>"
    // with the key's values bound.
    core::Result<Statement> prepareRowRead(const std::string& what, const core::RefetchKey& key);
    // Steps a row read onto its row; the row gone is a change of the source.
    core::Failure stepRowRead(sqlite3_stmt* stmt);
    // A read that SQLite refused, as a change of the file when it changed.
    core::Failure readFailure() const;
    // The first `wanted` bytes of the BLOB in `column` of the key's row, of
    // `blobBytes` in all.
    core::Result<std::string> readBlobHead(const core::RefetchKey& key, int column, size_t wanted,
                                           uint64_t blobBytes);
    // The whole value in `column` of the key's row as text; a text of a
    // table with rowid is refused unread when it is over the copy budget.
    core::Result<std::string> readWholeValue(const core::RefetchKey& key, int column, bool text);
    // Whether the database keeps its texts in UTF-16 (asked once).
    bool storesUtf16();

    // The table that orders the view by position: the matches, else the
    // sort order; empty for the natural order.
    const std::string& viewTable() const { return searchTable.empty() ? orderTable : searchTable; }
    // The call of the match function over the search's columns of `alias`,
    // each as a page shows it (a BLOB is matched by its placeholder, unread);
    // empty when the matcher has no rule of its own.
    std::string ownRuleCall(const std::string& alias) const;
    // The search's SQL over the columns of `alias`: its conditions, then its
    // own rule (SqliteFilterSql.h), with the values prepare() binds.
    FilterSql filter(const std::string& alias) const;
    // The filter as a value (for a select list), and as a WHERE condition.
    std::string matchCall(const std::string& alias) const;
    std::string matchWhere(const std::string& alias) const;
    // InvalidInput when a condition names a column the table does not have;
    // else learns the text encoding the filter's SQL depends on.
    core::Failure checkFilter(const core::RowMatcher& newMatcher);
    // Fills a new search table from the view order. On failure the kind is
    // taken when the statement fails, before the clean-up runs another.
    core::Failure buildSearchTable();
    // A new name for a search table, and the empty table made under it.
    static std::string newSearchTableName();
    core::Failure createViewTable(const std::string& name);
    // A view of marks under `name`, empty, for rowids of `rowidBase` + n.
    core::Result<std::shared_ptr<MarkedView>> createMarkedView(const std::string& name, int64_t rowidBase);
    // Drops a temporary table or view of marks (none when the name is
    // empty); never cancelled, and a failure leaves only temp space behind.
    void dropTempTable(const std::string& name);
    // The failure of the statement just run: cancelled when the cancel
    // check asks it, else the engine's.
    core::Failure statementFailure();
    // Appends to `table` the marked rows among positions after..upTo of the
    // ordering table, in sort order; returns the rows added.
    core::Result<int64_t> appendMarked(const std::string& table, int64_t after, int64_t upTo);
    // The rows the match function accepts, for a table paged by offset.
    core::Result<int64_t> countMatches();
    // Marks the natural positions held in `table`.
    core::Failure markRowsOf(const std::string& table);
    // The search in force, complete, put in the order of a new ordering
    // table of `rows` rows.
    core::Failure reorderSearch(int64_t rows);

    // A stream of the view is offered (a table with a rowid), and the
    // statement it steps (SqliteTableSourceStream.cpp).
    bool streams() const;
    std::string streamSelect() const;
    core::Failure prepareStream();

    // The statement that reads the shown values of `column` over the view:
    // the table's rows, or the matches of the search in force.
    std::string profileSelect(size_t column) const;

    // The search in steps (SqliteSearchScan.cpp).
    bool scanRunning() const { return scan && !scan->complete; }
    core::Failure beginScan(std::shared_ptr<const core::RowMatcher> newMatcher);
    core::SearchProgress advanceScan();
    core::SearchProgress stopScan();
    core::SearchProgress scanProgress() const;
    // A running scan ends and the view before it comes back.
    void abandonScan();
    // The scan's state goes; the view in force stays.
    void forgetScan();
    // A running scan's matches are put in the order of a new ordering
    // table of `rows` rows: marked, and the view built when the scan ends.
    core::Failure orderScanBySort(int64_t rows);
    core::Failure scanStep();
    // The table's rows told to a counting scan: over rowids without gaps it
    // reads ranges from here on and its matches so far become marks.
    core::Failure takeTableRows(int64_t rows);
    // The running scan's view of marks becomes a search table.
    core::Failure writeMarkedView();
    // The statement of a step over rowids without gaps from past `after`:
    // it selects `selected` of the matches, which the step marks (in the
    // view of marks, or for a sorted view's build). `bound` ends its WHERE clause's own part
    // and `tail` follows its ORDER BY.
    core::Result<Statement> prepareRowidStep(const std::string& selected, const std::string& bound,
                                             const std::string& tail, int64_t base, int64_t after);
    // A step over a range of rowids without gaps (SqliteSearchScan::rowidBase).
    core::Failure rangeStep();
    // A step over rowids without gaps up to a number of matches; false in
    // `done` when it was interrupted and left nothing.
    core::Failure matchStep(bool& done);
    // SQLite's data_version of the connection: it changes when another
    // connection writes the database; -1 when it cannot be read.
    int64_t dataVersion();
    core::Failure buildStep();
    void endScan(bool stopped);

    core::PageResult fetch(int pageRows, int direction, const core::PageToken& token, int64_t tail);
    core::PageResult fetchOrdered(int pageRows, int direction, const core::PageToken& token, int64_t tail);
    core::PageResult fetchNatural(int pageRows, int direction, const core::PageToken& token, int64_t tail);
    // Reads a page from a statement whose columns are the table's, then the
    // rowid, ordering position and natural position (ordered), the rowid
    // (natural order), or without rowid the natural position (numbered).
    core::PageResult read(sqlite3_stmt* stmt, int pageRows, bool reverse, int64_t rowOffset, bool ordered,
                          bool numbered = false);
};

} // namespace bso::parsers
