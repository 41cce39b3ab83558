// Texture packs in use on the software device: folder and zip packs built here, textures of
// known hashes queued with decoding on and off, and the replacements the upload and stream
// threads attach to them; the order and number of file reads are watched with inotify.
#include "testkit/texture_cache_fixture.h"

#include "prism/common/timing.h"
#include "prism/textures/tmem_hasher.h"
#include "testkit/byte_mutator.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace prism_test {
namespace {

using nlohmann::json;
using Prism::ReplacementDatabase;
using Prism::ReplacementMap;
using Prism::TextureMap;

// The names of the files opened in one folder, in order.
class OpenWatch {
public:
    // Only opens made after construction are recorded, so a test builds the watch after its pack
    // is written; otherwise the opens of the writing would be counted as reads. IN_NONBLOCK lets
    // opened() find the queue empty and return instead of blocking there.
    explicit OpenWatch(const std::filesystem::path& folder) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watch = inotify_add_watch(fd, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() { close(fd); }
    // Drains the events queued so far into `names` and returns the whole list. The names are kept
    // between calls, so a second call returns the earlier ones again, followed by the new ones.
    std::vector<std::string> opened() {
        // The bytes are read in place as inotify_event records, so the buffer needs that type's
        // alignment.
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t n = read(fd, buffer, sizeof(buffer));
            // An empty queue makes the non-blocking read return -1, which is the normal way out of
            // this loop.
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the watched folder itself carries no name (len 0), and an opened
                // subfolder has IN_ISDIR set; neither is a file read.
                if ((event->len > 0) && !(event->mask & IN_ISDIR)) {
                    names.emplace_back(event->name);
                }
                // Records vary in length: the fixed header is followed by `len` bytes, which hold
                // the name and its padding. Stepping by the header size alone would land inside
                // the name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }
    // Counts since the watch was built, not since the last call. A count of 1 that is still 1
    // later proves there was no second open in between.
    size_t count(const std::string& name) {
        const auto all = opened();
        return size_t(std::count(all.begin(), all.end(), name));
    }

private:
    int fd = -1;
    int watch = -1;
    std::vector<std::string> names;
};

// A solid RGBA8 PNG.
std::vector<uint8_t> pngOf(uint32_t width, uint32_t height, uint8_t value = 0x80) {
    return testkit::png_file(width, height, 4, std::vector<uint8_t>(size_t(width) * height * 4, value));
}

// One entry of a pack's "textures" list. An empty operation leaves the key out altogether rather
// than writing an empty value.
json entryOf(uint64_t hash, const std::string& path, const std::string& operation) {
    json entry = {{"path", path}, {"hashes", {{"prism", ReplacementDatabase::hashToString(hash)}, {"rice", ""}}}};
    if (!operation.empty()) {
        entry["operation"] = operation;
    }
    return entry;
}

// A whole database around the entries. Most tests take hash version 5; 2 and 6 are passed to reach
// the handling of an older and of a future version.
json databaseOf(const std::vector<json>& entries, uint32_t hashVersion = 5) {
    return {{"configuration", {{"configurationVersion", 3}, {"hashVersion", hashVersion}}}, {"textures", entries}};
}

// Adds pack building and waiting to the cache fixture. Packs live under `temp`. Uploads and stream
// reads finish on other threads, so tests look at the maps through inspect() after draining the
// queues, or through settle() when one drain may not be enough.
class TexturePacksTest : public TextureCacheTest {
protected:
    void recreate(uint32_t streamThreads) {
        // The old cache is destroyed before the new one is built. With the assignment alone, the
        // new cache would be constructed first and both would exist at once on the same workers.
        // Loaded packs and queued textures go with the old cache, so a test has to load and queue
        // again.
        cache.reset();
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), streamThreads,
                                                      library.get());
    }

    // Writes the database as prism.json and the given files beside it, then returns the folder.
    // The files may be anything by name, a low-mip cache included, and their bytes are not checked
    // here, so damaged images can be planted too.
    std::filesystem::path folderPack(const std::string& name, const json& database,
                                     const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
        const auto root = temp / name;
        std::filesystem::create_directories(root);
        testkit::write_file(root / "prism.json", database.dump());
        for (const auto& [file, bytes] : files) {
            testkit::write_file(root / file, bytes);
        }
        return root;
    }

    bool load(const std::filesystem::path& path) { return cache->loadReplacementDirectory({path, ""}); }

