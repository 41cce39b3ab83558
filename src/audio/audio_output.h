#pragma once
// The game's sound on the host: one SDL output device at 48000 Hz in float stereo fed
// from the game's 16-bit buffers through a resampling converter, a volume and mute
// stage and a latency limiter; an optional WAV dump of what the game produced
// (BMK_AUDIO_DUMP); and the choice of the translated microcode for audio RSP tasks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace bmk {

inline constexpr uint32_t kOutputRate = 48000;

// A translated RSP microcode: (rdram, microcode address) -> exit reason, 1 = normal end.
using RspMicrocodeFn = int (*)(uint8_t* rdram, uint32_t ucode_address);

// Raised on the calling thread when SDL can't build a converter or convert a buffer.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts SDL's audio subsystem; a failure ends start-up with "SDL error initializing
// audio: ...", except under --mute, which goes on with SDL's dummy driver.
void init_sdl_audio();
// Opens the default output device once (SDL's audio subsystem must be initialised);
// a failure ends start-up with "SDL error opening audio device: ...", except under --mute,
// which goes on with SDL's dummy output. Unmuted, the message says how to start without a
// sound device.
void open_sdl_audio_output();

// The RSP callback: the microcode for an audio task (the translated audio microcode,
// or one that does nothing at 2x speed and above), null for anything else. `task` is
// the 64-byte task record as 32-bit words.
RspMicrocodeFn select_rsp_microcode(const uint32_t* task);
// The translated audio microcode, installed by the program entry.
void set_audio_microcode(RspMicrocodeFn microcode);
// Runs nothing and reports a normal end.
int no_audio_microcode(uint8_t* rdram, uint32_t ucode_address);

// The audio-buffer callback: `count` 16-bit samples, pairs in console order (right,
// left in host order). Throws AudioError when the conversion fails.
void queue_audio_samples(const int16_t* samples, size_t count);
// Frames of game audio still waiting, at most one video frame's worth.
uint32_t audio_frames_remaining();
// The rate callback. Throws AudioError when no converter can be built.
void set_audio_frequency(uint32_t rate);
// Rebuilds the converter from the current input rate to 48000 Hz.
void build_audio_converter();

// The same callbacks for the runtime's table: a conversion failure ends the program with
// the runtime's fatal error report instead of unwinding through game code.
void queue_audio_samples_callback(const int16_t* samples, size_t count);
void set_audio_frequency_callback(uint32_t rate);

// Writes the 44-byte header of a 16-bit stereo PCM WAV file at offset 0, then returns
// to the end of the file.
void write_wav_header(std::FILE* file, uint32_t rate, uint32_t frames);

struct AudioDeviceStatus {
    uint32_t input_rate = kOutputRate;
    uint32_t queued_bytes = 0;
    uint32_t device = 0;
    int device_status = -1;  // SDL_AudioStatus, -1 without a device
};
AudioDeviceStatus audio_device_status();

// Steps of queue_audio_samples that are pure arithmetic.
// Roughly tenths of a second of queued output, counted against the input rate.
uint32_t audio_backlog_steps(uint32_t queued_bytes, uint32_t input_rate);
// Keeps every 2^steps-th stereo frame of the first `bytes` bytes of `frames`, moved to
// the front; returns the bytes that remain (whole frames).
uint32_t thin_audio_frames(float* frames, uint32_t bytes, uint32_t steps);

// Closes the device and the dump and forgets all audio state (tests).
void reset_audio_for_tests();

}  // namespace bmk
