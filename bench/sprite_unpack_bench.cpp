// The entropy-coded sprite frame decoder on the largest frame a sprite buffer holds
// (180 x 190), against the plain reference decoder of the tests on the same frame.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dedara/kit.h"
#include "testkit/context_builder.h"
#include "testkit/rdram_fixture.h"
#include "testkit/sprite_frames.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

// Encodes one pseudo-random frame and decodes it with both decoders. The seed is fixed, so both
// get the same bytes, and both count 180 * 190 = 34,200 pixels per iteration, which makes their
// item rates directly comparable. The routine under test reads its input, trees and destinations
// from emulated memory, so these are planted before its loop, while the reference takes them as
// plain arguments.
constexpr uint32_t kFrameAt = 0x80200000u;
constexpr uint16_t kWidth = 180, kHeight = 190;

// Rows of two to four runs with short gaps, like a fighter's body.
std::vector<uint8_t> busy_frame(const testkit::SpriteTrees& trees) {
    std::mt19937 rng(180190);
    std::vector<testkit::StreamRow> rows(kHeight);
    for (auto& row : rows) {
        int32_t pos = static_cast<int32_t>(rng() % 20);
        const int runs = 2 + static_cast<int>(rng() % 3);
        // Stopping at column 170 keeps the divisor below at 10 or more. Only a fourth run can be
        // dropped by it: the third starts at column 153 at the latest.
        for (int k = 0; k < runs && pos < kWidth - 10; ++k) {
            // A run ends inside the row: from column 169 its length is at most 10, so the next
            // position is at most 179.
            const int32_t n = 1 + static_cast<int32_t>(rng() % std::min<int32_t>(60, kWidth - pos - 1));
            testkit::StreamRun run{pos, static_cast<uint8_t>(rng() & 0x37), {}};
            for (int32_t i = 0; i < n; ++i) run.pixels.push_back(static_cast<uint8_t>(rng() % 16));
            row.push_back(run);
            pos += n + 2 + static_cast<int32_t>(rng() % 6);
        }
    }
    return testkit::stream_frame_encode(trees, 90, 95, kWidth, rows);
}

void BM_StreamUnpack(benchmark::State& state) {
    uint8_t* rd = testkit::rdram();
    testkit::reset_runtime_state();
    const auto trees = testkit::sprite_trees();
    const auto frame = busy_frame(trees);
    dedara::rdram_write_bytes(rd, static_cast<int32_t>(kFrameAt), frame.data(), frame.size());
    dedara::rdram_write_bytes(rd, static_cast<int32_t>(kBlock4kHigh), trees.code_tree.data(), 2048);
    dedara::rdram_write_bytes(rd, static_cast<int32_t>(kBlock4kLow), trees.pixel_trees.data(), 2048);
    testkit::ContextBuilder map(rd);  // the palette page at virtual 0
    map.arg(0, 0).arg(1, 0).arg(2, 0).arg(3, 0x00400000u).arg(4, 0xFFFFFFFFu).arg(5, 0xFFFFFFFFu);
    // The mapping must exist before the palette is written, because those stores go to virtual
    // addresses 0 to 30.
    dedara::map_tlb_entry(rd, map);
    // Sixteen distinct halfwords, one for each pixel value of 0 to 15: entry 3 is 0x3333, entry 15
    // is 0xFFFF.
    for (uint32_t s = 0; s < 16; ++s) dedara::sh(rd, 2 * s, 0x1111u * s);
    dedara::sw(rd, static_cast<int32_t>(kCodeTreePtr), kBlock4kHigh);
    dedara::sw(rd, static_cast<int32_t>(kPixelTreesPtr), kBlock4kLow);
    // Slot 0 makes the first segment entry the current one, so the two destination addresses below
    // need no slot offset.
    dedara::sw(rd, static_cast<int32_t>(kImageSlotIndex), 0);
    dedara::sw(rd, static_cast<int32_t>(kSegmentEntry), 0x80240000u);
    dedara::sw(rd, static_cast<int32_t>(kSegmentEntry + 4), 0x80280000u);
    for (auto _ : state) {
        // Each decode must start with the span cursor at the beginning of the table, whatever the
        // previous iteration left in it.
        dedara::sw(rd, static_cast<int32_t>(kSpanCursor), kSpanTable);
        testkit::ContextBuilder ctx(rd);
        ctx.arg(0, kFrameAt);
        stream_unpack(rd, ctx);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_StreamUnpack);

void BM_StreamReferenceDecode(benchmark::State& state) {
    const auto trees = testkit::sprite_trees();
    const auto frame = busy_frame(trees);
    for (auto _ : state) benchmark::DoNotOptimize(testkit::stream_frame_reference_levels(trees, frame));
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_StreamReferenceDecode);

}  // namespace
