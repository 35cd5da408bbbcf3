/*
 * Appends row numbers to a CsvViewRows and reads them back by position, including ranges that
 * cross a block boundary or run past the end. The list needs init() before use and holds one
 * scratch file open from then until it is destroyed, which is checked by counting this process's
 * descriptors before, during and after its life.
 */
#include "parsers/csv/CsvViewRows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using bso::parsers::CsvViewRows;

namespace {

// Files this process has open whose names were removed.
int openDeletedFiles()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const auto target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.find("bso_view_") != std::string::npos)
            ++count;
    }
    return count;
}

TEST(CsvViewRows, ReadsBackByPositionAcrossBlocksAndWindows)
{
    CsvViewRows list;
    ASSERT_TRUE(list.init()) << list.error();
    // More than two blocks, so rows come from the file, a window and memory.
    const int64_t count = 2 * CsvViewRows::kBlockRows + 100;
    // Each value is tied to its position and lies above 32 bits, so a misplaced or truncated row
    // shows.
    for (int64_t i = 0; i < count; ++i)
        ASSERT_TRUE(list.append(i * 7 + (int64_t(1) << 40)));
    EXPECT_EQ(list.size(), uint64_t(count));

    struct Case {
        uint64_t first;
        size_t count;
        size_t expected;
    };
    // The third case starts 50 rows before the end of the second block and asks for 200, but only
    // 150 remain.
    for (const Case& c : {Case{0, 3, 3}, Case{CsvViewRows::kBlockRows - 2, 5, 5}, Case{uint64_t(count) - 150, 200, 150},
                          Case{CsvViewRows::kBlockRows + 17, 1, 1}, Case{uint64_t(count), 10, 0}}) {
        const std::vector<int64_t> rows = list.rows(c.first, c.count);
        ASSERT_EQ(rows.size(), c.expected) << c.first;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i], int64_t(c.first + i) * 7 + (int64_t(1) << 40)) << c.first + i;
    }
}

TEST(CsvViewRows, LeavesNothingBehind)
{
    // Counts are compared with this baseline, so scratch files already open do not matter.
    const int before = openDeletedFiles();
    {
        CsvViewRows list;
        ASSERT_TRUE(list.init());
        EXPECT_EQ(openDeletedFiles(), before + 1);
        for (int i = 0; i < 20000; ++i)
            list.append(i);
    }
    EXPECT_EQ(openDeletedFiles(), before);
}

TEST(CsvViewRows, RefusesUseBeforeInit)
{
    CsvViewRows list;
    EXPECT_FALSE(list.append(1));
    EXPECT_TRUE(list.rows(0, 1).empty());
}

} // namespace
