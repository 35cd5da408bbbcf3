// The filter row's conditions on a table: the rows they keep are those the
// cell rules keep on the page texts, and those the CSV source keeps over a
// CSV of the same texts, whatever the cell types (numbers near an end that
// their shown digits cross, texts in number columns, NULLs, empty texts,
// BLOBs), in UTF-8 and UTF-16 databases, with and without rowid; with the
// search's text, two conditions and a sort; a condition on a column the
// table does not have, and a change while the filter runs.
#include "SqliteTestDb.h"

#include "core/FilterCondition.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteSearchScan.h"
#include "parsers/sqlite/SqliteTableSource.h"
#include "platform/TextCollation.h"

#include <gtest/gtest.h>

namespace bso::parsers::testing {
namespace {

using core::FailureKind;
using core::MatchRules;
using core::RowMatcher;
using core::TextOrder;

// Cells of every type in each column: reals whose 15 shown digits lie on
// the other side of an end than their value, integers past 2^53, texts
// that read as numbers (or as infinity) in number columns, and dates with
// and without a time.
constexpr const char* kRows = R"sql(
    (1, 5, 0.1 + 0.2, 'apple', '2024-01-05'),
    (2, -3, 0.3, 'Apple', '2024-01-05T10:00'),
    (3, NULL, NULL, NULL, NULL),
    (4, '', '', '', ''),
    (5, 'n/a', 'n/a', 'banana', 'not a date'),
    (6, 9007199254740993, 100.0, '100', '2023-12-31 23:59'),
    (7, 0, 1e20, 'line' || char(10) || 'break', '2024-02-30'),
    (8, 10, -0.5, 'é', '2024-01-31'),
    (9, 11, 'NaN', 'cherry', '2024-01-01'),
    (10, 1, 'inf', 'b', '2024'),
    (11, x'0102', 9e999, x'00', x'32303234'),
    (12, 100, 90000.5, 'a', '2024-01-05'),
    (13, '7', '12abc', ' apple', '2024-1-5'),
    (14, 9007199254740992, 0.30000000000000004 * 1000, 'zz', '9999-12-31'),
    (15, 5.5, -1e999, 'Zürich', '2024-01-06'),
    (16, -0, 1e-320, 'B', '2024-01-05 é')
)sql";

// The table t with a rowid and k without, both of kRows.
std::string writeDatabase(const std::string& path, bool utf16)
{
    runSql(path, std::string(utf16 ? "PRAGMA encoding = 'UTF-16le';" : "") +
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, d TEXT);"
                     "INSERT INTO t VALUES " + kRows + ";"
                     "CREATE TABLE k(id INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT, d TEXT) WITHOUT ROWID;"
                     "INSERT INTO k SELECT * FROM t;");
    return path;
}

