// The Controller Pak manager's texts and messages: Pak character codes and note sizes as
// text, the message timer and the message drawn in red.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;

// Runs the Pak text, message timer and message drawing routines on emulated RAM and checks the
// registers and bytes they leave behind. call() sets up a guest stack and return address, runs one
// routine and verifies that it kept the calling convention; tick() and text() build on it and on
// the fixed text buffer. The timer tests share three RAM cells, the message address, the address
// last seen and the timer byte, so each step depends on what the previous tick left there.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
// The cast through int32_t sign-extends the address to 0xFFFFFFFF80001234, the form a 64-bit
// register holds, because ra is compared at full width.
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kText = 0x80330000u, kSource = 0x80331000u, kWord = 0x80332000u;
constexpr uint32_t kMessageA = 0x802955F4u, kMessageB = 0x802955FCu;

class PakMessagesTest : public testkit::RdramTest {
protected:
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
        b->ra = kCallerRa;
        // Junk below the stack pointer makes a routine that reads a local before writing it give a
        // wrong result instead of a lucky zero. The snapshot on the next line covers the caller's
        // side, which must come back unchanged.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        return b->v0;
    }
    // Takes exactly n bytes and does not stop at a zero, so trailing blanks and the '#' marker
    // after the text are compared too.
    std::string text(uint32_t n) const {
        std::string s;
        for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(rd8(rdram_, kText + i));
        return s;
    }
    int64_t tick() { return call(pak_message_tick, {kWord}); }
};

TEST_F(PakMessagesTest, PakCodesBecomeDigitsCapitalsOrBlanks) {
    // The codes sit on the edges of the two ranges: 16 to 25 give '0' to '9' and 26 to 51 give 'A'
    // to 'Z', so 15 and 52 just outside must turn blank.
    const std::vector<uint8_t> codes = {26, 27, 16, 15, 25, 51, 52, 0, 255, 225, 233};
    for (uint32_t i = 0; i < codes.size(); ++i) wr8(rdram_, kSource + i, codes[i]);
    wr8(rdram_, kText + codes.size(), '#');
    call(pak_chars_to_text, {kText, kSource, static_cast<uint32_t>(codes.size())});
    // 225 + 32 wraps to 1, a blank; 233 wraps to 9, a blank.
    EXPECT_EQ(text(static_cast<uint32_t>(codes.size()) + 1), "AB0 9Z     #");
    // Counts of 0 and -1 must write nothing; a loop that took the count as unsigned would
    // overwrite the marker.
    wr8(rdram_, kText, '#');
    call(pak_chars_to_text, {kText, kSource, 0});
    call(pak_chars_to_text, {kText, kSource, 0xFFFFFFFFu});
    EXPECT_EQ(text(1), "#");
}

TEST_F(PakMessagesTest, NumbersAreRightAlignedInFourCharacters) {
    struct Row {
        uint32_t n;
        const char* text;
    };
    // Only the low four digits are kept, and 0 still prints one digit. 0xFFFFFFFF is 4294967295
    // when read as unsigned, hence "7295".
    for (const Row r : {Row{12345, "2345"}, Row{0, "   0"}, Row{70, "  70"}, Row{3, "   3"}, Row{1000, "1000"},
                        Row{0xFFFFFFFFu, "7295"}}) {
        // Marks the fifth byte, which shows that exactly four characters are written and no
        // terminator follows.
        wr8(rdram_, kText + 4, '#');
        call(pak_decimal_text, {kText, r.n});
        EXPECT_EQ(text(5), std::string(r.text) + "#") << r.n;
    }
}

TEST_F(PakMessagesTest, AMessageStaysUpForSixtyThreeSteps) {
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(rd32(rdram_, kWord), 0u);
    wr32(rdram_, kSaveMessage, kMessageA);
    for (uint32_t step = 0; step < 63; ++step) {
        // A new message loads 255 and the same tick already takes 4 off, so step 0 gives 251 and
        // step 62 gives 251 - 248 = 3.
        EXPECT_EQ(tick(), 251 - 4 * step) << step;
        EXPECT_EQ(rd32(rdram_, kWord), kMessageA);
        if (step == 10) wr32(rdram_, kSaveMessage, kMessageA);  // stored again: no restart
    }
    // With 3 left there is no full step of 4, so this 64th tick ends the message and clears its
    // address, the seen copy and the caller's word.
    EXPECT_EQ(tick(), 0);
    EXPECT_EQ(rd32(rdram_, kWord), 0u);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0u);
    EXPECT_EQ(rd32(rdram_, kSaveMessageSeen), 0u);
    // Stored after it was cleared, it shows again from the start; a new text restarts too.
    wr32(rdram_, kSaveMessage, kMessageA);
    // The seen address was cleared along with the message, so the same address counts as new.
    EXPECT_EQ(tick(), 251);
    EXPECT_EQ(tick(), 247);
    wr32(rdram_, kSaveMessage, kMessageB);
    EXPECT_EQ(tick(), 251);
    EXPECT_EQ(rd32(rdram_, kWord), kMessageB);
}

