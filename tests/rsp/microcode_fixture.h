#pragma once
// Runs audio command lists through the microcode on a data memory that the test fills:
// the predictable data segment, the task record's list address and size, and RDRAM
// fixtures at physical addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "n64os/rsp.h"
#include "rsp/audio_microcode.h"
#include "rsp/dmem_layout.h"
#include "testkit/audio_segment.h"
#include "testkit/rdram_fixture.h"

namespace rsptest {

using bmk::rsp::AudioOp;
using testkit::AudioCommandList;
using testkit::halves;

// Where the tests put their lists (physical RDRAM address).
inline constexpr uint32_t kListAddress = 0x100000u;

class MicrocodeTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        n64os::reset_rsp_for_tests();
        testkit::AudioSegment::predictable().store_dmem(dmem());
    }
    void TearDown() override {
        n64os::reset_rsp_for_tests();
        RdramTest::TearDown();
    }

    static uint8_t* dmem() { return n64os::rsp_dmem(); }

    // The data memory in the console's view.
    static uint8_t db(uint32_t d) { return dmem()[(d & 0xFFF) ^ 3]; }
    static void set_db(uint32_t d, uint32_t v) { dmem()[(d & 0xFFF) ^ 3] = static_cast<uint8_t>(v); }
    static uint16_t dh(uint32_t d) { return static_cast<uint16_t>((db(d) << 8) | db(d + 1)); }
    static int16_t dsh(uint32_t d) { return static_cast<int16_t>(dh(d)); }
    static void set_dh(uint32_t d, uint32_t v) {
        set_db(d, v >> 8);
        set_db(d + 1, v);
    }
    static uint32_t dw(uint32_t d) { return (static_cast<uint32_t>(dh(d)) << 16) | dh(d + 2); }
    static void set_dw(uint32_t d, uint32_t v) {
        set_dh(d, v >> 16);
        set_dh(d + 2, v);
    }
    static void set_samples(uint32_t d, const std::vector<int32_t>& s) {
        for (uint32_t i = 0; i < s.size(); ++i) set_dh(d + 2 * i, static_cast<uint32_t>(s[i]));
    }
    static std::vector<int32_t> samples(uint32_t d, uint32_t n) {
        std::vector<int32_t> s(n);
        for (uint32_t i = 0; i < n; ++i) s[i] = dsh(d + 2 * i);
        return s;
    }
    static void fill_dmem(uint32_t from, uint32_t n, uint32_t byte) {
        for (uint32_t i = 0; i < n; ++i) set_db(from + i, byte);
    }

    // RDRAM at physical addresses.
    uint8_t rb(uint32_t p) const { return dedara::lbu(rdram_, static_cast<int32_t>(0x80000000u + p)); }
    void set_rb(uint32_t p, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(0x80000000u + p), v); }
    int16_t rsh(uint32_t p) const { return static_cast<int16_t>((rb(p) << 8) | rb(p + 1)); }
    void set_rh(uint32_t p, uint32_t v) {
        set_rb(p, v >> 8);
        set_rb(p + 1, v);
    }
    void set_rsamples(uint32_t p, const std::vector<int32_t>& s) {
        for (uint32_t i = 0; i < s.size(); ++i) set_rh(p + 2 * i, static_cast<uint32_t>(s[i]));
    }
    std::vector<int32_t> rsamples(uint32_t p, uint32_t n) const {
        std::vector<int32_t> s(n);
        for (uint32_t i = 0; i < n; ++i) s[i] = rsh(p + 2 * i);
        return s;
    }

    // Stores the list, points the task record at it and runs the microcode.
    int run(const AudioCommandList& list, uint32_t address = kListAddress) {
        list.store(rdram_, 0x80000000u + address);
        set_dw(bmk::rsp::kTaskListAddress, 0x80000000u + address);
        set_dw(bmk::rsp::kTaskListSize, list.size_bytes());
        return bmk::rsp::aspMain(rdram_, 0);
    }
    // The set-buffer command of absolute DMEM addresses.
    static AudioCommandList& set_buffer(AudioCommandList& l, uint32_t in, uint32_t out, uint32_t count) {
        return l.op(AudioOp::set_buffer, 0, in - bmk::rsp::kAudioBufferArea,
                    halves(out - bmk::rsp::kAudioBufferArea, count));
    }
    static AudioCommandList& set_aux(AudioCommandList& l, uint32_t dry_right, uint32_t wet_left, uint32_t wet_right) {
        return l.op(AudioOp::set_buffer, bmk::rsp::set_buffer_flag_aux, dry_right - bmk::rsp::kAudioBufferArea,
                    halves(wet_left - bmk::rsp::kAudioBufferArea, wet_right - bmk::rsp::kAudioBufferArea));
    }
};

inline int32_t clamp16(int64_t x) { return static_cast<int32_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }
// floor(a / 2^k) for the models, written out as a division.
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace rsptest
