// The carousels' element handlers: ring angles, the front character's rise and choice, the
// spin with its sound windows, the hop-away after confirming, the time-out, the computer's
// random character and the hand-over to the opponent row.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// The helpers take unsigned addresses and pass them on as int32_t, so an address from 0x80000000
// up becomes the negative, sign-extended form that the registers hold.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Float arguments reach the faked matrix calls as raw bits in integer registers; the low 32 bits
// are the value.
float bitsf(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kElementRecord = 0x80102000u;
// Four matrices of 64 bytes: the ring place at 0, the ring turn at 64, the hop's rise at 128 and
// the character's own spin or hop turn at 192.
constexpr uint32_t kMatrices = 0x80103000u;
constexpr uint32_t kRotate = 0x800339B4u, kTranslate = 0x800337C8u, kSoundPlay = 0x8002F594u;
constexpr uint32_t kRowDraw = 0x801B74D8u;

// Runs one element handler per draw() against faked matrix, sound, list and row calls. What the
// handlers keep between draws (lift, spin, cursor, lock mask, control mode, roulette) stays in
// RAM, so a test has to set again whatever an earlier draw may have moved.
class CarouselTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kRotate, kTranslate, kSoundPlay, kFeListPush}) fakes_.add(a);
        // The 1 tells a hand-over to the row apart from the carousel's own results of 0, 3 and 4.
        fakes_.add(kRowDraw, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 1; });
        wr32(rdram_, kListWord, kDisplayListArea);
        wr8(rdram_, kItemCount, 10);
        // The deadline lies well past the counter, so no side is confirmed by time-out unless a
        // test moves one of the two.
        wr32(rdram_, kDeadline, 5000);
        wr32(rdram_, kFeFrameCounter, 100);
        wrd(rdram_, 0x80292A48u, 0.0);    // side 0's spin threshold
        wrd(rdram_, 0x80292A50u, 352.0);  // and limit
        wrd(rdram_, 0x80292A58u, 0.0);    // side 1's, with a lower limit
        wrd(rdram_, 0x80292A60u, 300.0);
        // Numbering this word per record lets a test see in the display list which character's
        // record was used.
        for (uint32_t n = 0; n < 11; ++n) wr32(rdram_, kCharacterRecord + kCharacterRecordSize * n + 0x0C, 0x80200000u + n);
    }
    // Draws one item for one side and returns v0: 0 for nothing drawn, 3 for a plain character, 4
    // when the extra turn at kMatrices + 192 is there too. It also checks that the stack pointer,
    // the return address and the caller's frame come through unchanged.
    int64_t draw(uint32_t side, int32_t item) {
        wr32(rdram_, kElementRecord + 12, static_cast<uint32_t>(item));
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kElementRecord).arg(2, kMatrices).arg(3, 9);
        // Filling the stack below sp with junk makes a handler that reads a slot before writing it
        // give a wrong result instead of a lucky zero.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        (side == 0 ? carousel_item_draw_p1 : carousel_item_draw_p2)(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    // Commands are 8 bytes long and counted from the start of the list area, so kListWord must be
    // set back before a draw whose own count matters.
    uint32_t appended() const { return (rd32(rdram_, kListWord) - kDisplayListArea) / 8; }
    int32_t lift(uint32_t i, uint32_t s = 0) const { return rd16s(rdram_, kLift + 4 * i + 2 * s); }
    float spin(uint32_t i, uint32_t s = 0) const { return rdf(rdram_, kSpin + 8 * i + 4 * s); }

    testkit::Fakes fakes_;
};

