/*
 * Checks the two effects of a trigger: it counts and runs the current stop callback, and it
 * cancels the request armed before it. An armed request can also be cancelled by its own check, to
 * which a scope adds another for as long as it lives.
 */
#include "core/CancelToken.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

using bso::core::CancelToken;

TEST(CancelToken, CountsTriggersAndRunsTheStopUntilCleared)
{
    CancelToken token;
    int stops = 0;
    EXPECT_EQ(token.trigger(), 1u);
    token.setStop([&stops] { ++stops; });
    // The first trigger came before the stop was set and is not made up for, so two triggers give
    // one stop.
    EXPECT_EQ(token.trigger(), 2u);
    EXPECT_EQ(stops, 1);
    token.clearStop();
    token.trigger();
    EXPECT_EQ(stops, 1) << "a cleared stop is never reached";
    EXPECT_EQ(token.triggers(), 3u);
}

TEST(CancelToken, ATriggerCancelsTheArmedRequestOnly)
{
    CancelToken token;
    token.trigger();
    EXPECT_FALSE(token.cancelled()) << "nothing was armed: the trigger only stops";
    token.arm({});
    EXPECT_FALSE(token.cancelled()) << "a trigger before the arm is not aimed at this request";
    // The trigger comes from another thread, as a real cancel may; joining it first makes the next
    // check certain to see it.
    std::thread([&token] { token.trigger(); }).join();
    EXPECT_TRUE(token.cancelled());
    EXPECT_TRUE(token.cancelled()) << "the request stays cancelled";
    token.arm({});
    EXPECT_FALSE(token.cancelled()) << "the next request starts afresh";
}

TEST(CancelToken, TheArmedCheckDecidesAndAThrowingOneCancels)
{
    CancelToken token;
    bool stale = false;
    token.arm([&stale] { return stale; });
    EXPECT_FALSE(token.cancelled());
    stale = true;
    EXPECT_TRUE(token.cancelled());
    // The exception must not leave cancelled(): a check that cannot answer counts as a yes.
    token.arm([]() -> bool { throw std::runtime_error("hook"); });
    EXPECT_TRUE(token.cancelled());
}

TEST(CancelToken, AScopeAddsItsCheckAndTheOwnersComesBack)
{
    CancelToken token;
    bool ownerStale = false;
    int extraPolls = 0;
    token.arm([&ownerStale] { return ownerStale; });
    {
        // The check turns true at its second poll: 1 > 1 is false, then 2 > 1 is true.
        const CancelToken::Scope scope(token, [&extraPolls] { return ++extraPolls > 1; });
        EXPECT_FALSE(token.cancelled());
        EXPECT_TRUE(token.cancelled());
        {
            const CancelToken::Scope empty(token, {});
            EXPECT_TRUE(token.cancelled()) << "an empty check keeps the outer one";
        }
    }
    // Read from the counter instead of written as a number, so the test does not fix how often the
    // nested scope polled.
    const int pollsInScope = extraPolls;
    EXPECT_FALSE(token.cancelled());
    EXPECT_EQ(extraPolls, pollsInScope) << "the scope's check is gone";
    ownerStale = true;
    EXPECT_TRUE(token.cancelled());
}

} // namespace
