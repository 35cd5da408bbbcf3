// Every SQLite connection of the program is opened here: read-only, proven
// to be a readable database, and with the same cache and temporary-storage
// settings.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace bso::parsers {

struct SqliteOpenResult;
SqliteOpenResult openReadOnly(const std::string& path);

// A database in WAL mode that no program is writing (no "-wal" file beside
// it) is read with SQLite's immutable flag: no lock, and no "-shm" or "-wal"
// file made beside it, so the viewer leaves no trace and reads from
// read-only folders. What that relies on is checked before each result is
// trusted: the file's size and modification time as at open, and no "-wal"
// file. Once a writer comes, the connection must be opened again (normally,
// as a "-wal" then exists) and what it read since the change discarded.
class SqliteImmutableWatch {
public:
    // A watch that never fails: for connections opened normally.
    SqliteImmutableWatch() = default;

    bool watching() const { return watching_; }
    // Whether the file is still as it was when the connection opened.
    bool stillHolds() const;

private:
    friend SqliteOpenResult openReadOnly(const std::string& path);

    bool watching_ = false;
    std::string path_;
    uint64_t size_ = 0;
    int64_t modified_ = 0;
};

struct SqliteOpenResult {
    // The open connection, owned by the receiver (close with
    // sqlite3_close_v2); null on failure.
    sqlite3* db = nullptr;
    // Failure text; empty on success.
    std::string error;
    SqliteImmutableWatch watch;
};

// The text of a result read from a database that changed underneath.
inline constexpr const char* kDatabaseChangedText = "Database file changed while it was being read";

// path is UTF-8. Never throws; a refused file comes back with SQLite's text
// ("unable to open database file", "file is not a database", ...).
SqliteOpenResult openReadOnly(const std::string& path);

} // namespace bso::parsers
