// The scene mover: a main node and its companion travel one of two routes through the
// background, park between trips and carry a sound whose volume follows the trip.
#include "arenas_kit.h"
#include "translated/arenas/scenes.h"
#include "translated/audio/sound.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/math/random.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace arenas;

namespace {

// The three state values are tied to the draw in mover_route_pick, which masks a random word to 0
// to 3 and stores it as the state directly, so renumbering them changes which draw starts which
// route.
constexpr uint32_t kStateRouteA = 0u;
constexpr uint32_t kStateRouteB = 1u;
constexpr uint32_t kStateParked = 2u;
// The counter is raised before it is compared and restarts at 0, so the pick comes on the 201st
// parked step.
constexpr uint32_t kParkedLimit = 201u;
constexpr uint32_t kMoverSound = 435u;
constexpr uint32_t kVolumeEvent = 8u;
// rise_sound adds the literal 2000.0 to undo this start height; the two must change together.
constexpr float kStartY = -2000.0f;
constexpr float kRise = 30.0f;
constexpr float kCruise = 50.0f;
constexpr float kFadeZ = 2000.0f;
constexpr float kFadeSpan = 4000.0f;

// Frame of the route steps: n and m kept across the calls.
constexpr int64_t kRouteFrame = 0x20;
// The two node numbers take the last two words of the 0x20-byte route frame.
constexpr int64_t kMain = 0x18;
constexpr int64_t kCompanion = 0x1C;

// One route's constants by their resident-data addresses; rise_limit 0 means 1000.0.
struct Route {
    // Every member is an address to read a float from, not the float itself.
    uint32_t end_z, rise_limit, rise_vol_factor, rise_vol_divisor, rise_lvl_factor, rise_lvl_divisor, turn_target;
    uint32_t fade_vol_base, fade_vol_factor, fade_lvl_base, fade_lvl_factor;
};
constexpr Route kRouteA = {0x80048814u, 0x80048818u, 0x8004881Cu, 0x80048820u, 0x80048824u, 0x80048828u,
                           0x8004882Cu, 0x80048830u, 0x80048834u, 0x80048838u, 0x8004883Cu};
constexpr Route kRouteB = {0x80048840u, 0u,          0x80048844u, 0x80048848u, 0x8004884Cu, 0x80048850u,
                           0x80048854u, 0x80048858u, 0x8004885Cu, 0x80048860u, 0x80048864u};

uint32_t slot_of(const uint8_t* rdram, uint32_t node) {
    return rd32(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * node + drawing_ram::kNodeArgument);
}
// Placement is stored as one array per component, with 4 bytes per slot. The index is the slot
// that slot_of reads from the node's record, not the node number.
uint32_t field(uint32_t array, uint32_t slot) {
    return drawing_ram::kNodePlacementTable + drawing_ram::kPlacementArrayStride * array + 4 * slot;
}
// These numbers are also the order of the six values handed to place_both.
constexpr uint32_t kX = 0, kY = 1, kZ = 2, kFirstAngle = 3, kHeading = 4, kThirdAngle = 5;

// The unsigned conversion under round-toward-zero, with the thread's mode restored after:
// a result below zero (a value of -1.0 or less) gives 0xFFFFFFFF.
uint32_t level(DedaraContext* ctx, float v) {
    const uint32_t saved = dedara::cfc1_fcsr(ctx);
    dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);
    uint32_t r;
    // A signed conversion can't hold values from 2^31 up, so 2^31 is taken off first and put back
    // as the top bit: 3000000000 converts as 852516352, and the OR restores 3000000000.
    if (v >= 2147483648.0f) {
        r = static_cast<uint32_t>(dedara::cvt_w_s(ctx, v - 2147483648.0f)) | 0x80000000u;
    } else {
        const int32_t w = dedara::cvt_w_s(ctx, v);
        r = w < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(w);
    }
    dedara::ctc1_fcsr(ctx, saved);
    return r;
}

