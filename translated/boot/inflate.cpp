// The deflate decompressor: zlib-wrapped DEFLATE streams (stored, fixed and dynamic
// Huffman blocks) into a flat output buffer, with two-level decoding tables built in a
// work area that the caller supplies.
//
// The stream state lives in fixed words (source, destination, input index, output count,
// work area, bit buffer, bit count, table entries of the block); each routine reads it on
// entry and writes it back before it calls or returns.
//
// A malformed stream is refused: decoding stops at the first invalid code, over-subscribed
// code set, repeat running past the length list, distance reaching before the
// destination, or read or write past the end of console RAM (at most 8 MiB either way),
// and the block routine returns kInflateCorrupt. `inflate` then returns the bytes written
// so far and logs one line with the stream's source address (its callers look at no
// result). The code counts of a dynamic block are not limited to RFC 1951's 286 and 30:
// every count the header can give (up to 288 and 32) fits the 320-code tables.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;

namespace {

// The boot segment's constant tables hold the RFC 1951 values; the routines use their own
// copies of them.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint32_t kMaskBits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                    0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};
// Lookup bits of the dynamic block's tables (the fixed block asks for 7 and 5).
constexpr uint32_t kLitLookupBits = 9;
constexpr uint32_t kDistLookupBits = 6;

constexpr uint32_t kMaxCodeBits = 16;  // longest code length a table can hold
constexpr uint32_t kMaxCodes = 320;    // codes per table build: 288 + 32, the most a header gives

// Decoding-table entry operations.
constexpr uint32_t kOpEndOfBlock = 15;
constexpr uint32_t kOpLiteral = 16;
constexpr uint32_t kOpMaxExtra = 13;
constexpr uint32_t kOpMaxLink = 32;
constexpr uint32_t kOpInvalid = 99;

// Every address the decompressor touches lies in direct-mapped RAM: console RAM, or the
// rest of the writable RDRAM.
constexpr uint32_t kRamStart = 0x80000000u;
constexpr uint32_t kConsoleRamEnd = kRamStart + kConsoleRamSize;
constexpr uint64_t kRamEnd = static_cast<uint64_t>(kRamStart) + kRdramWritableSize;

// Bytes a stream may read or write from its start: up to the end of console RAM when it
// starts there, else up to 8 MiB of the writable RDRAM; nothing anywhere else.
uint32_t stream_limit(uint32_t base) {
    if (base >= kRamStart && base < kConsoleRamEnd) return kConsoleRamEnd - base;
    if (base >= kConsoleRamEnd && base < kRamEnd) {
        return static_cast<uint32_t>(std::min<uint64_t>(kConsoleRamSize, kRamEnd - base));
    }
    return 0;
}

struct Stream {
    uint32_t src;
    uint32_t dst;
    uint32_t in;
    uint32_t out;
    uint64_t buf;  // only the low 32 bits are kept in the state word
    uint32_t cnt;
    uint32_t in_limit;
    uint32_t out_limit;
};

// Reads the state words; false when they do not describe a stream inside its bounds.
inline bool load_stream(const uint8_t* rdram, Stream& s) {
    s.src = lwu(rdram, s32(ram::kInflateSource));
    s.dst = lwu(rdram, s32(ram::kInflateDest));
    s.in = lwu(rdram, s32(ram::kInflateInIndex));
    s.out = lwu(rdram, s32(ram::kInflateOutCount));
    s.buf = lwu(rdram, s32(ram::kInflateBitBuf));
    s.cnt = lwu(rdram, s32(ram::kInflateBitCount));
    s.in_limit = stream_limit(s.src);
    s.out_limit = stream_limit(s.dst);
    if (s.cnt > 24 || s.in > s.in_limit || s.out > s.out_limit) {
        s.cnt = std::min<uint32_t>(s.cnt, 24);
        s.in = std::min(s.in, s.in_limit);
        s.out = std::min(s.out, s.out_limit);
        return false;
    }
    return true;
}

// The work area's allocated tables: [lo, hi), inside the RAM; false when it is not.
inline bool work_range(const uint8_t* rdram, uint32_t& lo, uint32_t& hi) {
    lo = lwu(rdram, s32(ram::kInflateWork));
    const uint64_t end = static_cast<uint64_t>(lo) + 8ull * lwu(rdram, s32(ram::kInflateTableCount));
    if (lo < kRamStart || end > kRamEnd) return false;
    hi = static_cast<uint32_t>(end);
    return true;
}

// A table of 2^bits entries at `table` lies inside the allocated tables.
inline bool table_fits(uint32_t table, uint32_t bits, uint32_t lo, uint32_t hi) {
    return bits <= 16 && table >= lo && static_cast<uint64_t>(table) + (8ull << bits) <= hi;
}

inline void store_stream(uint8_t* rdram, const Stream& s) {
    sw(rdram, s32(ram::kInflateInIndex), s.in);
    sw(rdram, s32(ram::kInflateOutCount), s.out);
    sw(rdram, s32(ram::kInflateBitBuf), static_cast<uint32_t>(s.buf));
    sw(rdram, s32(ram::kInflateBitCount), s.cnt);
}

// At least n (at most 16) valid bits; false when the input would run past its bound.
inline bool need_bits(const uint8_t* rdram, Stream& s, uint32_t n) {
    while (s.cnt < n) {
        if (s.in >= s.in_limit) [[unlikely]]
            return false;
        s.buf |= static_cast<uint32_t>(lbu(rdram, s32(s.src + s.in))) << s.cnt;
        s.in += 1;
        s.cnt += 8;
    }
    return true;
}

inline void dump_bits(Stream& s, uint32_t n) {
    s.buf >>= n;
    s.cnt -= n;
}

// Host byte offset of the byte at an N64 address of direct-mapped RAM.
inline uint32_t host_byte(uint32_t addr) { return (addr + 0x80000000u) ^ 3u; }

// The word at an N64 address of direct-mapped RAM (the decoding tables).
inline uint32_t host_word(const uint8_t* rdram, uint32_t addr) {
    uint32_t w;
    std::memcpy(&w, rdram + (addr + 0x80000000u), 4);
    return w;
}

// The decoder fetches ahead: while eight or more input bytes are left it fills the bit
// buffer to at least 57 bits at once, so a whole length/distance pair decodes without a
// fetch. Near the end of the input it falls back to fetching byte by byte, which fails at
// exactly the same bit as a fetch of one byte at a time would.
[[gnu::always_inline]] inline bool need_bits_ahead(const uint8_t* rdram, Stream& s, uint32_t n) {
    if (s.cnt >= n) [[likely]]
        return true;
    if (s.in_limit - s.in >= 8) [[likely]] {
        uint32_t at = s.src + s.in;
        if ((at & 3u) == 0 && s.cnt <= 32) {
            // A whole word: its host word holds the four bytes most significant first.
            s.buf |= static_cast<uint64_t>(__builtin_bswap32(host_word(rdram, at))) << s.cnt;
            at += 4;
            s.cnt += 32;
        }
        while (s.cnt <= 56) {
            s.buf |= static_cast<uint64_t>(rdram[host_byte(at)]) << s.cnt;
            at += 1;
            s.cnt += 8;
        }
        s.in = at - s.src;
        return true;
    }
    return need_bits(rdram, s, n);
}

// Puts the bytes fetched ahead back into the input until at most 24 bits are left, as
// many as the state words hold: the bit position in the stream stays where it is.
inline void return_whole_bytes(Stream& s) {
    if (s.cnt <= 24) return;
    const uint32_t k = std::min((s.cnt - 17) >> 3, s.in);
    s.in -= k;
    s.cnt = std::min(s.cnt - 8 * k, 24u);
    s.buf &= (uint64_t{1} << s.cnt) - 1;
}

inline void put_entry(uint8_t* rdram, uint32_t addr, uint32_t op, uint32_t bits, uint32_t word) {
    sw(rdram, s32(addr), (op << 24) | (bits << 16));
    sw(rdram, s32(addr + 4), word);
}

// Decodes one symbol with the table at `table` indexed by `bits` bits (a table that fits
// the work area), following links into sub-tables. Gives the entry's operation and
// halfword value; false for an invalid code, an entry that does not fit its table, or
// input past its bound. At the end of the input fewer bits than the table's width may be
// left: the entry they index is taken when its own code lies within the bits there are.
template <bool kAhead = false>
[[gnu::always_inline]] inline bool decode_symbol(const uint8_t* rdram, Stream& s, uint32_t table, uint32_t bits,
                                                 uint32_t work_lo, uint32_t work_hi, uint32_t& op, uint32_t& value) {
    const auto need = [&](uint32_t n) { return kAhead ? need_bits_ahead(rdram, s, n) : need_bits(rdram, s, n); };
    need(bits);
    // An entry's two words in one read: the first (operation, bits) low, the second high.
    uint64_t e;
    std::memcpy(&e, rdram + (table + 8 * (static_cast<uint32_t>(s.buf) & kMaskBits[bits]) + 0x80000000u), 8);
    op = static_cast<uint32_t>(e) >> 24;
    uint32_t used = (static_cast<uint32_t>(e) >> 16) & 0xFF;
    while (op > kOpLiteral) [[unlikely]] {
        if (op > kOpMaxLink || used > s.cnt) return false;
        dump_bits(s, used);
        op -= 16;
        const uint32_t sub = static_cast<uint32_t>(e >> 32);
        if (sub < work_lo || work_hi - sub < (8u << op)) return false;
        need(op);
        std::memcpy(&e, rdram + (sub + 8 * (static_cast<uint32_t>(s.buf) & kMaskBits[op]) + 0x80000000u), 8);
        op = static_cast<uint32_t>(e) >> 24;
        used = (static_cast<uint32_t>(e) >> 16) & 0xFF;
    }
    if (used > s.cnt) return false;
    dump_bits(s, used);
    value = static_cast<uint32_t>(e >> 48);
    return true;
}

}  // namespace