    // Waits (bounded) until `done` holds for the maps; the queues are drained between tries.
    bool settle(const std::function<bool(const TextureMap&, const ReplacementMap&)>& done) {
        // At most 5000 tries with a sleep of 1 ms after each failed one, so a condition that never
        // comes true fails the test after some seconds instead of hanging it.
        for (int attempt = 0; attempt < 5000; attempt++) {
            cache->waitForGPUUploads();
            cache->waitForStreamWorkers(false);
            bool ok = false;
            // The condition is evaluated inside inspect() and only its result is carried out, so
            // no map is read outside the callback.
            cache->inspect([&](const TextureMap& map, const ReplacementMap& replacements) { ok = done(map, replacements); });
            if (ok) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The replacement attached to the slot of `hash` (null without one or without a slot).
    static const Prism::Texture* attached(const TextureMap& map, uint64_t hash) {
        // Goes from the hash to its slot and from there to the slot's replacement. A null result
        // does not tell a missing slot from a slot without a replacement; where that matters, a
        // test also looks the hash up with hashMap.at(), which throws if it is absent.
        const auto it = map.hashMap.find(hash);
        return (it == map.hashMap.end()) ? nullptr : map.replacementTextures[it->second];
    }

    // `size` serves as both width and height, and the whole of `tmem` is passed. `decode` decides
    // whether the texture can also be matched by a hash recomputed for an older database version.
    void queueTMEM(uint64_t hash, const std::vector<uint8_t>& tmem, bool decode, uint32_t size = 8) {
        cache->queueGPUUploadTMEM(hash, 0, tmem.data(), int32_t(tmem.size()), size, size, 0, tile, decode);
    }

    testkit::TempDir temp;
    // Shared by queueTMEM() and by the hash that OlderHashVersionsMatchByTheRecomputedHash works
    // out itself. Both must describe the texels with the same tile, or the recomputed hash would
    // differ from the one in the database.
    Prism::RDPTile tile = [] {
        Prism::RDPTile t;
        t.siz = 2;
        t.line = 2;
        return t;
    }();
};

TEST_F(TexturePacksTest, StreamWithoutLowMipAttachesTheHeldImageLater) {
    const auto pack = folderPack("p", databaseOf({entryOf(0xA1, "a.png", "stream")}), {{"a.png", pngOf(16, 8)}});
    // Without stream threads the first batch can only leave the check pending.
    recreate(0);
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0xA1, 0);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_EQ(attached(map, 0xA1), nullptr);
        EXPECT_EQ(replacements.pendingChecks[0].count("a.png"), 1u);
        EXPECT_EQ(replacements.requestedPaths[0].count("a.png"), 1u);
    });

    recreate(1);
    // With a limit of 0 an idle image is over the limit at once, so whatever stays loaded below
    // stays because a slot holds it.
    cache->setPoolLimit(0);
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0xA1, 0);
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap&) { return attached(map, 0xA1) != nullptr; }));
    uint64_t imageBytes = 0;
    cache->inspect([&](const TextureMap& map, const ReplacementMap& replacements) {
        const Prism::Texture* image = attached(map, 0xA1);
        EXPECT_EQ(image, replacements.getLoadedTexture(0, "a.png"));
        EXPECT_EQ(image->width, 16u);
        EXPECT_EQ(replacements.holdCount(image), 1u);
        EXPECT_TRUE(map.replacementHeldFlags[map.hashMap.at(0xA1)]);
        EXPECT_TRUE(replacements.pendingChecks[0].empty());
        imageBytes = image->memorySize;
    });
    // The limit starts at 1 and the other two at 0, each different from what is expected below, so
    // the checks pass only if the call really writes all three.
    uint64_t used = 0, cached = 0, limit = 1;
    cache->getPoolStatistics(used, cached, limit);
    // Held: it stays although the pool is over its limit of 0.
    EXPECT_EQ(used, imageBytes);
    EXPECT_EQ(cached, imageBytes);
    EXPECT_EQ(limit, 0u);
    uint32_t index = 0;
    float scale[2], dimensions[3];
    bool hasReplacement = false, hasMipmaps = true, shiftHalf = false;
    ASSERT_TRUE(cache->useTexture(0xA1, 1, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf));
    EXPECT_TRUE(hasReplacement);
    // The scale is the replacement's size over the slot's own: 16 / 4 = 4 across and 8 / 4 = 2
    // down, for a 4 x 4 placeholder.
    EXPECT_FLOAT_EQ(scale[0], 4.0f);
    EXPECT_FLOAT_EQ(scale[1], 2.0f);

    // Its slot evicted, the image is idle and the next batch evicts it to the limit.
    std::vector<uint64_t> evicted;
    // The slot was last used at frame 1. At frame 1000 it has been idle for 999 frames, far beyond
    // the 128 that the longest idle threshold allows, so it goes and its hold on the image goes
    // with it.
    ASSERT_TRUE(cache->evictTextures(1000, evicted));
    queuePlaceholder(0xB2, 1000);
    ASSERT_TRUE(settle([](const TextureMap&, const ReplacementMap& replacements) {
        return replacements.getLoadedTexture(0, "a.png") == nullptr;
    }));
    cache->getPoolStatistics(used, cached, limit);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(cached, 0u);
    cache->inspect([](const TextureMap&, const ReplacementMap& replacements) {
        EXPECT_EQ(replacements.requestedPaths[0].count("a.png"), 0u);
    });
}

