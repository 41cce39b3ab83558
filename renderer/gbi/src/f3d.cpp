// The RSP-side commands of F3D, its variants and F3DEX, and the flow commands every family
// shares: display-list calls and ends, microcode loads, the RDP half words, the segmented
// image setters, depth branches and vertex changes.
#include "commands.h"

#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"

#include <algorithm>
#include <cstdio>

namespace Prism::gbi {

namespace {

// Unpacks display-list commands into calls on the RSP state. Each handler takes the bit fields of
// its two command words, undoes that microcode's packing, such as scaled vertex indices or counts
// stored less one, and passes plain values on. The families differ mainly in this packing, so
// handlers with like names are not interchangeable. Flow commands change the walk itself by moving
// the cursor, and the half-word commands leave operands in the state for a later command to use.
RspState& rsp(RendererState& state) { return *state.rsp; }

}  // namespace

// Does nothing, so the walk simply steps over the one command word.
void gbiIgnored(RendererState&, uint8_t*&) {}

void jumpToList(RendererState& state, uint8_t*& cursor, uint32_t segmented) {
    const uint32_t physical = rsp(state).segmentedToPhysical(segmented);
    // A whole command must fit at the target, hence 8 bytes; otherwise the null cursor ends the
    // walk.
    uint8_t* target = state.rdramRange(physical, 8);
    if (target == nullptr) {
        std::fprintf(stderr, "[prism] display list 0x%08X jumps outside RDRAM (0x%08X); walk stopped\n",
                     state.currentDisplayListAddress, physical);
        cursor = nullptr;
        return;
    }
    // The walk adds 8 after each handler, so the cursor is left one command early: for a list at
    // offset 0x1000 it is set to 0xFF8.
    cursor = target - 8;
}

void gbiDisplayList(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    // Bit 15 marks that the low 15 bits carry a rectangle count: low bits of 0x8003 store 3.
    // Without the mark the earlier count stays.
    if ((w0 & 0x8000) != 0) {
        state.rdp->extendedRectCount = int32_t(field(w0, 14, 0));
    }
    // With bit 16 clear this is a call, and the command's own address is saved. With it set this
    // is a branch, and the target's end returns to an earlier caller.
    if ((w0 & 0x10000) == 0) {
        state.pushReturnAddress(reinterpret_cast<uintptr_t>(cursor));
    }
    jumpToList(state, cursor, w1);
}

void gbiEndDisplayList(RendererState& state, uint8_t*& cursor) {
    // The saved address is that of the calling command, so the walk's 8-byte step lands just after
    // it. A zero address becomes a null cursor and ends the walk.
    cursor = reinterpret_cast<uint8_t*>(uintptr_t(state.popReturnAddress()));
}

void gbiLoadMicrocode(RendererState& state, uint8_t*& cursor) {
    if (DisplayListDriver* driver = driverOf(state); driver != nullptr) {
        // The text address is in this command, but the data address must already have been left by
        // gbiRdpHalf1. Passing false makes the driver flush first and run hook2 in place of hook1.
        driver->selectMicrocode(word1(cursor), state.rdpHalf1, false);
    }
}

// The stored word stays until the next half-1 command. gbiLoadMicrocode, gbiBranchZ and
// f3dzex2BranchW read it, so it has to come before them in the list.
void gbiRdpHalf1(RendererState& state, uint8_t*& cursor) { state.rdpHalf1 = word1(cursor); }
void gbiRdpHalf2(RendererState& state, uint8_t*& cursor) { state.rdpHalf2 = word1(cursor); }

void gbiSetColorImage(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The width is stored less one, so 319 means 320. The address goes through the RSP state
    // because it is still segmented.
    rsp(state).setColorImage(uint8_t(field(w0, 23, 21)), uint8_t(field(w0, 20, 19)), uint16_t(field(w0, 11, 0) + 1),
                             word1(cursor));
}

void gbiSetDepthImage(RendererState& state, uint8_t*& cursor) { rsp(state).setDepthImage(word1(cursor)); }

void gbiSetTextureImage(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    rsp(state).setTextureImage(uint8_t(field(w0, 23, 21)), uint8_t(field(w0, 20, 19)),
                               uint16_t(field(w0, 11, 0) + 1), word1(cursor));
}

void gbiBranchZ(RendererState& state, uint8_t*& cursor) {
    // The field starts at bit 1 because the list stores twice the vertex index. The cursor is
    // passed along so that a taken branch can redirect the walk; the target is the word saved by
    // gbiRdpHalf1.
    rsp(state).branchZ(state.rdpHalf1, field(word0(cursor), 11, 1), word1(cursor), cursor);
}

void gbiModifyVertex(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    rsp(state).modifyVertex(field(w0, 15, 1), field(w0, 23, 16), word1(cursor));
}

// F3D.

void f3dMatrix(RendererState& state, uint8_t*& cursor) {
    // The parameter byte is passed unchanged, while f3dex2Matrix first flips the bits in pushFlag.
    rsp(state).matrix(word1(cursor), uint8_t(field(word0(cursor), 23, 16)));
}

void f3dPopMatrix(RendererState& state, uint8_t*& cursor) {
    // Only a zero operand pops, and always a single level; f3dex2PopMatrix can drop several.
    if (word1(cursor) == 0) {
        rsp(state).popMatrix(1);
    }
}

void f3dVertex(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The count is stored less one in four bits: a parameter byte of 0x32 loads 4 vertices
    // starting at index 2, and the largest load is 16.
    rsp(state).setVertex(word1(cursor), field(w0, 23, 20) + 1, field(w0, 19, 16));
}

void f3dTriangle(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    // Indices are stored multiplied by 10, so a byte of 30 means vertex 3.
    rsp(state).drawIndexedTri(field(w1, 23, 16) / 10, field(w1, 15, 8) / 10, field(w1, 7, 0) / 10);
}

void f3dQuad(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    const uint32_t a = field(w1, 31, 24) / 10, b = field(w1, 23, 16) / 10, c = field(w1, 15, 8) / 10,
                   d = field(w1, 7, 0) / 10;
    // The quad is split along its a-c diagonal, and both halves keep the same winding.
    rsp(state).drawIndexedTri(a, b, c);
    rsp(state).drawIndexedTri(a, c, d);
}

void f3dMoveMem(RendererState& state, uint8_t*& cursor) {
    const uint32_t index = field(word0(cursor), 23, 16);
    const uint32_t address = word1(cursor);
    // Even indices from 0x80 up are renumbered from 0 by a rotation: 0x86 gives v = 6 and k = 3,
    // which is light 0. An odd one such as 0x81 puts its low bit on top, giving 0x80000000, and an
    // index below 0x80 wraps to a large value, so neither matches a case.
    const uint32_t v = index - 0x80;
    const uint32_t k = (v >> 1) | (v << 31);  // odd indices never match
    RspState& r = rsp(state);
    switch (k) {
    case 0:
        r.setViewport(address);
        break;
    case 1:
        // The look-at slots run backwards: index 0x82 fills slot 1 and 0x84 fills slot 0.
        r.setLookAt(1, address);
        break;
    case 2:
        r.setLookAt(0, address);
        break;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
        r.setLight(k - 3, address);
        break;
    case 0xF: {
        r.forceMatrix(address);
        // The rest of the forced matrix rides in the three commands that follow.
        uint32_t w0, w1;
        // The words are read only to move past them. The null test stops the loop once nextCommand
        // has run out of list.
        for (int i = 0; i < 3 && cursor != nullptr; i++) {
            nextCommand(state, cursor, w0, w1);
        }
        break;
    }
    default:
        break;
    }
}

void f3dMoveWord(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t value = word1(cursor);
    const uint32_t offset = field(w0, 23, 8);
    RspState& r = rsp(state);
    switch (field(w0, 7, 0)) {
    case 0x02:
        // The operand encodes 32 bytes for each light plus one extra entry: 0x80000040 shifts to
        // 0x04000002, less one is 0x04000001, and the mask leaves 1 light.
        r.setLightCount(((value >> 5) - 1) & 0xFF);
        break;
    case 0x04:
        // Offsets 0x04, 0x0C, 0x14 and 0x1C become 0, 1, 2 and 3: for 0x0C the sum is 0x808,
        // shifted it is 0x101, and the mask leaves 1.
        r.setClipRatio(((offset + 0x7FC) >> 3) & 0xFF, int16_t(value & 0xFFFF));
        break;
    case 0x06:
        // These are bits 5 to 2 of the offset, which counts 4 bytes per segment: offset 0x18 is
        // segment 6.
        r.setSegment(field(w0, 13, 10), value);
        break;
    case 0x08:
        r.setFog(uint16_t(value >> 16), uint16_t(value & 0xFFFF));
        break;
    case 0x0A:
        r.setLightColor(offset >> 5, value);
        break;
    case 0x0C:
        // Vertices are 40 bytes apart in this addressing: offset 96 is byte 16 of vertex 2.
        r.modifyVertex(offset / 40, offset % 40, value);
        break;
    default:
        break;
    }
}

void f3dTexture(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    rsp(state).setTexture(uint8_t(field(w0, 10, 8)), uint8_t(field(w0, 13, 11)), uint8_t(field(w0, 7, 0)),
                          uint16_t(w1 >> 16), uint16_t(w1 & 0xFFFF));
}

void f3dSetOtherModeL(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // Length and shift are stored plainly here; the F3DEX2 form needs otherModeF3DEX2 to work them
    // out.
    rsp(state).setOtherModeL(uint8_t(field(w0, 7, 0)), uint8_t(field(w0, 15, 8)), word1(cursor));
}

void f3dSetOtherModeH(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    rsp(state).setOtherModeH(uint8_t(field(w0, 7, 0)), uint8_t(field(w0, 15, 8)), word1(cursor));
}

void f3dSetGeometryMode(RendererState& state, uint8_t*& cursor) { rsp(state).setGeometryMode(word1(cursor)); }
void f3dClearGeometryMode(RendererState& state, uint8_t*& cursor) { rsp(state).clearGeometryMode(word1(cursor)); }

void f3dFourTriangles(RendererState& state, uint8_t*& cursor) {
    uint32_t v = word1(cursor);
    uint32_t u = word0(cursor);
    if (v == 0) {
        return;
    }
    // Each triangle takes two 4-bit indices from v and the third from u. With v = 0x4310 and u
    // ending in 0x52 it draws (0, 1, 2) and then (3, 4, 5). The loop ends once v has no higher
    // bits left, so unused triangles at the top are skipped and four is the limit.
    for (;;) {
        rsp(state).drawIndexedTri(v & 0xF, (v >> 4) & 0xF, u & 0xF);
        if (v <= 0xFF) {
            break;
        }
        v >>= 8;
        u >>= 4;
    }
}

void f3dVertexColorIndexed(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The same packing as f3dVertex: count less one in the upper four bits, start index in the
    // lower four.
    rsp(state).setVertexColorIndexed(word1(cursor), field(w0, 23, 20) + 1, field(w0, 19, 16));
}

void f3dSetVertexColorBase(RendererState& state, uint8_t*& cursor) { rsp(state).setVertexColorBase(word1(cursor)); }

void f3dVertexByFive(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The count is stored as it is, not less one, and the start index is multiplied by 5: a byte
    // of 10 starts at vertex 2.
    rsp(state).setVertex(word1(cursor), field(w0, 15, 9), field(w0, 23, 16) / 5);
}

void f3dTriangleByFive(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    rsp(state).drawIndexedTri(field(w1, 23, 16) / 5, field(w1, 15, 8) / 5, field(w1, 7, 0) / 5);
}

void f3dTwoTrianglesByFive(RendererState& state, uint8_t*& cursor) {
    // One triangle in each word. The top byte of the first word is the opcode, which is why the
    // indices use only the lower three bytes.
    for (uint32_t w : {word0(cursor), word1(cursor)}) {
        rsp(state).drawIndexedTri(field(w, 23, 16) / 5, field(w, 15, 8) / 5, field(w, 7, 0) / 5);
    }
}

void f3dQuadByFive(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    const uint32_t a = field(w1, 31, 24) / 5, b = field(w1, 23, 16) / 5, c = field(w1, 15, 8) / 5,
                   d = field(w1, 7, 0) / 5;
    rsp(state).drawIndexedTri(a, b, c);
    rsp(state).drawIndexedTri(a, c, d);
}

// F3DEX.

void f3dexVertex(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The start index is stored doubled: low bits of 0x081000 load 4 vertices starting at index 4.
    rsp(state).setVertex(word1(cursor), field(w0, 15, 10), field(w0, 23, 17));
}

void f3dexTriangle(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    // Indices are stored doubled, so dropping bit 0 halves them: a byte of 6 is vertex 3.
    rsp(state).drawIndexedTri(field(w1, 23, 17), field(w1, 15, 9), field(w1, 7, 1));
}

void f3dexTwoTriangles(RendererState& state, uint8_t*& cursor) {
    for (uint32_t w : {word0(cursor), word1(cursor)}) {
        rsp(state).drawIndexedTri(field(w, 23, 17), field(w, 15, 9), field(w, 7, 1));
    }
}

void f3dexQuad(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    const uint32_t a = field(w1, 31, 25), b = field(w1, 23, 17), c = field(w1, 15, 9), d = field(w1, 7, 1);
    rsp(state).drawIndexedTri(a, b, c);
    rsp(state).drawIndexedTri(a, c, d);
}

// Gives the look-at vectors and the fog fixed starting values. It takes only the state, as the
// hooks that selectMicrocode calls do.
void f3dResetHook(RendererState& state) {
    rsp(state).setLookAtVectors({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    rsp(state).setFog(256, 0);
}

// F3DEX2.

void f3dex2Vertex(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t count = field(w0, 19, 12);
    // The command stores the end of the range, not its start: 4 vertices with an end of 6 begin at
    // index 2.
    rsp(state).setVertex(word1(cursor), count, field(w0, 7, 1) - count);
}

void f3dex2Triangle(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    // The indices are in the first word here, while f3dexTriangle reads them from the second.
    rsp(state).drawIndexedTri(field(w0, 23, 17), field(w0, 15, 9), field(w0, 7, 1));
}

void f3dex2TwoTriangles(RendererState& state, uint8_t*& cursor) {
    for (uint32_t w : {word0(cursor), word1(cursor)}) {
        rsp(state).drawIndexedTri(field(w, 23, 17), field(w, 15, 9), field(w, 7, 1));
    }
}

void f3dex2Matrix(RendererState& state, uint8_t*& cursor) {
    rsp(state).matrix(word1(cursor), uint8_t(field(word0(cursor), 7, 0) ^ rsp(state).pushFlag));
}

// The operand is a size in bytes at 64 per matrix, so 128 pops two levels and anything below 64
// pops none.
void f3dex2PopMatrix(RendererState& state, uint8_t*& cursor) { rsp(state).popMatrix(word1(cursor) >> 6); }

void f3dex2GeometryMode(RendererState& state, uint8_t*& cursor) {
    // Two masks travel in one command, where F3D needs separate set and clear commands.
    rsp(state).modifyGeometryMode(field(word0(cursor), 23, 0), word1(cursor));
}

void f3dex2Texture(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t w1 = word1(cursor);
    rsp(state).setTexture(uint8_t(field(w0, 10, 8)), uint8_t(field(w0, 13, 11)), uint8_t(field(w0, 7, 1)),
                          uint16_t(w1 >> 16), uint16_t(w1 & 0xFFFF));
}

namespace {

void otherModeF3DEX2(RendererState& state, uint8_t*& cursor, bool high) {
    const uint32_t w0 = word0(cursor);
    const int32_t a = int32_t(field(w0, 7, 0));
    const int32_t b = int32_t(field(w0, 15, 8));
    const uint8_t length = uint8_t(a + 1);
    // The command stores length - 1 and 32 - shift - length. For a 2-bit field at shift 20 these
    // are 1 and 10, and 31 - 1 - 10 gives 20 again. The clamp keeps a pair that adds up to more
    // than 31 from turning into a huge unsigned shift.
    const uint8_t shift = uint8_t(std::max(31 - a - b, 0));
    if (high) {
        rsp(state).setOtherModeH(length, shift, word1(cursor));
    } else {
        rsp(state).setOtherModeL(length, shift, word1(cursor));
    }
}

}  // namespace

void f3dex2SetOtherModeL(RendererState& state, uint8_t*& cursor) { otherModeF3DEX2(state, cursor, false); }
void f3dex2SetOtherModeH(RendererState& state, uint8_t*& cursor) { otherModeF3DEX2(state, cursor, true); }

void f3dex2SetOtherMode(RendererState& state, uint8_t*& cursor) {
    rsp(state).setOtherMode(field(word0(cursor), 23, 0), word1(cursor));
}

void f3dex2MoveMem(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t address = word1(cursor);
    RspState& r = rsp(state);
    switch (field(w0, 7, 0)) {
    case 14:
        // Takes the whole matrix from the address and reads no further commands, unlike the forced
        // matrix of f3dMoveMem.
        r.forceMatrix(address);
        break;
    case 8:
        r.setViewport(address);
        break;
    case 10: {
        // The offset is stored in units of 8 bytes and entries are 24 bytes apart. A stored 3 is
        // byte 24, look-at slot 1; a stored 6 is byte 48, entry 2, which is light 0 once the two
        // look-at entries are taken off.
        const uint32_t o = (field(w0, 15, 8) * 8) % 256;
        const uint32_t slot = o / 24;
        if ((o & 0xF0) < 0x30) {
            r.setLookAt(slot, address);
        } else {
            r.setLight(slot - 2, address);
        }
        break;
    }
    default:
        break;
    }
}

void f3dex2MoveWord(RendererState& state, uint8_t*& cursor) {
    const uint32_t w0 = word0(cursor);
    const uint32_t value = word1(cursor);
    // The type is in bits 23 to 16 and the offset in the low half, the reverse of the f3dMoveWord
    // layout.
    const uint32_t offset = field(w0, 15, 0);
    RspState& r = rsp(state);
    switch (field(w0, 23, 16)) {
    case 0:
        r.modifyMatrix(int16_t(offset), value);
        break;
    case 2:
        // Light data is 24 bytes per light here, not 32: an operand of 48 means 2 lights.
        r.setLightCount(value / 24);
        break;
    case 4:
        r.setClipRatio(((offset + 0x7FC) >> 3) & 0xFF, int16_t(value & 0xFFFF));
        break;
    case 6:
        r.setSegment(field(w0, 5, 2), value);
        break;
    case 8:
        r.setFog(uint16_t(value >> 16), uint16_t(value & 0xFFFF));
        break;
    case 10:
        r.setLightColor(offset / 24, value);
        break;
    case 12:
        // The sense is inverted: a zero operand passes 1, any other passes 0.
        r.setModelViewProjectionChanged(value == 0 ? 1 : 0);
        break;
    case 14:
        r.setPerspectiveNormalization(value);
        break;
    default:
        break;
    }
}

void f3dex2Special1(RendererState& state, uint8_t*& cursor) {
    DisplayListDriver* driver = driverOf(state);
    // Acts only for operand 1 and only when the active table sets flags[3]; the driver and its
    // table can both be null, so they are tested before the flag is read.
    if (field(word0(cursor), 7, 0) == 1 && driver != nullptr && driver->currentTable != nullptr &&
        driver->currentTable->flags[3] != 0) {
        rsp(state).computeModelViewProjection();
    }
}

void f3dzex2BranchW(RendererState& state, uint8_t*& cursor) {
    // Works like gbiBranchZ, with the target from gbiRdpHalf1 and the cursor open to redirection,
    // but the doubled vertex index takes up only the low byte.
    rsp(state).branchW(state.rdpHalf1, field(word0(cursor), 7, 1), word1(cursor), cursor);
}

void f3dex2ResetHook(RendererState& state) { rsp(state).setClipRatioAll(2); }

}  // namespace Prism::gbi
