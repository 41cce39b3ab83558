// The aftermath of an applied hit, one chain of routines that jump into each other and
// end in the hit-list walk at its next record: the victim's push direction (turned at
// random for strong hits) and the striking fighter's follow-up, the striker's rebound and
// the victim's hit marks, the object the attack names in the spawn table, the hit spark
// with its frame, the hit's sounds and the gauge drain, the gauge gain, the hit counters,
// the finishing attacker and the striking fighter's hit flags.
#include "fight_kit.h"
#include "projectile.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"
#include "translated/hooks/adjustments.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;
using ai_ram::kHitAttacker;
using fight_ram::kMessageNumber;  // the record in force of the latest hit
using fight_ram::kObjSpawnCadence;
using fight_ram::kObjSpawnColour;
using fight_ram::kObjSpawnHeight;
using control_ram::kSpawnPickTable;  // the plain spark frames

namespace {

// `attack_data` fields.
constexpr uint32_t kAtkDamage = 1u;
constexpr uint32_t kAtkLaunch = 6u;          // signed
constexpr uint32_t kAtkVictimSound = 8u;
constexpr uint32_t kAtkSpawnVariant = 9u;
constexpr uint32_t kAtkSpawnRecord = 11u;
constexpr uint32_t kAtkStrikerSound = 13u;
// Two rates share this byte, both times 256: the low four bits become the striker's decay scale
// and the high four its one-shot scale. 0x23 gives 768 and 512; zero turns the follow-up off.
constexpr uint32_t kAtkFollowKnock = 14u;
constexpr uint32_t kAtkFollowDecel = 15u;
constexpr uint32_t kAtkRebound = 16u;        // signed
constexpr uint32_t kAtkReboundGravity = 17u;
constexpr uint32_t kAtkVoiceSound = 18u;
constexpr uint32_t kAtkMarkFlags = 19u;
// The low four bits index the spark frame tables and the top three give the camera shake sequence,
// so 0x45 is frame entry 5 with sequence 2.
constexpr uint32_t kAtkSparkFrame = 24u;
constexpr uint32_t kAtkSparkSpeed = 25u;     // signed
constexpr uint32_t kAtkHeightCode = 26u;
// The low four bits are the row of the mark table. The high four pick an entry of the level table,
// or, when zero, the striker's colour byte is taken instead. A byte of zero leaves the victim's
// marks as they are.
constexpr uint32_t kAtkMark = 29u;
constexpr uint32_t kAtkGaugeGain = 32u;
constexpr uint32_t kAtkFinish = 34u;
// The low three bits set how many eighths of the victim's gauge are lost, and bit 3 hands the lost
// amount to the attacker.
constexpr uint32_t kAtkDrain = 35u;
// `fight_object` fields.
using fight_ram::kObjX;
using fight_ram::kObjZ;
using fight_ram::kObjVerticalVelocity;
using fight_ram::kObjScript;
using fight_ram::kObjDrawAfterSlot;
using fight_ram::kObjFacing;         // signed byte
using fight_ram::kObjSpawnLevel;
using fight_ram::kObjRingBurst;
using fight_ram::kObjSpawnOwnerSlot;
using fight_ram::kObjGravity;
using fight_ram::kObjOwner;  // byte, objects of handler 18
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjDirectionX;
using fight_ram::kObjSecondDirection;
using fight_ram::kObjVelocityX;
using fight_ram::kObjOneShotScale;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjDecayScale;
using fight_ram::kObjDecayStep;
using fight_ram::kObjTypeByte;
using fight_ram::kObjMoveByte;
using fight_ram::kObjColour;
using fight_ram::kObjStunValue;
using fight_ram::kObjSparkMode;
using fight_ram::kObjSparkHold;
using fight_ram::kObjSpawnCountdown;  // four bytes
using fight_ram::kObjWallMark;
using fight_ram::kObjGuardPass;
using fight_ram::kObjProjectilePhase;
using fight_ram::kObjComboWord;
using projectile::kObjProjectileMark;
using fight_ram::kObjComboFlags;
using fight_ram::kObjReleaseFlags;
// `player_ext` fields.
using fight_ram::kExtGauge;
using fight_ram::kExtSparkSpeed;
using fight_ram::kExtHeightCode;
using fight_ram::kExtSparkFrame;
using fight_ram::kExtSparkSize;
using fight_ram::kExtGaugeDrain;
using fight_ram::kExtReachEntry;
using fight_ram::kExtHoldFlag;

constexpr uint32_t kSpawnedHandler = 16u;
constexpr uint32_t kSparkHandler = 20u;
constexpr uint32_t kCarrierHandler = 18u;
constexpr uint32_t kGaugeMax = 192u;
constexpr uint32_t kTurnLockout = 80u;
constexpr uint32_t kVoiceSelector = 1234u;

// The pair direction, negated unless `object` is slot 0.
void pair_direction(const uint8_t* rdram, uint32_t object, uint32_t& x, uint32_t& z) {
    x = rd32(rdram, kPairDirection);
    z = rd32(rdram, kPairDirection + 4u);
    // The negation is done on unsigned words, so it wraps without signed overflow and gives the
    // two's complement the 16-bit stores expect.
    if (object != slot_address(0)) {
        x = 0u - x;
        z = 0u - z;
    }
}

// `hit_push_setup` up to the random turn: true when the striking object is a spawned
// object and the chain goes on at once; otherwise a3/t0 = the push direction, and `turn`
// says whether it is turned.
__attribute__((noinline)) bool push_start(uint8_t* rdram, DedaraContext* ctx, bool& turn) {
    // These three registers carry the chain's state: fp the struck object, t4 the striking object
    // and t5 the attack record. The striking object can be a spawned one, so the fighter behind it
    // is read from kHitAttacker where it matters.
    const uint32_t victim = u32(ctx->fp), striker = u32(ctx->t4), attack = u32(ctx->t5);
    wr8(rdram, ext_of(victim) + kExtReachEntry, 2);
    // With both of these flag bits set on the striker and either object off the floor, both lose a
    // quarter of their decay scale. The shift is arithmetic: 1000 becomes 750.
    if ((rd8(rdram, striker + kObjFlags) & 0x30u) == 0x30u &&
        (rd32(rdram, victim + kObjHeightAboveFloor) != 0 || rd32(rdram, striker + kObjHeightAboveFloor) != 0)) {
        for (uint32_t object : {victim, striker}) {
            const int32_t h = rd16s(rdram, object + kObjDecayScale);
            wr16(rdram, object + kObjDecayScale, static_cast<uint32_t>(h - (h >> 2)));
        }
    }
    // The victim takes over a spawned object's own velocity instead of the pair direction. The
    // copy moves four bytes per field where push_finish stores two, so the two bytes after each
    // velocity come along. a3 and t0 stay unset on this path, which is why hit_push_setup must not
    // go on to push_finish.
    if (rd8(rdram, striker + kObjHandler) >= kSpawnedHandler) {
        wr32(rdram, victim + kObjVelocityX, rd32(rdram, striker + kObjVelocityX));
        wr32(rdram, victim + kObjVelocityZ, rd32(rdram, striker + kObjVelocityZ));
        return true;
    }
    uint32_t x, z;
    pair_direction(rdram, striker, x, z);
    ctx->a3 = reg(x);
    ctx->t0 = reg(z);
    // These three bytes together suppress the random turn, so the push then keeps the plain pair
    // direction.
    const bool blocked = rd8(rdram, kArenaVariant) == 6u && rd8(rdram, kLessonKind) != 0 &&
                         rd8(rdram, kLessonNumber) == 2u;
    turn = !blocked && rd8s(rdram, attack + kAtkLaunch) >= 3 && rd8(rdram, kPushTurnLockout) == 0;
    return false;
}

// The random turn's frame of ten registers below sp.
void turn_frame_push(uint8_t* rdram, DedaraContext* ctx) {
    // sin_cos_rotate overwrites t2, s4 to s7, t8 and t9, which the rest of the chain must get back
    // unchanged. a3 and t0 are left out of the frame on purpose: they take the direction in and
    // bring the turned one back.
    const uint32_t sp = u32(ctx->sp) - 40u;
    ctx->sp = reg(sp);
    const int64_t words[10] = {ctx->ra, ctx->a2, ctx->t2, ctx->t4, ctx->s4, ctx->s5, ctx->s6, ctx->s7, ctx->t8, ctx->t9};
    for (uint32_t i = 0; i < 10; ++i) wr32(rdram, sp + 4u * i, u32(words[i]));
    // While this byte is not zero, push_start grants no further turn.
    wr8(rdram, kPushTurnLockout, kTurnLockout);
    // Bit 4 of the count picks the side and the low four bits the size, in 256ths of a turn. A
    // count of 5 gives 21; 0x15 gives 5 ^ 0xEF = 234, which is 22 back. The results are 16 to 31
    // or 224 to 239, so a turned push is always visibly off the straight line.
    const uint32_t c = hooks::next_count_value();
    ctx->t1 = reg((c & 0x10u) == 0 ? (c & 15u) | 16u : (c & 15u) ^ 0xEFu);
}

// The register order must stay the same as in turn_frame_push. The words are read back signed,
// since the 64-bit registers hold 32-bit values sign-extended.
void turn_frame_pop(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t sp = u32(ctx->sp);
    int64_t* regs[10] = {&ctx->ra, &ctx->a2, &ctx->t2, &ctx->t4, &ctx->s4, &ctx->s5, &ctx->s6, &ctx->s7, &ctx->t8, &ctx->t9};
    for (uint32_t i = 0; i < 10; ++i) *regs[i] = rd32s(rdram, sp + 4u * i);
    ctx->sp = reg(sp + 40u);
}

// The push stored and the follow-up test: true when the striking fighter follows.
__attribute__((noinline)) bool push_finish(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), striker = u32(ctx->t4), attack = u32(ctx->t5);
    // Just the low 16 bits of each component are stored, whether the direction was turned or not.
    wr16(rdram, victim + kObjVelocityX, u32(ctx->a3));
    wr16(rdram, victim + kObjVelocityZ, u32(ctx->t0));
    // Fighter slots lie 256 bytes apart and their pad words four, hence the shift by 6: slot 1 is
    // at offset 256 and reads kPadBits + 4.
    const uint32_t pad = kPadBits + ((striker - slot_address(0)) >> 6);
    // The pad bit to be held depends on the sign of the striker's facing, so the same attack asks
    // for the opposite bit after the fighters change sides.
    const uint32_t mask = rd8s(rdram, striker + kObjFacing) > 0 ? 0x200u : 0x100u;
    const uint32_t knock = rd8(rdram, attack + kAtkFollowKnock);
    // The striker stays put unless the bit is held, the attack has a follow-up rate and the victim
    // carries no wall mark. The rebound value is loaded into t6 here because the caller then
    // enters the rebound routine past its own load.
    if ((rd16(rdram, pad) & mask) == 0 || knock == 0 || rd8(rdram, victim + kObjWallMark) != 0) {
        ctx->t6 = rd8s(rdram, attack + kAtkRebound);
        return false;
    }
    uint32_t x, z;
    pair_direction(rdram, striker, x, z);
    wr16(rdram, striker + kObjVelocityX, x);
    wr16(rdram, striker + kObjVelocityZ, z);
    // The follow-up runs along the striker's own pair direction, not the turned one in a3 and t0,
    // so a random turn of the victim does not bend the striker's path.
    wr16(rdram, striker + kObjDecayStep, rd8(rdram, attack + kAtkFollowDecel));
    wr16(rdram, striker + kObjDecayScale, (knock & 15u) * 256u);
    wr16(rdram, striker + kObjOneShotScale, ((knock >> 4) & 15u) * 256u);
    return true;
}

