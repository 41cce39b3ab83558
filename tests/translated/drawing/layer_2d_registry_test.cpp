// Registration of the 2D layer's routines and of the span fill's extra entries.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "testkit/testkit.h"
#include "translated/sections.h"

namespace {

// Checks each routine two ways: the registry's name lookup by full address, and the built function
// list by offset. A routine present in one but missing from the other fails here.
TEST(Layer2dRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    const Row rows[] = {
        {0x80025430, "draw_2d_layer"},           {0x8002585C, "health_bar_build"},
        {0x80025DB8, "health_bar_tip_column"},   {0x80026024, "draw_gauge_bar"},
        {0x80026798, "draw_2d_panel"},           {0x80026A0C, "draw_message_sprite"},
        {0x80026B00, "anim_counters_step"},      {0x80032200, "span_fill"},
        {0x80032274, "span_fill_tail"},          {0x800322E4, "span_fill_step_800322E4"},
        {0x800322EC, "span_fill_step_800322EC"}, {0x800322F4, "span_fill_step_800322F4"},
        {0x800322FC, "span_fill_step_800322FC"}, {0x80032304, "span_fill_step_80032304"},
        {0x8003230C, "span_fill_step_8003230C"}, {0x80032314, "span_fill_step_80032314"},
    };
    const auto section = bmk::translated::kSectionResident;
    const auto& span = bmk::translated::kSectionSpans[section];
    // List entries hold offsets from the section's start, so a row's address has span.ram
    // subtracted before comparing: span_fill_tail lies 0x74 past span_fill in both forms.
    const auto list = dedara::build_function_list(section, span.ram, span.size);
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(section, r.vram);
        // A null name stops the test at once, because EXPECT_STREQ below would report it without
        // the address.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool found = false;
        for (const auto& e : list) {
            if (e.offset != r.vram - span.ram) continue;
            found = true;
            // Entries inside the span fill must also carry a size of their own, not zero.
            EXPECT_GT(e.rom_size, 0u) << r.name;
        }
        EXPECT_TRUE(found) << r.name;
    }
}

}  // namespace
