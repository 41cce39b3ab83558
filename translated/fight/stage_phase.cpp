// The fighters' stage phase: the finish-zone check for the fighter the collision pass
// recorded, the stage finish that ends the round, and the arena bounds that keep both
// fighters inside the walkable area (with the opponent pushed along). Also the depth
// lock that keeps the fighters near one line on arenas with a slope.
//
// The phase's working values live in registers, as the game keeps them: t8 and t3 the
// arena's bounds entry, t7 the fighter's x after its easing, t1 the old z, t0 the value
// a clamp returns. The routines' decisions are made by helpers that keep nothing across
// a call.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;
using anim_ram::kAnimReturnAddress;
using collision_ram::kCollisionMarkedObject;

// Declared ahead because the routines call in a circle: the phase hands over to a finish test, and
// a test that fails comes back into the phase at 0x801B6D6C.
void fighter_stage_phase_entry_801B6D6C(uint8_t* rdram, DedaraContext* ctx);
void arena_clamp_x(uint8_t* rdram, DedaraContext* ctx);
void arena_clamp(uint8_t* rdram, DedaraContext* ctx);
void opponent_push(uint8_t* rdram, DedaraContext* ctx);
void finish_zone_fall_test(uint8_t* rdram, DedaraContext* ctx);
void finish_zone_band_test(uint8_t* rdram, DedaraContext* ctx);
void finish_threshold_test(uint8_t* rdram, DedaraContext* ctx);
void finish_threshold_test_entry_801B6988(uint8_t* rdram, DedaraContext* ctx);
void finish_zone_circle_test(uint8_t* rdram, DedaraContext* ctx);
void stage_finish(uint8_t* rdram, DedaraContext* ctx);
void stage_finish_entry_801B6CC4(uint8_t* rdram, DedaraContext* ctx);

