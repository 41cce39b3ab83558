// The hit's aftermath chain from `hit_push_setup` to the hit-list walk's next record: the
// push with its random turn and the striking fighter's follow-up, the rebound and the hit
// marks, the object spawned from the spawn table, the hit spark with its frame, the hit
// sounds, the gauge drain and gain, the hit counters and the finish; and the quarter-wave
// rotation. The sound-group player and the walk's next record are fakes by address.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "fight_fixture.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/hooks/adjustments.h"

namespace fight_test {
namespace {

using namespace bmk::translated::collision_ram;
using bmk::translated::ai_ram::kHitAttacker;
using bmk::translated::control_ram::kSpawnPickTable;

// Addresses of the routines under test and of the two that are replaced. `kPushSetup`,
// `kSpawnFromTable` and `kRotate` are run directly, while `kNextRecord` and `kSoundGroupPlay` are
// where the fixture puts its fakes.
constexpr uint32_t kPushSetup = 0x801B912Cu;
constexpr uint32_t kSpawnFromTable = 0x801B9404u;
constexpr uint32_t kRotate = 0x801BA800u;
constexpr uint32_t kNextRecord = 0x801B781Cu;
constexpr uint32_t kSoundGroupPlay = 0x801B277Cu;
constexpr uint32_t kLastAttackData = 0x801D915Cu;  // `hit_last_attack_data`
// Scratch memory for the planted `attack_data` record. Tests write just the bytes they need and
// rely on the rest reading as 0, which means no spawned object, no spark, no mark, no sound and no
// finish.
constexpr uint32_t kAttack = 0x80230000u;
constexpr uint32_t kVariantLists = 0x80238000u;
constexpr uint32_t kSpareRecord = 0x801D5CC0u;

// `attack_data` fields.
constexpr uint32_t kAtkDamage = 1, kAtkLaunch = 6, kAtkVictimSound = 8, kAtkVariant = 9, kAtkSpawn = 11;
constexpr uint32_t kAtkStrikerSound = 13, kAtkFollow = 14, kAtkFollowDecel = 15, kAtkRebound = 16;
constexpr uint32_t kAtkReboundGravity = 17, kAtkVoice = 18, kAtkMarkFlags = 19, kAtkFrame = 24, kAtkSparkSpeed = 25;
constexpr uint32_t kAtkHeightCode = 26, kAtkMark = 29, kAtkGain = 32, kAtkFinish = 34, kAtkDrain = 35;
// `fight_object` fields.
constexpr uint32_t kX = 4, kDepth = 8, kHeightWord = 12, kVelocity = 16, kFrame = 32, kSide = 33, kFacing = 36;
// `kHealth` and `kOwnerSlot` share offset 84. On a fighter it is read as the health halfword; on a
// handler-18 carrier the byte there is the owner's slot and the next byte, 85, the owner's
// character. Which meaning holds depends on the object's handler byte.
constexpr uint32_t kFlags = 44, kLevel = 56, kOwnerIndex = 57, kGravity = 60, kHealth = 84, kOwnerSlot = 84;
constexpr uint32_t kOwnerCharacter = 85, kSizeX = 88, kSizeY = 90, kW116 = 116, kW118 = 118, kDirX = 124;
constexpr uint32_t kImpulse = 126, kDirZ = 128, kSpeed = 132, kDecel = 134, kVariantByte = 140, kComboLevel = 141;
constexpr uint32_t kMarkLevel = 142, kStunValue = 146, kAir = 152, kSparkMode = 160, kSparkHold = 162;
// `kW252` is used both as a single byte and as the word at +252. As a word it also covers
// `kHitFlags` at +253, so any code that clears the word clears the hit flags with it.
constexpr uint32_t kMarks = 196, kWallMark = 222, kGuardAlways = 244, kSwitch249 = 249, kW252 = 252;
constexpr uint32_t kHitFlags = 253;
using bmk::translated::fight_ram::kObjReleaseFlags;
// `player_ext` fields.
constexpr uint32_t kGauge = 5, kExtSparkSpeed = 36, kExtHeightCode = 37, kExtFrame = 38, kExtSize = 39;
constexpr uint32_t kExtGaugeDrain = 40, kExtReachEntry = 76, kExtHoldFlag = 132;

// The two components differ in size and in sign, so a swapped axis or a missed negation gives a
// visibly different result.
constexpr int32_t kDirXValue = 1000, kDirZValue = -300;

// Halfword reads come back without sign extension, so a negative expectation has to be cut to its
// low 16 bits first: -300 becomes 0xFED4.
uint32_t lo16(int32_t v) { return static_cast<uint32_t>(v) & 0xFFFFu; }

// The quarter cosine wave the tests plant, in 1/256.
uint32_t wave(uint32_t i) { return static_cast<uint32_t>(std::lround(255.0 * std::cos(i * 3.14159265358979 / 128.0))); }

// An independent model of the rotation.
std::pair<int32_t, int32_t> rotate_model(int32_t x, int32_t y, int32_t angle) {
    // The angle is in 256ths of a turn. Its low six bits index the 64-entry quarter wave, and the
    // rest of it picks the quarter.
    const int32_t q = angle & 63;
    const auto p = static_cast<int64_t>(wave(static_cast<uint32_t>(q)));
    // The sine is the same table read backwards from 63, not from 64, so it does not reach zero.
    // At angle 0 it is wave(63) = 6, and (5120, 0) turns to (5100, -120) instead of staying on its
    // axis.
    const auto r = static_cast<int64_t>(wave(static_cast<uint32_t>(63 - q)));
    int64_t c = 0, s = 0;
    // Each quarter swaps the table values and flips signs by the usual identities. In the second
    // quarter, for example, the cosine of a quarter turn plus q is minus the sine of q, hence c =
    // -r and s = p.
    if (angle < 64) {
        c = p, s = r;
    } else if (angle < 128) {
        c = -r, s = p;
    } else if (angle < 192) {
        c = -p, s = -r;
    } else {
        c = r, s = -p;
    }
    // The sum is cut to 32 bits before the shift, as a 32-bit register would hold it. The shift is
    // arithmetic and rounds down, so -255 >> 8 is -1, not 0.
    const auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
    // With (1000, -300) and angle 16 the table gives c = 236 and s = 103, so x is (236000 - 30900)
    // >> 8 = 801 and z is (-70800 - 103000) >> 8 = -679.
    return {wrap(c * x + s * y) >> 8, wrap(c * y - s * x) >> 8};
}

// The count generator's next value from `state`, as the seeded generator forms it.
uint32_t xorshift(uint32_t x) {
    // The order and sizes of the three shifts matter, because the tests predict the generator's
    // output from this copy. A state of 0 would stay 0 for ever, so seeds have to start from 1.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One call of the sound-group player as the fake saw it: the group from a0, the row from v1 and
// the selector from a1.
struct Sound {
    uint32_t group, row, selector;
};

// Runs the whole chain on two fighters in slots 0 and 1. The fake at `kNextRecord` ends the run
// and notes the state it was reached in, and the fake at `kSoundGroupPlay` collects the sounds.
// Game memory is kept between several `chain` calls in one test, so a test must itself undo
// whatever an earlier hit left behind, such as the push lockout, a taken slot or a recorded
// finish.
class AftermathTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(kNextRecord, [this](uint8_t*, DedaraContext* ctx) {
            ++ends_;
            end_sp_ = static_cast<uint32_t>(ctx->sp);
            const dedara::ResumeRecord& chain = dedara::game_thread_locals.resume;
            // The topmost resume entry names the call site the walk was entered from. With an
            // empty stack the site reads 0, which makes the check in `chain` fail instead of
            // indexing entry -1.
            end_site_ = chain.depth > 0 ? chain.entries[chain.depth - 1].call_site : 0u;
        });
        fakes_.add(kSoundGroupPlay, [this](uint8_t*, DedaraContext* ctx) {
            sounds_.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->v1),
                               static_cast<uint32_t>(ctx->a1)});
        });
        for (uint32_t i = 0; i < 64; ++i) w8(kQuarterWaveTable + i, wave(i));
        w32(kPairDirection, static_cast<uint32_t>(kDirXValue));
        w32(kPairDirection + 4, static_cast<uint32_t>(kDirZValue));
        // A non-zero first byte marks a slot as taken and is also the object's handler number.
        // With slots 0 and 1 taken, the first object spawned lands in slot 2, and both fighters
        // use variant list 1.
        for (uint32_t n = 0; n < 2; ++n) w8(slot(n), 1);
        w32(kHitAttacker, slot(0));
        w32(kLastAttackData, kAttack);
        // Each of the 16 handlers gets its own list, 0x40 bytes apart. That is room for 21 entries
        // of three bytes before one list runs into the next.
        for (uint32_t h = 0; h < 16; ++h) w32(kSpawnVariantLists + 4 * h, kVariantLists + 0x40 * h);
        // A fixed seed makes the random turn repeatable. The first value from seed 1 is 0x42021,
        // whose low five bits are 1.
        bmk::translated::hooks::seed_count_generator(true, 1);
    }
    void TearDown() override {
        // Undoes the seeding from SetUp and from `next_count_bits`, which is done through a free
        // function and not through a member of this fixture.
        bmk::translated::hooks::seed_count_generator(false, 0);
        FightTest::TearDown();
    }

    // The chain from its start for a hit of `striker` on `victim`.
    void chain(uint32_t striker = slot(0), uint32_t victim = slot(1)) {
        // Clearing both records lets one test run several hits and look at the last one alone.
        // `kHitAttacker` is not set here: a test in which slot 1 strikes must write it as well,
        // while a spawned striker leaves it on the fighter the hit is credited to.
        ends_ = 0;
        sounds_.clear();
        ctx_.fp = static_cast<int32_t>(victim);
        ctx_.t4 = static_cast<int32_t>(striker);
        ctx_.t5 = static_cast<int32_t>(kAttack);
        ctx_.sp = static_cast<int32_t>(kStack);
        // Marker values in three registers that the chain has to hand back unchanged. They are
        // checked after the run together with the victim in fp and the striker in t4.
        ctx_.s4 = 0x44;
        ctx_.t2 = 0x22;
        ctx_.t9 = 0x99;
        run(kPushSetup);
        EXPECT_EQ(ends_, 1);
        EXPECT_EQ(end_sp_, kStack);
        EXPECT_EQ(end_site_, 0x801B9AFCu);  // the chain's final jump back into the walk
        EXPECT_EQ(ctx_.s4, 0x44);
        EXPECT_EQ(ctx_.t2, 0x22);
        EXPECT_EQ(ctx_.t9, 0x99);
        EXPECT_EQ(ctx_.fp, static_cast<int32_t>(victim));
        EXPECT_EQ(ctx_.t4, static_cast<int32_t>(striker));
    }

    // Seeds the count generator so that its next value has low five bits `bits`.
    void next_count_bits(uint32_t bits) {
        // Tries seeds from 1 upwards until the predicted output ends in the wanted bits. The step
        // maps the non-zero states one to one onto themselves, so every five-bit pattern turns up
        // and the loop ends. For bits equal to 1 the first seed already fits.
        for (uint32_t s = 1;; ++s) {
            if ((xorshift(s) & 0x1Fu) == bits) {
                bmk::translated::hooks::seed_count_generator(true, s);
                return;
            }
        }
    }

    int ends_ = 0;
    uint32_t end_sp_ = 0;
    uint32_t end_site_ = 0;
    std::vector<Sound> sounds_;
};

