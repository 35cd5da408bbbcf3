#include "parsers/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// Windows' file status sees no devices or pipes ("NUL", "\\.\pipe\..."): they
// seem to name nothing. An open handle tells: true for a disk file or a
// directory, and for what cannot be opened (left to SQLite's own text).
bool isDiskFileOrNothing(const std::filesystem::path& native)
{
    const HANDLE handle = CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return disk;
}
#endif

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
    if (ec || !std::filesystem::exists(status)) {
#ifdef _WIN32
        return isDiskFileOrNothing(native);
#else
        return true;
#endif
    }
    return std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status);
}

constexpr const char* kWalSuffix = "-wal";
// SQLite reads a database through a WAL when byte 19 of its header (the
// read version) is 2, whatever byte 18 (the write version) says.
constexpr size_t kReadVersionOffset = 19;
constexpr char kWalVersion = 2;

std::filesystem::path nativePath(const std::string& fileName)
{
    return std::filesystem::path(std::u8string(fileName.begin(), fileName.end()));
}

bool inWalMode(const std::string& fileName)
{
    std::ifstream in(nativePath(fileName), std::ios::binary);
    char header[kReadVersionOffset + 1] = {};
    if (!in.read(header, sizeof header))
        return false;
    return header[kReadVersionOffset] == kWalVersion;
}

bool exists(const std::string& fileName)
{
    std::error_code ec;
    return std::filesystem::exists(nativePath(fileName), ec);
}

bool stampOf(const std::string& fileName, uint64_t& size, int64_t& modified)
{
    std::error_code ec;
    const auto native = nativePath(fileName);
    size = std::filesystem::file_size(native, ec);
    if (ec)
        return false;
    const auto time = std::filesystem::last_write_time(native, ec);
    if (ec)
        return false;
    modified = static_cast<int64_t>(time.time_since_epoch().count());
    return true;
}

// A URI naming the file exactly, with the immutable flag: every byte that
// is not plainly safe in a path is percent-encoded, so no part of the name
// can add a parameter.
std::string immutableUri(const std::string& fileName)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(nativePath(fileName), ec);
    const std::u8string bytes = (ec ? nativePath(fileName) : absolute).generic_u8string();
    // A drive letter's path ("C:/data") is written after a slash, as URIs
    // name them.
    std::string uri = !bytes.empty() && bytes.front() != u8'/' ? "file:/" : "file:";
    for (const char8_t c : bytes) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
                          || c == '-' || c == '_' || c == '.' || c == '~';
        if (safe) {
            uri.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned>(c));
            uri += escaped;
        }
    }
    return uri + "?immutable=1";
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

bool SqliteImmutableWatch::stillHolds() const
{
    if (!watching_)
        return true;
    uint64_t size = 0;
    int64_t modified = 0;
    return !exists(path_ + kWalSuffix) && stampOf(path_, size, modified) && size == size_ && modified == modified_;
}

SqliteOpenResult openReadOnly(const std::string& path)
{
    sqlite3* db = nullptr;
    const std::string fileName = literalFileName(path);
    if (!isOpenableKind(fileName))
        return refuse(nullptr, "unable to open database file");
    SqliteImmutableWatch watch;
    std::string target = fileName;
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    // The stamp is taken before the WAL mode is read, so a writer that comes
    // in between is caught by the first check.
    if (stampOf(fileName, watch.size_, watch.modified_) && !exists(fileName + kWalSuffix) && inWalMode(fileName)) {
        watch.watching_ = true;
        watch.path_ = fileName;
        target = immutableUri(fileName);
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(target.c_str(), &db, flags, nullptr);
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
    result.watch = watch;
    return result;
}

} // namespace bso::parsers
