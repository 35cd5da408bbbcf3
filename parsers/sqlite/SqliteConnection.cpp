#include "parsers/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace bso::parsers {

namespace {

// SQLite is built to accept URI file names everywhere, so a path that begins
// with "file:" would be read as a URI whose query may name another file,
// another VFS or an in-memory database. A path given to us is always a plain
// file name: "./" keeps such a relative path literal.
std::string literalFileName(const std::string& path)
{
    if (path.compare(0, 5, "file:") == 0)
        return "./" + path;
    return path;
}

// SQLite opens whatever the path names with a blocking open(): a FIFO would
// hold the caller until some writer appears, and a device would be read as
// a stream. Only regular files go to SQLite, and directories, which it
// refuses by itself; a path that names nothing is left to SQLite's own text.
// A name with a NUL byte would be cut short and name another file.
bool isOpenableKind(const std::string& fileName)
{
    if (fileName.find('\0') != std::string::npos)
        return false;
    std::error_code ec;
    const std::filesystem::path native(std::u8string(fileName.begin(), fileName.end()));
    const std::filesystem::file_status status = std::filesystem::status(native, ec);
    if (ec || !std::filesystem::exists(status))
        return true;
    return std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status);
}

// Closes a connection that failed to open fully and returns the failure.
SqliteOpenResult refuse(sqlite3* db, std::string error)
{
    if (db)
        sqlite3_close_v2(db);
    SqliteOpenResult result;
    result.error = std::move(error);
    return result;
}

} // namespace

SqliteOpenResult openReadOnly(const std::string& path)
{
    sqlite3* db = nullptr;
    const std::string fileName = literalFileName(path);
    if (!isOpenableKind(fileName))
        return refuse(nullptr, "unable to open database file");
    int rc = sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return refuse(db, db ? sqlite3_errmsg(db) : "Failed to open database");

    // Opening reads nothing; the first read of the schema proves that the file
    // is a database we can read (not text, not encrypted, not locked away).
    sqlite3_stmt* probe = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &probe, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(probe);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        std::string error = sqlite3_errmsg(db);
        sqlite3_finalize(probe);
        return refuse(db, std::move(error));
    }
    sqlite3_finalize(probe);

    // A bounded page cache, no memory-mapped reads, and temporary tables and
    // sort spills on disk so that sorting a large table does not fill memory.
    rc = sqlite3_exec(db, "PRAGMA cache_size = -8000; PRAGMA mmap_size = 0; PRAGMA temp_store = FILE",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return refuse(db, sqlite3_errmsg(db));

    SqliteOpenResult result;
    result.db = db;
    return result;
}

} // namespace bso::parsers
