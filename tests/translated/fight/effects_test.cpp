// The effect list at work: the handlers of every kind group (lifetimes, frame wraps, the
// floor bounce and its arenas, the depth limit, damping, homing limits, the orbit's radius,
// fading, phase and bob), the spawns with their parameter table, random draws and walk
// checks, the pair check of the handler-18 objects, and the hit-count milestones with the
// converging burst. The random number is a seeded fake that counts its draws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {
namespace {

using namespace bmk::translated::effects_ram;
using bmk::translated::collision_ram::kQuarterWaveTable;
using bmk::translated::mainloop::kSoundRequestCount;
using bmk::translated::mainloop::kSoundRequestQueue;

// The handlers and spawns draw through this address. The fixture puts a fake there, so a test can
// count the draws and work out each expected field from the values drawn.
constexpr uint32_t kRandom = 0x801B6578u;
constexpr uint32_t kRotate = 0x801BA800u;
// Handler entries.
constexpr uint32_t kHoming = 0x801B5BA8u, kFlipbook = 0x801B5CC0u, kCycle64 = 0x801B5CE4u;
constexpr uint32_t kCycle40 = 0x801B5CF0u, kPositionFrame = 0x801B5CFCu, kParticle = 0x801B5D10u;
constexpr uint32_t kBallistic = 0x801B5E90u, kOrbit = 0x801B5F04u;
// Spawns.
constexpr uint32_t kBetween = 0x801B9F10u, kSetupAlt = 0x801BA18Cu, kSetup = 0x801BA190u;
// Three ways into the same spawn. The first takes a strength and picks the parameter record
// itself, the second takes the address of a record and a count in registers, and the third takes
// the walk's registers as they stand.
constexpr uint32_t kSpawn = 0x801BA1B8u, kSpawnParams = 0x801BA208u, kSpawnWalk = 0x801BA21Cu;
constexpr uint32_t kPairCheck = 0x801B9CB0u;
constexpr uint32_t kMilestones = 0x801B9FBCu;
// Stands in as the return address. Tests look for it in ra afterwards, and the two inner entries
// expect to find it already stored at kHitListEnd.
constexpr uint32_t kCaller = 0x801B3B58u;

// Picks the handler as the table in the pass test at the end does, with one difference: kind 0, a
// free record, falls through to kParticle here, while that table sends it straight to the end of
// the handler.
uint32_t entry_of(uint32_t kind) {
    if (kind == 16) return kHoming;
    if (kind == 12 || kind == 13) return kFlipbook;
    if (kind == 10) return kCycle64;
    if (kind == 11) return kCycle40;
    if (kind == 15) return kPositionFrame;
    if (kind == 14) return kBallistic;
    if (kind >= 3 && kind <= 6) return kOrbit;
    return kParticle;
}

// One entry of a quarter cosine wave with amplitude 255: entry 0 is 255, entry 32 is 180 and entry
// 63 is 6. For indices 0 to 63 the value is never negative, so the cast loses nothing.
uint32_t wave(uint32_t i) { return static_cast<uint32_t>(std::lround(255.0 * std::cos(i * 3.14159265358979 / 128.0))); }

// The rotation of (x, 0) by `angle` 256ths, as the quarter-wave table gives it.
std::pair<int32_t, int32_t> rotate_model(int32_t x, int32_t angle) {
    // The table holds a single quarter, so the sine is read backwards from its end. Since entry 63
    // is 6 and not 0, angle 0 still turns slightly: x = 256 gives (255, -6).
    const int64_t p = wave(static_cast<uint32_t>(angle & 63)), r = wave(static_cast<uint32_t>(63 - (angle & 63)));
    int64_t c = 0, s = 0;
    // The quadrant decides which value serves as cosine and which as sine, and their signs. The
    // angle must be within 0 to 255, so callers mask it with 0xFF first.
    if (angle < 64) c = p, s = r;
    else if (angle < 128) c = -r, s = p;
    else if (angle < 192) c = -p, s = -r;
    else c = r, s = -p;
    // The products are cut to 32 bits before the arithmetic shift, so large radii wrap as they
    // would in a register, and negative results round down.
    return {static_cast<int32_t>(static_cast<uint32_t>(c * x)) >> 8, static_cast<int32_t>(static_cast<uint32_t>(-s * x)) >> 8};
}

// Runs single handlers on hand-made records. The fakes count how often a handler reaches its end
// and keep each random value drawn; the spawn, pair check and milestone fixtures below build on
// the same state.
class EffectHandlerTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        // A handler leaves through this address instead of returning a result. The fake keeps fp
        // and gp as they are at that moment, since the effect pass walks the list with them.
        fakes_.add(kEffectHandlerDone, [this](uint8_t*, DedaraContext* ctx) {
            ++done_;
            done_fp_ = static_cast<uint32_t>(ctx->fp);
            done_gp_ = static_cast<uint32_t>(ctx->gp);
        });
        // A fixed xorshift sequence delivered in a2, so each run sees the same values. The state
        // must not be 0, because the shifts would then give 0 for ever.
        fakes_.add(kRandom, [this](uint8_t*, DedaraContext* ctx) {
            state_ ^= state_ << 13;
            state_ ^= state_ >> 17;
            state_ ^= state_ << 5;
            draws_.push_back(state_);
            ctx->a2 = static_cast<int32_t>(state_);
        });
        for (uint32_t i = 0; i < 64; ++i) w8(kQuarterWaveTable + i, wave(i));
    }

    // Runs the handler of record `index`'s kind as the effect pass would.
    void handle(uint32_t index) {
        // Sets up what the pass hands to a handler: the record in fp, the list's end in gp and the
        // kind in k0. Afterwards the handler must have ended exactly once with fp and gp
        // unchanged, or the pass would lose its place.
        const uint32_t e = effect(index);
        done_ = 0;
        ctx_.fp = static_cast<int32_t>(e);
        ctx_.gp = static_cast<int32_t>(kEffectListEnd);
        ctx_.k0 = static_cast<int32_t>(r8(e));
        run(entry_of(r8(e)));
        EXPECT_EQ(done_, 1);
        EXPECT_EQ(done_fp_, e);
        EXPECT_EQ(done_gp_, kEffectListEnd);
    }
    // Writes only kind, lifetime, height, vertical velocity and gravity. Position and the
    // velocities at +20 and +22 keep what an earlier case left, so tests that reuse a record set
    // those themselves when they matter.
    void particle(uint32_t index, uint32_t kind, uint32_t life, int32_t height, int32_t v, int32_t g = 0) {
        const uint32_t e = effect(index);
        w8(e, kind);
        w8(e + 1, life);
        w32(e + 12, static_cast<uint32_t>(height));
        w16(e + 16, static_cast<uint32_t>(v));
        w16(e + 18, static_cast<uint32_t>(g));
    }
    // A freed record is cleared in full, all seven words, so a handler that only zeroes the kind
    // byte does not pass.
    bool is_free(uint32_t index) const {
        for (uint32_t k = 0; k < 28; k += 4)
            if (r32(effect(index) + k) != 0) return false;
        return true;
    }
    // Velocities are signed halfwords: 0xFFFF reads as -1, not 65535.
    int32_t s16(uint32_t a) const { return static_cast<int16_t>(r16(a)); }

    uint32_t state_ = 0x12345678u;
    std::vector<uint32_t> draws_;
    int done_ = 0;
    uint32_t done_fp_ = 0, done_gp_ = 0;
};

// --- Handlers --------------------------------------------------------------------------

TEST_F(EffectHandlerTest, ALifetimeOfNMovesOnNVisitsAndIsFreedOnTheNext) {
    // With lifetime 0 the first visit already frees the record instead of moving it.
    particle(0, 1, 0, 100000, 50);
    handle(0);
    EXPECT_TRUE(is_free(0));

    particle(1, 1, 2, 100000, 50);
    w16(effect(1) + 20, 7);
    // Visits 1 and 2 move the record by 50 in height and 7 in x and bring the lifetime from 2 to 1
    // to 0. A record at 0 is still alive until its next visit.
    for (int n = 1; n <= 2; ++n) {
        handle(1);
        EXPECT_EQ(r32s(effect(1) + 12), 100000 + 50 * n);
        EXPECT_EQ(r32s(effect(1) + 4), 7 * n);
        EXPECT_EQ(r8(effect(1) + 1), static_cast<uint32_t>(2 - n));
    }
    handle(1);
    EXPECT_TRUE(is_free(1));
}

TEST_F(EffectHandlerTest, FrameBytesWrapPerKind) {
    struct Row {
        uint32_t kind, start, expected;
    };
    // Kind 10 steps by 2 and wraps at 64 (63 + 2 gives 1), kind 11 steps by 1 and wraps at 40,
    // kinds 1 and 14 step by 2 and wrap as a byte (255 + 2 gives 1), and kind 7 steps by 1.
    for (const Row& r : {Row{10, 63, 1}, Row{10, 10, 12}, Row{11, 39, 0}, Row{1, 254, 0}, Row{1, 255, 1},
                         Row{14, 254, 0}, Row{7, 3, 4}}) {
        SCOPED_TRACE(r.kind * 1000 + r.start);
        particle(0, r.kind, 5, 100000, 0);
        w8(effect(0) + 24, r.start);
        handle(0);
        EXPECT_EQ(r8(effect(0) + 24), r.expected);
    }
    particle(0, 15, 5, 0x00050000, 0);
    // Kind 15 takes its frame from its position, not from the previous frame: x has 3 and the
    // height 5 in the upper half, which makes the expected 8.
    w32(effect(0) + 4, 0x00030000);
    handle(0);
    EXPECT_EQ(r8(effect(0) + 24), 8u);
    // Flip-books step by +26 and count their lifetime.
    w8(effect(1), 12);
    // With lifetime 1 the flip-book shows one more frame, 250 + 9 = 259, kept as 3, and the second
    // visit frees it.
    w8(effect(1) + 1, 1);
    w8(effect(1) + 24, 250);
    w8(effect(1) + 26, 9);
    handle(1);
    EXPECT_EQ(r8(effect(1) + 24), 3u);
    handle(1);
    EXPECT_TRUE(is_free(1));
}

