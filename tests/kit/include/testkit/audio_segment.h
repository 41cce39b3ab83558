#pragma once
// The audio microcode's data segment (DMEM 0x000-0xF7F) and audio command lists, built
// by tests and benchmarks. Header only: include it from targets that link bmk_rsp.
#include <array>
#include <cstdint>
#include <vector>

#include "dedara/rdram.h"
#include "rsp/dmem_layout.h"

namespace testkit {

class AudioSegment {
public:
    // The game's handler table; every other byte 0.
    AudioSegment() {
        for (uint32_t op = 0; op < 16; ++op) handler(op, bmk::rsp::kAudioEntryPoints[op]);
    }

    AudioSegment& half(uint32_t dmem, uint32_t value) {
        bytes_.at(dmem) = static_cast<uint8_t>(value >> 8);
        bytes_.at(dmem + 1) = static_cast<uint8_t>(value);
        return *this;
    }
    AudioSegment& word(uint32_t dmem, uint32_t value) { return half(dmem, value >> 16).half(dmem + 2, value); }
    // Eight halfwords from `dmem` (a constant row).
    AudioSegment& row(uint32_t dmem, const std::array<int32_t, 8>& lanes) {
        for (uint32_t i = 0; i < 8; ++i) half(dmem + 2 * i, static_cast<uint32_t>(lanes[i]));
        return *this;
    }
    AudioSegment& handler(uint32_t opcode, uint32_t target) {
        return half(bmk::rsp::kAudioHandlerTable + 2 * opcode, target);
    }
    uint16_t half_at(uint32_t dmem) const {
        return static_cast<uint16_t>((bytes_.at(dmem) << 8) | bytes_.at(dmem + 1));
    }

    // Into RDRAM at an N64 address, or straight into a data memory in host word order.
    void store(uint8_t* rdram, uint32_t address) const {
        for (uint32_t i = 0; i < bytes_.size(); ++i) dedara::sb(rdram, static_cast<int32_t>(address + i), bytes_[i]);
    }
    void store_dmem(uint8_t* dmem) const {
        for (uint32_t i = 0; i < bytes_.size(); ++i) dmem[i ^ 3u] = bytes_[i];
    }

    // Constants whose results are easy to follow by hand: G 32 and W 2048 with one
    // nibble per residual (plain 4-bit ADPCM, Q11 codebooks); K 0x7FFF; resample rows for
    // unit steps of K40 = 1..8 with K50 = 1, windows of 2 bytes per sample, rows of 8 bytes
    // from 0x0C0 that blend samples 1 and 2 linearly, and output lanes taken as they are;
    // envelope start multipliers 1 (K50) and first-step weights of i+1 eighths.
    static AudioSegment predictable() {
        using namespace bmk::rsp;
        AudioSegment s;
        s.half(kAdpcmOutputScale, 32).half(kAdpcmResidualWeight, 2048).half(kMixOldScale, 0x7FFF);
        const uint32_t masks[4] = {0xF000, 0x0F00, 0x00F0, 0x000F};
        const uint32_t multipliers[4] = {1, 16, 256, 4096};
        for (uint32_t j = 0; j < 4; ++j) {
            s.half(kNibbleMasks + 2 * j, masks[j]).half(kNibbleMultipliers + 2 * j, multipliers[j]);
        }
        s.row(kResampleRow40, {1, 2, 3, 4, 5, 6, 7, 8});
        s.row(kResampleRow50, {1, 1, 1, 1, 1, 1, 1, 1});
        s.row(kResampleRow60, {0, 0, 2, 0, 8, 0, 0, 0});
        s.row(kResampleRow70, {1, 0, 0, 0, 1, 0, 0, 0});
        s.row(kResampleRow80, {0, 1, 0, 0, 0, 1, 0, 0});
        s.row(kResampleRow90, {0, 0, 1, 0, 0, 0, 1, 0});
        s.row(kResampleRowA0, {0, 0, 0, 1, 0, 0, 0, 1});
        s.row(kEnvelopeStepWeights, {0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFFF});
        for (uint32_t c = 0; c < 64; ++c) {
            const uint32_t at = kResampleCoefRowsStart + 8 * c;
            s.half(at, 0).half(at + 2, 0x7FFF - 512 * c).half(at + 4, 512 * c).half(at + 6, 0);
        }
        return s;
    }
    // Where predictable() puts its 64 resample coefficient rows (R = 8c + 192).
    static constexpr uint32_t kResampleCoefRowsStart = 0x0C0u;

private:
    std::array<uint8_t, bmk::rsp::kDataSegmentSize> bytes_{};
};

// An audio command list: pairs of words, stored big-endian into RDRAM.
class AudioCommandList {
public:
    AudioCommandList& raw(uint32_t w0, uint32_t w1) {
        words_.push_back(w0);
        words_.push_back(w1);
        return *this;
    }
    // opcode in bits 24-31, flags in bits 16-23, value in bits 0-15.
    AudioCommandList& op(uint32_t opcode, uint32_t flags, uint32_t value, uint32_t w1) {
        return raw((opcode << 24) | ((flags & 0xFFu) << 16) | (value & 0xFFFFu), w1);
    }
    AudioCommandList& op(bmk::rsp::AudioOp opcode, uint32_t flags, uint32_t value, uint32_t w1) {
        return op(static_cast<uint32_t>(opcode), flags, value, w1);
    }
    AudioCommandList& append(const AudioCommandList& other) {
        words_.insert(words_.end(), other.words_.begin(), other.words_.end());
        return *this;
    }
    uint32_t size_bytes() const { return static_cast<uint32_t>(words_.size() * 4); }
    void store(uint8_t* rdram, uint32_t address) const {
        for (uint32_t i = 0; i < words_.size(); ++i)
            dedara::sw(rdram, static_cast<int32_t>(address + 4 * i), words_[i]);
    }

private:
    std::vector<uint32_t> words_;
};

// w1 of two 16-bit fields.
inline uint32_t halves(uint32_t high, uint32_t low) { return ((high & 0xFFFFu) << 16) | (low & 0xFFFFu); }

}  // namespace testkit
