#pragma once
// The symbol context of MIPS code that is translated at load time: the sections of a code
// mod (read from its symbol file) or the game functions translated again with their hook
// calls. Placement and linking read it, and so does the live recompiler, which includes
// this header on its own: the record and its helpers need nothing but the standard
// library.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dedara::mods {

// Pseudo-sections of relocation targets.
inline constexpr uint16_t kSectionEvent = 0xFFFC;     // symbol index = dependency event / local event
inline constexpr uint16_t kSectionImport = 0xFFFD;    // symbol index = import index
inline constexpr uint16_t kSectionAbsolute = 0xFFFE;  // an absolute address

// Relocation types, numbered as in the MIPS ELF ABI. Only the low byte of the file's field
// is kept, so any byte value may occur.
enum class RelocType : uint8_t {
    None = 0,
    Word32 = 2,  // R_MIPS_32
    Jump26 = 4,  // R_MIPS_26
    Hi16 = 5,    // R_MIPS_HI16
    Lo16 = 6,    // R_MIPS_LO16
};

struct ContextReloc {
    uint32_t vram = 0;           // the relocated place
    uint32_t target_offset = 0;  // offset in the target section
    uint32_t symbol_index = 0;   // import or event index for the pseudo-sections
    uint16_t target_section = 0;
    RelocType type = RelocType::None;
    // Set when the target lies outside this code: a game section, an import or an event.
    bool reference_symbol = false;
};

struct ContextSection {
    uint32_t rom_addr = 0;  // offset of the contents in the code image
    uint32_t ram_addr = 0;  // the address the section was linked at
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<ContextReloc> relocs;  // in file order
    std::string name;
    std::optional<uint32_t> gp_ram_addr;  // only for position-independent code
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
};

// A game section that the code refers to.
struct ContextReferenceSection {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0;
    uint32_t size = 0;
    bool relocatable = false;
};

struct ContextFunction {
    uint32_t vram = 0;
    uint32_t rom = 0;             // position in the code image
    std::vector<uint32_t> words;  // as stored in the image (big-endian instruction words)
    std::string name;             // empty unless exported (or named by the builder)
    uint16_t section_index = 0;
};

// A named symbol at an offset of a section (or pseudo-section).
struct ContextSymbol {
    std::string name;
    uint32_t section_offset = 0;
    uint16_t section_index = 0;
    bool is_function = false;
};

struct ContextImport {
    ContextSymbol base;
    std::size_t dependency_index = 0;
};

struct ContextDependencyEvent {
    std::size_t dependency_index = 0;
    std::string event_name;
};

// A game function replaced by a function of this code. Flags bit 0: the function may be one
// that the runtime's own patches already replaced.
struct ContextReplacement {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

// A function of this code run at the entry (flags bit 0 clear) or at the return (bit 0 set)
// of a game function.
struct ContextHook {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};
inline constexpr uint32_t kHookAtReturn = 1;
inline constexpr uint32_t kReplacementForce = 1;

struct ContextCallback {
    std::size_t function_index = 0;
    std::size_t dependency_event_index = 0;
};

enum class SymbolKind : uint8_t { Reference, Event };
struct SymbolReference {
    SymbolKind kind = SymbolKind::Reference;
    std::size_t index = 0;
};

struct ContextOptions {
    // A reference to a game section always stays a relocation.
    bool all_reference_sections_relocatable = false;
    // A call relocation's target offset need not equal its reference symbol's offset.
    bool skip_call_addend_check = true;
    // Every call goes through the function lookup.
    bool use_lookup_for_all_calls = false;
    bool trace_mode = false;
};

struct DedarailerContext {
    std::vector<ContextSection> sections;
    std::vector<std::vector<std::size_t>> section_functions;  // per section: its function indices
    std::vector<ContextReferenceSection> reference_sections;
    std::vector<ContextFunction> functions;  // numbered across sections in order
    std::unordered_map<uint32_t, std::vector<std::size_t>> functions_by_vram;
    std::unordered_map<uint16_t, uint16_t> bss_section_to_section;
    std::vector<ContextSymbol> reference_symbols;
    std::unordered_map<std::string, SymbolReference> reference_symbols_by_name;

    // Mod ids this code depends on ("*" the game and runtime, "." the code itself).
    std::vector<std::string> dependencies;
    std::unordered_map<std::string, std::size_t> dependencies_by_name;
    std::vector<std::unordered_map<std::string, std::size_t>> dependency_imports_by_name;
    std::vector<std::unordered_map<std::string, std::size_t>> dependency_events_by_name;
    std::vector<ContextImport> import_symbols;
    std::vector<ContextDependencyEvent> dependency_events;
    std::vector<ContextReplacement> replacements;
    std::vector<ContextHook> hooks;
    std::vector<std::size_t> exported_funcs;  // one function index per export, in file order
    std::vector<ContextCallback> callbacks;
    std::vector<ContextSymbol> event_symbols;  // the events this code declares

    std::vector<uint8_t> rom;  // the code image the function words come from
    ContextOptions options;

    // False (and nothing added) for a name already present.
    bool add_dependency(const std::string& id) {
        if (!dependencies_by_name.try_emplace(id, dependencies.size()).second) return false;
        dependencies.push_back(id);
        dependency_imports_by_name.emplace_back();
        dependency_events_by_name.emplace_back();
        return true;
    }

    // The caller checks that the dependency exists. A name repeated within one dependency
    // keeps its first import in the name map.
    void add_import_symbol(const std::string& name, std::size_t dependency_index) {
        dependency_imports_by_name[dependency_index].try_emplace(name, import_symbols.size());
        import_symbols.push_back({ContextSymbol{name, 0, kSectionImport, true}, dependency_index});
    }

    // False (and nothing added) for a dependency that does not exist or a name that the
    // dependency already has.
    bool add_dependency_event(const std::string& name, std::size_t dependency_index) {
        if (dependency_index >= dependencies.size()) return false;
        if (!dependency_events_by_name[dependency_index].try_emplace(name, dependency_events.size()).second)
            return false;
        dependency_events.push_back({dependency_index, name});
        return true;
    }

    bool add_callback(std::size_t function_index, std::size_t dependency_event_index) {
        callbacks.push_back({function_index, dependency_event_index});
        return true;
    }

    // Also entered by name among the reference symbols; a repeated name keeps its first event.
    void add_event_symbol(const std::string& name) {
        reference_symbols_by_name.try_emplace(name, SymbolReference{SymbolKind::Event, event_symbols.size()});
        event_symbols.push_back(ContextSymbol{name, 0, kSectionEvent, true});
    }
};

}  // namespace dedara::mods
