// The game's note on the Controller Pak of port 0 or 1: found, created, read and written
// whole from the Pak file image, each step tried twice with the error handler between, the
// image's check bytes verified after a load, and the messages and sound of a save.
#include "dedara/kit.h"
#include "dedara/pak.h"
#include "frontend_kit.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace saves;
using namespace ram_access;

namespace {

// Four small wrappers load the note's names, the save image and a port's file system record into
// the argument registers and stack words of the osPfs calls, and pak_load and pak_save run them in
// sequence. Both first want the port's bit in kPakPresence, then find the note, whose number lands
// in a frame slot that the later steps read. A load ends with the check of the image in
// kSaveImage; a save creates a missing note before it writes. The outcome goes back in v0, with 0
// for success, while kSaveMessage holds the text that pak_message_tick times.
constexpr uint32_t kOsPfsFindFile = 0x800344D0u;
constexpr uint32_t kOsPfsReadWriteFile = 0x800351C0u;
constexpr uint32_t kOsPfsAllocateFile = 0x80035530u;
constexpr uint32_t kCompanyCode = 0x3031u;      // "01"
constexpr uint32_t kGameCode = 0x424D4B58u;     // "BMKX"
constexpr uint32_t kNoteName = 0x802926E4u;
constexpr uint32_t kNoteExtension = 0x802926E0u;
constexpr uint32_t kLookingText = 0x80295588u;
constexpr uint32_t kNoNoteText = 0x80295598u;
constexpr uint32_t kWritingText = 0x802955F4u;
constexpr uint32_t kWrittenText = 0x802955FCu;
constexpr uint32_t kPakSavedSound = 266;
constexpr uint32_t kCodeNoNote = 5, kCodeFull = 7;

uint32_t pfs_record(uint32_t port) { return kPakPfsRecords + kPakPfsRecordSize * port; }

// The primitives' frame: the outgoing stack words, the return address.
constexpr int64_t kCallFrame = 0x20;
// Under the o32 calling convention the first 16 bytes belong to the four register arguments, so a
// fifth argument goes to 0x10, a sixth to 0x14 and a seventh to 0x18. The allocation needs all
// three, which leaves 0x1C for the return address.
constexpr uint32_t kCallFrameRa = 0x1C;

// pak_load and pak_save: the file number, the port and the code outlast every call.
constexpr int64_t kFrame = 0x30;
constexpr uint32_t kFileNumber = 0x20, kPort = 0x24, kCode = 0x28, kFrameRa = 0x2C;

// Both helpers reach the frame through the current stack pointer, so they belong between the lines
// that lower and restore it.
uint32_t local(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_local(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

}  // namespace

// Takes in a0 the address that receives the file number and in a1 the port; v0 is the library's
// code, passed on unchanged.
void pak_file_find(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD3A4, 0x801CD3A6);
    ctx->sp -= kCallFrame;
    wr32(rdram, FE_FRAME(kCallFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x10), kNoteExtension);
    wr32(rdram, FE_FRAME(0x14), u32(ctx->a0));
    // The incoming a0 is already in its stack word here, and the port has to be used before the
    // company code replaces it in a1.
    ctx->a0 = reg(pfs_record(u32(ctx->a1)));
    ctx->a1 = kCompanyCode;
    ctx->a2 = reg(kGameCode);
    ctx->a3 = reg(kNoteName);
    DEDARA_CALL(0x801CD3A6, kOsPfsFindFile, dedara::osPfsFindFile_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCallFrameRa)));
    ctx->sp += kCallFrame;
}

// Reads note a0 on port a1 from offset 0 into kSaveImage; the zero in a2 selects reading, where
// pak_file_write passes 1.
void pak_file_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD590, 0x801CD592);
    ctx->sp -= kCallFrame;
    wr32(rdram, FE_FRAME(kCallFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x10), kSaveImageSize);
    wr32(rdram, FE_FRAME(0x14), kSaveImage);
    ctx->a2 = 0;
    ctx->a3 = 0;
    {
        // The file number and the port arrive in the opposite order to the library's, so the
        // number is held aside while a0 becomes the record's address.
        const uint32_t file = u32(ctx->a0);
        ctx->a0 = reg(pfs_record(u32(ctx->a1)));
        ctx->a1 = reg(file);
    }
    DEDARA_CALL(0x801CD592, kOsPfsReadWriteFile, dedara::osPfsReadWriteFile_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCallFrameRa)));
    ctx->sp += kCallFrame;
}

