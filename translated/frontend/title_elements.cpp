// Element routines of the title sequence that animate front-end models without reflection
// mapping: model 0 spinning into place and shattering with the screen flash, the colour fade
// that keeps step with it, and the model rising over its particles.
#include "frontend_kit.h"
#include "translated/audio/sound.h"
#include "translated/boot/routines.h"
#include "translated/drawing/unpackers.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/title.h"
#include "translated/math/fixed_matrix.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using sprites_vram::kRandomOffsetsFill;

namespace {

constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kG_SETENVCOLOR = 0xFB000000u;
constexpr uint32_t kG_SETPRIMCOLOR = 0xFA000000u;
constexpr uint32_t kG_RENDERMODE = 0xB900031Du;
constexpr uint32_t kG_CLEARGEOMETRYMODE = 0xB6000000u;
constexpr uint32_t kRenderOpaqueAa = 0x00552048u;
constexpr uint32_t kRenderTranslucent = 0x00504240u;
constexpr uint32_t kCullBack = 0x00002000u;

// fe_spin_shatter_element: model 0, its drift records and the overlay's angle limits.
constexpr uint32_t kSpinList = 0x801D2DD0u;
constexpr uint32_t kSpinModel = 0x8029E770u;  // model 0's vertex buffer
// 249 is 3 x 83, matching the 83 drift records, so the two counts have to change together. The
// records fill 498 bytes and end at 0x802C84A2, just below kSpinShatterAngle.
constexpr uint32_t kSpinModelVertices = 249;
constexpr uint32_t kSpinDrift = 0x802C82B0u;  // 83 x (x, y, z) halfwords
constexpr uint32_t kSpinShatterAngle = 0x802C84A4u;
constexpr uint32_t kSpinSwapA = 0x802C84A8u;
constexpr uint32_t kSpinSwapB = 0x802C84A9u;
constexpr uint32_t kShatterStarted = 0x801D2E30u;
constexpr uint32_t kSpinAngleEnd = 0x802927D8u;  // f32
constexpr uint32_t kSwapAFirstEnd = 0x802927DCu;
constexpr uint32_t kSwapALast = 0x802927E0u;
constexpr uint32_t kSwapBFirstStart = 0x802927E4u;
constexpr uint32_t kSwapBFirstEnd = 0x802927E8u;
constexpr uint32_t kSwapBBack = 0x802927ECu;
constexpr uint32_t kSwapBLast = 0x802927F0u;
// The two blocks lie back to back inside model 0's vertex buffer, 192 bytes or 12 vertices each.
// They begin where the second B block ends, so the two exchanges never touch the same vertices.
constexpr uint32_t kSwapABlock0 = 0x8029EE30u, kSwapABlock1 = 0x8029EEF0u, kSwapABytes = 192;
constexpr uint32_t kSwapBBlock0 = 0x8029EA70u, kSwapBBlock1 = 0x8029ED40u, kSwapBBytes = 240;
constexpr uint32_t kFlashStart = 272;

// fe_colour_fade_element.
constexpr uint32_t kFadeLevel = 0x801D2E34u;
constexpr uint32_t kFadeRedScale = 0x802927F4u;    // f64
constexpr uint32_t kFadeGreenScale = 0x802927FCu;  // f64

// fe_rise_particles_element.
constexpr uint32_t kRiseHeight = 0x801D2E44u;
constexpr uint32_t kRiseList = 0x801D2EC8u;

// fe_spin_shatter_element's frame: the rotation's stack word, the exchange buffer, its state.
constexpr int64_t kSpinFrame = 0x130;
// Sized for the larger exchange, kSwapBBytes. It ends exactly at kSpinListWord (0x18 + 240 =
// 0x108), so a longer block would overwrite the saved arguments.
constexpr uint32_t kSpinBuffer = 0x18;  // 240 bytes
constexpr uint32_t kSpinListWord = 0x108;
constexpr uint32_t kSpinMatrix = 0x10C;
constexpr uint32_t kSpinAge = 0x110;
constexpr uint32_t kSpinAlpha = 0x114;
constexpr uint32_t kSpinTheta = 0x118;
constexpr uint32_t kSpinRa = 0x12C;

// Frame of the two smaller routines.
constexpr int64_t kSmallFrame = 0x28;
constexpr uint32_t kSmallList = 0x18;
constexpr uint32_t kSmallSlot = 0x1C;
constexpr uint32_t kSmallAge = 0x20;
constexpr uint32_t kSmallRa = 0x24;

// With two leading floats the calling convention puts them in f12 and f14 and the integers after
// them in a2 and a3; a0 and a1 go unused. The result comes back in f0.
void lerp_args(DedaraContext* ctx, float from, float to, uint32_t step, uint32_t steps) {
    ctx->fpr[12].f = from;
    ctx->fpr[14].f = to;
    ctx->a2 = reg(step);
    ctx->a3 = reg(steps);
}

void copy_args(DedaraContext* ctx, uint32_t to, uint32_t from, uint32_t bytes) {
    ctx->a0 = reg(to);
    ctx->a1 = reg(from);
    ctx->a2 = reg(bytes);
}

// The spin's angle: n = trunc(v), theta = ((16 n) rem 5760) x 0.0625 in double precision.
float spin_theta(float v) {
    const int32_t n = dedara::trunc_w_s(v);
    // The shift is done unsigned because overflow in a signed shift is not something to rely on;
    // the cast brings the sign back for the remainder.
    const int32_t sixteenth = static_cast<int32_t>(static_cast<uint32_t>(n) << 4);
    // 5760 is 360 x 16, so this gives whole degrees within one turn: 540 becomes 8640, the
    // remainder is 2880 and the angle 180. A negative input gives a negative angle.
    return static_cast<float>(static_cast<double>(sixteenth % 5760) * 0.0625);
}

// The flag tells which order the blocks are in, so between the limits an exchange happens once and
// is undone when the angle falls below 120. At exactly 120 neither order is due to change. Above
// kSwapALast the test holds for both flag values, so each draw there exchanges the blocks again.
bool swap_a_due(const uint8_t* rdram, float theta) {
    if (rd8(rdram, kSpinSwapA) != 0) return theta < 120.0f || theta > rdf(rdram, kSwapALast);
    return (theta > 120.0f && theta < rdf(rdram, kSwapAFirstEnd)) || theta > rdf(rdram, kSwapALast);
}

// Same scheme as swap_a_due, but the return limit kSwapBBack is separate from the start limit
// kSwapBFirstStart, and all the limits come from memory.
bool swap_b_due(const uint8_t* rdram, float theta) {
    if (rd8(rdram, kSpinSwapB) != 0) return theta < rdf(rdram, kSwapBBack) || theta > rdf(rdram, kSwapBLast);
    return (theta > rdf(rdram, kSwapBFirstStart) && theta < rdf(rdram, kSwapBFirstEnd)) ||
           theta > rdf(rdram, kSwapBLast);
}

// Converts toward zero to an unsigned word; a negative value gives 0xFFFFFFFF.
uint32_t to_unsigned(double x) {
    if (x < 0.0) return 0xFFFFFFFFu;
    if (x < 2147483648.0) return static_cast<uint32_t>(dedara::trunc_w_d(x));
    // The signed conversion cannot hold values from 2^31 up, so 2^31 is taken off first and put
    // back as the top bit: 3000000000 converts as 852516352 and ends as 3000000000 again.
    return static_cast<uint32_t>(dedara::trunc_w_d(x - 2147483648.0)) ^ 0x80000000u;
}

}  // namespace

