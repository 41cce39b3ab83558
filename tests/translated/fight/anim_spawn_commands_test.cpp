// Animation-script commands that spawn objects and move the fighter's projectiles on, run
// through the real dispatch with the real slot allocation.
#include <gtest/gtest.h>

#include <initializer_list>

#include "anim_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kS = kScripts;
// The entry for this number in kAnimCommandTable is rewritten on each call of command(), so one
// test can run several handlers in turn. The entry for kSetT6 has to be planted by the test itself
// before it passes set_t6.
constexpr uint8_t kCmd = 62;
constexpr uint8_t kSetT6 = 63;
// The record a spawn lands in when slots 2 to 39 are all taken, as FullTableFillsTheSpareRecord
// checks.
constexpr uint32_t kSpare = 0x801D5CC0u;
constexpr uint32_t kSinCosRotate = 0x801BA800u;
constexpr uint32_t kEffectSpawnSetup = 0x801BA190u;
constexpr uint32_t kClearOwner = 0x801B5AB8u;

// Each test plants a handler in the command table, plays a short script on a fighter through
// command(), then reads the spawned record back at its raw offsets. Fighters are slots 0 and 1,
// and with the table empty a spawn lands in slot 2.
class SpawnCommandTest : public AnimTest {
protected:
    // Returns true only if the script ran on past the command: the frame byte shows the 0xB1 of
    // the pair behind it, and the script pointer has moved by exactly the bytes used. A handler
    // that takes one operand too few or too many fails here. With six operands the pointer ends at
    // kS + 10: two bytes of command, six operands, two bytes of pair. The optional set_t6 command
    // adds four. Operands are named from op2 in the tests because bytes 0 and 1 are the command
    // itself.
    bool command(uint32_t n, uint32_t handler, std::initializer_list<uint8_t> ops, bool set_t6 = false) {
        w32(kAnimCommandTable + 4 * kCmd, handler);
        testkit::AnimScript script(kS);
        if (set_t6) script.command(kSetT6, {0, 0});
        script.command(kCmd, ops).pair(1, 0xB1).plant(rdram_);
        w32(slot(n) + kObjScript, kS);
        w32(slot(n) + kObjFrameTimer, 0);
        // With the frame zeroed first, the 0xB1 checked below can only come from this run and not
        // from an earlier call in the same test.
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        return r8(slot(n) + kObjFrame) == 0xB1 &&
               r32(slot(n) + kObjScript) == kS + (set_t6 ? 4u : 0u) + 4 + ops.size();
    }
    // Needed between spawns in one test: a slot still in use would send the next spawn elsewhere,
    // and the fields read from slot 2 would be left over from the run before.
    void clear_spawns() {
        for (uint32_t s = 2; s <= 40; ++s)
            for (uint32_t i = 0; i < 256; i += 4) w32(slot(s) + i, 0);
    }
    // A nonzero first byte is enough to mark a slot as taken, so the rest of each record is left
    // as it is.
    void fill_spawns() {
        for (uint32_t s = 2; s < 40; ++s) w8(slot(s), 1);
    }
    // Negative operands need the cast, since a braced list of uint8_t rejects a negative constant
    // as narrowing. b(-3) is 0xFD.
    static uint8_t b(int v) { return static_cast<uint8_t>(v); }
};

