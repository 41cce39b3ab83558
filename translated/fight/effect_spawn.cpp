// Effect spawning: the fill walk over the effect list with its random spread (from a
// strength through the parameter table, from a parameter record, or with every value
// given), the single record with given values, and the burst between two objects with its
// sound. The routines keep no stack frame: their return address waits in the fight word
// at 0x801D88BC.
#include <cstdio>

#include "fight_kit.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace effects_ram;
using mainloop::kSoundRequestCapacity;
using mainloop::kSoundRequestCount;
using mainloop::kSoundRequestQueue;

namespace {

// Fills free records of the effect list from values held in registers, adding random spread. Three
// entries share one body, effect_spawn_from: a strength selects a record of the parameter table,
// the record is unpacked into registers, and the walk copies those registers into free records.
// Control runs down that chain, so a later entry needs more registers ready from its caller.
// effect_spawn_between comes in at the strength, effect_spawn_setup at the walk. The return
// address sits in kHitListEnd from before the walk until its end, so nothing may write that word
// in between.
constexpr int32_t kMinStrength = 896;
constexpr int32_t kBetweenStrengthCap = 2368;
constexpr int32_t kBetweenDefaultStrength = 768;
constexpr uint32_t kBurstSound = 11u;
constexpr uint32_t kLifetimeDrawn = 20u;
// Stored lowest byte first at +24 to +27, so 0x02000000 gives 0, 0, 0, 2. The top byte equals
// kDrawByteAlt, so with these two defaults the random swap of byte +27 changes nothing; it shows
// when a caller brings its own t6 and t7.
constexpr uint32_t kDrawBytesDefault = 0x02000000u;
constexpr uint32_t kDrawByteAlt = 2u;
constexpr uint32_t kEffectListBytes = kEffectListEnd - kEffectList;

// `fight_object` fields read by the burst between two objects.
using fight_ram::kObjDecayScale;
using fight_ram::kObjColour;

enum class Entry { Strength, Params, Walk };

[[noreturn]] void bad_walk(const char* entry, uint32_t a0, uint32_t s5) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "effect spawn (%s): walk from %08X to %08X is not a walk over the effect list "
                  "(records from %08X, end %08X)",
                  entry, a0, s5, kEffectList, kEffectListEnd);
    dedara::fatal_error(entry, __LINE__, text);
}

}  // namespace

// Runs the shared body from the point that `entry` names. Params needs s6 at a parameter record
// plus a0, s5, s4, k1, t1, t6 and t7; Walk needs the unpacked values s2, s3, s6, s7 and t8 as
// well. Each way in also takes t2 to t5, t9 and k0 from the caller. Neither late entry stores the
// return address, so kHitListEnd must already hold it.
static void effect_spawn_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Entry entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BA1B8, 0x801BA1BA, 0x801BA1C2, 0x801BA1CA, 0x801BA1D2, 0,
        0x801BA208, 0x801BA1BA, 0x801BA1C2, 0x801BA1CA, 0x801BA1D2, 0,
        0x801BA21C, 0x801BA1BA, 0x801BA1C2, 0x801BA1CA, 0x801BA1D2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BA1BA, 0x801BA1C2, 0x801BA1CA, 0x801BA1D2);
    switch (entry) {
        case Entry::Strength: break;
        case Entry::Params: goto params;
        case Entry::Walk: goto walk;
    }
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectListEnd);
    {
        int32_t strength = static_cast<int32_t>(u32(ctx->s6));
        // The comparison is signed, so a negative strength also rises to 896. One table record
        // covers 128 steps of strength: 896 >> 7 = 7 reads the record at +42, and 1536 gives index
        // 12 at +72. The upper end is left to the caller; effect_spawn_between caps its own sum at
        // 2368, index 18.
        if (strength < kMinStrength) strength = kMinStrength;
        const uint32_t record = kEffectSpawnParamTable + 6u * (static_cast<uint32_t>(strength) >> 7);
        ctx->t1 = 0;
        ctx->s4 = reg(rd8(rdram, record + 3));
        ctx->k1 = 1;
        ctx->t6 = reg(kDrawBytesDefault);
        ctx->t7 = reg(kDrawByteAlt);
        ctx->s6 = reg(record);
    }
    goto load;
