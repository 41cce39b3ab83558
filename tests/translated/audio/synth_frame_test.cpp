// The synthesizer frame: client order and times, output passes, the end-of-frame return
// of released voices, the bound on handler calls, and a whole frame's command list run
// through the audio microcode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"
#include "rsp/dmem_layout.h"
#include "synth_fixture.h"
#include "testkit/audio_segment.h"

namespace synthtest {
namespace {

constexpr uint32_t kList = 0x80600000u;
constexpr uint32_t kCountWord = 0x80400500u;
constexpr uint32_t kOutput = 0x00610000u;  // physical, as the audio frame passes it
constexpr uint32_t kOutputVirtual = 0x80610000u;

struct HandlerCall {
    uint32_t client;
    int32_t param_time;
    uint32_t sample_time;
};

class SynthFrameTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        // A voice's mixer that writes nothing: returns the command pointer it was given.
        fakes_.add(kEnvMixerPull, [](uint8_t* rdram, DedaraContext* ctx) { ctx->v0 = dedara::lw(rdram, ctx->sp + 0x10); });
    }
    DedaraContext frame(int32_t samples) {
        return call(synth_frame, {kList, kCountWord, kOutput, static_cast<uint32_t>(samples)});
    }
    // Clients whose handlers record their calls and return the next time from `times`.
    void client(uint32_t player, uint32_t handler, std::vector<int32_t> times) {
        set_w(player + kPlayerClientData, player);
        set_w(player + kPlayerHandler, handler);
        fakes_.add(handler, [this, player, times, n = std::make_shared<std::size_t>(0)](uint8_t*, DedaraContext* ctx) {
            calls_.push_back({player, sw32(kDriver + kDriverParamTime), w(player + kPlayerSampleTime)});
            EXPECT_EQ(ctx->a0, R(player));
            ctx->v0 = times[std::min(*n, times.size() - 1)];
            ++*n;
        });
        call(synth_add_player, {kDriver, player});
    }
    uint32_t sample() const { return w(kDriver + kDriverCurrentSample); }
    std::vector<uint32_t> command_words(uint32_t count) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 2 * count; ++i) out.push_back(w(kList + 4 * i));
        return out;
    }
    std::vector<HandlerCall> calls_;
};

// The commands of one pass of n samples at the bus end of the chain, as the buses and the
// output stage write them (`with_aux`: the main bus has aux bus 0).
void expect_pass(std::vector<uint32_t>& list, uint32_t n, uint32_t out, bool with_aux) {
    auto cmd = [&](uint32_t w0, uint32_t w1) {
        list.push_back(w0);
        list.push_back(w1);
    };
    cmd(0x07000000u, 0);
    cmd(0x02000440u, 2 * n);
    cmd(0x02000580u, 2 * n);
    if (with_aux) {
        cmd(0x020006C0u, 2 * n);
        cmd(0x02000800u, 2 * n);
        cmd(0x08000000u, 2 * n);
        cmd(0x0C007FFFu, 0x06C00440u);
        cmd(0x0C007FFFu, 0x08000580u);
    }
    cmd(0x08000000u, 2 * n);
    cmd(0x0D000000u, 0x04400580u);
    cmd(0x08000000u, 4 * n);
    cmd(0x06000000u, out);
}

TEST_F(SynthFrameTest, NoClientsWritesNothing) {
    build(2, 4);
    set_w(kCountWord, 99);
    const DedaraContext c = frame(368);
    EXPECT_EQ(c.v0, R(kList));
    EXPECT_EQ(w(kCountWord), 0u);
    EXPECT_EQ(sample(), 0u);
    EXPECT_EQ(w(kList), 0u);
}

