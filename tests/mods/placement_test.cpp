// Placing a code mod in RDRAM: sections with their bss behind one another, word
// relocations inside the mod, fixed-address sections, the name maps, events and hook
// slots, and every refusal before a byte is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "dedara/mods/entry.h"
#include "dedara/mods/open.h"
#include "dedara/mods/symbols.h"
#include "testkit/byte_mutator.h"
#include "testkit/mod_package.h"
#include "testkit/mod_symbols.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara::mods;
using testkit::ModSymsWriter;

// The two keys are the ROM addresses that the hooks and the one game relocation below refer to. No
// test checks the values 5 and 2 directly.
const SectionVromMap kGameSections = {{0x1000, 5}, {0xC00000, 2}};
// 0x81000000 is above the int32_t maximum, so the constant is negative. Expected addresses are
// therefore compared in unsigned form.
constexpr int32_t kLoadAddress = static_cast<int32_t>(0x81000000u);

// A binary whose byte i is 0x40 + i.
std::vector<uint8_t> binary_of(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    // The cast wraps after 0xC0 bytes, so byte 0x100 of a larger binary is 0x40 again.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0x40 + i);
    return bytes;
}

std::string as_text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Both deques grow only at the end, which leaves existing elements where they are, so a ModEntry&
// from add_mod stays valid after later calls. entries_ is declared after images_ and tables_ and
// is therefore destroyed first, before the images and tables its entries were built from.
class ModPlacementTest : public testkit::RdramTest {
protected:
    // An entry over a package in memory holding the given files (absent when not given).
    ModEntry& add_mod(const std::vector<uint8_t>* syms, const std::vector<uint8_t>* binary,
                      std::vector<std::string> manifest_dependencies = {}) {
        testkit::PackageFiles files;
        if (syms) files.push_back({"mod_syms.bin", as_text(*syms)});
        if (binary) files.push_back({"mod_binary.bin", as_text(*binary)});
        // Keeps the archive from having no members at all, so that the case with neither file
        // still opens as a package and reaches placement.
        if (files.empty()) files.push_back({"readme.txt", "x"});
        images_.push_back(testkit::zip_image(files));
        ModManifest manifest;
        // Counted before the entry is added, so the ids within one test are mod0, mod1 and so on.
        manifest.mod_id = "mod" + std::to_string(entries_.size());
        for (const std::string& id : manifest_dependencies) {
            // The index is taken before the push_back below, so it is the position the dependency
            // is about to get: 0 for the first id, 1 for the second.
            manifest.dependencies_by_id.emplace(id, manifest.dependencies.size());
            manifest.dependencies.push_back({id, {}, false});
        }
        ModOpenStatus status = ModOpenStatus::Good;
        // The handle has to be in the manifest before the manifest is moved into the entry below.
        // The status is checked with EXPECT because gtest's ASSERT macros need a function
        // returning void.
        manifest.file_handle = std::make_unique<ZipModFileHandle>(images_.back(), status);
        EXPECT_EQ(status, ModOpenStatus::Good);
        entries_.emplace_back(tables_.content_types, std::move(manifest), dedara::config::Config::Config_for_mod(),
                              std::vector<std::size_t>{}, std::vector<std::size_t>{}, std::vector<uint8_t>{});
        return entries_.back();
    }

    // Runs one placement against the shared tables and RDRAM, with standard output captured and
    // dropped. The tables carry over between calls in a test, so event counts and hook slots add
    // up, while used_ reports the latest placement.
    CodeModStatus place(ModEntry& mod, int32_t address = kLoadAddress, bool hooks = true) {
        testing::internal::CaptureStdout();
        const CodeModStatus status = load_mod_binary(tables_, rdram_, kGameSections, mod, address, hooks, used_);
        testing::internal::GetCapturedStdout();
        return status;
    }

