// Sprite placement helpers: span limits, the screen list of handler-31 objects and the
// camera-facing matrix set with its commands.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

constexpr uint32_t kPlaceInScene = 0x8002DF2Cu;
constexpr uint32_t kStack = 0x80300000u;

class SpritePlacementTest : public testkit::RdramTest {
protected:
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void wf(uint32_t a, float f) { w32(a, std::bit_cast<uint32_t>(f)); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    std::vector<uint8_t> read(uint32_t at, uint32_t n) {
        std::vector<uint8_t> b(n);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(at), b.data(), n);
        return b;
    }
    uint32_t span(dedara::Func* fn, uint32_t n, uint32_t r) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, n).arg(1, r);
        fn(rdram_, ctx);
        return static_cast<uint32_t>(ctx->v0);
    }
};

TEST_F(SpritePlacementTest, SpanLimitsOfABandOfRows) {
    // Slot 0 rows 0-3: (12, 40), (9, 0xFFFF), (9, 50), (400, 60); slot 1 row 0: (3, 7).
    const uint32_t half0[4][2] = {{12, 40}, {9, 0xFFFF}, {9, 50}, {400, 60}};
    for (uint32_t i = 0; i < 4; ++i) {
        w16(kSpanTable + 4 * i, half0[i][0]);
        w16(kSpanTable + 4 * i + 2, half0[i][1]);
    }
    w16(kSpanTable + 1024, 3);
    w16(kSpanTable + 1024 + 2, 7);
    struct Case {
        uint32_t slot, n, r, min, max;
    };
    const Case cases[] = {
        {0, 0, 0, 320, 0},          // no rows
        {0, 4, 0, 9, 0xFFFF},       // a right bound of 0xFFFF is unsigned
        {0, 1, 3, 320, 60},         // left bounds all above 320
        {0, 2, 2, 9, 60},
        {0, 0x10002, 0x10002, 9, 60},  // only the low 16 bits count
        {1, 1, 0, 3, 7},            // slot 1 reads the second half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " n " << c.n << " r " << c.r);
        w32(kImageSlotIndex, c.slot);
        EXPECT_EQ(span(&span_table_min_x, c.n, c.r), c.min);
        EXPECT_EQ(span(&span_table_max_x, c.n, c.r), c.max);
    }
}

TEST_F(SpritePlacementTest, ScreenListKeepsSevenObjectsAndTheLastPlaced) {
    testkit::Fakes fakes;
    std::vector<uint32_t> placed;
    // The fake places object k at x = 16 x k - 16 (the first at -16) and y = 0x100 x k.
    fakes.add(kPlaceInScene, [&](uint8_t*, DedaraContext* ctx) {
        const uint32_t obj = static_cast<uint32_t>(ctx->a0);
        const uint32_t k = static_cast<uint32_t>(placed.size());
        placed.push_back(obj);
        w32(obj + 0x68, 16 * k - 16);
        w32(obj + 0x6C, 0x100 * k);
        EXPECT_EQ(static_cast<uint32_t>(ctx->a1), kStack - 0x50 + 0x18);
    });
    // Slots 2-11: handler 31, owner 0 (ten objects); slot 12: owner 1; slot 13: owner 2;
    // slot 14: handler 30.
    for (uint32_t s = 2; s <= 14; ++s) {
        const uint32_t obj = kFightObject + 256 * s;
        w8(obj, s == 14 ? 30 : 31);
        w8(obj + 0xB4, s == 12 ? 1 : s == 13 ? 2 : 0);
        w8(obj + 0x24, s % 2 ? 0x80 : 0x7F);
    }
    w8(kObjectScreenCount, 5);
    w8(kObjectScreenCount + 1, 9);
    const std::vector<uint8_t> behind = read(kObjectScreenCount + 2, 16);
    testkit::ContextBuilder ctx(rdram_, kStack);
    ctx->s0 = 0x5050;
    ctx->ra = 0x80001234;
    sprite_object_place(rdram_, ctx);
    EXPECT_EQ(ctx->s0, 0x5050);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001234u);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);

    ASSERT_EQ(placed.size(), 11u);  // the owner-2 object and the other handler are passed over
    EXPECT_EQ(r8(kObjectScreenCount), 8u);
    EXPECT_EQ(r8(kObjectScreenCount + 1), 1u);
    EXPECT_EQ(read(kObjectScreenCount + 2, 16), behind);
    auto entry = [&](uint32_t owner, uint32_t i) { return kObjectScreenList + 96 * owner + 12 * i; };
    EXPECT_EQ(r32(entry(0, 0)), 0x0FFFFFFFu);  // -16 shifted as unsigned
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r32(entry(0, i) + 4), (0x100 * i) >> 4);
        EXPECT_EQ(r8(entry(0, i) + 8), (2 + i) % 2);
    }
    // Entry 7 holds the tenth object (slot 11), which overwrote the eighth and ninth.
    EXPECT_EQ(r32(entry(0, 7)), (16 * 9 - 16) >> 4);
    EXPECT_EQ(r32(entry(0, 7) + 4), (0x100 * 9) >> 4);
    EXPECT_EQ(r8(entry(0, 7) + 8), 1u);
    EXPECT_EQ(r32(entry(1, 0) + 4), (0x100 * 10) >> 4);
}

