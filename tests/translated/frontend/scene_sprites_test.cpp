// Fighters as sprites in the front end's scenes: the mode-6 scene's start, the screen data
// mapped through TLB entry 0, the sprite slots, and the sprite passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "dedara/sections.h"
#include "dedara/tlb.h"
#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/scene_sprites.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// The cast to int32_t sign-extends a 32-bit address, so 0x8004A318 reaches the accessor as a
// negative value, the form a MIPS KSEG0 address has in a 64-bit register. A mapped address such as
// 0x20 stays positive.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }

// The stack pointer on entry to each routine. Memory below it belongs to the routine under test,
// and the memory from here up is the caller's and must come back unchanged.
constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kLoadSegmentAt = 0x8001CD90u;
constexpr uint32_t kRecordLoadAt = 0x80021714u;
constexpr uint32_t kLookupAt = 0x8001D824u;
constexpr uint32_t kBlitAt = 0x8001ECB4u;
// Entries are 28 bytes long and sprite slot n uses entry n + 2. Slot 0 is therefore at 0x8004CDC0
// + 56 = 0x8004CDF8, and slot 2 at 0x8004CDC0 + 112 = 0x8004CE30.
constexpr uint32_t kSegmentTable = 0x8004CDC0u;

// One eight-byte display-list command as its two words. The defaulted comparison lets whole lists
// be compared with EXPECT_EQ.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
// gtest finds this by argument-dependent lookup and prints commands in hex when a comparison
// fails. The stream goes back to decimal so that later output is not affected.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{" << c.w0 << ", " << c.w1 << "}" << std::dec;
}

// Shared fixture: a display list that starts empty, four recognisable match bytes and no TLB
// mappings. Tests replace the routines' callees through fakes_ and then inspect RAM, the recorded
// calls and the emitted commands.
class SceneSpritesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        // The TLB is not part of rdram_, so its entries would carry over from one test to the
        // next. It is reset here and again in TearDown.
        dedara::tlb_reset_for_tests();
        wr32(rdram_, kFeFrameState, 0);
        // This word holds the address where the next command goes. emitted() takes everything
        // between kDisplayListArea and it as the output.
        wr32(rdram_, kPointerWord, kDisplayListArea);
        // The bytes become 0x11, 0x22, 0x33 and 0x44, all different, so a result shows which byte
        // it was copied from.
        for (uint32_t i = 0; i < 4; ++i) wr8(rdram_, kMatchSetup + i, 0x11 * (i + 1));
    }
    void TearDown() override {
        dedara::tlb_reset_for_tests();
        RdramTest::TearDown();
    }
    // Steps through the list one command at a time up to the current pointer. The result is empty
    // while the pointer is still at the start.
    std::vector<Cmd> emitted() const {
        std::vector<Cmd> v;
        for (uint32_t at = kDisplayListArea; at < rd32(rdram_, kPointerWord); at += 8) v.push_back({rd32(rdram_, at), rd32(rdram_, at + 4)});
        return v;
    }
    // A resource loader: `size` bytes k + 1 at a2; the loader records the set-up it saw.
    void fake_loaders(uint32_t size) {
        // The copy is taken while the routine is still running. That is the only moment the
        // temporary set-up is visible, because bytes 0 and 2 are restored before the routine
        // returns.
        fakes_.add(kLoadSegmentAt, [this](uint8_t* rd, DedaraContext*) {
            setup_seen_ = {rd8(rd, kMatchSetup), rd8(rd, kMatchSetup + 1), rd8(rd, kMatchSetup + 2), rd8(rd, kMatchSetup + 3)};
        });
        // size is captured by value because the fake runs after fake_loaders has returned. The
        // count in v0 matters as well: the mapping routine's own result is built from it.
        fakes_.add(kRecordLoadAt, [size](uint8_t* rd, DedaraContext* ctx) {
            for (uint32_t k = 0; k < size; ++k) wr8(rd, static_cast<uint32_t>(ctx->a2) + k, (k + 1) & 0xFF);
            ctx->v0 = size;
        });
    }

    // Built in SetUp, once the base fixture has run, and kept alive until the fixture is
    // destroyed.
    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    // Holds only the latest call's four bytes, since each load replaces the vector.
    std::vector<uint32_t> setup_seen_;
};

