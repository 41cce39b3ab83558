// The texts of the mod system's result codes.
#include "dedara/mods/status.h"

#include <array>
#include <string_view>

namespace dedara::mods {

namespace {

// The position in the table is the numeric value of the status, so the order must follow
// ModOpenStatus. A text put in the middle shifts all later ones. One text too many does not
// compile, but one too few leaves an empty last entry without any error.
constexpr std::array<std::string_view, 21> open_texts = {
    "Good",
    "Mod does not exist",
    "Mod is not a file or folder",
    "Error reading mod file(s)",
    "Mod is an invalid zip file",
    "Mod is missing a mod.json",
    "Failed to parse mod's mod.json",
    "Mod's mod.json has an invalid schema",
    "Incorrect type for field in mod.json",
    "Missing required field in config schema in mod.json",
    "Incorrect type for field in config schema in mod.json",
    "Invalid default for option in config schema in mod.json",
    "Invalid version string in mod.json",
    "Invalid minimum dedara version string in mod.json",
    "Invalid dependency string in mod.json",
    "Missing required field in mod.json",
    "Duplicate mod found",
    "Mod is for a different game",
    "Invalid disable option dependency in mod.json",
    "Invalid hidden option dependency in mod.json",
    "Duplicate enum strings found in mod.json (enum strings are case insensitive)",
};

// Indexed by the value of ModLoadStatus under the same rule of order; value 3 reads "Missing
// dependency".
constexpr std::array<std::string_view, 8> load_texts = {
    "Good",
    "Invalid game",
    "Mod requires a newer version of this project",
    "Missing dependency",
    "Wrong dependency version",
    "Failed to load mod code",
    "ROM patch mod conflict",
    "Invalid ROM patch",
};

// Indexed by the value of CodeModStatus. A new status needs its text at the matching position and
// a larger array size.
constexpr std::array<std::string_view, 24> code_texts = {
    "Good",
    "Code mod loading internal error",
    "Mod has a symbol file but no binary file",
    "Mod has a binary file but no symbol file",
    "Failed to parse mod symbol file",
    "Dependency is present in mod symbols but not in the manifest",
    "Failed to load offline mod library",
    "Failed to load mod library",
    "Failed to find native export",
    "Failed to recompile mod",
    "Reference symbol does not exist",
    "Imported function not found",
    "Event for callback not found",
    "Function to be replaced does not exist",
    "Function hooks are currently unavailable in this project",
    "Function to be hooked does not exist",
    "Function is not hookable",
    "Failed to find replacement function",
    "Attempted to replace a function that's been patched by the base dedara",
    "Conflicts with other mod",
    "Duplicate exports in mod",
    "Offline nativized mod has a function hooked by another mod",
    "Mod DLL does not specify an API version",
    "Mod DLL has an unsupported API version",
};

// Looks the code up if it lies within the table, else appends the number to the given prefix. N
// comes from the table itself, so the bound follows its size. With the eight load texts, 7 gives
// "Invalid ROM patch" and 8 gives "Unknown mod loading error 8".
template <std::size_t N>
std::string text_of(const std::array<std::string_view, N>& texts, int32_t code, std::string_view unknown) {
    // The sign is tested before the cast, because -1 as std::size_t would be a huge number; it is
    // reported as -1 instead.
    if (code >= 0 && static_cast<std::size_t>(code) < N) return std::string(texts[static_cast<std::size_t>(code)]);
    return std::string(unknown) + std::to_string(code);
}

}  // namespace

// The number is added directly to the prefix, so each prefix has to end with its own separator.
std::string mod_open_status_text(ModOpenStatus status) {
    return text_of(open_texts, static_cast<int32_t>(status), "Unknown mod opening error: ");
}

std::string mod_load_status_text(ModLoadStatus status) {
    return text_of(load_texts, static_cast<int32_t>(status), "Unknown mod loading error ");
}

std::string code_mod_status_text(CodeModStatus status) {
    return text_of(code_texts, static_cast<int32_t>(status), "Unknown code mod error ");
}

}  // namespace dedara::mods
