// The screen update: presents on VI changes, picture changes and forced updates, "Present
// Early" handing presents to the frame flush, the rate samples, the picture copy kept inside
// RDRAM, the paused debugger's hand-over and the timers; the upload of a shown framebuffer
// the CPU drew into on Mesa's software Vulkan driver.
#include "testkit/frame_fixture.h"
#include "testkit/shader_test_fixture.h"

#include "prism/frame/frame_flush.h"
#include "prism/frame/screen_update.h"
#include "prism/gpu/command_worker.h"

#include <xxhash.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Prism::VIRegisters;
using prism_test::FrameFixture;

VIRegisters ntscAt(uint32_t origin, uint32_t type = 2) {
    VIRegisters vi;
    vi.words[VIRegisters::kStatus] = type;
    vi.words[VIRegisters::kOrigin] = origin;
    vi.words[VIRegisters::kWidth] = 320;
    vi.words[VIRegisters::kHorizontalVideo] = 108u << 16 | 748;
    vi.words[VIRegisters::kVerticalVideo] = 37u << 16 | 511;
    vi.words[VIRegisters::kXScale] = 0x200;
    vi.words[VIRegisters::kYScale] = 0x400;
    return vi;
}

class ScreenUpdateTest : public ::testing::Test, public FrameFixture {
protected:
    std::vector<uint8_t> picture;
    std::vector<uint64_t> presentIds;
    std::vector<uint32_t> presentedOrigins;
    bool hotKey = false;
    Prism::ScreenUpdateTarget target;

    void SetUp() override {
        target.presentEarlyBlocked = [this] { return hotKey; };
        target.pictureStorage = [this]() -> std::vector<uint8_t>& { return picture; };
        target.pushPresent = [this](const VIRegisters& vi, uint64_t presentId, uint64_t) {
            presentIds.push_back(presentId);
            presentedOrigins.push_back(vi.words[VIRegisters::kOrigin]);
        };
    }
    Prism::ScreenUpdateResult update(const VIRegisters& vi, bool force = false) {
        return Prism::updateScreen(*state, target, vi, force);
    }
};

TEST_F(ScreenUpdateTest, BlankVIPresentsOnlyWhenChangedOrForced) {
    const VIRegisters blank = ntscAt(0x100280, 0);
    EXPECT_TRUE(update(blank).presented);  // differs from the zeroed snapshot
    EXPECT_FALSE(update(blank).presented);
    EXPECT_TRUE(update(blank, true).presented);
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(presentIds, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(state->viUnchangedCount, 0u);  // blank pictures are not counted
}

TEST_F(ScreenUpdateTest, PictureChangesPresentAndGiveTheRate) {
    const VIRegisters vi = ntscAt(0x100280);
    update(vi);
    ASSERT_EQ(picture.size(), 320u * 240 * 2);
    // The game draws a new picture every second VI update: rate 30.
    for (uint32_t frame = 1; frame <= 4; frame++) {
        EXPECT_FALSE(update(vi).presented);
        setN64Byte(0x100000, uint8_t(frame));
        const Prism::ScreenUpdateResult r = update(vi);
        EXPECT_TRUE(r.presented);
        EXPECT_TRUE(r.pictureChanged);
        EXPECT_EQ(picture[0 ^ 3], uint8_t(frame));
    }
    EXPECT_EQ(state->viHistory.refreshRate(), 30u);
    EXPECT_EQ(presentIds.size(), 5u);
}

// A visible VI change counts the updates since the one before it (itself included) as a
// rate sample and starts the count again: changes on every update give 60, changes on
// every third update 20.
TEST_F(ScreenUpdateTest, VIChangesGiveTheRate) {
    const VIRegisters front = ntscAt(0x100280);
    const VIRegisters back = ntscAt(0x125A80);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_TRUE(update(i % 2 == 0 ? front : back).viChanged);
        EXPECT_EQ(state->viUnchangedCount, 0u);
    }
    EXPECT_EQ(state->viHistory.refreshRate(), 60u);
    for (uint32_t i = 0; i < 3; i++) {
        const VIRegisters& shown = i % 2 == 0 ? back : front;  // back was shown last
        EXPECT_FALSE(update(shown).viChanged);
        EXPECT_FALSE(update(shown).viChanged);
        EXPECT_EQ(state->viUnchangedCount, 2u);
        EXPECT_TRUE(update(i % 2 == 0 ? front : back).viChanged);
        EXPECT_EQ(state->viUnchangedCount, 0u);
    }
    EXPECT_EQ(state->viHistory.refreshRate(), 20u);
}

