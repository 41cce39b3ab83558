// The framebuffer renderer's frame: texture-cache state, dummy targets, the uploads of the
// per-entry records and frame constants, the descriptor sets and the recording of passes.
#include "prism/fbrender/framebuffer_renderer.h"

#include "prism/framebuffers/framebuffer_store.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/textures/texture.h"
#include "prism/textures/texture_cache.h"

#include <algorithm>

namespace Prism {

namespace {

// A draw counts as decal when both bits are set: 0xC00 matches, while 0x400 or 0x800 alone does
// not. recordEntryGroup therefore compares the masked value with the whole constant instead of
// testing it for non-zero.
constexpr uint32_t kOtherModeZModeDecal = 0xC00;  // both Z-mode bits: Z mode 3
// Bit 5 is 0x20, so an other-mode low word of 0x030 has it set and 0x010 does not. A draw with
// this bit needs the depth target back in its writable layout.
constexpr uint32_t kOtherModeZUpdate = 1u << 5;
// Holds one element of the largest record a raster list binds.
constexpr uint64_t kPlaceholderBufferSize = 1024;

}  // namespace

// Makes what lasts for the renderer's whole life. The dummy and empty textures wait for
// resetFrame, and the texture arrays for the first updateDescriptorSets, so none of them exist
// until a frame has been set up.
FramebufferRenderer::FramebufferRenderer(CommandWorker* worker, const ShaderLibrary* library)
    : shaderLibrary(library) {
    frameParams.frameCount = 0;
    frameParams.viewUbershaders = 0;
    frameParams.ditherNoiseStrength = 1.0f;
    uploadThread = std::make_unique<BufferUploadThread>(worker->device);
    makeRasterDescriptorSet(rasterDescriptorSet, library->linearSamplers, library->nearestSamplers,
                            worker->device->getCapabilities().raytracing, worker->device);
    // The array length that the ubershader's pipeline layout was built with. It bounds the slots
    // written into the arrays and decides when bindDrawTextures has to split the draws into
    // texture groups.
    textureArrayLimit = RasterUbershader::textureArraySize(worker->device);
    // Bound by updateDescriptorSets for a storage buffer that does not exist yet. It may itself be
    // null if the device refused it, in which case those descriptors are left unwritten.
    placeholderBuffer = worker->device->createBuffer(
        rhi::RenderBufferDesc::DefaultBuffer(kPlaceholderBufferSize, rhi::RenderBufferFlag::STORAGE));
}

FramebufferRenderer::~FramebufferRenderer() {
    releaseDummyTargets();
    entries.clear();
    passes.clear();
    vertexTestZDescriptorSet.reset();
    textureDescriptorSet.reset();
    tmemDescriptorSet.reset();
    emptyImageTexture.reset();
    emptyTMEMTexture.reset();
    rasterDescriptorSet.destroy();
    placeholderBuffer.reset();
    renderIndicesBuffers = BufferPair();
    frameParamsBuffers = BufferPair();
    uploadThread.reset();
}

// Drops the dummies so that the next resetFrame makes them again, which is how a new sample count
// reaches them. The views go before the textures they were made from.
void FramebufferRenderer::releaseDummyTargets() {
    dummyColorView.reset();
    dummyDepthView.reset();
    dummyColorTexture.reset();
    dummyDepthTexture.reset();
}

// Takes a private copy of the cache's slot tables inside the inspect callback, so the rest of the
// frame works from one consistent state. The texture pointers are borrowed, not owned. Call it
// before bindDrawTextures: it sets the free slots and the slot count which that method consumes,
// and it empties the tile copies gathered for the frame before.
void FramebufferRenderer::copyTextureCacheState(TextureCache* textureCache) {
    textureCache->inspect([this](const TextureMap& map, const ReplacementMap&) {
        textureVersions = map.versions;
        textures.resize(map.textures.size());
        for (size_t i = 0; i < map.textures.size(); i++) {
            textures[i] = map.textures[i].get();
        }
        // The replacement and version lists may differ in length from the texture list. They are
        // brought to the same length, padded with null and 0, so that one slot number indexes them
        // all.
        replacementTextures = map.replacementTextures;
        replacementTextures.resize(textures.size(), nullptr);
        textureVersions.resize(textures.size(), 0);
        // bindTile takes slots for tile copies out of this copied list, so the cache's own free
        // list is not touched. A slot lent to a tile copy is lent for this frame only.
        freeTextureIndices = map.freeSlots;
        textureCount = uint32_t(textures.size());
        textureChangeCount = uint32_t(map.changeCounter);
        replacementsEnabled = map.replacementMapEnabled != 0;
    });
    tileCopyBindings.clear();
    sampledBarriers.clear();
}

// Empties the per-frame lists and makes the missing dummy and empty textures. `passes` keeps its
// elements and only the count goes back to 0, so code that walks the passes must stop at
// passCount. The tile copy lists are not cleared here but in copyTextureCacheState.
void FramebufferRenderer::resetFrame(CommandWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                                     const rhi::RenderMultisampling& multisampling) {
    entries.clear();
    renderIndices.clear();
    textureGroups.clear();
    entryTextureGroups.clear();
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    passCount = 0;

    const auto makeDummy = [&](rhi::RenderFormat format, uint32_t flags, const char* name,
                               std::unique_ptr<rhi::RenderTexture>& texture,
                               std::unique_ptr<rhi::RenderTextureView>& view) {
        rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::Texture2D(4, 4, 1, format, flags);
        desc.multisampling = multisampling;
        // Both are made before either is kept: a create the device refused leaves neither.
        std::unique_ptr<rhi::RenderTexture> made = worker->device->createTexture(desc);
        // The pointer stays null, so the next resetFrame tries again, and recordUploads skips the
        // layout change of a dummy that is missing.
        if (made == nullptr) {
            return;
        }
        made->setName(name);
        rhi::RenderTextureViewDesc viewDesc;
        viewDesc.format = format;
        viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;
        view = made->createTextureView(viewDesc);
        texture = std::move(made);
    };
    // A dummy that exists is kept as it is, even when `multisampling` differs from the value it
    // was made with. releaseDummyTargets has to run first for the new sample count to take effect.
    if (dummyColorTexture == nullptr) {
        makeDummy(shaderLibrary->colorFormat(), rhi::RenderTextureFlag::RENDER_TARGET,
                  "Framebuffer Renderer Color Dummy", dummyColorTexture, dummyColorView);
        // A new texture has not been moved to a readable layout yet. Clearing the flag makes
        // recordUploads record that barrier once, before any pass.
        dummyColorReady = false;
    }
    if (dummyDepthTexture == nullptr) {
        makeDummy(ShaderLibrary::kDepthFormat, rhi::RenderTextureFlag::DEPTH_TARGET,
                  "Framebuffer Renderer Depth Dummy", dummyDepthTexture, dummyDepthView);
        dummyDepthReady = false;
    }
    // The two empty textures share one ready flag, so they are made together: if either is
    // missing, both are replaced and both get their barrier again.
    if (emptyImageTexture == nullptr || emptyTMEMTexture == nullptr) {
        emptyImageTexture = worker->device->createTexture(
            rhi::RenderTextureDesc::Texture2D(1, 1, 1, rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::NONE));
        rhi::RenderTextureDesc tmemDesc;
        tmemDesc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 1;
        tmemDesc.height = 1;
        tmemDesc.depth = 1;
        tmemDesc.mipLevels = 1;
        tmemDesc.arraySize = 1;
        tmemDesc.format = rhi::RenderFormat::R8_UINT;
        emptyTMEMTexture = worker->device->createTexture(tmemDesc);
        emptyTexturesReady = false;
    }
}

// Completes the GPU record of one tile with the scale, size, flags and array slot of its texture,
// taken from a tile copy or from the texture cache. On an early return both `gpu` and `slot` keep
// their values, so the caller's kNoTextureGroup in `slot` goes on meaning that the tile has no
// texture.
void FramebufferRenderer::bindTile(const DrawCallTile& tile, interop::GPUTile& gpu,
                                   const FramebufferStore* framebufferStore, TextureCache* textureCache,
                                   uint64_t frameNumber, uint32_t& slot) {
    if (tile.valid == 0) {
        return;
    }
    if (tile.usesTileCopy != 0) {
        if (framebufferStore == nullptr) {
            return;
        }
        const auto found = framebufferStore->tileCopies.find(tile.textureId);
        if (found == framebufferStore->tileCopies.end() || found->second.texture == nullptr) {
            return;
        }
        const TileCopy& copy = found->second;
        const float texW = float(copy.textureWidth);
        const float texH = float(copy.textureHeight);
        // Texels map onto the drawn copy, not onto the texture's padding to 32.
        const float copyW = float(copy.width != 0 ? copy.width : copy.textureWidth);
        const float copyH = float(copy.height != 0 ? copy.height : copy.textureHeight);
        // The scale is drawn texels per tile texel. A copy 80 texels wide in a texture padded to
        // 96, read by a tile 40 wide, gives 80 / 40 = 2, while textureDimensions below still
        // reports 96. A zero tile size gives scale 1 instead of a division by zero.
        const float w = float(tile.tileCopyWidth != 0 ? tile.tileCopyWidth : tile.sampleWidth);
        const float h = float(tile.tileCopyHeight != 0 ? tile.tileCopyHeight : tile.sampleHeight);
        gpu.tcScale[0] = w > 0.0f ? copyW / w : 1.0f;
        gpu.tcScale[1] = h > 0.0f ? copyH / h : 1.0f;
        // The tile's upper-left corner follows the texture scale only on the axes where the copy
        // asks for it; on the others it stays in unscaled texels.
        gpu.ulScale[0] = copy.ulScaleS != 0 ? gpu.tcScale[0] : 1.0f;
        gpu.ulScale[1] = copy.ulScaleT != 0 ? gpu.tcScale[1] : 1.0f;
        gpu.texelShift[0] = copy.texelShift[0];
        gpu.texelShift[1] = copy.texelShift[1];
        gpu.texelMask[0] = copy.texelMask[0];
        gpu.texelMask[1] = copy.texelMask[1];
        uint32_t index;
        // Slots the cache has free are used first, then new ones past its last slot. With 100
        // cache slots and none free, the first copy gets slot 100 and textureCount becomes 101, so
        // the arrays are sized for it later. Each bound tile takes a slot of its own, even when
        // two tiles read the same copy.
        if (!freeTextureIndices.empty()) {
            index = freeTextureIndices.back();
            freeTextureIndices.pop_back();
        } else {
            index = textureCount++;
        }
        // The binding is written into the arrays by updateDescriptorSets, and the barrier is
        // recorded by recordUploads, so the copy is readable by shaders before the passes draw
        // with it.
        tileCopyBindings.push_back({copy.texture.get(), index, nullptr});
        sampledBarriers.push_back({copy.texture.get(), rhi::RenderTextureLayout::SHADER_READ});
        gpu.textureIndex = index;
        gpu.textureDimensions[0] = texW;
        gpu.textureDimensions[1] = texH;
        gpu.textureDimensions[2] = 1.0f;
        // The low five flag bits are replaced as a whole: 7 without a palette and 6 with one, so
        // bit 0 is clear exactly when the tile has a palette type.
        const uint32_t palette = tile.tlutType != 0 ? 1u : 0u;
        gpu.flags = (gpu.flags & ~0x1Fu) | (7u ^ palette);
    } else {
        uint32_t index = 0;
        float scale[2] = {1.0f, 1.0f};
        float dimensions[3] = {0.0f, 0.0f, 1.0f};
        bool hasReplacement = false, hasMipmaps = false, shiftHalf = false;
        // With no cache, or when useTexture returns false, the tile falls back to slot 0 at scale
        // 1 with the optional flags off. The values are set again because the failed call was
        // given them to write to.
        if (textureCache == nullptr ||
            !textureCache->useTexture(tile.textureId, frameNumber, index, scale, dimensions, hasReplacement,
                                      hasMipmaps, shiftHalf)) {
            index = 0;
            scale[0] = scale[1] = 1.0f;
            hasReplacement = hasMipmaps = shiftHalf = false;
        }
        gpu.tcScale[0] = gpu.ulScale[0] = scale[0];
        gpu.tcScale[1] = gpu.ulScale[1] = scale[1];
        gpu.textureDimensions[0] = dimensions[0];
        gpu.textureDimensions[1] = dimensions[1];
        gpu.textureDimensions[2] = dimensions[2];
        gpu.texelShift[0] = gpu.texelShift[1] = 0;
        gpu.texelMask[0] = gpu.texelMask[1] = 0xFFFFFFFFu;
        gpu.textureIndex = index;
        // Bits 0 to 5 are built afresh. A replacement suppresses the bit for textures that exceed
        // TMEM, so a replacement with mipmaps gives 0x02 | 0x10 = 0x12 whether or not the original
        // tile was too large.
        uint32_t flags = gpu.flags & ~0x3Fu;
        flags |= hasReplacement ? (1u << 1) : 0u;
        flags |= (!hasReplacement && tile.exceedsTmem != 0) ? (1u << 3) : 0u;
        flags |= hasMipmaps ? (1u << 4) : 0u;
        flags |= shiftHalf ? (1u << 5) : 0u;
        gpu.flags = flags;
    }
    // Handed out separately because groupDrawTextures may later overwrite textureIndex with a
    // position inside a group. The plain slot is still needed then to find the texture.
    slot = gpu.textureIndex;
}

// Binds the textures of `count` tiles and, if the slots outgrow the arrays, sorts the draws into
// texture groups. The passes and renderIndices must be filled in first, since both later steps
// walk them. The two tile pointers must point into the workload's whole arrays: with firstTile 20,
// tiles below 20 can be read and written through them too.
void FramebufferRenderer::bindDrawTextures(const DrawCallTile* drawTiles, uint32_t count, interop::GPUTile* gpuTiles,
                                           const FramebufferStore* framebufferStore, TextureCache* textureCache,
                                           uint64_t frameNumber, uint32_t firstTile) {
    // From here on, tiles are numbered as in the workload.
    drawTiles -= firstTile;
    gpuTiles -= firstTile;
    const uint32_t end = firstTile + count;
    // The table covers the tiles from 0, not from firstTile, so it can be indexed by workload tile
    // number. Tiles before firstTile start without a slot and get one below only if a draw of
    // these passes uses them.
    tileSlots.assign(end, kNoTextureGroup);
    for (uint32_t t = firstTile; t < end; t++) {
        bindTile(drawTiles[t], gpuTiles[t], framebufferStore, textureCache, frameNumber, tileSlots[t]);
    }
    // A draw that changes no tile state samples the tiles of the draw before it, which an
    // earlier call of this workload (an earlier pair rendered to RAM) bound: they are bound
    // again for this call's arrays, tile copies to this call's slots.
    if (firstTile > 0) {
        forEachDrawnEntry([&](uint32_t u) {
            const interop::RenderIndices& indices = renderIndices[u];
            // The range is cut at firstTile because later tiles were bound by the loop above. With
            // firstTile 20, a draw using tiles 18 to 21 binds 18 and 19 here. The sum is made in
            // 64 bits so that it cannot wrap.
            const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(indices.rdpTileIndex) + indices.rdpTileCount,
                                                               firstTile));
            for (uint32_t t = indices.rdpTileIndex; t < last; t++) {
                // Several draws may share a tile. Binding it once keeps a tile copy from taking
                // another slot for each of those draws.
                if (tileSlots[t] == kNoTextureGroup) {
                    bindTile(drawTiles[t], gpuTiles[t], framebufferStore, textureCache, frameNumber, tileSlots[t]);
                }
            }
        });
    }
    // The arrays hold no more slots than the pipelines' layout: past it, the draws go in
    // texture groups.
    const bool pastArrays = std::any_of(tileSlots.begin(), tileSlots.end(), [&](uint32_t slot) {
        // Tiles without a texture hold the marker value, which is no slot number and must not
        // trigger the grouping. The comparison is with `>=` because slots count from 0: with a
        // limit of 512, slot 511 still fits and 512 does not.
        return slot != kNoTextureGroup && slot >= textureArrayLimit;
    });
    // Without grouping, textureGroups stays as resetFrame left it, empty, and that is what makes
    // bindTextureArrays choose the ordinary arrays.
    if (pastArrays) {
        groupDrawTextures(gpuTiles, end);
    }
}

