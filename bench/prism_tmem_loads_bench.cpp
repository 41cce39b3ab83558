// TMEM loads read from framebuffers on the display-list thread: a frame of 1000 texture
// loads (each erasing its words, a third of them recorded as read from a framebuffer with
// a tile copy) and the tile-copy queries of 1000 draw tiles against the records that a frame
// of small framebuffer loads leaves. Items are loads (or queries).
#include "prism/framebuffers/framebuffer_store.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kLoadsPerFrame = 1000;

struct Load {
    uint32_t word;
    uint32_t count;
    bool fromFramebuffer;
};

std::vector<Load> frameOfLoads() {
    std::mt19937 random(7);
    std::vector<Load> loads(kLoadsPerFrame);
    for (Load& load : loads) {
        load.word = random() % 512;
        load.count = 8 + random() % 248;
        load.fromFramebuffer = random() % 3 == 0;
    }
    return loads;
}

void runFrame(Prism::FramebufferStore& store, const std::vector<Load>& loads, std::vector<Prism::TmemLoad*>& added) {
    Prism::TileRegion region;
    region.address = 0x100000;
    region.siz = 2;
    region.right = 64;
    region.bottom = 4;
    region.lineWidth = 64;
    uint64_t id = 1;
    for (const Load& load : loads) {
        store.eraseTmemRange(load.word, load.count, 511);
        if (load.fromFramebuffer) {
            store.recordTmemLoad(0x100000, load.word, load.count, 511, false, true, &added);
            for (Prism::TmemLoad* record : added) {
                record->region = region;
                record->tileId = id;
            }
            id++;
        }
    }
}

void BM_TmemLoadsEraseAndRecord(benchmark::State& state) {
    const std::vector<Load> loads = frameOfLoads();
    Prism::FramebufferStore store;
    std::vector<Prism::TmemLoad*> added;
    for (auto _ : state) {
        runFrame(store, loads, added);
        benchmark::DoNotOptimize(store.tmemLoads.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadsPerFrame);
}
BENCHMARK(BM_TmemLoadsEraseAndRecord);

void BM_FindTileCopySource(benchmark::State& state) {
    // Small loads, all from framebuffers: the frame leaves TMEM covered by many records.
    std::vector<Load> loads = frameOfLoads();
    for (Load& load : loads) {
        load.count = 8 + load.count % 32;
        load.fromFramebuffer = true;
    }
    Prism::FramebufferStore store;
    std::vector<Prism::TmemLoad*> added;
    runFrame(store, loads, added);
    std::vector<Load> tiles = frameOfLoads();
    for (Load& tile : tiles) {
        tile.count = std::min(tile.count, 512 - tile.word);
    }
    state.counters["records"] = double(store.tmemLoads.size());
    for (auto _ : state) {
        uint64_t found = 0;
        for (const Load& tile : tiles) {
            const Prism::TileCopySource source =
                store.findTileCopySource(tile.word, tile.word + tile.count, 64, 2, 0, true, 0);
            found += source.tileId;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadsPerFrame);
}
BENCHMARK(BM_FindTileCopySource);

}  // namespace