    // RDRAM keeps each big-endian guest word as a little-endian host word, so a guest byte lies at
    // its offset with the low two bits flipped: 0x81000001 is read from host offset 0x1000002.
    uint8_t byte_at(uint32_t address) const { return rdram_[(address - 0x80000000u) ^ 3]; }
    // A whole aligned word needs no flip: guest bytes 4C 4D 4E 4F read back as 0x4C4D4E4F. The
    // address must be a multiple of 4.
    uint32_t word_at(uint32_t address) const {
        uint32_t w;
        std::memcpy(&w, rdram_ + (address - 0x80000000u), 4);
        return w;
    }
    // Works on host offsets without the flip of byte_at, so it covers exactly the named guest
    // bytes only when address and size are multiples of 4. untouched has the same limit.
    void fill(uint32_t address, std::size_t size, uint8_t value) {
        std::memset(rdram_ + (address - 0x80000000u), value, size);
    }
    bool untouched(uint32_t address, std::size_t size, uint8_t value) const {
        for (std::size_t i = 0; i < size; ++i) {
            if (rdram_[address - 0x80000000u + i] != value) return false;
        }
        return true;
    }

    ModTables tables_;
    std::deque<std::vector<uint8_t>> images_;
    std::deque<ModEntry> entries_;
    // Starts at a value no test expects, so a placement that leaves it unset cannot pass, even
    // where the expected size is 0.
    uint32_t used_ = 0xDEAD;
};

TEST_F(ModPlacementTest, SectionWithBss) {
    ModSymsWriter w;
    w.section(0x0, 0x80400000, 0x10, 0x8).funcs = {{0x0, 0x10}};
    const std::vector<uint8_t> syms = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x10);
    ModEntry& mod = add_mod(&syms, &binary);
    // The background differs from both the contents and zero, so cleared bss can be told from
    // memory that was never written.
    fill(0x81000000, 0x40, 0xAA);

    ASSERT_EQ(place(mod), CodeModStatus::Good);
    EXPECT_EQ(used_, 0x420u);  // 0x18 rounded up to 0x20, plus the gap
    EXPECT_EQ(mod.section_load_addresses, std::vector<uint32_t>{0x81000000});
    for (uint32_t i = 0; i < 0x10; ++i) EXPECT_EQ(byte_at(0x81000000 + i), 0x40 + i) << i;
    for (uint32_t i = 0x10; i < 0x18; ++i) EXPECT_EQ(byte_at(0x81000000 + i), 0) << i;
    // Clearing stops at the real end, 0x10 + 0x8 = 0x18. The padding up to 0x20 counts as used but
    // is not written.
    EXPECT_EQ(byte_at(0x81000018), 0xAA);
    // The code image stays with the context for translation, with the options for mod code.
    EXPECT_EQ(mod.recompiler_context->rom, binary);
    EXPECT_TRUE(mod.recompiler_context->options.all_reference_sections_relocatable);
    EXPECT_TRUE(mod.recompiler_context->options.skip_call_addend_check);
}

TEST_F(ModPlacementTest, SectionsFollowOneAnotherWithTheGap) {
    ModSymsWriter w;
    w.section(0x0, 0x80400000, 0x100);
    w.section(0x100, 0x80500000, 0x40);
    const std::vector<uint8_t> syms = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x140);
    ModEntry& mod = add_mod(&syms, &binary);

    ASSERT_EQ(place(mod), CodeModStatus::Good);
    // The second section starts at 0x100 + 0x400 = 0x500: the first one's size, already a multiple
    // of 0x10, plus the gap.
    EXPECT_EQ(mod.section_load_addresses, (std::vector<uint32_t>{0x81000000, 0x81000500}));
    EXPECT_EQ(byte_at(0x81000500), 0x40 + 0x100 % 256);
    // The gap also follows the last section, so the next mod can be placed at the load address
    // plus used_ and still keep its distance.
    EXPECT_EQ(used_, 0x500u + 0x40u + 0x400u);

    // A second mod starts where the first one ended.
    ModSymsWriter w2;
    w2.section(0x0, 0x80400000, 0x8);
    const std::vector<uint8_t> syms2 = w2.bytes();
    const std::vector<uint8_t> binary2 = binary_of(0x8);
    ModEntry& second = add_mod(&syms2, &binary2);
    // Saved because placing the second mod overwrites used_.
    const uint32_t first_used = used_;
    ASSERT_EQ(place(second, static_cast<int32_t>(0x81000000u + first_used)), CodeModStatus::Good);
    EXPECT_EQ(second.section_load_addresses, std::vector<uint32_t>{0x81000000u + first_used});
}