TEST_F(SynthFrameTest, PassesOfAtMost160Samples) {
    build(1, 4);
    client(kPlayerA, kHandlerA, {1000000});
    const DedaraContext c = frame(368);
    std::vector<uint32_t> want;
    expect_pass(want, 160, kOutput, true);
    expect_pass(want, 160, kOutput + 640, true);
    expect_pass(want, 48, kOutput + 1280, true);
    const uint32_t count = static_cast<uint32_t>(want.size() / 2);
    EXPECT_EQ(w(kCountWord), count);
    EXPECT_EQ(c.v0, R(kList + 8 * count));
    EXPECT_EQ(command_words(count), want);
    EXPECT_EQ(sample(), 368u);
    EXPECT_EQ(w(w(kDriver + kDriverOutputStage) + kSaveOutput), kOutput + 1280);
    // The voice's mixer was pulled for each pass at the pass's first sample.
    const auto pulls = fakes_.calls_to(kEnvMixerPull);
    ASSERT_EQ(pulls.size(), 3u);
    const int64_t sizes[3] = {160, 160, 48}, starts[3] = {0, 160, 320};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pulls[i].a2, sizes[i]);
        EXPECT_EQ(pulls[i].a3, starts[i]);
        EXPECT_EQ(pulls[i].a0, R(pvoice(0) + kPvoiceEnvMixer));
        EXPECT_EQ(dedara::lh(rdram_, pulls[i].a1), 0);  // the frame's scratch value
        EXPECT_EQ(pulls[i].sp % 8, 0) << "every frame down the chain keeps the stack 8-byte aligned";
    }
}

TEST_F(SynthFrameTest, ClientTimesAndParamTime) {
    build(0, 0);
    set_w(kDriver + kDriverCurrentSample, 1000);
    client(kPlayerA, kHandlerA, {33333, 488, 1000000});
    frame(1000);
    // Called at 1000 (param_time rounded down to 992), then 735 samples later, then 11
    // samples after that; the third answer carries it past the frame.
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].sample_time, 1000u);
    EXPECT_EQ(calls_[1].sample_time, 1735u);  // 33333 us at 22050 Hz: 735 samples
    EXPECT_EQ(calls_[2].sample_time, 1746u);  // 488 us: 10.76, rounded to 11
    EXPECT_EQ(calls_[0].param_time, 992);
    EXPECT_EQ(calls_[1].param_time, 1728);  // 1735 rounded down
    EXPECT_EQ(calls_[2].param_time, 1744);  // 1746 rounded down
    const uint32_t after = w(kPlayerA + kPlayerSampleTime);
    EXPECT_GE(after, 2000u);
    // After the loop: the chosen client's time, unrounded.
    EXPECT_EQ(w(kDriver + kDriverParamTime), after);

    // 37 samples into a frame that starts on a multiple of 16.
    calls_.clear();
    set_w(kDriver + kDriverCurrentSample, 3008);
    set_w(kPlayerA + kPlayerSampleTime, 3008 + 37);
    frame(368);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].param_time, 3008 + 32);
}

// A client is chosen only when its difference is below 0x7FFFFFFF: one a full half of the
// clock ahead is never chosen, and then the frame leaves the parameter time as it was.
TEST_F(SynthFrameTest, AClientHalfTheClockAheadIsNotChosen) {
    build(0, 0);
    client(kPlayerA, kHandlerA, {1000000});
    for (const uint32_t ahead : {0x7FFFFFFEu, 0x7FFFFFFFu}) {
        SCOPED_TRACE(ahead);
        set_w(kDriver + kDriverCurrentSample, 5000);
        set_w(kPlayerA + kPlayerSampleTime, 5000 + ahead);
        set_w(kDriver + kDriverParamTime, 0x0BADF00Du);
        frame(368);
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(w(kPlayerA + kPlayerSampleTime), 5000 + ahead);
        EXPECT_EQ(w(kDriver + kDriverParamTime), ahead == 0x7FFFFFFFu ? 0x0BADF00Du : 5000 + ahead);
        EXPECT_EQ(sample(), 5368u);
    }
}