std::string csvField(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The page texts of every row as a CSV, header first.
std::string csvOf(core::ITableSource& source)
{
    std::string csv;
    for (const core::ColumnMeta& column : source.columns())
        csv += (csv.empty() ? "" : ",") + csvField(column.name);
    const core::PageResult page = source.first(1000);
    EXPECT_TRUE(page.ok) << page.error;
    for (const auto& row : page.data->rows) {
        csv += "\n";
        for (size_t i = 0; i < row.size(); ++i)
            csv += (i == 0 ? "" : ",") + csvField(row[i]);
    }
    return csv + "\n";
}

std::shared_ptr<core::TextComparer> naturalComparer()
{
    auto opened = platform::openNaturalComparer();
    EXPECT_TRUE(bool(opened)) << opened.failure().text;
    return opened ? opened.value() : nullptr;
}

struct Condition {
    int column;
    const char* text;
    TextOrder order = TextOrder::CodePoint;
};

// The rules of conditions on the source's columns, with `own` as the
// search's rule (every row when its kind is AllRows).
std::shared_ptr<const RowMatcher> filterMatcher(core::ITableSource& source, const std::vector<Condition>& conditions,
                                                MatchRules own = [] {
                                                    MatchRules all;
                                                    all.kind = MatchRules::Kind::AllRows;
                                                    return all;
                                                }())
{
    for (const Condition& condition : conditions) {
        core::ConditionColumn column;
        column.index = condition.column;
        column.meta = source.columns().at(static_cast<size_t>(condition.column));
        column.textOrder = condition.order;
        core::Result<MatchRules> rules = core::readCondition(condition.text, column);
        EXPECT_TRUE(bool(rules)) << condition.text << ": " << rules.failure().text;
        if (rules)
            own.conditions.push_back(std::move(rules.value()));
    }
    std::string error;
    std::shared_ptr<const RowMatcher> matcher = RowMatcher::create(own, error, naturalComparer());
    EXPECT_TRUE(matcher) << error;
    return matcher;
}

// The ids of the rows whose page texts the matcher accepts, in view order.
std::vector<int64_t> acceptedIds(core::ITableSource& source, const RowMatcher& matcher)
{
    const core::PageResult page = source.first(1000);
    EXPECT_TRUE(page.ok) << page.error;
    std::vector<int64_t> ids;
    for (const auto& row : page.data->rows) {
        if (matcher.matchesRow(row))
            ids.push_back(std::stoll(row[0]));
    }
    return ids;
}

// The ids the source's filter keeps, run in steps to its end, in view
// order; the search is cleared after.
std::vector<int64_t> filteredIds(core::ITableSource& source, core::IRowSearch& search,
                                 std::shared_ptr<const RowMatcher> matcher)
{
    const core::Failure started = search.startSearch(std::move(matcher));
    EXPECT_FALSE(started.failed()) << started.text;
    core::SearchProgress progress;
    do {
        progress = search.advanceSearch(64);
        EXPECT_EQ(progress.failure, FailureKind::None) << progress.error;
    } while (!progress.complete && progress.failure == FailureKind::None);
    std::vector<int64_t> ids = allIds(source, 7);
    search.clearSearch();
    return ids;
}

TEST(SqliteTableSourceFilter, ConditionsKeepTheRowsTheCellRulesAndTheCsvSourceKeep)
{
    enum { I = 1, R = 2, S = 3, D = 4 };
    const std::vector<std::vector<Condition>> cases = {
        {{I, ">5"}}, {{I, ">=5"}}, {{I, "<5"}}, {{I, "<=0"}}, {{I, "1..10"}}, {{I, "=5"}}, {{I, "!=5"}},
        {{I, "empty"}}, {{I, "!empty"}}, {{I, "1"}}, {{I, "~^-"}}, {{I, ">9007199254740992"}},
        {{I, "=9007199254740993"}}, {{I, ">=0"}},
        {{R, ">0.3"}}, {{R, "<=0.3"}}, {{R, ">=0.3"}}, {{R, "<0.3"}}, {{R, ">100"}}, {{R, "<0"}}, {{R, "0..1"}},
        {{R, ">0"}}, {{R, ">300"}}, {{R, "<=300"}}, {{R, "=100.0"}}, {{R, "!=100.0"}}, {{R, "=0.3"}},
        {{R, "empty"}}, {{R, "!empty"}}, {{R, "e+"}}, {{R, "~Inf"}}, {{R, "<-1e308"}}, {{R, "90000..90001"}},
        {{S, "=apple"}}, {{S, "!=apple"}}, {{S, "=100"}}, {{S, "=[BLOB 1 bytes]"}}, {{S, "empty"}}, {{S, "!empty"}},
        {{S, "app"}}, {{S, "~^[A-Z]"}}, {{S, "a..c"}}, {{S, ">b"}}, {{S, "<=b"}}, {{S, ">z"}},
        {{S, "a..c", TextOrder::Natural}}, {{S, ">b", TextOrder::Natural}}, {{S, "<B", TextOrder::Natural}},
        {{D, ">2024-01-05"}}, {{D, "<2024-01-05"}}, {{D, "<=2024-01-05"}}, {{D, "2024-01-01..2024-01-31"}},
        {{D, ">=2024-01-05T10:00"}}, {{D, "2024-01-05..2024-01-05"}}, {{D, "=2024-01-05"}}, {{D, "!empty"}},
        {{D, ">2024"}},
        // Exact texts only a text cell shows, and those a number shows too.
        {{I, "=n/a"}}, {{R, "=12abc"}}, {{S, "=Zürich"}}, {{R, "=Inf"}}, {{R, "=-Inf"}}, {{R, "=inf"}},
        // Two conditions.
        {{I, ">0"}, {S, "!empty"}}, {{R, ">=0.3"}, {D, "2024-01-01..2024-01-31"}}, {{S, "!=apple"}, {I, "!=5"}},
    };
    for (const bool utf16 : {false, true}) {
        TempDir dir;
        const std::string path = writeDatabase(dir.file("f.db"), utf16);
        for (const char* table : {"t", "k"}) {
            SCOPED_TRACE(std::string(table) + (utf16 ? ", UTF-16" : ", UTF-8"));
            SqliteTableSource source;
            ASSERT_TRUE(source.open(path, table)) << source.error();
            source.setKnownTotal(16);
            const std::string csvPath = dir.file(std::string(table) + ".csv");
            writeFile(csvPath, csvOf(source));
            CsvFileSource csv(',');
            ASSERT_TRUE(csv.open(csvPath, 0)) << csv.error();
            for (const auto& conditions : cases) {
                const std::string name = conditions.front().text + std::string(conditions.size() > 1 ? " and more" : "");
                SCOPED_TRACE(name + " on column " + std::to_string(conditions.front().column));
                const auto matcher = filterMatcher(source, conditions);
                ASSERT_TRUE(matcher);
                const std::vector<int64_t> expected = acceptedIds(source, *matcher);
                EXPECT_EQ(filteredIds(source, source, matcher), expected);
                EXPECT_EQ(filteredIds(csv, csv, matcher), expected);
                EXPECT_EQ(source.rowCount(), 16);
            }
        }
    }
}

TEST(SqliteTableSourceFilter, ConditionsHoldTogetherWithTheSearchTextAndASort)
{
    TempDir dir;
    SqliteTableSource source;
    ASSERT_TRUE(source.open(writeDatabase(dir.file("c.db"), false), "t")) << source.error();
    source.setKnownTotal(16);

    // The search's text in any column, and a negated one in one column.
    MatchRules text{"a"};
    MatchRules notApple{"apple", false, false, 3};
    notApple.negate = true;
    for (const MatchRules& own : {text, notApple}) {
        const auto matcher = filterMatcher(source, {{1, "!=5"}, {2, "!empty"}}, own);
        ASSERT_TRUE(matcher);
        const std::vector<int64_t> expected = acceptedIds(source, *matcher);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(filteredIds(source, source, matcher), expected) << own.text;
    }

    // Filtered in sort order.
    ASSERT_TRUE(source.sort(3, false, {})) << source.error();
    const auto matcher = filterMatcher(source, {{2, ">0"}, {4, "!empty"}}, text);
    const std::vector<int64_t> expected = acceptedIds(source, *matcher);
    EXPECT_GT(expected.size(), 1u);
    EXPECT_EQ(filteredIds(source, source, matcher), expected);
}

TEST(SqliteTableSourceFilter, MatchesFarApartAreAllFoundWhenAStepOutlastsItsTime)
{
    // A pattern is a call for every row: two matches among a million rows
    // take a step that reads on for its matches longer than it may, which
    // is undone, and the scan goes on in steps over ranges of rowids. The
    // limit is made short, so that the step outlasts it on a fast machine.
    TempDir dir;
    const std::string path = dir.file("far.db");
    runSql(path, "CREATE TABLE f(id INTEGER PRIMARY KEY, v TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
                 " INSERT INTO f SELECT i, CASE WHEN i IN (3, 999990) THEN 'needle' ELSE 'hay ' || i END FROM n;");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "f")) << source.error();
    source.setKnownTotal(1000000);
    const auto matcher = filterMatcher(source, {{1, "~^ne+dle$"}});
    ASSERT_TRUE(matcher);
    setMatchStepLimitForTesting(5);
    const core::Failure started = source.startSearch(matcher);
    ASSERT_FALSE(started.failed()) << started.text;
    core::SearchProgress progress;
    int steps = 0;
    do {
        progress = source.advanceSearch(64);
        ++steps;
    } while (!progress.complete && progress.failure == FailureKind::None);
    setMatchStepLimitForTesting(0);
    ASSERT_EQ(progress.failure, FailureKind::None) << progress.error;
    EXPECT_GT(steps, 2) << "the scan went on in steps";
    EXPECT_EQ(progress.matches, 2u);
    const NumberedIds found = numberedIds(source);
    EXPECT_EQ(found, (NumberedIds{{3, 3}, {999990, 999990}}));
}