TEST_F(SpawnCommandTest, ProjectileSpawnFields) {
    w16(slot(0) + 64, 128);
    w8(slot(0) + 140, 0x42);
    w8(0x801DA09Cu, 0x19);
    // op2 op3 op4 op5 op6 op7
    EXPECT_TRUE(command(0, 0x801BD454u, {30, 1, 9, b(-3), 5, 50}));
    const uint32_t n = slot(2);
    EXPECT_EQ(r8(n), 19u);
    EXPECT_EQ(r8(n + 1), 1u);
    EXPECT_EQ(r32(n + 152), 16384u);
    // op5 is read as a signed byte and multiplied by 16: -3 x 16 = -48, which is 0xFFD0 in a
    // halfword.
    EXPECT_EQ(r16(n + 132), 0xFFD0u);
    EXPECT_EQ(r8(n + 164), 100u);
    EXPECT_EQ(r8(n + 99), 0u);
    EXPECT_EQ(r8(n + 126), 30u);
    EXPECT_EQ(r8(n + 8), 1u);
    EXPECT_EQ(r8(n + 32), 9u);
    EXPECT_EQ(r32s(n + 16), 5 * 256);
    EXPECT_EQ(r32(n + 180), slot(0));
    EXPECT_EQ(r8(n + 84), 0u);
    EXPECT_EQ(r8(n + 85), kFighterHandler);
    EXPECT_EQ(r8(n + 140), 0x42u);
    EXPECT_EQ(r8(n + 212), 0x19u);
    EXPECT_EQ(r8(n + 249), 0u);

    clear_spawns();
    w8(0x801D7450u, 5);
    w8(ext(1) + 166, 69);
    w16(slot(1) + 64, 128);
    EXPECT_TRUE(command(1, 0x801BD44Cu, {30, 2, 9, b(-3), 5, 50}));
    EXPECT_EQ(r8(n), 19u);
    EXPECT_EQ(r8(n + 1), 0u);
    EXPECT_EQ(r32(n + 152), 16640u);
    // -24, half of what the first run made from the same -3. Both fighters have 128 at +64, so
    // that field alone does not decide the halving.
    EXPECT_EQ(r16(n + 132), 0xFFE8u);
    EXPECT_EQ(r8(n + 164), 0u);
    EXPECT_EQ(r8(n + 99), 50u);
    EXPECT_EQ(r8(n + 84), 1u);
    EXPECT_EQ(r8(n + 212), 0u);
}

