// Code sections, overlays and the function map. Changed only by the running game thread
// or at a save-state safe point, so the map itself carries no lock.
#include "dedara/sections.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "dedara/calls.h"
#include "dedara/rdram.h"
#include "fatal_end.h"

namespace dedara {

namespace {

// The function map: open addressing with linear probing over a power-of-two table, keyed
// by the N64 address. Every indirect call of translated code looks an address up here, so
// a lookup is one multiply and, almost always, one probe. Entries are removed by shifting
// the probe run back, so no removed marks pile up as overlays come and go.
class FunctionTable {
public:
    // Probes from the key's home slot until it meets the key or an empty slot. The loop has no
    // other end, so the table must keep at least one slot empty, which set ensures by growing in
    // time.
    Func* find(uint32_t vram) const {
        if (slots_ == nullptr) return nullptr;
        for (uint32_t i = home(vram);; i = (i + 1) & mask_) {
            const Slot& e = slots_[i];
            if (e.func == nullptr) return nullptr;
            if (e.vram == vram) return e.func;
        }
    }

    // A null function removes the address (the map never answers null for a key it holds).
    void set(uint32_t vram, Func* func) {
        if (func == nullptr) {
            erase(vram);
            return;
        }
        // At most half the slots are filled. With 1024 slots the 512th entry still fits; the next
        // set doubles the table first, even if it only replaces a function. The first set finds
        // capacity 0 and so allocates here.
        if ((count_ + 1) * 2 > capacity()) grow();
        for (uint32_t i = home(vram);; i = (i + 1) & mask_) {
            Slot& e = slots_[i];
            if (e.func == nullptr) {
                e = Slot{vram, func};
                ++count_;
                return;
            }
            if (e.vram == vram) {
                e.func = func;
                return;
            }
        }
    }

    void erase(uint32_t vram) {
        if (slots_ == nullptr) return;
        uint32_t i = home(vram);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].func == nullptr) return;
            if (slots_[i].vram == vram) break;
        }
        // Move back every later entry of the run whose home does not lie between the hole
        // and itself, so each stays reachable from its home.
        uint32_t hole = i;
        // Say slots 5, 6 and 7 hold entries with homes 5, 6 and 5, and slot 5 is erased. The entry
        // in 6 stays, as its home lies after the hole; the one in 7 moves to 5 and leaves 7 as the
        // hole. The second form of the test covers runs that wrap past the last slot.
        for (uint32_t j = (i + 1) & mask_; slots_[j].func != nullptr; j = (j + 1) & mask_) {
            const uint32_t h = home(slots_[j].vram);
            const bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (stays) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole] = Slot{};
        --count_;
    }

    // Keeps the allocation, so the table stays at the size it has grown to.
    void clear() {
        for (uint32_t i = 0; i < capacity(); ++i) slots_[i] = Slot{};
        count_ = 0;
    }

private:
    // A null func marks an empty slot, so address 0 is a key like any other.
    struct Slot {
        uint32_t vram = 0;
        Func* func = nullptr;
    };

    uint32_t capacity() const { return slots_ == nullptr ? 0 : mask_ + 1; }
    // Function addresses are word-aligned: the low two bits carry nothing.
    uint32_t home(uint32_t vram) const { return ((vram >> 2) * 0x9E3779B1u >> shift_) & mask_; }

    void grow() {
        const uint32_t old_capacity = capacity();
        Slot* old = slots_;
        const uint32_t capacity = old_capacity == 0 ? 1024 : old_capacity * 2;
        slots_ = new Slot[capacity];
        mask_ = capacity - 1;
        // home takes the top bits of the product: 1024 slots need 10 bits, hence a shift of 22.
        // The initial shift of 32 is never applied, since set grows an absent table before hashing
        // and the other methods return early.
        shift_ = 32 - static_cast<uint32_t>(std::countr_zero(capacity));
        // set counts each entry again as it is moved. It cannot grow the table from here, because
        // the old entries fill at most a quarter of the new one.
        count_ = 0;
        for (uint32_t i = 0; i < old_capacity; ++i) {
            if (old[i].func != nullptr) set(old[i].vram, old[i].func);
        }
        delete[] old;
    }

    Slot* slots_ = nullptr;  // kept to the end of the process: game threads may still call
    uint32_t mask_ = 0;
    uint32_t shift_ = 32;
    uint32_t count_ = 0;
};

