#include "diagnostics/rdram_dump.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/environment.h"
#include "dedara/rdram.h"
#include "platform/folder_file.h"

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

// The 8 MiB of RDRAM in N64 byte order: every word swapped from its host order.
std::vector<uint8_t> console_image(const uint8_t* rdram) {
    std::vector<uint8_t> image(dedara::kConsoleRamSize);
    for (size_t at = 0; at < image.size(); at += 4) {
        uint32_t word;
        std::memcpy(&word, rdram + at, 4);
        word = __builtin_bswap32(word);
        std::memcpy(image.data() + at, &word, 4);
    }
    return image;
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

    // Written as the screenshots are, from the capture folder's descriptor through a
    // temporary file: a plain open of the fixed name wrote through a link planted there and
    // waited forever on a FIFO. A file that can't be written is said, as for a screenshot,
    // rather than dropped without a word; and the path is no longer cut at 511 characters,
    // where it named another file.
    const auto dir = env_switch("BMK_CAPTURE_DIR");
    const std::filesystem::path folder = dir ? *dir : std::string(".");
    char name[64];
    std::snprintf(name, sizeof name, "rdram_%05d_%06X_%06X-%06X.bin", index, value_a, value_b, display_list);
    const std::string path = (folder / name).string();
    std::string why;
    const int folder_fd = platform::open_folder(folder, why);
    if (folder_fd < 0) {
        std::fprintf(stderr, "[bmk] RDRAM dump: can't write %s: the capture folder %s %s\n", path.c_str(),
                     folder.c_str(), why.c_str());
        return;
    }
    const std::vector<uint8_t> image = console_image(rdram);
    if (!platform::write_file_in_folder(folder_fd, {name}, image.data(), image.size(), why)) {
        std::fprintf(stderr, "[bmk] RDRAM dump: can't write %s: %s%s\n", path.c_str(),
                     why.rfind("is ", 0) == 0 ? "it " : "", why.c_str());
    }
    ::close(folder_fd);
}

void reset_rdram_dump_for_tests() { g_dump = RdramDumpState{}; }

}  // namespace bmk::diagnostics