TEST_F(EffectHandlerTest, Kind11KeepsItsVelocityBelowMinus288ButStillFalls) {
    // Gravity 16 would make the velocity -296, which is past the limit, so it is not stored. The
    // move still uses it, which is why each visit lowers the height by 296 while +16 stays at
    // -280.
    particle(0, 11, 9, 500000, -280, 16);
    handle(0);
    EXPECT_EQ(s16(effect(0) + 16), -280);
    EXPECT_EQ(r32s(effect(0) + 12), 500000 - 296);
    handle(0);
    EXPECT_EQ(s16(effect(0) + 16), -280);
    EXPECT_EQ(r32s(effect(0) + 12), 500000 - 592);
    // Kind 10 has no such clamp.
    particle(1, 10, 9, 500000, -280, 16);
    handle(1);
    EXPECT_EQ(s16(effect(1) + 16), -296);
    // -288 itself is stored, -289 is not.
    particle(2, 11, 9, 500000, -272, 16);
    handle(2);
    EXPECT_EQ(s16(effect(2) + 16), -288);
    EXPECT_EQ(r32s(effect(2) + 12), 500000 - 288);
    particle(2, 11, 9, 500000, -273, 16);
    handle(2);
    EXPECT_EQ(s16(effect(2) + 16), -273);
    EXPECT_EQ(r32s(effect(2) + 12), 500000 - 289);
}

// The record is put so that its move ends at a height of -1000 whatever the velocity; v = -700,
// for example, starts from -300. Touching the floor sets the height to 0 and turns the velocity
// into half its size upwards.
TEST_F(EffectHandlerTest, BounceHalvesTheVelocitiesAndShortensASlowRebound) {
    struct Row {
        int32_t v, rebound;
        uint32_t life;
        uint32_t start = 31;  // the lifetime step takes one off first
    };
    // A rebound of 384 shortens the lifetime, 385 does not; a lifetime already below 12 stays.
    for (const Row& r : {Row{-700, 350, 12}, Row{-800, 400, 30}, Row{-768, 384, 12}, Row{-770, 385, 30},
                         Row{-700, 350, 11, 12}}) {
        SCOPED_TRACE(r.v);
        particle(0, 1, r.start, -1000 - r.v, r.v);
        // Odd velocities of both signs show that halving is an arithmetic shift: 301 gives 150,
        // and -301 gives -151 rather than -150.
        w16(effect(0) + 20, 301);
        w16(effect(0) + 22, static_cast<uint32_t>(-301));
        w32(effect(0) + 4, 1000);
        handle(0);
        EXPECT_EQ(r32s(effect(0) + 12), 0);
        EXPECT_EQ(s16(effect(0) + 20), 150);
        EXPECT_EQ(s16(effect(0) + 22), -151);
        EXPECT_EQ(s16(effect(0) + 16), r.rebound);
        EXPECT_EQ(r8(effect(0) + 1), r.life);
        EXPECT_EQ(r32s(effect(0) + 4), 1150);  // moved by the halved velocity
    }
    // Far below the floor the record is freed; exactly at -262144 it still bounces.
    particle(1, 1, 30, -262145, 0);
    handle(1);
    EXPECT_TRUE(is_free(1));
    particle(1, 2, 30, -262144, 0);
    handle(1);
    EXPECT_EQ(r32s(effect(1) + 12), 0);
    // Kinds 9 and up never meet the floor.
    particle(2, 9, 30, -500, -10);
    handle(2);
    EXPECT_EQ(r32s(effect(2) + 12), -510);
}

TEST_F(EffectHandlerTest, ArenaFloorsLeaveStripsWithoutAFloor) {
    struct Row {
        uint32_t stage, depth;
        bool floor;
    };
    // In arena 15 there is floor at depths 296 and 359 but none at 295 and 360; in arena 17 there
    // is floor at 1148 and none at 1149. Arena 9 has floor even at 5000.
    for (const Row& r : {Row{15, 300, true}, Row{15, 296, true}, Row{15, 295, false}, Row{15, 359, true},
                         Row{15, 360, false}, Row{17, 1148, true}, Row{17, 1149, false}, Row{9, 5000, true}}) {
        SCOPED_TRACE(r.stage * 10000 + r.depth);
        w8(kStageByte, r.stage);
        w16(kSequenceCount, 1);
        particle(0, 7, 30, -100, -10);
        // The depth in the rows is in whole units, and the record keeps eight fraction bits below
        // them.
        w32(effect(0) + 8, r.depth * 256);
        handle(0);
        // With a floor the height is set to 0; without one the record simply falls on, from -100
        // by -10 to -110.
        EXPECT_EQ(r32s(effect(0) + 12), r.floor ? 0 : -110);
    }
}

TEST_F(EffectHandlerTest, Arena17HoldsKinds1And2BehindTheDepthLimitWhileNoHitIsCounted) {
    struct Row {
        uint32_t kind, count;
        int32_t depth, expected;
        uint32_t stage = 17;
    };
    // A record of kind 1 or 2 that lands short of 0x42000 is moved up to it, and one at 0x42001 is
    // left alone. A counted hit, another kind, or a neighbouring arena (16 or 18) each switch the
    // limit off.
    for (const Row& r : {Row{2, 0, 0x41000, 0x42000}, Row{1, 0, 0x42000, 0x42000}, Row{2, 0, 0x42001, 0x42001},
                         Row{2, 1, 0x41000, 0x41000}, Row{7, 0, 0x41000, 0x41000}, Row{1, 0, 0x41000, 0x41000, 16},
                         Row{2, 0, 0x41000, 0x41000, 18}}) {
        SCOPED_TRACE(r.kind * 10 + r.count + 1000 * r.stage);
        w8(kStageByte, r.stage);
        w16(kSequenceCount, r.count);
        particle(0, r.kind, 30, 1000, 0);
        // Starts 5 short and moves by 5, so the limit is seen to act on the depth after the move
        // and not on the one before it.
        w32(effect(0) + 8, static_cast<uint32_t>(r.depth - 5));
        w16(effect(0) + 22, 5);
        handle(0);
        EXPECT_EQ(r32s(effect(0) + 8), r.expected);
    }
}

TEST_F(EffectHandlerTest, DampingLooksAtTheXVelocityOnly) {
    struct Row {
        uint32_t kind;
        int32_t vx, vz, ex, ez;
    };
    // Damping takes a 32nd off by arithmetic shift: 64 loses 2, 100 loses 3, and -100 loses -4 and
    // becomes -96. Both velocities are damped or neither is: z = 1000 stays whole because x is
    // only 63.
    for (const Row& r : {Row{10, 64, 100, 62, 97}, Row{11, -64, 100, -64, 100}, Row{15, -65, -100, -62, -96},
                         Row{10, 63, 1000, 63, 1000}, Row{1, 640, 640, 640, 640}}) {
        SCOPED_TRACE(r.vx);
        particle(0, r.kind, 30, 100000, 0);
        w32(effect(0) + 4, 0);
        w16(effect(0) + 20, static_cast<uint32_t>(r.vx));
        w16(effect(0) + 22, static_cast<uint32_t>(r.vz));
        handle(0);
        EXPECT_EQ(s16(effect(0) + 20), r.ex);
        EXPECT_EQ(s16(effect(0) + 22), r.ez);
        EXPECT_EQ(r32s(effect(0) + 4), r.vx);  // moved before the damping
    }
}

TEST_F(EffectHandlerTest, BallisticRecordsFlyWithoutFloorOrLimit) {
    w8(kStageByte, 17);
    // The height lies below -262144, where a kind 1 record would be freed, and the arena is one
    // with a depth limit. Neither applies to kind 14, which just adds gravity to its fall and
    // moves.
    particle(0, 14, 3, -300000, -100, 20);
    w16(effect(0) + 20, 5);
    w16(effect(0) + 22, static_cast<uint32_t>(-7));
    handle(0);
    EXPECT_EQ(s16(effect(0) + 16), -120);
    EXPECT_EQ(r32s(effect(0) + 12), -300120);
    EXPECT_EQ(r32s(effect(0) + 4), 5);
    EXPECT_EQ(r32s(effect(0) + 8), -7);
}

TEST_F(EffectHandlerTest, HomingLimitFollowsTheListPositionAndKeepsVelocitiesAtIt) {
    // The limit depends on the record's place in the list, not on its contents, and index 4 has
    // the same limit as index 0.
    const int32_t limits[5] = {2048, 1536, 1024, 2560, 2048};
    w32(slot(1) + 12, 1000000);  // target far above: accelerate upwards
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const uint32_t e = effect(i);
        const int32_t l = limits[i];
        w8(e, 16);
        w8(e + 1, 0);
        w32(e + 12, 0);
        // Homing moves with the old velocity first and accelerates by 64 afterwards. For limit
        // 2048 the record starts at 1984 and rises to 1984; the velocity then reaches 2048, and
        // the next visit moves it to 4032.
        w16(e + 16, static_cast<uint32_t>(l - 64));
        handle(i);
        EXPECT_EQ(s16(e + 16), l);  // reaching the limit exactly is allowed
        EXPECT_EQ(r32s(e + 12), l - 64);
        handle(i);
        EXPECT_EQ(s16(e + 16), l);  // beyond it the velocity stays
        EXPECT_EQ(r32s(e + 12), 2 * l - 64);
    }
}

