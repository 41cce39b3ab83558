// The compact sequence player on the real synthesizer core: construction, the control
// requests and the state table, a sequence played through the synthesizer's frames with
// the parameter updates it posts, the MIDI channel messages and the sustain pedal, tempo
// changes that move queued note-offs, the shared voice-state helpers, and the guards of
// the handler (an empty queue, a tempo of zero, damaged sequences).
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "synth_fixture.h"
#include "testkit/cseq_encoder.h"
#include "testkit/ram_model.h"
#include "testkit/seq_player_cases.h"
#include "testkit/thread_snapshot.h"
#include "translated/audio/sequence.h"

namespace {

using namespace synthtest;
using testkit::CseqTrack;
using testkit::seqcases::Bank;

constexpr uint32_t kList = 0x80600000u;
constexpr uint32_t kCountWord = 0x80600FF0u;
constexpr uint32_t kOutput = 0x00610000u;
constexpr uint32_t kPlayer = 0x80480000u;
constexpr uint32_t kPlayerConfig = 0x80480100u;
constexpr uint32_t kBank = Bank::kBank;
constexpr uint32_t kInst = Bank::kInst;
constexpr uint32_t kSound = Bank::kSound;
constexpr uint32_t kWaveTable = Bank::kWaveTable;
constexpr uint32_t kFile = 0x80490000u;
constexpr uint32_t kSeq = 0x804A0000u;
constexpr uint32_t kMsg = 0x804A0200u;
constexpr uint32_t kTempoEvent = 0x804A0220u;
constexpr uint32_t kPost = 0x804A0240u;
constexpr int32_t kVoices = 4;
constexpr int32_t kAttack = Bank::kAttack, kRelease = Bank::kRelease;

float ratio_of(int32_t cents) { return testkit::seqcases::ratio_of(cents, cent_up(), cent_down()); }

class PlayerTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        fakes_.add(synthtest::kEnvMixerPull, [](uint8_t* rdram, DedaraContext* ctx) { ctx->v0 = dedara::lw(rdram, ctx->sp + 0x10); });
        dedara::swc1(rdram_, R(kCseqDefaultTempo), 500000.0f);
        build(8, 256);
        testkit::seqcases::plant_bank(rdram_);
    }

    void make_player(int32_t voices = kVoices, int32_t events = 24) {
        set_w(kPlayerConfig + kPlayerConfigVoiceCount, static_cast<uint32_t>(voices));
        set_w(kPlayerConfig + kPlayerConfigEventCount, static_cast<uint32_t>(events));
        set_b(kPlayerConfig + kPlayerConfigChannelCount, 16);
        set_w(kPlayerConfig + kPlayerConfigHeap, kHeapRecord);
        call(csp_init, {kPlayer, kPlayerConfig});
    }
    void load_sequence(const std::vector<CseqTrack>& tracks, uint32_t division = 96) {
        const auto bytes = testkit::cseq_file(tracks, division);
        for (size_t i = 0; i < bytes.size(); ++i) set_b(kFile + static_cast<uint32_t>(i), bytes[i]);
        call(cseq_init, {kSeq, kFile});
    }
    // Player with bank, sequence and play requested (carried out at the next handler call).
    void start(const std::vector<CseqTrack>& tracks) {
        make_player();
        load_sequence(tracks);
        call(csp_set_bank, {kPlayer, kBank});
        call(csp_set_sequence, {kPlayer, kSeq});
        call(csp_play, {kPlayer});
    }
    int32_t handle() { return static_cast<int32_t>(call(csp_handle_event, {kPlayer}).v0); }
    DedaraContext frame(int32_t samples = 368) {
        return call(synth_frame, {kList, kCountWord, kOutput, static_cast<uint32_t>(samples)});
    }
    int32_t state() const { return sw32(kPlayer + kSeqPlayerState); }
    uint32_t channel(uint32_t c) const { return w(kPlayer + kSeqPlayerChannelStates) + 16 * c; }
    // Queued events as {type, time from now}.
    std::vector<std::pair<int32_t, int32_t>> queue() const { return queued_events(kPlayer + kSeqPlayerQueued); }
    size_t queued_of(int32_t type) const { return count_queued(kPlayer + kSeqPlayerQueued, type); }
    std::vector<uint32_t> voices_in_use() const { return list(kPlayer + kSeqPlayerVoicesHead); }
    // Runs a MIDI message through the handler's MIDI routine.
    void midi(uint8_t status, uint8_t d1, uint8_t d2, uint32_t duration = 0) {
        set_b(kMsg + kEventStatus, status);
        set_b(kMsg + kEventData1, d1);
        set_b(kMsg + kEventData2, d2);
        set_w(kMsg + kEventDuration, duration);
        testkit::ContextBuilder c(rdram_);
        c.reg(8, kMsg).reg(18, kPlayer);
        csp_handle_midi_msg(rdram_, c);
        EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
    }
    void playing_with_bank() {
        make_player();
        set_w(kPlayer + kSeqPlayerBank, kBank);
        call(channels_init_from_bank, {kPlayer, kBank});
        set_w(kPlayer + kSeqPlayerState, kStatePlaying);
    }
};

TEST_F(PlayerTest, ConstructionSetsTheDefaults) {
    make_player();
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(h(kPlayer + kSeqPlayerVolume), 0x7FFF);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 488);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerTickEventUsec), 16000);
    EXPECT_EQ(dedara::lhu(rdram_, R(kPlayer + kSeqPlayerChannelMask)), 0x00FFu);
    EXPECT_EQ(h(kPlayer + kSeqPlayerNextEvent), kEvTick);
    EXPECT_EQ(w(kPlayer + kSeqPlayerHandler), 0x8003834Cu);
    EXPECT_EQ(w(kPlayer + kSeqPlayerClient), kPlayer);
    EXPECT_EQ(w(kPlayer + kSeqPlayerSynth), kDriver);
    EXPECT_EQ(w(kDriver + kDriverPlayers), kPlayer);
    // The free list runs from the last voice state to the first.
    const auto free_list = list(kPlayer + kSeqPlayerVoicesFree);
    ASSERT_EQ(free_list.size(), static_cast<size_t>(kVoices));
    for (size_t i = 1; i < free_list.size(); ++i) EXPECT_EQ(free_list[i - 1] - free_list[i], kVoiceStateSize);
    EXPECT_EQ(w(free_list.back()), 0u);
    for (uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(w(channel(c) + kChannelInstrument), 0u);
        EXPECT_EQ(h(channel(c) + kChannelBendRange), 200);
        EXPECT_EQ(b(channel(c) + kChannelPan), 64u);
        EXPECT_EQ(b(channel(c) + kChannelPriority), 5u);
        EXPECT_EQ(b(channel(c) + kChannelVolume), 127u);
        EXPECT_EQ(dedara::lwc1(rdram_, R(channel(c) + kChannelPitchBend)), 1.0f);
    }
}

TEST_F(PlayerTest, TickAloneReturnsItsPeriodAndIsPostedAgain) {
    make_player();
    // The caller's saved registers come back as they were.
    testkit::ContextBuilder c(rdram_);
    c.arg(0, kPlayer);
    for (unsigned r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) c.reg(r, 0x1000 + r);
    csp_handle_event(rdram_, c);
    EXPECT_EQ(c->v0, 16000);
    for (unsigned r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(c->gpr[r], 0x1000 + r);
    EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerElapsedUsec), 16000);
    set_w(kPlayer + kSeqPlayerElapsedUsec, 0);
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerElapsedUsec), 16000);
    EXPECT_EQ(h(kPlayer + kSeqPlayerNextEvent), kEvTick);
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(handle(), 16000);
    // Requests posted between calls run at the next call, behind the event in hand.
    call(csp_set_volume, {kPlayer, 0x4000});
    call(csp_set_bank, {kPlayer, kBank});
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(h(kPlayer + kSeqPlayerVolume), 0x4000);
    EXPECT_EQ(w(kPlayer + kSeqPlayerBank), kBank);
    EXPECT_EQ(w(channel(0) + kChannelInstrument), kInst);
    EXPECT_EQ(b(channel(0) + kChannelVolume), 100u);
}

