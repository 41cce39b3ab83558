#pragma once
// Shared set-up of the scene-effect tests: the drawing fixture with halfword access, a
// scripted `random_shift`, the physical-address replacement, and decoding of fixed-point
// matrices.
#include <deque>

#include "drawing_fixture.h"
#include "translated/drawing/effects.h"

namespace drawing_test {

inline constexpr uint32_t kRandomShift = 0x80032590u;
inline constexpr uint32_t kVirtualToPhysical = 0x80005B20u;

class EffectsTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        fakes.add(kVirtualToPhysical, [](uint8_t*, DedaraContext* ctx) {
            const uint32_t a = static_cast<uint32_t>(ctx->a0);
            ctx->v0 = static_cast<int32_t>(a - 0x80000000u < 0x40000000u ? a & 0x1FFFFFFFu : a);
        });
    }

    // `random_shift` returns the queued values in order (then 0), counting its calls.
    void script_random(std::deque<uint32_t> values) {
        randoms = std::move(values);
        fakes.add(kRandomShift, [this](uint8_t*, DedaraContext* ctx) {
            ++random_calls;
            uint32_t v = 0;
            if (!randoms.empty()) {
                v = randoms.front();
                randoms.pop_front();
            }
            ctx->v0 = static_cast<int32_t>(v);
        });
    }

    int32_t r16s(uint32_t a) const { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    float rf(uint32_t a) const { return dedara::lwc1(rdram_, static_cast<int32_t>(a)); }

    // Element (i, j) of the fixed-point matrix at `a`.
    double fixed(uint32_t a, uint32_t i, uint32_t j) const {
        const uint32_t k = 4 * i + j;
        const int32_t v = static_cast<int32_t>(r16(a + 2 * k) << 16 | r16(a + 32 + 2 * k));
        return v / 65536.0;
    }

    std::deque<uint32_t> randoms;
    int random_calls = 0;
};

}  // namespace drawing_test
