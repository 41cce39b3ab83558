// The front end's frames: the opening of each parity's list, the RDP list of the screen
// clear, the task as the scheduler gets it, the blank countdown, the VI mode change, and
// an overlong list that keeps to its buffer.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/screens.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// The fakes record register arguments as 64-bit values, so an expected address has to be
// sign-extended before it is compared with one.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

constexpr uint32_t kStack = 0x800F0000u;
// kPointerWord holds the write cursor of the display list, and its address is what the routines
// are given. fe_clear_screen stores the start and the size in bytes of its RDP list in the other
// two words.
constexpr uint32_t kPointerWord = 0x800E0000u;
constexpr uint32_t kStartWord = 0x800E0010u;
constexpr uint32_t kSizeWord = 0x800E0014u;

// One 8-byte display list or RDP command. The stream operator below makes a failed comparison
// print in hex.
struct Words {
    uint32_t w0, w1;
    bool operator==(const Words&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Words& w) {
    return os << std::hex << "{" << w.w0 << ", " << w.w1 << "}";
}

// Reads pairs from `from` up to, but not including, `to`; when `to` is not past `from` the result
// is empty.
std::vector<Words> words(const uint8_t* rd, uint32_t from, uint32_t to) {
    std::vector<Words> v;
    for (uint32_t a = from; a < to; a += 8) v.push_back({rd32(rd, a), rd32(rd, a + 4)});
    return v;
}

class FrameTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        // These calls are replaced by fakes without a body, which leaves them to be counted and
        // their arguments checked.
        for (uint32_t a : {kCameraProjectionSetup, kFlameEffectDraw, kNoop80036CA0, kViBlack, kViSetMode,
                           kViSetSpecialFeatures}) {
            fakes_.add(a);
        }
        // The scheduler's queue: the task record as it is when sent.
        fakes_.add(kMesgSend, [this](uint8_t* rd, DedaraContext* ctx) {
            // The 96 bytes of the record, 12 pairs, are copied during the send, so later changes
            // to that memory do not alter what the tests compare.
            sent_.push_back(words(rd, static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a1) + 96));
        });
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kFeFrameState).arg(1, 640).arg(2, 480).arg(3, 9);
        fe_frame_state_init(rdram_, b);
        wr32(rdram_, kFrameBufferTable, kStagingArea);
        wr32(rdram_, kFrameBufferTable + 4, kFeFrameBuffer1);
    }

    // The parity is kept twice, as a word in the frame state and as a byte of its own, and both
    // are set here so that they agree. The cursor must start at the list of that same parity.
    void setup_frame(uint32_t parity) {
        wr32(rdram_, kFeFrameState, parity);
        wr8(rdram_, kFrameParityByte, parity);
        wr32(rdram_, kPointerWord, parity == 0 ? kDisplayListArea : kFeDisplayList1);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kFeFrameState);
        fe_frame_setup(rdram_, b);
    }

    // Runs the clear with the stack and return address checks, then reads the list back through
    // the start and size that the routine stored, not from an assumed address.
    std::vector<Words> clear_screen() {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kStartWord).arg(1, kSizeWord).arg(2, kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_clear_screen(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        const uint32_t start = rd32(rdram_, kStartWord);
        return words(rdram_, start, start + rd32(rdram_, kSizeWord));
    }

    // Closes the frame whose list begins at `start` and ends at the cursor in kPointerWord. The
    // fifth argument travels on the stack, so the builder has to place it before the snapshot of
    // the caller's frame is taken. By default the RDP list is that of parity 0.
    void end_frame(uint32_t start, uint32_t rdp_start = 0x80068820u, uint32_t rdp_size = 0x40) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, start).arg(1, kPointerWord).arg(2, rdp_start).arg(3, rdp_size).arg(4, kFeFrameState);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fe_frame_end(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
    }

    void vi_update() {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kFeFrameState);
        fe_vi_mode_update(rdram_, b);
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::vector<std::vector<Words>> sent_;
};

