// Objects that fighters and emitters create: the fighter's object with a random height and
// facing, the fighter's object that takes over its direction words, the emitter's objects
// from its record, the fighter's sized object from its hit marks, the shared set-up that
// picks the animation, and the start routines that give the new object its speed words
// and animation and return through the fight word at 0x801D88BC.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace effects_ram;

namespace {

// `fight_object` fields.
using fight_ram::kObjFacing;
using fight_ram::kObjRamp;
using fight_ram::kObjFlags;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjBurstCountdown;  // half
using fight_ram::kObjSpawnValue;
using fight_ram::kObjGravity;
using fight_ram::kObjTimeScale;
using fight_ram::kObjTimeScaleBase;
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjEmitterRecord;
using fight_ram::kObjDirectionX;
using fight_ram::kObjDirectionZ;
using fight_ram::kObjVelocityX;
using fight_ram::kObjOneShotScale;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjDecayScale;
using fight_ram::kObjTypeByte;
using fight_ram::kObjColour;
using fight_ram::kObjFadeMark;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjSpawnCode;
using fight_ram::kObjSpawnCountdown;
using fight_ram::kObjSpawnHeight;
using fight_ram::kObjSpawnColour;
using fight_ram::kObjContactCountdown;
using fight_ram::kObjFollowedRecord;
using fight_ram::kExtHoldFlag;  // `player_ext` byte

constexpr uint32_t kRandomHandler = 56u;
constexpr uint32_t kAnimatedHandler = 29u;
constexpr uint32_t kSizedHandler = 26u;
constexpr uint32_t kHeldTurnButton = 0x200u;
// Two halves of 200. The motion step multiplies by the time scale and shifts right by 8, so 256
// would be full speed and 200 is about 0.78 of it.
constexpr uint32_t kFixedSpeedWords = 0x00C800C8u;
constexpr uint32_t kFightRandomLowByte = kFightRandomState + 3u;
// Fight overlay data.
constexpr uint32_t kEmitterRecordTable = 0x801BA54Cu;  // `emitter_record_table`, 96 bytes
constexpr uint32_t kSpawnAnimTable = 0x801BA7F8u;      // `spawn_anim_table`, 8 bytes

uint32_t emitter_record(const uint8_t* rdram, const DedaraContext* ctx) {
    // The object's byte is a byte offset into the table, not a record number, and is added
    // unscaled.
    return kEmitterRecordTable + rd8(rdram, u32(ctx->fp) + kObjEmitterRecord);
}

}  // namespace

// fp is the fighter and gp its slot number. The order of calls matters: the new record goes from
// a2 to t2, is filled by the position copy with the handler in a3, and only then does the random
// number overwrite a2.
void spawn_object_random_velocity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA330, 0x801BA332, 0x801BA33A, 0x801BA342, 0x801BA34A, 0x801BA352);
    {
        const uint32_t f = u32(ctx->fp);
        if (rd8(rdram, f - kPlayerExtStride * 2u + kExtHoldFlag) != 0) goto early;
        // kLastHitter holds a slot number + 1, so the fighter in slot 0 is stopped by a 1.
        if (rd8(rdram, kLastHitterChangeMark) != 0 && rd8(rdram, kLastHitter) == ((u32(ctx->gp) + 1u) & 0xFFu)) goto early;
        // Stored only once the spawn is certain. The early exit takes an entry that does not
        // reload ra, so it needs no return word.
        wr32(rdram, kHitListEnd, u32(ctx->ra));
    }
    DEDARA_CALL(0x801BA332, 0x801B5A6Cu, object_slot_alloc);
    ctx->t2 = ctx->a2;
    ctx->a3 = kRandomHandler;
    ctx->s5 = ctx->fp;
    DEDARA_CALL(0x801BA33A, 0x801BD9C8u, object_copy_position);
    wr8(rdram, u32(ctx->t2) + kObjColour, 10);
    DEDARA_CALL(0x801BA342, 0x801B6578u, game_random);
    {
        const uint32_t n = u32(ctx->t2), f = u32(ctx->fp), d = u32(ctx->a2);
        // The same low bits serve three choices. With d = 5 the animation is 124 (123 needs d & 3
        // to be 0), the facing is 4 - 2 = 2 rather than -2, and the height offset is 32 * 5 - 4096
        // = -3936, in a range of -4096 to 4064.
        ctx->s0 = reg(123u + ((d & 3u) != 0 ? 1u : 0u));
        wr8(rdram, n + kObjFacing, (d & 4u) - 2u);
        wr8(rdram, n + kObjFadeMark, 96);
        wr32(rdram, n + kObjFollowedRecord, f);
        wr32(rdram, n + kObjHeight, rd32(rdram, f + kObjHeight) + 32u * (d & 0xFFu) - 4096u);
        wr8(rdram, n + kObjSpawnerHandler, 5);
    }
    DEDARA_CALL(0x801BA34A, 0x801BA51Cu, spawned_object_start_anim);
    return;