float rise_limit(const uint8_t* rdram, const Route& r) { return r.rise_limit ? rdf(rdram, r.rise_limit) : 1000.0f; }

// Volume event arguments and the scene sound level while rising.
void rise_sound(uint8_t* rdram, DedaraContext* ctx, const Route& r, uint32_t i) {
    // Height above the start, so both results grow from 0: at y = -500 the factor is multiplied by
    // 1500. a0 to a2 are left ready for the sound_event_post call that the route step makes next,
    // so nothing in between may overwrite them.
    const float y = rdf(rdram, field(kY, i)) + 2000.0f;
    ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
    ctx->a1 = kVolumeEvent;
    ctx->a2 = dedara::trunc_w_s(rdf(rdram, r.rise_vol_factor) * y / rdf(rdram, r.rise_vol_divisor));
    wr16(rdram, kSceneSoundVolume, level(ctx, rdf(rdram, r.rise_lvl_factor) * y / rdf(rdram, r.rise_lvl_divisor)) & 0xFFFFu);
}
void fade_sound(uint8_t* rdram, DedaraContext* ctx, const Route& r, uint32_t i) {
    const float y = rdf(rdram, field(kY, i));
    ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
    ctx->a1 = kVolumeEvent;
    ctx->a2 = dedara::trunc_w_s(rdf(rdram, r.fade_vol_factor) * (rdf(rdram, r.fade_vol_base) - y) / kFadeSpan);
}
void fade_level(uint8_t* rdram, DedaraContext* ctx, const Route& r, uint32_t i) {
    const float y = rdf(rdram, field(kY, i));
    wr16(rdram, kSceneSoundVolume, level(ctx, rdf(rdram, r.fade_lvl_factor) * (rdf(rdram, r.fade_lvl_base) - y) / kFadeSpan) & 0xFFFFu);
}
// Adds the same amount to each node's own value, so any offset between the two nodes is kept.
void add_to_both(uint8_t* rdram, uint32_t array, uint32_t i, uint32_t j, float by) {
    wrf(rdram, field(array, i), rdf(rdram, field(array, i)) + by);
    wrf(rdram, field(array, j), rdf(rdram, field(array, j)) + by);
}
// Gives both nodes identical values, which removes any offset between them.
void place_both(uint8_t* rdram, uint32_t i, uint32_t j, const float (&v)[6]) {
    for (uint32_t a = 0; a < 6; ++a) {
        wrf(rdram, field(a, j), v[a]);
        wrf(rdram, field(a, i), v[a]);
    }
}
// Steers the turn rate (WordD4) towards target by changing its per-step increment (WordD8). up and
// down are addresses of doubles holding the amount by which the increment is raised or lowered.
void turn_approach(uint8_t* rdram, float target, uint32_t up, uint32_t down) {
    float d = rdf(rdram, kScenePrivateWordD8);
    const float t = rdf(rdram, kScenePrivateWordD4);
    // Looks four steps ahead, so the increment starts to shrink before the target is reached: with
    // t = 1.0, d = 0.1 and target 1.3, the forecast is 1.4 and d is lowered although t is still
    // below 1.3.
    if (t + 4.0f * d < target) {
        d = static_cast<float>(static_cast<double>(d) + rdd(rdram, up));
    } else {
        d = static_cast<float>(static_cast<double>(d) - rdd(rdram, down));
    }
    wrf(rdram, kScenePrivateWordD8, d);
    // Uses the increment just updated, so a change of d acts on the rate in the same call.
    wrf(rdram, kScenePrivateWordD4, t + d);
}

}  // namespace

