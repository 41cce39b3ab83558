// Props that react when a fighter comes within reach: one records the direction away from
// the fighter, one reacts by the animation it shows, one cracks in two steps, and an
// explosive one that bursts into twelve pieces of debris or, on arena 10, rumbles for 64
// frames with a burst every 16.
#include "fight_kit.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;
using anim_ram::kPropEventCounter;
using camera_ram::kSceneEventFlag;

namespace {

using fight_ram::kObjCrackStage;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjRumbleCount;
using fight_ram::kObjPropDirectionX;
using fight_ram::kObjPropDirectionZ;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjPropAnimation;
using fight_ram::kObjBreakableArmed;

constexpr uint32_t kDirectionReach = 0x20100050u;
constexpr uint32_t kDirectionFlags = 256u;
// The Z part stored when prop and fighter stand on the same spot. It is twice 255, in keeping with
// the doubled parts that the ordinary path stores.
constexpr uint32_t kNoDirectionZ = 510u;

constexpr uint32_t kLevelReach = 0x50081008u;
// Subtracted once per animation number, so only the top byte of the reach word changes: 0x50 at
// number 0, 0x46 at 1 and 0x1E at 5.
constexpr uint32_t kLevelReachStep = 0x0A000000u;
constexpr uint32_t kLevelNeverReacts = 6u;
constexpr uint32_t kLevelEvent = 5u;
constexpr uint32_t kLevelDebris = props_ram::kDebrisTables + 4u * props_ram::kDebrisTableBytes;

constexpr uint32_t kCrackReach = 0x30081008u;
constexpr uint32_t kCracked = 2u;
constexpr uint32_t kBroken = 3u;
constexpr uint32_t kCrackPieces = 4u;
constexpr uint32_t kCrackRise = 0x3000u;
constexpr uint32_t kCrackDebris = props_ram::kDebrisTables + 1u * props_ram::kDebrisTableBytes;

constexpr uint32_t kBlastReach = 0x50184040u;
constexpr uint32_t kBlastFlags = 16u;
constexpr uint32_t kBlastFlash = 0x2201u;
constexpr uint32_t kRumbleArena = 10u;
// One more than the 64 frames of the rumble, because the start entry lowers the count before it is
// first tested.
constexpr uint32_t kRumbleStart = 65u;
constexpr uint32_t kBlastDebris = props_ram::kDebrisTables + 7u * props_ram::kDebrisTableBytes;
constexpr uint32_t kBlastPieces = 3u;
constexpr uint32_t kRumbleEvery = 16u;
constexpr int32_t kRumbleSound = 4011;
constexpr uint32_t kRumbleShift = 4096u;
constexpr uint32_t kRumbleDebris = props_ram::kDebrisTables + 8u * props_ram::kDebrisTableBytes;
constexpr uint32_t kRumbleRise = 4096u;
constexpr int32_t kRumbleDirection = -32;
constexpr uint32_t kRumbleFlash = 0x2301u;

}  // namespace

// Leaves the prop unchanged until the reach test returns 0 in t3. It then works out the direction
// between the two positions, stores it on the prop as two 16-bit parts and requests the prop's
// voice. Both paths end in object_state_done.
void reach_direction_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4C70, 0x801B4C72, 0x801B4C7A, 0x801B4C82, 0x801B4C8A, 0x801B4C92);
    uint32_t o;
    ctx->t2 = reg(kDirectionReach);
    ctx->s6 = kDirectionFlags;
    DEDARA_CALL(0x801B4C72, 0x801B3E70, fighter_reach_test_flags);
    // A nonzero t3 means that no fighter is in reach; 0 is the hit. The other props here read the
    // result the same way.
    if (ctx->t3 != 0) {
        DEDARA_CALL(0x801B4C7A, 0x801AFD7C, object_state_done);
        return;
    }
    o = u32(ctx->fp);
    // t2 went in as the reach word but is now the address of the fighter that was found, so it
    // must be read before another call can replace it. The fighter's position goes in v0 and v1,
    // the prop's in a0 and a1; swapping the pairs would reverse the direction.
    ctx->v0 = rd32s(rdram, u32(ctx->t2) + kObjX);
    ctx->v1 = rd32s(rdram, u32(ctx->t2) + kObjZ);
    ctx->a0 = rd32s(rdram, o + kObjX);
    ctx->a1 = rd32s(rdram, o + kObjZ);
    DEDARA_CALL(0x801B4C82, 0x801C251C, planar_distance_direction);
    // The distance and the direction come back as integer bit patterns.
    o = u32(ctx->fp);
    // At distance 0 there is no direction to compute, so the fixed pair 0 and 510 is stored
    // instead.
    if (dedara::fpr_w(ctx, 0) == 0) {
        wr16(rdram, o + kObjPropDirectionX, 0);
        wr16(rdram, o + kObjPropDirectionZ, kNoDirectionZ);
    } else {
        wr16(rdram, o + kObjPropDirectionX, 2u * dedara::fpr_w(ctx, 2));
        wr16(rdram, o + kObjPropDirectionZ, 2u * dedara::fpr_w(ctx, 4));
    }
    DEDARA_CALL(0x801B4C8A, 0x801B2708, object_voice_request);
    DEDARA_CALL(0x801B4C92, 0x801AFD7C, object_state_done);
}