// Side 0 must leave both scene bytes alone, so its row runs first, while they still hold 0xAA and
// 0xBB. Side 2 takes set-up bytes 1 and 3. Side 0x101 behaves as side 1 and takes bytes 0 and 2,
// because only the low byte of the argument counts.
TEST_F(SceneSpritesTest, CopyMatchBytesBySide) {
    wr8(rdram_, kSceneFighter, 0xAA);
    wr8(rdram_, kSceneFighterVariant, 0xBB);
    for (const auto& [side, fighter, variant] :
         {std::tuple{0u, 0xAAu, 0xBBu}, std::tuple{2u, 0x22u, 0x44u}, std::tuple{0x101u, 0x11u, 0x33u}}) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, side);
        fe_copy_match_bytes(rdram_, b);
        EXPECT_EQ(rd8(rdram_, kSceneFighter), fighter) << side;
        EXPECT_EQ(rd8(rdram_, kSceneFighterVariant), variant) << side;
    }
}

// The loader sees the rewritten set-up; afterwards bytes 0 and 2 are back, the resource is
// readable at virtual 0x20 + k and TLB entry 0 keeps the staging page.
TEST_F(SceneSpritesTest, ScreenDataIsMappedAtVirtualZero) {
    fake_loaders(100);
    testkit::ContextBuilder b(rdram_, kStack);
    // The values carry extra bits on purpose. The set-up gets 0x85 without its top bit, which is
    // 0x05, while the record loader gets all of 0x85. Of 0x12345 only the low half, 0x2345, is
    // passed on.
    b.arg(0, 0x85).arg(1, 9).arg(2, kStagingBuffer).arg(3, 0x12345);
    // Filling the stack below sp with junk exposes a routine that reads a local before writing it.
    // The copy of the caller's frame is taken after the arguments are in place, so any later
    // difference comes from the routine.
    testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
    const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before = b->ra;
    fe_map_screen_data(rdram_, b);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    EXPECT_EQ(b->ra, ra_before) << "the return address";
    // The part of the buffer used up: 0xA0 bytes skipped to reach a page boundary, 32 in front of
    // the data and the 100 loaded, rounded up to a multiple of 8. The sum before rounding is 292,
    // which gives 296.
    EXPECT_EQ(b->v0, (0xA0 + 32 + 100 + 7) & ~7);
    EXPECT_EQ(setup_seen_, (std::vector<uint32_t>{0x05, 0x22, 9, 0x44}));
    EXPECT_EQ(rd8(rdram_, kMatchSetup), 0x11u);
    EXPECT_EQ(rd8(rdram_, kMatchSetup + 2), 0x33u);
    EXPECT_EQ(rd8(rdram_, kMappedVariant), 9u);
    const auto load = fakes_.calls_to(kRecordLoadAt).at(0);
    EXPECT_EQ(load.a0, 0);
    EXPECT_EQ(load.a1, 0x85);  // the whole character byte
    EXPECT_EQ(static_cast<uint32_t>(load.a2), 0x800F4020u);
    EXPECT_EQ(load.a3, 0x2345);
    // These reads go through the TLB. Virtual 0x20 lies 0x20 into the mapped page, which is
    // physical 0x000F4020, where the fake loader wrote its first byte.
    for (uint32_t k : {0u, 1u, 50u, 99u}) EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x20 + k)), k + 1) << k;
    const dedara::TlbEntry e = dedara::tlb_entry(0);
    EXPECT_TRUE(e.valid);
    EXPECT_EQ(e.virtual_address, 0u);
    EXPECT_EQ(e.even_physical, 0x000F4000u);
    // An entry covers a pair of pages. Only the even one is mapped here, so the second page of the
    // pair has no memory behind it.
    EXPECT_EQ(e.odd_physical, dedara::kTlbNoPage);

    // A buffer on a page boundary maps that page itself.
    testkit::ContextBuilder c(rdram_, kStack);
    // With the buffer already aligned nothing is skipped: 32 + 100 = 132 rounds up to 136, and the
    // data goes to 0x80120020. The call log was not cleared, so this load is the second one
    // recorded.
    c.arg(0, 3).arg(1, 0).arg(2, 0x80120000u).arg(3, 7);
    fe_map_screen_data(rdram_, c);
    EXPECT_EQ(c->v0, (32 + 100 + 7) & ~7);
    EXPECT_EQ(static_cast<uint32_t>(fakes_.calls_to(kRecordLoadAt).at(1).a2), 0x80120020u);
    EXPECT_EQ(dedara::tlb_entry(0).even_physical, 0x00120000u);
}

