// The collision pass's last stretch for a hit and what follows it: the reaction links and
// the reaction start, the marks after it, the damage with its zone, stun and handicaps,
// the health update with its modes and floors, the health-exhausted handler, the speed
// words, and the hit's follow-up (`hit_resolve`, `hit_select_reaction`, the launch and the
// knock-back chain). The reaction starts and the aftermath at `hit_push_setup` are fakes
// by address; each entry is run with the registers its callers leave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"
#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {
namespace {

using namespace bmk::translated::collision_ram;
using bmk::translated::ai_ram::kHitAttacker;
using bmk::translated::ai_ram::kHitReactionStarted;
using bmk::translated::mainloop::kFightMusicTrack;

// These addresses serve both as entry points for `run` and as keys for the fakes. Several lie in
// the middle of a routine, so a test that enters there must first load the registers that the
// preceding instructions would have left.
constexpr uint32_t kStartReaction = 0x801BC8E4u;
constexpr uint32_t kStartReactionPlain = 0x801BC920u;
constexpr uint32_t kLinkLoop = 0x801B8664u;
constexpr uint32_t kReactionCall = 0x801B86A4u;
constexpr uint32_t kMultiply = 0x801B8844u;
constexpr uint32_t kAfterMultiply = 0x801B8848u;
constexpr uint32_t kStunHandlerTest = 0x801B88C4u;
constexpr uint32_t kDamageStep = 0x801B8924u;
constexpr uint32_t kHandicapStep = 0x801B8948u;
constexpr uint32_t kHealthStep = 0x801B8988u;
constexpr uint32_t kSubtractStep = 0x801B8A30u;
constexpr uint32_t kSpeedHalve = 0x801B8B3Cu;
constexpr uint32_t kSpeedSet = 0x801B8B48u;
constexpr uint32_t kHealthExhausted = 0x801B8B7Cu;
constexpr uint32_t kHitResolve = 0x801B8DE8u;
// This entry is one instruction past `kHitResolve` and expects `at` to hold the result of t7 < 101
// already, which is why the exit record keeps `at`.
constexpr uint32_t kHitResolveAt = 0x801B8DECu;
constexpr uint32_t kSelectReaction = 0x801B8E44u;
constexpr uint32_t kMotionSelect = 0x801B8FA8u;

// Records are 40 bytes long, so the highest linkable one, record 127, starts at 0x802313D8 and
// stays well clear of `kAltRecord`.
constexpr uint32_t kTable = 0x80230000u;  // the attacker's hit_properties records
constexpr uint32_t kAltRecord = 0x80238000u;
constexpr uint32_t kStackTop = kStack;
// The handler number goes into byte 0 of a `fight_object`. Number 1 is the plain case here, while
// 3, 11, 16, 17 and 18 are used where a rule depends on the handler.
constexpr uint32_t kFighterHandler = 1u;
constexpr uint32_t kLastAttackData = 0x801D915Cu;  // `hit_last_attack_data`

// Fields of the records.
constexpr uint32_t kPropReaction = 0, kPropDamage = 1, kPropFollowUp = 3, kPropKnock = 4, kPropDecel = 5;
// The launch byte is read as signed (0xFF is -1), and bit 7 of the link byte separates a link from
// a reaction number.
constexpr uint32_t kPropLaunch = 6, kPropGravity = 7, kPropFlags = 10, kPropStun = 12, kPropLink = 21;
constexpr uint32_t kPropStunValue = 28, kPropLethal = 34, kPropComboLaunch = 36, kPropComboGravity = 37;
// `fight_object` fields.
constexpr uint32_t kVelocity = 16, kScript = 32, kFlags = 44, kGravity = 60, kSpeedWord = 64;
using bmk::translated::fight_ram::kObjRamp;
constexpr uint32_t kSecondSpeedWord = 76, kHealth = 84, kImpulse = 126, kSpeed = 132, kDecel = 134;
using bmk::translated::fight_ram::kObjLastBar;
// These three fields share the 32-bit word at +144: the counter byte, the suppressor byte and the
// value halfword. A single `r32` at `kStun` therefore checks that all three were cleared.
constexpr uint32_t kStun = 144, kSuppressor = 145, kStunValue = 146;
using bmk::translated::fight_ram::kObjFighterFlags;
constexpr uint32_t kHeight = 152, kImmunity = 164, kPendingReaction = 169;
using bmk::translated::fight_ram::kObjNoStunCountdown;
using bmk::translated::fight_ram::kObjFade;
constexpr uint32_t kHalve = 223, kPauseChoice = 228, kSwitch = 245, kComboFlags = 253;
using bmk::translated::fight_ram::kObjGuardCountdown;
constexpr uint32_t kThreshold = 250;
// `player_ext` fields.
constexpr uint32_t kExtLatch = 32;
using bmk::translated::fight_ram::kExtGuardCountdown;
using bmk::translated::fight_ram::kExtSparkFrame;
using bmk::translated::fight_ram::kExtCountingCountdown;
using bmk::translated::fight_ram::kExtDamageLog;
// Fight bytes.
constexpr uint32_t kSlowdownDone = 0x801D9F30u, kSpawnSpeed = 0x801D9F34u, kHalfSpeed = 0x801D9F2Cu;
constexpr uint32_t kByte9F70 = 0x801D9F70u, kTuneBefore = 0x801D91B9u;

uint32_t rec(uint32_t index) { return kTable + kHitPropertiesSize * index; }

// One shape serves two lists. For an exit, `site` is filled in and `ra` stays 0; for a reaction
// start, `ra` is filled in and `t6`, `at` and `site` stay 0, so those zeros say nothing about the
// registers.
struct Exit {
    uint32_t vram;
    // The registers are kept as signed 32-bit values so that a negative health or velocity
    // compares directly, without the 16-bit cut that the stored health undergoes.
    int32_t a2, t5, t6, t7, at, sp;
    uint32_t site = 0;  // the call site the exit was reached from
    uint32_t ra = 0;    // a reaction start's return address
};

// Runs one stretch of the hit chain at a time. `enter` loads the registers and starts at an
// address, the code runs until it reaches a faked exit, and the exit's registers come back as an
// `Exit`, while `reactions_` holds the reaction starts met on the way. Memory is not reset between
// two `enter` calls of one test, so a loop must rewrite the fields that the previous hit changed.
class HitDamageTest : public FightTest {
protected:
    // Sets up a plain hit: fighter 0 strikes fighter 1, both with handler 1, the victim at full
    // health and the damage scale at full rate. Tests change only what they examine.
    void SetUp() override {
        FightTest::SetUp();
        // The list must be filled before `install_fakes`, which walks it to register one fake for
        // each exit address.
        exit_fakes_ = {kHitResolve, kHitResolveAt, kHealthExhausted, kHitSetLaunchVelocity, kHitPushSetup,
                       kSelectReaction};
        install_fakes();
        w32(kHitAttackTable, kTable);
        w32(kHitAttacker, slot(0));
        w8(slot(0), kFighterHandler);
        w8(slot(1), kFighterHandler);
        w16(slot(1) + kHealth, 30720);
        // The damage zone begins 7680 above this threshold, so 18432 puts its upper edge at 26112.
        w16(slot(1) + kThreshold, 18432);
        // The scale is in 256ths: 256 leaves damage inside the zone at full rate, and 128 halves
        // it.
        w16(kComboDamageScale, 256);
        w32(kHalfSpeed, 0x00800080u);
        w32(kSpawnSpeed, 0x01000100u);
    }

    // The reaction starts (changing the registers the real ones change) and the exits,
    // each recorded unless the test lets the chain run on into the real routine.
    void install_fakes() {
        for (uint32_t vram : {kStartReaction, kStartReactionPlain}) {
            // `vram` is captured by value because the loop variable is gone by the time the fake
            // runs.
            fakes_.add(vram, [this, vram](uint8_t*, DedaraContext* ctx) {
                reactions_.push_back({vram, static_cast<int32_t>(ctx->a2), static_cast<int32_t>(ctx->t5), 0,
                                      static_cast<int32_t>(ctx->t7), 0, static_cast<int32_t>(ctx->sp), 0,
                                      static_cast<uint32_t>(ctx->ra)});
                // The marker value 0x0BAD spoils the registers a reaction start may change. Code
                // that wrongly expects one of them to survive the call then yields a visibly wrong
                // result.
                ctx->a1 = 0x0BAD;
                ctx->a2 = 0x0BAD;
                ctx->t0 = 0x0BAD;
                ctx->t6 = 0x0BAD;
                ctx->at = 0x0BAD;
            });
        }
        for (uint32_t vram : exit_fakes_) {
            fakes_.add(vram, [this, vram](uint8_t* rdram, DedaraContext* ctx) {
                // `real_` is searched when the exit is reached, not when the fake is registered,
                // so a test can call `real` after `SetUp` and still change where the chain stops.
                for (const auto& [at, routine] : real_) {
                    if (at == vram) {
                        routine(rdram, ctx);
                        return;
                    }
                }
                // The newest entry of the resume chain names the jump that led here. With it a
                // test can tell apart several jumps that share one target; an empty chain gives 0.
                const dedara::ResumeRecord& chain = dedara::game_thread_locals.resume;
                exits_.push_back({vram, static_cast<int32_t>(ctx->a2), static_cast<int32_t>(ctx->t5),
                                  static_cast<int32_t>(ctx->t6), static_cast<int32_t>(ctx->t7),
                                  static_cast<int32_t>(ctx->at), static_cast<int32_t>(ctx->sp),
                                  chain.depth > 0 ? chain.entries[chain.depth - 1].call_site : 0u});
            });
        }
    }

