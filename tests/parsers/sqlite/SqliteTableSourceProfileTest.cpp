#include "../ProfileData.h"
#include "SqliteTestDb.h"

#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include <gtest/gtest.h>

namespace bso::parsers::testing {
namespace {

using core::ColumnProfile;
using core::TextOrder;

core::Result<ColumnProfile> profileAll(core::ITableSource& source, int column, uint64_t stepBytes = 4096)
{
    return bsotest::profileToEnd(source, column, stepBytes);
}

std::string sqlText(const bsotest::Cell& cell)
{
    if (!cell || cell->empty())
        return "NULL";
    std::string out = "'";
    for (const char c : *cell)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The table in a database: ids as integers, amounts as reals (a NULL for
// an empty cell, the text as it is), cities and days as text.
void writeTable(const std::string& path, const bsotest::ProfileTable& table)
{
    std::string sql = "CREATE TABLE t(id INTEGER, city TEXT, amount REAL, day TEXT);\nBEGIN;\n";
    for (size_t row = 0; row < table.columns[0].size(); ++row) {
        const std::string& amount = table.columns[2][row].value();
        const bool number = !amount.empty() && amount != "n/a";
        sql += "INSERT INTO t VALUES(" + table.columns[0][row].value() + ", " + sqlText(table.columns[1][row]) + ", " +
               (number ? amount : sqlText(amount)) + ", " + sqlText(table.columns[3][row]) + ");\n";
    }
    runSql(path, sql + "COMMIT;\n");
}

TEST(SqliteTableSourceProfile, ATableAndACsvFileOfTheSameDataGiveTheSameProfile)
{
    TempDir dir;
    const bsotest::ProfileTable table = bsotest::makeProfileTable(2000, 11);
    const std::string db = dir.file("table.db");
    writeTable(db, table);
    writeFile(dir.file("table.csv"), bsotest::profileTableCsv(table));
    SqliteTableSource sqlite;
    ASSERT_TRUE(sqlite.open(db, "t")) << sqlite.error();
    CsvFileSource csv(',');
    ASSERT_TRUE(csv.open(dir.file("table.csv"), 0)) << csv.error();
    for (int column = 0; column < 4; ++column) {
        core::Result<ColumnProfile> fromCsv = profileAll(csv, column);
        core::Result<ColumnProfile> fromTable = profileAll(sqlite, column, 512);
        ASSERT_TRUE(fromCsv.ok() && fromTable.ok()) << column;
        // The file's empty cells are the table's NULLs.
        ColumnProfile expected = fromCsv.value();
        std::swap(expected.empty, expected.nulls);
        bsotest::expectSameProfile(fromTable.value(), expected, table.names[static_cast<size_t>(column)]);
        EXPECT_EQ(fromTable.value().histogram, expected.histogram) << column;
    }
}

TEST(SqliteTableSourceProfile, AViewIsProfiledOverTheSearchsRowsAndASortDropsNothingKept)
{
    TempDir dir;
    const bsotest::ProfileTable table = bsotest::makeProfileTable(1500, 4);
    const std::string db = dir.file("table.db");
    writeTable(db, table);
    // Told the table's rows, as the viewer tells it, the search keeps its
    // matches as marks; else as a table of matches.
    for (const bool totalKnown : {false, true}) {
        SCOPED_TRACE(totalKnown ? "total known" : "total unknown");
        SqliteTableSource source;
        ASSERT_TRUE(source.open(db, "t")) << source.error();
        if (totalKnown)
            source.setKnownTotal(1500);
        core::MatchRules rules {"Kraków", false, false, 1};
        rules.kind = core::MatchRules::Kind::ExactCell;
        std::vector<bsotest::Cell> ids;
        for (size_t row = 0; row < table.columns[1].size(); ++row) {
            if (table.columns[1][row] == "Kraków")
                ids.push_back(table.columns[0][row]);
        }
        ASSERT_FALSE(source.startSearch(matcherFor(rules)).failed());
        // While the search runs its view is not settled.
        EXPECT_EQ(source.startProfile(0, TextOrder::Natural).kind, core::FailureKind::InvalidInput);
        while (!source.advanceSearch(1 << 20).complete) { }
        auto collation = platform::TextCollation::open();
        ASSERT_TRUE(collation.ok());
        const ColumnProfile expected = bsotest::referenceProfile(ids, {core::ProfileKind::Number}, *collation.value());
        core::Result<ColumnProfile> made = profileAll(source, 0);
        ASSERT_TRUE(made.ok()) << made.failure().text;
        bsotest::expectSameProfile(made.value(), expected, "view");

        // A sort while a profile runs drops it, without a statement left open
        // to lock the temporary tables.
        ASSERT_FALSE(source.startProfile(0, TextOrder::Natural).failed());
        ASSERT_TRUE(source.advanceProfile(64).ok());
        ASSERT_TRUE(source.sort(3, true, {}).ok);
        EXPECT_FALSE(source.advanceProfile(64).ok());
        source.clearSearch();
        made = profileAll(source, 0);
        ASSERT_TRUE(made.ok()) << made.failure().text;
        EXPECT_EQ(made.value().rows, 1500u);
    }
}

} // namespace
} // namespace bso::parsers::testing
