// Opening a table and reading its pages in the three addressing modes.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteCells.h"
#include "parsers/sqlite/SqliteParser.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <fstream>
#include <limits>

using namespace bso::parsers;
using namespace bso::parsers::testing;
using bso::core::PageResult;
using bso::core::PageToken;

namespace {

// 1234 rows whose rowids are the even numbers 2..2468 (gaps on purpose, so
// that positions and rowids differ) and n = rowid / 2.
std::string evenRowidTable(const std::string& path)
{
    // Row i gets id 2i, n = i and r = i / 4, so i = 1 gives (2, 1, 0.25, 'row 1') and i = 1234
    // gives (2468, 1234, 308.5, 'row 1234'). Tests compute expected ids and numeric cache values
    // from these formulas, so a change here has to be carried into their literals.
    runSql(path, R"sql(
        CREATE TABLE items(id INTEGER PRIMARY KEY, n INTEGER, r REAL, t TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1234)
        INSERT INTO items SELECT 2 * i, i, i / 4.0, 'row ' || i FROM c;
    )sql");
    // Returning the path lets a caller build the database and name it in one initializer.
    return path;
}

// Both ends are included: range(2, 1000, 2) holds 500 values. A negative step counts down, and the
// step must not be 0 when from is at or beyond to, since the loop would then not end.
std::vector<int64_t> range(int64_t from, int64_t to, int64_t step = 1)
{
    std::vector<int64_t> values;
    for (int64_t v = from; step > 0 ? v <= to : v >= to; v += step)
        values.push_back(v);
    return values;
}

} // namespace

// Opens tables that differ in how a row can be addressed: by a rowid alias that no column covers,
// by a declared key, or by position alone. The addressing shows from outside in canRefetch(),
// while sorting and searching are offered for every case.
TEST(SqliteTableSourceOpen, LearnsColumnsTypesAndAddressing)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    // A column named rowid, _rowid_ or oid, in any letter case, hides that alias in SQL. SQLite
    // also lets PRIMARY KEY columns of an ordinary table hold NULL, and NULLs count as distinct,
    // so keyed_nullable's key cannot identify a row. NOT NULL in keyed rules that out, and WITHOUT
    // ROWID implies it for wr's key.
    runSql(path, R"sql(
        CREATE TABLE flags(rowid TEXT, ok BOOLEAN, d DOUBLE PRECISION, x);
        INSERT INTO flags VALUES ('not the rowid', 1, 0.5, NULL);
        CREATE TABLE hidden(rowid, _rowid_, OID, v);
        INSERT INTO hidden VALUES (1, 2, 3, 'v');
        CREATE TABLE keyed(rowid, _rowid_, oid, b INTEGER NOT NULL, a TEXT NOT NULL, PRIMARY KEY(b, a));
        CREATE TABLE keyed_nullable(rowid, _rowid_, oid, b, a, PRIMARY KEY(b, a));
        CREATE TABLE wr(a TEXT, b INTEGER, v, PRIMARY KEY(b, a)) WITHOUT ROWID;
        CREATE TABLE empty(x);
    )sql");

    const struct {
        std::string table;
        std::vector<std::string> names;
        // False where neither a free rowid alias nor a key without NULLs is there to find the row
        // again.
        bool canRefetch;
    } cases[] = {
        {"items", {"id", "n", "r", "t"}, true},
        {"flags", {"rowid", "ok", "d", "x"}, true},          // "_rowid_" addresses the rows
        {"hidden", {"rowid", "_rowid_", "OID", "v"}, false}, // every alias hidden, no key
        {"keyed", {"rowid", "_rowid_", "oid", "b", "a"}, true},
        {"keyed_nullable", {"rowid", "_rowid_", "oid", "b", "a"}, false},
        {"wr", {"a", "b", "v"}, true},
        {"empty", {"x"}, true},
    };
    for (const auto& c : cases) {
        SqliteTableSource source;
        ASSERT_TRUE(source.open(path, c.table)) << c.table << ": " << source.error();
        EXPECT_TRUE(source.error().empty());
        std::vector<std::string> names;
        for (const auto& column : source.columns())
            names.push_back(column.name);
        EXPECT_EQ(names, c.names) << c.table;
        EXPECT_TRUE(source.canSort()) << c.table << ": by rowid, else by offset";
        EXPECT_EQ(source.canRefetch(), c.canRefetch) << c.table;
        EXPECT_TRUE(source.canSearch()) << "every table can be filtered";
        EXPECT_FALSE(source.isIndexable());
        // Opening does not count the rows. The total stays unknown until setKnownTotal() or last()
        // supplies one.
        EXPECT_FALSE(source.rowCount().has_value());
    }

    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "flags"));
    using bso::core::ColumnType;
    ASSERT_EQ(source.columns().size(), 4u);
    // The declared type decides: TEXT gives String, BOOLEAN gives Boolean, DOUBLE PRECISION gives
    // Float, and the column x without a declared type falls back to String.
    EXPECT_EQ(source.columns()[0].type, ColumnType::String);
    EXPECT_EQ(source.columns()[1].type, ColumnType::Boolean);
    EXPECT_EQ(source.columns()[2].type, ColumnType::Float);
    EXPECT_EQ(source.columns()[3].type, ColumnType::String);
    // The real column named rowid is shown; the key is the hidden rowid.
    const PageResult page = source.first(10);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(page.data->rows[0][0], "not the rowid");
    ASSERT_EQ(page.keys.size(), 1u);
    // SQLite numbers the first row of a fresh table 1, so this value can come from the hidden
    // rowid and not from the text in the column of that name.
    EXPECT_EQ(page.keys[0].rowid, 1);
}

