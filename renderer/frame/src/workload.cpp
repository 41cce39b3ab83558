/*
 * Collects the recorded data of one frame and manages the GPU buffers it feeds. reset opens the
 * frame, addFramebufferPair starts a run of draws into one colour and depth image, and the pair
 * files its draws under projections while keeping summary flags. updateUploadRanges then fixes
 * what was appended, uploadDrawData queues those ranges and markUploaded closes them, in that
 * order. growOutputBuffers sizes the result buffers, and resolvePairFramebuffers maps a pair's
 * drawn area to store records. Counts, not vector sizes, mark the live pairs and projections, so
 * their storage is reused from frame to frame.
 */
#include "prism/frame/workload.h"

#include "prism/shaders/descriptor_sets.h"
#include "prism/targets/render_target.h"

#include <algorithm>

namespace Prism {

namespace {

constexpr uint32_t kCycleTypeShift = 20;

// Yields 0 for 1-cycle, 1 for 2-cycle, 2 for copy and 3 for fill mode. The mask keeps the result
// within 0 to 3, so addDrawCall can use it as an index without a check.
uint32_t cycleTypeOf(uint32_t otherModeH) { return (otherModeH >> kCycleTypeShift) & 3; }

// Blender cycles a draw runs: 1 in 1-cycle and 2 in 2-cycle mode, none in copy and fill
// mode, one less without FORCE_BL.
uint32_t blenderCyclesUsed(uint32_t otherModeL, uint32_t otherModeH) {
    const uint32_t cycleType = cycleTypeOf(otherModeH);
    uint32_t cycles = cycleType == 0 ? 1 : (cycleType == 1 ? 2 : 0);
    if ((otherModeL & (1u << 14)) == 0 && cycles > 0) {
        cycles -= 1;
    }
    return cycles;
}

// Bytes rounded up to a multiple of 256.
uint64_t roundUp256(uint64_t bytes) { return (bytes + 255) / 256 * 256; }

}  // namespace

// ---------------------------------------------------------------------------------------
// FramebufferPair

void FramebufferPair::reset() {
    flushReason = 0;
    clearsNextDepth = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    // Only the count drops; the projections vector keeps its old elements and their allocations.
    // addProjection clears a slot when it takes it again, so nothing may read a slot at or beyond
    // projectionCount.
    projectionCount = 0;
    colorNeedsSync = 0;
    depthNeedsSync = 0;
    depthRead = 0;
    depthWrite = 0;
    needsResolve = 0;
    drawCount = 0;
    // Starts at 1 because addDrawCall can only lower it. A pair without draws therefore still
    // counts as fill only.
    fillOnly = 1;
    std::fill(std::begin(drawCountsByCycle), std::end(drawCountsByCycle), 0u);
    std::fill(std::begin(drawCountsByDither), std::end(drawCountsByDither), 0u);
    scissorArea.reset();
    drawColorArea.reset();
    drawDepthArea.reset();
    discards.clear();
    beforeOperations.clear();
    afterOperations.clear();
}

uint32_t FramebufferPair::addProjection(uint32_t transformIndex, uint32_t type) {
    const uint32_t index = projectionCount;
    projectionCount = index + 1;
    if (projections.size() < projectionCount) {
        // Doubling the reserve keeps repeated additions cheap: a count of 5 with room for 4
        // reserves 10. Growth moves the elements, so a Projection reference taken before this call
        // may dangle, while the returned index stays usable.
        if (projections.capacity() < projectionCount) {
            projections.reserve(2 * size_t(projectionCount));
        }
        projections.resize(projectionCount);
    }
    Projection& projection = projections[index];
    projection.clear();
    projection.type = type;
    projection.transformIndex = transformIndex;
    return index;
}

// Compares with the newest projection only. A transform that comes back after a different one does
// not match, which lets a caller keep the draws in their recorded order by adding a new
// projection.
bool FramebufferPair::lastProjectionMatches(uint32_t transformIndex, uint32_t type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection& last = projections[projectionCount - 1];
    return last.transformIndex == transformIndex && last.type == type;
}

void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    // A draw that arrives before any projection gets a default one of type 0. Since that type is
    // not 3, such a draw also clears fillOnly.
    if (projectionCount == 0) {
        addProjection(0, 0);
    }
    Projection& projection = projections[projectionCount - 1];
    ProjectionDrawCall entry;
    entry.drawCall = drawCall;
    projection.addDrawCall(entry);
    // Bits 4 and 5 are the depth compare and depth update flags. They are ORed in, so a single
    // draw using depth is enough to make resolvePairFramebuffers acquire a depth image for the
    // whole pair.
    depthRead |= uint8_t((drawCall.otherModeL >> 4) & 1);
    depthWrite |= uint8_t((drawCall.otherModeL >> 5) & 1);
    const uint32_t cycleType = cycleTypeOf(drawCall.otherModeH);
    // One draw that is not a fill, or that sits in a projection of another type, clears the flag
    // until the next reset; later fills cannot set it again.
    fillOnly = uint8_t(fillOnly != 0 && projection.type == 3 && cycleType == 3);
    drawCount += 1;
    drawCountsByCycle[cycleType] += 1;
    drawCountsByDither[(drawCall.otherModeH >> 6) & 3u] += 1;
}

