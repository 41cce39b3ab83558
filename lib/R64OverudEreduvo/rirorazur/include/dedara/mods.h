#pragma once
// The mod system and the live recompiler as the runtime sees them. Both live outside the
// runtime core: whoever builds them installs their operations here before the runtime
// starts. Until then mods are neither registered nor loaded, and the decoder options
// are left alone. Every mod-system call is made under the mod mutex.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dedara/game.h"

namespace dedara {

// A mod that could not be opened: its path, the text of its open status, a detail text.
struct ModOpenFailure {
    std::filesystem::path path;
    std::string status;
    std::string detail;
};

// A mod that could not be loaded: its id, the text of its load status, a detail text.
struct ModLoadFailure {
    std::string mod_id;
    std::string status;
    std::string detail;
};

struct ModSystem {
    std::function<void(const std::string& mod_game_id)> register_game;
    std::function<void(const std::filesystem::path& mods_json)> set_mods_file;
    std::function<void(const std::filesystem::path& config_folder)> set_config_folder;
    // Opens every mod of the folder; answers the ones that failed.
    std::function<std::vector<ModOpenFailure>(const std::filesystem::path& mods_folder)> scan_mod_folder;
    // Reads the mod list file and orders (and enables) the opened mods.
    std::function<void()> load_mod_list;
    std::function<void(const std::string& game_mode)> set_latest_game_mode;
    // Loads every enabled mod for the game with its code from `first_address` upward;
    // `code_size` receives the bytes placed. An empty answer means success.
    std::function<std::vector<ModLoadFailure>(const GameRecord& game, const std::string& game_mode, uint8_t* rdram,
                                              uint32_t first_address, uint32_t& code_size)>
        load_all_mods;
    // The display name of a mod, when the manager has details for it.
    std::function<std::optional<std::string>(const std::string& mod_id)> mod_name;
    // The configuration, path and hook-return functions exported to mods.
    std::function<void()> register_config_exports;
    std::function<void()> register_hook_return_exports;
    // Ends the mod system's background work, writing what it still has to write.
    std::function<void()> shutdown;
};

// Installs the mod system; clear_mod_system removes it. Operations left empty are skipped.
void set_mod_system(ModSystem system);
// Only the tests call this and has_mod_system: the program installs its mod system once.
void clear_mod_system();
// Whether a mod system is installed.
bool has_mod_system();
// Runs `fn` with the installed mod system under the mod mutex; false (and `fn` not
// called) when there is none.
bool with_mod_system(const std::function<void(const ModSystem&)>& fn);
// Runs the installed mod system's shutdown (outside the mod mutex); the program calls it
// before it ends, since no exit handler runs then.
void shutdown_mod_system();
// The mod mutex, for the exported accessors that call the mod manager one call at a time.
std::unique_lock<std::mutex> lock_mod_manager();

// "mods" and "mod_config" in the data folder, and the mod list file "mods.json".
std::filesystem::path mods_folder_path();
std::filesystem::path mod_config_folder_path();
std::filesystem::path mods_file_path();

// Turns off the live recompiler's decoder options; installed by the live recompiler.
// Only the tests install a set-up (install_mips_decoder_setup): the decoder's forms are fixed.
void set_decoder_options_reset(std::function<void()> reset);
void reset_decoder_options();

// Forgets the installed mod system and decoder reset (tests only).
void reset_mod_system_for_tests();

}  // namespace dedara
