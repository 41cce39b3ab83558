// Float matrix builders: identity, translation, scale, rotations, projections, product
// and point transform.
#include "translated/math/float_matrix.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/math/math_ram.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace math_ram;
using namespace math_detail;
using dedara::fpr_s;
using dedara::lw;
using dedara::lwc1;
using dedara::sw;
using dedara::swc1;

namespace {

// Multiplies all 16 entries by scale, row by row.
void scale_all(uint8_t* rdram, int64_t mf, float scale) {
    // Entry [3][3] is scaled with the rest, so the w of a transformed point grows by the same
    // factor and a later divide by w cancels it.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) set_entry(rdram, mf, i, j, get_entry(rdram, mf, i, j) * scale);
}

// Saves a0-a3 in the routine's own frame at sp+16 .. sp+28.
void save_args(uint8_t* rdram, DedaraContext* ctx) {
    // Callers lower sp first, so these slots lie inside their new frame. Each register is stored
    // as a raw word, which keeps a float argument's bit pattern intact for a later lwc1 or lw.
    sw(rdram, ctx->sp + 16, ctx->a0);
    sw(rdram, ctx->sp + 20, ctx->a1);
    sw(rdram, ctx->sp + 24, ctx->a2);
    sw(rdram, ctx->sp + 28, ctx->a3);
}

}  // namespace

void mtx_ident_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037180);
    const int64_t mf = addr_of(ctx->a0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) set_entry(rdram, mf, i, j, i == j ? 1.0f : 0.0f);
}

// Frame of 32 bytes: mf, x, y, z at sp+16 .. sp+28.
void mtx_translate_f(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the one the routine is registered under; the rest recur as the first
    // argument of its DEDARA_CALLs, in call order. A call added or removed has to change both
    // places.
    DEDARA_PROLOGUE(0x80033780, 0x80033782);
    ctx->sp -= 32;
    save_args(rdram, ctx);
    // a0 still holds mf from the entry, so it serves as the argument here. Afterwards mf and the
    // offsets come from the frame, not from registers, which a callee may change.
    DEDARA_CALL(0x80033782, 0x80037180, mtx_ident_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        // Row 3 holds the translation because mtx_xform_point_f treats the point as a row vector
        // and adds entry [3][j] to output j. The words are copied as bits, with no float
        // conversion.
        sw(rdram, entry_addr(mf, 3, 0), lw(rdram, ctx->sp + 20));
        sw(rdram, entry_addr(mf, 3, 1), lw(rdram, ctx->sp + 24));
        sw(rdram, entry_addr(mf, 3, 2), lw(rdram, ctx->sp + 28));
    }
    ctx->sp += 32;
}

// Frame of 32 bytes: mf, x, y, z at sp+16 .. sp+28.
void mtx_scale_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033ED0, 0x80033ED2);
    ctx->sp -= 32;
    save_args(rdram, ctx);
    DEDARA_CALL(0x80033ED2, 0x80037180, mtx_ident_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        sw(rdram, entry_addr(mf, 0, 0), lw(rdram, ctx->sp + 20));
        sw(rdram, entry_addr(mf, 1, 1), lw(rdram, ctx->sp + 24));
        sw(rdram, entry_addr(mf, 2, 2), lw(rdram, ctx->sp + 28));
        set_entry(rdram, mf, 3, 3, 1.0f);
    }
    ctx->sp += 32;
}

