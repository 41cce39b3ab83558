// Code sections, overlays and the function map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "testkit/testkit.h"

namespace {

using namespace dedara;

int g_last_called = -1;
template <int N>
void marker(uint8_t*, DedaraContext*) {
    g_last_called = N;
}

// A table shaped like the game's: boot, resident and two overlays sharing RAM.
struct GameLikeTable {
    FuncEntry boot[2] = {{marker<0>, 0x0, 0x40}, {marker<1>, 0x40, 0x80}};
    FuncEntry resident[2] = {{marker<10>, 0x0, 0x20}, {marker<11>, 0x100, 0}};  // 11: an OS replacement row
    FuncEntry front[2] = {{marker<20>, 0x0, 0x100}, {marker<21>, 0x2000, 0x40}};
    FuncEntry fight[2] = {{marker<30>, 0x0, 0x40}, {marker<31>, 0x20, 0x40}};
    SectionTableEntry sections[4] = {
        {0x1000, 0x80000400, 0x6EC0, boot, 2, nullptr, 0, 0},
        {0xC00000, 0x8000F960, 0x3A7A0, resident, 2, nullptr, 0, 1},
        {0xC3A7A0, 0x801ACB20, 0xE8B40, front, 2, nullptr, 0, 2},
        {0xD232E0, 0x801AD900, 0x259C0, fight, 2, nullptr, 0, 3},
    };
    int32_t by_overlay[1] = {-1};

    void install() {
        register_code_sections(SectionTableData{sections, 4, 4}, OverlaySectionTable{by_overlay, 1});
        reset_code_sections();
    }
};

class SectionsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        table_.install();
        g_last_called = -1;
    }
    int call(uint32_t vram) {
        get_function(vram)(rdram_, nullptr);
        return g_last_called;
    }
    GameLikeTable table_;
};

using SectionsDeathTest = SectionsTest;

TEST_F(SectionsTest, BootLoadRegistersOnlyTheBootSegment) {
    overlay_load(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(call(0x80000400), 0);
    EXPECT_EQ(call(0x80000440), 1);
    EXPECT_EQ(find_function(0x8000F960), nullptr);
    EXPECT_EQ(get_section_address(0), static_cast<int32_t>(0x80000400));
}

TEST_F(SectionsDeathTest, MissingFunctionIsFatal) {
    overlay_load(0x1000, 0x80000400, 0x100000);
    EXPECT_EXIT(get_function(0x8000F960), testing::ExitedWithCode(1), "Failed to find function at 0x8000F960\n");
}

TEST_F(SectionsTest, OverlayLoadNeedsTheWholeSectionInRange) {
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40 - 1);
    EXPECT_TRUE(get_loaded_sections().empty());
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40);
    ASSERT_EQ(get_loaded_sections().size(), 1u);
    EXPECT_EQ(get_loaded_sections()[0].position, 2u);
    EXPECT_EQ(call(0x801ACB20 + 0x2000), 21);
    EXPECT_EQ(find_function(0x801AD900), nullptr);  // section 3 not loaded
}

TEST_F(SectionsTest, OneLoadPlacesEachSectionAtItsOffsetFromTheLoadStart) {
    // Resident and front are adjacent in ROM; one DMA-sized load of both at a RAM address
    // of neither's link address puts front 0x3A7A0 bytes after the load start.
    overlay_load(0xC00000, 0x80100000, 0x3A7A0 + 0xE8B40);
    const std::vector<LoadedSection> loaded = get_loaded_sections();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].position, 1u);
    EXPECT_EQ(loaded[0].loaded_ram, static_cast<int32_t>(0x80100000));
    EXPECT_EQ(loaded[1].position, 2u);
    EXPECT_EQ(loaded[1].loaded_ram, static_cast<int32_t>(0x8013A7A0));
    EXPECT_EQ(get_section_address(1), static_cast<int32_t>(0x80100000));
    EXPECT_EQ(get_section_address(2), static_cast<int32_t>(0x8013A7A0));
    EXPECT_EQ(call(0x80100000), 10);
    EXPECT_EQ(call(0x8013A7A0), 20);
    EXPECT_EQ(call(0x8013C7A0), 21);
    EXPECT_EQ(find_function(0x800C5860), nullptr);  // where a backwards offset would put front
}

