/*
 * Turns the game's 16-bit buffers into float stereo on an SDL queue. Start-up brings up SDL's
 * audio, opens the device and builds a first converter. Each buffer then goes through
 * queue_audio_samples: counted, dumped, put in left-right order and scaled, resampled behind a
 * short history, thinned when the queue is long, and queued. A rate change rebuilds the converter
 * for the buffers that follow. These steps share one AudioState, and the queue they fill is also
 * what audio_frames_remaining measures.
 */
#include "audio/audio_output.h"

#include "translated/audio/driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "dedara/context.h"
#include "platform/limits.h"
#include "window/exit_with_message.h"
#include "window/window.h"

namespace bmk {
namespace {

using translated::audio_ram::kAudioMicrocode;

constexpr uint32_t kHistoryFloats = 8;  // 4 stereo frames
constexpr uint32_t kFrameBytes = 8;     // one float stereo frame
constexpr uint32_t kDumpSeconds = 60;

struct AudioState {
    // 0 means no device, as SDL gives no opened device that id; buffers are then converted but not
    // queued.
    std::atomic<SDL_AudioDeviceID> device{0};
    std::atomic<uint32_t> input_rate{kOutputRate};
    std::atomic<RspMicrocodeFn> audio_microcode{nullptr};

    // Game side only (one game thread runs at a time).
    SDL_AudioCVT converter{};
    // Output frames the converter makes of the 4 history frames; 4 fits the initial rate, where
    // input and output are both 48000 Hz.
    uint32_t history_frames_out = 4;
    // Holds the history, then the new samples, and is converted in place. It grows when a buffer
    // needs more and keeps its size between buffers.
    std::vector<float> work;
    // The last 4 frames of the previous buffer, gain already applied. They go ahead of the next
    // buffer, so the resampler has real samples to work from at the join.
    float history[kHistoryFloats] = {};
    std::FILE* dump = nullptr;
    bool dump_looked_up = false;
    bool dump_rate_latched = false;
    uint32_t dump_rate = 0;
    uint32_t dump_frames = 0;
};

AudioState& state() {
    static AudioState* s = new AudioState;  // lives until the process ends
    return *s;
}

// Low byte first whatever the host's byte order, as WAV stores its numbers.
void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t queued_bytes(SDL_AudioDeviceID device) { return device ? SDL_GetQueuedAudioSize(device) : 0; }

// The switch is looked up on the first buffer only. When it is unset, the file can't be opened or
// the dump is full, the stream stays null and later calls return early.
void dump_buffer(AudioState& s, const int16_t* samples, size_t count) {
    if (!s.dump_looked_up) {
        s.dump_looked_up = true;
        if (auto path = env_switch("BMK_AUDIO_DUMP")) {
            s.dump = open_switch_output_stream("BMK_AUDIO_DUMP", *path);
            // Takes up the 44 header bytes, so that the samples appended below start behind them.
            if (s.dump) write_wav_header(s.dump, s.input_rate.load(), 0);
        }
    }
    if (!s.dump) return;
    // A WAV header holds a single rate, so the one in force at the first buffer is kept for the
    // whole dump.
    if (!s.dump_rate_latched) {
        s.dump_rate_latched = true;
        s.dump_rate = s.input_rate.load();
    }
    std::vector<uint8_t> bytes(count / 2 * 4);
    for (size_t k = 0; k < count / 2; ++k) {
        // The odd index holds the left sample, which WAV wants first.
        put_u16(&bytes[4 * k], static_cast<uint16_t>(samples[2 * k + 1]));
        put_u16(&bytes[4 * k + 2], static_cast<uint16_t>(samples[2 * k]));
    }
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), s.dump);
    s.dump_frames += static_cast<uint32_t>(count / 2);
    // Rewritten after every buffer, so the sizes in the header match the frames written so far.
    write_wav_header(s.dump, s.dump_rate, s.dump_frames);
    // At 32000 Hz the dump closes once it holds 1920000 frames. The test follows the write, so the
    // last buffer goes in whole and may pass that figure.
    if (static_cast<uint64_t>(s.dump_frames) >= static_cast<uint64_t>(s.dump_rate) * kDumpSeconds) {
        std::fclose(s.dump);
        s.dump = nullptr;
        std::fprintf(stderr, "[bmk] audio dump closed (%u frames at %u Hz)\n", s.dump_frames, s.dump_rate);
    }
}

