// Uploads from RDRAM into scratch images with their changed-pixel counts, the RDRAM change
// check, and write-backs from render targets into RDRAM, on the software Vulkan driver.
#include "prism/common/rdram_access.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/targets/render_target.h"
#include "testkit/call_log_command_list.h"
#include "testkit/scratch_pool.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Prism::CommandWorker;
using Prism::Framebuffer;
using Prism::FramebufferStore;
using Prism::RenderTarget;
using Prism::ScratchTexture;
using rhi::RenderFormat;
namespace RenderTextureFlag = rhi::RenderTextureFlag;

using prism_test::TestScratchPool;

// The N64 byte at `address` of host-word-order RDRAM.
uint8_t& n64Byte(std::vector<uint8_t>& rdram, uint32_t address) { return rdram[address ^ 3]; }

class FramebufferTransfersTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<CommandWorker>(device.get(), "Framebuffer Graphics",
                                                 rhi::RenderCommandListType::DIRECT);
        library = makeLibrary(false, 1);
        pool.device = device.get();
        rdram.assign(Prism::kRDRAMSize, 0);
    }
    void TearDown() override {
        store.reset();
        targets.clear();
        pool.entries.clear();
        msLibrary.reset();
        library.reset();
        worker.reset();
        ShaderLibraryTest::TearDown();
    }

    void begin() { worker->commandList->begin(); }
    void run() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    // A target for an N64 image of width x height pixels, drawn at `scale` (its texture is the
    // scaled size) with `samples` samples.
    RenderTarget* target(uint32_t kind, uint32_t address, uint32_t width, uint32_t height,
                         std::array<float, 2> scale = {1.0f, 1.0f}, uint32_t samples = 1) {
        rhi::RenderMultisampling multisampling;
        multisampling.sampleCount = samples;
        targets.push_back(std::make_unique<RenderTarget>(address, kind, multisampling, false));
        RenderTarget* rt = targets.back().get();
        rt->resolutionScale[0] = scale[0];
        rt->resolutionScale[1] = scale[1];
        uint32_t scaledWidth = 0, scaledHeight = 0;
        int32_t misalignment = 0;
        Prism::computeScaledDimensions(width, height, scale.data(), scaledWidth, scaledHeight, misalignment);
        rt->resize(worker.get(), scaledWidth, scaledHeight);
        return rt;
    }

    // Random N64 bytes over [address, address + count).
    void fillRandom(uint32_t address, uint32_t count, uint32_t seed) {
        std::mt19937 random(seed);
        for (uint32_t i = 0; i < count; i++) {
            n64Byte(rdram, address + i) = uint8_t(random());
        }
    }

    // Uploads the image from RDRAM, draws it into a target and writes it back: RDRAM's
    // bytes of the image must come back unchanged. A target of several samples is drawn and
    // read with the shaders of that sample count.
    void roundTrip(uint32_t address, uint8_t siz, uint8_t fmt, uint32_t width, uint32_t height, uint32_t rowsInRAM,
                   std::array<float, 2> scale = {1.0f, 1.0f}, uint32_t samples = 1) {
        if (samples > 1 && msLibrary == nullptr) {
            msLibrary = makeLibrary(false, samples);
        }
        const Prism::ShaderLibrary* shaders = samples > 1 ? msLibrary.get() : library.get();
        Framebuffer& fb = store->acquire(address, siz, width, height);
        fb.addDitherCounts({0, 0, 0, 1});  // no dither
        const uint32_t kind = fmt == Framebuffer::kDepthFormat ? RenderTarget::kDepthKind : RenderTarget::kColorKind;
        RenderTarget* rt = target(kind, address, width, height, scale, samples);
        const uint32_t count = std::min(Prism::imageByteCount(width, height, siz), Prism::kRDRAMSize - address);
        fillRandom(address, count, address);
        const std::vector<uint8_t> before(rdram.begin() + address, rdram.begin() + address + count);
        begin();
        ScratchTexture* scratch = pool.get(worker.get(), kind == RenderTarget::kDepthKind, width, height, false);
        // Every pixel that has bits in RDRAM: two per byte for 4-bit images.
        const uint32_t pixelsWithBytes = siz == 0 ? 2 * Prism::imageByteCount(width, height, 0) : width * height;
        EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, height, fmt, true, shaders), pixelsWithBytes);
        rt->copyFromTexture(worker.get(), scratch, width, height, 0, shaders);
        fb.writeBack(worker.get(), rt, width, 0, height, fmt, 7, shaders);
        run();
        std::fill(rdram.begin() + address, rdram.begin() + address + count, 0);
        fb.copyRowsToRAM(rdram.data(), width, 0, height);
        const std::vector<uint8_t> after(rdram.begin() + address, rdram.begin() + address + count);
        EXPECT_EQ(after, before) << "siz " << int(siz) << " fmt " << int(fmt) << " scale " << scale[0] << " x "
                                 << scale[1] << ", " << samples << " samples";
        EXPECT_EQ(count, rowsInRAM * fb.rowBytes(width));
    }

    std::unique_ptr<CommandWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::ShaderLibrary> msLibrary;
    TestScratchPool pool;
    std::vector<std::unique_ptr<RenderTarget>> targets;
    std::unique_ptr<FramebufferStore> store = std::make_unique<FramebufferStore>();
    std::vector<uint8_t> rdram;
};

TEST_F(FramebufferTransfersTest, ImagesRoundTripThroughTheirTargets) {
    roundTrip(0x100000, 3, 0, 40, 20, 20);                     // RGBA 32-bit
    roundTrip(0x200000, 2, 0, 36, 18, 18);                     // RGBA 16-bit, dither off
    roundTrip(0x300000, 2, Framebuffer::kDepthFormat, 24, 9, 9);  // depth words
    // Depth words through a 4-sample target: read back from its first sample.
    roundTrip(0x310000, 2, Framebuffer::kDepthFormat, 24, 9, 9, {1.0f, 1.0f}, 4);
    // 10 rows of 64 16-bit pixels, only 4 of them inside RDRAM: the rest is cut.
    roundTrip(Prism::kRDRAMSize - 4 * 128, 2, 0, 64, 10, 4);
}

