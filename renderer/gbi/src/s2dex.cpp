// The sprite microcodes' commands: texture-load objects, the object render mode and the two
// background commands, which reproduce the microcode's split of a picture into TMEM-sized
// strips of loads and texture rectangles.
#include "commands.h"

#include "prism/gbi/rdp_draw.h"
#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"

#include <algorithm>
#include <cstring>

namespace Prism::gbi {

namespace {

RspState& rsp(RendererState& state) { return *state.rsp; }

// Division rounded toward minus infinity: a picture whose y origin lies past the row shown
// first counts its loads and rows back from that origin, below zero.
int64_t floorDiv(int64_t a, int64_t b) {
    // C++ division truncates toward zero, so an inexact quotient of operands with unlike signs
    // needs one less: -5 / 4 gives -1 and becomes -2.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A record in RDRAM read field by field (N64 byte order over host words).
struct Record {
    const uint8_t* base = nullptr;
    // Each 32-bit word is stored in host order, so its first N64 byte sits at host offset 3; the
    // XOR maps 0, 1, 2, 3 to 3, 2, 1, 0. Wider reads are built from bytes and need no alignment.
    uint8_t byte(uint32_t offset) const { return base[offset ^ 3]; }
    uint16_t half(uint32_t offset) const { return uint16_t((byte(offset) << 8) | byte(offset + 1)); }
    uint32_t word(uint32_t offset) const { return (uint32_t(half(offset)) << 16) | half(offset + 2); }
};

// Frame positions and picture sizes are in quarter units, imageX, imageY and imageYorig in 1/32
// texel, and a scale of 1024 is one texel per pixel. The copy command reads scaleH differently, as
// the quarter rows of one load.
struct Background {
    uint16_t imageX, imageW;
    int16_t frameX;
    uint16_t frameW, imageY, imageH;
    int16_t frameY;
    uint16_t frameH;
    uint32_t imagePtr;
    uint16_t imageLoad;
    uint8_t imageFmt, imageSiz;
    uint16_t imagePal, imageFlip, scaleW, scaleH;
    int32_t imageYorig;
};

bool readBackground(RendererState& state, uint32_t segmented, Background& bg) {
    const uint8_t* p = state.rdramRange(rsp(state).segmentedToPhysical(segmented), 40);
    if (p == nullptr) {
        return false;
    }
    const Record r{p};
    // The values are matched to the fields by position, so the field order of Background must
    // follow these offsets. The signed casts let a frame start left of or above the screen.
    bg = {r.half(0),  r.half(2),  int16_t(r.half(4)), r.half(6),  r.half(8),  r.half(10),         int16_t(r.half(12)),
          r.half(14), r.word(16), r.half(20),         r.byte(22), r.byte(23), r.half(24),          r.half(26),
          r.half(28), r.half(30), int32_t(r.word(32))};
    return true;
}

// Replays the load described by the object already copied into the driver. The driver is used
// without a null test, so the caller must have made one.
void objectLoad(RendererState& state) {
    DisplayListDriver* driver = driverOf(state);
    ObjectLoadState& o = driver->objectLoad;
    const Record r{o.object.data()};
    const uint32_t type = r.word(0);
    const uint32_t image = r.word(4);
    const uint16_t tmem = r.half(8);
    const uint16_t size = r.half(10);
    const uint16_t line = r.half(12);
    // The record holds a byte offset, so 4 selects status word 1.
    const uint32_t sid = r.half(14) >> 2;
    const uint32_t flag = r.word(16);
    const uint32_t mask = r.word(20);
    // Only four status words exist: higher ids load without the bookkeeping.
    if (sid < o.status.size()) {
        uint32_t& status = o.status[sid];
        // The masked status bits tell whether this object is already loaded. With status 5, mask
        // 15 and flag 3 the load runs and leaves 3, so the same object is skipped next time until
        // another load changes those bits.
        if ((status & mask) == flag) {
            return;
        }
        status = (flag & mask) | (status & ~mask);
    }
    o.loadMarker = 0x81;
    RDP& rdp = *state.rdp;
    rdp.setTextureImage(0, 2, uint16_t(size + 1), rsp(state).segmentedToPhysicalUnmasked(image));
    const uint32_t tw = ((type << 8) & 0xFF0000) | ((uint32_t(int32_t(int8_t(type >> 16)) & (size + 1)) << 7) | tmem);
    rdp.setTile(7, uint8_t(tw >> 21), uint8_t((tw >> 19) & 3), uint16_t((tw >> 9) & 0x1FF), uint16_t(tw & 0x1FF), 0,
                0, 0, 0, 0, 0, 0);
    // After the shift by 12, size sits in quarter texels: 63 gives 252 when line is below 4096.
    // The low 12 bits of line go to the load as its last argument.
    const uint32_t lw = ((uint32_t(size) << 14) & 0xFFC000) | line;
    switch (type & 0x3F) {
    case 0x33:
        rdp.loadBlock(7, 0, 0, uint16_t(lw >> 12), uint16_t(line & 0xFFF));
        break;
    case 0x34:
        rdp.loadTile(7, 0, 0, uint16_t(lw >> 12), uint16_t(line & 0xFFF));
        break;
    case 0x30:
        rdp.loadTLUT(7, 0, 0, uint16_t(lw >> 12), 0);
        break;
    // Other types have already updated the status word, the texture image and tile 7, but load no
    // texels.
    default:
        break;
    }
}

void texRectAt(RendererState& state, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t,
               int16_t dsdx, int16_t dtdy) {
    drawTexRect(state, ulx, uly, lrx, lry, 0, s, t, dsdx, dtdy, false);
}

// The fast path of both background forms: the whole picture is known by hash or can be served
// by a framebuffer tile copy. True when it drew.
bool backgroundFastPath(RendererState& state, const Background& bg, uint16_t uls, uint16_t ult, uint16_t lrs,
                        uint16_t lrt, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t,
                        int16_t dsdx, int16_t dtdy) {
    if (!state.enhancementConfig().framebufferFastPath) {
        return false;
    }
    RDP& rdp = *state.rdp;
    uint64_t hash = 0;
    // The lookup names tile 7, so both callers set up that tile and the texture image before
    // coming here.
    bool known = rdp.hashLoadRegion(7, uls, ult, lrs, lrt, bg.imageSiz, bg.imageFmt, bg.imageLoad,
                                    uint16_t(bg.imagePal & 0xFF), &hash);
    if (!known && rdp.checkBackgroundTileCopy(7, uls, ult, lrs, lrt)) {
        known = true;
        // A tile copy has no content hash of its own, so it goes on with 0.
        hash = 0;
    }
    if (!known) {
        return false;
    }
    // The forced low bit keeps the group key from being a null pointer when the hash is 0.
    state.beginDrawCallGroup(reinterpret_cast<const void*>(uintptr_t(hash | 1)));
    rdp.setTileHash(0, hash);
    rdp.setTileSize(0, uls, ult, lrs, lrt);
    rdp.loadTile(7, uls, ult, lrs, lrt);
    texRectAt(state, ulx, uly, lrx, lry, s, t, dsdx, dtdy);
    // The hash belongs to this picture alone; left in place, it would still be attached to tile 0
    // for later textures.
    rdp.clearTileHash(0);
    state.endDrawCallGroup();
    return true;
}

// Loads the rows of one background strip into TMEM through tile 7, splitting the rows at the
// picture's bottom edge (and at its right edge when the span wraps horizontally).
struct StripLoader {
    RDP& rdp;
    uint32_t base;         // the picture's first row, column offset not added
    uint32_t address;      // the next row to load
    int32_t rowsLeft;      // rows from there to the picture's bottom
    uint32_t stride;       // bytes per picture row
    uint32_t columnOffset;
    int32_t imageRows;
    uint16_t line;         // TMEM words per row
    int32_t pad;           // the bilinear pad rows
    // 1 when the visible span plus the pad reaches the picture's right edge, else 0. Such a row
    // continues in the picture row below it, so the last row has to be put together from two
    // places.
    int32_t wrapsH;
    uint8_t size;          // 3 for 32-bit pictures, else 2

    void tile7(uint32_t tmem) { rdp.setTile(7, 0, size, line, uint16_t(tmem & 0x1FF), 0, 0, 0, 0, 0, 0, 0); }
    void image(uint32_t at) { rdp.setTextureImage(0, size, uint16_t(stride / 2), at); }
    void loadRows(uint32_t lrs, uint32_t lrt) { rdp.loadTile(7, 0, 0, uint16_t(lrs), uint16_t(size == 3 ? 0 : lrt)); }
    // The subtraction stays within 24 bits and the top address byte is put back from base, so a
    // borrow can't alter it.
    uint32_t rowAbove(uint32_t at) const { return ((at - stride) & 0xFFFFFF) | (base & 0xFF000000); }

    void advance(int32_t n) {
        const int32_t l = rowsLeft;
        // Passing the bottom continues from the first row. With 240 rows, 5 left and a step of 8,
        // the address moves to row 3 and 237 rows remain. Just one wrap is handled, which is why
        // skip reduces its step first.
        rowsLeft -= n;
        if (rowsLeft <= 0) {
            rowsLeft = imageRows + l - n;
            address = base + columnOffset + stride * uint32_t(n - l);
        } else {
            address += uint32_t(n) * stride;
        }
    }

    // A step that yields no whole row: the source moves on by n rows.
    void skip(int32_t n) {
        // A picture less than one row high has imageRows 0, and the remainder would divide by
        // zero.
        if (imageRows > 0) {
            n %= imageRows;
        }
        advance(n);
    }

    void load(int32_t n) {
        const int32_t l = rowsLeft;
        const int32_t d = l - wrapsH;
        const int32_t m = n + pad;
        // If the rows and their pad fit above the bottom edge, one load is enough. The source then
        // moves on by n and not m, so the pad rows are loaded again as the first rows of the next
        // strip.
        if (d >= m) {
            image(address);
            loadRows(uint32_t(line - 1) * 16, uint32_t(m * 4 - 1));
            address += uint32_t(n) * stride;
            rowsLeft -= n;
            return;
        }
        // Loads swap the halves of each TMEM word on odd rows, counted from the start of the load.
        // A part that belongs on an odd row therefore starts one row early to keep the parity.
        int32_t odd = l & 1;
        const uint32_t w = base + columnOffset;
        const uint32_t top = odd != 0 ? rowAbove(w) : w;
        // Rows past the bottom come from the picture's top. With 5 rows left and 8 wanted, four
        // rows go to TMEM rows 4 to 7. Row 4 is just filler for parity and is overwritten by the
        // loads below, so the order matters.
        if (m - l > 0) {
            tile7(uint32_t(line) * uint32_t(l - odd));
            image(top);
            loadRows(uint32_t(line - 1) * 16, uint32_t((m + odd - l) * 4 - 1));
        }
        if (wrapsH == 1) {
            // This row lies one above the part loaded before, so its parity is the opposite.
            odd = 1 - odd;
            // Words of the last row that lie before the right edge. The rest of that row is taken
            // from the picture's first row, starting at column 0.
            const uint32_t cw = (stride - columnOffset) >> 3;
            const uint32_t D = uint32_t(line) * uint32_t(d - odd);
            tile7(cw + D);
            image(odd != 0 ? rowAbove(base) : base);
            loadRows((uint32_t(line) - cw) * 16 - 16, odd != 0 ? 7 : 3);
            tile7(D);
            image(address + stride * uint32_t(d) - (odd != 0 ? stride : 0));
            loadRows(cw * 16 - 16, odd != 0 ? 7 : 3);
        }
        // Tile 7 goes back to TMEM address 0 for the rows above the split. The single-load path
        // relies on this too, since it doesn't set the tile.
        tile7(0);
        // With one row left and a horizontal wrap, the split above has already supplied that row
        // and nothing remains to load.
        if (d > 0) {
            image(address);
            loadRows(uint32_t(line - 1) * 16, uint32_t(d * 4 - 1));
        }
        advance(n);
    }
};

}  // namespace

// Bit 3 of this mode later decides whether s2dexBg1Cycle loads a pad row.
void s2dexObjectRenderMode(RendererState& state, uint8_t*& cursor) { rsp(state).setObjectRenderMode(word1(cursor)); }

void s2dexObjectLoad(RendererState& state, uint8_t*& cursor) {
    DisplayListDriver* driver = driverOf(state);
    if (driver == nullptr) {
        return;
    }
    // The field holds the length less one, so 23 means 24 bytes.
    const uint32_t length = std::min<uint32_t>(field(word0(cursor), 7, 0) + 1, 256);
    const uint32_t physical = rsp(state).segmentedToPhysical(word1(cursor)) & 0xFFFFF8;
    const uint8_t* source = state.rdramRange(physical, (length + 7) & ~7u);
    if (source == nullptr) {
        return;
    }
    // The bytes keep their host word order, which Record undoes when reading. A copy shorter than
    // the record leaves the previous object's bytes after it.
    std::memcpy(driver->objectLoad.object.data(), source, length);
    objectLoad(state);
}

void s2dexMoveWord(RendererState& state, uint8_t*& cursor) {
    // Index 8 is dropped here; other indices go to the shared handler.
    if (field(word0(cursor), 7, 0) != 8) {
        f3dMoveWord(state, cursor);
    }
}

void s2dex2MoveWord(RendererState& state, uint8_t*& cursor) {
    if (field(word0(cursor), 23, 16) != 8) {
        f3dex2MoveWord(state, cursor);
    }
}

void s2dexTexRect(RendererState& state, uint8_t*& cursor) {
    if (!commandInRDRAM(state, cursor + 8)) {
        return;
    }
    // The rectangle is drawn just when a half-word command follows it: 0xB4 and 0xE1 are the
    // opcodes of gbiRdpHalf1 in the two sprite tables. The range check comes first because this
    // reads one command ahead.
    const uint8_t next = uint8_t(word0(cursor + 8) >> 24);
    if (next == 0xB4 || next == 0xE1) {
        rdpTexRectGbi(state, cursor);
    }
}

void s2dexBgCopy(RendererState& state, uint8_t*& cursor) {
    Background bg;
    if (!readBackground(state, word1(cursor), bg)) {
        return;
    }
    RDP& rdp = *state.rdp;
    const uint32_t shift = bg.imageSiz == 3 ? 4u : uint32_t(bg.imageSiz & 3) + 2;
    const uint16_t line = uint16_t((bg.imageW >> shift) & 0x1FF);
    rsp(state).setTextureImage(bg.imageFmt, bg.imageSiz, uint16_t(bg.imageW >> 2), bg.imagePtr);
    // Tile 7 is used for loading and tile 0 for drawing; both point at TMEM address 0.
    for (uint8_t tile : {uint8_t(7), uint8_t(0)}) {
        rdp.setTile(tile, bg.imageFmt, bg.imageSiz, line, 0, uint8_t(bg.imagePal & 0xFF), 0, 0, 0, 0, 0, 0);
    }
    // Copy mode takes an inclusive edge: a frame of 1280 at 0 ends at 1276, which
    // drawTexRectAligned rounds up to 1279.
    const int32_t right = bg.frameX + bg.frameW - 4;
    if (backgroundFastPath(state, bg, 0, 0, uint16_t(bg.imageW - 4), uint16_t(bg.imageH - 4), bg.frameX, bg.frameY,
                           right, bg.frameY + bg.frameH - 4, 0, 0, 0x1000, 0x400)) {
        return;
    }
    uint32_t rows = bg.scaleH;
    // Color-indexed textures have half of TMEM, since the other half holds the palette.
    if (bg.imageFmt == 2) {
        rows >>= 1;
    }
    // No rows per load: the strip count would divide by zero, so nothing is split.
    if (rows == 0) {
        return;
    }
    const uint32_t strips = bg.imageH / rows;
    // One tile size serves the whole loop, because each strip is loaded to the same place and
    // drawn from s and t 0.
    rdp.setTileSize(0, 0, 0, uint16_t(bg.imageW - 4), uint16_t(rows - 4));
    for (uint32_t i = 0; i < strips; i++) {
        const uint32_t t0 = rows * i;
        rdp.loadTile(7, 0, uint16_t(t0), uint16_t(bg.imageW - 4), uint16_t(t0 + rows - 4));
        texRectAt(state, bg.frameX, int32_t(bg.frameY + t0), right, int32_t(bg.frameY + t0 + rows - 4), 0, 0, 0x1000,
                  0x400);
    }
    state.endDrawCallGroup();
}

void s2dexBg1Cycle(RendererState& state, uint8_t*& cursor) {
    Background bg;
    if (!readBackground(state, word1(cursor), bg)) {
        return;
    }
    // A picture without width or height draws nothing.
    if (bg.imageW == 0 || bg.imageH == 0) {
        return;
    }
    RDP& rdp = *state.rdp;
    const int32_t sW = bg.scaleW != 0 ? bg.scaleW : 1;
    const int32_t sH = bg.scaleH != 0 ? bg.scaleH : 1;
    const bool flip = (bg.imageFlip & 1) != 0;
    // The picture's size on screen in quarter pixels: width 1280 at scale 1024 gives 1276, and at
    // scale 512 gives 2556. What the frame has beyond that is the gap, which is not drawn.
    const int32_t imgW = (int32_t(bg.imageW) * 1024 / sW - 1) & ~3;
    const int32_t imgH = (int32_t(bg.imageH) * 1024 / sH - 1) & ~3;
    const int32_t gap = std::max(int32_t(bg.frameW) - imgW, 0);
    const FixedPointRect& scissor = rdp.scissorStack.top().rect;
    // A flipped picture sits against the right side of its frame, so the gap moves to the left.
    const int32_t frameX = bg.frameX + (flip ? gap : 0);
    const int32_t clipL = std::max(scissor.ulx - frameX, 0);
    const int32_t clipR = std::max(frameX + int32_t(bg.frameW) - gap - scissor.lrx, 0);
    const int32_t visW = int32_t(bg.frameW) - gap - clipL - clipR;
    if (visW <= 0) {
        return;
    }
    const int32_t h = std::min(int32_t(bg.frameH), imgH);
    const int32_t clipT = std::max(scissor.uly - bg.frameY, 0);
    const int32_t clipB = std::max(bg.frameY + h - scissor.lry, 0);
    const int32_t visH = h - clipT - clipB;
    if (visH <= 0) {
        return;
    }
    int32_t B = 0;
    if ((rsp(state).objectRenderMode & 8) != 0) {
        // With bilinear filtering selected, the strip loads one more row to blend with. For other
        // filters the extra row stays unless fixBilerpMismatch is set.
        B = (rdp.otherMode.H & 0x3000) == 0x2000 ? 1 : 1 - (state.enhancementConfig().fixBilerpMismatch ? 1 : 0);
    }
    const int32_t widthS = int32_t(bg.imageW) * 8;
    const int32_t heightT = int32_t(bg.imageH) * 8;
    // Clipped quarter pixels become 1/32 texels: 40 at scale 1024 gives 320, or 10 texels. When
    // flipped, the picture's first columns appear at the right, so the right clip counts.
    int32_t x = bg.imageX + ((sW * (flip ? clipR : clipL)) >> 7);
    int32_t y = bg.imageY + ((clipT * sH) >> 7);
    int32_t yo = bg.imageYorig;
    // Running off the right edge continues one row lower. The origin moves along with y in both
    // loops, so y - yo, on which the strip boundaries depend, doesn't change.
    while (x >= widthS) {
        x -= widthS;
        y += 32;
        yo += 32;
    }
    while (y >= heightT) {
        y -= heightT;
        yo -= heightT;
    }
    const uint32_t siz = bg.imageSiz & 3;
    const int32_t spanS = (sW * visW) >> 7;
    // The 1/32 texels in one 64-bit TMEM word: 128 for 16-bit texels, which is four of them.
    const int32_t ap = 512 >> siz;
    int32_t span, budget;
    if (siz == 3) {
        span = 0x2800;
        budget = 0x1E0;
    } else {
        span = std::min(int32_t(bg.frameW) * sW / 128 + B * 32, widthS);
        budget = bg.imageFmt == 2 ? 256 : 512;
    }
    // Words per row, with one more for a span that starts inside a word. A 320-texel row of 16-bit
    // texels needs 81, so 512 words hold 6 rows, or 5 and a pad row.
    const int32_t J = (span + ap - 1) / ap + 1;
    const int32_t R = budget / J - B;
    // No whole row fits a load: nothing can be drawn.
    if (R < 1) {
        return;
    }
    // Screen rows drawn per load, with 10 fraction bits: 5 rows at scale 1024 give 5120, at scale
    // 512 they give 10240.
    const int64_t K = (int64_t(R) << 20) / sH;
    // Finds where the first visible row falls in the series of loads counted from the origin. At
    // scale 1024, with 5 rows per load and a start 12 rows down, L is 12288, M is 2 and L drops to
    // 2048. The first strip thus skips 2 rows of the third load and begins at picture row 12.
    int64_t L = floorDiv(int64_t(y - yo) * 32, sH) * 1024;
    const int64_t M = K > 0 ? floorDiv(L, K) : 0;
    L -= (K * M) & ~int64_t(0x3FF);
    const int32_t tStart = int32_t(((sH * (L >> 10)) >> 5) & 31);
    const int32_t imageRows = int32_t(bg.imageH) / 4;
    int64_t firstRow = R * M + yo / 32 + ((sH * (L >> 10)) >> 10);
    if (firstRow < 0) {
        firstRow += imageRows;
    } else if (firstRow >= imageRows) {
        firstRow -= imageRows;
    }
    firstRow = std::clamp<int64_t>(firstRow, 0, std::max(imageRows - 1, 0));
    const uint32_t stride = uint32_t(widthS / ap) * 8;
    const uint32_t columnOffset = uint32_t(x / ap) * 8;
    const uint32_t base = rsp(state).segmentedToPhysical(bg.imagePtr);
    uint32_t address = base + columnOffset + uint32_t(firstRow) * stride;
    // Tile 0 mirrors, so a negative s reads the same texel as its positive value. Starting at
    // minus the span's end and counting up therefore shows the picture from right to left.
    const int32_t sStart = flip ? -(x & (ap - 1)) - spanS : (x & (ap - 1));
    const uint8_t loadSize = siz == 3 ? 3 : 2;
    rdp.setTile(7, 0, loadSize, uint16_t(J), 0, 0, 0, 0, 0, 0, 0, 0);
    rdp.setTile(0, bg.imageFmt, uint8_t(siz), uint16_t(J), 0, uint8_t(bg.imagePal & 0xFF), 1, 1, 15, 15, 0, 0);
    const int32_t left = frameX + clipL;
    const int32_t top = (bg.frameY + clipT) & ~3;
    if (state.enhancementConfig().framebufferFastPath) {
        rdp.setTextureImage(0, loadSize, uint16_t(stride / 2), address);
        if (backgroundFastPath(state, bg, uint16_t(sStart), uint16_t(tStart), uint16_t(bg.imageW + sStart),
                               uint16_t(bg.imageH + tStart), left, top, left + visW, top + visH, int16_t(sStart),
                               int16_t(tStart), int16_t(sW), int16_t(sH))) {
            return;
        }
    }
    rdp.setTileSize(0, 0, 0, 0, 0);
    if (visH < 4) {
        return;
    }
    // Strips: each loads the rows of one TMEM load (split at the picture's bottom edge) and
    // draws them as one rectangle.
    StripLoader loader{rdp,    base,   base + columnOffset + uint32_t(firstRow) * stride,
                       imageRows - int32_t(firstRow), stride, columnOffset, imageRows, uint16_t(J), B,
                       (x + B * 32 + spanS >= widthS) ? 1 : 0, loadSize};
    // Screen rows due for the first strip. In the example above this is 5120 - 2048 = 3072, or 3
    // rows, and load is 5 - 2 = 3 as well.
    int64_t accumulator = ((K * M) & 0x3FF) + K - L;
    int32_t stripTop = top;
    int32_t remaining = visH;
    int32_t load = R - int32_t((sH * (L >> 10)) >> 10);
    bool first = true;
    // Each step advances by at least one load; a picture of n loads wraps after n steps, so
    // the visible rows end long before this bound.
    for (uint32_t step = 0; remaining >= 4 && step < 65536; step++) {
        int32_t frameRows = int32_t(accumulator >> 10);
        // A strongly reduced picture can yield less than one screen row per load. The source moves
        // on and the fraction keeps adding up until a row is due.
        if (frameRows <= 0) {
            loader.skip(R);
        } else {
            int32_t n = first ? load : R;
            // The last strip is cut to the rows that remain. With 5 due and 3 remaining at scale
            // 1024, 4 rows are loaded instead of 5, one more than is drawn.
            if (frameRows * 4 >= remaining) {
                const int32_t overshoot = remaining / 4 - frameRows;
                frameRows = remaining / 4;
                n = std::min(n, n + 1 + int32_t((int64_t(overshoot) * sH) >> 10));
            }
            if (n > 0) {
                loader.load(n);
            }
            const int32_t bottom = stripTop + frameRows * 4;
            // The fractional t applies to the first strip alone; later strips start at t 0 of
            // their own load.
            texRectAt(state, left, stripTop, left + visW, bottom, int16_t(sStart), int16_t(first ? tStart : 0),
                      int16_t(sW), int16_t(sH));
            stripTop = bottom;
            remaining -= frameRows * 4;
            // Keeping the fraction stops rounding from building up. With 5 rows per load at scale
            // 768, K is 6826: the first full strip draws 6 rows and leaves 682, and the next
            // reaches 7508 and draws 7.
            accumulator &= 0x3FF;
            first = false;
        }
        accumulator += K;
    }
    state.endDrawCallGroup();
}

void s2dexResetHook(RendererState& state) { rsp(state).setObjectRenderMode(0); }

void s2dex2ResetHook(RendererState& state) {
    rsp(state).setObjectRenderMode(0);
    if (DisplayListDriver* driver = driverOf(state); driver != nullptr) {
        // The fresh state replaces the status words too, so earlier loads are no longer remembered
        // by them.
        driver->objectLoad = ObjectLoadState{};
    }
}

}  // namespace Prism::gbi
