// The compressed sequence reader on sequences written by the test encoder: the escape and
// back-references, variable-length numbers, the merge of the tracks with running status
// and durations, loops (counted, nested, endless), the meta events, the read state's set-up,
// saved positions and time conversions, and a seeded run over damaged sequences.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "synth_fixture.h"
#include "testkit/cseq_encoder.h"
#include "translated/audio/sequence.h"

namespace {

using namespace synthtest;
using testkit::CseqTrack;

constexpr uint32_t kFile = 0x80200000u;
constexpr uint32_t kState = 0x80210000u;
constexpr uint32_t kEvent = 0x80210200u;
constexpr uint32_t kOut = 0x80210220u;
constexpr uint32_t kPosition = 0x80210300u;
constexpr uint32_t kNotWritten = 0x7777u;

struct Ev {
    int32_t type;
    uint32_t delta, status, d1, d2, duration;
};

class ReaderTest : public SynthTest {
protected:
    void load(const std::vector<uint8_t>& bytes, uint32_t at = kFile) {
        for (size_t i = 0; i < bytes.size(); ++i) set_b(at + static_cast<uint32_t>(i), bytes[i]);
    }
    void open(const std::vector<CseqTrack>& tracks, uint32_t division = 96) {
        load(testkit::cseq_file(tracks, division));
        call(cseq_init, {kState, kFile});
    }
    Ev next() {
        set_h(kEvent, kNotWritten);
        call(cseq_next_event, {kState, kEvent});
        return Ev{h(kEvent), w(kEvent + 4), b(kEvent + 8), b(kEvent + 9), b(kEvent + 10), w(kEvent + 12)};
    }
    // Reads the next byte of track t through the escape.
    uint32_t read_byte(uint32_t t) { return static_cast<uint32_t>(call(cseq_read_byte, {kState, t}).v0) & 0xFFu; }
    uint32_t read_pos(uint32_t t) const { return w(kState + kCseqReadPos + 4 * t); }
    uint32_t mask() const { return w(kState + kCseqValidTracks); }
    // Points track t of the state at raw bytes.
    void plant_track(uint32_t t, const std::vector<uint8_t>& bytes) {
        load(bytes);
        set_w(kState + kCseqReadPos + 4 * t, kFile);
        set_b(kState + kCseqCopyLeft + t, 0);
    }
};

TEST_F(ReaderTest, EscapesAndBackReferencesExpandAsTheyAreRead) {
    // FE FE is one data byte 0xFE and takes two bytes of the stream.
    plant_track(3, {0xFE, 0xFE, 0x11});
    EXPECT_EQ(read_byte(3), 0xFEu);
    EXPECT_EQ(read_pos(3), kFile + 2);
    EXPECT_EQ(read_byte(3), 0x11u);

    // N = 1: one byte from 3 bytes before the escape, then the stream goes on.
    plant_track(3, {0x10, 0x20, 0x30, 0xFE, 0x00, 0x03, 0x01, 0x40});
    for (uint32_t want : {0x10u, 0x20u, 0x30u, 0x10u}) EXPECT_EQ(read_byte(3), want);
    EXPECT_EQ(b(kState + kCseqCopyLeft + 3), 0u);
    EXPECT_EQ(read_byte(3), 0x40u);

    // Copied bytes are data: the escape pair copied raw gives two bytes 0xFE.
    plant_track(3, {0xFE, 0xFE, 0x05, 0xFE, 0x00, 0x03, 0x03, 0x06});
    for (uint32_t want : {0xFEu, 0x05u, 0xFEu, 0xFEu, 0x05u, 0x06u}) EXPECT_EQ(read_byte(3), want);

    // N = 0 copies 256 bytes.
    std::vector<uint8_t> long_track;
    for (uint32_t i = 0; i < 300; ++i) long_track.push_back(static_cast<uint8_t>(i % 200));
    for (uint8_t x : {0xFE, 0x01, 0x2C, 0x00, 0x77}) long_track.push_back(x);
    plant_track(5, long_track);
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(read_byte(5), i % 200);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(read_byte(5), i % 200) << i;
    EXPECT_EQ(read_byte(5), 0x77u);
}

TEST_F(ReaderTest, BackReferenceOf256BytesReplaysEarlierEvents) {
    // 64 running-status notes of four bytes each (delta, key, velocity, duration), then
    // one escape with N = 0 that repeats all 256 bytes.
    CseqTrack t;
    t.delta(0).note(0, 30, 100, 1);
    const uint32_t from = t.here();
    for (uint8_t k = 0; k < 64; ++k) t.delta(1).running(0x90, static_cast<uint8_t>(40 + k), 100, 1);
    ASSERT_EQ(t.here() - from, 256u);
    t.backref(from, 0).delta(0).end();
    open({t});
    std::vector<uint32_t> keys;
    for (int i = 0; i < 200 && mask() != 0; ++i) {
        const Ev e = next();
        if (e.type == kEvMidi) {
            EXPECT_EQ(e.status, 0x90u);
            EXPECT_EQ(e.duration, 1u);
            keys.push_back(e.d1);
        }
    }
    ASSERT_EQ(keys.size(), 129u);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(keys[1 + i], 40 + i % 64);
    EXPECT_EQ(w(kState + kCseqTicks), 128u);
}

TEST_F(ReaderTest, VariableLengthNumberMayBeginInACopyAndEndInTheStream) {
    plant_track(2, {0x83, 0x00, 0xFE, 0x00, 0x02, 0x01, 0x05});
    EXPECT_EQ(read_byte(2), 0x83u);
    EXPECT_EQ(read_byte(2), 0x00u);
    testkit::ContextBuilder c(rdram_);
    c.reg(10, kState).reg(11, 2);
    cseq_read_varlen(rdram_, c);
    EXPECT_EQ(static_cast<uint32_t>(c->v0), (3u << 7) | 5u);

    // Long numbers keep the low 32 bits.
    plant_track(2, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F});
    cseq_read_varlen(rdram_, c);
    EXPECT_EQ(static_cast<uint32_t>(c->v0), 0xFFFFFFFFu);
}