// Targets drawn at a resolution scale: the image drawn in from RDRAM comes back unchanged,
// also where the horizontal and vertical scales differ and the picture sits centred.
TEST_F(FramebufferTransfersTest, ImagesRoundTripThroughScaledTargets) {
    roundTrip(0x100000, 3, 0, 40, 20, 20, {2.0f, 2.0f});
    roundTrip(0x110000, 2, 0, 36, 18, 18, {2.0f, 2.0f});
    roundTrip(0x120000, 2, 0, 36, 18, 18, {3.0f, 3.0f});
    roundTrip(0x130000, 2, Framebuffer::kDepthFormat, 24, 9, 9, {2.0f, 2.0f});
    roundTrip(0x140000, 2, Framebuffer::kDepthFormat, 24, 9, 9, {3.0f, 3.0f});
    roundTrip(0x148000, 2, Framebuffer::kDepthFormat, 24, 9, 9, {3.0f, 2.0f}, 4);
    roundTrip(0x150000, 0, 4, 13, 5, 5, {3.0f, 3.0f});        // 4-bit intensity, odd width
    roundTrip(0x160000, 3, 0, 40, 20, 20, {8.0f / 3.0f, 2.0f});  // wider than the game's picture
    roundTrip(0x170000, 3, 0, 40, 20, 20, {2.0f, 3.0f});         // narrower
}

// A target at scale 2 or 3 whose every N64 pixel is a square of texels of one colour,
// written straight into its texture: each pixel of RDRAM gets its square's colour.
TEST_F(FramebufferTransfersTest, ScaledTargetsWriteBackOnePixelPerSquare) {
    struct Case {
        uint32_t scale;
        uint8_t siz;
        uint32_t width, height;
    } cases[] = {{2, 3, 12, 7}, {3, 3, 9, 5}, {2, 2, 10, 6}, {3, 2, 7, 4}};
    uint32_t address = 0x200000;
    for (const Case& test : cases) {
        const uint32_t k = test.scale;
        Framebuffer& fb = store->acquire(address, test.siz, test.width, test.height);
        fb.addDitherCounts({0, 0, 0, 1});
        RenderTarget* rt = target(RenderTarget::kColorKind, address, test.width, test.height,
                                  {float(k), float(k)});
        ASSERT_EQ(rt->width, test.width * k);
        ASSERT_EQ(rt->height, test.height * k);

        // Pixel colours RGBA8; for 16-bit images each channel a 5-bit value in the top bits
        // (alpha 0 or 255), so that it survives the reduction exactly.
        std::mt19937 random(address);
        std::vector<std::array<uint8_t, 4>> pixels(test.width * test.height);
        for (auto& pixel : pixels) {
            for (uint32_t c = 0; c < 4; c++) {
                pixel[c] = uint8_t(random());
            }
            if (test.siz == 2) {
                pixel = {uint8_t(pixel[0] & 0xF8), uint8_t(pixel[1] & 0xF8), uint8_t(pixel[2] & 0xF8),
                         uint8_t((pixel[3] & 1) ? 255 : 0)};
            }
        }
        std::vector<std::array<uint8_t, 4>> texels(rt->width * rt->height);
        for (uint32_t y = 0; y < rt->height; y++) {
            for (uint32_t x = 0; x < rt->width; x++) {
                texels[y * rt->width + x] = pixels[(y / k) * test.width + x / k];
            }
        }
        auto upload = uploadBuffer(texels.data(), texels.size() * 4);
        begin();
        rhi::RenderCommandList* list = worker->commandList.get();
        rhi::RenderTextureBarrier toCopy[] = {{rt->texture.get(), rhi::RenderTextureLayout::COPY_DEST}};
        list->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
        list->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(rt->texture.get()),
                                rhi::RenderTextureCopyLocation::PlacedFootprint(
                                    upload.get(), RenderFormat::R8G8B8A8_UNORM, rt->width, rt->height, 1, rt->width));
        fb.writeBack(worker.get(), rt, test.width, 0, test.height, 0, 0, library.get());
        run();
        fb.copyRowsToRAM(rdram.data(), test.width, 0, test.height);

        std::vector<uint8_t> expected;
        for (const auto& p : pixels) {
            if (test.siz == 3) {
                expected.insert(expected.end(), p.begin(), p.end());
            } else {
                const uint16_t word =
                    uint16_t((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] != 0 ? 1 : 0));
                expected.push_back(uint8_t(word >> 8));
                expected.push_back(uint8_t(word));
            }
        }
        std::vector<uint8_t> written;
        for (uint32_t i = 0; i < expected.size(); i++) {
            written.push_back(n64Byte(rdram, address + i));
        }
        EXPECT_EQ(written, expected) << "scale " << k << " siz " << int(test.siz);
        address += 0x10000;
    }
}

// Odd images at RDRAM's end: the rows inside move, nothing is read or written past it (the
// address sanitizer run checks the latter), and the bytes before the image stay.
TEST_F(FramebufferTransfersTest, ImagesAtRDRAMsEndAreCut) {
    struct Case {
        uint32_t fromEnd;
        uint8_t siz;
        uint32_t width, height;
    } cases[] = {{3, 0, 5, 3}, {6, 1, 7, 2}, {10, 2, 3, 4}, {20, 3, 3, 3}};
    for (const Case& test : cases) {
        const uint32_t address = Prism::kRDRAMSize - test.fromEnd;
        Framebuffer& fb = store->acquire(address, test.siz, test.width, test.height);
        RenderTarget* rt = target(RenderTarget::kColorKind, address, test.width, test.height);
        fillRandom(address - 8, test.fromEnd + 8, address);
        auto bytesBefore = [&] {
            std::vector<uint8_t> bytes;
            for (uint32_t a = address - 8; a < address; a++) {
                bytes.push_back(n64Byte(rdram, a));
            }
            return bytes;
        };
        const std::vector<uint8_t> before = bytesBefore();
        begin();
        ScratchTexture* scratch = pool.get(worker.get(), false, test.width, test.height, false);
        fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, test.height, 4, true, library.get());
        rt->copyFromTexture(worker.get(), scratch, test.width, test.height, 0, library.get());
        fb.writeBack(worker.get(), rt, test.width, 0, test.height, 4, 0, library.get());
        run();
        fb.copyRowsToRAM(rdram.data(), test.width, 0, test.height);
        EXPECT_EQ(bytesBefore(), before) << test.fromEnd;
    }
}

