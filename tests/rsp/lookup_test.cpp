// The program's microcode lookup with the audio microcode handed to it, as the program
// entry does: audio tasks run the list at speed 1 and complete without output at speed 2.
#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "common/startup_options.h"
#include "microcode_fixture.h"
#include "n64os/task.h"

namespace rsptest {
namespace {

constexpr uint32_t kSegmentAddress = 0x200000u, kOutput = 0x300000u;

n64os::RspMicrocodeFn shell_lookup(const n64os::OSTask& task) {
    return bmk::select_rsp_microcode(reinterpret_cast<const uint32_t*>(&task));
}

class LookupTest : public MicrocodeTest {
protected:
    void SetUp() override {
        MicrocodeTest::SetUp();
        bmk::reset_audio_for_tests();
        bmk::set_startup_options({});
        bmk::set_audio_microcode(&bmk::rsp::aspMain);
        n64os::set_rsp_microcode_lookup(&shell_lookup);
    }
    void TearDown() override {
        bmk::reset_audio_for_tests();
        bmk::set_startup_options({});
        MicrocodeTest::TearDown();
    }
    // An audio task whose list saves 16 bytes of DMEM 0x600 to the output.
    n64os::OSTask audio_task() {
        testkit::AudioSegment segment = testkit::AudioSegment::predictable();
        for (uint32_t i = 0; i < 16; i += 2) segment.half(0x600 + i, 0x1100 + i);
        segment.store(rdram_, 0x80000000u | kSegmentAddress);
        AudioCommandList list;
        set_buffer(list, 0x600, 0x600, 16);
        list.op(bmk::rsp::AudioOp::save, 0, 0, kOutput);
        list.store(rdram_, 0x80000000u | kListAddress);
        n64os::OSTask task{};
        task.type = 2;
        task.ucode = 0x80043AD0u;  // the game's audio microcode
        task.ucode_data = 0x80000000u | kSegmentAddress;
        task.data_ptr = 0x80000000u | kListAddress;
        task.data_size = list.size_bytes();
        return task;
    }
};

TEST_F(LookupTest, AudioTasksRunTheMicrocodeBelowSpeedTwo) {
    const n64os::OSTask task = audio_task();
    EXPECT_EQ(shell_lookup(task), &bmk::rsp::aspMain);
    ASSERT_TRUE(n64os::rspRunTask(rdram_, task));
    EXPECT_EQ(rsamples(kOutput, 8),
              (std::vector<int32_t>{0x1100, 0x1102, 0x1104, 0x1106, 0x1108, 0x110A, 0x110C, 0x110E}));
}

TEST_F(LookupTest, AtSpeedTwoAudioTasksCompleteWithoutOutput) {
    bmk::set_startup_options({.speed_multiplier = 2});
    const n64os::OSTask task = audio_task();
    EXPECT_EQ(shell_lookup(task), &bmk::no_audio_microcode);
    ASSERT_TRUE(n64os::rspRunTask(rdram_, task));
    EXPECT_EQ(rsamples(kOutput, 8), std::vector<int32_t>(8, 0));
}

}  // namespace
}  // namespace rsptest
