#pragma once
// The game time every diagnostic line is stamped with: VIs since the game started / 60.
namespace bmk::diagnostics {

double diagnostic_game_time();

// Tests: a clock of their own instead of the VI count (null: back to the VI count).
using GameClockFn = double (*)();
void set_game_clock_for_tests(GameClockFn clock);

}  // namespace bmk::diagnostics