    // Lets the chain run on into the real routines at `vrams` instead of recording them.
    void real(std::initializer_list<uint32_t> vrams) {
        namespace bt = bmk::translated;
        // `kHitPushSetup` is not in this table, so it stays a recorded exit however far the chain
        // is let through. An address without a row here is ignored.
        const std::pair<uint32_t, dedara::Func*> routines[] = {
            {kHitResolve, &bt::hit_resolve},
            {kHitResolveAt, &bt::hit_resolve_entry_801B8DEC},
            {kHealthExhausted, &bt::health_exhausted_handler},
            {kHitSetLaunchVelocity, &bt::hit_set_launch_velocity},
            {kSelectReaction, &bt::hit_select_reaction},
        };
        for (uint32_t v : vrams) {
            for (const auto& r : routines) {
                if (r.first == v) real_.push_back(r);
            }
        }
    }

    // Entries are only added, so an exit made real stays real for the rest of the test. Each test
    // gets a new fixture object and starts with an empty list.
    std::vector<std::pair<uint32_t, dedara::Func*>> real_;

    // Runs `vram` for a hit of fighter 0 (t4) on fighter 1 (fp) with record t5.
    Exit enter(uint32_t vram, uint32_t record, uint32_t victim = 1) {
        // Clearing both lists makes them describe this run alone, which lets callers expect an
        // exact number of reactions after each `enter`.
        exits_.clear();
        reactions_.clear();
        ctx_.fp = static_cast<int32_t>(slot(victim));
        // The attacker is the other of the two fighter slots. This sets only the register;
        // `kHitAttacker` in memory still names fighter 0 unless the test changes it too.
        ctx_.t4 = static_cast<int32_t>(slot(1 - victim));
        ctx_.t5 = static_cast<int32_t>(record);
        ctx_.sp = static_cast<int32_t>(kStackTop);
        // A recognisable value for t3, which is one of the words saved in the frame during the
        // damage step.
        ctx_.t3 = 0x3333;
        run(vram);
        // The check is not fatal, since a fatal assertion cannot be used in a function that
        // returns a value. The next line therefore has to handle the empty list itself.
        EXPECT_EQ(exits_.size(), 1u);
        if (exits_.empty()) return Exit{};
        // The stack pointer must be back at its starting value, so each path to an exit has to pop
        // whatever frame it pushed.
        EXPECT_EQ(exits_[0].sp, static_cast<int32_t>(kStackTop));
        return exits_.back();
    }

    // The health step entered with health `h` and damage `d`; the stored health comes back.
    uint32_t health_step(int32_t h, int32_t d, uint32_t entry = kHealthStep) {
        // The old health is taken from t6, not from the victim's record, so the record need not be
        // set beforehand. The result is the stored halfword: a health of -300 comes back as 65236,
        // and the signed value has to be read from `last_.t6`.
        ctx_.t6 = h;
        ctx_.a2 = d;
        last_ = enter(entry, rec(0));
        return r16(slot(1) + kHealth);
    }

    // A computer-played victim of handler 11 on its last bar.
    void survival_victim() {
        // All three bytes are needed for the floor of 128 health. Dropping any one of them lets
        // the health fall lower.
        w8(slot(1), 11);
        w8(slot(1) + kObjCpuFlag, 1);
        w8(slot(1) + kObjLastBar, 1);
    }

