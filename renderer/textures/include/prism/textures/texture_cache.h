// The texture cache: every GPU texture the renderer samples for the game's textures. The
// Gfx Thread queues TMEM uploads; one upload thread ("Prism Texture") turns them into GPU
// textures in batches (a raw TMEM copy, decoded to RGBA8 on the GPU when asked) and
// publishes each batch into the texture map only once its GPU work has finished; frames look
// textures up by hash, hold the lock count while they use records, and evict what frames
// stopped using.
//
// Texture packs: every new texture is checked against the loaded packs; the upload thread
// attaches the images found (reading `Preload`, `Stall` and `Auto` images itself, handing
// `Stream` ones to the stream threads ("Prism Stream") and showing a low-mip image
// meanwhile). A single folder pack can be edited and its database saved.
//
// Lock order: the cache mutex (`textureMapMutex`) first; the upload-queue and stream mutexes
// may be taken inside it, never the reverse.
#pragma once

#include "prism/gpu/command_worker.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "prism/shaders/shader_library.h"
#include "prism/replacements/replacement_database.h"
#include "prism/textures/rdp_tile.h"
#include "prism/textures/replacement_map.h"
#include "prism/textures/texture_map.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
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

// A replacement file for a stream thread to read. The description holds the file system it
// names, so a reload of the packs cannot free it under the reader.
struct StreamDescription {
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool fromPreload = false;
    std::shared_ptr<const FileSystem> fileSystem;
};

// A replacement image resident on the GPU, waiting for the upload thread to register it.
struct LoadedReplacement {
    std::unique_ptr<Texture> texture;
    uint32_t fileSystemIndex = 0;
    std::string relativePath;
    bool preloaded = false;
    // The pack the image was read from: registered only while that pack is still loaded.
    std::shared_ptr<const FileSystem> fileSystem;
};

// The steps of saving a pack's database, for tests that make one of them fail.
enum class DatabaseSaveStep { Write, Sync, Backup, Rename };
using DatabaseSaveFault = std::function<bool(DatabaseSaveStep)>;

// Writes the database as `folder`/"prism.json": the text goes to "prism.json.new" (synced),
// the current file is kept as "prism.json.old" (a hard link, or a copy) and the new file is
// renamed over it. Any failure prints the reason, removes the temporary file, leaves
// "prism.json" as it was and returns false. `fault` (tests) fails the steps it returns true for.
bool saveReplacementDatabaseFile(const std::filesystem::path& folder, const ReplacementMap& map,
                                 const DatabaseSaveFault& fault = {});

// Largest side of a decoded texture (what Vulkan accepts for a 2-D image).
constexpr uint32_t kMaxDecodedTextureSize = 16384;

// The stream thread count for a hardware thread count: a quarter when above 3, else 1.
// Only the tests call this: it serves the developer tools, which the program never opens.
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
        std::unique_ptr<rhi::RenderBuffer> uploadBuffer;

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
    // Whether any of the maps holds `hash`; unlike `useTexture`, the slot's last use stays.
    bool hasTexture(uint64_t hash);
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

    // Texture packs. Sources later in the list win. False when a source cannot be opened (the
    // replacements are then cleared).
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    bool loadReplacementDirectory(const ReplacementDirectory& directory);
    void clearReplacements();
    // Queues a check of every cached texture (only those matching `onlyHash` in some source
    // when it is not 0). The caller holds the cache mutex.
    void refreshReplacements(bool clearChecks, uint64_t onlyHash);
    // Appends the replacement of the first source, from the last, that knows the texture.
    void addReplacementCheck(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const RDPTile& loadTile,
                             const std::vector<uint8_t>& bytes, bool decodeTMEM,
                             std::vector<ReplacementResolvedPath>& checks, uint64_t onlyHash);
    // Only the tests call this: it serves the developer tools, which the program never opens.
    bool hasReplacement(uint64_t hash);
    // Saves the editable pack's database; false when there is none or the save failed.
    bool saveReplacementDatabase();
    // The renderer's own folder: its "prism.json" is the renderer's configuration, so it is
    // never loaded or saved as a pack.
    // Only the tests call this: it serves the developer tools, which the program never opens.
    void setRendererUserFolder(const std::filesystem::path& folder);

    // The replacement pool.
    void setPoolLimit(uint64_t bytes);
    void getPoolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit);

    // Editing the single folder pack.
    void setDefaultShift(uint32_t shift);
    void setDefaultOperation(uint32_t operation);
    void setReplacementShift(uint64_t hash, uint32_t shift);
    void setReplacementOperation(uint64_t hash, uint32_t operation);
    void updateReplacement(uint64_t hash, const ReplacementTexture& entry);
    void removeUnusedReplacements();
    bool addReplacementImage(uint64_t hash, const std::string& relativePath, uint32_t shift);

    // Runs `inspect` on the texture map and the replacement map under the cache mutex (the
    // inspector and tests).
    void inspect(const std::function<void(const TextureMap&, const ReplacementMap&)>& inspect);

private:
    // updateReplacement with the cache mutex already held.
    void updateReplacementLocked(uint64_t hash, const ReplacementTexture& entry);
    struct Assignment {
        uint64_t hash = 0;
        Texture* replacement = nullptr;
        uint32_t shift = 0;
        bool referenced = false;
    };

    void uploadThreadLoop();
    // Stops and joins the stream threads, then the upload thread (those that were started).
    void stopThreads();
    bool protectedFolder(const std::filesystem::path& folder) const;
    void pushStreamDescriptions(std::vector<StreamDescription>& descriptions);

    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUpload> uploadQueue;
    std::vector<ReplacementResolvedPath> replacementRequests;
    std::vector<LoadedReplacement> loadedReplacements;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> replacementUploadBuffers;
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
    // Advanced (under the upload mutex) whenever the replacements are cleared: what a batch
    // took before that belongs to packs that are gone and is dropped.
    std::atomic<uint64_t> replacementGeneration{0};
    std::filesystem::path rendererUserFolder;
};

}  // namespace Prism
