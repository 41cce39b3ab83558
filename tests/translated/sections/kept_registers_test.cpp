// The kept-register check over the game's routines: which routines it covers, and, when the
// run asks for it (BMK_CHECK_KEPT_REGISTERS, set by the registration of these tests), the
// check on for every test of this program, a broken rule failing the test that ran it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "dedara/registry.h"
#include "translated/drawing/effects.h"
#include "translated/fight/routines.h"
#include "translated/frontend/images.h"
#include "translated/kept_registers.h"
#include "translated/sprites/fighter_draw.h"

namespace {

namespace tr = bmk::translated;

// Turns a broken rule into a non-fatal failure of the running test, which then carries on, so one
// test can report several changes.
void fail_the_test(const dedara::KeptRegisterChange& c) {
    const char* name = "?";
    for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
        // There is no break, so a function registered at several addresses is reported under the
        // last name found; one that isn't registered stays "?".
        if (f.func == c.callee) name = f.name;
    }
    // Indexed by register number, so the order matters: 16 gives "s0" and 31 gives "ra". The mask
    // at the lookup keeps the index within the 32 names.
    const char* const names[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
    ADD_FAILURE() << name << " (0x" << std::hex << c.target << "), called at 0x" << c.site << ", came back with "
                  << names[c.reg & 31] << " changed from 0x" << c.before << " to 0x" << c.after;
}

// googletest calls SetUp once before the first test and TearDown after the last, so the check
// covers tests that know nothing of it.
class KeptRegisterEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The variable is read here, ahead of the tests, so the test that changes it below doesn't
        // switch the check on or off.
        if (tr::kept_register_check_requested()) tr::check_kept_registers(&fail_the_test);
    }
    void TearDown() override { dedara::clear_kept_register_check(); }
};
// Initialised before main, in time for the run. googletest owns the object and deletes it, so it
// must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new KeptRegisterEnvironment);

TEST(KeptRegisterAreasTest, TheStandardConventionAreasAreCheckedAndTheOthersNot) {
    const struct {
        const char* file;
        bool checked;
    } cases[] = {
        {"/src/bmk/translated/boot/boot.cpp", true},
        {"../translated/mainloop/main_loop.cpp", true},
        {"translated/drawing/sprite_node.cpp", true},
        {"/a/translated/sprites/fighter_draw.cpp", true},
        {"/a/translated/camera/camera.cpp", true},
        {"/a/translated/frontend/images.cpp", true},
        {"/a/translated/fight/round_end.cpp", false},
        {"/a/translated/ai/test_commands.cpp", false},
        {"/a/translated/audio/csp_midi.cpp", false},
        {"/a/translated/math/matrices.cpp", false},
        {"/a/translated/arenas/arena_01.cpp", false},
        {"/a/translated/os/threads.cpp", false},
        {"/a/nottranslated/drawing/x.cpp", false},
        {"/a/translated/drawing.cpp", false},
    };
    // The area must be a directory directly under one named exactly "translated":
    // "nottranslated/drawing/x.cpp" and "translated/drawing.cpp" both fail that, while what
    // precedes "translated" may be absolute, relative or absent.
    for (const auto& c : cases) EXPECT_EQ(tr::kept_register_area(c.file), c.checked) << c.file;
}

TEST(KeptRegisterAreasTest, TheRegisteredRoutinesOfThoseAreasAreTheCallees) {
    const std::vector<dedara::Func*> callees = tr::kept_register_callees();
    auto has = [&](dedara::Func* f) { return std::find(callees.begin(), callees.end(), f) != callees.end(); };
    EXPECT_TRUE(has(&tr::draw_sprite_node));
    EXPECT_TRUE(has(&tr::texrect_tile_draw));
    EXPECT_TRUE(has(&tr::sprite_object_draw_special));
    EXPECT_FALSE(has(&tr::fight_frame));
    // Inner entries reached by jumps are left out.
    for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
        // These entries are picked out by address, through the registry.
        if (f.vram == 0x8002CFD8u || f.vram == 0x80021D94u) {
            EXPECT_FALSE(has(f.func)) << f.name;
        }
    }
    // A floor, not an exact count: an almost empty list would satisfy the "not covered"
    // expectations above.
    EXPECT_GT(callees.size(), 300u);
}

// The check is asked for by any value of the variable but empty and "0"; the variable is
// put back as the run set it.
TEST(KeptRegisterAreasTest, TheVariableAsksForTheCheckUnlessEmptyOrZero) {
    const char* was = std::getenv("BMK_CHECK_KEPT_REGISTERS");
    // Copied because setenv may invalidate the text getenv returned; afterwards the old pointer is
    // only tested for null.
    const std::string kept = was ? was : "";
    const struct {
        const char* value;  // nullptr: unset
        bool requested;
    } cases[] = {{"1", true}, {"0", false}, {"", false}, {nullptr, false}, {"00", true}, {"yes", true}};
    for (const auto& c : cases) {
        if (c.value) {
            setenv("BMK_CHECK_KEPT_REGISTERS", c.value, 1);
        } else {
            unsetenv("BMK_CHECK_KEPT_REGISTERS");
        }
        // The answer has to follow each change, so a value cached from the first call would fail.
        // "00" counts as a request because the text is compared, not its number.
        EXPECT_EQ(tr::kept_register_check_requested(), c.requested) << (c.value ? c.value : "unset");
    }
    // The copy is empty both for an unset and for an empty variable; only the pointer tells them
    // apart.
    if (was) {
        setenv("BMK_CHECK_KEPT_REGISTERS", kept.c_str(), 1);
    } else {
        unsetenv("BMK_CHECK_KEPT_REGISTERS");
    }
}

}  // namespace
