/*
 * Checks process ids, the monotonic clock and the lookup of a module's file against the running
 * test program itself, so no fixture or second process is needed.
 */
#include "platform/ModulePath.h"
#include "platform/ProcessInfo.h"

#include "PlatformTestSupport.h"

#include <thread>

using namespace bso::platform;

TEST(PlatformProcess, FactsAboutTheProcessAndTheClock)
{
    EXPECT_GT(processId(), 0);
    EXPECT_TRUE(processExists(processId()));
    EXPECT_FALSE(processExists(0));
    EXPECT_FALSE(processExists(-7));

    const uint64_t before = monotonicNanos();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t after = monotonicNanos();
    // The 1 ms of slack allows for a coarse clock; a clock counting microseconds would show about
    // 5000 here and fail.
    EXPECT_GE(after - before, uint64_t(4000000));
    EXPECT_LT(after - before, uint64_t(5000000000));
}

// The module that holds a function is the program itself here (the plugin,
// when the function is the plugin's).
TEST(PlatformProcess, TheModuleFileOfAnAddress)
{
    int error = 0;
    const std::filesystem::path file = moduleFileOf(reinterpret_cast<const void*>(&processId), error);
    ASSERT_FALSE(file.empty()) << error;
    EXPECT_TRUE(file.is_absolute());
    EXPECT_EQ(file.stem().string(), "platform_tests");
    EXPECT_TRUE(std::filesystem::exists(file));
}
