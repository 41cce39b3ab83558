// Placing a code mod's sections in RDRAM.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dedara/mods/entry.h"
#include "dedara/mods/open.h"
#include "dedara/mods/symbols.h"

namespace dedara::mods {

namespace {

constexpr uint64_t kRdramStart = 0x80000000ull;

// Whether [address, address + size) lies in the writable RDRAM.
bool in_rdram(uint64_t address, uint64_t size) {
    // The size is compared with the room left instead of adding it to the address, so a huge size
    // cannot wrap around. The third test is reached only when address is at most kModRdramEnd,
    // which keeps the subtraction from going below zero. A word at kModRdramEnd - 4 passes; five
    // bytes there do not.
    return address >= kRdramStart && address <= kModRdramEnd && size <= kModRdramEnd - address;
}

}  // namespace

// Parses the mod's symbols, plans an address for every section, then writes the contents and fixes
// up the words that hold addresses. RDRAM, the event count and the hook slots change only after
// the last check that can fail. The mod's own context and name maps are filled earlier.
CodeModStatus load_mod_binary(ModTables& tables, uint8_t* rdram, const SectionVromMap& sections_by_vrom,
                              ModEntry& mod, int32_t load_address, bool hooks_available, uint32_t& rdram_used) {
    bool syms_found = false;
    bool binary_found = false;
    std::vector<uint8_t> syms;
    std::vector<uint8_t> binary;
    if (mod.manifest.file_handle) {
        syms = mod.manifest.file_handle->read_file("mod_syms.bin", syms_found);
        binary = mod.manifest.file_handle->read_file("mod_binary.bin", binary_found);
    }
    // If both files are missing, or there is no file handle, both tests pass and the empty symbol
    // data is turned down by parse_mod_symbols, giving FailedToParseSyms.
    if (syms_found && !binary_found) return CodeModStatus::HasSymsButNoBinary;
    if (binary_found && !syms_found) return CodeModStatus::HasBinaryButNoSyms;

    if (!mod.recompiler_context) mod.recompiler_context = std::make_unique<DedarailerContext>();
    DedarailerContext& context = *mod.recompiler_context;
    if (parse_mod_symbols(syms, binary, sections_by_vrom, context) != ModSymbolsResult::Good)
        return CodeModStatus::FailedToParseSyms;

    if (!hooks_available && !context.hooks.empty()) return CodeModStatus::HooksUnavailable;

    // Set after parsing because parse_mod_symbols starts by replacing the whole context, which
    // would reset the options.
    context.options.all_reference_sections_relocatable = true;
    context.options.skip_call_addend_check = true;

    for (std::size_t func_index : context.exported_funcs)
        mod.exports_by_name.try_emplace(context.functions[func_index].name, func_index);
    for (std::size_t i = 0; i < context.event_symbols.size(); ++i)
        mod.events_by_name.try_emplace(context.event_symbols[i].name, i);

    for (const std::string& dependency : context.dependencies) {
        if (dependency == "*" || dependency == ".") continue;
        if (!mod.manifest.dependencies_by_id.contains(dependency)) return CodeModStatus::MissingDependencyInManifest;
    }

    // Where each section goes, checked whole before any byte is written: the contents lie in
    // the binary, every section and every relocated word lies in the writable RDRAM, and
    // every word relocation lies inside its section's contents.
    const std::size_t num_sections = context.sections.size();
    std::vector<uint32_t> addresses(num_sections);
    // The detour through uint32_t stops sign extension: a load_address holding 0x80400000 is
    // negative as int32_t and would otherwise become 0xFFFFFFFF80400000.
    const uint64_t start = static_cast<uint32_t>(load_address);
    uint64_t cursor = start;
    for (std::size_t i = 0; i < num_sections; ++i) {
        const ContextSection& section = context.sections[i];
        // A fixed section keeps its own address and takes no room at the cursor.
        if (section.fixed_address) {
            addresses[i] = section.ram_addr;
            continue;
        }
        if (static_cast<uint64_t>(section.rom_addr) + section.size > binary.size()) return CodeModStatus::FailedToParseSyms;
        const uint64_t end = cursor + section.size + section.bss_size;
        if (!in_rdram(cursor, end - cursor)) return CodeModStatus::FailedToParseSyms;
        addresses[i] = static_cast<uint32_t>(cursor);
        // The end is rounded up to 16 bytes before the gap is added: an end of 0x80400123 becomes
        // 0x80400130, and the next section starts kModSectionGap after that.
        cursor = ((end + 15) & ~uint64_t{15}) + kModSectionGap;
    }
    if (cursor - start > UINT32_MAX) return CodeModStatus::FailedToParseSyms;
    for (std::size_t s = 0; s < num_sections; ++s) {
        const ContextSection& section = context.sections[s];
        for (const ContextReloc& reloc : section.relocs) {
            if (reloc.type != RelocType::Word32 || reloc.reference_symbol) continue;
            if (reloc.target_section >= num_sections) return CodeModStatus::FailedToParseSyms;
            // If vram lies below the section, the subtraction wraps to a large offset that the
            // next test rejects: four bytes below gives 0xFFFFFFFC, and adding 4 in 64 bits gives
            // 0x100000000, above any 32-bit size.
            const uint32_t offset = reloc.vram - section.ram_addr;
            if (static_cast<uint64_t>(offset) + 4 > section.size) return CodeModStatus::FailedToParseSyms;
            if (!in_rdram(static_cast<uint64_t>(addresses[s]) + offset, 4)) return CodeModStatus::FailedToParseSyms;
        }
    }

    mod.section_load_addresses.assign(num_sections, 0);
    for (std::size_t i = 0; i < num_sections; ++i) {
        const ContextSection& section = context.sections[i];
        mod.section_load_addresses[i] = addresses[i];
        if (section.fixed_address) continue;
        // Byte by byte in RDRAM's byte order: the byte of address A lives at (A - 0x80000000) XOR 3.
        const uint64_t base = addresses[i] - kRdramStart;
        const uint8_t* contents = binary.data() + section.rom_addr;
        // Contents 12 34 56 78 at offset 0 land at bytes 3, 2, 1 and 0, so a little-endian host
        // reads the word as 0x12345678. The relocation pass below depends on this layout. The next
        // loop clears the bss that follows the contents.
        for (uint64_t b = 0; b < section.size; ++b) rdram[(base + b) ^ 3] = contents[b];
        for (uint64_t b = section.size; b < uint64_t{section.size} + section.bss_size; ++b) rdram[(base + b) ^ 3] = 0;
    }

    for (std::size_t s = 0; s < num_sections; ++s) {
        const ContextSection& section = context.sections[s];
        for (const ContextReloc& reloc : section.relocs) {
            // This filter must match the one in the checking loop, which is what vouches for the
            // target index and the place used here.
            if (reloc.type != RelocType::Word32 || reloc.reference_symbol) continue;
            const ContextSection& target = context.sections[reloc.target_section];
            // Unsigned wraparound makes downward moves work. A target linked at 0x81000000 and
            // loaded at 0x80400000 gives 0xFF400000, and a stored 0x81000010 plus that is
            // 0x80400010.
            const uint32_t displacement = mod.section_load_addresses[reloc.target_section] - target.ram_addr;
            const uint64_t address = uint64_t{mod.section_load_addresses[s]} + (reloc.vram - section.ram_addr);
            uint8_t* place = rdram + (address - kRdramStart);
            uint32_t value;
            std::memcpy(&value, place, 4);
            value += displacement;
            std::memcpy(place, &value, 4);
        }
    }

    // The figure includes the rounding and the gap after the last placed section, so a next mod
    // can start right behind it.
    rdram_used = static_cast<uint32_t>(cursor - start);
    tables.event_count += context.event_symbols.size();
    for (const ContextHook& hook : context.hooks)
        tables.hook_slot_indices.add({hook.original_section_vrom, hook.original_vram, (hook.flags & kHookAtReturn) != 0});
    // Moved last, because the section contents were copied from binary above.
    context.rom = std::move(binary);
    return CodeModStatus::Good;
}

}  // namespace dedara::mods
