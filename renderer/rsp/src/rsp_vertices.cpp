// Vertex loads, the records they append (world matrices, light sets, fog, lookAt), lights,
// lookAt, fog, viewports, single-vertex changes and depth branches.
#include "prism/rsp/rsp_state.h"

#include "matrix_math.h"
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Prism {

namespace {

// Console fields of a record copied in RDRAM word order (every 32-bit word a host word).
uint8_t consoleByte(const uint8_t* record, uint32_t offset) { return record[offset ^ 3]; }

int16_t consoleHalf(const uint8_t* record, uint32_t offset) {
    // The two halves of a word trade places in host order: console offset 8 is read from byte 10,
    // and offset 10 from byte 8. Offsets must be even.
    uint16_t half;
    std::memcpy(&half, record + (offset ^ 2), sizeof(half));
    return int16_t(half);
}

void setConsoleHalf(uint8_t* record, uint32_t offset, int16_t value) {
    const uint16_t half = uint16_t(value);
    std::memcpy(record + (offset ^ 2), &half, sizeof(half));
}

// Multiplies a row vector by the three rows and applies no translation, which suits directions.
// The length is not normalised.
float4 rotateRows(float x, float y, float z, const float3x4& rows) {
    const float4& r0 = rows[0];
    const float4& r1 = rows[1];
    const float4& r2 = rows[2];
    return {x * r0.x + y * r1.x + z * r2.x, x * r0.y + y * r1.y + z * r2.y, x * r0.z + y * r1.z + z * r2.z, 0.0f};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Loading

void RspState::setVertex(uint32_t address, uint32_t count, uint32_t first) { loadVertices(address, count, first, 16); }

// These records take 12 bytes and carry a one-byte offset into the colour table in place of a
// colour.
void RspState::setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first) {
    loadVertices(address, count, first, 12);
}

// These records take 24 bytes: an ordinary 16-byte vertex followed by a second position, from
// which the velocity is derived.
void RspState::setVertexExtended(uint32_t address, uint32_t count, uint32_t first) {
    loadVertices(address, count, first, 24);
}

// Stores the addresses unresolved. appendVertices translates them at each load, so the segment
// table in force at that time applies.
void RspState::setExtendedPair(bool enabled, uint32_t slot, uint32_t bufferAddress, uint32_t baseAddress) {
    if (slot >= kOverrideSlots) {
        return;
    }
    overrideEnabled[slot] = enabled ? 1 : 0;
    overrideBufferAddress[slot] = bufferAddress;
    overrideBaseAddress[slot] = baseAddress;
}

// Copies records into the vertex slots, then has appendVertices turn the slots into workload
// vertices. Range, source and colour-table failures return before a slot or a workload list is
// touched.
void RspState::loadVertices(uint32_t address, uint32_t count, uint32_t first, uint32_t stride) {
    // The sum is taken in 64 bits so that a huge count cannot wrap past the check. A load ending
    // exactly at the last slot is accepted.
    if (first > kVertexSlots - 1 || uint64_t(first) + count > kVertexSlots) {
        return;
    }
    uint32_t physical = segmentedToPhysicalUnmasked(address);
    // With extended addressing on, the top bit selects an address that keeps its remaining 31
    // bits. Otherwise it is cut to 24 bits and aligned down, to 4 bytes for 12-byte records and to
    // 8 for the others.
    if ((physical & 0x80000000u) != 0 && owner->extendedAddressing != 0) {
        physical &= 0x7FFFFFFFu;
    } else {
        physical &= stride == 12 ? 0xFFFFFCu : 0xFFFFF8u;
    }
    const uint8_t* source = owner->rdramRange(physical, uint64_t(count) * stride);
    if (source == nullptr) {
        return;
    }

    const uint32_t end = first + count;
    if (stride == 12) {
        // Every colour-table entry is checked before any slot changes. An entry is read from
        // the host words it spans.
        const uint8_t* colorWords[kVertexSlots];
        uint32_t colorLead[kVertexSlots];
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t entry = vertexColorTableAddress + consoleByte(source + 12 * i, 7);
            // A colour may straddle two words. An entry at 0x102 has lead 2, so 8 bytes are
            // requested from 0x100 and the colour is read from host bytes 1, 0, 7 and 6.
            colorLead[i] = entry & 3;
            colorWords[i] = owner->rdramRange(entry & ~3u, colorLead[i] == 0 ? 4 : 8);
            if (colorWords[i] == nullptr) {
                return;
            }
        }
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* record = source + 12 * i;
            uint8_t* slot = vertices[first + i].data();
            // Offset 6 is left out because in this layout that half contains the colour offset,
            // which has no place in a slot.
            for (uint32_t field : {0u, 2u, 4u, 8u, 10u}) {
                setConsoleHalf(slot, field, consoleHalf(record, field));
            }
            for (uint32_t b = 0; b < 4; b++) {
                slot[(12 + b) ^ 3] = colorWords[i][(colorLead[i] + b) ^ 3];
            }
        }
    } else if (stride == 24) {
        Workload& w = owner->currentWorkload();
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* record = source + 24 * i;
            for (uint32_t axis = 0; axis < 3; axis++) {
                const float position = float(consoleHalf(record, 2 * axis));
                const float second = float(consoleHalf(record, 16 + 2 * axis));
                // Velocity is the first position minus the second, so 100 and 96 give 4. These
                // entries go in ahead of the vertices themselves, and the last argument of
                // appendVertices keeps it from adding zeros for them again.
                w.velocities.push_back(position - second);
            }
            w.texcoordVelocities.push_back(0.0f);
            w.texcoordVelocities.push_back(0.0f);
            // The first 16 bytes match the ordinary layout, so the slot can be read the same way
            // as after a plain load.
            std::memcpy(vertices[first + i].data(), record, 16);
        }
    } else {
        std::memcpy(vertices[first].data(), source, size_t(count) * 16);
    }
    appendVertices(physical, first, end, stride, stride == 24);
}

