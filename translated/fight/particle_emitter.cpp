// The arena's particle emitter, an invisible object that feeds the effect list every
// frame: one particle near itself (now and then a bigger one) on most arenas; on arena 16
// a drip of single particles or, when its height word asks for it, a rare burst of
// twenty. It keeps ra, gp and fp in a 16-byte frame on the game stack while it works.
#include "fight_kit.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;

namespace {

constexpr uint32_t kFrameBytes = 16u;
constexpr uint32_t kDripArena = 16u;
constexpr uint32_t kBurstMode = 0x100u;   // bit of the height word
constexpr uint32_t kParticleRecord = 0x801B9BD8u;  // 8-byte effect record, overlay data
constexpr uint32_t kEffectDrawBytes = 0x02000000u;

}  // namespace

// Opens the frame that particle_emitter_done closes. The routines below hand over to one another
// without touching sp themselves, and each path ends in particle_emitter_done, so a new path must
// end there too, with ra already reloaded from the frame.
void particle_emitter_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B59BC, 0x801B59BE, 0x801B59C6, 0x801B59CE, 0x801B59D6);
    uint32_t o, a2;
    ctx->sp = ctx->sp - kFrameBytes;
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->gp));
    wr32(rdram, u32(ctx->sp) + 8, u32(ctx->fp));
    ctx->t9 = 0;
    ctx->k0 = 0;
    DEDARA_CALL(0x801B59BE, 0x801B6578, game_random);
    o = u32(ctx->fp);
    // Gives a multiple of 256 from 0 to 16128. On arena 16 the value is not used as an offset, but
    // its being zero, one case in 64 of the low six bits, is what lets the rare burst start.
    ctx->a2 = reg((u32(ctx->a2) & 0x3Fu) * 256u);
    ctx->t2 = rd32s(rdram, o + kObjX);
    ctx->t3 = rd32s(rdram, o + kObjZ);
    ctx->t4 = rd32s(rdram, o + kObjHeight);
    if (rd8(rdram, kStageByte) == kDripArena) {
        DEDARA_CALL(0x801B59C6, 0x801B5904, particle_emitter_arena16);
        return;
    }
    a2 = u32(ctx->a2);
    // The same offset is added on one axis and subtracted on the other, so particles lie along a
    // diagonal: a draw of 5 gives +1280 and -1280. It must be applied before the next random call
    // replaces a2.
    ctx->t2 = reg(u32(ctx->t2) + a2);
    ctx->t3 = reg(u32(ctx->t3) - a2);
    ctx->s2 = 23;
    ctx->t8 = 0;
    ctx->s3 = -16;
    ctx->t1 = 192;
    ctx->s7 = 1;
    ctx->t5 = 3330;
    ctx->k1 = 7;
    DEDARA_CALL(0x801B59CE, 0x801B6578, game_random);
    // One value in 64 of the low six bits overrides the defaults set above; t1 and t8 keep theirs.
    if ((u32(ctx->a2) & 0x3Fu) == 0) {
        // The rarer, bigger particle.
        ctx->t4 = reg(rd32(rdram, u32(ctx->fp) + kObjHeight) + 3072u);
        ctx->t9 = 768;
        ctx->k0 = 1024;
        ctx->s3 = 40;
        ctx->s7 = 3;
        ctx->k1 = 1;
        ctx->s2 = 100;
        ctx->t5 = 3337;
    }
    DEDARA_CALL(0x801B59D6, 0x801B5A50, particle_emitter_spawn);
}