    std::vector<uint32_t> exit_fakes_;
    std::vector<Exit> exits_;
    std::vector<Exit> reactions_;
    Exit last_{};
};

// ----- Reaction links, the reaction start and the marks after it -----

TEST_F(HitDamageTest, LinksLeadToTheRecordThatNamesTheReaction) {
    // A link byte with bit 7 set names the next record in its low seven bits, and a byte below
    // 0x80 ends the walk as the reaction number. Here 0x83 leads to record 3, 0xFF there leads to
    // record 127, and the 5 in that record is the reaction started.
    w8(rec(0) + kPropLink, 0x83);
    w8(rec(3) + kPropLink, 0x80);  // record 0 of the table ...
    w8(rec(0) + kPropLink, 0x83);
    w8(rec(3) + kPropLink, 0xFF);  // ... then record 127
    w8(rec(127) + kPropLink, 5);
    w8(kVictimStackCount, 1);       // leave by the launch at once
    const Exit e = enter(kLinkLoop, rec(0));
    EXPECT_EQ(e.vram, kHitSetLaunchVelocity);
    ASSERT_EQ(reactions_.size(), 1u);
    EXPECT_EQ(reactions_[0].a2, 5);
    EXPECT_EQ(static_cast<uint32_t>(e.t5), rec(127));
    // The record that ended the walk replaces the hit's current record, both in memory and in t5,
    // so later steps read damage and launch from it and not from the record first hit with.
    EXPECT_EQ(r32(kHitAttackData), rec(127));
    EXPECT_EQ(r8(kHitReaction), 5u);
    EXPECT_EQ(r8(kHitReactionStarted), 1u);

    // 0x80 links to the table's first record.
    w8(rec(0) + kPropLink, 7);
    // A link to index 0 must still be followed: 0x80 has bit 7 set and zero in the rest, so the
    // test is on the bit and not on a nonzero index.
    w8(rec(4) + kPropLink, 0x80);
    enter(kLinkLoop, rec(4));
    EXPECT_EQ(r32(kHitAttackData), rec(0));
    EXPECT_EQ(reactions_[0].a2, 7);
}

TEST_F(HitDamageTest, ReactionCallEntryWritesNoLinkBytes) {
    // The marker values show that this entry starts after the walk. It takes the reaction from a2
    // and leaves the reaction byte, the started mark and the record pointer as they are.
    w8(kHitReaction, 0x77);
    w32(kHitAttackData, 0x1234);
    w8(kVictimStackCount, 1);
    ctx_.a2 = 9;
    enter(kReactionCall, rec(0));
    ASSERT_EQ(reactions_.size(), 1u);
    EXPECT_EQ(reactions_[0].a2, 9);
    EXPECT_EQ(reactions_[0].vram, kStartReaction);
    EXPECT_EQ(r8(kHitReaction), 0x77u);
    EXPECT_EQ(r8(kHitReactionStarted), 0u);
    EXPECT_EQ(r32(kHitAttackData), 0x1234u);
}

TEST_F(HitDamageTest, ACyclicLinkStopsWithAMessage) {
    // Record 2 links to itself, as 0x82 & 0x7F is 2. The walk has to detect this and stop, or it
    // would not end.
    w8(rec(2) + kPropLink, 0x82);
    // The death test runs the statement in a separate process and matches the message. The address
    // in it is the table plus 2 x 40 bytes.
    EXPECT_DEATH(enter(kLinkLoop, rec(2)), "reaction links from the hit_properties record at 80230050 form a cycle");
}

TEST_F(HitDamageTest, LastHitterIsWrittenOnce) {
    w8(kLastHitterSwitch, 1);
    w8(kVictimStackCount, 1);
    enter(kReactionCall, rec(0));
    EXPECT_EQ(r8(kLastHitter), 1u);  // the victim is slot 1: the other player is 1
    EXPECT_EQ(r8(kLastHitterChangeMark), 1u);
    // A marker of 9 shows whether the mark is written again. The same player hitting twice in a
    // row must not touch it; only a change of hitter sets it to 1.
    w8(kLastHitterChangeMark, 9);
    enter(kReactionCall, rec(0));
    EXPECT_EQ(r8(kLastHitterChangeMark), 9u);
    // Slot 0 hit by slot 1: player 2.
    w32(kHitAttacker, slot(1));
    // Both the attacker pointer and the victim slot change, so the roles agree in memory and in
    // the registers.
    enter(kReactionCall, rec(0), 0);
    EXPECT_EQ(r8(kLastHitter), 2u);
    EXPECT_EQ(r8(kLastHitterChangeMark), 1u);
    // With the switch off nothing is written.
    w8(kLastHitterSwitch, 0);
    w8(kLastHitter, 0);
    enter(kReactionCall, rec(0));
    EXPECT_EQ(r8(kLastHitter), 0u);
}

TEST_F(HitDamageTest, HandlerThreeScriptReset) {
    w8(kVictimStackCount, 1);
    w8(slot(1), 3);
    // 254 is the near miss: only 255 replaces the script word, and it then resets the switch to 0,
    // so the replacement happens once for each time 255 is set.
    w8(slot(1) + kSwitch, 254);
    w32(slot(1) + kScript, 0x80123456u);
    enter(kReactionCall, rec(0));
    EXPECT_EQ(r32(slot(1) + kScript), 0x80123456u);
    w8(slot(1) + kSwitch, 255);
    enter(kReactionCall, rec(0));
    EXPECT_EQ(r32(slot(1) + kScript), 0x00030BD0u);
    EXPECT_EQ(r8(slot(1) + kSwitch), 0u);
}

TEST_F(HitDamageTest, LaunchLeavesHealthAndFlagBytesAlone) {
    // A nonzero count makes the hit leave by the launch before the damage step. The damage byte of
    // 10 set below therefore costs nothing, and the flag bytes are not cleared.
    w8(kVictimStackCount, 3);
    w32(slot(1) + kVelocity, static_cast<uint32_t>(-700));
    w8(slot(1) + kObjFighterFlags, 0x21);
    w8(slot(1) + kObjFade, 0x22);
    w8(rec(0) + kPropDamage, 10);
    const Exit e = enter(kReactionCall, rec(0));
    EXPECT_EQ(e.vram, kHitSetLaunchVelocity);
    // On this path the victim's current velocity is handed on in t6, where the launch step looks
    // for a fast fall.
    EXPECT_EQ(e.t6, -700);
    EXPECT_EQ(r16(slot(1) + kHealth), 30720u);
    EXPECT_EQ(r8(slot(1) + kObjFighterFlags), 0x21u);
    EXPECT_EQ(r8(slot(1) + kObjFade), 0x22u);
}

TEST_F(HitDamageTest, FlagBytesKeptOnlyForAGuardedHitWithBitFour) {
    struct Row {
        uint32_t guarded, b149;
        bool kept;
    };
    // The first row meets both conditions. The second sets the four bits below bit 4 but not bit 4
    // itself, and the third has the bit without the guard. The fade byte is kept or cleared
    // together with the flag byte.
    for (const Row& row : {Row{1, 0x10, true}, Row{1, 0x0F, false}, Row{0, 0x10, false}}) {
        SCOPED_TRACE(row.b149);
        w8(kHitGuarded, row.guarded);
        w8(slot(1) + kObjFighterFlags, row.b149);
        w8(slot(1) + kObjFade, 7);
        enter(kReactionCall, rec(0));
        EXPECT_EQ(r8(slot(1) + kObjFighterFlags), row.kept ? row.b149 : 0u);
        EXPECT_EQ(r8(slot(1) + kObjFade), row.kept ? 7u : 0u);
    }
}

// ----- Damage -----

// One hit from the reaction call, with the damage read back from the damage log.
struct DamageRow {
    const char* name;
    uint32_t damage;   // record byte +1
    // Health and threshold are in units of 1/256 of a damage point, so a damage byte of 10 costs
    // 2560 at full rate, and 30720 is 120 points.
    int32_t health, threshold, scale;
    // `want_carry` is the part of the damage charged at full rate above the zone. It is 0 when the
    // hit does not cross into the zone.
    uint32_t want_damage, want_health, want_carry;
};

// Damage is charged at full rate down to Z = T + 7680 and at scale / 256 below it. In the first
// row, 27000 - 26112 = 888 is charged in full, the remaining 2560 - 888 = 1672 is halved to 836,
// and the sum is 1724. The health loss can be smaller than the logged damage, since the threshold
// rule comes afterwards.
TEST_F(HitDamageTest, DamageZone) {
    const DamageRow rows[] = {
        // Crossing: T 18432 (Z 26112), H 27000, 2560 at s 128: 888 at full rate + 836.
        {"crossing the zone", 10, 27000, 18432, 128, 1724, 25276, 888},
        // Damage 40 from full health: carry 4608, P = 128 x 5632.
        {"crossing from full health", 40, 30720, 18432, 128, 7424, 23296, 4608},
        {"inside the zone", 40, 20000, 18432, 128, 5120, 17544, 0},
        {"above the zone", 4, 30720, 18432, 128, 1024, 29696, 0},
        {"H exactly Z costs its damage above", 4, 26112 + 1024, 18432, 128, 1024, 26112, 0},
        {"H - Z = 0 is not inside: the hit crosses", 4, 26112, 18432, 128, 512, 25600, 0},
        {"scale 0 inside the zone", 40, 20000, 18432, 0, 0, 20000, 0},
    };
    for (const DamageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The log accumulates across hits, so it is zeroed for each row to make it equal this
        // hit's damage.
        w16(ext(1) + kExtDamageLog, 0);
        w8(rec(0) + kPropDamage, row.damage);
        w16(slot(1) + kHealth, static_cast<uint32_t>(row.health));
        w16(slot(1) + kThreshold, static_cast<uint32_t>(row.threshold));
        w16(kComboDamageScale, static_cast<uint32_t>(row.scale));
        // The marker shows that the carry is written on each hit, even when it is 0; otherwise an
        // old carry would be added to this hit's damage.
        w32(kDamageCarry, 0xFFFF);
        const Exit e = enter(kReactionCall, rec(0));
        EXPECT_EQ(r16(ext(1) + kExtDamageLog), row.want_damage);
        EXPECT_EQ(r16(slot(1) + kHealth), row.want_health);
        EXPECT_EQ(r32(kDamageCarry), row.want_carry);
        EXPECT_EQ(e.vram, kHitResolve);
        EXPECT_EQ(static_cast<uint32_t>(e.t5), rec(0));
    }
}

// The adjustments apply after scaling: 1000 becomes 1250 (a quarter more) or 750 (a quarter less)
// around handler 11. Halving drops the fraction, so 7 x 143 = 1001 gives 500.
TEST_F(HitDamageTest, DamageModifiers) {
    // Inside the zone (H 20000 < Z) with scale s, the damage is byte x s before the rest.
    struct Row {
        const char* name;
        uint32_t damage;
        int32_t scale;
        uint32_t striker_handler, striker_cpu, victim_cpu, halve, other_byte20;
        bool bonus;
        uint32_t want;
    };
    const Row rows[] = {
        {"plain", 10, 100, 1, 0, 0, 0, 0, false, 1000},
        {"computer striker of handler 11", 10, 100, 11, 1, 0, 0, 0, false, 1250},
        {"human striker of handler 11 on a computer victim", 10, 100, 11, 0, 1, 0, 0, false, 750},
        {"human striker of handler 11 on a human victim", 10, 100, 11, 0, 0, 0, 0, false, 1000},
        {"striker of handler 18", 10, 100, 18, 1, 1, 0, 0, false, 1000},
        {"halved 1001", 7, 143, 1, 0, 0, 1, 0, false, 500},
        {"the other fighter's byte +20: a quarter", 8, 256, 1, 0, 0, 0, 1, false, 512},
        {"a quarter more for the bonus slot", 8, 256, 1, 0, 0, 0, 0, true, 2560},
    };
    // Player 2 hit by player 1, then player 1 by player 2; the victim's own byte +20 is the
    // opposite of the other fighter's.
    for (const uint32_t v : {1u, 0u}) {
        // The two passes swap the roles, so each row rewrites the fields of both fighters. A byte
        // left from the pass before could otherwise change the damage.
        const uint32_t o = 1 - v;
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << ", victim in slot " << v);
            w32(kHitAttacker, slot(o));
            w16(ext(v) + kExtDamageLog, 0);
            w16(slot(v) + kHealth, 20000);
            w16(slot(v) + kThreshold, 18432);
            w8(rec(0) + kPropDamage, row.damage);
            w16(kComboDamageScale, static_cast<uint32_t>(row.scale));
            w8(slot(o), row.striker_handler);
            w8(slot(v), kFighterHandler);
            w8(slot(o) + kObjCpuFlag, row.striker_cpu);
            w8(slot(v) + kObjCpuFlag, row.victim_cpu);
            w8(slot(v) + kHalve, row.halve);
            w8(slot(o) + kHalve, 0);
            w8(ext(o) + kExtGuardCountdown, row.other_byte20);
            w8(ext(v) + kExtGuardCountdown, row.other_byte20 == 0 ? 1 : 0);
            // The bonus slot is compared with the victim: the fighter it names takes a quarter
            // more damage, 2048 + 512 = 2560.
            w32(kHumanBonusSlot, row.bonus ? slot(v) : 0);
            enter(kReactionCall, rec(0), v);
            EXPECT_EQ(r16(ext(v) + kExtDamageLog), row.want);
        }
    }
}

