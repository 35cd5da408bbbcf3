// One table of filters, each run through the search of a delimited file and
// of a SQLite table holding the same values, against an independent reading
// of both files in Python (filter_reference.py: its csv and sqlite3
// modules, and conditions read by its own code). The database is written
// first and the CSV from the texts SQLite shows of it, so the two files
// hold the same display texts; NULLs are empty cells in the CSV.
#include "core/FilterCondition.h"
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/sqlite/SqliteTableSource.h"

#include "sqlite/SqliteTestDb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using bso::core::MatchRules;
using namespace bso::parsers::testing;

namespace {

constexpr int kRows = 2500;
constexpr const char* kTable = "t";

struct FilterCase {
    std::string search;
    std::vector<std::pair<std::string, std::string>> conditions;
};

const FilterCase kCases[] = {
    {"", {{"amount", ">500"}}},
    {"", {{"amount", "<=0"}}},
    {"", {{"amount", "100..200"}}},
    {"", {{"amount", ">=100"}, {"city", "=Lyon"}}},
    {"", {{"amount", "<-100"}, {"qty", ">=30"}}},
    {"", {{"amount", "!empty"}}},
    {"", {{"amount", "empty"}}},
    {"", {{"amount", "=n/a"}}},
    {"", {{"city", "!=Lyon"}}},
    {"", {{"city", "empty"}}},
    {"", {{"city", "lyo"}}},
    {"", {{"city", "~^s.o"}}},
    {"", {{"city", "two lines"}}},
    {"", {{"city", ">M"}}},
    {"", {{"date", "2026-03-01..2026-03-31"}}},
    {"", {{"date", ">2026-03-15"}}},
    {"", {{"date", "<2026-03-01"}, {"city", "!empty"}}},
    {"", {{"qty", "<0"}}},
    {"", {{"qty", "=5"}}},
    {"", {{"note", "=said \"hi\""}}},
    {"zür", {{"amount", ">0"}}},
    {"lines", {{"qty", "10..20"}}},
};

const char* const kCities[] = {"Lyon", "lyon", "Lyon ", "São Paulo", "Zürich", "Oslo", "a, b", "two\nlines"};
const char* const kDates[] = {"2026-03-01", "2026-03-31T23:59", "2026-04-01", "2026-02-28",
                              "n/a",        "2026-03-15 08:00", ""};

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The rows' values: numbers, a text and NULLs in the amount column past the
// rows that type it, cities with case, spaces, commas and line breaks, ISO
// dates with and without times.
std::string databaseScript()
{
    std::string script = std::string("CREATE TABLE ") + kTable
        + "(id INTEGER PRIMARY KEY, amount REAL, qty INTEGER, city TEXT, date TEXT, note TEXT);BEGIN;";
    for (int i = 1; i <= kRows; ++i) {
        std::string amount = std::to_string(((i * 7919) % 200000 - 20000) / 100.0);
        if (i > 300 && i % 97 == 0)
            amount = "NULL";
        else if (i > 300 && i % 89 == 0)
            amount = "'n/a'";
        const std::string city = i % 11 == 0 ? "NULL" : i % 13 == 0 ? "''" : quoted(kCities[i % 8]);
        script += "INSERT INTO " + std::string(kTable) + " VALUES(" + std::to_string(i) + "," + amount + ","
            + std::to_string((i * 31) % 50 - 10) + "," + city + "," + quoted(kDates[i % 7]) + ","
            + quoted(i % 13 == 0 ? "said \"hi\"" : "plain") + ");";
    }
    return script + "COMMIT;";
}

// The CSV of the texts SQLite shows of the table.
std::string csvOf(const std::string& database)
{
    sqlite3* db = openWritable(database);
    sqlite3_stmt* stmt = nullptr;
    const std::string select = std::string("SELECT * FROM ") + kTable + " ORDER BY id";
    EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    std::string text = "id,amount,qty,city,date,note\n";
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            std::string cell = value ? value : "";
            if (cell.find_first_of(",\"\n") != std::string::npos) {
                std::string escaped = "\"";
                for (const char ch : cell)
                    escaped += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                cell = escaped + "\"";
            }
            text += (c ? "," : "") + cell;
        }
        text += "\n";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return text;
}

