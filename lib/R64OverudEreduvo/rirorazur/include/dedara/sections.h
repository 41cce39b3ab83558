#pragma once
// Code sections, the function map and the name registries through which mod code links.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dedara/context.h"

namespace dedara {

// One translated function of a section. rom_size 0 marks a runtime replacement of a
// console OS routine.
struct FuncEntry {
    Func* func;
    uint32_t offset;
    uint32_t rom_size;
};

// One relocation record (none exist in this game; kept for the mod system's accessors).
struct RelocEntry {
    uint32_t offset;
    uint32_t target_section_offset;
    uint32_t symbol_index;
    uint32_t type;
};

struct SectionTableEntry {
    uint32_t rom;
    uint32_t ram;
    uint32_t size;
    FuncEntry* funcs;
    uint64_t num_funcs;
    RelocEntry* relocs;
    uint64_t num_relocs;
    uint64_t index;
};

struct SectionTableData {
    SectionTableEntry* code_sections;
    std::size_t num_code_sections;
    std::size_t total_num_sections;
};

struct OverlaySectionTable {
    const int32_t* section_by_overlay;
    std::size_t num_overlays;
};

// Registers the game's code sections (once, at start).
void register_code_sections(const SectionTableData& sections, const OverlaySectionTable& overlays);
// Empties the function map and rebuilds the section addresses (once per game start).
void reset_code_sections();

void overlay_load(uint32_t rom, uint32_t ram, uint32_t size);
void overlay_unload(uint32_t ram, uint32_t size);

// The host function at vram right now; fatal when there is none.
Func* get_function(uint32_t vram);
// The host function at vram, or null.
Func* find_function(uint32_t vram);
void register_function_address(uint32_t vram, Func* func);
// The function table's own entry for vram (overrides aside), or null; and its removal.
Func* find_function_entry(uint32_t vram);
void remove_function_address(uint32_t vram);

Func* get_section_function(uint16_t section, uint32_t offset);
bool find_func_entry(uint16_t section, uint32_t offset, FuncEntry& out);
Func* get_function_by_section_rom(uint32_t section_rom, uint32_t vram);
uint32_t get_section_ram(uint16_t section);
std::pair<const RelocEntry*, std::size_t> get_section_relocs(uint16_t section);
const std::unordered_map<uint32_t, uint16_t>& get_sections_by_rom();
std::size_t get_num_code_sections();
const SectionTableEntry* get_code_section(std::size_t position);
// The section-address array: the current N64 address of each code section by section
// index. Its place stays fixed once the sections are registered.
const int32_t* section_address_table();
// Current N64 address of the section in slot `index` of the section-address array.
// Only the tests call this: to read back a section's load address.
int32_t get_section_address(std::size_t index);

// Export registries for mod linking.
using ModExportFunc = void(uint8_t* rdram, DedaraContext* ctx, std::size_t mod_index);
void register_base_export(const std::string& name, Func* func);
void register_mod_export(const std::string& name, ModExportFunc* func);
Func* find_base_export(const std::string& name);
ModExportFunc* find_mod_export(const std::string& name);
int32_t find_base_event(const std::string& name);
std::size_t get_num_base_events();

// Patch sections and patch data: this game has none, so these answer empty.
int32_t get_patch_section_ram(std::size_t patch);
int32_t get_patch_section_rom(std::size_t patch);
// Only the tests call this: the game has no patch sections, so nothing asks for their functions.
Func* get_patch_function(std::size_t patch, std::size_t func_index);
bool find_patch_func_entry(std::size_t patch, uint32_t offset, FuncEntry& out);
std::pair<const RelocEntry*, std::size_t> get_patch_section_relocs(std::size_t patch);
void patch_data_install(uint8_t* rdram, uint32_t vram);
std::span<const uint8_t> get_patch_data();
// A game function that a patch section implements: the patch section and the function's
// index in it.
struct PatchedFunctionRef {
    uint16_t patch_section = 0;
    uint64_t function_index = 0;
};
// The game functions that patch sections implement, by host function.
std::unordered_map<Func*, PatchedFunctionRef> collect_patched_functions();

struct LoadedSection {
    uint32_t position;
    int32_t loaded_ram;
};
std::vector<LoadedSection> get_loaded_sections();
void restore_loaded_sections(const std::vector<LoadedSection>& sections);

// Forgets everything registered (tests only).
void reset_sections_for_tests();

}  // namespace dedara
