// The configuration and window hand-over between the game side and the renderer threads.
#include "prism/queues/shared_resources.h"

#include <gtest/gtest.h>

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
}

}  // namespace