void particle_emitter_arena16(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5904, 0x801B5906, 0x801B590E, 0x801B5916, 0x801B591E, 0x801B5926);
    uint32_t r;
    // t4 still holds the height that the step routine loaded.
    if ((u32(ctx->t4) & kBurstMode) != 0) {
        DEDARA_CALL(0x801B5906, 0x801B5970, particle_emitter_rare_burst);
        return;
    }
    DEDARA_CALL(0x801B590E, 0x801B6578, game_random);
    r = u32(ctx->a2);
    // Three of the four low-bit values end the frame without a particle.
    if ((r & 3u) != 0) {
        ctx->ra = rd32s(rdram, u32(ctx->sp));
        DEDARA_CALL(0x801B5916, 0x801B5960, particle_emitter_done);
        return;
    }
    // The low two bits are zero here, so t9 runs from -128 to 124 in steps of 4.
    ctx->t9 = reg((r & 0xFCu) - 128u);
    DEDARA_CALL(0x801B591E, 0x801B6578, game_random);
    r = u32(ctx->a2);
    // k0 and s2 come from the same draw and are linked: 0x35 gives 53 - 128 = -75 and 5 + 28 = 33.
    ctx->k0 = reg((r & 0xFFu) - 128u);
    ctx->t1 = 0;
    ctx->s2 = reg((r & 0xFu) + 28u);
    ctx->s3 = 32;
    ctx->k1 = 8;
    ctx->s7 = 0;
    ctx->t8 = 0;
    ctx->t5 = 3330;
    DEDARA_CALL(0x801B5926, 0x801B5A50, particle_emitter_spawn);
}

void particle_emitter_return(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B595C, 0x801B595E);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    DEDARA_CALL(0x801B595E, 0x801B5960, particle_emitter_done);
}

// Restores gp and fp but not ra, which the caller must have loaded while sp still pointed at the
// frame.
void particle_emitter_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5960, 0x801B5962);
    ctx->gp = rd32s(rdram, u32(ctx->sp) + 4);
    ctx->fp = rd32s(rdram, u32(ctx->sp) + 8);
    ctx->sp = ctx->sp + kFrameBytes;
    DEDARA_CALL(0x801B5962, 0x801AFD7C, object_state_done);
}

void particle_emitter_rare_burst(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5970, 0x801B5972, 0x801B597A, 0x801B5982);
    // a2 is still the scaled draw from the step routine, as no random call lies between.
    if (ctx->a2 != 0) {
        ctx->ra = rd32s(rdram, u32(ctx->sp));
        DEDARA_CALL(0x801B5972, 0x801B5960, particle_emitter_done);
        return;
    }
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectListEnd);
    ctx->s6 = reg(kParticleRecord);
    ctx->t1 = 0;
    ctx->s4 = 20;
    ctx->k1 = 8;
    ctx->t6 = reg(kEffectDrawBytes);
    ctx->t7 = 2;
    ctx->t5 = 3328;
    ctx->t8 = 0;
    ctx->t9 = 0;
    ctx->k0 = 0;
    // The return address is the call site plus 8, which is the site of the next call. This
    // overwrites ra, so particle_emitter_return reloads the saved one.
    ctx->ra = reg(0x801B597Au + 8u);
    DEDARA_CALL(0x801B597A, 0x801B5040, effect_spawn_saving_return);
    DEDARA_CALL(0x801B5982, 0x801B595C, particle_emitter_return);
}

void particle_emitter_spawn(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5A50, 0x801B5A52, 0x801B5A5A);
    ctx->ra = reg(0x801B5A52u + 8u);
    DEDARA_CALL(0x801B5A52, 0x801BA190, effect_spawn_setup);
    // The setup call used ra, so the emitter's own return address is read back before the frame is
    // released; sp must be where it was before the call.
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    DEDARA_CALL(0x801B5A5A, 0x801B5960, particle_emitter_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B5904, dedara::kSizeToNext, particle_emitter_arena16);
DEDARA_REGISTER(kSectionFight, 0x801B595C, dedara::kSizeToNext, particle_emitter_return);
DEDARA_REGISTER(kSectionFight, 0x801B5960, dedara::kSizeToNext, particle_emitter_done);
DEDARA_REGISTER(kSectionFight, 0x801B5970, dedara::kSizeToNext, particle_emitter_rare_burst);
DEDARA_REGISTER(kSectionFight, 0x801B59BC, dedara::kSizeToNext, particle_emitter_step);
DEDARA_REGISTER(kSectionFight, 0x801B5A50, dedara::kSizeToNext, particle_emitter_spawn);

}  // namespace bmk::translated