// Runs one step for the node numbers in a0 (main) and a1 (companion). Neither register is written
// here, so they reach the chosen routine unchanged.
void mover_step(uint8_t* rdram, DedaraContext* ctx) {
    // The first number is the routine's own entry; the others repeat, in order, the first argument
    // of each DEDARA_CALL in the body. The routines below follow the same pattern.
    DEDARA_PROLOGUE(0x8001ACB8, 0x8001ACBA, 0x8001ACC2, 0x8001ACCA);
    ctx->sp -= 0x18;
    if (rd32(rdram, kSceneStateWord) == kStateParked) {
        wr32(rdram, kSceneEventWord, rd32(rdram, kSceneEventWord) + 1);
        if (rd32s(rdram, kSceneEventWord) >= static_cast<int32_t>(kParkedLimit)) {
            DEDARA_CALL(0x8001ACBA, 0x8001B658u, mover_route_pick);
        }
    } else if (rd32(rdram, kSceneStateWord) == kStateRouteA) {
        DEDARA_CALL(0x8001ACC2, 0x8001AD3Cu, mover_route_a_step);
    } else {
        DEDARA_CALL(0x8001ACCA, 0x8001B16Cu, mover_route_b_step);
    }
    ctx->sp += 0x18;
}

// Chooses the next state, restarts the parked counter, switches the sound and puts both nodes at
// the start position of that state. It is called both when parking time runs out and when a route
// reaches its end.
void mover_route_pick(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001B658, 0x8001B65A, 0x8001B662, 0x8001B66A, 0x8001B672, 0x8001B67A, 0x8001B682);
    ctx->sp -= kRouteFrame;
    dedara::sw(rdram, ctx->sp + kMain, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + kCompanion, u32(ctx->a1));
    // Coming from a route the result is always parked, so two trips never follow each other
    // without a pause; a draw is made only when already parked.
    if (rd32(rdram, kSceneStateWord) != kStateParked) {
        wr32(rdram, kSceneStateWord, kStateParked);
    } else {
        DEDARA_CALL(0x8001B65A, 0x80032590u, random_shift);
        // 0 is route A, 1 is route B and 2 parks for another full count. 3 takes the same sound
        // and placement branches as parked below, while mover_step passes it to
        // mover_route_b_step.
        wr32(rdram, kSceneStateWord, u32(ctx->v0) & 3u);
    }
    {
        // The camera's x can veto a drawn route: above the first limit route A becomes parked,
        // below the second route B does. This has to precede the sound and placement choices,
        // which read the state again.
        const float camera_x = rdf(rdram, camera_ram::kCameraPosition);
        if (camera_x > rdf(rdram, 0x80048888u) && rd32(rdram, kSceneStateWord) == kStateRouteA) wr32(rdram, kSceneStateWord, kStateParked);
        if (rdf(rdram, 0x8004888Cu) > camera_x && rd32(rdram, kSceneStateWord) == kStateRouteB) wr32(rdram, kSceneStateWord, kStateParked);
    }
    wr32(rdram, kSceneEventWord, 0);
    if (rd32(rdram, kSceneStateWord) == kStateRouteA) {
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        DEDARA_CALL(0x8001B662, 0x8002F798u, sound_stop);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kMoverSound;
        // sound_play gets the address of the handle word, whereas sound_stop above gets the handle
        // stored in it. The old sound is therefore stopped before this call.
        ctx->a2 = reg(mainloop::kSceneSoundHandle);
        DEDARA_CALL(0x8001B66A, 0x8002F594u, sound_play);
    } else if (rd32(rdram, kSceneStateWord) == kStateRouteB) {
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        DEDARA_CALL(0x8001B672, 0x8002F798u, sound_stop);
        ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
        ctx->a1 = kMoverSound;
        ctx->a2 = reg(mainloop::kSceneSoundHandle);
        DEDARA_CALL(0x8001B67A, 0x8002F594u, sound_play);
    } else {
        ctx->a0 = reg(rd32(rdram, mainloop::kSceneSoundHandle));
        DEDARA_CALL(0x8001B682, 0x8002F798u, sound_stop);
    }
    {
        // a0 and a1 have been reused as sound arguments by now, so the node numbers come back from
        // the stack frame.
        const uint32_t n = dedara::lwu(rdram, ctx->sp + kMain);
        const uint32_t m = dedara::lwu(rdram, ctx->sp + kCompanion);
        const uint32_t i = slot_of(rdram, n);
        const uint32_t j = slot_of(rdram, m);
        const uint32_t state = rd32(rdram, kSceneStateWord);
        uint32_t kind = 2;
        if (state == kStateRouteA) {
            place_both(rdram, i, j, {-200.0f, kStartY, rdf(rdram, 0x80048890u), 0.0f, 270.0f, 0.0f});
            kind = 1;
        } else if (state == kStateRouteB) {
            place_both(rdram, i, j, {rdf(rdram, 0x80048894u), kStartY, -1000.0f, 0.0f, 0.0f, 0.0f});
        } else {
            place_both(rdram, i, j, {rdf(rdram, 0x80048898u), kStartY, rdf(rdram, 0x8004889Cu), 0.0f, 0.0f, 0.0f});
        }
        // Only the main node's flags are written, and they are indexed by node number n, not by
        // slot i: 1 for route A, 2 otherwise.
        wr16(rdram, drawing_ram::kSceneNodeTable + drawing_ram::kSceneNodeSize * n + drawing_ram::kNodeFlags, kind);
    }
    // Speed, turn rate and turn increment are shared by both nodes and both routes, so they are
    // cleared here to keep one trip's motion out of the next.
    wrf(rdram, kScenePrivateFloat, 0.0f);
    wrf(rdram, kScenePrivateWordD4, 0.0f);
    wrf(rdram, kScenePrivateWordD8, 0.0f);
    ctx->sp += kRouteFrame;
}

