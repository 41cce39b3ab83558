#include "testkit/rdram_fixture.h"

#include <cstring>

#include "dedara/game.h"
#include "platform/memory.h"

namespace testkit {

uint8_t* rdram() {
    uint8_t* base = dedara::rdram_reserve();
    if (!base) {
        ADD_FAILURE() << "cannot reserve RDRAM";
        std::abort();
    }
    return base;
}

void reset_runtime_state() {
    uint8_t* base = rdram();
    platform::discard_pages(base, dedara::kRdramWritableSize);
    dedara::tlb_reset_for_tests();
    dedara::reset_sections_for_tests();
    dedara::clear_call_overrides();
    dedara::reset_games_for_tests();
    dedara::resume_in_progress.store(0);
    std::memset(&dedara::game_thread_locals, 0, sizeof(dedara::game_thread_locals));
}

void RdramTest::SetUp() {
    reset_runtime_state();
    rdram_ = rdram();
}

void RdramTest::TearDown() { reset_runtime_state(); }

}  // namespace testkit

namespace {
// Game threads and helper threads exist in many tests: run death tests in a fresh
// process image.
struct DeathTestStyle {
    DeathTestStyle() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
} g_death_test_style;
}  // namespace