TEST_F(ModPlacementTest, WordRelocations) {
    // Section 0 holds, at offset 4, the link address of a label at offset 8 of section 1,
    // and at offset 8 the address of a game symbol.
    std::vector<uint8_t> binary = binary_of(0x30);
    // Written in big-endian order, as the mod's binary stores words: section 1's link address
    // 0x80500000 plus 8.
    const uint8_t link[] = {0x80, 0x50, 0x00, 0x08};
    const uint8_t game[] = {0x80, 0x00, 0x04, 0x40};
    std::memcpy(binary.data() + 4, link, 4);
    std::memcpy(binary.data() + 8, game, 4);
    ModSymsWriter w;
    // The fields are the offset in this section, the type, the target offset and the target
    // section. Type 2 is the whole-word type; type 5 on the last entry must leave its word alone.
    w.section(0x0, 0x80400000, 0x10).relocs = {{0x4, 2, 0x8, ModSymsWriter::local_section(1)},
                                               {0x8, 2, 0x40, 0x1000},
                                               {0xC, 5, 0x8, ModSymsWriter::local_section(1)}};
    // Section 1's last word points into section 0: the gap byte after it stays as it was.
    w.section(0x10, 0x80500000, 0x20).relocs = {{0x1C, 2, 0x0, ModSymsWriter::local_section(0)}};
    const std::vector<uint8_t> syms = w.bytes();
    ModEntry& mod = add_mod(&syms, &binary);
    fill(0x81000000, 0x500, 0xAA);

    ASSERT_EQ(place(mod), CodeModStatus::Good);
    // Section 0 takes 0x10 bytes and the gap 0x400, which puts section 1 at 0x81000410.
    ASSERT_EQ(mod.section_load_addresses[1], 0x81000410u);
    EXPECT_EQ(word_at(0x81000004), 0x81000418u);  // 0x80500008 moved by 0x81000410 - 0x80500000
    EXPECT_EQ(word_at(0x81000008), 0x80000440u);  // into the game: left for translation
    EXPECT_EQ(word_at(0x8100000C), 0x4C4D4E4Fu);  // other types are left too
    // The word is no real address, which shows that the target section's move is added to whatever
    // is stored: 0x6C6D6E6F becomes 0x6D2D6E6F. The move of the section holding the word plays no
    // part.
    EXPECT_EQ(word_at(0x8100042C), 0x6C6D6E6Fu + 0x00C00000u);  // moved by 0x81000000 - 0x80400000
    EXPECT_TRUE(untouched(0x81000430, 0x20, 0xAA));
}

// The writable RDRAM is [0x80000000, 0xA0000000): a section may start at its first byte and
// end at its last (the refusal one byte past is among the refusals below).
TEST_F(ModPlacementTest, SectionsMayTouchBothEndsOfTheWritableRdram) {
    // In the second case 0x9FFFFF00 + 0x80 + 0x80 is exactly 0xA0000000. The 0x400 gap would lie
    // past the end, so only contents and bss have to fit.
    const struct {
        uint32_t address;
        uint32_t size, bss;
    } cases[] = {{0x80000000u, 0x10, 0}, {0x9FFFFF00u, 0x80, 0x80}};
    for (const auto& c : cases) {
        ModSymsWriter w;
        w.section(0x0, 0x80400000, c.size, c.bss);
        const std::vector<uint8_t> syms = w.bytes();
        const std::vector<uint8_t> binary = binary_of(c.size);
        ModEntry& mod = add_mod(&syms, &binary);
        fill(c.address, c.size + c.bss, 0xAA);
        ASSERT_EQ(place(mod, static_cast<int32_t>(c.address)), CodeModStatus::Good) << std::hex << c.address;
        EXPECT_EQ(mod.section_load_addresses, std::vector<uint32_t>{c.address});
        EXPECT_EQ(byte_at(c.address), 0x40);
        EXPECT_EQ(byte_at(c.address + c.size - 1), 0x40 + c.size - 1);
        if (c.bss) {
            EXPECT_EQ(byte_at(c.address + c.size + c.bss - 1), 0);
        }
    }
}

