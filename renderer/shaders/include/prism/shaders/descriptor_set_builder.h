// Builders of descriptor-set layouts and pipeline layouts.
//
// Binding convention of every fixed layout and shader: a set's index in the pipeline
// layout is its register space, a range's binding is its register number, and push
// constants are one block at binding 0 of set 0 (so sets used with push constants start at
// binding 1).
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace Prism {

// One descriptor-set layout as an ordered list of ranges, and optionally the set itself.
// Indices returned by the add operations are running descriptor counts, not bindings: they
// are the index argument of the set's setBuffer, setTexture and setSampler.
struct DescriptorSetBuilder {
    // Owned copies of the immutable-sampler arrays; a list, so the ranges' pointers into
    // them stay valid while more are added.
    std::list<std::vector<const rhi::RenderSampler*>> samplerPointerVectorList;
    std::vector<rhi::RenderDescriptorRange> descriptorRanges;
    rhi::RenderDescriptorSetDesc descriptorSetDesc;
    bool open = false;
    uint32_t setCount = 0;
    std::unique_ptr<rhi::RenderDescriptorSet> descriptorSet;

    DescriptorSetBuilder() = default;
    DescriptorSetBuilder(const DescriptorSetBuilder&) = delete;
    DescriptorSetBuilder& operator=(const DescriptorSetBuilder&) = delete;
    DescriptorSetBuilder(DescriptorSetBuilder&&) = default;
    DescriptorSetBuilder& operator=(DescriptorSetBuilder&&) = default;
    ~DescriptorSetBuilder();

    void begin();
    uint32_t addRange(rhi::RenderDescriptorRangeType type, uint32_t count, uint32_t binding);
    uint32_t addImmutableSampler(uint32_t binding, const rhi::RenderSampler* const* samplers, uint32_t count);
    uint32_t addImmutableSampler(uint32_t binding, const rhi::RenderSampler* sampler) {
        return addImmutableSampler(binding, &sampler, 1);
    }
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    // Creates the set on the device from the ended description (an earlier set is released).
    void create(rhi::RenderDevice* device);
    void destroy();

    rhi::RenderDescriptorSet* get() const { return descriptorSet.get(); }
};

// A pipeline layout from push-constant ranges and set layouts. The builder keeps its own
// copies of every added set's ranges and sampler arrays, so the set builders may go once
// their sets are added. One ended builder can create any number of identical layouts.
struct PipelineLayoutBuilder {
    std::vector<rhi::RenderPushConstantRange> pushConstantRanges;
    std::list<std::vector<const rhi::RenderSampler*>> samplerPointerVectorList;
    std::vector<rhi::RenderDescriptorRange> descriptorRanges;
    std::vector<rhi::RenderDescriptorSetDesc> descriptorSetDescs;
    std::vector<uint32_t> descriptorRangeIndexPerSet;
    rhi::RenderPipelineLayoutDesc layoutDesc;
    bool open = false;

    PipelineLayoutBuilder() = default;
    PipelineLayoutBuilder(const PipelineLayoutBuilder&) = delete;
    PipelineLayoutBuilder& operator=(const PipelineLayoutBuilder&) = delete;
    PipelineLayoutBuilder(PipelineLayoutBuilder&&) = default;
    PipelineLayoutBuilder& operator=(PipelineLayoutBuilder&&) = default;

    void begin();
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t size, uint32_t stageFlags);
    uint32_t addDescriptorSet(const DescriptorSetBuilder& setBuilder);
    void end();
    std::unique_ptr<rhi::RenderPipelineLayout> create(rhi::RenderDevice* device) const;
};

}  // namespace Prism
