// The game's Controller Pak note: its find, allocation, read and write with the note's
// identity, each step tried twice with the error handler between, the check of a loaded
// image, and a save's messages, Pak-full flag and sound.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/saves.h"
#include "translated/mainloop/callees.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::saves;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
constexpr uint32_t kFind = 0x800344D0u, kReadWrite = 0x800351C0u, kAllocate = 0x80035530u;
constexpr uint32_t kFullText1 = 0x80295700u;

struct PfsCall {
    uint32_t routine, record, a1, a2, a3, s0, s1, s2;
    uint32_t message;  // the status area's message word when the call was made
    uint32_t sp;
};

class PakFileTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        using namespace bmk::translated::frontend;
        wr32(rdram_, 0x802926F4u + 4, kFullText1);
        wr8(rdram_, kPakPresence, 3);
        fakes_.add(kSaveDeviceProbe, [this](uint8_t* rd, DedaraContext*) { wr8(rd, kPakPresence, probe_presence_); });
        fakes_.add(kPakErrorHandle);
        fakes_.add(mainloop::callee::kSoundPlay);
        for (uint32_t r : {kFind, kReadWrite, kAllocate}) {
            fakes_.add(r, [this, r](uint8_t* rd, DedaraContext* ctx) {
                const uint32_t sp = static_cast<uint32_t>(ctx->sp);
                pfs_.push_back({r, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                                static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3), rd32(rd, sp + 0x10),
                                rd32(rd, sp + 0x14), rd32(rd, sp + 0x18), rd32(rd, kSaveMessage), sp});
                std::deque<uint32_t>& codes = r == kFind ? find_ : r == kAllocate ? alloc_ : rw_;
                const uint32_t code = codes.empty() ? 0 : codes.front();
                if (!codes.empty()) codes.pop_front();
                if (code == 0 && r == kFind) wr32(rd, rd32(rd, sp + 0x14), 3);
                if (code == 0 && r == kAllocate) wr32(rd, rd32(rd, sp + 0x18), 4);
                ctx->v0 = code;
            });
        }
    }
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), uint32_t port) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, port);
        b->ra = kCallerRa;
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
    std::vector<uint32_t> handled() const {
        std::vector<uint32_t> v;
        for (const auto& c : fakes_.calls_to(frontend::kPakErrorHandle)) v.push_back(static_cast<uint32_t>(c.a0));
        return v;
    }
    testkit::Fakes fakes_;
    std::vector<PfsCall> pfs_;
    std::deque<uint32_t> find_, alloc_, rw_;
    uint32_t probe_presence_ = 0;
};

TEST_F(PakFileTest, ALoadFindsReadsAndChecksTheNote) {
    for (uint32_t i = 0; i < 768; ++i) wr8(rdram_, kSaveImage + i, 0);
    EXPECT_EQ(call(pak_load, 1), 0);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x80295588u);
    ASSERT_EQ(pfs_.size(), 2u);
    EXPECT_EQ(pfs_[0].record, kPakPfsRecords + 104);
    EXPECT_EQ(pfs_[0].a1, 0x3031u);
    EXPECT_EQ(pfs_[0].a2, 0x424D4B58u);
    EXPECT_EQ(pfs_[0].a3, 0x802926E4u);
    EXPECT_EQ(pfs_[0].s0, 0x802926E0u);
    EXPECT_EQ(pfs_[1].routine, kReadWrite);
    EXPECT_EQ(pfs_[1].a1, 3u);  // the file number found
    EXPECT_EQ(pfs_[1].a2, 0u);
    EXPECT_EQ(pfs_[1].a3, 0u);
    EXPECT_EQ(pfs_[1].s0, 768u);
    EXPECT_EQ(pfs_[1].s1, kSaveImage);
    // The primitives run on frames below the load's, the stack kept 8-byte aligned, and the
    // file-number word is a word of the load's own frame.
    for (const PfsCall& c : pfs_) {
        EXPECT_EQ(c.sp % 8, 0u);
        EXPECT_LT(c.sp, kStack - 0x20);
    }
    EXPECT_EQ(pfs_[0].s1 % 4, 0u);
    EXPECT_LT(pfs_[0].s1, kStack);
    EXPECT_GE(pfs_[0].s1, pfs_[0].sp + 0x20);
    // A note whose check bytes do not match.
    wr8(rdram_, kSaveImage + 5, 1);
    EXPECT_EQ(call(pak_load, 0), 1);
}

