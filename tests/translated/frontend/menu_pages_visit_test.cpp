// A scripted visit of the menu pages, frame by frame as the screen runs them: the page entered,
// each frame drawn and then stepped once per controller, an option changed, the data saved,
// everything reset through the dialog and the pages left with the save to EEPROM.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::menu_pages;
namespace st = bmk::translated::settings;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float f) { wr32(rd, a, std::bit_cast<uint32_t>(f)); }
void wrd(uint8_t* rd, uint32_t a, double d) {
    const uint64_t b = std::bit_cast<uint64_t>(d);
    wr32(rd, a, static_cast<uint32_t>(b >> 32));
    wr32(rd, a + 4, static_cast<uint32_t>(b));
}

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x80100000u;
constexpr uint32_t kPool = 0x80110000u;
constexpr uint32_t kA = 0x8000, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100;
constexpr uint32_t kItemCounts = 0x80292340u, kValueX = 0x80292618u, kTitles = 0x80292630u;
constexpr uint32_t kSoundPlay = 0x8002F594u, kSoundStateGet = 0x8002F57Cu, kMusicSetVolume = 0x8002A928u;
constexpr uint32_t kMesgSend = 0x80003910u;
constexpr uint32_t kSaveCommandStore = 3, kSaveCommandToEeprom = 9;

class MenuPagesVisitTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Drawing: text, sine and matrices stand in; the page routines and panels are real.
        for (uint32_t r : {frontend::kFeTextDraw3d, frontend::kFeDrawText}) {
            fakes_.add(r, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        }
        fakes_.add(mainloop::callee::kSinF, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = 0.5f; });
        fakes_.add(frontend::kSettingsValidate);
        fakes_.add(frontend::kFeElementMatrices);
        fakes_.add(frontend::kFeElementTransform);
        fakes_.add(frontend::kFeDrawTextModels, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 1; });
        fakes_.add(frontend::kPakMessageDraw, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        // Entry: the tune and the level update.
        fakes_.add(frontend::kUnlockLevelUpdate);
        fakes_.add(frontend::kFeMusicChange);
        fakes_.add(frontend::kSaveRequestArg, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        // Logic's callees. The settings block's reset is real (the option values live in the
        // block); the save thread's queue is observed at the message send (the thread itself
        // and its EEPROM file are exercised by the save thread's own tests).
        for (uint32_t f : {kSoundPlay, frontend::kFeFlagsClear, frontend::kMenuSelectSetup, frontend::kProfileQueueAdd,
                           frontend::kProfileQueueRemove, frontend::kSetupEntryCopy, frontend::kFeSetMode,
                           kMusicSetVolume, frontend::kPlayerSettingsReset, frontend::kFeFlagsSet}) {
            fakes_.add(f);
        }
        for (uint32_t f : {frontend::kRecordsSetDefaults, frontend::kPlayerRecordsReset, frontend::kProgressEntryClear,
                           frontend::kSeriesReset}) {
            fakes_.add(f);
        }
        // The reset and the clear it calls run real; the table of loaded routines holds
        // neither here, so they are routed to by hand.
        fakes_.add(frontend::kSettingsBlockReset, [](uint8_t* rd, DedaraContext* ctx) { settings_block_reset(rd, ctx); });
        fakes_.add(boot_vram::kMemClear, [](uint8_t* rd, DedaraContext* ctx) { mem_clear(rd, ctx); });
        fakes_.add(kMesgSend, [this](uint8_t*, DedaraContext* ctx) {
            EXPECT_EQ(static_cast<uint32_t>(ctx->a0), frontend::kSaveQueue);
            sent_.push_back(static_cast<uint32_t>(ctx->a1));
        });
        fakes_.add(frontend::kFeFlagsTest, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
        fakes_.add(kSoundStateGet, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 1; });

        wr32(rdram_, frontend::kFeFrameState + frontend::kStateMatrixArea, kPool);
        wr32(rdram_, frontend::kFeFrameState + frontend::kStateCounter, 10);
        wrf(rdram_, 0x80295458u, 0.8f);
        wrd(rdram_, 0x80295460u, 0.01);
        wrd(rdram_, 0x80295488u, 0.25);
        wrf(rdram_, 0x80295490u, 0.7f);
        wrf(rdram_, 0x80295494u, 0.6f);
        for (uint32_t p = 0; p < 6; ++p) {
            wrf(rdram_, kValueX + 4 * p, 100.0f);
            wr32(rdram_, kTitles + 4 * p, 0x80140000u + p);
        }
        wr8(rdram_, st::kProgressLevel, 7);
        // Options: values of 3, 2, 4 and 5 choices, the set-ups and players' actions, a value
        // of 5 and the way to the saves page. Saves: load, save, reset, back.
        plant(0, {3, 2, 4, 5, 0, 0, 5, 0});
        plant(1, {0, 0, 0, 0});
    }
    // Page 0's values live in the settings block.
    static uint32_t value_list(uint32_t p) { return p == 0 ? st::kSettingsBlock + 0x100 : 0x80170800u + 0x1000 * p; }
    void plant(uint32_t p, const std::vector<uint32_t>& kinds) {
        const uint32_t list = 0x80170000u + 0x1000 * p, kind_list = list + 0x400;
        wr8(rdram_, kItemCounts + p, static_cast<uint32_t>(kinds.size()));
        wr32(rdram_, kPageItemLists + 4 * p, list);
        wrf(rdram_, kPageRowStarts + 4 * p, 60.0f);
        wr32(rdram_, st::kPageKindLists + 4 * p, kind_list);
        wr32(rdram_, st::kPageValueLists + 4 * p, value_list(p));
        for (uint32_t r = 0; r < kinds.size(); ++r) {
            const uint32_t record = 0x80120000u + 0x1000 * p + 0x40 * r;
            wr32(rdram_, list + 4 * r, record);
            wr32(rdram_, record, 0x80130000u + 0x1000 * p + 0x10 * r);
            for (uint32_t v = 0; v < 8; ++v) wr32(rdram_, record + 4 + 4 * v, 0x80150000u + 0x1000 * p + 0x40 * r + 4 * v);
            wr8(rdram_, kind_list + r, kinds[r]);
            wr8(rdram_, value_list(p) + r, 0);
        }
        wr8(rdram_, kind_list + kinds.size(), 0);
    }
    void enter(uint32_t page) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, page);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        menu_page_enter(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // One frame: the drawer, then the logic for controller 0 (with `buttons`) and controller 1.
    void frame(uint32_t buttons) {
        wr32(rdram_, kPointerWord, frontend::kDisplayListArea);
        {
            testkit::ContextBuilder b(rdram_, kStack);
            b.arg(0, kPointerWord).arg(1, frontend::kFeFrameState);
            testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
            const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
            if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
            const int64_t ra_before_1 = b->ra;
            menu_pages_draw(rdram_, b);
            EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
            EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
            EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        }
        wr32(rdram_, frontend::kFeMatrixCount, 0);
        for (uint32_t pad = 0; pad < 2; ++pad) {
            testkit::ContextBuilder b(rdram_, kStack);
            b.arg(0, pad);
            b->a3 = static_cast<int32_t>(pad == 0 ? buttons : 0);
            testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
            const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
            if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
            const int64_t ra_before_2 = b->ra;
            menu_pages_logic(rdram_, b);
            EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
            EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
            EXPECT_EQ(b->ra, ra_before_2) << "the return address";
        }
    }
    // A press held for a frame, then released for a frame.
    void tap(uint32_t buttons) {
        frame(buttons);
        frame(0);
    }
    testkit::Fakes fakes_;
    std::vector<uint32_t> sent_;
};