TEST_F(CarouselTest, RingAngles) {
    struct Row {
        int32_t item, scroll;
        bool drawn;
        float angle;
    };
    // f = 400, 500, 690 and 70 with ten characters.
    for (const Row& r : {Row{6, 20, false, 0.0f}, Row{8, 60, true, -68.125f}, Row{0, 10, true, -2.8125f},
                         Row{1, 0, true, 24.0625f}}) {
        SCOPED_TRACE(r.item);
        fakes_.clear_calls();
        wr32(rdram_, kScroll, static_cast<uint32_t>(r.scroll));
        wr32(rdram_, kListWord, kDisplayListArea);
        const int64_t v0 = draw(0, r.item);
        if (!r.drawn) {
            EXPECT_EQ(v0, 0);
            EXPECT_EQ(appended(), 0u);
            EXPECT_EQ(fakes_.count(kRotate), 0u);
            continue;
        }
        EXPECT_EQ(v0, 3);
        ASSERT_EQ(fakes_.count(kRotate), 1u);
        const auto rot = fakes_.calls_to(kRotate)[0];
        EXPECT_EQ(static_cast<uint32_t>(rot.a0), kMatrices + 64);
        EXPECT_EQ(bitsf(rot.a1), r.angle);
        EXPECT_EQ(appended(), 3u);
    }
    // The list still holds the last row's draw, so the final word belongs to item 1's record.
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 0), 0x03800010u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 4), 0x801F3530u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 8), 0x06000000u);  // G_DL of the item list
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 12), 0x801F2E00u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 16), 0xFD100000u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 20), 0x80200001u);
}

TEST_F(CarouselTest, FrontCharacterRisesAndIsChosen) {
    // Side 1's scroll is the second word. Item 2 sits at 2 * 70 = 140, which makes it the front
    // character.
    wr32(rdram_, kScroll + 4, 140);
    wr16(rdram_, kLift + 4 * 2 + 2, 99);
    wr8(rdram_, kCursorItem + 1, 7);
    EXPECT_EQ(draw(1, 2), 3);
    // One draw adds 5 to the lift. 99 is still below 100, so it grows to 104 and then stays there.
    EXPECT_EQ(lift(2, 1), 104);
    EXPECT_EQ(rd8(rdram_, kCursorItem + 1), 2u);
    EXPECT_EQ(fakes_.count(kFeListPush), 1u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 4), 0x801F3540u);
    EXPECT_EQ(rd32(rdram_, kDisplayListArea + 16), 0xFD10002Bu);
    const auto m0 = fakes_.calls_to(kTranslate).back();
    EXPECT_EQ(bitsf(m0.a3), (104.0f - 428.0f) + 183.0f);
    draw(1, 2);
    EXPECT_EQ(lift(2, 1), 104) << "a lift of 100 or more does not grow unconfirmed";

    // Selector 5: chosen at lift 5, but nothing drawn.
    wr8(rdram_, kSelector, 5);
    wr32(rdram_, kScroll, 0);
    wr32(rdram_, kListWord, kDisplayListArea);
    EXPECT_EQ(draw(0, 0), 0);
    EXPECT_EQ(rd8(rdram_, kCursorItem), 0u);
    EXPECT_EQ(lift(0), 5);
    EXPECT_EQ(appended(), 0u);
    // Side 1 too: its front character rises, and no matrix nor command follows.
    fakes_.clear_calls();
    wr32(rdram_, kScroll + 4, 0);
    EXPECT_EQ(draw(1, 0), 0);
    EXPECT_EQ(lift(0, 1), 5);
    EXPECT_EQ(appended(), 0u);
    EXPECT_EQ(fakes_.count(kRotate) + fakes_.count(kTranslate), 0u);

    // The ordinary threshold is 55: a lift of 54 shows the old choice, 55 the front one.
    wr8(rdram_, kSelector, 0);
    // The lift grows before it is compared, so 49 becomes 54 and keeps the old choice 7, while 50
    // becomes 55 and picks item 0.
    for (const auto& [before, chosen] : {std::pair{49, 7u}, std::pair{50, 0u}}) {
        SCOPED_TRACE(before);
        wr8(rdram_, kCursorItem, 7);
        wr16(rdram_, kLift, static_cast<uint32_t>(before));
        draw(0, 0);
        EXPECT_EQ(rd8(rdram_, kCursorItem), chosen);
    }
}