namespace {

// Eight bytes per arena, as the tests below read them: two signed halfwords of zone geometry at +0
// and +2, the least height at +4, the least vertical speed (signed) at +5, the kind of zone in the
// low three bits of +6, and at +7 the round-end countdown, where 0 switches the circle and band
// tests off.
constexpr uint32_t kFinishZoneTable = 0x801C41D0u;   // `finish_zone_table`, arena 6 first
// Each entry is a signed 32-bit low bound followed by the high one.
constexpr uint32_t kArenaBoundsTable = 0x801C42A0u;  // `arena_bounds_table`, arena 6 first
constexpr uint32_t kZBounds = 0x68u;                 // z bounds, 0x68 bytes after the x bounds
constexpr uint32_t kFirstArena = 6u;
// Arena 9 skips the check of bar, health and ready flag before a finish, and its finish sets a
// fixed speed word instead of the round's.
constexpr uint32_t kArenaWithoutGate = 9u;
constexpr uint32_t kArenaKeepsScript = 15u;
constexpr uint32_t kArena9Speed = 0x00A000A0u;
constexpr uint32_t kFinishSound = 349u;
constexpr uint32_t kFinishScriptWord = 0x06000009u;
constexpr uint32_t kRiseCountdown = 120u;
constexpr uint32_t kFallCountdown = 140u;

// Fields of the fighter.
using fight_ram::kObjFlags;
using fight_ram::kObjTimeScale;
using fight_ram::kObjTimeScaleBase;
using fight_ram::kObjDecayScale;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjWallMark;
constexpr uint32_t kWallMarkValue = 21u;
constexpr uint32_t kFinishReadyFlag = 0x10u;
using fight_ram::kExtPlaced;

// Registers are 64 bits wide; comparisons must use the low 32 bits as a signed value.
int32_t s32(int64_t r) { return static_cast<int32_t>(r); }
uint32_t fighter(const DedaraContext* ctx) { return u32(ctx->fp); }
uint32_t ext_of(const DedaraContext* ctx) { return fighter(ctx) - 2u * kPlayerExtStride; }
// Signed index 8 x (arena - 6): cartridge tables, unchecked as the game reads them.
uint32_t arena_offset(uint32_t arena) { return 8u * (arena - kFirstArena); }

// The common exit of the phase and of the stage finish: the return address saved on entry.
void reload_return(const uint8_t* rdram, DedaraContext* ctx) { ctx->ra = reg(rd32(rdram, kAnimReturnAddress)); }

// Where the phase goes after its gates and the finish check.
enum class Stage { Exit, Update, Circle, Fall, Wall, Band, Rise };

// Saves the return address, applies the gates and picks the next stage. Exit leaves the position
// alone, Update goes to the arena bounds, and the other results name a kind of finish zone whose
// arguments are already in the registers.
Stage stage_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx);
    // Must come before the first exit: the calls below overwrite ra, and the phase's exit as well
    // as the stage finish reload it from here.
    wr32(rdram, kAnimReturnAddress, u32(ctx->ra));
    if (rd8(rdram, kLessonKind) != 0 && ctx->gp != 0 && rd8(rdram, ext_of(ctx) + kExtHoldFlag) != 0) {
        return Stage::Exit;
    }
    // mark_finish sets this flag, so after a finish neither the zone tests nor the bounds run
    // until it is cleared.
    if (rd8(rdram, kFinishFlag) != 0) return Stage::Exit;
    const uint32_t arena = rd8(rdram, kStageByte);
    // Set before the finish gates, because the position update needs the bounds entry even when no
    // finish is possible.
    ctx->t8 = reg(kArenaBoundsTable + arena_offset(arena));
    ctx->t3 = ctx->t8;

    // A finish is considered only with time on the clock, outside lessons, without a special state
    // or a hold, and for the fighter the collision pass has marked.
    if (rd32(rdram, kFightClock) == 0 || rd8(rdram, kLessonKind) != 0 || rd8(rdram, kSpecialStateWord) != 0 ||
        rd32(rdram, kHoldOwner) != 0 || rd32(rdram, kCollisionMarkedObject) != fp) {
        return Stage::Update;
    }
    // Outside arena 9 the fighter needs a nonzero last-bar byte, zero health and the ready flag,
    // all three together.
    if (arena != kArenaWithoutGate &&
        (rd8(rdram, fp + kObjLastBar) == 0 || rd16(rdram, fp + kObjHealth) != 0 ||
         (rd8(rdram, fp + kObjFlags) & kFinishReadyFlag) == 0)) {
        return Stage::Update;
    }
    const uint32_t zone = kFinishZoneTable + arena_offset(arena);
    ctx->t0 = reg(zone);
    // The mask drops the sign bit, which band_side uses to choose the axis: 0x85 is kind 5
    // measured along z. Kinds 4, 6 and 7 share the default case.
    switch (rd8(rdram, zone + 6) & 7u) {
        case 0: return Stage::Update;
        case 1: ctx->a0 = rd8(rdram, zone + 7); return Stage::Circle;
        case 2: ctx->t2 = rd32s(rdram, fp + kObjVerticalVelocity); return Stage::Fall;
        // The flag is tested again because arena 9 gets here without passing the gate above.
        case 3: return (rd8(rdram, fp + kObjFlags) & kFinishReadyFlag) != 0 ? Stage::Wall : Stage::Update;
        case 5: ctx->a0 = rd8(rdram, zone + 7); return Stage::Band;
        default:
            if (rd32s(rdram, fp + kObjVerticalVelocity) < 768) return Stage::Update;
            if (rd32(rdram, fp + kObjHeightAboveFloor) < 0x8000u) return Stage::Update;
            // This finish and the fall finish bring a fixed countdown; the other kinds take theirs
            // from the zone entry.
            ctx->a0 = kRiseCountdown;
            return Stage::Rise;
    }
}

// Arguments of the clamp of x: t0 = x, t2 = z, s4/s5 = the z bounds, t3 = the entry (t8).
void clamp_x_arguments(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t bounds = u32(ctx->t8);
    ctx->t2 = rd32s(rdram, fighter(ctx) + kObjZ);
    ctx->s4 = rd32s(rdram, bounds + kZBounds);
    ctx->s5 = rd32s(rdram, bounds + kZBounds + 4);
    // The x entry of the clamp loads a2 and a3 through t3 itself, so only the pointer is passed
    // here.
    ctx->t3 = ctx->t8;
}

// Arguments of the clamp of z against x = `other` with the entry in `bounds`.
void clamp_z_arguments(const uint8_t* rdram, DedaraContext* ctx, uint32_t bounds, int64_t other) {
    // The roles swap against the clamp of x: z is the value, x the other coordinate, and the x
    // bounds go to s4 and s5 for the corner cut.
    ctx->t0 = rd32s(rdram, fighter(ctx) + kObjZ);
    ctx->t2 = other;
    ctx->a2 = rd32s(rdram, bounds + kZBounds);
    ctx->a3 = rd32s(rdram, bounds + kZBounds + 4);
    ctx->s4 = rd32s(rdram, bounds);
    ctx->s5 = rd32s(rdram, bounds + 4);
}