// a0 = zlib stream, a1 = destination, a2 = work area: v0 = bytes written. The two header
// bytes are skipped unread; the Adler-32 trailer is never read.
void inflate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80000900, 0x80000902);
    boot_hooks::on_inflate_start(rdram, ctx);
    sw(rdram, s32(ram::kInflateSource), ctx->a0);
    sw(rdram, s32(ram::kInflateDest), ctx->a1);
    sw(rdram, s32(ram::kInflateWork), ctx->a2);
    sw(rdram, s32(ram::kInflateSource), lwu(rdram, s32(ram::kInflateSource)) + 2);
    sw(rdram, s32(ram::kInflateOutCount), 0);
    sw(rdram, s32(ram::kInflateInIndex), 0);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    DEDARA_CALL(0x80000902, boot_vram::kInflateBlocks, inflate_blocks);
    if (static_cast<int32_t>(ctx->v0) == kInflateCorrupt) {
        std::fprintf(stderr, "[bmk] inflate: refused a malformed stream at %08X after %X bytes\n",
                     lwu(rdram, s32(ram::kInflateSource)) - 2, lwu(rdram, s32(ram::kInflateOutCount)));
    }
    boot_hooks::on_inflate_done(rdram, ctx);
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->v0 = lw(rdram, s32(ram::kInflateOutCount));
    ctx->sp += 24;
}

