#pragma once
// The audio library's synthesizer core: the timed event queue and its list primitives,
// the audio heap, the synthesizer's construction, frame, physical voices, parameter
// updates and voice operations, the pitch and channel helpers, and the stage chain's
// header, buses and output stage.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Timed event queue.
void list_unlink(uint8_t* rdram, DedaraContext* ctx);             // 0x80039820: a0 node
void list_link(uint8_t* rdram, DedaraContext* ctx);               // 0x80039850: a0 node, a1 after
void event_queue_flush_type(uint8_t* rdram, DedaraContext* ctx);  // 0x8003A690: a0 queue, a1 type
void audio_event_post(uint8_t* rdram, DedaraContext* ctx);        // 0x8003A7AC: a0 queue, a1 event, a2 delta
void event_queue_next(uint8_t* rdram, DedaraContext* ctx);        // 0x8003A8D0: a0 queue, a1 event -> v0 delta
void event_queue_init(uint8_t* rdram, DedaraContext* ctx);        // 0x8003A95C: a0 queue, a1 items, a2 count
// Moves every pending item to the free list (no caller in the game; no table entry).
// Only the tests call this: the game never flushes a whole queue; it is part of the queue's
// interface.
void event_queue_flush(uint8_t* rdram, uint32_t queue);

// Construction and configuration.
void audio_heap_alloc(uint8_t* rdram, DedaraContext* ctx);    // 0x800375F0: a2 heap, a3 count, sp+0x10 size
void synth_global_close(uint8_t* rdram, DedaraContext* ctx);  // 0x80039874: a0 driver
void synth_global_init(uint8_t* rdram, DedaraContext* ctx);   // 0x800398AC: a0 driver, a1 config
void synth_init(uint8_t* rdram, DedaraContext* ctx);          // 0x80039D70: a0 driver, a1 config
void synth_add_player(uint8_t* rdram, DedaraContext* ctx);    // 0x8003A9D0: a0 driver, a1 player
void func_800399A0(uint8_t* rdram, DedaraContext* ctx);       // empty
void func_80039AE0(uint8_t* rdram, DedaraContext* ctx);       // empty

// Frame, parameter updates and physical voices.
void time_to_samples(uint8_t* rdram, DedaraContext* ctx);  // 0x800399A8: a0 driver, a1 usec -> v0
void pvoice_free(uint8_t* rdram, DedaraContext* ctx);      // 0x80039A00: a0 driver, a1 pvoice
void param_free(uint8_t* rdram, DedaraContext* ctx);       // 0x80039A98: a0 update
void param_alloc(uint8_t* rdram, DedaraContext* ctx);      // 0x80039AB0: -> v0 update or 0
void synth_frame(uint8_t* rdram, DedaraContext* ctx);      // 0x80039AE8: a0 cmd, a1 count, a2 out, a3 n -> v0
// Returns the physical voices released during the frame to the free list.
void pvoice_recycle(uint8_t* rdram, uint32_t driver);
// Writes one 8-byte audio command at `at`: every command of the stages and the frame goes
// through here. While the audio frame fills a command list (set_command_list_window), a
// command that would not fit in it ends the program before anything is written past it.
void put_command(uint8_t* rdram, uint32_t at, uint32_t w0, uint32_t w1);
// The command list [start, end) that the audio frame is filling; end 0 while none is.
void set_command_list_window(uint32_t start, uint32_t end);
// Handler calls of one frame after which the frame stops calling its clients.
inline constexpr uint32_t kFrameHandlerCallLimit = 4096;

