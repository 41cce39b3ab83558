// Test and benchmark environment for the Vulkan backend: the software driver, the
// validation layer with a recorder of its messages, and a private X server.
#pragma once

#include "rhi/vulkan.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rhi_testing {

// Points the Vulkan loader at Mesa's software driver (lavapipe) when it is installed, so
// results do not depend on the machine's GPU. Returns false when it is not installed.
bool useSoftwareVulkanDriver();

// A render interface and a device on the software driver, for benchmarks: both null when
// there is no Vulkan device.
struct SoftwareDevice {
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;

    bool open();
};

// Collects the validation layer's error messages.
class ValidationRecorder {
public:
    rhi::VulkanDebugOptions options();
    std::vector<std::string> errors() const;
    void clear();

private:
    static VkBool32 VKAPI_PTR callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                       VkDebugUtilsMessageTypeFlagsEXT types,
                                       const VkDebugUtilsMessengerCallbackDataEXT* data, void* userData);
    mutable std::mutex mutex_;
    std::vector<std::string> errors_;
};

// An Xvfb server on a free display, for tests that open windows. Stopped by the destructor,
// and killed when the thread that started it ends (so also with a process that is killed):
// keep the server on the thread that uses it.
class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server with one screen of `screen` (width x height x depth) and sets
    // DISPLAY; false (with a reason) when it cannot. The server picks a free display itself,
    // so servers started at once never meet on one.
    bool start(std::string* error, const char* screen = "1024x768x24");
    const std::string& display() const { return display_; }
    // The server's process, -1 before a start.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace rhi_testing
