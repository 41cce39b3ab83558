/*
 * Carries out the framebuffer operations of a list: copies regions of render targets into tile
 * copies, reinterprets tile copies under another pixel size or format, and writes scratch changes
 * back to targets. A prepare pass over the whole list sizes every copy and target first, leaving
 * flags in each TileCopy that tell the perform pass what is fresh. The perform pass records target
 * work at once but collects copy draws and compute dispatches in a per-thread batch, flushed after
 * its loop as discards, then draws, then dispatches. Tile copies persist in the store by id, so a
 * later list can read or reuse them.
 */
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/shaders/shader_constants.h"
#include "prism/targets/render_target_store.h"
#include "prism/textures/texture_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Prism {

namespace Barrier = rhi::RenderBarrierStage;
using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;

namespace {

// Upper bound in pixels for a copy's width, height and origin. It is a multiple of 32 and a power
// of two, so rounding a size at the limit does not push the image beyond it.
constexpr uint32_t kMaxCopySize = 16384;

// Rounds to the nearest pixel and keeps the result in 1 to 16384, because a texture cannot have a
// zero extent: 320 pixels at scale 2 give 640, while 0 pixels give 1.
uint32_t scaledSize(uint32_t pixels, float scale) {
    return uint32_t(std::clamp(std::lround(double(pixels) * scale), 1L, long(kMaxCopySize)));
}

// Same rounding as scaledSize, but zero stays zero: an origin at the edge of the framebuffer must
// not move by a pixel.
uint32_t scaledOrigin(uint32_t pixels, float scale) {
    return uint32_t(std::clamp(std::lround(double(pixels) * scale), 0L, long(kMaxCopySize)));
}

// Adds 31 and clears the low five bits: 320 stays 320, 321 becomes 352.
uint32_t roundUp32(uint32_t value) {
    return uint32_t((uint64_t(value) + 31) & ~uint64_t(31));
}

// The colour and depth targets of one framebuffer differ only in the kind. Address, width and siz
// are part of the key too, so a framebuffer whose width or siz changes looks up a different
// target.
RenderTargetKey targetKey(const Framebuffer& framebuffer, uint32_t kind) {
    return RenderTargetKey(framebuffer.address, framebuffer.width, framebuffer.siz, kind);
}

// Work a list queues behind its operations, recorded in batches. Per thread, so that the
// display-list and workload threads can each record their own store's operations; reused
// across calls.
struct OperationBatch {
    // One region to draw from a target into a copy. rect holds the origin x and y in the target,
    // then the width and height, all in scaled pixels and already cut to the target's extent.
    struct CopyDraw {
        TileCopy* copy = nullptr;
        rhi::RenderDescriptorSet* set = nullptr;
        float rect[4] = {};
    };
    // One reinterpretation from source to destination. The set must belong to this dispatch alone,
    // since the dispatches are recorded only after all the sets have been written.
    struct Dispatch {
        TileCopy* source = nullptr;
        TileCopy* destination = nullptr;
        FramebufferReinterpretDescriptorSet* set = nullptr;
        FbReinterpretCB constants = {};
    };

    std::vector<CopyDraw> copyDraws;
    // Holds a target once however many copies read it, so that its resolved texture gets a single
    // barrier.
    std::vector<RenderTarget*> sampledTargets;
    std::vector<Dispatch> dispatches;
    // Textures not yet used since they were created; they are discarded before the first draw or
    // dispatch.
    std::vector<rhi::RenderTexture*> newTextures;
    // Scratch list, emptied before each group of barriers is built.
    std::vector<RenderTextureBarrier> barriers;

    // Keeps the vectors' memory, so later calls on this thread rarely allocate.
    void clear() {
        copyDraws.clear();
        sampledTargets.clear();
        dispatches.clear();
        newTextures.clear();
        barriers.clear();
    }
};

// Holds raw pointers into the store and the targets, which count only during the performOperations
// call that filled them. Calls on one thread must not nest, because the inner one would empty the
// outer one's batch.
thread_local OperationBatch batch;

}  // namespace

