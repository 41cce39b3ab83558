#pragma once
// Writes compressed sequences for the audio tests: tracks of events with their deltas,
// running status, notes with durations, tempo, loop markers and back-references, and the
// 68-byte header over up to sixteen tracks.
//
// Every byte that the reader takes through its escape-expanding byte reader goes through
// `put`, which writes a data byte 0xFE as the pair FE FE; `raw` writes bytes as they are
// (a back-reference escape, the six bytes of a loop end, a deliberately odd stream).
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace testkit {

class CseqTrack {
public:
    // Offset of the next byte from the start of the track.
    uint32_t here() const { return static_cast<uint32_t>(bytes.size()); }

    CseqTrack& put(uint8_t b) {
        bytes.push_back(b);
        if (b == 0xFE) bytes.push_back(0xFE);
        return *this;
    }
    CseqTrack& raw(std::initializer_list<uint8_t> bs) {
        bytes.insert(bytes.end(), bs);
        return *this;
    }
    // A variable-length number: groups of seven bits, most significant first.
    CseqTrack& varlen(uint32_t v) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n-- > 0) put(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
        return *this;
    }
    CseqTrack& delta(uint32_t ticks) { return varlen(ticks); }

    // A channel message with its own status byte; a note-on carries its duration.
    CseqTrack& msg(uint8_t status, uint8_t d1, uint8_t d2 = 0, uint32_t duration = 0) {
        put(status).put(d1);
        const uint8_t kind = status & 0xF0;
        if (kind == 0xC0 || kind == 0xD0) return *this;
        put(d2);
        if (kind == 0x90) varlen(duration);
        return *this;
    }
    // A message under the running status `status` (no status byte written).
    CseqTrack& running(uint8_t status, uint8_t d1, uint8_t d2 = 0, uint32_t duration = 0) {
        put(d1);
        const uint8_t kind = status & 0xF0;
        if (kind == 0xC0 || kind == 0xD0) return *this;
        put(d2);
        if (kind == 0x90) varlen(duration);
        return *this;
    }
    CseqTrack& note(uint8_t channel, uint8_t key, uint8_t velocity, uint32_t duration) {
        return msg(static_cast<uint8_t>(0x90 | channel), key, velocity, duration);
    }
    CseqTrack& tempo(uint32_t usec_per_quarter) {
        return put(0xFF).put(0x51).put(static_cast<uint8_t>(usec_per_quarter >> 16))
            .put(static_cast<uint8_t>(usec_per_quarter >> 8)).put(static_cast<uint8_t>(usec_per_quarter));
    }
    CseqTrack& loop_start() { return put(0xFF).put(0x2E).put(0).put(0); }
    // A loop end that sends the track back to offset `target` (a delta is expected there)
    // `count` times; 0xFF loops for ever.
    CseqTrack& loop_end(uint8_t count, uint32_t target) {
        put(0xFF).put(0x2D);
        const uint32_t distance = here() + 6 - target;
        return raw({count, count, static_cast<uint8_t>(distance >> 24), static_cast<uint8_t>(distance >> 16),
                    static_cast<uint8_t>(distance >> 8), static_cast<uint8_t>(distance)});
    }
    // End of track; the trailing 0 is the delta the reader takes after the sequence's end.
    CseqTrack& end() { return put(0xFF).put(0x2F).raw({0}); }
    // A copy of `count` earlier bytes (0 = 256) starting at track offset `from`.
    CseqTrack& backref(uint32_t from, uint8_t count) {
        const uint32_t offset = here() - from;
        if ((offset >> 8) == 0xFE || offset > 0xFFFF) throw std::invalid_argument("back-reference offset");
        return raw({0xFE, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), count});
    }

    std::vector<uint8_t> bytes;
};

// The file: the header (sixteen track offsets, 0 for an absent track, then the division)
// followed by the tracks in order. `tracks` holds up to sixteen tracks; an empty one is absent.
inline std::vector<uint8_t> cseq_file(const std::vector<CseqTrack>& tracks, uint32_t division) {
    std::vector<uint8_t> out(0x44, 0);
    auto put32 = [&out](size_t at, uint32_t v) {
        out[at] = static_cast<uint8_t>(v >> 24);
        out[at + 1] = static_cast<uint8_t>(v >> 16);
        out[at + 2] = static_cast<uint8_t>(v >> 8);
        out[at + 3] = static_cast<uint8_t>(v);
    };
    put32(0x40, division);
    for (size_t i = 0; i < tracks.size() && i < 16; ++i) {
        if (tracks[i].bytes.empty()) continue;
        put32(4 * i, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), tracks[i].bytes.begin(), tracks[i].bytes.end());
    }
    return out;
}

}  // namespace testkit
