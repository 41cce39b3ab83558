#pragma once
// A planted fight for whole-frame runs of the fight code: the fight overlay's tables that
// the fighter control cascade, the animation interpreter and command-move recognition
// read, filled with made-up values for every fighter handler number (movement
// parameters, walk cycles, animation entries and scripts, dash, guard and landing
// tables, move lists), two fighters facing each other, 38 spawned objects whose state
// handler ends at once and 200 live effects whose handlers do the same. RDRAM only: the
// caller registers the code sections and loads the fight overlay first.
#include <cstdint>

#include "dedara/rdram.h"
#include "testkit/anim_script.h"

namespace testkit::busy_fight {

// Fighter handler numbers of the two players and the object handler of the spawned ones.
inline constexpr uint32_t kPlayer1Handler = 3u;
inline constexpr uint32_t kPlayer2Handler = 4u;
inline constexpr uint32_t kObjectHandler = 33u;

// States the planted tables start.
inline constexpr uint32_t kJumpStates = 40u;      // neutral, towards, away
inline constexpr uint32_t kDashForward = 45u;
inline constexpr uint32_t kDashBack = 46u;
inline constexpr uint32_t kMoveState = 50u;       // the command move: forward, then A
inline constexpr uint32_t kGuardAnims = 21u;      // standing, then crouching
inline constexpr uint32_t kStates = 64u;

// Command bits of the pads (held and newly pressed halves of `pad_bits`).
inline constexpr uint32_t kButtonA = 0x01u;
inline constexpr uint32_t kButtonB = 0x02u;
inline constexpr uint32_t kUp = 0x40u;
inline constexpr uint32_t kDown = 0x80u;
inline constexpr uint32_t kBack = 0x100u;     // for player 1, who faces right
inline constexpr uint32_t kForward = 0x200u;

// The scripted fight the end-to-end runs play, as commands by fight frame. Player 1:
// stand, walk forward, walk back, jump, dash (forward twice), guard (back held while player
// 2's move comes), the command move (forward, then A); later pressure, a jump towards and
// a crouch.
inline uint32_t scripted_p1_commands(uint32_t f) {
    if (f < 20) return 0;
    if (f < 60) return kForward;
    if (f < 80) return kBack;
    if (f < 84) return kUp;
    if (f < 120) return 0;
    if (f == 120 || f == 124) return kForward;
    if (f < 160) return 0;
    if (f < 200) return kBack;
    if (f < 220) return 0;
    if (f == 220) return kForward;
    if (f == 224) return kButtonA;
    if (f >= 300 && f < 340) return kForward | (f % 3 == 0 ? kButtonB : 0u);
    if (f >= 400 && f < 404) return kUp | kForward;
    if (f >= 450 && f < 470) return kDown;
    return 0;
}
// Player 2 (whose forward is 0x100, facing left) starts the command move whose script
// links player 1, and later walks.
inline uint32_t scripted_p2_commands(uint32_t f) {
    if (f == 170) return kBack;
    if (f == 174) return kButtonA;
    if (f >= 350 && f < 380) return kForward;
    return 0;
}

// Where the made-up data lies: by default above the fight's working area; a whole game,
// whose front end keeps that area, puts it in the fight overlay's own block.
struct Layout {
    uint32_t data = 0x80250000u;
    uint32_t idle_script_offset = 0x8000u;
    uint32_t state_scripts_offset = 0x9000u;  // 0x40 bytes per state

