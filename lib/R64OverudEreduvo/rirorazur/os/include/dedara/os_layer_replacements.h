#pragma once
// Replacements of the console OS library that call the OS layer: threads, message
// queues, hardware events, RSP tasks, the video interface, timers and time, PI DMA and
// the controller queries that answer with a serial-interface message. Each has the
// translated-function signature (arguments in a0-a3 and on the N64 stack from
// sp + 0x10, results in v0 and v1).
#include <cstdint>

#include "dedara/context.h"

namespace dedara {

// Cartridge DMA: the transfer of dedara/dma.h, then the completion message (value 0,
// appended, source PI) on `mq`, unless the request went to an unknown region.
void do_dma(uint8_t* rdram, uint32_t mq, int64_t rdram_address, uint32_t device_address, uint32_t size,
            uint32_t direction);
// a2 direction, a3 device address (taken as a cartridge ROM address), [sp+0x10] RDRAM
// address, [sp+0x14] size, [sp+0x18] queue; v0 = 0.
void pi_start_dma_dedara(uint8_t* rdram, DedaraContext* ctx);

// Threads.
void thread_create_dedara(uint8_t* rdram, DedaraContext* ctx);
void thread_start_dedara(uint8_t* rdram, DedaraContext* ctx);
void thread_set_pri_dedara(uint8_t* rdram, DedaraContext* ctx);
void thread_get_pri_dedara(uint8_t* rdram, DedaraContext* ctx);
void thread_destroy_dedara(uint8_t* rdram, DedaraContext* ctx);

// Message queues and hardware events.
void mesg_recv_dedara(uint8_t* rdram, DedaraContext* ctx);
void mesg_send_dedara(uint8_t* rdram, DedaraContext* ctx);
void mesg_jam_dedara(uint8_t* rdram, DedaraContext* ctx);
void set_event_mesg_dedara(uint8_t* rdram, DedaraContext* ctx);

// Timers and time.
void set_timer_dedara(uint8_t* rdram, DedaraContext* ctx);
void get_time_dedara(uint8_t* rdram, DedaraContext* ctx);
void get_count_dedara(uint8_t* rdram, DedaraContext* ctx);

// RSP tasks.
void sp_task_start_go_dedara(uint8_t* rdram, DedaraContext* ctx);

// Video interface.
void vi_set_event_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_swap_buffer_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_get_current_framebuffer_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_get_next_framebuffer_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_set_mode_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_set_special_features_dedara(uint8_t* rdram, DedaraContext* ctx);
void vi_black_dedara(uint8_t* rdram, DedaraContext* ctx);

// Controller queries: a0 queue; the serial-interface message is posted; v0 = 0. The
// read also polls the shell's input first.
void cont_start_query_dedara(uint8_t* rdram, DedaraContext* ctx);
void cont_start_read_data_dedara(uint8_t* rdram, DedaraContext* ctx);

}  // namespace dedara
