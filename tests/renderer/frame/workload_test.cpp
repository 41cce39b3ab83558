// Workload records: the reset defaults, framebuffer pairs (reuse, draw statistics, the
// memory-alpha blend check, the framebuffers a pair resolves to), upload ranges and, on the
// software Vulkan driver, the draw-data uploads, the vertex output buffers and the scratch
// texture pool.
#include "prism/frame/workload.h"
#include "prism/gpu/command_worker.h"
#include "rhi/vulkan.h"
#include "testkit/fake_render_device.h"
#include "testkit/vulkan_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Prism::DrawCall;
using Prism::FixedPointRect;
using Prism::FramebufferPair;
using Prism::Workload;

// Dirties the record first, so a field that merely started at its default cannot pass. Reset
// leaves index 0 usable in the lists checked below: one identity transform, one viewport and one
// matrix group stand there before a frame adds anything.
TEST(WorkloadTest, ResetPutsBackTheDefaults) {
    Workload w;
    w.positions.assign(9, 1.0f);
    w.worldTransforms.resize(5);
    w.pairCount = 3;
    w.closedPairCount = 2;
    w.drawCallCount = 7;
    w.extendedScale = 3.0f;
    w.gameRate = 60;
    w.uploadRanges[4] = {2, 8};
    w.outputBuffers[0].used = 100;
    w.outputBuffers[Workload::kVertexTestZIndices].used = 100;
    w.messages.push_back({});
    // The first pair was drawn into and a second one opened.
    w.framebufferPairs.resize(2);
    // Counts are put on pair 0 because reset keeps at least one pair in the list, and that pair
    // must come back empty instead of carrying four draws into the next frame.
    w.framebufferPairs[0].drawCount = 4;
    w.framebufferPairs[0].projectionCount = 2;
    w.reset(42);

    EXPECT_EQ(w.frameIndex, 42u);
    EXPECT_EQ(w.pairCount, 0u);
    EXPECT_EQ(w.closedPairCount, 0u);
    EXPECT_EQ(w.drawCallCount, 0u);
    // With pairCount at 0 the index still reads 0 rather than wrapping below zero, so the current
    // pair can be asked for before any pair was added. With 11 pairs it reads 10.
    EXPECT_EQ(w.currentFramebufferPairIndex(), 0u);
    EXPECT_EQ(w.extendedScale, 1.0f);
    EXPECT_EQ(w.gameRate, 0u);
    EXPECT_TRUE(w.positions.empty());
    EXPECT_TRUE(w.messages.empty());
    // An ASSERT, since the next lines index element 0 and would read past the end of an empty
    // list.
    ASSERT_FALSE(w.framebufferPairs.empty());
    EXPECT_TRUE(w.framebufferPairs[0].isEmpty());
    EXPECT_EQ(w.framebufferPairs[0].projectionCount, 0u);
    for (const auto* list : {&w.viewTransforms, &w.projTransforms, &w.viewProjTransforms, &w.worldTransforms}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0], Prism::identityMatrix());
    }
    ASSERT_EQ(w.viewports.size(), 1u);
    EXPECT_EQ(w.viewports[0].scale[2], 1.0f);
    EXPECT_EQ(w.viewports[0].translate[0], 0.0f);
    EXPECT_EQ(w.viewportClipRatios, (std::vector<std::array<int16_t, 4>>{{1, 1, -1, -1}}));
    EXPECT_EQ(w.viewportOrigins, (std::vector<uint16_t>{0}));
    ASSERT_EQ(w.matrixGroups.size(), 1u);
    const uint8_t groupBytes[20] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0, 0, 0, 0};
    // The group is compared as raw bytes, so moving or resizing a field within its first 20 bytes
    // fails here even when the values assigned to it stay the same.
    EXPECT_EQ(std::memcmp(&w.matrixGroups[0], groupBytes, 20), 0);
    for (const auto* list : {&w.worldMatrixGroupIndices, &w.viewProjMatrixGroupIndices, &w.worldSegmentedAddresses,
                             &w.worldPhysicalAddresses, &w.worldFirstVertices}) {
        EXPECT_EQ(*list, (std::vector<uint32_t>{0}));
    }
    // Range 4 was set to {2, 8} above. A start left over from the previous frame would make the
    // next upload skip elements of the refilled list.
    for (const Prism::UploadRange& range : w.uploadRanges) {
        EXPECT_EQ(range.begin, 0u);
        EXPECT_EQ(range.end, 0u);
    }
    EXPECT_EQ(w.outputBuffers[0].used, 0u);
    // The vertex-test index buffer keeps its used count through a reset, unlike buffer 0, which
    // goes back to 0. Code that clears the output buffers in one loop has to leave this one out.
    EXPECT_EQ(w.outputBuffers[Workload::kVertexTestZIndices].used, 100u);
}