// Runs in phases chosen from position alone: past end_z it picks a new state, below the rise limit
// it only climbs, and after that it turns, accelerates and moves. The first two phases leave
// early, so speed stays 0 during the climb.
void mover_route_a_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001AD3C, 0x8001AD3E, 0x8001AD46, 0x8001AD4E, 0x8001AD56, 0x8001AD5E, 0x8001AD66, 0x8001AD6E);
    ctx->sp -= kRouteFrame;
    dedara::sw(rdram, ctx->sp + kMain, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + kCompanion, u32(ctx->a1));
// The slot is looked up afresh at each use from the saved node number, because calls may change
// the registers. The macros depend on ctx->sp and work only while this frame is in place.
// Initialised locals in their stead would not compile where goto done jumps over them.
#define MOVER_I slot_of(rdram, dedara::lwu(rdram, ctx->sp + kMain))
#define MOVER_J slot_of(rdram, dedara::lwu(rdram, ctx->sp + kCompanion))
    if (rdf(rdram, field(kZ, MOVER_I)) > rdf(rdram, kRouteA.end_z)) {
        // a0 and a1 still hold the caller's node numbers here, which mover_route_pick saves as its
        // own arguments.
        DEDARA_CALL(0x8001AD3E, 0x8001B658u, mover_route_pick);
        goto done;
    }
    if (rdf(rdram, field(kY, MOVER_I)) < rise_limit(rdram, kRouteA)) {
        rise_sound(rdram, ctx, kRouteA, MOVER_I);
        DEDARA_CALL(0x8001AD46, 0x8002F8FCu, sound_event_post);
        add_to_both(rdram, kY, MOVER_I, MOVER_J, kRise);
        goto done;
    }
    // Turning waits for full speed. Speed grows by 1 at the end of each step and is tested before
    // that, so the first 50 steps after the climb aim for rate 0 and the 51st is the first that
    // can use turn_target. From heading 360 on, the rate is led back to 0.
    if (rdf(rdram, field(kHeading, MOVER_I)) < 360.0f && rdf(rdram, kScenePrivateFloat) >= kCruise) {
        dedara::fpr_s(ctx, 12) = rdf(rdram, kRouteA.turn_target);
        DEDARA_CALL(0x8001AD4E, 0x8001BA50u, mover_turn_approach);
    } else {
        dedara::fpr_s(ctx, 12) = 0.0f;
        DEDARA_CALL(0x8001AD56, 0x8001BA50u, mover_turn_approach);
    }
    if (rdf(rdram, field(kZ, MOVER_I)) > kFadeZ) {
        fade_sound(rdram, ctx, kRouteA, MOVER_I);
        DEDARA_CALL(0x8001AD5E, 0x8002F8FCu, sound_event_post);
        fade_level(rdram, ctx, kRouteA, MOVER_I);
    }
    // Must follow the turn call, which has just updated this rate, and precede mover_advance,
    // which moves along the new heading.
    add_to_both(rdram, kHeading, MOVER_I, MOVER_J, rdf(rdram, kScenePrivateWordD4));
    if (rdf(rdram, kScenePrivateFloat) < kCruise) wrf(rdram, kScenePrivateFloat, rdf(rdram, kScenePrivateFloat) + 1.0f);
    // mover_advance takes a slot, not a node number.
    ctx->a0 = MOVER_I;
    DEDARA_CALL(0x8001AD66, 0x8001B544u, mover_advance);
    ctx->a0 = MOVER_J;
    DEDARA_CALL(0x8001AD6E, 0x8001B544u, mover_advance);
    // Overwrites the third angle that mover_advance has just set from the turn rate, so these
    // writes must stay after both calls. Route B has no such reset and keeps that angle.
    wrf(rdram, field(kThirdAngle, MOVER_I), 0.0f);
    wrf(rdram, field(kThirdAngle, MOVER_J), 0.0f);
