// Animation-script commands that create objects: the projectile in its launch state, the
// spawn through the spawn table, the object launched from a fighter, the copy on the
// opponent, objects of handler numbers 55, 33 and 48 and the converging ring of effects;
// and the commands that move the fighter's projectiles from type 20 to 21 and 21 to 22 or
// release their attack entries. A full slot table gives the spare record, which the object
// manager never runs.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/anim_objects.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using collision_ram::kComboHitCount;
using dedara::mips_div;
using dedara::mips_divu;

namespace {

using fight_ram::kObjWideLaunch;
using fight_ram::kObjDecayStep;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjLaunchWaitLeft;
using fight_ram::kObjFrame;
using fight_ram::kObjScript;         // first byte: animation number before the first frame
using fight_ram::kObjAnimNumber;
using fight_ram::kObjMakerSlot;
using fight_ram::kObjReachLast;
using fight_ram::kObjWedgeParameter;
using fight_ram::kObjOwner;
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjStillAnimation;
using fight_ram::kObjProjectileType;
using fight_ram::kObjReactionType;
using fight_ram::kObjHoverRise;
using fight_ram::kObjDirectionX;      // word, with the depth word at +120
using fight_ram::kObjVelocityX;
using fight_ram::kObjOneShotScale;
using fight_ram::kObjLaunchScaleLow;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjVelocityZTail;
using fight_ram::kObjTypeByte;
using fight_ram::kObjColour;
using fight_ram::kObjAnchorZ;
using fight_ram::kObjLaunchWait;
using fight_ram::kObjAnchorX;
using fight_ram::kObjLaunchWatched;
using fight_ram::kObjWedgeRowValue;
using fight_ram::kObjLinkedAnimation;
using fight_ram::kObjMakerRecord;
using fight_ram::kObjProjectileHover;
using fight_ram::kObjProjectileHoverCode;
using fight_ram::kObjProjectileSettleMark;
using fight_ram::kObjProjectileSecondMove;
using fight_ram::kObjLinkedRaise;
using fight_ram::kObjLinkedCopyAnim;
using fight_ram::kObjWedgeRowFlags;
using fight_ram::kObjLaunchParameter;
using fight_ram::kObjWedgeSetting;
using fight_ram::kObjStillFlag;
using fight_ram::kObjWedgeStartX;
using fight_ram::kObjWedgeStartY;
using fight_ram::kObjLaunchAtOnce;
using fight_ram::kExtNoLaunch;
using fight_ram::kExtEffectCounterMark;

// projectile_fill copies the byte at this address into kObjProjectileSecondMove, or writes 0 there
// when the fighter's kExtEffectCounterMark byte is 69.
constexpr uint32_t kSideByteSource = 0x801DA09Cu;
constexpr uint32_t kSpawnRows33 = 0x801C4E0Au;   // {s8 a, u8 b, u8 c, u8 d} per row

// The three projectile commands that scan the slots match this number, while projectile_fill
// writes 19. A projectile whose record still holds 19 is therefore passed over by them.
constexpr uint32_t kProjectileHandler = 18u;
constexpr uint32_t kLaunchHandler = 19u;
constexpr uint32_t kLaunchHandlerWide = 275u;     // 19 with 1 in the next byte
constexpr uint32_t kVariantPlain = 5u;
// The word goes into the new record as it is, and projectile_fill also compares it with this
// constant to decide whether to halve the decay scale. A third speed word would take the unhalved
// path.
constexpr uint32_t kSpeedFast = 16640u;
constexpr uint32_t kSpeedNormal = 16384u;
constexpr uint32_t kCounterMark = 69u;
// Two halfwords of 256 written with one store at kObjTimeScale. 256 is the neutral value:
// projectile_fill's wait, t1 * 256 / time scale, comes out as t1 itself at 256.
constexpr uint32_t kPairSpeeds = 0x01000100u;
constexpr uint32_t kAnchorReach = 0x3400u;
constexpr uint32_t kType20 = 20u, kType21 = 21u, kType22 = 22u;
constexpr uint32_t kType21Animation = 0x0008004Eu;
constexpr uint32_t kType21Hover = 25u;
constexpr uint32_t kType22Scale = 512u;
constexpr uint32_t kOpponentDrop = 0xFFFFFC00u;   // -1024

// Operands are numbered from the start of the command: byte 0 is the zero that marks a command and
// byte 1 its number, so op 2 is the first real operand. a1 must still point at the command, so
// operands have to be read before advance moves it.
uint32_t op(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8(rdram, u32(ctx->a1) + n); }
int32_t ops(const uint8_t* rdram, const DedaraContext* ctx, uint32_t n) { return rd8s(rdram, u32(ctx->a1) + n); }
// Used by commands that are not 4 bytes long: they move a1 behind themselves and go on at
// anim_script_step_at. The 4-byte commands leave a1 alone and go on at anim_script_step, which
// adds the 4 itself. Doing both would skip 4 bytes of script.
void advance(DedaraContext* ctx, uint32_t n) { ctx->a1 = reg(u32(ctx->a1) + n); }

// How many random values the projectile spawn's mode byte op7 draws.
uint32_t projectile_draws(const uint8_t* rdram, const DedaraContext* ctx) {
    // The choice must agree with the branches of projectile_fill that read r. Modes 100, 102, 104,
    // 105 and 107-189 use three values there; the others use none, and their r stays zero.
    const uint32_t mode = op(rdram, ctx, 7);
    if (mode < 100 || mode >= 190 || mode == 103 || mode == 106) return 0;
    if (mode == 101) return 0;
    return 3;
}

// Divides through the emulated registers, so it overwrites ctx->lo. The quotient is cut toward
// zero, as the MIPS division does: -7 / 2 gives -3.
int32_t div_signed(DedaraContext* ctx, int32_t a, int32_t b) {
    mips_div(ctx, a, b);
    return static_cast<int32_t>(ctx->lo);
}

// The aimed fall: the vertical velocity that covers height h over the distance at the scale.
void projectile_aimed_fall(uint8_t* rdram, DedaraContext* ctx, uint32_t n, int32_t h) {
    // k is the number of steps of the decay scale that cover the distance between the fighters, so
    // kObjDecayScale must already be in the record. With distance 24576 and scale 256, k is 96; a
    // height of 10240 then gives m = 106, and the velocity stored is -106.
    const int32_t k = div_signed(ctx, rd32s(rdram, kPairDistance), rd16s(rdram, n + kObjDecayScale));
    const int32_t m = div_signed(ctx, h, k);
    wr32(rdram, n + kObjVerticalVelocity, 0u - static_cast<uint32_t>(m));
    wr8(rdram, n + kObjReactionType, 0);
}

// Fills the new projectile n from the command (t6 = the launch-speed word, r = the random
// values drawn for its mode).
void projectile_fill(uint8_t* rdram, DedaraContext* ctx, uint32_t n, const uint32_t* r) {
    const uint32_t o = u32(ctx->fp);
    const uint32_t speed = u32(ctx->t6);
    wr32(rdram, n + kObjHeightAboveFloor, speed);
    // wr8 keeps the low byte, so both values give handler 19. They differ in the byte taken with
    // the shift: 19 >> 8 is 0 and 275 >> 8 is 1.
    const uint32_t wide = rd8(rdram, kArenaVariant) == kVariantPlain ? kLaunchHandler : kLaunchHandlerWide;
    wr8(rdram, n + kObjHandler, wide);
    wr8(rdram, n + kObjWideLaunch, wide >> 8);
    wr8(rdram, n + kObjOneShotScale, op(rdram, ctx, 2));
    const uint32_t placement = op(rdram, ctx, 3);
    // This fills the first byte of the kObjZ word. Mode 101 reads it back below as a height, and
    // the modes with a random height replace it.
    wr8(rdram, n + kObjZ, placement);
    const uint32_t mode = op(rdram, ctx, 7);
    uint32_t t1 = mode;
    // Mode 99 limits the reach to the present distance. At a pair distance of 0x2000, s is 32 - 4
    // = 28, so an op2 of 40 puts 28 into kObjLaunchScaleLow, while an op2 of 20 leaves that field
    // alone. It launches without a wait, since t1 becomes 0.
    if (mode == 99) {
        const int32_t s = static_cast<int32_t>((rd32(rdram, kPairDistance) >> 8) - 4u);
        t1 = 0;
        if (ops(rdram, ctx, 2) > s) wr8(rdram, n + kObjLaunchScaleLow, static_cast<uint32_t>(s));
    }
    uint32_t t0 = 0;
    // With placement 0 or 1, a mode below 100 is a wait in frames, stretched by the fighter's time
    // scale: mode 10 at scale 128 gives 2560 / 128 = 20. With another placement the same number
    // stays in t1 and is stored as the reaction type, with no wait. kObjLaunchWait is a byte, so a
    // longer wait keeps its low eight bits.
    if (placement <= 1 && t1 < 100) {
        mips_divu(ctx, t1 * 256, rd16(rdram, o + kObjTimeScale));
        t0 = u32(ctx->lo);
        t1 = 0;
    }
    wr32(rdram, n + kObjLaunchWatched, o);
    wr8(rdram, n + kObjReactionType, t1);
    wr8(rdram, n + kObjLaunchWait, t0);
    wr8(rdram, n + kObjLaunchWaitLeft, 0);
    wr8(rdram, n + kObjScript, op(rdram, ctx, 4));
    uint32_t scale = static_cast<uint32_t>(ops(rdram, ctx, 5) * 16);
    // The shift is done on the signed value so that a backward scale keeps its sign: op5 = -3
    // gives -48, then -24 at the fast speed.
    if (speed == kSpeedFast) scale = static_cast<uint32_t>(static_cast<int32_t>(scale) >> 1);
    wr16(rdram, n + kObjDecayScale, scale);
    wr16(rdram, n + kObjDecayStep, 0);
    wr32(rdram, n + kObjVerticalVelocity, static_cast<uint32_t>(ops(rdram, ctx, 6) * 256));
    // From here on the mode replaces parts of what was just written, so this block has to follow
    // the plain writes of scale, velocity and reaction type. Modes 190 and up keep the operands'
    // scale and velocity and clear the reaction type.
    if (mode >= 100) {
        wr8(rdram, n + kObjLaunchAtOnce, mode);
        if (mode >= 190) {
            wr8(rdram, n + kObjReactionType, 0);
        } else if (mode >= 120) {
            // Modes 120-189 scatter the shots. The scale, already halved for a fast shot, gains an
            // even number from 0 to 510, and the vertical velocity of op6 gives way to an even
            // number from -256 to 254.
            wr16(rdram, n + kObjDecayScale, rd16(rdram, n + kObjDecayScale) + 2 * (r[0] & 255u));
            wr32(rdram, n + kObjVerticalVelocity, 2 * (r[1] & 255u) - 256u);
            wr16(rdram, n + kObjHeight, rd32(rdram, n + kObjHeight) + (r[2] & 63u) * 256u);
        } else if (mode == 103 || mode == 106) {
            wr8(rdram, n + kObjReactionType, 0);
        } else if (mode == 101) {
            // A shot from handler number 3 or 10 keeps the vertical velocity of op6; from another
            // spawner the fall is aimed, with op3 * 256 as the height to cover.
            const uint32_t spawner = rd8(rdram, o + kObjHandler);
            if (spawner == 3 || spawner == 10) wr8(rdram, n + kObjReactionType, 0);
            else projectile_aimed_fall(rdram, ctx, n, static_cast<int32_t>(rd8(rdram, n + kObjZ) * 256u));
        } else {
            // The remaining modes, 100, 102, 104, 105 and 107-119, take a sideways offset of -32
            // to 31 and a random start height.
            wr8(rdram, n + kObjLaunchScaleLow, (r[0] & 63u) - 32u);
            const uint32_t q = r[1] & 63u;
            // One and a half times q plus 128 gives 128 to 222. For q = 20 it is 20 + 10 + 128 =
            // 158; with a third value of 42, h below is (10 + 158 - 40) * 256 = 32768. h stays
            // positive even at the lowest values, where it is 56 * 256.
            const uint32_t v = q + (q >> 1) + 128u;
            wr8(rdram, n + kObjZ, v);
            const int32_t h = static_cast<int32_t>(((r[2] & 63u) - 32u + v - 40u) * 256u);
            projectile_aimed_fall(rdram, ctx, n, h);
        }
    }
    // The slot number stored here is what the type changes and the attack release compare with gp
    // to find a fighter's own projectiles.
    wr8(rdram, n + kObjOwner, u32(ctx->gp));
    wr8(rdram, n + kObjSpawnerHandler, rd8(rdram, o + kObjHandler));
    wr8(rdram, n + kObjProjectileSecondMove,
        rd8(rdram, ext_of(o) + kExtEffectCounterMark) == kCounterMark ? 0u : rd8(rdram, kSideByteSource));
    wr8(rdram, n + kObjTypeByte, rd8(rdram, o + kObjTypeByte));
    // The command is 8 bytes long. This comes after the last operand read, because op counts from
    // a1.
    advance(ctx, 8);
    ctx->s0 = reg(n);
}

}  // namespace

