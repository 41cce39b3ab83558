#include "testkit/fakes.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace testkit {

namespace {
constexpr unsigned kSlots = 256;

struct Slot {
    Fakes* owner = nullptr;
    uint32_t vram = 0;
    FakeAction action;
};

std::mutex g_slot_mutex;
std::array<Slot, kSlots> g_slots;

template <unsigned I>
void trampoline(uint8_t* rdram, DedaraContext* ctx) {
    Fakes* owner;
    {
        std::lock_guard lock(g_slot_mutex);
        owner = g_slots[I].owner;
    }
    if (owner) owner->dispatch(I, rdram, ctx);
}

template <unsigned... I>
constexpr std::array<dedara::Func*, kSlots> make_trampolines(std::integer_sequence<unsigned, I...>) {
    return {&trampoline<I>...};
}
constexpr std::array<dedara::Func*, kSlots> kTrampolines = make_trampolines(std::make_integer_sequence<unsigned, kSlots>{});
}  // namespace

Fakes::~Fakes() { reset(); }

void Fakes::add(uint32_t vram, FakeAction action) {
    unsigned slot = kSlots;
    {
        std::lock_guard lock(g_slot_mutex);
        for (unsigned i = 0; i < kSlots; ++i) {
            if (g_slots[i].owner == this && g_slots[i].vram == vram) {
                slot = i;
                break;
            }
        }
        if (slot == kSlots) {
            for (unsigned i = 0; i < kSlots; ++i) {
                if (!g_slots[i].owner) {
                    slot = i;
                    break;
                }
            }
        }
        if (slot == kSlots) {
            ADD_FAILURE() << "out of fake slots";
            return;
        }
        g_slots[slot] = Slot{this, vram, std::move(action)};
    }
    {
        std::lock_guard lock(mutex_);
        slots_.push_back(slot);
    }
    dedara::set_call_override(vram, kTrampolines[slot]);
    dedara::register_function_address(vram, kTrampolines[slot]);
}

void Fakes::dispatch(unsigned slot, uint8_t* rdram, DedaraContext* ctx) {
    FakeAction action;
    uint32_t vram;
    {
        std::lock_guard lock(g_slot_mutex);
        action = g_slots[slot].action;
        vram = g_slots[slot].vram;
    }
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(RecordedCall{vram, ctx->a0, ctx->a1, ctx->a2, ctx->a3, ctx->sp, ctx->ra,
                                      dedara::game_thread_locals.resume.depth, *ctx});
    }
    if (action) action(rdram, ctx);
}

std::vector<RecordedCall> Fakes::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> Fakes::calls_to(uint32_t vram) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> out;
    for (const auto& c : calls_) {
        if (c.vram == vram) out.push_back(c);
    }
    return out;
}

std::size_t Fakes::count(uint32_t vram) const { return calls_to(vram).size(); }

void Fakes::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Fakes::reset() {
    {
        std::lock_guard lock(g_slot_mutex);
        for (auto& s : g_slots) {
            if (s.owner == this) s = Slot{};
        }
    }
    {
        std::lock_guard lock(mutex_);
        slots_.clear();
    }
    dedara::clear_call_overrides();
}

}  // namespace testkit