// A sequence taken while the player has no bank leaves the channels as they are; with a
// bank they are set up from it.
TEST_F(PlayerTest, ASequenceSetsUpTheChannelsOnlyWithABank) {
    for (const bool with_bank : {false, true}) {
        SCOPED_TRACE(with_bank);
        make_player();
        load_sequence({CseqTrack{}.delta(0).end()}, 96);
        set_w(kPlayer + kSeqPlayerBank, with_bank ? kBank : 0);
        set_b(channel(0) + kChannelVolume, 7);
        set_w(channel(0) + kChannelInstrument, 0x80123456u);
        call(csp_set_sequence, {kPlayer, kSeq});
        handle();
        EXPECT_EQ(w(kPlayer + kSeqPlayerSequence), kSeq);
        EXPECT_EQ(b(channel(0) + kChannelVolume), with_bank ? 100u : 7u);
        EXPECT_EQ(w(channel(0) + kChannelInstrument), with_bank ? kInst : 0x80123456u);
    }
}

TEST_F(PlayerTest, EmptyQueueAndZeroTempoReturn) {
    // No queue items at all: the tick cannot be posted again; the handler still returns.
    make_player(kVoices, 0);
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(handle(), 16000);

    // A tempo of 0 makes every step due at once in an endless loop: one call stops after
    // its bounded number of events and the next call goes on.
    CseqTrack t;
    t.delta(0).tempo(0).delta(0).loop_start();
    const uint32_t back = t.here();
    t.delta(1).msg(0xB0, 7, 100).delta(1).loop_end(0xFF, back).delta(0).end();
    start({t});
    EXPECT_EQ(handle(), 16000);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 0);
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(handle(), 16000);
}

TEST_F(PlayerTest, SequencePlaysThroughTheSynthesizerFrames) {
    CseqTrack t;
    t.delta(0).note(0, 72, 100, 96).delta(200).end();
    start({t});
    // Capture each update with the core's parameter time at the moment it is queued.
    std::vector<std::pair<uint32_t, int32_t>> updates;
    fakes_.add(kEnvMixerParam, [this, &updates](uint8_t*, DedaraContext* ctx) {
        if (ctx->a1 == kStageReqQueueUpdate) updates.emplace_back(static_cast<uint32_t>(ctx->a2), sw32(kDriver + kDriverParamTime));
    });
    frame(160);  // ends before the attack does
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 5208);  // 500000 / 96, truncated
    ASSERT_EQ(updates.size(), 1u);
    const uint32_t u = updates[0].first;
    EXPECT_EQ(h(u + kUpdateType), kUpdateStartParams);
    EXPECT_EQ(sw32(u + kUpdateDelta), updates[0].second);
    EXPECT_EQ(w(u + kUpdateData), std::bit_cast<uint32_t>((1.0f * ratio_of(1200)) * 1.0f));
    EXPECT_EQ(h(u + 0x10), 19533);  // velocity 100, channel volume 100, everything else full
    EXPECT_EQ(b(u + 0x12), 64u);
    EXPECT_EQ(b(u + 0x13), 0u);
    EXPECT_EQ(sw32(u + 0x14), 208);  // 10000 microseconds at 22050 Hz, in whole blocks of 16
    EXPECT_EQ(w(u + 0x18), kWaveTable);
    ASSERT_EQ(voices_in_use().size(), 1u);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(b(vs + kVsNoteState), 0u);
    EXPECT_EQ(b(vs + kVsTremoloLevel), 127u);
    // The envelope step is the event in hand, due when the attack ends; the note-off waits
    // its 96 ticks from the note on.
    EXPECT_EQ(h(kPlayer + kSeqPlayerNextEvent), kEvEnvelope);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerNextDelta), kAttack);
    EXPECT_EQ(queued_of(kEvNoteOff), 1u);
    for (auto [ty, at] : queue()) {
        if (ty == kEvNoteOff) {
            EXPECT_EQ(kAttack + at, 96 * 5208);
        }
    }

    // Run on: the envelope's decay, the note-off's release over the envelope's release
    // time, the end of the note, the end of the sequence and the stop.
    int frames = 0;
    while (state() != kStateStopped && frames < 400) {
        frame();
        ++frames;
    }
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_TRUE(voices_in_use().empty());
    std::vector<int32_t> types;
    for (auto [upd, at] : updates) types.push_back(h(upd + kUpdateType));
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[1], kUpdateVolume);  // decay
    EXPECT_EQ(types[2], kUpdateVolume);  // release
    EXPECT_EQ(sw32(updates[1].first + kUpdateMore), 432);  // 20000 microseconds
    EXPECT_EQ(sw32(updates[2].first + kUpdateData), 0);      // release to silence
    EXPECT_EQ(sw32(updates[2].first + kUpdateMore), 656);   // 30000 microseconds
    EXPECT_EQ(types[3], kUpdateStop);
    // The sequence ended 200 ticks in and the player went on to its stop.
    EXPECT_GE(sw32(kPlayer + kSeqPlayerElapsedUsec), 200 * 5208);
}

TEST_F(PlayerTest, PlayStoppingAndStopFollowTheStateTable) {
    // One note every 200 ticks for ever.
    CseqTrack t;
    t.delta(0).loop_start();
    const uint32_t back = t.here();
    t.delta(0).note(0, 60, 100, 100).delta(200).loop_end(0xFF, back).delta(0).end();
    start({t});
    handle();
    EXPECT_EQ(state(), kStatePlaying);
    EXPECT_EQ(queued_of(kEvSeqStep), 1u);
    // Play while playing posts no second step.
    call(csp_play, {kPlayer});
    handle();
    EXPECT_EQ(queued_of(kEvSeqStep), 1u);
    ASSERT_EQ(voices_in_use().size(), 1u);

    // Stopping: steps and note-offs go, the voice is released over 50000 microseconds,
    // a stop waits behind everything.
    call(csp_stop, {kPlayer});
    EXPECT_EQ(call(csp_get_state, {kPlayer}).v0, kStatePlaying);
    handle();
    EXPECT_EQ(state(), kStateStopping);
    EXPECT_EQ(queued_of(kEvSeqStep), 0u);
    EXPECT_EQ(queued_of(kEvNoteOff), 0u);
    auto q = queue();
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back().first, kEvStop);
    EXPECT_EQ(b(voices_in_use()[0] + kVsEnvStage), 3u);
    // Stopping again does nothing.
    call(csp_stop, {kPlayer});
    handle();
    EXPECT_EQ(queued_of(kEvStop), 1u);
    for (int i = 0; i < 400 && state() != kStateStopped; ++i) handle();
    EXPECT_EQ(state(), kStateStopped);
    EXPECT_TRUE(voices_in_use().empty());

    // Stopping, then play before the stop arrives: the stop finds the player playing.
    call(csp_set_sequence, {kPlayer, kSeq});
    call(cseq_init, {kSeq, kFile});
    call(csp_play, {kPlayer});
    handle();
    handle();
    ASSERT_EQ(state(), kStatePlaying);
    call(csp_stop, {kPlayer});
    call(csp_play, {kPlayer});
    handle();
    ASSERT_EQ(queued_of(kEvStop), 1u);
    for (int i = 0; i < 400 && queued_of(kEvStop) != 0; ++i) handle();
    EXPECT_EQ(queued_of(kEvStop), 0u);
    EXPECT_EQ(state(), kStatePlaying);
}

// A voice already ending within the stop's release time is left to end: stopping releases
// only the voices without such an end.
TEST_F(PlayerTest, StoppingLeavesAVoiceThatAlreadyEndsSoon) {
    CseqTrack t;
    t.delta(0).note(0, 60, 100, 1000).delta(0).note(0, 64, 100, 1000).delta(2000).end();
    start({t});
    handle();
    const std::vector<uint32_t> vs = voices_in_use();
    ASSERT_EQ(vs.size(), 2u);
    call(voice_release, {kPlayer, vs[0] + 4, 30000});  // ends in 30000 microseconds
    const auto ends = [&] {
        std::vector<int32_t> d;
        for (const auto& e : queue()) {
            if (e.first == kEvNoteEnd) d.push_back(e.second);
        }
        return d;
    };
    ASSERT_EQ(ends().size(), 1u);
    call(csp_stop, {kPlayer});
    handle();
    ASSERT_EQ(state(), kStateStopping);
    // One end for each voice: the other voice's release posted the second.
    EXPECT_EQ(ends().size(), 2u);
    EXPECT_EQ(b(vs[1] + kVsEnvStage), 3u);
}

