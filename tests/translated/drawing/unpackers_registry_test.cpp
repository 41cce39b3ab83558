// Registration of the font, text, unpacking and scatter routines.
#include <gtest/gtest.h>

#include "dedara/registry.h"
#include "testkit/testkit.h"
#include "translated/sections.h"

namespace {

// Looks each routine up in two ways: by RAM address through registered_function_name, and by
// offset in the list that build_function_list makes from the section's start and size. A routine
// that moves or changes its name needs its row changed here too.
TEST(UnpackersRegistry, EveryRoutineHasItsAddressAndNameInTheResidentSection) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    const Row rows[] = {
        {0x8002FA20, "model_dl_expand"},     {0x8002FC40, "model_vertices_unpack"}, {0x8002FE7C, "buffer_two_pass"},
        {0x8002FEC0, "scene_blocks_unpack"}, {0x8002FF7C, "halfword_block_unpack"}, {0x800300B8, "func_800300B8"},
        {0x800300C0, "random_offsets_fill"}, {0x8003021C, "func_8003021C"},         {0x800302E0, "func_800302E0"},
        {0x80030558, "draw_text_2d"},        {0x80030D90, "text_char_to_glyph"},
    };
    const auto section = bmk::translated::kSectionResident;
    const auto& span = bmk::translated::kSectionSpans[section];
    const auto list = dedara::build_function_list(section, span.ram, span.size);
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(section, r.vram);
        // A missing name ends the test, so the rows after it go unchecked in that run.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
        bool found = false;
        for (const auto& e : list) {
            // List entries count from the section's start, so the row's address is rebased before
            // it is compared.
            if (e.offset != r.vram - span.ram) continue;
            found = true;
            EXPECT_GT(e.rom_size, 0u) << r.name;
        }
        EXPECT_TRUE(found) << r.name;
    }
}

}  // namespace
