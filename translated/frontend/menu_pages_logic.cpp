// One controller's input step of the menu pages screen: the list pages' cursor, locks and
// value changes, the two-choice dialog, the button set-ups, the profiles' names, the Controller
// Pak manager's note delete, the save commands and the way out with START.
#include "frontend_kit.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace menu_pages;
using namespace ram_access;

namespace {

constexpr uint32_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
constexpr uint32_t kDUp = 0x0800, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100;
constexpr uint32_t kCLeft = 0x0002, kCRight = 0x0001;
// Choose is A, B or a C button; change adds D-left and D-right, which alter values but do not
// start an action; confirm is A or B.
constexpr uint32_t kChoose = 0xC00F, kChange = 0xC30F, kConfirm = 0xC000;

constexpr uint32_t kPageItemCounts = 0x80292340u;  // a byte per page
constexpr uint32_t kDeletedNoteLabel = 0x80295398u;
constexpr uint32_t kFunc801C8968 = 0x801C8968u;
constexpr uint32_t kSoundStateGet = 0x8002F57Cu;
// Words of `sound_handle_slots` that receive the started sounds.
constexpr uint32_t kSoundSlot = mainloop::kSoundHandleSlots + 4, kLockedSoundSlot = mainloop::kSoundHandleSlots + 8;
constexpr uint32_t kSoundAllReset = 8, kSoundPlayersReset = 265, kSoundValue = 432, kSoundLocked = 434;
constexpr uint32_t kHeaderRow = 255;
// Rows 0 to 5 of the set-ups page hold buttons and row 6 is the way out. Profiles run from 0 to 7.
constexpr uint32_t kLeaveRow = 6, kLayoutRows = 6, kLastProfile = 7, kProfiles = 8;
constexpr uint32_t kLetterRepeat = 8, kFirstLetterCode = 0x41, kLastLetterCode = 0x5A, kEmptyBelow = 0x21;
constexpr uint32_t kPakStartCalls = 60;
constexpr uint32_t kSelectorSetups = 5;
constexpr uint32_t kSaveLoad = 2, kSaveStore = 3, kSaveDeleteNote = 5, kSaveRecount = 6, kSaveToEeprom = 9;

// The routine's frame.
constexpr uint32_t kFrame = 0x38;
constexpr uint32_t kPad = 0x18, kButtons = 0x1C, kIndex = 0x20, kRa = 0x34;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

uint32_t buttons(const uint8_t* rdram, const DedaraContext* ctx) { return fw(rdram, ctx, kButtons); }
// Each controller has two words in this table, and the second keeps the buttons of its last stored
// call.
uint32_t previous_low(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kPad) + 4) & 0xFFFFu;
}
// The mask is treated as one button: a press counts when none of its buttons was down before. With
// the mask for A or B, pressing B while A is held is not fresh.
bool fresh(const uint8_t* rdram, const DedaraContext* ctx, uint32_t mask) {
    return (buttons(rdram, ctx) & mask) != 0 && (previous_low(rdram, ctx) & mask) == 0;
}

uint32_t row_kind(const uint8_t* rdram, uint32_t page, uint32_t row) {
    return rd8(rdram, rd32(rdram, settings::kPageKindLists + 4 * page) + row);
}

// A name is four bytes read as one word, and a zero word means an empty profile.
uint32_t name_word(const uint8_t* rdram, uint32_t n) { return rd32(rdram, settings::kProfileNames + 4 * n); }
uint32_t letter_address(const uint8_t* rdram) {
    return settings::kProfileNames + 4 * rd8(rdram, kMenuCursor) + rd8(rdram, kNameCharPos);
}
// True when the profile under the cursor is not empty and another profile follows it.
bool can_step_profile(const uint8_t* rdram) {
    return rd8(rdram, kMenuCursor) < kLastProfile && name_word(rdram, rd8(rdram, kMenuCursor)) != 0;
}