// Returns the map from matrix address to record index, emptied first if it belongs to another
// workload or the lists changed size without noteAddressMapSizes being told. Stale indices would
// otherwise lead matrixGroup to the wrong records.
RspState::AddressMap& RspState::currentAddressMap(Workload& w) {
    if (addressMap.workload != &w || addressMap.worldCount != w.worldTransforms.size() ||
        addressMap.setCount != w.viewProjTransforms.size()) {
        addressMap.entries.clear();
        addressMap.workload = &w;
        noteAddressMapSizes(w);
    }
    return addressMap;
}

// Must follow each append to the world or view-projection lists made through the map, or the next
// lookup discards the entries.
void RspState::noteAddressMapSizes(const Workload& w) {
    addressMap.worldCount = w.worldTransforms.size();
    addressMap.setCount = w.viewProjTransforms.size();
}

// Adds a world matrix and makes it current for the vertices that follow. The world lists are
// parallel, so each gets one entry here; base is the first vertex that uses the matrix.
void RspState::appendWorldMatrix(Workload& w, const float4x4& world, uint32_t base) {
    // Fetched before the push, while the remembered sizes still match the lists.
    AddressMap& map = currentAddressMap(w);
    const uint32_t index = uint32_t(w.worldTransforms.size());
    const size_t level = size_t(modelViewIndex - 1);
    w.worldTransforms.push_back(world);
    vertexWorldIndex = uint16_t(index);
    map.entries.emplace(modelViewPhysicalAddress[level], index);
    w.worldMatrixGroupIndices.push_back(modelMatrixGroupRecordIndex);
    w.worldSegmentedAddresses.push_back(modelViewSegmentedAddress[level]);
    w.worldPhysicalAddresses.push_back(modelViewPhysicalAddress[level]);
    w.worldFirstVertices.push_back(base);
    noteAddressMapSizes(w);
}

