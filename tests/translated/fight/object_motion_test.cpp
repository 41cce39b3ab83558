// The motion step (one-shot scale, decaying glide, time scale, the displacement globals)
// and the shared ends of the state handlers (fade counter, script run, removal).
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// SetUp overwrites both words with kSentinel, so a test can tell a stored displacement of 0 from
// no store at all.
constexpr uint32_t kLastX = 0x801D9138u;
constexpr uint32_t kLastZ = 0x801D913Cu;
constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
constexpr uint32_t kObjectClearSelf = 0x801B5B48u;
constexpr uint32_t kEntries = 0x801D92C8u;
constexpr uint32_t kSentinel = 0x5A5A5A5Au;

// A row names only the fields it cares about. Scales are fixed point with 256 as one, so the
// default time_scale leaves glide and decay unchanged.
struct Motion {
    int32_t x = 1000, z = -1000;
    uint32_t once = 0, glide = 0, decay = 0, time_scale = 256;
    int32_t vx = 0, vz = 0;
};

class ObjectMotionTest : public FightTest {
protected:
    // Records are 256 bytes apart and this one has index 6. The removal tests depend on that:
    // entries refer to the object as 6, other objects as 7.
    static constexpr uint32_t kObject = 0x801D34C0u + 6 * 256;

    void SetUp() override {
        FightTest::SetUp();
        // The routines find their record through fp. The cast gives the sign-extended form of an
        // address above 0x7FFFFFFF, as a 64-bit register holds it.
        ctx_.fp = static_cast<int32_t>(kObject);
        w32(kLastX, kSentinel);
        w32(kLastZ, kSentinel);
    }
    // Writes every motion field, so nothing carries over from an earlier row or frame. The
    // halfword stores keep the low 16 bits: a vx of -300 is stored as 0xFED4.
    void plant(const Motion& m) {
        w32(kObject + 4, static_cast<uint32_t>(m.x));
        w32(kObject + 8, static_cast<uint32_t>(m.z));
        w16(kObject + 64, m.time_scale);
        w16(kObject + 124, static_cast<uint32_t>(m.vx));
        w16(kObject + 126, m.once);
        w16(kObject + 128, static_cast<uint32_t>(m.vz));
        w16(kObject + 132, m.glide);
        w16(kObject + 134, m.decay);
    }
    int32_t x() const { return r32s(kObject + 4); }
    int32_t z() const { return r32s(kObject + 8); }
};

// The step modelled on its own: one frame's displacement for a record.
struct Step {
    int32_t dx, dz;
    uint32_t glide_after;
};
// The glide serves as scale only when the one-shot is 0, but it decays either way. Products are
// 64-bit so that large unsigned fields cannot overflow.
Step model_step(const Motion& m, bool signed_once) {
    // The two readings differ from 0x8000 up: with vx = 2 the unsigned scale moves by 256, the
    // signed one by -256.
    int64_t scale = signed_once ? static_cast<int16_t>(m.once) : static_cast<int64_t>(m.once);
    if (scale == 0) scale = (static_cast<int64_t>(m.glide) * m.time_scale) >> 8;
    // Time scale applies to the decay as well: 64 at time scale 128 takes off 32, so a glide of
    // 256 becomes 224.
    const int64_t left = static_cast<int64_t>(m.glide) - ((static_cast<int64_t>(m.decay) * m.time_scale) >> 8);
    // The shift rounds towards minus infinity, not zero: 128 * -3 = -384 gives -2. A glide that
    // would go below 0 stops at 0.
    return {static_cast<int32_t>((scale * m.vx) >> 8), static_cast<int32_t>((scale * m.vz) >> 8),
            static_cast<uint32_t>(left > 0 ? left : 0)};
}