TEST_F(SpawnCommandTest, ProjectileSpawnModes) {
    const uint32_t n = slot(2);
    // Mode D99: the distance 0x2000 gives s = 28.
    w32(kPairDistance, 0x2000);
    for (uint8_t op2 : {30, 20}) {
        clear_spawns();
        EXPECT_TRUE(command(0, 0x801BD454u, {op2, 2, 0, 1, 0, 99}));
        EXPECT_EQ(r8(n + 127), op2 == 30 ? 28u : 0u);
        EXPECT_EQ(r8(n + 99), 0u);
    }
    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 1, 7, 200}));
    EXPECT_EQ(r8(n + 249), 200u);
    EXPECT_EQ(r8(n + 99), 0u);
    EXPECT_EQ(r32(n + 16), 7u * 256u);
    // Both numbers lie between 100 and 119, which are mode R, yet they must leave the planted
    // random values untouched and keep the plain op6 velocity, 7 x 256.
    for (uint8_t mode : {103, 106}) {
        SCOPED_TRACE(int(mode));
        fake_random({1, 2, 3});
        clear_spawns();
        EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 1, 7, mode}));
        EXPECT_EQ(r8(n + 249), mode);
        EXPECT_EQ(r8(n + 99), 0u);
        EXPECT_EQ(r32(n + 16), 7u * 256u);
        EXPECT_EQ(random_next_, 0u);  // no random values drawn
    }
    // Mode 101: no aimed fall from a spawner of handler 3 or 10; from any other, the fall
    // over h = op3 x 256 = 256 at distance 0x100 and scale 16: k = 16, m = 16, +16 = -16.
    w32(kPairDistance, 0x100);
    // 2, 4, 9 and 11 are the neighbours of the two exempt handlers, so a range test in place of
    // two equality tests would fail here.
    for (uint8_t handler : {3, 10, 2, 4, 9, 11}) {
        SCOPED_TRACE(int(handler));
        const bool falls = handler != 3 && handler != 10;
        w8(slot(0) + kObjHandler, handler);
        clear_spawns();
        EXPECT_TRUE(command(0, 0x801BD454u, {0, 1, 0, 1, 7, 101}));
        EXPECT_EQ(r8(n + 99), 0u);
        EXPECT_EQ(r32s(n + 16), falls ? -16 : 7 * 256);
        EXPECT_EQ(r8(n + 85), handler);
    }
    // The handler byte decides whether mode 101 falls and is copied to +85 of the spawn, so the
    // usual value goes back before the other modes run.
    w8(slot(0) + kObjHandler, kFighterHandler);

    // Mode R, then the aimed fall with scale 0 and distance 0x10000: k = -1, +16 = h.
    w32(kPairDistance, 0x10000);
    fake_random({0x05, 0x0A, 0x13});
    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 0, 7, 100}));
    // The 5 is half of the second random value, 10, and not the first value, which happens to be 5
    // too. The 119 case below shows the difference: 37 + 18 + 128 = 183.
    const uint32_t v = 10 + 5 + 128;
    // The first value, less 32, as a byte: 5 - 32 = -27, stored as 229.
    EXPECT_EQ(r8(n + 127), (5u - 32u) & 0xFFu);
    EXPECT_EQ(r8(n + 8), v);
    // The height h comes from the third value and v: 19 - 32 + 143 - 40 = 90, times 256 is 23040.
    // A scale of 0 gives k = -1, so the usual minus sign cancels and h itself is stored.
    EXPECT_EQ(r32s(n + 16), static_cast<int32_t>((0x13 - 32 + v - 40) * 256));
    EXPECT_EQ(r8(n + 99), 0u);
    EXPECT_EQ(r8(n + 249), 100u);
    // With scale 16 x 4 = 64: k = 1024, m = h / 1024.
    fake_random({0x05, 0x0A, 0x13});
    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 4, 7, 100}));
    // 23040 / 1024 is 22.5, and the division truncates toward zero, so the expected velocity is
    // -22 and not -23.
    EXPECT_EQ(r32s(n + 16), -static_cast<int32_t>((0x13 - 32 + v - 40) * 256) / 1024);

    // Mode S: spread scale, velocity and height, each from the low bits of its value (an odd
    // low byte for the velocity).
    fake_random({0x1FF, 0x1E5, 0x7F});
    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 1, 7, 150}));
    // op5 x 16 = 16 is the base, and the low byte of the first value adds twice 255, giving 526.
    // The bit above that byte in 0x1FF must be dropped.
    EXPECT_EQ(r16(n + 132), 16u + 2u * 255u);
    // 2 x 229 - 256 = 202. The low byte spans 0 to 255, so the result can take either sign.
    EXPECT_EQ(r32s(n + 16), 2 * 0xE5 - 256);
    EXPECT_EQ(r16(n + 12), 63u * 256u);
    EXPECT_EQ(r8(n + 99), 150u);

    // The bounds of the modes: 119 is mode R, 120 and 189 are mode S, 190 draws nothing and
    // clears the reaction type. Mode R at distance 0x100 and scale 16: v = 37 + 18 + 128,
    // h = (63 - 32 + v - 40) x 256 over k = 16.
    w32(kPairDistance, 0x100);
    // Each row sits on one side of a mode boundary, so moving a limit by one breaks a row. All
    // four share the same operands and random values, and only the mode differs.
    const struct {
        uint8_t mode;
        std::size_t draws;
        uint32_t reaction, decay;
        int32_t velocity;
    } bounds[] = {
        {119, 3, 0, 16, -(174 * 256 / 16)},
        {120, 3, 120, 16 + 2 * 255, 2 * 0xE5 - 256},
        {189, 3, 189, 16 + 2 * 255, 2 * 0xE5 - 256},
        {190, 0, 0, 16, 7 * 256},
    };
    for (const auto& m : bounds) {
        SCOPED_TRACE(int(m.mode));
        fake_random({0x1FF, 0x1E5, 0x7F});
        clear_spawns();
        EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 1, 7, m.mode}));
        EXPECT_EQ(random_next_, m.draws);
        EXPECT_EQ(r8(n + 249), m.mode);
        EXPECT_EQ(r8(n + 99), m.reaction);
        EXPECT_EQ(r16(n + 132), m.decay);
        EXPECT_EQ(r32s(n + 16), m.velocity);
        EXPECT_EQ(r8(n + 127), m.mode == 119 ? 31u : 0u);
        // Mode R replaces the byte at +8 with v, while the other modes leave op3 there, which is
        // 2.
        EXPECT_EQ(r8(n + 8), m.mode == 119 ? 183u : 2u);
    }
}

