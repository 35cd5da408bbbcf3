// A view of marks: the walk from the n-th mark agrees with a set of the same
// positions however they were marked, and the virtual table answers every
// kind of range on ord as a temporary table of the same rows does.
#include "SqliteTestDb.h"

#include "parsers/sqlite/SqliteMarkedView.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>

namespace bso::parsers::testing {
namespace {

// Every row a statement gives, each as its columns' texts joined by '|'.
std::vector<std::string> rowsOf(sqlite3* db, const std::string& sql)
{
    // Stays null if the prepare fails: the loop below then does not run, finalize does nothing on
    // null, and the caller gets an empty list.
    sqlite3_stmt* stmt = nullptr;
    // EXPECT, not ASSERT: the fatal form returns without a value, which a function returning rows
    // cannot do.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            // SQLite owns this text and may free it at the next step, so it is copied into the row
            // at once. A null pointer stands for an SQL NULL, written as NULL to tell it from an
            // empty text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row += (i ? "|" : "") + std::string(text ? text : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    return rows;
}

// A std::set serves as the model: it sorts the positions and drops repeats, so its n-th element is
// what the n-th mark must be, and its lower_bound is what the next mark must be.
TEST(SqliteRowMarksWalk, TheNthAndNextMarksAreASetsWhateverTheOrderOfMarking)
{
    struct Case {
        const char* name;
        std::vector<int64_t> positions;
    };
    std::vector<int64_t> dense, sparse, shuffled;
    for (int64_t p = 1; p <= 2000; ++p)
        dense.push_back(p);
    // Gives 31 positions, from 7 to 1966117, so a walk has to cross long stretches without a mark.
    for (int64_t p = 7; p < 2'000'000; p += 65'537)
        sparse.push_back(p);
    // The fixed seed repeats the same engine output on each run. 3000 draws from 40000 values make
    // repeats all but certain.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i)
        shuffled.push_back(std::uniform_int_distribution<int64_t>(1, 40'000)(random));
    const Case cases[] = {
        {"none", {}},
        {"one", {1}},
        {"word and block edges", {63, 64, 65, 128, 511, 512, 513, 1024}},
        {"every position", dense},
        {"far apart", sparse},
        {"in any order, twice some", shuffled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SqliteRowMarks marks;
        std::set<int64_t> reference;
        // Asked halfway, so that marks made after the counts are counted.
        for (size_t i = 0; i < c.positions.size(); ++i) {
            marks.mark(c.positions[i]);
            reference.insert(c.positions[i]);
            // With as many marks as the set has elements, the last mark must be the largest
            // position so far. In the edge case this falls after the fifth mark: nthMarked(5) is
            // 511.
            if (i == c.positions.size() / 2) {
                EXPECT_EQ(marks.nthMarked(int64_t(reference.size())), *reference.rbegin());
            }
        }
        ASSERT_EQ(marks.count(), int64_t(reference.size()));
        int64_t n = 0;
        // Marks are numbered from 1, hence the increment before the call: in the edge case
        // nthMarked(4) is 128.
        for (const int64_t position : reference)
            ASSERT_EQ(marks.nthMarked(++n), position) << "mark " << n;
        // Positions start at 1, so 0 is free to mean "no such mark", both below the first number
        // and past the last.
        EXPECT_EQ(marks.nthMarked(0), 0);
        EXPECT_EQ(marks.nthMarked(n + 1), 0);
        for (int64_t from : {int64_t(-5), int64_t(0), int64_t(1), int64_t(64), int64_t(65), int64_t(39'999),
                             int64_t(1'999'999), int64_t(5'000'000)}) {
            // The search includes its start: with 64 marked, the next mark from 64 is 64 itself.
            // From 1999999 on, no case has a mark left and 0 is expected.
            const auto next = reference.lower_bound(from);
            EXPECT_EQ(marks.nextMarked(from), next == reference.end() ? 0 : *next) << "from " << from;
        }
    }
}

TEST(SqliteMarkedViewTable, RangesOfOrdGiveTheRowsATableOfTheSameRowsGives)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Handed to the module by address, so it has to live as long as the connection uses the
    // module.
    MarkedViews views;
    ASSERT_EQ(registerMarkedViewModule(db, &views), SQLITE_OK);
    // Positions 3, 5, 6, 70, 500 of rowids 100 on.
    std::shared_ptr<MarkedView> view = views.add("v", 100);
    std::string values;
    int64_t ord = 0;
    // Each mark also becomes a row of the plain table: ord is its rank, rid the position plus 100,
    // nat the position. Position 70, the fourth, gives (4,170,70).
    for (const int64_t position : {3, 5, 6, 70, 500}) {
        view->marks.mark(position);
        values += std::string(values.empty() ? "" : ",") + "(" + std::to_string(++ord) + ","
            + std::to_string(position + 100) + "," + std::to_string(position) + ")";
    }
    ASSERT_EQ(sqlite3_exec(db,
                           ("CREATE VIRTUAL TABLE temp.v USING bso_view;"
                            "CREATE TEMP TABLE t(ord INTEGER PRIMARY KEY, rid INTEGER, nat INTEGER);"
                            "INSERT INTO t VALUES "
                            + values + ";")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);

    // No expected rows are written down, since the plain table supplies them. The list covers
    // empty ranges, bounds at both ends of the 64-bit integers, fractions (ord >= 2.5 starts at
    // 3), NULL, and other types: SQLite sorts numbers before texts and blobs, so ord < 'x' holds
    // for each row and ord > 'x' for none.
    const char* const conditions[] = {
        "1",
        "ord = 3",
        "ord = 0",
        "ord = 6",
        "ord > 2 AND ord <= 4",
        "ord >= 2 AND ord < 4",
        "ord BETWEEN -10 AND 2",
        "ord > 9223372036854775807",
        "ord < -9223372036854775808",
        "ord <= 9223372036854775807",
        "ord >= 2.5",
        "ord > 2.0",
        "ord < 3.5 AND ord > 0.5",
        "ord <= 3.0",
        "ord = NULL",
        "ord < 'x'",
        "ord > 'x'",
        "ord > x'00'",
        "ord = 4 AND nat = 70",
        "rid > 105",
        "ord > 1 AND ord < 5 AND ord >= 3",
    };
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        for (const char* order : {" ORDER BY ord", " ORDER BY ord DESC"}) {
            const std::string select = std::string(" WHERE ") + condition + order;
            // The rows are compared as lists, so a wrong order fails as well as a wrong row.
            EXPECT_EQ(rowsOf(db, "SELECT ord, rid, nat FROM temp.v" + select),
                      rowsOf(db, "SELECT ord, rid, nat FROM temp.t" + select))
                << order;
        }
    }
    // A mark made after the statement was prepared is in its next run.
    view->marks.mark(1);
    // The new first mark moves the others up by one: position 3 had ord 1 and now has ord 2. The
    // plain table still holds the old five rows, so the expected ones are spelled out.
    EXPECT_EQ(rowsOf(db, "SELECT ord, rid, nat FROM temp.v WHERE ord <= 2"),
              (std::vector<std::string> {"1|101|1", "2|103|3"}));

    // Only a view added under the table's name can be made.
    EXPECT_NE(sqlite3_exec(db, "CREATE VIRTUAL TABLE temp.other USING bso_view", nullptr, nullptr, nullptr), SQLITE_OK);
    // Checking the text pins the reason, as a CREATE that failed for another cause would pass the
    // line above. It must be read before another call on db replaces it.
    EXPECT_NE(std::string(sqlite3_errmsg(db)).find("no marked view"), std::string::npos) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace
} // namespace bso::parsers::testing
