// The decode stage: construction, the wave requests, and the command words of ADPCM and
// raw pulls through frame remainders, the wave's end, loop passes and realigned sections.
#include "stage_fixture.h"
#include "testkit/ram_model.h"

namespace stagetest {
namespace {

constexpr uint32_t kStage = 0x80400000u;
constexpr uint32_t kWave = 0x80400100u;
constexpr uint32_t kLoop = 0x80400140u;
constexpr uint32_t kBook = 0x80400180u;
constexpr uint32_t kOut = 0x80400E80u;  // the resampler's offset variable
constexpr uint32_t kState = kHeapBase, kLoopStateBlock = kHeapBase + 0x20;

class DecodeTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        call(adpcm_load_init, {kStage, kDmaCtor, kHeapRecord});
        set_w(kBook + kCodebookOrder, 2);
        set_w(kBook + kCodebookPredictors, 1);
    }
    // A wave of `length` bytes; with a loop (start, end, count) when count is given.
    void wave(uint32_t kind, int32_t length, bool looped = false, uint32_t start = 0, uint32_t end = 0,
              int32_t count = 0) {
        set_w(kWave + kWaveRom, kRom);
        set_w(kWave + kWaveLength, static_cast<uint32_t>(length));
        set_w(kWave + kWaveKind, kind << 24);
        set_w(kWave + kWaveLoop, looped ? kLoop : 0);
        set_w(kWave + kWaveCodebook, kBook);
        set_w(kLoop + kLoopStart, start);
        set_w(kLoop + kLoopEnd, end);
        set_w(kLoop + kLoopCount, static_cast<uint32_t>(count));
        for (uint32_t i = 0; i < 32; ++i) set_b(kLoop + kLoopState + i, 0xA0 + i);
        call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqSetWaveTable), kWave});
    }
    std::vector<uint32_t> pull_at(int32_t n, uint32_t out = 0x140) {
        set_h(kOut, out);
        return pull(w(kStage + kStagePull) == kAdpcmLoadPull ? adpcm_load_pull : raw16_load_pull, kStage, kOut, n);
    }
    uint32_t sample_pos() const { return w(kStage + kDecoderSamplePos); }
    uint32_t frame_pos() const { return w(kStage + kDecoderFramePos); }
    uint32_t rom_pos() const { return w(kStage + kDecoderRomPos); }
};

const uint32_t kCodebook[2] = {0x0B000020u, phys(kBook + 8)};

// The codebook load opening a pull carries the book's size, order x predictors x 16 bytes.
TEST_F(DecodeTest, TheCodebookLoadCarriesTheBooksSize) {
    for (const auto& [order, predictors] : {std::pair{4u, 3u}, std::pair{2u, 72u}}) {
        SCOPED_TRACE(testing::Message() << order << " x " << predictors);
        set_w(kBook + kCodebookOrder, order);
        set_w(kBook + kCodebookPredictors, predictors);
        wave(0, 100);
        const std::vector<uint32_t> got = pull_at(5);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], 0x0B000000u | 16 * order * predictors);
        EXPECT_EQ(got[1], phys(kBook + 8));
    }
}