// Made before any other static runs and never taken down.
constinit FunctionTable function_table;

struct LoadedEntry {
    int32_t loaded_ram;
    std::size_t position;
};

// Two numberings meet here. A position is a place in the ROM-sorted sections array, used by loaded
// and sections_by_rom; a section's own index field selects its element of section_addresses. The
// two must not be swapped.
struct SectionState {
    SectionTableEntry* sections = nullptr;
    std::size_t num_code_sections = 0;
    std::size_t total_num_sections = 0;
    OverlaySectionTable overlays{nullptr, 0};
    std::vector<LoadedEntry> loaded;
    std::vector<int32_t> section_addresses;
    std::unordered_map<uint32_t, uint16_t> sections_by_rom;
    std::map<std::string, Func*> base_exports;
    std::map<std::string, ModExportFunc*> mod_exports;
    std::map<std::string, int32_t> base_events;
    std::unordered_map<uint32_t, Func*> map_8f;
};

SectionState& state() {
    static SectionState s;
    return s;
}

// Takes the section's index field, not its position. An index outside the array is ignored, as is
// any index before reset_code_sections has sized it.
void set_address(std::size_t index, int32_t ram) {
    auto& s = state();
    if (index < s.section_addresses.size()) s.section_addresses[index] = ram;
}

void register_section_functions(const SectionTableEntry& sec, uint32_t loaded_ram) {
    for (uint64_t i = 0; i < sec.num_funcs; ++i) function_table.set(loaded_ram + sec.funcs[i].offset, sec.funcs[i].func);
}

void unregister_section_functions(const SectionTableEntry& sec, uint32_t loaded_ram) {
    for (uint64_t i = 0; i < sec.num_funcs; ++i) function_table.erase(loaded_ram + sec.funcs[i].offset);
}

}  // namespace

// Keeps the pointers without copying the tables, so they must outlive their use here. Nothing can
// be looked up by ROM address until reset_code_sections has run.
void register_code_sections(const SectionTableData& sections, const OverlaySectionTable& overlays) {
    auto& s = state();
    s.sections = sections.code_sections;
    s.num_code_sections = sections.num_code_sections;
    s.total_num_sections = sections.total_num_sections;
    s.overlays = overlays;
}

void reset_code_sections() {
    auto& s = state();
    function_table.clear();
    // Same size every time, so the array keeps its place (live code embeds its address).
    s.section_addresses.assign(s.total_num_sections, 0);
    s.sections_by_rom.clear();
    if (s.sections) {
        // Sorts the registered array itself. overlay_load's binary searches depend on this order,
        // and positions get their meaning from it, so the loop below must come after it.
        std::sort(s.sections, s.sections + s.num_code_sections,
                  [](const SectionTableEntry& a, const SectionTableEntry& b) { return a.rom < b.rom; });
    }
    for (std::size_t i = 0; i < s.num_code_sections; ++i) {
        // Until it is loaded elsewhere, a section's address is its own ram value. Its functions
        // enter the map only on loading.
        set_address(s.sections[i].index, static_cast<int32_t>(s.sections[i].ram));
        s.sections_by_rom[s.sections[i].rom] = static_cast<uint16_t>(i);
    }
}

void overlay_load(uint32_t rom, uint32_t ram, uint32_t size) {
    auto& s = state();
    if (!s.sections) return;
    SectionTableEntry* begin = s.sections;
    SectionTableEntry* end = s.sections + s.num_code_sections;
    // Held in 64 bits so that a range reaching the top of the 32-bit space does not wrap to a
    // small end.
    const uint64_t rom_end = static_cast<uint64_t>(rom) + size;
    SectionTableEntry* first =
        std::lower_bound(begin, end, rom, [](const SectionTableEntry& e, uint32_t r) { return e.rom < r; });
    // Only sections lying wholly inside the range are taken. For rom 0x1000 and size 0x3000, with
    // sections at 0x1000-0x2000, 0x2000-0x3800 and 0x3800-0x4800, last points to the third, whose
    // end passes 0x4000, and the first two load. The search needs section ends to rise along with
    // their starts.
    SectionTableEntry* last = std::upper_bound(
        begin, end, rom_end, [](uint64_t r, const SectionTableEntry& e) { return static_cast<uint64_t>(e.rom) + e.size > r; });
    // The test is < rather than != because last can precede first: a range wholly within one
    // section starts after that section's rom but ends before its end.
    for (SectionTableEntry* sec = first; sec < last; ++sec) {
        // Sections keep their spacing from ROM: one 0x1000 bytes into the range loads at ram +
        // 0x1000.
        const uint32_t loaded_ram = ram + (sec->rom - rom);
        register_section_functions(*sec, loaded_ram);
        s.loaded.push_back(LoadedEntry{static_cast<int32_t>(loaded_ram), static_cast<std::size_t>(sec - begin)});
        set_address(sec->index, static_cast<int32_t>(loaded_ram));
    }
}

