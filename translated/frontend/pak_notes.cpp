// The Controller Pak manager's work on the save thread: the list of a Pak's notes as text
// lines, deleting a note, and the Pak's free pages.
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

// These routines read and change a Pak's directory through the file system record of its port.
// pak_notes_list probes the devices, refreshes the free page count, then turns the note slots into
// text lines in the buffer that kSaveStatusArea points to, and publishes their number in
// kPakNoteCount. pak_note_delete takes a slot number and a port, and neither routine calls the
// other, so a list built earlier still shows a deleted note until it is built again. Values needed
// after a call are kept in the emulated stack frame.
constexpr uint32_t kPfsFileState = 0x80035DB0u;
constexpr uint32_t kOsPfsDeleteFile = 0x80036060u;
constexpr uint32_t kPfsFreeBytes = 0x8003C630u;
constexpr uint32_t kPakEmptySlotText = 0x8029562Cu;  // `pak_empty_slot_text`
constexpr uint32_t kNoteDeletedSound = 266;
constexpr uint32_t kMaxListedNotes = 16;
constexpr uint32_t kLineBytes = 30;
constexpr uint32_t kLayoutCode = 106;

uint32_t pfs_record(uint32_t port) { return kPakPfsRecords + kPakPfsRecordSize * port; }

// pak_notes_list's frame.
constexpr int64_t kListFrame = 0x50;
// The calls made from this frame pass no stack words, so the 32-byte note state can begin at 0x10;
// it ends where kMaxNotes starts.
constexpr uint32_t kState = 0x10, kMaxNotes = 0x30, kNotesInUse = 0x34, kPort = 0x38, kBuffer = 0x3C, kLine = 0x40,
                   kSlot = 0x44, kCount = 0x48, kListRa = 0x4C;
uint32_t local(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void set_local(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// Reads and writes pak_notes_list's frame, so it works only while that frame is current. It leaves
// the library's code in v0.
void note_count(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(pfs_record(local(rdram, ctx, kPort)));
    ctx->a1 = reg(FE_FRAME(kMaxNotes));
    ctx->a2 = reg(FE_FRAME(kNotesInUse));
    dedara::pfs_file_count_dedara(rdram, ctx);  // answers at once
}

}  // namespace

// The buffer holds 16 pointers at 0, 16 more words at 64 and the text lines from 128. Pointer i
// leads to word i of the second table, which in turn points to the text, so a reader follows two
// steps. Sixteen full lines of 30 bytes end at 128 + 480 = 608.
void pak_notes_list(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE29C, 0x801CE29E, 0x801CE2A6, 0x801CE2AE, 0x801CE2B6, 0x801CE2BE, 0x801CE2C6, 0x801CE2CE);
    ctx->sp -= kListFrame;
    set_local(rdram, ctx, kListRa, u32(ctx->ra));
    set_local(rdram, ctx, kPort, u32(ctx->a0));
    set_local(rdram, ctx, kBuffer, rd32(rdram, kSaveStatusArea));
    // The list is emptied before the first call that can fail, so the early exits leave a count of
    // 0 and not the lines of an earlier Pak.
    wr8(rdram, kPakNoteCount, 0);
    wr32(rdram, local(rdram, ctx, kBuffer), 0);
    DEDARA_CALL(0x801CE29E, kSaveDeviceProbe, save_device_probe);
    if (ctx->v0 != 0) goto done;
    ctx->a0 = reg(local(rdram, ctx, kPort));
    // The result is not tested: when the free space cannot be read, the old page count stays and
    // the listing goes on.
    DEDARA_CALL(0x801CE2A6, kPakFreePagesGet, pak_free_pages_get);
    note_count(rdram, ctx);
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kPort));
        DEDARA_CALL(0x801CE2AE, kPakErrorHandle, pak_error_handle);
        note_count(rdram, ctx);
        if (ctx->v0 != 0) goto done;
    }
    {
        // The block ends the scope of max before the done label; without it, the earlier jump to
        // done would cross its initialisation, which C++ forbids.
        const int32_t max = rd32s(rdram, FE_FRAME(kMaxNotes));
        if (max < 1) goto done;
        // The count is the number of slots, not of notes in use, because an occupied slot may
        // follow an empty one.
        set_local(rdram, ctx, kCount, max > static_cast<int32_t>(kMaxListedNotes) ? kMaxListedNotes : static_cast<uint32_t>(max));
    }
    set_local(rdram, ctx, kLine, local(rdram, ctx, kBuffer) + 128);
    for (set_local(rdram, ctx, kSlot, 0); local(rdram, ctx, kSlot) < local(rdram, ctx, kCount);
         set_local(rdram, ctx, kSlot, local(rdram, ctx, kSlot) + 1)) {
        ctx->a0 = reg(pfs_record(local(rdram, ctx, kPort)));
        ctx->a1 = reg(local(rdram, ctx, kSlot));
        ctx->a2 = reg(FE_FRAME(kState));
        DEDARA_CALL(0x801CE2B6, kPfsFileState, dedara::pfs_file_state_dedara);
        {
            const uint32_t b = local(rdram, ctx, kBuffer), i = local(rdram, ctx, kSlot);
            wr32(rdram, b + 4 * i, b + 64 + 4 * i);
            if (ctx->v0 != 0) {
                // An empty slot shares one fixed text and does not advance kLine, so the lines of
                // real notes stay packed together.
                wr32(rdram, b + 64 + 4 * i, kPakEmptySlotText);
                continue;
            }
            wr32(rdram, b + 64 + 4 * i, local(rdram, ctx, kLine));
            // A line is the layout code at 0, the 16-character name at 1, spaces at 17 to 19, the
            // extension at 20, the layout code at 24, the page count at 25 and a zero at 29: 30
            // bytes, as kLineBytes says.
            wr8(rdram, local(rdram, ctx, kLine), kLayoutCode);
            ctx->a0 = reg(local(rdram, ctx, kLine) + 1);
            ctx->a1 = reg(FE_FRAME(kState) + 14);
            ctx->a2 = 16;
        }
        DEDARA_CALL(0x801CE2BE, kPakCharsToText, pak_chars_to_text);
        for (uint32_t k = 17; k < 20; ++k) wr8(rdram, local(rdram, ctx, kLine) + k, 32);
        ctx->a0 = reg(local(rdram, ctx, kLine) + 20);
        ctx->a1 = reg(FE_FRAME(kState) + 10);
        ctx->a2 = 4;
        DEDARA_CALL(0x801CE2C6, kPakCharsToText, pak_chars_to_text);
        wr8(rdram, local(rdram, ctx, kLine) + 24, kLayoutCode);
        ctx->a0 = reg(local(rdram, ctx, kLine) + 25);
        // The first word of the state is the size in bytes, rounded up to pages of 256: 256 gives
        // 1 and 257 gives 2.
        ctx->a1 = reg((rd32(rdram, FE_FRAME(kState)) + 255) / 256);
        DEDARA_CALL(0x801CE2CE, kPakDecimalText, pak_decimal_text);
        wr8(rdram, local(rdram, ctx, kLine) + 29, 0);
        set_local(rdram, ctx, kLine, local(rdram, ctx, kLine) + kLineBytes);
    }
    // Written last, so code that goes by the count does not meet a line that is still being built.
    wr8(rdram, kPakNoteCount, local(rdram, ctx, kCount));
