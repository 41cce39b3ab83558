#pragma once
// The console's RSP audio microcode as host code: runs the audio command list of the
// task that the RSP task runner has placed in the data memory.
#include <cstdint>

namespace bmk::rsp {

// Entry called by the task runner after it copied the task record and the data segment
// into the data memory. Returns 1 when the list ran to its end, 3 after a jump to an
// address that is no entry point (with a message and a register dump on stdout).
int aspMain(uint8_t* rdram, uint32_t ucode_address);

}  // namespace bmk::rsp
