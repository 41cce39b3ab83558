// The collision pass's hit-list walk: the walk frame and the return, the trade rule, the
// victim's state gate, the admission gates and notes, the move-class test, the projectile
// rules and the hand-over of a hit that stands. The per-hit processing at 0x801B7D2C is a
// fake that notes what it was handed and goes on with the next record, as its chain does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collision_hit_fixture.h"
#include "translated/ai/ai_ram.h"

namespace fight_test {
namespace {

using bmk::translated::ai_ram::kHitReactionStarted;

constexpr uint32_t kFrameLow = 0x801D88AEu;  // low half of the fight's frame counter
constexpr uint32_t kStateByteBack = 425u;    // `player_ext` +87 below a fighter's record
constexpr uint32_t kFloorMode = 123u;

// Offsets of the objects' fields that the walk reads.
constexpr uint32_t kFacing = 36, kKindHit = 56, kOwnerSlot = 84, kCharacter = 85, kKind = 97;
using bmk::translated::fight_ram::kObjReachCountdown;
constexpr uint32_t kClass = 138, kCombo = 141, kGroup = 170, kBodyClass = 192, kStateAge = 195;
constexpr uint32_t kKindGate = 196, kReflect = 204, kLaunchByte = 244, kStamp = 246, kRetireGate = 249;
constexpr uint32_t kDirX = 124, kDirZ = 128, kSpeed = 132;

struct Handed {
    uint32_t entry, victim, attacker, acting, character, edge_offset, frame_ra, frame_record, sp;
};

class HitWalkTest : public HitListTest {
protected:
    void SetUp() override {
        HitListTest::SetUp();
        fakes_.add(kHandOver, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            handed_.push_back({static_cast<uint32_t>(ctx->v0), static_cast<uint32_t>(ctx->fp),
                               static_cast<uint32_t>(ctx->t4), static_cast<uint32_t>(ctx->t6),
                               static_cast<uint32_t>(ctx->a3), static_cast<uint32_t>(ctx->s4), r32(sp),
                               r32(sp + 4), sp});
            if (response_) response_(rdram, ctx);
            ctx->a3 = 0x0BADu;
            dedara::get_function(kNextRecord)(rdram, ctx);
        });
    }

    void walk() override {
        handed_.clear();
        HitListTest::walk();
    }

    // One contact of fighter 0's live entry 0 on fighter 1, walked; true when handed over.
    bool contact(uint32_t edge_offset = 0) {
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 0), 1, 0, edge_offset);
        walk();
        return handed_.size() == 1;
    }

    std::vector<Handed> handed_;
    testkit::FakeAction response_;
};

TEST_F(HitWalkTest, EmptyListReturnsAtOnceThroughTheSavedWord) {
    w32(kStack - 8, 0x5A5A5A5Au);
    w32(kStack - 4, 0x5A5A5A5Au);
    w32(kHitListEnd, kHitList);
    w32(kCollisionReturnWord, kPassReturn);
    ctx_.sp = static_cast<int32_t>(kStack);
    ctx_.ra = 0x11111111;
    run(kWalkStart);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kPassReturn);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a3), kHitList);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.fp), kHitList);
    EXPECT_EQ(r32(kStack - 8), 0x5A5A5A5Au);
    EXPECT_EQ(r32(kStack - 4), 0x5A5A5A5Au);
}

