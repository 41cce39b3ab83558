// The renderer's extended GBI: the control command hidden in a no-op, and the 52 sub-commands
// that run under the opcode a game enabled.
#include "commands.h"

#include "prism/gbi/rdp_draw.h"
#include "prism/rdp/rdp.h"
#include "prism/rsp/rsp_state.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace Prism::gbi {

namespace {

// Lets a game switch on extra commands and runs them. extendedControl recognises a marked no-op
// and sets or clears the driver's extended opcode; from then on the walks send that opcode to
// extendedDispatch, which uses the low 24 bits of the first word as an index into one shared
// handler table. fillExtendedTable must have run before that, or each sub-command is skipped.
// Handlers with a larger payload pull the following words through nextCommand, and most of the
// work is passed on to the RSP, the RDP or the renderer state.
constexpr uint32_t kSubCommandCount = 52;
// Entries are null until fillExtendedTable runs, and extendedDispatch passes over null ones.
std::array<GbiHandler, kSubCommandCount> subCommands = {};

RspState& rsp(RendererState& state) { return *state.rsp; }

// The int16_t cast extends the sign: for 0xFFFC0010 the high half reads as -4 and the low half as
// 16.
int32_t signedHigh(uint32_t w) { return int16_t(w >> 16); }
int32_t signedLow(uint32_t w) { return int16_t(w & 0xFFFF); }

void nothing(RendererState&, uint8_t*&) {}

void texRectAligned(RendererState& state, uint8_t*& cursor) {
    // Read before nextCommand, which moves the cursor off this word. The other multi-word handlers
    // here do the same.
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1, b0, b1;
    // The short circuit matters: after a failed first read the cursor is null, and a second read
    // must not start from it.
    if (!nextCommand(state, cursor, a0, a1) || !nextCommand(state, cursor, b0, b1)) {
        return;
    }
    AlignmentRecord align;
    align.leftOrigin = uint16_t(field(w1, 14, 3));
    align.rightOrigin = uint16_t(field(w1, 26, 15));
    drawTexRectAligned(state, signedHigh(a0), signedLow(a0), signedHigh(a1), signedLow(a1), uint8_t(field(w1, 2, 0)),
                       int16_t(b0 >> 16), int16_t(b0 & 0xFFFF), int16_t(b1 >> 16), int16_t(b1 & 0xFFFF),
                       (w1 & 0x80) != 0, align);
}

void fillRectAlignedCommand(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    // Only the two origins are filled in; the offsets and bounds keep the defaults of
    // AlignmentRecord.
    AlignmentRecord align;
    align.leftOrigin = uint16_t(field(w1, 11, 0));
    align.rightOrigin = uint16_t(field(w1, 23, 12));
    fillRectAligned(state, signedHigh(a0), signedLow(a0), signedHigh(a1), signedLow(a1), align);
}

void viewportAligned(RendererState& state, uint8_t*& cursor) {
    const uint32_t origin = field(word1(cursor), 11, 0);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    // The address is in the second half of the following command, whose first half goes unused.
    // Both offsets are passed as zero; viewportAlign is the variant that supplies them.
    rsp(state).setViewportWithAlignment(a1, uint16_t(origin), 0, 0);
}

void scissorAligned(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    AlignmentRecord align;
    // The origins start at bit 2 here, because bits 1 and 0 hold the mode passed first to
    // setScissorAligned.
    align.leftOrigin = uint16_t(field(w1, 13, 2));
    align.rightOrigin = uint16_t(field(w1, 25, 14));
    state.rdp->setScissorAligned(uint8_t(field(w1, 1, 0)), signedHigh(a0), signedLow(a0), signedHigh(a1),
                                 signedLow(a1), align);
}

// Origins in w1, offsets in the next command.
bool alignmentWithOffsets(RendererState& state, uint8_t*& cursor, AlignmentRecord& align) {
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1;
    // On failure the record stays untouched, and the false result tells the caller not to apply
    // it.
    if (!nextCommand(state, cursor, a0, a1)) {
        return false;
    }
    align.leftOrigin = uint16_t(field(w1, 11, 0));
    align.rightOrigin = uint16_t(field(w1, 23, 12));
    // Four signed offsets, two to a word: a0 = 0xFFF00008 gives -16 for ulx and 8 for uly.
    align.ulxOffset = signedHigh(a0);
    align.ulyOffset = signedLow(a0);
    align.lrxOffset = signedHigh(a1);
    align.lryOffset = signedLow(a1);
    return true;
}

void rectAlign(RendererState& state, uint8_t*& cursor) {
    AlignmentRecord align;
    if (alignmentWithOffsets(state, cursor, align)) {
        state.rdp->setRectAlign(align);
    }
}

void viewportAlign(RendererState& state, uint8_t*& cursor) {
    const uint32_t origin = field(word1(cursor), 11, 0);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    rsp(state).setViewportAlignment(uint16_t(origin), int16_t(a0 >> 16), int16_t(a0 & 0xFFFF));
}

void scissorAlign(RendererState& state, uint8_t*& cursor) {
    AlignmentRecord align;
    uint32_t b0, b1;
    // Takes three command words in all. The bounds are read only once the origins and offsets have
    // arrived, so a cut-off list never applies half a record.
    if (!alignmentWithOffsets(state, cursor, align) || !nextCommand(state, cursor, b0, b1)) {
        return;
    }
    // Bounds are unsigned, unlike the offsets: 0xFFFF means 65535 here, not -1.
    align.minX = int32_t(b0 >> 16);
    align.minY = int32_t(b0 & 0xFFFF);
    align.maxX = int32_t(b1 >> 16);
    align.maxY = int32_t(b1 & 0xFFFF);
    state.rdp->setScissorAlign(align);
}

// Shared by sub-commands 12 and 19, which differ only in the edit mode they pass, 0 and 3. The id
// is a whole word, and the flags and modes are packed into the first half of the next command.
void matrixGroupCommand(RendererState& state, uint8_t*& cursor, uint8_t editMode) {
    const uint32_t id = word1(cursor);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    // The array order is what matrixGroup receives, and it does not follow the bit order: the
    // seventh entry comes from bits 23 to 22, the eighth from bits 16 to 15. The last entry is a
    // single bit.
    const std::array<uint8_t, MatrixGroup::kModeCount> modes = {
        uint8_t(field(a0, 4, 3)),   uint8_t(field(a0, 6, 5)),   uint8_t(field(a0, 8, 7)),
        uint8_t(field(a0, 10, 9)),  uint8_t(field(a0, 12, 11)), uint8_t(field(a0, 14, 13)),
        uint8_t(field(a0, 23, 22)), uint8_t(field(a0, 16, 15)), uint8_t(field(a0, 25, 24)),
        uint8_t(field(a0, 18, 17)), uint8_t(field(a0, 21, 20)), uint8_t(field(a0, 19, 19))};
    rsp(state).matrixGroup(id, (a0 & 1) != 0, (a0 & 2) != 0, uint8_t((a0 >> 2) & 1), modes, editMode);
}

void vertexExtended(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    rsp(state).setVertexExtended(a1, field(w1, 15, 8), field(w1, 7, 0));
}

void matrixFloatCommand(RendererState& state, uint8_t*& cursor) {
    const uint32_t params = field(word1(cursor), 7, 0);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    // The XOR inverts the bits set in pushFlag and leaves the others alone, the same treatment
    // f3dex2Matrix gives its parameters.
    rsp(state).matrixFloat(a1, uint8_t(params ^ rsp(state).pushFlag));
}

void extendedPair(RendererState& state, uint8_t*& cursor) {
    const uint32_t w1 = word1(cursor);
    uint32_t a0, a1;
    if (!nextCommand(state, cursor, a0, a1)) {
        return;
    }
    const uint32_t slot = field(w1, 4, 1);
    // Only slots 0 and 1 exist. w1 = 3 sets slot 1 with the flag on, while w1 = 5 names slot 2 and
    // is ignored. The payload has been consumed by then in both cases, so the walk stays in step.
    if (slot <= 1) {
        rsp(state).setExtendedPair((w1 & 1) != 0, slot, a0, a1);
    }
}

}  // namespace

