// Object slots: allocation (the spare record when the table is full), an object's own
// clear, the release of references and attack entries, and the fight's random number.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dedara/registry.h"
#include "fight_fixture.h"
#include "testkit/thread_snapshot.h"
#include "translated/fight/object_helpers.h"
#include "translated/hooks/adjustments.h"
#include "translated/sections.h"

namespace fight_test {
namespace {

namespace hooks = bmk::translated::hooks;

// Equals slot(40): 40 records of 256 bytes from 0x801D34C0 end at 0x801D5CC0. The spare lies
// directly behind the table, so a clear that starts one record early would hit slot 39.
constexpr uint32_t kSpare = 0x801D5CC0u;
constexpr uint32_t kRandomState = 0x801D88A8u;
constexpr uint32_t kEntries = 0x801D92C8u;
// 32 entries of 12 bytes: 0x801D92C8 + 384 = 0x801D9448. The address is exclusive, and the attack
// entry test plants a record there to catch a loop that runs one too far.
constexpr uint32_t kEntriesEnd = 0x801D9448u;

class ObjectSlotsTest : public FightTest {
protected:
    void TearDown() override {
        hooks::reset_adjustments_for_tests();
        FightTest::TearDown();
    }

    // Every byte of `n` bytes from `a` set to a pattern that names the address.
    void scribble(uint32_t a, uint32_t n) {
        // The values stay within 0x40 to 0x7F, so no scribbled byte is zero and all_zero fails on
        // a single byte that a clear leaves out. The factor 7 makes neighbours differ: an address
        // ending in 00 gets 0x40, the next one 0x47.
        for (uint32_t i = 0; i < n; ++i) w8(a + i, 0x40u + ((a + i) * 7u & 0x3Fu));
    }
    std::vector<uint32_t> bytes(uint32_t a, uint32_t n) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(r8(a + i));
        return out;
    }
    bool all_zero(uint32_t a, uint32_t n) const {
        for (uint32_t i = 0; i < n; ++i) {
            if (r8(a + i) != 0) return false;
        }
        return true;
    }
    uint32_t entry(uint32_t n) const { return kEntries + 12 * n; }
};

TEST_F(ObjectSlotsTest, AllocTakesTheFirstFreeSpawnedSlotAndClearsIt) {
    // Fighter slots free, slots 2 and 3 used, slot 4 free with every other byte set.
    w8(slot(2), 16);
    w8(slot(3), 19);
    scribble(slot(4), 256);
    // The first byte alone decides whether a slot is free, so the leftovers in the other 255 bytes
    // must not make the routine skip it.
    w8(slot(4), 0);
    w8(slot(5), 7);
    // The routine ends with the first byte of the last slot it examined in t0, here the 0 of slot
    // 4. Starting from 99 shows that the 0 was written by the run.
    ctx_.t0 = 99;
    run(0x801B5A6Cu);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(0x801D34C0u + 4 * 256));
    EXPECT_EQ(ctx_.a3, ctx_.a2);
    EXPECT_EQ(ctx_.t0, 0);
    EXPECT_TRUE(all_zero(slot(4), 256));
    EXPECT_EQ(r8(slot(3)), 19u);
    EXPECT_EQ(r8(slot(5)), 7u);
}

TEST_F(ObjectSlotsTest, AllocWithTheTableFullHandsOutTheClearedSpareRecord) {
    for (uint32_t n = 2; n < 40; ++n) {
        scribble(slot(n), 256);
        // Each slot carries its own number as its first byte, so t0 tells afterwards which slot
        // was examined last.
        w8(slot(n), n);
    }
    scribble(kSpare, 256);
    const auto table = bytes(slot(0), 40 * 256);
    const uint32_t after = r32(kSpare + 256);
    run(0x801B5A6Cu);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(kSpare));
    EXPECT_EQ(ctx_.a3, ctx_.a2);
    EXPECT_EQ(ctx_.t0, 39);  // slot 39's handler byte
    EXPECT_TRUE(all_zero(kSpare, 256));
    EXPECT_EQ(bytes(slot(0), 40 * 256), table);
    EXPECT_EQ(r32(kSpare + 256), after);
}