TEST_F(TexturePacksTest, UnreadableImagesAttachNothing) {
    // Three kinds of bad file over two operations: a streamed one that starts like a PNG but has
    // no valid body, and two stalled ones, an empty file and plain text.
    const auto pack = folderPack("p",
                                 databaseOf({entryOf(0x31, "bad.png", "stream"), entryOf(0x32, "empty.png", "stall"),
                                             entryOf(0x33, "text.png", "stall")}),
                                 {{"bad.png", testkit::text_bytes("\x89PNG not really")},
                                  {"empty.png", {}},
                                  {"text.png", testkit::text_bytes("hello")}});
    OpenWatch watch(pack);
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0x31, 0);
    queuePlaceholder(0x32, 0);
    queuePlaceholder(0x33, 0);
    // Nothing will ever be attached, so there is no map state to wait for. The open of bad.png is
    // the sign that a stream thread has reached it; the two waits after it let that read finish
    // before the maps are checked.
    ASSERT_TRUE(settle([&](const TextureMap&, const ReplacementMap&) { return watch.count("bad.png") == 1; }));
    cache->waitForGPUUploads();
    cache->waitForStreamWorkers(false);
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_EQ(attached(map, 0x31), nullptr);
        EXPECT_EQ(attached(map, 0x32), nullptr);
        EXPECT_EQ(attached(map, 0x33), nullptr);
        EXPECT_TRUE(replacements.loadedTextures.empty());
        // The streamed one stays pending: its path was requested once.
        EXPECT_EQ(replacements.pendingChecks[0].count("bad.png"), 1u);
        // Filling the slot gives version 1 and attaching a replacement would raise it to 2, so 1
        // shows that nothing was attached even for a moment.
        EXPECT_EQ(map.versions[map.hashMap.at(0x32)], 1u);
    });
}

TEST_F(TexturePacksTest, TwoHashesOnOnePathReadItOnce) {
    const auto pack = folderPack("p", databaseOf({entryOf(0x11, "a.png", "stream"), entryOf(0x22, "a.png", "stream")}),
                                 {{"a.png", pngOf(8, 8)}});
    // Both slots are filled before the pack is loaded, so it is the load that has to check them
    // and find the same path twice.
    queuePlaceholder(0x11, 0);
    queuePlaceholder(0x22, 0);
    cache->waitForGPUUploads();
    OpenWatch watch(pack);
    ASSERT_TRUE(load(pack));
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap&) {
        return attached(map, 0x11) != nullptr && attached(map, 0x22) != nullptr;
    }));
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_EQ(attached(map, 0x11), attached(map, 0x22));
        // The image is shared but held once per slot, so evicting one of the slots would not leave
        // it idle while the other still draws with it.
        EXPECT_EQ(replacements.holdCount(attached(map, 0x11)), 2u);
    });
    EXPECT_EQ(watch.count("a.png"), 1u);
}

TEST_F(TexturePacksTest, StreamRequestsAreReadNewestFirst) {
    const auto pack = folderPack("p", databaseOf({entryOf(0x11, "a.png", "stream"), entryOf(0x22, "b.png", "stream")}),
                                 {{"a.png", pngOf(8, 8)}, {"b.png", pngOf(4, 4)}});
    queuePlaceholder(0x11, 0);
    queuePlaceholder(0x22, 0);
    cache->waitForGPUUploads();
    OpenWatch watch(pack);
    // The load's checks reach one batch in slot order, which requests a.png, then b.png.
    ASSERT_TRUE(load(pack));
    // Waiting until both are attached guarantees that both reads are over before the list of
    // opened names is taken.
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap&) {
        return attached(map, 0x11) != nullptr && attached(map, 0x22) != nullptr;
    }));
    std::vector<std::string> images;
    // The watch was built before the load, so the open of the database is in the list as well.
    // With it left out, a.png was requested first and b.png second, and the later request is read
    // first.
    for (const std::string& name : watch.opened()) {
        if (name != "prism.json") {
            images.push_back(name);
        }
    }
    EXPECT_EQ(images, (std::vector<std::string>{"b.png", "a.png"}));
}

TEST_F(TexturePacksTest, LowMipImageFirstThenTheFullOne) {
    // Two levels, 4 x 4 and 2 x 2.
    testkit::LowMipLevel level;
    // The rows are packed tightly at 4 bytes a texel: 4 texels make a row pitch of 16 and 64 bytes
    // in total, and the 2 x 2 level has a pitch of 8 and 16 bytes. Their sum, 80, is the pool use
    // expected below.
    level.data.assign(4 * 4 * 4, 0x40);
    level.rowPitch = 16;
    testkit::LowMipLevel half;
    half.data.assign(2 * 2 * 4, 0x20);
    half.rowPitch = 8;
    const auto lowMip = testkit::low_mip_cache_file({{0, 4, 4, 28, "a.png", {level, half}}});
    const auto pack = folderPack("p", databaseOf({entryOf(0xA1, "a.png", "stream")}),
                                 {{"a.png", pngOf(32, 32)}, {"prism-low-mip-cache.bin", lowMip}});
    // Without stream threads the PNG is never read, so the low-mip image stays attached and can be
    // examined without a race against the full one.
    recreate(0);
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0xA1, 0);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        const Prism::Texture* image = attached(map, 0xA1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image, replacements.lowMipTextures.at("a.png").texture.get());
        EXPECT_TRUE(replacements.lowMipTextures.at("a.png").ready);
        // Only the streamed image is attached with a hold; the low-mip one stands in for it and
        // must not raise a hold count.
        EXPECT_FALSE(map.replacementHeldFlags[map.hashMap.at(0xA1)]);
        EXPECT_EQ(replacements.poolUsed, 64u + 16u);
        EXPECT_EQ(replacements.poolCached, 64u + 16u);
    });
    // Drawn with the low-mip image, the texture samples its mipmaps; with the PNG, it has none.
    const auto drawnWithMipmaps = [&] {
        uint32_t index = 0;
        float scale[2], dimensions[3];
        bool hasReplacement = false, hasMipmaps = false, shiftHalf = false;
        EXPECT_TRUE(cache->useTexture(0xA1, 1, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf));
        EXPECT_TRUE(hasReplacement);
        return hasMipmaps;
    };
    EXPECT_TRUE(drawnWithMipmaps());

    recreate(1);
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0xA1, 0);
    // The null check is needed: before the PNG is read, getLoadedTexture() can return null, and
    // equality alone would then also hold for a slot with nothing attached.
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap& replacements) {
        return attached(map, 0xA1) == replacements.getLoadedTexture(0, "a.png") && attached(map, 0xA1) != nullptr;
    }));
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        const uint32_t slot = map.hashMap.at(0xA1);
        // Filled, then the low-mip image, then the full one.
        EXPECT_EQ(map.versions[slot], 3u);
        EXPECT_EQ(replacements.holdCount(attached(map, 0xA1)), 1u);
        EXPECT_TRUE(map.replacementHeldFlags[slot]);
    });
    EXPECT_FALSE(drawnWithMipmaps());
}

