// Reading cells of a stepped statement and binding key values.
#pragma once

#include "core/TableRecords.h"

#include <sqlite3.h>

#include <string>

namespace bso::parsers {

// Page cells longer than this many bytes are shortened; refetch reads them whole.
constexpr size_t cellTextCap = 4096;

// The display text of a cell: a BLOB as "[BLOB n bytes]", a NULL as empty,
// anything else as SQLite renders it as text. With `clamp`, a text longer
// than cellTextCap is cut at a character boundary, "…" is appended and
// *clamped is set.
std::string cellText(sqlite3_stmt* stmt, int column, bool clamp, bool* clamped = nullptr);

// The value of a cell for a numeric column's cache: integers and reals as
// they are, a text that parses whole as a number, NaN otherwise.
double cellNumber(sqlite3_stmt* stmt, int column);

// The cell as a typed key value, so that refetch can bind it unchanged.
core::KeyValue cellValue(sqlite3_stmt* stmt, int column);

// Binds one key value to the 1-based parameter; returns SQLite's result code.
int bindValue(sqlite3_stmt* stmt, int index, const core::KeyValue& value);

} // namespace bso::parsers
