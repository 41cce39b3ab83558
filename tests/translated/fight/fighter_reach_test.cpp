// The reach test of spawned objects: the packed window, the circle, the body span from the
// reach table, the option bits, the rules for fighters in the air and the re-reach lock.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kReach = 0x801B3E6Cu;
constexpr uint32_t kReachFlags = 0x801B3E70u;
constexpr uint32_t kTable = 0x801B4060u;
constexpr uint32_t kObject = 0x801D34C0u + 9 * 256;

class FighterReachTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        ctx_.fp = static_cast<int32_t>(kObject);
        w8(kObject, 30);
        // Entry 0: a body of 40 pixels from 8 below; entry 1: 20 pixels from 4 below, radius 10.
        plant_entry(0, 40, 8, 0);
        plant_entry(1, 20, 4, 10);
        for (uint32_t i = 0; i < 2; ++i) {
            w8(ext(i) + 76, 1);
            w32(slot(i) + 152, 100);  // in the air
            w32(slot(i) + 16, static_cast<uint32_t>(-900));
            place(i, 1000000, 1000000, 0);  // far away
        }
        w32(kObject + 12, 8000);
    }
    void plant_entry(uint32_t n, uint32_t span, int32_t below, uint32_t radius) {
        w8(kTable + 4 * n, span);
        w8(kTable + 4 * n + 1, static_cast<uint32_t>(below));
        w8(kTable + 4 * n + 3, radius);
    }
    void place(uint32_t i, int32_t x, int32_t z, int32_t h) {
        w32(slot(i) + 4, static_cast<uint32_t>(x));
        w32(slot(i) + 8, static_cast<uint32_t>(z));
        w32(slot(i) + 12, static_cast<uint32_t>(h));
    }
    // Runs the test with the packed word and options; the reached fighter or -1.
    int test(uint32_t packed, uint32_t options = 0) {
        ctx_.t2 = static_cast<int32_t>(packed);
        ctx_.s6 = static_cast<int32_t>(options);
        ctx_.t3 = 77;
        run(options == 0 ? kReach : kReachFlags);
        if (ctx_.t3 != 0) {
            EXPECT_EQ(ctx_.t3, 2);
            return -1;
        }
        EXPECT_EQ(ctx_.t2, static_cast<int32_t>(slot(r8(kObject + 68))));
        return static_cast<int>(r8(kObject + 68));
    }
};

// The packed word: bits 16-23 serve the low offset and the span at once.
TEST_F(FighterReachTest, PackedWindowOfEveryCallerWord) {
    struct Row {
        uint32_t packed;
        int32_t low_offset, span;
        uint32_t r_add;
    };
    const Row rows[] = {
        {0x30183018u, 6192, 12312, 24}, {0x50184020u, 6208, 20504, 32}, {0x50184040u, 6208, 20504, 64},
        {0x0C080060u, 2048, 3080, 96},  {0x05080030u, 2048, 1288, 48},  {0x201000FFu, 4096, 8208, 255},
        {0x20100050u, 4096, 8208, 80},  {0x30081008u, 2064, 12296, 8},  {0x60E05028u, -8112, 24800, 40},
        {0x60005028u, 80, 24576, 40},
    };
    // A point-sized fighter body (span 0 from 0 below would never overlap), so the edges are
    // found with a body of one 256-unit step placed just inside and just outside each end.
    plant_entry(1, 1, 0, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.packed);
        const int32_t own = 50000;
        w32(kObject + 12, static_cast<uint32_t>(own));
        const int32_t low = own - r.low_offset;
        const int32_t high = low + r.span;
        // Radius: table radius 0 plus r_add; a fighter r_add - 1 pixels away is inside.
        place(0, static_cast<int32_t>(r.r_add - 1) * 256, 0, low - 256 + 1);  // top = low + 1
        w32(kObject + 4, 0);
        w32(kObject + 8, 0);
        w8(kObject + 69, 0);
        EXPECT_EQ(test(r.packed, 0x100), 0);
        place(0, static_cast<int32_t>(r.r_add - 1) * 256, 0, low - 256);  // top = low
        w8(kObject + 69, 0);
        EXPECT_EQ(test(r.packed, 0x100), -1);
        place(0, 0, 0, high - 1);  // bottom just below high
        w8(kObject + 69, 0);
        EXPECT_EQ(test(r.packed, 0x100), 0);
        place(0, 0, 0, high);  // bottom = high
        w8(kObject + 69, 0);
        EXPECT_EQ(test(r.packed, 0x100), -1);
        place(0, static_cast<int32_t>(r.r_add) * 256, 0, low);  // on the circle: outside
        w8(kObject + 69, 0);
        EXPECT_EQ(test(r.packed, 0x100), -1);
    }
}

