// The command decoders of every family, as the tables install them.
#pragma once

#include "prism/frame/renderer_state.h"
#include "prism/gbi/gbi.h"

#include <cstdint>
#include <cstring>

namespace Prism::gbi {

inline uint32_t word0(const uint8_t* cursor) {
    uint32_t w;
    // Copying the bytes avoids any alignment demand on the cursor. Nothing is checked here, so the
    // 8 bytes of the command must already be known to lie in readable memory.
    std::memcpy(&w, cursor, 4);
    return w;
}
inline uint32_t word1(const uint8_t* cursor) {
    uint32_t w;
    // The cursor itself does not move, so a handler can read both words in either order and as
    // often as it needs.
    std::memcpy(&w, cursor + 4, 4);
    return w;
}
// Bits hi..lo of a word.
constexpr uint32_t field(uint32_t w, uint32_t hi, uint32_t lo) {
    // Both bounds are inclusive: field(w, 23, 16) shifts right by 16 and masks with 0xFF. The full
    // 32-bit width has its own mask, because shifting a 32-bit value by 32 is undefined.
    return (w >> lo) & (hi - lo >= 31 ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1));
}

// Handlers are plain function pointers without context of their own, so whatever must last between
// commands is reached through the renderer state.
inline DisplayListDriver* driverOf(RendererState& state) { return state.displayListDriver; }

// Moves the cursor to eight bytes before the list at a segmented address, or ends the walk
// (one log line) when the list lies outside RDRAM.
void jumpToList(RendererState& state, uint8_t*& cursor, uint32_t segmented);

// RDP commands (both numberings unless named).
void rdpNoop(RendererState&, uint8_t*&);
// The frame is flushed before the DP interrupt is raised, so it is already closed when the game
// learns that the RDP has finished.
void rdpFullSync(RendererState&, uint8_t*&);
void rdpSetColorImage(RendererState&, uint8_t*&);
void rdpSetDepthImage(RendererState&, uint8_t*&);
void rdpSetTextureImage(RendererState&, uint8_t*&);
void rdpSetCombine(RendererState&, uint8_t*&);
void rdpSetEnvColor(RendererState&, uint8_t*&);
void rdpSetPrimColor(RendererState&, uint8_t*&);
void rdpSetBlendColor(RendererState&, uint8_t*&);
void rdpSetFogColor(RendererState&, uint8_t*&);
void rdpSetFillColor(RendererState&, uint8_t*&);
void rdpFillRect(RendererState&, uint8_t*&);
void rdpSetTile(RendererState&, uint8_t*&);
void rdpLoadTile(RendererState&, uint8_t*&);
void rdpLoadBlock(RendererState&, uint8_t*&);
void rdpSetTileSize(RendererState&, uint8_t*&);
void rdpLoadTLUT(RendererState&, uint8_t*&);
void rdpSetOtherMode(RendererState&, uint8_t*&);
void rdpSetPrimDepth(RendererState&, uint8_t*&);
void rdpSetScissor(RendererState&, uint8_t*&);
void rdpSetConvert(RendererState&, uint8_t*&);
void rdpSetKeyR(RendererState&, uint8_t*&);
void rdpSetKeyGB(RendererState&, uint8_t*&);
// A texture rectangle does not fit in 8 bytes. In a display list its coordinates and steps follow
// in separate half commands, while in a raw buffer they follow directly, so each numbering has its
// own pair of decoders.
void rdpTexRectGbi(RendererState&, uint8_t*&);
void rdpTexRectFlipGbi(RendererState&, uint8_t*&);
void rdpTexRectRaw(RendererState&, uint8_t*&);
void rdpTexRectFlipRaw(RendererState&, uint8_t*&);
// The length of a triangle depends on its id: 4 words of 64 bits for the edges, 8 more each for
// shade and texture, and 2 for depth, so up to 22. The cursor has to move by that length.
void rdpTriangle(RendererState&, uint8_t*&);

// Shared RSP-side commands.
void gbiDisplayList(RendererState&, uint8_t*&);
void gbiEndDisplayList(RendererState&, uint8_t*&);
// The commands after this one belong to another microcode, so the driver's table changes in the
// middle of the walk, and the new table's hook2 applies instead of hook1.
void gbiLoadMicrocode(RendererState&, uint8_t*&);
// The word of a half command is an operand for a later command in the same list, so the order of
// the two matters.
void gbiRdpHalf1(RendererState&, uint8_t*&);
void gbiRdpHalf2(RendererState&, uint8_t*&);
// Image addresses in a display list are segmented and need resolving, whereas the RDP itself works
// with physical addresses.
void gbiSetColorImage(RendererState&, uint8_t*&);
void gbiSetDepthImage(RendererState&, uint8_t*&);
void gbiSetTextureImage(RendererState&, uint8_t*&);
void gbiBranchZ(RendererState&, uint8_t*&);
void gbiModifyVertex(RendererState&, uint8_t*&);
void gbiIgnored(RendererState&, uint8_t*&);

