// The 3D passes of one fight frame over a full arena: 24 scene nodes (display lists,
// placed models with colour sets, a spinning model and the instanced floor pieces), the
// early and the late node order, the model pool reset first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "dedara/kit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/routines.h"

namespace {

namespace dr = bmk::translated::drawing_ram;

// Draws the same planted scene over and over through the early and late 3D passes and counts the
// display list commands they produce. arena builds the scene once and keeps it for the life of the
// program; each iteration then picks one of two buffers by parity, resets the pool and runs both
// passes. The passes share the display list pointer word in RAM, so the late one carries on where
// the early one stopped.
constexpr uint32_t kBuffer = 0x80100000u;
constexpr uint32_t kBufferSize = 29600u;
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kHook = 0x80401000u;

// Reached by address: kHook is planted in the scene's hook word and registered to this function
// before the loop.
void hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
void wf(uint8_t* r, uint32_t a, float v) { dedara::swc1(r, static_cast<int32_t>(a), v); }

uint8_t* arena() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        const float deg = static_cast<float>(M_PI / 180.0);
        wf(r, 0x80048FB0u, deg);  // degree factors of the rotation builders
        wf(r, dr::kMirrorDegToRad, deg);
        w32(r, dr::kDisplayListBufferTable, kBuffer);
        w32(r, dr::kDisplayListBufferTable + 4, kBuffer + kBufferSize);
        w32(r, dr::kSceneDrawHook, kHook);
        w32(r, dr::kSceneModelList, 0x802A0000u);
        w8(r, dr::kSceneNumber, 8);
        // Nodes: every third a model (colour set 1-8, mirrored every other), node 12 the
        // instanced pieces, node 23 the spinning model, the rest display lists.
        for (uint32_t n = 0; n < 24; ++n) {
            const uint32_t a = dr::kSceneNodeTable + 12 * n;
            uint32_t flags = 0, arg = n;
            // The colour set goes in the bits from 4 up and the model kind, 1 or 2 by even or odd
            // n, in the low ones. Node 3 gets set 2 and kind 2, so 0x22; node 23 gets 0x82.
            if (n % 3 == 0 || n == 23) flags = ((n / 3) % 8 + 1) << 4 | (n % 2 ? 2 : 1);
            // Must follow the line above, since 12 is also a multiple of 3 and would otherwise
            // keep 0x51.
            if (n == 12) flags = 5, arg = 0x802B0000u;
            w32(r, a, 0x802C0000u + 16 * n);
            w16(r, a + 4, flags);
            w32(r, a + 8, arg);
            // The table holds six arrays of 24 floats, each 0x60 bytes long, not one record per
            // node. Field 1 of node 2 lies at offset 0x68 and gets 21.
            for (uint32_t k = 0; k < 6; ++k) wf(r, dr::kNodePlacementTable + 0x60 * k + 4 * n, 10.0f * n + k);
        }
        for (uint32_t i = 0; i < 40; ++i) wf(r, 0x801D7F80u + 48 * i, 20.0f * i);
        wf(r, dr::kSceneUnitFactorX, 1.0f);
        wf(r, dr::kSceneUnitFactorY, 1.0f);
        // Entries are 7 bytes apart and only the first byte of each is set. Nodes 0-15 go to the
        // early list and 16-23 to the late one, so no node is listed twice.
        for (uint32_t i = 0; i < 16; ++i) w8(r, dr::kNodeOrderEarly + 7 * i, i);
        for (uint32_t i = 0; i < 8; ++i) w8(r, dr::kNodeOrderLate + 7 * i, 16 + i);
        w8(r, dr::kNodeOrderEarlyCounts, 16);
        w8(r, dr::kNodeOrderLateCounts, 8);
        return r;
    }();
    return rdram;
}

void pass(uint8_t* r, void (*f)(uint8_t*, DedaraContext*)) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(kStack);
    ctx.a0 = static_cast<int32_t>(dr::kDisplayListPointer);
    // a0 is the address of the pointer word, not its value, while a1 to a3 carry the float bits of
    // 10, 100 and 600.
    ctx.a1 = static_cast<int32_t>(0x41200000u);
    ctx.a2 = static_cast<int32_t>(0x42C80000u);
    ctx.a3 = static_cast<int32_t>(0x44160000u);
    for (uint32_t k = 0; k < 3; ++k) w32(r, kStack + 0x10 + 4 * k, 0x41200000u + k);
    f(r, &ctx);
}

void BM_Drawing3dPassesOfAFrame(benchmark::State& state) {
    uint8_t* r = arena();
    dedara::register_function_address(kHook, &hook);
    uint32_t commands = 0;
    uint32_t parity = 0;
    for (auto _ : state) {
        w8(r, dr::kFrameParityByte, parity);
        w32(r, dr::kDisplayListPointer, kBuffer + kBufferSize * parity);
        DedaraContext ctx;
        dedara::init_context(&ctx);
        bmk::translated::matrix_pool_reset(r, &ctx);
        pass(r, bmk::translated::draw_3d_scene);
        pass(r, bmk::translated::draw_3d_scene_late);
        // A command takes 8 bytes. The start of the buffer depends on parity, so this has to come
        // before the flip.
        commands = (dedara::lwu(r, static_cast<int32_t>(dr::kDisplayListPointer)) - kBuffer - kBufferSize * parity) / 8;
        parity ^= 1;
    }
    state.counters["commands"] = commands;
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Drawing3dPassesOfAFrame);

}  // namespace
