// One fight frame through the main loop with the frame's drawing passes real: the early
// 3D pass, the tracked sprites, both effect-list passes around the sprite objects (the
// fighters through the fighter draw and the sprite blitter), the particle bursts, the late
// 3D pass and the 2D layer. The composed list is walked into every list it calls, down to
// its end command, and nothing is written behind the frame's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dedara/registry.h"
#include "harness.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/main_loop.h"
#include "translated/sections.h"
#include "translated/sprites/sprites_ram.h"

namespace mainloop_test {
namespace {

namespace dr = bmk::translated::drawing_ram;
namespace fr = bmk::translated::fight_ram;
namespace sr = bmk::translated::sprites_ram;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kBuffer0 = 0x8006F0B0u;
constexpr uint32_t kBehind = kBuffer0 + 2 * 29600u;  // game RAM after the second buffer
constexpr uint32_t kBehindBytes = 0x1000u;
constexpr uint32_t kSceneHook = 0x80402000u;
constexpr uint32_t kImages = 0x80300000u;  // image planes of the planted slots
constexpr uint32_t kDigitImage = 0x8030F000u;

// The frame's passes, by their N64 addresses.
const uint32_t kRealPasses[] = {callee::kDraw3dScene,      callee::kDrawTrackedSprites, callee::kEffectListDraw,
                                callee::kSpriteObjectDraw, callee::kParticleBurstsDraw, callee::kDraw3dSceneLate,
                                callee::kDraw2dLayer,      callee::kSegmentEntryInit};  // the digits' slots
void scene_hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

class FightFrameDrawingTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // Every resident routine in the function table; the harness's fakes override the
        // neighbours, and the frame's passes are put back.
        for (const auto& f : dedara::registered_functions())
            if (f.section == bmk::translated::kSectionResident) dedara::register_function_address(f.vram, f.func);
        h = std::make_unique<Harness>(rdram_);
        h->plant_cartridge();
        h->plant_resident_tables();
        for (uint32_t vram : kRealPasses) {
            dedara::Func* real = routine_at(bmk::translated::kSectionResident, vram);
            ASSERT_NE(real, nullptr) << std::hex << vram;
            dedara::set_call_override(vram, real);
            dedara::register_function_address(vram, real);
        }
        dedara::register_function_address(kSceneHook, &scene_hook);
        install_placement();
    }
    void TearDown() override {
        h.reset();
        RdramTest::TearDown();
    }

