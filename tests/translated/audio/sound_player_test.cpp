// The sound player: set-up, the handler's timing, and the event routine's cases run through
// the real queue with the synthesizer's voice calls recorded.
#include "sound_fixture.h"

namespace soundtest {
namespace {

// One handled event: type and target as they came in, with the target's state and retry count as
// the routine left them.
struct Handled {
    uint64_t at;
    int32_t type;
    uint32_t target;
    uint32_t state_after;
    int32_t retries_after;
};

// Offers two ways to drive the event routine: trace() watches events that arrive through the queue
// as time passes, while handle() feeds in a single event with the clock standing still.
class Player : public SoundTest {
protected:
    // Records every event the handler passes to the event routine.
    void trace() {
        // The hook stands at the event routine's address and calls the real routine itself. Type
        // and target are read before that call, state and retries after it.
        fakes_.add(0x8002E5C4u, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t ev = static_cast<uint32_t>(ctx->a1);
            const int32_t type = h(ev);
            const uint32_t target = w(ev + 4);
            sound_event_handle(rdram, ctx);
            handled_.push_back({now_, type, target, b(target + kSoState), static_cast<int32_t>(w(target + kSoRetries))});
        });
    }
    std::vector<Handled> handled_of(int32_t type, uint32_t target) const {
        std::vector<Handled> out;
        for (const auto& e : handled_)
            if (e.type == type && e.target == target) out.push_back(e);
        return out;
    }
    // Runs one event record through the event routine at once; s0-s7 come back as they went in.
    void handle(int32_t type, uint32_t target, uint32_t value = 0) {
        // A scratch record outside the queue: halfword type at 0, target at 4, value at 8 and bank
        // at 12. Events the routine posts in response still go into the real queue.
        const uint32_t ev = 0x80070700u;
        set_w(ev + 12, kBank);
        set_h(ev, static_cast<uint32_t>(type));
        set_w(ev + 4, target);
        set_w(ev + 8, value);
        testkit::ContextBuilder c(rdram_);
        c.arg(0, kPlayer).arg(1, ev);
        // Registers 16 to 23 are s0-s7. They get the distinct values 0x5110 to 0x5117, so a
        // swapped restore fails as well as a missing one.
        for (unsigned r = 16; r < 24; ++r) c.reg(r, 0x5100 + r);
        sound_event_handle(rdram_, c);
        for (unsigned r = 16; r < 24; ++r) EXPECT_EQ(c.ctx().gpr[r], 0x5100 + r) << "s" << r - 16;
    }
    std::vector<Handled> handled_;
};

// The decay of ten seconds outlasts the time these tests run, so a sound with this envelope does
// not end by itself while a test looks at it.
constexpr Envelope kLong{.attack = 10000, .decay = 10000000, .release = 50000};

TEST_F(Player, SetUp) {
    init();
    // The heap is used in order: 64 objects of 64 bytes (4096), 64 queue entries of 28 bytes
    // (1792), then 8 class volumes of 2 bytes (16).
    EXPECT_EQ(w(kHeap + kHeapCurrent), kHeapStart + 4096 + 1792 + 16);
    const uint32_t table = w(kClassVolumeTablePtr);
    EXPECT_EQ(table, kHeapStart + 4096 + 1792);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(h(table + 2 * i), 0x7FFF);
    EXPECT_EQ(w(kPlayer + kPlayerHandler), 0x8002E520u);
    EXPECT_EQ(w(kPlayer + kPlayerClientData), kPlayer);
    EXPECT_EQ(w(kPlayer + kSpSynth), kSynth);
    EXPECT_EQ(w(kPlayer + kSpVoicedLimit), 6u);
    EXPECT_EQ(w(kPlayer + kSpTickPeriod), 33000u);
    EXPECT_EQ(w(kPlayer + kSpNextDelay), 33000u);
    // The player starts with a tick as its current event, so the first handler call has something
    // to work on before anything was posted.
    EXPECT_EQ(h(kPlayer + kSpCurrentEvent), kSndevTick);
    const auto add = fakes_.calls_to(kSynthAddPlayer);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(add[0].a0), kSynth);
    EXPECT_EQ(static_cast<uint32_t>(add[0].a1), kPlayer);
}

