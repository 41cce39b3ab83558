#pragma once
// BMK_DL_STATS: a statistics line for the first ten display lists and every 60th after:
// command counts, the render-state words last set, and the colour and texture images.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace bmk::diagnostics {

struct DlStats {
    int commands = 0;
    int calls = 0;
    int vtx = 0;
    int tri = 0;
    int fillrect = 0;
    int texrect = 0;
    uint32_t fill = 0;
    uint32_t prim = 0;
    uint32_t env = 0;
    uint32_t combine_high = 0;  // 24 bits
    uint32_t combine_low = 0;
    uint32_t other_mode_high = 0;
    uint32_t other_mode_low = 0;
    int texture_images = 0;
    int nonzero_texture_images = 0;
    uint32_t first_texture_image = 0;
    std::map<uint32_t, int> color_images;  // address -> draws (0 for one set but not drawn to)
    std::map<uint32_t, int> texture_uses;  // address -> times set
};

DlStats collect_dl_stats(const uint8_t* rdram, uint32_t display_list);
// The line of list number `n`, ending in a newline.
std::string format_dl_stats_line(uint64_t n, uint32_t display_list, const DlStats& stats);
// The colour image drawn to most (the lowest address among equals), 0 when nothing is drawn.
uint32_t main_color_image_of(const std::map<uint32_t, int>& draws);

bool dl_stats_enabled();
// Thread that delivers display lists. Counts the list and writes the line of a sampled
// one; returns the list's main colour image when it walked the list.
std::optional<uint32_t> log_dl_stats(const uint8_t* rdram, uint32_t display_list);

void reset_dl_stats_for_tests();

}  // namespace bmk::diagnostics
