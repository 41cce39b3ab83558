// The drawing passes of one fight frame in the main loop's order, on a planted scene: 24
// scene nodes (placed models with colour sets, the instanced floor pieces, six sprite rows
// of 10 puffs, display lists), 200 live effects on both sides of fighter 1, two 180 x 190
// fighters with 8 afterimage copies each and their shadows, four particle bursts, the 2D
// layer's bars and digits and a full glyph list. The camera's placement routines and the
// sprite blitter run real.
#include <benchmark/benchmark.h>

#include <cmath>

#include "dedara/kit.h"
#include "dedara/registry.h"
#include "translated/camera/camera_ram.h"
#include "translated/camera/routines.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/effect_list.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/layer_2d.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/drawing/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/sections.h"
#include "translated/sprites/fighter_draw.h"
#include "translated/sprites/sprite_object_draw.h"
#include "translated/sprites/sprites_ram.h"

namespace {

namespace cr = bmk::translated::camera_ram;
namespace dr = bmk::translated::drawing_ram;
namespace fr = bmk::translated::fight_ram;
namespace mb = bmk::translated::mode_buffers_ram;
namespace sr = bmk::translated::sprites_ram;
using namespace bmk::translated;

constexpr uint32_t kBuffer = 0x80100000u;
constexpr uint32_t kBufferSize = 29600u;
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kHook = 0x80401000u;
constexpr uint32_t kPlanes = 0x80200000u;     // image planes, 0x10000 per slot
constexpr uint32_t kDigitImage = 0x802F0000u;  // a raw 8 x 12 image
constexpr uint32_t kModelLists = 0x802C0000u;

void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, static_cast<int32_t>(a), v); }
void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, static_cast<int32_t>(a), v); }
void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, static_cast<int32_t>(a), v); }
void wf(uint8_t* r, uint32_t a, float v) { dedara::swc1(r, static_cast<int32_t>(a), v); }
int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }

void hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

DedaraContext context() {
    DedaraContext ctx;
    dedara::init_context(&ctx);
    ctx.sp = reg(kStack);
    return ctx;
}

void image(uint8_t* r, uint32_t slot, int32_t ox, int32_t oy, uint32_t w, uint32_t h, uint32_t kind) {
    const uint32_t e = sr::kSegmentEntry + sr::kSegmentEntrySize * slot;
    const uint32_t plane = kPlanes + 0x10000u * slot;
    w32(r, e, plane);
    w32(r, e + 4, plane + 0xC000u);
    w16(r, e + 8, static_cast<uint32_t>(ox));
    w16(r, e + 10, static_cast<uint32_t>(oy));
    w16(r, e + 12, w);
    w16(r, e + 14, h);
    w16(r, e + 16, w);
    w16(r, e + 18, h);
    w16(r, e + 24, kind);
}

