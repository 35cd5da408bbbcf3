/*
 * Checks which cells, rows and places in a line a matcher accepts, and which rules are refused
 * before a matcher exists. Rules go into RowMatcher::create, which hands back a matcher, or null
 * with the reason in the caller's error string; the tests then question that matcher. Most tests
 * are tables of cases run by one loop, so a new rule is usually covered by adding a line to a
 * table.
 */
#include "core/RowMatcher.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace bso::core;

namespace {

// Builds a matcher from rules that should be accepted. A refusal is recorded with its reason, but
// null is still returned, because gtest's ASSERT macros cannot be used in a function that returns
// a value.
std::unique_ptr<RowMatcher> make(const MatchRules& rules)
{
    std::string error;
    auto matcher = RowMatcher::create(rules, error);
    EXPECT_NE(matcher, nullptr) << error;
    return matcher;
}

TEST(RowMatcher, CellRules)
{
    struct Case {
        const char* what;
        MatchRules rules;
        const char* cell;
        bool matches;
    };
    // Rules are filled by position: text, regex, match case, column. So {"ZÜRICH", false, true} is
    // plain text with case, and what is left out keeps its default. The Kelvin literal is split in
    // two because a hex escape takes in as many hex digits as follow, and the 'e' of "elvin" is
    // one.
    const Case cases[] = {
        {"substring", {"rich"}, "Zürich", true},
        {"no case by default", {"ZÜRICH"}, "Zürich", true},
        {"case when asked", {"ZÜRICH", false, true}, "Zürich", false},
        {"case kept when asked", {"Zür", false, true}, "Zürich", true},
        {"line breaks read as one space", {"one two"}, "one\r\n\ntwo", true},
        {"a line break is not two spaces", {"one  two"}, "one\r\ntwo", false},
        {"the Kelvin sign folds to k", {"kelvin"}, "\xE2\x84\xAA" "elvin", true},
        {"plain text is not a pattern", {"a.c"}, "abc", false},
        {"plain text with regex characters", {"1+1=(2)"}, "is 1+1=(2)?", true},
        {"regex", {"^[0-9]{3}-x$", true}, "123-x", true},
        {"regex without case", {"^abc$", true}, "ABC", true},
        {"regex with case", {"^abc$", true, true}, "ABC", false},
        {"regex over the one-line text", {"a b", true}, "a\nb", true},
        {"a NUL byte is a byte like any other", {std::string("a\0b", 3)}, "a", false},
    };
    for (const Case& c : cases) {
        auto matcher = make(c.rules);
        ASSERT_NE(matcher, nullptr) << c.what;
        EXPECT_EQ(matcher->matchesCell(c.cell), c.matches) << c.what;
    }
    // The table's cells are C strings and would end at their first NUL, so a cell holding one is
    // tested here with its length given: x, a, NUL, b, y are five bytes.
    auto nul = make({std::string("a\0b", 3), false, true});
    EXPECT_TRUE(nul->matchesCell(std::string_view("xa\0by", 5)));
}

TEST(RowMatcher, FindsEveryPlaceInALineForHighlighting)
{
    using Found = RowMatcher::Found;
    struct Case {
        const char* what;
        MatchRules rules;
        const char* line;
        std::vector<Found> found;
    };
    // A place is a byte offset and a length. The search goes on from the end of the last match:
    // "aa" in "aaaaa" is found at 0 and 2, and the single 'a' left at 4 is too short. In "Zürich"
    // the ü takes two bytes, so "ich" starts at 4, not 3.
    const Case cases[] = {
        {"each place, without overlaps", {"aa"}, "aaaaa", {{0, 2}, {2, 2}}},
        {"without case", {"ab"}, "xAbyaB", {{1, 2}, {4, 2}}},
        {"with case", {"ab", false, true}, "xAbyab", {{4, 2}}},
        {"byte offsets after UTF-8", {"ich"}, "Zürich", {{4, 3}}},
        {"a pattern's places", {"[0-9]+", true}, "a12b345", {{1, 2}, {4, 3}}},
        {"an anchor matches once", {"^a", true}, "aaa", {{0, 1}}},
        {"empty matches are left out", {"x*", true}, "axxbx", {{1, 2}, {4, 1}}},
        {"nothing found", {"zz"}, "abc", {}},
    };
    for (const Case& c : cases) {
        auto matcher = make(c.rules);
        ASSERT_NE(matcher, nullptr) << c.what;
        // The limit of 100 is far above what these lines hold, so it cuts nothing off here.
        EXPECT_EQ(matcher->findInLine(c.line, 100), c.found) << c.what;
    }
    EXPECT_EQ(make({"a"})->findInLine("aaaa", 2).size(), 2u) << "the limit holds";
}

TEST(RowMatcher, ColumnScope)
{
    // Columns count from 0. Without a column, the "b" in the first cell is enough; scoped to
    // column 1, the same row fails because that cell is "a". Column 5 is past the end of the row,
    // which means no match rather than an error.
    auto any = make({"b"});
    auto second = make({"b", false, false, 1});
    auto missing = make({"b", false, false, 5});
    const std::vector<std::string> row{"b", "a"};
    EXPECT_TRUE(any->matchesRow(row));
    EXPECT_FALSE(second->matchesRow(row));
    EXPECT_TRUE(second->matchesRow({"a", "abc"}));
    EXPECT_FALSE(missing->matchesRow(row)) << "a row without the scoped column";
}

TEST(RowMatcher, RefusedRulesSayWhy)
{
    std::string error;
    EXPECT_EQ(RowMatcher::create({""}, error), nullptr);
    EXPECT_EQ(error, "Nothing to search for");
    EXPECT_EQ(RowMatcher::create({"a(b", true}, error), nullptr);
    // Only a part of the message is compared, so the wording around it may change.
    EXPECT_NE(error.find("missing )"), std::string::npos) << error;
    // A pattern larger than RE2 may build is refused, not built, and so is
    // one whose program would make RE2 slow.
    EXPECT_EQ(RowMatcher::create({"((a{100}){100}){100}", true}, error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(RowMatcher::create({"(q|qq){500}y", true}, error), nullptr);
    EXPECT_EQ(error, "The search pattern is too complex");

    // A needle of 10 MB is refused at once with the reason; the longest
    // allowed is built and used.
    for (const bool matchCase : {false, true}) {
        EXPECT_EQ(RowMatcher::create({std::string(10 * 1024 * 1024, 'q'), false, matchCase}, error), nullptr);
        EXPECT_EQ(error, "The search text is longer than 1024 bytes");
        // The longest text is found inside a cell two bytes longer, and not in one a single byte
        // shorter, which shows that the needle was not cut to fit. Both case modes are run.
        const std::string longest(RowMatcher::kMaxTextBytes, 'q');
        auto matcher = RowMatcher::create({longest, false, matchCase}, error);
        ASSERT_NE(matcher, nullptr) << error;
        EXPECT_TRUE(matcher->matchesCell("x" + longest + "y"));
        EXPECT_FALSE(matcher->matchesCell(longest.substr(1)));
    }
}

// The list promises that a match holds at least one of its strings, compared in lower case. An
// empty list promises nothing, so a caller must not read it as "no match possible".
TEST(RowMatcher, APatternNamesTheStringsEveryMatchHolds)
{
    struct Case {
        MatchRules rules;
        std::vector<std::string> literals;
    };
    // C16\d9 can match C1609 to C1699, which share "c16" in front; the 9 at the end is a single
    // byte and is not listed. A small class is spelled out instead: tr[ae]e gives "trae" and
    // "tree".
    const Case cases[] = {
        {{"^C16\\d9$", true, true}, {"c16"}},       // what its ten strings share, in lower case
        {{"(abc|xyz)d", true}, {"abcd", "xyzd"}},     // one of them
        {{"a.b", true}, {}},                         // nothing of two bytes or more
        {{"tr[ae]e", true}, {"trae", "tree"}},
        {{"\\x{130}stanbul", true, true}, {}},      // 'i' may stand for U+0130
        {{"ja ja", true, true}, {}},                 // a space may be a line break in the file
        {{"Zürich", true, true}, {}},                // not ASCII
        {{"plain text"}, {}},                        // plain text is a needle of its own
    };
    for (const Case& c : cases) {
        auto matcher = make(c.rules);
        std::vector<std::string> literals = matcher->requiredLiterals();
        // The order of the literals is not part of the promise, so they are sorted first; the
        // expected lists must be written in sorted order.
        std::sort(literals.begin(), literals.end());
        EXPECT_EQ(literals, c.literals) << c.rules.text;
    }
}

} // namespace

TEST(RowMatcher, ValueRulesTakeTheScopedCellWhole)
{
    using Kind = MatchRules::Kind;
    // Both helpers scope the rule to column 1, the second cell, which is where the loop below puts
    // the cell under test.
    const auto exact = [](std::string text) {
        MatchRules rules {std::move(text)};
        rules.column = 1;
        rules.kind = Kind::ExactCell;
        return rules;
    };
    const auto range = [](ValueRange bounds) {
        MatchRules rules;
        rules.column = 1;
        rules.kind = Kind::Range;
        rules.range = std::move(bounds);
        return rules;
    };
    struct Case {
        const char* what;
        MatchRules rules;
        const char* cell;
        bool matches;
    };
    // Bounds are filled by position: dates or numbers, from, to, from text, to text, whether "to"
    // is included, decimal comma. "1.5e1" is read as 15 and lies in 10 to 20. Dates are compared
    // as text: "2024-03-31T23:59" sorts before "2024-04-01" because of the month's digit, while
    // "2024-04-01" equals the excluded end.
    const Case cases[] = {
        {"exact: the same text", exact("Lyon"), "Lyon", true},
        {"exact: a longer cell", exact("Lyon"), "Lyon 2", false},
        {"exact: case counts", exact("Lyon"), "lyon", false},
        {"exact: line breaks as they are", exact("a\r\nb"), "a\r\nb", true},
        {"exact: a line break is no space", exact("a b"), "a\nb", false},
        {"range: from is in", range({false, 10, 20}), "10", true},
        {"range: to is out", range({false, 10, 20}), "20", false},
        {"range: to is in when included", range({false, 10, 20, "", "", true}), "20", true},
        {"range: a number written another way", range({false, 10, 20}), "1.5e1", true},
        {"range: a decimal comma", range({false, 1, 2, "", "", false, true}), "1,5", true},
        {"range: text is in no range", range({false, -1e300, 1e300, "", "", true}), "n/a", false},
        {"range: NaN is in no range", range({false, -1e300, 1e300, "", "", true}), "NaN", false},
        {"range: dates by their text", range({true, 0, 0, "2024-03-01", "2024-04-01"}), "2024-03-31T23:59", true},
        {"range: the next month is out", range({true, 0, 0, "2024-03-01", "2024-04-01"}), "2024-04-01", false},
    };
    for (const Case& c : cases) {
        auto matcher = make(c.rules);
        ASSERT_NE(matcher, nullptr) << c.what;
        EXPECT_EQ(matcher->matchesRow({"x", c.cell}), c.matches) << c.what;
        // Only the scoped cell counts.
        EXPECT_FALSE(matcher->matchesRow({c.cell, "other"})) << c.what;
    }
    // A value rule needs its column.
    std::string error;
    // A column of -1 means that no column is chosen. A text search accepts that, a value rule does
    // not.
    MatchRules unscoped = exact("Lyon");
    unscoped.column = -1;
    EXPECT_EQ(RowMatcher::create(unscoped, error), nullptr);
    EXPECT_EQ(error, "A value filter needs a column");
    // A value may be longer than a search text.
    EXPECT_NE(make(exact(std::string(RowMatcher::kMaxTextBytes * 4, 'q'))), nullptr);
}