TEST_F(PlayerTest, TempoChangeMovesQueuedNoteOffsToTheSameWholeTicks) {
    make_player();
    load_sequence({CseqTrack{}.delta(0).end()}, 96);
    set_w(kPlayer + kSeqPlayerSequence, kSeq);
    set_w(kPlayer + kSeqPlayerUsecPerTick, 5208);
    // Each note-off carries a number in its first payload word.
    auto post = [&](int32_t type, int32_t delay, uint32_t id = 0) {
        set_h(kPost, static_cast<uint32_t>(type));
        set_w(kPost + 4, id);
        call(audio_event_post, {kPlayer + kSeqPlayerEvents, kPost, static_cast<uint32_t>(delay)});
    };
    post(kEvNoteOff, 52080, 1);
    post(kEvTick, 20000);
    post(kEvNoteOff, 52081, 3);
    post(kEvEnvelope, 30000);
    post(kEvNoteOff, 1000, 5);  // below one old tick: 0 ticks, first in the queue
    post(kEvNoteOff, 70000, 6);
    post(kEvNoteOff, 52090, 4);
    auto tempo = [&](uint32_t usec_per_quarter, uint8_t type = 0x51, uint8_t status = 0xFF) {
        set_b(kTempoEvent + 8, status);
        set_b(kTempoEvent + 9, type);
        set_b(kTempoEvent + 11, usec_per_quarter >> 16);
        set_b(kTempoEvent + 12, usec_per_quarter >> 8);
        set_b(kTempoEvent + 13, usec_per_quarter);
        testkit::ContextBuilder c(rdram_);
        c.arg(1, kTempoEvent).reg(23, R(kPlayer));
        csp_handle_tempo(rdram_, c);
        EXPECT_EQ(c->s7, R(kPlayer));
    };
    const auto before = queue();
    tempo(250000, 0x50);  // not a tempo: nothing changes
    EXPECT_EQ(queue(), before);
    tempo(250000, 0x51, 0x90);  // a tempo's type byte under another status: nothing changes
    EXPECT_EQ(queue(), before);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 5208);

    tempo(250000);  // 2604 microseconds per tick
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 2604);
    const std::vector<std::pair<int32_t, int32_t>> want = {
        {kEvNoteOff, 0}, {kEvTick, 20000}, {kEvNoteOff, 26040}, {kEvNoteOff, 26040}, {kEvNoteOff, 26040},
        {kEvEnvelope, 30000}, {kEvNoteOff, 13 * 2604},
    };
    auto got = queue();
    std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(got, want);
    // Found in queue order 5, 1, 3, 4, 6 and held as 5, 6, 4, 3, 1: the three that meet
    // at 26040 go back in that held order, each after the ones already there.
    std::vector<uint32_t> ids;
    for (uint32_t i = w(kPlayer + kSeqPlayerQueued); i != 0 && ids.size() < 100; i = w(i)) {
        if (h(i + kItemEvent) == kEvNoteOff) ids.push_back(w(i + kItemEvent + 4));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 4, 3, 1, 6}));

    // An old tempo of 0 microseconds per tick keeps the note-offs where they are.
    set_w(kPlayer + kSeqPlayerUsecPerTick, 0);
    const auto kept = queue();
    tempo(500000);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 5208);
    auto now = queue();
    std::sort(now.begin(), now.end(), [](auto a, auto b) { return a.second < b.second; });
    auto was = kept;
    std::sort(was.begin(), was.end(), [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(now, was);

    // Without a sequence the tempo gives the default.
    set_w(kPlayer + kSeqPlayerSequence, 0);
    tempo(123456);
    EXPECT_EQ(sw32(kPlayer + kSeqPlayerUsecPerTick), 488);
}

TEST_F(PlayerTest, SustainPedalAndNoteOffFollowTheNoteStates) {
    playing_with_bank();
    set_b(channel(2) + kChannelSustain, 64);
    midi(0x92, 60, 90);
    ASSERT_EQ(voices_in_use().size(), 1u);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(b(vs + kVsNoteState), 2u);
    midi(0x82, 60, 0);  // note off while the pedal holds
    EXPECT_EQ(b(vs + kVsNoteState), 4u);
    EXPECT_EQ(b(vs + kVsEnvStage), 0u);
    midi(0xB2, 64, 64);  // still down
    EXPECT_EQ(b(vs + kVsNoteState), 4u);
    midi(0xB2, 64, 63);  // up: the held note is released with its release time
    EXPECT_EQ(b(vs + kVsNoteState), 3u);
    EXPECT_EQ(b(vs + kVsEnvStage), 3u);
    EXPECT_EQ(sw32(vs + kVsSegmentEnd), sw32(kPlayer + kSeqPlayerElapsedUsec) + kRelease);
    EXPECT_EQ(queued_of(kEvEnvelope), 0u) << "a release in the attack drops the envelope step";
    EXPECT_EQ(queued_of(kEvNoteEnd), 1u);

    // Pedal down turns a sounding note into a held one and up returns it.
    midi(0x93, 61, 90);
    const uint32_t v2 = voices_in_use()[1];
    EXPECT_EQ(b(v2 + kVsNoteState), 0u);
    midi(0xB3, 64, 100);
    EXPECT_EQ(b(v2 + kVsNoteState), 2u);
    midi(0xB3, 64, 0);
    EXPECT_EQ(b(v2 + kVsNoteState), 0u);
    // Velocity 0 is a note off, also when the player is not playing.
    set_w(kPlayer + kSeqPlayerState, kStateStopped);
    midi(0x93, 61, 0);
    EXPECT_EQ(b(v2 + kVsNoteState), 3u);
    // A note on while not playing does nothing.
    midi(0x93, 62, 90);
    EXPECT_EQ(voices_in_use().size(), 2u);
}

TEST_F(PlayerTest, ChannelMessagesUpdateChannelsAndVoices) {
    playing_with_bank();
    midi(0x90, 60, 100, 96);
    ASSERT_EQ(voices_in_use().size(), 1u);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(queued_of(kEvNoteOff), 1u);
    for (auto [ty, at] : queue()) {
        if (ty == kEvNoteOff) {
            EXPECT_EQ(at, 96 * 488);
        }
    }
    fakes_.clear_calls();
    midi(0xB0, 10, 127);  // pan: 127 + 64 - 64
    midi(0xB0, 91, 33);   // effects send
    midi(0xB0, 16, 9);    // priority: the channel only
    midi(0xB0, 7, 50);    // volume
    midi(0xB0, 1, 99);    // an ignored controller
    EXPECT_EQ(b(channel(0) + kChannelPan), 127u);
    EXPECT_EQ(b(channel(0) + kChannelFxMix), 33u);
    EXPECT_EQ(b(channel(0) + kChannelPriority), 9u);
    EXPECT_EQ(b(channel(0) + kChannelVolume), 50u);
    std::vector<int32_t> types;
    for (uint32_t u : queued()) types.push_back(h(u + kUpdateType));
    EXPECT_EQ(types, (std::vector<int32_t>{kUpdatePan, kUpdateFxMix, kUpdateVolume}));
    EXPECT_EQ(w(queued()[0] + kUpdateData), 127u);

    // Pitch bend with a range of 200 cents.
    for (const auto& bend : testkit::seqcases::kBendCases) {
        midi(0xE0, bend.lo, bend.hi);
        EXPECT_EQ(dedara::lwc1(rdram_, R(channel(0) + kChannelPitchBend)), ratio_of(bend.cents)) << bend.cents;
    }
    EXPECT_EQ(w(queued().back() + kUpdateData), std::bit_cast<uint32_t>(dedara::lwc1(rdram_, R(vs + kVsPitchRatio)) * 1.0f * 1.0f));

    // Program changes: a valid one takes the instrument; past the count, with an empty
    // slot or without a bank they are ignored.
    set_b(channel(1) + kChannelVolume, 3);
    midi(0xC1, 0, 0);
    EXPECT_EQ(b(channel(1) + kChannelVolume), 100u);
    set_b(channel(1) + kChannelVolume, 3);
    midi(0xC1, 1, 0);
    set_h(kBank + kBankInstrumentCount, 2);
    midi(0xC1, 1, 0);
    set_w(kPlayer + kSeqPlayerBank, 0);
    midi(0xC1, 0, 0);
    EXPECT_EQ(b(channel(1) + kChannelVolume), 3u);
    // A status outside the channel messages is ignored.
    midi(0xF8, 1, 2);
    midi(0x40, 1, 2);
}

// Key pressure takes the second data byte for the one voice of its key; channel pressure
// takes the first for every voice of its channel.
TEST_F(PlayerTest, KeyAndChannelPressureTakeTheirOwnDataBytes) {
    playing_with_bank();
    midi(0x93, 60, 90);
    midi(0x93, 62, 80);
    midi(0x94, 60, 70);
    const std::vector<uint32_t> v = voices_in_use();
    ASSERT_EQ(v.size(), 3u);
    auto velocity_of = [&](uint32_t channel, uint32_t key) {
        for (uint32_t vs : v) {
            if (b(vs + kVsChannel) == channel && b(vs + kVsKey) == key) return b(vs + kVsVelocity);
        }
        return 0xFFFFFFFFu;
    };
    auto volume_updates = [&] {
        size_t n = 0;
        for (uint32_t u : queued()) n += h(u + kUpdateType) == kUpdateVolume;
        return n;
    };

    fakes_.clear_calls();
    midi(0xA3, 60, 33);
    EXPECT_EQ(velocity_of(3, 60), 33u);
    EXPECT_EQ(velocity_of(3, 62), 80u);
    EXPECT_EQ(velocity_of(4, 60), 70u);
    EXPECT_EQ(volume_updates(), 1u);
    midi(0xA3, 61, 5);  // no voice plays that key
    EXPECT_EQ(volume_updates(), 1u);

    fakes_.clear_calls();
    midi(0xD3, 44, 77);
    EXPECT_EQ(velocity_of(3, 60), 44u);
    EXPECT_EQ(velocity_of(3, 62), 44u);
    EXPECT_EQ(velocity_of(4, 60), 70u);
    EXPECT_EQ(volume_updates(), 2u);
}

TEST_F(PlayerTest, VoiceStateHelpersMatchTheWorkedValues) {
    playing_with_bank();
    midi(0x90, 60, 127);
    const uint32_t vs = voices_in_use()[0];
    set_b(channel(0) + kChannelVolume, 127);
    EXPECT_EQ(call(voice_state_volume, {vs, kPlayer}).v0, testkit::seqcases::kFullVolume);
    set_b(vs + kVsVelocity, 100);
    set_b(channel(0) + kChannelVolume, 100);
    EXPECT_EQ(call(voice_state_volume, {vs, kPlayer}).v0, testkit::seqcases::kVelocity100Volume);
    set_b(vs + kVsTremoloLevel, 0);
    EXPECT_EQ(call(voice_state_volume, {vs, kPlayer}).v0, 0);

    set_w(vs + kVsSegmentEnd, testkit::seqcases::kRampSegmentEnd);
    for (const auto& d : testkit::seqcases::kRampCases) {
        EXPECT_EQ(call(voice_state_delta, {vs, static_cast<uint32_t>(d.now)}).v0, d.ramp);
    }
    for (const auto& p : testkit::seqcases::kPanCases) {
        set_b(channel(0) + kChannelPan, p.channel);
        set_b(kSound + kSoundPan, p.sound);
        EXPECT_EQ(call(voice_state_pan, {vs, kPlayer}).v0, static_cast<int64_t>(p.pan));
    }

    // The note-kill test at the edge of the note end's time.
    call(voice_release, {kPlayer, vs + 4, 40000});
    EXPECT_EQ(call(voice_needs_note_kill, {kPlayer, vs + 4, 40000}).v0, 0);
    EXPECT_EQ(queued_of(kEvNoteEnd), 1u);
    // The kill time is signed: -1 is before the end, so the end is taken out.
    EXPECT_EQ(call(voice_needs_note_kill, {kPlayer, vs + 4, 0xFFFFFFFFu}).v0, 1);
    EXPECT_EQ(queued_of(kEvNoteEnd), 0u);
    call(voice_release, {kPlayer, vs + 4, 40000});
    ASSERT_EQ(queued_of(kEvNoteEnd), 1u);
    EXPECT_EQ(call(voice_needs_note_kill, {kPlayer, vs + 4, 39999}).v0, 1);
    EXPECT_EQ(queued_of(kEvNoteEnd), 0u);
    EXPECT_EQ(call(voice_needs_note_kill, {kPlayer, vs + 4, 39999}).v0, 1);

    // Lookup skips released notes; unmap of the voice behind the head keeps the head, and
    // unmap of the only voice empties the list.
    EXPECT_EQ(call(voice_lookup, {kPlayer, 60, 0}).v0, R(vs));
    EXPECT_EQ(call(voice_lookup, {kPlayer, 0x1300 | 60, 0xAB00}).v0, R(vs));  // only the low bytes count
    EXPECT_EQ(call(voice_lookup, {kPlayer, 61, 0}).v0, 0);
    EXPECT_EQ(call(voice_lookup, {kPlayer, 60, 1}).v0, 0);
    set_b(vs + kVsNoteState, 4);
    EXPECT_EQ(call(voice_lookup, {kPlayer, 60, 0}).v0, 0);
    set_b(vs + kVsNoteState, 3);
    EXPECT_EQ(call(voice_lookup, {kPlayer, 60, 0}).v0, 0);
    midi(0x90, 62, 127);
    const std::vector<uint32_t> two = voices_in_use();
    ASSERT_EQ(two.size(), 2u);
    ASSERT_EQ(two[0], vs);
    call(voice_unmap, {kPlayer, two[1] + 4});
    EXPECT_EQ(voices_in_use(), std::vector<uint32_t>{vs});
    EXPECT_EQ(w(kPlayer + kSeqPlayerVoicesTail), vs);
    call(voice_unmap, {kPlayer, vs + 4});
    EXPECT_EQ(w(kPlayer + kSeqPlayerVoicesHead), 0u);
    EXPECT_EQ(w(kPlayer + kSeqPlayerVoicesTail), 0u);
    EXPECT_EQ(w(kPlayer + kSeqPlayerVoicesFree), vs);
    // A channel without an instrument has no sound.
    set_w(channel(5) + kChannelInstrument, 0);
    EXPECT_EQ(call(sound_lookup, {kPlayer, 60, 100, 5}).v0, 0);
}

// The binary search over an instrument's sounds, ordered by key range and then by
// velocity range: each bound met at its value and one past, and only the low 8 bits of
// key, velocity and channel count.
TEST_F(PlayerTest, SoundLookupFindsTheSoundCoveringKeyAndVelocity) {
    make_player();
    constexpr uint32_t kLookupInst = 0x804C0000u, kSounds = 0x804C0100u, kMaps = 0x804C0200u;
    struct Range { uint8_t vel_low, vel_high, key_low, key_high; };
    const Range ranges[4] = {{0, 63, 10, 20}, {64, 127, 10, 20}, {2, 127, 21, 40}, {0, 127, 41, 41}};
    set_h(kLookupInst + kInstSoundCount, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t sound = kSounds + 0x20 * i, map = kMaps + 8 * i;
        set_w(kLookupInst + kInstSounds + 4 * i, sound);
        set_w(sound + kSoundKeyMap, map);
        set_b(map + kKeyMapVelocityLow, ranges[i].vel_low);
        set_b(map + kKeyMapVelocityHigh, ranges[i].vel_high);
        set_b(map + kKeyMapKeyLow, ranges[i].key_low);
        set_b(map + kKeyMapKeyHigh, ranges[i].key_high);
    }
    set_w(channel(3) + kChannelInstrument, kLookupInst);
    // A lookup writes nothing: not the instrument, its sounds and maps, nor the player.
    const testkit::RamModel instrument = testkit::ram_model(rdram_, kLookupInst, 0x240),
                            player = testkit::ram_model(rdram_, kPlayer, 0x100),
                            channels = testkit::ram_model(rdram_, channel(0), 16 * 16);
    struct Row { uint32_t key, velocity; int found; };  // found: the sound's number from 1, 0 none
    const Row rows[] = {
        {9, 50, 0},    {10, 0, 1},     {20, 63, 1},    {20, 64, 2},    {20, 127, 2}, {20, 128, 0},
        {21, 1, 0},    {21, 2, 3},     {40, 127, 3},   {41, 0, 4},     {42, 0, 0},   {0x115, 0x102, 3},
        {0x10F, 0x140, 2},
    };
    for (const Row& r : rows) {
        const uint32_t want = r.found == 0 ? 0u : kSounds + 0x20 * static_cast<uint32_t>(r.found - 1);
        EXPECT_EQ(call(sound_lookup, {kPlayer, r.key, r.velocity, 0x103}).v0, R(want))
            << "key " << r.key << " velocity " << r.velocity;
    }
    EXPECT_EQ(testkit::ram_differences(rdram_, instrument), "");
    EXPECT_EQ(testkit::ram_differences(rdram_, player), "");
    EXPECT_EQ(testkit::ram_differences(rdram_, channels), "");
}

TEST_F(PlayerTest, OscillatorsStartStepAndStopThroughTheCallbacks) {
    constexpr uint32_t kOscStart = 0x80510000u, kOscUpdate = 0x80510010u, kOscStop = 0x80510020u;
    float next_value = 300.7f;
    // Start: state word 0x55 + type, value 90.9 for the tremolo and 1.5 for the vibrato.
    fakes_.add(kOscStart, [](uint8_t* rdram, DedaraContext* ctx) {
        const uint32_t type = static_cast<uint32_t>(ctx->a2);
        dedara::sw(rdram, ctx->a0, 0x55 + type);
        dedara::swc1(rdram, ctx->a1, type == 1 ? 90.9f : 1.5f);
        ctx->v0 = 1000 * type;
    });
    fakes_.add(kOscUpdate, [&next_value](uint8_t* rdram, DedaraContext* ctx) {
        dedara::swc1(rdram, ctx->a1, next_value);
        ctx->v0 = 2000;
    });
    fakes_.add(kOscStop);
    set_w(kPlayerConfig + kPlayerConfigOscStart, kOscStart);
    set_w(kPlayerConfig + kPlayerConfigOscUpdate, kOscUpdate);
    set_w(kPlayerConfig + kPlayerConfigOscStop, kOscStop);
    set_b(kInst + kInstTremType, 1);
    set_b(kInst + kInstVibType, 2);
    playing_with_bank();
    midi(0x90, 60, 100);
    const uint32_t vs = voices_in_use()[0];
    EXPECT_EQ(b(vs + kVsTremoloLevel), 90u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), 1.5f);
    EXPECT_EQ(b(vs + kVsOscFlags), 3u);
    EXPECT_EQ(queued_of(kEvTremolo), 1u);
    EXPECT_EQ(queued_of(kEvVibrato), 1u);
    // Each step names the voice and carries its own oscillator's state word.
    for (uint32_t i = w(kPlayer + kSeqPlayerQueued); i != 0; i = w(i)) {
        const int32_t type = h(i + kItemEvent);
        if (type != kEvTremolo && type != kEvVibrato) continue;
        EXPECT_EQ(w(i + kItemEvent + kEventDelta), vs) << type;
        EXPECT_EQ(w(i + kItemEvent + kEventWord8), type == kEvTremolo ? 0x56u : 0x57u) << type;
    }

    // The handler's steps: the tremolo byte from the value (300.7 keeps 44, -3.0 gives
    // 255), a volume update, and the step posted again.
    set_h(kPlayer + kSeqPlayerNextEvent, kEvTremolo);
    set_w(kPlayer + kSeqPlayerNextEvent + 4, vs);
    set_w(kPlayer + kSeqPlayerNextEvent + 8, 0x56);
    for (auto [value, want] : std::vector<std::pair<float, uint32_t>>{{300.7f, 44}, {-3.0f, 255}}) {
        next_value = value;
        set_h(kPlayer + kSeqPlayerNextEvent, kEvTremolo);
        handle();
        EXPECT_EQ(b(vs + kVsTremoloLevel), want);
        EXPECT_EQ(fakes_.calls_to(kOscUpdate).back().a0, 0x56);
    }
    EXPECT_GE(queued_of(kEvTremolo), 1u);

    // A vibrato step names its channel: 16, one past the last, is left alone.
    for (const uint32_t ch : {15u, 16u}) {
        const size_t updates = fakes_.count(kOscUpdate);
        set_h(kPlayer + kSeqPlayerNextEvent, kEvVibrato);
        set_w(kPlayer + kSeqPlayerNextEvent + 4, vs);
        set_b(kPlayer + kSeqPlayerNextEvent + kEventDuration, ch);
        handle();
        EXPECT_EQ(fakes_.count(kOscUpdate) > updates, ch < 16) << ch;
    }

    // The tremolo byte at the ends of the conversion: -0.9 truncates to 0; 2147483520, the
    // last float below 2^31, keeps 0x80; 2^31, beyond a signed word, gives 255 as the
    // console's conversion gives 2^31 - 1.
    for (auto [value, want] : std::vector<std::pair<float, uint32_t>>{
             {-0.9f, 0}, {2147483520.0f, 0x80}, {2147483648.0f, 255}}) {
        next_value = value;
        set_h(kPlayer + kSeqPlayerNextEvent, kEvTremolo);
        set_w(kPlayer + kSeqPlayerNextEvent + 4, vs);
        set_w(kPlayer + kSeqPlayerNextEvent + 8, 0x56);
        handle();
        EXPECT_EQ(b(vs + kVsTremoloLevel), want) << value;
    }

    // Withdrawal: every pending oscillator step of the voice goes in one call, each state
    // word handed to the stop callback.
    set_h(kPost, kEvVibrato);
    set_w(kPost + 4, vs);
    set_w(kPost + 8, 0x57);
    call(audio_event_post, {kPlayer + kSeqPlayerEvents, kPost, 5000});
    set_b(vs + kVsOscFlags, 3);
    call(voice_stop_oscillators, {kPlayer, vs});
    EXPECT_EQ(b(vs + kVsOscFlags), 0u);
    std::vector<int64_t> states;
    for (const auto& c : fakes_.calls_to(kOscStop)) states.push_back(c.a0);
    EXPECT_EQ(states.front(), 0x56);
    EXPECT_EQ(states.back(), 0x57);
    EXPECT_EQ(queued_of(kEvVibrato), 0u);

    // Another voice's events around this voice's tremolo stay queued, each due when it was.
    // So does a vibrato step of the voice behind its tremolo: with only the tremolo's flag
    // set, the walk ends as soon as that flag is cleared.
    constexpr uint32_t kOther = 0x80530000u;
    const struct {
        int32_t type;
        uint32_t owner, state;
        int32_t delay;
    } posts[] = {{kEvVibrato, kOther, 0x61, 1100},
                 {kEvTremolo, vs, 0x62, 3300},
                 {kEvVibrato, vs, 0x64, 4400},
                 {kEvTremolo, kOther, 0x63, 5500}};
    for (const auto& p : posts) {
        set_h(kPost, static_cast<uint32_t>(p.type));
        set_w(kPost + 4, p.owner);
        set_w(kPost + 8, p.state);
        call(audio_event_post, {kPlayer + kSeqPlayerEvents, kPost, static_cast<uint32_t>(p.delay)});
    }
    auto kept = queue();
    const auto own = std::find(kept.begin(), kept.end(), std::pair<int32_t, int32_t>{kEvTremolo, 3300});
    ASSERT_NE(own, kept.end());
    kept.erase(own);
    uint32_t own_item = 0;
    for (uint32_t i = w(kPlayer + kSeqPlayerQueued); i != 0; i = w(i))
        if (h(i + kItemEvent) == kEvTremolo && w(i + kItemEvent + 4) == vs) own_item = i;
    ASSERT_NE(own_item, 0u);
    set_b(vs + kVsOscFlags, 1);
    const size_t stops = fakes_.count(kOscStop);
    call(voice_stop_oscillators, {kPlayer, vs});
    EXPECT_EQ(b(vs + kVsOscFlags), 0u);
    EXPECT_EQ(queue(), kept);
    // The withdrawn event goes back to the player's free events, at their head.
    EXPECT_EQ(w(kPlayer + kSeqPlayerEvents), own_item);
    ASSERT_EQ(fakes_.count(kOscStop), stops + 1);
    EXPECT_EQ(fakes_.calls_to(kOscStop).back().a0, 0x62);
    // With the vibrato's flag alone the vibrato step goes, the other voice's stay.
    auto others = kept;
    const auto own_vibrato = std::find(others.begin(), others.end(), std::pair<int32_t, int32_t>{kEvVibrato, 4400});
    ASSERT_NE(own_vibrato, others.end());
    others.erase(own_vibrato);
    set_b(vs + kVsOscFlags, 2);
    call(voice_stop_oscillators, {kPlayer, vs});
    EXPECT_EQ(b(vs + kVsOscFlags), 0u);
    EXPECT_EQ(queue(), others);
    ASSERT_EQ(fakes_.count(kOscStop), stops + 2);
    EXPECT_EQ(fakes_.calls_to(kOscStop).back().a0, 0x64);

    // A note end with no oscillator running calls no stop.
    const size_t before = fakes_.count(kOscStop);
    set_h(kPlayer + kSeqPlayerNextEvent, kEvNoteEnd);
    set_w(kPlayer + kSeqPlayerNextEvent + 4, vs + kVsVoice);
    handle();
    EXPECT_EQ(fakes_.count(kOscStop), before);
    EXPECT_TRUE(voices_in_use().empty());

    // An instrument with the tremolo alone starts no vibrato.
    set_b(kInst + kInstVibType, 0);
    midi(0x90, 62, 100);
    ASSERT_EQ(voices_in_use().size(), 1u);
    EXPECT_EQ(b(voices_in_use()[0] + kVsOscFlags), 1u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(voices_in_use()[0] + kVsVibratoRatio)), 1.0f);
    EXPECT_EQ(queued_of(kEvVibrato), 0u);

    // Without an oscillator-start routine neither starts.
    set_b(kInst + kInstVibType, 2);
    set_w(kPlayer + kSeqPlayerOscStart, 0);
    midi(0x90, 64, 100);
    ASSERT_EQ(voices_in_use().size(), 2u);
    EXPECT_EQ(b(voices_in_use()[1] + kVsOscFlags), 0u);
    EXPECT_EQ(dedara::lwc1(rdram_, R(voices_in_use()[1] + kVsVibratoRatio)), 1.0f);

    // An instrument with the vibrato alone starts no tremolo: one start, of the vibrato type.
    set_w(kPlayer + kSeqPlayerOscStart, kOscStart);
    set_b(kInst + kInstTremType, 0);
    const size_t starts = fakes_.count(kOscStart), tremolos = queued_of(kEvTremolo);
    midi(0x90, 66, 100);
    ASSERT_EQ(fakes_.count(kOscStart), starts + 1);
    EXPECT_EQ(fakes_.calls_to(kOscStart).back().a2, 2);
    EXPECT_EQ(queued_of(kEvTremolo), tremolos);
    EXPECT_EQ(queued_of(kEvVibrato), 1u);

    // A vibrato step names the channel of its note.
    set_w(channel(3) + kChannelInstrument, kInst);
    midi(0x93, 68, 100);
    std::vector<uint32_t> channels;
    for (uint32_t i = w(kPlayer + kSeqPlayerQueued); i != 0; i = w(i)) {
        if (h(i + kItemEvent) != kEvVibrato) continue;
        channels.push_back(b(i + kItemEvent + kEventDuration));
        EXPECT_EQ(b(w(i + kItemEvent + kEventDelta) + kVsChannel), channels.back());
    }
    std::sort(channels.begin(), channels.end());
    EXPECT_EQ(channels, (std::vector<uint32_t>{0, 3}));
}

