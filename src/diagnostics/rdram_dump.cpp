#include "diagnostics/rdram_dump.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "dedara/rdram.h"
#include "app/environment.h"

namespace bmk::diagnostics {
namespace {

// Touched only by the thread that delivers display lists.
struct RdramDumpState {
    bool read = false;
    int first = -1;
    int every = 1;
    int count = 0;
    int index = -1;
};
RdramDumpState g_dump;

void write_image(const uint8_t* rdram, std::FILE* file) {
    constexpr size_t kWords = 16384;
    auto chunk = std::make_unique<uint32_t[]>(kWords);
    const size_t total_words = dedara::kConsoleRamSize / 4;
    for (size_t done = 0; done < total_words; done += kWords) {
        for (size_t i = 0; i < kWords; ++i) {
            uint32_t word;
            std::memcpy(&word, rdram + (done + i) * 4, 4);
            chunk[i] = __builtin_bswap32(word);
        }
        if (std::fwrite(chunk.get(), 4, kWords, file) != kWords) return;
    }
}

}  // namespace

void dump_rdram_for_display_list(const uint8_t* rdram, uint32_t display_list, uint32_t value_a,
                                 uint32_t value_b) {
    if (!g_dump.read) {
        g_dump.read = true;
        if (auto text = env_switch("BMK_RDRAM_DUMP")) {
            std::sscanf(text->c_str(), "%d,%d,%d", &g_dump.first, &g_dump.every, &g_dump.count);
            if (g_dump.every <= 0) g_dump.every = 1;
        }
    }
    const int index = ++g_dump.index;
    if (g_dump.first < 0 || index < g_dump.first) return;
    const int since = index - g_dump.first;
    if (since % g_dump.every != 0 || since / g_dump.every >= g_dump.count) return;

    const auto dir = env_switch("BMK_CAPTURE_DIR");
    char path[512];
    std::snprintf(path, sizeof path, "%s/rdram_%05d_%06X_%06X-%06X.bin", dir ? dir->c_str() : ".", index, value_a,
                  value_b, display_list);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return;
    write_image(rdram, file);
    std::fclose(file);
}

void reset_rdram_dump_for_tests() { g_dump = RdramDumpState{}; }

}  // namespace bmk::diagnostics
