#include "prism/framebuffers/framebuffer_store.h"
#include "prism/targets/render_target_store.h"

namespace Prism {

void FramebufferStore::prepareOperations(CommandWorker* worker, const std::vector<FramebufferOperation>& operations,
                                         const std::array<float, 4>& scale, RenderTargetStore& targets,
                                         std::unordered_set<RenderTarget*>& resizedTargets) {
    (void)worker, (void)operations, (void)scale, (void)targets, (void)resizedTargets;
}

void FramebufferStore::performOperations(CommandWorker* worker, ScratchTextureSource& scratchPool,
                                         const RDRAMSnapshot& snapshot, const ShaderLibrary* shaderLibrary,
                                         TextureCache* textureCache,
                                         const std::vector<FramebufferOperation>& operations,
                                         RenderTargetStore& targets, const std::array<float, 4>& scale,
                                         uint32_t pairIndex, uint64_t frameTime) {
    (void)worker, (void)scratchPool, (void)snapshot, (void)shaderLibrary, (void)textureCache, (void)operations;
    (void)targets, (void)scale, (void)pairIndex, (void)frameTime;
}

void FramebufferStore::prepareAndPerformOperations(CommandWorker* worker, ScratchTextureSource& scratchPool,
                                                   const RDRAMSnapshot& snapshot, const ShaderLibrary* shaderLibrary,
                                                   TextureCache* textureCache,
                                                   const std::vector<FramebufferOperation>& operations,
                                                   RenderTargetStore& targets, const std::array<float, 4>& scale,
                                                   uint32_t pairIndex, uint64_t frameTime,
                                                   std::unordered_set<RenderTarget*>& resizedTargets) {
    reinterpretSetsUsed = 0;
    prepareOperations(worker, operations, scale, targets, resizedTargets);
    performOperations(worker, scratchPool, snapshot, shaderLibrary, textureCache, operations, targets, scale,
                      pairIndex, frameTime);
}

}  // namespace Prism