TEST_F(FrameTest, StateInitSetsTheGeometry) {
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xE8), 640u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xEC), 480u);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF0), 9u);
    // The height to clear starts out as the full screen height; the clear tests lower it on their
    // own.
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF4), 480u);
    EXPECT_EQ(fakes_.count(kCameraProjectionSetup), 1u);
}

// What differs between the two parities. The colour buffer appears twice, as the physical address
// loaded into segment 2 (0x002D4000) and as the CPU's address for the same memory (0x802D4000).
struct ParityCase {
    uint32_t parity;
    uint32_t segment2, colour, list, task, reply, matrices;
};

class FrameParityTest : public FrameTest, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(FrameParityTest, SetupWordsAndTheTaskAsTheSchedulerGetsIt) {
    const ParityCase& pc = GetParam();
    // A count other than zero, so that the check below can see the setup reset it.
    wr32(rdram_, kFeMatrixCount, 7);
    setup_frame(pc.parity);
    // The scissor's corner is in quarter pixels, 640 * 4 = 0xA00 and 480 * 4 = 0x780. The colour
    // image is set to 0x02000000, the start of segment 2, so the second command must come before
    // it to select the buffer of this parity.
    const std::vector<Words> expected = {{0xBC000006u, 0},          {0xBC000806u, pc.segment2},
                                         {0x06000000u, 0x80290B60u}, {0xED000000u, 0x00A00780u},
                                         {0x06000000u, 0x801CE540u}, {0xFF10027Fu, 0x02000000u}};
    EXPECT_EQ(words(rdram_, pc.list, rd32(rdram_, kPointerWord)), expected);
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF8), pc.matrices);
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 0u);
    // Half the screen in quarter pixels, the form of an N64 viewport: 320 * 4 = 1280 and 240 * 4 =
    // 960, once for the scale and once for the centre.
    EXPECT_EQ(rd16(rdram_, 0x80290B50u), 1280u);
    EXPECT_EQ(rd16(rdram_, 0x80290B52u), 960u);
    EXPECT_EQ(rd16(rdram_, 0x80290B58u), 1280u);
    EXPECT_EQ(rd16(rdram_, 0x80290B5Au), 960u);

    const uint32_t pointer = rd32(rdram_, kPointerWord);
    end_frame(pc.list, 0x80068820u + 1600 * pc.parity, 0x38);
    EXPECT_EQ(rd32(rdram_, kPointerWord), pointer);  // not advanced
    // The frame end writes a full sync and an end of list at the cursor. They count towards the
    // size in the task even though the cursor word stays where it was.
    EXPECT_EQ(words(rdram_, pointer, pointer + 16), (std::vector<Words>{{0xE9000000u, 0}, {0xB8000000u, 0}}));
    ASSERT_EQ(sent_.size(), 1u);
    const auto& t = sent_[0];
    EXPECT_EQ(fakes_.calls_to(kMesgSend).at(0).a0, sx(0x8000CF40u));
    EXPECT_EQ(fakes_.calls_to(kMesgSend).at(0).a1, sx(pc.task));
    EXPECT_EQ(fakes_.calls_to(kMesgSend).at(0).a2, 1);
    EXPECT_EQ(rd32(rdram_, 0x8004A208u), pc.task);
    // Finds a word by its byte offset in the record: 0x4C is 76, so pair 9, and since 76 is not a
    // multiple of 8 it is the second word.
    auto word = [&](uint32_t off) { return off % 8 == 0 ? t[off / 8].w0 : t[off / 8].w1; };
    EXPECT_EQ(word(0x00), 0x80068820u + 1600 * pc.parity);
    EXPECT_EQ(word(0x04), 0x38u);
    EXPECT_EQ(word(0x0C), 99u);
    EXPECT_EQ(word(0x10), pc.colour);
    // From here to 0x54 the record is laid out as a libultra OSTask, with the data pointer and
    // size at 0x48 and 0x4C. The size is the six setup commands plus the 16-byte close, 64 bytes.
    EXPECT_EQ(word(0x18), 1u);
    EXPECT_EQ(word(0x1C), 2u);
    EXPECT_EQ(word(0x20), 0x800425F0u);
    EXPECT_EQ(word(0x24), 0xD0u);
    EXPECT_EQ(word(0x28), 0x800426C0u);
    EXPECT_EQ(word(0x30), 0x80049640u);
    EXPECT_EQ(word(0x34), 0x800u);
    EXPECT_EQ(word(0x38), 0x80068420u);
    EXPECT_EQ(word(0x3C), 0x400u);
    EXPECT_EQ(word(0x40), 0u);
    EXPECT_EQ(word(0x44), 0u);
    EXPECT_EQ(word(0x48), pc.list);
    EXPECT_EQ(word(0x4C), 6 * 8 + 16u);
    EXPECT_EQ(word(0x50), 0x8000C3B8u);
    EXPECT_EQ(word(0x54), 0x900u);
    // The queue the reply goes to and the message to put in it; each parity has a message of its
    // own.
    EXPECT_EQ(word(0x58), 0x8004A168u);
    EXPECT_EQ(word(0x5C), pc.reply);
    // The parity flips and one more task is pending.
    EXPECT_EQ(rd32(rdram_, kFeFrameState), pc.parity ^ 1);
    EXPECT_EQ(rd8(rdram_, kFrameParityByte), pc.parity ^ 1);
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 1u);
}

