// The SQL function bso_match(cell, ...): 1 when a RowMatcher's cell rules
// accept the display text of any of its arguments, 0 otherwise. A NULL reads
// as empty text and a BLOB as "[BLOB n bytes]", as pages show them, so a
// filter in SQL finds exactly the rows a filter of the page would.
//
// bso_cond(i, cell) does the same for the matcher's condition i alone and
// without its negation, which the filter's SQL applies (SqliteFilterSql.h):
// the part of a condition that SQL cannot decide exactly.
#pragma once

#include "core/RowMatcher.h"

#include <functional>

struct sqlite3;

namespace bso::parsers {

inline constexpr const char* kMatchFunctionName = "bso_match";

// Registers the function on the connection; it asks `matcher` for the rules
// in force at each call (none: it answers 0). Returns SQLite's result code.
int registerMatchFunction(sqlite3* db, std::function<const core::RowMatcher*()> matcher);

// Registers bso_cond the same way; a condition the matcher does not have is
// an SQL error.
int registerConditionFunction(sqlite3* db, std::function<const core::RowMatcher*()> matcher);

} // namespace bso::parsers
