// Hook dispatch: run_hook over a slot with two hooks, against calling the same two
// functions directly with a copy of the registers each, the least a caller that keeps its
// registers would pay.
#include <benchmark/benchmark.h>

#include <cstring>

#include "dedara/mods/hooks.h"

namespace {

using namespace dedara::mods;

void hook_a(uint8_t*, DedaraContext* ctx) { ctx->r2 = ctx->r4 + ctx->r5; }
void hook_b(uint8_t*, DedaraContext* ctx) { ctx->r3 = ctx->r2 ^ ctx->r6; }

DedaraContext make_context() {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.r4 = 1;
    ctx.r5 = 2;
    ctx.r6 = 3;
    return ctx;
}

void BM_RunHookTwoHooks(benchmark::State& state) {
    reset_hook_slots();
    set_hook_slot_count(1);
    add_hook_to_slot(0, 0, &hook_a);
    add_hook_to_slot(0, 1, &hook_b);
    DedaraContext ctx = make_context();
    run_hook(nullptr, &ctx, 0);  // the thread's saved-register stack is grown once
    for (auto _ : state) {
        run_hook(nullptr, &ctx, 0);
        benchmark::DoNotOptimize(ctx);
    }
    reset_hook_slots();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunHookTwoHooks);

void BM_TwoDirectCallsWithContextCopies(benchmark::State& state) {
    dedara::Func* volatile funcs[2] = {&hook_a, &hook_b};
    DedaraContext ctx = make_context();
    for (auto _ : state) {
        for (dedara::Func* f : funcs) {
            DedaraContext copy;
            std::memcpy(&copy, &ctx, sizeof copy);
            f(nullptr, &copy);
            benchmark::DoNotOptimize(copy);
        }
        benchmark::DoNotOptimize(ctx);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoDirectCallsWithContextCopies);

}  // namespace
