// The scene mover: parking and the route draw with its refusals, the rise with the sound,
// the fading level's unsigned conversion, steering and the advance along the heading.
#include <cmath>

#include "scenes_fixture.h"

namespace arenas_test {
namespace {

namespace snd = bmk::translated::sound_ram;

constexpr uint32_t kMoverSound = 435u;
constexpr uint32_t kCameraX = 0x800694BCu;
constexpr uint32_t kMain = 3, kCompanion = 4, kSlotI = 7, kSlotJ = 9;

class MoverTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        use_sound_player({1});
        sustained_sound(kMoverSound);
        fakes.add(kRandomShift, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(random); });
        fakes.add(0x80036970u, [](uint8_t*, DedaraContext* ctx) { dedara::fpr_s(ctx, 0) = std::sin(dedara::fpr_s(ctx, 12)); });
        fakes.add(0x80036B30u, [](uint8_t*, DedaraContext* ctx) { dedara::fpr_s(ctx, 0) = std::cos(dedara::fpr_s(ctx, 12)); });
        w32(dr::kSceneNodeTable + 12 * kMain + 8, kSlotI);
        w32(dr::kSceneNodeTable + 12 * kCompanion + 8, kSlotJ);
        const float consts[] = {5000, 500, 3, 2, 5, 4, 1.5f, 6000, 2, 7000, 3,       // route A 0x80048814..
                                6000, 7, 2, 9, 4, -2.5f, 6500, 1.5f, 7500, 2.5f};  // route B 0x80048840..
        for (uint32_t k = 0; k < 11; ++k) wf(0x80048814u + 4 * k, consts[k]);
        for (uint32_t k = 0; k < 9; ++k) wf(0x80048844u + 4 * k, consts[12 + k]);
        wf(0x80048840u, consts[11]);
        wd(0x80048868u, 3.14159265358979);
        wd(0x80048870u, 180.0);
        wd(0x80048878u, 3.14159265358979);
        wd(0x80048880u, 180.0);
        wf(0x80048888u, 100.0f);   // route A refused while camera x > 100
        wf(0x8004888Cu, -100.0f);  // route B refused while camera x < -100
        wf(0x80048890u, -3000.0f);
        wf(0x80048894u, 800.0f);
        wf(0x80048898u, 111.0f);
        wf(0x8004889Cu, 222.0f);
        wd(0x800488A0u, 0.25);
        wd(0x800488A8u, 0.125);
        wd(0x800488B0u, 0.5);
        wd(0x800488B8u, 0.75);
        wf(kCameraX, 0.0f);
    }
    void pick() { call(mover_route_pick, {kMain, kCompanion}); }
    void step() { call(mover_step, {kMain, kCompanion}); }
    uint32_t random = 0;
};

TEST_F(MoverTest, ParkedCounterDrawsTheNextRouteOnFrame201) {
    const uint32_t earlier = earlier_sound(1);
    const std::size_t queued = sound.pending().size();
    w32(kSceneStateWord, 2);
    w32(kSceneEventWord, 199);
    step();
    EXPECT_EQ(r32(kSceneEventWord), 200u);
    EXPECT_EQ(sound.pending().size(), queued);
    EXPECT_EQ(r32(kSceneSoundHandle), earlier);
    random = 0xFFFFFFFDu;  // & 3 = 1: route B
    step();
    EXPECT_EQ(r32(kSceneStateWord), 1u);
    EXPECT_EQ(r32(kSceneEventWord), 0u);
    // The earlier sound is stopped and the mover's sound started in its handle word.
    EXPECT_TRUE(stop_pending(earlier));
    EXPECT_EQ(handle_sound(), kMoverSound);
    EXPECT_TRUE(play_pending(r32(kSceneSoundHandle)));
    EXPECT_EQ(sound.pending().size(), queued + 2);
    for (uint32_t s : {kSlotI, kSlotJ}) {
        const float want[6] = {800, -2000, -1000, 0, 0, 0};
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(rf(slot(k, s)), want[k]) << s << " " << k;
    }
    EXPECT_EQ(node_flags(kMain), 2u);
    EXPECT_EQ(node_flags(kCompanion), poison_half(dr::kSceneNodeTable + 12 * kCompanion + 4));
}

