/*
 * Checks how a projection gathers draw calls, lights and scissor bounds, and how the framebuffer
 * uploader allocates and exchanges its pool entries. The projection cases need no device: a helper
 * builds numbered draws, the test adds them, and the live counts are compared with the sizes and
 * capacities of the storage. The uploader case runs on a Vulkan device with a worker, following
 * one pool entry from its first buffer through a reallocation to its move into a neighbouring
 * entry.
 */
#include "prism/gpu/framebuffer_uploader.h"
#include "prism/gpu/projection.h"
#include "testkit/vulkan_fixture.h"

#include <gtest/gtest.h>

namespace {

using Prism::FixedPointRect;
using Prism::Projection;
using Prism::ProjectionDrawCall;

// Derives the other numbers from the index, so a draw that lands in the wrong slot shows up in any
// of them: index 5 gives 10 triangles and a face start of 15.
ProjectionDrawCall call(uint32_t index, FixedPointRect scissor) {
    ProjectionDrawCall entry;
    entry.drawCall.callIndex = index;
    entry.drawCall.triangleCount = index * 2;
    entry.drawCall.scissor = scissor;
    entry.faceStart = index * 3;
    return entry;
}

// The live draws are counted by drawCount, not by the size of the vector. The two agree until the
// first clear and then part.
TEST(Projections, AddDrawCallGrowsTwoThenSix) {
    Projection projection;
    projection.type = 1;
    struct Step {
        uint32_t drawCount;
        size_t capacity;
    };
    // When full, the storage goes to twice its capacity plus two: 0 to 2, 2 to 6, 6 to 14. The
    // steps at 3 and 7 draws are the ones that outgrow it.
    const Step steps[] = {{1, 2}, {2, 2}, {3, 6}, {4, 6}, {6, 6}, {7, 14}};
    uint32_t added = 0;
    for (const Step& step : steps) {
        while (added < step.drawCount) {
            projection.addDrawCall(call(added, FixedPointRect()));
            added++;
        }
        EXPECT_EQ(projection.drawCount, step.drawCount);
        EXPECT_EQ(projection.drawCalls.capacity(), step.capacity) << step.drawCount;
    }
    EXPECT_EQ(projection.drawCalls[5].drawCall.callIndex, 5u);
    EXPECT_EQ(projection.drawCalls[5].faceStart, 15u);

    projection.rspLights.resize(3);
    projection.pointLights.resize(1);
    projection.pointLightCount = 1;
    projection.flag = 1;
    projection.transformIndex = 4;
    // Clearing sets the count to 0 but leaves the seven draw entries and their capacity of 14 in
    // place, while both light lists are really emptied. Code reading drawCalls must therefore stop
    // at drawCount.
    projection.clear();
    EXPECT_EQ(projection.type, 0u);
    EXPECT_EQ(projection.transformIndex, 0u);
    EXPECT_EQ(projection.drawCount, 0u);
    EXPECT_EQ(projection.flag, 0u);
    EXPECT_EQ(projection.pointLightCount, 0u);
    EXPECT_TRUE(projection.rspLights.empty());
    EXPECT_TRUE(projection.pointLights.empty());
    EXPECT_EQ(projection.scissorArea, FixedPointRect());
    EXPECT_EQ(projection.drawCalls.size(), 7u);
    EXPECT_EQ(projection.drawCalls.capacity(), 14u);

    // The next draw overwrites slot 0 rather than being appended, so the size stays 7 and slots 1
    // to 6 still hold the draws from before the clear.
    projection.addDrawCall(call(40, FixedPointRect()));
    EXPECT_EQ(projection.drawCount, 1u);
    EXPECT_EQ(projection.drawCalls[0].drawCall.callIndex, 40u);
    EXPECT_EQ(projection.drawCalls[1].drawCall.callIndex, 1u);  // storage kept
    EXPECT_EQ(projection.drawCalls.size(), 7u);
    EXPECT_EQ(projection.drawCalls[6].drawCall.callIndex, 6u);
}

// The RSP lights of the draws in order, each record whole with its point flag, the ambient
// light last; the point lights grow their storage as the draws do, two then six.
TEST(Projections, LightsKeepEveryRecordInOrder) {
    Projection projection;
    uint8_t records[3][16];
    for (int r = 0; r < 3; r++) {
        for (int i = 0; i < 16; i++) {
            // The largest value is 2 * 40 + 15 * 7 + 1 = 186, so nothing wraps in a byte, and the
            // three records differ by 40 or 80 at the same position.
            records[r][i] = uint8_t(r * 40 + i * 7 + 1);
        }
    }
    projection.addLight(records[0], true);
    projection.addLight(records[1], false);
    projection.finishLights(records[2]);
    ASSERT_EQ(projection.rspLights.size(), 3u);
    const uint8_t points[3] = {1, 0, 0};
    const uint8_t ambients[3] = {0, 0, 1};
    for (int r = 0; r < 3; r++) {
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(projection.rspLights[r].record[i], records[r][i]) << r << " " << i;
        }
        EXPECT_EQ(projection.rspLights[r].point, points[r]) << r;
        EXPECT_EQ(projection.rspLights[r].ambient, ambients[r]) << r;
    }

