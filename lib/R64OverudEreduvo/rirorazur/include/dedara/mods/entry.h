#pragma once
// One opened mod: what was read from its package (manifest, configuration, thumbnail) and
// what loading it for a game collects. The manager names a mod by the position of its
// entry in the list of opened mods.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dedara/config.h"
#include "dedara/context.h"
#include "dedara/mods/code_handle.h"
#include "dedara/mods/dedarailer_context.h"
#include "dedara/mods/manifest.h"
#include "dedara/mods/status.h"

namespace dedara::mods {

struct ModTables;
struct ModEntry;

// A kind of content, recognised by the presence of one file in a package; its id is its
// position in the manager's table.
struct ModContentType {
    std::string content_file_name;
    // A mod may be switched on or off while a game runs only when all its content allows it.
    bool allow_runtime_toggle = false;
    // Called for each content type of a mod when the mod is loaded or enabled for the
    // running game, and when it is disabled while a game runs; either may be empty.
    std::function<void(ModTables&, ModEntry&)> on_enabled;
    std::function<void(ModTables&, ModEntry&)> on_disabled;
};

struct ModEntry {
    // Takes over the five inputs; the entry may be toggled at run time when every one of
    // its content types allows it (a mod without content may).
    ModEntry(const std::vector<ModContentType>& content_type_table, ModManifest&& manifest, config::Config&& config,
             std::vector<std::size_t>&& game_indices, std::vector<std::size_t>&& content_types,
             std::vector<uint8_t>&& thumbnail);
    ModEntry(ModEntry&&) = default;
    ModEntry& operator=(ModEntry&&) = default;

    // Members are released in reverse order. The mod's code handle belongs after the
    // configuration, its native libraries after the events.
    ModManifest manifest;
    config::Config config;
    // The host code of the mod's MIPS functions, built when its code is opened for a game.
    std::unique_ptr<ModCodeHandle> code_handle;
    // The symbol tables of the mod's code, filled when the mod is placed for a game.
    std::unique_ptr<DedarailerContext> recompiler_context = std::make_unique<DedarailerContext>();
    std::vector<uint32_t> section_load_addresses;
    std::vector<std::size_t> content_types;  // ids in the manager's content type table
    std::vector<uint8_t> thumbnail;          // the package's image bytes, undecoded
    std::unordered_map<std::string, std::size_t> exports_by_name;
    std::unordered_map<std::string, Func*> native_exports_by_name;
    std::unordered_map<std::string, std::size_t> events_by_name;
    // The libraries the manifest names, loaded or not, in manifest order.
    std::vector<NativeLibrary> native_libraries;
    std::vector<std::size_t> game_indices;  // positions in the manager's registered mod game ids
    bool runtime_toggleable = true;
};

// The API version a mod library exports: 1 is good; -1 (none exported) gives
// NoSpecifiedApiVersion; anything else WrongApiVersion with the value in `error_param`,
// written as an unsigned 32-bit number.
CodeModStatus check_mod_api_version(int32_t api_version, std::string& error_param);

// The first step of loading a mod for a game: forgets the section addresses, refuses a mod
// that needs a newer runtime (its minimum version text in `error_param`), then runs the
// enable operation of each of its content types.
ModLoadStatus prepare_mod_load(ModTables& tables, ModEntry& entry, std::string& error_param);

}  // namespace dedara::mods
