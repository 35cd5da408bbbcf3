// Connection helpers: opening read-only, identifier quoting and declared-type
// mapping.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqlIdentifier.h"
#include "parsers/sqlite/SqliteConnection.h"
#include "parsers/sqlite/SqliteDeclType.h"
#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace bso::parsers;
using namespace bso::parsers::testing;

namespace {

int64_t pragmaValue(sqlite3* db, const char* pragma)
{
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    // The step runs only after a successful prepare, when there is a statement to step.
    if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    // SQLite accepts a null statement here, so a failed prepare needs no branch of its own.
    sqlite3_finalize(stmt);
    return value;
}

} // namespace

TEST(SqlIdentifier, DoublesEmbeddedQuotesOnly)
{
    // The name a"b becomes a""b, and quoteIdentifier puts that between quotes as "a""b". Other
    // characters pass unchanged, even SQL comment signs and semicolons, as they mean nothing
    // inside a quoted identifier. An empty name gives just the two quotes.
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\"\"b"},
        {"two\"\"in a row", "two\"\"\"\"in a row"},
        {"\"", "\"\""},
        {"", ""},
        {"select -- x; drop", "select -- x; drop"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeSqlIdentifier(c.name), c.escaped) << c.name;
        EXPECT_EQ(quoteIdentifier(c.name), "\"" + c.escaped + "\"") << c.name;
    }
}

TEST(SqliteDeclType, MapsBySubstringInOrder)
{
    // Parts of a word count, in either case: "Point" and "INTERVAL" contain "int" and so map to
    // integer. Types without a known part, such as NUMERIC, BLOB and DATE, become strings. A null
    // type is valid input, since SQLite has no declared type for a column that is an expression.
    const struct {
        const char* declType;
        const char* mapped;
        bso::core::ColumnType type;
    } cases[] = {
        {nullptr, "string", bso::core::ColumnType::String},
        {"", "string", bso::core::ColumnType::String},
        {"INTEGER", "integer", bso::core::ColumnType::Integer},
        {"BIGINT", "integer", bso::core::ColumnType::Integer},
        {"Point", "integer", bso::core::ColumnType::Integer},
        {"INTERVAL", "integer", bso::core::ColumnType::Integer},
        {"DOUBLE PRECISION", "float", bso::core::ColumnType::Float},
        {"real", "float", bso::core::ColumnType::Float},
        {"FLOAT", "float", bso::core::ColumnType::Float},
        {"BOOLEAN", "boolean", bso::core::ColumnType::Boolean},
        {"TEXT", "string", bso::core::ColumnType::String},
        {"NUMERIC", "string", bso::core::ColumnType::String},
        {"BLOB", "string", bso::core::ColumnType::String},
        {"DATE", "string", bso::core::ColumnType::String},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so the null case gets a label of
        // its own.
        const std::string label = c.declType ? c.declType : "(null)";
        EXPECT_EQ(mapSqliteDeclType(c.declType), c.mapped) << label;
        EXPECT_EQ(declTypeToColumnType(c.declType), c.type) << label;
    }
}

