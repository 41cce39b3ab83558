// The reader of a code mod's symbol file.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dedara/mods/symbols.h"

namespace dedara::mods {

namespace {

// Record sizes in bytes, each a whole number of 32-bit words. They serve both for the test that a
// table fits and for stepping from record to record, so a wrong size would misread every table
// after it.
constexpr std::size_t kSectionHeaderSize = 28;
constexpr std::size_t kFuncRecordSize = 8;
constexpr std::size_t kRelocRecordSize = 16;
// Only the second and third words of this record are read, as the name's start and size.
constexpr std::size_t kDependencyRecordSize = 12;
constexpr std::size_t kImportRecordSize = 12;
constexpr std::size_t kDependencyEventRecordSize = 12;
constexpr std::size_t kReplacementRecordSize = 16;
constexpr std::size_t kExportRecordSize = 12;
constexpr std::size_t kCallbackRecordSize = 8;
constexpr std::size_t kEventRecordSize = 8;
constexpr std::size_t kHookRecordSize = 16;

// The first two values also have the top bit set, so read_relocs must compare against them before
// it tests kTargetLocalBit. Otherwise an import would be taken for a local section.
constexpr uint32_t kTargetImport = 0xFFFFFFFE;
constexpr uint32_t kTargetDependencyEvent = 0xFFFFFFFD;
constexpr uint32_t kTargetLocalBit = 0x80000000;

// Bit flags of a section. Only sections with both or neither are accepted.
constexpr uint32_t kSectionFixedAddress = 1;
constexpr uint32_t kSectionGloballyLoaded = 2;

// The ten words at offsets 12 to 48, after the 8-byte tag and the version. parse() fills the
// struct by position, so the order of the fields is the order in the file.
struct Header {
    uint32_t num_sections;
    uint32_t num_dependencies;
    uint32_t num_imports;
    uint32_t num_dependency_events;
    uint32_t num_replacements;
    uint32_t num_exports;
    uint32_t num_callbacks;
    uint32_t num_events;
    uint32_t num_hooks;
    uint32_t string_data_size;
};

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 78 56 34 12 gives 0x12345678. The casts keep the shift by 24 out of signed int. The
// caller must have four readable bytes at p.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads the tables in file order. Every count is checked against the bytes left before a
// table is read or any room is made for it, so a count taken from the file never sizes an
// allocation on its own.
class ModSymbolParser {
public:
    // Keeps views and references only, so the arguments must outlive the parser. word_counts
    // receives one entry per function, since the binary's size is not known here.
    ModSymbolParser(std::span<const uint8_t> data, const SectionVromMap& sections_by_vrom, DedarailerContext& out,
                    std::vector<uint32_t>& word_counts)
        : data_(data), sections_by_vrom_(sections_by_vrom), out_(out), word_counts_(word_counts) {}

    // Checks the header, sets up the string data and runs through the tables in file order. On
    // failure out_ may be partly filled; parse_mod_symbols clears it.
    bool parse() {
        if (data_.size() < kModSymsHeaderSize) return false;
        const Header h{word(12), word(16), word(20), word(24), word(28), word(32), word(36), word(40), word(44), word(48)};
        if (h.string_data_size % 4 != 0) {
            std::printf("String data size of %zu is not a multiple of 4\n", static_cast<std::size_t>(h.string_data_size));
            return false;
        }
        // The sum is made in 64 bits, so a large string size cannot wrap and pass.
        if (data_.size() < kModSymsHeaderSize + static_cast<uint64_t>(h.string_data_size)) return false;
        // A view into the file's bytes, not a copy. Name offsets count from here, not from the
        // start of the file.
        strings_ = std::string_view(reinterpret_cast<const char*>(data_.data()) + kModSymsHeaderSize, h.string_data_size);
        pos_ = kModSymsHeaderSize + h.string_data_size;

        // The order matters beyond the file layout: later tables are checked against functions,
        // dependencies and dependency events that earlier ones have added. The chain stops at the
        // first failure, and the final test rejects a file with bytes left over.
        return parse_sections(h) && parse_dependencies(h) && parse_imports(h) && parse_dependency_events(h) &&
               parse_replacements(h) && parse_exports(h) && parse_callbacks(h) && parse_events(h) &&
               parse_hooks(h) && pos_ == data_.size();
    }

private:
    // No bounds check of its own: each call relies on an earlier size test for the bytes it reads.
    uint32_t word(std::size_t offset) const { return le32(data_.data() + offset); }

