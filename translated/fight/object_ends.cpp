// The shared ends of the spawned objects' state handlers: keep the state until the next
// frame, remove the object (after letting go of its attack entries and of the objects
// that name it), or run its animation script under a fade counter first. Each is entered
// by a jump and ends at object_state_done.
#include "fight_kit.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

// A fade sum of this much or more removes the object.
constexpr uint32_t kFadedOut = 48;

}  // namespace

void object_move_then_fade_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2ED8, 0x801B2EDA, 0x801B2EE2);
    DEDARA_CALL(0x801B2EDA, 0x801B2904, object_move_step);
    DEDARA_CALL(0x801B2EE2, 0x801B2EE0, object_fade_script_step);
}

void object_fade_script_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2EE0, 0x801B2EE2, 0x801B2EEA, 0x801B2EF2, 0x801B2EFA, 0x801B2F02, 0x801B2F0A);
    DEDARA_CALL(0x801B2EE2, 0x801B55EC, object_fade_counter_add);
    // The whole sum counts, not the byte stored: a counter of 200 and a step of 100 is out.
    if (u32(ctx->s4) >= kFadedOut) {
        DEDARA_CALL(0x801B2EEA, 0x801B2F2C, object_remove_done);
        return;
    }
    // The interpreter keeps its caller's return address.
    ctx->ra = reg(0x801B2EF2u + 8u);
    DEDARA_CALL_VRAM(0x801B2EF2, c::kAnimScriptRun);
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B2EFA, 0x801B2F2C, object_remove_done);
        return;
    }
    if (rd32(rdram, u32(ctx->fp) + kObjHeightAboveFloor) != 0) {  // in the air
        DEDARA_CALL(0x801B2F02, 0x801B2F34, object_done_tail);
        return;
    }
    // On the floor the glide stops: the scale and its decay together.
    wr32(rdram, u32(ctx->fp) + kObjDecayScale, 0);
    DEDARA_CALL(0x801B2F0A, 0x801AFD7C, object_state_done);
}

void object_remove_with_attacks(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2F1C, 0x801B2F1E, 0x801B2F26, 0x801B2F2E);
    DEDARA_CALL(0x801B2F1E, 0x801B5AA8, attack_entries_clear_owner_self);
    DEDARA_CALL(0x801B2F26, 0x801B5AF8, object_references_release);
    DEDARA_CALL(0x801B2F2E, 0x801B2F2C, object_remove_done);
}

static void object_remove_done_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool tail) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B2F2C, 0x801B2F2E, 0x801B2F36, 0,
        0x801B2F34, 0x801B2F2E, 0x801B2F36, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B2F2E, 0x801B2F36);
    if (tail) goto done;
    DEDARA_CALL(0x801B2F2E, 0x801B5B48, object_clear_self);
done:
    DEDARA_CALL(0x801B2F36, 0x801AFD7C, object_state_done);
}

void object_remove_done(uint8_t* rdram, DedaraContext* ctx) { object_remove_done_from(rdram, ctx, 0x801B2F2C, false); }
void object_done_tail(uint8_t* rdram, DedaraContext* ctx) { object_remove_done_from(rdram, ctx, 0x801B2F34, true); }

void object_fade_counter_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B55EC);
    const uint32_t o = u32(ctx->fp);
    ctx->t8 = rd8(rdram, o + kObjFadeStep);
    ctx->s4 = rd8(rdram, o + kObjFade) + u32(ctx->t8);
    wr8(rdram, o + kObjFade, u32(ctx->s4) & 0xFFu);
}

DEDARA_REGISTER(kSectionFight, 0x801B2ED8, dedara::kSizeToNext, object_move_then_fade_step);
DEDARA_REGISTER(kSectionFight, 0x801B2EE0, dedara::kSizeToNext, object_fade_script_step);
DEDARA_REGISTER(kSectionFight, 0x801B2F1C, dedara::kSizeToNext, object_remove_with_attacks);
DEDARA_REGISTER(kSectionFight, 0x801B2F2C, dedara::kSizeToNext, object_remove_done);
DEDARA_REGISTER(kSectionFight, 0x801B2F34, dedara::kSizeToNext, object_done_tail);
DEDARA_REGISTER(kSectionFight, 0x801B55EC, dedara::kSizeToNext, object_fade_counter_add);

}  // namespace bmk::translated