TEST_F(SectionsTest, OverlaySwapReplacesFunctions) {
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40);
    overlay_unload(0x801ACB20, 0xE8B40);
    EXPECT_EQ(get_section_address(2), static_cast<int32_t>(0x801ACB20));
    overlay_load(0xD232E0, 0x801AD900, 0x259C0);
    EXPECT_EQ(call(0x801AD900), 30);
    EXPECT_EQ(call(0x801AD920), 31);
    EXPECT_EQ(find_function(0x801ACB20), nullptr);          // section 2 address nobody took
    EXPECT_EQ(find_function(0x801ACB20 + 0x2000), nullptr);
}

// Sections loaded away from their link addresses: unloading them, or restoring a list
// without them, gives each its link address back and leaves the others' addresses.
TEST_F(SectionsTest, UnloadAndRestorePutTheAddressesBackToTheLinkAddresses) {
    auto addresses = [] {
        const int32_t* t = section_address_table();
        return std::vector<uint32_t>(t, t + 4);
    };
    const std::vector<uint32_t> link = {0x80000400, 0x8000F960, 0x801ACB20, 0x801AD900};
    EXPECT_EQ(addresses(), link);

    overlay_load(0xC00000, 0x80100000, 0x3A7A0 + 0xE8B40);
    EXPECT_EQ(addresses(), (std::vector<uint32_t>{0x80000400, 0x80100000, 0x8013A7A0, 0x801AD900}));
    overlay_unload(0x80100000, 0x3A7A0 + 0xE8B40);
    EXPECT_EQ(addresses(), link);
    EXPECT_TRUE(get_loaded_sections().empty());
    EXPECT_EQ(find_function(0x80100000), nullptr);
    EXPECT_EQ(find_function(0x8013A7A0), nullptr);

    overlay_load(0xD232E0, 0x80200000, 0x259C0);
    EXPECT_EQ(get_section_address(3), static_cast<int32_t>(0x80200000));
    restore_loaded_sections({});
    EXPECT_EQ(addresses(), link);
    EXPECT_EQ(find_function(0x80200020), nullptr);
}

TEST_F(SectionsTest, ReplacementRowsAreRegisteredLikeFunctions) {
    overlay_load(0xC00000, 0x8000F960, 0x3A7A0);
    EXPECT_EQ(call(0x8000F960 + 0x100), 11);
}

TEST_F(SectionsTest, UnloadOfUntouchedRangeChangesNothing) {
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40);
    overlay_unload(0x80300000, 0x1000);
    overlay_unload(0x801ACB20 + 0xE8B40, 0x100);  // starts right after the section
    EXPECT_EQ(get_loaded_sections().size(), 1u);
    EXPECT_EQ(call(0x801ACB20), 20);
}

TEST_F(SectionsDeathTest, PartialUnloadIsFatal) {
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40);
    const char* msg =
        "Cannot partially unload section\n  rom: 0x00C3A7A0 size: 0x000E8B40 loaded_addr: 0x801ACB20\n"
        "  unloaded_ram: 0x801ACB20 unloaded_size : 0x00010000\n";
    EXPECT_EXIT(overlay_unload(0x801ACB20, 0x10000), testing::ExitedWithCode(1), testing::HasSubstr(msg));
    // A range ending exactly at the section's first byte touches it too.
    EXPECT_EXIT(overlay_unload(0x801AC000, 0xB20), testing::ExitedWithCode(1), "Cannot partially unload section");
}

TEST_F(SectionsTest, LookupsBySectionNeverFail) {
    EXPECT_EQ(get_section_function(2, 0x2000), &marker<21>);
    EXPECT_EQ(get_section_function(2, 0x2004), nullptr);
    EXPECT_EQ(get_section_function(2, 0xE8B40), nullptr);
    EXPECT_EQ(get_section_function(9, 0), nullptr);
    FuncEntry e{};
    EXPECT_TRUE(find_func_entry(0, 0x40, e));
    EXPECT_EQ(e.rom_size, 0x80u);
    EXPECT_FALSE(find_func_entry(0, 0x44, e));
    EXPECT_EQ(get_function_by_section_rom(0xD232E0, 0x801AD920), &marker<31>);
    EXPECT_EQ(get_function_by_section_rom(0x1234, 0x801AD920), nullptr);
    EXPECT_EQ(get_section_ram(1), 0x8000F960u);
    auto relocs = get_section_relocs(4);
    EXPECT_EQ(relocs.first, nullptr);
    EXPECT_EQ(relocs.second, 0u);
    EXPECT_EQ(find_base_event("x"), -1);
    EXPECT_EQ(get_num_base_events(), 0u);
    EXPECT_EQ(get_patch_section_ram(0), -1);
    EXPECT_EQ(get_patch_data().size(), 0u);
    EXPECT_TRUE(collect_patched_functions().empty());
    EXPECT_EQ(get_sections_by_rom().at(0xC3A7A0), 2);
}

