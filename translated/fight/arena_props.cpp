// Breakable arena props: a prop plays its own script, and when a fighter comes within
// reach it throws sparks towards the hitter's side, shakes for a while and, when marked
// breakable, breaks into three pieces of debris and counts a prop event. The tenth hit of
// a prop on arena 3 starts the arena's event; on arena 15 a hit arms the prop in the next
// slot. One kind of prop also lets loose a small animated object now and then.
#include "fight_kit.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;
using anim_ram::kPropEventCounter;
using effects_ram::kHitListEnd;

namespace {

using fight_ram::kObjPropSecondType;
using fight_ram::kObjHeightUnits;  // bits 8-15 of the height word
using fight_ram::kObjFrame;
using fight_ram::kObjFacing;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjGravity;
using fight_ram::kObjPropArmed;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjPropSize;
using fight_ram::kObjPropAnimation;
using fight_ram::kObjBrokenLook;
using fight_ram::kObjFrameSource;
using fight_ram::kObjColour;
using fight_ram::kObjPropSpin;
using fight_ram::kObjPropFlag;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjPropBreakCount;
using fight_ram::kObjPropReachFlags;
using fight_ram::kObjPropShownOverride;
using fight_ram::kObjPropSparkSpeed;
using fight_ram::kObjPropSparkCountdown;
using fight_ram::kObjPropHitCount;

constexpr uint32_t kLooseHandler = 39u;
constexpr uint32_t kLooseSpin = 96u;
constexpr uint32_t kLooseLook = 6u;
constexpr uint32_t kLooseDrawPosition = 25u;
constexpr uint32_t kLooseSize = 16u;
constexpr uint32_t kLooseFacing = 2u;
constexpr uint32_t kLooseAnimation = 76u;
constexpr uint32_t kFlaggedValue = 16u;
constexpr uint32_t kOptionKeepsFlag = 60u;
constexpr uint32_t kFlagKeptVariant = 12u;

constexpr uint32_t kFallingAnimation = 74u;
constexpr uint32_t kFallGravityWord = 40u;
constexpr int32_t kFallenBelow = -1;
constexpr uint32_t kFramedAnimation = 88u;
constexpr int32_t kFrameSourceTop = 119;
constexpr uint32_t kRaisedAnimation = 91u;
constexpr uint32_t kRaisedHeight = 0x3000u;
constexpr uint32_t kBrokenAnimation = 99u;
constexpr uint32_t kEventAnimation = 125u;

constexpr uint32_t kPropReach = 0x50184020u;
constexpr uint32_t kEventArena = 3u;
constexpr uint32_t kEventHit = 10u;
constexpr uint32_t kEventShake = 0x400u;
constexpr uint32_t kEventFlash = 0x1C00u;
constexpr uint32_t kEventVoice = 13u;
constexpr uint32_t kChainArena = 15u;
constexpr uint32_t kChainHandler = 35u;
constexpr uint32_t kChainAnimation = 90u;
constexpr uint32_t kChainArm = 0x4000u;
// 130 has the breakable bit 0x80 set along with bit 2, so an armed neighbour is tested for reach
// and can also break.
constexpr uint32_t kChainReachFlags = 130u;
constexpr uint32_t kBreakable = 0x80u;
// A hit sets 30 and the same frame already counts it to 29, so the break value 20 comes on the
// tenth pass. Another hit before then starts the count over.
constexpr uint32_t kHitFrames = 30u;
constexpr uint32_t kSparkFrames = 4u;

constexpr uint32_t kQuietVariant = 3u;
constexpr uint32_t kEarlyBreakVariant = 15u;
constexpr uint32_t kBreakCount = 20u;
constexpr uint32_t kBrokenHandler = 36u;
constexpr uint32_t kBrokenLookValue = 64u;
constexpr uint32_t kBrokenShiftX = 3584u;
constexpr uint32_t kBrokenRise = 4608u;
constexpr uint32_t kPiecesRise = 0x3000u;
constexpr uint32_t kBrokenDrop = 2048u;
constexpr uint32_t kPieces = 3u;
// The debris tables of the framed prop and of the others.
constexpr uint32_t kFramedDebris = props_ram::kDebrisTables + 3u * props_ram::kDebrisTableBytes;
constexpr uint32_t kPlainDebris = props_ram::kDebrisTables + 2u * props_ram::kDebrisTableBytes;

constexpr uint32_t kShake = 0x100u;
constexpr uint32_t kWideShake = 0x200u;

constexpr uint32_t kSparkRecords = 0x801B9C58u;  // two 8-byte records, overlay data
constexpr uint32_t kSparkLook = 0xCECEu;
constexpr int32_t kSparkDrift = -256;
constexpr uint32_t kSparkRise = 320u;
constexpr uint32_t kEffectDrawBytes = 0x02000000u;
constexpr int32_t kSparkDrawAlt = -2;

}  // namespace

