/*
 * Turns each call into one or more commands of two 32-bit words and appends them to a single
 * vector, so the list comes out in call order. The family given at construction picks the
 * encoding: op() or ex2() chooses between the older and the renumbered opcodes and layouts, and
 * rdpBase() offsets the RDP ids. The public emitters return the builder so that calls chain, and
 * plant() copies the words out without changing them. Nothing appends the end command or checks
 * that a command belongs to the chosen family; both are left to the caller.
 */
#pragma once
// Display-list builder: encodes commands of the F3D, F3DEX, F3DEX2, S2DEX and S2DEX2 families
// and raw RDP command buffers the way the console's GBI macros lay them out, and plants the
// result into RDRAM (each 32-bit word a host word, w0 then w1).
#include <cstdint>
#include <cstring>
#include <vector>

namespace testkit {

enum class GbiFamily { F3D, F3DEX, F3DEX2, S2DEX, S2DEX2, Rdp };

// One edge-walker triangle of a raw RDP buffer: y in quarter pixels, x and slopes in 16.16,
// attributes and their gradients in 16.16 (colours 0..255), depth as raw signed 32-bit values.
struct RdpTriangle {
    // rdpTriangle() also reads the low three bits to decide which attribute blocks to append, so
    // values set in shade, tex or z are dropped unless their bit is set. For example, 0x0C emits
    // the edges and shade only.
    uint8_t command = 0x08;  // 0x08 | shade 4 | texture 2 | depth 1
    uint8_t tile = 0;
    uint8_t levels = 0;
    int16_t yl = 0, ym = 0, yh = 0;
    int32_t xl = 0, dxldy = 0, xh = 0, dxhdy = 0, xm = 0, dxmdy = 0;
    int32_t shade[4] = {}, shadeDx[4] = {}, shadeDe[4] = {}, shadeDy[4] = {};
    int32_t tex[3] = {}, texDx[3] = {}, texDe[3] = {}, texDy[3] = {};
    int32_t z = 0, dzdx = 0, dzde = 0, dzdy = 0;
};

class DisplayListBuilder {
public:
    explicit DisplayListBuilder(GbiFamily family = GbiFamily::F3D) : family_(family) {}

    GbiFamily family() const { return family_; }
    const std::vector<uint32_t>& words() const { return words_; }
    // Counts two-word units, not calls: a display-list texRect() adds 3, and an rdpTriangle() adds
    // 4 to 22 depending on its attribute bits.
    size_t commandCount() const { return words_.size() / 2; }
    // Byte offset of the next command.
    uint32_t size() const { return uint32_t(words_.size() * 4); }

    DisplayListBuilder& raw(uint32_t w0, uint32_t w1) {
        words_.push_back(w0);
        words_.push_back(w1);
        return *this;
    }

    // Copies the words into host-order RDRAM at `address`.
    void plant(uint8_t* rdram, uint32_t address) const {
        // The address is added to the pointer unchanged, so a KSEG0 base is not stripped here, and
        // there is no bounds check: size() bytes must fit from that offset.
        std::memcpy(rdram + address, words_.data(), words_.size() * 4);
    }

    // --- Flow -------------------------------------------------------------------------
    DisplayListBuilder& displayList(uint32_t address, bool branch = false) {
        return raw(op(0x06, 0xDE) << 24 | (branch ? 1u : 0u) << 16, address);
    }
    DisplayListBuilder& end() { return raw(op(0xB8, 0xDF) << 24, 0); }
    DisplayListBuilder& rdpHalf1(uint32_t value) { return raw(op(0xB4, 0xE1) << 24, value); }
    DisplayListBuilder& rdpHalf2(uint32_t value) { return raw(op(0xB3, 0xF1) << 24, value); }
    DisplayListBuilder& loadMicrocode(uint32_t text, uint32_t data) {
        // The data address travels in a half-word command that must come directly before the load,
        // so this call emits two commands.
        rdpHalf1(data);
        return raw(op(0xAF, 0xDD) << 24, text);
    }
    DisplayListBuilder& noop() { return raw(0, 0); }