// Only offsets inside the section are looked up: a row at the section's size (a table
// that runs one entry past its section) is never handed out, the row before it is.
TEST_F(SectionsTest, LookupsBySectionStopAtTheSectionsSize) {
    FuncEntry funcs[2] = {{marker<40>, 0x3C, 0x4}, {marker<41>, 0x40, 0x4}};
    FuncEntry beyond[1] = {{marker<42>, 0x0, 0x4}};
    // The table holds one section; the entry after it in memory is no section of it.
    SectionTableEntry section[2] = {{0x2000, 0x80100000, 0x40, funcs, 2, nullptr, 0, 0},
                                    {0x3000, 0x80200000, 0x40, beyond, 1, nullptr, 0, 1}};
    int32_t by_overlay[1] = {-1};
    register_code_sections(SectionTableData{section, 1, 1}, OverlaySectionTable{by_overlay, 1});
    reset_code_sections();
    EXPECT_EQ(get_section_function(0, 0x3C), &marker<40>);
    EXPECT_EQ(get_section_function(0, 0x40), nullptr);
    EXPECT_EQ(get_function_by_section_rom(0x2000, 0x80100040), nullptr);
    FuncEntry e{};
    EXPECT_TRUE(find_func_entry(0, 0x3C, e));
    EXPECT_EQ(e.func, &marker<40>);
    EXPECT_FALSE(find_func_entry(0, 0x40, e));
    EXPECT_EQ(get_section_function(1, 0), nullptr);
    EXPECT_FALSE(find_func_entry(1, 0, e));
    EXPECT_EQ(get_sections_by_rom(), (std::unordered_map<uint32_t, uint16_t>{{0x2000, 0}}));
    EXPECT_EQ(get_section_address(0), static_cast<int32_t>(0x80100000));
}