params: {
    const uint32_t a0 = u32(ctx->a0), s5 = u32(ctx->s5);
    // The walk stops on equality with s5, so a pointer between two records would step over the end
    // and go on through other RAM. The a0 < kEffectList test comes before the subtraction, which
    // would wrap for a lower address.
    if (s5 != kEffectListEnd || a0 < kEffectList || a0 - kEffectList >= kEffectListBytes ||
        (a0 - kEffectList) % kEffectEntrySize != 0)
        bad_walk("effect_spawn_entry_801BA208", a0, s5);
}
load: {
    const uint32_t record = u32(ctx->s6);
    ctx->s7 = reg(rd8(rdram, record + 1));
    // Byte 2 is the one signed value of the record: it shifts the 0 to 255 draw for field +16, so
    // that the result can fall on both sides of t1.
    ctx->t8 = reg(static_cast<uint32_t>(rd8s(rdram, record + 2)));
    ctx->s3 = reg(rd8(rdram, record + 4));
    ctx->s2 = reg(rd8(rdram, record + 5));
    ctx->s6 = reg(rd8(rdram, record + 0));
    goto fill;
}
walk: {
    const uint32_t a0 = u32(ctx->a0), s5 = u32(ctx->s5);
    if (s5 != kEffectListEnd || a0 < kEffectList || a0 - kEffectList >= kEffectListBytes ||
        (a0 - kEffectList) % kEffectEntrySize != 0)
        bad_walk("effect_spawn_entry_801BA21C", a0, s5);
}
fill: {
    const uint32_t e = u32(ctx->a0);
    ctx->v0 = reg(rd8(rdram, e));
    // A nonzero first byte marks a record in use. Skipping it leaves s4 alone, so the count covers
    // records filled, not records visited. If the list ends first, the rest of the burst is
    // dropped without notice.
    if (ctx->v0 != 0) goto next;
    const uint32_t t6 = u32(ctx->t6);
    wr8(rdram, e + 25, t6 >> 8);
    // Clears bytes 0 to 3 together, so it has to come before the writes to +0, +1 and +3. A k1
    // with a zero low byte would leave the record marked free.
    wr32(rdram, e, 0);
    wr8(rdram, e + 26, t6 >> 16);
    wr8(rdram, e + 24, t6);
    wr8(rdram, e + 27, t6 >> 24);
    wr8(rdram, e, u32(ctx->k1));
    wr8(rdram, e + 3, u32(ctx->t5));
    wr32(rdram, e + 4, u32(ctx->t2));
    wr32(rdram, e + 8, u32(ctx->t3));
    wr32(rdram, e + 12, u32(ctx->t4));
    wr8(rdram, e + 1, u32(ctx->s2));
    if (u32(ctx->s2) != kLifetimeDrawn) goto second_draw;
}
    DEDARA_CALL(0x801BA1BA, 0x801B6578u, game_random);
    // A lifetime of exactly 20 asks for a random one: 20 plus the low four bits of the draw, so 20
    // to 35. Other values stay as stored. The record is addressed through a0 again after each
    // draw, so game_random has to leave a0 alone.
    wr8(rdram, u32(ctx->a0) + 1, kLifetimeDrawn + (u32(ctx->a2) & 15u));
second_draw:
    DEDARA_CALL(0x801BA1C2, 0x801B6578u, game_random);
    {
        const uint32_t e = u32(ctx->a0);
        const uint32_t d = u32(ctx->a2);
        if ((d & 2u) != 0) wr8(rdram, e + 27, u32(ctx->t7));
        const uint32_t r = d & 0xFFu;
        // One draw serves several choices: bit 1 swaps byte +27, bit 0 takes the second colour
        // from bits 8 to 15 of t5, and the whole low byte spreads field +16. The choices are
        // therefore linked to the spread.
        if ((r & 1u) != 0) wr8(rdram, e + 3, u32(ctx->t5) >> 8);
        wr16(rdram, e + 18, u32(ctx->s3));
        // Unsigned arithmetic wraps, and the low 16 bits still form the right signed value. With r
        // = 5, t8 = -16, s7 = 4 and t1 = 0 the result is -44, stored as 0xFFD4.
        wr16(rdram, e + 16, (r + u32(ctx->t8)) * u32(ctx->s7) + u32(ctx->t1));
    }
    DEDARA_CALL(0x801BA1CA, 0x801B6578u, game_random);
    // The draw is centred to -128 to 127 before scaling: s6 = 3 gives offsets from -384 to 381
    // around t9. With s6 = 0 the field is exactly t9, and +22 below is exactly k0.
    wr16(rdram, u32(ctx->a0) + 20, ((u32(ctx->a2) & 0xFFu) - 128u) * u32(ctx->s6) + u32(ctx->t9));
    DEDARA_CALL(0x801BA1D2, 0x801B6578u, game_random);
    ctx->s4 = reg(u32(ctx->s4) - 1u);
    wr16(rdram, u32(ctx->a0) + 22, ((u32(ctx->a2) & 0xFFu) - 128u) * u32(ctx->s6) + u32(ctx->k0));
