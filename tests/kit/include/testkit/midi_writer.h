#pragma once
// Writes standard MIDI files for the audio tests: a header chunk whose every field can be
// set (so that a reader's refusals can be shown) and one track of events with their
// deltas, running status, tempo, other meta events and the end of track.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace testkit {

class MidiTrack {
public:
    // Offset of the next byte from the start of the track's events.
    uint32_t here() const { return static_cast<uint32_t>(bytes.size()); }

    MidiTrack& raw(std::initializer_list<uint8_t> bs) {
        bytes.insert(bytes.end(), bs);
        return *this;
    }
    // A variable-length quantity: groups of seven bits, most significant first.
    MidiTrack& varlen(uint32_t v) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n-- > 0) bytes.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
        return *this;
    }
    MidiTrack& delta(uint32_t ticks) { return varlen(ticks); }

    // A channel message with its status byte; program change and channel pressure take one
    // data byte.
    MidiTrack& msg(uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        bytes.push_back(status);
        return running(status, d1, d2);
    }
    // A message under the running status `status` (no status byte written).
    MidiTrack& running(uint8_t status, uint8_t d1, uint8_t d2 = 0) {
        bytes.push_back(d1);
        const uint8_t kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0) bytes.push_back(d2);
        return *this;
    }
    MidiTrack& note_on(uint8_t channel, uint8_t key, uint8_t velocity) {
        return msg(static_cast<uint8_t>(0x90 | channel), key, velocity);
    }
    MidiTrack& note_off(uint8_t channel, uint8_t key) { return msg(static_cast<uint8_t>(0x80 | channel), key, 0); }
    // Tempo in microseconds per quarter note; `length` is the length byte written.
    MidiTrack& tempo(uint32_t usec_per_quarter, uint8_t length = 3) {
        return raw({0xFF, 0x51, length, static_cast<uint8_t>(usec_per_quarter >> 16),
                    static_cast<uint8_t>(usec_per_quarter >> 8), static_cast<uint8_t>(usec_per_quarter)});
    }
    // Any meta event: type, length and data.
    MidiTrack& meta(uint8_t type, std::initializer_list<uint8_t> data) {
        bytes.push_back(0xFF);
        bytes.push_back(type);
        varlen(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data);
        return *this;
    }
    MidiTrack& end() { return raw({0xFF, 0x2F, 0x00}); }

    std::vector<uint8_t> bytes;
};

// The header chunk's fields, as a standard file of one track has them by default.
struct MidiHeader {
    uint32_t chunk = 0x4D546864u;  // "MThd"
    uint32_t length = 6;
    uint16_t format = 0;
    uint16_t tracks = 1;
    uint16_t division = 96;
    std::vector<uint8_t> extra;    // header bytes after the division (with a longer length)
    uint32_t track_chunk = 0x4D54726Bu;  // "MTrk"
};

// Offset of a track's first event in a file written with an empty `extra`.
inline constexpr uint32_t kMidiFirstEvent = 22;

// The file: header chunk, then the track chunk with its length.
inline std::vector<uint8_t> midi_file(const MidiTrack& track, const MidiHeader& h = {}) {
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
    };
    auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    put32(h.chunk);
    put32(h.length);
    put16(h.format);
    put16(h.tracks);
    put16(h.division);
    out.insert(out.end(), h.extra.begin(), h.extra.end());
    put32(h.track_chunk);
    put32(static_cast<uint32_t>(track.bytes.size()));
    out.insert(out.end(), track.bytes.begin(), track.bytes.end());
    return out;
}

}  // namespace testkit