TEST_F(TexturePacksTest, PreloadsAreReadDuringTheLoad) {
    const auto pack = folderPack("p", databaseOf({entryOf(0xC3, "p.png", "preload")}), {{"p.png", pngOf(8, 8)}});
    OpenWatch watch(pack);
    ASSERT_TRUE(load(pack));
    // Counted straight after the load with no wait between, so the read must have finished before
    // load() returned.
    EXPECT_EQ(watch.count("p.png"), 1u);
    queuePlaceholder(0xC3, 0);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        const Prism::Texture* image = attached(map, 0xC3);
        ASSERT_NE(image, nullptr);
        // A preloaded image is not a streamed one, so the slot takes no hold on it although it is
        // attached.
        EXPECT_FALSE(replacements.isStreamed(image));
        EXPECT_FALSE(map.replacementHeldFlags[map.hashMap.at(0xC3)]);
        EXPECT_EQ(replacements.poolUsed, image->memorySize);
        EXPECT_EQ(replacements.poolCached, image->memorySize);
    });
    // The count covers the whole life of the watch: still 1 means that attaching used the image
    // already loaded and did not open the file again.
    EXPECT_EQ(watch.count("p.png"), 1u);
}

// A steady clock that moves one millisecond at every read.
class SteppingClock final : public Prism::TimeSource {
public:
    // fetch_add returns the value before the step, so two successive readings give 1,000,000,000
    // and 1,001,000,000, a difference of 1 ms. The counter is atomic because the readings come
    // from other threads than the test's.
    int64_t steadyNanoseconds() override { return now.fetch_add(1'000'000); }
    void sleepMilliseconds(int64_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    std::atomic<int64_t> now{1'000'000'000};
};

// A stream thread times its file read by the renderer's steady clock: started before the
// read, read after it, so each read of a clock that steps 1 ms per reading takes 1000 us.
// A read that gets no bytes (an empty file) is timed and counted as well: the average stays
// 1000 us (2000 over 1 if only the image read counted).
TEST_F(TexturePacksTest, StreamReadsAreTimedByTheSteadyClock) {
    const struct {
        const char* name;
        std::vector<json> entries;
    } cases[] = {
        {"one image", {entryOf(0xC3, "p.png", "preload")}},
        {"an image and an empty file", {entryOf(0xC3, "p.png", "preload"), entryOf(0xC4, "empty.png", "preload")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache starts with an empty average. One stream thread is essential: a second one
        // could read the clock between the start and the end of the first one's read, which would
        // then seem to take 2 ms or more.
        recreate(1);
        const auto pack =
            folderPack(std::string("p") + std::to_string(c.entries.size()), databaseOf(c.entries),
                       {{"p.png", pngOf(8, 8)}, {"empty.png", {}}});
        EXPECT_EQ(cache->getAverageStreamTime(), 0u);
        SteppingClock clock;
        Prism::setTimeSource(&clock);
        const bool loaded = load(pack);
        // The clock is a local of this loop body, so it is taken out before the assertion, which
        // may return early and would otherwise leave a pointer to a destroyed object. Preloads are
        // read within the load, so their timings are complete by now.
        Prism::setTimeSource(nullptr);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(cache->getAverageStreamTime(), 1000u);
    }
}

// The system's steady clock, but a stream thread that reads it while the gate is closed
// waits there until it opens: a stream thread times each read from its start, so it is held
// with its request taken and before any file is opened.
class GateClock final : public Prism::TimeSource {
public:
    // Stream threads are told apart by their thread name; other threads pass straight through and
    // keep real time, so the test itself cannot get stuck at the gate. The 16 bytes are the
    // longest thread name Linux allows, terminator included.
    int64_t steadyNanoseconds() override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (std::string(name) == "Prism Stream") {
            std::unique_lock lock(mutex);
            // Each reading by a stream thread counts, also those after the gate has opened. The
            // same condition variable serves waitForArrivals() and the threads held here, hence
            // notify_all and a predicate on both sides.
            arrivals++;
            changed.notify_all();
            changed.wait(lock, [this] { return opened; });
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleepMilliseconds(int64_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    // Returns false after 30 seconds instead of waiting forever, so the caller can still open the
    // gate and clean up.
    bool waitForArrivals(uint32_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrivals >= count; });
    }
    // The gate opens once and does not close again, so later readings go through without waiting.
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t arrivals = 0;
    bool opened = false;
};

// Whether thread `tid` of this process is inside a sleep.
bool sleeping(pid_t tid) {
    // For a blocked thread the file begins with the number of its system call; for a running one
    // it holds a word, and the extraction fails. The value left then, like the -1 kept when the
    // file cannot be opened, matches neither of the sleep calls.
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    file >> number;
    return number == SYS_nanosleep || number == SYS_clock_nanosleep;
}

// Destroying the cache while its stream thread reads one image drops the requests waiting
// behind it: the read in progress completes, the others are never opened. The destructor is
// known to have dropped them once it sleeps waiting for the busy thread; only then is the
// thread let go.
TEST_F(TexturePacksTest, DestroyingTheCacheDropsTheWaitingStreamRequests) {
    const auto pack = folderPack(
        "p", databaseOf({entryOf(0xA1, "a.png", "stream"), entryOf(0xB2, "b.png", "stream"),
                         entryOf(0xC3, "c.png", "stream")}),
        {{"a.png", pngOf(4, 4)}, {"b.png", pngOf(4, 4)}, {"c.png", pngOf(4, 4)}});
    recreate(1);
    ASSERT_TRUE(load(pack));
    // Built after the load, so the counts at the end cover only reads by the stream thread.
    OpenWatch watch(pack);
    GateClock gate;
    Prism::setTimeSource(&gate);
    queuePlaceholder(0xA1, 0);
    cache->waitForGPUUploads();
    // Kept in a variable and asserted at the end: returning here would skip opening the gate and
    // would leave the renderer with a pointer to a destroyed clock.
    const bool held = gate.waitForArrivals(1);
    if (held) {
        // Two requests wait behind the one held.
        queuePlaceholder(0xB2, 0);
        queuePlaceholder(0xC3, 0);
        cache->waitForGPUUploads();
    }
    std::atomic<pid_t> destroyer{0};
    // The destructor blocks until the held thread is let go, so it has to run on a thread of its
    // own while this one watches it and opens the gate. The thread publishes its id first; 0 means
    // it has not started yet.
    std::thread destroying([&] {
        destroyer = pid_t(gettid());
        cache.reset();
    });
    bool destroyerSleeps = false;
    for (int attempt = 0; held && attempt < 30000 && !destroyerSleeps; attempt++) {
        destroyerSleeps = destroyer != 0 && sleeping(destroyer);
        if (!destroyerSleeps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // This must come before the join: the destructor waits for the stream thread, and the stream
    // thread waits for the gate. The clock is removed only after the join, when the cache and its
    // threads can no longer read it.
    gate.open();
    destroying.join();
    Prism::setTimeSource(nullptr);
    ASSERT_TRUE(held) << "the stream thread never took the first request";
    ASSERT_TRUE(destroyerSleeps) << "the destructor never waited for the stream thread";
    EXPECT_EQ(watch.count("a.png"), 1u);
    EXPECT_EQ(watch.count("b.png"), 0u);
    EXPECT_EQ(watch.count("c.png"), 0u);
}

TEST_F(TexturePacksTest, LaterSourceWinsAndTwoSourcesAreNotEditable) {
    // Both packs name the same hash with images of different size, so the width of the attached
    // one, 16 rather than 8, tells which source won.
    const auto first = folderPack("first", databaseOf({entryOf(0xD4, "a.png", "stall")}), {{"a.png", pngOf(8, 8)}});
    const auto second = folderPack("second", databaseOf({entryOf(0xD4, "b.png", "stall")}), {{"b.png", pngOf(16, 16)}});
    cache->setPoolLimit(777);
    ASSERT_TRUE(cache->loadReplacementDirectories({{first, ""}, {second, ""}}));
    queuePlaceholder(0xD4, 0);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        ASSERT_NE(attached(map, 0xD4), nullptr);
        EXPECT_EQ(attached(map, 0xD4)->width, 16u);
        EXPECT_FALSE(replacements.editable);
    });
    EXPECT_TRUE(cache->hasReplacement(0xD4));
    EXPECT_FALSE(cache->hasReplacement(0xD5));
    // a.png does exist in the first source; the refusal comes from there being two sources, which
    // leaves no single database to edit or save.
    EXPECT_FALSE(cache->addReplacementImage(0xD4, "a.png", 0));
    EXPECT_FALSE(cache->saveReplacementDatabase());

    // Clearing detaches everything and keeps the limit.
    cache->clearReplacements();
    // Each variable starts with a value other than the expected one, so a call that wrote nothing
    // would be noticed.
    uint64_t used = 1, cached = 1, limit = 0;
    cache->getPoolStatistics(used, cached, limit);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(cached, 0u);
    EXPECT_EQ(limit, 777u);
    cache->inspect([](const TextureMap& map, const ReplacementMap&) { EXPECT_EQ(attached(map, 0xD4), nullptr); });
}

TEST_F(TexturePacksTest, OlderHashVersionsMatchByTheRecomputedHash) {
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 7 + 3);
    }
    // Hashes the same bytes with the same tile and the same 8 x 8 size as queueTMEM() passes, as
    // version 2. The assertion after it rules out a match through the texture's own hash, which
    // would hide whether the recomputed one was used.
    const uint64_t v2 = Prism::TMEMHasher::hash(tmem.data(), tile, 8, 8, 0, 2);
    ASSERT_NE(v2, 0x5555u);
    const auto pack = folderPack(
        "p", databaseOf({entryOf(v2, "v2.png", "stall"), entryOf(0x7777, "own.png", "stall")}, 2),
        {{"v2.png", pngOf(8, 8)}, {"own.png", pngOf(4, 4)}});
    ASSERT_TRUE(load(pack));
    queueTMEM(0x5555, tmem, true);   // matched by its version-2 hash
    // The bytes are the same as for 0x5555 and so is their version-2 hash, which is in the
    // database. That nothing is attached here shows that the recomputed hash is used only with
    // decoding on.
    queueTMEM(0x6666, tmem, false);  // not decoded: matched only by its own hash
    queueTMEM(0x7777, tmem, false);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap&) {
        ASSERT_NE(attached(map, 0x5555), nullptr);
        EXPECT_EQ(attached(map, 0x5555)->width, 8u);
        EXPECT_EQ(attached(map, 0x6666), nullptr);
        ASSERT_NE(attached(map, 0x7777), nullptr);
        EXPECT_EQ(attached(map, 0x7777)->width, 4u);
    });
}

