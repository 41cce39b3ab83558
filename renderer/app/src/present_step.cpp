/*
 * Puts one queued present on the window: it picks the render target that holds the picture, draws
 * it into one or more swap-chain images and paces them on the display. processPresent runs the
 * whole sequence on one command worker and waits for the GPU after each drawn frame, so a single
 * command list and a single readback buffer serve all frames. While recording, recordReadback may
 * add a copy of the shown texture, and finishReadback turns it into the CPU-side picture once that
 * wait is over. The picture and its valid flag are shared with callers of lastPicture and
 * hasPicture through pictureMutex. The render targets are shared with the workload thread, kept
 * from it either by a pacing hold or by the frame mutex.
 */
#include "prism/app/present_step.h"

#include "prism/common/user_config.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/gbi/gbi.h"
#include "prism/gpu/command_worker.h"
#include "prism/queues/shared_resources.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace Prism {

namespace {

using rhi::RenderTextureLayout;

// One present's copy of the shared configuration. Every frame of a present uses the same values
// even if the user changes a setting meanwhile, and shared.mutex need not stay locked while
// drawing.
struct Settings {
    uint32_t sampleCount = 1;
    // Only the first two elements are filled from the shared state; the last two stay 0.
    std::array<float, 4> resolutionScale = {1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t presentationMode = 0;
    bool removeBlackBorders = false;
    bool stretch = false;
    uint32_t filtering = 1;
    uint32_t gameRate = 0;
    uint32_t targetRate = 0;
};

Settings readSettings(SharedResources& shared) {
    Settings s;
    s.sampleCount = shared.renderTargetStore.multisampling.sampleCount;
    std::lock_guard lock(shared.mutex);
    s.resolutionScale[0] = shared.resolutionScale[0];
    s.resolutionScale[1] = shared.resolutionScale[1];
    s.presentationMode = shared.enhancementConfig.presentationMode;
    s.removeBlackBorders = shared.enhancementConfig.removeBlackBorders;
    s.stretch = shared.userConfig.aspectRatio == RenderUserConfig::AspectRatio::Stretch;
    s.filtering = uint32_t(shared.userConfig.filtering);
    s.gameRate = shared.gameRate;
    s.targetRate = shared.targetRate;
    return s;
}

// Lets the held pacing record go however the present ends.
struct HoldRelease {
    SharedResources& shared;
    PacingHold& hold;
    ~HoldRelease() { shared.releasePacing(hold); }
};

// Adds an entry only when the registers changed and the present is not a repeat, so a still
// picture does not push older entries out of the history. processPresent calls it after choosing
// the framebuffer, so that choice sees the history of earlier pictures.
void pushHistory(VIHistory& history, const VIRegisters& vi, uint32_t width, bool repeat) {
    if (!repeat && vi.differs(history.current().registers)) {
        history.push(vi, width);
    }
}

}  // namespace

SwapChainPresentStep::~SwapChainPresentStep() { releaseResources(); }

// Drops the GPU objects only. The kept picture and its valid flag stay, so lastPicture still
// succeeds afterwards; clearing readbackPending keeps finishReadback from looking for the buffer
// dropped here.
void SwapChainPresentStep::releaseResources() {
    std::lock_guard lock(pictureMutex);
    readbackBuffer.reset();
    readbackSize = 0;
    readbackPending = false;
    presentPass.descriptorSet.reset();
    presentPass.descriptorSampler = nullptr;
}

// Copies the picture under the lock, so the caller owns a complete image that a later present
// cannot alter. Without a picture yet, `out` is left as it was.
bool SwapChainPresentStep::lastPicture(PresentedPicture& out) {
    std::lock_guard lock(pictureMutex);
    if (!pictureValid) {
        return false;
    }
    out = picture;
    return true;
}

bool SwapChainPresentStep::hasPicture() {
    std::lock_guard lock(pictureMutex);
    return pictureValid;
}

// Records the copy into the caller's open list; the pixels can be read only after that list has
// run, which is finishReadback's part. The texture must arrive in the SHADER_READ layout and is
// returned to it.
void SwapChainPresentStep::recordReadback(PresentQueue& queue, rhi::RenderCommandList* list,
                                          rhi::RenderTexture* texture, rhi::RenderFormat format, uint32_t width,
                                          uint32_t height) {
    // Cleared before the checks, so each early return leaves finishReadback with nothing to do
    // instead of reading the pixels of an earlier frame.
    readbackPending = false;
    if (!keepLastPicture.load() || texture == nullptr || width == 0 || height == 0 ||
        (format != rhi::RenderFormat::R8G8B8A8_UNORM && format != rhi::RenderFormat::R16G16B16A16_UNORM)) {
        return;
    }
    const uint32_t pixelBytes = format == rhi::RenderFormat::R8G8B8A8_UNORM ? 4 : 8;
    // Widened to 64 bits before multiplying. A 640 by 480 picture takes 1228800 bytes with 4 bytes
    // per pixel and 2457600 with 8.
    const uint64_t size = uint64_t(width) * height * pixelBytes;
    {
        std::lock_guard lock(pictureMutex);
        // The buffer only grows: a smaller picture reuses the larger buffer. Replacing it here is
        // possible because processPresent waits for the GPU after each submission, so no earlier
        // copy is still writing to it.
        if (readbackBuffer == nullptr || readbackSize < size) {
            try {
                readbackBuffer = queue.external.device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(size));
                readbackSize = readbackBuffer != nullptr ? size : 0;
            } catch (const rhi::RenderRefused& e) {
                // The picture is shown; only its copy for the screenshot is not kept.
                std::fprintf(stderr, "The shown picture was not kept: %s.\n", e.what());
                // A throw leaves the old, too small buffer in place. It has to go, or the null
                // check below would pass and the copy would run past its end.
                readbackBuffer.reset();
                readbackSize = 0;
            }
        }
        if (readbackBuffer == nullptr) {
            return;
        }
    }
    const rhi::RenderTextureBarrier toCopy{texture, RenderTextureLayout::COPY_SOURCE};
    list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(
        rhi::RenderTextureCopyLocation::PlacedFootprint(readbackBuffer.get(), format, width, height, 1, width),
        rhi::RenderTextureCopyLocation::Subresource(texture));
    const rhi::RenderTextureBarrier toRead{texture, RenderTextureLayout::SHADER_READ};
    list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    readbackWidth = width;
    readbackHeight = height;
    readbackRowWidth = width;
    readbackFormat = format;
    readbackPending = true;
}