void sound_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t sound, uint32_t slot) {
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = sound;
    ctx->a2 = reg(slot);
}
void send_arguments(DedaraContext* ctx, uint32_t command) {
    ctx->a0 = reg(kSaveQueue);
    ctx->a1 = reg(command);
    ctx->a2 = 1;
}
// The profile queue works with profile numbers from 1, leaving 0 for an empty place.
void queue_arguments(const uint8_t* rdram, DedaraContext* ctx) { ctx->a0 = rd8(rdram, kMenuCursor) + 1; }

// Held D-right (up) or D-left (down) on the letter under the cursor, once the repeat timer
// has run out: true when the letter changed.
bool letter_step(uint8_t* rdram, const DedaraContext* ctx, bool up) {
    const uint32_t timer = kLetterRepeatTimer + fw(rdram, ctx, kPad);
    // The timer is a signed byte per controller. At 0 the first call changes the letter at once;
    // after that the change repeats on every eighth call while the button is held.
    const int32_t left = static_cast<int8_t>(rd8(rdram, timer) - 1);
    wr8(rdram, timer, static_cast<uint32_t>(left));
    if (left > 0) return false;
    const uint32_t at = letter_address(rdram);
    uint32_t letter = rd8(rdram, at);
    if (up) {
        // An empty place starts from the letter last entered: with A, D-right gives A itself,
        // while D-left steps back from it and wraps to Z.
        letter = letter < kEmptyBelow ? rd8(rdram, kLastLetter) : letter + 1;
        if (letter > kLastLetterCode) letter = kFirstLetterCode;
    } else {
        if (letter < kEmptyBelow) letter = rd8(rdram, kLastLetter);
        letter = letter - 1;
        if (letter < kFirstLetterCode) letter = kLastLetterCode;
    }
    wr8(rdram, at, letter);
    wr8(rdram, kLastLetter, letter);
    wr8(rdram, timer, kLetterRepeat);
    return true;
}

// Profiles from profile 0 up to the first empty one.
uint32_t profile_count(const uint8_t* rdram) {
    uint32_t n = 0;
    while (n < kProfiles && name_word(rdram, n) != 0) ++n;
    return n;
}

void fill_empty_letter(uint8_t* rdram, uint32_t at) {
    if (rd8(rdram, at) < kEmptyBelow) wr8(rdram, at, rd8(rdram, kLastLetter));
}

// A single pressed button given to row `row` of the controller's set-up entry: the action
// that held it takes the row's old button.
void assign_button(uint8_t* rdram, const DedaraContext* ctx, uint32_t number) {
    const uint32_t pad = fw(rdram, ctx, kPad);
    // Set-up entries 0 and 1 belong to the controllers and profile p has entry p + 2. The queue
    // stores p + 1, hence the + 1 here.
    const uint32_t entry = rd8(rdram, kLeaveByte) != 0 ? rd8(rdram, settings::kProfileQueue + pad) + 1 : pad;
    const uint32_t base = settings::kSetupEntryTable + kLayoutRows * entry;
    const uint32_t row = rd8(rdram, kLayoutRow + pad);
    const uint32_t code = number - 1;
    for (uint32_t k = 0; k < kLayoutRows; ++k) {
        // This has to run before the row itself is written, as the row's old button is what the
        // other row receives.
        if (rd8(rdram, base + k) == code && k != row) wr8(rdram, base + k, rd8(rdram, base + row));
    }
    wr8(rdram, base + row, code);
    // After the sixth button the row returns to 0 and passes over the way-out row.
    wr8(rdram, kLayoutRow + pad, row + 1 >= kLayoutRows ? 0 : row + 1);
}

}  // namespace

