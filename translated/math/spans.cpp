// The 2D layer's byte-plane clear and swizzled span-fill pieces, and the scans over the
// stream unpacker's flagged lists. Odd rows of the layer are swizzled: the byte of
// logical address b lies at b XOR 4.
#include "translated/math/spans.h"

#include "dedara/kit.h"
#include "translated/math/math_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace math_ram;
using dedara::lbu;
using dedara::sb;

namespace {

// Keeps the low 32 bits and copies bit 31 upward, the form in which registers hold 32-bit results:
// 0x80032450 becomes 0xFFFFFFFF80032450.
int64_t sx32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Store-doubleword-left of zero: the bytes from addr to the end of its aligned 8 bytes.
void clear_to_doubleword_end(uint8_t* rdram, int64_t addr) {
    const uint32_t a = static_cast<uint32_t>(addr);
    for (uint32_t b = a; b <= (a | 7u); ++b) sb(rdram, sx32(b), 0);
}

// The flag-0 remainder chain: remainder n clears t1 + n - 1 down to t1.
void clear_remainder(uint8_t* rdram, DedaraContext* ctx, int n) {
    // Neither t1 nor a1 moves here, and n = 0 stores nothing.
    for (int k = n - 1; k >= 0; --k) sb(rdram, sx32(ctx->t1 + k), 0);
}

// The aligned middle: t1 up to its next multiple of 8, then whole groups.
void clear_middle(uint8_t* rdram, DedaraContext* ctx) {
    // t5 must already hold the mask -8. The d bytes skipped here are the ones the head has
    // cleared, so the count must be at least d. With t1 ending in 5 and a1 = 20, d is 3, 17 bytes
    // remain, two groups are cleared and a1 ends as 1.
    const int64_t up = sx32((ctx->t1 + 7) & ctx->t5);
    const int64_t d = up - ctx->t1;
    ctx->t1 = up;
    ctx->a1 = sx32(ctx->a1 - d);
    const uint32_t groups = static_cast<uint32_t>(ctx->a1) >> 3;
    ctx->a1 = sx32(ctx->a1 - 8 * static_cast<int64_t>(groups));
    for (uint32_t g = 0; g < groups; ++g) {
        // Swizzling swaps the two words of a doubleword, so a whole zero doubleword is the same
        // for odd and even rows and needs no XOR.
        dedara::sd(rdram, ctx->t1, 0);
        ctx->t1 = sx32(ctx->t1 + 8);
    }
}

// A flag from the flag-byte stream: bit 7 of t7, a new byte every eight flags.
uint32_t take_flag(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t flag;
    // t4 counts the flags still unread in t7, which come highest bit first. At zero, the byte at
    // a0 + t5 is fetched and one flag used at once, leaving 7. Byte 0xA0 yields 1, 0, 1 and then
    // five zeros.
    if (ctx->t4 != 0) {
        flag = (static_cast<uint32_t>(ctx->t7) >> 7) & 1u;
        ctx->t4 = sx32(ctx->t4 - 1);
    } else {
        const uint32_t b = lbu(rdram, sx32(ctx->a0 + ctx->t5));
        ctx->t5 = sx32(ctx->t5 + 1);
        ctx->t4 = 7;
        flag = (b >> 7) & 1u;
        ctx->t7 = b;
    }
    ctx->t7 = sx32(static_cast<uint64_t>(ctx->t7) << 1);
    return flag;
}

// A list whose items never reach a terminator has lost its end: no list of the game comes
// near this many items.
constexpr uint32_t kMaxListItems = 1u << 20;

// Steps 2 to 4 of both scans: walk the items from base + t2 up to the terminator.
void scan_items(uint8_t* rdram, DedaraContext* ctx, int64_t base, bool wide, const char* name) {
    for (uint32_t items = 0;; ++items) {
        ctx->v1 = sx32(base + ctx->t2);
        ctx->v0 = lbu(rdram, ctx->v1);
        // The terminator takes no flag bit, and v1 stays on it, because the callers read the byte
        // that follows.
        if (ctx->v0 == 0) return;
        if (items >= kMaxListItems)
            dedara::fatal_error(name, __LINE__, "flagged list without its terminating zero byte");
        const uint32_t flag = take_flag(rdram, ctx);
        const uint32_t head = static_cast<uint32_t>(ctx->v0);
        uint32_t c;
        if (!wide) {
            c = lbu(rdram, sx32(ctx->v1 + (flag ? 2 : 1)));
        } else if (flag) {
            // Both wide forms build an 11-bit count whose upper three bits come from the head
            // byte: bits 2 to 4 when flagged, bits 5 to 7 otherwise. Flagged head 0x14 with low
            // byte 0x05 gives 0x505, as does plain head 0xA1 with the same low byte.
            c = ((head & 0x1Cu) << 6) + lbu(rdram, sx32(ctx->v1 + 2));
        } else {
            c = ((head >> 5) << 8) + lbu(rdram, sx32(ctx->v1 + 1));
        }
        // The count is in units of 3 bytes from the item's own start, so c = 4 moves t2 by 12. A
        // zero count leaves t2 in place, and the item limit ends such a walk.
        ctx->t2 = sx32(ctx->t2 + 3 * static_cast<int64_t>(c));
    }
}

void finish_plain_scan(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = lbu(rdram, sx32(ctx->v1 + 1));
    // t8 is the register flagged_list_skip adds to t6 to form a list base, here in steps of 128
    // bytes.
    ctx->t8 = ctx->v0 * 128;
}

}  // namespace

