// The checks a state file passes before a load, on a state made to be slow to check: 60
// started threads waiting in one queue, every chain 256 calls deep with an indirect-call
// target at each frame (half of them functions registered outside the sections, as the
// OS replacements are, which no listed section holds), and a section list that names the
// program's four sections over and over (a million entries fill a 16 MiB file). The
// argument is the number of section entries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "dedara/sections.h"
#include "savestate/state_file.h"

namespace {

using namespace bmk::savestate;

constexpr uint32_t kSectionRam = 0x80400000u;
constexpr uint32_t kSectionSize = 0x1000;
constexpr uint32_t kFunctionsPerSection = 64;
constexpr uint32_t kSections = 4;
constexpr uint32_t kOutside = 0x80700000u;  // functions registered outside the sections
constexpr uint32_t kOutsideFunctions = 256;
constexpr uint32_t kIdle = 0x80100000u;
constexpr uint32_t kQueue = 0x80110000u;
constexpr uint32_t kSlots = 0x80110100u;
constexpr uint32_t kFirstThread = 0x80120000u;
constexpr uint32_t kWaiting = 60;

void routine(uint8_t*, DedaraContext*) {}

// Registers four sections of 64 functions each, linked one after another.
void register_sections() {
    static dedara::FuncEntry funcs[kSections][kFunctionsPerSection];
    static dedara::SectionTableEntry table[kSections];
    static const int32_t overlays[] = {-1};
    for (uint32_t s = 0; s < kSections; ++s) {
        for (uint32_t f = 0; f < kFunctionsPerSection; ++f) funcs[s][f] = {&routine, f * 0x40, 0x40};
        table[s] = {0x1000 + s * kSectionSize, kSectionRam + s * kSectionSize, kSectionSize, funcs[s],
                    kFunctionsPerSection, nullptr, 0, s};
    }
    dedara::register_code_sections({table, kSections, kSections}, {overlays, 1});
    dedara::reset_code_sections();
    for (uint32_t f = 0; f < kOutsideFunctions; ++f) dedara::register_function_address(kOutside + 0x40 * f, &routine);
}

void set_word(State& s, uint32_t address, uint32_t v) { std::memcpy(s.rdram.data() + (address - 0x80000000u), &v, 4); }

// The address of the function `n` of the program, cycling through all of them.
uint32_t function_at(uint32_t n) {
    const uint32_t i = n % (kSections * kFunctionsPerSection);
    return kSectionRam + (i / kFunctionsPerSection) * kSectionSize + (i % kFunctionsPerSection) * 0x40;
}

State slow_state(uint32_t section_entries) {
    State s;
    s.rdram.assign(kRdramSize, 0);
    s.idle_thread = kIdle;
    set_word(s, kIdle + 0x10, 1u << 16);
    s.tlb.assign(kTlbEntries, {0, 0, 0, dedara::kTlbNoPage, dedara::kTlbNoPage});
    s.sections.reserve(section_entries);
    for (uint32_t i = 0; i < section_entries; ++i) {
        s.sections.push_back({i % kSections, kSectionRam + (i % kSections) * kSectionSize});
    }
    // One queue of four slots, its receivers the 60 threads in order.
    set_word(s, kQueue + 16, 4);
    set_word(s, kQueue + 20, kSlots);
    set_word(s, kQueue, kFirstThread);
    for (uint32_t n = 0; n < kWaiting; ++n) {
        const uint32_t record = kFirstThread + 0x40 * n;
        set_word(s, record, n + 1 < kWaiting ? record + 0x40 : 0);
        set_word(s, record + 8, kQueue);
        set_word(s, record + 0x10, 1u << 16);
        SavedThread t;
        t.thread = record;
        t.entry = kOutside + 0x40 * n;
        t.started = 1;
        const int64_t a0 = static_cast<int32_t>(kQueue);
        std::memcpy(t.context.data() + offsetof(DedaraContext, a0), &a0, sizeof a0);
        for (uint32_t depth = 0; depth < kMaxChain; ++depth) {
            const uint32_t target = depth % 2 ? kOutside + 0x40 * depth : function_at(n * 7 + depth + 1);
            t.chain.push_back({function_at(n + depth) + 0x10, target});
        }
        s.threads.push_back(std::move(t));
    }
    return s;
}

// The checks of a parsed state, as the reader and the safe point make them.
void BM_CheckSlowState(benchmark::State& state) {
    register_sections();
    const State s = slow_state(static_cast<uint32_t>(state.range(0)));
    if (validate_state(s) != "" || check_state_against_runtime(s) != "") {
        state.SkipWithError("the state doesn't pass its checks");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(validate_state(s));
        benchmark::DoNotOptimize(check_state_against_runtime(s));
    }
}
BENCHMARK(BM_CheckSlowState)->Arg(16384)->Arg(1020000)->Unit(benchmark::kMillisecond);

// The whole read of the file: its bytes, the digest, the fields and the checks.
void BM_ReadSlowStateFile(benchmark::State& state) {
    register_sections();
    const std::vector<uint8_t> image = serialize_state(slow_state(static_cast<uint32_t>(state.range(0))));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("bmk_slow_state_" + std::to_string(::getpid()) + ".bmkstate");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::string error;
    if (!read_state_file(path, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(read_state_file(path, error));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadSlowStateFile)->Arg(16384)->Arg(1020000)->Unit(benchmark::kMillisecond);

}  // namespace