// The expected texts are SQLite's own messages, passed on through error(). A changed wording there
// or in how the table is looked up shows up here.
TEST(SqliteTableSourceOpen, FailuresCarryTheirText)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    writeFile(dir.file("text.db"), "a,b\n1,2\n");
    // SQLite takes a zero-byte file for a database without tables, so this case fails at the table
    // lookup and not as a file that is no database.
    writeFile(dir.file("empty.db"), "");

    // missing.db is never created, so its case also shows that opening does not create a file. The
    // last name carries a quote and SQL text; the message repeats it whole, which shows it was
    // looked up as one name.
    const struct {
        std::string path;
        std::string table;
        std::string error;
    } cases[] = {
        {path, "nope", "no such table: main.nope"},
        {dir.file("empty.db"), "t", "no such table: main.t"},
        {dir.file("text.db"), "t", "file is not a database"},
        {dir.file("missing.db"), "t", "unable to open database file"},
        {path, "items\" WHERE 0 --", "no such table: main.items\" WHERE 0 --"},
    };
    for (const auto& c : cases) {
        SqliteTableSource source;
        EXPECT_FALSE(source.open(c.path, c.table)) << c.table;
        EXPECT_EQ(source.error(), c.error) << c.table;
        EXPECT_TRUE(source.columns().empty());
        // After a failed open a page request gets the same answer as on a source that was never
        // opened.
        EXPECT_EQ(source.first(10).error, "Invalid source or page size");
    }

    // A failed open after a good one leaves nothing of the old table behind.
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "items"));
    // Without a total set here the rowCount() check below would pass even if open() kept old
    // state, because a freshly opened table has no total anyway.
    source.setKnownTotal(1234);
    EXPECT_FALSE(source.open(path, "nope"));
    EXPECT_TRUE(source.columns().empty());
    EXPECT_FALSE(source.rowCount().has_value());
    EXPECT_FALSE(source.canSort());
}

TEST(SqliteTableSourceOpen, CancelledOpenFailsAndTheCheckSurvivesReopening)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    SqliteTableSource source;
    bool cancel = true;
    // The flag is captured by reference, so the test turns cancelling on and off without
    // installing the check again.
    source.setCancelCheck([&cancel] { return cancel; });
    EXPECT_FALSE(source.open(path, "items"));
    EXPECT_EQ(source.error(), "Cancelled");
    // Still installed after the reopen: the next read stops too.
    cancel = false;
    ASSERT_TRUE(source.open(path, "items"));
    cancel = true;
    // The second open succeeded with the flag off, so this error can come only from a check that
    // open() left in place.
    EXPECT_EQ(source.first(10).error, "Cancelled");
}

// Walks the table by rowid: next() continues after the token's lastKey, prev() stops before its
// firstKey, and last() works out its size from the total. Since rowids are twice the row's
// position, a mix-up of the two gives wrong values here.
TEST(SqliteTableSourceKeyset, RequestsReturnTheRightRows)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "items"));

    // first: rowids 2..1000, one look-ahead row says more follow.
    const PageResult first = source.first(500);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(pageInts(first, 0), range(2, 1000, 2));
    EXPECT_TRUE(first.hasMore);
    EXPECT_TRUE(first.token.valid);
    EXPECT_EQ(first.token.firstKey, 2);
    EXPECT_EQ(first.token.lastKey, 1000);
    // In this mode the keys carry the place in the table, and the offset stays 0.
    EXPECT_EQ(first.token.rowOffset, 0);
    ASSERT_EQ(first.keys.size(), 500u);
    EXPECT_EQ(first.keys[499].rowid, 1000);
    ASSERT_EQ(first.clamped.size(), 500u);
    // clamped has one entry per row and in it one flag per column, hence four for items.
    EXPECT_EQ(first.clamped[0], std::vector<bool>(4, false));
    // 0 stands for an unknown total in the page data, while rowCount() reports the same state as
    // an empty optional.
    EXPECT_EQ(first.data->totalRows, 0u);

    // next: after rowid 1000.
    const PageResult second = source.next(first.token, 500);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(pageInts(second, 0), range(1002, 2000, 2));
    EXPECT_TRUE(second.hasMore);

    // previous: the 500 rows before rowid 1002, read backwards, shown forwards.
    const PageResult back = source.prev(second.token, 500);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(pageInts(back, 0), range(2, 1000, 2));
    // For a page read backwards hasMore still speaks of the rows after it. This page starts at the
    // table's first row, yet rows follow it.
    EXPECT_TRUE(back.hasMore);
    // Rows are fetched from rowid 1000 down to 2, so rows, keys and the numeric cache all have to
    // be turned round together or they would no longer belong to one another.
    EXPECT_EQ(back.keys.front().rowid, 2);
    EXPECT_EQ(back.data->numeric.byColumn.at(1).front(), 1.0); // numeric cache reversed too
    // Column 2 is r. The last row has rowid 1000, so i = 500 and r = 500 / 4 = 125.
    EXPECT_EQ(back.data->numeric.byColumn.at(2).back(), 125.0);

    // last with total 1234: the remainder of 234 rows, nothing after.
    const PageResult last = source.last(500, 1234);
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(pageInts(last, 0), range(2002, 2468, 2));
    EXPECT_FALSE(last.hasMore);
    EXPECT_EQ(last.data->totalRows, 1234u);
    // last() keeps the total it was given, so later calls can report it.
    EXPECT_EQ(source.rowCount(), 1234);

    // previous from the first page: an empty page that cannot move on.
    const PageResult before = source.prev(first.token, 500);
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_TRUE(before.data->rows.empty());
    // An empty page has no first or last key to continue from, so its token is marked invalid and
    // the next request with it is refused.
    EXPECT_FALSE(before.token.valid);
    EXPECT_EQ(source.next(before.token, 500).error, "Invalid page token");

    // next past the end and next at the largest key: empty, not an error.
    PageToken end = last.token;
    EXPECT_TRUE(source.next(end, 500).data->rows.empty());
    // No rowid can be larger than this one. A lower bound formed as lastKey + 1 would overflow
    // here, so the request has to end as an empty page.
    end.lastKey = std::numeric_limits<int64_t>::max();
    const PageResult beyond = source.next(end, 500);
    ASSERT_TRUE(beyond.ok);
    EXPECT_TRUE(beyond.data->rows.empty());
}