TEST_F(HitDamageTest, LethalRecords) {
    struct Row {
        const char* name;
        // `attacker_44` is the attacker's flag byte at +44. With bit 5 in the record it decides
        // whether the hit is lethal; with bit 7 alone it is not consulted, as the first row shows
        // with 0x30.
        uint32_t flags, attacker_44, striker_handler, striker_cpu, victim_cpu;
        bool lethal;
        uint32_t damage;
    };
    // The fixed lethal damage still goes through the handler 11 adjustment: 0x7F000 is 520192, and
    // 650240 (0x9EC00) and 390144 (0x5F400) are five quarters and three quarters of it.
    const Row rows[] = {
        {"bit 7", 0x80, 0x30, 1, 0, 0, true, 0x7F000},
        {"bit 5 with the attacker's bits clear", 0xA0, 0x00, 1, 0, 0, true, 0x7F000},
        {"bit 5 with the attacker's bit 4", 0xA0, 0x10, 1, 0, 0, false, 0},
        {"lethal, computer striker of handler 11", 0x80, 0, 11, 1, 0, true, 0x9EC00},
        {"lethal, human striker of handler 11 on a computer", 0x80, 0, 11, 0, 1, true, 0x5F400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w16(ext(1) + kExtDamageLog, 0);
        w16(slot(1) + kHealth, 30720);
        w16(slot(1) + kThreshold, 18432);
        w32(slot(1) + kStun, 0x11223344u);
        w8(slot(1) + kHalve, 1);  // the lethal path skips the halving
        w8(rec(0) + kPropLethal, row.flags);
        w8(rec(0) + kPropDamage, 1);
        w8(slot(0), row.striker_handler);
        w8(slot(0) + kObjCpuFlag, row.striker_cpu);
        w8(slot(1) + kObjCpuFlag, row.victim_cpu);
        w8(slot(0) + kFlags, row.attacker_44);
        ctx_.t7 = 6;  // the combo count goes on unchanged
        const Exit e = enter(kReactionCall, rec(0));
        if (row.lethal) {
            // The log is a halfword, so only the low 16 bits remain: 0x7F000 is logged as 0xF000.
            EXPECT_EQ(r16(ext(1) + kExtDamageLog), row.damage & 0xFFFFu);
            // 0xD800 is -10240 as a signed halfword. With the threshold that low, the threshold
            // rule cannot hold the victim above zero.
            EXPECT_EQ(r16(slot(1) + kThreshold), 0xD800u);
            EXPECT_EQ(r32(slot(1) + kStun), 0u);
            EXPECT_EQ(e.vram, kHealthExhausted);
            EXPECT_EQ(e.t7, 6);
            // The threshold rule quarters the part below -10240, and the health ends far below 0.
            const int32_t after = 30720 - static_cast<int32_t>(row.damage);
            // For 0x7F000 the plain result is -489472, which is 479232 below the threshold. A
            // quarter of that is 119808, so t6 becomes -130048. The stored halfword is then
            // 0x0400, which looks positive, so the choice of exit has to rest on the wide value in
            // t6.
            const int32_t want = -10240 - std::max((-10240 - after) >> 2, 256);
            EXPECT_EQ(e.t6, want);
            EXPECT_EQ(r16(slot(1) + kHealth), static_cast<uint32_t>(want) & 0xFFFFu);
        } else {
            // The non-lethal row is an ordinary hit: damage byte 1 costs 256 above the zone, and
            // the halving byte, which applies here, makes it 128.
            EXPECT_EQ(r16(ext(1) + kExtDamageLog), 128u);
            EXPECT_NE(r16(slot(1) + kThreshold), 0xD800u);
        }
    }
}

// A hit raises the stun counter by the low seven bits of the increment and stops it at 250, and it
// writes three times the record's value byte (20 x 3 = 60) as the stun value. The last four rows
// vary one condition at a time: the counter stands still only with health below 512, on the last
// bar, and with bit 4 set in the record.
TEST_F(HitDamageTest, Stun) {
    struct Row {
        const char* name;
        uint32_t counter, inc, growth_off, handler, suppressor, b221, health, last_bar, record_flags;
        uint32_t want_counter, want_value;
    };
    const Row rows[] = {
        {"245 + 10 stops at 250", 245, 10, 0, 1, 0, 0, 30720, 0, 0, 250, 60},
        {"250 stays", 250, 3, 0, 1, 0, 0, 30720, 0, 0, 250, 60},
        {"249 + 0", 249, 0, 0, 1, 0, 0, 30720, 0, 0, 249, 60},
        {"bit 7 of the increment ignored", 0, 0x85, 0, 1, 0, 0, 30720, 0, 0, 5, 60},
        {"growth off", 10, 5, 1, 1, 0, 0, 30720, 0, 0, 10, 60},
        {"handler 11 keeps its stun value", 10, 5, 0, 11, 0, 0, 30720, 0, 0, 15, 0x1234},
        {"suppressor writes 0", 10, 5, 0, 1, 1, 0, 30720, 0, 0, 15, 0},
        {"byte +221 writes 0", 10, 5, 0, 1, 0, 1, 30720, 0, 0, 15, 0},
        {"low health on the last bar with bit 4", 10, 5, 0, 1, 0, 0, 511, 1, 0x10, 10, 60},
        {"health 512 on the last bar", 10, 5, 0, 1, 0, 0, 512, 1, 0x10, 15, 60},
        {"low health with bit 4, not the last bar", 10, 5, 0, 1, 0, 0, 511, 0, 0x10, 15, 60},
        {"low health on the last bar, every flag but bit 4", 10, 5, 0, 1, 0, 0, 511, 1, 0xEF, 15, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(slot(1), row.handler);
        w8(slot(1) + kStun, row.counter);
        w8(slot(1) + kSuppressor, row.suppressor);
        // The marker 0x1234 separates "not written" (handler 11) from "written as 0" (the
        // suppressor or byte +221).
        w16(slot(1) + kStunValue, 0x1234);
        w8(slot(1) + kObjNoStunCountdown, row.b221);
        w16(slot(1) + kHealth, row.health);
        // A threshold of -20000 puts even a health of 511 far above the zone, so the threshold
        // rule plays no part.
        w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
        w8(slot(1) + kObjLastBar, row.last_bar);
        w8(kStunGrowthOff, row.growth_off);
        w8(rec(0) + kPropStun, row.inc);
        w8(rec(0) + kPropStunValue, 20);
        w8(rec(0) + kPropFlags, row.record_flags);
        w8(rec(0) + kPropDamage, 0);
        const Exit e = enter(kReactionCall, rec(0));
        EXPECT_EQ(r8(slot(1) + kStun), row.want_counter);
        EXPECT_EQ(r16(slot(1) + kStunValue), row.want_value);
        // The suppressor works for one hit only: the hit clears it, whatever the row set.
        EXPECT_EQ(r8(slot(1) + kSuppressor), 0u);
        // t7 carries the new counter out of the damage step. Later steps compare it with 101, so
        // it has to survive the health update.
        EXPECT_EQ(static_cast<uint32_t>(e.t7), row.want_counter);
    }
}

TEST_F(HitDamageTest, MinimumDamageModeHasNoStun) {
    // In this mode the whole stun word is cleared and t7 leaves as 0 even though the record has an
    // increment of 5, and the damage of 100 is raised to 512.
    w16(kSpecialStateValue, 1);
    w32(slot(1) + kStun, 0x05060708u);
    w8(rec(0) + kPropStun, 5);
    // Damage 100: byte 1 at scale 100 inside the zone.
    w16(slot(1) + kHealth, 20000);
    w8(rec(0) + kPropDamage, 1);
    w16(kComboDamageScale, 100);
    const Exit e = enter(kReactionCall, rec(0));
    EXPECT_EQ(r32(slot(1) + kStun), 0u);
    EXPECT_EQ(e.t7, 0);
    EXPECT_EQ(r16(slot(1) + kHealth), 20000u - 512u);
}

TEST_F(HitDamageTest, InnerEntriesTakeTheProductFromLo) {
    // 0x801B8844: the frame is pushed and the multiply's operands wait in a2 and t6.
    const uint32_t frame = kStackTop - 16;
    // Rebuilds by hand the four-word frame that the skipped instructions would have pushed. Its
    // last three words match the t3, t4 and t5 that `enter` would load, and the code pops them on
    // the way out.
    const auto push = [&] {
        w32(frame, 0x801B7777u);
        w32(frame + 4, 0x3333);
        w32(frame + 8, slot(0));
        w32(frame + 12, rec(0));
    };
    w16(slot(1) + kHealth, 30000);
    w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
    push();
    // The product is 1000 x 128 in 256ths, that is 500, and the carry is 0.
    ctx_.a2 = 1000;
    ctx_.t6 = 128;
    ctx_.fp = static_cast<int32_t>(slot(1));
    ctx_.sp = static_cast<int32_t>(frame);
    // `run` is called directly, as `enter` would reset the stack pointer to the top and lose the
    // frame. The exit list must therefore be cleared by hand.
    exits_.clear();
    run(kMultiply);
    ASSERT_EQ(exits_.size(), 1u);
    EXPECT_EQ(exits_[0].sp, static_cast<int32_t>(kStackTop));
    EXPECT_EQ(r16(slot(1) + kHealth), 30000u - 500u);

    // 0x801B8848: the product is in lo, the frame still pushed.
    push();
    w16(slot(1) + kHealth, 30000);
    // The carry is added after the product is scaled: 300 + 10 = 310.
    w32(kDamageCarry, 10);
    ctx_.lo = 256 * 300;
    ctx_.sp = static_cast<int32_t>(frame);
    exits_.clear();
    run(kAfterMultiply);
    ASSERT_EQ(exits_.size(), 1u);
    EXPECT_EQ(r16(slot(1) + kHealth), 30000u - 310u);

    // 0x801B88C4 (t7 the stun value, t6 the increment) and 0x801B8924.
    w16(slot(1) + kHealth, 30000);
    // The counter in the record is 4 and the increment in t6 is 2, so t7 leaves as 6, while the 33
    // handed in through t7 becomes the stun value.
    w8(slot(1) + kStun, 4);
    w32(kDamageCarry, 0);
    ctx_.lo = 256 * 40;
    ctx_.t7 = 33;
    ctx_.t6 = 2;
    const Exit e = enter(kStunHandlerTest, rec(0));
    EXPECT_EQ(r16(slot(1) + kStunValue), 33u);
    EXPECT_EQ(e.t7, 6);
    EXPECT_EQ(r16(slot(1) + kHealth), 30000u - 40u);

    // The shift down by 8 has to keep the sign. A negative product then raises the health by 8,
    // where an unsigned shift would give a huge damage.
    ctx_.lo = -256 * 8;  // the product is signed: -8
    ctx_.t7 = 77;
    const Exit f = enter(kDamageStep, rec(0));
    EXPECT_EQ(r16(slot(1) + kHealth), 30000u - 40u + 8u);
    EXPECT_EQ(f.t7, 77);

    // 0x801B8948: the handicap with a2 the damage.
    w8(slot(0), 11);
    w8(slot(0) + kObjCpuFlag, 1);
    w16(slot(1) + kHealth, 30000);
    ctx_.a2 = 1000;
    enter(kHandicapStep, rec(0));
    EXPECT_EQ(r16(slot(1) + kHealth), 30000u - 1250u);
}

// ----- Health -----

TEST_F(HitDamageTest, ThresholdRule) {
    struct Row {
        const char* name;
        int32_t health, threshold, damage, want;
    };
    const Row rows[] = {
        {"crossing the threshold", 19000, 18432, 1724, 18143},
        {"below, a quarter raised to 256", 15000, 18432, 600, 14744},
        {"at T - 6144 the hit costs nothing", 12288, 18432, 600, 12288},
        {"one above T - 6144", 12289, 18432, 600, 12289 - 256},
        {"below the floor: a quarter", 10000, 12000, 3000, 9250},
        {"below the floor: 200 raised to 256", 10000, 12000, 800, 9744},
        {"far below the floor", 5000, 12000, 3000, 5000},
        {"stops at the floor, then 256", 14000, 12000, 3000, 11744},
        {"above the floor", 20000, 12000, 3000, 17000},
        {"ends exactly at the floor", 15000, 12000, 3000, 12000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w16(slot(1) + kThreshold, static_cast<uint32_t>(row.threshold));
        EXPECT_EQ(health_step(row.health, row.damage), static_cast<uint32_t>(row.want));
        EXPECT_EQ(last_.vram, kHitResolve);
        EXPECT_EQ(last_.t6, row.want);
    }
}

TEST_F(HitDamageTest, DamageModes) {
    w16(slot(1) + kThreshold, 18432);
    w16(ext(1) + kExtDamageLog, 0xFFF0);
    // Lethal mode: every hit costs 0x7F000 and sets the threshold.
    w8(kSpecialStateWord, 1);
    health_step(30720, 5);
    EXPECT_EQ(r16(ext(1) + kExtDamageLog), 0xFFF5u);  // the log takes the damage handed in, wrapping
    EXPECT_EQ(r16(slot(1) + kThreshold), 0xD800u);
    EXPECT_EQ(last_.vram, kHealthExhausted);
    // In this mode the full 0x7F000 comes off directly, giving -489472, without the quartering
    // that a lethal record's damage goes through.
    EXPECT_EQ(last_.t6, 30720 - 0x7F000);
    w8(kSpecialStateWord, 0);

    // Minimum-damage mode: at least 512.
    w16(kSpecialStateValue, 1);
    EXPECT_EQ(health_step(20000, 100), 20000u - 512u);
    EXPECT_EQ(health_step(20000, 600), 20000u - 600u);
    w16(kSpecialStateValue, 0);

    // No-damage mode: nothing changes, and no floor applies.
    w8(kStackStepCounter, 1);
    survival_victim();
    // The victim qualifies for the floor of 128, yet 50 stays 50: the mode skips the floors as
    // well as the subtraction. A health of 0 still takes the exhausted exit, as the next check
    // shows.
    EXPECT_EQ(health_step(50, 20000), 50u);
    EXPECT_EQ(last_.vram, kHitResolve);
    EXPECT_EQ(health_step(0, 0), 0u);
    EXPECT_EQ(last_.vram, kHealthExhausted);
}

TEST_F(HitDamageTest, SurvivalFloor) {
    w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
    survival_victim();
    // With no tune pending, the first checks see the floor alone.
    w8(kPendingTune, 0);
    EXPECT_EQ(health_step(1050, 1000), 128u);
    EXPECT_EQ(health_step(1127, 1000), 127u + 1u);
    EXPECT_EQ(health_step(1128, 1000), 128u);
    EXPECT_EQ(health_step(1200, 1000), 200u);
    // 500 - 1000 is below zero, and the floor is applied before the test for exhausted health, so
    // the hit goes on as an ordinary one.
    EXPECT_EQ(health_step(500, 1000), 128u);  // would have run out
    EXPECT_EQ(last_.vram, kHitResolve);

    // The fighter of the finishing record keeps 50; so does any under fight_state 1.
    w32(kCollisionMarkedObject, slot(1));
    EXPECT_EQ(health_step(1050, 1000), 50u);
    w32(kCollisionMarkedObject, 0);
    // 0x21 has a low nibble of 1, and only that nibble counts.
    w8(kFightState, 0x21);
    EXPECT_EQ(health_step(1050, 1000), 50u);
    w8(kFightState, 0);
    // Each tuple drops one of the three conditions of `survival_victim`, and without it the health
    // goes down to 50.
    for (auto [handler, cpu, bar] : {std::tuple{1u, 1u, 1u}, {11u, 0u, 1u}, {11u, 1u, 0u}}) {
        w8(slot(1), handler);
        w8(slot(1) + kObjCpuFlag, cpu);
        w8(slot(1) + kObjLastBar, bar);
        EXPECT_EQ(health_step(1050, 1000), 50u);
    }

    // A victim the hit did not reduce is raised too.
    survival_victim();
    // A health of 100 is more than 6144 below this threshold, so the hit costs nothing, but the
    // floor is still applied to the unchanged value.
    w16(slot(1) + kThreshold, 18432);
    EXPECT_EQ(health_step(100, 600), 128u);

    // The pending tune moves to the fight's track; the frame below sp is left as it was.
    w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
    w8(kPendingTune, 6);
    w8(kTuneBefore, 9);
    ctx_.v1 = 0x1111;
    ctx_.a0 = 0x2222;
    health_step(1050, 1000);
    EXPECT_EQ(r8(kFightMusicTrack), 6u);
    EXPECT_EQ(r8(kPendingTune), 0u);
    EXPECT_EQ(r8(kTuneBefore), 0u);
    EXPECT_EQ(ctx_.v1, 0x1111);
    EXPECT_EQ(ctx_.a0, 0x2222);
    // v1 is saved 12 bytes below the caller's stack pointer while the tune moves. It has to come
    // back unchanged along with a0, and its copy stays in that word.
    EXPECT_EQ(r32(kStackTop - 12), 0x1111u);
    // At 128 or more the tune stays pending.
    for (auto [h, moves] : {std::pair{1127, true}, {1128, false}, {2000, false}}) {
        SCOPED_TRACE(h);
        w8(kFightMusicTrack, 9);
        w8(kPendingTune, 6);
        health_step(h, 1000);
        EXPECT_EQ(r8(kPendingTune), moves ? 0u : 6u);
        EXPECT_EQ(r8(kFightMusicTrack), moves ? 6u : 9u);
    }
}

// A second, lower floor applies to an ordinary victim under any one of three conditions, each
// tried alone: the selector copy, the fight word, or both fighters on their last bar with the
// attacker already at 0. In the last case an attacker with 1 health left is not enough.
TEST_F(HitDamageTest, FloorThirtyTwo) {
    w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
    EXPECT_EQ(health_step(1010, 1000), 10u);
    w8(kCollisionSelectorCopy, 1);
    EXPECT_EQ(health_step(1010, 1000), 32u);
    EXPECT_EQ(health_step(1040, 1000), 40u);
    EXPECT_EQ(health_step(500, 1000), 32u);
    w8(kCollisionSelectorCopy, 0);
    w8(kFightWord9238, 1);
    EXPECT_EQ(health_step(1010, 1000), 32u);
    w8(kFightWord9238, 0);
    // Both on their last bars and the attacker out of health.
    w8(slot(1) + kObjLastBar, 1);
    w8(slot(0) + kObjLastBar, 1);
    w16(slot(0) + kHealth, 1);
    EXPECT_EQ(health_step(1010, 1000), 10u);
    w16(slot(0) + kHealth, 0);
    EXPECT_EQ(health_step(1010, 1000), 32u);
}

TEST_F(HitDamageTest, HealthExitsAndTheSubtraction) {
    w16(slot(1) + kThreshold, static_cast<uint32_t>(-20000));
    // The stored value is the low halfword of -300, and t6 keeps the signed number for the
    // handler.
    EXPECT_EQ(health_step(700, 1000), static_cast<uint32_t>(-300) & 0xFFFFu);
    EXPECT_EQ(last_.vram, kHealthExhausted);
    EXPECT_EQ(last_.t6, -300);
    // Exactly 0 counts as exhausted, and 1 does not.
    EXPECT_EQ(health_step(1000, 1000), 0u);
    EXPECT_EQ(last_.vram, kHealthExhausted);
    EXPECT_EQ(health_step(1001, 1000), 1u);
    EXPECT_EQ(last_.vram, kHitResolve);
    ctx_.t7 = 42;
    w16(ext(1) + kExtDamageLog, 0);
    EXPECT_EQ(health_step(5000, 1234, kSubtractStep), 3766u);
    EXPECT_EQ(last_.t7, 42);
    EXPECT_EQ(r16(ext(1) + kExtDamageLog), 0u);  // the subtraction entry skips the log
}

// ----- The speed words -----

TEST_F(HitDamageTest, SpeedWords) {
    ctx_.ra = 0;
    run(kSpeedHalve);
    EXPECT_EQ(r32(kSpawnSpeed), 0x00800080u);
    run(kSpeedHalve);
    EXPECT_EQ(r32(kSpawnSpeed), 0x00400040u);
    EXPECT_EQ(static_cast<uint32_t>(ctx_.a0), 0x00800080u);
    // The word holds two 16-bit speeds but is shifted as a whole, so the lowest bit of the upper
    // half moves into the top of the lower half: 0x0101 and 0x0100 become 0x0080 and 0x8080.
    w32(kSpawnSpeed, 0x01010100u);
    run(kSpeedHalve);
    EXPECT_EQ(r32(kSpawnSpeed), 0x00808080u);
    // This entry skips the halving: a0 is stored as the spawn speed as it stands, while both speed
    // words of the two fighters come from `kHalfSpeed`.
    ctx_.a0 = 0x00380038;
    w32(kHalfSpeed, 0x00600060u);
    run(kSpeedSet);
    EXPECT_EQ(r32(kSpawnSpeed), 0x00380038u);
    for (uint32_t n = 0; n < 2; ++n) {
        EXPECT_EQ(r32(slot(n) + kSpeedWord), 0x00600060u);
        EXPECT_EQ(r32(slot(n) + kSecondSpeedWord), 0x00600060u);
    }
    // Slot 2 lies just past the two fighters, and the loop must stop before it.
    EXPECT_EQ(r32(slot(2) + kSpeedWord), 0u);
}

// ----- The health-exhausted handler -----

class ExhaustedTest : public HitDamageTest {
protected:
    // Makes the handler real and meets the conditions of the slow-down: last bar, launch 4, latch
    // clear and fight state 0. Handler 1 keeps the victim out of the defeat sequence until a test
    // changes it.
    void SetUp() override {
        HitDamageTest::SetUp();
        real({kHealthExhausted});
        w8(slot(1) + kObjLastBar, 1);
        w8(rec(0) + kPropLaunch, 4);
        w16(slot(1) + kHealth, static_cast<uint32_t>(-300));
    }
    Exit exhaust(int32_t t7 = 20) {
        ctx_.t7 = t7;
        ctx_.t6 = -300;
        return enter(kHealthExhausted, rec(0));
    }
};

TEST_F(ExhaustedTest, SlowDownOncePerFight) {
    const Exit e = exhaust();
    // The handler replaces the negative health with 0 in the victim's record.
    EXPECT_EQ(r16(slot(1) + kHealth), 0u);
    EXPECT_EQ(r8(kSlowdownDone), 1u);
    EXPECT_EQ(r8(kByte9F70), 1u);
    EXPECT_EQ(r8(kControlLock), 1u);
    EXPECT_EQ(r8(kControlLockSecond), 1u);
    EXPECT_EQ(r32(kSpawnSpeed), 0x00800080u);
    EXPECT_EQ(r32(slot(0) + kSpeedWord), 0x00800080u);
    EXPECT_EQ(r32(slot(1) + kSecondSpeedWord), 0x00800080u);
    EXPECT_EQ(e.vram, kHitResolveAt);
    // `at` is 1 because t7, 20, is below 101; the later entry of `hit_resolve` relies on that
    // comparison having been made.
    EXPECT_EQ(e.at, 1);
    EXPECT_EQ(e.t7, 20);
    // A second such hit does not halve again.
    exhaust();
    EXPECT_EQ(r32(kSpawnSpeed), 0x00800080u);
}

TEST_F(ExhaustedTest, SlowDownTests) {
    struct Row {
        const char* name;
        int32_t launch;
        bool marked;
        uint32_t latch, state, script_word, last_bar;
        bool runs, byte_9f70;
        // The defaults are the speed word from `SetUp` and its half. Only the unsigned row needs
        // other values: 0x80000102 halves to 0x40000081, where a signed shift would keep bit 31
        // set.
        uint32_t speed = 0x01000100u, halved = 0x00800080u;
    };
    // A launch of 4 passes and 3 does not, except that a launch of 0 or less passes on the marked
    // victim. `byte_9f70` is written before the last tests, so it is set even when fight state 17
    // or the bar count then stops the slow-down.
    const Row rows[] = {
        {"launch 3", 3, false, 0, 0, 0, 1, false, false},
        {"launch 0 on the marked victim", 0, true, 0, 0, 0, 1, true, true},
        {"launch -1 on the marked victim", -1, true, 0, 0, 0, 1, true, true},
        {"latch 1", 4, false, 1, 0, 0, 1, false, false},
        {"fight_state 17 with 1", 4, false, 0, 17, 1, 1, false, true},
        {"fight_state 17 with 2", 4, false, 0, 17, 2, 1, true, true},
        {"not on the last bar", 4, false, 0, 0, 0, 0, false, true},
        {"a speed word with bit 31 set halves as unsigned", 0, true, 0, 0, 0, 1, true, true, 0x80000102u, 0x40000081u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The mark allows one slow-down, so it must be cleared here or no row after the first one
        // that runs could run.
        w8(kSlowdownDone, 0);
        w8(kByte9F70, 0);
        w32(kSpawnSpeed, row.speed);
        w8(rec(0) + kPropLaunch, static_cast<uint32_t>(row.launch));
        w32(kCollisionMarkedObject, row.marked ? slot(1) : 0);
        w8(ext(1) + kExtLatch, row.latch);
        w8(kFightState, row.state);
        w8(kFightScriptWord, row.script_word);
        w8(slot(1) + kObjLastBar, row.last_bar);
        exhaust();
        EXPECT_EQ(r8(kSlowdownDone), row.runs ? 1u : 0u);
        EXPECT_EQ(r32(kSpawnSpeed), row.runs ? row.halved : row.speed);
        EXPECT_EQ(r8(kByte9F70), row.byte_9f70 ? 1u : 0u);
    }
}

TEST_F(ExhaustedTest, ReactionTwentyBecomesEighteen) {
    // Off the last bar, the slow-down does not take part.
    w8(slot(1) + kObjLastBar, 0);
    w8(kHitReaction, 20);
    exhaust();
    EXPECT_EQ(r8(kHitReaction), 240u);
    ASSERT_EQ(reactions_.size(), 1u);
    EXPECT_EQ(reactions_[0].vram, kStartReactionPlain);
    // The reaction byte becomes 240, but the reaction actually started is 18, through the plain
    // start. The byte matters later: 240 selects the fixed knock-back motion.
    EXPECT_EQ(reactions_[0].a2, 18);
    w8(kHitReaction, 21);
    exhaust();
    EXPECT_TRUE(reactions_.empty());
}

TEST_F(ExhaustedTest, BrokenGuardTakesTheFollowUpRecord) {
    w8(kHitGuarded, 1);
    const uint32_t own = rec(2), follow = rec(9);
    w32(kHitAttackData, own);
    w8(kGuardRecord + kPropFollowUp, 9);
    // Each source gets its own pattern, so a byte in the guard record shows where it came from:
    // 0x11 is untouched, 0x40 + i is from the follow-up record and 0x80 + i is from the hit's own
    // record.
    for (uint32_t i = 0; i < 40; ++i) {
        w8(follow + i, 0x40 + i);
        w8(own + i, 0x80 + i);
        w8(kGuardRecord + i, i == kPropFollowUp ? 9 : 0x11);
    }
    w8(kHitPausePending, 250);
    ctx_.t7 = 5;
    ctx_.t6 = -1;
    const Exit e = enter(kHealthExhausted, kGuardRecord);
    ASSERT_EQ(reactions_.size(), 1u);
    EXPECT_EQ(reactions_[0].a2, 0x40);
    EXPECT_EQ(static_cast<uint32_t>(reactions_[0].t5), kGuardRecord);
    // The reaction starts with an 8-byte frame pushed, and t5 still points to the guard record at
    // that moment.
    EXPECT_EQ(reactions_[0].sp, static_cast<int32_t>(kStackTop - 8));
    EXPECT_EQ(reactions_[0].ra, 0x801B8D08u);  // the instruction after the call at 0x801B8D00
    EXPECT_EQ(r8(kHitPausePending), 4u);
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        uint32_t want = i == kPropFollowUp ? 9 : 0x11;
        if (i == 4 || i == 5 || i == 6 || i == 7 || i == 32) want = 0x40 + i;
        // Byte 35 is the one that is not copied as it is: only its high nibble is taken, so 0x63
        // becomes 6.
        if (i == 35) want = (0x40 + 35) >> 4;
        if (i == 8 || i == 18 || i == 19 || i == 29) want = 0x80 + i;
        EXPECT_EQ(r8(kGuardRecord + i), want);
    }
    EXPECT_EQ(static_cast<uint32_t>(e.t5), kGuardRecord);
    EXPECT_EQ(e.t7, 5);

    // Follow-up 0: nothing rewritten and no reaction.
    w8(kGuardRecord + kPropFollowUp, 0);
    w8(kGuardRecord + 4, 0x99);
    enter(kHealthExhausted, kGuardRecord);
    EXPECT_TRUE(reactions_.empty());
    EXPECT_EQ(r8(kGuardRecord + 4), 0x99u);
}

TEST_F(ExhaustedTest, DefeatSequence) {
    w8(slot(1), 11);
    w8(slot(1) + kObjCpuFlag, 1);
    w32(kHalfSpeed, 0x00700070u);
    const Exit e = exhaust(150);
    EXPECT_EQ(e.vram, kSelectReaction);
    // The sequence replaces the stun counter of 150 with 1 and goes straight to the reaction
    // selection, past the test on t7 in `hit_resolve`.
    EXPECT_EQ(e.t7, 1);
    EXPECT_EQ(r8(slot(0) + kImmunity), 90u);
    EXPECT_EQ(r8(slot(1) + kImmunity), 90u);
    EXPECT_EQ(r16(kSequenceSlot), 1u);
    EXPECT_EQ(r16(kSequenceCount), 1u);
    EXPECT_EQ(r8(slot(1) + kObjGuardCountdown), 40u);
    EXPECT_EQ(r16(ext(0) + kExtSparkFrame), 0x6230u);
    // The spawn speed becomes half of `kHalfSpeed`, 0x70 to 0x38 in each part, while the fighters
    // run at `kHalfSpeed` itself.
    EXPECT_EQ(r32(kSpawnSpeed), 0x00380038u);
    EXPECT_EQ(r32(slot(0) + kSpeedWord), 0x00700070u);
    EXPECT_EQ(r8(kControlLock), 1u);
    EXPECT_EQ(r8(kControlLockSecond), 1u);
}

// The mark 0x6230 goes to the `player_ext` of the fighter credited with the hit. An object
// that is neither a fighter nor a projectile is credited itself and has no `player_ext`:
// the halfword 474 bytes below it (for slot 2, fighter 0's +38) keeps its value.
TEST_F(ExhaustedTest, DefeatMarkReachesOnlyAFighterRecord) {
    struct Row {
        const char* name;
        uint32_t attacker;
        uint32_t marked;  // 0: no halfword takes the mark
    };
    const Row rows[] = {
        {"fighter 0", slot(0), ext(0) + 38},
        {"fighter 1", slot(1), ext(1) + 38},
        {"an object in slot 2", slot(2), 0},
        {"an object in slot 3", slot(3), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last two are the halfwords 474 bytes below slots 2 and 3. A mark written for those
        // objects without a check would land there, in the fighters' own records.
        const uint32_t watched[] = {ext(0) + 38, ext(1) + 38, slot(0) + 38, slot(1) + 38};
        for (const uint32_t a : watched) w16(a, 0x5A5A);
        w8(slot(1), 11);
        w8(slot(1) + kObjCpuFlag, 1);
        w16(slot(1) + kHealth, static_cast<uint32_t>(-300));
        w32(kHitAttacker, row.attacker);
        const Exit e = exhaust(150);
        EXPECT_EQ(e.vram, kSelectReaction);
        for (const uint32_t a : watched) EXPECT_EQ(r16(a), a == row.marked ? 0x6230u : 0x5A5Au) << std::hex << a;
    }
}

TEST_F(ExhaustedTest, NoDefeatSequence) {
    struct Row {
        const char* name;
        uint32_t handler, cpu, state, last_bar, latch, lethal;
        uint32_t want_exit;
        bool locks;
        uint32_t site;  // the jump instruction of the test that decides
    };
    // The conditions are tested in the order of the rows' addresses, and the first that fails
    // decides. `site` proves this where the exit is the same: a human victim off its last bar
    // leaves at 0x801B8D30 and not at 0x801B8D54.
    const Row rows[] = {
        {"handler 1", 1, 1, 0, 1, 0, 0, kHitResolveAt, false, 0x801B8D24u},
        {"human", 11, 0, 0, 1, 0, 0, kHitResolveAt, false, 0x801B8D30u},
        {"fight_state low nibble 1", 11, 1, 0x31, 1, 0, 0, kHitResolveAt, false, 0x801B8D48u},
        {"not on the last bar", 11, 1, 0, 0, 0, 0, kHitResolveAt, false, 0x801B8D54u},
        {"latch 1", 11, 1, 0, 1, 1, 0, kHitResolveAt, false, 0x801B8D64u},
        {"human and not on the last bar: the first test", 11, 0, 0, 0, 0, 0, kHitResolveAt, false, 0x801B8D30u},
        {"lethal mode", 11, 1, 0, 1, 0, 1, kHitResolve, true, 0x801B8D80u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(kSlowdownDone, 1);  // keep the slow-down's locks out of the way
        w8(kControlLock, 0);
        w8(kControlLockSecond, 0);
        w16(kSequenceCount, 0);
        w8(slot(1), row.handler);
        w8(slot(1) + kObjCpuFlag, row.cpu);
        w8(kFightState, row.state);
        w8(slot(1) + kObjLastBar, row.last_bar);
        w8(ext(1) + kExtLatch, row.latch);
        w8(kSpecialStateWord, row.lethal);
        // 100 and 101 lie on either side of the comparison that the later entry receives in `at`.
        // Lethal mode leaves by the earlier entry, so `at` is not checked for it.
        for (int32_t t7 : {100, 101}) {
            const Exit e = exhaust(t7);
            EXPECT_EQ(e.vram, row.want_exit);
            EXPECT_EQ(e.site, row.site);
            if (row.want_exit == kHitResolveAt) {
                EXPECT_EQ(e.at, t7 < 101 ? 1 : 0);
            }
            EXPECT_EQ(e.t7, t7);
        }
        // The controls are locked before the lethal-mode test, so that row leaves them locked
        // although no sequence is counted.
        EXPECT_EQ(r8(kControlLock), row.locks ? 1u : 0u);
        EXPECT_EQ(r16(kSequenceCount), 0u);
    }
}

// ----- The hit's follow-up -----

class ResolveTest : public HitDamageTest {
protected:
    // The two records differ in each value that matters, so the victim's fields show which one was
    // used. Both entries of `hit_resolve` run for real, which moves the exits to the reaction
    // selection and the launch.
    void SetUp() override {
        HitDamageTest::SetUp();
        w32(kHitAltAttackData, kAltRecord);
        w32(kHitAttackData, rec(0));
        w8(rec(0) + kPropLaunch, 3);
        w8(rec(0) + kPropGravity, 100);
        w8(rec(0) + kPropKnock, 0x3A);
        w8(rec(0) + kPropDecel, 200);
        w8(kAltRecord + kPropReaction, 0x2C);
        w8(kAltRecord + kPropLaunch, 2);
        w8(kAltRecord + kPropGravity, 50);
        w8(kAltRecord + kPropKnock, 0x12);
        w8(kAltRecord + kPropDecel, 9);
        real({kHitResolve, kHitResolveAt});
    }
    // `hit_resolve` with stun value t7; the chain runs to `hit_push_setup`.
    Exit resolve(int32_t t7, uint32_t entry = kHitResolve) {
        ctx_.t7 = t7;
        return enter(entry, rec(0));
    }
    // Call this to let the chain run through selection and launch as well; `kHitPushSetup` is then
    // where it stops.
    void drop_select_fake() { real({kSelectReaction, kHitSetLaunchVelocity}); }
};

// Three ways lead to the selection: t7 above 100, the attacker's countdown at +42 on an unguarded
// hit, or a stun value of at least 350 while the combo count is below 2. The remaining hits go to
// the launch.
TEST_F(ResolveTest, ResolveChoosesTheSelection) {
    struct Row {
        const char* name;
        int32_t t7;
        uint32_t guarded, ext42, combo, stun_value;
        bool select;
    };
    const Row rows[] = {
        {"t7 100", 100, 0, 0, 0, 0, false},
        {"t7 101", 101, 0, 0, 0, 0, true},
        {"player_ext +42", 0, 0, 1, 0, 0, true},
        {"player_ext +42 on a guarded hit", 0, 1, 1, 0, 0, false},
        {"stun value 349", 0, 0, 0, 1, 349, false},
        {"stun value 350", 0, 0, 0, 1, 350, true},
        {"stun value 350 in a combo", 0, 0, 0, 2, 350, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(kHitGuarded, row.guarded);
        w8(ext(0) + kExtCountingCountdown, row.ext42);
        w8(kComboHitCount, row.combo);
        w16(slot(1) + kStunValue, row.stun_value);
        // The velocity is a marker: the direct way to the launch has to load it into t6.
        w32(slot(1) + kVelocity, 0x777);
        const Exit e = resolve(row.t7);
        EXPECT_EQ(e.vram, row.select ? kSelectReaction : kHitSetLaunchVelocity);
        if (!row.select) {
            EXPECT_EQ(e.t6, 0x777);
        }
    }
}

TEST_F(ResolveTest, SelectReaction) {
    drop_select_fake();
    // The launch step is real too: the record's values land in the victim.
    struct Row {
        const char* name;
        int32_t launch;
        uint32_t pause_choice, pending;
        bool alt;
        uint32_t want_pending;
    };
    // A launch of 3 keeps the hit's own record, and 2 or less starts the second record's reaction
    // and makes that record current. The pause comes from the victim's choice byte: 85 and 1 give
    // 2, 86 gives 8, and 0 with 250 pending gives 4.
    const Row rows[] = {
        {"launch 3: no second reaction", 3, 85, 0, false, 2},
        {"launch 2: the second record", 2, 86, 0, true, 8},
        {"launch 0", 0, 0, 250, true, 4},
        {"launch -1", -1, 1, 0, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(rec(0) + kPropLaunch, static_cast<uint32_t>(row.launch));
        w8(slot(1) + kPauseChoice, row.pause_choice);
        w8(kHitPausePending, row.pending);
        w32(kLastAttackData, 0);
        const Exit e = resolve(200);
        EXPECT_EQ(e.vram, kHitPushSetup);
        EXPECT_EQ(reactions_.size(), row.alt ? 1u : 0u);
        if (row.alt && !reactions_.empty()) {
            EXPECT_EQ(reactions_[0].a2, 0x2C);
        }
        EXPECT_EQ(static_cast<uint32_t>(e.t5), row.alt ? kAltRecord : rec(0));
        EXPECT_EQ(r8(kHitPausePending), row.want_pending);
        // The last attack data names the hit's own record even when the second record takes over
        // in t5.
        EXPECT_EQ(r32(kLastAttackData), rec(0));
    }
    // The second record's knock-back (launch 2 there).
    EXPECT_EQ(r16(slot(1) + kSpeed), 0x0200u);
    EXPECT_EQ(r16(slot(1) + kImpulse), 0x0100u);
    EXPECT_EQ(r16(slot(1) + kDecel), 9u);
}

TEST_F(ResolveTest, CancelTableRow) {
    // The table has 16 bytes for each handler. A pending reaction whose code is in the row is
    // cleared, and one that is not, such as 5, is kept.
    const uint32_t row = kReactionCancelTable + 16 * kFighterHandler;
    for (uint32_t i = 0; i < 16; ++i) w8(row + i, 0);
    w8(row, 4);
    w8(row + 1, 9);
    drop_select_fake();
    for (auto [code, want] : {std::pair{9u, 0u}, {4u, 0u}, {5u, 5u}, {0u, 0u}}) {
        w8(slot(0) + kPendingReaction, code);
        resolve(200);
        EXPECT_EQ(r8(slot(0) + kPendingReaction), want);
    }
}

TEST_F(ResolveTest, LaunchVelocity) {
    drop_select_fake();
    struct Row {
        const char* name;
        int32_t launch;
        uint32_t reaction, combo, combo_launch;
        int32_t want_velocity;
        uint32_t want_gravity;
    };
    // Launch is multiplied by 256 and the gravity byte by 2: 3 gives 768 and 100 gives 200. In a
    // combo a nonzero byte +36 replaces the launch and +37 the gravity, so 7 and 30 give 1792 and
    // 60. Reaction 240 uses its preset at launch 3 but gives way to the record at launch 5.
    const Row rows[] = {
        {"launch 3", 3, 0, 0, 0, 768, 200},
        {"launch -1", -1, 0, 0, 0, -256, 200},
        {"launch 5 with 240", 5, 240, 0, 0, 1280, 200},
        {"launch -1 with 240: the preset", -1, 240, 0, 0, 1792, 128},
        {"launch 3 with 240: the preset", 3, 240, 0, 0, 1792, 128},
        {"launch 3 with 20: the motion choice (striker on the floor)", 3, 20, 0, 0, 1280, 112},
        {"combo with +36 = 0", 3, 0, 2, 0, 768, 200},
        {"combo with +36 = 7", 3, 0, 2, 7, 1792, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(rec(0) + kPropLaunch, static_cast<uint32_t>(row.launch));
        w8(rec(0) + kPropComboLaunch, row.combo_launch);
        w8(rec(0) + kPropComboGravity, 30);
        w8(kHitReaction, row.reaction);
        w8(kComboHitCount, row.combo);
        w32(slot(1) + kVelocity, 0);
        ctx_.t6 = 0;
        ctx_.a2 = 0x7E7E7E7E;  // left by the caller: the preset sets its own deceleration
        enter(kHitSetLaunchVelocity, rec(0));
        EXPECT_EQ(r32s(slot(1) + kVelocity), row.want_velocity);
        EXPECT_EQ(r16(slot(1) + kGravity), row.want_gravity);
        // Gravity 128 picks out the preset rows, where speed and deceleration are constants too
        // and must not come from the value left in a2.
        if (row.want_gravity == 128) {
            EXPECT_EQ(r16(slot(1) + kSpeed), 0x0500u);
            EXPECT_EQ(r16(slot(1) + kDecel), 0x0010u);
        }
    }
}

TEST_F(ResolveTest, AttackerMarkFromAFastFall) {
    drop_select_fake();
    // The attacker is marked only when the victim falls faster than 640 and is at height 2048 or
    // more. The mark is bit 0 and is OR-ed in, so bit 7 must survive.
    for (auto [velocity, height, want] : {std::tuple{-640, 2048, 0u}, {-641, 2048, 1u}, {-641, 2047, 0u}}) {
        w8(slot(0) + kComboFlags, 0x80);
        w32(slot(1) + kHeight, static_cast<uint32_t>(height));
        ctx_.t6 = velocity;
        enter(kHitSetLaunchVelocity, rec(0));
        EXPECT_EQ(r8(slot(0) + kComboFlags), 0x80u | want);
    }
}

TEST_F(ResolveTest, KnockbackFromTheRecord) {
    drop_select_fake();
    // 200 is above 127, so this also checks that the gravity and deceleration bytes are read as
    // unsigned: 400 and 200, not negative numbers.
    w8(rec(0) + kPropGravity, 200);
    enter(kHitSetLaunchVelocity, rec(0));
    EXPECT_EQ(r16(slot(1) + kSpeed), 0x0A00u);
    EXPECT_EQ(r16(slot(1) + kImpulse), 0x0300u);
    EXPECT_EQ(r16(slot(1) + kDecel), 200u);
    EXPECT_EQ(r16(slot(1) + kGravity), 400u);
    // Launch 0 writes neither velocity nor gravity.
    w8(rec(0) + kPropLaunch, 0);
    w32(slot(1) + kVelocity, 0x55);
    w16(slot(1) + kGravity, 0x66);
    w8(kHitReaction, 3);
    const Exit e = enter(kHitSetLaunchVelocity, rec(0));
    EXPECT_EQ(e.vram, kHitPushSetup);
    EXPECT_EQ(r32(slot(1) + kVelocity), 0x55u);
    EXPECT_EQ(r16(slot(1) + kGravity), 0x66u);
    // The knock byte 0x3A still gives speed 0x0A00 and impulse 0x0300; launch 0 holds back only
    // the vertical part.
    EXPECT_EQ(r16(slot(1) + kSpeed), 0x0A00u);
}

TEST_F(ResolveTest, FixedMotions) {
    drop_select_fake();
    struct Row {
        const char* name;
        uint32_t reaction, striker_handler;
        int32_t striker_height;
        uint32_t gravity_byte, striker_flags;
        uint32_t speed, decel;
        int32_t velocity;
        uint32_t gravity;
    };
    // With launch 0, reaction 20 picks a fixed motion from the striker: on the floor, or with
    // handler 17 or 18, it takes the 1024 motion, and handler 11 in the air takes the 1536 one.
    // The last row shows the gravity byte acting as a selector, with 1 choosing the 768 motion.
    const Row rows[] = {
        {"reaction 240", 240, 1, 100, 0, 0, 1280, 16, 1792, 128},
        {"reaction 20, striker of handler 11 in the air", 20, 11, 100, 0, 0, 1536, 2, 1280, 144},
        {"reaction 20, striker on the floor", 20, 1, 0, 0, 0, 1024, 8, 1280, 112},
        {"reaction 20, striker of handler 18", 20, 18, 100, 0, 0, 1024, 8, 1280, 112},
        {"reaction 20, striker of handler 17, the first spawned one", 20, 17, 100, 0, 0, 1024, 8, 1280, 112},
        {"reaction 20, gravity byte 1", 20, 16, 100, 1, 0, 768, 2, 1536, 96},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(rec(0) + kPropLaunch, 0);
        w8(rec(0) + kPropGravity, row.gravity_byte);
        w8(kHitReaction, row.reaction);
        w8(slot(0), row.striker_handler);
        w32(slot(0) + kHeight, static_cast<uint32_t>(row.striker_height));
        w8(slot(0) + kFlags, row.striker_flags);
        enter(kHitSetLaunchVelocity, rec(0));
        EXPECT_EQ(r16(slot(1) + kSpeed), row.speed);
        EXPECT_EQ(r16(slot(1) + kDecel), row.decel);
        EXPECT_EQ(r32s(slot(1) + kVelocity), row.velocity);
        EXPECT_EQ(r16(slot(1) + kGravity), row.gravity);
    }
    // Reaction 20 from an airborne striker of handler 16 with bit 2 clear, whatever its
    // other flags: the record's knock-back, and neither the velocity nor the gravity written.
    for (uint32_t flags : {0x00u, 0xFBu}) {
        SCOPED_TRACE(flags);
        w8(rec(0) + kPropGravity, 2);
        w8(slot(0), 16);
        w8(slot(0) + kFlags, flags);
        w32(slot(1) + kVelocity, 0x55);
        w16(slot(1) + kGravity, 0x66);
        enter(kMotionSelect, rec(0));
        EXPECT_EQ(r16(slot(1) + kSpeed), 0x0A00u);
        EXPECT_EQ(r32(slot(1) + kVelocity), 0x55u);
        EXPECT_EQ(r16(slot(1) + kGravity), 0x66u);
    }
}

TEST_F(ResolveTest, EasedPath) {
    drop_select_fake();
    struct Row {
        int32_t victim_velocity, striker_velocity, h;
        int32_t want_victim, want_striker, want_h;
        uint32_t want_speed;
    };
    // This path changes both fighters. A striker velocity of -1 gives 383 where 0 gives 384, so a
    // small negative value must not round away to zero. The ramp falls to a quarter, 100 to 25,
    // and the victim's speed depends on it.
    const Row rows[] = {
        {-2000, -1, 0, 320, 383, 0, 960},
        {0, 0, 100, 640, 384, 25, 626},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.h);
        w8(kHitReaction, 20);
        w8(rec(0) + kPropLaunch, 0);
        w8(rec(0) + kPropGravity, 2);
        w8(slot(0), 16);
        w32(slot(0) + kHeight, 100);
        // The value 4 is bit 2 alone, which together with handler 16, a height above the floor and
        // gravity byte 2 opens this path.
        w8(slot(0) + kFlags, 4);
        w32(slot(0) + kVelocity, static_cast<uint32_t>(row.striker_velocity));
        w32(slot(1) + kVelocity, static_cast<uint32_t>(row.victim_velocity));
        w16(slot(0) + kObjRamp, static_cast<uint32_t>(row.h));
        const Exit e = enter(kMotionSelect, rec(0));
        EXPECT_EQ(e.vram, kHitPushSetup);
        EXPECT_EQ(r32s(slot(1) + kVelocity), row.want_victim);
        EXPECT_EQ(r32s(slot(0) + kVelocity), row.want_striker);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + kObjRamp)), row.want_h);
        EXPECT_EQ(r16(slot(1) + kSpeed), row.want_speed);
        EXPECT_EQ(r16(slot(1) + kDecel), 8u);
        EXPECT_EQ(r16(slot(1) + kGravity), 128u);
    }
    // h = -2: the velocities are written, then the 0x801B90B8 preset.
    w16(slot(0) + kObjRamp, static_cast<uint32_t>(-2));
    w32(slot(0) + kVelocity, static_cast<uint32_t>(-1));
    enter(kMotionSelect, rec(0));
    EXPECT_EQ(r32s(slot(0) + kVelocity), 383);
    // A negative ramp is left as it was, and the preset then overwrites the victim's velocity with
    // 896, while the striker keeps its eased 383.
    EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + kObjRamp)), -2);
    EXPECT_EQ(r16(slot(1) + kSpeed), 768u);
    EXPECT_EQ(r16(slot(1) + kDecel), 8u);
    EXPECT_EQ(r32s(slot(1) + kVelocity), 896);
    EXPECT_EQ(r16(slot(1) + kGravity), 120u);
}

}  // namespace
}  // namespace fight_test