// Takes the same arguments as pak_file_find and also stores the note's number through a0, so
// pak_save can go on to the write as if the note had been found.
void pak_file_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD5F8, 0x801CD5FA);
    ctx->sp -= kCallFrame;
    wr32(rdram, FE_FRAME(kCallFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x10), kNoteExtension);
    wr32(rdram, FE_FRAME(0x14), kSaveImageSize);
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    ctx->a0 = reg(pfs_record(u32(ctx->a1)));
    ctx->a1 = kCompanyCode;
    ctx->a2 = reg(kGameCode);
    ctx->a3 = reg(kNoteName);
    DEDARA_CALL(0x801CD5FA, kOsPfsAllocateFile, dedara::osPfsAllocateFile_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCallFrameRa)));
    ctx->sp += kCallFrame;
}

// Does not look the note up: a0 must be a number that pak_file_find or pak_file_alloc stored for
// the same port.
void pak_file_write(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD66C, 0x801CD66E);
    ctx->sp -= kCallFrame;
    wr32(rdram, FE_FRAME(kCallFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x10), kSaveImageSize);
    wr32(rdram, FE_FRAME(0x14), kSaveImage);
    ctx->a2 = 1;
    ctx->a3 = 0;
    {
        const uint32_t file = u32(ctx->a0);
        ctx->a0 = reg(pfs_record(u32(ctx->a1)));
        ctx->a1 = reg(file);
    }
    DEDARA_CALL(0x801CD66E, kOsPfsReadWriteFile, dedara::osPfsReadWriteFile_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kCallFrameRa)));
    ctx->sp += kCallFrame;
}

// Returns 0 once the image has passed its checks, 1 for a missing Pak or failed checks, and
// otherwise the code of the find or read that ended the load.
void pak_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD6D4, 0x801CD6D6, 0x801CD6DE, 0x801CD6E6, 0x801CD6EE, 0x801CD6F6, 0x801CD6FE, 0x801CD706,
                    0x801CD70E);
    ctx->sp -= kFrame;
    set_local(rdram, ctx, kFrameRa, u32(ctx->ra));
    set_local(rdram, ctx, kPort, u32(ctx->a0));
    // The bit dates from the last probe, so a Pak put in since then would look absent. A clear bit
    // therefore leads to one new probe and a second look before the load gives up.
    if ((rd8(rdram, kPakPresence) & (1u << local(rdram, ctx, kPort))) == 0) {
        DEDARA_CALL_VRAM(0x801CD6D6, kSaveDeviceProbe);
        if ((rd8(rdram, kPakPresence) & (1u << local(rdram, ctx, kPort))) == 0) {
            ctx->v0 = 1;
            goto done;
        }
    }
    wr32(rdram, kSaveMessage, kLookingText);
    ctx->a0 = reg(FE_FRAME(kFileNumber));
    ctx->a1 = reg(local(rdram, ctx, kPort));
    DEDARA_CALL(0x801CD6DE, kPakFileFind, pak_file_find);
    // An absent note is an answer, not a fault to retry, so the handler is bypassed; v0 still
    // holds 5 for the caller.
    if (u32(ctx->v0) == kCodeNoNote) {
        wr32(rdram, kSaveMessage, kNoNoteText);
        goto done;
    }
    // The handler's own result is dropped: the second find decides, and its code is what the
    // caller gets if it fails too.
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL_VRAM(0x801CD6E6, kPakErrorHandle);
        ctx->a0 = reg(FE_FRAME(kFileNumber));
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CD6EE, kPakFileFind, pak_file_find);
        if (ctx->v0 != 0) goto done;
    }
    ctx->a0 = reg(local(rdram, ctx, kFileNumber));
    ctx->a1 = reg(local(rdram, ctx, kPort));
    DEDARA_CALL(0x801CD6F6, kPakFileRead, pak_file_read);
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL_VRAM(0x801CD6FE, kPakErrorHandle);
        ctx->a0 = reg(local(rdram, ctx, kFileNumber));
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CD706, kPakFileRead, pak_file_read);
        if (ctx->v0 != 0) goto done;
    }
    ctx->a0 = reg(kSaveImage);
    ctx->a1 = kSaveImageSize;
    DEDARA_CALL(0x801CD70E, kSaveChecksVerify, save_checks_verify);
    // kSaveImage has been overwritten by this point even when the checks fail, so a caller must go
    // by v0 before using it.
    ctx->v0 = ctx->v0 != 0 ? 1 : 0;