    // Whether `count` records of `record_size` bytes fit in what is left of the file.
    bool fits(uint64_t count, std::size_t record_size) const {
        // A 32-bit count times a record size cannot overflow 64 bits. pos_ never passes the end of
        // the data, so the subtraction cannot wrap. With 100 bytes left, three section headers
        // (84) fit and four (112) do not.
        return count * record_size <= data_.size() - pos_;
    }

    // A name as a (start, size) pair into the string data.
    bool name_fits(uint32_t start, uint32_t size) const {
        // Added in 64 bits: a start of 0xFFFFFFFF with size 1 gives 0x100000000 and fails, where a
        // 32-bit sum would wrap to 0 and pass. An empty name right at the end of the data fits.
        return static_cast<uint64_t>(start) + size <= strings_.size();
    }
    // Call name_fits first, because substr throws when start lies beyond the string data. The
    // result is a copy and outlives the file's bytes.
    std::string name_at(uint32_t start, uint32_t size) const { return std::string(strings_.substr(start, size)); }

    // Each section header is followed directly by its functions and then its relocations, so where
    // the next header starts is known only after the two counts have been read.
    bool parse_sections(const Header& h) {
        // Every section takes at least its header, so the count is bounded before the
        // sections are made.
        if (!fits(h.num_sections, kSectionHeaderSize)) return false;
        out_.sections.resize(h.num_sections);
        out_.section_functions.resize(h.num_sections);

        for (std::size_t i = 0; i < h.num_sections; ++i) {
            // The test before the loop counted headers alone. The functions and relocations of
            // earlier sections have used up bytes since then, so each header is tested again.
            if (!fits(1, kSectionHeaderSize)) return false;
            const uint32_t flags = word(pos_);
            ContextSection& section = out_.sections[i];
            section.rom_addr = word(pos_ + 4);
            section.ram_addr = word(pos_ + 8);
            section.size = word(pos_ + 12);
            section.bss_size = word(pos_ + 16);
            const uint32_t num_funcs = word(pos_ + 20);
            const uint32_t num_relocs = word(pos_ + 24);
            pos_ += kSectionHeaderSize;
            section.name = "mod_section_" + std::to_string(i);
            section.relocatable = true;
            section.fixed_address = (flags & kSectionFixedAddress) != 0;
            section.globally_loaded = (flags & kSectionGloballyLoaded) != 0;
            // Together with the next test this ties the two flags to each other: flags 0 and 3
            // pass, 1 and 2 are refused.
            if (section.fixed_address && !section.globally_loaded) {
                std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
                return false;
            }
            if (section.globally_loaded && !section.fixed_address) {
                std::printf("A globally loaded section must have a fixed address\n");
                return false;
            }
            if (!fits(num_funcs, kFuncRecordSize)) {
                std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
                return false;
            }
            const std::size_t funcs_pos = pos_;
            // pos_ moves past the functions before they are read, so that the relocation count is
            // tested against what really follows them. The saved positions are then handed to the
            // two readers, which leave pos_ alone.
            pos_ += static_cast<std::size_t>(num_funcs) * kFuncRecordSize;
            if (!fits(num_relocs, kRelocRecordSize)) {
                std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
                return false;
            }
            const std::size_t relocs_pos = pos_;
            pos_ += static_cast<std::size_t>(num_relocs) * kRelocRecordSize;

            if (!read_functions(i, funcs_pos, num_funcs) || !read_relocs(i, relocs_pos, num_relocs, h)) return false;
        }
        return true;
    }

    // Appends the section's functions to the one list shared by all sections. The indices in later
    // tables refer to that list: if section 0 has three functions, the first of section 1 is
    // number 3.
    bool read_functions(std::size_t i, std::size_t at, uint32_t count) {
        const ContextSection& section = out_.sections[i];
        out_.functions.reserve(out_.functions.size() + count);
        for (std::size_t k = 0; k < count; ++k, at += kFuncRecordSize) {
            const uint32_t offset = word(at);
            const uint32_t size = word(at + 4);
            // What has to be aligned is the place in the binary, so the offset is tested together
            // with the section's rom_addr, not alone.
            if ((static_cast<uint64_t>(section.rom_addr) + offset) % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", k, i);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", k, i);
                return false;
            }
            // Taken before the push, so it is the position the new function will get.
            const std::size_t index = out_.functions.size();
            ContextFunction func;
            func.vram = section.ram_addr + offset;
            func.rom = section.rom_addr + offset;
            func.section_index = static_cast<uint16_t>(i);
            out_.functions.push_back(std::move(func));
            // The words are made once they are known to lie inside the binary.
            word_counts_.push_back(size / 4);
            // Several functions may share an address, hence a list of indices for each one.
            out_.functions_by_vram[section.ram_addr + offset].push_back(index);
            out_.section_functions[i].push_back(index);
        }
        return true;
    }

