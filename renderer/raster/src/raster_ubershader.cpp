/*
 * Builds the eight general raster pipelines on worker threads while the constructing thread makes
 * the three dither-noise pipelines. Worker 0 makes pipeline 0 and thereby releases the other
 * workers; each result is stored and counted down under pipelinesMutex. waitForCreation only
 * watches that count, whereas waitForPipelines joins the threads and then drops the shaders they
 * were reading. The layout stays until destruction, which begins by waiting for the workers.
 */
#include "prism/raster/raster_ubershader.h"

#include "prism/raster/raster_input_layout.h"
#include "prism/raster/raster_shader_blobs.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_library.h"

#include <algorithm>
#include <system_error>

namespace Prism {

namespace {

// Uses the ubershader's vertex shader and therefore the full raster input layout. Depth is neither
// tested nor written, so the noise affects colour alone.
std::unique_ptr<rhi::RenderPipeline> createDitherNoisePipeline(rhi::RenderDevice* device,
                                                               const rhi::RenderPipelineLayout* layout,
                                                               const rhi::RenderShader* vertexShader,
                                                               const rhi::RenderShader* pixelShader,
                                                               const Multisampling& multisampling, bool usesHDR,
                                                               rhi::RenderBlendOperation colorOperation) {
    using namespace rhi;
    if (pixelShader == nullptr) {
        return nullptr;  // the device refused the shader and said so
    }
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.depthFunction = RenderComparisonFunction::NEVER;
    desc.depthClipEnabled = false;
    desc.stencilEnabled = false;
    desc.multisampling = multisampling.toRender();
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
    RenderBlendDesc& blend = desc.renderTargetBlend[0];
    // With both factors ONE, ADD gives target + noise and REV_SUBTRACT gives target - noise: 0.50
    // and 0.02 become 0.52 or 0.48. The normalised target formats clamp the result to 0..1.
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::ONE;
    blend.dstBlend = RenderBlend::ONE;
    blend.blendOp = colorOperation;
    // Alpha becomes 0 x source + 1 x target, so it keeps its value although the write mask
    // includes it.
    blend.srcBlendAlpha = RenderBlend::ZERO;
    blend.dstBlendAlpha = RenderBlend::ONE;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.inputSlots = rasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = rasterInputElements;
    desc.inputElementsCount = 3;
    return device->createGraphicsPipeline(desc);
}

std::unique_ptr<rhi::RenderShader> createShader(rhi::RenderDevice* device, const RasterShaderBlob& blob,
                                                const char* entry, rhi::RenderShaderFormat format) {
    return device->createShader(blob.data, blob.size, entry, format);
}

}  // namespace

// Tests the same capability as the constructor's choice between compact and normal pixel shaders;
// the array size in the layout and the one in the shader have to change together.
uint32_t RasterUbershader::textureArraySize(const rhi::RenderDevice* device) {
    return device->getCapabilities().descriptorIndexing ? kTextureArraySize : kCompactTextureArraySize;
}

RasterUbershader::RasterUbershader(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                                   const Multisampling& multisampling, const ShaderLibrary& shaderLibrary,
                                   uint32_t workerCount) {
    // Only SPIR-V is carried; DXIL (Direct3D 12) and other formats leave the object empty.
    if (shaderFormat != rhi::RenderShaderFormat::SPIRV) {
        // Nothing was started, so waitForPipelines and the destructor have nothing to join.
        // pipelinesPending is still 0, which lets waitForCreation return too.
        pipelinesReady = 1;
        return;
    }
    // Set before the first step that can fail, so that missingPipeline reports refused shaders or
    // a refused layout instead of taking the object for an unsupported format.
    carried = true;
    const bool multisampled = multisampling.sampleCount >= 2;
    const bool compact = !device->getCapabilities().descriptorIndexing;
    const RasterShaderBlobs& blobs = rasterShaderBlobs();
    const RasterShaderBlob& pixel = compact ? (multisampled ? blobs.ubershaderPixelMSCompact : blobs.ubershaderPixelCompact)
                                            : (multisampled ? blobs.ubershaderPixelMS : blobs.ubershaderPixel);
    vertexShader = createShader(device, blobs.ubershaderVertex, "VSMain", shaderFormat);
    pixelShader = createShader(device, pixel, "PSMain", shaderFormat);
    if (!vertexShader || !pixelShader) {
        // The device reported the failure; without shaders there is nothing to build.
        vertexShader.reset();
        pixelShader.reset();
        pipelinesReady = 1;
        return;
    }

    // Sets 0-3: the raster set, the texture array twice (images and raw TMEM), and the
    // pass's constants and textures; push constants RasterParams for both stages.
    RasterDescriptorSet rasterSet;
    makeRasterDescriptorSet(rasterSet, shaderLibrary.linearSamplers, shaderLibrary.nearestSamplers,
                            device->getCapabilities().raytracing);
    TextureArrayDescriptorSet textureSet;
    makeTextureArrayDescriptorSet(textureSet, textureArraySize(device));
    fitBoundlessRangeToDevice(textureSet, device);
    ConstantsTexturesDescriptorSet constantsSet;
    makeConstantsTexturesDescriptorSet(constantsSet);
    PipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant(0, 0, 32, rhi::RenderShaderStageFlag::VERTEX | rhi::RenderShaderStageFlag::PIXEL);
    // Set numbers follow the order of these calls. The texture array is added twice because sets 1
    // and 2 have the same shape but are bound separately.
    layoutBuilder.addDescriptorSet(rasterSet);
    layoutBuilder.addDescriptorSet(textureSet);
    layoutBuilder.addDescriptorSet(textureSet);
    layoutBuilder.addDescriptorSet(constantsSet);
    layoutBuilder.end();
    layoutBuilder.layoutDesc.allowInputLayout = true;
    pipelineLayout = layoutBuilder.create(device);
    // Ends like refused shaders: no worker starts, and missingPipeline names pipeline 0.
    if (pipelineLayout == nullptr) {
        vertexShader.reset();
        pixelShader.reset();
        pipelinesReady = 1;
        return;
    }

    // A request for 0 workers becomes 1 and one for 12 becomes 8. With no more lists than
    // pipelines, every list has at least one job.
    const uint32_t listCount = std::clamp(workerCount, 1u, kMaxWorkers);
    jobLists.resize(listCount);
    // Jobs are dealt out in turn: with 3 lists, list 0 gets 0, 3, 6, list 1 gets 1, 4, 7 and list
    // 2 gets 2, 5. Pipeline 0 is thus always the first job of list 0, which the waiting workers
    // depend on.
    for (uint32_t i = 0; i < kPipelineCount; i++) {
        RasterPipelineDesc job;
        job.device = device;
        job.pipelineLayout = pipelineLayout.get();
        job.vertexShader = vertexShader.get();
        job.pixelShader = pixelShader.get();
        // One pipeline serves many keys, including those whose blender reads the framebuffer
        // colour, so dual-source blending is on in all eight.
        job.dualSourceBlend = 1;
        job.cullFront = 0;
        job.noDepthClip = 1;
        // The bits mirror pipelineIndex: i = 5 means depth test and coverage wrap without depth
        // write, and 1 + 4 leads back to 5.
        job.depthTest = (i & 1) ? 1 : 0;
        job.depthWrite = (i & 2) ? 1 : 0;
        job.coverageWrap = (i & 4) ? 1 : 0;
        job.usesHDR = shaderLibrary.usesHDR ? 1 : 0;
        job.multisampling = multisampling;
        jobLists[i % listCount].push_back(job);
    }
    // Set before a thread exists, so no lock is needed here and no worker can count down from a
    // wrong start.
    pipelinesPending = kPipelineCount;
    // With the space reserved, emplace_back never has to move running threads to new storage.
    workers.reserve(listCount);
    // From the first worker on, a failure (a worker the system cannot start, a shader or
    // pipeline the device throws on) joins the workers before it leaves: the destructor
    // does not run for a constructor that throws, and a joinable thread destroyed with its
    // vector ends the program. The workers waiting for pipeline 0 are released by worker
    // 0, which exists whenever they do.
    try {
        // From here the workers read jobLists, the shaders and the layout without a lock, so none
        // of these may change until they are joined.
        for (uint32_t k = 0; k < listCount; k++) {
            try {
                workers.emplace_back(&RasterUbershader::workerBody, this, k);
            } catch (const std::system_error& e) {
                // Named, as the renderer's refused threads are said with the limits.
                throw std::system_error(e.code(), "a raster pipeline thread cannot start");
            }
        }

        // The three pixel shaders are needed only while their pipelines are made. The vertex
        // shader is shared with the workers, which may be using it at the same moment.
        const bool usesHDR = shaderLibrary.usesHDR;
        auto addShader = createShader(device, blobs.ditherNoiseAdd, "PSMain", shaderFormat);
        auto subShader = createShader(device, blobs.ditherNoiseSub, "PSMain", shaderFormat);
        auto subOnlyShader = createShader(device, blobs.ditherNoiseSubOnly, "PSMain", shaderFormat);
        ditherNoiseAddPipeline = createDitherNoisePipeline(device, pipelineLayout.get(), vertexShader.get(),
                                                           addShader.get(), multisampling, usesHDR,
                                                           rhi::RenderBlendOperation::ADD);
        ditherNoiseSubPipeline = createDitherNoisePipeline(device, pipelineLayout.get(), vertexShader.get(),
                                                           subShader.get(), multisampling, usesHDR,
                                                           rhi::RenderBlendOperation::REV_SUBTRACT);
        // Same blending as the subtract pipeline; only the pixel shader differs.
        ditherNoiseSubOnlyPipeline = createDitherNoisePipeline(device, pipelineLayout.get(), vertexShader.get(),
                                                               subOnlyShader.get(), multisampling, usesHDR,
                                                               rhi::RenderBlendOperation::REV_SUBTRACT);
    } catch (...) {
        // Joins the workers that did start and releases the shaders, after which the members can
        // be destroyed as the exception leaves.
        waitForPipelines();
        throw;
    }
}

void RasterUbershader::workerBody(uint32_t listIndex) {
    // Worker 0 must not wait, as it is the one that sets pipeline0Done. The predicate is checked
    // before sleeping, so a worker that arrives after the notification goes straight on.
    if (listIndex != 0) {
        std::unique_lock lock(pipelinesMutex);
        pipelinesCondition.wait(lock, [this] { return pipeline0Done; });
    }
    for (const RasterPipelineDesc& job : jobLists[listIndex]) {
        // The slot comes from the job's switches, not from its place in the list, so dealing the
        // jobs out differently would not misplace a pipeline.
        const uint32_t index = pipelineIndex(job.depthTest != 0, job.depthWrite != 0, job.coverageWrap != 0);
        // Runs outside the lock, so that the workers can create pipelines in parallel.
        auto pipeline = job.create();
        {
            // The pointer and the count change under one lock: whoever sees pipelinesPending at 0
            // also sees every stored result.
            std::lock_guard lock(pipelinesMutex);
            pipelines[index] = std::move(pipeline);
            // A device that failed to create pipeline 0 still lets the others go on.
            pipeline0Done = pipeline0Done || index == 0;
            pipelinesPending--;
        }
        // Workers waiting for pipeline 0 and callers of waitForCreation share this condition, so
        // waking just one could pick a thread whose predicate is still false.
        pipelinesCondition.notify_all();
    }
}

// Leaves the threads and shaders alone; waitForPipelines is still needed to join and release them.
void RasterUbershader::waitForCreation() {
    std::unique_lock lock(pipelinesMutex);
    pipelinesCondition.wait(lock, [this] { return pipelinesPending == 0; });
}

// pipelinesReady is read and written without the mutex, so calls must come from one thread at a
// time.
void RasterUbershader::waitForPipelines() {
    if (pipelinesReady) {
        return;
    }
    for (std::thread& worker : workers) {
        // Joining also makes the worker's writes visible here, which is why getPipeline can read
        // the array without locking.
        worker.join();
    }
    workers.clear();
    workers.shrink_to_fit();
    // The jobs hold bare pointers to the shaders released just below.
    for (auto& list : jobLists) {
        list.clear();
    }
    vertexShader.reset();
    pixelShader.reset();
    pipelinesReady = 1;
}

const char* RasterUbershader::missingPipeline() const {
    if (!carried) {
        return nullptr;
    }
    // The strings are static, so the caller may keep the returned pointer. The number is the
    // pipelineIndex value: 3 is depth test with depth write and no coverage wrap.
    static const char* const kNames[kPipelineCount] = {
        "the raster pipeline 0", "the raster pipeline 1", "the raster pipeline 2", "the raster pipeline 3",
        "the raster pipeline 4", "the raster pipeline 5", "the raster pipeline 6", "the raster pipeline 7"};
    for (uint32_t i = 0; i < kPipelineCount; i++) {
        if (pipelines[i] == nullptr) {
            return kNames[i];
        }
    }
    // The constructor makes these three itself, so they are settled as soon as it returns.
    if (ditherNoiseAddPipeline == nullptr) {
        return "the dither noise add pipeline";
    }
    if (ditherNoiseSubPipeline == nullptr) {
        return "the dither noise subtract pipeline";
    }
    if (ditherNoiseSubOnlyPipeline == nullptr) {
        return "the dither noise subtract-only pipeline";
    }
    return nullptr;
}

// Waiting comes first because running workers still use the shaders, the job lists and the layout.
RasterUbershader::~RasterUbershader() {
    waitForPipelines();
    vertexShader.reset();
    pixelShader.reset();
    workers.clear();
    jobLists.clear();
    pipelineLayout.reset();
    ditherNoiseSubOnlyPipeline.reset();
    ditherNoiseSubPipeline.reset();
    ditherNoiseAddPipeline.reset();
    // Counts from 8 down to 1 and indexes with i - 1, since an unsigned i can never fall below 0
    // to end the loop.
    for (uint32_t i = kPipelineCount; i > 0; i--) {
        pipelines[i - 1].reset();
    }
}

}  // namespace Prism
