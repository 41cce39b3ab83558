#pragma once
// Turning placed mod code into running host code and connecting it: opening each code
// mod's code (a native library translated ahead of time or code generated now) with its
// native libraries, then binding imports, event callbacks and hooks, telling the code
// where its sections lie, and putting each replacement in place of the game function it
// replaces. Also the inputs from which hooked game functions are translated again, and
// the stand-in for functions of an optional dependency that is not loaded.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dedara/context.h"
#include "dedara/mods/status.h"
#include "dedara/mods/symbols.h"
#include "dedara/sections.h"

namespace dedara::mods {

class ModManager;
struct ModEntry;

// Game host function -> the patch section function that implements it.
using BasePatchedMap = std::unordered_map<Func*, PatchedFunctionRef>;

// One failure of a load.
struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadStatus status = ModLoadStatus::Good;
    std::string error_param;
};
ModLoadErrorDetails make_load_error_details(const std::string& mod_id, ModLoadStatus status,
                                            const std::string& error_param);

// Builds the mod's code handle and loads its native libraries, then enters every mod
// function in the function lookup at its loaded address. A package "x.offline.dmod" runs
// the library "x.offline.so" beside it.
CodeModStatus open_mod_code(ModManager& manager, ModEntry& mod, uint32_t base_event_index, std::string& error_param);
// Binds the mod's reference symbols, imports, callbacks and hooks, gives its code the
// placed section addresses and puts its replacements in place. Stops at the first failure.
CodeModStatus link_mod_code(ModManager& manager, ModEntry& mod, std::size_t mod_index,
                            const BasePatchedMap& base_patched, std::string& error_param);

// Puts `replacement` in place of the game function `target` at N64 address `vram`: calls
// by address and the function lookup reach it. The previous state is kept in the
// manager's patched functions under `target`.
void install_replacement(ModManager& manager, Func* target, uint32_t vram, Func* replacement,
                         const std::string& mod_id);
// Puts back every game function the manager's patched functions name and forgets them.
void restore_replaced_functions(ModManager& manager);

// The stand-in bound to an import from an optional dependency that is not loaded: the
// argument is the import index << 32 | the mod index. Ends the program.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, DedaraContext* ctx, uint64_t argument);
// The manager that unmet_dependency_handler asks for names (the program's own by default).
// Only the tests call this: it serves mods, which are never loaded.
void set_unmet_dependency_manager(ModManager* manager);

// --- hook regeneration inputs -------------------------------------------------------------

struct HookListEntry {
    uint32_t section_vrom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    uint64_t slot = 0;
};

struct HookRegenSection {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0;
    uint16_t section_index = 0;
    uint64_t first_function = 0;
    uint64_t first_reloc = 0;
    bool relocatable = false;
};
struct HookRegenFunction {
    uint32_t offset = 0;
    uint32_t size = 0;
};
struct HookRegenReloc {
    uint32_t offset = 0;
    uint32_t target_section = 0;
    uint32_t target_offset = 0;
    uint32_t type = 0;
};
struct HookRegenPatchHook {
    uint16_t patch_section = 0;
    uint64_t function_index = 0;
    uint32_t section_vrom = 0;
    uint32_t vram = 0;
    bool at_return = false;
    uint64_t slot = 0;
};

struct HookRegenInput {
    std::vector<HookRegenSection> sections;
    std::vector<HookRegenFunction> functions;
    std::vector<HookRegenReloc> relocs;
    std::vector<Func*> host_entries;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    std::vector<HookRegenPatchHook> patch_hooks;
};

// The accessors the builders read: the game's code sections by default; tests may put a
// table of their own (the patch sections of this game are empty).
struct HookRegenSources {
    uint32_t (*section_ram)(uint16_t section);
    std::pair<const RelocEntry*, std::size_t> (*section_relocs)(uint16_t section);
    bool (*find_function)(uint16_t section, uint32_t offset, FuncEntry& out);
};
HookRegenSources game_section_sources();
HookRegenSources patch_section_sources();

// Gathers the sections, functions and relocations of the hooked game functions of the
// list (sorted by section ROM address, then vram). Hooks on functions that patch sections
// implement go to the patch hooks. One failure at most, with an empty mod id.
std::vector<ModLoadErrorDetails> build_hook_regen_input(const std::vector<HookListEntry>& hooks,
                                                        const SectionVromMap& sections_by_vrom,
                                                        const BasePatchedMap& base_patched, HookRegenInput& out,
                                                        const HookRegenSources& sources = game_section_sources());
// The same over patch sections, found through `patch_sections_by_vrom`.
std::vector<ModLoadErrorDetails> build_patch_hook_regen_input(const std::vector<HookListEntry>& hooks,
                                                              const SectionVromMap& patch_sections_by_vrom,
                                                              HookRegenInput& out,
                                                              const HookRegenSources& sources = patch_section_sources());

}  // namespace dedara::mods