// Without a message the timer empties whatever it held, and the step down by 4 needs 4 left.
TEST_F(PakMessagesTest, TheTimerRunsOnlyWithAMessage) {
    struct Row {
        uint32_t message, seen, timer;
        int64_t left;
        uint32_t kept;  // the message after the step, and the word the caller gets
    };
    // Where a message is set, seen equals it, so the timer continues from the given value instead
    // of reloading.
    const Row rows[] = {
        {0, kMessageA, 200, 0, 0},  // taken away while shown: ends at once
        {0, 0, 200, 0, 0},          // none, with a timer left over
        {0, 0, 4, 0, 0},
        {kMessageA, kMessageA, 4, 0, kMessageA},  // stepped down to 0, still shown this frame
        {kMessageA, kMessageA, 5, 1, kMessageA},
        {kMessageA, kMessageA, 3, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.message << " " << r.timer);
        wr32(rdram_, kSaveMessage, r.message);
        wr32(rdram_, kSaveMessageSeen, r.seen);
        wr8(rdram_, kSaveMessageTimer, r.timer);
        // A nonzero filler tells a written 0 apart from a word the routine never touched.
        wr32(rdram_, kWord, 0xDEADBEEFu);
        EXPECT_EQ(tick(), r.left);
        EXPECT_EQ(rd8(rdram_, kSaveMessageTimer), static_cast<uint32_t>(r.left));
        EXPECT_EQ(rd32(rdram_, kSaveMessage), r.kept);
        EXPECT_EQ(rd32(rdram_, kSaveMessageSeen), r.kept);
        EXPECT_EQ(rd32(rdram_, kWord), r.kept);
    }
}

TEST_F(PakMessagesTest, TheMessageIsDrawnInRedBehindTheMenu) {
    testkit::Fakes fakes;
    std::vector<uint32_t> stack;
    // The first four arguments arrive in a0 to a3 and the rest from sp + 0x10 on, seven words
    // here. They are copied during the call because the routine's frame is released once it
    // returns.
    fakes.add(frontend::kFeDrawText, [&](uint8_t* rd, DedaraContext* ctx) {
        for (uint32_t off = 0x10; off <= 0x28; off += 4) stack.push_back(rd32(rd, static_cast<uint32_t>(ctx->sp) + off));
        ctx->v0 = 5;
    });
    // Floats travel as raw bits, since these arguments are passed in integer registers.
    const uint32_t x = std::bit_cast<uint32_t>(12.5f), y = std::bit_cast<uint32_t>(-40.0f);
    EXPECT_EQ(call(pak_message_draw, {0x80300000u, 0x80310000u, x, y}), 0);
    EXPECT_EQ(fakes.count(frontend::kFeDrawText), 0u);

    wr32(rdram_, kSaveMessage, kMessageB);
    // The 5 comes from the fake, so the routine hands on the draw call's result.
    EXPECT_EQ(call(pak_message_draw, {0x80300000u, 0x80310000u, x, y}), 5);
    ASSERT_EQ(fakes.count(frontend::kFeDrawText), 1u);
    const testkit::RecordedCall c = fakes.calls_to(frontend::kFeDrawText)[0];
    EXPECT_EQ(static_cast<uint32_t>(c.a0), 0x80300000u);
    EXPECT_EQ(static_cast<uint32_t>(c.a1), 0x80310000u);
    EXPECT_EQ(static_cast<uint32_t>(c.a2), kMessageB);
    EXPECT_EQ(static_cast<uint32_t>(c.a3), x);
    EXPECT_EQ(stack, (std::vector<uint32_t>{y, std::bit_cast<uint32_t>(-1800.0f), 255, 0, 0, 255,
                                            std::bit_cast<uint32_t>(1.0f)}));
    // Drawing also runs one timer step: 255 - 4 = 251.
    EXPECT_EQ(rd8(rdram_, kSaveMessageTimer), 251u);
}

}  // namespace