// Decodes blocks until the last one; v0 = 0, or the first non-zero block result. At the
// end the input index points just past the last byte the final block used.
void inflate_blocks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001D10, 0x80001D12);
    ctx->sp -= 56;
    sw(rdram, ctx->sp + 20, ctx->ra);
    sw(rdram, s32(ram::kInflateOutCount), 0);
    sw(rdram, s32(ram::kInflateBitCount), 0);
    sw(rdram, s32(ram::kInflateBitBuf), 0);
    sw(rdram, ctx->sp + 44, 0);  // largest table-entry count of a block
    // Each block consumes input (at least its three header bits) and the input is
    // bounded, so the loop ends.
    do {
        sw(rdram, s32(ram::kInflateTableCount), 0);
        ctx->a0 = ctx->sp + 52;
        DEDARA_CALL(0x80001D12, boot_vram::kInflateOneBlock, inflate_one_block);
        if (ctx->v0 != 0) goto done;
        if (lwu(rdram, s32(ram::kInflateTableCount)) > lwu(rdram, ctx->sp + 44)) {
            sw(rdram, ctx->sp + 44, lw(rdram, s32(ram::kInflateTableCount)));
        }
    } while (lw(rdram, ctx->sp + 52) == 0);
    while (lwu(rdram, s32(ram::kInflateBitCount)) >= 8) {
        sw(rdram, s32(ram::kInflateBitCount), lwu(rdram, s32(ram::kInflateBitCount)) - 8);
        sw(rdram, s32(ram::kInflateInIndex), lwu(rdram, s32(ram::kInflateInIndex)) - 1);
    }
    ctx->v0 = 0;
done:
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 56;
}

// a0 = address of the last-block flag: reads the block header and decodes the block.
void inflate_one_block(uint8_t* rdram, DedaraContext* ctx) {
    Stream st;
    uint32_t type;
    DEDARA_PROLOGUE(0x80001BF0, 0x80001BF2, 0x80001BFA, 0x80001C02);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 20, ctx->ra);
    if (!load_stream(rdram, st) || !need_bits(rdram, st, 3)) {
        store_stream(rdram, st);
        ctx->v0 = kInflateCorrupt;
        goto done;
    }
    sw(rdram, ctx->a0, st.buf & 1);
    dump_bits(st, 1);
    type = st.buf & 3;
    dump_bits(st, 2);
    store_stream(rdram, st);
    if (type == 2) {
        DEDARA_CALL(0x80001BF2, boot_vram::kInflateDynamicBlock, inflate_dynamic_block);
    } else if (type == 0) {
        DEDARA_CALL(0x80001BFA, boot_vram::kInflateStoredBlock, inflate_stored_block);
    } else if (type == 1) {
        DEDARA_CALL(0x80001C02, boot_vram::kInflateFixedBlock, inflate_fixed_block);
    } else {
        ctx->v0 = kInflateBadBlockType;
    }
