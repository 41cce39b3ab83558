// The specialised shader cache: keys submitted by the frame are compiled once each, in the
// background, by "Prism Shader" threads at idle priority; the renderer asks for a key's
// shader without waiting and draws with the cache's ubershader until it exists.
//
// Three mutexes, never held together: requestedMutex (keys queued once), queueMutex (the
// queue, the busy count and its condition) and compiledMutex (the compiled shaders).
#pragma once

#include "prism/raster/raster_shader.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/render_params.h"
#include "prism/raster/shader_compiler.h"
#include "prism/raster/shader_specializer.h"
#include "rhi/rhi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Prism {

struct ShaderLibrary;
class SpecializedShaderCache;

struct ShaderCompileThread {
    SpecializedShaderCache* cache = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};

    explicit ShaderCompileThread(SpecializedShaderCache* cache);
    ~ShaderCompileThread();
    // Clears `running` under the queue mutex, wakes the waiters and joins the thread.
    void stop();

private:
    void body();
};

class SpecializedShaderCache {
public:
    SpecializedShaderCache(uint32_t threadCount, uint32_t ubershaderThreadCount,
                           std::unique_ptr<ShaderCompiler> compiler = nullptr);
    ~SpecializedShaderCache();
    SpecializedShaderCache(const SpecializedShaderCache&) = delete;
    SpecializedShaderCache& operator=(const SpecializedShaderCache&) = delete;

    // A new ubershader (the old one is destroyed) and, for SPIR-V, the six specialisation
    // modules parsed into their slots. No key may be queued or compiling.
    void setupUbershader(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                         const ShaderLibrary& shaderLibrary, const Multisampling& multisampling);
    // Queues a key once (until clear).
    void submit(const RenderParams& key);
    // The compiled shader of a key, or null. Valid until clear or destruction.
    RasterShader* getShader(const RenderParams& key);
    RasterUbershader* getUbershader() const { return ubershader.get(); }
    uint32_t shaderCount();
    // Drops every queued key and returns once no compile thread is busy.
    void waitForIdle();
    // Destroys every compiled shader and forgets every requested key.
    void clear();

    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<RasterUbershader> ubershader;
    ShaderSpecializer modules[kSpecializerSlotCount];
    std::mutex requestedMutex;
    std::unordered_map<uint64_t, bool> requested;
    std::deque<RenderParams> compileQueue;
    std::mutex queueMutex;
    int32_t busyThreads = 0;
    std::condition_variable queueCondition;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> compiled;
    std::mutex compiledMutex;
    std::list<std::unique_ptr<ShaderCompileThread>> threads;
    uint32_t threadCount = 0;
    uint32_t ubershaderThreadCount = 0;
    rhi::RenderShaderFormat shaderFormat = rhi::RenderShaderFormat::UNKNOWN;
    std::unique_ptr<ShaderCompiler> compiler;
    Multisampling multisampling;

private:
    friend struct ShaderCompileThread;
    // Builds one key's shader on a compile thread; a failure leaves the key to the
    // ubershader.
    void compileKey(const RenderParams& key);
};

}  // namespace Prism
