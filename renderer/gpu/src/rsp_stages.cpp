/*
 * Records the compute passes that turn a workload's vertex streams into screen-space and
 * world-space vertex buffers. In each stage bindWorkload comes first: it works out which vertices
 * are still to be processed, keeps that range in the push constants and fills the descriptor sets.
 * recordCommandList then turns this state into barriers and dispatches. The link between frames of
 * work is writtenBytes in the output buffers, which moves forward at binding and not when the
 * dispatch is recorded, so a bind has to be followed by its recording before the next bind.
 */
#include "prism/gpu/rsp_stages.h"

namespace Prism {

namespace {

namespace RenderBarrierStage = rhi::RenderBarrierStage;
namespace RenderBufferAccess = rhi::RenderBufferAccess;
using rhi::RenderBufferBarrier;
using rhi::RenderBufferStructuredView;

// Gives null when the pair has no view at that index, and setFormatted passes the null on to
// setBuffer.
const rhi::RenderBufferFormattedView* formattedView(const BufferPair* pair, size_t index) {
    return pair->formattedViews.size() > index ? pair->formattedViews[index].get() : nullptr;
}

void setFormatted(rhi::RenderDescriptorSet* set, uint32_t index, const BufferPair* pair, size_t view = 0) {
    set->setBuffer(index, pair->gpuBuffer.get(), 0, nullptr, formattedView(pair, view));
}

void setStructured(rhi::RenderDescriptorSet* set, uint32_t index, const rhi::RenderBuffer* buffer, uint32_t stride) {
    const RenderBufferStructuredView view = {stride, 0};
    set->setBuffer(index, buffer, 0, &view, nullptr);
}

// Rounds up to whole groups of 64: 1 and 64 threads give one group, 65 give two. The last group
// can run past the requested count, which is why the shaders also get the exact count in their
// push constants.
uint32_t groupCount(uint32_t threads) { return (threads + 63) / 64; }

void bufferBarriers(CommandWorker* worker, uint32_t stage, uint32_t access,
                    std::initializer_list<rhi::RenderBuffer*> buffers) {
    // Three is the longest list passed below; a longer one needs a larger array here.
    RenderBufferBarrier barriers[3];
    uint32_t count = 0;
    for (rhi::RenderBuffer* buffer : buffers) {
        barriers[count++] = {buffer, access};
    }
    worker->commandList->barriers(stage, barriers, count, nullptr, 0);
}

void recordDispatch(CommandWorker* worker, const PipelineEntry& entry, const void* constants,
                    rhi::RenderDescriptorSet* set, uint32_t threads) {
    rhi::RenderCommandList* list = worker->commandList.get();
    list->setPipeline(entry.pipeline.get());
    // The layout is set before the push constants and the descriptor set, because both are
    // recorded against it.
    list->setComputePipelineLayout(entry.pipelineLayout.get());
    list->setComputePushConstants(0, constants);
    list->setComputeDescriptorSet(set, 0);
    list->dispatch(groupCount(threads), 1, 1);
}

}  // namespace

RspProcessStage::RspProcessStage(rhi::RenderDevice* device) {
    makeRSPProcessDescriptorSet(processDescriptorSet, device);
    makeRSPModifyDescriptorSet(modifyDescriptorSet, device);
}

RspProcessStage::~RspProcessStage() {
    modifyDescriptorSet.descriptorSet.reset();
    modifyDescriptorSet.destroy();
    processDescriptorSet.descriptorSet.reset();
    processDescriptorSet.destroy();
}

void RspProcessStage::bindWorkload(const RspWorkloadInputs& inputs, RspOutputBuffers& outputs,
                                   float prevFrameWeight, float curFrameWeight) {
    // Screen positions take 16 bytes each, so the bytes already written give the first vertex
    // still to do. With 1600 bytes written and a total of 250 vertices, the start is 100 and the
    // count 150. The input count is the workload's total and must not be below the start, as the
    // unsigned subtraction would wrap.
    processConstants.vertexStart = uint32_t(outputs.screenPositions.writtenBytes / 16);
    processConstants.vertexCount = inputs.vertexCount - processConstants.vertexStart;
    processConstants.prevFrameWeight = prevFrameWeight;
    processConstants.curFrameWeight = curFrameWeight;
    // All three outputs advance by the same number of vertices, which lets the screen positions
    // alone supply the start. For 150 vertices they grow by 2400, 1200 and 2400 bytes. Binding
    // again with an unchanged total then gives a count of zero.
    outputs.screenPositions.writtenBytes += uint64_t(processConstants.vertexCount) * 16;
    outputs.texcoords.writtenBytes += uint64_t(processConstants.vertexCount) * 8;
    outputs.colors.writtenBytes += uint64_t(processConstants.vertexCount) * 16;

    const RSPProcessDescriptorSet& p = processDescriptorSet;
    rhi::RenderDescriptorSet* set = p.get();
    setFormatted(set, p.srcPos, inputs.positions);
    setFormatted(set, p.srcVel, inputs.positionDeltas);
    setFormatted(set, p.srcTc, inputs.texcoords);
    setFormatted(set, p.srcTcVel, inputs.texcoordDeltas);
    // Colors and normals come from the same buffer through two formatted views: view 0 for the
    // color, view 1 for the normal.
    setFormatted(set, p.srcCol, inputs.colors, 0);
    setFormatted(set, p.srcNorm, inputs.colors, 1);
    setFormatted(set, p.srcViewProjIndices, inputs.viewProjIndices);
    setFormatted(set, p.srcWorldIndices, inputs.worldIndices);
    setFormatted(set, p.srcFogIndices, inputs.fogIndices);
    setFormatted(set, p.srcLightIndices, inputs.lightIndices);
    setFormatted(set, p.srcLightCounts, inputs.lightCounts);
    setFormatted(set, p.srcLookAtIndices, inputs.lookAtIndices);
    setStructured(set, p.rspViewportVector, inputs.viewports->gpuBuffer.get(), sizeof(RSPViewport));
    setStructured(set, p.rspFogVector, inputs.fogs->gpuBuffer.get(), sizeof(RSPFog));
    setStructured(set, p.rspLightVector, inputs.lights->gpuBuffer.get(), sizeof(RSPLight));
    setStructured(set, p.rspLookAtVector, inputs.lookAts->gpuBuffer.get(), sizeof(RSPLookAt));
    setStructured(set, p.viewProjTransforms, inputs.viewProjTransforms->gpuBuffer.get(), 64);
    setStructured(set, p.worldTransforms, inputs.worldTransforms->gpuBuffer.get(), 64);
    setStructured(set, p.dstPos, outputs.screenPositions.buffer.get(), 16);
    setStructured(set, p.dstTc, outputs.texcoords.buffer.get(), 8);
    setStructured(set, p.dstCol, outputs.colors.buffer.get(), 16);

    // Each modification takes two words of the list, so 6 words make 3 modifications.
    modifyConstants.modifyCount = uint32_t(inputs.modifyWordCount / 2);
    const RSPModifyDescriptorSet& m = modifyDescriptorSet;
    setFormatted(m.get(), m.srcModifyPos, inputs.modifyList);
    setStructured(m.get(), m.screenPos, outputs.screenPositions.buffer.get(), 16);
}

// The modify pass comes second because it works on the screen positions that the process pass
// writes; in the other order, new vertices would overwrite its changes. Each pass is skipped when
// its own count is zero, so modifications still run when no vertices were added.
void RspProcessStage::recordCommandList(CommandWorker* worker, const ShaderLibrary* shaderLibrary,
                                        RspOutputBuffers& outputs) {
    rhi::RenderBuffer* screen = outputs.screenPositions.buffer.get();
    if (processConstants.vertexCount > 0) {
        rhi::RenderBuffer* texcoords = outputs.texcoords.buffer.get();
        rhi::RenderBuffer* colors = outputs.colors.buffer.get();
        bufferBarriers(worker, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, {screen, texcoords, colors});
        recordDispatch(worker, shaderLibrary->rspProcess, &processConstants, processDescriptorSet.get(),
                       processConstants.vertexCount);
        bufferBarriers(worker, RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, {screen, texcoords, colors});
    }
    if (modifyConstants.modifyCount > 0) {
        // Takes the positions back from graphics reading to compute writing, which also orders
        // this dispatch after the process pass that wrote the same buffer.
        bufferBarriers(worker, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, {screen});
        recordDispatch(worker, shaderLibrary->rspModify, &modifyConstants, modifyDescriptorSet.get(),
                       modifyConstants.modifyCount);
        bufferBarriers(worker, RenderBarrierStage::GRAPHICS, RenderBufferAccess::READ, {screen});
    }
}

WorkloadComputeStage::WorkloadComputeStage(rhi::RenderDevice* device) {
    makeRSPWorldDescriptorSet(worldDescriptorSet, device);
}

WorkloadComputeStage::~WorkloadComputeStage() {
    worldDescriptorSet.descriptorSet.reset();
    worldDescriptorSet.destroy();
}

void WorkloadComputeStage::bindWorkload(const RspWorkloadInputs& inputs, RspOutputBuffers& outputs,
                                        float prevFrameWeight, float curFrameWeight) {
    // The world outputs keep their own progress, separate from the screen outputs, so this stage
    // can start at a different vertex from RspProcessStage. The same precondition holds: the total
    // must not be below the start.
    worldConstants.vertexStart = uint32_t(outputs.worldPositions.writtenBytes / 16);
    worldConstants.vertexCount = inputs.vertexCount - worldConstants.vertexStart;
    worldConstants.prevFrameWeight = prevFrameWeight;
    worldConstants.curFrameWeight = curFrameWeight;
    outputs.worldPositions.writtenBytes += uint64_t(worldConstants.vertexCount) * 16;
    outputs.worldNormals.writtenBytes += uint64_t(worldConstants.vertexCount) * 16;
    outputs.worldMotion.writtenBytes += uint64_t(worldConstants.vertexCount) * 16;

    const RSPWorldDescriptorSet& w = worldDescriptorSet;
    rhi::RenderDescriptorSet* set = w.get();
    setFormatted(set, w.srcPos, inputs.positions);
    setFormatted(set, w.srcVel, inputs.positionDeltas);
    setFormatted(set, w.srcNorm, inputs.colors, 1);
    setFormatted(set, w.srcIndices, inputs.worldIndices);
    setStructured(set, w.worldMats, inputs.worldTransforms->gpuBuffer.get(), 64);
    setStructured(set, w.invTWorldMats, inputs.invTWorldTransforms->gpuBuffer.get(), 64);
    setStructured(set, w.prevWorldMats, inputs.prevWorldTransforms->gpuBuffer.get(), 64);
    setStructured(set, w.dstPos, outputs.worldPositions.buffer.get(), 16);
    setStructured(set, w.dstNorm, outputs.worldNormals.buffer.get(), 16);
    setStructured(set, w.dstVel, outputs.worldMotion.buffer.get(), 16);
}

void WorkloadComputeStage::recordCommandList(CommandWorker* worker, const ShaderLibrary* shaderLibrary,
                                             RspOutputBuffers& outputs) {
    // With no new vertices the earlier results stay as they are, and neither barriers nor a
    // dispatch are recorded.
    if (worldConstants.vertexCount == 0) {
        return;
    }
    rhi::RenderBuffer* positions = outputs.worldPositions.buffer.get();
    rhi::RenderBuffer* normals = outputs.worldNormals.buffer.get();
    rhi::RenderBuffer* motion = outputs.worldMotion.buffer.get();
    bufferBarriers(worker, RenderBarrierStage::COMPUTE, RenderBufferAccess::WRITE, {positions, normals, motion});
    recordDispatch(worker, shaderLibrary->rspWorld, &worldConstants, worldDescriptorSet.get(),
                   worldConstants.vertexCount);
    // Unlike the screen outputs, these are left ready for reading by compute work, so a graphics
    // pass that reads them would need a barrier of its own.
    bufferBarriers(worker, RenderBarrierStage::COMPUTE, RenderBufferAccess::READ, {positions, normals, motion});
}

}  // namespace Prism