// The distances give the sizes: the frame buffers are 0x96000 = 640 * 480 * 2 bytes apart, the
// display lists 0x7080 = 28800, the task records 96, and the matrix pools 0x4B00 = 300 matrices of
// 64 bytes.
INSTANTIATE_TEST_SUITE_P(Parities, FrameParityTest,
                         ::testing::Values(ParityCase{0, 0x002D4000u, 0x802D4000u, 0x8006F0B0u, 0x8004A210u,
                                                      0x8004A1A8u, 0x802C9DF0u},
                                           ParityCase{1, 0x0036A000u, 0x8036A000u, 0x80076130u, 0x8004A270u,
                                                      0x8004A1C8u, 0x802CE8F0u}));

struct ClearCase {
    uint32_t red, green, blue;
    uint32_t clear_height;
    bool flame;
    uint32_t fill_word;
    uint32_t rect_word;  // 0: no fill at all
};

class ClearScreenTest : public FrameTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearScreenTest, RdpListOfTheParity) {
    const ClearCase& cc = GetParam();
    wr8(rdram_, kFrameParityByte, 1);
    wr32(rdram_, kFeFillRed, cc.red);
    wr32(rdram_, kFeFillGreen, cc.green);
    wr32(rdram_, kFeFillBlue, cc.blue);
    wr32(rdram_, kFeFrameState + 0xF4, cc.clear_height);
    wr8(rdram_, kFeFlameOn, cc.flame ? 1 : 0);
    // Stands in for the flame: it writes one command at the cursor and moves the cursor on by 8,
    // as the real draw does with its own commands. Where this command lands in the list shows the
    // order of fill and flame.
    fakes_.add(kFlameEffectDraw, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t p = static_cast<uint32_t>(ctx->a0);
        wr32(rd, rd32(rd, p), 0xE4000000u);  // one texture rectangle of the flame
        wr32(rd, rd32(rd, p) + 4, 0x12345678u);
        wr32(rd, p, rd32(rd, p) + 8);
    });
    const auto list = clear_screen();
    EXPECT_EQ(rd32(rdram_, kStartWord), 0x80068820u + 1600);
    std::vector<Words> expected = {{0xE7000000u, 0}, {0xFF10027Fu, 0x8036A000u}, {0xED000000u, 0x00A00780u}};
    // With the flame on and the full height to clear there is no fill at all; with a lower height
    // the fill comes first and the flame after it.
    if (cc.rect_word != 0) {
        expected.push_back({0xEF300000u, 0});
        expected.push_back({0xF7000000u, cc.fill_word});
        expected.push_back({cc.rect_word, 0});
    }
    if (cc.flame) {
        expected.push_back({0xE4000000u, 0x12345678u});
        EXPECT_EQ(fakes_.calls_to(kFlameEffectDraw).at(0).a1, sx(kFeFrameState));
    }
    expected.push_back({0xE9000000u, 0});
    EXPECT_EQ(list, expected);
}

