// The attack-window commands: a move's script opens a window of a kind (a3: 1, 64, 128 or
// 192), a value and a length in frames in the first three bytes of the fighter's
// `player_ext`, where collision finds them; when the flag byte +44 already carries the
// kind's bits the fighter takes a status instead. The 6-byte forms (t2 = 2) also write the
// status parameter bytes. Every path goes on behind the command.
#include "fight_kit.h"
#include "translated/fight/anim.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

using fight_ram::kObjFlags;
using fight_ram::kExtStatusKindCopy;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjStatusLevel;   // halfwords +80 and +82
using fight_ram::kObjStatusKind;
using fight_ram::kObjSavedHandler;
using fight_ram::kExtWindowKind;
using fight_ram::kExtWindowValue;
using fight_ram::kExtWindowLength;
using fight_ram::kExtStatusParam;
using fight_ram::kExtWindowLock;  // signed: negative while no window may open
constexpr uint32_t kStatusLevel = 63u;
constexpr uint32_t kLongForm = 2u;

uint32_t op2(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->a1) + 2); }
uint32_t op3(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->a1) + 3); }
uint32_t op5(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->a1) + 5); }

}  // namespace

// The commands: t2 = the extra length, then the kind's entry.
void anim_cmd_attack_window_40_long(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF1E4, 0x801BF1E6);
    ctx->t2 = kLongForm;
    DEDARA_CALL(0x801BF1E6, 0x801BF1F0, attack_window_40_entry);
}

void anim_cmd_attack_window_40(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF1EC, 0x801BF1F0);
    ctx->t2 = 0;
    DEDARA_CALL(0x801BF1F0, 0x801BF1F0, attack_window_40_entry);
}

void attack_window_40_entry(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF1F0, 0x801BF1F2);
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjFlags);
    ctx->a3 = 64;
    DEDARA_CALL(0x801BF1F2, 0x801BF23C, attack_window_gate);
}

void anim_cmd_attack_window_c0_long(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF1FC, 0x801BF1FE);
    ctx->t2 = kLongForm;
    DEDARA_CALL(0x801BF1FE, 0x801BF208, attack_window_c0_entry);
}

void anim_cmd_attack_window_c0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF204, 0x801BF208);
    ctx->t2 = 0;
    DEDARA_CALL(0x801BF208, 0x801BF208, attack_window_c0_entry);
}

void attack_window_c0_entry(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF208, 0x801BF20A);
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjFlags);
    ctx->a3 = 192;
    DEDARA_CALL(0x801BF20A, 0x801BF23C, attack_window_gate);
}

void anim_cmd_attack_window_01_long(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF214, 0x801BF216);
    ctx->t2 = kLongForm;
    DEDARA_CALL(0x801BF216, 0x801BF220, attack_window_01_entry);
}

void anim_cmd_attack_window_01(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF21C, 0x801BF220);
    ctx->t2 = 0;
    DEDARA_CALL(0x801BF220, 0x801BF220, attack_window_01_entry);
}

// Kind 1 has no gate.
void attack_window_01_entry(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF220, 0x801BF222);
    ctx->a3 = 1;
    DEDARA_CALL(0x801BF222, 0x801BF2BC, attack_window_store);
}

void anim_cmd_attack_window_80_long(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF228, 0x801BF22A);
    ctx->t2 = kLongForm;
    DEDARA_CALL(0x801BF22A, 0x801BF234, attack_window_80_entry);
}

void anim_cmd_attack_window_80(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF230, 0x801BF234);
    ctx->t2 = 0;
    DEDARA_CALL(0x801BF234, 0x801BF234, attack_window_80_entry);
}

void attack_window_80_entry(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF234, 0x801BF23C);
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjFlags);
    ctx->a3 = 128;
    DEDARA_CALL(0x801BF23C, 0x801BF23C, attack_window_gate);
}

// a0 = the flag byte, a3 = the kind: the window's length is closed first; with the window
// lock negative the command is passed; without the kind's bits in the flags the window
// opens; with them the fighter takes status op2 (not while transformed or in an end stage,
// which clear the status kind instead).
void attack_window_gate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF23C, 0x801BF23E, 0x801BF246, 0x801BF24E);
    {
        const uint32_t o = u32(ctx->fp);
        ctx->a2 = rd8s(rdram, ext_of(o) + kExtWindowLock);
        wr8(rdram, ext_of(o) + kExtWindowLength, 0);
        if (static_cast<int32_t>(ctx->a2) < 0) goto pass;
        ctx->a0 = reg(u32(ctx->a0) & u32(ctx->a3));
        if (ctx->a0 == 0) goto store;
        if (rd8(rdram, o + kObjSavedHandler) != 0 || rd16(rdram, kSpecialStateValue) != 0) {
            wr8(rdram, o + kObjStatusKind, 0);
            goto pass;
        }
        wr16(rdram, o + kObjStatusLevel, kStatusLevel);
        wr16(rdram, o + kObjSecondStatusLevel, kStatusLevel);
        wr8(rdram, o + kObjStatusKind, op2(rdram, ctx));
        ctx->t0 = 0;
        if (u32(ctx->t2) != 0) {
            wr8(rdram, ext_of(o) + kExtStatusKindCopy, op2(rdram, ctx));
            wr8(rdram, ext_of(o) + kExtStatusParam, op5(rdram, ctx));
            ctx->a1 = reg(u32(ctx->a1) + kLongForm);
        }
    }
    DEDARA_CALL(0x801BF23E, 0x801BCCA0, anim_script_step);
    return;