// The index is the number written in the game's display list, so entries must not be moved or
// renumbered. Running it again just stores the same handlers.
void fillExtendedTable() {
    using S = RendererState;
    using C = uint8_t*&;
    auto& t = subCommands;
    t[0] = nothing;
    t[1] = nothing;
    t[2] = texRectAligned;
    t[3] = fillRectAlignedCommand;
    t[4] = viewportAligned;
    t[5] = scissorAligned;
    t[6] = rectAlign;
    t[7] = viewportAlign;
    t[8] = scissorAlign;
    t[9] = [](S& s, C c) { s.setGameRateOverride(uint16_t(word1(c) & 0xFFFF)); };
    t[10] = [](S& s, C c) { rsp(s).beginVertexZTest(field(word1(c), 7, 0)); };
    t[11] = [](S& s, C) { rsp(s).endVertexZTest(); };
    t[12] = [](S& s, C c) { matrixGroupCommand(s, c, 0); };
    t[13] = [](S& s, C c) { rsp(s).popMatrixGroup(uint8_t(field(word1(c), 7, 0)), (word0(c) & 0x100) != 0); };
    t[14] = [](S& s, C c) { s.rdp->setExtendedFlagA((word1(c) & 1) != 0); };
    t[15] = [](S& s, C c) { s.rdp->setExtendedFlagB(word1(c) & 3); };
    t[16] = [](S& s, C c) { s.rdp->setExtendedFlagC((word1(c) & 1) != 0); };
    t[17] = [](S& s, C c) { rsp(s).setForceBranch((word1(c) & 1) != 0); };
    t[18] = [](S& s, C c) { s.setRenderToRamOverride(uint8_t(word1(c) & 1)); };
    t[19] = [](S& s, C c) { matrixGroupCommand(s, c, 3); };
    // The same command layout as entry 12, with edit mode 3.
    t[20] = vertexExtended;
    t[21] = [](S& s, C) { rsp(s).pushViewport(); };
    t[22] = [](S& s, C) { rsp(s).popViewport(); };
    // Entries 21 to 42 are push and pop pairs, with the push on the odd number. They take no
    // operands, so the cursor is left unnamed.
    t[23] = [](S& s, C) { s.rdp->pushScissor(); };
    t[24] = [](S& s, C) { s.rdp->popScissor(); };
    t[25] = [](S& s, C) { rsp(s).pushOtherMode(); };
    t[26] = [](S& s, C) { rsp(s).popOtherMode(); };
    t[27] = [](S& s, C) { s.rdp->pushCombine(); };
    t[28] = [](S& s, C) { s.rdp->popCombine(); };
    t[29] = [](S& s, C) { rsp(s).pushProjectionMatrix(); };
    t[30] = [](S& s, C) { rsp(s).popProjectionMatrix(); };
    t[31] = [](S& s, C) { s.rdp->pushEnvColor(); };
    t[32] = [](S& s, C) { s.rdp->popEnvColor(); };
    t[33] = [](S& s, C) { s.rdp->pushBlendColor(); };
    t[34] = [](S& s, C) { s.rdp->popBlendColor(); };
    t[35] = [](S& s, C) { s.rdp->pushFogColor(); };
    t[36] = [](S& s, C) { s.rdp->popFogColor(); };
    t[37] = [](S& s, C) { s.rdp->pushFillColor(); };
    t[38] = [](S& s, C) { s.rdp->popFillColor(); };
    t[39] = [](S& s, C) { s.rdp->pushPrimColor(); };
    t[40] = [](S& s, C) { s.rdp->popPrimColor(); };
    t[41] = [](S& s, C) { rsp(s).pushGeometryMode(); };
    t[42] = [](S& s, C) { rsp(s).popGeometryMode(); };
    // A fixed-point scale with 10 fraction bits: 1024 gives 1.0, the value endFrameExtensions
    // restores, and 512 gives 0.5.
    t[43] = [](S& s, C c) { s.setExtendedScale(float(word1(c) & 0xFFFF) / 1024.0f); };
    t[44] = [](S& s, C c) { s.setExtendedAddressing((word1(c) & 1) != 0); };
    t[45] = [](S& s, C c) { rsp(s).loadFloatMatrixA(word1(c)); };
    t[46] = [](S& s, C c) { rsp(s).loadFloatMatrixB(word1(c)); };
    // The bit has the opposite sense to the setter's argument: w1 = 1 passes false.
    t[47] = [](S& s, C c) { rsp(s).setNoNearClipping((word1(c) & 1) == 0); };
    t[48] = matrixFloatCommand;
    t[49] = extendedPair;
    t[50] = [](S& s, C c) { s.setTexcoordInterpolationParams(int16_t(word1(c) >> 16), int16_t(word1(c) & 0xFFFF)); };
    t[51] = [](S& s, C c) { s.rdp->setExtendedRectMode(uint8_t(word1(c) & 3)); };
}

