// The scene cases of the sprite-object draw pass: kind 40 (a posed model of the scene's
// four), kind 41 (the scene's spinning model, or the anim-70 sprite in scene 8), kind 56
// (sprite 99 in up to four shared slots), kind 59 (a scene model lit by the scene's
// object callback) and kind 61 (a sprite drawn below the floor line and at its height).
//
// The prop tables have four rows. A model number above 3 (kinds 40 and 59) or a kind-40
// part level above 3 would read past them: such an object gets its projection and its
// own commands but no model, and writes no pose word.
#include "sprite_object_kinds.h"

#include "sprite_object_kinds_kit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated::sprite_object_kinds {

using namespace kit;
using namespace sprites_ram;

namespace {

// Scene header fields.
using scene_ram::kNegativeColourOffset;  // red, green, blue
using scene_ram::kPositiveColourOffset;
using scene_ram::kPropModelRecords;
using scene_ram::kPropModelRecordSize;
using scene_ram::kPropPoseRecords;
using scene_ram::kPropPoseRecordSize;
// Bounds both the model number and the kind-40 part level, so a byte of 0 to 3 passes and 4 is
// refused.
constexpr uint32_t kPropRows = scene_ram::kPropRecordCount;
// Byte offsets in a pose record. The light word is tested by its bits and the part level is stored
// as a float; the three words before them go to the model draw unchanged.
constexpr uint32_t kPoseLight = 12, kPosePartLevel = 16;

// `fight_object` fields.
using fight_ram::kObjHeight;
using fight_ram::kObjAltSpriteSet;
using fight_ram::kObjTypeByte;
using fight_ram::kObjPlacedModel;

// Frame words.
constexpr int64_t kCallbackOffsets = kPlacementRecord + 40;  // red, green, blue halfwords

constexpr uint32_t kPerspectiveOn = 0x00080000u;
// Changes one bit of the high other-mode word, bit 19, so word 1 is either that bit or 0 and the
// other mode bits stay as they are.
constexpr uint32_t kTexturePerspective = 0xBA001301u;

// Kind 41.
constexpr uint32_t kScene8 = 8;
constexpr uint32_t kScene7 = 7;
constexpr uint32_t kKind41Anim = 70, kKind41Entry = 31, kKind41SpriteKind = 12, kKind41Colour = 9;
constexpr uint32_t kScene2Model = 0x801A4980u;
constexpr uint32_t kScene3Model = 0x8019AF00u;
constexpr uint32_t kScene5Model = 0x801AB830u;
constexpr uint32_t kScene7Model = 0x80196F00u;
constexpr uint32_t kScene9Model = 0x801A02F0u;
// Scales have 12 fraction bits: 4096 is 1.0 and 5120 is 1.25.
constexpr uint32_t kUnitSize = 4096, kScene7LargeSize = 5120;

// Kind 56.
constexpr uint32_t kKind56Anim = 99, kKind56FirstEntry = 18, kKind56Slots = 4, kKind56FirstKind = 6;

// Kind 61: image slot 32 and its two buffer halves; the one-entry frame cache.
constexpr uint32_t kKind61Entry = 32, kKind61AltSet = 119, kKind61AltAnim = 96, kNoFloorFrame = 119;
constexpr uint32_t kKind61CacheAnim = 0x8004E9AAu;
constexpr uint32_t kKind61CacheFrame = 0x8004E9ABu;
constexpr uint32_t kKind61Colour = 0x80350000u;
constexpr uint32_t kKind61Alpha = 0x8035E100u;
// Two colour halves take 57600 bytes (0xE100), so they end exactly where the alpha halves begin.
// Changing a size means moving the alpha base too.
constexpr uint32_t kKind61ColourHalf = 28800u, kKind61AlphaHalf = 14400u;

// Does no range check; callers compare m with kPropRows first.
uint32_t pose(uint32_t m) { return kPropPoseRecords + kPropPoseRecordSize * m; }

// The lighting switch: off for +0.0 and -0.0 only.
bool lit(const uint8_t* rdram, uint32_t m) { return (rd32(rdram, pose(m) + kPoseLight) & 0x7FFFFFFFu) != 0; }

// dl_model_draw's translation words from the scene point.
void model_position(uint8_t* rdram, DedaraContext* ctx) {
    // Words 20, 24 and 28 are the sixth to eighth arguments on the callee's stack. They are copied
    // as raw bits, so no float conversion takes place.
    fset(rdram, ctx, 20, fw(rdram, ctx, kScenePoint));
    fset(rdram, ctx, 24, fw(rdram, ctx, kScenePoint + 4));
    fset(rdram, ctx, 28, fw(rdram, ctx, kScenePoint + 8));
}

void perspective_on(uint8_t* rdram, DedaraContext* ctx) { put(rdram, ctx, kTexturePerspective, kPerspectiveOn); }

// Both scales of a sprite from the object's depth scale.
uint32_t doubled(uint32_t scale, uint32_t depth) { return (scale * depth * 2u) >> 12; }

}  // namespace

