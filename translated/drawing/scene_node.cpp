// The drawing of one scene node: its colour set on, the node by its kind (a display
// list, a placed model, a sprite row or the instanced pieces), its colour set off.
#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// Frame: the argument area of dl_model_draw, then the three arguments and the mirror flag.
constexpr int64_t kFrame = 0x40;
// Stack arguments start at 0x10 because the calling convention keeps the first four words for a0
// to a3. The six placement words fill 0x14 to 0x28, so kArgScale at 0x2C follows them without a
// gap.
constexpr int64_t kArgParts = 0x10;
constexpr int64_t kArgX = 0x14;
constexpr int64_t kArgScale = 0x2C;
// The arguments live in the frame because registers do not survive the calls; code after a call
// reads them back from here.
constexpr int64_t kListPtr = 0x30;
constexpr int64_t kNode = 0x34;
constexpr int64_t kSplit = 0x38;
constexpr int64_t kMirror = 0x3C;

constexpr uint32_t kDrawSpriteNode = 0x800288BCu;  // `draw_sprite_node`
constexpr uint32_t kSpinArena = 8u;
constexpr uint32_t kSpinNode = 23u;

// Each value other than Top names a label inside the routine. Those starts skip the lowering of sp
// and the saving of the arguments, yet still raise sp at the end, so they need a frame that is
// already set up.
enum class Start { Top, Kind4, Kind0, Kind1, Kind2, Kind3, Kind5, ColoursOff };

uint32_t node_address(uint32_t n) { return kSceneNodeTable + kSceneNodeSize * n; }
// The low four bits hold the kind and the next four the colour set, where 0 means no set. Flags
// 0x31 are kind 1 with colour set 3.
uint32_t node_flags(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd16(rdram, node_address(frame_rd(rdram, ctx, kNode)) + kNodeFlags);
}
uint32_t node_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return rd32(rdram, node_address(frame_rd(rdram, ctx, kNode)) + field);
}

}  // namespace

// Every kind leads to colours_off, so colours set for one node do not leak into the next.
static void draw_scene_node_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x800134BC, 0x800134BE, 0x800134C6, 0x800134CE, 0x800134D6, 0x800134DE, 0,
        0x800135AC, 0x800134DE, 0,
        0x800135BC, 0x800134DE, 0,
        0x800135EC, 0x800134D6, 0x800134DE, 0,
        0x800135F4, 0x800134D6, 0x800134DE, 0,
        0x800135FC, 0x800134C6, 0x800134DE, 0,
        0x8001361C, 0x800134CE, 0x800134DE, 0,
        0x8001363C, 0x800134DE, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x800134BE, 0x800134C6, 0x800134CE, 0x800134D6, 0x800134DE);
    switch (start) {
        case Start::Top: break;
        case Start::Kind4: goto kind4;
        case Start::Kind0: goto kind0;
        case Start::Kind1: goto kind1;
        case Start::Kind2: goto kind2;
        case Start::Kind3: goto kind3;
        case Start::Kind5: goto kind5;
        case Start::ColoursOff: goto colours_off;
    }
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kNode, u32(ctx->a1));
    frame_wr(rdram, ctx, kSplit, u32(ctx->a2));

    // Colour set on: the set's primitive and environment colours become the node colours.
    {
        const uint32_t flags = node_flags(rdram, ctx);
        if ((flags & 0xF0u) == 0) goto kind_switch;
        // Set numbers count from 1 but the tables from 0, with three bytes to a set. For flags
        // 0x31, s is 2 and the loop copies bytes 6 to 8 of both tables.
        const uint32_t s = ((flags & 0xF0u) >> 4) - 1u;
        for (uint32_t i = 0; i < 3; ++i) {
            wr8(rdram, kPositiveColourOffset + i, rd8(rdram, kNodeColourSets + 3 * s + i));
            wr8(rdram, kNegativeColourOffset + i, rd8(rdram, kNodeColourSetsEnv + 3 * s + i));
        }
        ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
    }
    DEDARA_CALL(0x800134BE, 0x8001BB9C, dl_set_node_colours);

kind_switch:
    switch (node_flags(rdram, ctx) & 0xFu) {
        case 0: goto kind0;
        case 1: goto kind1;
        case 2: goto kind2;
        case 3: goto kind3;
        case 4: goto kind4;
        case 5: goto kind5;
        // Kinds 6 to 15 draw nothing but still pass through the colour reset.
        default: goto colours_off;
    }

kind4:
    // Kind 4 is kind 0 with a condition: its list is called only while the timer is nonzero, and
    // control then falls through into kind0.
    if (rd32(rdram, kCameraMoveTimer) == 0) goto colours_off;
kind0:
    {
        const uint32_t list = node_word(rdram, ctx, kNodeList);
        if (list != 0) dl_append(rdram, frame_rd(rdram, ctx, kListPtr), kCallList, list);
    }
    goto colours_off;

