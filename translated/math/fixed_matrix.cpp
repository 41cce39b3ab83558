// Conversions between the float matrix and the display lists' fixed-point matrix, and the
// fixed-point wrappers that build a float matrix in their frame and convert it.
#include "translated/math/fixed_matrix.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/math/float_matrix.h"
#include "translated/math/lookat.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace math_detail;
using dedara::lw;
using dedara::lwc1;
using dedara::sw;

namespace {

// v * 65536 truncated toward zero; out of range and NaN give 0x80000000.
int32_t to_fixed(float v) {
    const float p = v * 65536.0f;
    // NaN fails both comparisons and falls through. The upper test is strict because 2147483648 is
    // one past the largest int32_t, and the check has to come before the cast, which is undefined
    // for values outside the range.
    if (p >= -2147483648.0f && p < 2147483648.0f) return static_cast<int32_t>(p);
    return INT32_MIN;
}

// Wrapper frame set-up: m kept at sp + scratch - 8, `words` stack arguments copied from
// the caller's sp+16 onward to the same offsets of the new frame, a0 = scratch.
void wrapper_enter(uint8_t* rdram, DedaraContext* ctx, int frame, int scratch, int words) {
    // sp drops first, so the caller's stack arguments are then found from sp + frame + 16. A
    // wrapper's sizes must leave 64 bytes for the matrix at scratch and keep the saved m clear of
    // the copied words, which end at 16 + 4 * words.
    ctx->sp -= frame;
    sw(rdram, ctx->sp + scratch - 8, ctx->a0);
    for (int w = 0; w < words; ++w) sw(rdram, ctx->sp + 16 + 4 * w, lw(rdram, ctx->sp + frame + 16 + 4 * w));
    // Only a0 is replaced; a1 to a3 reach the float builder as the caller set them.
    ctx->a0 = ctx->sp + scratch;
}

// Arguments of the conversion: a0 = scratch, a1 = m.
void wrapper_convert_args(uint8_t* rdram, DedaraContext* ctx, int scratch) {
    // Both registers are set again because the builder that ran in between may have changed them,
    // which is why m was kept in the frame.
    ctx->a0 = ctx->sp + scratch;
    ctx->a1 = lw(rdram, ctx->sp + scratch - 8);
}

}  // namespace

// The first 32 bytes of the result take the high halves of the 16.16 entries and the last 32 the
// low halves, two entries to a word. The pair 1.5 and -0.25 is 0x00018000 and 0xFFFFC000, stored
// as 0x0001FFFF and 0x8000C000.
void mtx_f_to_fixed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037080);
    const int64_t mf = addr_of(ctx->a0);
    const int64_t m = addr_of(ctx->a1);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Kept unsigned so that e2 >> 16 brings in zeros; a signed negative e2 would set all
            // the bits of e1's half of the word.
            const uint32_t e1 = static_cast<uint32_t>(to_fixed(get_entry(rdram, mf, i, 2 * k)));
            const uint32_t e2 = static_cast<uint32_t>(to_fixed(get_entry(rdram, mf, i, 2 * k + 1)));
            sw(rdram, m + 8 * i + 4 * k, (e1 & 0xFFFF0000u) | (e2 >> 16));
            sw(rdram, m + 32 + 8 * i + 4 * k, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}

// 16-byte frame: each pair's values pass through sp+4 (first) and sp+0 (second).
void mtx_fixed_to_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037238);
    const int64_t mf = addr_of(ctx->a0);
    const int64_t m = addr_of(ctx->a1);
    const int64_t frame = ctx->sp - 16;
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 2; ++k) {
            const uint32_t iw = dedara::lwu(rdram, m + 8 * i + 4 * k);
            const uint32_t fw = dedara::lwu(rdram, m + 32 + 8 * i + 4 * k);
            // Joins the halves again: words 0x0001FFFF and 0x8000C000 give back 0x00018000 and
            // 0xFFFFC000.
            sw(rdram, frame + 4, (iw & 0xFFFF0000u) | (fw >> 16));
            sw(rdram, frame + 0, (iw << 16) | (fw & 0xFFFFu));
            // Read back as signed, so 0xFFFFC000 becomes -16384 and then -0.25.
            const int32_t e1 = lw(rdram, frame + 4);
            const int32_t e2 = lw(rdram, frame + 0);
            // A float holds 24 significant bits, so an entry that needs more is rounded by the
            // cast; dividing by 65536 adds no further error.
            set_entry(rdram, mf, i, 2 * k, static_cast<float>(e1) / 65536.0f);
            set_entry(rdram, mf, i, 2 * k + 1, static_cast<float>(e2) / 65536.0f);
        }
    }
}

// The wrappers below share this pattern: build a float matrix in the scratch area, convert it into
// m, restore sp. The first number of each DEDARA_CALL also stands in the function's
// DEDARA_PROLOGUE list, so the two must change together.
void mtx_ident(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037208, 0x8003720A, 0x80037212);
    wrapper_enter(rdram, ctx, 88, 24, 0);
    DEDARA_CALL(0x8003720A, 0x80037180, mtx_ident_f);
    wrapper_convert_args(rdram, ctx, 24);
    DEDARA_CALL(0x80037212, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 88;
}