// Handles one controller per call: a0 is its index and a3 its buttons. An open dialog takes the
// input before any page does. The page sections then lead into the common cursor step or directly
// to the tail, which handles the locked sound and START, and the end stores the buttons for the
// next call's fresh tests.
void menu_pages_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CB9BC, 0x801CB9BE, 0x801CB9C6, 0x801CB9CE, 0x801CB9D6, 0x801CB9DE, 0x801CB9E6, 0x801CB9EE,
                    0x801CB9F6, 0x801CB9FE, 0x801CBA06, 0x801CBA0E, 0x801CBA16, 0x801CBA1E, 0x801CBA26, 0x801CBA2E,
                    0x801CBA36, 0x801CBA3E, 0x801CBA46, 0x801CBA4E, 0x801CBA56, 0x801CBA5E, 0x801CBA66, 0x801CBA6E,
                    0x801CBA76, 0x801CBA7E, 0x801CBA86, 0x801CBA8E, 0x801CBA96, 0x801CBA9E, 0x801CBAA6, 0x801CBAAE,
                    0x801CBAB6, 0x801CBABE, 0x801CBAC6);
    ctx->sp -= kFrame;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kPad, u32(ctx->a0));
    fset(rdram, ctx, kButtons, u32(ctx->a3) & 0xFFFFu);
    if (rd8(rdram, kDialogOpen) != 0) goto dialog;
    switch (rd8(rdram, kMenuPage)) {
        case 3: goto setups;
        case 4: goto profiles;
        case kPakPage: goto pak;
        default: goto list;
    }

dialog:
    if (fresh(rdram, ctx, kDRight)) wr8(rdram, kDialogChoice, 0);
    if (fresh(rdram, ctx, kDLeft)) wr8(rdram, kDialogChoice, 1);
    // The choice acts on page 1 alone; on another page the dialog ignores these buttons.
    if (!fresh(rdram, ctx, kChoose) || rd8(rdram, kMenuPage) != 1) goto tail;
    if (rd8(rdram, kDialogChoice) != 1) goto dialog_close;
    // The block is reset before the unlock level is worked out again, so that the level does not
    // rest on the old settings.
    DEDARA_CALL_VRAM(0x801CB9BE, kSettingsBlockReset);
    DEDARA_CALL_VRAM(0x801CB9C6, kUnlockLevelUpdate);
    sound_arguments(rdram, ctx, kSoundAllReset, kSoundSlot);
    DEDARA_CALL_VRAM(0x801CB9CE, kSoundPlay);
    // Adding START to this call's buttons makes the tail leave the page by its normal route, which
    // also sends the EEPROM save, provided START was not already down.
    fset(rdram, ctx, kButtons, buttons(rdram, ctx) | kStart);
dialog_close:
    wr8(rdram, kDialogOpen, 0);
    goto tail;

setups:
    {
        const uint32_t at = kLayoutRow + fw(rdram, ctx, kPad);
        const uint32_t row = rd8(rdram, at);
        if (fresh(rdram, ctx, kDDown)) {
            wr8(rdram, at, row >= kLeaveRow ? 0 : row + 1);
            goto tail;
        }
        if (fresh(rdram, ctx, kDUp)) {
            wr8(rdram, at, row == 0 ? kLeaveRow : row - 1);
            goto tail;
        }
        if (row == kLeaveRow) {
            if (!fresh(rdram, ctx, kChoose)) goto tail;
            // Entered from the selection screen, the page goes back there; otherwise it returns to
            // page 0 and stays within the menu pages.
            if (rd8(rdram, kLeaveByte) != 0) goto setups_leave;
            wr8(rdram, kMenuPage, 0);
            goto tail;
        }
        // Held buttons are passed over, otherwise one long press would be assigned to row after
        // row.
        if (buttons(rdram, ctx) == previous_low(rdram, ctx)) goto tail;
        ctx->a0 = 0;
        ctx->a1 = reg(buttons(rdram, ctx));
    }
    DEDARA_CALL(0x801CB9D6, kFunc801C8968, func_801C8968);
    // Zero means that no single button could be made out, and the set-up stays as it is.
    if ((u32(ctx->v0) & 0xFFu) == 0) goto tail;
    assign_button(rdram, ctx, u32(ctx->v0) & 0xFFu);
    goto tail;
setups_leave:
    ctx->a0 = 0xFFFF;
    DEDARA_CALL_VRAM(0x801CB9DE, kFeFlagsClear);
    ctx->a0 = fw(rdram, ctx, kPad) & 0xFFu;
    ctx->a1 = kSelectorSetups;
    DEDARA_CALL_VRAM(0x801CB9E6, kMenuSelectSetup);
    goto tail;