TEST_F(ObjectMotionTest, OneFrameOfTheStep) {
    struct Row {
        const char* what;
        Motion m;
        int32_t dx, dz;
        uint32_t glide_after;
    };
    // Expected values are literals, independent of the model. The 32768 rows catch a wrong sign:
    // read as signed, a decay of 0xFF00 would be -256 and raise the glide from 200 to 456.
    const Row rows[] = {
        {"whole velocity once", {.once = 256, .vx = -300, .vz = 40}, -300, 40, 0},
        {"half velocity rounds down", {.once = 128, .vx = -3}, -2, 0, 0},
        {"glide at half time scale", {.glide = 256, .decay = 64, .time_scale = 128, .vx = 512}, 256, 0, 224},
        {"glide runs out exactly", {.glide = 100, .decay = 100, .vx = 256}, 100, 0, 0},
        {"a glide of one is kept", {.glide = 101, .decay = 100, .vx = 256}, 101, 0, 1},
        {"decay past the glide", {.glide = 100, .decay = 300, .vz = -256}, 0, -100, 0},
        {"one-shot wins, the glide still decays", {.once = 512, .glide = 100, .decay = 10, .vx = 3, .vz = -1}, 6, -2, 90},
        {"one-shot of 32768 and up is positive", {.once = 0x8000, .vx = 2}, 256, 0, 0},
        {"a glide takes both velocities signed", {.glide = 256, .decay = 16, .vx = -300, .vz = -40}, -300, -40, 240},
        {"a decay of 32768 and up is unsigned", {.glide = 200, .decay = 0xFF00, .vx = 256}, 200, 0, 0},
        {"a glide of 32768 and up is unsigned", {.glide = 0x9000, .decay = 0x100, .vx = 1}, 144, 0, 36608},
        {"a time scale of 32768 and up is unsigned", {.glide = 256, .decay = 1, .time_scale = 0x8000, .vx = 1}, 128, 0, 128},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Step model = model_step(r.m, false);
        // The model must agree with the table before the routine runs; a mismatch here ends the
        // whole test, not just this row.
        ASSERT_EQ(model.dx, r.dx);
        ASSERT_EQ(model.dz, r.dz);
        ASSERT_EQ(model.glide_after, r.glide_after);
        plant(r.m);
        run(0x801B2904u);
        EXPECT_EQ(x(), r.m.x + r.dx);
        EXPECT_EQ(z(), r.m.z + r.dz);
        EXPECT_EQ(r32s(kLastX), r.dx);
        EXPECT_EQ(r32s(kLastZ), r.dz);
        // The one-shot is used up by the step, so the next frame falls back on the glide.
        EXPECT_EQ(r16(kObject + 126), 0u);
        EXPECT_EQ(r16(kObject + 132), r.glide_after);
        // The registers left behind are checked too: s6 holds the new glide, s7 the scaled decay
        // and t9 the z displacement.
        EXPECT_EQ(ctx_.s6, static_cast<int64_t>(r.glide_after));
        EXPECT_EQ(ctx_.s7, static_cast<int64_t>((r.m.decay * r.m.time_scale) >> 8));
        EXPECT_EQ(ctx_.t9, r.dz);
        // This is the upper half used to address the globals: the low half 0x9138 counts as
        // negative, so 0x801E0000 - 0x6EC8 gives 0x801D9138.
        EXPECT_EQ(ctx_.at, static_cast<int32_t>(0x801E0000u));
    }
}

TEST_F(ObjectMotionTest, NothingMovesWithoutAScale) {
    plant({.decay = 40, .vx = 300, .vz = 300});
    // A non-zero start value shows that s6 is really set to 0 and not merely left alone.
    ctx_.s6 = 77;
    run(0x801B2904u);
    EXPECT_EQ(x(), 1000);
    EXPECT_EQ(z(), -1000);
    // With a scale of 0 the globals keep their old contents; not even a zero displacement is
    // stored.
    EXPECT_EQ(r32(kLastX), kSentinel);
    EXPECT_EQ(r32(kLastZ), kSentinel);
    EXPECT_EQ(r16(kObject + 134), 40u);
    EXPECT_EQ(ctx_.s6, 0);
}

