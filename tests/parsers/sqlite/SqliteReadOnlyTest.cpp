// Whatever the viewer does with a database, the file stays exactly as it was
// and no journal or WAL file appears beside it.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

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
