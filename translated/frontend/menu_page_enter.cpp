// Entry of a menu page: the page's state reset, the page shown (the Controller Pak manager
// while it is open, the button set-ups when the selection screen opened the pages), the
// menu tune, and the note list asked of the save thread for the manager's page.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace menu_pages;
using namespace ram_access;

namespace {
constexpr int64_t kFrame = 0x20;
constexpr uint32_t kPage = 0x18, kFrameRa = 0x1C;
constexpr uint32_t kStartButton = 0x1000u;
constexpr uint32_t kFirstLetter = 65;  // A
constexpr uint32_t kSetupsPage = 3, kProfilesPage = 4;
constexpr uint32_t kScreenWordReset = 480;
}  // namespace

// The page asked for in a0 can be replaced twice: a non-zero Controller Pak manager port turns it
// into kPakPage, and a non-zero leave byte, tested later, turns either into the set-ups page. With
// both bytes set, the set-ups page wins.
void menu_page_enter(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8CA0, 0x801C8CA2, 0x801C8CAA, 0x801C8CB2);
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kPage), rd8(rdram, kPakManagerPort) != 0 ? kPakPage : u32(ctx->a0) & 0xFFu);
    DEDARA_CALL(0x801C8CA2, kUnlockLevelUpdate, unlock_level_update);
    wr32(rdram, kListScroll, 0);  // 0.0
    if (rd8(rdram, kLeaveByte) != 0) {
        wr32(rdram, FE_FRAME(kPage), kSetupsPage);
        wr32(rdram, kMenuDataWord, kMenuDataFromSelection);
    } else {
        wr32(rdram, kMenuDataWord, kMenuDataDefault);
    }
    wr8(rdram, kMenuCursor, 0);
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    wr32(rdram, kScreenWord, kScreenWordReset);
    wr8(rdram, kFeFlameOn, 0);
    if (rd32(rdram, FE_FRAME(kPage)) == kPakPage) {
        wr8(rdram, kMenuPage, kPakPage);
        // The port is the controller's index plus one. The load row of menu_pages_logic comes here
        // with kPakPage while the port may still be 0; making it 1 keeps the port - 1 below from
        // wrapping.
        if (rd8(rdram, kPakManagerPort) == 0) wr8(rdram, kPakManagerPort, 1);
        for (uint32_t c = 0; c < 2; ++c) {
            wr32(rdram, kFePadPrevious + 8 * c, 0);
            // START is recorded as already down for both controllers, so a START still held from
            // before does not count as a new press on this page.
            wr32(rdram, kFePadPrevious + 8 * c + 4, kStartButton);
        }
        // The list stays empty until menu_pages_draw copies the note count in.
        wr8(rdram, kPakPageItemCount, 0);
        ctx->a0 = reg(kStagingBuffer);
        ctx->a1 = reg(rd8(rdram, kPakManagerPort) - 1u);
        DEDARA_CALL(0x801C8CAA, kSaveRequestArg, save_request_arg);
        wr32(rdram, kPakPageItemList, kStagingBuffer);
    } else {
        wr8(rdram, kMenuPage, rd32(rdram, FE_FRAME(kPage)));
        // The profiles page, and an entry with the leave byte set, leave the tune as it is.
        if (rd32(rdram, FE_FRAME(kPage)) != kProfilesPage && rd8(rdram, kLeaveByte) == 0) {
            ctx->a0 = kMenuTune;
            DEDARA_CALL(0x801C8CB2, kFeMusicChange, fe_music_change);
        }
    }
    wr8(rdram, kNameCharPos, 0);
    wr8(rdram, kLastLetter, kFirstLetter);
    wr8(rdram, kDialogOpen, 0);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C8CA0, 380, menu_page_enter);

}  // namespace bmk::translated