TEST_F(ReaderTest, EndlessVariableLengthNumberStopsNamingTheTrack) {
    plant_track(6, std::vector<uint8_t>(kVarlenByteLimit + 8, 0x81));
    testkit::ContextBuilder c(rdram_);
    c.reg(10, kState).reg(11, 6);
    EXPECT_EXIT(cseq_read_varlen(rdram_, c), testing::ExitedWithCode(1), "track 6 of the sequence at 80210000");
}

TEST_F(ReaderTest, TracksMergeInTimeOrderWithRunningStatusAndDurations) {
    CseqTrack t0, t1;
    t0.delta(0).note(0, 60, 100, 96);
    t0.delta(10).running(0x90, 62, 90, 48);
    t0.delta(0).msg(0xC1, 5);
    t0.delta(0).msg(0xD3, 9);  // channel pressure: one data byte, like a program change
    t0.delta(5).tempo(500000);
    t0.delta(0).end();
    t1.delta(10).msg(0xB2, 7, 100);
    t1.delta(20).end();
    open({t0, t1});
    EXPECT_EQ(mask(), 3u);

    struct Want {
        int32_t type;
        uint32_t delta, status, d1, d2, duration;
    };
    const Want want[] = {
        {1, 0, 0x90, 60, 100, 96}, {1, 10, 0x90, 62, 90, 48}, {1, 0, 0xC1, 5, 0, 0},
        {1, 0, 0xD3, 9, 0, 0},     {1, 0, 0xB2, 7, 100, 0},   {3, 5, 0, 0, 0, 0},          {18, 0, 0, 0, 0, 0},
        {4, 15, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        const Ev e = next();
        SCOPED_TRACE(i);
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.delta, want[i].delta);
        if (e.type == 1) {
            EXPECT_EQ(e.status, want[i].status);
            EXPECT_EQ(e.d1, want[i].d1);
            EXPECT_EQ(e.d2, want[i].d2);
            if ((e.status & 0xF0) == 0x90) {
                EXPECT_EQ(e.duration, want[i].duration);
            }
        }
        if (e.type == 3) {
            EXPECT_EQ(e.status, 0xFFu);
            EXPECT_EQ(e.d1, 0x51u);
            EXPECT_EQ(b(kEvent + 11), 0x07u);
            EXPECT_EQ(b(kEvent + 12), 0xA1u);
            EXPECT_EQ(b(kEvent + 13), 0x20u);
            EXPECT_EQ(b(kState + kCseqStatus + 0), 0u) << "a tempo clears the running status";
        }
        if (e.type == 18) {
            EXPECT_EQ(mask(), 2u);
        }
    }
    EXPECT_EQ(mask(), 0u);
    EXPECT_EQ(w(kState + kCseqTicks), 30u);
    // The end of the last track read its trailing number; the end of track 0 read none.
    EXPECT_EQ(read_pos(1), kFile + w(kFile + 4) + static_cast<uint32_t>(t1.bytes.size()));
    EXPECT_EQ(read_pos(0), kFile + w(kFile + 0) + static_cast<uint32_t>(t0.bytes.size()) - 1);

    // Nothing is left: the delta query reports it and touches nothing; a further event
    // read leaves the state and the event alone.
    set_w(kOut, 0xABCD);
    set_w(kState + kCseqDeltaPending, 1);
    EXPECT_EQ(call(cseq_next_delta, {kState, kOut}).v0, 0);
    EXPECT_EQ(w(kOut), 0xABCDu);
    EXPECT_EQ(w(kState + kCseqDeltaPending), 1u);
    EXPECT_EQ(next().type, static_cast<int16_t>(kNotWritten));
    EXPECT_EQ(w(kState + kCseqTicks), 30u);
}

