#pragma once
// Replacements of the console OS library that need nothing of the OS layer: the empty
// ones, message-queue creation, 64-bit arithmetic, address conversion, and the audio
// and controller glue between the game and the shell's callbacks. Each has the
// translated-function signature (arguments in a0-a3 and on the N64 stack from sp + 0x10,
// results in v0 and v1). The replacements that call the OS layer (threads, queues,
// events, VI, timers, PI DMA, the controller queries) are declared in
// "dedara/os_layer_replacements.h".
#include <cstddef>
#include <cstdint>

#include "dedara/context.h"

namespace dedara {

// Routines with no console effect.
void os_init_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_80002C20_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_80002CA0_dedara(uint8_t* rdram, DedaraContext* ctx);
void pi_create_manager_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_create_manager_dedara(uint8_t* rdram, DedaraContext* ctx);
void sp_task_yield_dedara(uint8_t* rdram, DedaraContext* ctx);
void sp_task_load_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_80004610_dedara(uint8_t* rdram, DedaraContext* ctx);
void int_disable_dedara(uint8_t* rdram, DedaraContext* ctx);
void int_restore_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_80005BA0_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_800062C0_dedara(uint8_t* rdram, DedaraContext* ctx);
void noop_80036CA0_dedara(uint8_t* rdram, DedaraContext* ctx);
// v0 = 0.
void sp_task_yielded_dedara(uint8_t* rdram, DedaraContext* ctx);
void zero_80003CF0_dedara(uint8_t* rdram, DedaraContext* ctx);

// Fills the queue record at a0: both waiter lists empty, count 0, first 0, capacity a2,
// message array a1.
void mesg_queue_create_dedara(uint8_t* rdram, DedaraContext* ctx);

// 64-bit arithmetic on a0:a1 and a2:a3 (high word first); v0 = high, v1 = low word of
// the result, each sign-extended. A zero divisor gives all ones (unsigned) or -1 / 1 by
// the dividend's sign (signed); the most negative value divided by -1 gives itself.
void ull_div_dedara(uint8_t* rdram, DedaraContext* ctx);
void ll_div_dedara(uint8_t* rdram, DedaraContext* ctx);
void ll_mul_dedara(uint8_t* rdram, DedaraContext* ctx);
// Shifts of a0:a1 by a3 AND 63, called by name from translated code.
// Only the tests call this: no translated routine of this game calls it by name.
void ull_rshift_dedara(uint8_t* rdram, DedaraContext* ctx);
void ll_lshift_dedara(uint8_t* rdram, DedaraContext* ctx);

// v0 = a0 AND 0x1FFFFFFF for KSEG0 and KSEG1 addresses, else a0; zero-extended.
void virtual_to_physical_dedara(uint8_t* rdram, DedaraContext* ctx);

// Audio: the shell's callbacks and the audio interface replacements.
struct AudioCallbacks {
    void (*queue_samples)(const int16_t* samples, std::size_t count) = nullptr;
    uint32_t (*frames_remaining)() = nullptr;
    void (*set_frequency)(uint32_t rate) = nullptr;
};
void set_audio_callbacks(const AudioCallbacks& callbacks);
// Game start: the frequency callback with 48000, sample rate 48000.
void audio_start();
// Only the tests call this: to read back the rate the game set.
uint32_t get_audio_sample_rate();
void ai_set_frequency_dedara(uint8_t* rdram, DedaraContext* ctx);
void ai_set_next_buffer_dedara(uint8_t* rdram, DedaraContext* ctx);
void ai_get_length_dedara(uint8_t* rdram, DedaraContext* ctx);

// Controllers: the shell's callbacks and the controller replacements that answer from
// them. Device information: low 32 bits the controller kind (0 none, 1 standard),
// high 32 bits the accessory (0 none, 2 Controller Pak).
struct InputCallbacks {
    void (*poll)() = nullptr;
    bool (*get_input)(int port, uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int port, bool on) = nullptr;
    uint64_t (*device_info)(int port) = nullptr;
};
// Also installs the device information for the Controller Pak routines.
void set_input_callbacks(const InputCallbacks& callbacks);
// Calls the poll callback, when there is one.
void poll_input_callback();

inline constexpr int kControllerPorts = 4;
inline constexpr uint8_t kControllerNoResponse = 8;  // error byte of an absent port
inline constexpr uint16_t kControllerTypeStandard = 0x0005;

// 0 until the controller initialisation, then 4.
int controller_count();
// The console's stick values for a stick at (x, y), each nominally -1 to 1.
void stick_to_console(float x, float y, int8_t& stick_x, int8_t& stick_y);

// a0 queue, a1 address of the bit-pattern byte, a2 status array; v0 = 0.
void cont_init_dedara(uint8_t* rdram, DedaraContext* ctx);
// a0 status array: the status of the first controller-count ports.
void cont_get_query_dedara(uint8_t* rdram, DedaraContext* ctx);
// a0 pad array: buttons and stick of every port that answers; the others keep their record.
void cont_get_read_data_dedara(uint8_t* rdram, DedaraContext* ctx);

// The answer of a Controller Pak request that has nothing to do.
// Only the tests call this: the replacements that answer 0 return it themselves.
int32_t pak_status_zero();

// Forgets the callbacks, the controller count and the sample rate (tests only).
void reset_os_replacements_for_tests();

}  // namespace dedara