// ----- Push and follow-up -----

TEST_F(AftermathTest, PushAwayFromTheStrikingFighter) {
    chain();
    EXPECT_EQ(r8(ext(1) + kExtReachEntry), 2u);
    EXPECT_EQ(r16(slot(1) + kDirX), lo16(kDirXValue));
    EXPECT_EQ(r16(slot(1) + kDirZ), lo16(kDirZValue));
    // Slot 1 striking slot 0: the negated pair direction.
    w32(kHitAttacker, slot(1));
    // The stored pair direction is the first player's, so a hit by slot 1 pushes slot 0 along
    // (-1000, 300).
    chain(slot(1), slot(0));
    EXPECT_EQ(r16(slot(0) + kDirX), lo16(-kDirXValue));
    EXPECT_EQ(r16(slot(0) + kDirZ), lo16(-kDirZValue));
}

TEST_F(AftermathTest, SpawnedStrikerPassesItsOwnDirection) {
    w8(slot(5), 16);
    // The direction is compared as whole words, so the halfwords behind it at +126 and +130 are
    // shown to be passed on too.
    w32(slot(5) + kDirX, 0x11112222u);
    w32(slot(5) + kDirZ, 0x33334444u);
    // A launch byte of 5 is strong enough to turn a fighter's push. The lockout still reading 0 at
    // the end shows that a spawned striker's push does not go through the random turn.
    w8(kAttack + kAtkLaunch, 5);
    chain(slot(5));
    EXPECT_EQ(r32(slot(1) + kDirX), 0x11112222u);
    EXPECT_EQ(r32(slot(1) + kDirZ), 0x33334444u);
    EXPECT_EQ(r8(kPushTurnLockout), 0u);
}

// Damping needs both bits of 0x30 and at least one fighter in the air; it then cuts both speeds to
// three quarters. 100 becomes 75, and -5 becomes -3, because -3.75 loses its fraction towards zero
// and is not rounded down to -4.
TEST_F(AftermathTest, AirborneDamping) {
    // Flag bits 0x30 of the striker, and either fighter off the floor.
    for (auto [flags, air, striker_air, want_victim, want_striker] :
         {std::tuple{0x30u, 1u, 0u, -3, 75}, {0x10u, 1u, 0u, -5, 100}, {0x20u, 1u, 0u, -5, 100},
          {0x30u, 0u, 0u, -5, 100}, {0x30u, 0u, 0x100u, -3, 75}}) {
        SCOPED_TRACE(testing::Message() << flags << " " << air << " " << striker_air);
        w8(slot(0) + kFlags, flags);
        w32(slot(1) + kAir, air);
        w32(slot(0) + kAir, striker_air);
        w16(slot(1) + kSpeed, lo16(-5));
        w16(slot(0) + kSpeed, 100);
        chain();
        EXPECT_EQ(static_cast<int16_t>(r16(slot(1) + kSpeed)), want_victim);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + kSpeed)), want_striker);
    }
}