TEST_F(ReaderTest, DeltaQueryAndEventReadTakeTheLastDeltaOffOnce) {
    CseqTrack t0, t1;
    t0.delta(4).note(0, 60, 1, 0).delta(6).note(0, 61, 1, 0).delta(0).end();
    t1.delta(7).note(1, 62, 1, 0).delta(100).end();
    open({t0, t1});
    set_w(kOut, 0);
    EXPECT_EQ(call(cseq_next_delta, {kState, kOut}).v0, 1);
    EXPECT_EQ(w(kOut), 4u);
    EXPECT_EQ(next().delta, 4u);
    EXPECT_EQ(call(cseq_next_delta, {kState, kOut}).v0, 1);
    EXPECT_EQ(w(kOut), 3u);  // track 1 at 7
    EXPECT_EQ(w(kState + kCseqDeltaPending), 0u);
    // Two reads in a row stay right as well.
    EXPECT_EQ(next().delta, 3u);
    EXPECT_EQ(next().delta, 3u);  // track 0 at 10
}

TEST_F(ReaderTest, LoopsRepeatRearmAndNest) {
    // Inner loop of two notes played twice per pass (remaining 1), outer loop twice.
    CseqTrack t;
    t.delta(0).loop_start();
    const uint32_t outer = t.here();
    t.delta(0).loop_start();
    const uint32_t inner = t.here();
    t.delta(1).note(0, 60, 1, 0);
    t.delta(1).loop_end(1, inner);
    t.delta(1).note(0, 61, 1, 0);
    t.delta(1).loop_end(1, outer);
    t.delta(1).note(0, 70, 1, 0).delta(0).end();
    open({t});
    std::vector<uint32_t> keys;
    uint32_t loop_ends = 0;
    for (int i = 0; i < 100 && mask() != 0; ++i) {
        const Ev e = next();
        if (e.type == 1) keys.push_back(e.d1);
        if (e.type == kEvLoopEnd) ++loop_ends;
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{60, 60, 61, 60, 60, 61, 70}));
    EXPECT_EQ(loop_ends, 6u);
    // Every remaining count is armed again for the next time through.
    const uint32_t base = kFile + w(kFile);
    for (uint32_t off = 0; off + 1 < t.bytes.size(); ++off) {
        if (t.bytes[off] == 0xFF && t.bytes[off + 1] == 0x2D) {
            EXPECT_EQ(b(base + off + 3), 1u);
        }
    }

    // A remaining count of 2 goes back twice, then falls through and rewrites 2.
    CseqTrack twice;
    twice.delta(0).loop_start();
    const uint32_t back = twice.here();
    twice.delta(2).note(0, 50, 1, 0);
    twice.delta(0).loop_end(2, back);
    twice.delta(0).note(0, 51, 1, 0).delta(0).end();
    open({twice});
    keys.clear();
    for (int i = 0; i < 100 && mask() != 0; ++i) {
        const Ev e = next();
        if (e.type == 1) keys.push_back(e.d1);
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{50, 50, 50, 51}));
}

