/*
 * Turns queued TMEM contents into GPU images on one upload thread, and swaps in replacement
 * images, some of them read by low-priority stream threads. An upload stays in uploadQueue until
 * its batch has ended, which is what waitForGPUUploads waits for. Checks that need streaming go to
 * the stream stack; finished images return through loadedReplacements and release the checks
 * parked for them. Separate mutexes cover the upload queue, the stream stack and the texture map.
 * Textures on the evicted list wait until lockCounter falls to zero, and replacementGeneration
 * tells a batch that its packs were cleared while it ran.
 */
#include "prism/textures/texture_cache.h"

#include "prism/common/elapsed_timer.h"
#include "prism/gpu/thread_utils.h"
#include "prism/replacements/replacement_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Prism {

namespace {

// Numbers for the names given to images, shared by all caches in the process and therefore atomic.
std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> rgbaTextureCounter{0};

// Stream threads run below normal priority.
constexpr uint32_t kStreamThreadPriority = 2;

}  // namespace

// A quarter of the hardware threads, and at least one: 16 gives 4 and 7 gives 1. So does 0, the
// standard library's answer when the number is unknown.
uint32_t streamThreadCountFor(uint32_t hardwareThreads) {
    return (hardwareThreads > 3) ? (hardwareThreads / 4) : 1;
}

TextureDecodeCB textureDecodeConstants(const TextureUpload& upload) {
    TextureDecodeCB cb = {};
    cb.Resolution[0] = upload.width;
    cb.Resolution[1] = upload.height;
    cb.fmt = upload.loadTile.fmt;
    cb.siz = upload.loadTile.siz;
    cb.address = uint32_t(upload.loadTile.tmem) * 8;
    cb.stride = uint32_t(upload.loadTile.line) * 8;
    cb.tlut = upload.tlut;
    cb.palette = upload.loadTile.palette;
    return cb;
}

// Creates the shared GPU objects first and starts the threads last, since both loops use the
// members as soon as they run. The workers and the shader library are kept as plain pointers, so
// they must outlive the cache. A missing object or a refused thread ends in an exception, with no
// thread left running.
TextureCache::TextureCache(CommandWorker* directWorker, CommandWorker* copyWorker, uint32_t streamThreadCount,
                           const ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), directWorker(directWorker), copyWorker(copyWorker) {
    loaderCommandList = copyWorker->commandQueue->createCommandList();
    loaderCommandFence = copyWorker->device->createCommandFence();
    // Signaled by the copy queue and waited on by the direct queue, so a batch's decode runs after
    // its copies.
    uploadSemaphore = directWorker->device->createCommandSemaphore();
    rhi::RenderPoolDesc poolDesc;
    poolDesc.heapType = rhi::RenderHeapType::UPLOAD;
    poolDesc.minBlockCount = 0;
    poolDesc.maxBlockCount = 0;
    poolDesc.useLinearAlgorithm = true;
    poolDesc.allowOnlyBuffers = true;
    uploadBufferPool = directWorker->device->createPool(poolDesc);
    // The loader records, waits and allocates its uploads with these: without one of them no
    // texture can be loaded.
    if (loaderCommandList == nullptr || loaderCommandFence == nullptr || uploadBufferPool == nullptr) {
        throw std::runtime_error(std::string("the graphics device refused the texture loader's ") +
                                 (loaderCommandList == nullptr    ? "command list"
                                  : loaderCommandFence == nullptr ? "fence"
                                                                  : "upload memory pool"));
    }

    // A thread the system refuses ends the construction with its error: the threads already
    // started are stopped and joined first, as no destructor runs for a constructor that
    // throws (a joinable thread left behind ended the program in std::terminate).
    try {
        // Set before the thread starts, so a destructor that runs first is never overwritten.
        uploadThreadRunning = true;
        try {
            uploadThread = std::make_unique<std::thread>(&TextureCache::uploadThreadLoop, this);
        } catch (const std::system_error& e) {
            throw std::system_error(e.code(), "the texture upload thread cannot start");
        }

        for (uint32_t i = 0; i < streamThreadCount; i++) {
            // Counted before the thread starts (its loop counts itself idle at once), and
            // taken back when it cannot start, so that a wait for idle workers can end.
            {
                std::lock_guard<std::mutex> lock(streamDescStackMutex);
                streamDescStackActiveCount++;
            }
            try {
                streamThreads.push_back(std::make_unique<StreamThread>(this));
            } catch (...) {
                std::lock_guard<std::mutex> lock(streamDescStackMutex);
                streamDescStackActiveCount--;
                // Passed on to the outer handler, which stops the upload thread and the stream
                // threads already started.
                throw;
            }
        }
    } catch (...) {
        stopThreads();
        throw;
    }
}

