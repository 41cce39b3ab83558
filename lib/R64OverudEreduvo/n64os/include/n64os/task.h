#pragma once
// The console's RSP task record (64 bytes in RDRAM, host word order), filled by the game.
#include <cstdint>

namespace n64os {

inline constexpr uint32_t kGraphicsTask = 1;

struct OSTask {
    uint32_t type;  // 1 = graphics task (a display list); any other type runs on the RSP task runner
    uint32_t flags;
    uint32_t ucode_boot;
    uint32_t ucode_boot_size;
    uint32_t ucode;  // microcode text address
    uint32_t ucode_size;
    uint32_t ucode_data;  // microcode data address
    uint32_t ucode_data_size;
    uint32_t dram_stack;
    uint32_t dram_stack_size;
    uint32_t output_buff;
    uint32_t output_buff_size;
    uint32_t data_ptr;  // a graphics task's display list
    uint32_t data_size;
    uint32_t yield_data_ptr;
    uint32_t yield_data_size;
};
static_assert(sizeof(OSTask) == 64);

}  // namespace n64os
