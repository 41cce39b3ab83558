// A texture cache on the software device (validation on) with its two command workers and
// the fixed shader library.
#pragma once

#include "prism/gpu/command_worker.h"
#include "prism/textures/texture_cache.h"
#include "testkit/shader_test_fixture.h"

#include <memory>

namespace prism_test {

class TextureCacheTest : public ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = makeLibrary(false, 1);
        directWorker = std::make_unique<Prism::CommandWorker>(device.get(), "Texture Direct",
                                                              rhi::RenderCommandListType::DIRECT);
        copyWorker =
            std::make_unique<Prism::CommandWorker>(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
        cache = std::make_unique<Prism::TextureCache>(directWorker.get(), copyWorker.get(), 1, library.get());
    }

    void TearDown() override {
        cache.reset();
        copyWorker.reset();
        directWorker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    // Queues a 4 x 4 texture without bytes, created at `frame` and not decoded: its TMEM
    // image spans the whole of TMEM, all zeros.
    void queuePlaceholder(uint64_t hash, uint64_t frame) {
        cache->queueGPUUploadTMEM(hash, frame, nullptr, 0, 4, 4, 0, Prism::RDPTile(), false);
    }

    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::CommandWorker> directWorker;
    std::unique_ptr<Prism::CommandWorker> copyWorker;
    std::unique_ptr<Prism::TextureCache> cache;
};

}  // namespace prism_test
