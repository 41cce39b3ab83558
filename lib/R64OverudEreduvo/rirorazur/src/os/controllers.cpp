// Controller replacements: the console's status and pad records filled from the shell's
// per-port input.
#include <atomic>
#include <cmath>

#include "dedara/controller_device.h"
#include "dedara/os_replacements.h"
#include "dedara/rdram.h"

namespace dedara {

namespace {
// Answers the game's controller calls from callbacks that the shell registers in one shared static
// of atomics. cont_init_dedara has to run first: it sets the port count, which is 0 until then and
// makes the later status and read calls touch no port. Device information packs the device kind in
// the low 32 bits and the accessory in the high 32, and a kind of 0 means an empty port. Stick
// positions arrive as floats and pass through stick_to_console before they reach the pad record.
struct Input {
    std::atomic<void (*)()> poll{nullptr};
    std::atomic<bool (*)(int, uint16_t*, float*, float*)> get_input{nullptr};
    std::atomic<void (*)(int, bool)> set_rumble{nullptr};
    std::atomic<uint64_t (*)(int)> device_info{nullptr};
    std::atomic<int> count{0};
};
Input& input() {
    static Input i;
    return i;
}

// Status record (4 bytes): u16 type, u8 status (accessory present), u8 error.
void fill_status(uint8_t* rdram, int64_t array, int ports) {
    auto info_fn = input().device_info.load();
    for (int port = 0; port < ports; ++port) {
        const int64_t rec = array + 4 * port;
        const uint64_t info = info_fn ? info_fn(port) : 0;
        const auto kind = static_cast<uint32_t>(info);
        if (kind == 0) {
            // An empty port gets only its error byte; type and status keep what game memory held.
            sb(rdram, rec + 3, kControllerNoResponse);
            continue;
        }
        sh(rdram, rec + 0, kind == kDeviceController ? kControllerTypeStandard : 0);
        sb(rdram, rec + 2, (info >> 32) != 0 ? 1 : 0);
        sb(rdram, rec + 3, 0);
    }
}
}  // namespace

void set_input_callbacks(const InputCallbacks& callbacks) {
    auto& i = input();
    i.poll.store(callbacks.poll);
    i.get_input.store(callbacks.get_input);
    i.set_rumble.store(callbacks.set_rumble);
    i.device_info.store(callbacks.device_info);
    // The Pak routines ask through their own pointer, so both must be given the same function
    // here.
    set_controller_device_info_callback(callbacks.device_info);
}

void poll_input_callback() {
    if (auto fn = input().poll.load()) fn();
}

int controller_count() { return input().count.load(); }

void stick_to_console(float x, float y, int8_t& stick_x, int8_t& stick_y) {
    // A NaN would reach the conversion to an integer below, whose result is then undefined:
    // such a stick reads as centred. Infinite values follow the formula (full deflection).
    if (std::isnan(x) || std::isnan(y)) {
        stick_x = 0;
        stick_y = 0;
        return;
    }
    constexpr float kPi = 3.14159265358979f;
    const float m = std::fmin(1.0f, std::sqrt(x * x + y * y));
    const float a = std::atan2(y, x);
    // The added full turn makes the angle positive before fmod, which would otherwise keep the
    // minus sign of atan2.
    const float d = std::fmod(a + 2.0f * kPi, kPi / 2.0f);
    // Folds the angle to its distance from the nearest axis, 0 to 45 degrees, so all eight octants
    // share one formula.
    const float e = d <= kPi / 4.0f ? d : kPi / 2.0f - d;
    const float s = std::sin(kPi - e - 1.3941457f);
    // The reach varies with the angle, tracing an octagon: full right gives about 82 on one axis,
    // a full diagonal about 98.4 in length, so 69 on both. s stays between about 0.82 and 1, so
    // the division is sound and the results fit int8_t.
    const float scale = 80.7239f / s * m;
    stick_x = static_cast<int8_t>(static_cast<int>(std::trunc(std::cos(a) * scale)));
    stick_y = static_cast<int8_t>(static_cast<int>(std::trunc(std::sin(a) * scale)));
}

void cont_init_dedara(uint8_t* rdram, DedaraContext* ctx) {
    auto& in = input();
    in.count.store(kControllerPorts);
    uint8_t pattern = 0;
    fill_status(rdram, ctx->a2, kControllerPorts);
    if (auto info_fn = in.device_info.load()) {
        for (int port = 0; port < kControllerPorts; ++port) {
            // One bit per port: devices on ports 0 and 2 give 5.
            if (static_cast<uint32_t>(info_fn(port)) != 0) pattern |= static_cast<uint8_t>(1u << port);
        }
    }
    sb(rdram, ctx->a1, pattern);
    ctx->v0 = 0;
}

void cont_get_query_dedara(uint8_t* rdram, DedaraContext* ctx) { fill_status(rdram, ctx->a0, controller_count()); }

void cont_get_read_data_dedara(uint8_t* rdram, DedaraContext* ctx) {
    auto& in = input();
    auto info_fn = in.device_info.load();
    auto read = in.get_input.load();
    const int count = in.count.load();
    if (!info_fn || !read) return;
    for (int port = 0; port < count && port < kControllerPorts; ++port) {
        if (static_cast<uint32_t>(info_fn(port)) == 0) continue;
        uint16_t buttons = 0;
        float x = 0.0f, y = 0.0f;
        // A port that is empty or whose read fails keeps its previous record.
        if (!read(port, &buttons, &x, &y)) continue;
        int8_t sx, sy;
        stick_to_console(x, y, sx, sy);
        const int64_t rec = ctx->a0 + 6 * port;
        sh(rdram, rec + 0, buttons);
        sb(rdram, rec + 2, static_cast<uint8_t>(sx));
        sb(rdram, rec + 3, static_cast<uint8_t>(sy));
        sb(rdram, rec + 4, 0);
    }
}

void reset_os_replacements_for_tests() {
    set_input_callbacks(InputCallbacks{});
    input().count.store(0);
    // Cleared before audio_start, so that the reset to 48000 calls no shell function.
    set_audio_callbacks(AudioCallbacks{});
    audio_start();
}

}  // namespace dedara