// Builds the identity itself and stores the translation; x, y, z wait at sp+16 .. sp+24.
void mtx_translate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800337C8, 0x800337CA, 0x800337D2);
    wrapper_enter(rdram, ctx, 104, 40, 0);
    // Parked in the frame because the call to mtx_ident_f may change a1 to a3.
    sw(rdram, ctx->sp + 16, ctx->a1);
    sw(rdram, ctx->sp + 20, ctx->a2);
    sw(rdram, ctx->sp + 24, ctx->a3);
    DEDARA_CALL(0x800337CA, 0x80037180, mtx_ident_f);
    // Row 3 takes the translation. The values move as raw words, so their float bits stay
    // unchanged, and entry (3, 3) keeps the 1 of the identity.
    sw(rdram, entry_addr(ctx->sp + 40, 3, 0), lw(rdram, ctx->sp + 16));
    sw(rdram, entry_addr(ctx->sp + 40, 3, 1), lw(rdram, ctx->sp + 20));
    sw(rdram, entry_addr(ctx->sp + 40, 3, 2), lw(rdram, ctx->sp + 24));
    wrapper_convert_args(rdram, ctx, 40);
    DEDARA_CALL(0x800337D2, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 104;
}

void mtx_scale(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033F24, 0x80033F26, 0x80033F2E);
    wrapper_enter(rdram, ctx, 88, 24, 0);
    DEDARA_CALL(0x80033F26, 0x80033ED0, mtx_scale_f);
    wrapper_convert_args(rdram, ctx, 24);
    DEDARA_CALL(0x80033F2E, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 88;
}

// Takes five arguments, so one stack word has to be copied for mtx_rotate_f.
void mtx_rotate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800339B4, 0x800339B6, 0x800339BE);
    wrapper_enter(rdram, ctx, 96, 32, 1);
    DEDARA_CALL(0x800339B6, 0x80033820, mtx_rotate_f);
    wrapper_convert_args(rdram, ctx, 32);
    DEDARA_CALL(0x800339BE, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 96;
}

void mtx_rotate_rpy(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036E1C, 0x80036E1E, 0x80036E26);
    wrapper_enter(rdram, ctx, 88, 24, 0);
    DEDARA_CALL(0x80036E1E, 0x80036CD0, mtx_rotate_rpy_f);
    wrapper_convert_args(rdram, ctx, 24);
    DEDARA_CALL(0x80036E26, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 88;
}

// Three stack words follow the four register arguments, in the same layout of seven that
// view_perspective_build sets up.
void mtx_perspective(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032EC0, 0x80032EC2, 0x80032ECA);
    wrapper_enter(rdram, ctx, 104, 40, 3);
    DEDARA_CALL(0x80032EC2, 0x80032C90, mtx_perspective_f);
    wrapper_convert_args(rdram, ctx, 40);
    DEDARA_CALL(0x80032ECA, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 104;
}

void mtx_ortho(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037544, 0x80037546, 0x8003754E);
    wrapper_enter(rdram, ctx, 104, 40, 4);
    DEDARA_CALL(0x80037546, 0x800373F0, mtx_ortho_f);
    wrapper_convert_args(rdram, ctx, 40);
    DEDARA_CALL(0x8003754E, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 104;
}

void mtx_lookat(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033E50, 0x80033E52, 0x80033E5A);
    wrapper_enter(rdram, ctx, 120, 56, 7);
    DEDARA_CALL(0x80033E52, 0x80033A10, mtx_lookat_f);
    wrapper_convert_args(rdram, ctx, 56);
    DEDARA_CALL(0x80033E5A, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 120;
}

// This layout leaves no gap: sixteen stack words end at 80, where m is kept, and the matrix runs
// from 88 to the end of the frame at 152. One more word would overwrite m.
void mtx_lookat_hilite(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800336BC, 0x800336BE, 0x800336C6);
    wrapper_enter(rdram, ctx, 152, 88, 16);
    DEDARA_CALL(0x800336BE, 0x80032F50, mtx_lookat_hilite_f);
    wrapper_convert_args(rdram, ctx, 88);
    DEDARA_CALL(0x800336C6, 0x80037080, mtx_f_to_fixed);
    ctx->sp += 152;
}

// Each address repeats the first one in the function's DEDARA_PROLOGUE, and for mtx_f_to_fixed
// also the target in the wrappers' DEDARA_CALL lines; keep them in step.
DEDARA_REGISTER(kSectionResident, 0x80037080, dedara::kSizeToNext, mtx_f_to_fixed);
DEDARA_REGISTER(kSectionResident, 0x80037238, dedara::kSizeToNext, mtx_fixed_to_f);
DEDARA_REGISTER(kSectionResident, 0x80037208, dedara::kSizeToNext, mtx_ident);
DEDARA_REGISTER(kSectionResident, 0x800337C8, dedara::kSizeToNext, mtx_translate);
DEDARA_REGISTER(kSectionResident, 0x80033F24, dedara::kSizeToNext, mtx_scale);
DEDARA_REGISTER(kSectionResident, 0x800339B4, dedara::kSizeToNext, mtx_rotate);
DEDARA_REGISTER(kSectionResident, 0x80036E1C, dedara::kSizeToNext, mtx_rotate_rpy);
DEDARA_REGISTER(kSectionResident, 0x80032EC0, dedara::kSizeToNext, mtx_perspective);
DEDARA_REGISTER(kSectionResident, 0x80037544, dedara::kSizeToNext, mtx_ortho);
DEDARA_REGISTER(kSectionResident, 0x80033E50, dedara::kSizeToNext, mtx_lookat);
DEDARA_REGISTER(kSectionResident, 0x800336BC, dedara::kSizeToNext, mtx_lookat_hilite);

}  // namespace bmk::translated