// --- The projectile spawn ---------------------------------------------------------------------

void anim_cmd_spawn_projectile_fast(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t r[3] = {0, 0, 0};
    uint32_t n = 0, draws = 0, i = 0;
    DEDARA_PROLOGUE(0x801BD44C, 0x801BD44E, 0x801BD456, 0x801BD45E);
    // t6 is set before the allocation and read in projectile_fill after it, so it has to survive
    // the allocation and the random draws in between.
    ctx->t6 = kSpeedFast;
    DEDARA_CALL(0x801BD44E, 0x801B5A6C, object_slot_alloc);
    // The allocator returns the record in a2, and game_random returns its value in the same
    // register. The address must be kept before the first draw.
    n = u32(ctx->a2);
    draws = projectile_draws(rdram, ctx);
    for (i = 0; i < draws; ++i) {
        DEDARA_CALL(0x801BD456, 0x801B6578, game_random);
        r[i] = u32(ctx->a2);
    }
    projectile_fill(rdram, ctx, n, r);
    DEDARA_CALL(0x801BD45E, 0x801BCCA4, anim_script_step_at);
}

// The same sequence as the fast spawn with the other speed word in t6, which leaves the decay
// scale at op5 * 16.
void anim_cmd_spawn_projectile(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t r[3] = {0, 0, 0};
    uint32_t n = 0, draws = 0, i = 0;
    DEDARA_PROLOGUE(0x801BD454, 0x801BD456, 0x801BD45E, 0x801BD466);
    ctx->t6 = kSpeedNormal;
    DEDARA_CALL(0x801BD456, 0x801B5A6C, object_slot_alloc);
    n = u32(ctx->a2);
    draws = projectile_draws(rdram, ctx);
    for (i = 0; i < draws; ++i) {
        DEDARA_CALL(0x801BD45E, 0x801B6578, game_random);
        r[i] = u32(ctx->a2);
    }
    projectile_fill(rdram, ctx, n, r);
    DEDARA_CALL(0x801BD466, 0x801BCCA4, anim_script_step_at);
}