// One random value in 128 spawns the small object; the others take the ordinary step. On a spawn
// the prop also restarts its own animation through prop_restart_anim and passes over the flag test
// in prop_step.
void prop_step_random_spawn(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B43BC, 0x801B43BE, 0x801B43C6, 0x801B43CE, 0x801B43D6, 0x801B43DE, 0x801B43E6);
    uint32_t n;
    DEDARA_CALL(0x801B43BE, 0x801B6578, game_random);
    ctx->a2 = reg(u32(ctx->a2) & 0x7Fu);
    if (ctx->a2 != 0) {
        DEDARA_CALL(0x801B43C6, 0x801B4428, prop_step);
        return;
    }
    DEDARA_CALL(0x801B43CE, 0x801B5A6C, object_slot_alloc);
    // The new record comes back in a2. It is kept in t2 because the field writes after the
    // position copy still need it, while s5 names this prop as the source of the position.
    ctx->t2 = ctx->a2;
    wr8(rdram, u32(ctx->a2) + kObjPropSecondType, kLooseHandler);
    ctx->a3 = kLooseHandler;
    ctx->s5 = ctx->fp;
    DEDARA_CALL(0x801B43D6, 0x801BD9C8, object_copy_position);
    n = u32(ctx->t2);
    wr8(rdram, n + kObjPropSpin, kLooseSpin);
    wr8(rdram, n + kObjColour, kLooseLook);
    wr8(rdram, n + kObjDrawPosition, kLooseDrawPosition);
    wr8(rdram, n + kObjPropSize, kLooseSize);
    ctx->a3 = kLooseFacing;
    ctx->s0 = kLooseAnimation;
    ctx->ra = reg(0x801B43DEu + 8u);
    DEDARA_CALL(0x801B43DE, 0x801B43AC, spawned_object_facing_anim);
    DEDARA_CALL(0x801B43E6, 0x801B4464, prop_restart_anim);
}

// The flag is set before prop_step, which may clear it in the same pass; it lasts only while the
// stop byte holds a value that keeps it.
void prop_step_flagged(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4420, 0x801B4422);
    wr8(rdram, u32(ctx->fp) + kObjPropFlag, kFlaggedValue);
    DEDARA_CALL(0x801B4422, 0x801B4428, prop_step);
}

void prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4428, 0x801B442A, 0x801B4432);
    uint32_t v;
    v = rd8(rdram, kParticleStop);
    // A stop byte of 0 clears the flag, and so does 60 except on variant 12. Other values leave it
    // as it was.
    if (v == 0 || (v == kOptionKeepsFlag && rd8(rdram, kArenaVariant) != kFlagKeptVariant)) {
        wr8(rdram, u32(ctx->fp) + kObjPropFlag, 0);
    }
    // Both branches reach prop_hit_check once: the restart goes on to it by itself, hence the
    // return here.
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B442A, 0x801B4464, prop_restart_anim);
        return;
    }
    DEDARA_CALL(0x801B4432, 0x801B4494, prop_hit_check);
}

