#include "app/command_line.h"

#include <cstdlib>

#include "common/environment.h"

namespace bmk {

namespace {
// Unsigned decimal digits only, no larger than `max`; nothing for any other text (a sign,
// a hexadecimal prefix, spaces, an empty text or a value that does not fit).
std::optional<uint64_t> parse_unsigned(const std::string& text, uint64_t max) {
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return std::nullopt;
        v = v * 10 + digit;
    }
    return v;
}

// The options that consume the next argument.
bool takes_value(const std::string& a) {
    return a == "--speed" || a == "--frames" || a == "--data-dir" || a == "--load-state";
}

std::filesystem::path absolute(const std::string& p) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(p, ec);
    return ec ? std::filesystem::path(p) : abs.lexically_normal();
}
}  // namespace

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& args, std::string& error,
                                              CommandLine* partial) {
    CommandLine cl;
    bool options_ended = false;
    // The first refusal. The rest of the line is still read: whether the run is meant to be
    // unattended (and so ends without a message box) follows from the whole line, and a
    // --frames after a refused argument used to go unseen, leaving a box up that nobody
    // would close.
    std::string refusal;
    auto refuse = [&](std::string message) {
        if (refusal.empty()) refusal = std::move(message);
    };
    // Whether the run is unattended follows from the words as they stand, before any is taken
    // as a value: "--speed --frames 100" took --frames as the speed, and the box it showed
    // waited for a click.
    for (const std::string& a : args) {
        if (a == "--frames" || a == "--hidden") cl.unattended = true;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_ended) {
            cl.rom_path = a;
            continue;
        }
        // "--" ends the options, as the shell's tools take it, so that a ROM whose name
        // begins with "--" can be named (and scripts that put "--" before any file name
        // work): it was refused as an unknown option.
        if (a == "--") {
            options_ended = true;
            continue;
        }
        if (takes_value(a) && i + 1 >= args.size()) {
            refuse("Missing value for " + a);
            continue;
        }
        if (a == "--mute") {
            cl.mute = true;
        } else if (a == "--hidden") {
            cl.hidden = true;
        } else if (a == "--console") {
            cl.console = true;
        } else if (a == "--help" || a == "-h") {
            // -h asks for the usage, as it does of the shell's tools: it was taken as a ROM
            // path, and a user asking for help was told that no file "-h" could be opened.
            cl.help = true;
        } else if (a == "--speed" || a == "--frames") {
            const std::string& value = args[++i];
            const std::optional<uint64_t> n = parse_unsigned(value, a == "--speed" ? UINT32_MAX : UINT64_MAX);
            if (!n) {
                refuse("Invalid value for " + a + ": " + value);
            } else if (a == "--speed") {
                cl.speed_multiplier = *n == 0 ? 1u : static_cast<uint32_t>(*n);
            } else {
                cl.frame_limit = *n;
            }
        } else if (a == "--data-dir" || a == "--load-state") {
            const std::string& value = args[++i];
            if (value.empty()) refuse("Invalid value for " + a + ": an empty path");
            else (a == "--data-dir" ? cl.data_dir : cl.load_state) = absolute(value);
        } else if (a.size() >= 2 && a.compare(0, 2, "--") == 0) {
            refuse("Unknown option: " + a);
        } else {
            cl.rom_path = a;
        }
    }
    // A hidden window shows no launcher, and without a frame count only the launcher starts
    // the game: such a run waited, without a window or a line, until a signal ended it.
    if (refusal.empty() && cl.hidden && cl.frame_limit == 0 && !cl.help) {
        refuse("--hidden needs a frame count above 0 (--frames N): a hidden window shows no launcher to start the "
               "game from");
    }
    if (!refusal.empty()) {
        error = refusal + kUsageLine;
        if (partial) *partial = cl;
        return std::nullopt;
    }
    return cl;
}

std::filesystem::path choose_data_folder(const CommandLine& cl) {
    if (!cl.data_dir.empty()) return cl.data_dir;
    // A relative folder in either variable is invalid and ignored, as the XDG rules say of
    // theirs: it would name a different folder in every working directory.
    for (const char* variable : {"APPDATA", "XDG_DATA_HOME"}) {
        if (auto value = env_switch(variable); value && std::filesystem::path(*value).is_absolute()) {
            return std::filesystem::path(*value) / "BMKNative";
        }
    }
    if (auto home = env_switch("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / "BMKNative";
    }
    std::error_code ec;
    return std::filesystem::current_path(ec) / "BMKNative";
}

}  // namespace bmk
