/*
 * Checks the page arithmetic and the rules for which page buttons may be used. A known total
 * decides both; without one the number of pages is 0 and only hasMore or cameBack allows a step
 * forward.
 */
#include "core/PagerState.h"

#include <gtest/gtest.h>

using bso::core::PagerState;

namespace {

struct PagesCase {
    std::optional<int64_t> total;
    int32_t pageRows;
    int64_t pages;
};

TEST(PagerState, PagesFromTotalAndPageRows)
{
    // Pages round up: 1001 rows at 500 a page need a third page for the last row, and 50,000,000 /
    // 3000 = 16,666.7 gives 16,667.
    const PagesCase cases[] = {
        {0, 500, 1},       // an empty table still has one page
        {1, 500, 1},
        {500, 500, 1},
        {501, 500, 2},
        {1001, 500, 3},
        {std::nullopt, 500, 0},
        {1000, 0, 0},      // a page size of 0 is no page size
        {int64_t(50'000'000), 3000, 16667},
    };
    for (const auto& c : cases) {
        PagerState s;
        s.total = c.total;
        s.pageRows = c.pageRows;
        EXPECT_EQ(s.pages(), c.pages) << "total " << c.total.value_or(-1) << " rows " << c.pageRows;
    }
}

TEST(PagerState, NavigationAtTheEdges)
{
    PagerState s;
    EXPECT_FALSE(s.canFirst());
    EXPECT_FALSE(s.canPrev());
    EXPECT_FALSE(s.canNext()) << "unknown total, nothing known to follow";
    EXPECT_FALSE(s.canLast());

    s.hasMore = true;
    EXPECT_TRUE(s.canNext());
    EXPECT_FALSE(s.canLast()) << "last needs a known total";
    s.hasMore = false;
    s.cameBack = true;
    EXPECT_TRUE(s.canNext());

    // A known total overrides hasMore and cameBack.
    s.total = 1001;
    // The default page size has to make three pages of 1001 rows for this to be the last. cameBack
    // is still true and no longer counts.
    s.page = 3;
    EXPECT_FALSE(s.canNext());
    EXPECT_FALSE(s.canLast());
    EXPECT_TRUE(s.canPrev());
    EXPECT_TRUE(s.canFirst());
    s.page = 2;
    EXPECT_TRUE(s.canNext());
    EXPECT_TRUE(s.canLast());
}

TEST(PageRules, NormalizePageRows)
{
    // Values are held between 100 and 3000, and a missing one becomes 500. The limit must be
    // applied before narrowing to int: the low 32 bits of 2^40 are 0, which would end up as 100
    // instead of 3000.
    const std::pair<std::optional<int64_t>, int> cases[] = {
        {50, 100}, {100, 100}, {250, 250}, {3000, 3000}, {5000, 3000},
        {-7, 100}, {int64_t(1) << 40, 3000}, {std::nullopt, 500},
    };
    for (const auto& [configured, expected] : cases)
        EXPECT_EQ(bso::core::normalizePageRows(configured), expected);
}

TEST(PageRules, FirstRowOnPage)
{
    EXPECT_EQ(bso::core::firstRowOnPage(1, 500), 1);
    EXPECT_EQ(bso::core::firstRowOnPage(3, 500), 1001);
    // The first row is (page - 1) * rows + 1, here 99,999 * 3000 + 1.
    EXPECT_EQ(bso::core::firstRowOnPage(100000, 3000), int64_t(299'997'001));
}

} // namespace