TEST_F(Player, SetUpWithoutHeapRoomStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The objects take 4096 bytes and fit. The 1000 left are short of the 1792 the queue needs, so
    // set-up stops at the queue and not earlier.
    set_w(kHeap + kHeapLength, 4096 + 1000);
    EXPECT_DEATH(init(), "no room for the sound player's event queue");
}

TEST_F(Player, HandlerTicksAndWorksOffEventsDueNow) {
    init();
    trace();
    run_for(33000);
    EXPECT_EQ(w(kPlayer + kSpNextDelay), 33000u);
    EXPECT_EQ(w(kPlayer + kSpPlayerTime), 33000u);
    // Two events posted between calls are both handled at the next call.
    add_sound(1, {});
    // The object is allocated directly because play() would also post a play event, and the count
    // of two below would no longer hold.
    const uint32_t o = static_cast<uint32_t>(call(sound_object_alloc, {kBank, w(kTable + 16)}).v0);
    post(o, kSndevPan, 10);
    post(o, kSndevFxSend, 3);
    run_for(33000);
    // Ticks have passed through the handler as well, yet the count stays at two: the handler deals
    // with a tick itself and does not pass it to the event routine.
    ASSERT_EQ(handled_.size(), 2u);
    EXPECT_EQ(handled_[0].at, 66000u);
    EXPECT_EQ(handled_[1].at, 66000u);
    EXPECT_EQ(b(o + kSoPan), 10u);
    EXPECT_EQ(b(o + kSoFxSend), 3u);
    EXPECT_EQ(w(kPlayer + kSpPlayerTime), 66000u);
}

TEST_F(Player, StartLevelsAndRampTimes) {
    // One start of a sound with its inputs and the expected ramp. Times shrink with pitch: an
    // attack of 10000 at pitch 2.0 takes 5000.
    struct Case {
        uint8_t sample_volume;
        uint16_t object_volume, class_volume;
        uint8_t attack_volume;
        float pitch;
        int32_t level, attack_time;  // level -1: from the formula
        uint8_t cls = 0;
        uint32_t classes = 8;   // the player's configured class count
        uint16_t heard = 0;     // the class volume the level follows, 0: class_volume
    };
    const Case cases[] = {
        {127, 32767, 32767, 127, 1.0f, 32766, 10000},
        {1, 1, 32767, 127, 1.0f, 0, 10000},     // y = 0
        {127, 1, 32767, 127, 1.0f, 0, 10000},   // y = 1
        {100, 20000, 16000, 90, 2.0f, -1, 5000},
        {100, 20000, 16000, 90, 2.0f, -1, 5000, 9, 12},         // a class past 8 in a table of 12
        {100, 20000, 1000, 90, 2.0f, -1, 5000, 5, 4, 32767},    // past a table of 4: full volume
    };
    for (const Case& c : cases) {
        // Each case rebuilds the fixture by hand, because init has to run on a fresh heap with its
        // own class count.
        TearDown();
        SetUp();
        init(64, 64, 6, c.classes);
        voice_calls_.clear();
        add_sound(1, {.cls = c.cls}, {.attack = 10000, .decay = 30000, .release = 8000, .attack_volume = c.attack_volume},
                  64, c.sample_volume);
        call(sound_class_volume_set, {c.cls, c.class_volume});
        const uint32_t o = play(1);
        // Volume and pitch are written straight into the object after play(), so the play event
        // below finds them without any volume or pitch event having been handled.
        set_h(o + kSoVolume, c.object_volume);
        dedara::swc1(rdram_, R(o + kSoPitch), c.pitch);
        handle(kSndevPlay, o);
        const int32_t x = c.sample_volume * c.object_volume * c.attack_volume / 16129;
        const int32_t y = (c.heard ? c.heard : c.class_volume) * x / 32767;
        // The subtraction is skipped at zero, so y = 0 and y = 1 both end at level 0 and the
        // result does not go negative.
        const int32_t want = c.level >= 0 ? c.level : (y > 0 ? y - 1 : 0);
        const auto vol = voice_calls(kSynthSetVolume, o);
        // Two calls are expected: the first sets the voice to 0 with no ramp, the second ramps
        // from there to the level over the attack time.
        ASSERT_EQ(vol.size(), 2u);
        EXPECT_EQ(vol[0].a2, 0);
        EXPECT_EQ(vol[0].a3, 0);
        EXPECT_EQ(vol[1].a2, want);
        EXPECT_EQ(vol[1].a3, c.attack_time);
        EXPECT_EQ(b(o + kSoState), kSndstPlaying);
        EXPECT_EQ(h(kSoundVoicedCount), 1);
        EXPECT_EQ(b(o + kSoFlags) & kSndflVoiced, kSndflVoiced);
        ASSERT_EQ(voice_calls(kSynthStartVoice, o).size(), 1u);
        EXPECT_EQ(voice_calls(kSynthStartVoice, o)[0].a2, R(0x80090001u));
        // The decay event after the attack time, then the decay ramp and the stop after it.
        const auto decay = pending_of(kSndevDecay);
        ASSERT_EQ(decay.size(), 1u);
        EXPECT_EQ(decay[0].due, static_cast<uint32_t>(c.attack_time));
        // Empties the queue of this object's events, the mask 0xFFFF covering every type bit, so
        // the next check sees just what the following step posts.
        call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
        handle(kSndevDecay, o);
        const auto stop = pending_of(kSndevStop);
        ASSERT_EQ(stop.size(), 1u);
        // Decay and release scale like the attack: at pitch 2.0 the 30000 becomes 15000 and the
        // 8000 becomes 4000.
        EXPECT_EQ(stop[0].due, c.pitch == 2.0f ? 15000u : 30000u);
        call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
        handle(kSndevStop, o);
        EXPECT_EQ(voice_calls(kSynthSetVolume, o).back().a3, c.pitch == 2.0f ? 4000 : 8000);
        EXPECT_EQ(b(o + kSoState), kSndstReleasing);
    }
}

