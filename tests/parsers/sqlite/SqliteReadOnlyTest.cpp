// Whatever the viewer does with a database, the file stays exactly as it was
// and no journal or WAL file appears beside it.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#include <fstream>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace bso::parsers;
using namespace bso::parsers::testing;

TEST(SqliteReadOnly, FileUnchangedAfterListingPagingSortingAndRefetching)
{
    TempDir dir;
    const std::string path = dir.file("keep.db");
    runSql(path, R"sql(
        CREATE TABLE main_rows(id INTEGER PRIMARY KEY, t TEXT, n REAL);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
        INSERT INTO main_rows SELECT i, printf('%s-%d', hex(randomblob(4)), i), i * 0.5 FROM c;
        UPDATE main_rows SET t = (SELECT replace(hex(zeroblob(3000)), '00', 'xy')) WHERE id % 500 = 0;
        CREATE TABLE keyed(a INTEGER, b TEXT, PRIMARY KEY(a, b)) WITHOUT ROWID;
        INSERT INTO keyed SELECT id, t FROM main_rows WHERE id <= 1200;
        CREATE TABLE loose(rowid, _rowid_, oid, v);
        INSERT INTO loose SELECT id, id, id, t FROM main_rows WHERE id <= 700;
    )sql");
    const std::string bytesBefore = readFile(path);
    const std::vector<std::string> listingBefore = folderListing(dir.path());
    ASSERT_EQ(listingBefore, std::vector<std::string>{"keep.db"});

    bso::core::ParseInput input;
    input.path = path;
    ASSERT_TRUE(SqliteParser().parse(input).ok);

    {
        SqliteTableSource source;
        for (const char* table : {"keyed", "loose", "main_rows"}) {
            ASSERT_TRUE(source.open(path, table)) << source.error();
            auto first = source.first(500);
            ASSERT_TRUE(first.ok) << first.error;
            auto second = source.next(first.token, 500);
            ASSERT_TRUE(second.ok) << second.error;
            ASSERT_TRUE(source.prev(second.token, 500).ok);
            ASSERT_TRUE(source.last(500, 700).ok);
            if (!first.keys.empty()) {
                ASSERT_TRUE(source.refetch(first.keys[0]).ok);
            }
        }
        // The source is on main_rows now: sort twice, page the order, refetch.
        ASSERT_TRUE(source.sort(1, true, {})) << source.error();
        ASSERT_TRUE(source.sort(2, false, {})) << source.error();
        auto ordered = source.first(500);
        ASSERT_TRUE(ordered.ok);
        ASSERT_TRUE(source.next(ordered.token, 500).ok);
        ASSERT_TRUE(source.last(500, 3000).ok);
        ASSERT_TRUE(source.refetch(ordered.keys[0]).ok);

        EXPECT_EQ(folderListing(dir.path()), listingBefore) << "while open";
    }

    EXPECT_EQ(folderListing(dir.path()), listingBefore);
    EXPECT_TRUE(readFile(path) == bytesBefore) << "the database file changed";
}

namespace {

// A database in WAL mode, closed cleanly: nothing beside it.
std::string walDatabase(TempDir& dir, const char* name)
{
    const std::string path = dir.file(name);
    runSql(path, R"sql(
        PRAGMA journal_mode = WAL;
        CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)
        INSERT INTO t SELECT i, 'row ' || i FROM c;
    )sql");
    return path;
}

sqlite3* walWriter(const std::string& path)
{
    sqlite3* writer = openWritable(path);
    sqlite3_exec(writer, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    return writer;
}

} // namespace

