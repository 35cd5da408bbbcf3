// Sorting through the ordering table, ordered pages, and full-row refetch.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace bso::parsers;
using bso::core::CancelToken;
using namespace bso::parsers::testing;
using bso::core::PageResult;
using bso::core::PageToken;
using bso::core::RefetchKey;
using bso::core::RefetchResult;

namespace {

// 1200 rows: id = rowid (1..1200), grp = id % 3 (many ties), and a text
// column whose order differs from the rowid order.
std::string groupsTable(const std::string& path)
{
    // 7919 shares no factor with 1201, so every word is different: id 1 gets w0713 and id 2 gets
    // w0225. The column named same holds one value throughout, which leaves a sort on it nothing
    // but the tie rule.
    runSql(path, R"sql(
        CREATE TABLE g(id INTEGER PRIMARY KEY, grp INTEGER, word TEXT, same TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1200)
        INSERT INTO g SELECT i, i % 3, printf('w%04d', (i * 7919) % 1201), 'x' FROM c;
    )sql");
    return path;
}

// The ids ordered by (grp, id), both ascending or both descending.
std::vector<int64_t> byGroup(bool ascending)
{
    // Each group has 400 ids. Ascending, the list runs 3, 6 up to 1200, then 1, 4 up to 1198, then
    // 2, 5 up to 1199. Reversing the whole list turns the ids within a group round too, so it
    // starts with 1199, 1196.
    std::vector<int64_t> values;
    for (int grp = 0; grp < 3; ++grp) {
        for (int64_t id = 1; id <= 1200; ++id) {
            if (id % 3 == grp)
                values.push_back(id);
        }
    }
    if (!ascending)
        std::reverse(values.begin(), values.end());
    return values;
}

// The groups table, open in a source.
class SqliteGroupsTable : public ::testing::Test {
protected:
    // ASSERT in SetUp keeps the test body from running on a source that did not open.
    void SetUp() override { ASSERT_TRUE(source.open(path, "g")) << source.error(); }

    // The order of these members matters: the path is built from the folder, and on destruction
    // the source goes first, so its file is closed before the folder is removed.
    TempDir dir;
    const std::string path = groupsTable(dir.file("g.db"));
    SqliteTableSource source;
};

} // namespace

TEST_F(SqliteGroupsTable, SortOrdersEveryPageAndBreaksTiesByRowid)
{

    for (bool ascending : {true, false}) {
        ASSERT_TRUE(source.sort(1, ascending, {})) << source.error();
        EXPECT_TRUE(source.error().empty());
        // No total was set, so the count comes from the sort.
        EXPECT_EQ(source.rowCount(), 1200);
        // Pages of 500 break at positions 500 and 1000, both inside a run of equal group values,
        // so a tie handled differently from page to page would show as a lost or repeated id.
        EXPECT_EQ(allIds(source), byGroup(ascending)) << ascending;
    }

    // All values equal: plain rowid order in the sort's direction.
    ASSERT_TRUE(source.sort(3, false, {}));
    std::vector<int64_t> descending;
    for (int64_t id = 1200; id >= 1; --id)
        descending.push_back(id);
    EXPECT_EQ(allIds(source, 333), descending);
}