TEST_F(CarouselTest, ConfirmedFrontSlidesAndStops) {
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        fakes_.clear_calls();
        wr32(rdram_, kListWord, kDisplayListArea);
        wr8(rdram_, kLockMask, 1u << s);
        wrf(rdram_, kSpin + 4 * s, 40.0f);
        wr16(rdram_, kLift + 2 * s, 100);
        EXPECT_EQ(draw(s, 0), 3);
        // Once its side is confirmed, the front character's spin field serves as a sideways slide
        // of 3 per draw, and its lift grows beyond 100.
        EXPECT_EQ(spin(0, s), 43.0f);
        EXPECT_EQ(lift(0, s), 105);
        const auto m0 = fakes_.calls_to(kTranslate).back();
        // The place uses the slide from before this draw's step, 40 and not 43. Side 0 leaves to
        // the left and side 1 to the right.
        EXPECT_EQ(bitsf(m0.a1), s == 0 ? -40.0f : 40.0f);
        EXPECT_EQ(bitsf(fakes_.calls_to(kTranslate)[0].a2), 40.0f * 0.125f - 10.0f);
        wrf(rdram_, kSpin + 4 * s, 150.0f);
        wr32(rdram_, kListWord, kDisplayListArea);
        // At a slide of 150 the result is 0, yet the three commands have already gone into the
        // list.
        EXPECT_EQ(draw(s, 0), 0);
        EXPECT_EQ(appended(), 3u) << "still appended";
    }
}

TEST_F(CarouselTest, SpinSoundWindows) {
    struct Row {
        float before;
        int32_t sound;
    };
    for (uint32_t s = 0; s < 2; ++s) {
        // Item 1 is not in front, so its lift drops by 10 per draw while a spin already under way
        // gains 16. Sound 404 plays on the step from 80 to 96 and 405 on the step from 256 to 272;
        // the neighbouring rows stay silent.
        for (const Row& r : {Row{74.0f, 0}, Row{80.0f, 404}, Row{90.0f, 0}, Row{256.0f, 405}, Row{270.0f, 0}}) {
            SCOPED_TRACE(testing::Message() << "side " << s << " spin " << r.before);
            fakes_.clear_calls();
            wrf(rdram_, kSpin + 8 * 1 + 4 * s, r.before);
            wr16(rdram_, kLift + 4 * 1 + 2 * s, 100);
            EXPECT_EQ(draw(s, 1), 4);
            EXPECT_EQ(spin(1, s), r.before + 16.0f);
            EXPECT_EQ(lift(1, s), 90);
            // The spin turns the character about the y axis.
            ASSERT_GE(fakes_.count(kRotate), 1u);
            const auto turn = fakes_.calls_to(kRotate)[0];
            EXPECT_EQ(static_cast<uint32_t>(turn.a0), kMatrices + 192);
            EXPECT_EQ(bitsf(turn.a1), r.before + 16.0f);
            EXPECT_EQ(bitsf(turn.a2), 0.0f);
            EXPECT_EQ(bitsf(turn.a3), 1.0f);
            if (r.sound == 0) {
                EXPECT_EQ(fakes_.count(kSoundPlay), 0u);
            } else {
                ASSERT_EQ(fakes_.count(kSoundPlay), 1u);
                EXPECT_EQ(fakes_.calls_to(kSoundPlay)[0].a1, r.sound);
                EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kSoundPlay)[0].a2), s == 0 ? 0x8004A12Cu : 0x8004A130u);
            }
        }
        // Past the side's limit (352 and 300) the spin snaps to 0.
        wrf(rdram_, kSpin + 8 * 1 + 4 * s, 290.0f);
        // 290 + 16 = 306 is within side 0's limit of 352 but past side 1's 300. Snapping to 0 also
        // drops the extra turn, so the result falls from 4 to 3.
        EXPECT_EQ(draw(s, 1), s == 0 ? 4 : 3);
        EXPECT_EQ(spin(1, s), s == 0 ? 306.0f : 0.0f);
        wrf(rdram_, kSpin + 8 * 1 + 4 * s, 340.0f);
        EXPECT_EQ(draw(s, 1), 3);
        EXPECT_EQ(spin(1, s), 0.0f);
    }
}

