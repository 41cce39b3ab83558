// Animation-script commands that hold, loop, jump, wait and end a script, that set the
// object's speeds, facing, draw order and plain fields, that pick the target object of the
// commands after them (s4, kept in the register record for the rest of the run), and that
// set fight values. Each handler gets a1 = the command's address and carries on at one of
// the stepper's entries or at another handler's entry.
#include "fight_kit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/anim.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using drawing_ram::kSceneBrightness;

namespace {

// Compared with the byte at +kObjHandler of a target; together with kPassiveKind it singles out
// the one sort of object that the hold command refuses as a target.
constexpr uint32_t kHandlerProjectile = 18u;
using fight_ram::kObjFacing;      // signed
using fight_ram::kObjRamp;          // signed halfword
using fight_ram::kObjFlags;
using fight_ram::kObjWalkCycle;
using fight_ram::kObjTimeScaleBase;   // halfword base of +64
using fight_ram::kObjAnimSpeedBase;       // halfword base of +66
using fight_ram::kObjAnimSpeed;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjRefB;
using fight_ram::kObjHoldCondition;
using fight_ram::kObjConditionScript;
using fight_ram::kObjProjectileType;
using fight_ram::kObjScreenX;       // signed word
using fight_ram::kObjDirectionX;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjRefState2;
using fight_ram::kObjFadeMark;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjStunValue;  // halfword
using fight_ram::kObjLastBar;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kExtPendingScript;
using fight_ram::kExtLaunched;
using fight_ram::kExtWait;
constexpr uint32_t kPassiveKind = 20u;        // a projectile of this kind is no target
constexpr uint32_t kHoldDirection = 0x100u;   // toward a larger position; 0x200 toward a smaller
constexpr uint32_t kSweepHigh = 300u;
constexpr uint32_t kSweepLow = 70u;
// Bits 0x80 and 0x40 together. A test with this mask succeeds when either one is set, not only
// when both are.
constexpr uint32_t kFlagsBoth = 0xC0u;
constexpr uint32_t kFlagHigh = 0x80u;
constexpr uint32_t kFlagSpeed = 0x40u;
constexpr uint32_t kFlagRising = 0x10u;
constexpr uint32_t kOtherFighterFrom = 10u;   // draw positions from here move the other fighter
constexpr uint32_t kGuardedHandler = 11u;
constexpr uint32_t kMarkerKeep = 123u;
constexpr uint32_t kRequestKeep = 99u;
// Added to op2 with its lowest bit cleared, so operands 4 and 5 both give 114; the lowest bit goes
// elsewhere, into the choice of fighter.
constexpr uint32_t kRequestBase = 110u;
constexpr uint32_t kShortForm = 250u;
constexpr uint32_t kWait48Frames = 0x3000u;
// Waits are counted in 256ths of a frame, so kWait48Frames is 48 x 256 = 0x3000.
constexpr uint32_t kFrame = 256u;

uint32_t op2(const uint8_t* rdram, uint32_t a) { return rd8(rdram, a + 2); }
uint32_t op3(const uint8_t* rdram, uint32_t a) { return rd8(rdram, a + 3); }
// Sign-extending forms of op2 and op3: the byte 0xFF is 255 to the plain readers and -1 here.
// Commands that add a step use these, commands that set a value use the plain ones.
int32_t op2s(const uint8_t* rdram, uint32_t a) { return rd8s(rdram, a + 2); }
int32_t op3s(const uint8_t* rdram, uint32_t a) { return rd8s(rdram, a + 3); }
// Anything that is not slot 0 gets slot 0 back, so a spawned object run through this is paired
// with player 1.
uint32_t other_fighter(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }
// The sum is taken modulo 2^32, which is why a caller can pass static_cast<uint32_t>(-4) to move
// the script address backward.
void advance(DedaraContext* ctx, uint32_t n) { ctx->a1 = reg(u32(ctx->a1) + n); }

// A jump command of 2 bytes (`head` 2) or 4 (`head` 4): a1 to the word when taken, else
// to the item behind it.
void jump_or_pass(const uint8_t* rdram, DedaraContext* ctx, uint32_t head, bool taken) {
    // a1 must still point at the command itself, because both the word's place and the item behind
    // it are worked out from there. The word is read only when the jump is taken.
    const AnimCommandWord w = anim_command_word(u32(ctx->a1), head);
    ctx->a1 = reg(taken ? rd32(rdram, w.word) : w.next);
}

// The pacing pair +64/+66 from the bases +76/+78 and two signed steps.
void speeds_from_base(uint8_t* rdram, uint32_t o, int32_t scale, int32_t speed) {
    // The steps are added as unsigned numbers and the store keeps 16 bits, so a negative step
    // works: 0x0100 with a step of -16 stores 0x00F0. The bases are only read, so running the same
    // command twice gives the same pair and does not add up.
    wr16(rdram, o + kObjTimeScale, rd16(rdram, o + kObjTimeScaleBase) + static_cast<uint32_t>(scale));
    wr16(rdram, o + kObjAnimSpeed, rd16(rdram, o + kObjAnimSpeedBase) + static_cast<uint32_t>(speed));
}

}  // namespace

// --- Hold, loop, jump and end ---------------------------------------------------------------

