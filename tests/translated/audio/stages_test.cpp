// The stage header, the buses and the output stage: construction, requests, the commands
// of one pull, and the byte copy.
#include <gtest/gtest.h>

#include <vector>

#include "synth_fixture.h"

namespace synthtest {
namespace {

// These records sit above the driver, configuration, heap record and players that the base fixture
// places from 0x80400000 to 0x80400420, so a test can use both sets. The stage record has 0x80
// bytes before the source array starts.
constexpr uint32_t kStageRec = 0x80400800u;
constexpr uint32_t kSources = 0x80400880u;
constexpr uint32_t kCmds = 0x80600000u;
constexpr uint32_t kScratch = 0x80400900u;

class StagesTest : public SynthTest {
protected:
    // Here `n` counts words, not bytes: n = 5 reads offsets 0 to 16.
    std::vector<uint32_t> words(uint32_t at, uint32_t n) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(w(at + 4 * i));
        return out;
    }
    // The command pointer is the fifth argument, so it travels as a stack word and not in a
    // register. The returned context carries the advanced pointer in v0.
    DedaraContext pull(dedara::Func* fn, uint32_t stage, uint32_t n) {
        return call(fn, {stage, kScratch, n, 1234, kCmds});
    }
};

TEST_F(StagesTest, HeaderAndConstructors) {
    // Filling with ones makes a stored zero visible and shows where a constructor stops: the basic
    // header is five words, so the word at 0x14 must keep its ones.
    for (uint32_t i = 0; i < 32; i += 4) set_w(kStageRec + i, 0xFFFFFFFF);
    call(filter_init, {kStageRec, 0x80001111u, 0x80002222u, 5});
    EXPECT_EQ(words(kStageRec, 5), (std::vector<uint32_t>{0, 0x80001111u, 0x80002222u, 0, 5}));
    EXPECT_EQ(w(kStageRec + 0x14), 0xFFFFFFFFu);

    call(save_filter_init, {kStageRec});
    EXPECT_EQ(words(kStageRec, 7), (std::vector<uint32_t>{0, kSavePull, kSaveParam, 0, 3, 0, 1}));
    call(main_bus_init, {kStageRec, kSources, 4});
    // After the five header words a bus holds its source count, its maximum and its array address,
    // so a new bus starts with count 0 whatever maximum it is given.
    EXPECT_EQ(words(kStageRec, 8), (std::vector<uint32_t>{0, kMainBusPull, kMainBusParam, 0, 7, 0, 4, kSources}));
    call(aux_bus_init, {kStageRec, kSources, 2});
    EXPECT_EQ(words(kStageRec, 8), (std::vector<uint32_t>{0, kAuxBusPull, kAuxBusParam, 0, 6, 0, 2, kSources}));
}

// Requests a stage does not serve must leave its record as it was, and a full bus must drop the
// new source without touching memory behind its array.
TEST_F(StagesTest, RequestsEachStageServes) {
    call(aux_bus_init, {kStageRec, kSources, 2});
    call(aux_bus_param, {kStageRec, kStageReqSetSource, 0x80001000u});
    call(aux_bus_param, {kStageRec, kStageReqSetOutput, 0x80001000u});
    EXPECT_EQ(w(kStageRec + kStageSource), 0u);
    EXPECT_EQ(w(kStageRec + kBusSourceCount), 0u);
    // call() plants a non-zero value in v0 beforehand, so a zero here was set by the handler.
    EXPECT_EQ(call(aux_bus_param, {kStageRec, kStageReqAddSource, 0x80001000u}).v0, 0);
    call(aux_bus_param, {kStageRec, kStageReqAddSource, 0x80002000u});
    EXPECT_EQ(words(kSources, 2), (std::vector<uint32_t>{0x80001000u, 0x80002000u}));
    // A third source would be written past the array: refused.
    set_w(kSources + 8, 0xABCD);
    // Capture has to start before the refused call, since the refusal is reported on stderr as
    // well as by the unchanged count.
    testing::internal::CaptureStderr();
    call(aux_bus_param, {kStageRec, kStageReqAddSource, 0x80003000u});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused the source 80003000"), std::string::npos);
    EXPECT_EQ(w(kStageRec + kBusSourceCount), 2u);
    EXPECT_EQ(w(kSources + 8), 0xABCDu);

    call(main_bus_init, {kStageRec, kSources, 1});
    call(main_bus_param, {kStageRec, kStageReqAddSource, 0x80004000u});
    call(main_bus_param, {kStageRec, kStageReqAddSource, 0x80005000u});
    EXPECT_EQ(w(kStageRec + kBusSourceCount), 1u);
    // Construction reset the count, so the first add reuses slot 0 and replaces the aux bus's
    // entry; the second finds the maximum of 1 reached.
    EXPECT_EQ(w(kSources), 0x80004000u);

    call(save_filter_init, {kStageRec});
    call(save_param, {kStageRec, kStageReqAddSource, 0x80006000u});
    // The output stage has a single source that is set, not added, so the add request leaves all
    // seven words as constructed.
    EXPECT_EQ(words(kStageRec, 7), (std::vector<uint32_t>{0, kSavePull, kSaveParam, 0, 3, 0, 1}));
    call(save_param, {kStageRec, kStageReqSetSource, 0x80006000u});
    EXPECT_EQ(call(save_param, {kStageRec, kStageReqSetOutput, 0x00123458u}).v0, 0);
    EXPECT_EQ(w(kStageRec + kStageSource), 0x80006000u);
    EXPECT_EQ(w(kStageRec + kSaveOutput), 0x00123458u);
}

TEST_F(StagesTest, BusesWithoutSourcesWriteOnlyTheirClears) {
    call(main_bus_init, {kStageRec, kSources, 4});
    EXPECT_EQ(pull(main_bus_pull, kStageRec, 160).v0, R(kCmds + 16));
    // Lengths are in bytes at two per sample: 160 samples give 320. Two commands of 8 bytes each
    // move the pointer by 16.
    EXPECT_EQ(words(kCmds, 4), (std::vector<uint32_t>{0x02000440u, 320, 0x02000580u, 320}));
    call(aux_bus_init, {kStageRec, kSources, 4});
    // A negative count must act like an empty bus; read as unsigned it would walk far past the
    // array. The odd count of 7 also shows that the length, 14, is not rounded up.
    set_w(kStageRec + kBusSourceCount, static_cast<uint32_t>(-1));
    EXPECT_EQ(pull(aux_bus_pull, kStageRec, 7).v0, R(kCmds + 16));
    EXPECT_EQ(words(kCmds, 4), (std::vector<uint32_t>{0x020006C0u, 14, 0x02000800u, 14}));
}

TEST_F(StagesTest, PullsThreadTheCommandPointerThroughTheirSources) {
    // Two sources that each write one marker command and record their arguments.
    const uint32_t src1 = 0x80400A00u, src2 = 0x80400A40u, pull_fn = 0x80500100u;
    for (uint32_t s : {src1, src2}) call(filter_init, {s, pull_fn, 0x80500110u, 9});
    // Returning cmd + 8 is what lets the caller continue behind the marker. Writing a0 into the
    // marker identifies which source ran, so the list also proves the order.
    fakes_.add(pull_fn, [](uint8_t* rdram, DedaraContext* ctx) {
        const int64_t cmd = dedara::lw(rdram, ctx->sp + 0x10);
        dedara::sw(rdram, cmd, 0xEE000000u);
        dedara::sw(rdram, cmd + 4, static_cast<uint32_t>(ctx->a0));
        ctx->v0 = cmd + 8;
    });
    call(main_bus_init, {kStageRec, kSources, 2});
    call(main_bus_param, {kStageRec, kStageReqAddSource, src1});
    call(main_bus_param, {kStageRec, kStageReqAddSource, src2});
    // The four argument slots above the pull's frame: it keeps its words in its own frame.
    for (uint32_t i = 0; i < 16; i += 4) set_w(testkit::kDefaultStack + i, 0xA5A5A500u + i);
    // call() leaves the four argument slots out of its own frame check by default, so the pattern
    // planted above is compared here. The frame words read further down must be looked at before
    // another call(), which scribbles over the stack below.
    const DedaraContext c = pull(main_bus_pull, kStageRec, 48);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(w(testkit::kDefaultStack + i), 0xA5A5A500u + i) << i;
    // After two clears, each source contributes its 2-word marker and 6 words that mix buffers
    // 0x6C0 and 0x800, the pair the aux bus clears, into 0x440 and 0x580. That makes 4 + 2 * 8 =
    // 20 words, so the second source receives kCmds + 48 and the pull returns kCmds + 80.
    const std::vector<uint32_t> want = {
        0x02000440u, 96,  0x02000580u, 96,  0xEE000000u, src1, 0x08000000u, 96, 0x0C007FFFu, 0x06C00440u,
        0x0C007FFFu, 0x08000580u, 0xEE000000u, src2, 0x08000000u, 96, 0x0C007FFFu, 0x06C00440u, 0x0C007FFFu, 0x08000580u};
    EXPECT_EQ(words(kCmds, static_cast<uint32_t>(want.size())), want);
    EXPECT_EQ(c.v0, R(kCmds + 4 * static_cast<uint32_t>(want.size())));
    // The frame it left: the stage, offset, count, sample time, command pointer and the index
    // that ended at the source count.
    EXPECT_EQ(words(testkit::kDefaultStack - 0x30 + 0x18, 6),
              (std::vector<uint32_t>{kStageRec, kScratch, 48, 1234, kCmds + 4 * static_cast<uint32_t>(want.size()), 2}));
    // The sources run below the pull's 0x30-byte frame, which is given back.
    EXPECT_EQ(static_cast<uint32_t>(c.sp), testkit::kDefaultStack);
    for (const auto& p : fakes_.calls_to(pull_fn)) {
        EXPECT_EQ(static_cast<uint32_t>(p.sp), testkit::kDefaultStack - 0x30);
        EXPECT_EQ(p.a1, R(kScratch));
        EXPECT_EQ(p.a2, 48);
        EXPECT_EQ(p.a3, 1234);
    }

    call(save_filter_init, {kStageRec});
    call(save_param, {kStageRec, kStageReqSetSource, src1});
    call(save_param, {kStageRec, kStageReqSetOutput, 0x00200008u});
    const DedaraContext s = pull(save_pull, kStageRec, 160);
    // The source's commands come first, as its samples must exist before they are combined. The
    // first length covers one channel, 160 * 2 = 320 bytes, and the second both, 640; the last
    // word is the output address exactly as requested.
    EXPECT_EQ(words(kCmds, 10), (std::vector<uint32_t>{0xEE000000u, src1, 0x08000000u, 320, 0x0D000000u, 0x04400580u,
                                                        0x08000000u, 640, 0x06000000u, 0x00200008u}));
    EXPECT_EQ(s.v0, R(kCmds + 40));
}

TEST_F(StagesTest, AudioCopyAndDelete) {
    for (uint32_t i = 0; i < 8; ++i) set_b(0x80400A00u + i, i + 1);
    call(audio_copy, {0x80400A00u, 0x80400B01u, 0});
    // The length is signed: -5 copies nothing, just like 0.
    call(audio_copy, {0x80400A00u, 0x80400B01u, static_cast<uint32_t>(-5)});
    EXPECT_EQ(w(0x80400B00u), 0u);
    call(audio_copy, {0x80400A00u, 0x80400B01u, 7});  // unaligned destination
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(b(0x80400B01u + i), i + 1);
    // The bytes on both sides of the 7-byte target stay zero. The source holds an eighth byte with
    // value 8, so copying one too many would show at 0x80400B08.
    EXPECT_EQ(b(0x80400B00u), 0u);
    EXPECT_EQ(b(0x80400B08u), 0u);

    // Every one of the record's 19 words gets a distinct non-zero value, so the loop below proves
    // that deletion clears the first word alone.
    for (uint32_t i = 0; i < 76; i += 4) set_w(kDriver + i, 0x1000 + i);
    call(synth_delete, {kDriver});
    EXPECT_EQ(w(kDriver), 0u);
    for (uint32_t i = 4; i < 76; i += 4) EXPECT_EQ(w(kDriver + i), 0x1000 + i);
}

}  // namespace
}  // namespace synthtest
