// The follow-up of an applied hit: `hit_resolve` decides whether a reaction is chosen
// before the launch, `hit_select_reaction` may start the reaction of the character's
// designated record and sets the next hit pause, `hit_set_launch_velocity` writes the
// victim's launch, and the knock-back chain writes its fall gravity, knock-back speed
// and deceleration, from the record or from one of five fixed motions, before the hit's
// aftermath at `hit_push_setup`.
#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;
using ai_ram::kHitAttacker;
using fight_ram::kMessageNumber;  // the record in force of the latest hit

namespace {

// `hit_properties` fields.
constexpr uint32_t kPropReaction = 0u;
constexpr uint32_t kPropKnockback = 4u;  // low nibble speed, high nibble impulse, in 256ths
constexpr uint32_t kPropDeceleration = 5u;
constexpr uint32_t kPropLaunch = 6u;     // signed
constexpr uint32_t kPropGravity = 7u;
constexpr uint32_t kPropComboLaunch = 36u;
constexpr uint32_t kPropComboGravity = 37u;
// `fight_object` fields.
using fight_ram::kObjVerticalVelocity;   // signed word
using fight_ram::kObjGravity;    // halfword
using fight_ram::kObjOneShotScale;   // halfword
using fight_ram::kObjDecayScale;
using fight_ram::kObjDecayStep;
using fight_ram::kObjStunValue; // halfword
using fight_ram::kObjStatusCompanion;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjComboFlags;
// `player_ext` field of the attacking fighter.
using fight_ram::kExtCountingCountdown;

constexpr int32_t kResolveLimit = 101;
constexpr uint32_t kStunSelect = 350u;
// Launch values are compared as signed bytes. From 3 up, `select_start` starts no reaction; from 5
// up, `launch_velocity` no longer looks at the reaction number.
constexpr int32_t kOwnReactionLaunch = 3;
constexpr int32_t kPresetLaunch = 5;
constexpr uint32_t kEasedReaction = 20u;
constexpr uint32_t kEasedMarker = 240u;
constexpr uint32_t kStrikerRow = 11u;
constexpr uint32_t kFirstSpawnedHandler = 17u;
constexpr uint32_t kRowLength = 16u;

// `hit_resolve` from its second instruction: true when a reaction is chosen first.
__attribute__((noinline)) bool resolve_selects(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    // `at` is the result of the comparison in `hit_resolve`: 0 means t7 was 101 or more, and that
    // alone selects a reaction. Code that enters at the second instruction must have set it.
    if (ctx->at == 0) return true;
    if (rd8(rdram, kHitGuarded) == 0 && rd8(rdram, ext_of(rd32(rdram, kHitAttacker)) + kExtCountingCountdown) != 0) return true;
    // The stun value counts only while the combo is below two hits; 350 selects a reaction, 349
    // does not. From the second hit on this test is skipped.
    if (rd8(rdram, kComboHitCount) < 2u) {
        ctx->t7 = reg(rd16(rdram, victim + kObjStunValue));
        if (u32(ctx->t7) >= kStunSelect) return true;
    }
    // `launch_velocity` expects the victim's vertical velocity in t6. This path loads it here, and
    // the other path loads it in `select_finish`.
    ctx->t6 = rd32s(rdram, victim + kObjVerticalVelocity);
    return false;
}

// `hit_select_reaction` up to its call: the attacker's pending reaction cancelled when its
// row lists it; true when the designated record's reaction starts (a2, and t5 that record).
__attribute__((noinline)) bool select_start(uint8_t* rdram, DedaraContext* ctx) {
    ctx->t0 = ctx->t5;
    const uint32_t attacker = rd32(rdram, kHitAttacker);
    // A code of 0 means nothing is pending, so the table is not read. Rows are 16 bytes, picked by
    // the attacker's handler: handler 3 starts 48 bytes into the table.
    if (const uint32_t code = rd8(rdram, attacker + kObjStatusCompanion); code != 0) {
        const uint32_t row = kReactionCancelTable + kRowLength * rd8(rdram, attacker + kObjHandler);
        uint32_t steps = 0;
        for (uint32_t at = row;; ++at) {
            // The row ends at a zero byte, not at its 16th byte, so the steps are counted to bound
            // the walk if no zero turns up.
            walk_step(steps, "reaction cancel row", row);
            const uint32_t b = rd8(rdram, at);
            if (b == 0) break;
            if (b == code) {
                wr8(rdram, attacker + kObjStatusCompanion, 0);
                break;
            }
        }
    }
    ctx->t5 = ctx->t0;
    // The byte is signed, so negative launches also pass on to the reaction. On a return of false
    // t5 still points at the hit's own record.
    if (rd8s(rdram, u32(ctx->t5) + kPropLaunch) >= kOwnReactionLaunch) return false;
    // t5 now points at the alternate record, and `hit_select_reaction` does not put the old value
    // back before the launch step reads its record from t5. The former pointer stays in t0.
    ctx->t5 = reg(rd32(rdram, kHitAltAttackData));
    ctx->a2 = reg(rd8(rdram, u32(ctx->t5) + kPropReaction));
    return true;
}

// `hit_select_reaction` after its call: the next hit pause and the record of the hit.
__attribute__((noinline)) void select_finish(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    const uint32_t s = rd8(rdram, victim + kObjKnockoutVoiceDue);
    // Three bands: 86 and above gives 8, 1 to 85 gives 2, and 0 adds 10 to the pause already
    // pending. Only the last band keeps the earlier value; the other two replace it.
    const uint32_t pause = s >= 86u ? 8u : s >= 1u ? 2u : rd8(rdram, kHitPausePending) + 10u;
    wr8(rdram, kHitPausePending, pause);
    // Despite its name the word receives a record pointer. It is taken from `kHitAttackData`, not
    // from t5, which may point at the alternate record by now.
    wr32(rdram, kMessageNumber, rd32(rdram, kHitAttackData));
    // Read only after the reaction call, so that a velocity changed by the call is the one the
    // launch step tests.
    ctx->t6 = rd32s(rdram, victim + kObjVerticalVelocity);
}

// Tells `hit_set_launch_velocity` which routine to continue with. Keeping the choice apart from
// the call lets the helper do only memory and register work.
enum class Launch { Motion, Preset, Gravity };

// `hit_set_launch_velocity`: where the chain goes on (t6 = the gravity value for Gravity,
// a2 = the preset's word for Preset).
__attribute__((noinline)) Launch launch_velocity(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), record = u32(ctx->t5);
    // Tests the velocity from before this hit, so it has to come ahead of the writes below. A
    // victim falling faster than 640 at a height of 2048 or more sets bit 0 of the attacker's
    // combo flags; the other bits are kept.
    if (ctx->t6 < -640 && rd32s(rdram, victim + kObjHeightAboveFloor) >= 2048) {
        const uint32_t attacker = rd32(rdram, kHitAttacker);
        wr8(rdram, attacker + kObjComboFlags, rd8(rdram, attacker + kObjComboFlags) | 1u);
    }
    const int32_t launch = rd8s(rdram, record + kPropLaunch);
    // A record without a launch leaves the victim's velocity alone here and lets the reaction
    // number decide in `motion_select`.
    if (launch == 0) {
        ctx->at = 1;
        return Launch::Motion;
    }
    // Values below 5, negative ones included, give way to the two special reactions: 240 takes the
    // preset and 20 goes to `motion_select`. With any other reaction the record's launch is used
    // after all.
    if (launch < kPresetLaunch) {
        const uint32_t reaction = rd8(rdram, kHitReaction);
        if (reaction == kEasedMarker) {
            // Only the upper half is filled, with a deceleration of 16. `preset` later ORs the
            // speed into the lower half.
            ctx->a2 = 0x00100000;
            return Launch::Preset;
        }
        if (reaction == kEasedReaction) return Launch::Motion;
    }
    // The launch byte is in units of 256: 6 gives 1536 and -2 gives -512. The cast keeps the two's
    // complement bits for the word write.
    wr32(rdram, victim + kObjVerticalVelocity, static_cast<uint32_t>(launch) * 256u);
    ctx->t6 = reg(rd8(rdram, record + kPropGravity));
    if (rd8(rdram, kComboHitCount) >= 2u) {
        // From the second combo hit on, byte 36 replaces the launch and byte 37 the gravity, as a
        // pair. A zero in byte 36 means no combo values and keeps the normal ones. The byte is
        // read unsigned, so a combo launch is never negative.
        if (const uint32_t m = rd8(rdram, record + kPropComboLaunch); m != 0) {
            wr32(rdram, victim + kObjVerticalVelocity, m * 256u);
            ctx->t6 = reg(rd8(rdram, record + kPropComboGravity));
        }
    }
    return Launch::Gravity;
}

