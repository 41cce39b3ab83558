// The launch state of a projectile (handler number 19): in its first frame it starts its
// animation from the owner's character table, stands on a fighter, turns with its owner and
// takes that fighter's launch velocity; then it either flies at once (handler number 18) or
// waits, and a watched object's bit 0x10 cancels it during the wait.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

void projectile_launch(uint8_t* rdram, DedaraContext* ctx);       // 0x801B3014
void projectile_enter_flight(uint8_t* rdram, DedaraContext* ctx); // 0x801B3168
void object_set_handler_a3(uint8_t* rdram, DedaraContext* ctx);   // 0x801B316C, a3 = handler number

using namespace fight;
using namespace anim_ram;

namespace {

using fight_ram::kObjLaunchPlacement;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjLaunchWaitLeft;
using fight_ram::kObjScript;              // first byte of the word +32
using fight_ram::kObjFlags;
using fight_ram::kObjScreenX;
using fight_ram::kObjDirectionX;        // x, then z at +120
using fight_ram::kObjVelocityX;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjFadeMark;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjLaunchSpeed;
using fight_ram::kObjLaunchWait;
using fight_ram::kObjLaunchWatched;
using fight_ram::kObjProjectileNoTrail;
using fight_ram::kObjLaunchAtOnce;
constexpr uint32_t kFlightHandler = 18u;
constexpr uint32_t kMarkScale = 384u;
constexpr uint32_t kCancelBit = 0x10u;
constexpr uint32_t kDoubledSpeed = 16640u;
constexpr uint32_t kWaitingHold = 96u;

enum class Next { Remove, Flight, Done, SetHandler };

// Steps 1 and 2: the mark and the wait; Done with nothing more when the object is not waiting
// and `first` is set.
bool waiting(uint8_t* rdram, uint32_t o, Next* next) {
    if (rd16(rdram, o + kObjDecayScale) >= kMarkScale) wr8(rdram, kInputRingSaved, rd8(rdram, kInputRing) | 0x80u);
    const uint32_t left = rd8(rdram, o + kObjLaunchWaitLeft);
    if (left == 0) return false;
    if ((rd8(rdram, rd32(rdram, o + kObjLaunchWatched) + kObjFlags) & kCancelBit) != 0) {
        *next = Next::Remove;
    } else if (left == 1) {
        wr8(rdram, o + kObjLaunchWaitLeft, 0);
        *next = Next::Flight;
    } else {
        wr8(rdram, o + kObjLaunchWaitLeft, left - 1);
        *next = Next::Done;
    }
    return true;
}

}  // namespace

void projectile_launch(uint8_t* rdram, DedaraContext* ctx) {
    Next next = Next::Done;
    DEDARA_PROLOGUE(0x801B3014, 0x801B3016, 0x801B301E, 0x801B3026, 0x801B302E, 0x801B3036);
    if (waiting(rdram, u32(ctx->fp), &next)) goto leave;
    ctx->a2 = rd8(rdram, u32(ctx->fp) + kObjScript);
    ctx->t2 = ctx->fp;
    DEDARA_CALL(0x801B3016, 0x801BC5A4, anim_start_by_character);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t p = rd8(rdram, o + kObjLaunchPlacement);
        const uint32_t owner = rd8(rdram, o + kObjOwner);
        const uint32_t own = slot_address(owner);
        uint32_t t = owner;
        if (p <= 1) {
            wr8(rdram, o + kObjProjectileNoTrail, kFlightHandler);
            wr8(rdram, o + kObjLaunchPlacement, 0);
            if (p == 0) t ^= 1u;
        }
        const uint32_t target = slot_address(t);
        wr8(rdram, o + kObjFacing, rd8(rdram, own + kObjFacing));
        wr32(rdram, o + kObjScreenX, rd32(rdram, own + kObjScreenX));
        const uint32_t q = rd8(rdram, o + kObjLaunchPlacement);
        wr32(rdram, o + kObjX, rd32(rdram, target + kObjX));
        wr32(rdram, o + kObjZ, rd32(rdram, target + kObjZ));
        wr32(rdram, o + kObjHeight, q != 0 ? rd32(rdram, target + kObjHeight) + q * 256u
                                      : rd32(rdram, target + kObjHeight) - rd32(rdram, target + kObjHeightAboveFloor));
        // The projectiles' speed words lie behind the fighters' word of the round.
        const uint32_t speeds = rd32(rdram, kRoundSpeedWord + 4);
        wr32(rdram, o + kObjTimeScale, speeds);
        wr32(rdram, o + kObjTimeScaleBase, speeds);
        uint32_t v = rd32(rdram, target + kObjDirectionX);
        uint32_t w = rd32(rdram, target + kObjDirectionZ);
        if (owner != 0) {
            v = 0u - v;
            w = 0u - w;
        }
        if (rd32(rdram, o + kObjLaunchSpeed) == kDoubledSpeed) {
            v *= 2;
            w *= 2;
        }
        wr16(rdram, o + kObjVelocityX, v);
        wr16(rdram, o + kObjVelocityZ, w);
        next = Next::SetHandler;
        if (rd8(rdram, o + kObjLaunchAtOnce) == 0) {
            wr8(rdram, o + kObjFadeMark, kWaitingHold);
            const uint32_t wait = rd8(rdram, o + kObjLaunchWait);
            if (wait != 0) {
                // The wait moves to +165 and the routine starts again, once, on its waiting path.
                wr16(rdram, o + kObjLaunchWait, wait);
                waiting(rdram, o, &next);
            }
        }
    }
leave:
    switch (next) {
    case Next::Remove:
        DEDARA_CALL(0x801B301E, 0x801B2F2C, object_remove_done);
        return;
    case Next::Flight:
        DEDARA_CALL(0x801B3026, 0x801B3168, projectile_enter_flight);
        return;
    case Next::Done:
        DEDARA_CALL(0x801B302E, 0x801AFD7C, object_state_done);
        return;
    case Next::SetHandler:
        ctx->a3 = kFlightHandler;
        DEDARA_CALL(0x801B3036, 0x801B316C, object_set_handler_a3);
        return;
    }
}

void projectile_enter_flight(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3168, 0x801B316A);
    ctx->a3 = kFlightHandler;
    DEDARA_CALL(0x801B316A, 0x801B316C, object_set_handler_a3);
}

// +0 = a3, then the flight step.
void object_set_handler_a3(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B316C, 0x801B316E);
    wr8(rdram, u32(ctx->fp) + kObjHandler, u32(ctx->a3));
    DEDARA_CALL_VRAM(0x801B316E, 0x801B3170);
}

DEDARA_REGISTER(kSectionFight, 0x801B3014, dedara::kSizeToNext, projectile_launch);
DEDARA_REGISTER(kSectionFight, 0x801B3168, dedara::kSizeToNext, projectile_enter_flight);
DEDARA_REGISTER(kSectionFight, 0x801B316C, dedara::kSizeToNext, object_set_handler_a3);

}  // namespace bmk::translated