TEST_F(AftermathTest, RandomTurn) {
    w8(kAttack + kAtkLaunch, 3);
    // Bit 4 of the random value chooses the side and the other four the size. When it is clear the
    // angle is 16 + bits, so 0x0F gives 31; when it is set the angle is 0xFF - bits, so 0x1F gives
    // 0xE0, which is 32 steps the other way.
    for (auto [bits, angle] : {std::pair{0x10u, 0xEF}, {0x1Fu, 0xE0}, {0x00u, 16}, {0x0Fu, 31}}) {
        SCOPED_TRACE(bits);
        // Each turn sets the lockout to 80, so without this reset every row after the first would
        // be pushed straight.
        w8(kPushTurnLockout, 0);
        next_count_bits(bits);
        chain();
        const auto [x, z] = rotate_model(kDirXValue, kDirZValue, angle);
        EXPECT_EQ(r16(slot(1) + kDirX), lo16(x));
        EXPECT_EQ(r16(slot(1) + kDirZ), lo16(z));
        EXPECT_EQ(r8(kPushTurnLockout), 80u);
    }
    // The lockout holds the next one straight.
    chain();
    EXPECT_EQ(r16(slot(1) + kDirX), lo16(kDirXValue));
}

TEST_F(AftermathTest, TurnNeedsAStrongHitAndNoLesson) {
    struct Row {
        uint32_t launch, variant, lesson_kind, lesson_number;
        bool turns;
    };
    // The launch byte is compared as a signed number: 3 turns the push, 2 does not, and neither
    // does 0xFF, which is -1. The lesson blocks the turn just when variant 6, kind 1 and number 2
    // come together; the last three rows each change one of them and get the turn back.
    for (const Row& row : {Row{2, 0, 0, 0, false}, Row{0xFF, 0, 0, 0, false}, Row{3, 6, 1, 2, false},
                           Row{3, 5, 1, 2, true}, Row{3, 6, 0, 2, true}, Row{3, 6, 1, 3, true}}) {
        SCOPED_TRACE(row.launch * 1000 + row.variant * 100 + row.lesson_kind * 10 + row.lesson_number);
        w8(kPushTurnLockout, 0);
        // Low bits of 0 give angle 16, which moves x from 1000 to 801. A turn is therefore sure to
        // show in the comparison with the straight direction below.
        next_count_bits(0);
        w8(kAttack + kAtkLaunch, row.launch);
        w8(kArenaVariant, row.variant);
        w8(kLessonKind, row.lesson_kind);
        w8(kLessonNumber, row.lesson_number);
        chain();
        EXPECT_EQ(r8(kPushTurnLockout), row.turns ? 80u : 0u);
        EXPECT_EQ(r16(slot(1) + kDirX) != lo16(kDirXValue), row.turns);
    }
}

TEST_F(AftermathTest, FollowUp) {
    // The low nibble gives the speed and the high nibble the impulse, each times 256, so 0x53
    // yields 0x300 and 0x500. The deceleration is copied as it stands, and the gravity byte is
    // doubled, 40 to 80.
    w8(kAttack + kAtkFollow, 0x53);
    w8(kAttack + kAtkFollowDecel, 9);
    w8(kAttack + kAtkRebound, 0xFE);
    w8(kAttack + kAtkReboundGravity, 40);
    struct Row {
        int32_t facing;
        uint32_t held, wall;
        bool follows;
    };
    // Facing 2 follows with pad bit 0x200 held, and facing 0 with 0x100; the wrong bit for the
    // facing gives no follow-up. A wall mark on the victim stops it even when facing and pad
    // agree.
    for (const Row& row : {Row{2, 0x200, 0, true}, Row{2, 0x100, 0, false}, Row{0, 0x100, 0, true},
                           Row{-2, 0x200, 0, false}, Row{2, 0x200, 1, false}}) {
        SCOPED_TRACE(row.facing * 100 + static_cast<int32_t>(row.held) + static_cast<int32_t>(row.wall));
        // 0x7777 equals none of the values the follow-up writes, so finding it afterwards proves
        // the field was left alone.
        for (uint32_t f : {kSpeed, kImpulse, kDecel, kDirX, kDirZ}) w16(slot(0) + f, 0x7777);
        w8(slot(0) + kFacing, static_cast<uint32_t>(row.facing));
        w16(kPadBits, row.held);
        w8(slot(1) + kWallMark, row.wall);
        chain();
        EXPECT_EQ(r16(slot(0) + kSpeed), row.follows ? 0x300u : 0x7777u);
        EXPECT_EQ(r16(slot(0) + kImpulse), row.follows ? 0x500u : 0x7777u);
        EXPECT_EQ(r16(slot(0) + kDecel), row.follows ? 9u : 0x7777u);
        EXPECT_EQ(r16(slot(0) + kDirX), row.follows ? lo16(kDirXValue) : 0x7777u);
        // Both roads load the rebound: 0xFE gives -512.
        EXPECT_EQ(r32s(slot(0) + kVelocity), -512);
        EXPECT_EQ(r16(slot(0) + kGravity), 80u);
    }
    // The second fighter reads its own pad record.
    w32(kHitAttacker, slot(1));
    w8(slot(1) + kFacing, 2);
    // The first pad record is emptied while the second, four bytes on, holds the bit. Reading the
    // wrong player's record would give no follow-up.
    w16(kPadBits, 0);
    w16(kPadBits + 4, 0x200);
    chain(slot(1), slot(0));
    EXPECT_EQ(r16(slot(1) + kSpeed), 0x300u);

    // A turned push: the striker follows the unturned direction. A rebound of 0 leaves
    // the striker's vertical velocity and gravity alone, on both roads.
    w32(kHitAttacker, slot(0));
    w8(slot(0) + kFacing, 2);
    // The last row of the table above left the wall mark set on slot 1, and it would keep the
    // striker from following here.
    w8(slot(1) + kWallMark, 0);
    w8(kAttack + kAtkLaunch, 3);
    w8(kAttack + kAtkRebound, 0);
    for (uint32_t held : {0x200u, 0u}) {
        SCOPED_TRACE(held);
        w8(kPushTurnLockout, 0);
        next_count_bits(0);
        w16(kPadBits, held);
        w16(kPadBits + 4, 0);
        w16(slot(0) + kDirX, 0x7777);
        w16(slot(0) + kDirZ, 0x7777);
        w32(slot(0) + kVelocity, 0x1234);
        w16(slot(0) + kGravity, 0x55);
        chain();
        const auto [x, z] = rotate_model(kDirXValue, kDirZValue, 16);
        EXPECT_EQ(r16(slot(1) + kDirX), lo16(x));
        // The victim is pushed along the turned x of 801 while the striker keeps 1000, so the
        // follow-up has to work from the pair direction and not from the victim's new one.
        EXPECT_EQ(r16(slot(0) + kDirX), held != 0 ? lo16(kDirXValue) : 0x7777u);
        EXPECT_EQ(r16(slot(0) + kDirZ), held != 0 ? lo16(kDirZValue) : 0x7777u);
        EXPECT_EQ(r32(slot(0) + kVelocity), 0x1234u);
        EXPECT_EQ(r16(slot(0) + kGravity), 0x55u);
    }
}

