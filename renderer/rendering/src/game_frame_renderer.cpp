/*
 * Does the GPU half of a frame flush. `connect` turns the services into hooks and installs `flush`
 * on the driver; `flush` then calls `frameFlush`, which comes back here through those hooks, above
 * all into `renderFrame`. That wraps `drawFrame`, which either just submits the uploads or also
 * renders the framebuffer pairs into RDRAM. In the second case, recordings opened by
 * `startPairFrame` are closed and submitted by `renderPairsToRAM`, possibly several times per
 * frame. `context` carries the progress from one submission to the next, while the thread-local
 * target lists carry the targets whose framebuffer objects must be dropped.
 */
#include "prism/rendering/game_frame_renderer.h"

#include "prism/fbrender/light_estimate.h"
#include "prism/gbi/gbi.h"
#include "prism/presets/preset_library.h"
#include "prism/queues/workload_queue.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/rdp/rdp.h"
#include "pair_targets.h"
#include "prism/textures/texture_cache.h"

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

// The (colour, depth) targets of the pairs being rendered, and the targets that grew.
struct PairTargetLists {
    // Borrowed pointers, owned by the render-target store or by `state.sharedDepthTarget`.
    // `drawFrame` refills the list for every frame it renders to RAM, and the depth entry is the
    // shared target when the pair has no depth of its own.
    std::vector<std::pair<RenderTarget*, RenderTarget*>> targetPairs;
    // Targets that were resized since the last `growTargets`, which drops the framebuffer objects
    // made with them and empties the set.
    std::unordered_set<RenderTarget*> grown;
    // The upload threads whose copies go into the submission being recorded; refilled by each
    // `renderPairsToRAM` call.
    std::vector<BufferUploadThread*> uploadThreads;
};

// Thread-local so that the containers keep their memory between frames, and so that `drawFrame`,
// `growTargets` and `renderPairsToRAM` see the same lists without passing them along. They must
// run on one thread for that reason.
PairTargetLists& pairTargetLists() {
    thread_local PairTargetLists lists;
    return lists;
}

}  // namespace

// The services are looked at once, here, so they have to be in the state before this object is
// built. A null `framebufferRenderer` is what later makes `gpuReady` answer false.
GameFrameRenderer::GameFrameRenderer(RendererState& state) : state(state) {
    const RendererState::Services& sv = state.services;
    if (sv.device != nullptr && sv.gameWorker != nullptr && sv.shaderLibrary != nullptr) {
        framebufferRenderer = std::make_unique<FramebufferRenderer>(sv.gameWorker, sv.shaderLibrary);
    }
}

GameFrameRenderer::~GameFrameRenderer() {
    // Every submission of this renderer was waited for before its flush returned.
    if (driver != nullptr) {
        // The installed callback captures `this`, so it must not outlive the object. It also means
        // the driver has to be still alive at this point.
        driver->frameFlush = nullptr;
    }
    framebufferRenderer.reset();
}

// Not a pure test: it makes the framebuffer-object cache on the first call that finds a device, so
// nothing on the GPU path may use that cache before this has returned true.
bool GameFrameRenderer::gpuReady() {
    const RendererState::Services& sv = state.services;
    if (state.framebufferObjectCache == nullptr && sv.device != nullptr) {
        state.framebufferObjectCache = std::make_unique<FramebufferObjectCache>(sv.device);
    }
    return framebufferRenderer != nullptr && sv.drawDataUploadThread != nullptr &&
           sv.transformUploadThread != nullptr && sv.pairParamsUploadThread != nullptr &&
           state.framebufferObjectCache != nullptr && state.rspProcessStage != nullptr;
}