void prop_restart_anim(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4464, 0x801B4466, 0x801B446E);
    uint32_t shown;
    ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
    // Animation 91 gets its height above the floor at each restart, not just once when the prop is
    // made.
    if (u32(ctx->s0) == kRaisedAnimation) wr32(rdram, u32(ctx->fp) + kObjHeightAboveFloor, kRaisedHeight);
    ctx->t2 = ctx->fp;
    DEDARA_CALL(0x801B4466, 0x801BC5C4, anim_start);
    // The override comes after anim_start so that it replaces the number the start left. 0 means
    // no override, and as the source is a byte, only numbers up to 255 can be given.
    shown = rd8(rdram, u32(ctx->fp) + kObjPropShownOverride);
    if (shown != 0) wr16(rdram, u32(ctx->fp) + kObjAnimNumber, shown);
    DEDARA_CALL(0x801B446E, 0x801B4494, prop_hit_check);
}

// Runs the script, moves the two special kinds, then looks for a fighter in reach. A hit sets the
// counters that prop_hit_timers works off; without one the timers still run, so shaking and sparks
// go on after contact ends.
void prop_hit_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4494, 0x801B4496, 0x801B449E, 0x801B44A6, 0x801B44AE, 0x801B44B6, 0x801B44BE,
                    0x801B44C6, 0x801B44CE, 0x801B44D6, 0x801B44DE);
    uint32_t o, a, c, next;
    int32_t n;
    ctx->ra = reg(0x801B4496u + 8u);
    DEDARA_CALL(0x801B4496, 0x801BCA80, anim_script_run);
    o = u32(ctx->fp);
    a = rd8(rdram, o + kObjPropAnimation);
    // Props with animation 74 hang still until some prop event has been counted, such as the break
    // of another prop, and fall from then on.
    if (a == kFallingAnimation && rd8(rdram, kPropEventCounter) != 0) {
        // A word store: the half +60 read as gravity becomes 0, the half after it 40.
        wr32(rdram, o + kObjGravity, kFallGravityWord);
        DEDARA_CALL(0x801B449E, 0x801B65F0, object_apply_gravity);
        // The byte is the height divided by 256, rounded down and signed. Heights from -1 to -256
        // read as -1 and keep the prop; -512 reads as -2 and removes it.
        if (rd8s(rdram, u32(ctx->fp) + kObjHeightUnits) < kFallenBelow) {
            DEDARA_CALL(0x801B44A6, 0x801B2F2C, object_remove_done);
            return;
        }
    } else if (a == kFramedAnimation) {
        n = rd16s(rdram, o + kObjFrameSource);
        // Clamping to 0-119 first keeps the frame between 1 and 20: a source of 0 gives 119 / 6 +
        // 1 = 20, 60 gives 59 / 6 + 1 = 10 and 119 gives 1.
        if (n < 0) n = 0;
        if (n > kFrameSourceTop) n = kFrameSourceTop;
        wr8(rdram, o + kObjFrame, static_cast<uint32_t>((kFrameSourceTop - n) / 6 + 1));
    }
    // Reach flags of 0 switch the test off. The event and the break below clear them for this
    // reason, so that a finished prop takes no further hits.
    ctx->s6 = rd8(rdram, u32(ctx->fp) + kObjPropReachFlags);
    if (ctx->s6 == 0) goto timers;
    ctx->t2 = reg(kPropReach);
    DEDARA_CALL(0x801B44AE, 0x801B3E70, fighter_reach_test_flags);
    // t3 = 0 means a fighter was found. Any other value leads to the timers alone.
    if (ctx->t3 != 0) goto timers;
    o = u32(ctx->fp);
    if (rd8(rdram, kStageByte) == kEventArena) {
        // On this arena the break count serves as the hit count. It goes up on each pass whose
        // reach test succeeds, so lasting contact counts again and again.
        c = rd8(rdram, o + kObjPropBreakCount) + 1u;
        if (c == kEventHit) {
            wr8(rdram, o + kObjPropBreakCount, kEventHit);
            wr16(rdram, kCameraShakeSequence, kEventShake);
            wr8(rdram, kPropEventCounter, 1);
            // With the flags cleared the event cannot start twice. This path also leaves without
            // touching the hit countdown, so the tenth hit starts no new shake of the prop.
            wr8(rdram, o + kObjPropReachFlags, 0);
            ctx->t2 = ctx->fp;
            ctx->s0 = kEventAnimation;
            DEDARA_CALL(0x801B44B6, 0x801BC5C4, anim_start);
            wr16(rdram, kFlashLevel, kEventFlash);
            ctx->a0 = kEventVoice;
            DEDARA_CALL(0x801B44BE, 0x801B2714, voice_request_checked);
            DEDARA_CALL(0x801B44C6, 0x801B47A4, object_draw_position_done);
            return;
        }
        wr8(rdram, o + kObjPropBreakCount, c);
    } else if (rd8(rdram, kStageByte) == kChainArena) {
        // The prop in the next slot (after slot 39: the spare record).
        next = o + kFightObjectStride;
        // The next slot may hold anything, so both the handler and the animation must match before
        // its fields are written.
        if (rd8(rdram, next + kObjHandler) == kChainHandler && rd8(rdram, next + kObjPropAnimation) == kChainAnimation) {
            wr16(rdram, next + kObjPropArmed, rd16(rdram, next + kObjPropArmed) + kChainArm);
            wr8(rdram, next + kObjPropReachFlags, kChainReachFlags);
        }
    }
    // The voice request leaves t2 (the fighter) and s6 as they are.
    DEDARA_CALL(0x801B44CE, 0x801B2708, object_voice_request);
    o = u32(ctx->fp);
    wr8(rdram, o + kObjPropHitCount, kHitFrames);
    // Breakable props throw no sparks. They leave here with the hit countdown set but the spark
    // speed and spark countdown unchanged.
    if ((u32(ctx->s6) & kBreakable) != 0) goto timers;
    // The signed facing of the fighter gives the sparks their direction: 1 becomes 128 and -1
    // becomes -128.
    wr16(rdram, o + kObjPropSparkSpeed, static_cast<uint32_t>(rd8s(rdram, u32(ctx->t2) + kObjFacing) * 128));
    wr8(rdram, o + kObjPropSparkCountdown, kSparkFrames);
    DEDARA_CALL(0x801B44D6, 0x801B464C, prop_hit_timers);
    return;
