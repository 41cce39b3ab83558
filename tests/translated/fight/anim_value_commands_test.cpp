// Animation-script commands for fields, bits and the scale pair, damage, meters and
// counters, and the ramp, jump arcs and position presets, each run through the real
// dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "anim_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kS = kScripts;
// All commands in this file share this one number. Each call points its table entry at the handler
// wanted, so there is no list of commands to keep up.
constexpr uint8_t kCmd = 60;
constexpr uint32_t kMultipliers = 0x801C4EF6u;
constexpr uint32_t kGradeTable = 0x801BFA28u;
constexpr uint32_t kDamageMode = 0x801DA0A0u;

// Offers two ways to run a handler. `command` goes through the interpreter and also checks where
// the script continues; `direct` calls the handler with the stepping cut off and checks only what
// it wrote.
class ValueCommandTest : public AnimTest {
protected:
    // Fighter `n` runs the command handled at `handler` with `ops`; true when the script
    // went on at the pair behind it.
    bool command(uint32_t n, uint32_t handler, std::initializer_list<uint8_t> ops) {
        w32(kAnimCommandTable + 4 * kCmd, handler);
        testkit::AnimScript(kS).command(kCmd, ops).pair(1, 0xB1).plant(rdram_);
        w32(slot(n) + kObjScript, kS);
        w32(slot(n) + kObjFrameTimer, 0);
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        // 2 bytes in front of the operands, the operands themselves and 2 for the pair behind
        // them. A handler that steps over the wrong number of operands therefore fails here,
        // whatever it stored.
        return r8(slot(n) + kObjFrame) == 0xB1 && r32(slot(n) + kObjScript) == kS + 4 + ops.size();
    }
    // The handler alone with the stepping entries faked: for animation speeds at which the
    // interpreter would not stop at the pair behind the command.
    void direct(uint32_t n, uint32_t handler, std::initializer_list<uint8_t> ops) {
        // The script is planted here too, because the handler reads its operands through `a1`,
        // which `select` does not replace.
        testkit::AnimScript(kS).command(kCmd, ops).pair(1, 0xB1).plant(rdram_);
        select(n);
        ctx_.a1 = static_cast<int32_t>(kS);
        fakes_.add(kStep);
        fakes_.add(kStepAt);
        run(handler);
        // Dropped again so that a later `command` in the same test steps through the real entries.
        fakes_.reset();
    }
    int32_t r16s(uint32_t a) const { return static_cast<int16_t>(r16(a)); }
};

TEST_F(ValueCommandTest, ShrinkScaleClampsAndPicksTheFighter) {
    struct Case {
        uint32_t runner;
        uint8_t side, by;
        uint32_t before;
        uint32_t target;
        uint32_t expected;
    };
    // A scale of 0 counts as 4096, so taking off 96 leaves 4000. The floor is 128: from 200, 72
    // lands exactly on it, 71 gives 129 and 96 is held there. The record hit is the runner's
    // number XOR the first operand, so runner 1 with operand 1 reaches fighter 0.
    const Case cases[] = {
        {0, 0, 96, 0, 0, 4000},    {0, 0, 96, 200, 0, 128}, {0, 0, 72, 200, 0, 128},
        {0, 0, 71, 200, 0, 129},   {1, 1, 100, 1000, 0, 900}, {0, 1, 10, 0, 1, 4086},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "runner " << c.runner << " by " << int(c.by));
        w16(slot(c.target) + 88, c.before);
        // The second half starts with another value, so finding the same result in both shows that
        // it is computed from +88 and written twice.
        w16(slot(c.target) + 90, 0x1111);
        EXPECT_TRUE(command(c.runner, 0x801BFE54u, {c.side, c.by}));
        EXPECT_EQ(r16(slot(c.target) + 88), c.expected);
        EXPECT_EQ(r16(slot(c.target) + 90), c.expected);
    }
    // op2 XOR gp names any record of the slot table: fighter 1 with op2 3 shrinks slot 2
    // and leaves its own record and the other fighter's as they were.
    scribble(slot(0), 256);
    fighter(0);
    const auto before = bytes(slot(0), 256);
    // 256 and 512 in the two halves: 256 - 50 = 206 = 0xCE goes into both, and the 512 has no
    // influence.
    w32(slot(1) + 88, 0x01000200u);
    w32(slot(2) + 88, 0x01000200u);
    EXPECT_TRUE(command(1, 0x801BFE54u, {3, 50}));
    EXPECT_EQ(bytes(slot(0), 256), before);
    EXPECT_EQ(r32(slot(1) + 88), 0x01000200u);
    EXPECT_EQ(r32(slot(2) + 88), 0x00CE00CEu);
}