TEST_F(SqliteGroupsTable, OrderedPagesMoveByPosition)
{
    // In a sorted view the token keys are places in the order, counted from 1, while the refetch
    // keys remain rowids: the first row has place 1 but rowid 3.
    ASSERT_TRUE(source.sort(1, true, {}));
    const auto expected = byGroup(true);
    // There is no bounds check; from plus count must stay within the 1200 rows.
    auto slice = [&expected](size_t from, size_t count) {
        return std::vector<int64_t>(expected.begin() + from, expected.begin() + from + count);
    };

    const PageResult first = source.first(500);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.token.firstKey, 1);
    EXPECT_EQ(first.token.lastKey, 500);
    EXPECT_EQ(first.token.rowOffset, 0);
    EXPECT_TRUE(first.hasMore);
    EXPECT_EQ(first.data->totalRows, 1200u);
    EXPECT_EQ(first.keys[0].rowid, expected[0]); // keys stay rowids

    const PageResult second = source.next(first.token, 500);
    EXPECT_EQ(pageInts(second), slice(500, 500));
    EXPECT_EQ(second.token.firstKey, 501);

    const PageResult back = source.prev(second.token, 500);
    EXPECT_EQ(pageInts(back), slice(0, 500));
    // hasMore speaks of the rows after the page, so it is true even though this page was reached
    // by going backwards.
    EXPECT_TRUE(back.hasMore);
    // Going back from the first page is no error: the result is ok, and the invalid token says
    // that there is no such page.
    const PageResult before = source.prev(back.token, 500);
    ASSERT_TRUE(before.ok);
    EXPECT_FALSE(before.token.valid);

    // The last page keeps to the grid of 500 rows, so it holds places 1001 to 1200 and not the
    // last 500 rows.
    const PageResult last = source.last(500, 1200);
    EXPECT_EQ(pageInts(last), slice(1000, 200));
    EXPECT_EQ(last.token.firstKey, 1001);
    EXPECT_FALSE(last.hasMore);

    // With the anchor at the maximum there is no following place at all. Ten below it the next
    // page could start, but 500 rows from there would run past the range. Each case has its own
    // message.
    PageToken edge = last.token;
    edge.lastKey = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(source.next(edge, 500).error, "Page anchor overflow");
    edge.lastKey = std::numeric_limits<int64_t>::max() - 10;
    EXPECT_EQ(source.next(edge, 500).error, "Page range overflow");

    // Reopening returns to natural order.
    ASSERT_TRUE(source.open(path, "g"));
    EXPECT_EQ(pageInts(source.first(3)), (std::vector<int64_t>{1, 2, 3}));
    // Opening again also drops the count that the sort had supplied.
    EXPECT_FALSE(source.rowCount().has_value());
}

TEST(SqliteTableSourceSort, RefusedUnopenedOrForAMissingColumn)
{
    TempDir dir;
    const std::string path = groupsTable(dir.file("g.db"));
    SqliteTableSource unopened;
    SqliteTableSource g;
    ASSERT_TRUE(g.open(path, "g"));
    int polls = 0;
    auto counting = [&polls] { ++polls; return false; };

    EXPECT_FALSE(unopened.sort(0, true, counting));
    // The table has columns 0 to 3, so 4 is the first index out of range.
    EXPECT_FALSE(g.sort(4, true, counting));
    for (SqliteTableSource* source : {&unopened, &g})
        EXPECT_EQ(source->error(), "Sorting unavailable or invalid column");
    EXPECT_TRUE(unopened.restoreFileOrder().failed());
    EXPECT_EQ(polls, 0); // refused before anything ran
    EXPECT_EQ(pageInts(g.first(2)), (std::vector<int64_t>{1, 2}));
}

TEST_F(SqliteGroupsTable, CancelledSortKeepsTheEarlierOrder)
{
    int ownerPolls = 0;
    source.setCancelCheck([&ownerPolls] { ++ownerPolls; return false; });
    ASSERT_TRUE(source.sort(1, true, {}));

    // The argument is polled together with the owner's check, during the statements.
    int polls = 0;
    // Three polls answer no and the fourth stops the sort, by which time its statements are
    // running.
    EXPECT_FALSE(source.sort(2, false, [&polls] { return ++polls > 3; }));
    EXPECT_EQ(source.error(), "Cancelled");
    EXPECT_GT(polls, 3);

    // Afterwards only the owner's check is polled again.
    const int pollsAfterSort = polls;
    const int ownerBefore = ownerPolls;
    EXPECT_EQ(allIds(source), byGroup(true));
    EXPECT_EQ(polls, pollsAfterSort);
    EXPECT_GT(ownerPolls, ownerBefore);
    EXPECT_EQ(source.rowCount(), 1200);

    // The owner's own check cancels a sort as well.
    source.setCancelCheck([] { return true; });
    EXPECT_FALSE(source.sort(2, true, {}));
    EXPECT_EQ(source.error(), "Cancelled");
    // Paging polls the owner's check too, so it has to be removed before the rows can be read
    // again.
    source.setCancelCheck({});
    EXPECT_EQ(allIds(source), byGroup(true));
}

