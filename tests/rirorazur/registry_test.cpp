// Function lists built from registered routines.
#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

using namespace dedara;

constexpr uint32_t kTestSection = 40;  // a slot no game section uses
void r_a(uint8_t*, DedaraContext*) {}
void r_b(uint8_t*, DedaraContext*) {}
void r_c(uint8_t*, DedaraContext*) {}
void r_os(uint8_t*, DedaraContext*) {}

DEDARA_REGISTER(kTestSection, 0x80400100, kSizeToNext, r_b);
DEDARA_REGISTER(kTestSection, 0x80400000, kSizeToNext, r_a);
DEDARA_REGISTER(kTestSection, 0x80400180, 0x10, r_c);
DEDARA_REGISTER(kTestSection, 0x80400120, 0, r_os);

TEST(Registry, FunctionListIsOrderedWithSizesResolved) {
    const auto list = build_function_list(kTestSection, 0x80400000, 0x200);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].func, &r_a);
    EXPECT_EQ(list[0].offset, 0u);
    EXPECT_EQ(list[0].rom_size, 0x100u);  // to the next entry
    EXPECT_EQ(list[1].func, &r_b);
    EXPECT_EQ(list[1].rom_size, 0x20u);
    EXPECT_EQ(list[2].func, &r_os);
    EXPECT_EQ(list[2].rom_size, 0u);      // a replacement row
    EXPECT_EQ(list[3].offset, 0x180u);
    EXPECT_EQ(list[3].rom_size, 0x10u);   // given size
    EXPECT_STREQ(registered_function_name(kTestSection, 0x80400100), "r_b");
    EXPECT_EQ(registered_function_name(kTestSection, 0x80400104), nullptr);
}

// The last routine of a section that runs to the next one runs to the section's end; a
// routine at the section's last word is inside it.
TEST(Registry, TheLastRoutineRunsToTheSectionsEnd) {
    register_section_function(RegisteredFunction{kTestSection + 3, 0x80700000, r_a, kSizeToNext, "first"});
    register_section_function(RegisteredFunction{kTestSection + 3, 0x80700040, r_b, kSizeToNext, "second"});
    const auto list = build_function_list(kTestSection + 3, 0x80700000, 0x1A0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].func, &r_a);
    EXPECT_EQ(list[0].offset, 0u);
    EXPECT_EQ(list[0].rom_size, 0x40u);
    EXPECT_EQ(list[1].func, &r_b);
    EXPECT_EQ(list[1].offset, 0x40u);
    EXPECT_EQ(list[1].rom_size, 0x160u);

    register_section_function(RegisteredFunction{kTestSection + 4, 0x8080019C, r_c, kSizeToNext, "last_word"});
    const auto last = build_function_list(kTestSection + 4, 0x80800000, 0x1A0);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].offset, 0x19Cu);
    EXPECT_EQ(last[0].rom_size, 4u);
}

// Lists of overlays that share RAM, built one after another: the second list's last routine
// has the address of the first list's last one, and is no duplicate of anything in its own
// list (the memory just past a list may still hold an earlier list's routines, so the look
// at the next routine must stop at the last one).
TEST(Registry, ALastRoutineIsComparedWithNothingPastItsList) {
    for (uint32_t vram : {0x80A00000u, 0x80A00010u, 0x80A00020u, 0x80A00030u}) {
        register_section_function(RegisteredFunction{kTestSection + 8, vram, r_a, kSizeToNext, "first_list"});
    }
    for (uint32_t vram : {0x80A00008u, 0x80A00018u, 0x80A00030u}) {
        register_section_function(RegisteredFunction{kTestSection + 9, vram, r_b, kSizeToNext, "second_list"});
    }
    for (int round = 0; round < 3; ++round) {
        const auto first = build_function_list(kTestSection + 8, 0x80A00000, 0x40);
        ASSERT_EQ(first.size(), 4u);
        EXPECT_EQ(first[3].offset, 0x30u);
        const auto second = build_function_list(kTestSection + 9, 0x80A00000, 0x40);
        ASSERT_EQ(second.size(), 3u);
        EXPECT_EQ(second[2].offset, 0x30u);
        EXPECT_EQ(second[2].rom_size, 0x10u);
    }
}

// Overlays share RAM: a name is found by its section and address together.
TEST(Registry, NamesAreFoundBySectionAndAddressTogether) {
    register_section_function(RegisteredFunction{kTestSection + 5, 0x80900000, r_a, kSizeToNext, "in_five"});
    register_section_function(RegisteredFunction{kTestSection + 6, 0x80900000, r_b, kSizeToNext, "in_six"});
    EXPECT_STREQ(registered_function_name(kTestSection + 5, 0x80900000), "in_five");
    EXPECT_STREQ(registered_function_name(kTestSection + 6, 0x80900000), "in_six");
    EXPECT_EQ(registered_function_name(kTestSection + 7, 0x80900000), nullptr);
}

TEST(RegistryDeathTest, TwoNamesForOneAddressAreRefused) {
    EXPECT_EXIT(
        {
            register_section_function(RegisteredFunction{kTestSection + 1, 0x80500000, r_a, 8, "first"});
            register_section_function(RegisteredFunction{kTestSection + 1, 0x80500000, r_b, 8, "second"});
            build_function_list(kTestSection + 1, 0x80500000, 0x100);
        },
        testing::ExitedWithCode(1), "Functions first and second share address 0x80500000");
    EXPECT_EXIT(
        {
            register_section_function(RegisteredFunction{kTestSection + 2, 0x80600000, r_a, 8, "outside"});
            build_function_list(kTestSection + 2, 0x80500000, 0x100);
        },
        testing::ExitedWithCode(1), "Function outside at 0x80600000 lies outside section");
    EXPECT_EXIT(
        {
            register_section_function(RegisteredFunction{kTestSection + 5, 0x805001A0, r_a, 8, "past_the_end"});
            build_function_list(kTestSection + 5, 0x80500000, 0x1A0);
        },
        testing::ExitedWithCode(1), "Function past_the_end at 0x805001A0 lies outside section 45");
    EXPECT_EXIT(
        {
            register_section_function(RegisteredFunction{kTestSection + 6, 0x804FFFFC, r_a, 8, "before"});
            build_function_list(kTestSection + 6, 0x80500000, 0x1A0);
        },
        testing::ExitedWithCode(1), "Function before at 0x804FFFFC lies outside section 46");
}

}  // namespace