TEST(SqliteTableSourceFilter, AConditionOnAColumnTheTableDoesNotHaveIsRefused)
{
    TempDir dir;
    const std::string path = writeDatabase(dir.file("m.db"), false);
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    source.setKnownTotal(16);
    const auto kept = filterMatcher(source, {{1, ">5"}});
    const std::vector<int64_t> keptIds = filteredIds(source, source, kept);
    ASSERT_FALSE(source.search(kept, {}).failed());

    // Read against the table before a column was dropped: the table as it
    // is opened now has no column 4.
    const auto onDate = filterMatcher(source, {{4, "!empty"}});
    const std::string alteredPath = writeDatabase(dir.file("a.db"), false);
    runSql(alteredPath, "ALTER TABLE t DROP COLUMN d");
    SqliteTableSource altered;
    ASSERT_TRUE(altered.open(alteredPath, "t")) << altered.error();
    const core::Failure refused = altered.startSearch(onDate);
    EXPECT_EQ(refused.kind, FailureKind::InvalidInput);
    EXPECT_NE(refused.text.find("column 5"), std::string::npos) << refused.text;
    EXPECT_EQ(altered.search(onDate, {}).kind, FailureKind::InvalidInput);
    EXPECT_EQ(allIds(altered).size(), 16u);

    // The same column index past the columns of the table it was read on.
    MatchRules far;
    far.kind = MatchRules::Kind::AllRows;
    MatchRules beyond;
    beyond.kind = MatchRules::Kind::Empty;
    beyond.column = 9;
    far.conditions.push_back(beyond);
    EXPECT_EQ(source.startSearch(matcherFor(far)).kind, FailureKind::InvalidInput);
    EXPECT_EQ(allIds(source), keptIds) << "the view as it was";
}

