// The check of the registers a callee keeps for its caller: every call form reaches it,
// each of s0-s7, gp, sp and fp is watched and nothing else, stand-ins, other callees and
// resumed calls are left alone, and by default a change ends the program naming the call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dedara/registry.h"
#include "testkit/testkit.h"

namespace {

using namespace dedara;

constexpr uint32_t kCallee = 0x80400000u;
constexpr uint32_t kStandIn = 0x80400100u;

// The check reports through a plain function pointer, which can carry no state, so the changes are
// gathered in a global that each test or loop round empties when it needs a fresh count.
std::vector<KeptRegisterChange> g_changes;
void record(const KeptRegisterChange& c) { g_changes.push_back(c); }

// Callees have a fixed signature too, so a test chooses the register and the value through these
// globals before it calls.
unsigned g_reg = 0;  // the register the callees change
int64_t g_value = 0;
void changes_one(uint8_t*, DedaraContext* ctx) { ctx->gpr[g_reg] = g_value; }
// It does the same as changes_one but is another function: the check goes by which function runs,
// not by what it does.
void changes_one_too(uint8_t*, DedaraContext* ctx) { ctx->gpr[g_reg] = g_value; }
// Moves s4 and puts it back, as a routine that keeps it in its frame does.
void restores(uint8_t*, DedaraContext* ctx) {
    const int64_t kept = ctx->s4;
    // The check compares the registers before and after the call, so this value in between goes
    // unseen.
    ctx->s4 = 10;
    ctx->s4 = kept;
}

// Each caller has a call site of its own, so a report tells which form made the call. This one
// hands over the function itself; the next two give only an address, which has to be looked up.
void caller_direct(uint8_t* rdram, DedaraContext* ctx) { call_direct(rdram, ctx, 0x80001002u, kCallee, changes_one); }
void caller_vram(uint8_t* rdram, DedaraContext* ctx) { call_direct_vram(rdram, ctx, 0x8000100Au, kCallee); }
void caller_indirect(uint8_t* rdram, DedaraContext* ctx) { call_indirect_target(rdram, ctx, 0x80001010u, kCallee); }

// The check, the overrides and the address table outlive a test, so TearDown undoes all three.
class KeptRegistersTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        g_changes.clear();
        register_function_address(kCallee, changes_one);
        init_context(&ctx_);
        // Each register gets a different value, r16 for example 0x10000, so a reported old value
        // also shows which register it came from. Register 0 is left out, as it always reads zero
        // on MIPS.
        for (unsigned r = 1; r < 32; ++r) ctx_.gpr[r] = 0x1000 * r;
    }
    void TearDown() override {
        clear_kept_register_check();
        clear_call_overrides();
        remove_function_address(kCallee);
        RdramTest::TearDown();
    }
    // Passing record makes a change an entry in g_changes; without a callback it would end the
    // program.
    void check(std::vector<Func*> callees) { set_kept_register_check(callees.data(), callees.size(), &record); }
    DedaraContext ctx_{};
};

TEST_F(KeptRegistersTest, EachKeptRegisterIsWatchedAndNoOther) {
    check({changes_one});
    // These are s0-s7 (16-23), gp, sp and fp. Register 31, ra, is not among them: on MIPS a call
    // overwrites it anyway.
    const std::vector<unsigned> kept = {16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30};
    for (unsigned r = 1; r < 32; ++r) {
        g_changes.clear();
        g_reg = r;
        // The new value is negative and so differs from every starting value: r16 goes from
        // 0x10000 to -21.
        g_value = -5 - static_cast<int64_t>(r);
        const int64_t before = ctx_.gpr[r];
        caller_direct(rdram_, &ctx_);
        const bool watched = std::find(kept.begin(), kept.end(), r) != kept.end();
        if (!watched) {
            EXPECT_TRUE(g_changes.empty()) << "r" << r;
        } else {
            // This has to stop the test on failure, as the lines below read the first entry.
            ASSERT_EQ(g_changes.size(), 1u) << "r" << r;
            EXPECT_EQ(g_changes[0].reg, r);
            EXPECT_EQ(g_changes[0].before, before);
            EXPECT_EQ(g_changes[0].after, g_value);
            EXPECT_EQ(g_changes[0].site, 0x80001002u);
            EXPECT_EQ(g_changes[0].target, kCallee);
            EXPECT_EQ(g_changes[0].callee, &changes_one);
        }
        // Put back so that the next round starts with only its own register to change.
        ctx_.gpr[r] = before;
    }
}