// Makes sure the copy has a texture of at least copy.width by copy.height, so both must be set
// before the call. An existing texture that is large enough is kept, along with its contents.
void FramebufferStore::ensureTileCopyTexture(CommandWorker* worker, TileCopy& copy, bool usesHDR,
                                             bool withFramebuffer) {
    // One short dimension is enough to drop the texture. The framebuffer goes first because it was
    // made from that texture.
    if (copy.textureWidth < copy.width || copy.textureHeight < copy.height) {
        copy.framebuffer.reset();
        copy.texture.reset();
    }
    if (copy.texture == nullptr) {
        // Sizes only grow, in steps of 32.
        copy.textureWidth = std::max(copy.textureWidth, roundUp32(copy.width));
        // The old extent is kept where it was larger. A 352 by 256 copy asked for 400 by 200
        // becomes 416 by 256, with an image of 512 by 256.
        copy.textureHeight = std::max(copy.textureHeight, roundUp32(copy.height));
        const uint32_t flags = rhi::RenderTextureFlag::RENDER_TARGET | rhi::RenderTextureFlag::STORAGE |
                               rhi::RenderTextureFlag::UNORDERED_ACCESS;
        // The image itself has power-of-two extents, as every image bound for draws has: the
        // software driver builds a new variant of a shader whenever a bound image turns from
        // one kind to the other. Draws only reach the copy's own extents above.
        copy.texture = worker->device->createTexture(rhi::RenderTextureDesc::Texture2D(
            std::bit_ceil(copy.textureWidth), std::bit_ceil(copy.textureHeight), 1,
            RenderTarget::colorBufferFormat(usesHDR), flags));
        copy.texture->setName("Tile Copy #" + std::to_string(copy.id));
        // Read and cleared by performOperations, which then discards the undefined contents once.
        copy.textureCreated = true;
    }
    // Only copies that are drawn into need a framebuffer; a dispatch writes its destination as a
    // storage image. A copy first made as a destination can gain its framebuffer here later
    // without a new texture.
    if (withFramebuffer && copy.framebuffer == nullptr) {
        const rhi::RenderTexture* colors[] = {copy.texture.get()};
        rhi::RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        copy.framebuffer = worker->device->createFramebuffer(desc);
    }
}

// Fills in the TileCopy for a region of a framebuffer and grows the targets behind it. Nothing is
// drawn here; the sizes and the two New flags are what performOperations later works from.
void FramebufferStore::prepareTileCopy(CommandWorker* worker, const FramebufferOperation& operation,
                                       const std::array<float, 4>& scale, RenderTargetStore& targets,
                                       std::unordered_set<RenderTarget*>& resizedTargets) {
    TileCopy& copy = tileCopies[operation.tileId];
    copy.id = operation.tileId;
    Framebuffer* framebuffer = find(operation.address);
    if (framebuffer == nullptr) {
        // performOperations skips a copy marked like this, and the copy's other fields keep their
        // earlier values.
        copy.invalid = true;
        return;
    }
    const TileRegion& region = operation.region;
    // An empty or inverted region still copies one pixel.
    const uint32_t regionWidth = region.right > region.left ? region.right - region.left : 0;
    // The comparison comes before the subtraction, since unsigned values would wrap to a huge
    // height when bottom lies above top.
    const uint32_t regionHeight = region.bottom > region.top ? region.bottom - region.top : 0;
    copy.address = operation.address;
    copy.width = scaledSize(regionWidth, scale[0]);
    copy.height = scaledSize(regionHeight, scale[1]);
    copy.left = scaledOrigin(region.left, scale[0]);
    copy.top = scaledOrigin(region.top, scale[1]);
    // The entry may have served as a reinterpretation's destination before, so its scale, shift
    // and mask are set back to values that change nothing: 1, 0 and all bits set.
    copy.ulScaleS = copy.ulScaleT = 1;
    copy.texelShift[0] = copy.texelShift[1] = 0;
    copy.texelMask[0] = copy.texelMask[1] = 0xFFFFFFFFu;
    // The dither pattern is anchored to the copy's place in the target, in scaled pixels, and not
    // to the copy's own corner.
    copy.ditherOffset[0] = copy.left;
    copy.ditherOffset[1] = copy.top;
    copy.ditherPattern = region.ditherPattern;
    copy.colorTargetNew = false;
    copy.depthTargetNew = false;
    copy.invalid = false;
    // Must follow the width and height above. The copy is filled by a draw, hence the framebuffer.
    ensureTileCopyTexture(worker, copy, targets.usesHDR, true);

    const float targetScale[2] = {scale[0], scale[1]};
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    int32_t misalignment = 0;
    computeScaledDimensions(framebuffer->width, framebuffer->height, targetScale, scaledWidth, scaledHeight,
                            misalignment);
    // Resizes one target of the framebuffer and returns whether it changed. The scale and the set
    // of resized targets are touched only then. When two copies in a list use the same target, the
    // first normally sees the change, so the target is refilled once.
    auto growTarget = [&](uint32_t kind) {
        RenderTarget* target = targets.get(targetKey(*framebuffer, kind));
        if (!target->resize(worker, scaledWidth, scaledHeight)) {
            return false;
        }
        target->resolutionScale[0] = scale[0];
        target->resolutionScale[1] = scale[1];
        resizedTargets.insert(target);
        return true;
    };
    // A true flag makes performOperations clear the target and load it again from the RDRAM
    // snapshot before anything reads it.
    copy.colorTargetNew = growTarget(RenderTarget::kColorKind);
    // Without depth use the flag stays false, and no depth target is looked up here.
    if (framebuffer->usedAsDepth) {
        copy.depthTargetNew = growTarget(RenderTarget::kDepthKind);
    }
}

