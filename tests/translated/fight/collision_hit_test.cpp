// The collision pass's processing of a hit that stands, run through the real hit-list
// walk: the per-hit set-up, the guard decision with its swallowing and stacking modes,
// the guard outcome and its freeze transfer, the alternative record and state-class
// match, the hit pause and combo count, and the four roads out. The roads, the hit's
// follow-up, the effect allocation and the sound request are fakes by address; each road
// goes on with the next record, as its chain does.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "collision_hit_fixture.h"
#include "testkit/ram_model.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"

namespace fight_test {
namespace {

using bmk::translated::ai_ram::kHitAttacker;
using bmk::translated::anim_ram::kLessonReaction;
using bmk::translated::anim_ram::kFightByte9DF8;

// Plants one hit record with its live attack entry, runs the hit-list walk from its start and
// checks which road the hit left by, along with the RAM it changed. hit() and projectile_hit() do
// the planting and return the exit that the road fakes noted; the effect and sound fakes log their
// calls beside it. RAM lasts for a whole test, so a table row must set again whatever an earlier
// row or walk changed. Many tests put a recognisable value in a field first, so that a write, or
// the absence of one, shows.
constexpr uint32_t kSoundForObject = 0x801B27C0u;
constexpr uint32_t kLinkLoop = 0x801B8664u;
constexpr uint32_t kReactionCall = 0x801B86A4u;
constexpr uint32_t kHitResolve = 0x801B8DE8u;
constexpr uint32_t kHealthExhausted = 0x801B8B7Cu;
constexpr uint32_t kRecordInForce = 0x801D915Cu;
constexpr uint32_t kGuardScripts = 0x80240000u;
constexpr uint32_t kGuardScript = 0x80240100u;
constexpr uint32_t kClassStrings = 0x80241000u;  // 0x100 bytes per handler
// The fighters' handler number also serves as the character index into the hit_properties table,
// so prop() names records of the array that fighter 0 attacks with.
constexpr uint32_t kCharacter = kCollisionFighterHandler;

// `fight_object` fields.
constexpr uint32_t kVelocity = 16, kTimer = 24, kFrameByte = 29, kStateCopy = 30, kFacing = 36, kFlags = 44;
constexpr uint32_t kReeling = 45, kScale = 64, kHealth = 84;
using bmk::translated::fight_ram::kObjJumpBlock;
using bmk::translated::fight_ram::kObjReachCountdown;
using bmk::translated::fight_ram::kObjRecoveryFlags;
constexpr uint32_t kOwnerSlot = 84, kProjectileCharacter = 85, kSide = 104, kGuardColumn = 137;
using bmk::translated::fight_ram::kObjReactionType;
constexpr uint32_t kCombo = 141, kStun = 144, kHeight = 152, kAllowance = 185, kGuardMode = 186;
using bmk::translated::fight_ram::kObjTypeParam;
constexpr uint32_t kStackCount = 243, kLaunch = 244, kSwitch = 245;
using bmk::translated::fight_ram::kObjContactCountdown;
using bmk::translated::fight_ram::kObjRingIndex;
constexpr uint32_t kThreshold = 250, kComboFlags = 253;
using bmk::translated::fight_ram::kObjGuardCountdown;
// `player_ext` fields.
constexpr uint32_t kMeter = 5, kTimerCopy = 14, kFilter = 16, kAlt = 17, kOpenerCopy = 18;
using bmk::translated::fight_ram::kExtLowJumpEnable;
constexpr uint32_t kOpener = 19, kPauseOverride = 30, kScaleRow = 52, kFreeze = 59;
using bmk::translated::fight_ram::kExtGuardCountdown;
constexpr uint32_t kGuardLevel = 72, kFreezeHold = 116, kClassHold = 126, kExtReeling = 127, kState = 128;
constexpr uint32_t kComboHealth = 164;

// Three faked addresses count as NoReaction: the next-record step, the damage and the
// exhausted-health branch. The other roads have one address each, and None marks a walk that took
// no exit.
enum class Road { None, Launch, NoReaction, Linked, Chosen };

// Registers as they stood on arrival at the road, cut to 32 bits so that they compare directly
// with RAM addresses. fp is the victim, t4 the attacking object and t5 the record in force.
struct Exit {
    Road road = Road::None;
    uint32_t a2 = 0, t5 = 0, t6 = 0, t7 = 0, fp = 0, t4 = 0, sp = 0;
};

class HitTest : public HitListTest {
protected:
    void SetUp() override {
        HitListTest::SetUp();
        // The handler tables lie 11 words apart: the guard scripts of handler 11 are read
        // through the first word of the attack filter table, handler 0's filter row.
        for (uint32_t h = 0; h < 11; ++h) w32(kGuardAnimTable + 4 * h, kGuardScripts);
        // Handler 11's lookup lands on kFilterRows, so its first word must point at the guard
        // script too; otherwise the handler 11 row of the guard test would start an animation from
        // an unset pointer.
        w32(kFilterRows, kGuardScript);
        w32(kGuardScripts, kGuardScript);
        w8(kGuardScript + 1, 7);
        for (uint32_t h = 0; h < 32; ++h) w32(kStateClassTable + 4 * h, kClassStrings + 0x100 * h);
        // An element holds 0x100 plus its own byte offset, so the scale that was read tells which
        // offset was used: 0x102 means offset 2.
        for (uint32_t i = 0; i < 0x40; i += 2) w16(kComboScaleTable + i, 0x100 + i);
        // At time scale 256 a timer equals the frame count shifted left by 8, which keeps the
        // expected timers easy to read.
        w16(slot(0) + kScale, 256);
        w16(slot(1) + kScale, 256);
        w16(slot(1) + kHealth, 0x5000);
        // Builds the fake for one road. The inner lambda copies `which`, because it is called long
        // after this function has returned.
        const auto road = [this](Road which) {
            return [this, which](uint8_t* rdram, DedaraContext* ctx) {
                // The exit is noted before the walk goes on. The next-record step can reach
                // another road inside this call, so noting it afterwards would put the exits of
                // two hits in reverse order.
                exits_.push_back({which, static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->t5),
                                  static_cast<uint32_t>(ctx->t6), static_cast<uint32_t>(ctx->t7),
                                  static_cast<uint32_t>(ctx->fp), static_cast<uint32_t>(ctx->t4),
                                  static_cast<uint32_t>(ctx->sp)});
                // The real next-record step: its address carries a fake of its own.
                bmk::translated::collision_update_entry_801B781C(rdram, ctx);
            };
        };
        fakes_.add(kHitSetLaunchVelocity, road(Road::Launch));
        fakes_.add(kNextRecord, road(Road::NoReaction));
        // A record without reaction goes on to the damage, which leaves for the follow-up.
        fakes_.add(kHitResolve, road(Road::NoReaction));
        fakes_.add(kHealthExhausted, road(Road::NoReaction));
        fakes_.add(kLinkLoop, road(Road::Linked));
        fakes_.add(kReactionCall, road(Road::Chosen));
        // The effect allocation changes t5 and t6, as the real one does.
        fakes_.add(kEffectEntryAlloc, [this](uint8_t*, DedaraContext* ctx) {
            // Reads the victim's stack count at the moment of the effect, which shows that the
            // count is raised before the effect is allocated.
            effect_counts_.push_back(r8(static_cast<uint32_t>(ctx->fp) + kStackCount));
            // With t5 spoiled, a later correct record pointer can only have come from the copy
            // saved on the stack.
            ctx->t5 = 0x0BAD;
            ctx->t6 = 0x0BAD;
        });
        fakes_.add(kSoundForObject, [this](uint8_t*, DedaraContext* ctx) {
            sounds_.push_back(static_cast<uint32_t>(ctx->a0));
            ctx->v1 = static_cast<int32_t>(kFightObject);
        });
    }

