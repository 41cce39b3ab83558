// The texture cache's pack operations: loading, clearing, matching, saving and editing.
#include "prism/gpu/thread_utils.h"
#include "prism/replacements/replacement_image.h"
#include "prism/textures/texture_cache.h"
#include "prism/textures/tmem_hasher.h"
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <sstream>
#include <system_error>

namespace Prism {

namespace {

// Loads packs of replacement images, matches cached textures to them by hash, and edits and saves
// a pack's database. A load drops the old packs, opens each source, turns its database into a map
// from hash to image path, uploads its low-mip images, then has the stream threads preload files
// and waits for them. Matching puts checks on replacementRequests and signals uploadQueueChanged.
// The pack state is guarded by textureMapMutex, which is taken before the stream or upload mutex
// where they nest. Edits need a single folder pack, change memory only, and reach the disk through
// saveReplacementDatabase.
constexpr uint32_t kHashVersionCount = 6;

void printSystemError(const std::error_code& error) {
    std::fprintf(stderr, "%s\n", error.message().c_str());
}

// The first test compares the files behind the names, so links and different spellings of one
// folder match. It cannot succeed for a folder that does not exist, so the resolved paths are
// compared next. Paths that cannot be resolved count as different.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) {
        return true;
    }
    const std::filesystem::path ca = std::filesystem::weakly_canonical(a, error);
    if (error) {
        return false;
    }
    const std::filesystem::path cb = std::filesystem::weakly_canonical(b, error);
    return !error && (ca == cb);
}

// Creates `path` anew for writing. Whatever had the name goes first (it can only be what an
// earlier save left, or a link planted there), and the file is created exclusively, never
// through a link: a plain open with truncation wrote the database through a link at the
// name (over the file it named, or over the content of a second name) and waited for good
// on a FIFO there. A folder with the name stays, and the save fails.
int createFresh(const std::filesystem::path& path) {
    struct stat st;
    // lstat looks at the name itself, so a link is seen and removed as a link and its target stays
    // untouched.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        // ENOENT means the name vanished after the check above, which is the wanted result.
        if ((::unlink(path.c_str()) != 0) && (errno != ENOENT)) {
            return -1;
        }
    }
    // O_EXCL makes the open fail if something takes the name again after the removal.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
}

// Writes `text` to `path` (created anew) and syncs it to the disk. The database keeps its own
// ".new" and ".old" names, which packs and their tools know, rather than the program's other
// writers' temporary names and ".bak".
bool writeSynced(const std::filesystem::path& path, const std::string& text, const DatabaseSaveFault& fault,
                 std::error_code& error) {
    const int fd = createFresh(path);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return false;
    }
    size_t written = 0;
    bool ok = true;
    // A set fault hook that returns true makes its step fail as a real disk error would. The file
    // already exists here, so the caller's cleanup is exercised too. An empty hook is skipped.
    if (fault && fault(DatabaseSaveStep::Write)) {
        error = std::make_error_code(std::errc::no_space_on_device);
        ok = false;
    }
    while (ok && (written < text.size())) {
        // write may take fewer bytes than asked for. With 10000 bytes and a first call that takes
        // 4096, the next one starts at offset 4096 and asks for 5904.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            // A signal came before a byte was written, so the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            error.assign(errno, std::generic_category());
            ok = false;
        } else {
            written += size_t(n);
        }
    }
    // The data must be on the disk before the caller renames the file. Otherwise a crash could
    // leave the database name on a file whose content was never stored.
    if (ok && fault && fault(DatabaseSaveStep::Sync)) {
        error = std::make_error_code(std::errc::io_error);
        ok = false;
    } else if (ok && (::fsync(fd) != 0)) {
        error.assign(errno, std::generic_category());
        ok = false;
    }
    // The descriptor is closed on failure too, but a close error is reported only if nothing
    // failed before it, so the first reason is kept.
    if ((::close(fd) != 0) && ok) {
        error.assign(errno, std::generic_category());
        ok = false;
    }
    return ok;
}

}  // namespace