// Early exits jump here rather than return, so that the stack pointer is restored.
done:
    ctx->sp += kRouteFrame;
}

void mover_route_b_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001B16C, 0x8001B16E, 0x8001B176, 0x8001B17E, 0x8001B186, 0x8001B18E, 0x8001B196, 0x8001B19E);
    ctx->sp -= kRouteFrame;
    dedara::sw(rdram, ctx->sp + kMain, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + kCompanion, u32(ctx->a1));
    if (rdf(rdram, field(kZ, MOVER_I)) > rdf(rdram, kRouteB.end_z)) {
        DEDARA_CALL(0x8001B16E, 0x8001B658u, mover_route_pick);
        goto done;
    }
    // Route B has no address for its limit, so 1000.0 applies: from -2000 at 30 a step, the climb
    // takes 100 steps.
    if (rdf(rdram, field(kY, MOVER_I)) < rise_limit(rdram, kRouteB)) {
        rise_sound(rdram, ctx, kRouteB, MOVER_I);
        DEDARA_CALL(0x8001B176, 0x8002F8FCu, sound_event_post);
        add_to_both(rdram, kY, MOVER_I, MOVER_J, kRise);
        goto done;
    }
    // Unlike route A there is no speed condition, so the turn can begin on the first step after
    // the climb; from heading 90 on the rate is led back to 0.
    if (rdf(rdram, field(kHeading, MOVER_I)) < 90.0f) {
        dedara::fpr_s(ctx, 12) = rdf(rdram, kRouteB.turn_target);
        DEDARA_CALL(0x8001B17E, 0x8001BA50u, mover_turn_approach);
    } else {
        dedara::fpr_s(ctx, 12) = 0.0f;
        DEDARA_CALL(0x8001B186, 0x8001BA50u, mover_turn_approach);
    }
    if (rdf(rdram, field(kZ, MOVER_I)) > kFadeZ) {
        fade_sound(rdram, ctx, kRouteB, MOVER_I);
        DEDARA_CALL(0x8001B18E, 0x8002F8FCu, sound_event_post);
        fade_level(rdram, ctx, kRouteB, MOVER_I);
    }
    add_to_both(rdram, kHeading, MOVER_I, MOVER_J, rdf(rdram, kScenePrivateWordD4));
    if (rdf(rdram, kScenePrivateFloat) < kCruise) wrf(rdram, kScenePrivateFloat, rdf(rdram, kScenePrivateFloat) + 1.0f);
    ctx->a0 = MOVER_I;
    DEDARA_CALL(0x8001B196, 0x8001B544u, mover_advance);
    ctx->a0 = MOVER_J;
    DEDARA_CALL(0x8001B19E, 0x8001B544u, mover_advance);
