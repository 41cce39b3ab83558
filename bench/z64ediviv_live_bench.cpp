// The live generator's back end: a call through a trampoline (a fixed third argument
// added by generated code) against a direct call of the same host function, and the
// generation of a context's worth of functions into executable code.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "Z64Ediviv/live_generator.h"

namespace {

using namespace Z64Ediviv;

__attribute__((noinline)) uint64_t target(uint8_t* rdram, DedaraContext* ctx, uint64_t word) {
    benchmark::DoNotOptimize(rdram);
    benchmark::DoNotOptimize(ctx);
    return word + 1;
}

void BM_DirectCall(benchmark::State& state) {
    uint64_t (*volatile fn)(uint8_t*, DedaraContext*, uint64_t) = &target;
    DedaraContext ctx{};
    for (auto _ : state) benchmark::DoNotOptimize(fn(nullptr, &ctx, 5));
}
BENCHMARK(BM_DirectCall);

void BM_TrampolineCall(benchmark::State& state) {
    Trampoline t = make_trampoline(reinterpret_cast<const void*>(&target), 5);
    uint64_t (*volatile fn)(uint8_t*, DedaraContext*) = reinterpret_cast<uint64_t (*)(uint8_t*, DedaraContext*)>(t.entry);
    DedaraContext ctx{};
    for (auto _ : state) benchmark::DoNotOptimize(fn(nullptr, &ctx));
    trampoline_free(t);
}
BENCHMARK(BM_TrampolineCall);

// 200 functions, each with an entry hook, a goto, an import call and a call of the next.
void BM_GenerateFunctions(benchmark::State& state) {
    constexpr std::size_t kFunctions = 200;
    dedara::mods::DedarailerContext context;
    LiveGeneratorRuntimeLinks links;
    links.run_hook = [](uint8_t*, DedaraContext*, std::size_t) {};
    for (std::size_t i = 0; i < kFunctions; ++i) links.entry_hooks[i] = i;
    for (auto _ : state) {
        LiveGenerator g(kFunctions, links);
        for (std::size_t i = 0; i < kFunctions; ++i) {
            g.begin_function(fmt::format("f{}", i), i);
            g.jump_to_label("L_1");
            g.place_label("L_1");
            g.call_reference_symbol(context, dedara::mods::kSectionImport, i, 0);
            g.call_function_index(context, (i + 1) % kFunctions);
            g.return_from_function(context, i);
            g.end_function();
        }
        LiveGeneratedCode code = g.finish();
        if (!code.good) state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(code.code_size);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFunctions));
}
BENCHMARK(BM_GenerateFunctions);

}  // namespace