// The camera 600 scene units in front of the arena's centre, looking down -z; one scene
// unit per fight unit.
void plant_camera(uint8_t* r) {
    wf(r, cr::kSceneScale, 1.0f);
    wf(r, 0x80048DACu, 4096.0f * 600.0f);  // nearness 4096 at 600 units
    wf(r, cr::kCameraPosition, 0.0f);
    wf(r, cr::kCameraY, 100.0f);
    wf(r, cr::kCameraZ, 600.0f);
    for (uint32_t parity = 0; parity < 2; ++parity) {
        const uint32_t m = cr::kCameraViewMatrix + 64 * parity;
        for (uint32_t k = 0; k < 16; ++k) wf(r, m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wf(r, m + 52, -100.0f);
        wf(r, m + 56, -600.0f);
    }
    wf(r, cr::kCameraProjectionMatrix, 1.5f);
    wf(r, cr::kCameraProjectionMatrix + 20, 2.0f);
}

void plant_scene(uint8_t* r) {
    const float deg = static_cast<float>(M_PI / 180.0);
    wf(r, 0x80048FB0u, deg);
    wf(r, dr::kMirrorDegToRad, deg);
    wf(r, dr::kBurstAngleFactor, deg);
    w32(r, dr::kDisplayListBufferTable, kBuffer);
    w32(r, dr::kDisplayListBufferTable + 4, kBuffer + kBufferSize);
    w32(r, dr::kSceneDrawHook, kHook);
    w32(r, dr::kSceneModelList, kModelLists + 0x1000);
    w8(r, dr::kSceneNumber, 3);
    w8(r, sr::kMatchSetup, 1);
    w8(r, sr::kMatchSetup + 1, 3);
    // Nodes: 0-7 placed models (colour sets 1-8, every other mirrored), 8-13 the sprite
    // rows 0-5, 14 the instanced pieces, the rest display lists.
    for (uint32_t n = 0; n < 24; ++n) {
        const uint32_t a = dr::kSceneNodeTable + 12 * n;
        uint32_t flags = 0, arg = n;
        if (n < 8) flags = (n + 1) << 4 | (n % 2 ? 2 : 1);
        if (n >= 8 && n < 14) flags = 3, arg = n - 8;
        if (n == 14) flags = 5, arg = 0x802B0000u;
        w32(r, a, kModelLists + 16 * n);
        w16(r, a + 4, flags);
        w32(r, a + 8, arg);
        for (uint32_t k = 0; k < 6; ++k) wf(r, dr::kNodePlacementTable + 0x60 * k + 4 * n, 10.0f * n + k);
    }
    for (uint32_t i = 0; i < 40; ++i) wf(r, dr::kFloorChainPoints + 48 * i, 20.0f * i);
    wf(r, dr::kSceneUnitFactorX, 1.0f);
    wf(r, dr::kSceneUnitFactorY, 1.0f);
    for (uint32_t i = 0; i < 16; ++i) w8(r, dr::kNodeOrderEarly + 7 * i, i);
    for (uint32_t i = 0; i < 8; ++i) w8(r, dr::kNodeOrderLate + 7 * i, 16 + i);
    w8(r, dr::kNodeOrderEarlyCounts, 16);
    w8(r, dr::kNodeOrderLateCounts, 8);

    // The puff and effect image, the fighters, the 2D layer's images.
    image(r, 10, 16, 16, 32, 32, 7);
    image(r, 0, 90, 0, 180, 190, 0);
    image(r, 1, 90, 0, 180, 190, 0);
    image(r, 4, 0, 0, 128, 16, 0);
    image(r, 5, 0, 0, 128, 16, 0);
    image(r, 8, 16, 8, 32, 16, 7);
    image(r, 9, 16, 8, 32, 16, 7);
    for (uint32_t slot = 12; slot < 15; ++slot) image(r, slot, 0, 0, 64, 8, 0);
    w32(r, kDigitImage, 8);
    w32(r, kDigitImage + 4, 12);
    for (uint32_t d = 0; d < 10; ++d) w32(r, dr::kDigitImageTable + 4 * d, kDigitImage);
    w8(r, dr::kHealthBarShape, 4);
    w8(r, dr::kHealthBarShape + 1, 3);
    for (uint32_t i = 0; i < 8; ++i) w8(r, dr::kHealthBarShape + 4 + i, 114 + i % 6);
    for (uint32_t i = 0; i < 13; ++i) w8(r, dr::kHealthBarShape + 0xC + i, 1 + i % 4);
    for (uint32_t i = 0; i < 14; ++i) w8(r, dr::kHealthBarShape + 0x1C + i, 1 + i % 5);
    // The glyphs: 36 images of 16 x 16, the list full (15 glyphs and its end).
    for (uint32_t g = 0; g < mb::kGlyphCount; ++g) {
        w8(r, mb::kGlyphCodeTable + g, g);
        w32(r, mb::kGlyphImageTable + 4 * g, kPlanes + 0x100000u + 0x200u * g);
        const uint32_t rec = mb::kGlyphRecords + mb::kGlyphRecordSize * g;
        w16(r, rec, 8);
        w16(r, rec + 2, 8);
        w16(r, rec + 4, 16);
        w16(r, rec + 6, 16);
    }
    for (uint32_t i = 0; i < 15; ++i) {
        const uint32_t rec = fr::kGlyphList + 8 * i;
        w16(r, rec, 1 + (i * 5) % 30);
        w16(r, rec + 2, 4096);
        w16(r, rec + 4, (20 + 18 * i) << 7);
        w16(r, rec + 6, 200 << 8);
    }
    w16(r, fr::kGlyphList + 8 * 15, 0);

    // The fighters: their draw order, screen places, afterimages and shadows; the other
    // positions hold empty slots.
    for (uint32_t p = 0; p < 40; ++p) w8(r, fr::kDrawOrderList + p, 39 - p);
    w8(r, 0x8004AB79u, 1);  // the arena draws the tracked sprites as shadows
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t obj = fr::kFightObject + 256 * slot;
        const uint32_t rec = sr::kTrackedPoints + 48 * slot;
        w32(r, obj + 0x68, (110u + 100u * slot) << 16);
        w32(r, obj + 0x6C, 200u << 16);
        w16(r, rec + 0x22, 5);
        w32(r, rec + 0x1C, 200u << 12);
        w16(r, rec + 0x28, slot == 0 ? 30 : 0xFFE0);
        for (uint32_t row = 0; row < 190; ++row) w32(r, sr::kSpanTable + 1024 * slot + 4 * row, 0u << 16 | 179u);
        for (uint32_t i = 0; i < 8; ++i) {
            w32(r, sr::kObjectScreenList + 96 * slot + 12 * i, (100u + 100u * slot + 6u * i) << 12);
            w32(r, sr::kObjectScreenList + 96 * slot + 12 * i + 4, 200u << 12);
        }
    }
    // 200 live effects of the common image, nearer and farther than fighter 1.
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t a = fr::kEffectList + 28 * i;
        static const uint32_t kinds[4] = {1, 2, 8, 9};
        w8(r, a, kinds[i % 4]);
        w8(r, a + 1, 4 + i % 6);
        w32(r, a + 4, static_cast<uint32_t>(static_cast<int32_t>(i % 20) * 15 - 150));
        w32(r, a + 8, static_cast<uint32_t>(static_cast<int32_t>(i % 11) * 20 - 100));
        w32(r, a + 12, static_cast<uint32_t>(static_cast<int32_t>(i % 9) * 20));
        w8(r, a + 24, (i / 8) % 60);
    }
    // Six sprite rows of 10 puffs (the frame then fits its buffer) and four live bursts.
    DedaraContext ctx = context();
    ctx.a0 = 6;
    ctx.a1 = reg(0x430C0000u);  // 140.0
    ctx.a2 = reg(0x430C0000u);
    ctx.a3 = 200;
    fx_setup(r, &ctx);
    for (uint32_t row = 0; row < 6; ++row) w8(r, dr::kFxRowEntries + row, 10);
    DedaraContext reset = context();
    particle_bursts_reset(r, &reset);
    for (int n = 0; n < 4; ++n) {
        DedaraContext s = context();
        dedara::fpr_s(&s, 12) = 10.0f * static_cast<float>(n);
        dedara::fpr_s(&s, 14) = 5.0f;
        s.a2 = 0;
        s.a3 = 120;
        w32(r, kStack + 0x10, 1000000);  // bursts that stay live
        w32(r, kStack + 0x14, 4096);
        particle_burst_spawn(r, &s);
    }
}

