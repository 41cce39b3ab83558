// The renderer's GPU building blocks: the buffer upload thread's copy into mapped upload
// buffers against a plain memcpy of the same bytes, and the RSP vertex process pass on the
// Vulkan backend (Mesa's software driver when installed), in vertices per second.
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/shaders/shader_library.h"
#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace rhi;
using Prism::BufferPair;
using Prism::BufferUploadThread;

// Times two stages that feed the renderer's shaders: copying CPU arrays into upload buffers, by a
// worker thread or by the caller, and running the RSP vertex pass on the results. Each benchmark
// opens its own software device and reports an error when there is none. The vertex benchmark
// makes its inputs and uploads them once outside the timing, then repeatedly binds, records,
// submits and waits. Arrays, buffer pairs and upload jobs are linked by raw pointers, so the
// vectors and structs behind them must stay in place while in use.
struct GpuContext : rhi_testing::SoftwareDevice {
    bool create() { return open(); }
};

// Four arrays of the given total size, as a workload's upload family hands them over.
void BM_UploadThreadCopy(benchmark::State& state) {
    GpuContext gpu;
    if (!gpu.create()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const size_t total = size_t(state.range(0));
    // For the smallest argument, 262144 bytes, each array gets 65536, which makes 4096 elements of
    // 16 bytes.
    const size_t each = total / 4;
    std::vector<std::vector<uint8_t>> arrays(4, std::vector<uint8_t>(each, 0x5A));
    std::vector<BufferPair> pairs(4);
    Prism::CommandWorker worker(gpu.device.get(), "Bench", RenderCommandListType::DIRECT);
    BufferUploadThread thread(gpu.device.get());
    std::vector<BufferUploadThread::Upload> uploads(4);
    for (size_t i = 0; i < 4; i++) {
        uploads[i].data = arrays[i].data();
        uploads[i].begin = 0;
        // The range is counted in elements of `stride` bytes, not in bytes.
        uploads[i].end = each / 16;
        uploads[i].stride = 16;
        uploads[i].bufferFlags = RenderBufferFlag::STORAGE;
        // Points into `pairs`, which must therefore not be resized after this.
        uploads[i].pair = &pairs[i];
    }
    thread.submit(&worker, uploads);  // the pairs are made once
    thread.waitForCompletion();
    for (auto _ : state) {
        thread.submit(&worker, uploads);
        // Without the wait the loop would time the handover alone, and the next submit could
        // overlap a copy still in progress.
        thread.waitForCompletion();
    }
    // Dividing and multiplying by 16 counts whole elements, so a remainder that was not uploaded
    // would not be reported.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(each / 16 * 16 * 4));
}
// Real time is needed because the copy runs on another thread, whose work the calling thread's CPU
// time leaves out.
BENCHMARK(BM_UploadThreadCopy)->Arg(256 << 10)->Arg(4 << 20)->Arg(32 << 20)->UseRealTime();

// The same bytes copied by the calling thread into the same mapped upload buffers.
void BM_UploadThreadMemcpyBaseline(benchmark::State& state) {
    GpuContext gpu;
    if (!gpu.create()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const size_t total = size_t(state.range(0));
    const size_t each = total / 4;
    const size_t bytes = each / 16 * 16;
    std::vector<std::vector<uint8_t>> arrays(4, std::vector<uint8_t>(each, 0x5A));
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (size_t i = 0; i < 4; i++) {
        // Uses the upload thread's own sizing rule, so both benchmarks write to allocations of the
        // same size.
        buffers.push_back(gpu.device->createBuffer(
            RenderBufferDesc::UploadBuffer(BufferUploadThread::allocationSize(bytes))));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < 4; i++) {
            void* mapped = buffers[i]->map(0, nullptr);
            std::memcpy(mapped, arrays[i].data(), bytes);
            // Tells the driver which bytes the CPU wrote, so it can make them visible to the GPU
            // where that takes a flush.
            const RenderRange written = {0, bytes};
            buffers[i]->unmap(0, &written);
        }
        // Forces the compiler to treat the writes as observed, since nothing here reads the
        // buffers back.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes * 4));
}
BENCHMARK(BM_UploadThreadMemcpyBaseline)->Arg(256 << 10)->Arg(4 << 20)->Arg(32 << 20)->UseRealTime();

// One process pass over `vertexCount` lit, fogged vertices, recorded, submitted and waited for.
void BM_RspProcessPass(benchmark::State& state) {
    GpuContext gpu;
    if (!gpu.create()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    RenderDevice* device = gpu.device.get();
    const uint32_t vertexCount = uint32_t(state.range(0));
    // The common shaders are set up before the loop, because the stage is given this library each
    // time it records.
    Prism::ShaderLibrary library(false, false);
    library.setupCommonShaders(gpu.renderInterface.get(), device);
    Prism::CommandWorker worker(device, "Workload Graphics", RenderCommandListType::DIRECT);
    BufferUploadThread thread(device);

    std::vector<float> positions(size_t(vertexCount) * 3), deltas(size_t(vertexCount) * 3, 0.25f);
    std::vector<float> texcoords(size_t(vertexCount) * 2, 16.0f), texcoordDeltas(size_t(vertexCount) * 2, 0.0f);
    std::vector<uint8_t> colors(size_t(vertexCount) * 4);
    // `zeros` serves three inputs, the view-projection, world and light indices, so the vertices
    // all share entry 0 of those tables.
    std::vector<uint16_t> zeros(vertexCount, 0), fogs(vertexCount, 1), lookAts(vertexCount, 0);
    // Three matches the length of the light table below, so together with light index 0 each
    // vertex covers the whole table.
    std::vector<uint8_t> lightCounts(vertexCount, 3);
    for (uint32_t v = 0; v < vertexCount; v++) {
        // The periods 97, 89 and 83 share no factor, so a position repeats only after 716539
        // vertices, far above the largest argument. Depth runs from -10 to -92 and never reaches
        // zero.
        positions[3 * v] = float(v % 97);
        positions[3 * v + 1] = float(v % 89);
        positions[3 * v + 2] = -float(v % 83) - 10.0f;
        colors[4 * v] = uint8_t(v * 3);
        colors[4 * v + 1] = 90;
        colors[4 * v + 2] = uint8_t(v);
        colors[4 * v + 3] = 255;
        // One vertex in four gets a nonzero look-at value, so the pass handles a mix of both.
        lookAts[v] = (v % 4 == 0) ? 1 : 0;
    }
    const std::vector<float> matrices = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.2f, 0};
    const std::vector<Prism::RSPViewport> viewports = {{{160, 120, 0.5f}, {160, 120, 0.5f}}};
    const std::vector<Prism::RSPFog> fog = {{100.0f, 20.0f}};
    const std::vector<Prism::RSPLight> lights = {{{0.5f, 0.5f, 0.7f}, {0.6f, 0.3f, 0.2f}, {}, 0, 0, 0},
                                                 {{20, 10, -2}, {0.9f, 0.8f, 0.7f}, {}, 8, 3000, 200},
                                                 {{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {}, 0, 0, 0}};
    const std::vector<Prism::RSPLookAt> lookAtTable = {{{1, 0, 0}, {0, 1, 0}}};
    const std::vector<uint32_t> noModifications;

    // Holds the GPU side of each input. The upload jobs and the stage inputs keep pointers to
    // these members, so `p` has to outlive them.
    struct Pairs {
        BufferPair pos, vel, tc, tcVel, col, vp, world, fog, lightIndex, lightCount, lookAt, modify, viewports, fogs,
            lights, lookAts, viewProj, worldMats;
    } p;
    using F = RenderFormat;
    const uint32_t formatted = RenderBufferFlag::FORMATTED;
    const uint32_t both = RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED;
    const uint32_t storage = RenderBufferFlag::STORAGE;
    // Keeps the data pointer without copying the array, and leaves `begin` at its default. `count`
    // is in elements of `stride` bytes.
    auto job = [](const void* data, size_t count, uint64_t stride, uint32_t flags, std::vector<F> formats,
                  BufferPair* pair) {
        BufferUploadThread::Upload upload;
        upload.data = data;
        upload.end = count;
        upload.stride = stride;
        upload.bufferFlags = flags;
        upload.formats = std::move(formats);
        upload.pair = pair;
        return upload;
    };
    // Formatted arrays count single components: 4096 vertices give 12288 position floats of 4
    // bytes. Tables count whole structs, and a matrix is one element of 64 bytes. The single
    // matrix is uploaded twice, as view-projection and as world transform. The modify list has a
    // count of 0 but still gets a job and a pair.
    const std::vector<BufferUploadThread::Upload> uploads = {
        job(positions.data(), positions.size(), 4, formatted, {F::R32_FLOAT}, &p.pos),
        job(deltas.data(), deltas.size(), 4, formatted, {F::R32_FLOAT}, &p.vel),
        job(texcoords.data(), texcoords.size(), 4, formatted, {F::R32_FLOAT}, &p.tc),
        job(texcoordDeltas.data(), texcoordDeltas.size(), 4, formatted, {F::R32_FLOAT}, &p.tcVel),
        job(colors.data(), colors.size(), 1, both, {F::R8_UINT, F::R8_SINT}, &p.col),
        job(zeros.data(), zeros.size(), 2, both, {F::R16_UINT}, &p.vp),
        job(zeros.data(), zeros.size(), 2, both, {F::R16_UINT}, &p.world),
        job(fogs.data(), fogs.size(), 2, both, {F::R16_UINT}, &p.fog),
        job(zeros.data(), zeros.size(), 2, both, {F::R16_UINT}, &p.lightIndex),
        job(lightCounts.data(), lightCounts.size(), 1, both, {F::R8_UINT}, &p.lightCount),
        job(lookAts.data(), lookAts.size(), 2, both, {F::R16_UINT}, &p.lookAt),
        job(noModifications.data(), 0, 4, formatted, {F::R32_UINT}, &p.modify),
        job(viewports.data(), viewports.size(), sizeof(Prism::RSPViewport), storage, {}, &p.viewports),
        job(fog.data(), fog.size(), sizeof(Prism::RSPFog), storage, {}, &p.fogs),
        job(lights.data(), lights.size(), sizeof(Prism::RSPLight), storage, {}, &p.lights),
        job(lookAtTable.data(), lookAtTable.size(), sizeof(Prism::RSPLookAt), storage, {}, &p.lookAts),
        job(matrices.data(), 1, 64, storage, {}, &p.viewProj),
        job(matrices.data(), 1, 64, storage, {}, &p.worldMats),
    };
    worker.commandList->begin();
    thread.submit(&worker, uploads);
    // The barriers bracket the copies: the first set readies the buffers as copy targets, the
    // second readies them for reading by shaders.
    thread.recordPreCopyBarriers(&worker);
    thread.recordCopies(&worker);
    thread.recordPostCopyBarriers(&worker);
    // The recorded copies read the upload buffers on the GPU, so the thread must have filled them
    // before execute().
    thread.waitForCompletion();
    worker.commandList->end();
    worker.execute();
    worker.wait();

    Prism::RspWorkloadInputs in;
    in.vertexCount = vertexCount;
    in.positions = &p.pos;
    in.positionDeltas = &p.vel;
    in.texcoords = &p.tc;
    in.texcoordDeltas = &p.tcVel;
    in.colors = &p.col;
    in.viewProjIndices = &p.vp;
    in.worldIndices = &p.world;
    in.fogIndices = &p.fog;
    in.lightIndices = &p.lightIndex;
    in.lightCounts = &p.lightCount;
    in.lookAtIndices = &p.lookAt;
    in.modifyList = &p.modify;
    in.viewports = &p.viewports;
    in.fogs = &p.fogs;
    in.lights = &p.lights;
    in.lookAts = &p.lookAts;
    in.viewProjTransforms = &p.viewProj;
    in.worldTransforms = &p.worldMats;
    Prism::RspOutputBuffers outputs;
    const uint32_t outputFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;
    // Positions and colours take 16 bytes per vertex, room for four floats, and texture
    // coordinates 8. The `ull` suffix makes the product 64-bit.
    outputs.screenPositions.buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(vertexCount * 16ull, outputFlags));
    outputs.texcoords.buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(vertexCount * 8ull, outputFlags));
    outputs.colors.buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(vertexCount * 16ull, outputFlags));
    Prism::RspProcessStage stage(device);

    for (auto _ : state) {
        // Cleared so that each pass starts from the same output bookkeeping as the first.
        outputs.screenPositions.writtenBytes = 0;
        outputs.texcoords.writtenBytes = 0;
        outputs.colors.writtenBytes = 0;
        stage.bindWorkload(in, outputs, 0.0f, 1.0f);
        worker.commandList->begin();
        stage.recordCommandList(&worker, &library, outputs);
        worker.commandList->end();
        worker.execute();
        // The next pass binds the stage again and reuses the command list, which must not happen
        // while the GPU is still using them.
        worker.wait();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * vertexCount);
}
// Real time includes the wait for the GPU, which the calling thread's CPU time would mostly miss.
BENCHMARK(BM_RspProcessPass)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