// After the clamp of x (old x in t7, the clamped value in t0): true when the fighter was
// moved, with the push of the opponent set up in t6/t5. t7 ends as the fighter's x.
bool settle_x(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx);
    const uint32_t clamped = u32(ctx->t0), old = u32(ctx->t7);
    // Stored even when nothing was clamped, since the entry at 0x801B6D70 brings x in t0 and it
    // may differ from the field.
    wr32(rdram, fp + kObjX, clamped);
    if (clamped == old) return false;
    // Three quarters of the way to the bound: old 1000 and clamped 900 give (2700 + 1000) >> 2 =
    // 925. The fighter is drawn back over several steps instead of jumping to the bound.
    const uint32_t eased = u32(static_cast<int32_t>(3u * clamped + old) >> 2);
    wr32(rdram, fp + kObjX, eased);
    // The clamp of z uses t7 as its other coordinate, so it has to see the eased x.
    ctx->t7 = reg(eased);
    // How far the fighter was moved back, 75 in the example above. opponent_push subtracts it,
    // which moves the opponent in the same direction.
    ctx->t6 = reg(old - eased);
    ctx->t5 = 0;
    return true;
}

// After the clamp of z (old z in t1, the clamped value in t0): true when the opponent is
// to be pushed along z.
bool settle_z(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx);
    const uint32_t clamped = u32(ctx->t0), old = u32(ctx->t1);
    if (clamped == old) return false;
    wr32(rdram, fp + kObjZ, clamped);
    // With a nonzero stage factor z goes straight to the bound, without easing and without a push.
    if (rd8(rdram, kStageFactor) != 0) return false;
    const uint32_t eased = u32(static_cast<int32_t>(3u * clamped + old) >> 2);
    wr32(rdram, fp + kObjZ, eased);
    ctx->t5 = reg(old - eased);
    ctx->t6 = 0;
    return true;
}

// Needs a fall faster than 1024, a height from 2048 to 5631, and x strictly between -81920 and
// 81920, which is 320 * 256.
bool fall_finishes(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx);
    const int32_t h = rd32s(rdram, fp + kObjHeightAboveFloor), x = rd32s(rdram, fp + kObjX);
    return s32(ctx->t2) < -1024 && h >= 2048 && h < 5632 && x < 81920 && x > -81920;
}

enum class Band { Inside, Below, Above };

// The zone's halfwords are scaled by 256 to match positions. With -300 and 300, values below
// -76800 are Below and values from 76800 up are Above. A finish needs the fighter outside the
// band, so Inside is also the answer when the zone is switched off.
Band band_side(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx), zone = u32(ctx->t0);
    if (ctx->a0 == 0) return Band::Inside;
    const int32_t v = rd8s(rdram, zone + 6) < 0 ? rd32s(rdram, fp + kObjZ) : rd32s(rdram, fp + kObjX);
    if (v < rd16s(rdram, zone) * 256) return Band::Below;
    if (v >= rd16s(rdram, zone + 2) * 256) return Band::Above;
    return Band::Inside;
}

// Works in position units divided by 256. 0xC000 is 49152, so along one axis a distance of 221
// (48841) holds and 222 (49284) does not.
bool circle_holds(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx), zone = u32(ctx->t0);
    if (ctx->a0 == 0) return false;
    const uint32_t dx = u32(rd32s(rdram, fp + kObjX) >> 8) - u32(rd16s(rdram, zone));
    const uint32_t dz = u32(rd32s(rdram, fp + kObjZ) >> 8) - u32(rd16s(rdram, zone + 2));
    return static_cast<int32_t>(dx * dx + dz * dz) < 0xC000;
}

// t2 must already hold the zone's height byte. A byte of 8 asks for a height of 2048; a speed byte
// of -2 accepts vertical speeds down to -512.
bool thresholds_pass(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx), zone = u32(ctx->t0);
    return rd32s(rdram, fp + kObjHeightAboveFloor) >= static_cast<int32_t>(u32(ctx->t2) * 256u) &&
           rd32s(rdram, fp + kObjVerticalVelocity) >= rd8s(rdram, zone + 5) * 256;
}