// Volume and the scaling of 16-bit samples to the float range are one factor: at 50 percent, a
// sample of 16384 becomes 0.25. Muting gives factor 0 rather than stopping the flow, so silence is
// still queued and audio_frames_remaining keeps seeing a queue.
float current_gain() {
    if (startup_options().mute) return 0.0f;
    const VolumeSettings volume = shell_services().get_volume_settings();
    if (volume.mute_when_unfocused && !window_focused()) return 0.0f;
    const int percent = std::clamp(volume.volume_percent, 0, 100);
    return static_cast<float>(percent) / 100.0f * (1.0f / 32768.0f);
}

// What a start that finds no sound device is told, besides SDL's reason.
constexpr const char* kNoDeviceAdvice = " (to start without a sound device, give --mute or set SDL_AUDIODRIVER=dummy)";

// A muted run needs no sound device: where SDL opens none (a machine without one, a driver
// that is not there), its audio starts again on its dummy driver, which plays into nothing.
// Such a run used to end at start-up as if the sound were needed. False when that fails too.
bool start_dummy_audio(const std::string& why) {
    std::fprintf(stderr, "[bmk] audio: %s; muted, so SDL's dummy output is used\n", why.c_str());
    // After a failed open the subsystem is still up, and SDL picks its driver only while starting
    // it; without the quit the hint below would have no effect. After a failed init there is
    // nothing to quit.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Above SDL_AUDIODRIVER, which may name the driver that failed.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Keeps open_sdl_audio_output from restarting on the dummy driver when that is the driver whose
// open just failed.
bool on_dummy_driver() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") == 0;
}

// Which output the default device is, by its name in SDL's list: "output device 2 of 3";
// else the count alone, or that SDL lists none.
std::string device_place(const char* default_name) {
    const int count = SDL_GetNumAudioDevices(0);
    if (count < 0) return "the default output (SDL lists no output devices)";
    // Where two outputs share a name, the first in the list is reported. A null default name skips
    // the search.
    for (int i = 0; default_name != nullptr && i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name != nullptr && std::strcmp(name, default_name) == 0) {
            return "output device " + std::to_string(i + 1) + " of " + std::to_string(count);
        }
    }
    return "the default output (" + std::to_string(count) + (count == 1 ? " output device" : " output devices") +
           " listed)";
}

}  // namespace

void init_sdl_audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return;
    // Copied at once, because the SDL calls of the dummy start can replace the error text.
    const std::string error = SDL_GetError();
    if (startup_options().mute) {
        if (start_dummy_audio(error)) return;
        exit_with_message(std::string("SDL error initializing audio: ") + SDL_GetError());
    }
    exit_with_message("SDL error initializing audio: " + error + kNoDeviceAdvice);
}

