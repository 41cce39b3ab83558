// The RSP vertex compute stages: they bind a workload's raw RSP vertex inputs and tables and
// record the compute passes that turn them into the screen positions, texture coordinates
// and colours the raster passes draw from (RspProcessStage), and into world positions,
// normals and motion for frame interpolation (WorkloadComputeStage).
//
// Each bind is followed by its record before the next bind; one thread uses a stage.
#pragma once

#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "prism/shaders/shader_library.h"

#include <cstdint>
#include <memory>

namespace Prism {

// GPU-visible table records (packed 32-bit words).
struct RSPViewport {
    float scale[3];
    float translate[3];
};

struct RSPFog {
    float mul;
    float offset;
};

// A light with kc 0 is directional (posDir a direction), else a point light (a position).
struct RSPLight {
    float posDir[3];
    float col[3];
    float colc[3];
    uint32_t kc;
    uint32_t kl;
    uint32_t kq;
};

struct RSPLookAt {
    float x[3];
    float y[3];
};

static_assert(sizeof(RSPViewport) == 24);
static_assert(sizeof(RSPFog) == 8);
static_assert(sizeof(RSPLight) == 48);
static_assert(sizeof(RSPLookAt) == 24);

// A GPU output buffer of a workload and the count of bytes already written to it.
struct RspOutputBuffer {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    uint64_t writtenBytes = 0;
};

// The six outputs of a workload's vertex passes.
struct RspOutputBuffers {
    RspOutputBuffer screenPositions;  // float4 per vertex
    RspOutputBuffer texcoords;        // float2
    RspOutputBuffer colors;           // float4
    RspOutputBuffer worldPositions;   // float4
    RspOutputBuffer worldNormals;     // float4
    RspOutputBuffer worldMotion;      // float4
};

// A workload's GPU inputs: the uploaded per-vertex arrays (with their formatted views), the
// modify list and the tables. `vertexCount` is the length of the world-index array and
// `modifyWordCount` the number of 32-bit words of the modify list.
struct RspWorkloadInputs {
    uint32_t vertexCount = 0;
    uint64_t modifyWordCount = 0;
    const BufferPair* positions = nullptr;          // 3 floats per vertex, R32_FLOAT
    const BufferPair* positionDeltas = nullptr;     // 3 floats, R32_FLOAT
    const BufferPair* texcoords = nullptr;          // 2 floats, R32_FLOAT
    const BufferPair* texcoordDeltas = nullptr;     // 2 floats, R32_FLOAT
    const BufferPair* colors = nullptr;             // 4 bytes, views R8_UINT then R8_SINT
    const BufferPair* viewProjIndices = nullptr;    // u16, R16_UINT
    const BufferPair* worldIndices = nullptr;       // u16, R16_UINT
    const BufferPair* fogIndices = nullptr;         // u16, R16_UINT (0 none, else fog + 1)
    const BufferPair* lightIndices = nullptr;       // u16, R16_UINT
    const BufferPair* lightCounts = nullptr;        // u8, R8_UINT
    const BufferPair* lookAtIndices = nullptr;      // u16, R16_UINT
    const BufferPair* modifyList = nullptr;         // two u32 per modification, R32_UINT
    const BufferPair* viewports = nullptr;          // RSPViewport
    const BufferPair* fogs = nullptr;               // RSPFog
    const BufferPair* lights = nullptr;             // RSPLight
    const BufferPair* lookAts = nullptr;            // RSPLookAt
    const BufferPair* viewProjTransforms = nullptr; // 4x4 floats
    const BufferPair* worldTransforms = nullptr;    // 4x4 floats
    const BufferPair* invTWorldTransforms = nullptr;   // world pass only
    const BufferPair* prevWorldTransforms = nullptr;   // world pass only
};

struct RspProcessStage {
    RSPProcessCB processConstants = {};
    RSPModifyCB modifyConstants = {};
    RSPProcessDescriptorSet processDescriptorSet;
    RSPModifyDescriptorSet modifyDescriptorSet;

    explicit RspProcessStage(rhi::RenderDevice* device);
    ~RspProcessStage();
    RspProcessStage(const RspProcessStage&) = delete;
    RspProcessStage& operator=(const RspProcessStage&) = delete;

    // Processes the vertices added since the outputs' counters were last advanced.
    void bindWorkload(const RspWorkloadInputs& inputs, RspOutputBuffers& outputs, float prevFrameWeight,
                      float curFrameWeight);
    void recordCommandList(CommandWorker* worker, const ShaderLibrary* shaderLibrary, RspOutputBuffers& outputs);
};

struct WorkloadComputeStage {
    RSPWorldCB worldConstants = {};
    RSPWorldDescriptorSet worldDescriptorSet;

    explicit WorkloadComputeStage(rhi::RenderDevice* device);
    ~WorkloadComputeStage();
    WorkloadComputeStage(const WorkloadComputeStage&) = delete;
    WorkloadComputeStage& operator=(const WorkloadComputeStage&) = delete;

    void bindWorkload(const RspWorkloadInputs& inputs, RspOutputBuffers& outputs, float prevFrameWeight,
                      float curFrameWeight);
    void recordCommandList(CommandWorker* worker, const ShaderLibrary* shaderLibrary, RspOutputBuffers& outputs);
};

}  // namespace Prism