// A 2-byte command: the pair before it plays again while the player pushes toward the
// object named by +94.
void anim_cmd_hold_toward_target(uint8_t* rdram, DedaraContext* ctx) {
    // The first number is the handler's own address, the same one it is registered under at the
    // end of the file. The others are the labels that the DEDARA_CALLs below carry as their first
    // argument, so the lists have to be changed together.
    DEDARA_PROLOGUE(0x801BD1C4, 0x801BD1CE, 0x801BD1C6);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t r = rd8(rdram, o + kObjRefB);
        // k1 holds the address of the halfword with the player's direction bits. It goes to v0,
        // which is tested only after a target has been found.
        ctx->v0 = rd16(rdram, u32(ctx->k1));
        advance(ctx, 2);
        // The reference counts from 1: 1 gives the first object record, 2 the next one. For 0 the
        // sum lies one record before the table, and the r == 0 test comes first so that nothing is
        // read through it.
        const uint32_t t = kFightObject - kFightObjectStride + kFightObjectStride * r;
        if (r == 0 || (rd8(rdram, t + kObjHandler) == kHandlerProjectile && rd8(rdram, t + kObjProjectileType) == kPassiveKind)) {
            // Without a usable target the hold ends by itself: the state byte is cleared and the
            // script goes on behind the command, whatever the player pushes.
            wr8(rdram, o + kObjRefState2, 0);
            goto play_on;
        }
        const uint32_t d = rd32(rdram, t + kObjScreenX) - rd32(rdram, o + kObjScreenX);
        // The sign of d picks the bit without a branch. With the target at 0x500 and the object at
        // 0x800, d is 0xFFFFFD00, d >> 23 is 0x1FF, the mask leaves 0x100 and the sum is 0x200,
        // toward the smaller position. Equal positions give 0x100.
        const uint32_t bit = kHoldDirection + ((d >> 23) & kHoldDirection);
        if ((u32(ctx->v0) & bit) != 0) {
            // a1 already stands 2 bytes behind the command, so 4 back is the start of the 2-byte
            // pair in front of it. That pair leads into this command again, which makes the loop.
            advance(ctx, static_cast<uint32_t>(-4));
            goto play_on;
        }
        // anim_script_step_loaded expects the byte at a1 to be in a0 already, while
        // anim_script_step_at is entered without it. This path therefore loads the byte itself.
        ctx->a0 = rd8(rdram, u32(ctx->a1));
    }
    DEDARA_CALL(0x801BD1C6, 0x801BCCA8, anim_script_step_loaded);
    return;
play_on:
    DEDARA_CALL(0x801BD1CE, 0x801BCCA4, anim_script_step_at);
}

// op2 bytes back while the object is above op3 x 256 or not falling.
void anim_cmd_loop_until_landing(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD2A4, 0x801BD2A6, 0x801BD2AE);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        // op3 is unsigned and scaled to the height's unit: 4 gives a limit of 1024, and 0 means
        // the loop ends only at floor level or below.
        const int32_t limit = static_cast<int32_t>(op3(rdram, a) << 8);
        // Both conditions are needed to leave. An object that is low but still going up, or that
        // has a vertical velocity of exactly 0, keeps looping, so a jump does not end its loop on
        // the frame it starts.
        if (limit >= rd32s(rdram, o + kObjHeightAboveFloor) && rd32s(rdram, o + kObjVerticalVelocity) < 0) goto landed;
        // The distance counts from the command's own address, not from its end, and can only lead
        // backward: op2 = 6 goes to the item that starts 6 bytes before this command.
        ctx->a1 = reg(a - op2(rdram, a));
    }
    DEDARA_CALL(0x801BD2A6, 0x801BCCA4, anim_script_step_at);
    return;
landed:
    // a1 is left on the 4-byte command here, as in the other handlers that finish at
    // anim_script_step; those that finish at anim_script_step_at have set a1 to the next item
    // themselves.
    DEDARA_CALL(0x801BD2AE, 0x801BCCA0, anim_script_step);
}

// 2-byte commands that do nothing.
void anim_cmd_nop2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD2E8, 0x801BD2EA);
    advance(ctx, 2);
    DEDARA_CALL(0x801BD2EA, 0x801BCCA4, anim_script_step_at);
}

// Does the same as anim_cmd_nop2 at a second address. anim_cmd_opponent_reset ends here and relies
// on it for the move past its own 2 bytes.
void anim_cmd_nop2_tail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD838, 0x801BD83A);
    advance(ctx, 2);
    DEDARA_CALL(0x801BD83A, 0x801BCCA4, anim_script_step_at);
}

// The script ends: +32 := 0 and the object leaves for the frame.
void anim_cmd_script_end(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD444, 0x801BD446);
    wr32(rdram, u32(ctx->fp) + kObjScript, 0);
    DEDARA_CALL(0x801BD446, 0x801BCCE4, anim_script_leave);
}

// A 2-byte command: the opponent reset after a knock-down, unless `player_ext` +127 is set.
void anim_cmd_opponent_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDC5C, 0x801BDC5E, 0x801BDC66);
    // The player_ext records lie two strides in front of the fighter records, so fp must be one of
    // the two fighters. For a later slot the same sum would land inside the fighters' own records.
    if (rd8(rdram, u32(ctx->fp) - kFightObjectStride * 2 + kExtLaunched) != 0) goto tail;
    // The reset is a real call that comes back here, so ra is kept on the emulated stack across
    // it. Both ra and the 8 bytes of stack are put back before the tail, which must see them as
    // this handler received them.
    ctx->sp = reg(u32(ctx->sp) - 8);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    DEDARA_CALL(0x801BDC5E, 0x801BDC84, func_801BDC84);
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
tail:
    DEDARA_CALL(0x801BDC66, 0x801BD838, anim_cmd_nop2_tail);
}

// Jumps on the flag byte +44 (2 bytes and a word).
void anim_cmd_jump_if_flags_c0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDD50, 0x801BDD52);
    // a0 takes the masked bits, not 0 or 1, since the shared tail only asks whether it is zero.
    // Flags of 0x50 leave 0x40 and jump; flags of 0x10 leave 0 and pass.
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjFlags) & kFlagsBoth;
    DEDARA_CALL(0x801BDD52, 0x801BDD64, anim_jump_if_a0);
}

void anim_cmd_jump_if_flag_80(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDD5C, 0x801BDD64);
    // With the narrower mask, flags of 0x50 leave 0 and the script passes on, where the 0xC0 test
    // would have jumped.
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjFlags) & kFlagHigh;
    DEDARA_CALL(0x801BDD64, 0x801BDD64, anim_jump_if_a0);
}

// Common end of the two flag jumps: the caller puts its condition in a0, nonzero for a jump, and
// leaves a1 on the 2-byte command whose word holds the destination.
void anim_jump_if_a0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDD64, 0x801BDD66);
    jump_or_pass(rdram, ctx, 2, ctx->a0 != 0);
    DEDARA_CALL(0x801BDD66, 0x801BCCA4, anim_script_step_at);
}

// An entry that only hands on to the stepper, so a1 has to be at the next item before it is
// reached. The untaken side of anim_cmd_jump_if_146_ge_300 comes through here.
void anim_script_resume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDD78, 0x801BDD7A);
    DEDARA_CALL(0x801BDD7A, 0x801BCCA4, anim_script_step_at);
}