// `hit_attacker_rebound` from its second instruction up to the spawn: true when the
// attack names a spawn record (t6 = the record, t5 = the variant).
__attribute__((noinline)) bool rebound(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), striker = u32(ctx->t4), attack = u32(ctx->t5);
    // Zero leaves the striker's vertical velocity and gravity untouched. Other values are signed
    // and scaled by 256 in unsigned arithmetic: -2 is stored as 0xFFFFFE00, which reads as -512.
    if (const int32_t v = static_cast<int32_t>(ctx->t6); v != 0) {
        wr32(rdram, striker + kObjVerticalVelocity, static_cast<uint32_t>(v) * 256u);
        wr16(rdram, striker + kObjGravity, rd8(rdram, attack + kAtkReboundGravity) * 2u);
    }
    if (const uint32_t m = rd8(rdram, attack + kAtkMark); m != 0) {
        // Rows are eight bytes long. A mark of 0x10 is not zero and so uses row 0, with the first
        // entry of the level table.
        const uint32_t row = kHitMarkTable + 8u * (m & 15u);
        wr8(rdram, victim + kObjSpawnCountdown, rd8(rdram, row));
        wr8(rdram, victim + kObjSpawnCadence, rd8(rdram, row + 1u));
        uint32_t height;
        // With this bit set the mark's height is the attack's own code. Otherwise it is how far
        // the striker stands above the victim in units of 256, and a striker below the victim
        // counts as zero.
        if ((rd8(rdram, attack + kAtkMarkFlags) & 0x40u) != 0) {
            height = rd8(rdram, attack + kAtkHeightCode);
        } else {
            const uint32_t e = rd32(rdram, striker + kObjHeight) - rd32(rdram, victim + kObjHeight);
            height = static_cast<int32_t>(e) < 0 ? 0u : e >> 8;
        }
        wr8(rdram, victim + kObjSpawnHeight, height);
        // The row's third byte fills the bits from 32 up and the level or colour is added below
        // it. For a mark of 0x23 that is row 3 with the second entry of the level table; a row
        // byte of 2 and a level of 4 store 68.
        const uint32_t k = m > 15u ? rd8(rdram, kHitMarkLevelTable + (m >> 4) - 1u) : rd8(rdram, striker + kObjColour);
        wr8(rdram, victim + kObjSpawnColour, rd8(rdram, row + 2u) * 32u + k);
    }
    const uint32_t s = rd8(rdram, attack + kAtkSpawnRecord);
    if (s == 0) return false;
    // From here t5 holds the variant and no longer the attack record. hit_spark_spawn has to load
    // the record again before it reads an attack field.
    ctx->t6 = reg(s);
    ctx->t5 = reg(rd8(rdram, attack + kAtkSpawnVariant));
    return true;
}