// Frame of 48 bytes: mf at sp+16, angle at sp+20, the radian angle at sp+24, its sine at
// sp+28. The axis is normalised in place in the caller's argument words (x at sp+8,
// y at sp+12, z already the stack argument at sp+16 of the caller's frame).
void mtx_rotate_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033820, 0x80033822, 0x8003382A, 0x80033832, 0x8003383A);
    ctx->sp -= 48;
    sw(rdram, ctx->sp + 16, ctx->a0);
    sw(rdram, ctx->sp + 20, ctx->a1);
    // The factor is parked in a fixed memory word outside the frame and read back after the
    // normalise call; that word keeps its value once the routine has returned.
    sw(rdram, kRotateFactorSave, lw(rdram, static_cast<int32_t>(kRotateDegToRad)));
    // sp + 48 is the caller's sp. Storing x and y at its +8 and +12 puts them right before z at
    // +16, so the three addresses passed on name one run of words.
    sw(rdram, ctx->sp + 48 + 8, ctx->a2);
    sw(rdram, ctx->sp + 48 + 12, ctx->a3);
    ctx->a0 = ctx->sp + 48 + 8;
    ctx->a1 = ctx->sp + 48 + 12;
    ctx->a2 = ctx->sp + 48 + 16;
    DEDARA_CALL(0x80033822, 0x8003B0C0, vec3_normalize);
    {
        const float a = lwc1(rdram, static_cast<int32_t>(kRotateFactorSave)) * lwc1(rdram, ctx->sp + 20);
        swc1(rdram, ctx->sp + 24, a);
        fpr_s(ctx, 12) = a;
    }
    DEDARA_CALL(0x8003382A, 0x80036970, sin_f);
    swc1(rdram, ctx->sp + 28, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 24);
    DEDARA_CALL(0x80033832, 0x80036B30, cos_f);
    swc1(rdram, ctx->sp + 32, fpr_s(ctx, 0));
    ctx->a0 = lw(rdram, ctx->sp + 16);
    // Row 3 and column 3 keep their identity values, since only the upper 3x3 entries are written
    // below.
    DEDARA_CALL(0x8003383A, 0x80037180, mtx_ident_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        const float s = lwc1(rdram, ctx->sp + 28);
        const float c = lwc1(rdram, ctx->sp + 32);
        const float x = lwc1(rdram, ctx->sp + 48 + 8);
        const float y = lwc1(rdram, ctx->sp + 48 + 12);
        const float z = lwc1(rdram, ctx->sp + 48 + 16);
        const float k = 1.0f - c;
        // These formulas hold for a unit axis, hence the normalise call above. For axis (0, 0, 1)
        // and 90 degrees, s = 1, c = 0 and k = 1 give [0][1] = 1, [1][0] = -1 and [2][2] = 1,
        // which carries point (1, 0, 0) to (0, 1, 0). Keep the grouping of products and sums:
        // another order can round differently.
        set_entry(rdram, mf, 0, 0, (1.0f - x * x) * c + x * x);
        set_entry(rdram, mf, 0, 1, z * s + (x * y) * k);
        set_entry(rdram, mf, 0, 2, (z * x) * k - y * s);
        set_entry(rdram, mf, 1, 0, (x * y) * k - z * s);
        set_entry(rdram, mf, 1, 1, (1.0f - y * y) * c + y * y);
        set_entry(rdram, mf, 1, 2, x * s + (y * z) * k);
        set_entry(rdram, mf, 2, 0, (z * x) * k + y * s);
        set_entry(rdram, mf, 2, 1, (y * z) * k - x * s);
        set_entry(rdram, mf, 2, 2, (1.0f - z * z) * c + z * z);
    }
    ctx->sp += 48;
}

// Frame of 64 bytes: mf at sp+16, the three radian angles at sp+20 .. sp+28, then
// sin/cos of X, Y, Z at sp+32 .. sp+52.
void mtx_rotate_rpy_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036CD0, 0x80036CD2, 0x80036CDA, 0x80036CE2, 0x80036CEA, 0x80036CF2, 0x80036CFA,
                    0x80036D02);
    ctx->sp -= 64;
    {
        const float f = lwc1(rdram, static_cast<int32_t>(kRotateRpyDegToRad));
        sw(rdram, ctx->sp + 16, ctx->a0);
        swc1(rdram, ctx->sp + 20, reg_float(ctx->a1) * f);
        swc1(rdram, ctx->sp + 24, reg_float(ctx->a2) * f);
        swc1(rdram, ctx->sp + 28, reg_float(ctx->a3) * f);
    }
    // Each angle is loaded again for its cosine call, because f12 need not survive sin_f, and each
    // result leaves f0 before the next call replaces it.
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 20);
    DEDARA_CALL(0x80036CD2, 0x80036970, sin_f);
    swc1(rdram, ctx->sp + 32, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 20);
    DEDARA_CALL(0x80036CDA, 0x80036B30, cos_f);
    swc1(rdram, ctx->sp + 36, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 24);
    DEDARA_CALL(0x80036CE2, 0x80036970, sin_f);
    swc1(rdram, ctx->sp + 40, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 24);
    DEDARA_CALL(0x80036CEA, 0x80036B30, cos_f);
    swc1(rdram, ctx->sp + 44, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 28);
    DEDARA_CALL(0x80036CF2, 0x80036970, sin_f);
    swc1(rdram, ctx->sp + 48, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 28);
    DEDARA_CALL(0x80036CFA, 0x80036B30, cos_f);
    swc1(rdram, ctx->sp + 52, fpr_s(ctx, 0));
    ctx->a0 = lw(rdram, ctx->sp + 16);
    DEDARA_CALL(0x80036D02, 0x80037180, mtx_ident_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        const float sx = lwc1(rdram, ctx->sp + 32), cx = lwc1(rdram, ctx->sp + 36);
        const float sy = lwc1(rdram, ctx->sp + 40), cy = lwc1(rdram, ctx->sp + 44);
        const float sz = lwc1(rdram, ctx->sp + 48), cz = lwc1(rdram, ctx->sp + 52);
        // The nine entries are the product of the rotations about X, then Y, then Z for row
        // vectors. With X and Y zero and Z at 90 degrees, sz = 1 and cz = 0 leave [0][1] = 1 and
        // [1][0] = -1, the same turn mtx_rotate_f gives about (0, 0, 1).
        set_entry(rdram, mf, 0, 0, cz * cy);
        set_entry(rdram, mf, 0, 1, sz * cy);
        set_entry(rdram, mf, 0, 2, flip_sign(sy));
        set_entry(rdram, mf, 1, 0, (sx * sy) * cz - cx * sz);
        set_entry(rdram, mf, 1, 1, (sx * sy) * sz + cz * cx);
        set_entry(rdram, mf, 1, 2, sx * cy);
        set_entry(rdram, mf, 2, 0, sx * sz + (cx * sy) * cz);
        set_entry(rdram, mf, 2, 1, (cx * sy) * sz - cz * sx);
        set_entry(rdram, mf, 2, 2, cx * cy);
    }
    ctx->sp += 64;
}