// Jumps on the halfword +146: from 300 (clearing +56 first, and picking the other
// fighter's reaction when taken) and from 70.
void anim_cmd_jump_if_146_ge_300(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDD80, 0x801BDD82, 0x801BDD8A, 0x801BDD92);
    {
        const uint32_t o = u32(ctx->fp);
        // Cleared before the test, so the field is 0 afterwards whether or not the jump is taken.
        wr32(rdram, o + kObjWalkCycle, 0);
        // The comparison is unsigned and includes the limit: 300 jumps, 299 does not.
        const bool taken = rd16(rdram, o + kObjStunValue) >= kSweepHigh;
        jump_or_pass(rdram, ctx, 2, taken);
        if (!taken) goto pass;
    }
    // This call comes back here, and a1 already holds the jump destination while it runs. The step
    // after it starts from that destination.
    DEDARA_CALL(0x801BDD82, 0x801BDDD4, pick_reaction_39_or_40);
    DEDARA_CALL(0x801BDD8A, 0x801BCCA4, anim_script_step_at);
    return;
pass:
    DEDARA_CALL(0x801BDD92, 0x801BDD78, anim_script_resume);
}

void anim_cmd_jump_if_146_ge_70(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDE9C, 0x801BDE9E);
    // Includes the limit, so 70 jumps and 69 passes. Unlike the test for 300, this one leaves +56
    // alone and picks no reaction.
    jump_or_pass(rdram, ctx, 2, rd16(rdram, u32(ctx->fp) + kObjStunValue) >= kSweepLow);
    DEDARA_CALL(0x801BDE9E, 0x801BCCA4, anim_script_step_at);
}

// --- Motion, facing, draw order and the position copy ---------------------------------------

// The halfword h and a word at the next boundary: with a horizontal direction in h, the
// word and the direction's side (mirrored for a fighter facing back) go to `player_ext`
// +48; otherwise h to +96 and the word to +100.
void anim_cmd_set_motion(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD23C, 0x801BD23E);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        const uint32_t h = rd16(rdram, a + 2);
        // The word is looked up behind a 4-byte head because the halfword takes up bytes 2 and 3
        // of the command.
        const AnimCommandWord w = anim_command_word(a, 4);
        const uint32_t word = rd32(rdram, w.word);
        // 0x300 covers the same two direction bits that the hold command tests, 0x100 and 0x200.
        // Any other bits in h do not affect which branch is taken.
        if ((h & 0x300u) != 0) {
            // Side 1 stands for 0x200, which also wins if both bits are set. A negative facing
            // swaps the sides: h = 0x200 with a facing of -2 starts as 1 and ends as 0.
            uint32_t side = (h & 0x200u) != 0 ? 1u : 0u;
            if (rd8s(rdram, o + kObjFacing) < 0) side ^= 1u;
            // The side travels in bit 0 of the stored word. That works only for words whose own
            // bit 0 is clear, since a set bit would hide side 0. The address is in player_ext, so
            // this branch needs a fighter in fp.
            wr32(rdram, o - kFightObjectStride * 2 + kExtPendingScript, word | side);
        } else {
            wr16(rdram, o + kObjHoldCondition, h);
            wr32(rdram, o + kObjConditionScript, word);
        }
        ctx->a1 = reg(w.next);
    }
    DEDARA_CALL(0x801BD23E, 0x801BCCA4, anim_script_step_at);
}

// A 2-byte command: the signed halfword +40 halved.
void anim_cmd_halve_40(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD2DC, 0x801BD2E8);
    // The shift rounds down rather than toward zero: 5 becomes 2, -5 becomes -3, and -1 stays -1
    // however often the command runs. a1 is not moved here because anim_cmd_nop2 does that.
    wr16(rdram, u32(ctx->fp) + kObjRamp, static_cast<uint32_t>(rd16s(rdram, u32(ctx->fp) + kObjRamp) >> 1));
    DEDARA_CALL(0x801BD2E8, 0x801BD2E8, anim_cmd_nop2);
}

// op2 = a draw position (0: none); a fighter's position of 10 or more puts the other
// fighter in front.
void anim_cmd_draw_order(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD2F0, 0x801BD2F2, 0x801BD2FA, 0x801BD302);
    {
        const uint32_t p = op2(rdram, u32(ctx->a1));
        if (p == 0) goto none;
        // gp is kept in t3, which the move leaves alone.
        const uint32_t gp = u32(ctx->gp);
        // Needed because gp may name the other fighter during the move.
        ctx->t3 = reg(gp);
        // For a fighter, a position of 10 or more serves only as a switch: gp ^ 1 turns slot 0
        // into 1 and 1 into 0, and that fighter gets position 1. A spawned object has no such
        // partner, so its position is passed on unchanged even from 10 up.
        if (gp < kFirstSpawnedSlot && p >= kOtherFighterFrom) {
            ctx->gp = reg(gp ^ 1u);
            ctx->t8 = 1;
        } else {
            ctx->t8 = reg(p);
        }
    }
    DEDARA_CALL(0x801BD2F2, 0x801BC52C, draw_order_move);
    // gp has to be the running object's slot again before the stepper goes on, because later
    // commands compute their opponent from it.
    ctx->gp = ctx->t3;
    DEDARA_CALL(0x801BD2FA, 0x801BCCA0, anim_script_step);
    return;
none:
    // Nothing is moved for position 0, but the 4 bytes still have to be passed.
    advance(ctx, 4);
    DEDARA_CALL(0x801BD302, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_set_40_take_pair(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD32C, 0x801BD334);
    // The operand is read before a1 moves on, because set_40_take_pair expects the value in a2 and
    // a1 already at the next item.
    ctx->a2 = rd16s(rdram, u32(ctx->a1) + 2);
    advance(ctx, 4);
    DEDARA_CALL(0x801BD334, 0x801BD334, set_40_take_pair);
}

// a2 to +40; the fighters' direction pair to +116/+120 when it does not point against the
// pair there.
void set_40_take_pair(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD334, 0x801BD336);
    {
        const uint32_t o = u32(ctx->fp);
        wr16(rdram, o + kObjRamp, u32(ctx->a2));
        const uint32_t x = rd32(rdram, kPairDirection);
        const uint32_t y = rd32(rdram, kPairDirection + 4);
        // Only the sign of the dot product matters. With a new pair of (256, 0) and a stored one
        // of (-256, 0) it is -65536, so the stored pair stays. At right angles, or when either
        // pair is zero, it is 0 and the new pair is taken.
        const uint32_t dot = x * rd32(rdram, o + kObjDirectionX) + y * rd32(rdram, o + kObjDirectionZ);
        if (static_cast<int32_t>(dot) >= 0) {
            wr32(rdram, o + kObjDirectionX, x);
            wr32(rdram, o + kObjDirectionZ, y);
        }
    }
    DEDARA_CALL(0x801BD336, 0x801BCCA4, anim_script_step_at);
}