// Adding a pair while the current one holds no draw and no operation overwrites that one in place.
// The 0x100000 pair is empty when 0x300000 arrives, so the count stays 1 and the first address is
// gone.
TEST(WorkloadTest, EmptyPairsAreReplacedByTheNextOne) {
    Workload w;
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    w.addFramebufferPair(0x300000, 0, 2, 320, 0x200000);
    EXPECT_EQ(w.pairCount, 1u);
    EXPECT_EQ(w.currentFramebufferPair().colorAddress, 0x300000u);

    // An operation or a draw keeps a pair.
    w.currentFramebufferPair().beforeOperations.push_back(Prism::makeWriteChangesOperation(0x300000, 1));
    w.addFramebufferPair(0x400000, 0, 2, 320, 0x200000);
    EXPECT_EQ(w.pairCount, 2u);
    DrawCall draw;
    w.currentFramebufferPair().addDrawCall(draw);
    // The draw in each round is what keeps the pair from being replaced by the next round's. Two
    // pairs exist already, so nine more make 11, and the last, at index 10, has address 0x500000 +
    // 8.
    for (uint32_t i = 0; i < 9; i++) {
        w.addFramebufferPair(0x500000 + i, 0, 2, 320, 0);
        w.currentFramebufferPair().addDrawCall(draw);
    }
    EXPECT_EQ(w.pairCount, 11u);
    EXPECT_EQ(w.framebufferPairs[0].colorAddress, 0x300000u);
    EXPECT_EQ(w.framebufferPairs[1].colorAddress, 0x400000u);
    EXPECT_EQ(w.framebufferPairs[10].colorAddress, 0x500008u);
    EXPECT_EQ(w.currentFramebufferPairIndex(), 10u);
}

