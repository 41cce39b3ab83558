// The record of an opened mod and the per-mod checks of a load.
#include "dedara/mods/entry.h"

#include "dedara/mods/open.h"
#include "dedara/version.h"

namespace dedara::mods {

// Holds what is known of an opened mod and runs the checks made before it takes effect. The
// constructor takes over the parsed parts by moving them and works out from the content types
// whether the mod may be toggled at runtime. On a load, prepare_mod_load compares versions first
// and then calls the on_enabled hooks of the mod's content types, so a refused mod triggers none.
ModEntry::ModEntry(const std::vector<ModContentType>& content_type_table, ModManifest&& manifest_in,
                   config::Config&& config_in, std::vector<std::size_t>&& game_indices_in,
                   std::vector<std::size_t>&& content_types_in, std::vector<uint8_t>&& thumbnail_in)
    : manifest(std::move(manifest_in)),
      config(std::move(config_in)),
      content_types(std::move(content_types_in)),
      thumbnail(std::move(thumbnail_in)),
      game_indices(std::move(game_indices_in)) {
    // One content type that forbids toggling, or an id outside the table, is enough to forbid it
    // for the whole mod.
    for (std::size_t id : content_types) {
        if (id >= content_type_table.size() || !content_type_table[id].allow_runtime_toggle) {
            runtime_toggleable = false;
            break;
        }
    }
}

CodeModStatus check_mod_api_version(int32_t api_version, std::string& error_param) {
    if (api_version == 1) return CodeModStatus::Good;
    if (api_version == -1) return CodeModStatus::NoSpecifiedApiVersion;
    // Shown as unsigned, so -2 appears as 4294967294. The other two results leave error_param
    // alone.
    error_param = std::to_string(static_cast<uint32_t>(api_version));
    return CodeModStatus::WrongApiVersion;
}

ModLoadStatus prepare_mod_load(ModTables& tables, ModEntry& entry, std::string& error_param) {
    // Drops the addresses of an earlier load, even if this one is then refused.
    entry.section_load_addresses.clear();

    // Major, then minor, then patch; the suffixes take no part.
    const Version own = get_project_version();
    const Version& needed = entry.manifest.minimum_dedara_version;
    auto key = [](const Version& v) {
        return std::tuple{static_cast<int32_t>(v.major), static_cast<int32_t>(v.minor), static_cast<int32_t>(v.patch)};
    };
    // Tuples compare part by part as numbers, so 1.2.0 is lower than a needed 1.10.0 and the mod
    // is refused.
    if (key(own) < key(needed)) {
        error_param = version_to_string(needed);
        return ModLoadStatus::MinimumDedaraVersionNotMet;
    }

    for (std::size_t id : entry.content_types) {
        if (id < tables.content_types.size() && tables.content_types[id].on_enabled)
            tables.content_types[id].on_enabled(tables, entry);
    }
    return ModLoadStatus::Good;
}

}  // namespace dedara::mods