TEST_F(ObjectSlotsTest, ClearSelfClearsExactlyTheRecord) {
    // Four guard bytes on each side of the record, 4 + 256 + 4 = 264. The pattern has no zero
    // bytes, so a clear that starts early or ends late by a word turns one of the guard words into
    // 0.
    scribble(slot(8) - 4, 264);
    ctx_.fp = static_cast<int32_t>(slot(8));
    run(0x801B5B48u);
    EXPECT_TRUE(all_zero(slot(8), 256));
    EXPECT_NE(r32(slot(8) - 4), 0u);
    EXPECT_NE(r32(slot(9)), 0u);
    EXPECT_EQ(ctx_.a2, static_cast<int32_t>(slot(9)));
    EXPECT_EQ(ctx_.a3, ctx_.a2);
}

// A match in either byte releases the object: +92 and +136 become 0 and +95 becomes 10, while +94
// is compared but not written. An object named in +94, such as slot 3, therefore still matches on
// a second run.
TEST_F(ObjectSlotsTest, ReferencesReleaseRewritesEveryObjectThatNamesTheCaller) {
    // The caller is slot 7, named as 8.
    struct Row {
        uint32_t slot, ref92, ref94;
        bool released;
    };
    const Row rows[] = {
        {0, 8, 0, true},   // a fighter naming it in +92
        {3, 0, 8, true},   // named in +94 only: +94 keeps its value
        {7, 8, 8, true},   // the caller itself is examined like any other slot
        {9, 9, 7, false},  // neighbouring numbers
        {39, 2, 8, true},  // the last slot
    };
    for (const Row& r : rows) {
        w8(slot(r.slot), 1);
        w8(slot(r.slot) + 92, r.ref92);
        w8(slot(r.slot) + 94, r.ref94);
        w8(slot(r.slot) + 95, 3);
        w8(slot(r.slot) + 136, 4);
    }
    ctx_.fp = static_cast<int32_t>(slot(7));
    run(0x801B5AF8u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(r8(slot(r.slot) + 92), r.released ? 0u : r.ref92);
        EXPECT_EQ(r8(slot(r.slot) + 94), r.ref94);
        EXPECT_EQ(r8(slot(r.slot) + 95), r.released ? 10u : 3u);
        EXPECT_EQ(r8(slot(r.slot) + 136), r.released ? 0u : 4u);
        EXPECT_EQ(r8(slot(r.slot)), 1u);
    }
    EXPECT_EQ(ctx_.t0, 8);
    EXPECT_EQ(ctx_.t1, static_cast<int32_t>(0x801D5BC0u));
    EXPECT_EQ(ctx_.a3, ctx_.t1);
    EXPECT_EQ(ctx_.a2, 10);  // slot 39 was released last

    // Builds on the first run, which cleared slot 39's +92. With 5 in +94 neither byte equals 8,
    // so the slot is passed over and a2 keeps the byte that was compared, not the 10 of a release.
    w8(slot(39) + 94, 5);
    run(0x801B5AF8u);
    EXPECT_EQ(ctx_.a2, 5);  // slot 39's +94, the last byte read
}

