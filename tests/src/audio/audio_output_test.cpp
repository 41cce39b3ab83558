#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "../window/shell_test_support.h"
#include "audio/audio_output.h"
#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "testkit/temp_dir.h"
#include "window/window_state.h"

// SDL_OpenAudioDevice is taken from the SDL library at run time; this definition records
// what the shell asks for and then opens the device as asked.
struct AudioOpenRecord {
    int calls = 0;
    bool named = false;
    int capture = -1;
    SDL_AudioSpec wanted{};
    int allowed_changes = -1;
};
AudioOpenRecord g_audio_open;

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    ++g_audio_open.calls;
    g_audio_open.named = device != nullptr;
    g_audio_open.capture = iscapture;
    if (desired) g_audio_open.wanted = *desired;
    g_audio_open.allowed_changes = allowed_changes;
    return real(device, iscapture, desired, obtained, allowed_changes);
}

// SDL_GetDefaultAudioInfo likewise: the real one unless a test has it answer for a device.
struct DefaultAudioInfoStandIn {
    bool active = false;
    int result = 0;
    const char* name = nullptr;  // handed out as an SDL allocation, which the shell frees
    int freq = 0;
    Uint8 channels = 0;
};
DefaultAudioInfoStandIn g_default_info;

extern "C" int SDL_GetDefaultAudioInfo(char** name, SDL_AudioSpec* spec, int iscapture) {
    using Info = int (*)(char**, SDL_AudioSpec*, int);
    static const auto real = reinterpret_cast<Info>(dlsym(RTLD_NEXT, "SDL_GetDefaultAudioInfo"));
    if (!g_default_info.active) return real(name, spec, iscapture);
    *name = g_default_info.name ? SDL_strdup(g_default_info.name) : nullptr;
    spec->freq = g_default_info.freq;
    spec->channels = g_default_info.channels;
    return g_default_info.result;
}

// SDL's list of output devices likewise: the real one unless a test gives a list (-1: SDL
// lists none; a null entry: a device SDL has no name for).
struct DeviceListStandIn {
    bool active = false;
    int count = 0;
    std::vector<const char*> names;
};
DeviceListStandIn g_device_list;

extern "C" int SDL_GetNumAudioDevices(int iscapture) {
    using Count = int (*)(int);
    static const auto real = reinterpret_cast<Count>(dlsym(RTLD_NEXT, "SDL_GetNumAudioDevices"));
    return g_device_list.active && iscapture == 0 ? g_device_list.count : real(iscapture);
}

extern "C" const char* SDL_GetAudioDeviceName(int index, int iscapture) {
    using Name = const char* (*)(int, int);
    static const auto real = reinterpret_cast<Name>(dlsym(RTLD_NEXT, "SDL_GetAudioDeviceName"));
    if (!g_device_list.active || iscapture != 0) return real(index, iscapture);
    return index >= 0 && static_cast<size_t>(index) < g_device_list.names.size() ? g_device_list.names[size_t(index)]
                                                                                  : nullptr;
}

// SDL_QueueAudio likewise: while a test records, every queued byte is kept as floats.
struct QueuedAudioRecord {
    bool active = false;
    std::vector<std::vector<float>> calls;
};
QueuedAudioRecord g_queued;

extern "C" int SDL_QueueAudio(SDL_AudioDeviceID device, const void* data, Uint32 len) {
    using Queue = int (*)(SDL_AudioDeviceID, const void*, Uint32);
    static const auto real = reinterpret_cast<Queue>(dlsym(RTLD_NEXT, "SDL_QueueAudio"));
    if (g_queued.active) {
        std::vector<float> floats(len / sizeof(float));
        std::memcpy(floats.data(), data, floats.size() * sizeof(float));
        g_queued.calls.push_back(std::move(floats));
    }
    return real(device, data, len);
}

namespace bmk {
namespace {

using test::read_file;

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}
uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

// A buffer of `frames` stereo frames in console order (right, left in host order).
std::vector<int16_t> game_buffer(size_t frames, int16_t left, int16_t right) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t k = 0; k < frames; ++k) {
        samples[2 * k] = right;
        samples[2 * k + 1] = left;
    }
    return samples;
}

