// Function lookup, direct calls and RDRAM accessor throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include "dedara/kit.h"
#include "testkit/rdram_fixture.h"

namespace {

// Times the runtime's basic operations one at a time: finding a function by address, calling one,
// and reading or writing memory through direct and TLB-mapped addresses. The benchmarks share the
// RDRAM fixture and the runtime's global tables, so those that switch on a register check or map a
// page undo it afterwards. This empty function only fills the lookup table's entries; the lookups
// return it without calling it.
void nop_func(uint8_t*, DedaraContext*) {}

// A function map the size of the game's (about 1,800 routines over four sections).
struct LookupTable {
    std::vector<dedara::FuncEntry> funcs;
    dedara::SectionTableEntry section{};
    int32_t overlays[1] = {-1};
    LookupTable() {
        for (uint32_t i = 0; i < 1825; ++i) funcs.push_back(dedara::FuncEntry{nop_func, i * 0x60, 0x60});
        // The entry keeps a raw pointer into funcs, so the vector must be complete by now; a later
        // push_back could move its storage.
        section = dedara::SectionTableEntry{0x1000, 0x80000400, 1825 * 0x60, funcs.data(), funcs.size(), nullptr, 0, 0};
        dedara::reset_sections_for_tests();
        dedara::register_code_sections({&section, 1, 1}, {overlays, 1});
        dedara::reset_code_sections();
        dedara::overlay_load(0x1000, 0x80000400, 1825 * 0x60);
    }
};

void BM_GetFunction(benchmark::State& state) {
    // Static, because the benchmark function can be entered several times and the registered
    // section points into this object.
    static LookupTable table;
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dedara::get_function(0x80000400 + (i % 1825) * 0x60));
        // 7 shares no factor with 1825, so the steps reach every entry before repeating: after
        // index 1820 comes 1827 % 1825 = 2.
        i += 7;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetFunction);

// A direct call through the call kit: the call-site stack and the two flag tests; with the
// kept-register check on over the callee, its comparison as well.
void kept_callee(uint8_t*, DedaraContext* ctx) { benchmark::DoNotOptimize(ctx->s0); }
void BM_KitDirectCall(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    DedaraContext ctx{};
    dedara::Func* callees[] = {kept_callee};
    // Argument 1 turns the check on for kept_callee, which reads s0 but leaves it unchanged.
    if (state.range(0) != 0) dedara::set_kept_register_check(callees, 1);
    for (auto _ : state) dedara::call_direct(rdram, &ctx, 0x80001002u, 0x80400000u, kept_callee);
    dedara::clear_kept_register_check();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KitDirectCall)->Arg(0)->Arg(1);

void BM_WordLoadStore(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    // The cast sign-extends the address to 64 bits, the form in which registers hold it.
    const int64_t base = static_cast<int32_t>(0x80100000u);
    for (auto _ : state) {
        for (int64_t a = 0; a < 4096; a += 4) dedara::sw(rdram, base + a, dedara::lw(rdram, base + a) + 1);
    }
    // Each word is both loaded and stored, so one pass over 4096 bytes counts as 8192.
    state.SetBytesProcessed(state.iterations() * 4096 * 2);
}
BENCHMARK(BM_WordLoadStore);

void BM_ByteLoad(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    const int64_t base = static_cast<int32_t>(0x80100000u);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int64_t a = 0; a < 4096; ++a) sum += dedara::lbu(rdram, base + a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ByteLoad);

void BM_TlbMappedWordLoad(benchmark::State& state) {
    uint8_t* rdram = testkit::rdram();
    dedara::tlb_reset_for_tests();
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(0x80300000u);
    ctx.a0 = 0;
    ctx.a1 = 0;
    ctx.a2 = 0x00030000;
    ctx.a3 = 0x00200000;
    // The fifth argument goes on the stack, above the 16 bytes set aside for a0 to a3.
    dedara::sw(rdram, ctx.sp + 0x10, 0x00201000u);
    dedara::map_tlb_entry(rdram, &ctx);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int64_t a = 0; a < 4096; a += 4) sum += dedara::lwu(rdram, 0x00030000 + a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 4096);
    dedara::tlb_reset_for_tests();
}
BENCHMARK(BM_TlbMappedWordLoad);

}  // namespace
