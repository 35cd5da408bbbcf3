// The waits of a driving tool stand on these: what counts as in flight, a
// search that has ended, a total that will never come.
#include "contract/ViewerAutomation.h"

#include <gtest/gtest.h>

namespace {

using vantor::ViewActivity;

TEST(ViewerState, BusyWhileARequestIsInFlight)
{
    // Failed and Unusable count as not busy, so a wait that watches busy() also ends when the view
    // has gone wrong, not just when it is Ready.
    const struct {
        ViewActivity activity;
        bool busy;
    } cases[] = {
        {ViewActivity::Idle, false},     {ViewActivity::Opening, true},   {ViewActivity::FirstPage, true},
        {ViewActivity::Ready, false},    {ViewActivity::Paging, true},    {ViewActivity::Sorting, true},
        {ViewActivity::Searching, true}, {ViewActivity::Recovering, true}, {ViewActivity::Failed, false},
        {ViewActivity::Unusable, false},
    };
    for (const auto& c : cases) {
        vantor::ViewerState state;
        state.activity = c.activity;
        EXPECT_EQ(state.busy(), c.busy) << static_cast<int>(c.activity);
    }
}

TEST(ViewerState, ASearchEndsCompleteStoppedOrCountedAndATotalIsLostByAFailure)
{
    vantor::SearchState search;
    search.scanned = 0.5;
    EXPECT_FALSE(search.ended()) << "running";
    // Each pass sets one flag on a fresh copy of the running search, so either flag alone has to
    // end it.
    for (auto end : {&vantor::SearchState::complete, &vantor::SearchState::stopped}) {
        vantor::SearchState ended = search;
        ended.*end = true;
        EXPECT_TRUE(ended.ended());
    }
    // The search itself is still running here, as the loop changed copies. A count of 0 ends it,
    // so ended() must tell a zero from a count that was not set.
    search.matches = 0;
    EXPECT_TRUE(search.ended()) << "no matches is an answer too";

    vantor::ViewerState state;
    state.counting = vantor::BackgroundWork::Running;
    EXPECT_FALSE(state.totalLost());
    // The count is still marked Running, so a failed index alone is enough to lose the total.
    state.indexing = vantor::BackgroundWork::Failed;
    EXPECT_TRUE(state.totalLost());
}

} // namespace