TEST_F(Player, PanAndSendLimits) {
    init();
    const uint32_t sample_pans[] = {127, 0, 64};
    const uint32_t object_pans[] = {127, 0, 64};
    const uint32_t want_pans[] = {127, 0, 64};
    for (int i = 0; i < 3; ++i) {
        add_sound(10 + i, {.flags = 0x0F}, kLong, static_cast<uint8_t>(sample_pans[i]));
        const uint32_t o = play(10 + i);
        handle(kSndevPlay, o);
        voice_calls_.clear();
        // The extra 0x100 lies above the pan's byte and must be dropped: 0x17F has to act as 127
        // and 0x100 as 0.
        handle(kSndevPan, o, 0x100 | object_pans[i]);
        ASSERT_EQ(voice_calls(kSynthSetPan, o).size(), 1u);
        EXPECT_EQ(voice_calls(kSynthSetPan, o)[0].a2, want_pans[i]) << i;
        handle(kSndevFxSend, o, 0);
        handle(kSndevFxSend, o, 1);
        const auto fx = voice_calls(kSynthSetFxMix, o);
        ASSERT_EQ(fx.size(), 2u);
        // With 0x0F in the flags a send of 0 comes out as 120, which is 15 * 8. A further step of
        // 8 would make 128, and the result is held at 127.
        EXPECT_EQ(fx[0].a2, 120);
        EXPECT_EQ(fx[1].a2, 127);
    }
}