TEST_F(ModPlacementTest, FixedAddressSection) {
    ModSymsWriter w;
    // With 3 as the last argument the section stays at its link address, whatever load address is
    // asked for.
    w.section(0x0, 0x80600000, 0x10, 0x10, 3);
    const std::vector<uint8_t> syms = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x10);
    ModEntry& mod = add_mod(&syms, &binary);
    fill(0x80600000, 0x20, 0xAA);
    fill(0x81000000, 0x20, 0xAA);

    ASSERT_EQ(place(mod), CodeModStatus::Good);
    EXPECT_EQ(mod.section_load_addresses, std::vector<uint32_t>{0x80600000});
    // A fixed section takes no room at the load address, not even the gap.
    EXPECT_EQ(used_, 0u);
    // Nothing is copied to the fixed address either, and its 0x10 bytes of bss are not cleared.
    EXPECT_TRUE(untouched(0x80600000, 0x20, 0xAA));
    EXPECT_TRUE(untouched(0x81000000, 0x20, 0xAA));
}

TEST_F(ModPlacementTest, MissingFiles) {
    const std::vector<uint8_t> syms = ModSymsWriter().bytes();
    const std::vector<uint8_t> binary = binary_of(4);
    EXPECT_EQ(place(add_mod(&syms, nullptr)), CodeModStatus::HasSymsButNoBinary);
    EXPECT_EQ(place(add_mod(nullptr, &binary)), CodeModStatus::HasBinaryButNoSyms);
    // A package with neither file is reported as a symbol failure, not as a mod without code.
    EXPECT_EQ(place(add_mod(nullptr, nullptr)), CodeModStatus::FailedToParseSyms);
    const std::vector<uint8_t> bad = ModSymsWriter().version(3).bytes();
    EXPECT_EQ(place(add_mod(&bad, &binary)), CodeModStatus::FailedToParseSyms);
}

TEST_F(ModPlacementTest, HooksNeedHooksAvailable) {
    ModSymsWriter w;
    w.section(0x0, 0x80400000, 0x10).funcs = {{0, 8}, {8, 8}};
    // The bytes are taken before the hooks are added, so both symbol files describe the same
    // section and functions and differ only in their hooks.
    const std::vector<uint8_t> plain = w.bytes();
    w.hook(0, 0xC00000, 0x8000F960, 1).hook(1, 0x1000, 0x80000400, 0).hook(0, 0xC00000, 0x8000F960, 3);
    const std::vector<uint8_t> hooked = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x10);

    EXPECT_EQ(place(add_mod(&plain, &binary), kLoadAddress, false), CodeModStatus::Good);
    EXPECT_EQ(place(add_mod(&hooked, &binary), kLoadAddress, false), CodeModStatus::HooksUnavailable);
    // A refused mod must leave no slots behind, or the numbering checked below would shift.
    EXPECT_EQ(tables_.hook_slot_indices.size(), 0u);

    // Slots are numbered in first-seen order; only bit 0 of the flags is part of the place.
    ASSERT_EQ(place(add_mod(&hooked, &binary)), CodeModStatus::Good);
    ModSymsWriter other;
    other.section(0x0, 0x80400000, 0x10).funcs = {{0, 8}};
    other.hook(0, 0x1000, 0x80000400, 0).hook(0, 0x1000, 0x80000400, 1);
    const std::vector<uint8_t> other_syms = other.bytes();
    ASSERT_EQ(place(add_mod(&other_syms, &binary)), CodeModStatus::Good);
    // Flags 1 and 3 share bit 0, so the first mod makes two slots from three hooks. The second mod
    // finds its flag 0 hook in slot 1 and adds only the last key, as slot 2.
    const std::vector<HookSlotKey> expected = {
        {0xC00000, 0x8000F960, true}, {0x1000, 0x80000400, false}, {0x1000, 0x80000400, true}};
    EXPECT_EQ(tables_.hook_slot_indices.keys, expected);
}

TEST_F(ModPlacementTest, DependenciesMustBeInTheManifest) {
    const std::vector<uint8_t> binary = binary_of(4);
    // The names * and . need no manifest entry; an ordinary id such as lib_mod does.
    const std::vector<uint8_t> own = ModSymsWriter().dependency("*").dependency(".").bytes();
    EXPECT_EQ(place(add_mod(&own, &binary)), CodeModStatus::Good);

    const std::vector<uint8_t> other = ModSymsWriter().dependency("*").dependency("lib_mod").bytes();
    EXPECT_EQ(place(add_mod(&other, &binary)), CodeModStatus::MissingDependencyInManifest);
    EXPECT_EQ(place(add_mod(&other, &binary, {"lib_mod"})), CodeModStatus::Good);
}