TEST_F(ValueCommandTest, ShrinkScaleReachesEverySlotAndNothingPastTheTable) {
    // A spawned object shrinks its own record or another slot's; a value of 40 or more
    // lies past the table's last slot (the spare record after slot 39 is no slot).
    struct Case {
        uint32_t runner;
        uint8_t side;
        uint32_t target;  // 40: nothing is written
    };
    // The target is runner XOR operand: 5 ^ 3 = 6 and 7 ^ 32 = 39, the last slot. 39 ^ 0x1F is 56
    // and 0 ^ 0xFF is 255; both are listed as 40, which here stands for everything outside the
    // table.
    const Case cases[] = {
        {5, 0, 5}, {5, 3, 6}, {0, 39, 39}, {7, 32, 39}, {0, 2, 2}, {1, 41, 40}, {39, 0x1F, 40}, {0, 0xFF, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "runner " << c.runner << " op2 " << int(c.side));
        // One record more than the table holds is filled and compared, so that a write just past
        // slot 39 is noticed.
        scribble(slot(0), 40 * 256 + 256);
        for (uint32_t n = 0; n < 40; ++n) w32(slot(n) + 88, 0x03E8'1111u);
        fighter(c.runner);
        const auto before = bytes(slot(0), 40 * 256 + 256);
        EXPECT_TRUE(command(c.runner, 0x801BFE54u, {c.side, 100}));
        auto expected = before;
        // The expectation is the snapshot taken before the run, changed only in the target's four
        // scale bytes. An outside target leaves it unchanged, so all other records must match byte
        // for byte.
        if (c.target < 40) {
            // 1000 - 100 = 900 in both halves of the pair.
            for (uint32_t i : {88u, 90u}) {
                expected[c.target * 256 + i] = 0x03;
                expected[c.target * 256 + i + 1] = 0x84;
            }
        }
        const auto after = bytes(slot(0), 40 * 256 + 256);
        for (uint32_t n = 0; n <= 40; ++n) {
            SCOPED_TRACE(testing::Message() << "record " << n);
            // The running record's script fields move on; compare the scale pairs and
            // every record the command has no business with.
            if (n == c.runner) {
                EXPECT_EQ(r32(slot(n) + 88), c.target == n ? 0x03840384u : 0x03E81111u);
                continue;
            }
            EXPECT_TRUE(std::equal(after.begin() + n * 256, after.begin() + n * 256 + 256, expected.begin() + n * 256));
        }
    }
}

TEST_F(ValueCommandTest, OffsetCommandsAndPlainStores) {
    w16(slot(0) + 40, 5);
    // The first operand is the offset in the record and the second a signed amount: 5 + (-5) = 0.
    EXPECT_TRUE(command(0, 0x801BFEA0u, {40, 0xFB}));
    EXPECT_EQ(r16(slot(0) + 40), 0u);
    // An odd offset adds to the two bytes there, high byte first.
    w8(slot(0) + 41, 0x12);
    w8(slot(0) + 42, 0xFF);
    // 0x12FF + 1 = 0x1300, so the carry passes from +42 into +41.
    EXPECT_TRUE(command(0, 0x801BFEA0u, {41, 1}));
    EXPECT_EQ(r8(slot(0) + 41), 0x13u);
    EXPECT_EQ(r8(slot(0) + 42), 0x00u);
    // At the record's last byte only that byte is written.
    w8(slot(0) + 255, 0x20);
    w8(slot(1), 3);
    EXPECT_TRUE(command(0, 0x801BFEA0u, {255, 0x7F}));
    EXPECT_EQ(r8(slot(0) + 255), 0x20u);
    EXPECT_EQ(r8(slot(1)), 3u);
    // The low byte counts as 0 here and not as the next record's 3: 0x2000 - 1 = 0x1FFF leaves
    // 0x1F, whereas 0x2003 - 1 would have left 0x20. In the call before, 0x2000 + 0x7F does not
    // reach the high byte.
    EXPECT_TRUE(command(0, 0x801BFEA0u, {255, 0xFF}));
    EXPECT_EQ(r8(slot(0) + 255), 0x1Fu);

    // The three bit commands are chained on one byte. XOR with 0x0F takes 0x5A to 0x55 and, run
    // again, back; OR with 0x81 gives 0xDB; AND with 0x0F leaves 0x0B.
    w8(slot(0) + 150, 0x5A);
    EXPECT_TRUE(command(0, 0x801BF974u, {150, 0x0F}));
    EXPECT_EQ(r8(slot(0) + 150), 0x55u);
    EXPECT_TRUE(command(0, 0x801BF974u, {150, 0x0F}));
    EXPECT_EQ(r8(slot(0) + 150), 0x5Au);
    EXPECT_TRUE(command(0, 0x801BF93Cu, {150, 0x81}));
    EXPECT_EQ(r8(slot(0) + 150), 0xDBu);
    EXPECT_TRUE(command(0, 0x801BF958u, {150, 0x0F}));
    EXPECT_EQ(r8(slot(0) + 150), 0x0Bu);

    const struct {
        uint32_t handler, field;
    } halves[] = {{0x801BF558u, 80}, {0x801BF564u, 82}, {0x801BF570u, 132}, {0x801BF57Cu, 134}};
    // The two operands are joined high byte first into a halfword, and each handler has its own
    // fixed field.
    for (const auto& h : halves) {
        EXPECT_TRUE(command(1, h.handler, {0xFF, 0xC0}));
        EXPECT_EQ(r16(slot(1) + h.field), 0xFFC0u);
    }
    EXPECT_TRUE(command(1, 0x801BF6B0u, {7, 9}));
    EXPECT_EQ(r8(ext(1) + 36), 7u);
    EXPECT_EQ(r8(ext(1) + 37), 9u);
    EXPECT_TRUE(command(1, 0x801BF928u, {3, 4}));
    EXPECT_EQ(r8(ext(1) + 16), 3u);
    EXPECT_EQ(r8(ext(1) + 17), 4u);
    EXPECT_TRUE(command(1, 0x801BFEBCu, {0x40, 2}));
    EXPECT_EQ(r16(0x801D7E88u), 0x4002u);

    // The 2-byte commands go on at a1 + 2.
    w16(slot(0) + 192, 9);
    w16(slot(0) + 46, 9);
    w32(slot(0) + 132, 0x12345678u);
    w16(slot(0) + 60, 1);
    EXPECT_TRUE(command(0, 0x801BFF3Cu, {}));
    EXPECT_TRUE(command(0, 0x801BFF44u, {}));
    EXPECT_TRUE(command(0, 0x801BFF50u, {}));
    EXPECT_TRUE(command(0, 0x801BFEFCu, {}));
    EXPECT_EQ(r16(slot(0) + 192), 0u);
    EXPECT_EQ(r16(slot(0) + 46), 2u);
    EXPECT_EQ(r32(slot(0) + 132), 0u);
    EXPECT_EQ(r16(slot(0) + 60), 96u);
}

// An independent model of the scaled damage.
uint32_t damage_model(uint32_t health, uint32_t base, uint32_t mult, bool quarter, uint32_t mode) {
    int32_t d = static_cast<int32_t>((base == 23 ? 25 : base) * mult);
    if (quarter) d /= 4;
    if (base < 16 && mode != 0) d = mode == 3 ? 2 * d : mode == 1 ? d / 2 : 0;
    const int32_t h = static_cast<int32_t>(health) - d;
    return h < 128 ? 128u : static_cast<uint32_t>(h);
}

TEST_F(ValueCommandTest, ScaledDamage) {
    // The entries are 10 to 17, so the multiplier in a result tells which entry was read.
    for (uint32_t i = 0; i < 8; ++i) w16(kMultipliers + 2 * i, 10 + i);
    struct Case {
        uint32_t health;
        uint8_t base;
        uint32_t combo;   // the opponent's +141
        int32_t bias;     // the opponent's damage bias
        uint32_t mode;
        uint32_t expected;
    };
    // The entry is combo plus bias, not below 0: 1 + 2 reads entry 3 (13), and 1 - 5 reads entry 0
    // (10). Health 256 drops straight to 0, while 257 still gets the floor of 128. Bases 15 and 16
    // in mode 2 mark the limit up to which the mode counts.
    const Case cases[] = {
        {256, 40, 0, 0, 0, 0},
        {257, 40, 0, 0, 0, 128},
        {0x1000, 25, 0, 0, 0, damage_model(0x1000, 25, 10, false, 0)},
        {0x1000, 23, 0, 0, 0, damage_model(0x1000, 25, 10, false, 0)},
        {0x1000, 15, 0, 0, 2, 0x1000},
        {0x1000, 16, 0, 0, 2, damage_model(0x1000, 16, 10, false, 0)},
        {0x1000, 10, 0, 0, 1, damage_model(0x1000, 10, 10, false, 1)},
        {0x1000, 10, 0, 0, 3, damage_model(0x1000, 10, 10, false, 3)},
        {0x1000, 20, 1, 2, 0, damage_model(0x1000, 20, 13, false, 0)},
        {0x1000, 20, 1, -5, 0, damage_model(0x1000, 20, 10, false, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "health " << c.health << " base " << int(c.base));
        w16(slot(1) + 84, c.health);
        w8(slot(0) + 141, c.combo);
        w8(ext(0) + 52, static_cast<uint32_t>(c.bias));
        w8(kDamageMode, c.mode);
        EXPECT_TRUE(command(1, 0x801BF720u, {c.base, 0}));
        EXPECT_EQ(r16(slot(1) + 84), c.expected);
        // Above 256 the health before the loss is kept in `player_ext` +164, and the loss
        // reference is set 0x3000 below it, modulo 0x10000: 0x1000 gives 0xE000.
        if (c.health > 256 && c.combo < 2) {
            EXPECT_EQ(r16(ext(1) + 164), c.health);
            EXPECT_EQ(r16(slot(1) + 250), (c.health - 0x3000u) & 0xFFFFu);
        }
    }
    // Late in a combo with the loss reference above the health: quartered.
    w8(kDamageMode, 0);
    w8(ext(0) + 52, 0);
    w8(slot(0) + 141, 3);
    w16(slot(1) + 84, 0x1000);
    w16(slot(1) + 250, 0x7000);
    // Entry 3 gives 20 x 13 = 260, a quarter of which is 65, so 4096 becomes 4031. Without
    // quartering, as in the next call, it becomes 3836.
    EXPECT_TRUE(command(1, 0x801BF720u, {20, 0}));
    EXPECT_EQ(r16(slot(1) + 84), damage_model(0x1000, 20, 13, true, 0));
    // A loss reference equal to the health is not above it: not quartered.
    w16(slot(1) + 84, 0x1000);
    w16(slot(1) + 250, 0x1000);
    EXPECT_TRUE(command(1, 0x801BF720u, {20, 0}));
    EXPECT_EQ(r16(slot(1) + 84), damage_model(0x1000, 20, 13, false, 0));
    // Put back above the health, so that in the next two calls the reference cannot be what
    // prevents the quartering.
    w16(slot(1) + 250, 0x7000);
    // A combo of 2 is not late yet: not quartered.
    w8(slot(0) + 141, 2);
    w16(slot(1) + 84, 0x1000);
    EXPECT_TRUE(command(1, 0x801BF720u, {20, 0}));
    EXPECT_EQ(r16(slot(1) + 84), damage_model(0x1000, 20, 12, false, 0));
    w8(slot(0) + 141, 3);
    // The same with a bias bringing t down to 1: the multiplier of 1, not quartered.
    w8(ext(0) + 52, static_cast<uint32_t>(-2));
    w16(slot(1) + 84, 0x1000);
    EXPECT_TRUE(command(1, 0x801BF720u, {20, 0}));
    EXPECT_EQ(r16(slot(1) + 84), damage_model(0x1000, 20, 11, false, 0));
    w8(ext(0) + 52, 0);
    // The refill in fight state 3.
    w8(slot(0) + 141, 0);
    w8(kFightState, 3);
    w16(slot(1) + 84, 0x1000);
    EXPECT_TRUE(command(1, 0x801BF720u, {20, 0}));
    EXPECT_EQ(r16(slot(1) + 86), 0x7800u);
    EXPECT_EQ(r16(ext(1) + 164), 0x7800u);
    // The refill comes before the loss: health is first raised to 0x7800, then loses 20 x 10 =
    // 200.
    EXPECT_EQ(r16(slot(1) + 84), 0x7800u - 200u);
}

TEST_F(ValueCommandTest, FixedDamageMetersCountersAndTimers) {
    // The loss is 7680 with a floor of 128: 7809 leaves 129, and 7807 would leave 127 and is held.
    // The floor also raises a health that was already lower, so 100 becomes 128.
    const uint32_t fixed[][2] = {{7808, 128}, {7809, 129}, {7807, 128}, {30720, 23040}, {100, 128}};
    for (const auto& f : fixed) {
        w16(slot(0) + 84, f[0]);
        EXPECT_TRUE(command(0, 0x801BFED4u, {0, 0}));
        EXPECT_EQ(r16(slot(0) + 84), f[1]);
        EXPECT_EQ(r16(ext(0) + 32), 0xFF01u);
    }
    // The amount is a signed byte and the meter stays within 0 to 192: 190 + 10 stops at 192, 3 -
    // 10 and 100 - 128 stop at 0.
    const struct {
        uint32_t meter;
        uint8_t add;
        uint32_t expected;
    } meters[] = {{190, 10, 192}, {3, 0xF6, 0}, {100, 0x80, 0}, {0, 127, 127}};
    for (const auto& m : meters) {
        w8(ext(0) + 5, m.meter);
        EXPECT_TRUE(command(0, 0x801BFC64u, {m.add, 0}));
        EXPECT_EQ(r8(ext(0) + 5), m.expected);
    }
    // The gated form: passed over while the gate byte is below op3.
    w8(ext(0) + 5, 50);
    w8(ext(0) + 30, 4);
    EXPECT_TRUE(command(0, 0x801BFC50u, {10, 5}));
    EXPECT_EQ(r8(ext(0) + 5), 50u);
    // A gate byte equal to the operand is enough: 4 against 4 lets the 10 through, so 50 becomes
    // 60.
    EXPECT_TRUE(command(0, 0x801BFC50u, {10, 4}));
    EXPECT_EQ(r8(ext(0) + 5), 60u);

    w8(slot(0) + 187, 0);
    EXPECT_TRUE(command(0, 0x801BFB80u, {0, 4}));
    // The same bit a second time does not count again, so the counter is still 1. The new bits of
    // 0x21 count once together, and `player_ext` +84 collects 0x04 | 0x21 = 0x25.
    EXPECT_TRUE(command(0, 0x801BFB80u, {0, 4}));
    EXPECT_EQ(r8(slot(0) + 187), 1u);
    EXPECT_TRUE(command(0, 0x801BFB80u, {0, 0x21}));
    EXPECT_EQ(r8(slot(0) + 187), 2u);
    EXPECT_EQ(r8(ext(0) + 151), 2u);
    EXPECT_EQ(r8(ext(0) + 84), 0x25u);

    for (uint32_t i = 0; i < 4; ++i) w8(kGradeTable + i, 0xA0 + i);
    // The count picks entry count - 1 and anything from 4 up uses the fourth: 9 reads 0xA3 like 4.
    // A count of 0 picks nothing, so the 0x55 below stays.
    const uint32_t grades[][2] = {{1, 0xA0}, {3, 0xA2}, {4, 0xA3}, {9, 0xA3}};
    for (const auto& g : grades) {
        w8(slot(0) + 187, g[0]);
        EXPECT_TRUE(command(0, 0x801BF9F4u, {0, 0, 0, 0}));
        EXPECT_EQ(r8(ext(0) + 39), g[1]);
    }
    w8(slot(0) + 187, 0);
    w8(ext(0) + 39, 0x55);
    EXPECT_TRUE(command(0, 0x801BF9F4u, {0, 0, 0, 0}));
    EXPECT_EQ(r8(ext(0) + 39), 0x55u);

    w8(ext(0) + 52, 0);
    // Lowers the damage bias by one. From 0 it becomes 0xFF, which is -1 in the signed reading
    // that the scaled damage uses.
    EXPECT_TRUE(command(0, 0x801BF854u, {}));
    EXPECT_EQ(r8(ext(0) + 52), 0xFFu);

    const struct {
        uint32_t speed;
        uint8_t frames;
        uint32_t expected;
    } timers[] = {{256, 0, 1}, {256, 10, 10}, {128, 10, 20}, {0, 10, 1}, {512, 1, 1}};
    // The frames are stretched by 256 / speed: 10 at speed 128 gives 20. The result is at least 1,
    // which covers 0 frames, 1 frame at double speed and also speed 0, where there is nothing to
    // divide by.
    for (const auto& t : timers) {
        w16(slot(0) + kObjAnimSpeed, t.speed);
        if (t.speed != 256) {
            direct(0, 0x801BFB50u, {7, t.frames});
        } else {
            EXPECT_TRUE(command(0, 0x801BFB50u, {7, t.frames}));
        }
        EXPECT_EQ(r8(ext(0) + 77), t.expected);
        EXPECT_EQ(r8(ext(0) + 76), 7u);
    }
}

TEST_F(ValueCommandTest, EndRequest) {
    constexpr uint32_t kEndStageAdvance = 0x801BEDD4u;
    uint32_t seen_ra = 0;
    // Replaces the stage step, so its calls can be counted and the return address it was given
    // compared.
    fakes_.add(kEndStageAdvance, [&](uint8_t*, DedaraContext* ctx) { seen_ra = static_cast<uint32_t>(ctx->ra); });
    // The entry for this fighter's handler. It turns up at 0x801D887C when the request carries a
    // value, and a request with value 0 stores 0 there instead.
    w8(0x801BF91Bu + kFighterHandler, 0x66);
    // Held back by the hold countdown.
    w8(0x801D889Cu, 1);
    w16(slot(1) + 250, 5);
    // While the countdown runs, the command does nothing but let the script go on; even the loss
    // reference keeps its 5.
    EXPECT_TRUE(command(0, 0x801BF868u, {9, 2}));
    EXPECT_EQ(r16(slot(1) + 250), 5u);
    EXPECT_EQ(fakes_.count(kEndStageAdvance), 0u);
    w8(0x801D889Cu, 0);
    // The opponent can end: request pair, status cleared unless 14, the stage step.
    w8(slot(1) + 143, 1);
    // Kind 11 in the high byte and 7 in the low one. Both are cleared, whereas kind 14 further
    // down keeps its low byte too.
    w16(slot(1) + 168, 0x0B07);
    EXPECT_TRUE(command(0, 0x801BF868u, {9, 2}));
    EXPECT_EQ(r8(0x801D9238u), 9u);
    EXPECT_EQ(r8(0x801D887Du), 0u);
    EXPECT_EQ(r8(0x801D887Cu), 0x66u);
    EXPECT_EQ(r16(slot(1) + 168), 0u);
    EXPECT_EQ(r16(slot(1) + 250), 0xD800u);
    EXPECT_EQ(r8(0x801D8804u), 2u);
    EXPECT_EQ(fakes_.count(kEndStageAdvance), 1u);
    EXPECT_EQ(seen_ra, 0x801BF914u);
    // Status 14 stays, with a value as without; op2 0 clears the value; op3 0 takes no step.
    w16(slot(1) + 168, 0x0E07);
    EXPECT_TRUE(command(0, 0x801BF868u, {9, 0}));
    EXPECT_EQ(r16(slot(1) + 168), 0x0E07u);
    EXPECT_EQ(r8(0x801D887Cu), 0x66u);
    EXPECT_TRUE(command(0, 0x801BF868u, {0, 0}));
    EXPECT_EQ(r16(slot(1) + 168), 0x0E07u);
    EXPECT_EQ(r8(0x801D9238u), 0u);
    EXPECT_EQ(r8(0x801D887Cu), 0u);
    EXPECT_EQ(fakes_.count(kEndStageAdvance), 1u);
    // Not endable: no request, but the loss reference is still set.
    w8(slot(1) + 143, 0);
    // A marker value, to tell an untouched request byte from one rewritten with the operand 9.
    w8(0x801D9238u, 0x44);
    w16(slot(1) + 250, 0);
    EXPECT_TRUE(command(0, 0x801BF868u, {9, 0}));
    EXPECT_EQ(r8(0x801D9238u), 0x44u);
    EXPECT_EQ(r16(slot(1) + 250), 0xD800u);
}

TEST_F(ValueCommandTest, RampJumpArcsGravityAndSpeedPairs) {
    const struct {
        uint32_t start, end, duration, speed, current;
        uint32_t frames;
        int32_t step;
        // Columns after `current` are the expected frame count, step and start value. A start of
        // 0x7777 means the current value: (400 - 100) / 10 = 30 from 100. The step is cut toward
        // zero, so -100 / 3 is -33. Speed 512 with duration 1 and speed 0 both end at one frame,
        // whose step covers the whole way.
        uint32_t value;
    } ramps[] = {
        {0x7777, 400, 10, 256, 100, 10, 30, 100},
        {50, 450, 1, 512, 100, 1, 400, 50},
        {100, 0, 3, 256, 7, 3, -33, 100},
        {100, 200, 5, 0, 7, 1, 100, 100},
    };
    for (const auto& r : ramps) {
        w16(slot(0) + kObjAnimSpeed, r.speed);
        w16(slot(0) + 40, r.current);
        const std::initializer_list<uint8_t> ops = {
            static_cast<uint8_t>(r.start >> 8), static_cast<uint8_t>(r.start),
            static_cast<uint8_t>(r.end >> 8),   static_cast<uint8_t>(r.end),
            static_cast<uint8_t>(r.duration >> 8), static_cast<uint8_t>(r.duration)};
        if (r.speed != 256) {
            direct(0, 0x801BF304u, ops);
            // Sets the fighter up again after the direct call, since the commands behind this loop
            // need a speed at which the interpreter stops at the pair.
            fighter(0);
        } else {
            EXPECT_TRUE(command(0, 0x801BF304u, ops));
        }
        EXPECT_EQ(r8(slot(0) + 194), r.frames);
        EXPECT_EQ(r16s(slot(0) + 42), r.step);
        EXPECT_EQ(r16(slot(0) + 40), r.value);
    }

    w32(kPairDistance, 0x6000);
    // The distance is divided by the first operand: 0x6000 / 24 = 1024. With an operand of 0 the
    // speed field gets 0xFFFF and the velocity 0.
    EXPECT_TRUE(command(0, 0x801BF5E8u, {24, 7}));
    EXPECT_EQ(r16(slot(0) + 40), 1024u);
    EXPECT_EQ(r16(slot(0) + 60), 7u);
    EXPECT_EQ(r32(slot(0) + 16), 72u);
    EXPECT_TRUE(command(0, 0x801BF5E8u, {0, 7}));
    EXPECT_EQ(r16(slot(0) + 40), 0xFFFFu);
    EXPECT_EQ(r32(slot(0) + 16), 0u);

    // f = +40 + +42 x +194 = 256; v = f x 256 >> 7 = 512.
    const struct {
        uint32_t distance, time_scale;
        uint8_t gravity, bias, cap;
        int32_t velocity;
    } arcs[] = {
        {0x10000, 256, 4, 0, 0, 128 * 4},    {0x4000, 256, 4, 127, 0, 0},
        {0x10000, 256, 4, 0, 16, 8 * 4},     {0x10000, 0, 5, 0, 0, -5},
        {0x10000, 256, 3, 0xF0, 0, 136 * 3}, {0x4000, 256, 4, 0, 255, 32 * 4},
    };
    for (const auto& a : arcs) {
        w16(slot(0) + 40, 56);
        w16(slot(0) + 42, 25);
        w8(slot(0) + 194, 8);
        w16(slot(0) + 64, a.time_scale);
        w32(kPairDistance, a.distance);
        EXPECT_TRUE(command(0, 0x801BF620u, {a.gravity, a.bias, a.cap, 0}));
        EXPECT_EQ(r16(slot(0) + 60), a.gravity);
        EXPECT_EQ(r32s(slot(0) + 16), a.velocity);
    }

    w32(0x801D9F38u, 0x00C00100u);
    // Fighter 1 runs the command, yet both fighters receive the pair, each in two places.
    EXPECT_TRUE(command(1, 0x801BFF58u, {0, 0}));
    for (uint32_t n = 0; n < 2; ++n) {
        EXPECT_EQ(r32(slot(n) + 64), 0x00C00100u);
        EXPECT_EQ(r32(slot(n) + 76), 0x00C00100u);
    }
}

TEST_F(ValueCommandTest, PositionPresets) {
    // Both records get distinct known values. It is called before each preset, because a preset
    // changes fields that the next one is checked against.
    auto place = [&] {
        w32(slot(0) + 4, 0x1000);
        w32(slot(0) + 8, 0x2000);
        w32(slot(0) + 12, 0x3000);
        w16(slot(0) + 60, 7);
        w16(slot(0) + 62, 7);
        w32(slot(1) + 4, 0x9000);
        w32(slot(1) + 8, 0x9100);
        w32(slot(1) + 12, 0x9200);
        w32(slot(1) + 88, 0x11112222u);
        w32(slot(1) + 16, 0x55);
    };
    place();
    // Preset 0 puts the runner on the opponent's +4 and +8, sets +12 to 0 on both and gives the
    // runner a scale pair of 0x1800. Preset 5 does the same to the runner but leaves the
    // opponent's +12 alone.
    EXPECT_TRUE(command(1, 0x801C008Cu, {0, 0}));
    EXPECT_EQ(r32(slot(0) + 12), 0u);
    EXPECT_EQ(r16(slot(0) + 60), 96u);
    EXPECT_EQ(r32(slot(1) + 4), 0x1000u);
    EXPECT_EQ(r32(slot(1) + 8), 0x2000u);
    EXPECT_EQ(r32(slot(1) + 12), 0u);
    EXPECT_EQ(r32(slot(1) + 88), 0x18001800u);

    place();
    EXPECT_TRUE(command(1, 0x801C008Cu, {5, 0}));
    EXPECT_EQ(r32(slot(0) + 12), 0x3000u);
    EXPECT_EQ(r32(slot(1) + 4), 0x1000u);
    EXPECT_EQ(r32(slot(1) + 12), 0u);

    place();
    // Only the opponent is moved here. Reading 32 bits at +60 covers +60 and +62, which both held
    // 7 before.
    EXPECT_TRUE(command(1, 0x801C008Cu, {6, 0}));
    EXPECT_EQ(r32(slot(0) + 12), 0x80000u);
    EXPECT_EQ(r32(slot(0) + 60), 0u);
    EXPECT_EQ(r32(slot(1) + 4), 0x9000u);
    EXPECT_EQ(r32(slot(1) + 88), 0x11112222u);

    place();
    // Preset 2 takes the runner's +4 and +8 from these two words instead of from the opponent, and
    // clears its scale pair and +16. The opponent is treated as in preset 6.
    w32(0x801C5ADCu, 0x4444);
    w32(0x801C5AE0u, 0x5555);
    EXPECT_TRUE(command(1, 0x801C008Cu, {2, 0}));
    EXPECT_EQ(r32(slot(1) + 4), 0x4444u);
    EXPECT_EQ(r32(slot(1) + 8), 0x5555u);
    EXPECT_EQ(r32(slot(1) + 12), 10240u);
    EXPECT_EQ(r32(slot(1) + 16), 0u);
    EXPECT_EQ(r32(slot(1) + 88), 0u);
    EXPECT_EQ(r32(slot(0) + 12), 0x80000u);
    EXPECT_EQ(r32(slot(0) + 60), 0u);
}

}  // namespace
}  // namespace fight_test
