// Call overrides: the test seam through which a fake stands in for a callee by address.
#include <mutex>
#include <unordered_map>

#include "dedara/calls.h"

namespace dedara {

std::atomic<bool> call_overrides_active{false};

namespace {
struct Overrides {
    std::mutex mutex;
    std::unordered_map<uint32_t, Func*> map;
};
Overrides& overrides() {
    static Overrides o;
    return o;
}
}  // namespace

Func* find_call_override(uint32_t vram) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    auto it = o.map.find(vram);
    return it == o.map.end() ? nullptr : it->second;
}

void set_call_override(uint32_t vram, Func* func) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.map[vram] = func;
    call_overrides_active.store(true);
}

void clear_call_overrides() {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.map.clear();
    call_overrides_active.store(false);
}

}  // namespace dedara