// Voice operations: a0 driver, a1 `synth_voice`, further arguments from a2.
void synth_alloc_voice(uint8_t* rdram, DedaraContext* ctx);  // 0x8003AB08: a2 config -> v0 1/0
void synth_set_volume(uint8_t* rdram, DedaraContext* ctx);   // 0x8003AC50: a2 volume, a3 ramp usec
void synth_start_voice(uint8_t* rdram, DedaraContext* ctx);  // 0x8003ACF0: a2 wave table
void synth_set_pan(uint8_t* rdram, DedaraContext* ctx);      // 0x8003AD80: a2 pan
void synth_set_pitch(uint8_t* rdram, DedaraContext* ctx);    // 0x8003AE10: a2 f32 bits
void synth_set_fx_mix(uint8_t* rdram, DedaraContext* ctx);   // 0x8003AEA0: a2 send
void synth_stop_voice(uint8_t* rdram, DedaraContext* ctx);   // 0x8003AF40
void synth_free_voice(uint8_t* rdram, DedaraContext* ctx);   // 0x8003AFC0
void synth_set_priority(uint8_t* rdram, DedaraContext* ctx); // 0x800419B0: a2 priority

// Pitch and channel helpers.
void cents_to_ratio(uint8_t* rdram, DedaraContext* ctx);           // 0x8003B070: a0 cents -> f0
void channel_set_instrument(uint8_t* rdram, DedaraContext* ctx);   // 0x8003D0A0: a0 player, a1 inst, a2 channel
void channel_reset_perf(uint8_t* rdram, DedaraContext* ctx);       // 0x8003D0F4: a0 player, a1 channel
void channels_init_from_bank(uint8_t* rdram, DedaraContext* ctx);  // 0x8003D174: a0 player, a1 bank
void func_8003D228(uint8_t* rdram, DedaraContext* ctx);            // empty

// Stage chain: header, constructors, buses and output stage.
void synth_delete(uint8_t* rdram, DedaraContext* ctx);      // 0x8003EAD0: a0 driver
void save_filter_init(uint8_t* rdram, DedaraContext* ctx);  // 0x8003EB10: a0 stage
void main_bus_init(uint8_t* rdram, DedaraContext* ctx);     // 0x8003EB54: a0 bus, a1 sources, a2 maximum
void aux_bus_init(uint8_t* rdram, DedaraContext* ctx);      // 0x8003EBA8: as main_bus_init
void main_bus_param(uint8_t* rdram, DedaraContext* ctx);    // 0x8003F330: a0 stage, a1 code, a2 value
void main_bus_pull(uint8_t* rdram, DedaraContext* ctx);     // 0x8003F360: pull arguments
void aux_bus_param(uint8_t* rdram, DedaraContext* ctx);     // 0x80040F30
void aux_bus_pull(uint8_t* rdram, DedaraContext* ctx);      // 0x80040F60
void save_param(uint8_t* rdram, DedaraContext* ctx);        // 0x80041040
void save_pull(uint8_t* rdram, DedaraContext* ctx);         // 0x80041074
void audio_copy(uint8_t* rdram, DedaraContext* ctx);        // 0x80041190: a0 source, a1 destination, a2 count
void filter_init(uint8_t* rdram, DedaraContext* ctx);       // 0x800419C0: a0 stage, a1 pull, a2 param, a3 type

