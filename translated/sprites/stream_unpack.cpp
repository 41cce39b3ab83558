// The entropy-coded sprite frames: a bit stream decoded with a code tree for the run
// structure (skips, edge codes, run lengths, gaps) and sixteen context trees for the
// pixels, whose symbols index the palette mapped at virtual 0. Unpacked into the image
// slot's colour image and 8-bit image, odd rows with the words of each 8-byte unit
// swapped, with one span entry per row while `span_cursor` is set.
//
// Damaged frames are kept inside the box: no write leaves the colour image (2·S·H bytes)
// or the 8-bit image (P·H bytes), every row loop stops at the box end, and a skip of
// W - D or more, a run that would pass position W - 1 or a run of length 0 ends the frame.
// The rows such a frame leaves undecoded become empty rows, so the span table still gets
// one entry per row of the box. Span entries are written only while the cursor lies
// inside the span tables.
//
// The decoder keeps its state in registers between symbols, where each of the routine's
// inner entries takes it, and saves s0-s7, gp, fp and ra in its 48-byte frame:
//   a0 frame; t5, t4, t7 the walkers' bit reader (offset of the next byte, bits left,
//   bit buffer); t8 the pixel context; v0 the code just read;
//   s0 row, s1 run position x, s2 run length n, s3 pixels of the run so far, s4 span end E,
//   s5 W, s6 S, s7 D, fp the first row past the frame's rows, gp the rows of the box,
//   a1 edge code, a2 colour of the run's last pixel, a3 what the next code means,
//   t0 colour image, t1 8-bit image.
// The even and odd entries of one step share their code: the row in s0 gives the parity.
#include "dedara/kit.h"
#include "translated/math/spans.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

constexpr uint32_t kRowEmpty = 255;
constexpr uint32_t kLeadEscape = 243;
constexpr uint32_t kGapEscape = 254;
constexpr uint32_t kEscapeBase = 254;
constexpr uint32_t kSpanTablesEnd = kSpanTable + 2 * kSpanHalfSize;

uint32_t le16(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}

// What the next symbol of the stream means (a3 between symbols).
enum State : uint32_t { kLead, kLeadEscaped, kEdge, kLength, kPixel, kGap, kGapEscaped, kAfterEmpty, kAfterEmptyEscaped };

// The decoder between symbols, loaded from the registers and stored back around each
// symbol. Trivial, so that the call labels of the routine may lie after it.
struct Decoder {
    uint32_t colour_base, level_base;
    int64_t colour_size, level_size;
    int64_t s, p, w, d, h;
    int64_t row, rows_end;  // current row; the first row past the frame's rows
    int64_t x, n, i;        // run position, length, pixels done
    uint32_t e, last_colour;
    int64_t span_end;
    uint32_t state;

    static Decoder load(const DedaraContext* c) {
        Decoder dec;
        dec.row = s32(u32(c->s0));
        dec.x = s32(u32(c->s1));
        dec.n = s32(u32(c->s2));
        dec.i = s32(u32(c->s3));
        dec.span_end = s32(u32(c->s4));
        dec.w = s32(u32(c->s5));
        dec.s = s32(u32(c->s6));
        dec.d = s32(u32(c->s7));
        dec.rows_end = s32(u32(c->fp));
        dec.h = s32(u32(c->gp));
        dec.e = u32(c->a1);
        dec.last_colour = u32(c->a2);
        dec.state = u32(c->a3);
        dec.colour_base = u32(c->t0);
        dec.level_base = u32(c->t1);
        dec.p = (dec.s + 7) & 0xFFF8;
        dec.colour_size = dec.s > 0 && dec.h > 0 ? 2 * dec.s * dec.h : 0;
        dec.level_size = dec.s > 0 && dec.h > 0 ? dec.p * dec.h : 0;
        return dec;
    }
    void store(DedaraContext* c) const {
        c->s0 = s32(u32(row));
        c->s1 = s32(u32(x));
        c->s2 = s32(u32(n));
        c->s3 = s32(u32(i));
        c->s4 = s32(u32(span_end));
        c->a1 = s32(e);
        c->a2 = s32(last_colour);
        c->a3 = s32(state);
    }