// Runs by age in a3: up to 150 the model spins and fades in, from 151 it shatters and fades out.
// Both paths meet at rotate, which writes two matrices from a2 on and sets the environment colour;
// v0 = 2 matches those two matrices. All state needed after a call is kept in the frame.
void fe_spin_shatter_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0A44, 0x801B0A46, 0x801B0A4E, 0x801B0A56, 0x801B0A5E, 0x801B0A66, 0x801B0A6E, 0x801B0A76,
                    0x801B0A7E, 0x801B0A86, 0x801B0A8E, 0x801B0A96, 0x801B0A9E, 0x801B0AA6, 0x801B0AAE, 0x801B0AB6,
                    0x801B0ABE);
    ctx->sp -= kSpinFrame;
    wr32(rdram, FE_FRAME(kSpinRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kSpinListWord), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kSpinMatrix), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kSpinAge), u32(ctx->a3));
    // This is the value that stands for ages 75 to 150, where no fade computes another.
    wr32(rdram, FE_FRAME(kSpinAlpha), 255);
    fe_append(rdram, u32(ctx->a0), kG_DL, kSpinList);
    if (u32(ctx->a3) >= 151) goto shatter;
    // The number of steps grows with the age, so the ratio climbs ever more slowly and the spin
    // loses speed: 30/300 at age 30, 150/900 at age 150. It gets no further than a sixth of the
    // way to kSpinAngleEnd.
    lerp_args(ctx, 540.0f, rdf(rdram, kSpinAngleEnd), u32(ctx->a3), 5 * u32(ctx->a3) + 150);
    DEDARA_CALL(0x801B0A46, kElementLerp, element_lerp);
    wrf(rdram, FE_FRAME(kSpinTheta), spin_theta(ctx->fpr[0].f));
    if (!swap_a_due(rdram, rdf(rdram, FE_FRAME(kSpinTheta)))) goto group_b;
    // The first block is saved in the frame before the second is copied over it; in any other
    // order one of them would be lost.
    copy_args(ctx, FE_FRAME(kSpinBuffer), kSwapABlock0, kSwapABytes);
    DEDARA_CALL(0x801B0A4E, boot_vram::kMemCopy, mem_copy);
    copy_args(ctx, kSwapABlock0, kSwapABlock1, kSwapABytes);
    DEDARA_CALL(0x801B0A56, boot_vram::kMemCopy, mem_copy);
    copy_args(ctx, kSwapABlock1, FE_FRAME(kSpinBuffer), kSwapABytes);
    DEDARA_CALL(0x801B0A5E, boot_vram::kMemCopy, mem_copy);
    // The flag has to flip with every exchange, since swap_a_due judges by it which order the
    // vertices are in now.
    wr8(rdram, kSpinSwapA, rd8(rdram, kSpinSwapA) ^ 1u);