    // Empties the logs first, so that a test with several walks sees the exits, effects and sounds
    // of the last one alone. The base walk still checks that sp and ra come back unchanged.
    void walk() override {
        exits_.clear();
        effect_counts_.clear();
        sounds_.clear();
        HitListTest::walk();
    }

    // The record of index `index` of the attacking character.
    static uint32_t prop(uint32_t index = 0) { return property_record(kCharacter, index); }

    // Fighter 0's attack with record `index` on fighter 1, walked; the one exit it took.
    Exit hit(uint32_t index = 0) {
        // record() raises the end pointer but does not lower it, so a second hit in the same test
        // needs the list emptied first.
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 0, index), 1, 0);
        walk();
        // One planted record must give exactly one exit. On failure an empty list still returns a
        // default Exit with Road::None, so the caller's checks fail without reading out of bounds.
        EXPECT_EQ(exits_.size(), 1u);
        return exits_.empty() ? Exit{} : exits_[0];
    }

    // A projectile in slot 2 owned by fighter 0 hits fighter 1.
    Exit projectile_hit(uint32_t index = 0) {
        // A projectile keeps its own handler number, so the character byte selects the
        // hit_properties array, and the owner byte names the fighter who gets the credit.
        w8(slot(2), kProjectileHandler);
        w8(slot(2) + kOwnerSlot, 0);
        w8(slot(2) + kProjectileCharacter, kCharacter);
        w16(slot(2) + kScale, 256);
        w32(kHitListEnd, kHitList);
        record(0, live_entry(0, 2, index), 1, 2);
        walk();
        EXPECT_EQ(exits_.size(), 1u);
        return exits_.empty() ? Exit{} : exits_[0];
    }

    // Victim fighter 1 guards: bit 3 set, and the guard table says yes for class 0.
    void guarding() {
        w8(slot(1) + kFlags, 8);
        // The guard table has eight bytes per class, indexed by the victim's guard column. Class 0
        // and column 0 are what an untouched record and victim select.
        w8(kGuardClassTable + 0 + 0, 1);
    }

    // Zero-ended state strings of classes 1, 2 and 3 for `handler`.
    void classes(uint32_t handler, const std::vector<std::vector<uint32_t>>& strings) {
        // The strings lie one after another, so a class is found by counting zero bytes. An empty
        // string still takes its zero, which keeps the following classes in place.
        uint32_t at = kClassStrings + 0x100 * handler;
        for (const auto& s : strings) {
            for (uint32_t b : s) w8(at++, b);
            w8(at++, 0);
        }
    }

    bool guarded() const { return r8(kHitGuarded) == 1; }

    std::vector<Exit> exits_;
    std::vector<uint32_t> effect_counts_;
    std::vector<uint32_t> sounds_;
};

TEST_F(HitTest, SetUpNamesTheAttackerAndTheRecords) {
    // The attacker's type selects record 3 as the alternative. It is noted in the set-up even
    // though the hit goes on with record 2.
    w8(kAltAttackByType + kCharacter, 3);
    w8(prop(2) + 23, 0x85);  // finishing record
    // The guarded flag is cleared as a whole word, so the bytes beside it must not keep values
    // from an earlier hit.
    w32(kHitGuarded, 0x01020304u);
    w8(kGrabMarker, 0x81);
    w8(slot(0) + kObjTypeParam, 9);
    w8(kFightByte9DF8, 100);
    w8(slot(0) + kStateCopy, 44);
    w32(slot(0) + kObjRingIndex, 77);
    w8(slot(0) + kFlags, 0x01);
    const Exit e = hit(2);
    EXPECT_EQ(r32(kHitAttacker), slot(0));
    EXPECT_EQ(r32(kHitAttackTable), property_array(kCharacter));
    EXPECT_EQ(r32(kHitAttackData), prop(2));
    EXPECT_EQ(r32(kHitAltAttackData), prop(3));
    EXPECT_EQ(r32(kRecordInForce), prop(2));
    EXPECT_EQ(r32(kHitGuarded), 0u);
    EXPECT_EQ(r32(kCollisionMarkedObject), slot(1));
    EXPECT_EQ(r8(kGrabMarker), 0u);
    EXPECT_EQ(r8(slot(0) + kObjTypeParam), 0u);
    EXPECT_EQ(r8(kFightByte9DF8), 0u);
    EXPECT_EQ(r8(slot(0) + kFrameByte), 44u);
    EXPECT_EQ(r32(slot(0) + kObjRingIndex), 0u);
    EXPECT_EQ(r8(slot(0) + kObjContactCountdown), 200u);
    // The set-up adds bits 6 and 7 to the attacker's flags and keeps the rest: 0x01 becomes 0xC1.
    EXPECT_EQ(r8(slot(0) + kFlags), 0xC1u);
    EXPECT_EQ(e.road, Road::Chosen);
    EXPECT_EQ(e.t5, prop(2));
    EXPECT_EQ(e.fp, slot(1));
    EXPECT_EQ(e.t4, slot(0));
    EXPECT_EQ(e.sp, kStack - 8);  // the walk frame is still on the stack

    // A plain record clears the finishing mark of the earlier hit; a held object keeps
    // byte 0x801D9DF8.
    w32(kHoldOwner, 0x801D3000u);
    w8(kFightByte9DF8, 100);
    hit(1);
    EXPECT_EQ(r32(kCollisionMarkedObject), 0u);
    EXPECT_EQ(r8(kFightByte9DF8), 100u);
}

TEST_F(HitTest, ProjectileHitCreditsItsOwner) {
    // Projectile and owner are both marked: 0 becomes 0xC0 on the projectile, and 0x02 becomes
    // 0xC2 on the owner, who is also the one named as attacker.
    w8(slot(0) + kFlags, 0x02);
    projectile_hit();
    EXPECT_EQ(r32(kHitAttacker), slot(0));
    EXPECT_EQ(r8(slot(2) + kFlags), 0xC0u);
    EXPECT_EQ(r8(slot(0) + kFlags), 0xC2u);
    EXPECT_EQ(r8(slot(0) + kObjContactCountdown), 200u);
}

TEST_F(HitTest, CountdownSkipsTheGuardDecisionAndTheMatches) {
    guarding();
    w8(kCollisionCountdown, 5);
    w8(slot(0) - 512 + kAlt, 4);
    w8(slot(0) - 512 + kFilter, 1);
    filter_list(kCollisionFighterHandler, 1, {0});  // the victim's state 0 would not match anyway
    // Attacker state 9 is in class 1 and victim state 0x33 in class 2, a pair that does match
    // without the countdown. The reaction byte staying 0 therefore shows that the class test was
    // skipped.
    classes(kCollisionFighterHandler, {{9}, {0x33}, {}});
    w8(slot(0) - 512 + kState, 9);
    w8(slot(1) - 512 + kState, 0x33);
    hit(1);
    EXPECT_FALSE(guarded());
    EXPECT_EQ(r32(kRecordInForce), prop(1));
    EXPECT_EQ(r8(kLessonReaction), 0u);
}