// A game without code sections: the reset leaves every table empty and loads do nothing.
TEST_F(SectionsTest, NoCodeSectionsResetToEmptyTables) {
    register_code_sections(SectionTableData{nullptr, 0, 0}, OverlaySectionTable{nullptr, 0});
    reset_code_sections();
    EXPECT_EQ(get_num_code_sections(), 0u);
    EXPECT_TRUE(get_sections_by_rom().empty());
    EXPECT_EQ(get_code_section(0), nullptr);
    overlay_load(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(find_function(0x80000400), nullptr);
    EXPECT_TRUE(get_loaded_sections().empty());
}

TEST_F(SectionsTest, ExportsKeepTheirFirstFunction) {
    register_base_export("dedara_alloc", marker<1>);
    register_base_export("dedara_alloc", marker<2>);
    EXPECT_EQ(find_base_export("dedara_alloc"), &marker<1>);
    EXPECT_EQ(find_base_export("nope"), nullptr);
    EXPECT_EQ(find_mod_export("nope"), nullptr);
}

TEST_F(SectionsTest, LoadedSectionsSaveAndRestore) {
    overlay_load(0x1000, 0x80000400, 0x100000);
    overlay_load(0xC00000, 0x8000F960, 0x3A7A0);
    overlay_load(0xC3A7A0, 0x801ACB20, 0xE8B40);
    const auto saved = get_loaded_sections();
    overlay_unload(0x801ACB20, 0xE8B40);
    overlay_load(0xD232E0, 0x801AD900, 0x259C0);
    EXPECT_EQ(call(0x801AD900), 30);

    restore_loaded_sections(saved);
    const auto now = get_loaded_sections();
    ASSERT_EQ(now.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(now[i].position, i);
        EXPECT_EQ(now[i].loaded_ram, saved[i].loaded_ram);
    }
    EXPECT_EQ(call(0x801ACB20), 20);
    EXPECT_EQ(find_function(0x801AD920), nullptr);
    EXPECT_EQ(get_section_address(3), static_cast<int32_t>(0x801AD900));
}

// A restored list puts every section back where the list says, away from its link address
// too: the address table, the function map and the loaded list all follow the list, in its
// order, and nothing of the loads made since is left. A position past the table (a state
// file from another build) is passed over; the position before it is restored.
TEST_F(SectionsTest, RestoreMovesEachSectionToItsListedAddress) {
    auto addresses = [] {
        const int32_t* t = section_address_table();
        return std::vector<uint32_t>(t, t + 4);
    };
    const std::vector<LoadedSection> list = {
        {2, static_cast<int32_t>(0x80240000)},  // front first: the list's order is kept
        {1, static_cast<int32_t>(0x80100000)},
        {4, static_cast<int32_t>(0x80300000)},
        {3, static_cast<int32_t>(0x80380000)},
    };
    overlay_load(0xC00000, 0x8000F960, 0x3A7A0);   // resident at its link address
    overlay_load(0xD232E0, 0x80200000, 0x259C0);   // fight away from its own

    restore_loaded_sections(list);
    EXPECT_EQ(addresses(), (std::vector<uint32_t>{0x80000400, 0x80100000, 0x80240000, 0x80380000}));
    const std::vector<LoadedSection> now = get_loaded_sections();
    ASSERT_EQ(now.size(), 3u);
    const uint32_t positions[] = {2, 1, 3};
    const uint32_t rams[] = {0x80240000, 0x80100000, 0x80380000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(now[i].position, positions[i]) << i;
        EXPECT_EQ(static_cast<uint32_t>(now[i].loaded_ram), rams[i]) << i;
    }
    EXPECT_EQ(call(0x80240000), 20);
    EXPECT_EQ(call(0x80242000), 21);
    EXPECT_EQ(call(0x80100000), 10);
    EXPECT_EQ(call(0x80100100), 11);
    EXPECT_EQ(call(0x80380000), 30);
    EXPECT_EQ(call(0x80380020), 31);
    // What the earlier loads had registered is gone.
    for (uint32_t gone : {0x8000F960u, 0x8000FA60u, 0x80200000u, 0x80200020u, 0x801ACB20u, 0x801AD900u}) {
        EXPECT_EQ(find_function(gone), nullptr) << std::hex << gone;
    }
}

TEST_F(SectionsTest, ResetSortsTheTableByRom) {
    std::swap(table_.sections[0], table_.sections[3]);
    table_.install();
    EXPECT_EQ(get_code_section(0)->rom, 0x1000u);
    EXPECT_EQ(get_code_section(3)->rom, 0xD232E0u);
    EXPECT_EQ(get_sections_by_rom().at(0xD232E0), 3);
}

TEST_F(SectionsTest, FunctionAddressRegistrationOverrides) {
    overlay_load(0x1000, 0x80000400, 0x100000);
    register_function_address(0x80000400, marker<99>);
    EXPECT_EQ(call(0x80000400), 99);
    register_function_address(0x81000000, marker<98>);
    EXPECT_EQ(call(0x81000000), 98);
}

// Word addresses placed by the map's multiplicative hash (word number x 0x9E3779B1, top
// bits of the 32-bit product) where a case needs them: the product is `prefix` (its top
// `bits` bits) followed by the smallest low bits that give a word address; `skip` takes a
// later one. A prefix of all ones gives the last slot, zero the first, for every table from
// 2^10 to 2^24 slots.
uint32_t address_hashed_to(uint32_t prefix, int bits, int skip = 0) {
    uint32_t inverse = 0x9E3779B1u;  // Newton's iteration for the inverse modulo 2^32
    for (int k = 0; k < 5; ++k) inverse *= 2u - 0x9E3779B1u * inverse;
    for (uint32_t low = 0;; ++low) {
        const uint32_t word = ((prefix << (32 - bits)) | low) * inverse;
        if (word < (1u << 30) && skip-- == 0) return word << 2;
    }
}

// Removals from runs of neighbours, each address checked against a plain map after every
// step: entries displaced from their home move back over the hole, those whose home lies
// between the hole and themselves stay, also in a run that wraps from the last slot to the
// first. The table's size is not known here (it only grows), so the entry that must sit just
// before the last slot is made for each size from 2^10 to 2^24 (the others join the run).
TEST_F(SectionsTest, RemovalsFromRunsThatWrapKeepEveryOtherAddressReachable) {
    const uint32_t last[] = {address_hashed_to(0xFFFFFF, 24), address_hashed_to(0xFFFFFF, 24, 1),
                             address_hashed_to(0xFFFFFF, 24, 2)};
    const uint32_t first[] = {address_hashed_to(0, 24), address_hashed_to(0, 24, 1), address_hashed_to(0, 24, 2)};
    std::vector<uint32_t> before_last;
    for (int n = 10; n <= 24; ++n) before_last.push_back(address_hashed_to((1u << n) - 2, n));
    std::map<uint32_t, Func*> model;
    std::vector<uint32_t> seen;
    auto add = [&](uint32_t vram, Func* f) {
        register_function_address(vram, f);
        model[vram] = f;
        seen.push_back(vram);
    };
    auto remove_and_check = [&](uint32_t vram) {
        remove_function_address(vram);
        model.erase(vram);
        for (uint32_t v : seen) {
            const auto it = model.find(v);
            ASSERT_EQ(find_function_entry(v), it == model.end() ? nullptr : it->second)
                << std::hex << v << " after removing " << vram;
        }
    };
    struct Case {
        const char* what;
        std::vector<uint32_t> added;    // in this order
        std::vector<uint32_t> removed;  // in this order, after all are added
    };
    std::vector<uint32_t> wrap_added = {last[0], last[1]};
    wrap_added.insert(wrap_added.end(), before_last.begin(), before_last.end());
    std::vector<uint32_t> wrap_removed = before_last;
    wrap_removed.insert(wrap_removed.end(), {last[1], last[0]});
    const Case cases[] = {
        {"one home: the later ones move back", {first[0], first[1], first[2]}, {first[0], first[1], first[2]}},
        {"the last slot's run wraps; its entries move back over a hole at the first slot",
         {last[0], last[1], last[2], first[0]},
         {last[1], last[0], first[0], last[2]}},
        {"a hole just before the last slot: the wrapped entries stay", wrap_added, wrap_removed},
        {"a hole at the last slot: the entry at its own home, the first slot, stays", {last[0], first[0], first[1]},
         {last[0], first[1], first[0]}},
    };
    Func* const funcs[] = {marker<60>, marker<61>, marker<62>};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        for (std::size_t k = 0; k < c.added.size(); ++k) add(c.added[k], funcs[k % 3]);
        for (uint32_t v : c.added) ASSERT_EQ(find_function_entry(v), model[v]) << std::hex << v;
        for (uint32_t v : c.removed) remove_and_check(v);
        ASSERT_TRUE(model.empty());
    }
    // Emptying the map (a reset of the sections) empties every slot, the first and the last.
    add(first[0], funcs[0]);
    add(last[0], funcs[1]);
    reset_code_sections();
    EXPECT_EQ(find_function_entry(first[0]), nullptr);
    EXPECT_EQ(find_function_entry(last[0]), nullptr);
}