// Note on keeps the tremolo start value as a byte: truncated toward zero, a negative value
// as 255 (-1), and 127 when no oscillator starts.
TEST_F(PlayerTest, NoteOnKeepsTheTremoloStartAsAByte) {
    constexpr uint32_t kOscStart = 0x80510000u;
    for (auto [value, want] : std::vector<std::pair<float, uint32_t>>{
             {127.0f, 127}, {63.9f, 63}, {-0.5f, 0}, {-3.0f, 255}, {-1.0f, 255}, {255.9f, 255}, {256.0f, 0}}) {
        SCOPED_TRACE(value);
        testkit::reset_runtime_state();
        SetUp();
        fakes_.add(kOscStart, [value](uint8_t* rdram, DedaraContext* ctx) {
            dedara::swc1(rdram, ctx->a1, value);
            ctx->v0 = 0;
        });
        set_w(kPlayerConfig + kPlayerConfigOscStart, kOscStart);
        set_b(kInst + kInstTremType, 1);
        playing_with_bank();
        midi(0x90, 60, 100);
        ASSERT_EQ(voices_in_use().size(), 1u);
        const uint32_t vs = voices_in_use()[0];
        EXPECT_EQ(b(vs + kVsTremoloLevel), want);
        EXPECT_EQ(b(vs + kVsOscFlags), 0u);  // a zero delay runs no oscillator
    }
}