TEST_F(DecodeTest, ConstructionAndWaveRequests) {
    EXPECT_EQ(w(kStage + kStagePull), kAdpcmLoadPull);
    EXPECT_EQ(w(kStage + kStageParam), kAdpcmLoadParam);
    EXPECT_EQ(w(kStage + kDecoderState), kState);
    EXPECT_EQ(w(kStage + kDecoderLoopState), kLoopStateBlock);
    EXPECT_EQ(w(kStage + kDecoderDmaCallback), kDmaCallback);
    EXPECT_EQ(w(kStage + kDecoderDmaContext), kDmaContext);
    EXPECT_EQ(w(kStage + kDecoderFirstDecode), 1u);

    // An ADPCM wave of 100 bytes keeps 99; its loop and loop state are taken.
    wave(0, 100, true, 20, 40, 3);
    EXPECT_EQ(w(kWave + kWaveLength), 99u);
    EXPECT_EQ(w(kStage + kDecoderCodebookBytes), 32u);
    EXPECT_EQ(w(kStage + kDecoderLoopCount), 3u);
    EXPECT_EQ(w(kLoopStateBlock + 28), 0xBCBDBEBFu);
    // A raw wave selects the raw pull; another kind keeps both.
    wave(1, 100, true, 4, 9, -1);
    EXPECT_EQ(w(kStage + kStagePull), kRaw16LoadPull);
    EXPECT_EQ(w(kWave + kWaveLength), 100u);
    wave(7, 50);
    EXPECT_EQ(w(kStage + kStagePull), kRaw16LoadPull);
    EXPECT_EQ(w(kStage + kDecoderLoopEnd), 9u);

    // Reset: rewinds, takes the loop count again; request 1 changes nothing.
    set_w(kStage + kDecoderSamplePos, 77);
    set_w(kStage + kDecoderLoopCount, 0);
    wave(1, 100, true, 4, 9, 5);
    set_w(kStage + kDecoderLoopCount, 0);
    call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqReset), 0});
    EXPECT_EQ(w(kStage + kDecoderLoopCount), 5u);
    EXPECT_EQ(sample_pos(), 0u);
    EXPECT_EQ(rom_pos(), kRom);
    // A wave of another kind keeps the loop count through the reset, loop or not.
    set_w(kWave + kWaveKind, 7u << 24);
    set_w(kStage + kDecoderLoopCount, 0);
    call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqReset), 0});
    EXPECT_EQ(w(kStage + kDecoderLoopCount), 0u);
    call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqSetSource), 0x12345678});
    EXPECT_EQ(w(kStage + kStageSource), 0u);
}

TEST_F(DecodeTest, ResetWithoutWaveOnlyRewinds) {
    set_w(kStage + kDecoderRomPos, 0x999);
    set_w(kStage + kDecoderFramePos, 7);
    call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqReset), 0});
    EXPECT_EQ(frame_pos(), 0u);
    EXPECT_EQ(w(kStage + kDecoderFirstDecode), 1u);
    EXPECT_EQ(rom_pos(), 0x999u);
}

// A reset looks at no argument after the code and copies nothing, whatever the third holds.
TEST_F(DecodeTest, ResetIgnoresTheValueArgument) {
    wave(0, 100, true, 20, 40, 3);
    testkit::scribble(rdram_, 0x80000000u, 0x100);
    const testkit::RamModel low = testkit::ram_model(rdram_, 0x80000000u, 0x100);
    const testkit::RamModel loop_state = testkit::ram_model(rdram_, kLoopStateBlock, 32);
    call(adpcm_load_param, {kStage, static_cast<uint32_t>(kStageReqReset), 32});
    EXPECT_EQ(testkit::ram_differences(rdram_, low), "");
    EXPECT_EQ(testkit::ram_differences(rdram_, loop_state), "");
    EXPECT_EQ(w(kStage + kDecoderLoopCount), 3u);
    EXPECT_EQ(sample_pos(), 0u);
}

TEST_F(DecodeTest, PullsWithinTheWave) {
    wave(0, 900);
    EXPECT_TRUE(pull_at(0).empty());
    EXPECT_EQ(sample_pos(), 0u);

    // Five samples: one frame fetched and decoded from silence.
    EXPECT_EQ(pull_at(5), (std::vector<uint32_t>{kCodebook[0], kCodebook[1], 0x08000000u, 16u, 0x04000000u,
                                                  phys(kRomImage), 0x08000000u, 0x01400020u, 0x01010000u,
                                                  phys(kState)}));
    EXPECT_EQ(h(kOut), 0x160);
    EXPECT_EQ(frame_pos(), 5u);
    EXPECT_EQ(rom_pos(), kRom + 9);

    // Eleven more: the rest of that frame, nothing fetched, a decode of 0 bytes.
    EXPECT_EQ(pull_at(11), (std::vector<uint32_t>{kCodebook[0], kCodebook[1], 0x08000000u, 0x01400000u, 0x01000000u,
                                                   phys(kState)}));
    EXPECT_EQ(h(kOut), 0x140 + 10);
    EXPECT_EQ(frame_pos(), 0u);
    EXPECT_EQ(rom_pos(), kRom + 9);
    EXPECT_EQ(sample_pos(), 16u);

    // Sixteen from a frame boundary, fetched from an address ending in 5: the load reads
    // 16 bytes from the rounded address and the decode reads from offset 5.
    dma_bias_ = 4;
    EXPECT_EQ(pull_at(16), (std::vector<uint32_t>{kCodebook[0], kCodebook[1], 0x08000000u, 16u, 0x04000000u,
                                                   phys(kRomImage) + 8, 0x08000005u, 0x01400020u, 0x01000000u,
                                                   phys(kState)}));
    EXPECT_EQ(h(kOut), 0x160);
    EXPECT_EQ(frame_pos(), 0u);
    EXPECT_EQ(rom_pos(), kRom + 18);
}

