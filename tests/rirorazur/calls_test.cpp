// Call overrides by N64 address: set, answered for their callee, removed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "dedara/calls.h"
#include "testkit/address_space_limit.h"
#include "testkit/sanitizer.h"

namespace {

void stand_in(uint8_t*, DedaraContext*) {}
void game_function(uint8_t*, DedaraContext*) {}
void overlay_function(uint8_t*, DedaraContext*) {}

class CallOverrideTest : public testing::Test {
protected:
    void SetUp() override { dedara::clear_call_overrides(); }
    void TearDown() override { dedara::clear_call_overrides(); }
};

// Addresses of the flat table (the first and last word of the game's 8 MiB) and of the map
// (one word past it, a misaligned one inside it, one below it): each is set, answered only
// for its own callee, then removed by a null function, which leaves no record behind.
TEST_F(CallOverrideTest, NullFunctionRemovesTheOverrideWhereverItIsKept) {
    const uint32_t addresses[] = {0x80000000u, 0x807FFFFCu, 0x80800000u, 0x80000402u, 0x7FFFFFFCu};
    for (uint32_t vram : addresses) {
        SCOPED_TRACE(testing::Message() << std::hex << vram);
        dedara::clear_call_overrides();
        dedara::set_call_override(vram, nullptr, game_function);  // nothing there yet
        EXPECT_FALSE(dedara::call_overrides_active.load());
        EXPECT_EQ(dedara::get_call_override(vram).func, nullptr);
        EXPECT_EQ(dedara::get_call_override(vram).only_for, nullptr);

        dedara::set_call_override(vram, stand_in, game_function);
        EXPECT_TRUE(dedara::call_overrides_active.load());
        EXPECT_EQ(dedara::get_call_override(vram).func, stand_in);
        EXPECT_EQ(dedara::get_call_override(vram).only_for, game_function);
        EXPECT_EQ(dedara::find_call_override(vram), stand_in);
        EXPECT_EQ(dedara::call_override_for(vram, game_function), stand_in);
        EXPECT_EQ(dedara::call_override_for(vram, overlay_function), nullptr);
        EXPECT_EQ(dedara::find_call_override(vram + 4), nullptr);

        dedara::set_call_override(vram, nullptr, game_function);
        EXPECT_EQ(dedara::get_call_override(vram).func, nullptr);
        EXPECT_EQ(dedara::get_call_override(vram).only_for, nullptr);
        EXPECT_EQ(dedara::find_call_override(vram), nullptr);
        EXPECT_EQ(dedara::call_override_for(vram, game_function), nullptr);
    }
    dedara::clear_call_overrides();
    EXPECT_FALSE(dedara::call_overrides_active.load());
}

// One made for no particular function stands in for whatever lies at the address.
TEST_F(CallOverrideTest, OverrideForNoFunctionStandsInForAnyCallee) {
    dedara::set_call_override(0x80001000u, stand_in);
    EXPECT_EQ(dedara::call_override_for(0x80001000u, game_function), stand_in);
    EXPECT_EQ(dedara::call_override_for(0x80001000u, overlay_function), stand_in);
    EXPECT_EQ(dedara::call_override_for(0x80001004u, game_function), nullptr);
}

// The flat table is made by the first override in the game's 8 MiB: with no room for it
// the program ends at once instead of writing through nothing.
TEST(CallOverrideDeathTest, NoRoomForTheFlatTableEndsTheProgram) {
    // Under AddressSanitizer the limit starves the sanitizer's own allocator first, which
    // then fails a check of its own and never reaches the program's end.
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no table made yet
    EXPECT_EXIT(
        {
            testkit::AddressSpaceLimit limit(1u << 20);
            dedara::set_call_override(0x80001000u, stand_in);
        },
        testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
