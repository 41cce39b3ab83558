// The mod heap: one allocation and its release with many blocks already live, of mixed
// sizes and interleaved with free fragments. The time per pair should not grow with the
// number of live blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <new>
#include <random>
#include <vector>

#include "dedara/heap.h"

namespace {

void BM_ModHeapAllocFree(benchmark::State& state) {
    const auto live = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kArena = 64u << 20;
    auto* arena = new (std::align_val_t(16)) uint8_t[kArena];
    dedara::mod_heap_init(arena, kArena);

    // Live blocks of 1 to 1024 bytes with every other one released, so the free lists
    // hold many fragments.
    std::mt19937 rng(7);
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < live * 2; ++i) blocks.push_back(dedara::mod_heap_alloc(arena, 1 + rng() % 1024));
    for (std::size_t i = 0; i < blocks.size(); i += 2) dedara::mod_heap_free(arena, blocks[i]);

    uint32_t size = 1;
    for (auto _ : state) {
        void* p = dedara::mod_heap_alloc(arena, size);
        benchmark::DoNotOptimize(p);
        dedara::mod_heap_free(arena, p);
        size = size % 2000 + 37;
    }
    state.SetItemsProcessed(state.iterations());
    ::operator delete[](arena, std::align_val_t(16));
}
BENCHMARK(BM_ModHeapAllocFree)->Arg(16)->Arg(1024)->Arg(16384);

}  // namespace