    // The camera's neighbours: a scene point carries its fight position in pixels, the
    // screen position is the scene point around the screen's centre, and the nearness grows
    // with the depth.
    void install_placement() {
        h->fakes.add(callee::kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
            dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0) >> 16));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a2) >> 16));
            dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a1) >> 16));
        });
        h->fakes.add(callee::kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
            const float z = std::bit_cast<float>(static_cast<uint32_t>(ctx->a2));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(4096 + 40 * dedara::trunc_w_s(z)));
        });
        h->fakes.add(callee::kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
            const int32_t x = 160 + dedara::trunc_w_s(dedara::fpr_s(ctx, 12));
            const int32_t y = 200 - dedara::trunc_w_s(dedara::fpr_s(ctx, 14));
            dedara::sw(rd, ctx->a3, static_cast<uint32_t>(x) << 16);
            dedara::sw(rd, dedara::lw(rd, ctx->sp + 16), static_cast<uint32_t>(y) << 16);
        });
    }

    void plant_image(uint32_t slot, uint32_t plane, int32_t ox, int32_t oy, uint32_t w, uint32_t h, uint32_t kind) {
        const uint32_t e = sr::kSegmentEntry + 28 * slot;
        wr32(rdram_, e, plane);
        wr32(rdram_, e + 4, plane + 0x4000);
        wr16(rdram_, e + 8, static_cast<uint32_t>(ox));
        wr16(rdram_, e + 10, static_cast<uint32_t>(oy));
        wr16(rdram_, e + 12, w);
        wr16(rdram_, e + 14, h);
        wr16(rdram_, e + 16, w);
        wr16(rdram_, e + 18, h);
        wr16(rdram_, e + 24, kind);
        for (uint32_t a = plane; a < plane + 0x6000; a += 4) wr32(rdram_, a, 0x8421F0F0u ^ a);
    }

    // The scene of the frame: two fighters with afterimages, effects of several kinds on
    // both sides of fighter 1, the images the passes draw and the game data they call.
    void plant_scene(uint8_t* rd) {
        plant_fixed_list_ends(rd);
        wr32(rd, dr::kSceneDrawHook, kSceneHook);
        for (uint32_t p = 0; p < 40; ++p) wr8(rd, fr::kDrawOrderList + p, 39 - p);
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const uint32_t obj = fr::kFightObject + 256 * slot;
            wr32(rd, obj + 4, (slot == 0 ? -60 : 60) * 0x10000);
            wr16(rd, obj + 0x58, 0);
            wr16(rd, obj + 0x5A, 0);
            wr16(rd, obj + 0x34, 5);
            wr8(rd, sr::kObjectScreenCount + slot, 2);
            for (uint32_t i = 0; i < 8; ++i) {
                wr32(rd, sr::kObjectScreenList + 96 * slot + 12 * i, (150 + 4 * i) << 12);
                wr32(rd, sr::kObjectScreenList + 96 * slot + 12 * i + 4, 180 << 12);
            }
            for (uint32_t row = 0; row < 256; ++row) wr32(rd, sr::kSpanTable + 1024 * slot + 4 * row, 2u << 16 | 45u);
        }
        wr8(rd, 0x8004AB79u, 1);  // the arena's tracked sprites: shadows
        const struct {
            uint32_t kind, byte1, colour;
            int32_t x, depth, height;
        } effects[] = {{1, 8, 5, -40, 10, 30}, {1, 4, 15, -20, -10, 40}, {2, 8, 25, 0, 5, 50},  {8, 6, 0, 20, -5, 60},
                       {3, 0, 0, 40, 8, 20},   {3, 1, 0, 50, -8, 25},   {9, 8, 45, 60, 3, 35}, {1, 8, 55, 70, 12, 45}};
        uint32_t i = 0;
        for (const auto& e : effects) {
            const uint32_t a = fr::kEffectList + 28 * (5 + 7 * i++);
            wr8(rd, a, e.kind);
            wr8(rd, a + 1, e.byte1);
            wr32(rd, a + 4, static_cast<uint32_t>(e.x) << 16);
            wr32(rd, a + 8, static_cast<uint32_t>(e.depth) << 16);
            wr32(rd, a + 12, static_cast<uint32_t>(e.height) << 16);
            wr8(rd, a + 24, e.colour);
        }
        // Health bars, digits and the glyph list of the 2D layer.
        for (uint32_t side = 0; side < 2; ++side) {
            wr16(rd, fr::kFightObject + 256 * side + 0x56, 0x5000);
            wr8(rd, fr::kPlayerExt + 256 * side + 5, 100);
        }
        for (uint32_t d = 0; d < 10; ++d) wr32(rd, dr::kDigitImageTable + 4 * d, kDigitImage);
        wr32(rd, kDigitImage, 8);
        wr32(rd, kDigitImage + 4, 12);
    }

    std::unique_ptr<Harness> h;
};

