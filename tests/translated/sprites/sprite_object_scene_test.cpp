// A planted fight frame through the whole sprite-object draw pass with its real
// neighbours: the fixed list it gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testkit/context_builder.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "testkit/sprite_object_scene.h"
#include "translated/sprites/sprite_object_draw.h"

namespace {

class SpriteObjectSceneTest : public testkit::RdramTest {
protected:
    std::vector<uint32_t> draw_frame() {
        testkit::start_sprite_object_frame(rdram_);
        testkit::ContextBuilder ctx(rdram_, testkit::kSceneStack);
        ctx.arg(0, testkit::kSceneDisplayListPointer);
        bmk::translated::sprite_object_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kSceneStack);
        std::vector<uint32_t> words;
        const uint32_t end = dedara::lwu(rdram_, static_cast<int32_t>(testkit::kSceneDisplayListPointer));
        for (uint32_t a = testkit::kSceneListBuffer; a < end; a += 4)
            words.push_back(dedara::lwu(rdram_, static_cast<int32_t>(a)));
        return words;
    }
    static uint64_t fnv1a(const std::vector<uint32_t>& words) {
        uint64_t h = 0xCBF29CE484222325ull;
        for (uint32_t w : words) {
            for (int i = 0; i < 4; ++i) {
                h ^= (w >> (8 * i)) & 0xFFu;
                h *= 0x100000001B3ull;
            }
        }
        return h;
    }
    testkit::Fakes fakes;
};

TEST_F(SpriteObjectSceneTest, PlantedFrameGivesItsGoldenList) {
    testkit::plant_sprite_object_scene(rdram_);
    testkit::add_sprite_object_scene_fakes(fakes);
    const std::vector<uint32_t> first = draw_frame();
    ASSERT_LE(first.size() * 4, testkit::kSceneListBufferSize);
    // The set-up, then every object in order: the list this frame always gives.
    EXPECT_EQ(first[0], 0xBB000201u);
    EXPECT_EQ(first.size(), 2144u);
    EXPECT_EQ(fnv1a(first), 13967451475957757677ull);
    // Lookups, drawn from position 39 down: kind 18 four (the anim-40 pair finds slot 0 of
    // side 0 prepared by anim 88), kind 30 three (the second anim 21 and the slot-1 object
    // after anim 175 reuse theirs), kind 21 two (the free object after two lookups has
    // none), kind 56 four, kind 61 two (the second anim-40 object hits the cache).
    EXPECT_EQ(fakes.count(0x8001D824u), 4u + 3u + 2u + 4u + 2u);
    // Display lists called: kind 40 at part levels 1, 2 and 0 (level 2 meets an empty part
    // 1 and draws nothing), two kind-41 models, two kind-59 models from row 0's last part.
    int lists = 0;
    for (size_t i = 0; i < first.size(); i += 2) lists += (first[i] >> 24) == 0x06;
    EXPECT_EQ(lists, 2 + 0 + 1 + 2 + 2);
}

}  // namespace