// Sizes the destination from the source copy, so the source must have been prepared earlier, in
// this list or a previous one. A source without a texture is marked invalid and the destination is
// left untouched.
void FramebufferStore::prepareReinterpret(CommandWorker* worker, const FramebufferOperation& operation,
                                          bool usesHDR) {
    TileCopy& source = tileCopies[operation.srcTileId];
    source.id = operation.srcTileId;
    if (source.texture == nullptr) {
        source.invalid = true;
        return;
    }
    source.invalid = false;
    uint32_t width = source.width;
    const uint32_t height = source.height;
    float sampleScale = 1.0f;
    // Each step up in siz doubles the bits per texel, so the same row holds half as many texels.
    // From siz 1 to siz 2 a width of 320 becomes 160 and sampleScale 2. The limit of 31 keeps the
    // shifts defined.
    if (operation.srcSiz < operation.dstSiz) {
        const uint32_t shift = std::min<uint32_t>(operation.dstSiz - operation.srcSiz, 31);
        width >>= shift;
        sampleScale = float(1u << shift);
    } else if (operation.dstSiz < operation.srcSiz) {
        // The opposite case: from siz 2 to siz 1 a width of 320 becomes 640 and sampleScale 0.5.
        // The limit on the shift and the 64-bit product keep the value from wrapping before it is
        // capped.
        const uint32_t shift = std::min<uint32_t>(operation.srcSiz - operation.dstSiz, 15);
        width = uint32_t(std::min<uint64_t>(uint64_t(width) << shift, kMaxCopySize));
        sampleScale = 1.0f / float(1u << shift);
    }
    TileCopy& destination = tileCopies[operation.dstTileId];
    destination.id = operation.dstTileId;
    destination.ulScaleS = operation.ulScaleS;
    destination.ulScaleT = operation.ulScaleT;
    destination.texelShift[0] = operation.texelShift[0];
    destination.texelShift[1] = operation.texelShift[1];
    destination.texelMask[0] = operation.texelMask[0];
    destination.texelMask[1] = operation.texelMask[1];
    // The right shift can reach zero, as with a source one pixel wide, and a texture needs at
    // least one.
    destination.width = std::clamp(width, 1u, kMaxCopySize);
    destination.height = std::clamp(height, 1u, kMaxCopySize);
    destination.sampleScale = sampleScale;
    // The dither origin follows the source unchanged, even where the width was halved or doubled.
    destination.ditherOffset[0] = source.ditherOffset[0];
    destination.ditherOffset[1] = source.ditherOffset[1];
    destination.ditherPattern = source.ditherPattern;
    destination.invalid = false;
    // No framebuffer is needed, since a compute shader writes this copy.
    ensureTileCopyTexture(worker, destination, usesHDR, false);
}

// Goes through the list in order, because a reinterpretation takes its size from the source copy
// as prepared so far. Other operation types need no preparation.
void FramebufferStore::prepareOperations(CommandWorker* worker, const std::vector<FramebufferOperation>& operations,
                                         const std::array<float, 4>& scale, RenderTargetStore& targets,
                                         std::unordered_set<RenderTarget*>& resizedTargets) {
    for (const FramebufferOperation& operation : operations) {
        if (operation.type == FramebufferOperation::kCreateTileCopy) {
            prepareTileCopy(worker, operation, scale, targets, resizedTargets);
        } else if (operation.type == FramebufferOperation::kReinterpretTile) {
            prepareReinterpret(worker, operation, targets.usesHDR);
        }
    }
}