TEST_F(ModPlacementTest, NameMapsAndEvents) {
    ModSymsWriter w;
    w.section(0x0, 0x80400000, 0x10).funcs = {{0, 4}, {4, 4}, {8, 4}};
    w.export_func(1, "shared").export_func(0, "solo").export_func(2, "shared");
    w.event("start").event("stop");
    const std::vector<uint8_t> syms = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x10);
    ModEntry& mod = add_mod(&syms, &binary);
    // Starting from 3 separates the two numberings: the shared count goes to 5, while the mod's
    // own event indices still begin at 0.
    tables_.event_count = 3;

    ASSERT_EQ(place(mod), CodeModStatus::Good);
    EXPECT_EQ(mod.exports_by_name.at("shared"), 1u);  // the first export of a name keeps it
    EXPECT_EQ(mod.exports_by_name.at("solo"), 0u);
    EXPECT_EQ(mod.events_by_name.at("start"), 0u);
    EXPECT_EQ(mod.events_by_name.at("stop"), 1u);
    EXPECT_EQ(tables_.event_count, 5u);
}

// Bad sizes are refused before any byte is written.
TEST_F(ModPlacementTest, RefusedBeforeWriting) {
    const struct {
        const char* name;
        uint32_t binary_size;
        int32_t address;
        ModSymsWriter writer;
    } cases[] = {
        {"contents past the binary", 0x1F, kLoadAddress,
         [] {
             ModSymsWriter w;
             w.section(0x0, 0x80400000, 0x10);
             // This section ends at 0x20, one byte past the 0x1F byte binary. The section before
             // it fits, yet must not be written either.
             w.section(0x10, 0x80500000, 0x10);
             return w;
         }()},
        {"word relocation past its section", 0x20, kLoadAddress,
         [] {
             ModSymsWriter w;
             // A word at 0xE would end at 0x12, past the section's 0x10 bytes.
             w.section(0x0, 0x80400000, 0x10).relocs = {{0xE, 2, 0, ModSymsWriter::local_section(0)}};
             return w;
         }()},
        {"section past the writable RDRAM", 0x200, static_cast<int32_t>(0x9FFFFF00u),
         [] {
             ModSymsWriter w;
             // One byte too many: 0x9FFFFF00 + 0x80 + 0x81 = 0xA0000001. The binary is large
             // enough, so only the RDRAM bound can refuse it.
             w.section(0x0, 0x80400000, 0x80, 0x81);
             return w;
         }()},
        {"relocated word of a fixed section outside RDRAM", 0x20, kLoadAddress,
         [] {
             ModSymsWriter w;
             w.section(0x0, 0x80400000, 0x10);
             // The contents of a fixed section are not copied, but its relocated word would be
             // written in place, so that address needs its own check.
             w.section(0x0, 0xA0000000, 0x10, 0, 3).relocs = {{0x0, 2, 0, ModSymsWriter::local_section(0)}};
             return w;
         }()},
        {"load address below RDRAM", 0x20, 0x1000,
         [] {
             ModSymsWriter w;
             w.section(0x0, 0x80400000, 0x10);
             return w;
         }()},
        // Past the end, where the room left would come out negative.
        {"load address past the writable RDRAM", 0x20, static_cast<int32_t>(0xA0000010u),
         [] {
             ModSymsWriter w;
             w.section(0x0, 0x80400000, 0x10);
             return w;
         }()},
        {"relocated word of a fixed section past RDRAM", 0x20, kLoadAddress,
         [] {
             ModSymsWriter w;
             w.section(0x0, 0x80400000, 0x10);
             w.section(0x0, 0xA0000010, 0x10, 0, 3).relocs = {{0x4, 2, 0, ModSymsWriter::local_section(0)}};
             return w;
         }()},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> syms = c.writer.bytes();
        const std::vector<uint8_t> binary = binary_of(c.binary_size);
        ModEntry& mod = add_mod(&syms, &binary);
        const uint32_t asked = static_cast<uint32_t>(c.address);
        // Addresses outside the writable range cannot be filled, so those cases watch the usual
        // load address instead.
        const uint32_t at = asked >= 0x80000000u && asked < 0xA0000000u ? asked : kLoadAddress;
        // Cut off at the end of the writable range; for 0x9FFFFF00 exactly 0x100 bytes remain.
        const std::size_t span = std::min<std::size_t>(0x100, 0xA0000000u - at);
        fill(at, span, 0xAA);
        EXPECT_EQ(place(mod, c.address), CodeModStatus::FailedToParseSyms) << c.name;
        EXPECT_TRUE(untouched(at, span, 0xAA)) << c.name;
    }
}