void overlay_unload(uint32_t ram, uint32_t size) {
    auto& s = state();
    for (auto it = s.loaded.begin(); it != s.loaded.end();) {
        const SectionTableEntry& sec = s.sections[it->position];
        const uint32_t l = static_cast<uint32_t>(it->loaded_ram);
        const uint32_t sec_size = sec.size;
        if (l + sec_size <= ram || ram + size < l) {
            ++it;
            continue;
        }
        // A section is unloaded whole or not at all. One at 0x80200000 of size 0x1000, met by an
        // unload of 0x800 bytes from the same address, overlaps the range without fitting in it
        // and ends the program.
        if (!(l >= ram && l + sec_size <= ram + size)) {
            std::fprintf(stderr,
                         "Cannot partially unload section\n  rom: 0x%08X size: 0x%08X loaded_addr: 0x%08X\n"
                         "  unloaded_ram: 0x%08X unloaded_size : 0x%08X\n",
                         sec.rom, sec_size, l, ram, size);
            end_after_fatal_line(1);
        }
        unregister_section_functions(sec, l);
        // The address falls back to the section's ram value, as reset_code_sections set it.
        set_address(sec.index, static_cast<int32_t>(sec.ram));
        it = s.loaded.erase(it);
    }
}

Func* find_function(uint32_t vram) {
    Func* entry = function_table.find(vram);
    // The flag keeps the usual path to one relaxed load. The override is asked even when the map
    // has no entry, and its null answer leaves the map's result standing.
    if (call_overrides_active.load(std::memory_order_relaxed)) [[unlikely]] {
        if (Func* f = call_override_for(vram, entry)) return f;
    }
    return entry;
}

// For callers that cannot go on without a function: a miss is reported and ends the program, where
// find_function returns null.
Func* get_function(uint32_t vram) {
    Func* func = find_function(vram);
    if (!func) [[unlikely]] {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", vram);
        end_after_fatal_line(1);
    }
    return func;
}

// Changes the map alone. Nothing is added to loaded, so get_loaded_sections does not report such
// an address.
void register_function_address(uint32_t vram, Func* func) { function_table.set(vram, func); }

// Reads the map without asking the overrides.
Func* find_function_entry(uint32_t vram) { return function_table.find(vram); }

void remove_function_address(uint32_t vram) { function_table.erase(vram); }

Func* get_section_function(uint16_t section, uint32_t offset) {
    auto& s = state();
    // This number selects map_8f, with the offset as the whole key, and must be tested before the
    // range check treats it as a position.
    if (section == 0xFFFE) {
        auto it = s.map_8f.find(offset);
        return it == s.map_8f.end() ? nullptr : it->second;
    }
    if (section >= s.num_code_sections || offset >= s.sections[section].size) return nullptr;
    const SectionTableEntry& sec = s.sections[section];
    // Searches the section's own table, so it works whether or not the section is loaded. Only an
    // exact function start matches.
    for (uint64_t i = 0; i < sec.num_funcs; ++i) {
        if (sec.funcs[i].offset == offset) return sec.funcs[i].func;
    }
    return nullptr;
}

// Like get_section_function but without the map_8f case; it copies the whole entry, and out is
// untouched when the answer is false.
bool find_func_entry(uint16_t section, uint32_t offset, FuncEntry& out) {
    auto& s = state();
    if (section >= s.num_code_sections || offset >= s.sections[section].size) return false;
    const SectionTableEntry& sec = s.sections[section];
    for (uint64_t i = 0; i < sec.num_funcs; ++i) {
        if (sec.funcs[i].offset == offset) {
            out = sec.funcs[i];
            return true;
        }
    }
    return false;
}

Func* get_function_by_section_rom(uint32_t section_rom, uint32_t vram) {
    auto& s = state();
    auto it = s.sections_by_rom.find(section_rom);
    if (it == s.sections_by_rom.end()) return nullptr;
    // An address below the section's ram wraps to a huge offset, which the size check then
    // rejects.
    return get_section_function(it->second, vram - s.sections[it->second].ram);
}

