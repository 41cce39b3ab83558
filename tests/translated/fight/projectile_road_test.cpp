// A projectile's whole road on planted data, with the real routines from the spawn command
// on: launch, flight, travel, the rise and fall under the gravity its script sets, a floor
// bounce, the script turning it into an exploding kind that the owner's held down button
// pulls to the floor, the floor impact with its sound, burst and impact script, and the
// removal when that script ends.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kSpawnProjectile = 0x801BD454u;
constexpr uint32_t kLaunch = 0x801B3014u;
constexpr uint32_t kFlight = 0x801B3170u;
constexpr uint32_t kEffectSpawn = 0x801BA1B8u;
constexpr uint32_t kPairCheck = 0x801B9CB0u;
constexpr uint32_t kCommandTable = 0x801C4604u;
constexpr uint32_t kCharacterTables = 0x801C4954u;
constexpr uint32_t kImpactTable = 0x801C53E8u;
constexpr uint32_t kSetByteField = 0x801BD3A4u;   // command 18: fp + op1 = op2
constexpr uint32_t kScriptEnd = 0x801BD444u;      // command 20
constexpr uint32_t kProjectileSpeeds = 0x801D9F3Cu;
constexpr uint32_t kSoundQueue = 0x8004A100u;
constexpr uint32_t kSoundCount = 0x8004A150u;

constexpr uint32_t kAnimTableAt = 0x80480000u;
constexpr uint32_t kFlightScript = 0x80481000u;
constexpr uint32_t kImpactScript = 0x80481100u;
constexpr uint32_t kFighterScript = 0x80482000u;

class ProjectileRoadTest : public FightTest {
protected:
    void bytes(uint32_t at, std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) w8(at++, v);
    }
};

TEST_F(ProjectileRoadTest, SpawnToRemoval) {
    fakes_.add(kObjectStateDone);
    fakes_.add(kPairCheck);
    fakes_.add(kEffectSpawn);
    w32(kCommandTable + 4 * 18, kSetByteField);
    w32(kCommandTable + 4 * 20, kScriptEnd);
    // Character 3's animation 1: steered by the owner's buttons, gravity 128, 20 frames of
    // flight, then the reaction type becomes 0 (explode) and a long frame follows.
    w32(kCharacterTables + 4 * 3, kAnimTableAt);
    w32(kAnimTableAt + 8, kFlightScript);
    bytes(kFlightScript, {0, 18, 96, 1, 0, 18, 60, 128, 20, 1, 0, 18, 99, 0, 100, 2});
    w16(kPadBits, 0x80);  // the owner holds down
    // Impact row 0 (second half): its script (no trail, three frames, end), sound 120 and a burst.
    w32(kImpactTable + 8, kImpactScript);
    w16(kImpactTable + 12, 120);
    w16(kImpactTable + 14, 0);
    bytes(kImpactScript, {0, 18, 248, 1, 3, 5, 0, 20});
    w32(kProjectileSpeeds, 0x01000100u);

    // The fighter in slot 0: character 3, launch velocity (256, 0), screen position 160.
    const uint32_t f = slot(0);
    w8(f, 3);
    w8(f + 36, 2);
    w32(f + 64, 0x01000100u);
    w32(f + 104, 160u << 16);
    w32(f + 116, 256);
    // Spawn: op2 0, placement 3 (768 above the fighter), animation 1, scale 16 x 16,
    // rising 4 x 256, reaction type 1; then the fighter's script holds a long frame.
    bytes(kFighterScript, {0, 21, 0, 3, 1, 16, 4, 1, 60, 1});
    ctx_.fp = static_cast<int32_t>(f);
    ctx_.gp = 0;
    ctx_.a1 = static_cast<int32_t>(kFighterScript);
    run(kSpawnProjectile);
    const uint32_t o = slot(2);
    ASSERT_EQ(r8(o), 19u);
    EXPECT_EQ(r8(o + 99), 1u);
    EXPECT_EQ(r16(o + 132), 256u);
    EXPECT_EQ(r32(o + 16), 1024u);
    EXPECT_EQ(r32(f + 32), kFighterScript + 10);

    // An attack entry of the projectile, released by the impact.
    w8(kAttackEntries, 2);
    w8(kAttackEntries + 2, 1);

    // The object pass's turns of slot 2, one a frame.
    std::vector<int32_t> heights;
    uint32_t bounce_frame = 0, impact_frame = 0, removed_frame = 0;
    for (uint32_t frame = 1; frame <= 40 && removed_frame == 0; ++frame) {
        w32(kFightFrameCounter, frame);
        const int32_t rise_before = r32s(o + 16);
        ctx_.fp = static_cast<int32_t>(o);
        ctx_.gp = 2;
        ctx_.sp = static_cast<int32_t>(kStack);
        const uint32_t handler = r8(o);
        ASSERT_TRUE(handler == 19 || handler == 18) << frame;
        run(handler == 19 ? kLaunch : kFlight);
        ASSERT_EQ(static_cast<uint32_t>(ctx_.sp), kStack);
        if (r8(o) == 0) {
            removed_frame = frame;
            break;
        }
        heights.push_back(r32s(o + 12));
        if (rise_before < 0 && r32s(o + 16) > 0) bounce_frame = frame;
        if (impact_frame == 0 && r32(o + 32) == kImpactScript) {
            impact_frame = frame;
            // The impact script's attack, released with the projectile.
            w8(kAttackEntries + 12, 2);
            w8(kAttackEntries + 12 + 2, 1);
        }
    }
    ASSERT_GE(heights.size(), 16u);
    // Launched 768 above the fighter, rising 1024 less 128 a frame.
    EXPECT_EQ(heights[0], 768 + 896);
    EXPECT_EQ(heights[14], 768);
    EXPECT_EQ(bounce_frame, 16u);
    EXPECT_EQ(heights[15], 0);
    EXPECT_EQ(heights[19], 768);
    // From frame 21 on the held button's acceleration of 24 takes it down.
    EXPECT_EQ(heights[20], 768 - 24);
    EXPECT_EQ(heights[26], 768 - 24 * 28);
    EXPECT_EQ(impact_frame, 28u);
    EXPECT_EQ(removed_frame, 32u);
    // Floor impact: sound 11, then the row's 120 as the first player's 2120.
    ASSERT_EQ(r32(kSoundCount), 2u);
    EXPECT_EQ(r32(kSoundQueue), 11u);
    EXPECT_EQ(r32(kSoundQueue + 4), 2120u);
    // Trails on frames 4, 8, ... 24, then the impact's burst of strength 640.
    const auto spawns = fakes_.calls_to(kEffectSpawn);
    ASSERT_EQ(spawns.size(), 7u);
    EXPECT_EQ(spawns[0].regs.s6, 896);
    EXPECT_EQ(spawns[6].regs.s6, 640);
    EXPECT_EQ(spawns[6].regs.t9, 32);
    EXPECT_EQ(r8(kAttackEntries + 2), 0u);
    EXPECT_EQ(r8(kAttackEntries + 12 + 2), 0u);
    for (uint32_t i = 0; i < 256; i += 4) EXPECT_EQ(r32(o + i), 0u) << i;
}

}  // namespace
}  // namespace fight_test