TEST(SqliteReadOnly, AWalDatabaseLeavesNoFileBesideIt)
{
    // SQLite goes through a WAL whenever the header's read version (byte 19)
    // is 2, also with another write version (byte 18), as a damaged file has.
    for (const char writeVersion : {'\x02', '\x01', '\x99'}) {
        SCOPED_TRACE(int(static_cast<unsigned char>(writeVersion)));
        TempDir dir;
        const std::string path = walDatabase(dir, "wal.db");
        std::string bytes = readFile(path);
        bytes[18] = writeVersion;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const std::string bytesBefore = readFile(path);
        ASSERT_EQ(folderListing(dir.path()), std::vector<std::string> {"wal.db"});
        {
            bso::core::ParseInput input;
            input.path = path;
            ASSERT_TRUE(SqliteParser().parse(input).ok);
            SqliteTableSource source;
            ASSERT_TRUE(source.open(path, "t")) << source.error();
            const auto first = source.first(100);
            ASSERT_TRUE(first.ok) << first.error;
            ASSERT_TRUE(source.sort(1, false, {})) << source.error();
            ASSERT_TRUE(source.last(100, 1000).ok);
            ASSERT_TRUE(source.refetch(first.keys[0]).ok);
            EXPECT_EQ(folderListing(dir.path()), std::vector<std::string> {"wal.db"}) << "while open";
        }
        EXPECT_EQ(folderListing(dir.path()), std::vector<std::string> {"wal.db"});
        EXPECT_TRUE(readFile(path) == bytesBefore) << "the database file changed";
    }
}

// Rows a writer has committed but not yet copied into the database file
// live only in its WAL: the viewer shows them.
TEST(SqliteReadOnly, RowsThatLiveOnlyInAWritersWalAreShown)
{
    TempDir dir;
    const std::string path = walDatabase(dir, "live.db");
    sqlite3* writer = walWriter(path);
    ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO t SELECT id + 1000, 'new ' || id FROM t", nullptr, nullptr, nullptr),
              SQLITE_OK);
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    const auto last = source.last(10, 2000);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(last.data->rows.back()[1], "new 1000");
    sqlite3_close(writer);
}

// A writer that starts while the viewer reads a quiet WAL database: every
// page after it is either right (it holds the new rows where they belong)
// or says that the file changed; never a page of stale or torn rows.
TEST(SqliteReadOnly, AWriterThatComesWhileTheViewerPagesIsNoticed)
{
    TempDir dir;
    const std::string path = walDatabase(dir, "busy.db");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    auto page = source.first(100);
    ASSERT_TRUE(page.ok) << page.error;

    sqlite3* writer = walWriter(path);
    ASSERT_EQ(sqlite3_exec(writer, "UPDATE t SET v = 'changed ' || id", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto next = source.next(page.token, 100);
    if (next.ok)
        EXPECT_EQ(next.data->rows[0][1], "changed 101");
    else
        EXPECT_EQ(next.failure, bso::core::FailureKind::SourceChanged) << next.error;
    // The writer checkpoints and leaves: the file itself changed.
    sqlite3_close(writer);
    const auto again = source.first(100);
    if (again.ok)
        EXPECT_EQ(again.data->rows[0][1], "changed 1");
    else
        EXPECT_EQ(again.failure, bso::core::FailureKind::SourceChanged) << again.error;
    // Opened again, the viewer reads the new rows.
    SqliteTableSource reopened;
    ASSERT_TRUE(reopened.open(path, "t")) << reopened.error();
    EXPECT_EQ(reopened.first(1).data->rows[0][1], "changed 1");
}

// Read-only media, another user's folder: a WAL database there pages.
TEST(SqliteReadOnly, AWalDatabaseInAReadOnlyFolderPages)
{
#ifdef _WIN32
    GTEST_SKIP() << "a folder is made read-only here by its POSIX permissions, which Windows does not have";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root";
#endif
    TempDir dir;
    const std::string path = walDatabase(dir, "shelf.db");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    SqliteTableSource source;
    const bool opened = source.open(path, "t");
    const auto page = opened ? source.first(100) : bso::core::PageResult();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(opened) << source.error();
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(page.data->rows.size(), 100u);
}