    // --- RSP state ----------------------------------------------------------------------
    DisplayListBuilder& segment(uint32_t segment, uint32_t base) {
        // The two layouts swap the fields. Segment 6 gives 0xDB060018 in the renumbered families
        // and 0xBC001806 in the older ones.
        if (ex2()) {
            return raw(0xDBu << 24 | 6u << 16 | (segment * 4), base);
        }
        return raw(0xBCu << 24 | (segment * 4) << 8 | 6, base);
    }
    DisplayListBuilder& matrix(uint32_t address, bool projection, bool load, bool push) {
        if (ex2()) {
            // The push bit is inverted here: 1 means no push, whereas the older layout sets 4 to
            // push. Loading a modelview matrix without a push gives 0xDA380003 here and 0x01020040
            // below.
            const uint32_t p = (projection ? 4u : 0u) | (load ? 2u : 0u) | (push ? 0u : 1u);
            return raw(0xDAu << 24 | 0x38u << 16 | p, address);
        }
        const uint32_t p = (projection ? 1u : 0u) | (load ? 2u : 0u) | (push ? 4u : 0u);
        return raw(0x01u << 24 | p << 16 | 64, address);
    }
    // The count reaches only the renumbered form, as 64 bytes per matrix; the older form emits the
    // same words whatever the count.
    DisplayListBuilder& popMatrix(uint32_t count = 1) {
        if (ex2()) {
            return raw(0xD8u << 24 | 0x38u << 16 | 2, 64 * count);
        }
        return raw(0xBDu << 24, 0);
    }
    DisplayListBuilder& viewport(uint32_t address) {
        if (ex2()) {
            return raw(0xDCu << 24 | 1u << 19 | 8, address);
        }
        return raw(0x03u << 24 | 0x80u << 16 | 16, address);
    }
    DisplayListBuilder& vertex(uint32_t address, uint32_t count, uint32_t first) {
        // Four vertices loaded from index 0 encode as 0x04300040 for F3D, 0x0400103F for F3DEX and
        // 0x01004008 by default. The default form stores the end of the range, first + count,
        // instead of its start. A count of 0 would borrow into the opcode bits in the F3D form.
        switch (family_) {
        case GbiFamily::F3D:
            return raw(0x04u << 24 | (count - 1) << 20 | first << 16 | (count * 16), address);
        case GbiFamily::F3DEX:
            return raw(0x04u << 24 | (first * 2) << 16 | count << 10 | (count * 16 - 1), address);
        default:
            return raw(0x01u << 24 | count << 12 | ((first + count) * 2), address);
        }
    }
    DisplayListBuilder& triangle(uint32_t a, uint32_t b, uint32_t c) {
        // F3D scales vertex indices by 10 and the others by 2, so triangle 0, 1, 2 packs as
        // 0x000A14 or 0x000204. The default form carries the indices in w0 and leaves w1 zero.
        switch (family_) {
        case GbiFamily::F3D:
            return raw(0xBFu << 24, (a * 10) << 16 | (b * 10) << 8 | (c * 10));
        case GbiFamily::F3DEX:
            return raw(0xBFu << 24, tri2(a, b, c));
        default:
            return raw(0x05u << 24 | tri2(a, b, c), 0);
        }
    }
    // Two triangles in one command (F3DEX, F3DEX2).
    DisplayListBuilder& twoTriangles(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
        return raw(op(0xB1, 0x06) << 24 | tri2(a, b, c), tri2(d, e, f));
    }
    DisplayListBuilder& setGeometryMode(uint32_t bits) {
        if (ex2()) {
            // The renumbered command does both jobs: w0 holds a mask of the bits to keep and w1
            // the bits to set. Setting keeps everything, while clearing keeps all but the given
            // bits and sets none, so clearing 0x200 gives 0xD9FFFDFF, 0.
            return raw(0xD9u << 24 | 0xFFFFFF, bits);
        }
        return raw(0xB7u << 24, bits);
    }
    DisplayListBuilder& clearGeometryMode(uint32_t bits) {
        if (ex2()) {
            return raw(0xD9u << 24 | (~bits & 0xFFFFFF), 0);
        }
        return raw(0xB6u << 24, bits);
    }
    DisplayListBuilder& texture(uint32_t scaleS, uint32_t scaleT, uint32_t levels, uint32_t tile, bool on) {
        const uint32_t onBits = ex2() ? (on ? 2u : 0u) : (on ? 1u : 0u);
        return raw(op(0xBB, 0xD7) << 24 | levels << 11 | tile << 8 | onBits, scaleS << 16 | scaleT);
    }
    // Other-mode bits [shift, shift + length) of the low (L) or high (H) word.
    DisplayListBuilder& otherMode(bool high, uint32_t shift, uint32_t length, uint32_t data) {
        if (ex2()) {
            // The renumbered form counts the shift from the top and stores length - 1. Shift 3
            // with length 29 becomes 0x001C here and 0x031D in the older form. The length must be
            // at least 1 and shift + length at most 32, or the subtractions wrap into the opcode.
            // The data is expected already shifted into place.
            return raw((high ? 0xE3u : 0xE2u) << 24 | (32 - shift - length) << 8 | (length - 1), data);
        }
        return raw((high ? 0xBAu : 0xB9u) << 24 | shift << 8 | length, data);
    }

