// Render parameters from the configuration and the window, and the frame counts and blend
// weights of the pacing between game frames and display frames.
#include "prism/queues/workload_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Prism::RenderUserConfig;
using Prism::WorkloadPacing;
using Prism::WorkloadParamsInputs;
using AspectRatio = RenderUserConfig::AspectRatio;
using Resolution = RenderUserConfig::Resolution;
using RefreshRate = RenderUserConfig::RefreshRate;

// One row of the table: configuration and sizes in, expected parameters out. A zero viHeight means
// no VI height is known, and a zero swap size means there is no usable window.
struct ParamsCase {
    const char* name;
    AspectRatio aspect;
    Resolution resolution;
    // Rows whose resolution is not Manual carry 2.0 here as a decoy: an expected scale of 1 or 5
    // shows that the manual multiplier was ignored.
    double manualMultiplier;
    uint32_t viWidth, viHeight, swapWidth, swapHeight;
    // The expected values depend on each other: aspectScale is targetAspect over originalAspect,
    // and scaleX is scaleY times aspectScale. Manual 2:1 at 1.5x gives 2 / (4/3) = 1.5, so scaleY
    // is 1.5 and scaleX is 2.25.
    float originalAspect, targetAspect, aspectScale, scaleX, scaleY;
};

// Runs each row through computeWorkloadParams. With WindowIntegerScale the vertical scale is the
// window height over the base height, rounded up and at least 1: 1080 / 240 = 4.5 becomes 5. The
// base is the VI height but no less than 60, or 240 when the height is zero.
TEST(WorkloadParams, AspectAndMultiplierTable) {
    // 16:9, the aspect Expand takes from a 1920x1080 window. Against a 4:3 picture it widens by
    // (16/9) / (4/3) = 4/3.
    const float wide = 1920.0f / 1080.0f;
    const std::vector<ParamsCase> cases = {
        {"window 1080 over 240 lines", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 240, 1920,
         1080, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 5.0f, 5.0f},
        {"no VI height: 4:3 over 240", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 0, 1920, 1000,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 5.0f, 5.0f},
        {"40 lines count as 60", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 40, 640, 130, 8.0f,
         8.0f, 1.0f, 3.0f, 3.0f},
        {"61 lines are their own base", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 61, 640, 130,
         320.0f / 61.0f, 320.0f / 61.0f, 1.0f, 3.0f, 3.0f},
        // The base height at its edges: 120 and 121 window lines over 60, 121 over 61, and
        // 960 and 961 over the 240 taken without a VI height.
        {"40 lines, 120 window lines: 2", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 40, 640, 120,
         8.0f, 8.0f, 1.0f, 2.0f, 2.0f},
        {"40 lines, 121 window lines: 3", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 40, 640, 121,
         8.0f, 8.0f, 1.0f, 3.0f, 3.0f},
        {"61 lines, 121 window lines: 2", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 61, 640, 121,
         320.0f / 61.0f, 320.0f / 61.0f, 1.0f, 2.0f, 2.0f},
        {"no VI height, 960 window lines: 4", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 0, 1280,
         960, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 4.0f, 4.0f},
        {"no VI height, 961 window lines: 5", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 0, 1280,
         961, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 5.0f, 5.0f},
        {"480 window lines over 240: 2", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 240, 640,
         480, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 2.0f, 2.0f},
        {"481 window lines over 240: 3", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 240, 640,
         481, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 3.0f, 3.0f},
        {"no window: multiplier 1", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 240, 0, 0,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
        {"window shorter than the picture", AspectRatio::Original, Resolution::WindowIntegerScale, 2.0, 320, 240, 200,
         100, 4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
        {"expand on 16:9", AspectRatio::Expand, Resolution::Original, 2.0, 320, 240, 1920, 1080, 4.0f / 3.0f, wide,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f},
        {"expand on a narrow window keeps 4:3", AspectRatio::Expand, Resolution::Original, 2.0, 320, 240, 1000, 1000,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
        {"expand without a window", AspectRatio::Expand, Resolution::Original, 2.0, 320, 240, 0, 1080, 4.0f / 3.0f,
         4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
        {"expand on a window without height", AspectRatio::Expand, Resolution::Original, 2.0, 320, 240, 1920, 0,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
        {"manual aspect 2:1, manual 1.5x", AspectRatio::Manual, Resolution::Manual, 1.5, 320, 240, 1920, 1080,
         4.0f / 3.0f, 2.0f, 1.5f, 2.25f, 1.5f},
        {"stretch keeps the picture's aspect", AspectRatio::Stretch, Resolution::Original, 2.0, 320, 240, 1920, 1080,
         4.0f / 3.0f, 4.0f / 3.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const ParamsCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderUserConfig config;
        config.aspectRatio = c.aspect;
        // Set for every row though only AspectRatio::Manual may use it, so a 2.0 leaking into an
        // Expand, Stretch or Original row would fail the target aspect check.
        config.aspectTarget = 2.0;
        config.resolution = c.resolution;
        config.resolutionMultiplier = c.manualMultiplier;
        config.downsampleMultiplier = 3;
        // The trailing 0 is the display rate, which plays no part in the aspects and scales
        // checked here.
        const auto params =
            Prism::computeWorkloadParams(config, WorkloadParamsInputs{c.viWidth, c.viHeight, c.swapWidth, c.swapHeight, 0});
        EXPECT_FLOAT_EQ(params.originalAspect, c.originalAspect);
        EXPECT_FLOAT_EQ(params.targetAspect, c.targetAspect);
        EXPECT_FLOAT_EQ(params.aspectScale, c.aspectScale);
        EXPECT_FLOAT_EQ(params.resolutionScale[0], c.scaleX);
        EXPECT_FLOAT_EQ(params.resolutionScale[1], c.scaleY);
        EXPECT_EQ(params.downsampleMultiplier, 3u);
    }
}

// The proportion is how much of the extra width between the picture's aspect and the target aspect
// the extended aspect covers: (ext - original) / (target - original), held within 0 and 1.
TEST(WorkloadParams, ExtendedAspectProportion) {
    RenderUserConfig config;
    config.aspectRatio = AspectRatio::Manual;
    config.aspectTarget = 2.0;  // 2/3 wider than 4:3
    const WorkloadParamsInputs window{320, 240, 1920, 1080, 0};

    config.extAspectRatio = AspectRatio::Original;
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 0.0f);
    // Expand covers the whole extra width. The window's own 16:9 would reach only (16/9 - 4/3) /
    // (2 - 4/3) = 2/3 of it, so the expected 1 shows that the window's aspect is not what counts
    // here.
    config.extAspectRatio = AspectRatio::Expand;
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 1.0f);

    config.extAspectRatio = AspectRatio::Manual;
    // (5/3 - 4/3) / (2 - 4/3) = (1/3) / (2/3) = 0.5. These thirds have no exact binary form, hence
    // the tolerance in the check.
    config.extAspectTarget = 5.0 / 3.0;  // half the extra width
    EXPECT_NEAR(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 0.5f, 1e-5f);
    // Unclamped this would be (3 - 4/3) / (2/3) = 2.5.
    config.extAspectTarget = 3.0;  // more than there is
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 1.0f);
    // Unclamped this would be (1 - 4/3) / (2/3) = -0.5.
    config.extAspectTarget = 1.0;  // narrower than the picture
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 0.0f);
    config.extAspectTarget = 5.0 / 3.0;
    // The same 5/3 that gave one half above gives 0 once the window has no size.
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, {320, 240, 0, 0, 0}).extendedAspectProportion, 0.0f);
    // The divisor target - original vanishes here, so the result has to come from a guard and not
    // from the division.
    config.aspectTarget = 4.0 / 3.0;  // the target no wider than the picture: no extra width to share
    EXPECT_FLOAT_EQ(Prism::computeWorkloadParams(config, window).extendedAspectProportion, 0.0f);
}

