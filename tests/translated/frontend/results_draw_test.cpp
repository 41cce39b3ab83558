// The records pages' clock and the continue countdown's caption and fading digit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using bmk::translated::settings::kPendingRecords;

// Addresses such as 0x80300000 have the top bit set, so the cast to int32_t makes them negative,
// the sign-extended form in which a register holds them.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// The stack pointer handed to the routines. Each helper below expects it back unchanged, along
// with the memory of the caller's frame at this address.
constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80300000u;
constexpr uint32_t kPool = 0x80310000u;
constexpr uint32_t kReturn = 0x801C2444u;  // a return address inside the results face

// Runs the drawing routines with their callees replaced by fakes, so that a test judges a draw by
// the arguments passed on and by the memory left behind. Each text draw is decoded at the moment
// of the call and kept in texts_.
class ResultsDrawTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // These fakes have no action of their own: the tests need only the number of calls and the
        // arguments.
        for (uint32_t a : {kFeElementMatrices, kRecordsPageDraw, kFeSetMode, kFeFlagsClear, kFeFlagsSet}) fakes_.add(a);
        // The string has to be copied during the call, because the digit's text lives in the
        // drawing routine's frame and is gone once that returns. Reading stops at the zero byte or
        // after eight characters, so an unterminated string cannot run on.
        fakes_.add(kFeDrawText, [this](uint8_t* rd, DedaraContext* ctx) {
            std::string t;
            for (uint32_t p = static_cast<uint32_t>(ctx->a2); rd8(rd, p) != 0 && t.size() < 8; ++p) t.push_back(static_cast<char>(rd8(rd, p)));
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            // x arrives as float bits in a3 and y as float bits on the stack. The stack offsets
            // are not in rising order because they follow the fields of Text, where scale stands
            // before green and blue.
            texts_.push_back({t, std::bit_cast<float>(static_cast<uint32_t>(ctx->a3)), std::bit_cast<float>(rd32(rd, sp + 0x10)),
                              rd32(rd, sp + 0x18), rd32(rd, sp + 0x28), rd32(rd, sp + 0x1C), rd32(rd, sp + 0x20)});
            ctx->v0 = 2;
        });
        wr32(rdram_, kFeMatrixPool, kPool);
        // sizeof counts the closing zero, so four bytes are written and the fake's reading loop
        // ends after "GO?".
        const char caption[] = "GO?";
        for (uint32_t k = 0; k < sizeof caption; ++k) wr8(rdram_, 0x80292C14u + k, caption[k]);
        wr32(rdram_, 0x80292C40u, 0x3FC00000u);  // 1.5
    }
    // Runs one frame of the records pages at time now. The page and its deadline live in emulated
    // memory, so successive calls carry on from each other.
    void pages(uint32_t now) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, now);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken just before the call and compared just after it, so that a write by the routine
        // into its caller's frame fails the test.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        func_801C1754(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // Draws one countdown for controller pad at place (-1 left, 0 centre, 1 right). Clearing
    // texts_ first lets a test rely on index 0 being the caption and index 1 the digit.
    void countdown(int32_t place, uint32_t pad) {
        texts_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(2, static_cast<uint32_t>(place)).arg(3, pad).ra(kReturn);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        // The return address was already set to kReturn, so this replacement does not act here.
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        continue_countdown_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        // The digit text is built in the frame beside the saved return address, which comes back whole.
        EXPECT_EQ(static_cast<uint32_t>(b->ra), kReturn);
    }
    struct Text {
        std::string text;
        float x, y;
        uint32_t red, scale;
        uint32_t green = 0, blue = 0;
    };
    testkit::Fakes fakes_;
    std::vector<Text> texts_;
};

TEST_F(ResultsDrawTest, PagesAdvanceEvery160FramesThenLeave) {
    // Starting at -1 makes the first advance land on page 0.
    wr32(rdram_, kRecordsPage, 0xFFFFFFFFu);
    // Set beforehand so that the zero expected at the end proves the flag was cleared along the
    // way.
    wr8(rdram_, kFeFlameOn, 1);
    std::vector<int32_t> shown;
    fakes_.add(kRecordsPageDraw, [&shown](uint8_t*, DedaraContext* ctx) {
        shown.push_back(static_cast<int32_t>(ctx->a2));
        EXPECT_EQ(static_cast<uint32_t>(ctx->a1), kPool);
    });
    bool left = false;
    fakes_.add(kFeSetMode, [&left](uint8_t*, DedaraContext*) { left = true; });
    // Page 0 appears at frame 1 with deadline 161 and is last drawn at frame 161. Fourteen pages
    // take 14 * 161 = 2254 frames, so the leaving call comes at 2255. The bound of 3000 only ends
    // the loop should the mode never change.
    for (uint32_t now = 1; now <= 3000 && !left; ++now) pages(now);
    EXPECT_EQ(shown.front(), 0);
    // The deadline is 160 frames on and passed on the frame after it: 161 draws a page.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 161);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 5), 161);
    EXPECT_EQ(shown.size(), 14u * 161 + 1);
    EXPECT_EQ(shown.back(), 14);  // the call that leaves for mode 0
    EXPECT_EQ(fakes_.calls_to(kFeSetMode).at(0).a0, 0);
    EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
    EXPECT_EQ(fakes_.count(kFeElementMatrices), shown.size());
}