void perspective_off(uint8_t* rdram, DedaraContext* ctx) { put(rdram, ctx, kTexturePerspective, 0); }

// --- Kinds 40 and 59 -------------------------------------------------------------------------

void model_project_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // The first two floats travel in f12 and f14, the third as raw bits in a2. The last argument
    // is the address of the object's depth word, not its value.
    dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, ctx->sp + kScenePoint);
    dedara::fpr_s(ctx, 14) = dedara::lwc1(rdram, ctx->sp + kScenePoint + 4);
    ctx->a2 = reg(fw(rdram, ctx, kScenePoint + 8));
    ctx->a3 = reg(u32(ctx->s0) + kObjDepth);
}

bool kind40_model_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Sent before the range check, because kind40_end switches perspective off even for an object
    // that gets no model.
    perspective_on(rdram, ctx);
    const uint32_t m = obj_field8(rdram, ctx, kObjPlacedModel);
    const uint32_t level = obj_field8(rdram, ctx, kObjOwner);
    if (m >= kPropRows || level >= kPropRows) return false;
    ctx->a0 = ctx->s6;
    ctx->a1 = 0;
    ctx->a2 = 0;
    ctx->a3 = m;
    fset(rdram, ctx, 16, level);
    model_position(rdram, ctx);
    // The pose record's first three words fill the places where kind 41 puts its spin angles.
    for (uint32_t i = 0; i < 3; ++i) fset(rdram, ctx, 32 + 4 * i, rd32(rdram, pose(m) + 4 * i));
    fset(rdram, ctx, 44, 0);
    return true;
}

// Runs after the draw call, so it reads the model number and part level from the object again and
// repeats the range check instead of relying on a kept result.
void kind40_end(uint8_t* rdram, DedaraContext* ctx) {
    // The pipe sync has to come before the mode change, so that primitives still in the pipeline
    // finish with perspective on.
    put(rdram, ctx, 0xE7000000u, 0);
    perspective_off(rdram, ctx);
    const uint32_t m = obj_field8(rdram, ctx, kObjPlacedModel);
    const uint32_t level = obj_field8(rdram, ctx, kObjOwner);
    if (m >= kPropRows || level >= kPropRows) return;
    // The level is converted, not copied as bits: part level 2 is stored as 2.0f.
    wrf(rdram, pose(m) + kPosePartLevel, static_cast<float>(level));
}

bool kind59_lit(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t m = obj_field8(rdram, ctx, kObjPlacedModel);
    // The range check must stay on the left: it keeps lit() from reading a pose record past the
    // fourth row.
    if (m >= kPropRows || !lit(rdram, m)) return false;
    ctx->t9 = reg(rd32(rdram, mainloop::kSceneObjectCallback));
    // The callback gets the placement record in the pass's frame; kind59_colour_offsets later
    // reads its three halfwords 40 bytes into that record.
    ctx->a0 = ctx->sp + kPlacementRecord;
    ctx->ra = reg(0x8002321Cu);
    return true;
}