done:
    ctx->ra = lw(rdram, ctx->sp + 20);
    ctx->sp += 24;
}

// A stored block: its length, an unchecked complement, then the bytes. No stack frame.
void inflate_stored_block(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001410);
    Stream st;
    const bool valid = load_stream(rdram, st);
    dump_bits(st, st.cnt & 7);
    if (!valid || !need_bits(rdram, st, 16)) {
        store_stream(rdram, st);
        ctx->v0 = kInflateCorrupt;
        return;
    }
    uint32_t n = st.buf & 0xFFFF;
    dump_bits(st, 16);
    if (!need_bits(rdram, st, 16) || n > st.out_limit - st.out) {
        store_stream(rdram, st);
        ctx->v0 = kInflateCorrupt;
        return;
    }
    dump_bits(st, 16);
    while (n != 0 && st.cnt >= 8) {
        sb(rdram, s32(st.dst + st.out), st.buf & 0xFF);
        st.out += 1;
        dump_bits(st, 8);
        n -= 1;
    }
    if (n != 0) {
        // The bit buffer is empty: the rest comes straight from the input.
        if (n > st.in_limit - st.in) {
            store_stream(rdram, st);
            ctx->v0 = kInflateCorrupt;
            return;
        }
        copy_forward(rdram, st.dst + st.out, st.src + st.in, n);
        st.out += n;
        st.in += n;
    }
    store_stream(rdram, st);
    ctx->v0 = 0;
}

// A block with the fixed codes: both tables are built again every time. Frame of 1216
// bytes: table addresses at sp+28 (literal/length) and sp+32 (distance), their bits at
// sp+36 and sp+40, the 288-word length list at sp+44, ra at sp+1212.
void inflate_fixed_block(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80001564, 0x80001566, 0x8000156E, 0x80001576);
    ctx->sp -= 1216;
    sw(rdram, ctx->sp + 1212, ctx->ra);
    for (uint32_t i = 0; i < 288; ++i) {
        const uint32_t len = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        sw(rdram, ctx->sp + 44 + 4 * i, len);
    }
    sw(rdram, ctx->sp + 36, 7);
    ctx->a0 = ctx->sp + 44;
    ctx->a1 = 288;
    ctx->a2 = 257;
    ctx->a3 = s32(ram::kInflateLengthBase);
    sw(rdram, ctx->sp + 16, ram::kInflateLengthExtra);
    sw(rdram, ctx->sp + 20, u32(ctx->sp + 28));
    sw(rdram, ctx->sp + 24, u32(ctx->sp + 36));
    DEDARA_CALL(0x80001566, boot_vram::kBuildDecodeTable, build_decode_table);
    for (uint32_t i = 0; i < 30; ++i) sw(rdram, ctx->sp + 44 + 4 * i, 5);
    sw(rdram, ctx->sp + 40, 5);
    ctx->a0 = ctx->sp + 44;
    ctx->a1 = 30;
    ctx->a2 = 0;
    ctx->a3 = s32(ram::kInflateDistBase);
    sw(rdram, ctx->sp + 16, ram::kInflateDistExtra);
    sw(rdram, ctx->sp + 20, u32(ctx->sp + 32));
    sw(rdram, ctx->sp + 24, u32(ctx->sp + 40));
    DEDARA_CALL(0x8000156E, boot_vram::kBuildDecodeTable, build_decode_table);
    ctx->a0 = lw(rdram, ctx->sp + 28);
    ctx->a1 = lw(rdram, ctx->sp + 32);
    ctx->a2 = lw(rdram, ctx->sp + 36);
    ctx->a3 = lw(rdram, ctx->sp + 40);
    DEDARA_CALL(0x80001576, boot_vram::kDecodeCodes, decode_codes);
    ctx->ra = lw(rdram, ctx->sp + 1212);
    ctx->sp += 1216;
}