TEST_F(DecodeTest, TheWavesEndIsCleared) {
    wave(0, 27);  // three frames
    // 64 samples: three frames decoded, the fourth cleared after them.
    EXPECT_EQ(pull_at(64), (std::vector<uint32_t>{kCodebook[0], kCodebook[1], 0x08000000u, 32u, 0x04000000u,
                                                   phys(kRomImage), 0x08000000u, 0x01400060u, 0x01010000u,
                                                   phys(kState), 0x020001C0u, 32u}));
    EXPECT_EQ(h(kOut), 0x160);
    EXPECT_EQ(frame_pos(), 0u);
    EXPECT_EQ(sample_pos(), 64u);
    EXPECT_EQ(rom_pos(), kRom + 36);
    // Wholly past the end: 20 samples clear two frames at the offset, nothing moves but
    // the ROM position.
    EXPECT_EQ(pull_at(20), (std::vector<uint32_t>{kCodebook[0], kCodebook[1], 0x02000140u, 64u}));
    EXPECT_EQ(h(kOut), 0x140);
    EXPECT_EQ(sample_pos(), 64u);
    EXPECT_EQ(rom_pos(), kRom + 54);
}

TEST_F(DecodeTest, SeveralLoopPassesInOnePull) {
    wave(0, 900, true, 20, 40, -1);
    dma_bias_ = 0;
    const auto got = pull_at(64);
    // Up to the loop end (40 samples, 3 frames), then two passes from the loop start,
    // each from its loop state at a scratch offset and moved behind the samples so far.
    const std::vector<uint32_t> want{
        kCodebook[0], kCodebook[1],
        0x08000000u, 32u, 0x04000000u, phys(kRomImage), 0x08000000u, 0x01400050u, 0x01010000u, phys(kState),
        0x08000000u, 16u, 0x04000000u, phys(kRomImage) + 16, 0x0F000000u, phys(kLoopStateBlock),
        0x08000002u, 0x01E00010u, 0x01020000u, phys(kState), 0x0A0001E8u, 0x01B00028u,
        0x0F000000u, phys(kLoopStateBlock), 0x08000000u, 0x01E00000u, 0x01020000u, phys(kState),
        0x0A0001E8u, 0x01D80008u};
    EXPECT_EQ(got, want);
    EXPECT_EQ(h(kOut), 0x160);
    EXPECT_EQ(frame_pos(), 8u);
    EXPECT_EQ(sample_pos(), 24u);
    EXPECT_EQ(rom_pos(), kRom + 18);
    EXPECT_EQ(sw32(kStage + kDecoderLoopCount), -1);
}

TEST_F(DecodeTest, ALoopCountOfOneWrapsOnceThenPlaysOn) {
    wave(0, 900, true, 0, 32, 1);
    pull_at(40);  // wraps at 32, the count goes to 0
    EXPECT_EQ(sw32(kStage + kDecoderLoopCount), 0);
    EXPECT_EQ(sample_pos(), 8u);
    pull_at(40);  // runs through the loop end
    EXPECT_EQ(sample_pos(), 48u);
}

TEST_F(DecodeTest, ALoopOfLengthZeroStopsTheProgram) {
    wave(0, 900, true, 16, 16, -1);
    set_w(kStage + kDecoderSamplePos, 10);
    EXPECT_DEATH(pull_at(20), "loops without end");
}