// Builds the text in memory, writes it to ".new", keeps the current file as ".old", then renames
// ".new" over the database. Each step that can fail comes before the rename takes effect, so a
// false return leaves the current database in place.
bool saveReplacementDatabaseFile(const std::filesystem::path& folder, const ReplacementMap& map,
                                 const DatabaseSaveFault& fault) {
    const std::filesystem::path databasePath = folder / kReplacementDatabaseFilename;
    const std::filesystem::path newPath = folder / (std::string(kReplacementDatabaseFilename) + ".new");
    const std::filesystem::path oldPath = folder / (std::string(kReplacementDatabaseFilename) + ".old");
    std::ostringstream text;
    // Nothing on the disk has been touched yet, so a failure here needs no cleanup.
    if (!map.writeDatabaseJson(text)) {
        return false;
    }
    std::error_code error;
    auto fail = [&](const std::error_code& reason) {
        printSystemError(reason);
        // The removal has its own error code because its outcome does not matter: the save has
        // already failed for the reason printed.
        std::error_code ignored;
        std::filesystem::remove(newPath, ignored);
        return false;
    };
    if (!writeSynced(newPath, text.str(), fault, error)) {
        return fail(error);
    }
    // Keep the current database as the backup; "prism.json" itself stays in place until the
    // new file is renamed over it.
    const bool exists = std::filesystem::exists(databasePath, error);
    // If it is unknown whether a database exists, the save stops rather than replace one without a
    // backup. A plain "no" is not an error: it is the first save, and the backup is skipped.
    if (error) {
        return fail(error);
    }
    if (exists) {
        if (fault && fault(DatabaseSaveStep::Backup)) {
            return fail(std::make_error_code(std::errc::permission_denied));
        }
        // The old backup has to go first, since neither the link nor the exclusive copy below
        // accepts an existing name. Removing a missing file is not an error.
        std::filesystem::remove(oldPath, error);
        if (error) {
            return fail(error);
        }
        // A hard link gives the current file a second name without copying it. The later rename
        // moves only the database name to the new file, so ".old" keeps the previous content.
        // Where the file system refuses links, the copy below does the same job.
        std::filesystem::create_hard_link(databasePath, oldPath, error);
        if (error) {
            error.clear();
            // Created exclusively (no overwrite), so that nothing planted at the name since
            // its removal is written through.
            std::filesystem::copy_file(databasePath, oldPath, std::filesystem::copy_options::none, error);
            if (error) {
                return fail(error);
            }
        }
    }
    if (fault && fault(DatabaseSaveStep::Rename)) {
        return fail(std::make_error_code(std::errc::permission_denied));
    }
    // Both names are in the same folder, so the rename replaces the database in one step: a reader
    // finds either the whole old file or the whole new one.
    std::filesystem::rename(newPath, databasePath, error);
    if (error) {
        return fail(error);
    }
    return true;
}

// Packs already loaded are not checked again. The folder counts from the next load or save on,
// where protectedFolder is asked.
void TextureCache::setRendererUserFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    rendererUserFolder = folder;
}

// Reads rendererUserFolder without locking, because its callers here already hold textureMapMutex
// and a std::mutex cannot be taken twice by one thread. With no folder set, nothing is protected.
bool TextureCache::protectedFolder(const std::filesystem::path& folder) const {
    return !rendererUserFolder.empty() && sameFolder(folder, rendererUserFolder);
}

// Only stores the limit; no texture is evicted by this call.
void TextureCache::setPoolLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    textureMap.replacementMap.poolLimit = bytes;
}

// The three values are read under one lock, so they belong to the same moment.
void TextureCache::getPoolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    used = textureMap.replacementMap.poolUsed;
    cached = textureMap.replacementMap.poolCached;
    limit = textureMap.replacementMap.poolLimit;
}

// The callback runs with textureMapMutex held. It must not call a method that takes that mutex,
// and must not keep the references for use after it returns.
void TextureCache::inspect(const std::function<void(const TextureMap&, const ReplacementMap&)>& inspect) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    inspect(textureMap, textureMap.replacementMap);
}

bool TextureCache::loadReplacementDirectory(const ReplacementDirectory& directory) {
    return loadReplacementDirectories({directory});
}

