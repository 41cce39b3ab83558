#pragma once
// Version texts (major.minor.patch with an optional "-" or "+" suffix) and the program
// version the runtime was started with.
#include <cstdint>
#include <string>
#include <string_view>

namespace dedara {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    std::string suffix;  // empty, or beginning with "-" or "+"

    bool operator==(const Version&) const = default;
};

// Parses "major.minor.patch[suffix]"; each number 0-65535. `out` is written only on success.
bool version_from_string(std::string_view text, Version& out);
// "major.minor.patch" followed by the suffix unchanged.
std::string version_to_string(const Version& version);

// The program version stored by the runtime start.
void set_project_version(const Version& version);
Version get_project_version();

}  // namespace dedara