// --- Spawns and projectile types ------------------------------------------------------------

void anim_cmd_spawn_from_table(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE94C, 0x801BE94E, 0x801BE956);
    wr8(rdram, kComboHitCount, 0);
    // t6 and t5 carry op2 and op3 into the table spawn, which hands the new record back in a2. a1
    // is still on the command after the call, so op4 can be read then.
    ctx->t6 = op(rdram, ctx, 2);
    ctx->t5 = op(rdram, ctx, 3);
    DEDARA_CALL(0x801BE94E, 0x801B9404, object_spawn_from_table);
    wr8(rdram, u32(ctx->a2) + kObjMakerSlot, op(rdram, ctx, 4));
    advance(ctx, 6);
    DEDARA_CALL(0x801BE956, 0x801BCCA4, anim_script_step_at);
}

// An object of handler number 30 (20 with op6 128-254) at the source fighter op3 XOR gp,
// moving at twice that fighter's launch velocity pair.
void anim_cmd_launch_object(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEB80, 0x801BEB82, 0x801BEB8A, 0x801BEB92);
    DEDARA_CALL(0x801BEB82, 0x801B5A6C, object_slot_alloc);
    // op3 = 0 selects the fighter itself and op3 = 1 its opponent: for gp = 1, 1 ^ 1 is 0, the
    // first slot.
    ctx->s6 = reg(op(rdram, ctx, 3) ^ u32(ctx->gp));
    ctx->s5 = reg(kFightObject + kFightObjectStride * u32(ctx->s6));
    // When the source fighter's flag is set, none of the record's fields are written here and the
    // script goes on behind the command. The block below keeps its initialised locals in a scope
    // of their own, since a goto may not jump into their scope past the initialisation.
    if (rd8(rdram, ext_of(u32(ctx->s5)) + kExtNoLaunch) != 0) goto pass;
    // object_copy_position works from registers: s5 is the source fighter, a2 the new record and
    // a3 its handler number.
    ctx->a3 = 30;
    DEDARA_CALL(0x801BEB8A, 0x801BD9C8, object_copy_position);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t n = u32(ctx->a2);
        const uint32_t src = u32(ctx->s5);
        const int32_t rise = ops(rdram, ctx, 5);
        const int32_t mode = ops(rdram, ctx, 7);
        // op7 holds two things. Bit 7, seen here as the sign, asks for the rise to be kept in the
        // record too; the low seven bits become kObjLinkedCopyAnim. 0x85 stores the rise and
        // animation 5.
        if (mode < 0) wr8(rdram, n + kObjLinkedRaise, static_cast<uint32_t>(rise));
        // The rise is signed and counts in steps of 512: -3 lowers the object by 1536. The
        // unsigned product wraps to the right result.
        wr32(rdram, n + kObjHeight, rd32(rdram, src + kObjHeight) + static_cast<uint32_t>(rise) * 512u);
        wr8(rdram, n + kObjLinkedAnimation, op(rdram, ctx, 2));
        wr8(rdram, n + kObjScript, op(rdram, ctx, 2));
        const uint32_t kind = op(rdram, ctx, 6);
        if (kind == 255 || kind < 128) {
            wr32(rdram, n + kObjTypeByte, rd32(rdram, o + kObjTypeByte));
        } else {
            // This replaces the handler number 30 set through a3. The low seven bits of the
            // operand go into the second byte of the type word and the other three are cleared:
            // 0x85 gives 0x00050000.
            wr8(rdram, n + kObjHandler, 20);
            wr32(rdram, n + kObjTypeByte, (kind & 0x7Fu) << 16);
        }
        wr8(rdram, n + kObjFacing, rd8(rdram, o + kObjFacing));
        wr8(rdram, n + kObjSpawnerHandler, rd8(rdram, o + kObjHandler));
        uint32_t vx = 0, vz = 0;
        if (ctx->s6 == 0) {
            wr8(rdram, n + kObjOwner, 0);
            vx = rd32(rdram, slot_address(0) + kObjDirectionX);
            vz = rd32(rdram, slot_address(0) + kObjDirectionZ);
        } else {
            wr8(rdram, n + kObjOwner, u32(ctx->s6));
            // The second slot's direction is negated on both axes, while the first slot's is used
            // as stored.
            vx = 0u - rd32(rdram, slot_address(1) + kObjDirectionX);
            vz = 0u - rd32(rdram, slot_address(1) + kObjDirectionZ);
        }
        wr16(rdram, n + kObjVelocityX, 2 * vx);
        wr16(rdram, n + kObjVelocityZ, 2 * vz);
        wr16(rdram, n + kObjVelocityZTail, 0);
        wr8(rdram, n + kObjLaunchParameter, op(rdram, ctx, 4));
        wr16(rdram, n + kObjOneShotScale, static_cast<uint32_t>(ops(rdram, ctx, 4) * 256));
        wr8(rdram, n + kObjLinkedCopyAnim, static_cast<uint32_t>(mode) & 0x7Fu);
        wr32(rdram, n + kObjTimeScale, kPairSpeeds);
    }
