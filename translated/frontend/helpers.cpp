// Small routines every front-end screen uses: the mode switch, the music switch, the two
// waits that drain the graphics tasks in flight, the menu entry for the chosen kind of
// game, the reset of the settings block and the hand-over of a match to the fight.
#include "translated/frontend/helpers.h"

#include "frontend_kit.h"
#include "translated/frontend/random_helpers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kTitleTune = 13;  // the selection screen's tune
// Length of the list that settings_block_reset has filled at kOpponentOrder.
constexpr uint32_t kOpponentCount = 10;

// The receive of the waits: one message of the frame queue into `fe_message_slot`.
void receive_arguments(DedaraContext* ctx) {
    // The receive may change the argument registers, so both wait loops run this again before each
    // one. The 1 in a2 is libultra's blocking flag: the receive sleeps until a message arrives
    // instead of returning empty-handed.
    ctx->a0 = reg(kFrameQueue);
    ctx->a1 = reg(kFeMessageSlot);
    ctx->a2 = 1;
}

// A task-done message lowers the pending count; every other kind is dropped.
void count_reply(uint8_t* rdram) {
    // The slot holds the address of the message, not the message itself, hence the two reads. The
    // first halfword there, taken as signed, is the kind.
    if (rd16s(rdram, rd32(rdram, kFeMessageSlot)) == mainloop::kMessageTaskDone) {
        wr32(rdram, kPendingTaskCount, rd32(rdram, kPendingTaskCount) - 1);
    }
}

}  // namespace

// Switches to the tune in a0 unless the music byte already names it. The comparison uses the whole
// register against a zero-extended byte, so a request above 255 never matches: 0x10D is stored as
// 13, and asking for 0x10D again runs both music calls again.
void fe_music_change(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEAD4, 0x801AEAD6, 0x801AEADE);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    if (ctx->a0 != static_cast<int64_t>(rd8(rdram, kFeMusicByte))) {
        DEDARA_CALL_VRAM(0x801AEAD6, kMusicChange);
        DEDARA_CALL_VRAM(0x801AEADE, kMusicPlay);
    }
    // The tune comes from the frame because the two calls may have changed a0. The byte is
    // rewritten even when the tune was already the current one.
    wr8(rdram, kFeMusicByte, rd32(rdram, FE_FRAME(0x18)) & 0xFFu);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

// Returns the byte that fe_music_change stored, zero-extended, without a frame of its own.
void fe_music_current(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEB14);
    ctx->v0 = rd8(rdram, kFeMusicByte);
}

// Blocks until the pending count is zero, and returns at once if it already is. Messages of other
// kinds that arrive meanwhile are taken off the queue and lost, and a counted task that never
// reports keeps the loop waiting.
void fe_wait_pending_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEB20, 0x801AEB22);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    while (rd32(rdram, kPendingTaskCount) != 0) {
        receive_arguments(ctx);
        DEDARA_CALL_VRAM(0x801AEB22, kMesgRecv);
        count_reply(rdram);
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// The same drain as fe_wait_pending_done, with the black-screen call made before the loop, before
// each receive and after the last one. With nothing pending it is still made twice, and the
// countdown is still set.
void fe_wait_pending_blanked(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEBB0, 0x801AEBB2, 0x801AEBBA, 0x801AEBC2, 0x801AEBCA);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AEBB2, kViBlack);
    while (rd32(rdram, kPendingTaskCount) != 0) {
        ctx->a0 = 1;
        DEDARA_CALL_VRAM(0x801AEBBA, kViBlack);
        receive_arguments(ctx);
        DEDARA_CALL_VRAM(0x801AEBC2, kMesgRecv);
        count_reply(rdram);
    }
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AEBCA, kViBlack);
    // Set only after the drain, so the countdown does not start while tasks are still pending.
    wr8(rdram, kFeBlankCountdown, 2);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// Makes a0 the new mode. The mode word is written last, so the exit stub of mode 6 and the music