uint32_t get_section_ram(uint16_t section) { return state().sections[section].ram; }

std::pair<const RelocEntry*, std::size_t> get_section_relocs(uint16_t section) {
    auto& s = state();
    if (section >= s.num_code_sections) return {nullptr, 0};
    return {s.sections[section].relocs, static_cast<std::size_t>(s.sections[section].num_relocs)};
}

const std::unordered_map<uint32_t, uint16_t>& get_sections_by_rom() { return state().sections_by_rom; }
std::size_t get_num_code_sections() { return state().num_code_sections; }
const SectionTableEntry* get_code_section(std::size_t position) {
    auto& s = state();
    return position < s.num_code_sections ? &s.sections[position] : nullptr;
}
// Indexed by the sections' index fields. The pointer holds as long as the array is not
// reallocated.
const int32_t* section_address_table() { return state().section_addresses.data(); }
int32_t get_section_address(std::size_t index) {
    auto& s = state();
    return index < s.section_addresses.size() ? s.section_addresses[index] : 0;
}

// emplace keeps the first function registered under a name; a later one with the same name is
// ignored. The mod exports follow the same rule.
void register_base_export(const std::string& name, Func* func) { state().base_exports.emplace(name, func); }
void register_mod_export(const std::string& name, ModExportFunc* func) { state().mod_exports.emplace(name, func); }
Func* find_base_export(const std::string& name) {
    auto& m = state().base_exports;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}
ModExportFunc* find_mod_export(const std::string& name) {
    auto& m = state().mod_exports;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}
int32_t find_base_event(const std::string& name) {
    auto& m = state().base_events;
    auto it = m.find(name);
    return it == m.end() ? -1 : it->second;
}
std::size_t get_num_base_events() { return state().base_events.size(); }

int32_t get_patch_section_ram(std::size_t) { return -1; }
int32_t get_patch_section_rom(std::size_t) { return -1; }
Func* get_patch_function(std::size_t, std::size_t) { return nullptr; }
bool find_patch_func_entry(std::size_t, uint32_t, FuncEntry&) { return false; }
std::pair<const RelocEntry*, std::size_t> get_patch_section_relocs(std::size_t) { return {nullptr, 0}; }
void patch_data_install(uint8_t* rdram, uint32_t vram) {
    const std::span<const uint8_t> blob = get_patch_data();
    rdram_write_bytes(rdram, static_cast<int32_t>(vram), blob.data(), static_cast<uint32_t>(blob.size()));
}
std::span<const uint8_t> get_patch_data() {
    // Gives the empty span a non-null pointer, so patch_data_install passes a real address with
    // length 0.
    static const uint8_t kEmpty[1] = {0};
    return {kEmpty, 0};
}
std::unordered_map<Func*, PatchedFunctionRef> collect_patched_functions() { return {}; }

// Lists sections in load order by position, so the list fits only the same section table in the
// same order.
std::vector<LoadedSection> get_loaded_sections() {
    std::vector<LoadedSection> out;
    for (const LoadedEntry& e : state().loaded) out.push_back(LoadedSection{static_cast<uint32_t>(e.position), e.loaded_ram});
    return out;
}

void restore_loaded_sections(const std::vector<LoadedSection>& sections) {
    auto& s = state();
    // Everything old is unregistered before anything new is registered: erase goes by address
    // alone and would otherwise remove a restored function that shares an address with an old one.
    for (const LoadedEntry& e : s.loaded) {
        const SectionTableEntry& sec = s.sections[e.position];
        unregister_section_functions(sec, static_cast<uint32_t>(e.loaded_ram));
        set_address(sec.index, static_cast<int32_t>(sec.ram));
    }
    s.loaded.clear();
    for (const LoadedSection& l : sections) {
        // A position beyond the current table is skipped, and the rest are still restored.
        if (l.position >= s.num_code_sections) continue;
        const SectionTableEntry& sec = s.sections[l.position];
        register_section_functions(sec, static_cast<uint32_t>(l.loaded_ram));
        s.loaded.push_back(LoadedEntry{l.loaded_ram, l.position});
        set_address(sec.index, l.loaded_ram);
    }
}

void reset_sections_for_tests() {
    state() = SectionState{};
    function_table.clear();
}

}  // namespace dedara
