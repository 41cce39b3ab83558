// The front end's controller input: the start, the pipelined read of controller 0's poll,
// the present ports and the stick folded into the D-pad bits.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/controller_input.h"
#include "translated/frontend/frontend_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using bmk::translated::mainloop::kPadTable;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kCallerRa = 0x80012340u;

struct Pad {
    uint16_t buttons;
    int8_t x, y;
    uint8_t error;
};

class ControllerInputTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t p = 0; p < 4; ++p) wr32(rdram_, kPadPointerTable + 4 * p, kPadTable + 6 * p);
        fakes_.add(kControllerStartRead);
        // The read fills the pad table from the ports and rebuilds the present mask.
        fakes_.add(kControllerRead, [this](uint8_t* rd, DedaraContext* ctx) {
            uint32_t mask = 0;
            for (uint32_t p = 0; p < 4; ++p) {
                const uint32_t r = kPadTable + 6 * p;
                wr16(rd, r, ports_[p].buttons);
                wr8(rd, r + 2, static_cast<uint8_t>(ports_[p].x));
                wr8(rd, r + 3, static_cast<uint8_t>(ports_[p].y));
                wr8(rd, r + 4, ports_[p].error);
                if (ports_[p].error == 0) mask |= 1u << p;
            }
            wr8(rd, kPresentPads, mask);
            ctx->v0 = static_cast<int32_t>(kPadPointerTable);
        });
        for (auto& p : ports_) p = Pad{0, 0, 0, 1};
    }
    uint32_t start(uint32_t wanted) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, wanted).ra(kCallerRa);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        fe_controller_start(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), kCallerRa);
        return static_cast<uint32_t>(b->v0);
    }
    uint64_t poll(uint32_t i) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, i).ra(kCallerRa);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_controller_poll(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), kCallerRa);  // the caller's return address kept
        return static_cast<uint64_t>(static_cast<uint32_t>(b->v0)) << 32 | static_cast<uint32_t>(b->v1);
    }

    testkit::Fakes fakes_;
    Pad ports_[4];
};

// The count is the smaller of the two by a signed compare, each side at, below and above
// the other; the result is its low byte. Both read bytes are set on every start.
TEST_F(ControllerInputTest, StartCountIsTheSignedSmallerAndItsLowByteIsReturned) {
    struct Case {
        int32_t wanted, present;
        uint32_t count, result;
    };
    for (const Case& c : {Case{2, 1, 1, 1}, Case{1, 1, 1, 1}, Case{1, 2, 1, 1}, Case{2, 3, 2, 2}, Case{0, 4, 0, 0},
                          Case{-1, 2, 0xFFFFFFFFu, 0xFF}, Case{2, -2, 0xFFFFFFFEu, 0xFE},
                          Case{0x1FF, 0x7FFFFFFF, 0x1FF, 0xFF}}) {
        SCOPED_TRACE(testing::Message() << c.wanted << " " << c.present);
        wr32(rdram_, kControllerCount, static_cast<uint32_t>(c.present));
        wr8(rdram_, kFePadReadPending, 0);
        wr8(rdram_, kFePadReadsOn, 0);
        EXPECT_EQ(start(static_cast<uint32_t>(c.wanted)), c.result);
        EXPECT_EQ(rd32(rdram_, kFePadCount), c.count);
        EXPECT_EQ(rd32(rdram_, kControllerCount), static_cast<uint32_t>(c.present));
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(kFePadReadPending)), 1u);
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(kFePadReadsOn)), 1u);
    }
    EXPECT_EQ(fakes_.count(kControllerStartRead), 8u);
}

TEST_F(ControllerInputTest, StartTakesTheSmallerCountAndPollsStartTheNextRead) {
    wr32(rdram_, kControllerCount, 1);
    EXPECT_EQ(start(2), 1u);
    EXPECT_EQ(rd32(rdram_, kFePadCount), 1u);
    EXPECT_EQ(fakes_.count(kControllerStartRead), 1u);
    ports_[0] = Pad{0x8000, 0, 0, 0};
    poll(0);
    EXPECT_EQ(rd32(rdram_, kFePadCount), 2u);  // any present port: two logical controllers
    EXPECT_EQ(rd32(rdram_, kFePadRecordsPtr), kPadPointerTable);
    std::vector<uint32_t> order;
    for (const auto& c : fakes_.calls()) order.push_back(c.vram);
    EXPECT_EQ(order, (std::vector<uint32_t>{kControllerStartRead, kControllerRead, kControllerStartRead}));
    poll(1);  // only controller 0 reads the hardware
    EXPECT_EQ(fakes_.count(kControllerRead), 1u);
}