    // Indexed by the lights already present: the third light (n = 2) outgrows 2 and the seventh (n
    // = 6) outgrows 6.
    const size_t capacities[] = {2, 2, 6, 6, 6, 6, 14};
    for (uint32_t n = 0; n < 7; n++) {
        Prism::ProjectionPointLight light;
        for (int v = 0; v < 20; v++) {
            light.values[v] = float(n * 100 + v);
        }
        projection.addLight(light);
        EXPECT_EQ(projection.pointLightCount, n + 1);
        EXPECT_EQ(projection.pointLights.size(), size_t(n + 1));
        EXPECT_EQ(projection.pointLights.capacity(), capacities[n]) << n;
    }
    // Read back after the last growth, so values lost when the storage moved from 2 to 6 or from 6
    // to 14 would show here.
    for (uint32_t n = 0; n < 7; n++) {
        for (int v = 0; v < 20; v++) {
            EXPECT_EQ(projection.pointLights[n].values[v], float(n * 100 + v)) << n << " " << v;
        }
    }
    EXPECT_EQ(projection.rspLights.size(), 3u);
    // After a clear the storage is written from the start again.
    projection.clear();
    Prism::ProjectionPointLight again;
    again.values[0] = -1.0f;
    projection.addLight(again);
    EXPECT_EQ(projection.pointLightCount, 1u);
    EXPECT_EQ(projection.pointLights[0].values[0], -1.0f);
}

// A rectangle whose far edges lie before its near edges leaves the area alone, though its draw is
// still counted. The others are merged by taking the smaller near edges and the larger far edges:
// (4, 8, 100, 60) with (0, 20, 50, 200) gives (0, 8, 100, 200).
TEST(Projections, OnlyRealScissorsWidenTheScissorArea) {
    struct Case {
        const char* name;
        std::vector<FixedPointRect> scissors;
        FixedPointRect area;
    };
    const Case cases[] = {
        {"null only", {FixedPointRect()}, FixedPointRect()},
        {"inverted", {FixedPointRect(40, 40, 0, 0)}, FixedPointRect()},
        {"first real", {FixedPointRect(), FixedPointRect(4, 8, 100, 60)}, FixedPointRect(4, 8, 100, 60)},
        {"merged", {FixedPointRect(4, 8, 100, 60), FixedPointRect(0, 20, 50, 200)}, FixedPointRect(0, 8, 100, 200)},
        // Zero-area but not inverted: it still counts.
        {"zero area", {FixedPointRect(10, 10, 10, 30)}, FixedPointRect(10, 10, 10, 30)},
        {"null after real", {FixedPointRect(4, 8, 100, 60), FixedPointRect(200, 200, 0, 0)},
         FixedPointRect(4, 8, 100, 60)},
    };
    for (const Case& c : cases) {
        Projection projection;
        uint32_t index = 0;
        for (const FixedPointRect& scissor : c.scissors) {
            projection.addDrawCall(call(index++, scissor));
        }
        EXPECT_EQ(projection.scissorArea, c.area) << c.name;
        EXPECT_EQ(projection.drawCount, c.scissors.size()) << c.name;
    }
}