group_b:
    if (!swap_b_due(rdram, rdf(rdram, FE_FRAME(kSpinTheta)))) goto spin_rest;
    copy_args(ctx, FE_FRAME(kSpinBuffer), kSwapBBlock0, kSwapBBytes);
    DEDARA_CALL(0x801B0A66, boot_vram::kMemCopy, mem_copy);
    copy_args(ctx, kSwapBBlock0, kSwapBBlock1, kSwapBBytes);
    DEDARA_CALL(0x801B0A6E, boot_vram::kMemCopy, mem_copy);
    copy_args(ctx, kSwapBBlock1, FE_FRAME(kSpinBuffer), kSwapBBytes);
    DEDARA_CALL(0x801B0A76, boot_vram::kMemCopy, mem_copy);
    wr8(rdram, kSpinSwapB, rd8(rdram, kSpinSwapB) ^ 1u);
spin_rest:
    // Saved on every spinning draw because the shatter path computes no angle: the pieces keep the
    // last one, read back at rotate.
    wrf(rdram, kSpinShatterAngle, rdf(rdram, FE_FRAME(kSpinTheta)));
    wr32(rdram, kFeDrawInterval, 2);
    if (rd32(rdram, FE_FRAME(kSpinAge)) >= 75) goto spin_mode;
    lerp_args(ctx, 50.0f, 255.0f, rd32(rdram, FE_FRAME(kSpinAge)), 75);
    DEDARA_CALL(0x801B0A7E, kElementLerp, element_lerp);
    wr32(rdram, FE_FRAME(kSpinAlpha), static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
spin_mode:
    // Rearms the one-time start of the shatter, so that it runs again when the element is played
    // from the beginning.
    wr8(rdram, kShatterStarted, 0);
    fe_append(rdram, rd32(rdram, FE_FRAME(kSpinListWord)), kG_RENDERMODE, kRenderOpaqueAa);
    goto rotate;

shatter:
    // The drift records, the flash and the sound are set up on the first shatter draw only.
    // Repeating them would give the pieces new offsets and restart the flash each time.
    if (rd8(rdram, kShatterStarted) != 0) goto flash;
    wr8(rdram, kShatterStarted, 1);
    copy_args(ctx, kSpinModel, kSpinDrift, kSpinModelVertices);
    DEDARA_CALL(0x801B0A86, kRandomOffsetsFill, random_offsets_fill);
    wr32(rdram, kFeFillRed, kFlashStart);
    wr32(rdram, kFeFillGreen, kFlashStart);
    wr32(rdram, kFeFillBlue, kFlashStart);
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = 8;
    ctx->a2 = reg(mainloop::kSoundHandleSlots);
    DEDARA_CALL(0x801B0A8E, kSoundPlay, sound_play);
flash:
    // The flash loses 16 per draw, beginning with the one that set it: 272 becomes 256 at once and
    // reaches 0 on the 17th draw. Red alone decides, as the three values are started and lowered
    // together.
    if (rd32s(rdram, kFeFillRed) < 16) {
        wr32(rdram, kFeFillRed, 0);
        wr32(rdram, kFeFillGreen, 0);
        wr32(rdram, kFeFillBlue, 0);
    } else {
        wr32(rdram, kFeFillRed, rd32(rdram, kFeFillRed) - 16);
        wr32(rdram, kFeFillGreen, rd32(rdram, kFeFillGreen) - 16);
        wr32(rdram, kFeFillBlue, rd32(rdram, kFeFillBlue) - 16);
    }
    copy_args(ctx, kSpinModel, kSpinDrift, kSpinModelVertices);
    DEDARA_CALL(0x801B0A96, mainloop::callee::kFunc8003021C, func_8003021C);
    // The age is at least 151 here, so the subtraction cannot wrap; the step is 1 on the first
    // shatter draw and 54 at age 204.
    lerp_args(ctx, 255.0f, 10.0f, rd32(rdram, FE_FRAME(kSpinAge)) - 150, 54);
    DEDARA_CALL(0x801B0A9E, kElementLerp, element_lerp);
    wr32(rdram, FE_FRAME(kSpinAlpha), static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    if (rd32s(rdram, FE_FRAME(kSpinAlpha)) >= 100) goto fade_end;
    ctx->a0 = 4;
    DEDARA_CALL(0x801B0AA6, kFeFlagsSet, fe_flags_set);
fade_end:
    // The end needs both an alpha of 9 or less and an age of at least 204. Only then is flag 1
    // cleared and the alpha forced to 0.
    if (rd32s(rdram, FE_FRAME(kSpinAlpha)) > 9 || rd32(rdram, FE_FRAME(kSpinAge)) - 150 <= 53) goto shatter_mode;
    ctx->a0 = 1;
    DEDARA_CALL(0x801B0AAE, kFeFlagsClear, fe_flags_clear);
    wr32(rdram, FE_FRAME(kSpinAlpha), 0);
shatter_mode:
    // Without back-face culling the loose pieces stay visible from behind, and the translucent
    // mode lets the falling alpha show.
    fe_append(rdram, rd32(rdram, FE_FRAME(kSpinListWord)), kG_CLEARGEOMETRYMODE, kCullBack);
    fe_append(rdram, rd32(rdram, FE_FRAME(kSpinListWord)), kG_RENDERMODE, kRenderTranslucent);

rotate:
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kSpinMatrix)));
    ctx->a1 = reg(float_bits(30.0f));
    ctx->a2 = reg(float_bits(1.0f));
    ctx->a3 = reg(float_bits(0.0f));
    wrf(rdram, FE_FRAME(0x10), 0.0f);
    DEDARA_CALL(0x801B0AB6, kMtxRotate, mtx_rotate);
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kSpinMatrix)) + 64);
    // The angle is already stored as a float, so its bits go into the register as they are. This
    // second matrix turns about y; the first is a fixed tilt of 30 degrees about x.
    ctx->a1 = reg(rd32(rdram, kSpinShatterAngle));
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(1.0f));
    wrf(rdram, FE_FRAME(0x10), 0.0f);
    DEDARA_CALL(0x801B0ABE, kMtxRotate, mtx_rotate);
    {
        const uint32_t alpha = rd32(rdram, FE_FRAME(kSpinAlpha));
        // The colour runs against the alpha: at alpha 50 the grey is 205, at 255 it is black, and
        // at 0 it is white.
        const uint32_t c = (255 - alpha) & 0xFFu;
        fe_append(rdram, rd32(rdram, FE_FRAME(kSpinListWord)), kG_SETENVCOLOR,
                  c << 24 | c << 16 | c << 8 | (alpha & 0xFFu));
    }
    ctx->v0 = 2;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSpinRa)));
    ctx->sp += kSpinFrame;
}