TEST_F(SceneSpritesTest, FramesLoadPointsTheSlotAndLooksUp) {
    fakes_.add(kLookupAt, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 77; });
    struct Row {
        uint32_t slot, image, work;
    };
    // The slots' buffers are evenly spaced: images 0x11120 bytes apart and work areas 0x8890
    // apart.
    for (const Row& r : {Row{0, 0x8007D7F0u, 0x800B0B50u}, Row{1, 0x8008E910u, 0x800B93E0u}, Row{2, 0x8009FA30u, 0x800C1C70u}}) {
        // Both words start nonzero so that the zeros checked below prove the routine cleared them.
        wr32(rdram_, 0x8004F1B8u, 5);
        wr8(rdram_, 0x8004E98Au, 1);
        testkit::ContextBuilder b(rdram_, kStack);
        // The upper halves of both arguments must be dropped: 0x10007 reaches the lookup as 7 and
        // 0x20003 as 3.
        b.arg(0, r.slot).arg(1, 0x10007).arg(2, 0x20003);
        fe_sprite_frames_load(rdram_, b);
        EXPECT_EQ(b->v0, 77);
        const uint32_t entry = kSegmentTable + 28 * (r.slot + 2);
        EXPECT_EQ(rd32(rdram_, entry), r.image) << r.slot;
        EXPECT_EQ(rd32(rdram_, entry + 4), r.work) << r.slot;
        EXPECT_EQ(rd32(rdram_, 0x8004F1B8u), 0u);
        EXPECT_EQ(rd8(rdram_, 0x8004E98Au), 0u);
        const auto call = fakes_.calls_to(kLookupAt).back();
        EXPECT_EQ(call.a0, r.slot + 2);
        EXPECT_EQ(call.a1, 7);
        EXPECT_EQ(call.a2, 3);
        EXPECT_EQ(call.a3, 0);
        // The fifth argument is passed on the stack, 16 bytes above the callee's sp. It can still
        // be read after the return because nothing has reused that stack since.
        EXPECT_EQ(rd32(rdram_, static_cast<uint32_t>(call.sp) + 16), 0u);
    }
}