pass:
    advance(ctx, 8);
    DEDARA_CALL(0x801BEB92, 0x801BCCA4, anim_script_step_at);
}

// An object of handler number 32 at the opponent, rising at the i16 operand, while the
// opponent drops at -1024.
void anim_cmd_spawn_on_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEFE4, 0x801BEFE6, 0x801BEFEE, 0x801BEFF6);
    DEDARA_CALL(0x801BEFE6, 0x801B5A6C, object_slot_alloc);
    ctx->s4 = reg(kFightObjectStride * u32(ctx->gp));
    // Subtracting the own slot's offset from slot 1 gives the opponent without a branch: slot 1
    // for gp = 0 and slot 0 for gp = 1. It holds for the two fighters' slots alone.
    ctx->s5 = reg(slot_address(1) - u32(ctx->s4));
    ctx->a3 = 32;
    DEDARA_CALL(0x801BEFEE, 0x801BD9C8, object_copy_position);
    {
        const uint32_t n = u32(ctx->a2);
        const uint32_t opp = u32(ctx->s5);
        wr8(rdram, n + kObjSpawnerHandler, rd8(rdram, opp + kObjHandler));
        // These are word copies, so the bytes that share a word with the named fields come along
        // and the new object starts on the opponent's present frame and facing.
        for (uint32_t f : {kObjTypeByte, kObjAnimNumber, kObjFrame, kObjFacing})
            wr32(rdram, n + f, rd32(rdram, opp + f));
        // The halfword is sign-extended before it fills the velocity word, so a negative operand
        // stays a downward speed.
        wr32(rdram, n + kObjVerticalVelocity, static_cast<uint32_t>(rd16s(rdram, u32(ctx->a1) + 2)));
        wr32(rdram, opp + kObjVerticalVelocity, kOpponentDrop);
        wr32(rdram, n + kObjTimeScale, kPairSpeeds);
    }
    DEDARA_CALL(0x801BEFF6, 0x801BCCA0, anim_script_step);
}

