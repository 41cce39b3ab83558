/*
 * Collects RSP and RDP state in one working draw call and records finished draws and framebuffer
 * pairs in the current workload. Changed state is tracked as bits in dirtyMask: flush stores the
 * gathered triangles under the old values, then applyDirtyState copies the marked groups and
 * clears the mask, so flushing has to come first. flushFramebufferChanges leaves its operations
 * and discards in pending lists, which closeFramebufferPair moves into the pair it closes. Draw
 * call groups and pairs both rely on the draws having been flushed.
 */
#include "prism/frame/renderer_state.h"

#include "prism/raster/render_params.h"
#include "prism/rdp/rdp.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace Prism {

namespace {

constexpr uint32_t kTileStateBits = (1u << 7) | (1u << 8) | (1u << 9);
constexpr uint32_t kTlutBits = 0xC000;

bool bitSet(uint32_t mask, uint32_t bit) { return (mask & (1u << bit)) != 0; }

void resetDrawCall(DrawCall& drawCall) {
    drawCall = DrawCall{};
    drawCall.minWorldIndex = 0xFFFF;
    drawCall.maxWorldIndex = 0;
    drawCall.rectLeftOrigin = 0x0800;
    drawCall.rectRightOrigin = 0x0800;
    drawCall.scissorLeftOrigin = 0x0800;
    drawCall.scissorRightOrigin = 0x0800;
}

// Texture coordinate scale of a tile shift: none, 2^-k for 1 to 10, 2^(16-k) above.
float shiftScale(uint8_t shift) {
    if (shift == 0) {
        return 1.0f;
    }
    if (shift <= 10) {
        return 1.0f / float(1u << shift);
    }
    return float(1u << (16 - std::min<uint32_t>(shift, 15)));
}

// Texels a tile may sample along one axis: up to its clamp box, limited by its mask.
uint16_t sampleSize(uint8_t mask, uint8_t clampMirror, uint16_t low, uint16_t high) {
    uint32_t size = 0xFFFF;
    // The clamp box counts only when the tile clamps or has no mask to wrap by. Its edges are in
    // quarter texels with the high one inclusive: low 0 and high 124 give (124 - 0 + 4) / 4 = 32
    // texels, and an inverted box gives 1.
    if (mask == 0 || (clampMirror & 2) != 0) {
        int32_t texels = (int32_t(high) - int32_t(low) + 4) / 4;
        size = uint32_t(texels < 2 ? 1 : texels);
    }
    const uint32_t maskSize = mask == 0 ? 0xFFFF : (1u << std::min<uint32_t>(mask, 15));
    return uint16_t(std::min(maskSize, size));
}

// The sampler addressing of a mode for the native sampler index.
uint32_t samplerAddressing(uint32_t mode) { return mode == 0 ? 0 : (mode == 1 ? 1 : 2); }

}  // namespace

RendererState::RendererState(uint8_t* rdram, uint32_t* miInterruptRegister, std::function<void()> checkInterrupts,
                             uint64_t rdramSize)
    : rdram(rdram),
      rdramSize(std::min<uint64_t>(rdramSize, kMappedRDRAMSize)),
      miInterruptRegister(miInterruptRegister),
      checkInterrupts(std::move(checkInterrupts)) {
    ownWorkload = std::make_unique<Workload>();
    workload = ownWorkload.get();
    resetDrawCall(drawCall);
    rsp.reset();
    rsp = std::make_unique<RspState>(this);
    rdp.reset();
    rdp = std::make_unique<RDP>(this);
    rsp->reset();
    rdp->reset();
    // Marks bits 0 to 27 as changed, which covers every bit applyDirtyState tests, so its first
    // call copies the whole state into the draw call.
    dirtyMask = 0x0FFFFFFF;
}

RendererState::~RendererState() {
    rspProcessStage.reset();
    framebufferObjectCache.reset();
    sharedDepthTarget.reset();
    rdp.reset();
    rsp.reset();
}

