// The pair check of the handler-18 objects: the current object against every other one,
// each pair that touches (radius from both objects' reach, a height window) marked on both
// sides and given a burst between them with its sound. Objects in mode 11 are measured
// ahead along their velocity.
#include "fight_kit.h"
#include "translated/fight/effects.h"

namespace bmk::translated {

using namespace fight;
using namespace effects_ram;

namespace {

// `fight_object` fields of the check.
using fight_ram::kObjFrame;
using fight_ram::kObjFlags;
using fight_ram::kObjProjectileCountStep;
using fight_ram::kObjOwner;
using fight_ram::kObjProjectileType;
using fight_ram::kObjVelocityX;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjSavedHandler;
using fight_ram::kObjProjectileSameOwnerGuard;
using fight_ram::kObjStandOffRow;
using fight_ram::kObjProjectileNoTrail;
using fight_ram::kObjProjectilePhase;

constexpr uint32_t kClashHandler = 18u;
constexpr uint32_t kModeAhead = 11u;
constexpr uint32_t kModeSkippedA = 20u;
constexpr uint32_t kModeSkippedB = 21u;
constexpr uint32_t kModeOwnSet = 22u;
constexpr uint32_t kPlainReach = 12u;
// The raw height difference is shifted right by 8 before this comparison, and the shift rounds
// down, so raw differences from -6144 to 6399 pass while -6145 becomes -25 and fails.
constexpr int32_t kHeightWindow = 24;
constexpr uint32_t kSlotsBytes = kFightObjectCount * kFightObjectStride;

enum class Entry { ModeTest, Top, Slot, Contact, Next };

}  // namespace

// Runs the loop from the point that the entry names. Only Top stores the return address and loads
// v1 (the other object), t6 (the end of the slots) and a1 (the handler byte); the remaining
// entries take these as they arrive, with fp as the current object throughout. ModeTest also needs
// the other object's type in t4, and Contact the starting reach there.
static void pair_check_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Entry entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B9C94, 0x801B9C96, 0x801B9C9E, 0x801B9CA6, 0,
        0x801B9CB0, 0x801B9C96, 0x801B9C9E, 0x801B9CA6, 0,
        0x801B9CC8, 0x801B9C96, 0x801B9C9E, 0x801B9CA6, 0,
        0x801B9D1C, 0x801B9C96, 0x801B9C9E, 0x801B9CA6, 0,
        0x801B9E48, 0x801B9C96, 0x801B9C9E, 0x801B9CA6, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B9C96, 0x801B9C9E, 0x801B9CA6);
    switch (entry) {
        case Entry::ModeTest: goto mode_test;
        case Entry::Top: break;
        case Entry::Slot: goto slot;
        case Entry::Contact: goto contact;
        case Entry::Next: goto next;
    }
    // ra is reused for the effect call, so the caller's value waits in this fixed word until the
    // loop ends. There is a single word, so a nested run from Top would replace it.
    wr32(rdram, kPairCheckReturnWord, u32(ctx->ra));
    ctx->v1 = reg(kFightObject);
    ctx->t6 = reg(kFightObject + kSlotsBytes);
    ctx->a1 = reg(rd8(rdram, kFightObject));
slot: {
    const uint32_t o = u32(ctx->v1), f = u32(ctx->fp);
    // a1 was read when v1 last moved, so the two must change together.
    if (u32(ctx->a1) != kClashHandler || o == f) goto next;
    ctx->t4 = reg(rd8(rdram, o + kObjProjectileType));
    // A current object of mode 22 meets only mode 22 objects of the other owner whose no-trail
    // byte is zero. The test is one-sided: a current object of another mode can still reach a mode
    // 22 object through mode_test.
    if (rd8(rdram, f + kObjProjectileType) != kModeOwnSet) goto mode_test;
    if (u32(ctx->t4) != kModeOwnSet || rd8(rdram, o + kObjProjectileNoTrail) != 0 ||
        rd8(rdram, o + kObjOwner) == rd8(rdram, f + kObjOwner))
        goto next;
    ctx->t4 = 0;
    goto contact;
}
mode_test:
    if (u32(ctx->t4) == kModeSkippedA || u32(ctx->t4) == kModeSkippedB) goto next;
    // t4 held the type up to here and now becomes the sum of both reaches, so it has to start at
    // zero.
    ctx->t4 = 0;
