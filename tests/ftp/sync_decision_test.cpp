// The rule by which the synchronisations choose what to copy.
#include <gtest/gtest.h>

#include "fs/sync_decision.h"

namespace vantrel {
namespace {

TEST(SyncDecision, EachRuleOnEachCase) {
    // A side holds whether the file exists, its time and its size. All others below are
    // destinations compared with this source, so "older" means that the source is the newer one.
    const SyncSide source{true, 2000, 10};
    const SyncSide absent{};
    const SyncSide older{true, 1000, 10};
    const SyncSide newerSameSize{true, 3000, 10};
    // Newer than the source as well, so a rule that copies here does so for the size alone.
    const SyncSide otherSize{true, 3000, 11};
    const SyncSide unknown{true, std::nullopt, std::nullopt};
    struct Row {
        SyncRule rule;
        bool absent, older, newer, otherSize, unknown;
    };
    // An unknown time or size never counts as a difference: in the last column only SyncRule::all
    // copies. A newer destination of equal size is likewise overwritten by that rule alone.
    const Row rows[] = {
        {SyncRule::all, true, true, true, true, true},
        {SyncRule::missing, true, false, false, false, false},
        {SyncRule::missingOrNewer, true, true, false, false, false},
        {SyncRule::newerOnly, false, true, false, false, false},
        {SyncRule::missingOrSize, true, false, false, true, false},
        {SyncRule::missingNewerOrSize, true, true, false, true, false},
    };
    for (const Row& row : rows) {
        const int rule = static_cast<int>(row.rule);
        EXPECT_EQ(shouldCopy(row.rule, source, absent), row.absent) << rule;
        EXPECT_EQ(shouldCopy(row.rule, source, older), row.older) << rule;
        EXPECT_EQ(shouldCopy(row.rule, source, newerSameSize), row.newer) << rule;
        EXPECT_EQ(shouldCopy(row.rule, source, otherSize), row.otherSize) << rule;
        EXPECT_EQ(shouldCopy(row.rule, source, unknown), row.unknown) << rule;
    }
}

}  // namespace
}  // namespace vantrel
