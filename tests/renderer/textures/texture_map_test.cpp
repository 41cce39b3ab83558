// The texture map's slots: what an add writes into a new and a reused slot, the access list
// and the change counter, the idle thresholds of eviction, and what attaching and detaching
// replacements change.
#include "prism/textures/texture_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Prism::Texture;
using Prism::TextureMap;

std::unique_ptr<Texture> texture(uint32_t width, uint32_t height) {
    auto t = std::make_unique<Texture>();
    t->width = width;
    t->height = height;
    return t;
}

std::vector<std::pair<uint32_t, uint64_t>> accesses(const TextureMap& map) {
    std::vector<std::pair<uint32_t, uint64_t>> list;
    for (const TextureMap::Access& a : map.accessList) {
        list.emplace_back(a.slot, a.lastUse);
    }
    return list;
}

void expectSlot(const TextureMap& map, uint32_t slot, uint64_t hash, uint64_t creationFrame, float width,
                float height, uint32_t version) {
    SCOPED_TRACE(slot);
    ASSERT_NE(map.textures[slot], nullptr);
    EXPECT_EQ(map.textures[slot]->width, uint32_t(width));
    EXPECT_EQ(map.cachedTextureDimensions[slot].width, width);
    EXPECT_EQ(map.cachedTextureDimensions[slot].height, height);
    EXPECT_EQ(map.cachedTextureDimensions[slot].depth, 1.0f);
    EXPECT_EQ(map.hashes[slot], hash);
    EXPECT_EQ(map.creationFrames[slot], creationFrame);
    EXPECT_EQ(map.replacementTextures[slot], nullptr);
    EXPECT_EQ(map.replacementDimensions[slot].width, 0.0f);
    EXPECT_EQ(map.replacementDimensions[slot].height, 0.0f);
    EXPECT_EQ(map.replacementDimensions[slot].depth, 1.0f);
    EXPECT_FALSE(map.replacementShiftFlags[slot]);
    EXPECT_FALSE(map.replacementHeldFlags[slot]);
    EXPECT_EQ(map.textureScales[slot].x, 1.0f);
    EXPECT_EQ(map.textureScales[slot].y, 1.0f);
    EXPECT_EQ(map.versions[slot], version);
    ASSERT_NE(map.accessPositions[slot], map.accessList.end());
    EXPECT_EQ(map.accessPositions[slot]->slot, slot);
    uint32_t found = 99;
    ASSERT_TRUE(map.find(hash, found));
    EXPECT_EQ(found, slot);
}

TEST(TextureMapSlots, AnAddFillsANewSlotAndThenTheLastFreedOne) {
    TextureMap map;
    map.add(0xA1, 5, texture(32, 16));
    expectSlot(map, 0, 0xA1, 5, 32, 16, 1);
    EXPECT_EQ(map.changeCounter, 1u);
    EXPECT_EQ(accesses(map), (std::vector<std::pair<uint32_t, uint64_t>>{{0, 5}}));

    map.add(0xB2, 6, texture(8, 4));
    expectSlot(map, 1, 0xB2, 6, 8, 4, 1);
    EXPECT_EQ(map.changeCounter, 2u);
    EXPECT_EQ(accesses(map), (std::vector<std::pair<uint32_t, uint64_t>>{{1, 6}, {0, 5}}));
    EXPECT_EQ(map.textures.size(), 2u);
    EXPECT_EQ(map.versions.size(), 2u);
    EXPECT_EQ(map.accessPositions.size(), 2u);

    // Slot 0 goes (idle for eight frames), then slot 1; the next add takes slot 1, the one
    // freed last, and clears what the slot held.
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(13, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0xA1});
    EXPECT_TRUE(map.evict(14, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{0xA1, 0xB2}));
    EXPECT_EQ(map.freeSlots, (std::vector<uint32_t>{0, 1}));
    Texture held;
    map.replacementTextures[1] = &held;
    map.replacementDimensions[1] = {9, 9, 9};
    map.replacementShiftFlags[1] = true;
    map.replacementHeldFlags[1] = true;
    map.textureScales[1] = {3, 3};
    map.add(0xC3, 20, texture(4, 2));
    expectSlot(map, 1, 0xC3, 20, 4, 2, 2);
    EXPECT_EQ(map.freeSlots, std::vector<uint32_t>{0});
    EXPECT_EQ(map.changeCounter, 3u);
    EXPECT_EQ(map.textures.size(), 2u);
    EXPECT_EQ(map.versions[0], 1u);
    EXPECT_EQ(accesses(map), (std::vector<std::pair<uint32_t, uint64_t>>{{1, 20}}));
    EXPECT_EQ(map.evictedTextures.size(), 2u);
}

