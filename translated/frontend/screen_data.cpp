// The set-ups before a screen's first frame: the results screen's state with the name
// cursor on the end cell, and the presentation screen's arena scene with its camera data.
#include "frontend_kit.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/mainloop/loaders.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr uint32_t kResultsTune = 42;
// Both players' cursors start on this same cell.
constexpr uint32_t kCursorStartCol = 40, kCursorStartRow = 32;
constexpr uint32_t kTimerStart = 2560;
constexpr float kOrbitRadius = 50.0f;

// fe_load_screen_data's frame.
constexpr uint32_t kLoadFrame = 0x20;
// Entry and start frame are kept here because they are used after calls that may change the
// registers.
constexpr uint32_t kEntry = 0x10, kStartFrame = 0x14, kLoadRa = 0x18;

}  // namespace

// Prepares the results screen for both players. A nonzero low byte in a0 also starts the tune;
// with zero the current music is left alone.
void fe_screen_state_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0B10, 0x801C0B12);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    // All bits set, so no page from 0 upwards counts as the current one yet.
    wr32(rdram, kRecordsPage, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < 2; ++i) {
        wr8(rdram, kNameLetterPos + i, 0);
        wr32(rdram, kNameCursorCol + 4 * i, kCursorStartCol);
        wr32(rdram, kNameCursorRow + 4 * i, kCursorStartRow);
        // Copies the four bytes of a name as one word, so each player starts with the name used
        // last.
        wr32(rdram, kEntryName + 4 * i, rd32(rdram, settings::kLastEntryNames + 4 * i));
    }
    wr32(rdram, kRecordsPageDeadline, 0);
    wr32(rdram, kWinnerWaitTimer, kTimerStart);
    wr32(rdram, kNameEntryTimer, kTimerStart);
    // a0 can still be read directly here, as no call has been made since entry.
    if ((u32(ctx->a0) & 0xFFu) != 0) {
        ctx->a0 = kResultsTune;
        DEDARA_CALL(0x801C0B12, kFeMusicChange, fe_music_change);
    }
    for (uint32_t k = 0; k < 3; ++k) wr32(rdram, kFeFillRed + 4 * k, 0);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// Loads the scene of one entry and fills the presentation's state. a0 is the entry, cut to a byte,
// and a1 the start frame. The entry selects rows in several tables without a range check, so it
// must be one that they all hold.
void fe_load_screen_data(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C321C, 0x801C321E, 0x801C3226, 0x801C322E, 0x801C3236, 0x801C323E);
    ctx->sp -= kLoadFrame;
    wr32(rdram, FE_FRAME(kLoadRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kEntry), u32(ctx->a0) & 0xFFu);
    wr32(rdram, FE_FRAME(kStartFrame), u32(ctx->a1));
    wr8(rdram, kPresentationEntry, u32(ctx->a0) & 0xFFu);
    ctx->a0 = 1;
    // Blanks the picture before the loads below replace the scene's data.
    DEDARA_CALL_VRAM(0x801C321E, kViBlack);
    DEDARA_CALL_VRAM(0x801C3226, kViewSetup);
    wr8(rdram, kSceneNumber, rd32(rdram, FE_FRAME(kEntry)));
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kEntry)));
    DEDARA_CALL(0x801C322E, kCompressedAssetLoad, compressed_asset_load);
    wr32(rdram, kCameraMoveTimer, 0);
    // Each entry has its own set-up routine, called through the table once its compressed asset
    // has been loaded.
    ctx->t9 = reg(rd32(rdram, mainloop::kSceneSetupTable + 4 * rd32(rdram, FE_FRAME(kEntry))));
    DEDARA_CALL_INDIRECT(0x801C3236, ctx->t9);
    DEDARA_CALL_VRAM(0x801C323E, kLoadSegment);
    {
        const uint32_t e = rd32(rdram, FE_FRAME(kEntry));
        // Four words for each entry: entry 2 starts at byte 32.
        for (uint32_t k = 0; k < 4; ++k) {
            wr32(rdram, kPresentationAngles + 4 * k, rd32(rdram, kEntryAngleTable + 16 * e + 4 * k));
        }
        // Twelve words for each entry: entry 2 starts at byte 96.
        for (uint32_t k = 0; k < 12; ++k) {
            wr32(rdram, kPresentationPath + 4 * k, rd32(rdram, kEntryPathTable + 48 * e + 4 * k));
        }
        // A character's name chain is its page table: the table's first word is page 0, and
        // page 0's first word its title, the character's name.
        wr32(rdram, kPresentationPageTable, rd32(rdram, settings::kCharacterNameChains + 4 * e));
        wr32(rdram, kPresentationStartFrame, rd32(rdram, FE_FRAME(kStartFrame)));
    }
    // The counter, page, offset and leave request are cleared after the loading, so the new
    // presentation begins on its first page with no request to leave.
    wr8(rdram, kPresentationLeaveCounter, 0);
    wr32(rdram, kPresentationOrbitRadius, float_bits(kOrbitRadius));
    wr8(rdram, kPresentationReady, 2);
    wr32(rdram, kPresentationPageIndex, 0);
    wr8(rdram, kPresentationLeaveRequest, 0);
    wr32(rdram, kPresentationElementOffset, 0);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kLoadRa)));
    ctx->sp += kLoadFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C0B10, dedara::kSizeToNext, fe_screen_state_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C321C, dedara::kSizeToNext, fe_load_screen_data);

}  // namespace bmk::translated
