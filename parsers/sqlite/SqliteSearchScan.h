// The state of a whole-table search of a table with a rowid, run in steps so
// that pages of the matches found so far are served while it runs.
//
// Each step reads the next rows in rowid order (rowid > the last one read,
// LIMIT n), numbering them as it goes, and appends its matches to the
// search table (ord, rid, nat), so the view by position grows at its end.
// Where the rowids have no gaps, a step reads the next n rowids instead,
// numbers its matches by their rowids and marks them in a view of marks
// (SqliteMarkedView.h) that stands in for the search table, at the cost of
// the SELECT itself.
// A step's n is adjusted after each step so that a step takes about
// kStepTargetMs whatever the cost of a row; the first steps are small, so
// that the first matches come at once. A step that is stopped leaves nothing
// (SQLite undoes the statement), and the next one reads the same rows again.
//
// In a sorted view the matches are marked by natural position instead, and
// the view is built in sort order, in steps too, once every row is read;
// until then its pages wait.
//
// Each step is a read of its own, so it sees the table as it is then: rows
// written by another program while the search runs are found when they lie
// ahead of the scan and missed behind it. A change of the table's columns,
// or of a file read without locks, fails the search instead.
#pragma once

#include "core/RowMatcher.h"
#include "parsers/sqlite/SqliteMarkedView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bso::parsers {

// The rowids a table holds from and to, for estimating how far a scan in
// rowid order has got when the table's row count is not known.
struct RowidRange {
    int64_t first = 0;
    int64_t last = 0;
};

// The rowid before the first of a table whose rows' rowids have no gaps,
// else none: a row's natural position is then its rowid less it.
std::optional<int64_t> rowidBaseOf(RowidRange range, int64_t rows);

// How much of a scan in rowid order is done, 0 to 1: the rows read against
// the table's when known, else the last rowid read within the range; 0
// when neither is known.
double scannedFraction(int64_t rowsRead, int64_t lastRowid, std::optional<int64_t> tableRows,
                       std::optional<RowidRange> range);

// The rows one step handles, fitted to the time the steps take.
class StepSize {
public:
    // The rows of the first step, and the least a step handles.
    static constexpr int64_t kFirstRows = 256;
    // The most rows of a step: a clock too coarse to time a step would
    // otherwise double it without end.
    static constexpr int64_t kMostRows = int64_t(1) << 22;
    static constexpr double kStepTargetMs = 30;

    int64_t rows() const { return rows_; }
    // After a step of rows() rows that took `ms`: at most twice as many, at
    // least half, towards the target time.
    void adapt(double ms);

private:
    int64_t rows_ = kFirstRows;
};

// How long a step that reads on to its matches aims to take: longer than a
// search's step, since each step prepares its statement and seeks its
// start again; still short of what a page move waiting for it would make
// felt. Past its limit it is interrupted.
constexpr double kMatchStepTargetMs = 90;
constexpr double kMatchStepLimitMs = 3 * kMatchStepTargetMs;
// The limit in force: kMatchStepLimitMs, or a shorter one a test sets so
// that a step outlasts it on any machine (zero puts it back).
double matchStepLimitMs();
void setMatchStepLimitForTesting(double ms);

struct SqliteSearchScan {
    // The view before the search, put back when the search fails.
    std::shared_ptr<const core::RowMatcher> previousMatcher;
    std::string previousTable;
    std::optional<int64_t> previousTotal;
    std::optional<int64_t> previousTableTotal;

    // Rows read so far (the natural position of the last one) and the last
    // one's rowid; no step has read a row until `begun`.
    int64_t rowsRead = 0;
    int64_t lastRowid = 0;
    bool begun = false;
    bool scanEnded = false;
    int64_t matches = 0;
    // What `scanned` is measured against.
    std::optional<int64_t> tableRows;
    std::optional<RowidRange> range;
    StepSize scanStep;
    // Rowids without gaps (as many rows as the first to the last rowid
    // span): a row's natural position is its rowid less `rowidBase`, so a
    // step reads a range of rowids, up to `rangeEnd`, and calls no function
    // for each row. A write by another connection (the database's
    // `dataVersion` as the scan began changes) ends that; the steps then
    // count the rows they read from where the ranges got to. An unsorted
    // scan that began counting, the table's rows unknown, reads ranges
    // from the step after they are told.
    std::optional<int64_t> rowidBase;
    int64_t rangeEnd = 0;
    int64_t dataVersion = 0;
    // Over rowids without gaps a step first reads on from where the last
    // one ended until it has found `matchStep` matches: no end of its own
    // to compare each row's rowid with, which costs a range step a third
    // of the scan. A stretch without enough matches that outlasts
    // kMatchStepLimitMs is interrupted (what it found is dropped); the scan
    // then goes on in range steps, which end where they are told.
    StepSize matchStep;
    bool rangesOnly = false;
    // The unsorted view's marks while the search table is a view of marks;
    // the steps that count rows write them into a table first.
    std::shared_ptr<MarkedView> view;

    // A sorted view: the matches are marked, and the rows of the ordering
    // table up to position `built` have been put in the view.
    bool ordered = false;
    int64_t orderRows = 0;
    int64_t built = 0;
    StepSize buildStep;
    // Rows in the search table.
    int64_t viewRows = 0;

    bool complete = false;
    bool stopped = false;
};

} // namespace bso::parsers