TEST_F(TexturePacksTest, AFutureHashVersionLoadsOnlyTheLowMipCache) {
    testkit::LowMipLevel level;
    level.data.assign(4 * 4 * 4, 0x40);
    level.rowPitch = 16;
    const auto pack = folderPack("p", databaseOf({entryOf(0xE5, "a.png", "stall")}, 6),
                                 {{"a.png", pngOf(8, 8)},
                                  {"prism-low-mip-cache.bin", testkit::low_mip_cache_file({{0, 4, 4, 28, "a.png", {level}}})}});
    // Version 6 is newer than the 5 used elsewhere. The load still succeeds, but the entries are
    // ignored, so 0xE5 finds no replacement while the low-mip image takes up its 4 * 4 * 4 = 64
    // bytes.
    ASSERT_TRUE(load(pack));
    queuePlaceholder(0xE5, 0);
    cache->waitForGPUUploads();
    EXPECT_FALSE(cache->hasReplacement(0xE5));
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_EQ(attached(map, 0xE5), nullptr);
        EXPECT_EQ(replacements.lowMipTextures.count("a.png"), 1u);
        EXPECT_EQ(replacements.poolUsed, 64u);
        EXPECT_TRUE(replacements.hashVersions.empty());
    });
}

TEST_F(TexturePacksTest, SourcesThatCannotBeOpenedFailTheLoad) {
    // A working pack is loaded and queued first, so the checks below can tell replacements that
    // were cleared from ones that never existed.
    const auto good = folderPack("good", databaseOf({entryOf(0xF6, "a.png", "stall")}), {{"a.png", pngOf(8, 8)}});
    ASSERT_TRUE(load(good));
    queuePlaceholder(0xF6, 0);
    cache->waitForGPUUploads();

    testkit::write_file(temp / "notzip.zip", std::string("not an archive"));
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    const Case cases[] = {
        {temp / "notzip.zip", "Failed to load file system as a pack for replacements.\n"},
        {temp / "missing", "Failed to identify what type of filesystem the path is.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // The good source comes first and can already be opened when the second one fails; the
        // load must then drop it too instead of staying half done.
        EXPECT_FALSE(cache->loadReplacementDirectories({{good, ""}, {c.path, ""}}));
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.path;
        cache->waitForGPUUploads();
        // The replacements stay cleared, the good source's with them.
        cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
            EXPECT_EQ(attached(map, 0xF6), nullptr);
            EXPECT_TRUE(replacements.fileSystems.empty());
            EXPECT_TRUE(replacements.resolvedPathMaps.empty());
            EXPECT_TRUE(replacements.directories.empty());
        });
        EXPECT_FALSE(cache->hasReplacement(0xF6));
    }
    // An empty list clears and succeeds.
    EXPECT_TRUE(cache->loadReplacementDirectories({}));
}