// Returns false if a source cannot be opened, and by then the previous packs are already gone. A
// bad database or low-mip cache is only reported: that pack stays loaded with whatever could be
// read.
bool TextureCache::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    // Copied first: the caller may pass the map's own list, which clearing empties.
    const std::vector<ReplacementDirectory> sources = directories;
    // This takes textureMapMutex itself, so it has to run before the lock below.
    clearReplacements();

    std::unique_lock<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    replacements.directories = sources;

    std::vector<std::shared_ptr<const FileSystem>> fileSystems;
    // These lists run parallel to the sources: index i means the same pack in each. The order also
    // sets priority, since addReplacementCheck searches from the last pack to the first.
    std::vector<ReplacementResolvedPathMap> resolvedPathMaps(sources.size());
    std::vector<uint32_t> fileSystemHashVersions(sources.size(), 0);
    std::vector<std::unordered_set<std::string>> requestedPaths(sources.size());
    bool editable = false;
    // The opened file systems are still local at this point, so emptying the directory list and
    // the flag is enough to leave no half-loaded pack behind.
    auto failLoad = [&]() {
        replacements.directories.clear();
        replacements.editable = false;
        return false;
    };
    for (const ReplacementDirectory& source : sources) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(source.dirOrZipPath, error);
        // A missing path is let through here and ends in the "Failed to identify" branch below, as
        // it is neither a file nor a folder.
        if (error && (error != std::errc::no_such_file_or_directory)) {
            std::fprintf(stderr, "%s\n",
                         std::filesystem::filesystem_error("status", source.dirOrZipPath, error).what());
            return failLoad();
        }
        if (std::filesystem::is_regular_file(status)) {
            std::unique_ptr<FileSystemZip> zip = FileSystemZip::create(source.dirOrZipPath, source.zipBasePath);
            if (zip == nullptr) {
                std::fprintf(stderr, "Failed to load file system as a pack for replacements.\n");
                return failLoad();
            }
            fileSystems.push_back(std::move(zip));
        } else if (std::filesystem::is_directory(status)) {
            if (protectedFolder(source.dirOrZipPath)) {
                std::fprintf(stderr,
                             "Refusing to load the renderer's own folder as a pack for replacements: its prism.json "
                             "is the renderer's configuration.\n");
                return failLoad();
            }
            fileSystems.push_back(std::make_shared<FileSystemDirectory>(source.dirOrZipPath));
            // Edits address pack 0 and its one database, so only a lone folder qualifies. Two
            // folders, or a zip, load as read-only.
            editable = (sources.size() == 1);
        } else {
            std::fprintf(stderr, "Failed to identify what type of filesystem the path is.\n");
            return failLoad();
        }
    }
    replacements.editable = editable;

    rhi::RenderDevice* device = copyWorker->device;
    // The GPU copies out of these buffers, so they must live until the fence wait below has
    // returned.
    std::vector<std::unique_ptr<rhi::RenderBuffer>> lowMipUploadBuffers;
    std::set<uint32_t> versions;
    uint64_t lowMipBytes = 0;
    loaderCommandList->begin();
    // Counts down without wrapping below zero: two sources give 1, then 0, and an empty list gives
    // no pass at all.
    for (size_t i = sources.size(); i-- > 0;) {
        const FileSystem& fileSystem = *fileSystems[i];
        std::vector<uint8_t> bytes;
        try {
            const uint64_t databaseSize = fileSystem.getSize(kReplacementDatabaseFilename);
            // The size is tested before the buffer is allocated, so an oversized file costs no
            // memory.
            if (databaseSize > platform::kMaxJsonSize) {
                std::fprintf(stderr, "JSON parsing error: %s %s\n", kReplacementDatabaseFilename,
                             platform::too_large_reason(platform::kMaxJsonSize).c_str());
            } else if (databaseSize != 0) {
                bytes.resize(databaseSize);
                nlohmann::json json;
                std::string why;
                // If the read itself fails, the parser is not run and json stays null, so the
                // branch below is skipped as well.
                if (fileSystem.load(kReplacementDatabaseFilename, bytes.data(), databaseSize) &&
                    !platform::parse_bounded_json(
                        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), json, &why)) {
                    std::fprintf(stderr, "JSON parsing error: %s %s\n", kReplacementDatabaseFilename, why.c_str());
                } else if (!json.is_discarded() && !json.is_null()) {
                    ReplacementDatabase database = json.get<ReplacementDatabase>();
                    // Hashes of a version newer than the hasher knows could never be matched. Such
                    // a database is ignored and its path map stays empty.
                    if (database.config.hashVersion <= TMEMHasher::CurrentHashVersion) {
                        // Paths are resolved before the database is moved into the map below,
                        // since the move gives its content away. As editable means one source,
                        // that move happens at most once.
                        database.resolvePaths(&fileSystem, uint32_t(i), resolvedPathMaps[i], requestedPaths[i]);
                        fileSystemHashVersions[i] = database.config.hashVersion;
                        versions.insert(database.config.hashVersion);
                        if (editable) {
                            replacements.database = std::move(database);
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        }

        // The low-mip cache does not depend on the database and is read even if that one was
        // missing or broken.
        const uint64_t lowMipSize = fileSystem.getSize(kLowMipCacheFilename);
        if (lowMipSize != 0) {
            bytes.resize(lowMipSize);
            if (fileSystem.load(kLowMipCacheFilename, bytes.data(), lowMipSize)) {
                lowMipUploadBuffers.emplace_back();
                try {
                    if (!loadLowMipCache(device, loaderCommandList.get(), bytes.data(), lowMipSize,
                                         lowMipUploadBuffers.back(), replacements.lowMipTextures, lowMipBytes)) {
                        std::fprintf(stderr, "Failed to load low mip cache.\n");
                    }
                } catch (const rhi::RenderRefused& e) {
                    // The pack loads without its low-mip images: its images stream in full.
                    std::fprintf(stderr, "Failed to load low mip cache: %s.\n", e.what());
                }
            }
        }
    }
    loaderCommandList->end();
    if (!replacements.lowMipTextures.empty()) {
        const rhi::RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        // The images are counted in the pool and their upload buffers freed only once the GPU has
        // finished the copies.
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
        replacements.poolUsed += lowMipBytes;
        replacements.poolCached += lowMipBytes;
    }
    lowMipUploadBuffers.clear();

    // The set leaves each version once, in rising order. Packs of versions 5, 3 and 5 give 3 and
    // 5, so a texture is hashed once per version and not once per pack.
    replacements.hashVersions.assign(versions.begin(), versions.end());
    replacements.fileSystems = std::move(fileSystems);
    replacements.resolvedPathMaps = std::move(resolvedPathMaps);
    replacements.fileSystemHashVersions = std::move(fileSystemHashVersions);
    replacements.requestedPaths = std::move(requestedPaths);
    replacements.pendingChecks.assign(sources.size(), {});

    // Preload: the stream threads read every requested path; wait until they are done.
    bool pushed = false;
    {
        std::lock_guard<std::mutex> streamLock(streamDescStackMutex);
        for (uint32_t i = 0; i < replacements.requestedPaths.size(); i++) {
            for (const std::string& path : replacements.requestedPaths[i]) {
                streamDescStack.push_back({i, path, true, replacements.fileSystems[i]});
                pushed = true;
            }
        }
    }
    if (pushed) {
        streamDescStackChanged.notify_all();
        while (true) {
            {
                std::lock_guard<std::mutex> streamLock(streamDescStackMutex);
                // An empty stack is not enough, as a thread may still be reading the last entry it
                // took. The stream mutex is released between polls so the threads can go on. They
                // must not need textureMapMutex for this work, because it is held throughout the
                // wait.
                if (streamDescStack.empty() && (streamDescStackActiveCount <= 0)) {
                    break;
                }
            }
            sleepMilliseconds(1);
        }
    }

    // Textures cached before the load are matched against the new packs now. Checks queued earlier
    // are dropped.
    refreshReplacements(true, 0);
    return true;
}

void TextureCache::clearReplacements() {
    // Waiting comes first, so that no running stream thread adds an image to loadedReplacements
    // after it is emptied below.
    waitForStreamWorkers(true);
    {
        std::lock_guard<std::mutex> lock(streamStatsMutex);
        streamLoadTimeTotal = 0;
        streamLoadCount = 0;
    }
    std::vector<LoadedReplacement> dropped;
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        // The images are swapped out and destroyed after the lock ends, which keeps the upload
        // mutex held only briefly.
        dropped.swap(loadedReplacements);
    }
    // Complete on the GPU (the stream threads waited for them) and never registered.
    dropped.clear();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    // The generation changes together with the maps it stands for. Changed earlier, under the
    // upload mutex, a batch that began between the two read the new generation, resolved its
    // checks against the packs about to go and then attached their freed images to its slots.
    replacementGeneration++;
    // The texture slots let go of their replacements before the map that holds those images is
    // cleared. In the other order, slots would still refer to images being given up.
    textureMap.detachReplacements();
    textureMap.replacementMap.clear(textureMap.evictedTextures);
}

// The caller must hold textureMapMutex, because the texture list and the packs are read here. An
// onlyHash of 0 means no filter. Without clearChecks, waiting requests stay, so a texture can be
// queued more than once.
void TextureCache::refreshReplacements(bool clearChecks, uint64_t onlyHash) {
    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        if (clearChecks) {
            replacementRequests.clear();
        }
        for (size_t slot = 0; slot < textureMap.textures.size(); slot++) {
            const Texture* texture = textureMap.textures[slot].get();
            if (texture == nullptr) {
                continue;
            }
            addReplacementCheck(textureMap.hashes[slot], texture->width, texture->height, texture->tlut,
                                texture->loadTile, texture->bytesTMEM, texture->decodeTMEM, replacementRequests,
                                onlyHash);
        }
    }
    uploadQueueChanged.notify_all();
}