TEST_F(AftermathTest, HitMarks) {
    // Rows of the mark table are eight bytes long, and the low nibble of the attack's mark byte
    // picks the row: 0x0A is row 10, at offset 80.
    const uint32_t row10 = kHitMarkTable + 80;
    w8(row10, 0xA1);
    w8(row10 + 1, 0xA2);
    w8(row10 + 2, 3);
    w8(kHitMarkLevelTable + 1, 9);  // the byte for high nibble 2
    // This level is used while the mark byte's high nibble is 0. A high nibble of n takes entry n
    // - 1 of the level table instead, so 0x2A reads entry 1.
    w8(slot(0) + kMarkLevel, 5);
    w8(kAttack + kAtkMark, 0x0A);
    // The third mark byte is the striker's height above the victim divided by 256. The common
    // 0x5000 cancels, and 0x1234 leaves 0x12.
    w32(slot(0) + kHeightWord, 0x1234 + 0x5000);
    w32(slot(1) + kHeightWord, 0x5000);
    chain();
    EXPECT_EQ(r8(slot(1) + kMarks), 0xA1u);
    EXPECT_EQ(r8(slot(1) + kMarks + 1), 0xA2u);
    EXPECT_EQ(r8(slot(1) + kMarks + 2), 0x12u);
    // The row's third byte fills the top three bits and the level the low five: 3 * 32 + 5 = 101.
    EXPECT_EQ(r8(slot(1) + kMarks + 3), 3u * 32u + 5u);
    w8(kAttack + kAtkMark, 0x2A);
    w32(slot(1) + kHeightWord, 0x1234 + 0x5000 + 300);  // the victim above the striker
    chain();
    // The striker is now 300 below the victim. The negative difference is held at 0 and does not
    // wrap to a large byte.
    EXPECT_EQ(r8(slot(1) + kMarks + 2), 0u);
    EXPECT_EQ(r8(slot(1) + kMarks + 3), 3u * 32u + 9u);
    // Flag 0x40 replaces the measured height with the attack's height code, taken over as it is.
    // The striker is still the lower one here, so the 0 from before would show if the flag were
    // ignored.
    w8(kAttack + kAtkMarkFlags, 0x40);
    w8(kAttack + kAtkHeightCode, 0x77);
    chain();
    EXPECT_EQ(r8(slot(1) + kMarks + 2), 0x77u);
    // Mark 0 leaves the bytes.
    w8(kAttack + kAtkMark, 0);
    w8(slot(1) + kMarks, 0x55);
    chain();
    EXPECT_EQ(r8(slot(1) + kMarks), 0x55u);
}

// ----- The object from the spawn table -----

class SpawnTest : public AftermathTest {
protected:
    // Writes one ten-byte spawn record: signed speed and vertical velocity, then level, frame and
    // two halfwords. The last parameter is called `w8v` because the name `w8` would hide the byte
    // writer used in the body.
    void record(uint32_t k, int32_t speed, int32_t velocity, uint32_t level, uint32_t b5, uint32_t w6, uint32_t w8v) {
        const uint32_t at = kSpawnRecordTable + 10 * k;
        w16(at, lo16(speed));
        w16(at + 2, lo16(velocity));
        w8(at + 4, level);
        w8(at + 5, b5);
        w16(at + 6, w6);
        w16(at + 8, w8v);
    }
    // Writes entry `j` of a handler's list. The three bytes end up at +4, +8 and +140 of the
    // spawned object.
    void variant(uint32_t handler, uint32_t j, uint32_t b0, uint32_t b1, uint32_t b2) {
        const uint32_t at = kVariantLists + 0x40 * handler + 3 * j;
        w8(at, b0);
        w8(at + 1, b1);
        w8(at + 2, b2);
    }
    // `object_spawn_from_table` called for `owner`; the new object comes back.
    uint32_t spawn(uint32_t owner, uint32_t k, uint32_t j) {
        // Every register but r0 gets a value of its own, so that one changed by mistake can be
        // named. The inputs are written over this pattern afterwards, so the order of these lines
        // matters.
        for (int r = 1; r < 32; ++r) ctx_.gpr[r] = static_cast<int32_t>(0x70000000u + 0x100u * r);
        ctx_.fp = static_cast<int32_t>(owner);
        ctx_.t6 = static_cast<int32_t>(k);
        ctx_.t5 = static_cast<int32_t>(j);
        ctx_.a1 = 0x1111;
        ctx_.ra = 0x2222;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kSpawnFromTable);
        EXPECT_EQ(ctx_.a1, 0x1111);
        EXPECT_EQ(ctx_.ra, 0x2222);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        // Both pass through the 8-byte frame below sp: ra lowest.
        EXPECT_EQ(r32(kStack - 8), 0x2222u);
        EXPECT_EQ(r32(kStack - 4), 0x1111u);
        // Only at, t0, a2 (the new object), t5, t6, t7 and s0 change, and a3, which the slot
        // allocation leaves equal to a2.
        EXPECT_EQ(ctx_.a3, ctx_.a2);
        // Register numbers follow the MIPS convention, for example 9 to 12 for t1 to t4 and 17 to
        // 23 for s1 to s7. Left out are those the routine may change and a1, sp and ra, which hold
        // values of their own and are checked above.
        for (int r : {2, 3, 4, 9, 10, 11, 12, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}) {
            EXPECT_EQ(ctx_.gpr[r], static_cast<int32_t>(0x70000000u + 0x100u * r)) << "register " << r;
        }
        return static_cast<uint32_t>(ctx_.a2);
    }
};

TEST_F(SpawnTest, FillsTheNewObject) {
    record(4, -700, -1024, 1, 0x5A, 0x1234, 0xFEDC);
    variant(1, 2, 0x31, 0x32, 0x33);
    const uint32_t o = spawn(slot(1), 4, 2);
    EXPECT_EQ(o, slot(2));
    EXPECT_EQ(r8(o), 16u);
    EXPECT_EQ(r8(o + kX), 0x31u);
    EXPECT_EQ(r8(o + kDepth), 0x32u);
    EXPECT_EQ(r8(o + kVariantByte), 0x33u);
    EXPECT_EQ(r32s(o + kVelocity), -1024);
    EXPECT_EQ(r8(o + kFrame), 0x5Au);
    EXPECT_EQ(r8(o + kLevel), 1u);
    EXPECT_EQ(r8(o + kOwnerIndex), 1u);
    EXPECT_EQ(r16(o + kW116), 0x1234u);
    EXPECT_EQ(r16(o + kW118), 0xFEDCu);
    EXPECT_EQ(r16(o + kDirX), lo16(-kDirXValue));  // the owner is slot 1
    EXPECT_EQ(r16(o + kDirZ), lo16(-kDirZValue));
    EXPECT_EQ(static_cast<int16_t>(r16(o + kSpeed)), -700);
    // The spawn record has no field for the deceleration; 8 is what the object gets without one.
    EXPECT_EQ(r16(o + kDecel), 8u);
    // Slot 0 owns the pair direction itself; any other slot the negated one.
    const uint32_t p = spawn(slot(0), 4, 2);
    EXPECT_EQ(r16(p + kDirX), lo16(kDirXValue));
    w8(slot(7), 20);  // handler 20 reads handler 1's variant list
    const uint32_t q = spawn(slot(7), 4, 2);
    EXPECT_EQ(r16(q + kDirX), lo16(-kDirXValue));
    EXPECT_EQ(r8(q + kX), 0x31u);
    EXPECT_EQ(r8(q + kOwnerIndex), 7u);
}