TEST_F(TexturePacksTest, TheRenderersOwnFolderIsNoPack) {
    const auto folder = folderPack("prism", json::object(), {});
    cache->setRendererUserFolder(folder);
    testing::internal::CaptureStderr();
    // The added "." spells the same folder differently, so a plain comparison of the path text
    // would not recognise it.
    EXPECT_FALSE(load(folder / "." ));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("renderer's own folder"), std::string::npos);
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

TEST_F(TexturePacksTest, EditingAFolderPack) {
    const auto pack = folderPack("p", json::object(), {{"img.png", pngOf(8, 8)}});
    // The file really exists, so the refusal of "../outside.png" below comes from where it lies
    // and not from its absence.
    testkit::write_file(temp / "outside.png", pngOf(8, 8));
    queuePlaceholder(0x101, 0);
    queuePlaceholder(0x202, 0);
    cache->waitForGPUUploads();
    ASSERT_TRUE(load(pack));

    EXPECT_FALSE(cache->addReplacementImage(0x101, "../outside.png", 0));
    // A path that climbs out and back in is refused too, even though it names a file inside.
    std::filesystem::create_directories(pack / "sub");
    // From the pack, this goes into sub, back, up to the parent and down again to img.png. The
    // folder sub is created first so that the path can be followed on disk.
    EXPECT_FALSE(cache->addReplacementImage(0x101, "sub/../../" + pack.filename().string() + "/img.png", 0));
    EXPECT_FALSE(cache->addReplacementImage(0x101, "missing.png", 0));
    ASSERT_TRUE(cache->addReplacementImage(0x101, "img.png", 0));
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap&) { return attached(map, 0x101) != nullptr; }));
    // The same file for a second hash reuses the loaded image.
    ASSERT_TRUE(cache->addReplacementImage(0x202, "img.png", 1));
    ASSERT_TRUE(settle([](const TextureMap& map, const ReplacementMap&) { return attached(map, 0x202) != nullptr; }));
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_EQ(attached(map, 0x101), attached(map, 0x202));
        EXPECT_EQ(replacements.loadedTextures.size(), 1u);
        EXPECT_EQ(replacements.holdCount(attached(map, 0x101)), 2u);
        EXPECT_TRUE(map.replacementShiftFlags[map.hashMap.at(0x202)]);
        const Prism::ReplacementTexture entry = replacements.database.getReplacement(0x101);
        // The database keeps the path without its extension, while the resolved map keeps the name
        // of the file actually found. The hash is stored as 16 hexadecimal digits, padded with
        // zeros.
        EXPECT_EQ(entry.path, "img");
        EXPECT_EQ(entry.hashes.prism, "0000000000000101");
        EXPECT_EQ(replacements.resolvedPathMaps[0].at(0x101).relativePath, "img.png");
    });

    // An operation for a hash without an entry changes nothing; one with an entry is set.
    cache->setReplacementOperation(0x303, uint32_t(Prism::ReplacementOperation::Stall));
    cache->setReplacementOperation(0x101, uint32_t(Prism::ReplacementOperation::Stall));
    cache->inspect([](const TextureMap&, const ReplacementMap& replacements) {
        EXPECT_EQ(replacements.database.textures.size(), 2u);
        EXPECT_EQ(replacements.database.getReplacement(0x101).operation, Prism::ReplacementOperation::Stall);
        EXPECT_EQ(replacements.resolvedPathMaps[0].at(0x101).operation, Prism::ReplacementOperation::Stall);
    });
    // The new default reaches entries without an operation of their own, here 0x202; 0x101 was set
    // explicitly just above and keeps Stall.
    cache->setDefaultOperation(uint32_t(Prism::ReplacementOperation::Preload));
    cache->inspect([](const TextureMap&, const ReplacementMap& replacements) {
        EXPECT_EQ(replacements.resolvedPathMaps[0].at(0x202).operation, Prism::ReplacementOperation::Preload);
        EXPECT_EQ(replacements.resolvedPathMaps[0].at(0x101).operation, Prism::ReplacementOperation::Stall);
    });

    ASSERT_TRUE(cache->saveReplacementDatabase());
    const json saved = json::parse(std::ifstream(pack / "prism.json"));
    EXPECT_EQ(saved["textures"].size(), 2u);
    EXPECT_EQ(saved["configuration"]["defaultOperation"], "preload");
    // Saving over an existing database keeps the previous one under this name.
    EXPECT_TRUE(std::filesystem::exists(pack / "prism.json.old"));
}