// The fill's lower corner is inclusive and in quarter pixels: height 480 gives 479 * 4 = 0x77C and
// height 370 gives 369 * 4 = 0x5C4. The fill word holds the 16-bit colour twice, with its alpha
// bit set, so black is 0x0001.
INSTANTIATE_TEST_SUITE_P(Cases, ClearScreenTest,
                         ::testing::Values(ClearCase{0, 0, 0, 480, false, 0x00010001u, 0xF69FC77Cu},
                                           ClearCase{255, 255, 255, 480, false, 0xFFFFFFFFu, 0xF69FC77Cu},
                                           ClearCase{0, 0, 0, 370, false, 0x00010001u, 0xF69FC5C4u},
                                           ClearCase{0, 0, 0, 480, true, 0, 0},
                                           ClearCase{0, 0, 0, 370, true, 0x00010001u, 0xF69FC5C4u}));

TEST_F(FrameTest, BlankCountdownCountsThreeFramesThenUnblanks) {
    wr8(rdram_, kFeBlankCountdown, 3);
    std::vector<uint32_t> seen;
    for (int k = 0; k < 5; ++k) {
        // The parity is read from the state because the frame end flips it after each round.
        setup_frame(rd32(rdram_, kFeFrameState));
        end_frame(rd32(rdram_, kFeFrameState) == 0 ? kDisplayListArea : kFeDisplayList1);
        seen.push_back(rd8(rdram_, kFeBlankCountdown));
    }
    // The third frame takes the counter from 1 to 0 without unblanking; a frame has to find it at
    // 0 already for that.
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 1, 0, 0, 0}));
    ASSERT_EQ(fakes_.count(kViBlack), 2u);  // the fourth and fifth frames
    for (const auto& c : fakes_.calls_to(kViBlack)) EXPECT_EQ(c.a0, 0);
}

TEST_F(FrameTest, ViModeTvTypesAndTheOneFrameWait) {
    // TV type 1: index 9 stays 9 and, being applied, asks nothing.
    vi_update();
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF0), 9u);
    EXPECT_EQ(fakes_.count(kViSetMode), 0u);

    // Another TV type: 9 becomes 23, is stored back, waits one frame, then is applied.
    wr32(rdram_, 0x80000300u, 2);
    vi_update();
    EXPECT_EQ(rd32(rdram_, kFeFrameState + 0xF0), 23u);
    // 0x801CE56C keeps the index that waits for the next call. Once it has been applied the word
    // goes back to 0xFFFFFFFF and 0x801CE568 holds the index.
    EXPECT_EQ(rd32(rdram_, 0x801CE56Cu), 23u);
    EXPECT_EQ(fakes_.count(kViSetMode), 0u);
    vi_update();
    const std::vector<uint32_t> order = [&] {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls()) v.push_back(c.vram);
        return v;
    }();
    // The first entry comes from the state set-up in SetUp. The screen is blanked after the mode
    // is set and again after the special features.
    EXPECT_EQ(order, (std::vector<uint32_t>{kCameraProjectionSetup, kViSetMode, kViBlack, kViSetSpecialFeatures,
                                            kViBlack}));
    EXPECT_EQ(fakes_.calls_to(kViSetMode).at(0).a0, sx(testkit::FrontEndData::vi_record(23)));
    // The index sits in the record's first byte, which is the top byte of the word because the
    // memory is big-endian.
    EXPECT_EQ(rd32(rdram_, testkit::FrontEndData::vi_record(23)), 23u << 24);
    EXPECT_EQ(fakes_.calls_to(kViSetSpecialFeatures).at(0).a0, 0xAA);
    for (const auto& c : fakes_.calls_to(kViBlack)) EXPECT_EQ(c.a0, 1);
    EXPECT_EQ(rd32(rdram_, 0x801CE568u), 23u);
    EXPECT_EQ(rd32(rdram_, 0x801CE56Cu), 0xFFFFFFFFu);
    vi_update();
    EXPECT_EQ(fakes_.count(kViSetMode), 1u);
}