// Voice stages. Pulls take a0 stage, a1 offset variable, a2 count, a3 sample offset,
// sp+0x10 command pointer -> v0; parameter routines a0 stage, a1 code, a2 value.
void adpcm_load_init(uint8_t* rdram, DedaraContext* ctx);     // 0x8003EC84: a0 stage, a1 DMA ctor, a2 heap
void adpcm_load_param(uint8_t* rdram, DedaraContext* ctx);    // 0x8003F480
void raw16_load_pull(uint8_t* rdram, DedaraContext* ctx);     // 0x8003F654
void adpcm_decode_chunk(uint8_t* rdram, DedaraContext* ctx);  // 0x8003FA00: s0-s6 -> v0 = s0
void adpcm_load_pull(uint8_t* rdram, DedaraContext* ctx);     // 0x8003FB2C
void resampler_init(uint8_t* rdram, DedaraContext* ctx);      // 0x8003EBFC: a0 stage, a1 heap
void resampler_param(uint8_t* rdram, DedaraContext* ctx);     // 0x8003FFD0
void resampler_pull(uint8_t* rdram, DedaraContext* ctx);      // 0x800400BC
void env_mixer_init(uint8_t* rdram, DedaraContext* ctx);      // 0x8003ED2C: a0 stage, a1 heap
void env_pow2_scale(uint8_t* rdram, DedaraContext* ctx);      // 0x800402D0: f12 x, a2 power -> f0
void env_split_exponent(uint8_t* rdram, DedaraContext* ctx);  // 0x800402F8: f12 x, a2 exponent word -> f0
void env_mixer_param(uint8_t* rdram, DedaraContext* ctx);     // 0x800403E4
void env_ramp_rate(uint8_t* rdram, DedaraContext* ctx);       // 0x800404C4: a0 length, f14 target, f16 start, s1 -> v0
void env_mixer_subframe(uint8_t* rdram, DedaraContext* ctx);  // 0x80040694: s3 stage, s5 count, s6 in, s0 out, a3, t0
void env_ramp_level(uint8_t* rdram, DedaraContext* ctx);      // 0x8004092C: f12 level, a0 samples, a1 int, a2 frac -> f0
void env_mixer_pull(uint8_t* rdram, DedaraContext* ctx);      // 0x800409DC
// Entries inside env_mixer_pull: the loop head and the update cases.
void env_mixer_pull_next(uint8_t* rdram, DedaraContext* ctx);         // 0x80040A4C
void env_mixer_pull_start_params(uint8_t* rdram, DedaraContext* ctx); // 0x80040A90: type 13
void env_mixer_pull_levels(uint8_t* rdram, DedaraContext* ctx);       // 0x80040BD0: types 11, 12, 16
void env_mixer_pull_start(uint8_t* rdram, DedaraContext* ctx);        // 0x80040D74: type 14
void env_mixer_pull_stop(uint8_t* rdram, DedaraContext* ctx);         // 0x80040DC8: type 15
void env_mixer_pull_free(uint8_t* rdram, DedaraContext* ctx);         // 0x80040E08: type 0
void env_mixer_pull_other(uint8_t* rdram, DedaraContext* ctx);        // 0x80040E28: any other type
// Bound of the updates one pull takes from a voice's queue: a queue that does not end
// within it is broken and stops the program.
inline constexpr uint32_t kEnvPullUpdateLimit = 1024;

// Effects stage.
void fx_lowpass_init(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EDD0: a0 lowpass -> v0 pole
void fx_init(uint8_t* rdram, DedaraContext* ctx);           // 0x8003EE70: a0 stage, a1 config, a2 heap
void fx_init_preset1(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF14
void fx_init_preset2(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF20
void fx_init_preset5(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF2C
void fx_init_preset3(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF38
void fx_init_preset4(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF44
void fx_init_preset6(uint8_t* rdram, DedaraContext* ctx);   // 0x8003EF50
void synth_alloc_fx(uint8_t* rdram, DedaraContext* ctx);    // 0x8003F290: a0 driver, a1 bus, a2 config, a3 heap
void fx_mod_step(uint8_t* rdram, DedaraContext* ctx);       // 0x800419E0: a0 line, a1 count -> f0
void fx_lowpass_write(uint8_t* rdram, DedaraContext* ctx);  // 0x80041A88: a0 lowpass, a1 buffer, a2 count, a3 cmd
void fx_delay_save(uint8_t* rdram, DedaraContext* ctx);     // 0x80041B40: a0 stage, a1 pos, a2 buffer, a3 count, sp+0x10
void fx_delay_load(uint8_t* rdram, DedaraContext* ctx);     // 0x80041CC8: as fx_delay_save
void fx_tap_load(uint8_t* rdram, DedaraContext* ctx);       // 0x80041E54: a0 stage, a1 line, a2 buffer, a3 n, sp+0x10
void fx_line_param(uint8_t* rdram, DedaraContext* ctx);     // 0x80042078: a0 stage, a1 number, a2 value address
void fx_param(uint8_t* rdram, DedaraContext* ctx);          // 0x80042290
void fx_pull(uint8_t* rdram, DedaraContext* ctx);           // 0x800422A8
// Largest delay memory the effects constructor clears (its counter is 16 bits wide).
inline constexpr uint32_t kFxDelaySamplesLimit = 0xFFFFu;

}  // namespace bmk::translated