// A pair sums up its draws as they are added, and each draw also goes to the projection added
// last. A projection therefore has to be added before the first draw.
TEST(WorkloadTest, PairsCountTheirDraws) {
    FramebufferPair pair;
    pair.reset();
    DrawCall fill;
    // The cycle type sits in bits 20 and 21 of otherModeH. Type 3 is fill, so this draw is counted
    // in drawCountsByCycle[3] and leaves fillOnly at the 1 it has after a reset.
    fill.otherModeH = 3u << 20;
    fill.scissor = FixedPointRect(0, 0, 100, 100);
    EXPECT_FALSE(pair.lastProjectionMatches(0, 3));
    pair.addProjection(0, 3);
    EXPECT_TRUE(pair.lastProjectionMatches(0, 3));
    pair.addDrawCall(fill);
    EXPECT_EQ(pair.fillOnly, 1);
    EXPECT_EQ(pair.depthRead, 0);

    DrawCall depth;
    // Bits 4 and 5 are the depth compare and depth update bits of the RDP mode word, so this one
    // draw raises both depthRead and depthWrite. Its cycle type of 1 is what drops fillOnly to 0.
    depth.otherModeL = 0x30;
    depth.otherModeH = 1u << 20;
    depth.scissor = FixedPointRect(40, 40, 200, 80);
    pair.addProjection(2, 1);
    EXPECT_FALSE(pair.lastProjectionMatches(0, 3));
    pair.addDrawCall(depth);
    EXPECT_EQ(pair.fillOnly, 0);
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 1);
    EXPECT_EQ(pair.drawCount, 2u);
    EXPECT_EQ(pair.drawCountsByCycle[3], 1u);
    EXPECT_EQ(pair.drawCountsByCycle[1], 1u);
    EXPECT_EQ(pair.projections[1].drawCount, 1u);
    // The area covers the second projection's own draw alone. Joined with the fill draw of the
    // first projection it would start at 0, 0 instead of 40, 40.
    EXPECT_EQ(pair.projections[1].scissorArea, FixedPointRect(40, 40, 200, 80));

    // Reset clears every count, flag, area and list, and keeps the projection storage.
    pair.flushReason = 3;
    pair.clearsNextDepth = 1;
    pair.displayListAddress = 0x1234;
    pair.displayListCounter = 5;
    pair.colorNeedsSync = 1;
    pair.depthNeedsSync = 1;
    pair.needsResolve = 1;
    // Neither draw above is checked against the dither counts, so they are filled by hand with a
    // value that reset has to remove.
    std::fill(std::begin(pair.drawCountsByDither), std::end(pair.drawCountsByDither), 7u);
    pair.drawColorArea = FixedPointRect(0, 0, 8, 8);
    pair.drawDepthArea = FixedPointRect(0, 0, 8, 8);
    pair.discards.push_back(0x100000);
    pair.reset();
    EXPECT_EQ(pair.projectionCount, 0u);
    // The resting value of fillOnly is 1, not 0: a pair counts as fill-only until a draw of
    // another cycle type arrives.
    EXPECT_EQ(pair.fillOnly, 1);
    // The two projections stay allocated although projectionCount is 0. Loops over projections
    // must stop at projectionCount, because entries past it belong to earlier use of the pair.
    EXPECT_GE(pair.projections.size(), 2u);
    EXPECT_TRUE(pair.drawColorArea.isNull());
    EXPECT_TRUE(pair.drawDepthArea.isNull());
    EXPECT_TRUE(pair.scissorArea.isNull());
    EXPECT_EQ(pair.flushReason, 0u);
    EXPECT_EQ(pair.clearsNextDepth, 0);
    EXPECT_EQ(pair.displayListAddress, 0u);
    EXPECT_EQ(pair.displayListCounter, 0u);
    EXPECT_EQ(pair.colorNeedsSync, 0);
    EXPECT_EQ(pair.depthNeedsSync, 0);
    EXPECT_EQ(pair.depthRead, 0);
    EXPECT_EQ(pair.depthWrite, 0);
    EXPECT_EQ(pair.needsResolve, 0);
    EXPECT_EQ(pair.drawCount, 0u);
    for (uint32_t count : pair.drawCountsByCycle) {
        EXPECT_EQ(count, 0u);
    }
    for (uint32_t count : pair.drawCountsByDither) {
        EXPECT_EQ(count, 0u);
    }
    EXPECT_TRUE(pair.discards.empty());
}

// Rectangle steps are fixed point with 10 fraction bits, so 1024 is one texel per pixel. A
// mirrored axis still counts as one to one, while 512 (half a texel), 2048 (two texels) and 0 do
// not.
TEST(WorkloadTest, OneTexelPerPixelRectangles) {
    const struct {
        int16_t dsdx, dtdy;
        bool oneToOne;
    } cases[] = {{1024, 1024, true}, {-1024, 1024, true}, {1024, -1024, true}, {1024, 512, false},
                 {2048, 1024, false}, {0, 0, false}};
    for (const auto& c : cases) {
        DrawCall draw;
        draw.dsdx = c.dsdx;
        draw.dtdy = c.dtdy;
        EXPECT_EQ(draw.isOneToOneRect(), c.oneToOne) << c.dsdx << " " << c.dtdy;
    }
}