// An upload at RDRAM's end reads whole host words: a tail whose word runs past the end
// uploads as zeroes (the bytes beyond are never read), a tail that ends on it is read.
TEST_F(FramebufferTransfersTest, TailsAtRDRAMsEndReadOnlyWholeWordsInside) {
    struct Case {
        uint32_t fromEnd;
        std::vector<uint8_t> expected;  // the uploaded bytes of a 4 x 1 16-bit image
    } cases[] = {
        // From RDRAM's end - 6: four bytes of whole words, the last two are cut.
        {6, {0x13, 0x12, 0x11, 0x10, 0, 0, 0, 0}},
        // From RDRAM's end - 5: the fifth byte's word runs past the end.
        {5, {0x13, 0x12, 0x11, 0x10, 0, 0, 0, 0}},
        // From RDRAM's end - 8: both words lie inside.
        {8, {0x13, 0x12, 0x11, 0x10, 0x17, 0x16, 0x15, 0x14}},
    };
    // RDRAM and, past its end, bytes that must not be uploaded.
    std::vector<uint8_t> memory(Prism::kRDRAMSize + 8, 0xAB);
    for (const Case& test : cases) {
        const uint32_t address = Prism::kRDRAMSize - test.fromEnd;
        for (uint32_t i = 0; i < test.fromEnd; i++) {
            memory[address + i] = uint8_t(0x10 + i);
        }
        Framebuffer& fb = store->acquire(address, 2, 4, 1);
        begin();
        ScratchTexture* scratch = pool.get(worker.get(), false, 4, 1, false);
        fb.uploadRAM(worker.get(), scratch, memory.data(), 0, 1, 0, true, library.get());
        run();
        ASSERT_GE(fb.uploadBytes.size(), 8u);
        EXPECT_EQ(std::vector<uint8_t>(fb.uploadBytes.begin(), fb.uploadBytes.begin() + 8), test.expected)
            << test.fromEnd;
    }
    // A 4 x 2 image ending 4 bytes past RDRAM: its first row is read whole, then its second row
    // has its cut half zeroed, not left from the row before.
    const uint32_t address = Prism::kRDRAMSize - 12;
    for (uint32_t i = 0; i < 12; i++) {
        memory[address + i] = uint8_t(0x20 + i);
    }
    Framebuffer& fb = store->acquire(address, 2, 4, 2);
    for (const auto& [row, expected] :
         {std::pair{0u, std::vector<uint8_t>{0x23, 0x22, 0x21, 0x20, 0x27, 0x26, 0x25, 0x24}},
          std::pair{1u, std::vector<uint8_t>{0x2B, 0x2A, 0x29, 0x28, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(row);
        begin();
        ScratchTexture* scratch = pool.get(worker.get(), false, 4, 2, false);
        fb.uploadRAM(worker.get(), scratch, memory.data(), row, 1, 0, true, library.get());
        run();
        ASSERT_GE(fb.uploadBytes.size(), 8u);
        EXPECT_EQ(std::vector<uint8_t>(fb.uploadBytes.begin(), fb.uploadBytes.begin() + 8), expected);
    }
    // A 3 x 1 image whose tail word ends at RDRAM's last byte reads its tail through that word.
    const uint32_t narrowAddress = Prism::kRDRAMSize - 8;
    for (uint32_t i = 0; i < 8; i++) {
        memory[narrowAddress + i] = uint8_t(0x30 + i);
    }
    Framebuffer& narrow = store->acquire(narrowAddress, 2, 3, 1);
    begin();
    ScratchTexture* scratch = pool.get(worker.get(), false, 3, 1, false);
    narrow.uploadRAM(worker.get(), scratch, memory.data(), 0, 1, 0, true, library.get());
    run();
    ASSERT_GE(narrow.uploadBytes.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(narrow.uploadBytes.begin(), narrow.uploadBytes.begin() + 6),
              (std::vector<uint8_t>{0x33, 0x32, 0x31, 0x30, 0x37, 0x36}));
}

// A full-mode upload's buffer barriers: the pool buffer for the copy's write, then for the
// read pass's reads, with the changed-pixel counter for writing.
TEST_F(FramebufferTransfersTest, AFullUploadBarriersItsBuffersForEachStep) {
    auto log = std::make_unique<prism_test::CallLogCommandList>();
    prism_test::CallLogCommandList* calls = log.get();
    CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
    logged.commandList = std::move(log);
    Framebuffer& fb = store->acquire(0x100000, 2, 8, 2);
    ScratchTexture* scratch = pool.get(worker.get(), false, 8, 2, false);
    EXPECT_EQ(fb.uploadRAM(&logged, scratch, rdram.data(), 0, 2, 0, true, library.get()), 16u);
    namespace Stage = rhi::RenderBarrierStage;
    namespace Access = rhi::RenderBufferAccess;
    EXPECT_EQ(calls->barrierStages, (std::vector<uint32_t>{Stage::COPY, Stage::COMPUTE, Stage::COMPUTE,
                                                           Stage::GRAPHICS | Stage::COMPUTE | Stage::COPY}));
    EXPECT_EQ(calls->barrierBufferCounts, (std::vector<uint32_t>{1, 1, 1, 0}));
    ASSERT_EQ(calls->bufferBarriers.size(), 3u);
    const rhi::RenderBuffer* poolBuffer = fb.uploader.uploads[0].buffer.get();
    EXPECT_EQ(calls->bufferBarriers[0].buffer, poolBuffer);
    EXPECT_EQ(calls->bufferBarriers[0].access, uint32_t(Access::WRITE));
    EXPECT_EQ(calls->bufferBarriers[1].buffer, poolBuffer);
    EXPECT_EQ(calls->bufferBarriers[1].access, uint32_t(Access::READ));
    EXPECT_EQ(calls->bufferBarriers[2].buffer, fb.uploader.countBuffer.get());
    EXPECT_NE(calls->bufferBarriers[2].access & Access::WRITE, 0u);
}

// A 4-bit intensity image 7 pixels wide holds 3 bytes a row; its last pixel has none. The
// upload draws the 6 paired pixels of each row from that row's bytes and leaves the target's
// texel under the last one, though the next row's first byte (or, past the last row, stale
// bytes of a reused upload buffer) is there to be misread; the paired pixels round-trip.
TEST_F(FramebufferTransfersTest, OddWidth4BitRowsDecodeOnlyTheirOwnBytes) {
    constexpr uint32_t kWidth = 7, kHeight = 4, kRowBytes = 3, kBytes = kHeight * kRowBytes;
    const uint32_t address = 0x180000;
    Framebuffer& fb = store->acquire(address, 0, kWidth, kHeight);
    fb.addDitherCounts({0, 0, 0, 1});
    // The image and four more rows after it; every row starts with a bright high nibble.
    fillRandom(address, 2 * kBytes, 31);
    for (uint32_t row = 0; row < 2 * kHeight; row++) {
        n64Byte(rdram, address + row * kRowBytes) |= 0xF0;
    }
    const std::vector<uint8_t> before(rdram.begin() + address, rdram.begin() + address + 2 * kBytes);

    // The target starts out a colour no intensity decodes to.
    RenderTarget* rt = target(RenderTarget::kColorKind, address, kWidth, kHeight);
    const std::array<uint8_t, 4> marker = {10, 200, 30, 77};
    const std::vector<std::array<uint8_t, 4>> fill(kWidth * kHeight, marker);
    auto fillUpload = uploadBuffer(fill.data(), fill.size() * 4);
    // Pixel x of row y: its nibble scaled to 8 bits in every channel, the marker for x = 6.
    std::vector<std::array<uint8_t, 4>> expected(kWidth * kHeight, marker);
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x + 1 < kWidth; x++) {
            const uint8_t byte = n64Byte(rdram, address + y * kRowBytes + x / 2);
            const uint8_t i = uint8_t(((x % 2 == 0) ? byte >> 4 : byte & 0xF) * 17);
            expected[y * kWidth + x] = {i, i, i, i};
        }
    }
    auto unpairedMasks = [&](ScratchTexture* scratch) {
        const std::vector<uint8_t> mask =
            readTexture<uint8_t>(scratch->byteTexture.get(), kWidth, kHeight, RenderFormat::R8_UINT);
        std::vector<uint8_t> last;
        for (uint32_t y = 0; y < kHeight; y++) {
            last.push_back(mask[y * kWidth + kWidth - 1]);
        }
        return last;
    };
    const std::vector<uint8_t> noMasks(kHeight, 0);

    // A fresh uploader: the image's bytes fill its upload buffer to the very end.
    begin();
    rhi::RenderTextureBarrier toCopy[] = {{rt->texture.get(), rhi::RenderTextureLayout::COPY_DEST}};
    worker->commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
    worker->commandList->copyTextureRegion(
        rhi::RenderTextureCopyLocation::Subresource(rt->texture.get()),
        rhi::RenderTextureCopyLocation::PlacedFootprint(fillUpload.get(), RenderFormat::R8G8B8A8_UNORM, kWidth,
                                                        kHeight, 1, kWidth));
    ScratchTexture* scratch = pool.get(worker.get(), false, kWidth, kHeight, false);
    EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, kHeight, 4, true, library.get()), 24u);
    ASSERT_EQ(fb.uploader.uploads[0].bufferSize, kBytes);
    rt->copyFromTexture(worker.get(), scratch, kWidth, kHeight, 0, library.get());
    run();
    EXPECT_EQ(unpairedMasks(scratch), noMasks);
    EXPECT_EQ((readTexture<std::array<uint8_t, 4>>(rt->texture.get(), kWidth, kHeight, RenderFormat::R8G8B8A8_UNORM)),
              expected);

    // A new first byte of row 2 changes one pixel of row 2, none of row 1.
    n64Byte(rdram, address + 2 * kRowBytes) ^= 0x70;
    begin();
    ScratchTexture* compared = pool.get(worker.get(), false, kWidth, kHeight, false);
    EXPECT_EQ(fb.uploadRAM(worker.get(), compared, rdram.data(), 0, kHeight, 4, false, library.get()), 1u);
    run();
    EXPECT_EQ(unpairedMasks(compared), noMasks);
    n64Byte(rdram, address + 2 * kRowBytes) ^= 0x70;

    // Write-back: the image's bytes come back as they were, the rows after it untouched.
    begin();
    fb.writeBack(worker.get(), rt, kWidth, 0, kHeight, 4, 0, library.get());
    run();
    std::fill(rdram.begin() + address, rdram.begin() + address + kBytes, 0);
    fb.copyRowsToRAM(rdram.data(), kWidth, 0, kHeight);
    EXPECT_EQ(std::vector<uint8_t>(rdram.begin() + address, rdram.begin() + address + 2 * kBytes), before);

    // Rows 1 and 2 alone (N64 bytes 3 to 8) come back; the bytes around them stay.
    begin();
    fb.writeBack(worker.get(), rt, kWidth, 1, 3, 4, 0, library.get());
    run();
    std::fill(rdram.begin() + address, rdram.begin() + address + 2 * kBytes, 0xA5);
    fb.copyRowsToRAM(rdram.data(), kWidth, 1, 3);
    for (uint32_t i = 0; i < 2 * kBytes; i++) {
        const uint32_t n64 = i ^ 3;
        EXPECT_EQ(rdram[address + i], n64 >= kRowBytes && n64 < 3 * kRowBytes ? before[i] : 0xA5) << n64;
    }
    std::copy(before.begin(), before.end(), rdram.begin() + address);

    // Two uploads of all eight rows leave, after the pool's reset, a buffer of 24 bytes next
    // in line: the image's upload fills its first half, the stale rows 4-7 follow.
    fb.uploader.resetPool();
    begin();
    for (uint32_t i = 0; i < 2; i++) {
        fb.uploadRAM(worker.get(), pool.get(worker.get(), false, kWidth, 2 * kHeight, false), rdram.data(), 0,
                     2 * kHeight, 4, true, library.get());
    }
    run();
    fb.uploader.resetPool();
    ASSERT_EQ(fb.uploader.uploadsUsed, 1u);
    ASSERT_EQ(fb.uploader.uploads[1].bufferSize, 2 * kBytes);
    begin();
    ScratchTexture* reused = pool.get(worker.get(), false, kWidth, kHeight, false);
    EXPECT_EQ(fb.uploadRAM(worker.get(), reused, rdram.data(), 0, kHeight, 4, true, library.get()), 24u);
    rt->copyFromTexture(worker.get(), reused, kWidth, kHeight, 0, library.get());
    run();
    EXPECT_EQ(unpairedMasks(reused), noMasks);
    EXPECT_EQ((readTexture<std::array<uint8_t, 4>>(rt->texture.get(), kWidth, kHeight, RenderFormat::R8G8B8A8_UNORM)),
              expected);
}

