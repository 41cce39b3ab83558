/*
 * Keeps the replacement images of the loaded packs, found by a hash of pack index and path, and
 * picks which to drop when memory runs over the limit. Streamed images also have a pointer-to-key
 * entry and a hold count; with no holds they wait in an idle queue, where the longest idle is
 * evicted first. Images leave through vectors the caller passes in, so the caller chooses when
 * they are destroyed. No method takes a lock: the texture cache calls in under its texture map
 * mutex.
 */
#include "prism/textures/replacement_map.h"

#include <xxhash.h>

#include <cstdio>
#include <exception>

namespace Prism {

uint64_t ReplacementMap::key(uint32_t fileSystemIndex, const std::string& relativePath) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++) {
        // Lowest byte first on any machine: index 258 puts the bytes 2, 1, 0, 0 ahead of the path.
        bytes[size_t(i)] = char(uint8_t(fileSystemIndex >> (8 * i)));
    }
    bytes += relativePath;
    return XXH3_64bits(bytes.data(), bytes.size());
}

Texture* ReplacementMap::addLoadedTexture(std::unique_ptr<Texture> texture, uint32_t fileSystemIndex,
                                          const std::string& relativePath, bool streamed,
                                          std::vector<std::unique_ptr<Texture>>& rejected) {
    const uint64_t entryKey = key(fileSystemIndex, relativePath);
    auto [it, inserted] = loadedTextures.try_emplace(entryKey);
    LoadedTexture& entry = it->second;
    // A path loaded twice keeps its first image, as others may already point to it; the new one
    // goes back through rejected.
    if (!inserted && (entry.texture != nullptr)) {
        rejected.push_back(std::move(texture));
        return entry.texture.get();
    }
    entry.fileSystemIndex = fileSystemIndex;
    entry.relativePath = relativePath;
    entry.texture = std::move(texture);
    Texture* resident = entry.texture.get();
    // Only streamed images enter the idle queue and the pointer lookup. Others are not evicted by
    // evictToLimit, their references are not counted, and the caller has to add their size to the
    // pools.
    if (streamed) {
        idleStreamedTextures.push_front(resident);
        entry.idlePosition = idleStreamedTextures.begin();
        entry.idle = true;
        textureEntries[resident] = entryKey;
        poolCached += resident->memorySize;
    }
    return resident;
}

Texture* ReplacementMap::getLoadedTexture(uint32_t fileSystemIndex, const std::string& relativePath) const {
    const auto it = loadedTextures.find(key(fileSystemIndex, relativePath));
    return (it == loadedTextures.end()) ? nullptr : it->second.texture.get();
}

bool ReplacementMap::isStreamed(const Texture* texture) const {
    return textureEntries.count(texture) != 0;
}

uint32_t ReplacementMap::holdCount(const Texture* texture) const {
    const auto it = textureEntries.find(texture);
    return (it == textureEntries.end()) ? 0 : loadedTextures.at(it->second).holdCount;
}

void ReplacementMap::addReference(Texture* texture) {
    const auto it = textureEntries.find(texture);
    if (it == textureEntries.end()) {
        return;
    }
    LoadedTexture& entry = loadedTextures.at(it->second);
    if (entry.holdCount == 0) {
        if (entry.idle) {
            idleStreamedTextures.erase(entry.idlePosition);
            entry.idle = false;
        }
        // A held image counts once in poolUsed, however many holds it has.
        poolUsed += texture->memorySize;
    }
    entry.holdCount++;
}

void ReplacementMap::removeReference(Texture* texture) {
    const auto it = textureEntries.find(texture);
    if (it == textureEntries.end()) {
        return;
    }
    LoadedTexture& entry = loadedTextures.at(it->second);
    // A release without a hold must not take the count below zero or queue the image twice.
    if (entry.holdCount == 0) {
        return;
    }
    entry.holdCount--;
    if (entry.holdCount == 0) {
        idleStreamedTextures.push_front(texture);
        entry.idlePosition = idleStreamedTextures.begin();
        entry.idle = true;
        poolUsed -= texture->memorySize;
    }
}

void ReplacementMap::evictToLimit(std::vector<std::unique_ptr<Texture>>& evicted) {
    while ((poolCached > poolLimit) && !idleStreamedTextures.empty()) {
        // The back has been idle longest. With a limit of 100 and 130 cached, evicting images of
        // 20 and 15 leaves 95 and stops.
        Texture* texture = idleStreamedTextures.back();
        idleStreamedTextures.pop_back();
        const auto entryIt = textureEntries.find(texture);
        const uint64_t entryKey = entryIt->second;
        textureEntries.erase(entryIt);
        auto loadedIt = loadedTextures.find(entryKey);
        LoadedTexture& entry = loadedIt->second;
        if (entry.fileSystemIndex < requestedPaths.size()) {
            // Forgetting the request lets a later check stream the same path again.
            requestedPaths[entry.fileSystemIndex].erase(entry.relativePath);
        }
        poolCached -= texture->memorySize;
        evicted.push_back(std::move(entry.texture));
        loadedTextures.erase(loadedIt);
    }
}

void ReplacementMap::clear(std::vector<std::unique_ptr<Texture>>& evicted) {
    for (auto& [entryKey, entry] : loadedTextures) {
        evicted.push_back(std::move(entry.texture));
    }
    for (auto& [path, lowMip] : lowMipTextures) {
        evicted.push_back(std::move(lowMip.texture));
    }
    loadedTextures.clear();
    textureEntries.clear();
    idleStreamedTextures.clear();
    lowMipTextures.clear();
    // The packs go with their images, all together. Kept until the next load, their file
    // systems and resolved paths went on matching new textures (with no hash version left in
    // use, every texture by hash 0) and sent the upload thread to queue checks into pending
    // lists that were gone.
    fileSystems.clear();
    resolvedPathMaps.clear();
    fileSystemHashVersions.clear();
    requestedPaths.clear();
    pendingChecks.clear();
    directories.clear();
    hashVersions.clear();
    editable = false;
    poolUsed = 0;
    poolCached = 0;
}

std::shared_ptr<const FileSystem> ReplacementMap::fileSystem(uint32_t fileSystemIndex) const {
    // Shared ownership lets a reader finish with a pack's files after clear has dropped the pack.
    return (fileSystemIndex < fileSystems.size()) ? fileSystems[fileSystemIndex] : nullptr;
}

bool ReplacementMap::writeDatabaseJson(std::ostream& stream) const {
    try {
        const nlohmann::json json = database;
        // dump builds the whole text first and throws on invalid UTF-8, so a failed dump writes
        // nothing to the stream.
        stream << json.dump(4);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
    stream << '\n';
    stream.flush();
    return !stream.bad();
}

void ReplacementMap::removeUnusedEntries() {
    const ReplacementResolvedPathMap* firstMap = resolvedPathMaps.empty() ? nullptr : &resolvedPathMaps[0];
    std::vector<ReplacementTexture> kept;
    kept.reserve(database.textures.size());
    for (ReplacementTexture& texture : database.textures) {
        // An entry without a path survives only if the first map resolves its hash to a file.
        bool keep = !texture.path.empty();
        if (!keep && (firstMap != nullptr)) {
            const auto it = firstMap->find(ReplacementDatabase::stringToHash(texture.hashes.prism));
            keep = (it != firstMap->end()) && !it->second.relativePath.empty();
        }
        if (keep) {
            kept.push_back(std::move(texture));
        }
    }
    database.textures = std::move(kept);
    // Removal shifts the later entries, so the lookup is rebuilt.
    database.rebuildHashMap();
}

}  // namespace Prism