// The answer is false, meaning the blend is present, when the pair's one draw is a rectangle
// (projection type 3) and a blender cycle that really runs multiplies by memory alpha. Each row
// after the first changes what that depends on, one condition at a time.
TEST(WorkloadTest, MemoryAlphaBlendOfASingleRectangle) {
    struct Case {
        const char* name;
        uint32_t projectionType;
        uint32_t cycleType;
        uint32_t otherModeL;
        uint32_t draws;
        bool avoids;
    };
    const uint32_t forceBlend = 1u << 14;
    // The top half of otherModeL holds four 2-bit blender inputs, interleaved for the two cycles.
    // 0x0C84 gives the first cycle inputs 0, 3, 2, 1: pixel colour times zero plus blend colour
    // times memory alpha. 0x0321 puts the same inputs in the second cycle. 0x0C44 changes the
    // third input from 2 to 1, which is memory colour, so it no longer matches.
    const Case cases[] = {
        {"1-cycle P x 0 + blend x memory alpha", 3, 0, 0x0C840000 | forceBlend, 1, false},
        {"without FORCE_BL no cycle blends", 3, 0, 0x0C840000, 1, true},
        {"2-cycle, second cycle", 3, 1, 0x03210000 | forceBlend, 1, false},
        {"1-cycle does not run the second cycle", 3, 0, 0x03210000 | forceBlend, 1, true},
        {"two draws", 3, 0, 0x0C840000 | forceBlend, 2, true},
        {"not a rectangle", 1, 0, 0x0C840000 | forceBlend, 1, true},
        {"other blender", 3, 0, 0x0C440000 | forceBlend, 1, true},
        {"copy mode without FORCE_BL runs no cycle", 3, 2, 0x0C840000, 1, true},
        {"fill mode without FORCE_BL runs no cycle", 3, 3, 0x0C840000, 1, true},
    };
    for (const Case& c : cases) {
        FramebufferPair pair;
        pair.reset();
        pair.addProjection(0, c.projectionType);
        DrawCall draw;
        draw.otherModeL = c.otherModeL;
        draw.otherModeH = c.cycleType << 20;
        // Both draws of the two-draw row land in the one projection, so it is the draw count that
        // makes that row answer true, not a second projection.
        for (uint32_t i = 0; i < c.draws; i++) {
            pair.addDrawCall(draw);
        }
        EXPECT_EQ(pair.avoidsMemoryAlphaBlend(), c.avoids) << c.name;
    }
}

// The single rectangle is looked for in every projection, past ones that are not rectangles
// and past rectangle projections with no draw of their own (whose storage may still hold an
// earlier frame's draw).
TEST(WorkloadTest, MemoryAlphaBlendLooksThroughEveryProjection) {
    DrawCall blending;
    blending.otherModeL = 0x0C840000 | 1u << 14;
    DrawCall plain;
    plain.otherModeL = 0x0C440000 | 1u << 14;

    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, 1);
    pair.addProjection(0, 3);
    pair.addDrawCall(blending);
    EXPECT_FALSE(pair.avoidsMemoryAlphaBlend()) << "the rectangle after a 3D projection";

    // Leaves the blending draw in the storage of projection 0, then resets and takes that slot
    // again without drawing. A search that looked at the stored draw before checking drawCount
    // would find the old blend and answer false.
    pair.reset();
    pair.addProjection(0, 3);
    pair.addDrawCall(blending);
    pair.reset();
    pair.addProjection(0, 3);
    pair.addProjection(1, 3);
    pair.addDrawCall(plain);
    // Checks the setup itself: if the reused slot kept its old count, the expectation below would
    // be testing something else.
    ASSERT_EQ(pair.projections[0].drawCount, 0u);
    EXPECT_TRUE(pair.avoidsMemoryAlphaBlend()) << "an empty rectangle projection's old draw";
}

TEST(WorkloadTest, UploadRangesCoverWhatWasAppended) {
    Workload w;
    // Takes the default entries as already uploaded. The transform lists start with one identity,
    // which is why the world transform range further down begins at 1 and not 0.
    w.updateUploadRanges();
    w.markUploaded();
    for (const Prism::UploadRange& range : w.uploadRanges) {
        EXPECT_EQ(range.begin, range.end);
    }
    for (int v = 0; v < 3; v++) {
        w.positions.insert(w.positions.end(), {1.0f, 2.0f, 3.0f});
        w.colors.insert(w.colors.end(), {1, 2, 3, 4});
        w.worldIndices.push_back(0);
    }
    w.updateUploadRanges();
    // Ranges count list elements, not vertices or bytes. Three vertices give 9 position floats, 12
    // colour bytes and 3 world indices, while vertexCount still reports 3.
    EXPECT_EQ(w.uploadRanges[Workload::kPositions].begin, 0u);
    EXPECT_EQ(w.uploadRanges[Workload::kPositions].end, 9u);
    EXPECT_EQ(w.uploadRanges[Workload::kColors].end - w.uploadRanges[Workload::kColors].begin, 12u);
    EXPECT_EQ(w.uploadRanges[Workload::kWorldIndices].end, 3u);
    EXPECT_EQ(w.uploadRanges[Workload::kWorldTransforms].begin, 1u);  // the default identity
    EXPECT_EQ(w.uploadRanges[Workload::kWorldTransforms].end, 1u);
    EXPECT_EQ(w.vertexCount(), 3u);
}