// Splits each signed offset into a positive and a negative byte, of which at least one is 0. An
// offset of -5 gives positive 0 and negative 5; an offset of 0 clears both, so nothing is left
// from an earlier object.
void kind59_colour_offsets(uint8_t* rdram, DedaraContext* ctx) {
    for (uint32_t k = 0; k < 3; ++k) {
        const int32_t v = dedara::lh(rdram, ctx->sp + kCallbackOffsets + 2 * k);
        if (v > 0) {
            wr8(rdram, kPositiveColourOffset + k, static_cast<uint32_t>(v) & 0xFFu);
            wr8(rdram, kNegativeColourOffset + k, 0);
        } else {
            wr8(rdram, kPositiveColourOffset + k, 0);
            wr8(rdram, kNegativeColourOffset + k, static_cast<uint32_t>(-v) & 0xFFu);
        }
    }
}

bool kind59_model_arguments(uint8_t* rdram, DedaraContext* ctx) {
    perspective_on(rdram, ctx);
    const uint32_t m = obj_field8(rdram, ctx, kObjPlacedModel);
    if (m >= kPropRows) return false;
    ctx->a0 = ctx->s6;
    ctx->a1 = 0;
    // Kind 59 hands over a word from the model record in a2 and leaves a3 at 0, where kind 40
    // passes the model number in a3 and 0 in a2.
    ctx->a2 = reg(rd32(rdram, kPropModelRecords + kPropModelRecordSize * m));
    ctx->a3 = 0;
    fset(rdram, ctx, 16, 0);
    model_position(rdram, ctx);
    for (uint32_t i = 0; i < 3; ++i) fset(rdram, ctx, 32 + 4 * i, rd32(rdram, pose(m) + 4 * i));
    fset(rdram, ctx, 44, 0);
    return true;
}

void kind59_end(uint8_t* rdram, DedaraContext* ctx) {
    perspective_off(rdram, ctx);
    const uint32_t m = obj_field8(rdram, ctx, kObjPlacedModel);
    // Tests the light word again, so it must still hold what kind59_lit saw; otherwise the offsets
    // would stay set for later drawing. After an unlit model the colour bytes are left untouched.
    if (m >= kPropRows || !lit(rdram, m)) return;
    for (uint32_t k = 0; k < 3; ++k) wr8(rdram, kPositiveColourOffset + k, 0);
    for (uint32_t k = 0; k < 3; ++k) wr8(rdram, kNegativeColourOffset + k, 0);
}

// --- Kind 41 ---------------------------------------------------------------------------------

Kind41Path kind41_scene(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t scene = rd8(rdram, kSceneNumber);
    // kind41_model_choice takes the scene from v0, so v0 has to survive until then.
    ctx->v0 = scene;
    switch (scene) {
        // These scenes must match the cases of kind41_model_case. One listed only here would reach
        // the draw with whatever model address the frame word already held.
        case 2: case 3: case 5: case 7: case 9:
            return Kind41Path::Model;
        case kScene8:
            return Kind41Path::Sprite;
        default:
            return Kind41Path::Nothing;
    }
}

void kind41_sprite_begin(uint8_t* rdram, DedaraContext* ctx) {
    wr8(rdram, kSpriteKind, kKind41SpriteKind);
    wr32(rdram, kImageSlotIndex, kKind41Entry);
    ctx->s2 = kKind41Anim;
    ctx->a0 = ctx->s6;
    ctx->a1 = kKind41Colour;
    ctx->a2 = 0;
}

bool kind41_lookup_due(uint8_t* rdram, DedaraContext* ctx) {
    // Only a count of 0 asks for a lookup; later objects of the pass draw from the image already
    // in slot 31.
    if (fb(rdram, ctx, kKind41PassCount) != 0) return false;
    ctx->a0 = reg(rd32(rdram, kImageSlotIndex));
    ctx->a1 = kKind41Anim;
    ctx->a2 = ctx->s5;
    ctx->a3 = 2;
    fset(rdram, ctx, kArgSecondRecord, 0);
    return true;
}