// Writes both fighters, and the current as well as the base word, so that no earlier change of
// speed survives in either.
void restore_speed_words(uint8_t* rdram) {
    const uint32_t w = rd8(rdram, kStageByte) == kArenaWithoutGate ? kArena9Speed : rd32(rdram, kRoundSpeedWord);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        wr32(rdram, slot_address(slot) + kObjTimeScale, w);
        wr32(rdram, slot_address(slot) + kObjTimeScaleBase, w);
    }
}

// a0 must still hold the countdown here. The gp register gives the slot of the finished fighter,
// which is stored directly and again as 8 or 9 in the round-end byte.
void mark_finish(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t slot = u32(ctx->gp) & 0xFFu;
    wr8(rdram, kRoundEndCountdown, u32(ctx->a0));
    wr8(rdram, kFinishSlot, slot);
    wr8(rdram, kFinishFlag, 1);
    wr8(rdram, kControlLock, 1);
    wr8(rdram, kControlLockSecond, 1);
    // A script word of 2 is kept, and the finish script byte is then left alone too.
    if (rd8(rdram, kFightScriptWord) != 2) {
        wr8(rdram, kFightScriptWord, 3);
        wr8(rdram, kFinishScriptByte, 3);
    }
    wr8(rdram, kRoundEndByte, slot + 8u);
}

// Adds 896 to the vertical speed but never leaves less than 1536: 1000 becomes 1896, and a fall of
// -2000 becomes 1536.
void throw_upwards(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t fp = fighter(ctx);
    int32_t v = static_cast<int32_t>(rd32(rdram, fp + kObjVerticalVelocity) + 896u);
    if (v < 1537) v = 1536;
    wr32(rdram, fp + kObjVerticalVelocity, u32(v));
    if (rd8(rdram, kStageByte) != kArenaKeepsScript) wr32(rdram, fp + kObjDecayScale, kFinishScriptWord);
}

}  // namespace

// The phase from its entry, the position update (0x801B6D6C/70), the z half (0x801B6D94)
// and the common exit (0x801B6DF8).
static void stage_phase_body(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B6AAC, 0x801B6AAE, 0x801B6AB6, 0x801B6ABE, 0x801B6AC6, 0x801B6ACE, 0x801B6AD6, 0x801B6ADE, 0x801B6AE6,
        0x801B6AEE, 0x801B6AF6, 0x801B6AFE, 0,
        0x801B6D6C, 0x801B6AE6, 0x801B6AEE, 0x801B6AF6, 0x801B6AFE, 0,
        0x801B6D70, 0x801B6AE6, 0x801B6AEE, 0x801B6AF6, 0x801B6AFE, 0,
        0x801B6D94, 0x801B6AF6, 0x801B6AFE, 0,
        0x801B6DF8, 0,
    };
    DEDARA_PROLOGUE_SHARED(entry, kEntrySites, 0x801B6AAE, 0x801B6AB6, 0x801B6ABE, 0x801B6AC6, 0x801B6ACE, 0x801B6AD6,
                           0x801B6ADE, 0x801B6AE6, 0x801B6AEE, 0x801B6AF6, 0x801B6AFE);
    // The later entries skip stage_start, so they rely on the return address it saved earlier and
    // on registers set by their caller.
    switch (entry) {
        case 0x801B6D6Cu: goto position_update;
        case 0x801B6D70u: goto position_update_x;
        case 0x801B6D94u: goto position_update_z;
        case 0x801B6DF8u: goto exit;
        default: break;
    }

    // Each hand-over is followed by a plain return: the callee ends either in the stage finish or
    // in a re-entry of this body, and both reload ra themselves.
    switch (stage_start(rdram, ctx)) {
        case Stage::Exit: goto exit;
        case Stage::Update: goto position_update;
        case Stage::Circle: DEDARA_CALL(0x801B6AAE, 0x801B69C0, finish_zone_circle_test); return;
        case Stage::Fall: DEDARA_CALL(0x801B6AB6, 0x801B68EC, finish_zone_fall_test); return;
        case Stage::Wall: break;
        case Stage::Band: DEDARA_CALL(0x801B6ABE, 0x801B6944, finish_zone_band_test); return;
        case Stage::Rise: DEDARA_CALL(0x801B6AC6, 0x801B6CC4, stage_finish_entry_801B6CC4); return;
    }

    // Wall zone: the two clamps without a store; touching a wall goes to the thresholds.
    ctx->t0 = rd32s(rdram, fighter(ctx) + kObjX);
    clamp_x_arguments(rdram, ctx);
    ctx->ra = reg(0x801B6ACE + 8);
    DEDARA_CALL(0x801B6ACE, 0x801B6ECC, arena_clamp_x);
    // An x that the clamp changed is already a touch, and z is not tried. When neither value
    // changes, the fighter is inside both bounds and the position update is left out.
    if (s32(ctx->t0) == rd32s(rdram, fighter(ctx) + kObjX)) {
        clamp_z_arguments(rdram, ctx, u32(ctx->t8), rd32s(rdram, fighter(ctx) + kObjX));
        ctx->ra = reg(0x801B6AD6 + 8);
        DEDARA_CALL(0x801B6AD6, 0x801B6EE8, arena_clamp);
        if (s32(ctx->t0) == rd32s(rdram, fighter(ctx) + kObjZ)) goto exit;
    }
    // The clamps used t0 for their value, so the address of the zone entry is worked out again,
    // and a0 gets the countdown for mark_finish.
    ctx->t0 = reg(kFinishZoneTable + arena_offset(rd8(rdram, kStageByte)));
    ctx->a0 = rd8(rdram, u32(ctx->t0) + 7);
    DEDARA_CALL(0x801B6ADE, 0x801B6984, finish_threshold_test);
    return;