// The fighter's first type-20 projectile whose anchor lies within 0x3400 on both axes
// becomes type 21, hovering op2 above the floor.
void anim_cmd_projectile_20_to_21(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7FC, 0x801BE7FE);
    {
        const uint32_t o = u32(ctx->fp);
        // Slots 0 and 1 are the fighters, so the scan starts at 2. The lowest matching slot wins
        // and the break leaves the others as they are; without a match the command changes
        // nothing.
        for (uint32_t s = 2; s < kFightObjectCount; ++s) {
            const uint32_t p = slot_address(s);
            if (rd8(rdram, p + kObjHandler) != kProjectileHandler || rd8(rdram, p + kObjOwner) != u32(ctx->gp) ||
                rd8(rdram, p + kObjProjectileType) != kType20)
                continue;
            // One unsigned comparison tests both sides of the range. A difference of -0x3400
            // becomes 0 and 0x3400 becomes 0x6800, which both pass; -0x3401 wraps to 0xFFFFFFFF
            // and fails.
            if (rd32(rdram, o + kObjX) - rd32(rdram, p + kObjAnchorX) + kAnchorReach >= 2 * kAnchorReach + 1) continue;
            if (rd32(rdram, o + kObjZ) - rd32(rdram, p + kObjAnchorZ) + kAnchorReach >= 2 * kAnchorReach + 1) continue;
            wr8(rdram, p + kObjProjectileType, kType21);
            wr8(rdram, p + kObjProjectileHoverCode, kType21Hover);
            wr8(rdram, p + kObjProjectileHover, op(rdram, ctx, 2));
            wr32(rdram, p + kObjScript, kType21Animation);
            wr8(rdram, p + kObjFacing, rd8(rdram, o + kObjFacing));
            break;
        }
    }
    DEDARA_CALL(0x801BE7FE, 0x801BCCA0, anim_script_step);
}

// The fighter's first type-21 projectile hovers (type 22) at its anchor point.
void anim_cmd_projectile_21_to_22(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE8C0, 0x801BE8C2);
    for (uint32_t s = 2; s < kFightObjectCount; ++s) {
        const uint32_t p = slot_address(s);
        if (rd8(rdram, p + kObjHandler) != kProjectileHandler || rd8(rdram, p + kObjOwner) != u32(ctx->gp) ||
            rd8(rdram, p + kObjProjectileType) != kType21)
            continue;
        // The change of type is also what stops a repeat: a second run of this command no longer
        // matches this projectile and takes the next one of type 21, if there is one.
        wr8(rdram, p + kObjProjectileType, kType22);
        // A word store over a halfword field: in the game's big-endian order the halfword at
        // kObjDecayScale becomes 0 and the 512 lands in the halfword behind it.
        wr32(rdram, p + kObjDecayScale, kType22Scale);
        wr32(rdram, p + kObjVerticalVelocity, 0);
        wr8(rdram, p + kObjProjectileSettleMark, 0);
        wr32(rdram, p + kObjHoverRise, op(rdram, ctx, 3) * 16);
        // The object is put exactly on its anchor on both ground axes, and its vertical velocity
        // is already 0, so it does not carry on with its earlier movement.
        wr32(rdram, p + kObjX, rd32(rdram, p + kObjAnchorX));
        wr32(rdram, p + kObjZ, rd32(rdram, p + kObjAnchorZ));
        break;
    }
    DEDARA_CALL(0x801BE8C2, 0x801BCCA0, anim_script_step);
}