    // --- image writes, confined to the box ------------------------------------------------
    bool odd() const { return (row & 1) != 0; }
    void level_byte(uint8_t* rdram, int64_t o, uint32_t v) const {
        const int64_t a = row * p + o;
        if (a < 0 || a >= level_size) return;
        const uint32_t addr = level_base + u32(a);
        dedara::sb(rdram, s32(odd() ? addr ^ 4u : addr), v);
    }
    // Zeroes bytes [from, to) of the row in one image, clipped to the image.
    void zero(uint8_t* rdram, uint32_t base, int64_t size, int64_t row_start, int64_t from, int64_t to) const {
        int64_t lo = row_start + from, hi = row_start + to;
        if (lo < 0) lo = 0;
        if (hi > size) hi = size;
        const uint32_t swap = odd() ? 4u : 0u;
        int64_t a = lo;
        for (; a < hi && ((base + u32(a)) & 7u) != 0; ++a) dedara::sb(rdram, s32((base + u32(a)) ^ swap), 0);
        for (; a + 8 <= hi; a += 8) {  // whole units: the same in both parities
            dedara::sw(rdram, s32(base + u32(a)), 0);
            dedara::sw(rdram, s32(base + u32(a) + 4), 0);
        }
        for (; a < hi; ++a) dedara::sb(rdram, s32((base + u32(a)) ^ swap), 0);
    }
    void level_zero(uint8_t* rdram, int64_t from, int64_t to) const {
        zero(rdram, level_base, level_size, row * p, from, to);
    }
    void colour_zero(uint8_t* rdram, int64_t from, int64_t to) const {
        zero(rdram, colour_base, colour_size, row * 2 * s, from, to);
    }
    void texel(uint8_t* rdram, int64_t column, uint32_t colour, uint32_t level) const {
        const int64_t a = row * 2 * s + 2 * column;  // even, and the image's size is even
        const uint32_t swap = odd() ? 4u : 0u;
        if (a >= 0 && a < colour_size) dedara::sh(rdram, s32((colour_base + u32(a)) ^ swap), colour);
        level_byte(rdram, column, level);
    }
    void colour_texel_zero(uint8_t* rdram, int64_t column) const { colour_zero(rdram, 2 * column, 2 * column + 2); }

    // --- span entries ---------------------------------------------------------------------
    static void span_half(uint8_t* rdram, uint32_t off, uint32_t v) {
        const uint32_t cursor = dedara::lwu(rdram, s32(kSpanCursor));
        if (cursor >= kSpanTable && cursor + 4 <= kSpanTablesEnd) dedara::sh(rdram, s32(cursor + off), v);
    }
    static void span_advance(uint8_t* rdram) {
        const uint32_t cursor = dedara::lwu(rdram, s32(kSpanCursor));
        if (cursor != 0) dedara::sw(rdram, s32(kSpanCursor), cursor + 4);
    }
    static void span_entry(uint8_t* rdram, uint32_t first, uint32_t end) {
        if (dedara::lwu(rdram, s32(kSpanCursor)) == 0) return;
        span_half(rdram, 0, first);
        span_half(rdram, 2, end);
        span_advance(rdram);
    }
    static bool spans_kept(const uint8_t* rdram) { return dedara::lwu(rdram, s32(kSpanCursor)) != 0; }