TEST_F(HitTest, GuardDecision) {
    struct Row {
        const char* name;
        uint32_t mode, launch, flags, record_flags, handler;
        int32_t d, facing;
        uint32_t guard_class;
        int32_t attacker_velocity;
        uint32_t table;
        bool want;
    };
    // d is the attacker's side value minus the victim's. With record bit 0 set, -4 to 3 passes
    // whatever the facing; beyond that the victim must face the attacker. A negative facing looks
    // towards lower values, and 0 counts as looking the other way. The class 1 rows put the rising
    // limit at velocity 128, and class 2 gets no such help.
    const Row rows[] = {
        {"not guarding", 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, false},
        {"table yes", 0, 0, 8, 0, 1, 0, 2, 0, 0, 1, true},
        {"table no", 0, 0, 8, 0, 1, 0, 2, 0, 0, 0, false},
        {"launch byte guards without the flag", 0, 1, 0, 0, 1, 0, 2, 0, 0, 0, true},
        {"facing: d = -4 passes", 0, 0, 8, 1, 1, -4, 2, 0, 0, 1, true},
        {"facing: d = 3 passes", 0, 0, 8, 1, 1, 3, -2, 0, 0, 1, true},
        {"facing: d = -5 facing away", 0, 0, 8, 1, 1, -5, 0, 0, 0, 1, false},
        {"facing: d = 4 facing away", 0, 0, 8, 1, 1, 4, -2, 0, 0, 1, false},
        {"facing: d = -5 facing it", 0, 0, 8, 1, 1, -5, -2, 0, 0, 1, true},
        {"facing: bit 0 clear ignores it", 0, 0, 8, 0, 1, -5, 0, 0, 0, 1, true},
        {"handler 11 guards every class", 0, 0, 8, 0, 11, 0, 2, 5, 0, 0, true},
        {"class 1 against a rising attacker", 0, 0, 8, 0, 1, 0, 2, 1, 128, 0, true},
        {"class 1 at velocity 127", 0, 0, 8, 0, 1, 0, 2, 1, 127, 0, false},
        {"class 2 against a rising attacker: the table", 0, 0, 8, 0, 1, 0, 2, 2, 128, 0, false},
        {"mode 153 with a fighter attacker", 153, 0, 8, 0, 1, 0, 2, 0, 0, 0, false},
        {"stacking mode, no stack bit: ordinary test", 7, 0, 8, 0, 1, 0, 2, 0, 0, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears eight classes of eight columns, so that a yes planted by one row cannot guard a
        // later one.
        for (uint32_t i = 0; i < 64; ++i) w8(kGuardClassTable + i, 0);
        w8(slot(1) + kGuardMode, row.mode);
        w8(slot(1) + kLaunch, row.launch);
        w8(slot(1) + kFlags, row.flags);
        // The victim's handler changes here, which is why the scripts for handler 11 had to be
        // planted in the fixture.
        w8(slot(1), row.handler);
        w8(prop() + 10, row.record_flags);
        w8(prop() + 19, row.guard_class);
        w16(slot(0) + kSide, static_cast<uint32_t>(40 + row.d));
        w16(slot(1) + kSide, 40);
        w8(slot(1) + kFacing, static_cast<uint32_t>(row.facing));
        w32(slot(0) + kVelocity, static_cast<uint32_t>(row.attacker_velocity));
        w8(slot(1) + kGuardColumn, 3);
        w8(kGuardClassTable + 8 * row.guard_class + 3, row.table);
        hit();
        EXPECT_EQ(guarded(), row.want);
        // A guarded hit goes on with the guard record in place of the attack's own record, so this
        // pointer and the guarded flag must agree.
        EXPECT_EQ(r32(kRecordInForce), row.want ? kGuardRecord : prop());
    }
}

TEST_F(HitTest, Mode153SwallowsProjectilesIntoTheMeter) {
    // The swallowed projectile adds 30 and the meter stops at 192: 161 becomes 191, while 170
    // would reach 200 and is cut. A meter already at 200 is brought down to 192 as well.
    for (auto [before, after] : {std::pair{170u, 192u}, {161u, 191u}, {200u, 192u}, {0u, 30u}}) {
        SCOPED_TRACE(before);
        w8(slot(1) + kGuardMode, 153);
        w8(slot(1) - 512 + kMeter, before);
        projectile_hit();
        EXPECT_TRUE(guarded());  // even though the victim is not guarding
        EXPECT_EQ(r8(slot(1) - 512 + kMeter), after);
    }
}

TEST_F(HitTest, StackingLoop) {
    struct Row {
        const char* name;
        uint32_t record_flags, count, overflow_switch;
        std::vector<uint32_t> effects;
        uint32_t count_after, switch_after, new_count, steps;
        bool want;
    };
    // Record flag 0x80 starts the step counter at 128, and a round takes 48 off: 128, 80, 32 make
    // three steps, then the next would be negative. Without the flag the counter starts at 0 and
    // allows one step. The count stops at 6. A step clears the switch, so from 5 the overflow
    // finds it clear and the hit is guarded; starting at 6 with the switch set, no step comes
    // first and the hit goes through.
    const Row rows[] = {
        {"three steps from 0", 0x80, 0, 0, {1, 2, 3}, 3, 0, 3, 32, true},
        {"one step from 0", 0x00, 0, 255, {1}, 1, 0, 1, 0, true},
        {"from 5: one step, then the overflow finds the switch reset", 0x80, 5, 255, {6}, 6, 0, 7, 80, true},
        {"from 6 with the switch set: the hit goes through", 0x80, 6, 255, {}, 6, 255, 0, 128, false},
        {"from 6 with the switch clear: guarded", 0x00, 6, 0, {}, 6, 0, 7, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kGuardMode, 1);
        // Bit 7 of the record's guard class byte is what allows stacking; without it a victim in
        // such a mode gets the ordinary guard test.
        w8(prop() + 19, 0x80);
        w8(prop() + 10, row.record_flags);
        w8(slot(1) + kStackCount, row.count);
        w8(slot(1) + kSwitch, row.overflow_switch);
        w8(kStackStepCounter, 0xEE);
        const Exit e = hit();
        EXPECT_EQ(effect_counts_, row.effects);
        // One sound request goes with one effect, and its a0 is 0.
        EXPECT_EQ(sounds_, std::vector<uint32_t>(row.effects.size(), 0u));
        EXPECT_EQ(r8(slot(1) + kStackCount), row.count_after);
        EXPECT_EQ(r8(slot(1) + kSwitch), row.switch_after);
        // Holds the count that was tried, so an overflow from 6 shows 7 here while the victim's
        // own count stays at 6.
        EXPECT_EQ(r8(kVictimStackCount), row.new_count);
        EXPECT_EQ(guarded(), row.want);
        if (!row.want) {
            EXPECT_EQ(r8(kStackStepCounter), row.steps);
            EXPECT_EQ(e.t5, prop());  // the record came back from the stack frame
        } else {
            EXPECT_EQ(e.t5, kGuardRecord);
        }
    }
}

TEST_F(HitTest, StackingFrameKeepsTheRecordAndReturnAddress) {
    w8(slot(1) + kGuardMode, 1);
    w8(prop() + 19, 0x80);
    w8(prop() + 10, 0);
    std::vector<uint32_t> frames;
    // Replaces the fixture's effect fake. The stacking loop opens 8 more bytes below the walk's
    // frame, with the return address at sp and the record at sp + 4.
    fakes_.add(kEffectEntryAlloc, [&](uint8_t*, DedaraContext* ctx) {
        const uint32_t sp = static_cast<uint32_t>(ctx->sp);
        frames.insert(frames.end(), {sp, r32(sp), r32(sp + 4)});
        ctx->t5 = 0x0BAD;
    });
    // A step counter changed by the called routines is what the loop reads back: 200 after
    // the first round gives rounds at 152, 104, 56 and 8.
    int calls = 0;
    fakes_.add(kSoundForObject, [&](uint8_t*, DedaraContext*) {
        // The record's flags allow a single round. Raising the counter from inside a called
        // routine gives four more, which happens only if the loop reads it from RAM again after
        // the calls.
        if (calls++ == 0) w8(kStackStepCounter, 200);
    });
    const Exit e = hit();
    // Five rounds log three values each. The assert is fatal because the loop below indexes in
    // steps of three.
    ASSERT_EQ(frames.size(), 15u);
    for (std::size_t i = 0; i < frames.size(); i += 3) {
        EXPECT_EQ(frames[i], kStack - 16);
        EXPECT_EQ(frames[i + 1], kPassReturn);
        EXPECT_EQ(frames[i + 2], prop());
    }
    EXPECT_EQ(r8(slot(1) + kStackCount), 5u);
    EXPECT_EQ(r8(kStackStepCounter), 8u);
    EXPECT_TRUE(guarded());
    // Back at the walk's own frame depth, so the loop released its extra 8 bytes before going on.
    EXPECT_EQ(e.sp, kStack - 8);
}

TEST_F(HitTest, GuardRecordAndVictimFields) {
    guarding();
    // Gives the attack record a distinct value in each of these bytes, so a byte copied to another
    // position, or cut to a nibble, can be recognised in the guard record.
    for (uint32_t i = 0; i < 40; ++i) w8(prop() + i, 0xA0 + i);
    w8(prop() + 10, 0x06);  // no meter bonus, guard level bits f = 6
    w8(prop() + 19, 0);
    w8(kGuardRecord + 17, 0x55);  // cleared with the rest
    w8(slot(1) - 512 + kGuardLevel, 2);
    // The table offset is the guard level plus twice the flag bits: 2 + 2 * 6 = 14. The 33 found
    // there becomes byte 8 of the guard record.
    w8(kGuardLevelTable + 2 + 12, 33);
    w8(slot(1) + kStun, 99);
    const Exit e = hit();
    std::vector<uint32_t> want(40, 0);
    // Bytes that are not named here must be 0: the guard record is cleared before it is filled, so
    // the 0x55 planted at +17 has to vanish.
    want[0] = 255, want[1] = 0xA0 + 30, want[3] = 0xA3, want[4] = 0xA0 + 31, want[5] = 255, want[8] = 33;
    want[10] = 0x06, want[24] = (0xA0 + 24) & 0x0F, want[25] = 0xA0 + 25, want[26] = 0xA0 + 26;
    // The record's byte 35 contributes its high nibble and byte 24 its low one: 0xC3 gives 0x0C
    // and 0xB8 gives 0x08.
    want[32] = 0xA0 + 32, want[35] = (0xA0 + 35) >> 4, want[39] = 0xA0 + 39;
    std::vector<uint32_t> got;
    for (uint32_t i = 0; i < 40; ++i) got.push_back(r8(kGuardRecord + i));
    EXPECT_EQ(got, want);
    EXPECT_EQ(r8(slot(1) + kObjGuardCountdown), 5u);
    EXPECT_EQ(r8(slot(1) - 512 + kExtGuardCountdown), 30u);
    EXPECT_EQ(r8(slot(1) + kObjJumpBlock), 12u);
    EXPECT_EQ(r8(slot(1) + kStun), 0u);
    EXPECT_EQ(r8(slot(0) - 512 + kClassHold), kCollisionFighterHandler);
    // A guarded hit takes road 2: the guard record starts no reaction, and the damage
    // leaves for the hit's follow-up with the cleared stun counter.
    EXPECT_EQ(e.road, Road::NoReaction);
    EXPECT_EQ(e.t5, kGuardRecord);
    EXPECT_EQ(e.t7, 0u);
    // The guard animation restarted at the guard script, five frames long.
    EXPECT_EQ(r32(slot(1) + 32), kGuardScript + 2);
    EXPECT_EQ(r32(slot(1) + kTimer), 5u << 16 >> 8);
}

TEST_F(HitTest, GuardByteEightChoice) {
    struct Row {
        const char* name;
        bool projectile;
        uint32_t level, flags, want;
    };
    // Byte 8 is 20 unless the level and the flag bits are both nonzero. Level 1 with f = 2 reads
    // offset 1 + 2 * 2 = 5, which holds 45.
    const Row rows[] = {
        {"no level", false, 0, 6, 20},
        {"no flag bits", false, 3, 0, 20},
        {"level 1, f = 2", false, 1, 2, 45},
        {"projectile never reads the table", true, 1, 2, 20},
    };
    for (uint32_t i = 0; i < 16; ++i) w8(kGuardLevelTable + i, 40 + i);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guarding();
        w8(prop() + 10, row.flags);
        w8(slot(1) - 512 + kGuardLevel, row.level);
        if (row.projectile) projectile_hit(); else hit();
        EXPECT_EQ(r8(kGuardRecord + 8), row.want);
    }
}

