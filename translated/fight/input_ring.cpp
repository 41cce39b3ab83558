// Player 1's input row: the recorder that turns the frame's direction and attack inputs
// into ring codes, the drawer that shows the ring as symbols along the bottom of the
// screen, and the marking of the entries that formed a matched lesson move.
#include <cstdio>

#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

// Works as a wrap only while the ring length is a power of two.
constexpr uint32_t kRingMask = kInputRingLength - 1;
constexpr uint32_t kMaskedBytes = 68;
// An entry is one byte: the code in bits 0 to 5, the match mark in bit 6 and a flag copied from
// the input events in bit 7. Codes below 10 are directions, 10 to 15 are the six buttons, and a
// zero byte is an empty entry.
constexpr uint32_t kCodeBits = 0x3F;
constexpr uint32_t kMarkBit = 0x40;
constexpr uint32_t kFlagBit = 0x80;
constexpr uint32_t kFirstButtonCode = 10;
constexpr uint32_t kHeldButtons = 0x3FF;
constexpr uint32_t kIdleLimit = 200;
constexpr uint32_t kPauseFrames = 60;
constexpr uint32_t kBusyHitCount = 2;
constexpr uint32_t kRingRestart = 0x00001000;  // write index 0, saved position 0, scroll 0x1000
// The drawer doubles the scroll and reads it as 256ths of a pixel, so 0x8C00 puts the row's right
// end at x = 280.
constexpr uint32_t kScrollRest = 0x8C00;
constexpr int32_t kScrollFastFrom = 0x2000;
constexpr uint32_t kRowY = 212;
constexpr int32_t kRowLeftEdge = 256;
constexpr uint32_t kMoveListType = 3;
constexpr uint32_t kLessonType = 4;
constexpr uint32_t kLessonMenuMessage = 100;
constexpr uint32_t kAttemptMessage = 5;
constexpr uint32_t kMarkedStyle = 32;
constexpr uint32_t kFlaggedStyle = 16;
constexpr uint32_t kHighlightBudget = 49;
constexpr uint32_t kCommandFirst = 0x80;
constexpr uint32_t kCommandLast = 0x8A;
// Turns a command byte into a ring code: 0x80 becomes 1 and 0x8A becomes 11.
constexpr uint32_t kCommandBias = 0x7F;
// Walks that only the game's data ends: generous bounds with a clear stop.
constexpr uint32_t kRingDrawLimit = 512;
constexpr uint32_t kCommandStringLimit = 512;

// input_ring_draw's frame: the walk's position, entry and count in s0-s2, kept there
// across the screen-item calls and given back to the caller afterwards.
constexpr uint32_t kDrawFrameBytes = 16;

// Wraps the position itself, so `pos - 1` at position 0 gives the last entry.
uint32_t ring_entry(uint32_t i) { return kInputRingEntries + (i & kRingMask); }

[[noreturn]] void walk_too_long(const char* routine, const char* what, uint32_t limit) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s within %u steps", routine, what, limit);
    dedara::fatal_error(routine, __LINE__, text);
}

}  // namespace

// t5 (low byte) = the mask for the ring and the four bytes after it.
void input_ring_mask(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C375C);
    // A mask of 0 empties the ring, which is how `input_ring_record` uses it.
    const uint32_t mask = u32(ctx->t5) & 0xFFu;
    for (uint32_t i = 0; i < kMaskedBytes; ++i) wr8(rdram, kInputRingEntries + i, rd8(rdram, kInputRingEntries + i) & mask);
}

