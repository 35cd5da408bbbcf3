// What the profiler reads from a cell's text: lengths in characters over
// pieces, ISO 8601 dates, and the bins of a date histogram.
#include "profile/CellText.h"
#include "profile/DateHistogram.h"
#include "profile/IsoDate.h"

#include <gtest/gtest.h>

using namespace bso::profile;

// A well-formed sequence counts as one character, and a byte that belongs to none counts as one by
// itself. The last case therefore gives 4: three bytes of an unfinished sequence, then the
// two-byte é as one.
TEST(ProfileTextTest, LengthCountsCharactersAndEachIllFormedByte)
{
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0},
        {"plain ascii text of some length", 31},
        {"Zürich", 6},
        {"a\xF0\x9F\x98\x80" "b", 3},      // four bytes, one character
        {"\x80", 1},                       // a stray continuation byte
        {"\xC3", 1},                       // a lead cut short at the end
        {"\xC3(", 2},                      // a lead cut short by ASCII
        {"\xE0\x80\x80", 3},               // an overlong form
        {"\xED\xA0\x80", 3},               // a surrogate
        {"\xF4\x90\x80\x80", 4},           // past U+10FFFF
        {"\xF0\x9F\x98", 3},               // three of four bytes
        {"\xF0\x9F\x98\xC3\xA9", 4},       // cut short by another character
    };
    for (const auto& [text, expected] : cases) {
        // Whole, and in every split into two pieces.
        for (size_t split = 0; split <= text.size(); ++split) {
            // The counter has to carry an unfinished sequence from one add() to the next, so each
            // split starts with a fresh one. A lead byte at the very end can only be settled by
            // finish(), once no more pieces can follow.
            Utf8Length length;
            length.add(std::string_view(text).substr(0, split));
            length.add(std::string_view(text).substr(split));
            EXPECT_EQ(length.finish(), expected) << text << " split at " << split;
        }
    }
}

TEST(ProfileTextTest, DigestIsTheSameWhateverThePieces)
{
    const std::string text(100, 'q');
    std::string whole;
    CellDigest one;
    one.add(text);
    one.finish(whole);
    // Of these sizes only 1 divides 100 evenly: 8 leaves a last piece of 4 bytes and 9 leaves one
    // of 1. substr cuts that last piece at the end of the text.
    for (size_t piece : {1, 3, 7, 8, 9}) {
        CellDigest pieces;
        for (size_t at = 0; at < text.size(); at += piece)
            pieces.add(std::string_view(text).substr(at, piece));
        std::string digest;
        pieces.finish(digest);
        EXPECT_EQ(digest, whole) << piece;
    }
    std::string shorter;
    CellDigest other;
    // 99 of the same letter: no byte differs in value, so only the number of bytes can tell the
    // two digests apart.
    other.add(std::string_view(text).substr(1));
    other.finish(shorter);
    EXPECT_NE(shorter, whole);
}

TEST(ProfileTextTest, IsoDatesWithOrWithoutATime)
{
    // The February rows follow the Gregorian rule: 2000 is a leap year as a multiple of 400, while
    // 1900 is a multiple of 100 only and has no 29th.
    const std::pair<const char*, bool> cases[] = {
        {"2024-02-29", true},          {"2023-02-29", false},        {"2000-02-29", true},
        {"1900-02-29", false},         {"2024-04-31", false},        {"2024-00-10", false},
        {"2024-1-10", false},          {"2024-01-10T08:30", true},   {"2024-01-10 08:30:15", true},
        {"2024-01-10T08:30:15.250Z", true}, {"2024-01-10T08:30+02:00", true}, {"2024-01-10T08:30-0500", true},
        {"2024-01-10T24:00", false},   {"2024-01-10T08", false},     {"2024-01-10x", false},
        {"2024-01-10T08:30:15.", false}, {"2024-01-10T08:30Zulu", false}, {"20240110", false},
    };
    for (const auto& [text, isDate] : cases)
        EXPECT_EQ(readIsoDate(text).has_value(), isDate) << text;
    EXPECT_EQ(daysToMonth(1970, 1), 0);
    // Days are counted from 1970-01-01 to the first of the month: 30 years of 365 days, 7 leap
    // days, then 31 and 29 for January and February give 11017.
    EXPECT_EQ(daysToMonth(2000, 3), 11017);
    EXPECT_EQ(daysToMonth(1969, 12), -31);
}

TEST(ProfileTextTest, DateBinsAreMonthsYearsOrGroupsOfYears)
{
    struct BinCase {
        const char* what;
        std::map<int64_t, uint64_t> counts;
        size_t bins;
        const char* firstFrom;
        const char* lastTo;
    };
    // The cases sit on both sides of each change of width: 36 months stay months, 37 become the 4
    // years 2022 to 2025. Wider bins start on a multiple of their width, so 1961 to 2021 in pairs
    // begins at 1960 and needs 31.
    const BinCase cases[] = {
        {"one month", {{monthIndex(2024, 5), 3}}, 1, "2024-05-01", "2024-06-01"},
        {"36 months", {{monthIndex(2022, 1), 1}, {monthIndex(2024, 12), 2}}, 36, "2022-01-01", "2025-01-01"},
        {"37 months", {{monthIndex(2022, 1), 1}, {monthIndex(2025, 1), 2}}, 4, "2022-01-01", "2026-01-01"},
        {"60 years", {{monthIndex(1961, 3), 1}, {monthIndex(2020, 7), 1}}, 60, "1961-01-01", "2021-01-01"},
        {"61 years in pairs", {{monthIndex(1961, 3), 1}, {monthIndex(2021, 7), 1}}, 31, "1960-01-01", "2022-01-01"},
        {"five centuries in decades", {{monthIndex(1500, 1), 1}, {monthIndex(2019, 1), 1}}, 52, "1500-01-01", "2020-01-01"},
    };
    for (const BinCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bins = dateHistogram(c.counts);
        ASSERT_EQ(bins.size(), c.bins);
        EXPECT_EQ(bins.front().fromText, c.firstFrom);
        EXPECT_EQ(bins.back().toText, c.lastTo);
        uint64_t total = 0;
        for (size_t i = 0; i < bins.size(); ++i) {
            total += bins[i].count;
            // Each bin starts where the one before it ended, so no month falls between two bins or
            // into both.
            if (i > 0) {
                EXPECT_EQ(bins[i].fromText, bins[i - 1].toText);
            }
            EXPECT_LT(bins[i].from, bins[i].to);
        }
        uint64_t expected = 0;
        for (const auto& [month, count] : c.counts)
            expected += count;
        EXPECT_EQ(total, expected);
    }
    EXPECT_TRUE(dateHistogram({}).empty());
}