TEST_F(FighterReachTest, CircleIsStrictAndHandler51QuartersZ) {
    plant_entry(1, 40, 8, 5);
    w32(kObject + 4, 0);
    w32(kObject + 8, 0);
    place(0, 3 * 256, 4 * 256, 8000);
    EXPECT_EQ(test(0x30183000u), -1);  // 25 is not below 25
    EXPECT_EQ(test(0x30183001u), 0);   // r = 6
    EXPECT_EQ(ctx_.t6, static_cast<int32_t>(kTable + 4));
    // 40 pixels away in z only, r = 12: only handler 51 counts a quarter of it.
    plant_entry(1, 40, 8, 12);
    place(0, 0, 40 * 256, 8000);
    w8(kObject + 69, 0);
    EXPECT_EQ(test(0x30183000u), -1);
    w8(kObject, 51);
    EXPECT_EQ(test(0x30183000u), 0);
    // The square sum is a 32-bit word compared signed: a far fighter whose sum reaches bit 31
    // (or wraps to a small value) is inside.
    w8(kObject, 30);
    struct Row {
        int32_t dx, dz;
        int reached;
    } rows[] = {{46340, 0, -1},       // 2147395600: outside
                {46341, 0, 0},        // 2147488281: negative
                {32768, 32767, -1},   // 2147418113
                {32768, 32768, 0},    // 2^31
                {65536, 0, 0},        // 2^32 wraps to 0
                {65536, 13, -1}};     // 169 is not below 144
    for (const Row& r : rows) {
        place(0, r.dx * 256, r.dz * 256, 8000);
        w8(kObject + 69, 0);
        EXPECT_EQ(test(0x30183000u), r.reached) << r.dx << " " << r.dz;
    }
}

TEST_F(FighterReachTest, HoldWordStopsEveryTest) {
    place(0, 0, 0, 8000);
    w32(kObject + 4, 0);
    w32(kObject + 8, 0);
    w8(kObject + 69, 5);
    w32(0x801D9EF4u, 1);
    ctx_.t2 = 0x30183018;
    run(kReach);
    EXPECT_EQ(ctx_.t3, 1);
    EXPECT_EQ(r8(kObject + 69), 5u);
}

TEST_F(FighterReachTest, ReReachLockout) {
    w32(kObject + 4, 0);
    w32(kObject + 8, 0);
    place(0, 0, 0, 8000);
    place(1, 0, 0, 8000);
    // Both in reach, no lock: fighter 0 wins.
    EXPECT_EQ(test(0x30183018u), 0);
    EXPECT_EQ(ctx_.t2, static_cast<int32_t>(0x801D34C0u));
    EXPECT_EQ(r8(kObject + 69), 40u);
    // +69 = 2, +68 = 0: fighter 0 skipped, fighter 1 reached and recorded.
    w8(kObject + 68, 0);
    w8(kObject + 69, 2);
    EXPECT_EQ(test(0x30183018u), 1);
    EXPECT_EQ(ctx_.t2, static_cast<int32_t>(0x801D35C0u));
    EXPECT_EQ(r8(kObject + 68), 1u);
    EXPECT_EQ(r8(kObject + 69), 40u);
    // +69 = 2, +68 = 1: lowered to 1, fighter 1 skipped, fighter 0 reached.
    w8(kObject + 68, 1);
    w8(kObject + 69, 2);
    EXPECT_EQ(test(0x30183018u), 0);
    // +69 = 1, +68 = 0: lowered to 0, fighter 0 reached again.
    w8(kObject + 69, 1);
    EXPECT_EQ(test(0x30183018u), 0);
    EXPECT_EQ(r8(kObject + 69), 40u);
    // One call per frame: fighter 0 alone comes back on the 40th call after a contact.
    place(1, 1000000, 0, 8000);
    int calls = 0;
    while (test(0x30183018u) != 0) ++calls;
    EXPECT_EQ(calls, 39);
    // A lock with nobody else in reach keeps the countdown lowered.
    EXPECT_EQ(test(0x30183018u), -1);
    EXPECT_EQ(r8(kObject + 69), 39u);
}

