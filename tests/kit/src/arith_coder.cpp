// Encoder of the game's adaptive arithmetic code, for round trips through the decoder.
#include "testkit/arith_coder.h"

#include <array>

namespace testkit {

namespace {

// The coder's model as the game sets it up, kept on the encoder's side.
struct Model {
    // Counts by slot, never increasing from slot 1 on. Slot 257 is the end slot; f[0] = 0 is below
    // any count and stops the scan in update().
    std::array<uint32_t, 258> f{};
    std::array<uint8_t, 257> p{};
    // The inverse of p: p gives the byte in a slot, q the slot of a byte.
    std::array<uint32_t, 256> q{};
    uint32_t total = 0;

    Model() {
        for (int k = 1; k <= 256; ++k) p[k] = static_cast<uint8_t>(k - 1);
        for (int b = 0; b < 256; ++b) q[b] = static_cast<uint32_t>(b + 1);
        reset_counts();
    }
    void reset_counts() {
        f.fill(1);
        f[0] = 0;
        total = 257;
    }
    uint32_t lower(uint32_t k) const {  // sum of the counts above slot k, the end slot included
        uint32_t g = 1;
        for (uint32_t i = k + 1; i <= 256; ++i) g += f[i];
        return g;
    }
    void update(uint32_t i) {
        // The cap keeps range * h within 32 bits. The slot order survives the reset.
        if (total == 0x3FFF) reset_counts();
        uint32_t j = i;
        while (f[j - 1] == f[i]) --j;
        // Swapping with the first slot of equal count lets that count grow without breaking the
        // order.
        const uint8_t pi = p[i], pj = p[j];
        p[i] = pj;
        p[j] = pi;
        q[pj] = i;
        q[pi] = j;
        ++f[j];
        ++total;
    }
};

}  // namespace

std::vector<uint8_t> arith_encode(const std::vector<uint8_t>& data) {
    Model m;
    std::vector<uint8_t> out;
    uint32_t nbits = 0;
    auto put = [&](uint32_t bit) {
        if (nbits % 8 == 0) out.push_back(0);
        out.back() |= static_cast<uint8_t>(bit << (nbits % 8));
        ++nbits;
    };
    uint32_t pending = 0;
    auto emit = [&](uint32_t bit) {
        put(bit);
        for (; pending; --pending) put(bit ^ 1);
    };
    uint32_t low = 0, high = 0xFFFF;
    for (uint8_t b : data) {
        const uint32_t k = m.q[b];
        const uint32_t c = m.lower(k), h = c + m.f[k];
        const uint32_t range = high - low + 1;
        // Uses the old low, so it must come before low changes. For a first byte 0, the interval
        // becomes 0xFF00 to 0xFFFF, which emits eight 1 bits.
        high = low + range * h / m.total - 1;
        low = low + range * c / m.total;
        for (;;) {
            if (high < 0x8000) {
                emit(0);
            } else if (low >= 0x8000) {
                emit(1);
                low -= 0x8000;
                high -= 0x8000;
            } else if (low >= 0x4000 && high < 0xC000) {
                // The interval straddles the middle: the bit is still open, and emit() later adds
                // its opposite.
                ++pending;
                low -= 0x4000;
                high -= 0x4000;
            } else {
                break;
            }
            low = 2 * low;
            high = 2 * high + 1;
        }
        m.update(k);
    }
    ++pending;
    emit(low < 0x4000 ? 0 : 1);
    // Trailing zeros for a decoder that reads ahead. No end symbol is coded, so the length must be
    // known.
    for (int i = 0; i < 32; ++i) put(0);
    return out;
}

}  // namespace testkit