TEST_F(FramebufferTransfersTest, CompareUploadsCountChangedPixels) {
    Framebuffer& fb = store->acquire(0x100000, 2, 320, 240);
    fillRandom(0x100000, 153600, 5);
    begin();
    ScratchTexture* scratch = pool.get(worker.get(), false, 320, 240, false);
    // Nothing to compare with yet: full mode.
    EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 240, 0, false, library.get()), 76800u);
    run();
    fb.uploader.resetPool();
    EXPECT_EQ(fb.uploader.uploadsUsed, 1u);

    begin();
    EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 240, 0, false, library.get()), 0u);
    // Five pixels change: one byte of each of three, both bytes of two.
    const uint32_t changed[] = {0, 639 * 2, 1000 * 2 + 1, 76799 * 2, 5000 * 2};
    for (uint32_t offset : changed) {
        n64Byte(rdram, 0x100000 + offset) ^= 0x5A;
    }
    n64Byte(rdram, 0x100000 + 5000 * 2 + 1) ^= 0x01;
    EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 240, 0, false, library.get()), 5u);
    run();
    // Only the changed pixels are marked in the scratch image's mask.
    const std::vector<uint8_t> mask = readTexture<uint8_t>(scratch->byteTexture.get(), 320, 240, RenderFormat::R8_UINT);
    uint32_t marked = 0;
    for (uint8_t m : mask) {
        marked += m != 0;
    }
    EXPECT_EQ(marked, 5u);
    EXPECT_NE(mask[639], 0);
    EXPECT_NE(mask[76799], 0);
}