// The threads go first because they use what is released after them. Buffers are dropped before
// the pool they were allocated from.
TextureCache::~TextureCache() {
    stopThreads();
    decodeDescriptorSets.clear();
    uploadBuffers.clear();
    uploadBufferPool.reset();
    uploadSemaphore.reset();
    loaderCommandFence.reset();
    loaderCommandList.reset();
    textureMap = TextureMap();
    uploadQueue.clear();
}

// Ends both kinds of thread, either from the destructor or from a constructor that failed halfway,
// where uploadThread may still be null and streamThreads short or empty. Stream requests waiting
// at the call are dropped, files already being read are finished, and uploads not yet copied into
// a batch are left unprocessed.
void TextureCache::stopThreads() {
    // Has to come before the stream threads are destroyed: a thread that leaves its loop does not
    // take itself out of streamDescStackActiveCount, so a wait after that would not end.
    waitForStreamWorkers(true);
    // The upload thread still runs here and may push more requests. A stream thread that takes one
    // finishes it before the join in its destructor returns.
    streamThreads.clear();
    if (uploadThread != nullptr) {
        uploadThreadRunning.exchange(false);
        {
            // Taken so the flag change cannot fall between the thread's test and its wait.
            std::lock_guard<std::mutex> lock(uploadQueueMutex);
        }
        uploadQueueChanged.notify_all();
        uploadThread->join();
        uploadThread.reset();
    }
}

// The flag and the worker are set before the thread starts, because loop reads both right away.
// Each stream thread owns a copy worker, so its recording and waiting do not tie up the command
// lists of the upload thread.
TextureCache::StreamThread::StreamThread(TextureCache* textureCache) : textureCache(textureCache) {
    threadRunning = true;
    worker = std::make_unique<CommandWorker>(textureCache->directWorker->device, "Prism Stream Worker",
                                             rhi::RenderCommandListType::COPY);
    try {
        thread = std::make_unique<std::thread>(&StreamThread::loop, this);
    } catch (const std::system_error& e) {
        // Named, as the renderer's refused threads are said with the limits.
        throw std::system_error(e.code(), "a texture stream thread cannot start");
    }
}

TextureCache::StreamThread::~StreamThread() {
    threadRunning.exchange(false);
    {
        // Holding the mutex for a moment puts the flag change either before a thread's test or
        // after it has begun to wait, so the notify cannot be missed.
        std::lock_guard<std::mutex> lock(textureCache->streamDescStackMutex);
    }
    // One condition variable serves all the stream threads and only this one has its flag cleared,
    // so waking a single arbitrary thread might not reach it.
    textureCache->streamDescStackChanged.notify_all();
    thread->join();
}

// Takes one request at a time, reads and decodes the file, waits for its own GPU copy and passes
// the image to the upload thread, which alone registers it. A failed read or decode drops the
// request without a result, so this loop leaves the checks parked for that path where they are.
void TextureCache::StreamThread::loop() {
    setThreadName("Prism Stream");
    applyThreadPriority(kStreamThreadPriority);
    std::vector<uint8_t> readBuffer;
    while (threadRunning) {
        StreamDescription description;
        {
            std::unique_lock<std::mutex> lock(textureCache->streamDescStackMutex);
            // The count is of threads that are not waiting. The constructor counted this thread
            // before it started, so the first pass takes that back; later passes take back the one
            // added after the wait.
            textureCache->streamDescStackActiveCount--;
            textureCache->streamDescStackChanged.wait(
                lock, [this] { return !threadRunning || !textureCache->streamDescStack.empty(); });
            textureCache->streamDescStackActiveCount++;
            if (!textureCache->streamDescStack.empty()) {
                // The newest request is served first, so a long backlog does not hold up what was
                // asked for last.
                description = std::move(textureCache->streamDescStack.back());
                textureCache->streamDescStack.pop_back();
            }
        }
        // A thread woken to stop may find the stack empty. It then carries a blank description to
        // this test and leaves by the loop condition.
        if (description.relativePath.empty() || (description.fileSystem == nullptr)) {
            continue;
        }

        const ElapsedTimer timer;
        const uint64_t size = description.fileSystem->getSize(description.relativePath);
        bool read = false;
        // A size of 0 counts as a failed read, and load is not called.
        if (size != 0) {
            readBuffer.resize(size);
            read = description.fileSystem->load(description.relativePath, readBuffer.data(), size);
        }
        const int64_t elapsed = timer.elapsedMicroseconds();
        {
            std::lock_guard<std::mutex> lock(textureCache->streamStatsMutex);
            // Failed reads count as well, while decoding does not: the average covers only the
            // size lookup and the read.
            textureCache->streamLoadTimeTotal += uint64_t(elapsed);
            textureCache->streamLoadCount++;
        }
        if (!read) {
            continue;
        }
        // Only the file's own bytes: the buffer may be larger from an earlier file.
        readBuffer.resize(size);
        rhi::RenderCommandList* commandList = worker->commandList.get();
        commandList->begin();
        std::unique_ptr<Texture> texture;
        try {
            texture = decodeReplacementImage(worker->device, commandList, readBuffer, uploadBuffer);
        } catch (const rhi::RenderRefused& e) {
            // The game's own image is drawn in its place.
            std::fprintf(stderr, "The replacement texture %s was not loaded: %s.\n",
                         description.relativePath.c_str(), e.what());
        }
        // The list is closed even when decoding failed, since the next file begins it again.
        commandList->end();
        if (texture == nullptr) {
            continue;
        }
        worker->execute();
        // The wait frees uploadBuffer for the next file, and means the image's contents are in
        // place before another queue uses it.
        worker->wait();
        {
            std::lock_guard<std::mutex> lock(textureCache->uploadQueueMutex);
            LoadedReplacement loaded;
            loaded.texture = std::move(texture);
            loaded.fileSystemIndex = description.fileSystemIndex;
            loaded.relativePath = description.relativePath;
            loaded.preloaded = description.fromPreload;
            // The upload thread compares this with the file system it then finds at the same
            // index, to tell whether the pack is still the one the file came from.
            loaded.fileSystem = description.fileSystem;
            textureCache->loadedReplacements.push_back(std::move(loaded));
        }
        textureCache->uploadQueueChanged.notify_all();
    }
}