TEST_F(HitTest, FreezeTransferToAFighterAttacker) {
    struct Row {
        uint32_t scale, timer, hold;
    };
    // The victim's freeze of 3 becomes the attacker's timer, 3 << 8 at scale 256, and the hold is
    // 25 frames, 25 << 8 = 0x1900. At scale 0 both divisions give -1, which the halfword keeps as
    // 0xFFFF.
    for (const Row& row : {Row{256, 3u << 8, 0x1900u}, Row{0, 0xFFFFFFFFu, 0xFFFFu}}) {
        SCOPED_TRACE(row.scale);
        guarding();
        w8(prop() + 31, 77);
        w16(slot(0) + kScale, row.scale);
        w8(slot(1) - 512 + kFreeze, 3);
        w8(slot(0) - 512 + kFilter, 5);
        w8(slot(0) - 512 + kAlt, 6);
        w32(slot(0) + 40, 0x12345678u);
        w8(slot(0) + 192, 4);
        w32(slot(0) + 80, 9);
        w8(slot(0) + 168, 9);
        // Classes that would match if the counter did not stop the test.
        classes(kCollisionFighterHandler, {{0x21}, {0x22}, {}});
        w8(slot(0) - 512 + kState, 0x21);
        w8(slot(1) - 512 + kState, 0x22);
        hit();
        EXPECT_EQ(r32(slot(0) + kTimer), row.timer);
        EXPECT_EQ(r16(slot(1) - 512 + kFreezeHold), row.hold);
        EXPECT_EQ(r8(slot(0) - 512 + kFreeze), 255u);
        // One halfword read covers the filter byte at +16 and the alternative byte at +17, so the
        // attacker loses both.
        EXPECT_EQ(r16(slot(0) - 512 + kFilter), 0u);
        EXPECT_EQ(r32(slot(0) + 40), 0u);
        EXPECT_EQ(r8(slot(0) + 192), 0u);
        EXPECT_EQ(r32(slot(0) + 80), 0u);
        EXPECT_EQ(r8(slot(0) + 168), 0u);
        // The victim's freeze is used up by the transfer, so a second guarded hit would find none
        // pending.
        EXPECT_EQ(r8(slot(1) - 512 + kFreeze), 0u);
        EXPECT_EQ(r8(slot(1) - 512 + kExtGuardCountdown), 0u);
        EXPECT_EQ(r8(kGuardRecord + 8), 25u);
        // A transferred freeze also replaces the usual guard values: byte 4 is 0 although the
        // record offered 77, and byte 8 is 25 instead of 20.
        EXPECT_EQ(r8(kGuardRecord + 4), 0u);
        EXPECT_EQ(r16(kFlashLevel), 0x0804u);
        EXPECT_EQ(r8(kStackStepCounter), 1u);
        EXPECT_EQ(r8(kLessonReaction), 0u);
    }
}