void GameFrameRenderer::connect(DisplayListDriver& newDriver, const FrameFlushServices& newServices) {
    // The hooks are copied, but the queue, the shader cache and the presets stay borrowed pointers
    // and must live as long as flushes can run.
    services = newServices;
    driver = &newDriver;
    if (services.workloadQueue != nullptr) {
        // From here on the state writes straight into the queue's record, so publishing needs no
        // copy of the workload here.
        state.setCurrentWorkload(&services.workloadQueue->currentWorkload());
    }

    // Starting from empty hooks keeps none from an earlier call: a service that is null now leaves
    // its hook unset.
    flushHooks = FrameFlushHooks();
    if (services.shaderCache != nullptr) {
        SpecializedShaderCache* cache = services.shaderCache;
        flushHooks.prepareShader = [cache](const ProjectionDrawCall::ShaderDescription& d) {
            cache->submit(RenderParams{d.combine0, d.combine1, d.otherModeL, d.otherModeH, d.renderFlags});
        };
    }
    if (services.presets != nullptr) {
        // Both preset hooks exist only when there is a library, which is why the methods behind
        // them dereference `services.presets` without a check.
        flushHooks.addFrameLights = [this](Workload& w) { addFrameLights(w); };
        flushHooks.applyMaterialPresets = [this](Workload& w, ProjectionDrawCall& entry) {
            applyMaterialPresets(w, entry);
        };
    }
    flushHooks.estimateProjectionLight = [this](Projection& projection) { estimateProjectionLight(projection); };
    flushHooks.renderFrame = [this](RendererState&, bool renderToRam) { renderFrame(renderToRam); };
    flushHooks.inspect = services.inspect;
    if (services.workloadQueue != nullptr) {
        WorkloadQueue* queue = services.workloadQueue;
        flushHooks.pushWorkload = [this, queue](Workload&) -> Workload* {
            // Read before the push, so that the state keeps the cursor of the record being
            // published and not one the queue has moved on to.
            state.workloadCursorAtFlush = queue->writeCursor;
            if (!queue->pushWorkload()) {
                // The queue stopped: the record is filled again.
                return nullptr;
            }
            return &queue->currentWorkload();
        };
    }
    flushHooks.updateScreen = services.presentEarly;
    flushHooks.presentEarlyBlocked = services.presentEarlyBlocked;
    flushHooks.clearExtendedOpcode = [this] { driver->clearExtendedOpcode(); };
    flushHooks.stampDebugger = services.stampDebugger;
    // Installed last, when the hooks are complete; the driver's callback goes through `flush`, so
    // it uses the hooks as they stand at the time of the call.
    driver->frameFlush = [this](RendererState&) { flush(); };
}

void GameFrameRenderer::flush() { frameFlush(state, flushHooks); }

// Framebuffer objects refer to the targets, so they are cleared before the targets are destroyed.
// The new settings are stored after that, and targets made from then on, including the shared
// depth target that `drawFrame` recreates, are built with them.
void GameFrameRenderer::updateMultisampling(const rhi::RenderMultisampling& multisampling) {
    if (state.framebufferObjectCache != nullptr) {
        state.framebufferObjectCache->clear();
    }
    state.renderTargetStore.destroyAll();
    state.renderTargetStore.setMultisampling(multisampling);
    state.sharedDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->releaseDummyTargets();
    }
    // The shift is the base-two logarithm of the count: 8 samples give 3, since 1 << 3 is 8. Any
    // other count leaves the previous shift in place.
    switch (multisampling.sampleCount) {
    case 1: state.msaaSampleShift = 0; break;
    case 2: state.msaaSampleShift = 1; break;
    case 4: state.msaaSampleShift = 2; break;
    case 8: state.msaaSampleShift = 3; break;
    default: break;
    }
}

void GameFrameRenderer::addFrameLights(Workload& w) { appendEnabledPresetLights(services.presets->lights, w.pointLights); }

void GameFrameRenderer::applyMaterialPresets(Workload& w, ProjectionDrawCall& entry) {
    PresetLibrary& presets = *services.presets;
    const std::span<const uint32_t> matches = presets.matchMaterials(entry.drawCall, w.drawCallTiles);
    if (matches.empty()) {
        return;
    }
    const uint32_t worldIndex = entry.drawCall.maxWorldIndex;
    // An index outside the transforms falls back to the identity: with 3 world transforms, indices
    // 0 to 2 select a matrix and 3 gives the identity.
    const float4x4 model = worldIndex < w.worldTransforms.size() ? w.worldTransforms[worldIndex] : identityMatrix();
    // Several materials can match one draw call. They are applied to the same entry in match
    // order, so a later one works on what the earlier ones left; an index past the end of the
    // material list is skipped.
    for (const uint32_t index : matches) {
        if (index < presets.drawCalls.materials.size()) {
            applyMaterial(presets.drawCalls.materials[index], presets.lights, model, entry, w.pointLights);
        }
    }
}

