/*
 * Checks that a delimited file's delimiter, encoding and quoting are found from its bytes, and
 * that the cells then come out as expected. Most tests write a file into a scratch directory, open
 * it as a CsvFileSource, run the index to its end where rows are counted, and compare columns,
 * rows and reading facts. The table of cases also puts the same bytes through CsvParser, so paged
 * and whole-file reading must agree. The rest cover decimal commas, a choice made by the user,
 * large files that are searched and sorted, and delimiterShownBy on bare text.
 */
#include "parsers/csv/source/CsvFileSource.h"
#include "parsers/csv/CsvParser.h"
#include "parsers/csv/search/CsvSearchRun.h"
#include "parsers/csv/text/CsvDialectDetection.h"

#include "../CsvSourceSupport.h"
#include "../CsvTestFiles.h"

#include <gtest/gtest.h>

using bso::core::ColumnType;
using bso::core::SourceFact;
using bso::core::TextEncoding;
using bso::core::TextQuoting;
using bso::core::TextReadChoice;
using bso::parsers::CsvFileSource;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// UTF-8 text (up to three bytes a character) as UTF-16 code units.
std::string utf16(std::string_view text, bool bigEndian, bool mark)
{
    std::string out;
    const auto put = [&](char16_t unit) {
        // The unit is split by value, so the result does not depend on the machine's own byte
        // order: 0x00E9 gives E9 00 in little endian and 00 E9 in big endian.
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += bigEndian ? std::string {high, low} : std::string {low, high};
    };
    // The mark goes through put like any other unit, which gives FF FE or FE FF to suit the byte
    // order. Without it the reader has to tell the order from the text itself.
    if (mark)
        put(0xFEFF);
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            put(c);
            i += 1;
        } else if (c < 0xE0) {
            // Two bytes hold 5 and 6 bits: é is C3 A9, so 3 << 6 is 0xC0, and with 0x29 it makes
            // 0xE9. The following byte is read without a length check, so the text must end on a
            // whole character.
            put(static_cast<char16_t>((c & 0x1F) << 6 | (text[i + 1] & 0x3F)));
            i += 2;
        } else {
            // Three bytes hold 4, 6 and 6 bits: € is E2 82 AC, which gives 0x2000, 0x80 and 0x2C,
            // together 0x20AC.
            put(static_cast<char16_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)));
            i += 3;
        }
    }
    return out;
}

std::vector<std::string> columnNames(const std::vector<bso::core::ColumnMeta>& columns)
{
    std::vector<std::string> names;
    for (const auto& column : columns)
        names.push_back(column.name);
    return names;
}

// Pages forward, handing each page's token to the next call. A page that fails ends the loop just
// as the last one does, so a read error shows up in the comparison as missing rows.
Rows allRows(CsvFileSource& source)
{
    Rows rows;
    for (auto page = source.first(1000); page.ok; page = source.next(page.token, 1000)) {
        rows.insert(rows.end(), page.data->rows.begin(), page.data->rows.end());
        if (!page.hasMore)
            break;
    }
    return rows;
}

const std::string kPeople = "name,city\nJosé,Zürich\nAna,Köln\n";

// One file and the reading expected of it. The rows leave out the header line, and the bytes are a
// std::string because UTF-16 text holds zero bytes.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> columns;
    Rows rows;
    // Delimiter, encoding, quoting.
    std::vector<SourceFact> facts;
    // The delimiter that the file's format implies, given to both readers; 0 leaves the choice to
    // detection.
    char formatDelimiter = 0;
};

// The order of the three entries matters, since the tests compare whole vectors with what
// readingFacts returns.
std::vector<SourceFact> facts(const char* delimiter, const char* encoding, const char* quoting = "Standard")
{
    return {{"Delimiter", delimiter}, {"Encoding", encoding}, {"Quoting", quoting}};
}

