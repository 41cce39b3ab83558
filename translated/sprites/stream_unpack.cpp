// The entropy-coded sprite frames: a bit stream decoded with a code tree for the run
// structure (skips, edge codes, run lengths, gaps) and sixteen context trees for the
// pixels, whose symbols index the palette mapped at virtual 0. Unpacked into the image
// slot's colour image and 8-bit image, odd rows with the words of each 8-byte unit
// swapped, with one span entry per row while `span_cursor` is set.
//
// Damaged frames are kept inside the box: no write leaves the colour image (2·S·H bytes)
// or the 8-bit image (P·H bytes), every row loop stops at the box end, and a skip of
// W - D or more, a run that would pass position W - 1 or a run of length 0 ends the frame.
// Span entries are written only while the cursor lies inside the span tables.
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

// What the next symbol of the stream means.
enum State : uint32_t { kLead, kLeadEscaped, kEdge, kLength, kPixel, kGap, kGapEscaped, kAfterEmpty, kAfterEmptyEscaped };

// The decoder between symbols. Trivial, so that the resume labels of the routine may
// lie after it; `start` sets every field.
struct Decoder {
    uint32_t colour_base, level_base;
    int64_t colour_size, level_size;
    int64_t s, p, w, d;
    int64_t row, rows_end;  // current row; the first row past the frame's rows
    int64_t x, n, i;        // run position, length, pixels done
    uint32_t e, last_colour;
    int64_t span_end;
    State state;

