// The collision pass from its main entry: set-up and countdowns, the attack-entry walk
// and its direction, lifetimes and expiry, the victim filter and its modes, the pre-tests
// and mirror flags, the victim's outline, the hit list's room and the worst-case walk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kDirectMode = 7;  // an expiry mode byte that always gives a direct hit

class CollisionWalkTest : public CollisionTest {};

TEST_F(CollisionWalkTest, SetUpClearsThePassWordsAndReturnsThroughTheSavedAddress) {
    w32(kHitLastVictim, 0x801D35C0u);
    w32(kSpentAttackEntry, attack_entry(3));
    w32(kMatchTriggerMask, 0x12000000u);
    w8(ext(0) + kExtLifetimeMirror, 9);
    w8(ext(1) + kExtLifetimeMirror, 9);
    w8(kEndSequenceLock, 3);
    w32(kHitListEnd, 0x12345678u);
    pass();
    EXPECT_EQ(r32(kHitLastVictim), 0u);
    EXPECT_EQ(r32(kSpentAttackEntry), 0u);
    EXPECT_EQ(r32(kMatchTriggerMask), 0u);
    EXPECT_EQ(r8(ext(0) + kExtLifetimeMirror), 0u);
    EXPECT_EQ(r8(ext(1) + kExtLifetimeMirror), 0u);
    EXPECT_EQ(r8(kEndSequenceLock), 2u);
    EXPECT_EQ(r32(kHitListEnd), kHitList);  // every entry empty: nothing recorded
    EXPECT_EQ(r8(kCollisionPassCounter), 1u);
    EXPECT_EQ(r32(kCollisionReturnWord), kPassReturn);
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kPassReturn));
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(CollisionWalkTest, CountdownClearsTheSelectedImmunityAndEndsWithItsBytes) {
    for (uint32_t start : {2u, 1u}) {
        SCOPED_TRACE(start);
        w8(slot(0) + kObjAttackImmunity, 1);
        w8(slot(1) + kObjAttackImmunity, 1);
        w8(kCollisionCountdown, start);
        w8(kCollisionSelector, 0x81);  // n = 1: fighter slot 0
        w32(kAttackPresetFlag, 0);
        pass();
        EXPECT_EQ(r8(slot(0) + kObjAttackImmunity), 0u);
        EXPECT_EQ(r8(slot(1) + kObjAttackImmunity), 1u);
        EXPECT_EQ(r8(kCollisionCountdown), start - 1);
        if (start == 2) {
            EXPECT_EQ(r8(kCollisionSelector), 0x81u);
            EXPECT_EQ(r8(kAttackPresetFlag), 1u);
            EXPECT_EQ(r8(kCollisionSelectorCopy), 0x81u);
        } else {
            EXPECT_EQ(r8(kCollisionSelector), 0u);
            EXPECT_EQ(r32(kAttackPresetFlag), 0u);
        }
    }
}

TEST_F(CollisionWalkTest, WalkDirectionAlternatesAcrossTheCounterWrap) {
    // Two entries that both hit on expiry: their order in the hit list is the walk order.
    w8(kAttackPresetFlag, kDirectMode);
    w8(kCollisionPassCounter, 253);
    for (uint32_t counter : {254u, 255u, 0u, 1u}) {
        SCOPED_TRACE(counter);
        entry(0, 0, 0, 1);
        entry(31, 0, 0, 1);
        // A live-looking record just before the list: the descending walk ends short of it.
        for (uint32_t k = 0; k < 12; ++k) w8(attack_entry(0) - 12 + k, r8(attack_entry(0) + k));
        pass();
        EXPECT_EQ(r8(attack_entry(0) - 12 + kEntryLifetime), 1u);
        EXPECT_EQ(r8(kCollisionPassCounter), counter);
        const auto h = hits();
        ASSERT_EQ(h.size(), 2u);
        const bool forward = (counter & 1u) == 0;
        EXPECT_EQ(h[0].entry, forward ? attack_entry(0) : attack_entry(31));
        EXPECT_EQ(h[1].entry, forward ? attack_entry(31) : attack_entry(0));
    }
}