position_update:
    ctx->t0 = rd32s(rdram, fighter(ctx) + kObjX);
position_update_x:
    // The clamp overwrites t0; settle_x needs the old x to see whether the fighter was moved and
    // by how much.
    ctx->t7 = ctx->t0;
    clamp_x_arguments(rdram, ctx);
    ctx->ra = reg(0x801B6AE6 + 8);
    DEDARA_CALL(0x801B6AE6, 0x801B6ECC, arena_clamp_x);
    if (settle_x(rdram, ctx)) {
        ctx->ra = reg(0x801B6AEE + 8);
        DEDARA_CALL(0x801B6AEE, 0x801B6E34, opponent_push);
    }
    // The z half finds its bounds through t3, because its own entry at 0x801B6D94 takes the
    // pointer in that register.
    ctx->t3 = ctx->t8;
position_update_z:
    clamp_z_arguments(rdram, ctx, u32(ctx->t3), ctx->t7);
    // Kept for settle_z, as t7 is for x.
    ctx->t1 = ctx->t0;
    ctx->ra = reg(0x801B6AF6 + 8);
    DEDARA_CALL(0x801B6AF6, 0x801B6EE8, arena_clamp);
    if (settle_z(rdram, ctx)) {
        ctx->ra = reg(0x801B6AFE + 8);
        DEDARA_CALL(0x801B6AFE, 0x801B6E34, opponent_push);
    }
exit:
    // The calls above have left their own return addresses in ra, so the one saved on entry is put
    // back.
    reload_return(rdram, ctx);
}

void fighter_stage_phase(uint8_t* rdram, DedaraContext* ctx) { stage_phase_body(rdram, ctx, 0x801B6AAC); }
// The full position update, where failed finish tests arrive. t8 must hold the bounds entry.
void fighter_stage_phase_entry_801B6D6C(uint8_t* rdram, DedaraContext* ctx) { stage_phase_body(rdram, ctx, 0x801B6D6C); }
// As above, but x comes from the caller in t0 instead of from the fighter.
void fighter_stage_phase_entry_801B6D70(uint8_t* rdram, DedaraContext* ctx) { stage_phase_body(rdram, ctx, 0x801B6D70); }
// The z half only: t3 must hold the bounds entry and t7 the x to clamp against.
void fighter_stage_phase_entry_801B6D94(uint8_t* rdram, DedaraContext* ctx) { stage_phase_body(rdram, ctx, 0x801B6D94); }
void fighter_stage_phase_entry_801B6DF8(uint8_t* rdram, DedaraContext* ctx) { stage_phase_body(rdram, ctx, 0x801B6DF8); }

// Takes the vertical speed in t2. Success enters the stage finish behind restore_speed_words, so
// the speed words stay as they are.
void finish_zone_fall_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B68EC, 0x801B68EE, 0x801B68F6);
    if (fall_finishes(rdram, ctx)) {
        ctx->a0 = kFallCountdown;
        DEDARA_CALL(0x801B68EE, 0x801B6CC4, stage_finish_entry_801B6CC4);
        return;
    }
    DEDARA_CALL(0x801B68F6, 0x801B6D6C, fighter_stage_phase_entry_801B6D6C);
}