// `object_spawn_from_table` after the slot is taken: the new object in a2 filled.
__attribute__((noinline)) void spawn_fill(uint8_t* rdram, DedaraContext* ctx) {
    // The new object belongs to the victim in fp, not to the striker, and its direction is the
    // victim's. object_slot_alloc has left the free slot in a2.
    const uint32_t owner = u32(ctx->fp), object = u32(ctx->a2);
    const uint32_t record = kSpawnRecordTable + 10u * u32(ctx->t6);
    uint32_t x, z;
    pair_direction(rdram, owner, x, z);
    wr16(rdram, object + kObjDecayScale, rd16(rdram, record));
    wr16(rdram, object + kObjVelocityX, x);
    wr16(rdram, object + kObjVelocityZ, z);
    const uint32_t h = rd8(rdram, owner + kObjHandler);
    // Each handler below 16 has its own list of three-byte variants; handlers from 16 up share
    // list 1. Handler 2 with variant 5 reads the pointer at offset 8 and then the entry 15 bytes
    // into that list.
    const uint32_t variant = rd32(rdram, kSpawnVariantLists + (h < kSpawnedHandler ? 4u * h : 4u)) + 3u * u32(ctx->t5);
    // A single byte goes into each position field here, although the spark code treats the same
    // fields as 32-bit words. The other three bytes keep what the allocated slot holds.
    wr8(rdram, object + kObjX, rd8(rdram, variant));
    wr8(rdram, object + kObjZ, rd8(rdram, variant + 1u));
    uint32_t b = rd8(rdram, variant + 2u);
    // The switch replaces this one type value; other types pass through unchanged.
    if (b == 68u && rd8(rdram, kSpawnVariantSwitch) != 0) b = 255u;
    wr8(rdram, object + kObjTypeByte, b);
    wr16(rdram, object + kObjDecayStep, 8);
    // The record's 16-bit value is sign-extended to the full word, so a negative velocity stays
    // negative.
    wr32(rdram, object + kObjVerticalVelocity, static_cast<uint32_t>(rd16s(rdram, record + 2u)));
    wr8(rdram, object + kObjScript, rd8(rdram, record + 5u));
    wr16(rdram, object + kObjDirectionX, rd16(rdram, record + 6u));
    wr16(rdram, object + kObjSecondDirection, rd16(rdram, record + 8u));
    wr8(rdram, object + kObjHandler, kSpawnedHandler);
    const bool bonus = rd8(rdram, kBehaviourOption) == 3u;
    uint32_t level = rd8(rdram, record + 4u);
    // Under this option the level grows with the combo count and has no upper limit here, the
    // count being held to 15 to stay within the 16 bonus bytes. Otherwise the record's level is
    // cut to at most 2, so a record level of 4 is stored as 2.
    if (bonus) {
        uint32_t count = rd8(rdram, kComboHitCount);
        if (count > 15u) count = 15u;
        level += rd8(rdram, kSpawnLevelBonus + count);
    } else if (static_cast<int32_t>(level) >= 3) {
        level = 2;
    }
    wr8(rdram, object + kObjSpawnLevel, level);
    // The distance from slot 0 divided by the slot size of 256 gives the owner's slot number.
    wr8(rdram, object + kObjSpawnOwnerSlot, (owner - slot_address(0)) >> 8);
    ctx->t7 = reg(level);
}