contact:
    ctx->t2 = ctx->fp;
    DEDARA_CALL(0x801B9C96, 0x801B9E64u, pair_check_point);
    // The second call writes the same registers, so the first object's points are moved aside
    // before it. t4 stays in place to collect the second reach.
    ctx->a2 = ctx->t0;
    ctx->a3 = ctx->t1;
    ctx->s6 = ctx->s1;
    ctx->s7 = ctx->s2;
    ctx->t2 = ctx->v1;
    DEDARA_CALL(0x801B9C9E, 0x801B9E64u, pair_check_point);
    {
        const uint32_t f = u32(ctx->fp), o = u32(ctx->v1);
        // The shift brings positions to the unit of the reach. Two plain objects reach 12 + 12 =
        // 24: raw offsets 5120 and 3072 become 20 and 12, and 400 + 144 = 544 is within 576, while
        // 5120 and 3584 give 596 and miss.
        const int32_t dx = static_cast<int32_t>(u32(ctx->a2) - u32(ctx->t0)) >> 8;
        const int32_t dz = static_cast<int32_t>(u32(ctx->a3) - u32(ctx->t1)) >> 8;
        const uint32_t r = u32(ctx->t4);
        if (static_cast<int32_t>(r * r) <
            static_cast<int32_t>(static_cast<uint32_t>(dx) * static_cast<uint32_t>(dx) +
                                 static_cast<uint32_t>(dz) * static_cast<uint32_t>(dz)))
            goto next;
        const int32_t dh = static_cast<int32_t>(rd32(rdram, f + kObjHeight) - rd32(rdram, o + kObjHeight)) >> 8;
        if (dh < -kHeightWindow || dh > kHeightWindow) goto next;
        // One nonzero phase still lets the pair through; both together drop it.
        if (rd8(rdram, f + kObjProjectilePhase) != 0 && rd8(rdram, o + kObjProjectilePhase) != 0) goto next;
        // Objects of the same owner clash only when both guard bytes are zero.
        if (rd8(rdram, o + kObjOwner) == rd8(rdram, f + kObjOwner) &&
            (rd8(rdram, o + kObjProjectileSameOwnerGuard) | rd8(rdram, f + kObjProjectileSameOwnerGuard)) != 0)
            goto next;
        ctx->s1 = reg(static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s6) + u32(ctx->s1)) >> 1));
        ctx->s2 = reg(static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s7) + u32(ctx->s2)) >> 1));
        for (const uint32_t x : {f, o}) {
            // An object with a saved handler keeps its flags and count step, but still receives
            // the 128 below. For the others the flags byte is replaced, not combined with 64.
            if (rd8(rdram, x + kObjSavedHandler) != 0) continue;
            wr8(rdram, x + kObjFlags, 64);
            wr8(rdram, x + kObjProjectileCountStep, 1);
        }
        wr8(rdram, f + kObjStandOffRow, 128);
        wr8(rdram, o + kObjStandOffRow, 128);
        // The effect call needs ra for its own return address, and t6 still holds the loop end, so
        // both are pushed. v1 and fp are not, and the loop relies on them coming back unchanged.
        ctx->sp = reg(u32(ctx->sp) - 8u);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        wr32(rdram, u32(ctx->sp) + 4u, u32(ctx->t6));
        ctx->ra = reg(0x801B9CA6u + 8u);
    }
    DEDARA_CALL(0x801B9CA6, 0x801B9F10u, effect_spawn_between);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->t6 = rd32s(rdram, u32(ctx->sp) + 4u);
    ctx->sp = reg(u32(ctx->sp) + 8u);