// The client walk takes a list of up to 65536 clients to its end; one more stops the
// program as a broken list.
TEST_F(SynthFrameTest, TheClientWalkEndsWithin65536Clients) {
    build(0, 0);
    constexpr uint32_t kClients = 0x80100000u;
    // Clients 0x18 bytes apart (below the test stack), far ahead of the frame but the last,
    // the nearest.
    const auto chain = [this](uint32_t count) {
        set_w(kDriver + kDriverPlayers, kClients);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = kClients + 0x18 * i;
            set_w(p + kPlayerNext, i + 1 < count ? p + 0x18 : 0);
            set_w(p + kPlayerSampleTime, i + 1 < count ? 1000000 : 1000);
        }
    };
    chain(65536);
    set_w(kDriver + kDriverParamTime, 0x0BADF00Du);
    frame(368);
    EXPECT_EQ(w(kDriver + kDriverParamTime), 1000u);  // the last client's time
    EXPECT_EQ(sample(), 368u);
    chain(65537);
    EXPECT_DEATH(frame(368), "audio: the client list of the synthesizer at 80400000 does not end; the list is broken");
}

TEST_F(SynthFrameTest, EqualTimesCallTheClientAddedLastFirst) {
    build(0, 0);
    client(kPlayerA, kHandlerA, {1000000});
    client(kPlayerB, kHandlerB, {5000, 1000000});  // B comes back 110 samples later
    frame(368);
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].client, kPlayerB);
    EXPECT_EQ(calls_[1].client, kPlayerA);
    EXPECT_EQ(calls_[2].client, kPlayerB);
    EXPECT_EQ(calls_[2].param_time, 96);  // 110 rounded down to 16
}

TEST_F(SynthFrameTest, ZeroSamplesCallsOnlyLateClientsAndRecycles) {
    build(2, 4);
    client(kPlayerA, kHandlerA, {1000000});
    set_w(kDriver + kDriverCurrentSample, 50);  // the client lies before the present
    // Release both voices as if during the frame: A then B.
    const uint32_t a = pvoice(0), bv = pvoice(1);
    call(pvoice_free, {kDriver, a});
    call(pvoice_free, {kDriver, bv});
    EXPECT_EQ(list(kDriver + kDriverReleasedVoices), (std::vector<uint32_t>{bv, a}));
    const DedaraContext c = frame(0);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(c.v0, R(kList));
    EXPECT_EQ(w(kCountWord), 0u);
    EXPECT_EQ(sample(), 50u);
    EXPECT_TRUE(list(kDriver + kDriverReleasedVoices).empty());
    EXPECT_EQ(list(kDriver + kDriverFreeVoices), (std::vector<uint32_t>{a, bv}));
    // The count is signed: a negative one renders no pass either.
    set_w(kCountWord, 99);
    set_w(kList, 0x5A5A5A5Au);
    const DedaraContext n = frame(-16);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(n.v0, R(kList));
    EXPECT_EQ(w(kCountWord), 0u);
    EXPECT_EQ(w(kList), 0x5A5A5A5Au);
    EXPECT_EQ(sample(), 50u);
}

TEST_F(SynthFrameTest, ReleasedVoicesStayWithoutClients) {
    build(1, 4);
    call(pvoice_free, {kDriver, pvoice(0)});
    frame(368);
    EXPECT_EQ(list(kDriver + kDriverReleasedVoices), (std::vector<uint32_t>{pvoice(0)}));
}

TEST_F(SynthFrameTest, AClientThatNeverLeavesTheFrameIsCappedAndTheOutputStillMade) {
    build(0, 0);
    client(kPlayerA, kHandlerA, {0});  // never moves
    testing::internal::CaptureStderr();
    frame(368);
    frame(368);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls_.size(), 2u * kFrameHandlerCallLimit);
    EXPECT_EQ(sample(), 736u);
    std::vector<uint32_t> want;
    expect_pass(want, 160, kOutput, false);
    expect_pass(want, 160, kOutput + 640, false);
    expect_pass(want, 48, kOutput + 1280, false);
    EXPECT_EQ(w(kCountWord), want.size() / 2);
    EXPECT_EQ(command_words(static_cast<uint32_t>(want.size() / 2)), want);
    // Logged once for the process.
    std::size_t lines = 0;
    for (std::size_t at = log.find("keeps asking"); at != std::string::npos; at = log.find("keeps asking", at + 1)) ++lines;
    EXPECT_LE(lines, 1u);
}