uint8_t* fight_scene() {
    static uint8_t* rdram = [] {
        uint8_t* r = dedara::rdram_reserve();
        // The routines the passes reach through the function table.
        for (const auto& f : dedara::registered_functions())
            if (f.section == kSectionResident || f.section == kSectionBoot) dedara::register_function_address(f.vram, f.func);
        dedara::register_function_address(kHook, &hook);
        plant_camera(r);
        plant_scene(r);
        return r;
    }();
    return rdram;
}

uint32_t pointer(const uint8_t* r) { return dedara::lwu(r, reg(dr::kDisplayListPointer)); }

// A pass that takes the pointer word.
void by_word(uint8_t* r, void (*f)(uint8_t*, DedaraContext*)) {
    DedaraContext ctx = context();
    ctx.a0 = reg(dr::kDisplayListPointer);
    f(r, &ctx);
}

// A pass that takes the position and returns the new one.
void by_value(uint8_t* r, void (*f)(uint8_t*, DedaraContext*), uint32_t a1 = 0) {
    DedaraContext ctx = context();
    ctx.a0 = reg(pointer(r));
    ctx.a1 = a1;
    f(r, &ctx);
    w32(r, dr::kDisplayListPointer, static_cast<uint32_t>(ctx.v0));
}

// The 3D passes with the camera's position and angles.
void scene_pass(uint8_t* r, void (*f)(uint8_t*, DedaraContext*)) {
    DedaraContext ctx = context();
    ctx.a0 = reg(dr::kDisplayListPointer);
    ctx.a1 = reg(0x00000000u);
    ctx.a2 = reg(0x42C80000u);  // 100.0
    ctx.a3 = reg(0x44160000u);  // 600.0
    for (uint32_t k = 0; k < 3; ++k) w32(r, kStack + 0x10 + 4 * k, 0);
    f(r, &ctx);
}

void BM_FightFrameDrawing(benchmark::State& state) {
    uint8_t* r = fight_scene();
    uint32_t parity = 0;
    uint32_t commands = 0;
    uint32_t per[8] = {};
    for (auto _ : state) {
        w8(r, dr::kFrameParityByte, parity);
        w32(r, dr::kDisplayListPointer, kBuffer + kBufferSize * parity);
        // What the frame's logic leaves for the passes: fighter 1's nearness, the copies.
        w32(r, fr::kFightObject + 0x70, 4096);
        w32(r, fr::kFightObject + 256 + 0x70, 4096);
        w8(r, sr::kObjectScreenCount, 8);
        w8(r, sr::kObjectScreenCount + 1, 8);

        DedaraContext ctx = context();
        matrix_pool_reset(r, &ctx);
        uint32_t at = pointer(r);
        auto pass_done = [&](int i) {
            per[i] = (pointer(r) - at) / 8;
            at = pointer(r);
        };
        scene_pass(r, draw_3d_scene);
        pass_done(0);
        by_word(r, draw_tracked_sprites);
        pass_done(1);
        by_value(r, effect_list_draw, 1);
        pass_done(2);
        by_word(r, sprite_object_draw);
        pass_done(3);
        by_value(r, effect_list_draw, 0);
        pass_done(4);
        by_value(r, particle_bursts_draw);
        pass_done(5);
        scene_pass(r, draw_3d_scene_late);
        pass_done(6);
        by_word(r, draw_2d_layer);
        pass_done(7);
        commands = (pointer(r) - kBuffer - kBufferSize * parity) / 8;
        parity ^= 1;
    }
    state.counters["commands"] = commands;
    // Commands of each pass.
    static const char* const kPasses[8] = {"scene",         "tracked", "effects_behind", "objects",
                                           "effects_front", "bursts",  "scene_late",     "layer"};
    for (int i = 0; i < 8; ++i) state.counters[kPasses[i]] = per[i];
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FightFrameDrawing)->Unit(benchmark::kMicrosecond);

}  // namespace