TEST_F(SceneSpritesTest, SceneStartLoadsTheFighterAndPicksItsCaption) {
    fake_loaders(8);
    fakes_.add(kLookupAt);
    for (uint32_t a : {kCameraMatricesBuild, kSoundPlay, kSceneSetupPresentation, kMusicChange, kMusicPlay}) fakes_.add(a);
    struct Row {
        uint32_t selector, flag;
        uint32_t caption, sound, third;
    };
    // Selectors 1 and 3 share a caption and sound, 2 has its own caption and no sound, and every
    // other value tried, 0 and 255 included, takes the default. The flag is kept as a byte, so
    // 0x100 counts as 0 and leaves the third caption off.
    const Row rows[] = {
        {1, 0, 0x80293730u, 380, 0}, {3, 1, 0x80293730u, 380, 1}, {2, 0x100, 0x80293738u, 0, 0},
        {4, 0, 0x80293740u, 379, 0}, {5, 0, 0x80293740u, 379, 0}, {0, 0, 0x80293740u, 379, 0},
        {6, 0, 0x80293740u, 379, 0}, {255, 0, 0x80293740u, 379, 0},
    };
    for (const Row& r : rows) {
        // The checks below use at(0) and back(), which refer to this row only if the earlier rows'
        // calls are gone.
        fakes_.clear_calls();
        wr8(rdram_, kSceneFighter, 8);
        wr8(rdram_, kSceneFighterVariant, 2);
        wr32(rdram_, kFeFillRed, 9);
        wr32(rdram_, kFeFillGreen, 10);
        wr32(rdram_, kFeFillBlue, 11);
        wr8(rdram_, kFeFlameOn, 1);
        // The camera words from x to the roll, and the words on either side of them.
        for (uint32_t a = kCameraPosition - 8; a < kCameraRoll + 8; a += 4) wrf(rdram_, a, 1.0f + (a & 0xFF));
        wr32(rdram_, kSoundBankPtr, 0x80123450u);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, r.selector).arg(1, r.flag);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fe_scene_start(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        EXPECT_EQ(rd32(rdram_, kSceneCaption), r.caption) << r.selector;
        EXPECT_EQ(rd16(rdram_, kSceneSound), r.sound) << r.selector;
        EXPECT_EQ(rd8(rdram_, kSceneThirdCaption), r.third) << r.selector;
        EXPECT_EQ(rd8(rdram_, kSceneSpeed), 1u);
        EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 1u);
        EXPECT_EQ(rd32(rdram_, kFeFillRed), 0u);
        EXPECT_EQ(rd32(rdram_, kFeFillGreen), 0u);
        EXPECT_EQ(rd32(rdram_, kFeFillBlue), 0u);
        EXPECT_EQ(rd8(rdram_, kFeFlameOn), 0u);
        for (uint32_t a = kCameraPosition - 8; a < kCameraRoll + 8; a += 4) {
            // Both ends are included: the roll word is cleared too. The words outside must keep
            // their exact fill value, which is never zero, so a clear that runs too far shows up.
            const bool cleared = a >= kCameraPosition && a <= kCameraRoll;
            EXPECT_EQ(rdf(rdram_, a), cleared ? 0.0f : 1.0f + (a & 0xFF)) << std::hex << a;
        }
        const auto load = fakes_.calls_to(kRecordLoadAt).at(0);
        // The fighter number is passed with bit 7 set, 8 + 128 = 136, while the kept variant stays
        // the plain 2.
        EXPECT_EQ(load.a1, 8 + 128);
        EXPECT_EQ(load.a3, 8);
        EXPECT_EQ(rd8(rdram_, kMappedVariant), 2u);
        const auto lookup = fakes_.calls_to(kLookupAt).at(0);
        // Entry 2 belongs to sprite slot 0, so the scene's fighter is loaded into the first slot.
        EXPECT_EQ(lookup.a0, 2);
        EXPECT_EQ(lookup.a1, 8);
        EXPECT_EQ(lookup.a2, 1);
        const auto sound = fakes_.calls_to(kSoundPlay).at(0);
        EXPECT_EQ(static_cast<uint32_t>(sound.a0), 0x80123450u);
        EXPECT_EQ(sound.a1, 349);
        EXPECT_EQ(static_cast<uint32_t>(sound.a2), 0x8004A148u);
        EXPECT_EQ(rd8(rdram_, kFeMusicByte), 42u);
        const auto all = fakes_.calls();
        // The presentation's set-up has to be the last call, after the data, sprite frames and
        // sound.
        EXPECT_EQ(all.back().vram, kSceneSetupPresentation);
    }
    // Another fighter is not character 8.
    wr8(rdram_, kSceneFighter, 7);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, 1).arg(1, 0);
    fe_scene_start(rdram_, b);
    // The loop left this byte at 1, so a 0 here shows that the routine writes it for every fighter
    // and does not merely set it for character 8.
    EXPECT_EQ(rd8(rdram_, kFeFighterRowFlags), 0u);
}

