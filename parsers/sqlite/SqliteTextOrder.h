// How a sort orders a column's values on SQLite, in one ORDER BY term.
//
// SQLite's own order puts NULLs first (last when descending), then numbers,
// texts by their bytes and BLOBs. The viewer's sort instead keeps NULLs and
// empty texts after every other value in both directions, numbers as
// numbers before texts and BLOBs after them (the reverse when descending),
// and orders texts naturally or by code points (core/TextOrder.h).
//
// One ORDER BY term does it: the empty text becomes NULL, NULLS LAST puts
// NULLs at the end whichever the direction, and SQLite's own order of the
// storage classes does the rest. A rank of the classes as a term of its own
// made the sort of five million rows 1.5 times as long.
//
// The natural order goes through the SQL function bso_textkey(v): for a
// text, its collation sort key (platform/TextCollation.h) as a BLOB behind
// the byte 1, for a BLOB its bytes behind the byte 2 (so BLOBs stay after
// texts), NULL for the empty text, and a number unchanged. Being
// deterministic, it is computed once per row as the row enters SQLite's
// sorter, which then compares keys with memcmp; a collation callback
// instead would collate both texts at every comparison, some twenty times a
// row. Nothing is written to the database: functions live on the
// connection.
//
// The code points' order compares texts with the BINARY collation: their
// bytes in the database's encoding, which for UTF-8 is the code points'
// order; in a UTF-16 database it is the order of the UTF-16 bytes (of each
// unit the low byte first, in UTF-16LE), which is not.
#pragma once

#include "core/TextOrder.h"

#include <memory>
#include <string>

struct sqlite3;

namespace bso::platform {
class TextCollation;
}

namespace bso::parsers {

inline constexpr const char* kTextKeyFunctionName = "bso_textkey";

// What bso_textkey works with: the collation, opened by its owner before a
// statement calls the function (which fails without it), and the buffers of
// the collation's key and of the value returned, reused from row to row.
struct SqliteTextKeys {
    SqliteTextKeys();
    ~SqliteTextKeys();
    std::unique_ptr<platform::TextCollation> collation;
    std::string text;
    std::string key;
};

// Registers bso_textkey on the connection; `keys` must outlive it. Returns
// SQLite's result code.
int registerTextKeyFunction(sqlite3* db, SqliteTextKeys* keys);

// The ORDER BY term (without "ORDER BY") that sorts by the SQL expression
// `value` in `order`, ascending or not. The natural order needs
// bso_textkey on the connection.
std::string orderTerm(const std::string& value, bool ascending, core::TextOrder order);

} // namespace bso::parsers
