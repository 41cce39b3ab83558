/*
 * Writes chosen values into RAM during windows of game time and logs watched RAM values when they
 * change. The first call of value_watch_active parses both environment lists into the shared
 * state, and later calls reuse them. print_watch_values then applies the pokes before it formats
 * the watches, so a logged value already includes a poke made in the same call. The mutex covers
 * just the last printed text, not the lists.
 */
#include "diagnostics/value_watch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/environment.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/ram_access.h"
#include "diagnostics/read_once.h"

namespace bmk::diagnostics {
namespace {

struct WatchState {
    ReadOnce read;
    std::vector<PokeEntry> pokes;
    std::vector<WatchEntry> watches;
    bool active = false;
    std::mutex mutex;  // orders the comparison and printing of the watch text
    std::string last_text;
};
WatchState g_watch;

// Keeps empty items: "a,,b" gives three, and an empty text gives one.
std::vector<std::string> split_at_commas(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool usable_address(const char* name, uint32_t address) {
    if (ram_address_kind(address) != RamAddressKind::kUnsupported) return true;
    std::fprintf(stderr, "[bmk] %s: %08X is not a RAM address, ignored\n", name, address);
    return false;
}

// A poke of type 'f' is a word too, and its value is the integer bit pattern: 1065353216 stores
// 1.0.
uint32_t access_size(char type) { return type == 'b' ? 1u : type == 'h' ? 2u : 4u; }

}  // namespace

std::vector<WatchEntry> parse_watch_list(const std::string& text) {
    std::vector<WatchEntry> out;
    for (const std::string& item : split_at_commas(text)) {
        WatchEntry e;
        e.address = static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 16));
        const size_t colon = item.find(':');
        // One character after the colon counts. With no colon the default 'w' stays; a colon with
        // nothing after it gives '\0', which prints as a word.
        if (colon != std::string::npos) e.type = colon + 1 < item.size() ? item[colon + 1] : '\0';
        if (usable_address("BMK_WATCH", e.address)) out.push_back(e);
    }
    return out;
}

std::vector<PokeEntry> parse_poke_list(const std::string& text) {
    std::vector<PokeEntry> out;
    for (const std::string& item : split_at_commas(text)) {
        PokeEntry e;
        unsigned int address = 0;
        int value = 0;
        // All five fields must scan. "10-20:80001234:h=-5" holds the halfword at 80001234 at -5
        // from second 10 up to second 20; the address is hexadecimal, the value decimal.
        if (std::sscanf(item.c_str(), "%lf-%lf:%x:%c=%d", &e.start, &e.end, &address, &e.type, &value) != 5) {
            std::fprintf(stderr, "[bmk] BMK_POKE: can't parse '%s'\n", item.c_str());
            continue;
        }
        e.address = address;
        e.value = value;
        if (usable_address("BMK_POKE", e.address)) out.push_back(e);
    }
    return out;
}

std::string format_watch_values(const uint8_t* rdram, const std::vector<WatchEntry>& watches) {
    std::string text;
    for (const WatchEntry& w : watches) {
        char item[48];
        int n;
        switch (w.type) {
            case 'b':
                // The cast restores the sign: a byte of FF prints as -1.
                n = std::snprintf(item, sizeof item, " %08X=%d", w.address,
                                  static_cast<int8_t>(read_ram_u8(rdram, w.address)));
                break;
            case 'h':
                n = std::snprintf(item, sizeof item, " %08X=%d", w.address,
                                  static_cast<int16_t>(read_ram_u16(rdram, w.address)));
                break;
            case 'f': {
                const uint32_t bits = read_ram_u32(rdram, w.address);
                float f;
                // Copies the bits unchanged, so a word of 3F800000 prints as 1.
                std::memcpy(&f, &bits, 4);
                n = std::snprintf(item, sizeof item, " %08X=%g", w.address, static_cast<double>(f));
                break;
            }
            default:
                n = std::snprintf(item, sizeof item, " %08X=%08X", w.address, read_ram_u32(rdram, w.address));
                break;
        }
        // snprintf returns the length the whole text would need, so the clamp keeps append inside
        // the buffer if an item were ever cut short.
        if (n > 0) text.append(item, static_cast<size_t>(n) < sizeof item ? static_cast<size_t>(n) : sizeof item - 1);
    }
    return text;
}

bool value_watch_active() {
    g_watch.read([] {
        if (auto pokes = env_switch("BMK_POKE")) g_watch.pokes = parse_poke_list(*pokes);
        if (auto watches = env_switch("BMK_WATCH")) g_watch.watches = parse_watch_list(*watches);
        g_watch.active = !g_watch.pokes.empty() || !g_watch.watches.empty();
    });
    return g_watch.active;
}

void print_watch_values(uint8_t* rdram) {
    if (!value_watch_active()) return;
    const double now = diagnostic_game_time();
    for (const PokeEntry& p : g_watch.pokes) {
        // Written again on every call inside the window, which restores the value after the game
        // changes it. Pokes go in list order, so the last one wins where two overlap.
        if (p.start <= now && now < p.end)
            write_ram(rdram, p.address, access_size(p.type), static_cast<uint32_t>(p.value));
    }
    if (g_watch.watches.empty()) return;
    std::string text = format_watch_values(rdram, g_watch.watches);
    std::lock_guard lock(g_watch.mutex);
    // last_text starts empty and a formatted list never is, so the first call with watches prints
    // a line.
    if (text == g_watch.last_text) return;
    // The text is moved away here, so the line below prints last_text.
    g_watch.last_text = std::move(text);
    std::fprintf(stderr, "[bmk] watch t=%.2f%s\n", now, g_watch.last_text.c_str());
}

// Resetting the read-once guard makes the next value_watch_active read the environment again;
// clearing last_text makes the next watch line print even if the values are the same.
void reset_value_watch_for_tests() {
    g_watch.read.reset_for_tests();
    g_watch.pokes.clear();
    g_watch.watches.clear();
    g_watch.active = false;
    g_watch.last_text.clear();
}

}  // namespace bmk::diagnostics