next:
    ctx->v1 = reg(u32(ctx->v1) + kFightObjectStride);
    // The end is tested by equality, so v1 must lie a whole number of strides before t6.
    if (u32(ctx->v1) == u32(ctx->t6)) {
        ctx->ra = rd32s(rdram, kPairCheckReturnWord);
        return;
    }
    ctx->a1 = reg(rd8(rdram, u32(ctx->v1)));
    goto slot;
}

void func_801B9CB0_entry_801B9C94(uint8_t* rdram, DedaraContext* ctx) {
    pair_check_from(rdram, ctx, 0x801B9C94, Entry::ModeTest);
}
void func_801B9CB0(uint8_t* rdram, DedaraContext* ctx) { pair_check_from(rdram, ctx, 0x801B9CB0, Entry::Top); }
void func_801B9CB0_entry_801B9CC8(uint8_t* rdram, DedaraContext* ctx) {
    pair_check_from(rdram, ctx, 0x801B9CC8, Entry::Slot);
}
void func_801B9CB0_entry_801B9D1C(uint8_t* rdram, DedaraContext* ctx) {
    pair_check_from(rdram, ctx, 0x801B9D1C, Entry::Contact);
}
void func_801B9CB0_entry_801B9E48(uint8_t* rdram, DedaraContext* ctx) {
    pair_check_from(rdram, ctx, 0x801B9E48, Entry::Next);
}

// t2 = an object, t4 = the reach so far: (t0, t1) its test point, (s1, s2) its burst
// point, t4 plus its reach.
void pair_check_point(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9E64);
    const uint32_t x = u32(ctx->t2);
    const uint32_t mode = rd8(rdram, x + kObjProjectileType);
    ctx->t3 = reg(mode);
    ctx->t0 = reg(rd32(rdram, x + kObjX));
    ctx->t1 = reg(rd32(rdram, x + kObjZ));
    // Outside mode 11 the burst point equals the test point and the reach grows by a fixed 12.
    if (mode != kModeAhead) {
        ctx->s1 = ctx->t0;
        ctx->s2 = ctx->t1;
        ctx->t4 = reg(u32(ctx->t4) + kPlainReach);
        return;
    }
    const uint32_t g = rd8(rdram, kPairCheckReachTable + rd8(rdram, x + kObjFrame));
    const uint32_t vx = static_cast<uint32_t>(rd16s(rdram, x + kObjVelocityX));
    const uint32_t vz = static_cast<uint32_t>(rd16s(rdram, x + kObjVelocityZ));
    // Below 81 this wraps to a negative factor, and the 32-bit products then move the point
    // against the velocity. With g = 90, x = 10000 and vx = -100, k is 9, the test point 9100, the
    // burst point 9100 - 9000 = 100 and the added reach 85.
    const uint32_t k = g - 81u;
    ctx->t5 = reg(vx);
    ctx->t7 = reg(vz);
    ctx->s0 = reg(g);
    ctx->at = reg(k);
    ctx->t0 = reg(u32(ctx->t0) + k * vx);
    ctx->t1 = reg(u32(ctx->t1) + k * vz);
    ctx->s1 = reg(u32(ctx->t0) + g * vx);
    ctx->s2 = reg(u32(ctx->t1) + g * vz);
    ctx->t4 = reg(u32(ctx->t4) + g - 5u);
}

DEDARA_REGISTER(kSectionFight, 0x801B9C94, dedara::kSizeToNext, func_801B9CB0_entry_801B9C94);
DEDARA_REGISTER(kSectionFight, 0x801B9CB0, dedara::kSizeToNext, func_801B9CB0);
DEDARA_REGISTER(kSectionFight, 0x801B9CC8, dedara::kSizeToNext, func_801B9CB0_entry_801B9CC8);
DEDARA_REGISTER(kSectionFight, 0x801B9D1C, dedara::kSizeToNext, func_801B9CB0_entry_801B9D1C);
DEDARA_REGISTER(kSectionFight, 0x801B9E48, dedara::kSizeToNext, func_801B9CB0_entry_801B9E48);
DEDARA_REGISTER(kSectionFight, 0x801B9E64, 0x801B9EF8 - 0x801B9E64, pair_check_point);

}  // namespace bmk::translated