// A save state can stop the audio thread inside any call of the MIDI-message handler; the
// restored thread re-enters the handler at that call with only its registers and its frame,
// and ends as if it had never stopped: every byte of game RAM as after a run straight
// through. Each row stops at one call site, at its first use, with two notes (keys 60 and
// 62 on channel 0, both oscillators running) sounding before the message.
void oscillator_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t type = static_cast<uint32_t>(ctx->a2);
    dedara::sw(rdram, ctx->a0, 0x55 + type);
    dedara::swc1(rdram, ctx->a1, type == 1 ? 90.9f : 1.5f);
    ctx->v0 = 1000 * type;
}

[[gnu::noinline]] void scribble_host_stack() {
    volatile uint8_t junk[1 << 16];
    for (auto& x : junk) x = 0xA5;
}

using PlayerResumeDeathTest = PlayerTest;

TEST_F(PlayerResumeDeathTest, TheHandlerResumedInsideEachCallEndsAsARunStraightThrough) {
    constexpr uint32_t kOscStart = 0x80510000u;
    struct Msg {
        uint8_t status, d1, d2;
        uint32_t duration;
    };
    struct Row {
        uint32_t site, callee;
        std::vector<Msg> before;
        Msg msg;
    };
    const Msg note_on{0x90, 64, 100, 96}, note_off{0x80, 60, 0, 0}, key_pressure{0xA0, 62, 50, 0},
        channel_pressure{0xD0, 70, 0, 0}, volume{0xB0, 7, 90, 0}, pan{0xB0, 10, 30, 0}, fx{0xB0, 91, 40, 0},
        pedal_up{0xB0, 64, 0, 0}, program{0xC0, 0, 0, 0}, bend{0xE0, 0, 0x50, 0};
    const std::vector<Msg> held = {{0xB0, 64, 127, 0}, {0x80, 60, 0, 0}, {0x80, 62, 0, 0}};
    const Row rows[] = {
        {0x80037B84, 0x8003D7A0, {}, note_on},        {0x80037BBC, 0x8003D730, {}, note_on},
        {0x80037BD8, 0x8003AB08, {}, note_on},        {0x80037C3C, 0x8003B070, {}, note_on},
        {0x80037CB4, kOscStart, {}, note_on},         {0x80037CDC, 0x8003A7AC, {}, note_on},
        {0x80037DB8, kOscStart, {}, note_on},         {0x80037DE4, 0x8003A7AC, {}, note_on},
        {0x80037E2C, 0x8003D674, {}, note_on},        {0x80037E3C, 0x8003D254, {}, note_on},
        {0x80037E68, 0x8003E9E0, {}, note_on},        {0x80037EA0, 0x8003A7AC, {}, note_on},
        {0x80037EF0, 0x8003A7AC, {}, note_on},        {0x80037F08, 0x8003D6BC, {}, note_off},
        {0x80037F48, 0x8003D2DC, {}, note_off},       {0x80037F60, 0x8003D6BC, {}, key_pressure},
        {0x80037F78, 0x8003D254, {}, key_pressure},   {0x80037F90, 0x8003D230, {}, key_pressure},
        {0x80037FAC, 0x8003AC50, {}, key_pressure},   {0x80037FE0, 0x8003D254, {}, channel_pressure},
        {0x80037FF8, 0x8003D230, {}, channel_pressure}, {0x80038014, 0x8003AC50, {}, channel_pressure},
        {0x80038104, 0x8003D254, {}, volume},         {0x8003811C, 0x8003D230, {}, volume},
        {0x80038138, 0x8003AC50, {}, volume},         {0x80038098, 0x8003D674, {}, pan},
        {0x800380A8, 0x8003AD80, {}, pan},            {0x8003824C, 0x8003AEA0, {}, fx},
        {0x800381FC, 0x8003D2DC, held, pedal_up},     {0x8003828C, 0x8003D0A0, {}, program},
        {0x800382D0, 0x8003B070, {}, bend},           {0x80038320, 0x8003AE10, {}, bend},
    };
    std::vector<uint32_t> callees;
    for (const Row& r : rows) {
        if (std::find(callees.begin(), callees.end(), r.callee) == callees.end()) callees.push_back(r.callee);
    }
    constexpr uint32_t kRamBytes = 0x800000;  // every record of the test lies in the first 8 MiB
    std::optional<testkit::ThreadSnapshot> saved;
    bool armed = false;
    // A fresh player with its two notes; every callee of the handler runs through a fake
    // that, once armed, stops the thread at the first call from `stop_at`, else calls the
    // routine.
    auto prepare = [&](const Row& r, uint32_t stop_at) {
        testkit::reset_runtime_state();
        SetUp();
        saved.reset();
        armed = false;
        std::vector<std::pair<uint32_t, dedara::Func*>> real;
        for (uint32_t vram : callees) real.emplace_back(vram, vram == kOscStart ? &oscillator_start : dedara::find_function(vram));
        for (auto [vram, routine] : real) {
            ASSERT_NE(routine, nullptr) << std::hex << vram;
            fakes_.add(vram, [routine, stop_at, &saved, &armed](uint8_t* rdram, DedaraContext* ctx) {
                const dedara::ResumeRecord& chain = dedara::game_thread_locals.resume;
                if (armed && !saved && chain.depth == 1 && chain.entries[0].call_site == stop_at) {
                    saved = testkit::capture_thread(ctx);
                    throw testkit::ThreadAbandoned{};
                }
                routine(rdram, ctx);
            });
        }
        set_w(kPlayerConfig + kPlayerConfigOscStart, kOscStart);
        set_b(kInst + kInstTremType, 1);
        set_b(kInst + kInstVibType, 2);
        playing_with_bank();
        midi(0x90, 60, 100);
        midi(0x90, 62, 100);
        for (const Msg& m : r.before) midi(m.status, m.d1, m.d2, m.duration);
        set_b(kMsg + kEventStatus, r.msg.status);
        set_b(kMsg + kEventData1, r.msg.d1);
        set_b(kMsg + kEventData2, r.msg.d2);
        set_w(kMsg + kEventDuration, r.msg.duration);
        armed = true;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "call site " << std::hex << r.site);
        prepare(r, 0);
        testkit::ContextBuilder straight_ctx(rdram_);
        straight_ctx.reg(8, kMsg).reg(18, kPlayer).reg(31, 0x80001230);
        csp_handle_midi_msg(rdram_, straight_ctx);
        ASSERT_FALSE(saved.has_value());
        const std::vector<uint8_t> straight(rdram_, rdram_ + kRamBytes);

        prepare(r, r.site);
        testkit::ContextBuilder c(rdram_);
        c.reg(8, kMsg).reg(18, kPlayer).reg(31, 0x80001230);
        EXPECT_THROW(csp_handle_midi_msg(rdram_, c), testkit::ThreadAbandoned);
        ASSERT_TRUE(saved.has_value());
        // The host frames of the first run are gone; their stack holds other values now. A
        // resume that goes wrong can end the program, so it runs in a child that reports.
        EXPECT_EXIT(
            {
                scribble_host_stack();
                testkit::resume_thread(rdram_, *saved, &csp_handle_midi_msg);
                std::string differences;
                if (saved->ctx.sp != R(testkit::kDefaultStack)) differences += "the stack pointer moved\n";
                if (saved->ctx.ra != R(0x80001230)) differences += "the return address changed\n";
                int shown = 0;
                for (uint32_t o = 0; o < kRamBytes && shown < 8; ++o) {
                    if (rdram_[o] == straight[o]) continue;
                    char line[48];
                    std::snprintf(line, sizeof line, "%08X: %02X, want %02X\n", 0x80000000u + (o ^ 3u), rdram_[o],
                                  straight[o]);
                    differences += line;
                    ++shown;
                }
                std::fprintf(stderr, "%s", differences.empty() ? "as straight through\n" : differences.c_str());
                std::_Exit(differences.empty() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "as straight through");
    }
}

// The priority, vibrato and envelope cases of the handler, each run once through the
// handler's main entry and once through the case's own registered entry with the handler's
// frame in place; from there the handler goes on to its fetch and returns.
TEST_F(PlayerTest, PriorityVibratoAndEnvelopeCasesFromTheMainAndTheirOwnEntries) {
    constexpr uint32_t kOscUpdate = 0x80510010u, kOscState = 0x80520000u;
    struct Row {
        const char* name;
        uint32_t entry;
        int32_t type;
        uint32_t stage_before, stage_after;  // envelope rows
    };
    const Row rows[] = {
        {"priority", 0x800388ACu, kEvPriority, 0, 0},
        {"vibrato", 0x80038658u, kEvVibrato, 0, 0},
        {"envelope in the attack", 0x800384E8u, kEvEnvelope, 0, 1},
        {"envelope in the decay", 0x800384E8u, kEvEnvelope, 1, 1},
        {"envelope in the release", 0x800384E8u, kEvEnvelope, 3, 3},
    };
    for (const Row& r : rows) {
        for (bool own_entry : {false, true}) {
            SCOPED_TRACE(testing::Message() << r.name << (own_entry ? ", own entry" : ", main entry"));
            testkit::reset_runtime_state();
            SetUp();
            fakes_.add(kOscUpdate, [](uint8_t* rdram, DedaraContext* ctx) {
                dedara::swc1(rdram, ctx->a1, 1.5f);
                ctx->v0 = 777;
            });
            playing_with_bank();
            set_w(kPlayer + kSeqPlayerOscUpdate, kOscUpdate);
            midi(0x92, 60, 100);  // channel 2
            ASSERT_EQ(voices_in_use().size(), 1u);
            const uint32_t vs = voices_in_use()[0];
            const int32_t voice_priority = h(vs + kVsVoice + kVoicePriority);
            set_w(kPlayer + kSeqPlayerElapsedUsec, 1000);
            dedara::swc1(rdram_, R(vs + kVsPitchRatio), 1.25f);
            dedara::swc1(rdram_, R(channel(2) + kChannelPitchBend), 2.0f);
            set_b(vs + kVsEnvStage, r.stage_before);
            const uint32_t e = kPlayer + kSeqPlayerNextEvent;
            set_h(e, static_cast<uint32_t>(r.type));
            if (r.type == kEvPriority) {
                set_b(e + 4, 2);
                set_b(e + 5, 9);
            } else if (r.type == kEvVibrato) {
                set_w(e + 4, vs);
                set_w(e + 8, kOscState);
                set_b(e + 12, 2);
            } else {
                set_w(e + 4, vs + kVsVoice);
                set_w(e + 8, 20000);
                set_b(e + 12, 50);
            }
            const std::size_t updates = queued().size();
            int64_t delay = 0;
            if (own_entry) {
                testkit::ContextBuilder c(rdram_);
                c.reg(18, kPlayer).reg(21, kPlayer + kSeqPlayerEvents);
                c->sp -= 0x90;
                dedara::sw(rdram_, c->sp + 0x60, 0x80004321u);
                for (uint32_t k = 0; k < 9; ++k) dedara::sw(rdram_, c->sp + 0x64 + 4 * k, 0x2000 + k);
                dedara::sw(rdram_, c->sp + 0x18, e);
                dedara::get_function(r.entry)(rdram_, c);
                EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
                EXPECT_EQ(c->ra, R(0x80004321u));
                delay = c->v0;
                const int saved[] = {16, 17, 18, 19, 20, 21, 22, 23, 30};
                for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(c->gpr[saved[k]], 0x2000 + k);
            } else {
                delay = handle();
            }
            EXPECT_GT(delay, 0);
            const auto now = queued();
            if (r.type == kEvPriority) {
                // Later notes of the channel take it; the sounding voice keeps its own.
                EXPECT_EQ(b(channel(2) + kChannelPriority), 9u);
                EXPECT_EQ(h(vs + kVsVoice + kVoicePriority), voice_priority);
                EXPECT_EQ(now.size(), updates);
            } else if (r.type == kEvVibrato) {
                EXPECT_EQ(dedara::lwc1(rdram_, R(vs + kVsVibratoRatio)), 1.5f);
                ASSERT_EQ(now.size(), updates + 1);
                EXPECT_EQ(h(now.back() + kUpdateType), kUpdatePitch);
                EXPECT_EQ(w(now.back() + kUpdateData), std::bit_cast<uint32_t>(3.75f));  // 1.5 x 1.25 x 2
                // Posted again after the callback's delay, with its voice, state and channel:
                // the earliest event, the handler's next one.
                EXPECT_EQ(delay, 777);
                EXPECT_EQ(h(e), kEvVibrato);
                EXPECT_EQ(w(e + 4), vs);
                EXPECT_EQ(w(e + 8), kOscState);
                EXPECT_EQ(b(e + 12), 2u);
            } else {
                EXPECT_EQ(b(vs + kVsEnvStage), r.stage_after);
                EXPECT_EQ(b(vs + kVsEnvLevel), 50u);
                EXPECT_EQ(sw32(vs + kVsSegmentEnd), 21000);
                ASSERT_EQ(now.size(), updates + 1);
                EXPECT_EQ(h(now.back() + kUpdateType), kUpdateVolume);
                EXPECT_EQ(sw32(now.back() + kUpdateMore), 432);  // 20000 microseconds
            }
        }
    }
}

// A priority event sets the priority of a channel below the player's channel count and
// nothing else; a channel at the count or past it is ignored, and the channel states and
// the bytes behind them stay as they were.
TEST_F(PlayerTest, PriorityEventSetsOnlyAChannelBelowTheCount) {
    struct Row {
        uint32_t count, channel;
        bool written;
    };
    const Row rows[] = {{16, 15, true}, {16, 16, false}, {12, 11, true}, {12, 12, false}, {12, 0, true}, {0, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "count " << r.count << ", channel " << r.channel);
        testkit::reset_runtime_state();
        SetUp();
        playing_with_bank();
        set_b(kPlayer + kSeqPlayerChannelCount, r.count);
        const uint32_t states = channel(0);
        testkit::scribble(rdram_, states, 17 * 16);
        testkit::RamModel want = testkit::ram_model(rdram_, states, 17 * 16);
        if (r.written) want.set8(channel(r.channel) + kChannelPriority, 0xA7);
        const uint32_t e = kPlayer + kSeqPlayerNextEvent;
        set_h(e, kEvPriority);
        set_b(e + 4, r.channel);
        set_b(e + 5, 0xA7);
        EXPECT_GT(handle(), 0);
        EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    }
}

// The sequence step is posted from the routine's own 48-byte frame: the return address at
// sp+20, the delta word that the reader fills at sp+28, the event (type 0) at sp+32, and
// the player in the caller's first argument word; the delay is delta ticks times
// microseconds per tick.
TEST_F(PlayerTest, PostNextSeqEventFillsItsFrameAndPostsDeltaTicksLater) {
    make_player();
    load_sequence({CseqTrack{}.delta(37).msg(0xB0, 7, 90).delta(0).end()}, 96);
    set_w(kPlayer + kSeqPlayerSequence, kSeq);
    set_w(kPlayer + kSeqPlayerUsecPerTick, 1013);
    set_w(kPlayer + kSeqPlayerState, kStatePlaying);
    const uint32_t sp = testkit::kDefaultStack - 48;
    testkit::scribble(rdram_, sp + 16, 48 + 4 - 16);
    testkit::RamModel want = testkit::ram_model(rdram_, sp + 16, 48 + 4 - 16);
    want.set32(sp + 20, 0x8000ABCDu);
    want.set32(sp + 28, 37);
    want.set16(sp + 32, kEvSeqStep);
    want.set32(sp + 48, kPlayer);
    testkit::ContextBuilder c(rdram_);
    c.arg(0, kPlayer).ra(0x8000ABCDu);
    csp_post_next_seq_event(rdram_, c);
    EXPECT_EQ(c->sp, R(testkit::kDefaultStack));
    EXPECT_EQ(c->ra, R(0x8000ABCDu));
    EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    EXPECT_EQ(queue(), (std::vector<std::pair<int32_t, int32_t>>{{kEvSeqStep, 37 * 1013}}));
}

// The handler reports an event or a message that it ignores once in the process's life,
// not once per event: the second of each kind prints nothing.
TEST_F(PlayerTest, IgnoredEventsAndProgramChangesAreReportedOnce) {
    playing_with_bank();
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        set_h(kPlayer + kSeqPlayerNextEvent, kEvPriority);
        set_b(kPlayer + kSeqPlayerNextEvent + 4, 16);
        handle();
    }
    set_h(kBank + kBankInstrumentCount, 2);
    set_w(kBank + kBankInstruments + 4, 0);
    midi(0xC1, 1, 0);  // an empty instrument slot
    set_w(kPlayer + kSeqPlayerBank, 0);
    midi(0xC1, 0, 0);  // no bank
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LE(count(err, "which it lacks; ignored"), 1u) << err;
    EXPECT_LE(count(err, "finds no instrument; ignored"), 1u) << err;
}

