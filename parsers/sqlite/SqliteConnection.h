// Every SQLite connection of the program is opened here: read-only, proven
// to be a readable database, and with the same cache and temporary-storage
// settings.
#pragma once

#include <string>

struct sqlite3;

namespace bso::parsers {

struct SqliteOpenResult {
    // The open connection, owned by the receiver (close with
    // sqlite3_close_v2); null on failure.
    sqlite3* db = nullptr;
    // Failure text; empty on success.
    std::string error;
};

// path is UTF-8. Never throws; a refused file comes back with SQLite's text
// ("unable to open database file", "file is not a database", ...).
SqliteOpenResult openReadOnly(const std::string& path);

} // namespace bso::parsers
