// The live generator's emission: translating a context of 10,000 MIPS instructions into
// running code (items = MIPS instructions), and the Controller Pak check value written in
// MIPS, recompiled live, against its translated routine on the same block.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "Z64Ediviv/live_generator.h"
#include "Z64Ediviv/translator.h"
#include "dedara/context.h"
#include "dedara/rdram.h"
#include "testkit/mips_assembler.h"
#include "testkit/rdram_fixture.h"
#include "translated/math/pak_crc.h"

#include "../tests/Z64Ediviv/pak_crc_mips.h"

namespace {

using namespace Z64Ediviv;
using namespace testkit::mips;
using testkit::MipsAssembler;

constexpr uint32_t kCode = 0x80100000;
constexpr uint32_t kBlock = 0x80200000;

void no_pause(uint8_t*) {}

LiveGeneratorRuntimeLinks bench_links() {
    // Static because the returned links keep pointers to this array; a local one would be gone
    // before the generated code used it. Local and reference sections share the single entry, the
    // base of section 0.
    static int32_t sections[1] = {static_cast<int32_t>(kCode)};
    LiveGeneratorRuntimeLinks l;
    l.local_section_addresses = sections;
    l.reference_section_addresses = sections;
    l.switch_error = &dedara::switch_error;
    l.do_break = &dedara::do_break;
    l.pause_handler = &no_pause;
    return l;
}

// Adds only a default shift amount of 0. The destination comes before the two sources, unlike the
// field order in the encoded word.
uint32_t r3(uint32_t funct, int rd, int rs, int rt, int sa = 0) { return r_type(funct, rd, rs, rt, sa); }

// 100 functions of 100 instructions: arithmetic, loads, stores, shifts, a forward branch
// with its delay slot and a multiply, in blocks of ten.
dedara::mods::DedarailerContext ten_thousand_instructions() {
    testkit::MipsModule m;
    const uint16_t s = m.add_section(kCode);
    // Functions lie end to end in one section. Each is 400 bytes long, so f1 starts at 0x80100190
    // and the last one ends at 0x80109C40.
    uint32_t at = kCode;
    for (int f = 0; f < 100; ++f) {
        MipsAssembler a(at);
        // Nine blocks of ten make 90 instructions; eight additions, the return and its delay slot
        // make 100.
        for (int b = 0; b < 9; ++b) {
            const std::string skip = fmt::format("skip{}", b);
            a.addu(t0, a0, a1);
            a.lw(t1, 0, a0);
            a.sll(t2, t1, 3);
            a.sw(t2, 4, a0);
            // The addition below sits in the delay slot and runs whether or not the branch is
            // taken. A taken branch skips only the xor and lands on the slt.
            a.bne(t0, t1, skip);
            a.addiu(t3, t3, 1);
            a.word(r3(38, t4, t0, t2));  // xor
            a.label(skip).word(r3(42, t5, t0, t1));  // slt
            // The destination field is 0 because the product goes to HI and LO; the next
            // instruction fetches the low half.
            a.word(r3(24, 0, t0, t1));  // mult
            a.word(r3(18, t6, 0, 0));   // mflo
        }
        for (int k = 0; k < 8; ++k) a.addiu(t7, t7, 1);
        a.jr(ra).nop();
        // Must be read once the function is complete, since it is the start address of the next
        // one.
        at = a.here();
        m.add_function(s, a, fmt::format("f{}", f));
    }
    return m.context();
}

void BM_TranslateContextToRunningCode(benchmark::State& state) {
    const dedara::mods::DedarailerContext context = ten_thousand_instructions();
    std::size_t instructions = 0;
    for (const auto& f : context.functions) instructions += f.words.size();
    for (auto _ : state) {
        // A new generator is needed for each pass, as finish() ends the previous one. Its
        // construction and the destruction of g and code are inside the timed loop as well.
        LiveGenerator g(context.functions.size(), bench_links());
        bool ok = true;
        for (std::size_t i = 0; i < context.functions.size(); ++i) {
            // The &= does not short-circuit: the remaining functions are still translated after a
            // failure, and the result is checked once after finish().
            ok &= translate_function(g, context, i, nullptr, nullptr, true);
        }
        LiveGeneratedCode code = g.finish();
        if (!ok || !code.good) {
            state.SkipWithError("translation failed");
            break;
        }
        benchmark::DoNotOptimize(code.function_entry(0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * instructions));
}
BENCHMARK(BM_TranslateContextToRunningCode)->Unit(benchmark::kMillisecond);

struct CrcFixture {
    CrcFixture() {
        rdram = testkit::rdram();
        // The store keeps the low byte only: the block begins 11, 48, 85, and at i = 7 the value
        // 270 wraps to 14. Both check value benchmarks read this same pattern.
        for (uint32_t i = 0; i < 32; ++i) dedara::sb(rdram, kBlock + i, i * 37 + 11);
        dedara::init_context(&ctx);
    }
    uint8_t* rdram;
    DedaraContext ctx{};
};

void BM_PakCrcTranslated(benchmark::State& state) {
    CrcFixture f;
    for (auto _ : state) {
        // Set again for each call, since a0 is an argument register the routine may overwrite.
        f.ctx.a0 = static_cast<int32_t>(kBlock);
        bmk::translated::contpak_crc8(f.rdram, &f.ctx);
        benchmark::DoNotOptimize(f.ctx.v0);
    }
    // Both benchmarks report their result under the same counter name, so equal values show that
    // the two routines agree on the block.
    state.counters["v0"] = static_cast<double>(f.ctx.v0);
}
BENCHMARK(BM_PakCrcTranslated);

void BM_PakCrcRecompiled(benchmark::State& state) {
    CrcFixture f;
    testkit::MipsModule m;
    m.add_function(m.add_section(kCode), testing_routines::pak_crc8_in_mips(kCode), "contpak_crc8");
    // Translation and generation happen once, before the loop, so only the running code is timed.
    LiveGenerator g(1, bench_links());
    const bool ok = translate_function(g, m.context(), 0, nullptr, nullptr, true);
    LiveGeneratedCode code = g.finish();
    if (!ok || !code.good) {
        state.SkipWithError("translation failed");
        return;
    }
    // The pointer leads into memory owned by code, which must therefore stay in scope until the
    // last call.
    dedara::Func* crc = code.function_entry(0);
    for (auto _ : state) {
        f.ctx.a0 = static_cast<int32_t>(kBlock);
        crc(f.rdram, &f.ctx);
        benchmark::DoNotOptimize(f.ctx.v0);
    }
    state.counters["v0"] = static_cast<double>(f.ctx.v0);
}
BENCHMARK(BM_PakCrcRecompiled);

}  // namespace
