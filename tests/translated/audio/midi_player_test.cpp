// The first sequence player on the real synthesizer core: construction, a planted MIDI
// file played through the synthesizer's frames with the updates it posts, the sequence
// timing with its loop markers, the MIDI channel messages and the note on, the event
// cases (heartbeat, note end, envelope, oscillators, transport and control requests),
// the registered entries, and the guards against an empty queue and bad events.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "synth_fixture.h"
#include "testkit/midi_writer.h"
#include "testkit/seq_player_cases.h"
#include "testkit/thread_snapshot.h"
#include "translated/audio/midi.h"

namespace {

using namespace synthtest;
using testkit::MidiTrack;
using testkit::seqcases::Bank;

constexpr uint32_t kList = 0x80600000u;
constexpr uint32_t kCountWord = 0x80600FF0u;
constexpr uint32_t kOutput = 0x00610000u;
constexpr uint32_t kPlayer = 0x80480000u;
constexpr uint32_t kPlayerConfig = 0x80480100u;
constexpr uint32_t kFile = 0x80490000u;
constexpr uint32_t kSeq = 0x804A0000u;
constexpr uint32_t kMsg = 0x804A0200u;
constexpr uint32_t kPost = 0x804A0240u;
constexpr uint32_t kLoopStart = 0x804A0300u;
constexpr uint32_t kLoopEnd = 0x804A0310u;
constexpr uint32_t kOscInit = 0x80510000u, kOscUpdate = 0x80510010u, kOscStop = 0x80510020u;
constexpr int32_t kVoices = 4;
constexpr int32_t kUspt = 5208;  // 500000 microseconds per quarter note at 96 ticks a quarter
constexpr uint32_t kSavedRegs[] = {16, 17, 18, 19, 20, 21, 22, 23, 30};

uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }
float ratio_of(int32_t cents) { return testkit::seqcases::ratio_of(cents, cent_up(), cent_down()); }

class MidiPlayerTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        fakes_.add(synthtest::kEnvMixerPull,
                   [](uint8_t* rdram, DedaraContext* ctx) { ctx->v0 = dedara::lw(rdram, ctx->sp + 0x10); });
        dedara::swc1(rdram_, R(kMidiTempoConstant), 500000.0f);
        build(8, 256);
        testkit::seqcases::plant_bank(rdram_);
    }

    void make_player(int32_t voices = kVoices, int32_t events = 24, uint32_t channels = 16) {
        set_w(kPlayerConfig + kPlayerConfigVoiceCount, static_cast<uint32_t>(voices));
        set_w(kPlayerConfig + kPlayerConfigEventCount, static_cast<uint32_t>(events));
        set_b(kPlayerConfig + kPlayerConfigChannelCount, channels);
        set_b(kPlayerConfig + kPlayerConfigFlags, 0x5A);
        set_w(kPlayerConfig + kPlayerConfigHeap, kHeapRecord);
        call(midi_player_init, {kPlayer, kPlayerConfig});
    }
    void load(const MidiTrack& track) {
        const auto bytes = testkit::midi_file(track);
        for (size_t i = 0; i < bytes.size(); ++i) set_b(kFile + static_cast<uint32_t>(i), bytes[i]);
        call(midi_seq_init, {kSeq, kFile, static_cast<uint32_t>(bytes.size())});
    }
    // Posts an event of `type` with up to three payload words.
    void post(int32_t type, int32_t delay, uint32_t w4 = 0, uint32_t w8 = 0, uint32_t w12 = 0) {
        set_h(kPost, static_cast<uint32_t>(type));
        set_w(kPost + 4, w4);
        set_w(kPost + 8, w8);
        set_w(kPost + 12, w12);
        call(audio_event_post, {kPlayer + kMidiPlayerQueue, kPost, static_cast<uint32_t>(delay)});
    }
    // Player with bank, sequence and play requested (carried out at the next handler call).
    void start(const MidiTrack& track) {
        make_player();
        load(track);
        post(kEvSetBank, 0, Bank::kBank);
        post(kEvSetSequence, 0, kSeq);
        post(kEvPlay, 0);
    }
    int32_t handle() { return static_cast<int32_t>(call(midi_player_event_handler, {kPlayer}).v0); }
    // Makes `type` the event in hand with its payload words and runs one handler call.
    int32_t dispatch(int32_t type, uint32_t w4 = 0, uint32_t w8 = 0, uint32_t w12 = 0) {
        set_h(kPlayer + kMidiPlayerNextEvent, static_cast<uint32_t>(type));
        set_w(kPlayer + kMidiPlayerNextEvent + 4, w4);
        set_w(kPlayer + kMidiPlayerNextEvent + 8, w8);
        set_w(kPlayer + kMidiPlayerNextEvent + 12, w12);
        return handle();
    }
    DedaraContext frame(int32_t samples = 368) {
        return call(synth_frame, {kList, kCountWord, kOutput, static_cast<uint32_t>(samples)});
    }
    int32_t state() const { return sw32(kPlayer + kMidiPlayerState); }
    uint32_t channel(uint32_t c) const { return w(kPlayer + kMidiPlayerChannels) + 16 * c; }
    // Queued events as {type, time from now}.
    std::vector<std::pair<int32_t, int32_t>> queue() const { return queued_events(kPlayer + kMidiPlayerQueued); }
    size_t queued_of(int32_t type) const { return count_queued(kPlayer + kMidiPlayerQueued, type); }
    uint32_t queued_item(int32_t type) const {
        for (uint32_t i = w(kPlayer + kMidiPlayerQueued); i != 0; i = w(i)) {
            if (h(i + kItemEvent) == type) return i + kItemEvent;
        }
        return 0;
    }
    // The event of `type` the handler holds next, or else the first queued one.
    uint32_t pending(int32_t type) const {
        if (h(kPlayer + kMidiPlayerNextEvent) == type) return kPlayer + kMidiPlayerNextEvent;
        return queued_item(type);
    }
    std::vector<uint32_t> voices_in_use() const { return list(kPlayer + kMidiPlayerVoicesAllocated); }
    // Runs a MIDI message through the player's MIDI-message handler.
    void midi(uint8_t status, uint8_t d1, uint8_t d2) {
        set_b(kMsg + kEventStatus, status);
        set_b(kMsg + kEventData1, d1);
        set_b(kMsg + kEventData2, d2);
        testkit::ContextBuilder c(rdram_);
        c.reg(4, kMsg).reg(17, kPlayer).reg(31, 0x80001234u);
        midi_player_handle_msg(rdram_, c);
        EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
        EXPECT_EQ(c->ra, R(0x80001234u));
        EXPECT_EQ(u32(c->s1), kPlayer);
    }
    void playing_with_bank(uint32_t channels = 16) {
        make_player(kVoices, 24, channels);
        set_w(kPlayer + kMidiPlayerBank, Bank::kBank);
        call(channels_init_from_bank, {kPlayer, Bank::kBank});
        set_w(kPlayer + kMidiPlayerState, kStatePlaying);
    }
    // Update types queued on the voices since the last clear.
    std::vector<int32_t> update_types() const {
        std::vector<int32_t> out;
        for (uint32_t u : queued()) out.push_back(h(u + kUpdateType));
        return out;
    }
};

