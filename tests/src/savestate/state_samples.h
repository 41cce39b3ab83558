#pragma once
// Sample states for the save-state tests.
#include <cstddef>
#include <cstring>

#include "savestate/state_file.h"

namespace savestate_test {

// Stores a host-order word of the state's RAM at an N64 address.
inline void set_ram_word(bmk::savestate::State& s, uint32_t address, uint32_t v) {
    std::memcpy(s.rdram.data() + (address - 0x80000000u), &v, sizeof v);
}

// Sets a0 of a saved thread's registers: the queue it is blocked on.
inline void set_queue_register(bmk::savestate::SavedThread& t, uint32_t mq) {
    const int64_t a0 = static_cast<int32_t>(mq);
    std::memcpy(t.context.data() + offsetof(DedaraContext, a0), &a0, sizeof a0);
}

// A state that passes every check: two threads (one never started, one in the running
// queue, its receive on an event queue), a TLB with two valid entries, one overlay and VI
// state with real queue and mode addresses.
inline bmk::savestate::State sample_state() {
    using namespace bmk::savestate;
    State s;
    s.rdram.assign(kRdramSize, 0);
    for (uint32_t i = 0; i < kRdramSize; i += 4093) s.rdram[i] = static_cast<uint8_t>(i * 31);
    s.idle_thread = 0x80100000u;
    s.run_queue_head = 0x80100040u;
    s.events = {0x80110000u, 0x80110020u, 0, 0, 0x11, 0x22, 0, 0, 1, 0};
    s.events[kViStates + kViMode] = 0x80120000u;
    s.events[kViStates + kViMq] = 0x80110040u;
    s.events[kViStates + kViStateWords + kViMode] = 1;
    s.tlb.resize(kTlbEntries);
    for (auto& e : s.tlb) e = {0, 0, 0, dedara::kTlbNoPage, dedara::kTlbNoPage};
    s.tlb[0] = {1, 0x00000000u, 0x1000, 0x003A4000u, dedara::kTlbNoPage};
    s.tlb[6] = {1, 0x00030000u, 0x1000, 0x801DB000u, 0x001DC000u};
    s.sections = {{0, 0x80000400u}, {1, 0x8000F960u}};
    s.overlays = {{0x801AD900u, 0x259C0u, "seg2"}};
    s.count_generator = 0xC0FFEEu;
    SavedThread a;
    a.thread = 0x80100040u;
    a.entry = 0x80600000u;
    a.argument = 7;
    a.started = 1;
    for (std::size_t i = 0; i < a.context.size(); ++i) a.context[i] = static_cast<uint8_t>(i);
    set_queue_register(a, 0x80110020u);
    a.chain = {{0x80001010u, 0}, {0x80002020u, 0x80003000u}, {0x80003010u, 0}};
    SavedThread b;
    b.thread = 0x80100080u;
    b.entry = 0x80600020u;
    s.threads = {a, b};
    // The thread records: the idle thread running, a in the running queue, b created.
    for (uint32_t t : {0x80100000u, 0x80100040u, 0x80100080u}) {
        for (uint32_t i = 0; i < 0x30; i += 4) set_ram_word(s, t + i, 0);
    }
    set_ram_word(s, 0x80100000u + 0x10, 1u << 16);
    set_ram_word(s, 0x80100040u + 0x08, 0xFFFFFFFFu);
    set_ram_word(s, 0x80100040u + 0x10, 1u << 16);
    return s;
}

}  // namespace savestate_test