TEST_F(MoverTest, PickParksRefusesByCameraAndStartsRoutes) {
    struct Row {
        uint32_t state_before, random;
        float camera_x;
        uint32_t state, kind;
        bool sound;
    };
    const Row rows[] = {
        {0, 1, 0, 2, 2, false},       // a route ends: parks, no random draw
        {3, 1, 0, 2, 2, false},
        {2, 0, 0, 0, 1, true},        // route A
        {2, 0, 101, 2, 2, false},     // refused beyond its limit
        {2, 0, 100, 0, 1, true},      // equal: not refused
        {2, 1, -101, 2, 2, false},
        {2, 1, -100, 1, 2, true},
        {2, 3, 5000, 3, 2, false},    // silent route B motion from the parking place
    };
    for (const Row& r : rows) {
        const uint32_t earlier = earlier_sound(1);
        const std::size_t queued = sound.pending().size();
        w32(kSceneStateWord, r.state_before);
        w32(kSceneEventWord, 77);
        random = r.random;
        wf(kCameraX, r.camera_x);
        wf(kScenePrivateFloat, 9.0f);
        pick();
        SCOPED_TRACE(testing::Message() << r.state_before << " " << r.random << " " << r.camera_x);
        EXPECT_EQ(r32(kSceneStateWord), r.state);
        EXPECT_EQ(r32(kSceneEventWord), 0u);
        EXPECT_EQ(node_flags(kMain), r.kind);
        EXPECT_TRUE(stop_pending(earlier));
        EXPECT_EQ(handle_sound(), r.sound ? kMoverSound : 1u);
        EXPECT_EQ(sound.pending().size(), queued + (r.sound ? 2u : 1u));
        EXPECT_EQ(rf(kScenePrivateFloat), 0.0f);
        EXPECT_EQ(r32(kScenePrivateWordD4), 0u);
        EXPECT_EQ(r32(kScenePrivateWordD8), 0u);
        if (r.state == 0) {
            EXPECT_EQ(rf(slot(0, kSlotI)), -200.0f);
            EXPECT_EQ(rf(slot(2, kSlotJ)), -3000.0f);
            EXPECT_EQ(rf(slot(4, kSlotI)), 270.0f);
        } else if (r.state != 1) {
            EXPECT_EQ(rf(slot(0, kSlotI)), 111.0f);
            EXPECT_EQ(rf(slot(2, kSlotJ)), 222.0f);
            EXPECT_EQ(rf(slot(1, kSlotJ)), -2000.0f);
        }
    }
}

TEST_F(MoverTest, RisingPostsTheVolumeAndSetsTheLevel) {
    struct Row {
        uint32_t state;
        float y;
        int32_t volume;
        uint32_t level;
    };
    const Row rows[] = {
        {0, -1990.0f, 15, 12},      // route A: volume 3 x 10 / 2 = 15; level 5 x 10 / 4 = 12.5 -> 12
        {0, -1990.25f, 14, 12},     // volume 3 x 9.75 / 2 = 14.625 truncates to 14; level 12.1875 -> 12
        {1, -1990.0f, 35, 22},      // route B: volume 7 x 10 / 2 = 35; level 9 x 10 / 4 = 22.5 -> 22
        {1, 999.0f, 10496, 6747},   // route B rises up to 1000: 7 x 2999 / 2, 9 x 2999 / 4
        {3, 999.0f, 10496, 6747},   // the silent route B rises the same way
    };
    const uint32_t mover = earlier_sound(kMoverSound);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.y);
        w32(kSceneStateWord, r.state);
        for (uint32_t s : {kSlotI, kSlotJ}) {
            wf(slot(1, s), r.y);
            wf(slot(2, s), 0.0f);
        }
        step();
        const std::vector<uint32_t> posts = pending_values(snd::kSndevVolume, mover);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(posts[0]), r.volume);
        sound.run_for(40000);
        EXPECT_EQ(r16(mover + snd::kSoVolume), static_cast<uint32_t>(r.volume) & 0xFFFFu);  // the player took it
        EXPECT_EQ(r16(kSceneSoundVolume), r.level);
        EXPECT_EQ(rf(slot(1, kSlotI)), r.y + 30.0f);
        EXPECT_EQ(rf(slot(1, kSlotJ)), r.y + 30.0f);
        EXPECT_EQ(r32(kSceneStateWord), r.state);
    }
}

