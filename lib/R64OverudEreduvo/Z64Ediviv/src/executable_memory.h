#pragma once
// Executable memory of the kit: mapping generated code with its unwind information.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Z64Ediviv/code_kit.h"

namespace Z64Ediviv::kit {

// One frame's code range [begin, end) and its unwind program (call-frame instructions
// after the common entry state).
struct FrameRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    const std::vector<uint8_t>* program = nullptr;
};

struct BlockAccess {
    static std::unique_ptr<ExecutableBlock> make() { return std::unique_ptr<ExecutableBlock>(new ExecutableBlock()); }

    // Maps `code_size` bytes of code written by `fill` (given the final address, false on
    // failure) followed by the unwind information of `frames`; the code pages end up
    // read+execute, the unwind pages read-only, and the frames registered with the unwinders.
    // Returns the code's address, or null (nothing left mapped).
    static uint8_t* map(ExecutableBlock& block, std::size_t code_size, const std::vector<FrameRange>& frames,
                        const std::function<bool(uint8_t*)>& fill);
};

}  // namespace Z64Ediviv::kit
