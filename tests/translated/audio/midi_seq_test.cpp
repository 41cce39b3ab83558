// The standard MIDI file reader on images from the test-side writer: variable-length
// quantities, the header's refusals, channel messages with running status (program change
// and channel pressure with one data byte), tempo, end of track and unknown meta events,
// the delta peek at and past the end, markers saved, set and made, the tick and second
// conversions under the caller's rounding mode, and the reader's bounds on damaged data.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "synth_fixture.h"
#include "testkit/midi_writer.h"
#include "translated/audio/midi.h"

namespace {

using namespace synthtest;
using testkit::MidiHeader;
using testkit::MidiTrack;

uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

constexpr uint32_t kFile = 0x80490000u;
constexpr uint32_t kSeq = 0x804A0000u;
constexpr uint32_t kEvent = 0x804A0100u;
constexpr uint32_t kMarker = 0x804A0200u;
constexpr uint32_t kWord = 0x804A0300u;
constexpr uint32_t kSentinel = 0xA5A5A5A5u;

class MidiSeqTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        // Microseconds per second, as the game's data would hold them.
        dedara::sdc1(rdram_, R(kMidiSeqSecondsScale), 1000000.0);
        dedara::sdc1(rdram_, R(kMidiSeqTicksScale), 1000000.0);
    }
    uint32_t plant(const std::vector<uint8_t>& bytes, uint32_t at = kFile) {
        for (size_t i = 0; i < bytes.size(); ++i) set_b(at + static_cast<uint32_t>(i), bytes[i]);
        return static_cast<uint32_t>(bytes.size());
    }
    // A file of `track` opened by the reader; the read position at the first event.
    void open(const MidiTrack& track, uint16_t division = 96) {
        MidiHeader h;
        h.division = division;
        const uint32_t length = plant(testkit::midi_file(track, h));
        call(midi_seq_init, {kSeq, kFile, length});
        ASSERT_EQ(w(kSeq + kMidiSeqTrackStart), kFile + testkit::kMidiFirstEvent);
    }
    uint32_t pos() const { return w(kSeq + kMidiSeqReadPos) - kFile - testkit::kMidiFirstEvent; }
    void next() { call(midi_seq_next_event, {kSeq, kEvent}); }
};

TEST_F(MidiSeqTest, VariableLengthQuantities) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value, taken;
    };
    const Case cases[] = {
        {{0x81, 0x80, 0x00}, 0x4000, 3},
        {{0x7F}, 127, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 5},  // the bits above 32 are lost
        {{0x00, 0x55}, 0, 1},
    };
    for (const Case& c : cases) {
        plant(c.bytes);
        set_w(kSeq + kMidiSeqReadPos, kFile);
        EXPECT_EQ(u32(call(midi_seq_read_varlen, {kSeq}).v0), c.value);
        EXPECT_EQ(w(kSeq + kMidiSeqReadPos), kFile + c.taken);
    }
    // The fixed-width readers, most significant byte first; 16 bits come back signed.
    plant({0x12, 0x34, 0x56, 0x78, 0x80, 0x01});
    set_w(kSeq + kMidiSeqReadPos, kFile);
    EXPECT_EQ(u32(call(midi_seq_read32, {kSeq}).v0), 0x12345678u);
    EXPECT_EQ(call(midi_seq_read16, {kSeq}).v0, -32767);
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), kFile + 6);
}

TEST_F(MidiSeqTest, EndlessQuantityStopsTheProgram) {
    std::vector<uint8_t> run(kVarlenByteLimit + 8, 0xFF);
    plant(run);
    set_w(kSeq + kMidiSeqReadPos, kFile);
    EXPECT_DEATH(call(midi_seq_read_varlen, {kSeq}), "variable-length number of the MIDI sequence at 804A0000");
}