TEST_F(HitTest, PendingFreezeOnAProjectileIsOnlyConsumed) {
    guarding();
    w8(prop() + 31, 77);
    w8(slot(1) - 512 + kFreeze, 3);
    w32(slot(2) + kTimer, 1234);
    projectile_hit();
    EXPECT_EQ(r8(slot(1) - 512 + kFreeze), 0u);
    // 20 and 77 are the ordinary guard values: with a projectile the pending freeze changes
    // neither them, nor the projectile's timer, nor the flash.
    EXPECT_EQ(r8(kGuardRecord + 8), 20u);
    EXPECT_EQ(r8(kGuardRecord + 4), 77u);
    EXPECT_EQ(r8(kStackStepCounter), 0u);
    EXPECT_EQ(r16(kFlashLevel), 0u);
    // The projectile loses bit 7, its owner bits 6 and 7.
    EXPECT_EQ(r8(slot(2) + kFlags), 0x40u);
    EXPECT_EQ(r8(slot(0) + kFlags), 0x00u);
}

TEST_F(HitTest, FighterAttackGuardedKeepsBitSix) {
    guarding();
    w8(slot(0) + kStateCopy, 5);  // copied into +29 by the set-up, cleared by the guard
    hit();
    // The set-up added bits 6 and 7 and the guard takes bit 7 off again. The owner of a guarded
    // projectile loses both instead.
    EXPECT_EQ(r8(slot(0) + kFlags), 0x40u);
    EXPECT_EQ(r8(slot(0) + kFrameByte), 0u);
}

TEST_F(HitTest, GuardAnimationLengthFromTheAttackersFall) {
    struct Row {
        int32_t velocity, height;
        uint32_t frames;
    };
    // The guard lasts 9 frames when the attacker falls faster than 576 and is at height 512 or
    // more, and 5 frames otherwise. The three rows sit on either side of both limits.
    for (const Row& row : {Row{-576, 512, 5}, Row{-577, 512, 9}, Row{-577, 511, 5}}) {
        SCOPED_TRACE(row.velocity * 1000 + row.height);
        guarding();
        w32(slot(0) + kVelocity, static_cast<uint32_t>(row.velocity));
        w32(slot(0) + kHeight, static_cast<uint32_t>(row.height));
        hit();
        EXPECT_EQ(r32(slot(1) + kTimer), (row.frames << 16) / 256);
    }
}

TEST_F(HitTest, MeterBonusOnAGuardedHit) {
    struct Row {
        uint32_t flags, timer_copy, before, after;
    };
    // The bonus is 16, needs record flag 0x40 and a nonzero timer copy on the victim, and stops at
    // 192. From 250 the sum is 266; wrapped to a byte first it would be 10 and escape the cap, so
    // the limit has to act on the full sum.
    for (const Row& row : {Row{0x40, 1, 176, 192}, Row{0x40, 1, 177, 192}, Row{0x40, 1, 100, 116},
                           Row{0x40, 1, 250, 192}, Row{0x40, 0, 100, 100}, Row{0x00, 1, 100, 100}}) {
        SCOPED_TRACE(row.before);
        guarding();
        w8(prop() + 10, row.flags);
        w16(slot(1) - 512 + kTimerCopy, row.timer_copy);
        w8(slot(0) - 512 + kMeter, row.before);
        hit();
        EXPECT_EQ(r8(slot(0) - 512 + kMeter), row.after);
    }
}

// The meter bonus of a guarded hit, and the low-jump mark of the hit pause, go to the
// `player_ext` of the fighter credited with the attack. An attacking object that is neither
// a fighter nor a projectile is credited itself and has no `player_ext`: player 1's record
// and object (which lie 512 and 256 bytes below slot 2) keep every byte. Both stretches are scribbled and compared whole with the
// writes each attacker makes there.
TEST_F(HitTest, GuardedMeterBonusReachesOnlyAFighterRecord) {
    constexpr uint32_t kOtherHandler = 40;
    enum class Attacker { Fighter, Projectile, Other };
    struct Row {
        const char* name;
        Attacker attacker;
    };
    const Row rows[] = {
        {"fighter 0's own attack", Attacker::Fighter},
        {"fighter 0's projectile", Attacker::Projectile},
        {"a handler-40 object in slot 2", Attacker::Other},
    };
    // The fixture fills this table for characters 0 to 31, so handler 40 needs its pointer planted
    // here.
    w32(kHitPropertiesTable + 4 * kOtherHandler, property_array(kOtherHandler));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        guarding();
        w8(prop() + 10, 0x40);
        w8(property_record(kOtherHandler, 0) + 10, 0x40);
        w16(slot(1) - 512 + kTimerCopy, 1);
        // Scribbling comes before the fields the walk depends on: handler, scale and restart frame
        // lie inside this stretch and would be lost if they were written first.
        testkit::scribble(rdram_, ext(0), 256);
        testkit::scribble(rdram_, slot(0), 256);
        w8(slot(0), kCollisionFighterHandler);
        w16(slot(0) + kScale, 256);
        w32(kFightFrameCounter, 0x123);
        w16(slot(0) + kObjRestartFrame, 0x105);
        // The models are taken before the hit and then given the expected writes. Comparing them
        // with RAM afterwards catches a write to an unexpected byte as well as one that did not
        // happen.
        testkit::RamModel player = testkit::ram_model(rdram_, ext(0), 256);
        testkit::RamModel body = testkit::ram_model(rdram_, slot(0), 256);
        // The expected values build on the scribbled bytes, so they are read before the hit
        // changes them.
        const uint32_t meter = player.at(ext(0) + kMeter), flags = body.at(slot(0) + kFlags);
        if (row.attacker != Attacker::Other) {
            // The credited fighter's set-up, the marks the guard undoes, and the meter + 16.
            body.set8(slot(0) + kFrameByte, 0);
            body.set32(slot(0) + kObjRingIndex, 0);
            body.set8(slot(0) + kObjContactCountdown, 200);
            player.set8(ext(0) + kMeter, meter + 16);
        }
        if (row.attacker == Attacker::Fighter) {
            // The walk stamps the attacker's state age: 0x123 - 0x105.
            body.set8(slot(0) + kObjStateAge, 0x1E);
            // The set-up's two marks and the guard's removal of bit 7 are applied in that order. A
            // projectile's owner loses bit 6 as well, hence the mask 0x3F in the next case.
            body.set8(slot(0) + kFlags, (flags | 0xC0) & 0x7F);
            player.set8(ext(0) + kClassHold, kCollisionFighterHandler);
            player.set8(ext(0) + kExtLowJumpEnable, 20);
            hit();
        } else if (row.attacker == Attacker::Projectile) {
            body.set8(slot(0) + kFlags, flags & 0x3F);
            projectile_hit();
        } else {
            // No expected write is added to either model for this attacker, so player and body
            // must match their scribbled state exactly.
            w8(slot(2), kOtherHandler);
            w16(slot(2) + kScale, 256);
            w32(kHitListEnd, kHitList);
            record(0, live_entry(0, 2), 1, 2);
            walk();
            EXPECT_EQ(r32(kHitAttacker), slot(2));
        }
        EXPECT_TRUE(guarded());
        EXPECT_EQ(testkit::ram_differences(rdram_, player), "");
        EXPECT_EQ(testkit::ram_differences(rdram_, body), "");
    }
}