TEST_F(EffectHandlerTest, HomingSteersEachAxisTowardsTheOpponentAndEndsAt71) {
    const uint32_t e = effect(0);
    w8(e, 16);
    w8(e + 1, 1);  // owner player 2: the target is player 1
    w32(slot(0) + 4, 500);
    w32(slot(0) + 8, static_cast<uint32_t>(-500));
    w32(slot(0) + 12, 0);
    w32(e + 4, 0);
    w32(e + 8, 0);
    w32(e + 12, 10);
    w16(e + 20, 3);
    // Each axis gets 64 towards the target by the sign of the difference alone: x goes from 3 to
    // 67, depth to -64, and height, 10 above the target, to -64. The x position moves by the old
    // 3.
    handle(0);
    EXPECT_EQ(s16(e + 20), 67);
    EXPECT_EQ(s16(e + 22), -64);
    EXPECT_EQ(s16(e + 16), -64);
    EXPECT_EQ(r32s(e + 4), 3);
    // The byte at +144 of either player ends the homing once it reaches 71, whichever of the two
    // owns the record.
    for (uint32_t p = 0; p < 2; ++p) {
        w8(ext(p) + 144, 70);
        handle(0);
        EXPECT_FALSE(is_free(0));
        w8(ext(p) + 144, 71);
        handle(0);
        EXPECT_TRUE(is_free(0));
        w8(ext(p) + 144, 0);
        // The record was just freed, so the kind has to be written again or the next round would
        // run another handler. The owner byte stays 0, which makes player 2 the target from then
        // on.
        w8(e, 16);
    }
}

// Ties a kind 3 record to the object in slot 5 through the byte at +1. Record and owner both start
// at level 2, so the record neither fades nor is freed unless a test changes a level.
class OrbitTest : public EffectHandlerTest {
protected:
    void SetUp() override {
        EffectHandlerTest::SetUp();
        w32(owner_ + 4, 0x10000);
        w32(owner_ + 8, 0x20000);
        w32(owner_ + 12, 0x3000);
        w8(owner_ + 243, 2);
        w8(e_, 3);
        w8(e_ + 1, 5);
        w8(e_ + 2, 2);
    }
    const uint32_t owner_ = slot(5);
    const uint32_t e_ = effect(0);
};

TEST_F(OrbitTest, RadiusCyclesWhileTheOwnerGrowsAndShrinksToBelow33Otherwise) {
    // With +150 set the radius drops by 1 per visit from 252 to 192, which takes 60 visits. At 192
    // it jumps up by 5 to 197 and starts down again.
    w8(owner_ + 150, 1);
    w8(e_ + 21, 252);
    std::vector<uint32_t> seen;
    for (int n = 0; n < 64; ++n) {
        handle(0);
        seen.push_back(r8(e_ + 21));
    }
    EXPECT_EQ(seen[0], 251u);
    EXPECT_EQ(seen[59], 192u);
    EXPECT_EQ(seen[60], 197u);
    EXPECT_EQ(seen[61], 196u);
    // With +150 clear the radius shrinks by 4 while it is at least 33: 41, 37, 33, 29. At 29 it
    // stops, so the record stays near its owner instead of vanishing.
    w8(owner_ + 150, 0);
    w8(e_ + 21, 41);
    for (uint32_t expected : {37u, 33u, 29u, 29u}) {
        handle(0);
        EXPECT_EQ(r8(e_ + 21), expected);
    }
    EXPECT_EQ(r8(e_ + 2), 2u);
}

TEST_F(OrbitTest, ALevelAboveTheOwnersFadesAndAFadeFromRadius0Frees) {
    w8(e_ + 21, 3);
    // The record's level 2 is now above the owner's 1, so the handler sets bit 7 of the level
    // byte, giving 0x82, which marks the record as fading. From the next visit on the radius falls
    // by 1.
    w8(owner_ + 243, 1);
    handle(0);
    EXPECT_EQ(r8(e_ + 2), 0x82u);
    EXPECT_EQ(r8(e_ + 21), 3u);  // below 33: the radius stays on that frame
    for (uint32_t expected : {2u, 1u, 0u}) {
        handle(0);
        EXPECT_EQ(r8(e_ + 21), expected);
    }
    // Radius 0 is still a live frame; the record is freed on the visit that finds the radius
    // already at 0.
    handle(0);
    EXPECT_TRUE(is_free(0));
}

TEST_F(OrbitTest, PlacesTheRecordAroundItsOwnerAtTheSpinAndPhase) {
    w8(owner_ + 150, 1);
    w8(owner_ + 140, 0x11);
    w8(e_ + 21, 100);  // grows to 105
    w8(e_ + 20, 10);   // phase
    w32(kFightFrameCounter, 0x00000207);
    handle(0);
    // The low byte of the frame counter is inverted, so the angle runs backwards as time goes on:
    // 7 becomes 248, times 3 is 744, plus the phase 10 is 754, which is angle 242 after masking.
    const int32_t spin = 3 * (0x07 ^ 0xFF);
    const auto [dx, dz] = rotate_model(105 * 256, (spin + 10) & 0xFF);
    EXPECT_EQ(r32s(e_ + 4), 0x10000 + dx);
    EXPECT_EQ(r32s(e_ + 8), 0x20000 + dz);
    // The owner's byte at +140 is copied with bit 7 set: 0x11 becomes 0x91.
    EXPECT_EQ(r8(e_ + 3), 0x91u);
    EXPECT_EQ(r8(e_ + 24), 63u);
    // Owner level 6 doubles the frame byte; a fading record spins at 20.
    w8(owner_ + 243, 6);
    w8(e_ + 2, 0x82);
    handle(0);
    // The doubled frame byte is 14, inverted 241, so the angle is (20 x 241 + 10) & 0xFF = 222. A
    // fading radius loses 1 even though the owner still grows, hence 104 after 105.
    const auto [fx, fz] = rotate_model(104 * 256, (20 * ((0x0E) ^ 0xFF) + 10) & 0xFF);
    EXPECT_EQ(r32s(e_ + 4), 0x10000 + fx);
    EXPECT_EQ(r32s(e_ + 8), 0x20000 + fz);
}

TEST_F(OrbitTest, PhaseStepsByTwoTowardsTheTableOnlyWhenClose) {
    w8(kOrbitPhaseTable - 1 + 2 + 8 * 2, 20);
    w8(e_ + 21, 40);
    w8(e_ + 20, 15);
    std::vector<uint32_t> seen;
    for (int n = 0; n < 5; ++n) {
        handle(0);
        seen.push_back(r8(e_ + 20));
    }
    // The phase moves in steps of 2, so from 15 it can never land on 20. It passes to 21 and then
    // swings between 19 and 21 instead of settling.
    EXPECT_EQ(seen, (std::vector<uint32_t>{17, 19, 21, 19, 21}));
    w8(e_ + 21, 100);  // far out: no steering
    w8(e_ + 20, 15);
    handle(0);
    EXPECT_EQ(r8(e_ + 20), 15u);
    // The radius as stored after its shrink by 4: 64 steers, 65 does not.
    for (const auto& [radius, phase] : {std::pair{68u, 17u}, std::pair{69u, 15u}}) {
        w8(e_ + 21, radius);
        w8(e_ + 20, 15);
        handle(0);
        EXPECT_EQ(r8(e_ + 20), phase) << radius;
    }
}

TEST_F(OrbitTest, HeightFollowsTheTargetByAnEighthPlusTheBob) {
    struct Row {
        uint32_t counter_half, phase, bob;
    };
    w8(owner_ + 150, 1);
    w8(e_ + 21, 100);
    // The bob is a triangle wave over half the counter plus the phase, 32 per step: 254 / 2 = 127
    // gives 127 x 32 = 4064, 128 mirrors back to 127, and 255 mirrors to 0.
    for (const Row& r : {Row{254, 0, 4064}, Row{256, 0, 4064}, Row{2 * 255, 0, 0}, Row{0, 127, 4064}, Row{2, 254, 0}}) {
        SCOPED_TRACE(r.counter_half * 1000 + r.phase);
        // The counter is a big-endian word, so its low half is at +2.
        w16(kFightFrameCounter + 2, r.counter_half);
        w8(e_ + 20, r.phase);
        const uint32_t target = 0x3000 + 0x1800 + 0x1000;  // +44 bit 0 clear
        // Starting the base at its target keeps it from moving, so whatever +12 holds beyond the
        // target is the bob alone.
        w32(e_ + 16, target);
        handle(0);
        EXPECT_EQ(r32(e_ + 16), target);
        EXPECT_EQ(r32(e_ + 12), target + r.bob);
    }
    // The base moves by an eighth of the way; bit 0 of +44 and fading change the target.
    w16(kFightFrameCounter + 2, 2 * 255);
    w8(e_ + 20, 0);
    w8(owner_ + 44, 1);
    w32(e_ + 16, 0);
    handle(0);
    // From base 0 the first step is an eighth of 0x4800, which is 0x900. The frame counter and
    // phase above were chosen to make the bob 0.
    EXPECT_EQ(r32(e_ + 16), (0x3000u + 0x1800u) >> 3);
    w8(e_ + 2, 0x82);
    w32(e_ + 16, 0);
    handle(0);
    // Bit 0 of +44 is still set here, so the 0x1000 part is missing while fading adds 0x7F00: an
    // eighth of 0xC700 is 0x18E0.
    EXPECT_EQ(r32(e_ + 16), (0x3000u + 0x1800u + 0x7F00u) >> 3);
}

