#pragma once
// Fixture of the animation-script tests: a planted fight overlay (animation tables,
// command table, script sets) and two fighters. Command handlers are fakes at made-up
// addresses that run a test's body and then continue where the body says.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "fight_fixture.h"
#include "testkit/anim_script.h"
#include "testkit/ram_model.h"
#include "translated/fight/anim.h"
#include "translated/fight/object_helpers.h"

namespace fight_test {

using namespace bmk::translated::anim_ram;

// Routine addresses.
inline constexpr uint32_t kDrawOrderContains = 0x801BC4FCu;
inline constexpr uint32_t kDrawOrderMoveAt = 0x801BC52Cu;
inline constexpr uint32_t kAnimStartByCharacter = 0x801BC5A4u;
inline constexpr uint32_t kAnimStart = 0x801BC5C4u;
inline constexpr uint32_t kAnimStartInner = 0x801BC5D0u;
inline constexpr uint32_t kFighterSetState = 0x801BC60Cu;
inline constexpr uint32_t kFighterSetStateInner = 0x801BC61Cu;
inline constexpr uint32_t kFighterApplyStep = 0x801BC818u;
inline constexpr uint32_t kAnimStartByType = 0x801BC890u;
inline constexpr uint32_t kFighterStartReaction = 0x801BC8E4u;
inline constexpr uint32_t kFighterStartReactionInner = 0x801BC920u;
inline constexpr uint32_t kAnimScriptRunAt = 0x801BCA80u;
inline constexpr uint32_t kAnimCmdRestart = 0x801BCB04u;
inline constexpr uint32_t kAnimScriptRestartAt = 0x801BCB60u;
inline constexpr uint32_t kStep = 0x801BCCA0u;
inline constexpr uint32_t kStepAt = 0x801BCCA4u;
inline constexpr uint32_t kStepLoaded = 0x801BCCA8u;
inline constexpr uint32_t kTick = 0x801BCCD8u;
inline constexpr uint32_t kSetTimer = 0x801BCCDCu;
inline constexpr uint32_t kLeave = 0x801BCCE4u;
inline constexpr uint32_t kGameRandomAt = 0x801B6578u;

// Where the planted data lies: per-handler arrays of animation entries and scripts in
// the overlay's data area.
inline constexpr uint32_t kFighterHandler = 3u;  // both fighters' handler number
inline constexpr uint32_t kFighterArray = 0x801C8000u;
inline constexpr uint32_t kTypeArray = 0x801C8400u;
inline constexpr uint32_t kReactionArray = 0x801C8800u;
inline constexpr uint32_t kCharacterArray = 0x801C8C00u;
inline constexpr uint32_t kScriptSet = 0x801C9000u;
inline constexpr uint32_t kScripts = 0x801CA000u;  // scripts of the tests from here
inline constexpr uint32_t kRunCaller = 0x801B2EFAu;  // a behaviour's return address behind its call

// Made-up address of the fake handler of command `c`.
inline uint32_t command_handler(uint32_t c) { return 0x801CF000u + 0x10u * c; }

using testkit::RamModel;

// Both `player_ext` records and both fighter slots lie back to back from player 1's record.
inline constexpr uint32_t kFighterRecordsBytes = 4 * 256u;

class AnimTest : public FightTest {
protected:
    void SetUp() override;

    // An `anim_table_entry` at `a`.
    void entry(uint32_t a, uint32_t script, uint32_t number, uint32_t param, uint32_t flags, uint32_t extra);
    // Fighter `n` (slot 0 or 1) with the planted handler number.
    void fighter(uint32_t n);
    // Registers as the object manager sets them for slot `n`.
    void select(uint32_t n);
    // One frame of the interpreter for slot `n`, called as a behaviour does.
    void run_anim(uint32_t n);
    // The handler of command `c` runs `body` and continues at the stepper entry `next` (0:
    // the body continues itself).
    void plant_command(uint32_t c, uint32_t next, testkit::FakeAction body = {});
    // The script set of the fighters' handler number (and of `handler` when given).
    void plant_script_set(const std::vector<uint32_t>& scripts, uint32_t handler = kFighterHandler);
    // game_random returns these values in turn (the last one repeats).
    void fake_random(std::vector<uint32_t> values);

    // Every byte of `n` bytes from `a` set to a pattern that names the address.
    void scribble(uint32_t a, uint32_t n) { testkit::scribble(rdram_, a, n); }
    std::vector<uint8_t> bytes(uint32_t a, uint32_t n) const { return testkit::ram_bytes(rdram_, a, n); }
    // Both fighters' records scribbled (handler numbers and speeds kept), and a model of them.
    RamModel scribble_fighters();
    RamModel fighters_now() const { return RamModel{kPlayerExt, bytes(kPlayerExt, kFighterRecordsBytes)}; }

    std::vector<uint32_t> random_values_;
    std::size_t random_next_ = 0;
};

}  // namespace fight_test
