// ROM storage and validation.
#include "dedara/rom.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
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

// A size as a person reads it: "100 GiB", "64.5 MiB", "300 bytes".
std::string readable_size(std::uint64_t size) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (size < 1024) return std::to_string(size) + (size == 1 ? " byte" : " bytes");
    int unit = 0;
    std::uint64_t whole = size >> 10;
    while (whole >= 1024 && unit < 5) {
        whole >>= 10;
        ++unit;
    }
    const unsigned shift = 10u * static_cast<unsigned>(unit + 1);
    if (size == whole << shift) return std::to_string(whole) + " " + kUnits[unit];
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(size) / static_cast<double>(std::uint64_t{1} << shift),
                  kUnits[unit]);
    return text;
}

// Moves a stored ROM that failed its check (for `why`) out of the way as "<path>.invalid",
// as the other files of the data folder are: what the user put there is not destroyed. A
// folder in its place is not ours to move; nothing there is nothing to say.
void set_aside_stored_rom(const fs::path& path, const std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status) || fs::is_directory(status)) return;
    std::string move_error;
    if (const auto aside = keep_invalid_file_aside(path, move_error)) {
        std::fprintf(stderr, "[rom] The stored ROM %s %s; it was set aside as %s\n", path.c_str(), why.c_str(),
                     aside->c_str());
    } else {
        std::fprintf(stderr, "[rom] The stored ROM %s %s; it could not be set aside (%s) and is not used\n",
                     path.c_str(), why.c_str(), move_error.c_str());
    }
}

// A stored ROM that only may not be opened (its permissions deny it) is not damaged:
// setting it aside would take away a good copy for a fault of its permissions. It stays
// where it is, with one line saying why it is not used.
bool say_if_unreadable(const fs::path& path, int open_error) {
    if (open_error != EACCES && open_error != EPERM) return false;
    std::fprintf(stderr, "[rom] The stored ROM %s cannot be read (%s); it is left where it is\n", path.c_str(),
                 std::strerror(open_error));
    return true;
}

// Why the stored ROM's bytes are not the game's: what read_file said, or that they differ.
std::string stored_rom_fault(const std::vector<uint8_t>& bytes, const std::string& why) {
    return bytes.empty() && !why.empty() ? why : "was damaged (it does not match the game's ROM)";
}

void forget_valid(const std::string& game_id) {
    auto& s = rom_state();
    std::lock_guard lock(s.mutex);
    s.valid.erase(game_id);
}

}  // namespace

std::string rom_too_large_reason(std::uint64_t size) {
    // The bytes over the limit are named: a size just over it reads as the limit itself
    // once rounded ("64.0 MiB").
    const std::uint64_t over = size - std::min(size, kMaxRomFileSize);
    return "is " + readable_size(size) + " (" + std::to_string(size) + " bytes), " + std::to_string(over) +
           (over == 1 ? " byte" : " bytes") + " larger than any N64 ROM (" + readable_size(kMaxRomFileSize) +
           " at most)";
}

namespace {

// read_file, with the error of the open when that is what failed (else 0).
std::vector<uint8_t> read_rom_file(const fs::path& path, std::string* why, int& open_error) {
    open_error = 0;
    std::string reason;
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return std::vector<uint8_t>{};
    };
    // Only a regular file: a FIFO would hold the reader until something writes to it, a
    // device can hand out bytes without end.
    const int fd = platform::open_regular_file(path, reason);
    if (fd < 0) {
        open_error = errno;
        return refuse(reason);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
        ::close(fd);
        return refuse(reason);
    }
    // The size is checked before a byte is read or a buffer made: a disc image or a video
    // chosen by mistake would cost its whole size in memory, and a file larger than memory
    // ended the program.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxRomFileSize) {
        ::close(fd);
        return refuse(rom_too_large_reason(size));
    }
    // One byte more than the file held, so that a file that grew since is seen to.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (have > kMaxRomFileSize) {
                ::close(fd);
                return refuse("grew past " + readable_size(kMaxRomFileSize) +
                              " while it was read, larger than any N64 ROM");
            }
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(kMaxRomFileSize + 1, std::max<std::uint64_t>(2 * have, 65536))));
        }
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = std::string("cannot be read (") + std::strerror(errno) + ")";
            ::close(fd);
            return refuse(reason);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (have == 0) return refuse("is empty");
    bytes.resize(have);
    return bytes;
}

}  // namespace

std::vector<uint8_t> read_file(const fs::path& path, std::string* why) {
    int open_error = 0;
    return read_rom_file(path, why, open_error);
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
    std::string why;
    int open_error = 0;
    const std::vector<uint8_t> bytes = read_rom_file(path, &why, open_error);
    if (hash_of(bytes) == game.rom_hash) return true;
    if (!say_if_unreadable(path, open_error)) set_aside_stored_rom(path, stored_rom_fault(bytes, why));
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
    std::string why;
    int open_error = 0;
    std::vector<uint8_t> bytes = read_rom_file(path, &why, open_error);
    if (hash_of(bytes) != game->rom_hash) {
        forget_valid(game_id);
        if (!say_if_unreadable(path, open_error)) set_aside_stored_rom(path, stored_rom_fault(bytes, why));
        return false;
    }
    set_rom(std::move(bytes));
    return true;
}

int rom_select_and_store(const fs::path& path, const std::string& game_id, std::string* why) {
    const std::optional<GameRecord> game = find_game(game_id);
    if (!game) return kRomNotRegistered;
    std::vector<uint8_t> image = read_file(path, why);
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
