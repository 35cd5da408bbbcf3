// The profiler against the plain reference (ProfileReference.h) over
// generated columns: each column profiled in memory and with a budget so
// small that its values spill into many runs, finished in one step and in
// steps of one value; both must give the reference's profile.
#include "profile/ColumnProfiler.h"

#include "ProfileReference.h"

#include <gtest/gtest.h>

#include <random>

using bso::core::ColumnProfile;
using bso::core::ProfileKind;
using bso::core::TextOrder;
using bso::profile::ColumnProfiler;
using bsotest::Cell;

namespace {

// Small enough that a few hundred values spill.
constexpr uint64_t kTinyBudget = 16 << 10;

// One column to profile. The setup drives both the reference and the profiler's options, so the
// two answer the same question; a cell without a value is a NULL, unlike an empty text.
struct Case {
    const char* what;
    bsotest::ReferenceSetup setup;
    std::vector<Cell> cells;
};

// `copies` cells of each text, shuffled.
std::vector<Cell> shuffled(const std::vector<std::pair<Cell, int>>& copies, unsigned seed)
{
    std::vector<Cell> cells;
    for (const auto& [cell, count] : copies)
        cells.insert(cells.end(), count, cell);
    // The fixed seed repeats the order from run to run, and mixing the copies keeps the result
    // from leaning on equal values standing together.
    std::shuffle(cells.begin(), cells.end(), std::mt19937(seed));
    return cells;
}

// Cities with ties at the end of the most common: the tenth place is one of
// four values of count 5, decided by the natural order ("apple" < "Apple"
// < "banana" < "Banana" naturally, "Apple" < "Banana" < "apple" by bytes).
std::vector<Cell> cities()
{
    // "Évora" and "Bern" also tie, at 20, so the order of equals is checked inside the list as
    // well as at its end. The 12 empty cells and 6 NULLs have counts of their own in the profile.
    return shuffled({{"Zürich", 50}, {"Oslo", 40}, {"Lyon", 30}, {"Évora", 20}, {"Bern", 20}, {"Graz", 10},
                     {"Köln", 9}, {"Nice", 8}, {"Turin", 7}, {"banana", 5}, {"Banana", 5}, {"apple", 5},
                     {"Apple", 5}, {"item 10", 1}, {"item 9", 1}, {"", 12}, {std::nullopt, 6}},
                    1);
}

// 3000 draws from 1500 names, about a third with an "é" appended, so values repeat, and many pairs
// differ only by a character outside ASCII.
std::vector<Cell> manyTexts(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Cell> cells;
    for (int i = 0; i < 3000; ++i)
        cells.push_back("name " + std::to_string(random() % 1500) + (random() % 3 == 0 ? "é" : ""));
    return cells;
}

// 4000 whole numbers from -1000 to 1000, hence many repeats, with a dozen unusual cells strewn
// among them.
std::vector<Cell> integers(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<Cell> cells;
    for (int i = 0; i < 4000; ++i)
        cells.push_back(std::to_string(static_cast<int>(random() % 2001) - 1000));
    // Other spellings of numbers, words that number parsers often accept, an empty cell, a NULL
    // and both zeros. Which of them are numbers is the reference's decision, and the profiler has
    // to agree.
    const Cell odd[] = {"1.0", "+3", "1e2", "nan", "inf", "-Infinity", "NaN", "abc", "", std::nullopt, "-0", "0"};
    for (const Cell& cell : odd)
        cells.insert(cells.begin() + static_cast<long>(random() % cells.size()), cell);
    return cells;
}

// Numbers with a whole part from -100 to 299. The fraction is not padded, so 7 gives "5.7" and 70
// gives "5.70": two texts for the same number.
std::vector<Cell> decimals(unsigned seed, bool comma)
{
    std::mt19937 random(seed);
    std::vector<Cell> cells;
    for (int i = 0; i < 2500; ++i) {
        std::string text = std::to_string(static_cast<int>(random() % 400) - 100) + "." +
                           std::to_string(random() % 100);
        if (comma)
            std::replace(text.begin(), text.end(), '.', ',');
        cells.push_back(text);
    }
    // Hard on the sums: in plain doubles, adding 1e300 swallows the small numbers before -1e300
    // cancels it, and the square of either is beyond a double's range. Neither has a decimal sign,
    // so they suit the comma column too.
    cells.push_back("1e300");
    cells.push_back("-1e300");
    return cells;
}

// Draws 2000 cells with years from firstYear to firstYear + years - 1; 1990 and 30 give 1990 to
// 2019.
std::vector<Cell> dates(unsigned seed, int firstYear, int years, bool times)
{
    std::mt19937 random(seed);
    std::vector<Cell> cells;
    char text[32];
    for (int i = 0; i < 2000; ++i) {
        const int year = firstYear + static_cast<int>(random() % years);
        const int month = 1 + static_cast<int>(random() % 12);
        // Stopping at 28 keeps the day valid in every month, February included; an impossible date
        // could turn the column into text.
        const int day = 1 + static_cast<int>(random() % 28);
        if (times)
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", year, month, day,
                          static_cast<int>(random() % 24), static_cast<int>(random() % 60));
        else
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        // Cells 0, 97, 194 and so on up to 1940 are NULL, 21 in all, so the column even begins
        // with one.
        cells.push_back(i % 97 == 0 ? Cell() : Cell(text));
    }
    return cells;
}