// Sizes around a page of 500 rows, where the look-ahead row and the remainder decide. With 500
// rows there is no 501st to find, so hasMore is false; with 501 there is one, and the last page
// holds 501 % 500 = 1 row.
TEST(SqliteTableSourceKeyset, PageBoundaries)
{
    TempDir dir;
    const std::string path = dir.file("sizes.db");
    runSql(path, R"sql(
        CREATE TABLE r500(x); CREATE TABLE r501(x); CREATE TABLE r0(x); CREATE TABLE r1000(x);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)
        INSERT INTO r1000 SELECT i FROM c;
        INSERT INTO r500 SELECT x FROM r1000 WHERE x <= 500;
        INSERT INTO r501 SELECT x FROM r1000 WHERE x <= 501;
    )sql");

    const struct {
        std::string table;
        size_t firstRows;
        bool hasMore;
        std::optional<int64_t> total;
        size_t lastRows;
    } cases[] = {
        {"r500", 500, false, 500, 500},
        {"r501", 500, true, 501, 1},
        {"r0", 0, false, 0, 0},       // total 0: last is first
        {"r1000", 500, true, 1000, 500}, // remainder 0: a full last page
    };
    for (const auto& c : cases) {
        SqliteTableSource source;
        ASSERT_TRUE(source.open(path, c.table)) << source.error();
        const PageResult first = source.first(500);
        ASSERT_TRUE(first.ok) << c.table;
        EXPECT_EQ(first.data->rows.size(), c.firstRows) << c.table;
        EXPECT_EQ(first.hasMore, c.hasMore) << c.table;
        // A token is valid exactly when the page has a row to take its keys from.
        EXPECT_EQ(first.token.valid, c.firstRows > 0) << c.table;
        const PageResult last = source.last(500, c.total);
        ASSERT_TRUE(last.ok) << c.table << ": " << last.error;
        EXPECT_EQ(last.data->rows.size(), c.lastRows) << c.table;
        EXPECT_FALSE(last.hasMore) << c.table;
        // back() needs a row, so the empty table is left out of the value check.
        if (c.lastRows > 0) {
            // x runs from 1 without gaps, so the value in the final row equals the number of rows.
            // This shows that the page really ends at the table's end and not merely that its size
            // is right.
            EXPECT_EQ(std::stoll(last.data->rows.back()[0]), *c.total) << c.table;
        }
    }
}

TEST(SqliteTableSourceKeyset, RejectedRequests)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    SqliteTableSource closed;
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "items"));
    // A usable token, so that the size 3001 case can fail for its size alone.
    PageToken valid;
    valid.valid = true;
    valid.firstKey = valid.lastKey = 2;

    // The requests run while this array is being filled, before the loop looks at any result. Each
    // one is refused, and the source is still usable for the calls after the loop.
    const struct {
        const char* label;
        PageResult page;
        const char* error;
    } cases[] = {
        {"never opened", closed.first(500), "Invalid source or page size"},
        {"size 0", source.first(0), "Invalid source or page size"},
        {"size 3001", source.next(valid, 3001), "Invalid source or page size"},
        {"default token next", source.next(PageToken{}, 500), "Invalid page token"},
        {"default token prev", source.prev(PageToken{}, 500), "Invalid page token"},
        {"last without total", source.last(500, std::nullopt), "Last page requires a known total and valid size"},
        {"last negative total", source.last(500, -1), "Last page requires a known total and valid size"},
        {"last size 0", source.last(0, 10), "Last page requires a known total and valid size"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.page.ok) << c.label;
        EXPECT_EQ(c.page.error, c.error) << c.label;
    }
    // 1 and 3000 are the smallest and largest accepted page sizes; 0 and 3001 above lie just
    // outside.
    EXPECT_TRUE(source.first(3000).ok);
    EXPECT_TRUE(source.first(1).ok);

    // A negative total counts as unknown instead of being stored.
    source.setKnownTotal(-5);
    EXPECT_FALSE(source.rowCount().has_value());
    source.setKnownTotal(7);
    EXPECT_EQ(source.rowCount(), 7);
    // The total is taken as given: the page reports 7 although the table holds 1234 rows. Whoever
    // calls setKnownTotal() has to supply the right number.
    EXPECT_EQ(source.first(10).data->totalRows, 7u);
}

