// ROM validation of a 12 MiB image against a plain XXH3-64 of the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "dedara/game.h"
#include "dedara/paths.h"
#include "dedara/rom.h"
#include "testkit/cartridge.h"

namespace {

namespace fs = std::filesystem;
using testkit::RomByteOrder;

// Times three ways of validating one generated image and relates each to the speed of hashing
// alone. The image and the plain hash rate are each made once, on first use, and shared by the
// benchmarks. Each validation keeps its own stopwatch around the call under test and passes the
// sum to report_ratio(). The two file benchmarks also need a Folder alive, since it sets the data
// folder and registers the game whose hash they are checked against.
constexpr std::size_t kImageSize = 12u * 1024 * 1024;

const std::vector<uint8_t>& z64_image() {
    static const std::vector<uint8_t> image = [] {
        testkit::CartridgeBuilder cart(kImageSize);
        // Puts a different word in each 4 KiB block after the first. The product is cut to its low
        // 32 bits: offset 0x1000 gives 0x779B1000.
        for (std::size_t off = 0x1000; off < kImageSize; off += 4096) cart.u32(off, static_cast<uint32_t>(off * 2654435761u));
        return cart.z64();
    }();
    return image;
}

// Bytes per second of a plain XXH3-64 of the image, over 64 runs after a warm-up.
double plain_xxh3_rate() {
    // Measured on the first call, which comes from report_ratio() after a timed loop, so these
    // runs don't count towards a benchmark's time. Later calls return the stored rate.
    static const double rate = [] {
        const auto& image = z64_image();
        benchmark::DoNotOptimize(XXH3_64bits(image.data(), image.size()));
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 64; ++i) benchmark::DoNotOptimize(XXH3_64bits(image.data(), image.size()));
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        return 64.0 * static_cast<double>(image.size()) / dt.count();
    }();
    return rate;
}

// Adds the ratio of this benchmark's rate to the plain hash's rate.
void report_ratio(benchmark::State& state, double seconds) {
    // A ratio of 1 means as fast as the hash alone. Ten iterations in 0.02 s are about 6.3 GB/s,
    // and against a plain rate of 12.6 GB/s that gives 0.5.
    const double rate = state.iterations() * static_cast<double>(kImageSize) / seconds;
    state.counters["vs_plain_xxh3"] = rate / plain_xxh3_rate();
}

void BM_PlainXxh3(benchmark::State& state) {
    const auto& image = z64_image();
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(image.data(), image.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_PlainXxh3)->Unit(benchmark::kMillisecond);

// In memory: byte-order detection, reordering in place and the hash, as the ROM choice
// validates an image.
void BM_RomValidateInMemory(benchmark::State& state) {
    const auto order = static_cast<RomByteOrder>(state.range(0));
    const std::vector<uint8_t> source = testkit::to_byte_order(z64_image(), order);
    // The expected hash is taken in Z64 order whatever the input order, so it matches only if the
    // bytes were put in order before hashing.
    const uint64_t expect = XXH3_64bits(z64_image().data(), kImageSize);
    std::vector<uint8_t> work;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The conversion rewrites its buffer, so each iteration needs a fresh copy of the source.
        // The copy is made with the timer paused.
        work = source;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t hash = 0;
        const bool known = dedara::to_cartridge_order(work, &hash);
        // The stopwatch stops before the comparisons below, which therefore don't enter the ratio.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!known) state.SkipWithError("no signature");
        if (hash != expect || work != z64_image()) state.SkipWithError("image or hash differs");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageSize));
    report_ratio(state, seconds);
}
BENCHMARK(BM_RomValidateInMemory)
    ->Arg(static_cast<int>(RomByteOrder::Z64))
    ->Arg(static_cast<int>(RomByteOrder::V64))
    ->Arg(static_cast<int>(RomByteOrder::N64))
    ->Unit(benchmark::kMillisecond);

// A data folder with the game registered under the image's hash.
struct Folder {
    fs::path path;
    Folder() {
        // mkdtemp replaces the six X characters in place, so they must end the name and the string
        // must be writable.
        std::string tmpl = (fs::temp_directory_path() / "bmk-rom-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
        dedara::set_data_folder_path(path);
        dedara::reset_games_for_tests();
        dedara::GameRecord g;
        g.rom_hash = XXH3_64bits(z64_image().data(), kImageSize);
        g.internal_name = "BRAWLMARK";
        g.display_name = "Brawlmark";
        g.game_id = "bmk.us";
        dedara::register_game(g);
    }
    ~Folder() {
        // With an error code, a failed removal is reported there and not thrown out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
        dedara::reset_games_for_tests();
    }
};

// From a file: read, reorder, hash and store the copy (the ROM choice).
void BM_RomSelectAndStore(benchmark::State& state) {
    Folder folder;
    // The pick lies inside the temporary folder, so ~Folder() deletes it along with the stored
    // copy. It is written in V64 order, so it has to be reordered before its hash can match the
    // registered one.
    const fs::path pick = folder.path / "pick.v64";
    testkit::CartridgeBuilder(0).bytes(0, testkit::to_byte_order(z64_image(), RomByteOrder::V64)).write(pick);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (dedara::rom_select_and_store(pick, "bmk.us") != dedara::kRomStored) state.SkipWithError("not stored");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageSize));
    report_ratio(state, seconds);
}
BENCHMARK(BM_RomSelectAndStore)->Unit(benchmark::kMillisecond);

// The check at start: read the stored copy and hash it.
void BM_StoredRomVerify(benchmark::State& state) {
    Folder folder;
    // Written directly under the game id plus ".z64" and already in Z64 order, so only the
    // verification is measured, without a selection before it.
    testkit::CartridgeBuilder(0).bytes(0, z64_image()).write(folder.path / "bmk.us.z64");
    // The dereference relies on Folder having registered this id just above.
    const dedara::GameRecord game = *dedara::find_game("bmk.us");
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!dedara::stored_rom_verify(game)) state.SkipWithError("check failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kImageSize));
    report_ratio(state, seconds);
}
BENCHMARK(BM_StoredRomVerify)->Unit(benchmark::kMillisecond);

}  // namespace
