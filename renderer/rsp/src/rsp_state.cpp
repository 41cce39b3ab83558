// Segments, matrix stacks, the combined matrix, adjust matrices, modes and the task-start
// state of the RSP state.
#include "prism/rsp/rsp_state.h"

#include "matrix_math.h"
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"

#include <cstring>

namespace Prism {

namespace {

// Looks up with find, so the const map is never changed and a missing key reads as 0. A flag or
// mask of 0 matches no bits, so a table without the projection key sends every matrix in
// applyMatrix to the modelview stack.
uint32_t constantOf(const std::unordered_map<uint32_t, uint32_t>& constants, uint32_t key) {
    const auto it = constants.find(key);
    return it == constants.end() ? 0 : it->second;
}

}  // namespace

MicrocodeConstants MicrocodeConstants::fromTable(const std::unordered_map<uint32_t, uint32_t>& constants,
                                                 uint8_t noNFlag, uint8_t pointLighting) {
    MicrocodeConstants c;
    c.noN = noNFlag;
    c.pointLighting = pointLighting;
    c.cullBothMask = constantOf(constants, 10);
    c.cullFrontMask = constantOf(constants, 8);
    c.projectionFlag = constantOf(constants, 1);
    c.loadFlag = constantOf(constants, 3);
    c.pushFlag = constantOf(constants, 5);
    c.shadingSmoothMask = constantOf(constants, 7);
    return c;
}

// The microcode constants are still 0 after construction because reset leaves them alone. Until
// setGBI supplies them, applyMatrix finds no projection, load or push flag and multiplies every
// matrix onto the modelview top.
RspState::RspState(RendererState* owner) : owner(owner) {
    modelMatrixGroupStack.fill(MatrixGroup{});
    viewProjMatrixGroupStack.fill(MatrixGroup{});
    reset();
}

void RspState::reset() {
    // Each stack index is one past its top level, so 1 means a single live level at element 0. The
    // pops stop at 1, which keeps `index - 1` a valid element everywhere.
    modelViewIndex = 1;
    projectionIndex = 1;
    viewportIndex = 1;
    geometryModeIndex = 1;
    otherModeIndex = 1;

    vertexUsedBits.fill(0);
    modelViewStack.fill(float4x4{});
    modelViewSegmentedAddress.fill(0);
    modelViewPhysicalAddress.fill(0);
    // Clearing level 0 is enough for the projection stacks, since pushProjectionMatrix overwrites
    // each higher level with a copy of the one below before it becomes the top.
    viewEstimateStack[0] = float4x4{};
    projectionEstimateStack[0] = float4x4{};
    projectionStack[0] = float4x4{};
    projectionInverseStack[0] = float4x4{};
    for (auto& vertex : vertices) {
        vertex.fill(0);
    }
    vertexWorkloadIndex.fill(0);
    for (auto& light : lights) {
        light.fill(0);
    }
    segments.fill(0);
    viewportStack[0] = RSPViewport{};
    textureTile = 0;
    textureLevels = 0;
    textureOn = 0;
    textureScaleS = 0;
    textureScaleT = 0;
    vertexViewProjIndex = 0;
    vertexWorldIndex = 0;
    vertexFogIndex = 0;
    vertexLightIndex = 0;
    vertexLookAtIndex = 0;
    vertexLightCount = 0;
    projectionChanged = 0;
    projectionInverseValid = 0;
    viewportChanged = 0;
    modelViewProj = float4x4{};
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
    fog = RSPFog{};
    lightCount = 0;
    fogRecordIndex = 0;
    lightRecordIndex = 0;
    lightRecordCount = 0;
    lookAtRecordIndex = 0;
    vertexColorTableAddress = 0;
    lookAtX = {};
    lookAtY = {};
    otherModeStack[0].low = 0;
    lightsChanged = 0;

    clipRatios = {1, 1, -1, -1};
    framebufferProjectionIndex = -1;
    otherModeStack[0].high = 0x00080CFF;
    geometryModeStack[0] = 0x00800000;
    // Fog and lookAt start as changed while lights start as unchanged. The record indices above
    // are back at 0, so these flags are what marks the cleared values as still to be entered.
    fogChanged = 1;
    lookAtChanged = 1;
    applyDefaults();
}

// Also runs on its own at frame start, so it touches only extension state and leaves the matrix,
// mode and texture state alone. Both group stacks drop to one level holding a default group. The
// model group's record index is not rewound here, unlike the view-projection one.
void RspState::applyDefaults() {
    vertexTestZMode = 0;
    vertexTestZIndex = 0;
    viewportOrigin = 0x800;
    viewportOffsetX = 0;
    viewportOffsetY = 0;
    viewportOriginStack[0] = 0x800;
    modelMatrixGroupStack[0] = MatrixGroup{};
    viewProjMatrixGroupStack[0] = MatrixGroup{};
    modelMatrixGroupIndex = 1;
    viewProjMatrixGroupIndex = 1;
    modelMatrixGroupChanged = 0;
    viewProjMatrixGroupChanged = 0;
    viewProjMatrixGroupRecordIndex = 0;
    // The adjust matrices, their product and the inverses are stored separately and have to agree.
    // Setting them all to identity keeps that true without calling the inversion; loadAdjustMatrix
    // restores the same agreement after a load.
    viewAdjust = identityMatrix();
    projectionAdjust = identityMatrix();
    worldAdjust = identityMatrix();
    viewAdjustInverse = identityMatrix();
    projectionAdjustInverse = identityMatrix();
    worldAdjustInverse = identityMatrix();
    worldAdjustRotation = identity3x4();
    overrideBufferAddress.fill(0);
    overrideBaseAddress.fill(0);
    overrideEnabled.fill(0);
    forceBranch = 0;
}

// ---------------------------------------------------------------------------------------
// Addressing

uint32_t RspState::segmentedToPhysicalUnmasked(uint32_t address) const {
    // With extended addressing on, an address with its top bit set is already direct and bypasses
    // the segment table. Otherwise bits 24 to 27 choose the segment and the low 24 bits are added
    // to its base: 0x06001234 with segment 6 at 0x00200000 gives 0x00201234.
    if ((address & 0x80000000u) != 0 && owner->extendedAddressing != 0) {
        return address;
    }
    return (address & 0xFFFFFFu) + segments[(address >> 24) & 15];
}

uint32_t RspState::segmentedToPhysical(uint32_t address) const {
    const uint32_t resolved = segmentedToPhysicalUnmasked(address);
    // The test is on the resolved value, so a segment base with its top bit set also counts as
    // extended. Such an address loses only that bit.
    if ((resolved & 0x80000000u) != 0 && owner->extendedAddressing != 0) {
        return resolved & 0x7FFFFFFFu;
    }
    // Ordinary addresses are cut to 24 bits and rounded down to a multiple of 8, so 0x0020123C
    // becomes 0x00201238.
    return resolved & 0xFFFFF8u;
}

bool RspState::readWords(uint32_t physicalAddress, uint32_t* words, uint32_t count) {
    // The length is widened to 64 bits before multiplying, so a large count cannot wrap to a short
    // range. On a null range `words` stays unwritten, and the matrix loaders here then return with
    // the state as it was.
    const uint8_t* source = owner->rdramRange(physicalAddress, uint64_t(count) * 4);
    if (source == nullptr) {
        return false;
    }
    std::memcpy(words, source, size_t(count) * 4);
    return true;
}

// ---------------------------------------------------------------------------------------
// Matrices

void RspState::matrix(uint32_t address, uint8_t params) {
    uint32_t words[16];
    if (!readWords(segmentedToPhysical(address), words, 16)) {
        return;
    }
    // The segmented address is passed on, not the resolved one, because applyMatrix records both
    // forms beside the matrix.
    applyMatrix(matrixFromFixedPoint(words), address, params);
}

void RspState::matrixFloat(uint32_t address, uint8_t params) {
    float4x4 m;
    static_assert(sizeof(m) == 64);
    uint32_t words[16];
    if (!readWords(segmentedToPhysical(address), words, 16)) {
        return;
    }
    // The 64 bytes are taken as floats in the order they are stored, with no fixed-point
    // conversion; the assertion above keeps the copy the size of the 16 words read.
    std::memcpy(&m, words, sizeof(m));
    applyMatrix(m, address, params);
}

// Puts a matrix on the projection or modelview stack as the current microcode's flag bits in
// `params` direct. Only the top level changes, and the combined matrix is marked stale rather than
// recomputed. For the projection stack it also maintains a separate view and projection estimate,
// since a game may fold both into one matrix.
void RspState::applyMatrix(const float4x4& m, uint32_t address, uint8_t params) {
    const uint32_t physical = segmentedToPhysical(address);
    if ((params & projectionFlag) != 0) {
        const size_t k = size_t(projectionIndex - 1);
        if ((params & loadFlag) != 0) {
            projectionStack[k] = m;
            // A load restarts both estimates. A matrix that does not look like a combined
            // view-projection counts wholly as projection, and its view estimate becomes identity
            // so nothing from the previous matrix lingers.
            if (isViewProjection(m)) {
                splitViewProjection(m, viewEstimateStack[k], projectionEstimateStack[k]);
            } else {
                projectionEstimateStack[k] = m;
                viewEstimateStack[k] = identityMatrix();
            }
        } else {
            // The new matrix goes on the left, so with row vectors it acts before what the stack
            // already holds. Swapping the operands would reverse the transform order.
            projectionStack[k] = rspmath::multiply(m, projectionStack[k]);
            // An affine factor is taken as camera movement and goes to the view estimate. Identity
            // and non-affine factors go to the projection estimate.
            if (isAffine(m) && !isIdentity(m)) {
                viewEstimateStack[k] = rspmath::multiply(m, viewEstimateStack[k]);
            } else {
                projectionEstimateStack[k] = rspmath::multiply(m, projectionEstimateStack[k]);
            }
        }
        projectionSegmentedAddress[k] = address;
        projectionPhysicalAddress[k] = physical;
        projectionChanged = 1;
        projectionInverseValid = 0;
    } else {
        // A push on a full stack of 32 levels is skipped, but the load or multiply below still
        // happens and replaces the top level. With room, the top is copied up first, so a multiply
        // builds on the parent matrix and a later pop brings the parent back.
        if ((params & pushFlag) != 0 && modelViewIndex <= int32_t(kModelViewDepth - 1)) {
            const size_t from = size_t(modelViewIndex - 1);
            modelViewStack[from + 1] = modelViewStack[from];
            modelViewSegmentedAddress[from + 1] = modelViewSegmentedAddress[from];
            modelViewPhysicalAddress[from + 1] = modelViewPhysicalAddress[from];
            modelViewIndex++;
        }
        const size_t level = size_t(modelViewIndex - 1);
        if ((params & loadFlag) != 0) {
            modelViewStack[level] = m;
        } else {
            modelViewStack[level] = rspmath::multiply(m, modelViewStack[level]);
        }
        modelViewSegmentedAddress[level] = address;
        modelViewPhysicalAddress[level] = physical;
    }
    modelViewProjChanged = 1;
}

void RspState::popMatrix(uint32_t count) {
    // Stops at the last level whatever the count: with index 3 and a count of 10, two levels are
    // popped. The changed flag is raised only if something was popped.
    for (uint32_t i = 0; i < count && modelViewIndex > 1; i++) {
        modelViewIndex--;
        modelViewProjChanged = 1;
    }
}

void RspState::pushProjectionMatrix() {
    // A push at the full depth of 16 does nothing. No change flag is raised on success either,
    // because the new top equals the old one.
    if (projectionIndex > int32_t(kStackDepth - 1)) {
        return;
    }
    const size_t from = size_t(projectionIndex - 1);
    viewEstimateStack[from + 1] = viewEstimateStack[from];
    projectionEstimateStack[from + 1] = projectionEstimateStack[from];
    projectionStack[from + 1] = projectionStack[from];
    projectionInverseStack[from + 1] = projectionInverseStack[from];
    projectionSegmentedAddress[from + 1] = projectionSegmentedAddress[from];
    projectionPhysicalAddress[from + 1] = projectionPhysicalAddress[from];
    projectionIndex++;
}

void RspState::popProjectionMatrix() {
    if (projectionIndex <= 1) {
        return;
    }
    projectionIndex--;
    modelViewProjChanged = 1;
    projectionChanged = 1;
    // One validity flag serves all levels, so the inverse stored at the uncovered level cannot be
    // assumed current and is marked invalid.
    projectionInverseValid = 0;
}

void RspState::modifyMatrix(int16_t offset, uint32_t value) {
    // The offset is biased so that -128 to -65 address the modelview top, -64 to -1 the projection
    // top and 0 to 63 the combined matrix. Anything below -128 wraps to a large unsigned value, so
    // the single comparison rejects both ends.
    const uint16_t o = uint16_t(int32_t(offset) + 128);
    if (o > 191) {
        return;
    }
    float4x4* target = nullptr;
    uint32_t d = o;
    if (o < 64) {
        target = &modelViewStack[size_t(modelViewIndex - 1)];
    } else if (o < 128) {
        target = &projectionStack[size_t(projectionIndex - 1)];
        projectionChanged = 1;
        projectionInverseValid = 0;
        d -= 64;
    } else {
        target = &modelViewProj;
        modelViewProjInserted = 1;
        d -= 128;
    }
    // Each 64-byte matrix image holds 16 integer halves followed by 16 fraction halves. For
    // example, offset 38 gives d = 38: a fraction, element 3, so the high half goes to row 0
    // column 3 and the low half to row 1 column 0.
    const bool fraction = d >= 32;
    // The element of the high half; the low half lands on the next one. A word that would
    // reach past the last element of its half of the image writes only its high half.
    const uint32_t element = (d % 32) >> 1;
    const uint16_t halves[2] = {uint16_t(value >> 16), uint16_t(value)};
    for (uint32_t h = 0; h < 2 && element + h < 16; h++) {
        const int row = int((element + h) >> 2);
        const int column = int((element + h) & 3);
        if (fraction) {
            setMatrixFraction(*target, row, column, halves[h]);
        } else {
            setMatrixInteger(*target, row, column, halves[h]);
        }
    }
}

void RspState::forceMatrix(uint32_t address) {
    uint32_t words[16];
    if (!readWords(segmentedToPhysical(address), words, 16)) {
        return;
    }
    modelViewProj = matrixFromFixedPoint(words);
    modelViewProjInserted = 1;
    // Clearing the changed flag keeps a recomputation pending from earlier matrix loads from
    // replacing the forced matrix. The next applyMatrix or effective pop raises it again.
    modelViewProjChanged = 0;
}

void RspState::computeModelViewProjection() {
    // Modelview on the left applies it first, then projection. Any matrix put in by forceMatrix or
    // modifyMatrix is overwritten, so the inserted flag is cleared too.
    modelViewProj = rspmath::multiply(modelViewStack[size_t(modelViewIndex - 1)],
                                      projectionStack[size_t(projectionIndex - 1)]);
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
}

void RspState::loadFloatMatrixB(uint32_t address) { loadAdjustMatrix(address, false); }

void RspState::loadFloatMatrixA(uint32_t address) { loadAdjustMatrix(address, true); }

// Replaces one side of the adjustment and rebuilds what derives from both, so the two sides may be
// loaded in either order. The view side is applied before the projection side.
void RspState::loadAdjustMatrix(uint32_t address, bool projectionSide) {
    uint32_t words[16];
    if (!readWords(segmentedToPhysical(address), words, 16)) {
        return;
    }
    float4x4 m;
    std::memcpy(&m, words, sizeof(m));
    if (projectionSide) {
        projectionAdjust = m;
        projectionAdjustInverse = rspmath::inverse(m);
    } else {
        viewAdjust = m;
        viewAdjustInverse = rspmath::inverse(m);
    }
    worldAdjust = rspmath::multiply(viewAdjust, projectionAdjust);
    // Keeps the first three rows only; the fourth holds the translation for row vectors, which
    // directions must not receive.
    worldAdjustRotation = {worldAdjust[0], worldAdjust[1], worldAdjust[2]};
    worldAdjustInverse = rspmath::inverse(worldAdjust);
    projectionChanged = 1;
    modelViewProjChanged = 1;
    lightsChanged = 1;
    lookAtChanged = 1;
}

// ---------------------------------------------------------------------------------------
// Modes and microcode constants

void RspState::setGeometryMode(uint32_t bits) {
    geometryModeStack[size_t(geometryModeIndex - 1)] |= bits;
    owner->setDirtyFlag(kGeometryModeDirtyBit);
}

void RspState::clearGeometryMode(uint32_t bits) {
    geometryModeStack[size_t(geometryModeIndex - 1)] &= ~bits;
    owner->setDirtyFlag(kGeometryModeDirtyBit);
}

void RspState::modifyGeometryMode(uint32_t keepMask, uint32_t setBits) {
    uint32_t& mode = geometryModeStack[size_t(geometryModeIndex - 1)];
    // Bits outside `keepMask` are cleared before `setBits` is added, so a bit in both ends up set.
    // Mode 0x00820000 with keep mask 0xFFFDFFFF and set bits 0x00010000 becomes 0x00810000:
    // lighting off, fog on.
    mode = (mode & keepMask) | setBits;
    owner->setDirtyFlag(kGeometryModeDirtyBit);
}

void RspState::pushGeometryMode() {
    if (geometryModeIndex > int32_t(kStackDepth - 1)) {
        return;
    }
    // The index is one past the top, so it names the first free level. The mode in effect does not
    // change, so no dirty flag is needed; a pop raises it.
    geometryModeStack[size_t(geometryModeIndex)] = geometryModeStack[size_t(geometryModeIndex - 1)];
    geometryModeIndex++;
}

void RspState::popGeometryMode() {
    if (geometryModeIndex < 2) {
        return;
    }
    geometryModeIndex--;
    owner->setDirtyFlag(kGeometryModeDirtyBit);
}

void RspState::setOtherMode(uint32_t high, uint32_t low) {
    OtherModeWords& words = otherModeStack[size_t(otherModeIndex - 1)];
    words.high = high;
    words.low = low;
    owner->rdp->setOtherMode(high, low);
}

void RspState::setOtherModeWord(bool high, uint8_t length, uint8_t shift, uint32_t data) {
    OtherModeWords& words = otherModeStack[size_t(otherModeIndex - 1)];
    // In 64 bits, so that a length of 32 or a shift past the word clears what it covers.
    const uint64_t field = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    const uint32_t mask = shift >= 32 ? 0 : uint32_t(field << shift);
    uint32_t& word = high ? words.high : words.low;
    word = (word & ~mask) | data;
    // The RDP receives both words even though one changed, which keeps its copy equal to the top
    // of this stack.
    owner->rdp->setOtherMode(words.high, words.low);
}

void RspState::setOtherModeL(uint8_t length, uint8_t shift, uint32_t data) {
    setOtherModeWord(false, length, shift, data);
}

void RspState::setOtherModeH(uint8_t length, uint8_t shift, uint32_t data) {
    setOtherModeWord(true, length, shift, data);
}

void RspState::pushOtherMode() {
    if (otherModeIndex > int32_t(kStackDepth - 1)) {
        return;
    }
    otherModeStack[size_t(otherModeIndex)] = otherModeStack[size_t(otherModeIndex - 1)];
    otherModeIndex++;
}

void RspState::popOtherMode() {
    if (otherModeIndex <= 1) {
        return;
    }
    otherModeIndex--;
    const OtherModeWords& words = otherModeStack[size_t(otherModeIndex - 1)];
    // The RDP has to be told of the restored words, since it still holds those of the level just
    // left. pushOtherMode needs no such call because it only duplicates them.
    owner->rdp->setOtherMode(words.high, words.low);
}

void RspState::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // Stored as a count rather than the highest level, so level 0 becomes 1.
    textureLevels = uint8_t(level + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

void RspState::setObjectRenderMode(uint32_t mode) {
    objectRenderMode = mode;
    owner->setDirtyFlag(kObjectRenderModeDirtyBit);
}

void RspState::setNoNearClipping(bool value) {
    const uint8_t byte = value ? 1 : 0;
    if (byte != noN) {
        // The flush comes before the assignment so that it still runs under the old setting. An
        // unchanged value skips it and does not break up the work.
        owner->flush();
        noN = byte;
    }
}

// These constants decide how applyMatrix reads its `params`, so they must be in place before the
// matrices of the new microcode are decoded.
void RspState::setGBI(const MicrocodeConstants& constants) {
    noN = constants.noN;
    pointLighting = constants.pointLighting;
    cullBothMask = constants.cullBothMask;
    cullFrontMask = constants.cullFrontMask;
    projectionFlag = constants.projectionFlag;
    loadFlag = constants.loadFlag;
    pushFlag = constants.pushFlag;
    shadingSmoothMask = constants.shadingSmoothMask;
}

void RspState::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Only the segment is resolved here. The low address bits and the extended-address bit reach
    // the RDP intact, unlike with segmentedToPhysical.
    owner->rdp->setColorImage(fmt, siz, width, segmentedToPhysicalUnmasked(address));
}

void RspState::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    owner->rdp->setTextureImage(fmt, siz, width, segmentedToPhysicalUnmasked(address));
}

void RspState::setDepthImage(uint32_t address) {
    // The RDP masks the address and marks the image changed only when it differs.
    owner->rdp->setDepthImage(segmentedToPhysicalUnmasked(address));
}

}  // namespace Prism