early:
    DEDARA_CALL(0x801BA352, 0x801BA538u, spawned_object_start_anim_entry_801BA538);
}

// Here the random number is drawn before the slot is taken, so a2 no longer holds it and its low
// byte is read back from the state word. The height is built on a3 as object_copy_position leaves
// it.
void spawn_object_with_animation(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA3D8, 0x801BA3DA, 0x801BA3E2, 0x801BA3EA, 0x801BA51C);
    if ((rd8(rdram, u32(ctx->fp) + kObjFlags) & 4u) != 0) return;
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    DEDARA_CALL(0x801BA3DA, 0x801B6578u, game_random);
    DEDARA_CALL(0x801BA3E2, 0x801B5A6Cu, object_slot_alloc);
    ctx->t2 = ctx->a2;
    ctx->a3 = kAnimatedHandler;
    ctx->s5 = ctx->fp;
    DEDARA_CALL(0x801BA3EA, 0x801BD9C8u, object_copy_position);
    {
        const uint32_t n = u32(ctx->t2), f = u32(ctx->fp);
        const uint32_t h = u32(ctx->a3);
        const uint32_t q = rd8(rdram, kFightRandomLowByte) & 3u;
        const uint32_t flags = rd8(rdram, f + kObjFlags);
        const bool airborne = rd32(rdram, f + kObjHeightAboveFloor) != 0;
        uint32_t height, s;
        // Flag 1 is tested first and wins over being airborne. s comes out as 39 to 42, or 31 to
        // 34 in the air.
        if ((flags & 1u) != 0) {
            height = h + 0x3400u;
            s = 39u + q;
        } else if (!airborne) {
            height = h + 0x4700u;
            s = 39u + q;
        } else {
            height = h + 0x5700u;
            s = 31u + q;
        }
        const bool lowered = rd8(rdram, f + kObjContactCountdown) != 0;
        if (lowered) height -= 3072u;
        wr8(rdram, n + kObjTypeByte, 68);
        wr32(rdram, n + kObjHeight, height);
        // s * 256 cancels the >> 8 of the motion step, so the one-shot move covers s times the
        // velocity. The largest value, 42 * 256 = 10752, still fits a signed half.
        wr16(rdram, n + kObjOneShotScale, s * 256u);
        uint32_t sx = rd32(rdram, f + kObjDirectionX), sz = rd32(rdram, f + kObjDirectionZ);
        if (u32(ctx->gp) != 0) {
            sx = 0u - sx;
            sz = 0u - sz;
        }
        wr16(rdram, n + kObjVelocityX, sx);
        wr32(rdram, n + kObjVelocityZ, sz);
        // Also clears the half after the decay scale, and leaves no glide when neither case below
        // applies.
        wr32(rdram, n + kObjDecayScale, 0);
        // Flag 2 takes a quarter of the fighter's ramp with its sign: -100 gives -25. In animation
        // 1 the held button picks the sign: facing 2 gives 256 with it and -256 without.
        if ((flags & 2u) != 0) {
            wr16(rdram, n + kObjDecayScale, static_cast<uint32_t>(rd16s(rdram, f + kObjRamp) >> 2));
        } else if (rd16(rdram, f + kObjAnimNumber) == 1) {
            const int32_t c = rd8s(rdram, f + kObjFacing) * 128;
            const bool held = (rd16(rdram, u32(ctx->k1)) & kHeldTurnButton) != 0;
            wr16(rdram, n + kObjDecayScale, static_cast<uint32_t>(held ? c : -c));
        }
        wr8(rdram, n + kObjFacing, rd8(rdram, f + kObjFacing));
        wr32(rdram, n + kObjVerticalVelocity, airborne ? static_cast<uint32_t>(-768) : static_cast<uint32_t>(-384));
        wr16(rdram, n + kObjGravity, 48);
        if (lowered) {
            wr32(rdram, n + kObjScale, 0x0A000A00u);
            wr8(rdram, n + kObjFadeMark, 0);
            ctx->s0 = 7;
        } else {
            wr8(rdram, n + kObjFadeMark, 144);
            ctx->s0 = 15;
        }
        // Either value is nonzero, which matters to object_tumble_step: it ends the glide of an
        // object whose height above the floor is 0.
        wr32(rdram, n + kObjHeightAboveFloor, u32(ctx->s0));
    }
    DEDARA_CALL(0x801BA51C, 0x801BA51Cu, spawned_object_start_anim);
}