TEST_F(ObjectMotionTest, GlideSlowsFrameByFrameAndStops) {
    plant({.glide = 256, .decay = 64, .vx = 512});
    std::vector<int32_t> moved;
    std::vector<uint32_t> glide;
    for (int frame = 0; frame < 5; ++frame) {
        const int32_t before = x();
        run(0x801B2904u);
        moved.push_back(x() - before);
        glide.push_back(r16(kObject + 132));
    }
    // Each frame moves by the glide from before its decay. The fourth still moves 64 * 512 >> 8 =
    // 128 while bringing the glide to 0, so only the fifth stands still.
    EXPECT_EQ(moved, (std::vector<int32_t>{512, 384, 256, 128, 0}));
    EXPECT_EQ(glide, (std::vector<uint32_t>{192, 128, 64, 0, 0}));
}

// Each address enters the same step at a different point; the later ones take values from
// registers that the earlier ones load from the record.
TEST_F(ObjectMotionTest, EntriesTakeTheirScaleAndVelocityFromRegisters) {
    // The signed load: 0x8000 is a negative scale.
    plant({.once = 0x8000, .vx = 2});
    run(0x801B28FCu);
    EXPECT_EQ(x(), 1000 - 256);
    EXPECT_EQ(model_step({.once = 0x8000, .vx = 2}, true).dx, -256);

    // From s6: the one-shot field is not read, but cleared.
    plant({.once = 999, .vx = 100});
    // 64 * 100 >> 8 = 25, whereas the planted 999 would have moved the object by 390.
    ctx_.s6 = 64;
    run(0x801B2908u);
    EXPECT_EQ(x(), 1000 + 25);
    EXPECT_EQ(r16(kObject + 126), 0u);

    // s6 = 0 there falls back on the glide.
    plant({.glide = 128, .vx = 100});
    ctx_.s6 = 0;
    run(0x801B2908u);
    EXPECT_EQ(x(), 1000 + 50);

    // The application itself, with any scale, and with the x velocity in s7.
    plant({.glide = 30, .decay = 10, .vx = 100, .vz = 8});
    ctx_.s6 = 512;
    run(0x801B2930u);
    EXPECT_EQ(x(), 1000 + 200);
    EXPECT_EQ(z(), -1000 + 16);
    EXPECT_EQ(r16(kObject + 132), 20u);
    plant({.vx = 100, .vz = 8});
    ctx_.s6 = 256;
    // The record's vx of 100 must be ignored in favour of s7, while z still comes from the record.
    ctx_.s7 = -7;
    run(0x801B2934u);
    EXPECT_EQ(x(), 1000 - 7);
    EXPECT_EQ(z(), -1000 + 8);
}

// --- Shared ends ----------------------------------------------------------------------------

class ObjectEndsTest : public ObjectMotionTest {
protected:
    void SetUp() override {
        ObjectMotionTest::SetUp();
        fakes_.add(kObjectStateDone);
        // The script fake plays one frame: it counts down the word at +32 and clears it at 0.
        fakes_.add(kAnimScriptRun, [](uint8_t* rdram, DedaraContext* ctx) {
            const int64_t script = ctx->fp + 32;
            const uint32_t left = dedara::lwu(rdram, script);
            dedara::sw(rdram, script, left <= 1 ? 0u : left - 1);
        });
        w8(kObject, 23);
    }
    // One frame of the fade step: true when the object was removed.
    bool frame(uint32_t vram = 0x801B2EE0u) {
        fakes_.clear_calls();
        run(vram);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
        return r8(kObject) == 0;
    }
};