TEST(OpenReadOnly, AcceptsDatabasesAndEmptyFilesWithTheSharedSettings)
{
    TempDir dir;
    runSql(dir.file("real.db"), "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    // SQLite takes a file of zero bytes for a database without tables, so this one has to open
    // like the real one.
    writeFile(dir.file("empty.db"), "");

    for (const char* name : {"real.db", "empty.db"}) {
        SqliteOpenResult opened = openReadOnly(dir.file(name));
        ASSERT_NE(opened.db, nullptr) << name << ": " << opened.error;
        EXPECT_TRUE(opened.error.empty());
        // A negative cache size is in KiB rather than pages, so this is a limit of 8000 KiB
        // whatever the page size.
        EXPECT_EQ(pragmaValue(opened.db, "PRAGMA cache_size"), -8000);
        EXPECT_EQ(pragmaValue(opened.db, "PRAGMA mmap_size"), 0);
        EXPECT_EQ(pragmaValue(opened.db, "PRAGMA temp_store"), 1); // FILE
        // Read-only: a write to the file itself is refused.
        EXPECT_EQ(sqlite3_exec(opened.db, "CREATE TABLE w(x)", nullptr, nullptr, nullptr), SQLITE_READONLY);
        // An opened connection belongs to the caller, who has to close it.
        sqlite3_close_v2(opened.db);
    }
}

TEST(OpenReadOnly, RefusesWhatIsNotAReadableDatabase)
{
    TempDir dir;
    writeFile(dir.file("text.db"), "id,name\n1,apple\n2,pear\n");
    // Computed from the index, so the bytes are the same on each run. The first byte is 0, which
    // already differs from the header a SQLite database begins with.
    std::string binary(8192, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(dir.file("binary.db"), binary);
    std::filesystem::create_directory(dir.path() / "folder.db");
    struct Case {
        std::string path;
        std::string error;
    };
    // The last path has a NUL after "text.db". Cut off at the NUL, it would name the text file and
    // fail as not a database; the error expected here shows that the whole path counts.
    std::vector<Case> cases = {
        {dir.file("text.db"), "file is not a database"},
        {dir.file("binary.db"), "file is not a database"},
        {dir.file("missing.db"), "unable to open database file"},
#ifdef _WIN32
        {dir.file("folder.db"), "unable to open database file"}, // SQLite's own text for a folder there
#else
        {dir.file("folder.db"), "disk I/O error"},
#endif
        {dir.file("text.db") + std::string(1, '\0') + "x", "unable to open database file"},
    };
    // What the folder must hold at the end, sorted by name. missing.db is not in it, because a
    // refused open must not create the file.
    std::vector<std::string> listing = {"binary.db", "folder.db", "text.db"};
#ifdef _WIN32
    // No FIFOs and no /dev/zero: a device stands for what is no disk file
    // (SQLite would read it as an empty stream).
    cases.push_back({"\\\\.\\NUL", "unable to open database file"});
#else
    // A FIFO is refused before SQLite's blocking open could wait for a
    // writer; one is kept open here so that a missing check fails the test
    // (SQLite would take the empty stream for an empty database) rather
    // than hanging it.
    const std::string fifo = dir.file("pipe.db");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening for reading and writing makes this process both ends of the FIFO, so the call itself
    // does not wait for a partner.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    cases.push_back({fifo, "unable to open database file"});
    cases.push_back({"/dev/zero", "unable to open database file"});
    // Index 2 lies between "folder.db" and "text.db", which keeps the expected names sorted.
    listing.insert(listing.begin() + 2, "pipe.db");
#endif
    for (const auto& c : cases) {
        SqliteOpenResult opened = openReadOnly(c.path);
        EXPECT_EQ(opened.db, nullptr) << c.path;
        EXPECT_EQ(opened.error, c.error) << c.path;
    }
#ifndef _WIN32
    ::close(writer);
#endif
    // Refusing never creates anything beside the path.
    EXPECT_EQ(folderListing(dir.path()), listing);
}

TEST(OpenReadOnly, ExclusiveLockIsAnErrorNotAWait)
{
    TempDir dir;
    const std::string path = dir.file("locked.db");
    runSql(path, "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
    // Opened while the file is still free, so the lock meets it only when it reads a page.
    SqliteTableSource openedBefore;
    ASSERT_TRUE(openedBefore.open(path, "t"));
    sqlite3* writer = openWritable(path);
    ASSERT_NE(writer, nullptr);
    // BEGIN EXCLUSIVE takes the lock at once and holds it until the rollback, so the opens and
    // reads in between all meet it.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr), SQLITE_OK);

    SqliteOpenResult opened = openReadOnly(path);
    EXPECT_EQ(opened.db, nullptr);
    EXPECT_EQ(opened.error, "database is locked");
    bso::core::ParseInput input;
    input.path = path;
    // The parser has to pass on the text of the failed open unchanged.
    EXPECT_EQ(SqliteParser().parse(input).error, "database is locked");
    // A source opened before the lock fails its page instead of waiting.
    EXPECT_EQ(openedBefore.first(10).error, "database is locked");

    // Ends the transaction and gives up the lock; the inserted row is not kept.
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(writer);
}

TEST(OpenReadOnly, FileNameThatLooksLikeAUriIsTakenLiterally)
{
    // SQLite reads "file:" names as URIs; this one would open an empty
    // in-memory database instead of the file that is really there.
#ifdef _WIN32
    GTEST_SKIP() << "':' and '?' cannot stand in a Windows file name, so no such file can be there";
#endif
    TempDir dir;
    const std::string name = "file:tables.db?mode=memory";
    // The full path begins with the folder and not with "file:", so SQLite creates a real file of
    // this name.
    runSql((dir.path() / name).string(), "CREATE TABLE t(a); INSERT INTO t VALUES (42);");

    const auto previous = std::filesystem::current_path();
    // The name has to be passed alone to begin with "file:", and it can be found that way only
    // from inside its folder. The current directory belongs to the whole process, so it is put
    // back before the assertion below, which could leave the test early.
    std::filesystem::current_path(dir.path());
    SqliteOpenResult opened = openReadOnly(name);
    std::filesystem::current_path(previous);

    ASSERT_NE(opened.db, nullptr) << opened.error;
    // Only the real file has the table and its 42. In an empty in-memory database the query would
    // fail and give -1.
    EXPECT_EQ(pragmaValue(opened.db, "SELECT a FROM t"), 42);
    sqlite3_close_v2(opened.db);
}