TEST_F(MidiPlayerTest, ConstructionSetsTheDefaultsAndTakesItsPools) {
    const uint32_t heap_before = w(kHeapRecord + kHeapCurrent);
    make_player(3, 3, 16);
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_EQ(w(kPlayer + kMidiPlayerHandler), kMidiPlayerEventHandler);
    EXPECT_EQ(w(kPlayer + kMidiPlayerClient), kPlayer);
    EXPECT_EQ(w(kPlayer + kMidiPlayerSynth), kDriver);
    EXPECT_EQ(w(kDriver + kDriverPlayers), kPlayer);
    EXPECT_EQ(h(kPlayer + kMidiPlayerVolume), 0x7FFF);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), 488);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerFrameTime), 16000);
    EXPECT_EQ(dedara::lhu(rdram_, R(kPlayer + kMidiPlayerMask)), 255u);
    EXPECT_EQ(b(kPlayer + kMidiPlayerFlags), 0x5Au);
    EXPECT_EQ(b(kPlayer + kMidiPlayerChannelCount), 16u);
    EXPECT_EQ(h(kPlayer + kMidiPlayerNextEvent), kEvTick);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerNextDelta), 0);
    for (uint32_t f : {kMidiPlayerLoopStart, kMidiPlayerLoopEnd, kMidiPlayerLoopCount, kMidiPlayerSequence,
                       kMidiPlayerBank, kMidiPlayerVoicesAllocated, kMidiPlayerVoicesAllocatedTail}) {
        EXPECT_EQ(w(kPlayer + f), 0u) << f;
    }
    // The pools in order, each rounded up to 16 bytes: channels, voice states, queue items.
    const uint32_t channels = w(kPlayer + kMidiPlayerChannels);
    EXPECT_EQ(channels, heap_before);
    const uint32_t voices = channels + 256;
    const auto free_list = list(kPlayer + kMidiPlayerVoicesFree);
    EXPECT_EQ(free_list, (std::vector<uint32_t>{voices + 2 * 56, voices + 56, voices}));
    EXPECT_EQ(w(kHeapRecord + kHeapCurrent), voices + 176 + 96);
    EXPECT_EQ(b(channel(3) + kChannelVolume), 127u);
    EXPECT_EQ(h(channel(15) + kChannelBendRange), 200);

    // No voice states: no memory for them.
    make_player(0, 3, 16);
    EXPECT_EQ(w(kPlayer + kMidiPlayerVoicesFree), 0u);
    EXPECT_EQ(w(kHeapRecord + kHeapCurrent) - w(kPlayer + kMidiPlayerChannels), 256u + 96u);
}

TEST_F(MidiPlayerTest, HeartbeatAndTheLoopOfDueEvents) {
    make_player();
    testkit::ContextBuilder c(rdram_);
    c.arg(0, kPlayer);
    for (uint32_t r : kSavedRegs) c.reg(r, 0x1000 + r);
    c->fpr[20].u64 = 0x4010203040506070ull;
    midi_player_event_handler(rdram_, c);
    EXPECT_EQ(c->v0, 16000);
    for (uint32_t r : kSavedRegs) EXPECT_EQ(c->gpr[r], 0x1000 + r);
    EXPECT_EQ(c->fpr[20].u64, 0x4010203040506070ull);
    EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerNextDelta), 16000);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerCurTime), 16000);
    EXPECT_EQ(h(kPlayer + kMidiPlayerNextEvent), kEvTick);
    EXPECT_TRUE(queue().empty());

    // Three events with deltas 0, 0 and 500 behind the heartbeat in hand: the first two run
    // in this call in their order, the third waits.
    post(kEvVolume, 0, 0x10000000u);
    post(kEvVolume, 0, 0x20000000u);
    post(kEvLoop, 500, kLoopStart, kLoopEnd, 2);
    EXPECT_EQ(handle(), 500);
    EXPECT_EQ(h(kPlayer + kMidiPlayerVolume), 0x2000);
    EXPECT_EQ(h(kPlayer + kMidiPlayerNextEvent), kEvLoop);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerCurTime), 16500);
    EXPECT_EQ(handle(), 15500);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerCurTime), 32000);
    EXPECT_EQ(w(kPlayer + kMidiPlayerLoopStart), kLoopStart);
    EXPECT_EQ(w(kPlayer + kMidiPlayerLoopEnd), kLoopEnd);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), 2);
    post(kEvLoop, 0, 1, 2, 0xFFFFFFFFu);
    handle();
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), -1);

    // Types without a case only move on to the next event.
    event_queue_flush(rdram_, kPlayer + kMidiPlayerQueue);
    for (uint32_t type : {1u, 3u, 4u, 8u, 18u, 21u, 24u, 0xFFFFu}) {
        post(kEvLoop, 300, 0, 0, static_cast<uint32_t>(type));
        EXPECT_EQ(dispatch(static_cast<int32_t>(type)), 300) << type;
        EXPECT_TRUE(queue().empty()) << type;
        EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), -1) << type;
    }
}

TEST_F(MidiPlayerTest, PlantedFilePlaysThroughTheSynthesizerFrames) {
    MidiTrack t;
    t.delta(0).tempo(500000).delta(0).note_on(0, 72, 100).delta(96).note_off(0, 72).delta(104).end();
    start(t);
    std::vector<std::pair<uint32_t, int32_t>> updates;
    fakes_.add(kEnvMixerParam, [this, &updates](uint8_t*, DedaraContext* ctx) {
        if (ctx->a1 == kStageReqQueueUpdate) updates.emplace_back(u32(ctx->a2), sw32(kDriver + kDriverParamTime));
    });
    frame(160);  // ends before the attack does
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), kUspt);
    ASSERT_EQ(updates.size(), 1u);
    const uint32_t u = updates[0].first;
    EXPECT_EQ(h(u + kUpdateType), kUpdateStartParams);
    EXPECT_EQ(sw32(u + kUpdateDelta), updates[0].second);
    EXPECT_EQ(w(u + kUpdateData), std::bit_cast<uint32_t>((1.0f * ratio_of(1200)) * 1.0f));
    EXPECT_EQ(h(u + kUpdateStartVolume), testkit::seqcases::kVelocity100Volume);
    EXPECT_EQ(b(u + kUpdateStartPan), 64u);
    EXPECT_EQ(b(u + kUpdateStartFxMix), 0u);
    EXPECT_EQ(sw32(u + kUpdateStartRamp), 208);  // 10000 microseconds at 22050 Hz, in blocks of 16
    EXPECT_EQ(w(u + kUpdateStartWave), Bank::kWaveTable);
    ASSERT_EQ(voices_in_use().size(), 1u);
    EXPECT_EQ(h(kPlayer + kMidiPlayerNextEvent), kEvEnvelope);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerNextDelta), Bank::kAttack);
    // The note off is the next sequence event, 96 ticks after the note on.
    ASSERT_EQ(queued_of(kEvSeqStep), 1u);
    for (auto [ty, at] : queue()) {
        if (ty == kEvSeqStep) {
            EXPECT_EQ(Bank::kAttack + at, 96 * kUspt);
        }
    }

    // Decay, release over the envelope's release time, the note end, the end of track and
    // the stop, which sets the clock back to 0.
    int frames = 0;
    while (state() != kStateStopped && frames < 400) {
        frame();
        ++frames;
    }
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_TRUE(voices_in_use().empty());
    ASSERT_GE(updates.size(), 4u);
    EXPECT_EQ(h(updates[1].first + kUpdateType), kUpdateVolume);
    EXPECT_EQ(sw32(updates[1].first + kUpdateMore), 432);  // decay over 20000 microseconds
    EXPECT_EQ(h(updates[2].first + kUpdateType), kUpdateVolume);
    EXPECT_EQ(sw32(updates[2].first + kUpdateData), 0);      // release to silence
    EXPECT_EQ(sw32(updates[2].first + kUpdateMore), 656);    // over 30000 microseconds
    EXPECT_EQ(h(updates[3].first + kUpdateType), kUpdateStop);
    EXPECT_LT(sw32(kPlayer + kMidiPlayerCurTime), 16000 + 368 * 1000000 / 22050);
}

