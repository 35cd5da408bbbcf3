// The whole-table search in steps: the rows and natural numbers of the
// one-step search, in natural and sorted order, progress that grows, pages
// ready before the end, a stop that keeps what was found, a change of the
// table that fails it, and a sort that tells its progress.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace bso::parsers;
using namespace bso::parsers::testing;
using bso::core::FailureKind;
using bso::core::SearchProgress;
using bso::core::IndexReadiness;
using bso::core::MatchRules;
using bso::core::PageResult;
using bso::core::RowMatcher;

namespace {

constexpr int kRows = 3000;

// 3001 rows whose rowids start below zero with gaps between them (so a
// natural number is no rowid) and end far away: id, a word whose order
// differs from the id order, a digit.
std::string scanTable(const std::string& path)
{
    runSql(path, R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, word TEXT, n INTEGER);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
        INSERT INTO t SELECT i * 3 - 10, printf('w%04d', (i * 7919) % 3001), i % 10 FROM c;
        INSERT INTO t VALUES (9000000000000000000, 'w1234 far', 7);
    )sql");
    return path;
}

// What the one-step search makes the view, cleared after.
NumberedIds oneStepRows(SqliteTableSource& source, const MatchRules& rules)
{
    EXPECT_FALSE(source.search(matcherFor(rules), {}).failed()) << source.error();
    NumberedIds rows = numberedIds(source);
    source.clearSearch();
    return rows;
}

// Runs a started search to its end; the progress of every step.
std::vector<SearchProgress> runSteps(SqliteTableSource& source)
{
    std::vector<SearchProgress> steps;
    do
        steps.push_back(source.advanceSearch(0));
    while (!steps.back().complete && steps.back().failure == FailureKind::None && steps.size() < 1000);
    return steps;
}

class SqliteSteppedSearch : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(source.open(path, "t")) << source.error(); }

    TempDir dir;
    const std::string path = scanTable(dir.file("t.db"));
    SqliteTableSource source;
};