// A package that serves its two files from memory.
class MemoryFiles final : public ModFileHandle {
public:
    MemoryFiles(std::vector<uint8_t> syms, std::vector<uint8_t> binary)
        : syms_(std::move(syms)), binary_(std::move(binary)) {}
    // An unknown name gives found = false and an empty vector, so an empty result alone does not
    // mean the file is absent.
    std::vector<uint8_t> read_file(const std::string& name, bool& found) const override {
        found = name == "mod_syms.bin" || name == "mod_binary.bin";
        return name == "mod_syms.bin" ? syms_ : name == "mod_binary.bin" ? binary_ : std::vector<uint8_t>{};
    }
    bool file_exists(const std::string& name) const override {
        bool found = false;
        // Asking read_file keeps one list of known names, at the cost of copying the bytes.
        read_file(name, found);
        return found;
    }

private:
    std::vector<uint8_t> syms_, binary_;
};

// Damaged symbol files through placement: every refusal leaves RDRAM as it was, and
// whatever is accepted is written inside the writable RDRAM.
TEST_F(ModPlacementTest, SeededMutations) {
    ModSymsWriter w;
    ModSymsWriter::Section& s0 = w.section(0x0, 0x80400000, 0x20, 0x10);
    s0.funcs = {{0x0, 0x8}, {0x8, 0x18}};
    s0.relocs = {{0x4, 2, 0x8, ModSymsWriter::local_section(1)}, {0x8, 2, 0x4, ModSymsWriter::local_section(2)}};
    w.section(0x20, 0x80500000, 0x20, 0x40).relocs = {{0x10, 2, 0x0, ModSymsWriter::local_section(0)}};
    // A fixed section with a word relocation, so that mutations also reach the check on words
    // patched at a fixed address.
    w.section(0x40, 0x80600000, 0x10, 0, 3).relocs = {{0x4, 2, 0x0, ModSymsWriter::local_section(1)}};
    w.dependency("*").dependency(".");
    w.export_func(0, "first").event("e").hook(1, 0x1000, 0x80000400, 1);
    const std::vector<uint8_t> original = w.bytes();
    const std::vector<uint8_t> binary = binary_of(0x50);

    constexpr uint64_t kSeed = 0x706C6163656D7431ull;
    constexpr int kRuns = 1500;
    constexpr std::size_t kWatched = 0x1000;
    testkit::ByteMutator mutator(kSeed);
    int good = 0;
    for (int run = 0; run < kRuns; ++run) {
        ModManifest manifest;
        manifest.file_handle = std::make_unique<MemoryFiles>(mutator.mutate(original, run % 2 == 0), binary);
        // The entry lives for one run only, but tables_ is shared by all the runs.
        ModEntry mod(tables_.content_types, std::move(manifest), dedara::config::Config::Config_for_mod(), {}, {}, {});
        // Filled again on each run, since an accepted mod may have written here.
        fill(0x81000000, kWatched, 0xAA);
        const CodeModStatus status = place(mod);
        if (status == CodeModStatus::Good) {
            ++good;
            // Every section gets a load address, fixed ones included, so the two lists keep the
            // same indices.
            ASSERT_EQ(mod.section_load_addresses.size(), mod.recompiler_context->sections.size());
        } else {
            // The statuses for a missing file are left out, because MemoryFiles serves both names.
            ASSERT_TRUE(status == CodeModStatus::FailedToParseSyms || status == CodeModStatus::HooksUnavailable ||
                        status == CodeModStatus::MissingDependencyInManifest)
                << "run " << run << " status " << static_cast<int>(status);
            ASSERT_TRUE(untouched(0x81000000, kWatched, 0xAA)) << "run " << run;
        }
    }
    // Without one accepted mutation the loop would have exercised refusals only.
    EXPECT_GT(good, 0);
}

}  // namespace