// Adds at most one check, for the pack with the highest index that knows the texture, and none if
// no pack does. The caller must hold textureMapMutex and whatever guards the list passed as
// checks.
void TextureCache::addReplacementCheck(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                       const RDPTile& loadTile, const std::vector<uint8_t>& bytes, bool decodeTMEM,
                                       std::vector<ReplacementResolvedPath>& checks, uint64_t onlyHash) {
    const ReplacementMap& replacements = textureMap.replacementMap;
    if (replacements.fileSystems.empty()) {
        return;
    }
    // Indexed by hash version, so valid versions run from 0 to 5. Versions outside that range are
    // skipped here and use the cache's own hash in the search below.
    std::array<uint64_t, kHashVersionCount> hashes = {};
    const uint8_t* tmem = bytes.data();
    std::vector<uint8_t> padded;
    if (decodeTMEM && (bytes.size() < kTMEMSize)) {
        // The hash reads all of TMEM: what the upload did not carry counts as zeros.
        padded.assign(kTMEMSize, 0);
        std::copy(bytes.begin(), bytes.end(), padded.begin());
        tmem = padded.data();
    }
    for (const uint32_t version : replacements.hashVersions) {
        if (version >= kHashVersionCount) {
            continue;
        }
        // Packs of versions 0 to 4 need a hash worked out again from the TMEM bytes. Version 5,
        // and textures not decoded from TMEM, use the cache's hash as it is.
        if (decodeTMEM && (version <= 4)) {
            hashes[version] = TMEMHasher::hash(tmem, loadTile, uint16_t(width), uint16_t(height), tlut, version);
        } else {
            hashes[version] = hash;
        }
    }
    for (size_t i = replacements.fileSystems.size(); i-- > 0;) {
        if (i >= replacements.resolvedPathMaps.size() || i >= replacements.fileSystemHashVersions.size()) {
            continue;
        }
        const uint32_t version = replacements.fileSystemHashVersions[i];
        const uint64_t versionHash = (version < kHashVersionCount) ? hashes[version] : hash;
        // The filter compares the hash in the pack's own version, because edits name an entry by
        // its key in the pack's map.
        if ((onlyHash != 0) && (versionHash != onlyHash)) {
            continue;
        }
        const auto it = replacements.resolvedPathMaps[i].find(versionHash);
        if (it != replacements.resolvedPathMaps[i].end()) {
            ReplacementResolvedPath check = it->second;
            // The entry was found by the pack's hash, but the check must carry the cache's hash to
            // lead back to the texture. For an older pack version the two can differ.
            check.hash = hash;
            checks.push_back(std::move(check));
            // The first hit ends the search: if packs 0 and 2 both have the texture, pack 2 wins.
            return;
        }
    }
}