// Expects prepareOperations to have run on the same list. Target writes, clears and resolves go
// into the command list during the loop, whereas copy draws and dispatches wait until after it. A
// copy therefore samples its target as the whole loop left it, and all copies are drawn before the
// first reinterpretation runs.
void FramebufferStore::performOperations(CommandWorker* worker, ScratchTextureSource& scratchPool,
                                         const RDRAMSnapshot& snapshot, const ShaderLibrary* shaderLibrary,
                                         TextureCache* textureCache,
                                         const std::vector<FramebufferOperation>& operations,
                                         RenderTargetStore& targets, const std::array<float, 4>& scale,
                                         uint32_t pairIndex, uint64_t frameTime) {
    (void)scale;
    rhi::RenderCommandList* list = worker->commandList.get();
    batch.clear();

    for (const FramebufferOperation& operation : operations) {
        switch (operation.type) {
        case FramebufferOperation::kWriteChanges: {
            Framebuffer* framebuffer = find(operation.address);
            // A modifierKind of zero means there is no target to write to; other values serve
            // directly as the kind in the target's key.
            if (framebuffer == nullptr || framebuffer->modifierKind == 0) {
                break;
            }
            RenderTarget* target = targets.get(targetKey(*framebuffer, framebuffer->modifierKind));
            // Here tileId names a scratch texture in the pool, not a tile copy.
            ScratchTexture* changes = scratchPool.find(operation.tileId);
            if (target->isEmpty() || changes == nullptr) {
                break;
            }
            target->copyFromTexture(worker, changes, framebuffer->width, framebuffer->height, 0, shaderLibrary);
            break;
        }
        case FramebufferOperation::kCreateTileCopy: {
            TileCopy* copy = findTileCopy(operation.tileId);
            if (copy == nullptr || copy->invalid || copy->texture == nullptr) {
                break;
            }
            Framebuffer* framebuffer = find(copy->address);
            if (framebuffer == nullptr) {
                break;
            }
            // Copies are always drawn from the colour target; depth contents are first brought
            // over to it below.
            RenderTarget* target = targets.get(targetKey(*framebuffer, RenderTarget::kColorKind));
            if (target->isEmpty()) {
                break;
            }
            // Uploads all rows of the framebuffer from the snapshot for this pair. When there are
            // none to upload, the target keeps what the preceding clear left.
            auto fillFromSnapshot = [&](RenderTarget* fillTarget, uint32_t kind) {
                ScratchTexture* rows =
                    framebuffer->copySnapshotToTexture(worker, snapshot, scratchPool, kind, framebuffer->fmt,
                                                       pairIndex, 0, framebuffer->height, shaderLibrary);
                if (rows != nullptr) {
                    fillTarget->copyFromTexture(worker, rows, framebuffer->width, framebuffer->height, 0,
                                                shaderLibrary);
                }
            };
            // A resized target has no usable contents, so it is cleared and refilled before the
            // depth step below can write over part of it.
            if (copy->colorTargetNew) {
                target->clearColor(worker);
                fillFromSnapshot(target, RenderTarget::kColorKind);
            }
            // The newest pixels are in the depth target, so the modified area is converted into
            // the colour target before the copy reads it.
            if (framebuffer->modifierKind == Framebuffer::kModifiedByDepth) {
                RenderTarget* depth = targets.get(targetKey(*framebuffer, RenderTarget::kDepthKind));
                if (!depth->isEmpty()) {
                    if (copy->depthTargetNew) {
                        depth->clearDepth(worker);
                        fillFromSnapshot(depth, RenderTarget::kDepthKind);
                    }
                    const FixedPointRect area =
                        framebuffer->modifiedArea.scaled(target->resolutionScale[0], target->resolutionScale[1]);
                    const int32_t left = std::clamp(area.left(false), 0, int32_t(target->width));
                    const int32_t top = std::clamp(area.top(false), 0, int32_t(target->height));
                    // Using left as the lower bound keeps the width from going negative, which the
                    // unsigned casts below would turn into a huge value.
                    const int32_t right = std::clamp(area.right(true), left, int32_t(target->width));
                    const int32_t bottom = std::clamp(area.bottom(true), top, int32_t(target->height));
                    if (right > left && bottom > top) {
                        target->copyFromTarget(worker, depth, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                               uint32_t(bottom - top), shaderLibrary);
                    }
                    // The changes are now in the colour target, so a later copy does not convert
                    // the same area again.
                    framebuffer->resetModifiedArea();
                }
            }
            // The copy samples the resolved texture, so this must come after every write to the
            // target above.
            target->resolve(worker, shaderLibrary);
            if (std::find(batch.sampledTargets.begin(), batch.sampledTargets.end(), target) ==
                batch.sampledTargets.end()) {
                batch.sampledTargets.push_back(target);
            }
            if (target->tileCopySet == nullptr) {
                // Taken once made: a set the device refused is asked for again.
                auto made = std::make_unique<TextureDescriptorSet>();
                makeTextureDescriptorSet(*made, worker->device);
                target->tileCopySet = std::move(made);
            }
            // Written each time, because a resize can replace the resolved texture while the set
            // stays with the target.
            target->tileCopySet->get()->setTexture(target->tileCopySet->gInput, target->getResolvedTexture(),
                                                   RenderTextureLayout::SHADER_READ,
                                                   target->getResolvedTextureView());
            // Clearing the flag puts the texture in the discard list only once, so later lists
            // keep its contents.
            if (copy->textureCreated) {
                batch.newTextures.push_back(copy->texture.get());
                copy->textureCreated = false;
            }
            // Only what lies inside the target is copied.
            const uint32_t right = std::min(copy->left + copy->width, target->width);
            const uint32_t bottom = std::min(copy->top + copy->height, target->height);
            // A copy starting beyond the target's edge gets no draw. With a target 640 wide, a
            // copy at left 600 and width 100 ends at 640 and draws 40 pixels.
            if (right > copy->left && bottom > copy->top) {
                OperationBatch::CopyDraw& draw = batch.copyDraws.emplace_back();
                draw.copy = copy;
                draw.set = target->tileCopySet->get();
                draw.rect[0] = float(copy->left);
                draw.rect[1] = float(copy->top);
                draw.rect[2] = float(right - copy->left);
                draw.rect[3] = float(bottom - copy->top);
            }
            break;
        }
        case FramebufferOperation::kReinterpretTile: {
            TileCopy* source = findTileCopy(operation.srcTileId);
            TileCopy* destination = findTileCopy(operation.dstTileId);
            // A source that could not be prepared ends the operation before a descriptor set is
            // taken.
            if (source == nullptr || source->invalid || source->texture == nullptr || destination == nullptr ||
                destination->texture == nullptr) {
                break;
            }
            OperationBatch::Dispatch& dispatch = batch.dispatches.emplace_back();
            dispatch.source = source;
            dispatch.destination = destination;
            FbReinterpretCB& constants = dispatch.constants;
            constants.resolution[0] = destination->width;
            constants.resolution[1] = destination->height;
            constants.sampleScale = destination->sampleScale;
            constants.srcSiz = operation.srcSiz;
            constants.srcFmt = operation.srcFmt;
            constants.dstSiz = operation.dstSiz;
            constants.dstFmt = operation.dstFmt;
            // Zero is reserved for no palette, so the palette types are moved up by one.
            constants.tlutFormat = operation.tlutHash != 0 ? operation.tlutType + 1 : 0;
            constants.ditherPattern = destination->ditherPattern;
            // The tile id gives different destinations in the same list different noise.
            constants.ditherRandomSeed = uint32_t(operation.dstTileId) + uint32_t(sequence);
            constants.ditherOffset[0] = destination->ditherOffset[0];
            constants.ditherOffset[1] = destination->ditherOffset[1];
            constants.usesHDR = shaderLibrary->usesHDR ? 1 : 0;
            if (destination->textureCreated) {
                batch.newTextures.push_back(destination->texture.get());
                destination->textureCreated = false;
            }

            // The pool grows by one set when every existing one is taken; otherwise a set from an
            // earlier list is used again.
            if (reinterpretSetsUsed >= reinterpretSets.size()) {
                reinterpretSets.resize(reinterpretSetsUsed + 1);
            }
            std::unique_ptr<FramebufferReinterpretDescriptorSet>& slot = reinterpretSets[reinterpretSetsUsed++];
            if (slot == nullptr) {
                // Taken once made: a set the device refused is asked for again.
                auto made = std::make_unique<FramebufferReinterpretDescriptorSet>();
                makeFramebufferReinterpretDescriptorSet(*made, worker->device);
                slot = std::move(made);
            }
            dispatch.set = slot.get();
            rhi::RenderDescriptorSet* set = slot->get();
            set->setTexture(slot->gInputColor, source->texture.get(), RenderTextureLayout::SHADER_READ);
            set->setTexture(slot->gOutput, destination->texture.get(), RenderTextureLayout::GENERAL);

            // The palette; a hash the cache does not hold (yet) reads the dummy rather than
            // whatever the pooled set held before.
            const rhi::RenderTexture* palette = nullptr;
            uint32_t textureIndex = 0;
            if (operation.tlutHash != 0 && textureCache != nullptr &&
                textureCache->useTexture(operation.tlutHash, frameTime, textureIndex)) {
                const Texture* texture = textureCache->getTexture(textureIndex);
                if (texture != nullptr && texture->tmem != nullptr) {
                    palette = texture->tmem.get();
                }
            }
            if (palette == nullptr) {
                // Made on first need and then kept by the store. Its barrier goes straight into
                // the list, ahead of the dispatches recorded after the loop.
                if (dummyTLUT == nullptr) {
                    rhi::RenderTextureDesc desc;
                    desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
                    desc.width = 4;
                    desc.format = rhi::RenderFormat::R8_UINT;
                    dummyTLUT = worker->device->createTexture(desc);
                    dummyTLUT->setName("Framebuffer Dummy TLUT");
                    const RenderTextureBarrier barrier = {dummyTLUT.get(), RenderTextureLayout::SHADER_READ};
                    list->barriers(Barrier::COMPUTE, nullptr, 0, &barrier, 1);
                }
                palette = dummyTLUT.get();
            }
            set->setTexture(slot->gInputTLUT, palette, RenderTextureLayout::SHADER_READ);
            break;
        }
        default:
            break;
        }
    }

    if (!batch.newTextures.empty()) {
        batch.barriers.clear();
        for (rhi::RenderTexture* texture : batch.newTextures) {
            // Destinations of dispatches pass through this layout for the discard as well, and
            // move to GENERAL further down.
            batch.barriers.push_back({texture, RenderTextureLayout::COLOR_WRITE});
        }
        list->barriers(Barrier::GRAPHICS, nullptr, 0, batch.barriers.data(), uint32_t(batch.barriers.size()));
        for (rhi::RenderTexture* texture : batch.newTextures) {
            list->discardTexture(texture);
        }
    }

    if (!batch.copyDraws.empty()) {
        batch.barriers.clear();
        for (const OperationBatch::CopyDraw& draw : batch.copyDraws) {
            batch.barriers.push_back({draw.copy->texture.get(), RenderTextureLayout::COLOR_WRITE});
        }
        for (RenderTarget* target : batch.sampledTargets) {
            batch.barriers.push_back({target->getResolvedTexture(), RenderTextureLayout::SHADER_READ});
        }
        list->barriers(Barrier::GRAPHICS, nullptr, 0, batch.barriers.data(), uint32_t(batch.barriers.size()));
        const PipelineEntry& entry = shaderLibrary->textureCopy;
        list->setPipeline(entry.pipeline.get());
        list->setGraphicsPipelineLayout(entry.pipelineLayout.get());
        // No vertex buffer is bound; the vertex shader has to produce the three vertices on its
        // own.
        list->setVertexBuffers(0, nullptr, 0, nullptr);
        // Consecutive draws from the same target skip binding the set again.
        const rhi::RenderDescriptorSet* boundSet = nullptr;
        for (const OperationBatch::CopyDraw& draw : batch.copyDraws) {
            list->setFramebuffer(draw.copy->framebuffer.get());
            // Drawing starts at the copy's own corner; the region's origin in the target reaches
            // the shader only through the push constants.
            const rhi::RenderViewport viewport = {0.0f, 0.0f, draw.rect[2], draw.rect[3], 0.0f, 1.0f};
            const rhi::RenderRect scissor = {0, 0, int32_t(std::lround(draw.rect[2])),
                                             int32_t(std::lround(draw.rect[3]))};
            list->setViewports(&viewport, 1);
            list->setScissors(&scissor, 1);
            if (draw.set != boundSet) {
                list->setGraphicsDescriptorSet(draw.set, 0);
                boundSet = draw.set;
            }
            const TextureCopyCB constants = {{draw.rect[0], draw.rect[1]}, {draw.rect[2], draw.rect[3]}};
            list->setGraphicsPushConstants(0, &constants);
            list->drawInstanced(3, 1, 0, 0);
        }
        batch.barriers.clear();
        for (const OperationBatch::CopyDraw& draw : batch.copyDraws) {
            batch.barriers.push_back({draw.copy->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        // Both stages are named because draws sample the copies and the dispatches below may read
        // them too.
        list->barriers(Barrier::GRAPHICS | Barrier::COMPUTE, nullptr, 0, batch.barriers.data(),
                       uint32_t(batch.barriers.size()));
    }

    if (!batch.dispatches.empty()) {
        batch.barriers.clear();
        for (const OperationBatch::Dispatch& dispatch : batch.dispatches) {
            batch.barriers.push_back({dispatch.destination->texture.get(), RenderTextureLayout::GENERAL});
        }
        // Sources copied in an earlier list, or never drawn, are read too.
        for (const OperationBatch::Dispatch& dispatch : batch.dispatches) {
            // A texture that one dispatch writes and another reads is already in the list as
            // GENERAL. Adding it again as SHADER_READ would ask for two layouts in one group of
            // barriers.
            const bool alsoDestination =
                std::any_of(batch.dispatches.begin(), batch.dispatches.end(),
                            [&](const OperationBatch::Dispatch& other) { return other.destination == dispatch.source; });
            if (!alsoDestination) {
                batch.barriers.push_back({dispatch.source->texture.get(), RenderTextureLayout::SHADER_READ});
            }
        }
        list->barriers(Barrier::COMPUTE, nullptr, 0, batch.barriers.data(), uint32_t(batch.barriers.size()));
        const PipelineEntry& entry = shaderLibrary->framebufferReinterpret;
        list->setPipeline(entry.pipeline.get());
        list->setComputePipelineLayout(entry.pipelineLayout.get());
        for (const OperationBatch::Dispatch& dispatch : batch.dispatches) {
            list->setComputeDescriptorSet(dispatch.set->get(), 0);
            list->setComputePushConstants(0, &dispatch.constants);
            // Rounds up to whole groups of 8 by 8, so the last partial one still runs: a width of
            // 321 takes 41 groups.
            list->dispatch((dispatch.constants.resolution[0] + 7) / 8, (dispatch.constants.resolution[1] + 7) / 8, 1);
        }
        batch.barriers.clear();
        for (const OperationBatch::Dispatch& dispatch : batch.dispatches) {
            batch.barriers.push_back({dispatch.destination->texture.get(), RenderTextureLayout::SHADER_READ});
        }
        // From here on the destinations can be sampled by draws or serve as sources in later
        // lists.
        list->barriers(Barrier::GRAPHICS | Barrier::COMPUTE, nullptr, 0, batch.barriers.data(),
                       uint32_t(batch.barriers.size()));
    }
}

// Runs both passes over one list. Preparing the whole list first means no copy or target is
// resized between the commands recorded for it.
void FramebufferStore::prepareAndPerformOperations(CommandWorker* worker, ScratchTextureSource& scratchPool,
                                                   const RDRAMSnapshot& snapshot, const ShaderLibrary* shaderLibrary,
                                                   TextureCache* textureCache,
                                                   const std::vector<FramebufferOperation>& operations,
                                                   RenderTargetStore& targets, const std::array<float, 4>& scale,
                                                   uint32_t pairIndex, uint64_t frameTime,
                                                   std::unordered_set<RenderTarget*>& resizedTargets) {
    // Descriptor sets are handed out from the first one again and rewritten, so work recorded with
    // them by an earlier call must be finished by then. performOperations does not reset the count
    // itself.
    reinterpretSetsUsed = 0;
    prepareOperations(worker, operations, scale, targets, resizedTargets);
    performOperations(worker, scratchPool, snapshot, shaderLibrary, textureCache, operations, targets, scale,
                      pairIndex, frameTime);
}

}  // namespace Prism
