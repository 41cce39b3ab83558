// The run-length image decoder on a large 2D-layer image, and the retiring of one
// player's sprite-table column that precedes an on-demand frame load.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dedara/kit.h"
#include "testkit/context_builder.h"
#include "testkit/rdram_fixture.h"
#include "testkit/rle_image.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

constexpr uint32_t kImage = 0x80230001u;
constexpr uint32_t kPalette = 0x80220000u;

// A 240 x 52 image of runs and gaps (about the size of image slot 29's).
std::vector<uint8_t> busy_image() {
    std::mt19937 rng(29);
    std::vector<testkit::RleRow> rows;
    for (int y = 0; y < 52; ++y) {
        testkit::RleRow row;
        uint32_t used = 0;
        while (used < 200) {
            const uint8_t gap = static_cast<uint8_t>(rng() % 8), run = static_cast<uint8_t>(8 + rng() % 24);
            std::vector<uint8_t> bytes(run);
            for (auto& b : bytes) b = static_cast<uint8_t>(rng() % 255);
            row.push_back({static_cast<uint8_t>(rng() & 0x3F), gap, bytes});
            used += gap + run;
        }
        rows.push_back(row);
    }
    return testkit::rle_image_encode(120, 26, 240, rows);
}

void BM_RleImageDecode(benchmark::State& state) {
    uint8_t* rd = testkit::rdram();
    testkit::reset_runtime_state();
    const std::vector<uint8_t> image = busy_image();
    dedara::rdram_write_bytes(rd, static_cast<int32_t>(kImage), image.data(), image.size());
    dedara::sw(rd, static_cast<int32_t>(kImageSlotIndex), 29);
    dedara::sw(rd, static_cast<int32_t>(kSegmentEntry + 28 * 29), 0x80200000u);
    dedara::sw(rd, static_cast<int32_t>(kSegmentEntry + 28 * 29 + 4), 0x80210000u);
    for (auto _ : state) {
        testkit::ContextBuilder ctx(rd);
        ctx.arg(0, kImage).arg(1, kPalette);
        rle_image_decode(rd, ctx);
    }
    state.SetItemsProcessed(state.iterations() * 244 * 52);  // pixels
}
BENCHMARK(BM_RleImageDecode);

void BM_SpriteEntriesRetire(benchmark::State& state) {
    uint8_t* rd = testkit::rdram();
    testkit::reset_runtime_state();
    // Every record of variant 1 holds a block, none of them in the range.
    for (uint32_t r = 0; r < 256; ++r) {
        const uint32_t block = 0x80100000u + 64 * r;
        dedara::sw(rd, static_cast<int32_t>(kSpriteTable + 24 * r + 8), block);
        dedara::sb(rd, static_cast<int32_t>(block + 4), 64);
    }
    for (auto _ : state) {
        testkit::ContextBuilder ctx(rd);
        ctx.arg(0, 1).arg(1, 0x802F1D60u).arg(2, 0x8E80);
        sprite_entries_retire(rd, ctx);
    }
}
BENCHMARK(BM_SpriteEntriesRetire);

}  // namespace