// The hash is looked up as given, with no conversion between versions, so it must be in the form
// the pack's map uses.
bool TextureCache::hasReplacement(uint64_t hash) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const auto& maps = textureMap.replacementMap.resolvedPathMaps;
    for (size_t i = maps.size(); i-- > 0;) {
        if (maps[i].count(hash) != 0) {
            return true;
        }
    }
    return false;
}

// The mutex stays held during the disk write, so an edit cannot change the database while it is
// being written out.
bool TextureCache::saveReplacementDatabase() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    const ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.editable || replacements.directories.empty()) {
        return false;
    }
    const std::filesystem::path& folder = replacements.directories[0].dirOrZipPath;
    if (protectedFolder(folder)) {
        std::fprintf(stderr,
                     "Refusing to save a pack database into the renderer's own folder: its prism.json is the "
                     "renderer's configuration.\n");
        return false;
    }
    return saveReplacementDatabaseFile(folder, replacements);
}

// Changes the default and has the resolved shifts in map 0, the only map of an editable pack,
// worked out again. Each cached texture the pack matches is then queued, as a default can affect
// many entries.
void TextureCache::setDefaultShift(uint32_t shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.editable || replacements.resolvedPathMaps.empty()) {
        return;
    }
    replacements.database.config.defaultShift = ReplacementShift(shift);
    replacements.database.refreshShifts(replacements.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setDefaultOperation(uint32_t operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.editable || replacements.resolvedPathMaps.empty()) {
        return;
    }
    replacements.database.config.defaultOperation = ReplacementOperation(operation);
    replacements.database.refreshOperations(replacements.resolvedPathMaps[0]);
    refreshReplacements(false, 0);
}

