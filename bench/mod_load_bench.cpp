// Loading the mods for a game: one code mod of 1,000 MIPS functions (ten instructions each)
// placed, translated by the live recompiler and linked, then unloaded. Reports the time per
// load and the MIPS instructions translated per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"
#include "dedara/rdram.h"
#include "dedara/rom.h"
#include "dedara/version.h"
#include "testkit/mips_assembler.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"
#include "testkit/temp_dir.h"

namespace {

using namespace dedara::mods;
namespace m = testkit::mips;

// Generates a code mod, packs it into a temporary folder and times how long the mod manager takes
// to load it. The scan and the enabling of the mod happen once; each iteration then loads it, and
// unloads it with the clock stopped. Standard output goes to /dev/null meanwhile, so that printing
// to a terminal doesn't count. The two sizes below must match what the generator emits, since the
// instruction rate is worked out from them.
constexpr std::size_t kFunctions = 1000;
constexpr std::size_t kWordsPerFunction = 10;

void write_mod(const std::filesystem::path& path) {
    testkit::MipsAssembler a(0x80400000);
    std::vector<std::pair<uint32_t, uint32_t>> funcs;
    for (std::size_t i = 0; i < kFunctions; ++i) {
        // Function starts are offsets from the section's base; at ten words each, function i
        // begins at 40 * i and the whole binary is 40,000 bytes.
        const uint32_t start = a.here() - 0x80400000;
        // The ten instructions compute 5 * (a0 + a1) + a0, with a0 passing through the stack: for
        // 1 and 2 that is 3, then 15, then 16. The final nop fills the delay slot of jr.
        a.addiu(m::sp, m::sp, -0x18).sw(m::a0, 0x10, m::sp).addu(m::v0, m::a0, m::a1);
        a.sll(m::t0, m::v0, 2).addu(m::v0, m::v0, m::t0).lw(m::t1, 0x10, m::sp).addu(m::v0, m::v0, m::t1);
        a.addiu(m::sp, m::sp, 0x18).jr(m::ra).nop();
        funcs.push_back({start, a.here() - 0x80400000 - start});
    }
    const std::vector<uint8_t> binary = a.bytes();
    testkit::ModSymsWriter w;
    w.section(0, 0x80400000, static_cast<uint32_t>(binary.size())).funcs = funcs;
    const std::vector<uint8_t> syms = w.bytes();
    testkit::write_zip_package(path, {testkit::ManifestBuilder().set("id", "big").entry(),
                                      {"mod_syms.bin", std::string(syms.begin(), syms.end())},
                                      {"mod_binary.bin", std::string(binary.begin(), binary.end())}});
}

void BM_LoadAllModsThousandFunctions(benchmark::State& state) {
    uint8_t* rdram = dedara::rdram_reserve();
    testkit::TempDir data;
    std::filesystem::create_directories(data / "mods");
    write_mod(data / "mods" / "big.dmod");
    dedara::set_project_version({1, 0, 0, ""});
    dedara::set_rom(std::vector<uint8_t>(0x1000, 0));
    ModManager manager;
    manager.set_mods_json_path(data / "mods.json");
    manager.set_mod_config_folder(data / "mod_config");
    manager.register_mod_game_id("brawlmark");
    // Flushed before the switch, so text already buffered still reaches the real output; the
    // duplicate descriptor allows the way back.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    manager.scan_mods_folder(data / "mods");
    // The id must equal the one in the manifest that write_mod packs.
    manager.enabled_mod_ids.insert("big");
    dedara::GameRecord game;
    game.mod_game_id = "brawlmark";
    bool ok = true;
    for (auto _ : state) {
        uint32_t used = 0;
        // An empty result means no errors. After one failure the && skips further loads, and the
        // benchmark reports the error once the loop is over.
        ok = ok && load_all_mods(manager, game, "", rdram, static_cast<int32_t>(0x81000000u), used).empty();
        state.PauseTiming();
        unload_all_mods(manager);
        state.ResumeTiming();
    }
    // Sends what is still buffered to /dev/null before the real output returns.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null_fd);
    if (!ok) state.SkipWithError("the mod did not load");
    // This flag multiplies the value by the iterations and divides by the time: 10,000
    // instructions at 20 ms a load give 500,000 per second.
    state.counters["instructions_per_second"] =
        benchmark::Counter(static_cast<double>(kFunctions * kWordsPerFunction), benchmark::Counter::kIsIterationInvariantRate);
    dedara::set_rom({});
}
BENCHMARK(BM_LoadAllModsThousandFunctions)->Unit(benchmark::kMillisecond);

}  // namespace