void input_ring_highlight_move(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3788);
    const uint32_t saved = rd8(rdram, kInputRingSaved);
    // Bit 7 tells whether a position was saved. Without it the walk starts from the current write
    // index.
    uint32_t pos = (saved & kFlagBit) != 0 ? saved & kRingMask : rd8(rdram, kInputRing) & kRingMask;
    uint32_t budget = kHighlightBudget;
    for (;;) {
        // The position is one past the newest entry, so the walk steps back before it reads. It
        // stops at the latest button press. One budget of 49 is shared by this loop and the
        // direction search below, so old entries are not reached.
        pos = (pos - 1) & kRingMask;
        if ((rd8(rdram, ring_entry(pos)) & kCodeBits) >= kFirstButtonCode) break;
        if (--budget == 0) goto finish;
    }
    wr8(rdram, ring_entry(pos), rd8(rdram, ring_entry(pos)) | kMarkBit);
    {
        // The match index counts from 1, hence the -1. The low four bits of the step byte choose
        // one of 16 command pointers.
        const uint32_t line = rd8(rdram, rd32(rdram, kLessonStepData) + rd8(rdram, kLessonMatchIndex) - 1u);
        const uint32_t command = rd32(rdram, kMoveCommandStrings + 4 * (line & 0xFu));
        // 0 and 1 are special values, not addresses: 0 leaves just the button marked, 1 also marks
        // the entry at the saved position.
        if (command == 0) goto finish;
        if (command == 1) {
            wr8(rdram, ring_entry(saved), rd8(rdram, ring_entry(saved)) | kMarkBit);
            goto finish;
        }
        // The search for the closing zero starts at the third byte, so the first two may hold
        // anything, zero included.
        uint32_t end = command + 2;
        for (uint32_t n = 0; rd8(rdram, end) != 0; ++n, ++end) {
            if (n == kCommandStringLimit) walk_too_long("input_ring_highlight_move", "no zero byte ends the command string", n);
        }
        const bool mirrored = rd8s(rdram, ext_address(0) + kExtMirrorCodes) < 0;
        bool marked_any = false;
        // Commands are matched from last to first, since the ring is also walked from new to old.
        // The string's first byte is never examined.
        for (uint32_t at = end - 1; at > command; --at) {
            const uint32_t cb = rd8(rdram, at);
            if (cb < kCommandFirst || cb > kCommandLast) continue;
            const uint32_t wanted = mirrored ? rd8(rdram, kMirroredCommandCodes + cb) : cb - kCommandBias;
            if (--budget == 0) goto finish;
            for (;;) {
                pos = (pos - 1) & kRingMask;
                const uint32_t code = rd8(rdram, ring_entry(pos)) & kCodeBits;
                // Until a first direction is marked, an entry whose older neighbour has the same
                // code is passed over. With two equal entries in a row the older one gets the
                // mark.
                const bool repeat = !marked_any && code == (rd8(rdram, ring_entry(pos - 1)) & kCodeBits);
                if (code == wanted && !repeat) break;
                // Running out of budget ends the search, but the marks already made remain.
                if (--budget == 0) goto finish;
            }
            wr8(rdram, ring_entry(pos), rd8(rdram, ring_entry(pos)) | kMarkBit);
            marked_any = true;
        }
    }
finish:
    // Every path comes through here, so a saved position serves one call only.
    wr8(rdram, kInputRingSaved, 0);
}

// fp = player 1's slot, a0 = the ring's index byte, a1 = player 1's `pad_bits`.
void input_ring_record(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3910, 0x801C3912);
    {
        const uint32_t ext = ext_of(u32(ctx->fp));
        const uint32_t held = rd16(rdram, u32(ctx->a1)) & kHeldButtons;
        // In these lesson states the idle count is held at 0, so the ring is not cleared, while
        // recording goes on.
        if ((rd8(rdram, kLessonKind) != 0 && rd8(rdram, kLessonResult) != 0) || rd8(rdram, kLessonMsgClock) != 0) {
            wr8(rdram, ext + kExtIdleFrames, 0);
            goto record;
        }
        const uint32_t idle = rd8(rdram, ext + kExtIdleFrames);
        // While busy, the idle count stands still rather than growing.
        const uint32_t busy = rd8(rdram, u32(ctx->fp) + kObjMoveByte) >= kBusyHitCount;
        if (idle < kIdleLimit) {
            if (!busy) wr8(rdram, ext + kExtIdleFrames, idle + 1u);
            // Input after a short pause only resets the count. At 59 idle frames a press keeps the
            // row; at 60 it falls through, and the ring is cleared before the press is recorded.
            // The limit is one higher while busy, so a count of exactly 60 can still be reset
            // then.
            if (idle < (busy ? kPauseFrames + 1 : kPauseFrames)) {
                if (held != 0) wr8(rdram, ext + kExtIdleFrames, 0);
                goto record;
            }
        }
        if (busy || held == 0) goto record;
        wr8(rdram, ext + kExtIdleFrames, 0);
        ctx->t5 = 0;
    }
    DEDARA_CALL(0x801C3912, 0x801C375C, input_ring_mask);
    wr32(rdram, u32(ctx->a0), kRingRestart);
record:
    {
        const uint32_t base = u32(ctx->a0);
        const uint32_t ext = ext_of(u32(ctx->fp));
        const uint32_t ring = base + 4;
        uint32_t index = rd8(rdram, base);
        uint32_t scroll = rd16(rdram, base + 2);
        const uint32_t code = rd8(rdram, kRingDirectionCodes + ((rd16(rdram, ext + kExtHeldButtons) >> 6) & 0xFu));
        const uint32_t last = rd8(rdram, ext + kExtLastDirection);
        // Stored even when the code is 0, so a direction that is released and pressed again makes
        // a second entry, while one that is held makes none.
        wr8(rdram, ext + kExtLastDirection, code);
        if (code != last && code != 0) {
            wr8(rdram, ring + index, code);
            // The width is shifted by 7 here and by 8 in the drawer, which doubles the scroll. The
            // two must agree, or the older symbols would not move by exactly the width of the new
            // one.
            scroll += rd8(rdram, kRingCodeWidths + code) << 7;
            index = (index + 1) & kRingMask;
        }
        const uint32_t buttons = rd8(rdram, ext + kExtInputEvents);
        // At most one button is recorded a frame, the lowest set bit of the six. A direction from
        // the same frame is already in the ring ahead of it.
        for (uint32_t k = 0; k < 6; ++k) {
            if ((buttons & (1u << k)) == 0) continue;
            const uint32_t button = kFirstButtonCode + k;
            wr8(rdram, ring + index, (buttons & kFlagBit) | button);
            scroll += rd8(rdram, kRingCodeWidths + button) << 7;
            index += 1;
            break;
        }
        wr8(rdram, base, index & kRingMask);
        // Eases the row back to its rest position. An excess of 0x200 shrinks by 0x80 in one
        // frame, while one of 0x2000 or more is halved. An excess of 1 to 3 shifts to 0 and stays,
        // which is below a pixel.
        const int32_t excess = static_cast<int32_t>(scroll - kScrollRest);
        if (excess > 0) scroll -= static_cast<uint32_t>(excess >= kScrollFastFrom ? excess >> 1 : excess >> 2);
        wr16(rdram, base + 2, scroll);
    }
}

