// BPS patches ("BPS1"): a header of three numbers, then actions that copy from the source,
// from the patch or from the target built so far, then the three CRC32 checksums (source,
// target, patch). Every number, cursor and length is checked against the images before it is
// used.
#include <zlib.h>

#include <cstring>

#include "dedara/mods/load.h"

namespace dedara::mods {

namespace {

class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> patch) : patch_(patch) {}

    std::size_t position() const { return pos_; }
    void skip(std::size_t n) { pos_ += n; }
    std::size_t remaining() const { return patch_.size() - pos_; }

    // A variable-length number; false when it runs past the end or does not fit 64 bits.
    bool number(uint64_t& out) {
        unsigned __int128 value = 0;
        unsigned __int128 scale = 1;
        for (;;) {
            if (pos_ >= patch_.size()) return false;
            const uint8_t b = patch_[pos_++];
            value += (b & 0x7F) * scale;
            if (value > UINT64_MAX) return false;
            if (b & 0x80) break;
            scale <<= 7;
            value += scale;
            if (value > UINT64_MAX) return false;
        }
        out = static_cast<uint64_t>(value);
        return true;
    }

    // A signed cursor step: magnitude in bits 1 and up, negative when bit 0 is set.
    bool delta(int64_t& out) {
        uint64_t n = 0;
        if (!number(n)) return false;
        const uint64_t magnitude = n >> 1;  // below 2^63
        out = (n & 1) ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    const uint8_t* bytes() const { return patch_.data() + pos_; }

private:
    std::span<const uint8_t> patch_;
    std::size_t pos_ = 0;
};

uint32_t read_le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

uint32_t crc_of(const uint8_t* data, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

BpsResult apply_bps_patch(std::span<const uint8_t> source, std::span<const uint8_t> patch,
                          std::vector<uint8_t>& out) {
    out.clear();
    if (patch.size() < 4 || std::memcmp(patch.data(), "BPS1", 4) != 0) return BpsResult::Malformed;
    constexpr std::size_t kChecksums = 12;
    if (patch.size() < 4 + kChecksums) return BpsResult::Malformed;

    PatchReader reader(patch);
    reader.skip(4);
    uint64_t source_size = 0;
    uint64_t target_size = 0;
    uint64_t metadata_size = 0;
    if (!reader.number(source_size) || !reader.number(target_size) || !reader.number(metadata_size))
        return BpsResult::Malformed;
    if (metadata_size > reader.remaining()) return BpsResult::Malformed;
    reader.skip(static_cast<std::size_t>(metadata_size));
    if (source_size != source.size()) return BpsResult::SourceMismatch;
    if (target_size > kBpsMaxTargetSize) return BpsResult::Malformed;

    // The checksums: the patch's own first, so a damaged patch is not taken for another
    // source.
    const std::size_t actions_end = patch.size() - kChecksums;
    const uint8_t* sums = patch.data() + actions_end;
    if (crc_of(patch.data(), patch.size() - 4) != read_le32(sums + 8)) return BpsResult::Malformed;
    if (crc_of(source.data(), source.size()) != read_le32(sums)) return BpsResult::SourceMismatch;

    out.reserve(static_cast<std::size_t>(target_size));
    int64_t source_cursor = 0;
    int64_t target_cursor = 0;
    while (reader.position() < actions_end) {
        uint64_t action = 0;
        if (!reader.number(action)) return BpsResult::Malformed;
        const uint64_t length = (action >> 2) + 1;
        if (length > target_size - out.size()) return BpsResult::Malformed;  // past the declared target
        const auto n = static_cast<std::size_t>(length);
        switch (action & 3) {
            case 0:  // source read: the source bytes at the same position as the output
                if (out.size() > source.size() || n > source.size() - out.size()) return BpsResult::Malformed;
                out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(out.size()),
                           source.begin() + static_cast<std::ptrdiff_t>(out.size() + n));
                break;
            case 1:  // target read: bytes from the patch
                if (n > reader.remaining()) return BpsResult::Malformed;
                out.insert(out.end(), reader.bytes(), reader.bytes() + n);
                reader.skip(n);
                break;
            case 2: {  // source copy
                int64_t step = 0;
                if (!reader.delta(step)) return BpsResult::Malformed;
                if (step < -source_cursor || step > static_cast<int64_t>(source.size()) - source_cursor)
                    return BpsResult::Malformed;
                source_cursor += step;
                const auto from = static_cast<std::size_t>(source_cursor);
                if (n > source.size() - from) return BpsResult::Malformed;
                out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(from),
                           source.begin() + static_cast<std::ptrdiff_t>(from + n));
                source_cursor += static_cast<int64_t>(n);
                break;
            }
            default: {  // target copy, byte by byte so an overlapping copy repeats a pattern
                int64_t step = 0;
                if (!reader.delta(step)) return BpsResult::Malformed;
                if (step < -target_cursor || step >= static_cast<int64_t>(out.size()) - target_cursor)
                    return BpsResult::Malformed;
                target_cursor += step;
                for (std::size_t i = 0; i < n; ++i) out.push_back(out[static_cast<std::size_t>(target_cursor++)]);
                break;
            }
        }
    }
    if (reader.position() != actions_end) return BpsResult::Malformed;
    if (out.size() != target_size) return BpsResult::Malformed;
    if (crc_of(out.data(), out.size()) != read_le32(sums + 4)) return BpsResult::Malformed;
    return BpsResult::Good;
}

}  // namespace dedara::mods
