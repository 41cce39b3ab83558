#pragma once
// The manifest of a mod package: "mod.json" at the package root, naming the mod, the game
// it is for, its version, the lowest runtime version it needs, the mods it depends on,
// its native libraries and the options it offers.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dedara/config.h"
#include "dedara/mods/file_handle.h"
#include "dedara/mods/status.h"
#include "dedara/version.h"

namespace dedara::mods {

struct ModDependency {
    std::string mod_id;
    Version version;  // 0.0.0 when the text names none
    bool optional = false;
};

struct ModNativeLibrary {
    std::string name;
    std::vector<std::string> function_names;
};

struct ModManifest {
    std::filesystem::path mod_root_path;  // set by the opener; empty for a mod in memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    // Required dependencies in file order, then optional ones in file order.
    std::vector<ModDependency> dependencies;
    // Mod id -> position in `dependencies`; a repeated id keeps its first position.
    std::unordered_map<std::string, std::size_t> dependencies_by_id;
    Version minimum_dedara_version;
    Version version;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
    std::vector<ModNativeLibrary> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;
};

// Fills `manifest` from the bytes of a "mod.json" and adds the options of its
// configuration schema to `config` (when one is given). On failure `detail` names what
// failed (a key, a text) and the manifest is left partly filled.
ModOpenStatus parse_mod_manifest(ModManifest& manifest, std::span<const uint8_t> bytes, std::string& detail,
                                 config::Config* config);

// "id" or "id:version"; nothing when the id or the version text is not valid.
std::optional<ModDependency> parse_dependency_string(std::string_view text);

// Whether a mod id can name the mod's configuration file and save folder: not empty, not
// "." or "..", and without "/", "\" or control characters.
bool mod_id_is_usable(std::string_view mod_id);

}  // namespace dedara::mods