TEST_F(HitTest, ProjectileKindTwoCopiesByte29) {
    guarding();
    w8(prop() + 29, 0x3C);
    w8(slot(2) + kObjReactionType, 2);
    projectile_hit();
    EXPECT_EQ(r8(kGuardRecord + 29), 0x3Cu);
    // The second hit uses the same attack record, and a result of 0 shows both that type 1 does
    // not copy the byte and that the guard record does not keep it from the hit before.
    w8(slot(2) + kObjReactionType, 1);
    projectile_hit();
    EXPECT_EQ(r8(kGuardRecord + 29), 0u);
}

TEST_F(HitTest, AlternativeRecord) {
    struct Row {
        const char* name;
        uint32_t filter, alt, state;
        bool guard, want;
        uint32_t countdown = 0;
    };
    const Row rows[] = {
        {"state in the list", 2, 5, 17, false, true},
        {"state in the list, collision countdown running", 2, 5, 17, false, false, 1},
        {"a mode byte matches plainly", 2, 5, 240, false, true},
        {"state not in the list", 2, 5, 18, false, false},
        {"no filter state", 0, 5, 17, false, false},
        {"no alternative record", 2, 0, 17, false, false},
        {"guarded hit", 2, 5, 17, true, false},
    };
    // Filter state 2 selects this list. 240 stands in it to show that a value this high is
    // compared with the victim's state like the others.
    filter_list(kCollisionFighterHandler, 2, {9, 17, 240});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kFlags, row.guard ? 8 : 0);
        w8(kCollisionCountdown, row.countdown);
        w8(kGuardClassTable, 1);
        w8(slot(0) - 512 + kFilter, row.filter);
        w8(slot(0) - 512 + kAlt, row.alt);
        w8(slot(1) + kStateCopy, row.state);
        w8(prop(5), 60);  // the alternative's reaction
        const Exit e = hit();
        // The guard decision comes first: a guarded hit uses the guard record even when filter,
        // alternative and state would all have matched.
        const uint32_t want = row.guard ? kGuardRecord : row.want ? prop(5) : prop();
        EXPECT_EQ(r32(kRecordInForce), want);
        EXPECT_EQ(e.t5, want);
    }
    // A projectile has no alternative record.
    w8(slot(1) + kFlags, 0);
    w8(slot(1) + kStateCopy, 17);
    projectile_hit();
    EXPECT_EQ(r32(kRecordInForce), prop());
}

TEST_F(HitTest, StateClassMatch) {
    struct Row {
        const char* name;
        uint32_t attacker_state, victim_state, hold, victim_hold;
        bool want;
        uint32_t flash;
    };
    // Classes: 1 = {11, 12}, 2 = {21}, 3 = {31, 32}.
    const Row rows[] = {
        {"class 1 meets class 2", 12, 21, 0, 0, true, 0x0800},
        {"class 2 meets class 3", 21, 32, 0, 0, true, 0x0800},
        {"class 3 meets class 1", 31, 11, 0, 0, true, 0x0800},
        {"class 1 does not meet class 3", 11, 31, 0, 0, false, 0},
        {"state 0 counts as class 1", 0, 21, 0, 0, true, 0x0800},
        {"victim state 0 never matches", 31, 0, 0, 0, false, 0},
        {"attacker in no class", 99, 11, 0, 0, false, 0},
        {"the attacker's hold byte picks 0x0804", 12, 21, 3, 0, true, 0x0804},
        {"victim hold byte above 0 skips the test", 12, 21, 0, 1, false, 0},
        {"negative victim hold byte does not", 12, 21, 0, 0x80, true, 0x0800},
    };
    classes(kCollisionFighterHandler, {{11, 12}, {21}, {31, 32}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These bytes are written on a match and not reset without one, so a row that expects no
        // match would otherwise see the row before.
        w8(kLessonReaction, 0);
        w8(kHitSparkByte, 0);
        w16(kFlashLevel, 0);
        w8(slot(0) - 512 + kState, row.attacker_state);
        w8(slot(1) - 512 + kState, row.victim_state);
        w8(slot(0) - 512 + kClassHold, row.hold);
        w8(slot(1) - 512 + kClassHold, row.victim_hold);
        hit();
        EXPECT_EQ(r8(kLessonReaction), row.want ? 255u : 0u);
        EXPECT_EQ(r8(kHitSparkByte), row.want ? 2u : 0u);
        EXPECT_EQ(r16(kFlashLevel), row.flash);
    }
}

TEST_F(HitTest, StateClassSkips) {
    classes(kCollisionFighterHandler, {{11}, {21}, {}});
    w8(slot(0) - 512 + kState, 11);
    w8(slot(1) - 512 + kState, 21);
    guarding();
    hit();  // guarded
    EXPECT_EQ(r8(kLessonReaction), 0u);
    w8(slot(1) + kFlags, 0);
    w8(slot(1) + kGuardMode, 1);  // one stack step leaves the step counter nonzero
    w8(prop() + 19, 0x80);
    w8(prop() + 10, 0x80);
    // With the count at 6 and the switch set, the hit goes through unguarded while the step
    // counter is still at 128. The skipped class test is therefore due to the counter and not to a
    // guard.
    w8(slot(1) + kStackCount, 6);
    w8(slot(1) + kSwitch, 255);
    hit();
    EXPECT_FALSE(guarded());
    EXPECT_EQ(r8(kLessonReaction), 0u);
}

TEST_F(HitTest, UnterminatedListsStopWithAMessage) {
    w8(slot(0) - 512 + kFilter, 1);
    w8(slot(0) - 512 + kAlt, 2);
    filter_list(kCollisionFighterHandler, 1, {});
    const uint32_t list = r32(kFilterRows + 0x40 * kCollisionFighterHandler);
    // Overwrites the closing zero and everything up to more than 64 KiB beyond it. The stretch
    // reaches into the property arrays, so the start of character 1's array reads 7 from here on.
    for (uint32_t i = 0; i < 0x10100; ++i) w8(list + i, 7);
    w8(slot(1) + kStateCopy, 9);
    // The death check runs hit() in a child process, so RAM changed by the walk is not seen by the
    // second half; the fill above was done by the parent and stays.
    EXPECT_DEATH(hit(), "the attack filter list at 80220[0-9A-F]{3} does not end");

    // Without an alternative the filter list is not searched, which lets the walk get as far as
    // the class strings.
    w8(slot(0) - 512 + kAlt, 0);
    for (uint32_t i = 0; i < 0x10100; ++i) w8(kClassStrings + 0x100 * kCollisionFighterHandler + i, 7);
    w8(slot(0) - 512 + kState, 9);
    EXPECT_DEATH(hit(), "the state class strings at 80241[0-9A-F]{3} does not end");
}

TEST_F(HitTest, HitStopLengthensTheAttackersTimer) {
    struct Row {
        const char* name;
        uint32_t nibbles;
        int32_t height, velocity;
        uint32_t scale, added;
    };
    // A nonzero nibble adds (nibble << 16) / victim's time scale: 2 gives 512 at scale 256, and 1
    // gives 512 at scale 128. Nibble 0 skips the addition, so scale 0 does no harm there. Nibble 3
    // at scale 0 adds -1, which the unsigned sum turns from 1000 into 999.
    const Row rows[] = {
        {"grounded: low nibble", 0x52, 3072, 255, 256, 2u << 8},
        {"height 3073: high nibble", 0x52, 3073, 0, 256, 5u << 8},
        {"velocity 256: high nibble", 0x52, 0, 256, 256, 5u << 8},
        {"height -1 is below 3073: low nibble", 0x52, -1, 0, 256, 2u << 8},
        {"nibble 0 with divisor 0: unchanged", 0x50, 0, 0, 0, 0},
        {"divisor 0: one less", 0x03, 0, 0, 0, 0xFFFFFFFFu},
        {"half speed", 0x01, 0, 0, 128, 1u << 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(prop() + 38, row.nibbles);
        w32(slot(1) + kHeight, static_cast<uint32_t>(row.height));
        w32(slot(1) + kVelocity, static_cast<uint32_t>(row.velocity));
        // The scale is the victim's although the timer is the attacker's.
        w16(slot(1) + kScale, row.scale);
        w8(prop(), 255);  // road 2 whatever the height
        w32(slot(0) + kTimer, 1000);
        hit();
        EXPECT_EQ(r32(slot(0) + kTimer), 1000u + row.added);
    }
    // A guarded hit leaves the timer alone.
    guarding();
    w8(prop() + 38, 0x11);
    w32(slot(0) + kTimer, 1000);
    hit();
    EXPECT_EQ(r32(slot(0) + kTimer), 1000u);
}

TEST_F(HitTest, HitPauseCount) {
    struct Row {
        const char* name;
        bool guard;
        uint32_t override_byte, lesson, arena, demo, want;
    };
    // Record: +23 low bits 9, +39 low nibble 3.
    const Row rows[] = {
        {"unguarded: record +23", false, 0, 0, 0, 0, 9},
        {"the attacker's override", false, 6, 0, 0, 0, 6},
        {"guarded: record +39", true, 6, 0, 0, 0, 3},
        {"lesson, arena byte 0: +4", false, 0, 1, 0, 0, 13},
        {"lesson, arena byte 2, demo: +20", false, 0, 1, 2, 1, 29},
        {"lesson, arena byte 1, no demo: nothing", false, 0, 1, 1, 0, 9},
        {"guarded with the addition", true, 0, 1, 5, 0, 7},
    };
    w8(prop() + 23, 0x89 & 0x7F);
    // The high nibble 7 must not reach the count; a guarded hit reads 3 from this byte.
    w8(prop() + 39, 0x73);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kFlags, row.guard ? 8 : 0);
        w8(kGuardClassTable, 1);
        w8(slot(0) - 512 + kPauseOverride, row.override_byte);
        w8(kLessonKind, row.lesson);
        w8(kLessonNumber, row.arena);
        w8(kLessonDemo, row.demo);
        hit();
        EXPECT_EQ(r8(kHitPausePending), row.want);
    }
}