TEST_F(CollisionWalkTest, LifetimesAgeAndFillTheMirror) {
    struct Row {
        uint32_t lifetime, stored;
        bool recorded;  // with the default geometry or the expiry's direct hit
    };
    for (const Row& row : {Row{0, 0, false}, Row{1, 0, true}, Row{2, 1, true}, Row{240, 240, true}}) {
        SCOPED_TRACE(row.lifetime);
        w8(kAttackPresetFlag, kDirectMode);
        w8(ext(0) + kExtLifetimeMirror, 77);
        entry(5, 0, 0, row.lifetime);
        pass();
        EXPECT_EQ(r8(attack_entry(5) + kEntryLifetime), row.stored);
        EXPECT_EQ(r8(ext(0) + kExtLifetimeMirror), row.stored);
        const auto h = hits();
        ASSERT_EQ(h.size(), row.recorded ? 1u : 0u);
        if (row.recorded) {
            EXPECT_EQ(h[0].entry, attack_entry(5));
            EXPECT_EQ(h[0].victim, 1u);
            EXPECT_EQ(h[0].attacker, 0u);
            // The expiry's direct hit carries edge offset 0; the outline crossing the fourth edge.
            EXPECT_EQ(h[0].edge_offset, row.stored == 0 ? 0u : 48u);
        }
    }
}

TEST_F(CollisionWalkTest, ExpiryModesDecideTheDirectHit) {
    struct Row {
        const char* name;
        uint32_t mode;
        uint32_t flag_address;  // a byte (or the halfword 0x801D9792) set to flag_value
        uint32_t flag_value;
        uint32_t owner_air;
        bool direct;
    };
    const Row rows[] = {
        {"mode 0, no flag", 0, 0, 0, 0, false},
        {"mode 0, 0x801D8832", 0, kLessonCue, 1, 0, true},
        {"mode 0, 0x801D9238", 0, kFightWord9238, 1, 0, true},
        {"mode 0, 0x801D9790", 0, kSpecialStateWord, 1, 0, true},
        {"mode 0, halfword 1", 0, kSpecialStateValue, 1, 0, true},
        {"mode 0, halfword 2", 0, kSpecialStateValue, 2, 0, false},
        {"mode 123, owner airborne", 123, 0, 0, 5, false},
        {"mode 123, owner on the floor", 123, 0, 0, 0, true},
        {"mode 9", 9, 0, 0, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(kAttackPresetFlag, row.mode);
        w8(kLessonCue, 0);
        w8(kFightWord9238, 0);
        w8(kSpecialStateWord, 0);
        w16(kSpecialStateValue, 0);
        if (row.flag_address == kSpecialStateValue) {
            w16(row.flag_address, row.flag_value);
        } else if (row.flag_address != 0) {
            w8(row.flag_address, row.flag_value);
        }
        w32(slot(0) + kObjHeightAboveFloor, row.owner_air);
        w8(slot(1) + kObjRefA, 0x55);
        // The quad misses the victim, so only a direct hit records anything.
        entry(2, 0, 0, 1, {{{0, 23}, {1, 23}, {1, 23}, {0, 23}}});
        pass();
        EXPECT_EQ(r8(slot(1) + kObjRefA), 0u);
        const auto h = hits();
        ASSERT_EQ(h.size(), row.direct ? 1u : 0u);
        if (row.direct) {
            EXPECT_EQ(h[0].edge_offset, 0u);
        }
    }
}

TEST_F(CollisionWalkTest, OwnersPartnersAndImmuneVictimsAreSkipped) {
    w8(kAttackPresetFlag, kDirectMode);
    // A projectile (slot 3) of fighter 0: only fighter 1 is a victim, and a projectile's
    // entry takes no expiry path (the quad misses).
    w8(slot(3), kProjectileHandler);
    entry(0, 3, 0, 1, {{{0, 23}, {1, 23}, {1, 23}, {0, 23}}});
    // A spawned object that is its own partner: both fighters are victims, slot 0 first.
    w8(slot(4), 30);
    w8(slot(4) - 0x1B0, 0x99);
    entry(1, 4, 4, 1);
    pass();
    auto h = hits();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].entry, attack_entry(1));
    EXPECT_EQ(h[0].victim, 0u);
    EXPECT_EQ(h[1].victim, 1u);
    EXPECT_EQ(h[1].attacker, 4u);
    // The spawned owner's lifetime went into the byte 0x1B0 below it.
    EXPECT_EQ(r8(slot(4) - 0x1B0), 0u);

    // An immune victim is skipped even on the expiry path.
    w8(slot(1) + kObjAttackImmunity, 1);
    entry(0, 0, 0, 1);
    entry(1, 0, 0, 0);
    pass();
    EXPECT_TRUE(hits().empty());
}

