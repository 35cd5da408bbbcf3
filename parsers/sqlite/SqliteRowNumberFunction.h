// The SQL function bso_rownum(): each call adds one to a counter the caller
// owns and returns it. A statement that scans a table in rowid order and
// calls it once per row learns every row's 1-based position in the table's
// natural order, in the same pass (a window function would store the whole
// table first). The caller sets the counter to 0 before each statement; the
// function is not deterministic, so SQLite evaluates it for every row.
#pragma once

#include <cstdint>

struct sqlite3;

namespace bso::parsers {

inline constexpr const char* kRowNumberFunctionName = "bso_rownum";

// Registers the function on the connection; `counter` must outlive it.
// Returns SQLite's result code.
int registerRowNumberFunction(sqlite3* db, int64_t* counter);

} // namespace bso::parsers