// The jump table's targets run their case and the rest in the routine's frame.
TEST_F(SceneSpritesTest, CaseEntriesRunInTheRoutinesFrame) {
    fakes_.add(kSceneSetupPresentation);
    for (const auto& [entry, caption] : {std::pair{0x801C5170u, 0x80293730u}, std::pair{0x801C5190u, 0x80293738u},
                                         std::pair{0x801C51ACu, 0x80293740u}}) {
        // The main entry's frame is 0x28 bytes. A case entry starts inside it, so the test lays
        // out the two words it needs by hand, and the entry must release the frame itself: sp ends
        // at kStack and ra comes from the word at 0x24.
        const uint32_t frame = kStack - 0x28;
        wr32(rdram_, frame + 0x1C, 1);            // the flag the main entry kept
        wr32(rdram_, frame + 0x24, 0x80001234u);  // its return address
        testkit::ContextBuilder b(rdram_, frame);
        // The junk goes below the frame, so the flag and return address just stored survive. The
        // comparison starts at kStack because the frame itself belongs to the routine.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        dedara::get_function(entry)(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001234u);
        EXPECT_EQ(rd32(rdram_, kSceneCaption), caption);
        EXPECT_EQ(rd8(rdram_, kSceneThirdCaption), 1u);
    }
    EXPECT_EQ(fakes_.count(kSceneSetupPresentation), 3u);
}

// A save state taken during the presentation's set-up resumes through the entry the thread
// was in: each entry takes that call site and returns to the caller kept in the frame; a case
// entry fails at a call site only the main entry reaches, naming itself.
using SceneSpritesResumeDeathTest = SceneSpritesTest;

// gtest runs suites whose names end in DeathTest before the others, which is why the fixture has
// this second name.
TEST_F(SceneSpritesResumeDeathTest, EachEntryResumesAtItsOwnCallSitesOnly) {
    fakes_.add(kSceneSetupPresentation);
    for (uint32_t address : {0x801C504Cu, 0x801C5170u, 0x801C5190u, 0x801C51ACu}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        dedara::Func* entry = dedara::find_function(address);
        ASSERT_NE(entry, nullptr);
        // Builds a thread stopped one call deep at the given site, with sp at the routine's frame,
        // resumes it through the entry under test and returns the context it finishes with.
        const auto resume = [&](uint32_t site) {
            const uint32_t frame = kStack - 0x28;
            wr32(rdram_, frame + 0x24, 0x80001234u);  // the return address the main entry kept
            testkit::ThreadSnapshot s{};
            dedara::init_context(&s.ctx);
            s.ctx.sp = static_cast<int32_t>(frame);
            s.chain.depth = 1;
            s.chain.entries[0] = {site, 0};
            testkit::resume_thread(rdram_, s, entry);
            return s.ctx;
        };
        const DedaraContext after = resume(0x801C5077u);
        EXPECT_EQ(static_cast<uint32_t>(after.sp), kStack);
        EXPECT_EQ(static_cast<uint32_t>(after.ra), 0x80001234u);
        // The main entry can reach the two sites below itself, so the failure is expected from the
        // case entries only.
        if (address == 0x801C504Cu) continue;
        for (uint32_t site : {0x801C504Eu, 0x801C5066u}) {
            char want[128];
            std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                          address, site + 1);
            // EXPECT_EXIT runs the statement in a child process, so the exit with code 3 does not
            // end the test. The expected text is a regular expression, hence the escaped
            // parentheses.
            EXPECT_EXIT(resume(site + 1), testing::ExitedWithCode(3), want);
        }
    }
}

// The blitter's eight arguments in call order: the first four come from registers, the rest from
// the stack at sp + 16 to sp + 28.
struct Blit {
    uint32_t list, x, y, scale, vertical, mode, mirror_x, mirror_y;
    bool operator==(const Blit&) const = default;
};

