/*
 * Checks how a render target's key leads to its target, and how a pair of targets leads to its
 * framebuffers. The key and store tests need no device: the store makes one target for each key,
 * lets a caller's target stand in front of it, and hands its current settings to targets it makes
 * later. The cache tests run on a Vulkan device with one colour and one depth target from the
 * fixture. There an entry is made on the first lookup of a key and returned unchanged on later
 * ones, and a recording device shows which attachments its framebuffers are made from.
 */
#include "prism/targets/render_target_store.h"
#include "testkit/fake_render_device.h"
#include "testkit/vulkan_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Prism::FramebufferObjectCache;
using Prism::FramebufferObjectKey;
using Prism::RenderTarget;
using Prism::RenderTargetKey;
using Prism::RenderTargetStore;

TEST(RenderTargetKeys, EmptyWithoutWidthOrKind) {
    struct Case {
        RenderTargetKey key;
        bool empty;
    };
    // Zero in the second value (the width) or the fourth (the kind) is enough to make a key empty,
    // even with an address set. A default key is empty as well.
    const Case cases[] = {
        {{0x80000000, 320, 2, 1}, false}, {{0x80000000, 0, 2, 1}, true},
        {{0x80000000, 320, 2, 0}, true},  {{}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.isEmpty(), c.empty) << c.key.width << " " << c.key.kind;
    }
}