// A block with its own codes. Frame of 1384 bytes: table addresses at sp+28 and sp+32,
// their bits at sp+36 and sp+40, the literal/length and distance counts at sp+44 and
// sp+48, the length list at sp+64 (316 words, and the 4 behind them for the largest
// counts: 320 words end at sp+1344), ra at sp+1380.
void inflate_dynamic_block(uint8_t* rdram, DedaraContext* ctx) {
    Stream st;
    uint32_t nl, nd, nb, n, i, j, prev, op, value, table, bits, work_lo, work_hi;
    DEDARA_PROLOGUE(0x800016CC, 0x800016CE, 0x800016D6, 0x800016DE, 0x800016E6);
    ctx->sp -= 1384;
    sw(rdram, ctx->sp + 1380, ctx->ra);
    if (!load_stream(rdram, st) || !need_bits(rdram, st, 14)) goto corrupt;
    nl = 257 + (st.buf & 0x1F);
    dump_bits(st, 5);
    nd = 1 + (st.buf & 0x1F);
    dump_bits(st, 5);
    nb = 4 + (st.buf & 0xF);
    dump_bits(st, 4);
    sw(rdram, ctx->sp + 44, nl);
    sw(rdram, ctx->sp + 48, nd);
    for (j = 0; j < 19; ++j) {
        value = 0;
        if (j < nb) {
            if (!need_bits(rdram, st, 3)) goto corrupt;
            value = st.buf & 7;
            dump_bits(st, 3);
        }
        sw(rdram, ctx->sp + 64 + 4 * kCodeLengthOrder[j], value);
    }
    store_stream(rdram, st);
    sw(rdram, ctx->sp + 36, 7);
    ctx->a0 = ctx->sp + 64;
    ctx->a1 = 19;
    ctx->a2 = 19;
    ctx->a3 = 0;
    sw(rdram, ctx->sp + 16, 0);
    sw(rdram, ctx->sp + 20, u32(ctx->sp + 28));
    sw(rdram, ctx->sp + 24, u32(ctx->sp + 36));
    DEDARA_CALL(0x800016CE, boot_vram::kBuildDecodeTable, build_decode_table);
    if (static_cast<int32_t>(ctx->v0) == kDecodeTableBad) goto failed;
    // The literal/length and distance code lengths, read with the code-length code.
    if (!load_stream(rdram, st)) goto corrupt;
    table = lwu(rdram, ctx->sp + 28);
    bits = lwu(rdram, ctx->sp + 36);
    if (!work_range(rdram, work_lo, work_hi) || !table_fits(table, bits, work_lo, work_hi)) goto corrupt;
    n = lwu(rdram, ctx->sp + 44) + lwu(rdram, ctx->sp + 48);
    i = 0;
    prev = 0;
    while (i < n) {
        if (!decode_symbol(rdram, st, table, bits, work_lo, work_hi, op, value) || op != kOpLiteral) goto corrupt;
        if (value < 16) {
            prev = value;
            sw(rdram, ctx->sp + 64 + 4 * i, value);
            i += 1;
            continue;
        }
        if (value == 16) {
            if (!need_bits(rdram, st, 2)) goto corrupt;
            j = 3 + (st.buf & 3);
            dump_bits(st, 2);
        } else if (value == 17) {
            if (!need_bits(rdram, st, 3)) goto corrupt;
            j = 3 + (st.buf & 7);
            dump_bits(st, 3);
            prev = 0;
        } else {
            if (!need_bits(rdram, st, 7)) goto corrupt;
            j = 11 + (st.buf & 0x7F);
            dump_bits(st, 7);
            prev = 0;
        }
        if (j > n - i) goto corrupt;  // a repeat may not run past the list
        for (; j != 0; --j) {
            sw(rdram, ctx->sp + 64 + 4 * i, prev);
            i += 1;
        }
    }
    store_stream(rdram, st);
    sw(rdram, ctx->sp + 36, kLitLookupBits);
    ctx->a0 = ctx->sp + 64;
    ctx->a1 = lw(rdram, ctx->sp + 44);
    ctx->a2 = 257;
    ctx->a3 = s32(ram::kInflateLengthBase);
    sw(rdram, ctx->sp + 16, ram::kInflateLengthExtra);
    sw(rdram, ctx->sp + 20, u32(ctx->sp + 28));
    sw(rdram, ctx->sp + 24, u32(ctx->sp + 36));
    DEDARA_CALL(0x800016D6, boot_vram::kBuildDecodeTable, build_decode_table);
    if (static_cast<int32_t>(ctx->v0) == kDecodeTableBad) goto failed;
    sw(rdram, ctx->sp + 40, kDistLookupBits);
    ctx->a0 = ctx->sp + 64 + 4 * lw(rdram, ctx->sp + 44);
    ctx->a1 = lw(rdram, ctx->sp + 48);
    ctx->a2 = 0;
    ctx->a3 = s32(ram::kInflateDistBase);
    sw(rdram, ctx->sp + 16, ram::kInflateDistExtra);
    sw(rdram, ctx->sp + 20, u32(ctx->sp + 32));
    sw(rdram, ctx->sp + 24, u32(ctx->sp + 40));
    DEDARA_CALL(0x800016DE, boot_vram::kBuildDecodeTable, build_decode_table);
    if (static_cast<int32_t>(ctx->v0) == kDecodeTableBad) goto failed;
    ctx->a0 = lw(rdram, ctx->sp + 28);
    ctx->a1 = lw(rdram, ctx->sp + 32);
    ctx->a2 = lw(rdram, ctx->sp + 36);
    ctx->a3 = lw(rdram, ctx->sp + 40);
    DEDARA_CALL(0x800016E6, boot_vram::kDecodeCodes, decode_codes);
    goto done;
corrupt:
    store_stream(rdram, st);
failed:
    ctx->v0 = kInflateCorrupt;
done:
    ctx->ra = lw(rdram, ctx->sp + 1380);
    ctx->sp += 1384;
}

