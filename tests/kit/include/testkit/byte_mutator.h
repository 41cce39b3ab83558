#pragma once
// Seeded damage to a file's bytes for the bounded mutation runs of file readers: bit flips,
// telling bytes and words (0, all ones, sign bits, large counts), cuts, copies and
// truncation. The same seed gives the same run everywhere.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace testkit {

class ByteMutator {
public:
    explicit ByteMutator(uint64_t seed) : rng_(seed) {}

    std::size_t below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    // One to four edits of `bytes`; with `keep_length`, only edits in place (flips, telling
    // bytes and words).
    std::vector<uint8_t> mutate(std::vector<uint8_t> bytes, bool keep_length = false) {
        static constexpr std::array<uint8_t, 12> telling = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE,
                                                            '"',  '{',  '[',  '\\', '/',  '.'};
        static constexpr std::array<uint32_t, 8> words = {0,          1,          0x7FFFFFFF, 0xFFFFFFFF,
                                                          0xFFFFFFFE, 0x80000000, 0x00010000, 0x4000};
        const std::size_t edits = 1 + below(4);
        for (std::size_t e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = below(bytes.size());
            switch (below(keep_length ? 3 : 6)) {
                case 0:
                    bytes[at] ^= static_cast<uint8_t>(1u << below(8));
                    break;
                case 1:
                    bytes[at] = telling[below(telling.size())];
                    break;
                case 2: {
                    const uint32_t w = words[below(words.size())];
                    const std::size_t width = below(2) ? 4 : 2;
                    for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i) {
                        bytes[at + i] = static_cast<uint8_t>(w >> (8 * i));
                    }
                    break;
                }
                case 3:
                    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + 1 + below(16))));
                    break;
                case 4: {
                    const std::size_t n = std::min(bytes.size() - at, 1 + below(32));
                    const std::vector<uint8_t> copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
                    const std::size_t to = below(bytes.size());
                    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(to), copy.begin(), copy.end());
                    break;
                }
                default:
                    bytes.resize(at);
                    break;
            }
        }
        return bytes;
    }

    // Random bytes of a random length below `maxSize`.
    std::vector<uint8_t> noise(std::size_t maxSize) {
        std::vector<uint8_t> bytes(below(maxSize));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng_());
        return bytes;
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace testkit
