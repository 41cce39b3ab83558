// Save commands 10 and 11: a port's progress bytes merged into its Controller Pak note (each
// stored value raised to the block's byte, never lowered) and the note written back.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace saves;
using namespace settings;
using namespace ram_access;

namespace {
// The note holds twelve 8-byte values from offset 0x10 of the image, each a high word followed by
// a low word.
constexpr uint32_t kNoteProgress = kSaveImage + 0x10u;
constexpr uint32_t kNoteProgressCount = 12;
constexpr uint32_t kReadingText = 0x80295608u;
constexpr uint32_t kUpdatedText = 0x80295618u;
constexpr uint32_t kCodeNoNote = 5, kCodeFull = 7;
}  // namespace

// Returns 1 in v0 only when the port's presence bit is clear. Every other way out returns 0,
// failed reads and writes included, so 0 does not mean that the note was updated.
void pak_progress_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CDC78, 0x801CDC7A, 0x801CDC82, 0x801CDC8A, 0x801CDC92, 0x801CDC9A, 0x801CDCA2, 0x801CDCAA,
                    0x801CDCB2, 0x801CDCBA, 0x801CDCC2, 0x801CDCCA);
    static constexpr int64_t kFrame = 0x20;
    static constexpr uint32_t kFile = 0x10, kPort = 0x14, kFrameRa = 0x1C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kPort), u32(ctx->a0));
    DEDARA_CALL(0x801CDC7A, kSaveDeviceProbe, save_device_probe);
    // Bit n stands for port n: port 2 tests 0x04.
    if ((rd8(rdram, kPakPresence) & (1u << rd32(rdram, FE_FRAME(kPort)))) == 0) {
        ctx->v0 = 1;
        goto done;
    }
    ctx->a0 = reg(FE_FRAME(kFile));
    ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
    DEDARA_CALL(0x801CDC82, kPakFileFind, pak_file_find);
    // With no note there is nothing to merge into, so settings_save runs for the port instead and
    // the merge is skipped.
    if (u32(ctx->v0) == kCodeNoNote) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kPort)));
        DEDARA_CALL(0x801CDC8A, kSettingsSave, settings_save);
        ctx->v0 = 0;
        goto done;
    }
    // Any other code goes to the error handler, then the find is tried once more. A second failure
    // ends the command with nothing read or written.
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
        DEDARA_CALL(0x801CDC92, kPakErrorHandle, pak_error_handle);
        ctx->a0 = reg(FE_FRAME(kFile));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
        DEDARA_CALL(0x801CDC9A, kPakFileFind, pak_file_find);
        if (u32(ctx->v0) == kCodeNoNote) {
            ctx->a0 = reg(rd32(rdram, FE_FRAME(kPort)));
            DEDARA_CALL(0x801CDCA2, kSettingsSave, settings_save);
            ctx->v0 = 0;
            goto done;
        }
        if (ctx->v0 != 0) {
            ctx->v0 = 0;
            goto done;
        }
    }
    wr32(rdram, kSaveMessage, kReadingText);
    // pak_file_find was given this slot's address; the read and the write take the word now in it.
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kFile)));
    ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
    DEDARA_CALL(0x801CDCAA, kPakFileRead, pak_file_read);
    if (ctx->v0 != 0) {
        ctx->v0 = 0;
        goto done;
    }
    for (uint32_t k = 0; k < kNoteProgressCount; ++k) {
        const uint32_t value = kNoteProgress + 8 * k;
        const uint32_t b = rd8(rdram, kProgressEntries + kProgressEntrySize * rd32(rdram, FE_FRAME(kPort)) + k);
        // A nonzero high word already exceeds any byte and is left alone. With b = 5, a stored 0:3
        // becomes 0:5 and a stored 0:9 stays.
        if (rd32(rdram, value) == 0 && rd32(rdram, value + 4) < b) {
            wr32(rdram, value, 0);
            wr32(rdram, value + 4, b);
        }
    }
    // Must stay between the merge and the write, since it works on the image the merge has just
    // changed.
    ctx->a0 = reg(kSaveImage);
    ctx->a1 = kSaveImageSize;
    DEDARA_CALL(0x801CDCB2, kSaveChecksWrite, save_checks_write);
    ctx->a0 = reg(rd32(rdram, FE_FRAME(kFile)));
    ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
    DEDARA_CALL(0x801CDCBA, kPakFileWrite, pak_file_write);
    // Code 7 skips the handler and the retry, as it has its own message below. Other failures get
    // one more write.
    if (ctx->v0 != 0 && u32(ctx->v0) != kCodeFull) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
        DEDARA_CALL(0x801CDCC2, kPakErrorHandle, pak_error_handle);
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kFile)));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kPort)));
        DEDARA_CALL(0x801CDCCA, kPakFileWrite, pak_file_write);
    }
    // Any code but 0 and 7 sets no new message here.
    if (ctx->v0 == 0) {
        wr32(rdram, kSaveMessage, kUpdatedText);
    } else if (u32(ctx->v0) == kCodeFull) {
        wr32(rdram, kSaveMessage, rd32(rdram, kPakFullTexts + 4 * rd32(rdram, FE_FRAME(kPort))));
    }
    ctx->v0 = 0;
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CDC78, 424, pak_progress_update);

}  // namespace bmk::translated
