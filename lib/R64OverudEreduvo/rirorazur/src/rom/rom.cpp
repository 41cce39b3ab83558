// ROM storage and validation.
#include "dedara/rom.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "dedara/backup_writer.h"
#include "dedara/paths.h"
#include "platform/input_file.h"
#include "rom_hash.h"

namespace dedara {

namespace fs = std::filesystem;

namespace {

struct RomState {
    std::mutex mutex;  // guards the valid set and the ROM image
    std::set<std::string> valid;
    std::vector<uint8_t> image;
};
RomState& rom_state() {
    static RomState s;
    return s;
}

uint64_t hash_of(std::span<const uint8_t> bytes) { return rom_hash::hash(bytes.data(), bytes.size()); }

// Deletes a stored ROM that failed its check. A folder in its place is not ours to remove.
void delete_stored_rom(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) return;
    fs::remove(path);  // throws on anything but a missing file
}

void forget_valid(const std::string& game_id) {
    auto& s = rom_state();
    std::lock_guard lock(s.mutex);
    s.valid.erase(game_id);
}

}  // namespace

std::vector<uint8_t> read_file(const fs::path& path) {
    // Only a regular file: a FIFO would hold the reader until something writes to it.
    if (!platform::special_file_reason(path).empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return {};
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) return {};
    return bytes;
}

bool write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    // The bytes go to a temporary file first and replace the file by a rename, so a failed
    // or interrupted write leaves the previous file whole; the stored ROM keeps no ".bak",
    // as the user's ROM file can store it again. A stored copy that already holds these
    // bytes is not written again.
    return write_file_without_backup(path, bytes.data(), bytes.size());
}

fs::path stored_rom_path(const std::string& game_id) { return get_data_folder_path() / (game_id + ".z64"); }

RomOrder detect_rom_order(std::span<const uint8_t> image) {
    if (image.size() < 4) return RomOrder::Unknown;
    const uint8_t* b = image.data();
    if (b[0] == 0x80 && b[1] == 0x37 && b[2] == 0x12 && b[3] == 0x40) return RomOrder::Z64;
    if (b[0] == 0x37 && b[1] == 0x80 && b[2] == 0x40 && b[3] == 0x12) return RomOrder::V64;
    if (b[0] == 0x40 && b[1] == 0x12 && b[2] == 0x37 && b[3] == 0x80) return RomOrder::N64;
    return RomOrder::Unknown;
}

bool to_cartridge_order(std::vector<uint8_t>& image, uint64_t* hash) {
    // The signature is tested on the padded image, so a short file reads as zeros past its end.
    std::array<uint8_t, 4> head{};
    std::copy_n(image.begin(), std::min<std::size_t>(image.size(), 4), head.begin());
    const RomOrder order = detect_rom_order(head);
    if (order == RomOrder::Unknown) return false;
    image.resize((image.size() + 3) & ~std::size_t{3}, 0);
    if (order == RomOrder::Z64) {
        if (hash) *hash = hash_of(image);
        return true;
    }
    const bool swap16 = order == RomOrder::V64;
    if (hash) {
        *hash = rom_hash::reorder_and_hash(image.data(), image.size(), swap16);
    } else {
        rom_hash::reorder(image.data(), image.size(), swap16);
    }
    return true;
}

bool stored_rom_verify(const GameRecord& game) {
    const fs::path path = stored_rom_path(game.game_id);
    const std::vector<uint8_t> bytes = read_file(path);
    if (hash_of(bytes) == game.rom_hash) return true;
    delete_stored_rom(path);
    return false;
}

void check_all_stored_roms() {
    for (const GameRecord& game : registered_games()) {
        const bool ok = stored_rom_verify(game);
        auto& s = rom_state();
        std::lock_guard lock(s.mutex);
        if (ok) s.valid.insert(game.game_id);
        else s.valid.erase(game.game_id);
    }
}

bool is_rom_valid(const std::string& game_id) {
    {
        auto& s = rom_state();
        std::lock_guard lock(s.mutex);
        if (!s.valid.count(game_id)) return false;
    }
    // A stored ROM removed since its check is not there to boot from.
    std::error_code ec;
    return fs::is_regular_file(stored_rom_path(game_id), ec);
}

bool stored_rom_load(const std::string& game_id) {
    const std::optional<GameRecord> game = find_game(game_id);
    if (!game) return false;
    const fs::path path = stored_rom_path(game_id);
    std::vector<uint8_t> bytes = read_file(path);
    if (hash_of(bytes) != game->rom_hash) {
        forget_valid(game_id);
        delete_stored_rom(path);
        return false;
    }
    set_rom(std::move(bytes));
    return true;
}

int rom_select_and_store(const fs::path& path, const std::string& game_id) {
    const std::optional<GameRecord> game = find_game(game_id);
    if (!game) return kRomNotRegistered;
    std::vector<uint8_t> image = read_file(path);
    if (image.empty()) return kRomUnreadable;
    uint64_t hash = 0;
    if (!to_cartridge_order(image, &hash)) return kRomNotN64;

    if (hash == game->rom_hash) {
        // A failed write is reported here rather than left for the next check to find.
        return write_file(stored_rom_path(game_id), image) ? kRomStored : kRomStoreFailed;
    }
    const std::string& name = game->internal_name;
    if (name.empty()) return kRomWrongVersion;
    // An image too short to hold the header name cannot be the game.
    if (image.size() < 0x20 + name.size()) return kRomWrongGame;
    return std::memcmp(image.data() + 0x20, name.data(), name.size()) == 0 ? kRomWrongVersion : kRomWrongGame;
}

std::span<const uint8_t> get_rom() {
    auto& s = rom_state();
    std::lock_guard lock(s.mutex);
    return s.image;
}

void set_rom(std::vector<uint8_t>&& image) {
    auto& s = rom_state();
    std::lock_guard lock(s.mutex);
    s.image = std::move(image);
}

void reset_rom_for_tests() {
    auto& s = rom_state();
    std::lock_guard lock(s.mutex);
    s.valid.clear();
    s.image.clear();
    s.image.shrink_to_fit();
}

}  // namespace dedara