TEST_F(ObjectSlotsTest, AttackEntriesOfOneOwnerAreSwitchedOffWherever) {
    struct Row {
        uint32_t index, owner, active, active_after;
    };
    const Row rows[] = {
        {0, 5, 1, 0}, {1, 6, 1, 1}, {17, 5, 240, 0}, {18, 5, 0, 0}, {30, 4, 9, 9}, {31, 5, 3, 0},
    };
    auto plant = [&] {
        for (uint32_t n = 0; n < 32; ++n) w32(entry(n) + 8, 0xA5A5A5A5u);  // the rest of each entry
        for (const Row& r : rows) {
            w8(entry(r.index), r.owner);
            w8(entry(r.index) + 1, 0x11);
            w8(entry(r.index) + 2, r.active);
            w8(entry(r.index) + 3, 0x33);
        }
        w8(kEntriesEnd + 2, 7);  // the record after the list keeps its byte
        // Gives the record behind the list the matching owner, so that one pass too many would
        // clear its byte at +2.
        w8(kEntriesEnd, 5);
    };
    auto check = [&] {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.index);
            EXPECT_EQ(r8(entry(r.index)), r.owner);
            EXPECT_EQ(r8(entry(r.index) + 1), 0x11u);
            EXPECT_EQ(r8(entry(r.index) + 2), r.active_after);
            EXPECT_EQ(r8(entry(r.index) + 3), 0x33u);
        }
        for (uint32_t n = 0; n < 32; ++n) EXPECT_EQ(r32(entry(n) + 8), 0xA5A5A5A5u);
        EXPECT_EQ(r8(kEntriesEnd + 2), 7u);
        EXPECT_EQ(ctx_.a2, static_cast<int32_t>(kEntriesEnd));
        EXPECT_EQ(ctx_.a3, ctx_.a2);
    };

    plant();
    ctx_.t0 = 5;
    run(0x801B5AB8u);
    check();
    EXPECT_EQ(ctx_.t1, 0);  // the last entry was switched off

    plant();
    // With a wrong owner in t0, the second entry must work the number out from fp: (0x801D39C0 -
    // 0x801D34C0) / 256 = 5. Owners are plain slot numbers, unlike the references above, where
    // slot 7 is named as 8.
    ctx_.t0 = 0;
    ctx_.fp = static_cast<int32_t>(slot(5));
    run(0x801B5AA8u);
    check();
    EXPECT_EQ(ctx_.t0, 5);
}

