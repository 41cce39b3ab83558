// Animation-script commands that set fields, the vertical velocity and the move-accept
// masks, that jump within the script, and that put attack entries into the shared list
// for collision. Each handler gets a1 = the command's address and carries on at one of the
// stepper's entries.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

using fight_ram::kObjHeightAboveFloor;  // signed word
using fight_ram::kObjStatusLevel;  // halfword: moves started on press
using fight_ram::kObjSecondStatusLevel;  // halfword: moves started on release
using fight_ram::kObjHoldCondition;  // word cleared by command 12
using fight_ram::kObjBodyClass;  // the one field command 1 writes as a byte
using fight_ram::kExtPendingScript;  // `player_ext` word cleared by command 12
using fight_ram::kObjOwner;  // byte: for handler 18, the fighter it belongs to
using fight_ram::kObjMoveClass;  // byte collision reads, from +184
using fight_ram::kObjStateEntryByte;  // byte
using fight_ram::kObjVoiceEntry;  // a word here: the attack entry made last
constexpr uint32_t kOwnedObject = 18u;           // handler number of an object that belongs to a fighter
constexpr uint32_t kNearFloor = 256u;
constexpr uint32_t kMirrorFrom = 256u;           // masks from here on have their direction pair mirrored
constexpr uint32_t kDirectionPair = 0x300u;
constexpr uint32_t kAttackEntryCount = 32u;
constexpr uint32_t kCountdownRestart = 40u;
constexpr uint32_t kNormalSpeed = 256u;
constexpr uint32_t kShapeSecondBias = 63u;
using fight_ram::kObjMoveByte;  // command 18 writes it only while below 3
constexpr uint32_t kByteFieldLimit = 3u;
using fight_ram::kObjRecoveryFlags;  // command 18 writes these two as halfwords
using fight_ram::kObjGravity;

uint32_t op2(const uint8_t* rdram, uint32_t a) { return rd8(rdram, a + 2); }
uint32_t op3(const uint8_t* rdram, uint32_t a) { return rd8(rdram, a + 3); }
// The operand bytes as one halfword, op2 the high byte.
uint32_t op_half(const uint8_t* rdram, uint32_t a) { return op2(rdram, a) << 8 | op3(rdram, a); }

// The vertical velocity of commands 2 and 14: op3 the signed high byte, op2 the low byte.
uint32_t velocity(const uint8_t* rdram, uint32_t a) {
    return static_cast<uint32_t>(rd8s(rdram, a + 3) * 256 + static_cast<int32_t>(op2(rdram, a)));
}

// The halfword field at `offset` of the 256-byte record at `record`: op3 zero-extended. An
// odd offset takes the two bytes there, high byte first, but never the byte past the
// record's end.
void store_half_field(uint8_t* rdram, uint32_t record, uint32_t offset, uint32_t value) {
    const uint32_t at = record + offset;
    if ((at & 1u) == 0) {
        wr16(rdram, at, value);
        return;
    }
    wr8(rdram, at, value >> 8);
    if (offset + 1 < kFightObjectStride) wr8(rdram, at + 1, value);
}

}  // namespace

// Commands 2 and 14: the vertical velocity op3:op2 (op3 the signed high byte); command 2
// only near the floor (height below 256, a negative one included).
void anim_cmd_vspeed_near_floor(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCCF4, 0x801BCCF6);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        if (rd32s(rdram, o + kObjHeightAboveFloor) < static_cast<int32_t>(kNearFloor)) {
            wr32(rdram, o + kObjVerticalVelocity, velocity(rdram, a));
        }
    }
    DEDARA_CALL(0x801BCCF6, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_vspeed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCD04, 0x801BCD06);
    {
        const uint32_t a = u32(ctx->a1);
        wr32(rdram, u32(ctx->fp) + kObjVerticalVelocity, velocity(rdram, a));
    }
    DEDARA_CALL(0x801BCD06, 0x801BCCA0, anim_script_step);
}

// Command 1: field op2 (or a2 from the inner entry) := op3. Offset 44 is the flag byte
// with its latch cleared, offset 192 a byte, any other a halfword.
static void anim_cmd_set_field_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BCD20, 0x801BCD22, 0,
        0x801BCD24, 0x801BCD22, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BCD22);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        if (own == 0x801BCD20u) ctx->a2 = op2(rdram, a);
        const uint32_t field = u32(ctx->a2);
        const uint32_t value = op3(rdram, a);
        if (field == kObjFlags) {
            wr16(rdram, o + kObjFlags, value << 8);
        } else if (field == kObjBodyClass) {
            wr8(rdram, o + kObjBodyClass, value);
        } else {
            store_half_field(rdram, o, field, value);
        }
    }
    DEDARA_CALL(0x801BCD22, 0x801BCCA0, anim_script_step);
}