// Leaving the band on either side leads to the same threshold check. The lower side loads the
// height byte itself and enters behind the load; the upper side lets finish_threshold_test do it.
void finish_zone_band_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6944, 0x801B6946, 0x801B694E, 0x801B6956);
    switch (band_side(rdram, ctx)) {
        case Band::Below:
            ctx->t2 = rd8(rdram, u32(ctx->t0) + 4);
            DEDARA_CALL(0x801B6946, 0x801B6988, finish_threshold_test_entry_801B6988);
            return;
        case Band::Above: DEDARA_CALL(0x801B694E, 0x801B6984, finish_threshold_test); return;
        case Band::Inside: break;
    }
    DEDARA_CALL(0x801B6956, 0x801B6D6C, fighter_stage_phase_entry_801B6D6C);
}

void finish_threshold_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6984, 0x801B6988);
    ctx->t2 = rd8(rdram, u32(ctx->t0) + 4);
    DEDARA_CALL(0x801B6988, 0x801B6988, finish_threshold_test_entry_801B6988);
}

// Decides the finish with the height byte in t2. A fighter too low or too slow is not finished but
// still has to be kept inside the arena, so it goes on to the position update.
void finish_threshold_test_entry_801B6988(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6988, 0x801B698A, 0x801B6992);
    if (thresholds_pass(rdram, ctx)) {
        DEDARA_CALL(0x801B698A, 0x801B6C84, stage_finish);
        return;
    }
    DEDARA_CALL(0x801B6992, 0x801B6D6C, fighter_stage_phase_entry_801B6D6C);
}

void finish_zone_circle_test(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B69C0, 0x801B69C2, 0x801B69CA);
    if (circle_holds(rdram, ctx)) {
        DEDARA_CALL(0x801B69C2, 0x801B6984, finish_threshold_test);
        return;
    }
    DEDARA_CALL(0x801B69CA, 0x801B6D6C, fighter_stage_phase_entry_801B6D6C);
}

// Resets the speed words, then continues in the part of the finish that all kinds share.
void stage_finish(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6C84, 0x801B6C86);
    restore_speed_words(rdram);
    DEDARA_CALL(0x801B6C86, 0x801B6CC4, stage_finish_entry_801B6CC4);
}

// Marks the finish, asks for the sound and throws the fighter up. The countdown must be stored
// first, because a0 is reused for the sound id.
void stage_finish_entry_801B6CC4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6CC4, 0x801B6CC6);
    mark_finish(rdram, ctx);
    ctx->a0 = kFinishSound;
    ctx->ra = reg(0x801B6CC6 + 8);
    DEDARA_CALL_VRAM(0x801B6CC6, c::kFightSoundRequest);
    throw_upwards(rdram, ctx);
    // Reached without going back through the phase's exit, so the saved return address is restored
    // here.
    reload_return(rdram, ctx);
}