// The level is an unsigned conversion: from 2^31 up it keeps counting, and only its low
// 16 bits are stored. Route A with level factor f and divisor 1 at a rise of 8: v = 8 f.
TEST_F(MoverTest, RisingLevelFrom2To31UpConvertsUnsigned) {
    const struct {
        float factor;
        uint32_t level;
    } rows[] = {
        {268435456.0f - 16.0f, 0xFF80},  // 2^31 - 128 = 0x7FFFFF80
        {268435456.0f, 0},               // 2^31 = 0x80000000
        {268435456.0f + 96.0f, 768},     // 2^31 + 768 = 0x80000300
    };
    wf(0x80048828u, 1.0f);
    w32(kSceneStateWord, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.factor);
        wf(0x80048824u, r.factor);
        for (uint32_t s : {kSlotI, kSlotJ}) {
            wf(slot(1, s), -1992.0f);
            wf(slot(2, s), 0.0f);
        }
        w16(kSceneSoundVolume, 0x1234);
        step();
        EXPECT_EQ(r16(kSceneSoundVolume), r.level);
        sound.run_for(40000);
    }
}

TEST_F(MoverTest, FadingLevelIsAnUnsignedConversionTowardZero) {
    struct Row {
        uint32_t state;
        float y;
        uint32_t level;
        int32_t volume;
    };
    // Route A fade: volume 2 x (6000 - y) / 4000, level 3 x (7000 - y) / 4000.
    // Route B fade: volume 1.5 x (6500 - y) / 4000, level 2.5 x (7500 - y) / 4000.
    const Row rows[] = {{0, 9500, 0xFFFF, -1}, {0, 7500, 0, 0},     {0, 7000, 0, 0},         {0, 3000, 3, 1},
                        {0, 25000, 0xFFFF, -9}, {1, 1000, 4, 2},    {1, 9500, 0xFFFF, -1},   {1, 25000, 0xFFFF, -6},
                        {3, 1000, 4, 2}};
    const uint32_t mover = earlier_sound(kMoverSound);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.y);
        w32(kSceneStateWord, r.state);
        wf(slot(1, kSlotI), r.y);
        wf(slot(2, kSlotI), 2000.5f);
        wf(kScenePrivateFloat, 50.0f);
        step();
        const std::vector<uint32_t> posts = pending_values(snd::kSndevVolume, mover);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(static_cast<int32_t>(posts[0]), r.volume);
        sound.run_for(40000);
        EXPECT_EQ(r16(kSceneSoundVolume), r.level);
        EXPECT_EQ(rf(slot(1, kSlotI)), r.y);  // past the rise: y stays
    }
    // The thread's rounding mode is left as it was.
    testkit::ContextBuilder ctx(rdram_, kStack);
    dedara::set_rounding_mode(ctx, dedara::RoundingMode::Up);
    ctx.arg(0, kMain);
    ctx.arg(1, kCompanion);
    mover_route_a_step(rdram_, ctx);
    EXPECT_EQ(dedara::rounding_mode(ctx), dedara::RoundingMode::Up);
    // Exactly 2000 does not fade; exactly the end z does not end.
    sound.run_for(40000);
    wf(slot(2, kSlotI), 2000.0f);
    call(mover_route_a_step, {kMain, kCompanion});
    EXPECT_TRUE(pending_values(snd::kSndevVolume, mover).empty());
    wf(slot(2, kSlotI), 5000.0f);
    w32(kSceneStateWord, 0);
    call(mover_route_a_step, {kMain, kCompanion});
    EXPECT_EQ(r32(kSceneStateWord), 0u);
    wf(slot(2, kSlotI), 5000.5f);
    call(mover_route_a_step, {kMain, kCompanion});
    EXPECT_EQ(r32(kSceneStateWord), 2u);
    // Route B ends beyond its own end z, 6000.
    wf(slot(2, kSlotI), 6000.0f);
    w32(kSceneStateWord, 1);
    step();
    EXPECT_EQ(r32(kSceneStateWord), 1u);
    wf(slot(2, kSlotI), 6000.5f);
    step();
    EXPECT_EQ(r32(kSceneStateWord), 2u);
}