// Reduces the lights of one projection to a single estimated light and appends it to that
// projection. The lights are collected before the append, so the estimate does not feed on its own
// result.
void GameFrameRenderer::estimateProjectionLight(Projection& projection) {
    thread_local LightEstimate estimate;
    estimate.reset();
    estimate.addProjectionLights(projection);
    LightDescription light;
    estimate.estimateLight(light, state.lightEstimateIntensity, state.lightEstimateDistance);
    ProjectionPointLight record;
    // The two structs are copied as raw bytes. Equal sizes guarantee that the `memcpy` below,
    // bounded by a member of the record, never reads past the end of `light`.
    static_assert(sizeof(record) == sizeof(light));
    std::memcpy(record.values, &light, sizeof(record.values));
    projection.addLight(record);
}

// Starts the uploads but records no GPU copy: the copies enter a command list later, in
// `drawFrame` without render to RAM or in the first `renderPairsToRAM` with it. The ranges are
// updated first because the transform jobs read them.
void GameFrameRenderer::uploadDrawData() {
    Workload& w = state.currentWorkload();
    const RendererState::Services& sv = state.services;
    w.updateUploadRanges();
    w.uploadDrawData(sv.gameWorker, sv.drawDataUploadThread);
    w.growOutputBuffers(sv.device);
    thread_local std::vector<BufferUploadThread::Upload> transforms(2);
    const auto job = [&](BufferUploadThread::Upload& upload, uint32_t list, const std::vector<float4x4>& data) {
        // The vector is reused from frame to frame, so each job is reset first and no field of the
        // previous frame survives.
        upload = BufferUploadThread::Upload();
        // A raw pointer into the workload's vector, which therefore must not reallocate until the
        // upload thread has been waited for.
        upload.data = data.data();
        // The range counts elements, not bytes: begin 4 and end 10 with the stride of one matrix
        // means six matrices, the fifth to the tenth.
        upload.begin = w.uploadRanges[list].begin;
        upload.end = w.uploadRanges[list].end;
        upload.stride = sizeof(float4x4);
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE;
        upload.pair = &w.buffers[list];
    };
    job(transforms[0], Workload::kViewProjTransforms, w.viewProjTransforms);
    job(transforms[1], Workload::kWorldTransforms, w.worldTransforms);
    sv.transformUploadThread->submit(sv.gameWorker, transforms);
}

void GameFrameRenderer::renderFrame(bool renderToRam) {
    Workload& w = state.currentWorkload();
    // Records are used again, so a message from an earlier frame must go, or this workload would
    // still count as refused.
    w.refusal.clear();
    bool cacheLocked = false;
    try {
        drawFrame(renderToRam, cacheLocked);
    } catch (const rhi::RenderRefused& e) {
        // Out of device or host memory, most often: what was recorded runs, the uploads under
        // way finish, and the workload goes to the workload thread marked, to be dropped there.
        const RendererState::Services& sv = state.services;
        if (sv.gameWorker != nullptr) {
            sv.gameWorker->finishOpenRecording();
        }
        if (sv.drawDataUploadThread != nullptr) {
            sv.drawDataUploadThread->waitForCompletion();
        }
        if (sv.transformUploadThread != nullptr) {
            sv.transformUploadThread->waitForCompletion();
        }
        // The flag is true only between `drawFrame` taking the lock and giving it back, so a
        // refusal before or after that stretch does not release a lock that is not held.
        if (cacheLocked && sv.textureCache != nullptr) {
            sv.textureCache->decrementLock();
        }
        w.refusal = e.what();
    }
}