TEST_F(HitWalkTest, EachRecordGetsItsFrameAndTheReturnReloadsTheSavedWord) {
    // Player 2 hits player 1: owner slot 1, victim slot 0.
    record(0, live_entry(4, 1), 0, 1, 32);
    w32(kHitListEnd, kHitList + 8);
    w32(kCollisionReturnWord, kPassReturn);
    ctx_.sp = static_cast<int32_t>(kStack);
    ctx_.ra = 0x11111111;
    run(kWalkStart);
    ASSERT_EQ(handed_.size(), 1u);
    const Handed& h = handed_[0];
    EXPECT_EQ(h.sp, kStack - 8);
    EXPECT_EQ(h.frame_ra, 0x11111111u);
    EXPECT_EQ(h.frame_record, kHitList);
    EXPECT_EQ(h.entry, attack_entry(4));
    EXPECT_EQ(h.victim, slot(0));
    EXPECT_EQ(h.attacker, slot(1));
    EXPECT_EQ(h.edge_offset, 32u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(static_cast<uint32_t>(ctx_.ra), kPassReturn);
}

TEST_F(HitWalkTest, SeventeenRecordsInOrderLeaveTheStackBalanced) {
    for (uint32_t n = 0; n < kHitListRoom; ++n) record(n, live_entry(n, 0), 1, 0, n);
    ASSERT_EQ(r32(kHitListEnd), kAttackEntries);
    run_on_game_stack([&] { walk(); });
    ASSERT_EQ(handed_.size(), kHitListRoom);
    for (uint32_t n = 0; n < kHitListRoom; ++n) {
        EXPECT_EQ(handed_[n].entry, attack_entry(n));
        EXPECT_EQ(handed_[n].frame_record, kHitList + 8 * n);
        EXPECT_EQ(handed_[n].sp, kStack - 8);
    }
}

TEST_F(HitWalkTest, LaterRecordsSeeWhatEarlierResponsesLeft) {
    // The response to the first hit names its victim the last victim, as the end of the
    // hit chain does: the victim's own attack in the same pass is thrown out, a second
    // attack of the first attacker is not.
    response_ = [this](uint8_t*, DedaraContext* ctx) { w32(kHitLastVictim, static_cast<uint32_t>(ctx->fp)); };
    w8(kCollisionCountdown, 1);  // no trade rule between the two fighters here
    record(0, live_entry(0, 0), 1, 0);
    record(1, live_entry(1, 1), 0, 1);
    record(2, live_entry(2, 0), 1, 0);
    walk();
    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(handed_[0].entry, attack_entry(0));
    EXPECT_EQ(handed_[1].entry, attack_entry(2));
    EXPECT_EQ(r8(attack_entry(1) + kEntryLifetime), 9u);
}

TEST_F(HitWalkTest, CorruptListEndStopsWithAMessage) {
    for (uint32_t end : {0u, 0x801D9244u, 0x801D92D0u, 0x801B1234u}) {
        SCOPED_TRACE(end);
        w32(kHitListEnd, end);
        EXPECT_DEATH(walk(), "hit_list_end [0-9A-F]{8} is not a record boundary of the hit list");
    }
    // A response that moves the end below the cursor.
    response_ = [this](uint8_t*, DedaraContext*) { w32(kHitListEnd, kHitList); };
    record(1, live_entry(1, 0), 1, 0);
    record(0, live_entry(0, 0), 1, 0);
    EXPECT_DEATH(walk(), "cursor 801D9248 is not a record of the hit list before 801D9240");
}

TEST_F(HitWalkTest, TradeRuleBetweenTwoFightersHittingEachOther) {
    struct Row {
        const char* name;
        uint32_t class0, class1;  // move classes of fighter 0 and fighter 1
        uint32_t countdown, immunity0;
        bool table_0_1, table_1_0;  // trade table bytes of (class0, class1) and (class1, class0)
        bool stands0, stands1;      // fighter 0's hit on 1, fighter 1's hit on 0
    };
    const Row rows[] = {
        {"equal classes", 3, 3, 0, 0, false, false, true, true},
        {"class 0 loses to class 5", 0, 5, 0, 0, true, true, false, true},
        {"the table decides each", 2, 4, 0, 0, true, false, true, false},
        {"neither stands", 2, 4, 0, 0, false, false, false, false},
        {"countdown lets both stand", 0, 4, 1, 0, false, false, true, true},
        {"immune attacker keeps its hit", 0, 4, 0, 1, false, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint32_t i = 0; i < 20 * 20; ++i) w8(kTradeClassTable + i, 0);
        w8(slot(0) + kClass, row.class0);
        w8(slot(1) + kClass, row.class1);
        w8(kCollisionCountdown, row.countdown);
        w8(slot(0) + kObjAttackImmunity, row.immunity0);
        w8(kTradeClassTable + 20 * row.class0 + row.class1, row.table_0_1);
        w8(kTradeClassTable + 20 * row.class1 + row.class0, row.table_1_0);
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 0), 1, 0);
        record(1, live_entry(1, 1), 0, 1);
        walk();
        std::vector<uint32_t> got;
        for (const Handed& h : handed_) got.push_back(h.entry);
        std::vector<uint32_t> want;
        if (row.stands0) want.push_back(attack_entry(0));
        if (row.stands1) want.push_back(attack_entry(1));
        EXPECT_EQ(got, want);
        // A dropped record's entry stays live.
        EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), row.stands0 ? 0u : 9u);
    }
}