// The prop's animation number serves as its level: it sets how far the prop reaches, whether it
// can react and whether it raises the event. A hit ends in counter_prop_count, everything else in
// counter_prop_show.
void anim_level_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4CD4, 0x801B4CD6, 0x801B4CDE, 0x801B4CE6, 0x801B4CEE);
    uint32_t level;
    wr16(rdram, u32(ctx->fp) + kObjAnimNumber, 1);
    level = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
    // Each level takes 10 off the top byte of the reach word: level 2 gives 0x50 - 0x14 = 0x3C.
    // The mask keeps the low five bits of the level.
    ctx->t2 = reg(kLevelReach - (level & 31u) * kLevelReachStep);
    DEDARA_CALL(0x801B4CD6, 0x801B3E6C, fighter_reach_test);
    level = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
    // Level 6 is shown without reacting even when a fighter is in reach, so the level is checked
    // along with the test result.
    if (ctx->t3 != 0 || level == kLevelNeverReacts) {
        ctx->a1 = level;
        DEDARA_CALL(0x801B4CDE, 0x801B4994, counter_prop_show);
        return;
    }
    // Only level 5 writes the event byte, and it does so before the voice request and the count.
    if (level == kLevelEvent) wr8(rdram, kPropEventCounter, kLevelEvent);
    DEDARA_CALL(0x801B4CE6, 0x801B2708, object_voice_request);
    ctx->k0 = reg(kLevelDebris);
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
    DEDARA_CALL(0x801B4CEE, 0x801B4974, counter_prop_count);
}

// Goes from whole to cracked to broken, one stage per hit. The stage is kept on the object between
// frames, and the armed byte decides whether the reach test runs at all. Hit or not, each path
// passes through `place`, so the prop keeps its place in the draw order in every state.
void breakable_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4FCC, 0x801B4FCE, 0x801B4FD6, 0x801B4FDE, 0x801B4FE6, 0x801B4FEE);
    uint32_t o, stage;
    o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, rd8(rdram, o + kObjPropAnimation));
    if (rd8(rdram, o + kObjBreakableArmed) == 0) goto place;
    ctx->t2 = reg(kCrackReach);
    DEDARA_CALL(0x801B4FCE, 0x801B3E6C, fighter_reach_test);
    if (ctx->t3 != 0) goto place;
    o = u32(ctx->fp);
    stage = rd16(rdram, o + kObjCrackStage);
    // Stages 0 and 1 both count as whole and go straight to 2. The next hit makes it 3 and clears
    // the armed byte, after which later frames skip the reach test and go directly to `place`.
    if (stage < kCracked) {
        stage = kCracked;
    } else {
        stage = stage + 1u;
        if (stage == kBroken) wr8(rdram, o + kObjBreakableArmed, 0);
    }
    wr16(rdram, o + kObjCrackStage, stage);
    DEDARA_CALL(0x801B4FD6, 0x801B2708, object_voice_request);
    ctx->k0 = reg(kCrackDebris);
    // Both the crack and the break throw the same four pieces from the same table.
    ctx->k1 = kCrackPieces;
    ctx->s3 = reg(kCrackRise);
    DEDARA_CALL(0x801B4FDE, 0x801B4E18, debris_spawn_angle0);