// Names the frame table spark_fill chose and with it the way on. For Flagged, a0 already points at
// the frame byte, so the chain must enter after the addition in hit_spark_finish. For Plain and
// Strong, a0 is the bare table and t6 still has to be added.
enum class Table { Plain, Flagged, Strong };

// `hit_spark_spawn` after the slot is taken: the spark in a2 filled; a0 = the table's
// base and t6 the index.
__attribute__((noinline)) Table spark_fill(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t striker = u32(ctx->t4), attack = u32(ctx->t5), spark = u32(ctx->a2);
    // The spark's overrides come from the fighter credited with the hit, which is not the striking
    // object when that object was spawned. a1 keeps this fighter for spark_frame.
    const uint32_t attacker = rd32(rdram, kHitAttacker), aext = ext_of(attacker);
    ctx->a1 = reg(attacker);
    // The hold value is settled in stages: 6144 for spawned strikers, 0 for fighters, and 6656 for
    // either when the collision selector is set further down.
    wr16(rdram, spark + kObjSparkHold, 6144);
    const bool fighter = rd8(rdram, striker + kObjHandler) < kSpawnedHandler;
    int32_t s = 4096;
    if (fighter) {
        wr16(rdram, spark + kObjSparkHold, 0);
        // A fighter's own spark speed wins over the attack's when it is not zero. The fighter's
        // byte is unsigned, while the attack's is signed and can send the spark backwards.
        const uint32_t own = rd8(rdram, aext + kExtSparkSpeed);
        s = own != 0 ? static_cast<int32_t>(own * 256u) : rd8s(rdram, attack + kAtkSparkSpeed) * 256;
    }
    uint32_t x, z;
    pair_direction(rdram, attacker, x, z);
    wr8(rdram, spark + kObjDrawAfterSlot, attacker != slot_address(0) ? 1u : 0u);
    // A negative speed is turned into a positive one along the reversed direction: -3 becomes a
    // scale of 768 with x and z negated.
    if (s < 0) {
        s = -s;
        x = 0u - x;
        z = 0u - z;
    }
    wr16(rdram, spark + kObjVelocityX, x);
    wr16(rdram, spark + kObjOneShotScale, static_cast<uint32_t>(s));
    wr16(rdram, spark + kObjVelocityZ, z);
    const uint32_t guarded = rd8(rdram, kHitGuarded);
    // A guarded hit that still carries damage gets colour 7, a guarded one without damage the
    // guard byte itself, and an unguarded one 0. The two strong cases below overwrite this colour.
    wr8(rdram, spark + kObjColour, guarded != 0 && rd8(rdram, attack + kAtkDamage) != 0 ? 7u : guarded);
    wr8(rdram, spark + kObjHandler, kSparkHandler);
    wr32(rdram, spark + kObjX, rd32(rdram, striker + kObjX));
    wr32(rdram, spark + kObjZ, rd32(rdram, striker + kObjZ));
    const uint32_t size = rd8(rdram, aext + kExtSparkSize) * 256u;
    wr16(rdram, spark + kObjScale, size);
    wr16(rdram, spark + kObjSecondScale, size);
    uint32_t c = rd8(rdram, aext + kExtHeightCode);
    if (!fighter || c == 0) c = rd8(rdram, attack + kAtkHeightCode);
    // Height codes below 208 reach up from the striker and the rest reach down, counted back from
    // 255. Code 10 is 2560 above, 255 is level and 254 is 256 below; the subtraction wraps, and
    // adding it to the height wraps back.
    const uint32_t offset = c < 208u ? c * 256u : (c - 255u) * 256u;
    wr32(rdram, spark + kObjHeight, rd32(rdram, striker + kObjHeight) + offset);
    if (const uint32_t special = rd8(rdram, kCollisionSelectorCopy); special != 0) {
        wr8(rdram, spark + kObjRingBurst, special);
        wr16(rdram, spark + kObjSparkHold, 6656);
    } else {
        wr8(rdram, spark + kObjRingBurst, 0);
    }
    // The attacker's override has three usable bits and the attack's index four. An override whose
    // low three bits are zero falls back to the attack even if its upper bits are set.
    uint32_t i = rd8(rdram, aext + kExtSparkFrame) & 7u;
    if (i == 0) i = rd8(rdram, attack + kAtkSparkFrame) & 15u;
    ctx->t6 = reg(i);
    wr8(rdram, spark + kObjSparkMode, 13);
    // The order of these tests is the priority: the spark byte first, then a guarded hit with a
    // running step counter, then any other guarded hit, then the plain spark. Mode 13 is set
    // beforehand for the first three and taken back to 0 for the last.
    if (rd8(rdram, kHitSparkByte) != 0) {
        wr8(rdram, spark + kObjColour, 13);
        ctx->a0 = reg(kSparkFramesStrong);
        return Table::Strong;
    }
    if (guarded != 0 && rd8(rdram, kStackStepCounter) != 0) {
        wr8(rdram, spark + kObjColour, 6);
        ctx->a0 = reg(kSparkFramesStrong);
        return Table::Strong;
    }
    if (guarded != 0) {
        ctx->a0 = reg(kSparkFramesFlagged + i);
        return Table::Flagged;
    }
    wr8(rdram, spark + kObjSparkMode, 0);
    ctx->a0 = reg(kSpawnPickTable);
    return Table::Plain;
}