// Calls `f` with the entry index of each draw, skipping clears and vertex depth tests, in the same
// pass and group order in which recordFramebuffer records them. Grouping relies on that order to
// keep neighbouring draws on the same arrays.
template <typename F>
void FramebufferRenderer::forEachDrawnEntry(F&& f) const {
    for (uint32_t p = 0; p < passCount && p < passes.size(); p++) {
        const Pass& pass = passes[p];
        for (const auto& [groupIndex, unused] : pass.groupOrder) {
            (void)unused;
            for (const uint32_t u : pass.groups[groupIndex]) {
                const PassEntryType type = entries[u].type;
                if (type == PassEntryType::RasterDraw || type == PassEntryType::ScreenDraw ||
                    type == PassEntryType::RectDraw) {
                    f(u);
                }
            }
        }
    }
}

// Splits the textures into lists of at most textureArrayLimit slots where a draw's textures fit
// one list, filling them in drawing order. A tile's textureIndex then becomes its position in its
// group's list, and entryTextureGroups tells which group's arrays to bind for each draw.
void FramebufferRenderer::groupDrawTextures(interop::GPUTile* gpuTiles, uint32_t end) {
    // Starts with one empty group, so there is always a last group to add to. The non-empty list
    // is also the sign for the later steps that groups are in use.
    textureGroups.assign(1, {});
    entryTextureGroups.assign(entries.size(), kNoTextureGroup);
    tileGroups.assign(end, kNoTextureGroup);
    // Per slot, 1 + the last group it was given a position in, and that position.
    std::vector<std::pair<uint32_t, uint32_t>> positions;
    std::vector<uint32_t> newSlots;
    // The group of the tiles first to last - 1: the one an earlier draw placed them all in
    // (draws that change no tile state share their tiles), else the current group, or a new
    // one when their slots do not all fit it.
    const auto placeTiles = [&](uint32_t first, uint32_t last) -> uint32_t {
        uint32_t placed = kNoTextureGroup;
        bool sampled = false, allPlaced = true;
        for (uint32_t t = first; t < last; t++) {
            if (tileSlots[t] == kNoTextureGroup) {
                continue;
            }
            // The tiles can be reused as they stand only if each sampled one has a group and it is
            // the same for them all. Two tiles in groups 0 and 1 cannot be drawn together, as one
            // draw sees one pair of arrays.
            if (tileGroups[t] == kNoTextureGroup || (sampled && tileGroups[t] != placed)) {
                allPlaced = false;
            }
            placed = tileGroups[t];
            sampled = true;
        }
        if (!sampled) {
            return kNoTextureGroup;  // nothing sampled
        }
        if (allPlaced) {
            return placed;
        }
        // Only the last group still takes textures. Earlier groups are closed even if they have
        // room, which keeps the groups in drawing order.
        uint32_t group = uint32_t(textureGroups.size() - 1);
        newSlots.clear();
        for (uint32_t t = first; t < last; t++) {
            const uint32_t slot = tileSlots[t];
            if (slot == kNoTextureGroup) {
                continue;
            }
            if (slot >= positions.size()) {
                positions.resize(size_t(slot) + 1, {0, 0});
            }
            // Counts the slots this draw would add, leaving out those the group already has and
            // repeats within the draw. A draw sampling slots 5, 5 and 9 in a group that holds 9
            // adds just slot 5.
            if (positions[slot].first != group + 1 &&
                std::find(newSlots.begin(), newSlots.end(), slot) == newSlots.end()) {
                newSlots.push_back(slot);
            }
        }
        // With a limit of 512 and 510 textures in the group, two new slots still fit and three
        // open the next group. The test comes before anything is added, so a draw's textures are
        // not divided between two groups.
        if (textureGroups[group].size() + newSlots.size() > textureArrayLimit) {
            textureGroups.emplace_back();
            group++;
        }
        for (uint32_t t = first; t < last; t++) {
            const uint32_t slot = tileSlots[t];
            if (slot == kNoTextureGroup) {
                continue;
            }
            // A position counts only if it was stamped with this group's number. After a new group
            // is opened the old stamps no longer match, so the draw's slots are all added to the
            // new list, including those the previous group held.
            if (positions[slot].first != group + 1) {
                positions[slot] = {group + 1, uint32_t(textureGroups[group].size())};
                textureGroups[group].push_back(slot);
            }
            gpuTiles[t].textureIndex = positions[slot].second;
            tileGroups[t] = group;
        }
        return group;
    };
    // The draws in the order they are recorded.
    forEachDrawnEntry([&](uint32_t u) {
        const interop::RenderIndices& indices = renderIndices[u];
        // Both ends are limited to the tiles that have a slot entry, so a draw whose range starts
        // past them gives an empty range and no group. The 64-bit sum keeps a large index from
        // wrapping back into range.
        const uint32_t first = std::min(indices.rdpTileIndex, end);
        const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(indices.rdpTileIndex) + indices.rdpTileCount, end));
        entryTextureGroups[u] = placeTiles(first, last);
    });
    // Tiles no draw of these passes samples still get a position that holds their texture.
    for (uint32_t t = 0; t < end; t++) {
        if (tileSlots[t] != kNoTextureGroup && tileGroups[t] == kNoTextureGroup) {
            placeTiles(t, t + 1);
        }
    }
}