TEST_F(Player, RetryAndStealTimings) {
    // With a voiced limit of 1, the first sound takes up the whole allowance and the second has to
    // wait for it.
    init(64, 64, 1);
    trace();
    add_sound(1, {}, kLong);
    add_sound(2, {}, kLong);
    const uint32_t a = play(1);
    run_for(40000);
    ASSERT_EQ(b(a + kSoState), kSndstPlaying);
    const uint32_t bb = play(2);
    run_for(200000);
    const auto plays = handled_of(kSndevPlay, bb);
    ASSERT_EQ(plays.size(), 4u);
    const uint64_t t0 = plays[0].at;
    // The second sound tries at 0, 33333 and 66666. The third try finds the retries used up and
    // takes the first sound's voice, which fades for 1000 and ends at 67666. The fourth try comes
    // one microsecond later, when the voice is free again.
    EXPECT_EQ(plays[1].at - t0, 33333u);
    EXPECT_EQ(plays[2].at - t0, 66666u);
    EXPECT_EQ(plays[3].at - t0, 67667u);
    EXPECT_EQ(plays[0].state_after, kSndstWaiting);
    EXPECT_EQ(plays[0].retries_after, 1);
    EXPECT_EQ(plays[1].retries_after, 0);
    // Taking a voice sets the count back to 2, so the new sound has its full number of tries
    // again.
    EXPECT_EQ(plays[2].retries_after, 2);
    EXPECT_EQ(plays[3].state_after, kSndstPlaying);
    const auto ends = handled_of(kSndevEnd, a);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].at - t0, 67666u);
    EXPECT_EQ(ends[0].state_after, kSndstFree);
    // The taken voice ramped to 0 over 1000 us.
    const auto ramp = voice_calls(kSynthSetVolume, a).back();
    EXPECT_EQ(ramp.a2, 0);
    EXPECT_EQ(ramp.a3, 1000);
    EXPECT_EQ(ramp.at - t0, 66666u);
}

TEST_F(Player, OnlyAFollowOnTakesAVoiceAtTheVoicedLimit) {
    init(64, 64, 1);
    add_sound(1, {}, kLong);
    add_sound(2, {}, kLong);
    const uint32_t a = play(1);
    run_for(40000);
    ASSERT_EQ(b(a + kSoState), kSndstPlaying);
    for (const bool follow_on : {false, true}) {
        SCOPED_TRACE(follow_on);
        const uint32_t o = play(2);
        // The flag is set after play() and before the event is handled, so the two passes differ
        // in nothing else: at the same limit the plain sound waits and the follow-on starts.
        if (follow_on) set_b(o + kSoFlags, b(o + kSoFlags) | kSndflFollowOn);
        handle(kSndevPlay, o);
        EXPECT_EQ(b(o + kSoState), follow_on ? kSndstPlaying : kSndstWaiting);
    }
}

TEST_F(Player, OnlyAPlainVoicedHolderIsTakenOver) {
    // The holder's flags, its state, and whether the new sound takes its voice.
    constexpr uint32_t kV = kSndflVoiced;
    // A holder qualifies when it is voiced and playing and is neither sustained nor a follow-on.
    // The chain-head and pitch-sweep flags do not protect it, and one already being taken is
    // passed over.
    struct Row { uint32_t flags; uint32_t state; bool taken; };
    for (const Row r : {Row{kV, kSndstPlaying, true}, Row{kV | kSndflSustained, kSndstPlaying, false},
                        Row{kV | kSndflFollowOn, kSndstPlaying, false},
                        Row{kV | kSndflChainHead | kSndflPitchSweep, kSndstPlaying, true},
                        Row{kSndflChainHead, kSndstPlaying, false}, Row{kV, kSndstStolen, false}}) {
        SCOPED_TRACE(testing::Message() << "flags " << r.flags << " state " << r.state);
        TearDown();
        SetUp();
        init(64, 64, 1);
        add_sound(1, {}, kLong);
        add_sound(2, {}, kLong);
        const uint32_t a = play(1);
        run_for(40000);
        ASSERT_EQ(b(a + kSoState), kSndstPlaying);
        // The holder is started normally first, so the voiced count is at its limit. Its flags and
        // state are overwritten afterwards, which leaves that count alone.
        set_b(a + kSoFlags, r.flags);
        set_b(a + kSoState, r.state);
        const uint32_t o = play(2);
        // No retries left means this very attempt must either take a voice or give up.
        set_w(o + kSoRetries, 0);
        const size_t ramps = voice_calls(kSynthSetVolume, a).size();
        handle(kSndevPlay, o);
        EXPECT_EQ(b(a + kSoState), r.taken ? kSndstStolen : r.state);
        EXPECT_EQ(voice_calls(kSynthSetVolume, a).size(), ramps + (r.taken ? 1u : 0u));
        // On success the new sound goes back to the new state with 2 retries and waits for the
        // voice to fade. Without a holder to take from, it is freed at once.
        if (r.taken) {
            EXPECT_EQ(b(o + kSoState), kSndstNew);
            EXPECT_EQ(w(o + kSoRetries), 2u);
        } else {
            EXPECT_EQ(b(o + kSoState), kSndstFree);
        }
    }
}

