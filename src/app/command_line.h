#pragma once
// The program's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bmk {

inline constexpr const char* kUsageLine =
    "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";

struct CommandLine {
    bool mute = false;
    uint32_t speed_multiplier = 1;
    uint64_t frame_limit = 0;
    bool hidden = false;
    bool console = false;
    bool help = false;
    // --frames or --hidden is a word of the line, wherever it stands (even as another
    // option's value, after "--", or with a value that was refused or none): the run is meant
    // to be unattended, so its command-line error shows no message box.
    bool unattended = false;
    std::filesystem::path data_dir;    // absolute, or empty
    std::filesystem::path load_state;  // absolute, or empty
    std::string rom_path;
};

// Parses argv[1..]. Every argument after a "--" (not taken as an option's value) is the
// ROM path, whatever it begins with; "-h" is --help. On an unknown option, a value option
// without its value or with a value it cannot take (a number that is not plain unsigned
// decimal or does not fit, an empty path), or --hidden without a frame count (and without
// --help), returns nothing and sets `error` to the message start-up shows for the first of
// them, followed by the usage line; `partial` (when given) keeps what the whole line holds
// besides the values refused.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string& error,
                                              CommandLine* partial = nullptr);

// The data folder: --data-dir, else $APPDATA, else $XDG_DATA_HOME, else ~/.local/share,
// each joined with "BMKNative"; the current folder when none of them is known. An empty
// or relative $APPDATA or $XDG_DATA_HOME is ignored.
std::filesystem::path choose_data_folder(const CommandLine& cl);

}  // namespace bmk