// The outcomes of `motion_select`. `Eased` means the fields are already written and only the push
// setup remains; the others still need the knock-back or preset step.
enum class Motion { Knockback, Striker11, Grounded, Gravity1, Eased, EasedPreset, Preset240 };

// `hit_motion_select`: the motion of the hit's reaction; the eased path is written whole
// unless the striking object's halfword +40 sends it to its preset.
__attribute__((noinline)) Motion motion_select(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), record = u32(ctx->t5);
    const uint32_t reaction = rd8(rdram, kHitReaction);
    // Reactions other than 20 end here: 240 has its own preset, and the rest use the record's
    // knock-back without a new vertical velocity or gravity.
    if (reaction != kEasedReaction) {
        if (reaction == kEasedMarker) {
            ctx->a2 = 0x00100000;
            return Motion::Preset240;
        }
        // The byte is loaded here because the continuation enters `hit_set_knockback` behind its
        // own load of t6.
        ctx->t6 = reg(rd8(rdram, record + kPropKnockback));
        return Motion::Knockback;
    }
    const uint32_t handler = rd8(rdram, object + kObjHandler);
    if (handler == kStrikerRow) {
        // This case supplies its whole motion: speed 0x600 and deceleration 2 in a2, velocity
        // 1280, gravity 144. It therefore goes straight to `hit_motion_apply_preset` and skips the
        // routines that add a speed.
        ctx->a2 = 0x00020600;
        ctx->t6 = 1280;
        ctx->t7 = 144;
        return Motion::Striker11;
    }
    // The tests for reaction 20 run in order and the first match wins: an object on the floor
    // takes this preset even if its record has gravity 1 or its flag bit is clear.
    if (rd32(rdram, object + kObjHeightAboveFloor) == 0 || handler >= kFirstSpawnedHandler) {
        ctx->a2 = 0x00080000;
        return Motion::Grounded;
    }
    if (rd8(rdram, record + kPropGravity) == 1u) {
        ctx->a2 = 0x00020000;
        return Motion::Gravity1;
    }
    if ((rd8(rdram, object + kObjFlags) & 4u) == 0) {
        ctx->t6 = reg(rd8(rdram, record + kPropKnockback));
        return Motion::Knockback;
    }
    // Moves the striking object's velocity halfway towards 768: 0 becomes 384. The shift works on
    // the signed value, so falling speeds are halved as negative numbers.
    wr32(rdram, object + kObjVerticalVelocity,
         static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, object + kObjVerticalVelocity) + 768u) >> 1));
    // The victim's velocity goes halfway towards 1280 and is then held at 320 or more. 1280 stays
    // 1280, while -2000 gives -360 and so ends as 320.
    int32_t v = static_cast<int32_t>(rd32(rdram, victim + kObjVerticalVelocity) + 1280u) >> 1;
    if (v < 321) v = 320;
    wr32(rdram, victim + kObjVerticalVelocity, static_cast<uint32_t>(v));
    const int32_t h = rd16s(rdram, object + kObjRamp);
    // Both velocities are already written at this point. The preset then replaces the victim's
    // with 896, while the striking object keeps its halved value.
    if (h < 0) {
        ctx->a2 = 0x00080000;
        return Motion::EasedPreset;
    }
    // The victim's speed comes from the object's ramp: 512 gives 256 + 576 = 832, and 0 gives the
    // fixed 960. The object keeps a quarter of its ramp, 128 in the first case.
    wr16(rdram, victim + kObjDecayScale, h == 0 ? 960u : static_cast<uint32_t>((h >> 1) + 576));
    wr16(rdram, object + kObjRamp, static_cast<uint32_t>(h >> 2));
    wr16(rdram, victim + kObjDecayStep, 8);
    wr16(rdram, victim + kObjGravity, 128);
    return Motion::Eased;
}