// F3D and its variants, F3DEX.
void f3dMatrix(RendererState&, uint8_t*&);
void f3dPopMatrix(RendererState&, uint8_t*&);
void f3dVertex(RendererState&, uint8_t*&);
// Triangle commands store scaled vertex indices, and the scale differs between families: 10 in
// F3D, 2 in F3DEX. A decoder therefore cannot simply be moved to another family's table.
void f3dTriangle(RendererState&, uint8_t*&);
void f3dQuad(RendererState&, uint8_t*&);
void f3dMoveMem(RendererState&, uint8_t*&);
void f3dMoveWord(RendererState&, uint8_t*&);
void f3dTexture(RendererState&, uint8_t*&);
void f3dSetOtherModeL(RendererState&, uint8_t*&);
void f3dSetOtherModeH(RendererState&, uint8_t*&);
void f3dSetGeometryMode(RendererState&, uint8_t*&);
void f3dClearGeometryMode(RendererState&, uint8_t*&);
void f3dFourTriangles(RendererState&, uint8_t*&);
void f3dVertexColorIndexed(RendererState&, uint8_t*&);
void f3dSetVertexColorBase(RendererState&, uint8_t*&);
void f3dVertexByFive(RendererState&, uint8_t*&);
void f3dTriangleByFive(RendererState&, uint8_t*&);
void f3dTwoTrianglesByFive(RendererState&, uint8_t*&);
void f3dQuadByFive(RendererState&, uint8_t*&);
void f3dexVertex(RendererState&, uint8_t*&);
void f3dexTriangle(RendererState&, uint8_t*&);
void f3dexTwoTriangles(RendererState&, uint8_t*&);
void f3dexQuad(RendererState&, uint8_t*&);
// Hooks take no cursor, because they run at a task start or a microcode switch and not for a
// command.
void f3dResetHook(RendererState&);

// F3DEX2.
void f3dex2Vertex(RendererState&, uint8_t*&);
void f3dex2Triangle(RendererState&, uint8_t*&);
void f3dex2TwoTriangles(RendererState&, uint8_t*&);
void f3dex2Matrix(RendererState&, uint8_t*&);
void f3dex2PopMatrix(RendererState&, uint8_t*&);
void f3dex2GeometryMode(RendererState&, uint8_t*&);
void f3dex2Texture(RendererState&, uint8_t*&);
// F3DEX2 encodes the bit position as 32 minus shift minus length, and the length minus one, so the
// F3D decoders would change the wrong bits.
void f3dex2SetOtherModeL(RendererState&, uint8_t*&);
void f3dex2SetOtherModeH(RendererState&, uint8_t*&);
void f3dex2SetOtherMode(RendererState&, uint8_t*&);
void f3dex2MoveMem(RendererState&, uint8_t*&);
void f3dex2MoveWord(RendererState&, uint8_t*&);
void f3dex2Special1(RendererState&, uint8_t*&);
void f3dzex2BranchW(RendererState&, uint8_t*&);
void f3dex2ResetHook(RendererState&);

// S2DEX and S2DEX2.
void s2dexObjectRenderMode(RendererState&, uint8_t*&);
// What the object decoders remember between commands is kept in the driver's objectLoad.
void s2dexObjectLoad(RendererState&, uint8_t*&);
void s2dexMoveWord(RendererState&, uint8_t*&);
void s2dex2MoveWord(RendererState&, uint8_t*&);
void s2dexTexRect(RendererState&, uint8_t*&);
void s2dexBgCopy(RendererState&, uint8_t*&);
void s2dexBg1Cycle(RendererState&, uint8_t*&);
void s2dexResetHook(RendererState&);
void s2dex2ResetHook(RendererState&);

// The renderer's extended GBI.
void extendedControl(RendererState&, uint8_t*&);
void extendedDispatch(RendererState&, uint8_t*&);
// The table belongs to the process and not to one driver. Constructing a GbiRegistry fills it, so
// that has to happen before sub-commands are dispatched.
void fillExtendedTable();

}  // namespace Prism::gbi
