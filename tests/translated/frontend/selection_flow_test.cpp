// A whole selection with two controllers: the set-up, the carousels choosing the characters in
// front, both players' moves and confirmations, the announcements and completion, and the exit
// element that hands the chosen bytes to the match start.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::frontend::selection;

// Plays one complete two-controller selection through the translated routines, so that each stage
// works on the memory the one before it left. The set-up routine runs first; then every frame
// draws both carousels, which settle the character in front, and passes each pad to the screen
// logic. Once both sides are locked, the lens exit element is called repeatedly until the match
// start requests a new mode. Only sounds, the mode change and two further routines are faked, and
// the chosen characters and colours are read from the match setup bytes.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kElementRecord = 0x80102000u;
constexpr uint32_t kMatrices = 0x80103000u;
constexpr uint32_t kSoundPlay = 0x8002F594u, kSoundStateGet = 0x8002F57Cu, kSoundStop = 0x8002F798u;
constexpr uint32_t kA = 0x8000, kLeft = 0x0200, kRight = 0x0100;

class SelectionFlowTest : public testkit::RdramTest {
protected:
    // The match start is not faked here, so it really fills the match setup; the faked mode change
    // only records the request that ends the test. Sound state reads as 0, so the second name does
    // not wait for the first. Each record gets its own sound number, 200 plus the character, which
    // identifies the names later.
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kFeSetMode, kSoundPlay, kSoundStop, 0x801BCC54u, 0x801B29B4u}) fakes_.add(a);
        fakes_.add(kSoundStateGet, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        for (uint32_t m = 0; m < 11; ++m) {
            wr16(rdram_, kCharacterRecord + kCharacterRecordSize * m + 0x10, 200 + m);
            wr32(rdram_, kCharacterRecord + kCharacterRecordSize * m + 0x0C, 0x80200000u + m);
        }
    }
    // Arguments beyond the fourth are not handled here: the caller stores them at kStack + 0x10
    // beforehand, and they are then part of the frame that must come back unchanged.
    template <typename Fn>
    int64_t call(Fn fn, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, a0).arg(1, a1).arg(2, a2).arg(3, a3);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->v0;
    }
    // One frame: every carousel element of both sides, then both controllers.
    void frame(uint32_t pad0, uint32_t pad1) {
        wr32(rdram_, kFeFrameCounter, rd32(rdram_, kFeFrameCounter) + 1);
        wr32(rdram_, kListWord, kDisplayListArea);
        for (uint32_t s = 0; s < 2; ++s) {
            for (uint32_t i = 0; i < 11; ++i) {
                // The element finds out which of the 11 items it draws from this word of its
                // record, so one record serves them all.
                wr32(rdram_, kElementRecord + 12, i);
                call(s == 0 ? carousel_item_draw_p1 : carousel_item_draw_p2, kListWord, kElementRecord, kMatrices);
                // Rewinds the display list after each item, so 22 draws a frame do not pile up in
                // the area.
                wr32(rdram_, kListWord, kDisplayListArea);
            }
        }
        for (uint32_t u = 0; u < 2; ++u) {
            // The fifth argument, on the stack above the four register slots. It is stored again
            // before each controller's call.
            wr32(rdram_, kStack + 0x10, kFeFrameState);
            call(selection_screen_logic, u, 0, 0, u == 0 ? pad0 : pad1);
        }
    }
    testkit::Fakes fakes_;
};

TEST_F(SelectionFlowTest, TwoPlayersChooseAndTheMatchStarts) {
    wr8(rdram_, kMatchSetup + 0, 0);
    wr8(rdram_, kMatchSetup + 1, 0);
    call(menu_select_setup, 0, 3);
    ASSERT_EQ(rd8(rdram_, kSelectionColour + 0), 1u) << "equal starting colours kept apart";
    for (int f = 0; f < 40; ++f) frame(0, 0);  // the input delay
    // Side 0 goes right twice, from 0 to 2, and side 1 goes left once, wrapping from 0 to 9. The
    // idle frame between makes the second press a new one, as a held direction would have to wait
    // for auto-repeat. The 30 idle frames let the carousels glide to rest before the cursor items
    // are read.
    frame(kRight, kLeft);
    frame(0, 0);
    frame(kRight, 0);
    for (int f = 0; f < 30; ++f) frame(0, 0);
    EXPECT_EQ(rd8(rdram_, kCursorItem + 0), 2u);
    EXPECT_EQ(rd8(rdram_, kCursorItem + 1), 9u);
    frame(kA, 0);
    frame(0, kA);
    // A name is spoken in the confirming controller's next call, so side 1 needs one more frame
    // after its press.
    frame(0, 0);
    EXPECT_EQ(rd8(rdram_, kLockMask), 3u);
    EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 0x80, 0x80u);
    std::vector<int64_t> names;
    for (const auto& c : fakes_.calls_to(kSoundPlay)) names.push_back(c.a1);
    EXPECT_EQ(names, (std::vector<int64_t>{202, 209}));

    wrf(rdram_, 0x801F35C0u, 9.0f);  // the exit's zoom at rest, its fade at 0
    wr32(rdram_, kFlameTop, 60);
    // Drops the calls made during the selection, so the loop and the count below see only what the
    // exit does.
    fakes_.clear_calls();
    int frames = 0;
    while (fakes_.count(kFeSetMode) == 0 && frames < 100) {
        wr32(rdram_, kListWord, kDisplayListArea);
        call(selection_exit_lens_element, kListWord, 0, kMatrices);
        ++frames;
    }
    ASSERT_EQ(fakes_.count(kFeSetMode), 1u);
    EXPECT_EQ(fakes_.calls_to(kFeSetMode)[0].a0, 10);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 0), 2u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 1), 9u);
    // Characters come first, then colours: side 0 keeps the 1 it was moved to at set-up and side 1
    // keeps 0.
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 2), 1u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 3), 0u);
    EXPECT_EQ(rd8(rdram_, kControlMode), 0u);
}

}  // namespace