// Frame of 40 bytes: mf, norm, fovy, aspect at sp+16 .. sp+28, the half angle at sp+32,
// its cosine at sp+36. near, far and scale are the caller's stack words.
void mtx_perspective_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032C90, 0x80032C92, 0x80032C9A, 0x80032CA2);
    ctx->sp -= 40;
    save_args(rdram, ctx);
    DEDARA_CALL(0x80032C92, 0x80037180, mtx_ident_f);
    {
        const double d = dedara::ldc1(rdram, static_cast<int32_t>(kPerspectiveDegToRad));
        const float fovy = lwc1(rdram, ctx->sp + 24);
        // The product is formed in double, rounded to single and only then halved; working in
        // single throughout could change the last bit of the angle both trig calls receive.
        const float half = static_cast<float>(static_cast<double>(fovy) * d) * 0.5f;
        swc1(rdram, ctx->sp + 32, half);
        fpr_s(ctx, 12) = half;
    }
    DEDARA_CALL(0x80032C9A, 0x80036B30, cos_f);
    swc1(rdram, ctx->sp + 36, fpr_s(ctx, 0));
    fpr_s(ctx, 12) = lwc1(rdram, ctx->sp + 32);
    DEDARA_CALL(0x80032CA2, 0x80036970, sin_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        const int64_t norm = lw(rdram, ctx->sp + 20);
        const float aspect = lwc1(rdram, ctx->sp + 28);
        const float near = lwc1(rdram, ctx->sp + 40 + 16);
        const float far = lwc1(rdram, ctx->sp + 40 + 20);
        const float scale = lwc1(rdram, ctx->sp + 40 + 24);
        // f0 still holds the sine, as no call comes between, so the quotient is the cotangent of
        // the half angle. A fovy of 90 gives f = 1, and with aspect 4/3 entry [0][0] becomes 0.75.
        const float f = lwc1(rdram, ctx->sp + 36) / fpr_s(ctx, 0);
        set_entry(rdram, mf, 0, 0, f / aspect);
        set_entry(rdram, mf, 1, 1, f);
        // With near = 10 and far = 30, [2][2] is -2 and [3][2] is -30. A point at z = -10 gets z =
        // -10 and w = 10, so -1 after the divide; one at z = -30 gets 30 and 30, so +1. near and
        // far must differ.
        set_entry(rdram, mf, 2, 2, (near + far) / (near - far));
        set_entry(rdram, mf, 2, 3, -1.0f);
        set_entry(rdram, mf, 3, 2, ((2.0f * near) * far) / (near - far));
        set_entry(rdram, mf, 3, 3, 0.0f);
        scale_all(rdram, mf, scale);
        if (norm != 0) {
            const float sum = near + far;
            uint32_t value;
            // At a sum of 2 the quotient would be 65536, one more than a halfword holds, so sums
            // up to 2 take the largest value instead. A sum of 1010 gives 129.77, stored as 129.
            if (static_cast<double>(sum) <= 2.0) {
                value = 0xFFFF;
            } else {
                // Truncating conversion under round toward zero, the thread's mode restored.
                const uint32_t fcsr = dedara::cfc1_fcsr(ctx);
                // OR with 3 sets both rounding bits and XOR with 2 clears the upper one, leaving
                // 01 whatever mode was set before; the other FCSR bits stay.
                dedara::ctc1_fcsr(ctx, (fcsr | 3u) ^ 2u);
                const int32_t q = dedara::cvt_w_d(ctx, 131072.0 / static_cast<double>(sum));
                dedara::ctc1_fcsr(ctx, fcsr);
                // A sum above 131072 truncates to 0; storing 1 keeps the value non-zero.
                value = q == 0 ? 1u : static_cast<uint32_t>(q);
            }
            dedara::sh(rdram, norm, value);
        }
    }
    ctx->sp += 40;
}

