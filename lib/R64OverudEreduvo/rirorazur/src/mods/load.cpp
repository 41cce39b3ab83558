// Loading every enabled mod for the game being started, in stages; a stage that fails undoes
// the load. Also the dependency check and unloading.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <tuple>

#include "dedara/mods/events.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"
#include "dedara/mods/symbols.h"
#include "dedara/rom.h"
#include "dedara/sections.h"

namespace dedara::mods {

namespace {

std::atomic<bool> g_mod_code_loaded{false};

auto version_key(const Version& v) { return std::tuple{v.major, v.minor, v.patch}; }

std::string code_failure_text(CodeModStatus status, const std::string& param) {
    std::string text = code_mod_status_text(status);
    if (!param.empty()) text += ":" + param;
    return text;
}

bool has_content(const ModEntry& mod, std::size_t content_type) {
    return std::find(mod.content_types.begin(), mod.content_types.end(), content_type) != mod.content_types.end();
}

// The image hooked game functions are translated from: the game's code as it runs.
std::vector<uint8_t> hook_source_image(const GameRecord& game, const std::string& game_mode) {
    const std::span<const uint8_t> rom = get_rom();
    if (!game.rom_is_compressed) return {rom.begin(), rom.end()};
    std::vector<uint8_t> image;
    if (!game.decompress_rom) return image;
    const std::vector<uint8_t> compressed(rom.begin(), rom.end());
    if (!game.decompress_rom(image, compressed, game, game_mode)) image.clear();
    return image;
}

}  // namespace

bool mod_code_loaded() { return g_mod_code_loaded.load(std::memory_order_acquire); }

void check_mod_dependencies(ModManager& manager, ModEntry& mod,
                            std::vector<std::pair<ModLoadStatus, std::string>>& out) {
    out.clear();
    if (!mod.manifest.dependencies.empty()) mod.runtime_toggleable = false;
    for (const ModDependency& dependency : mod.manifest.dependencies) {
        if (dependency.optional) continue;
        auto it = manager.loaded_index_by_id.find(dependency.mod_id);
        if (it == manager.loaded_index_by_id.end() || it->second >= manager.opened_mods.size()) {
            out.emplace_back(ModLoadStatus::MissingDependency, dependency.mod_id);
            continue;
        }
        ModEntry& loaded = manager.opened_mods[it->second];
        const Version& have = loaded.manifest.version;
        const Version& need = dependency.version;
        if (version_key(need) > version_key(have)) {
            out.emplace_back(ModLoadStatus::WrongDependencyVersion,
                             fmt::format("requires mod \"{}\" {}.{}.{}, got {}.{}.{}", dependency.mod_id, need.major,
                                         need.minor, need.patch, have.major, have.minor, have.patch));
        }
        loaded.runtime_toggleable = false;
    }
}

void unload_all_mods(ModManager& manager) {
    // Nothing may reach released code: every game function and lookup entry goes back first.
    restore_replaced_functions(manager);
    for (auto it = manager.mod_function_entries.rbegin(); it != manager.mod_function_entries.rend(); ++it) {
        if (it->second) {
            register_function_address(it->first, it->second);
        } else {
            remove_function_address(it->first);
        }
    }
    manager.mod_function_entries.clear();
    manager.loaded_index_by_id.clear();
    manager.hook_slot_indices.clear();
    manager.handled_hook_slots.clear();
    manager.trampolines.clear();
    reset_events();
    reset_hook_slots();
    manager.event_count = get_num_base_events();
    manager.running_game_index = -1;
    manager.regenerated_code[0].reset();
    manager.regenerated_code[1].reset();
    for (ModEntry& mod : manager.opened_mods) {
        mod.code_handle.reset();
        mod.native_exports_by_name.clear();
        mod.native_libraries.clear();
    }
    g_mod_code_loaded.store(false, std::memory_order_release);
}

std::vector<ModLoadErrorDetails> load_all_mods(ModManager& manager, const GameRecord& game,
                                               const std::string& game_mode, uint8_t* rdram, int32_t load_address,
                                               uint32_t& rdram_used) {
    std::vector<ModLoadErrorDetails> errors;
    auto stop = [&] {
        unload_all_mods(manager);
        return errors;
    };

    // 1-3: the counters, the image hooks are translated from, the base's patched functions.
    rdram_used = 0;
    manager.event_count = get_num_base_events();
    manager.code_mods.clear();
    const std::vector<uint8_t> hook_image = hook_source_image(game, game_mode);
    const bool hooks_available = !hook_image.empty();
    const BasePatchedMap base_patched = collect_patched_functions();

    // 4-5: the game, and a load that already happened.
    auto game_it = manager.mod_game_ids.find(game.mod_game_id);
    if (game_it == manager.mod_game_ids.end()) {
        return {make_load_error_details(game.mod_game_id, ModLoadStatus::InvalidGame, "")};
    }
    const std::size_t game_index = game_it->second;
    // Loaded code counts as loaded even when it replaced no game function: a second load
    // would place code over it and open and link again while the events and function
    // lookups of the first load still point into it, and an unload afterwards would put
    // back lookups that name code already released.
    if (!manager.patched_functions.empty() || mod_code_loaded()) {
        std::printf("Mods already loaded!\n");
        std::fflush(stdout);
        return {};
    }

    // 6: activation.
    const std::set<std::string> enabled = manager.enabled_mod_ids_copy();
    const std::set<std::string> auto_enabled = manager.auto_enabled_mod_ids_copy();
    std::vector<std::size_t> active;
    for (std::size_t i = 0; i < manager.opened_mods.size(); ++i) {
        ModEntry& mod = manager.opened_mods[i];
        const std::string& id = mod.manifest.mod_id;
        if (std::find(mod.game_indices.begin(), mod.game_indices.end(), game_index) == mod.game_indices.end()) continue;
        if (!enabled.contains(id) && !auto_enabled.contains(id)) continue;
        if (mod.manifest.custom_gamemode && id != game_mode) continue;
        active.push_back(i);
        manager.loaded_index_by_id.emplace(id, i);
        std::printf("Loading mod %s\n", id.c_str());
        std::fflush(stdout);
        std::string param;
        const ModLoadStatus status = prepare_mod_load(manager, mod, param);
        if (status != ModLoadStatus::Good) errors.push_back(make_load_error_details(id, status, param));
    }
    if (!errors.empty()) return stop();

    // 7: one ROM-patch mod at most.
    const ModEntry* rom_patch_mod = nullptr;
    for (std::size_t i : active) {
        const ModEntry& mod = manager.opened_mods[i];
        if (!has_content(mod, manager.rom_patch_content_type_id)) continue;
        if (!rom_patch_mod) {
            rom_patch_mod = &mod;
        } else {
            errors.push_back(make_load_error_details(mod.manifest.mod_id, ModLoadStatus::RomPatchConflict,
                                                     "conflicts with " + rom_patch_mod->manifest.display_name));
        }
    }
    if (!errors.empty()) return stop();

    // 8: the ROM patch. A patch that can't be applied undoes the activation like any other
    // failed stage: the mods it counted as loaded would otherwise stay so, and a later load
    // would find a dependency there that it never activated.
    if (rom_patch_mod) {
        const std::string& id = rom_patch_mod->manifest.mod_id;
        bool found = false;
        std::vector<uint8_t> patch;
        if (rom_patch_mod->manifest.file_handle) patch = rom_patch_mod->manifest.file_handle->read_file("patch.bps", found);
        if (!found) {
            errors.push_back(make_load_error_details(id, ModLoadStatus::FailedToLoadPatch, "Internal error"));
            return stop();
        }
        std::vector<uint8_t> patched;
        if (apply_bps_patch(get_rom(), patch, patched) != BpsResult::Good) {
            errors.push_back(make_load_error_details(id, ModLoadStatus::FailedToLoadPatch, ""));
            return stop();
        }
        set_rom(std::move(patched));
    }

    // 9: dependencies.
    for (std::size_t i : active) {
        ModEntry& mod = manager.opened_mods[i];
        std::vector<std::pair<ModLoadStatus, std::string>> failures;
        check_mod_dependencies(manager, mod, failures);
        for (auto& [status, param] : failures) errors.push_back(make_load_error_details(mod.manifest.mod_id, status, param));
    }
    if (!errors.empty()) return stop();

    // 10: placement, each code mod behind the last.
    const SectionVromMap& sections_by_vrom = get_sections_by_rom();
    std::vector<uint32_t> base_event_indices(manager.opened_mods.size(), 0);
    int32_t address = load_address;
    for (std::size_t i : manager.code_mods) {
        ModEntry& mod = manager.opened_mods[i];
        base_event_indices[i] = static_cast<uint32_t>(manager.event_count);
        uint32_t used = 0;
        const CodeModStatus status = load_mod_binary(manager, rdram, sections_by_vrom, mod, address, hooks_available, used);
        if (status != CodeModStatus::Good) {
            errors.push_back(make_load_error_details(mod.manifest.mod_id, ModLoadStatus::FailedToLoadCode,
                                                     code_failure_text(status, "")));
            continue;
        }
        rdram_used += used;
        address = static_cast<int32_t>(static_cast<uint32_t>(address) + used);
    }
    if (!errors.empty()) return stop();

    // 11: the event and hook slot tables.
    setup_events(manager.event_count);
    set_hook_slot_count(manager.hook_slot_indices.size());
    manager.handled_hook_slots.assign(manager.hook_slot_indices.size(), false);

    // 12-13: opening, then linking.
    for (std::size_t i : manager.code_mods) {
        std::string param;
        const CodeModStatus status = open_mod_code(manager, manager.opened_mods[i], base_event_indices[i], param);
        if (status != CodeModStatus::Good) {
            errors.push_back(make_load_error_details(manager.opened_mods[i].manifest.mod_id,
                                                     ModLoadStatus::FailedToLoadCode, code_failure_text(status, param)));
        }
    }
    if (!errors.empty()) return stop();
    for (std::size_t i : manager.code_mods) {
        std::string param;
        const CodeModStatus status = link_mod_code(manager, manager.opened_mods[i], i, base_patched, param);
        if (status != CodeModStatus::Good) {
            errors.push_back(make_load_error_details(manager.opened_mods[i].manifest.mod_id,
                                                     ModLoadStatus::FailedToLoadCode, code_failure_text(status, param)));
        }
    }
    if (!errors.empty()) return stop();

    // 14: hooks that no replacement calls itself: their game functions translated again.
    std::vector<HookListEntry> unhandled;
    for (std::size_t slot = 0; slot < manager.hook_slot_indices.size(); ++slot) {
        const HookSlotKey& key = manager.hook_slot_indices.keys[slot];
        set_hook_slot_at_return(slot, key.at_return);
        if (!manager.handled_hook_slots[slot]) unhandled.push_back({key.section_vrom, key.vram, key.at_return, slot});
    }
    if (!unhandled.empty()) {
        std::stable_sort(unhandled.begin(), unhandled.end(), [](const HookListEntry& a, const HookListEntry& b) {
            return std::tie(a.section_vrom, a.vram) < std::tie(b.section_vrom, b.vram);
        });
        std::vector<ModLoadErrorDetails> failures =
            regenerate_hooks(manager, unhandled, sections_by_vrom, base_patched, hook_image);
        errors.insert(errors.end(), failures.begin(), failures.end());
    }
    if (!errors.empty()) return stop();

    // Calls that mods make to game functions by reference go to what now stands in for them,
    // whichever mod was linked first.
    for (std::size_t i : manager.code_mods) {
        ModEntry& mod = manager.opened_mods[i];
        std::string param;
        const CodeModStatus status = mod.code_handle->populate_reference_symbols(*mod.recompiler_context, param);
        if (status != CodeModStatus::Good) {
            errors.push_back(make_load_error_details(mod.manifest.mod_id, ModLoadStatus::FailedToLoadCode,
                                                     code_failure_text(status, param)));
        }
    }
    if (!errors.empty()) return stop();

    // 15: callbacks and hooks in mod order.
    sort_event_callbacks(manager);
    sort_hook_slots(manager);
    manager.running_game_index = static_cast<int32_t>(game_index);
    if (!manager.code_mods.empty()) g_mod_code_loaded.store(true, std::memory_order_release);
    return errors;
}

}  // namespace dedara::mods
