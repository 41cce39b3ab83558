// The game's sound from start-up to the shell: `audio_init` runs on a game thread over the
// kit's small audio cartridge (a music bank with one ADPCM instrument, a sequence bank whose
// tune 17 is a short song, an empty sound bank), the resident constants and the microcode's
// data segment planted in RAM. Retraces reach the audio thread through the real scheduler's
// client queue, the audio tasks run on the SP Task Thread with the translated microcode and
// the finished buffers reach the sample callback. The main thread stops and restarts the
// music on given retraces; a state saved while the audio thread waits for a retrace
// restores with the same later samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "dedara/os_replacements.h"
#include "dedara/rom.h"
#include "n64os/messages.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"
#include "rsp/audio_microcode.h"
#include "savestate/requests.h"
#include "safe_point_probe.h"
#include "scheduler_game.h"
#include "testkit/audio_cartridge.h"
#include "testkit/game_cartridge.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"
#include "translated/audio/sound.h"
#include "translated/boot/routines.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace {

using namespace scheduler_game;
using namespace bmk::translated::audio_ram;
namespace savestate = bmk::savestate;
namespace os_vram = bmk::translated::os_vram;

// The sound-effect player's record, whose address the resident data holds.
constexpr uint32_t kSoundPlayerRecord = 0x80231200u;
// The scenario on the main thread and the words it reads.
constexpr uint32_t kAudioScenario = 0x8000FE00u;
constexpr uint32_t kRetraceCount = 0x80231100u;  // retraces the main thread took
constexpr uint32_t kStopAt = 0x80231104u;        // music_stop at this retrace (0 = never)
constexpr uint32_t kRestartAt = 0x80231108u;     // music_change(17) and music_play at this retrace
// Up to four sounds of the sound bank: {retrace (0 = none), sound number} at kSounds + 8 x i.
constexpr uint32_t kSounds = 0x8023110Cu;
constexpr uint32_t kMusicPlay = 0x8002A718u;
constexpr uint32_t kMusicChange = 0x8002A790u;
constexpr uint32_t kAudioInit = 0x8002A380u;

// Shell side: the buffers that reach the sample callback, and a queue that always holds
// 188 frames, so that every audio frame is 368 samples long.
std::mutex g_mutex;
std::vector<std::vector<int16_t>> g_buffers;
void capture(const int16_t* samples, std::size_t count) {
    std::vector<int16_t> b(count);
    // Host word order: the two halves of each 32-bit word are swapped.
    for (std::size_t i = 0; i < count; ++i) b[i] = samples[i ^ 1u];
    std::lock_guard lock(g_mutex);
    g_buffers.push_back(std::move(b));
}
uint32_t fixed_queue() { return 188; }
std::vector<std::vector<int16_t>> buffers() {
    std::lock_guard lock(g_mutex);
    return g_buffers;
}

n64os::RspMicrocodeFn microcode(const n64os::OSTask& task) {
    return task.type == 2 && (task.ucode & 0x1FFFFFFFu) == 0x43AD0u ? &bmk::rsp::aspMain : nullptr;
}

// Word `field` of the sound entry whose index the scenario keeps at sp+20.
uint32_t sound_entry(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return dedara::lwu(rdram, sx(kSounds + 8 * dedara::lwu(rdram, ctx->sp + 20) + field));
}

