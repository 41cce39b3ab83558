// The raster ubershader: one vertex and pixel shader that draw any key, read from the
// DynamicRenderParams buffer, in eight pipelines (depth test x depth write x coverage
// wrap) that worker threads create while the application finishes setting up; the raster
// pipeline layout every raster pipeline uses; and the three dither-noise pipelines.
#pragma once

#include "prism/raster/render_params.h"
#include "rhi/rhi.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Prism {

struct ShaderLibrary;

struct RasterUbershader {
    static constexpr uint32_t kPipelineCount = 8;
    static constexpr uint32_t kMaxWorkers = 8;

    std::unique_ptr<rhi::RenderPipeline> pipelines[kPipelineCount];
    std::unique_ptr<rhi::RenderPipeline> ditherNoiseAddPipeline;
    std::unique_ptr<rhi::RenderPipeline> ditherNoiseSubPipeline;
    std::unique_ptr<rhi::RenderPipeline> ditherNoiseSubOnlyPipeline;
    std::mutex pipelinesMutex;
    std::condition_variable pipelinesCondition;
    uint8_t pipelinesReady = 0;
    // Set under pipelinesMutex once the first worker has tried pipeline 0, so the others
    // never wait for a pipeline the device failed to create.
    bool pipeline0Done = false;
    // Pipelines the workers have still to try, under pipelinesMutex.
    uint32_t pipelinesPending = 0;
    std::unique_ptr<rhi::RenderPipelineLayout> pipelineLayout;
    std::vector<std::vector<RasterPipelineDesc>> jobLists;
    std::vector<std::thread> workers;
    std::unique_ptr<rhi::RenderShader> vertexShader;
    std::unique_ptr<rhi::RenderShader> pixelShader;
    // True for the shader format whose shaders the program carries: its pipelines are all
    // expected to exist.
    bool carried = false;

    // Builds the layout, the dither-noise pipelines and the shaders, and starts the workers
    // (at least one, at most eight job lists); returns while they create the pipelines. A
    // shader format other than DXIL and SPIR-V, or one whose shaders the program does not
    // carry (DXIL), leaves everything empty.
    RasterUbershader(rhi::RenderDevice* device, rhi::RenderShaderFormat shaderFormat,
                     const Multisampling& multisampling, const ShaderLibrary& shaderLibrary, uint32_t workerCount);
    ~RasterUbershader();
    RasterUbershader(const RasterUbershader&) = delete;
    RasterUbershader& operator=(const RasterUbershader&) = delete;

    // Index of a pipeline: depthTest + 2 x depthWrite + 4 x coverageWrap.
    static uint32_t pipelineIndex(bool depthTest, bool depthWrite, bool coverageWrap) {
        return uint32_t(depthTest) + 2 * uint32_t(depthWrite) + 4 * uint32_t(coverageWrap);
    }

    // Slots of the texture arrays of sets 1 and 2 on this device; the texture-array sets
    // bound with the raster pipelines are made with this size.
    static uint32_t textureArraySize(const rhi::RenderDevice* device);

    // Valid after waitForPipelines.
    rhi::RenderPipeline* getPipeline(bool depthTest, bool depthWrite, bool coverageWrap) const {
        return pipelines[pipelineIndex(depthTest, depthWrite, coverageWrap)].get();
    }

    // Joins the workers once and releases the shaders; later calls return at once.
    void waitForPipelines();

    // After waitForPipelines or waitForCreation: the name of the first pipeline that the
    // device did not make (with the shaders or layout under them refused, the first of all),
    // or null when every one the format carries exists.
    const char* missingPipeline() const;

    // Returns once the workers have tried every pipeline (a failed one stays null). Unlike
    // waitForPipelines it may be called from any thread, also while another one joins.
    void waitForCreation();

private:
    void workerBody(uint32_t listIndex);
};

}  // namespace Prism
