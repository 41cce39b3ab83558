// The effects stage: construction from the preset tables, the low-pass coefficients, the
// pull's command words with split transfers at the end of the delay memory, modulated and
// low-passed lines, and the line parameters.
#include "stage_fixture.h"

namespace stagetest {
namespace {

// Fixed scratch addresses in game RAM for the construction tests. `kTable` has 0x400 bytes before
// `kConfig` begins, and the driver, aux bus, main bus and source list lie 0x100 apart, so a longer
// table or source list must stay within its gap.
constexpr uint32_t kTable = 0x80405000u;
constexpr uint32_t kConfig = 0x80405400u;
constexpr uint32_t kDriver = 0x80406000u;
constexpr uint32_t kAux = 0x80406100u;
constexpr uint32_t kMainBus = 0x80406200u;
constexpr uint32_t kMainSources = 0x80406300u;

class FxTest : public StageTest {
protected:
    // The routines read their divisors from game RAM, so they are set here to values that give
    // exact floats: a table rate of 6 becomes 6 / 3 = 2.0. The main bus must be initialised before
    // `synth_alloc_fx` runs, because building the effect adds it to that bus's source list.
    void SetUp() override {
        StageTest::SetUp();
        set_f(kFxRateDivisor, 3.0f);
        set_d(kFxDepthDivisor, 4.0);
        set_f(kFxLineRateDivisor, 2.0f);
        set_d(kFxLineDepthDivisor, 8.0);
        set_w(kDriver + kDriverAuxBuses, kAux);
        set_w(kDriver + kDriverMainBus, kMainBus);
        call(main_bus_init, {kMainBus, kMainSources, 4});
    }
    void table(uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t v : words) set_w(at, v), at += 4;
    }
    // The type is a single byte at the top of its big-endian word, hence the shift by 24. `kTable`
    // is read for type 6 and ignored for the others.
    void config(uint32_t preset) {
        set_w(kConfig + kConfigFxType, preset << 24);
        set_w(kConfig + kConfigFxParams, kTable);
    }
};

TEST_F(FxTest, BuildsFromTheGamesTable) {
    // Two header words, the line count and the delay length in samples, then eight words per line:
    // input offset, output offset, feedback, feed-forward, output gain, modulation rate,
    // modulation depth, low-pass pole. A rate of 0 turns modulation off, so the depth of 99 on the
    // plain line must have no effect.
    table(kTable, {2, 64,
                   0, 16, 0x18000, 0x1000, 0x2000, 0, 99, 0,        // plain line
                   8, 24, 0, 0, 0x4000, 6, 2, 16384});              // modulated, low-passed
    config(6);
    // Filling the heap with a pattern first shows which words the build clears and which it leaves
    // alone. On zeroed memory the checks for cleared delay memory would prove nothing.
    for (uint32_t i = 0; i < 0x200; i += 4) set_w(kHeapBase + i, 0xDEADBEEF);
    const DedaraContext c = call(synth_alloc_fx, {kDriver, 0x10000, kConfig, kHeapRecord});
    const uint32_t fx = kAux + 0x20;
    EXPECT_EQ(c.v0, R(fx));
    EXPECT_EQ(w(fx + kStageSource), kAux);
    EXPECT_EQ(w(fx + kStagePull), kFxPull);
    EXPECT_EQ(w(fx + kStageParam), kFxParam);
    EXPECT_EQ(w(fx + kStageType), 5u);
    EXPECT_EQ(w(fx + kFxLineParamHandler), kFxLineParam);
    EXPECT_EQ(w(kMainBus + kBusSourceCount), 1u);
    EXPECT_EQ(w(kMainSources), fx);

    // Heap blocks in order: lines, delay memory, then line 1's records.
    const uint32_t lines = kHeapBase, memory = kHeapBase + 0x50;
    // Two line records of 40 bytes take 0x50 bytes, which puts the delay memory right behind them.
    EXPECT_EQ(w(fx + kFxLines), lines);
    EXPECT_EQ(w(fx + kFxDelayMemory), memory);
    EXPECT_EQ(w(fx + kFxWritePos), memory);
    EXPECT_EQ(w(fx + kFxDelaySamples), 64u);
    EXPECT_EQ(w(fx + kFxLineCount) >> 24, 2u);
    // 64 samples of two bytes are 128 bytes, all of which must be cleared over the pattern.
    for (uint32_t i = 0; i < 128; i += 4) EXPECT_EQ(w(memory + i), 0u);
    EXPECT_EQ(w(kHeapRecord + 4), kHeapBase + 0x170);

    EXPECT_EQ(w(lines + kLineOutOffset), 16u);
    // Gains are stored as 16 bits: 0x18000 is cut to 0x8000, which reads back as -32768.
    EXPECT_EQ(h(lines + kLineFeedback), -32768);
    EXPECT_EQ(h(lines + kLineFeedforward), 0x1000);
    EXPECT_EQ(h(lines + kLineOutGain), 0x2000);
    EXPECT_EQ(w(lines + kLineResampler), 0u);
    EXPECT_EQ(w(lines + kLineLowpass), 0u);
    EXPECT_EQ(w(lines + kLineModRate), 0xDEADBEEFu);  // untouched without modulation

    const uint32_t l1 = lines + 40, r = kHeapBase + 0xD0, lp = kHeapBase + 0x130;
    EXPECT_EQ(f(l1 + kLineModRate), 2.0f);
    EXPECT_EQ(f(l1 + kLineModPhase), 1.0f);
    EXPECT_EQ(w(l1 + kLineModCarry), 0u);
    EXPECT_EQ(f(l1 + kLineModDepth), 8.0f);  // 2 / 4 x (24 - 8)
    EXPECT_EQ(w(l1 + kLineResampler), r);
    EXPECT_EQ(w(r + kResamplerState), kHeapBase + 0x110);
    EXPECT_EQ(f(r + kResamplerFraction), 0.0f);
    EXPECT_EQ(w(r + kResamplerNeedsInit), 1u);
    EXPECT_EQ(w(l1 + kLineLowpass), lp);
    EXPECT_EQ(w(lp + kLowpassState), kHeapBase + 0x160);
    EXPECT_EQ(h(lp + kLowpassPole), 16384);
    EXPECT_EQ(w(lp + kLowpassFirstPass), 1u);
}

TEST_F(FxTest, PresetNumbersPickTheirTables) {
    const uint32_t tables[] = {kFxDefaultTable, kFxPreset1Table, kFxPreset2Table, kFxPreset3Table,
                               kFxPreset4Table, kFxPreset5Table, kTable};
    // Each table has no lines and its own delay length, 4, 8, 12 and so on up to 28 samples, so
    // the length found after a build tells which table was read.
    for (uint32_t i = 0; i < 7; ++i) table(tables[i], {0, 4 * (i + 1)});
    const uint32_t fx = 0x80407000u;
    for (uint32_t preset : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 255u}) {
        config(preset);
        call(fx_init, {fx, kConfig, kHeapRecord});
        // Type 3 gives 16 samples. Types 7 and 255 have no table of their own and fall back to the
        // default one, 4 samples.
        EXPECT_EQ(w(fx + kFxDelaySamples), 4 * ((preset <= 6 ? preset : 0) + 1)) << preset;
    }
    // The case entries build from their own tables.
    const struct {
        dedara::Func* entry;
        uint32_t delay;
    } entries[] = {{fx_init_preset1, 8}, {fx_init_preset2, 12}, {fx_init_preset3, 16},
                   {fx_init_preset4, 20}, {fx_init_preset5, 24}, {fx_init_preset6, 28}};
    // These entries start inside `fx_init`, after its frame is set up, so the frame is built by
    // hand: the stack lowered by 0x48 and the three arguments stored where the body reloads them.
    // The entry also runs the closing part of the routine, which must bring the stack pointer back
    // to its default. The config still holds type 255, so the delay length shows that the entry
    // alone chose the table.
    for (const auto& e : entries) {
        testkit::ContextBuilder b(rdram_);
        b->sp -= 0x48;  // fx_init's frame
        dedara::sw(rdram_, b->sp + 0x18, fx);
        dedara::sw(rdram_, b->sp + 0x1C, kConfig);
        dedara::sw(rdram_, b->sp + 0x20, kHeapRecord);
        e.entry(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
        EXPECT_EQ(w(fx + kFxDelaySamples), e.delay);
    }
}

// 65536 is the first length past the limit. The death check runs the call in a child process, so
// the abort does not end the test run.
TEST_F(FxTest, ADelayMemoryOverItsCounterIsRefused) {
    table(kTable, {0, 65536});
    config(6);
    EXPECT_DEATH(call(fx_init, {0x80407000u, kConfig, kHeapRecord}), "more than 65535 samples");
}

TEST_F(FxTest, LowpassCoefficients) {
    // `upper` holds the last eight of the sixteen coefficients. They are falling powers of pole /
    // 32768, scaled by 16384 and cut to an integer at each step: pole 32767 gives 16383, then
    // 16383 x 32767 / 32768 = 16382. The gain is 16384 less half the pole, so pole 16384 gives
    // 8192, and pole -32768 gives 32768, which wraps to -32768 in 16 bits.
    struct Case {
        int32_t pole, gain;
        std::array<int32_t, 8> upper;
    } cases[] = {
        {16384, 8192, {8192, 4096, 2048, 1024, 512, 256, 128, 64}},
        {32767, 1, {16383, 16382, 16381, 16380, 16379, 16378, 16377, 16376}},
        {-32768, -32768, {-16384, 16384, -16384, 16384, -16384, 16384, -16384, 16384}},
        {1, 16384, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    constexpr uint32_t kLp = 0x80407400u;
    for (const Case& c : cases) {
        // The pattern makes the zeros expected in the first eight coefficients something the
        // routine had to write.
        for (uint32_t i = 0; i < 48; i += 4) set_w(kLp + i, 0x5555AAAAu);
        set_h(kLp + kLowpassPole, static_cast<uint32_t>(c.pole));
        EXPECT_EQ(call(fx_lowpass_init, {kLp}).v0, c.pole);
        EXPECT_EQ(h(kLp + kLowpassInGain), c.gain) << c.pole;
        EXPECT_EQ(w(kLp + kLowpassFirstPass), 1u);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(h(kLp + kLowpassCoefs + 2 * i), 0);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(h(kLp + kLowpassCoefs + 16 + 2 * i), c.upper[i]) << c.pole << " " << i;
    }
}

// Pulls of a stage built by hand over 64 samples of delay memory.
class FxPullTest : public StageTest {
protected:
    static constexpr uint32_t kFx = 0x80407000u, kLines = 0x80407100u, kRec = 0x80407200u, kLp = 0x80407400u;
    // `kEnd` is one past the last sample, 64 samples of two bytes after the start. An address that
    // reaches or passes it is where transfers split.
    static constexpr uint32_t kMemory = 0x80408000u, kEnd = kMemory + 128;
    void SetUp() override {
        StageTest::SetUp();
        set_w(kFx + kStageSource, kFakeSource);
        set_w(kFx + kFxDelayMemory, kMemory);
        set_w(kFx + kFxDelaySamples, 64);
        set_w(kFx + kFxLines, kLines);
    }
    void lines(uint32_t count, uint32_t write_pos) {
        set_w(kFx + kFxLineCount, count << 24);
        set_w(kFx + kFxWritePos, write_pos);
    }
    // Offsets count samples back from the write position, so they double when turned into bytes.
    // The modulation fields are not set here: a test that passes a resampler record must fill in
    // rate, phase, carry and depth itself.
    void line(uint32_t i, uint32_t in, uint32_t out, uint32_t ff, uint32_t fb, uint32_t gain, uint32_t rec = 0,
              uint32_t lp = 0) {
        const uint32_t l = kLines + 40 * i;
        set_w(l + kLineInOffset, in);
        set_w(l + kLineOutOffset, out);
        set_h(l + kLineFeedforward, ff);
        set_h(l + kLineFeedback, fb);
        set_h(l + kLineOutGain, gain);
        set_w(l + kLineResampler, rec);
        set_w(l + kLineLowpass, lp);
    }
    std::vector<uint32_t> run(int32_t n) { return pull(fx_pull, kFx, 0x80400E80u, n); }
    // The three commands, six words, that open each pull checked here, before the input is saved
    // to delay memory. Later tests count their offsets into the list from this length.
    static std::vector<uint32_t> head(uint32_t n) {
        return {0x08000000u, 2 * n, 0x0C00DA83u, 0x06C006C0u, 0x0C005A82u, 0x080006C0u};
    }
};

TEST_F(FxPullTest, NoLinesAndSavesAtTheMemoryEnd) {
    // The input save runs over the end: split into 16 and 16 bytes.
    lines(0, kEnd - 16);
    // 16 samples are 32 bytes, but only 16 remain before the end, so the second transfer starts at
    // the beginning of the memory. With no lines, the output buffer is just cleared and moved into
    // place.
    std::vector<uint32_t> want = head(16);
    want.insert(want.end(), {0x08000000u, 0x06C00010u, 0x06000000u, phys(kEnd - 16), 0x08000000u, 0x06D00010u,
                             0x06000000u, phys(kMemory), 0x08000000u, 32u, 0x02000800u, 32u, 0x0A000800u, 0x06C00020u});
    EXPECT_EQ(run(16), want);
    EXPECT_EQ(w(kFx + kFxWritePos), kMemory + 16);
    // A write position that lands on the end stays there; the next save starts with an
    // empty transfer at the end.
    lines(0, kEnd - 32);
    run(16);
    EXPECT_EQ(w(kFx + kFxWritePos), kEnd);
    const auto got = run(16);
    // Skips the six opening words and takes the five commands of the split save: two transfers of
    // two commands each and the one that restores the buffer settings.
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 6, got.begin() + 16),
              (std::vector<uint32_t>{0x08000000u, 0x06C00000u, 0x06000000u, phys(kEnd), 0x08000000u, 0x06C00020u,
                                     0x06000000u, phys(kMemory), 0x08000000u, 32u}));
    // The 32 bytes are counted from the start of the memory, since the position at the end wraps
    // once the save goes on.
    EXPECT_EQ(w(kFx + kFxWritePos), kMemory + 32);
}

TEST_F(FxPullTest, APlainLineWithEveryGain) {
    lines(1, kMemory);
    // Offsets 8 and 16 are 16 and 32 bytes back from a write position at the start of the memory,
    // so both taps wrap, to `kEnd - 16` and `kEnd - 32`. The three gains differ so that each can
    // be recognised in its own mix command.
    line(0, 8, 16, 0x1000, 0x2000, 0x3000);
    std::vector<uint32_t> want = head(16);
    want.insert(want.end(), {
        0x08000000u, 0x06C00020u, 0x06000000u, phys(kMemory),  // input, whole
        0x02000800u, 32u,
        // input tap 8 samples back, wrapped and split
        0x08000000u, 16u, 0x04000000u, phys(kEnd - 16), 0x08000010u, 16u, 0x04000000u, phys(kMemory),
        0x08000000u, 32u,
        // output tap 16 back: ends exactly at the end, one transfer
        0x08000140u, 32u, 0x04000000u, phys(kEnd - 32), 0x08000000u, 32u,
        0x0C001000u, 0x00000140u, 0x08000000u, 0x01400020u, 0x06000000u, phys(kEnd - 32),  // feed-forward
        0x0C002000u, 0x01400000u,                                                          // feedback
        0x08000000u, 16u, 0x06000000u, phys(kEnd - 16), 0x08000000u, 0x00100010u, 0x06000000u, phys(kMemory),
        0x08000000u, 32u,
        0x08000000u, 0x01400020u, 0x06000000u, phys(kEnd - 32),  // the output again
        0x0C003000u, 0x01400800u,
        0x0A000800u, 0x06C00020u});
    EXPECT_EQ(run(16), want);
}

TEST_F(FxPullTest, TapsNextToEachOtherExchangeTheBuffers) {
    lines(2, kMemory + 64);
    line(0, 8, 0, 0, 0, 0);
    line(1, 0, 8, 0, 0, 0);
    const auto got = run(8);
    // Line 1 loads no input tap; its output tap goes to the first work buffer.
    uint32_t loads_to_b = 0, taps_to_a = 0;
    // Commands are two words, so the scan steps by two and looks for a buffer setting followed by
    // a load. The address in the setting, 0x140 or 0, tells the work buffers apart, and 16 is the
    // size of 8 samples in bytes.
    for (std::size_t i = 0; i + 3 < got.size(); i += 2) {
        if (got[i + 2] == 0x04000000u && got[i] == 0x08000140u) ++loads_to_b;
        if (got[i + 2] == 0x04000000u && got[i] == 0x08000000u && got[i + 1] == 16u) ++taps_to_a;
    }
    EXPECT_EQ(loads_to_b, 1u);
    EXPECT_EQ(taps_to_a, 2u);  // line 0's input tap and line 1's output tap
    EXPECT_EQ(got.size(), 2u * (3 + 2 + 1 + 3 + 3 + 2 + 3 + 2 + 1));
}

// The modulation step: the phase moves by rate x count and is taken down by 4 only when it
// ends strictly above 2; the tap moves by depth x (|phase| - 1).
TEST_F(FxPullTest, ModulationPhaseWrapsOnlyAboveTwo) {
    struct Row {
        float phase, rate;
        uint32_t count;
        float phase_after, result;
    };
    // With depth 2, phase 1.0 plus 5 x 0.25 is 2.25, which drops to -1.75 and gives 2 x (1.75 - 1)
    // = 1.5. Exactly 2.0 is kept. A count of 0 leaves the phase alone but still returns the tap's
    // shift.
    for (const Row& r : {Row{0.5f, 0.25f, 4, 1.5f, 1.0f}, Row{1.0f, 0.25f, 4, 2.0f, 2.0f},
                         Row{1.0f, 0.25f, 5, -1.75f, 1.5f}, Row{-3.0f, 0.5f, 2, -2.0f, 2.0f},
                         Row{1.75f, 0.5f, 0, 1.75f, 1.5f}}) {
        SCOPED_TRACE(testing::Message() << r.phase << " + " << r.rate << " x " << r.count);
        set_f(kLines + kLineModPhase, r.phase);
        set_f(kLines + kLineModRate, r.rate);
        set_f(kLines + kLineModDepth, 2.0f);
        const DedaraContext c = call(fx_mod_step, {kLines, r.count});
        EXPECT_EQ(f(kLines + kLineModPhase), r.phase_after);
        EXPECT_EQ(c.fpr[0].f, r.result);
    }
}

TEST_F(FxPullTest, AModulatedLowPassedLine) {
    lines(1, kMemory + 64);
    line(0, 0, 32, 0, 0, 0, kRec, kLp);
    set_f(kLines + kLineModRate, 0.5f);
    set_f(kLines + kLineModPhase, 1.0f);
    set_w(kLines + kLineModCarry, 0);
    // Depth 0 keeps the tap still while the phase goes on moving, so the first two pulls show the
    // plain command sequence at ratio 1.
    set_f(kLines + kLineModDepth, 0.0f);
    set_w(kRec + kResamplerState, 0x80407300u);
    set_f(kRec + kResamplerFraction, 0.0f);
    set_w(kRec + kResamplerNeedsInit, 1);
    set_h(kLp + kLowpassInGain, 0x1234);
    set_w(kLp + kLowpassState, 0x80407500u);
    set_w(kLp + kLowpassFirstPass, 1);
    // `flags` is 1 on the first pull and 0 after it, and goes to both the resampler and the
    // low-pass. Unlike a plain line, this one does not save its output tap back to delay memory.
    auto line_commands = [&](uint32_t write_pos, uint32_t flags) {
        return std::vector<uint32_t>{
            0x08000000u, 32u, 0x04000000u, phys(write_pos), 0x08000000u, 32u,             // input tap
            0x08000280u, 32u, 0x04000000u, phys(write_pos - 64), 0x08000000u, 32u,        // 16 samples, ratio 1
            0x08000280u, 0x01400020u, 0x05008000u | flags << 16, phys(0x80407300u),
            0x08000140u, 0x01400020u, 0x0B000020u, phys(kLp + 8), 0x0E001234u | flags << 16, phys(0x80407500u)};
    };
    auto got = run(16);
    auto want = line_commands(kMemory + 64, 1);
    // Drops the twelve words before the line's own commands, which are the opening, an unsplit
    // input save and the clear, and the final two-word move. The offset of 12 holds only while the
    // input save does not split.
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 12, got.end() - 2), want);
    EXPECT_EQ(f(kLines + kLineModPhase), 5.0f);  // 1 + 8, then 4 taken once
    EXPECT_EQ(w(kLines + kLineModCarry), 0u);
    got = run(16);
    want = line_commands(kMemory + 96, 0);
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 12, got.end() - 2), want);
    EXPECT_EQ(f(kLines + kLineModPhase), 9.0f);

    // A depth of 0.1 moves the tap. Phase 13: 1.2 samples over the line's 32, 0.0375 cut
    // to 1228/32768, ratio 31540/32768; 16 outputs read 15.400390625 samples: 15 now and
    // one of carry. Phase 17: 1.6 samples, 1638 steps, ratio 31130/32768, 15.6005859375
    // samples from 33 behind the write position, three samples below on an 8-byte boundary.
    set_f(kLines + kLineModDepth, 0.1f);
    // Two pulls have brought the write position to the end of the memory. Moving it back keeps the
    // next two input saves in one piece, so the line's commands still start at word 12. The phase,
    // carry and fraction run on from the earlier pulls.
    lines(1, kMemory + 64);
    struct Pull {
        uint32_t write_pos;
        std::vector<uint32_t> tap;
        float fraction;
        int32_t carry;
    };
    // In the second pull the carry of -1 puts the tap 66 bytes behind `kMemory + 96`, at `kMemory
    // + 30`. The load starts at the 8-byte boundary below, `kMemory + 24`, so it grows by 6 bytes
    // to 36 and the resampler reads from 0x286 instead of 0x280. Taking 15 samples for 16 outputs
    // again brings the carry to -2.
    const Pull pulls[] = {
        {kMemory + 64,
         {0x08000280u, 30u, 0x04000000u, phys(kMemory), 0x08000000u, 30u, 0x08000280u, 0x01400020u, 0x05007B34u,
          phys(0x80407300u)},
         0.400390625f, -1},
        {kMemory + 96,
         {0x08000280u, 36u, 0x04000000u, phys(kMemory + 24), 0x08000000u, 36u, 0x08000286u, 0x01400020u, 0x0500799Au,
          phys(0x80407300u)},
         0.6005859375f, -2},
    };
    for (const Pull& p : pulls) {
        got = run(16);
        want = {0x08000000u, 32u, 0x04000000u, phys(p.write_pos), 0x08000000u, 32u};
        want.insert(want.end(), p.tap.begin(), p.tap.end());
        want.insert(want.end(), {0x08000140u, 0x01400020u, 0x0B000020u, phys(kLp + 8), 0x0E001234u, phys(0x80407500u)});
        EXPECT_EQ(std::vector<uint32_t>(got.begin() + 12, got.end() - 2), want) << std::hex << p.write_pos;
        EXPECT_EQ(f(kRec + kResamplerFraction), p.fraction);
        EXPECT_EQ(static_cast<int32_t>(w(kLines + kLineModCarry)), p.carry);
    }
}

