// Look-at builders: the viewing basis, the two highlight positions, the direction record
// and the viewing matrix.
#include "translated/math/lookat.h"

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/math/float_matrix.h"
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

struct Vec3 {
    float x, y, z;
};

Vec3 load_vec(const uint8_t* rdram, int64_t addr) {
    return {lwc1(rdram, addr), lwc1(rdram, addr + 4), lwc1(rdram, addr + 8)};
}
void store_vec(uint8_t* rdram, int64_t addr, const Vec3& v) {
    swc1(rdram, addr, v.x);
    swc1(rdram, addr + 4, v.y);
    swc1(rdram, addr + 8, v.z);
}
float length_squared(const Vec3& v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
Vec3 scaled(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// Scale factor from a length: numerator / length, divided in double and rounded to single.
float inverse(double numerator, float length) { return static_cast<float>(numerator / static_cast<double>(length)); }

// Where both routines keep their state: the eye, L (towards the eye), R (view X axis) in
// their frames, V (view Y axis, the recomputed up) in the up arguments.
struct Layout {
    int64_t mf, lookat, eye, at, up, L, R;
};

// Step 2 prepared: L = at - eye, its squared length in f12.
void basis_begin(uint8_t* rdram, DedaraContext* ctx, const Layout& o) {
    const Vec3 eye = load_vec(rdram, o.eye);
    const Vec3 at = load_vec(rdram, o.at);
    const Vec3 l{at.x - eye.x, at.y - eye.y, at.z - eye.z};
    store_vec(rdram, o.L, l);
    fpr_s(ctx, 12) = length_squared(l);
}

// L normalised (pointing at the eye), R = L x U prepared.
void basis_side(uint8_t* rdram, DedaraContext* ctx, const Layout& o) {
    const Vec3 l = scaled(load_vec(rdram, o.L), inverse(-1.0, fpr_s(ctx, 0)));
    store_vec(rdram, o.L, l);
    const Vec3 u = load_vec(rdram, o.up);
    const Vec3 r{l.z * u.y - l.y * u.z, u.z * l.x - l.z * u.x, l.y * u.x - l.x * u.y};
    store_vec(rdram, o.R, r);
    fpr_s(ctx, 12) = length_squared(r);
}

// R normalised, V = R x L prepared in the up arguments.
void basis_up(uint8_t* rdram, DedaraContext* ctx, const Layout& o) {
    const Vec3 r = scaled(load_vec(rdram, o.R), inverse(1.0, fpr_s(ctx, 0)));
    store_vec(rdram, o.R, r);
    const Vec3 l = load_vec(rdram, o.L);
    const Vec3 v{r.z * l.y - r.y * l.z, l.z * r.x - r.z * l.x, r.y * l.x - r.x * l.y};
    store_vec(rdram, o.up, v);
    fpr_s(ctx, 12) = length_squared(v);
}

void basis_end(uint8_t* rdram, DedaraContext* ctx, const Layout& o) {
    store_vec(rdram, o.up, scaled(load_vec(rdram, o.up), inverse(1.0, fpr_s(ctx, 0))));
}

// Signed byte of one axis component: 128 times it, clamped from above by K, truncated.
uint8_t direction_byte(float component, double clamp) {
    double c = static_cast<double>(component) * 128.0;
    if (!(c < clamp)) c = clamp;
    return static_cast<uint8_t>(dedara::trunc_w_d(c));
}

// Direction record, then the matrix.
void finish(uint8_t* rdram, const Layout& o, uint32_t clamp_addr) {
    const double k = dedara::ldc1(rdram, static_cast<int32_t>(clamp_addr));
    const Vec3 r = load_vec(rdram, o.R);
    const Vec3 v = load_vec(rdram, o.up);
    const Vec3 l = load_vec(rdram, o.L);
    const Vec3 e = load_vec(rdram, o.eye);
    static constexpr uint8_t kFixed[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0};
    for (int b = 0; b < 8; ++b) dedara::sb(rdram, o.lookat + b, kFixed[b]);
    dedara::sb(rdram, o.lookat + 8, direction_byte(r.x, k));
    dedara::sb(rdram, o.lookat + 9, direction_byte(r.y, k));
    dedara::sb(rdram, o.lookat + 10, direction_byte(r.z, k));
    for (int b = 8; b < 16; ++b) dedara::sb(rdram, o.lookat + 8 + b, kFixed[b]);
    dedara::sb(rdram, o.lookat + 24, direction_byte(v.x, k));
    dedara::sb(rdram, o.lookat + 25, direction_byte(v.y, k));
    dedara::sb(rdram, o.lookat + 26, direction_byte(v.z, k));

    const int64_t mf = o.mf;
    set_entry(rdram, mf, 0, 0, r.x);
    set_entry(rdram, mf, 1, 0, r.y);
    set_entry(rdram, mf, 2, 0, r.z);
    set_entry(rdram, mf, 0, 1, v.x);
    set_entry(rdram, mf, 1, 1, v.y);
    set_entry(rdram, mf, 2, 1, v.z);
    set_entry(rdram, mf, 0, 2, l.x);
    set_entry(rdram, mf, 1, 2, l.y);
    set_entry(rdram, mf, 2, 2, l.z);
    set_entry(rdram, mf, 0, 3, 0.0f);
    set_entry(rdram, mf, 1, 3, 0.0f);
    set_entry(rdram, mf, 2, 3, 0.0f);
    set_entry(rdram, mf, 3, 0, flip_sign((e.x * r.x + e.y * r.y) + e.z * r.z));
    set_entry(rdram, mf, 3, 1, flip_sign((e.x * v.x + e.y * v.y) + e.z * v.z));
    set_entry(rdram, mf, 3, 2, flip_sign((e.x * l.x + e.y * l.y) + e.z * l.z));
    set_entry(rdram, mf, 3, 3, 1.0f);
}

// mtx_lookat_f: 72-byte frame; mf at sp+16, lookat at sp+20, the eye copied to
// sp+24 .. sp+32 (x and y come in registers, z on the stack), L at sp+36, R at sp+48.
constexpr int kLookatFrame = 72;
Layout lookat_layout(const uint8_t* rdram, const DedaraContext* ctx) {
    const int64_t sp = ctx->sp;
    const int64_t args = sp + kLookatFrame;
    return Layout{lw(rdram, sp + 16), lw(rdram, sp + 20), sp + 24, args + 20, args + 32, sp + 36, sp + 48};
}

// mtx_lookat_hilite_f: 152-byte frame; mf, lookat, hilite at sp+16 .. sp+24, the eye at
// sp+28 .. sp+36, L at sp+40, R at sp+52, the half vector at sp+64.
constexpr int kHiliteFrame = 152;
Layout hilite_layout(const uint8_t* rdram, const DedaraContext* ctx) {
    const int64_t sp = ctx->sp;
    const int64_t args = sp + kHiliteFrame;
    return Layout{lw(rdram, sp + 16), lw(rdram, sp + 20), sp + 28, args + 24, args + 36, sp + 40, sp + 52};
}

// Light n (0, 1) of the highlight routine: its direction in the caller's stack words.
int64_t light_addr(const DedaraContext* ctx, int n) { return ctx->sp + kHiliteFrame + 48 + 12 * n; }
int64_t half_addr(const DedaraContext* ctx) { return ctx->sp + 64; }

void light_begin(uint8_t* rdram, DedaraContext* ctx, int n) {
    fpr_s(ctx, 12) = length_squared(load_vec(rdram, light_addr(ctx, n)));
}

// D normalised in place, H = D + L prepared.
void light_half(uint8_t* rdram, DedaraContext* ctx, int n) {
    const Layout o = hilite_layout(rdram, ctx);
    const Vec3 d = scaled(load_vec(rdram, light_addr(ctx, n)), inverse(1.0, fpr_s(ctx, 0)));
    store_vec(rdram, light_addr(ctx, n), d);
    const Vec3 l = load_vec(rdram, o.L);
    const Vec3 h{d.x + l.x, d.y + l.y, d.z + l.z};
    store_vec(rdram, half_addr(ctx), h);
    fpr_s(ctx, 12) = length_squared(h);
}

// Highlight coordinates of light n from the half vector's length in f0.
void light_end(uint8_t* rdram, DedaraContext* ctx, int n) {
    const Layout o = hilite_layout(rdram, ctx);
    const int64_t hilite = lw(rdram, ctx->sp + 24);
    const int64_t args = ctx->sp + kHiliteFrame;
    const int32_t width = lw(rdram, args + 72);
    const int32_t height = lw(rdram, args + 76);
    const double threshold = dedara::ldc1(rdram, static_cast<int32_t>(n == 0 ? kHiliteThreshold1 : kHiliteThreshold2));
    const float h = fpr_s(ctx, 0);
    int32_t x, y;
    if (static_cast<double>(h) > threshold) {
        const Vec3 hv = scaled(load_vec(rdram, half_addr(ctx)), inverse(1.0, h));
        const Vec3 r = load_vec(rdram, o.R);
        const Vec3 v = load_vec(rdram, o.up);
        const float dr = (hv.x * r.x + hv.y * r.y) + hv.z * r.z;
        const float dv = (hv.x * v.x + hv.y * v.y) + hv.z * v.z;
        const float wf = static_cast<float>(width);
        const float hf = static_cast<float>(height);
        x = dedara::trunc_w_s((wf * dr) * 2.0f +
                              static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(width) * 4u)));
        y = dedara::trunc_w_s((hf * dv) * 2.0f +
                              static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(height) * 4u)));
    } else {
        x = static_cast<int32_t>(static_cast<uint32_t>(width) * 2u);
        y = static_cast<int32_t>(static_cast<uint32_t>(height) * 2u);
    }
    sw(rdram, hilite + 8 * n, x);
    sw(rdram, hilite + 8 * n + 4, y);
}

}  // namespace