// --- Spawning --------------------------------------------------------------------------

class EffectSpawnTest : public EffectHandlerTest {
protected:
    // Parameter record `index`: spread, scale, offset, count, gravity, lifetime.
    void params(uint32_t index, std::array<uint32_t, 6> b) {
        // Parameter records are six bytes each without padding, so record 7 starts at offset 42.
        for (uint32_t k = 0; k < 6; ++k) w8(kEffectSpawnParamTable + 6 * index + k, b[k]);
    }
    // A nonzero kind byte is all that marks a record as used; kind 9 here merely fills the place.
    void use_all_but(std::vector<uint32_t> free_ones) {
        for (uint32_t i = 0; i < 200; ++i) w8(effect(i), 9);
        for (uint32_t i : free_ones) w8(effect(i), 0);
    }
    // What a fill writes, from the draws it took (draw 1 only with lifetime 20).
    struct Given {
        // The inputs of one fill, from which every byte of a record can be worked out together
        // with its draws. The fields t5, t6 and t7 are named after the registers whose bytes end
        // up in the record.
        uint32_t kind, life, gravity, scale, t5, t6, t7;
        int32_t offset, base, spread, cx, cz, x, depth, height;
    };
    void expect_record(uint32_t index, const Given& g, const uint32_t* d) const {
        SCOPED_TRACE(index);
        const uint32_t e = effect(index);
        // Lifetime 20 is a special value that takes one draw of its own before the others.
        // Skipping that draw lets the rest of the check read the same three positions in both
        // cases.
        const uint32_t* d2 = g.life == 20 ? d + 1 : d;
        EXPECT_EQ(r8(e), g.kind);
        EXPECT_EQ(r8(e + 1), g.life == 20 ? 20 + (d[0] & 15) : g.life & 0xFF);
        EXPECT_EQ(r8(e + 2), 0u);
        // Bit 0 of the draw chooses between the two low bytes of t5: with 0x0A0B an odd draw gives
        // 0x0A and an even one 0x0B.
        EXPECT_EQ(r8(e + 3), (d2[0] & 1) ? (g.t5 >> 8) & 0xFF : g.t5 & 0xFF);
        EXPECT_EQ(r32s(e + 4), g.x);
        EXPECT_EQ(r32s(e + 8), g.depth);
        EXPECT_EQ(r32s(e + 12), g.height);
        const int64_t r = d2[0] & 0xFF;
        // The same draw that chose the byte at +3 also gives the vertical velocity through its low
        // byte. With scale 2, offset -5 and base 0, a byte of 100 gives (100 - 5) x 2 = 190.
        EXPECT_EQ(r16(e + 16), static_cast<uint32_t>((r + g.offset) * static_cast<int64_t>(g.scale) + g.base) & 0xFFFF);
        EXPECT_EQ(r16(e + 18), g.gravity & 0xFFFF);
        // The byte is centred on 128 before the spread is applied. With spread 3 and centre 40 a
        // byte of 0 gives -384 + 40 = -344, and 128 gives exactly the centre.
        EXPECT_EQ(r16(e + 20), static_cast<uint32_t>((static_cast<int64_t>(d2[1] & 0xFF) - 128) * g.spread + g.cx) & 0xFFFF);
        EXPECT_EQ(r16(e + 22), static_cast<uint32_t>((static_cast<int64_t>(d2[2] & 0xFF) - 128) * g.spread + g.cz) & 0xFFFF);
        EXPECT_EQ(r8(e + 24), g.t6 & 0xFF);
        EXPECT_EQ(r8(e + 25), (g.t6 >> 8) & 0xFF);
        EXPECT_EQ(r8(e + 26), (g.t6 >> 16) & 0xFF);
        // Bit 1 of the same draw chooses between t7 and the top byte of t6. With 0x02000000 and 2,
        // as most cases here pass, both choices give 2.
        EXPECT_EQ(r8(e + 27), (d2[0] & 2) ? g.t7 & 0xFF : g.t6 >> 24);
    }
    // Strength goes in s6, the position in t2, t3 and t4 as x, depth and height, and the centres
    // of the two sideways velocities in t9 and k0.
    void spawn_at_strength(int32_t strength) {
        ctx_.s6 = strength;
        ctx_.t2 = 100;
        ctx_.t3 = 200;
        ctx_.t4 = 300;
        ctx_.t5 = 0x0A0B;
        ctx_.t9 = 40;
        ctx_.k0 = -40;
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(kSpawn);
    }
};

TEST_F(EffectSpawnTest, StrengthSelectsTheParameterRecordFrom896Up) {
    params(7, {3, 2, static_cast<uint32_t>(-5), 2, 30, 9});
    params(8, {1, 1, 0, 1, 20, 11});
    params(12, {6, 4, 1, 3, 5, 13});
    struct Row {
        int32_t strength;
        uint32_t index, count;
    };
    // The strength is raised to at least 896 and divided by 128: 895 and -5000 both use record 7,
    // 1023 still does, 1024 uses record 8 and 1536 record 12.
    for (const Row& r : {Row{0, 7, 2}, Row{-5000, 7, 2}, Row{895, 7, 2}, Row{1023, 7, 2}, Row{1024, 8, 1},
                         Row{1536, 12, 3}}) {
        SCOPED_TRACE(r.strength);
        // The list is emptied for each case so that the fill starts at record 0 again and the
        // draws line up with the records.
        for (uint32_t a = kEffectList; a < kEffectListEnd; a += 4) w32(a, 0);
        draws_.clear();
        spawn_at_strength(r.strength);
        EXPECT_EQ(draws_.size(), 3 * r.count);
        for (uint32_t i = 0; i < r.count; ++i) {
            const uint32_t life = r8(kEffectSpawnParamTable + 6 * r.index + 5);
            const Given g{1, life, r8(kEffectSpawnParamTable + 6 * r.index + 4), r8(kEffectSpawnParamTable + 6 * r.index + 1),
                          0x0A0B, 0x02000000, 2, static_cast<int8_t>(r8(kEffectSpawnParamTable + 6 * r.index + 2)), 0,
                          static_cast<int32_t>(r8(kEffectSpawnParamTable + 6 * r.index)), 40, -40, 100, 200, 300};
            expect_record(i, g, &draws_[3 * i]);
        }
        EXPECT_EQ(r8(effect(r.count)), 0u);
        // The walk leaves a0 just past the last record filled and s4 at the number still owed. The
        // return address is kept at kHitListEnd during the spawn, and s6 ends up holding the
        // spread byte.
        EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), effect(r.count));
        EXPECT_EQ(ctx_.s4, 0);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
        EXPECT_EQ(r32(kHitListEnd), kCaller);
        EXPECT_EQ(ctx_.s6, static_cast<int32_t>(r8(kEffectSpawnParamTable + 6 * r.index)));
    }
    // The walk ends at the list's end whatever s5 held: one free record at the end takes one of two.
    use_all_but({199});
    // A pattern behind the list shows any write past its end. Record 7 asks for two records but
    // only one is free, so s4 must come back as 1.
    for (uint32_t a = kEffectListEnd; a < kEffectListEnd + 2 * kEffectEntrySize; a += 4) w32(a, 0x5A5A5A5Au);
    draws_.clear();
    ctx_.s5 = 0;
    spawn_at_strength(0);
    EXPECT_EQ(draws_.size(), 3u);
    EXPECT_EQ(r8(effect(199)), 1u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), kEffectListEnd);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.s5), kEffectListEnd);
    EXPECT_EQ(ctx_.s4, 1);
    for (uint32_t a = kEffectListEnd; a < kEffectListEnd + 2 * kEffectEntrySize; a += 4) EXPECT_EQ(r32(a), 0x5A5A5A5Au) << std::hex << a;
}

TEST_F(EffectSpawnTest, Lifetime20IsDrawnAndTakesFourDraws) {
    params(7, {2, 1, 0, 5, 8, 20});
    // 900 / 128 is 7, so this uses record 7. Five records at four draws each make the 20 draws.
    spawn_at_strength(900);
    ASSERT_EQ(draws_.size(), 20u);
    for (uint32_t i = 0; i < 5; ++i) {
        const Given g{1, 20, 8, 1, 0x0A0B, 0x02000000, 2, 0, 0, 2, 40, -40, 100, 200, 300};
        expect_record(i, g, &draws_[4 * i]);
        // The lifetime is 20 plus the low four bits of the first draw, so it lies between 20 and
        // 35.
        EXPECT_GE(r8(effect(i) + 1), 20u);
        EXPECT_LE(r8(effect(i) + 1), 35u);
    }
}

TEST_F(EffectSpawnTest, CountZeroFillsEveryFreeRecordOnlyWhenTheFirstIsFree) {
    ctx_.s4 = 0;
    ctx_.a0 = static_cast<int32_t>(effect(0));
    ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
    ctx_.s2 = 9;
    ctx_.k1 = 2;
    w8(effect(0), 4);
    // The inner entries skip the step that stores the return address, so it has to be in place
    // before the run.
    w32(kHitListEnd, kCaller);
    run(kSpawnWalk);
    EXPECT_TRUE(draws_.empty());
    // The count is looked at after each record, used or filled. The first record is in use, the
    // walk steps past it, finds 0 still owed and stops.
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), effect(1));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);

    w8(effect(0), 0);
    w8(effect(17), 4);
    ctx_.s4 = 0;
    ctx_.a0 = static_cast<int32_t>(effect(0));
    run(kSpawnWalk);
    EXPECT_EQ(draws_.size(), 3u * 199u);
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(r8(effect(i)), i == 17 ? 4u : 2u) << i;
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), kEffectListEnd);
    // Filling the first record takes the count from 0 to -1, so it never meets 0 again and the
    // walk goes on to the end: 199 free records leave -199.
    EXPECT_EQ(ctx_.s4, -199);
}

