// Choosing the graphics API and device at set-up: the configured API (with one automatic
// fallback to the other API when `Automatic` was configured), and the per-vendor driver
// workarounds that move a Direct3D 12 device to Vulkan. Interfaces come from a factory so
// that the rules run with fake interfaces where Direct3D 12 does not exist.
#pragma once

#include "prism/common/user_config.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Prism {

// Results of the set-up (the application's SetupResult values).
enum class DeviceChoiceResult : uint32_t {
    Success = 0,
    UnsupportedGraphicsAPI = 2,
    GraphicsAPIFailed = 3,
    NoCompatibleDevice = 4,
};

// Creates the render interface of a graphics API (0 Direct3D 12, 1 Vulkan); null when it
// cannot be created.
using RenderInterfaceFactory = std::function<std::unique_ptr<rhi::RenderInterface>(RenderUserConfig::GraphicsAPI)>;

// rhi's factories.
RenderInterfaceFactory platformRenderInterfaceFactory();

struct DeviceChoice {
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RenderUserConfig::GraphicsAPI chosen = RenderUserConfig::GraphicsAPI::Vulkan;
};

// Creates interface and device for `choice.chosen`; with `configured` Automatic a failed
// device makes one attempt with the other API. Messages on standard error. Answers
// UnsupportedGraphicsAPI for Metal and unknown values; Success otherwise, even when no
// interface or device came out (the caller reports those).
DeviceChoiceResult createInterfaceAndDevice(DeviceChoice& choice, RenderUserConfig::GraphicsAPI configured,
                                            const RenderInterfaceFactory& factory);

// The workaround table: true when a Direct3D 12 device of this description falls back to
// Vulkan.
bool deviceNeedsVulkanFallback(const rhi::RenderDeviceDescription& description,
                               RenderUserConfig::GraphicsAPI configured,
                               RenderUserConfig::InternalColorFormat colorFormat, bool devicePrefersHDR);

// Whether hardware resolve is used on the device: off when disabled; on NVIDIA under
// Direct3D 12 with `Automatic`, only on drivers before 32.0.15.6591.
bool deviceUsesHardwareResolve(const rhi::RenderDeviceDescription& description,
                               RenderUserConfig::GraphicsAPI chosen, RenderUserConfig::HardwareResolve setting);

// Applies the workaround table to a Direct3D 12 choice: on a hit prints the fallback line,
// releases device and interface and makes Vulkan ones (GraphicsAPIFailed or
// NoCompatibleDevice when that fails). Success when nothing failed.
DeviceChoiceResult applyDeviceWorkarounds(DeviceChoice& choice, RenderUserConfig::GraphicsAPI configured,
                                          RenderUserConfig::InternalColorFormat colorFormat,
                                          const RenderInterfaceFactory& factory);

}  // namespace Prism