// --- byte-plane clear --------------------------------------------------------------------

void block_clear_aligned(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800323A4, 0x800323A6, 0x800323AE);
    ctx->t1 = sx32(dedara::lw(rdram, static_cast<int32_t>(kSpanRowAlpha)) + ctx->a0);
    ctx->t5 = -8;
    if (static_cast<int32_t>(ctx->a1) >= 8) {
        // A non-zero a2 selects the swizzled path, which clears head, middle and tail itself,
        // hence the return.
        if (ctx->a2 != 0) {
            DEDARA_CALL(0x800323A6, 0x80032474, func_80032474);
            return;
        }
        // The head may clear up to 8 bytes, which the count of at least 8 covers. If t1 is already
        // aligned, clear_middle skips nothing and clears the same doubleword again.
        clear_to_doubleword_end(rdram, ctx->t1);
        clear_middle(rdram, ctx);
        clear_remainder(rdram, ctx, static_cast<int>(ctx->a1));
        return;
    }
    if (ctx->a2 != 0) {
        DEDARA_CALL(0x800323AE, 0x80032450, func_80032450);
        return;
    }
    clear_remainder(rdram, ctx, static_cast<int>(ctx->a1));
}

void func_800323CC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800323CC, 0x800323CE);
    // Entered with t1, a1, a2 and the mask in t5 already set, and with the bytes before the next
    // doubleword boundary already cleared.
    clear_middle(rdram, ctx);
    if (ctx->a2 != 0) {
        DEDARA_CALL(0x800323CE, 0x80032450, func_80032450);
        return;
    }
    clear_remainder(rdram, ctx, static_cast<int>(ctx->a1));
}

// This and the next seven functions are entries into one chain, four address bytes apart:
// remainder n starts at 0x80032448 - 4 * n, so 7 gives 0x8003242C and 0 clears nothing.
void func_8003242C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003242C);
    clear_remainder(rdram, ctx, 7);
}
void func_80032430(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032430);
    clear_remainder(rdram, ctx, 6);
}
void func_80032434(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032434);
    clear_remainder(rdram, ctx, 5);
}
void func_80032438(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032438);
    clear_remainder(rdram, ctx, 4);
}
void func_8003243C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003243C);
    clear_remainder(rdram, ctx, 3);
}
void func_80032440(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032440);
    clear_remainder(rdram, ctx, 2);
}
void func_80032444(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032444);
    clear_remainder(rdram, ctx, 1);
}
void func_80032448(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x80032448); }

// Swizzled tail: a1 bytes one by one at t1 XOR 4.
void func_80032450(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032450);
    while (ctx->a1 != 0) {
        // t1 stays a logical address and is swizzled only for the store: an address ending in 3 is
        // written at 7.
        sb(rdram, ctx->t1 ^ 4, 0);
        ctx->t1 = sx32(ctx->t1 + 1);
        ctx->a1 = sx32(ctx->a1 - 1);
    }
}

// Swizzled head: the rest of t1's word and the following word, then the middle.
void func_80032474(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032474, 0x80032476);
    // Store-word-left fills from its address to the end of that word. For t1 ending in 1 it clears
    // logical bytes 1 to 3 and the next store clears 4 to 7, reaching the boundary where
    // clear_middle starts. The caller ensures at least 8 bytes.
    dedara::swl(rdram, ctx->t1 ^ 4, 0);
    dedara::sw(rdram, sx32(((ctx->t1 & ~int64_t{3}) + 4) ^ 4), 0);
    DEDARA_CALL(0x80032476, 0x800323CC, func_800323CC);
}

// --- span-fill pieces --------------------------------------------------------------------

void span_fill_chain_end(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x8003231C); }

void span_fill_pixels(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032324);
    while (ctx->a1 != 0) {
        dedara::sh(rdram, ctx->t0 ^ 4, static_cast<uint64_t>(ctx->t3));
        sb(rdram, ctx->t1 ^ 4, static_cast<uint64_t>(ctx->t9));
        ctx->t0 = sx32(ctx->t0 + 2);
        ctx->t1 = sx32(ctx->t1 + 1);
        ctx->a1 = sx32(ctx->a1 - 1);
    }
}