TEST_F(MidiPlayerTest, SequenceTimingAndItsLoop) {
    MidiTrack t;
    t.delta(0).msg(0xB0, 7, 100);
    t.delta(10).msg(0xB0, 7, 101);
    t.delta(20).msg(0xB0, 7, 102);
    t.delta(30).end();
    make_player();
    load(t);
    set_w(kPlayer + kMidiPlayerSequence, kSeq);
    set_w(kPlayer + kMidiPlayerUsecPerTick, 100);
    auto next_step = [&] {
        for (auto [ty, at] : queue()) {
            if (ty == kEvSeqStep) return at;
        }
        return -1;
    };
    // Not playing: nothing, although the track has data.
    for (int32_t s : {kStateStopped, kStateStopping}) {
        set_w(kPlayer + kMidiPlayerState, static_cast<uint32_t>(s));
        call(midi_player_post_next_seq_event, {kPlayer});
        EXPECT_EQ(queued_of(kEvSeqStep), 0u);
    }
    set_w(kPlayer + kMidiPlayerState, kStatePlaying);
    call(midi_player_post_next_seq_event, {kPlayer});
    EXPECT_EQ(next_step(), 0);  // next delta 0: due at once
    call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, 0});

    // Markers: the loop goes back to the event at tick 10 when the event at 30 comes due.
    call(midi_seq_make_marker, {kSeq, kLoopStart, 10});
    call(midi_seq_make_marker, {kSeq, kLoopEnd, 30});
    call(midi_seq_next_event, {kSeq, kMsg});  // tick 0
    call(midi_seq_next_event, {kSeq, kMsg});  // tick 10
    const uint32_t after10 = w(kSeq + kMidiSeqReadPos);
    struct Case {
        int32_t count, ticks_of_end, count_after;
        bool jumps;
    };
    const Case cases[] = {
        {1, 30, 0, true},     // the next event's time equals the loop end: jump, one loop left -> 0
        {-1, 30, -1, true},   // for ever
        {1, 31, 1, false},    // one below the loop end: no jump
        {0, 30, 0, false},    // loop off
    };
    for (const Case& c : cases) {
        set_w(kSeq + kMidiSeqReadPos, after10);
        set_w(kSeq + kMidiSeqTicks, 10);
        set_w(kPlayer + kMidiPlayerLoopStart, kLoopStart);
        set_w(kPlayer + kMidiPlayerLoopEnd, kLoopEnd);
        set_w(kPlayer + kMidiPlayerLoopCount, static_cast<uint32_t>(c.count));
        set_w(kLoopEnd + kMidiMarkerEventTicks, static_cast<uint32_t>(c.ticks_of_end));
        call(midi_player_post_next_seq_event, {kPlayer});
        EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), c.count_after) << c.count << " " << c.ticks_of_end;
        EXPECT_EQ(w(kSeq + kMidiSeqReadPos), c.jumps ? w(kLoopStart + kMidiMarkerReadPos) : after10);
        EXPECT_EQ(next_step(), 20 * 100) << "the delay is the delta peeked before the jump";
        call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, 0});
    }
    // A loop count without its markers plays on.
    set_w(kSeq + kMidiSeqReadPos, after10);
    set_w(kPlayer + kMidiPlayerLoopStart, 0);
    set_w(kPlayer + kMidiPlayerLoopCount, 3);
    call(midi_player_post_next_seq_event, {kPlayer});
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), after10);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), 3);
    EXPECT_EQ(next_step(), 2000);

    // Tempo meta messages.
    set_w(kSeq + kMidiSeqQnPerTick, std::bit_cast<uint32_t>(static_cast<float>(1.0 / 480.0)));
    auto meta = [&](uint8_t status, uint8_t type, uint32_t tempo) {
        set_b(kMsg + 8, status);
        set_b(kMsg + 9, type);
        set_b(kMsg + 11, tempo >> 16);
        set_b(kMsg + 12, tempo >> 8);
        set_b(kMsg + 13, tempo);
        call(midi_player_handle_meta, {kMsg, kPlayer});
        return sw32(kPlayer + kMidiPlayerUsecPerTick);
    };
    EXPECT_EQ(meta(0xFF, 0x51, 0x07A120), 1041);  // 1041.67 truncated
    EXPECT_EQ(meta(0xFF, 0x2F, 0x07A120 * 2), 1041);
    EXPECT_EQ(meta(0x90, 0x51, 0x07A120 * 2), 1041);
    set_w(kPlayer + kMidiPlayerSequence, 0);
    EXPECT_EQ(meta(0xFF, 0x51, 123456), 488);
}

TEST_F(MidiPlayerTest, PlayedLoopRepeatsBetweenItsMarkers) {
    // A note every 50 ticks; the loop sends the track from the note at 100 back to the one
    // at 50 twice.
    MidiTrack t;
    t.delta(0).note_on(0, 60, 100);
    for (int k = 1; k < 4; ++k) t.delta(50).note_on(0, static_cast<uint8_t>(60 + k), 100);
    t.delta(50).end();
    make_player(16, 64);
    load(t);
    call(midi_seq_make_marker, {kSeq, kLoopStart, 50});
    call(midi_seq_make_marker, {kSeq, kLoopEnd, 100});
    post(kEvSetBank, 0, Bank::kBank);
    post(kEvSetSequence, 0, kSeq);
    post(kEvLoop, 0, kLoopStart, kLoopEnd, 2);
    post(kEvPlay, 0);
    std::vector<uint32_t> keys;
    for (int i = 0; i < 200; ++i) {
        const size_t before = voices_in_use().size();
        handle();
        const auto now = voices_in_use();
        for (size_t k = before; k < now.size(); ++k) keys.push_back(b(now[k] + kVsKey));
        if (state() == kStateStopping) break;
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{60, 61, 61, 61, 62, 63}));
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerLoopCount), 0);
    EXPECT_EQ(state(), kStateStopping);
}

TEST_F(MidiPlayerTest, NoteOnBuildsTheVoiceAndItsEvents) {
    playing_with_bank();
    set_b(Bank::kKeyMap + kKeyMapKeyBase, 72);
    set_b(Bank::kKeyMap + kKeyMapDetune, static_cast<uint32_t>(-5));
    dedara::swc1(rdram_, R(channel(0) + kChannelPitchBend), 2.0f);
    midi(0x90, 60, 100);
    ASSERT_EQ(voices_in_use().size(), 1u);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsPitchRatio)), ratio_of(-1205));
    EXPECT_EQ(b(vs + kVsTremoloLevel), 127u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), 1.0f);
    EXPECT_EQ(b(vs + kVsOscFlags), 0u);
    EXPECT_EQ(b(vs + kVsNoteState), 0u);
    EXPECT_EQ(b(vs + kVsEnvStage), 0u);
    EXPECT_EQ(b(vs + kVsEnvLevel), 127u);
    EXPECT_EQ(sw32(vs + kVsSegmentEnd), Bank::kAttack);
    EXPECT_EQ(w(vs + kVsSound), Bank::kSound);
    // Exactly one event: the envelope step on the synthesizer voice, due at the attack's end.
    ASSERT_EQ(queue().size(), 1u);
    EXPECT_EQ(queue()[0], std::make_pair(kEvEnvelope, Bank::kAttack));
    const uint32_t ev = queued_item(kEvEnvelope);
    EXPECT_EQ(w(ev + 4), vs + kVsVoice);
    EXPECT_EQ(sw32(ev + 8), Bank::kDecay);
    EXPECT_EQ(b(ev + 12), 100u);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(w(queued()[0] + kUpdateData), std::bit_cast<uint32_t>(2.0f * ratio_of(-1205)));

    // The sustain pedal decides the note's first state: 64 holds, 63 does not.
    for (auto [sustain, want] : {std::pair{64u, 2u}, std::pair{63u, 0u}}) {
        set_b(channel(1) + kChannelSustain, sustain);
        midi(0x91, 61, 90);
        EXPECT_EQ(b(voices_in_use().back() + kVsNoteState), want);
    }
    // Two notes on one key make two voices.
    midi(0x91, 61, 90);
    EXPECT_EQ(voices_in_use().size(), 4u);
    // No free voice state: nothing is posted and no voice is asked for.
    const auto q = queue();
    fakes_.clear_calls();
    midi(0x92, 50, 90);
    EXPECT_EQ(queue(), q);
    EXPECT_TRUE(queued().empty());
    // Not playing: a note on does nothing.
    midi(0xB1, 64, 0);  // let the held note go back to sounding
    set_w(kPlayer + kMidiPlayerState, kStateStopping);
    midi(0x81, 61, 0);
    midi(0x81, 61, 0);
    midi(0x81, 61, 0);
    EXPECT_EQ(queued_of(kEvNoteEnd), 3u) << "note off acts whatever the state";
}

