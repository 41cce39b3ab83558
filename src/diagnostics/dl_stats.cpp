/*
 * Walks a display list in RDRAM, tallies its commands and images into a DlStats, and prints the
 * tally as one line on standard error. log_dl_stats drives it: it checks the switch, advances the
 * shared counter, and for a sampled list collects, formats, writes and picks the main colour
 * image. That image goes back to the caller so that the list need not be walked again for it.
 */
#include "diagnostics/dl_stats.h"

#include <cstdio>

#include "common/environment.h"
#include "diagnostics/dl_walk.h"
#include "diagnostics/read_once.h"

namespace bmk::diagnostics {
namespace {

struct StatsState {
    ReadOnce read;
    bool enabled = false;
    uint64_t counter = 0;  // only the thread that delivers display lists counts
};
StatsState g_stats;

// Pieces longer than the buffer are cut, not overrun: snprintf returns the length it wanted, so a
// result of 200 is clamped to the 159 characters that were stored.
void append(std::string& out, const char* format, auto... values) {
    char buffer[160];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

}  // namespace

DlStats collect_dl_stats(const uint8_t* rdram, uint32_t display_list) {
    DlStats s;
    uint32_t current_image = 0;
    DlWalker walker(rdram);
    s.commands = walker.walk(display_list, [&](const DlWalker& w, uint8_t opcode, uint32_t w0, uint32_t w1) {
        switch (opcode) {
            case 0x04: ++s.vtx; break;
            case 0x06: ++s.calls; break;
            case 0xBF: ++s.tri; break;
            case 0xF6: ++s.fillrect; break;
            case 0xE4:
            case 0xE5: ++s.texrect; break;
            case 0xFF:
                // Resolved during the walk because segment bases can change from one command to
                // the next. With segment 1 at 0x100000, w1 = 0x01000040 gives 0x100040.
                current_image = w.resolve(w1);
                // An image set again keeps the draws it already has.
                s.color_images.try_emplace(current_image, 0);
                break;
            case 0xF7: s.fill = w1; break;
            case 0xFA: s.prim = w1; break;
            case 0xFB: s.env = w1; break;
            case 0xFC:
                s.combine_high = w0 & 0xFFFFFFu;
                s.combine_low = w1;
                break;
            case 0xBA: s.other_mode_high = w1; break;
            case 0xB9: s.other_mode_low = w1; break;
            case 0xFD: {
                const uint32_t address = w.resolve(w1);
                ++s.texture_uses[address];
                if (s.texture_images++ == 0) s.first_texture_image = address;
                // Probes the first 64 bytes of the texture and counts it once, at the first word
                // that is not zero.
                for (uint32_t i = 0; i < 16; ++i) {
                    if (w.word(address + 4 * i) != 0) {
                        ++s.nonzero_texture_images;
                        break;
                    }
                }
                break;
            }
            default: break;
        }
        // Draws that come before any colour image command are counted under address 0.
        if (is_dl_draw(opcode)) ++s.color_images[current_image];
    });
    return s;
}

std::string format_dl_stats_line(uint64_t n, uint32_t display_list, const DlStats& s) {
    std::string line;
    line.reserve(512);
    append(line, "[bmk] dl#%llu @%08X: cmds=%d calls=%d vtx=%d tri=%d fillrect=%d texrect=%d fill=%08X cimg:",
           static_cast<unsigned long long>(n), display_list, s.commands, s.calls, s.vtx, s.tri, s.fillrect, s.texrect,
           s.fill);
    append(line, " timg=%d(nonzero %d, first %06X) prim=%08X env=%08X comb=%06X:%08X omH=%08X omL=%08X",
           s.texture_images, s.nonzero_texture_images, s.first_texture_image, s.prim, s.env, s.combine_high,
           s.combine_low, s.other_mode_high, s.other_mode_low);
    for (const auto& [address, draws] : s.color_images) append(line, " %06X(%d)", address, draws);
    line += " timgs:";
    int listed = 0;
    for (const auto& [address, uses] : s.texture_uses) {
        // The map is ordered, so the 24 entries listed are those with the lowest addresses, not
        // the most used.
        if (listed++ == 24) break;
        append(line, " %06X(%d)", address, uses);
    }
    line += '\n';
    return line;
}

uint32_t main_color_image_of(const std::map<uint32_t, int>& draws) {
    uint32_t best = 0;
    int best_draws = 0;
    for (const auto& [address, count] : draws) {
        // The strict comparison keeps the lower address on a tie and never picks an image with no
        // draws.
        if (count > best_draws) {
            best = address;
            best_draws = count;
        }
    }
    return best;
}

bool dl_stats_enabled() {
    g_stats.read([] { g_stats.enabled = env_switch("BMK_DL_STATS").has_value(); });
    return g_stats.enabled;
}

std::optional<uint32_t> log_dl_stats(const uint8_t* rdram, uint32_t display_list) {
    if (!dl_stats_enabled()) return std::nullopt;
    const uint64_t n = g_stats.counter++;
    // n starts at 0, so lists 0 to 9 are written, then 60, 120 and so on. Skipped lists still
    // advance the counter but return nothing, which callers must tell apart from an image address
    // of 0.
    if (n >= 10 && n % 60 != 0) return std::nullopt;
    const DlStats stats = collect_dl_stats(rdram, display_list);
    const std::string line = format_dl_stats_line(n, display_list, stats);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return main_color_image_of(stats.color_images);
}

void reset_dl_stats_for_tests() {
    g_stats.read.reset_for_tests();
    g_stats.enabled = false;
    g_stats.counter = 0;
}

}  // namespace bmk::diagnostics