TEST_F(CollisionWalkTest, FilterModesPickTheSubjectAndItsTest) {
    // Victim 1 in filter state 2; the owner (fighter 0) in state 50.
    struct Row {
        const char* name;
        std::vector<uint32_t> list;
        uint32_t owner_velocity, victim_velocity;
        int32_t owner_air, owner_half, victim_air, victim_half;
        bool recorded;
    };
    const uint32_t up = 5, down = static_cast<uint32_t>(-5);
    const Row rows[] = {
        {"state missing from the list", {240, 7, 9}, down, up, 0, 0, 0, 0, true},
        {"no mode before the match: immune", {7, 50}, up, down, 0, 0, 0, 0, false},
        {"236: victim airborne with +40 <= 0, falling", {236, 50}, up, down, 0, 0, 9, 0, true},
        {"236: victim airborne with +40 > 0", {236, 50}, up, down, 0, 0, 9, 1, false},
        {"237: victim velocity -2 passes", {237, 50}, up, static_cast<uint32_t>(-2), 0, 0, 0, 0, true},
        {"237: victim velocity -1 fails", {237, 50}, up, static_cast<uint32_t>(-1), 0, 0, 0, 0, false},
        {"238: victim velocity -1 passes", {238, 50}, up, static_cast<uint32_t>(-1), 0, 0, 0, 0, true},
        {"239: victim rising fails", {239, 50}, up, up, 0, 0, 0, 0, false},
        {"245: owner rising fails", {245, 50}, up, up, 0, 0, 0, 0, false},
        {"245: owner falling passes", {245, 50}, down, up, 0, 0, 0, 0, true},
        {"252: owner airborne with +40 = 0 fails", {252, 50}, up, up, 7, 0, 0, 0, false},
        {"252: owner airborne with +40 > 0, rising", {252, 50}, up, up, 7, 3, 0, 0, true},
        {"253: owner rising fails the direction", {253, 50}, up, up, 0, 0, 0, 0, false},
        {"253: owner on the floor at -2 passes", {253, 50}, static_cast<uint32_t>(-2), up, 0, 0, 0, 0, true},
        {"253: owner airborne with +40 = 0 fails before the direction", {253, 50}, static_cast<uint32_t>(-2), up, 7, 0, 0, 0, false},
        {"253: owner airborne with +40 > 0 at -2 passes", {253, 50}, static_cast<uint32_t>(-2), up, 7, 3, 0, 0, true},
        {"255: owner at rest passes", {255, 50}, 0, up, 0, 0, 0, 0, true},
        {"later mode byte wins", {236, 240, 255, 50}, 0, up, 0, 0, 0, 0, true},
        {"a mode byte equal to the state matches", {248}, down, up, 0, 0, 0, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(ext(1) + kExtFilterState, 2);
        w8(slot(0) + kObjStateCopy, row.list == std::vector<uint32_t>{248} ? 248 : 50);
        filter_list(kCollisionFighterHandler, 2, row.list);
        w32(slot(0) + kObjVerticalVelocity, row.owner_velocity);
        w32(slot(1) + kObjVerticalVelocity, row.victim_velocity);
        w32(slot(0) + kObjHeightAboveFloor, static_cast<uint32_t>(row.owner_air));
        w16(slot(0) + kObjRamp, static_cast<uint32_t>(row.owner_half));
        w32(slot(1) + kObjHeightAboveFloor, static_cast<uint32_t>(row.victim_air));
        w16(slot(1) + kObjRamp, static_cast<uint32_t>(row.victim_half));
        entry(0, 0, 0, 240);
        pass();
        EXPECT_EQ(hits().size(), row.recorded ? 1u : 0u);
    }
}

TEST_F(CollisionWalkTest, DirectionRuleAtTheWrapValues) {
    // The victim as subject: mode 255 passes v <= 0 except -2^31; 253 passes -2 and v >= 0
    // except 2^31 - 2; 254 passes -1 and v >= 0 except 2^31 - 1.
    struct Row {
        uint32_t list_mode, velocity;
        bool passes;
    };
    const Row rows[] = {
        {239, 0x80000000u, false}, {239, 0, true},           {239, 1, false},
        {237, 0x7FFFFFFEu, false}, {237, 0x7FFFFFFDu, true}, {237, static_cast<uint32_t>(-3), false},
        {238, 0x7FFFFFFFu, false}, {238, 0, true},           {238, static_cast<uint32_t>(-2), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.list_mode << " " << row.velocity);
        w8(ext(1) + kExtFilterState, 1);
        w8(slot(0) + kObjStateCopy, 50);
        filter_list(kCollisionFighterHandler, 1, {row.list_mode, 50});
        w32(slot(1) + kObjVerticalVelocity, row.velocity);
        entry(0, 0, 0, 240);
        pass();
        EXPECT_EQ(hits().size(), row.passes ? 1u : 0u);
    }
}

// The direction test entered at its own address, as the victim filter hands it on: a
// rejected pair goes on to the next victim (nothing recorded), a passing one on to the
// distance and outline tests, which record it.
TEST_F(CollisionWalkTest, DirectionTestEnteredAtItsAddress) {
    struct Row {
        const char* name;
        uint32_t subject, mode, velocity;
        bool recorded;
    };
    const uint32_t up = 5, down = static_cast<uint32_t>(-5);
    const Row rows[] = {
        {"victim, 255, rising: rejected", 1, 255, up, false},
        {"victim, 255, falling", 1, 255, down, true},
        {"attacker, 255, at rest", 0, 255, 0, true},
        {"attacker, 245, at rest: rejected", 0, 245, 0, false},
        {"attacker, 245, falling", 0, 245, down, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        entry(0, 0, 0, 240);
        w32(slot(row.subject) + kObjVerticalVelocity, row.velocity);
        w32(kHitListEnd, kHitList);
        w32(kCollisionReturnWord, kPassReturn);
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(kPassReturn);
        ctx_.v0 = static_cast<int32_t>(attack_entry(0));
        ctx_.t3 = kAttackEntrySize;
        ctx_.a0 = static_cast<int32_t>(slot(1));
        ctx_.a1 = static_cast<int32_t>(slot(0));
        ctx_.gp = static_cast<int32_t>(slot(0));
        ctx_.t2 = static_cast<int32_t>(slot(2));
        ctx_.t9 = 36864;
        ctx_.a2 = static_cast<int32_t>(slot(row.subject));
        ctx_.s5 = row.mode;
        run(0x801B726Cu);
        const auto h = hits();
        ASSERT_EQ(h.size(), row.recorded ? 1u : 0u);
        if (row.recorded) {
            EXPECT_EQ(h[0].victim, 1u);
            EXPECT_EQ(h[0].attacker, 0u);
        }
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        w32(slot(row.subject) + kObjVerticalVelocity, 0);
    }
}

TEST_F(CollisionWalkTest, PositionDifferencesRoundToTheNearestUnit) {
    // The victim's outline is shifted by the rounded distance: x1 of the first edge record.
    struct Row {
        int32_t difference, shift;
    };
    for (const Row& row : {Row{127, 0}, Row{128, 1}, Row{-128, 0}, Row{-129, 1}, Row{40 * 256, 40}}) {
        SCOPED_TRACE(row.difference);
        w32(slot(1) + kObjX, static_cast<uint32_t>(row.difference));
        w32(slot(1) + kObjScreenX, 1);
        entry(0, 0, 0, 240, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
        pass();
        EXPECT_EQ(edge(0).x1, row.shift);
    }
}

TEST_F(CollisionWalkTest, DistanceBoundAndTheThreadsRoundingMode) {
    // d2 = 192^2 passes, one more is rejected (nothing reaches the edge table).
    for (int32_t dz : {0, 1}) {
        SCOPED_TRACE(dz);
        w32(kEdgeTable, 0x7777u);
        w32(slot(1) + kObjX, 192 * 256);
        w32(slot(1) + kObjZ, static_cast<uint32_t>(dz * 256));
        entry(0, 0, 0, 240, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
        pass();
        if (dz == 0) {
            EXPECT_EQ(edge(0).x1, 192);
        } else {
            EXPECT_EQ(r32(kEdgeTable), 0x7777u);
        }
    }
    // d2 = 5 (dx 2, dz 1): sqrt 2.236 rounds by the thread's mode.
    struct Row {
        dedara::RoundingMode mode;
        int32_t shift;
    };
    for (const Row& row : {Row{dedara::RoundingMode::Nearest, 2}, Row{dedara::RoundingMode::Up, 3},
                           Row{dedara::RoundingMode::Down, 2}, Row{dedara::RoundingMode::TowardZero, 2}}) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        w32(slot(1) + kObjX, 2 * 256);
        w32(slot(1) + kObjZ, 256);
        dedara::set_rounding_mode(&ctx_, row.mode);
        entry(0, 0, 0, 240, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}});
        pass();
        EXPECT_EQ(edge(0).x1, row.shift);
    }
}

}  // namespace
}  // namespace fight_test
