#include "platform/TurnBudget.h"

#include <gtest/gtest.h>

using namespace kestrova::platform;
using namespace std::chrono_literals;

namespace {

// Slices of different jobs that run one after the other share one budget, which the loop gets back once
// it did something else for a moment; a slice that found none never counts as run.
TEST(TurnBudgetTest, SlicesBackToBackShareOneBudgetUntilTheLoopPauses) {
    TurnBudget budget;
    const TurnBudget::Clock::time_point start = TurnBudget::Clock::now();
    EXPECT_EQ(budget.startSlice(start), TurnBudget::kShared);
    budget.endSlice(start + 3ms);
    EXPECT_EQ(budget.startSlice(start + 3ms + 100us), TurnBudget::kShared - 3ms);
    budget.endSlice(start + 9ms);
    EXPECT_EQ(budget.startSlice(start + 9ms + 100us), 0ns) << "the two slices took it all";
    EXPECT_EQ(budget.startSlice(start + 9ms + 400us), 0ns) << "asking again is no pause";
    EXPECT_EQ(budget.startSlice(start + 9ms + TurnBudget::kBackToBack + 1us), TurnBudget::kShared);
    budget.endSlice(start + 10ms);
    EXPECT_EQ(budget.startSlice(start + 10ms + 200us),
              TurnBudget::kShared - (10ms - (9ms + TurnBudget::kBackToBack + 1us)));
}

} // namespace