    uint32_t params() const { return data; }  // movement parameters
    uint32_t cycle() const { return data + 0x100u; }  // walk cycle, 8 frames
    uint32_t script_set() const { return data + 0x200u; }  // one idle script
    uint32_t dash_table() const { return data + 0x300u; }
    uint32_t guard_pairs() const { return data + 0x400u; }
    uint32_t anim_entries() const { return data + 0x1000u; }  // 8 bytes per state
    uint32_t type_entries() const { return data + 0x1400u; }
    uint32_t move_list() const { return data + 0x2000u; }
    uint32_t worst_list() const { return data + 0x3000u; }  // and its sequence 0x1000 on
    uint32_t idle_script() const { return data + idle_script_offset; }
    uint32_t state_scripts() const { return data + state_scripts_offset; }
    uint32_t end() const { return state_scripts() + 0x40u * kStates; }
};

namespace detail {

inline void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
inline void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
inline void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }

// Overlay tables and game RAM the planter writes.
inline constexpr uint32_t kObjectTypeHandlers = 0x801C52A4u;
inline constexpr uint32_t kEffectHandlerTable = 0x801B5B64u;
inline constexpr uint32_t kHandlerParamTable = 0x801C4928u;
inline constexpr uint32_t kMoveCycleRefs = 0x801C48FCu;
inline constexpr uint32_t kAnimScriptSetTable = 0x801C48D0u;
inline constexpr uint32_t kFighterAnimTables = 0x801C4954u;
inline constexpr uint32_t kReactionAnimTables = 0x801C4980u;
inline constexpr uint32_t kTypeAnimTables = 0x801C4B64u;
inline constexpr uint32_t kHandlerScriptTable = 0x801C4AE0u;
inline constexpr uint32_t kTypeScriptTable = 0x801C48A4u;
inline constexpr uint32_t kDashStateRefs = 0x801C4C40u;
inline constexpr uint32_t kGuardAnimRefs = 0x801C4B38u;
inline constexpr uint32_t kLandingScriptRefs = 0x801C4AB4u;
inline constexpr uint32_t kWalkTableRefs = 0x801C4B0Cu;
inline constexpr uint32_t kMoveListTable = 0x801C49A0u;
inline constexpr uint32_t kMoveWindowTable = 0x801C4BBCu;
inline constexpr uint32_t kAnimCommandTable = 0x801C4604u;
inline constexpr uint32_t kDirectionCodeTable = 0x801BBC40u;
inline constexpr uint32_t kFightObject = 0x801D34C0u;
inline constexpr uint32_t kEffectList = 0x801D5DE8u;
inline constexpr uint32_t kFightClock = 0x801D5DE0u;
inline constexpr uint32_t kStageByte = 0x801D7452u;
inline constexpr uint32_t kArenaBounds = 0x801C42A0u;    // arena 6: x bounds, z bounds 0x68 on
inline constexpr uint32_t kMinimumDistance = 0x801C2404u;
inline constexpr uint32_t kDirectionScale = 0x801C2408u;

inline constexpr uint32_t kStateDone = 0x801AFD7Cu;
inline constexpr uint32_t kEffectDone = 0x801AFEBCu;
inline constexpr uint32_t kControlRoot = 0x801B027Cu;
inline constexpr uint32_t kScriptEnd = 0x801BD444u;  // command 20
inline constexpr uint32_t kLinkNearPlain = 0x801BD018u;  // command 8

// The worst case of recognition: 30 records of 4 sequences firing on a press of B and 30
// firing on its release, each sequence passing two conditions and then looking back the
// whole window for an A never pressed.
inline void plant_worst_list(uint8_t* r, uint32_t list, uint32_t sequence) {
    const uint8_t seq[] = {0x81, 255, 255, 224, 255, 0, 246, 0, 0, 254, 40, 0};
    for (uint32_t i = 0; i < sizeof seq; ++i) w8(r, sequence + i, seq[i]);
    uint32_t at = list;
    for (uint32_t rec = 0; rec < 60; ++rec) {
        w8(r, at, 0x02);
        w8(r, at + 1, 4);
        w8(r, at + 2, rec < 30 ? 0 : 1);
        w8(r, at + 3, 0);
        at += 4;
        for (uint32_t s = 0; s < 4; ++s, at += 4) w32(r, at, sequence);
    }
    w32(r, at, 0);
}

}  // namespace detail