TEST_F(ResultsDrawTest, PlayerStepKeepsThePageAtMost640Frames) {
    wr32(rdram_, kRecordsPage, 3);
    // At frame 1001 this deadline of 1800 is 799 frames away, more than the 640 allowed, so it is
    // pulled in to 1001 + 640 = 1641 while the page stays.
    wr32(rdram_, kRecordsPageDeadline, 1000 + 160 + 640);  // a step at 1000 on a fresh page
    pages(1001);
    EXPECT_EQ(rd32(rdram_, kRecordsPageDeadline), 1641u);
    EXPECT_EQ(rd32s(rdram_, kRecordsPage), 3);
}

TEST_F(ResultsDrawTest, CountdownDigitFades) {
    struct Row {
        int32_t counter;
        char digit;
        uint32_t grey;
    };
    wr8(rdram_, kControlMode, 1);  // against the computer: slot 0 for either controller
    // The hundreds give the digit and the remainder its brightness. 920 has remainder 20: 20 * 255
    // / 100 = 51, times 4 is 204. 999 fades out: 255 - 252 = 3, times 4 is 12. Remainders 25, 50
    // and 76 all expect the full 252, while 24 and 77 lie on the slopes either side.
    for (const Row& r : {Row{950, '9', 252}, Row{999, '9', 12}, Row{920, '9', 204}, Row{905, '9', 48},
                         Row{100, '1', 0}, Row{77, '0', 4 * (255 - 77 * 255 / 100)}, Row{176, '1', 4 * 63},
                         Row{25, '0', 4 * 63}, Row{24, '0', 4 * 61}}) {
        wr32(rdram_, kContinueCounter, static_cast<uint32_t>(r.counter));
        countdown(1, 1);
        ASSERT_EQ(texts_.size(), 2u);
        EXPECT_EQ(texts_[0].text, "GO?");
        EXPECT_EQ(texts_[0].x, 218.0f);
        EXPECT_EQ(texts_[0].y, 75.0f);
        EXPECT_EQ(texts_[0].red, 255u);
        EXPECT_EQ(texts_[0].scale, 0x3F400000u);  // 0.75
        EXPECT_EQ(texts_[1].text, std::string(1, r.digit));
        EXPECT_EQ(texts_[1].red, r.grey) << r.counter;
        EXPECT_EQ(texts_[1].green, r.grey) << r.counter;  // a grey: the three channels alike
        EXPECT_EQ(texts_[1].blue, r.grey) << r.counter;
        EXPECT_EQ(texts_[1].y, 0.0f);
        EXPECT_EQ(texts_[1].scale, 0x3FC00000u);
    }
    // Between humans the controller's own slot, at its place.
    wr8(rdram_, kControlMode, 0);
    // Slot 0 still holds 24 from the last row and would show "0", so the "3" proves that slot 1
    // was read.
    wr32(rdram_, kContinueCounter + 4, 350);
    countdown(-1, 1);
    EXPECT_EQ(texts_[1].text, "3");
    EXPECT_EQ(texts_[1].x, -218.0f);
    // Nothing resets the count between draws, so it adds up over the nine rows and this last call.
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 4u * 10);  // four matrices for each of the ten draws
}

// The results face: which panels it draws, where, and for whom.
class ResultsFaceTest : public ResultsDrawTest {
protected:
    // The last three fields apply to name entry only; their zero defaults let the shorter panels
    // of the other kinds compare equal.
    struct Panel {
        char kind;  // 'S' statistics, 'C' countdown, 'N' name entry
        int32_t place;
        uint32_t who;  // controller (countdown, name entry) or the slots' bytes (statistics)
        uint32_t character = 0, high = 0, low = 0;
        bool operator==(const Panel&) const = default;
    };
    // Builds a fake that appends its arguments to drawn_, which therefore also keeps the drawing
    // order. The countdown takes its place in a2 and the other two in a3.
    testkit::FakeAction record(char kind) {
        return [this, kind](uint8_t* rd, DedaraContext* ctx) {
                EXPECT_EQ(static_cast<uint32_t>(ctx->a0), kListWord);
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                if (kind == 'C') {
                    drawn_.push_back({kind, static_cast<int32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3)});
                } else if (kind == 'S') {
                    drawn_.push_back({kind, static_cast<int32_t>(ctx->a3), static_cast<uint32_t>(ctx->a2)});
                } else {
                    drawn_.push_back({kind, static_cast<int32_t>(ctx->a3), rd32(rd, sp + 0x18),
                                      static_cast<uint32_t>(ctx->a2), rd32(rd, sp + 0x10), rd32(rd, sp + 0x14)});
                }
            };
    }
    void SetUp() override {
        ResultsDrawTest::SetUp();
        // The countdown is not faked here, so a test can either add a fake for it or let the real
        // one draw its texts.
        fakes_.add(kRecordSlotStatsDraw, record('S'));
        fakes_.add(kNameEntryPanelDraw, record('N'));
        wr8(rdram_, kMatchSetup, 11);      // side 1's character
        wr8(rdram_, kMatchSetup + 1, 22);  // side 2's
        // Each side has a pair of words, high then low. Side 2's high word is zero, so its panel
        // must appear on the strength of the low word alone.
        wr32(rdram_, kPendingRecords, 0x00000123u);
        wr32(rdram_, kPendingRecords + 4, 0x45678900u);
        wr32(rdram_, kPendingRecords + 8, 0);
        wr32(rdram_, kPendingRecords + 12, 0x00000007u);
    }
    // Draws the face once from the current masks. Earlier calls are forgotten first, so the count
    // of one below concerns this face alone.
    void face() {
        drawn_.clear();
        fakes_.clear_calls();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 777).arg(2, kMatchSetup);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_2 = b->ra;
        func_801C2404(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_2) << "the return address";
        EXPECT_EQ(fakes_.count(kFeElementMatrices), 1u);
    }
    std::vector<Panel> drawn_;
};

