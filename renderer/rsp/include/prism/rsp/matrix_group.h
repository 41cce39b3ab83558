// The interpolation settings a display list attaches to world and view-projection matrices
// (20 bytes). The RSP state keeps stacks of them and copies the current one into the
// workload; frame interpolation reads them back from there.
#pragma once

#include <cstdint>

namespace Prism {

struct MatrixGroup {
    // Indices of `modes`: 0 off, 1 on, 2 automatic unless the consumer says otherwise.
    enum Mode : uint32_t {
        kPos, kRot, kSca, kSkew, kPersp, kVert, kTc, kTile, kLookAt, kOrder, kAspect, kEdit, kModeCount
    };

    // 0 never matched, 0xFFFFFFFF matched automatically, anything else an explicit identity.
    uint32_t id = 0xFFFFFFFF;
    uint8_t decompose = 1;
    uint8_t modes[kModeCount] = {2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0};
    uint8_t padding[3] = {};

    bool operator==(const MatrixGroup&) const = default;
};

static_assert(sizeof(MatrixGroup) == 20);

}  // namespace Prism