    // Tells three kinds of target apart by the last word of the record: a dependency event or an
    // import, a section of this mod, or a section of the game. The third word is a symbol index
    // for the first kind and an offset for the other two.
    bool read_relocs(std::size_t i, std::size_t at, uint32_t count, const Header& h) {
        ContextSection& section = out_.sections[i];
        section.relocs.resize(count);
        for (std::size_t j = 0; j < count; ++j, at += kRelocRecordSize) {
            ContextReloc& reloc = section.relocs[j];
            // The file stores an offset into the section. Adding ram_addr makes it an address,
            // which load_mod_binary turns back into an offset when it places the section.
            reloc.vram = section.ram_addr + word(at);
            reloc.type = static_cast<RelocType>(word(at + 4) & 0xFF);
            const uint32_t value = word(at + 8);
            const uint32_t target = word(at + 12);
            if (target == kTargetDependencyEvent || target == kTargetImport) {
                reloc.target_section = target == kTargetDependencyEvent ? kSectionEvent : kSectionImport;
                reloc.symbol_index = value;
                reloc.target_offset = 0;
                reloc.reference_symbol = true;
            } else if (target & kTargetLocalBit) {
                // The low 16 bits hold the section index: 0x80000002 means section 2. The index is
                // compared with the count in the header, so a relocation may point to a section
                // that has not been read yet.
                const uint16_t local = static_cast<uint16_t>(target & 0xFFFF);
                if (local >= h.num_sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", j, i,
                                static_cast<unsigned>(local), static_cast<std::size_t>(h.num_sections));
                    return false;
                }
                reloc.target_section = local;
                reloc.target_offset = value;
                reloc.symbol_index = 0;
                // False marks a target inside this mod; load_mod_binary patches Word32 relocations
                // only when this is false.
                reloc.reference_symbol = false;
            } else {
                // Without the top bit the target is the ROM address of a game section. The map
                // turns it into the section's index, and an address that is not an exact key fails
                // the file.
                auto found = sections_by_vrom_.find(target);
                if (found == sections_by_vrom_.end()) {
                    std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                "original section\n",
                                j, i, target);
                    return false;
                }
                reloc.target_section = found->second;
                reloc.target_offset = value;
                reloc.symbol_index = 0;
                reloc.reference_symbol = true;
            }
        }
        return true;
    }

    // Reads the names of the mods this one refers to. They must be in place before the imports,
    // which point to them by index.
    bool parse_dependencies(const Header& h) {
        if (!fits(h.num_dependencies, kDependencyRecordSize)) {
            std::printf("Failed to read dependencies (count: %zu)\n", static_cast<std::size_t>(h.num_dependencies));
            return false;
        }
        for (std::size_t i = 0; i < h.num_dependencies; ++i, pos_ += kDependencyRecordSize) {
            const uint32_t start = word(pos_ + 4);
            const uint32_t size = word(pos_ + 8);
            if (!name_fits(start, size)) {
                std::printf("Dependency %zu has a name start of %u and size of %u, which extend beyond the string "
                            "data's total size of %zu\n",
                            i, start, size, strings_.size());
                return false;
            }
            // A repeated name is not added again, so later dependencies move down by one.
            out_.add_dependency(name_at(start, size));
        }
        return true;
    }

    // Reads imported function names, each tied to a dependency by its index.
    bool parse_imports(const Header& h) {
        if (!fits(h.num_imports, kImportRecordSize)) {
            std::printf("Failed to read imports (count: %zu)\n", static_cast<std::size_t>(h.num_imports));
            return false;
        }
        out_.import_symbols.reserve(h.num_imports);
        for (std::size_t i = 0; i < h.num_imports; ++i, pos_ += kImportRecordSize) {
            const uint32_t start = word(pos_);
            const uint32_t size = word(pos_ + 4);
            const uint32_t dependency = word(pos_ + 8);
            if (!name_fits(start, size)) {
                std::printf("Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            i, start, size, strings_.size());
                return false;
            }
            // Compared with the number of records in the file; the next test compares with the
            // list as it stands after repeats are dropped. Three records with one repeated name
            // leave two entries, so index 2 passes here and fails there.
            if (dependency >= h.num_dependencies) {
                std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", i,
                            dependency, static_cast<std::size_t>(h.num_dependencies));
                return false;
            }
            if (dependency >= out_.dependencies.size()) {
                std::printf("Import %zu belongs to dependency %u, but only %zu distinct dependencies exist\n", i,
                            dependency, out_.dependencies.size());
                return false;
            }
            out_.add_import_symbol(name_at(start, size), dependency);
        }
        return true;
    }

    // Reads the names of events that belong to other mods. Callbacks refer to this list, so it has
    // to be read before them. Unlike an import, a bad dependency index does not fail the file.
    bool parse_dependency_events(const Header& h) {
        if (!fits(h.num_dependency_events, kDependencyEventRecordSize)) {
            std::printf("Failed to read dependency events (count: %zu)\n",
                        static_cast<std::size_t>(h.num_dependency_events));
            return false;
        }
        for (std::size_t i = 0; i < h.num_dependency_events; ++i, pos_ += kDependencyEventRecordSize) {
            const uint32_t start = word(pos_);
            const uint32_t size = word(pos_ + 4);
            const uint32_t dependency = word(pos_ + 8);
            if (!name_fits(start, size)) {
                std::printf("Dependency event %zu has a name start of %u and size of %u, which extend beyond the "
                            "string data's total size of %zu\n",
                            i, start, size, strings_.size());
                return false;
            }
            // An unknown dependency or a repeated name is skipped.
            out_.add_dependency_event(name_at(start, size), dependency);
        }
        return true;
    }

    // Each record ties a function of this mod to a function it replaces. Only func_index is
    // checked here; whether the replaced function exists is not looked at.
    bool parse_replacements(const Header& h) {
        if (!fits(h.num_replacements, kReplacementRecordSize)) {
            std::printf("Failed to read replacements (count: %zu)\n", static_cast<std::size_t>(h.num_replacements));
            return false;
        }
        out_.replacements.reserve(h.num_replacements);
        for (std::size_t i = 0; i < h.num_replacements; ++i, pos_ += kReplacementRecordSize) {
            const ContextReplacement r{word(pos_), word(pos_ + 4), word(pos_ + 8), word(pos_ + 12)};
            if (r.func_index >= out_.functions.size()) {
                std::printf("Replacement %zu uses function %u, but the symbol file only has %zu functions\n", i,
                            r.func_index, out_.functions.size());
                return false;
            }
            out_.replacements.push_back(r);
        }
        return true;
    }

    // Reads the exports and gives each exported function its name, which load_mod_binary later
    // uses as the key in exports_by_name.
    bool parse_exports(const Header& h) {
        if (!fits(h.num_exports, kExportRecordSize)) {
            std::printf("Failed to read exports (count: %zu)\n", static_cast<std::size_t>(h.num_exports));
            return false;
        }
        out_.exported_funcs.resize(h.num_exports);
        for (std::size_t i = 0; i < h.num_exports; ++i, pos_ += kExportRecordSize) {
            const uint32_t func_index = word(pos_);
            const uint32_t start = word(pos_ + 4);
            const uint32_t size = word(pos_ + 8);
            if (func_index >= out_.functions.size()) {
                std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", i,
                            func_index, out_.functions.size());
                return false;
            }
            if (!name_fits(start, size)) {
                std::printf("Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            i, start, size, strings_.size());
                return false;
            }
            std::string name = name_at(start, size);
            ContextFunction& func = out_.functions[func_index];
            // read_functions leaves names empty, so a name that is already set shows that an
            // earlier export took this function. A function can therefore have only one exported
            // name.
            if (!func.name.empty()) {
                std::printf("Function %u is exported twice (%s and %s)\n", func_index, func.name.c_str(), name.c_str());
                return false;
            }
            // Entries keep the file's order, so exported_funcs[i] belongs to export record i.
            out_.exported_funcs[i] = func_index;
            func.name = std::move(name);
        }
        return true;
    }

    // Connects functions of this mod to events of its dependencies. Both indices are checked
    // before add_callback sees them.
    bool parse_callbacks(const Header& h) {
        if (!fits(h.num_callbacks, kCallbackRecordSize)) {
            std::printf("Failed to read callbacks (count: %zu)\n", static_cast<std::size_t>(h.num_callbacks));
            return false;
        }
        out_.callbacks.reserve(h.num_callbacks);
        for (std::size_t i = 0; i < h.num_callbacks; ++i, pos_ += kCallbackRecordSize) {
            const uint32_t dependency_event = word(pos_);
            const uint32_t func_index = word(pos_ + 4);
            if (dependency_event >= h.num_dependency_events) {
                std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                            "specified\n",
                            i, dependency_event, static_cast<std::size_t>(h.num_dependency_events));
                return false;
            }
            // The same pair of tests as for imports: the list can be shorter than the header's
            // count because parse_dependency_events skips some records.
            if (dependency_event >= out_.dependency_events.size()) {
                std::printf("Callback %zu is connected to dependency event %u, but only %zu distinct dependency "
                            "events exist\n",
                            i, dependency_event, out_.dependency_events.size());
                return false;
            }
            if (func_index >= out_.functions.size()) {
                std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", i, func_index,
                            out_.functions.size());
                return false;
            }
            if (!out_.add_callback(func_index, dependency_event)) {
                std::printf("Failed to add callback %zu\n", i);
                return false;
            }
        }
        return true;
    }

    // Reads the names of the events this mod declares itself. load_mod_binary adds their number to
    // the shared event count.
    bool parse_events(const Header& h) {
        if (!fits(h.num_events, kEventRecordSize)) {
            std::printf("Failed to read events (count: %zu)\n", static_cast<std::size_t>(h.num_events));
            return false;
        }
        out_.event_symbols.reserve(h.num_events);
        for (std::size_t i = 0; i < h.num_events; ++i, pos_ += kEventRecordSize) {
            const uint32_t start = word(pos_);
            const uint32_t size = word(pos_ + 4);
            if (!name_fits(start, size)) {
                std::printf("Event %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            i, start, size, strings_.size());
                return false;
            }
            out_.add_event_symbol(name_at(start, size));
        }
        return true;
    }

    // Reads the hooks that this mod puts on game functions. func_index is the mod's own function
    // and is checked here; the section and address of the hooked function are passed on as read.
    bool parse_hooks(const Header& h) {
        if (!fits(h.num_hooks, kHookRecordSize)) {
            std::printf("Failed to read hooks (count: %zu)\n", static_cast<std::size_t>(h.num_hooks));
            return false;
        }
        out_.hooks.reserve(h.num_hooks);
        for (std::size_t i = 0; i < h.num_hooks; ++i, pos_ += kHookRecordSize) {
            const ContextHook hook{word(pos_), word(pos_ + 4), word(pos_ + 8), word(pos_ + 12)};
            if (hook.func_index >= out_.functions.size()) {
                std::printf("Hook %zu uses function %u, but the symbol file only has %zu functions\n", i,
                            hook.func_index, out_.functions.size());
                return false;
            }
            out_.hooks.push_back(hook);
        }
        return true;
    }

    std::span<const uint8_t> data_;
    const SectionVromMap& sections_by_vrom_;
    DedarailerContext& out_;
    // Runs parallel to out_.functions: entry n is the length in words of function n. Both must
    // grow together, in read_functions.
    std::vector<uint32_t>& word_counts_;
    std::string_view strings_;
    // Offset of the next unread byte. It moves only after fits() has accepted the bytes it passes,
    // so it stays at or below data_.size().
    std::size_t pos_ = 0;
};

}  // namespace