// Order matters throughout: uploads start first, then targets get their sizes, then loads are
// replayed pair by pair with submissions in between, and eviction comes last, when the GPU work
// recorded here has been waited for.
void GameFrameRenderer::drawFrame(bool renderToRam, bool& cacheLocked) {
    Workload& w = state.currentWorkload();
    const RendererState::Services& sv = state.services;
    TextureCache* cache = sv.textureCache;
    const uint32_t pairCount = std::min<uint32_t>(w.pairCount, uint32_t(w.framebufferPairs.size()));
    const bool gpu = gpuReady();
    renderToRam = renderToRam && gpu;

    if (gpu) {
        uploadDrawData();
    } else {
        // The replay cursors below come from these ranges, so they are needed even when nothing is
        // uploaded.
        w.updateUploadRanges();
    }
    if (renderToRam) {
        RspWorkloadInputs inputs = rspInputs(w);
        // Borrowed after `uploadDrawData`, which has grown the output buffers to what this
        // workload needs.
        BorrowedRspOutputs outputs(w);
        state.rspProcessStage->bindWorkload(inputs, outputs.outputs, 0.0f, 1.0f);
    }
    // Both cursors start at the first entry that is new in this flush. They are copied out before
    // `markUploaded` runs, and the replay moves them forward from pair to pair.
    uint32_t loadCursor = uint32_t(w.uploadRanges[Workload::kLoadOperations].begin);
    uint32_t tileCursor = uint32_t(w.uploadRanges[Workload::kRDPTiles].begin);
    w.markUploaded();
    if (gpu && services.shaderCache != nullptr && services.shaderCache->getUbershader() != nullptr) {
        services.shaderCache->getUbershader()->waitForPipelines();
    }

    if (renderToRam) {
        PairTargetLists& lists = pairTargetLists();
        lists.targetPairs.clear();
        lists.grown.clear();
        // Progress starts again for each frame: no pair rendered, no tile record uploaded, vertex
        // pass still to run.
        context = PairRenderContext();
        CommandWorker* worker = sv.gameWorker;
        // A sizing pass over the pairs before anything is recorded, so that the targets of the
        // pairs do not have to be replaced in the middle of a command list.
        for (uint32_t i = 0; i < pairCount; i++) {
            PairTargetSet set;
            if (!preparePair(i, set)) {
                continue;
            }
            set.colorFramebuffer->uploader.resetPool();
            if (set.depthFramebuffer != nullptr) {
                set.depthFramebuffer->uploader.resetPool();
            }
            if (set.colorTarget->resize(worker, set.width, set.height)) {
                lists.grown.insert(set.colorTarget);
                // A resized target no longer holds the framebuffer's rows, so none of them may
                // count as loaded; the same goes for the pair's own depth below.
                set.colorFramebuffer->loadedHeight = 0;
            }
            RenderTarget* depth = set.depthTarget;
            if (depth == nullptr) {
                // Pairs without a depth framebuffer still need a depth attachment. They share this
                // one, made on first use and kept until the multisampling changes.
                if (state.sharedDepthTarget == nullptr) {
                    state.sharedDepthTarget = std::make_unique<RenderTarget>(
                        0, RenderTarget::kDepthKind, state.renderTargetStore.multisampling,
                        state.renderTargetStore.usesHDR);
                    state.sharedDepthTarget->setupDepth(worker, set.width, set.height);
                }
                depth = state.sharedDepthTarget.get();
                if (depth->resize(worker, set.width, set.height)) {
                    lists.grown.insert(depth);
                }
            } else if (depth->resize(worker, set.width, set.height)) {
                lists.grown.insert(depth);
                set.depthFramebuffer->loadedHeight = 0;
            }
            lists.targetPairs.emplace_back(set.colorTarget, depth);
        }
        // Catches depth targets that fell behind their colour target. Say pair 0 draws to colour A
        // and depth D at 320x240, and pair 1 to A with depth E at 320x480: A grew after D was
        // sized, so D is brought to 320x480 here.
        growTargets(true);
        if (cache != nullptr) {
            cache->incrementLock();
            // Set right after the lock is taken, so that `renderFrame` releases it if a later step
            // is refused.
            cacheLocked = true;
        }
        startPairFrame();
        const bool copyWithGPU = state.emulatorConfig().copyWithGPU;
        for (uint32_t i = 0; i < pairCount; i++) {
            FramebufferPair& pair = w.framebufferPairs[i];
            if (!copyWithGPU) {
                // Without GPU copies, a pair's loads must find the earlier pairs' pixels in RDRAM,
                // so every pair but the first forces a submission. Three pairs then make three
                // submissions: before pair 1, before pair 2 and after the loop. The first has
                // nothing before it to wait for.
                pair.needsResolve = i != 0 ? 1 : 0;
            }
            if (pair.needsResolve != 0) {
                // The tiles of the pairs before this one have their textures.
                context.recordedDrawCalls = tileCursor;
                // Runs before this pair's loads are replayed, because they may read what the
                // earlier pairs drew. It closes the command list, hence the new `startPairFrame`
                // after it.
                renderPairsToRAM(i);
                startPairFrame();
            }
            replayLoadsAndResolveTiles(state, i, loadCursor, tileCursor);
        }
        // The smaller of the two sizes, as `renderPairsToRAM` indexes both arrays up to this
        // count.
        context.recordedDrawCalls = uint32_t(std::min(w.drawCallTiles.size(), w.gpuTiles.size()));
        renderPairsToRAM(pairCount);
        framesRenderedToRAM++;
    } else {
        for (uint32_t i = 0; i < pairCount; i++) {
            replayLoadsAndResolveTiles(state, i, loadCursor, tileCursor);
        }
        if (gpu) {
            CommandWorker* worker = sv.gameWorker;
            BufferUploadThread* first = sv.drawDataUploadThread;
            BufferUploadThread* second = sv.transformUploadThread;
            // Barriers of both threads are grouped around the copies. Recording may overlap with
            // the threads still filling their upload memory, but execution may not, so both are
            // waited for before `execute`.
            worker->commandList->begin();
            first->recordPreCopyBarriers(worker);
            second->recordPreCopyBarriers(worker);
            first->recordCopies(worker);
            second->recordCopies(worker);
            first->recordPostCopyBarriers(worker);
            second->recordPostCopyBarriers(worker);
            worker->commandList->end();
            first->waitForCompletion();
            second->waitForCompletion();
            worker->execute();
            worker->wait();
            if (cache != nullptr) {
                cache->waitForGPUUploads();
            }
        }
    }

    if (cache != nullptr) {
        state.evictedTextureHashes.clear();
        if (cache->evictTextures(state.frameCounter, state.evictedTextureHashes)) {
            // Forgetting the evicted hashes lets a texture count as new when the game loads it
            // again; otherwise it would be taken for one still in the cache.
            state.uploadedTextureHashes.forgetHashes(state.evictedTextureHashes);
        }
    }
    if (renderToRam) {
        if (cache != nullptr) {
            // Cleared before the release, so that the handler in `renderFrame` cannot release the
            // lock a second time.
            cacheLocked = false;
            cache->decrementLock();
        }
        // Taken after the last write-back, so the hashes cover the pixels just written and these
        // do not pass for changes made by the CPU.
        state.framebufferStore.storeRAMHashes(state.rdram);
        framebufferRenderer->advanceFrameCounter();
        state.framebufferChangesPending = 1;
    }
}