TEST_F(SpawnCommandTest, FullTableFillsTheSpareRecord) {
    fill_spawns();
    EXPECT_TRUE(command(0, 0x801BD454u, {0, 2, 0, 1, 0, 0}));
    EXPECT_EQ(r8(kSpare), 19u);
    EXPECT_EQ(r32(kSpare + 180), slot(0));
    // A full table must not cost a live object its slot, so all 38 marks have to survive the
    // spawn.
    for (uint32_t s = 2; s < 40; ++s) EXPECT_EQ(r8(slot(s)), 1u);
    clear_spawns();
    fill_spawns();
    EXPECT_TRUE(command(0, 0x801BF9D8u, {0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(r8(kSpare), 55u);
}

TEST_F(SpawnCommandTest, LaunchObject) {
    w32(slot(0) + 116, 10);
    w32(slot(0) + 120, 20);
    w32(slot(1) + 116, 30);
    w32(slot(1) + 120, 40);
    w32(slot(1) + 12, 0x3000);
    w32(slot(1) + 140, 0x11223344u);
    w8(slot(1) + 36, 0xC0);
    const uint32_t n = slot(2);
    // op2 op3 op4 op5 op6 op7
    EXPECT_TRUE(command(1, 0x801BEB80u, {7, 0, 2, b(-2), 255, 0x83}));
    EXPECT_EQ(r8(n), 30u);
    EXPECT_EQ(r8(n + 84), 1u);
    // Twice the 30 at +116, with the sign turned. The second launch below gets twice its own 10
    // and keeps the sign.
    EXPECT_EQ(r16(n + 124), static_cast<uint32_t>(-60 & 0xFFFF));
    EXPECT_EQ(r16(n + 128), static_cast<uint32_t>(-80 & 0xFFFF));
    EXPECT_EQ(r32(n + 12), 0x3000u - 1024u);
    EXPECT_EQ(r8(n + 212), 0xFEu);
    EXPECT_EQ(r8(n + 180), 3u);
    // With op6 at 255 the whole word comes from the source. The 0x85 of the next launch instead
    // leaves a single byte, 5, which is 0x85 without its top bit.
    EXPECT_EQ(r32(n + 140), 0x11223344u);
    EXPECT_EQ(r8(n + 191), 7u);
    EXPECT_EQ(r8(n + 32), 7u);
    EXPECT_EQ(r8(n + 36), 0xC0u);
    EXPECT_EQ(r8(n + 214), 2u);
    EXPECT_EQ(r16(n + 126), 512u);
    EXPECT_EQ(r32(n + 64), 0x01000100u);

    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BEB80u, {7, 0, 0, 1, 0x85, 3}));
    EXPECT_EQ(r8(n), 20u);
    EXPECT_EQ(r32(n + 140), 0x00050000u);
    EXPECT_EQ(r8(n + 84), 0u);
    EXPECT_EQ(r16(n + 124), 20u);
    EXPECT_EQ(r16(n + 128), 40u);
    EXPECT_EQ(r8(n + 212), 0u);

    // A source that may not launch: nothing is made, the script goes on.
    clear_spawns();
    w8(ext(1) + 135, 1);
    EXPECT_TRUE(command(0, 0x801BEB80u, {7, 1, 0, 1, 0x85, 3}));
    EXPECT_EQ(r8(n), 0u);
    // The whole record is compared, so a launch refused after it had begun to fill a slot would
    // show.
    EXPECT_EQ(bytes(n, 256), std::vector<uint8_t>(256, 0));
}

TEST_F(SpawnCommandTest, SpawnOnOpponent) {
    w32(slot(1) + 4, 0x100);
    w32(slot(1) + 12, 0x300);
    w32(slot(1) + 140, 0xAABBCCDDu);
    w32(slot(1) + 52, 0x12345678u);
    w32(slot(1) + 36, 0x7F000000u);
    EXPECT_TRUE(command(0, 0x801BEFE4u, {0xFC, 0x00}));
    const uint32_t n = slot(2);
    EXPECT_EQ(r8(n), 32u);
    EXPECT_EQ(r32(n + 4), 0x100u);
    EXPECT_EQ(r32(n + 12), 0x300u);
    // The two operand bytes form one signed halfword: 0xFC00 is -1024. The opponent gets the same
    // velocity as the object spawned on it.
    EXPECT_EQ(r32s(n + 16), -1024);
    EXPECT_EQ(r32s(slot(1) + 16), -1024);
    EXPECT_EQ(r32(n + 140), 0xAABBCCDDu);
    EXPECT_EQ(r32(n + 52), 0x12345678u);
    EXPECT_EQ(r32(n + 36), 0x7F000000u);
    EXPECT_EQ(r8(n + 85), kFighterHandler);
    EXPECT_EQ(r32(n + 64), 0x01000100u);
}

TEST_F(SpawnCommandTest, ProjectileTypes) {
    // Builds a live projectile record. The x coordinate that the reach test uses is at +168 and
    // the y coordinate at +160, the reverse of what the argument order suggests.
    auto projectile = [&](uint32_t s, uint32_t owner, uint32_t type, int32_t ax, int32_t ay) {
        w8(slot(s), 18);
        w8(slot(s) + 84, owner);
        w8(slot(s) + 97, type);
        w32(slot(s) + 168, static_cast<uint32_t>(ax));
        w32(slot(s) + 160, static_cast<uint32_t>(ay));
    };
    w32(slot(0) + 4, 0x10000);
    w32(slot(0) + 8, 0x20000);
    w8(slot(0) + 36, 0x80);
    projectile(2, 0, 20, 0x10000, 0x20000);
    w8(slot(2), 17);                                  // not a projectile's handler
    projectile(3, 1, 20, 0x10000, 0x20000);           // another fighter's
    projectile(4, 0, 20, 0x10000 + 13313, 0x20000);   // just out of reach
    // Exactly 13312 away on both axes still counts, so the limit is inclusive and applies to each
    // axis by itself. The straight distance here is about 18800 and would fail a radius test.
    projectile(5, 0, 20, 0x10000 - 13312, 0x20000 + 13312);
    projectile(6, 0, 20, 0x10000, 0x20000);
    EXPECT_TRUE(command(0, 0x801BE7FCu, {40, 0}));
    EXPECT_EQ(r8(slot(2) + 97), 20u);
    EXPECT_EQ(r8(slot(3) + 97), 20u);
    EXPECT_EQ(r8(slot(4) + 97), 20u);
    EXPECT_EQ(r8(slot(5) + 97), 21u);
    // Slot 6 also qualifies but keeps type 20, because one command changes only the first match.
    EXPECT_EQ(r8(slot(6) + 97), 20u);
    EXPECT_EQ(r8(slot(5) + 196), 40u);
    EXPECT_EQ(r8(slot(5) + 197), 25u);
    EXPECT_EQ(r32(slot(5) + 32), 0x0008004Eu);
    EXPECT_EQ(r8(slot(5) + 36), 0x80u);

    // Stale values for the second command to overwrite. It has to clear +16 and +198, and to take
    // the position from +168 and +160 in place of the 1 planted here.
    w32(slot(5) + 16, 99);
    w8(slot(5) + 198, 9);
    w32(slot(5) + 4, 1);
    EXPECT_TRUE(command(0, 0x801BE8C0u, {0, 3}));
    EXPECT_EQ(r8(slot(5) + 97), 22u);
    // The operand 3 times 16.
    EXPECT_EQ(r32(slot(5) + 100), 48u);
    EXPECT_EQ(r32(slot(5) + 132), 512u);
    EXPECT_EQ(r32(slot(5) + 16), 0u);
    EXPECT_EQ(r8(slot(5) + 198), 0u);
    EXPECT_EQ(r32s(slot(5) + 4), 0x10000 - 13312);
    EXPECT_EQ(r32s(slot(5) + 8), 0x20000 + 13312);
    // No type-21 projectile left: nothing changes.
    const auto before = bytes(slot(2), 38 * 256);
    EXPECT_TRUE(command(0, 0x801BE8C0u, {0, 3}));
    EXPECT_EQ(bytes(slot(2), 38 * 256), before);
}

TEST_F(SpawnCommandTest, SpawnTypes33And48) {
    w32(kPairDirection, 100);
    w32(kPairDirection + 4, 10);
    w32(slot(1) + 4, 0x8000);
    w32(slot(1) + 8, 0x9000);
    w32(slot(1) + 12, 0x4000);
    w32(slot(1) + 152, 0x1000);
    // Row 2 of a table with four bytes to a row: a signed start x, here -3, then the bytes that
    // end up at +72, +181 and +180.
    constexpr uint32_t kRow = 0x801C4E0Au + 4 * 2;
    w8(kRow, static_cast<uint32_t>(-3 & 0xFF));
    w8(kRow + 1, 5);
    w8(kRow + 2, 0x21);
    w8(kRow + 3, 0x33);
    w8(slot(0) + 36, 0xF0);
    // op2 = 4 steps, op3 = 0 (the floor), op4 = 1 (the other fighter), op5 = 0x52.
    EXPECT_TRUE(command(0, 0x801BFA30u, {4, 0, 1, 0x52}));
    const uint32_t n = slot(2);
    EXPECT_EQ(r8(n), 33u);
    EXPECT_EQ(r8(n + 72), 5u);
    EXPECT_EQ(r8(n + 181), 0x21u);
    EXPECT_EQ(r8(n + 180), 0x33u);
    EXPECT_EQ(r16(n + 216), 48u);  // facing negative: -(16 x -3)
    // The low bit of the flags byte 0x33. It also picks the owner at +84, which is the other
    // fighter when the bit is set.
    EXPECT_EQ(r8(n + 68), 1u);
    EXPECT_EQ(r16(n + 218), 80u);
    EXPECT_EQ(r8(n + 84), 1u);
    EXPECT_EQ(r32(n + 192), slot(0));
    EXPECT_EQ(r8(n + 214), 0u);
    EXPECT_EQ(r32s(n + 4), 0x8000 - 8 * 100);
    EXPECT_EQ(r32s(n + 8), 0x9000 - 8 * 10);
    EXPECT_EQ(r32(n + 12), 0x4000u - 0x1000u);
    EXPECT_EQ(r8(n + 85), kFighterHandler);
    // Only a negative facing byte turns the row's 16 x -3: 0 and 127 keep it.
    struct Facing {
        uint32_t facing, start_x;
    };
    for (const Facing f : {Facing{0x00, 0xFFD0}, Facing{0x01, 0xFFD0}, Facing{0x7F, 0xFFD0}, Facing{0x80, 48},
                           Facing{0xFF, 48}}) {
        SCOPED_TRACE(f.facing);
        clear_spawns();
        w8(slot(0) + 36, f.facing);
        EXPECT_TRUE(command(0, 0x801BFA30u, {4, 0, 1, 0x52}));
        EXPECT_EQ(r16(n + 216), f.start_x);
    }
    w8(slot(0) + 36, 0xF0);
    // An even flags byte: reached-last 0 and the spawning side's own owner.
    clear_spawns();
    w8(kRow + 3, 0x32);
    EXPECT_TRUE(command(0, 0x801BFA30u, {4, 0, 1, 0x52}));
    EXPECT_EQ(r8(n + 180), 0x32u);
    EXPECT_EQ(r8(n + 68), 0u);
    EXPECT_EQ(r8(n + 84), 0u);
    // op4 = 0x0C, even: the spawning fighter itself is the reference, its direction as it is.
    clear_spawns();
    w32(slot(0) + 4, 0x6000);
    w32(slot(0) + 8, 0x7000);
    w32(slot(0) + 12, 0x3000);
    w32(slot(0) + 152, 0x800);
    EXPECT_TRUE(command(0, 0x801BFA30u, {4, 0, 0x0C, 0x52}));
    // op4 without its low bit, halved: 0x0C gives 6, and the 1 used above gave 0.
    EXPECT_EQ(r8(n + 214), 6u);
    EXPECT_EQ(r32s(n + 4), 0x6000 + 8 * 100);
    EXPECT_EQ(r32s(n + 8), 0x7000 + 8 * 10);
    EXPECT_EQ(r32(n + 12), 0x3000u - 0x800u);

    clear_spawns();
    w32(0x801D9F34u, 0x00800100u);
    w32(slot(0) + 4, 0x1000);
    w32(slot(0) + 8, 0x2000);
    w32(slot(0) + 12, 0x500);
    w8(slot(0) + 36, 0x10);
    w8(slot(0) + 140, 0x66);
    // The handler takes t6 as the command before it left it, so a planted command sets a known
    // value just ahead of it in the same script. The value must turn up at +152.
    plant_command(kSetT6, kStep, [](uint8_t*, DedaraContext* ctx) { ctx->t6 = 0x5A5A; });
    EXPECT_TRUE(command(0, 0x801BFBB0u, {3, b(-1), 9, 0x80}, true));
    EXPECT_EQ(r8(n), 48u);
    EXPECT_EQ(r32(n + 152), 0x5A5Au);
    EXPECT_EQ(r32(n + 12), 0x500u - 256u);
    EXPECT_EQ(r32(n + 64), 0x00800100u);
    EXPECT_EQ(r32(n + 76), 0x00800100u);
    EXPECT_EQ(r8(n + 148), 96u);
    EXPECT_EQ(r8(n + 86), 9u);
    EXPECT_EQ(r8(n + 140), 0x66u);
    EXPECT_EQ(r8(n + 142), 0u);
    EXPECT_EQ(r8(n + 36), 0xF0u);
    EXPECT_EQ(r8(n + 215), 0u);
    EXPECT_EQ(r8(n + 84), 0u);
    EXPECT_NE(r32(n + 4), 0u);
    clear_spawns();
    EXPECT_TRUE(command(0, 0x801BFBB0u, {3, 0, 9, 0x7F}, true));
    // An op5 of 0x7F leaves 0x3F here and 1 at +215, where 0x80 left 0 in both. The facing 0x10
    // now stays, while the run before turned it to -16, 0xF0.
    EXPECT_EQ(r8(n + 142), 0x3Fu);
    EXPECT_EQ(r8(n + 215), 1u);
    EXPECT_EQ(r8(n + 36), 0x10u);
}

TEST_F(SpawnCommandTest, ConvergingBurst) {
    fake_random({0x21});
    // A rotation fake: x' = x, y' = y + angle.
    fakes_.add(kSinCosRotate, [](uint8_t*, DedaraContext* ctx) { ctx->t0 = ctx->t0 + ctx->t1; });
    struct Seen {
        int64_t k1, t2, t3, t4, t9, k0, t1, s2, t5;
    };
    std::vector<Seen> seen;
    // Records the registers handed to each effect, then overwrites a1, gp and k1 as a real call
    // may. The command has to restore what it still needs, which the checks on gp and k1 after the
    // run confirm.
    fakes_.add(kEffectSpawnSetup, [&](uint8_t*, DedaraContext* ctx) {
        seen.push_back({ctx->k1, ctx->t2, ctx->t3, ctx->t4, ctx->t9, ctx->k0, ctx->t1, ctx->s2, ctx->t5});
        ctx->a1 = 0;
        ctx->gp = 77;
        ctx->k1 = 0;
    });
    w32(slot(1) + 4, 0x1000);
    w32(slot(1) + 8, 0x2000);
    w32(slot(1) + 12, 0x3000);
    w8(slot(1) + 36, 0x80);
    EXPECT_TRUE(command(1, 0x801BFC94u, {2, 3}));
    // Two random draws for each of the 64 effects.
    EXPECT_EQ(random_next_, 128u);
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(ctx_.gp, 1);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.k1), kPadBits + 4);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
    // First effect: angle 252; x1 = 2048, y1 = 252; x2 = 2048, y2 = 252 + 0x21; m = 1 + 14.
    const Seen& s = seen[0];
    EXPECT_EQ(s.k1, 8);
    EXPECT_EQ(s.t5, 0x0808);
    EXPECT_EQ(s.s2, 15);
    EXPECT_EQ(static_cast<uint32_t>(s.t2), 0x1000u + 15u * 2048u - 512u);
    EXPECT_EQ(static_cast<uint32_t>(s.t3), 0x2000u + 15u * 2048u);
    EXPECT_EQ(static_cast<uint32_t>(s.t4), 0x3000u + 768u + 15u * (252u + 0x21u));
    // The velocity is the rotated vector negated, and the start lies 15 such vectors out, so 15
    // steps bring the effect back to the centre of the burst.
    EXPECT_EQ(s.t9, -2048);
    EXPECT_EQ(s.k0, -2048);
    EXPECT_EQ(s.t1, -(252 + 0x21));
    // The last effect has angle 0, so only the random 0x21 is left in its height.
    EXPECT_EQ(static_cast<uint32_t>(seen[63].t4), 0x3000u + 768u + 15u * 0x21u);
    // Facing 0 is not negative: the forward offset stays ahead.
    seen.clear();
    w8(slot(1) + 36, 0);
    EXPECT_TRUE(command(1, 0x801BFC94u, {2, 3}));
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(static_cast<uint32_t>(seen[0].t2), 0x1000u + 15u * 2048u + 512u);
}