// Speed loads a0 from the shared speed word, Store keeps the caller's a0, and Return leaves at
// once.
enum class StartEntry { Speed, Store, Return };

static void spawned_object_start_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, StartEntry entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BA51C, 0x801BA51E, 0,
        0x801BA524, 0x801BA51E, 0,
        0x801BA538, 0x801BA51E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BA51E);
    // ra must stay as it came: spawn_object_random_velocity gets here without having stored a
    // return word.
    if (entry == StartEntry::Return) return;
    if (entry == StartEntry::Speed) ctx->a0 = reg(rd32(rdram, kSpawnSpeedWord));
    wr32(rdram, u32(ctx->t2) + kObjTimeScale, u32(ctx->a0));
    wr32(rdram, u32(ctx->t2) + kObjTimeScaleBase, u32(ctx->a0));
    DEDARA_CALL(0x801BA51E, 0x801BC5C4u, anim_start);
    // There is a single return word. It has to be written before a start that gets this far, and
    // another spawn begun in between would replace it.
    ctx->ra = reg(rd32(rdram, kHitListEnd));
}

void spawned_object_start_anim(uint8_t* rdram, DedaraContext* ctx) {
    spawned_object_start_from(rdram, ctx, 0x801BA51C, StartEntry::Speed);
}
void spawned_object_start_anim_entry_801BA524(uint8_t* rdram, DedaraContext* ctx) {
    spawned_object_start_from(rdram, ctx, 0x801BA524, StartEntry::Store);
}
void spawned_object_start_anim_entry_801BA538(uint8_t* rdram, DedaraContext* ctx) {
    spawned_object_start_from(rdram, ctx, 0x801BA538, StartEntry::Return);
}

// The emitter's objects take fixed speed words.
void spawned_object_start_anim_fixed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA540, 0x801BA542);
    // Joins past the load of the shared speed word, which would otherwise replace this a0.
    ctx->a0 = reg(kFixedSpeedWords);
    DEDARA_CALL(0x801BA542, 0x801BA524u, spawned_object_start_anim_entry_801BA524);
}

// fp = the emitter: at most one object a frame from its record, on the frames its mask
// lets through, in bursts when the record asks for them.
void object_emitter_step_801BA5AC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA5AC, 0x801BA5AE, 0x801BA5B6, 0x801BA5BE, 0x801BA5C6, 0x801BA5CE, 0x801BA5D6, 0x801BA5DE);
    {
        const int32_t flags = rd16s(rdram, emitter_record(rdram, ctx) + 18);
        // Only a record with bit 15 set, negative as a signed half, heeds kParticleStop and can
        // emit in bursts; the others go straight to the frame mask.
        if (flags >= 0) goto frame_test;
        if (rd8(rdram, kParticleStop) != 0) goto done;
        if ((flags & 0x4000) == 0) goto frame_test;
    }
    // One frame in 128 on average starts a burst, or restarts a running one, of 24 to 151 frames.
    // The length needs a second draw, since the low seven bits of the first are 0 by then.
    DEDARA_CALL(0x801BA5AE, 0x801B6578u, game_random);
    if ((u32(ctx->a2) & 127u) != 0) goto countdown;
    DEDARA_CALL(0x801BA5B6, 0x801B6578u, game_random);
    wr16(rdram, u32(ctx->fp) + kObjBurstCountdown, (u32(ctx->a2) & 127u) + 24u);