// Opens a recording that `renderPairsToRAM` must close. The scratch textures and descriptor sets
// can be reused because the previous submission was waited for. Pass numbers restart, but
// `nextPair`, `uploadedDrawCalls` and `rspProcessed` are kept, since they span the frame's
// submissions.
void GameFrameRenderer::startPairFrame() {
    CommandWorker* worker = state.services.gameWorker;
    state.scratchTexturePool.resetUsage();
    worker->commandList->begin();
    state.framebufferStore.resetDescriptorSetCount();
    framebufferRenderer->resetFrame(worker, false, state.currentWorkload().extendedScale,
                                    state.renderTargetStore.multisampling);
    context.passIndex = 0;
}

// Looks up a pair's framebuffers and targets and works out the size they need, without resizing
// anything. It runs twice per pair: for sizing in `drawFrame` and again when the passes are built.
// On false, `out` is left untouched.
bool GameFrameRenderer::preparePair(uint32_t pairIndex, PairTargetSet& out) {
    Workload& w = state.currentWorkload();
    PairFramebuffers framebuffers;
    if (!w.resolvePairFramebuffers(pairIndex, state.framebufferStore, framebuffers)) {
        return false;
    }
    const FramebufferPair& pair = w.framebufferPairs[pairIndex];
    out = PairTargetSet();
    out.colorFramebuffer = framebuffers.colorFramebuffer;
    out.depthFramebuffer = framebuffers.depthFramebuffer;
    out.colorKey = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTarget::kColorKind);
    out.colorTarget = state.renderTargetStore.get(out.colorKey);
    if (out.depthFramebuffer != nullptr) {
        out.depthKey = RenderTargetKey(pair.depthAddress, pair.colorWidth, 2, RenderTarget::kDepthKind);
        out.depthTarget = state.renderTargetStore.get(out.depthKey);
    }
    out.framebufferWidth = pair.colorWidth;
    out.framebufferHeight = framebuffers.height;
    // The size never falls below what the targets have: a 320x240 pair on a 320x480 colour target
    // asks for 320x480. The pair's own size stays in `framebufferWidth` and `framebufferHeight`,
    // which the write-back uses.
    out.width = std::max<uint32_t>(pair.colorWidth, out.colorTarget->width);
    out.height = std::max<uint32_t>(framebuffers.height, out.colorTarget->height);
    if (out.depthTarget != nullptr) {
        out.width = std::max(out.width, out.depthTarget->width);
        out.height = std::max(out.height, out.depthTarget->height);
    }
    return true;
}