TEST_F(SpawnCommandTest, SpawnFromTable) {
    int64_t row = -1, variant = -1;
    uint32_t cleared = 0xFF;
    // Stands in for the spawn routine. It reads the byte at 0x801D918E during the call, which
    // proves the command clears the planted 7 beforehand, and returns slot 5 in a2, the record
    // that must then receive op4 at +56.
    fakes_.add(0x801B9404u, [&](uint8_t* rdram, DedaraContext* ctx) {
        row = ctx->t6;
        variant = ctx->t5;
        cleared = dedara::lbu(rdram, static_cast<int32_t>(0x801D918Eu));
        ctx->a2 = static_cast<int32_t>(slot(5));
    });
    w8(0x801D918Eu, 7);
    EXPECT_TRUE(command(0, 0x801BE94Cu, {12, 3, 0x44, 0}));
    EXPECT_EQ(row, 12);
    EXPECT_EQ(variant, 3);
    EXPECT_EQ(cleared, 0u);
    EXPECT_EQ(r8(slot(5) + 56), 0x44u);
}

TEST_F(SpawnCommandTest, ReleaseProjectileAttacks) {
    std::vector<int64_t> owners;
    // The routine is given a slot index in t0, so the list shows which projectiles were released
    // and in what order.
    fakes_.add(kClearOwner, [&](uint8_t*, DedaraContext* ctx) { owners.push_back(ctx->t0); });
    EXPECT_TRUE(command(0, 0x801BFFA0u, {0, 0}));
    EXPECT_TRUE(owners.empty());
    for (uint32_t s : {3u, 5u, 9u}) w8(slot(s), 18);
    w8(slot(5) + 84, 1);
    w8(slot(7), 17);
    EXPECT_TRUE(command(0, 0x801BFFA0u, {0, 0}));
    // Slot 5 belongs to the other fighter and slot 7 has another handler, so both are passed over.
    // Slot 3 keeps its handler 18: the release does not remove the projectile.
    EXPECT_EQ(owners, (std::vector<int64_t>{3, 9}));
    EXPECT_EQ(r8(slot(3)), 18u);
}

}  // namespace
}  // namespace fight_test