TEST_F(ReaderTest, EndlessLoopGoesBackEveryTimeAndKeepsItsCount) {
    CseqTrack t;
    t.delta(0).loop_start();
    const uint32_t back = t.here();
    t.delta(3).note(0, 64, 1, 10).delta(0).note(0, 65, 1, 10);
    t.delta(1).loop_end(0xFF, back);
    t.delta(0).end();
    open({t});
    next();  // loop start
    uint32_t notes = 0;
    for (int i = 0; i < 300; ++i) {
        const Ev e = next();
        ASSERT_NE(e.type, kEvEndOfSequence);
        if (e.type == 1) {
            EXPECT_EQ(e.d1, notes % 2 == 0 ? 64u : 65u);
            ++notes;
        }
    }
    EXPECT_EQ(notes, 200u);
    for (uint32_t off = 0; off + 1 < t.bytes.size(); ++off) {
        if (t.bytes[off] == 0xFF && t.bytes[off + 1] == 0x2D) {
            EXPECT_EQ(b(kFile + w(kFile) + off + 3), 0xFFu);
        }
    }
    EXPECT_EQ(w(kState + kCseqTicks), 100u * 4u);
}

TEST_F(ReaderTest, OtherMetaTypesReadTwoBytesAndLeaveTheEventType) {
    CseqTrack t;
    t.delta(3).raw({0xFF, 0x01}).delta(4).note(0, 60, 1, 0).delta(0).end();
    open({t});
    Ev e = next();
    EXPECT_EQ(e.type, static_cast<int16_t>(kNotWritten));
    EXPECT_EQ(e.delta, 3u);
    e = next();
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.delta, 4u);
}

TEST_F(ReaderTest, InitSetsUpTheTracksAndTheTickFactor) {
    CseqTrack t;
    t.delta(130).end();
    set_w(kState + kCseqTrackTicks + 4 * 0, 0x1234);
    set_b(kState + kCseqStatus + 4, 0x90);
    open({CseqTrack{}, CseqTrack{}, CseqTrack{}, CseqTrack{}, t}, 480);
    EXPECT_EQ(mask(), 1u << 4);
    EXPECT_EQ(read_pos(0), 0u);
    EXPECT_EQ(w(kState + kCseqTrackTicks), 0x1234u) << "an absent track keeps its count";
    EXPECT_EQ(w(kState + kCseqTrackTicks + 16), 130u);
    EXPECT_EQ(read_pos(4), kFile + 0x44 + 2);
    EXPECT_EQ(b(kState + kCseqStatus + 4), 0u);
    EXPECT_EQ(w(kState + kCseqDeltaPending), 1u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(kState + kCseqQnPerTick)), static_cast<float>(1.0 / 480.0));
}

