// Reading the slowest step scripts of the largest size read (1 MiB): REPEAT blocks (without
// a count) nested as deep as the size allows around as many steps as it allows, the product
// of the two made as large as it can be, so that each END closes a block holding every step;
// and the same nesting around one step of as many operands as fit. The argument is the
// nesting depth.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "steps/step_script.h"

namespace {

using bmk::steps::kMaxScriptBytes;

// `depth` lines of REPEAT, then steps of "WAIT 1" up to the size, then `depth` lines of END.
std::string nested_around_steps(std::size_t depth) {
    const std::size_t steps = (kMaxScriptBytes - depth * (7 + 4)) / 7;
    std::string script;
    script.reserve(kMaxScriptBytes);
    for (std::size_t i = 0; i < depth; ++i) script += "REPEAT\n";
    for (std::size_t i = 0; i < steps; ++i) script += "WAIT 1\n";
    for (std::size_t i = 0; i < depth; ++i) script += "END\n";
    return script;
}

// `depth` lines of REPEAT around one RELEASE with operands up to the size, then the ENDs.
std::string nested_around_operands(std::size_t depth) {
    const std::size_t operands = (kMaxScriptBytes - depth * (7 + 4) - 8) / 2;
    std::string script;
    script.reserve(kMaxScriptBytes);
    for (std::size_t i = 0; i < depth; ++i) script += "REPEAT\n";
    script += "RELEASE";
    for (std::size_t i = 0; i < operands; ++i) script += " x";
    script += "\n";
    for (std::size_t i = 0; i < depth; ++i) script += "END\n";
    return script;
}

void read_script(benchmark::State& state, const std::string& script) {
    if (script.size() > kMaxScriptBytes) state.SkipWithError("the script is larger than a script may be");
    for (auto _ : state) {
        std::istringstream in(script);
        const bmk::steps::ParsedScript parsed = bmk::steps::parse_step_script(in);
        if (!parsed.ok) state.SkipWithError(parsed.error.c_str());
        benchmark::DoNotOptimize(parsed.steps.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}

void BM_StepScriptNestedAroundSteps(benchmark::State& state) {
    read_script(state, nested_around_steps(static_cast<std::size_t>(state.range(0))));
}
// 47,662 deep around 74,898 steps: the largest product of the two in 1 MiB.
BENCHMARK(BM_StepScriptNestedAroundSteps)->Arg(47662)->Unit(benchmark::kMillisecond);

void BM_StepScriptNestedAroundOperands(benchmark::State& state) {
    read_script(state, nested_around_operands(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_StepScriptNestedAroundOperands)->Arg(47662)->Unit(benchmark::kMillisecond);

}  // namespace
