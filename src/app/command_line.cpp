#include "app/command_line.h"

#include <cstdlib>

#include "app/environment.h"

namespace bmk {

namespace {
// Unsigned decimal; text that is not a number gives 0, as does an overflow.
uint64_t parse_unsigned(const std::string& text) {
    uint64_t v = 0;
    if (text.empty()) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
        if (next / 10 != v) return 0;
        v = next;
    }
    return v;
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
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--mute") {
            cl.mute = true;
        } else if (a == "--hidden") {
            cl.hidden = true;
        } else if (a == "--console") {
            cl.console = true;
        } else if (a == "--help") {
            cl.help = true;
        } else if (a == "--speed" && has_value) {
            const uint64_t s = parse_unsigned(args[++i]);
            cl.speed_multiplier = s == 0 || s > UINT32_MAX ? 1u : static_cast<uint32_t>(s);
        } else if (a == "--frames" && has_value) {
            cl.frame_limit = parse_unsigned(args[++i]);
        } else if (a == "--data-dir" && has_value) {
            cl.data_dir = absolute(args[++i]);
        } else if (a == "--load-state" && has_value) {
            cl.load_state = absolute(args[++i]);
        } else if (a.size() >= 2 && a.compare(0, 2, "--") == 0) {
            error = "Unknown option: " + a + kUsageLine;
            if (partial) *partial = cl;
            return std::nullopt;
        } else {
            cl.rom_path = a;
        }
    }
    return cl;
}

std::filesystem::path choose_data_folder(const CommandLine& cl) {
    if (!cl.data_dir.empty()) return cl.data_dir;
    if (auto appdata = env_switch("APPDATA"); appdata && !appdata->empty()) return std::filesystem::path(*appdata) / "BMKNative";
    if (auto xdg = env_switch("XDG_DATA_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg) / "BMKNative";
    if (auto home = env_switch("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / "BMKNative";
    }
    std::error_code ec;
    return std::filesystem::current_path(ec) / "BMKNative";
}

}  // namespace bmk