// An unknown number is ignored and takes up one command word. The bounds test has to come before
// the table lookup, since the index can be as large as 0xFFFFFF.
void extendedDispatch(RendererState& state, uint8_t*& cursor) {
    const uint32_t sub = field(word0(cursor), 23, 0);
    if (sub < kSubCommandCount && subCommands[sub] != nullptr) {
        subCommands[sub](state, cursor);
    }
}

void extendedControl(RendererState& state, uint8_t*& cursor) {
    // Without this exact value in the low 24 bits the command is an ordinary no-op.
    if (field(word0(cursor), 23, 0) != 0x505264) {
        return;
    }
    const uint32_t w1 = word1(cursor);
    // The top four bits choose the operation and the other 28 are its operand: 0x10000064 is
    // operation 1 with opcode 0x64. A segmented address fits, as its segment number sits in bits
    // 27 to 24.
    const uint32_t value = w1 & 0x0FFFFFFF;
    DisplayListDriver* driver = driverOf(state);
    switch (w1 >> 28) {
    case 0: {
        // The answer goes only to a whole, aligned word inside RDRAM.
        const uint32_t physical = rsp(state).segmentedToPhysical(value);
        if ((physical & 3) == 0) {
            if (uint8_t* target = state.rdramRange(physical, 4); target != nullptr) {
                // Writes a 32-bit one in host byte order, which a game can read back to learn that
                // the extensions are present.
                const uint32_t one = 1;
                std::memcpy(target, &one, 4);
            }
        }
        break;
    }
    case 1:
        if (driver != nullptr) {
            driver->setExtendedOpcode(uint8_t(value & 0xFF));
        }
        break;
    case 2:
        if (driver != nullptr) {
            driver->clearExtendedOpcode();
        }
        break;
    case 3:
        // Pushed before the jump overwrites the cursor. The saved address is this command's own,
        // and the walk's 8-byte step then resumes after it.
        state.pushReturnAddress(reinterpret_cast<uintptr_t>(cursor));
        jumpToList(state, cursor, value);
        break;
    case 4:
        // No return address is saved, so the end of the target list returns to whoever called the
        // current one.
        jumpToList(state, cursor, value);
        break;
    default:
        break;
    }
}

}  // namespace Prism::gbi
