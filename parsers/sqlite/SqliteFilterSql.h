// The filter's conditions as SQL over their columns, so that SQLite decides
// most rows itself and calls back only where it cannot be exact.
//
// Each condition becomes an expression that is 0 or 1 (never NULL) and
// means what RowMatcher means on the cell's display text (a NULL is empty,
// a BLOB its placeholder, a REAL as SQLite writes it). Values reach the SQL
// only as named parameters (:bso_c<i>_...), bound by bindFilter after every
// prepare of a statement that holds them; no text of the user's is ever
// part of the SQL.
//
// What is native:
// - empty: NULL or '' by type and bytes, under any column collation;
// - number ranges: integers and reals compared as numbers. A REAL shows
//   15 significant digits, so a value within 1e-13 of an end (relative) is
//   not trusted to the comparison and goes to the condition function, which
//   reads the display text; so does a TEXT cell, which reads as a number when
//   its text is one. `+column` strips the column's affinity, so that a
//   number is never compared as text; text lies above every number and a
//   BLOB above text, which sorts them out with two comparisons;
// - an exact cell and ranges of dates or of texts by code point, on a
//   database of UTF-8 texts: the display text's bytes compared as BLOBs.
// Everything else (contains, patterns, the natural order, BLOB cells, any
// text comparison on a UTF-16 database, where the parameter would be
// converted) calls bso_cond(i, cell): whether condition i accepts the
// cell, its negation left to the SQL.
//
// SQLite (3.40) evaluates both sides of AND and OR where a value is wanted,
// as in the search's select lists, so the expressions are CASE chains: the
// common answer comes first and the function runs only when it decides.
#pragma once

#include "core/RowMatcher.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

namespace bso::parsers {

inline constexpr const char* kConditionFunctionName = "bso_cond";

// A value the filter's SQL binds, by name.
struct FilterParameter {
    enum class Type { Real, Text, Blob };
    std::string name;
    Type type = Type::Real;
    double real = 0;
    std::string bytes;
};

struct FilterSql {
    // An expression that is 1 for the rows the matcher accepts, else 0.
    std::string sql;
    // The same as a WHERE condition, faster there (it may be NULL).
    std::string where;
    std::vector<FilterParameter> parameters;
};

// How the filter names a column: as stored (for native comparisons) and as
// shown (a BLOB as its placeholder, for the functions).
struct FilterColumn {
    std::string stored;
    std::string shown;
};

// The SQL of the matcher's conditions, then `ownRule` (the match function's
// call, empty for a matcher without a rule of its own) last. `column`
// names a column by index; a condition's column must exist (the caller
// checks). `utf16`: the database keeps its texts in UTF-16.
FilterSql filterSql(const core::RowMatcher& matcher, const std::function<FilterColumn(size_t)>& column,
                    const std::string& ownRule, bool utf16);

// Whether the statement holds parameters of a filter's SQL.
bool holdsFilterParameters(sqlite3_stmt* stmt);

// Binds the parameters the statement holds; SQLite's result code.
int bindFilter(sqlite3_stmt* stmt, const std::vector<FilterParameter>& parameters);

} // namespace bso::parsers
