// The film's logic: START leaves once, and the five hidden button sequences stepped by both
// controllers with their actions.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
namespace sb = bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t A = 0x8000, B = 0x4000, Z = 0x2000, S = 0x1000, U = 0x0800, D = 0x0400, L = 0x0020, R = 0x0010;

class PresentationLogicTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.add(kSoundPlay);
        fakes_.add(kFeSetMode);
        // Sequence 0: A B A; 1: A B Z; 2: U U D D; 3: L R L R S; 4: B B.
        const std::vector<std::vector<uint32_t>> rows = {{A, B, A}, {A, B, Z}, {U, U, D, D}, {L, R, L, R, S}, {B, B}};
        for (uint32_t s = 0; s < rows.size(); ++s) {
            for (uint32_t k = 0; k < 7; ++k) {
                wr16(rdram_, kSequenceTable + 14 * s + 2 * k, k < rows[s].size() ? rows[s][k] : 0);
            }
        }
        wr32(rdram_, kSoundBankPtr, 0x80120000u);
    }
    void input(uint32_t pad, uint32_t buttons) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, pad).arg(2, 0xABCD0000u).arg(3, buttons);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        presentation_3d_logic(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad), 0xABCD0000u);
        EXPECT_EQ(rd32(rdram_, kFePadPrevious + 8 * pad + 4), buttons);
    }
    // A press and its release on one controller.
    void press(uint32_t pad, uint32_t buttons) {
        input(pad, buttons);
        input(pad, 0);
    }
    std::vector<uint32_t> progress() const {
        std::vector<uint32_t> v;
        for (uint32_t s = 0; s < 5; ++s) v.push_back(rd8(rdram_, kSequenceProgress + s));
        return v;
    }
    testkit::Fakes fakes_;
};

TEST_F(PresentationLogicTest, StartLeavesOnItsFirstFrameOnly) {
    wr8(rdram_, kAttractStep, 5);
    // Another button's first frame does not leave; Start pressed then does.
    press(0, A);
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveCounter), 0u);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 5u);
    input(0, S);
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveCounter), 1u);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);
    wr8(rdram_, kPresentationLeaveCounter, 7);
    input(0, S);  // held
    input(1, S);  // a new press, but the film is already leaving
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveCounter), 7u);
}

TEST_F(PresentationLogicTest, HeldButtonsDoNotStep) {
    wr8(rdram_, kSequenceProgress + 5, 0xEE);  // past the five sequences: never touched
    input(0, A);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{1, 1, 0, 0, 0}));
    EXPECT_EQ(rd8(rdram_, kSequenceProgress + 5), 0xEEu);
    input(0, A | B);  // B joins while A is held: not a new press
    input(0, B);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{1, 1, 0, 0, 0}));
    input(0, 0);
    input(0, B);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{2, 2, 0, 0, 1}));
    // Frames with no button down, nor any bit but the low 16 buttons' ones, step nothing.
    input(0, 0);
    input(0, 0);
    input(0, 0x00010000u);
    input(0, 0);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{2, 2, 0, 0, 1}));
    input(0, U | D);  // a combination matches no single-button step
    EXPECT_EQ(progress(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

TEST_F(PresentationLogicTest, SharedPrefixesAndBothControllers) {
    press(0, A);
    press(1, B);  // the other controller goes on with the same sequences
    press(0, A);
    // Sequence 0 completed: its sound and the hidden character; sequence 1 reset by A.
    EXPECT_EQ(rd8(rdram_, sb::kHiddenCharacterFlag), 1u);
    const auto plays = fakes_.calls_to(kSoundPlay);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].a1, 139);
    EXPECT_EQ(static_cast<uint32_t>(plays[0].a2), 0x8004A13Cu);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    // Sequence 4 (B B) completes with no action.
    press(0, B);
    press(1, B);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(fakes_.count(kSoundPlay), 1u);
}

TEST_F(PresentationLogicTest, ModeSwitchMidCallStillStepsTheRest) {
    // Sequence 1 (A B Z) and sequence 3's first step share nothing; put L at sequence 3's
    // next step so that the call that completes sequence 1 also steps it.
    wr16(rdram_, kSequenceTable + 14 * 3, Z);
    press(0, A);
    press(0, B);
    input(0, Z);
    EXPECT_EQ(fakes_.count(kFeSetMode), 1u);
    EXPECT_EQ(fakes_.calls_to(kFeSetMode).at(0).a0, 4);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{0, 0, 0, 1, 0}));
}

TEST_F(PresentationLogicTest, TierAndRatingsActions) {
    for (uint32_t b : {U, U, D, D}) press(0, b);
    EXPECT_EQ(rd8(rdram_, sb::kOptionsTier), 6u);
    auto plays = fakes_.calls_to(kSoundPlay);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].a1, 381);
    EXPECT_EQ(static_cast<uint32_t>(plays[0].a2), 0x8004A13Cu);
    EXPECT_EQ(static_cast<uint32_t>(plays[1].a2), 0x8004A140u);
    fakes_.clear_calls();
    wr8(rdram_, sb::kProgressEntries + 32, 9);
    for (uint32_t b : {L, R, L, R, S}) press(1, b);
    for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(rd8(rdram_, sb::kProgressEntries + k), 120u);
    EXPECT_EQ(rd8(rdram_, sb::kProgressEntries + 32), 9u);
    plays = fakes_.calls_to(kSoundPlay);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].a1, 378);
    EXPECT_EQ(static_cast<uint32_t>(plays[1].a2), 0x8004A13Cu);
    // START as the last step also asked the film to leave.
    EXPECT_EQ(rd8(rdram_, kPresentationLeaveCounter), 1u);
}

TEST_F(PresentationLogicTest, EntryAtTheEndOfAStepClearsAndGoesOn) {
    // The frame as the main entry builds it, at sequence 2 with buttons U.
    const uint32_t sp = kStack - 0x30;
    wr32(rdram_, sp + 0x18, 0);
    wr32(rdram_, sp + 0x1C, 0x11112222u);
    wr32(rdram_, sp + 0x20, U);
    wr32(rdram_, sp + 0x24, 2);
    wr32(rdram_, sp + 0x28, 0x80001234u);
    wr8(rdram_, kSequenceProgress + 2, 3);
    testkit::ContextBuilder b(rdram_, sp);
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    presentation_3d_logic_next_801C3CAC(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001234u);
    EXPECT_EQ(progress(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));  // U matches no later first step
    EXPECT_EQ(rd32(rdram_, kFePadPrevious + 4), U);
}

}  // namespace