TEST_F(PakFileTest, ALoadStopsWithoutAPakOrANoteAndAfterASecondFailure) {
    wr8(rdram_, kPakPresence, 1);
    probe_presence_ = 1;  // the probe finds port 0's Pak alone
    EXPECT_EQ(call(pak_load, 1), 1);
    EXPECT_EQ(fakes_.count(frontend::kSaveDeviceProbe), 1u);
    EXPECT_TRUE(pfs_.empty());
    find_ = {5};
    EXPECT_EQ(call(pak_load, 0), 5);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x80295598u);
    EXPECT_TRUE(handled().empty());
    rw_ = {4, 2};
    EXPECT_EQ(call(pak_load, 0), 2);
    EXPECT_EQ(handled(), (std::vector<uint32_t>{4}));
    // A second failed look ends the load with its code: nothing is read.
    fakes_.clear_calls();
    pfs_.clear();
    find_ = {4, 6};
    EXPECT_EQ(call(pak_load, 0), 6);
    EXPECT_EQ(handled(), (std::vector<uint32_t>{4}));
    ASSERT_EQ(pfs_.size(), 2u);
    EXPECT_EQ(pfs_[1].routine, kFind);
    // On port 1: a failed find and a failed read are each handled for that port, and the
    // second tries find and read the note.
    fakes_.clear_calls();
    pfs_.clear();
    wr8(rdram_, kPakPresence, 3);
    for (uint32_t i = 0; i < 768; ++i) wr8(rdram_, kSaveImage + i, 0);
    find_ = {4, 0};
    rw_ = {6, 0};
    EXPECT_EQ(call(pak_load, 1), 0);
    const auto errors = fakes_.calls_to(frontend::kPakErrorHandle);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].a0, 4);
    EXPECT_EQ(errors[0].a1, 1);
    EXPECT_EQ(errors[1].a0, 6);
    EXPECT_EQ(errors[1].a1, 1);
    ASSERT_EQ(pfs_.size(), 4u);
    for (uint32_t k : {0u, 1u}) EXPECT_EQ(pfs_[k].record, kPakPfsRecords + 104) << k;
    for (uint32_t k : {2u, 3u}) {
        EXPECT_EQ(pfs_[k].routine, kReadWrite) << k;
        EXPECT_EQ(pfs_[k].record, kPakPfsRecords + 104) << k;
        EXPECT_EQ(pfs_[k].a1, 3u) << k;
    }
}

TEST_F(PakFileTest, ASaveCreatesAMissingNoteAndPlaysItsSound) {
    find_ = {5};
    EXPECT_EQ(call(pak_save, 1), 0);
    ASSERT_EQ(pfs_.size(), 3u);
    EXPECT_EQ(pfs_[1].routine, kAllocate);
    EXPECT_EQ(pfs_[1].s1, 768u);
    EXPECT_EQ(pfs_[2].routine, kReadWrite);
    EXPECT_EQ(pfs_[2].a1, 4u);  // the new note's number
    EXPECT_EQ(pfs_[2].a2, 1u);
    EXPECT_EQ(pfs_[2].message, 0x802955F4u);
    for (const PfsCall& c : pfs_) EXPECT_EQ(c.sp % 8, 0u);
    EXPECT_EQ(pfs_[1].s2 % 4, 0u);  // the file-number word in the save's frame  // the writing note's text while it is written
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x802955FCu);
    ASSERT_EQ(fakes_.count(mainloop::callee::kSoundPlay), 1u);
    EXPECT_EQ(fakes_.calls_to(mainloop::callee::kSoundPlay)[0].a1, 266);
    EXPECT_EQ(rd8(rdram_, kPakFullFlag), 0u);
}

TEST_F(PakFileTest, ASaveProbesForAMissingPakAndStopsWithoutIt) {
    wr8(rdram_, kPakPresence, 1);
    probe_presence_ = 1;  // the probe finds port 0's Pak alone
    EXPECT_EQ(call(pak_save, 1), 1);
    EXPECT_EQ(fakes_.count(frontend::kSaveDeviceProbe), 1u);
    EXPECT_TRUE(pfs_.empty());
    // A Pak the probe finds is saved to.
    probe_presence_ = 3;
    EXPECT_EQ(call(pak_save, 1), 0);
    EXPECT_EQ(fakes_.count(frontend::kSaveDeviceProbe), 2u);
    EXPECT_FALSE(pfs_.empty());
    // A Pak already known is not probed for.
    EXPECT_EQ(call(pak_save, 1), 0);
    EXPECT_EQ(fakes_.count(frontend::kSaveDeviceProbe), 2u);
}

