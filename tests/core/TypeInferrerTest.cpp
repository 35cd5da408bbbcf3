/*
 * Checks how the text of a table's cells decides its column types, and how text is turned into
 * numbers. TypeInferrer::infer changes the table in place: it sets the type of the columns from a
 * sample of the first rows, then fills numeric.byColumn, keyed by column index, for integer and
 * float columns. The sample and the cache differ in reach, so a cell past the sample can hold text
 * in a numeric column.
 */
#include "core/TypeInferrer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using namespace bso::core;

namespace {

TableData oneColumn(const std::vector<std::string>& cells)
{
    TableData t;
    t.columns = {{"c", ColumnType::String}};
    for (const auto& cell : cells)
        t.rows.push_back({cell});
    return t;
}

TEST(TypeInferrer, ColumnTypeFromSample)
{
    // One cell that does not fit is enough to widen the type: 2.5 among integers gives Float, "x"
    // gives String. "0", "1", "1" is Boolean while "1", "2", "3" is not, as 2 is no boolean word.
    // The forty-digit number is still Integer, so its form counts and not whether it fits a
    // machine integer.
    const std::pair<std::vector<std::string>, ColumnType> cases[] = {
        {{"1", "2", "3"}, ColumnType::Integer},
        {{"1", "2.5", "3"}, ColumnType::Float},
        {{"1", "2", "x"}, ColumnType::String},
        {{"0", "1", "1"}, ColumnType::Boolean},       // the boolean test comes first
        {{"YES", "no", "True"}, ColumnType::Boolean},
        {{"-5", "+7"}, ColumnType::Integer},
        {{"NaN", "3"}, ColumnType::Float},
        {{"", "", ""}, ColumnType::String},
        {{"", "4", ""}, ColumnType::Integer},         // empty cells are skipped
        {{"1234567890123456789012345678901234567890"}, ColumnType::Integer},
        {{"5.", ".5", "1e5"}, ColumnType::Float},
        {{"2.5", "1e", "10"}, ColumnType::String},    // an exponent needs digits
        {{"2E"}, ColumnType::String},
        {{"5e+"}, ColumnType::String},
        {{"-3e-"}, ColumnType::String},
        {{"1e-5", "2E+3"}, ColumnType::Float},
        {{"-"}, ColumnType::String},
        {{"."}, ColumnType::String},
        {{"1,5"}, ColumnType::String},
        {{"1.2.3"}, ColumnType::String},
        {{"1e5e5"}, ColumnType::String},
        {{"e5"}, ColumnType::String},
        {{"1.5e3.2"}, ColumnType::String},
        {{"inf", "-Infinity"}, ColumnType::Float},
        {{"in"}, ColumnType::String},                 // non-finite words need 3+ bytes
        {{"true", "2"}, ColumnType::String},          // "true" is neither an integer nor a number
    };
    for (const auto& [cells, expected] : cases) {
        TableData t = oneColumn(cells);
        TypeInferrer::infer(t);
        std::string joined;
        for (const auto& c : cells)
            joined += "[" + c + "]";
        EXPECT_EQ(t.columns[0].type, expected) << joined;
    }
}

TEST(TypeInferrer, OnlyTheFirst200RowsDecide)
{
    // Empty cells say nothing about the type but still use up the sample. The "12" is row 201, so
    // the column stays String and gets no cache.
    std::vector<std::string> cells(200, "");
    cells.push_back("12");
    TableData t = oneColumn(cells);
    TypeInferrer::infer(t);
    EXPECT_EQ(t.columns[0].type, ColumnType::String);
    EXPECT_TRUE(t.numeric.byColumn.empty());
}

TEST(TypeInferrer, NumericCacheCoversEveryRow)
{
    std::vector<std::string> cells(300, "7");
    cells[1] = "";
    // Past the first 200 rows, so this text leaves the column Integer and turns into NaN in the
    // cache.
    cells[250] = "abc";
    cells[299] = "-3";
    TableData t = oneColumn(cells);
    t.rows[5].clear(); // a row shorter than the header
    TypeInferrer::infer(t);
    ASSERT_EQ(t.columns[0].type, ColumnType::Integer);
    // The cache keeps one value per row, in row order, so a missing or unreadable cell must hold
    // its place as NaN; otherwise later values would move to the wrong row.
    const auto& values = t.numeric.byColumn.at(0);
    ASSERT_EQ(values.size(), 300u);
    EXPECT_EQ(values[0], 7.0);
    EXPECT_TRUE(std::isnan(values[1])) << "empty is NaN, not 0";
    EXPECT_TRUE(std::isnan(values[5]));
    EXPECT_TRUE(std::isnan(values[250]));
    EXPECT_EQ(values[299], -3.0);
}

TEST(TypeInferrer, OnlyNumericColumnsGetCachesAndNamesStay)
{
    TableData t;
    t.columns = {{"s"}, {"i"}, {"f"}, {"b"}};
    t.rows = {{"a", "1", "1.5", "yes"}, {"b", "2", "2", "no"}};
    TypeInferrer::infer(t);
    EXPECT_EQ(t.columns[0].type, ColumnType::String);
    EXPECT_EQ(t.columns[1].type, ColumnType::Integer);
    EXPECT_EQ(t.columns[2].type, ColumnType::Float);
    EXPECT_EQ(t.columns[3].type, ColumnType::Boolean);
    EXPECT_EQ(t.columns[2].name, "f");
    // Columns 1 and 2 have caches, found by their index in the table and not by their order among
    // numeric columns.
    EXPECT_EQ(t.numeric.byColumn.size(), 2u);
    EXPECT_EQ(t.numeric.byColumn.at(2)[0], 1.5);

    // A table without columns or rows must pass through unharmed.
    TableData none;
    TypeInferrer::infer(none);
    EXPECT_TRUE(none.numeric.byColumn.empty());
}

TEST(TypeInferrer, ConversionIgnoresTheProcessLocale)
{
    // A host may switch to a locale whose decimal separator is a comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it points to.
    const std::string saved = previous ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(TypeInferrer::toDouble("2.5"), 2.5);
    EXPECT_TRUE(std::isnan(TypeInferrer::toDouble("2,5")));
    EXPECT_TRUE(std::isnan(TypeInferrer::toDouble("2.5x")));
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // checks above are EXPECTs, which do not return early and skip this.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched)
        GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

} // namespace
