// Whole fight frames with every fight routine real: two planted fighters run their control
// cascades from the root down to the fighter step for 600 frames of scripted pads. They
// walk, jump, dash, guard and start a command move; a snapshot of the fight between frames
// 300 and 301, put back after frame 600, replays frames 301-600 byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fight_fixture.h"
#include "testkit/busy_fight.h"

namespace fight_test {
namespace {

namespace bf = testkit::busy_fight;

constexpr uint32_t kFightFrame = 0x801AE460u;
constexpr uint32_t kFrames = 600;
constexpr uint32_t kSaveAfter = 300;
// The fight's working area and the planted data: what a replay must reproduce.
constexpr uint32_t kAreaStart = kPlayerExt;
constexpr uint32_t kAreaEnd = kPlayerExt + kFightRamAreaBytes;

class FightEndToEndTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        bf::plant(rdram_, false);
    }
    // One fight frame as the main loop runs it.
    void frame(uint32_t f) {
        DedaraContext c = ctx_;
        c.a0 = bf::scripted_p1_commands(f);
        c.a1 = bf::scripted_p2_commands(f);
        dedara::get_function(kFightFrame)(rdram_, &c);
    }
    std::vector<uint8_t> area() const {
        std::vector<uint8_t> out(kAreaEnd - kAreaStart);
        std::memcpy(out.data(), rdram_ + (kAreaStart & 0x1FFFFFFFu), out.size());
        return out;
    }
};

TEST_F(FightEndToEndTest, SixHundredFramesAndAReplayFromFrame300) {
    std::vector<uint32_t> p1_states;
    std::vector<int32_t> p1_x;
    std::vector<int32_t> p1_height;
    std::vector<uint32_t> p1_guard;
    std::set<uint32_t> p2_states;
    std::vector<std::vector<uint8_t>> after;
    std::vector<uint8_t> saved;
    DedaraContext saved_ctx{};
    run_on_game_stack([&] {
        for (uint32_t f = 0; f < kFrames; ++f) {
            frame(f);
            p1_states.push_back(r8(ext(0) + 128));
            p1_x.push_back(r32s(slot(0) + kObjX));
            p1_height.push_back(r32s(slot(0) + 152));
            p1_guard.push_back(r8(slot(0) + 136));
            p2_states.insert(r8(ext(1) + 128));
            if (f + 1 == kSaveAfter) {
                saved = area();
                saved_ctx = ctx_;
            }
            if (f + 1 > kSaveAfter) after.push_back(area());
        }
    });
    ASSERT_EQ(p1_states.size(), kFrames);
    // Walking forward moves player 1 towards player 2, walking back away.
    EXPECT_GT(p1_x[59], p1_x[19]);
    EXPECT_LT(p1_x[79], p1_x[59]);
    // The jump leaves the floor and comes back.
    bool airborne = false;
    for (uint32_t f = 80; f < 120; ++f) airborne |= p1_height[f] > 0;
    EXPECT_TRUE(airborne);
    EXPECT_EQ(p1_height[119], 0) << "landed";
    const std::set<uint32_t> states(p1_states.begin(), p1_states.end());
    EXPECT_TRUE(states.count(bf::kJumpStates)) << "jump";
    EXPECT_TRUE(states.count(bf::kDashForward)) << "dash";
    EXPECT_TRUE(states.count(bf::kMoveState)) << "command move";
    // Player 2's command move links player 1, who holds back and guards.
    EXPECT_TRUE(p2_states.count(bf::kMoveState));
    bool guarded = false;
    for (uint32_t f = 174; f < 200; ++f) guarded |= p1_guard[f] == bf::kGuardAnims;
    EXPECT_TRUE(guarded) << "guard";
    EXPECT_EQ(p1_guard[173], 0u);

    // Put the fight of frame 300 back and run frames 301-600 again.
    std::memcpy(rdram_ + (kAreaStart & 0x1FFFFFFFu), saved.data(), saved.size());
    ctx_ = saved_ctx;
    uint32_t differing = 0;
    run_on_game_stack([&] {
        for (uint32_t f = kSaveAfter; f < kFrames; ++f) {
            frame(f);
            if (area() != after[f - kSaveAfter]) ++differing;
        }
    });
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace fight_test