// Can run again: the helpers bound to a device are destroyed and rebuilt for the new one. Without
// a device the existing helpers stay and sample locations count as unsupported.
void RendererState::setup(const Services& newServices) {
    services = newServices;
    if (services.device != nullptr) {
        rspProcessStage.reset();
        rspProcessStage = std::make_unique<RspProcessStage>(services.device);
        framebufferObjectCache.reset();
        framebufferObjectCache = std::make_unique<FramebufferObjectCache>(services.device);
    }
    // The description the shader library and the raster pipelines are built from: the render
    // targets of the game side draw with those pipelines, so they take the same sample count.
    const bool sampleLocations = services.device != nullptr && services.device->getCapabilities().sampleLocations;
    const rhi::RenderMultisampling multisampling =
        Multisampling(userConfig().msaaSampleCount(), sampleLocations).toRender();
    const uint32_t sampleCount = multisampling.sampleCount;
    renderTargetStore.setMultisampling(multisampling);
    renderTargetStore.setUsesHDR(services.usesHDR);
    switch (sampleCount) {
    case 1: msaaSampleShift = 0; break;
    case 2: msaaSampleShift = 1; break;
    case 4: msaaSampleShift = 2; break;
    case 8: msaaSampleShift = 3; break;
    default: break;
    }
}

const EmulatorConfiguration& RendererState::emulatorConfig() const {
    static const EmulatorConfiguration defaults;
    return services.emulatorConfig != nullptr ? *services.emulatorConfig : defaults;
}

const EnhancementConfiguration& RendererState::enhancementConfig() const {
    static const EnhancementConfiguration defaults;
    return services.enhancementConfig != nullptr ? *services.enhancementConfig : defaults;
}

const RenderUserConfig& RendererState::userConfig() const {
    static const RenderUserConfig defaults;
    return services.userConfig != nullptr ? *services.userConfig : defaults;
}

// Returns null for a range outside RDRAM or when there is no RDRAM, and the caller has to skip its
// command then. Every refusal is counted, but the message is not repeated while
// rangeRefusedThisWalk stays set.
uint8_t* RendererState::rdramRange(uint64_t address, uint64_t length) {
    if (rdram != nullptr && rdramRangeValid(address, length)) {
        return rdram + address;
    }
    refusedRanges++;
    if (!rangeRefusedThisWalk) {
        rangeRefusedThisWalk = true;
        std::fprintf(stderr,
                     "[prism] RDRAM range 0x%08" PRIX64 " + %" PRIu64 " bytes lies outside RDRAM; command skipped\n",
                     address, length);
    }
    return nullptr;
}

bool RendererState::flushIfDirty() {
    if (dirtyMask == 0) {
        return false;
    }
    flush();
    return true;
}

// Stores the gathered triangles as one draw call. With no triangles it returns before touching
// anything, so repeated calls add no empty draws.
void RendererState::flush() {
    if (drawCall.triangleCount == 0) {
        return;
    }
    Workload& w = currentWorkload();
    FramebufferPair& pair = w.currentFramebufferPair();
    drawCall.noN = rsp->noN;
    drawCall.cullBothMask = rsp->cullBothMask;
    drawCall.shadingSmoothMask = rsp->shadingSmoothMask;
    // The mask names state changed since the draw call was last filled; the groups that
    // applyDirtyState copies still hold their old values here.
    drawCall.dirtyFlags = dirtyMask;
    drawCall.callIndex = w.drawCallCount;
    w.drawCallCount += 1;
    pair.addDrawCall(drawCall);

    if (drawCallGroup.key != nullptr) {
        // The first draw of a group fixes where the group starts. This runs after addDrawCall, so
        // the last draw of the last projection is the one just stored: with a drawCount of 5 the
        // group starts at draw 4.
        if (drawCallGroup.count == 0) {
            const Projection& projection = pair.projections[pair.projectionCount - 1];
            drawCallGroup.pairIndex = w.currentFramebufferPairIndex();
            drawCallGroup.projectionIndex = pair.projectionCount - 1;
            drawCallGroup.drawCallIndex = projection.drawCount - 1;
        }
        drawCallGroup.count += 1;
    }

    if (lightingActive == 1) {
        // The lights the draw was lit with join its projection: the directional ones, then
        // the ambient light that follows them.
        Projection& projection = pair.projections[pair.projectionCount - 1];
        const bool point = rsp->pointLighting == 1 && (rsp->geometryMode() & kGeometryPointLighting) != 0;
        // Keeps one slot free, because the ambient light is read at index count. With 2
        // directional lights, slots 0 and 1 are added and slot 2 finishes the list.
        const uint32_t count = std::min<uint32_t>(rsp->lightCount, RspState::kLightSlots - 1);
        for (uint32_t i = 0; i < count; i++) {
            projection.addLight(rsp->lights[i].data(), point);
        }
        projection.finishLights(rsp->lights[count].data());
    }

    // Mode 2 ends the vertex Z test and mode 1 starts it, and neither of those draws is counted.
    // Draws of other modes in between add three vertices per triangle, so 10 triangles add 30.
    const uint8_t mode = drawCall.vertexTestZMode;
    if (mode == 2) {
        vertexTestZActive = 0;
    } else if (mode == 1) {
        vertexTestZActive = 1;
    } else if (vertexTestZActive == 1) {
        w.vertexTestZVertexCount += 3 * drawCall.triangleCount;
    }

    // Clears what belongs to the stored draw alone. The copied state stays, because
    // applyDirtyState writes just the groups that change and the next draw relies on the rest.
    drawCall.triangleCount = 0;
    drawCall.minWorldIndex = 0xFFFF;
    drawCall.maxWorldIndex = 0;
    drawCall.dsdx = 0;
    drawCall.dtdy = 0;
    drawCall.loadOpStart = 0;
    drawCall.loadOpCount = 0;
    drawCall.widened = 0;
    drawCall.screenCopy = 0;
}

