// Hooked game functions translated again from the game's MIPS code with calls to their hook
// slots, each put in place of the game function it stands for.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "dedara/mods/load.h"
#include "dedara/mods/manager.h"

namespace dedara::mods {

namespace {

// These four functions fill the table made by runtime_patch_sections. With a count of zero and a
// lookup that never succeeds, a hook on a patch function ends in internal_failure when
// regenerate_hooks gets that table.
std::size_t no_patch_sections() { return 0; }
uint32_t patch_rom(uint16_t patch) { return static_cast<uint32_t>(get_patch_section_rom(patch)); }
bool patch_function_at(uint16_t, uint64_t, FuncEntry&) { return false; }
std::span<const uint8_t> patch_image() { return get_patch_data(); }

std::vector<ModLoadErrorDetails> internal_failure() {
    return {make_load_error_details("", ModLoadStatus::FailedToLoadCode,
                                    code_mod_status_text(CodeModStatus::InternalError))};
}

bool by_place(const HookListEntry& a, const HookListEntry& b) {
    // Compares by section first and by address within the section. Hooks at the same place count
    // as equal, so std::sort may leave them in either order.
    return std::tie(a.section_vrom, a.vram) < std::tie(b.section_vrom, b.vram);
}

}  // namespace

// Turns the flat lists of the input into a context with sections, functions and relocations. A
// section owns the entries from its first_function up to the next section's, and the last section
// runs to the end of the list: starts of 0 and 3 with five functions give 0 to 2 and 3 to 4.
// Relocations are split the same way. On failure out is left empty.
bool build_regenerated_context(DedarailerContext& out, const HookRegenInput& input, std::span<const uint8_t> image) {
    out = DedarailerContext{};
    out.rom.assign(image.begin(), image.end());
    out.sections.resize(input.sections.size());
    out.section_functions.resize(input.sections.size());
    out.functions.resize(input.functions.size());

    for (std::size_t i = 0; i < input.sections.size(); ++i) {
        const HookRegenSection& in = input.sections[i];
        const std::size_t functions_end =
            i + 1 < input.sections.size() ? input.sections[i + 1].first_function : input.functions.size();
        const std::size_t relocs_end =
            i + 1 < input.sections.size() ? input.sections[i + 1].first_reloc : input.relocs.size();
        // Sections must be in ascending order of their first entries. Without this test a start
        // past its end would make the relocation count below wrap, and an end past the list would
        // read outside it.
        if (in.first_function > functions_end || functions_end > input.functions.size() ||
            in.first_reloc > relocs_end || relocs_end > input.relocs.size()) {
            out = DedarailerContext{};
            return false;
        }
        ContextSection& section = out.sections[i];
        section.rom_addr = in.rom_addr;
        section.ram_addr = in.ram_addr;
        section.size = 0;
        section.relocatable = in.relocatable;
        section.name = "patch_section_" + std::to_string(i);
        section.relocs.resize(relocs_end - in.first_reloc);

        for (std::size_t f = in.first_function; f < functions_end; ++f) {
            const HookRegenFunction& fn = input.functions[f];
            const uint64_t rom = uint64_t{in.rom_addr} + fn.offset;
            // Whole words only; a size of 10 gives 2 words.
            const std::size_t words = fn.size / 4;
            // Every function must lie inside the image its words are copied from.
            if (rom > image.size() || words > (image.size() - rom) / 4) {
                out = DedarailerContext{};
                return false;
            }
            out.section_functions[i].push_back(f);
            ContextFunction& function = out.functions[f];
            function.vram = in.ram_addr + fn.offset;
            function.rom = static_cast<uint32_t>(rom);
            function.words.resize(words);
            // The words keep the byte order of the image; nothing is swapped here. With no words
            // the copy is skipped, as either pointer might then be null.
            if (words) std::memcpy(function.words.data(), image.data() + rom, words * 4);
            function.name = "patch_function_" + std::to_string(f);
            function.section_index = static_cast<uint16_t>(i);
            // Keyed by address, with a list as value, because functions of different sections may
            // share an address.
            out.functions_by_vram[function.vram].push_back(f);
        }
        for (std::size_t r = in.first_reloc; r < relocs_end; ++r) {
            const HookRegenReloc& rel = input.relocs[r];
            ContextReloc& reloc = section.relocs[r - in.first_reloc];
            reloc.vram = in.ram_addr + rel.offset;
            reloc.target_offset = rel.target_offset;
            // For an event the input carries the symbol index in target_offset, so it is copied to
            // symbol_index as well. Other targets get index 0.
            reloc.symbol_index = (rel.target_section & 0xFFFF) == kSectionEvent ? rel.target_offset : 0;
            reloc.target_section = static_cast<uint16_t>(rel.target_section & 0xFFFF);
            reloc.type = static_cast<RelocType>(rel.type & 0xFF);
            // Each relocation refers to a section outside this context, so target_section is not
            // an index into out.sections.
            reloc.reference_symbol = true;
        }
    }
    return true;
}

// Compiles the input and installs each result over the game function it stands for. Returns null
// on failure, and does so before the first install, so a null result means no game function was
// touched. The installed pointers come from the returned handle, so the handle must be kept for as
// long as the replacements are in place.
std::unique_ptr<ModCodeHandle> build_regenerated_code_handle(ModManager& manager, const HookRegenInput& input,
                                                             std::span<const uint8_t> image) {
    std::unique_ptr<LiveDedarailerCodeHandle> handle;
    {
        DedarailerContext context;
        if (!build_regenerated_context(context, input, image)) return nullptr;
        context.options.all_reference_sections_relocatable = true;
        context.options.use_lookup_for_all_calls = true;
        std::vector<uint64_t> game_sections;
        // Entry i holds the game's section index for context section i, so the order must follow
        // input.sections.
        for (const HookRegenSection& s : input.sections) game_sections.push_back(s.section_index);
        handle = std::make_unique<LiveDedarailerCodeHandle>(context, runtime_code_links(0), input.entry_hooks,
                                                            input.return_hooks, std::move(game_sections), true);
        if (!handle->good()) return nullptr;
        std::string unused;
        if (handle->populate_reference_symbols(context, unused) != CodeModStatus::Good) return nullptr;
    }
    // Each function's place: its section's RAM address plus its offset.
    for (std::size_t s = 0; s < input.sections.size(); ++s) {
        const std::size_t end = s + 1 < input.sections.size() ? input.sections[s + 1].first_function : input.functions.size();
        for (std::size_t f = input.sections[s].first_function; f < end; ++f) {
            Func* compiled = handle->get_function_handle(f);
            // This pass only checks. Every function needs compiled code and a host entry before
            // the loop below starts replacing, otherwise a late failure would leave some functions
            // replaced by code that is freed with the handle.
            if (!compiled || f >= input.host_entries.size()) return nullptr;
        }
    }
    for (std::size_t s = 0; s < input.sections.size(); ++s) {
        const std::size_t end = s + 1 < input.sections.size() ? input.sections[s + 1].first_function : input.functions.size();
        for (std::size_t f = input.sections[s].first_function; f < end; ++f) {
            // A function at offset 0x240 of a section at 0x80100000 is installed for address
            // 0x80100240. The same index f selects the host entry, the offset and the compiled
            // code.
            install_replacement(manager, input.host_entries[f], input.sections[s].ram_addr + input.functions[f].offset,
                                handle->get_function_handle(f), "");
        }
    }
    return handle;
}

PatchSectionTable runtime_patch_sections() {
    return PatchSectionTable{&no_patch_sections, &patch_rom, &patch_function_at, patch_section_sources(), &patch_image};
}

// Works in two rounds. The first regenerates hooked functions from the given image into
// regenerated_code[0]. The second handles the hooks that the first set aside in patch_hooks, takes
// its code from the patch image and goes into regenerated_code[1]. An empty list means success.
std::vector<ModLoadErrorDetails> regenerate_hooks(ModManager& manager, const std::vector<HookListEntry>& hooks,
                                                  const SectionVromMap& sections_by_vrom,
                                                  const BasePatchedMap& base_patched, std::span<const uint8_t> image,
                                                  const PatchSectionTable& patches) {
    HookRegenInput input;
    std::vector<ModLoadErrorDetails> errors = build_hook_regen_input(hooks, sections_by_vrom, base_patched, input);
    if (!errors.empty()) return errors;
    // Without functions nothing is compiled and slot 0 is left as it was, which is not a failure.
    if (!input.functions.empty()) {
        manager.regenerated_code[0] = build_regenerated_code_handle(manager, input, image);
        if (!manager.regenerated_code[0]) return internal_failure();
    }
    if (input.patch_hooks.empty()) return {};

    SectionVromMap patch_sections;
    for (std::size_t i = 0; i < patches.count(); ++i)
        patch_sections.emplace(patches.section_rom(static_cast<uint16_t>(i)), static_cast<uint16_t>(i));
    std::vector<HookListEntry> patch_hooks;
    for (const HookRegenPatchHook& h : input.patch_hooks) {
        // The hook names its function by patch section and index. It is rewritten as a ROM address
        // and a RAM address, the section's RAM address plus the entry's offset, so that patch
        // hooks take the same form as the hooks passed in. The return flag and the slot are
        // carried over unchanged.
        FuncEntry entry{};
        if (!patches.function_at(h.patch_section, h.function_index, entry)) return internal_failure();
        patch_hooks.push_back({patches.section_rom(h.patch_section),
                               patches.sources.section_ram(h.patch_section) + entry.offset, h.at_return, h.slot});
    }
    // Sorting brings the hooks of one section together, and within it the hooks of one function.
    std::sort(patch_hooks.begin(), patch_hooks.end(), by_place);
    HookRegenInput patch_input;
    errors = build_patch_hook_regen_input(patch_hooks, patch_sections, patch_input, patches.sources);
    if (!errors.empty()) return errors;
    manager.regenerated_code[1] = build_regenerated_code_handle(manager, patch_input, patches.image());
    if (!manager.regenerated_code[1]) {
        // The game functions put in place above go back before their code is released.
        restore_replaced_functions(manager);
        manager.regenerated_code[0].reset();
        return internal_failure();
    }
    return {};
}

}  // namespace dedara::mods