TEST_F(Player, NoVoiceRetriesAndGiveUp) {
    init();
    voices_available_ = false;
    add_sound(1, {}, kLong);
    // A decay of -1 marks the sound as sustained, and such a sound keeps waiting where a plain one
    // gives up.
    add_sound(2, {}, {.decay = -1});
    const uint32_t plain = play(1, kHandles);
    const uint32_t sustained = play(2, kHandles + 4);
    for (int i = 0; i < 3; ++i) handle(kSndevPlay, plain);
    EXPECT_EQ(b(plain + kSoState), kSndstFree);  // released at the third attempt
    EXPECT_EQ(w(kHandles), 0u);
    for (int i = 0; i < 5; ++i) handle(kSndevPlay, sustained);
    EXPECT_EQ(b(sustained + kSoState), kSndstWaiting);
    // The count starts at 2 and drops by one per attempt, so five attempts leave -3. It has to be
    // read as signed.
    EXPECT_EQ(static_cast<int32_t>(w(sustained + kSoRetries)), -3);
    // A play event on an object that already plays, releases or is taken does nothing.
    voices_available_ = true;
    for (uint32_t st : {kSndstPlaying, kSndstReleasing, kSndstStolen}) {
        set_b(sustained + kSoState, st);
        const size_t calls = voice_calls_.size();
        handle(kSndevPlay, sustained);
        EXPECT_EQ(voice_calls_.size(), calls);
        EXPECT_EQ(b(sustained + kSoState), st);
    }
}

TEST_F(Player, StopAndStopChainAlongAChain) {
    for (int32_t type : {kSndevStop, kSndevStopChain}) {
        TearDown();
        SetUp();
        init();
        add_sound(9, {}, kLong);
        const uint32_t older = play(9);  // an older chain behind the new one
        handle(kSndevPlay, older);
        add_sound(5, {.next_low = 6}, kLong);
        add_sound(6, {.next_low = 7}, {.decay = -1, .release = 50000});
        add_sound(7, {}, kLong);
        const uint32_t head = play(5);  // objects: 7 (head), 6 (sustained), 5
        const uint32_t mid = w(head + kSoNext), tail = w(mid + kSoNext);
        // The older sound follows the tail directly in the same list, so the chain-head flag alone
        // tells the pass where to end.
        ASSERT_EQ(w(tail + kSoNext), older);
        for (uint32_t o : {head, mid, tail}) handle(kSndevPlay, o);
        handle(type, head);
        EXPECT_EQ(b(head + kSoState), kSndstReleasing);
        EXPECT_EQ(b(mid + kSoState), kSndstReleasing);
        // A plain stop releases the object it is sent to and the sustained one behind it, while
        // the decaying tail plays on. A chain stop releases all three.
        EXPECT_EQ(b(tail + kSoState), type == kSndevStop ? kSndstPlaying : kSndstReleasing);
        EXPECT_EQ(b(older + kSoState), kSndstPlaying);  // the pass ends at the older chain's head
    }
}

TEST_F(Player, ReleaseTimeZeroAndStopsBeforeAVoice) {
    init();
    // With no release time there is nothing to fade, so the stop event itself frees the voice and
    // the object instead of posting an end event.
    add_sound(1, {}, {.release = 0});
    const uint32_t o = play(1, kHandles);
    handle(kSndevPlay, o);
    handle(kSndevStop, o);
    EXPECT_EQ(b(o + kSoState), kSndstFree);
    EXPECT_EQ(voice_calls(kSynthFreeVoice, o).size(), 1u);
    EXPECT_TRUE(pending().empty());  // no end event, and nothing of it left in the queue
    const uint32_t waiting = play(1);
    const size_t calls = voice_calls_.size();
    handle(kSndevStopChain, waiting);
    EXPECT_EQ(b(waiting + kSoState), kSndstFree);
    // The object never got a voice, so freeing it must not reach the synthesizer.
    EXPECT_EQ(voice_calls_.size(), calls);
}