TEST(WorkloadTest, PairFramebuffers) {
    Workload w;
    Prism::FramebufferStore store;
    Prism::PairFramebuffers out;
    // A marker value: when nothing has been drawn the call returns false and must leave the output
    // as it was.
    out.height = 99;
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    EXPECT_FALSE(w.resolvePairFramebuffers(0, store, out));
    EXPECT_EQ(out.height, 99u);

    FramebufferPair& pair = w.currentFramebufferPair();
    // Areas are in quarter pixels and are widened to whole rows: 41 / 4 = 10.25 goes down to 10
    // and 957 / 4 = 239.25 goes up to 240. The height of 240 is the larger of that and the depth
    // area's 400 / 4 = 100. The width stays the pair's 320 although drawing ends at column 200.
    pair.drawColorArea = FixedPointRect(8, 41, 800, 957);  // rows 10 to 239.25
    pair.depthWrite = 1;
    pair.drawDepthArea = FixedPointRect(0, 0, 1280, 400);
    ASSERT_TRUE(w.resolvePairFramebuffers(0, store, out));
    EXPECT_EQ(out.height, 240u);
    EXPECT_EQ(out.colorWidth, 320u);
    EXPECT_EQ(out.depthWidth, 320u);
    EXPECT_EQ(out.colorTop, 10);
    EXPECT_EQ(out.colorBottom, 240);
    EXPECT_EQ(out.depthBottom, 100);
    ASSERT_NE(out.depthFramebuffer, nullptr);
    EXPECT_TRUE(out.depthFramebuffer->usedAsDepth);
    EXPECT_EQ(out.colorFramebuffer, store.find(0x100000));

    // A single row is only as wide as drawn.
    pair.drawColorArea = FixedPointRect(0, 0, 401, 4);
    // 401 / 4 = 100.25 rounds up to 101 columns, and 4 / 4 is one row. The depth area is still
    // set, but with depthWrite back at 0 no depth framebuffer is resolved, and the pointer left in
    // the output by the previous call must be cleared.
    pair.depthWrite = 0;
    ASSERT_TRUE(w.resolvePairFramebuffers(0, store, out));
    EXPECT_EQ(out.height, 1u);
    EXPECT_EQ(out.colorWidth, 101u);
    EXPECT_EQ(out.depthFramebuffer, nullptr);
}

class WorkloadGPUTest : public rhi_test::VulkanDeviceTest {};