TEST_F(CarouselTest, ConfirmedSideHopsTheOthersAway) {
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(testing::Message() << "side " << s);
        fakes_.clear_calls();
        wr32(rdram_, kListWord, kDisplayListArea);
        wr8(rdram_, kLockMask, 1u << s);
        wrf(rdram_, kSpin + 8 * 1 + 4 * s, 10.0f);
        wr16(rdram_, kLift + 4 * 1 + 2 * s, 20);
        EXPECT_EQ(draw(s, 1), 4);
        // The hop turns the character about the x axis by its spin.
        ASSERT_GE(fakes_.count(kRotate), 1u);
        const auto hop = fakes_.calls_to(kRotate)[0];
        EXPECT_EQ(static_cast<uint32_t>(hop.a0), kMatrices + 192);
        // The turn uses the spin from before the step, 10 and not 15, while the rise below uses
        // the lift after it, 26 and not 20.
        EXPECT_EQ(bitsf(hop.a1), 10.0f);
        EXPECT_EQ(bitsf(hop.a2), 1.0f);
        EXPECT_EQ(bitsf(hop.a3), 0.0f);
        EXPECT_EQ(spin(1, s), 15.0f);
        EXPECT_EQ(lift(1, s), 26);
        // The hop is a parabola in the lift: 0 at lifts of 0 and 100, furthest out at 50. A lift
        // of 26 gives about -12.8.
        EXPECT_EQ(bitsf(fakes_.calls_to(kTranslate)[0].a2), (26.0f * 26.0f - 26.0f * 100.0f) / 150.0f);
        EXPECT_EQ(bitsf(fakes_.calls_to(kTranslate)[0].a1), 0.0f);  // the hop is straight up, 167 deep
        EXPECT_EQ(bitsf(fakes_.calls_to(kTranslate)[0].a3), 167.0f);
        // The ring turn, the hop's rise and the ring place each fill their own matrix.
        ASSERT_EQ(fakes_.count(kRotate), 2u);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kRotate)[1].a0), kMatrices + 64);
        ASSERT_EQ(fakes_.count(kTranslate), 2u);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kTranslate)[0].a0), kMatrices + 128);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kTranslate)[1].a0), kMatrices);
        wr16(rdram_, kLift + 4 * 1 + 2 * s, 200);
        wr32(rdram_, kListWord, kDisplayListArea);
        // By a lift of 200 the character is gone: the result is 0, although its commands are still
        // appended.
        EXPECT_EQ(draw(s, 1), 0);
        EXPECT_EQ(appended(), 3u);
    }
}