// What the Python reading keeps of each case, for "csv" or "sqlite".
std::vector<std::vector<int64_t>> referenceIds(const TempDir& dir, const std::string& csv, const std::string& db,
                                               const char* engine)
{
    QJsonArray cases;
    for (const FilterCase& c : kCases) {
        QJsonArray conditions;
        for (const auto& [column, text] : c.conditions)
            conditions.append(QJsonArray{QString::fromStdString(column), QString::fromStdString(text)});
        cases.append(QJsonObject{{"search", QString::fromStdString(c.search)},
                                 {"conditions", conditions},
                                 {"numbers", QJsonArray{"amount", "qty"}}});
    }
    const std::string casesPath = dir.file("cases.json");
    writeFile(casesPath, QJsonDocument(cases).toJson().toStdString());
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(FILTER_REFERENCE), QString::fromStdString(csv),
                                             QString::fromStdString(db), kTable, QString::fromStdString(casesPath)});
    EXPECT_TRUE(python.waitForFinished(60000)) << "python3 did not finish";
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    std::vector<std::vector<int64_t>> ids;
    for (const QJsonValue& list : result.value(QLatin1String(engine)).toArray()) {
        ids.emplace_back();
        for (const QJsonValue& id : list.toArray())
            ids.back().push_back(id.toInteger());
    }
    return ids;
}

int columnIndex(const bso::core::ITableSource& source, const std::string& name)
{
    const auto& columns = source.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name)
            return static_cast<int>(i);
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// The case's rules as the filter row and the search bar make them, read
// against the source's columns; texts compare by code points.
MatchRules rulesFor(const bso::core::ITableSource& source, const FilterCase& c)
{
    MatchRules rules;
    rules.kind = c.search.empty() ? MatchRules::Kind::AllRows : MatchRules::Kind::Contains;
    rules.text = c.search;
    for (const auto& [column, text] : c.conditions) {
        const int index = columnIndex(source, column);
        bso::core::ConditionColumn on{index, source.columns()[static_cast<size_t>(index)], false,
                                      bso::core::TextOrder::CodePoint};
        bso::core::Result<MatchRules> read = bso::core::readCondition(text, on);
        EXPECT_TRUE(read) << column << " " << text << ": " << read.failure().text;
        if (read)
            rules.conditions.push_back(read.value());
    }
    return rules;
}

// Runs the rules to their end on the source; false when the search failed.
bool filterWhole(bso::core::ITableSource& source, const MatchRules& rules)
{
    bso::core::IRowSearch* search = source.capabilities().search;
    if (!search || search->startSearch(matcherFor(rules)).failed())
        return false;
    for (;;) {
        const bso::core::SearchProgress progress = search->advanceSearch(1u << 20);
        if (progress.failure != bso::core::FailureKind::None)
            return false;
        if (progress.complete)
            return true;
    }
}

class FilterAgreement : public ::testing::Test {
protected:
    void SetUp() override
    {
        db_ = dir_.file("filter.db");
        runSql(db_, databaseScript());
        csvPath_ = dir_.file("filter.csv");
        writeFile(csvPath_, csvOf(db_));
        ASSERT_TRUE(csv_.open(csvPath_, 0, {})) << csv_.error();
        ASSERT_TRUE(sqlite_.open(db_, kTable)) << sqlite_.error();
        // The columns compare as the reference reads them.
        for (bso::core::ITableSource* source : {static_cast<bso::core::ITableSource*>(&csv_),
                                                static_cast<bso::core::ITableSource*>(&sqlite_)}) {
            ASSERT_TRUE(bso::core::comparesNumbers(source->columns()[1]));
            ASSERT_TRUE(bso::core::comparesNumbers(source->columns()[2]));
            ASSERT_FALSE(bso::core::comparesNumbers(source->columns()[3]));
        }
    }