// Overwrites the working draw call in place, so triangles still waiting in it would be stored with
// the new state.
void RendererState::applyDirtyState() {
    Workload& w = currentWorkload();
    DrawCall& d = drawCall;
    const bool copyWithGPU = emulatorConfig().copyWithGPU;
    const uint32_t mask = dirtyMask;

    // Combiner and other mode are copied ahead of the tile step further down, which reads them
    // from the draw call and would otherwise pick tiles by the previous values.
    if (bitSet(mask, 7)) {
        d.combine0 = rdp->combineStack.top().word0;
        d.combine1 = rdp->combineStack.top().word1;
    }
    if (bitSet(mask, 9)) {
        d.otherModeL = rdp->otherMode.L;
        d.otherModeH = rdp->otherMode.H;
    }
    if (bitSet(mask, 11)) {
        d.geometryMode = rsp->geometryMode();
    }
    if (bitSet(mask, 12)) {
        const float4& prim = rdp->primColorStack.top();
        const float4& lod = rdp->primLod[size_t(rdp->primColorStack.depth - 1)];
        std::copy(&prim.x, &prim.x + 4, d.primColor);
        d.primLodFrac = lod.x;
        d.primLodMin = lod.y;
    }
    if (bitSet(mask, 22)) {
        d.primDepthZ = rdp->primDepthStack.top().x;
        d.primDepthDz = rdp->primDepthStack.top().y;
    }
    if (bitSet(mask, 13)) {
        const float4& c = rdp->envColorStack.top();
        std::copy(&c.x, &c.x + 4, d.envColor);
    }
    if (bitSet(mask, 14)) {
        const float4& c = rdp->fogColorStack.top();
        std::copy(&c.x, &c.x + 4, d.fogColor);
    }
    if (bitSet(mask, 15)) {
        d.fillColor = rdp->fillColorStack.top();
    }
    if (bitSet(mask, 16)) {
        const float4& c = rdp->blendColorStack.top();
        std::copy(&c.x, &c.x + 4, d.blendColor);
    }
    if (bitSet(mask, 23)) {
        std::copy(rdp->convert.begin(), rdp->convert.end(), d.convertK);
    }
    if (bitSet(mask, 24)) {
        std::copy(&rdp->keyCenter.x, &rdp->keyCenter.x + 3, d.keyCenter);
        std::copy(&rdp->keyScale.x, &rdp->keyScale.x + 3, d.keyScale);
        std::copy(&rdp->keyWidth.x, &rdp->keyWidth.x + 3, d.keyWidth);
    }
    if (bitSet(mask, 5)) {
        const RDP::ScissorEntry& scissor = rdp->scissorStack.top();
        d.scissor = scissor.rect;
        d.scissorMode = scissor.mode;
        d.scissorLeftOrigin = scissor.leftOrigin;
        d.scissorRightOrigin = scissor.rightOrigin;
    }
    if ((mask & kTileStateBits) != 0) {
        deriveDrawCallTiles(w, copyWithGPU);
        const uint64_t loads = w.loadOperations.size();
        // The mark remembers how many load operations were already claimed. If it is 4 and 7 now
        // exist, the draw gets count 3 and start 4; if two more arrive before the flush, the count
        // grows to 5 and the start stays 4.
        uint64_t& mark = w.uploadRanges[Workload::kLoadOperations].end;
        d.loadOpCount += uint32_t(loads - mark);
        d.loadOpStart = uint32_t(loads) - d.loadOpCount;
        mark = loads;
    }
    if (bitSet(mask, 18)) {
        lightingActive = rsp->lightCount > 0 ? 1 : 0;
    }
    if (bitSet(mask, 25)) {
        d.objectRenderMode = rsp->objectRenderMode;
    }
    if (bitSet(mask, 26)) {
        d.vertexTestZMode = rsp->vertexTestZMode;
        d.vertexTestZIndex = rsp->vertexTestZIndex;
    }
    if (bitSet(mask, 27)) {
        d.extendedFlags = rdp->extendedFlags;
    }
    dirtyMask = 0;
}