// The clamp of one ground coordinate, from any of its entries. Registers: t0 the value,
// a2/a3 its bounds, t2 the other coordinate, s4/s5 the other axis's bounds. No calls.
static void arena_clamp_body(uint8_t* rdram, DedaraContext* ctx, uint32_t entry) {
    // The full path loads the bounds, adjusts them for the fighter's state, cuts the corners and
    // then clamps; each entry joins that path at a later point and expects the earlier results in
    // registers.
    DEDARA_PROLOGUE(entry);
    const uint32_t fp = u32(ctx->fp);
    uint32_t widen = 0;
    int32_t d = 0;
    switch (entry) {
        case 0x801B6EA8u: goto widen;
        case 0x801B6ECCu:
            ctx->a2 = rd32s(rdram, u32(ctx->t3));
            ctx->a3 = rd32s(rdram, u32(ctx->t3) + 4);
            // In lesson 2 the high x bound lies 8192 further in.
            if (rd8(rdram, kLessonNumber) == 2) ctx->a3 = reg(u32(ctx->a3) - 0x2000u);
            break;
        case 0x801B6F0Cu: goto corner_cut;
        case 0x801B6F44u: goto narrow;
        default: break;
    }
    // A placed fighter gets bounds widened according to its handler, and this replaces the
    // widening for height.
    if (rd8(rdram, ext_of(fp) + kExtPlaced) != 0) {
        ctx->s7 = rd8(rdram, fp + kObjHandler);
        goto widen;
    }
    if (rd32s(rdram, fp + kObjHeightAboveFloor) >= 1024) {
        // From a height of 1024 up, both bounds move out by 3072.
        ctx->a2 = reg(u32(ctx->a2) - 3072u);
        ctx->a3 = reg(u32(ctx->a3) + 3072u);
    }
    goto corner_cut;
widen:
    widen = ctx->s7 == 2 ? 0x3000u : 0x1000u;
    ctx->a2 = reg(u32(ctx->a2) - widen);
    ctx->a3 = reg(u32(ctx->a3) + widen);
corner_cut:
    // With a nonzero stage factor the corners are not cut.
    if (rd8(rdram, kStageFactor) != 0) goto clamp;
    // The last 6144 units before either end of the other axis form the corner. With a high bound
    // of 50000 the corner starts at 43856, so a fighter at 46000 is 2144 deep and this axis
    // narrows by 2144 at both ends.
    ctx->s5 = reg(u32(ctx->s5) - 6144u);
    ctx->s4 = reg(u32(ctx->s4) + 6144u);
    if (s32(ctx->t2) >= s32(ctx->s5)) {
        ctx->t2 = reg(u32(ctx->t2) - u32(ctx->s5));
    } else {
        d = static_cast<int32_t>(u32(ctx->s4) - u32(ctx->t2));
        // Neither near the high end nor near the low one, so there is nothing to cut.
        if (d <= 0) goto clamp;
        ctx->t2 = d;
    }
narrow:
    ctx->a2 = reg(u32(ctx->a2) + u32(ctx->t2));
    ctx->a3 = reg(u32(ctx->a3) - u32(ctx->t2));
clamp:
    // Standing exactly on a bound leaves the value unchanged but still sets the wall mark. The
    // high bound is checked last, so it wins if narrowing has made the two cross.
    if (s32(ctx->t0) <= s32(ctx->a2)) {
        ctx->t0 = reg(u32(ctx->a2));
        wr8(rdram, fp + kObjWallMark, kWallMarkValue);
    }
    if (s32(ctx->t0) >= s32(ctx->a3)) {
        ctx->t0 = reg(u32(ctx->a3));
        wr8(rdram, fp + kObjWallMark, kWallMarkValue);
    }
}

// Needs a2, a3 and, in s7, the handler that selects the widening of 0x3000 or 0x1000.
void arena_clamp_widen(uint8_t* rdram, DedaraContext* ctx) { arena_clamp_body(rdram, ctx, 0x801B6EA8); }
void arena_clamp_x(uint8_t* rdram, DedaraContext* ctx) { arena_clamp_body(rdram, ctx, 0x801B6ECC); }
void arena_clamp(uint8_t* rdram, DedaraContext* ctx) { arena_clamp_body(rdram, ctx, 0x801B6EE8); }
// Starts at the corner cut, with the bounds in a2 and a3 taken as already adjusted.
void arena_clamp_entry_801B6F0C(uint8_t* rdram, DedaraContext* ctx) { arena_clamp_body(rdram, ctx, 0x801B6F0C); }
// Narrows by the amount the caller puts in t2, without looking at the other axis.
void arena_clamp_entry_801B6F44(uint8_t* rdram, DedaraContext* ctx) { arena_clamp_body(rdram, ctx, 0x801B6F44); }

// Moves the opponent along with a fighter turned back by a bound. t6 and t5 hold the old position
// minus the new, so subtracting them shifts the opponent the same way. Without flag 0x08 or 0x10,
// or at a distance above 0x9200, nothing moves.
void opponent_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6E34);
    const uint32_t f = rd8(rdram, u32(ctx->fp) + kObjFlags) & 0x18u;
    if (f == 0) return;
    if (rd32s(rdram, kPairDistance) > 0x9200) return;
    const uint32_t other = slot_address(ctx->gp == 0 ? 1u : 0u);
    if ((f & 0x08u) != 0) {
        // Flag 0x08 makes the push half as large again: 75 becomes 75 + 37 = 112. The shift rounds
        // down, so -75 becomes -113.
        ctx->t6 = reg(u32(ctx->t6) + u32(s32(ctx->t6) >> 1));
        ctx->t5 = reg(u32(ctx->t5) + u32(s32(ctx->t5) >> 1));
    }
    wr32(rdram, other + kObjX, rd32(rdram, other + kObjX) - u32(ctx->t6));
    wr32(rdram, other + kObjZ, rd32(rdram, other + kObjZ) - u32(ctx->t5));
}