TEST_F(FightFrameDrawingTest, AFightFrameComposesOneListDownToItsEnd) {
    plant_image(0, kImages, 24, 0, 48, 64, 0);
    plant_image(1, kImages + 0x8000, 24, 0, 48, 64, 0);
    plant_image(4, kImages + 0x10000, 0, 0, 128, 16, 0);
    plant_image(5, kImages + 0x18000, 0, 0, 128, 16, 0);
    plant_image(28, kImages + 0x20000, 8, 8, 16, 16, 0);
    plant_image(10, kImages + 0x28000, 4, 4, 8, 8, 7);
    plant_image(8, kImages + 0x30000, 16, 8, 32, 16, 7);  // the images beside the clock
    plant_image(9, kImages + 0x38000, 16, 8, 32, 16, 7);
    for (uint32_t a = kBehind; a < kBehind + kBehindBytes; a += 4) wr32(rdram_, a, 0xA5A5A5A5u);

    h->on_fight_frame = [this](unsigned frame, uint8_t* rd) {
        plant_scene(rd);
        if (frame + 1 >= 2) wr8(rd, ml::kFightRunState, 0);
    };
    wr32(rdram_, ml::kDisplayListAreaPointer, ml::kDisplayListArea);
    DedaraContext ctx = fresh_context();
    bmk::translated::game_main_loop(rdram_, &ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);

    ASSERT_GE(h->sent.size(), 1u);
    const SentTask& t = h->sent[0];
    const uint32_t list = t.words[ml::kTaskDisplayList / 4];
    const uint32_t size = t.words[ml::kTaskDisplayListSize / 4];
    EXPECT_EQ(list, kBuffer0);
    EXPECT_LE(size, 29600u);

    const auto top = testkit::decode_display_list(rdram_, list);
    ASSERT_EQ(top.size(), size / 8) << testkit::format_display_list(top);
    EXPECT_EQ(top.back().w0, 0xB8000000u);
    const auto all = testkit::decode_display_list(rdram_, list, {.max_commands = 100000, .follow_calls = true});
    ASSERT_LT(all.size(), 100000u);
    EXPECT_EQ(all.back().address, list + size - 8);
    EXPECT_EQ(all.back().w0, 0xB8000000u);

    // The passes in the main loop's order: tracked sprites, effects behind, the sprite
    // objects' set-up, the fighters' rectangles, effects in front, the 2D layer.
    auto first = [&](uint32_t w0, uint32_t w1, std::size_t from = 0) {
        for (std::size_t i = from; i < top.size(); ++i)
            if (top[i].w0 == w0 && top[i].w1 == w1) return i;
        return top.size();
    };
    const std::size_t tracked = first(0x06000000u, 0x80045FE0u);
    const std::size_t effects_behind = first(0x06000000u, 0x80047D30u);
    const std::size_t objects = first(0xBB000201u, 0xFFFFFFFFu);
    const std::size_t effects_front = first(0x06000000u, 0x80047D30u, effects_behind + 1);
    const std::size_t layer = first(0x06000000u, 0x80047C40u);
    EXPECT_LT(tracked, effects_behind);
    EXPECT_LT(effects_behind, objects);
    EXPECT_LT(objects, effects_front);
    EXPECT_LT(effects_front, layer);
    EXPECT_LT(layer, top.size());

    auto rects = [&](std::size_t from, std::size_t to) {
        return std::count_if(top.begin() + static_cast<std::ptrdiff_t>(from), top.begin() + static_cast<std::ptrdiff_t>(to),
                             [](const testkit::DlCommand& c) { return c.opcode() == 0xE4; });
    };
    EXPECT_GT(rects(tracked, effects_behind), 0);      // the shadows
    EXPECT_GT(rects(effects_behind, objects), 0);      // effects farther than fighter 1
    EXPECT_GT(rects(objects, effects_front), 0);       // the fighters and their afterimages
    EXPECT_GT(rects(effects_front, layer), 0);         // effects in front
    EXPECT_GT(rects(layer, top.size()), 0);            // the bars and digits

    // The afterimage counts were used up; nothing lies written behind the buffers.
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(sr::kObjectScreenCount)), 0u);
    for (uint32_t a = kBehind; a < kBehind + kBehindBytes; a += 4) ASSERT_EQ(rd32(rdram_, a), 0xA5A5A5A5u) << std::hex << a;
}

}  // namespace
}  // namespace mainloop_test
