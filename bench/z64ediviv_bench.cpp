// The live recompiler's front end: decoding, jump-table analysis and translating one large
// mod function into a generator that emits nothing (MIPS instructions per second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Z64Ediviv/translator.h"
#include "testkit/mips_assembler.h"

namespace {

using namespace Z64Ediviv;
using namespace testkit::mips;

// All the callbacks are empty and return nothing, so the translator gets no feedback from them and
// the time measured is its own work plus the virtual calls. With override on each one, a changed
// signature in Generator stops the build here instead of leaving a callback unconnected. Since the
// class holds no state, one object can serve all iterations.
class NullGenerator final : public Generator {
public:
    void emit_binary_op(const BinaryOpEntry&, const InstructionFields&) override {}
    void emit_unary_op(const UnaryOpEntry&, const InstructionFields&) override {}
    void emit_store_op(const StoreOpEntry&, const InstructionFields&) override {}
    void begin_function(std::string_view, std::size_t) override {}
    void end_function() override {}
    void call_by_lookup(uint32_t) override {}
    void call_by_register(int) override {}
    void call_reference_symbol(const DedarailerContext&, uint16_t, std::size_t, uint32_t) override {}
    void call_function_index(const DedarailerContext&, std::size_t) override {}
    void call_named_function(std::string_view) override {}
    void jump_to_label(std::string_view) override {}
    void place_label(std::string_view) override {}
    void declare_table_addend(const JumpTableInfo&, int) override {}
    void open_branch(const BranchOpEntry&, const InstructionFields&) override {}
    void close_branch() override {}
    void open_switch(const DedarailerContext&, const JumpTableInfo&, int) override {}
    void switch_case(std::size_t, std::string_view) override {}
    void switch_default_error(uint32_t, uint32_t) override {}
    void close_switch() override {}
    void return_from_function(const DedarailerContext&, std::size_t) override {}
    void check_float_mode(int) override {}
    void check_nan(int, bool) override {}
    void read_cop0_status(int) override {}
    void write_cop0_status(int) override {}
    void read_fp_control(int) override {}
    void write_fp_control(int) override {}
    void multiply_divide(InstrId, int, int) override {}
    void system_call(uint32_t) override {}
    void break_trap(uint32_t) override {}
    void pause_self() override {}
    void trigger_event(uint32_t) override {}
    void comment(std::string_view) override {}
};

// 10,000 instructions: loads, stores, arithmetic, a branch and a call in every ten.
testkit::MipsModule large_function() {
    constexpr uint32_t kBase = 0x80100000u;
    testkit::MipsModule m;
    const uint16_t s = m.add_section(kBase);
    testkit::MipsAssembler a(kBase);
    // 999 blocks of ten give 9,990 instructions; the eight additions, the return and its delay
    // slot after the loop bring the total to 10,000.
    for (int i = 0; i < 999; ++i) {
        // The label needs a new name in each block because all blocks share one assembler.
        const std::string next = "n" + std::to_string(i);
        a.lui(t0, 0x8010).addiu(t0, t0, 0x20).lw(t1, 0, t0).addu(t2, t1, a0).sw(t2, 4, t0);
        // The branch goes to the instruction just after its delay slot, so both paths reach the
        // call.
        a.sll(t3, t2, 2).bne(t3, zero, next).nop();
        // The call target is the start of this same function, the only one in the module. Nothing
        // here is executed, so the endless recursion does not matter.
        a.label(next).jal(kBase).nop();
    }
    for (int i = 0; i < 8; ++i) a.addiu(v0, v0, 1);
    a.jr(ra).nop();
    m.add_function(s, a, "large");
    return m;
}

void BM_TranslateLargeFunction(benchmark::State& state) {
    testkit::MipsModule m = large_function();
    const auto& c = m.context();
    // Made once outside the loop, as it has nothing to reset between translations.
    NullGenerator gen;
    for (auto _ : state) {
        const bool ok = translate_function(gen, c, 0, nullptr, nullptr, true);
        benchmark::DoNotOptimize(ok);
    }
    // Counts the function's words, one per MIPS instruction, so the rate does not depend on the
    // function's size being written here again.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.functions[0].words.size()));
}
BENCHMARK(BM_TranslateLargeFunction)->Unit(benchmark::kMillisecond);

}  // namespace