    // --- grammar --------------------------------------------------------------------------
    // A leading empty row; false when the box is full.
    bool lead_empty_row(uint8_t* rdram) {
        level_zero(rdram, 0, s);
        level_zero(rdram, s & ~int64_t{7}, (s & ~int64_t{7}) + 8);
        span_entry(rdram, 255, 0);
        ++row;
        return row < rows_end;
    }
    // False when the skip leaves the row: the frame ends, this row still without its entry.
    bool row_start(uint8_t* rdram, int64_t skip) {
        if (skip >= w - d) return false;
        const int64_t x0 = d + skip;
        level_zero(rdram, 0, 8);
        colour_zero(rdram, 0, 8);
        const int64_t unit = (w + 1) & ~int64_t{7};
        level_zero(rdram, unit, unit + 8);
        if (spans_kept(rdram)) {
            span_half(rdram, 0, u32(x0) & 0xFFFFu);
            span_end = x0 + 2;
        }
        for (int64_t j = 0;; ++j) {
            level_zero(rdram, 8 * j, 8 * j + 8);
            colour_zero(rdram, 16 * j, 16 * j + 16);
            if (8 * (j + 1) >= x0) break;
        }
        run_start(rdram, x0);
        return true;
    }
    void run_start(uint8_t* rdram, int64_t at) {
        x = at;
        colour_texel_zero(rdram, x - 1);
        state = kEdge;
    }
    // A run of length 0 or one past position W - 1 ends the frame: the row keeps the runs
    // before it, loses what lies from the run's left edge on, and gets its entry.
    bool length(uint8_t* rdram, int64_t len) {
        if (len == 0 || x + len > w) {
            level_zero(rdram, x, p);
            close_row(rdram, span_end);
            ++row;
            return false;
        }
        n = len;
        i = 0;
        span_end += n;
        state = kPixel;
        return true;
    }
    void pixel(uint8_t* rdram, uint32_t symbol) {
        const uint32_t colour = dedara::lhu(rdram, s32(kPaletteSlot + 2 * symbol));
        texel(rdram, x + i + 1, colour, 255);
        if (i == 0) texel(rdram, x, colour, (e & 7u) << 5);
        last_colour = colour;
        if (++i < n) return;
        texel(rdram, x + n + 1, last_colour, ((e >> 4) & 3u) << 6);
        colour_texel_zero(rdram, x + n + 2);
        state = kGap;
    }
    // Clears from the right edge texel of the run to position t.
    void gap_clear(uint8_t* rdram, int64_t t) const {
        const int64_t a = x + n + 1;
        const int64_t b = 2 * a;
        level_zero(rdram, a + 1, (a | 7) + 1);
        colour_zero(rdram, b + 1, (b | 7) + 1);
        const int64_t big_a = (a | 7) + 1;
        const int64_t big_b = (b | 7) + 1;
        colour_zero(rdram, big_b, big_b + 8);
        for (int64_t m = 1;; ++m) {
            level_zero(rdram, big_a + 8 * (m - 1), big_a + 8 * m);
            colour_zero(rdram, big_b + 8 + 16 * (m - 1), big_b + 8 + 16 * m);
            if (big_a + 8 * m >= t + 1) break;
        }
    }
    // The end value of the row's entry, when spans are kept.
    static void close_row(uint8_t* rdram, int64_t end) {
        if (!spans_kept(rdram)) return;
        span_half(rdram, 2, u32(end) & 0xFFFFu);
        span_advance(rdram);
    }
    bool row_end(uint8_t* rdram) {
        close_row(rdram, span_end);
        ++row;
        return row < rows_end;
    }
    bool gap(uint8_t* rdram, int64_t g) {
        if (g == kRowEmpty) return end_by_empty(rdram);
        if (x + n + g < w) {
            span_end += g;
            gap_clear(rdram, x + n + g);
            run_start(rdram, x + n + g);
            return true;
        }
        gap_clear(rdram, w);
        return row_end(rdram) && row_start(rdram, x + n + g - w);
    }
    // The next row is empty; false when it lies past the box.
    bool make_empty(uint8_t* rdram) {
        const bool closed_odd = odd();
        ++row;
        if (row >= rows_end) return false;
        const int64_t padded = (w + 9) & ~int64_t{7};
        level_zero(rdram, 0, padded);
        if (closed_odd) colour_zero(rdram, 0, 2 * padded);
        if (spans_kept(rdram)) {
            span_half(rdram, 0, 255);
            span_end = 0;
        }
        state = kAfterEmpty;
        return true;
    }
    bool end_by_empty(uint8_t* rdram) {
        level_zero(rdram, x + n + 2, w + 1);
        close_row(rdram, span_end);
        return make_empty(rdram);
    }
    bool after_empty(uint8_t* rdram, int64_t c) {
        close_row(rdram, 0);
        if (c == kRowEmpty) return make_empty(rdram);
        ++row;
        return row < rows_end && row_start(rdram, c);
    }

    // One symbol; false when decoding ends.
    bool feed(uint8_t* rdram, uint32_t sym) {
        switch (state) {
            case kLead:
                if (sym == kRowEmpty) return lead_empty_row(rdram);
                if (sym == kLeadEscape) {
                    state = kLeadEscaped;
                    return true;
                }
                return row_start(rdram, sym);
            case kLeadEscaped: return row_start(rdram, kEscapeBase + sym);
            case kEdge:
                e = sym;
                state = kLength;
                return true;
            case kLength: return length(rdram, sym);
            case kPixel: pixel(rdram, sym); return true;
            case kGap:
                if (sym == kGapEscape) {
                    state = kGapEscaped;
                    return true;
                }
                return gap(rdram, sym);
            case kGapEscaped: return gap(rdram, kEscapeBase + sym);
            case kAfterEmpty:
                if (sym == kGapEscape) {
                    state = kAfterEmptyEscaped;
                    return true;
                }
                return after_empty(rdram, sym);
            case kAfterEmptyEscaped: return after_empty(rdram, kEscapeBase + sym);
            default: return false;
        }
    }
};

