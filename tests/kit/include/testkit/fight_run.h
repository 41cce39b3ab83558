#pragma once
// The synthetic game that the fight runs end to end play through the main loop: the game's
// synthetic cartridge with made-up front-end and fight blocks, the resident tables the loop
// reads, the arena's set-up (a model list and a draw hook), the images of both fighters and
// the 2D layer, what the fight's drawing reads beside the busy fight (spans, digits, button
// masks), the pads that make the busy fight's scripted commands, and stand-ins for the
// camera's placement that put a fight position on the screen. Header only: the callers link
// the translated routines.
#include <bit>
#include <cstdint>
#include <vector>

#include "dedara/kit.h"
#include "testkit/busy_fight.h"
#include "testkit/cartridge.h"
#include "testkit/fakes.h"
#include "testkit/game_cartridge.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sprites/sprites_ram.h"

namespace testkit::fight_run {

namespace ml = bmk::translated::mainloop;

// ROM layout of the synthetic cartridge: the game's cartridge builder's.
inline constexpr uint32_t kRomFrontEnd = game_cartridge::kRomFrontEnd;
inline constexpr uint32_t kRomFight = game_cartridge::kRomFight;
inline constexpr uint32_t kRomFighterBase = game_cartridge::kRomFighterBase;  // + 0x1000 per character
inline constexpr uint32_t kRomAssetBase = game_cartridge::kRomAssetBase;      // + 0x1000 per asset
inline constexpr uint32_t kAssetDestination = game_cartridge::kAssetDestination;

// Scene routines reached through the scene set-up table and the callback slots.
inline constexpr uint32_t kSceneSetup = 0x80401000u;
inline constexpr uint32_t kSceneDrawCallback = 0x80401010u;
inline constexpr uint32_t kSceneObjectCallback = 0x80401020u;
inline constexpr uint32_t kScenePerFrameCallback = 0x80401030u;
inline constexpr uint32_t kSceneHook = 0x80402000u;

// The arena's model list, the fighters' images, the 2D layer's images and the digits.
inline constexpr uint32_t kArenaModel = 0x80340000u;
inline constexpr uint32_t kFighterImage[2] = {0x80300000u, 0x80308000u};
inline constexpr uint32_t kImages = 0x80310000u;
inline constexpr uint32_t kDigitImage = 0x8031F000u;
inline constexpr uint32_t kImagePlaneBytes = 0x6000u;

namespace detail {
inline int32_t sx(uint32_t a) { return static_cast<int32_t>(a); }
inline void w8(uint8_t* r, uint32_t a, uint32_t v) { dedara::sb(r, sx(a), v); }
inline void w16(uint8_t* r, uint32_t a, uint32_t v) { dedara::sh(r, sx(a), v); }
inline void w32(uint8_t* r, uint32_t a, uint32_t v) { dedara::sw(r, sx(a), v); }
}  // namespace detail

// The front-end and fight blocks the runs inflate: bytes no inflate of the wrong stream
// would reproduce; the fighters' and assets' blocks are the cartridge builder's.
using game_cartridge::asset_image;
using game_cartridge::fighter_image;
using game_cartridge::pattern;
inline std::vector<uint8_t> front_end_image() { return pattern(6000, 1); }
inline std::vector<uint8_t> fight_image() { return pattern(5000, 2); }

// Builds the cartridge with those blocks and plants the segment table and the assets'
// destinations; returns the cartridge image.
inline std::vector<uint8_t> plant_cartridge(uint8_t* rdram) {
    game_cartridge::GameCartridge cart;
    cart.code_bytes(game_cartridge::kSegmentFrontEnd, front_end_image())
        .code_bytes(game_cartridge::kSegmentFight, fight_image());
    return cart.build(rdram);
}

// Resident tables the loop reads (values of a made-up cartridge): music tracks, every
// scene's set-up routine, camera poses and moves, the degree conversion, the TV type.
inline void plant_resident_tables(uint8_t* rdram) {
    for (uint32_t i = 0; i < 12; ++i) detail::w8(rdram, ml::kMusicTrackTable + i, 20 + i);
    for (uint32_t scene = 0; scene < 13; ++scene) {
        detail::w32(rdram, ml::kSceneSetupTable + 4 * scene, kSceneSetup);
        const uint32_t start = ml::kCameraPoseTable + 20 * scene;
        for (uint32_t k = 0; k < 5; ++k) dedara::swc1(rdram, detail::sx(start + 4 * k), 10.0f * scene + k);
        const uint32_t end = ml::kCameraMoveTable + 40 * scene;
        dedara::swc1(rdram, detail::sx(end + 4), 7.5f);
        dedara::swc1(rdram, detail::sx(end + 0x1C), 123.9f);
        dedara::swc1(rdram, detail::sx(end + 0x24), 2.0f);
    }
    // Degrees to radians, written as a product and a quotient of doubles.
    for (uint32_t k = 0; k < 2; ++k) {
        dedara::sdc1(rdram, detail::sx(ml::kEndCameraDoubles + 16 * k), 3.141592653589793);
        dedara::sdc1(rdram, detail::sx(ml::kEndCameraDoubles + 16 * k + 8), 180.0);
    }
    detail::w32(rdram, ml::kTvTypeWord, 1);
}

// The fixed game-data lists that the fight frame calls, each planted as only its end
// command.
inline void plant_fixed_list_ends(uint8_t* rdram) {
    static constexpr uint32_t kLists[] = {ml::kFixedInitialDisplayList, 0x80045FE0u, 0x80047D30u,
                                          0x80047C40u, 0x80047CB0u, 0x80046010u, 0x80047F60u,
                                          0x80047F00u, 0x80047FE0u};
    for (uint32_t list : kLists) {
        detail::w32(rdram, list, 0xB8000000u);
        detail::w32(rdram, list + 4, 0);
    }
}

// One image of the segment table: its two planes filled with a pattern.
inline void plant_image(uint8_t* rdram, uint32_t slot, uint32_t plane, int32_t ox, int32_t oy, uint32_t w,
                        uint32_t hgt, uint32_t kind) {
    const uint32_t e = bmk::translated::sprites_ram::kSegmentEntry + 28 * slot;
    detail::w32(rdram, e, plane);
    detail::w32(rdram, e + 4, plane + 0x4000);
    detail::w16(rdram, e + 8, static_cast<uint32_t>(ox));
    detail::w16(rdram, e + 10, static_cast<uint32_t>(oy));
    detail::w16(rdram, e + 12, w);
    detail::w16(rdram, e + 14, hgt);
    detail::w16(rdram, e + 16, w);
    detail::w16(rdram, e + 18, hgt);
    detail::w16(rdram, e + 24, kind);
    for (uint32_t a = plane; a < plane + kImagePlaneBytes; a += 4) detail::w32(rdram, a, 0x8421F0F0u ^ a);
}
// Both fighters' images, the 2D layer's panels, the timer's and the messages' images.
inline void plant_images(uint8_t* rdram) {
    plant_image(rdram, 0, kFighterImage[0], 24, 0, 48, 64, 0);
    plant_image(rdram, 1, kFighterImage[1], 24, 0, 48, 64, 0);
    plant_image(rdram, 4, kImages, 0, 0, 128, 16, 0);
    plant_image(rdram, 5, kImages + 0x2000, 0, 0, 128, 16, 0);
    plant_image(rdram, 28, kImages + 0x4000, 8, 8, 16, 16, 0);
    plant_image(rdram, 10, kImages + 0x6000, 4, 4, 8, 8, 7);
    plant_image(rdram, 8, kImages + 0x8000, 16, 8, 32, 16, 7);
    plant_image(rdram, 9, kImages + 0xA000, 16, 8, 32, 16, 7);
}

// The arena's set-up: its callbacks, its model list (a sync and the end) and its draw hook.
inline void arena_setup(uint8_t* rdram) {
    namespace dr = bmk::translated::drawing_ram;
    detail::w32(rdram, ml::kSceneDrawCallback, kSceneDrawCallback);
    detail::w32(rdram, ml::kSceneObjectCallback, kSceneObjectCallback);
    detail::w32(rdram, ml::kScenePerFrameCallback, kScenePerFrameCallback);
    detail::w32(rdram, dr::kSceneModelList, kArenaModel);
    detail::w32(rdram, dr::kSceneDrawHook, kSceneHook);
    detail::w32(rdram, kArenaModel, 0xE7000000u);
    detail::w32(rdram, kArenaModel + 4, 0);
    detail::w32(rdram, kArenaModel + 8, 0xB8000000u);
    detail::w32(rdram, kArenaModel + 12, 0);
}

// The busy fight and what the fight's drawing reads beside it: each fighter's span rows
// and its fifth extension byte, the digits' images, A and B through the first two button
// masks of both players.
inline void plant_busy_fight(uint8_t* rdram) {
    namespace dr = bmk::translated::drawing_ram;
    namespace fr = bmk::translated::fight_ram;
    busy_fight::plant(rdram, false);
    plant_fixed_list_ends(rdram);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        for (uint32_t row = 0; row < 256; ++row) {
            detail::w32(rdram, bmk::translated::sprites_ram::kSpanTable + 1024 * slot + 4 * row, 2u << 16 | 45u);
        }
        detail::w8(rdram, fr::kPlayerExt + 256 * slot + 5, 100);
    }
    for (uint32_t d = 0; d < 10; ++d) detail::w32(rdram, dr::kDigitImageTable + 4 * d, kDigitImage);
    detail::w32(rdram, kDigitImage, 8);
    detail::w32(rdram, kDigitImage + 4, 12);
    for (uint32_t p = 0; p < 2; ++p) {
        detail::w16(rdram, ml::kPlayerButtonMasks + 12 * p, 0x8000);
        detail::w16(rdram, ml::kPlayerButtonMasks + 12 * p + 2, 0x4000);
    }
}