TEST_F(MidiSeqTest, HeaderIsCheckedFieldByField) {
    MidiTrack track;
    track.delta(0).note_on(0, 60, 100).delta(0).end();
    struct Case {
        const char* what;
        MidiHeader header;
        uint32_t read_to;  // bytes read before the reader gave up (22: accepted)
        bool division_set, qn_set;
    };
    const Case cases[] = {
        {"not MThd", MidiHeader{.chunk = 0x4D546865u}, 4, false, false},
        {"format 1", MidiHeader{.format = 1}, 10, false, false},
        {"two tracks", MidiHeader{.tracks = 2}, 12, false, false},
        {"time-code division", MidiHeader{.division = 0xE728}, 14, true, false},
        {"division 0x8000: its top bit alone", MidiHeader{.division = 0x8000}, 14, true, false},
        {"division 0x7FFF, odd: the top bit clear", MidiHeader{.division = 0x7FFF}, 22, true, true},
        {"longer header", MidiHeader{.length = 8, .extra = {0, 0}}, 18, true, true},
        {"not MTrk", MidiHeader{.track_chunk = 0x4D54726Cu}, 18, true, true},
        {"accepted", MidiHeader{}, 22, true, true},
    };
    for (const Case& c : cases) {
        for (uint32_t off = 0; off < 0x1C; off += 4) set_w(kSeq + off, kSentinel);
        const uint32_t length = plant(testkit::midi_file(track, c.header));
        call(midi_seq_init, {kSeq, kFile, length});
        EXPECT_EQ(w(kSeq + kMidiSeqBase), kFile) << c.what;
        EXPECT_EQ(w(kSeq + kMidiSeqLength), length) << c.what;
        EXPECT_EQ(w(kSeq + kMidiSeqTicks), 0u) << c.what;
        EXPECT_EQ(h(kSeq + kMidiSeqStatus), 0) << c.what;
        EXPECT_EQ(w(kSeq + kMidiSeqReadPos), kFile + c.read_to) << c.what;
        const bool accepted = c.read_to == testkit::kMidiFirstEvent;
        EXPECT_EQ(w(kSeq + kMidiSeqTrackStart), accepted ? kFile + c.read_to : kSentinel) << c.what;
        EXPECT_EQ(h(kSeq + kMidiSeqDivision), c.division_set ? static_cast<int16_t>(c.header.division) : static_cast<int16_t>(0xA5A5))
            << c.what;
        EXPECT_EQ(w(kSeq + kMidiSeqQnPerTick),
                  c.qn_set ? std::bit_cast<uint32_t>(static_cast<float>(1.0 / c.header.division)) : kSentinel)
            << c.what;
    }
}