// The first buffers a process hands over start the dump, at the input rate of the time:
// a death test re-runs this test alone in a new process, where the audio state is new and
// no test has reset it.
TEST(AudioFirstBuffersTest, StartTheDumpAtTheInputRateOfTheirProcess) {
    EXPECT_EXIT(
        {
            testkit::TempDir dir;
            const auto dump = dir.path() / "dump.wav";
            set_environment_for_tests({{"BMK_AUDIO_DUMP", dump.string()}});
            set_startup_options({.speed_multiplier = 2});  // no device is needed
            set_audio_frequency(32000);
            const auto buffer = game_buffer(100, 1, 2);
            queue_audio_samples(buffer.data(), buffer.size());
            set_audio_frequency(22050);  // the dump keeps the rate it started with
            queue_audio_samples(buffer.data(), buffer.size());
            const std::string bytes = read_file(dump);
            const bool ok = bytes.size() == 44u + 800u && le32(bytes, 24) == 32000u && le32(bytes, 28) == 128000u &&
                            le32(bytes, 40) == 800u;
            std::fprintf(stderr, "<dump %s>\n", ok ? "right" : "wrong");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "^\\[bmk\\] audio set_frequency\\(32000\\)\n\\[bmk\\] audio set_frequency\\(22050\\)\n<dump right>\n$");
}

TEST(WavHeader, LayoutOfTheDumpHeader) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("0123456789", file);
    write_wav_header(file, 32000, 1000);
    EXPECT_EQ(std::ftell(file), 44) << "back at the end";
    std::rewind(file);
    std::string bytes(44, '\0');
    ASSERT_EQ(std::fread(bytes.data(), 1, 44, file), 44u);
    std::fclose(file);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), 4036u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1);
    EXPECT_EQ(le16(bytes, 22), 2);
    EXPECT_EQ(le32(bytes, 24), 32000u);
    EXPECT_EQ(le32(bytes, 28), 128000u);
    EXPECT_EQ(le16(bytes, 32), 4);
    EXPECT_EQ(le16(bytes, 34), 16);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(le32(bytes, 40), 4000u);
}

TEST(AudioLatency, BacklogStepsAreTenthsOfASecond) {
    struct Case {
        uint32_t queued;
        uint32_t rate;
        uint32_t steps;
    };
    const Case cases[] = {
        {0, 48000, 0},          {38392, 48000, 0}, {38400, 48000, 1}, {76800, 48000, 2},
        {25600, 32000, 1},      {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(audio_backlog_steps(c.queued, c.rate), c.steps) << c.queued << " bytes at " << c.rate;
    }
}

TEST(AudioLatency, ThinningKeepsEveryNthFrame) {
    std::vector<float> frames(16);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i);
    // 8 frames (64 bytes); one step keeps frames 0, 2, 4, 6.
    std::vector<float> one = frames;
    EXPECT_EQ(thin_audio_frames(one.data(), 64, 1), 32u);
    EXPECT_EQ(std::vector<float>(one.begin(), one.begin() + 8), (std::vector<float>{0, 1, 4, 5, 8, 9, 12, 13}));
    std::vector<float> two = frames;
    EXPECT_EQ(thin_audio_frames(two.data(), 64, 2), 16u);
    EXPECT_EQ(std::vector<float>(two.begin(), two.begin() + 4), (std::vector<float>{0, 1, 8, 9}));
    std::vector<float> none = frames;
    EXPECT_EQ(thin_audio_frames(none.data(), 64, 0), 64u);
    EXPECT_EQ(none, frames);
    // 7 frames halve to 3 whole frames, never to a half frame.
    std::vector<float> odd = frames;
    EXPECT_EQ(thin_audio_frames(odd.data(), 56, 1), 24u);
    EXPECT_EQ(thin_audio_frames(odd.data(), 56, 33), 24u) << "steps count modulo 32";
}

class AudioTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_AUDIO);
    }

    // Opens the device and stops it from playing, so that the queue only grows.
    SDL_AudioDeviceID open_paused() {
        testing::internal::CaptureStderr();
        open_sdl_audio_output();
        open_log = testing::internal::GetCapturedStderr();
        const SDL_AudioDeviceID device = audio_device_status().device;
        SDL_PauseAudioDevice(device, 1);
        SDL_ClearQueuedAudio(device);
        return device;
    }

    static uint32_t queued(SDL_AudioDeviceID device) { return SDL_GetQueuedAudioSize(device); }

    std::string open_log;
};

