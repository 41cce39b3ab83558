#pragma once
// Fixture of the fight core's tests: RDRAM, the code sections registered with the fight
// overlay loaded (as the inflate hook does), and recording fakes at the addresses of the
// fight's neighbours. State handlers and effect handlers are fakes that continue the
// object pass at the entry they name.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/hooks/game_hooks.h"
#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {

namespace ft = bmk::translated;
namespace callee = bmk::translated::fight_callee;
using namespace bmk::translated::fight_ram;

inline constexpr uint32_t kStack = 0x80300000u;

// Continuation entries of the object pass.
inline constexpr uint32_t kObjectStateDone = 0x801AFD7Cu;
inline constexpr uint32_t kObjectManagerNextSlot = 0x801AFE60u;
inline constexpr uint32_t kEffectHandlerDone = 0x801AFEBCu;
inline constexpr uint32_t kFightFrameEarlyExit = 0x801AE6B4u;
inline constexpr uint32_t kDrawOrderSort = 0x801C240Cu;
inline constexpr uint32_t kFighterStateRestart = 0x801B20F4u;

// Made-up addresses of state handlers (one per handler number) and effect handlers (one
// per kind), inside the fight overlay's code area.
inline uint32_t state_handler_address(uint32_t number) { return 0x801B3000u + 0x10u * number; }
inline uint32_t effect_handler_address(uint32_t kind) { return 0x801B5C00u + 0x10u * kind; }

inline uint32_t slot(uint32_t n) { return kFightObject + kFightObjectStride * n; }
inline uint32_t ext(uint32_t n) { return kPlayerExt + kPlayerExtStride * n; }
inline uint32_t effect(uint32_t n) { return kEffectList + kEffectEntrySize * n; }

// Every neighbour routine that the fight core calls by address.
const std::vector<uint32_t>& neighbour_addresses();

class FightTest : public testkit::RdramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // RAM by N64 address.
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void wf(uint32_t a, float v) { dedara::swc1(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    int32_t r8s(uint32_t a) const { return dedara::lb(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) const { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    int32_t r32s(uint32_t a) const { return dedara::lw(rdram_, static_cast<int32_t>(a)); }
    float rf(uint32_t a) const { return dedara::lwc1(rdram_, static_cast<int32_t>(a)); }

    // Runs a translated routine (or an entry) by address, as a call would.
    void run(uint32_t vram) { dedara::get_function(vram)(rdram_, &ctx_); }

    // A returning fake at every neighbour address.
    void fake_neighbours();
    // Handler number `number` selects a fake state handler that runs `body` (if any) and
    // then continues at `continuation`.
    void plant_state_handler(uint32_t number, uint32_t continuation = kObjectStateDone,
                             testkit::FakeAction body = {});
    // The 17 words of the effect handler table, each a fake that runs `body` (if any) and
    // continues at effect_handler_done.
    void plant_effect_handlers(testkit::FakeAction body = {});
    // Names of the calls the fakes saw, in order, restricted to `watched`.
    std::vector<uint32_t> call_order(const std::vector<uint32_t>& watched) const;
    // Resume checks, run as death tests: the fake at `callee` ends the run with
    // "reached from <site>" and status 7, and expect_resume_reaches re-enters `entry` inside
    // its call at `site` and expects that end.
    void fake_ends_run_naming(uint32_t callee, uint32_t site);
    void expect_resume_reaches(uint32_t entry, uint32_t site);

    DedaraContext ctx_{};
    testkit::Fakes fakes_;

private:
    // Bodies of the planted handlers. A fake's action is copied for each call, and early
    // exits jump over that copy, so the planted fakes capture only a pointer and a word
    // (kept in place, never on the heap).
    std::deque<testkit::FakeAction> bodies_;
};

// Runs `fn` on a host thread with a game thread's 16 MiB stack and waits for it.
void run_on_game_stack(const std::function<void()>& fn);

}  // namespace fight_test