pass:
    DEDARA_CALL(0x801BF246, 0x801BF278, attack_window_pass);
    return;
store:
    DEDARA_CALL(0x801BF24E, 0x801BF2BC, attack_window_store);
}

void attack_window_pass(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF278, 0x801BF27A);
    ctx->a1 = reg(u32(ctx->a1) + u32(ctx->t2));
    DEDARA_CALL(0x801BF27A, 0x801BCCA0, anim_script_step);
}

// a3 = the kind: kind, value op2 and length op3 x 256 / the animation speed (-1 at speed
// 0, the low byte kept); length 0 opens nothing.
void attack_window_store(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF2BC, 0x801BF2BE, 0x801BF2C6);
    {
        const uint32_t o = u32(ctx->fp);
        ctx->t0 = op3(rdram, ctx);
        if (ctx->t0 == 0) goto pass;
        ctx->a2 = rd16s(rdram, o + kObjAnimSpeed);
        wr8(rdram, ext_of(o) + kExtWindowKind, u32(ctx->a3));
        dedara::mips_div(ctx, reg(u32(ctx->t0) << 8), ctx->a2);
        ctx->t0 = ctx->lo;
        ctx->a0 = op2(rdram, ctx);
        wr8(rdram, ext_of(o) + kExtWindowLength, u32(ctx->t0));
        wr8(rdram, ext_of(o) + kExtWindowValue, u32(ctx->a0));
        if (u32(ctx->t2) != 0) {
            ctx->a2 = op5(rdram, ctx);
            wr8(rdram, ext_of(o) + kExtStatusKindCopy, u32(ctx->a0));
            ctx->a1 = reg(u32(ctx->a1) + kLongForm);
            wr8(rdram, ext_of(o) + kExtStatusParam, u32(ctx->a2));
        }
    }
    DEDARA_CALL(0x801BF2BE, 0x801BCCA0, anim_script_step);
    return;
pass:
    DEDARA_CALL(0x801BF2C6, 0x801BF278, attack_window_pass);
}

DEDARA_REGISTER(kSectionFight, 0x801BF1E4, dedara::kSizeToNext, anim_cmd_attack_window_40_long);
DEDARA_REGISTER(kSectionFight, 0x801BF1EC, dedara::kSizeToNext, anim_cmd_attack_window_40);
DEDARA_REGISTER(kSectionFight, 0x801BF1F0, dedara::kSizeToNext, attack_window_40_entry);
DEDARA_REGISTER(kSectionFight, 0x801BF1FC, dedara::kSizeToNext, anim_cmd_attack_window_c0_long);
DEDARA_REGISTER(kSectionFight, 0x801BF204, dedara::kSizeToNext, anim_cmd_attack_window_c0);
DEDARA_REGISTER(kSectionFight, 0x801BF208, dedara::kSizeToNext, attack_window_c0_entry);
DEDARA_REGISTER(kSectionFight, 0x801BF214, dedara::kSizeToNext, anim_cmd_attack_window_01_long);
DEDARA_REGISTER(kSectionFight, 0x801BF21C, dedara::kSizeToNext, anim_cmd_attack_window_01);
DEDARA_REGISTER(kSectionFight, 0x801BF220, dedara::kSizeToNext, attack_window_01_entry);
DEDARA_REGISTER(kSectionFight, 0x801BF228, dedara::kSizeToNext, anim_cmd_attack_window_80_long);
DEDARA_REGISTER(kSectionFight, 0x801BF230, dedara::kSizeToNext, anim_cmd_attack_window_80);
DEDARA_REGISTER(kSectionFight, 0x801BF234, dedara::kSizeToNext, attack_window_80_entry);
DEDARA_REGISTER(kSectionFight, 0x801BF23C, dedara::kSizeToNext, attack_window_gate);
DEDARA_REGISTER(kSectionFight, 0x801BF278, dedara::kSizeToNext, attack_window_pass);
DEDARA_REGISTER(kSectionFight, 0x801BF2BC, dedara::kSizeToNext, attack_window_store);

}  // namespace bmk::translated