// `hit_spark_finish` from its frame byte (a0) to the victim sound's test.
__attribute__((noinline)) void spark_frame(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t spark = u32(ctx->a2), striker = u32(ctx->t4), attack = u32(ctx->t5);
    uint32_t f = rd8(rdram, u32(ctx->a0));
    // The collision selector overrides whichever frame the tables gave and sets the flash level as
    // well.
    if (rd8(rdram, kCollisionSelectorCopy) != 0) {
        wr16(rdram, kFlashLevel, 7168);
        f = 34;
    }
    wr8(rdram, spark + kObjScript, f);
    wr8(rdram, spark + kObjFacing, rd8(rdram, striker + kObjFacing));
    // The shake falls back to the attack only when the attacker's whole byte is zero, unlike the
    // frame index, which looks at its low three bits. An override of 0x40 therefore gives sequence
    // 2 while the frame index still comes from the attack. Top bits of zero leave the current
    // sequence alone.
    uint32_t u = rd8(rdram, ext_of(u32(ctx->a1)) + kExtSparkFrame);
    if (u == 0) u = rd8(rdram, attack + kAtkSparkFrame);
    if ((u & 0xE0u) != 0) wr8(rdram, kCameraShakeSequence, u >> 5);
    // a0 changes its meaning here from the frame address to the victim's hold flag, which the next
    // step tests before it plays the victim's sound. hit_spark_spawn loads the same flag when it
    // skips the spark.
    ctx->a0 = reg(rd8(rdram, ext_of(u32(ctx->fp)) + kExtHoldFlag));
}

// The voice sound's row: t4's handler, or the owner's character for a carrier.
void voice_row(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t striker = u32(ctx->t4);
    uint32_t row = rd8(rdram, striker + kObjHandler);
    if (row == kCarrierHandler) {
        wr8(rdram, kMatchTriggerMask, kCarrierHandler);  // blocks the pass's later projectile contacts
        row = rd8(rdram, striker + kObjSpawnerHandler);
    }
    ctx->v1 = reg(row);
    ctx->a0 = reg(rd8(rdram, u32(ctx->t5) + kAtkVoiceSound));
    ctx->a1 = kVoiceSelector;
}

// The striker sound's row and selector; true when the attack names its group (a0).
bool striker_sound(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t striker = u32(ctx->t4);
    uint32_t row = rd8(rdram, striker + kObjHandler);
    // For a fighter the selector is slot 0's address less its own, so 0 for slot 0 and -256 for
    // slot 1. A carrier puts the small owner number here instead, along with the row of the
    // handler that spawned it.
    uint32_t selector = slot_address(0) - striker;
    if (row == kCarrierHandler) {
        row = rd8(rdram, striker + kObjSpawnerHandler);
        selector = rd8(rdram, striker + kObjOwner);
    }
    ctx->v1 = reg(row);
    ctx->a1 = reg(selector);
    ctx->a0 = reg(rd8(rdram, u32(ctx->t5) + kAtkStrikerSound));
    return ctx->a0 != 0;
}

// The routine the chain goes on to after gauge_step. ToVictimLoaded enters gauge_add_victim past
// its load, so v1 must already hold the victim's gauge.
enum class Gauge { Drained, ToAttacker, ToVictim, ToVictimLoaded };

// The gauge step of `hit_spark_finish`: a0 = the amount of the routine it goes on to.
__attribute__((noinline)) Gauge gauge_step(uint8_t* rdram, DedaraContext* ctx) {
    wr32(rdram, kAttackPresetFlag, 0);
    const uint32_t attacker = rd32(rdram, kHitAttacker), attack = u32(ctx->t5);
    const uint32_t gauge = ext_of(u32(ctx->fp)) + kExtGauge;
    ctx->a1 = reg(attacker);
    const uint32_t m = rd8(rdram, attack + kAtkDrain), n = m & 7u;
    const uint32_t guarded = rd8(rdram, kHitGuarded);
    if (n != 0) {
        const uint32_t g = rd8(rdram, gauge);
        // This is (n + 1) eighths of the gauge, rounded down: n = 3 with a gauge of 100 gives 50.
        // The largest n, 7, takes exactly the whole gauge, so the subtraction cannot go below
        // zero.
        uint32_t amount = ((n + 1u) * g * 32u) >> 8;
        if ((m & 8u) == 0) {
            wr8(rdram, gauge, g - amount);
            return Gauge::Drained;
        }
        // A guarded hit halves the transfer. The victim loses and the attacker gains the same
        // amount, apart from what the attacker's cap cuts off.
        if (guarded != 0) amount >>= 1;
        wr8(rdram, gauge, g - amount);
        ctx->a0 = reg(amount);
        return Gauge::ToAttacker;
    }
    // Without a drain the gain is halved and goes to the victim on a clean hit and to the attacker
    // on a guarded one. If the attacker's drain byte is set, the guarded gain goes to the victim
    // too.
    ctx->a0 = reg(rd8(rdram, attack + kAtkGaugeGain) >> 1);
    if (guarded == 0) return Gauge::ToVictim;
    if (rd8(rdram, ext_of(attacker) + kExtGaugeDrain) == 0) return Gauge::ToAttacker;
    ctx->v1 = reg(rd8(rdram, gauge));
    return Gauge::ToVictimLoaded;
}

void gauge_store(uint8_t* rdram, uint32_t at, uint32_t v) {
    // The sum is capped before it is cut to a byte: 180 + 20 is stored as 192.
    if (static_cast<int32_t>(v) >= static_cast<int32_t>(kGaugeMax)) v = kGaugeMax;
    wr8(rdram, at, v);
}

