// Stand-ins for the queues' GPU and window sides: a device that only answers capabilities
// and makes semaphores, a swap chain and a window whose answers the test sets, a present
// step and a frame renderer that record what they are given and can hold the thread inside
// a record until the test lets it go.
#pragma once

#include "prism/queues/present_queue.h"
#include "prism/queues/workload_queue.h"

#include "testkit/address_space_limit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace queues_test {

// Polls `done` for up to ten seconds; false when it never became true.
inline bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

struct FakeSemaphore : rhi::RenderCommandSemaphore {};

struct FakeDevice : rhi::RenderDevice {
    rhi::RenderDeviceCapabilities capabilities;
    rhi::RenderDeviceDescription description;
    std::atomic<uint32_t> semaphoresMade{0};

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
    std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override {
        semaphoresMade++;
        return std::make_unique<FakeSemaphore>();
    }
    std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    void setBottomLevelASBuildInfo(rhi::RenderBottomLevelASBuildInfo&, const rhi::RenderBottomLevelASMesh*, uint32_t,
                                   bool, bool) override {}
    void setTopLevelASBuildInfo(rhi::RenderTopLevelASBuildInfo&, const rhi::RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {}
    void setShaderBindingTableInfo(rhi::RenderShaderBindingTableInfo&, const rhi::RenderShaderBindingGroups&,
                                   const rhi::RenderPipeline*, rhi::RenderDescriptorSet**, uint32_t) override {}
    const rhi::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const rhi::RenderDeviceDescription& getDescription() const override { return description; }
    rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat) const override { return 1; }
};

// Every answer is an atomic the test may change while the present thread runs.
struct FakeSwapChain : rhi::RenderSwapChain {
    std::atomic<bool> resizeWanted{false};
    std::atomic<bool> resizeSucceeds{true};
    std::atomic<bool> empty{false};
    std::atomic<uint32_t> width{640};
    std::atomic<uint32_t> height{480};
    std::atomic<uint32_t> refreshRate{0};
    std::atomic<uint32_t> textureCount{2};
    std::atomic<uint32_t> resizes{0};
    std::atomic<uint32_t> acquisitions{0};
    std::atomic<uint32_t> presents{0};

    bool present(uint32_t, rhi::RenderCommandSemaphore**, uint32_t) override {
        presents++;
        return true;
    }
    void wait() override {}
    bool resize() override {
        resizes++;
        resizeWanted = false;
        return resizeSucceeds.load();
    }
    bool needsResize() const override { return resizeWanted.load(); }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return true; }
    uint32_t getWidth() const override { return width.load(); }
    uint32_t getHeight() const override { return height.load(); }
    rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return textureCount.load(); }
    bool acquireTexture(rhi::RenderCommandSemaphore*, uint32_t*) override {
        acquisitions++;
        return false;
    }
    rhi::RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return empty.load(); }
    uint32_t getRefreshRate() const override { return refreshRate.load(); }
};

struct FakeWindow : Prism::PresentWindow {
    std::atomic<bool> moved{false};
    std::atomic<uint32_t> rate{60};
    std::atomic<uint32_t> detections{0};

    std::atomic<uint32_t> width{640};
    std::atomic<uint32_t> height{480};

    bool detectWindowMoved() override { return moved.exchange(false); }
    void detectRefreshRate() override { detections++; }
    uint32_t getRefreshRate() const override { return rate.load(); }
    void clientSize(uint32_t& w, uint32_t& h) override {
        w = width.load();
        h = height.load();
    }
};

