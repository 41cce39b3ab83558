// Particle bursts of marked fight objects.
#include <gtest/gtest.h>

#include "harness.h"
#include "translated/mainloop/particle_bursts.h"

namespace mainloop_test {
namespace {

// Parameterised cases print as their names.
template <typename T>
    requires requires(const T& t) { t.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the case types. The requires clause limits it to types with a name member; other types, such as
// Burst, keep the default printing.
void PrintTo(const T& c, std::ostream* os) {
    *os << c.name;
}


using bmk::translated::object_bursts_spawn;

// Guest addresses from 0x80000000 up turn negative in the int32_t cast, which gives the
// sign-extended form that a 32-bit address has in a 64-bit register.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// One recorded call of the spawn routine. The third coordinate arrives in an integer register, so
// z keeps the raw float bits and is compared through std::bit_cast.
struct Burst {
    float x, y;
    uint32_t z;
    int64_t v, p, q;
};

// Replaces the two callees of object_bursts_spawn with fakes: one computes predictable positions,
// the other records its arguments in bursts. The tests then judge the routine by that list and by
// the flag bytes left in memory.
class BurstsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Scene position: x / 10, y / 10, z / 10 into the three floats.
        fakes.add(callee::kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            // The first output pointer is the fourth argument, in a3; the other two are the fifth
            // and sixth, on the stack at sp + 16 and sp + 20.
            dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0)) / 10.0f);
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a1)) / 10.0f);
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a2)) / 10.0f);
        });
        // Calls are appended in the order they happen, so the index in bursts also shows the order
        // in which slots were visited.
        fakes.add(callee::kParticleBurstSpawn, [this](uint8_t* rd, DedaraContext* ctx) {
            bursts.push_back({dedara::fpr_s(ctx, 12), dedara::fpr_s(ctx, 14), static_cast<uint32_t>(ctx->a2), ctx->a3,
                              dedara::lw(rd, ctx->sp + 16), dedara::lw(rd, ctx->sp + 20)});
        });
    }
    uint32_t slot(uint32_t n) const { return ml::kFightObject + 256 * n; }
    // Makes slot n a candidate by writing 21 to its type byte. The x input is 10 * n, so after the
    // fake's division by 10 the burst's x equals the slot number. Offsets 0xA0 and 0x3A are not
    // touched here; a test that needs them set writes them itself.
    void marked(uint32_t n, uint32_t strength, uint32_t fallback = 0, uint8_t raise = 0) {
        wr8(rdram_, slot(n), 21);
        wr16(rdram_, slot(n) + 0xA2, strength);
        wr16(rdram_, slot(n) + 0x58, fallback);
        wr8(rdram_, slot(n) + 0xA1, raise);
        wr32(rdram_, slot(n) + 4, 10 * n);
        wr32(rdram_, slot(n) + 8, 20);
        wr32(rdram_, slot(n) + 12, 30);
    }
    // Each run starts from a fresh context but keeps memory, so flags from an earlier run still
    // count. The stack pointer must be back at its starting value on return.
    void run() {
        DedaraContext ctx = fresh_context();
        object_bursts_spawn(rdram_, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    }
    testkit::Fakes fakes;
    std::vector<Burst> bursts;
};

// Inputs written to one slot plus the global fight byte, followed by the expected last three spawn
// arguments.
struct StrengthCase {
    const char* name;
    uint32_t strength, fallback;
    uint8_t raise, fight_byte;
    int64_t v, p, q;
};

class BurstStrengthTest : public BurstsTest, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(BurstStrengthTest, SpeedAndBurstSize) {
    const StrengthCase& sc = GetParam();
    marked(3, sc.strength, sc.fallback, sc.raise);
    wr8(rdram_, ml::kHitPauseCount, sc.fight_byte);
    run();
    // Stops the test here if nothing was spawned, since the lines below index the first element.
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].v, sc.v);
    EXPECT_EQ(bursts[0].p, sc.p);
    EXPECT_EQ(bursts[0].q, sc.q);
}