void span_fill_words(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032354, 0x80032356);
    {
        const int64_t colour_word = sx32(ctx->t0 & ~int64_t{3});
        // The stores write all of t3 and t9, so an even fill needs the 16-bit colour twice in t3
        // and the byte four times in t9. With t0 and t1 word-aligned they cover 16 colour bytes
        // and 8 plane bytes, that is 8 pixels.
        dedara::swl(rdram, ctx->t0 ^ 4, ctx->t3);
        dedara::sw(rdram, sx32((colour_word + 4) ^ 4), static_cast<uint64_t>(ctx->t3));
        dedara::sw(rdram, sx32((colour_word + 8) ^ 4), static_cast<uint64_t>(ctx->t3));
        dedara::sw(rdram, sx32((colour_word + 12) ^ 4), static_cast<uint64_t>(ctx->t3));
        const int64_t byte_word = sx32(ctx->t1 & ~int64_t{3});
        dedara::swl(rdram, ctx->t1 ^ 4, ctx->t9);
        dedara::sw(rdram, sx32((byte_word + 4) ^ 4), static_cast<uint64_t>(ctx->t9));
    }
    // t0, t1 and a1 go on unchanged, as this routine advances none of them.
    DEDARA_CALL_VRAM(0x80032356, 0x80032274);  // span_fill_tail
}

// --- flagged list scans ----------------------------------------------------------------

void flagged_list_skip(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800324A0);
    // Only the item offset restarts; the flag state in t4, t5 and t7 carries on from whatever was
    // read before.
    ctx->t2 = 0;
    ctx->t3 = sx32(ctx->t8 + ctx->t6);
    scan_items(rdram, ctx, ctx->t3, false, "flagged_list_skip");
    finish_plain_scan(rdram, ctx);
}

void func_800324A8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800324A8);
    // Runs the same scan from the t2 and t3 it is given, and reports errors under the full
    // routine's name.
    scan_items(rdram, ctx, ctx->t3, false, "flagged_list_skip");
    finish_plain_scan(rdram, ctx);
}

void flagged_list_skip_wide(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032510);
    ctx->t2 = 0;
    scan_items(rdram, ctx, ctx->t9, true, "flagged_list_skip_wide");
    // Unlike the plain scan, this leaves t8 alone.
    ctx->v0 = lbu(rdram, sx32(ctx->v1 + 1));
}

void func_80032514(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032514);
    scan_items(rdram, ctx, ctx->t9, true, "flagged_list_skip_wide");
    ctx->v0 = lbu(rdram, sx32(ctx->v1 + 1));
}

// The inner entry points are registered beside the full routines, each under the address its own
// DEDARA_PROLOGUE names.
DEDARA_REGISTER(kSectionResident, 0x8003231C, dedara::kSizeToNext, span_fill_chain_end);
DEDARA_REGISTER(kSectionResident, 0x80032324, dedara::kSizeToNext, span_fill_pixels);
DEDARA_REGISTER(kSectionResident, 0x80032354, dedara::kSizeToNext, span_fill_words);
DEDARA_REGISTER(kSectionResident, 0x800323A4, dedara::kSizeToNext, block_clear_aligned);
DEDARA_REGISTER(kSectionResident, 0x800323CC, dedara::kSizeToNext, func_800323CC);
DEDARA_REGISTER(kSectionResident, 0x8003242C, dedara::kSizeToNext, func_8003242C);
DEDARA_REGISTER(kSectionResident, 0x80032430, dedara::kSizeToNext, func_80032430);
DEDARA_REGISTER(kSectionResident, 0x80032434, dedara::kSizeToNext, func_80032434);
DEDARA_REGISTER(kSectionResident, 0x80032438, dedara::kSizeToNext, func_80032438);
DEDARA_REGISTER(kSectionResident, 0x8003243C, dedara::kSizeToNext, func_8003243C);
DEDARA_REGISTER(kSectionResident, 0x80032440, dedara::kSizeToNext, func_80032440);
DEDARA_REGISTER(kSectionResident, 0x80032444, dedara::kSizeToNext, func_80032444);
DEDARA_REGISTER(kSectionResident, 0x80032448, dedara::kSizeToNext, func_80032448);
DEDARA_REGISTER(kSectionResident, 0x80032450, dedara::kSizeToNext, func_80032450);
DEDARA_REGISTER(kSectionResident, 0x80032474, dedara::kSizeToNext, func_80032474);
DEDARA_REGISTER(kSectionResident, 0x800324A0, dedara::kSizeToNext, flagged_list_skip);
DEDARA_REGISTER(kSectionResident, 0x800324A8, dedara::kSizeToNext, func_800324A8);
DEDARA_REGISTER(kSectionResident, 0x80032510, dedara::kSizeToNext, flagged_list_skip_wide);
DEDARA_REGISTER(kSectionResident, 0x80032514, dedara::kSizeToNext, func_80032514);

}  // namespace bmk::translated