bool FramebufferPair::avoidsMemoryAlphaBlend() const {
    // Only a pair with exactly one draw can answer false; an empty pair or one with several draws
    // returns here. This is also why looking at drawCalls[0] alone is enough below.
    if (drawCount != 1) {
        return true;
    }
    for (uint32_t p = 0; p < projectionCount; p++) {
        const Projection& projection = projections[p];
        if (projection.type != 3 || projection.drawCount == 0) {
            continue;
        }
        const DrawCall& draw = projection.drawCalls[0].drawCall;
        if (const uint32_t cycles = blenderCyclesUsed(draw.otherModeL, draw.otherModeH); cycles > 0) {
            // The mask keeps three two-bit blender selectors of the first cycle, which must read
            // 3, 2 and 1. The second test is the same pattern shifted right by two bits, where the
            // second cycle's selectors lie, and it counts only when two blender cycles run.
            if ((draw.otherModeL & 0x0CCC0000) == 0x0C840000) {
                return false;
            }
            if (cycles == 2 && (draw.otherModeL & 0x03330000) == 0x03210000) {
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// ScratchTexturePool

ScratchTexture* ScratchTexturePool::get(rhi::RenderDevice* device, uint32_t kind, uint32_t width, uint32_t height,
                                        bool usesHDR) {
    // Both sizes are rounded before the search, so requests that round to the same size can share
    // an entry. The match is exact: a larger free texture is not handed out for a smaller request.
    const uint32_t roundedWidth = roundedSize(width);
    const uint32_t roundedHeight = roundedSize(height);
    for (auto& [id, entry] : entries) {
        if (entry->inUse == 0 && entry->kind == kind && entry->width == roundedWidth &&
            entry->height == roundedHeight) {
            // The entry stays reserved until release or resetUsage clears this mark. Without it, a
            // second request of the same kind and size would receive a texture whose contents are
            // still needed.
            entry->inUse = 1;
            return entry.get();
        }
    }

    auto entry = std::make_unique<ScratchTexture>();
    entry->id = nextId++;
    entry->kind = kind;
    entry->width = roundedWidth;
    entry->height = roundedHeight;
    entry->inUse = 1;
    const uint32_t flags = rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS;
    const rhi::RenderFormat format =
        kind != 0 ? rhi::RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(usesHDR);
    entry->texture =
        device->createTexture(rhi::RenderTextureDesc::Texture2D(roundedWidth, roundedHeight, 1, format, flags));
    entry->byteTexture = device->createTexture(
        rhi::RenderTextureDesc::Texture2D(roundedWidth, roundedHeight, 1, rhi::RenderFormat::R8_UINT, flags));

    makeFramebufferChangesOutputDescriptorSet(entry->writeSet, device);
    rhi::RenderDescriptorSet* write = entry->writeSet.get();
    // One texture fills both the colour and the depth slot, because an entry serves only one of
    // the two uses; its kind has already chosen the format. The read set below mirrors this
    // arrangement with shader-read layouts.
    write->setTexture(entry->writeSet.gOutputChangeColor, entry->texture.get(), rhi::RenderTextureLayout::GENERAL);
    write->setTexture(entry->writeSet.gOutputChangeDepth, entry->texture.get(), rhi::RenderTextureLayout::GENERAL);
    write->setTexture(entry->writeSet.gOutputChangeBoolean, entry->byteTexture.get(),
                      rhi::RenderTextureLayout::GENERAL);
    makeFramebufferChangesDrawDescriptorSet(entry->readSet, device);
    rhi::RenderDescriptorSet* read = entry->readSet.get();
    read->setTexture(entry->readSet.gColor, entry->texture.get(), rhi::RenderTextureLayout::SHADER_READ);
    read->setTexture(entry->readSet.gDepth, entry->texture.get(), rhi::RenderTextureLayout::SHADER_READ);
    read->setTexture(entry->readSet.gBoolean, entry->byteTexture.get(), rhi::RenderTextureLayout::SHADER_READ);

    // The raw pointer is taken before the move empties the local owner. The map holds owning
    // pointers, so the ScratchTexture itself does not move when the map rehashes, and earlier
    // results stay valid.
    ScratchTexture* result = entry.get();
    entries.emplace(result->id, std::move(entry));
    return result;
}

ScratchTexture* ScratchTexturePool::get(CommandWorker* worker, bool depth, uint32_t width, uint32_t height,
                                        bool usesHDR) {
    return get(worker->device, depth ? 1u : 0u, width, height, usesHDR);
}

// Makes every entry available again without destroying a texture. Workload::reset calls it, so an
// entry obtained for one frame must not be used after the workload is reset for the next.
void ScratchTexturePool::resetUsage() {
    for (auto& [id, entry] : entries) {
        entry->inUse = 0;
    }
}

ScratchTexture* ScratchTexturePool::find(uint64_t id) {
    auto it = entries.find(id);
    return it == entries.end() ? nullptr : it->second.get();
}

void ScratchTexturePool::release(uint64_t id) {
    if (ScratchTexture* entry = find(id)) {
        entry->inUse = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Workload

Workload::Workload() { reset(0); }

// Prepares the object for a new frame and also serves the constructor. The lists are emptied but
// the vectors keep their capacity, so a frame of similar size needs few new allocations.
void Workload::reset(uint64_t newFrameIndex) {
    frameIndex = newFrameIndex;
    pairCount = 0;
    closedPairCount = 0;
    drawCallCount = 0;
    gameRate = 0;
    workloadId = 0;
    vertexTestZVertexCount = 0;
    extendedScale = 1.0f;
    messages.clear();
    drawCallGroups.clear();
    pointLights.clear();
    scratchPool.resetUsage();
    rdramSnapshot.clear();
    for (auto& set : gpuSideSets) {
        set.clear();
    }
    // At least one pair exists from here on, even while pairCount is 0, so the access to element 0
    // below is valid on the very first reset.
    if (framebufferPairs.empty()) {
        framebufferPairs.reserve(2);
        framebufferPairs.resize(1);
    }
    framebufferPairs[0].reset();

    positions.clear();
    velocities.clear();
    texcoords.clear();
    texcoordVelocities.clear();
    colors.clear();
    viewProjIndices.clear();
    worldIndices.clear();
    fogIndices.clear();
    lightIndices.clear();
    lightCounts.clear();
    lookAtIndices.clear();
    faceIndices.clear();
    screenModifications.clear();
    clipPositions.clear();
    screenPositions.clear();
    drawConstants.clear();
    materials.clear();
    shaderDescriptions.clear();
    for (auto& list : blendedViewProjLists) {
        list.clear();
    }
    for (auto& list : blendedWorldLists) {
        list.clear();
    }
    rdpTiles.clear();
    interpolatedRDPTiles.clear();
    gpuTiles.clear();
    drawCallTiles.clear();
    fogs.clear();
    lights.clear();
    lookAts.clear();
    interpolatedLookAts.clear();
    loadOperations.clear();
    rawPositions.clear();
    rawTexcoords.clear();
    rawColors.clear();

    // Slot 0 of these lists holds a default, here an identity matrix, so index 0 is valid before
    // anything is recorded and the first appended entry gets index 1. A list emptied with clear
    // instead would leave index 0 out of range.
    viewTransforms.assign(1, identityMatrix());
    projTransforms.assign(1, identityMatrix());
    viewProjTransforms.assign(1, identityMatrix());
    worldTransforms.assign(1, identityMatrix());
    viewports.assign(1, RSPViewport{{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    viewportClipRatios.assign(1, {1, 1, -1, -1});
    viewportOrigins.assign(1, 0);
    matrixGroups.assign(1, MatrixGroup{});
    worldMatrixGroupIndices.assign(1, 0);
    viewProjMatrixGroupIndices.assign(1, 0);
    worldSegmentedAddresses.assign(1, 0);
    worldPhysicalAddresses.assign(1, 0);
    worldFirstVertices.assign(1, 0);

    // The lists start over, so their ranges must too. A begin left from a longer earlier frame
    // would skip the first entries of the new one or even lie past its end.
    uploadRanges.fill(UploadRange{});
    for (uint32_t i = 0; i < kVertexTestZIndices; i++) {
        outputBuffers[i].used = 0;
    }
}

void Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    // A new pair is opened only if the last one is not empty. Otherwise that pair is taken over,
    // so switching images repeatedly without content in between does not leave a trail of empty
    // pairs.
    if (pairCount == 0 || !framebufferPairs[pairCount - 1].isEmpty()) {
        pairCount += 1;
        if (framebufferPairs.size() < pairCount) {
            // Growing the vector moves the pairs, so a FramebufferPair reference held across this
            // call may dangle; keep the index instead.
            if (framebufferPairs.capacity() < pairCount) {
                framebufferPairs.reserve(2 * size_t(pairCount));
            }
            framebufferPairs.resize(pairCount);
        }
    }
    FramebufferPair& pair = framebufferPairs[pairCount - 1];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
}

// Sizes are in vector elements, not bytes, and must agree with the strides in uploadDrawData. An
// unknown list counts as empty. Materials, view-projection and world transforms, GPU tiles, draw
// call tiles and load operations get a range here although uploadDrawData queues no job for them.
uint64_t Workload::uploadListSize(uint32_t list) const {
    switch (list) {
    case kPositions: return positions.size();
    case kVelocities: return velocities.size();
    case kTexcoords: return texcoords.size();
    case kTexcoordVelocities: return texcoordVelocities.size();
    case kColors: return colors.size();
    case kViewProjIndices: return viewProjIndices.size();
    case kWorldIndices: return worldIndices.size();
    case kFogIndices: return fogIndices.size();
    case kLightIndices: return lightIndices.size();
    case kLightCounts: return lightCounts.size();
    case kLookAtIndices: return lookAtIndices.size();
    case kFaceIndices: return faceIndices.size();
    case kScreenModifications: return screenModifications.size();
    case kDrawConstants: return drawConstants.size();
    case kMaterials: return materials.size();
    case kShaderDescriptions: return shaderDescriptions.size();
    case kViewProjTransforms: return viewProjTransforms.size();
    case kWorldTransforms: return worldTransforms.size();
    case kRDPTiles: return rdpTiles.size();
    case kGPUTiles: return gpuTiles.size();
    case kDrawCallTiles: return drawCallTiles.size();
    case kViewports: return viewports.size();
    case kFogs: return fogs.size();
    case kLights: return lights.size();
    case kLookAts: return lookAts.size();
    case kLoadOperations: return loadOperations.size();
    case kRawPositions: return rawPositions.size();
    case kRawTexcoords: return rawTexcoords.size();
    case kRawColors: return rawColors.size();
    default: return 0;
    }
}

void Workload::updateUploadRanges() {
    for (uint32_t i = 0; i < kUploadListCount; i++) {
        // Only the end moves. If 300 entries were marked uploaded and the list now has 420, the
        // range is 300 to 420 and just the 120 new entries are pending.
        uploadRanges[i].end = uploadListSize(i);
    }
}

void Workload::markUploaded() {
    for (UploadRange& range : uploadRanges) {
        // Must follow uploadDrawData: run earlier, it would make each range empty and the new
        // entries would not be included in the jobs.
        range.begin = range.end;
    }
}

void Workload::uploadDrawData(CommandWorker* worker, BufferUploadThread* thread) {
    using namespace rhi::RenderBufferFlag;
    using rhi::RenderFormat;
    const bool raytracing = worker->device->getCapabilities().raytracing;
    uploadJobs.clear();
    auto add = [&](uint32_t list, const void* data, uint64_t stride, uint32_t flags,
                   std::vector<RenderFormat> formats) {
        BufferUploadThread::Upload job;
        // The job stores a raw pointer into the list's storage. Appending to that list while the
        // job is still pending could reallocate it and leave the pointer dangling.
        job.data = data;
        job.begin = uploadRanges[list].begin;
        job.end = uploadRanges[list].end;
        job.stride = stride;
        job.bufferFlags = flags;
        job.formats = std::move(formats);
        job.pair = &buffers[list];
        uploadJobs.push_back(std::move(job));
    };
    const uint32_t formatted = FORMATTED;
    const uint32_t storageFormatted = STORAGE | FORMATTED;
    add(kPositions, positions.data(), 4, formatted, {RenderFormat::R32_FLOAT});
    add(kVelocities, velocities.data(), 4, formatted, {RenderFormat::R32_FLOAT});
    add(kTexcoords, texcoords.data(), 4, formatted, {RenderFormat::R32_FLOAT});
    add(kTexcoordVelocities, texcoordVelocities.data(), 4, formatted, {RenderFormat::R32_FLOAT});
    // Colours are single bytes with two views, so shaders can read the same buffer as unsigned or
    // as signed values.
    add(kColors, colors.data(), 1, storageFormatted, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
    add(kViewProjIndices, viewProjIndices.data(), 2, storageFormatted, {RenderFormat::R16_UINT});
    add(kWorldIndices, worldIndices.data(), 2, storageFormatted, {RenderFormat::R16_UINT});
    add(kFogIndices, fogIndices.data(), 2, storageFormatted, {RenderFormat::R16_UINT});
    add(kLightIndices, lightIndices.data(), 2, storageFormatted, {RenderFormat::R16_UINT});
    add(kLightCounts, lightCounts.data(), 1, storageFormatted, {RenderFormat::R8_UINT});
    add(kLookAtIndices, lookAtIndices.data(), 2, storageFormatted, {RenderFormat::R16_UINT});
    // Face indices also serve as storage, and as acceleration structure input when the device can
    // trace rays. The extra flag is left out elsewhere because it belongs to that capability.
    add(kFaceIndices, faceIndices.data(), 4, INDEX | STORAGE | (raytracing ? ACCELERATION_STRUCTURE_INPUT : 0u), {});
    add(kScreenModifications, screenModifications.data(), 4, formatted, {RenderFormat::R32_UINT});
    add(kDrawConstants, drawConstants.data(), sizeof(interop::RDPParams), STORAGE, {});
    add(kShaderDescriptions, shaderDescriptions.data(), sizeof(ProjectionDrawCall::ShaderDescription), STORAGE, {});
    add(kRDPTiles, rdpTiles.data(), sizeof(interop::RDPTile), STORAGE, {});
    add(kViewports, viewports.data(), sizeof(RSPViewport), STORAGE, {});
    add(kFogs, fogs.data(), sizeof(RSPFog), STORAGE, {});
    add(kLights, lights.data(), sizeof(RSPLight), STORAGE, {});
    add(kLookAts, lookAts.data(), sizeof(RSPLookAt), STORAGE, {});
    add(kRawPositions, rawPositions.data(), 4, VERTEX, {});
    add(kRawTexcoords, rawTexcoords.data(), 4, VERTEX, {});
    add(kRawColors, rawColors.data(), 4, VERTEX, {});
    thread->submit(worker, uploadJobs);
}

void Workload::growOutputBuffers(rhi::RenderDevice* device) {
    using namespace rhi::RenderBufferFlag;
    const uint64_t n = vertexCount();
    const bool raytracing = device->getCapabilities().raytracing;
    auto grow = [&](WorkloadOutputBuffer& output, uint64_t need, uint64_t allocation, uint32_t flags) {
        // A buffer the device refused is asked for again, whatever capacity it was given:
        // judged by its capacity alone the pass would go without it for good.
        if (output.buffer != nullptr && output.capacity >= need) {
            return;
        }
        // With nothing needed and no buffer yet, none is created, which avoids a request for zero
        // bytes.
        if (output.buffer == nullptr && need == 0) {
            return;
        }
        // The capacity follows the buffer: a create the device refused keeps both as they were.
        const uint64_t capacity = roundUp256(allocation);
        output.buffer = device->createBuffer(rhi::RenderBufferDesc::DefaultBuffer(capacity, flags));
        output.capacity = capacity;
        // The old contents are not copied into the new buffer, so the fill count returns to 0 and
        // the results have to be produced again.
        output.used = 0;
    };
    const uint32_t uavStorage = UNORDERED_ACCESS | STORAGE;
    // The second size is 1.5 times the need, as headroom. For 1000 vertices the need is 16000
    // bytes, 24000 are requested and rounding gives 24064, which lasts until the count exceeds
    // 1504.
    grow(outputBuffers[kScreenPositions], 16 * n, 3 * 16 * n / 2, uavStorage | VERTEX);
    grow(outputBuffers[kScreenTexcoords], 8 * n, 3 * 8 * n / 2, uavStorage | VERTEX);
    grow(outputBuffers[kScreenColors], 16 * n, 3 * 16 * n / 2, uavStorage | VERTEX);
    grow(outputBuffers[kWorldPositions], 16 * n, 3 * 16 * n / 2,
         uavStorage | (raytracing ? ACCELERATION_STRUCTURE_INPUT : 0u));
    grow(outputBuffers[kWorldNormals], 16 * n, 3 * 16 * n / 2, uavStorage);
    grow(outputBuffers[kWorldMotion], 16 * n, 3 * 16 * n / 2, uavStorage);
    grow(outputBuffers[kVertexTestZIndices], 4 * uint64_t(vertexTestZVertexCount),
         6 * uint64_t(vertexTestZVertexCount), uavStorage | INDEX);
}

void Workload::clearScreenOutputCounts() {
    // Only the fill counts drop; buffers and capacities stay. Screen and world outputs are cleared
    // by separate methods, so one group can be restarted while the other keeps its results.
    outputBuffers[kScreenPositions].used = 0;
    outputBuffers[kScreenTexcoords].used = 0;
    outputBuffers[kScreenColors].used = 0;
}

void Workload::clearWorldOutputCounts() {
    outputBuffers[kWorldPositions].used = 0;
    outputBuffers[kWorldNormals].used = 0;
    outputBuffers[kWorldMotion].used = 0;
}

bool Workload::resolvePairFramebuffers(uint32_t pairIndex, FramebufferStore& store, PairFramebuffers& out) {
    if (pairIndex >= framebufferPairs.size()) {
        return false;
    }
    const FramebufferPair& pair = framebufferPairs[pairIndex];
    // Without a drawn colour area there is nothing to resolve, and out keeps whatever the caller
    // had in it. It is overwritten only past this point.
    if (pair.drawColorArea.isEmpty()) {
        return false;
    }
    out = PairFramebuffers{};
    // A negative bottom is clamped before the cast, since as an unsigned value it would become a
    // height of billions of rows.
    out.height = uint32_t(std::max(pair.drawColorArea.bottom(true), 0));
    out.colorWidth = pair.colorWidth;
    // With at most one row, the width is cut to the drawn right edge: an image 320 wide drawn up
    // to 64 gives 64. The store is still asked for the full image width, so the record keeps its
    // row size.
    if (out.height <= 1) {
        out.colorWidth = std::min<uint32_t>(pair.colorWidth, uint32_t(std::max(pair.drawColorArea.right(true), 0)));
    }
    out.colorFramebuffer = &store.acquire(pair.colorAddress, pair.colorSiz, pair.colorWidth, out.height);
    if (pair.depthRead != 0 || pair.depthWrite != 0) {
        // An empty depth area leaves depthWidth at 0, which later skips the depth rows. The depth
        // image is acquired all the same, because the draws compare or write depth.
        if (!pair.drawDepthArea.isEmpty()) {
            out.depthWidth = pair.colorWidth;
            if (pair.drawDepthArea.bottom(true) <= 1) {
                out.depthWidth =
                    std::min<uint32_t>(pair.colorWidth, uint32_t(std::max(pair.drawDepthArea.right(true), 0)));
            }
        }
        // Depth uses pixel size 2, two bytes per pixel, with the colour image's width and height.
        // The store's unordered_map keeps references valid on insertion, so colorFramebuffer
        // survives this second acquire.
        out.depthFramebuffer = &store.acquire(pair.depthAddress, 2, pair.colorWidth, out.height);
        out.depthFramebuffer->usedAsDepth = true;
    }
    out.colorTop = pair.drawColorArea.top(false);
    out.colorBottom = pair.drawColorArea.bottom(true);
    if (out.depthWidth != 0) {
        out.depthTop = pair.drawDepthArea.top(false);
        out.depthBottom = pair.drawDepthArea.bottom(true);
    }
    return true;
}

}  // namespace Prism
