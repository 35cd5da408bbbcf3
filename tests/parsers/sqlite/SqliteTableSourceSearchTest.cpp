// The whole-table search: the same rows as the cell rules applied to every
// row, in natural and sorted order, with a sort after the search, without a
// rowid, and over NULLs and BLOBs as pages show them; the rows' places in the
// natural order in every view, the page at a position, and a stopped search.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

using namespace bso::parsers;
using namespace bso::parsers::testing;
using bso::core::FailureKind;
using bso::core::MatchRules;
using bso::core::PageResult;
using bso::core::RowMatcher;

namespace {

// 1500 rows: id, a word whose order differs from the id order, a number, a
// NULL in every seventh row and a BLOB in every eleventh.
std::string wordsTable(const std::string& path, bool withoutRowid = false)
{
    // 7919 shares no factor with 1501, so the words that are not NULL are all different: id 1 gets
    // w0414 and id 2 gets w0828. Padding to four digits makes text order agree with number order.
    // Both kinds of table get the same rows, so the same expectations fit either.
    runSql(path, std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, word TEXT, n INTEGER, b)") +
                     (withoutRowid ? " WITHOUT ROWID" : "") + R"sql(;
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1500)
        INSERT INTO t SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE printf('w%04d', (i * 7919) % 1501) END,
                            i % 10,
                            CASE WHEN i % 11 = 0 THEN x'010203' ELSE 'line one' || char(10) || 'line two' END
        FROM c;
    )sql");
    return path;
}

// The ids, in the order given, of the rows whose page cells the rules accept.
std::vector<int64_t> expectedIds(SqliteTableSource& source, const std::vector<int64_t>& order, const MatchRules& rules)
{
    // The expectation comes from the matcher run over page cells, so the search is checked against
    // what a page shows, not against a second copy of the SQL.
    auto matcher = matcherFor(rules);
    std::map<int64_t, std::vector<std::string>> rows;
    // One page of up to 2000 rows takes in all 1500. It reads the view in force, so this must run
    // before the search under test; with a filter on, rows would be missing from the map.
    PageResult page = source.first(2000);
    for (const auto& row : page.data->rows)
        rows[std::stoll(row[0])] = row;
    std::vector<int64_t> ids;
    for (const int64_t id : order) {
        // at() throws for an id the page did not hold, where operator[] would quietly match an
        // empty row.
        if (matcher->matchesRow(rows.at(id)))
            ids.push_back(id);
    }
    return ids;
}

TEST(SqliteTableSourceSearch, MatchesTheCellRulesInNaturalAndSortedOrder)
{
    TempDir dir;
    SqliteTableSource source;
    ASSERT_TRUE(source.open(wordsTable(dir.file("w.db")), "t")) << source.error();
    // Gives rowCount a total to return to when a search is cleared, which each round below checks.
    source.setKnownTotal(1500);
    const std::vector<int64_t> natural = allIds(source, 100);
    const MatchRules cases[] = {
        {"W01"},         {"w01", false, true}, {"line one line two"}, {"BLOB 3 bytes"},
        {"^[3-5]$", true, false, 2}, {"w1", false, false, 1},
    };
    for (const MatchRules& rules : cases) {
        // Expectations are read while every row is in view. The clearSearch that ends each round
        // keeps this true for the next rule.
        const std::vector<int64_t> expected = expectedIds(source, natural, rules);
        ASSERT_FALSE(source.search(matcherFor(rules), {}).failed()) << source.error();
        EXPECT_EQ(source.rowCount(), int64_t(expected.size())) << rules.text;
        EXPECT_EQ(allIds(source, 100), expected) << rules.text;
        source.clearSearch();
        EXPECT_EQ(source.rowCount(), 1500) << rules.text;
    }
    EXPECT_EQ(allIds(source, 100), natural);

    // A sorted table filtered keeps its order; a filtered one sorted sorts
    // its matches; clearing the search keeps the sort over every row.
    ASSERT_TRUE(source.sort(1, false, {}));
    const std::vector<int64_t> sorted = allIds(source, 100);
    const MatchRules rules{"w1"};
    const std::vector<int64_t> expected = expectedIds(source, sorted, rules);
    ASSERT_FALSE(source.search(matcherFor(rules), {}).failed());
    EXPECT_EQ(allIds(source, 100), expected);
    // Sorting with the filter on must order the matches alone; a sort that went back to the whole
    // table would bring the count to 1500 again.
    ASSERT_TRUE(source.sort(1, false, {}));
    EXPECT_EQ(source.rowCount(), int64_t(expected.size()));
    EXPECT_EQ(allIds(source, 100), expected);
    source.clearSearch();
    EXPECT_EQ(source.rowCount(), 1500);
    EXPECT_EQ(allIds(source, 100), sorted);

    // Finding nothing is a successful search with an empty view, not a failure. allIds also checks
    // that the first page of that view reads without error.
    ASSERT_FALSE(source.search(matcherFor(MatchRules{"no such word"}), {}).failed());
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_TRUE(allIds(source, 100).empty());
}

