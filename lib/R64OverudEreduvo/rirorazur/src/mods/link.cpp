// Opening and linking mod code, and the stand-in for functions of an absent optional
// dependency.
#include "dedara/mods/link.h"

#include <fmt/format.h>

#include <cstdio>

#include "dedara/calls.h"
#include "dedara/mods.h"
#include "dedara/mods/code_handle.h"
#include "dedara/mods/entry.h"
#include "dedara/mods/events.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

namespace {

// The manager that unmet_dependency_handler asks for names. It can't travel with the call, because
// the stub's single 64-bit word is already filled by the mod and import indices. While it is null
// the handler uses mod_manager().
ModManager* g_unmet_manager = nullptr;

std::string replaced_function_param(uint32_t section_vrom, uint32_t vram) {
    return fmt::format("section: 0x{:x} func: 0x{:08x}", section_vrom, vram);
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A stub that calls `target` with the word as third argument, kept by the manager. Null
// when it cannot be generated.
Func* add_trampoline(ModManager& manager, const void* target, uint64_t word) {
    // The manager owns the stub because mod code keeps its address as an import; it lasts until
    // unload_all_mods clears the list.
    manager.trampolines.emplace_back(target, word);
    return manager.trampolines.back().entry();
}

// The mod that a dependency id names among the loaded mods, or null.
const ModEntry* loaded_mod(const ModManager& manager, const std::string& id) {
    auto it = manager.loaded_index_by_id.find(id);
    // An index past the opened mods counts as not loaded, so callers have one null case to handle.
    if (it == manager.loaded_index_by_id.end() || it->second >= manager.opened_mods.size()) return nullptr;
    return &manager.opened_mods[it->second];
}

}  // namespace

ModLoadErrorDetails make_load_error_details(const std::string& mod_id, ModLoadStatus status,
                                            const std::string& error_param) {
    return ModLoadErrorDetails{mod_id, status, error_param};
}

// Gives one mod its code handle and makes its functions reachable by address. The mod must already
// be placed, since section_load_addresses is read here, and handled_hook_slots must have its final
// size, or handled slots would go unmarked. A failure can leave the mod half open; load_all_mods
// then unloads everything.
CodeModStatus open_mod_code(ModManager& manager, ModEntry& mod, uint32_t base_event_index, std::string& error_param) {
    DedarailerContext& context = *mod.recompiler_context;

    // The hook slots a replacement's own code calls.
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    for (const ContextReplacement& r : context.replacements) {
        for (bool at_return : {false, true}) {
            auto it = manager.hook_slot_indices.index_by_key.find({r.original_section_vrom, r.original_vram, at_return});
            if (it == manager.hook_slot_indices.index_by_key.end()) continue;
            (at_return ? return_hooks : entry_hooks)[r.func_index] = it->second;
            // Marking the slot keeps load_all_mods from passing this hook on to regenerate_hooks:
            // the game function is being replaced, and the replacement calls the slot itself.
            if (it->second < manager.handled_hook_slots.size()) manager.handled_hook_slots[it->second] = true;
        }
    }

    const ModCodeLinks links = runtime_code_links(base_event_index);
    const std::string package = mod.manifest.mod_root_path.string();
    if (ends_with(package, ".offline.dmod")) {
        // A library handle is given no hook maps, so a replacement in it could not be made to call
        // the slots. The load is refused here rather than leaving those hooks silent.
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModStatus::OfflineModHooked;
        std::filesystem::path library_path = mod.manifest.mod_root_path;
        // Only the last extension is exchanged: "a.offline.dmod" leads to "a.offline.so" beside
        // it.
        library_path.replace_extension(".so");
        mod.code_handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, links);
        if (!mod.code_handle->good()) {
            // A handle that failed to open is dropped, so a later null test on code_handle is
            // enough to tell that there is no code.
            mod.code_handle.reset();
            error_param = library_path.string();
            return CodeModStatus::FailedToLoadOfflineLibrary;
        }
        std::string version_param;
        const CodeModStatus version = check_mod_api_version(mod.code_handle->api_version(), version_param);
        if (version != CodeModStatus::Good) {
            error_param = library_path.string();
            if (!version_param.empty()) error_param += ":" + version_param;
            return version;
        }
    } else {
        mod.code_handle =
            std::make_unique<LiveDedarailerCodeHandle>(context, links, entry_hooks, return_hooks, std::vector<uint64_t>{}, false);
        if (!mod.code_handle->good()) {
            mod.code_handle.reset();
            error_param.clear();
            return CodeModStatus::FailedToRecompile;
        }
    }