// The generator's next value from `state` (xorshift 13, 17, 5), modelled here.
uint32_t next_count(uint32_t s) {
    // The shifts work on 32 bits and drop what overflows. From 1, the first step gives 0x2001, the
    // right shift changes nothing and the last step gives 0x42021. Zero maps to zero, so a zero
    // generator adds nothing to the mix.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// The expected value is state ^ (state >> 9) ^ (state << 23) ^ count. With state 1 and count 0
// that is 1 ^ 0 ^ 0x00800000 = 0x00800001. For 0x100, bit 8 moves up to bit 31, so the answer in
// a2 is a negative number.
TEST_F(ObjectSlotsTest, GameRandomMixesTheStateWithTheCountAndAnswersInA2) {
    struct Row {
        uint32_t state, generator, expected;
    };
    const Row rows[] = {
        {1, 0, 0x00800001u},                                     // bits 23 and 0
        {0x100, 0, 0x80000100u},                                 // sign-extended into a2
        {0xDEADBEEFu, 0x12345678u, 0xDEADBEEFu ^ (0xDEADBEEFu >> 9) ^ (0xDEADBEEFu << 23) ^ next_count(0x12345678u)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        w32(kRandomState, r.state);
        hooks::seed_count_generator(true, r.generator);
        const uint32_t count = r.generator == 0 ? 0 : next_count(r.generator);
        ctx_.v0 = 0x1234;
        run(0x801B6578u);
        EXPECT_EQ(ctx_.a2, static_cast<int32_t>(r.expected));
        EXPECT_EQ(r32(kRandomState), r.expected);
        EXPECT_EQ(ctx_.a3, static_cast<int32_t>(count));
        EXPECT_EQ(ctx_.t0, static_cast<int32_t>(r.state << 23));
        // The low half of the state's address, 0x88A8, counts as negative in a MIPS load or store,
        // so the upper half is loaded as 0x801E: 0x801E0000 - 0x7758 = 0x801D88A8.
        EXPECT_EQ(ctx_.at, static_cast<int32_t>(0x801E0000u));
        EXPECT_EQ(ctx_.v0, 0x1234);
    }

    // The same state and count give the same value; the state is always the last value.
    for (int i = 0; i < 2; ++i) {
        w32(kRandomState, 0x0BADF00Du);
        hooks::seed_count_generator(true, 77);
        run(0x801B6578u);
        EXPECT_EQ(static_cast<uint32_t>(ctx_.a2), 0x0BADF00Du ^ (0x0BADF00Du >> 9) ^ (0x0BADF00Du << 23) ^ next_count(77));
        run(0x801B6578u);
        EXPECT_EQ(r32(kRandomState), static_cast<uint32_t>(ctx_.a2));
    }
}

TEST(FightHelperRegistry, EveryHelperHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    const Row rows[] = {
        {0x801B2708, "object_voice_request"},     {0x801B2714, "voice_request_checked"},
        {0x801B2744, "voice_request_lock_test"},  {0x801B274C, "voice_table_request"},
        {0x801B2778, "func_801B2778"},            {0x801B277C, "fight_sound_group_play"},
        {0x801B2798, "sound_group_list_search"},  {0x801B27BC, "func_801B27BC"},
        {0x801B27C0, "fight_sound_request_for_object"}, {0x801B27DC, "sound_group_pick_member"},
        {0x801B2814, "fight_sound_request_p2"},   {0x801B2818, "fight_sound_request"},
        {0x801B281C, "fight_sound_request_tail"}, {0x801B286C, "empty_return_801B286C"},
        {0x801B28FC, "object_move_step_signed"},  {0x801B2904, "object_move_step"},
        {0x801B2908, "object_move_step_from_s6"}, {0x801B2930, "object_apply_velocity"},
        {0x801B2934, "object_apply_velocity_s7"}, {0x801B29A4, "object_motion_return"},
        {0x801B2ED8, "object_move_then_fade_step"}, {0x801B2EE0, "object_fade_script_step"},
        {0x801B2F1C, "object_remove_with_attacks"}, {0x801B2F2C, "object_remove_done"},
        {0x801B2F34, "object_done_tail"},         {0x801B55EC, "object_fade_counter_add"},
        {0x801B5A6C, "object_slot_alloc"},        {0x801B5AA8, "attack_entries_clear_owner_self"},
        {0x801B5AB8, "attack_entries_clear_owner"}, {0x801B5AF8, "object_references_release"},
        {0x801B5B48, "object_clear_self"},        {0x801B6578, "game_random"},
    };
    for (const Row& r : rows) {
        // The look-up goes by section and address, so a helper registered at another address or
        // under another name fails here.
        const char* name = dedara::registered_function_name(ft::kSectionFight, r.vram);
        // Ends the test at the first address without a registration, since there is no name to
        // compare.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name);
    }
}

// The removal's two entries, which share one body, re-entered inside the clear and inside the
// hand-back: each calls that routine again (its fake ends the run with a mark).
class ObjectEndsResumeDeathTest : public FightTest {};

TEST_F(ObjectEndsResumeDeathTest, BothEntriesResumeInsideTheClearAndTheHandBack) {
    // The fake leaves through _Exit, so nothing behind the call runs in the child process that
    // EXPECT_EXIT starts. Code 7 and the text on stderr tell the parent which call was reached.
    fakes_.add(0x801B5B48u, [](uint8_t*, DedaraContext*) {
        std::fputs("clear reached\n", stderr);
        std::_Exit(7);
    });
    fakes_.add(0x801AFD7Cu, [](uint8_t*, DedaraContext*) {
        std::fputs("hand-back reached\n", stderr);
        std::_Exit(7);
    });
    // The second entry lies behind the clear, yet it must also resume at the clear's site, because
    // the site is looked up in the body that both entries share.
    for (uint32_t entry : {0x801B2F2Cu, 0x801B2F34u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, dedara::get_function(entry), 0x801B2F2Eu),
                    testing::ExitedWithCode(7), "clear reached");
        EXPECT_EXIT(testkit::resume_at_site(rdram_, dedara::get_function(entry), 0x801B2F36u),
                    testing::ExitedWithCode(7), "hand-back reached");
    }
}

}  // namespace
}  // namespace fight_test
