#pragma once
// How long a piece of renderer work took: started at construction, read in whole microseconds.
#include <cstdint>

#include "prism/common/timing.h"

namespace Prism {

class ElapsedTimer {
public:
    ElapsedTimer() { start = static_cast<uint64_t>(steadyClockNanoseconds()); }

    int64_t elapsedMicroseconds() const {
        return static_cast<int64_t>(static_cast<uint64_t>(steadyClockNanoseconds()) - start) / 1000;
    }

private:
    uint64_t start = 0;
};

}  // namespace Prism