// A pixel symbol, the most frequent, on just the registers that its texels use.
void pixel_symbol(uint8_t* rdram, DedaraContext* ctx) {
    Decoder dec;
    dec.row = s32(u32(ctx->s0));
    dec.x = s32(u32(ctx->s1));
    dec.n = s32(u32(ctx->s2));
    dec.i = s32(u32(ctx->s3));
    dec.s = s32(u32(ctx->s6));
    dec.h = s32(u32(ctx->gp));
    dec.e = u32(ctx->a1);
    dec.colour_base = u32(ctx->t0);
    dec.level_base = u32(ctx->t1);
    dec.p = (dec.s + 7) & 0xFFF8;
    dec.colour_size = dec.s > 0 && dec.h > 0 ? 2 * dec.s * dec.h : 0;
    dec.level_size = dec.s > 0 && dec.h > 0 ? dec.p * dec.h : 0;
    dec.state = kPixel;
    dec.pixel(rdram, u32(ctx->v0) & 0xFFu);
    ctx->s3 = s32(u32(dec.i));
    ctx->a2 = s32(dec.last_colour);
    ctx->a3 = s32(dec.state);
}

constexpr int64_t kFrame = 48;
constexpr int64_t kSaveS0 = 0x00;  // s0-s7
constexpr int64_t kSaveGp = 0x20;
constexpr int64_t kSaveFp = 0x24;
constexpr int64_t kSaveRa = 0x28;

constexpr uint32_t kStreamUnpackInBox = 0x80030EF0u;
constexpr uint32_t kStreamUnpack = 0x80030F60u;
constexpr uint32_t kFunc80031028 = 0x80031028u;  // body shared by both entries
constexpr uint32_t kFunc800311C8 = 0x800311C8u;  // row start, by the row's parity
constexpr uint32_t kFunc800311D4 = 0x800311D4u;  // even row start
constexpr uint32_t kFunc8003124C = 0x8003124Cu;  // even run loop
constexpr uint32_t kFunc8003132C = 0x8003132Cu;  // even row end by code 255
constexpr uint32_t kFunc800313E4 = 0x800313E4u;  // even gap step
constexpr uint32_t kFunc800314A0 = 0x800314A0u;  // even row end
constexpr uint32_t kFunc800314DC = 0x800314DCu;  // exit
constexpr uint32_t kFunc80031588 = 0x80031588u;  // odd run loop
constexpr uint32_t kFunc800316A8 = 0x800316A8u;  // odd row end by code 255
constexpr uint32_t kFunc8003176C = 0x8003176Cu;  // odd gap step
constexpr uint32_t kFunc80031894 = 0x80031894u;  // odd row end

void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kFrame;
    for (int k = 0; k < 8; ++k) dedara::sw(rdram, ctx->sp + kSaveS0 + 4 * k, u32(ctx->gpr[16 + k]));
    dedara::sw(rdram, ctx->sp + kSaveGp, u32(ctx->gp));
    dedara::sw(rdram, ctx->sp + kSaveFp, u32(ctx->fp));
    dedara::sw(rdram, ctx->sp + kSaveRa, u32(ctx->ra));
}

void leave_frame(const uint8_t* rdram, DedaraContext* ctx) {
    for (int k = 0; k < 8; ++k) ctx->gpr[16 + k] = dedara::lw(rdram, ctx->sp + kSaveS0 + 4 * k);
    ctx->gp = dedara::lw(rdram, ctx->sp + kSaveGp);
    ctx->fp = dedara::lw(rdram, ctx->sp + kSaveFp);
    ctx->ra = dedara::lw(rdram, ctx->sp + kSaveRa);
    ctx->sp += kFrame;
}