TEST_F(FrameTest, ViModeChangedTwiceAppliesTheFirstAndKeepsTheSecond) {
    wr32(rdram_, kFeFrameState + 0xF0, 20);  // a
    vi_update();
    wr32(rdram_, kFeFrameState + 0xF0, 21);  // b, one retrace later
    vi_update();
    // Records are 80 bytes long, so this is record 20, the index kept by the first call, although
    // the state holds 21 by now. The third call asks for nothing more.
    EXPECT_EQ(fakes_.calls_to(kViSetMode).at(0).a0, sx(0x800066C0u + 80 * 20));
    EXPECT_EQ(rd32(rdram_, 0x801CE568u), 21u);
    vi_update();
    EXPECT_EQ(fakes_.count(kViSetMode), 1u);
}

// The screen runner with the real frame routines and a draw that runs past its buffer:
// nothing is written outside the parity's list, and the frame goes out as an empty list
// whose task still replies.
TEST_F(FrameTest, OverflowingDrawKeepsToItsBufferAndSendsAnEmptyList) {
    constexpr uint32_t kDraw = 0x80401010u;
    constexpr uint32_t kRecord = 0x800E0100u;
    // There is a single message to hand out, so the runner has to finish after one receive.
    std::deque<uint32_t> queue = {1};
    fakes_.add(kMesgRecv, [&](uint8_t* rd, DedaraContext* ctx) {
        wr16(rd, kRecord, queue.front());
        queue.pop_front();
        wr32(rd, static_cast<uint32_t>(ctx->a1), kRecord);
    });
    fakes_.add(kFeViewSetup);
    fakes_.add(kFeControllerPoll);
    fakes_.add(kFeViModeUpdate);
    // The cursor alone is pushed past the buffer and no command is written, so a changed mark
    // behind the list can only come from the frame routines adding their close there.
    fakes_.add(kDraw, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t p = static_cast<uint32_t>(ctx->a0);
        wr32(rd, p, rd32(rd, p) + kFeDisplayListSize + 64);  // far past the end
    });
    // Marks on both sides of parity 0's list.
    const uint32_t behind = kDisplayListArea + kFeDisplayListSize;  // parity 1's list
    for (uint32_t a = behind; a < behind + 256; a += 4) wr32(rdram_, a, 0x5A5A5A5Au);
    wr32(rdram_, kFeFrameState, 0);
    wr32(rdram_, kFePadCount, 0);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 0).arg(1, kDraw).arg(2, 0x80401020u);
    run_screen(rdram_, b);
    for (uint32_t a = behind; a < behind + 256; a += 4) ASSERT_EQ(rd32(rdram_, a), 0x5A5A5A5Au) << std::hex << a;
    ASSERT_EQ(sent_.size(), 1u);
    // The data pointer is still the list's start and the size is 16 bytes, just the two closing
    // commands. The task goes out all the same, so its reply keeps the pending count right.
    EXPECT_EQ(sent_[0][0x48 / 8].w0, kDisplayListArea);
    EXPECT_EQ(sent_[0][0x48 / 8].w1, 16u);
    EXPECT_EQ(words(rdram_, kDisplayListArea, kDisplayListArea + 16),
              (std::vector<Words>{{0xE9000000u, 0}, {0xB8000000u, 0}}));
    EXPECT_EQ(rd32(rdram_, kPendingTaskCount), 1u);
}