TEST_F(EffectSpawnTest, OneFreeRecordAtTheEndTakesOneOfFive) {
    use_all_but({199});
    params(9, {1, 1, 0, 9, 1, 7});
    ctx_.s6 = static_cast<int32_t>(kEffectSpawnParamTable + 6 * 9);
    // The count comes from s4, not from the record, whose own count byte is 9. Lifetime and scale
    // are loaded from the record, which is why s2 ends as 7 and s7 as 1.
    ctx_.s4 = 5;
    ctx_.a0 = static_cast<int32_t>(effect(0));
    ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
    ctx_.k1 = 3;
    w32(kHitListEnd, kCaller);
    run(kSpawnParams);
    EXPECT_EQ(draws_.size(), 3u);
    EXPECT_EQ(r8(effect(199)), 3u);
    EXPECT_EQ(r8(effect(199) + 1), 7u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), kEffectListEnd);
    EXPECT_EQ(ctx_.s4, 4);
    EXPECT_EQ(ctx_.s2, 7);
    EXPECT_EQ(ctx_.s7, 1);
}

TEST_F(EffectSpawnTest, SetupWithoutScaleGivesTheBaseVelocityExactly) {
    w8(effect(0), 5);
    // Both set-ups fill one record per call. The alternative one replaces the kind in k1 by 1,
    // while the other keeps the 12 given.
    for (uint32_t alt : {0u, 1u}) {
        SCOPED_TRACE(alt);
        draws_.clear();
        ctx_.k1 = 12;
        ctx_.s2 = 40;
        ctx_.s3 = 3;
        ctx_.s7 = 0;
        ctx_.t8 = 0;
        ctx_.t1 = -1234;
        ctx_.t2 = 1, ctx_.t3 = 2, ctx_.t4 = 3;
        ctx_.t5 = 0x0606;
        ctx_.t9 = 77;
        ctx_.k0 = -77;
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(alt != 0 ? kSetupAlt : kSetup);
        ASSERT_EQ(draws_.size(), 3u);
        // Record 0 is in use, so the first run fills record 1 and the second finds the next free
        // one, record 2.
        const uint32_t e = effect(1 + alt);
        EXPECT_EQ(r8(e), alt != 0 ? 1u : 12u);
        // With scale 0 the random part of the vertical velocity vanishes and the base in t1 is
        // left exactly as given.
        EXPECT_EQ(s16(e + 16), -1234);
        EXPECT_EQ(s16(e + 20), 77);
        EXPECT_EQ(s16(e + 22), -77);
        EXPECT_EQ(r8(e + 3), 6u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
        EXPECT_EQ(r8(effect(2 + alt)), 0u);
    }
}

TEST_F(EffectSpawnTest, BetweenQueuesSound11WhileTheQueueHasRoom) {
    params(12, {2, 1, 0, 2, 0, 9});
    params(18, {2, 1, 0, 3, 0, 9});
    const uint32_t a = slot(4);
    w32(a + 12, 1000);
    w8(a + 142, 0x21);
    // The count is compared as a signed word: a count of -1 stores the sound just before
    // the queue and leaves the count at 0.
    const struct {
        uint32_t count, want_count, at;
        // The queue takes ten words. With 9 waiting, the sound goes to offset 36 and the count
        // becomes 10; with 10 waiting it is dropped, but the effect records are spawned all the
        // same.
        bool queued;
    } rows[] = {
        {9, 10, kSoundRequestQueue + 36, true},
        {10, 10, kSoundRequestQueue + 36, false},
        {0xFFFFFFFFu, 0, kSoundRequestQueue - 4, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        for (uint32_t x = kEffectList; x < kEffectListEnd; x += 4) w32(x, 0);
        draws_.clear();
        w32(kSoundRequestCount, r.count);
        // Clearing starts one word before the queue because the last row stores there.
        for (uint32_t x = kSoundRequestQueue - 4; x < kSoundRequestQueue + 40; x += 4) w32(x, 0);
        ctx_.fp = static_cast<int32_t>(a);
        ctx_.v1 = static_cast<int32_t>(a);
        ctx_.s1 = 5000;
        ctx_.s2 = -6000;
        ctx_.t9 = 0x1234;  // both velocity centres are set to 0 on the way in
        ctx_.k0 = -0x777;
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(kBetween);
        EXPECT_EQ(r32(kSoundRequestCount), r.want_count);
        for (uint32_t x = kSoundRequestQueue - 4; x < kSoundRequestQueue + 40; x += 4) {
            EXPECT_EQ(r32(x), r.queued && x == r.at ? 11u : 0u) << std::hex << x;
        }
        // The object with itself: strength 1536 (index 12, two records), its own height and byte.
        ASSERT_EQ(draws_.size(), 6u);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(r32s(effect(i) + 4), 5000);
            EXPECT_EQ(r32s(effect(i) + 8), -6000);
            EXPECT_EQ(r32s(effect(i) + 12), 1000);
            EXPECT_EQ(r8(effect(i) + 3), 0x21u);
        }
        EXPECT_EQ(r8(effect(2)), 0u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
    }
    // Two strong objects: capped at 2368 (index 18); the mean height; byte +3 from either.
    const uint32_t b = slot(6);
    // 1500 + 1500 = 3000 is cut to 2368, and 2368 / 128 gives 18. The heights 1000 and -3001 add
    // up to -2001, which an arithmetic shift halves to -1001.
    w16(a + 132, 1500);
    w16(b + 132, 1500);
    w32(b + 12, static_cast<uint32_t>(-3001));
    w8(b + 142, 0x43);
    w32(kSoundRequestCount, 0);
    for (uint32_t x = kEffectList; x < kEffectListEnd; x += 4) w32(x, 0);
    draws_.clear();
    ctx_.fp = static_cast<int32_t>(a);
    ctx_.v1 = static_cast<int32_t>(b);
    ctx_.t9 = 0x1234;
    ctx_.k0 = -0x777;
    run(kBetween);
    ASSERT_EQ(draws_.size(), 9u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r32s(effect(i) + 12), -1001);
        EXPECT_EQ(r8(effect(i) + 3), (draws_[3 * i] & 1) ? 0x43u : 0x21u);
        // With spread 2 and centre 0 the velocity is (byte - 128) x 2. The leftover values in t9
        // and k0 must not show up in it.
        EXPECT_EQ(s16(effect(i) + 20), static_cast<int32_t>((draws_[3 * i + 1] & 0xFF)) * 2 - 256);
        EXPECT_EQ(s16(effect(i) + 22), static_cast<int32_t>((draws_[3 * i + 2] & 0xFF)) * 2 - 256);
    }
    EXPECT_EQ(r32(kSoundRequestQueue), 11u);
    // The strengths are signed halves: -1000 and 768 make -232, raised to 896 (index 7, one
    // record), where 64536 + 768 would reach the cap (index 18, three).
    params(7, {2, 1, 0, 1, 0, 9});
    // The negative strength is tried on each side, so both halfwords are seen to be read as
    // signed.
    for (const auto& [sa, sb] : {std::pair{-1000, 0}, std::pair{0, -1000}}) {
        SCOPED_TRACE(sa);
        w16(a + 132, static_cast<uint32_t>(sa));
        w16(b + 132, static_cast<uint32_t>(sb));
        for (uint32_t x = kEffectList; x < kEffectListEnd; x += 4) w32(x, 0);
        draws_.clear();
        run(kBetween);
        EXPECT_EQ(draws_.size(), 3u);
        EXPECT_NE(r8(effect(0)), 0u);
        EXPECT_EQ(r8(effect(1)), 0u);
    }
}

using EffectSpawnDeathTest = EffectSpawnTest;

TEST_F(EffectSpawnDeathTest, AWalkOffTheListStopsWithAMessageNamingTheEntry) {
    // This style starts the test again in a fresh process for each expected death, so the lines
    // before the statement run again there and the parent's memory stays as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    w32(kHitListEnd, kCaller);
    ctx_.s4 = 1;
    ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
    // Four bytes into a record is not a record boundary, so a walk from here could step over the
    // end without ever being equal to it.
    ctx_.a0 = static_cast<int32_t>(effect(3) + 4);
    EXPECT_DEATH(run(kSpawnWalk), "effect_spawn_entry_801BA21C.*801D5E40 .*not a walk over the effect list");
    // Starting at the end leaves no record to walk and is refused as well.
    ctx_.a0 = static_cast<int32_t>(kEffectListEnd);
    EXPECT_DEATH(run(kSpawnWalk), "effect_spawn_entry_801BA21C");
    ctx_.a0 = static_cast<int32_t>(effect(0));
    // The end in s5 must be the end of the list. Stopping at record 10 is refused, even though
    // both addresses lie on record boundaries.
    ctx_.s5 = static_cast<int32_t>(effect(10));
    ctx_.s6 = static_cast<int32_t>(kEffectSpawnParamTable + 42);
    EXPECT_DEATH(run(kSpawnParams), "effect_spawn_entry_801BA208.*to 801D5F00");
    // A valid walk from a later record is unchanged.
    ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
    ctx_.a0 = static_cast<int32_t>(effect(198));
    ctx_.k1 = 5;
    run(kSpawnWalk);
    EXPECT_EQ(r8(effect(198)), static_cast<uint32_t>(ctx_.k1) & 0xFF);
}


// Seeded damaged parameter tables and registers: a spawn writes nothing but effect records
// and its return word, whatever the table holds.
TEST_F(EffectSpawnTest, SeededDamagedParametersWriteOnlyEffectRecords) {
    // The seed is fixed, so a failing round comes back with the same number on the next run.
    std::mt19937 rng(0x5A5A);
    constexpr uint32_t kArea = kPlayerExt, kAreaEnd = kPlayerExt + kFightRamAreaBytes;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t a = kEffectSpawnParamTable; a < kEffectSpawnParamTable + 6 * 40; ++a) w8(a, rng());
        // About a third of the words are 0, which leaves a good share of free records among the
        // used ones in every round.
        for (uint32_t a = kArea; a < kAreaEnd; a += 4) w32(a, rng() % 3 == 0 ? 0 : rng());
        std::vector<uint32_t> before;
        // The whole area is copied before the run so that each word outside the effect list can be
        // compared afterwards.
        for (uint32_t a = kArea; a < kAreaEnd; a += 4) before.push_back(r32(a));
        ctx_.t1 = static_cast<int32_t>(rng()), ctx_.t2 = static_cast<int32_t>(rng()), ctx_.t3 = static_cast<int32_t>(rng());
        ctx_.t4 = static_cast<int32_t>(rng()), ctx_.t5 = static_cast<int32_t>(rng()), ctx_.t6 = static_cast<int32_t>(rng());
        ctx_.t7 = static_cast<int32_t>(rng()), ctx_.t9 = static_cast<int32_t>(rng()), ctx_.k0 = static_cast<int32_t>(rng());
        ctx_.k1 = static_cast<int32_t>(rng()), ctx_.s3 = static_cast<int32_t>(rng()), ctx_.s7 = static_cast<int32_t>(rng());
        // Half the rounds put 20 in s2, so that the walk entry, which takes its lifetime from the
        // register, also meets the four-draw case.
        ctx_.t8 = static_cast<int32_t>(rng()), ctx_.s2 = static_cast<int32_t>(rng() % 2 ? 20 : rng());
        ctx_.ra = static_cast<int32_t>(kCaller);
        switch (rng() % 3) {
            case 0:
                // Strengths run from -1000 to 4999, and 4999 / 128 is 39, the last of the 40
                // records filled with random bytes above.
                ctx_.s6 = static_cast<int32_t>(rng() % 6000) - 1000;
                run(kSpawn);
                break;
            case 1:
                ctx_.s6 = static_cast<int32_t>(kEffectSpawnParamTable + 6 * (7 + rng() % 30));
                // Counts from -50 to 249 cover 0, negative counts and more than the list can hold.
                ctx_.s4 = static_cast<int32_t>(rng() % 300) - 50;
                ctx_.a0 = static_cast<int32_t>(effect(rng() % 200));
                ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
                w32(kHitListEnd, kCaller);
                run(kSpawnParams);
                break;
            default:
                ctx_.s6 = static_cast<int32_t>(rng());
                ctx_.s4 = static_cast<int32_t>(rng() % 300) - 50;
                ctx_.a0 = static_cast<int32_t>(effect(rng() % 200));
                ctx_.s5 = static_cast<int32_t>(kEffectListEnd);
                w32(kHitListEnd, kCaller);
                run(kSpawnWalk);
                break;
        }
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
        const uint32_t a0 = static_cast<uint32_t>(ctx_.a0);
        // At least one record is always passed, so a0 must lie beyond the start, no further than
        // the end, and on a 28-byte boundary.
        EXPECT_TRUE(a0 > kEffectList && a0 <= kEffectListEnd && (a0 - kEffectList) % 28 == 0) << std::hex << a0;
        for (uint32_t a = kArea, n = 0; a < kAreaEnd; a += 4, ++n) {
            if (a >= kEffectList && a < kEffectListEnd) continue;
            if (a == kHitListEnd) continue;
            ASSERT_EQ(r32(a), before[n]) << std::hex << a;
        }
    }
}