TEST_F(AudioTest, OpensTheDefaultDeviceAt48kFloatStereo) {
    g_audio_open = {};
    const SDL_AudioDeviceID device = open_paused();
    EXPECT_NE(device, 0u);
    // The default output, asked for 48000 Hz float stereo in buffers of 256 frames, queued
    // (no callback), with no changes allowed: SDL converts to the device itself.
    EXPECT_EQ(g_audio_open.calls, 1);
    EXPECT_FALSE(g_audio_open.named);
    EXPECT_EQ(g_audio_open.capture, 0);
    EXPECT_EQ(g_audio_open.wanted.freq, 48000);
    EXPECT_EQ(g_audio_open.wanted.format, AUDIO_F32SYS);
    EXPECT_EQ(g_audio_open.wanted.channels, 2);
    EXPECT_EQ(g_audio_open.wanted.samples, 256);
    EXPECT_EQ(g_audio_open.wanted.callback, nullptr);
    EXPECT_EQ(g_audio_open.allowed_changes, 0);
    EXPECT_NE(open_log.find("[bmk] audio: driver dummy, default output \"?\" (0 Hz, 0 ch), opened 48000 Hz 2 ch, "),
              std::string::npos)
        << open_log;
    const AudioDeviceStatus status = audio_device_status();
    EXPECT_EQ(status.input_rate, 48000u);
    EXPECT_EQ(status.device, device);
    EXPECT_EQ(status.device_status, SDL_AUDIO_PAUSED);
}

// The log names the default output as SDL describes it; when SDL cannot say, any format it
// wrote on the way is not shown. The opened device (the default) is told by its place in
// SDL's list of outputs, found by the default's name; without that, the list's size alone.
TEST_F(AudioTest, TheOpeningLineShowsTheDefaultOutputAndItsPlaceInTheList) {
    const struct {
        DefaultAudioInfoStandIn info;
        DeviceListStandIn list;
        const char* shown;
    } cases[] = {
        {{true, 0, "Speakers", 44100, 6}, {true, 3, {"HDMI", nullptr, "Speakers"}},
         "default output \"Speakers\" (44100 Hz, 6 ch), opened 48000 Hz 2 ch, output device 3 of 3\n"},
        {{true, 0, "Speakers", 44100, 2}, {true, 2, {"Speakers", "HDMI"}},
         "default output \"Speakers\" (44100 Hz, 2 ch), opened 48000 Hz 2 ch, output device 1 of 2\n"},
        // A name past the count SDL gives is not looked at.
        {{true, 0, "Speakers", 48000, 2}, {true, 1, {"HDMI", "Speakers"}},
         "default output \"Speakers\" (48000 Hz, 2 ch), opened 48000 Hz 2 ch, "
         "the default output (1 output device listed)\n"},
        {{true, 0, nullptr, 32000, 1}, {true, 2, {"HDMI", "Speakers"}},
         "default output \"?\" (32000 Hz, 1 ch), opened 48000 Hz 2 ch, the default output (2 output devices listed)\n"},
        {{true, -1, nullptr, 22050, 4}, {true, 0, {}},
         "default output \"?\" (0 Hz, 0 ch), opened 48000 Hz 2 ch, the default output (0 output devices listed)\n"},
        {{true, 0, "Speakers", 44100, 2}, {true, -1, {"Speakers"}},
         "default output \"Speakers\" (44100 Hz, 2 ch), opened 48000 Hz 2 ch, "
         "the default output (SDL lists no output devices)\n"},
    };
    for (const auto& c : cases) {
        g_default_info = c.info;
        g_device_list = c.list;
        const SDL_AudioDeviceID device = open_paused();
        g_default_info = {};
        g_device_list = {};
        EXPECT_EQ(open_log, std::string("[bmk] audio: driver dummy, ") + c.shown);
        SDL_CloseAudioDevice(device);
    }
}

TEST_F(AudioTest, BuffersAreQueuedWholeAndCounted) {
    const SDL_AudioDeviceID device = open_paused();
    const auto buffer = game_buffer(500, 16384, -8192);
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(queued(device), 500u * 8u) << "at the same rate every input frame gives one output frame";
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(queued(device), 1000u * 8u);

    ActivityCounters& c = activity_counters();
    EXPECT_EQ(c.aibufs.load(), 2u);
    EXPECT_EQ(c.audio_input_samples.load(), 2000u);
    EXPECT_EQ(c.audio_input_peak.load(), 16384u);
    EXPECT_EQ(c.audio_output_peak_milli.load(), 500u);
    EXPECT_EQ(c.audio_output_bytes.load(), 8000u);
}

