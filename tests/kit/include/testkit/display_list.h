#pragma once
// Display-list word decoder for assertions: reads 8-byte commands (two words) from
// RDRAM and names them by their opcode (the game's display lists are of the F3D/F3DEX
// family: 0xB8 ends a list, 0x06 calls or branches to another).
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

inline constexpr uint8_t kGbiEndDl = 0xB8;
inline constexpr uint8_t kGbiDl = 0x06;

struct DlCommand {
    uint32_t address;  // N64 address of the command
    uint32_t w0;
    uint32_t w1;
    uint8_t opcode() const { return static_cast<uint8_t>(w0 >> 24); }
    std::string name() const;
};

std::string gbi_opcode_name(uint8_t opcode);

struct DecodeOptions {
    std::size_t max_commands = 65536;
    bool follow_calls = false;  // descend into 0x06 calls / branches with KSEG0 addresses
};

// Commands from `address` up to and including the end command (or the limit).
std::vector<DlCommand> decode_display_list(const uint8_t* rdram, uint32_t address, DecodeOptions options = {});

// One command per line: "80100000: E7000000 00000000 G_RDPPIPESYNC".
std::string format_display_list(const std::vector<DlCommand>& commands);

}  // namespace testkit