class SpriteDrawTest : public SceneSpritesTest {
protected:
    void SetUp() override {
        SceneSpritesTest::SetUp();
        // Besides recording its arguments, the fake emits a marker command holding the number of
        // the blit, so emitted() shows where each blit falls among the routine's own commands. The
        // record is added first, which makes the first marker 1. The pointer must then move on by
        // 8, or the next command would overwrite the marker.
        fakes_.add(kBlitAt, [this](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t sp = static_cast<uint32_t>(ctx->sp);
            blits_.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                              static_cast<uint32_t>(ctx->a3), rd32(rd, sp + 16), rd32(rd, sp + 20), rd32(rd, sp + 24),
                              rd32(rd, sp + 28)});
            const uint32_t at = rd32(rd, kPointerWord);  // the blitter's own commands
            wr32(rd, at, 0xE4000000u);
            wr32(rd, at + 4, static_cast<uint32_t>(blits_.size()));
            wr32(rd, kPointerWord, at + 8);
        });
    }
    void draw(uint32_t slot, uint32_t scale, uint32_t flags, uint32_t grey) {
        testkit::ContextBuilder b(rdram_, kStack);
        // Arguments 4 to 6 go on the stack in the caller's frame, so they must be stored before
        // that frame is copied for the comparison.
        b.arg(0, kPointerWord).arg(1, slot).arg(2, 0x100000).arg(3, 0x80000).arg(4, scale).arg(5, flags).arg(6, grey);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_3 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_3 = b->ra;
        fe_sprite_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_3), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_3) << "the return address";
    }
    std::vector<Blit> blits_;
};

TEST_F(SpriteDrawTest, Passes) {
    struct Row {
        const char* name;
        uint32_t variant, flags;
        std::vector<Cmd> cmds;
        std::vector<Blit> blits;
    };
    const Cmd dl{0x06000000u, 0x80291830u}, perspective{0xBA001301u, 0x00080000u};
    // Only the low byte of the grey argument is used: 0x130 gives 0x30, repeated for red, green
    // and blue with an alpha of 0.
    const Cmd prim{0xFA000100u, 0x000000FFu}, env{0xFB000000u, 0x30303000u};
    const uint32_t s = 0x1001;  // odd: the half loses its lowest bit
    // Flag 4 puts a tint pass, mode 1 at half height, before the plain one, and the set-up list is
    // called again between them. Variant 9 gets the tint pass alone, at three times the height: 3
    // x 0x1001 = 0x3003. Every row ends with the perspective command.
    const Row rows[] = {
        {"plain", 0, 0, {dl, {0xE4000000u, 1}, perspective}, {{kPointerWord, 0x100000, 0x80000, s, s, 0, 0, 0}}},
        {"tinted first", 0, 4, {dl, prim, env, {0xE4000000u, 1}, dl, {0xE4000000u, 2}, perspective},
         {{kPointerWord, 0x100000, 0x80000, s, 0x800, 1, 0, 0}, {kPointerWord, 0x100000, 0x80000, s, s, 0, 0, 0}}},
        {"variant 9: stretched tint only", 9, 0, {dl, prim, env, {0xE4000000u, 1}, perspective},
         {{kPointerWord, 0x100000, 0x80000, s, 3 * s, 1, 0, 0}}},
        {"both mirrors, no tint", 0, 3, {dl, {0xE4000000u, 1}, perspective},
         {{kPointerWord, 0x100000, 0x80000, s, s, 0, 1, 1}}},
    };
    for (const Row& r : rows) {
        // Clearing the blits restarts the markers at 1, and putting the pointer back makes
        // emitted() show this row's commands only.
        blits_.clear();
        wr32(rdram_, kPointerWord, kDisplayListArea);
        wr8(rdram_, kMappedVariant, r.variant);
        draw(1, s, r.flags, 0x130);
        EXPECT_EQ(emitted(), r.cmds) << r.name;
        EXPECT_EQ(blits_, r.blits) << r.name;
    }
}

TEST_F(SpriteDrawTest, SlotTwoSetsItsEntryAndTheBlitterState) {
    wr8(rdram_, kMappedVariant, 0);
    // No frames were loaded beforehand, so the table entry checked below was filled in by the draw
    // itself, with the same addresses the frame loader uses for slot 2.
    draw(2, 0, 0, 0);
    EXPECT_EQ(rd32(rdram_, kSegmentTable + 28 * 4), 0x8009FA30u);
    EXPECT_EQ(rd32(rdram_, kSegmentTable + 28 * 4 + 4), 0x800C1C70u);
    EXPECT_EQ(rd32(rdram_, kImageSlotIndex), 4u);
    EXPECT_EQ(rd16(rdram_, kBlitPrimAlpha), 128u);
    EXPECT_EQ(blits_.at(0).scale, 0u);  // passed on unchanged
}

}  // namespace
