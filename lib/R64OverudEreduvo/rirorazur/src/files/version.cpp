// Version texts and the program version.
#include "dedara/version.h"

#include <mutex>

namespace dedara {

namespace {

// Reads a run of decimal digits at `pos` with a value of at most 65535; advances `pos`.
bool parse_number(std::string_view text, std::size_t& pos, uint32_t& value) {
    const std::size_t start = pos;
    uint32_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + static_cast<uint32_t>(text[pos] - '0');
        // Testing after each digit keeps v * 10 + 9 far below overflow. "65536" fails on its last
        // digit, and value is left untouched.
        if (v > 65535) return false;
        ++pos;
    }
    // An empty part, as in "1..3", is a failure and not zero.
    if (pos == start) return false;
    value = v;
    return true;
}

struct ProjectVersion {
    std::mutex mutex;
    Version version;
};
ProjectVersion& project_version() {
    static ProjectVersion p;
    return p;
}

}  // namespace

// Cuts the text at its first two dots. "1.2.3-rc1" gives 1, 2, 3 and the suffix "-rc1"; "1.2"
// fails for want of a second dot.
bool version_from_string(std::string_view text, Version& out) {
    const std::size_t dot1 = text.find('.');
    if (dot1 == std::string_view::npos || dot1 + 1 >= text.size()) return false;
    const std::size_t dot2 = text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return false;

    Version v;
    std::size_t pos = 0;
    // The number must fill the whole part, so "1a.2.3" fails because pos stops before the dot.
    if (!parse_number(text.substr(0, dot1), pos, v.major) || pos != dot1) return false;
    pos = 0;
    const std::string_view minor = text.substr(dot1 + 1, dot2 - dot1 - 1);
    if (!parse_number(minor, pos, v.minor) || pos != minor.size()) return false;
    const std::string_view rest = text.substr(dot2 + 1);
    pos = 0;
    if (!parse_number(rest, pos, v.patch)) return false;
    if (pos < rest.size()) {
        if (rest[pos] != '-' && rest[pos] != '+') return false;
        // The suffix keeps its leading sign, so version_to_string can append it as it is.
        v.suffix = std::string(rest.substr(pos));
    }
    // out is written only on success; a failed parse leaves the caller's value alone.
    out = std::move(v);
    return true;
}

std::string version_to_string(const Version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.patch) + version.suffix;
}

void set_project_version(const Version& version) {
    auto& p = project_version();
    std::lock_guard lock(p.mutex);
    p.version = version;
}

Version get_project_version() {
    auto& p = project_version();
    std::lock_guard lock(p.mutex);
    return p.version;
}

}  // namespace dedara