// Record goes through hit_finish_record, which may name the finishing attacker; NoFinish goes
// straight to the combo flags.
enum class Finish { Record, NoFinish };

// `hit_record_update`: the counters and the choice of the finish.
__attribute__((noinline)) Finish record_update(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), striker = u32(ctx->t4), attacker = u32(ctx->a1);
    wr32(rdram, kHitLastVictim, victim);
    const uint32_t guarded = rd8(rdram, kHitGuarded);
    if (guarded == 0) {
        // The hit is credited to the side opposite the victim: a victim in slot 0 raises the
        // second counter, any other the first. Guarded hits are not counted.
        const uint32_t counter = victim == slot_address(0) ? kHitsLanded + 4u : kHitsLanded;
        wr32(rdram, counter, rd32(rdram, counter) + 1u);
    }
    const uint32_t combo = rd8(rdram, kComboHitCount);
    ctx->a2 = reg(combo);
    // A combo count below 2 means a new string of hits, so the attacker's combo word starts again
    // from zero.
    if (combo < 2u) wr32(rdram, attacker + kObjComboWord, 0);
    const uint32_t flags = rd8(rdram, u32(ctx->t5) + kAtkFinish);
    ctx->a0 = reg(flags);
    // An unguarded carrier in a non-zero phase follows its own rules, and bit 7 of the finish
    // flags is then not looked at. A marked carrier never finishes, one without bit 6 always goes
    // to the record, and with bit 6 the state of its owner decides.
    if (rd8(rdram, striker + kObjHandler) == kCarrierHandler && guarded == 0 && rd8(rdram, striker + kObjProjectilePhase) != 0) {
        if (rd8(rdram, striker + kObjProjectileMark) != 0) return Finish::NoFinish;
        if ((flags & 0x40u) == 0) return Finish::Record;
        const uint32_t owner = slot_address(rd8(rdram, striker + kObjOwner));
        if ((rd8(rdram, owner + kObjFlags) & 0x30u) != 0) return Finish::NoFinish;
        // A victim already at zero is lifted to 1 here before the stun value is set, so this kind
        // of finish does not leave it without health.
        if (rd16(rdram, victim + kObjHealth) == 0) wr16(rdram, victim + kObjHealth, 1);
        wr16(rdram, victim + kObjStunValue, 400);
        return Finish::Record;
    }
    return (flags & 0x80u) != 0 ? Finish::Record : Finish::NoFinish;
}

}  // namespace

void hit_push_setup(uint8_t* rdram, DedaraContext* ctx) {
    bool turn = false;
    DEDARA_PROLOGUE(0x801B912C, 0x801B912E, 0x801B9136, 0x801B913E, 0x801B9146);
    if (push_start(rdram, ctx, turn)) {
        DEDARA_CALL(0x801B912E, 0x801B9330u, hit_attacker_rebound);
        return;
    }
    if (turn) {
        turn_frame_push(rdram, ctx);
        DEDARA_CALL(0x801B9136, 0x801BA800u, sin_cos_rotate);
        turn_frame_pop(rdram, ctx);
    }
    if (push_finish(rdram, ctx)) {
        DEDARA_CALL(0x801B913E, 0x801B9330u, hit_attacker_rebound);
    } else {
        // push_finish has already put the rebound value into t6, so the load in
        // hit_attacker_rebound is passed over. After a follow-up t6 is not set, and the entry with
        // the load is used.
        DEDARA_CALL(0x801B9146, 0x801B9334u, hit_attacker_rebound_entry_801B9334);
    }
}

void hit_attacker_rebound(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9330, 0x801B9334);
    ctx->t6 = rd8s(rdram, u32(ctx->t5) + kAtkRebound);
    DEDARA_CALL(0x801B9334, 0x801B9334u, hit_attacker_rebound_entry_801B9334);
}

void hit_attacker_rebound_entry_801B9334(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9334, 0x801B9336, 0x801B933E);
    if (rebound(rdram, ctx)) {
        ctx->ra = reg(0x801B933Eu);
        DEDARA_CALL(0x801B9336, 0x801B9404u, object_spawn_from_table);
    }
    // The spark follows whether or not the attack spawned an object, so a spawn takes nothing away
    // from the rest of the chain.
    DEDARA_CALL(0x801B933E, 0x801B9594u, hit_spark_spawn);
}

void object_spawn_from_table(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t sp = u32(ctx->sp) - 8u;
    DEDARA_PROLOGUE(0x801B9404, 0x801B9406);
    ctx->sp = reg(sp);
    wr32(rdram, sp, u32(ctx->ra));
    // ra and a1 are kept on the stack across the slot allocation, so the caller gets them back
    // unchanged. a2 is not restored and still points at the new object, and t7 keeps its level.
    wr32(rdram, sp + 4u, u32(ctx->a1));
    DEDARA_CALL(0x801B9406, 0x801B5A6Cu, object_slot_alloc);
    spawn_fill(rdram, ctx);
    sp = u32(ctx->sp);
    ctx->ra = rd32s(rdram, sp);
    ctx->a1 = rd32s(rdram, sp + 4u);
    ctx->sp = reg(sp + 8u);
}