void mtx_lookat_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033A10, 0x80033A12, 0x80033A1A, 0x80033A22, 0x80033A2A);
    ctx->sp -= kLookatFrame;
    sw(rdram, ctx->sp + 16, ctx->a0);
    sw(rdram, ctx->sp + 20, ctx->a1);
    sw(rdram, ctx->sp + 24, ctx->a2);
    sw(rdram, ctx->sp + 28, ctx->a3);
    sw(rdram, ctx->sp + 32, lw(rdram, ctx->sp + kLookatFrame + 16));
    DEDARA_CALL(0x80033A12, 0x80037180, mtx_ident_f);
    basis_begin(rdram, ctx, lookat_layout(rdram, ctx));
    DEDARA_CALL(0x80033A1A, 0x80033F70, sqrt_f);
    basis_side(rdram, ctx, lookat_layout(rdram, ctx));
    DEDARA_CALL(0x80033A22, 0x80033F70, sqrt_f);
    basis_up(rdram, ctx, lookat_layout(rdram, ctx));
    DEDARA_CALL(0x80033A2A, 0x80033F70, sqrt_f);
    basis_end(rdram, ctx, lookat_layout(rdram, ctx));
    finish(rdram, lookat_layout(rdram, ctx), kLookatClamp);
    ctx->sp += kLookatFrame;
}