done:
    ctx->ra = reg(local(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

// Returns 0 after a completed write, 1 for a missing Pak, and otherwise the code left by the step
// that failed twice.
void pak_save(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CD9A4, 0x801CD9A6, 0x801CD9AE, 0x801CD9B6, 0x801CD9BE, 0x801CD9C6, 0x801CD9CE, 0x801CD9D6,
                    0x801CD9DE, 0x801CD9E6, 0x801CD9EE, 0x801CD9F6);
    ctx->sp -= kFrame;
    set_local(rdram, ctx, kFrameRa, u32(ctx->ra));
    set_local(rdram, ctx, kPort, u32(ctx->a0));
    if ((rd8(rdram, kPakPresence) & (1u << local(rdram, ctx, kPort))) == 0) {
        DEDARA_CALL_VRAM(0x801CD9A6, kSaveDeviceProbe);
        if ((rd8(rdram, kPakPresence) & (1u << local(rdram, ctx, kPort))) == 0) {
            ctx->v0 = 1;
            goto done;
        }
    }
    ctx->a0 = reg(FE_FRAME(kFileNumber));
    ctx->a1 = reg(local(rdram, ctx, kPort));
    DEDARA_CALL(0x801CD9AE, kPakFileFind, pak_file_find);
    // An existing note is overwritten in place, and the file number from the find is already in
    // the frame slot that the write reads.
    if (ctx->v0 == 0) goto write;
    if (u32(ctx->v0) != kCodeNoNote) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL_VRAM(0x801CD9B6, kPakErrorHandle);
        ctx->a0 = reg(FE_FRAME(kFileNumber));
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CD9BE, kPakFileFind, pak_file_find);
        if (ctx->v0 == 0) goto write;
        // Creating a note takes a definite report that it is absent. Another code after the retry
        // ends the save, so a Pak that could not be searched is not given a new note.
        if (u32(ctx->v0) != kCodeNoNote) goto failed;
    }
    ctx->a0 = reg(FE_FRAME(kFileNumber));
    ctx->a1 = reg(local(rdram, ctx, kPort));
    DEDARA_CALL(0x801CD9C6, kPakFileAlloc, pak_file_alloc);
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL_VRAM(0x801CD9CE, kPakErrorHandle);
        ctx->a0 = reg(FE_FRAME(kFileNumber));
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CD9D6, kPakFileAlloc, pak_file_alloc);
        if (ctx->v0 != 0) goto failed;
    }
write:
    wr32(rdram, kSaveMessage, kWritingText);
    ctx->a0 = reg(local(rdram, ctx, kFileNumber));
    ctx->a1 = reg(local(rdram, ctx, kPort));
    DEDARA_CALL(0x801CD9DE, kPakFileWrite, pak_file_write);
    if (ctx->v0 != 0) {
        // The text for a full Pak depends on the port and comes from a table of pointers: port 1
        // uses the word at kPakFullTexts + 4. The write is repeated once after either branch.
        if (u32(ctx->v0) == kCodeFull) {
            wr32(rdram, kSaveMessage, rd32(rdram, kPakFullTexts + 4 * local(rdram, ctx, kPort)));
        } else {
            ctx->a0 = ctx->v0;
            ctx->a1 = reg(local(rdram, ctx, kPort));
            DEDARA_CALL_VRAM(0x801CD9E6, kPakErrorHandle);
        }
        ctx->a0 = reg(local(rdram, ctx, kFileNumber));
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CD9EE, kPakFileWrite, pak_file_write);
        if (ctx->v0 != 0) goto failed;
    }
    wr32(rdram, kSaveMessage, kWrittenText);
    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
    ctx->a1 = kPakSavedSound;
    ctx->a2 = reg(kResultsSoundRef);
    DEDARA_CALL_VRAM(0x801CD9F6, mainloop::callee::kSoundPlay);
    // The sound call may leave its own value in v0, so success has to be set after it.
    ctx->v0 = 0;
    goto done;
failed:
    // The jumps to this label come with a nonzero v0, which stays the return value. Code 7 raises
    // kPakFullFlag whether it came from the allocation or the write; for other codes the message
    // already set stays.
    if (u32(ctx->v0) == kCodeFull) {
        wr32(rdram, kSaveMessage, rd32(rdram, kPakFullTexts + 4 * local(rdram, ctx, kPort)));
        wr8(rdram, kPakFullFlag, 1);
    }
done:
    ctx->ra = reg(local(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

// The number is the routine's length in bytes: 0x801CD3A4 + 108 is 0x801CD410, where
// pak_error_handle begins.
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD3A4, 108, pak_file_find);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD590, 104, pak_file_read);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD5F8, 116, pak_file_alloc);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD66C, 104, pak_file_write);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD6D4, 284, pak_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CD9A4, 424, pak_save);

}  // namespace bmk::translated
