#pragma once
// What the shared busy-fight script makes the fighters do, checked on a run's per-frame
// records: any record type with p1_state, p2_state, p1_guard, p1_x and p1_height, one per
// fight frame from the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "testkit/busy_fight.h"

namespace testkit::fight_run {

template <class Record>
void expect_scripted_fight(const std::vector<Record>& r) {
    namespace bf = testkit::busy_fight;
    ASSERT_GE(r.size(), 200u);
    // Walking forward moves player 1 towards player 2, walking back away.
    EXPECT_GT(r[59].p1_x, r[19].p1_x);
    EXPECT_LT(r[79].p1_x, r[59].p1_x);
    bool airborne = false;
    for (uint32_t f = 80; f < 120; ++f) airborne |= r[f].p1_height > 0;
    EXPECT_TRUE(airborne) << "jump";
    EXPECT_EQ(r[119].p1_height, 0) << "landed";
    std::set<uint32_t> p1_states, p2_states;
    for (const auto& rec : r) {
        p1_states.insert(rec.p1_state);
        p2_states.insert(rec.p2_state);
    }
    EXPECT_TRUE(p1_states.count(bf::kJumpStates)) << "jump";
    EXPECT_TRUE(p1_states.count(bf::kDashForward)) << "dash";
    EXPECT_TRUE(p1_states.count(bf::kMoveState)) << "command move";
    EXPECT_TRUE(p2_states.count(bf::kMoveState));
    bool guarded = false;
    for (uint32_t f = 174; f < 200; ++f) guarded |= r[f].p1_guard == bf::kGuardAnims;
    EXPECT_TRUE(guarded) << "guard";
}

}  // namespace testkit::fight_run