TEST_F(TexturePacksTest, AZipPackIsNotEditable) {
    const auto archive = temp / "pack.zip";
    testkit::write_file(archive, testkit::pack_zip_image({{"prism.json", testkit::text_bytes(databaseOf(
                                                                              {entryOf(0x11, "a.png", "stall")})
                                                                              .dump())},
                                                          {"a.png", pngOf(8, 8)}}));
    ASSERT_TRUE(load(archive));
    queuePlaceholder(0x11, 0);
    cache->waitForGPUUploads();
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        EXPECT_NE(attached(map, 0x11), nullptr);
        EXPECT_FALSE(replacements.editable);
    });
    // The path is the same one the loaded database already uses, so the refusal is due to the pack
    // being an archive.
    EXPECT_FALSE(cache->addReplacementImage(0x11, "a.png", 0));
    cache->setReplacementOperation(0x11, uint32_t(Prism::ReplacementOperation::Preload));
    cache->inspect([](const TextureMap&, const ReplacementMap& replacements) {
        // The pack's entry works for matching, as the attached image shows, but the editable
        // database is not filled from an archive, and setting an operation does not add an entry
        // to it.
        EXPECT_TRUE(replacements.database.textures.empty());
    });
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

TEST_F(TexturePacksTest, DamagedDatabasesAndLowMipCachesLoadWithoutHarm) {
    testkit::LowMipLevel level;
    level.data.assign(4 * 4 * 4, 0x40);
    level.rowPitch = 16;
    const std::vector<uint8_t> database = testkit::text_bytes(
        databaseOf({entryOf(0x11, "a.png", "stream"), entryOf(0x22, "b.png", "preload")}).dump());
    const std::vector<uint8_t> lowMip = testkit::low_mip_cache_file({{0, 4, 4, 28, "a.png", {level}}});
    const auto pack = folderPack("p", json::object(), {{"a.png", pngOf(8, 8)}, {"b.png", pngOf(4, 4)}});
    queuePlaceholder(0x11, 0);
    queuePlaceholder(0x22, 0);
    testkit::ByteMutator mutator(0x5eed);
    for (int round = 0; round < 40; round++) {
        testkit::write_file(pack / "prism.json", mutator.mutate(database));
        testkit::write_file(pack / "prism-low-mip-cache.bin", mutator.mutate(lowMip));
        testing::internal::CaptureStderr();
        // Only a source that cannot be opened fails a load. A database or cache with damaged
        // contents still gives true, whatever could be read from it, so no replacement is expected
        // here in particular.
        EXPECT_TRUE(load(pack)) << round;
        // The messages depend on the damage and are discarded. The capture still has to be ended
        // in each round, because GoogleTest allows only one stderr capture at a time.
        testing::internal::GetCapturedStderr();
        cache->waitForGPUUploads();
        // Both queues are drained before the next round writes over the files, so no read overlaps
        // the rewriting.
        cache->waitForStreamWorkers(false);
    }
    cache->clearReplacements();
}