TEST_F(MoverTest, TravelSteersAcceleratesAndAdvancesBothNodes) {
    // The stack words below name the main node only: each route step stores its own nodes.
    auto stale_stack = [this] {
        for (uint32_t a = kStack - 0x100; a < kStack; a += 4) w32(a, kMain);
    };
    stale_stack();
    w32(kSceneStateWord, 0);
    for (uint32_t s : {kSlotI, kSlotJ}) {
        for (uint32_t k = 0; k < 6; ++k) wf(slot(k, s), 0.0f);
        wf(slot(1, s), 600.0f);
        wf(slot(4, s), 90.0f);
    }
    wf(kScenePrivateFloat, 49.5f);  // below 50: target 0, then 50.5
    wf(kScenePrivateWordD4, 0.0f);
    wf(kScenePrivateWordD8, 0.0f);
    step();
    // t + 4d = 0 equals the target 0: the change decreases by 0.125.
    EXPECT_EQ(rf(kScenePrivateWordD8), -0.125f);
    EXPECT_EQ(rf(kScenePrivateWordD4), -0.125f);
    EXPECT_EQ(rf(kScenePrivateFloat), 50.5f);
    for (uint32_t s : {kSlotI, kSlotJ}) {
        EXPECT_EQ(rf(slot(4, s)), 89.875f);
        const float arg = static_cast<float>(static_cast<double>(89.875f) * 3.14159265358979 / 180.0);
        EXPECT_EQ(rf(slot(2, s)), 50.5f * std::cos(arg));
        EXPECT_EQ(rf(slot(0, s)), 50.5f * std::sin(arg));
        EXPECT_EQ(rf(slot(3, s)), 50.5f / 3.0f);
        EXPECT_EQ(rf(slot(5, s)), 0.0f);  // route A cancels the bank
    }
    // Route B keeps the bank and steers toward its target below heading 90.
    w32(kSceneStateWord, 1);
    wf(slot(1, kSlotI), 1000.0f);
    wf(kScenePrivateWordD4, -1.0f);
    wf(kScenePrivateWordD8, 0.0f);
    // The route B step keeps its own companion rather than the one the route A step left.
    stale_stack();
    step();
    // -1 + 4 x 0 is not below the target -2.5: the change decreases.
    EXPECT_EQ(rf(kScenePrivateWordD8), -0.125f);
    EXPECT_EQ(rf(kScenePrivateWordD4), -1.125f);
    EXPECT_EQ(rf(slot(5, kSlotI)), 56.25f);
    EXPECT_EQ(rf(slot(5, kSlotJ)), 56.25f);
    EXPECT_EQ(rf(slot(4, kSlotI)), 89.875f - 1.125f);
    EXPECT_EQ(rf(slot(4, kSlotJ)), 89.875f - 1.125f);
    // From heading 90 on, route B steers toward 0: -1 + 4 x 0 is below it, the change rises by 0.25.
    for (uint32_t s : {kSlotI, kSlotJ}) wf(slot(4, s), 90.0f);
    wf(kScenePrivateWordD4, -1.0f);
    wf(kScenePrivateWordD8, 0.0f);
    step();
    EXPECT_EQ(rf(kScenePrivateWordD8), 0.25f);
    EXPECT_EQ(rf(kScenePrivateWordD4), -0.75f);
    // Route A from heading 360 on: the target is 0 even at cruising speed.
    w32(kSceneStateWord, 0);
    for (uint32_t s : {kSlotI, kSlotJ}) {
        wf(slot(1, s), 600.0f);
        wf(slot(4, s), 360.0f);
    }
    wf(kScenePrivateFloat, 50.0f);
    wf(kScenePrivateWordD4, 0.0f);
    wf(kScenePrivateWordD8, 0.0f);
    step();
    EXPECT_EQ(rf(kScenePrivateWordD8), -0.125f);
    EXPECT_EQ(rf(kScenePrivateWordD4), -0.125f);
}

TEST_F(MoverTest, TurnApproachBothFamilies) {
    struct Row {
        dedara::Func* fn;
        float t, d, target;
        float d_after;
    };
    const Row rows[] = {{mover_turn_approach, 0.0f, 0.5f, 3.0f, 0.75f},      // 2 < 3: up by 0.25
                        {mover_turn_approach, 1.0f, 0.5f, 3.0f, 0.375f},     // 3 == 3: down by 0.125
                        {mover_turn_approach_alt, 0.0f, 0.0f, 1.0f, 0.5f},
                        {mover_turn_approach_alt, 0.0f, 0.0f, 0.0f, -0.75f}};
    for (const Row& r : rows) {
        wf(kScenePrivateWordD4, r.t);
        wf(kScenePrivateWordD8, r.d);
        call(r.fn, {}, r.target);
        EXPECT_EQ(rf(kScenePrivateWordD8), r.d_after);
        EXPECT_EQ(rf(kScenePrivateWordD4), r.t + r.d_after);
    }
}

}  // namespace
}  // namespace arenas_test