done:
    ctx->ra = reg(local(rdram, ctx, kListRa));
    ctx->sp += kListFrame;
}

// The library deletes by codes and names, not by slot, so the note's state is read first to supply
// them. A slot whose state cannot be read ends the routine with that code, and nothing is deleted.
void pak_note_delete(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE124, 0x801CE126, 0x801CE12E, 0x801CE136);
    static constexpr int64_t kFrame = 0x40;
    // The note state starts at 0x18 here, since 0x10 carries the fifth argument of the delete
    // call.
    static constexpr uint32_t kNote = 0x18, kNotePort = 0x38, kFrameRa = 0x3C;
    ctx->sp -= kFrame;
    set_local(rdram, ctx, kFrameRa, u32(ctx->ra));
    set_local(rdram, ctx, kNotePort, u32(ctx->a1));
    {
        const uint32_t slot = u32(ctx->a0);
        ctx->a0 = reg(pfs_record(u32(ctx->a1)));
        ctx->a1 = reg(slot);
        ctx->a2 = reg(FE_FRAME(kNote));
    }
    DEDARA_CALL(0x801CE126, kPfsFileState, dedara::pfs_file_state_dedara);
    if (ctx->v0 != 0) goto done;
    ctx->a0 = reg(pfs_record(local(rdram, ctx, kNotePort)));
    // Offsets in the state are 4 for the game code, 8 for the 16-bit company code, 10 for the
    // extension and 14 for the name.
    ctx->a1 = reg(rd16(rdram, FE_FRAME(kNote) + 8));
    ctx->a2 = reg(rd32(rdram, FE_FRAME(kNote) + 4));
    ctx->a3 = reg(FE_FRAME(kNote) + 14);
    set_local(rdram, ctx, 0x10, FE_FRAME(kNote) + 10);
    DEDARA_CALL(0x801CE12E, kOsPfsDeleteFile, dedara::osPfsDeleteFile_dedara);
    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
    ctx->a1 = kNoteDeletedSound;
    ctx->a2 = reg(kResultsSoundRef);
    DEDARA_CALL_VRAM(0x801CE136, mainloop::callee::kSoundPlay);
done:
    ctx->ra = reg(local(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

// Returns the code of the last attempt in v0, after at most one retry behind the handler.
void pak_free_pages_get(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE220, 0x801CE222, 0x801CE22A, 0x801CE232);
    static constexpr int64_t kFrame = 0x20;
    static constexpr uint32_t kFree = 0x10, kFreePort = 0x14, kFrameRa = 0x1C;
    ctx->sp -= kFrame;
    set_local(rdram, ctx, kFrameRa, u32(ctx->ra));
    set_local(rdram, ctx, kFreePort, u32(ctx->a0));
    ctx->a0 = reg(pfs_record(local(rdram, ctx, kFreePort)));
    ctx->a1 = reg(FE_FRAME(kFree));
    DEDARA_CALL(0x801CE222, kPfsFreeBytes, dedara::pfs_free_bytes_dedara);
    if (ctx->v0 != 0) {
        ctx->a0 = ctx->v0;
        ctx->a1 = reg(local(rdram, ctx, kFreePort));
        DEDARA_CALL(0x801CE22A, kPakErrorHandle, pak_error_handle);
        ctx->a0 = reg(pfs_record(local(rdram, ctx, kFreePort)));
        ctx->a1 = reg(FE_FRAME(kFree));
        DEDARA_CALL(0x801CE232, kPfsFreeBytes, dedara::pfs_free_bytes_dedara);
    }
    // Stored only on success, so a failed read keeps the previous figure. Bytes round up to pages:
    // 300 becomes 555 >> 8, which is 2.
    if (ctx->v0 == 0) wr32(rdram, kPakFreePages, static_cast<uint32_t>((rd32s(rdram, FE_FRAME(kFree)) + 255) >> 8));
    ctx->ra = reg(local(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CE124, 136, pak_note_delete);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CE220, 124, pak_free_pages_get);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CE29C, 460, pak_notes_list);

}  // namespace bmk::translated