TEST_F(FxPullTest, LineParametersAndTheHeaderRequest) {
    lines(2, kMemory);
    line(0, 0, 0, 0, 0, 0);
    line(1, 4, 20, 0, 0, 0, 0, kLp);
    constexpr uint32_t kValue = 0x80407600u;
    // This fixture does not set the divisors in its set-up, so they must be in place before the
    // rate and depth parameters are used.
    set_f(kFxLineRateDivisor, 2.0f);
    set_d(kFxLineDepthDivisor, 8.0);
    // The value is passed by address: it is written to game RAM and the routine gets a pointer to
    // it.
    auto param = [&](uint32_t number, uint32_t value) {
        set_w(kValue, value);
        EXPECT_EQ(call(fx_line_param, {kFx, number, kValue}).v0, 0);
    };
    param(2, 12);
    EXPECT_EQ(w(kLines + kLineInOffset), 12u);
    param(6, 0x18000);
    EXPECT_EQ(h(kLines + kLineOutGain), -32768);
    param(10, 7);
    EXPECT_EQ(w(kLines + 40 + kLineInOffset), 7u);
    param(15, 5);  // rate of line 1: 5 / 2
    EXPECT_EQ(f(kLines + 40 + kLineModRate), 2.5f);
    // The depth is scaled by the distance between the taps at the time of the call, so it relies
    // on the input offset of 7 set above. With the initial offset of 4 it would be 8.0.
    param(16, 4);  // depth of line 1: 4 / 8 x (20 - 7)
    EXPECT_EQ(f(kLines + 40 + kLineModDepth), 6.5f);
    param(17, 0x12345);
    EXPECT_EQ(h(kLp + kLowpassPole), 0x2345);
    param(9, 0x4444);  // line 0 has no low-pass: nothing
    // A line past the count is ignored.
    const uint32_t before = w(kLines + 80);
    param(18, 99);
    EXPECT_EQ(w(kLines + 80), before);
    // The header routine takes only the source.
    call(fx_param, {kFx, 2, 0x1234});
    EXPECT_EQ(w(kFx + kStageSource), kFakeSource);
    call(fx_param, {kFx, 1, 0x1234});
    EXPECT_EQ(w(kFx + kStageSource), 0x1234u);
}

}  // namespace
}  // namespace stagetest