// Converts the raw light slots into a contiguous run of records in the workload. Later vertices
// refer to the run by its start and length.
void RspState::appendLightSet(Workload& w) {
    lightRecordIndex = int32_t(w.lights.size());
    // The ambient light is included, so a lightCount of 2 produces three records.
    lightRecordCount = lightCount + 1;
    const bool points = (geometryMode() & kGeometryPointLighting) != 0 && pointLighting != 0;
    for (uint32_t slot = 0; slot <= lightCount; slot++) {
        const uint8_t* record = lights[slot].data();
        RSPLight light = {};
        for (uint32_t c = 0; c < 3; c++) {
            light.col[c] = float(consoleByte(record, c)) / 255.0f;
            light.colc[c] = float(consoleByte(record, 4 + c)) / 255.0f;
        }
        // A record counts as a point light when point lighting is on and its byte 3 is nonzero.
        // Its position is then stored without rotation, whereas a direction is turned by
        // worldAdjustRotation.
        if (points && consoleByte(record, 3) != 0) {
            light.posDir[0] = float(consoleHalf(record, 8));
            light.posDir[1] = float(consoleHalf(record, 10));
            light.posDir[2] = float(consoleHalf(record, 12));
            light.kc = consoleByte(record, 3);
            light.kl = consoleByte(record, 7);
            light.kq = consoleByte(record, 14);
        } else {
            // Direction bytes are signed, so 0xFF means -1. The attenuation fields keep the zeros
            // from the initialiser.
            const float4 direction =
                rotateRows(float(int8_t(consoleByte(record, 8))), float(int8_t(consoleByte(record, 9))),
                           float(int8_t(consoleByte(record, 10))), worldAdjustRotation);
            light.posDir[0] = direction.x;
            light.posDir[1] = direction.y;
            light.posDir[2] = direction.z;
        }
        w.lights.push_back(light);
    }
    owner->setDirtyFlag(kLightsDirtyBit);
    lightsChanged = 0;
}

