// A burst spawned between two fight objects, then drawn by the effect-list drawing over
// the whole list: seeded lists and strengths, the drawing started anywhere in the buffer,
// and every command it appends stays inside the buffer.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "drawing_fixture.h"
#include "translated/drawing/effect_list.h"
#include "translated/fight/effects.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/mainloop_ram.h"

namespace {

using namespace drawing_test;
namespace fr = bmk::translated::fight_ram;
namespace er = bmk::translated::effects_ram;

// Runs the burst spawning and the list drawing one after the other on the same effect list, for
// forty seeded rounds. The routines they call are replaced by fakes at these addresses, which turn
// a record's own numbers straight into screen positions, so no camera or sprite data is needed.
// Each round refills the list, spawns, paints guard words around the free part of the buffer,
// draws, and then checks the guards and the returned position.
constexpr uint32_t kRandom = 0x801B6578u;
constexpr uint32_t kLookup = 0x8001D824u;
constexpr uint32_t kPointToScene = 0x8002BA14u;
constexpr uint32_t kPointProject = 0x8002DB68u;
constexpr uint32_t kDepthScale = 0x8002DC74u;
constexpr uint32_t kNearnessOfFighter1 = 0x801D3530u;  // `fight_object` slot 0, +0x70
constexpr uint32_t kCommonPixels = 0x80045AF8u;

class EffectBurstDrawTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // Slot 10 of a table of 28-byte entries; the drawing loads this image on each call, so it
        // must be planted before the first round.
        const uint32_t e = dr::kSegmentEntry + 28 * 10;  // the common image, 16 x 8
        w32(e, 0);
        w32(e + 4, kCommonPixels);
        w16(e + 8, 0);
        w16(e + 10, 8);
        w16(e + 12, 15);
        w16(e + 14, 8);
        w16(e + 16, 16);
        // The results go through three pointers: a3 and the stack words at sp + 16 and sp + 20.
        // The first gets a0, the second a2 and the third a1, so the last two are crossed.
        fakes.add(kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0)));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a2)));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a1)));
        });
        fakes.add(kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            const float depth = std::bit_cast<float>(static_cast<uint32_t>(ctx->a2));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(static_cast<int64_t>(depth)));
        });
        // Both coordinates arrive as floats in f12 and f14 and leave as integers 16 times as
        // large, so 0x10000 becomes 0x100000.
        fakes.add(kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 12))) * 16u);
            dedara::sw(rd, dedara::lw(rd, ctx->sp + 16),
                       static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 14))) * 16u);
        });
        fakes.add(kLookup, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::sw(rd, static_cast<int32_t>(dr::kImageSlotIndex), static_cast<uint32_t>(ctx->a0));
        });
        // The number is handed back in a2, and each call is counted so the test can tell that a
        // burst took place. The generator is the one that seeds the lists, so spawning also moves
        // the later rounds' values.
        fakes.add(kRandom, [this](uint8_t*, DedaraContext* ctx) {
            ++draws;
            ctx->a2 = static_cast<int32_t>(rng());
        });
    }
    std::mt19937 rng{0xB0057};
    uint32_t draws = 0;
};

