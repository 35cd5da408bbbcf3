/*
 * Feeds small delimited texts to CsvParser in memory and checks the table or the error that comes
 * back. The first helper wraps a text as parser input, with 0 as the delimiter unless a test names
 * one, and the second pulls the column names out for comparison. The tests cover padding and
 * generated names, the two failure messages, the row and column limits, and what the registry
 * hands out for each format name.
 */
#include "parsers/csv/CsvParser.h"

#include "core/ParserRegistry.h"

#include <gtest/gtest.h>

using bso::core::ParseInput;
using bso::core::ParserRegistry;
using bso::core::TableParseResult;
using bso::parsers::CsvParser;

namespace {

TableParseResult parseText(std::string_view text, char delimiter = 0)
{
    CsvParser parser(delimiter);
    ParseInput input;
    input.bytes = text;
    return parser.parse(input);
}

std::vector<std::string> names(const TableParseResult& result)
{
    std::vector<std::string> out;
    for (const auto& column : result.table->columns)
        out.push_back(column.name);
    return out;
}

} // namespace

TEST(CsvParser, HeaderRowsPaddingAndEmptyLines)
{
    const auto headerOnly = parseText("h1,,h3\n");
    ASSERT_TRUE(headerOnly.ok) << headerOnly.error;
    EXPECT_EQ(names(headerOnly), (std::vector<std::string>{"h1", "Col1", "h3"}));
    EXPECT_TRUE(headerOnly.table->rows.empty());

    // The unnamed first column becomes Col0, numbered from 0. The row "1" is padded to the
    // header's three cells, while the row of four keeps its extra cell. A blank line counts as a
    // row of three empty cells, and the last row counts without a closing line break.
    const auto ragged = parseText(",b,c\n1\n1,2,3,4\n\n\"x,y\",\"q\"\"\",z");
    ASSERT_TRUE(ragged.ok);
    EXPECT_EQ(names(ragged), (std::vector<std::string>{"Col0", "b", "c"}));
    const std::vector<std::vector<std::string>> rows = {
        {"1", "", ""}, {"1", "2", "3", "4"}, {"", "", ""}, {"x,y", "q\"", "z"}};
    EXPECT_EQ(ragged.table->rows, rows);
    EXPECT_EQ(ragged.table->totalRows, 4u);
    EXPECT_FALSE(ragged.table->truncated);
    for (const auto& column : ragged.table->columns)
        EXPECT_EQ(column.type, bso::core::ColumnType::String);
}

TEST(CsvParser, Failures)
{
    // The second input is a UTF-8 byte order mark alone: three bytes, so not an empty file, yet no
    // data follows the mark.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Empty file"},
        {"\xEF\xBB\xBF", "No data found"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = parseText(text);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.table, nullptr);
    }
}

TEST(CsvParser, KeepsAtMost100000Rows)
{
    // Reaching the limit exactly already sets truncated, and totalRows counts the rows kept:
    // 250000 rows in still give 100000. Rows are numbered from 0, so a last cell of 99999 proves
    // the first ones were kept.
    for (const size_t rows : {size_t(100000), size_t(100001), size_t(250000)}) {
        std::string text = "n\n";
        for (size_t i = 0; i < rows; ++i)
            text += std::to_string(i) + "\n";
        const auto result = parseText(text);
        ASSERT_TRUE(result.ok) << rows;
        EXPECT_EQ(result.table->rows.size(), 100000u);
        EXPECT_EQ(result.table->totalRows, 100000u);
        EXPECT_TRUE(result.table->truncated);
        EXPECT_EQ(result.table->rows.back(), std::vector<std::string>{"99999"});
    }
    std::string text = "n\n";
    for (int i = 0; i < 99999; ++i)
        text += "1\n";
    EXPECT_FALSE(parseText(text).table->truncated);
}

TEST(CsvParser, DropsFieldsBeyond256)
{
    // The same 300 fields serve as header and as data row, so the limit is checked on both.
    std::string line;
    for (int i = 0; i < 300; ++i)
        line += (i ? "," : "") + std::string("c") + std::to_string(i);
    const auto result = parseText(line + "\n" + line);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.table->columns.size(), 256u);
    EXPECT_EQ(result.table->rows[0].size(), 256u);
}

TEST(CsvParser, RegisteredForCsvAndTsv)
{
    // One name is in capitals and the other in small letters; both must find a parser.
    auto csv = ParserRegistry::instance().createParser("CSV");
    auto tsv = ParserRegistry::instance().createParser("tsv");
    ASSERT_NE(csv, nullptr);
    ASSERT_NE(tsv, nullptr);
    EXPECT_EQ(csv->format_name(), "CSV/TSV");
    EXPECT_EQ(tsv->format_name(), "TSV");
    EXPECT_EQ(CsvParser(',').format_name(), "CSV");
    EXPECT_EQ(csv->input_kind(), bso::core::ParseInputKind::Bytes);
    EXPECT_EQ(csv->library_credit(), "(built-in RFC 4180 parser)");

    ParseInput input;
    input.bytes = "a,b\n1,2\n";
    const auto asTsv = tsv->parse(input);
    ASSERT_TRUE(asTsv.ok);
    EXPECT_EQ(asTsv.table->columns.size(), 1u); // commas are text to the TSV parser
    EXPECT_EQ(asTsv.table->rows[0][0], "1,2");

    // The parser registered for CSV gets no delimiter here, so two columns show that it found the
    // tab itself.
    input.bytes = "a\tb\n1\t2\n";
    const auto detected = csv->parse(input);
    ASSERT_TRUE(detected.ok);
    EXPECT_EQ(detected.table->columns.size(), 2u);
}
