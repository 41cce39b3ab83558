// The game's inflate against zlib's own inflate on the same few MiB of zlib output.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "dedara/kit.h"
#include "testkit/testkit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Compares two inflate implementations on one generated 3 MiB sample, compressed once at level 9.
// The sample, its packed form and the RDRAM holding the packed bytes are built on first use and
// then shared, so the benchmarks decode the same stream. The game's routine reads and writes
// emulated RDRAM through a register context, while zlib works on ordinary vectors. Two benchmarks
// time each side alone; the third first proves the game's output right, then times both in turn
// within each iteration and reports their ratio.
constexpr uint32_t kSrc = 0x80100000u;
constexpr uint32_t kDst = 0x80400000u;  // above the work area at 0x803A2000
constexpr std::size_t kDataSize = 3u * 1024 * 1024;

// Code-like data: instruction words with a few opcodes, tables, text and repeats at many
// distances, compressing about 3:1 like the game's packed segments.
const std::vector<uint8_t>& sample() {
    static const std::vector<uint8_t> data = [] {
        // The fixed seed gives the same sample on each run of a build, so timings can be compared
        // between runs.
        std::mt19937 rng(1234);
        std::vector<uint8_t> out;
        out.reserve(kDataSize);
        const uint32_t ops[] = {0x27BD0000u, 0x8FBF0000u, 0xAFBF0000u, 0x3C010000u, 0x0C000000u, 0x24420000u};
        while (out.size() < kDataSize) {
            const uint32_t kind = rng() % 8;
            if (kind < 3 && out.size() > 1024) {
                // The distance is a multiple of 4 from 4 to 32000, which stays inside deflate's 32
                // KiB window, and it never exceeds the bytes already written, so the index below
                // can't go under zero.
                const std::size_t dist = 4 * (1 + rng() % std::min<std::size_t>(out.size() / 4, 8000));
                const std::size_t len = 4 * (2 + rng() % 10);
                // Copying byte by byte lets a repeat overlap itself: with distance 4 and length 8
                // the last word is appended twice.
                for (std::size_t i = 0; i < len && out.size() < kDataSize; ++i) out.push_back(out[out.size() - dist]);
            } else if (kind < 7) {
                const uint32_t w = ops[rng() % 6] | (rng() & 0x3F) << 16 | (rng() % 4 == 0 ? rng() & 0xFFFF : 0x18);
                // The word goes out big-endian: 0x27BD0018 becomes 27 BD 00 18. No size check is
                // needed, because each branch adds a multiple of 4 bytes and kDataSize is one too,
                // so the last word ends exactly at the limit.
                for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
            } else {
                for (int i = 0; i < 8 && out.size() < kDataSize; ++i) out.push_back(static_cast<uint8_t>("fighters"[i]));
            }
        }
        return out;
    }();
    return data;
}

const std::vector<uint8_t>& packed() {
    static const std::vector<uint8_t> z = testkit::zlib_compress(sample(), 9);
    return z;
}

uint8_t* prepared_rdram() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        dedara::rdram_write_bytes(r, static_cast<int32_t>(kSrc), packed().data(), static_cast<uint32_t>(packed().size()));
        return r;
    }();
    return rdram;
}

// Makes a fresh context for each call and passes source, destination and work area in a0 to a2.
// The result in v0 is the unpacked size, which the comparison below checks against the sample.
uint32_t game_inflate(uint8_t* rdram) {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(0x80050000u);  // below the output
    ctx.a0 = static_cast<int32_t>(kSrc);
    ctx.a1 = static_cast<int32_t>(kDst);
    ctx.a2 = static_cast<int32_t>(bmk::translated::boot_ram::kInflateWorkArea);
    bmk::translated::inflate(rdram, &ctx);
    return static_cast<uint32_t>(ctx.v0);
}

uLongf zlib_inflate(std::vector<uint8_t>& out) {
    // uncompress takes the buffer's capacity in this variable and replaces it with the number of
    // bytes written.
    uLongf size = static_cast<uLongf>(out.size());
    uncompress(out.data(), &size, packed().data(), static_cast<uLong>(packed().size()));
    return size;
}

void BM_GameInflate(benchmark::State& state) {
    uint8_t* rdram = prepared_rdram();
    for (auto _ : state) benchmark::DoNotOptimize(game_inflate(rdram));
    // Throughput counts unpacked bytes, as in the zlib benchmark, so the two rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(BM_GameInflate)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    std::vector<uint8_t> out(sample().size());
    for (auto _ : state) benchmark::DoNotOptimize(zlib_inflate(out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample().size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Both on the same data in one run, alternating; "ratio" = game time / zlib time (goal:
// at most 1.3). The output is checked once against the input.
void BM_InflateVsZlib(benchmark::State& state) {
    uint8_t* rdram = prepared_rdram();
    std::vector<uint8_t> out(sample().size());
    // Both sides run once before the timing, which also builds the shared data outside the
    // measured loop.
    const uint32_t game_size = game_inflate(rdram);
    const uLongf zlib_size = zlib_inflate(out);
    if (game_size != sample().size() || zlib_size != sample().size()) {
        state.SkipWithError("inflate gave the wrong size");
        return;
    }
    std::vector<uint8_t> check(sample().size());
    dedara::rdram_read_bytes(rdram, static_cast<int32_t>(kDst), check.data(), static_cast<uint32_t>(check.size()));
    if (check != sample()) {
        state.SkipWithError("the game's inflate gave different bytes");
        return;
    }
    Clock::duration game{}, zlib{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(game_inflate(rdram));
        // t1 ends the game's interval and starts zlib's, so both are measured back to back under
        // nearly the same machine conditions.
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(zlib_inflate(out));
        const auto t2 = Clock::now();
        game += t1 - t0;
        zlib += t2 - t1;
    }
    const double g = std::chrono::duration<double>(game).count();
    const double z = std::chrono::duration<double>(zlib).count();
    const double mib = static_cast<double>(sample().size()) * static_cast<double>(state.iterations()) / (1024.0 * 1024.0);
    state.counters["game_MiBps"] = mib / g;
    state.counters["zlib_MiBps"] = mib / z;
    // Totals over all iterations are divided, not single ratios averaged: 1.3 s against 1.0 s
    // gives 1.3.
    state.counters["ratio"] = g / z;
    state.counters["packed_KiB"] = static_cast<double>(packed().size()) / 1024.0;
}
BENCHMARK(BM_InflateVsZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
