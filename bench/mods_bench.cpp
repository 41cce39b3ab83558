// The mod manager: the cost a caller pays for a save request (the file work is the save
// thread's), and the start-up scan of a mods folder with its mod list applied.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "dedara/mods/manager.h"
#include "dedara/paths.h"
#include "testkit/temp_dir.h"

namespace {

using namespace dedara::mods;
namespace fs = std::filesystem;

void BM_ModSaveRequest(benchmark::State& state) {
    testkit::TempDir data;
    ModManager manager;  // one write a second at most, whatever the request rate
    manager.set_mods_json_path(data / "mods.json");
    for (auto _ : state) manager.set_latest_game_mode("arcade");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModSaveRequest);

// Folder packages with a manifest each, and a stored mod list naming them in reverse.
void BM_ModScanAndApply(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    testkit::TempDir data;
    dedara::set_data_folder_path(data.path());
    fs::create_directories(data / "mod_config");
    std::string order;
    for (int i = 0; i < count; ++i) {
        const std::string id = "mod" + std::to_string(i);
        fs::create_directories(data / "mods" / id);
        std::ofstream(data / "mods" / id / "mod.json")
            << R"({"game_id":"brawlmark","id":")" << id
            << R"(","display_name":"M","version":"1.0.0","authors":["a"],"minimum_dedara_version":"0.1.0"})";
        order = "\"" + id + "\"" + (order.empty() ? "" : ",") + order;
    }
    std::ofstream(data / "mods.json") << R"({"enabled_mods":[],"latest_game_mode":"","mod_order":[)" << order << "]}";
    ModManager manager;
    manager.register_mod_game_id("brawlmark");
    manager.set_mods_json_path(data / "mods.json");
    // The scan's lines ("Opening mod ...") go to /dev/null while it is timed.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.scan_mods_folder(data / "mods"));
        manager.apply_stored_mod_config();
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null_fd);
    state.SetItemsProcessed(state.iterations() * count);
    dedara::set_data_folder_path({});
}
BENCHMARK(BM_ModScanAndApply)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