// Turns slots first..end-1 into workload vertices. State records that changed since the last load
// are appended first, because the vertices store their indices. Afterwards every per-vertex list
// must have grown by the same number of vertices.
void RspState::appendVertices(uint32_t physicalAddress, uint32_t first, uint32_t end, uint32_t stride,
                              bool velocitiesAppended) {
    Workload& w = owner->currentWorkload();
    const uint32_t base = w.vertexCount();
    const size_t k = size_t(projectionIndex - 1);

    // This has to precede appendWorldMatrix, which stores modelMatrixGroupRecordIndex beside the
    // matrix.
    if (modelMatrixGroupChanged != 0) {
        modelMatrixGroupRecordIndex = uint32_t(w.matrixGroups.size());
        w.matrixGroups.push_back(modelMatrixGroupStack[size_t(modelMatrixGroupIndex - 1)]);
        modelMatrixGroupChanged = 0;
    }

    // A matrix is recorded when the combined transform changed. If neither branch is taken, the
    // new vertices share the previous vertexWorldIndex.
    if (modelViewProjChanged != 0) {
        computeModelViewProjection();
        appendWorldMatrix(w, rspmath::multiply(modelViewStack[size_t(modelViewIndex - 1)], worldAdjust), base);
    } else if (modelViewProjInserted != 0) {
        modelViewProjInserted = 0;
        if (projectionInverseValid == 0) {
            projectionInverseStack[k] = rspmath::inverse(projectionStack[k]);
            projectionInverseValid = 1;
        }
        // An inserted combined matrix has no separate model part, so one is recovered by
        // multiplying with the inverse projection. The inverse is cached until
        // projectionInverseValid is cleared.
        const float4x4 world =
            rspmath::multiply(rspmath::multiply(modelViewProj, projectionInverseStack[k]), worldAdjust);
        appendWorldMatrix(w, world, base);
    }

    // A negative index means no projection is registered yet. The flush keeps earlier triangles
    // with the old set.
    if (framebufferProjectionIndex < 0 || projectionChanged != 0 || viewportChanged != 0) {
        owner->flush();
        updateViewProjection(projectionType());
    }

    const uint32_t mode = geometryMode();
    const bool lighting = (mode & kGeometryLighting) != 0;
    const bool textureGen = lighting && (mode & kGeometryTextureGen) != 0;
    // With lighting off, the changed flag stays set, and the lights are recorded by the first lit
    // load that follows. Fog and lookAt are deferred in the same way.
    if (lighting && lightsChanged != 0) {
        appendLightSet(w);
    }
    if ((mode & kGeometryFog) != 0 && fogChanged != 0) {
        fogRecordIndex = int32_t(w.fogs.size());
        w.fogs.push_back(fog);
        fogChanged = 0;
    }
    if (textureGen && lookAtChanged != 0) {
        lookAtRecordIndex = int32_t(w.lookAts.size());
        const float4 x = rotateRows(lookAtX[0], lookAtX[1], lookAtX[2], worldAdjustRotation);
        const float4 y = rotateRows(lookAtY[0], lookAtY[1], lookAtY[2], worldAdjustRotation);
        w.lookAts.push_back(RSPLookAt{{x.x, x.y, x.z}, {y.x, y.y, y.z}});
        lookAtChanged = 0;
    }
    vertexLightIndex = lighting ? uint16_t(lightRecordIndex) : 0;
    vertexLightCount = lighting ? uint8_t(lightRecordCount) : 0;
    // Stored one higher than the record, so that 0 can mean no fog.
    vertexFogIndex = (mode & kGeometryFog) != 0 ? uint16_t(1 + fogRecordIndex) : 0;
    // Zero means no texture generation. Otherwise the value packs the record and the linear flag:
    // record 3 with linear generation gives 1 + 12 + 2 = 15.
    vertexLookAtIndex =
        textureGen ? uint16_t(1 + 4 * lookAtRecordIndex + ((mode & kGeometryTextureGenLinear) != 0 ? 2 : 0)) : 0;

    for (uint32_t slot = first; slot < end; slot++) {
        const uint8_t* record = vertices[slot].data();
        for (uint32_t axis = 0; axis < 3; axis++) {
            w.positions.push_back(float(consoleHalf(record, 2 * axis)));
        }
        for (uint32_t b = 0; b < 4; b++) {
            // These four bytes are stored raw, whether or not lighting is on.
            w.colors.push_back(consoleByte(record, 12 + b));
        }
        w.viewProjIndices.push_back(vertexViewProjIndex);
        w.worldIndices.push_back(vertexWorldIndex);
        w.fogIndices.push_back(vertexFogIndex);
        w.lightIndices.push_back(vertexLightIndex);
        w.lightCounts.push_back(vertexLightCount);
        w.lookAtIndices.push_back(vertexLookAtIndex);
        // With base 100 and first 4, slot 6 becomes workload vertex 102.
        vertexWorkloadIndex[slot] = base + (slot - first);
        // No triangle refers to the new vertex yet, so modifyVertex may change it in place.
        clearVertexUsed(slot);
        if (!velocitiesAppended) {
            // Zero entries keep the velocity lists in step with the positions when the load
            // supplied none.
            w.velocities.insert(w.velocities.end(), 3, 0.0f);
            w.texcoordVelocities.insert(w.texcoordVelocities.end(), 2, 0.0f);
        }
    }

    const uint32_t count = end - first;
    // Overrides run once the console values are in the lists and replace them with floats: slot 0
    // replaces positions, other slots velocities.
    for (uint32_t o = 0; o < kOverrideSlots; o++) {
        if (overrideEnabled[o] == 0) {
            continue;
        }
        const uint32_t buffer = segmentedToPhysical(overrideBufferAddress[o]);
        const uint32_t baseAddress = segmentedToPhysical(overrideBaseAddress[o]);
        // The distance from the base address gives the vertex number, three floats each. A load 64
        // bytes past the base with stride 16 starts at vertex 4, so j = 12 and reading begins 48
        // bytes into the buffer.
        const uint64_t j = uint64_t((physicalAddress - baseAddress) / stride) * 3;
        std::vector<float>& target = o == 0 ? w.positions : w.velocities;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* floats = owner->rdramRange(buffer + 4 * (j + 3 * uint64_t(i)), 12);
            if (floats == nullptr) {
                // Vertices from the first unreadable entry on keep the values already in the list.
                break;
            }
            std::memcpy(&target[3 * (size_t(base) + i)], floats, 12);
        }
    }

    const RSPViewport& viewport = viewportStack[size_t(viewportIndex - 1)];
    // Positions are read back from the workload so that overridden ones are transformed too; this
    // loop must therefore stay after the override loop.
    for (uint32_t i = 0; i < count; i++) {
        const float* p = &w.positions[3 * (size_t(base) + i)];
        const float4 clip = rspmath::transformPoint(p[0], p[1], p[2], modelViewProj);
        w.clipPositions.push_back(clip);
        // Clip y is subtracted because screen y grows downwards. There is no guard for w = 0: the
        // division then yields a non-finite position, which drawTriangle leaves out of its bounds.
        w.screenPositions.push_back({clip.x / clip.w * viewport.scale[0] + viewport.translate[0],
                                     viewport.translate[1] - clip.y / clip.w * viewport.scale[1],
                                     clip.z / clip.w * viewport.scale[2] + viewport.translate[2], 0.0f});
    }

    for (uint32_t slot = first; slot < end; slot++) {
        if (textureGen) {
            // Generated coordinates are not known at this point, so the scale is stored in their
            // place, and lookAtIndices tells the two cases apart.
            w.texcoords.push_back(float(textureScaleS));
            w.texcoords.push_back(float(textureScaleT));
        } else {
            const uint8_t* record = vertices[slot].data();
            const int32_t s = int32_t(consoleHalf(record, 8)) * int32_t(textureScaleS);
            const int32_t t = int32_t(consoleHalf(record, 10)) * int32_t(textureScaleT);
            // The factor 2^-21 removes 5 fraction bits of the coordinate and 16 of the scale. A
            // coordinate of 64 with scale 32768 gives 2097152 / 2^21 = 1.0. A double holds the
            // product exactly, so rounding happens once, in the cast to float.
            w.texcoords.push_back(float(double(s) * 0x1p-21));
            w.texcoords.push_back(float(double(t) * 0x1p-21));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Lights, lookAt, fog, viewport

void RspState::setLight(uint32_t slot, uint32_t address) {
    if (slot >= kLightSlots) {
        return;
    }
    // An unreadable record leaves the old light in place and the changed flag untouched.
    const uint8_t* source = owner->rdramRange(segmentedToPhysical(address), 16);
    if (source == nullptr) {
        return;
    }
    std::memcpy(lights[slot].data(), source, 16);
    lightsChanged = 1;
}

void RspState::setLightColor(uint32_t slot, uint32_t color) {
    if (slot >= kLightSlots) {
        return;
    }
    // The word is written over both colour copies, which appendLightSet reads as col and colc. A
    // plain copy is enough, because slots are kept as host words.
    std::memcpy(lights[slot].data(), &color, 4);
    std::memcpy(lights[slot].data() + 4, &color, 4);
    lightsChanged = 1;
}

void RspState::setLightCount(uint32_t count) {
    // The ambient light sits in slot `lightCount`, which must stay inside the table.
    lightCount = std::min<uint32_t>(count & 0xFF, kLightSlots - 1);
    lightsChanged = 1;
}

void RspState::setLookAt(uint32_t which, uint32_t address) {
    const uint8_t* record = owner->rdramRange(segmentedToPhysical(address), 16);
    if (record == nullptr) {
        return;
    }
    const float dx = float(int8_t(consoleByte(record, 8)));
    const float dy = float(int8_t(consoleByte(record, 9)));
    const float dz = float(int8_t(consoleByte(record, 10)));
    std::array<float, 3> direction = {0.0f, 0.0f, 0.0f};
    // A zero direction stays zero, which avoids a division by zero and the NaN it would give.
    if (dx != 0.0f || dy != 0.0f || dz != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        direction = {dx / length, dy / length, dz / length};
    }
    (which == 1 ? lookAtY : lookAtX) = direction;
    lookAtChanged = 1;
}

// Takes the vectors as given, without the normalising that setLookAt does. The world rotation is
// applied later, when appendVertices records them.
void RspState::setLookAtVectors(const std::array<float, 3>& x, const std::array<float, 3>& y) {
    lookAtX = x;
    lookAtY = y;
    lookAtChanged = 1;
}

void RspState::setFog(uint16_t multiplier, uint16_t offset) {
    // The bits are reinterpreted as signed, so 0xFFFF becomes -1.
    fog.mul = float(int16_t(multiplier));
    fog.offset = float(int16_t(offset));
    fogChanged = 1;
}

// Uses the alignment last stored by setViewportAlignment.
void RspState::setViewport(uint32_t address) {
    setViewportWithAlignment(address, viewportOrigin, viewportOffsetX, viewportOffsetY);
}

void RspState::setViewportWithAlignment(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint8_t* record = owner->rdramRange(segmentedToPhysical(address), 16);
    if (record == nullptr) {
        return;
    }
    // The top entry is changed in place; saving it first is up to pushViewport.
    const size_t k = size_t(viewportIndex - 1);
    RSPViewport& viewport = viewportStack[k];
    // x and y are quarter pixels, so 640 becomes 160. Depth is divided by 1024, a factor branchZ
    // multiplies back in.
    viewport.scale[0] = float(consoleHalf(record, 0)) / 4.0f;
    viewport.scale[1] = float(consoleHalf(record, 2)) / 4.0f;
    viewport.scale[2] = float(consoleHalf(record, 4)) / 1024.0f;
    // The offset is added before the division by 4, so it counts in quarter pixels: 8 moves the
    // viewport by 2 pixels.
    const int32_t tx = owner->rdp->originOffset(consoleHalf(record, 8), origin) + offsetX;
    viewport.translate[0] = float(tx) / 4.0f;
    viewport.translate[1] = float(int32_t(consoleHalf(record, 10)) + offsetY) / 4.0f;
    viewport.translate[2] = float(consoleHalf(record, 12)) / 1024.0f;
    viewportOriginStack[k] = origin;
    // Makes the next vertex load flush and record a new set, so vertices loaded earlier keep the
    // old viewport.
    viewportChanged = 1;
}

// Affects later setViewport calls; the viewport already on the stack is not recomputed, so no
// change is flagged.
void RspState::setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RspState::pushViewport() {
    // The index is one-based, so it also names the next free entry. A push on a full stack is
    // ignored.
    if (viewportIndex > int32_t(kStackDepth - 1)) {
        return;
    }
    viewportStack[size_t(viewportIndex)] = viewportStack[size_t(viewportIndex - 1)];
    viewportOriginStack[size_t(viewportIndex)] = viewportOriginStack[size_t(viewportIndex - 1)];
    // The new top equals the old one, so viewportChanged need not be set.
    viewportIndex++;
}

void RspState::popViewport() {
    if (viewportIndex < 2) {
        return;
    }
    viewportIndex--;
    // The uncovered entry may differ from the one removed, so a new set has to be recorded.
    viewportChanged = 1;
}

void RspState::setClipRatio(uint32_t index, int16_t value) {
    if (index >= kClipRatios) {
        return;
    }
    clipRatios[index] = value;
    // Clip ratios are stored with each view-projection set, so a change needs a new one, just as a
    // viewport does.
    viewportChanged = 1;
}

void RspState::setClipRatioAll(int16_t ratio) {
    // The first two entries give the left and top edges in drawTriangle, the negated ones the
    // right and bottom.
    clipRatios = {ratio, ratio, int16_t(-ratio), int16_t(-ratio)};
    viewportChanged = 1;
}

// ---------------------------------------------------------------------------------------
// Single vertices and branches

int64_t RspState::slotVertex(uint32_t slot) const {
    // Returns the workload vertex behind a slot, or -1. The 64-bit result leaves room for -1
    // beside every 32-bit index.
    if (slot >= kVertexSlots) {
        return -1;
    }
    const uint32_t index = vertexWorkloadIndex[slot];
    // A slot can still hold an index from before the workload's lists shrank. The screen positions
    // are checked separately because callers read that list directly.
    if (index >= owner->currentWorkload().vertexCount() || index >= owner->currentWorkload().screenPositions.size()) {
        return -1;
    }
    return index;
}

// Changes one attribute of a loaded vertex. If a triangle already uses the vertex, the slot is
// first moved to a copy, so what was drawn before does not change.
void RspState::modifyVertex(uint32_t slot, uint32_t where, uint32_t value) {
    if (slotVertex(slot) < 0) {
        return;
    }
    Workload& w = owner->currentWorkload();
    if (vertexUsed(slot)) {
        const size_t from = vertexWorkloadIndex[slot];
        // Taken before the lists grow, so it is the index the copy will have.
        const uint32_t copy = w.vertexCount();
        // Copies one vertex's elements to the end of a list: for vertex 5 and width 3, elements 15
        // to 17. Every per-vertex list needs a call below, or its later entries would belong to
        // the wrong vertices.
        auto duplicate = [from](auto& list, size_t width) {
            for (size_t c = 0; c < width; c++) {
                const auto value = list[from * width + c];
                list.push_back(value);
            }
        };
        duplicate(w.positions, 3);
        duplicate(w.velocities, 3);
        duplicate(w.texcoords, 2);
        duplicate(w.texcoordVelocities, 2);
        duplicate(w.colors, 4);
        duplicate(w.viewProjIndices, 1);
        duplicate(w.worldIndices, 1);
        duplicate(w.fogIndices, 1);
        duplicate(w.lightIndices, 1);
        duplicate(w.lightCounts, 1);
        duplicate(w.lookAtIndices, 1);
        duplicate(w.clipPositions, 1);
        duplicate(w.screenPositions, 1);
        vertexWorkloadIndex[slot] = copy;
        // The copy has not been drawn, so further changes to this slot edit it directly until a
        // triangle uses it.
        clearVertexUsed(slot);
    }
    const size_t i = vertexWorkloadIndex[slot];
    switch (where) {
    case 0x10:
        w.colors[4 * i + 0] = uint8_t(value >> 24);
        w.colors[4 * i + 1] = uint8_t(value >> 16);
        w.colors[4 * i + 2] = uint8_t(value >> 8);
        w.colors[4 * i + 3] = uint8_t(value);
        // Clearing the fog and light references detaches the vertex from both, so neither is tied
        // to the replaced colour.
        w.fogIndices[i] = 0;
        w.lightIndices[i] = 0;
        w.lightCounts[i] = 0;
        break;
    case 0x14:
        // Each half is signed with 5 fraction bits: 0x00400020 gives s = 2.0 and t = 1.0. The
        // texture scale is not applied here.
        w.texcoords[2 * i + 0] = float(int16_t(value >> 16)) / 32.0f;
        w.texcoords[2 * i + 1] = float(int16_t(value)) / 32.0f;
        // Zero turns texture generation off for this vertex, so the coordinates are no longer
        // treated as a scale.
        w.lookAtIndices[i] = 0;
        break;
    case 0x18:
        // Changes are logged as pairs of key and raw value. The key is 2 * i for x and y and 2 * i
        // + 1 for depth, so vertex 5 uses 10 and 11.
        w.screenModifications.push_back(uint32_t(2 * i));
        w.screenModifications.push_back(value);
        // Quarter pixels: 0x02800140 gives x = 160 and y = 80. Updating the list lets drawTriangle
        // use the moved position for facing and bounds.
        w.screenPositions[i].x = float(int16_t(value >> 16)) / 4.0f;
        w.screenPositions[i].y = float(int16_t(value)) / 4.0f;
        break;
    case 0x1C:
        w.screenModifications.push_back(uint32_t(2 * i + 1));
        w.screenModifications.push_back(value);
        w.screenPositions[i].z = float(value) / 65536.0f;
        break;
    default: break;
    }
}

bool RspState::branchTarget(uint32_t displayListAddress, uint8_t*& cursor) {
    uint8_t* target = owner->rdramRange(segmentedToPhysical(displayListAddress), 8);
    if (target == nullptr) {
        return false;
    }
    // The cursor is left one 8-byte command before the target, so a reader that steps forward by
    // one command arrives on it. On failure the cursor keeps its value.
    cursor = target - 8;
    return true;
}

// A forced branch is taken whatever the slot holds; otherwise the slot must name a vertex
// of the workload for the comparison.
bool RspState::branchForced() const { return owner->enhancementConfig().forceBranch || forceBranch != 0; }

bool RspState::branchZ(uint32_t displayListAddress, uint32_t slot, uint32_t value, uint8_t*& cursor) {
    if (!branchForced()) {
        const int64_t vertex = slotVertex(slot);
        if (vertex < 0) {
            return false;
        }
        const float z = owner->currentWorkload().screenPositions[size_t(vertex)].z;
        // With value 0x02000000 and z = 0.25 the test is 512 > 256, and the branch is taken. The
        // negated form makes a NaN depth fall through without branching.
        if (!(float(value) / 65536.0f > 1024.0f * z)) {
            return false;
        }
    }
    return branchTarget(displayListAddress, cursor);
}

bool RspState::branchW(uint32_t displayListAddress, uint32_t slot, uint32_t value, uint8_t*& cursor) {
    if (!branchForced()) {
        const int64_t vertex = slotVertex(slot);
        if (vertex < 0) {
            return false;
        }
        const float w = owner->currentWorkload().clipPositions[size_t(vertex)].w;
        // The value is compared as a whole number with clip w, without the 65536 scaling of
        // branchZ. Equal values do not branch, and neither does NaN.
        if (!(float(value) > w)) {
            return false;
        }
    }
    return branchTarget(displayListAddress, cursor);
}

}  // namespace Prism