void anim_cmd_set_field(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_set_field_from(rdram, ctx, 0x801BCD20); }
void anim_cmd_set_field_at(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_set_field_from(rdram, ctx, 0x801BCD24); }

// The byte +141 := op3 while it is below 3 (a3 = its value); else the command is passed.
void set_byte_141_if_low(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD390, 0x801BD392, 0x801BD39A);
    if (static_cast<int32_t>(u32(ctx->a3)) >= static_cast<int32_t>(kByteFieldLimit)) goto pass;
    wr8(rdram, u32(ctx->fp) + kObjMoveByte, op3(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BD392, 0x801BCCA0, anim_script_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BD39A, 0x801BCCA4, anim_script_step_at);
}

// Command 18: the byte at op2 := op3; offset 141 only while low, offsets 46 and 60 as
// halfwords through command 1's store.
void anim_cmd_set_byte_field(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD3A4, 0x801BD3A6, 0x801BD3AE, 0x801BD3B6);
    ctx->a2 = op2(rdram, u32(ctx->a1));
    if (u32(ctx->a2) == kObjMoveByte) goto limited;
    if (u32(ctx->a2) == kObjRecoveryFlags || u32(ctx->a2) == kObjGravity) goto half;
    wr8(rdram, u32(ctx->fp) + u32(ctx->a2), op3(rdram, u32(ctx->a1)));
    DEDARA_CALL(0x801BD3A6, 0x801BCCA0, anim_script_step);
    return;
limited:
    ctx->a3 = rd8(rdram, u32(ctx->fp) + kObjMoveByte);
    DEDARA_CALL(0x801BD3AE, 0x801BD390, set_byte_141_if_low);
    return;
half:
    DEDARA_CALL(0x801BD3B6, 0x801BCD24, anim_cmd_set_field_at);
}

// The `player_ext` byte op2 := op3.
void anim_cmd_set_ext_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD3DC, 0x801BD3DE);
    {
        const uint32_t a = u32(ctx->a1);
        wr8(rdram, u32(ctx->fp) - kFightObjectStride * 2 + op2(rdram, a), op3(rdram, a));
    }
    DEDARA_CALL(0x801BD3DE, 0x801BCCA0, anim_script_step);
}

// The `player_ext` halfword op2 := op3.
void anim_cmd_set_player_field(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCD78, 0x801BCD7A);
    {
        const uint32_t a = u32(ctx->a1);
        store_half_field(rdram, u32(ctx->fp) - kFightObjectStride * 2, op2(rdram, a), op3(rdram, a));
    }
    DEDARA_CALL(0x801BCD7A, 0x801BCCA0, anim_script_step);
}

// Commands 5 and 13: jump to the command's word when a button of the mask op2:op3 is held.
// A fighter facing the other way has the horizontal direction pair of the mask mirrored.
void anim_cmd_jump_if_held(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCF80, 0x801BCF82);
    {
        const uint32_t a = u32(ctx->a1);
        uint32_t mask = op_half(rdram, a);
        if (mask >= kMirrorFrom && rd8s(rdram, u32(ctx->fp) + kObjFacing) < 0) mask ^= kDirectionPair;
        const AnimCommandWord target = anim_command_word(a, 4);
        const bool held = (rd16(rdram, u32(ctx->k1)) & mask) != 0;
        ctx->a1 = reg(held ? rd32(rdram, target.word) : target.next);
    }
    DEDARA_CALL(0x801BCF82, 0x801BCCA4, anim_script_step_at);
}

// Command 6: both move-accept masks := op2:op3.
void anim_cmd_set_accept_masks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCFC4, 0x801BCFC6);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t mask = op_half(rdram, u32(ctx->a1));
        wr16(rdram, o + kObjStatusLevel, mask);
        wr16(rdram, o + kObjSecondStatusLevel, mask);
    }
    DEDARA_CALL(0x801BCFC6, 0x801BCCA0, anim_script_step);
}

// Command 12: the move words cleared, then the jump of command 7.
void anim_cmd_clear_and_jump(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCFD4, 0x801BCFDC);
    {
        const uint32_t o = u32(ctx->fp);
        wr32(rdram, o + kObjHoldCondition, 0);
        wr32(rdram, o - kFightObjectStride * 2 + kExtPendingScript, 0);
    }
    DEDARA_CALL(0x801BCFDC, 0x801BCFDC, anim_cmd_jump);
}