timers:
    // The second entry expects the spark countdown already in t3, while prop_hit_timers loads it
    // itself. Both paths therefore start from the same stored byte.
    ctx->t3 = rd8(rdram, u32(ctx->fp) + kObjPropSparkCountdown);
    DEDARA_CALL(0x801B44DE, 0x801B4650, prop_hit_timers_from_t3);
}

// Sparks for the frames the spark countdown holds, then the hit countdown with its shake,
// and the break of a breakable prop.
static void prop_hit_timers_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B464C, 0x801B464E, 0x801B4656, 0x801B465E, 0x801B4666, 0x801B466E, 0x801B4676, 0x801B467E, 0x801B4686,
        0,
        0x801B4650, 0x801B464E, 0x801B4656, 0x801B465E, 0x801B4666, 0x801B466E, 0x801B4676, 0x801B467E, 0x801B4686,
        0,
    };
    // Each row of the table starts with an entry address and ends with 0. A call added to this
    // body needs its site in both rows and in the list here.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B464E, 0x801B4656, 0x801B465E, 0x801B4666, 0x801B466E, 0x801B4676,
                           0x801B467E, 0x801B4686);
    uint32_t o, variant;
    // Only the first entry loads t3; for the other one the caller must have done so.
    if (own == 0x801B464Cu) ctx->t3 = rd8(rdram, u32(ctx->fp) + kObjPropSparkCountdown);
    if (ctx->t3 != 0) {
        wr8(rdram, u32(ctx->fp) + kObjPropSparkCountdown, u32(ctx->t3) - 1u);
        // The countdown runs on variant 3 too, but without sparks. Elsewhere a start of 4 gives
        // sparks on four passes, the first in the frame of the hit.
        if (rd8(rdram, kArenaVariant) != kQuietVariant) {
            ctx->t9 = rd16s(rdram, u32(ctx->fp) + kObjPropSparkSpeed);
            DEDARA_CALL(0x801B464E, 0x801B47B4, prop_hit_sparks);
        }
    }
    o = u32(ctx->fp);
    ctx->t3 = rd8(rdram, o + kObjPropHitCount);
    // At 0 the prop is at rest and is only placed in the draw order. The test comes before the
    // decrement, so the count cannot wrap to 255.
    if (ctx->t3 == 0) {
        DEDARA_CALL(0x801B4656, 0x801B47A4, object_draw_position_done);
        return;
    }
    ctx->t3 = reg(u32(ctx->t3) - 1u);
    wr8(rdram, o + kObjPropHitCount, u32(ctx->t3));
    variant = rd8(rdram, kArenaVariant);
    // Reading the flags as signed tests bit 0x80. A breakable prop goes on when the count is
    // exactly 20, or on variant 15 at the first pass after the hit; all others just shake.
    if ((variant != kEarlyBreakVariant && u32(ctx->t3) != kBreakCount) || rd8s(rdram, o + kObjPropReachFlags) >= 0) {
        ctx->t4 = reg(u32(ctx->t3) & 1u);
        DEDARA_CALL(0x801B465E, 0x801B4768, prop_shake_from_t4);
        return;
    }
    // Only a count of 0 lets the prop break. Any other value goes up by one and the prop shakes;
    // the byte wraps, so a prop that starts at 254 outside arena 3 is spared twice and breaks the
    // third time.
    if (rd8(rdram, o + kObjPropBreakCount) != 0) {
        wr8(rdram, o + kObjPropBreakCount, rd8(rdram, o + kObjPropBreakCount) + 1u);
        DEDARA_CALL(0x801B4666, 0x801B4764, prop_shake);
        return;
    }
    // The count of 1 marks the prop as broken and the cleared flags end its reach test. The raised
    // event counter is also what lets props with animation 74 fall.
    wr8(rdram, o + kObjPropBreakCount, 1);
    wr8(rdram, o + kObjPropReachFlags, 0);
    wr8(rdram, kPropEventCounter, rd8(rdram, kPropEventCounter) + 1u);
    // Set ahead of the branch because both debris calls take the number of pieces in k1.
    ctx->k1 = kPieces;
    if (rd8(rdram, o + kObjPropAnimation) == kFramedAnimation) {
        ctx->k0 = reg(kFramedDebris);
        ctx->s3 = 0;
        DEDARA_CALL(0x801B466E, 0x801B4E18, debris_spawn_angle0);
        o = u32(ctx->fp);
        // The framed prop changes to another handler, so its next pass no longer comes through
        // this code. It is moved once and leaves without a shake.
        wr8(rdram, o + kObjHandler, kBrokenHandler);
        wr8(rdram, o + kObjBrokenLook, kBrokenLookValue);
        wr32(rdram, o + kObjX, rd32(rdram, o + kObjX) - kBrokenShiftX);
        wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) + kBrokenRise);
        DEDARA_CALL(0x801B4676, 0x801AFD7C, object_state_done);
        return;
    }
    ctx->k0 = reg(kPlainDebris);
    ctx->s3 = reg(kPiecesRise);
    DEDARA_CALL(0x801B467E, 0x801B4E18, debris_spawn_angle0);
    o = u32(ctx->fp);
    // The empty script and the new number work together: the next prop_step finds no script and
    // has prop_restart_anim start animation 99. The handler stays, so the remaining hit frames
    // still shake the broken prop.
    wr32(rdram, o + kObjScript, 0);
    // The 2048 is added to the height, not taken off.
    wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) + kBrokenDrop);
    wr8(rdram, o + kObjPropAnimation, kBrokenAnimation);
    DEDARA_CALL(0x801B4686, 0x801B4764, prop_shake);
}