void open_sdl_audio_output() {
    AudioState& s = state();
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kOutputRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 256;
    // No callback puts the device in queue mode, which SDL_QueueAudio and the queued-size figures
    // depend on.
    wanted.callback = nullptr;
    SDL_AudioSpec obtained{};
    // The final 0 allows no changes to the wanted format: SDL converts for the hardware itself, so
    // the code below can count on 48000 Hz float stereo.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0 && startup_options().mute && !on_dummy_driver() && start_dummy_audio(SDL_GetError())) {
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    }
    if (device == 0) {
        std::string error = SDL_GetError();
        // SDL's own thread refused by the system: the limit that ran short is named, not
        // only SDL's "Couldn't create audio thread".
        if (error.find("thread") != std::string::npos) {
            error += "; " + platform::thread_limits_text();
        } else if (!startup_options().mute) {
            error += kNoDeviceAdvice;
        }
        exit_with_message("SDL error opening audio device: " + error);
    }
    s.device.store(device);

    char* name = nullptr;
    SDL_AudioSpec default_spec{};
    if (SDL_GetDefaultAudioInfo(&name, &default_spec, 0) != 0) default_spec = SDL_AudioSpec{};
    const char* driver = SDL_GetCurrentAudioDriver();
    // The device is told apart by its place in SDL's list, not by SDL's device id, which
    // counts opened devices and was shown as if it were that place ("2 of 1").
    std::fprintf(stderr, "[bmk] audio: driver %s, default output \"%s\" (%d Hz, %d ch), opened %d Hz %d ch, %s\n",
                 driver ? driver : "?", name ? name : "?", default_spec.freq, default_spec.channels, obtained.freq,
                 obtained.channels, device_place(name).c_str());
    SDL_free(name);
    // SDL opens devices paused; nothing queued would play without this.
    SDL_PauseAudioDevice(device, 0);
    build_audio_converter();
}

void build_audio_converter() {
    AudioState& s = state();
    const uint32_t rate = s.input_rate.load();
    // Built in a local, so a failure throws with the previous converter still in place.
    SDL_AudioCVT converter{};
    if (SDL_BuildAudioCVT(&converter, AUDIO_F32SYS, 2, static_cast<int>(rate), AUDIO_F32SYS, 2,
                          static_cast<int>(kOutputRate)) < 0) {
        throw AudioError(std::string("SDL audio converter: ") + SDL_GetError());
    }
    s.converter = converter;
    // 4 history frames times 48000, divided by the input rate: 6 output frames at 32000 Hz, and 8
    // at 22050 Hz, rounded down.
    s.history_frames_out = 192000 / rate;
}

void set_audio_frequency(uint32_t rate) {
    std::fprintf(stderr, "[bmk] audio set_frequency(%u)\n", rate);
    if (rate == 0) {
        // The console's audio library never asks for 0; every formula divides by the rate.
        std::fprintf(stderr, "[bmk] audio: rate 0 ignored, staying at %u Hz\n", state().input_rate.load());
        return;
    }
    // Stored first, because build_audio_converter reads the rate from the shared state.
    state().input_rate.store(rate);
    build_audio_converter();
}

void set_audio_microcode(RspMicrocodeFn microcode) { state().audio_microcode.store(microcode); }

int no_audio_microcode(uint8_t*, uint32_t) { return 1; }

RspMicrocodeFn select_rsp_microcode(const uint32_t* task) {
    const uint32_t type = task[0];
    const uint32_t ucode = task[4];  // +0x10
    if (type == 2) {
        // The mask drops the top three address bits, so a cached, uncached or physical address of
        // the same microcode compares equal.
        if ((ucode & 0x1FFFFFFFu) == (kAudioMicrocode & 0x1FFFFFFFu)) {
            activity_counters().audtasks.fetch_add(1);
            // The task still counts as started and ends normally, but no sound is computed;
            // queue_audio_samples likewise queues nothing at these speeds.
            if (startup_options().speed_multiplier >= 2) return no_audio_microcode;
            return state().audio_microcode.load();
        }
        std::fprintf(stderr, "[bmk] unexpected audio ucode %08X (expected %08X)\n", ucode, kAudioMicrocode);
        return nullptr;
    }
    std::fprintf(stderr, "[bmk] unknown RSP task type %u\n", type);
    return nullptr;
}

// 38400 queued bytes are 4800 frames; at an input rate of 32000 that is 150000 microseconds, so 1
// step. A rate of 0 gives 0 instead of a division by zero.
uint32_t audio_backlog_steps(uint32_t queued, uint32_t rate) {
    if (rate == 0) return 0;
    const uint64_t frames = queued / 8;
    return static_cast<uint32_t>(frames * 1000000ull / rate / 100000ull);
}

