// The configuration and window hand-over between the game side and the renderer threads.
#include "prism/queues/shared_resources.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using Prism::RenderUserConfig;
using Prism::SharedResources;

TEST(SharedResources, ConfigurationFlagsHandOverFromWriterToWorkloadThreadToGameSide) {
    SharedResources shared;
    EXPECT_TRUE(shared.configChanged);
    EXPECT_TRUE(shared.rebuildRenderTargets);
    EXPECT_FALSE(shared.saveIsRequested());

    // The first copy keeps the render targets; the workload thread then applies it.
    RenderUserConfig config;
    config.refreshRateTarget = 90;
    shared.updateUserConfig(config, false);
    EXPECT_TRUE(shared.configChanged);
    EXPECT_FALSE(shared.rebuildRenderTargets);
    EXPECT_EQ(shared.userConfig.refreshRateTarget, 90);
    shared.markConfigApplied();
    EXPECT_FALSE(shared.configChanged);
    EXPECT_TRUE(shared.saveIsRequested());

    // A newer copy before the game side wrote the file withdraws the request until the
    // workload thread has applied the newer copy too.
    config.refreshRateTarget = 120;
    shared.updateUserConfig(config, true);
    EXPECT_FALSE(shared.saveIsRequested());
    EXPECT_TRUE(shared.rebuildRenderTargets);
    shared.markConfigApplied();
    EXPECT_TRUE(shared.saveIsRequested());

    // Nothing changed since: applying again keeps the state as it is.
    shared.markConfigApplied();
    EXPECT_TRUE(shared.saveIsRequested());
    EXPECT_FALSE(shared.configChanged);
}

TEST(SharedResources, SwapChainSizeMarksResizeOnlyWhenItChanges) {
    SharedResources shared;
    EXPECT_TRUE(shared.storeSwapChainSize(1280, 720));
    EXPECT_TRUE(shared.swapChainResized);
    shared.swapChainResized = false;
    EXPECT_FALSE(shared.storeSwapChainSize(1280, 720));
    EXPECT_FALSE(shared.swapChainResized);
    EXPECT_TRUE(shared.storeSwapChainSize(1280, 721));
    EXPECT_TRUE(shared.swapChainResized);
    EXPECT_EQ(shared.swapChainHeight, 721u);
    // A change of width alone is one too.
    shared.swapChainResized = false;
    EXPECT_TRUE(shared.storeSwapChainSize(1281, 721));
    EXPECT_TRUE(shared.swapChainResized);
    EXPECT_EQ(shared.swapChainWidth, 1281u);
    EXPECT_EQ(shared.swapChainHeight, 721u);
}

// The workload thread's address set starts empty with 8 buckets and a load factor of 1.
TEST(SharedResources, TheAddressSetStartsWithEightBuckets) {
    SharedResources shared;
    EXPECT_TRUE(shared.workloadAddressSet.empty());
    EXPECT_EQ(shared.workloadAddressSet.max_load_factor(), 1.0f);
    // The standard library rounds a request of 8 buckets up to a size of its own.
    std::unordered_set<uint32_t> eight;
    eight.rehash(8);
    EXPECT_EQ(shared.workloadAddressSet.bucket_count(), eight.bucket_count());
}

// A present retired unseen counts every frame of the records of workloads up to its own as
// shown; a record of no workload (0) and newer ones keep their counts.
TEST(SharedResources, RetiringAPresentShowsTheFramesOfOlderRecordsOnly) {
    struct Case {
        uint64_t ids[2];
        uint64_t retired;
        uint32_t shown[2];
    };
    const Case cases[] = {
        {{0, 5}, 5, {1, 4}},  // a free slot stays as it is
        {{5, 6}, 5, {3, 1}},  // at its id and one past
        {{4, 7}, 6, {3, 1}},
        {{4, 2}, 1, {1, 1}},
        {{4, 2}, 9, {3, 4}},
    };
    for (const Case& c : cases) {
        SharedResources shared;
        for (int slot = 0; slot < 2; slot++) {
            shared.presentPacing[slot].workloadId = c.ids[slot];
            shared.presentPacing[slot].shownCount = 1;
            shared.presentPacing[slot].frameCount = 3 + uint32_t(slot);
        }
        shared.retirePacing(c.retired);
        for (int slot = 0; slot < 2; slot++) {
            EXPECT_EQ(shared.presentPacing[slot].shownCount, c.shown[slot]) << c.retired << " slot " << slot;
            EXPECT_EQ(shared.presentPacing[slot].frameCount, 3u + uint32_t(slot));
        }
    }
}

// The present thread's reports reach only the record it holds while that record still belongs
// to the held workload; a release frees the record and the hold.
TEST(SharedResources, ReportsAndReleasesTouchOnlyTheHeldRecord) {
    SharedResources shared;
    shared.presentPacing[0].workloadId = 8;
    shared.presentPacing[1].workloadId = 9;
    shared.presentPacing[0].held = true;
    shared.presentPacing[1].held = true;
    Prism::PacingHold hold;
    hold.slot = 3;  // the slot's low bit picks the record
    hold.workloadId = 9;
    shared.reportPacedFrames(hold, 2);
    EXPECT_EQ(shared.presentPacing[1].shownCount, 2u);
    EXPECT_EQ(shared.presentPacing[0].shownCount, 0u);
    // The record was reused by another workload: the report is dropped.
    hold.workloadId = 8;
    shared.reportPacedFrames(hold, 5);
    EXPECT_EQ(shared.presentPacing[1].shownCount, 2u);
    EXPECT_EQ(shared.presentPacing[0].shownCount, 0u);
    // No hold: nothing is reported or released.
    Prism::PacingHold none;
    none.workloadId = 9;
    shared.reportPacedFrames(none, 7);
    shared.releasePacing(none);
    EXPECT_EQ(shared.presentPacing[1].shownCount, 2u);
    EXPECT_TRUE(shared.presentPacing[0].held);
    EXPECT_TRUE(shared.presentPacing[1].held);

    shared.releasePacing(hold);
    EXPECT_FALSE(shared.presentPacing[1].held);
    EXPECT_TRUE(shared.presentPacing[0].held);
    EXPECT_FALSE(hold.valid());
    EXPECT_EQ(hold.slot, -1);
}

}  // namespace