void TextureCache::setReplacementShift(uint64_t hash, uint32_t shift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (!textureMap.replacementMap.editable) {
        return;
    }
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    // An entry with an empty hash means the database has none for this texture, so there is
    // nothing to change.
    if (entry.hashes.prism.empty()) {
        return;
    }
    entry.shift = ReplacementShift(shift);
    // The changed copy is stored through the variant that does not lock. Calling updateReplacement
    // here would take textureMapMutex a second time.
    updateReplacementLocked(hash, entry);
}

void TextureCache::setReplacementOperation(uint64_t hash, uint32_t operation) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (!textureMap.replacementMap.editable) {
        return;
    }
    ReplacementTexture entry = textureMap.replacementMap.database.getReplacement(hash);
    if (entry.hashes.prism.empty()) {
        return;
    }
    entry.operation = ReplacementOperation(operation);
    updateReplacementLocked(hash, entry);
}

void TextureCache::updateReplacement(uint64_t hash, const ReplacementTexture& entry) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    updateReplacementLocked(hash, entry);
}

// Must be called with textureMapMutex held. The database entry and the resolved map entry are
// changed together: the declared values keep what the entry says, and the resolved ones hold what
// the database makes of it for that path.
void TextureCache::updateReplacementLocked(uint64_t hash, const ReplacementTexture& entry) {
    ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.editable || replacements.resolvedPathMaps.empty()) {
        return;
    }
    replacements.database.addReplacement(entry);
    auto& resolved = replacements.resolvedPathMaps[0];
    const auto it = resolved.find(hash);
    if (it != resolved.end()) {
        it->second.declaredOperation = entry.operation;
        it->second.declaredShift = entry.shift;
        it->second.operation = replacements.database.resolveOperation(it->second.relativePath, entry.operation);
        it->second.shift = replacements.database.resolveShift(it->second.relativePath, entry.shift);
    }
    // Only textures matching this hash are queued again. A hash of 0 would queue all that match
    // the pack.
    refreshReplacements(false, hash);
}

void TextureCache::removeUnusedReplacements() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    if (!textureMap.replacementMap.editable) {
        return;
    }
    textureMap.replacementMap.removeUnusedEntries();
}