uint32_t thin_audio_frames(float* frames, uint32_t bytes, uint32_t steps) {
    // Keeps the shift below the width of a 32-bit value, beyond which C++ leaves the result
    // undefined.
    steps %= 32;
    uint32_t n = bytes >> steps;
    // Whole frames only: a partial frame would swap the channels of everything after it.
    n &= ~(kFrameBytes - 1);
    if (steps > 0 && n >= kFrameBytes) {
        for (uint32_t k = 0; k < n / kFrameBytes; ++k) {
            // With 64 bytes and 1 step, 4 frames remain, taken from frames 0, 2, 4 and 6. The
            // source is never before the target, so the move works in place from front to back.
            const uint64_t from = static_cast<uint64_t>(k) << steps;
            frames[2 * k] = frames[2 * from];
            frames[2 * k + 1] = frames[2 * from + 1];
        }
    }
    return n;
}

void queue_audio_samples(const int16_t* samples, size_t count) {
    AudioState& s = state();
    ActivityCounters& counters = activity_counters();

    counters.aibufs.fetch_add(1);
    uint64_t peak = 0;
    // The sample is widened to int before abs, so -32768 gives 32768 without overflow.
    for (size_t i = 0; i < count; ++i) peak = std::max<uint64_t>(peak, static_cast<uint64_t>(std::abs(samples[i])));
    raise_to(counters.audio_input_peak, peak);
    counters.audio_input_samples.fetch_add(count);

    dump_buffer(s, samples, count);
    // Counters and dump come before this return, so they cover fast runs too.
    if (startup_options().speed_multiplier >= 2) return;

    const size_t floats = count + kHistoryFloats;
    // SDL converts in place and needs the input size times len_mult; the plain size is the floor.
    const size_t needed = std::max<size_t>(floats, floats * static_cast<size_t>(std::max(s.converter.len_mult, 1)));
    if (s.work.size() < needed) s.work.resize(needed, 0.0f);
    std::copy(std::begin(s.history), std::end(s.history), s.work.begin());

    const float gain = current_gain();
    if (count == 0) return;
    for (size_t k = 0; k < count / 2; ++k) {
        s.work[kHistoryFloats + 2 * k] = static_cast<float>(samples[2 * k + 1]) * gain;
        s.work[kHistoryFloats + 2 * k + 1] = static_cast<float>(samples[2 * k]) * gain;
    }
    if (count < 9) return;
    // Must come before the conversion, which overwrites these floats. As the history sits in
    // front, the range from count to count + 8 is the last 4 frames of the new buffer.
    std::copy(s.work.begin() + static_cast<ptrdiff_t>(count), s.work.begin() + static_cast<ptrdiff_t>(floats),
              std::begin(s.history));

    s.converter.buf = reinterpret_cast<Uint8*>(s.work.data());
    s.converter.len = static_cast<int>(floats * sizeof(float));
    if (SDL_ConvertAudio(&s.converter) != 0) {
        throw AudioError(std::string("SDL audio conversion failed: ") + SDL_GetError());
    }

    const SDL_AudioDeviceID device = s.device.load();
    const uint32_t backlog = audio_backlog_steps(queued_bytes(device), s.input_rate.load());
    // Half of the history's output went out with the previous buffer; the output of the
    // last two input frames goes out with the next one. The start is kept on a frame.
    const uint32_t skip_bytes = s.history_frames_out / 2 * kFrameBytes;
    const uint32_t converted = static_cast<uint32_t>(std::max(s.converter.len_cvt, 0));
    // At 32000 Hz, 534 new frames and 4 of history make about 807 output frames. Leaving out 6, 3
    // at each end, gives 801, which is 534 times 1.5, so successive buffers join without overlap.
    const uint32_t dropped = kFrameBytes * s.history_frames_out;
    uint32_t n = converted > dropped ? converted - dropped : 0;
    float* region = s.work.data() + skip_bytes / sizeof(float);
    n = thin_audio_frames(region, n, backlog);

    if (n >= 4) {
        float largest = 0.0f;
        for (uint32_t i = 0; i < n / 4; ++i) largest = std::max(largest, std::fabs(region[i]));
        raise_to(counters.audio_output_peak_milli, static_cast<uint64_t>(std::floor(1000.0f * largest)));
    }
    counters.audio_output_bytes.fetch_add(n);
    if (device != 0 && n > 0) SDL_QueueAudio(device, region, n);
}