// Cities run under both text orders with the same seed, so the two cases differ in nothing but the
// order used for ties.
std::vector<Case> cases()
{
    const bsotest::ReferenceSetup natural{ProfileKind::Text, false, TextOrder::Natural};
    const bsotest::ReferenceSetup codePoint{ProfileKind::Text, false, TextOrder::CodePoint};
    const bsotest::ReferenceSetup number{ProfileKind::Number, false, TextOrder::Natural};
    const bsotest::ReferenceSetup commaNumber{ProfileKind::Number, true, TextOrder::Natural};
    const bsotest::ReferenceSetup date{ProfileKind::Date, false, TextOrder::Natural};
    return {
        {"cities, natural order", natural, cities()},
        {"cities, code points", codePoint, cities()},
        {"many texts, natural order", natural, manyTexts(2)},
        {"many texts, code points", codePoint, manyTexts(3)},
        {"integers with words, NaN and infinities", number, integers(4)},
        {"decimals", number, decimals(5, false)},
        {"decimal commas", commaNumber, decimals(6, true)},
        {"a number column without numbers", number, {"a", "b", "", "b", std::nullopt, "nan"}},
        {"only empty cells and NULLs", natural, {"", std::nullopt, ""}},
        {"dates over months", date, dates(7, 2023, 2, false)},
        {"dates and times over years", date, dates(8, 1990, 30, true)},
        {"dates over centuries", date, dates(9, 1500, 520, false)},
    };
}

std::unique_ptr<ColumnProfiler> makeProfiler(const bsotest::ReferenceSetup& setup, uint64_t budget)
{
    ColumnProfiler::Options options;
    // A date column is created as text: dates are not asked for, the profiler has to find them
    // from the cells, and the reference expects it to.
    options.kind = setup.kind == ProfileKind::Number ? ProfileKind::Number : ProfileKind::Text;
    options.decimalComma = setup.decimalComma;
    options.textOrder = setup.textOrder;
    options.budgetBytes = budget;
    auto made = ColumnProfiler::create(options);
    EXPECT_TRUE(made) << made.failure().text;
    return made ? std::move(made.value()) : nullptr;
}

// A NULL is complete with addNull alone, while a text needs endCell after it; an empty text
// appends nothing and still counts as a cell.
void feed(ColumnProfiler& profiler, const std::vector<Cell>& cells)
{
    for (const Cell& cell : cells) {
        if (!cell) {
            profiler.addNull();
            continue;
        }
        profiler.appendText(*cell);
        ASSERT_FALSE(profiler.endCell().failed());
    }
}

// Each call merges at most `step` values, so a step of 1 stops and resumes the merge at every
// possible place. A failure ends the loop too, after being reported.
ColumnProfile finish(ColumnProfiler& profiler, size_t step)
{
    for (;;) {
        auto done = profiler.finishStep(step);
        EXPECT_TRUE(done) << done.failure().text;
        if (!done || done.value())
            return profiler.result();
    }
}

void expectNear(const std::optional<double>& expected, const std::optional<double>& actual, const char* field)
{
    // An assertion, so that the function returns before the comparison reads a value that is not
    // there.
    ASSERT_EQ(expected.has_value(), actual.has_value()) << field;
    if (expected) {
        // Relative for large numbers, absolute below 1: 2500 may be off by 2.5e-6, 0.01 by 1e-9.
        // Adding the same numbers in another order rounds differently, so exact equality would be
        // too strict.
        EXPECT_NEAR(*expected, *actual, 1e-9 * std::max(1.0, std::fabs(*expected))) << field;
    }
}