TEST_F(ResultsFaceTest, PanelsBySidesAndState) {
    struct Row {
        const char* what;
        uint32_t cpu, winner, loser, done, exit_code;
        std::vector<Panel> want;
    };
    const Panel stats_centre{'S', 0, kMatchSetup};
    const Panel name0_left{'N', -1, 0, 11, 0x123u, 0x45678900u}, name1_right{'N', 1, 1, 22, 0, 7};
    // In the masks bit 0 is side 1 and bit 1 is side 2; a done bit turns a side's name entry into
    // a countdown. With two humans and a winner or loser set, the statistics stand at 3 - 2 *
    // loser mask: mask 1 gives 1, mask 2 gives -1, and the odd masks 0 and 3 give 3 and -3.
    const std::vector<Row> rows = {
        {"human beat the computer", 1, 1, 0, 0, 0, {stats_centre}},
        {"computer won, nobody to name", 1, 0, 0, 0, 0, {{'C', 0, 0}}},
        {"human 2 lost, countdown running", 1, 0, 2, 2, 0, {{'C', 0, 1}}},
        {"human 2 lost, naming", 1, 0, 2, 1, 0, {{'N', 0, 1, 22, 0, 7}}},
        {"neither won: own halves", 0, 0, 0, 1, 0, {{'C', -1, 0}, name1_right}},
        {"neither won, both counting, exit 2", 0, 0, 0, 3, 2, {}},
        {"neither won, both naming", 0, 0, 0, 0, 0, {name0_left, name1_right}},
        {"side 2 lost to side 1", 0, 1, 2, 0, 0, {name1_right, {'S', -1, kMatchSetup}}},
        {"side 1 lost to side 2, counting", 0, 2, 1, 1, 0, {{'C', -1, 0}, {'S', 1, kMatchSetup}}},
        {"loser mask 0 with a winner", 0, 1, 0, 0, 0, {{'S', 3, kMatchSetup}}},
        {"loser mask 3", 0, 0, 3, 3, 0, {{'S', -3, kMatchSetup}}},
    };
    fakes_.add(kContinueCountdownDraw, record('C'));
    // Every row writes all five bytes, so no row depends on the one before; the pending records
    // stay as SetUp left them.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        wr8(rdram_, kControlMode, r.cpu);
        wr8(rdram_, kResultsWinnerMask, r.winner);
        wr8(rdram_, kResultsLoserMask, r.loser);
        wr8(rdram_, kResultsDoneMask, r.done);
        wr8(rdram_, kFightExitCode, r.exit_code);
        face();
        EXPECT_EQ(drawn_, r.want);
    }
    // A side with no records to enter draws nothing in its half.
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, kResultsWinnerMask, 0);
    wr8(rdram_, kResultsLoserMask, 0);
    wr8(rdram_, kResultsDoneMask, 0);
    // The high word is already zero, so this empties side 2's pair. The exit code is still 0 from
    // the last row.
    wr32(rdram_, kPendingRecords + 12, 0);
    face();
    EXPECT_EQ(drawn_, std::vector<Panel>{name0_left});
}

TEST_F(ResultsFaceTest, LosersCountdownDrawsItsDigitInItsHalf) {
    wr8(rdram_, kControlMode, 0);
    wr8(rdram_, kResultsWinnerMask, 1);
    wr8(rdram_, kResultsLoserMask, 2);
    wr8(rdram_, kResultsDoneMask, 2);
    wr32(rdram_, kContinueCounter + 4, 950);
    // face() clears drawn_ and the recorded calls but not texts_.
    texts_.clear();
    face();
    ASSERT_EQ(texts_.size(), 2u);
    EXPECT_EQ(texts_[0].x, 218.0f);
    EXPECT_EQ(texts_[1].text, "9");
    EXPECT_EQ(texts_[1].red, 252u);
    // The real countdown ran, so it shows up in texts_ and only the statistics are recorded here,
    // in the winner's half.
    EXPECT_EQ(drawn_, (std::vector<Panel>{{'S', -1, kMatchSetup}}));
}

}  // namespace
