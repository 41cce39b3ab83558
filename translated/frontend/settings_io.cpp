// Loading the settings block from the EEPROM image and the Controller Pak notes of ports 0
// and 1, and saving it to the EEPROM or to one port's note.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/hooks/hook_services.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace saves;
using namespace ram_access;

namespace {

// Each value takes eight bytes with the high word first, so value k's low word lies at 8k + 4, and
// only the low byte of that word carries a progress byte.
constexpr uint32_t kPakNoteProgress = kSaveImage + 0x10u;  // twelve 64-bit values
constexpr uint32_t kPakNoteProgressCount = 12;
constexpr uint32_t kSaveImageFormat = 2;
// A stored tier above this loads as 0 and is not lowered to 6: an image byte of 7 gives tier 0.
constexpr uint32_t kHighestTier = 6;
constexpr uint32_t kPortZeroLoadedText = 0x802955B8u;
constexpr uint32_t kPortOneLoadedText = 0x802955D4u;

// The MIPS calling convention leaves a frame's first 16 bytes to the callees, so the save target
// sits at 0x10; the return address takes the last word, 0x1C.
constexpr int64_t kFrame = 0x20;
constexpr uint32_t kTarget = 0x10, kResult = 0x14;
constexpr uint32_t kFrameRa = 0x1C;

void frame_open(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
}
void frame_close(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Bytes 0-11 of port p's progress entry from the note just read.
void progress_from_note(uint8_t* rdram, uint32_t port) {
    // Valid only after kPakLoad has returned 0. For k = 3 the word read is at kPakNoteProgress +
    // 28.
    for (uint32_t k = 0; k < kPakNoteProgressCount; ++k) {
        wr8(rdram, kProgressEntries + kProgressEntrySize * port + k, rd32(rdram, kPakNoteProgress + 8 * k + 4) & 0xFFu);
    }
}

}  // namespace

// Leaves v0 = 1 when the EEPROM read or the validation fails, else 0. A port 0 note that does not
// load is no failure, because the EEPROM settings already stand by then.
void settings_load(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the entry registered below; the others are the first arguments of the
    // calls, in order, so list and calls change together.
    DEDARA_PROLOGUE(0x801CD7F0, 0x801CD7F2, 0x801CD7FA, 0x801CD802, 0x801CD80A, 0x801CD812, 0x801CD81A,
                    0x801CD822, 0x801CD82A, 0x801CD832, 0x801CD83A, 0x801CD842);
    frame_open(rdram, ctx);
    ctx->a0 = reg(kEepromImage);
    DEDARA_CALL(0x801CD7F2, kEepromSaveRead, eeprom_save_read);
    if (ctx->v0 != 0) {
        ctx->v0 = 1;
        frame_close(rdram, ctx);
        return;
    }
    {
        const uint32_t t = rd8(rdram, kImageOptionsTier);
        wr8(rdram, kOptionsTier, t > kHighestTier ? 0u : t);
    }
    hooks::hook_services().remember_options_tier(rdram, ctx);
    ctx->a0 = reg(kEepromImage);
    DEDARA_CALL(0x801CD7FA, kSetupTableUnpack, setup_table_unpack);
    DEDARA_CALL(0x801CD802, kUnlockLevelUpdate, unlock_level_update);
    DEDARA_CALL(0x801CD80A, kSettingsValidate, settings_validate);
    // A failed validation leaves before the record names, profiles and ratings are unpacked, and
    // the Controller Pak is not tried.
    if (ctx->v0 != 0) {
        ctx->v0 = 1;
        frame_close(rdram, ctx);
        return;
    }
    ctx->a0 = reg(kImageRecordNames);
    DEDARA_CALL(0x801CD812, kRecordsNamesDecode, records_names_decode);
    ctx->a0 = reg(kImageProfiles);
    DEDARA_CALL(0x801CD81A, kProfilesUnpack, profiles_unpack);
    ctx->a0 = reg(kImageProgressRatings);
    DEDARA_CALL(0x801CD822, kProgressRatingsUnpack, progress_ratings_unpack);
    ctx->a0 = 0;
    DEDARA_CALL_VRAM(0x801CD82A, kPakLoad);
    if (ctx->v0 != 0) {
        // The first update ran before the profiles and ratings were unpacked, so the level is
        // worked out once more on both ways out.
        DEDARA_CALL(0x801CD832, kUnlockLevelUpdate, unlock_level_update);
        ctx->v0 = 0;
        frame_close(rdram, ctx);
        return;
    }
    wr32(rdram, kSaveMessage, kPortZeroLoadedText);
    // Comes after the EEPROM unpacking, so the note's twelve bytes replace what port 0's entry
    // held.
    progress_from_note(rdram, 0);
    ctx->a0 = reg(kEepromImage);
    ctx->a1 = 0;
    DEDARA_CALL(0x801CD83A, kSettingsBytesUnpack, settings_bytes_unpack);
    DEDARA_CALL(0x801CD842, kUnlockLevelUpdate, unlock_level_update);
    ctx->v0 = 0;
    frame_close(rdram, ctx);
}

// Handles port 1 alone. When the note does not load, v0 still holds kPakLoad's non-zero code and
// nothing else has been changed here; after a load, v0 is not set.
void settings_load_pak(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD914, 0x801CD916, 0x801CD91E, 0x801CD926);
    frame_open(rdram, ctx);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801CD916, kPakLoad);
    if (ctx->v0 != 0) {
        frame_close(rdram, ctx);
        return;
    }
    wr32(rdram, kSaveMessage, kPortOneLoadedText);
    progress_from_note(rdram, 1);
    ctx->a0 = reg(kEepromImage);
    ctx->a1 = 1;
    DEDARA_CALL(0x801CD91E, kSettingsBytesUnpack, settings_bytes_unpack);
    DEDARA_CALL(0x801CD926, kUnlockLevelUpdate, unlock_level_update);
    frame_close(rdram, ctx);
}