TEST_F(SpawnTest, LevelsAndTheVariantSwitch) {
    variant(1, 0, 0, 0, 68);
    struct Row {
        uint32_t option, base, combo, bonus_at, bonus;
        uint32_t want;
    };
    // Outside option 3 the level is the base held to at most 2. In option 3 it is the base plus a
    // bonus byte indexed by the combo count, which is itself held to 15. The sum is stored as a
    // byte, so 200 + 100 = 300 ends up as 44.
    for (const Row& row : {Row{5, 7, 0, 0, 0, 2}, Row{5, 1, 0, 0, 0, 1}, Row{5, 2, 0, 0, 0, 2},
                           Row{3, 7, 40, 15, 40, 47}, Row{3, 200, 40, 15, 100, 44}, Row{3, 1, 4, 4, 2, 3},
                           // A base of exactly 3 is held to 2 outside option 3 only.
                           Row{5, 3, 0, 0, 0, 2}, Row{2, 3, 0, 0, 9, 2}, Row{4, 3, 0, 0, 9, 2}, Row{3, 3, 0, 0, 9, 12},
                           // Combo counts 15 and 16 both take the last bonus byte.
                           Row{3, 1, 15, 15, 5, 6}, Row{3, 1, 16, 15, 5, 6}}) {
        SCOPED_TRACE(row.want);
        record(0, 0, 0, row.base, 0, 0, 0);
        w8(kBehaviourOption, row.option);
        w8(kComboHitCount, row.combo);
        w8(kSpawnLevelBonus + row.bonus_at, row.bonus);
        const uint32_t o = spawn(slot(0), 0, 0);
        EXPECT_EQ(r8(o + kLevel), row.want);
        EXPECT_EQ(r8(o + kVariantByte), 68u);
        // Frees the slot again; otherwise each row would use up another one.
        w8(o, 0);
    }
    // With the switch set, the entry's own variant byte of 68 gives way to 255.
    w8(kSpawnVariantSwitch, 1);
    const uint32_t o = spawn(slot(0), 0, 0);
    EXPECT_EQ(r8(o + kVariantByte), 255u);
}

// The variant list is the owner's own for handler numbers 0-15; from 16 on it is handler
// 1's, never the word behind the 16-entry table.
TEST_F(SpawnTest, VariantListByTheOwnersHandler) {
    // Plants a readable list behind the table's last entry. If handler 16 were used as an index,
    // the object would get 0x50 instead of the 0x41 of list 1.
    w32(kSpawnVariantLists + 4 * 16, kVariantLists + 0x40 * 16);
    for (uint32_t h = 0; h <= 16; ++h) variant(h, 2, 0x40 + h, 0x60 + h, 0x80 + h);
    record(0, 0, 0, 0, 0, 0, 0);
    struct Row {
        uint32_t handler, list;
    };
    for (const Row& r : {Row{0, 0}, Row{1, 1}, Row{15, 15}, Row{16, 1}, Row{17, 1}, Row{255, 1}}) {
        SCOPED_TRACE(r.handler);
        w8(slot(7), r.handler);
        const uint32_t o = spawn(slot(7), 0, 2);
        EXPECT_EQ(r8(o + kX), 0x40u + r.list);
        EXPECT_EQ(r8(o + kDepth), 0x60u + r.list);
        EXPECT_EQ(r8(o + kVariantByte), 0x80u + r.list);
        // Freeing slot 2 also protects the owner. In the row with handler 0, slot 7 itself looks
        // free, and the new object must find an earlier slot.
        w8(o, 0);
    }
}

TEST_F(SpawnTest, EverySlotTakenFillsTheSpareRecord) {
    // Slots 2 to 39 are filled, so no free one is left. The allocation then returns a fixed spare
    // record, and the caller fills it like any other object.
    for (uint32_t n = 2; n < 40; ++n) w8(slot(n), 1);
    record(0, 5, 0, 0, 0, 0, 0);
    EXPECT_EQ(spawn(slot(0), 0, 0), kSpareRecord);
    EXPECT_EQ(r8(kSpareRecord), 16u);
    EXPECT_EQ(r16(kSpareRecord + kSpeed), 5u);
}

TEST_F(SpawnTest, TheChainSpawnsForTheVictim) {
    record(3, 0, 0, 0, 0x66, 0, 0);
    w8(kAttack + kAtkSpawn, 3);
    w8(kAttack + kAtkVariant, 0);
    // The two words are overwritten first, so that the frame check at the end cannot succeed on
    // values an earlier call left on the stack.
    w32(kStack - 8, 0xA5A5A5A5u);
    w32(kStack - 4, 0xA5A5A5A5u);
    ctx_.a1 = 0x5151;
    chain();
    EXPECT_EQ(r8(slot(2)), 16u);
    EXPECT_EQ(r8(slot(2) + kFrame), 0x66u);
    // The object belongs to the victim in slot 1, not to the striker.
    EXPECT_EQ(r8(slot(2) + kOwnerIndex), 1u);
    // The rebound calls it from its first call site (0x801B9334 + 2): the frame keeps that
    // call's return address, the site + 8, and the a1 the chain came in with.
    EXPECT_EQ(r32(kStack - 8), 0x801B9336u + 8u);
    EXPECT_EQ(r32(kStack - 4), 0x5151u);
}

// ----- The spark, the sounds and the gauge -----

class SparkTest : public AftermathTest {
protected:
    void SetUp() override {
        AftermathTest::SetUp();
        // A speed byte of 0 means no spark, so the plain fixture produces none and this one has to
        // set it.
        w8(kAttack + kAtkSparkSpeed, 2);
        for (uint32_t i = 0; i < 16; ++i) {
            // The high digit tells which table a frame came from and the low digit which entry, so
            // 0x31 is entry 1 of the strong table.
            w8(kSpawnPickTable + i, 0x10 + i);
            w8(kSparkFramesFlagged + i, 0x20 + i);
            w8(kSparkFramesStrong + i, 0x30 + i);
        }
    }
    // The spark takes the first free slot, which is slot 2 as long as the attack spawns nothing
    // else. Tests that run the chain again clear this byte first.
    uint32_t spark() const { return slot(2); }
};

