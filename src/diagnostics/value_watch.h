#pragma once
// BMK_POKE holds RAM values inside windows of game time; BMK_WATCH logs chosen RAM values
// whenever one of them changes. Both lists are read on the first display list.
#include <cstdint>
#include <string>
#include <vector>

namespace bmk::diagnostics {

struct WatchEntry {
    uint32_t address = 0;
    char type = 'w';  // 'b' signed byte, 'h' signed halfword, 'f' float, anything else a word
    bool operator==(const WatchEntry&) const = default;
};

struct PokeEntry {
    double start = 0;  // seconds of game time, start <= t < end
    double end = 0;
    uint32_t address = 0;
    char type = 'w';  // 'b' byte, 'h' halfword, anything else a word
    int32_t value = 0;
    bool operator==(const PokeEntry&) const = default;
};

// "address[:type]" items, comma-separated; an empty item is address 0. Addresses that
// are no RAM address (neither the direct window nor below 0x01000000) are reported on
// standard error and left out.
std::vector<WatchEntry> parse_watch_list(const std::string& text);
// "start-end:address:type=value" items, comma-separated; an item that does not scan is
// reported and left out, and so is an address that is no RAM address.
std::vector<PokeEntry> parse_poke_list(const std::string& text);

// The value text of the watch list, " %08X=value" per item.
std::string format_watch_values(const uint8_t* rdram, const std::vector<WatchEntry>& watches);

// True when BMK_WATCH or BMK_POKE left an entry (reads both once).
bool value_watch_active();
// Thread that delivers display lists: applies the pokes whose window holds now, then
// writes the watch line when the watched values changed.
void print_watch_values(uint8_t* rdram);

void reset_value_watch_for_tests();

}  // namespace bmk::diagnostics