TEST_F(PakFileTest, AFullPakShowsItsTextAndSetsTheFlag) {
    struct Row {
        std::deque<uint32_t> find, alloc, rw;
        int64_t result;
        std::vector<uint32_t> handled;
        bool full;
    };
    for (const Row& r : {Row{{5}, {7, 7}, {}, 7, {7}, true},
                         Row{{5}, {7, 0}, {}, 0, {7}, false},  // the second allocation succeeds
                         Row{{}, {}, {7, 0}, 0, {}, false},
                         Row{{}, {}, {7, 7}, 7, {}, true},
                         Row{{}, {}, {3, 9}, 9, {3}, false},
                         Row{{6, 6}, {}, {}, 6, {6}, false},
                         Row{{6, 0}, {}, {}, 0, {6}, false},  // found on the second look: written
                         Row{{6, 1}, {}, {}, 1, {6}, false},
                         Row{{6, 5}, {8, 8}, {}, 8, {6, 8}, false}}) {
        find_ = r.find;
        alloc_ = r.alloc;
        rw_ = r.rw;
        wr8(rdram_, kPakFullFlag, 0);
        wr32(rdram_, kSaveMessage, 0);
        fakes_.clear_calls();
        pfs_.clear();
        EXPECT_EQ(call(pak_save, 1), r.result);
        EXPECT_EQ(handled(), r.handled);
        // Every look, allocation, write and error is port 1's.
        for (const PfsCall& c : pfs_) EXPECT_EQ(c.record, kPakPfsRecords + 104) << std::hex << c.routine;
        for (const auto& c : fakes_.calls_to(frontend::kPakErrorHandle)) EXPECT_EQ(c.a1, 1);
        EXPECT_EQ(rd8(rdram_, kPakFullFlag), r.full ? 1u : 0u);
        if (r.full) {
            EXPECT_EQ(rd32(rdram_, kSaveMessage), kFullText1);
        }
        EXPECT_EQ(fakes_.count(mainloop::callee::kSoundPlay), r.result == 0 ? 1u : 0u);
    }
}

// Commands 10 and 11 on the note's routines standing in by address.
class PakProgressTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        using namespace bmk::translated::frontend;
        wr8(rdram_, kPakPresence, 3);
        // Argument registers are scratch: each callee leaves garbage in them, so every call
        // shows the arguments its caller set for it.
        const auto trash = [](DedaraContext* ctx) { ctx->a0 = ctx->a1 = ctx->a2 = ctx->a3 = 0x5A5A; };
        for (uint32_t a : {kSaveDeviceProbe, kPakErrorHandle, kSettingsSave})
            fakes_.add(a, [trash](uint8_t*, DedaraContext* ctx) { trash(ctx); });
        fakes_.add(kPakFileFind, [this, trash](uint8_t* rd, DedaraContext* ctx) {
            wr32(rd, static_cast<uint32_t>(ctx->a0), 2);
            ctx->v0 = next(find_);
            trash(ctx);
        });
        fakes_.add(kPakFileRead, [this, trash](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t i = 0; i < 768; ++i) wr8(rd, kSaveImage + i, (i * 5) & 0xFF);
            for (uint32_t k = 0; k < 12; ++k) {
                wr32(rd, kSaveImage + 0x10 + 8 * k, k == 11 ? 1 : 0);
                wr32(rd, kSaveImage + 0x14 + 8 * k, k == 0 ? 25 : k == 1 ? 60 : 0);
            }
            ctx->v0 = next(read_);
            trash(ctx);
        });
        fakes_.add(kPakFileWrite, [this, trash](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = next(write_);
            trash(ctx);
        });
    }
    static uint32_t next(std::deque<uint32_t>& q) {
        const uint32_t v = q.empty() ? 0 : q.front();
        if (!q.empty()) q.pop_front();
        return v;
    }
    int64_t update(uint32_t port) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, port);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        pak_progress_update(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        return b->v0;
    }
    testkit::Fakes fakes_;
    std::deque<uint32_t> find_, read_, write_;
};

TEST_F(PakProgressTest, StoredValuesAreRaisedNeverLowered) {
    using namespace bmk::translated::settings;
    for (uint32_t k = 0; k < 16; ++k) wr8(rdram_, kProgressEntries + 16 + k, k < 2 ? 40 : k == 11 ? 200 : k == 2 ? 9 : 0);
    EXPECT_EQ(update(1), 0);
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x10), 0u);        // a raised value's high word stays 0
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x14), 40u);       // 25 raised to 40
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x10 + 16), 0u);
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x14 + 8), 60u);   // 60 kept
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x14 + 16), 9u);
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x10 + 88), 1u);   // a value above 32 bits stays
    EXPECT_EQ(rd32(rdram_, kSaveImage + 0x14 + 88), 0u);
    EXPECT_EQ(rd8(rdram_, kSaveImage + 0x100), (0x100 * 5) & 0xFFu);  // the rest as read
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x80295618u);
    EXPECT_EQ(fakes_.calls_to(bmk::translated::frontend::kPakFileWrite)[0].a0, 2);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kSaveImage).arg(1, 768);
    save_checks_verify(rdram_, b);
    EXPECT_EQ(b->v0, 0);
}

