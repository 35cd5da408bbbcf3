// One table of orders, each run through the sort of a delimited file and of
// a SQLite table: both engines must give the reference order, ascending and
// descending, with empty cells (and NULLs) last either way. The values are
// written in a scrambled order and each row carries its place in the
// reference as its id, so an order is read back as a list of ids.
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "sqlite/SqliteTestDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using bso::core::TextOrder;
using namespace bso::parsers::testing;

namespace {

// A value as SQLite stores it; a delimited file holds its text.
struct Value {
    enum Kind { Text, Integer, Real, Null, Blob } kind = Text;
    std::string text;
};

Value t(const char* text) { return {Value::Text, text}; }
Value i(const char* text) { return {Value::Integer, text}; }
Value r(const char* text) { return {Value::Real, text}; }
const Value kNull{Value::Null, ""};

struct OrderCase {
    const char* what;
    TextOrder order;
    // Ascending; the empty text or NULL, at most one, at its end.
    std::vector<Value> ascending;
    // Holds a BLOB: SQLite only.
    bool sqliteOnly = false;
};

const OrderCase kCases[] = {
    {"case is a lesser difference than letters", TextOrder::Natural,
     {t("apple"), t("Apple"), t("banana"), t("Banana"), t("")}},
    {"accents sort with their letters", TextOrder::Natural,
     {t("cote"), t("coté"), t("côte"), t("côté"), t("resume"), t("résumé"), t("resumes"), t("zèbre"), t("")}},
    {"digits in text compare as numbers", TextOrder::Natural,
     {t("file1.txt"), t("file2.txt"), t("file10.txt"), t("item 2"), t("item 10"), t("item 100"), t("v1.2"),
      t("v1.10"), kNull}},
    {"scripts: Latin, Greek, Cyrillic, kana, Han", TextOrder::Natural,
     {t("zebra"), t("αλφα"), t("ωμέγα"), t("азбука"), t("яблоко"), t("かな"), t("中文")}},
    {"numbers as numbers, before text", TextOrder::Natural,
     {r("-3.5"), r("2.5"), i("10"), t("10 apples"), t("x"), kNull}},
    {"BLOBs after text", TextOrder::Natural, {i("1"), t("a"), {Value::Blob, "00"}, kNull}, true},
    {"code points: the bytes of UTF-8", TextOrder::CodePoint,
     {t("Apple"), t("Banana"), t("apple"), t("banana"), t("item 10"), t("item 2"), t("zebra"), t("é"), t("α"),
      t("а"), t("中"), t("")}},
};

bool isEmpty(const Value& value)
{
    return value.kind == Value::Null || (value.kind == Value::Text && value.text.empty());
}

// The ids (1-based places in the reference) in the order asked for.
std::vector<int64_t> expectedIds(const OrderCase& c, bool ascending)
{
    std::vector<int64_t> ids(c.ascending.size());
    std::iota(ids.begin(), ids.end(), 1);
    const bool emptyLast = isEmpty(c.ascending.back());
    if (!ascending)
        std::reverse(ids.begin(), ids.end() - (emptyLast ? 1 : 0));
    return ids;
}

// The ids in the order the rows are written.
std::vector<int64_t> scrambledIds(size_t count)
{
    std::vector<int64_t> ids(count);
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
    return ids;
}

std::string csvFile(const TempDir& dir, const OrderCase& c)
{
    std::string text = "id,v\n";
    for (const int64_t id : scrambledIds(c.ascending.size()))
        text += std::to_string(id) + ",\"" + c.ascending[size_t(id - 1)].text + "\"\n";
    const std::string path = dir.file("order.csv");
    writeFile(path, text);
    return path;
}

std::string sqliteFile(const TempDir& dir, const OrderCase& c)
{
    std::string script = "CREATE TABLE t(id INTEGER PRIMARY KEY, v);";
    for (const int64_t id : scrambledIds(c.ascending.size())) {
        const Value& value = c.ascending[size_t(id - 1)];
        std::string literal = value.text;
        if (value.kind == Value::Text)
            literal = "'" + value.text + "'";
        else if (value.kind == Value::Null)
            literal = "NULL";
        else if (value.kind == Value::Blob)
            literal = "x'" + value.text + "'";
        script += "INSERT INTO t VALUES (" + std::to_string(id) + ", " + literal + ");";
    }
    const std::string path = dir.file("order.db");
    runSql(path, script);
    return path;
}

// The ids of `source` sorted by column 1 in `order`.
std::vector<int64_t> sortedIds(bso::core::ITableSource& source, TextOrder order, bool ascending)
{
    source.capabilities().textOrder->setTextOrder(order);
    const bso::core::SortResult sorted = source.sort(1, ascending, {});
    EXPECT_TRUE(sorted.ok) << sorted.error;
    return allIds(source);
}

} // namespace

TEST(TextOrder, DelimitedFilesAndSqliteTablesSortAlike)
{
    for (const OrderCase& c : kCases) {
        TempDir dir;
        bso::parsers::CsvFileSource csv(0);
        if (!c.sqliteOnly) {
            ASSERT_TRUE(csv.open(csvFile(dir, c), 0, {})) << csv.error();
        }
        bso::parsers::SqliteTableSource sqlite;
        ASSERT_TRUE(sqlite.open(sqliteFile(dir, c), "t")) << sqlite.error();
        for (const bool ascending : {true, false}) {
            const std::vector<int64_t> expected = expectedIds(c, ascending);
            const char* direction = ascending ? " ascending" : " descending";
            if (!c.sqliteOnly) {
                EXPECT_EQ(sortedIds(csv, c.order, ascending), expected) << c.what << direction << " (CSV)";
            }
            EXPECT_EQ(sortedIds(sqlite, c.order, ascending), expected) << c.what << direction << " (SQLite)";
        }
    }
}