// One framebuffer whose pixel size changes between uploads of the same 64 bytes: each
// compare reads the previous upload's bytes as pixels of the new size, through a view made
// for that size (the entry's own when it matches, else a second one, made again when the
// size moves on), so only the pixel whose byte was flipped counts.
TEST_F(FramebufferTransfersTest, ComparesReadThePreviousBytesAtTheNewPixelSize) {
    const uint32_t address = 0x1C0000;
    fillRandom(address, 64, 41);
    struct Step {
        uint8_t siz;
        uint32_t width;
        uint32_t flipped;  // N64 byte whose low nibble changes before the upload
        bool resetFirst;
    } steps[] = {{0, 32, 9, false}, {3, 4, 30, false}, {1, 16, 45, true}, {2, 8, 60, false}};
    Framebuffer* fb = &store->acquire(address, 2, 8, 4);
    begin();
    EXPECT_EQ(fb->uploadRAM(worker.get(), pool.get(worker.get(), false, 8, 4, false), rdram.data(), 0, 4, 0, true,
                            library.get()),
              32u);
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.siz));
        if (step.resetFirst) {
            run();
            fb->uploader.resetPool();
            begin();
        }
        fb = &store->acquire(address, step.siz, step.width, 4);
        n64Byte(rdram, address + step.flipped) ^= 0x0F;
        ScratchTexture* scratch = pool.get(worker.get(), false, step.width, 4, false);
        const uint8_t fmt = step.siz < 2 ? 4 : 0;  // intensity below 16 bits, RGBA above
        EXPECT_EQ(fb->uploadRAM(worker.get(), scratch, rdram.data(), 0, 4, fmt, false, library.get()), 1u);
    }
    run();
}

// A write-back into a fresh uploader leaves an entry with no upload of its own: a compare
// after it reads the written-back bytes through a view made for the pixel size. Every size,
// 4-bit first, whose sizes match the entry's unset ones.
TEST_F(FramebufferTransfersTest, AfterAWriteBackTheCompareReadsTheWrittenBytes) {
    const uint32_t source = 0x1D0000;
    for (const uint8_t siz : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(siz));
        const uint32_t width = 64 >> siz, height = 2, bytes = 64;
        const uint32_t address = source + 0x1000 * (siz + 1);
        const uint8_t fmt = siz < 2 ? 4 : 0;
        Framebuffer& drawn = store->acquire(source + 0x100 * siz, siz, width, height);
        drawn.addDitherCounts({0, 0, 0, 1});
        fillRandom(source + 0x100 * siz, bytes, 50 + siz);
        RenderTarget* rt = target(RenderTarget::kColorKind, source + 0x100 * siz, width, height);
        begin();
        ScratchTexture* scratch = pool.get(worker.get(), false, width, height, false);
        drawn.uploadRAM(worker.get(), scratch, rdram.data(), 0, height, fmt, true, library.get());
        rt->copyFromTexture(worker.get(), scratch, width, height, 0, library.get());
        run();
        // The same bytes at a second framebuffer, one of its pixels changed.
        for (uint32_t i = 0; i < bytes; i++) {
            n64Byte(rdram, address + i) = n64Byte(rdram, source + 0x100 * siz + i);
        }
        n64Byte(rdram, address + 37) ^= 0x0F;
        Framebuffer& fb = store->acquire(address, siz, width, height);
        fb.addDitherCounts({0, 0, 0, 1});
        begin();
        fb.writeBack(worker.get(), rt, width, 0, height, fmt, 0, library.get());
        ASSERT_EQ(fb.uploader.uploadsUsed, 1u);
        EXPECT_EQ(fb.uploadRAM(worker.get(), pool.get(worker.get(), false, width, height, false), rdram.data(), 0,
                               height, fmt, false, library.get()),
                  1u);
        run();
    }
}

// The read and write passes cover the image in groups of 8 x 8 pixels: a size one past a
// multiple of 8 takes one more group, the rows of a write-back counted from its first row.
TEST_F(FramebufferTransfersTest, TransfersDispatchOneGroupPerEightByEightPixels) {
    struct Case {
        uint32_t width, rowStart, rowEnd;
        uint32_t groupsX, groupsY;
    } cases[] = {{17, 0, 8, 3, 1}, {16, 3, 12, 2, 2}};
    uint32_t address = 0x1E0000;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.width);
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        const uint32_t rows = test.rowEnd - test.rowStart;
        Framebuffer& fb = store->acquire(address, 2, test.width, test.rowEnd);
        ScratchTexture* scratch = pool.get(worker.get(), false, test.width, rows, false);
        fb.uploadRAM(&logged, scratch, rdram.data(), test.rowStart, rows, 0, true, library.get());
        RenderTarget* rt = target(RenderTarget::kColorKind, address, test.width, test.rowEnd);
        fb.writeBack(&logged, rt, test.width, test.rowStart, test.rowEnd, 0, 0, library.get());
        ASSERT_EQ(calls->dispatches.size(), 2u);
        for (const auto& dispatch : calls->dispatches) {
            EXPECT_EQ(dispatch.x, test.groupsX);
            EXPECT_EQ(dispatch.y, test.groupsY);
            EXPECT_EQ(dispatch.z, 1u);
        }
        address += 0x10000;
    }
}