// Command 7: on at the command's word (which overlaps the command's own bytes when the
// command lies 2 past a 4-byte boundary).
void anim_cmd_jump(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BCFDC, 0x801BCFDE);
    {
        ctx->a1 = reg(rd32(rdram, anim_command_word(u32(ctx->a1), 2).word));
    }
    DEDARA_CALL(0x801BCFDE, 0x801BCCA4, anim_script_step_at);
}

// The attack commands: the first free attack entry takes the object's slots, the lifetime
// op2 (shortened at speed factors above normal), the attack byte op3 and four shape
// points; with every entry in use nothing is made. The script goes on behind the command.
static void anim_cmd_attack_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BCE6C, 0x801BCE6E, 0,
        0x801BCE7C, 0x801BCE6E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BCE6E);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t a = u32(ctx->a1);
        uint32_t shape = a + 4;
        uint32_t next = a + 12;
        if (own == 0x801BCE6Cu) {
            wr8(rdram, kAttackPresetFlag, 1);
            shape = kAttackShapePreset;
            next = a + 4;
        }
        uint32_t e = kAttackEntries;
        for (uint32_t i = 0; i < kAttackEntryCount && rd8(rdram, e + kAttackActive) != 0; ++i) e += kAttackEntrySize;
        if (e != kAttackEntries + kAttackEntriesBytes) {
            if (rd8(rdram, collision_ram::kCollisionCountdown) != 0) {
                wr8(rdram, collision_ram::kCollisionCountdown, kCountdownRestart);
            }
            const uint32_t slot = (o - kFightObject) >> 8;
            wr8(rdram, e + kAttackOwner, slot);
            wr32(rdram, o + kObjVoiceEntry, e);
            wr8(rdram, e + 1, rd8(rdram, o + kObjHandler) == kOwnedObject ? rd8(rdram, o + kObjOwner) : slot);
            uint32_t lifetime = op2(rdram, a);
            if (rd16(rdram, o + kObjTimeScale) > kNormalSpeed) {
                lifetime -= lifetime >> 2;
                if (lifetime == 0) lifetime = 1;
            }
            wr8(rdram, e + kAttackActive, lifetime);
            wr8(rdram, e + 3, op3(rdram, a));
            for (uint32_t i = 0; i < 8; i += 2) {
                wr8(rdram, e + 4 + i, rd8(rdram, shape + i));
                wr8(rdram, e + 5 + i, rd8(rdram, shape + i + 1) + kShapeSecondBias);
            }
            wr8(rdram, o + kObjMoveClass, rd8(rdram, o + kObjStateEntryByte));
        }
        ctx->a1 = reg(next);
    }
    DEDARA_CALL(0x801BCE6E, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_attack_preset(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_attack_from(rdram, ctx, 0x801BCE6C); }
void anim_cmd_attack(uint8_t* rdram, DedaraContext* ctx) { anim_cmd_attack_from(rdram, ctx, 0x801BCE7C); }

DEDARA_REGISTER(kSectionFight, 0x801BCCF4, dedara::kSizeToNext, anim_cmd_vspeed_near_floor);
DEDARA_REGISTER(kSectionFight, 0x801BCD04, dedara::kSizeToNext, anim_cmd_set_vspeed);
DEDARA_REGISTER(kSectionFight, 0x801BCD20, dedara::kSizeToNext, anim_cmd_set_field);
DEDARA_REGISTER(kSectionFight, 0x801BCD24, dedara::kSizeToNext, anim_cmd_set_field_at);
DEDARA_REGISTER(kSectionFight, 0x801BCD78, dedara::kSizeToNext, anim_cmd_set_player_field);
DEDARA_REGISTER(kSectionFight, 0x801BCE6C, dedara::kSizeToNext, anim_cmd_attack_preset);
DEDARA_REGISTER(kSectionFight, 0x801BCE7C, dedara::kSizeToNext, anim_cmd_attack);
DEDARA_REGISTER(kSectionFight, 0x801BD390, dedara::kSizeToNext, set_byte_141_if_low);
DEDARA_REGISTER(kSectionFight, 0x801BD3A4, dedara::kSizeToNext, anim_cmd_set_byte_field);
DEDARA_REGISTER(kSectionFight, 0x801BD3DC, dedara::kSizeToNext, anim_cmd_set_ext_byte);
DEDARA_REGISTER(kSectionFight, 0x801BCF80, dedara::kSizeToNext, anim_cmd_jump_if_held);
DEDARA_REGISTER(kSectionFight, 0x801BCFC4, dedara::kSizeToNext, anim_cmd_set_accept_masks);
DEDARA_REGISTER(kSectionFight, 0x801BCFD4, dedara::kSizeToNext, anim_cmd_clear_and_jump);
DEDARA_REGISTER(kSectionFight, 0x801BCFDC, dedara::kSizeToNext, anim_cmd_jump);

}  // namespace bmk::translated