void prop_hit_timers(uint8_t* rdram, DedaraContext* ctx) { prop_hit_timers_from(rdram, ctx, 0x801B464C); }
void prop_hit_timers_from_t3(uint8_t* rdram, DedaraContext* ctx) { prop_hit_timers_from(rdram, ctx, 0x801B4650); }

// The position flips one bit on even counts: the prop shakes by 256 (512 on variant 3).
static void prop_shake_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B4764, 0x801B4766, 0,
        0x801B4768, 0x801B4766, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B4766);
    uint32_t o, d;
    // The first entry takes the parity from the countdown in t3; the second expects it ready in
    // t4.
    if (own == 0x801B4764u) ctx->t4 = reg(u32(ctx->t3) & 1u);
    if (ctx->t4 == 0) {
        o = u32(ctx->fp);
        d = rd8(rdram, kArenaVariant) == kQuietVariant ? kWideShake : kShake;
        // An exclusive or needs no stored rest position, since a second flip undoes the first: X
        // 0x1234 becomes 0x1334 and then 0x1234 again. The direction depends on the bit, so X and
        // Z may move opposite ways. Odd counts hold the position, which makes each offset last two
        // frames.
        wr32(rdram, o + kObjX, rd32(rdram, o + kObjX) ^ d);
        wr32(rdram, o + kObjZ, rd32(rdram, o + kObjZ) ^ d);
    }
    DEDARA_CALL(0x801B4766, 0x801B47A4, object_draw_position_done);
}

