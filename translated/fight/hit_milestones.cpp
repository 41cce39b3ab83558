// The events of particular hit counts: scene flashes, the camera sequence, voice and
// sounds, the converging burst that throws the fighter up, and the round decided at a
// very high count.
#include "fight_kit.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace effects_ram;

namespace {

constexpr uint32_t kFrameBytes = 8u;
constexpr uint32_t kBurstFrameBytes = 16u;
constexpr uint32_t kBurstPasses = 254u;
constexpr uint32_t kBurstKind = 8u;
constexpr uint32_t kBurstVariant = 0x0606u;
constexpr uint32_t kBurstLaunch = 2560u;
constexpr uint32_t kBurstGravity = 52u;
using fight_ram::kObjGravity;      // half
constexpr uint32_t kCameraSequence6 = 0x0600u;
constexpr uint32_t kBurstVoice = 6u;

// Maps the low byte of a random draw to -2048..2032 in steps of 16: 0 gives -2048, 0x80 gives 0
// and 0xFF gives 2032. Higher bits of the draw are dropped.
int32_t centred(uint32_t draw) { return 16 * static_cast<int32_t>(draw & 0xFFu) - 2048; }

}  // namespace

// a2 = the new hit count; fp = the fighter, gp its slot.
void func_801B9FBC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9FBC, 0x801B9FBE, 0x801B9FC6, 0x801B9FCE, 0x801B9FD6, 0x801B9FDE);
    ctx->sp = reg(u32(ctx->sp) - kFrameBytes);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    // The flash cases exclude one another, but their paths meet at `common`, so a count can also
    // match the later tests. 50 is 3 * 16 + 2, so it sets the flash and then the camera sequence
    // as well.
    if (u32(ctx->a2) == 50) {
        wr16(rdram, kFlashLevel, 0x2001);
        goto common;
    }
    if (u32(ctx->a2) != 74) goto count3;
    wr16(rdram, kFlashLevel, 0x2101);
    ctx->a0 = kBurstVoice;
    DEDARA_CALL(0x801B9FBE, 0x801B2744u, voice_request_lock_test);
    ctx->a0 = 11;
    DEDARA_CALL(0x801B9FC6, 0x801B2818u, fight_sound_request);
    ctx->a0 = 2011;
    DEDARA_CALL(0x801B9FCE, 0x801B2818u, fight_sound_request);
    goto common;
count3:
    if (u32(ctx->a2) != 3) goto common;
    ctx->ra = reg(0x801B9FD6u + 8u);
    DEDARA_CALL(0x801B9FD6, 0x801BA090u, converging_burst_spawn);
    // The burst takes its random draws through a2, so the hit count is gone by now. It is read
    // back from memory because the tests below still compare a2.
    ctx->a2 = reg(rd16(rdram, kSequenceCount));
    wr16(rdram, kFlashLevel, 0x1F00);
common:
    if (u32(ctx->a2) != 20) goto camera;
    ctx->a0 = 2327;
    DEDARA_CALL(0x801B9FDE, 0x801B2818u, fight_sound_request);
camera: {
    const int32_t c = static_cast<int32_t>(u32(ctx->a2));
    // Holds for 2, 18, 34 and so on in steps of 16 up to 146; the next candidate, 162, is past the
    // limit.
    if (c < 161 && (c & 15) == 2) wr16(rdram, kCameraShakeSequence, kCameraSequence6);
    // An equality test: a count that steps over 656 does not write the byte. The value stored is
    // the fighter's slot plus 8.
    if (c == 656) wr8(rdram, kRoundEndByte, u32(ctx->gp) + 8u);
}
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = reg(u32(ctx->sp) + kFrameBytes);
}