TEST_F(SparkTest, SparkFromAFighter) {
    w8(kAttack + kAtkSparkSpeed, 0xF8);  // -8
    w8(kAttack + kAtkHeightCode, 3);
    w8(kAttack + kAtkFrame, 0x25);
    w32(slot(0) + kX, 0x11223344u);
    w32(slot(0) + kDepth, 0x55667788u);
    w32(slot(0) + kHeightWord, 0x10000);
    w8(slot(0) + kFacing, 0xFE);
    w8(ext(0) + kExtSize, 3);
    chain();
    const uint32_t s = spark();
    EXPECT_EQ(r8(s), 20u);
    // The speed byte is signed and counts in units of 256. The impulse keeps its size, 8 * 256 =
    // 2048, and the sign goes into the direction instead.
    EXPECT_EQ(r16(s + kImpulse), 2048u);
    EXPECT_EQ(r16(s + kDirX), lo16(-kDirXValue));  // reversed with the speed
    EXPECT_EQ(r16(s + kDirZ), lo16(-kDirZValue));
    EXPECT_EQ(r8(s + kSide), 0u);
    EXPECT_EQ(r32(s + kX), 0x11223344u);
    EXPECT_EQ(r32(s + kDepth), 0x55667788u);
    EXPECT_EQ(r32(s + kHeightWord), 0x10000u + 3u * 256u);
    EXPECT_EQ(r16(s + kSizeX), 768u);
    EXPECT_EQ(r16(s + kSizeY), 768u);
    EXPECT_EQ(r16(s + kSparkHold), 0u);
    EXPECT_EQ(r8(s + kSparkMode), 0u);
    // The frame byte is packed: the low five bits index the frame table and the top three are the
    // camera shake. 0x25 is therefore index 5 with shake 1.
    EXPECT_EQ(r8(s + kFrame), 0x15u);  // plain table, index 5
    EXPECT_EQ(r8(s + kFacing), 0xFEu);
    EXPECT_EQ(r8(kCameraShakeSequence), 1u);  // 0x25 >> 5
    EXPECT_EQ(r8(s + kMarkLevel), 0u);
}

// The pair's direction is the first player's: an attacker other than slot 0 reverses it and
// marks byte +33; a negative speed reverses it again.
TEST_F(SparkTest, SideAndDirectionFollowTheAttacker) {
    struct Row {
        const char* name;
        uint32_t attacker, striker, victim, speed;
        uint32_t side;
        int32_t dir_x, dir_z;
    };
    // The two reversals cancel out: for player 2 with speed 0xF8, which is -8, the direction is
    // (1000, -300) again while the side byte stays 1.
    const Row rows[] = {
        {"player 1 attacks", slot(0), slot(0), slot(1), 2, 0, kDirXValue, kDirZValue},
        {"player 2 attacks", slot(1), slot(1), slot(0), 2, 1, -kDirXValue, -kDirZValue},
        {"player 2, negative speed", slot(1), slot(1), slot(0), 0xF8, 1, kDirXValue, kDirZValue},
        {"player 1, negative speed", slot(0), slot(0), slot(1), 0xF8, 0, -kDirXValue, -kDirZValue},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        w8(spark(), 0);
        w32(kHitAttacker, r.attacker);
        w8(kAttack + kAtkSparkSpeed, r.speed);
        chain(r.striker, r.victim);
        EXPECT_EQ(r8(spark()), 20u);
        EXPECT_EQ(r8(spark() + kSide), r.side);
        EXPECT_EQ(r16(spark() + kDirX), lo16(r.dir_x));
        EXPECT_EQ(r16(spark() + kDirZ), lo16(r.dir_z));
    }
}

TEST_F(SparkTest, SpeedAndHeightOverrides) {
    // A non-zero speed or frame byte in the striker's `player_ext` takes the place of the
    // attack's. The impulse is then 3 * 256 = 768, not the 512 of the planted speed 2.
    w8(ext(0) + kExtSparkSpeed, 3);
    w8(ext(0) + kExtFrame, 0x42);  // index 2, shake 2
    chain();
    EXPECT_EQ(r16(spark() + kImpulse), 768u);
    EXPECT_EQ(r8(spark() + kFrame), 0x12u);
    EXPECT_EQ(r8(kCameraShakeSequence), 2u);
    // A spawned striker: speed 4096, hold 6144, and the attack's height code.
    w8(spark(), 0);
    w8(slot(6), 18);
    // The fighter's own height code of 9 must stay out of a spawned striker's spark. The attack's
    // code 255 adds nothing, so the spark sits exactly at the striker's height.
    w8(ext(0) + kExtHeightCode, 9);
    w8(kAttack + kAtkHeightCode, 255);
    w32(slot(6) + kHeightWord, 0x9000);
    chain(slot(6));
    EXPECT_EQ(r16(spark() + kImpulse), 4096u);
    EXPECT_EQ(r16(spark() + kSparkHold), 6144u);
    EXPECT_EQ(r32(spark() + kHeightWord), 0x9000u);
}

TEST_F(SparkTest, HeightCodes) {
    // Codes up to 207 count upwards in steps of 256, and from 208 on the offset is (code - 255) *
    // 256. So 207 gives 52992, 208 gives -47 * 256 = -12032, and 255 gives 0 just as 0 does.
    for (auto [code, offset] : {std::pair{207u, 52992}, {208u, -12032}, {255u, 0}, {0u, 0}}) {
        SCOPED_TRACE(code);
        w8(spark(), 0);
        w8(kAttack + kAtkHeightCode, code);
        w32(slot(0) + kHeightWord, 0x20000);
        chain();
        EXPECT_EQ(r32s(spark() + kHeightWord), 0x20000 + offset);
    }
}

TEST_F(SparkTest, SpecialSparkAndTheFlagWord) {
    // All four bytes are non-zero, so the last check shows that the whole word is cleared. The
    // special spark is thus used up by one hit.
    w32(kAttackPresetFlag, 0x01020304u);
    chain();
    EXPECT_EQ(r8(spark() + kFrame), 34u);
    EXPECT_EQ(r16(kFlashLevel), 7168u);
    EXPECT_EQ(r8(spark() + kLevel), 4u);
    EXPECT_EQ(r16(spark() + kSparkHold), 6656u);
    EXPECT_EQ(r32(kAttackPresetFlag), 0u);
}

TEST_F(SparkTest, TableChoice) {
    struct Row {
        const char* name;
        uint32_t strong, guarded, steps, damage;
        uint32_t frame, level, mode;
    };
    // The strong byte outranks a guard. For a guarded hit, a step count selects the strong table
    // at level 6; without steps the flagged table is used, at level 7 if the attack does damage
    // and level 2 if not. A guard value of 2 counts as guarded like 1.
    const Row rows[] = {
        {"plain", 0, 0, 0, 1, 0x11, 0, 0},
        {"strong byte", 1, 1, 1, 1, 0x31, 13, 13},
        {"guarded with steps", 0, 1, 1, 0, 0x31, 6, 13},
        {"guarded with damage", 0, 1, 0, 1, 0x21, 7, 13},
        {"guarded without damage", 0, 2, 0, 0, 0x21, 2, 13},
    };
    w8(kAttack + kAtkFrame, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(spark(), 0);
        w8(kHitSparkByte, row.strong);
        w8(kHitGuarded, row.guarded);
        w8(kStackStepCounter, row.steps);
        w8(kAttack + kAtkDamage, row.damage);
        chain();
        EXPECT_EQ(r8(spark() + kFrame), row.frame);
        EXPECT_EQ(r8(spark() + kMarkLevel), row.level);
        EXPECT_EQ(r8(spark() + kSparkMode), row.mode);
    }
}