TEST_F(HitWalkTest, SpawnedAttackersNeverStartTheTradeRule) {
    // Fighter 0 (class 0) hits fighter 1 while fighter 1's projectile-like object hits
    // fighter 0: the spawned hit is no match, so fighter 0's hit stands.
    w8(slot(0) + kClass, 0);
    w8(slot(1) + kClass, 5);
    w8(slot(2), 30);
    record(0, live_entry(0, 0), 1, 0);
    record(1, live_entry(1, 2), 0, 2);
    walk();
    ASSERT_EQ(handed_.size(), 2u);
    EXPECT_EQ(handed_[0].entry, attack_entry(0));
    EXPECT_EQ(handed_[1].entry, attack_entry(1));
}

TEST_F(HitWalkTest, VictimStateByteAndTheStateAgeStamp) {
    struct Row {
        uint32_t state, after;
        bool stands;
    };
    const Row rows[] = {{199, 10, true}, {0, 0, true},       {5, 5, true},       {6, 6, false},
                        {198, 198, false}, {200, 200, false}, {255, 255, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        w8(slot(1) - kStateByteBack, row.state);
        w8(kHitSparkByte, 2);
        w16(kFrameLow, 0x0105);
        w16(slot(0) + kStamp, 0x00FF);
        EXPECT_EQ(contact(), row.stands);
        EXPECT_EQ(r8(slot(1) - kStateByteBack), row.after);
        EXPECT_EQ(r8(kHitSparkByte), 0u);
        EXPECT_EQ(r8(slot(0) + kStateAge), 6u);  // written also when the state drops the hit
    }
    w8(slot(1) - kStateByteBack, 0);
    w16(kFrameLow, 0x0002);
    w16(slot(0) + kStamp, 0xFFFE);
    contact();
    EXPECT_EQ(r8(slot(0) + kStateAge), 4u);
}

TEST_F(HitWalkTest, GlobalExclusionsThrowTheContactOutWithoutTrace) {
    struct Row {
        const char* name;
        uint32_t address, value;
    };
    const Row rows[] = {
        {"fight clock 0", kFightClock, 0},
        {"victim held", kHoldOwner, 0x801D35C0u},
        {"attacker was the last victim", kHitLastVictim, 0x801D34C0u},
        {"intro countdown 32", kIntroCountdown, 32u << 24},
        {"intro countdown 255", kIntroCountdown, 255u << 24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t keep = r32(row.address);
        w32(row.address, row.value);
        w8(kLessonKind, 0x10);
        w8(kLessonHitSeen, 0);
        w16(kHitReactionStarted, 0x0102);
        EXPECT_FALSE(contact());
        EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), 9u);
        EXPECT_EQ(r8(kLessonHitSeen), 0u);
        EXPECT_EQ(r16(kHitReactionStarted), 0x0102u);
        w32(row.address, keep);
    }
    // Countdown 31 lets the contact through; the notes and the cleared halfword follow.
    w8(kIntroCountdown, 31);
    EXPECT_TRUE(contact());
    EXPECT_EQ(r8(kLessonHitSeen), 1u);
    EXPECT_EQ(r16(kHitReactionStarted), 0u);
}

TEST_F(HitWalkTest, ProjectileOfCharacter8RetiresByItsOwnersState) {
    struct Row {
        const char* name;
        uint32_t combo, state, flags, countdown;
        bool retired;
    };
    const Row rows[] = {
        {"state 100, bit 4 clear: goes on", 2, 100, 0x00, 0, false},
        {"state 99: retired", 2, 99, 0x00, 0, true},
        {"state 100 with bit 4: retired", 2, 100, 0x10, 0, true},
        {"combo 3: goes on", 3, 99, 0x10, 0, false},
        {"retired before the intro countdown", 0, 99, 0x00, 40, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(3), kProjectileHandler);
        w8(slot(3) + kCharacter, 8);
        w8(slot(3) + kRetireGate, 120);
        w8(slot(3) + kOwnerSlot, 0);
        w8(slot(0) + kCombo, row.combo);
        w8(slot(0) + kObjStateCopy, row.state);
        w8(slot(0) + kObjFlags, row.flags);
        w8(kIntroCountdown, row.countdown);
        w8(kLessonKind, 0x10);
        w8(kLessonHitSeen, 0);
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 3), 1, 3);
        walk();
        EXPECT_EQ(handed_.size(), row.retired || row.countdown != 0 ? 0u : 1u);
        EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), row.retired || row.countdown == 0 ? 0u : 9u);
        if (row.retired) {
            EXPECT_EQ(r8(kLessonHitSeen), 0u);
        }
    }
    // Another character, or another +249, is never retired.
    w8(slot(0) + kObjStateCopy, 99);
    w8(kIntroCountdown, 0);
    for (uint32_t character : {7u, 8u}) {
        w8(slot(3) + kCharacter, character);
        w8(slot(3) + kRetireGate, character == 8 ? 121 : 120);
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 3), 1, 3);
        walk();
        EXPECT_EQ(handed_.size(), 1u);
    }
}

