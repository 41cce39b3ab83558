// Replacements of the console OS library that need no OS layer: the empty routines,
// queue creation, 64-bit arithmetic, address conversion, audio and controllers.
#include "dedara/os_replacements.h"

#include <gtest/gtest.h>

#include <vector>

#include "dedara/controller_device.h"
#include "testkit/testkit.h"

namespace {

using testkit::ContextBuilder;

// The replacements keep state between calls: the audio callbacks and sample rate, the input
// callbacks and the controller count. The reset on both sides of a test keeps one test's values
// out of the next, so a test may rely on the starting rate of 48000 and a controller count of 0.
class OsReplacementsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::reset_os_replacements_for_tests();
    }
    // Undoes SetUp in reverse: the replacements are reset while the fixture's RDRAM still exists,
    // and the base class is torn down last.
    void TearDown() override {
        dedara::reset_os_replacements_for_tests();
        RdramTest::TearDown();
    }
    // Widens a 32-bit value the way a 64-bit console register holds it, by copying bit 31 upwards:
    // 0x80100000 becomes 0xFFFFFFFF80100000. It serves both for RDRAM addresses and for expected
    // register values.
    static int64_t s32(uint32_t v) { return static_cast<int32_t>(v); }
};

TEST_F(OsReplacementsTest, EmptyRoutinesLeaveResultsAlone) {
    for (dedara::Func* fn :
         {dedara::os_init_dedara, dedara::noop_80002C20_dedara, dedara::noop_80002CA0_dedara,
          dedara::pi_create_manager_dedara, dedara::vi_create_manager_dedara, dedara::sp_task_yield_dedara,
          dedara::sp_task_load_dedara, dedara::noop_80004610_dedara, dedara::int_disable_dedara,
          dedara::int_restore_dedara, dedara::noop_80005BA0_dedara, dedara::noop_800062C0_dedara,
          dedara::noop_80036CA0_dedara}) {
        // Register 2 is v0 and register 3 is v1. Both start with marker values, so a routine that
        // set either of them, even to 0, would be noticed.
        ContextBuilder c(rdram_);
        c.arg(0, 0x80100000u).arg(1, 0x100).reg(2, 0x1234).reg(3, 0x5678);
        fn(rdram_, c);
        EXPECT_EQ(c->v0, 0x1234);
        EXPECT_EQ(c->v1, 0x5678);
    }
    // The first argument pointed at this word, which starts as 0, so a store through that pointer
    // would show here.
    EXPECT_EQ(dedara::lw(rdram_, s32(0x80100000u)), 0);
    // Unlike the routines above, these two have a result: v0 must go from 99 to 0.
    for (dedara::Func* fn : {dedara::sp_task_yielded_dedara, dedara::zero_80003CF0_dedara}) {
        ContextBuilder c(rdram_);
        c.reg(2, 99);
        fn(rdram_, c);
        EXPECT_EQ(c->v0, 0);
    }
    EXPECT_EQ(dedara::pak_status_zero(), 0);
}

TEST_F(OsReplacementsTest, QueueCreationFillsTheRecordOnly) {
    // A non-zero fill tells a word written as 0 from one that was skipped. The record is six words
    // long: four zeros, the capacity 8 and the buffer address. Words 6 and 7 must keep the fill.
    for (uint32_t k = 0; k < 8; ++k) dedara::sw(rdram_, s32(0x80100000u + 4 * k), 0xAAAAAAAAu);
    ContextBuilder c(rdram_);
    c.arg(0, 0x80100000u).arg(1, 0x80100100u).arg(2, 8).reg(2, 7);
    dedara::mesg_queue_create_dedara(rdram_, c);
    const uint32_t expect[8] = {0, 0, 0, 0, 8, 0x80100100u, 0xAAAAAAAAu, 0xAAAAAAAAu};
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(dedara::lwu(rdram_, s32(0x80100000u + 4 * k)), expect[k]) << k;
    // The routine returns nothing, so v0 keeps its earlier value.
    EXPECT_EQ(c->v0, 7);
}