// Plants the fight overlay's tables for every fighter handler number, their made-up data
// where `at` puts it, and the handlers of the spawned objects and the effects. With
// `worst_case` the move lists are recognition's worst case (a press of B walks them all and
// matches nothing); otherwise each list holds one command move, forward then A, that starts
// kMoveState.
inline void plant_tables(uint8_t* r, bool worst_case, const Layout& at = Layout{}) {
    using namespace detail;
    const uint32_t kParams = at.params(), kCycle = at.cycle(), kScriptSet = at.script_set();
    const uint32_t kDashTable = at.dash_table(), kGuardPairs = at.guard_pairs(), kAnimEntries = at.anim_entries();
    const uint32_t kTypeEntries = at.type_entries(), kMoveList = at.move_list(), kWorstList = at.worst_list();
    const uint32_t kIdleScript = at.idle_script(), kStateScripts = at.state_scripts();
    // Movement parameters: walk speeds, then the neutral, towards and away jump records.
    const int16_t speeds[4] = {300, 200, 500, 400};
    for (uint32_t i = 0; i < 4; ++i) w16(r, kParams + 2 * i, static_cast<uint16_t>(speeds[i]));
    const int16_t jump_speed[3] = {0, 400, -400};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t rec = kParams + 8 + 8 * i;
        w16(r, rec, static_cast<uint16_t>(jump_speed[i]));
        w16(r, rec + 2, 1200);
        w16(r, rec + 4, 96);
        w8(r, rec + 6, kJumpStates + i);
    }
    w8(r, kCycle, 8);
    for (uint32_t i = 0; i < 8; ++i) w8(r, kCycle + 2 + i, 1 + i);
    // Scripts: the idle script and one per state, frame pairs ending in command 20.
    w32(r, kAnimCommandTable + 4 * 20, kScriptEnd);
    w32(r, kAnimCommandTable + 4 * 8, kLinkNearPlain);
    AnimScript idle(kIdleScript);
    for (uint8_t f = 0; f < 8; ++f) idle.pair(6, f);
    idle.command(20, {0, 0});
    idle.plant(r);
    w8(r, kScriptSet + 3, 1);
    w32(r, kScriptSet + 4, kIdleScript);
    for (uint32_t s = 0; s < kStates; ++s) {
        const uint32_t base = kStateScripts + 0x40u * s;
        AnimScript script(base);
        // The command move links the opponent within 300 units (guard pair 0, 18 frames).
        if (s == kMoveState) script.pair(2, 1).command(8, {255, 0x10});
        for (uint8_t f = 0; f < 4; ++f) script.pair(5, static_cast<uint8_t>(s + f));
        script.command(20, {0, 0});
        script.plant(r);
        for (uint32_t table : {kAnimEntries, kTypeEntries}) {
            const uint32_t e = table + 8 * s;
            w32(r, e, base);
            w8(r, e + 4, s);
        }
    }
    // Dash: forward and back; guard pair 0: standing and crouching.
    w8(r, kDashTable + 8, kDashForward);
    w8(r, kDashTable + 4, kDashBack);
    w8(r, kGuardPairs, kGuardAnims);
    w8(r, kGuardPairs + 1, kGuardAnims + 1);
    // The command move: forward pressed within 20 frames before A is pressed; direction
    // code 8 is forward in both facings' views of the code table.
    w16(r, kDirectionCodeTable + 2 * 8, kForward);
    w16(r, kDirectionCodeTable + 20 + 2 * 8, kBack);
    const uint32_t seq = kMoveList + 0x100u;
    const uint8_t move[] = {8, 20, 255, 0x41, 1, 255, 254, kMoveState, 0};
    for (uint32_t i = 0; i < sizeof move; ++i) w8(r, seq + i, move[i]);
    w8(r, kMoveList, 0x01);
    w8(r, kMoveList + 1, 1);
    w32(r, kMoveList + 4, seq);
    w32(r, kMoveList + 8, 0);
    if (worst_case) plant_worst_list(r, kWorstList, kWorstList + 0x1000u);
    const uint32_t list = worst_case ? kWorstList : kMoveList;
    for (uint32_t h = 1; h <= 11; ++h) {
        w32(r, kObjectTypeHandlers + 4 * h, kControlRoot);
        w32(r, kHandlerParamTable + 4 * h, kParams);
        w32(r, kMoveCycleRefs + 4 * h, kCycle);
        w32(r, kAnimScriptSetTable + 4 * h, kScriptSet);
        w32(r, kFighterAnimTables + 4 * h, kAnimEntries);
        w32(r, kReactionAnimTables + 4 * h, kAnimEntries);
        w32(r, kTypeAnimTables + 4 * h, kTypeEntries);
        w32(r, kHandlerScriptTable + 4 * h, kIdleScript);
        w32(r, kTypeScriptTable + 4 * h, kIdleScript);
        w32(r, kLandingScriptRefs + 4 * h, kIdleScript);
        w32(r, kDashStateRefs + 4 * h, kDashTable);
        w32(r, kGuardAnimRefs + 4 * h, kGuardPairs);
        w32(r, kWalkTableRefs + 4 * h, kCycle + 8);
        for (uint32_t column = 0; column < 4; ++column) w32(r, kMoveListTable + 16 * h + 4 * column, list);
    }
    w32(r, kObjectTypeHandlers + 4 * kObjectHandler, kStateDone);
    for (uint32_t kind = 0; kind < 17; ++kind) w32(r, kEffectHandlerTable + 4 * kind, kEffectDone);
}

// Plants the tables and a fight in progress: the two fighters, the spawned objects, the
// effects, the clock and arena 6.
inline void plant(uint8_t* r, bool worst_case) {
    using namespace detail;
    plant_tables(r, worst_case);

    // The fighters, 0x10000 apart, facing each other; the spawned objects; the effects.
    for (uint32_t p = 0; p < 2; ++p) {
        const uint32_t o = kFightObject + 256 * p;
        w8(r, o, p == 0 ? kPlayer1Handler : kPlayer2Handler);
        w32(r, o + 4, p == 0 ? 0xFFFF8000u : 0x8000u);
        w32(r, o + 104, p == 0 ? 0xFFFF8000u : 0x8000u);
        w8(r, o + 36, p == 0 ? 2 : 0xFE);
        w16(r, o + 64, 256);
        w16(r, o + 66, 256);
        w32(r, o + 76, 0x01000100u);
        w16(r, o + 80, 0xFF);
        w16(r, o + 82, 0xFF);
        w16(r, o + 84, 0x7800);
        w16(r, o + 86, 0x7800);
    }
    for (uint32_t n = 2; n < 40; ++n) {
        const uint32_t o = kFightObject + 256 * n;
        w8(r, o, kObjectHandler);
        w32(r, o + 4, (n * 0x800u) - 0x10000u);
    }
    for (uint32_t i = 0; i < 200; ++i) w8(r, kEffectList + 28 * i, 1 + i % 16);
    w32(r, kFightClock, 0x60090000u);
    // Arena 6, 0x100000 wide either way; one position unit per distance unit, the
    // direction scaled to 256.
    w8(r, kStageByte, 6);
    for (uint32_t b : {kArenaBounds, kArenaBounds + 0x68u}) {
        w32(r, b, 0xFFF00000u);
        w32(r, b + 4, 0x00100000u);
    }
    dedara::swc1(r, static_cast<int32_t>(kMinimumDistance), 1.0f);
    dedara::swc1(r, static_cast<int32_t>(kDirectionScale), 256.0f);
}

}  // namespace testkit::busy_fight