// audio_init, music_play, then one pass per retrace of the main loop's queue.
void audio_scenario(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FE00, 0x8000FE02, 0x8000FE0A, 0x8000FE12, 0x8000FE1A, 0x8000FE22, 0x8000FE2A, 0x8000FE32);
    ctx->sp -= 32;
    DEDARA_CALL_VRAM(0x8000FE02, kAudioInit);
    DEDARA_CALL_VRAM(0x8000FE0A, kMusicPlay);
    for (;;) {
        ctx->a0 = sx(kFrameQueue);
        ctx->a1 = ctx->sp + 16;
        ctx->a2 = os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x8000FE12, os_vram::kMesgRecv);
        if (dedara::lh(rdram, dedara::lw(rdram, ctx->sp + 16)) != 1) continue;
        dedara::sw(rdram, sx(kRetraceCount), dedara::lwu(rdram, sx(kRetraceCount)) + 1);
        if (dedara::lwu(rdram, sx(kRetraceCount)) == dedara::lwu(rdram, sx(kStopAt))) {
            DEDARA_CALL_VRAM(0x8000FE1A, kMusicStop);
        }
        if (dedara::lwu(rdram, sx(kRetraceCount)) == dedara::lwu(rdram, sx(kRestartAt))) {
            ctx->a0 = 17;
            DEDARA_CALL_VRAM(0x8000FE22, kMusicChange);
            DEDARA_CALL_VRAM(0x8000FE2A, kMusicPlay);
        }
        for (dedara::sw(rdram, ctx->sp + 20, 0); dedara::lwu(rdram, ctx->sp + 20) < 4;
             dedara::sw(rdram, ctx->sp + 20, dedara::lwu(rdram, ctx->sp + 20) + 1)) {
            if (dedara::lwu(rdram, sx(kRetraceCount)) != sound_entry(rdram, ctx, 0)) continue;
            ctx->a0 = sx(dedara::lwu(rdram, sx(bmk::translated::mainloop::kSoundBankPtr)));
            ctx->a1 = sx(sound_entry(rdram, ctx, 4));
            ctx->a2 = 0;
            DEDARA_CALL_VRAM(0x8000FE32, bmk::translated::mainloop::callee::kSoundPlay);
        }
    }
}

class AudioGameTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        {
            std::lock_guard lock(g_mutex);
            g_buffers.clear();
        }
        // The resident code's routines, where the audio driver and library live, but for
        // the addresses of the kit's game and this test's scenario.
        const uint32_t kit_entries[] = {kGameMain, kMainLoop, kLoader, kAudioMain, 0x8000FD00u, kAudioScenario};
        for (const auto& f : dedara::registered_functions()) {
            if (f.section != bmk::translated::kSectionResident) continue;
            if (std::find(std::begin(kit_entries), std::end(kit_entries), f.vram) != std::end(kit_entries)) continue;
            dedara::register_function_address(f.vram, f.func);
        }
        n64os::set_rsp_microcode_lookup(&microcode);
        dedara::set_audio_callbacks({&capture, &fixed_queue, nullptr});
        dedara::register_function_address(kAudioScenario, &audio_scenario);
        savestate::reset_save_state_requests_for_tests();
        safe_point_probe::install();
        dir = std::filesystem::temp_directory_path() / ("bmk_audio_state_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        savestate::set_states_folder(dir);
        // Tune 17: a note of 96 ticks after 24 ticks of silence.
        testkit::CseqTrack t;
        t.delta(24).note(0, 60, 100, 96).delta(400).end();
        testkit::AudioCartridge cart = testkit::AudioCartridge::build({t});
        song = cart.song;
        wave = cart.decoded;
        dedara::set_rom(std::move(cart.rom));
        testkit::AudioCartridge::plant_resident_data(rdram_);
        dedara::sw(rdram_, sx(bmk::translated::sound_ram::kSoundPlayerPtr), kSoundPlayerRecord);
    }
    void TearDown() override {
        SchedulerGameTest::TearDown();
        dedara::set_audio_callbacks({nullptr, nullptr, nullptr});
        savestate::reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
    }

    // One retrace: the frame hands its buffer two frames late, and the frame is over once
    // the audio thread, with its frame counted, waits for its next retrace: its task has
    // been sent (the scheduler starts it at the next retrace) and the previous task's
    // completion has passed the scheduler. RAM is read in the OS layer's turn.
    void retrace() {
        const uint32_t counter = static_cast<uint32_t>(in_turn([&]() -> uint64_t { return word(kAudioFrameCounter); }));
        ++frames_run;
        next_retrace();
        frame_over(counter + 1);
    }
    void frame_over(uint32_t counter) {
        const size_t expected = frames_run >= 2 ? static_cast<size_t>(frames_run - 2) + handed_before : handed_before;
        ASSERT_TRUE(testkit::eventually([&] { return buffers().size() >= expected; })) << frames_run;
        ASSERT_TRUE(testkit::eventually([&] {
            return settled() &&
                   in_turn([&]() -> uint64_t { return word(kAudioFrameCounter) == counter && audio_thread_waits(); }) == 1;
        })) << frames_run << ": " << audio_thread_state();
    }
    void run_frames(int n) {
        for (int i = 0; i < n; ++i) retrace();
    }
    void wait_for_retrace_wait() {
        ASSERT_TRUE(testkit::eventually(
            [&] { return settled() && in_turn([&]() -> uint64_t { return audio_thread_waits(); }) == 1; }))
            << audio_thread_state();
    }
    int frames_run = 0;        // frames since the start of the count
    size_t handed_before = 0;  // buffers handed before the count started

    // In the OS layer's turn only.
    bool audio_thread_waits() const {
        for (auto* c : n64os::copy_thread_list()) {
            if (c->thread == kAudioThread) {
                return c->blocked.load() == 1 && n64os::thread_record(rdram_, kAudioThread)->queue == kAudioFrameQueue &&
                       n64os::mesg_queue(rdram_, kAudioFrameQueue)->valid_count == 0;
            }
        }
        return false;
    }
    std::string audio_thread_state() {
        std::string text = "no audio thread";
        in_turn([&]() -> uint64_t {
            for (auto* c : n64os::copy_thread_list()) {
                if (c->thread != kAudioThread) continue;
                char line[256];
                std::snprintf(line, sizeof line,
                              "blocked %d, queue %08X, frame queue holds %d, replies %d, tasks queued %d, frame %u",
                              c->blocked.load(), n64os::thread_record(rdram_, kAudioThread)->queue,
                              static_cast<int>(n64os::mesg_queue(rdram_, kAudioFrameQueue)->valid_count),
                              static_cast<int>(
                                  n64os::mesg_queue(rdram_, bmk::translated::audio_ram::kAudioReplyQueue)->valid_count),
                              static_cast<int>(n64os::mesg_queue(rdram_, 0x8000CF58u)->valid_count),
                              word(kAudioFrameCounter));
                text = line;
            }
            return 0;
        });
        return text;
    }
    static int64_t in_turn(std::function<uint64_t()> read) { return safe_point_probe::in_turn(std::move(read)); }

    std::filesystem::path dir;
    std::vector<uint8_t> song;
    std::vector<int32_t> wave;
};