// --- Pair check ------------------------------------------------------------------------

class PairCheckTest : public EffectSpawnTest {
protected:
    void SetUp() override {
        EffectSpawnTest::SetUp();
        // Records 7 to 18 cover the whole range a strength can reach, from 896 to 2368. One fill
        // each makes one burst equal one effect record.
        for (uint32_t i = 7; i <= 18; ++i) params(i, {1, 1, 0, 1, 0, 9});
        w8(f_, 18);
        w8(o_, 18);
        w32(kSoundRequestCount, 0);
    }
    // Runs the check for F; the number of bursts it spawned.
    uint32_t check() {
        // The list, the marks at +44, +56 and +206 and the sound count are cleared on every call,
        // so whatever a test reads afterwards comes from this run alone.
        for (uint32_t x = kEffectList; x < kEffectListEnd; x += 4) w32(x, 0);
        for (uint32_t s : {f_, o_}) {
            w8(s + 44, 0);
            w8(s + 56, 0);
            w8(s + 206, 0);
        }
        w32(kSoundRequestCount, 0);
        ctx_.fp = static_cast<int32_t>(f_);
        // An arbitrary value that the check must hand back unchanged, along with sp, fp and ra,
        // since its caller goes on using them.
        ctx_.gp = 7;
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(kPairCheck);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.fp), f_);
        EXPECT_EQ(ctx_.gp, 7);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.v1), kObjectSpareRecord);
        // Each burst queues one sound, so with an empty queue at the start the count gives the
        // number of bursts.
        return r32(kSoundRequestCount);
    }
    void place(uint32_t s, int32_t x, int32_t depth, int32_t height) {
        w32(s + 4, static_cast<uint32_t>(x));
        w32(s + 8, static_cast<uint32_t>(depth));
        w32(s + 12, static_cast<uint32_t>(height));
    }
    const uint32_t f_ = slot(3), o_ = slot(9);
};