TEST(SqliteTableSourceKeyset, CancelBetweenRowsStopsThePage)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("items.db"));
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "items"));
    int polls = 0;
    // Installed after open() so that opening uses up none of the polls. The first three polls let
    // the read go on and the fourth and later ones stop it, which lands inside the page and not
    // before it.
    source.setCancelCheck([&polls] { return ++polls > 3; });
    const PageResult page = source.first(500);
    EXPECT_FALSE(page.ok);
    // Stopped either between rows or inside the statement by the progress callback.
    EXPECT_TRUE(page.error == "Cancelled" || page.error == "interrupted") << page.error;
}

// A table without rowids is paged by position, so the token's rowOffset does the work here. b =
// (1235 - i) / 2 gives 617 for i = 1 and 616 for both i = 2 and i = 3; a is 'x' for even and 'y'
// for odd i, which keeps the pairs (b, a) unique.
TEST(SqliteTableSourceOffset, WithoutRowidPagesInKeyOrder)
{
    TempDir dir;
    const std::string path = dir.file("wr.db");
    // Key position 1 is b, 2 is a: pages run in (b, a) order whatever the
    // insertion order, and every row carries both key values in that order.
    runSql(path, R"sql(
        CREATE TABLE wr(a TEXT, v INTEGER, b INTEGER, PRIMARY KEY(b, a)) WITHOUT ROWID;
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1234)
        INSERT INTO wr SELECT CASE i % 2 WHEN 0 THEN 'x' ELSE 'y' END, i, (1235 - i) / 2 FROM c ORDER BY random();
    )sql");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "wr"));

    // Compares neighbouring rows by b (column 2), then by a (column 0). The cells are text, so b
    // goes through stoll: as text "10" would sort before "9".
    auto expectKeyOrder = [](const PageResult& page) {
        for (size_t i = 1; i < page.data->rows.size(); ++i) {
            const auto& p = page.data->rows[i - 1];
            const auto& q = page.data->rows[i];
            EXPECT_TRUE(std::stoll(p[2]) < std::stoll(q[2]) || (p[2] == q[2] && p[0] < q[0]));
        }
    };

    const PageResult first = source.first(500);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.data->rows.size(), 500u);
    EXPECT_TRUE(first.hasMore);
    EXPECT_EQ(first.token.rowOffset, 0);
    // Both keys stay 0 in offset mode, since there is no rowid to put in them.
    EXPECT_EQ(first.token.firstKey, 0);
    EXPECT_EQ(first.token.lastKey, 0);
    expectKeyOrder(first);
    ASSERT_EQ(first.keys.size(), 500u);
    ASSERT_EQ(first.keys[0].keyValues.size(), 2u);
    // Key values follow the key's order (b, a) and not the column order (a, v, b), and keep their
    // SQL type: b is an integer and a is text.
    EXPECT_EQ(std::get<int64_t>(first.keys[0].keyValues[0]), std::stoll(first.data->rows[0][2]));
    EXPECT_EQ(std::get<std::string>(first.keys[0].keyValues[1]), first.data->rows[0][0]);
    EXPECT_FALSE(first.keys[0].rowid.has_value());

    // The offset-mode next after the page at offset 500 reads offset 1000.
    const PageResult second = source.next(first.token, 500);
    const PageResult third = source.next(second.token, 500);
    ASSERT_TRUE(third.ok) << third.error;
    EXPECT_EQ(third.token.rowOffset, 1000);
    // 1234 - 1000 = 234 rows are left for the third page.
    EXPECT_EQ(third.data->rows.size(), 234u);
    EXPECT_FALSE(third.hasMore);
    expectKeyOrder(third);
    EXPECT_EQ(third.data->rows.back()[2], "617");

    const PageResult back = source.prev(third.token, 500);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.token.rowOffset, 500);
    // Going back must give the very rows that going forward gave, which holds only if both
    // directions use the same fixed order.
    EXPECT_EQ(back.data->rows, second.data->rows);
    EXPECT_TRUE(back.hasMore);

    const PageResult last = source.last(500, 1234);
    ASSERT_TRUE(last.ok);
    // The remainder 1234 % 500 = 234 puts the last page at offset 1234 - 234 = 1000, the same
    // place that next() reached.
    EXPECT_EQ(last.token.rowOffset, 1000);
    EXPECT_EQ(last.data->rows, third.data->rows);

    // Copied from a good token so that only the offset is out of range. Adding 500 to a value 100
    // below the largest int64_t would overflow, so the request is refused before the sum is used.
    PageToken beyond = first.token;
    beyond.rowOffset = std::numeric_limits<int64_t>::max() - 100;
    EXPECT_EQ(source.next(beyond, 500).error, "Page offset overflow");
}

