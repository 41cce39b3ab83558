#pragma once
// The RSP task runner: non-graphics tasks (the audio command lists) run on the host by a
// translated microcode that the shell names for each task. The runner prepares the RSP
// data memory as the console's boot microcode leaves it, then calls the microcode.
#include <cstdint>

#include "n64os/task.h"

namespace n64os {

inline constexpr uint32_t kDmemSize = 0x1000;
inline constexpr uint32_t kRspTableSize = 512;
inline constexpr int kRspExitNormal = 1;

// A translated microcode: returns its exit reason (1 = normal end).
using RspMicrocodeFn = int (*)(uint8_t* rdram, uint32_t ucode_address);
// The shell's lookup: the microcode for a task, or null.
using RspMicrocodeLookup = RspMicrocodeFn (*)(const OSTask& task);

// What the OS layer calls: build the tables once, run one task.
struct RspCallbacks {
    void (*init_tables)();
    bool (*run_task)(uint8_t* rdram, const OSTask& task);
};

void set_rsp_microcode_lookup(RspMicrocodeLookup lookup);
void set_rsp_callbacks(const RspCallbacks& callbacks);
void rsp_init();
bool run_rsp_task(uint8_t* rdram, const OSTask& task);

// The runtime's pair.
void rspInitTables();
bool rspRunTask(uint8_t* rdram, const OSTask& task);

// The RSP data memory, 4 KiB in host word order (byte i at offset i ^ 3), and the
// reciprocal and inverse-square-root tables.
uint8_t* rsp_dmem();
// Only the tests call these two: to check the tables the RSP's start fills.
const uint16_t* rsp_reciprocal_table();
const uint16_t* rsp_inverse_sqrt_table();

// Tests: forget the lookup and callbacks, clear DMEM and the tables.
void reset_rsp_for_tests();

}  // namespace n64os