// Counts, lengths and the most common values must match exactly, the latter in order too; the
// computed statistics get a tolerance. The histogram is not compared here.
void expectProfile(const ColumnProfile& expected, const ColumnProfile& actual)
{
    EXPECT_EQ(expected.kind, actual.kind);
    EXPECT_EQ(expected.complete, actual.complete);
    EXPECT_EQ(expected.done, actual.done);
    EXPECT_EQ(expected.rows, actual.rows);
    EXPECT_EQ(expected.empty, actual.empty);
    EXPECT_EQ(expected.nulls, actual.nulls);
    EXPECT_EQ(expected.distinct, actual.distinct);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.other, actual.other);
    EXPECT_EQ(expected.numbers, actual.numbers);
    EXPECT_EQ(expected.notNumbers, actual.notNumbers);
    expectNear(expected.min, actual.min, "min");
    expectNear(expected.max, actual.max, "max");
    expectNear(expected.mean, actual.mean, "mean");
    expectNear(expected.sum, actual.sum, "sum");
    expectNear(expected.stddev, actual.stddev, "stddev");
    expectNear(expected.p25, actual.p25, "p25");
    expectNear(expected.p50, actual.p50, "p50");
    expectNear(expected.p75, actual.p75, "p75");
    EXPECT_EQ(expected.minLength, actual.minLength);
    EXPECT_EQ(expected.maxLength, actual.maxLength);
    EXPECT_EQ(expected.first, actual.first);
    EXPECT_EQ(expected.last, actual.last);
}

// Every number lies in the bin whose edges hold it, the bins follow each
// other from the smallest number to the largest.
void expectNumberHistogram(const std::vector<Cell>& cells, bool decimalComma, const ColumnProfile& profile)
{
    if (!profile.min) {
        EXPECT_TRUE(profile.histogram.empty());
        return;
    }
    const auto& bins = profile.histogram;
    // When all numbers are equal there is no range to divide, and a single bin holds them.
    ASSERT_EQ(bins.size(), *profile.min < *profile.max ? ColumnProfile::kHistogramBins : 1u);
    EXPECT_EQ(bins.front().from, *profile.min);
    EXPECT_EQ(bins.back().to, *profile.max);
    std::vector<uint64_t> counts(bins.size(), 0);
    for (const Cell& cell : cells) {
        const auto number = cell ? bsotest::referenceNumber(*cell, decimalComma) : std::nullopt;
        if (!number)
            continue;
        size_t bin = 0;
        // A number on a shared edge belongs to the upper bin, and the last bin includes its end:
        // with edges 0, 10 and 20, 10 falls in the second bin and 20 stays there.
        while (bin + 1 < bins.size() && *number >= bins[bin + 1].from)
            ++bin;
        ++counts[bin];
    }
    for (size_t bin = 0; bin < bins.size(); ++bin) {
        EXPECT_EQ(bins[bin].count, counts[bin]) << "bin " << bin;
        if (bin > 0) {
            // Compared exactly, since the slightest gap or overlap would leave a number with no
            // bin or with two.
            EXPECT_EQ(bins[bin].from, bins[bin - 1].to);
        }
    }
}

class ColumnProfilerTest : public ::testing::Test {
protected:
    // The assertion stops a test before its body when the collation cannot be opened, so the
    // bodies use it unchecked.
    void SetUp() override
    {
        auto opened = bso::platform::TextCollation::open();
        ASSERT_TRUE(opened) << opened.failure().text;
        collation = std::move(opened.value());
    }

    // Handed to the reference alone; the profiler is told just the kind of text order through its
    // options.
    std::unique_ptr<bso::platform::TextCollation> collation;
};

} // namespace

TEST_F(ColumnProfilerTest, MatchesTheReferenceInMemoryAndSpilled)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // Computed once for both ways, so they are also held equal to each other.
        const ColumnProfile expected = bsotest::referenceProfile(c.cells, c.setup, *collation);
        struct Way {
            const char* what;
            uint64_t budget;
            size_t step;
        };
        // The first step, 1048576, is far above the 4012 cells of the largest column, so one call
        // can finish it.
        for (const Way way : {Way{"in memory", ColumnProfiler::kDefaultBudgetBytes, size_t(1) << 20},
                              Way{"spilled, in steps of one", kTinyBudget, size_t(1)}}) {
            SCOPED_TRACE(way.what);
            auto profiler = makeProfiler(c.setup, way.budget);
            ASSERT_TRUE(profiler);
            feed(*profiler, c.cells);
            const ColumnProfile actual = finish(*profiler, way.step);
            expectProfile(expected, actual);
            if (c.setup.kind == ProfileKind::Number)
                expectNumberHistogram(c.cells, c.setup.decimalComma, actual);
        }
    }
}

