// The RDP command decoders, shared by display lists (opcode 0xC0 + id) and raw RDP buffers
// (opcode = id).
#include "commands.h"

#include "prism/gbi/rdp_draw.h"
#include "prism/rdp/rdp.h"

namespace Prism::gbi {

// Keeps the signature of the other decoders although it needs neither argument; both the state and
// the cursor are left untouched.
void rdpNoop(RendererState&, uint8_t*&) {}

// With a display list driver attached the sync goes through that driver; without one nothing
// stands between the command and the interrupt, so it is raised here directly.
void rdpFullSync(RendererState& state, uint8_t*&) {
    if (DisplayListDriver* driver = driverOf(state); driver != nullptr) {
        driver->fullSync();
    } else {
        state.raiseDPInterrupt();
    }
}

void rdpSetColorImage(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The command stores the width minus one, so a field of 319 becomes 320. The address in the
    // second word is handed on whole, with no masking here.
    state.rdp->setColorImage(uint8_t(field(w0, 23, 21)), uint8_t(field(w0, 20, 19)), uint16_t(field(w0, 11, 0) + 1),
                             word1(cursor));
}

void rdpSetDepthImage(RendererState& state, uint8_t*& cursor) { state.rdp->setDepthImage(word1(cursor)); }

void rdpSetTextureImage(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // Same bit layout as the colour image command, including the width stored as one less than its
    // value.
    state.rdp->setTextureImage(uint8_t(field(w0, 23, 21)), uint8_t(field(w0, 20, 19)),
                               uint16_t(field(w0, 11, 0) + 1), word1(cursor));
}

void rdpSetCombine(RendererState& state, uint8_t*& cursor) {
    // The first word becomes the low half and the second word the high half, the reverse of how
    // commandWord in the triangle decoder joins them. The opcode byte is not masked off, so it
    // travels along in bits 31 to 24.
    state.rdp->setCombine(uint64_t(word0(cursor)) | (uint64_t(word1(cursor)) << 32));
}

void rdpSetEnvColor(RendererState& state, uint8_t*& cursor) { state.rdp->setEnvColor(word1(cursor)); }

void rdpSetPrimColor(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The low byte of w0 is the LOD fraction and the five bits above it the minimum level; the
    // colour fills the second word.
    state.rdp->setPrimColor(uint8_t(field(w0, 7, 0)), uint8_t(field(w0, 12, 8)), word1(cursor));
}

void rdpSetBlendColor(RendererState& state, uint8_t*& cursor) { state.rdp->setBlendColor(word1(cursor)); }
void rdpSetFogColor(RendererState& state, uint8_t*& cursor) { state.rdp->setFogColor(word1(cursor)); }
void rdpSetFillColor(RendererState& state, uint8_t*& cursor) { state.rdp->setFillColor(word1(cursor)); }

void rdpFillRect(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // The command holds the lower right corner in w0 and the upper left in w1, so the words are
    // swapped here to pass the upper left first. Coordinates stay in quarter pixels: 1276 means
    // pixel 319.
    fillRect(state, int32_t(field(w1, 23, 12)), int32_t(field(w1, 11, 0)), int32_t(field(w0, 23, 12)),
             int32_t(field(w0, 11, 0)));
}

void rdpSetTile(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // The T settings sit above the S settings in w1 (clamp and mirror 19-18 against 9-8, mask
    // 17-14 against 7-4, shift 13-10 against 3-0), and the arguments go in T, S pairs. Swapping a
    // pair would still compile, as both have the same type.
    state.rdp->setTile(uint8_t(field(w1, 26, 24)), uint8_t(field(w0, 23, 21)), uint8_t(field(w0, 20, 19)),
                       uint16_t(field(w0, 17, 9)), uint16_t(field(w0, 8, 0)), uint8_t(field(w1, 23, 20)),
                       uint8_t(field(w1, 19, 18)), uint8_t(field(w1, 9, 8)), uint8_t(field(w1, 17, 14)),
                       uint8_t(field(w1, 7, 4)), uint8_t(field(w1, 13, 10)), uint8_t(field(w1, 3, 0)));
}

namespace {

// Common shape of the tile size and load commands: a tile index and four unsigned 12-bit fields.
// The fields are kept raw because their meaning depends on the command; a block load, for
// instance, carries a texel count and a line step in the last two.
struct TileRange {
    uint8_t tile;
    uint16_t uls, ult, lrs, lrt;
};

TileRange tileRange(const uint8_t* cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    return {uint8_t(field(w1, 26, 24)), uint16_t(field(w0, 23, 12)), uint16_t(field(w0, 11, 0)),
            uint16_t(field(w1, 23, 12)), uint16_t(field(w1, 11, 0))};
}

// The texture rectangle's first command: lower right in w0, tile and upper left in w1.
void texRect(RendererState& state, uint32_t w0, uint32_t w1, uint32_t s_t, uint32_t steps, bool flip) {
    // Each of the last two words packs two signed 16-bit values, the first in the high half. The
    // int16_t casts restore the sign: a low half of 0xFC00 becomes -1024, a step of -1.0 with ten
    // fraction bits.
    drawTexRect(state, int32_t(field(w1, 23, 12)), int32_t(field(w1, 11, 0)), int32_t(field(w0, 23, 12)),
                int32_t(field(w0, 11, 0)), uint8_t(field(w1, 26, 24)), int16_t(s_t >> 16), int16_t(s_t & 0xFFFF),
                int16_t(steps >> 16), int16_t(steps & 0xFFFF), flip);
}

void texRectGbi(RendererState& state, uint8_t*& cursor, bool flip) {
    // Both words are copied before nextCommand receives the cursor, since the rectangle is spread
    // over three display list commands and the cursor is passed on to fetch the other two.
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    uint32_t h0, first, h1, second;
    // The payload is the second word of each following command; their first words land in h0 and
    // h1 and are not looked at. If either fetch fails, nothing is drawn and texRectFlags keeps its
    // value.
    if (!nextCommand(state, cursor, h0, first) || !nextCommand(state, cursor, h1, second)) {
        return;
    }
    // Stored before the draw so that it is in place when the rectangle is handled. A flipped
    // rectangle leaves the previous flags as they are.
    if (!flip) {
        state.rdp->texRectFlags = uint8_t(field(w1, 31, 30));
    }
    texRect(state, w0, w1, first, second, flip);
}

}  // namespace

void rdpLoadTile(RendererState& state, uint8_t*& cursor) {
    const TileRange r = tileRange(cursor);
    state.rdp->loadTile(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void rdpLoadBlock(RendererState& state, uint8_t*& cursor) {
    const TileRange r = tileRange(cursor);
    state.rdp->loadBlock(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void rdpSetTileSize(RendererState& state, uint8_t*& cursor) {
    const TileRange r = tileRange(cursor);
    state.rdp->setTileSize(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void rdpLoadTLUT(RendererState& state, uint8_t*& cursor) {
    const TileRange r = tileRange(cursor);
    state.rdp->loadTLUT(r.tile, r.uls, r.ult, r.lrs, r.lrt);
}

void rdpSetOtherMode(RendererState& state, uint8_t*& cursor) {
    // The mask to 24 bits drops the opcode byte, so the high mode word holds mode bits alone; the
    // low mode word uses all 32 bits.
    state.rdp->setOtherMode(field(word0(cursor), 23, 0), word1(cursor));
}

void rdpSetPrimDepth(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    // The depth is in the high half and the depth delta in the low half, both passed as raw
    // unsigned 16-bit values.
    state.rdp->setPrimDepth(uint16_t(w1 >> 16), uint16_t(w1 & 0xFFFF));
}

void rdpSetScissor(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // Unlike the rectangle commands, the scissor has its upper left corner in w0 and its lower
    // right in w1.
    state.rdp->setScissor(uint8_t(field(w1, 25, 24)), int32_t(field(w0, 23, 12)), int32_t(field(w0, 11, 0)),
                          int32_t(field(w1, 23, 12)), int32_t(field(w1, 11, 0)));
}

void rdpSetConvert(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // The third coefficient straddles the two words: its upper four bits end w0 and its lower five
    // begin w1. With 7 in w0 and 18 in w1 it is 7 * 32 + 18 = 242.
    state.rdp->setConvert(int32_t(field(w0, 21, 13)), int32_t(field(w0, 12, 4)),
                          int32_t((field(w0, 3, 0) << 5) + field(w1, 31, 27)), int32_t(field(w1, 26, 18)),
                          int32_t(field(w1, 17, 9)), int32_t(field(w1, 8, 0)));
}

void rdpSetKeyR(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    state.rdp->setKeyR(field(w1, 15, 8), field(w1, 7, 0), field(w1, 27, 16));
}

void rdpSetKeyGB(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // Green comes first, then blue, each as centre, scale and width. The 12-bit widths are in w0,
    // while the centres and scales share w1.
    state.rdp->setKeyGB(field(w1, 31, 24), field(w1, 23, 16), field(w0, 23, 12), field(w1, 15, 8), field(w1, 7, 0),
                        field(w0, 11, 0));
}

void rdpTexRectGbi(RendererState& state, uint8_t*& cursor) { texRectGbi(state, cursor, false); }
void rdpTexRectFlipGbi(RendererState& state, uint8_t*& cursor) { texRectGbi(state, cursor, true); }

void rdpTexRectRaw(RendererState& state, uint8_t*& cursor) {
    // In a raw buffer the rectangle is a single 16-byte command, so the texture words follow
    // directly at offset 8 instead of in separate commands. The cursor is not moved here, and
    // texRectFlags is not written.
    texRect(state, word0(cursor), word1(cursor), word0(cursor + 8), word1(cursor + 8), false);
}

void rdpTexRectFlipRaw(RendererState& state, uint8_t*& cursor) {
    texRect(state, word0(cursor), word1(cursor), word0(cursor + 8), word1(cursor + 8), true);
}

void rdpTriangle(RendererState& state, uint8_t*& cursor) {
    // Triangles vary in length, so the decoder returns the address just past the one it read, or
    // the unchanged address if it rejects the command. The longest form has 22 words, well under
    // the 256 passed. The cast is needed because the decoder takes and returns const pointers.
    cursor = const_cast<uint8_t*>(decodeRdpTriangle(state, cursor, 256));
}

}  // namespace Prism::gbi
