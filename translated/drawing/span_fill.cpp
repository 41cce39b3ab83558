// The span fill of the 2D layer's software images: n pixels of a row get one colour in the
// colour plane and 0xC0 in the byte plane, eight at a time with doubleword stores, the
// unaligned start with a partial store and the last 0-7 through an unrolled store chain.
// Odd rows (a3 set) hold the two words of every doubleword exchanged.
#include "dedara/kit.h"
#include "translated/drawing/layer_2d.h"
#include "translated/math/math_ram.h"
#include "translated/math/spans.h"
#include "translated/sections.h"

namespace bmk::translated {

namespace {

int64_t sx32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

constexpr uint64_t kAlphaPattern = 0xC0C0C0C0C0C0C0C0ull;

// Store-doubleword-left: the bytes from addr to the end of its doubleword get the most
// significant bytes of value.
void store_doubleword_left(uint8_t* rdram, int64_t addr, uint64_t value) {
    const uint32_t a = static_cast<uint32_t>(addr);
    for (uint32_t i = 0; i <= 7u - (a & 7u); ++i)
        dedara::sb(rdram, sx32(a + i), static_cast<uint32_t>(value >> (56 - 8 * i)) & 0xFFu);
}

// The unrolled chain from the step that stores pixel `top` down to pixel 0, running on
// into the chain's return.
void store_steps(uint8_t* rdram, DedaraContext* ctx, int top) {
    for (int k = top; k >= 0; --k) {
        dedara::sh(rdram, sx32(ctx->t0 + 2 * k), static_cast<uint64_t>(ctx->t3) & 0xFFFFu);
        dedara::sb(rdram, sx32(ctx->t1 + k), static_cast<uint64_t>(ctx->t9) & 0xFFu);
    }
}

// The middle: t1 up to its next doubleword (those pixels the leading stores covered),
// then whole groups of eight pixels.
void fill_middle(uint8_t* rdram, DedaraContext* ctx) {
    const int64_t up = sx32((ctx->t1 + 7) & ctx->t5);
    const int64_t h = up - ctx->t1;
    ctx->t1 = up;
    ctx->a1 = sx32(ctx->a1 - h);
    ctx->t0 = sx32(ctx->t0 + 2 * h);
    const uint32_t groups = static_cast<uint32_t>(ctx->a1) >> 3;
    if (groups == 0) return;
    ctx->a1 = sx32(ctx->a1 - 8 * static_cast<int64_t>(groups));
    for (uint32_t g = 0; g < groups; ++g) {
        dedara::sd(rdram, ctx->t0, static_cast<uint64_t>(ctx->t3));
        dedara::sd(rdram, sx32(ctx->t0 + 8), static_cast<uint64_t>(ctx->t3));
        dedara::sd(rdram, ctx->t1, static_cast<uint64_t>(ctx->t9));
        ctx->t0 = sx32(ctx->t0 + 16);
        ctx->t1 = sx32(ctx->t1 + 8);
    }
}

// The computed jump into the chain: remainder a1 (0-7) lands on step 7 - a1; with 0 it
// lands on the chain's return and nothing is stored.
void plain_remainder(uint8_t* rdram, DedaraContext* ctx) {
    switch (static_cast<uint32_t>(ctx->a1) & 7u) {
    case 0: return;
    default: store_steps(rdram, ctx, static_cast<int>(ctx->a1 & 7) - 1); return;
    }
}

}  // namespace

void span_fill(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032200, 0x80032202, 0x8003220A);
    {
        const uint32_t colour32 = static_cast<uint32_t>(ctx->a2) | (static_cast<uint32_t>(ctx->a2) << 16);
        ctx->t3 = static_cast<int64_t>((static_cast<uint64_t>(colour32) << 32) | colour32);
    }
    ctx->t9 = static_cast<int64_t>(kAlphaPattern);
    ctx->t5 = -8;
    ctx->t0 = sx32(dedara::lwu(rdram, static_cast<int32_t>(math_ram::kSpanRowPixels)) + 2 * ctx->a0);
    ctx->t1 = sx32(dedara::lwu(rdram, static_cast<int32_t>(math_ram::kSpanRowAlpha)) + ctx->a0);
    // A negative count paints nothing (the row painter never passes one).
    if (static_cast<int32_t>(ctx->a1) < 0) return;
    if (static_cast<int32_t>(ctx->a1) >= 8) {
        if (ctx->a3 != 0) {
            DEDARA_CALL(0x80032202, 0x80032354, span_fill_words);
            return;
        }
        store_doubleword_left(rdram, ctx->t0, static_cast<uint64_t>(ctx->t3));
        dedara::sd(rdram, sx32((ctx->t0 + 7) & -8), static_cast<uint64_t>(ctx->t3));
        store_doubleword_left(rdram, ctx->t1, static_cast<uint64_t>(ctx->t9));
        fill_middle(rdram, ctx);
    }
    if (ctx->a3 != 0) {
        DEDARA_CALL(0x8003220A, 0x80032324, span_fill_pixels);
        return;
    }
    plain_remainder(rdram, ctx);
}

void span_fill_tail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032274, 0x80032276);
    fill_middle(rdram, ctx);
    if (ctx->a3 != 0) {
        DEDARA_CALL(0x80032276, 0x80032324, span_fill_pixels);
        return;
    }
    plain_remainder(rdram, ctx);
}

void span_fill_step_800322E4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800322E4);
    store_steps(rdram, ctx, 6);
}
void span_fill_step_800322EC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800322EC);
    store_steps(rdram, ctx, 5);
}
void span_fill_step_800322F4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800322F4);
    store_steps(rdram, ctx, 4);
}
void span_fill_step_800322FC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800322FC);
    store_steps(rdram, ctx, 3);
}
void span_fill_step_80032304(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032304);
    store_steps(rdram, ctx, 2);
}
void span_fill_step_8003230C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003230C);
    store_steps(rdram, ctx, 1);
}
void span_fill_step_80032314(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032314);
    store_steps(rdram, ctx, 0);
}

DEDARA_REGISTER(kSectionResident, 0x80032200, dedara::kSizeToNext, span_fill);
DEDARA_REGISTER(kSectionResident, 0x80032274, dedara::kSizeToNext, span_fill_tail);
DEDARA_REGISTER(kSectionResident, 0x800322E4, 8, span_fill_step_800322E4);
DEDARA_REGISTER(kSectionResident, 0x800322EC, 8, span_fill_step_800322EC);
DEDARA_REGISTER(kSectionResident, 0x800322F4, 8, span_fill_step_800322F4);
DEDARA_REGISTER(kSectionResident, 0x800322FC, 8, span_fill_step_800322FC);
DEDARA_REGISTER(kSectionResident, 0x80032304, 8, span_fill_step_80032304);
DEDARA_REGISTER(kSectionResident, 0x8003230C, 8, span_fill_step_8003230C);
DEDARA_REGISTER(kSectionResident, 0x80032314, 8, span_fill_step_80032314);

}  // namespace bmk::translated