TEST_F(MidiPlayerTest, OscillatorsStartThroughTheCallback) {
    struct Start {
        float tremolo_value;
        uint32_t tremolo_delay;
        float vibrato_value;
        uint32_t vibrato_delay;
    };
    Start next{64.5f, 0, 1.25f, 3000};
    fakes_.add(kOscInit, [&next](uint8_t* rdram, DedaraContext* ctx) {
        const bool tremolo = ctx->a2 == 1;
        dedara::sw(rdram, ctx->a0, tremolo ? 0x66 : 0x77);
        dedara::swc1(rdram, ctx->a1, tremolo ? next.tremolo_value : next.vibrato_value);
        ctx->v0 = tremolo ? next.tremolo_delay : next.vibrato_delay;
    });
    set_w(kPlayerConfig + kPlayerConfigOscStart, kOscInit);
    set_b(Bank::kInst + kInstTremType, 1);
    set_b(Bank::kInst + kInstTremType + 1, 2);
    set_b(Bank::kInst + kInstTremType + 2, 3);
    set_b(Bank::kInst + kInstTremType + 3, 4);
    set_b(Bank::kInst + kInstVibType, 5);
    playing_with_bank();
    midi(0x93, 60, 100);
    const uint32_t vs = voices_in_use()[0];
    // The tremolo returned 0: its value stays, no event runs.
    EXPECT_EQ(b(vs + kVsTremoloLevel), 64u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), 1.25f);
    EXPECT_EQ(b(vs + kVsOscFlags), 2u);
    EXPECT_EQ(queued_of(kEvTremolo), 0u);
    ASSERT_EQ(queued_of(kEvVibrato), 1u);
    const uint32_t ev = queued_item(kEvVibrato);
    EXPECT_EQ(w(ev + 4), vs);
    EXPECT_EQ(w(ev + 8), 0x77u);
    EXPECT_EQ(b(ev + 12), 3u);
    const auto first = fakes_.calls_to(kOscInit).front();
    EXPECT_EQ(first.a2, 1);
    EXPECT_EQ(first.a3, 2);

    // Both running; a negative tremolo value gives 255.
    next = Start{-3.0f, 1000, 1.0f, 3000};
    midi(0x93, 61, 100);
    EXPECT_EQ(b(voices_in_use()[1] + kVsTremoloLevel), 255u);
    EXPECT_EQ(b(voices_in_use()[1] + kVsOscFlags), 3u);
    next = Start{-0.5f, 0, 1.0f, 0};
    midi(0x93, 62, 100);
    EXPECT_EQ(b(voices_in_use()[2] + kVsTremoloLevel), 0u);
}

TEST_F(MidiPlayerTest, EachOscillatorStartsOnlyWithItsTypeAndACallback) {
    // The callback records what it is given (type, rate, depth, delay, the default it finds in
    // the value and the two frame addresses) and answers with values and a delay that no
    // default equals.
    struct Start {
        uint32_t type, rate, depth, delay;
        float given;
        bool operator==(const Start&) const = default;
    };
    std::vector<Start> started;
    const uint32_t frame = testkit::kDefaultStack - 0xE0;
    fakes_.add(kOscInit, [&started, frame](uint8_t* rdram, DedaraContext* ctx) {
        const float given = dedara::lwc1(rdram, ctx->a1);
        started.push_back({u32(ctx->a2), u32(ctx->a3), u32(dedara::lw(rdram, ctx->sp + 0x10)),
                           u32(dedara::lw(rdram, ctx->sp + 0x14)), given});
        EXPECT_EQ(u32(ctx->a0), frame + 0x84);
        EXPECT_EQ(u32(ctx->a1), frame + 0x8C);
        dedara::sw(rdram, ctx->a0, given == 127.0f ? 0x55 : 0x66);
        dedara::swc1(rdram, ctx->a1, given == 127.0f ? 100.0f : 1.5f);
        ctx->v0 = given == 127.0f ? 500 : 700;
    });
    set_w(kPlayerConfig + kPlayerConfigOscStart, kOscInit);
    for (uint32_t k = 1; k < 4; ++k) {
        set_b(Bank::kInst + kInstTremType + k, 0x10 + k);
        set_b(Bank::kInst + kInstVibType + k, 0x20 + k);
    }
    playing_with_bank();
    set_b(frame + 0xB4 + 12, 0x5A);  // what the frame holds where the vibrato puts its channel
    struct Row {
        uint32_t trem_type, vib_type;
        bool callback;
        std::vector<Start> started;
        uint32_t flags, tremolo_level;
        float vibrato_ratio;
    };
    const Row rows[] = {
        {1, 0, true, {{1, 0x11, 0x12, 0x13, 127.0f}}, 1, 100, 1.0f},
        {0, 5, true, {{5, 0x21, 0x22, 0x23, 1.0f}}, 2, 127, 1.5f},
        {1, 5, false, {}, 0, 127, 1.0f},
        {0, 0, true, {}, 0, 127, 1.0f},
    };
    uint32_t key = 60;
    for (const Row& r : rows) {
        set_b(Bank::kInst + kInstTremType, r.trem_type);
        set_b(Bank::kInst + kInstVibType, r.vib_type);
        set_w(kPlayer + kMidiPlayerOscInit, r.callback ? kOscInit : 0);
        started.clear();
        const size_t tremolos = queued_of(kEvTremolo), vibratos = queued_of(kEvVibrato);
        midi(0x93, static_cast<uint8_t>(key++), 100);
        const uint32_t vs = voices_in_use().back();
        const std::string row = std::to_string(r.trem_type) + " " + std::to_string(r.vib_type) + " " +
                                std::to_string(r.callback);
        EXPECT_TRUE(started == r.started) << row;
        EXPECT_EQ(b(vs + kVsOscFlags), r.flags) << row;
        EXPECT_EQ(b(vs + kVsTremoloLevel), r.tremolo_level) << row;
        EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), r.vibrato_ratio) << row;
        EXPECT_EQ(queued_of(kEvTremolo) - tremolos, r.flags & 1u) << row;
        EXPECT_EQ(queued_of(kEvVibrato) - vibratos, r.flags >> 1) << row;
    }
    // The one tremolo and the one vibrato posted: due after the callback's delay, each naming
    // the voice state and the state word the callback left; the vibrato carries the channel.
    const uint32_t tremolo = queued_item(kEvTremolo), vibrato = queued_item(kEvVibrato);
    ASSERT_NE(tremolo, 0u);
    ASSERT_NE(vibrato, 0u);
    const std::vector<uint32_t> vss = voices_in_use();
    EXPECT_EQ(w(tremolo + 4), vss[0]);
    EXPECT_EQ(w(tremolo + 8), 0x55u);
    EXPECT_EQ(b(tremolo + 12), 0x5Au);
    EXPECT_EQ(w(vibrato + 4), vss[1]);
    EXPECT_EQ(w(vibrato + 8), 0x66u);
    EXPECT_EQ(b(vibrato + 12), 3u);
    const auto q = queue();
    EXPECT_NE(std::find(q.begin(), q.end(), std::make_pair(kEvTremolo, 500)), q.end());
    EXPECT_NE(std::find(q.begin(), q.end(), std::make_pair(kEvVibrato, 700)), q.end());
}