namespace {
// Entry of a base or extra-bits table: the boot segment's own RFC 1951 tables are
// answered from this file's copies; another table is read from RAM. Out of range, or
// with no table, the value is kOpInvalid.
uint32_t table_extra(const uint8_t* rdram, uint32_t table, uint32_t index) {
    if (table == ram::kInflateLengthExtra) return index < 31 ? kLengthExtra[index] : kOpInvalid;
    if (table == ram::kInflateDistExtra) return index < 30 ? kDistExtra[index] : kOpInvalid;
    if (table == 0) return kOpInvalid;
    return lbu(rdram, s32(table + index));
}
uint32_t table_base(const uint8_t* rdram, uint32_t table, uint32_t index) {
    if (table == ram::kInflateLengthBase) return index < 31 ? kLengthBase[index] : 0;
    if (table == ram::kInflateDistBase) return index < 30 ? kDistBase[index] : 0;
    if (table == 0) return 0;
    return lhu(rdram, s32(table + 2 * index));
}
}  // namespace

// Builds the two-level decoding table of a canonical Huffman code.
//   a0 = code lengths (u32 each), a1 = number of codes, a2 = number of simple codes,
//   a3 = base table or 0, [sp+16] = extra-bits table or 0, [sp+20] = address of the word
//   that receives the table, [sp+24] = address of the requested lookup bits, which
//   receives the bits used.
// v0 = 1 for an incomplete code set whose longest length is not 1, else 0; and
// kDecodeTableBad (table 0) for a set that cannot be decoded.
// Frame of 1528 bytes: the 17-word count array at sp+0x18, ra at sp+1524; the register
// arguments are kept in the caller's argument slots.
void build_decode_table(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t c[kMaxCodeBits + 1];  // codes per length
    uint32_t x[kMaxCodeBits + 1];  // value offsets per length, then saved code patterns
    uint32_t u[kMaxCodeBits];      // table of each level
    uint32_t v[kMaxCodes];         // values in code order
    uint32_t lens[kMaxCodes];
    uint32_t lengths, n, s, base, extra, result_addr, bits_addr, work, tables, link_addr;
    uint32_t a, f, i, j, k, g, l, z, q, p, op, value, word;
    int32_t h, w, y;
    DEDARA_PROLOGUE(0x80000960, 0x80000962);
    ctx->sp -= 1528;
    sw(rdram, ctx->sp + 1524, ctx->ra);
    sw(rdram, ctx->sp + 1528, ctx->a0);
    sw(rdram, ctx->sp + 1532, ctx->a1);
    sw(rdram, ctx->sp + 1536, ctx->a2);
    sw(rdram, ctx->sp + 1540, ctx->a3);
    ctx->a0 = ctx->sp + 0x18;
    ctx->a1 = 4 * (kMaxCodeBits + 1);
    DEDARA_CALL(0x80000962, boot_vram::kMemClear, mem_clear);
    lengths = lwu(rdram, ctx->sp + 1528);
    n = lwu(rdram, ctx->sp + 1532);
    s = lwu(rdram, ctx->sp + 1536);
    base = lwu(rdram, ctx->sp + 1540);
    extra = lwu(rdram, ctx->sp + 1528 + 16);
    result_addr = lwu(rdram, ctx->sp + 1528 + 20);
    bits_addr = lwu(rdram, ctx->sp + 1528 + 24);

    if (n > kMaxCodes) goto bad;
    for (i = 0; i < n; ++i) {
        lens[i] = lwu(rdram, s32(lengths + 4 * i));
        if (lens[i] > kMaxCodeBits) goto bad;
        sw(rdram, ctx->sp + 0x18 + 4 * lens[i], lwu(rdram, ctx->sp + 0x18 + 4 * lens[i]) + 1);
    }
    for (i = 0; i <= kMaxCodeBits; ++i) c[i] = lwu(rdram, ctx->sp + 0x18 + 4 * i);
    if (c[0] == n) {
        // No codes at all.
        sw(rdram, s32(result_addr), 0);
        sw(rdram, s32(bits_addr), 0);
        ctx->v0 = 0;
        goto done;
    }

    // Clamp the lookup bits to the shortest and longest lengths in use.
    l = lwu(rdram, s32(bits_addr));
    for (j = 1; j <= kMaxCodeBits; ++j) {
        if (c[j]) break;
    }
    k = j;
    if (l < j) l = j;
    for (i = kMaxCodeBits; i != 0; --i) {
        if (c[i]) break;
    }
    g = i;
    if (l > i) l = i;
    sw(rdram, s32(bits_addr), l);

    // Fill the code space: unused patterns become codes of the longest length.
    for (y = 1 << j; j < i; ++j, y <<= 1) {
        y -= static_cast<int32_t>(c[j]);
        if (y < 0) goto bad;  // over-subscribed
    }
    y -= static_cast<int32_t>(c[i]);
    if (y < 0) goto bad;
    c[i] += static_cast<uint32_t>(y);

    // Values in order of code length, then of value.
    x[1] = j = 0;
    for (p = 1; p < g; ++p) {
        j += c[p];
        x[p + 1] = j;
    }
    for (i = 0; i < n; ++i) {
        if (lens[i] != 0) v[x[lens[i]]++] = i;
    }
    n = x[g];

    // Generate the codes and their table entries.
    work = lwu(rdram, s32(ram::kInflateWork));
    tables = lwu(rdram, s32(ram::kInflateTableCount));
    link_addr = result_addr;
    x[0] = i = 0;
    p = 0;
    h = -1;
    w = -static_cast<int32_t>(l);
    u[0] = 0;
    q = 0;
    z = 0;
    for (; k <= g; ++k) {
        a = c[k];
        while (a-- != 0) {
            // Here i is the k-bit code of value v[p]; open the tables it needs.
            while (static_cast<int32_t>(k) > w + static_cast<int32_t>(l)) {
                h += 1;
                w += static_cast<int32_t>(l);
                z = g - static_cast<uint32_t>(w);
                if (z > l) z = l;
                j = k - static_cast<uint32_t>(w);
                f = 1u << j;
                if (f > a + 1) {
                    // Too few codes for a j-bit table: try smaller ones up to z bits.
                    f -= a + 1;
                    uint32_t xp = k;
                    if (j < z) {
                        while (++j < z) {
                            f <<= 1;
                            if (f <= c[++xp]) break;
                            f -= c[xp];
                        }
                    }
                }
                z = 1u << j;
                if (work < kRamStart || static_cast<uint64_t>(work) + 8ull * (static_cast<uint64_t>(tables) + z + 1) > kRamEnd)
                    goto bad;  // the work area would leave the RAM
                q = work + 8 * tables;
                tables += z + 1;
                sw(rdram, s32(link_addr), q + 8);  // the build's result, or the previous table's link
                link_addr = q + 4;
                sw(rdram, s32(link_addr), 0);
                q += 8;
                u[h] = q;
                if (h != 0) {
                    x[h] = i;
                    put_entry(rdram, u[h - 1] + 8 * (i >> (w - static_cast<int32_t>(l))), 16 + j, l, q);
                }
            }
            if (p >= n) {
                op = kOpInvalid;
                value = 0;
            } else if (v[p] < s) {
                op = v[p] < 256 ? kOpLiteral : kOpEndOfBlock;
                value = v[p];
                p += 1;
            } else {
                op = table_extra(rdram, extra, v[p] - s);
                value = table_base(rdram, base, v[p] - s);
                p += 1;
            }
            word = (value & 0xFFFF) << 16;
            f = 1u << (k - static_cast<uint32_t>(w));
            for (j = i >> w; j < z; j += f) put_entry(rdram, q + 8 * j, op, k - static_cast<uint32_t>(w), word);
            // Next code: increment i bit-reversed.
            for (j = 1u << (k - 1); i & j; j >>= 1) i ^= j;
            i ^= j;
            // Back up over the tables that are full.
            while ((i & ((1u << w) - 1)) != x[h]) {
                h -= 1;
                w -= static_cast<int32_t>(l);
            }
        }
    }
    sw(rdram, s32(ram::kInflateTableCount), tables);
    ctx->v0 = (y != 0 && g != 1) ? 1 : 0;
    goto done;
bad:
    sw(rdram, s32(result_addr), 0);
    ctx->v0 = kDecodeTableBad;
done:
    ctx->ra = lw(rdram, ctx->sp + 1524);
    ctx->sp += 1528;
}