// One 64-bit operation and its expected result. The result comes back split over two registers,
// the high word in v0 and the low word in v1, each sign-extended. 0x100000000 / 2 is 0x80000000,
// so v0 is 0 and v1 is the negative number s32(0x80000000).
struct Arith {
    const char* name;
    dedara::Func* fn;
    uint64_t a, b;
    int64_t v0, v1;
};

TEST_F(OsReplacementsTest, SixtyFourBitArithmetic) {
    // Division has fixed answers where C++ leaves it undefined: unsigned 5 / 0 gives all ones,
    // signed -7 / 0 gives 1, signed 0 / 0 gives all ones, and the most negative value divided by
    // -1 gives itself back. Signed quotients round towards zero, so -7 / 2 is -3. Shift counts are
    // taken modulo 64: 65 shifts by 1, turning 0x400000000 into 0x200000000 (v0 = 2, v1 = 0), and
    // 64 leaves the value as it is.
    const Arith rows[] = {
        {"udiv", dedara::ull_div_dedara, 0x100000000ull, 2, 0, s32(0x80000000u)},
        {"udiv big", dedara::ull_div_dedara, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFull, 1, 0},
        {"udiv by zero", dedara::ull_div_dedara, 5, 0, -1, -1},
        {"sdiv", dedara::ll_div_dedara, static_cast<uint64_t>(-7ll), 2, -1, -3},
        {"sdiv by zero", dedara::ll_div_dedara, static_cast<uint64_t>(-7ll), 0, 0, 1},
        {"sdiv zero by zero", dedara::ll_div_dedara, 0, 0, -1, -1},
        {"sdiv overflow", dedara::ll_div_dedara, 0x8000000000000000ull, static_cast<uint64_t>(-1ll),
         s32(0x80000000u), 0},
        // Each half of the overflow case alone divides as usual.
        {"sdiv most negative by 2", dedara::ll_div_dedara, 0x8000000000000000ull, 2, s32(0xC0000000u), 0},
        {"sdiv by -1", dedara::ll_div_dedara, 0x0000000300000005ull, static_cast<uint64_t>(-1ll), -4, -5},
        {"mul", dedara::ll_mul_dedara, 0x10000, 0x10000, 1, 0},
        {"mul wraps", dedara::ll_mul_dedara, 0xFFFFFFFFFFFFFFFFull, 3, -1, -3},
        {"rshift", dedara::ull_rshift_dedara, 0x8000000000000000ull, 63, 0, 1},
        {"rshift by 65", dedara::ull_rshift_dedara, 0x0000000400000000ull, 65, 2, 0},
        {"lshift by 65", dedara::ll_lshift_dedara, 0x80000000ull, 65, 1, 0},
        {"lshift by 0", dedara::ll_lshift_dedara, 0x1234567890ull, 64, 0x12, 0x34567890},
        {"lshift by 63", dedara::ll_lshift_dedara, 0x3, 63, s32(0x80000000u), 0},
    };
    for (const Arith& r : rows) {
        ContextBuilder c(rdram_);
        // A 64-bit argument fills two 32-bit argument slots, so the second operand starts at slot
        // 2. For the shifts that operand is the count.
        c.arg64(0, r.a).arg64(2, r.b);
        r.fn(rdram_, c);
        EXPECT_EQ(c->v0, r.v0) << r.name;
        EXPECT_EQ(c->v1, r.v1) << r.name;
    }
}