void kind41_count(uint8_t* rdram, DedaraContext* ctx) {
    fsetb(rdram, ctx, kKind41PassCount, fb(rdram, ctx, kKind41PassCount) + 1u);
}

void kind41_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t depth = obj_word(rdram, ctx, kObjDepth);
    // With a scale of 4096 and a depth of 4096 the result is 8192, twice the unit size.
    blit_arguments(rdram, ctx, doubled(u32(ctx->s7), depth), doubled(fw(rdram, ctx, kScaleY), depth), kBlitMode5,
                   fb(rdram, ctx, kFlipFlag), 0, 0x80022ECCu);
}

void kind41_model_choice(uint8_t* rdram, DedaraContext* ctx) {
    // Both defaults are set before the case runs, since only scene 7 replaces them.
    ctx->t2 = kUnitSize;
    ctx->t1 = 1;
    const uint32_t scene = u32(ctx->v0);
    // The unsigned subtraction makes one test of the range 2 to 9: scene 0 wraps to a huge number
    // and fails. Scenes 4, 6 and 8 pass but fall to the default case.
    if (scene - 2u < 8u) kind41_model_case(rdram, ctx, scene);
}

void kind41_model_case(uint8_t* rdram, DedaraContext* ctx, uint32_t scene) {
    switch (scene) {
        case 2:
            fset(rdram, ctx, kKind41Model, kScene2Model);
            break;
        case 3:
            fset(rdram, ctx, kKind41Model, kScene3Model);
            break;
        case 5:
            fset(rdram, ctx, kKind41Model, kScene5Model);
            break;
        case kScene7:
            // Objects in slots 2 and 3 of every four are drawn a quarter larger.
            ctx->t1 = 0;
            fset(rdram, ctx, kKind41Model, kScene7Model);
            // The slot is read from the object's address, which relies on objects 256 bytes apart
            // in an array aligned to 1024 bytes.
            if ((u32(ctx->s0) & 0x200u) != 0) ctx->t2 = kScene7LargeSize;
            break;
        case 9:
            fset(rdram, ctx, kKind41Model, kScene9Model);
            break;
        default:
            break;
    }
}

void kind41_model_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Objects in odd slots spin the other way.
    const int32_t d = (u32(ctx->s0) & 0x100u) != 0 ? -1 : 1;
    perspective_on(rdram, ctx);
    const int32_t p = static_cast<int32_t>(u32(ctx->s7) * u32(ctx->t2));
    // Divides by 4096 toward zero: adding 4095 first turns -1 into 0, where a bare shift would
    // give -1. The result replaces s7, so a second call for the same object would apply the size
    // twice. With s7 = 4096 and t2 = 5120 it becomes 5120.
    ctx->s7 = (p < 0 ? static_cast<int32_t>(static_cast<uint32_t>(p) + 4095u) : p) >> 12;
    const int32_t c = dedara::lh(rdram, reg(mainloop::kDegreeCycle));
    // Eight degrees per count, with the sign kept by the remainder: a count of 50 gives 400 % 360
    // = 40, or -40 for an odd slot.
    const int32_t angle = static_cast<int32_t>(static_cast<uint32_t>(d) * static_cast<uint32_t>(c) * 8u) % 360;
    const uint32_t t1 = u32(ctx->t1);
    const uint32_t scale = doubled(u32(ctx->s7), obj_word(rdram, ctx, kObjDepth));
    fset(rdram, ctx, 16, obj_field8(rdram, ctx, kObjOwner));
    model_position(rdram, ctx);
    ctx->a2 = reg(fw(rdram, ctx, kKind41Model));
    fset(rdram, ctx, 36, float_bits(0.0f));
    ctx->a0 = ctx->s6;
    ctx->a1 = 0;
    ctx->a3 = 0;
    // t1 must be 0 or 1, as it selects the axis word that gets the angle. With an angle of 40, t1
    // = 1 puts 40.0 here and 0.0 in word 40; scene 7, with t1 = 0, does the reverse.
    fset(rdram, ctx, 32, float_bits(static_cast<float>(static_cast<int32_t>(t1 * static_cast<uint32_t>(angle)))));
    fset(rdram, ctx, 40,
         float_bits(static_cast<float>(static_cast<int32_t>((t1 ^ 1u) * static_cast<uint32_t>(angle)))));
    // Unlike the angles, the scale is passed as a fixed-point integer.
    fset(rdram, ctx, 44, scale);
}

