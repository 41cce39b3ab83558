// The collision pass's hit-list walk end to end with every routine of the pass, the hit's
// follow-up and its aftermath real: one list holds a trade, a reflected projectile, a
// guarded hit, an ordinary hit and a knock-out. Only the reaction starts, the effect
// allocation and the sound players are fakes by address.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "testkit/byte_mutator.h"

#include "collision_hit_fixture.h"
#include "translated/ai/ai_ram.h"

namespace fight_test {
namespace {

using bmk::translated::ai_ram::kHitAttacker;
using bmk::translated::mainloop::kFightMusicTrack;

constexpr uint32_t kStartReaction = 0x801BC8E4u;
constexpr uint32_t kStartReactionPlain = 0x801BC920u;
constexpr uint32_t kSoundGroupPlay = 0x801B277Cu;
constexpr uint32_t kSoundForObject = 0x801B27C0u;
constexpr uint32_t kGuardScripts = 0x80240000u;
constexpr uint32_t kGuardScript = 0x80240100u;
constexpr uint32_t kClassStrings = 0x80241000u;

// Object fields.
constexpr uint32_t kFlags = 44, kScale = 64, kHealth = 84, kOwnerSlot = 84, kCharacter = 85, kKind = 97;
constexpr uint32_t kDirX = 124, kDirZ = 128, kSpeed = 132, kClass = 138, kReflect = 204, kFacing = 36;
constexpr uint32_t kDamageLog = 88;  // `player_ext`
constexpr uint32_t kSpawned = 30;    // a spawned object's handler

class PassEndToEndTest : public HitListTest {
protected:
    void SetUp() override {
        HitListTest::SetUp();
        for (uint32_t h = 0; h < 11; ++h) w32(kGuardAnimTable + 4 * h, kGuardScripts);
        w32(kFilterRows, kGuardScript);
        w32(kGuardScripts, kGuardScript);
        w8(kGuardScript + 1, 7);
        for (uint32_t h = 0; h < 32; ++h) w32(kStateClassTable + 4 * h, kClassStrings + 0x100 * h);
        for (uint32_t i = 0; i < 0x40; i += 2) w16(kComboScaleTable + i, 0x100);
        for (uint32_t i = 0; i < 64; ++i) {
            w8(kQuarterWaveTable + i, static_cast<uint32_t>(std::lround(255.0 * std::cos(i * 3.14159265358979 / 128.0))));
        }
        // The spawn table's variant lists, one per handler, for records that name a spawn.
        for (uint32_t h = 0; h < 16; ++h) w32(kSpawnVariantLists + 4 * h, 0x80250000u + 0x400 * h);
        for (uint32_t n = 0; n < 2; ++n) {
            w16(slot(n) + kScale, 256);
            w16(slot(n) + kHealth, 0x5000);
        }
        for (uint32_t vram : {kStartReaction, kStartReactionPlain}) {
            fakes_.add(vram, [this](uint8_t*, DedaraContext* ctx) {
                reactions_.push_back(static_cast<uint32_t>(ctx->fp));
                ctx->a2 = 0x0BAD;
                ctx->t6 = 0x0BAD;
                ctx->at = 0x0BAD;
            });
        }
        fakes_.add(kEffectEntryAlloc);
        fakes_.add(kSoundGroupPlay);
        fakes_.add(kSoundForObject);
        // Every record ends at the walk's next-record step, with the walk's frame on top
        // and the list's end untouched.
        fakes_.add(kNextRecord, [this](uint8_t* rdram, DedaraContext* ctx) {
            ends_.push_back(r32(static_cast<uint32_t>(ctx->sp) + 4));
            EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack - 8);
            EXPECT_EQ(r32(kHitListEnd), list_end_);
            bmk::translated::collision_update_entry_801B781C(rdram, ctx);
        });
        // Records thrown out before the hit processing take the step after the pop.
        fakes_.add(0x801B7820u, [this](uint8_t* rdram, DedaraContext* ctx) {
            skipped_.push_back(static_cast<uint32_t>(ctx->a3));
            bmk::translated::collision_update_entry_801B7820(rdram, ctx);
        });
    }