// Write-backs at 32 and then 16 bits a pixel through the same pool entry: the second one
// writes 16-bit words through a view made for them, not the 32-bit view of the first.
TEST_F(FramebufferTransfersTest, AWriteBackAtANewPixelSizeWritesItsOwnWords) {
    const uint32_t address = 0x1F0000, width = 8, height = 4;
    RenderTarget* rt = target(RenderTarget::kColorKind, address, width, height);
    // Channels whose low three bits are clear and alpha 0 or 255, exact at both sizes.
    std::vector<std::array<uint8_t, 4>> pixels(width * height);
    std::mt19937 random(77);
    for (auto& pixel : pixels) {
        pixel = {uint8_t(random() & 0xF8), uint8_t(random() & 0xF8), uint8_t(random() & 0xF8),
                 uint8_t((random() & 1) ? 255 : 0)};
    }
    auto upload = uploadBuffer(pixels.data(), pixels.size() * 4);
    begin();
    rhi::RenderTextureBarrier toCopy[] = {{rt->texture.get(), rhi::RenderTextureLayout::COPY_DEST}};
    worker->commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
    worker->commandList->copyTextureRegion(
        rhi::RenderTextureCopyLocation::Subresource(rt->texture.get()),
        rhi::RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, width, height, 1,
                                                        width));
    run();
    auto written = [&](uint32_t count) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < count; i++) {
            bytes.push_back(n64Byte(rdram, address + i));
        }
        return bytes;
    };
    std::vector<uint8_t> rgba32, rgba16;
    for (const auto& p : pixels) {
        rgba32.insert(rgba32.end(), p.begin(), p.end());
        const uint16_t word = uint16_t((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1 | (p[3] != 0 ? 1 : 0));
        rgba16.push_back(uint8_t(word >> 8));
        rgba16.push_back(uint8_t(word));
    }
    for (const auto& [siz, expected] : {std::pair{uint8_t(3), rgba32}, std::pair{uint8_t(2), rgba16}}) {
        SCOPED_TRACE(int(siz));
        Framebuffer& fb = store->acquire(address, siz, width, height);
        fb.addDitherCounts({0, 0, 0, 1});
        begin();
        fb.writeBack(worker.get(), rt, width, 0, height, 0, 0, library.get());
        run();
        EXPECT_EQ(fb.uploader.uploadsUsed, 1u);
        std::fill(rdram.begin() + address, rdram.begin() + address + 128, 0);
        fb.copyRowsToRAM(rdram.data(), width, 0, height);
        EXPECT_EQ(written(uint32_t(expected.size())), expected);
    }
}

TEST_F(FramebufferTransfersTest, ResetPoolCarriesTheNewestUploadToTheFront) {
    Framebuffer& fb = store->acquire(0x100000, 3, 16, 8);
    begin();
    ScratchTexture* scratch = pool.get(worker.get(), false, 16, 8, false);
    for (uint32_t seed = 1; seed <= 3; seed++) {
        fillRandom(0x100000, 512, seed);
        fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 8, 0, false, library.get());
    }
    run();
    EXPECT_EQ(fb.uploader.uploadsUsed, 3u);
    const rhi::RenderBuffer* newest = fb.uploader.uploads[2].buffer.get();
    fb.uploader.resetPool();
    EXPECT_EQ(fb.uploader.uploadsUsed, 1u);
    EXPECT_EQ(fb.uploader.uploads[0].buffer.get(), newest);
    // The next frame compares against the newest bytes (seed 3), not the first frame's.
    begin();
    EXPECT_EQ(fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 8, 0, false, library.get()), 0u);
    // Twice the rows: the previous buffer holds too few to compare with, so all count.
    ScratchTexture* taller = pool.get(worker.get(), false, 16, 16, false);
    EXPECT_EQ(fb.uploadRAM(worker.get(), taller, rdram.data(), 0, 16, 0, false, library.get()), 256u);
    run();
}

TEST_F(FramebufferTransfersTest, SnapshotRowsUploadByPairAndRow) {
    // A 16 x 8 16-bit image; the snapshot holds rows 4-7 under pair 2.
    const uint32_t address = 0x120000;
    Framebuffer& fb = store->acquire(address, 2, 16, 8);
    fillRandom(address, 256, 21);
    Prism::RDRAMSnapshot snapshot;
    snapshot.append(2, address + 4 * 32, rdram.data() + address + 4 * 32, 128);
    fillRandom(address, 256, 22);  // RDRAM moves on; the snapshot keeps the old rows

    begin();
    EXPECT_EQ(fb.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind, 0, 1, 4, 4,
                                       library.get()),
              nullptr);
    EXPECT_EQ(fb.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind, 0, 3, 0, 4,
                                       library.get()),
              nullptr);
    ScratchTexture* scratch = fb.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind, 0, 3,
                                                       4, 4, library.get());
    run();
    ASSERT_NE(scratch, nullptr);
    const std::vector<std::array<uint8_t, 4>> texels =
        readTexture<std::array<uint8_t, 4>>(scratch->texture.get(), 16, 4, RenderFormat::R8G8B8A8_UNORM);
    const uint8_t* rows = snapshot.dataOf(snapshot.entries[0]);
    for (uint32_t p = 0; p < 64; p++) {
        // RGBA5551 word of pixel p from the snapshot's host-order bytes.
        const uint16_t word = uint16_t((rows[(2 * p) ^ 3] << 8) | rows[(2 * p + 1) ^ 3]);
        auto channel = [](uint32_t q) { return uint8_t(std::lround(q * 255.0 / 31.0)); };
        const std::array<uint8_t, 4> expected = {channel((word >> 11) & 31), channel((word >> 6) & 31),
                                                 channel((word >> 1) & 31), uint8_t((word & 1) ? 255 : 0)};
        ASSERT_EQ(texels[p], expected) << p;
    }
}