void hit_spark_spawn(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    DEDARA_PROLOGUE(0x801B9594, 0x801B9596, 0x801B959E, 0x801B95A6, 0x801B9784);
    // The spawn before this may have put a variant number into t5, so the attack record is taken
    // again from memory for everything that follows.
    ctx->t5 = reg(rd32(rdram, kMessageNumber));
    // The attack's own speed byte decides whether there is a spark at all; the attacker's override
    // is not consulted. The hold flag must be loaded here because spark_frame, which otherwise
    // does it, is skipped.
    if (rd8(rdram, victim + kObjGuardPass) != 0 || rd8(rdram, u32(ctx->t5) + kAtkSparkSpeed) == 0) {
        ctx->a0 = reg(rd8(rdram, ext_of(victim) + kExtHoldFlag));
        DEDARA_CALL(0x801B9596, 0x801B97E4u, hit_spark_finish_entry_801B97E4);
        return;
    }
    DEDARA_CALL(0x801B959E, 0x801B5A6Cu, object_slot_alloc);
    if (spark_fill(rdram, ctx) == Table::Flagged) {
        DEDARA_CALL(0x801B95A6, 0x801B9788u, hit_spark_finish_entry_801B9788);
    } else {
        DEDARA_CALL(0x801B9784, 0x801B9784u, hit_spark_finish);
    }
}

void hit_spark_finish(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9784, 0x801B9788);
    ctx->a0 = reg(u32(ctx->a0) + u32(ctx->t6));
    DEDARA_CALL(0x801B9788, 0x801B9788u, hit_spark_finish_entry_801B9788);
}

void hit_spark_finish_entry_801B9788(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9788, 0x801B97E4);
    spark_frame(rdram, ctx);
    DEDARA_CALL(0x801B97E4, 0x801B97E4u, hit_spark_finish_entry_801B97E4);
}

void hit_spark_finish_entry_801B97E4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B97E4, 0x801B97E6, 0x801B97EE, 0x801B97F6, 0x801B97FE, 0x801B9806, 0x801B980E, 0x801B9816);
    // A victim with the hold flag set makes no sound of its own, while the voice sound below is
    // requested either way.
    if (ctx->a0 == 0) {
        ctx->a0 = reg(rd8(rdram, u32(ctx->t5) + kAtkVictimSound));
        ctx->v1 = reg(rd8(rdram, u32(ctx->fp) + kObjHandler));
        ctx->a1 = reg(slot_address(0) - u32(ctx->fp));
        DEDARA_CALL(0x801B97E6, 0x801B277Cu, fight_sound_group_play);
    }
    voice_row(rdram, ctx);
    DEDARA_CALL(0x801B97EE, 0x801B277Cu, fight_sound_group_play);
    if (striker_sound(rdram, ctx)) {
        DEDARA_CALL(0x801B97F6, 0x801B277Cu, fight_sound_group_play);
    }
    // The gauge step comes after the sounds, whose parameters use a0, a1 and v1. It loads the
    // attacker into a1 again, and the rest of the chain relies on that.
    switch (gauge_step(rdram, ctx)) {
        case Gauge::Drained: DEDARA_CALL(0x801B97FE, 0x801B9938u, func_801B9938); return;
        case Gauge::ToAttacker: DEDARA_CALL(0x801B9806, 0x801B98FCu, gauge_add_attacker); return;
        case Gauge::ToVictim: DEDARA_CALL(0x801B980E, 0x801B991Cu, gauge_add_victim); return;
        case Gauge::ToVictimLoaded: DEDARA_CALL(0x801B9816, 0x801B9920u, gauge_add_victim_loaded); return;
    }
}

void gauge_add_attacker(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t at = ext_of(u32(ctx->a1)) + kExtGauge;
    DEDARA_PROLOGUE(0x801B98FC, 0x801B98FE);
    gauge_store(rdram, at, rd8(rdram, at) + u32(ctx->a0));
    DEDARA_CALL(0x801B98FE, 0x801B9938u, func_801B9938);
}

void gauge_add_victim(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B991C, 0x801B9920);
    ctx->v1 = reg(rd8(rdram, ext_of(u32(ctx->fp)) + kExtGauge));
    DEDARA_CALL(0x801B9920, 0x801B9920u, gauge_add_victim_loaded);
}

void gauge_add_victim_loaded(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9920, 0x801B9922);
    gauge_store(rdram, ext_of(u32(ctx->fp)) + kExtGauge, u32(ctx->v1) + u32(ctx->a0));
    DEDARA_CALL(0x801B9922, 0x801B9938u, func_801B9938);
}

void func_801B9938(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9938, 0x801B9980);
    // The gauge paths meet here, with a1 holding the attacker. The combo count in a2 is needed as
    // far as the last step, where it decides about the release flags.
    ctx->a2 = reg(rd8(rdram, kComboHitCount));
    DEDARA_CALL(0x801B9980, 0x801B9980u, hit_record_update);
}

void hit_record_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9980, 0x801B9982, 0x801B998A);
    if (record_update(rdram, ctx) == Finish::Record) {
        DEDARA_CALL(0x801B9982, 0x801B9A6Cu, hit_finish_record);
        return;
    }
    // This path skips hit_finish_record, so it has to load the combo flags into v1 that the shared
    // last step expects.
    ctx->v1 = reg(rd8(rdram, u32(ctx->a1) + kObjComboFlags));
    DEDARA_CALL(0x801B998A, 0x801B9AD0u, hit_finish_record_entry_801B9AD0);
}

void hit_finish_record(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), attacker = u32(ctx->a1), flags = u32(ctx->a0);
    DEDARA_PROLOGUE(0x801B9A6C, 0x801B9AD0);
    // The first finisher is kept: once an owner is set, later hits change neither it nor the timer
    // and locks. Finish bit 5 also bars an attacker that has either of these two flag bits set.
    if (rd32(rdram, kHoldOwner) == 0 && !((flags & 0x20u) != 0 && (rd8(rdram, attacker + kObjFlags) & 0x30u) != 0)) {
        wr32(rdram, kHoldOwner, attacker);
        // Levels below 3 leave the previous finish level standing.
        if (const uint32_t level = rd8(rdram, victim + kObjMoveByte); level >= 3u) wr8(rdram, kFinishLevel, level);
        wr16(rdram, kControlTimer, 340);
        wr8(rdram, kControlLock, 1);
        wr8(rdram, kControlLockSecond, 1);
    }
    ctx->v1 = reg(rd8(rdram, attacker + kObjComboFlags));
    DEDARA_CALL(0x801B9AD0, 0x801B9AD0u, hit_finish_record_entry_801B9AD0);
}