TEST_F(ScreenUpdateTest, PresentEarlyLeavesThePresentToTheFlush) {
    enhancement.presentationMode = 2;
    EXPECT_FALSE(update(ntscAt(0x100280)).presented);
    EXPECT_EQ(state->viHistory.current().registers.words[VIRegisters::kOrigin], 0x100280u);
    EXPECT_EQ(state->viHistory.current().width, 320u);
    hotKey = true;  // the hot key turns presenting early off
    EXPECT_TRUE(update(ntscAt(0x125A80)).presented);
}

TEST_F(ScreenUpdateTest, TheFlushPresentsTheFramebufferItDrew) {
    enhancement.presentationMode = 2;
    update(ntscAt(0x100280));  // shows 0x100000
    update(ntscAt(0x125A80));  // shows 0x125800
    ASSERT_TRUE(presentIds.empty());
    Prism::FrameFlushHooks hooks;
    hooks.updateScreen = [&](const VIRegisters& vi) { Prism::updateScreen(*state, target, vi, true); };
    Prism::Workload spare;
    hooks.pushWorkload = [&](Prism::Workload&) { return &spare; };
    Prism::Workload& w = workload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.framebufferPairs[0].drawCount = 1;
    w.addFramebufferPair(0x200000, 0, 2, 320, 0);  // the newest pair is not shown by any VI
    w.framebufferPairs[1].drawCount = 1;
    Prism::frameFlush(*state, hooks);
    EXPECT_EQ(presentedOrigins, std::vector<uint32_t>{0x100280});
}

// The flush presents a drawn pair only through a VI that shows its address at its width and
// pixel size.
TEST_F(ScreenUpdateTest, TheFlushPresentsOnlyAVIOfThePairsWidthAndPixelSize) {
    enhancement.presentationMode = 2;
    update(ntscAt(0x100280));  // shows 0x100000, 320 wide, 16-bit
    struct Row {
        uint32_t width, siz;
        bool presented;
    };
    const Row rows[] = {{320, 2, true}, {640, 2, false}, {320, 3, false}};
    std::vector<Prism::Workload> spares(std::size(rows));
    size_t next = 0;
    Prism::FrameFlushHooks hooks;
    hooks.updateScreen = [&](const VIRegisters& vi) { Prism::updateScreen(*state, target, vi, true); };
    hooks.pushWorkload = [&](Prism::Workload&) { return &spares[next++]; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width * 10 + row.siz);
        presentedOrigins.clear();
        Prism::Workload& w = workload();
        w.addFramebufferPair(0x100000, 0, uint8_t(row.siz), row.width, 0);
        w.framebufferPairs[w.pairCount - 1].drawCount = 1;
        Prism::frameFlush(*state, hooks);
        EXPECT_EQ(presentedOrigins, row.presented ? std::vector<uint32_t>{0x100280} : std::vector<uint32_t>{});
    }
}

TEST_F(ScreenUpdateTest, PictureCopyStopsAtTheEndOfRDRAM) {
    // A 32-bit picture whose last rows lie past the 8 MiB the renderer may read.
    const VIRegisters vi = ntscAt(kRDRAMBytes - 0x1000 + 1280, 3);
    update(vi);
    EXPECT_EQ(picture.size(), 0x1000u);
    EXPECT_TRUE(update(ntscAt(kRDRAMBytes + 0x10000, 3)).presented);
    EXPECT_TRUE(picture.empty());
}

TEST_F(ScreenUpdateTest, APausedDebuggerEndsOnlyUpdatesThatAreNotForced) {
    bool paused = true;
    uint32_t asked = 0;
    target.whilePaused = [&] {
        asked++;
        return paused;
    };
    const VIRegisters vi = ntscAt(0x100280);
    const Prism::ScreenUpdateResult r = update(vi);
    EXPECT_TRUE(r.paused);
    EXPECT_FALSE(r.presented);
    EXPECT_TRUE(state->lastVIRegisters.differs(vi));  // the snapshot was not taken in
    EXPECT_TRUE(update(vi, true).presented);  // forced updates do not ask
    EXPECT_EQ(asked, 1u);
    paused = false;  // resumed in the inspector: the same update goes on
    EXPECT_TRUE(update(vi).viChanged);
    EXPECT_EQ(asked, 2u);
}

TEST_F(ScreenUpdateTest, TheTimersLogVIChangesAndTheUpdatesThatGetPastTheVI) {
    update(ntscAt(0x100280));
    update(ntscAt(0x100280));
    update(ntscAt(0x125A80));
    EXPECT_EQ(state->viChangedTimer.index(), 2u);
    EXPECT_EQ(state->updateScreenTimer.index(), 3u);
    enhancement.presentationMode = 2;  // presenting early ends the update before the CPU timer
    update(ntscAt(0x100280));
    EXPECT_EQ(state->viChangedTimer.index(), 3u);
    EXPECT_EQ(state->updateScreenTimer.index(), 3u);
}