TEST_F(MenuPagesVisitTest, ChangeAnOptionSaveResetThroughTheDialogAndLeave) {
    enter(0);
    ASSERT_EQ(rd8(rdram_, kMenuPage), 0u);
    ASSERT_EQ(rd8(rdram_, kMenuCursor), 0u);
    frame(0);

    // The first option (three choices) goes 0 -> 1 -> 2 -> 0 -> 1.
    for (uint32_t k = 0; k < 4; ++k) tap(kDRight);
    EXPECT_EQ(rd8(rdram_, value_list(0)), 1u);
    EXPECT_TRUE(sent_.empty());

    // Down to the last row and over to the saves page.
    for (uint32_t k = 0; k < 9; ++k) tap(kDDown);
    ASSERT_EQ(rd8(rdram_, kMenuCursor), 7u);
    tap(kA);
    ASSERT_EQ(rd8(rdram_, kMenuPage), 1u);
    ASSERT_EQ(rd8(rdram_, kMenuCursor), 0u);

    // Save.
    tap(kDDown);
    tap(kA);
    EXPECT_EQ(sent_, std::vector<uint32_t>{kSaveCommandStore});
    EXPECT_EQ(rd8(rdram_, value_list(0)), 1u);

    // Reset through the dialog: open it, choose "yes", confirm.
    tap(kDDown);
    tap(kA);
    ASSERT_EQ(rd8(rdram_, kDialogOpen), 1u);
    tap(kDDown);  // the list does not move under the dialog
    EXPECT_EQ(rd8(rdram_, kMenuCursor), 2u);
    tap(kDLeft);
    EXPECT_EQ(rd8(rdram_, kDialogChoice), 1u);
    tap(kA);
    EXPECT_EQ(rd8(rdram_, kDialogOpen), 0u);
    EXPECT_EQ(fakes_.count(frontend::kRecordsSetDefaults), 1u);
    EXPECT_EQ(fakes_.count(frontend::kSeriesReset), 1u);
    EXPECT_EQ(rd8(rdram_, value_list(0)), 0u);

    // Out to the title with the save to EEPROM, posted once.
    EXPECT_EQ(sent_, (std::vector<uint32_t>{kSaveCommandStore, kSaveCommandToEeprom}));
    ASSERT_EQ(fakes_.count(frontend::kFeSetMode), 1u);
    EXPECT_EQ(fakes_.calls_to(frontend::kFeSetMode)[0].a0, 0);
    frame(0);
    EXPECT_EQ(sent_.size(), 2u);
}

}  // namespace