// Appends one entry per tile the draw can sample to drawCallTiles and rdpTiles, which have to keep
// equal lengths since tileStart indexes both. Deriving again before a flush appends new entries
// and moves tileStart past the old ones.
void RendererState::deriveDrawCallTiles(Workload& w, bool copyWithGPU) {
    DrawCall& d = drawCall;
    const uint64_t otherMode = (uint64_t(d.otherModeH) << 32) | d.otherModeL;
    uint32_t count = 0;
    // With this bit set the number of texture levels decides. Otherwise the combiner does: texture
    // 1 alone still gives 2, because its tile is the second entry, and using neither gives 0.
    if ((d.otherModeH & (1u << 16)) != 0) {
        count = d.textureLevels;
    } else {
        const CombineWords words{d.combine0, d.combine1};
        const bool uses0 = combinerUsesTexture(words, otherMode, 0, false);
        const bool uses1 = combinerUsesTexture(words, otherMode, 1, false);
        count = (uses0 || uses1) ? 1 + (uses1 ? 1 : 0) : 0;
    }
    d.tileCount = count;
    if (count == 0) {
        return;
    }

    d.tileStart = uint32_t(w.drawCallTiles.size());
    // New entries are all zero.
    interop::RDPTile zeroTile;
    zeroTile.shifts = 0.0f;
    zeroTile.shiftt = 0.0f;
    w.drawCallTiles.resize(size_t(d.tileStart) + count);
    w.rdpTiles.resize(size_t(d.tileStart) + count, zeroTile);
    const uint32_t rdpOtherModeH = rdp->otherMode.H;
    const bool tlut = (rdpOtherModeH & kTlutBits) != 0;

    for (uint32_t i = 0; i < count; i++) {
        const uint32_t tileIndex = (d.textureTile + i) % 8;
        const RDPTile& t = rdp->tiles[tileIndex];
        DrawCallTile& r = w.drawCallTiles[d.tileStart + i];
        interop::RDPTile& g = w.rdpTiles[d.tileStart + i];
        // A tile with no line length is marked invalid but keeps its slot, so the entries after it
        // do not shift.
        if (t.line == 0) {
            r.valid = 0;
            continue;
        }
        const uint32_t siz = t.siz & 3;
        const bool rgba32 = t.fmt == 0 && siz == 3;
        r.valid = 1;
        r.tile = t;
        r.reinterpret = 0;
        r.reinterpretSiz = 0;
        r.reinterpretFmt = 0;
        r.tlutType = rdpOtherModeH & kTlutBits;
        r.minTexcoordS = INT32_MAX;
        r.minTexcoordT = INT32_MAX;
        r.maxTexcoordS = INT32_MIN;
        r.maxTexcoordT = INT32_MIN;
        r.lineWidth = uint16_t(uint32_t(t.line) << ((rgba32 ? 5 : 4) - siz));
        r.sampleWidth = sampleSize(t.masks, t.cms, t.uls, t.lrs);
        r.sampleHeight = sampleSize(t.maskt, t.cmt, t.ult, t.lrt);

        r.exceedsTmem = tileExceedsTmem(t, r.sampleWidth, r.sampleHeight, r.tlutType) ? 1 : 0;
        const uint32_t rowBytes = (uint32_t(r.sampleWidth) << std::min<uint32_t>(siz, 2)) >> 1;

        g.fmt = t.fmt;
        g.siz = siz;
        g.stride = uint32_t(t.line) * 8;
        g.address = uint32_t(t.tmem) * 8;
        g.palette = t.palette;
        g.masks = t.masks == 0 ? 0 : (1u << std::min<uint32_t>(t.masks, 15));
        g.maskt = t.maskt == 0 ? 0 : (1u << std::min<uint32_t>(t.maskt, 15));
        g.shifts = shiftScale(t.shifts);
        g.shiftt = shiftScale(t.shiftt);
        g.uls = float(t.uls);
        g.ult = float(t.ult);
        // Without a mask there is no size to wrap by, so the clamp bit is added here; r.tile keeps
        // the mode as it was set.
        const uint32_t sMode = t.cms | (t.masks == 0 ? 2u : 0u);
        const uint32_t tMode = t.cmt | (t.maskt == 0 ? 2u : 0u);
        g.cms = sMode;
        g.cmt = tMode;
        if (d.textureOn != 0) {
            g.lrs = float(t.lrs);
            g.lrt = float(t.lrt);
        } else {
            g.lrs = g.uls;
            g.lrt = g.ult;
            g.cms |= 2;
            g.cmt |= 2;
        }

        // Whether the clamp box spans exactly the mask, so the GPU's own sampler can wrap.
        bool exact = true;
        if (t.masks != 0 && (t.cms & 2) != 0) {
            exact = uint16_t(((t.lrs + 4) >> 2) - (t.uls >> 2)) == uint16_t(1u << std::min<uint32_t>(t.masks, 15));
        }
        if (t.maskt != 0 && (t.cmt & 2) != 0) {
            exact = exact &&
                    uint16_t(((t.lrt + 4) >> 2) - (t.ult >> 2)) == uint16_t(1u << std::min<uint32_t>(t.maskt, 15));
        }

        // Palettes and one half of each 32-bit texel occupy upper TMEM, so the start is taken
        // within the lower 256 words for these textures.
        uint32_t start = (tlut || rgba32) ? (t.tmem & 0xFFu) : t.tmem;
        const uint32_t limit = rgba32 ? 256 : 512;
        uint32_t end = start + ((rowBytes + (uint32_t(r.sampleHeight) - 1) * t.line * 8) >> 3);
        // A range running past the limit wraps around in TMEM, so the search covers everything
        // from 0 to the limit.
        if (end > limit) {
            start = 0;
        }
        end = std::min(end, limit);
        const TileCopySource copy =
            framebufferStore.findTileCopySource(start, end, r.lineWidth, uint8_t(siz), t.fmt, tlut, t.palette);
        r.syncRequired = copy.readsDrawnFramebuffer ? 1 : 0;
        if (copy.width != 0 && copyWithGPU) {
            r.usesTileCopy = 1;
            r.textureId = copy.tileId;
            r.tileCopyWidth = uint16_t(copy.width);
            r.tileCopyHeight = uint16_t(copy.height);
            r.reinterpret = (tlut || copy.needsReinterpret) ? 1 : 0;
            r.reinterpretSiz = copy.siz;
            r.reinterpretFmt = copy.fmt;
            g.nativeSampler = 0;
        } else {
            r.usesTileCopy = 0;
            r.textureId = rdp->tileTextureHashes[tileIndex];
            // Without a GPU copy the pair is marked for a resolve, which later makes
            // closeFramebufferPair clear the store's drawn flags.
            if (r.syncRequired != 0) {
                w.currentFramebufferPair().needsResolve = 1;
            }
            // Index 0 stands for no native sampler. The others run from 1 to 9: wrap in S and
            // mirror in T give 1 + 0 + 1 = 2, clamp in both gives 1 + 6 + 2 = 9.
            g.nativeSampler = exact ? 1 + 3 * samplerAddressing(sMode) + samplerAddressing(tMode) : 0;
        }
    }
}