TEST_F(HitWalkTest, PlayerOneHitNote) {
    struct Row {
        const char* name;
        uint32_t lesson, p2_flags, p2_animation, source, override_byte;
        uint32_t note;
    };
    // Player 1's state copy is 31, its player_ext +162 is 62.
    const Row rows[] = {
        {"mode 14, player 2 flag bit 4", 14, 0x14, 5, 0, 0, 224},
        {"mode 14, player 2 bit 2 clear", 14, 0x00, 5, 0, 0, 224},
        {"mode 14, animation 0", 14, 0x04, 0, 0, 0, 224},
        {"mode 14 with bit 2 and animation 5: the usual note", 14, 0x04, 5, 0, 0, 62},
        {"other mode: player_ext +162", 3, 0x00, 0, 0, 0, 62},
        {"source byte set: state copy", 3, 0x00, 0, 1, 0, 31},
        {"override byte: 250", 3, 0x00, 0, 1, 1, 250},
        {"224 wins over the override", 14, 0x00, 5, 0, 1, 224},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(kLessonKind, row.lesson);
        w8(slot(1) + kObjFlags, row.p2_flags);
        w16(slot(1) + kObjAnimNumber, row.p2_animation);
        w8(kLessonNumber, row.source);
        w8(ext(0) + 149, row.override_byte);
        w8(slot(0) + kObjStateCopy, 31);
        w8(ext(0) + 162, 62);
        w8(kLessonMoveCode, 0x77);
        w8(kLessonHitSeen, 0);
        contact();
        EXPECT_EQ(r8(kLessonMoveCode), row.note);
        EXPECT_EQ(r8(kLessonHitSeen), 0u);  // mode bit 4 clear in every row
    }
    // Player 1 as the victim: the note keeps its value; the bit-4 note is still written.
    w8(kLessonKind, 0x10);
    w8(kLessonMoveCode, 0x77);
    w32(kHitListEnd, kHitList);
    record(0, live_entry(0, 1), 0, 1);
    walk();
    EXPECT_EQ(r8(kLessonMoveCode), 0x77u);
    EXPECT_EQ(r8(kLessonHitSeen), 1u);
}

TEST_F(HitWalkTest, ExpiryModeChoosesTheRoad) {
    // The attacker's class is 0, so the class test (when it runs) throws the contact out.
    struct Row {
        const char* name;
        uint32_t mode, flag9238;
        int32_t air;
        uint32_t launch_gate;
        bool handed;
        uint32_t launch_byte;
    };
    const Row rows[] = {
        {"123 in the air", kFloorMode, 0, 5, 1, false, 90},
        {"123 below the floor", kFloorMode, 0, -5, 1, false, 90},
        {"123 on the floor, gate set", kFloorMode, 0, 0, 1, true, 20},
        {"123 on the floor, gate clear", kFloorMode, 0, 0, 0, true, 90},
        {"0: class test", 0, 0, 0, 1, false, 90},
        {"0 with 0x801D9238: kind test", 0, 1, 0, 1, true, 90},
        {"9: kind test", 9, 0, 5, 1, true, 90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(kAttackPresetFlag, row.mode);
        w8(kFightWord9238, row.flag9238);
        w32(slot(1) + kObjHeightAboveFloor, static_cast<uint32_t>(row.air));
        w8(ext(1) + 14, row.launch_gate);
        w8(slot(1) + kLaunchByte, 90);
        w8(kLessonKind, 0x10);
        w8(kLessonHitSeen, 0);
        EXPECT_EQ(contact(), row.handed);
        EXPECT_EQ(r8(slot(1) + kLaunchByte), row.launch_byte);
        EXPECT_EQ(r8(kLessonHitSeen), 1u);  // the notes come before the road choice
    }
}

class MoveClassTest : public HitWalkTest {
protected:
    void SetUp() override {
        HitWalkTest::SetUp();
        w8(kAttackPresetFlag, 0);
        // Attacker fighter 0 and victim fighter 1: classes 5, body class 9, group 7, the
        // victim's own entry live and owned by it, filter states 0.
        w8(slot(0) + kClass, 5);
        w8(slot(1) + kClass, 5);
        w8(slot(1) + kBodyClass, 9);
        w8(slot(0) + kGroup, 7);
        w8(slot(1) + kGroup, 7);
        own_entry_ = live_entry(20, 1);
        w32(slot(1) + kObjVoiceEntry, own_entry_);
    }

    void stamps(uint32_t victim, uint32_t attacker) {
        w16(slot(1) + kStamp, victim);
        w16(slot(0) + kStamp, attacker);
    }

    // The table with one nonzero byte: the hit stands only through that column of row 5.
    void only_column(uint32_t column) {
        for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 0);
        w8(kTradeClassTable + 20 * 5 + column, 1);
    }

    uint32_t own_entry_ = 0;
};