TEST_F(SqliteSteppedSearch, StepsFindTheRowsOfTheOneStepFilterWithGrowingProgress)
{
    struct Case {
        const char* name;
        MatchRules rules;
        bool sorted;
        bool totalKnown;
    };
    const Case cases[] = {
        {"a word", {"w1"}, false, false},
        {"a word, total known", {"w1"}, false, true},
        {"a scoped digit", {"^[3-5]$", true, false, 2}, false, false},
        {"every row", {"w"}, false, false},
        {"no row", {"no such word"}, false, false},
        {"sorted, a word", {"w1"}, true, false},
        {"sorted, every row", {"w"}, true, false},
        {"sorted, no row", {"no such word"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(source.open(path, "t")) << source.error();
        if (c.totalKnown)
            source.setKnownTotal(kRows + 1);
        if (c.sorted) {
            ASSERT_TRUE(source.sort(1, false, {})) << source.error();
        }
        const NumberedIds expected = oneStepRows(source, c.rules);

        ASSERT_FALSE(source.startSearch(matcherFor(c.rules)).failed());
        EXPECT_EQ(source.rowCount(), std::nullopt);
        const std::vector<SearchProgress> steps = runSteps(source);
        ASSERT_TRUE(steps.back().complete) << steps.back().error;
        EXPECT_GT(steps.size(), 3u);
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_GT(steps[i].scanned, steps[i - 1].scanned) << "step " << i;
            EXPECT_GE(steps[i].matches, steps[i - 1].matches) << "step " << i;
        }
        EXPECT_LT(steps.front().scanned, 0.5);
        EXPECT_EQ(steps.back().scanned, 1.0);
        EXPECT_FALSE(steps.back().stopped);
        EXPECT_EQ(steps.back().matches, expected.size());
        EXPECT_EQ(source.rowCount(), int64_t(expected.size()));
        EXPECT_EQ(numberedIds(source), expected);
    }
}

TEST_F(SqliteSteppedSearch, TheFirstPageIsReadyBeforeTheEndUnlessTheViewIsSorted)
{
    const MatchRules rules{"w1"};
    const NumberedIds expected = oneStepRows(source, rules);
    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    EXPECT_EQ(source.readiness(0, 50), IndexReadiness::Pending);
    SearchProgress progress = source.advanceSearch(0);
    ASSERT_FALSE(progress.complete);
    ASSERT_GE(progress.matches, 50u);
    EXPECT_EQ(source.readiness(0, 50), IndexReadiness::Ready);
    EXPECT_EQ(source.readiness(int64_t(progress.matches) - 49, 50), IndexReadiness::Pending);
    const PageResult page = source.pageAt(0, 50);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(pageInts(page).size(), 50u);
    EXPECT_EQ(page.rowNumbers.back(), expected[49].second);
    EXPECT_EQ(pageInts(page).back(), expected[49].first);

    // Sorted, the view is put in order once every row is read.
    ASSERT_TRUE(source.sort(1, true, {})) << source.error();
    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    progress = source.advanceSearch(0);
    ASSERT_GT(progress.matches, 50u);
    ASSERT_FALSE(progress.complete);
    EXPECT_EQ(source.readiness(0, 50), IndexReadiness::Pending);
    runSteps(source);
    EXPECT_EQ(source.readiness(0, 50), IndexReadiness::Ready);
}

TEST_F(SqliteSteppedSearch, AStopKeepsTheMatchesFoundSoFar)
{
    const MatchRules rules{"w1"};
    const NumberedIds natural = oneStepRows(source, rules);
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "natural order");
        if (sorted) {
            ASSERT_TRUE(source.sort(1, false, {})) << source.error();
        }
        const NumberedIds all = oneStepRows(source, rules);
        ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
        ASSERT_FALSE(source.advanceSearch(0).complete);
        const SearchProgress kept = source.advanceSearch(0);
        ASSERT_FALSE(kept.complete);
        // A stop that cuts the next step short: that step leaves nothing.
        source.setCancelCheck([] { return true; });
        EXPECT_EQ(source.advanceSearch(0).failure, FailureKind::Cancelled);
        source.setCancelCheck({});

        const SearchProgress stopped = source.stopSearch();
        EXPECT_EQ(stopped.failure, FailureKind::None) << stopped.error;
        EXPECT_TRUE(stopped.complete);
        EXPECT_TRUE(stopped.stopped);
        EXPECT_EQ(stopped.matches, kept.matches);
        EXPECT_EQ(source.rowCount(), int64_t(kept.matches));
        EXPECT_EQ(source.readiness(0, 100000), IndexReadiness::Ready);
        // The first matches in natural order, in the order of the view.
        const std::set<std::pair<int64_t, int64_t>> found(natural.begin(), natural.begin() + std::ptrdiff_t(kept.matches));
        NumberedIds expected;
        std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                     [&found](const auto& row) { return found.count(row) > 0; });
        EXPECT_EQ(numberedIds(source), expected);
        source.clearSearch();
    }
}

TEST_F(SqliteSteppedSearch, ASortWhileTheFilterRunsPutsItsViewInTheNewOrder)
{
    const MatchRules rules{"w2"};
    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    ASSERT_FALSE(source.advanceSearch(0).complete);
    ASSERT_TRUE(source.sort(1, true, {})) << source.error();
    EXPECT_EQ(source.readiness(0, 1), IndexReadiness::Pending);
    ASSERT_TRUE(runSteps(source).back().complete);
    const NumberedIds streamed = numberedIds(source);
    source.clearSearch();
    EXPECT_EQ(streamed, oneStepRows(source, rules));
}