// The 4-byte form of the facing command: it moves 2 bytes here and the shared body moves the other
// 2.
void anim_cmd_face_fighters(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD3F0, 0x801BD3F4);
    advance(ctx, 2);
    DEDARA_CALL(0x801BD3F4, 0x801BD3F4, anim_cmd_face_fighters2);
}

// A 2-byte command: the facing from player 2's position against player 1's (+2 when
// player 2 stands at the smaller position), and the fighters' direction pair.
void anim_cmd_face_fighters2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD3F4, 0x801BD3F6);
    {
        const uint32_t o = u32(ctx->fp);
        // For player 1 the position comes from player 2's record, otherwise from the object's own.
        // Both fighters therefore compute the same difference and end up with the same facing
        // value.
        const uint32_t x1 = rd32(rdram, (o == slot_address(0) ? slot_address(1) : o) + kObjScreenX);
        const uint32_t d = x1 - rd32(rdram, slot_address(0) + kObjScreenX);
        // Bit 26 of the difference stands in for its sign. A difference of -0x100 gives 4 - 2 = 2;
        // one of 0x100 gives 0 - 2, stored as 0xFE and read back as -2. This holds while the
        // distance stays below 0x4000000.
        wr8(rdram, o + kObjFacing, ((d >> 24) & 4u) - 2u);
        // The pair is taken without the direction test that set_40_take_pair makes, so this
        // command can also turn the object's direction round.
        wr32(rdram, o + kObjDirectionX, rd32(rdram, kPairDirection));
        wr32(rdram, o + kObjDirectionZ, rd32(rdram, kPairDirection + 4));
        advance(ctx, 2);
    }
    DEDARA_CALL(0x801BD3F6, 0x801BCCA4, anim_script_step_at);
}

// a2 = the new record, a3 = its handler number, s5 = the record whose position it takes.
static void object_copy_position_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    DEDARA_PROLOGUE(own);
    const uint32_t to = u32(ctx->a2);
    const uint32_t from = u32(ctx->s5);
    // Only the earlier entry stores the handler number; the later one leaves the new record's
    // number as it is. The store has to come before a3 is reused below.
    if (own == 0x801BD9C8u) wr8(rdram, to + kObjHandler, u32(ctx->a3));
    wr32(rdram, to + kObjX, rd32(rdram, from + kObjX));
    wr32(rdram, to + kObjZ, rd32(rdram, from + kObjZ));
    // The height passes through a3, so a caller finds the source's height there afterwards and no
    // longer the handler number.
    ctx->a3 = reg(rd32(rdram, from + kObjHeight));
    wr32(rdram, to + kObjHeight, u32(ctx->a3));
}

void object_copy_position(uint8_t* rdram, DedaraContext* ctx) { object_copy_position_from(rdram, ctx, 0x801BD9C8); }
void object_copy_position_entry_801BD9CC(uint8_t* rdram, DedaraContext* ctx) {
    object_copy_position_from(rdram, ctx, 0x801BD9CC);
}

// --- Speeds and plain fields ---------------------------------------------------------------

void anim_cmd_speed_from_base_if_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDEBC, 0x801BDECC, 0x801BDEBE);
    // With the flag set, a1 stays on the command because the body it runs into still has to read
    // op2 and op3. With it clear, the 4 bytes are skipped and no speed changes.
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & kFlagSpeed) == 0) goto pass;
    DEDARA_CALL(0x801BDECC, 0x801BDECC, anim_cmd_speed_from_base);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BDEBE, 0x801BCCA4, anim_script_step_at);
}

// +64 := +76 + op2, +66 := +78 + op3 (signed steps).
void anim_cmd_speed_from_base(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDECC, 0x801BDECE);
    // Steps of 0 and 0 put the pair back to its bases, which undoes whatever anim_cmd_speed_adjust
    // has added up.
    speeds_from_base(rdram, u32(ctx->fp), op2s(rdram, u32(ctx->a1)), op3s(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BDECE, 0x801BCCA0, anim_script_step);
}

// +64 and its base := op2, +66 and its base := op3; 0 takes the fight's default.
void anim_cmd_speed_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDEF0, 0x801BDEF2);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        // The operands are unsigned here, so 1 to 255 can be set directly. Each 0 is replaced on
        // its own: op2 = 0 with op3 = 40 takes the default for +64 and 40 for +66.
        uint32_t scale = op2(rdram, a);
        if (scale == 0) scale = rd16(rdram, kRoundSpeedWord);
        wr16(rdram, o + kObjTimeScale, scale);
        // The base changes along with the current value, so later steps from the base count from
        // this new speed.
        wr16(rdram, o + kObjTimeScaleBase, scale);
        uint32_t speed = op3(rdram, a);
        if (speed == 0) speed = rd16(rdram, kRoundSpeedWord + 2);
        wr16(rdram, o + kObjAnimSpeed, speed);
        wr16(rdram, o + kObjAnimSpeedBase, speed);
    }
    DEDARA_CALL(0x801BDEF2, 0x801BCCA0, anim_script_step);
}

void anim_cmd_speed_adjust_if_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDF34, 0x801BDF44, 0x801BDF36);
    // Same gate as for the step from the base: the flag decides between running the body and
    // skipping its 4 bytes.
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & kFlagSpeed) == 0) goto pass;
    DEDARA_CALL(0x801BDF44, 0x801BDF44, anim_cmd_speed_adjust);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BDF36, 0x801BCCA4, anim_script_step_at);
}

// +64 += op2, +66 += op3 (signed steps).
void anim_cmd_speed_adjust(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDF44, 0x801BDF46);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        // Adds to the current value and not to the base, so repeated commands accumulate: two
        // steps of -8 from 100 leave 84, while the base keeps its old value.
        wr16(rdram, o + kObjTimeScale, rd16(rdram, o + kObjTimeScale) + static_cast<uint32_t>(op2s(rdram, a)));
        wr16(rdram, o + kObjAnimSpeed, rd16(rdram, o + kObjAnimSpeed) + static_cast<uint32_t>(op3s(rdram, a)));
    }
    DEDARA_CALL(0x801BDF46, 0x801BCCA0, anim_script_step);
}

