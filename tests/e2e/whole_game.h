#pragma once
// The whole game's synthetic cartridge, which the whole-game program registers and its test
// hands to it: the game cartridge of the test kit with the boot range, the resident and the
// front-end blocks built from one RAM image of made-up data.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace e2e {

std::vector<uint8_t> whole_game_cartridge();
uint64_t whole_game_cartridge_hash();
// Writes the cartridge to `path`, as a test hands it to the program.
void write_whole_game_cartridge(const std::filesystem::path& path);

// Arena 0's pictures, which its set-up unpacks from the coded blocks of its scene data into
// RAM after the blocks' tables: 16 x 16 texels of 16-bit colour each, 512 bytes apart.
inline constexpr uint32_t kArenaPictureCount = 54;
inline constexpr uint32_t kArenaPictureTexels = 256;
inline constexpr uint32_t kArenaPictures = 0x802F1000u;
std::vector<uint16_t> arena_picture(uint32_t n);

// Game RAM the run's steps read: the tune the front end last asked for.
inline constexpr uint32_t kFeMusicByte = 0x801CE500u;
// The CPU opponent's one script, in the fight overlay's block.
inline constexpr uint32_t kCpuScript = 0x801CF000u;
inline constexpr uint32_t kCpuScriptBytes = 17;

}  // namespace e2e