// --- Kind 56 ---------------------------------------------------------------------------------

Kind56Step kind56_begin(uint8_t* rdram, DedaraContext* ctx) {
    // Leaves before anything is written, so a hidden object changes neither the registers nor the
    // image slot.
    if (rd8(rdram, mainloop::kHiddenPlayer) != 0) return Kind56Step::Hidden;
    fset(rdram, ctx, kScaleY, kUnitSize);
    ctx->s2 = kKind56Anim;
    ctx->s7 = kUnitSize;
    // The sum is not cut to a byte: a setup byte of 255 gives 256, which no object byte equals, so
    // the side is 1.
    const uint32_t side = rd8(rdram, kMatchSetup) + 1u == obj_field8(rdram, ctx, kObjSpawnerHandler) ? 0u : 1u;
    ctx->s3 = side;
    // The count is shared by both sides: the k-th image goes to slot side + 18 + 2k.
    const uint32_t k = fb(rdram, ctx, kKind56PassCount);
    // From the fifth object on this value stands, and the object reuses the side's first slot, 18
    // or 19, without a lookup.
    wr32(rdram, kImageSlotIndex, kKind56FirstEntry + side);
    if (k >= kKind56Slots) return Kind56Step::Draw;
    // Side 1 with k = 2 gives slot 23; the whole range is 18 to 25. The step of 2 keeps the two
    // sides' slots apart.
    const uint32_t n = kKind56FirstEntry + side + 2u * k;
    wr32(rdram, kImageSlotIndex, n);
    wr8(rdram, kSpriteKind, k + kKind56FirstKind);
    ctx->a0 = reg(rd32(rdram, kImageSlotIndex));
    ctx->a1 = kKind56Anim;
    ctx->a2 = ctx->s5;
    ctx->a3 = 2;
    fset(rdram, ctx, kArgSecondRecord, 0);
    return Kind56Step::Lookup;
}

void kind56_count(uint8_t* rdram, DedaraContext* ctx) {
    // Has to follow the lookup: kind56_begin derives the next free slot and sprite kind from this
    // count.
    fsetb(rdram, ctx, kKind56PassCount, fb(rdram, ctx, kKind56PassCount) + 1u);
}

void kind56_colour_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = ctx->s6;
    ctx->a1 = obj_field8(rdram, ctx, kObjColour);
    ctx->a2 = 0;
}

void kind56_blit_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Multiplying by the unit size and shifting back gives the depth itself, as long as it is
    // below 2^20.
    const uint32_t scale = scaled(kUnitSize, obj_word(rdram, ctx, kObjDepth));
    blit_arguments(rdram, ctx, scale, scale, kBlitMode5, 0, 0, 0x80023198u);
}

// --- Kind 61 ---------------------------------------------------------------------------------

