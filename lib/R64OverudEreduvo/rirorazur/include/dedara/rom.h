#pragma once
// The stored ROM: a checked copy of the cartridge image in the data folder, in the
// cartridge's own (big-endian) byte order, and the ROM image loaded from it at game start.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "dedara/game.h"

namespace dedara {

// No cartridge image is larger than 64 MiB.
inline constexpr std::uint64_t kMaxRomFileSize = std::uint64_t{64} << 20;

// "is 100 GiB (107374182400 bytes), larger than any N64 ROM (64 MiB at most)": why a
// file of `size` bytes is no ROM, as the end of a sentence that starts with its name.
std::string rom_too_large_reason(std::uint64_t size);

// The whole file, byte for byte; empty when it cannot be opened or read. Only a regular
// file is read, and only up to kMaxRomFileSize: a larger one is refused by its size before
// anything is read, one that grows past it while read is refused when it does. `why`
// (when given) is set for an empty result, as the end of a sentence that starts with the
// path: a reason of platform::open_regular_file, rom_too_large_reason, "is empty", ...
std::vector<uint8_t> read_file(const std::filesystem::path& path, std::string* why = nullptr);
// Writes the bytes, replacing the file through a temporary file and a rename; true when
// every byte was written and the file replaced (the old file is untouched otherwise, and
// errno says why).
// Nothing is written through a link (see write_file_without_backup).
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// "<game id>.z64" in the data folder.
std::filesystem::path stored_rom_path(const std::string& game_id);

// Byte order of an image by its first four bytes.
enum class RomOrder { Unknown, Z64, V64, N64 };
RomOrder detect_rom_order(std::span<const uint8_t> image);
// Pads to a multiple of 4 bytes and brings the image to cartridge order in place; false
// (image unchanged) when its first bytes are none of the three signatures. With `hash`,
// also gives the XXH3-64 (seed 0) of the reordered image, taken in the same pass.
bool to_cartridge_order(std::vector<uint8_t>& image, uint64_t* hash = nullptr);

// XXH3-64 (seed 0) of the stored ROM against the record's hash. A stored file that does
// not match, or cannot be read, is set aside as "<path>.invalid" (keep_invalid_file_aside)
// with one line on standard error saying why; a folder in its place is left alone, and
// so is a file whose permissions deny the open (with a line that it cannot be read).
bool stored_rom_verify(const GameRecord& game);
// Verifies every registered game's stored ROM; the valid set becomes the ids that pass.
void check_all_stored_roms();
// Whether the game's stored ROM passed its last check and is still in place.
bool is_rom_valid(const std::string& game_id);
// Loads the stored ROM of a registered game into the ROM image when its hash matches;
// otherwise sets it aside (as stored_rom_verify), leaves the image as it was and answers false.
bool stored_rom_load(const std::string& game_id);

enum RomSelectResult : int {
    kRomStored = 0,          // the registered game; written as the stored ROM
    kRomUnreadable = 1,      // cannot be read, or empty
    kRomNotN64 = 2,          // none of the three byte-order signatures
    kRomWrongGame = 3,       // header name differs from the internal name
    kRomWrongVersion = 5,    // right game (or no internal name), other hash
    kRomNotRegistered = 6,   // unknown game id
    kRomStoreFailed = 7,     // the registered game, but the stored copy could not be written
};
// Checks the image at `path` against the registered game and stores it in cartridge order.
// For kRomUnreadable, `why` (when given) says why as read_file does; for kRomStoreFailed,
// errno is the cause of the failed write.
int rom_select_and_store(const std::filesystem::path& path, const std::string& game_id, std::string* why = nullptr);

// The process-wide ROM image (cartridge byte order); empty until a stored ROM is loaded.
std::span<const uint8_t> get_rom();
void set_rom(std::vector<uint8_t>&& image);

// Empties the ROM image and the valid set (tests only).
void reset_rom_for_tests();

}  // namespace dedara