// Call it only after the GPU has finished the list recordReadback wrote to. If the buffer cannot
// be mapped, the previous picture and its id stay as they were.
void SwapChainPresentStep::finishReadback(uint64_t presentId) {
    if (!readbackPending) {
        return;
    }
    readbackPending = false;
    std::lock_guard lock(pictureMutex);
    const void* mapped = readbackBuffer != nullptr ? readbackBuffer->map() : nullptr;
    if (mapped == nullptr) {
        return;
    }
    picture.width = readbackWidth;
    picture.height = readbackHeight;
    picture.presentId = presentId;
    // The result is tightly packed with 4 bytes per pixel whatever the source format, so a 16-bit
    // source shrinks to half its size.
    picture.rgba.resize(size_t(readbackWidth) * readbackHeight * 4);
    if (readbackFormat == rhi::RenderFormat::R8G8B8A8_UNORM) {
        for (uint32_t y = 0; y < readbackHeight; y++) {
            std::memcpy(picture.rgba.data() + size_t(y) * readbackWidth * 4,
                        static_cast<const uint8_t*>(mapped) + size_t(y) * readbackRowWidth * 4, size_t(readbackWidth) * 4);
        }
    } else {
        const auto* words = static_cast<const uint16_t*>(mapped);
        for (uint32_t y = 0; y < readbackHeight; y++) {
            for (uint32_t x = 0; x < readbackWidth * 4; x++) {
                const uint16_t v = words[size_t(y) * readbackRowWidth * 4 + x];
                // Scales 0..65535 to 0..255 with rounding: 65535 gives 255, 32768 gives 128, 128
                // gives 0 and 129 gives 1. The largest intermediate value is 16744192, which fits
                // in 32 bits.
                picture.rgba[size_t(y) * readbackWidth * 4 + x] = uint8_t((uint32_t(v) * 255 + 32767) / 65535);
            }
        }
    }
    readbackBuffer->unmap();
    pictureValid = true;
}