// With L as the strength above 4096, limited to 0..4096, the expected q values fit 2560 + L *
// 1.625, rounded down: 6096 gives L = 2000 and 2560 + 3250 = 5810. The names become test name
// suffixes, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Strengths, BurstStrengthTest,
    ::testing::Values(StrengthCase{"zero", 0, 0, 0, 0, 100, 21, 2560},
                      StrengthCase{"below_4096", 3000, 0, 0, 0, 100, 21, 2560},
                      StrengthCase{"full", 8192, 0, 0, 0, 138, 48, 9216},
                      StrengthCase{"clamped_above", 0xFFFF, 0, 0, 0, 138, 48, 9216},
                      StrengthCase{"raised_to_1280", 100, 0, 1, 0, 100, 27, 4640},
                      StrengthCase{"fight_byte_12", 0, 0, 0, 12, 100, 27, 4607},
                      StrengthCase{"fight_byte_capped", 0, 0, 0, 200, 100, 27, 4607},
                      StrengthCase{"fallback_when_a2_is_0", 0, 6096, 0, 0, 108, 32, 5810},
                      StrengthCase{"a2_before_fallback", 6096, 8192, 0, 0, 108, 32, 5810},
                      // L = 300: a burst size of exactly 20 is raised to 21.
                      StrengthCase{"size_20_raised", 4396, 0, 0, 0, 100, 21, 3047},
                      // L = 2000 is not lowered to 1280 by the raise.
                      StrengthCase{"raise_above_1280", 6096, 0, 1, 0, 108, 32, 5810},
                      // Above 2731 the fight byte adds nothing.
                      StrengthCase{"fight_byte_above_2731", 8192, 0, 0, 12, 138, 48, 9216}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BurstsTest, EachMarkedObjectBurstsOnceInSlotOrder) {
    marked(2, 0);
    marked(7, 0);
    marked(39, 0);
    marked(40, 0);  // one past the last of the 40 slots: not an object
    marked(5, 0);
    wr8(rdram_, slot(5) + 0xA0, 1);   // already burst
    marked(6, 0);
    wr8(rdram_, slot(6) + 0x3A, 1);   // not eligible
    wr8(rdram_, slot(8), 20);         // another handler type
    run();
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_FLOAT_EQ(bursts[0].x, 2.0f);
    EXPECT_FLOAT_EQ(bursts[1].x, 7.0f);
    EXPECT_FLOAT_EQ(bursts[2].x, 39.0f);
    EXPECT_FLOAT_EQ(bursts[0].y, 2.0f);
    EXPECT_EQ(bursts[0].z, std::bit_cast<uint32_t>(3.0f));
    // Slots 2, 7 and 39 get their flag from this run; slot 5 had it beforehand and keeps it.
    for (uint32_t n : {2u, 7u, 39u, 5u}) EXPECT_EQ(rd8(rdram_, slot(n) + 0xA0), 1u) << n;
    EXPECT_EQ(rd8(rdram_, slot(40) + 0xA0), 0u);
    // A slot skipped because of offset 0x3A is not flagged as burst, and the byte that blocked it
    // is left as it was.
    EXPECT_EQ(rd8(rdram_, slot(6) + 0xA0), 0u);
    EXPECT_EQ(rd8(rdram_, slot(6) + 0x3A), 1u);
    const auto conversions = fakes.calls_to(callee::kPointToScene);
    // Skipped slots must not even reach the position conversion. Entry 1 belongs to slot 7, hence
    // x = 10 * 7 = 70.
    ASSERT_EQ(conversions.size(), 3u);
    EXPECT_EQ(conversions[1].a0, 70);
    EXPECT_EQ(conversions[1].a1, 20);
    EXPECT_EQ(conversions[1].a2, 30);
    // The recorder only appends, so the list is emptied first. The second run must then add
    // nothing, because the flags at 0xA0 persist in memory.
    bursts.clear();
    run();
    EXPECT_TRUE(bursts.empty());
}

}  // namespace
}  // namespace mainloop_test
