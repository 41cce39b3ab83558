// The 2D layer's software painting: one span of a full health-bar row on a plain and on a
// swizzled row, and both health bars of a frame.
#include <benchmark/benchmark.h>

#include "dedara/kit.h"
#include "dedara/sections.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/layer_2d.h"
#include "translated/math/math_ram.h"

namespace {

namespace dr = bmk::translated::drawing_ram;
namespace mr = bmk::translated::math_ram;

// Times software painting into emulated RDRAM, first a single span and then the building of two
// whole health bars. Both benchmarks use one RDRAM image, prepared on first use with a made-up bar
// shape and the entries of image slots 4 and 5. The painting routines find their target through
// words in that memory, so each benchmark sets those before it calls, and passes the rest in
// registers.
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kColour = 0x80200000u;
constexpr uint32_t kAlpha = 0x80208000u;

void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }

uint8_t* bars() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        dedara::register_function_address(0x80032274u, bmk::translated::span_fill_tail);
        w8(r, dr::kHealthBarShape, 4);
        w8(r, dr::kHealthBarShape + 1, 3);
        for (uint32_t i = 0; i < 8; ++i) w8(r, dr::kHealthBarShape + 4 + i, 114 + i % 6);
        for (uint32_t i = 0; i < 13; ++i) w8(r, dr::kHealthBarShape + 0xC + i, 1 + i % 4);
        for (uint32_t i = 0; i < 14; ++i) w8(r, dr::kHealthBarShape + 0x1C + i, 1 + i % 5);
        for (uint32_t slot : {4u, 5u}) {
            const uint32_t e = dr::kSegmentEntry + dr::kSegmentEntrySize * slot;
            // Slot 4 gets colour at 0x80200000 and alpha at 0x80208000, slot 5 0x80204000 and
            // 0x8020A000. The 0x4000 step brings slot 5's colour area right up to the start of the
            // alpha.
            w32(r, e, kColour + 0x4000 * (slot - 4));
            w32(r, e + 4, kAlpha + 0x2000 * (slot - 4));
            w16(r, e + 0x10, 128);
        }
        return r;
    }();
    return rdram;
}

void BM_SpanFill120(benchmark::State& state) {
    uint8_t* r = bars();
    w32(r, mr::kSpanRowPixels, kColour + 0x400);
    w32(r, mr::kSpanRowAlpha, kAlpha + 0x200);
    DedaraContext ctx{};
    for (auto _ : state) {
        // The registers are loaded on each pass because the callee works on this same context and
        // may leave other values in them.
        ctx.sp = static_cast<int32_t>(kStack);
        ctx.a0 = 3;
        ctx.a1 = 120;
        ctx.a2 = 0x07C0;
        ctx.a3 = state.range(0);
        bmk::translated::span_fill(r, &ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 120);
}
BENCHMARK(BM_SpanFill120)->Arg(0)->Arg(1)->ArgNames({"odd"});

void BM_HealthBarsOfAFrame(benchmark::State& state) {
    uint8_t* r = bars();
    DedaraContext ctx{};
    uint32_t health = 0x7800;
    for (auto _ : state) {
        for (uint32_t side = 0; side < 2; ++side) {
            // The slot index in memory and the one in a0 must name the same slot, one of the two
            // that bars() fills in.
            w32(r, dr::kImageSlotIndex, 4 + side);
            ctx.sp = static_cast<int32_t>(kStack);
            ctx.a0 = 4 + side;
            ctx.a1 = health;
            ctx.a2 = side;
            ctx.a3 = 0;
            bmk::translated::health_bar_build(r, &ctx);
        }
        // Health falls by 0x100 a frame from 0x7800 to 0 and then starts again, so the time covers
        // 121 fill levels and not just a full bar.
        health = health >= 0x100 ? health - 0x100 : 0x7800;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HealthBarsOfAFrame);

}  // namespace