void mtx_lookat_hilite_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032F50, 0x80032F52, 0x80032F5A, 0x80032F62, 0x80032F6A, 0x80032F72, 0x80032F7A, 0x80032F82,
                    0x80032F8A);
    ctx->sp -= kHiliteFrame;
    sw(rdram, ctx->sp + 16, ctx->a0);
    sw(rdram, ctx->sp + 20, ctx->a1);
    sw(rdram, ctx->sp + 24, ctx->a2);
    sw(rdram, ctx->sp + 28, ctx->a3);
    sw(rdram, ctx->sp + 32, lw(rdram, ctx->sp + kHiliteFrame + 16));
    sw(rdram, ctx->sp + 36, lw(rdram, ctx->sp + kHiliteFrame + 20));
    DEDARA_CALL(0x80032F52, 0x80037180, mtx_ident_f);
    basis_begin(rdram, ctx, hilite_layout(rdram, ctx));
    DEDARA_CALL(0x80032F5A, 0x80033F70, sqrt_f);
    basis_side(rdram, ctx, hilite_layout(rdram, ctx));
    DEDARA_CALL(0x80032F62, 0x80033F70, sqrt_f);
    basis_up(rdram, ctx, hilite_layout(rdram, ctx));
    DEDARA_CALL(0x80032F6A, 0x80033F70, sqrt_f);
    basis_end(rdram, ctx, hilite_layout(rdram, ctx));
    light_begin(rdram, ctx, 0);
    DEDARA_CALL(0x80032F72, 0x80033F70, sqrt_f);
    light_half(rdram, ctx, 0);
    DEDARA_CALL(0x80032F7A, 0x80033F70, sqrt_f);
    light_end(rdram, ctx, 0);
    light_begin(rdram, ctx, 1);
    DEDARA_CALL(0x80032F82, 0x80033F70, sqrt_f);
    light_half(rdram, ctx, 1);
    DEDARA_CALL(0x80032F8A, 0x80033F70, sqrt_f);
    light_end(rdram, ctx, 1);
    finish(rdram, hilite_layout(rdram, ctx), kLookatHiliteClamp);
    ctx->sp += kHiliteFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80033A10, dedara::kSizeToNext, mtx_lookat_f);
DEDARA_REGISTER(kSectionResident, 0x80032F50, dedara::kSizeToNext, mtx_lookat_hilite_f);

}  // namespace bmk::translated
