/*
 * Draws one presented picture: it takes the workloads listed in the frame's match state, readies
 * render targets for their framebuffer pairs, then records and runs one command list per workload.
 * Each workload goes through the same stages: bind the vertex passes, size the targets, hand the
 * pairs to the framebuffer renderer, queue uploads, record, then execute and wait. Decisions made
 * while sizing are kept in a per-pair set that the later loops read again by pair index. The frame
 * mutex is held for the whole picture and the submission mutex only around recording and
 * execution. The same class also draws shader warm-up steps, one per call, on the same worker.
 */
#include "prism/rendering/gpu_frame_renderer.h"

#include "pair_targets.h"
#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/texture_cache.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Prism {

namespace {

// Scratch lists of the workload thread, kept between frames.
struct FrameScratch {
    // Targets whose resize reported a change during the current workload. It is a set because
    // several pairs can share one target. It is emptied once the cached framebuffer objects are
    // dropped, so no pointer stays in it for the next workload.
    std::unordered_set<RenderTarget*> grown;
    // Each colour target with the depth target it is drawn with, kept for the second sizing pass.
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs;
    // Threads the current workload must wait for; rebuilt for each workload.
    std::vector<BufferUploadThread*> uploadThreads;
    // Filled once per frame by the upload families, and waited for by the first workload drawn.
    std::vector<BufferUploadThread*> familyThreads;
    // Indexed like the workload's framebufferPairs, rejected pairs included, so one index serves
    // both.
    std::vector<PairTargetSet> sets;
};

// Each calling thread gets its own instance, so no lock is needed here. The contents outlive the
// call, so a list has to be cleared before it is filled again.
FrameScratch& frameScratch() {
    thread_local FrameScratch scratch;
    return scratch;
}

// A limit of the debugger (-1 for all) as a count that takes `limit + 1` items at most.
uint32_t limitedCount(uint32_t count, uint32_t limit) {
    // The no-limit value is tested first because adding 1 to it would wrap to 0 and drop
    // everything. A limit of 0 lets one item through, and a limit of 4 with a count of 3 gives 3.
    return limit == 0xFFFFFFFFu ? count : std::min<uint32_t>(count, limit + 1);
}

// The framebuffers, targets and sizes of pair `k`; false when it drew nothing.
bool preparePairTargets(Workload& w, uint32_t k, const WorkloadParams& params, FramebufferStore& store,
                        RenderTargetStore& targets, PairTargetSet& out) {
    const FramebufferPair& pair = w.framebufferPairs[k];
    // This return comes before anything is acquired, so a pair that drew nothing creates no
    // framebuffer or target and leaves the set as the caller passed it.
    if (pair.drawColorArea.isEmpty()) {
        return false;
    }
    out = PairTargetSet();
    float scale[2] = {params.resolutionScale[0], params.resolutionScale[1]};
    uint32_t downsample = params.downsampleMultiplier;
    const uint32_t width = pair.colorWidth;
    // The height is how far down the pair drew, not the height of the image. A negative bottom is
    // clamped to 0 first, since converting it to unsigned would give a huge height.
    const uint32_t height = uint32_t(std::max(pair.drawColorArea.bottom(true), 0));
    // A pair counts as high resolution from one and a half times the video height: with viHeight
    // 240 the bound is 360. The same 360 is used when viHeight is 0.
    const double highResolution = w.viHeight != 0 ? 1.5 * double(w.viHeight) : 360.0;
    // Tall pairs are drawn at half the scale, never below 1. With a bound of 360, a pair 480 high
    // at scale 4 and downsample 2 goes to scale 2 and downsample 1, while one 240 high keeps 4 and
    // 2. A vertical scale under 2 is left as it is.
    if (double(height) >= highResolution && scale[1] >= 2.0f) {
        scale[0] = std::max(scale[0] / 2.0f, 1.0f);
        scale[1] = std::max(scale[1] / 2.0f, 1.0f);
        downsample = std::max<uint32_t>(downsample / 2, 1);
    }
    const bool colorIsNextDepth = (pair.clearsNextDepth & 1) != 0;
    // Depth is set up when the pair reads or writes it, or when its colour image serves as the
    // next pair's depth. Otherwise depthTarget stays null and the caller substitutes the shared
    // depth target.
    if (pair.depthRead != 0 || pair.depthWrite != 0 || colorIsNextDepth) {
        const uint32_t depthAddress = colorIsNextDepth ? pair.colorAddress : pair.depthAddress;
        out.depthFramebuffer = &store.acquire(depthAddress, 2, width, height);
        out.depthFramebuffer->usedAsDepth = true;
        out.depthKey = RenderTargetKey(depthAddress, width, 2, RenderTarget::kDepthKind);
        out.depthTarget = targets.get(out.depthKey);
        out.depthTarget->resolutionScale[0] = scale[0];
        out.depthTarget->resolutionScale[1] = scale[1];
    }
    // A pair whose colour image is the next pair's depth image draws into its depth target
    // alone. A colour target at that address as well would take its fills, and the depth the
    // next pair compares against would keep what RDRAM held instead of the cleared value.
    if (!colorIsNextDepth) {
        out.colorFramebuffer = &store.acquire(pair.colorAddress, pair.colorSiz, width, height);
        out.colorKey = RenderTargetKey(pair.colorAddress, width, pair.colorSiz, RenderTarget::kColorKind);
        out.colorTarget = targets.get(out.colorKey);
    }
    uint32_t scaledWidth = 0;
    uint32_t scaledHeight = 0;
    int32_t misalignment = 0;
    computeScaledDimensions(width, height, scale, scaledWidth, scaledHeight, misalignment);
    out.framebufferWidth = width;
    out.framebufferHeight = height;
    // At least one of the two is set: the colour target is left out only when colorIsNextDepth
    // holds, and that same condition creates the depth target.
    const RenderTarget* sized = out.colorTarget != nullptr ? out.colorTarget : out.depthTarget;
    // The size never goes below what the target already has, so a small pair drawn after a large
    // one does not ask for a smaller texture.
    out.width = std::max(scaledWidth, sized->width);
    out.height = std::max(scaledHeight, sized->height);
    out.resolutionScale[0] = scale[0];
    out.resolutionScale[1] = scale[1];
    out.downsampleMultiplier = downsample;
    RenderTarget* drawn = out.depthTarget != nullptr ? out.depthTarget : out.colorTarget;
    drawn->resolutionScale[0] = scale[0];
    drawn->resolutionScale[1] = scale[1];
    drawn->downsampleMultiplier = downsample;
    drawn->horizontalMisalignment = misalignment;
    out.misalignment = misalignment;
    if (out.colorTarget != nullptr) {
        out.colorTarget->resolutionScale[0] = scale[0];
        out.colorTarget->resolutionScale[1] = scale[1];
    }
    return true;
}

}  // namespace