TEST(Projections, WorldVerticesForPerspectiveAndOrthographic) {
    Projection projection;
    // The types on both sides of 1 and 2 are tried too, so a test such as "not 0" would fail at 3
    // and 4.
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u}) {
        projection.type = type;
        EXPECT_EQ(projection.usesWorldVertices(), type == 1 || type == 2) << type;
    }
}

class FramebufferUploaderTest : public rhi_test::VulkanDeviceTest {};

// The worker is declared before the uploader, so the uploader and its buffers are destroyed first.
TEST_F(FramebufferUploaderTest, PoolBuffersAndExchange) {
    Prism::CommandWorker worker(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    Prism::FramebufferUploader uploader;
    EXPECT_TRUE(uploader.uploads.empty());
    EXPECT_TRUE(uploader.readbacks.empty());
    EXPECT_EQ(uploader.uploadsUsed, 0u);
    EXPECT_EQ(uploader.readbackUseCount, 0u);
    EXPECT_EQ(uploader.readbackReadIndex, 0u);

    uploader.uploads.resize(2);
    // This reference stays valid because the vector is not resized again. After the exchange it
    // names the emptied entry.
    Prism::FramebufferUploader::PoolEntry& first = uploader.uploads[0];
    Prism::FramebufferUploader::allocatePoolBuffer(&worker, first, 4096);
    ASSERT_NE(first.buffer, nullptr);
    EXPECT_EQ(first.bufferSize, 4096u);
    // The device buffer: the size asked for, the default heap, storage, formatted and
    // unordered access (0x214), no allocation of its own.
    const rhi::RenderBufferDesc& desc = static_cast<const rhi::VulkanBuffer*>(first.buffer.get())->desc;
    EXPECT_EQ(desc.size, 4096u);
    EXPECT_EQ(desc.heapType, rhi::RenderHeapType::DEFAULT);
    EXPECT_EQ(desc.flags, 0x214u);
    EXPECT_FALSE(desc.committed);
    EXPECT_EQ(first.stagingBuffer, nullptr);
    EXPECT_EQ(first.uploadView, nullptr);

    // A used entry loses its views, staging buffer and set and gets a new buffer.
    first.uploadView = first.buffer->createBufferFormattedView(rhi::RenderFormat::R32_UINT);
    first.secondUploadView = first.buffer->createBufferFormattedView(rhi::RenderFormat::R8_UINT);
    first.downloadView = first.buffer->createBufferFormattedView(rhi::RenderFormat::R16_UINT);
    first.stagingBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(4096));
    first.uploadSet = std::make_unique<Prism::FramebufferChangesDescriptorSet>();
    Prism::makeFramebufferChangesDescriptorSet(*first.uploadSet, device.get());
    // The texel size is not reset by the reallocation below: it is still 4 when the entry has been
    // exchanged into slot 1.
    first.uploadTexelSize = 4;
    Prism::FramebufferUploader::allocatePoolBuffer(&worker, first, 8192);
    EXPECT_EQ(first.bufferSize, 8192u);
    EXPECT_EQ(first.uploadView, nullptr);
    EXPECT_EQ(first.secondUploadView, nullptr);
    EXPECT_EQ(first.downloadView, nullptr);
    EXPECT_EQ(first.stagingBuffer, nullptr);
    EXPECT_EQ(first.uploadSet, nullptr);
    ASSERT_NE(first.buffer, nullptr);

    // The addresses are noted before the exchange, to prove that the same objects change owner and
    // are not created anew.
    const rhi::RenderBuffer* buffer = first.buffer.get();
    first.stagingBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(256));
    const rhi::RenderBuffer* staging = first.stagingBuffer.get();
    Prism::FramebufferUploader::exchange(uploader.uploads[0], uploader.uploads[1]);
    EXPECT_EQ(uploader.uploads[0].buffer, nullptr);
    EXPECT_EQ(uploader.uploads[0].bufferSize, 0u);
    EXPECT_EQ(uploader.uploads[1].buffer.get(), buffer);
    EXPECT_EQ(uploader.uploads[1].stagingBuffer.get(), staging);
    EXPECT_EQ(uploader.uploads[1].bufferSize, 8192u);
    EXPECT_EQ(uploader.uploads[1].uploadTexelSize, 4u);
}

}  // namespace