TEST_F(OsReplacementsTest, VirtualToPhysical) {
    // Addresses from 0x80000000 to 0xBFFFFFFF lose their top three bits: 0xA4001000 & 0x1FFFFFFF =
    // 0x04001000. The rows at 0x7FFFFFFF and 0xC0000000 lie just outside that range and come back
    // unchanged.
    const std::pair<uint32_t, uint32_t> rows[] = {{0xA4001000u, 0x04001000u}, {0x80123456u, 0x00123456u},
                                                  {0x9FFFFFFFu, 0x1FFFFFFFu}, {0xBFFFFFFFu, 0x1FFFFFFFu},
                                                  {0x80000000u, 0x00000000u}, {0x80000001u, 0x00000001u},
                                                  {0x00400000u, 0x00400000u}, {0xC0000000u, 0xC0000000u},
                                                  {0x7FFFFFFFu, 0x7FFFFFFFu}};
    for (auto [in, out] : rows) {
        ContextBuilder c(rdram_);
        c.arg(0, in);
        dedara::virtual_to_physical_dedara(rdram_, c);
        // The result is zero-extended, unlike most 32-bit values in registers: 0xC0000000 must
        // come back as a positive number. Comparing with s32(out) would fail for that row.
        EXPECT_EQ(c->v0, static_cast<int64_t>(uint64_t{out})) << std::hex << in;
    }
}

// Audio callbacks that record what they got.
struct AudioLog {
    // The callbacks are plain static functions with no object to carry data, so the log is static
    // too and outlives a test. Tests call reset() before they rely on it.
    static inline std::vector<uint32_t> rates;
    static inline const int16_t* samples = nullptr;
    static inline std::size_t count = 0;
    static inline uint32_t frames = 0;
    static void reset() {
        rates.clear();
        samples = nullptr;
        count = 0;
        frames = 0;
    }
    // Keeps the pointer itself and copies no samples, so a test can compare the address with a
    // place in RDRAM.
    static void queue(const int16_t* s, std::size_t n) {
        samples = s;
        count = n;
    }
    static uint32_t remaining() { return frames; }
    static void set_rate(uint32_t r) { rates.push_back(r); }
};

TEST_F(OsReplacementsTest, AudioCallsTheShell) {
    AudioLog::reset();
    dedara::set_audio_callbacks({AudioLog::queue, AudioLog::remaining, AudioLog::set_rate});
    dedara::audio_start();
    // Starting audio announces the default rate exactly once; a second announcement would make the
    // vector longer.
    EXPECT_EQ(AudioLog::rates, std::vector<uint32_t>{48000});

    ContextBuilder f(rdram_);
    f.arg(0, 32000);
    dedara::ai_set_frequency_dedara(rdram_, f);
    EXPECT_EQ(f->v0, 32000);
    EXPECT_EQ(dedara::get_audio_sample_rate(), 32000u);
    EXPECT_EQ(AudioLog::rates.back(), 32000u);

    // Whole 16-bit samples of the buffer's bytes; a byte alone is not a sample.
    const struct {
        uint32_t bytes;
        std::size_t samples;  // 0: nothing queued
    } buffers[] = {{8, 4}, {6, 3}, {3, 1}, {2, 1}, {1, 0}, {0, 0}};
    for (const auto& buffer : buffers) {
        SCOPED_TRACE(buffer.bytes);
        // Cleared for each row, because a buffer too short for one sample must not reach the
        // callback, and values left from the row before would hide whether it did.
        AudioLog::samples = nullptr;
        AudioLog::count = 0;
        ContextBuilder b(rdram_);
        b.arg(0, 0x80200010u).arg(1, buffer.bytes).reg(2, 5);
        dedara::ai_set_next_buffer_dedara(rdram_, b);
        // The shell is handed a pointer straight into RDRAM: 0x80200010 is offset 0x200010 from
        // its start. The count is bytes / 2 rounded down, so 3 bytes make 1 sample and 1 byte
        // makes none.
        EXPECT_EQ(AudioLog::samples,
                  buffer.samples ? reinterpret_cast<const int16_t*>(rdram_ + 0x200010) : nullptr);
        EXPECT_EQ(AudioLog::count, buffer.samples);
        EXPECT_EQ(b->v0, 0);
    }
}