// Ends the CPU side of the frame. The uploads point at renderIndices and frameParams themselves,
// so neither may change until the upload is finished. The descriptor sets are written after the
// submit because they bind the GPU buffers of the pairs handed to it.
void FramebufferRenderer::endFrame(CommandWorker* worker, const Workload* workload) {
    std::vector<BufferUploadThread::Upload> uploads(2);
    uploads[0].data = renderIndices.data();
    uploads[0].begin = 0;
    uploads[0].end = renderIndices.size();
    uploads[0].stride = sizeof(interop::RenderIndices);
    uploads[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
    uploads[0].pair = &renderIndicesBuffers;
    uploads[1].data = &frameParams;
    uploads[1].begin = 0;
    uploads[1].end = 1;
    uploads[1].stride = sizeof(interop::FrameParams);
    uploads[1].bufferFlags = rhi::RenderBufferFlag::CONSTANT;
    uploads[1].pair = &frameParamsBuffers;
    uploadThread->submit(worker, uploads);
    updateDescriptorSets(worker, workload);
    updateVertexTestZDescriptorSet(worker, workload);
}

void FramebufferRenderer::makeTextureArrays(CommandWorker* worker, uint32_t capacity) {
    // The sets keep the pipelines' layout size so that they stay compatible with it; the
    // capacity only decides when the arrays are made again.
    // Both are made before either is kept: a set the device refused leaves the arrays as they
    // were.
    auto images = std::make_unique<TextureArrayDescriptorSet>();
    auto tmem = std::make_unique<TextureArrayDescriptorSet>();
    makeTextureArrayDescriptorSet(*images, textureArrayLimit, worker->device);
    makeTextureArrayDescriptorSet(*tmem, textureArrayLimit, worker->device);
    textureDescriptorSet = std::move(images);
    tmemDescriptorSet = std::move(tmem);
    textureDescriptorCapacity = capacity;
    // Every slot starts with an empty texture of its kind.
    for (uint32_t i = 0; i < textureArrayLimit; i++) {
        // The empty textures come from resetFrame, so it has to run before the first endFrame for
        // the slots to be filled.
        if (textureDescriptorSet->get() != nullptr && emptyImageTexture != nullptr) {
            textureDescriptorSet->get()->setTexture(textureDescriptorSet->textures + i, emptyImageTexture.get(),
                                                    rhi::RenderTextureLayout::SHADER_READ);
        }
        if (tmemDescriptorSet->get() != nullptr && emptyTMEMTexture != nullptr) {
            tmemDescriptorSet->get()->setTexture(tmemDescriptorSet->textures + i, emptyTMEMTexture.get(),
                                                 rhi::RenderTextureLayout::SHADER_READ);
        }
    }
}

// The image to show for a cache slot: its replacement when replacements are on and one is loaded,
// else the texture's own image, else null. It does not check that the slot is in use when a
// replacement exists, so callers first make sure the slot holds a texture.
const rhi::RenderTexture* FramebufferRenderer::cacheSlotImage(size_t slot) const {
    const Texture* slotTexture = slot < textures.size() ? textures[slot] : nullptr;
    const Texture* replacement = slot < replacementTextures.size() ? replacementTextures[slot] : nullptr;
    if (replacementsEnabled && replacement != nullptr && replacement->texture != nullptr) {
        return replacement->texture.get();
    }
    return slotTexture != nullptr ? slotTexture->texture.get() : nullptr;
}

// Brings the sets in line with this frame while writing as few array slots as possible.
// boundTextureVersions remembers the cache version each slot was last written with, and 0 there
// means that the slot holds no cache texture. The steps depend on their order: stale slots are
// cleaned first, changed ones written next, and this frame's tile copies last.
void FramebufferRenderer::updateDescriptorSets(CommandWorker* worker, const Workload* workload) {
    // 1. The texture arrays.
    if (textureDescriptorSet == nullptr || textureDescriptorCapacity < textureCount + 1) {
        // Leaves about half as much room again. For 100 textures the capacity is 303 / 2 = 151, so
        // the arrays are made again once the count reaches 151. For a count of 0 it gives 1, which
        // already meets the test above.
        makeTextureArrays(worker, (3 * textureCount + 3) / 2);
        // The new arrays hold nothing but empty textures. Forgetting the old versions and change
        // count makes the version step below write the cache textures again.
        boundTileCopySlots.clear();
        boundTextureVersions.clear();
        boundTextureChangeCount = 0;
        boundReplacementsEnabled = replacementsEnabled;
    }
    // Replacements switched on or off: every cache slot is written again. The versions stay,
    // as they tell which free slots still hold a texture.
    const bool rewriteAll = boundReplacementsEnabled != replacementsEnabled;
    boundReplacementsEnabled = replacementsEnabled;

    // 2. The raster set.
    rhi::RenderDescriptorSet* raster = rasterDescriptorSet.get();
    if (raster != nullptr) {
        const auto structured = [&](uint32_t index, const rhi::RenderBuffer* buffer, uint32_t stride) {
            // A buffer that has not been made yet gives way to the placeholder, so that the
            // descriptor does not keep pointing at an earlier buffer. The view's stride still
            // comes from the record type.
            if (buffer == nullptr) {
                buffer = placeholderBuffer.get();
            }
            if (buffer == nullptr) {
                return;
            }
            const rhi::RenderBufferStructuredView view{stride, 0};
            raster->setBuffer(index, buffer, 0, &view);
        };
        // There is no placeholder for this one: the placeholder buffer was made for storage use,
        // and the frame constants are bound as a constant buffer.
        if (frameParamsBuffers.gpuBuffer != nullptr) {
            raster->setBuffer(rasterDescriptorSet.FrParams, frameParamsBuffers.gpuBuffer.get(),
                              sizeof(interop::FrameParams));
        }
        structured(rasterDescriptorSet.instanceRenderIndices, renderIndicesBuffers.gpuBuffer.get(),
                   sizeof(interop::RenderIndices));
        if (workload != nullptr) {
            structured(rasterDescriptorSet.instanceRDPParams,
                       workload->buffers[Workload::kDrawConstants].gpuBuffer.get(), sizeof(interop::RDPParams));
            structured(rasterDescriptorSet.RDPTiles, workload->buffers[Workload::kRDPTiles].gpuBuffer.get(),
                       sizeof(interop::RDPTile));
            structured(rasterDescriptorSet.GPUTiles, workload->buffers[Workload::kGPUTiles].gpuBuffer.get(),
                       sizeof(interop::GPUTile));
            structured(rasterDescriptorSet.DynamicRenderParams,
                       workload->buffers[Workload::kShaderDescriptions].gpuBuffer.get(), sizeof(RenderParams));
        }
    }

    // Both arrays are written: a texture without an image or without TMEM bytes leaves the
    // empty one in that array, never what the slot held before.
    const auto writeSlot = [&](uint32_t slot, const rhi::RenderTexture* image, const rhi::RenderTexture* tmem,
                               const rhi::RenderTextureView* view) {
        if (slot >= textureArrayLimit) {
            return;  // sampled through a texture group
        }
        // The view belongs to the image it came with, so it must be dropped when the empty image
        // takes its place.
        if (image == nullptr) {
            image = emptyImageTexture.get();
            view = nullptr;
        }
        if (tmem == nullptr) {
            tmem = emptyTMEMTexture.get();
        }
        if (image != nullptr && textureDescriptorSet->get() != nullptr) {
            textureDescriptorSet->get()->setTexture(textureDescriptorSet->textures + slot, image,
                                                    rhi::RenderTextureLayout::SHADER_READ, view);
        }
        if (tmem != nullptr && tmemDescriptorSet->get() != nullptr) {
            tmemDescriptorSet->get()->setTexture(tmemDescriptorSet->textures + slot, tmem,
                                                 rhi::RenderTextureLayout::SHADER_READ);
        }
    };
    // A cache slot's texture into both arrays; false for a free slot.
    const auto writeCacheSlot = [&](size_t i) {
        const Texture* slotTexture = i < textures.size() ? textures[i] : nullptr;
        if (slotTexture == nullptr) {
            return false;
        }
        writeSlot(uint32_t(i), cacheSlotImage(i), slotTexture->tmem.get(), nullptr);
        return true;
    };
    // A slot back to the empty textures: what it held may be deleted before the arrays are
    // next bound, and every element of a bound array must stay a live texture.
    const auto emptySlot = [&](uint32_t slot) { writeSlot(slot, nullptr, nullptr, nullptr); };

    // 3. Slots whose texture went: last frame's tile copies (a copy's texture is replaced
    // when it grows and dropped with the render targets) and cache slots evicted since
    // they were written (the cache deletes the texture once no frame holds it).
    boundTextureVersions.resize(textureCount, 0);
    // A slot lent to a tile copy last frame may have been filled by the cache since. If so, its
    // texture is written and its version recorded, which saves the version step a second write;
    // otherwise the slot goes back to empty. This runs before the new copies are written, since
    // they may take the same slots.
    for (const uint32_t slot : boundTileCopySlots) {
        if (slot < boundTextureVersions.size() && writeCacheSlot(slot)) {
            boundTextureVersions[slot] = slot < textureVersions.size() ? textureVersions[slot] : 0;
        } else {
            emptySlot(slot);
        }
    }
    boundTileCopySlots.clear();
    // Slots that bindTile has lent to tile copies are no longer in this list; the tile copy step
    // overwrites them. Checking for a non-zero version limits the writes to slots that still hold
    // an evicted texture.
    for (const uint32_t slot : freeTextureIndices) {
        if (slot < boundTextureVersions.size() && boundTextureVersions[slot] != 0) {
            emptySlot(slot);
            boundTextureVersions[slot] = 0;
        }
    }

    // 4. Slots whose version changed.
    if (rewriteAll || textureChangeCount != boundTextureChangeCount) {
        // boundTextureVersions also covers the slots that tile copies took past the cache's end,
        // while textureVersions covers cache slots only. The shorter length keeps the loop within
        // both.
        const size_t n = std::min(textureVersions.size(), boundTextureVersions.size());
        for (size_t i = 0; i < n; i++) {
            // The change count only tells that something in the cache changed. Comparing versions
            // finds which slots did, so one new texture among 100 costs one write, unless
            // replacements were switched and all are written.
            if (!rewriteAll && textureVersions[i] == boundTextureVersions[i]) {
                continue;
            }
            // A free slot already holds the empty textures (above).
            boundTextureVersions[i] = writeCacheSlot(i) ? textureVersions[i] : 0;
        }
        boundTextureChangeCount = textureChangeCount;
    }

    // 5. Tile copies of this frame.
    for (const TileCopyBinding& binding : tileCopyBindings) {
        writeSlot(binding.index, binding.texture, nullptr, binding.view);
        // The slot now shows the copy and not a cache texture, so its version is cleared. A
        // texture the cache puts there later then differs from the recorded 0 and gets written.
        if (binding.index < boundTextureVersions.size()) {
            boundTextureVersions[binding.index] = 0;
        }
        // A copy whose slot lies past the arrays was not written into them and is reached through
        // a texture group, so there is nothing to clean up next frame.
        if (binding.index < textureArrayLimit) {
            boundTileCopySlots.push_back(binding.index);
        }
    }

    // 6. The texture groups' arrays.
    updateTextureGroupSets(worker);
}

// Fills one pair of arrays for each texture group. The pairs are kept from frame to frame and only
// grow in number, so there may be more of them than groups in the current frame.
void FramebufferRenderer::updateTextureGroupSets(CommandWorker* worker) {
    // Recording starts from group 0, which bindGraphicsState binds first. When there are no
    // groups, the same value selects the ordinary arrays.
    boundTextureGroup = 0;
    if (textureGroups.empty()) {
        return;
    }
    while (textureGroupSets.size() < textureGroups.size()) {
        TextureGroupSets sets;
        sets.images = std::make_unique<TextureArrayDescriptorSet>();
        sets.tmem = std::make_unique<TextureArrayDescriptorSet>();
        makeTextureArrayDescriptorSet(*sets.images, textureArrayLimit, worker->device);
        makeTextureArrayDescriptorSet(*sets.tmem, textureArrayLimit, worker->device);
        textureGroupSets.push_back(std::move(sets));
    }
    // Every position is written, the ones past the group's textures with the empty ones: the
    // sets were last written for another frame, whose textures may be gone.
    for (size_t g = 0; g < textureGroups.size(); g++) {
        const std::vector<uint32_t>& slots = textureGroups[g];
        rhi::RenderDescriptorSet* images = textureGroupSets[g].images->get();
        rhi::RenderDescriptorSet* tmem = textureGroupSets[g].tmem->get();
        for (uint32_t i = 0; i < textureArrayLimit; i++) {
            const rhi::RenderTexture* image = nullptr;
            const rhi::RenderTexture* tmemTexture = nullptr;
            const rhi::RenderTextureView* view = nullptr;
            if (i < slots.size()) {
                const uint32_t slot = slots[i];
                // Tile copies are looked up before the cache because their slots are free in the
                // cache or lie past its end, so `textures` has nothing for them. They have no TMEM
                // bytes and get the empty TMEM texture below.
                const auto copy = std::find_if(tileCopyBindings.begin(), tileCopyBindings.end(),
                                               [&](const TileCopyBinding& b) { return b.index == slot; });
                if (copy != tileCopyBindings.end()) {
                    image = copy->texture;
                    view = copy->view;
                } else if (slot < textures.size() && textures[slot] != nullptr) {
                    image = cacheSlotImage(slot);
                    tmemTexture = textures[slot]->tmem.get();
                }
            }
            if (image == nullptr) {
                image = emptyImageTexture.get();
                view = nullptr;
            }
            if (tmemTexture == nullptr) {
                tmemTexture = emptyTMEMTexture.get();
            }
            if (images != nullptr && image != nullptr) {
                images->setTexture(textureGroupSets[g].images->textures + i, image,
                                   rhi::RenderTextureLayout::SHADER_READ, view);
            }
            if (tmem != nullptr && tmemTexture != nullptr) {
                tmem->setTexture(textureGroupSets[g].tmem->textures + i, tmemTexture,
                                 rhi::RenderTextureLayout::SHADER_READ);
            }
        }
    }
}

// Binds the images as set 1 and the TMEM textures as set 2, either a group's pair or the ordinary
// one. Remembering the group lets recordEntryGroup skip the binding while consecutive draws stay
// in it.
void FramebufferRenderer::bindTextureArrays(rhi::RenderCommandList* list, uint32_t group) {
    if (group < textureGroups.size() && group < textureGroupSets.size()) {
        list->setGraphicsDescriptorSet(textureGroupSets[group].images->get(), 1);
        list->setGraphicsDescriptorSet(textureGroupSets[group].tmem->get(), 2);
    } else {
        list->setGraphicsDescriptorSet(textureDescriptorSet != nullptr ? textureDescriptorSet->get() : nullptr, 1);
        list->setGraphicsDescriptorSet(tmemDescriptorSet != nullptr ? tmemDescriptorSet->get() : nullptr, 2);
    }
    boundTextureGroup = group;
}

// Prepares set 0 of the compute step that recordEntryGroup dispatches for a VertexTestZ entry: the
// screen positions, the source face indices and the index buffer for the result. Buffers that do
// not exist are skipped and leave their descriptor as it was.
void FramebufferRenderer::updateVertexTestZDescriptorSet(CommandWorker* worker, const Workload* workload) {
    if (vertexTestZDescriptorSet == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<RSPVertexTestZDescriptorSet>();
        makeRSPVertexTestZDescriptorSet(*made, worker->device);
        vertexTestZDescriptorSet = std::move(made);
    }
    rhi::RenderDescriptorSet* set = vertexTestZDescriptorSet->get();
    if (set == nullptr || workload == nullptr) {
        return;
    }
    // Screen positions are read as elements of 16 bytes and face indices as elements of 4, and the
    // strides here have to match how those buffers are laid out.
    const rhi::RenderBufferStructuredView view16{16, 0};
    const rhi::RenderBufferStructuredView view4{4, 0};
    const rhi::RenderBuffer* screenPos = workload->outputBuffers[Workload::kScreenPositions].buffer.get();
    const rhi::RenderBuffer* faces = workload->buffers[Workload::kFaceIndices].gpuBuffer.get();
    const rhi::RenderBuffer* dst = workload->outputBuffers[Workload::kVertexTestZIndices].buffer.get();
    if (screenPos != nullptr) {
        set->setBuffer(vertexTestZDescriptorSet->screenPos, screenPos, 0, &view16);
    }
    if (faces != nullptr) {
        set->setBuffer(vertexTestZDescriptorSet->srcFaceIndices, faces, 0, &view4);
    }
    if (dst != nullptr) {
        set->setBuffer(vertexTestZDescriptorSet->dstFaceIndices, dst, 0, &view4);
    }
}

// Records what must happen on the GPU before the passes: first layouts for new textures, then
// buffer copies, then the compute stages that work on the copied data, and at the end the barriers
// for tile copies. It must be recorded ahead of recordFramebuffer in the same command list.
void FramebufferRenderer::recordUploads(CommandWorker* worker, std::vector<BufferUploadThread*>& threads,
                                        RspProcessStage* processStage, WorkloadComputeStage* worldStage,
                                        RspOutputBuffers* outputs) {
    rhi::RenderCommandList* list = worker->commandList.get();
    const uint32_t stages = rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE;
    if (!dummyColorReady && dummyColorTexture != nullptr) {
        const rhi::RenderTextureBarrier barrier{dummyColorTexture.get(), rhi::RenderTextureLayout::SHADER_READ};
        list->barriers(stages, nullptr, 0, &barrier, 1);
        dummyColorReady = true;
    }
    if (!dummyDepthReady && dummyDepthTexture != nullptr) {
        const rhi::RenderTextureBarrier barrier{dummyDepthTexture.get(), rhi::RenderTextureLayout::DEPTH_READ};
        list->barriers(stages, nullptr, 0, &barrier, 1);
        dummyDepthReady = true;
    }
    if (!emptyTexturesReady && emptyImageTexture != nullptr && emptyTMEMTexture != nullptr) {
        const rhi::RenderTextureBarrier barriers[2] = {
            {emptyImageTexture.get(), rhi::RenderTextureLayout::SHADER_READ},
            {emptyTMEMTexture.get(), rhi::RenderTextureLayout::SHADER_READ}};
        list->barriers(stages, nullptr, 0, barriers, 2);
        emptyTexturesReady = true;
    }
    // The steps run thread by thread within each phase, not phase by phase within each thread, so
    // the barriers before the copies are all recorded ahead of the first copy.
    for (BufferUploadThread* thread : threads) {
        thread->recordPreCopyBarriers(worker);
    }
    uploadThread->recordPreCopyBarriers(worker);
    for (BufferUploadThread* thread : threads) {
        thread->recordCopies(worker);
    }
    uploadThread->recordCopies(worker);
    for (BufferUploadThread* thread : threads) {
        thread->recordPostCopyBarriers(worker);
    }
    // The stages come after the post-copy barriers of the given threads, so that the compute work
    // sees the uploaded data, and before any draw that uses its output.
    if (outputs != nullptr) {
        if (processStage != nullptr) {
            processStage->recordCommandList(worker, shaderLibrary, *outputs);
        }
        if (worldStage != nullptr) {
            worldStage->recordCommandList(worker, shaderLibrary, *outputs);
        }
    }
    uploadThread->recordPostCopyBarriers(worker);
    // The list is kept for waitForUploads, and then the caller's vector is emptied. The threads
    // are borrowed pointers and must live until that wait is over.
    uploadThreadsToWait = threads;
    threads.clear();
    threads.shrink_to_fit();
    if (!sampledBarriers.empty()) {
        list->barriers(stages, nullptr, 0, sampledBarriers.data(), uint32_t(sampledBarriers.size()));
    }
}

// Binds the layout, the descriptor sets and the viewport that the draws share. It is needed at the
// start of each entry group and again after a compute dispatch. `depthRead` must match the current
// layout of the depth target, as it chooses the form of set 3.
void FramebufferRenderer::bindGraphicsState(rhi::RenderCommandList* list, Pass& pass, bool depthRead) {
    if (rasterPipelineLayout == nullptr) {
        // No ubershader (a shader format the program does not carry): nothing can be drawn.
        return;
    }
    list->setGraphicsPipelineLayout(rasterPipelineLayout);
    list->setGraphicsDescriptorSet(rasterDescriptorSet.get(), 0);
    bindTextureArrays(list, boundTextureGroup);
    list->setGraphicsDescriptorSet(depthRead ? pass.depthReadSet->get() : pass.depthWriteSet->get(), 3);
    list->setViewports(&pass.viewport, 1);
}

// Records one pass: its targets are made writable, then its entry groups follow in groupOrder.
// `depthRead` is carried through the groups by reference and always tells which layout the depth
// target is in.
void FramebufferRenderer::recordFramebuffer(CommandWorker* worker, uint32_t passIndex) {
    Pass& pass = passes[passIndex];
    FramebufferObjectCache::Entry* fbo = pass.framebufferObjects;
    rhi::RenderCommandList* list = worker->commandList.get();
    std::vector<rhi::RenderTextureBarrier> barriers;
    if (fbo->colorTarget != nullptr) {
        barriers.push_back({fbo->colorTarget->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE});
    }
    if (fbo->depthTarget != nullptr) {
        barriers.push_back({fbo->depthTarget->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE});
    }
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    bool depthRead = false;
    list->setFramebuffer(fbo->framebuffer.get());
    for (const auto& [groupIndex, unused] : pass.groupOrder) {
        (void)unused;
        // The last group may have ended with depth readable. Each group starts with depth
        // writable, so the layout and the framebuffer are both switched back here.
        if (depthRead) {
            const rhi::RenderTextureBarrier b{fbo->depthTarget->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE};
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
            list->setFramebuffer(fbo->framebuffer.get());
            depthRead = false;
        }
        recordEntryGroup(worker, pass, fbo, pass.groups[groupIndex], depthRead);
    }
}

// Records a group's entries in order and leaves out state changes that would repeat what is bound.
// The `last...` variables mirror the command list, so code that binds something behind their back
// must reset them, as the noise draws and the depth test do.
void FramebufferRenderer::recordEntryGroup(CommandWorker* worker, Pass& pass, FramebufferObjectCache::Entry* fbo,
                                           const std::vector<uint32_t>& group, bool& depthRead) {
    rhi::RenderCommandList* list = worker->commandList.get();
    PassEntryType lastType = PassEntryType::None;
    bool lastTestZChoice = false;
    ScaledRect lastScissor;
    const rhi::RenderPipeline* lastPipeline = nullptr;
    const bool hasColor = fbo->colorTarget != nullptr;
    rhi::RenderTexture* depthTexture = fbo->depthTarget != nullptr ? fbo->depthTarget->texture.get() : nullptr;

    // Makes the depth target readable by shaders. The layout, the framebuffer and set 3 have to
    // change together: the read-only framebuffer goes with the readable layout, and set 3 must be
    // the form made for reading.
    const auto toDepthRead = [&]() {
        const rhi::RenderTextureBarrier b{depthTexture, rhi::RenderTextureLayout::DEPTH_READ};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        list->setFramebuffer(fbo->readOnlyDepthFramebuffer.get());
        depthRead = true;
        if (rasterPipelineLayout != nullptr) {
            list->setGraphicsDescriptorSet(pass.depthReadSet->get(), 3);
        }
    };

    // Without a colour target the graphics state is left unbound; a Clear in such a group goes to
    // the depth target and needs none of it.
    if (hasColor) {
        bindGraphicsState(list, pass, depthRead);
    }
    for (const uint32_t u : group) {
        const PassEntry& e = entries[u];
        switch (e.type) {
        case PassEntryType::RasterDraw:
        case PassEntryType::ScreenDraw:
        case PassEntryType::RectDraw: {
            const bool testZChoice = (e.drawFlags & kDrawFromTestZ) != 0;
            // World draws come in two forms, with the ordinary face indices or with those written
            // by the vertex depth test, so a change between them rebinds as a change of type does.
            // Screen and rectangle draws are not indexed, so only their vertex buffers are set.
            if (e.type != lastType || (e.type == PassEntryType::RasterDraw && testZChoice != lastTestZChoice)) {
                const bool worldDraw = e.type == PassEntryType::RasterDraw;
                const auto& views = worldDraw ? worldVertexViews : screenVertexViews;
                list->setVertexBuffers(0, views.data(), 3, inputSlots.data());
                if (worldDraw) {
                    list->setIndexBuffer(testZChoice ? &testZFaceIndexView : &faceIndexView);
                }
                lastType = e.type;
                lastTestZChoice = testZChoice;
            }
            // An empty scissor draws nothing, so the entry ends here. The vertex buffers were
            // already bound and recorded above, which keeps lastType true for the next entry.
            if (e.scissor.left >= e.scissor.right || e.scissor.top >= e.scissor.bottom) {
                break;
            }
            if (e.draw.pipeline == nullptr || rasterPipelineLayout == nullptr) {
                break;  // nothing to draw with
            }
            const uint32_t omL = e.draw.otherModeLow;
            // A decal draw compares with the depth already there and needs it readable; a draw
            // that updates depth needs it writable. For words 0xC00, 0x000, 0x030 in turn, the
            // first switches to reading, the second leaves that as it is, and the third switches
            // back, so plain draws cost no barrier.
            if ((omL & kOtherModeZModeDecal) == kOtherModeZModeDecal && !depthRead) {
                toDepthRead();
            } else if ((omL & kOtherModeZUpdate) != 0 && depthRead) {
                const rhi::RenderTextureBarrier b{depthTexture, rhi::RenderTextureLayout::DEPTH_WRITE};
                list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
                list->setFramebuffer(fbo->framebuffer.get());
                depthRead = false;
                if (rasterPipelineLayout != nullptr) {
                    list->setGraphicsDescriptorSet(pass.depthWriteSet->get(), 3);
                }
            }
            if (!(e.scissor == lastScissor)) {
                const rhi::RenderRect rect{e.scissor.left, e.scissor.top, e.scissor.right, e.scissor.bottom};
                list->setScissors(&rect, 1);
                lastScissor = e.scissor;
            }
            // A draw that samples nothing has no group and keeps whatever arrays are bound, which
            // avoids switching back and forth around it.
            if (!textureGroups.empty() && u < entryTextureGroups.size() &&
                entryTextureGroups[u] != kNoTextureGroup && entryTextureGroups[u] != boundTextureGroup) {
                bindTextureArrays(list, entryTextureGroups[u]);
            }
            if (e.draw.pipeline != lastPipeline) {
                list->setPipeline(e.draw.pipeline);
                lastPipeline = e.draw.pipeline;
            }
            interop::RasterParams push;
            // The entry number is also the index of its record in the render indices buffer, so
            // `entries` and `renderIndices` must be filled in step. The shaders reach the draw's
            // other records from there.
            push.renderIndex = u;
            push.screenScale[0] = e.screenScale[0];
            push.screenScale[1] = e.screenScale[1];
            push.screenOffset[0] = e.screenOffset[0];
            push.screenOffset[1] = e.screenOffset[1];
            list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
            const auto drawRange = [&]() {
                // `first` is a first index for world draws and a first vertex for the others. Both
                // draw three per triangle, so 12 triangles make 36.
                if (e.type == PassEntryType::RasterDraw) {
                    list->drawIndexedInstanced(e.triangleCount * 3, 1, e.first, 0, 0);
                } else {
                    list->drawInstanced(e.triangleCount * 3, 1, e.first, 0);
                }
            };
            drawRange();
            // The noise goes over the same triangles again with other pipelines, while push
            // constants, scissor and sets stay bound. It takes one extra draw for subtraction
            // alone, and otherwise two, adding first and then subtracting.
            if ((e.drawFlags & kDrawNoise) != 0) {
                // A noise pipeline the device did not make draws no noise.
                const auto drawWith = [&](const rhi::RenderPipeline* noisePipeline) {
                    if (noisePipeline != nullptr) {
                        list->setPipeline(noisePipeline);
                        drawRange();
                    }
                };
                if ((e.drawFlags & kDrawNoiseSubOnly) != 0) {
                    drawWith(ditherNoiseSubOnlyPipeline);
                } else {
                    drawWith(ditherNoiseAddPipeline);
                    drawWith(ditherNoiseSubPipeline);
                }
                // A noise pipeline may now be bound, so the next entry has to set its own even if
                // it equals the one this draw started with.
                lastPipeline = nullptr;
            }
            break;
        }
        case PassEntryType::Clear: {
            // With a colour target the clear goes to colour; without one it goes to depth, and
            // color[0] then carries the depth value.
            RenderTarget* target = hasColor ? fbo->colorTarget : fbo->depthTarget;
            const ClearPayload& c = e.clear;
            // A fill reaching past the target clears only the target: the device takes no
            // clear outside the render area.
            rhi::RenderRect rect{std::max(c.left, 0), std::max(c.top, 0), c.right, c.bottom};
            if (target != nullptr) {
                rect.right = std::min(rect.right, int32_t(target->width));
                rect.bottom = std::min(rect.bottom, int32_t(target->height));
            }
            if (rect.right <= rect.left || rect.bottom <= rect.top) {
                break;
            }
            // A clear that covers the whole target passes no rectangle. On a 640 x 480 target, a
            // fill from -8, 0 to 700, 480 is cut to 0, 0, 640, 480 and counts as whole; one ending
            // at 639 keeps its rectangle.
            const bool whole = target != nullptr && rect.left == 0 && rect.top == 0 &&
                               uint32_t(rect.right) == target->width && uint32_t(rect.bottom) == target->height;
            const rhi::RenderRect* rects = whole ? nullptr : &rect;
            const uint32_t rectCount = whole ? 0 : 1;
            if (hasColor) {
                list->clearColor(0, rhi::RenderColor{c.color[0], c.color[1], c.color[2], c.color[3]}, rects, rectCount);
            } else {
                list->clearDepth(true, false, c.color[0], 0, rects, rectCount);
            }
            break;
        }
        case PassEntryType::VertexTestZ: {
            // The compute step reads the depth drawn so far, so the target must be readable before
            // the dispatch. It stays so afterwards, until a draw that updates depth or the next
            // group switches it back.
            if (!depthRead) {
                toDepthRead();
            }
            // The index buffer is opened for writing by the compute stage, and after the dispatch
            // for reading by the graphics stages, so the draws that follow see the finished
            // indices. A null buffer passes a count of 0 and records no buffer barrier.
            rhi::RenderBufferBarrier toWrite{testZFaceIndexBuffer, rhi::RenderBufferAccess::WRITE};
            list->barriers(rhi::RenderBarrierStage::COMPUTE, &toWrite, testZFaceIndexBuffer != nullptr ? 1 : 0,
                           nullptr, 0);
            // The sample count is taken from the colour target and picks the matching shader
            // variant. Without a colour target the single-sample one is used.
            const bool multisampled = hasColor && fbo->colorTarget->multisampling.sampleCount >= 2;
            const PipelineEntry& compute =
                multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            // If the pipeline was not made, the dispatch is skipped, but the barriers and the
            // rebinding around it still run, so the state is the same on both paths.
            if (compute.pipeline != nullptr && vertexTestZDescriptorSet != nullptr) {
                list->setPipeline(compute.pipeline.get());
                list->setComputePipelineLayout(compute.pipelineLayout.get());
                list->setComputePushConstants(0, &e.testZ, 0, sizeof(e.testZ));
                list->setComputeDescriptorSet(vertexTestZDescriptorSet->get(), 0);
                list->setComputeDescriptorSet(pass.depthReadSet->get(), 1);
                list->dispatch(1, 1, 1);
            }
            rhi::RenderBufferBarrier toRead{testZFaceIndexBuffer, rhi::RenderBufferAccess::READ};
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, &toRead, testZFaceIndexBuffer != nullptr ? 1 : 0,
                           nullptr, 0);
            // The dispatch bound a compute pipeline and sets of its own. The graphics state is
            // bound again, and the mirrors below are reset so that the next draw sets its buffers,
            // scissor and pipeline anew.
            if (hasColor) {
                bindGraphicsState(list, pass, depthRead);
            } else {
                list->setViewports(&pass.viewport, 1);
            }
            lastType = PassEntryType::None;
            lastTestZChoice = false;
            lastScissor = ScaledRect{};
            lastPipeline = nullptr;
            break;
        }
        case PassEntryType::None:
            break;
        }
    }
    // Both targets are marked after each group, whether or not its entries were skipped for an
    // empty scissor or a missing pipeline.
    if (fbo->colorTarget != nullptr) {
        fbo->colorTarget->markModified();
    }
    if (fbo->depthTarget != nullptr) {
        fbo->depthTarget->markModified();
    }
}

// Waits for the renderer's own uploads and for those of the threads last given to recordUploads.
// After it returns, the data handed to endFrame's uploads may be changed for the next frame.
void FramebufferRenderer::waitForUploads() {
    uploadThread->waitForCompletion();
    for (BufferUploadThread* thread : uploadThreadsToWait) {
        thread->waitForCompletion();
    }
}

}  // namespace Prism
