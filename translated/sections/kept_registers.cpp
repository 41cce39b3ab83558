// Which routines the kept-register check covers, chosen by the folder of their area.
#include "translated/kept_registers.h"

#include <cstdlib>
#include <string>

#include "dedara/registry.h"

namespace bmk::translated {

namespace {
constexpr std::string_view kCheckedAreas[] = {"boot", "mainloop", "drawing", "sprites", "camera", "frontend"};

// Inner entries that their routines' later entries jump to (a loop head, a shared tail): a
// jump made into a call, they finish the routine that jumped, its frame and saved registers
// included.
constexpr uint32_t kJumpEntries[] = {
    0x8001F80Cu,  // the blitter's strip loop
    0x80021D94u,  // the sprite-object walk's loop head
    0x800272F0u,  // the effect list's loop head
    0x8002CFD8u,  // the camera update's tail
};
bool jump_entry(uint32_t vram) {
    for (uint32_t e : kJumpEntries) {
        if (e == vram) return true;
    }
    return false;
}
}  // namespace

bool kept_register_area(std::string_view source_file) {
    for (std::string_view area : kCheckedAreas) {
        const std::string folder = "translated/" + std::string(area) + "/";
        const std::size_t at = source_file.rfind(folder);
        if (at != std::string_view::npos && (at == 0 || source_file[at - 1] == '/')) return true;
    }
    return false;
}

std::vector<dedara::Func*> kept_register_callees() {
    std::vector<dedara::Func*> out;
    for (const dedara::RegisteredFunction& f : dedara::registered_functions()) {
        if (f.source && kept_register_area(f.source) && !jump_entry(f.vram)) out.push_back(f.func);
    }
    return out;
}

void check_kept_registers(dedara::KeptRegisterReport* report) {
    const std::vector<dedara::Func*> callees = kept_register_callees();
    dedara::set_kept_register_check(callees.data(), callees.size(), report);
}

bool kept_register_check_requested() {
    const char* v = std::getenv("BMK_CHECK_KEPT_REGISTERS");
    return v && *v && std::string_view(v) != "0";
}

}  // namespace bmk::translated
