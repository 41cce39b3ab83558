#pragma once
// Fixture of the tests of the collision pass's hit-list walk and of the hit processing
// that follows it: hit records planted in the list, live attack entries with their
// `hit_properties` arrays, and the walk run from its start as the last attack entry
// leaves it.
#include <gtest/gtest.h>

#include <cstdint>

#include "collision_fixture.h"

namespace fight_test {

inline constexpr uint32_t kWalkStart = 0x801B7734u;
inline constexpr uint32_t kHandOver = 0x801B7D2Cu;
inline constexpr uint32_t kNextRecord = 0x801B781Cu;
inline constexpr uint32_t kPropertyArrays = 0x80230000u;  // 0x400 bytes of records per character
inline constexpr uint32_t kKindMode = 1u;                 // an expiry mode byte that skips the class test

class HitListTest : public CollisionTest {
protected:
    void SetUp() override {
        CollisionTest::SetUp();
        w32(kFightClock, 0x00630000u);
        w32(kHitListEnd, kHitList);
        w8(kAttackPresetFlag, kKindMode);
        for (uint32_t c = 0; c < 32; ++c) w32(kHitPropertiesTable + 4 * c, property_array(c));
    }

    static uint32_t property_array(uint32_t character) { return kPropertyArrays + 0x400 * character; }
    static uint32_t property_record(uint32_t character, uint32_t index) {
        return property_array(character) + kHitPropertiesSize * index;
    }

    // Record `n` of the list; the list ends after the highest one planted.
    void record(uint32_t n, uint32_t entry_address, uint32_t victim, uint32_t attacker, uint32_t edge_offset = 0) {
        const uint32_t at = kHitList + kHitRecordSize * n;
        w32(at, entry_address);
        w8(at + 4, victim);
        w8(at + 5, attacker);
        w8(at + 6, edge_offset);
        if (r32(kHitListEnd) < at + kHitRecordSize) w32(kHitListEnd, at + kHitRecordSize);
    }

    // A live attack entry `n` of slot `owner` with hit_properties index `index`.
    uint32_t live_entry(uint32_t n, uint32_t owner, uint32_t index = 0) {
        entry(n, owner, owner, 9);
        w8(attack_entry(n) + 3, index);
        return attack_entry(n);
    }

    // The walk from its start, as the last attack entry leaves it; the stack and the
    // return address come back as they were.
    virtual void walk() {
        w32(kCollisionReturnWord, kPassReturn);
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(kPassReturn);
        run(kWalkStart);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kPassReturn));
    }
};

}  // namespace fight_test