TEST_F(ControllerInputTest, ReadsDisabledGiveZero) {
    ports_[0] = Pad{0x8000, 0, 0, 0};
    EXPECT_EQ(poll(0), 0u);
    EXPECT_EQ(fakes_.count(kControllerRead), 0u);
}

TEST_F(ControllerInputTest, PortsTwoAndThreeOnlyServeNothing) {
    wr32(rdram_, kControllerCount, 2);
    start(2);
    ports_[2] = Pad{0x8000, 0, 0, 0};
    ports_[3] = Pad{0x4000, 0, 0, 0};
    // Absent ports whose records still hold words: not served.
    ports_[0] = Pad{0x2000, 60, 40, 1};
    ports_[1] = Pad{0x1000, -60, 0, 1};
    EXPECT_EQ(poll(0), 0u);
    EXPECT_EQ(poll(1), 0u);
    EXPECT_EQ(rd32(rdram_, kFePadCount), 2u);
    // No port at all: no controller is served, and a port that answers later is taken up.
    ports_[2].error = 1;
    ports_[3].error = 1;
    poll(0);
    EXPECT_EQ(rd32(rdram_, kFePadCount), 0u);
    ports_[1] = Pad{0x1000, 0, 0, 0};
    poll(0);
    EXPECT_EQ(poll(1), 0x1000u);
}

TEST_F(ControllerInputTest, BeforeTheFirstReadIsCollectedEveryWordIsZero) {
    wr32(rdram_, kControllerCount, 2);
    start(2);
    // The reads are on and the mask names port 1, but no read has been collected: no records.
    wr8(rdram_, kPresentPads, 0x2);
    EXPECT_EQ(poll(1), 0u);
    EXPECT_EQ(fakes_.count(kControllerRead), 0u);
}

TEST_F(ControllerInputTest, WhileTheSaveThreadHoldsThePadsTheLastReadStays) {
    wr32(rdram_, kControllerCount, 2);
    start(2);
    ports_[1] = Pad{0x2000, 0, 0, 0};
    poll(0);
    // The save thread collects the read in flight: none is pending for the front end, but the
    // reads stay on, so the last completed read is served and the hardware is not read.
    wr8(rdram_, kFePadReadPending, 0);
    ports_[1] = Pad{0x1000, 0, 0, 0};
    EXPECT_EQ(poll(0), 0u);  // port 0 absent
    EXPECT_EQ(poll(1), 0x2000u);
    EXPECT_EQ(fakes_.count(kControllerRead), 1u);
    // With the reads off as well, every word is 0 although the records are still there.
    wr8(rdram_, kFePadReadsOn, 0);
    EXPECT_EQ(poll(1), 0u);
    // A pending read alone serves the input too: controller 0 collects it.
    wr8(rdram_, kFePadReadPending, 1);
    EXPECT_EQ(poll(1), 0x2000u);
    poll(0);
    EXPECT_EQ(poll(1), 0x1000u);
}

struct StickCase {
    uint16_t buttons;
    int8_t x, y;
    uint64_t input;
};

class StickTest : public ControllerInputTest, public ::testing::WithParamInterface<StickCase> {};

TEST_P(StickTest, StickFoldsIntoTheDpad) {
    const StickCase& sc = GetParam();
    wr32(rdram_, kControllerCount, 2);
    start(2);
    ports_[1] = Pad{sc.buttons, sc.x, sc.y, 0};
    poll(0);
    EXPECT_EQ(poll(1), sc.input);
}

// Input words from the layout: stick x sign-extended in the high word, stick y as 16 bits
// and the buttons in the low word.
constexpr uint64_t input(int32_t x, int32_t y, uint32_t buttons) {
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | (static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
           buttons;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StickTest,
    ::testing::Values(StickCase{0, 49, 0, input(49, 0, 0x0100)}, StickCase{0, 48, 0, input(48, 0, 0)},
                      StickCase{0, 0, 33, input(0, 33, 0x0800)}, StickCase{0, 0, 32, input(0, 32, 0)},
                      StickCase{0, -48, -32, input(-48, -32, 0)}, StickCase{0, -49, 0, input(-49, 0, 0x0200)},
                      StickCase{0, 0, -33, input(0, -33, 0x0400)},
                      StickCase{0, -49, -33, input(-49, -33, 0x0200 | 0x0400)},
                      StickCase{0x8000, -60, -40, input(-60, -40, 0x8000 | 0x0200 | 0x0400)},
                      StickCase{0x0100, 60, 0, input(60, 0, 0x0100)},
                      StickCase{0x0200, 60, 0, input(60, 0, 0x0300)}));

}  // namespace
