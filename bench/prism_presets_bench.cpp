// Draw-call preset matching at the frame flush: 1,000 draw calls of 200 distinct keys against
// a library of 20 presets, once the keys are evaluated, next to the XXH3-64 of the same keys
// alone.
#include "prism/presets/preset_library.h"

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <random>
#include <vector>

namespace {

// Times the matching of a fixed set of calls against a preset library, and a bare hash of the same
// keys for scale. frameKeys seeds its generator with a constant, so both benchmarks get identical
// calls. Library takes its preset keys from those calls, so the presets have keys to meet. Results
// are summed and passed to DoNotOptimize, which keeps the compiler from dropping the loops.
std::vector<Prism::DrawCallKey> frameKeys() {
    std::mt19937_64 rng(0x9E3779B97F4A7C15ull);
    std::vector<Prism::DrawCallKey> distinct(200);
    for (Prism::DrawCallKey& key : distinct) {
        key.tmemHashes[0] = rng();
        key.tmemHashes[1] = (rng() & 1) != 0 ? rng() : 0;
        // With 8 values each there are just 64 combiner pairs for 200 keys, so some keys must
        // share a pair.
        key.combineL = uint32_t(rng() % 8);
        key.combineH = uint32_t(rng() % 8);
        key.otherModeL = uint32_t(rng());
        key.otherModeH = uint32_t(rng());
        key.geometryMode = uint32_t(rng() % 4);
    }
    std::vector<Prism::DrawCallKey> calls(1000);
    for (size_t i = 0; i < calls.size(); i++) {
        calls[i] = distinct[rng() % distinct.size()];
    }
    return calls;
}

struct Library {
    Prism::DrawCallPresetLibrary drawCalls;
    Prism::MaterialPresetLibrary materials;

    explicit Library(const std::vector<Prism::DrawCallKey>& calls) {
        for (int i = 0; i < 20; i++) {
            const std::string material = "material " + std::to_string(i % 5);
            materials[material].attributes.enabledAttributes = 0x4;
            Prism::PresetDrawCall& preset = drawCalls.presets["preset " + std::to_string(i)];
            // The highest index is 19 * 7 = 133, so the list must hold at least 134 calls. The i %
            // 5 above makes four presets share each material, for example presets 0, 5, 10 and 15.
            preset.key = calls[size_t(i) * 7];
            preset.mask.attribute = i % 2 == 0 ? Prism::DrawAttribute::Texture : Prism::DrawAttribute::Combine;
            preset.materialPresetName = material;
        }
    }
};

void BM_PresetMatch(benchmark::State& state) {
    const std::vector<Prism::DrawCallKey> calls = frameKeys();
    Library library(calls);
    // One untimed pass, so that the loop below times matches of keys already seen.
    for (const Prism::DrawCallKey& key : calls) {
        library.drawCalls.match(key, library.materials);
    }
    for (auto _ : state) {
        size_t total = 0;
        for (const Prism::DrawCallKey& key : calls) {
            total += library.drawCalls.match(key, library.materials).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_PresetMatch);

void BM_PresetKeyHashOnly(benchmark::State& state) {
    const std::vector<Prism::DrawCallKey> calls = frameKeys();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const Prism::DrawCallKey& key : calls) {
            total += XXH3_64bits(&key, sizeof(key));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(calls.size()));
}
BENCHMARK(BM_PresetKeyHashOnly);

}  // namespace