// change for mode 5 both run while it still holds the old mode. Setting 6 while in 6 runs the stub
// too, since only the old value is tested.
void fe_set_mode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEC64, 0x801AEC66, 0x801AEC6E);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    if (rd32(rdram, kFeMode) == 6) {
        DEDARA_CALL_VRAM(0x801AEC66, kFeMode6ExitStub);
    }
    // The new mode is read back from the frame here and below, because the calls in between may
    // overwrite a0.
    if (rd32(rdram, FE_FRAME(0x18)) == 5) {
        ctx->a0 = kTitleTune;
        DEDARA_CALL(0x801AEC6E, kFeMusicChange, fe_music_change);
    }
    wr32(rdram, kFeMode, rd32(rdram, FE_FRAME(0x18)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

namespace {

// Where fe_enter_menu_from starts: Top is the whole routine, the others are the rows for menu
// choices 0 to 4.
enum class MenuRow { Top, Type0, Type1, Type2, Type3, Type4 };

constexpr int64_t kMenuFrameSize = 0x20;
constexpr uint32_t kMenuController = 0x18;
constexpr uint32_t kMenuRa = 0x1C;

}  // namespace

// Each further entry runs its row in the routine's frame, with the controller index the
// main entry kept there.
static void fe_enter_menu_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, MenuRow row) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AECB8, 0x801AECBA, 0x801AECC2, 0x801AECCA, 0x801AECD2, 0,
        0x801AED10, 0x801AECCA, 0,
        0x801AED24, 0x801AECCA, 0,
        0x801AED38, 0x801AECCA, 0,
        0x801AED4C, 0x801AECD2, 0,
        0x801AED5C, 0x801AECCA, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AECBA, 0x801AECC2, 0x801AECCA, 0x801AECD2);
    // A jump to a row skips the frame's set-up and the three calls and writes that follow it, yet
    // the row still ends in the shared exit. Such an entry therefore needs sp already lowered by
    // 0x20, with the controller index at 0x18 and the return address at 0x1C.
    switch (row) {
        case MenuRow::Top: break;
        case MenuRow::Type0: goto type0;
        case MenuRow::Type1: goto type1;
        case MenuRow::Type2: goto type2;
        case MenuRow::Type3: goto type3;
        case MenuRow::Type4: goto type4;
    }
    ctx->sp -= kMenuFrameSize;
    wr32(rdram, FE_FRAME(kMenuRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kMenuController), u32(ctx->a0));
    wr8(rdram, kInfoBandFlag, 0);
    ctx->a0 = 0;
    DEDARA_CALL_VRAM(0x801AECBA, kRecordSlotClear);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AECC2, kRecordSlotClear);
    // Choices 0, 1, 2 and 4 become the setup values 0, 8, 64 and 7, and choice 3 goes to mode 9
    // instead. Other values get 6; from game_type_menu_logic these are 5 and 6, since it handles 7
    // itself.
    switch (rd8(rdram, kMainMenuChoice)) {
        case 0: goto type0;
        case 1: goto type1;
        case 2: goto type2;
        case 3: goto type3;
        case 4: goto type4;
        default: break;
    }
    ctx->a1 = 6;
    goto select;
type0:
    ctx->a1 = 0;
    goto select;
type1:
    ctx->a1 = 8;
    goto select;
type2:
    ctx->a1 = 64;
    goto select;
type4:
    // The main entry cleared this flag, so of its rows only this one leaves it at 1. It then falls
    // through into the shared setup call.
    wr8(rdram, kInfoBandFlag, 1);
    ctx->a1 = 7;
select:
    // The setup call gets the controller index twice: its low byte in a0 and the full word in a2.
    // Both come from the frame because the earlier calls may have changed the registers.
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kMenuController)) & 0xFFu);
    ctx->a2 = reg(rd32(rdram, FE_FRAME(kMenuController)));
    DEDARA_CALL_VRAM(0x801AECCA, kMenuSelectSetup);
    goto out;