TEST_F(MoveClassTest, ClassZeroAndTheComboBypass) {
    for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 1);
    w8(slot(0) + kClass, 0);
    w8(kFlaggedJumpBlock, 1);
    w8(slot(0) + kCombo, 1);
    EXPECT_FALSE(contact());
    EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), 9u);

    for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 0);
    w8(slot(0) + kClass, 5);
    EXPECT_TRUE(contact());  // a running combo passes whatever the table says
    w8(slot(0) + kCombo, 0);
    EXPECT_FALSE(contact());  // no combo: the empty table decides
}

TEST_F(MoveClassTest, SameGroupClash) {
    struct Row {
        const char* name;
        uint32_t edge_offset, victim_stamp, attacker_stamp;
        uint32_t column;  // the column that lets the hit stand; 0 = no table look-up (fails)
    };
    const Row rows[] = {
        {"victim started later, body crossed", 16, 100, 90, 9},
        {"victim started later, own quad crossed", 64, 100, 90, 5},
        {"equal stamps", 64, 90, 90, 5},
        {"victim started earlier", 16, 80, 90, 0},
        {"unsigned stamps: 0x0000 below 0xFFFF", 64, 0x0000, 0xFFFF, 0},
        {"0x0101 against 0x0100", 16, 0x0101, 0x0100, 9},
        {"0x0100 against 0x0101", 16, 0x0100, 0x0101, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stamps(row.victim_stamp, row.attacker_stamp);
        if (row.column == 0) {
            for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 1);
            EXPECT_FALSE(contact(row.edge_offset));
        } else {
            only_column(row.column);
            EXPECT_TRUE(contact(row.edge_offset));
            only_column(row.column == 9 ? 5 : 9);
            EXPECT_FALSE(contact(row.edge_offset));
        }
    }
}