TEST_F(PairCheckTest, TouchMeasuresTheReachSumAndTheHeightWindow) {
    struct Row {
        int32_t dx, dz, dh;
        bool touch;
    };
    // The reaches add up to 24 units. Differences are shifted down by 8 bits before the test,
    // rounding towards minus infinity: a height of 25 x 256 - 1 counts as 24 and touches, while
    // -24 x 256 - 1 counts as -25 and does not.
    for (const Row& r : {Row{24 * 256, 0, 0, true}, Row{25 * 256, 0, 0, false}, Row{-24 * 256, 0, 0, true},
                         Row{12 * 256, 12 * 256, 0, true}, Row{0, 0, 24 * 256, true}, Row{0, 0, 25 * 256, false},
                         Row{0, 0, 25 * 256 - 1, true}, Row{0, 0, -24 * 256, true}, Row{0, 0, -24 * 256 - 1, false},
                         // 32-bit squares, compared signed: 46340^2 fits, 46341^2 wraps below 0 and touches.
                         Row{46340 * 256, 0, 0, false}, Row{46341 * 256, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.dz << " " << r.dh);
        place(f_, 1000 + r.dx, 2000 + r.dz, 3000 + r.dh);
        place(o_, 1000, 2000, 3000);
        const uint32_t bursts = check();
        EXPECT_EQ(bursts, r.touch ? 1u : 0u);
        EXPECT_EQ(r8(effect(0)), r.touch ? 1u : 0u);
        EXPECT_EQ(r8(f_ + 206), r.touch ? 128u : 0u);
        EXPECT_EQ(r8(o_ + 206), r.touch ? 128u : 0u);
        EXPECT_EQ(r8(f_ + 44), r.touch ? 64u : 0u);
        EXPECT_EQ(r8(o_ + 56), r.touch ? 1u : 0u);
        if (r.touch) {
            // The burst sits halfway between the two objects, and the height is halved by a shift,
            // so an odd sum such as 12399 gives 6199.
            EXPECT_EQ(r32s(effect(0) + 4), 1000 + r.dx / 2);
            EXPECT_EQ(r32s(effect(0) + 12), (6000 + r.dh) >> 1);
        }
    }
}

TEST_F(PairCheckTest, ModesSidesAndSwitchesChooseThePairsTested) {
    place(f_, 0, 0, 0);
    place(o_, 0, 0, 0);
    struct Row {
        uint32_t fmode, omode, fside, oside, o248, f249, o249, f189, o189;
        bool touch;
    };
    // The other object is skipped in modes 20 and 21. For a first object in mode 22 the rows need
    // the other in mode 22, on another side and with +248 clear. Both +249 bytes set rule a pair
    // out, one alone does not. Outside mode 22 two objects of one side may touch unless either has
    // +189 set; on different sides +189 does not matter.
    for (const Row& r : {Row{0, 20, 0, 1, 0, 0, 0, 0, 0, false}, Row{0, 21, 0, 1, 0, 0, 0, 0, 0, false},
                         Row{0, 22, 0, 1, 0, 0, 0, 0, 0, true}, Row{22, 22, 0, 1, 0, 0, 0, 0, 0, true},
                         Row{22, 22, 1, 1, 0, 0, 0, 0, 0, false}, Row{22, 0, 0, 1, 0, 0, 0, 0, 0, false},
                         Row{22, 22, 0, 1, 1, 0, 0, 0, 0, false}, Row{0, 0, 0, 1, 1, 0, 0, 0, 0, true},
                         Row{0, 0, 0, 1, 0, 1, 1, 0, 0, false}, Row{0, 0, 0, 1, 0, 1, 0, 0, 0, true},
                         Row{0, 0, 2, 2, 0, 0, 0, 0, 0, true}, Row{0, 0, 2, 2, 0, 0, 0, 1, 0, false},
                         Row{0, 0, 2, 2, 0, 0, 0, 0, 1, false}, Row{0, 0, 2, 3, 0, 0, 0, 1, 1, true}}) {
        SCOPED_TRACE(testing::Message() << r.fmode << "/" << r.omode << " sides " << r.fside << r.oside << " " << r.o248
                                        << r.f249 << r.o249 << r.f189 << r.o189);
        w8(f_ + 97, r.fmode);
        w8(o_ + 97, r.omode);
        w8(f_ + 84, r.fside);
        w8(o_ + 84, r.oside);
        w8(o_ + 248, r.o248);
        w8(f_ + 249, r.f249);
        w8(o_ + 249, r.o249);
        w8(f_ + 189, r.f189);
        w8(o_ + 189, r.o189);
        EXPECT_EQ(check(), r.touch ? 1u : 0u);
    }
}

TEST_F(PairCheckTest, NoMarkByteSparesOnlyItsOwnObject) {
    place(f_, 0, 0, 0);
    place(o_, 0, 0, 0);
    // The byte at +188 keeps +44 and +56 of its own object untouched. Both objects still get the
    // mark at +206, and the partner is marked in full.
    w8(f_ + 188, 1);
    EXPECT_EQ(check(), 1u);
    EXPECT_EQ(r8(f_ + 44), 0u);
    EXPECT_EQ(r8(f_ + 56), 0u);
    EXPECT_EQ(r8(o_ + 44), 64u);
    EXPECT_EQ(r8(o_ + 56), 1u);
    EXPECT_EQ(r8(f_ + 206), 128u);
    EXPECT_EQ(r8(o_ + 206), 128u);
}

TEST_F(PairCheckTest, AFullSoundQueueStillGivesTheBurstAndOtherHandlersAreIgnored) {
    place(f_, 0, 0, 0);
    place(o_, 0, 0, 0);
    w8(slot(12), 16);
    place(slot(12), 0, 0, 0);
    // The shared check routine would empty the sound queue, so this test sets up its registers
    // itself and counts effect records instead of sounds.
    for (uint32_t x = kEffectList; x < kEffectListEnd; x += 4) w32(x, 0);
    w32(kSoundRequestCount, 10);
    ctx_.fp = static_cast<int32_t>(f_);
    ctx_.ra = static_cast<int32_t>(kCaller);
    run(kPairCheck);
    EXPECT_EQ(r32(kSoundRequestCount), 10u);
    EXPECT_EQ(r8(effect(0)), 1u);
    EXPECT_EQ(r8(effect(1)), 0u);
}

TEST_F(PairCheckTest, Mode11MeasuresAheadAlongTheVelocity) {
    w8(kPairCheckReachTable + 4, 90);  // g = 90: test point 9 frames ahead, burst 99, reach 85
    w8(f_ + 97, 11);
    w8(f_ + 20, 4);
    // The velocity is one unit per frame on each axis, so frames ahead and units of distance are
    // the same number here.
    w16(f_ + 124, 256);
    w16(f_ + 128, static_cast<uint32_t>(-256));
    place(f_, 0, 0, 0);
    // Test point (9 x 256, -9 x 256); O's reach 12: touching at a distance of 97 x 256.
    place(o_, (9 + 97) * 256, -9 * 256, 0);
    EXPECT_EQ(check(), 1u);
    // The burst lies halfway between the point 99 frames ahead and the other object: (99 + 106) x
    // 256 / 2 = 26240 in x. One unit further out, at 98, the pair no longer touches.
    EXPECT_EQ(r32s(effect(0) + 4), (99 * 256 + (9 + 97) * 256) >> 1);
    EXPECT_EQ(r32s(effect(0) + 8), (-99 * 256 - 9 * 256) >> 1);
    place(o_, (9 + 98) * 256, -9 * 256, 0);
    EXPECT_EQ(check(), 0u);
}

// --- Hit-count milestones --------------------------------------------------------------

class MilestoneTest : public EffectSpawnTest {
protected:
    void SetUp() override {
        EffectSpawnTest::SetUp();
        // Entry 6 of the voice table, four bytes per entry: 30 is what the voice lockout must
        // become, and 55 turns up in the expected sound request 4055.
        w16(kVoiceTable + 4 * 6, 30);
        w16(kVoiceTable + 4 * 6 + 2, 55);
        w32(kSoundRequestCount, 0);
    }
    // Runs the milestones for one player, whose number goes in gp and whose object goes in fp. K1
    // gets an arbitrary value because the routine must keep it, as it must sp, ra and gp.
    void count(uint32_t c, uint32_t gp = 0) {
        ctx_.a2 = static_cast<int32_t>(c);
        ctx_.fp = static_cast<int32_t>(slot(gp));
        ctx_.gp = static_cast<int32_t>(gp);
        ctx_.k1 = 0x1357;
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(kCaller);
        run(kMilestones);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kCaller);
        EXPECT_EQ(ctx_.gp, static_cast<int32_t>(gp));
        EXPECT_EQ(ctx_.k1, 0x1357);
    }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < r32(kSoundRequestCount); ++i) out.push_back(r32(kSoundRequestQueue + 4 * i));
        return out;
    }
};

TEST_F(MilestoneTest, EachCountHasItsEvents) {
    struct Row {
        uint32_t c, flash, camera;
        std::vector<uint32_t> sounds;
    };
    // The counts 2, 18, 50 and 146 are each 2 above a multiple of 16 and shake the camera. 162 is
    // too, but it is not below 161, so nothing happens. 50 and 74 also flash.
    const std::vector<Row> rows = {
        {50, 0x2001, 0x0600, {}},           {74, 0x2101, 0, {4055, 11, 2011}}, {20, 0, 0, {2327}},
        {146, 0, 0x0600, {}},               {162, 0, 0, {}},                   {2, 0, 0x0600, {}},
        {18, 0, 0x0600, {}},                {656, 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.c);
        w16(kFlashLevel, 0);
        w16(kCameraShakeSequence, 0);
        w32(kSoundRequestCount, 0);
        w8(kRoundEndByte, 0);
        count(r.c);
        EXPECT_EQ(r16(kFlashLevel), r.flash);
        EXPECT_EQ(r16(kCameraShakeSequence), r.camera);
        EXPECT_EQ(sounds(), r.sounds);
        // The round-end byte is 8 plus the player's number, so player 2 gets 9 in the run after
        // the loop.
        EXPECT_EQ(r8(kRoundEndByte), r.c == 656 ? 8u : 0u);
        // None of these counts spawns the burst, which would show as random draws.
        EXPECT_TRUE(draws_.empty());
    }
    // Only the row for 74 plays the voice that sets the lockout, and the later rows leave it
    // alone.
    EXPECT_EQ(r8(kVoiceLockout), 30u);
    count(656, 1);
    EXPECT_EQ(r8(kRoundEndByte), 9u);
}

TEST_F(MilestoneTest, Count3ThrowsTheFighterUpAndSpawnsTheConvergingBurst) {
    w32(kBurstPoint, 0x10000);
    w32(kBurstPoint + 4, 0x20000);
    w32(kBurstPoint + 8, 0x30000);
    w8(kFightByteA064, 7);
    // The count is read again from memory after the burst, so it has to match the 3 passed in a2
    // for the later tests to see the same number.
    w16(kSequenceCount, 3);
    // Free records are scattered, with some next to each other and both ends of the list included,
    // so that each pass has to search past used ones.
    use_all_but({0, 5, 6, 50, 51, 52, 100, 150, 198, 199});
    count(3);
    EXPECT_EQ(r16(kFlashLevel), 0x1F00u);
    EXPECT_EQ(r16(kCameraShakeSequence), 0u);
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(r32(slot(0) + 16), 2560u);
    EXPECT_EQ(r16(slot(0) + 60), 52u);
    EXPECT_EQ(r8(kFightByteA064), 0u);
    EXPECT_EQ(ctx_.a2, 3);
    // Ten records filled (three draws each), every one of the 254 passes took four.
    ASSERT_EQ(draws_.size(), 254u * 4u + 10u * 3u);
    size_t at = 0;
    uint32_t filled = 0;
    for (uint32_t i : {0u, 5u, 6u, 50u, 51u, 52u, 100u, 150u, 198u, 199u}) {
        SCOPED_TRACE(i);
        // Each velocity is a multiple of 16 from -2048 to 2032, and the lifetime runs from 60 to
        // 75.
        const int32_t vx = 16 * static_cast<int32_t>(draws_[at] & 0xFF) - 2048;
        const int32_t vz = 16 * static_cast<int32_t>(draws_[at + 1] & 0xFF) - 2048;
        const int32_t vy = 16 * static_cast<int32_t>(draws_[at + 2] & 0xFF) - 2048;
        const int32_t life = 60 + static_cast<int32_t>(draws_[at + 3] & 15);
        // A record starts at the point plus lifetime times v and flies with -v, so it arrives as
        // its life runs out. With v = 16 and lifetime 60 it starts 960 away and comes back 16 per
        // frame. Gravity, scale and spread are 0, since a random share would make it miss the
        // point.
        const Given g{8, static_cast<uint32_t>(life), 0, 0, 0x0606, 0x02000000, 2, 0, -vy, 0, -vx, -vz,
                      0x10000 + life * vx, 0x20000 + life * vz, 0x30000 + life * vy};
        expect_record(i, g, &draws_[at + 4]);
        // Seven draws per filled record: the four of its pass and the three of the fill. The first
        // ten passes fill one record each.
        at += 7;
        ++filled;
    }
    EXPECT_EQ(filled, 10u);
    EXPECT_EQ(r32(kHitListEnd), 0x801BA0BAu) << "the set-up keeps its return address in hit_list_end";

    // After the burst the count is read again from hit_count, as an unsigned halfword, and the
    // later tests take that count; the earlier ones (50, 74) are not made again.
    struct Row {
        uint32_t hit_count, gp, camera, round;
        std::vector<uint32_t> sounds;
    };
    const std::vector<Row> rows = {
        {20, 0, 0, 0, {2327}},  {18, 0, 0x0600, 0, {}}, {656, 1, 0, 9, {}},
        {50, 0, 0x0600, 0, {}}, {74, 0, 0, 0, {}},      {0x8002, 0, 0, 0, {}},  // 32770: not below 161
    };
    // The list is full by now, so these bursts find no free record. The rows look only at the
    // events that follow the burst.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.hit_count);
        w16(kSequenceCount, r.hit_count);
        w16(kFlashLevel, 0);
        w16(kCameraShakeSequence, 0);
        w32(kSoundRequestCount, 0);
        w8(kRoundEndByte, 0);
        count(3, r.gp);
        // 0x8002 must come back as 32770. Read as signed it would be negative, pass as below 161
        // and shake the camera.
        EXPECT_EQ(ctx_.a2, static_cast<int32_t>(r.hit_count));
        EXPECT_EQ(r16(kFlashLevel), 0x1F00u);
        EXPECT_EQ(r16(kCameraShakeSequence), r.camera);
        EXPECT_EQ(sounds(), r.sounds);
        EXPECT_EQ(r8(kRoundEndByte), r.round);
    }
}