void prop_shake(uint8_t* rdram, DedaraContext* ctx) { prop_shake_from(rdram, ctx, 0x801B4764); }
void prop_shake_from_t4(uint8_t* rdram, DedaraContext* ctx) { prop_shake_from(rdram, ctx, 0x801B4768); }

// Gathers the registers for one effect spawn at the prop's own position. t9 must hold the spark
// speed on entry: prop_hit_timers_from loads it and nothing here sets it.
void prop_hit_sparks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B47B4, 0x801B47B6, 0x801B47BE);
    uint32_t o, record;
    // The caller's ra is put in this word before the first call.
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    DEDARA_CALL(0x801B47B6, 0x801B6578, game_random);
    // The lowest random bit picks the record: 0 takes 0x801B9C58, 1 takes 0x801B9C60. Bytes 3 and
    // 6 of the chosen one go to s4 and k1.
    record = kSparkRecords + 8u * (u32(ctx->a2) & 1u);
    ctx->s6 = reg(record);
    o = u32(ctx->fp);
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectListEnd);
    ctx->t2 = rd32s(rdram, o + kObjX);
    ctx->t3 = rd32s(rdram, o + kObjZ);
    ctx->t4 = rd32s(rdram, o + kObjHeight);
    ctx->t5 = kSparkLook;
    ctx->k0 = kSparkDrift;
    ctx->t1 = kSparkRise;
    ctx->k1 = rd8(rdram, record + 6);
    ctx->s4 = rd8(rdram, record + 3);
    ctx->t6 = reg(kEffectDrawBytes);
    ctx->t7 = kSparkDrawAlt;
    DEDARA_CALL(0x801B47BE, 0x801BA208, effect_spawn_entry_801BA208);
}

DEDARA_REGISTER(kSectionFight, 0x801B43BC, dedara::kSizeToNext, prop_step_random_spawn);
DEDARA_REGISTER(kSectionFight, 0x801B4420, dedara::kSizeToNext, prop_step_flagged);
DEDARA_REGISTER(kSectionFight, 0x801B4428, dedara::kSizeToNext, prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B4464, dedara::kSizeToNext, prop_restart_anim);
DEDARA_REGISTER(kSectionFight, 0x801B4494, dedara::kSizeToNext, prop_hit_check);
// This address and the next are two entries into one body, four bytes apart; each needs its own
// registration and its own row in kEntrySites. The two shake entries below are paired in the same
// way.
DEDARA_REGISTER(kSectionFight, 0x801B464C, dedara::kSizeToNext, prop_hit_timers);
DEDARA_REGISTER(kSectionFight, 0x801B4650, dedara::kSizeToNext, prop_hit_timers_from_t3);
DEDARA_REGISTER(kSectionFight, 0x801B4764, dedara::kSizeToNext, prop_shake);
DEDARA_REGISTER(kSectionFight, 0x801B4768, dedara::kSizeToNext, prop_shake_from_t4);
DEDARA_REGISTER(kSectionFight, 0x801B47B4, dedara::kSizeToNext, prop_hit_sparks);

}  // namespace bmk::translated