    // Names left from an earlier opening of this mod must not be found beside the new ones.
    mod.native_exports_by_name.clear();
    for (const ModNativeLibrary& library : mod.manifest.native_libraries) {
        const CodeModStatus status = load_native_library(mod, library, error_param);
        if (status != CodeModStatus::Good) return status;
    }

    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const ContextFunction& func = context.functions[i];
        if (func.section_index >= context.sections.size() || func.section_index >= mod.section_load_addresses.size())
            return CodeModStatus::FailedToParseSyms;
        // Moves the function from its linked address to its loaded one. For a function at
        // 0x80001040 in a section linked at 0x80001000 and loaded at 0x80800000, the result is
        // 0x80800040.
        const uint32_t loaded =
            func.vram - context.sections[func.section_index].ram_addr + mod.section_load_addresses[func.section_index];
        // The previous entry, possibly null, has to be read before the next line overwrites it.
        // unload_all_mods puts these back in reverse, so an address registered twice ends with its
        // oldest entry.
        manager.mod_function_entries.emplace_back(loaded, find_function_entry(loaded));
        register_function_address(loaded, mod.code_handle->get_function_handle(i));
    }
    return CodeModStatus::Good;
}

// Redirects a game function on three routes: direct calls through the override, lookups by
// address, and references from mod code through the redirect table. The old override and entry are
// saved first, since restore_replaced_functions has nothing else to restore from. `target` must
// not be recorded yet: emplace would keep the old record while the redirects still changed.
void install_replacement(ModManager& manager, Func* target, uint32_t vram, Func* replacement,
                         const std::string& mod_id) {
    PatchedFunction record;
    record.vram = vram;
    record.previous_override = get_call_override(vram);
    record.previous_entry = find_function_entry(vram);
    record.mod_id = mod_id;
    manager.patched_functions.emplace(target, std::move(record));
    // Only calls that would reach the game function: an overlay sharing the address keeps
    // its own.
    set_call_override(vram, replacement, target);
    register_function_address(vram, replacement);
    reference_function_redirects()[target] = replacement;
}

void restore_replaced_functions(ModManager& manager) {
    for (const auto& [target, record] : manager.patched_functions) {
        set_call_override(record.vram, record.previous_override.func, record.previous_override.only_for);
        // A null previous entry means the address had no function before, so it is removed instead
        // of being registered as null.
        if (record.previous_entry) {
            register_function_address(record.vram, record.previous_entry);
        } else {
            remove_function_address(record.vram);
        }
    }
    manager.patched_functions.clear();
    reference_function_redirects().clear();
}