TEST_F(MoveClassTest, SameGroupWithoutALiveOwnEntryGoesToTheBodyColumn) {
    // The victim started earlier, but a condition before the stamps sends the contact to
    // the table with the body column, whatever the edge offset.
    struct Row {
        const char* name;
        uint32_t victim_class, own_entry, own_life, own_owner, attacker_filter, victim_filter;
        bool spent_word;
    };
    const Row rows[] = {
        {"classes differ", 4, 1, 9, 1, 0, 0, false},
        {"no own entry", 5, 0, 9, 1, 0, 0, false},
        {"filter states differ", 5, 1, 9, 1, 2, 3, false},
        {"own entry free", 5, 1, 0, 1, 0, 0, false},
        {"own entry of the other fighter", 5, 1, 9, 0, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stamps(80, 90);
        w8(slot(1) + kClass, row.victim_class);
        w32(slot(1) + kObjVoiceEntry, row.own_entry ? own_entry_ : 0);
        w8(own_entry_ + kEntryLifetime, row.own_life);
        w8(own_entry_ + kEntryOwner, row.own_owner);
        w8(ext(0) + kExtFilterState, row.attacker_filter);
        w8(ext(1) + kExtFilterState, row.victim_filter);
        only_column(9);
        EXPECT_TRUE(contact(64));
    }
    // A free own entry that is the entry spent this pass still counts: the stamps decide.
    w8(slot(1) + kClass, 5);
    w32(slot(1) + kObjVoiceEntry, own_entry_);
    w8(own_entry_ + kEntryLifetime, 0);
    w8(own_entry_ + kEntryOwner, 1);
    w8(ext(0) + kExtFilterState, 0);
    w32(kSpentAttackEntry, own_entry_);
    only_column(9);
    EXPECT_FALSE(contact(64));
    // Same filter states (or the attacker's 0) do not stop the comparison either.
    w8(own_entry_ + kEntryLifetime, 9);
    w8(ext(0) + kExtFilterState, 3);
    w8(ext(1) + kExtFilterState, 3);
    EXPECT_FALSE(contact(64));
}

TEST_F(MoveClassTest, DifferentGroups) {
    struct Row {
        const char* name;
        uint32_t group1, victim_class, edge_offset, victim_stamp, attacker_stamp;
        uint32_t column;  // 0 = fails without a look-up
    };
    const Row rows[] = {
        {"body crossed: body column whatever the stamps", 3, 5, 48, 0x0101, 0x0100, 9},
        {"own quad crossed, later victim fails", 3, 5, 64, 0x0101, 0x0100, 0},
        {"0xFFFF against 0x0000 fails", 3, 5, 64, 0xFFFF, 0x0000, 0},
        {"earlier victim: class column", 3, 5, 64, 0x0100, 0x0101, 5},
        {"equal stamps go to the table", 3, 5, 64, 0x0100, 0x0100, 5},
        {"classes differ: class column", 3, 4, 64, 0x0101, 0x0100, 4},
        {"both groups 0 count as different", 0, 5, 64, 0x0101, 0x0100, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kGroup, row.group1);
        if (row.group1 == 0) w8(slot(0) + kGroup, 0);
        w8(slot(1) + kClass, row.victim_class);
        stamps(row.victim_stamp, row.attacker_stamp);
        if (row.column == 0) {
            for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 1);
            EXPECT_FALSE(contact(row.edge_offset));
        } else {
            only_column(row.column);
            EXPECT_TRUE(contact(row.edge_offset));
        }
    }
}

TEST_F(MoveClassTest, SpawnedAttackerFilterByteAndTheLastRow) {
    // A spawned attacker's filter byte is the byte 496 below its record (slot 0's +16 for
    // slot 2): nonzero and unlike the victim's it sends the contact to the table before
    // the stamps are compared.
    w8(slot(2), 30);
    w8(slot(2) + kClass, 5);
    w8(slot(1) + kGroup, 3);
    w16(slot(1) + kStamp, 0x0200);
    w16(slot(2) + kStamp, 0x0100);
    only_column(5);
    for (uint32_t filter : {0u, 4u}) {
        SCOPED_TRACE(filter);
        w8(slot(2) - 496, filter);
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 2), 1, 2, 64);
        walk();
        EXPECT_EQ(handed_.size(), filter == 0 ? 0u : 1u);
    }
    // Class 255 reads row offset 5100.
    w8(slot(0) + kClass, 255);
    w8(slot(1) + kGroup, 3);
    w8(slot(1) + kBodyClass, 9);
    for (uint32_t i = 0; i < 256 * 20; ++i) w8(kTradeClassTable + i, 0);
    w8(kTradeClassTable + 5100 + 9, 1);
    EXPECT_TRUE(contact(0));
}

class ProjectileTest : public HitWalkTest {
protected:
    void SetUp() override {
        HitWalkTest::SetUp();
        // Fighter 0's projectile in slot 3, character 6, kind 5, speed 2048.
        w8(slot(3), kProjectileHandler);
        w8(slot(3) + kOwnerSlot, 0);
        w8(slot(3) + kCharacter, 6);
        w8(slot(3) + kKind, 5);
        w16(slot(3) + kSpeed, 2048);
        w16(slot(3) + kDirX, 300);
        w16(slot(3) + kDirZ, static_cast<uint32_t>(-40));
        w8(slot(3) + kFacing, 2);
    }

    // The projectile's entry 0 (hit_properties index 2) hits fighter 1.
    bool projectile_hit() {
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 3, 2), 1, 3);
        entry_ = attack_entry(0);
        w8(entry_ + kEntryPartner, r8(slot(3) + kOwnerSlot));
        walk();
        return handed_.size() == 1;
    }

    void reflectable(bool yes) { w8(kPropertyArrays + 0x400 * 6 + 40 * 2 + 19, yes ? 0x85 : 0x7F); }

    uint32_t entry_ = 0;
};

