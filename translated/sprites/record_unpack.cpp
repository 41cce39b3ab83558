// Row-packed frames of 4-bit levels: unpacked into an image slot's 8-bit image, and drawn
// additively onto a composed image with the colours of a level colour set.
//
// Both walk the same row records: a length byte L, a leading count when L is 2 or more,
// then codes up to the record's end. A record ends at its length whatever its codes say
// (a length of 0 counts as 1, a count byte past the end ends the row), and nothing is
// written outside the images: texels past the row and rows past the image are dropped.
//
// Neither routine calls anything. Each keeps its state in registers, where its inner
// entries take it, and each entry runs to the routine's end; the row parity belongs to
// the entry (each routine holds one row loop per parity) and alternates from there on.
#include "dedara/kit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

uint32_t le16(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}

uint32_t slot_address(const uint8_t* rdram) {
    return kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
}

// A code of a row record: `count` texels of `level`, then the pair's second level when it
// is not negative; a zero run (`skip`) leaves `count` columns.
struct Code {
    uint32_t level, count;
    int32_t second;
    bool skip;
};

// Reads the code at `src` of a record that ends at `end`; false when the record ends
// inside it (a count byte past the end).
bool read_code(const uint8_t* rdram, uint32_t& src, uint32_t end, Code& code) {
    const uint32_t c = dedara::lbu(rdram, s32(src++));
    const uint32_t v = c & 0xF0u;
    code = {v, 0, -1, false};
    if (c & 0x08u) {
        const int32_t step = 16 * static_cast<int32_t>(1u + (c & 3u));
        code.count = 1;
        code.second = static_cast<int32_t>(v) + ((c & 0x04u) ? -step : step);
        return true;
    }
    if (c & 0x07u) {
        code.count = c & 7u;
        return true;
    }
    if (src >= end) return false;
    code.count = dedara::lbu(rdram, s32(src++));
    code.level = c;
    code.skip = c == 0;
    return true;
}

// The length byte of the record at `src`: a length of 0 counts as 1.
uint32_t record_end(const uint8_t* rdram, uint32_t src) {
    const uint32_t length = dedara::lbu(rdram, s32(src));
    return src + (length != 0 ? length : 1u);
}

// --- record_unpack -------------------------------------------------------------------------

// Registers: a0 read position, a1 end of the record, a2 write position (the texel's
// address before the odd-row swap), a3 end of the row, t0 end of the image, t1 PW; the
// texel writer's t3 level, t4 count and t5 the pair's second level (negative: none).
struct Unpacker {
    uint32_t src, rec_end;
    int64_t pos, row_end, end, pw;
    uint32_t level, count;
    int32_t second;
    bool odd;

    static Unpacker load(const DedaraContext* c, bool odd) {
        return {u32(c->a0), u32(c->a1),
                u32(c->a2), u32(c->a3), u32(c->t0), s32(u32(c->t1)),
                u32(c->t3) & 0xFFu, u32(c->t4), s32(u32(c->t5)), odd};
    }
    void store(DedaraContext* c) const {
        c->a0 = s32(src);
        c->a1 = s32(rec_end);
        c->a2 = s32(u32(pos));
        c->a3 = s32(u32(row_end));
        c->t3 = s32(level);
        c->t4 = s32(count);
        c->t5 = second;
    }
    // One texel; those past the row or the image are dropped.
    void put(uint8_t* rdram, uint32_t v) {
        if (pos >= row_end - pw && pos < row_end && pos < end) {
            const uint32_t a = u32(pos);
            dedara::sb(rdram, s32(odd ? a ^ 4u : a), v);
        }
        ++pos;
    }
    void zeros_to_row_end(uint8_t* rdram) {
        while (pos < row_end) put(rdram, 0);
    }
};