place:
    ctx->t8 = rd8(rdram, u32(ctx->fp) + kObjDrawPosition);
    DEDARA_CALL(0x801B4FE6, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B4FEE, 0x801AFD7C, object_state_done);
}

// s6 = the count after this frame: every 16th count a burst (sound, a jolt of the prop, one
// piece of debris, the flash); at 0 the prop is gone.
static void rumble_emitter_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B56AC, 0x801B56AE, 0x801B56B6, 0x801B56BE, 0x801B56C6, 0x801B56CE, 0x801B56D6, 0x801B56DE, 0x801B56E6,
        0,
        0x801B56B4, 0x801B56AE, 0x801B56B6, 0x801B56BE, 0x801B56C6, 0x801B56CE, 0x801B56D6, 0x801B56DE, 0x801B56E6,
        0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B56AE, 0x801B56B6, 0x801B56BE, 0x801B56C6, 0x801B56CE, 0x801B56D6,
                           0x801B56DE, 0x801B56E6);
    uint32_t o;
    // The start entry arrives with 65 in s6 and lowers it to 64 here. The tick entry arrives with
    // a count that explosive_prop_step has already lowered, so from here on both mean the same
    // thing by s6.
    if (own == 0x801B56ACu) {
        wr8(rdram, u32(ctx->fp) + kObjRumbleCount, u32(ctx->s6));
        ctx->s6 = reg(u32(ctx->s6) - 1u);
    }
    o = u32(ctx->fp);
    if (ctx->s6 == 0) {
        wr8(rdram, o + kObjRumbleCount, 0);
        DEDARA_CALL(0x801B56AE, 0x801B2F2C, object_remove_done);
        return;
    }
    wr8(rdram, o + kObjRumbleCount, u32(ctx->s6));
    // The count starts at 64, a multiple of 16, so the first burst comes in the very frame of the
    // trigger. The others follow at 48, 32 and 16, which makes four before the prop is removed at
    // 0.
    if (u32(ctx->s6) % kRumbleEvery != 0) {
        DEDARA_CALL(0x801B56B6, 0x801AFD7C, object_state_done);
        return;
    }
    ctx->a0 = kRumbleSound;
    DEDARA_CALL(0x801B56BE, 0x801B2818, fight_sound_request);
    DEDARA_CALL(0x801B56C6, 0x801B6578, game_random);
    o = u32(ctx->fp);
    // The random number comes back in a2. Its low six bits give a shift from -4096 to 12032 in
    // steps of 256; 0x3F, for example, gives 63 * 256 - 4096 = 12032. The object's own position is
    // changed, so the shifts of successive bursts add up.
    wr32(rdram, o + kObjX, rd32(rdram, o + kObjX) + (u32(ctx->a2) & 0x3Fu) * 256u - kRumbleShift);
    DEDARA_CALL(0x801B56CE, 0x801B6578, game_random);
    o = u32(ctx->fp);
    // Five bits are used here, so Z moves by -4096 to 3840. The height below takes no offset and
    // can only grow, by 0 to 7936.
    wr32(rdram, o + kObjZ, rd32(rdram, o + kObjZ) + (u32(ctx->a2) & 0x1Fu) * 256u - kRumbleShift);
    DEDARA_CALL(0x801B56D6, 0x801B6578, game_random);
    o = u32(ctx->fp);
    wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) + (u32(ctx->a2) & 0x1Fu) * 256u);
    // Keeps ra and fp on the game stack across the spawn, so both hold their former values
    // afterwards whatever the spawn leaves in them. The 8 bytes must be given back before
    // returning.
    ctx->sp = ctx->sp - 8;
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->fp));
    ctx->k0 = reg(kRumbleDebris);
    ctx->k1 = 1;
    ctx->s3 = reg(kRumbleRise);
    ctx->t4 = kRumbleDirection;
    DEDARA_CALL(0x801B56DE, 0x801B4E1C, debris_spawn);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->fp = rd32s(rdram, u32(ctx->sp) + 4);
    ctx->sp = ctx->sp + 8;
    wr16(rdram, kFlashLevel, kRumbleFlash);
    DEDARA_CALL(0x801B56E6, 0x801AFD7C, object_state_done);
}