// The countdown runs before the frame test, so a burst is measured in frames, not objects: 24
// frames under a mask of 3 emit 6. A mask of 0 lets every frame through.
countdown: {
    const uint32_t c = rd16(rdram, u32(ctx->fp) + kObjBurstCountdown);
    if (c == 0) goto done;
    wr16(rdram, u32(ctx->fp) + kObjBurstCountdown, c - 1u);
}
frame_test: {
    const uint32_t flags = rd16(rdram, emitter_record(rdram, ctx) + 18);
    if (((flags & 0x3FFu) & rd16(rdram, kFightFrameCounter + 2u)) != 0) goto done;
}
    DEDARA_CALL(0x801BA5BE, 0x801B5A6Cu, object_slot_alloc);
    ctx->t2 = ctx->a2;
    ctx->a3 = reg(rd16(rdram, emitter_record(rdram, ctx)));
    ctx->s5 = ctx->fp;
    DEDARA_CALL(0x801BA5C6, 0x801BD9C8u, object_copy_position);
    DEDARA_CALL(0x801BA5CE, 0x801B6578u, game_random);
    {
        const uint32_t rec = emitter_record(rdram, ctx), n = u32(ctx->t2);
        uint32_t r = u32(ctx->a2) & 255u;
        // r is 0 to 255, or an even number up to 510 when doubled. With a record offset of 0, v
        // then runs from -128 to 127, or to 382.
        if (rd8(rdram, rec + 24) != 0) r *= 2u;
        const int32_t v = static_cast<int32_t>(r + static_cast<uint32_t>(rd16s(rdram, rec + 2)) - 128u);
        // The sign goes into the velocity because the move step reads the decay scale unsigned. v
        // = -100 stores -80 and 100; at time scale 200 the glide uses 100 * 200 >> 8 = 78 and
        // moves x by 78 * -80 >> 8 = -25.
        wr16(rdram, n + kObjVelocityX, v >= 0 ? 80u : static_cast<uint32_t>(-80));
        wr16(rdram, n + kObjDecayScale, static_cast<uint32_t>(v < 0 ? -v : v));
        wr8(rdram, n + kObjSpawnerHandler, 16);
        ctx->a3 = reg(rd16(rdram, rec + 4));
        ctx->s4 = reg(rd16(rdram, rec + 6));
        ctx->t3 = reg(rd16(rdram, rec + 8));
        // spawn_common_setup jumps to s1 and saves ra as the return word, so both are set first;
        // the start routine then returns to the code after the call.
        ctx->s1 = reg(0x801BA540u);  // spawned_object_start_anim_fixed
        ctx->ra = reg(0x801BA5D6u + 8u);
    }
    DEDARA_CALL(0x801BA5D6, 0x801BA7B4u, spawn_common_setup);
    {
        const uint32_t rec = emitter_record(rdram, ctx), n = u32(ctx->t2);
        // The record's values go in after the set-up, which writes its own gravity and vertical
        // velocity and would overwrite them.
        wr16(rdram, n + kObjFadeMark, rd16(rdram, rec + 10));
        wr16(rdram, n + kObjGravity, rd16(rdram, rec + 14));
        wr32(rdram, n + kObjVerticalVelocity, static_cast<uint32_t>(rd16s(rdram, rec + 12)));
        wr16(rdram, n + kObjSpawnCode, rd8(rdram, rec + 26));
        wr16(rdram, n + kObjSpawnValue, rd16(rdram, rec + 20));
        wr8(rdram, n + kObjColour, 12);
        wr16(rdram, n + kObjBurstCountdown, rd16(rdram, rec + 16));
    }
done:
    DEDARA_CALL(0x801BA5DE, 0x801AFD7Cu, object_state_done);
}