// At the output rate each buffer's frames go out left first, scaled by the volume: the last
// two frames of the history lead, and the buffer's own last two wait for the next buffer. A
// buffer too small to play leaves the history as it was.
TEST_F(AudioTest, ConsecutiveBuffersJoinWithoutAGap) {
    ShellServices services;
    services.get_volume_settings = [] { return VolumeSettings{50, false}; };
    set_shell_services(services);
    const SDL_AudioDeviceID device = open_paused();
    // Frame k of buffer b: left 1000 b + 10 k + 1, right -(1000 b + 10 k + 2).
    auto buffer = [](int b, size_t frames) {
        std::vector<int16_t> samples(frames * 2);
        for (size_t k = 0; k < frames; ++k) {
            samples[2 * k] = static_cast<int16_t>(-(1000 * b + 10 * int(k) + 2));
            samples[2 * k + 1] = static_cast<int16_t>(1000 * b + 10 * int(k) + 1);
        }
        return samples;
    };
    // Half volume: sample / 65536.
    auto frame = [](int b, int k) {
        return std::vector<float>{float(1000 * b + 10 * k + 1) / 65536.0f, float(-(1000 * b + 10 * k + 2)) / 65536.0f};
    };
    auto frames = [&](std::vector<std::pair<int, int>> list) {
        std::vector<float> out;
        for (auto [b, k] : list) {
            const std::vector<float> f = b < 0 ? std::vector<float>{0.0f, 0.0f} : frame(b, k);
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    };
    g_queued = {.active = true};
    const auto first = buffer(1, 12);
    queue_audio_samples(first.data(), first.size());
    const auto small = buffer(2, 4);
    queue_audio_samples(small.data(), small.size());
    const auto third = buffer(3, 5);
    queue_audio_samples(third.data(), third.size());
    const std::vector<std::vector<float>> calls = g_queued.calls;
    g_queued = {};

    std::vector<std::pair<int, int>> one = {{-1, 0}, {-1, 0}};
    for (int k = 0; k < 10; ++k) one.push_back({1, k});
    const std::vector<std::pair<int, int>> three = {{1, 10}, {1, 11}, {3, 0}, {3, 1}, {3, 2}};
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], frames(one));
    EXPECT_EQ(calls[1], frames(three));
    EXPECT_EQ(queued(device), (12u + 5u) * 8u);
    EXPECT_EQ(activity_counters().audio_output_bytes.load(), (12u + 5u) * 8u);
}

// The output peak is taken over the queued frames only, not the two held for the next
// buffer; a buffer the latency limiter thins to nothing queues nothing at all.
TEST_F(AudioTest, ThePeakAndTheQueueHoldOnlyWhatGoesOut) {
    const SDL_AudioDeviceID device = open_paused();
    auto buffer = game_buffer(10, 1000, -1000);
    for (size_t k = 8; k < 10; ++k) buffer[2 * k] = buffer[2 * k + 1] = 30000;
    g_queued = {.active = true};
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(activity_counters().audio_output_peak_milli.load(), 30u);  // 1000 / 32768
    EXPECT_EQ(g_queued.calls.size(), 1u);
    // A second of output already queued: ten steps, and 80 bytes halve ten times to none.
    SDL_ClearQueuedAudio(device);
    const std::vector<uint8_t> second(48000 * 8);
    SDL_QueueAudio(device, second.data(), static_cast<Uint32>(second.size()));
    g_queued.calls.clear();
    const auto small = game_buffer(10, 1000, -1000);
    queue_audio_samples(small.data(), small.size());
    const size_t calls = g_queued.calls.size();
    g_queued = {};
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(queued(device), second.size());
    EXPECT_EQ(audio_device_status().queued_bytes, second.size());
}