class ScreenUploadTest : public prism_test::ShaderLibraryTest {
protected:
    void TearDown() override {
        frame.reset();
        pool.reset();
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    std::unique_ptr<FrameFixture> frame = std::make_unique<FrameFixture>();
    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::CommandWorker> worker;
    std::unique_ptr<Prism::ScratchTexturePool> pool = std::make_unique<Prism::ScratchTexturePool>();
};

TEST_F(ScreenUploadTest, AShownFramebufferTheCPUDrewIntoIsWrittenToItsTarget) {
    worker = std::make_unique<Prism::CommandWorker>(device.get(), "Framebuffer Graphics",
                                                    rhi::RenderCommandListType::DIRECT);
    library = makeLibrary(false, 1);
    Prism::RendererState& state = *frame->state;
    std::mutex framebufferLock;
    std::vector<uint8_t> picture;
    std::vector<Prism::FramebufferOperation> operations;
    uint32_t presents = 0;
    Prism::ScreenUpdateTarget target;
    target.pictureStorage = [&]() -> std::vector<uint8_t>& { return picture; };
    target.operationStorage = [&]() -> std::vector<Prism::FramebufferOperation>& { return operations; };
    target.pushPresent = [&](const VIRegisters&, uint64_t, uint64_t) { presents++; };
    target.worker = worker.get();
    target.framebufferLock = &framebufferLock;
    target.uploadPool = pool.get();
    target.shaderLibrary = library.get();

    // The GPU drew a 320 x 240 16-bit picture at 0x100000 and its bytes were hashed.
    VIRegisters vi = ntscAt(0x100280);
    Prism::Framebuffer& framebuffer = state.framebufferStore.acquire(0x100000, 2, 320, 240);
    framebuffer.sizeBytes = 320 * 240 * 2;
    framebuffer.ramHash = XXH3_64bits(frame->rdram.data() + 0x100000, framebuffer.sizeBytes);
    Prism::updateScreen(state, target, vi, false);
    EXPECT_TRUE(operations.empty());

    frame->setN64Byte(0x100000 + 640 * 3, 0xFF);  // the CPU draws into row 3
    const uint64_t drawnHash = XXH3_64bits(frame->rdram.data() + 0x100000, framebuffer.sizeBytes);
    Prism::ScreenUpdateResult r = Prism::updateScreen(state, target, vi, false);
    EXPECT_TRUE(r.uploaded);
    EXPECT_TRUE(r.presented);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].type, Prism::FramebufferOperation::kWriteChanges);
    EXPECT_EQ(operations[0].address, 0x100000u);
    EXPECT_NE(pool->find(operations[0].tileId), nullptr);
    EXPECT_EQ(framebuffer.ramHash, drawnHash);
    EXPECT_GT(framebuffer.changedBytes, 0u);

    // Unchanged bytes are not uploaded again; an image of another width is not the one shown.
    r = Prism::updateScreen(state, target, vi, false);
    EXPECT_FALSE(r.uploaded);
    EXPECT_TRUE(operations.empty());
    frame->setN64Byte(0x100000, 0x01);
    vi.words[VIRegisters::kWidth] = 640;
    vi.words[VIRegisters::kOrigin] = 0x100500;
    r = Prism::updateScreen(state, target, vi, false);
    EXPECT_FALSE(r.uploaded);
    EXPECT_EQ(presents, 3u);

    // An image reaching past the end of RDRAM is hashed over the bytes RDRAM has: unchanged
    // ones are not uploaded.
    const uint32_t nearEnd = uint32_t(frame->rdram.size()) - 640 * 120;
    Prism::Framebuffer& last = state.framebufferStore.acquire(nearEnd, 2, 320, 240);
    last.sizeBytes = 320 * 240 * 2;
    last.ramHash = XXH3_64bits(frame->rdram.data() + nearEnd, 640 * 120);
    r = Prism::updateScreen(state, target, ntscAt(nearEnd + 640), false);
    EXPECT_FALSE(r.uploaded);
    EXPECT_TRUE(operations.empty());

    // Without a picture kept, the upload alone presents: the VI and the picture are unchanged.
    target.pictureStorage = nullptr;
    Prism::updateScreen(state, target, ntscAt(0x100280), false);
    frame->setN64Byte(0x100000 + 640 * 5, 0x7E);
    r = Prism::updateScreen(state, target, ntscAt(0x100280), false);
    EXPECT_FALSE(r.viChanged);
    EXPECT_FALSE(r.pictureChanged);
    EXPECT_TRUE(r.uploaded);
    EXPECT_TRUE(r.presented);
    r = Prism::updateScreen(state, target, ntscAt(0x100280), false);
    EXPECT_FALSE(r.uploaded);
    EXPECT_FALSE(r.presented);
}

}  // namespace