// The smallest image, one 16-bit pixel, gives a texture of its one pixel.
TEST_F(FramebufferTransfersTest, SnapshotOfOnePixelGivesATexture) {
    const uint32_t address = 0x120000;
    fillRandom(address, 16, 23);
    Prism::RDRAMSnapshot snapshot;
    snapshot.append(1, address, rdram.data() + address, 4);
    Framebuffer& tiny = store->acquire(address, 2, 1, 1);
    begin();
    EXPECT_NE(tiny.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind, 0, 1, 0, 1,
                                         library.get()),
              nullptr);
    run();
}

// A snapshot entry shorter than the rows: its whole words are uploaded, a tail of one to
// three bytes (whose word would reach into the next entry's bytes) and the rest of the rows
// are zero; every upload is a full one, so the same rows upload again.
TEST_F(FramebufferTransfersTest, SnapshotRowsTakeTheEntrysWholeWordsOnly) {
    const uint32_t address = 0x120000;
    Framebuffer& fb = store->acquire(address, 2, 16, 4);  // 128 bytes
    for (const uint32_t length : {5u, 6u, 7u, 8u, 127u, 128u, 200u}) {
        SCOPED_TRACE(length);
        fillRandom(address, 256, length);
        Prism::RDRAMSnapshot snapshot;
        snapshot.append(1, address, rdram.data() + address, length);
        const std::vector<uint8_t> next(256, 0xEE);
        snapshot.append(1, address + 0x10000, next.data(), uint32_t(next.size()));
        const uint8_t* words = snapshot.dataOf(snapshot.entries[0]);
        const uint32_t kept = std::min(length, 128u) & ~3u;
        for (int pass = 0; pass < 2; pass++) {
            begin();
            ScratchTexture* scratch = fb.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind,
                                                               0, 1, 0, 4, library.get());
            run();
            EXPECT_NE(scratch, nullptr) << pass;
            ASSERT_GE(fb.uploadBytes.size(), 128u);
            for (uint32_t i = 0; i < 128; i++) {
                const uint8_t expected = i < kept ? words[i ^ 3] : 0;
                ASSERT_EQ(fb.uploadBytes[i], expected) << i << " pass " << pass;
            }
        }
    }
}

// A 3 x 1 16-bit image (6 bytes) ends inside a word: its tail is uploaded only when the
// entry holds that whole word (8 bytes), not when the entry ends inside it.
TEST_F(FramebufferTransfersTest, SnapshotTailIsKeptWhenTheEntryHoldsItsWord) {
    const uint32_t address = 0x130000;
    Framebuffer& fb = store->acquire(address, 2, 3, 1);
    for (const auto& [length, kept] : {std::pair{6u, 4u}, std::pair{7u, 4u}, std::pair{8u, 6u}}) {
        SCOPED_TRACE(length);
        fillRandom(address, 16, length + 40);
        Prism::RDRAMSnapshot snapshot;
        snapshot.append(1, address, rdram.data() + address, length);
        const uint8_t* words = snapshot.dataOf(snapshot.entries[0]);
        begin();
        ScratchTexture* scratch = fb.copySnapshotToTexture(worker.get(), snapshot, pool, RenderTarget::kColorKind, 0,
                                                           1, 0, 1, library.get());
        run();
        EXPECT_NE(scratch, nullptr);
        ASSERT_GE(fb.uploadBytes.size(), 6u);
        for (uint32_t i = 0; i < 6; i++) {
            EXPECT_EQ(fb.uploadBytes[i], i < kept ? words[i ^ 3] : 0) << i;
        }
    }
}

TEST_F(FramebufferTransfersTest, ChangeCheckDiscardsAtAQuarterOfTheBytes) {
    // 320 x 240 16-bit: 153600 bytes, discarded from 38400 changed bytes on.
    struct Case {
        uint32_t changedBefore;
        uint32_t changedPixels;
        bool discarded;
    } cases[] = {{0, 19200, true}, {0, 19199, false}, {1, 19199, false}, {2, 19199, true}};
    uint32_t address = 0x100000;
    for (const Case& test : cases) {
        Framebuffer& fb = store->acquire(address, 2, 320, 240);
        fb.sizeBytes = 153600;
        fb.changedBytes = 0;
        begin();
        ScratchTexture* first = pool.get(worker.get(), false, 320, 240, false);
        fb.uploadRAM(worker.get(), first, rdram.data(), 0, 240, 0, true, library.get());
        for (uint32_t p = 0; p < test.changedPixels; p++) {
            n64Byte(rdram, address + p * 2 + 1) = 0x77;
        }
        fb.changedBytes = test.changedBefore;
        std::vector<Prism::FramebufferOperation> operations;
        std::vector<uint32_t> discards;
        Framebuffer* list[] = {&fb};
        store->checkRAMChanges(worker.get(), list, 1, pool, rdram.data(), true, operations, discards, library.get());
        run();
        EXPECT_EQ(fb.changedBytes, test.changedBefore + test.changedPixels * 2);
        if (test.discarded) {
            EXPECT_EQ(discards, std::vector<uint32_t>{address});
            EXPECT_TRUE(operations.empty());
        } else {
            EXPECT_TRUE(discards.empty());
            ASSERT_EQ(operations.size(), 1u);
            EXPECT_EQ(operations[0].type, Prism::FramebufferOperation::kWriteChanges);
            EXPECT_EQ(operations[0].address, address);
            EXPECT_EQ(operations[0].tileId, pool.entries.back()->id);
        }
        address += 0x40000;
    }
}

TEST_F(FramebufferTransfersTest, TwoByteWriteBackKeepsTheWordsOtherBytes) {
    // A 4-bit intensity image of 4 x 1 pixels: two bytes, half of an RDRAM word.
    const uint32_t address = 0x180000;
    const uint8_t word[] = {0x12, 0x34, 0x56, 0x78};
    for (uint32_t i = 0; i < 4; i++) {
        n64Byte(rdram, address + i) = word[i];
    }
    Framebuffer& fb = store->acquire(address, 0, 4, 1);
    fb.addDitherCounts({0, 0, 0, 1});
    RenderTarget* rt = target(RenderTarget::kColorKind, address, 4, 1);
    begin();
    ScratchTexture* scratch = pool.get(worker.get(), false, 4, 1, false);
    fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 1, 4, true, library.get());
    rt->copyFromTexture(worker.get(), scratch, 4, 1, 0, library.get());
    fb.writeBack(worker.get(), rt, 4, 0, 1, 4, 0, library.get());
    run();
    n64Byte(rdram, address) = 0;
    n64Byte(rdram, address + 1) = 0;
    fb.copyRowsToRAM(rdram.data(), 4, 0, 1);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(n64Byte(rdram, address + i), word[i]) << i;
    }
}

