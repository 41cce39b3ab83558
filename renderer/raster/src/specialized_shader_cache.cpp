/*
 * Builds specialized raster shaders on background threads while callers poll for the results.
 * submit() marks a key's hash as requested and queues the key; a ShaderCompileThread takes it and
 * runs compileKey(), which stores the finished shader where getShader() finds it. The queue and
 * the busy count share queueMutex, while the requested and compiled maps have a mutex each.
 * setupUbershader() must come before the first submit(), because workers read the device, format
 * and modules without a lock.
 */
#include "prism/raster/specialized_shader_cache.h"

#include "prism/gpu/thread_utils.h"
#include "prism/raster/raster_shader_blobs.h"

#include <cstdio>
#include <exception>
#include <system_error>

namespace Prism {

ShaderCompileThread::ShaderCompileThread(SpecializedShaderCache* cacheIn) : cache(cacheIn) {
    // Set before the thread starts, since body() would exit at once on reading false.
    running = true;
    try {
        thread = std::thread(&ShaderCompileThread::body, this);
    } catch (const std::system_error& e) {
        // Named, as the renderer's refused threads are said with the limits.
        throw std::system_error(e.code(), "a shader compile thread cannot start");
    }
}

ShaderCompileThread::~ShaderCompileThread() {
    if (thread.joinable()) {
        stop();
    }
}

void ShaderCompileThread::stop() {
    {
        // Changing the flag under the mutex keeps a worker from testing the wait condition,
        // missing the notify and then sleeping through the join.
        std::lock_guard lock(cache->queueMutex);
        running = false;
    }
    cache->queueCondition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void ShaderCompileThread::body() {
    setThreadName("Prism Shader");
    applyThreadPriority(0);
    while (running) {
        std::unique_lock lock(cache->queueMutex);
        // The count starts at the number of threads, so with two workers it goes 2, 1, 0 as they
        // reach the wait, and back to 1 when one takes a key.
        cache->busyThreads--;
        cache->queueCondition.wait(lock, [this] { return !running || !cache->compileQueue.empty(); });
        cache->busyThreads++;
        // Woken by stop() with nothing queued; the loop condition then ends the thread.
        if (cache->compileQueue.empty()) {
            continue;
        }
        const RenderParams key = cache->compileQueue.front();
        cache->compileQueue.pop_front();
        // Compiling outside the lock lets submit() and the other workers use the queue meanwhile.
        lock.unlock();
        cache->compileKey(key);
    }
}

SpecializedShaderCache::SpecializedShaderCache(uint32_t threadCountIn, uint32_t ubershaderThreadCountIn,
                                               std::unique_ptr<ShaderCompiler> compilerIn)
    : threadCount(threadCountIn), ubershaderThreadCount(ubershaderThreadCountIn), compiler(std::move(compilerIn)) {
    busyThreads = int32_t(threadCount);
    if (!compiler) {
        compiler = std::make_unique<ShaderCompiler>();
    }
    for (uint32_t i = 0; i < threadCount; i++) {
        threads.push_back(std::make_unique<ShaderCompileThread>(this));
    }
}

// Workers are joined first because compileKey() uses the compiler, the modules and the
// ubershader's pipeline layout.
SpecializedShaderCache::~SpecializedShaderCache() {
    for (auto& thread : threads) {
        thread->stop();
    }
    threads.clear();
    compiler.reset();
    compiled.clear();
    compileQueue.clear();
    requested.clear();
    for (ShaderSpecializer& slot : modules) {
        slot = ShaderSpecializer();
    }
    ubershader.reset();
}

void SpecializedShaderCache::setupUbershader(rhi::RenderDevice* deviceIn, rhi::RenderShaderFormat format,
                                             const ShaderLibrary& shaderLibrary,
                                             const Multisampling& multisamplingIn) {
    device = deviceIn;
    shaderFormat = format;
    multisampling = multisamplingIn;
    ubershader = std::make_unique<RasterUbershader>(device, shaderFormat, multisampling, shaderLibrary,
                                                    ubershaderThreadCount);
    if (shaderFormat == rhi::RenderShaderFormat::SPIRV) {
        const RasterShaderBlobs& blobs = rasterShaderBlobs();
        const bool compact = !device->getCapabilities().descriptorIndexing;
        const RasterShaderBlob* slots = compact ? blobs.specializationModulesCompact : blobs.specializationModules;
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            modules[slot].parse(slots[slot].data, slots[slot].size);
        }
    }
}

void SpecializedShaderCache::submit(const RenderParams& key) {
    const uint64_t hash = RenderParams::hash(key);
    {
        std::lock_guard lock(requestedMutex);
        // A new hash is inserted as false, so the first submit passes and repeats return early,
        // even after a failed compile, until clear() empties the map.
        bool& queued = requested[hash];
        if (queued) {
            return;
        }
        queued = true;
    }
    {
        std::lock_guard lock(queueMutex);
        compileQueue.push_back(key);
    }
    queueCondition.notify_all();
}

// Returns null until the compile has finished. The cache keeps ownership, so clear() invalidates
// the pointer.
RasterShader* SpecializedShaderCache::getShader(const RenderParams& key) {
    const uint64_t hash = RenderParams::hash(key);
    std::lock_guard lock(compiledMutex);
    const auto it = compiled.find(hash);
    return it != compiled.end() ? it->second.get() : nullptr;
}

uint32_t SpecializedShaderCache::shaderCount() {
    std::lock_guard lock(compiledMutex);
    return uint32_t(compiled.size());
}

void SpecializedShaderCache::waitForIdle() {
    {
        // Declared before the lock, so the dropped keys are destroyed after the mutex is released.
        // Their hashes stay requested.
        std::deque<RenderParams> dropped;
        std::lock_guard lock(queueMutex);
        dropped.swap(compileQueue);
    }
    while (true) {
        {
            std::lock_guard lock(queueMutex);
            // A worker pops a key and raises the count under one lock, so zero here means no
            // compile is in progress.
            if (busyThreads <= 0) {
                return;
            }
        }
        std::this_thread::yield();
    }
}

// A compile still running stores its shader afterwards; waitForIdle() beforehand lets it finish
// first.
void SpecializedShaderCache::clear() {
    {
        std::lock_guard lock(compiledMutex);
        compiled.clear();
    }
    std::lock_guard lock(requestedMutex);
    requested.clear();
}

void SpecializedShaderCache::compileKey(const RenderParams& key) {
    const Multisampling compileMultisampling = multisampling;
    std::unique_ptr<RasterShader> shader;
    // An exception leaving a thread's function would terminate the process.
    try {
        shader = std::make_unique<RasterShader>(device, key, ubershader ? ubershader->pipelineLayout.get() : nullptr,
                                                shaderFormat, compileMultisampling, compiler.get(), modules);
    } catch (const std::exception& error) {
        // The key stays requested and keeps being drawn by the ubershader.
        fprintf(stderr, "%s\n", error.what());
        return;
    }
    if (!shader->pipeline) {
        return;
    }
    std::lock_guard lock(compiledMutex);
    compiled[RenderParams::hash(key)] = std::move(shader);
}

}  // namespace Prism
