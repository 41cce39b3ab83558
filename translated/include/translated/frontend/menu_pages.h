#pragma once
// The menu pages screen (options, load and save, button set-ups, profiles, Controller Pak
// manager): its state bytes in the front end's working RAM, the page entry and the button
// number of an input word.
#include <cstdint>

#include "dedara/context.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/selection.h"

namespace bmk::translated {

// a0 the page (low 8 bits): switches the screen to it (page 5 while the Pak manager is open,
// page 3 when opened from the selection screen).
void menu_page_enter(uint8_t* rdram, DedaraContext* ctx);  // 0x801C8CA0
// a0 the display-list pointer word, a1 the front end's frame record: one frame of the
// screen; writes the tier bytes the logic reads later in the frame.
void menu_pages_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801CAAD0
// a0 the controller index, a2:a3 its buttons: one controller's input step of the screen.
void menu_pages_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801CB9BC
// a1 the low word of an input word: v0 1-8 for exactly one of C-right, C-left, C-down, C-up,
// R, L, B, A; 0 otherwise. The further entries are the cases of its jump table.
void func_801C8968(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A14(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A20(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A2C(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A38(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A44(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A50(uint8_t* rdram, DedaraContext* ctx);
void func_801C8968_801C8A5C(uint8_t* rdram, DedaraContext* ctx);

// The panels of pages 3 and 4 and the dialog: a0 the display-list pointer word, a1 the
// front end's frame record.
void player_setups_panel_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801C90C8
void choice_dialog_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801CA090
void profiles_panel_draw(uint8_t* rdram, DedaraContext* ctx);       // 0x801CA654
// a0 profile, a1 mode (2 wins and losses, 1 wins, 0 losses): v0 the label's text.
void fe_number_label(uint8_t* rdram, DedaraContext* ctx);           // 0x801CA540

namespace menu_pages {
inline constexpr uint32_t kPlayerSetupsPanelDraw = 0x801C90C8u;
inline constexpr uint32_t kChoiceDialogDraw = 0x801CA090u;
inline constexpr uint32_t kFeNumberLabel = 0x801CA540u;
inline constexpr uint32_t kProfilesPanelDraw = 0x801CA654u;
// Page tables of the overlay's data.
inline constexpr uint32_t kPageItemLists = 0x802925E8u;     // a word per page: its item list
inline constexpr uint32_t kPageRowStarts = 0x80292600u;     // a float per page: y of its first row
inline constexpr uint32_t kSettingValueTexts = 0x8029251Cu; // a text address per setting value
// `menu_pages_state`.
inline constexpr uint32_t kListScroll = 0x802D3778u;        // float
inline constexpr uint32_t kMenuCursor = 0x802D377Cu;        // `menu_cursor`
inline constexpr uint32_t kLayoutRow = 0x802D377Eu;         // `layout_row`, one byte per controller
inline constexpr uint32_t kMenuPage = 0x802D3780u;          // `menu_page`
inline constexpr uint32_t kNameCharPos = 0x802D3781u;       // `name_char_pos`
inline constexpr uint32_t kLastLetter = 0x802D3782u;        // `last_letter`
inline constexpr uint32_t kLetterRepeatTimer = 0x802D3784u; // `letter_repeat_timer`, one per controller
// The selection screen's flag: 1 when it opened the pages on the players' set-ups.
using frontend::selection::kLeaveByte;
inline constexpr uint32_t kDialogOpen = 0x802D3787u;
inline constexpr uint32_t kDialogChoice = 0x802D3788u;      // `dialog_choice`
inline constexpr uint32_t kDialogScales = 0x802D3790u;      // two floats
inline constexpr uint32_t kPakDeleteArmed = 0x802D3798u;    // `pak_delete_armed`
inline constexpr uint32_t kPakStartGuard = 0x802D3799u;     // `pak_start_guard`
inline constexpr uint32_t kLockedSoundPending = 0x802D379Au;  // `locked_sound_pending`
inline constexpr uint32_t kCursorTier = 0x802922F4u;        // signed byte, written by the drawer
inline constexpr uint32_t kNextRowTier = 0x802922F8u;       // signed byte, written by the drawer
// Overlay data the entry sets.
inline constexpr uint32_t kMenuDataWord = 0x802924FCu;
inline constexpr uint32_t kMenuDataFromSelection = 0x80295250u;
inline constexpr uint32_t kMenuDataDefault = 0x8029526Cu;
inline constexpr uint32_t kPakPageItemCount = 0x80292345u;  // page 5's item count
inline constexpr uint32_t kPakPageItemList = 0x802925FCu;   // page 5's item list
// The note list of the Pak manager's page (the buffer the particle effect's set-up also uses).
using frontend::kStagingBuffer;
inline constexpr uint32_t kScreenWord = 0x802C9DE4u;        // reset to 480 by the screens' set-ups
inline constexpr uint32_t kMenuTune = 40;
inline constexpr uint32_t kPakPage = 5;
}  // namespace menu_pages

}  // namespace bmk::translated