TEST(SqliteTableSourceOffset, NullableKeyPagesInStorageOrderWithoutKeys)
{
    TempDir dir;
    const std::string path = dir.file("nk.db");
    runSql(path, R"sql(
        CREATE TABLE nk(rowid, _rowid_, oid, b, a, PRIMARY KEY(b, a));
        INSERT INTO nk VALUES (0, 0, 0, 3, 'c'), (0, 0, 0, 1, 'a'), (0, 0, 0, NULL, 'b');
    )sql");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "nk"));
    const PageResult page = source.first(100);
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.data->rows.size(), 3u);
    // Column 4 is a. The rows come back as inserted, c, a, b, and not in the order of the declared
    // key.
    EXPECT_EQ(page.data->rows[0][4], "c");
    EXPECT_EQ(page.data->rows[2][4], "b");
    // With the three aliases hidden and a key that may be NULL there is nothing to identify a row
    // by, so no keys are handed out and a refetch has nothing valid to pass.
    EXPECT_TRUE(page.keys.empty());
    EXPECT_EQ(source.refetch(bso::core::RefetchKey{}).error, "Invalid refetch key");
    // Without keys it still sorts, by offset.
    ASSERT_TRUE(source.sort(4, true, {}).ok);
    const PageResult sorted = source.first(100);
    ASSERT_TRUE(sorted.ok) << sorted.error;
    ASSERT_EQ(sorted.data->rows.size(), 3u);
    EXPECT_EQ(sorted.data->rows[0][4], "a");
    EXPECT_EQ(sorted.data->rows[2][4], "c");
    // Row numbers are 1-based places in the natural order. The rows were inserted as c, a, b, so
    // sorting to a, b, c gives 2, 3, 1.
    EXPECT_EQ(sorted.rowNumbers, (std::vector<int64_t>{2, 3, 1}));
}

TEST(SqliteTableSourceCells, TextsBlobsNullsAndNumbers)
{
    TempDir dir;
    const std::string path = dir.file("cells.db");
    // hex(zeroblob(n)) is n pairs of '00', and replace() turns every pair into the given text:
    // 1667 times the 3-byte '€' makes 5001 bytes, and 2048 times 'ab'-sized text makes 4096.
    // Column affinity also matters: '+2.5' and '+12' are stored as numbers, while 'inf', '1,5' and
    // 'x' stay text.
    runSql(path, R"sql(
        CREATE TABLE cells(label TEXT, t TEXT, f REAL, i INTEGER);
        INSERT INTO cells VALUES
          ('long 3-byte', (SELECT replace(hex(zeroblob(1667)), '00', '€')), 'inf', 7),
          ('4000 bytes', (SELECT replace(hex(zeroblob(2000)), '00', 'ab')), '1,5', '+12'),
          ('4096 bytes', (SELECT replace(hex(zeroblob(2048)), '00', 'cd')), NULL, 'x'),
          ('4097 bytes', (SELECT replace(hex(zeroblob(2048)), '00', 'cd')) || 'e', '+2.5', 1e3),
          ('empty blob', zeroblob(0), 2, NULL),
          ('blob', x'010203', 0.25, 9223372036854775807),
          ('null', NULL, x'00', -3);
    )sql");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "cells"));
    const PageResult page = source.first(100);
    ASSERT_TRUE(page.ok) << page.error;
    const auto& rows = page.data->rows;
    ASSERT_EQ(rows.size(), 7u);

    // 5001 bytes of 3-byte characters: cut at 4095, the last whole character.
    EXPECT_EQ(rows[0][1].size(), 4095u + 3u);
    // The cap is 4096 bytes and 4096 / 3 leaves a remainder, so 1365 whole characters fit, 4095
    // bytes. The mark added after them is itself 3 bytes in UTF-8.
    EXPECT_EQ(rows[0][1].substr(4095), "…");
    EXPECT_EQ(rows[0][1].substr(4092, 3), "€");
    EXPECT_TRUE(page.clamped[0][1]);
    EXPECT_FALSE(page.clamped[0][0]);
    EXPECT_EQ(rows[1][1].size(), 4000u);
    EXPECT_FALSE(page.clamped[1][1]);
    // Exactly 4096 bytes still fit; the next row, one byte longer, is cut and gets the mark.
    EXPECT_EQ(rows[2][1].size(), 4096u);
    EXPECT_FALSE(page.clamped[2][1]);
    EXPECT_EQ(rows[3][1], rows[2][1] + "…");
    EXPECT_TRUE(page.clamped[3][1]);
    EXPECT_EQ(rows[4][1], "[BLOB 0 bytes]");
    EXPECT_EQ(rows[5][1], "[BLOB 3 bytes]");
    // NULL is shown as an empty cell, which sets it apart from the empty BLOB two rows above.
    EXPECT_EQ(rows[6][1], "");
    // The largest int64_t has to come through digit for digit; a detour through double would round
    // it to 9223372036854775808.
    EXPECT_EQ(rows[5][3], "9223372036854775807");
    EXPECT_EQ(rows[3][3], "1000"); // INTEGER affinity stores 1e3 as 1000
    EXPECT_EQ(rows[5][2], "0.25");

    // Numeric cache of the REAL column: text that parses whole, else NaN.
    const auto& f = page.data->numeric.byColumn.at(2);
    ASSERT_EQ(f.size(), 7u);
    EXPECT_TRUE(std::isinf(f[0]) && f[0] > 0);
    EXPECT_TRUE(std::isnan(f[1])); // "1,5"
    EXPECT_TRUE(std::isnan(f[2])); // NULL
    EXPECT_EQ(f[3], 2.5);          // "+2.5"
    EXPECT_EQ(f[4], 2.0);
    EXPECT_TRUE(std::isnan(f[6])); // BLOB
    const auto& i = page.data->numeric.byColumn.at(3);
    EXPECT_EQ(i[1], 12.0);         // stored as integer by affinity
    EXPECT_TRUE(std::isnan(i[2])); // "x"
    EXPECT_EQ(i[6], -3.0);
    // The TEXT columns get no numeric cache at all, not one filled with NaN.
    EXPECT_EQ(page.data->numeric.byColumn.count(0), 0u);
    EXPECT_EQ(page.data->numeric.byColumn.count(1), 0u);
}