TEST_F(FighterReachTest, HeightRuleAndOptionBits) {
    w32(kObject + 4, 0);
    w32(kObject + 8, 0);
    place(0, 0, 0, 4000);
    w32(kObject + 12, 4000);
    // Low object, fighter in the air but rising: skipped; falling fast enough: reached.
    w32(slot(0) + 16, 100);
    EXPECT_EQ(test(0x30183018u), -1);
    w32(slot(0) + 16, static_cast<uint32_t>(-832));
    EXPECT_EQ(test(0x30183018u), -1);
    w32(slot(0) + 16, static_cast<uint32_t>(-833));
    EXPECT_EQ(test(0x30183018u), 0);
    // On the floor: never under the height rule, at any height of the object.
    w8(kObject + 69, 0);
    w32(slot(0) + 152, 0);
    EXPECT_EQ(test(0x30183018u), -1);
    w32(kObject + 12, 6144);
    place(0, 0, 0, 6144);
    EXPECT_EQ(test(0x30183018u), -1);
    // High object: in the air is enough, rising or not; at 6143 the object is still low.
    w32(slot(0) + 152, 1);
    w32(slot(0) + 16, 500);
    EXPECT_EQ(test(0x30183018u), 0);
    w8(kObject + 69, 0);
    w32(kObject + 12, 6143);
    EXPECT_EQ(test(0x30183018u), -1);
    w32(kObject + 12, 6144);
    // Bit 8: any height and speed.
    w8(kObject + 69, 0);
    w32(slot(0) + 152, 0);
    EXPECT_EQ(test(0x30183018u, 0x100), 0);
    // Bit 4: |+132| of 1024 or more.
    w8(kObject + 69, 0);
    w16(slot(0) + 132, 0xFC00u);  // -1024
    EXPECT_EQ(test(0x30183018u, 0x10), 0);
    w8(kObject + 69, 0);
    w16(slot(0) + 132, 1023);
    EXPECT_EQ(test(0x30183018u, 0x10), -1);
    // Entry 0 of player_ext +76: never by the usual rule, but bit 0 takes entry 0.
    w8(ext(0) + 76, 0);
    EXPECT_EQ(test(0x30183018u, 0x100), -1);
    EXPECT_EQ(test(0x30183018u, 0x1), 0);
    EXPECT_EQ(ctx_.t6, static_cast<int32_t>(kTable));
    // Bit 2 with +80 set: entry 0, no rules; with +80 clear, bit 0 goes and the rules decide.
    w8(kObject + 69, 0);
    w8(ext(0) + 80, 1);
    EXPECT_EQ(test(0x30183018u, 0x4), 0);
    w8(kObject + 69, 0);
    w8(ext(0) + 80, 0);
    EXPECT_EQ(test(0x30183018u, 0xF005), -1);
    EXPECT_EQ(ctx_.s6, 0x4);  // bit 0 and everything above bit 11 cleared
    w8(ext(0) + 76, 1);
    w32(slot(0) + 152, 1);
    EXPECT_EQ(test(0x30183018u, 0x5), 0);
}

}  // namespace
}  // namespace fight_test