TEST_F(OsReplacementsTest, AudioLengthCountsWhatIsQueuedBeyondOneFrame) {
    struct Row {
        bool callback;
        uint32_t frames, rate;
        int64_t length;
    } rows[] = {{true, 100, 48000, 0}, {true, 1000, 48000, 3200}, {true, 1000, 32000, 4000 - 533},
                {false, 0, 48000, 0},  {false, 0, 6000, 0},        {false, 0, 3000, 50},
                // Past 32 bits: the low word, zero-extended (4 x 2^30 - 800; 4 x (2^32 - 1) - 800).
                {true, 0x40000000u, 48000, 0xFFFFFCE0}, {true, 0xFFFFFFFFu, 48000, 0xFFFFFCDC}};
    // The expected lengths fit 4 x frames - rate / 60, never below 0. 1000 frames at 48000 give
    // 4000 - 800 = 3200, and 100 frames give 400 - 800, hence 0. Without a callback the rows fit a
    // fixed 100 in place of 4 x frames: 100 - 50 = 50 at rate 3000, and 100 - 100 = 0 at 6000.
    for (const Row& r : rows) {
        AudioLog::reset();
        AudioLog::frames = r.frames;
        // The queue and rate callbacks stay null, so setting the frequency below must also work
        // with nobody to tell.
        dedara::set_audio_callbacks({nullptr, r.callback ? AudioLog::remaining : nullptr, nullptr});
        ContextBuilder f(rdram_);
        f.arg(0, r.rate);
        dedara::ai_set_frequency_dedara(rdram_, f);
        ContextBuilder c(rdram_);
        dedara::ai_get_length_dedara(rdram_, c);
        EXPECT_EQ(c->v0, r.length) << r.frames << " at " << r.rate;
    }
}

TEST_F(OsReplacementsTest, AudioWithoutCallbacksDoesNothing) {
    // The fixture's reset left no callbacks, so neither this call nor the buffer below may call
    // through a null pointer.
    dedara::audio_start();
    ContextBuilder b(rdram_);
    b.arg(0, 0x80200000u).arg(1, 64);
    dedara::ai_set_next_buffer_dedara(rdram_, b);
    EXPECT_EQ(b->v0, 0);
    EXPECT_EQ(dedara::get_audio_sample_rate(), 48000u);
}

// The shell's ports as the controller replacements see them.
struct Ports {
    // The low 32 bits hold the kind of device, 0 for none and 1 for a controller; the high 32 bits
    // are non-zero when an accessory is plugged in.
    static inline uint64_t info[4] = {};
    // Whether a read succeeds is kept apart from whether a device is present, so tests can combine
    // a present port that fails with an absent one that answers.
    static inline bool answers[4] = {};
    static inline uint16_t buttons[4] = {};
    static inline float x[4] = {}, y[4] = {};
    static inline int polls = 0;
    static void reset() {
        for (int p = 0; p < 4; ++p) {
            info[p] = 0;
            answers[p] = false;
            buttons[p] = 0;
            x[p] = y[p] = 0;
        }
        polls = 0;
    }
    static uint64_t device(int port) { return info[port]; }
    // On failure the outputs are left unwritten, so the caller may use them only after true. The
    // port must be 0 to 3, as it indexes the arrays directly.
    static bool read(int port, uint16_t* b, float* px, float* py) {
        if (!answers[port]) return false;
        *b = buttons[port];
        *px = x[port];
        *py = y[port];
        return true;
    }
    static void poll() { ++polls; }
};