TEST_F(ProjectileTest, FighterAttackSpendsItsEntry) {
    w8(slot(1), 4);
    w8(kMatchTriggerMask, 18);  // no effect on a fighter's attack
    w32(kHitListEnd, kHitList);
    record(0, live_entry(0, 1), 0, 1);
    walk();
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].acting, slot(1));
    EXPECT_EQ(handed_[0].character, 4u);
    EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), 0u);
    EXPECT_EQ(r32(kSpentAttackEntry), attack_entry(0));
    // A spawned object of another handler spends its entry too.
    w8(slot(5), 30);
    w32(kHitListEnd, kHitList);
    record(0, live_entry(1, 5), 0, 5);
    walk();
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].acting, slot(5));
    EXPECT_EQ(handed_[0].character, 30u);
    EXPECT_EQ(r32(kSpentAttackEntry), attack_entry(1));
}

TEST_F(ProjectileTest, ProjectileHandsOverItsOwnerAndCharacter) {
    ASSERT_TRUE(projectile_hit());
    EXPECT_EQ(handed_[0].acting, slot(0));
    EXPECT_EQ(handed_[0].attacker, slot(3));
    EXPECT_EQ(handed_[0].character, 6u);
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 0u);
    EXPECT_EQ(r32(kSpentAttackEntry), entry_);
}

TEST_F(ProjectileTest, OwnOwnerAndTheBlockByteThrowItOut) {
    w8(slot(3) + kOwnerSlot, 1);
    EXPECT_FALSE(projectile_hit());
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
    w8(slot(3) + kOwnerSlot, 0);
    w8(kMatchTriggerMask, 18);
    EXPECT_FALSE(projectile_hit());
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
    EXPECT_EQ(r32(kSpentAttackEntry), 0u);
}

TEST_F(ProjectileTest, ReflectionTurnsTheProjectileBack) {
    struct Row {
        uint32_t speed, factor, new_speed;
    };
    for (const Row& row : {Row{2048, 96, 3072}, Row{2048, 255, 6144}, Row{7680, 32, 3840}, Row{6143, 64, 6143},
                           Row{6144, 64, 6144}, Row{63, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << row.speed << " x " << row.factor);
        reflectable(true);
        w8(slot(3) + kOwnerSlot, 0);
        w16(slot(3) + kSpeed, row.speed);
        w16(slot(3) + kDirX, 300);
        w16(slot(3) + kDirZ, static_cast<uint32_t>(-40));
        w8(slot(3) + kFacing, static_cast<uint32_t>(-2));
        w8(slot(1) + kReflect, row.factor);
        w8(slot(1) + kObjReachCountdown, 7);
        EXPECT_FALSE(projectile_hit());
        EXPECT_EQ(r16(slot(3) + kSpeed), row.new_speed);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(3) + kDirX)), -300);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(3) + kDirZ)), 40);
        EXPECT_EQ(r8s(slot(3) + kFacing), 2);
        EXPECT_EQ(r8(slot(3) + kOwnerSlot), 1u);
        EXPECT_EQ(r8(entry_ + kEntryPartner), 1u);
        EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
        EXPECT_EQ(r8(slot(1) + kReflect), row.factor);
        EXPECT_EQ(r8(slot(1) + kObjReachCountdown), 7u);
    }
}

TEST_F(ProjectileTest, ReflectionAtTheLimitsAndOnSpawnedSlots) {
    reflectable(true);
    w8(slot(1) + kReflect, 64);
    w16(slot(3) + kDirX, 0x8000);
    w16(slot(3) + kDirZ, 0x8000);
    w8(slot(3) + kFacing, 0x80);
    w8(slot(3) + kOwnerSlot, 2);  // owner slot 2 becomes 3
    w8(slot(2), 30);
    EXPECT_FALSE(projectile_hit());
    EXPECT_EQ(r16(slot(3) + kDirX), 0x8000u);
    EXPECT_EQ(r16(slot(3) + kDirZ), 0x8000u);
    EXPECT_EQ(r8(slot(3) + kFacing), 0x80u);
    EXPECT_EQ(r8(slot(3) + kOwnerSlot), 3u);
    EXPECT_EQ(r8(entry_ + kEntryPartner), 3u);
}