profiles:
    if (fresh(rdram, ctx, kDDown)) {
        // The cursor can reach the first empty profile, where a new name is entered, but not go
        // beyond it.
        if (can_step_profile(rdram)) wr8(rdram, kMenuCursor, rd8(rdram, kMenuCursor) + 1);
        wr8(rdram, kNameCharPos, 0);
        goto tail;
    }
    if (fresh(rdram, ctx, kDUp)) {
        if (rd8(rdram, kMenuCursor) != 0) wr8(rdram, kMenuCursor, rd8(rdram, kMenuCursor) - 1);
        wr8(rdram, kNameCharPos, 0);
        goto tail;
    }
    // An exact match on held buttons, not a fresh press: the repeat timer in letter_step sets the
    // pace, and any second button stops the change.
    if (buttons(rdram, ctx) == kDRight) {
        if (!letter_step(rdram, ctx, true)) goto tail;
        queue_arguments(rdram, ctx);
        DEDARA_CALL_VRAM(0x801CB9EE, kProfileQueueAdd);
        goto tail;
    }
    if (buttons(rdram, ctx) == kDLeft) {
        if (!letter_step(rdram, ctx, false)) goto tail;
        queue_arguments(rdram, ctx);
        DEDARA_CALL_VRAM(0x801CB9F6, kProfileQueueAdd);
        goto tail;
    }
    if (!fresh(rdram, ctx, kConfirm)) goto profiles_delete;
    // A name has positions 0 to 2. Confirming at position 2 returns to position 0 and moves on to
    // the next profile.
    if (rd8(rdram, kNameCharPos) + 1 > 2) {
        wr8(rdram, kNameCharPos, 0);
        if (can_step_profile(rdram)) wr8(rdram, kMenuCursor, rd8(rdram, kMenuCursor) + 1);
        goto tail;
    }
    // letter_address depends on the position, so the two fills differ: the first covers the letter
    // being left and the second the one entered. Confirming on an empty profile gives both the
    // last letter.
    fill_empty_letter(rdram, letter_address(rdram));
    wr8(rdram, kNameCharPos, rd8(rdram, kNameCharPos) + 1);
    fill_empty_letter(rdram, letter_address(rdram));
    queue_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x801CB9FE, kProfileQueueAdd);
    goto tail;
profiles_delete:
    if (!fresh(rdram, ctx, kCLeft)) goto profiles_more;
    // Profile 7 has nothing behind it to move down, and an empty profile has nothing to remove, so
    // both go straight to clearing the last place.
    if (!can_step_profile(rdram)) goto profile_clear_last;
    fset(rdram, ctx, kIndex, rd8(rdram, kMenuCursor));
    goto profile_shift_test;
// Moves each later profile down one place with its name, wins, losses and set-up, which keeps the
// names without gaps. Deleting profile 5 copies 6 to 5 and 7 to 6 before 7 is cleared. The index
// is in the frame because the loop contains a call.
profile_shift:
    {
        const uint32_t i = fw(rdram, ctx, kIndex);
        wr32(rdram, settings::kProfileNames + 4 * i, name_word(rdram, i + 1));
        wr8(rdram, settings::kProfileWins + i, rd8(rdram, settings::kProfileWins + i + 1));
        wr8(rdram, settings::kProfileLosses + i, rd8(rdram, settings::kProfileLosses + i + 1));
        // The first argument is the entry copied from and the second the one written, following
        // the p + 2 numbering of profile entries.
        ctx->a0 = i + 3;
        ctx->a1 = i + 2;
    }
    DEDARA_CALL_VRAM(0x801CBA06, kSetupEntryCopy);
    fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1);
profile_shift_test:
    if (fw(rdram, ctx, kIndex) < kLastProfile) goto profile_shift;
    wr8(rdram, kNameCharPos, 0);
    queue_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x801CBA0E, kProfileQueueRemove);
profile_clear_last:
    wr32(rdram, settings::kProfileNames + 4 * kLastProfile, 0);
    wr8(rdram, settings::kProfileWins + kLastProfile, 0);
    wr8(rdram, settings::kProfileLosses + kLastProfile, 0);
    // The freed entry 9, that of profile 7, is filled from entry 0.
    ctx->a0 = 0;
    ctx->a1 = 9;
    DEDARA_CALL_VRAM(0x801CBA16, kSetupEntryCopy);
    goto tail;
