// The command tables: RDP commands in both numberings and the set-up of each family.
#include "commands.h"

namespace Prism {

using namespace gbi;

void GbiOpTable::clear() {
    // Type 0 marks a table that has not been set up; rdpCommandTable tests for it.
    type = 0;
    hook1 = nullptr;
    hook2 = nullptr;
    handlers.fill(nullptr);
    constants.clear();
    flags.fill(0);
    pointLighting = 0;
}

GbiRegistry::GbiRegistry() {
    // The tables are cleared before the extended one is filled, so first use finds type 0, null
    // handlers and no hooks.
    for (GbiOpTable& t : tables) {
        t.clear();
    }
    fillExtendedTable();
}

// Builds the raw RDP table on first use. The type is set along with the handlers, so later calls
// skip the installation and return the same entry.
GbiOpTable* rdpCommandTable(GbiRegistry& registry) {
    GbiOpTable& t = registry.table(kGbiRdp);
    if (t.type == 0) {
        t.type = kGbiRdp;
        installRdpHandlers(t, false);
    }
    return &t;
}

void installRdpHandlers(GbiOpTable& table, bool gbiNumbering) {
    // RDP command ids have six bits, while display list opcodes use the whole byte with the top
    // two bits set: 0x24 becomes 0xE4. setupFamily writes some of the same slots, such as 0xEF and
    // 0xFD to 0xFF, so whichever runs last decides them.
    const uint32_t base = gbiNumbering ? 0xC0 : 0;
    auto& h = table.handlers;
    h[0x00] = rdpNoop;
    if (!gbiNumbering) {
        // The eight triangle forms differ in their low three bits, which choose shading, texture
        // and depth. They share one handler and are installed for raw lists alone.
        for (uint32_t id = 0x08; id <= 0x0F; id++) {
            h[id] = rdpTriangle;
        }
    }
    // A raw rectangle carries its texture coordinates in the command itself, while a display list
    // passes them in the half-word commands that follow. The two numberings therefore need
    // different handlers.
    h[base + 0x24] = gbiNumbering ? rdpTexRectGbi : rdpTexRectRaw;
    h[base + 0x25] = gbiNumbering ? rdpTexRectFlipGbi : rdpTexRectFlipRaw;
    // The load, pipe and tile syncs have nothing to do here; the full sync has a handler of its
    // own.
    h[base + 0x26] = rdpNoop;
    h[base + 0x27] = rdpNoop;
    h[base + 0x28] = rdpNoop;
    h[base + 0x29] = rdpFullSync;
    h[base + 0x2A] = rdpSetKeyGB;
    h[base + 0x2B] = rdpSetKeyR;
    h[base + 0x2C] = rdpSetConvert;
    h[base + 0x2D] = rdpSetScissor;
    h[base + 0x2E] = rdpSetPrimDepth;
    h[base + 0x2F] = rdpSetOtherMode;
    h[base + 0x30] = rdpLoadTLUT;
    h[base + 0x32] = rdpSetTileSize;
    h[base + 0x33] = rdpLoadBlock;
    h[base + 0x34] = rdpLoadTile;
    h[base + 0x35] = rdpSetTile;
    h[base + 0x36] = rdpFillRect;
    h[base + 0x37] = rdpSetFillColor;
    h[base + 0x38] = rdpSetFogColor;
    h[base + 0x39] = rdpSetBlendColor;
    h[base + 0x3A] = rdpSetPrimColor;
    h[base + 0x3B] = rdpSetEnvColor;
    h[base + 0x3C] = rdpSetCombine;
    h[base + 0x3D] = rdpSetTextureImage;
    h[base + 0x3E] = rdpSetDepthImage;
    h[base + 0x3F] = rdpSetColorImage;
}

namespace {

// Maps the same ids to each family's own bit values, so a caller can ask by id without knowing the
// family. Ids 1 and 5, for example, swap 0x1 and 0x4. Id 10 is ids 8 and 9 combined in both
// columns: 0x1000 with 0x2000 gives 0x3000, and 0x200 with 0x400 gives 0x600.
void fillConstants(GbiOpTable& t, bool f3dex2) {
    t.constants = {{0, 0},
                   {1, f3dex2 ? 0x4u : 0x1u},
                   {2, 0},
                   {3, 0x2},
                   {4, 0},
                   {5, f3dex2 ? 0x1u : 0x4u},
                   {6, f3dex2 ? 0u : 0x2u},
                   {7, f3dex2 ? 0x200000u : 0x200u},
                   {8, f3dex2 ? 0x200u : 0x1000u},
                   {9, f3dex2 ? 0x400u : 0x2000u},
                   {10, f3dex2 ? 0x600u : 0x3000u}};
}

// The base of the F3D variants and of F3DEX, which call this first and then replace single slots.
// A change here reaches them too, unless they override that slot.
void setupF3D(GbiOpTable& t) {
    auto& h = t.handlers;
    t.hook1 = f3dResetHook;
    t.hook2 = nullptr;
    h[0x00] = extendedControl;
    h[0x01] = f3dMatrix;
    h[0x03] = f3dMoveMem;
    h[0x04] = f3dVertex;
    h[0x06] = gbiDisplayList;
    // An ignored opcode has a handler that stands for no action, unlike an unlisted one, whose
    // slot stays null after clear().
    h[0x09] = gbiIgnored;
    h[0xB3] = gbiRdpHalf2;
    h[0xB4] = gbiRdpHalf1;
    h[0xB5] = f3dQuad;
    h[0xB6] = f3dClearGeometryMode;
    h[0xB7] = f3dSetGeometryMode;
    h[0xB8] = gbiEndDisplayList;
    h[0xB9] = f3dSetOtherModeL;
    h[0xBA] = f3dSetOtherModeH;
    h[0xBB] = f3dTexture;
    h[0xBC] = f3dMoveWord;
    h[0xBD] = f3dPopMatrix;
    h[0xBE] = gbiIgnored;
    h[0xBF] = f3dTriangle;
    h[0xC0] = rdpNoop;
    // These three take the place of the plain RDP handlers at the same opcodes, as display lists
    // give segmented addresses.
    h[0xFD] = gbiSetTextureImage;
    h[0xFE] = gbiSetDepthImage;
    h[0xFF] = gbiSetColorImage;
    fillConstants(t, false);
}

void setupF3DEX(GbiOpTable& t) {
    // The base must come first: run last, it would put back the F3D vertex, quad and triangle
    // handlers and set hook2 to null again.
    setupF3D(t);
    auto& h = t.handlers;
    t.hook2 = f3dResetHook;
    h[0x04] = f3dexVertex;
    h[0xAF] = gbiLoadMicrocode;
    h[0xB0] = gbiBranchZ;
    h[0xB1] = f3dexTwoTriangles;
    h[0xB2] = gbiModifyVertex;
    h[0xB5] = f3dexQuad;
    h[0xBF] = f3dexTriangle;
}

// Shares no opcode layout with F3D, so it fills the slots itself. The extended control command is
// at 0xE0 here, not at 0x00.
void setupF3DEX2(GbiOpTable& t) {
    auto& h = t.handlers;
    t.hook1 = f3dex2ResetHook;
    t.hook2 = f3dex2ResetHook;
    h[0x01] = f3dex2Vertex;
    h[0x02] = gbiModifyVertex;
    h[0x03] = gbiIgnored;
    h[0x04] = gbiBranchZ;
    h[0x05] = f3dex2Triangle;
    h[0x06] = f3dex2TwoTriangles;
    // 0x06 and 0x07 both carry two triangles, so one handler serves them.
    h[0x07] = f3dex2TwoTriangles;
    h[0x08] = gbiIgnored;
    h[0xD5] = f3dex2Special1;
    h[0xD6] = gbiIgnored;
    h[0xD7] = f3dex2Texture;
    h[0xD8] = f3dex2PopMatrix;
    h[0xD9] = f3dex2GeometryMode;
    h[0xDA] = f3dex2Matrix;
    h[0xDB] = f3dex2MoveWord;
    h[0xDC] = f3dex2MoveMem;
    h[0xDD] = gbiLoadMicrocode;
    h[0xDE] = gbiDisplayList;
    h[0xDF] = gbiEndDisplayList;
    h[0xE0] = extendedControl;
    h[0xE1] = gbiRdpHalf1;
    h[0xE2] = f3dex2SetOtherModeL;
    h[0xE3] = f3dex2SetOtherModeH;
    h[0xEF] = f3dex2SetOtherMode;
    h[0xF1] = gbiRdpHalf2;
    h[0xFD] = gbiSetTextureImage;
    h[0xFE] = gbiSetDepthImage;
    h[0xFF] = gbiSetColorImage;
    fillConstants(t, true);
}

// Takes the list control, half-word and other-mode handlers from the F3D family, but installs no
// vertex, matrix or triangle commands. hook2 stays null, while the second sprite family sets both
// hooks.
void setupS2DEX(GbiOpTable& t) {
    auto& h = t.handlers;
    t.hook1 = s2dexResetHook;
    t.hook2 = nullptr;
    h[0x00] = extendedControl;
    h[0x01] = s2dexBg1Cycle;
    h[0x02] = s2dexBgCopy;
    h[0x06] = gbiDisplayList;
    h[0xAF] = gbiLoadMicrocode;
    h[0xB1] = s2dexObjectRenderMode;
    h[0xB3] = gbiRdpHalf2;
    h[0xB4] = gbiRdpHalf1;
    h[0xB8] = gbiEndDisplayList;
    h[0xB9] = f3dSetOtherModeL;
    h[0xBA] = f3dSetOtherModeH;
    h[0xBC] = s2dexMoveWord;
    // The handler looks at the length and address and not at the opcode, so the four commands act
    // alike.
    for (uint32_t op = 0xC1; op <= 0xC4; op++) {
        h[op] = s2dexObjectLoad;
    }
    // Goes through s2dexTexRect, which checks the following command before passing the rectangle
    // on.
    h[0xE4] = s2dexTexRect;
    h[0xFD] = gbiSetTextureImage;
    h[0xFE] = gbiSetDepthImage;
    h[0xFF] = gbiSetColorImage;
    fillConstants(t, false);
}

// The same sprite handlers under the F3DEX2 numbering, with that family's constants and other-mode
// commands. Its reset hook also clears the object load state.
void setupS2DEX2(GbiOpTable& t) {
    auto& h = t.handlers;
    t.hook1 = s2dex2ResetHook;
    t.hook2 = s2dex2ResetHook;
    for (uint32_t op = 0x05; op <= 0x08; op++) {
        h[op] = s2dexObjectLoad;
    }
    h[0x09] = s2dexBg1Cycle;
    h[0x0A] = s2dexBgCopy;
    h[0x0B] = s2dexObjectRenderMode;
    h[0xDB] = s2dex2MoveWord;
    h[0xDD] = gbiLoadMicrocode;
    h[0xDE] = gbiDisplayList;
    h[0xDF] = gbiEndDisplayList;
    h[0xE0] = extendedControl;
    h[0xE1] = gbiRdpHalf1;
    h[0xE2] = f3dex2SetOtherModeL;
    h[0xE3] = f3dex2SetOtherModeH;
    h[0xE4] = s2dexTexRect;
    h[0xEF] = f3dex2SetOtherMode;
    h[0xF1] = gbiRdpHalf2;
    h[0xFD] = gbiSetTextureImage;
    h[0xFE] = gbiSetDepthImage;
    h[0xFF] = gbiSetColorImage;
    fillConstants(t, true);
}

}  // namespace

// Fills the slots of one family and leaves the rest alone, including t.type, so the caller needs a
// cleared table and has to set the type itself.
void setupFamily(GbiOpTable& t, GbiType type) {
    auto& h = t.handlers;
    switch (type) {
    case kGbiF3D:
        setupF3D(t);
        break;
    case kGbiF3DFourTriangles:
        setupF3D(t);
        h[0xB1] = f3dFourTriangles;
        // In this variant 0xBD is a move-word command, so the matrix pop from setupF3D is
        // replaced.
        h[0xBD] = f3dMoveWord;
        break;
    case kGbiF3DColorIndex:
        setupF3D(t);
        h[0x04] = f3dVertexColorIndexed;
        h[0x07] = f3dSetVertexColorBase;
        h[0xB1] = f3dFourTriangles;
        break;
    case kGbiF3DIndexByFive:
        setupF3D(t);
        h[0x04] = f3dVertexByFive;
        h[0xB1] = f3dTwoTrianglesByFive;
        h[0xB5] = f3dQuadByFive;
        h[0xBF] = f3dTriangleByFive;
        // The half-word commands sit one opcode lower here: 0xB3 takes the first half and 0xB2 the
        // second. 0xB4 is emptied because setupF3D had put the first half there.
        h[0xB3] = gbiRdpHalf1;
        h[0xB2] = gbiRdpHalf2;
        h[0xB4] = nullptr;
        break;
    case kGbiF3DEX:
        setupF3DEX(t);
        break;
    case kGbiF3DEX2:
    // L3DEX2 uses the F3DEX2 table unchanged, in which opcode 0x08 is ignored.
    case kGbiL3DEX2:
        setupF3DEX2(t);
        break;
    case kGbiF3DZEX2:
        setupF3DEX2(t);
        // Replaces the branch on depth from setupF3DEX2, so it has to follow that call.
        h[0x04] = f3dzex2BranchW;
        break;
    case kGbiS2DEX:
        setupS2DEX(t);
        break;
    case kGbiS2DEX2:
        setupS2DEX2(t);
        break;
    // An unknown type installs nothing, and the table stays as it was passed in.
    default:
        break;
    }
}

}  // namespace Prism