// --- Objects of handler numbers 55, 33 and 48 ------------------------------------------------

void anim_cmd_spawn_type_55(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF9D8, 0x801BF9DA, 0x801BF9E2);
    // The value a MIPS jal leaves: the call's address plus 8, behind the delay slot. Losing the
    // old ra is harmless to the script, because the stepper reloads it from kAnimReturnAddress
    // when the object leaves.
    ctx->ra = 0x801BF9DA + 8;
    DEDARA_CALL(0x801BF9DA, 0x801B5A6C, object_slot_alloc);
    wr8(rdram, u32(ctx->a2) + kObjMakerSlot, u32(ctx->gp));
    wr8(rdram, u32(ctx->a2) + kObjHandler, 55);
    // The command takes up 8 bytes although none of its operands is read here.
    advance(ctx, 8);
    DEDARA_CALL(0x801BF9E2, 0x801BCCA4, anim_script_step_at);
}

// op2 s8 forward steps (2 units each) from the reference fighter (op4 bit 0 XOR gp), op3
// the height above it (0: on its floor), op5 the row of the table and a parameter.
void anim_cmd_spawn_type_33(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFA30, 0x801BFA32, 0x801BFA3A);
    ctx->ra = 0x801BFA32 + 8;
    DEDARA_CALL(0x801BFA32, 0x801B5A6C, object_slot_alloc);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t n = u32(ctx->a2);
        const uint32_t gp = u32(ctx->gp);
        const uint32_t op4 = op(rdram, ctx, 4), op5 = op(rdram, ctx, 5);
        wr8(rdram, n + kObjHandler, 33);
        // op5 is split into two halves: 0x23 gives parameter 2 and row 3, which starts 12 bytes
        // into the table.
        wr8(rdram, n + kObjWedgeParameter, op5 >> 4);
        const uint32_t row = kSpawnRows33 + 4 * (op5 & 15u);
        const uint32_t c = rd8(rdram, row + 2), d = rd8(rdram, row + 3);
        wr8(rdram, n + kObjWedgeRowValue, c);
        wr8(rdram, n + kObjWedgeRowFlags, d);
        uint32_t a = static_cast<uint32_t>(rd8s(rdram, row) * 16);
        // A negative facing mirrors the horizontal start: a row value of -5 gives -80, or 80 when
        // the fighter faces the other way.
        if (rd8s(rdram, o + kObjFacing) < 0) a = 0u - a;
        wr16(rdram, n + kObjWedgeStartX, a);
        wr8(rdram, n + kObjReachLast, d & 1u);
        wr16(rdram, n + kObjWedgeStartY, 16 * rd8(rdram, row + 1));
        // Bit 0 of the row's flags hands the object to the opponent. This is separate from bit 0
        // of op4, which picks the fighter it is placed from, so the owner and the reference can
        // differ.
        wr8(rdram, n + kObjOwner, (d & 1u) ^ gp);
        wr32(rdram, n + kObjMakerRecord, o);
        wr8(rdram, n + kObjWedgeSetting, op4 >> 1);
        const uint32_t k = (op4 & 1u) ^ gp;
        const uint32_t ref = kFightObject + kFightObjectStride * k;
        uint32_t dx = rd32(rdram, kPairDirection), dy = rd32(rdram, kPairDirection + 4);
        // The pair has one direction vector, stored from the first fighter's side. Turning it
        // round for the second makes a positive op2 mean the same way for both.
        if (k != 0) {
            dx = 0u - dx;
            dy = 0u - dy;
        }
        const uint32_t s = static_cast<uint32_t>(2 * ops(rdram, ctx, 2));
        wr32(rdram, n + kObjX, rd32(rdram, ref + kObjX) + s * dx);
        wr32(rdram, n + kObjZ, rd32(rdram, ref + kObjZ) + s * dy);
        const uint32_t up = op(rdram, ctx, 3);
        // Height minus height above the floor is the floor level under the reference fighter. An
        // op3 of 0 selects this, so it cannot be used to ask for the fighter's own height.
        wr32(rdram, n + kObjHeight, up != 0 ? rd32(rdram, ref + kObjHeight) + 256u * up
                                       : rd32(rdram, ref + kObjHeight) - rd32(rdram, ref + kObjHeightAboveFloor));
        wr8(rdram, n + kObjSpawnerHandler, rd8(rdram, o + kObjHandler));
    }
    advance(ctx, 6);
    DEDARA_CALL(0x801BFA3A, 0x801BCCA4, anim_script_step_at);
}