// Copies the caller's bytes and returns without waiting, so the buffer can be reused at once. Null
// bytes or a count of 0 or less still queue an upload, and its image is then all zeros. Bytes past
// kTMEMSize are cut off. A hash queued twice is not filtered out here.
void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const void* bytes, int32_t byteCount,
                                      uint32_t width, uint32_t height, uint32_t tlut, const RDPTile& loadTile,
                                      bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    upload.decodeTMEM = decodeTMEM;
    if ((bytes != nullptr) && (byteCount > 0)) {
        // byteCount is known to be positive here; a negative one converted to size_t would become
        // a huge count.
        const size_t count = std::min<size_t>(size_t(byteCount), kTMEMSize);
        const auto* first = static_cast<const uint8_t*>(bytes);
        upload.bytes.assign(first, first + count);
    }
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        uploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock<std::mutex> lock(uploadQueueMutex);
    // Entries are removed when their batch has ended, not when the thread picks them up, so an
    // empty queue means the textures are in the map or were refused. Replacements still being
    // streamed are not waited for.
    uploadQueueFinished.wait(lock, [this] { return uploadQueue.empty(); });
}

// Looks a texture up for drawing and reports either its own size or that of its replacement. On a
// miss it returns false with index 0, scale 1 and the flags cleared, but leaves textureDimensions
// as the caller had it.
bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, float textureScale[2],
                              float textureDimensions[3], bool& hasReplacement, bool& hasMipmaps, bool& shiftHalf) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    textureScale[0] = 1.0f;
    textureScale[1] = 1.0f;
    hasMipmaps = false;
    shiftHalf = false;
    uint32_t slot = 0;
    if (!textureMap.find(hash, slot)) {
        textureIndex = 0;
        hasReplacement = false;
        return false;
    }
    textureIndex = slot;
    const Texture* replacement = textureMap.replacementTextures[slot];
    const TextureMap::Dimensions* dimensions = &textureMap.cachedTextureDimensions[slot];
    hasReplacement = false;
    // With replacements turned off the stored pointer is ignored, not removed, so nothing has to
    // be loaded again when they are turned back on.
    if (textureMap.replacementMapEnabled && (replacement != nullptr)) {
        hasReplacement = true;
        textureScale[0] = textureMap.textureScales[slot].x;
        textureScale[1] = textureMap.textureScales[slot].y;
        dimensions = &textureMap.replacementDimensions[slot];
        // The first level is the full image itself, so there are smaller ones only from 2 up.
        hasMipmaps = replacement->mipmaps >= 2;
        shiftHalf = textureMap.replacementShiftFlags[slot];
    }
    textureDimensions[0] = dimensions->width;
    textureDimensions[1] = dimensions->height;
    textureDimensions[2] = dimensions->depth;
    textureMap.touch(slot, frame);
    return true;
}

// Runs the full lookup and discards the details, so a hit still reaches touch with this frame;
// hasTexture does not do that.
bool TextureCache::useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) {
    float scale[2];
    float dimensions[3];
    bool hasReplacement;
    bool hasMipmaps;
    bool shiftHalf;
    return useTexture(hash, frame, textureIndex, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf);
}

bool TextureCache::hasTexture(uint64_t hash) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    uint32_t slot = 0;
    return textureMap.find(hash, slot);
}