void anim_cmd_both_speed_if_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDF68, 0x801BDF78, 0x801BDF6A);
    // Only the running object's flag is tested, although the body changes both fighters.
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & kFlagSpeed) == 0) goto pass;
    DEDARA_CALL(0x801BDF78, 0x801BDF78, anim_cmd_both_speed_from_base);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BDF6A, 0x801BCCA4, anim_script_step_at);
}

// Both fighters' pacing pairs from their bases, player 1 first.
void anim_cmd_both_speed_from_base(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDF78, 0x801BDF7A);
    // The records come from the slot numbers and not from fp, so the result does not depend on
    // which object runs the command. The same two steps are used for both, each added to that
    // fighter's own bases.
    for (uint32_t n = 0; n < 2; ++n) {
        speeds_from_base(rdram, slot_address(n), op2s(rdram, u32(ctx->a1)), op3s(rdram, u32(ctx->a1)));
    }
    DEDARA_CALL(0x801BDF7A, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_148(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDFB8, 0x801BDFBA);
    wr8(rdram, u32(ctx->fp) + kObjFadeMark, op2(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BDFBA, 0x801BCCA0, anim_script_step);
}

// The 2-byte form for storing 0; having no operand bytes, it moves a1 itself where
// anim_cmd_set_148 leaves that to the stepper.
void anim_cmd_clear_148(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDFC4, 0x801BDFC6);
    wr8(rdram, u32(ctx->fp) + kObjFadeMark, 0);
    advance(ctx, 2);
    DEDARA_CALL(0x801BDFC6, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_set_164(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE0AC, 0x801BE0AE);
    wr8(rdram, u32(ctx->fp) + kObjAttackImmunity, op2(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BE0AE, 0x801BCCA0, anim_script_step);
}

// The camera shake: position 0 of sequence op2.
void anim_cmd_set_fight_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE0B8, 0x801BE0BA);
    // Without this the new sequence would be entered at the position the last one had reached.
    wr8(rdram, kCameraShakePosition, 0);
    wr8(rdram, kCameraShakeSequence, op2(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BE0BA, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_82(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE0F4, 0x801BE0F6);
    // Bytes 2 and 3 are taken together as one halfword, so the value is not limited to 255.
    wr16(rdram, u32(ctx->fp) + kObjSecondStatusLevel, rd16(rdram, u32(ctx->a1) + 2));
    DEDARA_CALL(0x801BE0F6, 0x801BCCA0, anim_script_step);
}

// A 2-byte command: the object stands on the floor.
void anim_cmd_drop_to_floor(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7A0, 0x801BE7A2);
    {
        const uint32_t o = u32(ctx->fp);
        // Height minus height above the floor is the floor's own height: 0x900 with 0x300 above
        // the floor gives 0x600. The difference must be used before it is cleared on the next
        // step. The vertical velocity is not touched.
        wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) - rd32(rdram, o + kObjHeightAboveFloor));
        wr32(rdram, o + kObjHeightAboveFloor, 0);
        advance(ctx, 2);
    }
    DEDARA_CALL(0x801BE7A2, 0x801BCCA4, anim_script_step_at);
}

// --- Conditional jumps, waits and passes ----------------------------------------------------

void anim_cmd_jump_if_own_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7C8, 0x801BE7CC);
    // op2 is an offset into the object's own record, so the command can reach only its first 256
    // bytes.
    ctx->a2 = op2(rdram, u32(ctx->a1));
    DEDARA_CALL(0x801BE7CC, 0x801BE7CC, jump_if_byte_at_offset);
}

// Jumps to the word behind the 4-byte command when the byte at fp + a2 equals op3.
void jump_if_byte_at_offset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7CC, 0x801BE7CE);
    // a2 comes in as the offset and is overwritten with the byte found there. Because the offset
    // arrives in a register, an entry other than anim_cmd_jump_if_own_byte can supply one that
    // does not fit a byte.
    ctx->a2 = rd8(rdram, u32(ctx->fp) + u32(ctx->a2));
    ctx->a3 = op3(rdram, u32(ctx->a1));
    jump_or_pass(rdram, ctx, 4, ctx->a2 == ctx->a3);
    DEDARA_CALL(0x801BE7CE, 0x801BCCA4, anim_script_step_at);
}

// The 4-byte command without effect; a1 stays on it for anim_script_step.
void anim_cmd_nop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE7F4, 0x801BE7F6);
    DEDARA_CALL(0x801BE7F6, 0x801BCCA0, anim_script_step);
}

void anim_cmd_wait_ext60_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEAF8, 0x801BEAFC);
    // s4 keeps this object after the wait is over, so the choice also holds for later commands
    // that work on s4.
    ctx->s4 = ctx->fp;
    DEDARA_CALL(0x801BEAFC, 0x801BEAFC, wait_ext60_target);
}

// A 2-byte command: the script waits while the `player_ext` halfword +60 of s4 is set.
void wait_ext60_target(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEAFC, 0x801BEAFE, 0x801BEB06);
    // s4 has to be a fighter, since player_ext is found two strides in front of its record.
    ctx->a2 = rd16(rdram, u32(ctx->s4) - kFightObjectStride * 2 + kExtWait);
    if (ctx->a2 == 0) goto pass;
    // a1 is not moved while waiting, so the script is still at this command when it is taken up
    // again and the halfword is tested anew.
    ctx->a0 = 0;
    DEDARA_CALL(0x801BEAFE, 0x801BCCDC, anim_script_set_timer);
    return;
pass:
    advance(ctx, 2);
    DEDARA_CALL(0x801BEB06, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_wait_ext60_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEB14, 0x801BEB16);
    ctx->a2 = reg(kFightObjectStride * u32(ctx->gp));
    // Counts back from player 2's record: gp 0 gives slot 1 and gp 1 gives slot 0. That names the
    // opponent only when gp is 0 or 1.
    ctx->s4 = reg(slot_address(1) - u32(ctx->a2));
    DEDARA_CALL(0x801BEB16, 0x801BEAFC, wait_ext60_target);
}

