// A view sorted by offset pages, and the way back from a sort to the natural
// order, checked against the same ORDER BY run in SQLite itself.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

using bso::core::MatchRules;
using bso::core::PageResult;
using bso::parsers::SqliteTableSource;
using namespace bso::parsers::testing;

namespace {

// 1200 rows: id = rowid, grp = id % 3 (many ties), a word whose order is not
// the ids'; the view leaves out every fifth row, and scans the table in
// rowid order, so its natural order is the ids'.
std::string groupsView(const std::string& path)
{
    runSql(path, R"sql(
        CREATE TABLE g(id INTEGER PRIMARY KEY, grp INTEGER, word TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1200)
        INSERT INTO g SELECT i, i % 3, printf('w%04d', (i * 7919) % 1201) FROM c;
        CREATE VIEW gv AS SELECT id, grp, word FROM g WHERE id % 5 <> 0;
    )sql");
    return path;
}

// The first column of every row `sql` yields, as SQLite itself orders them.
std::vector<int64_t> queryIds(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<int64_t> ids;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ids;
}

std::vector<int64_t> idsOf(const NumberedIds& rows)
{
    std::vector<int64_t> ids;
    for (const auto& row : rows)
        ids.push_back(row.first);
    return ids;
}

class SqliteGroupsView : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(source.open(path, "gv")) << source.error(); }

    TempDir dir;
    const std::string path = groupsView(dir.file("gv.db"));
    SqliteTableSource source;
};

} // namespace

TEST_F(SqliteGroupsView, ASortedViewPagesToItsEndInSqlitesOwnOrder)
{
    const std::vector<int64_t> natural = queryIds(path, "SELECT id FROM gv");
    std::map<int64_t, int64_t> place;
    for (size_t i = 0; i < natural.size(); ++i)
        place[natural[i]] = static_cast<int64_t>(i) + 1;
    const int64_t total = static_cast<int64_t>(natural.size());

    const struct {
        size_t column;
        bool ascending;
        const char* reference;
    } cases[] = {
        // Ties keep the natural order, in the sort's direction.
        {1, true, "SELECT id FROM gv ORDER BY grp ASC, id ASC"},
        {1, false, "SELECT id FROM gv ORDER BY grp DESC, id DESC"},
        {2, true, "SELECT id FROM gv ORDER BY word ASC"},
        {2, false, "SELECT id FROM gv ORDER BY word DESC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        ASSERT_TRUE(source.sort(c.column, c.ascending, {}).ok) << source.error();
        const std::vector<int64_t> expected = queryIds(path, c.reference);
        ASSERT_EQ(expected.size(), natural.size());

        // Forward to the end, page by page; each row keeps its own number.
        const NumberedIds rows = numberedIds(source, 100);
        EXPECT_EQ(idsOf(rows), expected);
        for (const auto& [id, number] : rows)
            ASSERT_EQ(number, place[id]) << id;

        // The last page, and back from it.
        const PageResult last = source.last(100, total);
        ASSERT_TRUE(last.ok) << last.error;
        EXPECT_EQ(pageInts(last), std::vector<int64_t>(expected.end() - total % 100, expected.end()));
        const PageResult before = source.prev(last.token, 100);
        ASSERT_TRUE(before.ok) << before.error;
        EXPECT_EQ(pageInts(before), std::vector<int64_t>(expected.end() - total % 100 - 100,
                                                         expected.end() - total % 100));
    }
}

TEST_F(SqliteGroupsView, ASortedViewSearchesInItsOrderAndGoesBackToItsOwn)
{
    ASSERT_TRUE(source.sort(2, false, {}).ok) << source.error();
    ASSERT_FALSE(source.search(matcherFor(MatchRules{"w00"}), {}).failed()) << source.error();
    const std::vector<int64_t> matches = queryIds(path, "SELECT id FROM gv WHERE word LIKE 'w00%' ORDER BY word DESC");
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(allIds(source, 7), matches);
    EXPECT_EQ(source.rowCount(), static_cast<int64_t>(matches.size()));

    // Back to the natural order: the search goes with the sort.
    ASSERT_FALSE(source.restoreFileOrder().failed());
    EXPECT_EQ(allIds(source), queryIds(path, "SELECT id FROM gv"));
    EXPECT_EQ(source.first(10).rowNumbers, std::vector<int64_t>{}) << "unsorted pages are numbered by the viewer";
}

TEST(SqliteTableSourceFileOrder, ASortedTableGoesBackToRowidOrderWithItsTotal)
{
    TempDir dir;
    const std::string path = groupsView(dir.file("g.db"));
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "g")) << source.error();
    ASSERT_TRUE(source.sort(2, true, {}).ok) << source.error();
    ASSERT_FALSE(source.search(matcherFor(MatchRules{"w00"}), {}).failed()) << source.error();
    ASSERT_NE(source.rowCount(), 1200);

    ASSERT_FALSE(source.restoreFileOrder().failed());
    EXPECT_EQ(source.rowCount(), 1200) << "the table's total, as the sort learned it";
    std::vector<int64_t> ids(1200);
    for (int64_t i = 0; i < 1200; ++i)
        ids[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(allIds(source), ids);
    // A second way back changes nothing, and a sort after it works as before.
    ASSERT_FALSE(source.restoreFileOrder().failed());
    ASSERT_TRUE(source.sort(1, false, {}).ok);
    EXPECT_EQ(pageInts(source.first(2)), (std::vector<int64_t>{1199, 1196})) << "group 2, then the ids descending";
}
