// A seeded mutation run over a fight-like frame: changed command words, constants,
// handler entries, buffer fields and list sizes end the task normally or with the
// unhandled-target report, never outside the two memories.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "microcode_fixture.h"
#include "testkit/audio_frame.h"

namespace rsptest {
namespace {

using L = testkit::AudioFrameLayout;

n64os::RspMicrocodeFn lookup(const n64os::OSTask&) { return &bmk::rsp::aspMain; }

TEST_F(MicrocodeTest, MutatedFramesEndNormallyOrWithTheReport) {
    n64os::set_rsp_microcode_lookup(&lookup);
    std::mt19937 rng(0x5EED);
    int normal = 0, reported = 0;
    for (int round = 0; round < 300; ++round) {
        n64os::OSTask task = testkit::plant_fight_audio_frame(rdram_, 1 + round % 4);
        const uint32_t list_size = task.data_size;
        const int changes = 1 + static_cast<int>(rng() % 12);
        for (int c = 0; c < changes; ++c) {
            switch (rng() % 4) {
                case 0:
                case 1:  // a command byte
                    set_rb(L::kList + rng() % list_size, rng());
                    break;
                case 2:  // the data segment's constants, handler table and fields
                    set_rb(L::kSegment + rng() % 0x380, rng());
                    break;
                default:  // a whole command word
                    dedara::sw(rdram_, static_cast<int32_t>(0x80000000u + L::kList + 4 * (rng() % (list_size / 4))),
                               rng());
                    break;
            }
        }
        if (rng() % 8 == 0) task.data_size = static_cast<uint32_t>(static_cast<int32_t>(rng() % (list_size + 64)) - 16);
        if (rng() % 8 == 0) task.data_ptr += rng() % 16;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = n64os::rspRunTask(rdram_, task);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (ok) {
            ++normal;
            EXPECT_EQ(out, "") << round;
        } else {
            ++reported;
            EXPECT_EQ(err, "RSP ucode 2 exited unexpectedly. exit_reason: 3\n") << round;
            EXPECT_EQ(out.rfind("Unhandled jump target 0x", 0), 0u) << round;
        }
    }
    // Both ends happen.
    EXPECT_GT(normal, 0);
    EXPECT_GT(reported, 0);
}

}  // namespace
}  // namespace rsptest