// Damaged sequences played by the player: a bounded number of handler calls always
// returns, never with 0.
TEST_F(PlayerTest, SeededRunOverDamagedSequencesAlwaysReturns) {
    CseqTrack t0, t1;
    t0.delta(0).tempo(300000).delta(0).loop_start();
    const uint32_t back = t0.here();
    t0.delta(3).note(0, 60, 100, 5).delta(1).running(0x90, 64, 90, 30).delta(0).msg(0xE0, 0, 64);
    t0.delta(0).backref(back, 9).delta(2).msg(0xB0, 64, 100).delta(1).loop_end(2, back).delta(0).end();
    t1.delta(1).msg(0xC0, 0).delta(1).loop_start();
    const uint32_t back1 = t1.here();
    t1.delta(4).note(1, 40, 80, 2).delta(1).msg(0xB1, 7, 90).delta(1).loop_end(0xFF, back1).delta(0).end();
    const std::vector<uint8_t> clean = testkit::cseq_file({t0, t1}, 96);
    std::mt19937 rng(5621);
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = clean;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < changes; ++k) bytes[0x44 + rng() % (bytes.size() - 0x44)] = static_cast<uint8_t>(rng());
        // A fresh synthesizer and player each round.
        set_w(kSynthDriverPointer, 0);
        build(8, 256);
        make_player();
        for (size_t i = 0; i < bytes.size(); ++i) set_b(kFile + static_cast<uint32_t>(i), bytes[i]);
        call(cseq_init, {kSeq, kFile});
        call(csp_set_bank, {kPlayer, kBank});
        call(csp_set_sequence, {kPlayer, kSeq});
        call(csp_play, {kPlayer});
        for (int i = 0; i < 60; ++i) ASSERT_GT(handle(), 0) << "round " << round;
    }
}

}  // namespace