// Connects opened code to the rest of the program: references, imports, callbacks, hooks, section
// addresses, then replacements. Every mod must have been opened first, because imports and
// callbacks look into other mods whatever their order. It returns at the first failure without
// undoing earlier steps; that is left to unload_all_mods.
CodeModStatus link_mod_code(ModManager& manager, ModEntry& mod, std::size_t mod_index,
                            const BasePatchedMap& base_patched, std::string& error_param) {
    if (!mod.code_handle) {
        error_param = "Mod code was not opened";
        return CodeModStatus::InternalError;
    }
    ModCodeHandle& handle = *mod.code_handle;
    const DedarailerContext& context = *mod.recompiler_context;
    g_unmet_manager = &manager;

    // This sees only the replacements installed so far. load_all_mods repeats the call once all
    // mods are linked and hooks are regenerated, so that references also follow later ones.
    CodeModStatus status = handle.populate_reference_symbols(context, error_param);
    if (status != CodeModStatus::Good) return status;

    const std::vector<std::string>& dependencies = context.dependencies;
    auto dependency_name = [&](std::size_t index) -> std::string {
        return index < dependencies.size() ? dependencies[index] : std::string{};
    };

    for (std::size_t i = 0; i < context.import_symbols.size(); ++i) {
        const ContextImport& import = context.import_symbols[i];
        const std::string& name = import.base.name;
        const std::string dependency = dependency_name(import.dependency_index);
        Func* func = nullptr;
        // The dependency name selects the source: "*" is the base program, "." is this mod itself,
        // and anything else is a mod id.
        if (dependency == "*") {
            if (Func* base = find_base_export(name)) {
                func = base;
            } else if (ModExportFunc* with_index = find_mod_export(name)) {
                // This kind of export needs to know which mod is calling, so each import gets its
                // own stub carrying the mod index. A plain base export of the same name takes
                // precedence.
                func = add_trampoline(manager, reinterpret_cast<const void*>(with_index), mod_index);
                if (!func) {
                    error_param = "Failed to create a call stub for " + name;
                    return CodeModStatus::InternalError;
                }
            } else {
                error_param = dependency + ":" + name;
                return CodeModStatus::InvalidImport;
            }
        } else if (dependency == ".") {
            if (!get_export_function(mod, name, func)) {
                error_param = dependency + ":" + name;
                return CodeModStatus::InvalidImport;
            }
        } else if (const ModEntry* other = loaded_mod(manager, dependency)) {
            if (!get_export_function(*other, name, func)) {
                error_param = dependency + ":" + name;
                return CodeModStatus::InvalidImport;
            }
        } else if (mod.manifest.dependencies_by_id.contains(dependency)) {
            // The upper half holds the import index and the lower half the mod index. Import 3 of
            // mod 2 gives 0x0000000300000002, which unmet_dependency_handler splits again.
            func = add_trampoline(manager, reinterpret_cast<const void*>(&unmet_dependency_handler),
                                  (static_cast<uint64_t>(i) << 32) | (mod_index & 0xFFFFFFFFu));
            if (!func) {
                error_param = "Failed to create a call stub for " + name;
                return CodeModStatus::InternalError;
            }
        } else {
            error_param = "Failed to find import dependency while loading code: " + dependency;
            return CodeModStatus::InternalError;
        }
        handle.set_imported_function(i, func);
    }

    for (const ContextCallback& callback : context.callbacks) {
        if (callback.dependency_event_index >= context.dependency_events.size()) {
            error_param = "Failed to find callback event while loading code";
            return CodeModStatus::InternalError;
        }
        const ContextDependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string dependency = dependency_name(event.dependency_index);
        Func* func = handle.get_function_handle(callback.function_index);
        uint32_t global_index = 0;
        bool found = false;
        if (dependency == "*") {
            const int32_t index = find_base_event(event.event_name);
            found = index >= 0;
            // A negative index turns into a huge number here, but `found` is already false and the
            // check below rejects it.
            global_index = static_cast<uint32_t>(index);
        } else if (dependency == ".") {
            found = get_global_event_index(mod, event.event_name, global_index);
        } else if (const ModEntry* other = loaded_mod(manager, dependency)) {
            found = get_global_event_index(*other, event.event_name, global_index);
        } else if (mod.manifest.dependencies_by_id.contains(dependency)) {
            continue;  // an optional dependency that is not loaded: its events never fire
        } else {
            error_param = "Failed to find callback dependency while loading code: " + dependency;
            return CodeModStatus::InternalError;
        }
        if (!found || global_index >= event_count() || !func) {
            error_param = dependency + ":" + event.event_name;
            return CodeModStatus::InvalidCallbackEvent;
        }
        // Registration follows link order. sort_event_callbacks puts the callbacks into mod order
        // at the end of the load, for which the mod index is passed along.
        register_event_callback(global_index, mod_index, func);
    }

    for (const ContextHook& hook : context.hooks) {
        // The key includes whether the hook runs at return, so entry and return hooks on one
        // function have separate slots, while mods hooking the same point share one.
        auto it = manager.hook_slot_indices.index_by_key.find(
            {hook.original_section_vrom, hook.original_vram, (hook.flags & kHookAtReturn) != 0});
        Func* func = handle.get_function_handle(hook.func_index);
        if (it == manager.hook_slot_indices.index_by_key.end() || it->second >= hook_slot_count() || !func) {
            error_param = "Failed to register hook";
            return CodeModStatus::InternalError;
        }
        add_hook_to_slot(it->second, mod_index, func);
    }

    for (std::size_t i = 0; i < context.sections.size() && i < mod.section_load_addresses.size(); ++i)
        handle.set_local_section_address(i, mod.section_load_addresses[i]);

    for (const ContextReplacement& r : context.replacements) {
        Func* target = get_function_by_section_rom(r.original_section_vrom, r.original_vram);
        if (!target) {
            error_param = replaced_function_param(r.original_section_vrom, r.original_vram);
            return CodeModStatus::InvalidFunctionReplacement;
        }
        // Replacing a function that the base has already patched is refused unless the replacement
        // carries the force flag.
        if ((r.flags & kReplacementForce) == 0 && base_patched.contains(target)) {
            error_param = replaced_function_param(r.original_section_vrom, r.original_vram);
            return CodeModStatus::BaseDedaraConflict;
        }
        // The force flag doesn't help here: a function takes one replacement, and the error names
        // the mod that already holds it.
        if (auto it = manager.patched_functions.find(target); it != manager.patched_functions.end()) {
            error_param = it->second.mod_id;
            return CodeModStatus::ModConflict;
        }
        Func* replacement = handle.get_function_handle(r.func_index);
        if (!replacement) {
            error_param = replaced_function_param(r.original_section_vrom, r.original_vram);
            return CodeModStatus::FailedToFindReplacement;
        }
        // Done last because it changes what the running program calls, and only after every check
        // on this replacement has passed.
        install_replacement(manager, target, r.original_vram, replacement, mod.manifest.mod_id);
    }
    return CodeModStatus::Good;
}