TEST_F(ObjectEndsTest, FadeSumDecidesBeforeTheScriptRuns) {
    // The record as it stands when the clear begins (the clear itself a fake here).
    uint32_t fade_at_clear = 999;
    fakes_.add(kObjectClearSelf, [&](uint8_t*, DedaraContext*) { fade_at_clear = r8(kObject + 151); });
    struct Row {
        uint32_t counter, step;
        bool removed;
        uint32_t sum;
    };
    // The limit is 48, compared with the full sum: 200 + 100 = 300 removes the object although the
    // stored byte is only 44.
    const Row rows[] = {{40, 8, true, 48}, {200, 100, true, 300}, {39, 8, false, 47}, {0, 0, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.counter << " + " << r.step);
        fakes_.clear_calls();
        w8(kObject + 151, r.counter);
        w8(kObject + 212, r.step);
        // A script far from its end leaves the fade as the only possible cause of removal.
        w32(kObject + 32, 5);
        run(0x801B2EE0u);
        EXPECT_EQ(fakes_.count(kAnimScriptRun), r.removed ? 0u : 1u);
        EXPECT_EQ(fakes_.count(kObjectClearSelf), r.removed ? 1u : 0u);
        if (r.removed) {
            // The sum is already in the record when the clear is called.
            EXPECT_EQ(fade_at_clear, r.sum & 0xFFu);
        }
        EXPECT_EQ(r8(kObject + 151), r.sum & 0xFFu);
        EXPECT_EQ(ctx_.s4, static_cast<int64_t>(r.sum));
        EXPECT_EQ(ctx_.t8, static_cast<int64_t>(r.step));
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    }
}

TEST_F(ObjectEndsTest, StepCountsToRemovalOrScriptEnd) {
    // From 0 with step s the script runs ceil(48 / s) - 1 frames, the next frame removes.
    for (uint32_t s : {1u, 5u, 8u, 47u, 48u}) {
        SCOPED_TRACE(s);
        w8(kObject, 23);
        w8(kObject + 151, 0);
        w8(kObject + 212, s);
        // Long enough that the script cannot end before the fade does.
        w32(kObject + 32, 1000);
        uint32_t runs = 0;
        for (uint32_t n = 0; n < 100 && !frame(); ++n) runs += 1;
        // With s = 5, nine frames reach 45 and the tenth sum, 50, removes the object before its
        // script runs: (48 + 4) / 5 - 1 = 9.
        EXPECT_EQ(runs, (48 + s - 1) / s - 1);
        EXPECT_EQ(r32(kObject + 32), 0u);  // cleared with the record
    }

    // Step 0: the counter stays; the object ends with its script.
    w8(kObject, 23);
    w8(kObject + 151, 30);
    w8(kObject + 212, 0);
    w32(kObject + 32, 4);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    EXPECT_EQ(r8(kObject + 151), 30u);
    EXPECT_TRUE(frame());
}

TEST_F(ObjectEndsTest, LandingStopsTheGlideAndTheAirKeepsIt) {
    uint32_t glide_at_clear = 0;
    fakes_.add(kObjectClearSelf, [&](uint8_t*, DedaraContext*) { glide_at_clear = r32(kObject + 132); });
    struct Row {
        const char* what;
        uint32_t above_floor, script;
        bool removed;
        uint32_t glide_word_after;
    };
    // The word at +132 covers both glide and decay, and landing zeroes the two together. The last
    // row fixes the order: a script that ends removes the object before the floor check can touch
    // that word.
    const Row rows[] = {
        {"on the floor", 0, 9, false, 0},
        {"in the air", 1, 9, false, 0x01000010u},
        {"script ends as it lands", 0, 1, true, 0x01000010u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fakes_.clear_calls();
        w32(kObject + 32, r.script);
        w32(kObject + 152, r.above_floor);
        w32(kObject + 132, 0x01000010u);
        glide_at_clear = 0;
        run(0x801B2EE0u);
        EXPECT_EQ(fakes_.count(kAnimScriptRun), 1u);
        EXPECT_EQ(fakes_.count(kObjectClearSelf), r.removed ? 1u : 0u);
        EXPECT_EQ(r.removed ? glide_at_clear : r32(kObject + 132), r.glide_word_after);
        EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);
    }
}

TEST_F(ObjectEndsTest, MoveThenFadeMovesFirst) {
    plant({.once = 256, .vx = 10});
    w8(kObject, 23);
    w8(kObject + 212, 4);
    w32(kObject + 32, 3);
    w32(kObject + 152, 5);
    int32_t x_when_script_ran = 0;
    // Sampling x inside the script call proves the order; checking it after the frame would not.
    fakes_.add(kAnimScriptRun, [&](uint8_t*, DedaraContext*) { x_when_script_ran = x(); });
    EXPECT_FALSE(frame(0x801B2ED8u));
    EXPECT_EQ(x_when_script_ran, 1010);
    EXPECT_EQ(r8(kObject + 151), 4u);
}