// Packs unloaded and loaded again while the upload thread attaches their images, the stream
// threads read them and frames take and give back the cache lock.
TEST_F(TexturePacksTest, UnloadingWhileImagesAttachFreesNothingInUse) {
    testkit::LowMipLevel level;
    level.data.assign(4 * 4 * 4, 0x40);
    level.rowPitch = 16;
    std::vector<json> entries;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::vector<testkit::LowMipEntry> lowMips;
    // Taken in turn by i % 4. Those with remainder 0 also get a low-mip image below, so there are
    // streamed textures with and without one beside the stalled and preloaded ones.
    const char* const operations[] = {"stream", "stall", "preload", "stream"};
    for (uint32_t i = 0; i < 16; i++) {
        const std::string name = "t" + std::to_string(i) + ".png";
        entries.push_back(entryOf(0x500 + i, name, operations[i % 4]));
        files.push_back({name, pngOf(4 + 4 * (i % 3), 4 + 4 * (i % 2))});
        if (i % 4 == 0) {
            lowMips.push_back({0, 4, 4, 28, name, {level}});
        }
    }
    files.push_back({"prism-low-mip-cache.bin", testkit::low_mip_cache_file(lowMips)});
    const auto pack = folderPack("p", databaseOf(entries), files);
    recreate(3);
    // A single 4 x 4 RGBA8 image already takes 64 bytes, so the pool is soon over its limit and
    // idle images are evicted while others are being attached.
    cache->setPoolLimit(64);
    std::atomic<bool> done{false};
    std::thread frames([&] {
        uint64_t frame = 1;
        while (!done) {
            // The lock is held across a frame's uses and given back before the eviction, so
            // clearing and attaching on the other threads meet it both taken and free.
            cache->incrementLock();
            for (uint32_t i = 0; i < 16; i++) {
                uint32_t index = 0;
                cache->useTexture(0x500 + i, frame, index);
            }
            cache->decrementLock();
            std::vector<uint64_t> evicted;
            cache->evictTextures(frame, evicted);
            // Steps of 50 frames exceed the shortest idle threshold of 8, so slots that miss a use
            // grow old quickly and evictions happen during the run.
            frame += 50;
        }
    });
    for (int round = 0; round < 80; round++) {
        ASSERT_TRUE(load(pack));
        for (uint32_t i = 0; i < 16; i++) {
            queuePlaceholder(0x500 + i, uint64_t(round));
        }
        // Two rounds in three go on without waiting, so clearReplacements() often runs while
        // uploads and stream reads of the same pack are still under way.
        if (round % 3 == 0) {
            cache->waitForGPUUploads();
        }
        cache->clearReplacements();
    }
    done = true;
    // The frame thread uses the cache until `done` is set; it is joined before the final drain so
    // that nothing changes the maps during the last checks.
    frames.join();
    cache->waitForGPUUploads();
    cache->waitForStreamWorkers(false);
    cache->inspect([](const TextureMap& map, const ReplacementMap& replacements) {
        // The last round ended with a clear, so an image attached now would have come from work
        // that was queued earlier and finished after its pack was gone.
        for (const Prism::Texture* replacement : map.replacementTextures) {
            EXPECT_EQ(replacement, nullptr);
        }
        EXPECT_EQ(replacements.getLoadedTexture(0, "t1.png"), nullptr);
    });
}

}  // namespace
}  // namespace prism_test
