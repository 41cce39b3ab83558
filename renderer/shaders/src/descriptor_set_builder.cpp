/*
 * Collects descriptor ranges and push constants into the plain descriptions from which the device
 * creates sets and pipeline layouts. Both builders run begin, the add calls, end, then create;
 * asserts on the open flag guard that order. The descriptions hold raw pointers into the builder's
 * own vectors, so end fills them in once those vectors have stopped growing. A pipeline layout
 * reads the description of an ended set builder and needs no created set.
 */
#include "prism/shaders/descriptor_set_builder.h"

#include <cassert>

namespace Prism {

DescriptorSetBuilder::~DescriptorSetBuilder() {
    // The set goes before the sampler copies its layout was built from.
    descriptorSet.reset();
    destroy();
}

// Resets the description only: a set created earlier stays usable until create replaces it.
void DescriptorSetBuilder::begin() {
    descriptorRanges.clear();
    samplerPointerVectorList.clear();
    descriptorSetDesc = {};
    setCount = 0;
    open = true;
}

uint32_t DescriptorSetBuilder::addRange(rhi::RenderDescriptorRangeType type, uint32_t count, uint32_t binding) {
    assert(open);
    descriptorRanges.emplace_back(type, binding, count, nullptr);
    // The index is the descriptor count before this range. Ranges of 1, 9 and 1 descriptors return
    // 0, 1 and 10, whatever their bindings.
    const uint32_t index = setCount;
    setCount += count;
    return index;
}

uint32_t DescriptorSetBuilder::addImmutableSampler(uint32_t binding, const rhi::RenderSampler* const* samplers,
                                                   uint32_t count) {
    assert(open);
    // The caller's array may be short-lived: the single-sampler overload passes the address of its
    // own parameter. Only the pointers are copied, not the samplers.
    std::vector<const rhi::RenderSampler*>& copy =
        samplerPointerVectorList.emplace_back(samplers, samplers + count);
    descriptorRanges.emplace_back(rhi::RenderDescriptorRangeType::SAMPLER, binding, count, copy.data());
    const uint32_t index = setCount;
    setCount += count;
    return index;
}

void DescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    assert(open);
    // Moving the builder keeps this pointer good, since a moved vector hands over its buffer.
    descriptorSetDesc.descriptorRanges = descriptorRanges.empty() ? nullptr : descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

void DescriptorSetBuilder::create(rhi::RenderDevice* device) {
    assert(!open);
    descriptorSet.reset();
    descriptorSet = device->createDescriptorSet(descriptorSetDesc);
}

// Leaves descriptorSet alone, which is why the destructor resets it separately.
void DescriptorSetBuilder::destroy() {
    descriptorRanges.clear();
    samplerPointerVectorList.clear();
    descriptorSetDesc = {};
}

void PipelineLayoutBuilder::begin() {
    pushConstantRanges.clear();
    samplerPointerVectorList.clear();
    descriptorRanges.clear();
    descriptorSetDescs.clear();
    descriptorRangeIndexPerSet.clear();
    layoutDesc = {};
    open = true;
}

void PipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t size, uint32_t stageFlags) {
    assert(open);
    rhi::RenderPushConstantRange range;
    range.binding = binding;
    range.set = set;
    range.offset = 0;
    range.size = size;
    range.stageFlags = stageFlags;
    pushConstantRanges.push_back(range);
}

// Call order decides the returned set index, and with it the register space. The set builder must
// be ended first, as its description has no ranges until then.
uint32_t PipelineLayoutBuilder::addDescriptorSet(const DescriptorSetBuilder& setBuilder) {
    assert(open);
    const rhi::RenderDescriptorSetDesc& desc = setBuilder.descriptorSetDesc;
    // Kept as an index because later sets may reallocate the vector. Sets with 3 and 2 ranges
    // start at 0 and 3.
    descriptorRangeIndexPerSet.push_back(static_cast<uint32_t>(descriptorRanges.size()));
    descriptorSetDescs.push_back(desc);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        rhi::RenderDescriptorRange range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            std::vector<const rhi::RenderSampler*>& copy =
                samplerPointerVectorList.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            // Without this the range would still point into the set builder's copy, which may be
            // gone by create.
            range.immutableSampler = copy.data();
        }
        descriptorRanges.push_back(range);
    }
    return static_cast<uint32_t>(descriptorSetDescs.size() - 1);
}

void PipelineLayoutBuilder::end() {
    assert(open);
    // The range vector has stopped growing: point every set at its own part of it.
    for (size_t i = 0; i < descriptorSetDescs.size(); i++) {
        // A set without ranges gets null: as the last set, its start index would equal the
        // vector's size and be out of bounds.
        descriptorSetDescs[i].descriptorRanges =
            descriptorSetDescs[i].descriptorRangesCount > 0 ? &descriptorRanges[descriptorRangeIndexPerSet[i]] : nullptr;
    }
    layoutDesc = {};
    layoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    layoutDesc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges.size());
    layoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    layoutDesc.descriptorSetDescsCount = static_cast<uint32_t>(descriptorSetDescs.size());
    open = false;
}

// layoutDesc points into this builder, so the builder must stay unchanged between end and this
// call.
std::unique_ptr<rhi::RenderPipelineLayout> PipelineLayoutBuilder::create(rhi::RenderDevice* device) const {
    assert(!open);
    return device->createPipelineLayout(layoutDesc);
}

}  // namespace Prism