// Limits the fighter's z to a band around the opponent's that widens with their distance in x.
// With a factor of 64 and 10000 between them, d is 10000 * 64 / 256 = 2500; at equal x the band
// shrinks to the opponent's own z.
void fighter_distance_adjust(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6A1C);
    const uint32_t k = rd8(rdram, kStageFactor);
    if (k == 0 || rd8(rdram, kLessonKind) != 0) return;
    const uint32_t own = u32(ctx->fp);
    // The opponent is found by comparing addresses, not through gp as in opponent_push.
    const uint32_t other = own == slot_address(0) ? slot_address(1) : slot_address(0);
    uint32_t dx = rd32(rdram, other + kObjX) - rd32(rdram, own + kObjX);
    if (static_cast<int32_t>(dx) < 0) dx = 0u - dx;
    const uint32_t d = u32(static_cast<int32_t>(dx * k) >> 8);
    const uint32_t oz = rd32(rdram, other + kObjZ);
    const int32_t z = rd32s(rdram, own + kObjZ);
    if (z > static_cast<int32_t>(oz + d)) wr32(rdram, own + kObjZ, oz + d);
    if (z < static_cast<int32_t>(oz - d)) wr32(rdram, own + kObjZ, oz - d);
}

// The entries inside a routine are registered under their own addresses so that calls can reach
// them. Each address must match the one its wrapper passes to the shared body, or the body starts
// at the wrong stage.
DEDARA_REGISTER(kSectionFight, 0x801B68EC, dedara::kSizeToNext, finish_zone_fall_test);
DEDARA_REGISTER(kSectionFight, 0x801B6944, dedara::kSizeToNext, finish_zone_band_test);
DEDARA_REGISTER(kSectionFight, 0x801B6984, dedara::kSizeToNext, finish_threshold_test);
DEDARA_REGISTER(kSectionFight, 0x801B6988, dedara::kSizeToNext, finish_threshold_test_entry_801B6988);
DEDARA_REGISTER(kSectionFight, 0x801B69C0, dedara::kSizeToNext, finish_zone_circle_test);
DEDARA_REGISTER(kSectionFight, 0x801B6A1C, dedara::kSizeToNext, fighter_distance_adjust);
DEDARA_REGISTER(kSectionFight, 0x801B6AAC, dedara::kSizeToNext, fighter_stage_phase);
DEDARA_REGISTER(kSectionFight, 0x801B6C84, dedara::kSizeToNext, stage_finish);
DEDARA_REGISTER(kSectionFight, 0x801B6CC4, dedara::kSizeToNext, stage_finish_entry_801B6CC4);
DEDARA_REGISTER(kSectionFight, 0x801B6D6C, dedara::kSizeToNext, fighter_stage_phase_entry_801B6D6C);
DEDARA_REGISTER(kSectionFight, 0x801B6D70, dedara::kSizeToNext, fighter_stage_phase_entry_801B6D70);
DEDARA_REGISTER(kSectionFight, 0x801B6D94, dedara::kSizeToNext, fighter_stage_phase_entry_801B6D94);
DEDARA_REGISTER(kSectionFight, 0x801B6DF8, dedara::kSizeToNext, fighter_stage_phase_entry_801B6DF8);
DEDARA_REGISTER(kSectionFight, 0x801B6E34, dedara::kSizeToNext, opponent_push);
DEDARA_REGISTER(kSectionFight, 0x801B6EA8, dedara::kSizeToNext, arena_clamp_widen);
DEDARA_REGISTER(kSectionFight, 0x801B6ECC, dedara::kSizeToNext, arena_clamp_x);
DEDARA_REGISTER(kSectionFight, 0x801B6EE8, dedara::kSizeToNext, arena_clamp);
DEDARA_REGISTER(kSectionFight, 0x801B6F0C, dedara::kSizeToNext, arena_clamp_entry_801B6F0C);
DEDARA_REGISTER(kSectionFight, 0x801B6F44, dedara::kSizeToNext, arena_clamp_entry_801B6F44);

}  // namespace bmk::translated