TEST_F(SqliteGroupsTable, InterruptFromAnotherThreadStopsTheSort)
{
    ASSERT_TRUE(source.sort(1, true, {}));
    const uint64_t before = source.cancelToken()->triggers();

    // Once the statements are under way, another thread interrupts; the
    // check itself never asks to stop.
    int polls = 0;
    // A lambda cannot capture a fixture member by name, hence the local reference.
    SqliteTableSource& target = source;
    auto interruptOnce = [&target, &polls] {
        // Joining inside the check makes sure that the interrupt arrives while the sort is still
        // running. Testing for exactly 5 fires it once, which the trigger count below relies on.
        if (++polls == 5)
            std::thread([&target] { target.interrupt(); }).join();
        return false;
    };
    EXPECT_FALSE(source.sort(2, false, interruptOnce));
    // SQLite's own message, unlike the "Cancelled" of a check that answers true, shows which way
    // the sort was stopped.
    EXPECT_EQ(source.error(), "interrupted");
    EXPECT_EQ(source.cancelToken()->triggers(), before + 1);

    // The earlier order is still in force, and the connection still works.
    EXPECT_EQ(allIds(source), byGroup(true));
    ASSERT_TRUE(source.sort(1, false, {}));
    EXPECT_EQ(allIds(source), byGroup(false));
}

TEST(SqliteTableSourceSort, SharedCancelTokenIsAdopted)
{
    auto token = std::make_shared<CancelToken>();
    SqliteTableSource withToken(token);
    SqliteTableSource withoutToken(nullptr);
    EXPECT_EQ(withToken.cancelToken(), token);
    // A null token is replaced by one of the source's own, so callers can use cancelToken()
    // without a null check.
    ASSERT_NE(withoutToken.cancelToken(), nullptr);
    withToken.interrupt();
    EXPECT_EQ(token->triggers(), 1u);
}