TEST(CsvDialect, ReadsTheFilesPeopleHave)
{
    const Rows people = {{"José", "Zürich"}, {"Ana", "Köln"}};
    // In the Windows-1252 case 0xE9 is followed by a semicolon, which cannot continue a UTF-8
    // character, so the bytes are not valid UTF-8. The one-character UTF-16 case gives its length
    // of 2, as its leading zero byte would otherwise end the literal. Files of one line have
    // columns and no rows.
    const Case cases[] = {
        {"semicolons with decimal commas",
         "name;city;amount\nJosé;Zürich;1,5\nAna;Köln;-2,75\n",
         {"name", "city", "amount"},
         {{"José", "Zürich", "1,5"}, {"Ana", "Köln", "-2,75"}},
         facts("Semicolon", "UTF-8")},
        {"pipes", "a|b|c\n1|2|3\n", {"a", "b", "c"}, {{"1", "2", "3"}}, facts("Pipe", "UTF-8")},
        {"tabs", "a\tb\n1\t2\n", {"a", "b"}, {{"1", "2"}}, facts("Tab", "UTF-8")},
        {"commas, semicolons in quotes",
         "a,b\n\"x;y\",2\n\"p;q\",3\n",
         {"a", "b"},
         {{"x;y", "2"}, {"p;q", "3"}},
         facts("Comma", "UTF-8")},
        {"semicolons, commas in quotes",
         "a;b\n\"1,5\";x\n\"2,5\";y\n",
         {"a", "b"},
         {{"1,5", "x"}, {"2,5", "y"}},
         facts("Semicolon", "UTF-8")},
        {"UTF-16 LE with mark", utf16(kPeople, false, true), {"name", "city"}, people, facts("Comma", "UTF-16 LE")},
        {"UTF-16 BE with mark", utf16(kPeople, true, true), {"name", "city"}, people, facts("Comma", "UTF-16 BE")},
        {"UTF-16 LE without mark", utf16(kPeople, false, false), {"name", "city"}, people, facts("Comma", "UTF-16 LE")},
        {"UTF-16 BE without mark", utf16(kPeople, true, false), {"name", "city"}, people, facts("Comma", "UTF-16 BE")},
        {"Windows-1252",
         "name;city\nJos\xe9;Z\xfcrich\n\x80 5;caf\xe9\n",
         {"name", "city"},
         {{"José", "Zürich"}, {"€ 5", "café"}},
         facts("Semicolon", "Windows-1252")},
        // Shorter than a UTF-8 mark: its first units are not bytes to look at.
        {"UTF-16 BE of one character", std::string("\x00\xe9", 2), {"é"}, {}, facts("Comma", "UTF-16 BE")},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + kPeople, {"name", "city"}, people, facts("Comma", "UTF-8")},
        {"UTF-8 without mark", kPeople, {"name", "city"}, people, facts("Comma", "UTF-8")},
        {"unquoted TSV with stray quotes",
         "pkg\tsummary\nfloppy\t5\" floppy\nbest\tthe \"best\" tool\nx\ty\n",
         {"pkg", "summary"},
         {{"floppy", "5\" floppy"}, {"best", "the \"best\" tool"}, {"x", "y"}},
         facts("Tab", "UTF-8", "None"),
         '\t'},
        {"RFC 4180 with quoted line breaks",
         "a,b\n\"line one\nline two\",\"say \"\"hi\"\"\"\n3,4\n",
         {"a", "b"},
         {{"line one\nline two", "say \"hi\""}, {"3", "4"}},
         facts("Comma", "UTF-8")},
        {"one column", "name\nAna\nBo\n", {"name"}, {{"Ana"}, {"Bo"}}, facts("Comma", "UTF-8")},
        {"one line", "a;b;c", {"a", "b", "c"}, {}, facts("Semicolon", "UTF-8")},
    };
    csvtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("file.csv", c.bytes);
        auto source = csvtest::openSource(path, c.formatDelimiter);
        // The index runs to its end before the facts are compared, because a sign met while
        // indexing can still change the quoting.
        ASSERT_TRUE(csvtest::indexAll(*source).complete);
        EXPECT_EQ(columnNames(source->columns()), c.columns);
        EXPECT_EQ(allRows(*source), c.rows);
        EXPECT_EQ(source->readingFacts(), c.facts);

        // The whole-file reader reads it the same way.
        bso::parsers::CsvParser parser(c.formatDelimiter);
        bso::core::ParseInput input;
        input.bytes = c.bytes;
        const auto parsed = parser.parse(input);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(columnNames(parsed.table->columns), c.columns);
        EXPECT_EQ(parsed.table->rows, c.rows);
    }
}

TEST(CsvDialect, DecimalCommasMakeANumericColumnThatSortsAsNumbers)
{
    csvtest::ScratchDir dir;
    auto source
        = csvtest::openSource(dir.write("amounts.csv", "name;amount;code\na;1,5;x\nb;-2,75;y\nc;10;z\nd;3,25;w\n"));
    ASSERT_EQ(source->columns().size(), 3u);
    // The semicolon splits the cells, which leaves the comma free to be a decimal sign. The plain
    // 10 does not stop the column from being numeric.
    EXPECT_EQ(source->columns()[1].type, ColumnType::Float);
    EXPECT_TRUE(source->columns()[1].decimalComma);
    const auto page = source->first(10);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.data->numeric.byColumn.at(1), (std::vector<double> {1.5, -2.75, 10, 3.25}));
    // The order shows that values are compared, not texts: -2.75, 1.5, 3.25, 10 gives b, a, d, c,
    // while by bytes "10" would come before "3,25" and swap the last two.
    ASSERT_TRUE(source->sort(1, true, {}).ok);
    Rows sorted = allRows(*source);
    std::vector<std::string> order;
    for (const auto& row : sorted)
        order.push_back(row[0]);
    EXPECT_EQ(order, (std::vector<std::string> {"b", "a", "d", "c"}));

    // With commas as the delimiter a comma is never a decimal one.
    auto commas = csvtest::openSource(dir.write("commas.csv", "name,amount\na,\"1,5\"\nb,\"2,5\"\n"));
    EXPECT_EQ(commas->columns()[1].type, ColumnType::String);
}