TEST_F(MidiPlayerTest, ChannelMessagesFollowTheNoteStatesAndUpdateTheVoices) {
    playing_with_bank();
    set_b(channel(2) + kChannelSustain, 64);
    midi(0x92, 60, 90);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(b(vs + kVsNoteState), 2u);
    midi(0x82, 60, 0);  // note off while the pedal holds
    EXPECT_EQ(b(vs + kVsNoteState), 4u);
    midi(0xB2, 64, 64);  // still down
    EXPECT_EQ(b(vs + kVsNoteState), 4u);
    midi(0xB2, 64, 63);  // up: released with the envelope's release time
    EXPECT_EQ(b(vs + kVsNoteState), 3u);
    EXPECT_EQ(b(vs + kVsEnvStage), 3u);
    EXPECT_EQ(sw32(vs + kVsSegmentEnd), Bank::kRelease);
    EXPECT_EQ(queued_of(kEvEnvelope), 0u);
    EXPECT_EQ(queued_of(kEvNoteEnd), 1u);
    // A note on with velocity 0 is a note off.
    midi(0x93, 61, 90);
    const uint32_t v2 = voices_in_use()[1];
    midi(0x93, 61, 0);
    EXPECT_EQ(b(v2 + kVsNoteState), 3u);

    // Controllers: volume leaves voices in release alone; pan, effects send and bend do not.
    midi(0x90, 62, 100);
    const uint32_t v3 = voices_in_use()[2];
    set_b(v3 + kVsChannel, 2);  // the released voice and this one share channel 2
    fakes_.clear_calls();
    midi(0xB2, 7, 50);
    EXPECT_EQ(b(channel(2) + kChannelVolume), 50u);
    EXPECT_EQ(update_types(), (std::vector<int32_t>{kUpdateVolume}));
    fakes_.clear_calls();
    midi(0xB0, 7, 20);  // no voice of channel 0 sounds: the channel alone changes
    EXPECT_EQ(b(channel(0) + kChannelVolume), 20u);
    EXPECT_TRUE(update_types().empty());
    fakes_.clear_calls();
    midi(0xB2, 10, 127);
    midi(0xB2, 91, 33);
    midi(0xB2, 16, 9);
    EXPECT_EQ(update_types(), (std::vector<int32_t>{kUpdatePan, kUpdatePan, kUpdateFxMix, kUpdateFxMix}));
    EXPECT_EQ(b(channel(2) + kChannelPan), 127u);
    EXPECT_EQ(b(channel(2) + kChannelFxMix), 33u);
    EXPECT_EQ(b(channel(2) + kChannelPriority), 9u);
    // Controllers without a case change nothing.
    const uint32_t before[4] = {w(channel(2)), w(channel(2) + 4), w(channel(2) + 8), w(channel(2) + 12)};
    fakes_.clear_calls();
    for (uint32_t c : {0u, 6u, 8u, 9u, 11u, 15u, 17u, 27u, 28u, 63u, 65u, 90u, 92u, 127u, 200u}) midi(0xB2, c, 1);
    const uint32_t after[4] = {w(channel(2)), w(channel(2) + 4), w(channel(2) + 8), w(channel(2) + 12)};
    EXPECT_TRUE(std::equal(before, before + 4, after));
    EXPECT_TRUE(queued().empty());

    // Pitch bend with a range of 200 cents: the channel's ratio and one update per voice.
    for (const auto& bend : testkit::seqcases::kBendCases) {
        fakes_.clear_calls();
        midi(0xE2, bend.lo, bend.hi);
        EXPECT_EQ(dedara::lwc1(rdram_, R(channel(2) + kChannelPitchBend)), ratio_of(bend.cents)) << bend.cents;
        ASSERT_EQ(queued().size(), 2u);
        EXPECT_EQ(w(queued()[1] + kUpdateData),
                  std::bit_cast<uint32_t>(dedara::lwc1(rdram_, R(v3 + kVsPitchRatio)) * ratio_of(bend.cents) * 1.0f));
    }
    // Channel pressure reaches every voice of the channel, released ones too; key pressure
    // only the first unreleased voice of the key.
    fakes_.clear_calls();
    midi(0xD2, 77, 0);
    EXPECT_EQ(b(vs + kVsVelocity), 77u);
    EXPECT_EQ(b(v3 + kVsVelocity), 77u);
    EXPECT_EQ(queued().size(), 2u);
    midi(0xA2, 62, 40);
    EXPECT_EQ(b(v3 + kVsVelocity), 40u);
    EXPECT_EQ(b(vs + kVsVelocity), 77u);

    // Program change: a valid one; past the count, on an empty slot or without a bank it
    // is ignored.
    set_b(channel(1) + kChannelVolume, 3);
    midi(0xC1, 0, 0);
    EXPECT_EQ(b(channel(1) + kChannelVolume), Bank::kInstVolume);
    set_b(channel(1) + kChannelVolume, 3);
    midi(0xC1, 1, 0);  // p equal to the count
    set_h(Bank::kBank + kBankInstrumentCount, 2);
    midi(0xC1, 1, 0);  // an empty slot
    set_w(kPlayer + kMidiPlayerBank, 0);
    midi(0xC1, 0, 0);  // no bank
    EXPECT_EQ(b(channel(1) + kChannelVolume), 3u);

    // Statuses outside the channel messages change nothing.
    const auto q = queue();
    fakes_.clear_calls();
    for (uint8_t status : {0x7F, 0xF0, 0xFF}) midi(status, 64, 64);
    EXPECT_EQ(queue(), q);
    EXPECT_TRUE(queued().empty());
}

TEST_F(MidiPlayerTest, ChannelsBeyondTheCountAreIgnored) {
    playing_with_bank(4);
    const uint32_t past = channel(4);
    for (uint32_t off = 0; off < 16; off += 4) set_w(past + off, 0xA5A5A5A5u);
    for (uint8_t status : {0x94, 0xB4, 0xC4, 0xE4, 0xD5}) midi(status, 7, 100);
    midi(0xB4, 64, 100);
    for (uint32_t off = 0; off < 16; off += 4) EXPECT_EQ(w(past + off), 0xA5A5A5A5u);
    EXPECT_TRUE(voices_in_use().empty());
    // Channel 3 still plays.
    midi(0x93, 60, 100);
    EXPECT_EQ(voices_in_use().size(), 1u);
}