TEST_F(WorkloadGPUTest, ScratchTexturesAreReusedBySizeAndKind) {
    Prism::ScratchTexturePool pool;
    // Each extent is rounded up to a multiple of 32 on its own: 33 becomes 64 and 1 becomes 32.
    Prism::ScratchTexture* first = pool.get(device.get(), 0, 33, 1, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(first->width, 64u);
    EXPECT_EQ(first->height, 32u);
    EXPECT_NE(first->texture, nullptr);
    EXPECT_NE(first->byteTexture, nullptr);
    EXPECT_NE(first->writeSet.get(), nullptr);
    EXPECT_NE(first->readSet.get(), nullptr);

    // In use: the same rounded size takes another entry; so does another kind.
    Prism::ScratchTexture* second = pool.get(device.get(), 0, 40, 20, false);
    EXPECT_EQ(second->id, 2u);
    Prism::ScratchTexture* depth = pool.get(device.get(), 1, 64, 32, false);
    EXPECT_EQ(depth->id, 3u);

    // Marks the entries free without destroying them. The pointers taken before must still be
    // valid, so adding entries may not move existing ones, and free entries are found again in the
    // order they were made.
    pool.resetUsage();
    EXPECT_EQ(pool.get(device.get(), 0, 64, 32, false), first);
    EXPECT_EQ(pool.get(device.get(), 0, 50, 30, false), second);
    // Frees the second entry alone. The 64 x 17 request rounds to 64 x 32, which fits both colour
    // entries, but the first is still in use.
    pool.release(2);
    EXPECT_EQ(first->inUse, 1);
    EXPECT_EQ(pool.get(device.get(), 0, 64, 17, false), second);
    EXPECT_EQ(pool.find(3), depth);
    EXPECT_EQ(pool.find(4), nullptr);
    // An id the pool does not hold is ignored, and the entry count stays at 3.
    pool.release(4);
    EXPECT_EQ(pool.entries.size(), 3u);
    EXPECT_EQ(Prism::ScratchTexturePool::roundedSize(32), 32u);
    EXPECT_EQ(Prism::ScratchTexturePool::roundedSize(1), 32u);
    // Free entries of another width alone, or another height alone, are not taken.
    pool.resetUsage();
    EXPECT_EQ(pool.get(device.get(), 0, 96, 32, false)->id, 4u);
    EXPECT_EQ(pool.get(device.get(), 0, 64, 64, false)->id, 5u);
}

TEST_F(WorkloadGPUTest, DrawDataAndOutputBuffers) {
    Prism::CommandWorker worker(device.get(), "Game Graphics", rhi::RenderCommandListType::DIRECT);
    Prism::BufferUploadThread uploads(device.get());
    Workload w;
    const float positions[] = {1, 2, 3, 4, 5, 6};
    w.positions.assign(std::begin(positions), std::end(positions));
    w.worldIndices = {0, 0};
    w.faceIndices = {0, 1, 1};
    // The upload takes its ranges from here, so this has to run after the lists are filled and
    // before uploadDrawData.
    w.updateUploadRanges();
    w.uploadDrawData(&worker, &uploads);
    // The copy is done on the upload thread; the buffers and their mapped contents can be looked
    // at only once it has finished.
    uploads.waitForCompletion();
    const Prism::BufferPair& pair = w.buffers[Workload::kPositions];
    ASSERT_NE(pair.gpuBuffer, nullptr);
    EXPECT_GE(pair.allocatedSize, sizeof(positions));
    EXPECT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(w.buffers[Workload::kColors].formattedViews.size(), 2u);
    auto* mapped = static_cast<const float*>(pair.uploadBuffer->map());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, positions, sizeof(positions)), 0);
    pair.uploadBuffer->unmap();
    EXPECT_NE(w.buffers[Workload::kFaceIndices].gpuBuffer, nullptr);
    EXPECT_EQ(w.buffers[Workload::kMaterials].gpuBuffer, nullptr);  // not uploaded from here

    w.worldIndices.assign(10, 0);
    w.vertexTestZVertexCount = 100;
    w.growOutputBuffers(device.get());
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].capacity, 256u);    // 160 x 1.5
    EXPECT_EQ(w.outputBuffers[Workload::kScreenTexcoords].capacity, 256u);    // 80 x 1.5
    // This buffer gets its plain need of 600 bytes rounded up to 768. With the headroom of half
    // again that the others get, it would be 900 bytes and come out at 1024.
    EXPECT_EQ(w.outputBuffers[Workload::kVertexTestZIndices].capacity, 768u); // 6 x 100
    // A marker that tells whether the buffer was replaced: it survives a growth call that finds
    // enough room and goes back to 0 when a new buffer is made.
    w.outputBuffers[Workload::kScreenPositions].used = 64;
    // The bare need of 16 x 16 = 256 is compared with the capacity. Headroom is added only once a
    // buffer is replaced, otherwise 384 bytes would already force a new one here.
    w.worldIndices.assign(16, 0);  // 256 bytes still fit
    w.growOutputBuffers(device.get());
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].used, 64u);
    w.worldIndices.assign(17, 0);
    w.growOutputBuffers(device.get());
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].capacity, 512u);  // 272 x 1.5 = 408
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].used, 0u);
    EXPECT_NE(w.outputBuffers[Workload::kWorldMotion].buffer, nullptr);
    w.worldIndices.assign(43, 0);  // 344 bytes of texture coordinates no longer fit in 256
    w.growOutputBuffers(device.get());
    EXPECT_EQ(w.outputBuffers[Workload::kScreenTexcoords].capacity, 768u);  // 344 x 1.5 = 516
}