kind3:
    ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
    // For this kind the argument word is the effect table row, which draw_sprite_node takes in a1.
    ctx->a1 = reg(node_word(rdram, ctx, kNodeArgument));
    DEDARA_CALL_VRAM(0x800134C6, kDrawSpriteNode);
    goto colours_off;

kind5:
    ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
    ctx->a1 = reg(frame_rd(rdram, ctx, kNode));
    // The third argument is passed on unchanged; no other kind reads it.
    ctx->a2 = reg(frame_rd(rdram, ctx, kSplit));
    DEDARA_CALL(0x800134CE, 0x8001BE18, dl_node_instances_draw);
    goto colours_off;

kind1:
    frame_wr(rdram, ctx, kMirror, 0);
    goto model;
kind2:
    // Kinds 1 and 2 share the model code and differ only in this flag, which reaches dl_model_draw
    // in a1.
    frame_wr(rdram, ctx, kMirror, 1);
model:
    {
        // Node 23 of arena 8 spins.
        if (rd8(rdram, kSceneNumber) == kSpinArena && frame_rd(rdram, ctx, kNode) == kSpinNode) {
            wr8(rdram, kViewSpinFlag, 1);
        }
        const uint32_t i = node_word(rdram, ctx, kNodeArgument);
        ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
        ctx->a1 = reg(frame_rd(rdram, ctx, kMirror));
        ctx->a2 = reg(node_word(rdram, ctx, kNodeList));
        ctx->a3 = 0;
        frame_wr(rdram, ctx, kArgParts, 0);
        for (uint32_t k = 0; k < 6; ++k) {
            // The placement is stored as six parallel arrays: k picks the array and i the word in
            // it. With i = 3 and k = 2 the word lies at the table plus two strides plus 12.
            frame_wr(rdram, ctx, kArgX + 4 * k, rd32(rdram, kNodePlacementTable + kPlacementArrayStride * k + 4 * i));
        }
        frame_wr(rdram, ctx, kArgScale, 0);
    }
    DEDARA_CALL(0x800134D6, 0x8001C5EC, dl_model_draw);
    // Cleared after each model, whether or not it was set, so the spin does not carry over to the
    // next one.
    wr8(rdram, kViewSpinFlag, 0);

// The flags are read from memory again, and a node without a colour set leaves here with the node
// colours untouched.
colours_off:
    // Colour set off: the node colours are cleared and sent again.
    if ((node_flags(rdram, ctx) & 0xF0u) == 0) goto done;
    for (uint32_t i = 0; i < 3; ++i) {
        wr8(rdram, kPositiveColourOffset + i, 0);
        wr8(rdram, kNegativeColourOffset + i, 0);
    }
    ctx->a0 = reg(frame_rd(rdram, ctx, kListPtr));
    DEDARA_CALL(0x800134DE, 0x8001BB9C, dl_set_node_colours);
done:
    ctx->sp += kFrame;
}

void draw_scene_node(uint8_t* rdram, DedaraContext* ctx) { draw_scene_node_from(rdram, ctx, 0x800134BC, Start::Top); }
void draw_scene_node_kind4_800135AC(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x800135AC, Start::Kind4);
}
void draw_scene_node_kind0_800135BC(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x800135BC, Start::Kind0);
}
void draw_scene_node_kind1_800135EC(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x800135EC, Start::Kind1);
}
void draw_scene_node_kind2_800135F4(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x800135F4, Start::Kind2);
}
void draw_scene_node_kind3_800135FC(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x800135FC, Start::Kind3);
}
void draw_scene_node_kind5_8001361C(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x8001361C, Start::Kind5);
}
// Runs only the colour reset and the release of the frame.
void draw_scene_node_colours_off_8001363C(uint8_t* rdram, DedaraContext* ctx) {
    draw_scene_node_from(rdram, ctx, 0x8001363C, Start::ColoursOff);
}

DEDARA_REGISTER(kSectionResident, 0x800134BC, dedara::kSizeToNext, draw_scene_node);
DEDARA_REGISTER(kSectionResident, 0x800135AC, dedara::kSizeToNext, draw_scene_node_kind4_800135AC);
DEDARA_REGISTER(kSectionResident, 0x800135BC, dedara::kSizeToNext, draw_scene_node_kind0_800135BC);
DEDARA_REGISTER(kSectionResident, 0x800135EC, dedara::kSizeToNext, draw_scene_node_kind1_800135EC);
DEDARA_REGISTER(kSectionResident, 0x800135F4, dedara::kSizeToNext, draw_scene_node_kind2_800135F4);
DEDARA_REGISTER(kSectionResident, 0x800135FC, dedara::kSizeToNext, draw_scene_node_kind3_800135FC);
DEDARA_REGISTER(kSectionResident, 0x8001361C, dedara::kSizeToNext, draw_scene_node_kind5_8001361C);
DEDARA_REGISTER(kSectionResident, 0x8001363C, dedara::kSizeToNext, draw_scene_node_colours_off_8001363C);

}  // namespace bmk::translated
