// The tracked-sprite pass: a call of its fixed display list, then for each fighter that is
// shown a second image through the sprite blitter, placed at the fighter's screen x and at
// the screen y projected for its tracked point, in the arena's sprite mode and mirroring
// (the fighter's shadow in the arenas that draw mode 1), faded like the fighter.
#include "dedara/kit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/drawing/probes.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/callees.h"
#include "translated/drawing/drawn_list.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"
#include "translated/sections.h"
#include "translated/sprites/fighter_draw.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace ram_access;
using namespace sprites_ram;
using namespace tracked_sprites_frame;
using mainloop::callee::kDrawTrackedSprites;
// The arena's sprite mode and vertical mirroring of the tracked sprites.
using scene_ram::kSceneSpriteParameter;
using scene_ram::kSceneSpriteParameter2;

namespace {

constexpr uint32_t kTrackedSpriteList = 0x80045FE0u;  // the pass's fixed display list (game data)

// `tracked_point_record`, `fight_object` and `player_ext` fields.
constexpr uint32_t kRecScreenY = 0x1C;
constexpr uint32_t kRecFlags = 0x21;  // bit 7: mirrored
constexpr uint32_t kRecAnim = 0x22;
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjScreenX;
using fight_ram::kObjDepth;
using fight_ram::kObjFighterFlags;
using fight_ram::kExtHoldFlag;
using fight_ram::kExtChangeCounter;  // read as the fighter's fade level

constexpr uint32_t kMarkerAnim = 190;
constexpr uint32_t kUnitScale = 0x1000;
constexpr uint32_t kSharedFade = 0x10;
constexpr uint32_t kPlainMode = 5;
constexpr uint32_t kForcedModeValue = 9;  // a player's match byte that draws mode 1
constexpr uint32_t kOpaque = 128;
constexpr uint32_t kInvisibleLevel = 64;
constexpr uint32_t kPlayers = 2;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lwu(rdram, ctx->sp + off); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }

uint32_t object_of(uint32_t i) { return fight_ram::kFightObject + fight_ram::kFightObjectStride * i; }
uint32_t ext_of(uint32_t i) { return fight_ram::kPlayerExt + fight_ram::kPlayerExtStride * i; }
uint32_t record_of(uint32_t i) { return kTrackedPoints + kTrackedPointStride * i; }

// Position / 16 toward zero: 16.16 to the blitter's 20.12.
int32_t to_blit_fx(int32_t v) { return (v < 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) + 15u) : v) >> 4; }

void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kSize;
    fset(rdram, ctx, kSaveRa, u32(ctx->ra));
    fset(rdram, ctx, kDlPointer, u32(ctx->a0));
    dedara::dl_append(rdram, u32(ctx->a0), drawn_list_buffer(rdram), 0x06000000u, kTrackedSpriteList);
    fset(rdram, ctx, kPlayer, 0);
}

void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(fw(rdram, ctx, kSaveRa));
    ctx->sp += kSize;
}

// Player i's tests, alpha and image; true with the blitter's arguments set when it is drawn.
bool player_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kPlayer);
    const uint32_t rec = record_of(i), obj = object_of(i), ext = ext_of(i);
    if (rd16(rdram, fight_ram::kRoundEndMarker) != 0 && rd8(rdram, fight_ram::kFinishSlot) == i) return false;
    if (rd16(rdram, rec + kRecAnim) == kMarkerAnim) return false;
    if (rd8(rdram, ext + kExtHoldFlag) != 0) return false;
    if (rd8(rdram, mainloop::kHiddenPlayer) == i + 1) return false;
    const uint32_t mirror_x = rd8(rdram, rec + kRecFlags) >= 0x80 ? 1u : 0u;

    wr16(rdram, kBlitPrimAlpha, 0);
    wr32(rdram, kImageSlotIndex, i);
    uint32_t sx = rd16(rdram, obj + kObjScale);
    uint32_t sy = rd16(rdram, obj + kObjSecondScale);
    if (sx == 0) sx = kUnitScale;
    if (sy == 0) sy = kUnitScale;
    if (rd8(rdram, kSceneNumber) == 0) sy /= 2;

    if (rd8(rdram, fight_ram::kLastHitter) == i + 1) {
        const uint32_t v = rd8(rdram, fight_ram::kLastHitterChangeMark);
        if (v != 0) wr16(rdram, kBlitPrimAlpha, kOpaque - 2 * v);
    } else {
        wr16(rdram, kBlitPrimAlpha, kOpaque);
    }
    const uint32_t f = rd8(rdram, ext + kExtChangeCounter);
    if (f != 0) wr16(rdram, kBlitPrimAlpha, f < kInvisibleLevel ? kOpaque - 2 * f : 0);

    if (rd16s(rdram, kSegmentEntry + kSegmentEntrySize * i + kSegKind) == static_cast<int32_t>(kPlainMode)) return false;
    const uint32_t mode =
        rd8(rdram, kMatchSetup + 2 + i) == kForcedModeValue ? 1u : rd8(rdram, kSceneSpriteParameter);
    if ((rd8(rdram, obj + kObjFighterFlags) & kSharedFade) != 0) return false;

    const uint32_t depth = rd32(rdram, obj + kObjDepth);
    ctx->a0 = reg(fw(rdram, ctx, kDlPointer));
    ctx->a1 = to_blit_fx(rd32s(rdram, obj + kObjScreenX));
    ctx->a2 = rd32s(rdram, rec + kRecScreenY);
    ctx->a3 = reg((depth * sx) >> 12);
    fset(rdram, ctx, kArgYScale, (depth * sy) >> 12);
    fset(rdram, ctx, kArgMode, mode);
    fset(rdram, ctx, kArgMirrorX, mirror_x);
    fset(rdram, ctx, kArgMirrorY, rd8(rdram, kSceneSpriteParameter2));
    return true;
}

bool next_player(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kPlayer) + 1;
    fset(rdram, ctx, kPlayer, i);
    return i < kPlayers;
}

}  // namespace

void draw_tracked_sprites(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001E0F4, 0x8001E0F6);
    drawing::check_dl_pointer_on_entry(rdram, kDrawTrackedSprites);
    make_frame(rdram, ctx);
player:
    if (player_arguments(rdram, ctx)) {
        DEDARA_CALL(0x8001E0F6, 0x8001ECB4u, sprite_blit);
    }
    if (next_player(rdram, ctx)) goto player;
    leave_frame(rdram, ctx);
}

DEDARA_REGISTER(kSectionResident, 0x8001E0F4, dedara::kSizeToNext, draw_tracked_sprites);

}  // namespace bmk::translated
