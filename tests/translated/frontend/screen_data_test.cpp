// The results screen's starting state and the presentation screen's scene load.
#include <gtest/gtest.h>

#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Addresses are written as unsigned constants but passed as int32_t, so 0x802D3550 goes in as a
// negative number, the sign-extended form in which a 64-bit register holds it.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// The caller's stack pointer in both tests. The 0x800 bytes below it are scribbled over before a
// call and the 0x200 bytes from it upwards are compared afterwards, so test data has to stay out
// of both ranges.
constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kSceneSetup = 0x80250000u;  // a made-up set-up routine

class ScreenDataTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Each callee uses the four argument words its caller keeps for it, as a callee may.
        for (uint32_t a : {kFeMusicChange, kViBlack, kViewSetup, kCompressedAssetLoad, kLoadSegment}) {
            // Beyond that the fakes write nothing, so a field that a test finds changed was
            // written by the routine under test.
            fakes_.add(a, [](uint8_t* rd, DedaraContext* ctx) { clobber_argument_words(rd, ctx); });
        }
    }
    // ctx->sp is the stack pointer at the moment of the call, so these words lie in the calling
    // routine's frame. A routine that keeps a live value there across a call reads back 0xA5A50000
    // to 0xA5A50003, and one that calls without lowering its own sp first hits kStack and fails
    // the caller's-frame check.
    static void clobber_argument_words(uint8_t* rd, const DedaraContext* ctx) {
        for (uint32_t k = 0; k < 4; ++k) wr32(rd, static_cast<uint32_t>(ctx->sp) + 4 * k, 0xA5A50000u + k);
    }
    testkit::Fakes fakes_;
};

TEST_F(ScreenDataTest, ResetPutsTheCursorOnTheEndCell) {
    wr32(rdram_, settings::kLastEntryNames, 0x41424300u);
    wr32(rdram_, settings::kLastEntryNames + 4, 0x2E2E2E00u);
    for (uint32_t a = 0x802D3550u; a < 0x802D35AEu; ++a) wr8(rdram_, a, 0x77);
    for (uint32_t k = 0; k < 3; ++k) wr32(rdram_, kFeFillRed + 4 * k, 200);
    // 0x100 is non-zero with an empty low byte and must act like 0: a test of the whole word
    // against zero would change the music. RAM is not reset between passes, so the checks behind
    // the loop see the state left by flag 1.
    for (uint32_t flag : {0u, 0x100u, 1u}) {
        fakes_.clear_calls();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, flag);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fe_screen_state_reset(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(fakes_.count(kFeMusicChange), flag == 1 ? 1u : 0u) << flag;
    }
    EXPECT_EQ(fakes_.calls_to(kFeMusicChange).at(0).a0, 42);
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, kRecordsPage)), -1);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t row = rd32(rdram_, kNameCursorRow + 4 * i), col = rd32(rdram_, kNameCursorCol + 4 * i);
        // Cells are 8 units apart and six to a row: row 32 and column 40 give 6 * 4 + 5 = 29.
        EXPECT_EQ(6 * (row / 8) + col / 8, 29u);
        EXPECT_EQ(rd8(rdram_, kNameLetterPos + i), 0u);
        EXPECT_EQ(rd32(rdram_, kEntryName + 4 * i), rd32(rdram_, settings::kLastEntryNames + 4 * i));
    }
    EXPECT_EQ(rd32(rdram_, kRecordsPageDeadline), 0u);
    EXPECT_EQ(rd32(rdram_, kWinnerWaitTimer), 2560u);
    EXPECT_EQ(rd32(rdram_, kNameEntryTimer), 2560u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rd32(rdram_, kFeFillRed + 4 * k), 0u);
    // The whole block, byte by byte: the reset's fields at their starting values, every other
    // byte as it was.
    {
        // One element for each byte of the range filled with 0x77 above, so the two sizes have to
        // change together.
        std::vector<uint32_t> want(0x5E, 0x77);
        // Big-endian: 2560 is 0x00000A00, so word(0x50, 2560) expects 00 00 0A 00 at +0x50 to
        // +0x53.
        const auto word = [&](uint32_t off, uint32_t v) {
            for (uint32_t k = 0; k < 4; ++k) want[off + k] = (v >> (24 - 8 * k)) & 0xFFu;
        };
        word(0x00, 0xFFFFFFFFu);
        word(0x08, 40);
        word(0x0C, 40);
        word(0x10, 32);
        word(0x14, 32);
        want[0x1A] = want[0x1B] = 0;
        word(0x20, 0x41424300u);
        word(0x24, 0x2E2E2E00u);
        word(0x28, 0);
        word(0x50, 2560);
        word(0x54, 2560);
        for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(rd8(rdram_, 0x802D3550u + i), want[i]) << "+" << std::hex << i;
    }
    // Fields the reset does not own keep their values.
    EXPECT_EQ(rd8(rdram_, kNameCursorDir), 0x77u);
    EXPECT_EQ(rd8(rdram_, kResultsDoneMask), 0x77u);
    EXPECT_EQ(rd32(rdram_, kContinueCounter), 0x77777777u);
}

