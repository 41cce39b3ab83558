// The inputs from which hooked game functions are translated again: which sections and
// functions, their relocations, their host entries and their hook slots.
#include <fmt/format.h>

#include "dedara/mods/link.h"

namespace dedara::mods {

namespace {

// These three wrappers give the patch section lookups the signatures that HookRegenSources holds,
// so build_input can run over game sections or patch sections without knowing which it has.
std::pair<const RelocEntry*, std::size_t> patch_relocs(uint16_t section) { return get_patch_section_relocs(section); }
uint32_t patch_ram(uint16_t section) { return static_cast<uint32_t>(get_patch_section_ram(section)); }
bool patch_find(uint16_t section, uint32_t offset, FuncEntry& out) { return find_patch_func_entry(section, offset, out); }

// The mod id stays empty because a hook list entry carries a section, an address and a slot but no
// mod. The section and address in the text are what identifies the hook.
std::vector<ModLoadErrorDetails> hook_failure(CodeModStatus status, const HookListEntry& hook) {
    return {make_load_error_details(
        "", ModLoadStatus::FailedToLoadCode,
        fmt::format("{}:section: 0x{:x} func: 0x{:08x}", code_mod_status_text(status), hook.section_vrom, hook.vram))};
}

// Makes one pass over the hooks and starts a new section or function record whenever the key
// differs from the previous hook's. The hooks must therefore arrive grouped by section and
// ascending by address within it, as load_all_mods sorts them. Out of order, a function would be
// recorded twice and its relocations missed. The first hook that can't be resolved ends the pass,
// and `out` keeps what was added before it.
std::vector<ModLoadErrorDetails> build_input(const std::vector<HookListEntry>& hooks, const SectionVromMap& sections,
                                             const BasePatchedMap* base_patched, HookRegenInput& out,
                                             const HookRegenSources& sources) {
    bool have_section = false;
    uint32_t section_rom = 0;
    uint32_t section_ram = 0;
    uint16_t section_index = 0;
    std::pair<const RelocEntry*, std::size_t> relocs{nullptr, 0};
    std::size_t cursor = 0;
    bool have_function = false;
    uint32_t function_vram = 0;
    bool patched = false;
    PatchedFunctionRef patched_ref;

    for (const HookListEntry& hook : hooks) {
        if (!have_section || hook.section_vrom != section_rom) {
            auto it = sections.find(hook.section_vrom);
            if (it == sections.end()) return hook_failure(CodeModStatus::InvalidHook, hook);
            section_rom = hook.section_vrom;
            section_index = it->second;
            section_ram = sources.section_ram(section_index);
            relocs = sources.section_relocs(section_index);
            // A null table may come with a nonzero count. Zeroing the count keeps both cursor
            // loops below from reading through the null pointer.
            if (!relocs.first) relocs.second = 0;
            // The current sizes of the function and relocation lists serve as this section's start
            // indices, so the record has to be pushed before anything of the section is added.
            out.sections.push_back(HookRegenSection{section_rom, section_ram, section_index, out.functions.size(),
                                                    out.relocs.size(), relocs.second != 0});
            have_section = true;
            // The cursor indexes this section's relocation table and moves only forward, so it
            // restarts with each new section. Clearing have_function forces a fresh lookup even if
            // the next hook has the same address as the last one, since overlays can share
            // addresses.
            cursor = 0;
            have_function = false;
        }
        // An entry hook and a return hook on one function are neighbours in the list. The second
        // skips the lookup and reuses the function record made for the first.
        if (!have_function || hook.vram != function_vram) {
            const uint32_t offset = hook.vram - section_ram;
            FuncEntry entry{};
            if (!sources.find_function(section_index, offset, entry)) return hook_failure(CodeModStatus::InvalidHook, hook);
            if (entry.rom_size == 0) return hook_failure(CodeModStatus::CannotBeHooked, hook);
            patched = false;
            // The map is null when the hooks are on patch sections, so there each function takes
            // the translated path below.
            if (base_patched) {
                if (auto p = base_patched->find(entry.func); p != base_patched->end()) {
                    patched = true;
                    patched_ref = p->second;
                }
            }
            if (!patched) {
                out.functions.push_back(HookRegenFunction{offset, entry.rom_size});
                out.host_entries.push_back(entry.func);
            }
            while (cursor < relocs.second && relocs.first[cursor].offset < offset) ++cursor;
            // The sum is 64 bits wide so that it can't wrap. With offset 0x400 and size 0x80 the
            // end is 0x480: a relocation at 0x47c is taken, and one at 0x480 stays under the
            // cursor for a later function.
            const uint64_t end = uint64_t{offset} + entry.rom_size;
            for (; cursor < relocs.second && relocs.first[cursor].offset < end; ++cursor) {
                const RelocEntry& r = relocs.first[cursor];
                // The record's fields in the order offset, type (the 16-bit value at byte 8),
                // target section, target offset.
                out.relocs.push_back(HookRegenReloc{r.offset, r.symbol_index & 0xFFFFu, r.target_section_offset, r.type});
            }
            have_function = true;
            function_vram = hook.vram;
        }
        // A function the base has patched got no record in out.functions, so its hook is listed by
        // the patch's section and function index instead.
        if (patched) {
            out.patch_hooks.push_back(HookRegenPatchHook{patched_ref.patch_section, patched_ref.function_index,
                                                         hook.section_vrom, hook.vram, hook.at_return, hook.slot});
        } else {
            // The last record pushed is the one this hook belongs to, because `patched` is false
            // and any change of function has just added its record.
            const std::size_t function = out.functions.size() - 1;
            (hook.at_return ? out.return_hooks : out.entry_hooks)[function] = hook.slot;
        }
    }
    return {};
}

}  // namespace

HookRegenSources game_section_sources() { return HookRegenSources{&get_section_ram, &get_section_relocs, &find_func_entry}; }
HookRegenSources patch_section_sources() { return HookRegenSources{&patch_ram, &patch_relocs, &patch_find}; }

std::vector<ModLoadErrorDetails> build_hook_regen_input(const std::vector<HookListEntry>& hooks,
                                                        const SectionVromMap& sections_by_vrom,
                                                        const BasePatchedMap& base_patched, HookRegenInput& out,
                                                        const HookRegenSources& sources) {
    return build_input(hooks, sections_by_vrom, &base_patched, out, sources);
}

// Passing no map of patched functions means that nothing is added to patch_hooks here.
std::vector<ModLoadErrorDetails> build_patch_hook_regen_input(const std::vector<HookListEntry>& hooks,
                                                              const SectionVromMap& patch_sections_by_vrom,
                                                              HookRegenInput& out, const HookRegenSources& sources) {
    return build_input(hooks, patch_sections_by_vrom, nullptr, out, sources);
}

}  // namespace dedara::mods