TEST_F(AudioTest, SmallBuffersAreCountedButNotPlayed) {
    const SDL_AudioDeviceID device = open_paused();
    const auto small = game_buffer(4, -32768, 0);
    queue_audio_samples(small.data(), small.size());
    queue_audio_samples(small.data(), 0);
    EXPECT_EQ(queued(device), 0u);
    EXPECT_EQ(activity_counters().aibufs.load(), 2u);
    EXPECT_EQ(activity_counters().audio_input_peak.load(), 32768u);
    EXPECT_EQ(activity_counters().audio_output_bytes.load(), 0u);
}

TEST_F(AudioTest, MuteAndUnfocusedMuteQueueSilenceAtThePace) {
    const auto buffer = game_buffer(400, 20000, 20000);
    struct Case {
        bool mute;
        bool mute_unfocused;
        bool focused;
        int volume;
        uint64_t out_peak;
    };
    const Case cases[] = {
        {false, false, true, 100, 610},  {true, false, true, 100, 0},   {false, true, false, 100, 0},
        {false, true, true, 100, 610},   {false, false, false, 100, 610}, {false, false, true, 50, 305},
        {false, false, true, 101, 610},  {false, false, true, 250, 610}, {false, false, true, -1, 0},
        {false, false, true, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mute << c.mute_unfocused << c.focused << c.volume);
        reset_audio_for_tests();
        reset_activity_counters_for_tests();
        set_startup_options({.mute = c.mute});
        ShellServices services;
        services.get_volume_settings = [c] { return VolumeSettings{c.volume, c.mute_unfocused}; };
        set_shell_services(services);
        window_shared().focused = c.focused;
        const SDL_AudioDeviceID device = open_paused();
        queue_audio_samples(buffer.data(), buffer.size());
        EXPECT_EQ(queued(device), 400u * 8u);
        EXPECT_EQ(activity_counters().audio_output_peak_milli.load(), c.out_peak);
    }
}

TEST_F(AudioTest, BacklogHalvesTheQueuedFramesPerStep) {
    const SDL_AudioDeviceID device = open_paused();
    const auto buffer = game_buffer(1000, 1000, 1000);
    const std::vector<uint8_t> tenth(38400);  // 0.1 s of output
    SDL_QueueAudio(device, tenth.data(), static_cast<Uint32>(tenth.size()));
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(queued(device) - 38400u, 4000u) << "every second frame";

    SDL_ClearQueuedAudio(device);
    SDL_QueueAudio(device, tenth.data(), static_cast<Uint32>(tenth.size()));
    SDL_QueueAudio(device, tenth.data(), static_cast<Uint32>(tenth.size()));
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(queued(device) - 76800u, 2000u) << "every fourth frame";
}

TEST_F(AudioTest, ResampledOutputStaysInWholeFrames) {
    for (uint32_t rate : {32000u, 22050u, 38000u, 44100u}) {
        SCOPED_TRACE(rate);
        reset_audio_for_tests();
        const SDL_AudioDeviceID device = open_paused();
        testing::internal::CaptureStderr();
        set_audio_frequency(rate);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] audio set_frequency(" + std::to_string(rate) + ")\n");
        EXPECT_EQ(audio_device_status().input_rate, rate);
        // One video frame of game audio gives about one video frame of output (800
        // frames at 48000 Hz), in whole frames. The queue is emptied between buffers so
        // that the latency limiter stays out of the way.
        const auto buffer = game_buffer(rate / 60, 1000, -1000);
        for (int i = 0; i < 10; ++i) {
            SDL_ClearQueuedAudio(device);
            queue_audio_samples(buffer.data(), buffer.size());
            EXPECT_EQ(queued(device) % 8u, 0u);
            EXPECT_NEAR(static_cast<double>(queued(device)) / 8.0, 800.0, 16.0);
        }
    }
}

TEST_F(AudioTest, ARateOfZeroIsIgnored) {
    open_paused();
    set_audio_frequency(32000);
    testing::internal::CaptureStderr();
    set_audio_frequency(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] audio set_frequency(0)\n[bmk] audio: rate 0 ignored, staying at 32000 Hz\n");
    EXPECT_EQ(audio_device_status().input_rate, 32000u);
    EXPECT_EQ(audio_frames_remaining(), 0u);
}