// Scales the queued bytes back to the input rate, takes off one video frame's worth and caps the
// rest at the same amount. At 32000 Hz a video frame is 533 frames; 12800 queued bytes become
// 8533, less 4264 is 4269, or 533 frames. At 4264 scaled bytes or fewer the answer is 0.
uint32_t audio_frames_remaining() {
    AudioState& s = state();
    const uint64_t rate = s.input_rate.load();
    const uint64_t queued = queued_bytes(s.device.load());
    const uint64_t x = queued * rate * 2 / 96000;
    const uint64_t a = rate / 60;
    uint64_t r = 0;
    if (x > 8 * a) r = static_cast<uint64_t>(std::floor(static_cast<float>(x - 8 * a))) / 8;
    return static_cast<uint32_t>(std::min(r, a));
}

void queue_audio_samples_callback(const int16_t* samples, size_t count) {
    try {
        queue_audio_samples(samples, count);
    } catch (const AudioError& error) {
        dedara::fatal_error(__func__, __LINE__, error.what());
    }
}

void set_audio_frequency_callback(uint32_t rate) {
    try {
        set_audio_frequency(rate);
    } catch (const AudioError& error) {
        dedara::fatal_error(__func__, __LINE__, error.what());
    }
}

void write_wav_header(std::FILE* file, uint32_t rate, uint32_t frames) {
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 frames give 436 here and 400 in the data
    // chunk.
    put_u32(header + 4, frames * 4 + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);
    put_u16(header + 20, 1);
    put_u16(header + 22, 2);
    put_u32(header + 24, rate);
    put_u32(header + 28, rate * 4);
    put_u16(header + 32, 4);
    put_u16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, frames * 4);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, file);
    // Back to the end, so the next samples are appended and don't overwrite the dump's start.
    std::fseek(file, 0, SEEK_END);
}

AudioDeviceStatus audio_device_status() {
    AudioState& s = state();
    AudioDeviceStatus status;
    status.input_rate = s.input_rate.load();
    const SDL_AudioDeviceID device = s.device.load();
    // Without a device the struct's defaults stand, including status -1.
    if (device != 0) {
        status.device = device;
        status.queued_bytes = SDL_GetQueuedAudioSize(device);
        status.device_status = static_cast<int>(SDL_GetAudioDeviceStatus(device));
    }
    return status;
}

void reset_audio_for_tests() {
    AudioState& s = state();
    // The exchange clears the shared id before the device closes, so a later load finds 0 and not
    // a closed device.
    if (const SDL_AudioDeviceID device = s.device.exchange(0)) SDL_CloseAudioDevice(device);
    if (s.dump) std::fclose(s.dump);
    s.dump = nullptr;
    // Lets the next buffer read the dump switch again.
    s.dump_looked_up = false;
    s.dump_rate_latched = false;
    s.dump_rate = 0;
    s.dump_frames = 0;
    s.input_rate.store(kOutputRate);
    s.audio_microcode.store(nullptr);
    std::fill(std::begin(s.history), std::end(s.history), 0.0f);
    s.work.clear();
    s.converter = SDL_AudioCVT{};
    s.history_frames_out = 4;
}

}  // namespace bmk