// Manual takes the configured rate capped by the display's, so 240 on a 144 display gives 144
// while 90 stays 90. A display rate of 0 means unknown and lifts the cap. Display passes the
// display's rate on, even 0, and Original yields 0, which the pacing treats as no target.
TEST(WorkloadParams, TargetRateByMode) {
    struct Case {
        RefreshRate mode;
        int32_t manual;
        uint32_t display;
        uint32_t expected;
    };
    const Case cases[] = {
        {RefreshRate::Manual, 240, 144, 144}, {RefreshRate::Manual, 240, 0, 240}, {RefreshRate::Manual, 90, 144, 90},
        {RefreshRate::Display, 240, 144, 144}, {RefreshRate::Display, 240, 0, 0}, {RefreshRate::Original, 240, 144, 0},
    };
    for (const Case& c : cases) {
        RenderUserConfig config;
        config.refreshRate = c.mode;
        config.refreshRateTarget = c.manual;
        EXPECT_EQ(Prism::computeWorkloadParams(config, {320, 240, 640, 480, c.display}).targetRate, c.expected)
            << int(c.mode) << " " << c.manual << " " << c.display;
    }
}

// An independent count: the display frames that fall due while game frame k is the newest.
uint32_t displayFramesInGameFrame(uint32_t gameRate, uint32_t targetRate, uint32_t k) {
    // Display frames due by the end of that many game frames, rounded down. At 60 to 144, three
    // game frames give 432 / 60 = 7 and two give 4, so game frame 2 holds 3. The product is taken
    // in 64 bits so that it cannot overflow.
    const auto upTo = [&](uint32_t frames) { return uint64_t(frames) * targetRate / gameRate; };
    return uint32_t(upTo(k + 1) - upTo(k));
}