TEST(SqliteTableSourceCells, VeryWidePagesShareAPageBudget)
{
    // Each entry is rows and columns, then the expected cap in bytes. The budget of 256 MiB is
    // 268,435,456 bytes: over 1,000,000 cells it gives 268, over 6,000,000 it gives 44, and 65,500
    // cells at 4096 bytes still fit. Zero rows keep the full cap, so nothing is divided by zero.
    const std::pair<std::pair<int, int>, size_t> caps[] = {
        {{500, 20}, 4096},   // an ordinary page keeps the full cap
        {{500, 131}, 4096},  // 65,500 cells: still within the budget
        {{500, 2000}, 268},  // 256 MiB over a million cells
        {{3000, 2000}, 44},
        {{0, 10}, 4096},
    };
    for (const auto& [shape, cap] : caps)
        EXPECT_EQ(pageCellCap(shape.first, shape.second), cap) << shape.first << "x" << shape.second;

    // 200 text columns at 3,000 rows a page: every cell is cut at 447 bytes.
    TempDir dir;
    // The cap follows from the page size asked for and not from the rows found: 3000 * 200 =
    // 600,000 cells give 447 bytes. The two rows actually present would, counted as 400 cells,
    // leave these 1000-byte texts whole.
    const std::string path = dir.file("wide.db");
    std::string create = "CREATE TABLE wide(c0 TEXT";
    std::string values = "INSERT INTO wide SELECT t";
    for (int i = 1; i < 200; ++i) {
        create += ", c" + std::to_string(i) + " TEXT";
        values += ", t";
    }
    // The first INSERT makes one row, and the second copies the table into itself to make two.
    runSql(path, create + ");" + "WITH x(t) AS (SELECT replace(hex(zeroblob(500)), '00', 'ab')) " + values
                     + " FROM x; INSERT INTO wide SELECT * FROM wide;");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "wide"));
    const PageResult page = source.first(3000);
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.data->rows.size(), 2u);
    std::string prefix;
    while (prefix.size() < 447)
        prefix += "ab";
    // 447 is odd, so the loop overshoots to 448 bytes and this trims the last 'b'. The text is
    // plain ASCII, so the cut needs no step back to a character boundary.
    prefix.resize(447);
    EXPECT_EQ(page.data->rows[1][199], prefix + "…");
    EXPECT_TRUE(page.clamped[1][199]);
    // Refetch still reads the whole text.
    ASSERT_FALSE(page.keys.empty());
    const auto full = source.refetch(page.keys[1]);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.values[199].size(), 1000u);
}

TEST(SqliteTableSourceNames, HostileTableAndColumnNamesAreReadNotExecuted)
{
    TempDir dir;
    const std::string path = dir.file("names.db");
    // Names with quotes, spaces, a keyword, comment openers and non-ASCII letters. sqlitex lacks
    // the underscore of SQLite's reserved sqlite_ prefix, so it is an ordinary table; a LIKE
    // pattern with an unescaped underscore would take it for an internal one.
    const std::vector<std::string> tables = {"we\"ird", "with space", "select", "a--b; DROP TABLE x",
                                             "naïve ünïcode", "sqlitex", "x/*y", "\"\""};
    // The table x is the target of the DROP TABLE held in one of the names; the end of the test
    // checks that it is still there.
    std::string script = "CREATE TABLE x(keep);";
    for (const auto& table : tables) {
        std::string quoted = "\"";
        // A quoted SQL identifier ends at a single double quote, so inner ones are doubled: we"ird
        // becomes "we""ird".
        for (char c : table)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        script += "CREATE TABLE " + quoted + "(\"order\" INTEGER, \"co\"\"l\" TEXT, \"--\" TEXT);";
        script += "INSERT INTO " + quoted + " VALUES (2, 'b', 'two'), (1, 'a', 'one');";
    }
    runSql(path, script);

    for (const auto& table : tables) {
        SqliteTableSource source;
        ASSERT_TRUE(source.open(path, table)) << table << ": " << source.error();
        ASSERT_EQ(source.columns().size(), 3u);
        EXPECT_EQ(source.columns()[1].name, "co\"l");
        const PageResult page = source.first(10);
        ASSERT_TRUE(page.ok) << table << ": " << page.error;
        EXPECT_EQ(pageInts(page, 0), (std::vector<int64_t>{2, 1})) << table;

        ASSERT_TRUE(source.sort(1, true, {})) << table << ": " << source.error();
        // The sort is on the column co"l, whose values 'a' and 'b' belong to ids 1 and 2, so the
        // insertion order 2, 1 turns round.
        EXPECT_EQ(pageInts(source.first(10), 0), (std::vector<int64_t>{1, 2})) << table;
        // The key was taken before the sort and still finds its row, because it names the row and
        // not its place on the page.
        const auto refetched = source.refetch(page.keys[0]);
        ASSERT_TRUE(refetched.ok) << refetched.error;
        EXPECT_EQ(refetched.values, (std::vector<std::string>{"2", "b", "two"}));
    }
    // Nothing the names hold was run.
    SqliteTableSource keep;
    EXPECT_TRUE(keep.open(path, "x"));
}