// 2 bytes and a word: on behind the word when the fighter is out of health on its last
// bar, else the jump.
void anim_cmd_jump_health_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEF28, 0x801BEF2A, 0x801BEF32);
    {
        const uint32_t o = u32(ctx->fp);
        ctx->a2 = rd16(rdram, o + kObjHealth);
        const AnimCommandWord w = anim_command_word(u32(ctx->a1), 2);
        // a1 is put behind the word first, as the way on for a beaten fighter, and replaced by the
        // jump destination further down otherwise.
        ctx->a1 = reg(w.next);
        // Both parts are needed: with health at 0 but the last-bar byte still 0, the fighter has
        // another bar and the jump is taken.
        if (ctx->a2 == 0 && rd8(rdram, o + kObjLastBar) != 0) {
            ctx->a0 = rd8(rdram, w.next);
            goto fall_through;
        }
        ctx->a1 = reg(rd32(rdram, w.word));
    }
    DEDARA_CALL(0x801BEF2A, 0x801BCCA4, anim_script_step_at);
    return;
fall_through:
    DEDARA_CALL(0x801BEF32, 0x801BCCA8, anim_script_step_loaded);
}

void anim_cmd_rising_wait_if_opp_flag(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF124, 0x801BF126, 0x801BF12E);
    // The opponent's flag is tested here, not the object's own. When it is set, a1 stays on the
    // command because rising_close_wait reads the limits from op2 and op3.
    if ((rd8(rdram, other_fighter(u32(ctx->fp)) + kObjFlags) & kFlagRising) == 0) goto pass;
    DEDARA_CALL(0x801BF126, 0x801BF160, rising_close_wait);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BF12E, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_rising_wait_if_40_negative(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF154, 0x801BF160, 0x801BF156);
    // Reads the halfword as signed: -1 goes on to the wait test, while 0 and above skip the
    // command.
    if (rd16s(rdram, u32(ctx->fp) + kObjRamp) >= 0) goto pass;
    DEDARA_CALL(0x801BF160, 0x801BF160, rising_close_wait);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BF156, 0x801BCCA4, anim_script_step_at);
}

// The script waits while the object is low (op3 x 256 above the floor at most), rising,
// and near (op2 plus the margin of the opponent's handler number) an opponent on the floor.
void rising_close_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF160, 0x801BF162, 0x801BF16A);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        // The limit itself still waits: op3 = 2 allows heights up to 512, and 513 passes on.
        if (static_cast<int32_t>(op3(rdram, a) << 8) < rd32s(rdram, o + kObjHeightAboveFloor)) goto pass;
        // A positive velocity is upward, so an object at its highest point or falling no longer
        // waits.
        if (rd32s(rdram, o + kObjVerticalVelocity) <= 0) goto pass;
        const uint32_t other = other_fighter(o);
        if (rd32(rdram, other + kObjHeightAboveFloor) != 0) goto pass;
        // The distance is brought down to op2's unit before the margin is taken off. A distance of
        // 0x5000 gives 80; with a margin of 20 that leaves 60, so op2 = 60 waits and 59 passes. A
        // margin larger than the distance makes d negative, which waits for every op2.
        const int32_t d = (rd32s(rdram, kPairDistance) >> 8) -
                          static_cast<int32_t>(rd8(rdram, kDistanceMarginTable + rd8(rdram, other + kObjHandler)));
        if (static_cast<int32_t>(op2(rdram, a)) < d) goto pass;
        // One frame, with a1 still on this command, so all the conditions are checked again when
        // the script continues.
        ctx->a0 = kFrame;
    }
    DEDARA_CALL(0x801BF162, 0x801BCCD8, anim_script_tick);
    return;
pass:
    advance(ctx, 4);
    DEDARA_CALL(0x801BF16A, 0x801BCCA4, anim_script_step_at);
}

// Tails that other commands continue at: wait one frame, wait 48 frames.
void script_wait_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF1DC, 0x801BF1DE);
    // a1 is not changed here or in script_wait_48_frames: the command that ends at either tail
    // decides beforehand whether it is repeated or the next item follows.
    ctx->a0 = kFrame;
    DEDARA_CALL(0x801BF1DE, 0x801BCCD8, anim_script_tick);
}

void script_wait_48_frames(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEC94, 0x801BEC96);
    ctx->a0 = kWait48Frames;
    DEDARA_CALL(0x801BEC96, 0x801BCCD8, anim_script_tick);
}

// --- Targets, default speeds and fight values -----------------------------------------------

void anim_cmd_target_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEA84, 0x801BEA86);
    // Changes nothing in the object itself; its effect shows in later commands that read s4, until
    // another one picks a new target.
    ctx->s4 = ctx->fp;
    DEDARA_CALL(0x801BEA86, 0x801BCCA0, anim_script_step);
}

void anim_cmd_speed_defaults_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEA90, 0x801BEA92);
    ctx->s4 = ctx->fp;
    DEDARA_CALL(0x801BEA92, 0x801BEABC, speed_defaults_target);
}

void anim_cmd_speed_defaults_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEA9C, 0x801BEA9E);
    ctx->a2 = reg(kFightObjectStride * u32(ctx->gp));
    // As in the wait for the opponent, the target is counted back from slot 1, so gp must be a
    // fighter's slot. The product also stays behind in a2.
    ctx->s4 = reg(slot_address(1) - u32(ctx->a2));
    DEDARA_CALL(0x801BEA9E, 0x801BEABC, speed_defaults_target);
}

// Has the same result as anim_cmd_speed_defaults_self, but gets to the shared body through
// speed_defaults_target_op.
void anim_cmd_speed_defaults_self_op(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEAB4, 0x801BEAB8);
    ctx->s4 = ctx->fp;
    DEDARA_CALL(0x801BEAB8, 0x801BEAB8, speed_defaults_target_op);
}

// Adds no work of its own: an entry in front of speed_defaults_target, used by the two commands
// with the ending _op. s4 must be set before it.
void speed_defaults_target_op(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEAB8, 0x801BEABC);
    DEDARA_CALL(0x801BEABC, 0x801BEABC, speed_defaults_target);
}

