// The JSON Lines and Markdown writers, byte for byte where the bytes are
// the point (escapes, keys, the table's frame), and their refusals.
#include "StringSink.h"
#include "export/GroupedNumber.h"
#include "export/RowWriter.h"

#include <gtest/gtest.h>

namespace bso::exporting {
namespace {

using test::FailingSink;
using test::StringSink;

// A cell is filled by position: the text shown, whether it is NULL, and the number's plain form,
// left empty here so that the writers treat it as text.
ExportCell text(std::string_view value)
{
    return {value, false, {}};
}

ExportCell number(std::string_view shown, std::string_view value)
{
    return {shown, false, value};
}

const ExportCell kNull{{}, true, {}};

// Takes a writer through its full order of calls, begin, the rows, finish, and returns what the
// sink gathered. The sink must be the one the writer was made with.
std::string written(RowWriter& writer, const std::vector<std::string>& names,
                    const std::vector<std::vector<ExportCell>>& rows, const StringSink& sink)
{
    EXPECT_FALSE(writer.begin(names).failed());
    for (const auto& row : rows)
        EXPECT_FALSE(writer.writeRow(row).failed());
    EXPECT_FALSE(writer.finish().failed());
    return sink.bytes();
}

TEST(JsonLinesWriter, WritesAnObjectPerRowWithTypedValues)
{
    StringSink sink;
    auto writer = makeJsonLinesWriter(sink);
    // The number shown as "1,5" is written as 1.5 without quotes, while the text "12" keeps its
    // quotes. 9007199254740993 comes out digit for digit, where a detour through a double would
    // end in 2. The slash, 0x7f and U+2028 are written unescaped, and the cut-off byte 0xC3
    // becomes U+FFFD.
    const std::string bytes =
        written(*writer, {"name", "n", "note"},
                {{text("a \"q\" \\ /"), number("1,5", "1.5"), kNull},
                 {text("tab\tcr\rlf\nbs\bff\f\x01\x1f\x7f"), number("9007199254740993", "9007199254740993"),
                  text("")},
                 {text("Zürich \xE2\x80\xA8 bad\xC3"), text("12"), text("[BLOB 3 bytes]")}},
                sink);
    EXPECT_EQ(bytes, "{\"name\":\"a \\\"q\\\" \\\\ /\",\"n\":1.5,\"note\":null}\n"
                     "{\"name\":\"tab\\tcr\\rlf\\nbs\\bff\\f\\u0001\\u001f\x7f\",\"n\":9007199254740993,"
                     "\"note\":\"\"}\n"
                     "{\"name\":\"Zürich \xE2\x80\xA8 bad\xEF\xBF\xBD\",\"n\":\"12\",\"note\":\"[BLOB 3 bytes]\"}\n");
}

TEST(JsonLinesWriter, MakesEveryKeyUniqueWithoutTakingARealName)
{
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::string line;
    };
    // A suffix must not take the name of a real column: with "a", "a", "a_2" the second column
    // skips a_2 and becomes a_3. An empty name is made from its position, counted from 1. Names
    // are compared after bad bytes are replaced, so k\xFF and k\xFE collide and the second gets
    // _2.
    const Case cases[] = {
        {"a repeated name", {"a", "a", "a"}, R"({"a":1,"a_2":2,"a_3":3})"},
        {"a suffix that is a real name", {"a", "a", "a_2"}, R"({"a":1,"a_3":2,"a_2":3})"},
        {"empty names", {"", "x", ""}, R"({"column_1":1,"x":2,"column_3":3})"},
        {"an empty name beside its stand-in", {"", "column_1", "b"}, R"({"column_1_2":1,"column_1":2,"b":3})"},
        {"names that differ in bad bytes alone", {"k\xFF", "k\xFE", "q"}, "{\"k\xEF\xBF\xBD\":1,\"k\xEF\xBF\xBD_2\":2,\"q\":3}"},
    };
    for (const Case& c : cases) {
        StringSink sink;
        auto writer = makeJsonLinesWriter(sink);
        const std::string bytes =
            written(*writer, c.names, {{number("1", "1"), number("2", "2"), number("3", "3")}}, sink);
        EXPECT_EQ(bytes, c.line + "\n") << c.label;
    }
}

TEST(JsonLinesWriter, RefusesARowThatDoesNotMatchTheColumns)
{
    StringSink sink;
    auto writer = makeJsonLinesWriter(sink);
    ASSERT_FALSE(writer->begin({"a"}).failed());
    EXPECT_EQ(writer->writeRow({text("1"), text("2")}).kind, core::FailureKind::InvalidInput);
    // The row is refused before any of it is written, so no half object is left behind. It also
    // shows that begin writes nothing in this format.
    EXPECT_EQ(sink.bytes(), "");
}

TEST(MarkdownWriter, WritesAPipeTableWhoseCellsKeepTheirText)
{
    StringSink sink;
    auto writer = makeMarkdownWriter(sink);
    const std::string bytes = written(*writer, {"a|b", "c"},
                                      {{text("x|y \\ z"), kNull},
                                       {text("one\r\ntwo\nthree\rfour"), text("<br> is text")},
                                       {text(""), number("1,5", "1.5")}},
                                      sink);
    // A break inside a cell becomes <br>, so a <br> that was text gets a backslash to keep the two
    // apart; pipes and backslashes are escaped too. Numbers keep the form shown, "1,5", and NULL
    // looks the same as empty text.
    EXPECT_EQ(bytes, "| a\\|b | c |\n"
                     "| --- | --- |\n"
                     "| x\\|y \\\\ z |  |\n"
                     "| one<br>two<br>three<br>four | \\<br> is text |\n"
                     "|  | 1,5 |\n");
}

TEST(MarkdownWriter, RefusesTheRowPastItsLimitAndPointsToCsv)
{
    StringSink sink;
    auto writer = makeMarkdownWriter(sink);
    ASSERT_FALSE(writer->begin({"n"}).failed());
    for (int64_t row = 0; row < kMarkdownMostRows; ++row)
        ASSERT_FALSE(writer->writeRow({text("1")}).failed()) << "row " << row + 1;
    // Taken after the last row allowed, so the comparison below sees the refused row alone.
    const size_t bytes = sink.bytes().size();
    const core::Failure refused = writer->writeRow({text("1")});
    EXPECT_EQ(refused.kind, core::FailureKind::InvalidInput);
    EXPECT_NE(refused.text.find("10,000"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find("CSV"), std::string::npos) << refused.text;
    EXPECT_EQ(sink.bytes().size(), bytes) << "nothing of the refused row is written";
}

TEST(TextWriters, PassTheSinksFailureOn)
{
    // The row is written even after begin has failed, and must report the sink's own kind and
    // text.
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::JsonLines, ExportFormat::Markdown}) {
        FailingSink sink;
        ExportOptions options;
        options.format = format;
        auto writer = makeRowWriter(options, sink, {});
        ASSERT_TRUE(writer.ok());
        const core::Failure begun = writer.value()->begin({"a"});
        const core::Failure wrote = writer.value()->writeRow({text("1")});
        EXPECT_EQ(wrote.kind, core::FailureKind::Io) << formatName(format);
        EXPECT_EQ(wrote.text, "disk full") << formatName(format);
        // JSON Lines has no header to write, so its first chance to meet the sink's failure is the
        // row.
        if (format != ExportFormat::JsonLines) {
            EXPECT_EQ(begun.kind, core::FailureKind::Io) << formatName(format);
        }
    }
}

// The cases sit around the limits: 999 takes no comma, 1000 the first, and 1048575 needs two.
TEST(GroupedNumber, SeparatesThousands)
{
    EXPECT_EQ(groupedNumber(0), "0");
    EXPECT_EQ(groupedNumber(999), "999");
    EXPECT_EQ(groupedNumber(1000), "1,000");
    EXPECT_EQ(groupedNumber(1048575), "1,048,575");
}

} // namespace
} // namespace bso::exporting
