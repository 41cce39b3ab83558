// The game's code-section table as the runtime registers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "dedara/registry.h"
#include "translated/sections.h"

namespace {

namespace tr = bmk::translated;

using Listed = std::vector<std::pair<uint32_t, dedara::Func*>>;  // (offset, routine), by offset

TEST(SectionTableTest, FourSectionsWithTheirPlacesAndTheirRoutines) {
    const struct {
        uint32_t rom, ram, size;
    } want[] = {
        {0x1000u, 0x80000400u, 0x6EC0u},
        {0xC00000u, 0x8000F960u, 0x3A7A0u},
        {0xC3A7A0u, 0x801ACB20u, 0xE8B40u},
        {0xD232E0u, 0x801AD900u, 0x259C0u},
    };
    const dedara::SectionTableData t = tr::section_table();
    ASSERT_EQ(t.num_code_sections, 4u);
    EXPECT_EQ(t.total_num_sections, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const dedara::SectionTableEntry& e = t.code_sections[i];
        EXPECT_EQ(e.rom, want[i].rom);
        EXPECT_EQ(e.ram, want[i].ram);
        EXPECT_EQ(e.size, want[i].size);
        EXPECT_EQ(e.relocs, nullptr);
        EXPECT_EQ(e.num_relocs, 0u);
        EXPECT_EQ(e.index, i);
        // Its routines are those registered for its slot, each at its offset from the
        // section's start.
        Listed registered;
        for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
            if (f.section == i) registered.emplace_back(f.vram - want[i].ram, f.func);
        }
        std::sort(registered.begin(), registered.end());
        ASSERT_GT(registered.size(), 50u);
        ASSERT_NE(e.funcs, nullptr);
        Listed listed;
        for (uint64_t f = 0; f < e.num_funcs; ++f) listed.emplace_back(e.funcs[f].offset, e.funcs[f].func);
        EXPECT_EQ(listed, registered);
    }
    // The boot segment starts with its entry.
    EXPECT_EQ(t.code_sections[0].funcs[0].offset, 0u);
    // Built once: a second call hands back the same table.
    const dedara::SectionTableData again = tr::section_table();
    EXPECT_EQ(again.code_sections, t.code_sections);
    EXPECT_EQ(again.code_sections[3].funcs, t.code_sections[3].funcs);
}

TEST(SectionTableTest, TheOneOverlayEntryNamesNoSection) {
    const dedara::OverlaySectionTable o = tr::overlay_section_table();
    ASSERT_EQ(o.num_overlays, 1u);
    EXPECT_EQ(o.section_by_overlay[0], -1);
}

}  // namespace