// op2 s8 steps ahead of the fighter, op3 s8 the height (x 256), op4 and op5's low six bits
// parameters, op5 bit 6 a flag and bit 7 the reversed facing. +152 takes t6 as it is.
void anim_cmd_spawn_type_48(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BFBB0, 0x801BFBB2, 0x801BFBBA, 0x801BFBC2);
    ctx->ra = 0x801BFBB2 + 8;
    DEDARA_CALL(0x801BFBB2, 0x801B5A6C, object_slot_alloc);
    wr32(rdram, u32(ctx->a2) + kObjHeightAboveFloor, u32(ctx->t6));
    wr8(rdram, u32(ctx->a2) + kObjHandler, 48);
    // Register arguments of the placement: a0 is the fighter, s0 the new object and t0 the negated
    // step count. The record is read back from s0 afterwards, not from a2.
    ctx->a0 = ctx->fp;
    ctx->s0 = ctx->a2;
    ctx->t0 = reg(0u - static_cast<uint32_t>(ops(rdram, ctx, 2)));
    ctx->ra = 0x801BFBBA + 8;
    DEDARA_CALL(0x801BFBBA, 0x801BDFE0, place_at_distance_s0);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t n = u32(ctx->s0);
        const uint32_t op5 = op(rdram, ctx, 5);
        wr32(rdram, n + kObjHeight, rd32(rdram, o + kObjHeight) + 256u * static_cast<uint32_t>(ops(rdram, ctx, 3)));
        // The spawned objects' speed word lies just before the fighters' word of the round.
        const uint32_t speeds = rd32(rdram, kRoundSpeedWord - 4);
        wr32(rdram, n + kObjTimeScale, speeds);
        // The base has to be set as well: a script restart copies it over kObjTimeScale, and a
        // stale value would change the object's speed at that point.
        wr32(rdram, n + kObjTimeScaleBase, speeds);
        wr8(rdram, n + kObjFadeMark, 96);
        wr8(rdram, n + kObjStillAnimation, op(rdram, ctx, 4));
        wr8(rdram, n + kObjTypeByte, rd8(rdram, o + kObjTypeByte));
        // op5 = 0xC5, for example, gives colour 5, a still flag of 1 and a reversed facing.
        // Negating works on the byte: 1 becomes 255, which the signed facing tests read as -1.
        wr8(rdram, n + kObjColour, op5 & 0x3Fu);
        uint32_t facing = rd8(rdram, o + kObjFacing);
        if ((op5 & 0x80u) != 0) facing = 0u - facing;
        wr8(rdram, n + kObjFacing, facing);
        wr8(rdram, n + kObjStillFlag, (op5 >> 6) & 1u);
        wr8(rdram, n + kObjOwner, u32(ctx->gp));
        wr8(rdram, n + kObjSpawnerHandler, rd8(rdram, o + kObjHandler));
    }
    advance(ctx, 6);
    DEDARA_CALL(0x801BFBC2, 0x801BCCA4, anim_script_step_at);
}