TEST(SqliteTableSourceDamage, DamagedFilesFailWithATextNotACrash)
{
    TempDir dir;
    const std::string script = R"sql(
        CREATE TABLE big(id INTEGER PRIMARY KEY, t TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 5000)
        INSERT INTO big SELECT i, printf('%0200d', i) FROM c;
    )sql";

    // A truncated file is refused when it is opened.
    const std::string cut = dir.file("cut.db");
    runSql(cut, script);
    // The header in the first page still records the full page count, so SQLite sees that the file
    // is too short for it.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    SqliteTableSource truncated;
    EXPECT_FALSE(truncated.open(cut, "big"));
    EXPECT_EQ(truncated.error(), "database disk image is malformed");
    bso::core::ParseInput input;
    input.path = cut;
    EXPECT_EQ(SqliteParser().parse(input).error, "database disk image is malformed");

    // A page overwritten in the middle of the table is found by the page
    // that reads it, and by a sort, which keeps the natural order.
    const std::string garbled = dir.file("garbled.db");
    runSql(garbled, script);
    std::string bytes = readFile(garbled);
    // Overwrites one 4096-byte block, bytes 409,600 to 413,695. The start of the file stays as it
    // was, so opening and the first pages work and the damage is met further on.
    std::fill(bytes.begin() + 100 * 4096, bytes.begin() + 101 * 4096, '\xA5');
    writeFile(garbled, bytes);
    SqliteTableSource source;
    ASSERT_TRUE(source.open(garbled, "big")) << source.error();
    PageResult page = source.first(500);
    int pages = 0;
    // 5000 rows make 10 pages of 500; the bound of 100 only keeps the test from running on if
    // paging never ended.
    while (page.ok && page.hasMore && ++pages < 100)
        page = source.next(page.token, 500);
    EXPECT_FALSE(page.ok);
    EXPECT_EQ(page.error, "database disk image is malformed");
    // Sorting has to read the column in every row, so it meets the damaged block at once.
    EXPECT_FALSE(source.sort(1, true, {}));
    EXPECT_EQ(source.error(), "database disk image is malformed");
    // The failed sort left no half-built order in use: the first row by rowid still comes first.
    EXPECT_EQ(source.first(1).token.firstKey, 1);

    // When the rowid probe itself cannot read the table, the open says so
    // instead of falling back to paging without rowid, sort or refetch.
    std::fill(bytes.begin() + 2 * 4096, bytes.begin() + 3 * 4096, '\xA5');
    // This adds damage in the third block. The first one, with the header and the schema's start,
    // is untouched, so the table is still found by name.
    writeFile(garbled, bytes);
    EXPECT_FALSE(source.open(garbled, "big"));
    EXPECT_EQ(source.error(), "database disk image is malformed");
}