// A gate a thread waits at until the test opens it or the owner stops.
class Gate {
public:
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        condition.notify_all();
    }
    // Waits while closed; gives up when `stillRunning` answers false.
    void pass(const std::function<bool()>& stillRunning) {
        std::unique_lock lock(mutex);
        arrivals++;
        condition.notify_all();
        while (!open && stillRunning()) {
            condition.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
    uint32_t arrivalCount() {
        std::lock_guard lock(mutex);
        return arrivals;
    }
    // Waits until `count` threads arrived at the gate in all.
    bool waitForArrivals(uint32_t count) {
        std::unique_lock lock(mutex);
        return condition.wait_for(lock, std::chrono::seconds(10), [&] { return arrivals >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool open = true;
    uint32_t arrivals = 0;
};

// Records each present id it draws; publishes it as the present step does.
struct RecordingPresentStep : Prism::PresentStep {
    std::mutex mutex;
    std::vector<uint64_t> drawn;
    std::vector<bool> repeats;
    Gate gate;
    // Called with the record before it is published (the test may act as the present step's
    // frame loop there).
    std::function<void(Prism::PresentQueue&, Prism::Present&)> onDraw;

    void processPresent(Prism::PresentQueue& queue, Prism::Present& present, bool&) override {
        gate.pass([&] { return queue.isRunning(); });
        if (onDraw) {
            onDraw(queue, present);
        }
        {
            std::lock_guard lock(mutex);
            drawn.push_back(present.presentId);
            repeats.push_back(present.repeat);
        }
        queue.publishPresentedId(present.presentId);
    }
    std::vector<uint64_t> drawnIds() {
        std::lock_guard lock(mutex);
        return drawn;
    }
};

struct RecordedFrame {
    uint64_t workloadId = 0;
    uint32_t frameIndex = 0;
    float priorWeight = 0.0f;
    float frameWeight = 0.0f;
    uint32_t presentIndex = 0;
    bool hasTarget = false;
    int32_t keyPairIndex = -1;
    const void* target = nullptr;
};

struct RecordingFrameRenderer : Prism::WorkloadFrameRenderer {
    std::mutex mutex;
    std::vector<RecordedFrame> frames;
    Gate gate;
    std::function<void(const Prism::WorkloadFrame&)> onFrame;

    void renderWorkloadFrame(Prism::WorkloadQueue& queue, const Prism::WorkloadFrame& frame) override {
        gate.pass([&] { return queue.isRunning(); });
        if (onFrame) {
            onFrame(frame);
        }
        std::lock_guard lock(mutex);
        frames.push_back({frame.workload->workloadId, frame.frameIndex, frame.priorWeight, frame.frameWeight,
                          frame.presentIndex, frame.interpolationTarget != nullptr, frame.keyPairIndex,
                          frame.interpolationTarget});
    }
    std::vector<RecordedFrame> framesOf(uint64_t workloadId) {
        std::lock_guard lock(mutex);
        std::vector<RecordedFrame> out;
        for (const RecordedFrame& f : frames) {
            if (f.workloadId == workloadId) {
                out.push_back(f);
            }
        }
        return out;
    }
};

// Runs a queue's setup with too little address space for a thread's stack (to be called in a
// child process: the limit is the whole process's) and tells whether the refusal held whole:
// a system_error whose text starts with `said` and whose code is EAGAIN, the queue not
// running, and a push given up at once. Each part that did not hold is printed.
inline bool refused_start_held(const std::function<void()>& setup, const std::string& said,
                               const std::function<bool()>& running, const std::function<bool()>& push) {
    std::string what = "no failure";
    std::error_code code;
    try {
        testkit::AddressSpaceLimit limit(4u << 20);
        setup();
    } catch (const std::system_error& e) {
        what = e.what();
        code = e.code();
    }
    bool ok = true;
    auto expect = [&](bool held, const std::string& text) {
        if (!held) {
            std::fprintf(stderr, "%s\n", text.c_str());
            ok = false;
        }
    };
    expect(what.rfind(said, 0) == 0, "thrown: " + what);
    expect(code == std::errc::resource_unavailable_try_again, "code: " + code.message());
    expect(!running(), "the queue runs");
    expect(!push(), "a push was taken");
    return ok;
}

}  // namespace queues_test