TEST_F(PakProgressTest, MissingPaksNotesAndFullPaks) {
    wr8(rdram_, kPakPresence, 1);
    EXPECT_EQ(update(1), 1);
    EXPECT_EQ(update(0), 0);
    find_ = {5};
    EXPECT_EQ(update(0), 0);
    ASSERT_EQ(fakes_.count(bmk::translated::frontend::kSettingsSave), 1u);
    EXPECT_EQ(fakes_.calls_to(bmk::translated::frontend::kSettingsSave)[0].a0, 0);
    find_ = {4, 5};
    EXPECT_EQ(update(0), 0);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kSettingsSave), 2u);
    // A find that fails goes through the error handler with its code and port; a second
    // find that succeeds reads and writes the note, one that fails again stops there.
    fakes_.clear_calls();
    wr8(rdram_, kPakPresence, 3);
    find_ = {4, 0};
    EXPECT_EQ(update(1), 0);
    ASSERT_EQ(fakes_.count(bmk::translated::frontend::kPakErrorHandle), 1u);
    EXPECT_EQ(fakes_.calls_to(bmk::translated::frontend::kPakErrorHandle)[0].a0, 4);
    EXPECT_EQ(fakes_.calls_to(bmk::translated::frontend::kPakErrorHandle)[0].a1, 1);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakFileRead), 1u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakFileWrite), 1u);
    fakes_.clear_calls();
    find_ = {4, 3};
    EXPECT_EQ(update(1), 0);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakFileRead), 0u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kSettingsSave), 0u);
    wr8(rdram_, kPakPresence, 1);
    // A read that fails leaves the note alone, with the reading text.
    fakes_.clear_calls();
    read_ = {5};
    EXPECT_EQ(update(0), 0);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x80295608u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakFileWrite), 0u);
    // A full Pak: its text, no handler, no second write.
    wr32(rdram_, 0x802926F4u, 0x80295777u);
    write_ = {7};
    EXPECT_EQ(update(0), 0);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x80295777u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakFileWrite), 1u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakErrorHandle), 0u);
}

// A write that fails with any code but "full" goes through the handler and is tried once more;
// the second write's result picks the message. Every call takes the found file and the port.
TEST_F(PakProgressTest, AFailedWriteIsHandledAndTriedOnce) {
    namespace fe = bmk::translated::frontend;
    wr32(rdram_, 0x802926F4u, 0x80295777u);  // port 0's full text
    wr32(rdram_, 0x802926F8u, 0x80295888u);  // port 1's
    struct Row {
        uint32_t port, first, second, message;
    };
    for (const Row r : {Row{1, 4, 0, 0x80295618u}, Row{1, 4, 7, 0x80295888u}, Row{0, 4, 7, 0x80295777u},
                        Row{1, 3, 4, 0x80295608u}, Row{1, 1, 0, 0x80295618u}, Row{1, 6, 0, 0x80295618u}, Row{1, 8, 0, 0x80295618u}}) {
        fakes_.clear_calls();
        write_ = {r.first, r.second};
        EXPECT_EQ(update(r.port), 0);
        EXPECT_EQ(rd32(rdram_, kSaveMessage), r.message) << r.first << " then " << r.second;
        const auto writes = fakes_.calls_to(fe::kPakFileWrite);
        ASSERT_EQ(writes.size(), 2u);
        const auto handled = fakes_.calls_to(fe::kPakErrorHandle);
        ASSERT_EQ(handled.size(), 1u);
        EXPECT_EQ(handled[0].a0, r.first);
        EXPECT_EQ(handled[0].a1, r.port);
        for (const auto& w : writes) {
            EXPECT_EQ(w.a0, 2);
            EXPECT_EQ(w.a1, r.port);
        }
        const auto reads = fakes_.calls_to(fe::kPakFileRead);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].a0, 2);
        EXPECT_EQ(reads[0].a1, r.port);
        const auto finds = fakes_.calls_to(fe::kPakFileFind);
        ASSERT_EQ(finds.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(finds[0].a0), kStack - 0x20 + 0x10);
        EXPECT_EQ(finds[0].a1, r.port);
        write_.clear();
    }
    // The second find after a handled one takes the same frame word and port, and a note that
    // is missing then is made by a settings save of that port.
    fakes_.clear_calls();
    find_ = {4, 5};
    EXPECT_EQ(update(1), 0);
    const auto finds = fakes_.calls_to(fe::kPakFileFind);
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(finds[1].a0), kStack - 0x20 + 0x10);
    EXPECT_EQ(finds[1].a1, 1);
    ASSERT_EQ(fakes_.count(fe::kSettingsSave), 1u);
    EXPECT_EQ(fakes_.calls_to(fe::kSettingsSave)[0].a0, 1);
    EXPECT_EQ(fakes_.count(fe::kPakFileRead), 0u);
}

}  // namespace