// 64 effects on a ring around the fighter (angles 252, 248, ... 0), each tilted by a random
// angle at a random radius factor 14-29, moving toward the centre.
void anim_cmd_converging_burst(uint8_t* rdram, DedaraContext* ctx) {
    int32_t n = 0;
    uint32_t q = 0, x1 = 0, x2 = 0, y2 = 0;
    DEDARA_PROLOGUE(0x801BFC94, 0x801BFC96, 0x801BFC9E, 0x801BFCA6, 0x801BFCAE, 0x801BFCB6, 0x801BFCBE);
    for (n = 252; n >= 0; n -= 4) {
        // Each pass keeps ra, k1, gp, a1 and the angle in a frame of 24 bytes on the game's own
        // stack, because the calls and the effect's register arguments overwrite some of them. The
        // release at the end must match this size.
        ctx->sp = reg(u32(ctx->sp) - 24);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        wr32(rdram, u32(ctx->sp) + 4, u32(ctx->k1));
        wr32(rdram, u32(ctx->sp) + 8, u32(ctx->gp));
        wr32(rdram, u32(ctx->sp) + 12, u32(ctx->a1));
        wr32(rdram, u32(ctx->sp) + 16, static_cast<uint32_t>(n));
        ctx->s3 = ctx->a1;
        ctx->ra = 0x801BFC96 + 8;
        DEDARA_CALL(0x801BFC96, 0x801B6578, game_random);
        q = u32(ctx->a2) & 255u;
        // The ring point starts as the vector (2048, 0) and is turned by the angle n.
        ctx->a3 = 2048;
        ctx->t0 = 0;
        ctx->t1 = static_cast<uint32_t>(n) & 255u;
        ctx->ra = 0x801BFC9E + 8;
        DEDARA_CALL(0x801BFC9E, 0x801BA800, sin_cos_rotate);
        // a3 is both input and result of the rotation, so x1 has to be taken before the second
        // call. That call turns what the first left in a3 and t0 by the random angle, so the two
        // cannot change places.
        x1 = u32(ctx->a3);
        ctx->t1 = q;
        ctx->ra = 0x801BFCA6 + 8;
        DEDARA_CALL(0x801BFCA6, 0x801BA800, sin_cos_rotate);
        x2 = u32(ctx->a3);
        y2 = u32(ctx->t0);
        ctx->ra = 0x801BFCAE + 8;
        DEDARA_CALL(0x801BFCAE, 0x801B6578, game_random);
        {
            const uint32_t o = u32(ctx->fp);
            const uint32_t m = (u32(ctx->a2) & 15u) + 14u;
            // The command's address comes from the stack frame, not from a1, which the calls may
            // have used. Its byte 2 is a signed shift along x, mirrored by the facing, and byte 3
            // an unsigned height, both times 256.
            const uint32_t a1 = rd32(rdram, u32(ctx->sp) + 12);
            uint32_t f = 256u * static_cast<uint32_t>(rd8s(rdram, a1 + 2));
            if (rd8s(rdram, o + kObjFacing) < 0) f = 0u - f;
            ctx->t2 = reg(rd32(rdram, o + kObjX) + m * x1 + f);
            ctx->t3 = reg(rd32(rdram, o + kObjZ) + m * x2);
            ctx->t4 = reg(rd32(rdram, o + kObjHeight) + 256u * rd8(rdram, a1 + 3) + m * y2);
            // The velocity is the ring vector reversed, and the start lies m times that vector
            // out, so m steps lead back to the centre. With m = 20 and x1 = 1000 the effect starts
            // 20000 out and moves at -1000.
            ctx->t9 = reg(0u - x1);
            ctx->k0 = reg(0u - x2);
            ctx->t1 = reg(0u - y2);
            ctx->s2 = m;
            ctx->t5 = 0x0808;
            ctx->k1 = 8;
            ctx->s3 = 0;
            ctx->s7 = 0;
            ctx->t8 = 0;
        }
        ctx->ra = 0x801BFCB6 + 8;
        DEDARA_CALL(0x801BFCB6, 0x801BA190, effect_spawn_setup);
        ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
        ctx->k1 = reg(rd32(rdram, u32(ctx->sp) + 4));
        ctx->gp = reg(rd32(rdram, u32(ctx->sp) + 8));
        ctx->a1 = reg(rd32(rdram, u32(ctx->sp) + 12));
        // The angle is reloaded before the frame is released, so the loop goes on from the value
        // in the game's memory.
        n = static_cast<int32_t>(rd32(rdram, u32(ctx->sp) + 16));
        ctx->sp = reg(u32(ctx->sp) + 24);
    }
    DEDARA_CALL(0x801BFCBE, 0x801BCCA0, anim_script_step);
}

void anim_cmd_release_projectile_attacks(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t s = 0;
    DEDARA_PROLOGUE(0x801BFFA0, 0x801BFFA2, 0x801BFFAA);
    for (s = 2; s < kFightObjectCount; ++s) {
        if (rd8(rdram, slot_address(s) + kObjHandler) != kProjectileHandler ||
            rd8(rdram, slot_address(s) + kObjOwner) != u32(ctx->gp))
            continue;
        // The slot number, not the record address, names the owner whose entries are cleared.
        // There is no break: each projectile of this fighter is handled, whatever its type.
        ctx->t0 = s;
        ctx->ra = 0x801BFFA2 + 8;
        DEDARA_CALL(0x801BFFA2, 0x801B5AB8, attack_entries_clear_owner);
    }
    DEDARA_CALL(0x801BFFAA, 0x801BCCA0, anim_script_step);
}

// The address must be the first one in the function's DEDARA_PROLOGUE. The command dispatcher
// calls handlers by the address it reads from the command table, so a wrong entry here would break
// that link.
DEDARA_REGISTER(kSectionFight, 0x801BD44C, dedara::kSizeToNext, anim_cmd_spawn_projectile_fast);
DEDARA_REGISTER(kSectionFight, 0x801BD454, dedara::kSizeToNext, anim_cmd_spawn_projectile);
DEDARA_REGISTER(kSectionFight, 0x801BE7FC, dedara::kSizeToNext, anim_cmd_projectile_20_to_21);
DEDARA_REGISTER(kSectionFight, 0x801BE8C0, dedara::kSizeToNext, anim_cmd_projectile_21_to_22);
DEDARA_REGISTER(kSectionFight, 0x801BE94C, dedara::kSizeToNext, anim_cmd_spawn_from_table);
DEDARA_REGISTER(kSectionFight, 0x801BEB80, dedara::kSizeToNext, anim_cmd_launch_object);
DEDARA_REGISTER(kSectionFight, 0x801BEFE4, dedara::kSizeToNext, anim_cmd_spawn_on_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BF9D8, dedara::kSizeToNext, anim_cmd_spawn_type_55);
DEDARA_REGISTER(kSectionFight, 0x801BFA30, dedara::kSizeToNext, anim_cmd_spawn_type_33);
DEDARA_REGISTER(kSectionFight, 0x801BFBB0, dedara::kSizeToNext, anim_cmd_spawn_type_48);
DEDARA_REGISTER(kSectionFight, 0x801BFC94, dedara::kSizeToNext, anim_cmd_converging_burst);
DEDARA_REGISTER(kSectionFight, 0x801BFFA0, dedara::kSizeToNext, anim_cmd_release_projectile_attacks);

}  // namespace bmk::translated