TEST_F(AudioTest, FramesRemainingIsTheQueueLessOneVideoFrame) {
    const SDL_AudioDeviceID device = open_paused();
    // At 48000 Hz: x = queued bytes, a = 800; r = (x - 6400) / 8, at most 800.
    struct Case {
        uint32_t queued;
        uint32_t remaining;
    };
    const Case cases[] = {{0, 0}, {6400, 0}, {8000, 200}, {12800, 800}, {100000, 800}};
    for (const Case& c : cases) {
        SDL_ClearQueuedAudio(device);
        const std::vector<uint8_t> bytes(c.queued);
        if (c.queued) SDL_QueueAudio(device, bytes.data(), c.queued);
        EXPECT_EQ(audio_frames_remaining(), c.remaining) << c.queued;
    }
}

TEST_F(AudioTest, AtDoubleSpeedNothingIsQueuedButTheDumpRecords) {
    const auto dump = data_folder / "dump.wav";
    set_environment_for_tests({{"BMK_AUDIO_DUMP", dump.string()}});
    set_startup_options({.speed_multiplier = 2});
    const SDL_AudioDeviceID device = open_paused();
    set_audio_frequency(32000);
    // Three frames of distinct samples, in console order (right, left), then three more.
    const std::vector<int16_t> first = {-200, 100, 7, -5, 32767, -32768};
    const std::vector<int16_t> second = {1, 2, 3, 4, 5, 6};
    queue_audio_samples(first.data(), first.size());
    queue_audio_samples(second.data(), second.size());
    EXPECT_EQ(queued(device), 0u);
    EXPECT_EQ(activity_counters().aibufs.load(), 2u);

    const std::string bytes = read_file(dump);
    ASSERT_EQ(bytes.size(), 44u + 6u * 4u);
    EXPECT_EQ(le32(bytes, 24), 32000u);
    EXPECT_EQ(le32(bytes, 40), 24u);
    // Every frame, left first.
    const int16_t frames[] = {100, -200, -5, 7, -32768, 32767, 2, 1, 4, 3, 6, 5};
    for (size_t i = 0; i < std::size(frames); ++i) {
        EXPECT_EQ(static_cast<int16_t>(le16(bytes, 44 + 2 * i)), frames[i]) << i;
    }
    // A buffer large enough to be played is not played either.
    const auto large = game_buffer(1000, 100, -200);
    queue_audio_samples(large.data(), large.size());
    EXPECT_EQ(queued(device), 0u);
    EXPECT_EQ(activity_counters().audio_output_bytes.load(), 0u);
}

// A program started with its standard input closed gets descriptor 0 for the dump, which
// is as good as any other.
TEST_F(AudioTest, TheDumpMayTakeDescriptorZero) {
    const auto dump = data_folder / "dump.wav";
    set_environment_for_tests({{"BMK_AUDIO_DUMP", dump.string()}});
    set_startup_options({.speed_multiplier = 2});
    open_paused();
    set_audio_frequency(32000);
    const auto buffer = game_buffer(2, 7, -9);
    const int kept_stdin = ::dup(0);
    ASSERT_GE(kept_stdin, 0);
    ::close(0);
    queue_audio_samples(buffer.data(), buffer.size());
    const bool zero_taken = ::fcntl(0, F_GETFD) >= 0;
    const std::string bytes = read_file(dump);
    reset_audio_for_tests();  // closes the dump, and with it descriptor 0
    const bool zero_closed = ::fcntl(0, F_GETFD) < 0;
    ::dup2(kept_stdin, 0);
    ::close(kept_stdin);
    EXPECT_TRUE(zero_taken);
    EXPECT_TRUE(zero_closed);
    ASSERT_EQ(bytes.size(), 44u + 2u * 4u);
    EXPECT_EQ(le32(bytes, 40), 8u);
    EXPECT_EQ(static_cast<int16_t>(le16(bytes, 44)), 7);
    EXPECT_EQ(static_cast<int16_t>(le16(bytes, 46)), -9);
}

TEST_F(AudioTest, TheDumpClosesAfterSixtySecondsOfGameAudio) {
    const auto dump = data_folder / "dump.wav";
    set_environment_for_tests({{"BMK_AUDIO_DUMP", dump.string()}});
    set_startup_options({.speed_multiplier = 4});  // dumping does not depend on the speed
    open_paused();
    set_audio_frequency(8000);
    const auto buffer = game_buffer(7000, 1, 2);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 70; ++i) queue_audio_samples(buffer.data(), buffer.size());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[bmk] audio dump closed (483000 frames at 8000 Hz)\n");
    const std::string bytes = read_file(dump);
    EXPECT_EQ(bytes.size(), 44u + 483000u * 4u);
    EXPECT_EQ(le32(bytes, 40), 483000u * 4u);
    EXPECT_EQ(le32(bytes, 4), 483000u * 4u + 36u);
}

