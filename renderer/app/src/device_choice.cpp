/*
 * Creates the render interface and device for the chosen graphics API and moves to the other API
 * when that fails or when the driver calls for it. createInterfaceAndDevice() runs first and fills
 * the DeviceChoice; applyDeviceWorkarounds() then inspects the resulting D3D12 device and may
 * replace it with a Vulkan one. Both keep choice.chosen in step with the API being tried, so it
 * must already name a concrete API, not Automatic, on entry.
 */
#include "prism/app/device_choice.h"

#include <cstdio>

namespace Prism {

using GraphicsAPI = RenderUserConfig::GraphicsAPI;

namespace {

constexpr uint32_t kVendorNVIDIA = 0x10DE;
constexpr uint32_t kVendorIntel = 0x8086;
constexpr uint32_t kVendorAMD = 0x1002;

// 30.0.14.7515
constexpr uint64_t kNVIDIAMinimumAutomatic = 0x1E0000000E1D5Bull;
// 32.0.15.6591: hardware resolve is left off from this driver on.
constexpr uint64_t kNVIDIAResolveLimit = 0x200000000F19BFull;
// 31.0.101.2116
constexpr uint64_t kIntelMinimum = 0x1F000000650844ull;
// 24.20.11016.5
constexpr uint64_t kAMDMinimum = 0x1800142B080005ull;
// 32.0.31041.1005
constexpr uint64_t kAMDRX90Minimum = 0x200000794103EDull;

bool nameContains(const rhi::RenderDeviceDescription& description, const char* text) {
    return description.name.find(text) != std::string::npos;
}

// Step 1 and 2 of one attempt: the interface, then its device. False for Metal and unknown
// values (after their message).
bool attempt(DeviceChoice& choice, const RenderInterfaceFactory& factory) {
    switch (choice.chosen) {
        case GraphicsAPI::D3D12:
        case GraphicsAPI::Vulkan:
            choice.renderInterface = factory(choice.chosen);
            break;
        case GraphicsAPI::Metal:
            std::fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
            return false;
        default:
            std::fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
            return false;
    }
    if (choice.renderInterface != nullptr) {
        choice.device = choice.renderInterface->createDevice("");
    }
    return true;
}

}  // namespace

RenderInterfaceFactory platformRenderInterfaceFactory() {
    return [](GraphicsAPI api) -> std::unique_ptr<rhi::RenderInterface> {
        if (api == GraphicsAPI::D3D12) {
            return rhi::createD3D12Interface();
        }
        if (api == GraphicsAPI::Vulkan) {
            return rhi::createVulkanInterface();
        }
        return nullptr;
    };
}

// Tries the chosen API and, only when the configuration is Automatic, the other one if no device
// came out. Success does not promise a device: with an explicitly configured API, or after both
// attempts fail, choice.device can be null and has to be checked.
DeviceChoiceResult createInterfaceAndDevice(DeviceChoice& choice, GraphicsAPI configured,
                                            const RenderInterfaceFactory& factory) {
    if (!attempt(choice, factory)) {
        return DeviceChoiceResult::UnsupportedGraphicsAPI;
    }
    if (configured == GraphicsAPI::Automatic && choice.device == nullptr) {
        if (choice.chosen == GraphicsAPI::D3D12) {
            std::fprintf(stderr, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
            choice.chosen = GraphicsAPI::Vulkan;
        } else {
            std::fprintf(stderr, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
            choice.chosen = GraphicsAPI::D3D12;
        }
        // Drops the failed API's interface before the next attempt. There is no device to release,
        // since reaching this point requires it to be null.
        choice.renderInterface.reset();
        if (!attempt(choice, factory)) {
            return DeviceChoiceResult::UnsupportedGraphicsAPI;
        }
    }
    return DeviceChoiceResult::Success;
}

// Decides per vendor whether a D3D12 device should give way to Vulkan. Some rules apply only when
// the API was picked automatically; others, such as the Intel minimum, also override an explicit
// choice of D3D12.
bool deviceNeedsVulkanFallback(const rhi::RenderDeviceDescription& description, GraphicsAPI configured,
                               RenderUserConfig::InternalColorFormat colorFormat, bool devicePrefersHDR) {
    const uint64_t driver = description.driverVersion;
    const bool automatic = configured == GraphicsAPI::Automatic;
    switch (description.vendor) {
        case kVendorNVIDIA:
            return automatic && driver < kNVIDIAMinimumAutomatic;
        case kVendorIntel:
            return driver < kIntelMinimum;
        case kVendorAMD: {
            if (driver < kAMDMinimum) {
                return true;
            }
            // An automatic choice leaves D3D12 here at any driver version, while an explicit one
            // does so only below the minimum. The match is on a substring, so longer model names
            // that continue after "90" count too.
            if (nameContains(description, "AMD Radeon RX 90") && (automatic || driver < kAMDRX90Minimum)) {
                return true;
            }
            // All of these must hold: automatic API, a matching name, automatic color format and a
            // device that prefers HDR. Setting the API or the color format explicitly keeps D3D12.
            return automatic &&
                   (nameContains(description, "AMD Radeon RX 7") || nameContains(description, "AMD Radeon(TM) RX 7")) &&
                   colorFormat == RenderUserConfig::InternalColorFormat::Automatic && devicePrefersHDR;
        }
        default:
            return false;
    }
}

bool deviceUsesHardwareResolve(const rhi::RenderDeviceDescription& description, GraphicsAPI chosen,
                               RenderUserConfig::HardwareResolve setting) {
    // An explicit setting decides by itself. Automatic starts as on, and the driver version is
    // consulted only for D3D12 with the NVIDIA vendor id.
    bool uses = setting != RenderUserConfig::HardwareResolve::Disabled;
    if (chosen == GraphicsAPI::D3D12 && description.vendor == kVendorNVIDIA &&
        setting == RenderUserConfig::HardwareResolve::Automatic) {
        uses = description.driverVersion + 1 < kNVIDIAResolveLimit;
    }
    return uses;
}

DeviceChoiceResult applyDeviceWorkarounds(DeviceChoice& choice, GraphicsAPI configured,
                                          RenderUserConfig::InternalColorFormat colorFormat,
                                          const RenderInterfaceFactory& factory) {
    // The workarounds concern D3D12 devices only. A missing device also counts as Success here and
    // is left for the caller to detect.
    if (choice.chosen != GraphicsAPI::D3D12 || choice.device == nullptr) {
        return DeviceChoiceResult::Success;
    }
    const rhi::RenderDeviceDescription description = choice.device->getDescription();
    const bool prefersHDR = choice.device->getCapabilities().preferHDR;
    if (!deviceNeedsVulkanFallback(description, configured, colorFormat, prefersHDR)) {
        return DeviceChoiceResult::Success;
    }
    std::fprintf(stdout, "Falling back to Vulkan due to device workaround.\n");
    // The device goes before the interface that created it, and both go before Vulkan starts.
    // There is no way back from here: if Vulkan fails, choice is left without a device.
    choice.device.reset();
    choice.renderInterface.reset();
    choice.renderInterface = factory(GraphicsAPI::Vulkan);
    if (choice.renderInterface == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return DeviceChoiceResult::GraphicsAPIFailed;
    }
    // Updated only once the Vulkan interface exists, so after GraphicsAPIFailed chosen still says
    // D3D12.
    choice.chosen = GraphicsAPI::Vulkan;
    choice.device = choice.renderInterface->createDevice("");
    if (choice.device == nullptr) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return DeviceChoiceResult::NoCompatibleDevice;
    }
    return DeviceChoiceResult::Success;
}

}  // namespace Prism