TEST_F(MidiPlayerTest, NoteEndAndEnvelopeEvents) {
    playing_with_bank();
    midi(0x90, 60, 100);
    const uint32_t vs = voices_in_use()[0];
    // The envelope step: decay level and end, one volume ramp over the decay time; a stage
    // past the attack stays.
    for (uint32_t stage : {0u, 3u}) {
        set_b(vs + kVsEnvStage, stage);
        set_w(kPlayer + kMidiPlayerCurTime, 0x7FFFF000u);
        fakes_.clear_calls();
        dispatch(kEvEnvelope, vs + kVsVoice, 20000, 0x50000000u);
        EXPECT_EQ(b(vs + kVsEnvStage), stage == 0 ? 1u : 3u);
        EXPECT_EQ(b(vs + kVsEnvLevel), 0x50u);
        EXPECT_EQ(w(vs + kVsSegmentEnd), 0x7FFFF000u + 20000u) << "wraps";
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(sw32(queued()[0] + kUpdateMore), 432);
    }
    // The note end: stop and free, no oscillator stop for flags 0, the state back on the
    // free list.
    fakes_.add(kVoiceStopOscillators);
    fakes_.clear_calls();
    dispatch(kEvNoteEnd, vs + kVsVoice);
    EXPECT_EQ(update_types(), (std::vector<int32_t>{kUpdateStop}));
    EXPECT_EQ(fakes_.count(kVoiceStopOscillators), 0u);
    EXPECT_TRUE(voices_in_use().empty());
    EXPECT_EQ(w(kPlayer + kMidiPlayerVoicesFree), vs);
    EXPECT_EQ(w(vs + kVsVoice + kVoicePvoice), 0u) << "the physical voice went back";
    // With an oscillator running (tremolo, vibrato, or both) the stop comes once, before
    // the unmap.
    fakes_.add(kVoiceStopOscillators, [this](uint8_t*, DedaraContext*) {
        EXPECT_EQ(voices_in_use().size(), 1u);
    });
    for (uint32_t flags : {1u, 2u, 3u}) {
        SCOPED_TRACE(flags);
        midi(0x90, 60, 100);
        ASSERT_EQ(voices_in_use().size(), 1u);
        const uint32_t on = voices_in_use()[0];
        set_b(on + kVsOscFlags, flags);
        fakes_.clear_calls();
        dispatch(kEvNoteEnd, on + kVsVoice);
        ASSERT_EQ(fakes_.count(kVoiceStopOscillators), 1u);
        EXPECT_EQ(fakes_.calls_to(kVoiceStopOscillators)[0].a1, R(on));
        EXPECT_TRUE(voices_in_use().empty());
    }
}

TEST_F(MidiPlayerTest, OscillatorEventsStepThroughTheUpdateCallback) {
    float value = 0.0f;
    int32_t delay = 2000;
    fakes_.add(kOscUpdate, [&](uint8_t* rdram, DedaraContext* ctx) {
        dedara::swc1(rdram, ctx->a1, value);
        ctx->v0 = delay;
    });
    set_w(kPlayerConfig + kPlayerConfigOscUpdate, kOscUpdate);
    playing_with_bank();
    midi(0x90, 60, 100);
    const uint32_t vs = voices_in_use()[0];
    set_w(vs + kVsSegmentEnd, testkit::seqcases::kRampSegmentEnd);
    set_w(kPlayer + kMidiPlayerCurTime, 5001);
    for (const auto& t : testkit::seqcases::kTremoloCases) {
        value = t.value;
        fakes_.clear_calls();
        call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, kEvTremolo});
        dispatch(kEvTremolo, vs, 0x99);
        EXPECT_EQ(b(vs + kVsTremoloLevel), t.level) << t.value;
        EXPECT_EQ(fakes_.calls_to(kOscUpdate).at(0).a0, 0x99);
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(sw32(queued()[0] + kUpdateMore), 16 * ((1000 * 22050 / 1000000) / 16)) << "a past segment: 1000";
        const uint32_t ev = pending(kEvTremolo);
        ASSERT_NE(ev, 0u);
        EXPECT_EQ(w(ev + 4), vs);
        EXPECT_EQ(w(ev + 8), 0x99u);
    }
    // The ramp follows what is left of the segment.
    for (const auto& r : testkit::seqcases::kRampCases) {
        set_w(kPlayer + kMidiPlayerCurTime, static_cast<uint32_t>(r.now));
        fakes_.clear_calls();
        dispatch(kEvVolume, 0x40000000u);
        ASSERT_EQ(queued().size(), 1u);
        EXPECT_EQ(sw32(queued()[0] + kUpdateMore), 16 * ((r.ramp * 22050 / 1000000) / 16)) << r.now;
    }
    EXPECT_EQ(h(kPlayer + kMidiPlayerVolume), 0x4000);

    // Vibrato: the factor, one pitch update, the event again with its channel.
    value = 1.01f;
    dedara::swc1(rdram_, R(vs + kVsPitchRatio), 2.0f);
    dedara::swc1(rdram_, R(channel(3) + kChannelPitchBend), 0.5f);
    fakes_.clear_calls();
    dispatch(kEvVibrato, vs, 0x98, 0x03000000u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), 1.01f);
    EXPECT_EQ(update_types(), (std::vector<int32_t>{kUpdatePitch}));
    EXPECT_EQ(w(queued()[0] + kUpdateData), std::bit_cast<uint32_t>((1.01f * 2.0f) * 0.5f));
    const uint32_t ev = pending(kEvVibrato);
    ASSERT_NE(ev, 0u);
    EXPECT_EQ(b(ev + 12), 3u);
    // A channel the player lacks: dropped.
    fakes_.clear_calls();
    call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, kEvVibrato});
    dispatch(kEvVibrato, vs, 0x98, 0x10000000u);
    EXPECT_EQ(fakes_.count(kOscUpdate), 0u);
    EXPECT_EQ(pending(kEvVibrato), 0u);

    // A callback that returns 0: the event comes back within the same call.
    delay = 0;
    int runs = 0;
    fakes_.add(kOscUpdate, [&](uint8_t* rdram, DedaraContext* ctx) {
        dedara::swc1(rdram, ctx->a1, 10.0f);
        ctx->v0 = ++runs < 3 ? 0 : 5000;
    });
    dispatch(kEvTremolo, vs, 0x99);
    EXPECT_EQ(runs, 3);
}

TEST_F(MidiPlayerTest, TransportFollowsTheStateTable) {
    MidiTrack t;
    t.delta(0).note_on(0, 60, 100).delta(100).note_on(0, 62, 100).delta(100).note_on(0, 64, 100).delta(500).end();
    start(t);
    handle();
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(queued_of(kEvSeqStep), 1u);
    // Play while playing: no second sequence event.
    post(kEvPlay, 0);
    handle();
    EXPECT_EQ(queued_of(kEvSeqStep), 1u);
    while (voices_in_use().size() < 3) handle();

    // Stopping: the note ends due within 50000 microseconds stay; the rest are released
    // over 50000; the stop waits behind everything.
    const auto v = voices_in_use();
    set_h(kPlayer + kMidiPlayerNextEvent, kEvTick);
    call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, kEvEnvelope});
    call(event_queue_flush_type, {kPlayer + kMidiPlayerQueue, kEvTick});
    call(voice_release, {kPlayer, v[0] + 4, 20000});
    call(voice_release, {kPlayer, v[1] + 4, 50000});
    call(voice_release, {kPlayer, v[2] + 4, 80000});
    post(kEvStopping, 0);
    post(kEvMidiMessage, 10, 0, 0x90407F00u);
    handle();  // the heartbeat in hand, then the stopping event
    EXPECT_EQ(state(), kStateStopping);
    EXPECT_EQ(queued_of(kEvSeqStep), 0u);
    EXPECT_EQ(queued_of(kEvMidiMessage), 0u);
    std::vector<int32_t> ends;
    for (auto [ty, at] : queue()) {
        if (ty == kEvNoteEnd) ends.push_back(at);
    }
    std::sort(ends.begin(), ends.end());
    const int32_t now = sw32(kPlayer + kMidiPlayerNextDelta);
    EXPECT_EQ(ends, (std::vector<int32_t>{20000 - now, 50000 - now, 50000 - now}));
    EXPECT_EQ(queue().back().first, kEvStop);
    EXPECT_EQ(queue().back().second, queue()[queue().size() - 2].second);
    // Stopping again, and a stop while stopping frees everything and resets the clock.
    post(kEvStopping, 0);
    handle();
    EXPECT_EQ(queued_of(kEvStop), 1u);
    for (int i = 0; i < 100 && state() != kStateStopped; ++i) handle();
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_TRUE(voices_in_use().empty());
    // In state 0 stopping and stop are ignored.
    const int32_t clock = sw32(kPlayer + kMidiPlayerCurTime);
    dispatch(kEvStopping);
    dispatch(kEvStop);
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerCurTime), clock + 2 * sw32(kPlayer + kMidiPlayerNextDelta));

    // Stop in state 2 with a voice whose oscillators run: freed with one oscillator stop.
    fakes_.add(kVoiceStopOscillators);
    set_w(kPlayer + kMidiPlayerState, kStatePlaying);
    midi(0x90, 70, 100);
    set_b(voices_in_use()[0] + kVsOscFlags, 3);
    set_w(kPlayer + kMidiPlayerState, kStateStopping);
    fakes_.clear_calls();
    dispatch(kEvStop);
    EXPECT_EQ(fakes_.count(kVoiceStopOscillators), 1u);
    EXPECT_EQ(update_types(), (std::vector<int32_t>{kUpdateStop}));
    EXPECT_TRUE(voices_in_use().empty());
    // A play during the stop: the stop finds the player playing and does nothing.
    set_w(kPlayer + kMidiPlayerState, kStateStopping);
    dispatch(kEvPlay);
    EXPECT_EQ(state(), kStatePlaying);
    dispatch(kEvStop);
    EXPECT_EQ(state(), kStatePlaying);
}

