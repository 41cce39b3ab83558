// The input side's device information, as the Controller Pak routines ask for it.
#include "dedara/controller_device.h"

#include <atomic>

namespace dedara {

namespace {
std::atomic<ControllerDeviceInfoFn> g_device_info{nullptr};
}

void set_controller_device_info_callback(ControllerDeviceInfoFn fn) { g_device_info.store(fn); }

uint64_t get_controller_device_info(int port) {
    ControllerDeviceInfoFn fn = g_device_info.load();
    return fn ? fn(port) : 0;
}

}  // namespace dedara
