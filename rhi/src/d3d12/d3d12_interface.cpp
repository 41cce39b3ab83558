// The Direct3D 12 interface. Direct3D 12 and DXGI exist only on Windows: on this platform
// the factory reports that the API is unavailable, and the renderer uses Vulkan.
#include "rhi/rhi.h"

#include <cstdio>

namespace rhi {

std::unique_ptr<RenderInterface> createD3D12Interface() {
    fprintf(stderr, "Direct3D 12 is not available on this platform.\n");
    return nullptr;
}

bool d3d12Available() { return false; }

}  // namespace rhi
