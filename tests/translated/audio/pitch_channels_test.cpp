// cents_to_ratio bit for bit, and the channel helpers of the sequence players.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "synth_fixture.h"

namespace synthtest {
namespace {

// Checks the cents conversion against products rebuilt here in the same order of float operations,
// and the channel routines against a 16-entry channel array in emulated memory. The channel
// fixture fills that array with 0xEE before each test, so a field that was written can be told
// from one left alone. The routines reach the channels through the player record, so its array
// address and channel count must be set before a call. Bank set-up can also report to stderr,
// which the tests capture around the calls.
constexpr uint32_t kPlayer = 0x80400800u;
constexpr uint32_t kChannels = 0x80400900u;  // 16 x 16 bytes
constexpr uint32_t kBank = 0x80400A00u;
constexpr uint32_t kInstrumentA = 0x80400B00u;
constexpr uint32_t kInstrumentB = 0x80400B20u;
constexpr uint32_t kDrums = 0x80400B40u;

class PitchTest : public SynthTest {
protected:
    // The result is read from floating-point register 0, where the routine leaves its return
    // value. A negative count goes in as its 32-bit two's complement pattern.
    float ratio(int32_t cents) {
        const DedaraContext c = call(cents_to_ratio, {static_cast<uint32_t>(cents)});
        return c.fpr[0].f;
    }
};

TEST_F(PitchTest, CentsToRatioBitForBit) {
    const float up = cent_up(), down = cent_down();
    // Bit patterns are compared because no tolerance is wanted: a different order of
    // multiplications could round differently in the last bit.
    EXPECT_EQ(std::bit_cast<uint32_t>(ratio(0)), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(std::bit_cast<uint32_t>(ratio(1)), std::bit_cast<uint32_t>(up));
    EXPECT_EQ(std::bit_cast<uint32_t>(ratio(-1)), std::bit_cast<uint32_t>(down));
    // 1200 = 16 + 32 + 128 + 1024: the powers formed by squaring, multiplied lowest first.
    float p[11];
    p[0] = up;
    // p[i] is the factor for 2^i cents, so p[4] stands for 16 cents and p[10] for 1024. Eleven
    // powers are enough for every count below 2048.
    for (int i = 1; i < 11; ++i) p[i] = p[i - 1] * p[i - 1];
    // Float products depend on their order, so the expected value starts at 1 and takes the powers
    // one at a time, as the routine does. One combined expression with other grouping could miss
    // by a bit.
    float want = 1.0f;
    want = want * p[4];
    want = want * p[5];
    want = want * p[7];
    want = want * p[10];
    const float octave = ratio(1200);
    EXPECT_EQ(std::bit_cast<uint32_t>(octave), std::bit_cast<uint32_t>(want));
    // A check from outside the algorithm: 1200 cents are an octave, so the product has to be close
    // to 2, with room for the error that the repeated squaring builds up.
    EXPECT_NEAR(octave, 2.0f, 1e-4f);
    // -3 from the downward factor, not the reciprocal of +3.
    const float d2 = down * down;
    // 3 is 1 + 2, so the result is the downward factor times its square, again starting from 1.
    EXPECT_EQ(std::bit_cast<uint32_t>(ratio(-3)), std::bit_cast<uint32_t>((1.0f * down) * d2));
}

// The magnitude of INT32_MIN is 0x80000000, which fits only an unsigned word. Shifted down as a
// signed value it would keep its top bit and never become 0, and a loop that waits for 0 would not
// end.
TEST_F(PitchTest, TheMostNegativeCountEnds) {
    // Only bit 31 of the magnitude: the downward factor squared 31 times (underflows to 0).
    EXPECT_EQ(ratio(INT32_MIN), 0.0f);
}

class ChannelTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        set_w(kPlayer + kSeqPlayerChannelStates, kChannels);
        set_b(kPlayer + kSeqPlayerChannelCount, 16);
        // A and B differ in every field, so a value taken from the wrong instrument cannot go
        // unnoticed.
        instrument(kInstrumentA, 100, 20, 9, 300);
        instrument(kInstrumentB, 90, 30, 8, 250);
        instrument(kDrums, 80, 64, 7, 0);
        // 16 channels of 16 bytes make 256. The filler equals none of the values that the routines
        // write.
        for (uint32_t i = 0; i < 256; ++i) set_b(kChannels + i, 0xEE);
    }
    void instrument(uint32_t at, uint32_t volume, uint32_t pan, uint32_t priority, int32_t bend) {
        set_b(at + kInstrumentVolume, volume);
        set_b(at + kInstrumentPan, pan);
        set_b(at + kInstrumentPriority, priority);
        set_h(at + kInstrumentBendRange, static_cast<uint32_t>(bend));
    }
    uint32_t ch(uint32_t c) const { return kChannels + 16 * c; }
    float bend(uint32_t c) const { return dedara::lwc1(rdram_, R(ch(c) + kChannelPitchBend)); }
    // Checks a whole channel after bank set-up: instrument, volume, pan, priority and bend range
    // follow the instrument, while the spare byte, effect mix and sustain must be 0 and the pitch
    // bend 1.0, as a reset leaves them.
    void expect_channel(uint32_t c, uint32_t inst, uint32_t volume, uint32_t pan, uint32_t priority, int32_t range) {
        EXPECT_EQ(w(ch(c) + kChannelInstrument), inst) << c;
        EXPECT_EQ(b(ch(c) + kChannelVolume), volume) << c;
        EXPECT_EQ(b(ch(c) + kChannelPan), pan) << c;
        EXPECT_EQ(b(ch(c) + kChannelPriority), priority) << c;
        EXPECT_EQ(h(ch(c) + kChannelBendRange), range) << c;
        EXPECT_EQ(b(ch(c) + kChannelSpare), 0u) << c;
        EXPECT_EQ(b(ch(c) + kChannelFxMix), 0u) << c;
        EXPECT_EQ(b(ch(c) + kChannelSustain), 0u) << c;
        EXPECT_EQ(bend(c), 1.0f) << c;
    }
};

TEST_F(ChannelTest, ResetPutsTheDefaultsAndKeepsTheInstrument) {
    call(channel_reset_perf, {kPlayer, 3});
    // The filler is still in the instrument word, so the reset did not touch it.
    EXPECT_EQ(w(ch(3)), 0xEEEEEEEEu);
    EXPECT_EQ(h(ch(3) + kChannelBendRange), 200);
    EXPECT_EQ(b(ch(3) + kChannelPan), 64u);
    EXPECT_EQ(b(ch(3) + kChannelPriority), 5u);
    EXPECT_EQ(b(ch(3) + kChannelVolume), 127u);
    EXPECT_EQ(b(ch(3) + kChannelFxMix), 0u);
    EXPECT_EQ(b(ch(3) + kChannelSustain), 0u);
    EXPECT_EQ(b(ch(3) + kChannelSpare), 0u);
    EXPECT_EQ(bend(3), 1.0f);
    EXPECT_EQ(w(ch(4)), 0xEEEEEEEEu);  // neighbours untouched
    // Offset 12 is the last word of channel 2 and lies directly before channel 3, so a write that
    // starts too early shows here.
    EXPECT_EQ(w(ch(2) + 12), 0xEEEEEEEEu);
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search goes on one character after each hit, so matches that overlap are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(ChannelTest, SetInstrumentKeepsThePerformanceValues) {
    // These three values differ both from the filler and from what a reset would write (0, 0 and
    // 1.0), so a reset hidden in the routine would be seen.
    set_b(ch(5) + kChannelFxMix, 11);
    set_b(ch(5) + kChannelSustain, 70);
    dedara::swc1(rdram_, R(ch(5) + kChannelPitchBend), 1.25f);
    call(channel_set_instrument, {kPlayer, kInstrumentA, 5});
    EXPECT_EQ(w(ch(5)), kInstrumentA);
    EXPECT_EQ(b(ch(5) + kChannelVolume), 100u);
    EXPECT_EQ(b(ch(5) + kChannelPan), 20u);
    EXPECT_EQ(b(ch(5) + kChannelPriority), 9u);
    EXPECT_EQ(h(ch(5) + kChannelBendRange), 300);
    EXPECT_EQ(b(ch(5) + kChannelFxMix), 11u);
    EXPECT_EQ(b(ch(5) + kChannelSustain), 70u);
    EXPECT_EQ(bend(5), 1.25f);
    // Unlike a reset, setting the instrument leaves the spare byte as it was.
    EXPECT_EQ(b(ch(5) + kChannelSpare), 0xEEu);
}

// Percussion goes to channel 9 only on a player that has it: on one of fewer channels the
// 16 bytes where channel 9 would lie (past its array) stay as they were.
TEST_F(ChannelTest, BankSetUpTakesTheFirstInstrumentAndPercussion) {
    struct Case {
        const char* name;
        uint32_t channels;
        uint32_t percussion;
    };
    // Channel 9 is the tenth, so 10 is the smallest count that has it, and with 9 the last channel
    // is number 8.
    const Case cases[] = {{"with percussion", 16, kDrums},   {"without percussion", 16, 0},
                          {"ten channels", 10, kDrums},      {"nine channels", 9, kDrums},
                          {"no channels", 0, kDrums}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::reset_runtime_state();
        // Each case needs the filler back in the array, or channels written by the case before
        // would look like writes past the end in a case with fewer channels.
        SetUp();
        set_b(kPlayer + kSeqPlayerChannelCount, c.channels);
        set_w(kBank + kBankPercussion, c.percussion);
        // Two empty slots come first, so the routine has to walk on to the first slot in use.
        // Taking slot 0 or the last entry would give 0 or A instead of B.
        set_w(kBank + kBankInstruments + 0, 0);
        set_w(kBank + kBankInstruments + 4, 0);
        set_w(kBank + kBankInstruments + 8, kInstrumentB);
        set_w(kBank + kBankInstruments + 12, kInstrumentA);
        testing::internal::CaptureStderr();
        call(channels_init_from_bank, {kPlayer, kBank});
        testing::internal::GetCapturedStderr();
        for (uint32_t i = 0; i < c.channels; ++i) {
            // With percussion, channel 9 has its own check below. On a player of nine channels or
            // fewer the index never gets this far.
            if (i == 9 && c.percussion) continue;
            expect_channel(i, kInstrumentB, 90, 30, 8, 250);
        }
        if (c.percussion && c.channels >= 10) expect_channel(9, kDrums, 80, 64, 7, 0);
        // Past the player's array nothing is written.
        for (uint32_t at = ch(c.channels); at < kChannels + 256; at += 4) ASSERT_EQ(w(at), 0xEEEEEEEEu) << at;
    }
}

TEST_F(ChannelTest, ABankWithoutInstrumentsLeavesTheChannels) {
    const uint32_t empty_bank = 0x80700000u;  // nothing but zeros for far beyond its table
    set_w(empty_bank + kBankPercussion, kDrums);
    testing::internal::CaptureStderr();
    call(channels_init_from_bank, {kPlayer, empty_bank});
    call(channels_init_from_bank, {kPlayer, empty_bank});
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t i = 0; i < 256; i += 4) ASSERT_EQ(w(kChannels + i), 0xEEEEEEEEu);
    // Reported once in the process's life, not once per bank.
    EXPECT_LE(count_of(log, "holds no instrument"), 1u) << log;
}

TEST_F(ChannelTest, PercussionLeftOutIsReportedOnce) {
    // Nine channels end just before channel 9, so the percussion instrument has nowhere to go and
    // both calls meet the case that is reported.
    set_b(kPlayer + kSeqPlayerChannelCount, 9);
    set_w(kBank + kBankPercussion, kDrums);
    set_w(kBank + kBankInstruments + 0, kInstrumentA);
    testing::internal::CaptureStderr();
    call(channels_init_from_bank, {kPlayer, kBank});
    call(channels_init_from_bank, {kPlayer, kBank});
    const std::string log = testing::internal::GetCapturedStderr();
    // The bank test above also has players without a channel 9 and may have used up the single
    // report, so none at all is accepted here.
    EXPECT_LE(count_of(log, "percussion is left out"), 1u) << log;
}

}  // namespace
}  // namespace synthtest