bool silent(const std::vector<int16_t>& b) {
    for (int16_t s : b) {
        if (s != 0) return false;
    }
    return true;
}

TEST_F(AudioGameTest, TunePlaysStopsRestartsAndRestoresFromAState) {
    dedara::sw(rdram_, sx(kStopAt), 30);
    dedara::sw(rdram_, sx(kRestartAt), 50);
    boot(kAudioScenario, false);
    // Start-up: thread 4 at priority 12 waits for its first retrace; tune 17 is in buffer 1.
    wait_for_retrace_wait();
    EXPECT_EQ(in_turn([&]() -> uint64_t { return n64os::thread_record(rdram_, kAudioThread)->id; }), 4);
    EXPECT_EQ(in_turn([&]() -> uint64_t { return n64os::thread_record(rdram_, kAudioThread)->priority; }), 12);
    EXPECT_EQ(in_turn([&]() -> uint64_t { return word(kSynthDriverPointer); }), static_cast<int64_t>(kGameSynthDriver));
    // The sound-effect player is set up with the game's configuration and is the
    // synthesizer's clients.
    {
        namespace snd = bmk::translated::sound_ram;
        EXPECT_EQ(in_turn([&]() -> uint64_t {
                      uint32_t p = word(kGameSynthDriver + kDriverPlayers);
                      for (int i = 0; p != 0 && p != kSoundPlayerRecord && i < 16; ++i) p = word(p + kPlayerNext);
                      return p == kSoundPlayerRecord ? 1 : 0;
                  }),
                  1);
        EXPECT_EQ(in_turn([&]() -> uint64_t { return word(kSoundPlayerRecord + snd::kSpVoicedLimit); }), 6);
        EXPECT_EQ(in_turn([&]() -> uint64_t {
                      return word(snd::kSoundFreeHead) == word(kSoundPlayerRecord + snd::kSpObjects) ? 1 : 0;
                  }),
                  1);
    }
    EXPECT_EQ(in_turn([&]() -> uint64_t {
                  const uint32_t buffer1 = word(kMusicSeqBuffers);
                  for (uint32_t i = 0; i < song.size(); ++i) {
                      if (byte(buffer1 + i) != song[i]) return 0;
                  }
                  return 1;
              }),
              1);
    EXPECT_TRUE(buffers().empty());

    start_retraces();
    frames_run = 1;
    frame_over(1);
    run_frames(29);
    // 30 frames ran; the buffers of the first 28 have reached the callback, each 368
    // stereo samples. The note starts after 24 ticks (125 ms, frame 8 and on).
    auto got = buffers();
    ASSERT_EQ(got.size(), 28u);
    for (const auto& b : got) ASSERT_EQ(b.size(), 2u * 368u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(silent(got[static_cast<size_t>(i)])) << i;
    int sounding = 0;
    for (size_t i = 8; i < got.size(); ++i) sounding += silent(got[i]) ? 0 : 1;
    EXPECT_GE(sounding, 15);

    // Retrace 30: the main thread stops the music; the voice fades and the output falls
    // silent for good.
    run_frames(20);
    got = buffers();
    ASSERT_EQ(got.size(), 48u);
    for (size_t i = 40; i < 48; ++i) EXPECT_TRUE(silent(got[i])) << i;

    // Retrace 50: the same tune again (no cartridge read), handed over and played.
    run_frames(20);
    got = buffers();
    ASSERT_EQ(got.size(), 68u);
    sounding = 0;
    for (size_t i = 50; i < 68; ++i) sounding += silent(got[i]) ? 0 : 1;
    EXPECT_GE(sounding, 8);
    // The replay repeats the first play's samples, from the first sounding frame on.
    size_t first1 = 0, first2 = 48;
    while (first1 < 28 && silent(got[first1])) ++first1;
    while (first2 < 68 && silent(got[first2])) ++first2;
    ASSERT_LT(first2 + 8, got.size());
    // The tune starts from its beginning again: the play is carried out in frame 51 (its
    // buffer is the 51st), and as many silent frames lead into the note as at the start,
    // give or take the frame in which the note's sample time falls.
    EXPECT_GE(first2, 50 + first1);
    EXPECT_LE(first2, 50 + first1 + 1);

    // A state saved while the audio thread waits for its retrace: the next frames again
    // after the load give the same samples.
    wait_for_retrace_wait();
    const auto path = dir / "audio.bmkstate";
    {
        const bmk::SaveStateResult r = safe_point_probe::save(path);
        ASSERT_TRUE(r.ok) << r.message;
    }
    run_frames(12);
    got = buffers();
    const std::vector<std::vector<int16_t>> after_save(got.begin() + 68, got.end());
    ASSERT_EQ(after_save.size(), 12u);
    {
        const bmk::SaveStateResult r = safe_point_probe::load(path);
        ASSERT_TRUE(r.ok) << r.message;
    }
    wait_for_retrace_wait();
    // Every frame after the load hands a buffer at once.
    handed_before = buffers().size();
    ASSERT_EQ(handed_before, 80u);
    frames_run = 2;
    run_frames(12);
    got = buffers();
    const std::vector<std::vector<int16_t>> after_load(got.begin() + 80, got.end());
    ASSERT_EQ(after_load.size(), 12u);
    EXPECT_TRUE(after_load == after_save);
    int loud = 0;
    for (const auto& b : after_load) loud += silent(b) ? 0 : 1;
    EXPECT_GT(loud, 0);
}

// A model of one voice's road to the output, written from the formulas of the stages and
// the microcode, for the kit's instrument played at its base key.
namespace model {

int32_t clamp16(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, -32768, 32767)); }
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
// Rounded Q15 product of two halfwords.
int32_t frac_mul(int32_t a, int32_t b) { return clamp16(floor_div(2 * int64_t{a} * b + 32768, 65536)); }
// A mix step: the old sample scaled by K (0x7FFF in the kit's segment), plus the input by a Q15 gain.
int32_t mix(int32_t old, int32_t gain, int32_t in) {
    return clamp16(floor_div(2 * int64_t{old} * 0x7FFF + 32768 + 2 * int64_t{gain} * in, 65536));
}
// A note's volume word: envelope level, velocity, tremolo (127 without one), then the
// player's, sound's and channel's volumes.
int32_t voice_volume(uint32_t env, uint32_t velocity, uint32_t player, uint32_t sound, uint32_t channel) {
    const uint32_t g = (env * (velocity * 127u)) >> 6;
    const int32_t s = static_cast<int32_t>(player * (sound * channel)) >> 14;
    return static_cast<int16_t>((g * static_cast<uint32_t>(s)) >> 15);
}
// The envelope's target on one side: the squared volume, scaled by the side's pan gain.
int32_t side_target(int32_t volume, int32_t pan_gain) {
    const int32_t level = static_cast<int16_t>((volume * volume) >> 15);
    return (level * pan_gain) >> 15;
}
int32_t pan_gain(int32_t i) { return 20000 + 50 * i; }  // the kit's pan table
// One output sample for an input sample at a side's level: the voice's dry send into the
// cleared main buffer, then the main bus's mix of the aux buffer, silent here (the game's
// effect has no delay lines), with gain 0x7FFF.
int32_t output(int32_t in, int32_t target) {
    const int32_t dry = mix(0, frac_mul(target, pan_gain(0)), in);
    return mix(dry, 0x7FFF, 0);
}

}  // namespace model