// Uses the same age limits as fe_spin_shatter_element, so the two must be changed together. The
// level rises to age 75, is held in kFadeLevel from 76 to 150, where neither branch writes it, and
// falls from 151 over the same 54 steps.
void fe_colour_fade_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0F4C, 0x801B0F4E, 0x801B0F56, 0x801B0F5E);
    ctx->sp -= kSmallFrame;
    wr32(rdram, FE_FRAME(kSmallRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kSmallList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kSmallSlot), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kSmallAge), u32(ctx->a3));
    if (u32(ctx->a3) < 76) {
        lerp_args(ctx, 0.0f, 255.0f, u32(ctx->a3), 75);
        DEDARA_CALL(0x801B0F4E, kElementLerp, element_lerp);
        wr32(rdram, kFadeLevel, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    } else if (u32(ctx->a3) >= 151) {
        lerp_args(ctx, 255.0f, 10.0f, u32(ctx->a3) - 150, 54);
        DEDARA_CALL(0x801B0F56, kElementLerp, element_lerp);
        wr32(rdram, kFadeLevel, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    }
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kSmallSlot)));
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(float_bits(135.0f));
    ctx->a3 = reg(float_bits(0.0f));
    DEDARA_CALL(0x801B0F5E, kMtxTranslate, mtx_translate);
    {
        const int32_t level = rd32s(rdram, kFadeLevel);
        const uint32_t r = to_unsigned(static_cast<double>(level) * rdd(rdram, kFadeRedScale));
        const uint32_t g = to_unsigned(static_cast<double>(level) * rdd(rdram, kFadeGreenScale));
        const uint32_t l = static_cast<uint32_t>(level) & 0xFFu;
        const uint32_t list = rd32(rdram, FE_FRAME(kSmallList));
        // Red needs no mask because the shift drops everything above its low byte; green would
        // spill into red without one. The alpha byte stays 0.
        fe_append(rdram, list, kG_SETENVCOLOR, r << 24 | (g & 0xFFu) << 16 | l << 8);
        fe_append(rdram, list, kG_SETPRIMCOLOR, l << 24);
    }
    ctx->v0 = 1;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSmallRa)));
    ctx->sp += kSmallFrame;
}