// n objects of owner 0 and none of owner 1, with both lists scribbled: entries 0 to 6 take
// the first seven, entry 7 the last one placed once there are eight or more, the count
// stops at 8, and nothing else changes (owner 1's list, which follows entry 7, neither;
// nor the three bytes after each entry's flag).
TEST_F(SpritePlacementTest, AFullListOverwritesItsLastEntryAndNothingBehindIt) {
    for (uint32_t n : {7u, 8u, 9u, 10u}) {  // rising, so each row's objects include the last row's
        SCOPED_TRACE(n);
        testkit::Fakes fakes;
        std::vector<uint32_t> placed;
        // Object k: x word 0x100 (k + 1) + 0xF, y word 0x80000000 + 16 k, facing bit 7 = k odd.
        fakes.add(kPlaceInScene, [&](uint8_t*, DedaraContext* ctx) {
            const uint32_t obj = static_cast<uint32_t>(ctx->a0);
            const uint32_t k = static_cast<uint32_t>(placed.size());
            placed.push_back(obj);
            w32(obj + 0x68, 0x100 * (k + 1) + 0xF);
            w32(obj + 0x6C, 0x80000000u + 16 * k);
        });
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t obj = kFightObject + 256 * (3 + k);
            w8(obj, 31);
            w8(obj + 0xB4, 0);
            w8(obj + 0x24, k % 2 ? 0x80 : 0x7F);
        }
        testkit::scribble(rdram_, 0x8004F1C0u, 0xC4);
        testkit::RamModel want = testkit::ram_model(rdram_, 0x8004F1C0u, 0xC4);
        auto put = [&](uint32_t i, uint32_t k) {
            const uint32_t e = 0x8004F1C0u + 12 * i;
            want.set32(e, 0x10 * (k + 1));
            want.set32(e + 4, 0x08000000u + k);
            want.set8(e + 8, k % 2);
        };
        for (uint32_t i = 0; i < n && i < 7; ++i) put(i, i);
        if (n >= 8) put(7, n - 1);
        want.set8(0x8004F280u, n < 8 ? n : 8);
        want.set8(0x8004F281u, 0);
        testkit::ContextBuilder ctx(rdram_, kStack);
        sprite_object_place(rdram_, ctx);
        EXPECT_EQ(placed.size(), n);
        EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    }
}

// The walk covers the 40 slots from 0x801D34C0 and not the 256 bytes after the last one.
TEST_F(SpritePlacementTest, ScreenListWalksTheFortySlotsAndNoMore) {
    constexpr uint32_t kFirstSlot = 0x801D34C0u;
    testkit::Fakes fakes;
    std::vector<uint32_t> placed;
    fakes.add(kPlaceInScene, [&](uint8_t*, DedaraContext* ctx) { placed.push_back(static_cast<uint32_t>(ctx->a0)); });
    for (uint32_t s : {0u, 39u, 40u}) {
        w8(kFirstSlot + 256 * s, 31);
        w8(kFirstSlot + 256 * s + 0xB4, 1);
    }
    testkit::ContextBuilder ctx(rdram_, kStack);
    sprite_object_place(rdram_, ctx);
    EXPECT_EQ(placed, (std::vector<uint32_t>{kFirstSlot, kFirstSlot + 256 * 39}));
    EXPECT_EQ(r8(kObjectScreenCount), 0u);
    EXPECT_EQ(r8(kObjectScreenCount + 1), 2u);
}