TEST_F(MidiPlayerTest, ControlRequests) {
    make_player(kVoices, 24, 8);
    // Priority: one channel's byte; a channel past the count is dropped.
    dispatch(kEvPriority, 0x03090000u);
    EXPECT_EQ(b(channel(3) + kChannelPriority), 9u);
    EXPECT_EQ(b(channel(2) + kChannelPriority), 5u);
    const uint32_t past = channel(8) + kChannelPriority;
    set_b(past, 0x77);
    dispatch(kEvPriority, 0x08090000u);
    EXPECT_EQ(b(past), 0x77u);
    // Sequence: microseconds per tick from the tempo constant, truncated whatever the mode.
    set_w(kSeq + kMidiSeqQnPerTick, std::bit_cast<uint32_t>(0.5f));
    dedara::swc1(rdram_, R(kMidiTempoConstant), 10417.8f);
    set_b(channel(0) + kChannelVolume, 3);
    dispatch(kEvSetSequence, kSeq);
    EXPECT_EQ(w(kPlayer + kMidiPlayerSequence), kSeq);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), 5208);
    EXPECT_EQ(b(channel(0) + kChannelVolume), 3u) << "no bank: the channels stay";
    dispatch(kEvSetSequence, 0);
    EXPECT_EQ(w(kPlayer + kMidiPlayerSequence), 0u);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), 488);
    // Bank: stored, the channels reset from it; a bank of 0 is dropped.
    dispatch(kEvSetBank, 0);
    EXPECT_EQ(w(kPlayer + kMidiPlayerBank), 0u);
    EXPECT_EQ(b(channel(0) + kChannelVolume), 3u);
    dispatch(kEvSetBank, Bank::kBank);
    EXPECT_EQ(w(kPlayer + kMidiPlayerBank), Bank::kBank);
    EXPECT_EQ(w(channel(7) + kChannelInstrument), Bank::kInst);
    EXPECT_EQ(b(channel(0) + kChannelVolume), Bank::kInstVolume);
    set_b(channel(0) + kChannelVolume, 3);
    dispatch(kEvSetSequence, kSeq);
    EXPECT_EQ(b(channel(0) + kChannelVolume), Bank::kInstVolume);
    // A posted MIDI message: handled, the sequence not advanced.
    set_w(kPlayer + kMidiPlayerState, kStatePlaying);
    dispatch(kEvMidiMessage, 0, 0xB0075000u);
    EXPECT_EQ(b(channel(0) + kChannelVolume), 0x50u);
    EXPECT_EQ(queued_of(kEvSeqStep), 0u);
    // A posted meta event sets the tempo.
    set_w(kSeq + kMidiSeqQnPerTick, std::bit_cast<uint32_t>(static_cast<float>(1.0 / 480.0)));
    dispatch(kEvTempoMeta, 0, 0xFF510307u, 0xA1200000u);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), 1041);
}

TEST_F(MidiPlayerTest, RegisteredEntriesRunFromTheirPoint) {
    playing_with_bank();
    // The volume controller case of the message handler, entered with its frame in place.
    testkit::ContextBuilder c(rdram_);
    c.reg(17, kPlayer).reg(20, 44).reg(22, 5);
    c->sp -= 0xE0;
    dedara::sw(rdram_, c->sp + 0x24, 0x80004321u);
    dedara::get_function(0x8003DE30)(rdram_, c);
    EXPECT_EQ(b(channel(5) + kChannelVolume), 44u);
    EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
    EXPECT_EQ(c->ra, R(0x80004321u));

    // The priority case of the event handler: its work, then the loop head through its
    // entry for the event due at once, then the return with the frame released.
    post(kEvVolume, 0, 0x12340000u);
    post(kEvTick, 700);
    set_w(kPlayer + kMidiPlayerNextEvent + 4, 0x02080000u);
    testkit::ContextBuilder e(rdram_);
    e.reg(18, kPlayer).reg(21, kPlayer + kMidiPlayerQueue);
    e->sp -= 0xD0;
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) dedara::sw(rdram_, e->sp + 0x54 + 4 * r, 0x2000 + r);
    dedara::get_function(0x8003E610)(rdram_, e);
    EXPECT_EQ(b(channel(2) + kChannelPriority), 8u);
    EXPECT_EQ(h(kPlayer + kMidiPlayerVolume), 0x1234);
    EXPECT_EQ(e->v0, 700);
    EXPECT_EQ(e->sp, R(testkit::kDefaultStack));
    for (uint32_t r = 0; r < std::size(kSavedRegs); ++r) EXPECT_EQ(e->gpr[kSavedRegs[r]], 0x2000 + r);
}

TEST_F(MidiPlayerTest, MessageHandlerMayClobberTheHandlersRegisters) {
    // The handler hands the message over in r4 with the player in r17, and keeps the player
    // and its queue across the call although the message handler does not.
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // {status, r17}
    fakes_.add(0x8003D89Cu, [this, &seen](uint8_t*, DedaraContext* ctx) {
        seen.emplace_back(b(u32(ctx->a0) + kEventStatus), u32(ctx->s1));
        for (int r : {16, 17, 18, 19, 20, 21, 22, 23, 30}) ctx->gpr[r] = 0x0BAD0000 + r;
    });
    MidiTrack t;
    t.delta(0).msg(0xB3, 7, 1).delta(10).msg(0xB4, 7, 2).delta(10).end();
    start(t);
    post(kEvMidiMessage, 0, 0, 0xC5010000u);  // due before the first sequence event, which play posts
    handle();
    handle();
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0xC5, kPlayer}, {0xB3, kPlayer}}));
    // The next sequence event went to this player's queue, timed by its tempo.
    EXPECT_EQ(queued_of(kEvSeqStep) + (h(kPlayer + kMidiPlayerNextEvent) == kEvSeqStep), 1u);
    for (int i = 0; i < 10 && state() == kStatePlaying; ++i) handle();
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(state(), kStateStopping);
}