// The samples at the shell equal the model: the ADPCM wave as decoded, resampled at unity
// pitch (a four-sample window whose second sample the coefficient row of fraction 0 takes
// with 0x7FFF: three samples of delay behind zero history), and mixed at the envelope's
// levels with the pan law and the dry gain of effects send 0. Exact once the envelope holds
// its decay level; while it ramps, every sample lies between silence and the attack level.
TEST_F(AudioGameTest, SamplesFollowAModelOfDecodeResampleEnvelopeAndBuses) {
    // Resample rows for which the stage's pitch field 0x8000 is a step of one sample.
    testkit::AudioSegment::predictable()
        .row(bmk::rsp::kResampleRow40, {2, 4, 6, 8, 10, 12, 14, 16})
        .store(rdram_, kAudioMicrocodeData);
    boot(kAudioScenario, false);
    wait_for_retrace_wait();
    start_retraces();
    frames_run = 1;
    frame_over(1);
    run_frames(35);
    std::vector<int32_t> left, right;
    for (const auto& b : buffers()) {
        for (size_t i = 0; i < b.size(); i += 2) {
            left.push_back(b[i]);
            right.push_back(b[i + 1]);
        }
    }
    ASSERT_EQ(left.size(), 34u * 368u);

    // Channel and sound at pan 64: left gain entry 64, right entry 63. Player volume 0x7FFF
    // (music_play at scale 1.0), sound and channel (from the instrument) 127, velocity 100;
    // attack level 127, decay level 100.
    const int32_t attack_l = model::side_target(model::voice_volume(127, 100, 0x7FFF, 127, 127), model::pan_gain(64));
    const int32_t decay_l = model::side_target(model::voice_volume(100, 100, 0x7FFF, 127, 127), model::pan_gain(64));
    const int32_t decay_r = model::side_target(model::voice_volume(100, 100, 0x7FFF, 127, 127), model::pan_gain(63));
    const int32_t attack_r = model::side_target(model::voice_volume(127, 100, 0x7FFF, 127, 127), model::pan_gain(63));
    ASSERT_GT(attack_l, decay_l);

    // The voice starts at sample 2752: the note is due 24 ticks in (125 ms, 2756 samples at
    // 22050 Hz), where the player is the frame's first client, and the synthesizer stamps
    // the updates of that call with its time rounded down to a multiple of 16. The voice's
    // input there is the wave's first sample, three samples of delay on.
    constexpr int64_t start = 2752;
    auto wave_at = [&](int64_t t) -> int32_t {
        const int64_t k = t - 3;
        return k >= 0 && k < static_cast<int64_t>(wave.size()) ? wave[static_cast<size_t>(k)] : 0;
    };
    // Attack (208 samples) and decay (432) ramps, with room for a ramp that arrives late.
    constexpr int64_t kSteady = 2 * (208 + 432);
    for (size_t i = 0; i < left.size(); ++i) {
        const int64_t t = static_cast<int64_t>(i) - start;
        if (t < 0 || t >= static_cast<int64_t>(wave.size()) + 3) {
            // Before the note and after the wave's last sample: silence.
            ASSERT_EQ(left[i], 0) << i;
            ASSERT_EQ(right[i], 0) << i;
        } else if (t < kSteady) {
            // Ramping: between silence and the attack level, within the rounding of a step.
            const int32_t in = wave_at(t);
            const int32_t hi_l = model::output(in, attack_l), hi_r = model::output(in, attack_r);
            ASSERT_LE(std::abs(left[i]), std::abs(hi_l) + 1) << t;
            ASSERT_LE(std::abs(right[i]), std::abs(hi_r) + 1) << t;
            ASSERT_TRUE(left[i] == 0 || (left[i] > 0) == (in > 0)) << t;
        } else {
            // Held at the decay level: exact.
            ASSERT_EQ(left[i], model::output(wave_at(t), decay_l)) << t;
            ASSERT_EQ(right[i], model::output(wave_at(t), decay_r)) << t;
        }
    }
    // The ramps do move: the attack passes the decay level before falling back to it.
    int32_t peak = 0, peak_in = 0;
    for (int64_t t = 0; t < kSteady; ++t) {
        if (std::abs(left[static_cast<size_t>(start + t)]) > peak) {
            peak = std::abs(left[static_cast<size_t>(start + t)]);
            peak_in = wave_at(t);
        }
    }
    EXPECT_GT(peak, std::abs(model::output(peak_in, decay_l)));
}