void preset(DedaraContext* ctx, uint32_t speed, int32_t velocity, int32_t gravity) {
    // Relies on the lower half of a2 being zero on entry, since OR would mix the speed with bits
    // already there. 0x00100000 with 0x0500 becomes 0x00100500: deceleration 16, speed 1280.
    ctx->a2 = reg(u32(ctx->a2) | speed);
    ctx->t6 = velocity;
    ctx->t7 = gravity;
}

// A fixed motion: speed and deceleration from a2's halves, velocity t6, gravity t7.
__attribute__((noinline)) void apply_preset(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), word = u32(ctx->a2);
    wr16(rdram, victim + kObjDecayScale, word);
    wr16(rdram, victim + kObjDecayStep, word >> 16);
    wr32(rdram, victim + kObjVerticalVelocity, u32(ctx->t6));
    wr16(rdram, victim + kObjGravity, u32(ctx->t7));
}

// The record's knock-back from its byte in t6 and its deceleration byte.
__attribute__((noinline)) void knockback(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), b = u32(ctx->t6);
    // Splits the byte into two values on the same scale. 0x35 gives a speed of 5 * 256 = 1280 and
    // an impulse of 0x30 * 16 = 768, which is 3 * 256.
    ctx->t7 = reg((b & 0x0Fu) * 256u);
    ctx->t6 = reg((b & ~0x0Fu) * 16u);
    wr16(rdram, victim + kObjDecayScale, u32(ctx->t7));
    wr16(rdram, victim + kObjOneShotScale, u32(ctx->t6));
    // t6 is reused once the impulse is stored. The deceleration comes from the record in t5, so t5
    // must still be valid even when the caller supplied the knock-back byte itself.
    ctx->t6 = reg(rd8(rdram, u32(ctx->t5) + kPropDeceleration));
    wr16(rdram, victim + kObjDecayStep, u32(ctx->t6));
}

}  // namespace