TEST_F(MidiSeqTest, EventsWithRunningStatusTempoAndEndOfTrack) {
    MidiTrack t;
    t.delta(0).msg(0x90, 0x3C, 0x64)                 // a note with its status
        .delta(96).running(0x90, 0x3C, 0x00)        // running status
        .delta(96).msg(0xC5, 0x10)                  // program change: one data byte
        .delta(0).running(0xC5, 0x20)               // ... also under running status
        .delta(0).msg(0xD3, 0x30)                   // channel pressure: one data byte
        .delta(0).running(0xD3, 0x31)               // ... also under running status
        .delta(0).tempo(500000)                     // FF 51 03 07 A1 20
        .delta(0).running(0x90, 0x40, 0x41)         // no status after a meta event: status 0
        .delta(0).tempo(0x010203, 4)                // a length of 4 still takes three bytes
        .delta(0).meta(0x01, {'h', 'i'})            // a text event
        ;
    const uint32_t text_at = t.here() - 5;
    t.raw({0x00}).end();
    open(t);
    struct Want {
        int32_t type;
        uint32_t delta, status, d1, d2, pos, ticks;
    };
    const Want want[] = {
        {kEvMidi, 0, 0x90, 0x3C, 0x64, 4, 0},
        {kEvMidi, 96, 0x90, 0x3C, 0x00, 7, 96},
        {kEvMidi, 96, 0xC5, 0x10, 0x00, 10, 192},
        {kEvMidi, 0, 0xC5, 0x20, 0x00, 12, 192},
        {kEvMidi, 0, 0xD3, 0x30, 0x00, 15, 192},
        {kEvMidi, 0, 0xD3, 0x31, 0x00, 17, 192},
        {kEvTempo, 0, 0xFF, 0x51, 0x03, 24, 192},
        {kEvMidi, 0, 0x00, 0x40, 0x41, 27, 192},
    };
    for (const Want& e : want) {
        set_w(kEvent + 0x0C, kSentinel);
        set_b(kEvent + kEventData2, 0xEE);  // written by every event here
        next();
        EXPECT_EQ(h(kEvent), e.type) << e.pos;
        EXPECT_EQ(w(kEvent + kEventDelta), e.delta) << e.pos;
        EXPECT_EQ(b(kEvent + kEventStatus), e.status) << e.pos;
        EXPECT_EQ(b(kEvent + kEventData1), e.d1) << e.pos;
        EXPECT_EQ(b(kEvent + kEventData2), e.d2) << e.pos;
        EXPECT_EQ(pos(), e.pos);
        EXPECT_EQ(w(kSeq + kMidiSeqTicks), e.ticks) << e.pos;
        if (e.type == kEvTempo) {
            EXPECT_EQ(b(kEvent + 0x0B), 0x07u);
            EXPECT_EQ(w(kEvent + 0x0C) >> 16, 0xA120u);
            EXPECT_EQ(h(kSeq + kMidiSeqStatus), 0);
        } else {
            EXPECT_EQ(w(kEvent + 0x0C), kSentinel) << "bytes past the data are left alone";
        }
    }
    next();
    EXPECT_EQ(h(kEvent), kEvTempo);
    EXPECT_EQ(b(kEvent + kEventData2), 4u);
    EXPECT_EQ(w(kEvent + 0x08) & 0xFFu, 0x01u);
    EXPECT_EQ(pos(), 34u);
    // The text event: nothing written, the read position just after its type byte.
    for (uint32_t off = 0; off < 16; off += 4) set_w(kEvent + off, kSentinel);
    set_h(kSeq + kMidiSeqStatus, 0x90);
    next();
    for (uint32_t off = 0; off < 16; off += 4) EXPECT_EQ(w(kEvent + off), kSentinel);
    EXPECT_EQ(pos(), text_at + 2);
    EXPECT_EQ(h(kSeq + kMidiSeqStatus), 0);
    // The end of track, read from its own delta.
    set_w(kSeq + kMidiSeqReadPos, kFile + testkit::kMidiFirstEvent + text_at + 5);
    next();
    EXPECT_EQ(h(kEvent), kEvEndOfSequence);
    EXPECT_EQ(b(kEvent + kEventStatus), 0xFFu);
    EXPECT_EQ(b(kEvent + kEventData1), 0x2Fu);
    EXPECT_EQ(b(kEvent + kEventData2), 0x00u);
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), kFile + static_cast<uint32_t>(testkit::midi_file(t).size()));
}

TEST_F(MidiSeqTest, DeltaPeekStopsOnlyAtTheImageEnd) {
    MidiTrack t;
    t.delta(200).note_on(0, 60, 1).raw({0x81});  // the last byte starts a longer quantity
    open(t);
    // Twice the same delta; the read position stays.
    for (int k = 0; k < 2; ++k) {
        set_w(kWord, kSentinel);
        EXPECT_EQ(call(midi_seq_next_delta, {kSeq, kWord}).v0, 1);
        EXPECT_EQ(w(kWord), 200u);
        EXPECT_EQ(pos(), 0u);
    }
    // On the last byte: the quantity reads on into the bytes after the image.
    set_b(kFile + testkit::kMidiFirstEvent + t.here(), 0x05);
    set_w(kSeq + kMidiSeqReadPos, kFile + testkit::kMidiFirstEvent + t.here() - 1);
    EXPECT_EQ(call(midi_seq_next_delta, {kSeq, kWord}).v0, 1);
    EXPECT_EQ(w(kWord), 0x85u);
    // At the end: 0, the word untouched.
    set_w(kSeq + kMidiSeqReadPos, kFile + testkit::kMidiFirstEvent + t.here());
    set_w(kWord, kSentinel);
    EXPECT_EQ(call(midi_seq_next_delta, {kSeq, kWord}).v0, 0);
    EXPECT_EQ(w(kWord), kSentinel);
    EXPECT_EQ(call(midi_seq_get_ticks, {kSeq}).v0, 0);
}

