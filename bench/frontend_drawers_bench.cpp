// The front end's drawers: a 20-glyph tabbed text with its matrices, the 192 x 272 masked
// picture in 16 x 16 tiles, and one step of the fire's heat field.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>

#include "dedara/kit.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/text.h"

namespace {

namespace fe = bmk::translated::frontend;

// Times three front-end drawing routines that take their arguments as MIPS code would, from a
// register context and from a stack in emulated RDRAM. The benchmarks share one RDRAM image,
// filled on first use with the glyphs, text and mask they need, while each has its own register
// context. The text and picture benchmarks reload their arguments and the display list pointer
// before each call. The flame benchmark instead carries its state from step to step, so it first
// runs the effect up to a steady load.
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kMatrices = 0x80300000u;
constexpr uint32_t kText = 0x80310000u;
constexpr uint32_t kImage = 0x80340000u;
constexpr uint32_t kMask = 0x80350000u;

void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

uint8_t* ram() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        w32(r, fe::kFeFrameState, 0);
        for (uint32_t c = 'A'; c <= 'Z'; ++c) {
            // An entry takes 8 bytes, counted from character 32: an address word, then a float.
            // 'A' (65) lands at offset 264 with 0x80324100 and 1.0; 'E' gets 2.0, so the letters
            // don't all share one value.
            w32(r, fe::kTextGlyphTable + 8 * (c - 32), 0x80320000u + 0x100 * c);
            dedara::swc1(r, static_cast<int32_t>(fe::kTextGlyphTable + 8 * (c - 32) + 4), 1.0f + (c % 5) * 0.25f);
        }
        const char* text = "FRONT END\tGLYPHS TWENTY";
        // The <= copies the terminating zero as well. Of the 23 characters 20 are letters, which
        // is the item count reported below; the rest are two spaces and a tab.
        for (size_t i = 0; i <= std::strlen(text); ++i) w8(r, kText + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
        // One halfword per tile row, with the low 12 bits set for the 12 columns.
        for (uint32_t row = 0; row < 17; ++row) w16(r, kMask + 2 * row, 0x0FFF);
        return r;
    }();
    return rdram;
}

DedaraContext context() {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(kStack);
    return ctx;
}

void BM_TabbedText20Glyphs(benchmark::State& state) {
    uint8_t* r = ram();
    DedaraContext ctx = context();
    for (auto _ : state) {
        // Put back before each call, so that an iteration starts at the same display list address
        // whatever the last one left in this word.
        w32(r, kPointerWord, fe::kDisplayListArea);
        ctx.a0 = static_cast<int32_t>(kPointerWord);
        ctx.a1 = static_cast<int32_t>(kMatrices);
        ctx.a2 = static_cast<int32_t>(kText);
        ctx.a3 = static_cast<int32_t>(bits(40.0f));
        const uint32_t words[] = {bits(100.0f), bits(0.0f), 255, 255, 255, 255};
        // Under the MIPS o32 convention the first four arguments travel in a0 to a3 and the fifth
        // starts at sp + 0x10, so these six fill sp + 0x10 to sp + 0x24.
        for (uint32_t i = 0; i < 6; ++i) w32(r, kStack + 0x10 + 4 * i, words[i]);
        bmk::translated::fe_text_draw_tabbed(r, &ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_TabbedText20Glyphs);

// 192 x 272 texels in tiles of 16 x 16: 12 columns of 17 tiles, all present (runs of five).
void BM_MaskedPicture192x272(benchmark::State& state) {
    uint8_t* r = ram();
    DedaraContext ctx = context();
    for (auto _ : state) {
        w32(r, kPointerWord, fe::kDisplayListArea);
        ctx.a0 = static_cast<int32_t>(kPointerWord);
        ctx.a1 = static_cast<int32_t>(kImage);
        ctx.a3 = 192;
        const uint32_t words[] = {0, 16, 16, 0, 0, 192, 272, bits(100.0f), bits(40.0f), 1024, 0xFF, kMask};
        for (uint32_t i = 0; i < 12; ++i) w32(r, kStack + 0x10 + 4 * i, words[i]);
        bmk::translated::texrect_tile_draw(r, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaskedPicture192x272);

void BM_FlameStep(benchmark::State& state) {
    uint8_t* r = ram();
    DedaraContext ctx = context();
    bmk::translated::flame_effect_init(r, &ctx);
    w8(r, fe::kFlameCooling, 13);
    // Cooling and seeds are written after the init call, so nothing it stores can replace them.
    for (uint32_t i = 0; i < 64; ++i) w8(r, fe::kFlameSeed + i, 255);
    for (int warm = 0; warm < 30; ++warm) bmk::translated::flame_effect_step(r, &ctx);  // a burning field
    for (auto _ : state) {
        ctx.sp = static_cast<int32_t>(kStack);
        bmk::translated::flame_effect_step(r, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FlameStep);

}  // namespace
