// The diagnostics' writer into a folder that already holds many files, as a series of
// texture dumps fills one (three to six files a texture): one write of a small file.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/folder_file.h"

namespace {

void BM_WriteFileAtInAFullFolder(benchmark::State& state) {
    char name[] = "/tmp/bmk-bench-folder-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path folder = name;
    for (int64_t i = 0; i < state.range(0); ++i) std::ofstream(folder / ("texture-" + std::to_string(i) + ".png")) << "x";
    const std::string bytes(4096, 'p');
    std::string why;
    for (auto _ : state) {
        if (!platform::write_file_at(folder / "dump.png", bytes.data(), bytes.size(), why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteFileAtInAFullFolder)->Arg(16)->Arg(2000)->Arg(16000)->Unit(benchmark::kMicrosecond);

}  // namespace
