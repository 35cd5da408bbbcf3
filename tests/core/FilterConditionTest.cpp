/*
 * Turns typed conditions into rules for one column and checks which rows they let through.
 * readCondition gives either a rule or an InvalidInput failure with its reason; rules are gathered
 * in MatchRules::conditions, and RowMatcher::create makes them a matcher, or returns null and
 * fills in the error. Conditions in the natural text order also need a TextComparer at that point,
 * which the tests supply with a simple caseless one.
 */
#include "core/FilterCondition.h"

#include <gtest/gtest.h>

using namespace bso::core;

namespace {

// Compares texts ignoring ASCII case, standing in for the natural order.
class CaselessComparer : public TextComparer {
public:
    // Setting bit 0x20 maps an ASCII capital to its small letter, so 'L' (0x4C) becomes 'l'
    // (0x6C). When one text begins with the other, the shorter sorts first: "d" comes before "da",
    // which is why "da" falls outside "b..d".
    int compare(std::string_view a, std::string_view b) override
    {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            const int x = a[i] | 0x20, y = b[i] | 0x20;
            if (x != y)
                return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
};

ConditionColumn column(ColumnType type, bool decimalComma = false)
{
    ConditionColumn c;
    // Cells are counted from 0, so this is the second one. The rows built in these tests put a
    // filler "x" in front of the cell under test.
    c.index = 1;
    c.meta.name = "value";
    c.meta.type = type;
    c.meta.decimalComma = decimalComma;
    return c;
}

// The condition read and made into a matcher of rows whose second cell is
// `cell`; null (with the reason) when refused.
std::unique_ptr<RowMatcher> conditionOn(const char* text, const ConditionColumn& on, std::string& reason)
{
    Result<MatchRules> read = readCondition(text, on);
    if (!read) {
        reason = read.failure().text;
        EXPECT_EQ(read.failure().kind, FailureKind::InvalidInput);
        return nullptr;
    }
    // With AllRows there is no search text to satisfy, so the one condition alone decides whether
    // a row matches.
    MatchRules all;
    all.kind = MatchRules::Kind::AllRows;
    all.conditions.push_back(read.value());
    auto matcher = RowMatcher::create(all, reason, std::make_shared<CaselessComparer>());
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // pointer. The caller has to check for null.
    EXPECT_NE(matcher, nullptr) << reason;
    return matcher;
}

TEST(FilterCondition, EachFormMatchesTheCellsItSays)
{
    const ConditionColumn numbers = column(ColumnType::Float);
    const ConditionColumn commas = column(ColumnType::Float, true);
    const ConditionColumn texts = column(ColumnType::String);
    // The column is part of each case because its type decides how the same characters are read:
    // on a number column the ends of a range are numbers, on a text column they are dates or plain
    // text.
    struct Case {
        const char* condition;
        ConditionColumn on;
        std::vector<const char*> matching;
        std::vector<const char*> other;
    };
    // An ordering on a number column skips cells that are empty, not numbers or NaN, while "-inf"
    // is a number below 100. "=" compares the text instead, so "=10" misses "10.0". Space after an
    // operator is dropped, but space in the cell counts: "= Lyon" matches "Lyon" and not " Lyon".
    // A decimal-comma column takes either mark in the condition, so "1.5..2,5" runs from 1.5 to
    // 2.5. ">m" finds "Oslo" only because the comparer ignores case: by code point 'O' (0x4F)
    // comes before 'm' (0x6D). ".." without ends is ordinary text to search for.
    const Case cases[] = {
        {">100", numbers, {"100.5", "1e3", "+200"}, {"100", "99", "", "abc", "NaN", "-inf"}},
        {">=100", numbers, {"100", "100.0"}, {"99.99"}},
        {"<100", numbers, {"99", "-5", "-inf"}, {"100", "", "n/a"}},
        {"<= 100", numbers, {"100", "7"}, {"100.01"}},
        {"100..200", numbers, {"100", "150", "200"}, {"99", "200.5", ""}},
        {">1,5", commas, {"2", "1,75"}, {"1,5", "1", "abc"}},
        {"1.5..2,5", commas, {"2", "1,5", "2,5"}, {"2,6"}},
        {"=Lyon", texts, {"Lyon"}, {"lyon", "Lyon ", "Lyons", ""}},
        {"= Lyon", texts, {"Lyon"}, {" Lyon"}},
        {"!=Lyon", texts, {"Oslo", "", "lyon"}, {"Lyon"}},
        {"=10", numbers, {"10"}, {"10.0"}},
        {"empty", texts, {""}, {" ", "x"}},
        {"EMPTY", texts, {""}, {"x"}},
        {"!empty", texts, {"x", " "}, {""}},
        {"=", texts, {""}, {"x"}},
        {"!=", texts, {"x"}, {""}},
        {"lyo", texts, {"Lyon", "xLYOx"}, {"Oslo"}},
        {"~^L.o", texts, {"Lyon", "lyon"}, {"Oslo"}},
        {">m", texts, {"Oslo", "oslo", "zz"}, {"Lyon", "m", ""}},
        {"b..d", texts, {"b", "Cairo", "D"}, {"a", "da", ""}},
        {">2026-03-01", texts, {"2026-03-02", "2027-01-01"}, {"2026-03-01T10:00", "2026-03-01", "soon"}},
        {"2026-03-01..2026-03-31",
         texts,
         {"2026-03-01", "2026-03-31T23:59", "2026-03-15 08:00"},
         {"2026-02-28", "2026-04-01", "March", ""}},
        {"<=2026-03-01", texts, {"2026-03-01T23:00", "1999-12-31"}, {"2026-03-02", "n/a"}},
        {"..", texts, {"a..b", "..."}, {"a.b"}},
    };
    for (const Case& c : cases) {
        std::string reason;
        auto matcher = conditionOn(c.condition, c.on, reason);
        // Stops at a refused condition, since the loops below use the matcher without checking it.
        ASSERT_NE(matcher, nullptr) << c.condition << ": " << reason;
        for (const char* cell : c.matching)
            EXPECT_TRUE(matcher->matchesRow(std::vector<std::string>{"x", cell})) << c.condition << " on " << cell;
        // The cells that must not match matter as much as the others: without them a matcher that
        // accepts every row would pass.
        for (const char* cell : c.other)
            EXPECT_FALSE(matcher->matchesRow(std::vector<std::string>{"x", cell})) << c.condition << " on " << cell;
    }
}

TEST(FilterCondition, ADateIsComparedByItsDayNotItsTime)
{
    // ">2026-03-01" with a time on that day: the day is not after itself.
    std::string reason;
    auto after = conditionOn(">2026-03-01", column(ColumnType::String), reason);
    ASSERT_NE(after, nullptr);
    EXPECT_FALSE(after->matchesRow(std::vector<std::string>{"x", "2026-03-01T10:00"}));
    // The following day is the first that can match.
    EXPECT_TRUE(after->matchesRow(std::vector<std::string>{"x", "2026-03-02"}));
}

TEST(FilterCondition, RefusesWhatItCannotReadWithTheReason)
{
    // The condition is a std::string here because the length cases are built at run time.
    struct Case {
        std::string condition;
        ConditionColumn on;
        const char* reason;
    };
    // The reasons are compared word for word, so a change of wording in the reader has to be made
    // here too. A range with one date and one other word is refused instead of being taken as a
    // range of texts. The length limits depend on the form: ten MiB of digits is over the limit
    // for a whole condition, an exact value may have kMaxExactBytes, and a plain search text just
    // 1024 bytes, which the 2000 here exceed.
    const Case cases[] = {
        {">abc", column(ColumnType::Integer), "Not a number: abc"},
        {"1..x", column(ColumnType::Float), "Not a number: x"},
        {">NaN", column(ColumnType::Float), "NaN is no value to compare with"},
        {"200..100", column(ColumnType::Integer), "The range ends before it starts"},
        {"2026-01-01..March", column(ColumnType::String), "Both ends of a range of dates must be dates (YYYY-MM-DD)"},
        {"~(", column(ColumnType::String), "missing ): ("},
        {"~", column(ColumnType::String), "No pattern after ~"},
        {">", column(ColumnType::Integer), "No value to compare with"},
        {"   ", column(ColumnType::String), "No condition"},
        {std::string(10u << 20, '7'), column(ColumnType::Integer), "The condition is longer than 1024 KiB"},
        {"=" + std::string(RowMatcher::kMaxExactBytes + 1, 'x'), column(ColumnType::String),
         "The value is longer than 1048576 bytes"},
        {std::string(2000, 'x'), column(ColumnType::String), "The text is longer than 1024 bytes"},
    };
    for (const Case& c : cases) {
        Result<MatchRules> read = readCondition(c.condition, c.on);
        // Only the first 40 characters are printed, or a failure on the longest case would write
        // ten MiB into the log.
        ASSERT_FALSE(read) << c.condition.substr(0, 40);
        EXPECT_EQ(read.failure().kind, FailureKind::InvalidInput);
        EXPECT_EQ(read.failure().text, c.reason) << c.condition.substr(0, 40);
    }
}

TEST(FilterCondition, ConditionsHoldTogetherAndWithTheSearchText)
{
    MatchRules rules;
    rules.text = "zoë";
    // The code point order needs no comparer, so create() can be called below without one.
    rules.conditions.push_back(readCondition(">10", {0, {"n", ColumnType::Integer}, false, TextOrder::CodePoint}).value());
    rules.conditions.push_back(readCondition("=Lyon", {1, {"city"}, false, TextOrder::CodePoint}).value());
    std::string error;
    auto matcher = RowMatcher::create(rules, error);
    ASSERT_NE(matcher, nullptr) << error;
    EXPECT_TRUE(matcher->matchesRow(std::vector<std::string>{"11", "Lyon", "Zoë"}));
    // Each of these three rows breaks one rule and keeps the other two: "Ana" lacks the search
    // text, 9 is not above 10, and "Oslo" is not "Lyon".
    EXPECT_FALSE(matcher->matchesRow(std::vector<std::string>{"11", "Lyon", "Ana"}));
    EXPECT_FALSE(matcher->matchesRow(std::vector<std::string>{"9", "Lyon", "Zoë"}));
    EXPECT_FALSE(matcher->matchesRow(std::vector<std::string>{"11", "Oslo", "Zoë"}));
    // A row too short for a condition's column fails it.
    EXPECT_FALSE(matcher->matchesRow(std::vector<std::string>{"11"}));
    // The rules keep their conditions, to be run again.
    EXPECT_EQ(matcher->rules(), rules);

    // Drops the search text and keeps both conditions, so the row with "Ana" that was refused
    // above now passes.
    rules.kind = MatchRules::Kind::AllRows;
    rules.text.clear();
    matcher = RowMatcher::create(rules, error);
    ASSERT_NE(matcher, nullptr) << error;
    EXPECT_TRUE(matcher->matchesRowViews({"11", "Lyon", "Ana"}));
    // The search text is gone and a condition belongs to a cell, not a line, so there is nothing
    // to find even though the line is exactly the value of the city condition.
    EXPECT_TRUE(matcher->findInLine("Lyon", 5).empty());
}

TEST(FilterCondition, MatchersRefuseRulesThatCannotBeRun)
{
    std::string error;
    MatchRules nothing;
    // AllRows without a condition would let every row through, so it is refused as no filter at
    // all.
    nothing.kind = MatchRules::Kind::AllRows;
    EXPECT_EQ(RowMatcher::create(nothing, error), nullptr);
    EXPECT_EQ(error, "Nothing to filter by");

    MatchRules unscoped;
    unscoped.kind = MatchRules::Kind::AllRows;
    // This rule holds a text but names no column, so it cannot serve as a condition. readCondition
    // is passed a column and so does not run into this.
    unscoped.conditions.push_back({"x"});
    EXPECT_EQ(RowMatcher::create(unscoped, error), nullptr);
    EXPECT_EQ(error, "A condition is a rule of one column");

    MatchRules natural;
    natural.kind = MatchRules::Kind::AllRows;
    natural.conditions.push_back(readCondition(">m", {0, {"t"}, false, TextOrder::Natural}).value());
    // needsTextComparer lets a caller find out beforehand that create() will want a comparer; the
    // same rules are refused without one and accepted with one.
    EXPECT_TRUE(needsTextComparer(natural));
    EXPECT_EQ(RowMatcher::create(natural, error), nullptr);
    EXPECT_EQ(error, "The natural text order is not available");
    EXPECT_NE(RowMatcher::create(natural, error, std::make_shared<CaselessComparer>()), nullptr);
}

// Rules that select different rows must not share a key, or whatever is looked up by key would be
// mixed up. The operator alone has to change it (">1" against ">=1"), and so does a further
// condition.
TEST(FilterCondition, RulesKeysTellConditionsApart)
{
    MatchRules a;
    a.kind = MatchRules::Kind::AllRows;
    a.conditions.push_back(readCondition(">1", {0, {"n", ColumnType::Integer}}).value());
    MatchRules b = a;
    b.conditions[0] = readCondition(">=1", {0, {"n", ColumnType::Integer}}).value();
    MatchRules c = a;
    c.conditions.push_back(readCondition("empty", {1, {"t"}}).value());
    EXPECT_NE(matchRulesKey(a), matchRulesKey(b));
    EXPECT_NE(matchRulesKey(a), matchRulesKey(c));
    // The key of a copy is the same, so it depends on what the rules say and not on which object
    // holds them.
    EXPECT_EQ(matchRulesKey(a), matchRulesKey(MatchRules(a)));
}

} // namespace