constexpr uint32_t kFunc800319B4 = 0x800319B4u;  // start of an even row
constexpr uint32_t kFunc800319E8 = 0x800319E8u;  // next code of an even row
constexpr uint32_t kFunc80031A54 = 0x80031A54u;  // texel writer of an even row
constexpr uint32_t kFunc80031AE0 = 0x80031AE0u;  // exit
constexpr uint32_t kFunc80031B48 = 0x80031B48u;  // next code of an odd row
constexpr uint32_t kFunc80031BB4 = 0x80031BB4u;  // texel writer of an odd row

void record_unpack_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    DEDARA_PROLOGUE(own);
    Unpacker u = Unpacker::load(ctx, own == kFunc80031B48 || own == kFunc80031BB4);
    switch (own) {
        case kFunc800319B4: goto row_start;
        case kFunc800319E8: case kFunc80031B48: goto next_code;
        case kFunc80031A54: case kFunc80031BB4: goto texel_writer;
        case kFunc80031AE0: goto done;
        default: break;
    }
    {
        const uint32_t slot = slot_address(rdram);
        const uint32_t width = le16(rdram, u.src + 4);
        const uint32_t height = le16(rdram, u.src + 6);
        const uint32_t pw = (width + 7u) & 0xFFF8u;
        dedara::sh(rdram, s32(slot + kSegOriginX), le16(rdram, u.src));
        dedara::sh(rdram, s32(slot + kSegOriginY), le16(rdram, u.src + 2));
        dedara::sh(rdram, s32(slot + kSegHeight), height);
        dedara::sh(rdram, s32(slot + kSegWidth), width);
        dedara::sh(rdram, s32(slot + kSegWidth2), pw);
        u.pos = dedara::lwu(rdram, s32(slot + kSegImage));
        u.pw = pw;
        u.end = u.pos + static_cast<int64_t>(pw) * height;
        u.src += 8;
        u.odd = false;
        ctx->t0 = s32(u32(u.end));
        ctx->t1 = s32(pw);
        if (u.end == u.pos) goto done;
    }
row_start:
    while (u.pw > 0 && u.pos < u.end) {
        u.rec_end = record_end(rdram, u.src);
        u.row_end = u.pos + u.pw;
        ++u.src;
        if (u.src < u.rec_end) {
            u.level = 0;
            u.count = dedara::lbu(rdram, s32(u.src++));  // the leading zeros
            u.second = -1;
            goto texel_writer;
        }
    row_end:
        u.zeros_to_row_end(rdram);
        u.pos = u.row_end;
        u.src = u.rec_end;
        u.odd = !u.odd;
    }
    goto done;

next_code:
    while (u.src < u.rec_end) {
        Code code;
        if (!read_code(rdram, u.src, u.rec_end, code)) break;
        u.level = code.skip ? 0 : code.level;
        u.count = code.count;
        u.second = code.second;
        goto texel_writer;
    }
    goto row_end;

texel_writer:
    for (; u.count > 0; --u.count) u.put(rdram, u.level);
    if (u.second >= 0) u.put(rdram, u32(u.second) & 0xFFu);
    u.second = -1;
    goto next_code;

done:
    u.store(ctx);
    ctx->v0 = 0;
}

// --- additive_frame_unpack -----------------------------------------------------------------

// Registers: a0 read position, a1 x0, t0 end of the record, t1 start of the 8-bit row,
// t2 column of the next pixel, t3 the 8-bit row where the frame's rows end, t4 S, t5 W8,
// t6 and t7 the 8-bit and colour images, t8 the level colour table, t9 the image's rows;
// the run's v0 level, v1 colour, a2 pixels left and a3 the pair's second level
// (negative: none).
struct Adder {
    uint32_t src, rec_end;
    int32_t x0;
    int64_t row, x, rows_end, s, w8;
    uint32_t level_base, colour_base, colours;
    int64_t image_rows;
    uint32_t level, colour, count;
    int32_t second;
    bool odd;