    // The list: a reflected projectile, an ordinary hit that wins a trade, the trade's
    // dropped hit, a guarded hit and a knock-out.
    void plant_list() {
        // The first hit's spark clears the expiry-mode word, so the later contacts meet the
        // move-class test: fighter 0 (class 2) and the spawned object (class 3) pass it
        // against a victim of body class 0; fighter 1 (class 4) loses the trade to fighter 0.
        w8(slot(0) + kClass, 2);
        w8(slot(1) + kClass, 4);
        w8(kTradeClassTable + 20 * 2 + 0, 1);
        w8(kTradeClassTable + 20 * 3 + 0, 1);
        w8(kTradeClassTable + 20 * 2 + 4, 1);
        w8(kTradeClassTable + 20 * 4 + 2, 0);
        // Fighter 0's projectile in slot 3 (character 6), reflected by fighter 1.
        w8(slot(3), kProjectileHandler);
        w8(slot(3) + kOwnerSlot, 0);
        w8(slot(3) + kCharacter, 6);
        w8(slot(3) + kKind, 5);
        w16(slot(3) + kSpeed, 2048);
        w16(slot(3) + kDirX, 300);
        w8(slot(3) + kFacing, 2);
        w8(property_record(6, 2) + 19, 0x85);
        w8(slot(1) + kReflect, 96);
        // Fighter 0's spawned object in slot 2 (handler 30, class 3) hits fighter 1, who
        // guards its record's class 1 (and not fighter 0's class 0).
        w8(slot(2), kSpawned);
        w8(slot(2) + kOwnerSlot, 0);
        w8(slot(2) + kClass, 3);
        w16(slot(2) + kScale, 256);
        w8(property_record(kSpawned, 0) + 19, 1);
        w8(property_record(kSpawned, 0) + 25, 2);
        w8(slot(1) + kFlags, 8);
        w8(kGuardClassTable + 8 * 1, 1);
        // Fighter 0's record 0: an ordinary hit of damage 4; record 4: lethal.
        w8(property_record(kCollisionFighterHandler, 0) + 1, 4);
        w8(property_record(kCollisionFighterHandler, 4) + 34, 0x80);
        for (uint32_t index : {0u, 4u}) w8(property_record(kCollisionFighterHandler, index) + 25, 2);  // spark speed

        record(0, live_entry(0, 3, 2), 1, 3);  // reflected projectile
        w8(attack_entry(0) + kEntryPartner, 0);
        record(1, live_entry(1, 0, 0), 1, 0);  // ordinary hit, wins the trade
        record(2, live_entry(2, 1, 0), 0, 1);  // dropped by the trade rule
        record(3, live_entry(3, 2, 0), 1, 2);  // guarded
        record(4, live_entry(4, 0, 4), 1, 0);  // knock-out
        list_end_ = r32(kHitListEnd);
    }