void rumble_emitter_start(uint8_t* rdram, DedaraContext* ctx) { rumble_emitter_from(rdram, ctx, 0x801B56AC); }
void rumble_emitter_tick(uint8_t* rdram, DedaraContext* ctx) { rumble_emitter_from(rdram, ctx, 0x801B56B4); }

// The rumble count on the object is the state between frames. While it is nonzero the prop only
// ticks the rumble and ignores fighters; at 0 it waits for one to come in reach. Outside arena 10
// the burst is over in one frame and the prop is removed at once.
void explosive_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5760, 0x801B5762, 0x801B576A, 0x801B5772, 0x801B577A, 0x801B5782, 0x801B578A,
                    0x801B5792, 0x801B579A, 0x801B57A2, 0x801B57AA);
    ctx->s6 = rd8(rdram, u32(ctx->fp) + kObjRumbleCount);
    if (ctx->s6 != 0) {
        ctx->s6 = reg(u32(ctx->s6) - 1u);
        DEDARA_CALL(0x801B5762, 0x801B56B4, rumble_emitter_tick);
        return;
    }
    ctx->t2 = reg(kBlastReach);
    ctx->s6 = kBlastFlags;
    DEDARA_CALL(0x801B576A, 0x801B3E70, fighter_reach_test_flags);
    if (ctx->t3 != 0) {
        DEDARA_CALL(0x801B5772, 0x801AFD7C, object_state_done);
        return;
    }
    wr8(rdram, kSceneEventFlag, 1);
    DEDARA_CALL(0x801B577A, 0x801B2708, object_voice_request);
    wr16(rdram, kFlashLevel, kBlastFlash);
    // On arena 10 the prop stays alive as the emitter of the rumble, so this path returns without
    // removing it.
    if (rd8(rdram, kStageByte) == kRumbleArena) {
        ctx->s6 = kRumbleStart;
        DEDARA_CALL(0x801B5782, 0x801B56AC, rumble_emitter_start);
        return;
    }
    // The four spawns share this table. k0 is loaded only once, so it has to survive each call,
    // while the count, s3 and t4 are set again where a call needs them.
    ctx->k0 = reg(kBlastDebris);
    ctx->k1 = kBlastPieces;
    ctx->s3 = 0x1000;
    ctx->t4 = -32;
    DEDARA_CALL(0x801B578A, 0x801B4E1C, debris_spawn);
    ctx->k1 = kBlastPieces;
    ctx->s3 = 0x2000;
    ctx->t4 = 208;
    DEDARA_CALL(0x801B5792, 0x801B4E1C, debris_spawn);
    ctx->s3 = 0x3000;
    // Only s3 is set for this entry; k1 and t4 are not loaded for it as they are for the calls
    // around it.
    DEDARA_CALL(0x801B579A, 0x801B4E14, debris_spawn_three);
    ctx->k1 = kBlastPieces;
    ctx->s3 = 0x5000;
    ctx->t4 = 96;
    DEDARA_CALL(0x801B57A2, 0x801B4E1C, debris_spawn);
    DEDARA_CALL(0x801B57AA, 0x801B2F2C, object_remove_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B4C70, dedara::kSizeToNext, reach_direction_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B4CD4, dedara::kSizeToNext, anim_level_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B4FCC, dedara::kSizeToNext, breakable_prop_step);
// The two rumble entries are registered separately although they share one body, which tells them
// apart by the `own` value passed in.
DEDARA_REGISTER(kSectionFight, 0x801B56AC, dedara::kSizeToNext, rumble_emitter_start);
DEDARA_REGISTER(kSectionFight, 0x801B56B4, dedara::kSizeToNext, rumble_emitter_tick);
DEDARA_REGISTER(kSectionFight, 0x801B5760, dedara::kSizeToNext, explosive_prop_step);

}  // namespace bmk::translated
