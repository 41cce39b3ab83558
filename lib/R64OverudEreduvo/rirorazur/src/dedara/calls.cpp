// Call overrides: another host function stands in for a callee by its N64 address (a test's
// fake, a mod's replacement of a game function, a game function translated again with its
// hooks). Addresses in the first 8 MiB of KSEG0, where the game's code lives, are looked up
// in a flat table: one read per call. Other addresses go through a map under a lock.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dedara/calls.h"
#include "dedara/registry.h"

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

// --- the kept-register check -------------------------------------------------------------

std::atomic<bool> kept_register_check_active{false};

namespace {

// Written only while the check is off and no game thread runs; read by the checked calls.
struct KeptRegisterCheck {
    std::unordered_set<Func*> callees;
    KeptRegisterReport* report = nullptr;
};
KeptRegisterCheck& kept_check() {
    static KeptRegisterCheck c;
    return c;
}

constexpr unsigned kKeptRegisters[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30};
constexpr const char* kKeptRegisterNames[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "gp", "sp", "fp"};

void report_fatally(const KeptRegisterChange& c) {
    const char* name = "an unnamed function";
    for (const RegisteredFunction& f : registered_functions()) {
        if (f.func == c.callee) {
            name = f.name;
            break;
        }
    }
    const char* reg = "?";
    for (std::size_t i = 0; i < std::size(kKeptRegisters); ++i) {
        if (kKeptRegisters[i] == c.reg) reg = kKeptRegisterNames[i];
    }
    char msg[256];
    std::snprintf(msg, sizeof msg,
                  "%s (0x%08X), called at 0x%08X, came back with %s changed from 0x%016llX to 0x%016llX", name,
                  c.target, c.site, reg, static_cast<unsigned long long>(c.before),
                  static_cast<unsigned long long>(c.after));
    fatal_error(__func__, __LINE__, msg);
}

}  // namespace

void set_kept_register_check(Func* const* callees, std::size_t count, KeptRegisterReport* report) {
    kept_register_check_active.store(false);
    KeptRegisterCheck& c = kept_check();
    c.callees.clear();
    for (std::size_t i = 0; i < count; ++i) c.callees.insert(callees[i]);
    c.report = report ? report : &report_fatally;
    kept_register_check_active.store(true);
}

void clear_kept_register_check() {
    kept_register_check_active.store(false);
    kept_check().callees.clear();
}

void checked_call(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t target, Func* func) {
    const KeptRegisterCheck& c = kept_check();
    if (resume_in_progress.load(std::memory_order_relaxed) != 0 || !c.callees.contains(func)) {
        func(rdram, ctx);
        return;
    }
    int64_t before[std::size(kKeptRegisters)];
    for (std::size_t i = 0; i < std::size(kKeptRegisters); ++i) before[i] = ctx->gpr[kKeptRegisters[i]];
    func(rdram, ctx);
    for (std::size_t i = 0; i < std::size(kKeptRegisters); ++i) {
        const int64_t after = ctx->gpr[kKeptRegisters[i]];
        if (after != before[i]) c.report(KeptRegisterChange{site, target, func, kKeptRegisters[i], before[i], after});
    }
}

}  // namespace dedara