// Does only the comparison and leaves its result in `at`, then runs on into the second entry. t7 =
// 100 gives 1, t7 = 101 gives 0.
void hit_resolve(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8DE8, 0x801B8DEC);
    ctx->at = ctx->t7 < kResolveLimit ? 1 : 0;
    DEDARA_CALL(0x801B8DEC, 0x801B8DECu, hit_resolve_entry_801B8DEC);
}

// Both branches end in `hit_set_launch_velocity`; the first merely passes through the reaction and
// the hit pause on its way.
void hit_resolve_entry_801B8DEC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8DEC, 0x801B8DEE, 0x801B8DF6);
    if (resolve_selects(rdram, ctx)) {
        DEDARA_CALL(0x801B8DEE, 0x801B8E44u, hit_select_reaction);
    } else {
        DEDARA_CALL(0x801B8DF6, 0x801B8F00u, hit_set_launch_velocity);
    }
}

// The order matters: the attacker's pending reaction is cancelled first, then the victim's
// reaction may start, and only then are the pause and the velocity read. The launch step follows
// whether or not a reaction was started.
void hit_select_reaction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8E44, 0x801B8E46, 0x801B8F00);
    if (select_start(rdram, ctx)) {
        DEDARA_CALL(0x801B8E46, 0x801BC8E4u, fighter_start_reaction);
    }
    select_finish(rdram, ctx);
    DEDARA_CALL(0x801B8F00, 0x801B8F00u, hit_set_launch_velocity);
}

// The three ways on differ in what is already written: `Gravity` has set the vertical velocity and
// carries the gravity in t6, whereas `Motion` and `Preset` have left the victim's velocity
// untouched.
void hit_set_launch_velocity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8F00, 0x801B8F02, 0x801B8F0A, 0x801B8F9C);
    switch (launch_velocity(rdram, ctx)) {
        case Launch::Motion: DEDARA_CALL(0x801B8F02, 0x801B8FA8u, hit_motion_select); return;
        case Launch::Preset: DEDARA_CALL(0x801B8F0A, 0x801B90A4u, hit_motion_preset_801B90A4); return;
        case Launch::Gravity: DEDARA_CALL(0x801B8F9C, 0x801B8F9Cu, hit_set_fall_gravity); return;
    }
}

// The gravity byte is stored doubled, so 48 becomes 96. After this t6 is free, because
// `hit_set_knockback` loads it anew.
void hit_set_fall_gravity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8F9C, 0x801B8F9E);
    wr16(rdram, u32(ctx->fp) + kObjGravity, 2u * u32(ctx->t6));
    DEDARA_CALL(0x801B8F9E, 0x801B9108u, hit_set_knockback);
}

// Reached from the launch step when the record has no launch, or when a launch below 5 meets
// reaction 20. It needs the striking object in t4 and the hit's record in t5.
void hit_motion_select(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8FA8, 0x801B8FAA, 0x801B8FB2, 0x801B8FBA, 0x801B8FC2, 0x801B8FCA, 0x801B8FD2,
                    0x801B8FDA);
    switch (motion_select(rdram, ctx)) {
        case Motion::Knockback:
            DEDARA_CALL(0x801B8FAA, 0x801B910Cu, hit_set_knockback_entry_801B910C);
            return;
        case Motion::Preset240: DEDARA_CALL(0x801B8FB2, 0x801B90A4u, hit_motion_preset_801B90A4); return;
        case Motion::Striker11: DEDARA_CALL(0x801B8FBA, 0x801B90ECu, hit_motion_apply_preset); return;
        case Motion::Grounded: DEDARA_CALL(0x801B8FC2, 0x801B90E0u, hit_motion_preset_801B90E0); return;
        case Motion::Gravity1: DEDARA_CALL(0x801B8FCA, 0x801B90CCu, hit_motion_preset_801B90CC); return;
        case Motion::EasedPreset: DEDARA_CALL(0x801B8FD2, 0x801B90B8u, hit_motion_preset_801B90B8); return;
        case Motion::Eased: DEDARA_CALL_VRAM(0x801B8FDA, kHitPushSetup); return;
    }
}