TEST_F(Player, VolumeDuringAttackAndClassRefresh) {
    init();
    add_sound(1, {}, {.attack = 10000, .decay = 30000, .release = 8000, .decay_volume = 127});
    const uint32_t o = play(1);
    handle(kSndevPlay, o);
    // Only the low 16 bits count: 0x17FFF is taken as 32767, which gives the level 32766.
    handle(kSndevVolume, o, 0x17FFF);
    const auto v = voice_calls(kSynthSetVolume, o).back();
    EXPECT_EQ(v.a2, 32766);
    EXPECT_EQ(v.a3, 1000);
    call(sound_class_volume_set, {0, 16384});
    handle(kSndevVolumeRefresh, o);
    const auto r = voice_calls(kSynthSetVolume, o).back();
    // The bracket comes to 32767, so the class volume of 16384 carries through and the expected
    // level is 16383.
    EXPECT_EQ(r.a2, 16384 * (127 * 32767 * 127 / 16129) / 32767 - 1);
    EXPECT_EQ(r.a3, 8000);
}

TEST_F(Player, FollowOnRestartsUntilStopped) {
    init();
    add_sound(4, {.delay = 1, .flags = 0x10}, kLong);
    const uint32_t head = play(4, kHandles);
    set_h(head + kSoVolume, 1234);
    set_b(head + kSoPan, 20);
    handle(kSndevFollowOn, head, 4);
    ASSERT_EQ(in_use_count(), 2u);
    // The restart moves the caller's handle word to the new object, so a later stop through that
    // handle reaches the sound now being started.
    const uint32_t again = w(kHandles);
    EXPECT_NE(again, head);
    std::vector<int32_t> types;
    // Settings carried over from the old object arrive as events due at once. The play event is
    // not among them.
    for (const auto& p : pending())
        if (p.target == again && p.due == 0) types.push_back(p.type);
    EXPECT_EQ(types, (std::vector<int32_t>{kSndevVolume, kSndevPan, kSndevFxSend, kSndevPitch}));
    call(sound_stop, {again});
    EXPECT_EQ(b(again + kSoFlags) & kSndflFollowOn, 0u);
    // The stop has cleared the follow-on flag, so this event starts nothing and the count stays at
    // 2. Without that the sound would go on restarting.
    handle(kSndevFollowOn, again, 4);
    EXPECT_EQ(in_use_count(), 2u);
}

TEST_F(Player, PitchEventsAndSweep) {
    init();
    add_sound(1, {.flags = 0x20, .base = 72, .detune = 50}, kLong);
    const uint32_t o = play(1);
    handle(kSndevPlay, o);
    // Drops what the play step queued for the object, so the single pitch event found below stems
    // from the one handled next.
    call(event_queue_flush_target, {kPlayer + kSpQueue, o, 0xFFFF});
    handle(kSndevPitch, o, float_bits(2.0f));
    EXPECT_EQ(f(o + kSoPitch), 2.0f);
    const auto p = voice_calls(kSynthSetPitch, o).back();
    // Key base 72 doubles the pitch, so 2.0 becomes 4.0. The detune of 50 is not mixed in here; it
    // serves as the step of the sweep.
    EXPECT_NEAR(bits_float(static_cast<uint32_t>(p.a2)), 4.0, 1e-3);
    const auto next = pending_of(kSndevPitch);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].due, 33333u);
    // Each sweep step multiplies the object's own pitch by 50 cents: 2.0 * 2^(50/1200) is about
    // 2.0586, due 33333 later.
    EXPECT_NEAR(bits_float(next[0].value), 2.0 * std::pow(2.0, 50.0 / 1200.0), 1e-4);
}