// The body's set-up, from a0, W (s5), S (s6), D (s7) and the box rows (a2): the rows
// outside the frame, the bit reader. False when the box holds no frame row.
bool body_setup(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
    const int64_t h = dedara::lh(rdram, s32(slot + kSegHeight));
    const int64_t above = u32(ctx->a2) >> 16;
    const int64_t below = u32(ctx->a2) & 0xFFFFu;
    ctx->gp = h;
    ctx->fp = h - below > 0 ? h - below : 0;
    ctx->t0 = s32(dedara::lwu(rdram, s32(slot + kSegBuffer)));
    ctx->t1 = s32(dedara::lwu(rdram, s32(slot + kSegImage)));
    ctx->s0 = 0;
    ctx->s1 = ctx->s2 = ctx->s3 = ctx->s4 = 0;
    ctx->a1 = ctx->a2 = 0;
    ctx->a3 = kLead;
    ctx->t5 = 8;  // the walkers read the stream from a0 + t5, a bit at a time from t7
    ctx->t4 = 0;
    ctx->t7 = 0;
    Decoder dec = Decoder::load(ctx);
    if (dec.s <= 0 || dec.h <= 0) {
        ctx->gp = ctx->fp = 0;  // nothing to decode and no rows to enter
        return false;
    }
    for (; dec.row < above && dec.row < dec.h; ++dec.row) {
        Decoder::span_entry(rdram, 255, 0);
        dec.level_zero(rdram, 0, dec.s);
    }
    const int64_t first_below = dec.row;
    for (int64_t r = dec.rows_end; r < dec.h; ++r) {
        dec.row = r;
        dec.level_zero(rdram, 0, dec.s);
    }
    dec.row = first_below;
    dec.store(ctx);
    return dec.row < dec.rows_end;
}

// After the last symbol: the frame rows that a damaged frame left become empty rows, and
// the box rows below the frame follow them in the span table.
void finish_rows(uint8_t* rdram, DedaraContext* ctx) {
    Decoder dec = Decoder::load(ctx);
    for (; dec.row < dec.rows_end; ++dec.row) {
        dec.level_zero(rdram, 0, dec.p);
        Decoder::span_entry(rdram, 255, 0);
    }
    for (; dec.row < dec.h; ++dec.row) Decoder::span_entry(rdram, 255, 0);
    dec.store(ctx);
}

// The routine from `own`: one of its two entries or one of its inner entries.
void stream_unpack_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80030EF0, 0x80030EF2, 0x80030EFA, 0,
        0x80030F60, 0x80030EF2, 0x80030EFA, 0,
        0x80031028, 0x80030EF2, 0x80030EFA, 0,
        0x800311C8, 0x80030EF2, 0x80030EFA, 0,
        0x800311D4, 0x80030EF2, 0x80030EFA, 0,
        0x8003124C, 0x80030EF2, 0x80030EFA, 0,
        0x8003132C, 0x80030EF2, 0x80030EFA, 0,
        0x800313E4, 0x80030EF2, 0x80030EFA, 0,
        0x800314A0, 0x80030EF2, 0x80030EFA, 0,
        0x800314DC, 0,
        0x80031588, 0x80030EF2, 0x80030EFA, 0,
        0x800316A8, 0x80030EF2, 0x80030EFA, 0,
        0x8003176C, 0x80030EF2, 0x80030EFA, 0,
        0x80031894, 0x80030EF2, 0x80030EFA, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80030EF2, 0x80030EFA);
    switch (own) {
        case kStreamUnpackInBox: {
            make_frame(rdram, ctx);
            const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
            ctx->s5 = dedara::lh(rdram, s32(slot + kSegWidth));
            ctx->s6 = dedara::lh(rdram, s32(slot + kSegWidth2));
            ctx->s7 = s32(u32(ctx->a1));
            goto body;
        }
        case kStreamUnpack: {
            make_frame(rdram, ctx);
            const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
            const uint32_t f = u32(ctx->a0);
            const uint32_t w = le16(rdram, f + 4);
            dedara::sh(rdram, s32(slot + kSegOriginX), le16(rdram, f));
            dedara::sh(rdram, s32(slot + kSegOriginY), le16(rdram, f + 2));
            dedara::sh(rdram, s32(slot + kSegHeight), le16(rdram, f + 6));
            dedara::sh(rdram, s32(slot + kSegWidth), w);
            dedara::sh(rdram, s32(slot + kSegWidth2), (w + 5u) & 0xFFFCu);
            ctx->s5 = dedara::lh(rdram, s32(slot + kSegWidth));
            ctx->s6 = dedara::lh(rdram, s32(slot + kSegWidth2));
            ctx->s7 = 0;
            ctx->a2 = 0;
            goto body;
        }
        case kFunc80031028:
            goto body;
        case kFunc800314DC:
            goto exit;
        default:
            break;
    }
    {
        // An inner entry: its step on the registers as they stand, then the symbol loop.
        Decoder dec = Decoder::load(ctx);
        bool go = true;
        switch (own) {
            case kFunc800311C8:
            case kFunc800311D4:
                go = dec.row_start(rdram, s32(u32(ctx->v0)));
                break;
            case kFunc8003124C:
            case kFunc80031588:
                dec.run_start(rdram, dec.x);
                break;
            case kFunc8003132C:
            case kFunc800316A8:
                go = dec.end_by_empty(rdram);
                break;
            case kFunc800313E4:
            case kFunc8003176C:
                dec.state = kGap;
                break;
            default:  // the row ends
                go = dec.row_end(rdram) && dec.row_start(rdram, s32(u32(ctx->v0)));
                break;
        }
        dec.store(ctx);
        if (go) goto symbols;
        goto finish;
    }

