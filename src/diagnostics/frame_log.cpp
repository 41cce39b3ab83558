/*
 * Writes the D, R and S lines of the frame log, each stamped with the game time. The writers all
 * go through frame_log_file and return at once when it gives null, so callers need no check of
 * their own. Colour images come from a walk of the display list or a short scan at the head of an
 * RDP list.
 */
#include "diagnostics/frame_log.h"

#include <map>

#include "common/environment.h"
#include "diagnostics/dl_stats.h"
#include "diagnostics/dl_walk.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/read_once.h"

namespace bmk::diagnostics {
namespace {

struct FrameLogState {
    ReadOnce open;
    std::FILE* file = nullptr;
};
FrameLogState g_log;

uint32_t rdram_word(const uint8_t* rdram, uint32_t address) { return DlWalker(rdram).word(address); }

}  // namespace

std::FILE* frame_log_file() {
    g_log.open([] {
        if (auto path = env_switch("BMK_FRAME_LOG")) g_log.file = open_switch_output_stream("BMK_FRAME_LOG", *path);
    });
    return g_log.file;
}

uint32_t main_color_image(const uint8_t* rdram, uint32_t display_list) {
    std::map<uint32_t, int> draws;
    uint32_t current = 0;
    // Counts draws just as collect_dl_stats does, without the other statistics, so both name the
    // same main image for a list.
    DlWalker(rdram).walk(display_list, [&](const DlWalker& w, uint8_t opcode, uint32_t, uint32_t w1) {
        if (opcode == 0xFF) {
            current = w.resolve(w1);
        } else if (is_dl_draw(opcode)) {
            ++draws[current];
        }
    });
    return main_color_image_of(draws);
}

uint32_t rdp_list_color_image(const uint8_t* rdram, uint32_t start, uint32_t end) {
    const uint32_t first = start & 0x7FFFFFu;
    const uint32_t last = end & 0x7FFFFFu;
    // At most nine commands: those that begin less than 64 bytes after the start.
    for (uint32_t command = first & ~7u; command + 8 <= last && command < first + 64; command += 8) {
        if ((rdram_word(rdram, command) >> 24) == 0xFF) return rdram_word(rdram, command + 4) & 0xFFFFFFu;
    }
    return 0;
}

void frame_log_display_list(const uint8_t* rdram, uint32_t display_list, std::optional<uint32_t> main_image) {
    std::FILE* file = frame_log_file();
    if (!file) return;
    // The optional is tested, not its value: a known image of 0 is used as it is, and the list is
    // walked only when no image was passed.
    const uint32_t image = main_image ? *main_image : main_color_image(rdram, display_list);
    std::fprintf(file, "D %.4f %06X %06X\n", diagnostic_game_time(), display_list, image);
}

void frame_log_rdp_list(const uint8_t* rdram, uint32_t start, uint32_t end) {
    std::FILE* file = frame_log_file();
    if (!file) return;
    std::fprintf(file, "R %.4f %06X %06X\n", diagnostic_game_time(), start & 0xFFFFFFu,
                 rdp_list_color_image(rdram, start, end));
}

void frame_log_screen(uint32_t vi_origin) {
    std::FILE* file = frame_log_file();
    if (!file) return;
    std::fprintf(file, "S %.4f %06X\n", diagnostic_game_time(), vi_origin & 0xFFFFFFu);
}

void reset_frame_log_for_tests() {
    // The pointer must be cleared after closing, or later writers would use a closed stream.
    if (g_log.file) std::fclose(g_log.file);
    g_log.file = nullptr;
    g_log.open.reset_for_tests();
}

}  // namespace bmk::diagnostics
