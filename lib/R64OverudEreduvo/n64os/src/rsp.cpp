// The RSP task runner: data memory set-up, the reciprocal tables and the microcode call.
#include "n64os/rsp.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace n64os {

namespace {

struct RspState {
    std::atomic<RspMicrocodeLookup> lookup{nullptr};
    std::atomic<void (*)()> init_tables{nullptr};
    std::atomic<bool (*)(uint8_t*, const OSTask&)> run_task{nullptr};
    alignas(8) uint8_t dmem[kDmemSize] = {};
    uint16_t reciprocal[kRspTableSize] = {};
    uint16_t inverse_sqrt[kRspTableSize] = {};
};

RspState& rsp() {
    static RspState* s = new RspState;
    return *s;
}

// The smallest b >= 0x20001 with a * b * b >= 2^44.
uint64_t inverse_sqrt_root(uint64_t a) {
    constexpr uint64_t kTarget = uint64_t{1} << 44;
    uint64_t b = 0x20001;
    // Start near the root and settle on the smallest value that reaches the target.
    uint64_t lo = b, hi = uint64_t{1} << 22;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (a * mid * mid >= kTarget) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace

void set_rsp_microcode_lookup(RspMicrocodeLookup lookup) { rsp().lookup.store(lookup); }

void set_rsp_callbacks(const RspCallbacks& callbacks) {
    rsp().init_tables.store(callbacks.init_tables);
    rsp().run_task.store(callbacks.run_task);
}

void rsp_init() {
    if (auto init = rsp().init_tables.load()) init();
}

bool run_rsp_task(uint8_t* rdram, const OSTask& task) {
    auto run = rsp().run_task.load();
    return run && run(rdram, task);
}

void rspInitTables() {
    RspState& s = rsp();
    s.reciprocal[0] = 0xFFFF;
    for (uint32_t k = 1; k < kRspTableSize; ++k) {
        const uint32_t value = static_cast<uint32_t>((uint64_t{1} << 34) / (512 + k) + 1);
        s.reciprocal[k] = static_cast<uint16_t>(value >> 8);
    }
    for (uint32_t i = 0; i < kRspTableSize; ++i) {
        const uint64_t a = (i | 0x200u) >> (i & 1u);
        s.inverse_sqrt[i] = static_cast<uint16_t>((inverse_sqrt_root(a) - 1) / 2);
    }
}

bool rspRunTask(uint8_t* rdram, const OSTask& task) {
    RspState& s = rsp();
    RspMicrocodeLookup lookup = s.lookup.load();
    RspMicrocodeFn ucode = lookup ? lookup(task) : nullptr;
    if (!ucode) {
        std::fprintf(stderr, "No registered RSP ucode for %u (returned `nullptr`)\n", task.type);
        return false;
    }
    // The task record at the top of DMEM, word by word.
    std::memcpy(s.dmem + 0xFC0, &task, sizeof(OSTask));
    // The microcode's data from RDRAM; both sides keep host word order and the source is
    // 8-byte aligned, so the bytes line up.
    const uint32_t data = task.ucode_data & 0x00FFFFF8u;
    std::memcpy(s.dmem, rdram + data, 0xF80);
    const int exit_reason = ucode(rdram, task.ucode);
    if (exit_reason != kRspExitNormal) {
        std::fprintf(stderr, "RSP ucode %u exited unexpectedly. exit_reason: %i\n", task.type, exit_reason);
        return false;
    }
    return true;
}

uint8_t* rsp_dmem() { return rsp().dmem; }

const uint16_t* rsp_reciprocal_table() { return rsp().reciprocal; }

const uint16_t* rsp_inverse_sqrt_table() { return rsp().inverse_sqrt; }

void reset_rsp_for_tests() {
    RspState& s = rsp();
    s.lookup.store(nullptr);
    s.init_tables.store(nullptr);
    s.run_task.store(nullptr);
    std::memset(s.dmem, 0, sizeof s.dmem);
    std::memset(s.reciprocal, 0, sizeof s.reciprocal);
    std::memset(s.inverse_sqrt, 0, sizeof s.inverse_sqrt);
}

}  // namespace n64os