// The 23 draw-data jobs in order, each with its list, element size, usage bits and views; a
// second upload copies the elements appended since to their byte offset.
TEST_F(WorkloadGPUTest, DrawDataJobsNameEachListWithItsSizeUsageAndViews) {
    using F = rhi::RenderFormat;
    Prism::CommandWorker worker(device.get(), "Game Graphics", rhi::RenderCommandListType::DIRECT);
    Prism::BufferUploadThread uploads(device.get());
    Workload w;
    w.positions = {1, 2, 3};
    w.colors = {1, 2, 3, 4};
    w.viewProjIndices = {0x1111, 0x2222};
    w.lightCounts = {5};
    w.faceIndices = {0, 1, 2};
    w.updateUploadRanges();
    w.uploadDrawData(&worker, &uploads);
    uploads.waitForCompletion();
    // Moves the start of the ranges up to what was handed over, so the second upload covers just
    // the three indices appended next: elements 2 to 5.
    w.markUploaded();
    w.viewProjIndices.insert(w.viewProjIndices.end(), {0x7777, 0x8888, 0x9999});
    w.updateUploadRanges();
    w.uploadDrawData(&worker, &uploads);
    uploads.waitForCompletion();

    // The jobs as the thread took them (the thread is idle once the upload completed).
    const std::vector<Prism::BufferUploadThread::Upload>& handed = uploads.uploads;
    const uint32_t faceFlags = 0x6 | (device->getCapabilities().raytracing ? 0x40u : 0u);
    struct Job {
        uint32_t list;
        uint64_t stride;
        uint32_t flags;
        std::vector<F> formats;
    };
    // The order is part of what is checked, as jobs are compared by position. A job is handed over
    // even when its list has nothing new: positions did not change since the first upload, yet
    // still take the first place with an empty range.
    const Job expected[] = {
        {Workload::kPositions, 4, 0x10, {F::R32_FLOAT}},
        {Workload::kVelocities, 4, 0x10, {F::R32_FLOAT}},
        {Workload::kTexcoords, 4, 0x10, {F::R32_FLOAT}},
        {Workload::kTexcoordVelocities, 4, 0x10, {F::R32_FLOAT}},
        {Workload::kColors, 1, 0x14, {F::R8_UINT, F::R8_SINT}},
        {Workload::kViewProjIndices, 2, 0x14, {F::R16_UINT}},
        {Workload::kWorldIndices, 2, 0x14, {F::R16_UINT}},
        {Workload::kFogIndices, 2, 0x14, {F::R16_UINT}},
        {Workload::kLightIndices, 2, 0x14, {F::R16_UINT}},
        {Workload::kLightCounts, 1, 0x14, {F::R8_UINT}},
        {Workload::kLookAtIndices, 2, 0x14, {F::R16_UINT}},
        {Workload::kFaceIndices, 4, faceFlags, {}},
        {Workload::kScreenModifications, 4, 0x10, {F::R32_UINT}},
        {Workload::kDrawConstants, 128, 0x4, {}},
        {Workload::kShaderDescriptions, 20, 0x4, {}},
        {Workload::kRDPTiles, 64, 0x4, {}},
        {Workload::kViewports, 24, 0x4, {}},
        {Workload::kFogs, 8, 0x4, {}},
        {Workload::kLights, 48, 0x4, {}},
        {Workload::kLookAts, 24, 0x4, {}},
        {Workload::kRawPositions, 4, 0x1, {}},
        {Workload::kRawTexcoords, 4, 0x1, {}},
        {Workload::kRawColors, 4, 0x1, {}},
    };
    ASSERT_EQ(handed.size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); k++) {
        SCOPED_TRACE(k);
        const Prism::BufferUploadThread::Upload& job = handed[k];
        const Job& e = expected[k];
        EXPECT_EQ(job.pair, &w.buffers[e.list]);
        EXPECT_EQ(job.stride, e.stride);
        EXPECT_EQ(job.bufferFlags, e.flags);
        EXPECT_EQ(job.formats, e.formats);
        EXPECT_EQ(job.begin, w.uploadRanges[e.list].begin);
        EXPECT_EQ(job.end, w.uploadRanges[e.list].end);
    }
    // Jobs point straight into the workload's lists and do not hold copies. Growing a list while
    // its upload is pending could move the storage the thread reads from, hence the wait before
    // the lists are touched again.
    EXPECT_EQ(handed[0].data, w.positions.data());
    EXPECT_EQ(handed[4].data, w.colors.data());
    EXPECT_EQ(handed[5].data, w.viewProjIndices.data());
    EXPECT_EQ(handed[9].data, w.lightCounts.data());
    EXPECT_EQ(handed[11].data, w.faceIndices.data());
    EXPECT_EQ(handed[5].begin, 2u);
    EXPECT_EQ(handed[5].end, 5u);

    // The appended indices land at bytes 4 to 10 of the view-projection index buffer.
    const Prism::BufferPair& pair = w.buffers[Workload::kViewProjIndices];
    auto* mapped = static_cast<const uint8_t*>(pair.uploadBuffer->map());
    ASSERT_NE(mapped, nullptr);
    // Both bytes of each appended index are equal, so the comparison does not depend on byte
    // order. The offset of 4 is element 2 times the 2-byte stride.
    const uint8_t appended[] = {0x77, 0x77, 0x88, 0x88, 0x99, 0x99};
    EXPECT_EQ(std::memcmp(mapped + 4, appended, sizeof(appended)), 0);
    pair.uploadBuffer->unmap();
}