TEST_F(ReaderTest, SavedPositionsRestoreTheReadState) {
    CseqTrack t0, t1;
    for (uint8_t k = 0; k < 8; ++k) t0.delta(5).note(0, static_cast<uint8_t>(40 + k), 1, 0);
    t0.delta(0).end();
    t1.delta(12).msg(0xB0, 10, 64).delta(0).end();
    open({t0, t1});
    for (int i = 0; i < 3; ++i) next();
    const uint32_t ticks = w(kState + kCseqTicks);
    call(cseq_get_position, {kState, kPosition});
    std::vector<Ev> after;
    for (int i = 0; i < 5; ++i) after.push_back(next());
    set_w(kState + kCseqBase, 0x11111111u);
    call(cseq_set_position, {kState, kPosition});
    EXPECT_EQ(w(kState + kCseqBase), 0x11111111u) << "the header is not part of a position";
    set_w(kState + kCseqBase, kFile);
    EXPECT_EQ(w(kState + kCseqTicks), ticks);
    for (int i = 0; i < 5; ++i) {
        const Ev e = next();
        EXPECT_EQ(e.type, after[i].type);
        EXPECT_EQ(e.delta, after[i].delta);
        if (e.type == kEvMidi) {
            EXPECT_EQ(e.d1, after[i].d1);
        }
    }

    // The position at tick 15 is the state just before the first event at or after it.
    call(cseq_init, {kState, kFile});
    call(cseq_position_at_ticks, {kState, kPosition, 15});
    EXPECT_EQ(w(kState + kCseqTicks), 0u) << "the state itself is not moved";
    call(cseq_set_position, {kState, kPosition});
    EXPECT_EQ(w(kState + kCseqTicks), 12u);
    const Ev e = next();
    EXPECT_EQ(e.d1, 42u);
    EXPECT_EQ(w(kState + kCseqTicks), 15u);
}

TEST_F(ReaderTest, SecondsAndTicksConvertWithTheDivisionAndTempo) {
    dedara::sdc1(rdram_, R(kCseqSecondsScale), 1000000.0);
    dedara::sdc1(rdram_, R(kCseqTicksScale), 1000000.0);
    CseqTrack t;
    t.delta(0).end();
    open({t}, 480);
    EXPECT_EQ(call(cseq_seconds_to_ticks, {kState, std::bit_cast<uint32_t>(1.0f), 500000}).v0, 960);
    EXPECT_EQ(call(cseq_seconds_to_ticks, {kState, std::bit_cast<uint32_t>(0.0026f), 500000}).v0, 2);
    EXPECT_EQ(static_cast<uint32_t>(call(cseq_seconds_to_ticks, {kState, std::bit_cast<uint32_t>(-1.0f), 500000}).v0),
              0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(call(cseq_seconds_to_ticks, {kState, std::bit_cast<uint32_t>(1e9f), 500000}).v0),
              0xFFFFFFFFu);
    testkit::ContextBuilder c(rdram_);
    c.arg(0, kState).arg(1, 960).arg(2, 500000);
    cseq_ticks_to_seconds(rdram_, c);
    EXPECT_EQ(dedara::fpr_s(c, 0), 1.0f);
    EXPECT_EQ(call(cseq_get_ticks, {kState}).v0, 0);
}

// Damaged sequences: bytes of a sequence with loops, back-references and running status
// changed at random. Reading never leaves console RAM and a bounded run always returns.
TEST_F(ReaderTest, SeededRunOverDamagedSequencesStaysInsideConsoleRam) {
    CseqTrack t0, t1;
    t0.delta(0).tempo(400000).delta(0).loop_start();
    const uint32_t back = t0.here();
    t0.delta(2).note(0, 60, 100, 5).delta(1).running(0x90, 64, 90, 3).delta(0).msg(0xE0, 0, 64);
    t0.delta(0).backref(back, 9).delta(1).loop_end(3, back).delta(0).end();
    t1.delta(1).msg(0xC3, 2).delta(1).loop_start();
    const uint32_t back1 = t1.here();
    t1.delta(4).note(3, 40, 80, 2).delta(1).loop_end(0xFF, back1).delta(0).end();
    const std::vector<uint8_t> clean = testkit::cseq_file({t0, t1}, 96);

    std::mt19937 rng(5620);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = clean;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        load(bytes);
        call(cseq_init, {kState, kFile});
        for (int i = 0; i < 2000 && mask() != 0; ++i) {
            call(cseq_next_event, {kState, kEvent});
            call(cseq_next_delta, {kState, kOut});
        }
    }
}

}  // namespace