// The chunk takes s0-s6, keeps s2, s4, s6 and s7, leaves s3 and s5 sign-extended and s1
// grown by the alignment of the fetch.
TEST_F(DecodeTest, DecodeChunkRegisterContract) {
    wave(0, 900);
    dma_bias_ = 3;
    testkit::ContextBuilder b(rdram_);
    b->s0 = R(kList), b->s1 = 18, b->s2 = R(kStage), b->s3 = 0x12340008, b->s4 = 3, b->s5 = 0x5678FFF0;
    b->s6 = 32, b->s7 = 77;
    adpcm_decode_chunk(rdram_, b);
    EXPECT_EQ(b->v0, R(kList + 40));
    EXPECT_EQ(b->s0, b->v0);
    EXPECT_EQ(b->s1, 21);
    EXPECT_EQ(b->s2, R(kStage));
    EXPECT_EQ(b->s3, 8);
    EXPECT_EQ(b->s4, 3);
    EXPECT_EQ(b->s5, -16);
    EXPECT_EQ(b->s6, 32);
    EXPECT_EQ(b->s7, 77);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
    EXPECT_EQ(words(kList, kList + 40),
              (std::vector<uint32_t>{0x08000008u, 24u, 0x04000000u, phys(kRomImage), 0x0F000000u, phys(kLoopStateBlock),
                                     0x0800000Bu, 0xFFF00040u, 0x01030000u, phys(kState)}));
    EXPECT_EQ(w(kStage + kDecoderFirstDecode), 0u);
    EXPECT_EQ(rom_pos(), kRom);  // the pull moves it, not the chunk
}

TEST_F(DecodeTest, RawPulls) {
    // A loop pass whose section lands 2 past a multiple of 8 is loaded 6 further on and
    // moved down.
    wave(1, 200, true, 0, 5, -1);
    EXPECT_EQ(pull_at(8), (std::vector<uint32_t>{0x08000140u, 16u, 0x04000000u, phys(kRomImage), 0x08000150u, 8u,
                                                  0x04000000u, phys(kRomImage), 0x0A000150u, 0x014A0006u}));
    EXPECT_EQ(h(kOut), 0x140);
    EXPECT_EQ(sample_pos(), 3u);
    EXPECT_EQ(rom_pos(), kRom + 6);

    // The same loop crossed with other fetch alignments, out offsets and positions: out
    // moves on by the first fetch's alignment, and a pass is moved when its fetch is
    // unaligned or its section starts off a multiple of 8, and only then.
    struct Crossing {
        const char* what;
        uint32_t bias, out, from;  // DMA address bias, out offset, sample position
        std::vector<uint32_t> commands;
        uint32_t out_after;
    };
    const Crossing crossings[] = {
        {"every fetch 3 past a multiple of 8", 3, 0x140, 0,
         {0x08000140u, 16u, 0x04000000u, phys(kRomImage), 0x08000150u, 16u, 0x04000000u, phys(kRomImage), 0x0A000153u,
          0x014D0006u},
         0x143},
        {"nothing up to the loop end: two passes", 3, 0x140, 5,
         {0x08000140u, 16u, 0x04000000u, phys(kRomImage), 0x0A000143u, 0x0140000Au, 0x08000150u, 16u, 0x04000000u,
          phys(kRomImage), 0x0A000153u, 0x014A0006u},
         0x140},
        {"aligned fetches into an aligned section", 0, 0x13E, 0,
         {0x0800013Eu, 16u, 0x04000000u, phys(kRomImage), 0x08000148u, 8u, 0x04000000u, phys(kRomImage)},
         0x13E},
    };
    for (const Crossing& c : crossings) {
        SCOPED_TRACE(c.what);
        wave(1, 200, true, 0, 5, -1);
        set_w(kStage + kDecoderSamplePos, c.from);
        dma_bias_ = c.bias;
        EXPECT_EQ(pull_at(8, c.out), c.commands);
        EXPECT_EQ(h(kOut), c.out_after);
        EXPECT_EQ(sample_pos(), 3u);
        EXPECT_EQ(rom_pos(), kRom + 6);
        EXPECT_EQ(sw32(kStage + kDecoderLoopCount), -1);
    }
    dma_bias_ = 0;

    // Past the end: the fetch stops at the end and the rest is cleared after it.
    wave(1, 20);
    dma_bias_ = 2;
    EXPECT_EQ(pull_at(16), (std::vector<uint32_t>{0x08000140u, 24u, 0x04000000u, phys(kRomImage), 0x02000156u, 12u}));
    EXPECT_EQ(h(kOut), 0x142);
    EXPECT_EQ(sample_pos(), 16u);
    EXPECT_EQ(rom_pos(), kRom + 32);
    EXPECT_TRUE(pull_at(0).empty());
}

}  // namespace
}  // namespace stagetest