    // --- RDP (0xC0 + id in display lists, id in raw buffers) ----------------------------
    DisplayListBuilder& rdp(uint32_t id, uint32_t w0Low, uint32_t w1) { return raw((rdpBase() + id) << 24 | w0Low, w1); }
    DisplayListBuilder& fullSync() { return rdp(0x29, 0, 0); }
    DisplayListBuilder& pipeSync() { return rdp(0x27, 0, 0); }
    DisplayListBuilder& colorImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        // The field holds width - 1, so 320 is stored as 0x13F; a width of 0 would wrap and
        // overwrite the whole word.
        return rdp(0x3F, fmt << 21 | siz << 19 | (width - 1), address);
    }
    DisplayListBuilder& depthImage(uint32_t address) { return rdp(0x3E, 0, address); }
    DisplayListBuilder& textureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        return rdp(0x3D, fmt << 21 | siz << 19 | (width - 1), address);
    }
    DisplayListBuilder& combine(uint32_t w0Low, uint32_t w1) { return rdp(0x3C, w0Low & 0xFFFFFF, w1); }
    DisplayListBuilder& envColor(uint32_t rgba) { return rdp(0x3B, 0, rgba); }
    DisplayListBuilder& primColor(uint32_t minLevel, uint32_t lodFrac, uint32_t rgba) {
        return rdp(0x3A, minLevel << 8 | lodFrac, rgba);
    }
    DisplayListBuilder& fillColor(uint32_t value) { return rdp(0x37, 0, value); }
    DisplayListBuilder& fillRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        // The lower-right corner goes in w0 and the upper-left in w1, the reverse of scissor().
        // Coordinates are packed without scaling or masking, so pass quarter pixels below 0x1000:
        // pixel 319 is 0x4FC.
        return rdp(0x36, lrx << 12 | lry, ulx << 12 | uly);
    }
    DisplayListBuilder& scissor(uint32_t mode, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        return rdp(0x2D, ulx << 12 | uly, mode << 24 | lrx << 12 | lry);
    }
    DisplayListBuilder& otherModes(uint32_t high, uint32_t low) { return rdp(0x2F, high & 0xFFFFFF, low); }
    DisplayListBuilder& tile(uint32_t tile, uint32_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint32_t cms = 0,
                             uint32_t masks = 0) {
        return rdp(0x35, fmt << 21 | siz << 19 | line << 9 | tmem, tile << 24 | cms << 8 | masks << 4);
    }
    DisplayListBuilder& tileSize(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return rdp(0x32, uls << 12 | ult, tile << 24 | lrs << 12 | lrt);
    }
    DisplayListBuilder& loadTile(uint32_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        return rdp(0x34, uls << 12 | ult, tile << 24 | lrs << 12 | lrt);
    }
    // A texture rectangle: three commands in a display list, two in a raw buffer.
    DisplayListBuilder& texRect(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tile, int16_t s,
                                int16_t t, int16_t dsdx, int16_t dtdy, bool flip = false, uint32_t flags = 0) {
        rdp(flip ? 0x25 : 0x24, lrx << 12 | lry, flags << 30 | tile << 24 | ulx << 12 | uly);
        // Going through uint16_t stops a negative value from sign-extending over its neighbour: a
        // step of -1024 packs as 0xFC00.
        const uint32_t st = uint32_t(uint16_t(s)) << 16 | uint16_t(t);
        const uint32_t steps = uint32_t(uint16_t(dsdx)) << 16 | uint16_t(dtdy);
        // A raw buffer takes the coordinates and steps as one bare pair of words, while a display
        // list needs each word wrapped in its own half command, directly after the rectangle.
        if (family_ == GbiFamily::Rdp) {
            return raw(st, steps);
        }
        rdpHalf1(st);
        return rdpHalf2(steps);
    }

    DisplayListBuilder& rdpTriangle(const RdpTriangle& t) {
        // The command byte is written as given, without rdpBase(). Casting the signed y values to
        // uint16_t keeps negative ones out of the fields above them.
        word64(uint64_t(t.command) << 56 | uint64_t(t.levels & 7) << 51 | uint64_t(t.tile & 7) << 48 |
               uint64_t(uint16_t(t.yl)) << 32 | uint64_t(uint16_t(t.ym)) << 16 | uint16_t(t.yh));
        // The edges go out as low, high, middle, unlike the yl, ym, yh order of the first word.
        word64(pair32(t.xl, t.dxldy));
        word64(pair32(t.xh, t.dxhdy));
        word64(pair32(t.xm, t.dxmdy));
        // The blocks must follow in the order shade, texture, depth, and match the command bits,
        // because those bits imply the length: 32 bytes of edges, plus 64, 64 and 16. Command 0x0F
        // thus takes 176 bytes.
        if ((t.command & 4) != 0) {
            block(t.shade, t.shadeDx, t.shadeDe, t.shadeDy, 4);
        }
        if ((t.command & 2) != 0) {
            block(t.tex, t.texDx, t.texDe, t.texDy, 3);
        }
        if ((t.command & 1) != 0) {
            word64(pair32(t.z, t.dzdx));
            word64(pair32(t.dzde, t.dzdy));
        }
        return *this;
    }

    // --- Extended GBI -------------------------------------------------------------------
    DisplayListBuilder& extendedControl(uint32_t mode, uint32_t value) {
        // The mode fills the top four bits and the value is cut to 28 so it cannot disturb them.
        // In the older families the opcode byte equals that of noop(), and the low 24 bits tell
        // the two apart.
        return raw(op(0x00, 0xE0) << 24 | 0x505264, mode << 28 | (value & 0x0FFFFFFF));
    }
    DisplayListBuilder& extended(uint32_t opcode, uint32_t sub, uint32_t w1) { return raw(opcode << 24 | sub, w1); }

    // --- S2DEX --------------------------------------------------------------------------
    DisplayListBuilder& objectRenderMode(uint32_t mode) { return raw(op(0xB1, 0x0B) << 24, mode); }
    DisplayListBuilder& objectLoadTexture(uint32_t address) { return raw(op(0xC1, 0x05) << 24 | 23, address); }
    DisplayListBuilder& backgroundCopy(uint32_t address) { return raw(op(0x02, 0x0A) << 24, address); }
    DisplayListBuilder& background1Cycle(uint32_t address) { return raw(op(0x01, 0x09) << 24, address); }