// Many addresses registered and removed in a seeded order, past several growths of the
// map and with removals inside long runs of neighbours, answer as a plain ordered map of
// the same operations does.
TEST_F(SectionsTest, TheFunctionMapAnswersLikeAPlainMapThroughRegistrationsAndRemovals) {
    Func* const funcs[] = {marker<40>, marker<41>, marker<42>, marker<43>};
    std::map<uint32_t, Func*> model;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int step = 0; step < 60000; ++step) {
        // Word-aligned addresses in a few dense windows, the shape of overlays and mod code.
        const uint32_t base = (next() % 3 == 0) ? 0x80400000u : 0x801AD900u;
        const uint32_t vram = base + 4 * (next() % 6000);
        if (next() % 3 == 0) {
            remove_function_address(vram);
            model.erase(vram);
        } else {
            Func* f = funcs[next() % 4];
            register_function_address(vram, f);
            model[vram] = f;
        }
        if (step % 1000 == 999) {
            for (uint32_t probe = 0; probe < 6000; probe += 7) {
                for (uint32_t b : {0x80400000u, 0x801AD900u}) {
                    const auto it = model.find(b + 4 * probe);
                    ASSERT_EQ(find_function_entry(b + 4 * probe), it == model.end() ? nullptr : it->second)
                        << std::hex << b + 4 * probe << " after step " << std::dec << step;
                }
            }
        }
    }
    for (const auto& [vram, f] : model) ASSERT_EQ(find_function_entry(vram), f) << std::hex << vram;
    // Unloading the boot segment's range leaves every other address as it was.
    overlay_load(0x1000, 0x80000400, 0x100000);
    overlay_unload(0x80000400, 0x100000);
    EXPECT_EQ(find_function_entry(0x80000400), nullptr);
    for (const auto& [vram, f] : model) ASSERT_EQ(find_function_entry(vram), f) << std::hex << vram;
}

}  // namespace