TEST_F(MidiSeqTest, MarkersStandBeforeTheFirstEventAtOrAfterTheirTime) {
    MidiTrack t;
    t.delta(0).note_on(0, 60, 100);
    const uint32_t at96 = t.here();
    t.delta(96).running(0x90, 62, 100);
    const uint32_t at192 = t.here();
    t.delta(96).msg(0xB0, 7, 90).delta(96).end();
    const uint32_t after_end = t.here();
    open(t);
    // The sequence stands somewhere in the middle; every scan leaves it there.
    next();
    next();
    const uint32_t here = w(kSeq + kMidiSeqReadPos), ticks = w(kSeq + kMidiSeqTicks);
    const int32_t status = h(kSeq + kMidiSeqStatus);
    struct Case {
        uint32_t target, pos, ticks, event_ticks, status;
    };
    const Case cases[] = {
        {96, at96, 0, 96, 0x90},
        {100, at192, 96, 192, 0x90},
        {1000, after_end, 288, 288, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t off = 0; off < 16; off += 4) set_w(kMarker + off, kSentinel);
        call(midi_seq_make_marker, {kSeq, kMarker, c.target});
        EXPECT_EQ(w(kMarker + kMidiMarkerReadPos), kFile + testkit::kMidiFirstEvent + c.pos) << c.target;
        EXPECT_EQ(w(kMarker + kMidiMarkerTicks), c.ticks) << c.target;
        EXPECT_EQ(w(kMarker + kMidiMarkerEventTicks), c.event_ticks) << c.target;
        EXPECT_EQ(static_cast<uint32_t>(h(kMarker + kMidiMarkerStatus)), c.status) << c.target;
        EXPECT_EQ(w(kSeq + kMidiSeqReadPos), here);
        EXPECT_EQ(w(kSeq + kMidiSeqTicks), ticks);
        EXPECT_EQ(h(kSeq + kMidiSeqStatus), status);
    }

    // Save and set give back the position; saving leaves the event ticks alone.
    set_w(kMarker + kMidiMarkerEventTicks, kSentinel);
    call(midi_seq_save_loc, {kSeq, kMarker});
    EXPECT_EQ(w(kMarker + kMidiMarkerEventTicks), kSentinel);
    next();
    call(midi_seq_set_loc, {kSeq, kMarker});
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), here);
    EXPECT_EQ(w(kSeq + kMidiSeqTicks), ticks);
    EXPECT_EQ(h(kSeq + kMidiSeqStatus), status);
    // Reading from a marker made for tick 100 gives the event at 192.
    call(midi_seq_make_marker, {kSeq, kMarker, 100});
    call(midi_seq_set_loc, {kSeq, kMarker});
    next();
    EXPECT_EQ(w(kSeq + kMidiSeqTicks), 192u);
    EXPECT_EQ(b(kEvent + kEventStatus), 0xB0u);
}

TEST_F(MidiSeqTest, MarkerScanOfATrackWithoutEndStopsTheProgram) {
    // Zeros after an image above console RAM: events of zero delta for ever, never at
    // the target.
    constexpr uint32_t kHighFile = 0x80800000u;
    MidiTrack t;
    t.delta(0).note_on(0, 60, 100);
    const uint32_t length = plant(testkit::midi_file(t), kHighFile);
    call(midi_seq_init, {kSeq, kHighFile, length});
    EXPECT_DEATH(call(midi_seq_make_marker, {kSeq, kMarker, 50}), "reaches neither tick 50 nor its end");
}

