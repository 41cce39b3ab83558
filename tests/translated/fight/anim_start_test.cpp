// Animation starts: the object starts from the global and the character tables, and the
// fighter's type start with its apply step, each checked against every byte of the
// records it may touch.
#include <gtest/gtest.h>

#include <cstdio>

#include "anim_fixture.h"
#include "testkit/thread_snapshot.h"

namespace fight_test {
namespace {

class AnimStartTest : public AnimTest {};

constexpr uint32_t kScript = 0x801CA120u;

TEST_F(AnimStartTest, ObjectStartCopiesTheEntryAndClearsTheStepping) {
    const uint32_t e = kAnimTable + 8 * 7;
    entry(e, kScript, 0x2A, 0x99, 3, 5);
    RamModel fighters = scribble_fighters();
    scribble(slot(6), 256);
    RamModel object{slot(6), bytes(slot(6), 256)};
    const uint32_t o = slot(6);
    object.set16(o + 138, 0x0500);
    object.set32(o + 32, kScript);
    object.set8(o + 28, 0x2A);
    object.set16(o + 52, 0x2A);
    object.set32(o + 24, 0);
    object.set32(o + 20, 0);  // all four bytes
    object.set16(o + 44, 0x0300);

    ctx_.s0 = 7;
    ctx_.t2 = static_cast<int32_t>(o);
    run(kAnimStart);
    EXPECT_EQ(bytes(o, 256), object.b);
    EXPECT_EQ(fighters_now().b, fighters.b);  // no state byte, no player_ext byte
    EXPECT_EQ(ctx_.s0, 0x0300);
    EXPECT_EQ(ctx_.t7, static_cast<int32_t>(e));
}

// The inner entry, reached by its own address, takes the entry at t7 + s0 as it stands.
TEST_F(AnimStartTest, InnerEntryStartsTheEntryAtT7PlusS0) {
    const uint32_t e = kTypeArray + 8 * 5;
    entry(e, kScript, 0x3C, 0x12, 0x09, 0x21);
    scribble(slot(6), 256);
    const uint32_t o = slot(6);
    RamModel object{o, bytes(o, 256)};
    object.set16(o + 138, 0x2100);
    object.set32(o + 32, kScript);
    object.set8(o + 28, 0x3C);
    object.set16(o + 52, 0x3C);
    object.set32(o + 24, 0);
    object.set32(o + 20, 0);
    object.set16(o + 44, 0x0900);
    ctx_.t7 = static_cast<int32_t>(kTypeArray);
    ctx_.s0 = 8 * 5;
    ctx_.t2 = static_cast<int32_t>(o);
    run(kAnimStartInner);
    EXPECT_EQ(bytes(o, 256), object.b);
    EXPECT_EQ(ctx_.s0, 0x0900);
    EXPECT_EQ(ctx_.t7, static_cast<int32_t>(e));
}

TEST_F(AnimStartTest, CharacterStartReadsTheFightersCharacterAndStartsTheOtherObject) {
    // Character 2's array; the spawned object plays its owner's animation 3.
    w8(slot(0) + kObjSpawnerHandler, 2);
    w32(kFighterAnimTables + 4 * 2, kCharacterArray);
    entry(kCharacterArray + 8 * 3, kScript, 0x11, 0x77, 0x40, 0);
    scribble(slot(7), 256);
    RamModel object{slot(7), bytes(slot(7), 256)};
    const uint32_t o = slot(7);
    object.set16(o + 138, 0);
    object.set32(o + 32, kScript);
    object.set8(o + 28, 0x11);
    object.set16(o + 52, 0x11);
    object.set32(o + 24, 0);
    object.set32(o + 20, 0);
    object.set16(o + 44, 0x4000);
    const RamModel fighters = fighters_now();

    select(0);
    ctx_.a2 = 3;
    ctx_.t2 = static_cast<int32_t>(o);
    run(kAnimStartByCharacter);
    EXPECT_EQ(bytes(o, 256), object.b);
    EXPECT_EQ(fighters_now().b, fighters.b);
    EXPECT_EQ(ctx_.t0, 8);
    EXPECT_EQ(ctx_.s0, 0x4000);
    EXPECT_EQ(ctx_.t7, static_cast<int32_t>(kCharacterArray + 24));
}

TEST_F(AnimStartTest, TypeStartResetsTheStateBytesAndRunsTheApplyStep) {
    const uint32_t e = kTypeArray + 8 * 4;
    entry(e, kScript, 0x33, 0x44, 0x02, 0x55);
    RamModel m = scribble_fighters();
    const uint32_t o = slot(1), x = ext(1);
    // Type start.
    m.set8(o + 29, 0);
    m.set8(o + 30, 0);
    m.set8(x + 128, 0);
    m.set8(x + 12, 0x44);
    m.set16(o + 138, 0);
    m.set8(o + 192, 0);
    m.set16(x + 16, 0);
    m.set8(o + 164, 0);
    m.set8(x + 152, 0);
    m.set8(o + 137, 0x55);
    // Apply step: only the half +20, so +22 and +23 keep their bytes; +138 is not written.
    m.set8(o + 28, 0x33);
    m.set16(o + 52, 0x33);
    m.set32(o + 32, kScript);
    m.set8(o + 186, 0);
    m.set8(o + 170, 0);
    m.set16(o + 44, 0x0200);
    for (uint32_t a : {o + 185, o + 148, o + 204, o + 69, x + 2, x + 68, x + 147}) m.set8(a, 0);
    for (uint32_t a : {o + 20, x + 166}) m.set16(a, 0);
    for (uint32_t a : {o + 24, o + 80, o + 56, o + 96, x + 48, o + 176, x + 64, x + 36, x + 76, x + 96}) m.set32(a, 0);

    select(1);
    ctx_.a2 = 4;
    run(kAnimStartByType);
    EXPECT_EQ(fighters_now().b, m.b);
    EXPECT_EQ(ctx_.a1, static_cast<int32_t>(e));
    EXPECT_EQ(ctx_.t0, static_cast<int32_t>(4 * kFighterHandler));
    EXPECT_EQ(ctx_.a2, 0x0200);
}

// The starts make no call, so a saved call chain can never resume inside them: a resume
// that reaches one fails and names the entry it reached.
class AnimStartResumeDeathTest : public AnimTest {};

TEST_F(AnimStartResumeDeathTest, ResumeInsideAStartFailsNamingTheEntry) {
    const struct {
        dedara::Func* entry;
        uint32_t address;
    } entries[] = {{bmk::translated::anim_start, kAnimStart},
                   {bmk::translated::anim_start_entry_801BC5D0, kAnimStartInner}};
    for (const auto& e : entries) {
        char want[96];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X", e.address,
                      0x801BC5A6u);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, e.entry, 0x801BC5A6u), testing::ExitedWithCode(3), want)
            << std::hex << e.address;
    }
}

}  // namespace
}  // namespace fight_test