// A slot stays while it was used within its threshold: its age at the last use (last use less
// creation frame) held between 8 and 128 frames.
TEST(TextureMapSlots, EvictionWaitsTheSlotsAgeBetweenEightAndOneHundredTwentyEightFrames) {
    struct Case {
        uint64_t lastUse;
        uint64_t evictedAt;
    };
    const Case cases[] = {{0, 8}, {7, 15}, {8, 16}, {9, 18}, {100, 200}, {127, 254}, {128, 256}, {200, 328}};
    for (const Case& c : cases) {
        TextureMap map;
        map.add(0x77, 0, texture(2, 2));
        map.touch(0, c.lastUse);
        std::vector<uint64_t> evicted;
        EXPECT_FALSE(map.evict(c.evictedAt - 1, evicted)) << c.lastUse;
        EXPECT_TRUE(evicted.empty()) << c.lastUse;
        EXPECT_TRUE(map.evict(c.evictedAt, evicted)) << c.lastUse;
        EXPECT_EQ(evicted, std::vector<uint64_t>{0x77}) << c.lastUse;
        EXPECT_EQ(map.textures[0], nullptr) << c.lastUse;
        EXPECT_EQ(map.hashes[0], 0u) << c.lastUse;
        EXPECT_EQ(map.accessPositions[0], map.accessList.end()) << c.lastUse;
        uint32_t slot = 0;
        EXPECT_FALSE(map.find(0x77, slot)) << c.lastUse;
    }
    // An evicted slot forgets its creation frame too.
    TextureMap map;
    map.add(0x78, 5, texture(2, 2));
    map.touch(0, 5);
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(13, evicted));
    EXPECT_EQ(map.creationFrames[0], 0u);
}

TEST(TextureMapSlots, ReplacementsScaleTheSlotAndCountAsChanges) {
    TextureMap map;
    map.add(0x10, 0, texture(32, 16));
    map.add(0x20, 0, texture(8, 8));
    Texture image;
    image.width = 128;
    image.height = 32;
    image.mipmaps = 3;
    map.replace(0x10, &image, true, false);
    EXPECT_EQ(map.replacementTextures[0], &image);
    EXPECT_TRUE(map.replacementShiftFlags[0]);
    EXPECT_FALSE(map.replacementHeldFlags[0]);
    EXPECT_EQ(map.textureScales[0].x, 4.0f);
    EXPECT_EQ(map.textureScales[0].y, 2.0f);
    EXPECT_EQ(map.replacementDimensions[0].width, 128.0f);
    EXPECT_EQ(map.replacementDimensions[0].height, 32.0f);
    EXPECT_EQ(map.replacementDimensions[0].depth, 3.0f);
    EXPECT_EQ(map.versions[0], 2u);
    EXPECT_EQ(map.versions[1], 1u);
    EXPECT_EQ(map.changeCounter, 3u);

    // The same image again only sets the shift flag; an unknown hash changes nothing.
    map.replace(0x10, &image, false, false);
    EXPECT_FALSE(map.replacementShiftFlags[0]);
    EXPECT_EQ(map.versions[0], 2u);
    EXPECT_EQ(map.changeCounter, 3u);
    map.replace(0x30, &image, true, false);
    EXPECT_EQ(map.changeCounter, 3u);
    EXPECT_EQ(map.replacementTextures[1], nullptr);
    // Nor does another image for an unknown hash: neither slot is touched.
    Texture other;
    other.width = 64;
    other.height = 64;
    other.mipmaps = 1;
    map.replace(0x30, &other, true, true);
    EXPECT_EQ(map.changeCounter, 3u);
    EXPECT_EQ(map.replacementTextures[0], &image);
    EXPECT_FALSE(map.replacementShiftFlags[0]);
    EXPECT_FALSE(map.replacementHeldFlags[0]);
    EXPECT_EQ(map.textureScales[0].x, 4.0f);
    EXPECT_EQ(map.textureScales[0].y, 2.0f);
    EXPECT_EQ(map.replacementDimensions[0].width, 128.0f);
    EXPECT_EQ(map.versions[0], 2u);
    EXPECT_EQ(map.replacementTextures[1], nullptr);
    EXPECT_FALSE(map.replacementShiftFlags[1]);
    EXPECT_FALSE(map.replacementHeldFlags[1]);
    EXPECT_EQ(map.versions[1], 1u);

    // Detaching clears every replaced slot, raises the version of those only and counts once.
    map.detachReplacements();
    EXPECT_EQ(map.replacementTextures[0], nullptr);
    EXPECT_EQ(map.textureScales[0].x, 1.0f);
    EXPECT_EQ(map.textureScales[0].y, 1.0f);
    EXPECT_EQ(map.versions[0], 3u);
    EXPECT_EQ(map.versions[1], 1u);
    EXPECT_EQ(map.changeCounter, 4u);
}