class ObjectMatrixTest : public SpritePlacementTest {
protected:
    static constexpr uint32_t kBuffer = 0x80280000u;
    void SetUp() override {
        SpritePlacementTest::SetUp();
        w32(kDisplayListBufferTable + 4, kBuffer);
        w32(0x8004A318u, kBuffer + 16);
        w8(kFrameParityByte, 1);
        for (uint32_t rec = 0; rec < 2; ++rec) {
            wf(kTrackedPoints + 48 * rec + 0x0C, rec ? 2.5f : -1.0f);
            wf(kTrackedPoints + 48 * rec + 0x10, rec ? 3.0f : -2.0f);
            wf(kTrackedPoints + 48 * rec + 0x14, rec ? 0.25f : -3.0f);
        }
        wf(kCameraYaw, 30.0f);
        wf(kCameraRoll, -12.5f);
        wf(kSceneScale, 75.0f);
    }
    void push(uint32_t player) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, 0x8004A318u).arg(1, player);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        object_matrix_push(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    // The integer and fraction halves of element (row, col) of a fixed-point matrix.
    int32_t element(uint32_t m, uint32_t row, uint32_t col) {
        const uint32_t i = 4 * row + col;
        return static_cast<int32_t>((r16(m + 2 * i) << 16) | r16(m + 32 + 2 * i));
    }
};

TEST_F(ObjectMatrixTest, ArgumentsAndCommands) {
    testkit::Fakes fakes;
    for (uint32_t v : {0x800337C8u, 0x80036E1Cu, 0x80033F24u}) fakes.add(v);
    push(0);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t m = 0x8023EF70u + 192;
    auto bits = [](float f) { return static_cast<int64_t>(static_cast<int32_t>(std::bit_cast<uint32_t>(f))); };
    EXPECT_EQ(calls[0].vram, 0x800337C8u);
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a0), m);
    EXPECT_EQ(calls[0].a1, bits(2.5f));  // player 0 is drawn at record 1
    EXPECT_EQ(calls[0].a2, bits(3.0f));
    EXPECT_EQ(calls[0].a3, bits(0.25f));
    EXPECT_EQ(calls[1].vram, 0x80036E1Cu);
    EXPECT_EQ(static_cast<uint32_t>(calls[1].a0), m + 64);
    EXPECT_EQ(calls[1].a1, 0);
    EXPECT_EQ(calls[1].a2, bits(-30.0f));
    EXPECT_EQ(calls[1].a3, bits(-12.5f));
    EXPECT_EQ(calls[2].vram, 0x80033F24u);
    EXPECT_EQ(static_cast<uint32_t>(calls[2].a0), m + 128);
    const float s = 230.0f / 75.0f;
    EXPECT_EQ(calls[2].a1, bits(s));
    EXPECT_EQ(calls[2].a2, bits(s));
    EXPECT_EQ(calls[2].a3, bits(s));
    const uint32_t want[8] = {0x01040040u, m, 0x01000040u, m + 64, 0x01000040u, m + 128, 0x06000000u, 0x80046010u};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r32(kBuffer + 16 + 4 * i), want[i]) << i;
    EXPECT_EQ(r32(0x8004A318u), kBuffer + 48);

    fakes.clear_calls();
    push(1);
    EXPECT_EQ(fakes.calls()[0].a1, bits(-1.0f));  // player 1: record 0
}

TEST_F(ObjectMatrixTest, RealMatricesAndTwoCallsInOneFrame) {
    const uint32_t m = 0x8023EF70u + 192;
    push(1);
    wf(kSceneScale, 46.0f);
    push(0);
    // The second call's values stand: translation to record 1, scale 230 / 46 = 5.
    EXPECT_EQ(element(m, 3, 0), static_cast<int32_t>(2.5f * 65536.0f));
    EXPECT_EQ(element(m, 3, 1), static_cast<int32_t>(3.0f * 65536.0f));
    EXPECT_EQ(element(m, 3, 2), static_cast<int32_t>(0.25f * 65536.0f));
    EXPECT_EQ(element(m, 0, 0), 65536);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(element(m + 128, i, i), 5 * 65536);
    EXPECT_EQ(element(m + 128, 3, 3), 65536);
    EXPECT_EQ(element(m + 128, 0, 1), 0);
    // Both command sets point at the same matrices.
    EXPECT_EQ(r32(kBuffer + 16 + 4), m);
    EXPECT_EQ(r32(kBuffer + 48 + 4), m);
    // Parity 0 keeps its matrices.
    EXPECT_EQ(read(0x8023EF70u, 192), std::vector<uint8_t>(192, 0));
}

}  // namespace