body:
    if (!body_setup(rdram, ctx)) goto finish;
symbols:
    for (;;) {
        if (u32(ctx->a3) != kPixel) {
            ctx->t9 = s32(dedara::lwu(rdram, s32(kCodeTreePtr)));
            DEDARA_CALL(0x80030EF2, 0x80032510, flagged_list_skip_wide);
        } else {
            ctx->t6 = s32(dedara::lwu(rdram, s32(kPixelTreesPtr)));
            if (ctx->s3 == 0) ctx->t8 = 0;  // the first pixel of a run takes tree 0
            DEDARA_CALL(0x80030EFA, 0x800324A0, flagged_list_skip);
        }
        if (u32(ctx->a3) == kPixel) {
            pixel_symbol(rdram, ctx);
            continue;
        }
        {
            Decoder dec = Decoder::load(ctx);
            const bool go = dec.feed(rdram, u32(ctx->v0) & 0xFFu);
            dec.store(ctx);
            if (!go) break;
        }
    }
finish:
    finish_rows(rdram, ctx);
exit:
    leave_frame(rdram, ctx);
}

}  // namespace

// a0 = frame, a1 = its column in the box, a2 = rows above << 16 | rows below. The box's
// W, H and S are in the image slot already. No result.
void stream_unpack_in_box(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80030EF0); }

// a0 = frame: its header into the image slot, then the frame alone. No result.
void stream_unpack(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80030F60); }

// Inner entries, each on the registers above: the body after either entry's set-up; the
// row start (skip in v0); the run loop (position in s1); the row end by code 255 and the
// gap step after a run; the row end (the next row's skip in v0); the exit.
void func_80031028(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80031028); }
void func_800311C8(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800311C8); }
void func_800311D4(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800311D4); }
void func_8003124C(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x8003124C); }
void func_8003132C(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x8003132C); }
void func_800313E4(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800313E4); }
void func_800314A0(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800314A0); }
void func_800314DC(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800314DC); }
void func_80031588(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80031588); }
void func_800316A8(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x800316A8); }
void func_8003176C(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x8003176C); }
void func_80031894(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80031894); }

DEDARA_REGISTER(kSectionResident, 0x80030EF0, dedara::kSizeToNext, stream_unpack_in_box);
DEDARA_REGISTER(kSectionResident, 0x80030F60, dedara::kSizeToNext, stream_unpack);
DEDARA_REGISTER(kSectionResident, 0x80031028, dedara::kSizeToNext, func_80031028);
DEDARA_REGISTER(kSectionResident, 0x800311C8, dedara::kSizeToNext, func_800311C8);
DEDARA_REGISTER(kSectionResident, 0x800311D4, dedara::kSizeToNext, func_800311D4);
DEDARA_REGISTER(kSectionResident, 0x8003124C, dedara::kSizeToNext, func_8003124C);
DEDARA_REGISTER(kSectionResident, 0x8003132C, dedara::kSizeToNext, func_8003132C);
DEDARA_REGISTER(kSectionResident, 0x800313E4, dedara::kSizeToNext, func_800313E4);
DEDARA_REGISTER(kSectionResident, 0x800314A0, dedara::kSizeToNext, func_800314A0);
DEDARA_REGISTER(kSectionResident, 0x800314DC, dedara::kSizeToNext, func_800314DC);
DEDARA_REGISTER(kSectionResident, 0x80031588, dedara::kSizeToNext, func_80031588);
DEDARA_REGISTER(kSectionResident, 0x800316A8, dedara::kSizeToNext, func_800316A8);
DEDARA_REGISTER(kSectionResident, 0x8003176C, dedara::kSizeToNext, func_8003176C);
DEDARA_REGISTER(kSectionResident, 0x80031894, dedara::kSizeToNext, func_80031894);

}  // namespace bmk::translated