next:
    ctx->a0 = reg(u32(ctx->a0) + kEffectEntrySize);
    // The count is tested after a record is handled, so s4 must be at least 1 on entry; from 0,
    // filling the first record would wrap it to a huge number.
    if (u32(ctx->a0) != u32(ctx->s5) && u32(ctx->s4) != 0) goto fill;
    ctx->ra = reg(rd32(rdram, kHitListEnd));
}

void effect_spawn(uint8_t* rdram, DedaraContext* ctx) { effect_spawn_from(rdram, ctx, 0x801BA1B8, Entry::Strength); }
void effect_spawn_entry_801BA208(uint8_t* rdram, DedaraContext* ctx) {
    effect_spawn_from(rdram, ctx, 0x801BA208, Entry::Params);
}
void effect_spawn_entry_801BA21C(uint8_t* rdram, DedaraContext* ctx) {
    effect_spawn_from(rdram, ctx, 0x801BA21C, Entry::Walk);
}

// k1 = 1, then one record with the given values.
void effect_spawn_setup_alt(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA18C, 0x801BA190);
    ctx->k1 = 1;
    DEDARA_CALL(0x801BA190, 0x801BA190u, effect_spawn_setup);
}

// The first free record of the list, with the velocities given and no spread.
void effect_spawn_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA190, 0x801BA192);
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectList + kEffectListBytes);
    // A zero s6 removes the spread from fields +20 and +22. Field +16 still follows the caller's
    // s7 and t8, and equals t1 only when s7 is 0. k1, the first byte of the record, also comes
    // from the caller, which is why effect_spawn_setup_alt sets it.
    ctx->s6 = 0;
    ctx->s4 = 1;
    ctx->t6 = reg(kDrawBytesDefault);
    ctx->t7 = reg(kDrawByteAlt);
    DEDARA_CALL(0x801BA192, 0x801BA21Cu, effect_spawn_entry_801BA21C);
}

// fp and v1 = the two objects, (s1, s2) = the point: sound 11 and a burst at the point,
// at their mean height, as strong as both together.
void effect_spawn_between(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B9F10, 0x801B9F12);
    {
        const int32_t count = rd32s(rdram, kSoundRequestCount);
        // With a full request list the sound is dropped, but the burst still follows.
        if (count < static_cast<int32_t>(kSoundRequestCapacity)) {
            wr32(rdram, kSoundRequestQueue + 4u * static_cast<uint32_t>(count), kBurstSound);
            wr32(rdram, kSoundRequestCount, static_cast<uint32_t>(count) + 1u);
        }
        const uint32_t a = u32(ctx->fp), b = u32(ctx->v1);
        ctx->t2 = reg(u32(ctx->s1));
        ctx->t3 = reg(u32(ctx->s2));
        ctx->t4 = reg(static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, a + kObjHeight) + rd32(rdram, b + kObjHeight)) >> 1));
        int32_t sa = rd16s(rdram, a + kObjDecayScale);
        int32_t sb = rd16s(rdram, b + kObjDecayScale);
        // An object with scale 0 counts as 768, so two such objects give 1536. The cap acts on the
        // sum, not on each share.
        if (sa == 0) sa = kBetweenDefaultStrength;
        if (sb == 0) sb = kBetweenDefaultStrength;
        int32_t s = sa + sb;
        if (s >= kBetweenStrengthCap) s = kBetweenStrengthCap;
        ctx->s6 = s;
        // Object a's colour goes in the low byte and b's in the next; the fill's random bit then
        // picks one for each record, mixing both colours in one burst.
        ctx->t5 = reg((rd8(rdram, b + kObjColour) << 8) | rd8(rdram, a + kObjColour));
        ctx->t9 = 0;
        ctx->k0 = 0;
    }
    DEDARA_CALL(0x801B9F12, 0x801BA1B8u, effect_spawn);
}

DEDARA_REGISTER(kSectionFight, 0x801B9F10, dedara::kSizeToNext, effect_spawn_between);
DEDARA_REGISTER(kSectionFight, 0x801BA18C, dedara::kSizeToNext, effect_spawn_setup_alt);
DEDARA_REGISTER(kSectionFight, 0x801BA190, dedara::kSizeToNext, effect_spawn_setup);
DEDARA_REGISTER(kSectionFight, 0x801BA1B8, dedara::kSizeToNext, effect_spawn);
DEDARA_REGISTER(kSectionFight, 0x801BA208, dedara::kSizeToNext, effect_spawn_entry_801BA208);
DEDARA_REGISTER(kSectionFight, 0x801BA21C, dedara::kSizeToNext, effect_spawn_entry_801BA21C);

}  // namespace bmk::translated