// Another program changes the table while the search runs.
TEST(SqliteSteppedSearchChanges, AChangeFailsTheFilterAndTheViewBeforeComesBack)
{
    struct Case {
        const char* name;
        bool wal;
        const char* change;
        const char* text;
    };
    const Case cases[] = {
        {"a column added", false, "ALTER TABLE t ADD COLUMN extra TEXT", "Table structure changed while it was being read"},
        {"a column dropped", false, "ALTER TABLE t DROP COLUMN n", "Table structure changed while it was being read"},
        {"rows written beside a file read without locks", true, "INSERT INTO t SELECT id + 100000, word, n FROM t",
         "Database file changed while it was being read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("t.db");
        if (c.wal)
            runSql(path, "PRAGMA journal_mode = WAL");
        scanTable(path);
        SqliteTableSource source;
        ASSERT_TRUE(source.open(path, "t")) << source.error();
        ASSERT_FALSE(source.search(matcherFor(MatchRules{"w0"}), {}).failed());
        const std::optional<int64_t> before = source.rowCount();

        ASSERT_FALSE(source.startSearch(matcherFor(MatchRules{"w1"})).failed());
        ASSERT_FALSE(source.advanceSearch(0).complete);
        sqlite3* writer = openWritable(path);
        ASSERT_EQ(sqlite3_exec(writer, c.change, nullptr, nullptr, nullptr), SQLITE_OK);
        const SearchProgress failed = source.advanceSearch(0);
        sqlite3_close(writer);
        EXPECT_EQ(failed.failure, FailureKind::SourceChanged);
        EXPECT_EQ(failed.error, c.text);
        EXPECT_EQ(source.rowCount(), before);
        EXPECT_EQ(source.readiness(0, 100), IndexReadiness::Ready);
    }
}

// Rowids 1..3000 and a known total: the matches are kept as marks.
TEST(SqliteSteppedSearchWithoutGaps, TheMarkedViewPagesSortsAndTakesLateCountsAndWritesAsATableOfMatches)
{
    TempDir dir;
    const std::string path = dir.file("g.db");
    runSql(path, R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, word TEXT, n INTEGER);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)
        INSERT INTO t SELECT i, printf('w%04d', (i * 7919) % 3001), i % 10 FROM c;
    )sql");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    source.setKnownTotal(kRows);
    const MatchRules rules {"w1"};
    const NumberedIds expected = oneStepRows(source, rules);
    ASSERT_GT(expected.size(), 500u);

    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    ASSERT_TRUE(runSteps(source).back().complete);
    EXPECT_EQ(numberedIds(source, 7), expected);
    // Pages at positions across the view, the last one short.
    for (const int64_t at : {int64_t(0), int64_t(1), int64_t(499), int64_t(expected.size()) - 3}) {
        const PageResult page = source.pageAt(at, 10);
        ASSERT_TRUE(page.ok) << page.error;
        const size_t rows = std::min<size_t>(10, expected.size() - size_t(at));
        ASSERT_EQ(page.data->rows.size(), rows) << "at " << at;
        for (size_t i = 0; i < rows; ++i)
            EXPECT_EQ(std::stoll(page.data->rows[i][0]), expected[size_t(at) + i].first) << "at " << at;
    }
    ASSERT_TRUE(source.sort(1, true, {})) << source.error();
    const NumberedIds sorted = numberedIds(source);
    source.clearSearch();
    EXPECT_EQ(sorted, oneStepRows(source, rules));
    ASSERT_FALSE(source.restoreFileOrder().failed());

    // Told the table's rows while it counts them, the scan reads ranges of
    // rowids from there, its matches so far kept.
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    ASSERT_FALSE(source.advanceSearch(0).complete);
    source.setKnownTotal(kRows);
    ASSERT_TRUE(runSteps(source).back().complete);
    EXPECT_EQ(numberedIds(source), expected);
    source.clearSearch();

    // Rows written ahead of the scan by another program are found: the
    // marks become a table of matches, and the steps count rows from there.
    source.setKnownTotal(kRows);
    ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
    ASSERT_FALSE(source.advanceSearch(0).complete);
    runSql(path, "INSERT INTO t SELECT id + 3000, word, n FROM t WHERE id <= 100");
    ASSERT_TRUE(runSteps(source).back().complete);
    const NumberedIds streamed = numberedIds(source);
    source.clearSearch();
    EXPECT_GT(streamed.size(), expected.size());
    EXPECT_EQ(streamed, oneStepRows(source, rules));
}

TEST_F(SqliteSteppedSearch, ASortTellsItsProgressUpToTheEnd)
{
    // Without the far rowid, whose gap no estimate from the rowids' range
    // crosses evenly.
    runSql(path, "DELETE FROM t WHERE id > 100000");
    for (const bool totalKnown : {false, true}) {
        SCOPED_TRACE(totalKnown ? "total known" : "total unknown");
        ASSERT_TRUE(source.open(path, "t")) << source.error();
        if (totalKnown)
            source.setKnownTotal(kRows);
        std::vector<double> told;
        source.setSortProgress([&told](double done) { told.push_back(done); });
        ASSERT_TRUE(source.sort(1, true, {})) << source.error();
        ASSERT_GT(told.size(), 5u);
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a share told twice";
        EXPECT_GT(told.front(), 0.0);
        EXPECT_EQ(told.back(), 1.0);
        // Both the reading and the writing are told.
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double done) { return done > 0.1 && done < 0.5; }));
        EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double done) { return done > 0.5 && done < 1.0; }));

        // Without a function nothing is told, and the sort still sorts.
        source.setSortProgress({});
        told.clear();
        ASSERT_TRUE(source.sort(1, false, {})) << source.error();
        EXPECT_TRUE(told.empty());
    }
}

} // namespace