TEST_F(AudioTest, ADumpPathThatCannotBeOpenedIsIgnored) {
    set_environment_for_tests({{"BMK_AUDIO_DUMP", (data_folder / "no" / "such" / "dir.wav").string()}});
    const SDL_AudioDeviceID device = open_paused();
    const auto buffer = game_buffer(100, 1, 2);
    testing::internal::CaptureStderr();
    queue_audio_samples(buffer.data(), buffer.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(queued(device), 800u);
}

// A dump path that is a FIFO is refused with one line rather than hold the game's audio
// thread until something reads it. Should the open wait, a watchdog opens the FIFO's
// other end after 5 s so that the test fails instead of hanging.
TEST_F(AudioTest, ADumpPathThatIsAFifoIsRefused) {
    const auto fifo = data_folder / "dump.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    set_environment_for_tests({{"BMK_AUDIO_DUMP", fifo.string()}});
    const SDL_AudioDeviceID device = open_paused();
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        rescued = true;
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(fd);
    });
    const auto buffer = game_buffer(100, 1, 2);
    testing::internal::CaptureStderr();
    queue_audio_samples(buffer.data(), buffer.size());
    queue_audio_samples(buffer.data(), buffer.size());
    const std::string log = testing::internal::GetCapturedStderr();
    done = true;
    watchdog.join();
    EXPECT_FALSE(rescued);
    EXPECT_EQ(log, "[bmk] BMK_AUDIO_DUMP: can't write " + fifo.string() + ": it is a FIFO\n");
    EXPECT_EQ(queued(device), 1600u);
}

int fake_audio_microcode(uint8_t*, uint32_t) { return 1; }

TEST_F(AudioTest, MicrocodeChoiceForRspTasks) {
    set_audio_microcode(fake_audio_microcode);
    uint32_t task[16] = {};
    task[0] = 2;
    for (uint32_t address : {0x80043AD0u, 0x00043AD0u, 0xA0043AD0u}) {
        task[4] = address;
        EXPECT_EQ(select_rsp_microcode(task), &fake_audio_microcode) << std::hex << address;
    }
    EXPECT_EQ(activity_counters().audtasks.load(), 3u);

    // The address with any one bit changed: only the top three bits are not looked at.
    for (uint32_t bit = 0; bit < 32; ++bit) {
        task[4] = 0x80043AD0u ^ (1u << bit);
        const bool taken = bit >= 29;
        testing::internal::CaptureStderr();
        EXPECT_EQ(select_rsp_microcode(task), taken ? &fake_audio_microcode : nullptr) << bit;
        char line[80];
        std::snprintf(line, sizeof line, "[bmk] unexpected audio ucode %08X (expected 80043AD0)\n", task[4]);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), taken ? "" : line) << bit;
    }
    EXPECT_EQ(activity_counters().audtasks.load(), 6u);

    testing::internal::CaptureStderr();
    task[4] = 0x80043AE0u;
    EXPECT_EQ(select_rsp_microcode(task), nullptr);
    task[0] = 1;
    EXPECT_EQ(select_rsp_microcode(task), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] unexpected audio ucode 80043AE0 (expected 80043AD0)\n[bmk] unknown RSP task type 1\n");
    EXPECT_EQ(activity_counters().audtasks.load(), 6u);

    set_startup_options({.speed_multiplier = 2});
    task[0] = 2;
    task[4] = 0x80043AD0u;
    const RspMicrocodeFn chosen = select_rsp_microcode(task);
    EXPECT_EQ(chosen, &no_audio_microcode);
    EXPECT_EQ(chosen(nullptr, 0), 1);
}

TEST_F(AudioTest, ADeviceThatCannotOpenEndsStartUp) {
    set_startup_options({.frame_limit = 1});
    EXPECT_EXIT(
        {
            SDL_AudioQuit();
            open_sdl_audio_output();
        },
        testing::ExitedWithCode(1), "SDL error opening audio device: ");
}

}  // namespace
}  // namespace bmk