    static Adder load(const DedaraContext* c, bool odd) {
        return {u32(c->a0), u32(c->t0), s32(u32(c->a1)),
                u32(c->t1), s32(u32(c->t2)), u32(c->t3), s32(u32(c->t4)), s32(u32(c->t5)),
                u32(c->t6), u32(c->t7), u32(c->t8), s32(u32(c->t9)),
                u32(c->v0), u32(c->v1) & 0xFFFFu, u32(c->a2), s32(u32(c->a3)), odd};
    }
    void store(DedaraContext* c) const {
        c->a0 = s32(src);
        c->t0 = s32(rec_end);
        c->t1 = s32(u32(row));
        c->t2 = s32(u32(x));
        c->v0 = s32(level);
        c->v1 = s32(colour);
        c->a2 = s32(count);
        c->a3 = second;
    }
    // Byte offset of the row in the 8-bit image; -1 outside the image.
    int64_t row_offset(int64_t at) const {
        const int64_t off = at - level_base;
        return off >= 0 && off < image_rows * s ? off : -1;
    }
    void clear_level_padding(uint8_t* rdram, int64_t at) const {
        if (row_offset(at) < 0) return;
        for (int64_t o = w8; o < s; ++o) dedara::sb(rdram, s32(u32(at + o)), 0);
    }
    void clear_colour_padding(uint8_t* rdram, int64_t at) const {
        const int64_t off = row_offset(at);
        if (off < 0) return;
        for (int64_t o = 2 * w8; o < 2 * s; ++o) dedara::sb(rdram, s32(u32(colour_base + 2 * off + o)), 0);
    }
    void fetch_colour(const uint8_t* rdram) { colour = dedara::lhu(rdram, s32(colours + level / 4)); }
    // One pixel at column x: the level and colour, added where the image holds one.
    void pixel(uint8_t* rdram) const {
        const int64_t off = row_offset(row);
        if (off < 0 || x < 0 || x >= s) return;
        const uint32_t la = u32(row + x), ca = u32(colour_base + 2 * off + 2 * x);
        const int32_t lv = s32(odd ? la ^ 4u : la), cv = s32(odd ? ca ^ 4u : ca);
        const uint32_t e = dedara::lbu(rdram, lv);
        if (e == 0) {
            dedara::sb(rdram, lv, level & 0xFFu);
            dedara::sh(rdram, cv, colour);
            return;
        }
        const uint32_t sum_level = e + level;
        dedara::sb(rdram, lv, (sum_level & 0xFF00u) ? 0xFFu : sum_level);
        const uint32_t p = dedara::lhu(rdram, cv);
        const uint32_t sum = colour + p;
        const uint32_t k = (colour ^ p ^ sum) & 0x10840u;
        dedara::sh(rdram, cv, (sum | (k - (k >> 5))) & 0xFFFFu);
    }
};

constexpr uint32_t kFunc80031DA4 = 0x80031DA4u;  // head of an even frame row
constexpr uint32_t kFunc80031E34 = 0x80031E34u;  // next code of an even row
constexpr uint32_t kFunc80031EA0 = 0x80031EA0u;  // start of a run in an even row
constexpr uint32_t kFunc80031EB0 = 0x80031EB0u;  // pixel step of an even row
constexpr uint32_t kFunc80031F00 = 0x80031F00u;  // end of the pixel step of an even row
constexpr uint32_t kFunc80031F88 = 0x80031F88u;  // finish
constexpr uint32_t kFunc80032098 = 0x80032098u;  // next code of an odd row
constexpr uint32_t kFunc80032104 = 0x80032104u;  // start of a run in an odd row
constexpr uint32_t kFunc80032114 = 0x80032114u;  // pixel step of an odd row
constexpr uint32_t kFunc8003216C = 0x8003216Cu;  // end of the pixel step of an odd row

