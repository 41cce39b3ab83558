// Vertex colour helpers of the scenes: rewrite the colour bytes (+12 red, +13 green,
// +14 blue, +15 alpha) of listed model vertices in RAM.
#include "arenas_kit.h"
#include "translated/arenas/routines.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

constexpr uint32_t kVertexColour = 12u;
constexpr uint32_t kVertexSize = 16u;

// Frame of vertex_colours_random: the caller's s0-s5.
constexpr int64_t kRandomFrame = 0x48;
constexpr int64_t kRandomSaved = 0x18;

}  // namespace

// Exchanges two colour channels of every listed vertex.
void vertex_colours_remap(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C1E8);
    const uint32_t list = u32(ctx->a0);
    const int32_t n = static_cast<int32_t>(ctx->a1);
    const uint32_t p = u32(ctx->a2) & 0xFFu;
    const uint32_t q = u32(ctx->a3) & 0xFFu;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = rd32(rdram, list + 4u * static_cast<uint32_t>(i)) + kVertexColour;
        const uint32_t first = rd8(rdram, v + q);
        const uint32_t second = rd8(rdram, v + p);
        wr8(rdram, v + p, first);
        wr8(rdram, v + q, second);
    }
}

// Moves red, green and blue of every listed vertex toward white by amount / 255.
void vertex_colours_brighten(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C30C);
    const uint32_t list = u32(ctx->a0);
    const int32_t n = static_cast<int32_t>(ctx->a1);
    const uint32_t amount = u32(ctx->a2);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t v = rd32(rdram, list + 4u * static_cast<uint32_t>(i)) + kVertexColour;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t c = rd8(rdram, v + k);
            const int32_t moved = static_cast<int32_t>((255u - c) * amount) / 255;  // 32-bit product, wrapping
            wr8(rdram, v + k, c + static_cast<uint32_t>(moved));
        }
    }
}

// Sets red, green and blue of every listed vertex to its saved colour darkened by a masked
// random value per channel. The loop state lives in s0-s5 across the generator calls.
void vertex_colours_random(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001C3A8, 0x8001C3AA);
    ctx->sp -= kRandomFrame;
    for (int i = 0; i < 6; ++i) dedara::sd(rdram, ctx->sp + kRandomSaved + 8 * i, static_cast<uint64_t>(ctx->gpr[16 + i]));
    // s0 = list, s1 = n, s2 = mask, s3 = saved colours, s4 = vertex index, s5 = channel.
    ctx->s0 = ctx->a0;
    ctx->s1 = ctx->a1;
    ctx->s2 = ctx->a2;
    ctx->s3 = ctx->a3;
    ctx->s4 = 0;
    while (static_cast<int32_t>(ctx->s4) < static_cast<int32_t>(ctx->s1)) {
        ctx->s5 = 0;
        while (ctx->s5 < 3) {
            DEDARA_CALL(0x8001C3AA, 0x80032590u, random_shift);
            {
                const uint32_t i = u32(ctx->s4);
                const uint32_t k = u32(ctx->s5);
                const uint32_t saved = rd8(rdram, u32(ctx->s3) + kVertexSize * i + kVertexColour + k);
                const int32_t d = static_cast<int32_t>(saved - (u32(ctx->s2) & u32(ctx->v0)));
                const uint32_t v = rd32(rdram, u32(ctx->s0) + 4u * i) + kVertexColour;
                wr8(rdram, v + k, d < 0 ? 0u : static_cast<uint32_t>(d));
            }
            ctx->s5 = ctx->s5 + 1;
        }
        ctx->s4 = ctx->s4 + 1;
    }
    for (int i = 0; i < 6; ++i) ctx->gpr[16 + i] = dedara::ld(rdram, ctx->sp + kRandomSaved + 8 * i);
    ctx->sp += kRandomFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8001C1E8, dedara::kSizeToNext, vertex_colours_remap);
DEDARA_REGISTER(kSectionResident, 0x8001C30C, dedara::kSizeToNext, vertex_colours_brighten);
DEDARA_REGISTER(kSectionResident, 0x8001C3A8, dedara::kSizeToNext, vertex_colours_random);

}  // namespace bmk::translated