// Reads and decodes the image first and changes the database only when nothing can fail any more,
// so a false return leaves the pack's entries as they were. The new image then goes through the
// same upload queue as a streamed one.
bool TextureCache::addReplacementImage(uint64_t hash, const std::string& relativePath, uint32_t shift) {
    waitForStreamWorkers(false);
    waitForGPUUploads();

    std::unique_lock<std::mutex> lock(textureMapMutex);
    ReplacementMap& replacements = textureMap.replacementMap;
    if (!replacements.editable || replacements.fileSystems.empty() || replacements.resolvedPathMaps.empty()) {
        return false;
    }
    std::string path = relativePath;
    // Must come before the path is split: on POSIX a backslash is an ordinary character, so
    // "a\..\..\b" would pass as one harmless name.
    std::replace(path.begin(), path.end(), '\\', '/');
    // Only paths inside the pack: no root, no component that climbs out of it.
    const std::filesystem::path asPath(path);
    if (path.empty() || asPath.has_root_path() || asPath.has_root_name()) {
        return false;
    }
    int depth = 0;
    for (const auto& component : asPath) {
        if (component == "..") {
            // Depth counts the folders below the pack's root. "a/../b" goes 1, 0, 1 and is
            // accepted; "a/../../b" goes 1, 0, -1 and is refused at the second "..".
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && (component != ".")) {
            depth++;
        }
    }
    const FileSystem& fileSystem = *replacements.fileSystems[0];
    const uint64_t size = fileSystem.getSize(path);
    if (size == 0) {
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!fileSystem.load(path, bytes.data(), size)) {
        return false;
    }

    // If the pack already has this image loaded, it is reused and the decoding and GPU copy are
    // skipped.
    Texture* loaded = replacements.getLoadedTexture(0, path);
    std::unique_ptr<Texture> created;
    if (loaded == nullptr) {
        std::unique_ptr<rhi::RenderBuffer> staging;
        loaderCommandList->begin();
        created = decodeReplacementImage(copyWorker->device, loaderCommandList.get(), bytes, staging);
        // The list is closed before the result is tested, so a failed decode does not leave it
        // open for the next user.
        loaderCommandList->end();
        if (created == nullptr) {
            return false;
        }
        const rhi::RenderCommandList* lists[] = {loaderCommandList.get()};
        copyWorker->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, loaderCommandFence.get());
        // The staging buffer is freed at the end of this block, so the GPU must have finished
        // copying from it by then.
        copyWorker->commandQueue->waitForCommandFence(loaderCommandFence.get());
    }

    ReplacementTexture entry;
    // The database stores the path without its extension, while the resolved entry below keeps the
    // full name needed to open the file.
    entry.path = ReplacementDatabase::removeKnownExtension(path);
    entry.hashes.prism = ReplacementDatabase::hashToString(hash);
    entry.operation = ReplacementOperation::Auto;
    entry.shift = ReplacementShift(shift);
    replacements.database.addReplacement(entry);

    ReplacementResolvedPath resolved;
    resolved.fileSystemIndex = 0;
    resolved.hash = hash;
    resolved.relativePath = path;
    resolved.operation = replacements.database.resolveOperation(entry.path, ReplacementOperation::Auto);
    resolved.declaredOperation = ReplacementOperation::Auto;
    resolved.shift = replacements.database.resolveShift(entry.path, ReplacementShift(shift));
    resolved.declaredShift = ReplacementShift(shift);
    // Replaces an earlier entry for the same hash, so the latest image wins.
    replacements.resolvedPathMaps[0][hash] = resolved;

    {
        std::lock_guard<std::mutex> uploadLock(uploadQueueMutex);
        // A loaded image needs only a check to attach it. A new one is handed over as a finished
        // load, with its check parked under the same path in pendingChecks until the image has
        // been registered.
        if (loaded != nullptr) {
            replacementRequests.push_back(resolved);
        } else {
            LoadedReplacement replacement;
            replacement.texture = std::move(created);
            replacement.fileSystemIndex = 0;
            replacement.relativePath = path;
            replacement.preloaded = false;
            replacement.fileSystem = replacements.fileSystems[0];
            loadedReplacements.push_back(std::move(replacement));
            if (!replacements.pendingChecks.empty()) {
                replacements.pendingChecks[0].emplace(path, resolved);
            }
        }
    }
    uploadQueueChanged.notify_all();
    return true;
}

}  // namespace Prism