private:
    GbiFamily family_;
    std::vector<uint32_t> words_;

    bool ex2() const { return family_ == GbiFamily::F3DEX2 || family_ == GbiFamily::S2DEX2; }
    // The opcode of the older families or of the renumbered ones.
    uint32_t op(uint32_t older, uint32_t renumbered) const { return ex2() ? renumbered : older; }
    uint32_t rdpBase() const { return family_ == GbiFamily::Rdp ? 0u : 0xC0u; }
    void word64(uint64_t v) { raw(uint32_t(v >> 32), uint32_t(v)); }
    static uint64_t pair32(int32_t hi, int32_t lo) { return uint64_t(uint32_t(hi)) << 32 | uint32_t(lo); }
    // Integer halves of four values in one word, fractions in another.
    static uint64_t halves(const int32_t* v, uint32_t n, bool fraction) {
        uint64_t w = 0;
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t x = i < n ? uint32_t(v[i]) : 0;
            w = (w << 16) | (fraction ? (x & 0xFFFF) : (x >> 16));
        }
        return w;
    }
    void block(const int32_t* base, const int32_t* dx, const int32_t* de, const int32_t* dy, uint32_t n) {
        // Each block is eight 64-bit words, with integers and fractions interleaved by pairs: base
        // and dx integers, then their fractions, then de and dy the same way. A value's fraction
        // therefore sits 16 bytes after its integer half.
        word64(halves(base, n, false));
        word64(halves(dx, n, false));
        word64(halves(base, n, true));
        word64(halves(dx, n, true));
        word64(halves(de, n, false));
        word64(halves(dy, n, false));
        word64(halves(de, n, true));
        word64(halves(dy, n, true));
    }
    static uint32_t tri2(uint32_t a, uint32_t b, uint32_t c) { return (a * 2) << 16 | (b * 2) << 8 | (c * 2); }
};

}  // namespace testkit
