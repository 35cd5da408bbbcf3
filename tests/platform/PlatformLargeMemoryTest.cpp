// Large memory: zero-filled and writable whatever its size, on both sides
// of the huge page size, and handed on by moving.
#include "platform/LargeMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using bso::platform::LargeMemory;

TEST(PlatformLargeMemory, IsZeroFilledWritableAndMoves)
{
    for (const size_t bytes : {size_t(1), size_t(4096), size_t(3) << 20}) {
        SCOPED_TRACE(bytes);
        LargeMemory memory(bytes);
        ASSERT_NE(memory.data(), nullptr);
        ASSERT_EQ(memory.size(), bytes);
        auto* begin = static_cast<unsigned char*>(memory.data());
        EXPECT_TRUE(std::all_of(begin, begin + bytes, [](unsigned char byte) { return byte == 0; }));
        std::memset(begin, 0xA5, bytes);

        LargeMemory moved(std::move(memory));
        EXPECT_EQ(memory.data(), nullptr);
        EXPECT_EQ(moved.data(), begin);
        EXPECT_EQ(static_cast<unsigned char*>(moved.data())[bytes - 1], 0xA5);
        moved = LargeMemory(16);
        EXPECT_EQ(moved.size(), 16u);
    }
    EXPECT_EQ(LargeMemory(0).data(), nullptr);
}