TEST_F(SparkTest, NoSparkStillSounds) {
    w8(slot(1) + kGuardAlways, 1);
    w8(kAttack + kAtkVictimSound, 7);
    w8(kAttack + kAtkVoice, 8);
    // Its top three bits would ask for shake 7. The shake staying 0 shows that it belongs to the
    // spark and is skipped along with it.
    w8(kAttack + kAtkFrame, 0xE0);
    chain();
    EXPECT_EQ(r8(slot(2)), 0u);  // no slot taken
    EXPECT_EQ(r8(kCameraShakeSequence), 0u);
    ASSERT_EQ(sounds_.size(), 2u);
    EXPECT_EQ(sounds_[0].group, 7u);
    // Speed byte 0 also forbids the spark; the victim's own switch silences its sound.
    w8(slot(1) + kGuardAlways, 0);
    w8(kAttack + kAtkSparkSpeed, 0);
    // This silences the victim's sound 7 alone, so the voice, group 8, becomes the first and only
    // entry.
    w8(ext(1) + kExtHoldFlag, 1);
    chain();
    EXPECT_EQ(r8(slot(2)), 0u);
    ASSERT_EQ(sounds_.size(), 1u);
    EXPECT_EQ(sounds_[0].group, 8u);
}

TEST_F(SparkTest, Sounds) {
    w8(kAttack + kAtkVictimSound, 7);
    w8(kAttack + kAtkVoice, 8);
    w8(kAttack + kAtkStrikerSound, 9);
    // The handler bytes double as sound rows. Giving the fighters different numbers shows that the
    // first sound takes the victim's row and the other two the striker's.
    w8(slot(1), 3);
    w8(slot(0), 4);
    chain();
    ASSERT_EQ(sounds_.size(), 3u);
    EXPECT_EQ(sounds_[0].group, 7u);
    EXPECT_EQ(sounds_[0].row, 3u);
    // The selector is the striker's address minus the victim's. It is negative here and wraps as
    // an unsigned number on both sides of the comparison.
    EXPECT_EQ(sounds_[0].selector, slot(0) - slot(1));
    EXPECT_EQ(sounds_[1].group, 8u);
    EXPECT_EQ(sounds_[1].row, 4u);
    EXPECT_EQ(sounds_[1].selector, 1234u);
    EXPECT_EQ(sounds_[2].group, 9u);
    EXPECT_EQ(sounds_[2].row, 4u);
    EXPECT_EQ(sounds_[2].selector, 0u);
    // A carrier of handler 18 speaks for its owner's character.
    w8(slot(6), 18);
    w8(slot(6) + kOwnerSlot, 1);
    w8(slot(6) + kOwnerCharacter, 12);
    w8(spark(), 0);
    chain(slot(6));
    ASSERT_EQ(sounds_.size(), 3u);
    EXPECT_EQ(sounds_[1].row, 12u);
    EXPECT_EQ(sounds_[2].row, 12u);
    // The last sound's selector is the player's slot: 0 for the fighter before, and 1 here from
    // the carrier's owner byte, although `kHitAttacker` still names slot 0.
    EXPECT_EQ(sounds_[2].selector, 1u);
    EXPECT_EQ(r8(kMatchTriggerMask), 18u);
}

