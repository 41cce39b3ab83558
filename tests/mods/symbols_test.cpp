// The symbol file reader: the format's tables into the symbol context, every refusal with
// its line, counts and indices taken from the file, and a seeded mutation run.
#include "dedara/mods/symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/byte_mutator.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"

namespace {

using namespace dedara::mods;
using testkit::ModSymsWriter;

// Keys are ROM addresses of game sections and values are their section indices. A relocation aimed
// at 0x1000 therefore comes out with target section 5, and an address that is not a key, such as
// 0x2000, is refused.
const SectionVromMap kGameSections = {{0x1000, 5}, {0xC00000, 2}};

// Pairs the result with the printed text so that a test can check the exact message as well as the
// refusal.
struct Parsed {
    ModSymbolsResult result;
    std::string out;  // what the reader printed
};

// The result is stored before the captured text is fetched, because fetching ends the capture.
// Googletest allows only one stdout capture at a time, so this must not be called while another
// one is open.
Parsed parse(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& binary, DedarailerContext& context) {
    testing::internal::CaptureStdout();
    const ModSymbolsResult result = parse_mod_symbols(syms, binary, kGameSections, context);
    return {result, testing::internal::GetCapturedStdout()};
}

// The context is dropped here, so this overload suits tests that look only at the result and the
// text. The default binary of 0x100 zero bytes is long enough for the small functions most tests
// declare.
Parsed parse(const ModSymsWriter& writer, const std::vector<uint8_t>& binary = std::vector<uint8_t>(0x100)) {
    DedarailerContext context;
    return parse(writer.bytes(), binary, context);
}

// A binary whose byte i is i.
std::vector<uint8_t> counting_binary(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

// Options are left out on purpose: parsing a bare header sets skip_call_addend_check, and the
// context still counts as empty. A container added to the context has to be added here too, or the
// refusal tests will not notice data left in it.
bool context_is_empty(const DedarailerContext& c) {
    return c.sections.empty() && c.functions.empty() && c.functions_by_vram.empty() && c.dependencies.empty() &&
           c.import_symbols.empty() && c.dependency_events.empty() && c.replacements.empty() && c.hooks.empty() &&
           c.exported_funcs.empty() && c.callbacks.empty() && c.event_symbols.empty() &&
           c.reference_symbols_by_name.empty() && c.rom.empty();
}

TEST(ModSymbols, EmptyFileParsesAndOneByteMoreDoesNot) {
    DedarailerContext context;
    const std::vector<uint8_t> empty = ModSymsWriter().bytes();
    // The header alone is 52 bytes. Tests further down build on this number when they patch
    // section headers by offset.
    ASSERT_EQ(empty.size(), 52u);
    EXPECT_EQ(parse(empty, {}, context).result, ModSymbolsResult::Good);
    EXPECT_TRUE(context_is_empty(context));
    EXPECT_TRUE(context.options.skip_call_addend_check);
    EXPECT_FALSE(context.options.all_reference_sections_relocatable);

    // With every count at zero the file has to end with the header, so a 53rd byte is refused, and
    // without a message.
    const Parsed longer = parse(ModSymsWriter().append({0}), {});
    EXPECT_EQ(longer.result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_EQ(longer.out, "");
}

TEST(ModSymbols, NotASymbolFileAndOtherVersions) {
    DedarailerContext context;
    EXPECT_EQ(parse({}, {}, context).result, ModSymbolsResult::NotASymbolFile);
    std::vector<uint8_t> magic_only = ModSymsWriter().bytes();
    // Eleven bytes hold the eight of the magic but only three of the version's four, so the file
    // is not recognised at all, although the magic is right.
    magic_only.resize(11);
    EXPECT_EQ(parse(magic_only, {}, context).result, ModSymbolsResult::NotASymbolFile);
    EXPECT_EQ(parse(ModSymsWriter().magic("DEDASYMZ")).result, ModSymbolsResult::NotASymbolFile);
    EXPECT_EQ(parse(ModSymsWriter().version(2)).result, ModSymbolsResult::UnknownSymbolsVersion);
    EXPECT_EQ(parse(ModSymsWriter().version(0)).result, ModSymbolsResult::UnknownSymbolsVersion);
    // Twelve bytes name the file and its version; the header is short.
    std::vector<uint8_t> twelve = ModSymsWriter().bytes();
    twelve.resize(12);
    EXPECT_EQ(parse(twelve, {}, context).result, ModSymbolsResult::CorruptSymbolsFile);
}

TEST(ModSymbols, FillsTheContext) {
    ModSymsWriter w;
    // ROM 0x00 to 0x20, loaded at 0x80400000, with 0x10 bytes of bss. The section is filled in
    // completely before the next call to section(), so the test does not depend on this reference
    // outliving that call.
    ModSymsWriter::Section& s0 = w.section(0x00, 0x80400000, 0x20, 0x10);
    // Offsets count from the section's start. The second function covers 0x8 to 0x20, which is
    // 0x18 bytes or six words.
    s0.funcs = {{0x0, 0x8}, {0x8, 0x18}};
    // The third value depends on the target: for a local or game section it is an offset into that
    // section, for an import or dependency event it is a symbol index. The expected table below
    // shows it landing in target_offset or symbol_index, with the other one zero.
    s0.relocs = {{0x4, 0x1002, 0x10, ModSymsWriter::local_section(1)},  // only the type's low byte counts
                 {0x8, 4, 3, ModSymsWriter::kTargetImport},
                 {0xC, 4, 1, ModSymsWriter::kTargetDependencyEvent},
                 {0x10, 5, 0x40, 0x1000}};
    // Flags of 3 set both low bits, fixed address and globally loaded, which are accepted only
    // together.
    ModSymsWriter::Section& s1 = w.section(0x20, 0x80500000, 0x10, 0, 3);
    // Function indices run on across sections, so this one is function 2 for the exports,
    // callbacks and hooks below.
    s1.funcs = {{0x4, 0x4}};
    // The three names differ, so their indices 0, 1 and 2 are the same in the file and in the
    // context. A repeated name would shift the later ones.
    w.dependency("*").dependency(".").dependency("other");
    w.import("dedara_alloc", 0).import("helper", 2);
    w.dependency_event("frame", 0).dependency_event("ready", 2);
    w.replacement(1, 0x1000, 0x80000400, 1);
    w.export_func(0, "first").export_func(2, "third");
    // The dependency event comes first and the function second: event 1 is "ready", function 2 is
    // the one in the second section.
    w.callback(1, 2);
    w.event("on_start").event("on_end");
    w.hook(2, 0xC00000, 0x8000F960, 1);

    // 0x30 bytes is exactly the end of the second section, 0x20 plus 0x10.
    const std::vector<uint8_t> binary = counting_binary(0x30);
    DedarailerContext c;
    // This has to be an ASSERT, as do the size checks below: the lines after them index into the
    // containers, which a refused file leaves empty.
    ASSERT_EQ(parse(w.bytes(), binary, c).result, ModSymbolsResult::Good);

    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_EQ(c.sections[0].name, "mod_section_0");
    EXPECT_EQ(c.sections[1].name, "mod_section_1");
    EXPECT_EQ(c.sections[0].ram_addr, 0x80400000u);
    EXPECT_EQ(c.sections[0].bss_size, 0x10u);
    EXPECT_TRUE(c.sections[0].relocatable);
    EXPECT_FALSE(c.sections[0].fixed_address);
    EXPECT_TRUE(c.sections[1].fixed_address && c.sections[1].globally_loaded && c.sections[1].relocatable);

    ASSERT_EQ(c.functions.size(), 3u);
    EXPECT_EQ(c.functions[1].vram, 0x80400008u);
    // A function's ROM address is its section's ROM address plus its offset: 0x00 + 0x8 here, and
    // 0x20 + 0x4 = 0x24 for function 2.
    EXPECT_EQ(c.functions[1].rom, 0x08u);
    EXPECT_EQ(c.functions[2].vram, 0x80500004u);
    EXPECT_EQ(c.functions[2].rom, 0x24u);
    EXPECT_EQ(c.functions[2].section_index, 1);
    ASSERT_EQ(c.functions[1].words.size(), 6u);
    // Copied as stored: the first word of function 1 holds the binary's bytes 8 to 11.
    EXPECT_EQ(c.functions[1].words[0], 0x0B0A0908u);
    // The value is a list of function indices, so one address can stand for several functions.
    EXPECT_EQ(c.functions_by_vram.at(0x80500004), std::vector<std::size_t>{2});
    EXPECT_EQ(c.section_functions[0], (std::vector<std::size_t>{0, 1}));
    // Function names come from the export table. Function 1 is not exported, so its name stays
    // empty.
    EXPECT_EQ(c.functions[0].name, "first");
    EXPECT_EQ(c.functions[1].name, "");
    EXPECT_EQ(c.exported_funcs, (std::vector<std::size_t>{0, 2}));

    // Every field of both section headers.
    EXPECT_EQ(c.sections[0].rom_addr, 0x00u);
    EXPECT_EQ(c.sections[0].size, 0x20u);
    EXPECT_EQ(c.sections[1].rom_addr, 0x20u);
    EXPECT_EQ(c.sections[1].ram_addr, 0x80500000u);
    EXPECT_EQ(c.sections[1].size, 0x10u);
    EXPECT_EQ(c.sections[1].bss_size, 0u);
    EXPECT_TRUE(c.sections[1].relocs.empty());

    // Every field of every relocation.
    const auto& r = c.sections[0].relocs;
    ASSERT_EQ(r.size(), 4u);
    // One row per relocation, in file order. The address is the section's load address plus the
    // relocation's offset, for example 0x80400000 + 0x4. Only the target inside the mod's own
    // sections has reference set to false.
    const struct {
        uint32_t vram, target_offset, symbol_index;
        uint16_t target_section;
        RelocType type;
        bool reference;
    } relocs[] = {
        {0x80400004u, 0x10, 0, 1, RelocType::Word32, false},  // local section 1
        {0x80400008u, 0, 3, kSectionImport, RelocType::Jump26, true},
        {0x8040000Cu, 0, 1, kSectionEvent, RelocType::Jump26, true},
        {0x80400010u, 0x40, 0, 5, RelocType::Hi16, true},  // the game section at ROM 0x1000
    };
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(r[j].vram, relocs[j].vram);
        EXPECT_EQ(r[j].target_offset, relocs[j].target_offset);
        EXPECT_EQ(r[j].symbol_index, relocs[j].symbol_index);
        EXPECT_EQ(r[j].target_section, relocs[j].target_section);
        EXPECT_EQ(r[j].type, relocs[j].type);
        EXPECT_EQ(r[j].reference_symbol, relocs[j].reference);
    }

    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"*", ".", "other"}));
    ASSERT_EQ(c.import_symbols.size(), 2u);
    EXPECT_EQ(c.import_symbols[1].base.name, "helper");
    EXPECT_EQ(c.import_symbols[1].base.section_index, kSectionImport);
    EXPECT_EQ(c.import_symbols[1].dependency_index, 2u);
    // The outer index is the dependency and the inner value is the position in import_symbols, so
    // "helper" is found under dependency 2 as import 1.
    EXPECT_EQ(c.dependency_imports_by_name[2].at("helper"), 1u);
    ASSERT_EQ(c.dependency_events.size(), 2u);
    EXPECT_EQ(c.dependency_events[1].event_name, "ready");
    EXPECT_EQ(c.dependency_events_by_name[2].at("ready"), 1u);
    ASSERT_EQ(c.replacements.size(), 1u);
    EXPECT_EQ(c.replacements[0].func_index, 1u);
    // The section's ROM address is kept as written in the file. It is not turned into index 5, as
    // happens to a relocation's target.
    EXPECT_EQ(c.replacements[0].original_section_vrom, 0x1000u);
    EXPECT_EQ(c.replacements[0].original_vram, 0x80000400u);
    EXPECT_EQ(c.replacements[0].flags, 1u);
    ASSERT_EQ(c.callbacks.size(), 1u);
    EXPECT_EQ(c.callbacks[0].function_index, 2u);
    EXPECT_EQ(c.callbacks[0].dependency_event_index, 1u);
    ASSERT_EQ(c.event_symbols.size(), 2u);
    EXPECT_EQ(c.event_symbols[1].section_index, kSectionEvent);
    // Events are also entered by name, with their kind and their position in event_symbols, so
    // "on_end" resolves to event 1.
    EXPECT_EQ(c.reference_symbols_by_name.at("on_end").kind, SymbolKind::Event);
    EXPECT_EQ(c.reference_symbols_by_name.at("on_end").index, 1u);
    ASSERT_EQ(c.hooks.size(), 1u);
    EXPECT_EQ(c.hooks[0].func_index, 2u);
    EXPECT_EQ(c.hooks[0].original_section_vrom, 0xC00000u);
    EXPECT_EQ(c.hooks[0].original_vram, 0x8000F960u);
    EXPECT_EQ(c.hooks[0].flags, 1u);
}