TEST_F(KeptRegistersTest, EveryCallFormIsChecked) {
    check({changes_one});
    g_reg = 20;  // s4
    g_value = 10;
    const struct {
        Func* caller;
        uint32_t site;
    } forms[] = {{caller_direct, 0x80001002u}, {caller_vram, 0x8000100Au}, {caller_indirect, 0x80001010u}};
    for (const auto& f : forms) {
        g_changes.clear();
        // The round before left 10 here; without this the callee would write 10 over 10, which is
        // no change.
        ctx_.s4 = 7;
        f.caller(rdram_, &ctx_);
        ASSERT_EQ(g_changes.size(), 1u) << std::hex << f.site;
        EXPECT_EQ(g_changes[0].site, f.site);
        EXPECT_EQ(g_changes[0].target, kCallee);
        EXPECT_EQ(g_changes[0].before, 7);
        EXPECT_EQ(g_changes[0].after, 10);
    }
}

TEST_F(KeptRegistersTest, OnlyTheNamedCalleesAreChecked) {
    g_reg = 16;
    g_value = 1;
    check({changes_one_too});  // another function
    caller_direct(rdram_, &ctx_);
    EXPECT_TRUE(g_changes.empty());

    // The first `count` callees of the list and no more: the one after them is not checked.
    Func* const list[] = {changes_one_too, changes_one};
    // Setting a check replaces the one before it. With a count of 1, changes_one lies just outside
    // the list.
    set_kept_register_check(list, 1, &record);
    ctx_.s0 = 0;
    caller_direct(rdram_, &ctx_);
    EXPECT_TRUE(g_changes.empty());
    set_kept_register_check(list, 2, &record);
    ctx_.s0 = 0;
    caller_direct(rdram_, &ctx_);
    EXPECT_EQ(g_changes.size(), 1u);
    g_changes.clear();

    // A callee that restores what it moved passes.
    check({restores});
    call_direct(rdram_, &ctx_, 0x80001002u, kCallee, restores);
    EXPECT_TRUE(g_changes.empty());

    // Off again: nothing is checked.
    check({changes_one});
    clear_kept_register_check();
    ctx_.s0 = 0;
    caller_vram(rdram_, &ctx_);
    EXPECT_TRUE(g_changes.empty());
    // The callee did run and change s0, so the empty list comes from the check being off.
    EXPECT_EQ(ctx_.s0, 1);
}

TEST_F(KeptRegistersTest, AStandInIsNotChecked) {
    check({changes_one});
    g_reg = 17;
    g_value = 3;
    // The override takes the callee's place in all three call forms, though the check still names
    // changes_one.
    set_call_override(kCallee, changes_one_too);
    caller_direct(rdram_, &ctx_);
    caller_vram(rdram_, &ctx_);
    caller_indirect(rdram_, &ctx_);
    EXPECT_TRUE(g_changes.empty());
    EXPECT_EQ(ctx_.s1, 3);  // the stand-in ran
}

TEST_F(KeptRegistersTest, CallsMadeWhileAChainIsResumedAreNotChecked) {
    check({changes_one});
    g_reg = 29;
    g_value = 0x80300000;
    resume_in_progress.store(1);
    caller_direct(rdram_, &ctx_);
    resume_in_progress.store(0);
    EXPECT_TRUE(g_changes.empty());
    caller_direct(rdram_, &ctx_);
    // A register counts as changed by its value, not by being written: the unchecked call already
    // left this value in sp.
    EXPECT_EQ(g_changes.size(), 0u) << "sp already holds the value";
    ctx_.sp = 0x80200000;
    caller_direct(rdram_, &ctx_);
    EXPECT_EQ(g_changes.size(), 1u);
}

using KeptRegistersDeathTest = KeptRegistersTest;

// The suite's name ends in DeathTest, which makes googletest run it before the ordinary suites.
TEST_F(KeptRegistersDeathTest, ByDefaultAChangeIsFatalAndNamesTheCall) {
    g_reg = 20;
    g_value = 10;
    ctx_.s4 = 0x21;
    // Everything in the block happens in the child process, so the parent's tables stay as they
    // were. The name in the message comes from the registration, and both values are printed as 16
    // hex digits: 0x21, then 10 as 0A.
    EXPECT_EXIT(
        {
            register_section_function(RegisteredFunction{9, kCallee, changes_one, 8, "moves_s4"});
            Func* callees[] = {changes_one};
            set_kept_register_check(callees, 1);
            caller_direct(rdram_, &ctx_);
        },
        ::testing::ExitedWithCode(1),
        "moves_s4 \\(0x80400000\\), called at 0x80001002, came back with s4 changed from 0x0000000000000021 to "
        "0x000000000000000A");
}

}  // namespace