// A slot holds a streamed replacement only when attached as referenced: attaching takes a
// hold, the same image again takes none, and a new image lets go of the old one only if the
// slot held it.
TEST(TextureMapSlots, ReferencedReplacementsAreHeldAndLetGoOfBySlot) {
    TextureMap map;
    map.add(0x10, 0, texture(32, 16));
    map.add(0x20, 0, texture(8, 8));
    std::vector<std::unique_ptr<Texture>> rejected;
    auto streamed = [](uint32_t side) {
        auto t = texture(side, side);
        t->memorySize = 100;
        return t;
    };
    Texture* a = map.replacementMap.addLoadedTexture(streamed(64), 0, "a.png", true, rejected);
    Texture* b = map.replacementMap.addLoadedTexture(streamed(16), 0, "b.png", true, rejected);

    map.replace(0x10, a, false, true);
    EXPECT_EQ(map.replacementMap.holdCount(a), 1u);
    EXPECT_TRUE(map.replacementHeldFlags[0]);
    map.replace(0x10, a, true, true);
    EXPECT_EQ(map.replacementMap.holdCount(a), 1u);
    EXPECT_TRUE(map.replacementShiftFlags[0]);

    // Slot 1 holds b; slot 0 takes b without a hold, letting go of a.
    map.replace(0x20, b, false, true);
    map.replace(0x10, b, false, false);
    EXPECT_EQ(map.replacementMap.holdCount(a), 0u);
    EXPECT_EQ(map.replacementMap.holdCount(b), 1u);
    EXPECT_FALSE(map.replacementHeldFlags[0]);
    EXPECT_FALSE(map.replacementShiftFlags[0]);
    EXPECT_EQ(map.textureScales[0].x, 0.5f);
    EXPECT_EQ(map.textureScales[0].y, 1.0f);
    // Slot 0 never held b: moving it on to a leaves slot 1's hold alone.
    map.replace(0x10, a, false, true);
    EXPECT_EQ(map.replacementMap.holdCount(b), 1u);
    EXPECT_EQ(map.replacementMap.holdCount(a), 1u);
    EXPECT_EQ(map.versions[0], 4u);
    EXPECT_EQ(map.versions[1], 2u);
    EXPECT_EQ(map.changeCounter, 6u);
}

// A hash added again while its first slot lives names the newer slot; the older slot's
// eviction leaves that name alone, and the newer slot's own eviction removes it.
TEST(TextureMapSlots, EvictingTheOlderSlotOfAHashAddedTwiceKeepsTheNewerOne) {
    TextureMap map;
    map.add(0xA1, 0, texture(2, 2));
    map.add(0xA1, 4, texture(8, 8));
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(8, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0xA1});
    EXPECT_EQ(map.textures[0], nullptr);
    EXPECT_EQ(map.hashes[0], 0u);
    EXPECT_EQ(map.freeSlots, std::vector<uint32_t>{0});
    expectSlot(map, 1, 0xA1, 4, 8, 8, 1);
    EXPECT_EQ(accesses(map), (std::vector<std::pair<uint32_t, uint64_t>>{{1, 4}}));

    EXPECT_TRUE(map.evict(12, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{0xA1, 0xA1}));
    uint32_t slot = 99;
    EXPECT_FALSE(map.find(0xA1, slot));
    EXPECT_EQ(slot, 99u);
}

}  // namespace