class ControllerTest : public OsReplacementsTest {
protected:
    void SetUp() override {
        OsReplacementsTest::SetUp();
        Ports::reset();
    }
    // Not part of SetUp, because one test needs a different set of callbacks, without device
    // information.
    void install() { dedara::set_input_callbacks({Ports::poll, Ports::read, nullptr, Ports::device}); }
    // Four bytes per port: the type as a halfword at 0, the status at 2 and the error at 3. The
    // three areas are 32 bytes apart, enough for 16 bytes of status and 24 of pads.
    static constexpr uint32_t kStatus = 0x80100000u;
    static constexpr uint32_t kPattern = 0x80100020u;
    static constexpr uint32_t kPads = 0x80100040u;
    void init() {
        ContextBuilder c(rdram_);
        // v0 starts at 77 so that the 0 checked below must come from the routine.
        c.arg(0, 0x80100800u).arg(1, kPattern).arg(2, kStatus).reg(2, 77);
        dedara::cont_init_dedara(rdram_, c);
        EXPECT_EQ(c->v0, 0);
    }
    uint16_t type(int port) { return dedara::lhu(rdram_, s32(kStatus + 4 * port)); }
    uint8_t status(int port) { return dedara::lbu(rdram_, s32(kStatus + 4 * port + 2)); }
    uint8_t error(int port) { return dedara::lbu(rdram_, s32(kStatus + 4 * port + 3)); }
};

TEST_F(ControllerTest, InitReportsPresentPortsAndMarksAbsentOnes) {
    install();
    Ports::info[0] = 1;
    for (int p = 0; p < 4; ++p) dedara::sh(rdram_, s32(kStatus + 4 * p), 0x7777);  // stale type words
    EXPECT_EQ(dedara::controller_count(), 0);
    init();
    // The count is the number of ports, 4, even though one device is present.
    EXPECT_EQ(dedara::controller_count(), 4);
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPattern)), 0x01);
    EXPECT_EQ(type(0), 0x0005);
    EXPECT_EQ(status(0), 0);
    EXPECT_EQ(error(0), 0);
    for (int p = 1; p < 4; ++p) {
        EXPECT_EQ(error(p), 8) << p;
        EXPECT_EQ(type(p), 0x7777) << p;  // type and status of an absent port are left as they were
    }
}

TEST_F(ControllerTest, AccessoriesAndOtherKinds) {
    install();
    Ports::info[1] = (uint64_t{2} << 32) | 1;  // controller with a Pak
    Ports::info[3] = 0x80000003u;              // some other device, with the kind's top bit set
    init();
    // One bit per present port: ports 1 and 3 give 2 + 8 = 0x0A. Port 3 counts as present although
    // its kind is unknown; it gets type 0 and no error.
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPattern)), 0x0A);
    EXPECT_EQ(type(1), 0x0005);
    EXPECT_EQ(status(1), 1);
    EXPECT_EQ(type(3), 0);
    EXPECT_EQ(status(3), 0);  // no accessory: the word above the kind is 0
    EXPECT_EQ(error(3), 0);
    EXPECT_EQ(error(0), 8);
    // The Pak routines see the same device information.
    EXPECT_EQ(dedara::get_controller_device_info(1), (uint64_t{2} << 32) | 1);
}

// Over stale bytes: a present port's record is written whole (type, accessory flag, error
// 0), an absent port gets only its error byte, and nothing beside the array changes.
TEST_F(ControllerTest, InitWritesEachRecordWholeAndNothingBesideTheArray) {
    install();
    Ports::info[0] = 1;                        // controller
    Ports::info[2] = (uint64_t{1} << 32) | 1;  // controller with a Pak
    // Covers the 16 bytes of records and 4 guard bytes on either side. All 24 values differ, so a
    // byte written to the wrong place shows up.
    for (uint32_t k = 0; k < 24; ++k) dedara::sb(rdram_, s32(kStatus - 4 + k), static_cast<uint8_t>(0xA0 + k));
    init();
    std::vector<uint8_t> want(24);
    for (uint32_t k = 0; k < 24; ++k) want[k] = static_cast<uint8_t>(0xA0 + k);
    const uint8_t port0[4] = {0x00, 0x05, 0x00, 0x00};
    const uint8_t port2[4] = {0x00, 0x05, 0x01, 0x00};
    for (uint32_t k = 0; k < 4; ++k) {
        // Index 4 is where the array starts, after the guard bytes, so port 2 begins at 4 + 2 x 4
        // = 12.
        want[4 + k] = port0[k];
        want[12 + k] = port2[k];
    }
    want[4 + 4 + 3] = 8;   // port 1: no response
    want[4 + 12 + 3] = 8;  // port 3
    std::vector<uint8_t> got(24);
    for (uint32_t k = 0; k < 24; ++k) got[k] = dedara::lbu(rdram_, s32(kStatus - 4 + k));
    EXPECT_EQ(got, want);
}