// Checks the tag and version, parses the tables, then copies each function's words from the
// binary. The context is replaced at the start and emptied again on failure, so a caller never
// sees a half-read file, and anything it held before the call is lost.
ModSymbolsResult parse_mod_symbols(std::span<const uint8_t> syms, std::span<const uint8_t> binary,
                                   const SectionVromMap& sections_by_vrom, DedarailerContext& context) {
    context = DedarailerContext{};
    // Twelve bytes cover the 8-byte tag and the version word read next, so data too short for
    // both, empty data included, ends as NotASymbolFile.
    if (syms.size() < 12 || std::memcmp(syms.data(), "DEDASYMS", 8) != 0) return ModSymbolsResult::NotASymbolFile;
    if (le32(syms.data() + 8) != kModSymsVersion) return ModSymbolsResult::UnknownSymbolsVersion;

    std::vector<uint32_t> word_counts;
    if (!ModSymbolParser(syms, sections_by_vrom, context, word_counts).parse()) {
        context = DedarailerContext{};
        return ModSymbolsResult::CorruptSymbolsFile;
    }

    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        ContextFunction& func = context.functions[i];
        // 4ull makes the sum 64 bits wide, so a large count cannot wrap. The test comes before the
        // resize, so the words made for a function never exceed the size of the binary. A function
        // at 0x100 with 8 words needs a binary of at least 0x120 bytes.
        if (func.rom + 4ull * word_counts[i] > binary.size()) {
            context = DedarailerContext{};
            return ModSymbolsResult::FunctionOutOfBounds;
        }
        func.words.resize(word_counts[i]);
        // The words keep the byte order of the binary. A function of size 0 is valid and copies
        // nothing.
        if (word_counts[i] != 0) std::memcpy(func.words.data(), binary.data() + func.rom, 4ull * word_counts[i]);
    }
    return ModSymbolsResult::Good;
}

}  // namespace dedara::mods
