#pragma once
// Fakes of neighbouring routines, registered by N64 address: direct calls through the
// call kit and indirect calls through the function table both reach them, and every
// call is recorded.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dedara/kit.h"

namespace testkit {

struct RecordedCall {
    uint32_t vram;
    int64_t a0, a1, a2, a3;
    int64_t sp, ra;
    uint32_t depth;  // call-chain depth seen by the fake
    DedaraContext regs;  // the whole register record as the fake received it
};

using FakeAction = std::function<void(uint8_t* rdram, DedaraContext* ctx)>;

class Fakes {
public:
    Fakes() = default;
    ~Fakes();
    Fakes(const Fakes&) = delete;
    Fakes& operator=(const Fakes&) = delete;

    // Puts a fake at vram; `action` (optional) runs after the call is recorded.
    void add(uint32_t vram, FakeAction action = {});
    // Every call so far, in order.
    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> calls_to(uint32_t vram) const;
    std::size_t count(uint32_t vram) const;
    void clear_calls();
    // Removes every fake (also done by the destructor).
    void reset();

    // Used by the trampolines.
    void dispatch(unsigned slot, uint8_t* rdram, DedaraContext* ctx);

private:
    mutable std::mutex mutex_;
    std::vector<unsigned> slots_;
    std::vector<RecordedCall> calls_;
};

}  // namespace testkit