    std::vector<uint32_t> ends_;
    std::vector<uint32_t> skipped_;
    std::vector<uint32_t> reactions_;
    uint32_t list_end_ = 0;
};

TEST_F(PassEndToEndTest, OneListWithEveryKindOfContact) {
    plant_list();

    run_on_game_stack([&] { walk(); });

    // Each record ended once at the next-record step, in the list's order; none was
    // thrown out before it.
    std::vector<uint32_t> want;
    for (uint32_t n = 0; n < 5; ++n) want.push_back(kHitList + kHitRecordSize * n);
    EXPECT_EQ(ends_, want);
    EXPECT_EQ(skipped_, std::vector<uint32_t>{});
    // The projectile turned back to fighter 1; the trade kept fighter 1's entry live.
    EXPECT_EQ(r8(slot(3) + kOwnerSlot), 1u);
    EXPECT_EQ(static_cast<int16_t>(r16(slot(3) + kDirX)), -300);
    EXPECT_EQ(r8(attack_entry(2) + kEntryLifetime), 9u);
    // Two reactions on fighter 1, the second emptying its health; the guarded hit
    // starts none.
    EXPECT_EQ(reactions_, (std::vector<uint32_t>{slot(1), slot(1)}));
    EXPECT_EQ(r16(slot(1) + kHealth), 0u);
    EXPECT_NE(r16(slot(1) - 512 + kDamageLog), 0u);
    EXPECT_EQ(r16(slot(0) + kHealth), 0x5000u);
    EXPECT_EQ(r32(kHitLastVictim), slot(1));
    EXPECT_EQ(r32(kHitsLanded), 2u);  // the guarded hit is not counted
    EXPECT_EQ(r32(kHitsLanded + 4), 0u);
    EXPECT_EQ(r32(kHoldOwner), slot(0));  // the knock-out's finish
    // The aftermath gave each of the three hits a spark.
    uint32_t sparks = 0;
    for (uint32_t n = 2; n < 40; ++n) sparks += r8(slot(n)) == 20 ? 1 : 0;
    EXPECT_EQ(sparks, 3u);
}

// Whether the reaction links from any of the damaged records form a cycle.
bool links_cycle(const std::vector<std::vector<uint8_t>>& table) {
    for (std::size_t start = 0; start < table.size(); ++start) {
        std::size_t at = start;
        for (int steps = 0; steps <= 128; ++steps) {
            const uint8_t r = table[at][21];
            if (r < 0x80) break;
            at = r & 0x7F;
            if (at >= table.size()) break;  // records past the damaged ones link nowhere
            if (steps == 128) return true;
        }
    }
    return false;
}

TEST_F(PassEndToEndTest, DamagedRecordsKeepEveryWriteInsideTheFight) {
    plant_list();
    constexpr uint32_t kRecords = 8;
    const uint32_t table = property_record(kCollisionFighterHandler, 0);
    std::vector<std::vector<uint8_t>> clean(kRecords, std::vector<uint8_t>(kHitPropertiesSize));
    for (uint32_t i = 0; i < kRecords; ++i) {
        for (uint32_t b = 0; b < kHitPropertiesSize; ++b) clean[i][b] = static_cast<uint8_t>(r8(table + 40 * i + b));
    }
    // Everything below the game stack's frames, kept to put back before each run.
    constexpr uint32_t kFirst = 0x80000000u, kEnd = 0x802F0000u;
    uint8_t* host = dedara::rdram_ptr(rdram_, static_cast<int32_t>(kFirst));
    const std::vector<uint8_t> saved(host, host + (kEnd - kFirst));
    testkit::ByteMutator mutator(0x5EED);
    int cycles = 0;
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE(run);
        std::copy(saved.begin(), saved.end(), host);
        std::vector<std::vector<uint8_t>> damaged = clean;
        for (auto& record : damaged) record = mutator.mutate(record, true);
        for (uint32_t i = 0; i < kRecords; ++i) {
            for (uint32_t b = 0; b < kHitPropertiesSize; ++b) w8(table + 40 * i + b, damaged[i][b]);
        }
        if (links_cycle(damaged)) {
            ++cycles;
            EXPECT_DEATH(run_on_game_stack([&] { walk(); }), "form a cycle");
            continue;
        }
        const std::vector<uint8_t> before(host, host + (kEnd - kFirst));
        ends_.clear();
        skipped_.clear();
        reactions_.clear();
        run_on_game_stack([&] { walk(); });
        // Writes stay in the fight's work area (with its object slots), the tune byte the
        // survival floor moves, and the stack.
        for (uint32_t a = kFirst; a < kEnd; a += 4) {
            const bool fight = a >= 0x801D32C0u && a < 0x801DA0C0u;
            const bool tune = a == (kFightMusicTrack & ~3u);
            if (fight || tune) continue;
            const uint32_t o = a - kFirst;
            if (std::memcmp(&before[o], &host[o], 4) != 0) {
                ADD_FAILURE() << "a write at " << std::hex << a;
                break;
            }
        }
        EXPECT_EQ(ends_.size() + skipped_.size(), 5u);  // each record ends once
    }
    EXPECT_LT(cycles, 150);
}

}  // namespace
}  // namespace fight_test