// Each decide adds targetRate ticks to the accumulated total, and each display frame costs
// gameRate ticks. The frame count is the whole frames in accumulated minus consumed; the rest
// carries over to the next game frame.
TEST(WorkloadPacing, FrameCountsCarryTheRemainder) {
    for (const auto& [game, target] : {std::pair{60u, 144u}, {60u, 120u}, {30u, 144u}, {50u, 75u}}) {
        WorkloadPacing pacing;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> expected;
        for (uint32_t k = 0; k < 10; k++) {
            const auto decision = pacing.decide(game, target, true);
            // True even where a single frame is due, as in the first game frame of 50 to 75:
            // interpolation follows from the rates, not from the count.
            EXPECT_TRUE(decision.interpolating);
            EXPECT_FLOAT_EQ(decision.frameDelta, 1.0f / float(target));
            counts.push_back(decision.frameCount);
            // decide does not consume the frames it hands out; the caller must do so before the
            // next decide, or the same frames would be counted as due again.
            pacing.consumedTicks += uint64_t(decision.frameCount) * game;
            expected.push_back(displayFramesInGameFrame(game, target, k));
        }
        SCOPED_TRACE(testing::Message() << game << " -> " << target);
        uint32_t total = 0;
        for (uint32_t c : counts) total += c;
        // Ten game frames come out even for each pair: 24, 20, 48 and 15 display frames. Losing
        // the remainders would leave 60 to 144 at 20.
        EXPECT_EQ(total, 10 * target / game);
        EXPECT_EQ(counts, expected);
    }
    // The worked pattern.
    WorkloadPacing pacing;
    std::vector<uint32_t> counts;
    for (int k = 0; k < 10; k++) {
        counts.push_back(pacing.decide(60, 144, true).frameCount);
        pacing.consumedTicks += uint64_t(counts.back()) * 60;
    }
    // The ticks left after each game frame run 24, 48, 12, 36, 0. The third has 48 + 144 = 192
    // ticks, enough for 3 frames of 60, and the pattern repeats once the rest reaches 0.
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 2, 3, 2, 3, 2, 2, 3, 2, 3}));
}

