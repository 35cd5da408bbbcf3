/*
 * Checks that an interrupt is counted whether or not a target is set, and that it calls the target
 * only between setTarget and clear.
 */
#include "core/InterruptHandle.h"

#include <gtest/gtest.h>

namespace {

using bso::core::InterruptHandle;

TEST(InterruptHandle, CountsInterruptsWithOrWithoutTarget)
{
    InterruptHandle handle;
    EXPECT_EQ(handle.sequence(), 0u);
    EXPECT_EQ(handle.interrupt(), 1u);
    EXPECT_EQ(handle.interrupt(), 2u);
    EXPECT_EQ(handle.sequence(), 2u);
}

TEST(InterruptHandle, StopsTheRecordedTargetUntilCleared)
{
    InterruptHandle handle;
    int stops = 0;
    handle.setTarget([&stops] { ++stops; });
    handle.interrupt();
    EXPECT_EQ(stops, 1);
    handle.clear();
    handle.interrupt();
    EXPECT_EQ(stops, 1) << "a cleared target is never reached";
    // Clearing removes the target but keeps the count going.
    EXPECT_EQ(handle.sequence(), 2u);
}

} // namespace