TEST(SqliteTableSourceSearch, ATableWithoutRowidIsFilteredByOffset)
{
    TempDir dir;
    SqliteTableSource source;
    ASSERT_TRUE(source.open(wordsTable(dir.file("wr.db"), true), "t")) << source.error();
    const std::vector<int64_t> natural = allIds(source, 100);
    const MatchRules rules{"w0"};
    const std::vector<int64_t> expected = expectedIds(source, natural, rules);
    ASSERT_FALSE(source.search(matcherFor(rules), {}).failed()) << source.error();
    // No total was handed over in this test, so the count has to come from the search itself.
    EXPECT_EQ(source.rowCount(), int64_t(expected.size()));
    EXPECT_EQ(allIds(source, 70), expected);
    // The total passed to last() is that of the filtered rows, because the last page is laid out
    // in the current view and not in the table.
    const PageResult last = source.last(70, source.rowCount());
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(pageInts(last).back(), expected.back());
}

TEST(SqliteTableSourceSearch, FailuresLeaveTheViewAsItWas)
{
    TempDir dir;
    const std::string path = wordsTable(dir.file("f.db"));
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t"));
    source.setKnownTotal(1500);
    int polls = 0;
    // The first two polls let the search go on and the third stops it. The table must stay large
    // enough for three polls, or the search would finish and report no failure.
    const bso::core::Failure stopped = source.search(matcherFor(MatchRules{"w"}), [&polls] { return ++polls > 2; });
    EXPECT_EQ(stopped.kind, FailureKind::Cancelled);
    EXPECT_EQ(source.rowCount(), 1500);

    // Another program drops a column: the search names what is gone.
    sqlite3* writer = openWritable(path);
    // The source was opened while column b existed and still asks for it. The message text is
    // checked as well as the kind, so that another I/O failure cannot pass for this one.
    ASSERT_EQ(sqlite3_exec(writer, "ALTER TABLE t DROP COLUMN b", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    const bso::core::Failure failed = source.search(matcherFor(MatchRules{"w"}), {});
    EXPECT_EQ(failed.kind, FailureKind::Io);
    EXPECT_NE(failed.text.find("no such column"), std::string::npos) << failed.text;
    EXPECT_EQ(source.rowCount(), 1500);
}

TEST(SqliteTableSourceSearch, SortedAndFilteredRowsKeepTheirNaturalNumbers)
{
    TempDir dir;
    const std::string path = wordsTable(dir.file("n.db"));
    // Gaps in the rowids: natural numbers are places, not rowids.
    runSql(path, "DELETE FROM t WHERE id % 5 = 0 OR id BETWEEN 100 AND 160");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    const std::vector<int64_t> natural = allIds(source, 100);
    source.setKnownTotal(int64_t(natural.size()));
    // Places count from 1 over the rows that are left: id 6 has place 5 because id 5 is gone, and
    // id 161 has place 81, after the 80 rows left below 100.
    std::map<int64_t, int64_t> place;
    for (size_t i = 0; i < natural.size(); ++i)
        place[natural[i]] = int64_t(i) + 1;
    // A failed ASSERT leaves only this lambda, so the later views are still checked. The emptiness
    // check is needed because a view without rows would pass the loop untested.
    const auto expectNatural = [&](const char* view) {
        const auto rows = numberedIds(source, 70);
        EXPECT_FALSE(rows.empty()) << view;
        for (const auto& [id, number] : rows)
            ASSERT_EQ(number, place.at(id)) << view << ", id " << id;
    };

    ASSERT_FALSE(source.search(matcherFor(MatchRules{"w1"}), {}).failed());
    expectNatural("filtered");
    ASSERT_TRUE(source.sort(1, true, {}));
    expectNatural("filtered, then sorted");
    // Clearing drops the filter but not the sort, so this view and the next one start from sorted
    // rows.
    source.clearSearch();
    expectNatural("sorted");
    ASSERT_FALSE(source.search(matcherFor(MatchRules{"w0"}), {}).failed());
    expectNatural("sorted, then filtered");

    // A table without rowid numbers its matches in key order.
    const std::string keyedPath = wordsTable(dir.file("nk.db"), true);
    runSql(keyedPath, "DELETE FROM t WHERE id % 3 = 0");
    SqliteTableSource keyed;
    ASSERT_TRUE(keyed.open(keyedPath, "t")) << keyed.error();
    // Read before the search, while all keys are in view. The ids left are 1, 2, 4, 5 and so on,
    // so a match numbered 3 must be id 4.
    const std::vector<int64_t> keyedIds = allIds(keyed, 100);
    ASSERT_FALSE(keyed.search(matcherFor(MatchRules{"w1"}), {}).failed());
    const auto rows = numberedIds(keyed, 70);
    ASSERT_FALSE(rows.empty());
    for (const auto& [id, number] : rows)
        ASSERT_EQ(keyedIds.at(size_t(number - 1)), id) << "id " << id;
}

TEST(SqliteTableSourceSearch, APageAtAPositionInEveryKindOfView)
{
    TempDir dir;
    SqliteTableSource keyed, plain;
    ASSERT_TRUE(keyed.open(wordsTable(dir.file("k.db"), true), "t")) << keyed.error();
    ASSERT_TRUE(plain.open(wordsTable(dir.file("p.db")), "t")) << plain.error();
    plain.setKnownTotal(1500);
    keyed.setKnownTotal(1500);
    const auto expectPagesAt = [](SqliteTableSource& source, const char* view) {
        const std::vector<int64_t> all = allIds(source, 100);
        // Position 97 falls on no page boundary, and the last one leaves a short page of three
        // rows. The view needs at least 97 rows, or the iterator range below would start past its
        // end.
        for (const int64_t position : {int64_t(0), int64_t(1), int64_t(97), int64_t(all.size()) - 3}) {
            const PageResult page = source.pageAt(position, 50);
            ASSERT_TRUE(page.ok) << view << ": " << page.error;
            const auto end = all.begin() + std::min<int64_t>(int64_t(all.size()), position + 50);
            EXPECT_EQ(pageInts(page), std::vector<int64_t>(all.begin() + position, end)) << view << " at " << position;
            EXPECT_EQ(page.hasMore, position + 50 < int64_t(all.size())) << view << " at " << position;
            if (page.hasMore) {
                // The page pages on like any other.
                const PageResult after = source.next(page.token, 50);
                ASSERT_TRUE(after.ok) << after.error;
                EXPECT_EQ(pageInts(after).front(), all[size_t(position + 50)]) << view;
            }
        }
        // A position past the end gives a good page without rows, unlike a negative one, which is
        // refused as invalid input.
        const PageResult past = source.pageAt(int64_t(all.size()) + 10, 50);
        ASSERT_TRUE(past.ok) << view << ": " << past.error;
        EXPECT_TRUE(past.data->rows.empty()) << view;
    };
    expectPagesAt(plain, "natural");
    expectPagesAt(keyed, "without rowid");
    ASSERT_TRUE(plain.sort(1, false, {}));
    expectPagesAt(plain, "sorted");
    ASSERT_FALSE(plain.search(matcherFor(MatchRules{"w1"}), {}).failed());
    expectPagesAt(plain, "sorted and filtered");
    ASSERT_FALSE(keyed.search(matcherFor(MatchRules{"w1"}), {}).failed());
    expectPagesAt(keyed, "filtered without rowid");
    EXPECT_EQ(plain.pageAt(-1, 50).failure, FailureKind::InvalidInput);
}

// A table without rowid searches in one step.
TEST(SqliteTableSourceSearch, AStopBeforeTheStepEndsCancelsTheFilter)
{
    TempDir dir;
    SqliteTableSource source;
    ASSERT_TRUE(source.open(wordsTable(dir.file("s.db"), true), "t")) << source.error();
    source.setKnownTotal(1500);
    ASSERT_FALSE(source.startSearch(matcherFor(MatchRules{"w1"})).failed());
    // No advanceSearch call has been made yet, so the stop finds the search unfinished and the
    // full view must stay.
    const bso::core::SearchProgress stopped = source.stopSearch();
    EXPECT_EQ(stopped.failure, FailureKind::Cancelled);
    EXPECT_EQ(source.rowCount(), 1500);
    EXPECT_EQ(allIds(source, 500).size(), 1500u);

    // Once the step has ended, a stop keeps the search as it is.
    ASSERT_FALSE(source.startSearch(matcherFor(MatchRules{"w1"})).failed());
    // An argument of 0 still carries the single step through to its end, which is why complete can
    // be required after one call.
    const bso::core::SearchProgress done = source.advanceSearch(0);
    ASSERT_TRUE(done.complete);
    const bso::core::SearchProgress kept = source.stopSearch();
    EXPECT_EQ(kept.failure, FailureKind::None);
    EXPECT_EQ(kept.matches, done.matches);
    EXPECT_EQ(source.rowCount(), int64_t(done.matches));
}

} // namespace