// A write-back needs rows, a target and pixels in it: with none of them it records nothing
// and uses up no read-back, whatever the other arguments hold.
TEST_F(FramebufferTransfersTest, AWriteBackWithoutRowsOrPixelsRecordsNothing) {
    const uint32_t address = 0x1A0000;
    Framebuffer& fb = store->acquire(address, 2, 8, 4);
    RenderTarget* drawn = target(RenderTarget::kColorKind, address, 8, 4);
    RenderTarget empty(address, RenderTarget::kColorKind, rhi::RenderMultisampling(), false);
    ASSERT_TRUE(empty.isEmpty());
    struct Case {
        const char* what;
        RenderTarget* into;
        uint32_t width, rowStart, rowEnd;
    } cases[] = {
        {"no width", drawn, 0, 0, 4},
        {"no rows", drawn, 8, 2, 2},
        {"rows upside down", drawn, 8, 3, 1},
        {"no target", nullptr, 8, 0, 4},
        {"an empty target", &empty, 8, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_unique<prism_test::CallLogCommandList>();
        prism_test::CallLogCommandList* calls = log.get();
        CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
        logged.commandList = std::move(log);
        fb.writeBack(&logged, c.into, c.width, c.rowStart, c.rowEnd, 0, 0, library.get());
        EXPECT_TRUE(calls->calls.empty());
        EXPECT_EQ(fb.uploader.readbackUseCount, 0u);
    }
}

TEST_F(FramebufferTransfersTest, LargerSecondDownloadMovesToANewEntryWithTheOldContents) {
    const uint32_t address = 0x140000;
    Framebuffer& fb = store->acquire(address, 2, 8, 8);
    fb.addDitherCounts({0, 0, 0, 1});
    fillRandom(address, 128, 11);
    RenderTarget* rt = target(RenderTarget::kColorKind, address, 8, 8);
    begin();
    ScratchTexture* scratch = pool.get(worker.get(), false, 8, 8, false);
    fb.uploadRAM(worker.get(), scratch, rdram.data(), 0, 8, 0, true, library.get());
    rt->copyFromTexture(worker.get(), scratch, 8, 8, 0, library.get());
    run();
    Prism::FramebufferUploader uploader;  // fresh: the first download makes entry 0

    begin();
    // Rows 0-3 (64 bytes), then rows 4-7 of a buffer covering rows 0-7 (128 bytes).
    uploader.download(worker.get(), rt, 8, 0, 4, 2, 0, 3, 0, library.get());
    EXPECT_EQ(uploader.uploadsUsed, 1u);
    EXPECT_EQ(uploader.uploads[0].bufferSize, 64u);
    uploader.download(worker.get(), rt, 8, 4, 8, 2, 0, 3, 0, library.get());
    EXPECT_EQ(uploader.uploadsUsed, 2u);
    ASSERT_EQ(uploader.uploads.size(), 2u);
    EXPECT_EQ(uploader.uploads[1].bufferSize, 128u);
    run();
    // The new entry starts with the first download's rows, copied from the old entry.
    const std::vector<uint8_t> whole = readBuffer<uint8_t>(uploader.uploads[1].buffer.get(), 128);
    std::vector<uint8_t> expected(128);
    for (uint32_t i = 0; i < 128; i++) {
        expected[i] = n64Byte(rdram, address + i);
    }
    EXPECT_EQ(whole, expected);
    std::vector<uint8_t> rows(128, 0);
    EXPECT_TRUE(uploader.copyDownloadedRows(0, 4, 8, 2, rows.data()));
    EXPECT_TRUE(uploader.copyDownloadedRows(4, 8, 8, 2, rows.data() + 64));
    EXPECT_FALSE(uploader.copyDownloadedRows(0, 4, 8, 2, rows.data()));
    EXPECT_EQ(rows, expected);

    // A download of exactly the entry's size stays in it.
    begin();
    uploader.download(worker.get(), rt, 8, 0, 8, 2, 0, 3, 0, library.get());
    run();
    EXPECT_EQ(uploader.uploadsUsed, 2u);
    EXPECT_EQ(uploader.uploads.size(), 2u);
}

// A read-back buffer the device cannot map: the rows are not written to RDRAM, and the
// read-back is used up like one that was copied.
struct UnmappableBuffer : rhi::RenderBuffer {
    void* map(uint32_t, const rhi::RenderRange*) override { return nullptr; }
    void unmap(uint32_t, const rhi::RenderRange*) override { unmaps++; }
    std::unique_ptr<rhi::RenderBufferFormattedView> createBufferFormattedView(RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}
    uint64_t getDeviceAddress() const override { return 0; }
    int unmaps = 0;
};

TEST(FramebufferDownloadTest, AReadBackThatCannotBeMappedWritesNothing) {
    Framebuffer fb;
    fb.address = 0x100;
    fb.siz = 2;
    fb.width = 8;
    auto buffer = std::make_unique<UnmappableBuffer>();
    UnmappableBuffer* unmappable = buffer.get();
    fb.uploader.readbacks.resize(1);
    fb.uploader.readbacks[0].buffer = std::move(buffer);
    fb.uploader.readbacks[0].bufferSize = 128;
    fb.uploader.readbackUseCount = 1;
    std::vector<uint8_t> rdram(0x400);
    for (size_t i = 0; i < rdram.size(); i++) {
        rdram[i] = uint8_t(i * 11 + 3);
    }
    const std::vector<uint8_t> before = rdram;
    fb.copyRowsToRAM(rdram.data(), 8, 0, 4);
    EXPECT_EQ(rdram, before);
    EXPECT_EQ(unmappable->unmaps, 0);
    EXPECT_EQ(fb.uploader.readbackReadIndex, 1u);
}

}  // namespace