// The result is the target's outcome: `pak_save`'s code for a port, 1 when no EEPROM took
// the image, else 0.
void settings_save(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CDB4C, 0x801CDB4E, 0x801CDB56, 0x801CDB5E, 0x801CDB66, 0x801CDB6E, 0x801CDB76,
                    0x801CDB7E, 0x801CDB86, 0x801CDB8E);
    frame_open(rdram, ctx);
    // A negative target means the EEPROM, 0 or more a port. It is kept in the frame and read again
    // after the calls, since a0 is reused for their arguments.
    wr32(rdram, FE_FRAME(kTarget), u32(ctx->a0));
    wr8(rdram, kSaveImage, kSaveImageFormat);
    wr32(rdram, kSaveImage + 0xC, 0);
    wr32(rdram, kSaveImage + 0x8, 0);
    {
        const int32_t target = rd32s(rdram, FE_FRAME(kTarget));
        if (target >= 0) {
            // Copied before the unlock and validation calls, so the note gets the progress bytes
            // as they stood on entry. An EEPROM save skips this and leaves the twelve values
            // alone.
            for (uint32_t k = 0; k < kPakNoteProgressCount; ++k) {
                wr32(rdram, kPakNoteProgress + 8 * k, 0);
                wr32(rdram, kPakNoteProgress + 8 * k + 4,
                     rd8(rdram, kProgressEntries + kProgressEntrySize * static_cast<uint32_t>(target) + k));
            }
        }
    }
    DEDARA_CALL(0x801CDB4E, kUnlockLevelUpdate, unlock_level_update);
    DEDARA_CALL(0x801CDB56, kSettingsValidate, settings_validate);
    ctx->a0 = reg(kImageRecordNames);
    DEDARA_CALL(0x801CDB5E, kRecordsNamesEncode, records_names_encode);
    ctx->a0 = reg(kEepromImage);
    DEDARA_CALL(0x801CDB66, kSetupTablePack, setup_table_pack);
    // The tier travels in r9: the hook gets it there and may replace it, and the image takes
    // whatever r9 holds afterwards. The options byte in use is not rewritten.
    ctx->r9 = reg(rd8(rdram, kOptionsTier));
    hooks::hook_services().save_earned_tier(rdram, ctx);
    wr8(rdram, kImageOptionsTier, u32(ctx->r9) & 0xFFu);
    ctx->a0 = reg(kImageProgressRatings);
    DEDARA_CALL(0x801CDB6E, kProgressRatingsPack, progress_ratings_pack);
    ctx->a0 = reg(kImageProfiles);
    DEDARA_CALL(0x801CDB76, kProfilesPack, profiles_pack);
    // The packing above is the same for both targets; only the destination differs from here on.
    if (rd32s(rdram, FE_FRAME(kTarget)) < 0) {
        ctx->a0 = reg(kEepromImage);
        DEDARA_CALL(0x801CDB7E, kEepromSaveWrite, eeprom_save_write);
        // Replaces whatever v0 the write left: a kind of 0 gives 1, other kinds give 0.
        ctx->v0 = rd8(rdram, kEepromKind) == 0 ? 1 : 0;
    } else {
        ctx->a0 = reg(kSaveImage);
        ctx->a1 = kSaveImageSize;
        // Has to follow the last change to the save image and precede kPakSave, whose v0 then
        // becomes the result.
        DEDARA_CALL(0x801CDB86, kSaveChecksWrite, save_checks_write);
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kTarget)));
        DEDARA_CALL_VRAM(0x801CDB8E, kPakSave);
    }
    frame_close(rdram, ctx);
}

// The sizes are in bytes: 292 is 0x124, which from 0x801CD7F0 ends exactly at settings_load_pak's
// 0x801CD914.
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD7F0, 292, settings_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD914, 144, settings_load_pak);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CDB4C, 300, settings_save);

}  // namespace bmk::translated