    TempDir dir_;
    std::string db_;
    std::string csvPath_;
    bso::parsers::CsvFileSource csv_{0};
    bso::parsers::SqliteTableSource sqlite_;
};

TEST_F(FilterAgreement, BothEnginesKeepTheRowsThePythonReadingKeeps)
{
    const auto expectedCsv = referenceIds(dir_, csvPath_, db_, "csv");
    const auto expectedSqlite = referenceIds(dir_, csvPath_, db_, "sqlite");
    ASSERT_EQ(expectedCsv.size(), std::size(kCases));
    // The two readings agree: the files hold the same texts.
    ASSERT_EQ(expectedCsv, expectedSqlite);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::string what = "search \"" + kCases[i].search + "\"";
        for (const auto& [column, text] : kCases[i].conditions)
            what += ", " + column + " " + text;
        EXPECT_FALSE(expectedCsv[i].empty()) << what << ": the case keeps no row";
        for (bso::core::ITableSource* source : {static_cast<bso::core::ITableSource*>(&csv_),
                                                static_cast<bso::core::ITableSource*>(&sqlite_)}) {
            const char* engine = source == &csv_ ? "CSV: " : "SQLite: ";
            ASSERT_TRUE(filterWhole(*source, rulesFor(*source, kCases[i]))) << engine << what;
            EXPECT_EQ(allIds(*source), expectedCsv[i]) << engine << what;
            EXPECT_EQ(source->rowCount(), std::optional<int64_t>(static_cast<int64_t>(expectedCsv[i].size())))
                << engine << what;
        }
    }
}

TEST_F(FilterAgreement, AFilteredViewSortsAndGoesToARowAsTheReadingSays)
{
    const std::vector<int64_t> kept = referenceIds(dir_, csvPath_, db_, "csv")[3];
    for (bso::core::ITableSource* source :
         {static_cast<bso::core::ITableSource*>(&csv_), static_cast<bso::core::ITableSource*>(&sqlite_)}) {
        const char* engine = source == &csv_ ? "CSV" : "SQLite";
        // The filter of a sorted view keeps the sort's order.
        ASSERT_TRUE(source->sort(0, false, {}).ok) << engine;
        const MatchRules rules = rulesFor(*source, kCases[3]);
        ASSERT_TRUE(filterWhole(*source, rules)) << engine;
        std::vector<int64_t> descending(kept.rbegin(), kept.rend());
        EXPECT_EQ(allIds(*source), descending) << engine;
        // A row of the filtered view by its place in it, as the go-to reads it.
        const int64_t place = static_cast<int64_t>(descending.size() / 2);
        const bso::core::PageResult page = source->capabilities().positions->pageAt(place, 3);
        ASSERT_TRUE(page.ok) << engine << ": " << page.error;
        EXPECT_EQ(pageInts(page).front(), descending[static_cast<size_t>(place)]) << engine;
        // And the sorted view of a filter, back in ascending order.
        ASSERT_TRUE(source->sort(0, true, {}).ok) << engine;
        EXPECT_EQ(allIds(*source), kept) << engine;
    }
}

TEST_F(FilterAgreement, AConditionOnAColumnTheTableLacksFailsTheSearchAndKeepsTheView)
{
    for (bso::core::ITableSource* source :
         {static_cast<bso::core::ITableSource*>(&csv_), static_cast<bso::core::ITableSource*>(&sqlite_)}) {
        const char* engine = source == &csv_ ? "CSV" : "SQLite";
        MatchRules rules;
        rules.kind = MatchRules::Kind::AllRows;
        MatchRules condition;
        condition.kind = MatchRules::Kind::Empty;
        condition.column = 40;
        rules.conditions.push_back(condition);
        const bso::core::Failure failed = source->capabilities().search->startSearch(matcherFor(rules));
        EXPECT_EQ(failed.kind, bso::core::FailureKind::InvalidInput) << engine;
        EXPECT_EQ(allIds(*source).size(), static_cast<size_t>(kRows)) << engine;
    }
}

} // namespace