    // --- image writes, confined to the box ------------------------------------------------
    bool odd() const { return (row & 1) != 0; }
    void level_byte(uint8_t* rdram, int64_t o, uint32_t v) const {
        const int64_t a = row * p + o;
        if (a < 0 || a >= level_size) return;
        const uint32_t addr = level_base + u32(a);
        dedara::sb(rdram, s32(odd() ? addr ^ 4u : addr), v);
    }
    void colour_byte(uint8_t* rdram, int64_t o, uint32_t v) const {
        const int64_t a = row * 2 * s + o;
        if (a < 0 || a >= colour_size) return;
        const uint32_t addr = colour_base + u32(a);
        dedara::sb(rdram, s32(odd() ? addr ^ 4u : addr), v);
    }
    void level_zero(uint8_t* rdram, int64_t from, int64_t to) const {  // [from, to)
        for (int64_t o = from; o < to; ++o) level_byte(rdram, o, 0);
    }
    void colour_zero(uint8_t* rdram, int64_t from, int64_t to) const {
        for (int64_t o = from; o < to; ++o) colour_byte(rdram, o, 0);
    }
    void texel(uint8_t* rdram, int64_t column, uint32_t colour, uint32_t level) const {
        colour_byte(rdram, 2 * column, colour >> 8);
        colour_byte(rdram, 2 * column + 1, colour & 0xFFu);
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
    bool length(int64_t len) {
        if (len == 0 || x + len > w) return false;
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
    bool row_end(uint8_t* rdram) {
        if (spans_kept(rdram)) {
            span_half(rdram, 2, u32(span_end) & 0xFFFFu);
            span_advance(rdram);
        }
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
        const int64_t carried = x + n + g - w;
        return row_end(rdram) && row_start(rdram, carried);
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
        if (spans_kept(rdram)) {
            span_half(rdram, 2, u32(span_end) & 0xFFFFu);
            span_advance(rdram);
        }
        return make_empty(rdram);
    }
    bool after_empty(uint8_t* rdram, int64_t c) {
        if (spans_kept(rdram)) {
            span_half(rdram, 2, 0);
            span_advance(rdram);
        }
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
            case kLength: return length(sym);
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
        }
        return false;
    }
};

// Both entries: the image slot already holds W (+12), H (+14) and S (+16).
void stream_unpack_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool in_box) {
    DEDARA_PROLOGUE(own, 0x80030EF2, 0x80030EFA);
    Decoder dec;
    {
        const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
        if (!in_box) {
            const uint32_t f = u32(ctx->a0);
            const uint32_t w = le16(rdram, f + 4);
            dedara::sh(rdram, s32(slot + kSegOriginX), le16(rdram, f));
            dedara::sh(rdram, s32(slot + kSegOriginY), le16(rdram, f + 2));
            dedara::sh(rdram, s32(slot + kSegHeight), le16(rdram, f + 6));
            dedara::sh(rdram, s32(slot + kSegWidth), w);
            dedara::sh(rdram, s32(slot + kSegWidth2), (w + 5u) & 0xFFFCu);
        }
        const int64_t s = dedara::lh(rdram, s32(slot + kSegWidth2));
        const int64_t h = dedara::lh(rdram, s32(slot + kSegHeight));
        dec.colour_base = dedara::lwu(rdram, s32(slot + kSegBuffer));
        dec.level_base = dedara::lwu(rdram, s32(slot + kSegImage));
        dec.s = s;
        dec.p = (s + 7) & 0xFFF8;
        dec.w = dedara::lh(rdram, s32(slot + kSegWidth));
        dec.d = in_box ? static_cast<int32_t>(u32(ctx->a1)) : 0;
        const int64_t above = in_box ? (u32(ctx->a2) >> 16) : 0;
        const int64_t below = in_box ? (u32(ctx->a2) & 0xFFFFu) : 0;
        if (s <= 0 || h <= 0) return;
        dec.colour_size = 2 * s * h;
        dec.level_size = dec.p * h;
        dec.rows_end = h - below > 0 ? h - below : 0;
        dec.row = 0;
        dec.x = dec.n = dec.i = 0;
        dec.e = dec.last_colour = 0;
        dec.span_end = 0;
        dec.state = kLead;
        for (; dec.row < above && dec.row < h; ++dec.row) {
            Decoder::span_entry(rdram, 255, 0);
            dec.level_zero(rdram, 0, s);
        }
        for (int64_t r = dec.rows_end; r < h; ++r) {
            const int64_t keep = dec.row;
            dec.row = r;
            dec.level_zero(rdram, 0, s);
            dec.row = keep;
        }
        if (dec.row >= dec.rows_end) return;
        ctx->t5 = 8;  // the walkers read the stream from a0 + t5, a bit at a time from t7
        ctx->t4 = 0;
        ctx->t7 = 0;
    }
    for (;;) {
        if (dec.state != kPixel) {
            ctx->t9 = s32(dedara::lwu(rdram, s32(kCodeTreePtr)));
            DEDARA_CALL(0x80030EF2, 0x80032510, flagged_list_skip_wide);
        } else {
            ctx->t6 = s32(dedara::lwu(rdram, s32(kPixelTreesPtr)));
            if (dec.i == 0) ctx->t8 = 0;  // the first pixel of a run takes tree 0
            DEDARA_CALL(0x80030EFA, 0x800324A0, flagged_list_skip);
        }
        if (!dec.feed(rdram, u32(ctx->v0) & 0xFFu)) break;
    }
    // The box rows below the frame follow its rows in the span table.
    if (in_box) {
        const int64_t h = dec.level_size / dec.p;
        for (int64_t r = dec.rows_end; r < h; ++r) Decoder::span_entry(rdram, 255, 0);
    }
}

}  // namespace

// a0 = frame, a1 = its column in the box, a2 = rows above << 16 | rows below. The box's
// W, H and S are in the image slot already. No result.
void stream_unpack_in_box(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80030EF0, true); }

// a0 = frame: its header into the image slot, then the frame alone. No result.
void stream_unpack(uint8_t* rdram, DedaraContext* ctx) { stream_unpack_from(rdram, ctx, 0x80030F60, false); }

DEDARA_REGISTER(kSectionResident, 0x80030EF0, dedara::kSizeToNext, stream_unpack_in_box);
DEDARA_REGISTER(kSectionResident, 0x80030F60, dedara::kSizeToNext, stream_unpack);

}  // namespace bmk::translated