profiles_more:
    if (fresh(rdram, ctx, kZ)) {
        ctx->a0 = 0x60;
        DEDARA_CALL_VRAM(0x801CBA1E, kFeFlagsTest);
        // With none of these flags set, Z switches to mode 0 without sending a save; otherwise it
        // sends the EEPROM save and stays on the page.
        if (u32(ctx->v0) == 0) {
            ctx->a0 = 0;
            DEDARA_CALL_VRAM(0x801CBA26, kFeSetMode);
            goto tail;
        }
        send_arguments(ctx, kSaveToEeprom);
        DEDARA_CALL_VRAM(0x801CBA2E, kMesgSend);
        goto tail;
    }
    if (fresh(rdram, ctx, kCRight)) {
        for (uint32_t n = 0; n < kProfiles; ++n) {
            wr8(rdram, settings::kProfileWins + n, 0);
            wr8(rdram, settings::kProfileLosses + n, 0);
            // Rebuilds the queue in profile order: with profiles 0 and 1 named it reads 1, 2 and
            // then zeros.
            wr8(rdram, settings::kProfileQueue + n, name_word(rdram, n) != 0 ? n + 1 : 0);
        }
    }
    goto tail;

pak:
    // A controller other than the manager's returns here, before the tail, so it cannot leave the
    // page with START and its previous buttons are not updated.
    if (fw(rdram, ctx, kPad) + 1 != rd8(rdram, kPakManagerPort)) {
        ctx->ra = reg(fw(rdram, ctx, kRa));
        ctx->sp += kFrame;
        return;
    }
    // With nothing pressed the armed state is kept, so A can be released before B confirms the
    // delete. Any other button disarms it below.
    if (buttons(rdram, ctx) == 0) goto cursor_step;
    if (buttons(rdram, ctx) != kB || rd8(rdram, kPakDeleteArmed) != 1) goto pak_arm;
    {
        const uint32_t cursor = rd8(rdram, kMenuCursor);
        const uint32_t port = rd8(rdram, kPakManagerPort) - 1;
        const uint32_t list = rd32(rdram, kPageItemLists + 4 * kPakPage);
        // The label in the note's record is replaced at once, so the list shows the deletion
        // without waiting for the save thread.
        wr32(rdram, rd32(rdram, list + 4 * cursor), kDeletedNoteLabel);
        // The command packs three fields: the request in the low byte, the port above it and the
        // note from bit 16. Note 3 on port 1 gives 0x30105.
        send_arguments(ctx, kSaveDeleteNote + (port << 8) + (cursor << 16));
    }
    DEDARA_CALL_VRAM(0x801CBA36, kMesgSend);
    // Queued behind the delete, so that the count is taken after it.
    send_arguments(ctx, kSaveRecount + ((rd8(rdram, kPakManagerPort) - 1) << 8));
    DEDARA_CALL_VRAM(0x801CBA3E, kMesgSend);
pak_arm:
    // After a delete this clears the armed state, since B is the button down; a held B cannot
    // delete a second note.
    wr8(rdram, kPakDeleteArmed, buttons(rdram, ctx) == kA ? 1 : 0);
    goto cursor_step;