// Gives null for an index past the end. The pointer is used after the mutex is released, so a
// caller that keeps it while evictions can run needs a hold of its own, taken with incrementLock.
Texture* TextureCache::getTexture(uint32_t textureIndex) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (textureIndex >= textureMap.textures.size()) {
        return nullptr;
    }
    return textureMap.textures[textureIndex].get();
}

bool TextureCache::evictTextures(uint64_t currentFrame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    // Cleared first, so the caller gets the hashes of this call alone.
    evictedHashes.clear();
    return textureMap.evict(currentFrame, evictedHashes);
}

// Holds nest: the upload thread takes one for each batch while callers may have others. Evicted
// textures stay allocated until the count is back at 0.
void TextureCache::incrementLock() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    lockCounter++;
}

void TextureCache::decrementLock() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    // With two holders, the first release goes from 2 to 1 and frees nothing; the second reaches 0
    // and runs deleteEvicted. Each call must match one incrementLock.
    lockCounter--;
    if (lockCounter == 0) {
        textureMap.deleteEvicted();
    }
}

// Average in whole microseconds: 3000 over 4 loads gives 750. Total and count grow together, so a
// total above 0 also rules out a division by 0.
uint64_t TextureCache::getAverageStreamTime() {
    std::lock_guard<std::mutex> lock(streamStatsMutex);
    if (streamLoadTimeTotal == 0) {
        return 0;
    }
    return streamLoadTimeTotal / streamLoadCount;
}

// Polls until no stream thread is busy. clearQueue first drops the requests no thread has taken;
// those already taken run to their end and may still add to loadedReplacements. The caller must
// not hold streamDescStackMutex, which is taken here.
void TextureCache::waitForStreamWorkers(bool clearQueue) {
    if (clearQueue) {
        std::lock_guard<std::mutex> lock(streamDescStackMutex);
        streamDescStack = {};
    }
    while (true) {
        {
            std::lock_guard<std::mutex> lock(streamDescStackMutex);
            if (streamDescStackActiveCount <= 0) {
                break;
            }
        }
        // Sleeps with the mutex free, since a stream thread needs it to report itself idle.
        sleepMilliseconds(1);
    }
}

// Takes effect at the next lookup; loading and assigning replacements go on either way.
void TextureCache::setReplacementsEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    textureMap.replacementMapEnabled = enabled ? 1 : 0;
}

