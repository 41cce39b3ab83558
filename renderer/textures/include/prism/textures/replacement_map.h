// The replacement side of the texture cache: the loaded packs (their file systems, resolved
// paths, requested paths and the checks waiting for streamed images), every resident
// replacement image, the low-mip images and the pool that counts their bytes. Streamed
// images that no texture slot holds sit on an idle list and are evicted, least recently
// released first, while the pool holds more than its limit.
//
// Not thread-safe: the texture cache guards it with its cache mutex. File systems are held
// through shared ownership, so a read that runs outside the mutex keeps its pack alive across
// a reload.
#pragma once

#include "prism/replacements/file_system.h"
#include "prism/replacements/low_mip_cache.h"
#include "prism/replacements/replacement_database.h"
#include "prism/textures/texture.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Prism {

// One source of replacements: a folder, or a zip pack with the folder inside it that acts
// as the pack root (empty for the archive's root).
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string zipBasePath;

    bool operator==(const ReplacementDirectory&) const = default;
};

struct ReplacementMap {
    struct LoadedTexture {
        uint32_t fileSystemIndex = 0;
        std::string relativePath;
        std::unique_ptr<Texture> texture;
        uint32_t holdCount = 0;
        std::list<Texture*>::iterator idlePosition;
        bool idle = false;
    };

    using PendingChecks = std::unordered_multimap<std::string, ReplacementResolvedPath>;

    std::unordered_map<uint64_t, LoadedTexture> loadedTextures;
    // Streamed textures only: the texture's key in `loadedTextures`.
    std::unordered_map<const Texture*, uint64_t> textureEntries;
    std::list<Texture*> idleStreamedTextures;
    std::vector<uint32_t> hashVersions;
    LowMipTextureMap lowMipTextures;
    std::vector<std::shared_ptr<const FileSystem>> fileSystems;
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps;
    std::vector<uint32_t> fileSystemHashVersions;
    std::vector<std::unordered_set<std::string>> requestedPaths;
    std::vector<PendingChecks> pendingChecks;
    std::vector<ReplacementDirectory> directories;
    uint64_t poolUsed = 0;
    uint64_t poolCached = 0;
    uint64_t poolLimit = 0;
    ReplacementDatabase database;
    bool editable = false;

    // XXH3-64 of the index (4 bytes, little-endian) followed by the path's bytes.
    static uint64_t key(uint32_t fileSystemIndex, const std::string& relativePath);

    // Registers a loaded image and returns the resident texture of its key. A key that is
    // already resident keeps its texture: the new one goes to `rejected` and nothing is
    // counted. A streamed texture starts idle and counts in the cached bytes; the caller
    // counts a preloaded one.
    Texture* addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t fileSystemIndex,
                              const std::string& relativePath, bool streamed,
                              std::vector<std::unique_ptr<Texture>>& rejected);
    Texture* getLoadedTexture(uint32_t fileSystemIndex, const std::string& relativePath) const;
    // True for a registered streamed texture (one that holds and releases count).
    bool isStreamed(const Texture* texture) const;
    // Hold count of a streamed texture; 0 for anything else.
    // Only the tests call this: it serves the developer tools, which the program never opens.
    uint32_t holdCount(const Texture* texture) const;
    void addReference(Texture* texture);
    void removeReference(Texture* texture);
    void evictToLimit(std::vector<std::unique_ptr<Texture>>& evicted);
    // Drops every loaded and low-mip texture into `evicted` and forgets the packs: their
    // sources, file systems, resolved paths, hash versions, requested paths and pending
    // checks. The database and the limit stay.
    void clear(std::vector<std::unique_ptr<Texture>>& evicted);

    // The file system of a source, or null for an index no source has.
    std::shared_ptr<const FileSystem> fileSystem(uint32_t fileSystemIndex) const;

    // The database as JSON (indent 4) and a newline; false when the stream went bad or the
    // database could not be serialised ("JSON writing error: %s\n" on stderr).
    bool writeDatabaseJson(std::ostream& stream) const;
    // Keeps the database entries with an explicit path, or whose hash resolved to an image of
    // the first source.
    void removeUnusedEntries();
};

}  // namespace Prism