TEST_F(ColumnProfilerTest, SnapshotShowsTheCountsSoFarAndTheValuesUntilTheySpill)
{
    const std::vector<Cell> cells = integers(11);
    // The first 2006 of 4012 cells, which both profilers have seen when the snapshots are taken.
    const std::vector<Cell> half(cells.begin(), cells.begin() + cells.size() / 2);
    const bsotest::ReferenceSetup number{ProfileKind::Number, false, TextOrder::Natural};
    const ColumnProfile expected = bsotest::referenceProfile(half, number, *collation);

    auto inMemory = makeProfiler(number, ColumnProfiler::kDefaultBudgetBytes);
    auto spilled = makeProfiler(number, kTinyBudget);
    feed(*inMemory, half);
    feed(*spilled, half);
    // The counts, mean and deviation are kept as cells arrive, so they must be right whether or
    // not the values were spilled.
    for (auto* profiler : {inMemory.get(), spilled.get()}) {
        const ColumnProfile partial = profiler->snapshot(0.5);
        EXPECT_FALSE(partial.complete);
        EXPECT_EQ(partial.done, 0.5);
        EXPECT_EQ(partial.rows, expected.rows);
        EXPECT_EQ(partial.numbers, expected.numbers);
        EXPECT_EQ(partial.notNumbers, expected.notNumbers);
        expectNear(expected.mean, partial.mean, "mean");
        expectNear(expected.stddev, partial.stddev, "stddev");
        EXPECT_FALSE(partial.p50) << "quartiles need the whole pass";
    }
    const ColumnProfile whole = inMemory->snapshot(0.5);
    // With its values still in memory, the profiler can already name the distinct and most common
    // ones of the half it has read.
    EXPECT_EQ(whole.distinct, expected.distinct);
    EXPECT_EQ(whole.top, expected.top);
    EXPECT_EQ(whole.other, expected.other);
    const ColumnProfile part = spilled->snapshot(0.5);
    EXPECT_FALSE(part.distinct) << "values on disk are unknown until merged";
    EXPECT_TRUE(part.top.empty());

    // The rest of the cells after the snapshot: the profile of all of them.
    feed(*spilled, std::vector<Cell>(cells.begin() + cells.size() / 2, cells.end()));
    // Taking a snapshot must not end or disturb the pass: the same profiler takes the other half
    // and still matches the reference for the whole column.
    expectProfile(bsotest::referenceProfile(cells, number, *collation), finish(*spilled, 7));
}

TEST_F(ColumnProfilerTest, NumbersGivenAsSuchCountWithTheirShownText)
{
    auto profiler = makeProfiler({ProfileKind::Number, false, TextOrder::Natural}, ColumnProfiler::kDefaultBudgetBytes);
    // The shown text comes with the number and is what the list of common values displays.
    const std::pair<double, const char*> given[] = {{2.5, "2.5"}, {1, "1"}, {2.5, "2.5"}, {10, "10"}};
    for (const auto& [value, text] : given)
        ASSERT_FALSE(profiler->addNumber(value, text).failed());
    profiler->addNull();
    profiler->appendText("x");
    ASSERT_FALSE(profiler->endCell().failed());
    const ColumnProfile profile = finish(*profiler, 100);
    EXPECT_EQ(profile.rows, 6u);
    EXPECT_EQ(profile.nulls, 1u);
    EXPECT_EQ(profile.numbers, 4u);
    EXPECT_EQ(profile.notNumbers, 1u);
    // "2.5" leads with two cells; the three values of count 1 follow in natural order, digits
    // before letters.
    EXPECT_EQ(profile.top, (std::vector<bso::core::ProfileValue>{{"2.5", 2}, {"1", 1}, {"10", 1}, {"x", 1}}));
    // Sorted, the numbers are 1, 2.5, 2.5 and 10; both middle ones are 2.5, so the median is the
    // same whichever way it is interpolated.
    EXPECT_EQ(profile.p50, 2.5);
}