void GpuFrameRenderer::renderWorkloadFrame(WorkloadQueue& queue, const WorkloadFrame& frame) {
    const WorkloadQueue::Resources& res = queue.resources;
    SharedResources* shared = res.sharedResources;
    CommandWorker* worker = res.worker;
    FramebufferRenderer* renderer = queue.framebufferRenderer.get();
    // Without these nothing can be drawn, and leaving here comes before any lock, timer or counter
    // is touched. The shader library, texture cache and query pool are not checked here; the cache
    // and the pool are tested where they are used.
    if (shared == nullptr || worker == nullptr || renderer == nullptr || queue.framebufferObjectCache == nullptr ||
        frame.matchState == nullptr || frame.params == nullptr) {
        return;
    }
    const ShaderLibrary* library = res.shaderLibrary;
    TextureCache* cache = res.textureCache;
    const WorkloadParams& params = *frame.params;
    FrameScratch& scratch = frameScratch();

    // Held until the function returns, because the framebuffer and target stores are used
    // throughout. The submission mutex is taken inside it, so the order is frame mutex first,
    // submission mutex second.
    std::lock_guard frameLock(shared->frameMutex);
    const rhi::RenderMultisampling multisampling = shared->renderTargetStore.multisampling;
    const bool multisampled = multisampling.sampleCount >= 2;
    queue.rendererCPUTimer.start();

    // Uploads the matching asks for. The families get the other match state whether or not it
    // was matched itself: its flag decides only which families run, and a first interpolated
    // picture (the state before it unmatched) still blends what the matching paired for it.
    const WorkloadMatchState* previous = frame.previousMatchState;
    const bool previousInterpolated = previous != nullptr && previous->matched != 0;
    WorkloadUploadInputs uploadInputs;
    uploadInputs.worker = worker;
    uploadInputs.ring = &queue.ring;
    uploadInputs.matchState = frame.matchState;
    uploadInputs.previousMatchState = previous;
    uploadInputs.curFrameWeight = frame.frameWeight;
    uploadInputs.prevFrameWeight = frame.priorWeight;
    uploadInputs.aspectScale = params.aspectScale;
    scratch.familyThreads.clear();
    queue.uploadFamilies.run(uploadInputs, frame.tileUploadsNeeded, frame.lookAtUploadsNeeded, scratch.familyThreads);

    shared->framebufferStore.resetTracking();
    // Without multisampling, the store hands out the interpolation target in place of the key's
    // own target, so the pair draws straight into it. With multisampling the pair draws into its
    // normal target, which is resolved into the interpolation target after the pass.
    const bool replacesKey = !multisampled && frame.interpolationTarget != nullptr && !frame.interpolationKey.isEmpty();
    if (replacesKey) {
        shared->renderTargetStore.setOverride(frame.interpolationKey, frame.interpolationTarget);
    }

    // Cleared only after a workload has been drawn, so a skipped index does not use up the wait
    // for the frame-wide uploads.
    bool firstWorkload = true;
    for (const uint32_t index : frame.matchState->workloadIndices) {
        if (index >= WorkloadQueue::kRingSize || queue.ring.workloads[index] == nullptr) {
            continue;
        }
        Workload& w = *queue.ring.workloads[index];

        // The vertex passes at this frame's weights, over every vertex again. The counts are
        // cleared before the outputs are lent: the lent outputs carry them, and a clear made
        // while they are out is overwritten when they come back (the world pass of a workload
        // drawn again for a later picture then ran over no vertex).
        w.clearScreenOutputCounts();
        if (previousInterpolated) {
            w.clearWorldOutputCounts();
        }
        // The outputs are lent only for the inner block and are back in the workload before the
        // recording stage borrows them again.
        const RspWorkloadInputs inputs = rspInputs(w);
        {
            BorrowedRspOutputs outputs(w);
            queue.rspProcessStage->bindWorkload(inputs, outputs.outputs, frame.priorWeight, frame.frameWeight);
            if (previousInterpolated) {
                queue.workloadComputeStage->bindWorkload(inputs, outputs.outputs, frame.priorWeight,
                                                         frame.frameWeight);
            }
        }

        // Targets of the pairs to draw. The framebuffers the CPU overwrote go first: a pair that
        // draws into one of them takes a fresh one, loaded from the frame's RAM, and no pair
        // keeps a framebuffer that is then dropped from under it.
        const uint32_t pairTotal = std::min<uint32_t>(w.pairCount, uint32_t(w.framebufferPairs.size()));
        const uint32_t pairCount = limitedCount(pairTotal, w.debuggerPairLimit);
        for (uint32_t k = 0; k < pairCount; k++) {
            shared->framebufferStore.discard(w.framebufferPairs[k].discards);
        }
        scratch.grown.clear();
        scratch.targetPairs.clear();
        // Puts every entry back to its default, so nothing from an earlier workload shows in a
        // rejected pair.
        scratch.sets.assign(pairCount, PairTargetSet());
        const std::array<float, 4> baseScale = {params.resolutionScale[0], params.resolutionScale[1], 0.0f, 0.0f};
        for (uint32_t k = 0; k < pairCount; k++) {
            PairTargetSet& set = scratch.sets[k];
            // The helper resets the set when it accepts a pair, so the flag has to be stored after
            // it returns.
            set.accepted = preparePairTargets(w, k, params, shared->framebufferStore, shared->renderTargetStore, set);
            if (set.accepted) {
                if (set.colorFramebuffer != nullptr) {
                    set.colorFramebuffer->uploader.resetPool();
                }
                if (set.depthFramebuffer != nullptr) {
                    set.depthFramebuffer->uploader.resetPool();
                }
                // A resize that reports true is treated as losing the contents: loadedHeight goes
                // back to 0 so that the rows are loaded again, and the target is noted so that
                // framebuffer objects built on it are dropped.
                if (set.colorTarget != nullptr && set.colorTarget->resize(worker, set.width, set.height)) {
                    scratch.grown.insert(set.colorTarget);
                    if (set.colorFramebuffer != nullptr) {
                        set.colorFramebuffer->loadedHeight = 0;
                    }
                }
                RenderTarget* depth = set.depthTarget;
                // The pass needs a depth attachment even when the pair uses no depth. One target,
                // made on first use, serves all such pairs and is kept in the queue across frames.
                if (depth == nullptr) {
                    if (queue.sharedDepthTarget == nullptr) {
                        queue.sharedDepthTarget = std::make_unique<RenderTarget>(
                            0, RenderTarget::kDepthKind, multisampling, shared->renderTargetStore.usesHDR);
                        queue.sharedDepthTarget->setupDepth(worker, set.width, set.height);
                    }
                    depth = queue.sharedDepthTarget.get();
                }
                if (depth->resize(worker, set.width, set.height)) {
                    scratch.grown.insert(depth);
                    // Only the pair's own depth target has a framebuffer behind it that needs
                    // reloading; the shared one has none.
                    if (set.depthFramebuffer != nullptr && depth == set.depthTarget) {
                        set.depthFramebuffer->loadedHeight = 0;
                    }
                }
                if (set.colorTarget != nullptr) {
                    scratch.targetPairs.emplace_back(set.colorTarget, depth);
                }
            }
            // Every pair's operations are prepared, as every pair's are recorded below, not only
            // those of pairs that draw: a pair that draws nothing (one that closes a frame with
            // only a tile copy) would have them recorded unprepared, a new tile copy skipped and
            // a reused one copying the rectangle of the frame before.
            const FramebufferPair& pair = w.framebufferPairs[k];
            const std::array<float, 4> scale =
                set.accepted ? std::array<float, 4>{set.resolutionScale[0], set.resolutionScale[1], 0.0f, 0.0f}
                             : baseScale;
            // Operations can resize targets too, so they get the same grown set, and cached
            // framebuffer objects are dropped only after all pairs are prepared.
            shared->framebufferStore.prepareOperations(worker, pair.beforeOperations, scale,
                                                       shared->renderTargetStore, scratch.grown);
            shared->framebufferStore.prepareOperations(worker, pair.afterOperations, scale,
                                                       shared->renderTargetStore, scratch.grown);
        }
        // A later pair may have enlarged a colour target that an earlier pair uses with another
        // depth target. If pair 0 draws A with B at height 480 and pair 1 draws A with C at height
        // 960, A ends at 960 while B is still at 480. This pass brings B up to A's size.
        for (const auto& [color, depth] : scratch.targetPairs) {
            if (depth->resize(worker, color->width, color->height)) {
                scratch.grown.insert(depth);
            }
        }
        // Must come before the framebuffer objects are fetched below, or a pass could get one
        // still built on a texture that the resize replaced.
        dropFramebufferObjects(*queue.framebufferObjectCache, scratch.grown);
        scratch.grown.clear();

        // The frame of the framebuffer renderer.
        const uint32_t drawLimit = w.debuggerDrawCallLimit == 0xFFFFFFFFu ? 0xFFFFFFFFu : w.debuggerDrawCallLimit + 1;
        // The lock is released only after the worker has finished, so it covers both the recording
        // and the GPU's use of the textures.
        if (cache != nullptr) {
            cache->incrementLock();
            renderer->copyTextureCacheState(cache);
        }
        queue.scratchTexturePool.resetUsage();
        shared->framebufferStore.resetDescriptorSetCount();
        renderer->resetFrame(worker, queue.ubershadersVisible.load(), w.extendedScale, multisampling);

        uint32_t drawsBefore = 0;
        for (uint32_t k = 0; k < pairCount; k++) {
            const FramebufferPair& pair = w.framebufferPairs[k];
            PairTargetSet& set = scratch.sets[k];
            // The draw limit runs over the whole workload, so rejected pairs count towards it as
            // well. With drawLimit 10 and pairs of 6, 3 and 4 draws, left is 10, 4 and 1, and the
            // pairs draw 6, 3 and 1.
            const uint32_t left = drawLimit > drawsBefore ? drawLimit - drawsBefore : 0;
            drawsBefore += pair.drawCount;
            if (!set.accepted) {
                continue;
            }
            // Cannot be null here: the preparation loop created the shared target for any accepted
            // pair without its own depth.
            RenderTarget* depth = set.depthTarget != nullptr ? set.depthTarget : queue.sharedDepthTarget.get();
            FramebufferObjectKey key;
            key.color = set.colorKey;
            // The shared depth target belongs to no address in RDRAM, so it gets a fixed key of
            // its own.
            key.depth = set.depthTarget != nullptr ? set.depthKey : RenderTargetKey(0, 1, 2, RenderTarget::kDepthKind);
            // Under the override one colour key can stand for different textures from picture to
            // picture, so the present index becomes part of the key for the interpolation target.
            key.tag = set.colorTarget != nullptr && set.colorTarget == frame.interpolationTarget ? frame.presentIndex : 0;
            FramebufferRenderer::PassParameters p;
            p.worker = worker;
            p.framebufferObjects = queue.framebufferObjectCache->get(key, set.colorTarget, depth);
            p.workload = &w;
            p.pairIndex = k;
            p.nativeWidth = set.framebufferWidth;
            p.scaledWidth = set.width;
            p.scaledHeight = set.height;
            p.shaderCache = res.shaderCache;
            p.resolutionScale[0] = set.resolutionScale[0];
            p.resolutionScale[1] = set.resolutionScale[1];
            p.gameAspectRatio = params.originalAspect;
            p.targetAspectRatio = params.targetAspect;
            p.extendedAspectPercentage = params.extendedAspectProportion;
            p.horizontalMisalignment = float(set.misalignment);
            p.ubershadersOnly = queue.ubershadersOnly.load();
            p.postBlendNoise = params.postBlendNoise;
            p.postBlendNoiseNegative = params.postBlendNoiseNegative;
            // Reaches 0 once the limit is used up, yet the pair is still added, so the pass
            // numbering used while recording is not disturbed.
            p.maxDrawCalls = std::min(left, pair.drawCount);
            p.highlightColors = w.highlightColors.empty() ? nullptr : &w.highlightColors;
            renderer->addFramebufferPair(p);
        }

        // Per-draw records and the uploads to wait for.
        scratch.uploadThreads.clear();
        if (!w.gpuTiles.empty() && res.uploadThreads[2] != nullptr) {
            // The two arrays are read in parallel, so the shorter one sets the count.
            const uint32_t count = uint32_t(std::min(w.gpuTiles.size(), w.drawCallTiles.size()));
            // Comes before the submit below because both work on gpuTiles, and the upload should
            // carry the tiles as this call leaves them.
            renderer->bindDrawTextures(w.drawCallTiles.data(), count, w.gpuTiles.data(), &shared->framebufferStore,
                                       cache, w.frameIndex);
            // A one-element list reused by the thread to avoid an allocation per workload; it is
            // reset before it is filled, so no field carries over.
            thread_local std::vector<BufferUploadThread::Upload> tiles(1);
            tiles[0] = BufferUploadThread::Upload();
            tiles[0].data = w.gpuTiles.data();
            tiles[0].end = w.gpuTiles.size();
            tiles[0].stride = sizeof(interop::GPUTile);
            tiles[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
            tiles[0].pair = &w.buffers[Workload::kGPUTiles];
            res.uploadThreads[2]->submit(worker, tiles);
            scratch.uploadThreads.push_back(res.uploadThreads[2]);
        }
        // The matching and family uploads are made once for the whole picture. Waiting for them in
        // the first workload is enough, as later workloads execute after it.
        if (firstWorkload) {
            if (frame.matchingUploadsPending && res.uploadThreads[1] != nullptr) {
                scratch.uploadThreads.push_back(res.uploadThreads[1]);
            }
            scratch.uploadThreads.insert(scratch.uploadThreads.end(), scratch.familyThreads.begin(),
                                         scratch.familyThreads.end());
        }

        // Recording and execution.
        {
            std::lock_guard submission(queue.submissionMutex);
            // Declared after the lock, so it is destroyed first, while the submission mutex is
            // still held.
            const OpenRecordingFinisher finisher(worker);
            rhi::RenderCommandList* list = worker->commandList.get();
            list->begin();
            if (queue.queryPool != nullptr) {
                // The two queries are reset before they are written again: slot 0 marks the start
                // of the list and slot 1 its end.
                list->resetQueryPool(queue.queryPool.get(), 0, 2);
                list->writeTimestamp(queue.queryPool.get(), 0);
            }
            renderer->endFrame(worker, &w);
            {
                BorrowedRspOutputs outputs(w);
                // The compute stage is passed only under the condition that bound it above;
                // otherwise it would run with the bindings of some earlier workload.
                renderer->recordUploads(worker, scratch.uploadThreads, queue.rspProcessStage.get(),
                                        previousInterpolated ? queue.workloadComputeStage.get() : nullptr,
                                        &outputs.outputs);
            }
            // Counts accepted pairs only, matching the order in which they were added to the
            // renderer. If pair 1 of three is rejected, pairs 0 and 2 are passes 0 and 1.
            uint32_t passIndex = 0;
            for (uint32_t k = 0; k < pairCount; k++) {
                FramebufferPair& pair = w.framebufferPairs[k];
                PairTargetSet& set = scratch.sets[k];
                const std::array<float, 4> scale =
                    set.accepted ? std::array<float, 4>{set.resolutionScale[0], set.resolutionScale[1], 0.0f, 0.0f}
                                 : baseScale;
                // The pair's operations find their scratch textures (a WriteChanges made them when
                // the display-list side checked RDRAM) in the workload's own pool.
                shared->framebufferStore.performOperations(worker, w.scratchPool, w.rdramSnapshot, library, cache,
                                                           pair.beforeOperations, shared->renderTargetStore, scale, k,
                                                           w.frameIndex);
                if (set.accepted) {
                    PairSyncInputs sync;
                    sync.worker = worker;
                    sync.shaderLibrary = library;
                    sync.pool = &queue.scratchTexturePool;
                    sync.snapshot = &w.rdramSnapshot;
                    sync.targets = &shared->renderTargetStore;
                    sync.pairIndex = k;
                    // Brings the targets up to date before the pass draws over them. The result is
                    // kept for recordPairWrites, which runs after the pass.
                    const bool depthWritten = syncPairTargets(pair, set, sync);
                    renderer->recordFramebuffer(worker, passIndex++);
                    passesRecorded.fetch_add(1);
                    RenderTarget* depth =
                        set.depthTarget != nullptr ? set.depthTarget : queue.sharedDepthTarget.get();
                    // After the pass the targets move to readable layouts, because the resolve and
                    // the operations that follow may sample them. There are two barriers, or one
                    // when the pair has depth alone.
                    rhi::RenderTextureBarrier barriers[2];
                    uint32_t barrierCount = 0;
                    if (set.colorTarget != nullptr) {
                        barriers[barrierCount++] = {set.colorTarget->texture.get(),
                                                    rhi::RenderTextureLayout::SHADER_READ};
                    }
                    barriers[barrierCount++] = {depth->texture.get(), rhi::RenderTextureLayout::DEPTH_READ};
                    list->barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0,
                                   barriers, barrierCount);
                    // The signed comparison lets a negative keyPairIndex match no pair. The
                    // resolve comes after the barriers, which make the colour target readable, and
                    // before the pair's after operations, so it takes the picture as the pass left
                    // it.
                    if (int32_t(k) == frame.keyPairIndex && multisampled && frame.interpolationTarget != nullptr &&
                        set.colorTarget != nullptr) {
                        frame.interpolationTarget->resize(worker, set.colorTarget->width, set.colorTarget->height);
                        frame.interpolationTarget->resolveFromTarget(worker, set.colorTarget, library);
                    }
                    recordPairWrites(shared->framebufferStore, pair, set, depthWritten);
                }
                shared->framebufferStore.performOperations(worker, w.scratchPool, w.rdramSnapshot, library, cache,
                                                           pair.afterOperations, shared->renderTargetStore, scale, k,
                                                           w.frameIndex);
            }
            if (queue.queryPool != nullptr) {
                list->writeTimestamp(queue.queryPool.get(), 1);
            }
            list->end();
            // Recording can overlap with the upload threads, but execution cannot: the GPU must
            // not read the buffers before they are filled.
            renderer->waitForUploads();
            worker->execute();
            // Waiting here lets the next workload reuse the worker's command list and the pools
            // that are reset per workload, and makes the timestamps ready to read.
            worker->wait();
        }
        if (queue.queryPool != nullptr) {
            queue.queryPool->queryResults();
            const uint64_t* stamps = queue.queryPool->getResults();
            // The stamps are unsigned, so an end before the start would wrap to an enormous time;
            // such a pair is not logged. A difference of 4,000,000 is logged as 4.0.
            if (stamps != nullptr && stamps[1] >= stamps[0]) {
                queue.rendererGPUTimer.logValue(double(stamps[1] - stamps[0]) / 1e6);
            }
        }
        if (cache != nullptr) {
            cache->decrementLock();
        }
        firstWorkload = false;
    }

    // Removed while the frame mutex is still held, so the next holder finds the key's own target
    // in the store.
    if (replacesKey) {
        shared->renderTargetStore.clearOverride(frame.interpolationKey);
    }
    renderer->advanceFrameCounter();
    // Counts pictures, not workloads: it goes up once per call that gets past the checks at the
    // top, even if every workload index was skipped.
    framesRendered.fetch_add(1);
    queue.rendererCPUTimer.end();
    queue.rendererCPUTimer.log();
    queue.rendererCPUTimer.clear();
}

