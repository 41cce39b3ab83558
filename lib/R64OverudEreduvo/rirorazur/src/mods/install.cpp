// The program's mod manager and its place in the runtime.
#include <cstdio>

#include "dedara/mods.h"
#include "dedara/mods/config_exports.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

// Made on first use (the game's registration of its mod game id at the latest), so a
// process that never touches mods runs no save thread, and a forked child that exits
// does not wait for a thread it does not have.
ModManager& mod_manager() {
    static ModManager manager;
    return manager;
}

void install_mod_manager() {
    ModManager& m = mod_manager();
    ModSystem system;
    system.register_game = [&m](const std::string& mod_game_id) { m.register_mod_game_id(mod_game_id); };
    system.set_mods_file = [&m](const std::filesystem::path& path) { m.set_mods_json_path(path); };
    system.set_config_folder = [&m](const std::filesystem::path& path) { m.set_mod_config_folder(path); };
    system.scan_mod_folder = [&m](const std::filesystem::path& folder) {
        std::vector<ModOpenFailure> failures;
        for (ModScanError& e : m.scan_mods_folder(folder)) {
            failures.push_back({std::move(e.path), mod_open_status_text(e.status), std::move(e.detail)});
        }
        return failures;
    };
    system.load_mod_list = [&m] { m.apply_stored_mod_config(); };
    system.set_latest_game_mode = [&m](const std::string& game_mode) { m.set_latest_game_mode(game_mode); };
    system.load_all_mods = [&m](const GameRecord& game, const std::string& game_mode, uint8_t* rdram,
                                uint32_t first_address, uint32_t& code_size) {
        std::vector<ModLoadFailure> failures;
        for (ModLoadErrorDetails& e :
             load_all_mods(m, game, game_mode, rdram, static_cast<int32_t>(first_address), code_size)) {
            failures.push_back({std::move(e.mod_id), mod_load_status_text(e.status), std::move(e.error_param)});
        }
        return failures;
    };
    system.mod_name = [&m](const std::string& mod_id) -> std::optional<std::string> {
        if (std::optional<ModDetails> details = m.get_mod_details(mod_id)) return details->display_name;
        return std::nullopt;
    };
    system.register_config_exports = [] { register_config_exports(); };
    system.register_hook_return_exports = [] { register_hook_return_exports(); };
    system.shutdown = [&m] { m.shutdown(); };
    set_mod_system(std::move(system));
}

}  // namespace dedara::mods