TEST_F(HitTest, HitPauseEnteredAtItsAddress) {
    // The step after the record switch, entered with the victim, the attacker and the record
    // in force: the pause of an unguarded hit comes from record +23.
    w8(prop() + 23, 9);
    w8(prop() + 39, 0x73);
    w32(kHitAttacker, slot(0));
    w8(kHitGuarded, 0);
    // A start value that no outcome of this hit produces, so the 9 must have been written by the
    // run.
    w8(kHitPausePending, 0xEE);
    // The roads out only say which was taken: there is no walk to go on with.
    std::vector<uint32_t> out;
    // Replaces the fixture's road fakes, which would call the next-record step and need a walk
    // frame on the stack that does not exist here.
    for (uint32_t a : {kHitSetLaunchVelocity, kNextRecord, kHitResolve, kHealthExhausted, kLinkLoop, kReactionCall})
        fakes_.add(a, [&out, a](uint8_t*, DedaraContext*) { out.push_back(a); });
    ctx_.sp = static_cast<int32_t>(kStack);
    ctx_.fp = static_cast<int32_t>(slot(1));
    ctx_.t4 = static_cast<int32_t>(slot(0));
    ctx_.t5 = static_cast<int32_t>(prop());
    run(0x801B83BCu);
    EXPECT_EQ(r8(kHitPausePending), 9u);
    EXPECT_EQ(out, std::vector<uint32_t>{kReactionCall});
    EXPECT_EQ(r8(slot(0) + kCombo), 1u) << "the hit is counted";
}

TEST_F(HitTest, ComboCount) {
    struct Row {
        const char* name;
        uint32_t counter, allowance, reeling_ext, reeling45, flags44, stun;
        uint32_t count, allowance_after;
    };
    // A sign of reeling in one of three places lets the combo go on; without one it restarts at 1.
    // The count stops at 90. The allowance falls by one on a continuing hit if it is above 0, and
    // not on the combo's first hit. Bit 7 of record byte +12 leaves both counters alone.
    const Row rows[] = {
        {"not reeling restarts at 1", 25, 4, 0, 0, 0, 0, 1, 4},
        {"reeling counts on", 25, 4, 1, 0, 0, 0, 26, 3},
        {"reeling through byte +45", 2, 0, 0, 1, 0, 0, 3, 0},
        {"reeling through flag bit 5", 2, 0, 0, 0, 0x20, 0, 3, 0},
        {"stops at 90, allowance still lowered", 90, 2, 1, 0, 0, 0, 90, 1},
        {"first hit of a reeling victim keeps the allowance", 0, 2, 1, 0, 0, 0, 1, 2},
        {"record bit 7: no count", 25, 4, 1, 0, 0, 0x80, 25, 4},
        {"record bit 7 and no combo", 0, 4, 1, 0, 0, 0x85, 0, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(0) + kCombo, row.counter);
        w8(slot(0) + kAllowance, row.allowance);
        w8(slot(1) - 512 + kExtReeling, row.reeling_ext);
        w8(slot(1) + kReeling, row.reeling45);
        w8(slot(1) + kFlags, row.flags44);
        w8(prop() + 12, row.stun);
        const Exit e = hit();
        EXPECT_EQ(r8(slot(0) + kCombo), row.count);
        EXPECT_EQ(r8(slot(0) + kAllowance), row.allowance_after);
        EXPECT_EQ(r8(kComboHitCount), row.count);
        // The count also travels on in t7, so register and RAM must agree, including the rows
        // where nothing is counted.
        EXPECT_EQ(e.t7, row.count);
    }
}