// fp = the fighter, gp its slot: an object sized and raised by the fighter's hit marks.
void spawn_object_801BA6EC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA6EC, 0x801BA6EE, 0x801BA6F6);
    // The return word is stored here, so the set-up is entered at 0x801BA7BC, past its own store
    // of ra.
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    DEDARA_CALL(0x801BA6EE, 0x801B5A6Cu, object_slot_alloc);
    ctx->t2 = ctx->a2;
    {
        const uint32_t n = u32(ctx->t2), f = u32(ctx->fp);
        wr8(rdram, n + kObjHandler, kSizedHandler);
        wr8(rdram, n + kObjColour, rd8(rdram, f + kObjSpawnColour) & 31u);
        wr8(rdram, n + kObjSpawnCode, 35);
        wr8(rdram, n + kObjSpawnValue, 1);
        wr32(rdram, n + kObjZ, rd32(rdram, f + kObjZ));
        wr32(rdram, n + kObjX, rd32(rdram, f + kObjX));
        uint32_t sx = rd32(rdram, f + kObjDirectionX), sz = rd32(rdram, f + kObjDirectionZ);
        if (u32(ctx->gp) == 0) {
            sx = 0u - sx;
            sz = 0u - sz;
        }
        wr16(rdram, n + kObjVelocityX, sx);
        wr16(rdram, n + kObjVelocityZ, sz);
        const uint32_t b = rd8(rdram, f + kObjSpawnCountdown);
        wr16(rdram, n + kObjDecayScale, b * 8u);
        // Negative for b below 48: 26 gives 1664 - 3072 = -1408. At 48 it is 0, and the motion
        // step falls back to the glide.
        wr16(rdram, n + kObjOneShotScale, b * 64u - 3072u);
        wr32(rdram, n + kObjHeight, rd8(rdram, f + kObjSpawnHeight) * 256u + rd32(rdram, f + kObjHeight));
        wr8(rdram, n + kObjFadeMark, 96);
        // Below 26, b * 64 is at most 1600 and does not reach bit 0x800, so the OR adds 2048: 10
        // gives 640 + 2048 = 2688. From 26 on the size stays 4096.
        const uint32_t size = b < 26u ? ((b * 64u) | 0x800u) : 0x1000u;
        ctx->a3 = reg(size);
        ctx->s4 = reg(size);
        ctx->t3 = 0;
        ctx->s1 = reg(0x801BA51Cu);  // spawned_object_start_anim
    }
    DEDARA_CALL(0x801BA6F6, 0x801BA7BCu, spawn_common_setup_entry_801BA7BC);
}

static void spawn_common_setup_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801BA7B4, 0x801BA7B6, 0,
        0x801BA7BC, 0x801BA7B6, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801BA7B6);
    if (own == 0x801BA7B4u) wr32(rdram, kHitListEnd, u32(ctx->ra));
    {
        const uint32_t n = u32(ctx->t2);
        wr16(rdram, n + kObjScale, u32(ctx->a3));
        wr8(rdram, n + kObjFacing, 2);
        wr16(rdram, n + kObjGravity, static_cast<uint32_t>(-10));
        wr16(rdram, n + kObjSecondScale, u32(ctx->s4));
        wr32(rdram, n + kObjVerticalVelocity, 160);
        // t3 indexes an 8-byte table, so it must be 0 to 7. The byte becomes the animation number
        // in s0, ready for the start routine.
        ctx->s0 = reg(rd8(rdram, kSpawnAnimTable + u32(ctx->t3)));
    }
    // Control passes to the start routine in s1, which reloads ra from the return word; the word
    // must be in place by now, whichever entry was used.
    DEDARA_CALL_INDIRECT(0x801BA7B6, ctx->s1);
}

void spawn_common_setup(uint8_t* rdram, DedaraContext* ctx) { spawn_common_setup_from(rdram, ctx, 0x801BA7B4); }
void spawn_common_setup_entry_801BA7BC(uint8_t* rdram, DedaraContext* ctx) {
    spawn_common_setup_from(rdram, ctx, 0x801BA7BC);
}

DEDARA_REGISTER(kSectionFight, 0x801BA330, dedara::kSizeToNext, spawn_object_random_velocity);
DEDARA_REGISTER(kSectionFight, 0x801BA3D8, dedara::kSizeToNext, spawn_object_with_animation);
DEDARA_REGISTER(kSectionFight, 0x801BA51C, dedara::kSizeToNext, spawned_object_start_anim);
DEDARA_REGISTER(kSectionFight, 0x801BA524, dedara::kSizeToNext, spawned_object_start_anim_entry_801BA524);
DEDARA_REGISTER(kSectionFight, 0x801BA538, dedara::kSizeToNext, spawned_object_start_anim_entry_801BA538);
// The size is given because data follows: 0x801BA540 + 12 is the emitter table, and a size up to
// the next routine at 0x801BA5AC would take in its 96 bytes.
DEDARA_REGISTER(kSectionFight, 0x801BA540, 12, spawned_object_start_anim_fixed);
DEDARA_REGISTER(kSectionFight, 0x801BA5AC, dedara::kSizeToNext, object_emitter_step_801BA5AC);
DEDARA_REGISTER(kSectionFight, 0x801BA6EC, dedara::kSizeToNext, spawn_object_801BA6EC);
DEDARA_REGISTER(kSectionFight, 0x801BA7B4, dedara::kSizeToNext, spawn_common_setup);
DEDARA_REGISTER(kSectionFight, 0x801BA7BC, 0x801BA7F8 - 0x801BA7BC, spawn_common_setup_entry_801BA7BC);

}  // namespace bmk::translated