// a0 = literal/length table, a1 = distance table, a2 and a3 = their lookup bits: decodes
// the block's codes up to its end; s0-s3 hold the arguments. Frame of 96 bytes: s0-s7 and
// fp at sp+0x24..0x47, ra at sp+0x5C.
void decode_codes(uint8_t* rdram, DedaraContext* ctx) {
    // Set before the prologue, whose resume jumps pass every later statement. No saved chain
    // can hold this routine (its one call, mem_copy, makes no OS call); should one claim
    // to, the decoder's state is at least a defined one.
    Stream st{};
    uint32_t tl = 0, td = 0, bl = 0, bd = 0, work_lo = 0, work_hi = 0, op = 0, value = 0, len = 0, dist = 0;
    DEDARA_PROLOGUE(0x80000FA0, 0x80000FA2);
    ctx->sp -= 96;
    for (int r = 0; r < 8; ++r) sw(rdram, ctx->sp + 0x24 + 4 * r, ctx->gpr[16 + r]);
    sw(rdram, ctx->sp + 0x44, ctx->fp);
    sw(rdram, ctx->sp + 0x5C, ctx->ra);
    ctx->s0 = ctx->a0;
    ctx->s1 = ctx->a1;
    ctx->s2 = ctx->a2;
    ctx->s3 = ctx->a3;
    if (!load_stream(rdram, st)) goto corrupt;
    tl = u32(ctx->s0);
    td = u32(ctx->s1);
    bl = u32(ctx->s2);
    bd = u32(ctx->s3);
    if (!work_range(rdram, work_lo, work_hi) || !table_fits(tl, bl, work_lo, work_hi) ||
        (td != 0 && !table_fits(td, bd, work_lo, work_hi)))
        goto corrupt;
    for (;;) {
        if (!decode_symbol<true>(rdram, st, tl, bl, work_lo, work_hi, op, value)) goto corrupt;
        if (op == kOpLiteral) {
            if (st.out >= st.out_limit) goto corrupt;
            rdram[host_byte(st.dst + st.out)] = static_cast<uint8_t>(value);
            st.out += 1;
            continue;
        }
        if (op == kOpEndOfBlock) break;
        if (op > kOpMaxExtra || !need_bits_ahead(rdram, st, op)) goto corrupt;
        len = value + (static_cast<uint32_t>(st.buf) & kMaskBits[op]);
        dump_bits(st, op);
        if (td == 0 || !decode_symbol<true>(rdram, st, td, bd, work_lo, work_hi, op, value) || op > kOpMaxExtra ||
            !need_bits_ahead(rdram, st, op))
            goto corrupt;
        dist = value + (static_cast<uint32_t>(st.buf) & kMaskBits[op]);
        dump_bits(st, op);
        if (dist > st.out || len > st.out_limit - st.out) goto corrupt;
        if (dist >= len) {
            // mem_copy makes no OS call, so no thread switch can happen inside it: the
            // decoder's state stays where it is across the copy.
            ctx->a0 = s32(st.dst + st.out);
            ctx->a1 = s32(st.dst + st.out - dist);
            ctx->a2 = s32(len);
            DEDARA_CALL(0x80000FA2, boot_vram::kMemCopy, mem_copy);
            st.out += len;
        } else {
            // Overlapping: byte by byte, repeating the last bytes.
            const uint32_t to = st.dst + st.out;
            for (uint32_t k = 0; k < len; ++k) rdram[host_byte(to + k)] = rdram[host_byte(to + k - dist)];
            st.out += len;
        }
    }
    return_whole_bytes(st);
    store_stream(rdram, st);
    ctx->v0 = 0;
    goto done;
corrupt:
    return_whole_bytes(st);
    store_stream(rdram, st);
    ctx->v0 = kInflateCorrupt;
done:
    for (int r = 0; r < 8; ++r) ctx->gpr[16 + r] = lw(rdram, ctx->sp + 0x24 + 4 * r);
    ctx->fp = lw(rdram, ctx->sp + 0x44);
    ctx->ra = lw(rdram, ctx->sp + 0x5C);
    ctx->sp += 96;
}

DEDARA_REGISTER(kSectionBoot, 0x80000900, dedara::kSizeToNext, inflate);
DEDARA_REGISTER(kSectionBoot, 0x80000960, dedara::kSizeToNext, build_decode_table);
DEDARA_REGISTER(kSectionBoot, 0x80000FA0, dedara::kSizeToNext, decode_codes);
DEDARA_REGISTER(kSectionBoot, 0x80001410, dedara::kSizeToNext, inflate_stored_block);
DEDARA_REGISTER(kSectionBoot, 0x80001564, dedara::kSizeToNext, inflate_fixed_block);
DEDARA_REGISTER(kSectionBoot, 0x800016CC, dedara::kSizeToNext, inflate_dynamic_block);
DEDARA_REGISTER(kSectionBoot, 0x80001BF0, dedara::kSizeToNext, inflate_one_block);
DEDARA_REGISTER(kSectionBoot, 0x80001D10, dedara::kSizeToNext, inflate_blocks);

}  // namespace bmk::translated