// 254 records of kind 8 that start around `burst_point` and move back into it; the
// fighter is thrown up.
void converging_burst_spawn(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA090, 0x801BA092, 0x801BA09A, 0x801BA0A2, 0x801BA0AA, 0x801BA0B2);
    wr8(rdram, kFightByteA064, 0);
    wr32(rdram, u32(ctx->fp) + kObjVerticalVelocity, kBurstLaunch);
    wr16(rdram, u32(ctx->fp) + kObjGravity, kBurstGravity);
    // a1 counts from 253 down through 0, which gives the 254 passes. The writes above happen once,
    // before the loop.
    ctx->a1 = reg(kBurstPasses - 1u);
// Every pass opens its own frame, because the body overwrites k1 and ra and a1 is the loop
// counter. The four words are reloaded and the frame dropped before the counter is tested, so sp
// is level between passes.
pass:
    ctx->sp = reg(u32(ctx->sp) - kBurstFrameBytes);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4u, u32(ctx->k1));
    wr32(rdram, u32(ctx->sp) + 8u, u32(ctx->gp));
    wr32(rdram, u32(ctx->sp) + 12u, u32(ctx->a1));
    // The order of the four draws is fixed: first x, then z, then y, then the lifetime. Swapping
    // them would give a different burst from the same random sequence.
    DEDARA_CALL(0x801BA092, 0x801B6578u, game_random);
    ctx->v0 = reg(static_cast<uint32_t>(centred(u32(ctx->a2))));
    DEDARA_CALL(0x801BA09A, 0x801B6578u, game_random);
    ctx->v1 = reg(static_cast<uint32_t>(centred(u32(ctx->a2))));
    DEDARA_CALL(0x801BA0A2, 0x801B6578u, game_random);
    ctx->s0 = reg(static_cast<uint32_t>(centred(u32(ctx->a2))));
    DEDARA_CALL(0x801BA0AA, 0x801B6578u, game_random);
    {
        const uint32_t life = 60u + (u32(ctx->a2) & 15u);
        const uint32_t vx = u32(ctx->v0), vz = u32(ctx->v1), vy = u32(ctx->s0);
        ctx->k1 = kBurstKind;
        ctx->s2 = reg(life);
        ctx->s3 = 0;
        ctx->s7 = 0;
        ctx->t8 = 0;
        ctx->t1 = reg(0u - vy);
        // The start lies `life` steps out along the velocity, and the velocity passed on is the
        // negative, so the record is back at the burst point after `life` steps. With vx = 256 and
        // life = 60 it starts 15360 away and moves -256 a step. Unsigned wrap-around keeps
        // negative values right.
        ctx->t2 = reg(rd32(rdram, kBurstPoint) + life * vx);
        ctx->t3 = reg(rd32(rdram, kBurstPoint + 4u) + life * vz);
        ctx->t4 = reg(rd32(rdram, kBurstPoint + 8u) + life * vy);
        ctx->t5 = reg(kBurstVariant);
        ctx->t9 = reg(0u - vx);
        ctx->k0 = reg(0u - vz);
        ctx->ra = reg(0x801BA0B2u + 8u);
    }
    DEDARA_CALL(0x801BA0B2, 0x801BA190u, effect_spawn_setup);
    ctx->a1 = rd32s(rdram, u32(ctx->sp) + 12u);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->k1 = rd32s(rdram, u32(ctx->sp) + 4u);
    ctx->gp = rd32s(rdram, u32(ctx->sp) + 8u);
    ctx->sp = reg(u32(ctx->sp) + kBurstFrameBytes);
    ctx->a1 = reg(u32(ctx->a1) - 1u);
    // The test is signed, so the pass with a1 = 0 still runs and -1 ends the loop.
    if (static_cast<int32_t>(u32(ctx->a1)) >= 0) goto pass;
}

DEDARA_REGISTER(kSectionFight, 0x801B9FBC, dedara::kSizeToNext, func_801B9FBC);
DEDARA_REGISTER(kSectionFight, 0x801BA090, dedara::kSizeToNext, converging_burst_spawn);

}  // namespace bmk::translated