TEST_F(SparkTest, GaugeDrainAndGain) {
    struct Row {
        const char* name;
        uint32_t drain, guarded, receiver, gain, victim, attacker;
        uint32_t want_victim, want_attacker;
    };
    // Bits 0 to 2 of the drain byte set the share taken, (n + 1) / 8 in these rows: 7 takes all, 3
    // half and 1 a quarter. Bit 3 hands the amount to the attacker. A guard halves it, so 101
    // loses 50 and keeps 51. A full gauge is 192, and 150 + 96 stops there.
    const Row rows[] = {
        {"drain 7 with transfer, guarded", 0x0F, 1, 0, 0, 101, 10, 51, 60},
        {"drain 7 with transfer", 0x0F, 0, 0, 0, 100, 10, 0, 110},
        {"drain 1 kept", 0x01, 0, 0, 0, 100, 10, 75, 10},
        {"drain 3 capped at the attacker", 0x0B, 0, 0, 0, 192, 150, 96, 192},
        {"gain to the victim", 0, 0, 0, 10, 190, 10, 192, 10},
        {"gain 0", 0, 0, 0, 0, 100, 10, 100, 10},
        {"gain to the attacker of a guarded hit", 0, 1, 0, 20, 100, 10, 100, 20},
        {"gain to the victim when the receiver switch is set", 0, 1, 1, 20, 100, 10, 110, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w8(spark(), 0);
        w8(kAttack + kAtkDrain, row.drain);
        w8(kHitGuarded, row.guarded);
        w8(ext(0) + kExtGaugeDrain, row.receiver);
        // Gain goes to the victim, or to the attacker if the hit was guarded and the receiver
        // switch is clear. A guarded hit gives half, so 20 adds 10 in both guarded rows.
        w8(kAttack + kAtkGain, row.gain);
        w8(ext(1) + kGauge, row.victim);
        w8(ext(0) + kGauge, row.attacker);
        chain();
        EXPECT_EQ(r8(ext(1) + kGauge), row.want_victim);
        EXPECT_EQ(r8(ext(0) + kGauge), row.want_attacker);
    }
}

// ----- Counters and the finish -----

TEST_F(AftermathTest, HitCounters) {
    chain();
    EXPECT_EQ(r32(kHitLastVictim), slot(1));
    EXPECT_EQ(r32(kHitsLanded), 1u);
    w32(kHitAttacker, slot(1));
    chain(slot(1), slot(0));
    EXPECT_EQ(r32(kHitsLanded + 4), 1u);
    // A guarded hit is not counted, so the second player's total stays at 1.
    w8(kHitGuarded, 1);
    chain(slot(1), slot(0));
    EXPECT_EQ(r32(kHitsLanded + 4), 1u);
    EXPECT_EQ(r32(kHitLastVictim), slot(0));
}

TEST_F(AftermathTest, ComboWordAndLongComboMark) {
    // Word +252 holds the hit flags (+253) and byte +255 too.
    for (auto [combo, before, word, mark] :
         {std::tuple{1u, 0x21u, 0u, 0u}, {2u, 0x21u, 0x11000021u, 0x21u}, {4u, 0x21u, 0x110000F0u, 240u},
          {4u, 0x20u, 0x11000020u, 0x20u}}) {
        // The first hit of a combo clears the whole word, hit flags included. Later hits keep it,
        // but at count 4 a last byte with bit 0 set, such as 0x21, turns into 240, while 0x20 is
        // left as it is.
        SCOPED_TRACE(combo);
        w8(kComboHitCount, combo);
        w32(slot(0) + kW252, 0x11000000u | before);
        chain();
        EXPECT_EQ(r32(slot(0) + kW252), word);
        EXPECT_EQ(r8(slot(0) + kObjReleaseFlags), mark);
    }
}

TEST_F(AftermathTest, FinishIsRecordedOnce) {
    // Bit 7 makes the hit a finish, and the low four bits are added to the attacker's hit flags:
    // 0x10 with 3 becomes 0x13.
    w8(kAttack + kAtkFinish, 0x83);
    w8(kComboHitCount, 2);  // the flags word stays
    w8(slot(1) + kComboLevel, 5);
    w8(slot(0) + kHitFlags, 0x10);
    chain();
    EXPECT_EQ(r32(kHoldOwner), slot(0));
    EXPECT_EQ(r8(kFinishLevel), 5u);
    EXPECT_EQ(r16(kControlTimer), 340u);
    EXPECT_EQ(r8(kControlLock), 1u);
    EXPECT_EQ(r8(kControlLockSecond), 1u);
    EXPECT_EQ(r8(slot(0) + kHitFlags), 0x13u);
    // A second finish changes none of the globals but still marks the hit flags.
    for (uint32_t a : {kFinishLevel, kControlLock, kControlLockSecond}) w8(a, 0);
    // `kHoldOwner` is not cleared with the others. Still naming slot 0, it is what keeps the
    // second finish from being recorded.
    w16(kControlTimer, 0);
    w8(kAttack + kAtkFinish, 0x84);
    w32(kHitAttacker, slot(1));
    chain(slot(1), slot(0));
    EXPECT_EQ(r32(kHoldOwner), slot(0));
    EXPECT_EQ(r8(kControlLock), 0u);
    EXPECT_EQ(r16(kControlTimer), 0u);
    EXPECT_EQ(r8(slot(1) + kHitFlags), 4u);
}

TEST_F(AftermathTest, FinishRules) {
    struct Row {
        const char* name;
        uint32_t flags, attacker_44, combo_level;
        bool recorded;
        uint32_t level;
    };
    // The victim's combo level is copied to the finish level from 3 upwards; at 2 the finish
    // counts but the old 0x77 remains. Bit 0x20 in the finish byte adds a condition: the
    // attacker's flag bit 0x10 then prevents the finish.
    const Row rows[] = {
        {"0x80 on combo level 2: the level byte kept", 0x80, 0, 2, true, 0x77},
        {"0xA0 with the attacker's bit 4: not recorded", 0xA0, 0x10, 5, false, 0x77},
        {"0xA0 without the bits", 0xA0, 0x00, 3, true, 3},
        {"0x40 alone: no finish", 0x40, 0, 5, false, 0x77},
        {"0x45: no finish, its low bits marked", 0x45, 0, 5, false, 0x77},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A finish recorded by an earlier row would block this one, so each row starts without an
        // owner.
        w32(kHoldOwner, 0);
        w8(kFinishLevel, 0x77);
        w8(kAttack + kAtkFinish, row.flags);
        w8(slot(0) + kFlags, row.attacker_44);
        w8(slot(1) + kComboLevel, row.combo_level);
        w8(slot(0) + kHitFlags, 0x20);
        w8(kComboHitCount, 2);  // the flags word stays
        chain();
        EXPECT_EQ(r32(kHoldOwner), row.recorded ? slot(0) : 0u);
        EXPECT_EQ(r8(kFinishLevel), row.level);
        // Finish or not, the attacker's hit flags keep their bits and take the low four.
        EXPECT_EQ(r8(slot(0) + kHitFlags), 0x20u | (row.flags & 15u));
    }
}

TEST_F(AftermathTest, CarrierFinishRule) {
    // A handler-18 carrier owned by slot 0 with its switch at +249 set.
    w8(slot(6), 18);
    w8(slot(6) + kOwnerSlot, 0);
    w8(slot(6) + kSwitch249, 1);
    // 0x40 is no finish for a fighter's own blow, as `FinishRules` shows, but it is enough for
    // this carrier. The finish is credited to the fighter in slot 0, and the victim's health is
    // lifted from 0 to 1.
    w8(kAttack + kAtkFinish, 0x40);
    w16(slot(1) + kHealth, 0);
    chain(slot(6));
    EXPECT_EQ(r32(kHoldOwner), slot(0));
    EXPECT_EQ(r16(slot(1) + kHealth), 1u);
    EXPECT_EQ(r16(slot(1) + kStunValue), 400u);
    // Its byte +252 set: no finish even with 0x80.
    w32(kHoldOwner, 0);
    w8(slot(6) + kW252, 1);
    w8(kAttack + kAtkFinish, 0x80);
    chain(slot(6));
    EXPECT_EQ(r32(kHoldOwner), 0u);
    // The owner's flag bits 0x30 stop it too.
    w8(slot(6) + kW252, 0);
    w8(kAttack + kAtkFinish, 0x40);
    w8(slot(0) + kFlags, 0x20);
    // The first hit left 400 here, which would hide whether this one writes the stun again.
    w16(slot(1) + kStunValue, 0);
    chain(slot(6));
    EXPECT_EQ(r32(kHoldOwner), 0u);
    EXPECT_EQ(r16(slot(1) + kStunValue), 0u);
    // The rule needs a striker of handler 18, a hit that was not guarded and the switch at
    // +249 set; without any one of them, 0x40 alone is no finish and the victim's health and
    // stun stay.
    w8(slot(0) + kFlags, 0);
    // Each row breaks exactly one of the three conditions, so a check that was dropped would show
    // up in its own row.
    for (auto [handler, guarded, on] : {std::tuple{18u, 1u, 1u}, {18u, 0u, 0u}, {17u, 0u, 1u}}) {
        SCOPED_TRACE(testing::Message() << "handler " << handler << " guarded " << guarded << " switch " << on);
        w8(slot(6), handler);
        w8(kHitGuarded, guarded);
        w8(slot(6) + kSwitch249, on);
        w32(kHoldOwner, 0);
        w16(slot(1) + kHealth, 0);
        w16(slot(1) + kStunValue, 0);
        chain(slot(6));
        EXPECT_EQ(r32(kHoldOwner), 0u);
        EXPECT_EQ(r16(slot(1) + kHealth), 0u);
        EXPECT_EQ(r16(slot(1) + kStunValue), 0u);
    }
}

// ----- The rotation -----

TEST_F(AftermathTest, QuarterWaveRotation) {
    // The wave's two ends, 255 and 6. An x of 5120 is 20 * 256, so its products divide evenly by
    // 256 and the expected values need no rounding.
    const int32_t t0v = static_cast<int32_t>(wave(0)), t63 = static_cast<int32_t>(wave(63));
    struct Row {
        int32_t angle, x, y;
        int32_t want_x, want_y, want_t1;
    };
    const Row rows[] = {
        {0, 5120, 0, 20 * t0v, -20 * t63, 0},
        {64, 5120, 0, -20 * t63, -20 * t0v, t0v},
        {128, 5120, 0, -20 * t0v, 20 * t63, 128},
        {192, 5120, 0, 20 * t63, 20 * t0v, t0v},
        {255, 5120, 0, 20 * t0v, 20 * t63, t63},  // q = 63: cos table[0], sin -table[63]
        {0, -1, 0, -1, (0 * t0v - t63 * -1) >> 8, 0},
        {40, 1234, -567, rotate_model(1234, -567, 40).first, rotate_model(1234, -567, 40).second, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        ctx_.a3 = row.x;
        ctx_.t0 = row.y;
        ctx_.t1 = row.angle;
        run(kRotate);
        EXPECT_EQ(ctx_.a3, row.want_x);
        EXPECT_EQ(ctx_.t0, row.want_y);
        // t1 is left with whatever the quarter's path last had in it: the angle itself in the rows
        // for 0, 40 and 128, and a table value in those for 64, 192 and 255. The test fixes this
        // leftover as part of the result.
        EXPECT_EQ(ctx_.t1, row.want_t1);
        // at keeps the outcome of the first comparison, angle < 64, and is 0 for the three later
        // quarters.
        EXPECT_EQ(ctx_.at, row.angle < 64 ? 1 : 0);
    }
}

}  // namespace
}  // namespace fight_test