TEST(SqliteTableSourceFilter, AChangeWhileTheConditionsRunFailsAndTheViewBeforeComesBack)
{
    TempDir dir;
    const std::string path = dir.file("w.db");
    runSql(path, R"sql(
        CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, w TEXT);
        WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)
        INSERT INTO t SELECT i, i % 100, printf('w%d', i % 7) FROM c;
    )sql");
    SqliteTableSource source;
    ASSERT_TRUE(source.open(path, "t")) << source.error();
    source.setKnownTotal(20000);
    ASSERT_FALSE(source.search(filterMatcher(source, {{1, "<10"}}), {}).failed());
    ASSERT_EQ(source.rowCount(), 2000);

    ASSERT_FALSE(source.startSearch(filterMatcher(source, {{1, ">=50"}, {2, "=w3"}})).failed());
    const core::SearchProgress first = source.advanceSearch(0);
    ASSERT_FALSE(first.complete);
    EXPECT_EQ(source.readiness(0, 1), core::IndexReadiness::Ready) << "the first matches before the end";
    runSql(path, "ALTER TABLE t DROP COLUMN w");
    const core::SearchProgress failed = source.advanceSearch(0);
    EXPECT_EQ(failed.failure, FailureKind::SourceChanged);
    EXPECT_EQ(source.rowCount(), 2000);
}

} // namespace
} // namespace bso::parsers::testing