// The pacing pair of s4 and its bases := the fight's defaults.
void speed_defaults_target(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEABC, 0x801BEABE);
    // One word carries both halfwords, so a single store fills +64 and +66 and another their bases
    // +76 and +78. These are the same defaults that anim_cmd_speed_set takes for a 0 operand.
    ctx->t6 = reg(rd32(rdram, kRoundSpeedWord));
    wr32(rdram, u32(ctx->s4) + kObjTimeScale, u32(ctx->t6));
    wr32(rdram, u32(ctx->s4) + kObjTimeScaleBase, u32(ctx->t6));
    DEDARA_CALL(0x801BEABE, 0x801BCCA0, anim_script_step);
}

void anim_cmd_speed_defaults_opponent_op(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEAE4, 0x801BEAE6);
    ctx->a2 = reg(kFightObjectStride * u32(ctx->gp));
    // Picks the opponent in the same way as anim_cmd_speed_defaults_opponent and differs only in
    // the entry it continues at.
    ctx->s4 = reg(slot_address(1) - u32(ctx->a2));
    DEDARA_CALL(0x801BEAE6, 0x801BEAB8, speed_defaults_target_op);
}

// A request pair from op2 (99: none), then the 4-byte form (op3 = 250) or a fade entry
// from op3 and the halfword behind it (6 bytes).
void func_801BEB28(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEB28, 0x801BEB2A);
    {
        const uint32_t a = u32(ctx->a1);
        ctx->a2 = op2(rdram, a);
        // With 99 both request bytes keep what they had, and the command can still carry a fade.
        if (u32(ctx->a2) != kRequestKeep) {
            // The lowest bit of op2 picks the fighter relative to the running one: 0 gives its own
            // slot, 1 the other. For op2 = 5 and gp = 1 the first byte is 1 ^ 1 = 0 and the second
            // 4 + 110 = 114.
            ctx->a3 = reg((u32(ctx->a2) & 1u) ^ u32(ctx->gp));
            ctx->a2 = reg((u32(ctx->a2) & 0xFEu) + kRequestBase);
            wr8(rdram, kCameraOverrideMode, u32(ctx->a3));
            wr8(rdram, kCloseupViewTimer, u32(ctx->a2));
        }
        ctx->a2 = op3(rdram, a);
        // op3 also decides the command's length. 250 ends it after 4 bytes with the brightness
        // untouched, which means 250 cannot be used as a brightness target; any other value means
        // a halfword follows.
        if (u32(ctx->a2) == kShortForm) {
            ctx->a1 = reg(a + 4);
        } else {
            // The fade starts from 0 whatever the brightness was before, with op3 as the value to
            // reach.
            wr8(rdram, kSceneBrightness, 0);
            wr8(rdram, kSceneBrightnessTarget, u32(ctx->a2));
            ctx->a2 = rd16(rdram, a + 4);
            // The halfword belongs to the command, so a1 has to pass it too or the stepper would
            // read it as the next item.
            ctx->a1 = reg(a + 6);
            wr16(rdram, kFadeEntryHalf, u32(ctx->a2));
        }
    }
    DEDARA_CALL(0x801BEB2A, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_set_move_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEF50, 0x801BEF52);
    wr8(rdram, kFightByte9DF8, op2(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BEF52, 0x801BCCA0, anim_script_step);
}

// Health += op3:op2 (op3 the signed high byte), at most full; not for a human's object of
// handler number 11.
void anim_cmd_health_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEF64, 0x801BEF66);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        // Handler number 11 is left out only while its CPU flag is 0; the same number with the
        // flag set gets the change like all others. The command is passed either way.
        if (rd8(rdram, o + kObjHandler) != kGuardedHandler || rd8(rdram, o + kObjCpuFlag) != 0) {
            // The low byte comes first and only the high byte is signed: op2 = 0x9C with op3 =
            // 0xFF is -256 + 156 = -100, so the same command also takes health away.
            const int32_t amount = op3s(rdram, a) * 256 + static_cast<int32_t>(op2(rdram, a));
            int32_t sum = static_cast<int32_t>(rd16(rdram, o + kObjHealth)) + amount;
            // Capped before the store: at 10 below full, an amount of 50 leaves full health and
            // not 40 more.
            if (sum >= static_cast<int32_t>(kFullHealth)) sum = static_cast<int32_t>(kFullHealth);
            wr16(rdram, o + kObjHealth, static_cast<uint32_t>(sum));
        }
    }
    DEDARA_CALL(0x801BEF66, 0x801BCCA0, anim_script_step);
}

// `attack_preset_flag` := 123 when op3 is 123, else 1.
void anim_cmd_set_marker_9224(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF04C, 0x801BF04E);
    ctx->a2 = op3(rdram, u32(ctx->a1));
    // Any other operand, 0 included, becomes 1, so this command cannot clear the flag. op2 is not
    // read.
    if (u32(ctx->a2) != kMarkerKeep) ctx->a2 = 1;
    wr8(rdram, kAttackPresetFlag, u32(ctx->a2));
    DEDARA_CALL(0x801BF04E, 0x801BCCA0, anim_script_step);
}