void hit_finish_record_entry_801B9AD0(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t attacker = u32(ctx->a1);
    // The low four bits of the finish flags are added to the attacker's flags and none are
    // cleared: 0x10 with a finish byte of 0x83 gives 0x13.
    const uint32_t flags = (u32(ctx->v1) | (u32(ctx->a0) & 15u)) & 0xFFu;
    DEDARA_PROLOGUE(0x801B9AD0, 0x801B9AFC);
    ctx->v1 = reg(flags);
    wr8(rdram, attacker + kObjComboFlags, flags);
    // From the fourth hit of a combo on, any low release bit is exchanged for all four high ones,
    // since 240 is 0xF0.
    if (ctx->a2 > 3 && (rd8(rdram, attacker + kObjReleaseFlags) & 15u) != 0) wr8(rdram, attacker + kObjReleaseFlags, 240);
    // The final jump at 0x801B9AFC: back into the walk, which takes the next record.
    DEDARA_CALL(0x801B9AFC, 0x801B781Cu, collision_update_entry_801B781C);
}

// Turns (a3, t0) by t1 256ths of a turn with the quarter-wave table.
void sin_cos_rotate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA800);
    const int32_t angle = static_cast<int32_t>(ctx->t1);
    // The low six bits are the place within a quarter turn. The 64-byte table is read forwards for
    // p and backwards for r, so one quarter serves both factors.
    const uint32_t q = static_cast<uint32_t>(angle) & 63u;
    const int32_t p = static_cast<int32_t>(rd8(rdram, kQuarterWaveTable + q));
    const int32_t r = static_cast<int32_t>(rd8(rdram, kQuarterWaveTable + 63u - q));
    int32_t c, s;
    ctx->at = angle < 64 ? 1 : 0;
    // Each quarter swaps the two readings or changes their signs. An angle of 234 has q = 42 and
    // falls in the last one: c is entry 21 and s is minus entry 42.
    if (angle < 64) {
        c = p;
        s = r;
    } else if (angle < 128) {
        c = -r;
        s = p;
        ctx->t1 = p;
    } else if (angle < 192) {
        c = -p;
        s = -r;
    } else {
        c = r;
        s = -p;
        ctx->t1 = p;
    }
    const uint32_t x = u32(ctx->a3), y = u32(ctx->t0);
    // The products are unsigned so that negative components and factors wrap instead of
    // overflowing; the cast before the final shift brings the sign back.
    const uint32_t cx = static_cast<uint32_t>(c) * x, sy = static_cast<uint32_t>(s) * y;
    const uint32_t cy = static_cast<uint32_t>(c) * y, sx = static_cast<uint32_t>(s) * x;
    // The intermediate values stay behind in these registers, which is why a caller that needs
    // them saves them first, as turn_frame_push does.
    ctx->t2 = reg(63u - q);
    ctx->s4 = c;
    ctx->s5 = s;
    ctx->s6 = reg(cx);
    ctx->s7 = reg(sy);
    ctx->t8 = reg(cy);
    ctx->t9 = reg(sx);
    // The shift takes out the factors' scale of 256 and rounds down. Both results come from the
    // copies in x and y, so writing a3 first does not disturb t0.
    ctx->a3 = static_cast<int32_t>(cx + sy) >> 8;
    ctx->t0 = static_cast<int32_t>(cy - sx) >> 8;
}

// The entries in the middle of a routine are registered under their own addresses as well, because
// the chain jumps to them directly.
DEDARA_REGISTER(kSectionFight, 0x801B912C, dedara::kSizeToNext, hit_push_setup);
DEDARA_REGISTER(kSectionFight, 0x801B9330, dedara::kSizeToNext, hit_attacker_rebound);
DEDARA_REGISTER(kSectionFight, 0x801B9334, dedara::kSizeToNext, hit_attacker_rebound_entry_801B9334);
DEDARA_REGISTER(kSectionFight, 0x801B9404, dedara::kSizeToNext, object_spawn_from_table);
DEDARA_REGISTER(kSectionFight, 0x801B9594, dedara::kSizeToNext, hit_spark_spawn);
DEDARA_REGISTER(kSectionFight, 0x801B9784, dedara::kSizeToNext, hit_spark_finish);
DEDARA_REGISTER(kSectionFight, 0x801B9788, dedara::kSizeToNext, hit_spark_finish_entry_801B9788);
DEDARA_REGISTER(kSectionFight, 0x801B97E4, dedara::kSizeToNext, hit_spark_finish_entry_801B97E4);
DEDARA_REGISTER(kSectionFight, 0x801B98FC, dedara::kSizeToNext, gauge_add_attacker);
DEDARA_REGISTER(kSectionFight, 0x801B991C, dedara::kSizeToNext, gauge_add_victim);
DEDARA_REGISTER(kSectionFight, 0x801B9920, dedara::kSizeToNext, gauge_add_victim_loaded);
DEDARA_REGISTER(kSectionFight, 0x801B9938, dedara::kSizeToNext, func_801B9938);
DEDARA_REGISTER(kSectionFight, 0x801B9980, dedara::kSizeToNext, hit_record_update);
DEDARA_REGISTER(kSectionFight, 0x801B9A6C, dedara::kSizeToNext, hit_finish_record);
DEDARA_REGISTER(kSectionFight, 0x801B9AD0, dedara::kSizeToNext, hit_finish_record_entry_801B9AD0);
DEDARA_REGISTER(kSectionFight, 0x801BA800, 184, sin_cos_rotate);

}  // namespace bmk::translated
