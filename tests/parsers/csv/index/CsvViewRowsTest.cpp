/*
 * Appends rows with their spans to a list and reads them back by position, checking values, block
 * edges, the end of the list and its scratch file. The list needs init() first: without it an
 * append fails and a read comes back empty.
 */
#include "parsers/csv/index/CsvViewRows.h"

#include "../CsvTestFiles.h"

#include <gtest/gtest.h>

using bso::parsers::CsvViewRows;

namespace {

TEST(CsvViewRows, ReadsBackByPositionAcrossBlocksAndWindows)
{
    CsvViewRows list;
    ASSERT_TRUE(list.init()) << list.error();
    // More than two blocks, so rows come from the file, a window and memory.
    const int64_t count = 2 * CsvViewRows::kBlockRows + 100;
    // Each entry follows from its position, so a misplaced one shows; rows lie past 2^40, where 32
    // bits would cut them. Position 1 gives row 2^40 + 7.
    const auto entryAt = [](int64_t i) {
        const int64_t row = i * 7 + (int64_t(1) << 40);
        return CsvViewRows::Entry{row, {uint64_t(row) * 3, uint64_t(row) * 3 + 2}};
    };
    for (int64_t i = 0; i < count; ++i)
        ASSERT_TRUE(list.append(entryAt(i)));
    EXPECT_EQ(list.size(), uint64_t(count));

    struct Case {
        uint64_t first;
        size_t count;
        size_t expected;
    };
    // The third read starts at 2 * kBlockRows - 50, crosses the second block's end and is cut to
    // the 150 entries left.
    for (const Case& c : {Case{0, 3, 3}, Case{CsvViewRows::kBlockRows - 2, 5, 5}, Case{uint64_t(count) - 150, 200, 150},
                          Case{CsvViewRows::kBlockRows + 17, 1, 1}, Case{uint64_t(count), 10, 0}}) {
        const std::vector<CsvViewRows::Entry> entries = list.entries(c.first, c.count);
        ASSERT_EQ(entries.size(), c.expected) << c.first;
        for (size_t i = 0; i < entries.size(); ++i) {
            const CsvViewRows::Entry expected = entryAt(int64_t(c.first + i));
            EXPECT_EQ(entries[i].row, expected.row) << c.first + i;
            EXPECT_EQ(entries[i].span.start, expected.span.start) << c.first + i;
            EXPECT_EQ(entries[i].span.end, expected.span.end) << c.first + i;
        }
    }
}

TEST(CsvViewRows, LeavesNothingBehind)
{
    // A baseline, since other scratch files may be open; the inner scope destroys the list before
    // the last count.
    const int before = csvtest::openScratchFiles("bso_view_");
    {
        CsvViewRows list;
        ASSERT_TRUE(list.init());
        EXPECT_EQ(csvtest::openScratchFiles("bso_view_"), before + 1);
        for (int i = 0; i < 20000; ++i)
            list.append({i, {0, 1}});
    }
    EXPECT_EQ(csvtest::openScratchFiles("bso_view_"), before);
}

TEST(CsvViewRows, RefusesUseBeforeInit)
{
    CsvViewRows list;
    EXPECT_FALSE(list.append({1, {0, 1}}));
    EXPECT_TRUE(list.entries(0, 1).empty());
}

} // namespace