// Works on the CPU alone, with no readback, so the picture is replaced at once, before the black
// frame itself has been submitted.
void SwapChainPresentStep::keepBlackPicture(uint64_t presentId, const VIRegisters& vi) {
    if (!keepLastPicture.load()) {
        return;
    }
    // The window shows only the black clear: so does the kept picture, at the last picture's
    // size (the drawing resolution's), or the VI's before the first one.
    std::lock_guard lock(pictureMutex);
    // Without an earlier picture the size has to come from the VI. If that is hidden or has no
    // area there is no size to use, and no picture is made.
    if (!pictureValid) {
        const VISize size = vi.isVisible() ? vi.framebufferSize() : VISize{};
        if (size.width == 0 || size.height == 0) {
            return;
        }
        picture.width = size.width;
        picture.height = size.height;
    }
    picture.presentId = presentId;
    // Zero bytes are transparent black, so the loop then sets each fourth byte, the alpha, to make
    // the picture opaque.
    picture.rgba.assign(size_t(picture.width) * picture.height * 4, 0);
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 255;
    }
    pictureValid = true;
}

// `swapChainValid` goes in and out: it turns false when a framebuffer cannot be made, or when
// acquiring or presenting an image fails. Drawing then stops, but the frame loop still reports
// paced frames, releases the hold and publishes the present id, so threads waiting on those are
// not left behind.
void SwapChainPresentStep::processPresent(PresentQueue& queue, Present& present, bool& swapChainValid) {
    PresentQueue::External& ext = queue.external;
    SharedResources& shared = *ext.sharedResources;
    CommandWorker* worker = ext.presentGraphics;
    rhi::RenderSwapChain* swapChain = ext.swapChain;
    const ShaderLibrary* library = ext.shaderLibrary;
    const Settings settings = readSettings(shared);
    VIRegisters vi;
    std::copy(present.vi.begin(), present.vi.end(), vi.words);

    // Step 1: framebuffer work the screen update queued for this picture.
    if (!present.framebufferOperations.empty()) {
        std::lock_guard lock(queue.framebufferOperationsMutex);
        CommandWorkerScope scope(worker);
        std::unordered_set<RenderTarget*> resized;
        const RDRAMSnapshot snapshot;
        shared.framebufferStore.prepareAndPerformOperations(worker, queue.operationsTexturePool, snapshot, library,
                                                            nullptr, present.framebufferOperations,
                                                            shared.renderTargetStore, settings.resolutionScale, 0, 0,
                                                            resized);
    }

    // Step 2: the picture. The frames shown are those of the workload this present was queued
    // after, held from here to the end.
    PacingHold hold;
    HoldRelease holdRelease{shared, hold};
    int32_t frames = 1;
    RenderTarget* target = nullptr;
    bool rtLocked = false;
    // Locked only on the paths that read a target without a pacing hold. Those paths also set or
    // keep `frames` at 1, so the loop can unlock it after its first pass.
    std::unique_lock<std::mutex> frameLock(shared.frameMutex, std::defer_lock);
    const VISize size = vi.isVisible() ? vi.framebufferSize() : VISize{};
    if (size.width != 0 && size.height != 0) {
        // With presentFromRDRAM set, or when the store has no framebuffer at the VI's address,
        // viFb is null and the picture is uploaded from the present's RDRAM bytes instead.
        Framebuffer* viFb = queue.presentFromRDRAM.load() ? nullptr : shared.framebufferStore.find(vi.framebufferAddress());
        Framebuffer* chosen = viFb;
        if (present.debuggerViewActive) {
            if (Framebuffer* selected = shared.framebufferStore.find(present.debuggerFramebufferAddress)) {
                chosen = selected;
            }
        }
        if (viFb != nullptr && chosen != nullptr) {
            // The picture is the framebuffer's of the newest workload (up to the one this
            // present was queued after) that drew it; that workload's frames are shown.
            const auto shows = [&](uint32_t address) {
                const Framebuffer* fb = shared.framebufferStore.find(address);
                if (fb == nullptr) {
                    return false;
                }
                if (settings.presentationMode == 1 && !present.debuggerViewActive) {
                    for (const VIHistory::Entry& entry : viHistory.entries) {
                        if (fb->address == entry.registers.framebufferAddress() && fb->width == entry.width &&
                            fb->siz == entry.registers.pixelSize() && entry.registers.sameGeometry(vi)) {
                            return true;
                        }
                    }
                    return false;
                }
                return fb == chosen;
            };
            hold = shared.holdPacing(present.workloadId, shows);
            Framebuffer* taken = nullptr;
            // Takes the first held address that passes the same test given to holdPacing. The
            // presented flag is cleared on the framebuffers passed on the way, so of those visited
            // only the taken one ends up marked.
            for (uint32_t address : hold.addresses) {
                Framebuffer* fb = shared.framebufferStore.find(address);
                if (fb == nullptr) {
                    continue;
                }
                fb->presented = false;
                if (shows(address)) {
                    taken = fb;
                    break;
                }
            }
            if (taken != nullptr) {
                taken->presented = true;
                frames = int32_t(hold.frameCount);
            } else {
                // No held workload drew the picture, so nothing protects its target from the
                // workload thread. The frame lock is kept until the first frame has been drawn,
                // and just that frame is shown.
                frameLock.lock();
                rtLocked = true;
                frames = 1;
                taken = chosen;
            }
            // The store is the workload thread's while it renders: look the target up under the
            // frame lock. Frames of the workload taken are waited for without it (the workload
            // thread needs it to make them).
            std::unique_lock<std::mutex> lookupLock(shared.frameMutex, std::defer_lock);
            // A std::mutex must not be locked twice by one thread, so this is skipped when
            // frameLock already has it. Otherwise lookupLock ends with this block, before the loop
            // starts waiting for paced frames.
            if (!rtLocked) {
                lookupLock.lock();
            }
            target = shared.renderTargetStore.get(RenderTargetKey(taken->address, taken->width, taken->siz, 1));
            if (target != nullptr && target->isEmpty()) {
                // The framebuffer's memory was last written through a target of another kind, so
                // the colour target is out of date in that area. The area is copied over from the
                // other target before the picture is shown.
                target = nullptr;
            } else if (target != nullptr && taken->modifiedByOther(RenderTarget::kColorKind)) {
                RenderTarget* other =
                    shared.renderTargetStore.get(RenderTargetKey(taken->address, taken->width, taken->siz, taken->modifierKind));
                if (other != nullptr && !other->isEmpty()) {
                    CommandWorkerScope scope(worker);
                    const FixedPointRect& area = taken->modifiedArea;
                    // Rounds outwards so that partly covered pixels are included. Quarter-pixel
                    // edges 5 and 9 (1.25 and 2.25) become 1 and 3, two pixels wide.
                    const int32_t left = area.left(false);
                    const int32_t top = area.top(false);
                    const int32_t right = area.right(true);
                    const int32_t bottom = area.bottom(true);
                    // An empty area is inverted; without this test the unsigned differences below
                    // would wrap to huge sizes.
                    if (right > left && bottom > top) {
                        target->copyFromTarget(worker, other, uint32_t(left), uint32_t(top), uint32_t(right - left),
                                               uint32_t(bottom - top), library);
                    }
                }
            }
            pushHistory(viHistory, vi, viFb->width, present.repeat);
        } else {
            // The RDRAM path.
            Framebuffer& fb = queue.rdramFramebuffer;
            fb.address = vi.framebufferAddress();
            fb.width = size.width;
            fb.height = size.height;
            fb.siz = uint8_t(vi.pixelSize());
            frameLock.lock();
            rtLocked = true;
            target = shared.renderTargetStore.get(RenderTargetKey(fb.address, size.width, fb.siz, 1));
            if (target != nullptr) {
                // The bytes are at the console's own resolution, so the target is brought to the
                // VI's size with scale 1 and no downsampling, whatever the user's resolution
                // setting is.
                target->resize(worker, size.width, size.height);
                target->resolutionScale[0] = 1.0f;
                target->resolutionScale[1] = 1.0f;
                target->downsampleMultiplier = 1;
                fb.uploader.resetPool();
                {
                    CommandWorkerScope scope(worker);
                    // Clears first, so rows the upload does not cover, or a failed upload that
                    // gives no scratch texture, show the clear colour and not an earlier picture.
                    target->clearColor(worker);
                    ScratchTexture* scratch = fb.uploadSnapshotRows(
                        worker, queue.rdramTexturePool, RenderTarget::kColorKind, 0, present.rdramBytes.data(),
                        uint32_t(std::min<size_t>(present.rdramBytes.size(), UINT32_MAX)), 0, size.height, library);
                    if (scratch != nullptr) {
                        target->copyFromTexture(worker, scratch, size.width, size.height, 0, library);
                    }
                }
                queue.rdramTexturePool.resetUsage();
            }
            pushHistory(viHistory, vi, size.width, present.repeat);
        }
    }

    // Step 3: one framebuffer per swap-chain image.
    if (queue.swapChainFramebuffers.empty() && swapChain != nullptr) {
        queue.swapChainFramebuffers.resize(swapChain->getTextureCount());
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const rhi::RenderTexture* attachments[] = {swapChain->getTexture(i)};
            rhi::RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            try {
                queue.swapChainFramebuffers[i] = ext.device->createFramebuffer(desc);
            } catch (const rhi::RenderRefused& e) {
                // Nothing is drawn to the images this time; the swap chain is made again, and
                // its framebuffers with it, at the next present.
                std::fprintf(stderr, "A frame was not presented: %s.\n", e.what());
                queue.swapChainFramebuffers.clear();
                swapChainValid = false;
                break;
            }
        }
    }

    // Step 4: the frames.
    if (frames <= 0) {
        return;
    }
    // Maps a frame to its interpolated target. With multisampling every frame has one, so three
    // frames use 0, 1 and 2. Without it the first frame is `target` itself and the next two use 0
    // and 1.
    const int32_t offset = settings.sampleCount >= 2 ? 0 : -1;
    for (int32_t i = 0; i < frames; i++) {
        RenderTarget* frameTarget = target;
        uint32_t report = 0;
        if (frames >= 2 && (settings.sampleCount >= 2 || i > 0)) {
            const uint32_t j = uint32_t(i + offset);
            uint32_t shownBefore = 0;
            const PacedFrame paced =
                shared.waitForPacedFrame(hold, j, [&] { return !queue.isRunning(); }, &shownBefore);
            if (paced == PacedFrame::Ready) {
                // This lock covers only the lookup in the list. The target stays usable afterwards
                // because the hold keeps the workload thread from taking the record over.
                std::lock_guard targetsLock(shared.renderTargetMutex);
                const uint32_t entry = SharedResources::interpolatedTargetIndex(uint32_t(hold.slot), j);
                frameTarget =
                    entry < shared.interpolatedTargets.size() ? shared.interpolatedTargets[entry].get() : nullptr;
                report = shownBefore + 1;
            } else {
                // The awaited frame is not coming. As `j` is at most `i`, `frames` drops to `i` or
                // lower, so this pass draws nothing and is the last. Reporting the full count
                // accounts for the frames that are skipped.
                frames = std::min<int32_t>(i + 1, int32_t(j));
                report = hold.frameCount;
                frameTarget = nullptr;
            }
        } else {
            // A lone frame stands for all of the hold's frames and reports them together. The
            // first of several frames without multisampling is not an interpolated one and reports
            // nothing.
            report = frames == 1 ? hold.frameCount : 0;
        }

        // `i < frames` is tested again because the wait above may have lowered `frames`.
        const bool draw = i < frames && swapChainValid && swapChain != nullptr && worker != nullptr;
        uint32_t imageIndex = 0;
        if (draw) {
            swapChainValid = swapChain->acquireTexture(queue.acquireSemaphore.get(), &imageIndex);
            if (swapChainValid) {
                rhi::RenderTexture* image = swapChain->getTexture(imageIndex);
                rhi::RenderFramebuffer* fb = queue.swapChainFramebuffers[imageIndex].get();
                rhi::RenderCommandList* list = worker->commandList.get();
                list->begin();
                const rhi::RenderTextureBarrier toWrite{image, RenderTextureLayout::COLOR_WRITE};
                list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);

                try {
                    PresentPass::Parameters params;
                    params.filterKind = 1;
                    rhi::RenderTexture* shown = nullptr;
                    uint32_t shownWidth = 0;
                    uint32_t shownHeight = 0;
                    if (frameTarget != nullptr && !frameTarget->isEmpty()) {
                        params.device = ext.device;
                        params.commandList = list;
                        params.swapChain = swapChain;
                        params.shaderLibrary = library;
                        params.resolutionScale[0] = frameTarget->resolutionScale[0];
                        params.resolutionScale[1] = frameTarget->resolutionScale[1];
                        params.downsampleDivisor = 1;
                        params.filterKind = settings.filtering;
                        const VISize shownSize = vi.framebufferSize();
                        params.viWidth = int32_t(shownSize.width);
                        params.viHeight = int32_t(shownSize.height);
                        params.viStatus = vi.words[VIRegisters::kStatus];
                        params.useVISize = settings.removeBlackBorders;
                        params.stretch = settings.stretch;
                        // A target drawn at a multiple of the output size is shown through its
                        // reduced copy: 1280 wide with a multiplier of 2 is shown as 640, and the
                        // divisor passes that 2 on to the present pass. Other targets only need
                        // their samples resolved.
                        if (frameTarget->downsampleMultiplier >= 2) {
                            frameTarget->downsample(worker, library);
                            shown = frameTarget->downsampledTexture.get();
                            shownWidth = frameTarget->width / frameTarget->downsampleMultiplier;
                            shownHeight = frameTarget->height / frameTarget->downsampleMultiplier;
                            params.downsampleDivisor = frameTarget->downsampleMultiplier;
                        } else {
                            frameTarget->resolve(worker, library);
                            shown = frameTarget->getResolvedTexture();
                            shownWidth = frameTarget->width;
                            shownHeight = frameTarget->height;
                        }
                        params.sourceTexture = shown;
                        params.sizeValues[0] = shownWidth;
                        params.sizeValues[1] = shownHeight;
                    }

                    // Bound after the downsample or resolve above, since those record into the
                    // same worker's list. The clear blackens whatever part of the image the
                    // picture does not cover.
                    list->setFramebuffer(fb);
                    const rhi::RenderColor black{0.0f, 0.0f, 0.0f, 1.0f};
                    list->clearColor(0, black, nullptr, 0);
                    if (shown != nullptr) {
                        const rhi::RenderTextureBarrier toRead{shown, RenderTextureLayout::SHADER_READ};
                        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
                        presentPass.draw(params);
                        // Copies the source texture, not the window image. The kept picture
                        // therefore has the drawing resolution and lacks whatever the hook and the
                        // inspector draw later.
                        recordReadback(queue, list, shown, frameTarget->format, shownWidth, shownHeight);
                        // The hook and the inspector still have to draw into the swap-chain image,
                        // so it is bound again after the copy.
                        list->setFramebuffer(fb);
                    } else {
                        readbackPending = false;
                        keepBlackPicture(present.presentId, vi);
                    }
                } catch (const rhi::RenderRefused& e) {
                    // Out of device or host memory, most often: the image acquired is shown
                    // black this time, and the next present tries again.
                    std::fprintf(stderr, "A frame was shown black: %s.\n", e.what());
                    readbackPending = false;
                    list->setFramebuffer(fb);
                    const rhi::RenderColor black{0.0f, 0.0f, 0.0f, 1.0f};
                    list->clearColor(0, black, nullptr, 0);
                }
                if (RenderHookDraw hook = getRenderHookDraw()) {
                    hook(list, fb);
                    drawHookCalls++;
                }
                {
                    // Held until the GPU is done, so the inspector cannot be swapped out by
                    // another holder of the mutex while its draws are still being executed.
                    std::lock_guard inspectorLock(queue.inspectorMutex);
                    if (queue.inspector != nullptr) {
                        queue.inspector->draw(list);
                    }
                    const rhi::RenderTextureBarrier toPresent{image, RenderTextureLayout::PRESENT};
                    list->barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
                    list->end();
                    const rhi::RenderCommandList* lists[] = {list};
                    // The GPU work waits until the acquired image is available and then signals
                    // that image's own semaphore, which the present call below waits on.
                    rhi::RenderCommandSemaphore* waits[] = {queue.acquireSemaphore.get()};
                    rhi::RenderCommandSemaphore* signals[] = {queue.presentSemaphores[imageIndex].get()};
                    worker->commandQueue->executeCommandLists(lists, 1, waits, 1, signals, 1,
                                                              worker->commandFence.get());
                    // Everything after this relies on the list having finished: the mapped
                    // readback, the unlocking of the frame lock, the release of the hold and the
                    // reuse of the list for the next frame.
                    worker->wait();
                }
                finishReadback(present.presentId);
                framesDrawn++;
            }
        }

        if (rtLocked) {
            frameLock.unlock();
            rtLocked = false;
        }
        // Must come before the release below, because it still refers to the held record.
        if (report != 0) {
            shared.reportPacedFrames(hold, report);
        }
        if (i + 1 >= frames) {
            // The record's targets are read no more: the workload thread may take it over
            // while this frame waits for its turn on the display.
            shared.releasePacing(hold);
        }
        // Published once per present, at the first frame and before its display wait, whether or
        // not an image was drawn.
        if (i == 0) {
            queue.publishPresentedId(present.presentId);
        }
        if (draw && swapChainValid) {
            // Spaces frames only when the target rate is above the game's own. At 60 the next
            // present waits until 16666666 ns after the last one. A last time of 0 means there is
            // none yet to measure from.
            if (queue.lastPresentTime != 0 && settings.targetRate != 0 && settings.targetRate > settings.gameRate) {
                preciseWaitUntil(queue.lastPresentTime + int64_t(1000000000u / settings.targetRate));
            }
            if (queue.presentWaitSupported) {
                swapChain->wait();
            }
            // Taken after the waits, so the next interval counts from the moment this frame really
            // went out; a late frame moves the following ones back instead of bunching them up.
            queue.lastPresentTime = steadyClockNanoseconds();
            rhi::RenderCommandSemaphore* waits[] = {queue.presentSemaphores[imageIndex].get()};
            swapChainValid = swapChain->present(imageIndex, waits, 1);
            queue.presentProfiler.logAndRestart();
        }
    }
}

}  // namespace Prism
