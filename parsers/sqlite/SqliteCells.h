// Reading cells of a stepped statement and binding key values.
#pragma once

#include "core/TableRecords.h"

#include <sqlite3.h>

#include <string>

namespace bso::parsers {

// A BLOB is shown as kBlobTextStart, its size in bytes, kBlobTextEnd.
inline constexpr const char* kBlobTextStart = "[BLOB ";
inline constexpr const char* kBlobTextEnd = " bytes]";

// Page cells longer than this many bytes are shortened; refetch reads them whole.
constexpr size_t cellTextCap = 4096;
// What the texts of one page may take at most. Only pages of more than 65,536
// cells reach it at the full cap (500 rows of 132 columns, 3,000 rows of 22);
// they get a smaller cap, so no table can make one page take gigabytes.
constexpr size_t pageTextBudget = size_t(256) << 20;

// The per-cell cap for a page: cellTextCap unless the page's cells at that cap
// would exceed pageTextBudget; then the budget shared by all cells, at least 16.
size_t pageCellCap(int pageRows, int columnCount);

// The display text of a cell: a BLOB as "[BLOB n bytes]", a NULL as empty,
// anything else as SQLite renders it as text. With `clamp`, a text longer
// than `cap` is cut at a character boundary, "…" is appended and *clamped is
// set.
std::string cellText(sqlite3_stmt* stmt, int column, bool clamp, bool* clamped = nullptr,
                     size_t cap = cellTextCap);

// The value of a cell for a numeric column's cache: integers and reals as
// they are, a text that parses whole as a number, NaN otherwise.
double cellNumber(sqlite3_stmt* stmt, int column);

// The cell as a typed key value, so that refetch can bind it unchanged.
core::KeyValue cellValue(sqlite3_stmt* stmt, int column);

// Binds one key value to the 1-based parameter; returns SQLite's result code.
int bindValue(sqlite3_stmt* stmt, int index, const core::KeyValue& value);

} // namespace bso::parsers
