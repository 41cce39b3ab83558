#pragma once
// The symbol file of a code mod, "mod_syms.bin", and the placement of the mod's code and
// data in RDRAM.
//
// The symbol file describes "mod_binary.bin": its sections with their functions and
// relocations, the mods it depends on, the functions it imports, the events of other mods
// it listens to, the game functions it replaces or hooks, the functions it exports and the
// events it declares. Every integer is a 32-bit little-endian value; the tables follow a
// 52-byte header without gaps and the file ends exactly after the last hook record.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "dedara/mods/dedarailer_context.h"
#include "dedara/mods/status.h"

namespace dedara::mods {

struct ModTables;
struct ModEntry;

enum class ModSymbolsResult : int32_t {
    Good = 0,
    NotASymbolFile = 1,
    UnknownSymbolsVersion = 2,
    CorruptSymbolsFile = 3,
    FunctionOutOfBounds = 4,  // a function's words lie outside the binary
};

// The game's code sections: section ROM address -> section index.
using SectionVromMap = std::unordered_map<uint32_t, uint16_t>;

inline constexpr std::size_t kModSymsHeaderSize = 52;
inline constexpr uint32_t kModSymsVersion = 1;

// Checks the symbol file and fills `context` with it, copying every function's words from
// `binary`. On any other result than Good the context is left empty. The reader's
// diagnostics go to standard output.
ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> syms, std::span<const uint8_t> binary,
                                   const SectionVromMap& sections_by_vrom, DedarailerContext& context);

// Where placed code and data may lie: up to the end of the writable RDRAM.
inline constexpr uint64_t kModRdramEnd = 0xA0000000ull;
// The gap behind every placed section.
inline constexpr uint32_t kModSectionGap = 0x400;

// Places one code mod at `load_address`: reads its two files, fills its symbol context,
// copies its sections into RDRAM with their bss, applies the 32-bit word relocations inside
// the mod, records the section addresses and the export and event maps, adds its events to
// the event count and its hooked places to the hook slot numbers of `tables`. `rdram_used`
// receives the bytes used, including the gap behind the last placed section. Contents past
// the end of the binary, a word relocation outside its section's contents and sections
// reaching past the writable RDRAM are refused (FailedToParseSyms) before any byte is
// written.
CodeModStatus load_mod_binary(ModTables& tables, uint8_t* rdram, const SectionVromMap& sections_by_vrom,
                              ModEntry& mod, int32_t load_address, bool hooks_available, uint32_t& rdram_used);

}  // namespace dedara::mods
