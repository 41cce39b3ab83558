#pragma once
// The console's RAM as a run's DUMP_RAM step writes it: big-endian, from 0x80000000, in the
// captures folder as <label>.bin.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e {

inline std::vector<uint8_t> read_ram_dump(const std::filesystem::path& captures, const std::string& label) {
    std::ifstream in(captures / (label + ".bin"), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The byte at a KSEG0 address of a dump; all ones past its end.
inline uint32_t byte_at(const std::vector<uint8_t>& ram, uint32_t address) {
    const std::size_t at = address & 0x7FFFFFu;
    return at < ram.size() ? ram[at] : 0xFFFFFFFFu;
}

inline uint32_t word_at(const std::vector<uint8_t>& ram, uint32_t address) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = v << 8 | (byte_at(ram, address + i) & 0xFF);
    return v;
}

}  // namespace e2e