void additive_frame_unpack_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    DEDARA_PROLOGUE(own);
    Adder a = Adder::load(ctx, own == kFunc80032098 || own == kFunc80032104 || own == kFunc80032114 ||
                                   own == kFunc8003216C);
    switch (own) {
        case kFunc80031DA4: goto row_head;
        case kFunc80031E34: case kFunc80032098: goto next_code;
        case kFunc80031EA0: case kFunc80032104: goto run_start;
        case kFunc80031EB0: case kFunc80032114: goto pixel_step;
        case kFunc80031F00: case kFunc8003216C: goto pixel_end;
        case kFunc80031F88: goto finish;
        default: break;
    }
    {
        const uint32_t slot = slot_address(rdram);
        a.s = dedara::lh(rdram, s32(slot + kSegWidth2));
        a.w8 = (dedara::lh(rdram, s32(slot + kSegWidth)) + 7) & ~int64_t{7};
        a.colour_base = dedara::lwu(rdram, s32(slot + kSegBuffer));
        a.level_base = dedara::lwu(rdram, s32(slot + kSegImage));
        a.image_rows = dedara::lh(rdram, s32(slot + kSegBoxHeight));
        a.colours = dedara::lwu(
            rdram, s32(kLevelColourSets + 4u * static_cast<uint32_t>(dedara::lh(rdram, s32(slot + kSegColourSet)))));
        const uint32_t frame_rows = le16(rdram, a.src + 6);
        const uint32_t y0 = (u32(ctx->a2) >> 16) & 0xFFFFu;
        ctx->t4 = s32(u32(a.s));
        ctx->t5 = s32(u32(a.w8));
        ctx->t6 = s32(a.level_base);
        ctx->t7 = s32(a.colour_base);
        ctx->t8 = s32(a.colours);
        ctx->t9 = s32(u32(a.image_rows));
        if (a.s <= 0 || a.image_rows <= 0) goto done;
        a.odd = false;
        for (uint32_t r = 0; r < y0 && r < a.image_rows; ++r) {
            a.clear_level_padding(rdram, a.level_base + r * a.s);
            a.odd = !a.odd;
        }
        a.odd = (y0 & 1u) != 0;
        a.row = a.level_base + static_cast<int64_t>(y0) * a.s;
        if (frame_rows == 0) goto done;
        a.rows_end = a.level_base + static_cast<int64_t>(y0 + frame_rows) * a.s;
        ctx->t3 = s32(u32(a.rows_end));
        a.src += 8;
    }
row_head:
    while (a.row < a.rows_end && a.row_offset(a.row) >= 0) {
        a.rec_end = record_end(rdram, a.src);
        ++a.src;
        a.clear_level_padding(rdram, a.row);
        a.clear_colour_padding(rdram, a.row);
        if (a.src < a.rec_end) {
            a.x = static_cast<int64_t>(a.x0) + dedara::lbu(rdram, s32(a.src++));
            goto next_code;
        }
    row_end:
        a.src = a.rec_end;
        a.row += a.s;
        a.odd = !a.odd;
    }
    goto finish;

next_code:
    while (a.src < a.rec_end) {
        Code code;
        if (!read_code(rdram, a.src, a.rec_end, code)) break;
        if (code.skip) {
            a.x += code.count;
            continue;
        }
        if (code.count == 0) continue;  // a long run of 0 draws nothing
        a.level = code.level;
        a.count = code.count;
        a.second = code.second;
        goto run_start;
    }
    goto row_end;

run_start:
    a.fetch_colour(rdram);
    if (a.count == 0) goto run_done;
pixel_step:
    a.pixel(rdram);
pixel_end:
    ++a.x;
    if (--a.count != 0) goto pixel_step;
run_done:
    if (a.second >= 0) {
        a.level = u32(a.second);
        a.second = -1;
        a.count = 1;
        goto run_start;
    }
    goto next_code;

finish:
    if (a.image_rows * a.s != 0 && a.s != a.w8) {
        const int64_t image_end = a.level_base + a.image_rows * a.s;
        for (int64_t at = a.row; at < image_end; at += a.s) a.clear_level_padding(rdram, at);
    }