TEST_F(MidiPlayerTest, EmptyQueueAndBadEventsReturnHarmlessly) {
    // No queue items: the heartbeat cannot be posted; each call returns a frame time.
    make_player(kVoices, 0);
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerCurTime), 32000);

    // A sequence event without a sequence changes nothing and posts nothing.
    make_player();
    post(kEvVolume, 500, 0x7000'0000u);
    EXPECT_EQ(dispatch(kEvSeqStep), 500);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(state(), kStateStopped);

    // A text event in the track is passed over and the next event scheduled.
    MidiTrack t;
    t.delta(0).meta(0x01, {'a', 'b', 'c'}).delta(5).msg(0xB0, 7, 33).delta(5).end();
    make_player();
    load(t);
    post(kEvSetBank, 0, Bank::kBank);
    post(kEvSetSequence, 0, kSeq);
    post(kEvPlay, 0);
    for (int i = 0; i < 20 && state() != kStateStopping; ++i) handle();
    EXPECT_EQ(b(channel(0) + kChannelVolume), 33u);
    EXPECT_EQ(state(), kStateStopping);
    // One whose length runs past the image ends the track at the image's end: the player
    // plays on with nothing more to read.
    MidiTrack long_meta;
    long_meta.delta(0).raw({0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}).delta(5).msg(0xB0, 7, 44).delta(5).end();
    make_player();
    load(long_meta);
    post(kEvSetBank, 0, Bank::kBank);
    post(kEvSetSequence, 0, kSeq);
    post(kEvPlay, 0);
    for (int i = 0; i < 5; ++i) handle();
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), kFile + static_cast<uint32_t>(testkit::midi_file(long_meta).size()));
    EXPECT_EQ(b(channel(0) + kChannelVolume), Bank::kInstVolume);
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(queued_of(kEvSeqStep), 0u);
    // One cut off after its type byte: the length is read from the bytes beyond the image,
    // and the track still ends at the image's end.
    MidiTrack cut;
    cut.delta(0).raw({0xFF, 0x01});
    const uint32_t cut_end = kFile + static_cast<uint32_t>(testkit::midi_file(cut).size());
    make_player();
    load(cut);
    for (uint32_t i = 0; i < 8; ++i) set_b(cut_end + i, 0x03);
    post(kEvSetBank, 0, Bank::kBank);
    post(kEvSetSequence, 0, kSeq);
    post(kEvPlay, 0);
    for (int i = 0; i < 5; ++i) handle();
    EXPECT_EQ(w(kSeq + kMidiSeqReadPos), cut_end);
    EXPECT_EQ(state(), kStatePlaying);

    // A tempo of zero microseconds per tick with an endless loop: one call stops after its
    // bounded number of events and the next goes on.
    MidiTrack z;
    z.delta(0).msg(0xB0, 7, 1).delta(1).msg(0xB0, 7, 2).delta(1).end();
    make_player();
    load(z);
    call(midi_seq_make_marker, {kSeq, kLoopStart, 1});
    call(midi_seq_make_marker, {kSeq, kLoopEnd, 2});
    post(kEvSetBank, 0, Bank::kBank);
    post(kEvSetSequence, 0, kSeq);
    post(kEvLoop, 0, kLoopStart, kLoopEnd, 0xFFFFFFFFu);
    post(kEvPlay, 0);
    dedara::swc1(rdram_, R(kMidiTempoConstant), 0.0f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(sw32(kPlayer + kMidiPlayerUsecPerTick), 0);
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(handle(), 16000);
    // The stop is reported once in the run, naming the player.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] audio: the MIDI player at 80480000 has more than 65536 events due at once; the rest waits for "
              "its next call\n");
}

// Damaged files played by the player: a bounded number of handler calls always returns,
// never with 0 (a damaged tempo can make the game's 32-bit delays negative).
TEST_F(MidiPlayerTest, SeededRunOverDamagedFilesAlwaysReturns) {
    MidiTrack t;
    t.delta(0).tempo(300000).delta(3).note_on(0, 60, 100).delta(1).running(0x90, 64, 90).delta(0).msg(0xE0, 0, 64);
    t.delta(2).msg(0xB0, 64, 100).delta(1).msg(0xC1, 0).delta(4).note_on(1, 40, 80).delta(1).meta(0x03, {'x'});
    t.delta(5).note_off(0, 60).delta(1).msg(0xB0, 64, 0).delta(3).end();
    const std::vector<uint8_t> clean = testkit::midi_file(t);
    std::mt19937 rng(7321);
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = clean;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) {
            bytes[testkit::kMidiFirstEvent + rng() % (bytes.size() - testkit::kMidiFirstEvent)] =
                static_cast<uint8_t>(rng());
        }
        set_w(kSynthDriverPointer, 0);
        build(8, 256);
        make_player();
        for (size_t i = 0; i < bytes.size() + 64; ++i) set_b(kFile + static_cast<uint32_t>(i), i < bytes.size() ? bytes[i] : 0);
        call(midi_seq_init, {kSeq, kFile, static_cast<uint32_t>(bytes.size())});
        post(kEvSetBank, 0, Bank::kBank);
        post(kEvSetSequence, 0, kSeq);
        post(kEvPlay, 0);
        for (int i = 0; i < 60; ++i) ASSERT_NE(handle(), 0) << "round " << round;
    }
}

// The event handler's entries share one body, and every entry reaches each of its call
// sites; a save state resumed at an id the body has no site for fails, naming the entry the
// thread was in, which the registry finds by its address.
using MidiPlayerResumeDeathTest = MidiPlayerTest;

TEST_F(MidiPlayerResumeDeathTest, EachEntryFailsAtAnIdOutsideTheBodyWithItsOwnAddress) {
    constexpr uint32_t kEntries[] = {0x8003E0BCu, 0x8003E0FCu, 0x8003E120u, 0x8003E1CCu, 0x8003E1ECu,
                                     0x8003E238u, 0x8003E29Cu, 0x8003E3ACu, 0x8003E434u, 0x8003E454u,
                                     0x8003E468u, 0x8003E48Cu, 0x8003E4FCu, 0x8003E58Cu, 0x8003E5F4u,
                                     0x8003E610u, 0x8003E62Cu, 0x8003E67Cu, 0x8003E68Cu};
    constexpr uint32_t kNoSite = 0x8003E0C0u;
    for (uint32_t address : kEntries) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        dedara::Func* entry = dedara::find_function(address);
        ASSERT_NE(entry, nullptr);
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      address, kNoSite);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, entry, kNoSite), testing::ExitedWithCode(3), want);
    }
}

// Resumed just after the program change's instrument call, the handler has nothing left to
// do and returns: from its top entry, which reaches every site, and from the program change's
// own entry.
TEST_F(MidiPlayerResumeDeathTest, TopAndProgramChangeEntriesResumeAfterTheInstrumentCall) {
    for (uint32_t address : {0x8003D89Cu, 0x8003DFD8u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        dedara::Func* entry = dedara::find_function(address);
        ASSERT_NE(entry, nullptr);
        // The handler's frame as the thread left it: the return address in its slot.
        testkit::ThreadSnapshot snap{};
        dedara::init_context(&snap.ctx);
        snap.ctx.sp = static_cast<int32_t>(0x800EF000u);
        for (uint32_t a = 0x800EF000u; a < 0x800EF100u; a += 4) set_w(a, 0x80001230u);
        snap.chain.depth = 1;
        snap.chain.entries[0] = {0x8003DFFCu + 1, 0};
        // A failed resume ends the program, so the resume runs in a child that reports.
        EXPECT_EXIT(
            {
                testkit::resume_thread(rdram_, snap, entry);
                const bool back = static_cast<uint32_t>(snap.ctx.ra) == 0x80001230u &&
                                  static_cast<uint32_t>(snap.ctx.sp) > 0x800EF000u;
                std::fprintf(stderr, back ? "returned\n" : "lost the frame\n");
                std::exit(0);
            },
            testing::ExitedWithCode(0), "returned");
    }
}

}  // namespace
