#pragma once
// What the input side knows about a controller port: low 32 bits the controller kind
// (0 none, 1 standard controller), high 32 bits the accessory (0 none, 2 Controller Pak).
#include <cstdint>

namespace dedara {

inline constexpr uint32_t kDeviceController = 1;
inline constexpr uint32_t kAccessoryControllerPak = 2;

using ControllerDeviceInfoFn = uint64_t (*)(int port);
// Installed with the shell's input callbacks; null removes it.
void set_controller_device_info_callback(ControllerDeviceInfoFn fn);
// The callback's answer, 0 when none is installed.
uint64_t get_controller_device_info(int port);

}  // namespace dedara