TEST_F(CarouselTest, TimeOutRandomAndOpponentRow) {
    // A deadline below the frame counter (unsigned) confirms the side; one equal to it does not.
    struct Time {
        uint32_t deadline, counter;
        bool out;
    };
    for (uint32_t s = 0; s < 2; ++s) {
        // The last two rows need the unsigned compare: signed, 0xFFFFFFFF would be -1 and already
        // past, and 0x80000000 would be negative and never late.
        for (const Time& t : {Time{5000, 5000, false}, Time{5000, 5001, true}, Time{5001, 5000, false},
                              Time{0xFFFFFFFFu, 5, false}, Time{5, 0x80000000u, true}}) {
            SCOPED_TRACE(testing::Message() << s << ": " << t.deadline << " " << t.counter);
            // The mask is cleared for each row, since a bit set by an earlier time-out would
            // otherwise still be there.
            wr8(rdram_, kLockMask, 0);
            wr32(rdram_, kDeadline, t.deadline);
            wr32(rdram_, kFeFrameCounter, t.counter);
            draw(s, 0);
            EXPECT_EQ(rd8(rdram_, kLockMask), t.out ? 1u << s : 0u);
        }
    }
    wr8(rdram_, kLockMask, 0);
    wr32(rdram_, kDeadline, 5000);
    wr32(rdram_, kFeFrameCounter, 5001);
    draw(1, 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 2u);

    // With the counter at 0 no time-out can add a lock bit to the cases below.
    wr32(rdram_, kFeFrameCounter, 0);
    for (uint32_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        // The other side's bit: 2 for side 0 and 1 for side 1.
        const uint32_t other = 2u >> s;
        // The random character waits for the other side's confirmation.
        wr8(rdram_, kSelector, 7);
        wr8(rdram_, kControlMode, 1u << s);
        wr8(rdram_, kLockMask, 1u << s);
        wr8(rdram_, kRouletteState + s, 0);
        draw(s, 0);
        EXPECT_EQ(rd8(rdram_, kControlMode), 1u << s);
        // With the other side locked, the draw clears the control mode and moves the roulette
        // state from 0 to 1.
        wr8(rdram_, kLockMask, other);
        draw(s, 0);
        EXPECT_EQ(rd8(rdram_, kControlMode), 0u);
        EXPECT_EQ(rd8(rdram_, kRouletteState + s), 1u);
        // Each condition of the pick alone keeps it back: the selector one past 7, a control
        // mode of 0, and a roulette already running.
        struct Off {
            uint32_t selector, mode, roulette;
        };
        // Each row breaks one condition and leaves the others met. The last starts the roulette at
        // 2, so a restart would show as 1.
        for (const Off& off : {Off{8, 1u << s, 0}, Off{6, 1u << s, 0}, Off{7, 0, 0}, Off{7, 1u << s, 2}}) {
            SCOPED_TRACE(testing::Message() << off.selector << " " << off.mode << " " << off.roulette);
            wr8(rdram_, kSelector, off.selector);
            wr8(rdram_, kControlMode, off.mode);
            wr8(rdram_, kLockMask, other);
            wr8(rdram_, kRouletteState + s, off.roulette);
            draw(s, 0);
            EXPECT_EQ(rd8(rdram_, kRouletteState + s), off.roulette);
            if (off.mode != 0) {
                EXPECT_EQ(rd8(rdram_, kControlMode), off.mode);
            }
        }

        // Only the side's own row value hands the element over.
        wr8(rdram_, kSelector, 0);
        wr8(rdram_, kLockMask, 0);
        // Earlier draws may have reached the row, so the calls are counted afresh from here.
        fakes_.clear_calls();
        wr8(rdram_, kControlMode, other);
        EXPECT_EQ(draw(s, 0), 3);
        EXPECT_EQ(fakes_.count(kRowDraw), 0u);
        wr8(rdram_, kControlMode, 1u << s);
        EXPECT_EQ(draw(s, 0), 1);
        ASSERT_EQ(fakes_.count(kRowDraw), 1u);
        // The row is given the index of the other side, in place of the 9 that draw() passed in
        // a3.
        EXPECT_EQ(fakes_.calls_to(kRowDraw)[0].a3, s == 0 ? 1 : 0);
        EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kRowDraw)[0].a1), kElementRecord);
        wr8(rdram_, kSelector, 9);  // team modes keep the carousel
        EXPECT_EQ(draw(s, 0), 3);
        EXPECT_EQ(fakes_.count(kRowDraw), 1u);

        // Each side's hide bit hides its own carousel only.
        wr8(rdram_, kControlMode, 0);
        wr8(rdram_, kSelector, 0x10u << s);
        EXPECT_EQ(draw(s, 0), 0);
        // The other side's hide bit, 0x20 for side 0 and 0x10 for side 1, leaves this carousel
        // drawn.
        wr8(rdram_, kSelector, 0x20u >> s);
        EXPECT_EQ(draw(s, 0), 3);
    }
}

}  // namespace