TEST(SqliteTableSourceDamage, TableAlteredWhileOpenFailsInsteadOfMisreadingRows)
{
    TempDir dir;
    const std::string path = evenRowidTable(dir.file("altered.db"));
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "items")) << source.error();
    const PageResult first = source.first(100);
    ASSERT_TRUE(first.ok) << first.error;

    // Another program adds a column: "SELECT *" now yields it before the
    // rowid, so the next page would be anchored on the new column's values.
    sqlite3* writer = openWritable(path);
    ASSERT_EQ(sqlite3_exec(writer, "ALTER TABLE items ADD COLUMN extra TEXT DEFAULT 'zz'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the source reads again, so the new shape is committed and no lock of the
    // writer can be the reason for a failure.
    sqlite3_close(writer);

    // Every read says so by its kind, which the viewer decides on.
    const std::string changed = "Table structure changed while it was being read";
    const auto sourceChanged = bso::core::FailureKind::SourceChanged;
    // Uses the token and keys handed out before the change; a page, a refetch and a cell read must
    // each notice it for themselves.
    const PageResult next = source.next(first.token, 100);
    EXPECT_FALSE(next.ok);
    EXPECT_EQ(next.error, changed);
    EXPECT_EQ(next.failure, sourceChanged);
    const bso::core::RefetchResult row = source.refetch(first.keys[0]);
    EXPECT_FALSE(row.ok);
    EXPECT_EQ(row.error, changed);
    EXPECT_EQ(row.failure, sourceChanged);
    EXPECT_EQ(source.readCell(first.keys[0], 1, 16).failure, sourceChanged);
    // The sort itself succeeds. The change is reported by the page read after it, which fetches
    // whole rows.
    ASSERT_TRUE(source.sort(1, true, {})) << source.error();
    const PageResult sorted = source.first(100);
    EXPECT_EQ(sorted.error, changed);
    EXPECT_EQ(sorted.failure, sourceChanged);
    EXPECT_TRUE(source.error().empty()) << "a failed read leaves the last open's or sort's answer";

    // Opening the table again picks up the new shape.
    ASSERT_TRUE(source.open(path, "items")) << source.error();
    const PageResult reopened = source.next(source.first(100).token, 100);
    ASSERT_TRUE(reopened.ok) << reopened.error;
    // Column 1 is n, which equals the row's position here, so the second page of 100 holds 101 to
    // 200. The added column makes five.
    EXPECT_EQ(pageInts(reopened, 1), range(101, 200));
    EXPECT_EQ(reopened.data->columns.size(), 5u);
}

namespace {

// The process's peak resident memory so far, in KiB.
long peakResidentKiB()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind() with position 0 tests for a prefix. stol() then skips the blanks after the
        // 6-character label and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
#endif
}

// 300 MiB, or 314,572,800 bytes, the number that also appears in the cell's placeholder text.
constexpr int64_t kBlobBytes = int64_t(300) << 20;

// Pages, sorts, refetches and searches the table of a huge BLOB; the exit code
// of the process that does it: 0, or 10 (no open), 11 (wrong cells), 12 (the
// BLOB was loaded: memory grew by 100 MiB or more).
int checkAHugeBlobIsNeverLoaded(const std::string& path)
{
    constexpr long kLimitKiB = 100 * 1024;
    // Taken before the source opens, so that whatever the process used earlier does not count.
    const long before = peakResidentKiB();
    SqliteTableSource source;
    // Counts failed checks instead of using test assertions, because the result has to leave the
    // process as an exit code.
    int failures = 0;
    if (!source.open(path, "t"))
        return 10;
    const PageResult page = source.first(100);
    // The row count is tested before the cells, so rows[1] is not touched when a row is absent.
    failures += !page.ok || page.data->rows.size() != 2
                || page.data->rows[1][2] != "[BLOB " + std::to_string(kBlobBytes) + " bytes]"
                || page.data->rows[0][2] != "[BLOB 2 bytes]";
    failures += !source.sort(1, true, {}) || !source.first(100).ok;
    const auto row = source.refetch(page.keys[1]);
    // Unlike a long text, which a refetch returns whole, a BLOB comes back as the same
    // placeholder.
    failures += !row.ok || row.values[2] != page.data->rows[1][2];
    // A search over every column matches the placeholder, not the bytes.
    std::string error;
    bso::core::MatchRules rules;
    // "314572", the first six digits of the size. They occur in the huge row's placeholder and not
    // in the small row's, so exactly one row should match.
    rules.text = std::to_string(kBlobBytes).substr(0, 6);
    const std::shared_ptr<const bso::core::RowMatcher> matcher = bso::core::RowMatcher::create(rules, error);
    // With no matcher the search is skipped by the short circuit and counted as a failure.
    failures += !matcher || source.search(matcher, {}).failed();
    const PageResult matched = source.first(100);
    failures += !matched.ok || matched.data->rows.size() != 1 || matched.data->rows[0][1] != "huge";
    const long grown = peakResidentKiB() - before;
    // Wrong cells take precedence over memory, since a run that did not read the rows properly
    // says nothing about what reading them costs.
    return failures != 0 ? 11 : grown < kLimitKiB ? 0 : 12;
}

} // namespace

// A BLOB's size is shown without its content ever being read: a page, a
// sorted page, a refetch and a search of a row that holds 300 MiB keep the
// process far below that (measured in a child process, so that nothing else
// this test program did counts).
TEST(SqliteTableSourceCells, AHugeBlobIsNeverLoaded)
{
    TempDir dir;
    const std::string path = dir.file("blob.db");
    sqlite3* writer = openWritable(path);
    ASSERT_EQ(sqlite3_exec(writer,
                           ("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, data BLOB);"
                            "INSERT INTO t VALUES(1, 'small', x'0102');"
                            "INSERT INTO t VALUES(2, 'huge', zeroblob("
                            + std::to_string(kBlobBytes) + "));")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the process is forked: a SQLite connection must not be carried over into a
    // child.
    sqlite3_close(writer);

#ifdef _WIN32
    // No fork: GoogleTest runs the test again in a new process up to here
    // (with a folder and database of its own, which it removes), then the checks.
    EXPECT_EXIT(
        {
            const int code = checkAHugeBlobIsNeverLoaded(path);
            std::error_code ignored;
            std::filesystem::remove_all(dir.path(), ignored);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "")
        << "10: no open, 11: wrong cells, 12: the BLOB was loaded";
#else
    const pid_t child = ::fork();
    // _exit() ends the child without running destructors or exit handlers, so it neither removes
    // the folder the parent still uses nor goes on as a second copy of the test program.
    if (child == 0)
        ::_exit(checkAHugeBlobIsNeverLoaded(path));
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Only a normal exit has a code to read; a child killed by a signal, for instance for using
    // too much memory, fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no open, 11: wrong cells, 12: the BLOB was loaded";
#endif
}
