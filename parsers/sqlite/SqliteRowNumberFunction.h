// The SQL function bso_rownum(): each call adds one to a counter the caller
// owns and returns it. A statement that scans a table in rowid order and
// calls it once per row learns every row's 1-based position in the table's
// natural order, in the same pass (a window function would store the whole
// table first). The caller sets the counter to 0 before each statement; the
// function is not deterministic, so SQLite evaluates it for every row.
//
// bso_scanpos(rowid) counts the same way for a scan in rowid order that may
// run as several statements, each resuming after the last rowid the one
// before read: it also records the rowid it is given, so that the owner
// learns how many rows a statement read and where the next one starts. The
// count goes on from whatever the owner set, so positions stay right across
// the statements.
#pragma once

#include <cstdint>

struct sqlite3;

namespace bso::parsers {

inline constexpr const char* kRowNumberFunctionName = "bso_rownum";
inline constexpr const char* kScanPositionFunctionName = "bso_scanpos";

// Where a scan in rowid order is: the rows it has read (the natural position
// of the last one) and the last one's rowid.
struct RowScanPosition {
    int64_t rows = 0;
    int64_t lastRowid = 0;
};

// Registers bso_rownum on the connection; `counter` must outlive it.
// Returns SQLite's result code.
int registerRowNumberFunction(sqlite3* db, int64_t* counter);

// Registers bso_scanpos on the connection; `position` must outlive it.
// Returns SQLite's result code.
int registerScanPositionFunction(sqlite3* db, RowScanPosition* position);

} // namespace bso::parsers