// Each output buffer a first growth makes: 1.5 times its need rounded up to 256 bytes, in the
// default heap, with its use flags (no ray tracing on this device).
TEST_F(WorkloadGPUTest, OutputBuffersGetTheirSizesAndFlags) {
    // The flag values in the table hold for a device without ray tracing, so the test stops here
    // on one that has it.
    ASSERT_FALSE(device->getCapabilities().raytracing);
    Workload w;
    w.worldIndices.assign(11, 0);
    w.vertexTestZVertexCount = 43;  // 6 x 43 = 258: two bytes past 256
    w.growOutputBuffers(device.get());
    struct Expected {
        uint32_t index;
        uint64_t capacity;
        uint32_t flags;
    };
    const Expected expected[] = {
        {Workload::kScreenPositions, 512, 0x205},    // 264
        {Workload::kScreenTexcoords, 256, 0x205},    // 132
        {Workload::kScreenColors, 512, 0x205},       // 264
        {Workload::kWorldPositions, 512, 0x204},     // 264
        {Workload::kWorldNormals, 512, 0x204},       // 264
        {Workload::kWorldMotion, 512, 0x204},        // 264
        {Workload::kVertexTestZIndices, 512, 0x206}, // 258
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        const Prism::WorkloadOutputBuffer& output = w.outputBuffers[e.index];
        EXPECT_EQ(output.capacity, e.capacity);
        EXPECT_EQ(output.used, 0u);
        ASSERT_NE(output.buffer, nullptr);
        // The abstract buffer does not show how it was created; the Vulkan class keeps the
        // description, which gives the real size, heap and flags next to the capacity the workload
        // noted.
        const auto* buffer = static_cast<const rhi::VulkanBuffer*>(output.buffer.get());
        EXPECT_EQ(buffer->desc.size, e.capacity);
        EXPECT_EQ(buffer->desc.heapType, rhi::RenderHeapType::DEFAULT);
        EXPECT_EQ(buffer->desc.flags, e.flags);
    }
}

// An output buffer the device could not make is asked for again on the next growth, even
// though its capacity was already set for it; one with no need (no vertex-test vertices) is
// never asked for.
TEST(WorkloadTest, OutputBuffersTheDeviceRefusedAreAskedForAgain) {
    // Notes the size of each request and returns no buffer, so the test can see what was asked for
    // and in which order without a GPU.
    struct RefusingDevice : prism_test::FakeRenderDevice {
        std::vector<uint64_t> sizes;
        std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc& desc) override {
            sizes.push_back(desc.size);
            return nullptr;
        }
    };
    RefusingDevice device;
    Workload w;
    w.worldIndices.assign(11, 0);
    w.vertexTestZVertexCount = 0;
    // 16 x 11 = 176 bytes x 1.5 = 264, rounded up to 512; 8 x 11 = 88 x 1.5 = 132, to 256.
    const std::vector<uint64_t> once = {512, 256, 512, 512, 512, 512};
    w.growOutputBuffers(&device);
    EXPECT_EQ(device.sizes, once);
    // The capacity is recorded even though no buffer came back. Growth must therefore look at the
    // buffer pointer as well; by capacity alone the 176 bytes needed would seem to fit in 512.
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].capacity, 512u);
    EXPECT_EQ(w.outputBuffers[Workload::kScreenPositions].buffer, nullptr);
    w.growOutputBuffers(&device);
    std::vector<uint64_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(device.sizes, twice);
}

}  // namespace