// Completes the current pair and records its writes in the framebuffer store. A second call
// without a new pair returns at once. Triangles still gathered are not flushed here, so flush has
// to run before.
void RendererState::closeFramebufferPair(uint32_t reason) {
    Workload& w = currentWorkload();
    if (w.closedPairCount >= w.pairCount) {
        return;
    }
    const uint32_t pairIndex = w.currentFramebufferPairIndex();
    FramebufferPair& pair = w.framebufferPairs[pairIndex];
    pair.flushReason = reason;
    // Clearing the pending lists after the handover keeps the next pair from receiving the same
    // operations and discards again.
    pair.beforeOperations.insert(pair.beforeOperations.end(), pendingFramebufferOperations.begin(),
                                 pendingFramebufferOperations.end());
    pendingFramebufferOperations.clear();
    pair.discards.insert(pair.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingDiscards.clear();

    if (!pair.drawColorArea.isEmpty()) {
        const uint32_t height = uint32_t(std::max(pair.drawColorArea.bottom(true), 0));
        uint32_t drawnWidth = pair.colorWidth;
        // An area of one row is narrowed to its drawn right edge, while a taller one counts as the
        // full image width. One row ending at 100 in an image 320 wide records 100.
        if (height <= 1) {
            drawnWidth = std::min<uint32_t>(drawnWidth, uint32_t(std::max(pair.drawColorArea.right(true), 0)));
        }
        Framebuffer& color = framebufferStore.acquire(pair.colorAddress, pair.colorSiz, pair.colorWidth, height);
        // The flags are read before clearChangeFlags wipes them; the other way round a changed
        // width, size or overlap would go unnoticed.
        pair.colorNeedsSync = (color.widthChanged || color.sizChanged || color.overlapped) ? 1 : 0;
        color.clearChangeFlags();
        color.addDitherCounts({pair.drawCountsByDither[0], pair.drawCountsByDither[1], pair.drawCountsByDither[2],
                               pair.drawCountsByDither[3]});

        Framebuffer* depth = nullptr;
        uint32_t depthDrawnWidth = 0;
        if (pair.depthRead != 0 || pair.depthWrite != 0) {
            // The drawn width stays 0 when no depth area was drawn; the depth image is still
            // acquired, but no write is recorded for it.
            if (!pair.drawDepthArea.isNull()) {
                depthDrawnWidth = pair.colorWidth;
                if (height <= 1) {
                    depthDrawnWidth = std::min<uint32_t>(depthDrawnWidth,
                                                         uint32_t(std::max(pair.drawDepthArea.right(true), 0)));
                }
            }
            depth = &framebufferStore.acquire(pair.depthAddress, 2, pair.colorWidth, height);
            pair.depthNeedsSync = (depth->widthChanged || depth->sizChanged || depth->overlapped) ? 1 : 0;
            depth->clearChangeFlags();
            if (pairIndex > 0) {
                FramebufferPair& previous = w.framebufferPairs[pairIndex - 1];
                // A pair that only filled the address now used for depth cleared the depth image
                // through the color image, so it is marked as such.
                if (previous.fillOnly == 1 && previous.colorAddress == pair.depthAddress && previous.colorSiz == 2) {
                    previous.clearsNextDepth |= 1;
                }
            }
        }
        if (pair.colorNeedsSync != 0 || pair.depthNeedsSync != 0) {
            pair.needsResolve = 1;
        }
        const uint64_t modifierId = framebufferStore.nextSequence();
        framebufferStore.recordPairDraw(color, pair.colorFmt, drawnWidth, modifierId);
        if (depth != nullptr && pair.depthWrite != 0 && depthDrawnWidth != 0) {
            framebufferStore.recordPairDraw(*depth, Framebuffer::kDepthFormat, depthDrawnWidth, modifierId);
        }
        // Comes after the pair's writes are recorded, so the clearing takes them into account.
        if (pair.needsResolve != 0) {
            framebufferStore.clearDrawnFlags();
        }
    }

    pair.displayListAddress = currentDisplayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImage.changed = 1;
    rdp->depthImage.changed = 1;
    w.closedPairCount += 1;
}

// Turns changed RDRAM bytes of known framebuffers into operations, at most once each time
// framebufferChangesPending is raised.
void RendererState::flushFramebufferChanges() {
    if (framebufferChangesPending != 1) {
        return;
    }
    Workload& w = currentWorkload();
    // The workload thread starts a framebuffer's target from these bytes when it has no
    // rows of its own for it (its targets were dropped, or grew).
    framebufferStore.snapshotFramebuffers(w.rdramSnapshot, rdram, w.currentFramebufferPairIndex());
    framebufferStore.collectChangedFramebuffers(rdram, changedFramebuffers, true);
    if (!changedFramebuffers.empty() && services.gameWorker != nullptr) {
        CommandWorkerScope scope(services.gameWorker);
        framebufferStore.checkRAMChanges(services.gameWorker, changedFramebuffers.data(),
                                         uint32_t(changedFramebuffers.size()), w.scratchPool, rdram, true,
                                         pendingFramebufferOperations, pendingDiscards, services.shaderLibrary);
    }
    // The store acts on the discards now, while the list stays filled for the pair. A close would
    // empty the list, so it must not come in between.
    framebufferStore.discard(pendingDiscards);
    framebufferChangesPending = 0;
}

uint64_t RendererState::popReturnAddress() {
    if (displayListStack.empty()) {
        return 0;
    }
    const uint64_t position = displayListStack.back();
    displayListStack.pop_back();
    return position;
}

void RendererState::beginDrawCallGroup(const void* key) {
    if (key == drawCallGroup.key) {
        return;
    }
    // Flushed before the key changes, so triangles gathered so far count for the old group or for
    // none.
    flush();
    drawCallGroup.count = 0;
    drawCallGroup.key = key;
}

void RendererState::endDrawCallGroup() {
    if (drawCallGroup.key == nullptr) {
        return;
    }
    // The key is still set during this flush, so the last triangles count as a draw of the group.
    // A group that drew nothing is not recorded.
    flush();
    if (drawCallGroup.count > 0) {
        currentWorkload().drawCallGroups.push_back(drawCallGroup);
    }
    drawCallGroup.key = nullptr;
}

// The pending bit is set before the callback, so the check can find it. Both the register and the
// callback are optional.
void RendererState::raiseDPInterrupt() {
    if (miInterruptRegister != nullptr) {
        *miInterruptRegister |= 0x20;
    }
    if (checkInterrupts) {
        checkInterrupts();
    }
}

void RendererState::raiseSPInterrupt() {
    if (miInterruptRegister != nullptr) {
        *miInterruptRegister |= 0x01;
    }
    if (checkInterrupts) {
        checkInterrupts();
    }
}

// The arguments are in quarter units: 6 is stored as 1.5 and -2 as -0.5.
void RendererState::setTexcoordInterpolationParams(int16_t a, int16_t b) {
    texcoordInterpolationParams[0] = float(a) * 0.25f;
    texcoordInterpolationParams[1] = float(b) * 0.25f;
    std::fill(std::begin(texcoordInterpolationPadding), std::end(texcoordInterpolationPadding), uint8_t(0));
}

// Takes a bit number and not a mask. Bits without a case, 22 to 25 among them, give the default
// text.
const char* drawAttributeName(uint32_t bit) {
    switch (bit) {
    case 0: return "Zero";
    case 1: return "UID";
    case 2: return "Tris";
    case 5: return "Scissor";
    case 7: return "Combine";
    case 8: return "Texture";
    case 9: return "OtherMode";
    case 11: return "GeometryMode";
    case 12: return "PrimColor";
    case 13: return "EnvColor";
    case 14: return "FogColor";
    case 15: return "FillColor";
    case 16: return "BlendColor";
    case 18: return "Lights";
    case 26: return "Extended";
    default: return "Unknown";
    }
}

// Takes a code such as closeFramebufferPair stores in flushReason; 0 and codes above 5 get the
// default text.
const char* RendererState::flushReasonText(uint32_t reason) {
    switch (reason) {
    case 1: return "The next framebuffer pair samples from this color image.";
    case 2: return "The next framebuffer pair samples from this depth image.";
    case 3: return "The color image was changed.";
    case 4: return "The depth image was changed.";
    case 5: return "All display lists were processed.";
    default: return "No valid reason provided.";
    }
}

}  // namespace Prism