#undef MOVER_I
#undef MOVER_J
done:
    ctx->sp += kRouteFrame;
}

// Moves the slot in a0 by the shared speed along its own heading and sets its first and third
// angles. Height is left alone.
void mover_advance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001B544, 0x8001B546, 0x8001B54E);
    ctx->sp -= 0x20;
    dedara::sw(rdram, ctx->sp + 0x18, u32(ctx->a0));
    // At the cruising speed of 50 this angle is about 16.7; the third angle below is -25 for a
    // turn rate of 0.5.
    wrf(rdram, field(kFirstAngle, u32(ctx->a0)), rdf(rdram, kScenePrivateFloat) / 3.0f);
    wrf(rdram, field(kThirdAngle, u32(ctx->a0)), rdf(rdram, kScenePrivateWordD4) * -50.0f);
    // The heading is scaled in double and narrowed to float only for the argument in register 12;
    // the result is read from register 0.
    dedara::fpr_s(ctx, 12) = static_cast<float>(static_cast<double>(rdf(rdram, field(kHeading, u32(ctx->a0)))) *
                                                rdd(rdram, 0x80048868u) / rdd(rdram, 0x80048870u));
    DEDARA_CALL(0x8001B546, 0x80036B30u, cos_f);
    {
        const uint32_t k = dedara::lwu(rdram, ctx->sp + 0x18);
        // Cosine drives z and sine drives x, so at heading 0 the whole speed goes into z.
        wrf(rdram, field(kZ, k), rdf(rdram, field(kZ, k)) + rdf(rdram, kScenePrivateFloat) * dedara::fpr_s(ctx, 0));
        dedara::fpr_s(ctx, 12) =
            static_cast<float>(static_cast<double>(rdf(rdram, field(kHeading, k))) * rdd(rdram, 0x80048878u) / rdd(rdram, 0x80048880u));
    }
    DEDARA_CALL(0x8001B54E, 0x80036970u, sin_f);
    {
        const uint32_t k = dedara::lwu(rdram, ctx->sp + 0x18);
        wrf(rdram, field(kX, k), rdf(rdram, field(kX, k)) + rdf(rdram, kScenePrivateFloat) * dedara::fpr_s(ctx, 0));
    }
    ctx->sp += 0x20;
}

void mover_turn_approach(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BA50);
    turn_approach(rdram, dedara::fpr_s(ctx, 12), 0x800488A0u, 0x800488A8u);
}

// Same rule as mover_turn_approach with another pair of increments; the target again arrives in
// floating-point register 12.
void mover_turn_approach_alt(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001BACC);
    turn_approach(rdram, dedara::fpr_s(ctx, 12), 0x800488B0u, 0x800488B8u);
}

// Each address equals the first number in that routine's DEDARA_PROLOGUE and the target given in
// calls to it, so a change to one has to be made in all of them.
DEDARA_REGISTER(kSectionResident, 0x8001ACB8, dedara::kSizeToNext, mover_step);
DEDARA_REGISTER(kSectionResident, 0x8001AD3C, dedara::kSizeToNext, mover_route_a_step);
DEDARA_REGISTER(kSectionResident, 0x8001B16C, dedara::kSizeToNext, mover_route_b_step);
DEDARA_REGISTER(kSectionResident, 0x8001B544, dedara::kSizeToNext, mover_advance);
DEDARA_REGISTER(kSectionResident, 0x8001B658, dedara::kSizeToNext, mover_route_pick);
DEDARA_REGISTER(kSectionResident, 0x8001BA50, dedara::kSizeToNext, mover_turn_approach);
DEDARA_REGISTER(kSectionResident, 0x8001BACC, dedara::kSizeToNext, mover_turn_approach_alt);

}  // namespace bmk::translated