TEST(CsvDialect, TheUsersChoiceWins)
{
    csvtest::ScratchDir dir;
    const std::string path = dir.write("people.csv", "name;city\nJos\xe9;Z\xfcrich\n");
    // Each setting goes against the content: the file is split by semicolons, and its bytes 0xE9
    // and 0xFC are not valid UTF-8 here. With the comma forced, no line splits, hence the single
    // column.
    TextReadChoice choice;
    choice.delimiter = ',';
    choice.encoding = TextEncoding::Utf8;
    choice.quoting = TextQuoting::None;
    auto source = csvtest::openSource(path, 0, choice);
    EXPECT_EQ(source->columns().size(), 1u);
    EXPECT_EQ(source->readingFacts(), facts("Comma", "UTF-8", "None"));
    // A ".tsv" file means tab unless the user chose otherwise.
    auto tsv = csvtest::openSource(dir.write("list.tsv", "a;b\tc\n1;2\t3\n"), '\t');
    EXPECT_EQ(tsv->columns().size(), 2u);
}

// A long listing without quoting whose first chunk ends in the middle of a
// line, and a UTF-16 file indexed in many slices: the same rows either way.
TEST(CsvDialect, LargeFilesReadWholeInEveryEncoding)
{
    csvtest::ScratchDir dir;
    std::string listing = "name\tsummary\n";
    // Each line carries three quotes. Under standard quoting the third would stay open and swallow
    // the line break, joining rows, so the count of 20000 holds only if quotes are read as text.
    for (int i = 0; i < 20000; ++i)
        listing += "pkg" + std::to_string(i) + "\ta " + std::to_string(i % 7) + "\" disk, the \"best\"\n";
    auto unquoted = csvtest::openSource(dir.write("listing.tsv", listing), '\t');
    ASSERT_TRUE(csvtest::indexAll(*unquoted).complete);
    EXPECT_EQ(*unquoted->rowCount(), 20000);

    std::string people = "id,name,city\n";
    for (int i = 0; i < 30000; ++i)
        people += std::to_string(i) + ",José " + std::to_string(i) + ",Zürich\n";
    auto wide = csvtest::openSource(dir.write("people.csv", utf16(people, false, true)));
    ASSERT_TRUE(csvtest::indexAll(*wide, 65536).complete);
    ASSERT_EQ(*wide->rowCount(), 30000);
    // The ids start at 0, so an id equals its row's position. Five rows are asked for at 29998 and
    // two are left, 29998 and 29999.
    const auto deep = wide->pageAt(29998, 5);
    ASSERT_TRUE(deep.ok) << deep.error;
    ASSERT_EQ(deep.data->rows.size(), 2u);
    EXPECT_EQ(deep.data->rows[1], (std::vector<std::string> {"29999", "José 29999", "Zürich"}));
    // The key taken from a page has to lead back to the same row in the UTF-16 file, with its text
    // decoded again.
    const auto refetched = wide->refetch(deep.keys[1]);
    ASSERT_TRUE(refetched.ok);
    EXPECT_EQ(refetched.values[1], "José 29999");

    // Searched and sorted like any other file.
    std::string error;
    bso::core::MatchRules rules;
    rules.text = "josé 2999";
    auto scan = wide->newSearchRun(bso::core::RowMatcher::create(rules, error));
    std::vector<int64_t> found;
    while (!scan->progress().complete)
        scan->advance(1 << 16, [&](int64_t row, const bso::parsers::CsvRecordSpan&) {
            found.push_back(row);
            return true;
        });
    EXPECT_EQ(found.size(), 11u); // 2999 and 29990..29999
    // Descending by number puts 29999 first; compared as text, "9999" would come before it.
    ASSERT_TRUE(wide->sort(0, false, {}).ok);
    EXPECT_EQ(wide->first(1).data->rows[0][1], "José 29999");
}

} // namespace

TEST(CsvDialect, TextOfNoKnownNameReadsAsDelimitedOnlyWhenItsLinesSplitAlike)
{
    // The prose splits into two, three and one parts, so its commas do not count as delimiters.
    // The comma in "Smith, John" is inside quotes and leaves that line at two cells. The UTF-16
    // head is full of zero bytes as well, yet counts as text.
    const struct {
        std::string head;
        bool isWhole;
        char delimiter; // 0: not delimited
    } cases[] = {
        {"a|b|c\n1|x y|3\n2|z|4\n", true, '|'},
        {"id\tname\n1\tAnna\n2\tBo\n", true, '\t'},
        {"name,city\n\"Smith, John\",Bern\nAnna,Lyon\n", true, ','},
        {"a;b\n1;2\n3;4\n5;6", false, ';'}, // the cut last line is not judged
        {"only,one,line", true, ','},
        {utf16("id\tname\n1\tAnna\n", false, true), true, '\t'},
        {"Hello world, this is prose.\nIt has, commas, here and there\nand none here.\n", true, 0},
        {"plain text", true, 0},
        {"", true, 0},
        {std::string("a,b\n1,\0\n", 8), true, 0}, // a zero byte: not text
    };
    for (const auto& c : cases) {
        const std::optional<char> shown = bso::parsers::delimiterShownBy(c.head, c.isWhole);
        EXPECT_EQ(shown.value_or(0), c.delimiter) << c.head;
    }
}