type3:
    ctx->a0 = 9;
    DEDARA_CALL(0x801AECD2, kFeSetMode, fe_set_mode);
out:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kMenuRa)));
    ctx->sp += kMenuFrameSize;
}

void fe_enter_menu(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AECB8u, MenuRow::Top); }
void fe_enter_menu_type0(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AED10u, MenuRow::Type0); }
void fe_enter_menu_type1(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AED24u, MenuRow::Type1); }
void fe_enter_menu_type2(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AED38u, MenuRow::Type2); }
void fe_enter_menu_type3(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AED4Cu, MenuRow::Type3); }
void fe_enter_menu_type4(uint8_t* rdram, DedaraContext* ctx) { fe_enter_menu_from(rdram, ctx, 0x801AED5Cu, MenuRow::Type4); }

void settings_block_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AED94, 0x801AED96, 0x801AED9E, 0x801AEDA6, 0x801AEDAE, 0x801AEDB6, 0x801AEDBE, 0x801AEDC6,
                    0x801AEDCE);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    ctx->a0 = reg(kSettingsBlock);
    ctx->a1 = kSettingsBlockSize;
    // The clear has to come first: anything the calls below write inside the block would be wiped
    // by a later one.
    DEDARA_CALL_VRAM(0x801AED96, kMemClear);
    DEDARA_CALL_VRAM(0x801AED9E, kRecordsSetDefaults);
    DEDARA_CALL_VRAM(0x801AEDA6, kPlayerSettingsReset);
    DEDARA_CALL_VRAM(0x801AEDAE, kPlayerRecordsReset);
    ctx->a0 = 0;
    DEDARA_CALL_VRAM(0x801AEDB6, kProgressEntryClear);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801AEDBE, kProgressEntryClear);
    DEDARA_CALL_VRAM(0x801AEDC6, kSeriesReset);
    ctx->a0 = reg(kOpponentOrder);
    ctx->a1 = kOpponentCount;
    DEDARA_CALL(0x801AEDCE, kRandomPermutationFill, random_permutation_fill);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// Keeps the low byte of each of the four arguments in consecutive bytes of kMatchSetup, then
// switches to mode 10. The bytes are stored first because a0 is reused for the mode and
// fe_set_mode may change the other registers.
void fe_start_match(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEE04, 0x801AEE06);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    wr8(rdram, kMatchSetup + 0, u32(ctx->a0) & 0xFFu);
    wr8(rdram, kMatchSetup + 1, u32(ctx->a1) & 0xFFu);
    wr8(rdram, kMatchSetup + 2, u32(ctx->a2) & 0xFFu);
    wr8(rdram, kMatchSetup + 3, u32(ctx->a3) & 0xFFu);
    ctx->a0 = 10;
    DEDARA_CALL(0x801AEE06, kFeSetMode, fe_set_mode);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801AEAD4, dedara::kSizeToNext, fe_music_change);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEB14, dedara::kSizeToNext, fe_music_current);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEB20, dedara::kSizeToNext, fe_wait_pending_done);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEBB0, dedara::kSizeToNext, fe_wait_pending_blanked);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEC64, dedara::kSizeToNext, fe_set_mode);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AECB8, dedara::kSizeToNext, fe_enter_menu);
// The five rows are registered as entry points of their own. Each address must equal the one its
// wrapper passes as `own`.
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED10, dedara::kSizeToNext, fe_enter_menu_type0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED24, dedara::kSizeToNext, fe_enter_menu_type1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED38, dedara::kSizeToNext, fe_enter_menu_type2);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED4C, dedara::kSizeToNext, fe_enter_menu_type3);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED5C, dedara::kSizeToNext, fe_enter_menu_type4);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AED94, dedara::kSizeToNext, settings_block_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AEE04, dedara::kSizeToNext, fe_start_match);

}  // namespace bmk::translated