TEST_F(ControllerTest, WithoutDeviceInformationEveryPortIsAbsent) {
    dedara::set_input_callbacks({nullptr, Ports::read, nullptr, nullptr});
    // Port 0 would answer a read, but presence is decided by the device information alone, so it
    // is still reported absent with error 8.
    Ports::answers[0] = true;
    init();
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPattern)), 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(error(p), 8) << p;
    ContextBuilder r(rdram_);
    r.arg(0, kPads);
    dedara::cont_get_read_data_dedara(rdram_, r);
    EXPECT_EQ(dedara::lw(rdram_, s32(kPads)), 0);
}

TEST_F(ControllerTest, QueryFillsOnlyAfterInit) {
    install();
    Ports::info[2] = 1;
    ContextBuilder q(rdram_);
    q.arg(0, kStatus);
    dedara::cont_get_query_dedara(rdram_, q);  // count is still 0
    // After initialisation an absent port 0 gets error 8, so a 0 here shows that the query wrote
    // nothing.
    EXPECT_EQ(error(0), 0);
    EXPECT_EQ(type(2), 0);
    init();
    // Clears what init() wrote, so that the values checked next can come only from the second
    // query.
    for (int p = 0; p < 4; ++p) dedara::sw(rdram_, s32(kStatus + 4 * p), 0);
    dedara::sb(rdram_, s32(kPattern), 0x55);
    dedara::cont_get_query_dedara(rdram_, q);
    EXPECT_EQ(type(2), 0x0005);
    EXPECT_EQ(error(2), 0);
    EXPECT_EQ(error(0), 8);
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPattern)), 0x55);  // no pattern
}

TEST_F(ControllerTest, ReadDataCopiesAnsweringPortsOnly) {
    install();
    Ports::info[0] = Ports::info[2] = Ports::info[3] = 1;
    Ports::answers[0] = Ports::answers[1] = Ports::answers[3] = true;  // port 1 is absent, port 2 fails
    Ports::buttons[0] = 0x8001;
    Ports::x[0] = 1.0f;
    Ports::buttons[3] = 0x0010;
    Ports::x[3] = 0.5f;
    Ports::y[3] = 0.5f;
    init();
    // Pad records are 6 bytes apart: buttons at 0, stick x at 2, y at 3 and error at 4. The sixth
    // byte belongs to no field and must keep the fill.
    for (uint32_t k = 0; k < 24; ++k) dedara::sb(rdram_, s32(kPads + k), 0xEE);
    ContextBuilder r(rdram_);
    r.arg(0, kPads).reg(2, 42);
    dedara::cont_get_read_data_dedara(rdram_, r);
    EXPECT_EQ(dedara::lhu(rdram_, s32(kPads)), 0x8001);
    EXPECT_EQ(dedara::lb(rdram_, s32(kPads + 2)), 82);
    EXPECT_EQ(dedara::lb(rdram_, s32(kPads + 3)), 0);
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPads + 4)), 0);
    // Port 1 answers but was absent at initialisation, and port 2 is present but fails to answer.
    // Both records stay untouched, from 6 up to 17.
    for (uint32_t k = 6; k < 18; ++k) EXPECT_EQ(dedara::lbu(rdram_, s32(kPads + k)), 0xEE) << k;  // ports 1, 2
    EXPECT_EQ(dedara::lhu(rdram_, s32(kPads + 18)), 0x0010);
    EXPECT_EQ(dedara::lb(rdram_, s32(kPads + 20)), 49);
    EXPECT_EQ(dedara::lb(rdram_, s32(kPads + 21)), 49);
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPads + 22)), 0);
    EXPECT_EQ(dedara::lbu(rdram_, s32(kPads + 23)), 0xEE);  // the byte after the record
    EXPECT_EQ(r->v0, 42);
}