// Frame of 32 bytes: mf, left, right, bottom at sp+16 .. sp+28; top, near, far, scale are
// the caller's stack words.
void mtx_ortho_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800373F0, 0x800373F2);
    ctx->sp -= 32;
    save_args(rdram, ctx);
    DEDARA_CALL(0x800373F2, 0x80037180, mtx_ident_f);
    {
        const int64_t mf = lw(rdram, ctx->sp + 16);
        const float l = lwc1(rdram, ctx->sp + 20);
        const float r = lwc1(rdram, ctx->sp + 24);
        const float b = lwc1(rdram, ctx->sp + 28);
        const float t = lwc1(rdram, ctx->sp + 32 + 16);
        const float n = lwc1(rdram, ctx->sp + 32 + 20);
        const float f = lwc1(rdram, ctx->sp + 32 + 24);
        const float scale = lwc1(rdram, ctx->sp + 32 + 28);
        // With left = 0 and right = 320, [0][0] is 0.00625 and [3][0] is -1, so x = 0 maps to -1
        // and x = 320 to 1. Each pair of bounds must differ, as the difference is the divisor.
        set_entry(rdram, mf, 0, 0, 2.0f / (r - l));
        set_entry(rdram, mf, 1, 1, 2.0f / (t - b));
        set_entry(rdram, mf, 2, 2, -2.0f / (f - n));
        set_entry(rdram, mf, 3, 0, flip_sign(l + r) / (r - l));
        set_entry(rdram, mf, 3, 1, flip_sign(t + b) / (t - b));
        set_entry(rdram, mf, 3, 2, flip_sign(f + n) / (f - n));
        set_entry(rdram, mf, 3, 3, 1.0f);
        scale_all(rdram, mf, scale);
    }
    ctx->sp += 32;
}

// The product goes to a temporary at sp+28 of a 104-byte frame first, so the result may
// be either operand.
void mtx_mul_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036F10);
    const int64_t a = addr_of(ctx->a0);
    const int64_t b = addr_of(ctx->a1);
    const int64_t result = addr_of(ctx->a2);
    // The temporary lies below sp, which is not lowered; no call is made before the copy, so no
    // callee's frame can overwrite it.
    const int64_t tmp = ctx->sp - 104 + 28;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float t = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Rows of a meet columns of b, so for row vectors the product applies a first and
                // b second. Each partial sum is stored too; the store at k = 3 leaves the finished
                // entry.
                t = t + get_entry(rdram, a, i, k) * get_entry(rdram, b, k, j);
                set_entry(rdram, tmp, i, j, t);
            }
        }
    }
    for (int w = 0; w < 16; ++w) sw(rdram, result + 4 * w, lw(rdram, tmp + 4 * w));
}

void mtx_xform_point_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036E70);
    const int64_t mf = addr_of(ctx->a0);
    const float x = reg_float(ctx->a1);
    const float y = reg_float(ctx->a2);
    const float z = reg_float(ctx->a3);
    // Only three columns are evaluated: no w is computed and no divide follows. sp is not lowered
    // here, so the output addresses are read straight from the caller's stack words at +16, +20
    // and +24.
    for (int j = 0; j < 3; ++j) {
        const int64_t out = lw(rdram, ctx->sp + 16 + 4 * j);
        const float v =
            get_entry(rdram, mf, 3, j) +
            ((get_entry(rdram, mf, 0, j) * x + get_entry(rdram, mf, 1, j) * y) + get_entry(rdram, mf, 2, j) * z);
        swc1(rdram, out, v);
    }
}

// Each address repeats the first DEDARA_PROLOGUE argument of its routine and the target its
// callers give DEDARA_CALL, so they change together.
DEDARA_REGISTER(kSectionResident, 0x80037180, dedara::kSizeToNext, mtx_ident_f);
DEDARA_REGISTER(kSectionResident, 0x80033780, dedara::kSizeToNext, mtx_translate_f);
DEDARA_REGISTER(kSectionResident, 0x80033ED0, dedara::kSizeToNext, mtx_scale_f);
DEDARA_REGISTER(kSectionResident, 0x80033820, dedara::kSizeToNext, mtx_rotate_f);
DEDARA_REGISTER(kSectionResident, 0x80036CD0, dedara::kSizeToNext, mtx_rotate_rpy_f);
DEDARA_REGISTER(kSectionResident, 0x80032C90, dedara::kSizeToNext, mtx_perspective_f);
DEDARA_REGISTER(kSectionResident, 0x800373F0, dedara::kSizeToNext, mtx_ortho_f);
DEDARA_REGISTER(kSectionResident, 0x80036F10, dedara::kSizeToNext, mtx_mul_f);
DEDARA_REGISTER(kSectionResident, 0x80036E70, dedara::kSizeToNext, mtx_xform_point_f);

}  // namespace bmk::translated