// The whole game's audio banks, as the program's cartridge carries them, through the same
// driver, players, synthesizer, microcode and output.
class GameBanksTest : public AudioGameTest {
protected:
    void SetUp() override {
        AudioGameTest::SetUp();
        std::vector<uint8_t> rom(0x1000, 0);
        const std::vector<uint8_t> banks = testkit::game_cartridge::audio_banks();
        rom.insert(rom.end(), banks.begin(), banks.end());
        dedara::set_rom(std::move(rom));
    }
    void play_sound(uint32_t slot, uint32_t retrace, uint32_t number) {
        dedara::sw(rdram_, sx(kSounds + 8 * slot), retrace);
        dedara::sw(rdram_, sx(kSounds + 8 * slot + 4), number);
    }
    void run_from_boot(int frames) {
        boot(kAudioScenario, false);
        wait_for_retrace_wait();
        start_retraces();
        frames_run = 1;
        frame_over(1);
        run_frames(frames - 1);
    }
    // How many of the handed buffers [from, to) carry sound.
    static int sounding(const std::vector<std::vector<int16_t>>& got, size_t from, size_t to) {
        int n = 0;
        for (size_t i = from; i < to && i < got.size(); ++i) n += silent(got[i]) ? 0 : 1;
        return n;
    }
};