// Whenever interpolation is off, decide gives one frame lasting a whole game frame and clears both
// tick totals, so no stale remainder enters the next interpolated stretch. An unknown game rate
// falls back to 1/30 second.
TEST(WorkloadPacing, OneFrameAndResetWithoutInterpolation) {
    struct Case {
        const char* name;
        uint32_t game, target;
        bool canInterpolate;
        float delta;
    };
    const Case cases[] = {
        {"equal rates", 60, 60, true, 1.0f / 60.0f},
        {"target below game", 60, 30, true, 1.0f / 60.0f},
        {"no key or a repeat", 60, 144, false, 1.0f / 60.0f},
        {"unknown game rate", 0, 144, true, 1.0f / 30.0f},
        {"no target", 60, 0, true, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkloadPacing pacing;
        // Leaves 144 ticks accumulated and 120 consumed, so that the zeros checked below prove a
        // reset and not just a fresh start.
        pacing.decide(60, 144, true);
        pacing.consumedTicks += 120;
        const auto decision = pacing.decide(c.game, c.target, c.canInterpolate);
        EXPECT_EQ(decision.frameCount, 1u);
        EXPECT_FALSE(decision.interpolating);
        EXPECT_FLOAT_EQ(decision.frameDelta, c.delta);
        EXPECT_EQ(pacing.accumulatedTicks, 0u);
        EXPECT_EQ(pacing.consumedTicks, 0u);
    }
}

TEST(WorkloadPacing, RateChangeRestartsAndCatchUpDropsOneFrame) {
    WorkloadPacing pacing;
    pacing.decide(60, 144, true);
    pacing.consumedTicks += 120;  // 24 ticks carried
    // The count alone would not show the restart: 24 carried ticks plus 120 also make 2 frames of
    // 60. The two tick totals below tell the cases apart.
    EXPECT_EQ(pacing.decide(60, 120, true).frameCount, 2u);
    EXPECT_EQ(pacing.accumulatedTicks, 120u);
    EXPECT_EQ(pacing.consumedTicks, 0u);

    WorkloadPacing late;
    late.catchUp = true;
    // 180 ticks make 3 frames of 60. Catching up drops one, and decide itself consumes the dropped
    // frame's 60 ticks, since the caller only accounts for the frames it is given.
    const auto decision = late.decide(60, 180, true);
    EXPECT_EQ(decision.frameCount, 2u);
    EXPECT_EQ(late.consumedTicks, 60u);
    EXPECT_FALSE(late.catchUp);
    // Exactly two frames due: one is dropped.
    WorkloadPacing two;
    two.catchUp = true;
    EXPECT_EQ(two.decide(60, 120, true).frameCount, 1u);
    EXPECT_EQ(two.consumedTicks, 60u);
    EXPECT_FALSE(two.catchUp);
    // Only one frame left: nothing to drop.
    WorkloadPacing single;
    single.catchUp = true;
    EXPECT_EQ(single.decide(60, 90, true).frameCount, 1u);
    // The request stays pending until a game frame has at least two frames due, so that no game
    // frame is left without one.
    EXPECT_TRUE(single.catchUp);
}

// The weights place a display frame within the game frame: prior is where it starts, 1 -
// (accumulated - consumed) / target, and frame is one step of game / target further on. They rely
// on decide having added the ticks first.
TEST(WorkloadPacing, WeightsOf60To120) {
    WorkloadPacing pacing;
    ASSERT_EQ(pacing.decide(60, 120, true).frameCount, 2u);
    // Starting outside 0 to 1 makes an output that was never written fail the checks.
    float prior = -1.0f, frame = -1.0f;
    pacing.weights(60, 120, prior, frame);
    EXPECT_FLOAT_EQ(prior, 0.0f);
    EXPECT_FLOAT_EQ(frame, 0.5f);
    // weights leaves the totals alone, so the caller steps to the second display frame. Its prior
    // of 0.5 equals the first one's frame weight, which makes the steps join without a gap.
    pacing.consumedTicks += 60;
    pacing.weights(60, 120, prior, frame);
    EXPECT_FLOAT_EQ(prior, 0.5f);
    EXPECT_FLOAT_EQ(frame, 1.0f);
    // Both weights stay within 0 and 1: 1.5 each when the consumed ticks lead by 60, below 0
    // each when the accumulated ones run 400 ahead.
    pacing.consumedTicks = 180;
    // Accumulated minus consumed is negative here, 120 - 180, so the difference has to be handled
    // as signed before the clamp.
    pacing.weights(60, 120, prior, frame);
    EXPECT_FLOAT_EQ(prior, 1.0f);
    EXPECT_FLOAT_EQ(frame, 1.0f);
    pacing.consumedTicks = 0;
    pacing.accumulatedTicks = 400;
    pacing.weights(60, 120, prior, frame);
    EXPECT_FLOAT_EQ(prior, 0.0f);
    EXPECT_FLOAT_EQ(frame, 0.0f);
}

}  // namespace