TEST_F(ObjectEndsTest, RemovalWithAttacksTouchesOnlyWhatTheObjectOwns) {
    // Nothing owned, nobody names it: only the record is cleared.
    for (uint32_t n = 0; n < 40; ++n) {
        if (n != 6) w8(slot(n), 1);
        w8(slot(n) + 92, n == 6 ? 9 : 3);
        w8(slot(n) + 95, 4);
    }
    for (uint32_t n = 0; n < 32; ++n) {
        w8(kEntries + 12 * n, 4);
        w8(kEntries + 12 * n + 2, 1);
    }
    w32(kObject + 4, 77);
    std::vector<uint32_t> before;
    // The object's own 256 bytes are expected as 0 and all else as it was, so one comparison
    // checks both the full clear and that no neighbour changed.
    for (uint32_t a = 0x801D32C0u; a < 0x801DA100u; a += 4) before.push_back(a >= kObject && a < kObject + 256 ? 0 : r32(a));
    run(0x801B2F1Cu);
    std::vector<uint32_t> after;
    for (uint32_t a = 0x801D32C0u; a < 0x801DA100u; a += 4) after.push_back(r32(a));
    EXPECT_EQ(after, before);
    EXPECT_EQ(fakes_.count(kObjectStateDone), 1u);

    // Owned entries go off, the objects that name it let go.
    w8(kObject, 23);
    // An entry stores its owner's index, 6, while an object's byte 94 holds the index plus one, 7.
    // Entry 4 and slot 12 do not refer to the object and must stay as they are.
    w8(kEntries + 12 * 3, 6);
    w8(kEntries + 12 * 3 + 2, 1);
    w8(slot(11) + 94, 7);
    run(0x801B2F1Cu);
    EXPECT_EQ(r8(kEntries + 12 * 3 + 2), 0u);
    EXPECT_EQ(r8(kEntries + 12 * 4 + 2), 1u);
    EXPECT_EQ(r8(slot(11) + 92), 0u);
    EXPECT_EQ(r8(slot(11) + 95), 10u);
    EXPECT_EQ(r8(slot(12) + 95), 4u);
    EXPECT_EQ(r8(kObject), 0u);
}

// The object pass real: a handler that ends at the removal frees its slot at once and the
// pass goes on with the next slot.
using ObjectPassEndsTest = FightTest;

TEST_F(ObjectPassEndsTest, RemovalInsideThePassFreesTheSlotAndThePassGoesOn) {
    constexpr uint32_t kObject = 0x801D34C0u + 6 * 256;
    fake_neighbours();
    fakes_.add(kDrawOrderSort);
    plant_effect_handlers();
    w8(kIntroCountdown, 200);
    w32(kFightClock, 0x60090000u);
    plant_state_handler(23, 0x801B2F1Cu);
    plant_state_handler(24);
    w8(kObject, 23);
    w32(kObject + 4, 1234);
    // Slot 7 comes right after the removed object and also names it, so it shows both the release
    // and that the pass reached the next handler.
    w8(slot(7), 24);
    w8(slot(7) + 94, 7);
    w8(kEntries, 6);
    w8(kEntries + 2, 1);
    ctx_.sp = static_cast<int32_t>(kStack);
    run(0x801AFC94u);
    EXPECT_EQ(r8(kObject), 0u);
    EXPECT_EQ(r32(kObject + 4), 0u);
    EXPECT_EQ(r8(kEntries + 2), 0u);
    EXPECT_EQ(r8(slot(7) + 95), 10u);
    EXPECT_EQ(fakes_.count(state_handler_address(23)), 1u);
    EXPECT_EQ(fakes_.count(state_handler_address(24)), 1u);
    // Leaving a handler through the removal must still unwind the pass's stack frame completely.
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

}  // namespace
}  // namespace fight_test