// Draws one warm-up step per call, so the caller can spread the work and stop between steps. It
// returns true after a step is drawn, and false when a needed resource is absent or drawNextStep
// reports that it drew none.
bool GpuFrameRenderer::warmUp(WorkloadQueue& queue) {
    const WorkloadQueue::Resources& res = queue.resources;
    SharedResources* shared = res.sharedResources;
    if (res.worker == nullptr || res.shaderLibrary == nullptr || res.shaderCache == nullptr || shared == nullptr) {
        return false;
    }
    // Built on the first call and kept for the following ones, so the multisampling and HDR
    // settings read here stay in force until endWarmUp.
    if (ubershaderWarmUp == nullptr) {
        rhi::RenderMultisampling multisampling;
        bool usesHDR = false;
        {
            // Held only to copy the two settings, and released before the submission mutex is
            // taken. This function therefore never holds both, and cannot deadlock with a frame
            // that takes the submission mutex inside the frame mutex.
            std::lock_guard frameLock(shared->frameMutex);
            multisampling = shared->renderTargetStore.multisampling;
            usesHDR = shared->renderTargetStore.usesHDR;
        }
        ubershaderWarmUp =
            std::make_unique<UbershaderWarmUp>(res.worker, res.shaderLibrary, res.shaderCache, multisampling, usesHDR);
    }
    std::lock_guard submission(queue.submissionMutex);
    const OpenRecordingFinisher finisher(res.worker);
    if (!ubershaderWarmUp->drawNextStep()) {
        return false;
    }
    warmUpSteps.fetch_add(1);
    return true;
}

// Frees the warm-up state; a later warmUp call would build a new one from the settings in force
// then, starting over.
void GpuFrameRenderer::endWarmUp(WorkloadQueue&) { ubershaderWarmUp.reset(); }

}  // namespace Prism
