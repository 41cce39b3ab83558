// Scene effects: the decode of one arithmetic-coded scene block of 16 KB, and the effect
// work of one fight frame (the emission timer, the full 6 x 20 effect table, four live
// particle bursts advanced and drawn).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dedara/kit.h"
#include "testkit/arith_coder.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effects.h"

namespace {

namespace dr = bmk::translated::drawing_ram;
using namespace bmk::translated;

// Runs two separate measurements on one lazily reserved RAM: decoding a compressed block, and
// stepping then drawing the scene's effects. The decode encodes its own input first and reads it
// from kBlock into kDest, so the source stays intact for each iteration. The effects are set up
// once before their loop and then advance from frame to frame, with a fresh register context each
// time.
constexpr uint32_t kBlock = 0x80200000u;
constexpr uint32_t kDest = 0x80280000u;
constexpr uint32_t kBuffer = 0x80100000u;
constexpr uint32_t kBufferSize = 29600u;
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kBlockBytes = 16384u;

uint8_t* ram() {
    static uint8_t* r = dedara::rdram_reserve();
    return r;
}

DedaraContext context() {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(kStack);
    return ctx;
}

void BM_SceneBlockDecode(benchmark::State& state) {
    uint8_t* r = ram();
    std::mt19937 gen(99);
    std::vector<uint8_t> data(kBlockBytes);
    // The fixed seed gives the same bytes on each run. About three in four fall in 0-11 and the
    // rest anywhere in 0-255, an uneven mix that an arithmetic coder can shorten.
    for (auto& b : data) b = (gen() & 3) ? static_cast<uint8_t>(gen() % 12) : static_cast<uint8_t>(gen());
    const std::vector<uint8_t> stream = testkit::arith_encode(data);
    // Bytes 6 and 7 spell the size with the high byte first: 16384 is 0x4000, so 0x40 and 0. With
    // the low byte fixed at 0, kBlockBytes has to be a multiple of 256, and below 65536 for the
    // high part to fit.
    const uint8_t head[8] = {0, 0, 0, 0, 0, 0, kBlockBytes >> 8, 0};
    dedara::rdram_write_bytes(r, static_cast<int32_t>(kBlock), head, 8);
    dedara::rdram_write_bytes(r, static_cast<int32_t>(kBlock + 8), stream.data(), static_cast<uint32_t>(stream.size()));
    for (auto _ : state) {
        DedaraContext ctx = context();
        ctx.a0 = static_cast<int32_t>(kBlock);
        ctx.a1 = static_cast<int32_t>(kDest);
        bitstream_block_decode(r, &ctx);
        benchmark::DoNotOptimize(r[kDest & 0xFFFFFF]);
    }
    // Counts decoded bytes, not the shorter encoded stream.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_SceneBlockDecode);

void BM_EffectsOfAFightFrame(benchmark::State& state) {
    uint8_t* r = ram();
    dedara::sw(r, static_cast<int32_t>(dr::kDisplayListBufferTable), kBuffer);
    dedara::sw(r, static_cast<int32_t>(dr::kDisplayListBufferTable + 4), kBuffer + kBufferSize);
    dedara::swc1(r, static_cast<int32_t>(dr::kSceneScale), 140.0f);
    dedara::swc1(r, static_cast<int32_t>(dr::kBurstAngleFactor), 0.017453292f);
    dedara::swc1(r, static_cast<int32_t>(0x80048FB0u), 0.017453292f);
    {
        DedaraContext ctx = context();
        ctx.a0 = 6;
        ctx.a1 = static_cast<int32_t>(0x430C0000u);  // 140.0
        ctx.a2 = static_cast<int32_t>(0x430C0000u);
        ctx.a3 = 200;
        fx_setup(r, &ctx);
        // Written after fx_setup, so whatever counts that call leaves, each of the six rows ends
        // up with 20 entries.
        for (uint32_t row = 0; row < 6; ++row) dedara::sb(r, static_cast<int32_t>(dr::kFxRowEntries + row), 20);
        DedaraContext reset = context();
        particle_bursts_reset(r, &reset);
        for (int n = 0; n < 4; ++n) {
            DedaraContext s = context();
            // The first two arguments are floats and travel in f12 and f14, the next two in a2 and
            // a3, and the last two on the stack from sp + 0x10.
            dedara::fpr_s(&s, 12) = 10.0f * static_cast<float>(n);
            dedara::fpr_s(&s, 14) = 5.0f;
            s.a2 = 0;
            s.a3 = 120;
            dedara::sw(r, static_cast<int32_t>(kStack + 0x10), 1000000);  // bursts that stay live
            dedara::sw(r, static_cast<int32_t>(kStack + 0x14), 4096);
            particle_burst_spawn(r, &s);
        }
    }
    for (auto _ : state) {
        DedaraContext ctx = context();
        fx_timer_step(r, &ctx);
        fx_table_update(r, &ctx);
        particle_bursts_update(r, &ctx);
        // Each frame draws from the start of the buffer again, so the output overwrites itself and
        // does not grow with the iterations.
        ctx.a0 = static_cast<int32_t>(kBuffer);
        particle_bursts_draw(r, &ctx);
        benchmark::DoNotOptimize(ctx.v0);
    }
}
BENCHMARK(BM_EffectsOfAFightFrame);

}  // namespace