// Used for reaction 240, from the launch step and from the motion choice alike. Both put
// 0x00100000 in a2, so the result is speed 1280 with deceleration 16.
void hit_motion_preset_801B90A4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B90A4, 0x801B90A6);
    preset(ctx, 0x0500, 1792, 128);
    DEDARA_CALL(0x801B90A6, 0x801B90ECu, hit_motion_apply_preset);
}

// The branch for a negative ramp brings 0x00080000, which makes speed 768 with deceleration 8.
void hit_motion_preset_801B90B8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B90B8, 0x801B90BA);
    preset(ctx, 0x0300, 896, 120);
    DEDARA_CALL(0x801B90BA, 0x801B90ECu, hit_motion_apply_preset);
}

// With 0x00020000 from the gravity-1 case the speed is 768 and the deceleration just 2.
void hit_motion_preset_801B90CC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B90CC, 0x801B90CE);
    preset(ctx, 0x0300, 1536, 96);
    DEDARA_CALL(0x801B90CE, 0x801B90ECu, hit_motion_apply_preset);
}

// With 0x00080000 from the grounded case the speed is 1024 and the deceleration 8.
void hit_motion_preset_801B90E0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B90E0, 0x801B90EC);
    preset(ctx, 0x0400, 1280, 112);
    DEDARA_CALL(0x801B90EC, 0x801B90ECu, hit_motion_apply_preset);
}

// The five fixed motions meet here with a2, t6 and t7 complete. It writes no one-shot impulse,
// unlike `knockback`, so that field keeps its earlier value.
void hit_motion_apply_preset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B90EC, 0x801B90EE);
    apply_preset(rdram, ctx);
    DEDARA_CALL_VRAM(0x801B90EE, kHitPushSetup);
}

void hit_set_knockback(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9108, 0x801B910C);
    ctx->t6 = reg(rd8(rdram, u32(ctx->t5) + kPropKnockback));
    DEDARA_CALL(0x801B910C, 0x801B910Cu, hit_set_knockback_entry_801B910C);
}

// Second way in, for `hit_motion_select`, which has the knock-back byte in t6 already. Any caller
// must supply it there as a value of 0 to 255.
void hit_set_knockback_entry_801B910C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B910C, 0x801B912C);
    knockback(rdram, ctx);
    DEDARA_CALL_VRAM(0x801B912C, kHitPushSetup);
}

// Apart from `hit_resolve`, the addresses registered here are also the targets in the calls above,
// so an address has to be changed in both places.
DEDARA_REGISTER(kSectionFight, 0x801B8DE8, dedara::kSizeToNext, hit_resolve);
DEDARA_REGISTER(kSectionFight, 0x801B8DEC, dedara::kSizeToNext, hit_resolve_entry_801B8DEC);
DEDARA_REGISTER(kSectionFight, 0x801B8E44, dedara::kSizeToNext, hit_select_reaction);
DEDARA_REGISTER(kSectionFight, 0x801B8F00, dedara::kSizeToNext, hit_set_launch_velocity);
DEDARA_REGISTER(kSectionFight, 0x801B8F9C, dedara::kSizeToNext, hit_set_fall_gravity);
DEDARA_REGISTER(kSectionFight, 0x801B8FA8, dedara::kSizeToNext, hit_motion_select);
DEDARA_REGISTER(kSectionFight, 0x801B90A4, dedara::kSizeToNext, hit_motion_preset_801B90A4);
DEDARA_REGISTER(kSectionFight, 0x801B90B8, dedara::kSizeToNext, hit_motion_preset_801B90B8);
DEDARA_REGISTER(kSectionFight, 0x801B90CC, dedara::kSizeToNext, hit_motion_preset_801B90CC);
DEDARA_REGISTER(kSectionFight, 0x801B90E0, dedara::kSizeToNext, hit_motion_preset_801B90E0);
DEDARA_REGISTER(kSectionFight, 0x801B90EC, dedara::kSizeToNext, hit_motion_apply_preset);
DEDARA_REGISTER(kSectionFight, 0x801B9108, dedara::kSizeToNext, hit_set_knockback);
DEDARA_REGISTER(kSectionFight, 0x801B910C, 32, hit_set_knockback_entry_801B910C);

}  // namespace bmk::translated