TEST_F(ProjectileTest, NonReflectableAttackClearsTheReflection) {
    reflectable(false);
    w8(slot(1) + kReflect, 96);
    w8(slot(1) + kObjReachCountdown, 7);
    EXPECT_TRUE(projectile_hit());
    EXPECT_EQ(r8(slot(1) + kReflect), 0u);
    EXPECT_EQ(r8(slot(1) + kObjReachCountdown), 0u);
    EXPECT_EQ(r16(slot(3) + kSpeed), 2048u);
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 0u);
}

TEST_F(ProjectileTest, KindElevenGatesOnTheVictimAndKeepsItsEntry) {
    w8(slot(3) + kKind, 11);
    for (uint32_t gate : {0u, 1u, 5u, 9u, 2u, 3u, 4u, 6u, 8u}) {
        SCOPED_TRACE(gate);
        const bool hit = gate == 0 || (gate & 3) == 1;
        w8(slot(1) + kKindGate, gate);
        EXPECT_EQ(projectile_hit(), hit);
        EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
        EXPECT_EQ(r32(kSpentAttackEntry), 0u);
        EXPECT_EQ(r8(slot(3) + kKindHit), 0u);
    }
    // A reflecting victim with a non-reflectable attack loses its reflection even when the
    // gate then throws the contact out.
    reflectable(false);
    w8(slot(1) + kReflect, 96);
    w8(slot(1) + kObjReachCountdown, 7);
    w8(slot(1) + kKindGate, 2);
    EXPECT_FALSE(projectile_hit());
    EXPECT_EQ(r8(slot(1) + kReflect), 0u);
    EXPECT_EQ(r8(slot(1) + kObjReachCountdown), 0u);
    // A reflectable one: only +56 is set, nothing turns.
    reflectable(true);
    w8(slot(1) + kReflect, 96);
    w8(slot(1) + kKindGate, 0);
    EXPECT_FALSE(projectile_hit());
    EXPECT_EQ(r8(slot(3) + kKindHit), 1u);
    EXPECT_EQ(r16(slot(3) + kSpeed), 2048u);
    EXPECT_EQ(r16(slot(3) + kDirX), 300u);
    EXPECT_EQ(r8(slot(3) + kOwnerSlot), 0u);
    EXPECT_EQ(r8(entry_ + kEntryPartner), 0u);
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
}

TEST_F(ProjectileTest, KindTenHitsWithoutSpendingItsEntry) {
    w8(slot(3) + kKind, 10);
    EXPECT_TRUE(projectile_hit());
    EXPECT_EQ(r8(slot(3) + kKindHit), 1u);
    EXPECT_EQ(r8(entry_ + kEntryLifetime), 9u);
    EXPECT_EQ(r32(kSpentAttackEntry), 0u);
}

TEST_F(HitWalkTest, PassFromTheSweepHandsItsContactOver) {
    // The whole pass: fighter 0's level line crosses fighter 1's outline and the walk
    // hands the hit over, then returns to the fight frame.
    entry(0, 0, 0, 240);
    pass();
    ASSERT_EQ(handed_.size(), 1u);
    EXPECT_EQ(handed_[0].entry, attack_entry(0));
    EXPECT_EQ(handed_[0].victim, slot(1));
    EXPECT_EQ(handed_[0].frame_ra, kPassReturn);
    EXPECT_EQ(r8(attack_entry(0) + kEntryLifetime), 0u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kPassReturn));
}

TEST_F(HitWalkTest, FullPassOfSeventeenRecordsLeavesTheStackBalanced) {
    // Seventeen expiring entries hit directly: the list fills exactly, and each record is
    // handed over in the order of the sweep.
    w8(kAttackPresetFlag, 7);
    for (uint32_t n = 0; n < kHitListRoom; ++n) entry(n, 0, 0, 1);
    run_on_game_stack([&] { pass(); });
    EXPECT_EQ(r32(kHitListEnd), kAttackEntries);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(kPassReturn));
    ASSERT_EQ(handed_.size(), kHitListRoom);
    for (uint32_t n = 0; n < kHitListRoom; ++n) {
        EXPECT_EQ(handed_[n].frame_record, kHitList + 8 * n);
        EXPECT_EQ(handed_[n].sp, kStack - 8);
    }
}

}  // namespace
}  // namespace fight_test