// Bit 0 means fixed address and bit 1 globally loaded. Either one without the other is refused,
// each with its own message.
TEST(ModSymbols, SectionFlags) {
    const struct {
        uint32_t flags;
        ModSymbolsResult result;
        const char* line;
    } cases[] = {
        {0, ModSymbolsResult::Good, ""},
        {1, ModSymbolsResult::CorruptSymbolsFile,
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {2, ModSymbolsResult::CorruptSymbolsFile, "A globally loaded section must have a fixed address\n"},
        {3, ModSymbolsResult::Good, ""},
        {0xFFFFFFF3, ModSymbolsResult::Good, ""},  // other bits are not read
    };
    for (const auto& c : cases) {
        ModSymsWriter w;
        w.section(0, 0x80400000, 0x10, 0, c.flags);
        const Parsed p = parse(w);
        EXPECT_EQ(p.result, c.result) << c.flags;
        EXPECT_EQ(p.out, c.line) << c.flags;
    }
}

TEST(ModSymbols, RelocationTargets) {
    // Puts one relocation into section 0 of a file with the given number of sections, and returns
    // the outcome with the target section the reader worked out.
    auto target_of = [](uint32_t target, uint32_t sections) {
        ModSymsWriter w;
        w.section(0, 0x80400000, 0x10).relocs = {{0, 2, 0x8, target}};
        // Starts at 1 because section 0 already exists, so the argument is the total number of
        // sections.
        for (uint32_t i = 1; i < sections; ++i) w.section(0, 0x80500000, 0x10);
        DedarailerContext c;
        const Parsed p = parse(w.bytes(), std::vector<uint8_t>(0x10), c);
        // A refused file leaves no sections to index, so 0xFFFF stands in for the missing answer.
        return std::pair{p, c.sections.empty() ? uint16_t{0xFFFF} : c.sections[0].relocs[0].target_section};
    };
    EXPECT_EQ(target_of(0x80000001, 2).second, 1);
    EXPECT_EQ(target_of(0x80010000, 2).second, 0);  // only the low 16 bits name the section

    // With two sections the valid local indices are 0 and 1, so 2 is the first one outside. The
    // unused half of the pair needs a different name in the next binding, as both share this
    // scope.
    const auto [outside, _] = target_of(0x80000002, 2);
    EXPECT_EQ(outside.result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_EQ(outside.out, "Reloc 0 in section 0 references local section 2, but only 2 exist\n");

    const auto [unknown, __] = target_of(0x2000, 1);
    EXPECT_EQ(unknown.result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_EQ(unknown.out,
              "Reloc 0 in section 0 has a target section vrom (00002000) that doesn't match any original section\n");
}

TEST(ModSymbols, Exports) {
    ModSymsWriter twice;
    twice.section(0, 0x80400000, 0x10).funcs = {{0, 8}, {8, 8}};
    // Two different names for the same function: the index decides, and the message quotes both
    // names.
    twice.export_func(0, "a").export_func(0, "b");
    const Parsed p = parse(twice);
    EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_EQ(p.out, "Function 0 is exported twice (a and b)\n");

    ModSymsWriter one_name;
    one_name.section(0, 0x80400000, 0x10).funcs = {{0, 8}, {8, 8}};
    // The reverse case is allowed: two functions may be exported under one name, and both are
    // listed.
    one_name.export_func(0, "same").export_func(1, "same");
    DedarailerContext c;
    EXPECT_EQ(parse(one_name.bytes(), std::vector<uint8_t>(0x10), c).result, ModSymbolsResult::Good);
    EXPECT_EQ(c.exported_funcs, (std::vector<std::size_t>{0, 1}));

    ModSymsWriter no_func;
    no_func.section(0, 0x80400000, 0x10).funcs = {{0, 8}};
    no_func.export_func(1, "x");
    EXPECT_EQ(parse(no_func).out, "Export 0 has a function index of 1, but the symbol file only has 1 functions\n");

    // A name past the string data (padded to whole words) refuses the file, even as the last
    // record of all; the first of the two exports was fine.
    for (const uint32_t start : {7u, 6u}) {
        ModSymsWriter names;
        names.section(0, 0x80400000, 0x10).funcs = {{0, 8}, {8, 8}};
        // "abcd" takes bytes 0 to 3 and "ok" bytes 4 and 5, then two zero bytes pad the data to 8.
        // A two-byte name at 6 ends exactly at 8 and is read; one at 7 would end at 9.
        names.name("abcd");
        names.export_func(0, "ok").raw_export(1, {start, 2});
        DedarailerContext context;
        const Parsed p = parse(names.bytes(), std::vector<uint8_t>(0x10), context);
        if (start == 6) {
            EXPECT_EQ(p.result, ModSymbolsResult::Good);
            // The name is the two padding bytes themselves. The expected string needs an explicit
            // length, since a literal would be cut at its first zero.
            EXPECT_EQ(context.functions[1].name, std::string(2, '\0'));
            continue;
        }
        EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolsFile);
        EXPECT_EQ(p.out,
                  "Export 1 has a name start of 7 and size of 2, which extend beyond the string data's total size of "
                  "8\n");
        EXPECT_TRUE(context_is_empty(context));
    }
}

TEST(ModSymbols, RepeatedDependencyShiftsLaterIndices) {
    ModSymsWriter w;
    // The header counts four dependencies, but the second "a" is dropped and three are kept.
    w.dependency("a").dependency("b").dependency("a").dependency("c");
    // Indices refer to the kept list, so 2 means "c" here, although the third entry in the file is
    // "a".
    w.import("from_c", 2);
    DedarailerContext c;
    ASSERT_EQ(parse(w.bytes(), {}, c).result, ModSymbolsResult::Good);
    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c.dependencies_by_name.at("c"), 2u);
    EXPECT_EQ(c.dependencies[c.import_symbols[0].dependency_index], "c");

    // Index 3 is below the header's count but past the dependencies held.
    ModSymsWriter past;
    past.dependency("a").dependency("b").dependency("a").dependency("c");
    // In the file's own table entry 3 is "c". It passes the check against the header's count of 4
    // and is caught by the second check, against the 3 kept.
    past.import("lost", 3);
    const Parsed p = parse(past);
    EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_EQ(p.out, "Import 0 belongs to dependency 3, but only 3 distinct dependencies exist\n");
}

TEST(ModSymbols, AlignmentOfFunctions) {
    const struct {
        uint32_t section_rom, offset, size;
        const char* line;
    } cases[] = {
        {0x0, 0x2, 0x8, "Function 0 in section 0 file offset is not a multiple of 4\n"},
        {0x2, 0x2, 0x8, ""},  // the sum is what counts
        {0x0, 0x4, 0x6, "Function 0 in section 0 size is not a multiple of 4\n"},
    };
    for (const auto& c : cases) {
        ModSymsWriter w;
        // The sum of section ROM address and offset must be a multiple of 4: 0x0 + 0x2 fails, 0x2
        // + 0x2 passes. The size is checked separately.
        w.section(c.section_rom, 0x80400000, 0x20).funcs = {{c.offset, c.size}};
        const Parsed p = parse(w);
        EXPECT_EQ(p.out, c.line) << c.offset << " " << c.size;
        // An empty expected line doubles as the sign that the file must be accepted.
        EXPECT_EQ(p.result, *c.line ? ModSymbolsResult::CorruptSymbolsFile : ModSymbolsResult::Good);
    }

    ModSymsWriter strings;
    // The header claims 6 bytes and 6 are really there, so only the alignment rule can refuse this
    // file.
    strings.count_override(ModSymsWriter::StringDataSize, 6).append(std::vector<uint8_t>(6));
    EXPECT_EQ(parse(strings).out, "String data size of 6 is not a multiple of 4\n");
}

TEST(ModSymbols, FunctionOutsideTheBinaryLeavesTheContextEmpty) {
    ModSymsWriter w;
    // The second function ends at 0x10 + 0x8 + 0x10 = 0x28. The first ends at 0x18 and fits in
    // both binaries, so a binary of 0x27 bytes is refused for a single missing byte of the second
    // one.
    w.section(0x10, 0x80400000, 0x20).funcs = {{0x0, 0x8}, {0x8, 0x10}};
    w.event("e");
    DedarailerContext c;
    EXPECT_EQ(parse(w.bytes(), std::vector<uint8_t>(0x27), c).result, ModSymbolsResult::FunctionOutOfBounds);
    EXPECT_TRUE(context_is_empty(c));
    EXPECT_EQ(parse(w.bytes(), std::vector<uint8_t>(0x28), c).result, ModSymbolsResult::Good);
    EXPECT_FALSE(context_is_empty(c));
    // A failed parse empties what an earlier one filled.
    EXPECT_EQ(parse(ModSymsWriter().version(7).bytes(), {}, c).result, ModSymbolsResult::UnknownSymbolsVersion);
    EXPECT_TRUE(context_is_empty(c));
}

TEST(ModSymbols, NamesOutsideTheStringData) {
    // A name that ends with the string data is read whole.
    ModSymsWriter last;
    last.name("abcd");
    last.raw_dependency({1, 3});
    DedarailerContext context;
    EXPECT_EQ(parse(last.bytes(), std::vector<uint8_t>(0x100), context).result, ModSymbolsResult::Good);
    ASSERT_EQ(context.dependencies.size(), 1u);
    EXPECT_EQ(context.dependencies[0], "bcd");

    ModSymsWriter dep;
    dep.name("abcd");
    // 2 + 3 = 5 is one past the four bytes of string data.
    dep.raw_dependency({2, 3});
    EXPECT_EQ(parse(dep).out,
              "Dependency 0 has a name start of 2 and size of 3, which extend beyond the string data's total size of 4\n");

    ModSymsWriter wrap;
    wrap.name("abcd");
    // Added in 32 bits, 0xFFFFFFFF + 2 gives 1, which would look as if it lay inside the 8 bytes.
    // The dependency is there to make index 0 valid, so that only the name can be at fault.
    wrap.dependency("x").raw_import({0xFFFFFFFF, 2}, 0);  // start + size wraps in 32 bits
    EXPECT_EQ(parse(wrap).out,
              "Import 0 has a name start of 4294967295 and size of 2, which extend beyond the string data's total size "
              "of 8\n");
}

// Indices the format itself leaves unbounded are refused before anything uses them.
TEST(ModSymbols, IndicesPastWhatTheFileHolds) {
    // Each writer is built by a lambda that is called on the spot. Its return type is deduced as a
    // value, so the writer is copied out before the local one goes away.
    const struct {
        const char* name;
        ModSymsWriter writer;
        const char* line;
    } cases[] = {
        {"replacement function",
         [] {
             ModSymsWriter w;
             w.section(0, 0x80400000, 0x10).funcs = {{0, 8}};
             return w.replacement(1, 0x1000, 0x80000400);
         }(),
         "Replacement 0 uses function 1, but the symbol file only has 1 functions\n"},
        {"hook function",
         [] {
             ModSymsWriter w;
             return w.hook(0, 0x1000, 0x80000400);
         }(),
         "Hook 0 uses function 0, but the symbol file only has 0 functions\n"},
        {"callback on a skipped dependency event",
         [] {
             ModSymsWriter w;
             w.section(0, 0x80400000, 0x10).funcs = {{0, 8}};
             // The event names dependency 4 of 1, which drops the event but does not refuse the
             // file. The header still counts one event, so the callback passes the first check and
             // fails the second, against the events actually kept.
             return w.dependency("a").dependency_event("gone", 4).callback(0, 0);
         }(),
         "Callback 0 is connected to dependency event 0, but only 0 distinct dependency events exist\n"},
        {"callback past the header's count",
         [] {
             ModSymsWriter w;
             w.section(0, 0x80400000, 0x10).funcs = {{0, 8}};
             // Index 1 already fails against the header's count of one event, so the message
             // differs from that of a dropped event.
             return w.dependency("a").dependency_event("x", 0).callback(1, 0);
         }(),
         "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n"},
        {"callback function",
         [] {
             ModSymsWriter w;
             // The event index is valid, which leaves the function index as the only fault.
             return w.dependency("a").dependency_event("x", 0).callback(0, 0);
         }(),
         "Callback 0 uses function 0, but only 0 functions were specified\n"},
        {"import past the header's count",
         [] {
             ModSymsWriter w;
             return w.dependency("a").import("f", 1);
         }(),
         "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.writer);
        EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolsFile) << c.name;
        EXPECT_EQ(p.out, c.line) << c.name;
    }
}

TEST(ModSymbols, HugeCountsAreRefusedWithoutAllocating) {
    // An empty line means the refusal prints nothing, as for the section count and the string data
    // size.
    const struct {
        ModSymsWriter::HeaderField field;
        const char* line;
    } cases[] = {
        {ModSymsWriter::NumSections, ""},
        {ModSymsWriter::NumDependencies, "Failed to read dependencies (count: 4294967295)\n"},
        {ModSymsWriter::NumImports, "Failed to read imports (count: 4294967295)\n"},
        {ModSymsWriter::NumDependencyEvents, "Failed to read dependency events (count: 4294967295)\n"},
        {ModSymsWriter::NumReplacements, "Failed to read replacements (count: 4294967295)\n"},
        {ModSymsWriter::NumExports, "Failed to read exports (count: 4294967295)\n"},
        {ModSymsWriter::NumCallbacks, "Failed to read callbacks (count: 4294967295)\n"},
        {ModSymsWriter::NumEvents, "Failed to read events (count: 4294967295)\n"},
        {ModSymsWriter::NumHooks, "Failed to read hooks (count: 4294967295)\n"},
        {ModSymsWriter::StringDataSize, ""},
    };
    for (const auto& c : cases) {
        ModSymsWriter w;
        // The string data size must be a multiple of 4, so it gets the largest 32-bit one.
        // 0xFFFFFFFF would be odd and could be refused for its alignment instead of its size.
        w.count_override(c.field, c.field == ModSymsWriter::StringDataSize ? 0xFFFFFFFC : 0xFFFFFFFF);
        // The watch also sees what parse() itself allocates, the file's bytes and the 0x100-byte
        // binary, so the limit of 4096 has to leave room for these.
        testkit::AllocationWatch::reset();
        const Parsed p = parse(w);
        EXPECT_LT(testkit::AllocationWatch::largest(), 4096u) << c.field;
        EXPECT_EQ(p.result, ModSymbolsResult::CorruptSymbolsFile) << c.field;
        EXPECT_EQ(p.out, c.line) << c.field;
    }

    // Per section: functions and relocations, and a function of 0xFFFFFFFC bytes.
    ModSymsWriter funcs;
    funcs.section(0, 0x80400000, 0x10);
    std::vector<uint8_t> bytes = funcs.bytes();
    // Skips the 52-byte file header; a section header holds its function count at byte 20 and its
    // relocation count at byte 24.
    for (std::size_t at : {52u + 20u, 52u + 24u}) {
        std::vector<uint8_t> damaged = bytes;
        // Four 0xFF bytes make the count 0xFFFFFFFF. These two messages print it as a signed
        // number, hence -1 and not 4294967295.
        std::memset(damaged.data() + at, 0xFF, 4);
        DedarailerContext c;
        testkit::AllocationWatch::reset();
        const Parsed p = parse(damaged, {}, c);
        EXPECT_LT(testkit::AllocationWatch::largest(), 4096u);
        EXPECT_EQ(p.out, at == 72 ? "Failed to read funcs (count: -1)\n" : "Failed to read relocs (count: -1)\n");
    }
    // Two section headers (56 bytes) fit at first, but after the first one's function
    // (8 bytes) only 20 are left for the second header.
    ModSymsWriter two;
    two.section(0, 0x80400000, 0x10).funcs = {{0, 8}};
    two.section(0x10, 0x80500000, 0x10);
    const std::vector<uint8_t> whole = two.bytes();
    // Pins the layout the cut relies on: file header, section header, one function, section
    // header, 116 bytes in all. Removing 8 leaves 108, which is 52 plus exactly two section
    // headers.
    ASSERT_EQ(whole.size(), 52u + 28 + 8 + 28);
    // A new vector is built because shrinking the old one would keep the cut bytes in its memory,
    // where reading too far would go unnoticed.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 8);  // no room past its end
    DedarailerContext cut_context;
    EXPECT_EQ(parse(cut, std::vector<uint8_t>(0x20), cut_context).result, ModSymbolsResult::CorruptSymbolsFile);
    EXPECT_TRUE(context_is_empty(cut_context));

    ModSymsWriter big;
    // The size is a multiple of 4, so it gets past the alignment check and has to be stopped by
    // the comparison with the binary.
    big.section(0, 0x80400000, 0x10).funcs = {{0, 0xFFFFFFFC}};
    testkit::AllocationWatch::reset();
    EXPECT_EQ(parse(big).result, ModSymbolsResult::FunctionOutOfBounds);
    EXPECT_LT(testkit::AllocationWatch::largest(), 4096u);
}

// Whatever the damage, the reader ends in one of its results, leaves the context empty on
// a refusal, allocates nothing the file cannot back, and does not crash.
TEST(ModSymbols, SeededMutations) {
    ModSymsWriter w;
    ModSymsWriter::Section& s0 = w.section(0x00, 0x80400000, 0x20, 0x10);
    s0.funcs = {{0x0, 0x8}, {0x8, 0x18}};
    s0.relocs = {{0x4, 2, 0x10, ModSymsWriter::local_section(1)},
                 {0x8, 4, 1, ModSymsWriter::kTargetImport},
                 {0xC, 4, 0, ModSymsWriter::kTargetDependencyEvent},
                 {0x10, 5, 0x40, 0x1000}};
    w.section(0x20, 0x80500000, 0x10, 0, 3).funcs = {{0x4, 0x4}};
    // The repeated "*" makes even the undamaged file go through the dropping of duplicates.
    w.dependency("*").dependency(".").dependency("other").dependency("*");
    w.import("dedara_alloc", 0).import("helper", 2);
    w.dependency_event("frame", 0).dependency_event("ready", 2);
    w.replacement(1, 0x1000, 0x80000400, 1);
    w.export_func(0, "first").export_func(2, "third");
    w.callback(1, 2);
    w.event("on_start").event("on_end");
    w.hook(0, 0xC00000, 0x8000F960, 1).hook(1, 0x1000, 0x80000400);
    const std::vector<uint8_t> original = w.bytes();
    const std::vector<uint8_t> binary = counting_binary(0x30);

    // A fixed seed gives the same damaged files on every run, so a failure can be repeated.
    constexpr uint64_t kSeed = 0x6D6F6473796D7331ull;
    constexpr int kRuns = 3000;
    testkit::ByteMutator mutator(kSeed);
    int good = 0;
    // One capture spans the whole loop and keeps the refusal messages out of the test log. The
    // loop therefore calls the reader directly, since parse() would try to open a second capture.
    testing::internal::CaptureStdout();
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<uint8_t> bytes = mutator.mutate(original, run % 2 == 0);
        DedarailerContext c;
        // Reset after the mutation, so that the damaged copy itself does not count against the
        // reader.
        testkit::AllocationWatch::reset();
        const ModSymbolsResult result = parse_mod_symbols(bytes, binary, kGameSections, c);
        // The limit grows with the file: 100 bytes allow a single allocation of 64 * 100 + 4096 =
        // 10496 bytes. A count that the file cannot back would go far beyond that.
        ASSERT_LE(testkit::AllocationWatch::largest(), 64 * bytes.size() + 4096) << "run " << run;
        if (result == ModSymbolsResult::Good) {
            ++good;
            // An accepted function must lie wholly inside the binary. The 4ull makes the sum 64
            // bits wide, so a huge ROM address cannot wrap round and pass.
            for (const ContextFunction& f : c.functions) ASSERT_LE(f.rom + 4ull * f.words.size(), binary.size());
        } else {
            ASSERT_TRUE(context_is_empty(c)) << "run " << run;
        }
    }
    testing::internal::GetCapturedStdout();
    // If no damaged file were accepted, the bounds check on functions would never have run and the
    // test would prove less than it seems to.
    EXPECT_GT(good, 0);
}

}  // namespace