TEST(SqliteTableSourceRefetch, ReadsWholeRowsByRowidOrKey)
{
    TempDir dir;
    const std::string path = dir.file("r.db");
    // hex() turns 5000 zero bytes into 10000 digits, and each pair becomes 'ab', so the body is
    // 10000 characters long. The first two rows of k differ in their key only by the blob, empty
    // against one zero byte, so a refetch must bind it exactly to find the right row.
    runSql(path, R"sql(
        CREATE TABLE docs(id INTEGER PRIMARY KEY, body TEXT, data BLOB, note TEXT);
        INSERT INTO docs VALUES (7, (SELECT replace(hex(zeroblob(5000)), '00', 'ab')), x'0102', NULL);
        CREATE TABLE k(t TEXT, r REAL, b BLOB, i INTEGER, v TEXT, PRIMARY KEY(i, t, r, b)) WITHOUT ROWID;
        INSERT INTO k VALUES ('one', 1.5, x'', 1, 'first'), ('one', 1.5, x'00', 1, 'second'),
                             ('two', 2.5, x'ff', 2, 'third');
    )sql");

    SqliteTableSource docs;
    ASSERT_TRUE(docs.open(path, "docs"));
    const PageResult page = docs.first(10);
    ASSERT_TRUE(page.ok);
    EXPECT_TRUE(page.clamped[0][1]);
    const RefetchResult full = docs.refetch(page.keys[0]);
    ASSERT_TRUE(full.ok) << full.error;
    EXPECT_EQ(full.columns, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(full.values.size(), 4u);
    EXPECT_EQ(full.values[1].size(), 10000u); // whole, not cut at 4096
    EXPECT_EQ(full.values[2], "[BLOB 2 bytes]");
    // A NULL comes back as an empty string.
    EXPECT_EQ(full.values[3], "");

    // Key order is (i, t, r, b): integer, text, real and blob values bound as such.
    SqliteTableSource keyed;
    ASSERT_TRUE(keyed.open(path, "k"));
    const PageResult rows = keyed.first(10);
    ASSERT_TRUE(rows.ok) << rows.error;
    ASSERT_EQ(rows.keys.size(), 3u);
    ASSERT_EQ(rows.keys[1].keyValues.size(), 4u);
    EXPECT_EQ(std::get<int64_t>(rows.keys[1].keyValues[0]), 1);
    EXPECT_EQ(std::get<std::string>(rows.keys[1].keyValues[1]), "one");
    EXPECT_EQ(std::get<double>(rows.keys[1].keyValues[2]), 1.5);
    EXPECT_EQ(std::get<std::vector<unsigned char>>(rows.keys[1].keyValues[3]), std::vector<unsigned char>{0});
    // The empty blob must remain a blob: bound as NULL it would equal nothing, and the row would
    // not be found.
    EXPECT_TRUE(std::get<std::vector<unsigned char>>(rows.keys[0].keyValues[3]).empty());
    for (size_t i = 0; i < rows.keys.size(); ++i) {
        const RefetchResult row = keyed.refetch(rows.keys[i]);
        ASSERT_TRUE(row.ok) << i << ": " << row.error;
        EXPECT_EQ(row.values, rows.data->rows[i]) << i;
    }
}

TEST(SqliteTableSourceRefetch, Failures)
{
    TempDir dir;
    const std::string path = groupsTable(dir.file("g.db"));
    runSql(path, "CREATE TABLE wr(a, b, PRIMARY KEY(a, b)) WITHOUT ROWID; INSERT INTO wr VALUES (1, 2);");
    SqliteTableSource unopened;
    SqliteTableSource g;
    SqliteTableSource wr;
    ASSERT_TRUE(g.open(path, "g"));
    ASSERT_TRUE(wr.open(path, "wr"));

    RefetchKey byRowid;
    byRowid.rowid = 5;
    RefetchKey oneValue;
    // One value is wrong for both tables: g is keyed by rowid, and wr needs two key values.
    oneValue.keyValues = {int64_t{1}};
    RefetchKey missingRow;
    missingRow.rowid = 99999;

    // The refetches run while this array is being built, before the loop looks at any result.
    const struct {
        const char* label;
        RefetchResult result;
        const char* error;
    } cases[] = {
        {"not open", unopened.refetch(byRowid), "Source is not open"},
        {"no rowid in key", g.refetch(oneValue), "Invalid refetch key"},
        {"wrong key size", wr.refetch(oneValue), "Invalid refetch key"},
        {"rowid for keyed table", wr.refetch(byRowid), "Invalid refetch key"},
        {"no such row", g.refetch(missingRow), "Row no longer exists"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.label;
        EXPECT_EQ(c.result.error, c.error) << c.label;
    }

    // Deleted by another program after the page was read.
    const PageResult page = g.first(10);
    // Index 4 is id 5 in natural order. Reading it once before the delete shows that the later
    // failure comes from the missing row and not from the key.
    ASSERT_TRUE(g.refetch(page.keys[4]).ok);
    runSql(path, "DELETE FROM g WHERE id = 5;");
    EXPECT_EQ(g.refetch(page.keys[4]).error, "Row no longer exists");

    g.setCancelCheck([] { return true; });
    EXPECT_EQ(g.refetch(page.keys[0]).error, "Cancelled");
}
