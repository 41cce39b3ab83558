#pragma once
// The character selection screen: `selection_state`, the bytes around it, and the routines
// that prepare the screen and act on one side of it. A side s is 0 (left) or 1 (right) and
// uses the first byte or word of every per-side pair.
#include <cstdint>

#include "dedara/context.h"
#include "translated/frontend/frontend_ram.h"

namespace bmk::translated {

namespace frontend::selection {

// `selection_state`, in the front end's work area (cleared at every entry).
inline constexpr uint32_t kMoveDelay = 0x802C8988u;        // s32 per side
inline constexpr uint32_t kScroll = 0x802C8990u;           // s32 per side, 70 per character
inline constexpr uint32_t kTargetItem = 0x802C8998u;       // s32 per side
inline constexpr uint32_t kRepeatTimer = 0x802C89A0u;      // f32 per side
inline constexpr uint32_t kRouletteState = 0x802C89A8u;    // byte per side
inline constexpr uint32_t kItemCount = 0x802C89AAu;        // byte
inline constexpr uint32_t kLift = 0x802C89B0u;             // s16 at + 4i + 2s
inline constexpr uint32_t kSpin = 0x802C89E0u;             // f32 at + 8i + 4s
inline constexpr uint32_t kCursorItem = 0x802C8A38u;       // byte per side
inline constexpr uint32_t kPanelClock = 0x802C8A54u;
inline constexpr uint32_t kPanelMark = 0x802C8A58u;
inline constexpr uint32_t kChangeStamp = 0x802C8A5Cu;
inline constexpr uint32_t kLockMask = 0x802C8A60u;         // bit 1 << s: side s confirmed
inline constexpr uint32_t kSeriesRowScroll = 0x802C8A62u;  // s16
inline constexpr uint32_t kSlideOffset = 0x802C8A64u;      // s16 per side
inline constexpr uint32_t kHurry = 0x802C8A68u;
inline constexpr uint32_t kTeamCount = 0x802C8A6Au;        // byte per side; +16 for a random team
inline constexpr uint32_t kTeamPickOrder = 0x802C8A70u;    // 11 bytes per side
inline constexpr uint32_t kSelector = 0x802C8A86u;         // stored selector; 16 << s: size phase
inline constexpr uint32_t kStreakSide = 0x802C8A87u;
inline constexpr uint32_t kButtonChoice = 0x802C8A8Au;     // [0] first confirmer's, [1] the other's
inline constexpr uint32_t kFirstConfirmer = 0x802C8A8Cu;   // 2 = none yet
inline constexpr uint32_t kAnnounceState = 0x802C8A8Du;
inline constexpr uint32_t kAnnounceCount1 = 0x802C8A8Eu;
inline constexpr uint32_t kCpuTeamAdjust = 0x802C8A8Fu;
inline constexpr uint32_t kPanelPulse = 0x802C8A90u;       // byte, pulsing 65-191 (the side panels)
inline constexpr uint32_t kPanelYShift = 0x802C8A92u;      // s16
inline constexpr uint32_t kPanelRecord = 0x802C8A94u;      // word per side
inline constexpr uint32_t kDeadline = 0x802C8A9Cu;         // frame counter value

inline constexpr uint32_t kItemSpacing = 70u;    // scroll units per character
inline constexpr uint32_t kTeamModeBit = 8u;     // of the stored selector
inline constexpr uint32_t kHiddenCharacter = 10u;

// Bytes around the record.
using mainloop::kSpecialMatchKind;
inline constexpr uint32_t kSeriesTemplate = 0x801F34B0u;   // 11 bytes of overlay data
inline constexpr uint32_t kRandomAfter = settings::kSettingValues + 0x0Au;  // 0x80127BBA
using settings::kSlotWins;   // byte per side
inline constexpr uint32_t kCarouselItemList = 0x801F2E00u;  // display list of a carousel character
inline constexpr uint32_t kOptionTable = 0x801F34BCu;      // per action: up option << 4 | down option
inline constexpr uint32_t kInputDelay = 0x802C8580u;       // frames since the front end began, to 40
inline constexpr uint32_t kLeaveByte = 0x802D3786u;        // 1: left with B, 0: with Z
inline constexpr uint32_t kExitFade = 0x801F352Cu;         // s16, 0-255: the exit's fade, the labels' too

}  // namespace frontend::selection

void menu_select_setup(uint8_t* rdram, DedaraContext* ctx);           // 0x801B4D50: a0 side, a1 selector
void series_reset(uint8_t* rdram, DedaraContext* ctx);                // 0x801B52A0
void series_shuffle(uint8_t* rdram, DedaraContext* ctx);              // 0x801B5354
void cursor_item_grade(uint8_t* rdram, DedaraContext* ctx);           // 0x801B52C4: a0 side; v0 0-3
void selection_confirm(uint8_t* rdram, DedaraContext* ctx);           // 0x801B5418: a0 side
void team_random_pick(uint8_t* rdram, DedaraContext* ctx);            // 0x801B553C: a0 side
void colour_choice_fix(uint8_t* rdram, DedaraContext* ctx);           // 0x801B5608: a0 side, a1 direction
void selection_random_character(uint8_t* rdram, DedaraContext* ctx);  // 0x801B64E4: a0 side
void selection_screen_logic(uint8_t* rdram, DedaraContext* ctx);  // 0x801B5750: a0 side, a2/a3 pad, sp+0x10 frame
void selection_announce(uint8_t* rdram, DedaraContext* ctx);      // 0x801BC780: a0 controller
void carousel_item_draw_p1(uint8_t* rdram, DedaraContext* ctx);  // 0x801B6600: element handler, side 0
void carousel_item_draw_p2(uint8_t* rdram, DedaraContext* ctx);  // 0x801B6D7C: element handler, side 1
void opponent_row_draw(uint8_t* rdram, DedaraContext* ctx);      // 0x801B74D8: element handler of a computer side
void selection_exit_tint_element(uint8_t* rdram, DedaraContext* ctx);  // 0x801BA918: a0 list word, a2 slot; v0 1
void selection_exit_lens_element(uint8_t* rdram, DedaraContext* ctx);  // 0x801BA9D0: a0 list word, a2 slot; v0 1
void two_digit_text(uint8_t* rdram, DedaraContext* ctx);              // 0x801B658C: a0 n; v0 text word
// a0 slot n (1-based), a1-a3 addresses of the x, y, z floats, sp+0x12 the slot count (halfword).
void func_801B772C(uint8_t* rdram, DedaraContext* ctx);                // 0x801B772C
void menu_labels_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801B7B88: a0 list pointer word, a1 matrices; v0 slots
void side_panel_draw_left(uint8_t* rdram, DedaraContext* ctx);   // 0x801B7DFC: element handler, side 0
void side_panel_draw_right(uint8_t* rdram, DedaraContext* ctx);  // 0x801B944C: element handler, side 1

}  // namespace bmk::translated