bool kind61_begin(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, 0xFA000100u, 0);
    put(rdram, ctx, 0xFB000000u, 0);
    wr32(rdram, kImageSlotIndex, kKind61Entry);
    wr8(rdram, kSpriteKind, 0);
    const uint32_t alt = obj_field8(rdram, ctx, kObjAltSpriteSet);
    wr8(rdram, u32(ctx->s0) + kObjTypeByte, 0);
    // The swap comes before the cache test, so the cache compares and records anim 96 rather than
    // the object's own.
    if (alt == kKind61AltSet) ctx->s2 = kKind61AltAnim;
    const uint32_t anim = u32(ctx->s2);
    const uint32_t frame = u32(ctx->s5);
    // Kept in the frame because kind61_record needs the requested frame after the lookup call.
    fset(rdram, ctx, kKeptWord2, frame);
    // The cache starts zeroed with the game's RAM and outlives the fight.
    if (anim == rd8(rdram, kKind61CacheAnim) && frame == rd8(rdram, kKind61CacheFrame)) {
        // With the toggle at 0, b becomes 1 and the slot points at colour 0x80357080 and alpha
        // 0x80361940; the next hit goes back to the first halves.
        const uint32_t b = rd8(rdram, boot_ram::kSegScene12Toggle) ^ 1u;
        wr8(rdram, boot_ram::kSegScene12Toggle, b);
        wr32(rdram, entry_address(kKind61Entry) + kSegBuffer, kKind61Colour + b * kKind61ColourHalf);
        wr32(rdram, entry_address(kKind61Entry) + kSegImage, kKind61Alpha + b * kKind61AlphaHalf);
        return false;
    }
    ctx->a0 = reg(rd32(rdram, kImageSlotIndex));
    ctx->a1 = reg(anim);
    ctx->a2 = reg(frame);
    ctx->a3 = 1;
    // The alternate-set byte goes in as the second record, where the other scene cases pass 0.
    fset(rdram, ctx, kArgSecondRecord, alt);
    return true;
}

void kind61_record(uint8_t* rdram, DedaraContext* ctx) {
    // Written only after a lookup, since a hit leaves the pair unchanged. Just the low bytes are
    // kept while the test compares full words, so an anim or frame above 255 cannot hit.
    wr8(rdram, kKind61CacheAnim, u32(ctx->s2) & 0xFFu);
    wr8(rdram, kKind61CacheFrame, fw(rdram, ctx, kKeptWord2) & 0xFFu);
}

bool kind61_floor_arguments(uint8_t* rdram, DedaraContext* ctx) {
    if (u32(ctx->s5) == kNoFloorFrame) return false;
    const uint32_t depth = obj_word(rdram, ctx, kObjDepth);
    // The floor image takes its draw mode and vertical mirror from the scene's parameters;
    // kind61_object_arguments uses the slot's own mode and no mirror.
    blit_arguments(rdram, ctx, scaled(u32(ctx->s7), depth), scaled(fw(rdram, ctx, kScaleY), depth),
                   rd8(rdram, scene_ram::kSceneSpriteParameter), 0, rd8(rdram, scene_ram::kSceneSpriteParameter2), 0x80023540u);
    return true;
}

void kind61_place_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Must happen before place_in_scene is called, as that call is given the object itself.
    wr32(rdram, u32(ctx->s0) + kObjHeight, fw(rdram, ctx, kKind61SavedHeight));
    ctx->a0 = ctx->s0;
    ctx->a1 = ctx->sp + kPlacementRecord;
}

void kind61_object_arguments(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, 0xE7000000u, 0);
    put(rdram, ctx, 0xFA000100u, 0);
    put(rdram, ctx, 0xFB000000u, 0);
    // Read again here rather than carried over from the floor image, so the object is scaled by
    // the depth word it holds at this point.
    const uint32_t depth = obj_word(rdram, ctx, kObjDepth);
    // The slot's mode is a signed halfword, so 0xFFFF reaches the blitter as 0xFFFFFFFF.
    const uint32_t mode = static_cast<uint32_t>(rd16s(rdram, entry_address(rd32(rdram, kImageSlotIndex)) + 24u));
    blit_arguments(rdram, ctx, scaled(u32(ctx->s7), depth), scaled(fw(rdram, ctx, kScaleY), depth), mode, 0, 0,
                   0x80023630u);
}

}  // namespace bmk::translated::sprite_object_kinds
