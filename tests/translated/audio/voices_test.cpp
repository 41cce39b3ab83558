// Parameter updates, physical voices and the voice operations: the update pool, time
// conversion, allocation with takeover, the updates each operation queues, and freeing.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "synth_fixture.h"
#include "translated/audio/sequence.h"

namespace synthtest {
namespace {

// The config record at 0x80400A00 begins 0x200 bytes further on, so indices 0 to 15 fit before a
// client voice would overlap it.
constexpr uint32_t kVoices = 0x80400800u;  // client voice records, 0x20 apart
constexpr uint32_t kVoiceConfig = 0x80400A00u;

uint32_t voice(uint32_t i) { return kVoices + 0x20 * i; }

// Drives the voice routines on a driver made by build(physical voices, update records) and checks
// them in two ways: fields and lists read back from RDRAM, and the requests the envelope mixer
// stage was sent. A client voice is the caller's record; a physical voice is the driver's, and the
// two point at each other while allocated.
class VoicesTest : public SynthTest {
protected:
    // Gives 1 when the client voice got a physical one and 0 when it was refused. The one config
    // record is rewritten on each call, so every argument, defaults included, takes effect anew.
    int64_t alloc(uint32_t v, int32_t priority, uint32_t unity = 0, int32_t fx_bus = 0) {
        set_h(kVoiceConfig + kVoiceConfigPriority, static_cast<uint32_t>(priority));
        set_h(kVoiceConfig + kVoiceConfigFxBus, static_cast<uint32_t>(fx_bus));
        set_b(kVoiceConfig + kVoiceConfigUnity, unity);
        // The result word of the search lives in the routine's own frame: not one word
        // above it changes, the caller's argument slots included.
        return call(synth_alloc_voice, {kDriver, v, kVoiceConfig}, true).v0;
    }
    // Address of the physical voice behind a client voice, or 0 when it has none: never allocated,
    // freed, or taken over by another client.
    uint32_t held(uint32_t v) const { return w(v + kVoicePvoice); }
    void set_param_time(int32_t t) { set_w(kDriver + kDriverParamTime, static_cast<uint32_t>(t)); }
    // The update records follow the physical voices, 220 bytes each with the total rounded to 16:
    // for two voices 440 becomes 448. It must get the same voice count as build, or the expected
    // record addresses are off.
    uint32_t updates_base(uint32_t voices) const { return pvoice_array_ + round16(voices * 220); }
    // Queued updates with their stage, as (stage, type, delta).
    struct Queued {
        uint32_t stage;
        // Address of the update record, not a copy. Type, time and data are read from memory
        // through it, so they are what the record holds at the time of the check.
        uint32_t update;
    };
    // Collects the queue requests in call order, leaving out other requests to the stage. The list
    // covers the whole test so far, which is why some tests note its size before acting and
    // compare afterwards.
    std::vector<Queued> queued_on() const {
        std::vector<Queued> out;
        for (const auto& c : fakes_.calls_to(kEnvMixerParam)) {
            if (c.a1 == kStageReqQueueUpdate) out.push_back({static_cast<uint32_t>(c.a0), static_cast<uint32_t>(c.a2)});
        }
        return out;
    }
    // Takes records until the pool answers 0 and does not give them back, so operations that
    // follow find no update to post.
    void drain_pool() {
        while (call(param_alloc, {}).v0 != 0) {
        }
    }
};

TEST_F(VoicesTest, UpdatePoolIsAStack) {
    build(2, 50);
    const uint32_t first = updates_base(2);
    std::vector<uint32_t> got;
    for (int i = 0; i < 50; ++i) got.push_back(static_cast<uint32_t>(call(param_alloc, {}).v0));
    // The records come out from the highest address down: of 50 records of 28 bytes the first
    // handed out is number 49, the last is the base itself.
    EXPECT_EQ(got.front(), first + 28 * 49);
    EXPECT_EQ(got.back(), first);
    for (uint32_t u : got) EXPECT_EQ(w(u + kUpdateNext), 0u);
    EXPECT_EQ(call(param_alloc, {}).v0, 0);
    // A record from the middle, freed while the pool is empty, has to be the next one out. The
    // delta planted before the free shows that neither routine clears the payload; only the link
    // is reset on allocation.
    const uint32_t r = got[17];
    set_w(r + kUpdateDelta, 1234);
    call(param_free, {r});
    EXPECT_EQ(call(param_alloc, {}).v0, R(r));
    EXPECT_EQ(w(r + kUpdateDelta), 1234u);  // other fields as they were
}

TEST_F(VoicesTest, TimeToSamplesRoundsHalfUpThenDownToSixteen) {
    build(0, 0);
    // The constant beside it (for the client times) differs, so only 0x80049210 counts.
    dedara::sdc1(rdram_, R(0x80049218u), 250000.0);
    // The last row puts the rate between 22048 and 22063 samples a second. So 10000 us is about
    // 220 samples, cut to 208, and 500 us is about 11, cut to 0. The negative row, about -1.5
    // samples, shows that the cut goes towards minus infinity: it gives -16, not 0.
    const struct {
        int32_t usec, samples;
    } rows[] = {{10000, 208}, {1000, 16}, {500, 0}, {0, 0}, {-70, -16}, {1000000, 22048}};
    for (const auto& r : rows) {
        EXPECT_EQ(call(time_to_samples, {kDriver, static_cast<uint32_t>(r.usec)}).v0, r.samples) << r.usec;
    }
}

TEST_F(VoicesTest, AllocationSetsTheVoiceUpAndPrefersReleasedVoices) {
    build(3, 10);
    // Junk in the table and state fields, so that the zeros expected below can only come from the
    // allocation.
    set_w(voice(0) + kVoiceTable, 0xFFFFFFFF);
    set_h(voice(0) + kVoiceState, 7);
    EXPECT_EQ(alloc(voice(0), -3, 0x81, 2), 1);
    EXPECT_EQ(h(voice(0) + kVoicePriority), -3);
    EXPECT_EQ(w(voice(0) + kVoiceTable), 0u);
    EXPECT_EQ(h(voice(0) + kVoiceState), 0);
    EXPECT_EQ(h(voice(0) + kVoiceFxBus), 2);
    EXPECT_EQ(h(voice(0) + kVoiceUnity), 0x81);
    // The free list starts with the last voice of the array.
    EXPECT_EQ(held(voice(0)), pvoice(2));
    EXPECT_EQ(w(pvoice(2) + kPvoiceOwner), voice(0));
    EXPECT_EQ(sw32(pvoice(2) + kPvoiceStealOffset), 0);
    EXPECT_EQ(list(kDriver + kDriverAllocatedVoices), (std::vector<uint32_t>{pvoice(2)}));
    EXPECT_TRUE(queued_on().empty());

    // Released during the frame: handed out again before the free ones.
    call(synth_free_voice, {kDriver, voice(0)});
    EXPECT_EQ(held(voice(0)), 0u);
    EXPECT_EQ(list(kDriver + kDriverReleasedVoices), (std::vector<uint32_t>{pvoice(2)}));
    EXPECT_EQ(alloc(voice(1), 5), 1);
    EXPECT_EQ(held(voice(1)), pvoice(2));
    EXPECT_TRUE(list(kDriver + kDriverReleasedVoices).empty());
    EXPECT_EQ(alloc(voice(2), 5), 1);
    EXPECT_EQ(held(voice(2)), pvoice(1));
    // A newly allocated voice goes to the head of the list, which leaves the oldest allocation at
    // the tail. The takeover search depends on this order.
    EXPECT_EQ(list(kDriver + kDriverAllocatedVoices), (std::vector<uint32_t>{pvoice(1), pvoice(2)}));
}

TEST_F(VoicesTest, TakeoverNeedsAPriorityNotAboveTheRequest) {
    build(2, 10);
    ASSERT_EQ(alloc(voice(0), 5), 1);
    ASSERT_EQ(alloc(voice(1), 5), 1);
    // Both physical voices are held at priority 5, so a request at 4 is refused and must leave no
    // trace: no link and no queued update.
    EXPECT_EQ(alloc(voice(2), 4), 0);
    EXPECT_EQ(held(voice(2)), 0u);
    EXPECT_TRUE(queued_on().empty());

    set_param_time(3200);
    EXPECT_EQ(alloc(voice(2), 5), 1);
    // Of equal priorities the voice nearest the tail: the one allocated first.
    const uint32_t taken = held(voice(2));
    EXPECT_EQ(taken, pvoice(1));
    EXPECT_EQ(held(voice(0)), 0u);
    EXPECT_EQ(held(voice(1)), pvoice(0));
    EXPECT_EQ(w(taken + kPvoiceOwner), voice(2));
    // The new owner's updates are put off by this many samples, which leaves the old sound time to
    // fade before the new one starts.
    EXPECT_EQ(sw32(taken + kPvoiceStealOffset), 512);
    EXPECT_EQ(list(kDriver + kDriverAllocatedVoices), (std::vector<uint32_t>{pvoice(0), pvoice(1)}));  // stays put

    call(synth_start_voice, {kDriver, voice(2), 0x80123450u});
    // Two updates come from the takeover and one from the start. The fade to volume 0 begins at
    // 3200 and lasts 448 samples, ending at 3648, 64 samples before the stop at 3200 + 512 = 3712.
    // The start falls on the same time as the stop, so it has to be queued after it.
    const auto q = queued_on();
    ASSERT_EQ(q.size(), 3u);
    for (const auto& e : q) EXPECT_EQ(e.stage, taken + kPvoiceEnvMixer);
    EXPECT_EQ(h(q[0].update + kUpdateType), kUpdateVolume);
    EXPECT_EQ(sw32(q[0].update + kUpdateDelta), 3200);
    EXPECT_EQ(sw32(q[0].update + kUpdateData), 0);
    EXPECT_EQ(sw32(q[0].update + kUpdateMore), 448);
    EXPECT_EQ(w(q[0].update + kUpdateNext), 0u);
    EXPECT_EQ(h(q[1].update + kUpdateType), kUpdateStop);
    EXPECT_EQ(sw32(q[1].update + kUpdateDelta), 3712);
    EXPECT_EQ(h(q[2].update + kUpdateType), kUpdateStart);
    EXPECT_EQ(sw32(q[2].update + kUpdateDelta), 3712);
    EXPECT_EQ(w(q[2].update + kUpdateData), 0x80123450u);

    // A voice being taken over is not chosen again; the previous owner is silenced.
    EXPECT_EQ(alloc(voice(3), 9), 1);
    // The other physical voice is nearer the tail and has the same priority of 5, but its takeover
    // is still pending, so the search passes over it.
    EXPECT_EQ(held(voice(3)), pvoice(0));
    const uint32_t pool = free_update_count();
    const std::size_t before = queued_on().size();
    // Client voice 0 lost its physical voice in the first takeover. Each operation on it has to
    // return before taking an update record, otherwise the pool would shrink with nothing queued.
    call(synth_set_volume, {kDriver, voice(0), 100, 1000});
    call(synth_set_pan, {kDriver, voice(0), 64});
    call(synth_set_pitch, {kDriver, voice(0), 0x3F800000u});
    call(synth_set_fx_mix, {kDriver, voice(0), 3});
    call(synth_start_voice, {kDriver, voice(0), 0x80123450u});
    call(synth_stop_voice, {kDriver, voice(0)});
    call(synth_free_voice, {kDriver, voice(0)});
    EXPECT_EQ(queued_on().size(), before);
    EXPECT_EQ(free_update_count(), pool);
}

TEST_F(VoicesTest, LowestPriorityNearestTheTailIsTakenOver) {
    build(4, 10);
    // Voices 0 and 2 tie at the lowest priority. Voice 0 was allocated first and so lies nearer
    // the tail, which makes it the one to lose its physical voice.
    const int32_t priorities[4] = {3, 7, 3, 7};
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(alloc(voice(i), priorities[i]), 1);
    const uint32_t first_low = held(voice(0));
    EXPECT_EQ(alloc(voice(4), 9), 1);
    EXPECT_EQ(held(voice(4)), first_low);
    EXPECT_EQ(held(voice(0)), 0u);
    EXPECT_NE(held(voice(2)), 0u);
}

TEST_F(VoicesTest, PostingOperationsQueueTheirUpdate) {
    struct Row {
        const char* name;
        dedara::Func* op;
        uint32_t arg, arg2;
        int32_t type;
        uint32_t data;
        bool check_more;
        int32_t more;
    };
    // The arguments carry bits above the field's width to show the narrowing: volume 0x1FFFF keeps
    // its low 16 bits and is sign-extended to -1, pan 0x1C0 keeps 0xC0 and fx mix 0x17F keeps
    // 0x7F. Pitch is the bit pattern of the float 1.5 and passes unchanged. The ramp of 10000 us
    // arrives as 208 samples.
    const Row rows[] = {
        {"volume, negative", synth_set_volume, 0x1FFFFu, 0, kUpdateVolume, 0xFFFFFFFFu, true, 0},
        {"volume, ramp", synth_set_volume, 0x7FFFu, 10000, kUpdateVolume, 0x7FFFu, true, 208},
        {"pan", synth_set_pan, 0x1C0u, 0, kUpdatePan, 0xC0u, false, 0},
        {"pitch", synth_set_pitch, 0x3FC00000u, 0, kUpdatePitch, 0x3FC00000u, false, 0},
        {"fx mix", synth_set_fx_mix, 0x17Fu, 0, kUpdateFxMix, 0x7Fu, false, 0},
        {"start", synth_start_voice, 0x80123450u, 0, kUpdateStart, 0x80123450u, false, 0},
    };
    for (const Row& r : rows) {
        // Every row starts from a fresh machine, since the checks expect exactly one queued update
        // and the first record of a full pool.
        testkit::reset_runtime_state();
        SetUp();
        build(1, 4);
        ASSERT_EQ(alloc(voice(0), 5, 1), 1);
        set_param_time(480);
        set_w(pvoice(0) + kPvoiceStealOffset, 0);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kDriver).arg(1, voice(0)).arg(2, r.arg).arg(3, r.arg2);
        r.op(rdram_, ctx);
        const auto q = queued_on();
        ASSERT_EQ(q.size(), 1u) << r.name;
        EXPECT_EQ(q[0].stage, pvoice(0) + kPvoiceEnvMixer) << r.name;
        // The pool hands out its highest record first, so with four records the update is number
        // 3.
        EXPECT_EQ(q[0].update, updates_base(1) + 28 * 3) << r.name;
        EXPECT_EQ(h(q[0].update + kUpdateType), r.type) << r.name;
        EXPECT_EQ(sw32(q[0].update + kUpdateDelta), 480) << r.name;
        EXPECT_EQ(w(q[0].update + kUpdateNext), 0u) << r.name;
        EXPECT_EQ(w(q[0].update + kUpdateData), r.data) << r.name;
        if (r.check_more) {
            EXPECT_EQ(sw32(q[0].update + kUpdateMore), r.more) << r.name;
        }
        if (r.type == kUpdateStart) {
            // The unity flag is not an argument of the start; it comes from the client voice,
            // where the allocation with unity 1 stored it.
            EXPECT_EQ(h(q[0].update + kUpdateUnity), 1) << r.name;
        }
    }
    // Stop carries only its type and time.
    testkit::reset_runtime_state();
    SetUp();
    build(1, 4);
    ASSERT_EQ(alloc(voice(0), 5), 1);
    call(synth_stop_voice, {kDriver, voice(0)});
    ASSERT_EQ(queued_on().size(), 1u);
    EXPECT_EQ(h(queued_on()[0].update + kUpdateType), kUpdateStop);
}

// The start with parameters, as the players' note on calls it: one update with the sound's
// wave table, pitch, volume, pan, send and ramp, due at the update time plus the voice's
// start offset.
TEST_F(VoicesTest, StartWithParametersFillsOneUpdate) {
    struct Row {
        const char* name;
        bool taken_over, no_voice;
        uint32_t volume, pan, fx, ramp;
        int32_t want_volume, want_ramp;
    };
    // Volume 65537 is 0x10001 and keeps 1, while 0x18000 keeps 0x8000, which reads as -32768. Pan
    // and send keep their low byte, so 0x140 becomes 0x40. Ramps are converted from microseconds:
    // 10000 gives 208 samples and 1000 gives 16.
    const Row rows[] = {
        {"fresh voice", false, false, 0x6000u, 0x40u, 0x10u, 10000, 0x6000, 208},
        {"taken over", true, false, 0x6000u, 0x40u, 0x10u, 10000, 0x6000, 208},  // 512 samples later
        {"low 16 bits", false, false, 65537u, 0x140u, 0x17Fu, 0, 1, 0},
        {"negative volume", false, false, 0x18000u, 0x7Fu, 0u, 1000, -32768, 16},
        {"no physical voice", false, true, 0x6000u, 0x40u, 0x10u, 10000, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testkit::reset_runtime_state();
        SetUp();
        build(1, 8);
        ASSERT_EQ(alloc(voice(0), 5, 1), 1);
        uint32_t v = voice(0);
        set_param_time(480);
        if (r.taken_over) {
            // With one physical voice and equal priorities the second client must take over the
            // first one's, which gives it the 512-sample start offset.
            ASSERT_EQ(alloc(voice(1), 5, 1), 1);
            v = voice(1);
            ASSERT_EQ(sw32(held(v) + kPvoiceStealOffset), 512);
        }
        if (r.no_voice) set_w(v + kVoicePvoice, 0);
        // Counted after the allocations, because a takeover has already queued its fade and stop
        // and used two records for them.
        const std::size_t before = queued_on().size();
        const uint32_t pool = free_update_count();
        call(synth_start_voice_params, {kDriver, v, 0x80123450u, 0x3FC00000u, r.volume, r.pan, r.fx, r.ramp});
        const auto q = queued_on();
        if (r.no_voice) {
            EXPECT_EQ(q.size(), before);
            EXPECT_EQ(free_update_count(), pool) << "no record is taken";
            continue;
        }
        ASSERT_EQ(q.size(), before + 1);
        const uint32_t u = q.back().update;
        EXPECT_EQ(q.back().stage, held(v) + kPvoiceEnvMixer);
        EXPECT_EQ(free_update_count(), pool - 1);
        EXPECT_EQ(w(u + kUpdateNext), 0u);
        // The steal offset is added to the update time, so the taken over voice starts at 480 +
        // 512 = 992.
        EXPECT_EQ(sw32(u + kUpdateDelta), r.taken_over ? 480 + 512 : 480);
        EXPECT_EQ(h(u + kUpdateType), kUpdateStartParams);
        EXPECT_EQ(h(u + kUpdateUnity), 1);
        EXPECT_EQ(w(u + kUpdateData), 0x3FC00000u);
        // The start parameters are packed behind the pitch: volume as a halfword, pan and send as
        // single bytes, then the ramp and the wave table as words. The last word ends at 0x1C, the
        // full 28 bytes of a record.
        EXPECT_EQ(h(u + 0x10), r.want_volume);
        EXPECT_EQ(b(u + 0x12), r.pan & 0xFFu);
        EXPECT_EQ(b(u + 0x13), r.fx & 0xFFu);
        EXPECT_EQ(sw32(u + 0x14), r.want_ramp);
        EXPECT_EQ(w(u + 0x18), 0x80123450u);
    }
}

TEST_F(VoicesTest, FreeingATakenOverVoiceWaitsForTheStage) {
    build(1, 10);
    ASSERT_EQ(alloc(voice(0), 1), 1);
    set_param_time(64);
    ASSERT_EQ(alloc(voice(1), 1), 1);  // takes it over
    const uint32_t pv = held(voice(1));
    call(synth_free_voice, {kDriver, voice(1)});
    // The client is detached at once, but the physical voice still has its fade and stop ahead.
    // The free therefore travels as an update due with the end of the offset, 64 + 512 = 576, and
    // names the physical voice in its data.
    EXPECT_EQ(held(voice(1)), 0u);
    const auto q = queued_on();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(h(q[2].update + kUpdateType), kUpdateFree);
    EXPECT_EQ(sw32(q[2].update + kUpdateDelta), 64 + 512);
    EXPECT_EQ(w(q[2].update + kUpdateData), pv);
    EXPECT_EQ(list(kDriver + kDriverAllocatedVoices), (std::vector<uint32_t>{pv}));  // not yet released
}

TEST_F(VoicesTest, AnEmptyPoolDropsUpdatesAndKeepsATakenOverVoice) {
    build(1, 2);
    ASSERT_EQ(alloc(voice(0), 1), 1);
    drain_pool();
    // The takeover itself does not depend on the pool: without records for the fade and stop it
    // still succeeds and still sets the 512-sample offset.
    ASSERT_EQ(alloc(voice(1), 1), 1);  // takeover without fade or stop
    EXPECT_TRUE(queued_on().empty());
    EXPECT_EQ(sw32(held(voice(1)) + kPvoiceStealOffset), 512);
    call(synth_set_volume, {kDriver, voice(1), 100, 0});
    EXPECT_TRUE(queued_on().empty());
    const uint32_t pv = held(voice(1));
    call(synth_free_voice, {kDriver, voice(1)});
    // Freeing a taken over voice needs an update record. With none to be had the link stays, so
    // the client goes on owning the physical voice instead of leaving it allocated without an
    // owner.
    EXPECT_EQ(held(voice(1)), pv);  // kept: no record for the free update
}

TEST_F(VoicesTest, PriorityIsStoredAndPostsNothing) {
    build(1, 2);
    // Runs with a null driver and a client voice that was never allocated: the routine needs
    // neither to store the low 16 bits, 0x2345 of 0x12345.
    call(synth_set_priority, {0, voice(0), 0x12345});
    EXPECT_EQ(h(voice(0) + kVoicePriority), 0x2345);
    EXPECT_TRUE(queued_on().empty());
}

}  // namespace
}  // namespace synthtest