// Each line ties an address to its handler, and the address must equal the first number of that
// handler's DEDARA_PROLOGUE. Shared bodies and tails are listed as well as the commands, since
// they are entry points of their own.
DEDARA_REGISTER(kSectionFight, 0x801BD1C4, dedara::kSizeToNext, anim_cmd_hold_toward_target);
DEDARA_REGISTER(kSectionFight, 0x801BD23C, dedara::kSizeToNext, anim_cmd_set_motion);
DEDARA_REGISTER(kSectionFight, 0x801BD2A4, dedara::kSizeToNext, anim_cmd_loop_until_landing);
DEDARA_REGISTER(kSectionFight, 0x801BD2DC, dedara::kSizeToNext, anim_cmd_halve_40);
DEDARA_REGISTER(kSectionFight, 0x801BD2E8, dedara::kSizeToNext, anim_cmd_nop2);
DEDARA_REGISTER(kSectionFight, 0x801BD2F0, dedara::kSizeToNext, anim_cmd_draw_order);
DEDARA_REGISTER(kSectionFight, 0x801BD32C, dedara::kSizeToNext, anim_cmd_set_40_take_pair);
DEDARA_REGISTER(kSectionFight, 0x801BD334, dedara::kSizeToNext, set_40_take_pair);
DEDARA_REGISTER(kSectionFight, 0x801BD3F0, dedara::kSizeToNext, anim_cmd_face_fighters);
DEDARA_REGISTER(kSectionFight, 0x801BD3F4, dedara::kSizeToNext, anim_cmd_face_fighters2);
DEDARA_REGISTER(kSectionFight, 0x801BD444, dedara::kSizeToNext, anim_cmd_script_end);
DEDARA_REGISTER(kSectionFight, 0x801BD838, dedara::kSizeToNext, anim_cmd_nop2_tail);
DEDARA_REGISTER(kSectionFight, 0x801BD9C8, dedara::kSizeToNext, object_copy_position);
// Second entry into the same copy, 4 bytes further on, which skips the store of the handler
// number.
DEDARA_REGISTER(kSectionFight, 0x801BD9CC, dedara::kSizeToNext, object_copy_position_entry_801BD9CC);
DEDARA_REGISTER(kSectionFight, 0x801BDC5C, dedara::kSizeToNext, anim_cmd_opponent_reset);
DEDARA_REGISTER(kSectionFight, 0x801BDD50, dedara::kSizeToNext, anim_cmd_jump_if_flags_c0);
DEDARA_REGISTER(kSectionFight, 0x801BDD5C, dedara::kSizeToNext, anim_cmd_jump_if_flag_80);
DEDARA_REGISTER(kSectionFight, 0x801BDD64, dedara::kSizeToNext, anim_jump_if_a0);
DEDARA_REGISTER(kSectionFight, 0x801BDD78, dedara::kSizeToNext, anim_script_resume);
DEDARA_REGISTER(kSectionFight, 0x801BDD80, dedara::kSizeToNext, anim_cmd_jump_if_146_ge_300);
DEDARA_REGISTER(kSectionFight, 0x801BDE9C, dedara::kSizeToNext, anim_cmd_jump_if_146_ge_70);
DEDARA_REGISTER(kSectionFight, 0x801BDEBC, dedara::kSizeToNext, anim_cmd_speed_from_base_if_flag);
DEDARA_REGISTER(kSectionFight, 0x801BDECC, dedara::kSizeToNext, anim_cmd_speed_from_base);
DEDARA_REGISTER(kSectionFight, 0x801BDEF0, dedara::kSizeToNext, anim_cmd_speed_set);
DEDARA_REGISTER(kSectionFight, 0x801BDF34, dedara::kSizeToNext, anim_cmd_speed_adjust_if_flag);
DEDARA_REGISTER(kSectionFight, 0x801BDF44, dedara::kSizeToNext, anim_cmd_speed_adjust);
DEDARA_REGISTER(kSectionFight, 0x801BDF68, dedara::kSizeToNext, anim_cmd_both_speed_if_flag);
DEDARA_REGISTER(kSectionFight, 0x801BDF78, dedara::kSizeToNext, anim_cmd_both_speed_from_base);
DEDARA_REGISTER(kSectionFight, 0x801BDFB8, dedara::kSizeToNext, anim_cmd_set_148);
DEDARA_REGISTER(kSectionFight, 0x801BDFC4, dedara::kSizeToNext, anim_cmd_clear_148);
DEDARA_REGISTER(kSectionFight, 0x801BE0AC, dedara::kSizeToNext, anim_cmd_set_164);
DEDARA_REGISTER(kSectionFight, 0x801BE0B8, dedara::kSizeToNext, anim_cmd_set_fight_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE0F4, dedara::kSizeToNext, anim_cmd_set_82);
DEDARA_REGISTER(kSectionFight, 0x801BE7A0, dedara::kSizeToNext, anim_cmd_drop_to_floor);
DEDARA_REGISTER(kSectionFight, 0x801BE7C8, dedara::kSizeToNext, anim_cmd_jump_if_own_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE7CC, dedara::kSizeToNext, jump_if_byte_at_offset);
DEDARA_REGISTER(kSectionFight, 0x801BE7F4, dedara::kSizeToNext, anim_cmd_nop);
DEDARA_REGISTER(kSectionFight, 0x801BEA84, dedara::kSizeToNext, anim_cmd_target_self);
DEDARA_REGISTER(kSectionFight, 0x801BEA90, dedara::kSizeToNext, anim_cmd_speed_defaults_self);
DEDARA_REGISTER(kSectionFight, 0x801BEA9C, dedara::kSizeToNext, anim_cmd_speed_defaults_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BEAB4, dedara::kSizeToNext, anim_cmd_speed_defaults_self_op);
DEDARA_REGISTER(kSectionFight, 0x801BEAB8, dedara::kSizeToNext, speed_defaults_target_op);
DEDARA_REGISTER(kSectionFight, 0x801BEABC, dedara::kSizeToNext, speed_defaults_target);
DEDARA_REGISTER(kSectionFight, 0x801BEAE4, dedara::kSizeToNext, anim_cmd_speed_defaults_opponent_op);
DEDARA_REGISTER(kSectionFight, 0x801BEAF8, dedara::kSizeToNext, anim_cmd_wait_ext60_self);
DEDARA_REGISTER(kSectionFight, 0x801BEAFC, dedara::kSizeToNext, wait_ext60_target);
DEDARA_REGISTER(kSectionFight, 0x801BEB14, dedara::kSizeToNext, anim_cmd_wait_ext60_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BEB28, dedara::kSizeToNext, func_801BEB28);
DEDARA_REGISTER(kSectionFight, 0x801BEC94, dedara::kSizeToNext, script_wait_48_frames);
DEDARA_REGISTER(kSectionFight, 0x801BEF28, dedara::kSizeToNext, anim_cmd_jump_health_check);
DEDARA_REGISTER(kSectionFight, 0x801BEF50, dedara::kSizeToNext, anim_cmd_set_move_byte);
DEDARA_REGISTER(kSectionFight, 0x801BEF64, dedara::kSizeToNext, anim_cmd_health_add);
DEDARA_REGISTER(kSectionFight, 0x801BF04C, dedara::kSizeToNext, anim_cmd_set_marker_9224);
DEDARA_REGISTER(kSectionFight, 0x801BF124, dedara::kSizeToNext, anim_cmd_rising_wait_if_opp_flag);
DEDARA_REGISTER(kSectionFight, 0x801BF154, dedara::kSizeToNext, anim_cmd_rising_wait_if_40_negative);
DEDARA_REGISTER(kSectionFight, 0x801BF160, dedara::kSizeToNext, rising_close_wait);
DEDARA_REGISTER(kSectionFight, 0x801BF1DC, dedara::kSizeToNext, script_wait_frame);

}  // namespace bmk::translated