// --- The burst handed to the effect pass -----------------------------------------------

TEST_F(EffectSpawnTest, ABurstFollowsItsRecordsThroughTheHandlersUntilTheyAreFreed) {
    // The object is paired with itself at strength 0, which leads to record 12: six records with a
    // lifetime of 9.
    params(12, {4, 8, 10, 6, 20, 9});
    const uint32_t a = slot(4);
    w32(a + 12, 0x20000);
    ctx_.fp = static_cast<int32_t>(a);
    ctx_.v1 = static_cast<int32_t>(a);
    ctx_.s1 = 0;
    ctx_.s2 = 0;
    run(kBetween);
    for (uint32_t i = 0; i < 6; ++i) ASSERT_EQ(r8(effect(i)), 1u);
    // Lifetime 9 means nine moves and a release on the tenth visit, so ten frames are just enough.
    // Records already freed are skipped, as the handlers expect a kind in use.
    for (int frame = 0; frame < 10; ++frame) {
        for (uint32_t i = 0; i < 6; ++i) {
            if (r8(effect(i)) != 0) handle(i);
        }
    }
    for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(is_free(i)) << i;
}


// --- The effect pass over the real handlers ----------------------------------------------

class EffectPassTest : public FightTest {};

TEST_F(EffectPassTest, ThePassThroughTheHandlerTableMatchesEachHandlerRunAlone) {
    fake_neighbours();
    for (uint32_t i = 0; i < 64; ++i) w8(kQuarterWaveTable + i, wave(i));
    // The table as the overlay image holds it.
    const uint32_t table[17] = {kEffectHandlerDone, kParticle, kParticle, kOrbit, kOrbit, kOrbit, kOrbit, kParticle, kParticle,
                                kParticle, kCycle64, kCycle40, kFlipbook, kFlipbook, kBallistic, kPositionFrame, kHoming};
    // The pass finds its handlers through this table in memory, so it is written out in full.
    // Entry 0 goes straight to the end of the handler, which makes a free record a plain step
    // onwards.
    for (uint32_t k = 0; k < 17; ++k) w32(kEffectHandlerTable + 4 * k, table[k]);
    w32(kFightClock, 1);  // the pass's end goes straight to the countdowns
    w8(kStageByte, 15);
    w32(kFightFrameCounter, 0x1234);
    // Eight owners with levels 0 to 3, every second one growing, so that orbiting records meet
    // both ways of changing the radius and may fade.
    for (uint32_t s = 0; s < 8; ++s) {
        w32(slot(s) + 4, 1000 * s);
        w32(slot(s) + 12, 500 * s);
        w8(slot(s) + 243, s % 4);
        w8(slot(s) + 150, s % 2);
    }
    std::mt19937 rng(0xEFFEC7);
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t e = effect(i);
        for (uint32_t k = 0; k < 28; k += 4) w32(e + k, rng());
        // Kinds stop at 16, the last entry of the table. The rest of each record stays random.
        const uint32_t kind = rng() % 17;
        w8(e, kind);
        // For orbits the byte at +1 is the number of the owner's slot, and for homing it is the
        // player, so a random byte would lead outside the objects set up above.
        if ((kind >= 3 && kind <= 6) || kind == 16) w8(e + 1, kind == 16 ? rng() % 2 : rng() % 8);
        if (kind >= 3 && kind <= 6) w8(e + 2, 1 + rng() % 6);
    }
    std::vector<uint32_t> start;
    // Both runs must start from the same list, so the random records are kept before the pass
    // changes them.
    for (uint32_t a = kEffectList; a < kEffectListEnd; a += 4) start.push_back(r32(a));

    run_on_game_stack([&] {
        // The pass gets a copy of the registers, which leaves those of the fixture as they were
        // for the second run.
        DedaraContext ctx = ctx_;
        ctx.fp = static_cast<int32_t>(kEffectList);
        ctx.gp = static_cast<int32_t>(kEffectListEnd);
        ctx.k0 = static_cast<int32_t>(r8(kEffectList));
        dedara::get_function(0x801AFE98u)(rdram_, &ctx);
    });
    std::vector<uint32_t> passed;
    for (uint32_t a = kEffectList; a < kEffectListEnd; a += 4) passed.push_back(r32(a));

    for (uint32_t n = 0; n < start.size(); ++n) w32(kEffectList + 4 * n, start[n]);
    // The end of the handler is faked only now. During the pass the real one had to run, because
    // it leads on to the next record.
    fakes_.add(kEffectHandlerDone);
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t kind = r8(effect(i));
        // A free record has no handler to run alone; the pass only steps over it.
        if (kind == 0) continue;
        ctx_.fp = static_cast<int32_t>(effect(i));
        ctx_.gp = static_cast<int32_t>(kEffectListEnd);
        ctx_.k0 = static_cast<int32_t>(kind);
        run(table[kind]);
    }
    std::vector<uint32_t> alone;
    for (uint32_t a = kEffectList; a < kEffectListEnd; a += 4) alone.push_back(r32(a));
    EXPECT_EQ(passed, alone);
    // Guards against a pass that does nothing, in which case two untouched lists would also
    // compare equal.
    EXPECT_NE(passed, start);
}

// The spawn's three entries re-entered along a saved chain of one frame at a call site
// that is none of the shared body's: each fails naming its own address.
class EffectSpawnResumeDeathTest : public FightTest {};

TEST_F(EffectSpawnResumeDeathTest, AForeignCallSiteFailsNamingTheEntry) {
    struct Row {
        dedara::Func* entry;
        uint32_t address;
    };
    const Row rows[] = {{bmk::translated::effect_spawn, 0x801BA1B8u},
                        {bmk::translated::effect_spawn_entry_801BA208, 0x801BA208u},
                        {bmk::translated::effect_spawn_entry_801BA21C, 0x801BA21Cu}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        char want[128];
        // The text is used as a regular expression, so the brackets in the message are escaped.
        // The address makes it differ per entry, which shows that the failure names the entry
        // resumed and not the body they share.
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site 801BA1DA, frame 1 of 1\\)",
                      r.address);
        // The resumption runs in a child process that must end with code 3; the loop then goes on
        // to the next entry in the parent.
        EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, 0x801BA1DAu), testing::ExitedWithCode(3), want);
    }
}

// Each entry re-entered inside one of the body's four draws calls the draw again, which here
// ends the run with a mark.
TEST_F(EffectSpawnResumeDeathTest, EveryEntryResumesInsideEachOfTheBodysDraws) {
    // Code 7 and the printed line set this ending apart from a failed resumption, which ends with
    // 3. Leaving at once keeps the rest of the spawn from running after the draw.
    fakes_.add(0x801B6578u, [](uint8_t*, DedaraContext*) {
        std::fputs("draw reached\n", stderr);
        std::_Exit(7);
    });
    for (dedara::Func* entry : {bmk::translated::effect_spawn, bmk::translated::effect_spawn_entry_801BA208,
                                bmk::translated::effect_spawn_entry_801BA21C}) {
        // Call sites eight bytes apart, one for each draw: the extra one for lifetime 20 and the
        // three each fill takes. The site 801BA1DA refused in the test above would be the next in
        // that row.
        for (uint32_t site : {0x801BA1BAu, 0x801BA1C2u, 0x801BA1CAu, 0x801BA1D2u}) {
            SCOPED_TRACE(testing::Message() << std::hex << site);
            EXPECT_EXIT(testkit::resume_at_site(rdram_, entry, site), testing::ExitedWithCode(7), "draw reached");
        }
    }
}

}  // namespace
}  // namespace fight_test