TEST_F(EffectBurstDrawTest, ABurstBetweenTwoObjectsIsDrawnInsideTheBuffer) {
    const uint32_t a = fr::kFightObject + 256 * 4, b = fr::kFightObject + 256 * 7;
    // Parameter records 7-18: up to 40 records a burst, lifetimes from 1 to 40.
    for (uint32_t i = 7; i <= 18; ++i) {
        // Records are six bytes apart. Byte 3 grows with the index, from 18 at record 7 to 40 at
        // record 18.
        const uint32_t p = er::kEffectSpawnParamTable + 6 * i;
        w8(p + 0, 4 + i);
        w8(p + 1, 8);
        w8(p + 2, static_cast<uint32_t>(-20));
        w8(p + 3, 2 * i + 4);
        w8(p + 4, 12);
        w8(p + 5, i == 12 ? 20 : 1 + 2 * i);
    }
    const uint32_t buffer_end = buffer_start(0) + kBufferSize;
    uint32_t whole = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t i = 0; i < 200; ++i) {
            const uint32_t r = fr::kEffectList + 28 * i;
            for (uint32_t k = 0; k < 28; k += 4) w32(r + k, 0);
            // About a third of the 200 records become live, which leaves some 130 free, well over
            // the 40 a burst may take.
            if (rng() % 3 == 0) {
                w8(r, 1 + rng() % 16);
                w8(r + 1, rng() % 64);
                w32(r + 4, 0x10000 + rng() % 0x8000);
                w32(r + 8, 1024 + rng() % 8192);
                w32(r + 12, 0x8000 + rng() % 0x8000);
                w8(r + 24, rng() % 5);
            }
        }
        w32(kNearnessOfFighter1, 1000 + rng() % 8000);
        w16(a + 132, rng() % 2400);
        w16(b + 132, rng() % 2400);
        w32(a + 12, 0x8000 + rng() % 0x4000);
        w32(b + 12, 0x8000 + rng() % 0x4000);
        w8(a + 142, rng() % 5);
        w8(b + 142, rng() % 5);
        w32(bmk::translated::mainloop::kSoundRequestCount, rng() % 11);

        auto spawn = context();
        spawn.ra(0x801B3B58u);
        // The two objects are passed in fp and v1 and further values in s1 and s2, not in the
        // argument registers, so the context is filled by hand.
        spawn->fp = static_cast<int32_t>(a);
        spawn->v1 = static_cast<int32_t>(b);
        spawn->s1 = static_cast<int32_t>(0x14000 + rng() % 0x1000);
        spawn->s2 = static_cast<int32_t>(2048 + rng() % 4096);
        // The count runs on over all rounds, so only the difference belongs to this spawn.
        const uint32_t before = draws;
        effect_spawn_between(rdram_, spawn);
        EXPECT_EQ(static_cast<uint32_t>(spawn->ra), 0x801B3B58u);
        EXPECT_GE(draws - before, 3u);  // the list never fills up here: one record at least

        // The pointer may run on past the end; the commands themselves stay inside.
        const uint32_t at = buffer_start(0) + 8 * (rng() % 3700);
        // Words in front of the start position get one pattern and words behind the buffer
        // another, so a stray write on either side shows up as a changed word.
        for (uint32_t g = buffer_start(0); g < at; g += 4) w32(g, 0x5A5A5A5Au);
        for (uint32_t g = buffer_end; g < buffer_end + 0x4000; g += 4) w32(g, 0xA5A5A5A5u);
        auto draw = context();
        draw.arg(0, at).arg(1, rng() % 2).ra(0x80010CA0u);
        effect_list_draw(rdram_, draw);
        const uint32_t end = static_cast<uint32_t>(draw->v0);
        EXPECT_GE(end, at);
        EXPECT_EQ((end - at) % 8, 0u);
        for (uint32_t g = buffer_start(0); g < at; g += 4) ASSERT_EQ(r32(g), 0x5A5A5A5Au) << std::hex << g;
        for (uint32_t g = buffer_end; g < buffer_end + 0x4000; g += 4) ASSERT_EQ(r32(g), 0xA5A5A5A5u) << std::hex << g;
        // A list that ran past the end has its last commands missing from memory, so its ending
        // can be read only when the returned position lies inside the buffer.
        if (end <= buffer_end) {
            // Within the buffer the list is whole: it ends with the drawing's two end commands.
            EXPECT_EQ(r32(end - 16) >> 24, 0xE7u);
            ++whole;
        }
    }
    // Without this count the check of the ending could be passed over in every round unnoticed.
    EXPECT_GT(whole, 10u);
}

}  // namespace