// Handles what has been queued so far as one batch: registers streamed images, records TMEM
// copies, settles replacement checks, runs the decode shader, waits for the GPU, then publishes
// the results in textureMap. File reads and GPU waits happen without textureMapMutex, so lookups
// from other threads are not held up by them. The generation is compared again after such gaps,
// because the packs may have been cleared in between.
void TextureCache::uploadThreadLoop() {
    setThreadName("Prism Texture");
    // Declared outside the loop so that their capacity carries over from batch to batch.
    std::vector<TextureUpload> uploadsCopy;
    std::vector<ReplacementResolvedPath> requests;
    std::vector<LoadedReplacement> loaded;
    std::vector<uint8_t> readBuffer;
    std::vector<std::pair<uint64_t, std::unique_ptr<Texture>>> newTextures;
    std::vector<Assignment> assignments;
    std::vector<StreamDescription> streamPushes;
    std::vector<std::unique_ptr<Texture>> rejected;
    // Images recorded on this batch's lists that will not be used: freed after the GPU wait.
    std::vector<std::unique_ptr<Texture>> batchDiscards;
    std::vector<rhi::RenderTextureBarrier> copyBarriers;
    std::vector<rhi::RenderTextureBarrier> decodeBarriers;
    std::vector<rhi::RenderTextureBarrier> finalBarriers;
    std::vector<bool> decodes;

    while (uploadThreadRunning) {
        requests.clear();
        loaded.clear();
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(uploadQueueMutex);
            uploadQueueChanged.wait(lock, [this] {
                return !uploadThreadRunning || !uploadQueue.empty() || !replacementRequests.empty() ||
                       !loadedReplacements.empty();
            });
            if (!uploadThreadRunning) {
                break;
            }
            // Copied, not moved: the originals stay queued so that waitForGPUUploads keeps waiting
            // until the batch has ended. Requests and loaded images have no such waiter and are
            // moved out.
            uploadsCopy = uploadQueue;
            std::move(replacementRequests.begin(), replacementRequests.end(), std::back_inserter(requests));
            replacementRequests.clear();
            std::move(loadedReplacements.begin(), loadedReplacements.end(), std::back_inserter(loaded));
            loadedReplacements.clear();
            // Read under the same lock as the requests, so a difference found later means that
            // they may name packs already cleared.
            generation = replacementGeneration.load();
        }
        const size_t count = uploadsCopy.size();
        // Replacements cleared while the batch runs go to the evicted list; the batch's own
        // lock keeps them alive until its GPU work, which may name them, has finished.
        incrementLock();
        // Releases the hold on every way out of the pass, including the early continue.
        struct BatchLock {
            TextureCache* cache;
            ~BatchLock() { cache->decrementLock(); }
        } batchLock{this};
        copyBarriers.clear();
        decodeBarriers.clear();
        finalBarriers.clear();

        // Register what the stream threads finished and release the checks that waited for it.
        if (!loaded.empty()) {
            std::lock_guard<std::mutex> lock(textureMapMutex);
            ReplacementMap& replacements = textureMap.replacementMap;
            if (generation != replacementGeneration.load()) {
                // Images of packs that were cleared meanwhile.
                for (LoadedReplacement& entry : loaded) {
                    textureMap.evictedTextures.push_back(std::move(entry.texture));
                }
                loaded.clear();
                // The requests taken along with the images may name the same cleared packs. The
                // batch's uploads do not depend on packs and go on.
                requests.clear();
            }
            for (LoadedReplacement& entry : loaded) {
                // A stream request queued before its pack was cleared may be read after: its
                // image belongs to no pack now loaded, even if the index names one again.
                if (replacements.fileSystem(entry.fileSystemIndex) != entry.fileSystem) {
                    textureMap.evictedTextures.push_back(std::move(entry.texture));
                    continue;
                }
                // Read before the move leaves entry.texture empty.
                const uint64_t memorySize = entry.texture->memorySize;
                rejected.clear();
                Texture* resident = replacements.addLoadedTexture(std::move(entry.texture), entry.fileSystemIndex,
                                                                  entry.relativePath, !entry.preloaded, rejected);
                // Nothing rejected means that this image is now the resident one. Only then does
                // it need a layout change; for a duplicate, the image already resident has been
                // through this.
                if (rejected.empty()) {
                    if (entry.preloaded) {
                        // addLoadedTexture adds only streamed images to poolCached. A preloaded
                        // one never enters the idle queue, so it is added here to both totals,
                        // once.
                        replacements.poolUsed += memorySize;
                        replacements.poolCached += memorySize;
                    }
                    finalBarriers.push_back({resident->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                } else {
                    for (auto& texture : rejected) {
                        textureMap.evictedTextures.push_back(std::move(texture));
                    }
                }
                if (entry.fileSystemIndex < replacements.pendingChecks.size()) {
                    auto& pending = replacements.pendingChecks[entry.fileSystemIndex];
                    // Several textures can wait for one path. If three checks were parked, a
                    // single file read releases all three, and the loop further down finds the
                    // resident image for each.
                    auto [first, last] = pending.equal_range(entry.relativePath);
                    for (auto it = first; it != last; ++it) {
                        requests.push_back(it->second);
                    }
                    pending.erase(first, last);
                }
            }
        }

        // Nothing to record, so no command list is opened. Such a pass may still have added to the
        // evicted list, which the release of batchLock deals with once no one else has a hold.
        if ((count == 0) && requests.empty() && finalBarriers.empty()) {
            continue;
        }

        try {
            rhi::RenderDevice* device = directWorker->device;
            {
                std::lock_guard<std::mutex> lock(uploadBuffersMutex);
                // Upload i of the batch uses buffer i, and likewise descriptor set i below. Both
                // lists grow to the largest batch so far, and can be used again because a
                // completed batch has waited for the GPU.
                while (uploadBuffers.size() < count) {
                    rhi::RenderBufferDesc desc = rhi::RenderBufferDesc::UploadBuffer(kTMEMSize);
                    uploadBuffers.push_back(uploadBufferPool->createBuffer(desc));
                }
            }
            while (decodeDescriptorSets.size() < count) {
                auto set = std::make_unique<TextureDecodeDescriptorSet>();
                makeTextureDecodeDescriptorSet(*set, device);
                decodeDescriptorSets.push_back(std::move(set));
            }

            rhi::RenderCommandList* copyList = copyWorker->commandList.get();
            copyList->begin();
            decodes.assign(count, false);
            for (size_t i = 0; i < count; i++) {
                const TextureUpload& upload = uploadsCopy[i];
                auto texture = std::make_unique<Texture>();
                texture->creationFrame = upload.creationFrame;
                texture->format = uint32_t(rhi::RenderFormat::R8_UINT);
                texture->width = upload.width;
                texture->height = upload.height;
                rhi::RenderTextureDesc desc;
                desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
                // Every TMEM image spans the whole of TMEM, zeros past the loaded bytes (what a
                // load outside a shorter image reads): the software driver builds a new variant of
                // a shader whenever a bound image's width turns from a power of two to another.
                const uint32_t byteCount = uint32_t(std::min<size_t>(upload.bytes.size(), kTMEMSize));
                desc.width = kTMEMSize;
                desc.height = 1;
                desc.depth = 1;
                desc.mipLevels = 1;
                desc.arraySize = 1;
                desc.format = rhi::RenderFormat::R8_UINT;
                texture->tmem = copyWorker->device->createTexture(desc);
                texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));
                texture->tlut = upload.tlut;
                texture->loadTile = upload.loadTile;
                texture->bytesTMEM = upload.bytes;
                texture->decodeTMEM = upload.decodeTMEM;
                {
                    auto* mapped = static_cast<uint8_t*>(uploadBuffers[i]->map());
                    if (mapped != nullptr) {
                        if (byteCount > 0) {
                            std::memcpy(mapped, upload.bytes.data(), byteCount);
                        }
                        // The buffer may still hold an earlier batch's bytes. After 512 loaded
                        // bytes, the remaining kTMEMSize - 512 are zeroed.
                        std::memset(mapped + byteCount, 0, kTMEMSize - byteCount);
                        uploadBuffers[i]->unmap();
                    }
                }
                copyBarriers.push_back({texture->tmem.get(), rhi::RenderTextureLayout::COPY_DEST});
                // Keeps newTextures[i] matched with uploadsCopy[i], which the loops below rely on.
                // The barriers point to the images, not to the vector's elements, so its growth
                // does not disturb them.
                newTextures.emplace_back(upload.hash, std::move(texture));
            }
            copyList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, copyBarriers.data(),
                               uint32_t(copyBarriers.size()));
            {
                // The checks of the new textures; they read only the packs' maps.
                std::lock_guard<std::mutex> lock(textureMapMutex);
                if (generation == replacementGeneration.load()) {
                    for (size_t i = 0; i < count; i++) {
                        const TextureUpload& upload = uploadsCopy[i];
                        // The checks land in requests, so new textures are settled by the same
                        // loop as the checks released above.
                        addReplacementCheck(upload.hash, upload.width, upload.height, upload.tlut, upload.loadTile,
                                            upload.bytes, upload.decodeTMEM, requests, 0);
                    }
                }
            }
            for (size_t i = 0; i < count; i++) {
                const TextureUpload& upload = uploadsCopy[i];
                Texture* texture = newTextures[i].second.get();
                copyList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture->tmem.get()),
                                            rhi::RenderTextureCopyLocation::PlacedFootprint(
                                                uploadBuffers[i].get(), rhi::RenderFormat::R8_UINT, kTMEMSize, 1, 1,
                                                kTMEMSize));
                // Recorded later on the direct list, which starts after the copy queue has
                // signaled.
                decodeBarriers.push_back({texture->tmem.get(), rhi::RenderTextureLayout::SHADER_READ});
                // Vulkan refuses images of size 0 or above 16384: such a texture is drawn from TMEM.
                const bool decodable = (upload.width > 0) && (upload.height > 0) &&
                                       (upload.width <= kMaxDecodedTextureSize) &&
                                       (upload.height <= kMaxDecodedTextureSize);
                // A texture that fails this test keeps its R8_UINT format and gets no decoded
                // image.
                if (upload.decodeTMEM && decodable) {
                    decodes[i] = true;
                    // A 100 by 60 tile gets a 128 by 64 image. The size limit is itself a power of
                    // two, so rounding up cannot go past it.
                    texture->format = uint32_t(rhi::RenderFormat::R8G8B8A8_UNORM);
                    // Power-of-two extents for the same reason; the decode fills the tile's own.
                    texture->texture = device->createTexture(rhi::RenderTextureDesc::Texture2D(
                        std::bit_ceil(upload.width), std::bit_ceil(upload.height), 1, rhi::RenderFormat::R8G8B8A8_UNORM,
                        rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS));
                    texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(rgbaTextureCounter++));
                    TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
                    // The layouts named here are those that decodeBarriers establish before the
                    // dispatch, not the ones the images have at this point.
                    set.get()->setTexture(set.TMEM, texture->tmem.get(), rhi::RenderTextureLayout::SHADER_READ);
                    set.get()->setTexture(set.RGBA32, texture->texture.get(), rhi::RenderTextureLayout::GENERAL);
                    decodeBarriers.push_back({texture->texture.get(), rhi::RenderTextureLayout::GENERAL});
                }
            }

            // Resolve the checks: an image already resident, a low-mip image while the full one
            // streams, an image read here, or a stream request.
            for (const ReplacementResolvedPath& check : requests) {
                Texture* replacement = nullptr;
                bool lowMipUsed = false;
                std::shared_ptr<const FileSystem> fileSystem;
                bool requestStream = false;
                {
                    // Taken for each check rather than around the whole loop, since file reads
                    // follow and lookups would otherwise wait for the disk.
                    std::lock_guard<std::mutex> lock(textureMapMutex);
                    if (generation != replacementGeneration.load()) {
                        // The remaining checks may name packs that are gone. Assignments collected
                        // so far are dropped at publishing by the same comparison.
                        break;
                    }
                    ReplacementMap& replacements = textureMap.replacementMap;
                    replacement = replacements.getLoadedTexture(check.fileSystemIndex, check.relativePath);
                    if ((replacement == nullptr) && (check.operation == ReplacementOperation::Stream)) {
                        const auto lowMip = replacements.lowMipTextures.find(check.relativePath);
                        if ((lowMip != replacements.lowMipTextures.end()) && (lowMip->second.texture != nullptr)) {
                            // A low-mip image gets its shader layout at first use, and ready keeps
                            // a later check from repeating the change.
                            if (!lowMip->second.ready) {
                                finalBarriers.push_back(
                                    {lowMip->second.texture->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                                lowMip->second.ready = true;
                            }
                            replacement = lowMip->second.texture.get();
                            lowMipUsed = true;
                        }
                        // Both lists are written here, each within its own size.
                        if ((check.fileSystemIndex < replacements.requestedPaths.size()) &&
                            (check.fileSystemIndex < replacements.pendingChecks.size())) {
                            auto& requested = replacements.requestedPaths[check.fileSystemIndex];
                            // insert succeeds only for the first check of a path, so a file is
                            // requested once however many textures share it. Each check is parked
                            // all the same, to be given the full image when it arrives.
                            if (requested.insert(check.relativePath).second) {
                                requestStream = true;
                            }
                            replacements.pendingChecks[check.fileSystemIndex].emplace(check.relativePath, check);
                        }
                        fileSystem = replacements.fileSystem(check.fileSystemIndex);
                    } else if (replacement == nullptr) {
                        fileSystem = replacements.fileSystem(check.fileSystemIndex);
                    }
                }
                // There is no image to assign yet: the parked check comes back through requests
                // when a stream thread delivers the file.
                if (check.operation == ReplacementOperation::Stream && !lowMipUsed && (replacement == nullptr)) {
                    if (requestStream && (fileSystem != nullptr)) {
                        streamPushes.push_back({check.fileSystemIndex, check.relativePath, false, fileSystem});
                    }
                    continue;
                }
                // The low-mip image is assigned below while the full one is on its way.
                if (requestStream && (fileSystem != nullptr)) {
                    streamPushes.push_back({check.fileSystemIndex, check.relativePath, false, fileSystem});
                }
                if (replacement == nullptr) {
                    // Preload, Stall and Auto images are read and decoded within the batch.
                    if (fileSystem == nullptr) {
                        continue;
                    }
                    const uint64_t size = fileSystem->getSize(check.relativePath);
                    // A file that cannot be read or decoded gets no assignment, so the texture
                    // keeps the image it has.
                    if (size == 0) {
                        continue;
                    }
                    readBuffer.resize(size);
                    if (!fileSystem->load(check.relativePath, readBuffer.data(), size)) {
                        continue;
                    }
                    // One buffer per image, kept until the GPU wait, because the copy list reads
                    // from it only after it is submitted.
                    replacementUploadBuffers.emplace_back();
                    std::unique_ptr<Texture> texture = decodeReplacementImage(
                        copyWorker->device, copyList, readBuffer, replacementUploadBuffers.back());
                    if (texture == nullptr) {
                        continue;
                    }
                    std::lock_guard<std::mutex> lock(textureMapMutex);
                    // The file was read without the mutex, so the packs may have changed since the
                    // test above. The open copy list already names the image, which therefore must
                    // live until the GPU wait.
                    if (generation != replacementGeneration.load()) {
                        batchDiscards.push_back(std::move(texture));
                        break;
                    }
                    rejected.clear();
                    Texture* recorded = texture.get();
                    // Registered as streamed, so it counts in poolCached and can be evicted once
                    // nothing holds it.
                    replacement = textureMap.replacementMap.addLoadedTexture(std::move(texture), check.fileSystemIndex,
                                                                             check.relativePath, true, rejected);
                    for (auto& extra : rejected) {
                        batchDiscards.push_back(std::move(extra));
                    }
                    if (replacement == recorded) {
                        finalBarriers.push_back({replacement->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
                    }
                }
                bool referenced = false;
                if (!lowMipUsed) {
                    std::lock_guard<std::mutex> lock(textureMapMutex);
                    // Tells replace whether the image has a hold count. Low-mip and preloaded
                    // images have no entry to count in.
                    referenced = textureMap.replacementMap.isStreamed(replacement);
                }
                assignments.push_back({check.hash, replacement, uint32_t(check.shift), referenced});
            }
            // Pushed before the submit, so files can be read while this batch is on the GPU. If
            // the device refuses something earlier in the batch, the collected requests stay in
            // the vector and go out with a later one.
            pushStreamDescriptions(streamPushes);

            copyList->end();
            {
                const rhi::RenderCommandList* lists[] = {copyList};
                rhi::RenderCommandSemaphore* signal[] = {uploadSemaphore.get()};
                // No fence is given: the direct list waits on the semaphore, so the direct
                // worker's fence covers both lists.
                copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, signal, 1, nullptr);
            }

            rhi::RenderCommandList* directList = directWorker->commandList.get();
            directList->begin();
            // Makes the TMEM images readable and the decode targets writable before the first
            // dispatch.
            if (!decodeBarriers.empty()) {
                directList->barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0,
                                     decodeBarriers.data(), uint32_t(decodeBarriers.size()));
            }
            const PipelineEntry& decode = shaderLibrary->textureDecode;
            for (size_t i = 0; i < count; i++) {
                if (!decodes[i]) {
                    continue;
                }
                const TextureUpload& upload = uploadsCopy[i];
                const TextureDecodeCB cb = textureDecodeConstants(upload);
                directList->setPipeline(decode.pipeline.get());
                directList->setComputePipelineLayout(decode.pipelineLayout.get());
                directList->setComputePushConstants(0, &cb);
                directList->setComputeDescriptorSet(decodeDescriptorSets[i]->get(), 0);
                // Rounded up to whole blocks of 8 by 8: a width of 100 gives 13 groups, which
                // cover 104 texels of an image 128 wide.
                directList->dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
                finalBarriers.push_back({newTextures[i].second->texture.get(), rhi::RenderTextureLayout::SHADER_READ});
            }
            if (!finalBarriers.empty()) {
                directList->barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0,
                                     finalBarriers.data(), uint32_t(finalBarriers.size()));
            }
            directList->end();
            {
                const rhi::RenderCommandList* lists[] = {directList};
                rhi::RenderCommandSemaphore* wait[] = {uploadSemaphore.get()};
                directWorker->commandQueue->executeCommandLists(lists, 1, wait, 1, nullptr, 0,
                                                                directWorker->commandFence.get());
            }
            // From here on the staging buffers, descriptor sets and command lists are free for the
            // next batch, and the images are ready to be published.
            directWorker->wait();
            replacementUploadBuffers.clear();
            batchDiscards.clear();

            {
                std::lock_guard<std::mutex> lock(textureMapMutex);
                for (auto& [hash, texture] : newTextures) {
                    // Read first, because the order in which arguments are evaluated is not fixed
                    // and the move could empty the pointer before it is read.
                    const uint64_t creationFrame = texture->creationFrame;
                    textureMap.add(hash, creationFrame, std::move(texture));
                }
                // Images of cleared packs may already be gone: their assignments are dropped.
                if (generation == replacementGeneration.load()) {
                    for (const Assignment& assignment : assignments) {
                        // Runs after the adds, since an assignment may refer to a texture that
                        // entered the map a moment ago.
                        textureMap.replace(assignment.hash, assignment.replacement,
                                           assignment.shift == uint32_t(ReplacementShift::Half), assignment.referenced);
                    }
                    // New images start idle, with no holds, so evicting before the assignments
                    // could remove one they still name.
                    textureMap.replacementMap.evictToLimit(textureMap.evictedTextures);
                }
            }
        } catch (const rhi::RenderRefused& e) {
            // Out of device or host memory, most often: the batch's textures are not loaded
            // and are drawn without; what was recorded runs before the batch's images go.
            std::fprintf(stderr, "%zu textures were not loaded: %s.\n", count, e.what());
            copyWorker->finishOpenRecording();
            replacementUploadBuffers.clear();
            batchDiscards.clear();
        }
        {
            std::lock_guard<std::mutex> lock(uploadQueueMutex);
            // Runs after a refusal too, or waitForGPUUploads would not return. Uploads that
            // arrived meanwhile sit behind the copied ones: with 3 copied and 2 new, the first 3
            // go and 2 stay. This relies on nothing else removing entries while a batch runs.
            uploadQueue.erase(uploadQueue.begin(), uploadQueue.begin() + ptrdiff_t(count));
        }
        // A refused batch can leave textures and assignments behind, and leftovers would break the
        // index matching of the next batch.
        uploadsCopy.clear();
        newTextures.clear();
        assignments.clear();
        uploadQueueFinished.notify_all();
    }
}

// Moves the requests onto the shared stack under one lock and empties the vector for reuse. The
// stack is read from its end, so the last description pushed is the first one taken.
void TextureCache::pushStreamDescriptions(std::vector<StreamDescription>& descriptions) {
    if (descriptions.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(streamDescStackMutex);
        for (StreamDescription& description : descriptions) {
            streamDescStack.push_back(std::move(description));
        }
    }
    descriptions.clear();
    streamDescStackChanged.notify_all();
}

}  // namespace Prism