void GameFrameRenderer::growTargets(bool growDepth) {
    PairTargetLists& lists = pairTargetLists();
    CommandWorker* worker = state.services.gameWorker;
    if (growDepth) {
        for (const auto& [color, depth] : lists.targetPairs) {
            if (depth != nullptr && depth->resize(worker, color->width, color->height)) {
                lists.grown.insert(depth);
            }
        }
    }
    // Done even when no depth is checked, because callers may have put targets into `grown`
    // themselves. Cached framebuffer objects would otherwise keep using the replaced textures.
    dropFramebufferObjects(*state.framebufferObjectCache, lists.grown);
    lists.grown.clear();
}

// Needs a command list opened by `startPairFrame` and leaves it closed, executed and waited for.
// Pairs before `context.nextPair` are not rendered again, so successive calls with a rising `end`
// cover each pair once.
void GameFrameRenderer::renderPairsToRAM(uint32_t end) {
    Workload& w = state.currentWorkload();
    const RendererState::Services& sv = state.services;
    CommandWorker* worker = sv.gameWorker;
    const ShaderLibrary* library = sv.shaderLibrary;
    TextureCache* cache = sv.textureCache;
    PairTargetLists& lists = pairTargetLists();
    end = std::min<uint32_t>(end, uint32_t(w.framebufferPairs.size()));
    const uint32_t begin = std::min(context.nextPair, end);

    // 1-2. The targets of the pairs' own operations, then every target at its size.
    for (uint32_t i = begin; i < end; i++) {
        const FramebufferPair& pair = w.framebufferPairs[i];
        state.framebufferStore.prepareOperations(worker, pair.beforeOperations, context.scale,
                                                 state.renderTargetStore, lists.grown);
        state.framebufferStore.prepareOperations(worker, pair.afterOperations, context.scale,
                                                 state.renderTargetStore, lists.grown);
    }
    // Must come before the framebuffer objects are fetched below, since the operations just
    // prepared may have resized a target.
    growTargets(!lists.grown.empty());

    // 3. One pass per pair that drew.
    thread_local std::vector<PairTargetSet> sets;
    // Indexed from `begin`: with `begin` at 2, pair 3 uses `sets[1]`. The assignment also clears
    // `accepted` from the previous call.
    sets.assign(end - begin, PairTargetSet());
    const EmulatorConfiguration& emulator = state.emulatorConfig();
    for (uint32_t i = begin; i < end; i++) {
        PairTargetSet& set = sets[i - begin];
        if (!preparePair(i, set)) {
            continue;
        }
        RenderTarget* depth = set.depthTarget != nullptr ? set.depthTarget : state.sharedDepthTarget.get();
        FramebufferObjectKey key;
        key.color = set.colorKey;
        // Pairs on the shared depth target use one fixed depth key, so their framebuffer objects
        // differ by the colour key alone.
        key.depth = set.depthTarget != nullptr ? set.depthKey : RenderTargetKey(0, 1, 2, RenderTarget::kDepthKind);
        FramebufferRenderer::PassParameters params;
        params.worker = worker;
        params.framebufferObjects = state.framebufferObjectCache->get(key, set.colorTarget, depth);
        params.workload = &w;
        params.pairIndex = i;
        params.nativeWidth = set.framebufferWidth;
        params.scaledWidth = set.width;
        params.scaledHeight = set.height;
        params.shaderCache = services.shaderCache;
        params.resolutionScale[0] = context.scale[0];
        params.resolutionScale[1] = context.scale[1];
        params.maxDrawCalls = 0xFFFFFFFFu;
        params.postBlendNoise = emulator.postBlendNoise;
        params.postBlendNoiseNegative = emulator.postBlendNoiseNegative;
        // Only gathers the pair's draws; the pass itself is recorded further down by
        // `recordFramebuffer`.
        framebufferRenderer->addFramebufferPair(params);
        set.accepted = true;
    }

    // 4. The texture cache's state, its uploads done.
    if (cache != nullptr) {
        // Waiting first means that the state copied next already contains the textures of the
        // loads replayed so far.
        cache->waitForGPUUploads();
        framebufferRenderer->copyTextureCacheState(cache);
    }

    // 5-7. Per-draw records not queued yet (and the earlier ones these pairs' draws sample
    // again, bound for this submission's texture arrays), the vertex pass once, the frame's
    // uploads.
    lists.uploadThreads.clear();
    if (context.recordedDrawCalls > 0) {
        const uint32_t first = context.uploadedDrawCalls;
        // With 40 records uploaded and 100 recorded, this is 60 new ones starting at 40. It may be
        // 0, and the call is still made for the sake of the earlier records.
        const uint32_t count = context.recordedDrawCalls - first;
        framebufferRenderer->bindDrawTextures(w.drawCallTiles.data() + first, count, w.gpuTiles.data() + first,
                                              &state.framebufferStore, cache, state.frameCounter, first);
        thread_local std::vector<BufferUploadThread::Upload> tiles(1);
        tiles[0] = BufferUploadThread::Upload();
        tiles[0].data = w.gpuTiles.data();
        // Starts at 0 and not at `first`, because binding may have changed earlier records too.
        tiles[0].begin = 0;
        tiles[0].end = context.recordedDrawCalls;
        tiles[0].stride = sizeof(interop::GPUTile);
        tiles[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
        tiles[0].pair = &w.buffers[Workload::kGPUTiles];
        sv.pairParamsUploadThread->submit(worker, tiles);
        context.uploadedDrawCalls = context.recordedDrawCalls;
        lists.uploadThreads.push_back(sv.pairParamsUploadThread);
    }
    RspProcessStage* rspStage = nullptr;
    // The draw data and transforms cover the whole workload, so their copies and the vertex pass
    // go into the first submission; later ones reuse the results and pass a null stage.
    if (!context.rspProcessed) {
        lists.uploadThreads.push_back(sv.drawDataUploadThread);
        lists.uploadThreads.push_back(sv.transformUploadThread);
        rspStage = state.rspProcessStage.get();
        context.rspProcessed = true;
    }
    framebufferRenderer->endFrame(worker, &w);
    {
        BorrowedRspOutputs outputs(w);
        framebufferRenderer->recordUploads(worker, lists.uploadThreads, rspStage, nullptr, &outputs.outputs);
    }

    // 8. The passes, each over its framebuffers brought up to date.
    for (uint32_t i = begin; i < end; i++) {
        FramebufferPair& pair = w.framebufferPairs[i];
        // The pair's operations find their scratch textures (a WriteChanges made them when RDRAM
        // was checked) in the workload's own pool, which the workload thread uses after this.
        state.framebufferStore.performOperations(worker, w.scratchPool, w.rdramSnapshot, library, cache,
                                                 pair.beforeOperations, state.renderTargetStore, context.scale, i,
                                                 state.frameCounter);
        PairTargetSet& set = sets[i - begin];
        if (set.accepted) {
            RenderTarget* depth = set.depthTarget != nullptr ? set.depthTarget : state.sharedDepthTarget.get();
            PairSyncInputs sync;
            sync.worker = worker;
            sync.shaderLibrary = library;
            sync.pool = &state.scratchTexturePool;
            sync.snapshot = &w.rdramSnapshot;
            sync.targets = &state.renderTargetStore;
            sync.pairIndex = i;
            sync.rdram = state.rdram;
            sync.rdramSize = state.rdramSize;
            // Shared by pointer so that row uploads recorded during the sync draw from the same
            // count as the write-backs below.
            sync.transferCount = &transferCount;
            const bool depthCopied = syncPairTargets(pair, set, sync);
            // Passes are numbered in the order they were added, skipping pairs that were not
            // accepted: if pair 1 of three is left out, pairs 0 and 2 are passes 0 and 1.
            framebufferRenderer->recordFramebuffer(worker, uint32_t(context.passIndex++));
            recordPairWrites(state.framebufferStore, pair, set, depthCopied);
            // Each write-back seeds its dither noise with its own place in the count.
            set.colorFramebuffer->writeBack(worker, set.colorTarget, set.framebufferWidth, 0, set.framebufferHeight,
                                            pair.colorFmt, transferCount++, library);
            // The shared depth target stands for no address in RDRAM, so there is nothing to write
            // back for it.
            if (set.depthFramebuffer != nullptr && set.depthTarget != nullptr) {
                set.depthFramebuffer->writeBack(worker, depth, set.framebufferWidth, 0, set.framebufferHeight,
                                                Framebuffer::kDepthFormat, transferCount++, library);
            }
        }
        state.framebufferStore.performOperations(worker, w.scratchPool, w.rdramSnapshot, library, cache,
                                                 pair.afterOperations, state.renderTargetStore, context.scale, i,
                                                 state.frameCounter);
    }

    // 9. Submit and wait.
    worker->commandList->end();
    // The recorded copies read memory that the upload threads fill, so the threads must be done
    // before the GPU starts.
    framebufferRenderer->waitForUploads();
    worker->execute();
    // The rows read below exist only once the GPU has finished, and the next recording reuses this
    // one's scratch textures.
    worker->wait();
    pairSubmissions++;

    // 10. What the GPU drew, into RDRAM.
    for (uint32_t i = begin; i < end; i++) {
        PairTargetSet& set = sets[i - begin];
        if (!set.accepted) {
            continue;
        }
        // Limited by both heights: a framebuffer of 240 rows with a pair of 200 writes 200,
        // leaving the RDRAM below the pair alone.
        const uint32_t rows = std::min(set.colorFramebuffer->height, set.framebufferHeight);
        writeRowsToRAM(*set.colorFramebuffer, state.rdram, state.rdramSize, set.framebufferWidth, rows);
        if (set.depthFramebuffer != nullptr && set.depthTarget != nullptr) {
            const uint32_t depthRows = std::min(set.depthFramebuffer->height, set.framebufferHeight);
            writeRowsToRAM(*set.depthFramebuffer, state.rdram, state.rdramSize, set.framebufferWidth, depthRows);
        }
    }
    context.nextPair = end;
}

}  // namespace Prism