TEST_F(Player, EventsForObjectsWithoutASoundAreIgnored) {
    init();
    // The first object of the pool, not yet handed out. Its descriptor is 0, and the routine must
    // return without touching a voice or the queue.
    const uint32_t o = kHeapStart;  // free, desc 0
    handle(kSndevStopChain, o);
    handle(kSndevPlay, o);
    EXPECT_TRUE(voice_calls_.empty());
    EXPECT_TRUE(pending().empty());
}

TEST_F(Player, BrokenChainsAndQueuesEndWithAClearMessage) {
    // Every death statement runs in a child process, so the endless walks and their writes do not
    // reach this one. In this style the child runs the test again from its beginning.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    init();
    add_sound(1, {}, kLong);
    const uint32_t o = play(1);
    set_b(o + kSoFlags, 0);
    set_w(o + kSoNext, o);  // a chain that never meets a head
    EXPECT_DEATH(handle(kSndevPan, o, 3), "chained event passes more than");
    // The search for a voice to take walks a list that loops back on itself.
    set_w(o + kSoNext, 0);
    set_b(o + kSoState, kSndstPlaying);
    // A sustained holder cannot be taken over, so the search moves on past it instead of ending
    // there.
    set_b(o + kSoFlags, kSndflChainHead | kSndflVoiced | kSndflSustained);
    set_w(kPlayer + kSpVoicedLimit, 1);
    set_h(kSoundVoicedCount, 1);
    const uint32_t later = play(1);
    set_w(later + kSoRetries, 0);
    // The search follows the previous links, so an object that is its own predecessor keeps it
    // walking until the guard stops it.
    set_w(o + kSoPrev, o);
    EXPECT_DEATH(handle(kSndevPlay, later), "in-use sound list does not end");
    // A queue that never stops handing out events due at the same moment.
    fakes_.add(kEventQueueNext, [](uint8_t* rdram, DedaraContext* ctx) {
        dedara::sh(rdram, ctx->a1, kSndevTick);
        // The delay to the next event is returned in v0. With 0 each time, the handler never
        // reaches a later moment at which it could return.
        ctx->v0 = 0;
    });
    EXPECT_DEATH(call(sound_player_handler, {kPlayer}), "more events fall due at one moment");
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

// An inner entry of the event routine runs from the registers the routine holds there
// (player, event, object, next object, descriptor) to the routine's end, along the chain.
TEST_F(SoundTest, InnerEntryRunsFromItsRegisters) {
    init();
    add_sound(5, {.next_low = 7}, kLong);
    add_sound(7, {}, kLong);
    // Sound 5 chains to sound 7, so one play() makes two objects. The later one is the head and
    // links to the other.
    const uint32_t head = play(5), older = w(head + kSoNext);
    const uint32_t ev = 0x80070700u;
    set_h(ev, kSndevPan);
    set_w(ev + 4, older);  // not the object in s2: the entry must not reread the event's target
    set_w(ev + 8, 100);
    // Makes sure the pan differs beforehand, or the check after the call would prove nothing.
    ASSERT_NE(b(head + kSoPan), 100u);
    const uint32_t sp = 0x80200000u;
    testkit::ContextBuilder bld(rdram_, sp);
    // Registers 16 to 20 are s0-s4, loaded here because the entry skips the code that would fill
    // them from the arguments.
    bld.reg(16, R(kPlayer)).reg(17, R(ev)).reg(18, R(head)).reg(19, R(older)).reg(20, R(w(head + kSoDesc)));
    dedara::Func* entry = dedara::find_function(0x8002EBB8u);
    ASSERT_NE(entry, nullptr);
    entry(rdram_, bld);
    EXPECT_EQ(b(head + kSoPan), 100u);
    EXPECT_EQ(b(older + kSoPan), 100u);
    // Entering in the middle skips the step that lowers the stack pointer, but the routine's end
    // still adds its 0x70 bytes back, so sp finishes that much higher.
    EXPECT_EQ(static_cast<uint32_t>(bld.ctx().sp), sp + 0x70);
}

}  // namespace
}  // namespace soundtest
