#pragma once
// Shared set-up of the per-event diagnostics' tests: a cleared RDRAM, a game clock the
// test sets, a switch table of its own, a scratch folder, and every per-event diagnostic
// (statistics, dump, frame log, watch, captures) forgotten around each test.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "child_process.h"
#include "common/environment.h"
#include "diagnostics/frame_road.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/screen_capture.h"
#include "testkit/dl_builder.h"
#include "testkit/rdram_fixture.h"

namespace diagtest {

inline std::atomic<double> g_game_time{0.0};
inline double fake_game_time() { return g_game_time.load(); }

class FrameRoadTest : public testkit::RdramTest {
protected:
    bmk::EnvironmentTable env;
    TempFolder dir;

    void SetUp() override {
        RdramTest::SetUp();
        reset_all();
        g_game_time = 0.0;
        bmk::diagnostics::set_game_clock_for_tests(&fake_game_time);
        bmk::set_environment_for_tests(env);
    }
    void TearDown() override {
        reset_all();
        bmk::diagnostics::set_game_clock_for_tests(nullptr);
        bmk::reset_environment_for_tests();
        RdramTest::TearDown();
    }
    static void reset_all() {
        bmk::diagnostics::reset_frame_road_for_tests();
        bmk::diagnostics::reset_screen_capture_for_tests();
    }
    void set_env(const char* name, const std::string& value) {
        env[name] = value;
        bmk::set_environment_for_tests(env);
    }
    // Plants a list at an N64 address (KSEG0 or physical).
    void plant(uint32_t address, const testkit::DisplayListBuilder& list) { list.plant(rdram_, address & 0x7FFFFF); }
    void put_word(uint32_t address, uint32_t value) { std::memcpy(rdram_ + (address & 0x1FFFFFFF), &value, 4); }
};

}  // namespace diagtest