done:
    a.store(ctx);
}

}  // namespace

// a0 = row-packed frame: header into the current image slot, texels into its 8-bit image.
// Leaf; v0 = 0.
void record_unpack(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x800318D8); }

// Inner entries on the registers above: a row start (a0 at its length byte, a2 at the
// row), the next code and the texel writer of each parity, the exit.
void func_800319B4(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x800319B4); }
void func_800319E8(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x800319E8); }
void func_80031A54(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x80031A54); }
void func_80031AE0(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x80031AE0); }
void func_80031B48(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x80031B48); }
void func_80031BB4(uint8_t* rdram, DedaraContext* ctx) { record_unpack_from(rdram, ctx, 0x80031BB4); }

// a0 = row-packed frame, a1 = its column in the composed image, a2 = its first row << 16.
// Adds the frame's level colours onto the current image slot's images and clears their
// row padding. Leaf; no result.
void additive_frame_unpack(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031C70); }

// Inner entries on the registers above: the even row head (a0 at the length byte, t1 at
// the row), the next code, the run start (colour fetch), the pixel step and its end of
// each parity, the finish (padding of the rows from t1 down).
void func_80031DA4(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031DA4); }
void func_80031E34(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031E34); }
void func_80031EA0(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031EA0); }
void func_80031EB0(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031EB0); }
void func_80031F00(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031F00); }
void func_80031F88(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80031F88); }
void func_80032098(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80032098); }
void func_80032104(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80032104); }
void func_80032114(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x80032114); }
void func_8003216C(uint8_t* rdram, DedaraContext* ctx) { additive_frame_unpack_from(rdram, ctx, 0x8003216C); }

DEDARA_REGISTER(kSectionResident, 0x800318D8, dedara::kSizeToNext, record_unpack);
DEDARA_REGISTER(kSectionResident, 0x800319B4, dedara::kSizeToNext, func_800319B4);
DEDARA_REGISTER(kSectionResident, 0x800319E8, dedara::kSizeToNext, func_800319E8);
DEDARA_REGISTER(kSectionResident, 0x80031A54, dedara::kSizeToNext, func_80031A54);
DEDARA_REGISTER(kSectionResident, 0x80031AE0, dedara::kSizeToNext, func_80031AE0);
DEDARA_REGISTER(kSectionResident, 0x80031B48, dedara::kSizeToNext, func_80031B48);
DEDARA_REGISTER(kSectionResident, 0x80031BB4, dedara::kSizeToNext, func_80031BB4);
DEDARA_REGISTER(kSectionResident, 0x80031C70, dedara::kSizeToNext, additive_frame_unpack);
DEDARA_REGISTER(kSectionResident, 0x80031DA4, dedara::kSizeToNext, func_80031DA4);
DEDARA_REGISTER(kSectionResident, 0x80031E34, dedara::kSizeToNext, func_80031E34);
DEDARA_REGISTER(kSectionResident, 0x80031EA0, dedara::kSizeToNext, func_80031EA0);
DEDARA_REGISTER(kSectionResident, 0x80031EB0, dedara::kSizeToNext, func_80031EB0);
DEDARA_REGISTER(kSectionResident, 0x80031F00, dedara::kSizeToNext, func_80031F00);
DEDARA_REGISTER(kSectionResident, 0x80031F88, dedara::kSizeToNext, func_80031F88);
DEDARA_REGISTER(kSectionResident, 0x80032098, dedara::kSizeToNext, func_80032098);
DEDARA_REGISTER(kSectionResident, 0x80032104, dedara::kSizeToNext, func_80032104);
DEDARA_REGISTER(kSectionResident, 0x80032114, dedara::kSizeToNext, func_80032114);
DEDARA_REGISTER(kSectionResident, 0x8003216C, dedara::kSizeToNext, func_8003216C);

}  // namespace bmk::translated