TEST(RenderTargetStores, OneTargetPerKeyAndOverridesOnTop) {
    RenderTargetStore store;
    const RenderTargetKey color16(0x80100000, 320, 2, 1);
    // Differs from color16 in the third value alone, so address, width and kind together do not
    // identify a target.
    const RenderTargetKey color32(0x80100000, 320, 3, 1);
    const RenderTargetKey depth(0x80200000, 320, 2, 2);

    RenderTarget* a = store.get(color16);
    RenderTarget* b = store.get(color32);
    RenderTarget* c = store.get(depth);
    struct Case {
        RenderTarget* target;
        uint32_t address, kind;
    };
    // A new target takes address and kind from its key but has no size yet. Sample count and HDR
    // come from the store, which starts with one sample and no HDR.
    for (const Case& x : {Case{a, 0x80100000, 1}, Case{b, 0x80100000, 1}, Case{c, 0x80200000, 2}}) {
        ASSERT_NE(x.target, nullptr);
        EXPECT_EQ(x.target->address, x.address);
        EXPECT_EQ(x.target->kind, x.kind);
        EXPECT_TRUE(x.target->isEmpty());
        EXPECT_EQ(x.target->multisampling.sampleCount, 1u);
        EXPECT_FALSE(x.target->usesHDR);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(store.get(color16), a);
    EXPECT_EQ(store.targets.size(), 3u);

    // The store is given the address of this local and returns that same pointer, so the object
    // has to live as long as lookups can reach it.
    RenderTarget supplied(0x80300000, 1, {}, false);
    store.setOverride(color16, &supplied);
    EXPECT_EQ(store.get(color16), &supplied);
    // Passing true looks past the override. The store's own target was hidden by it, not replaced,
    // and is still the one first made.
    EXPECT_EQ(store.get(color16, true), a);
    EXPECT_EQ(store.get(color32), b);
    store.clearOverride(color16);
    EXPECT_EQ(store.get(color16), a);

    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    store.setMultisampling(four);
    store.setUsesHDR(true);
    EXPECT_EQ(store.get(color16)->multisampling.sampleCount, 1u);  // existing targets keep theirs
    store.setOverride(depth, &supplied);
    store.destroyAll();
    EXPECT_TRUE(store.targets.empty());
    EXPECT_EQ(store.get(depth), &supplied);  // overrides survive
    // The key is looked up again because pointers obtained before destroyAll() no longer belong to
    // the store. The new target takes the settings given above: four samples and HDR.
    RenderTarget* fresh = store.get(color16);
    EXPECT_TRUE(fresh->isEmpty());
    EXPECT_EQ(fresh->multisampling.sampleCount, 4u);
    EXPECT_TRUE(fresh->usesHDR);
}

// Gives the cache tests a device, a worker and two sized targets whose generations differ: 1 for
// colour, 2 for depth.
class FramebufferObjectCacheTest : public rhi_test::VulkanDeviceTest {
protected:
    void SetUp() override {
        // The base has to run first, since the worker is made from its device.
        VulkanDeviceTest::SetUp();
        worker = std::make_unique<Prism::CommandWorker>(device.get(), "Workload Graphics",
                                                        rhi::RenderCommandListType::DIRECT);
        color = std::make_unique<RenderTarget>(0x80100000, 1, rhi::RenderMultisampling(), false);
        depth = std::make_unique<RenderTarget>(0x80200000, 2, rhi::RenderMultisampling(), false);
        color->resize(worker.get(), 16, 16);
        depth->resize(worker.get(), 16, 16);
        // One more row makes the target grow a second time, which raises its generation to 2.
        depth->resize(worker.get(), 16, 17);
    }
    void TearDown() override {
        // Targets and worker are released while the base fixture still holds the device they were
        // made from.
        color.reset();
        depth.reset();
        worker.reset();
        VulkanDeviceTest::TearDown();
    }

    std::unique_ptr<Prism::CommandWorker> worker;
    std::unique_ptr<RenderTarget> color;
    std::unique_ptr<RenderTarget> depth;
};

TEST_F(FramebufferObjectCacheTest, OneEntryPerKeyWithItsFramebuffers) {
    FramebufferObjectCache cache(device.get());
    const RenderTargetKey colorKey(0x80100000, 320, 2, 1);
    const RenderTargetKey depthKey(0x80200000, 320, 2, 2);

    FramebufferObjectKey both{colorKey, depthKey, 0};
    FramebufferObjectCache::Entry* entry = cache.get(both, color.get(), depth.get());
    ASSERT_NE(entry->framebuffer, nullptr);
    ASSERT_NE(entry->readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(entry->colorGeneration, 1u);
    EXPECT_EQ(entry->depthGeneration, 2u);
    // The keys say 320 wide, yet the framebuffer is 16 wide: its size follows the targets passed
    // in.
    EXPECT_EQ(entry->framebuffer->getWidth(), 16u);

    // An existing entry comes back as it is, whatever the call passes.
    EXPECT_EQ(cache.get(both, nullptr, depth.get()), entry);
    EXPECT_EQ(entry->colorTarget, color.get());

    FramebufferObjectKey tagged = both;
    // The tag is part of the key, so the same two targets under tag 7 get an entry and
    // framebuffers of their own.
    tagged.tag = 7;
    FramebufferObjectCache::Entry* other = cache.get(tagged, color.get(), depth.get());
    EXPECT_NE(other, entry);
    EXPECT_NE(other->framebuffer.get(), entry->framebuffer.get());

    FramebufferObjectKey depthOnly{RenderTargetKey(), depthKey, 0};
    FramebufferObjectCache::Entry* depthEntry = cache.get(depthOnly, nullptr, depth.get());
    EXPECT_EQ(depthEntry->colorTarget, nullptr);
    EXPECT_EQ(depthEntry->colorGeneration, 0u);
    EXPECT_NE(depthEntry->framebuffer, nullptr);
    EXPECT_NE(depthEntry->readOnlyDepthFramebuffer, nullptr);
    // A depth-only entry, too, comes back with the framebuffers it has.
    const auto* depthFramebuffer = depthEntry->framebuffer.get();
    // Comparing the framebuffer pointer also catches one being remade inside an entry that stays
    // in place.
    EXPECT_EQ(cache.get(depthOnly, nullptr, depth.get())->framebuffer.get(), depthFramebuffer);

    FramebufferObjectKey colorOnly{colorKey, RenderTargetKey(), 0};
    FramebufferObjectCache::Entry* colorEntry = cache.get(colorOnly, color.get(), nullptr);
    EXPECT_NE(colorEntry->framebuffer, nullptr);
    EXPECT_EQ(colorEntry->readOnlyDepthFramebuffer, nullptr);
    // A colour-only entry, likewise, is kept whatever the call passes.
    const auto* colorFramebuffer = colorEntry->framebuffer.get();
    EXPECT_EQ(cache.get(colorOnly, nullptr, depth.get()), colorEntry);
    EXPECT_EQ(colorEntry->framebuffer.get(), colorFramebuffer);
    EXPECT_EQ(colorEntry->colorTarget, color.get());
    EXPECT_EQ(colorEntry->depthTarget, nullptr);
    EXPECT_EQ(colorEntry->readOnlyDepthFramebuffer, nullptr);

    // The four are both, tagged, depthOnly and colorOnly. The repeated lookups added none.
    EXPECT_EQ(cache.entries.size(), 4u);
    cache.clear();
    EXPECT_TRUE(cache.entries.empty());
}

// The descriptions an entry's framebuffers are made from: the colour and depth attachments,
// and for a depth target a second one whose depth is read-only.
TEST_F(FramebufferObjectCacheTest, EachFramebufferIsMadeFromItsAttachments) {
    struct StubFramebuffer : rhi::RenderFramebuffer {
        uint32_t getWidth() const override { return 16; }
        uint32_t getHeight() const override { return 16; }
    };
    struct Made {
        const rhi::RenderTexture* color;
        uint32_t colorCount;
        const rhi::RenderTexture* depth;
        bool readOnly;
        // Lets whole lists be compared, so the number and order of framebuffers count as well as
        // their attachments.
        bool operator==(const Made&) const = default;
    };
    struct RecordingDevice : prism_test::FakeRenderDevice {
        std::vector<Made> made;
        std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc& desc) override {
            // The needed values are copied out during the call, and the attachment array is read
            // only when its count is above zero.
            made.push_back({desc.colorAttachmentsCount > 0 ? desc.colorAttachments[0] : nullptr,
                            desc.colorAttachmentsCount, desc.depthAttachment, desc.depthAttachmentReadOnly});
            return std::make_unique<StubFramebuffer>();
        }
    };
    // Declared before the cache, which keeps a pointer to it, so it is destroyed after the cache.
    RecordingDevice recorder;
    FramebufferObjectCache cache(&recorder);
    const RenderTargetKey colorKey(0x80100000, 320, 2, 1);
    const RenderTargetKey depthKey(0x80200000, 320, 2, 2);
    const rhi::RenderTexture* colorTexture = color->texture.get();
    const rhi::RenderTexture* depthTexture = depth->texture.get();

    const FramebufferObjectKey tagged{colorKey, depthKey, 5};
    const FramebufferObjectCache::Entry* entry = cache.get(tagged, color.get(), depth.get());
    // The ordinary framebuffer is made first, then the one with read-only depth. Both share the
    // same textures.
    EXPECT_EQ(recorder.made, (std::vector<Made>{{colorTexture, 1, depthTexture, false},
                                                {colorTexture, 1, depthTexture, true}}));
    EXPECT_EQ(entry->key.hash(), tagged.hash());  // the entry keeps its key
    recorder.made.clear();
    cache.get(FramebufferObjectKey{colorKey, RenderTargetKey(), 0}, color.get(), nullptr);
    // Without a depth target there is no second, read-only framebuffer.
    EXPECT_EQ(recorder.made, (std::vector<Made>{{colorTexture, 1, nullptr, false}}));
    recorder.made.clear();
    cache.get(FramebufferObjectKey{RenderTargetKey(), depthKey, 0}, nullptr, depth.get());
    EXPECT_EQ(recorder.made, (std::vector<Made>{{nullptr, 0, depthTexture, false}, {nullptr, 0, depthTexture, true}}));
}

}  // namespace
