// The texture cache: every GPU texture the renderer samples for the game's textures. The
// Gfx Thread queues TMEM uploads; one upload thread ("Prism Texture") turns them into GPU
// textures in batches (a raw TMEM copy, decoded to RGBA8 on the GPU when asked) and
// publishes each batch into the texture map only once its GPU work has finished; frames look
// textures up by hash, hold the lock count while they use records, and evict what frames
// stopped using. Stream threads ("Prism Stream") wait for replacement files to read.
//
// Lock order: the cache mutex (`textureMapMutex`) first; the upload-queue and stream mutexes
// may be taken inside it, never the reverse.
#pragma once

#include "prism/gpu/command_worker.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/rdp_tile.h"
#include "prism/textures/texture_map.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Prism {

// One queued TMEM upload.
struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    RDPTile loadTile;
    std::vector<uint8_t> bytes;
    bool decodeTMEM = false;
};

// A replacement file for a stream thread to read.
struct StreamDescription {
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool fromPreload = false;
};

// Largest side of a decoded texture (what Vulkan accepts for a 2-D image).
constexpr uint32_t kMaxDecodedTextureSize = 16384;

// The stream thread count for a hardware thread count: a quarter when above 3, else 1.
uint32_t streamThreadCountFor(uint32_t hardwareThreads);

// The decode shader's constants for an upload.
TextureDecodeCB textureDecodeConstants(const TextureUpload& upload);

class TextureCache {
public:
    struct StreamThread {
        std::unique_ptr<CommandWorker> worker;
        TextureCache* textureCache = nullptr;
        std::unique_ptr<std::thread> thread;
        std::atomic<bool> threadRunning{false};

        StreamThread(TextureCache* textureCache);
        // Stops the thread and joins it.
        ~StreamThread();
        void loop();
    };

    TextureCache(CommandWorker* directWorker, CommandWorker* copyWorker, uint32_t streamThreadCount,
                 const ShaderLibrary* shaderLibrary);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Queues an upload; at most 4096 bytes (the size of TMEM) are copied, none when `bytes`
    // is null or `byteCount` is not positive.
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const void* bytes, int32_t byteCount,
                            uint32_t width, uint32_t height, uint32_t tlut, const RDPTile& loadTile,
                            bool decodeTMEM);
    // Returns once every upload queued before the call is in the texture map.
    void waitForGPUUploads();
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex, float textureScale[2],
                    float textureDimensions[3], bool& hasReplacement, bool& hasMipmaps, bool& shiftHalf);
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex);
    // The slot's record (null for a free slot); hold the lock count while using it.
    Texture* getTexture(uint32_t textureIndex);
    bool evictTextures(uint64_t currentFrame, std::vector<uint64_t>& evictedHashes);
    void incrementLock();
    void decrementLock();
    uint64_t getAverageStreamTime();
    void waitForStreamWorkers(bool clearQueue);

    // The F4 switch of replacements.
    void setReplacementsEnabled(bool enabled);
    size_t streamThreadCount() const { return streamThreads.size(); }

private:
    void uploadThreadLoop();

    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUpload> uploadQueue;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    std::deque<StreamDescription> streamDescStack;
    std::mutex streamDescStackMutex;
    std::condition_variable streamDescStackChanged;
    int32_t streamDescStackActiveCount = 0;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
    std::mutex streamStatsMutex;
    uint64_t streamLoadTimeTotal = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;
    CommandWorker* directWorker = nullptr;
    CommandWorker* copyWorker = nullptr;
    std::unique_ptr<rhi::RenderCommandList> loaderCommandList;
    std::unique_ptr<rhi::RenderCommandFence> loaderCommandFence;
    std::unique_ptr<rhi::RenderCommandSemaphore> uploadSemaphore;
    std::unique_ptr<rhi::RenderPool> uploadBufferPool;
    std::mutex uploadBuffersMutex;
    int32_t lockCounter = 0;
};

}  // namespace Prism