// A frame restored just after a handler call carries on from its stack frame and the
// register record alone, and ends as the uninterrupted frame did.
TEST_F(SynthFrameTest, ResumesAfterAHandlerCall) {
    build(1, 4);
    std::vector<uint8_t> snapshot;
    int64_t inner_sp = 0;
    set_w(kPlayerA + kPlayerClientData, kPlayerA);
    set_w(kPlayerA + kPlayerHandler, kHandlerA);
    auto calls = std::make_shared<int>(0);
    fakes_.add(kHandlerA, [&, calls](uint8_t* rdram, DedaraContext* ctx) {
        if ((*calls)++ == 0) {
            snapshot.assign(rdram, rdram + dedara::kConsoleRamSize);
            inner_sp = ctx->sp;
        }
        ctx->v0 = *calls == 1 ? 33333 : 1000000;
    });
    call(synth_add_player, {kDriver, kPlayerA});
    frame(368);
    const std::vector<uint8_t> want(rdram_, rdram_ + dedara::kConsoleRamSize);
    ASSERT_FALSE(snapshot.empty());

    std::copy(snapshot.begin(), snapshot.end(), rdram_);
    testkit::ContextBuilder ctx(rdram_, static_cast<uint32_t>(inner_sp));
    ctx->v0 = 33333;
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    r.count = 1;
    r.cursor = 0;
    r.entries[0] = dedara::CallSiteEntry{0x80039AEA + 1, kHandlerA};
    dedara::resume_in_progress.store(1);
    synth_frame(rdram_, ctx);
    dedara::resume_in_progress.store(0);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(ctx->v0, R(kList + 8 * w(kCountWord)));
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kDefaultStack);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), rdram_));
}

// A whole frame of a synthesizer without voices and effect, run through the microcode:
// the list the stages wrote is exactly the bus end's commands and the output is silence.
class SynthFrameMicrocodeTest : public SynthFrameTest {
protected:
    void SetUp() override {
        SynthFrameTest::SetUp();
        n64os::reset_rsp_for_tests();
        testkit::AudioSegment::predictable().store_dmem(n64os::rsp_dmem());
    }
    void TearDown() override {
        n64os::reset_rsp_for_tests();
        SynthFrameTest::TearDown();
    }
    void run_frame_through_microcode(int32_t voices, bool with_aux) {
        build(voices, 4);
        client(kPlayerA, kHandlerA, {1000000});
        for (uint32_t i = 0; i < 368 * 4 + 64; ++i) set_b(kOutputVirtual + i, 0x5A);
        frame(368);
        std::vector<uint32_t> want;
        expect_pass(want, 160, kOutput, with_aux);
        expect_pass(want, 160, kOutput + 640, with_aux);
        expect_pass(want, 48, kOutput + 1280, with_aux);
        const uint32_t count = w(kCountWord);
        ASSERT_EQ(count, want.size() / 2);
        ASSERT_EQ(command_words(count), want);

        uint8_t* dmem = n64os::rsp_dmem();
        auto set_dword = [dmem](uint32_t d, uint32_t v) {
            for (uint32_t i = 0; i < 4; ++i) dmem[(d + i) ^ 3u] = static_cast<uint8_t>(v >> (24 - 8 * i));
        };
        set_dword(bmk::rsp::kTaskListAddress, kList);
        set_dword(bmk::rsp::kTaskListSize, 8 * count);
        ASSERT_EQ(bmk::rsp::aspMain(rdram_, 0), bmk::rsp::kExitListDone);
        for (uint32_t i = 0; i < 368 * 4; ++i) ASSERT_EQ(b(kOutputVirtual + i), 0u) << "byte " << i;
        for (uint32_t i = 368 * 4; i < 368 * 4 + 64; ++i) ASSERT_EQ(b(kOutputVirtual + i), 0x5Au) << "byte " << i;
    }
};

TEST_F(SynthFrameMicrocodeTest, NoVoicesNoEffectIsSilence) { run_frame_through_microcode(0, false); }

TEST_F(SynthFrameMicrocodeTest, SilentVoiceThroughBothBusesIsSilence) { run_frame_through_microcode(1, true); }

}  // namespace
}  // namespace synthtest
