// A render interface and device that create nothing: they answer a description and
// capabilities the test sets, for code that decides on those alone (API and device choice).
#pragma once

#include "rhi/rhi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prism_test {

// Answers capability and description queries from two public fields the test fills in, while each
// creation method returns null. Code under test can therefore read the device and decide on it,
// but must not use a resource it asks this device for. The interface below hands such devices out
// through a factory the test supplies, and can count the requests.
struct FakeRenderDevice : rhi::RenderDevice {
    rhi::RenderDeviceCapabilities capabilities;
    rhi::RenderDeviceDescription description;

    std::unique_ptr<rhi::RenderDescriptorSet> createDescriptorSet(const rhi::RenderDescriptorSetDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderShader> createShader(const void*, uint64_t, const char*, rhi::RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderPipeline> createComputePipeline(const rhi::RenderComputePipelineDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPipeline> createRaytracingPipeline(const rhi::RenderRaytracingPipelineDesc&,
                                                                  const rhi::RenderPipeline*) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(rhi::RenderCommandListType) override { return nullptr; }
    std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderAccelerationStructure> createAccelerationStructure(
        const rhi::RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPool> createPool(const rhi::RenderPoolDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderCommandFence> createCommandFence() override { return nullptr; }
    std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    // This and the two methods after it leave the info argument untouched, so the caller sees
    // whatever it held before the call.
    void setBottomLevelASBuildInfo(rhi::RenderBottomLevelASBuildInfo&, const rhi::RenderBottomLevelASMesh*, uint32_t,
                                   bool, bool) override {}
    void setTopLevelASBuildInfo(rhi::RenderTopLevelASBuildInfo&, const rhi::RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {}
    void setShaderBindingTableInfo(rhi::RenderShaderBindingTableInfo&, const rhi::RenderShaderBindingGroups&,
                                   const rhi::RenderPipeline*, rhi::RenderDescriptorSet**, uint32_t) override {}
    // Returns a reference to the field itself, so a change the test makes later is visible through
    // a reference fetched earlier. It is valid only as long as the device lives.
    const rhi::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const rhi::RenderDeviceDescription& getDescription() const override { return description; }
    // Gives the same answer for every format, whatever the capabilities field says.
    rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat) const override { return 1; }
};

// Its devices come from `makeDevice` (null: creating a device fails).
struct FakeRenderInterface : rhi::RenderInterface {
    // Runs again for each createDevice() call, and ownership of the result passes to the caller,
    // so it has to build a new device each time. It may also return null itself to make a creation
    // fail.
    std::function<std::unique_ptr<rhi::RenderDevice>()> makeDevice;
    // Separate from the capabilities of the devices: setting one does not change the other.
    rhi::RenderInterfaceCapabilities capabilities;
    std::vector<std::string> names;
    // Optional counter owned by the test, which must keep it alive while devices are being
    // created. Since it lives outside the interface, it can still be read after the interface is
    // destroyed.
    int* devicesCreated = nullptr;

    std::unique_ptr<rhi::RenderDevice> createDevice(const std::string&) override {
        // Counts requests before the outcome is known, so a failed creation counts too: two calls
        // with no factory set raise the counter from 0 to 2 and both return null. The requested
        // name is ignored and not checked against the names list.
        if (devicesCreated != nullptr) {
            (*devicesCreated)++;
        }
        // The test for an empty factory is needed because calling an empty std::function throws
        // std::bad_function_call instead of returning null.
        return makeDevice ? makeDevice() : nullptr;
    }
    const std::vector<std::string>& getDeviceNames() const override { return names; }
    const rhi::RenderInterfaceCapabilities& getCapabilities() const override { return capabilities; }
};

}  // namespace prism_test