TEST_F(ScreenDataTest, LoadFillsThePresentationFromTheEntryTables) {
    std::vector<uint32_t> order;
    // The check inside this fake pins an order that the state after the load cannot show: the
    // timer, 9 beforehand, has to be cleared by the time the scene's set-up routine runs.
    fakes_.add(kSceneSetup, [&](uint8_t* rd, DedaraContext* ctx) {
        clobber_argument_words(rd, ctx);
        order.push_back(kSceneSetup);
        EXPECT_EQ(rd32(rd, kCameraMoveTimer), 0u);
    });
    wr32(rdram_, kCameraMoveTimer, 9);
    for (uint32_t e = 0; e < 3; ++e) {
        wr32(rdram_, mainloop::kSceneSetupTable + 4 * e, kSceneSetup);
        // Rows are 16 bytes apart here and 48 in the path table. A value carries its row and word,
        // so a wrong stride or index shows: path row 2, word 5 holds 0x4005.
        for (uint32_t k = 0; k < 4; ++k) wr32(rdram_, kEntryAngleTable + 16 * e + 4 * k, 0x1000 * e + k);
        for (uint32_t k = 0; k < 12; ++k) wr32(rdram_, kEntryPathTable + 48 * e + 4 * k, 0x2000 * e + k);
        // Compared as a value and not followed as a pointer; for e = 1 it is an odd address.
        wr32(rdram_, settings::kCharacterNameChains + 4 * e, 0x80290000u + e);
    }
    wr8(rdram_, 0x802D364Cu, 0x5A);  // sequence progress
    for (uint32_t e : {1u, 2u}) {
        fakes_.clear_calls();
        // Refilled on each pass, so a zero found afterwards was written by that pass and is not
        // left over from the one before.
        wr8(rdram_, kPresentationLeaveCounter, 0x66);
        wr32(rdram_, kPresentationPageIndex, 0x66666666u);
        wr8(rdram_, kPresentationLeaveRequest, 0x66);
        wr32(rdram_, kPresentationElementOffset, 0x66666666u);
        testkit::ContextBuilder b(rdram_, kStack);
        // The bits above the low byte are noise: 0x301 has to load entry 1.
        b.arg(0, 0x300 | e).arg(1, 1000 + e);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fe_load_screen_data(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        std::vector<uint32_t> calls;
        for (const auto& c : fakes_.calls()) calls.push_back(c.vram);
        // The whole list is compared, so an extra, missing or reordered call among the faked
        // routines fails.
        EXPECT_EQ(calls, (std::vector<uint32_t>{kViBlack, kViewSetup, kCompressedAssetLoad, kSceneSetup, kLoadSegment}));
        EXPECT_EQ(fakes_.calls_to(kViBlack).at(0).a0, 1);
        EXPECT_EQ(fakes_.calls_to(kCompressedAssetLoad).at(0).a0, e);
        EXPECT_EQ(rd8(rdram_, kSceneNumber), e);
        EXPECT_EQ(rd8(rdram_, kPresentationEntry), e);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rd32(rdram_, kPresentationAngles + 4 * k), 0x1000 * e + k);
        for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rd32(rdram_, kPresentationPath + 4 * k), 0x2000 * e + k);
        EXPECT_EQ(rd32(rdram_, kPresentationPageTable), 0x80290000u + e);
        EXPECT_EQ(rd32(rdram_, kPresentationStartFrame), 1000 + e);
        EXPECT_EQ(rd32(rdram_, kPresentationOrbitRadius), 0x42480000u);  // 50.0
        EXPECT_EQ(rd8(rdram_, kPresentationReady), 2u);
        EXPECT_EQ(rd8(rdram_, kPresentationLeaveCounter), 0u);
        EXPECT_EQ(rd32(rdram_, kPresentationPageIndex), 0u);
        EXPECT_EQ(rd8(rdram_, kPresentationLeaveRequest), 0u);
        EXPECT_EQ(rd32(rdram_, kPresentationElementOffset), 0u);
        EXPECT_EQ(rd8(rdram_, 0x802D364Cu), 0x5Au);
    }
}

}  // namespace