TEST_F(MidiSeqTest, SecondsAndTicksUnderTheCallersRoundingMode) {
    MidiTrack t;
    t.delta(0).end();
    open(t, 96);
    using dedara::RoundingMode;
    auto to_ticks = [&](float seconds, uint32_t tempo, RoundingMode mode) {
        testkit::ContextBuilder c(rdram_);
        c.arg(0, kSeq).arg(1, std::bit_cast<uint32_t>(seconds)).arg(2, tempo);
        dedara::set_rounding_mode(c, mode);
        midi_seq_sec_to_ticks(rdram_, c);
        EXPECT_EQ(dedara::rounding_mode(c), mode) << "the caller's mode comes back";
        return u32(c->v0);
    };
    // 500000 microseconds per quarter note at 96 ticks a quarter: 192 ticks a second.
    const float s = 95.99f / 192.0f;
    const double q = static_cast<double>(s) * 1000000.0 * 96.0 / 500000.0;
    ASSERT_GT(q, 95.5);
    for (RoundingMode mode : {RoundingMode::Nearest, RoundingMode::Up, RoundingMode::Down}) {
        EXPECT_EQ(to_ticks(s, 500000, mode), 95u);
    }
    EXPECT_EQ(to_ticks(-0.5f, 500000, RoundingMode::Nearest), 0xFFFFFFFFu);
    EXPECT_EQ(to_ticks(-0.001f, 500000, RoundingMode::Nearest), 0u) << "-0.19 truncates to 0";
    EXPECT_EQ(to_ticks(0.0f, 500000, RoundingMode::Nearest), 0u);
    // Beyond a signed word: the runtime's value for the conversion.
    EXPECT_EQ(to_ticks(1.0e9f, 500000, RoundingMode::Nearest), 0x7FFFFFFFu);
    // The tempo is unsigned: 0x80000000 counts as 2^31.
    EXPECT_EQ(to_ticks(100000.0f, 0x80000000u, RoundingMode::Nearest),
              static_cast<uint32_t>(100000.0 * 1000000.0 * 96.0 / 2147483648.0));

    auto to_seconds = [&](uint32_t ticks, uint32_t tempo) {
        DedaraContext c = call(midi_seq_ticks_to_sec, {kSeq, ticks, tempo});
        return dedara::fpr_s(&c, 0);
    };
    struct Case {
        uint32_t ticks, tempo;
        double tempo_value, ticks_value;
    };
    const Case cases[] = {
        {192, 500000, 500000.0, 192.0},
        {1, 0x80000000u, 2147483648.0, 1.0},
        {0xFFFFFFFFu, 500000, 500000.0, -1.0},
        {96, 0xFFFFFFFFu, 4294967296.0, 96.0},
    };
    for (const Case& c : cases) {
        const float product = static_cast<float>(c.tempo_value) * static_cast<float>(c.ticks_value);
        EXPECT_EQ(to_seconds(c.ticks, c.tempo), static_cast<float>(static_cast<double>(product) / (1000000.0 * 96.0)))
            << c.ticks << " " << c.tempo;
    }
    EXPECT_EQ(to_seconds(192, 500000), 1.0f);
}

// Damaged files: the reader's routines over a bounded number of events always return.
TEST_F(MidiSeqTest, SeededRunOverDamagedFilesAlwaysReturns) {
    MidiTrack t;
    t.delta(0).tempo(400000).delta(0).msg(0xC0, 3).delta(10).note_on(1, 60, 90).delta(5).running(0x91, 62, 0);
    t.delta(3).msg(0xE1, 0, 0x40).delta(1).meta(0x03, {'x'}).delta(7).msg(0xB1, 64, 127).delta(2).end();
    const std::vector<uint8_t> clean = testkit::midi_file(t);
    std::mt19937 rng(4117);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = clean;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
        // Past the image: zeros, then a guard of end-of-track events.
        std::vector<uint8_t> image = bytes;
        image.resize(bytes.size() + 64, 0);
        for (int k = 0; k < 16; ++k) image.insert(image.end(), {0x00, 0xFF, 0x2F, 0x00});
        plant(image);
        call(midi_seq_init, {kSeq, kFile, static_cast<uint32_t>(bytes.size())});
        if (w(kSeq + kMidiSeqTrackStart) != kFile + testkit::kMidiFirstEvent) {
            set_w(kSeq + kMidiSeqTrackStart, kFile + testkit::kMidiFirstEvent);
            set_w(kSeq + kMidiSeqReadPos, kFile + testkit::kMidiFirstEvent);
            set_h(kSeq + kMidiSeqDivision, 96);
        }
        int events = 0;
        while (call(midi_seq_next_delta, {kSeq, kWord}).v0 == 1 && events < 200) {
            next();
            ++events;
        }
        call(midi_seq_make_marker, {kSeq, kMarker, 30});
        ASSERT_GE(w(kMarker + kMidiMarkerReadPos), kFile) << "round " << round;
    }
}

}  // namespace
