#include "rom_choice/rom_choice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "dedara/game.h"
#include "dedara/rom.h"
#include "game/game_info.h"
#include "platform/input_file.h"

namespace bmk {

bool build_has_rom_digest() {
    const std::optional<dedara::GameRecord> game = dedara::find_game(game::kGameId);
    return game && game->rom_hash != 0;
}

std::string rom_requirement_text() {
    if (!build_has_rom_digest()) {
        return "This build was made without the digest of the supported ROM, so it can accept none.\n"
               "Run scripts/rom-digests.sh path/to/rom.z64 and build again with the two settings it prints\n"
               "(-DBMK_ROM_XXH3=... -DBMK_ROM_SHA1=...), as the README shows.";
    }
    return std::string("This build needs Brawlmark (USA) (Rev 2) (v1.2)\n(sha1 ") + game::kRomSha1 +
           "; .z64, .v64 or .n64).";
}

namespace {

namespace fs = std::filesystem;

// Why a file gave no bytes, as a sentence: the system's reason for a failed open, or what
// is wrong with a file that opens, as the reader found it (`why`, as read_file says it).
std::string unreadable_reason(const fs::path& path, const std::string& why) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "It is a folder.";
    if (const std::string reason = platform::special_file_reason(path); !reason.empty()) {
        return "It " + reason + ", not a file.";  // "It is a FIFO, not a file."
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::string(std::strerror(errno)) + ".";
    ::close(fd);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > dedara::kMaxRomFileSize) return path.string() + " " + dedara::rom_too_large_reason(size) + ".";
    // A file that opens and shows no size can still fail to read (/proc/self/mem): the
    // reader's error is said, not taken for an empty file.
    if (!why.empty()) return "It " + why + ".";  // "It is empty.", "It cannot be read (Input/output error)."
    return "It could not be read.";
}

}  // namespace

std::string stored_rom_problem() {
    const fs::path stored = dedara::stored_rom_path(game::kGameId);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(stored, ec))) return "";
    return "The stored ROM " + stored.string() + " is a folder. Move it away, then run once as: bmk path/to/rom.z64";
}

std::string explain_rom_rejection(const std::filesystem::path& path) {
    std::string why;
    const int code = dedara::rom_select_and_store(path, game::kGameId, &why);
    const int store_error = errno;
    if (code == dedara::kRomStored) {
        dedara::check_all_stored_roms();
        return "";
    }
    std::string text;
    switch (code) {
        case dedara::kRomUnreadable: text = "Could not open that file.\n\n" + unreadable_reason(path, why); break;
        case dedara::kRomNotN64: text = "That file is not an N64 ROM."; break;
        case dedara::kRomWrongGame:
        case dedara::kRomWrongVersion:
            // Without a digest no image can match: saying it is the wrong one would be false.
            if (!build_has_rom_digest()) text = rom_requirement_text();
            else text = "That is not the right game or version.\n\n" + rom_requirement_text();
            break;
        case dedara::kRomStoreFailed:
            text = "That is the right ROM, but it could not be stored as " +
                   dedara::stored_rom_path(game::kGameId).string() + " (" + std::strerror(store_error) + ").";
            if (const std::string problem = stored_rom_problem(); !problem.empty()) text += "\n\n" + problem;
            break;
        default: text = "That ROM could not be validated."; break;
    }
    std::fprintf(stderr, "[bmk] ROM rejected: %s\n", path.string().c_str());
    return text;
}

std::optional<std::string> RomDialog::open() {
    close();
    dialog_.emplace();
    if (!dialog_->init()) {
        std::string text = "Could not open a file dialog: " + dialog_->last_error() + "\nRun once as: bmk path/to/rom.z64";
        dialog_.reset();
        return text;
    }
    // The dialog is a child process: a termination signal while it is up ends it, with its
    // process group, and the next tick quits.
    closed_by_signal_.emplace();
    // A signal after the thread was listed and before the dialog's process exists finds no
    // process to close: the dialog looks again at each look once it has started.
    if (termination_signal_came()) {
        close();
        return std::string();
    }
    dialog_->close_when(&termination_signal_came);
    if (dialog_->start(platform::DialogKind::Open, {{"N64 ROM", "z64,v64,n64"}}, "Choose the ROM") !=
        platform::DialogResult::Okay) {
        std::string text = "File dialog error: " + dialog_->last_error();
        close();
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> RomDialog::answer() {
    if (!dialog_) return std::string();
    std::string picked;
    const std::optional<platform::DialogResult> result = dialog_->poll(picked);
    if (!result) return std::nullopt;
    const std::string error = dialog_->last_error();
    close();
    if (termination_signal_came()) return std::string();
    if (*result == platform::DialogResult::Okay) {
        std::fprintf(stderr, "[bmk] ROM picked: %s\n", picked.c_str());
        return explain_rom_rejection(std::filesystem::path(picked));
    }
    if (*result == platform::DialogResult::Error) return "File dialog error: " + error;
    return std::string();
}

void RomDialog::close() {
    dialog_.reset();
    closed_by_signal_.reset();
}

}  // namespace bmk