// The pad buttons that make the busy fight's scripted commands: A and B through the
// button masks, the directions as the pad's own.
inline uint16_t buttons_for(uint32_t commands) {
    uint16_t b = 0;
    if (commands & busy_fight::kButtonA) b |= 0x8000;
    if (commands & busy_fight::kButtonB) b |= 0x4000;
    if (commands & busy_fight::kUp) b |= ml::kButtonUp;
    if (commands & busy_fight::kDown) b |= ml::kButtonDown;
    if (commands & busy_fight::kBack) b |= ml::kButtonLeft;
    if (commands & busy_fight::kForward) b |= ml::kButtonRight;
    return b;
}

// Stand-ins for the camera's placement: a scene point carries the fight position at one
// pixel per 2048 units (a fighter's tracked point too), the screen position is the scene
// point around the screen's centre, nearness grows with depth.
inline void install_placement(Fakes& fakes) {
    namespace callee = ml::callee;
    fakes.add(callee::kTrackedPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t record = static_cast<uint32_t>(ctx->a0);
        const int32_t x = dedara::lw(rd, detail::sx(record));
        const int32_t y = dedara::lw(rd, detail::sx(record + 4));
        dedara::swc1(rd, detail::sx(record + 0x0C), static_cast<float>(x >> 11));
        dedara::swc1(rd, detail::sx(record + 0x10), static_cast<float>(y >> 11));
        dedara::swc1(rd, detail::sx(record + 0x18), static_cast<float>(y >> 11));
    });
    fakes.add(callee::kPointToScene, [](uint8_t* rd, DedaraContext* ctx) {
        dedara::swc1(rd, ctx->a3, static_cast<float>(static_cast<int32_t>(ctx->a0) >> 11));
        dedara::swc1(rd, dedara::lw(rd, ctx->sp + 16), static_cast<float>(static_cast<int32_t>(ctx->a2) >> 11));
        dedara::swc1(rd, dedara::lw(rd, ctx->sp + 20), static_cast<float>(static_cast<int32_t>(ctx->a1) >> 11));
    });
    fakes.add(callee::kPointProject, [](uint8_t* rd, DedaraContext* ctx) {
        const float z = std::bit_cast<float>(static_cast<uint32_t>(ctx->a2));
        dedara::sw(rd, ctx->a3, 4096u + 40u * static_cast<uint32_t>(dedara::trunc_w_s(z)));  // wraps as the console's
    });
    fakes.add(callee::kDepthScale, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t x = 160u + static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 12)));
        const uint32_t y = 200u - static_cast<uint32_t>(dedara::trunc_w_s(dedara::fpr_s(ctx, 14)));
        dedara::sw(rd, ctx->a3, x << 16);
        dedara::sw(rd, dedara::lw(rd, ctx->sp + 16), y << 16);
    });
}

}  // namespace testkit::fight_run