void set_unmet_dependency_manager(ModManager* manager) { g_unmet_manager = manager; }

// Runs when mod code calls an import whose optional dependency is absent. The caller expects a
// result that nothing can supply, so the program reports both names and ends.
void unmet_dependency_handler(uint8_t*, DedaraContext*, uint64_t argument) {
    const auto mod_index = static_cast<std::size_t>(argument & 0xFFFFFFFFu);
    const auto import_index = static_cast<std::size_t>(argument >> 32);
    ModManager& manager = g_unmet_manager ? *g_unmet_manager : mod_manager();
    std::string display_name;
    std::pair<std::string, std::string> import;
    {
        // The lock covers just the copying of the names and is released before the message is
        // shown, so other threads don't wait on the manager while it is displayed.
        std::unique_lock lock = lock_mod_manager();
        display_name = manager.get_mod_display_name(mod_index);
        import = manager.get_mod_import_info(mod_index, import_index);
    }
    const std::string message = "Fatal error in mod \"" + display_name + "\": Called function \"" + import.second +
                                "\" in unmet optional dependency \"" + import.first + "\".\n";
    show_error_message(message.c_str());
    fatal_exit("lib/R64OverudEreduvo/rirorazur/src/mods", 2670, "unmet_dependency_handler", 1);
}

}  // namespace dedara::mods