list:
    if (!fresh(rdram, ctx, kChange)) goto cursor_step;
    // The tier is the one the last draw found for the cursor's row. A locked row gives a sound
    // instead of a change, and the pending byte asks the tail for a second one.
    if (rd8s(rdram, kCursorTier) > static_cast<int32_t>(rd8(rdram, settings::kProgressLevel))) {
        sound_arguments(rdram, ctx, kSoundLocked, kLockedSoundSlot);
        DEDARA_CALL_VRAM(0x801CBA46, kSoundPlay);
        wr8(rdram, kLockedSoundPending, 1);
        goto cursor_step;
    }
    if (row_kind(rdram, rd8(rdram, kMenuPage), rd8(rdram, kMenuCursor)) == 0) goto action;
    sound_arguments(rdram, ctx, kSoundValue, kSoundSlot);
    DEDARA_CALL_VRAM(0x801CBA4E, kSoundPlay);
    {
        const uint32_t page = rd8(rdram, kMenuPage), cursor = rd8(rdram, kMenuCursor);
        // The low five bits of the kind are the number of values, which also serves the numeric
        // kinds: kind 36 has four, 0 to 3.
        const uint32_t n = row_kind(rdram, page, cursor) & 0x1Fu;
        const uint32_t at = rd32(rdram, settings::kPageValueLists + 4 * page) + cursor;
        uint32_t v = rd8(rdram, at);
        // D-left alone steps down; every other button of the mask steps up. Both ends wrap: with
        // three values, 0 goes to 2 and 2 goes to 0.
        if (buttons(rdram, ctx) == kDLeft) {
            v = v == 0 ? n - 1 : v - 1;
        } else {
            v = v + 1;
            if ((v & 0xFFu) == n) v = 0;
        }
        wr8(rdram, at, v);
        // The music volume is set after every value change, whichever row it was made on.
        ctx->a0 = 0x7FFF;
    }
    DEDARA_CALL_VRAM(0x801CBA56, kMusicSetVolume);
    goto cursor_step;
action:
    // D-left and D-right pass the test for a change but do not start an action.
    if ((buttons(rdram, ctx) & kChoose) == 0) goto cursor_step;
    switch (rd8(rdram, kMenuPage)) {
        case 0:
            switch (rd8(rdram, kMenuCursor)) {
                case 4: goto to_setups;
                case 5: goto players_reset;
                case 7: goto to_saves;
                default: goto cursor_step;
            }
        case 1:
            switch (rd8(rdram, kMenuCursor)) {
                case 0: goto load;
                case 1: goto save;
                case 2: goto open_dialog;
                case 3: goto to_options;
                default: goto cursor_step;
            }
        default: goto cursor_step;
    }
to_setups:
    wr8(rdram, kMenuPage, 3);
    goto page_changed;
to_saves:
    wr8(rdram, kMenuPage, 1);
    goto page_changed;
to_options:
    wr8(rdram, kMenuPage, 0);
page_changed:
    // The new page may be shorter, so the cursor must not carry over from the old one.
    wr8(rdram, kMenuCursor, 0);
    wr32(rdram, kListScroll, 0);  // 0.0
    goto cursor_step;
players_reset:
    sound_arguments(rdram, ctx, kSoundPlayersReset, kSoundSlot);
    DEDARA_CALL_VRAM(0x801CBA5E, kSoundPlay);
    DEDARA_CALL_VRAM(0x801CBA66, kPlayerSettingsReset);
    goto cursor_step;
load:
    // With the flag set, the row opens the Controller Pak page instead of sending the load
    // request.
    if (rd8(rdram, saves::kPakFullFlag) != 0) {
        ctx->a0 = kPakPage;
        DEDARA_CALL_VRAM(0x801CBA6E, kMenuPageEnter);
        goto cursor_step;
    }
    send_arguments(ctx, kSaveLoad);
    DEDARA_CALL_VRAM(0x801CBA76, kMesgSend);
    goto cursor_step;
save:
    send_arguments(ctx, kSaveStore);
    DEDARA_CALL_VRAM(0x801CBA7E, kMesgSend);
    goto cursor_step;
open_dialog:
    wrf(rdram, kDialogScales, 0.5f);
    wrf(rdram, kDialogScales + 4, 0.5f);
    wr8(rdram, kDialogOpen, 1);
    // The dialog opens on the choice that closes it without a reset. The press that opened it is
    // stored as previous, so holding the button does not answer it.
    wr8(rdram, kDialogChoice, 0);