// The title's tune, started by the driver's start-up and music_play, sounds for as long as it
// plays: every half second of the first four carries sound.
TEST_F(GameBanksTest, TheTitleTuneSoundsForAsLongAsItPlays) {
    run_from_boot(242);
    const auto got = buffers();
    ASSERT_EQ(got.size(), 240u);
    for (size_t from = 0; from < 240; from += 30) EXPECT_GT(sounding(got, from, from + 30), 0) << from;
}

// Every sound the main loop plays (numbers below 430; the fight asks for 373) is a short
// tone: with the music stopped, each starts within a few frames of its request and is over
// within half a second, and none comes back in the seconds after.
TEST_F(GameBanksTest, EverySoundTheMainLoopPlaysIsAShortToneThatStartsAtOnce) {
    dedara::sw(rdram_, sx(kStopAt), 2);
    const uint32_t numbers[] = {1, 373, 429, 200};
    for (uint32_t i = 0; i < 4; ++i) play_sound(i, 40 + 40 * i, numbers[i]);
    run_from_boot(330);
    const auto got = buffers();
    ASSERT_EQ(got.size(), 328u);
    // The music's last note is released long before the first sound.
    EXPECT_EQ(sounding(got, 20, 38), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        const size_t at = 40 + 40 * i;  // the request's retrace, as a buffer index
        EXPECT_GE(sounding(got, at - 2, at + 8), 4) << numbers[i];
        EXPECT_EQ(sounding(got, at + 30, at + 38), 0) << numbers[i];
    }
    EXPECT_EQ(sounding(got, 190, 328), 0);
}

}  // namespace