void empty_stub_801C3ACC(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801C3ACC); }

void input_ring_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3AD4, 0x801C3AD6, 0x801C3ADE, 0x801C3AE6);
    {
        // The row is drawn in state 3, and in state 4 unless the demo runs; the full list view and
        // message 100 hide it in both.
        const uint32_t state = rd8(rdram, kFightState);
        if ((state == kMoveListType || state == kLessonType) && !(state == kLessonType && rd8(rdram, kLessonDemo) != 0) &&
            rd8(rdram, kMoveListFullView) == 0 && rd8(rdram, kLessonMsg) != kLessonMenuMessage)
            goto draw;
    }
    DEDARA_CALL(0x801C3AD6, 0x801C3ACC, empty_stub_801C3ACC);
    return;

draw:
    ctx->sp -= kDrawFrameBytes;
    dedara::sw(rdram, ctx->sp + 0, static_cast<uint64_t>(ctx->s0));
    dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->s1));
    dedara::sw(rdram, ctx->sp + 8, static_cast<uint64_t>(ctx->s2));
    // s0 is the right end of the row in 256ths of a pixel and s1 the write index, so the first
    // step back reaches the newest entry.
    ctx->s0 = reg(2u * rd16(rdram, kInputRingScroll));
    ctx->s1 = reg(rd8(rdram, kInputRing));
    ctx->s2 = 0;
next_entry:
    {
        // The walk ends only at the left edge. If the entries had no width it would circle the
        // ring for ever, so the count stops it.
        if (u32(ctx->s2) == kRingDrawLimit) walk_too_long("input_ring_draw", "the row's left edge not reached", kRingDrawLimit);
        ctx->s2 += 1;
        ctx->s1 = reg((u32(ctx->s1) - 1u) & kRingMask);
        const uint32_t e = rd8(rdram, ring_entry(u32(ctx->s1)));
        // The width is taken off before drawing, so s0 is the left side of this entry's symbol. It
        // is also taken off for empty entries.
        ctx->s0 = reg(u32(ctx->s0) - (rd8(rdram, kRingCodeWidths + (e & kCodeBits)) << 8));
        if (static_cast<int32_t>(u32(ctx->s0)) < kRowLeftEdge) goto done;
        if (e == 0) goto next_entry;
        const bool marked = (e & kMarkBit) != 0;
        // Marked entries blink during the attempt message: bit 3 of the counter's lowest byte
        // hides them for 8 counts out of every 16.
        if (marked && rd8(rdram, kLessonMsgClock) != 0 && rd8(rdram, kLessonMsg) == kAttemptMessage &&
            (rd8(rdram, kFightFrameCounter + 3) & 8u) != 0)
            goto next_entry;
        ctx->a0 = reg(static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s0)) >> 8));
        ctx->a1 = kRowY;
    }
    DEDARA_CALL_VRAM(0x801C3ADE, c::kScreenItemPos);
    {
        const uint32_t e = rd8(rdram, ring_entry(u32(ctx->s1)));
        ctx->a0 = reg(rd32(rdram, kRingCodeSymbols + 4 * (e & kCodeBits)));
        // The mark wins over the flag when an entry has both.
        ctx->v1 = (e & kMarkBit) != 0 ? kMarkedStyle : (e & kFlagBit) != 0 ? kFlaggedStyle : 0;
    }
    DEDARA_CALL_VRAM(0x801C3AE6, c::kScreenItemAdd);
    goto next_entry;
done:
    // Only the drawing path opened the frame; the early return above leaves before sp is moved.
    ctx->s0 = dedara::lw(rdram, ctx->sp + 0);
    ctx->s1 = dedara::lw(rdram, ctx->sp + 4);
    ctx->s2 = dedara::lw(rdram, ctx->sp + 8);
    ctx->sp += kDrawFrameBytes;
}

DEDARA_REGISTER(kSectionFight, 0x801C375C, dedara::kSizeToNext, input_ring_mask);
DEDARA_REGISTER(kSectionFight, 0x801C3788, dedara::kSizeToNext, input_ring_highlight_move);
DEDARA_REGISTER(kSectionFight, 0x801C3910, dedara::kSizeToNext, input_ring_record);
DEDARA_REGISTER(kSectionFight, 0x801C3ACC, dedara::kSizeToNext, empty_stub_801C3ACC);
DEDARA_REGISTER(kSectionFight, 0x801C3AD4, dedara::kSizeToNext, input_ring_draw);

}  // namespace bmk::translated
