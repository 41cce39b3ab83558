// Call overrides: another host function stands in for a callee by its N64 address (a test's
// fake, a mod's replacement of a game function, a game function translated again with its
// hooks). Addresses in the first 8 MiB of KSEG0, where the game's code lives, are looked up
// in a flat table: one read per call. Other addresses go through a map under a lock.
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dedara/calls.h"

namespace dedara {

std::atomic<bool> call_overrides_active{false};

namespace {

constexpr uint32_t kFlatBase = 0x80000000u;
constexpr uint32_t kFlatSize = 0x00800000u;
constexpr std::size_t kFlatEntries = kFlatSize / 4;

struct Overrides {
    std::mutex mutex;
    // Allocated on the first override; zero pages cost nothing until written.
    std::atomic<std::atomic<const CallOverride*>*> flat{nullptr};
    std::vector<uint32_t> flat_used;  // indices written, for clearing
    std::unordered_map<uint32_t, const CallOverride*> map;
    // Every record handed out stays until the overrides are cleared, so a reader never
    // meets a released one.
    std::deque<CallOverride> records;
};
Overrides& overrides() {
    static Overrides o;
    return o;
}

bool in_flat(uint32_t vram) { return vram - kFlatBase < kFlatSize && (vram & 3) == 0; }

const CallOverride* find_record(uint32_t vram) {
    auto& o = overrides();
    if (in_flat(vram)) {
        std::atomic<const CallOverride*>* flat = o.flat.load(std::memory_order_acquire);
        return flat ? flat[(vram - kFlatBase) >> 2].load(std::memory_order_acquire) : nullptr;
    }
    std::lock_guard lock(o.mutex);
    auto it = o.map.find(vram);
    return it == o.map.end() ? nullptr : it->second;
}

}  // namespace

Func* find_call_override(uint32_t vram) {
    const CallOverride* r = find_record(vram);
    return r ? r->func : nullptr;
}

Func* call_override_for(uint32_t vram, Func* callee) {
    const CallOverride* r = find_record(vram);
    if (!r || (r->only_for && r->only_for != callee)) return nullptr;
    return r->func;
}

CallOverride get_call_override(uint32_t vram) {
    const CallOverride* r = find_record(vram);
    return r ? *r : CallOverride{};
}

void set_call_override(uint32_t vram, Func* func, Func* only_for) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    const CallOverride* record = nullptr;
    if (func) record = &o.records.emplace_back(CallOverride{func, only_for});
    if (in_flat(vram)) {
        std::atomic<const CallOverride*>* flat = o.flat.load(std::memory_order_relaxed);
        if (!flat) {
            flat = static_cast<std::atomic<const CallOverride*>*>(
                std::calloc(kFlatEntries, sizeof(std::atomic<const CallOverride*>)));
            if (!flat) std::abort();
            o.flat.store(flat, std::memory_order_release);
        }
        const uint32_t index = (vram - kFlatBase) >> 2;
        flat[index].store(record, std::memory_order_release);
        if (record) o.flat_used.push_back(index);
    } else if (record) {
        o.map[vram] = record;
    } else {
        o.map.erase(vram);
    }
    if (record) call_overrides_active.store(true);
}

void clear_call_overrides() {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    if (std::atomic<const CallOverride*>* flat = o.flat.load(std::memory_order_relaxed)) {
        for (uint32_t index : o.flat_used) flat[index].store(nullptr, std::memory_order_relaxed);
    }
    o.flat_used.clear();
    o.map.clear();
    o.records.clear();
    call_overrides_active.store(false);
}

}  // namespace dedara