cursor_step:
    {
        // The page is read again, as an action above may have changed it.
        const uint32_t page = rd8(rdram, kMenuPage);
        if (fresh(rdram, ctx, kDDown) &&
            rd8s(rdram, kNextRowTier) - 1 <= static_cast<int32_t>(rd8(rdram, settings::kProgressLevel))) {
            const uint32_t count = rd8(rdram, kPageItemCounts + page);
            uint32_t c = rd8(rdram, kMenuCursor) + 1;
            if (c >= count) {
                c = count == 0 ? 0 : count - 1;  // an empty list keeps row 0
            } else if (row_kind(rdram, page, c) == kHeaderRow) {
                // Headers are stepped over by a single row, so the lists need a selectable row
                // after each header, and for the upward step one before it.
                c = c + 1;
            }
            wr8(rdram, kMenuCursor, c);
        }
        if (fresh(rdram, ctx, kDUp) && rd8(rdram, kMenuCursor) != 0) {
            uint32_t c = rd8(rdram, kMenuCursor) - 1;
            if (row_kind(rdram, page, c) == kHeaderRow) c = c - 1;
            wr8(rdram, kMenuCursor, c);
        }
    }

tail:
    // Once the first locked sound has ended, it is played a second time in the other slot.
    // Clearing the pending byte limits it to that one repeat.
    if (rd8(rdram, kLockedSoundPending) == 0) goto start_guard;
    ctx->a0 = reg(rd32(rdram, kLockedSoundSlot));
    DEDARA_CALL_VRAM(0x801CBA86, kSoundStateGet);
    if (u32(ctx->v0) != 0) goto start_guard;
    sound_arguments(rdram, ctx, kSoundLocked, kSoundSlot);
    DEDARA_CALL_VRAM(0x801CBA8E, kSoundPlay);
    wr8(rdram, kLockedSoundPending, 0);
start_guard:
    // START is ignored on the Controller Pak page until the guard has counted 60 calls; the
    // buttons are still stored meanwhile.
    if (rd8(rdram, kMenuPage) == kPakPage && rd8(rdram, kPakStartGuard) < kPakStartCalls) {
        wr8(rdram, kPakStartGuard, rd8(rdram, kPakStartGuard) + 1);
        goto store;
    }
    if (!fresh(rdram, ctx, kStart)) goto store;
    if (rd8(rdram, kLeaveByte) != 0 && rd8(rdram, kMenuPage) == 3) {
        ctx->a0 = 0xFFFF;
        DEDARA_CALL_VRAM(0x801CBA96, kFeFlagsClear);
        ctx->a0 = fw(rdram, ctx, kPad) & 0xFFu;
        ctx->a1 = kSelectorSetups;
        DEDARA_CALL_VRAM(0x801CBA9E, kMenuSelectSetup);
        goto start_done;
    }
    // Cleared so that the next page entry does not go to the set-ups page by itself.
    wr8(rdram, kLeaveByte, 0);
    if (rd8(rdram, kMenuPage) == 4) {
        // START needs at least two named profiles to go on; with fewer, the page stays.
        if (profile_count(rdram) < 2) goto start_done;
        ctx->a0 = 0xFFFF;
        DEDARA_CALL_VRAM(0x801CBAA6, kFeFlagsClear);
        ctx->a0 = fw(rdram, ctx, kPad) & 0xFFu;
        ctx->a1 = kSelectorSetups;
        DEDARA_CALL_VRAM(0x801CBAAE, kMenuSelectSetup);
        goto start_done;
    }
    send_arguments(ctx, kSaveToEeprom);
    DEDARA_CALL_VRAM(0x801CBAB6, kMesgSend);
    ctx->a0 = 0;
    DEDARA_CALL_VRAM(0x801CBABE, kFeSetMode);
    ctx->a0 = 0x10;
    DEDARA_CALL_VRAM(0x801CBAC6, kFeFlagsSet);
    // Port 0 closes the manager; left set, it would make menu_page_enter show the Controller Pak
    // page again.
    wr8(rdram, kPakManagerPort, 0);
start_done:
    wr8(rdram, kDialogOpen, 0);
store:
    wr32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kPad), 0);
    // Stored last, after every fresh test of this call has compared against the old buttons.
    wr32(rdram, kFePadPrevious + 8 * fw(rdram, ctx, kPad) + 4, buttons(rdram, ctx));
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CB9BC, 4000, menu_pages_logic);

}  // namespace bmk::translated