// A list cursor one command behind the list's start is as far out as one past its end:
// the list is replaced by the close alone at the start, and the word before the start is
// left as it was.
TEST_F(FrameTest, CursorBehindTheStartSendsTheCloseAlone) {
    // The overflow is expected to be logged; stderr is captured and dropped to keep that out of
    // the test output.
    visit_logs_rearm();
    testing::internal::CaptureStderr();
    setup_frame(0);
    const uint32_t before = kDisplayListArea - 8;
    wr32(rdram_, before, 0x5A5A5A5Au);
    wr32(rdram_, before + 4, 0xA5A5A5A5u);
    wr32(rdram_, kPointerWord, before);
    end_frame(kDisplayListArea);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(words(rdram_, before, kDisplayListArea + 16),
              (std::vector<Words>{{0x5A5A5A5Au, 0xA5A5A5A5u}, {0xE9000000u, 0}, {0xB8000000u, 0}}));
}

// Each kind of overflow is logged once per visit.
TEST_F(FrameTest, OverflowsAreLoggedOncePerVisit) {
    // The once-per-visit marks outlive a test, so they are armed again in case an earlier one has
    // used them up.
    visit_logs_rearm();
    // A cursor exactly at the buffer's end is already too far, since the 16-byte close no longer
    // fits. The matrix count is written after the setup because the setup sets it to zero.
    auto overflowing_frame = [&](int32_t matrices) {
        setup_frame(0);
        wr32(rdram_, kPointerWord, kDisplayListArea + kFeDisplayListSize);
        wr32(rdram_, kFeMatrixCount, static_cast<uint32_t>(matrices));
        end_frame(kDisplayListArea);
    };
    auto lines = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    testing::internal::CaptureStderr();
    overflowing_frame(-1);   // the count is a signed word: below zero is no overflow
    overflowing_frame(300);  // a full matrix pool is not an overflow
    overflowing_frame(301);
    overflowing_frame(400);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(text, "display list at 0x8006F0B0 outgrew its 28800 bytes"), 1u) << text;
    EXPECT_EQ(lines(text, "used 301 matrices"), 1u) << text;
    // The frame with 400 matrices adds no second line: the log keeps the first count over the
    // limit, 301.
    EXPECT_EQ(lines(text, "matrices"), 1u) << text;
    visit_logs_rearm();  // the next visit
    testing::internal::CaptureStderr();
    overflowing_frame(0);
    text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(text, "outgrew"), 1u) << text;
}

// An RDP list that outgrows its 1,600 bytes (a long flame) is left out of the frame.
TEST_F(FrameTest, OverflowingRdpListIsLeftOut) {
    wr8(rdram_, kFrameParityByte, 0);
    wr8(rdram_, kFeFlameOn, 1);
    const uint32_t behind = 0x80068820u + 1600;  // parity 1's RDP list
    for (uint32_t a = behind; a < behind + 64; a += 4) wr32(rdram_, a, 0x5A5A5A5Au);
    // The flame takes the whole 1,600 bytes, and with the commands already ahead of it the list is
    // over its limit. Start and size then come back as 0 instead of a shortened list.
    fakes_.add(kFlameEffectDraw, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t p = static_cast<uint32_t>(ctx->a0);
        wr32(rd, p, rd32(rd, p) + 1600);
    });
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kStartWord).arg(1, kSizeWord).arg(2, kFeFrameState);
    fe_clear_screen(rdram_, b);
    EXPECT_EQ(rd32(rdram_, kStartWord), 0u);
    EXPECT_EQ(rd32(rdram_, kSizeWord), 0u);
    for (uint32_t a = behind; a < behind + 64; a += 4) EXPECT_EQ(rd32(rdram_, a), 0x5A5A5A5Au);
}

}  // namespace
