#pragma once
// Opening a mod package: its reader, its manifest and configuration, the duplicate and
// game checks, its content and thumbnail, and the entry added to the opened mods. Opening
// works on the tables the mod manager keeps.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dedara/config.h"
#include "dedara/mods/entry.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/manifest.h"
#include "dedara/mods/status.h"

namespace dedara::mods {

// A kind of package file, keyed by its extension with the dot.
struct ModContainerType {
    std::vector<std::size_t> supported_content_types;  // empty: every registered type
    bool requires_manifest = true;
};

struct ModTables {
    std::vector<ModContentType> content_types;                  // position = id
    std::map<std::string, ModContainerType> container_types;    // ".dmod" -> container
    std::unordered_map<std::string, std::size_t> mod_game_ids;  // mod game id -> game index
    std::vector<ModEntry> opened_mods;                          // position = mod index
    std::unordered_map<std::string, std::size_t> opened_index_by_id;
    std::map<std::filesystem::path, std::size_t> opened_index_by_file_name;
    std::vector<std::size_t> mod_order;
    // Guards the opened mods, their maps and the mod order.
    std::mutex opened_mods_mutex;
    // Every mod id whose manifest was read in this scan, opened or not.
    std::unordered_set<std::string> seen_mod_ids;
    // A load for the running game: the hooked places named by the placed mods with their
    // slot numbers, and the number of events (the game's, then each placed mod's).
    HookSlotIndices hook_slot_indices;
    std::size_t event_count = 0;
};

// Opens the zip file or folder at `path`.
ModOpenStatus open_mod_at_path(ModTables& tables, const std::filesystem::path& path, std::string& detail,
                               const std::vector<std::size_t>& supported_content_types, bool requires_manifest);
// Opens a zip image in memory; the bytes must outlive the opened mod.
ModOpenStatus open_mod_in_memory(ModTables& tables, std::span<const uint8_t> image, std::string& detail,
                                 const std::vector<std::size_t>& supported_content_types, bool requires_manifest);
// Continues with a manifest that holds the package's reader and root path.
ModOpenStatus open_mod_with_manifest(ModTables& tables, ModManifest& manifest, std::string& detail,
                                     const std::vector<std::size_t>& supported_content_types,
                                     bool requires_manifest);

// Appends an opened mod under the opened-mods lock.
void add_opened_mod(ModTables& tables, ModManifest&& manifest, config::Config&& config,
                    std::vector<std::size_t>&& game_indices, std::vector<std::size_t>&& content_types,
                    std::vector<uint8_t>&& thumbnail);

// Loads the mod's stored option values into its configuration; false when the stored
// file belongs to another mod or has no "storage" object.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);

}  // namespace dedara::mods
