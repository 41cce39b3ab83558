// The Controller Pak manager's note list with its text lines, the delete with its sound, and
// the free pages.
#include <gtest/gtest.h>

#include <string>

#include "dedara/paths.h"
#include "testkit/temp_dir.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/saves.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;

// Runs the note list, delete and free page routines against fakes that stand in for the Pak calls,
// registered by address. The file state fake supplies notes in slots 0, 1 and 5 and refuses the
// others, while probe_ and free_ let a test choose the probe's answer and the free bytes. The list
// routine turns those notes into pointers and 30-byte text lines inside one buffer, which line()
// reads back. SetUp has to store that buffer's address before a list is made.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kFileState = 0x80035DB0u, kDelete = 0x80036060u, kFreeBytes = 0x8003C630u;
constexpr uint32_t kBuffer = 0x80340000u, kEmpty = 0x8029562Cu;

class PakNotesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
        // The list routine finds its working buffer through this word.
        wr32(rdram_, kSaveStatusArea, kBuffer);
        // Capturing this makes the fake read probe_ at call time, so a test can change the answer
        // after SetUp.
        fakes_.add(frontend::kSaveDeviceProbe, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = probe_; });
        fakes_.add(frontend::kPakErrorHandle);
        fakes_.add(mainloop::callee::kSoundPlay);
        fakes_.add(kDelete);
        fakes_.add(kFreeBytes, [this](uint8_t* rd, DedaraContext* ctx) {
            wr32(rd, static_cast<uint32_t>(ctx->a1), free_);
            ctx->v0 = 0;
        });
        fakes_.add(kFileState, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t slot = static_cast<uint32_t>(ctx->a1), s = static_cast<uint32_t>(ctx->a2);
            // Sizes in bytes, shown later as pages of 256 rounded up: 768 gives 3, 1 gives 1 and 0
            // gives 0.
            const uint32_t sizes[6] = {768, 1, 0, 0, 0, 0};
            // Also keeps the index into sizes in range, since slots 6 to 15 are asked for as well.
            if (slot != 0 && slot != 1 && slot != 5) {
                ctx->v0 = 5;
                return;
            }
            wr32(rd, s, sizes[slot]);
            wr32(rd, s + 4, 0x424D4B58u);
            wr16(rd, s + 8, 0x3031u);
            // Code 26 is 'A', so slots 0, 1 and 5 get the letters A, B and F here. The three name
            // codes below start at 27 + slot: BCD, CDE and GHI, padded with the blank code 15.
            for (uint32_t k = 0; k < 4; ++k) wr8(rd, s + 10 + k, k == 0 ? 26 + slot : 0);
            for (uint32_t k = 0; k < 16; ++k) wr8(rd, s + 14 + k, k < 3 ? 27 + k + slot : 15);
            ctx->v0 = 0;
        });
    }
    void TearDown() override {
        // The path is set outside the fixture and would otherwise still name this test's temporary
        // folder after it is gone.
        dedara::set_data_folder_path({});
        RdramTest::TearDown();
    }
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken before the routine runs, so any write into the caller's frame shows up as a
        // difference.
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
    // A line is 30 bytes including its closing zero: 17 for the mark and name, 3 blanks, 4 for the
    // extension, 1 mark, 4 for the pages and the zero.
    std::string line(uint32_t at) const {
        std::string s;
        for (uint32_t i = 0; i < 30; ++i) s += static_cast<char>(rd8(rdram_, at + i));
        return s;
    }
    testkit::TempDir dir_;
    testkit::Fakes fakes_;
    int64_t probe_ = 0;
    uint32_t free_ = 123 * 256;
};

TEST_F(PakNotesTest, EverySlotIsListedWithTheNotesAsLines) {
    call(pak_notes_list, {0});
    EXPECT_EQ(rd8(rdram_, kPakNoteCount), 16u);
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, kPakFreePages)), 123);
    for (uint32_t i = 0; i < 16; ++i) {
        // Two tables of 16 words come first: pointers at the buffer's start, each to a word 64
        // bytes on that holds the text address. Text therefore starts at 128.
        EXPECT_EQ(rd32(rdram_, kBuffer + 4 * i), kBuffer + 64 + 4 * i);
        // Lines are packed in the order notes are found, not by slot, so slot 5 has the third line
        // at 128 + 2 * 30 = 188. Empty slots share one fixed text.
        const uint32_t expected = i == 0 ? kBuffer + 128 : i == 1 ? kBuffer + 158 : i == 5 ? kBuffer + 188 : kEmpty;
        EXPECT_EQ(rd32(rdram_, kBuffer + 64 + 4 * i), expected) << i;
    }
    const std::string j(1, static_cast<char>(106));
    // The closing zero is added as a one-character string because a "\0" literal would append
    // nothing.
    EXPECT_EQ(line(kBuffer + 128), j + "BCD" + std::string(13, ' ') + "   " + "A   " + j + "   3" + std::string(1, '\0'));
    EXPECT_EQ(line(kBuffer + 158), j + "CDE" + std::string(13, ' ') + "   " + "B   " + j + "   1" + std::string(1, '\0'));
    EXPECT_EQ(line(kBuffer + 188), j + "GHI" + std::string(13, ' ') + "   " + "F   " + j + "   0" + std::string(1, '\0'));
}

TEST_F(PakNotesTest, AFailedProbeLeavesAnEmptyList) {
    // Stale values make it visible that the failed probe clears the count and the first pointer.
    wr8(rdram_, kPakNoteCount, 7);
    wr32(rdram_, kBuffer, 0x1234);
    probe_ = 4;
    call(pak_notes_list, {1});
    EXPECT_EQ(rd8(rdram_, kPakNoteCount), 0u);
    EXPECT_EQ(rd32(rdram_, kBuffer), 0u);
    EXPECT_EQ(fakes_.count(kFileState), 0u);
}

TEST_F(PakNotesTest, ADeletePassesTheNotesIdentityAndPlaysItsSound) {
    call(pak_note_delete, {5, 1});
    ASSERT_EQ(fakes_.count(kDelete), 1u);
    const testkit::RecordedCall d = fakes_.calls_to(kDelete)[0];
    // Port 1 selects the second record, 104 bytes after the first.
    EXPECT_EQ(static_cast<uint32_t>(d.a0), kPakPfsRecords + 104);
    EXPECT_EQ(static_cast<uint32_t>(d.a1), 0x3031u);
    EXPECT_EQ(static_cast<uint32_t>(d.a2), 0x424D4B58u);
    // Slot 5's name starts with code 27 + 5 = 32.
    EXPECT_EQ(rd8(rdram_, static_cast<uint32_t>(d.a3)), 32u);  // the name's first code
    EXPECT_EQ(fakes_.calls_to(mainloop::callee::kSoundPlay)[0].a1, 266);
    // A slot whose state cannot be read: nothing deleted, no sound.
    EXPECT_EQ(call(pak_note_delete, {4, 1}), 5);
    EXPECT_EQ(fakes_.count(kDelete), 1u);
    EXPECT_EQ(fakes_.count(mainloop::callee::kSoundPlay), 1u);
}

TEST_F(PakNotesTest, FreePagesRoundUp) {
    // The values straddle a page edge: 256 bytes are 1 page, while 257 give (257 + 255) / 256 = 2.
    for (const uint32_t bytes : {0u, 1u, 256u, 257u, 123u * 256u}) {
        free_ = bytes;
        EXPECT_EQ(call(pak_free_pages_get, {0}), 0);
        EXPECT_EQ(rd32(rdram_, kPakFreePages), (bytes + 255) / 256) << bytes;
    }
}

}  // namespace