TEST_F(HitTest, ComboOpeningAndScale) {
    w8(slot(0) - 512 + kScaleRow, 0xFD);  // -3: cleared when a combo opens
    w8(slot(0) - 512 + kOpener, 0);
    w8(slot(0) + kComboFlags, 7);
    w8(prop() + 39, 0x50);
    // Fight state 3 refills the victim's health to 0x7800 in both halfwords. The threshold of
    // 0x4800 below is 0x7800 - 0x3000, so it must be worked out after the refill and not from
    // 0x1000.
    w8(kFightState, 3);
    w16(slot(1) + kHealth, 0x1000);
    hit();
    EXPECT_EQ(r8(slot(0) - 512 + kScaleRow), 0u);
    EXPECT_EQ(r8(slot(0) + kComboFlags), 0u);
    // The opener is the high nibble of record byte +39: 0x50 gives 5. It is stored twice, at +18
    // and +19.
    EXPECT_EQ(r8(slot(0) - 512 + kOpener), 5u);
    EXPECT_EQ(r8(slot(0) - 512 + kOpenerCopy), 5u);
    EXPECT_EQ(r32(slot(1) + kHealth), 0x78007800u);  // refilled before the count is noted
    EXPECT_EQ(r16(slot(1) - 512 + kComboHealth), 0x7800u);
    EXPECT_EQ(r16(slot(1) + kThreshold), 0x4800u);
    EXPECT_EQ(r16(kComboDamageScale), 0x100u + 2);  // index 2 x (0 + 1)
    EXPECT_EQ(r8(slot(0) - 512 + kExtLowJumpEnable), 20u);

    // A running combo keeps its row offset: -3 with count 1 reads the first element.
    struct Row {
        const char* name;
        int32_t row;
        uint32_t counter;
        bool reeling;
        uint32_t index;
    };
    // The byte offset is 2 * (row + count), held at 0 or above: -3 with count 1 would be -4 and
    // reads offset 0, -3 with count 4 gives 2, and 2 with count 4 gives 12. A counter of 0 opens a
    // combo and clears the row first, so the first case gives 2 * (0 + 1).
    const Row rows[] = {
        {"a combo opens and clears the row", -3, 0, false, 2},
        {"row -3 and count 1: the first element", -3, 5, false, 0},
        {"row -3 and count 4", -3, 3, true, 2},
        {"row 2 and count 4", 2, 3, true, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        w8(kFightState, 0);
        w8(slot(0) + kCombo, r.counter);
        w8(slot(1) - 512 + kExtReeling, r.reeling);
        w8(slot(0) - 512 + kScaleRow, static_cast<uint32_t>(r.row));
        w8(slot(0) - 512 + kOpener, 1);
        hit();
        EXPECT_EQ(r16(kComboDamageScale), 0x100u + r.index);
    }
    // A guarded hit reads index 2 x row, clamped, and counts 0.
    guarding();
    w8(slot(0) - 512 + kScaleRow, 0xFD);
    // A running combo of 40 shows that a guarded hit neither counts up nor resets the attacker's
    // counter, although the noted hit count is 0.
    w8(slot(0) + kCombo, 40);
    w16(slot(1) + kHealth, 0x2000);
    hit();
    EXPECT_EQ(r8(slot(0) + kCombo), 40u);
    EXPECT_EQ(r8(kComboHitCount), 0u);
    EXPECT_EQ(r16(kComboDamageScale), 0x100u);
    EXPECT_EQ(r16(slot(1) + kThreshold), 0xF000u);  // 0x2000 - 0x3000 on 16 bits
    EXPECT_EQ(r16(slot(1) - 512 + kComboHealth), 0x2000u);
}

TEST_F(HitTest, ProjectileHitLeavesByteThirteen) {
    projectile_hit();
    // A fighter's own attack sets this byte to 20; after a projectile it stays 0 both below the
    // projectile's slot and on the owner's record.
    EXPECT_EQ(r8(slot(2) - 512 + kExtLowJumpEnable), 0u);
    EXPECT_EQ(r8(slot(0) - 512 + kExtLowJumpEnable), 0u);
}

TEST_F(HitTest, Roads) {
    struct Row {
        const char* name;
        uint32_t launch, reaction;
        int32_t height, velocity;
        bool projectile;
        uint32_t byte69, flags44, combo;
        Road road;
        uint32_t a2;
    };
    // Record: +0 = 10, +20 = 20, +22 = 22.
    const Row rows[] = {
        {"launch byte", 1, 10, 0, 300, false, 0, 0, 0, Road::Launch, 0},
        {"no reaction on an airborne victim", 0, 255, 4000, 0, false, 0, 0, 0, Road::NoReaction, 255},
        {"height 3072, velocity 256", 0, 10, 3072, 256, false, 0, 0, 0, Road::Chosen, 10},
        {"height 3073", 0, 10, 3073, 0, false, 0, 0, 0, Road::Linked, 10},
        {"velocity 257", 0, 10, 0, 257, false, 0, 0, 0, Road::Linked, 10},
        {"height -1 is below 3073", 0, 10, -1, 0, false, 0, 0, 0, Road::Chosen, 10},
        {"projectile, byte +69 clear", 0, 10, 0, 0, true, 0, 0, 0, Road::Chosen, 10},
        {"projectile, byte +69 set", 0, 10, 0, 0, true, 1, 0, 0, Road::Linked, 10},
        {"fighter ignores byte +69", 0, 10, 0, 0, false, 1, 0, 0, Road::Chosen, 10},
        {"flag bit 0: +20", 0, 10, 0, 0, false, 0, 1, 0, Road::Chosen, 20},
        {"second hit of a combo: +22", 0, 10, 0, 0, false, 0, 1, 1, Road::Chosen, 22},
    };
    w8(prop() + 20, 20);
    w8(prop() + 22, 22);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1) + kLaunch, row.launch);
        w8(prop(), row.reaction);
        w32(slot(1) + kHeight, static_cast<uint32_t>(row.height));
        w32(slot(1) + kVelocity, static_cast<uint32_t>(row.velocity));
        w8(slot(1) + kObjReachCountdown, row.byte69);
        w8(slot(1) + kFlags, row.flags44);
        w8(slot(0) + kCombo, row.combo);
        // The combo value doubles as the reeling mark, so a row with combo 1 is a true second hit
        // and not a restart at 1.
        w8(slot(1) - 512 + kExtReeling, row.combo);
        // A nonzero mark in the halfword shows which roads clear it and which leave it.
        w16(slot(1) + kObjRecoveryFlags, 0x1234);
        const Exit e = row.projectile ? projectile_hit() : hit();
        EXPECT_EQ(e.road, row.road);
        if (row.road == Road::Launch) {
            EXPECT_EQ(e.t6, static_cast<uint32_t>(row.velocity));
        } else if (row.road != Road::NoReaction) {
            EXPECT_EQ(e.a2, row.a2);  // the reaction; after the damage a2 is scratch
        }
        EXPECT_EQ(e.fp, slot(1));
        EXPECT_EQ(e.t5, row.launch != 0 ? kGuardRecord : prop());  // the launch byte also guards
        // Only a reaction chosen for a first hit clears halfword +46.
        const bool cleared = row.road == Road::Chosen && row.combo == 0;
        EXPECT_EQ(r16(slot(1) + kObjRecoveryFlags), cleared ? 0u : 0x1234u);
    }
}

TEST_F(HitTest, GuardedHitWithTheLaunchByteTakesTheLaunch) {
    w8(slot(1) + kLaunch, 1);
    // A negative velocity shows that t6 receives the full 32-bit word with its sign.
    w32(slot(1) + kVelocity, static_cast<uint32_t>(-40));
    const Exit e = hit();
    EXPECT_TRUE(guarded());
    EXPECT_EQ(e.road, Road::Launch);
    EXPECT_EQ(e.t5, kGuardRecord);
    EXPECT_EQ(e.t6, static_cast<uint32_t>(-40));
}

TEST_F(HitTest, TwoHitsOfOnePassEachGetTheirOwnSetUp) {
    w8(kCollisionCountdown, 1);  // no trade rule between the two fighters
    // Gives the first hit a finishing record. The second hit's set-up must drop that mark again,
    // so the marked object ends at 0.
    w8(prop(1) + 23, 0x80);
    record(0, live_entry(0, 0, 1), 1, 0);
    // The second record swaps the roles, so attacker, victim, record and combo counter must come
    // from this record and not stay over from the first.
    record(1, live_entry(1, 1, 2), 0, 1);
    walk();
    ASSERT_EQ(exits_.size(), 2u);
    EXPECT_EQ(exits_[0].fp, slot(1));
    EXPECT_EQ(exits_[1].fp, slot(0));
    EXPECT_EQ(exits_[1].t5, prop(2));
    EXPECT_EQ(r32(kHitAttacker), slot(1));
    EXPECT_EQ(r32(kCollisionMarkedObject), 0u);
    EXPECT_EQ(r8(slot(0) + kCombo), 1u);
    EXPECT_EQ(r8(slot(1) + kCombo), 1u);
}

}  // namespace
}  // namespace fight_test