// The height is twice the age. From 230, at age 115, the element returns 0 before it has opened a
// frame, so there is no stack to restore on that path.
void fe_rise_particles_element(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B14C0, 0x801B14C2, 0x801B14CA);
    wr32(rdram, kRiseHeight, 2 * u32(ctx->a3));
    if (rd32s(rdram, kRiseHeight) >= 230) {
        ctx->v0 = 0;
        return;
    }
    ctx->sp -= kSmallFrame;
    wr32(rdram, FE_FRAME(kSmallRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kSmallList), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kSmallSlot), u32(ctx->a1));
    // The matrix address has to leave a2 before the height is written there. The first argument is
    // an integer, so the floats after it travel as bits in a1 to a3.
    ctx->a0 = ctx->a2;
    ctx->a1 = reg(float_bits(0.0f));
    ctx->a2 = reg(float_bits(static_cast<float>(rd32s(rdram, kRiseHeight))));
    ctx->a3 = reg(float_bits(0.0f));
    DEDARA_CALL(0x801B14C2, kMtxTranslate, mtx_translate);
    wr32(rdram, rd32(rdram, FE_FRAME(kSmallSlot)) + kSlotDisplayList, kRiseList);
    {
        const int32_t red = rd32s(rdram, kFeFillRed);
        // Tints the model with the flash that fe_spin_shatter_element runs: fill values of 240
        // give 0xF0F0F0FF, and once red is 15 or less the colour is opaque black.
        const uint32_t colour = red <= 15 ? 0x000000FFu
                                          : static_cast<uint32_t>(red) << 24 | (rd32(rdram, kFeFillGreen) & 0xFFu) << 16 |
                                                (rd32(rdram, kFeFillBlue) & 0xFFu) << 8 | 0xFFu;
        fe_append(rdram, rd32(rdram, FE_FRAME(kSmallList)), kG_SETENVCOLOR, colour);
    }
    // Particles stop a little before the model does: they are stepped up to height 218 at age 109,
    // while ages 110 to 114 still draw the model alone.
    if (rd32s(rdram, kRiseHeight) > 219) goto done;
    ctx->fpr[12].f = 0.0f;
    // The particles' height is the model's less 105, so it runs from -105 at age 0 to 113 at the
    // last step.
    ctx->fpr[14].f = static_cast<float>(rd32s(rdram, kRiseHeight) - 105);
    ctx->a2 = reg(float_bits(0.0f));
    ctx->a3 = reg(float_bits(80.0f));
    wrf(rdram, FE_FRAME(0x10), -90.0f);
    DEDARA_CALL(0x801B14CA, kParticleEffectStep, particle_effect_step);
done:
    ctx->v0 = 1;
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSmallRa)));
    ctx->sp += kSmallFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801B0A44, dedara::kSizeToNext, fe_spin_shatter_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B0F4C, dedara::kSizeToNext, fe_colour_fade_element);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B14C0, dedara::kSizeToNext, fe_rise_particles_element);

}  // namespace bmk::translated