TEST_F(ControllerTest, ReadBeforeInitWritesNothing) {
    install();
    Ports::info[0] = 1;
    Ports::answers[0] = true;
    // Every button is down, so a record copied before initialisation would show as 0xFFFF instead
    // of 0.
    Ports::buttons[0] = 0xFFFF;
    ContextBuilder r(rdram_);
    r.arg(0, kPads);
    dedara::cont_get_read_data_dedara(rdram_, r);
    EXPECT_EQ(dedara::lhu(rdram_, s32(kPads)), 0);
}

// Full deflection reaches 82 along an axis but about 69.6 per component on a diagonal, and smaller
// magnitudes scale it down: (0.5, 0.5) has magnitude 0.707 and gives 0.707 x 69.6 = 49.2.
// Fractions are dropped towards zero, so 69.6 reads as 69 and -69.6 as -69. A magnitude above 1
// counts as 1, which makes (2, 2) the same as a full diagonal.
TEST(StickTest, ConsoleRange) {
    struct Row {
        float x, y;
        int sx, sy;
    } rows[] = {{1, 0, 82, 0},       {0, 1, 0, 82},          {-1, 0, -82, 0},        {0, -1, 0, -82},
                {0.5f, 0.5f, 49, 49}, {0.70710678f, 0.70710678f, 69, 69}, {2, 2, 69, 69}, {0, 0, 0, 0},
                {-1, -1, -69, -69},
                // Off the axes and diagonals, on either side of 45 degrees (36.87 and 53.13) and
                // in every quadrant, by the formula: full deflection 72.32 and 54.24 at these
                // angles; (0.3, 0.1) at magnitude 0.316 gives 24.47, 8.16; (0.25, -0.5) 21.04, -42.08.
                {0.8f, 0.6f, 72, 54}, {0.6f, 0.8f, 54, 72}, {-0.6f, 0.8f, -54, 72}, {-0.8f, -0.6f, -72, -54},
                {0.6f, -0.8f, 54, -72}, {0.3f, 0.1f, 24, 8}, {0.25f, -0.5f, 21, -42},
                // Infinite values give full deflection: the magnitude is capped at 1 and the angle
                // of (inf, 0.5) is 0, of (inf, inf) 45 degrees, of (-inf, 0) 180 degrees.
                {std::numeric_limits<float>::infinity(), 0.5f, 82, 0},
                {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 69, 69},
                {-std::numeric_limits<float>::infinity(), 0, -82, 0}};
    for (const Row& r : rows) {
        int8_t sx, sy;
        dedara::stick_to_console(r.x, r.y, sx, sy);
        EXPECT_EQ(sx, r.sx) << r.x << "," << r.y;
        EXPECT_EQ(sy, r.sy) << r.x << "," << r.y;
    }
    // A NaN in either component reads as centred.
    for (const auto& [x, y] : {std::pair{std::numeric_limits<float>::quiet_NaN(), 0.5f},
                               std::pair{0.5f, std::numeric_limits<float>::quiet_NaN()}}) {
        // Both outputs start at 5 so that the zeros must be written. The component that is a valid
        // 0.5 is zeroed as well, not just the NaN one.
        int8_t sx = 5, sy = 5;
        dedara::stick_to_console(x, y, sx, sy);
        EXPECT_EQ(sx, 0);
        EXPECT_EQ(sy, 0);
    }
}

}  // namespace
