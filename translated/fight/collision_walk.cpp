// The collision pass's hit-list walk: each recorded contact in the order found, the trade
// rule between two fighters that hit each other, the victim's state gate, the admission
// gates and notes, the move-class test, the projectile rules, and the hand-over of a hit
// that stands to the per-hit processing. Every way out of a record pops its 8-byte walk
// frame on the game stack and takes the next record; the walk's end is the pass's return.
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/collision.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;
using ai_ram::kHitReactionStarted;

namespace {

constexpr uint32_t kHitListLimit = kHitList + kHitRecordSize * kHitListRoom;
constexpr uint32_t kFrameCounterLow = kFightFrameCounter + 2u;  // unsigned halfword

// `hit_record` fields.
constexpr uint32_t kRecVictim = 4u;
constexpr uint32_t kRecAttacker = 5u;
constexpr uint32_t kRecEdgeOffset = 6u;
// `attack_entry` field.
constexpr uint32_t kEntryPropertiesIndex = 3u;
// `fight_object` fields.
using fight_ram::kObjFacing;            // signed byte
using fight_ram::kObjProjectileCountStep;  // byte, set by the projectile kind rules
using fight_ram::kObjReachCountdown;            // cleared with the reflect factor
using fight_ram::kObjOwner;  // projectile: its owning fighter's slot
using fight_ram::kObjSpawnerHandler;  // projectile: its character number
using fight_ram::kObjProjectileType;
using fight_ram::kObjMoveClass;
using fight_ram::kObjMoveGroup;
using fight_ram::kObjBodyClass;
using fight_ram::kObjStateAge;  // frames since the state's stamp, low 8 bits
using fight_ram::kObjSpawnCountdown;
using fight_ram::kObjReflectFactor;  // 64ths, 0 = no reflection
using fight_ram::kObjGuardPass;
using fight_ram::kObjRestartFrame;       // unsigned halfword
using fight_ram::kObjProjectilePhase;
using fight_ram::kObjVelocityX;                 // direction halves, negated by a reflection
using fight_ram::kObjVelocityZ;
using fight_ram::kObjDecayScale;                     // speed, rescaled by a reflection
// Bytes relative to a fighter's `fight_object`: its `player_ext` fields.
constexpr uint32_t kStateByteBack = 512u - 87u;   // `player_ext` +87: state byte
constexpr uint32_t kLaunchGateBack = 512u - 14u;  // `player_ext` +14: high byte of the halfword
constexpr uint32_t kFilterBack = 512u - 16u;      // `player_ext` +16: filter state
using fight_ram::kExtStateCopy;
using fight_ram::kExtLastStateHint;

constexpr uint32_t kStateTakesHit = 199u;
constexpr uint32_t kStateAfterHit = 10u;
constexpr uint32_t kStateLastOpen = 5u;
constexpr uint32_t kModeFloorOnly = 123u;
constexpr uint32_t kCountdownBlocks = 32u;
constexpr uint32_t kLessonBit = 0x10u;
constexpr uint32_t kLessonNoteKind = 14u;
constexpr uint32_t kNoteSpecial = 224u;
constexpr uint32_t kNoteOverride = 250u;
constexpr uint32_t kVictimOutline = 64u;         // edge offsets from here crossed the victim's own quad
constexpr uint32_t kRetireCharacter = 8u;
constexpr uint32_t kRetireValue = 120u;
constexpr uint32_t kRetireState = 100u;
constexpr uint32_t kKindKeeps = 10u;
constexpr uint32_t kKindGated = 11u;
constexpr uint32_t kReflectCap = 0x60000u;
constexpr uint32_t kReflectSpeedMax = 0x1800u;

uint32_t object_of(uint32_t slot) { return kFightObject + kFightObjectStride * slot; }
uint32_t slot_of(uint32_t object) { return (object - kFightObject) >> 8; }

// The list's end and a cursor must lie on record boundaries inside the list, the cursor
// not past the end: otherwise the equality tests of the walk would never meet. The word
// serves other code between passes, so a stray value is reported, not walked.
void check_cursor(uint32_t cursor, uint32_t end, const char* what) {
    const bool end_ok = end >= kHitList && end <= kHitListLimit && (end - kHitList) % kHitRecordSize == 0;
    const bool cursor_ok = cursor >= kHitList && cursor <= end && (cursor - kHitList) % kHitRecordSize == 0;
    if (end_ok && cursor_ok) return;
    char text[200];
    if (!end_ok) {
        std::snprintf(text, sizeof text,
                      "collision: hit_list_end %08X is not a record boundary of the hit list (%08X-%08X); "
                      "the %s cannot end",
                      end, kHitList, kHitListLimit, what);
    } else {
        std::snprintf(text, sizeof text, "collision: the %s's cursor %08X is not a record of the hit list before %08X",
                      what, cursor, end);
    }
    dedara::fatal_error("collision_update", __LINE__, text);
}

// Loop head: true when the walk is over (ra then holds the pass's return address).
// Otherwise pushes the walk frame and unpacks the record at a3.
__attribute__((noinline)) bool open_record(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t end = rd32(rdram, kHitListEnd);
    ctx->fp = reg(end);
    check_cursor(u32(ctx->a3), end, "hit-list walk");
    if (u32(ctx->a3) == end) {
        ctx->ra = rd32s(rdram, kCollisionReturnWord);
        return true;
    }
    const uint32_t sp = u32(ctx->sp) - 8u;
    ctx->sp = reg(sp);
    wr32(rdram, sp + 0, u32(ctx->ra));
    wr32(rdram, sp + 4, u32(ctx->a3));
    const uint32_t rec = u32(ctx->a3);
    const uint32_t victim = rd8(rdram, rec + kRecVictim);
    const uint32_t attacker = rd8(rdram, rec + kRecAttacker);
    ctx->t4 = attacker;
    ctx->v0 = rd32s(rdram, rec);
    ctx->a0 = reg(object_of(victim));
    ctx->a1 = reg(object_of(attacker));
    ctx->s0 = reg(kHitList);
    ctx->t6 = reg(kFightObject);
    return false;
}

// Trade search and rule: false drops the record (its attacker is itself hit by a fighter
// this frame and loses the trade).
__attribute__((noinline)) bool trade_stands(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t end = u32(ctx->fp);
    check_cursor(u32(ctx->s0), end, "trade search");
    const uint32_t slot = u32(ctx->t4);
    for (;;) {
        const uint32_t at = u32(ctx->s0);
        if (at == end) return true;
        if (rd8(rdram, at + kRecVictim) == slot && rd8(rdram, at + kRecAttacker) < 2u) break;
        ctx->s0 = reg(at + kHitRecordSize);
    }
    const uint32_t victim = u32(ctx->a0), attacker = u32(ctx->a1);
    if (rd8(rdram, kCollisionCountdown) != 0) return true;
    if (rd8(rdram, attacker + kObjAttackImmunity) != 0) return true;
    const uint32_t row = rd8(rdram, attacker + kObjMoveClass);
    const uint32_t column = rd8(rdram, victim + kObjMoveClass);
    if (row == column) return true;
    if (row == 0) return false;
    return rd8(rdram, kTradeClassTable + kTradeClassRow * row + column) != 0;
}

// Hit gate: the state-age stamp, then the victim's state byte. False drops the record.
__attribute__((noinline)) bool gate_passes(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->a0), attacker = u32(ctx->a1);
    wr8(rdram, kHitSparkByte, 0);
    wr8(rdram, attacker + kObjStateAge, rd16(rdram, kFrameCounterLow) - rd16(rdram, attacker + kObjRestartFrame));
    const uint32_t state = rd8(rdram, victim - kStateByteBack);
    if (state == kStateTakesHit) {
        wr8(rdram, victim - kStateByteBack, kStateAfterHit);
        return true;
    }
    return state <= kStateLastOpen;
}

// The player-1 note of a hit on player 2.
void write_lesson_note(uint8_t* rdram) {
    const uint32_t p1 = object_of(0), p2 = object_of(1);
    if (rd8(rdram, kLessonKind) == kLessonNoteKind) {
        const uint32_t flags = rd8(rdram, p2 + kObjFlags);
        if ((flags & 0x10u) != 0 || (flags & 0x04u) == 0 || rd16(rdram, p2 + kObjAnimNumber) == 0) {
            wr8(rdram, kLessonMoveCode, kNoteSpecial);
            return;
        }
    }
    uint32_t note = rd8(rdram, kLessonNumber) != 0 ? rd8(rdram, p1 + kObjStateCopy)
                                                  : rd8(rdram, ext_address(0) + kExtStateCopy);
    if (rd8(rdram, ext_address(0) + kExtLastStateHint) != 0) note = kNoteOverride;
    wr8(rdram, kLessonMoveCode, note);
}

// Where the admission gates send a contact.
enum class Gate { NoClock, HeldVictim, LastVictim, Retire, Countdown, Airborne, ClassTest, KindTest };

// Admission gates up to the road choice; fp = victim and t4 = attacker from the choice on,
// a3 the mode byte.
__attribute__((noinline)) Gate admission(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->a0), attacker = u32(ctx->a1);
    if (rd32(rdram, kFightClock) == 0) return Gate::NoClock;
    if (victim == rd32(rdram, kHoldOwner)) return Gate::HeldVictim;
    if (attacker == rd32(rdram, kHitLastVictim)) return Gate::LastVictim;
    if (rd8(rdram, attacker + kObjHandler) == kProjectileHandler && rd8(rdram, attacker + kObjSpawnerHandler) == kRetireCharacter &&
        rd8(rdram, attacker + kObjProjectilePhase) == kRetireValue) {
        const uint32_t owner = object_of(rd8(rdram, attacker + kObjOwner));
        if (rd8(rdram, owner + kObjMoveByte) < 3u &&
            (rd8(rdram, owner + kObjStateCopy) != kRetireState || (rd8(rdram, owner + kObjFlags) & 0x10u) != 0)) {
            wr8(rdram, u32(ctx->v0) + kEntryLifetime, 0);
            return Gate::Retire;
        }
    }
    if (rd8(rdram, kIntroCountdown) >= kCountdownBlocks) return Gate::Countdown;
    if ((rd8(rdram, kLessonKind) & kLessonBit) != 0) wr8(rdram, kLessonHitSeen, 1);
    if (victim != object_of(0)) write_lesson_note(rdram);
    wr16(rdram, kHitReactionStarted, 0);
    const uint32_t mode = rd8(rdram, kAttackPresetFlag);
    ctx->a3 = mode;
    ctx->fp = reg(victim);
    ctx->t4 = reg(attacker);
    if (mode == kModeFloorOnly) {
        if (rd32(rdram, victim + kObjHeightAboveFloor) != 0) return Gate::Airborne;
        if (rd8(rdram, victim - kLaunchGateBack) != 0) wr8(rdram, victim + kObjGuardPass, 20);
        return Gate::KindTest;
    }
    if (mode != 0 || rd8(rdram, kFightWord9238) != 0) return Gate::KindTest;
    return Gate::ClassTest;
}

// Where the move-class test sends a contact.
enum class Class { Table, Pass, NoClass, PairedStamp, UnpairedStamp };

// Move-class test: the table row in a3 and the column in t6 for Class::Table.
__attribute__((noinline)) Class class_choice(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), attacker = u32(ctx->t4);
    const uint32_t attacker_class = rd8(rdram, attacker + kObjMoveClass);
    if (attacker_class == 0) return Class::NoClass;
    if (rd8(rdram, kFlaggedJumpBlock) != 0 && rd8(rdram, attacker + kObjMoveByte) != 0) return Class::Pass;
    ctx->a3 = reg(kTradeClassRow * attacker_class);
    ctx->t6 = rd8(rdram, victim + kObjBodyClass);
    const uint32_t victim_class = rd8(rdram, victim + kObjMoveClass);
    const uint32_t edge_offset = u32(ctx->s4);
    const auto filters_differ = [&] {
        const uint32_t own = rd8(rdram, attacker - kFilterBack);
        return own != 0 && own != rd8(rdram, victim - kFilterBack);
    };
    const uint32_t victim_stamp = rd16(rdram, victim + kObjRestartFrame);
    const uint32_t attacker_stamp = rd16(rdram, attacker + kObjRestartFrame);
    const uint32_t group = rd8(rdram, victim + kObjMoveGroup);
    if (group != 0 && group == rd8(rdram, attacker + kObjMoveGroup)) {
        if (victim_class != attacker_class) return Class::Table;
        const uint32_t own_entry = rd32(rdram, victim + kObjVoiceEntry);
        if (own_entry == 0) return Class::Table;
        if (filters_differ()) return Class::Table;
        if (own_entry != rd32(rdram, kSpentAttackEntry) && rd8(rdram, own_entry + kEntryLifetime) == 0) {
            return Class::Table;
        }
        if (rd8(rdram, own_entry + kEntryOwner) != (slot_of(victim) & 0xFFu)) return Class::Table;
        if (victim_stamp < attacker_stamp) return Class::PairedStamp;
        if (static_cast<int32_t>(edge_offset) >= static_cast<int32_t>(kVictimOutline)) ctx->t6 = victim_class;
        return Class::Table;
    }
    if (static_cast<int32_t>(edge_offset) < static_cast<int32_t>(kVictimOutline)) return Class::Table;
    ctx->t6 = victim_class;
    if (victim_class != attacker_class) return Class::Table;
    if (filters_differ()) return Class::Table;
    // Equal stamps go to the table, as a lower victim stamp does.
    if (victim_stamp > attacker_stamp) return Class::UnpairedStamp;
    return Class::Table;
}

// Where the attacker-kind test sends a contact.
enum class Kind { HandOver, Blocked, OwnOwner, KindRefused, ReflectKept, Reflected };

// Attacker-kind test: the acting fighter in t6 and the character number in a3; spends
// the entry where the rules say so.
__attribute__((noinline)) Kind kind_test(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), attacker = u32(ctx->t4), entry = u32(ctx->v0);
    ctx->a3 = rd8(rdram, attacker + kObjHandler);
    ctx->t6 = reg(attacker);
    if (u32(ctx->a3) == kProjectileHandler) {
        if (rd8(rdram, kMatchTriggerMask) != 0) return Kind::Blocked;
        ctx->a3 = rd8(rdram, attacker + kObjSpawnerHandler);
        ctx->t6 = reg(object_of(rd8(rdram, attacker + kObjOwner)));
        if (u32(ctx->t6) == victim) return Kind::OwnOwner;
        if (const uint32_t factor = rd8(rdram, victim + kObjReflectFactor); factor != 0) {
            const uint32_t array = rd32(rdram, kHitPropertiesTable + 4u * u32(ctx->a3));
            const uint32_t record = array + 40u * rd8(rdram, entry + kEntryPropertiesIndex);
            if (rd8s(rdram, record + 19u) < 0) {
                if (rd8(rdram, attacker + kObjProjectileType) == kKindGated) {
                    wr8(rdram, attacker + kObjProjectileCountStep, 1);
                    return Kind::ReflectKept;
                }
                const uint32_t p = rd16(rdram, attacker + kObjDecayScale) * factor;
                wr16(rdram, attacker + kObjDecayScale, p >= kReflectCap ? kReflectSpeedMax : p >> 6);
                wr16(rdram, attacker + kObjVelocityX, 0u - rd16(rdram, attacker + kObjVelocityX));
                wr16(rdram, attacker + kObjVelocityZ, 0u - rd16(rdram, attacker + kObjVelocityZ));
                wr8(rdram, attacker + kObjFacing, 0u - rd8(rdram, attacker + kObjFacing));
                wr8(rdram, entry + kEntryPartner, rd8(rdram, entry + kEntryPartner) ^ 1u);
                wr8(rdram, attacker + kObjOwner, rd8(rdram, attacker + kObjOwner) ^ 1u);
                return Kind::Reflected;
            }
            wr8(rdram, victim + kObjReflectFactor, 0);
            wr8(rdram, victim + kObjReachCountdown, 0);
        }
        const uint32_t kind = rd8(rdram, attacker + kObjProjectileType);
        if (kind == kKindGated) {
            const uint32_t gate = rd8(rdram, victim + kObjSpawnCountdown);
            return gate == 0 || (gate & 3u) == 1u ? Kind::HandOver : Kind::KindRefused;
        }
        if (kind == kKindKeeps) {
            wr8(rdram, attacker + kObjProjectileCountStep, 1);
            return Kind::HandOver;
        }
    }
    wr32(rdram, kSpentAttackEntry, entry);
    wr8(rdram, entry + kEntryLifetime, 0);
    return Kind::HandOver;
}

// The walk from `own`, its start or one of its later entries.
void collision_walk_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // Each entry's calls: the walk's next record is taken only through the entries.
    static constexpr uint32_t kEntrySites[] = {
        // The walk's start, its loop head and the trade search reach every test of a record.
        0x801B7734, 0x801B7736, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C,
        0x801B7A1C, 0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0,
        0x801B7CF4, 0,
        0x801B773C, 0x801B7736, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C,
        0x801B7A1C, 0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0,
        0x801B7CF4, 0,
        0x801B7784, 0x801B7736, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C,
        0x801B7A1C, 0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0,
        0x801B7CF4, 0,
        // A standing trade, the hit gate, the admission tests.
        0x801B7814, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C, 0x801B7A1C,
        0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0, 0x801B7CF4, 0,
        0x801B7840, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C, 0x801B7A1C,
        0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0, 0x801B7CF4, 0,
        0x801B7884, 0x801B773E, 0x801B788C, 0x801B789C, 0x801B78AC, 0x801B7928, 0x801B793C, 0x801B7A1C, 0x801B7A54,
        0x801B7B28, 0x801B7B78, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0, 0x801B7CF4, 0,
        // The class table, then the kind tests and the hit response.
        0x801B7BA4, 0x801B773E, 0x801B7BB8, 0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0, 0x801B7CF4, 0,
        // The next record.
        0x801B781C, 0x801B7828, 0,
        0x801B7820, 0x801B7828, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B7736, 0x801B773E, 0x801B787C, 0x801B788C, 0x801B789C, 0x801B78AC,
                           0x801B7928, 0x801B793C, 0x801B7A1C, 0x801B7A54, 0x801B7B28, 0x801B7B78, 0x801B7BB8,
                           0x801B7BDC, 0x801B7BFC, 0x801B7C5C, 0x801B7CC0, 0x801B7CF4, 0x801B7828);
    switch (own) {
        case 0x801B7734u: break;
        case 0x801B773Cu: goto loop_head;
        case 0x801B7784u: goto trade_search;
        case 0x801B7814u: goto stands;
        case 0x801B781Cu: goto next_reload;
        case 0x801B7820u: goto next_pop;
        case 0x801B7840u: goto hit_gate;
        case 0x801B7884u: goto admission;
        default: goto class_table;
    }

    ctx->a3 = reg(kHitList);
loop_head:
    if (open_record(rdram, ctx)) return;
trade_search:
    if (!trade_stands(rdram, ctx)) {
        DEDARA_CALL(0x801B7736, 0x801B781Cu, collision_update_entry_801B781C);
        return;
    }
stands:
    ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
    ctx->s4 = rd8(rdram, u32(ctx->a3) + kRecEdgeOffset);
hit_gate:
    if (!gate_passes(rdram, ctx)) {
        ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
        DEDARA_CALL(0x801B787C, 0x801B7820u, collision_update_entry_801B7820);
        return;
    }
admission:
    switch (admission(rdram, ctx)) {
        case Gate::NoClock:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B788C, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Gate::HeldVictim:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B789C, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Gate::LastVictim:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B78AC, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Gate::Retire: DEDARA_CALL(0x801B7928, 0x801B781Cu, collision_update_entry_801B781C); return;
        case Gate::Countdown:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B793C, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Gate::Airborne:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7A1C, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Gate::KindTest: goto kind_test;
        case Gate::ClassTest: break;
    }
    switch (class_choice(rdram, ctx)) {
        case Class::Pass: goto kind_test;
        case Class::Table: goto class_table;
        case Class::NoClass:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7A54, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Class::PairedStamp:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7B28, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Class::UnpairedStamp:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7B78, 0x801B7820u, collision_update_entry_801B7820);
            return;
    }
class_table:
    if (rd8(rdram, kTradeClassTable + u32(ctx->a3) + u32(ctx->t6)) == 0) {
        ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
        DEDARA_CALL(0x801B7BB8, 0x801B7820u, collision_update_entry_801B7820);
        return;
    }
kind_test:
    switch (kind_test(rdram, ctx)) {
        case Kind::HandOver: break;
        case Kind::Blocked:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7BDC, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Kind::OwnOwner:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7BFC, 0x801B7820u, collision_update_entry_801B7820);
            return;
        case Kind::ReflectKept: DEDARA_CALL(0x801B7C5C, 0x801B781Cu, collision_update_entry_801B781C); return;
        case Kind::Reflected: DEDARA_CALL(0x801B7CC0, 0x801B781Cu, collision_update_entry_801B781C); return;
        case Kind::KindRefused:
            ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
            DEDARA_CALL(0x801B7CF4, 0x801B7820u, collision_update_entry_801B7820);
            return;
    }
    DEDARA_CALL(0x801B773E, 0x801B7D2Cu, collision_update_entry_801B7D2C);
    return;

next_reload:
    ctx->a3 = rd32s(rdram, u32(ctx->sp) + 4u);
next_pop:
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = reg(u32(ctx->sp) + 8u);
    ctx->a3 = reg(u32(ctx->a3) + kHitRecordSize);
    DEDARA_CALL(0x801B7828, 0x801B773Cu, collision_update_entry_801B773C);
}

}  // namespace

void collision_update_entry_801B7734(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7734u); }
void collision_update_entry_801B773C(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B773Cu); }
void collision_update_entry_801B7784(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7784u); }
void collision_update_entry_801B7814(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7814u); }
void collision_update_entry_801B781C(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B781Cu); }
void collision_update_entry_801B7820(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7820u); }
void collision_update_entry_801B7840(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7840u); }
void collision_update_entry_801B7884(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7884u); }
void collision_update_entry_801B7BA4(uint8_t* rdram, DedaraContext* ctx) { collision_walk_from(rdram, ctx, 0x801B7BA4u); }

DEDARA_REGISTER(kSectionFight, 0x801B7734, 5128, collision_update_entry_801B7734);
DEDARA_REGISTER(kSectionFight, 0x801B773C, 5120, collision_update_entry_801B773C);
DEDARA_REGISTER(kSectionFight, 0x801B7784, 5048, collision_update_entry_801B7784);
DEDARA_REGISTER(kSectionFight, 0x801B7814, 4904, collision_update_entry_801B7814);
DEDARA_REGISTER(kSectionFight, 0x801B781C, 20, collision_update_entry_801B781C);
DEDARA_REGISTER(kSectionFight, 0x801B7820, 16, collision_update_entry_801B7820);
DEDARA_REGISTER(kSectionFight, 0x801B7840, 4860, collision_update_entry_801B7840);
DEDARA_REGISTER(kSectionFight, 0x801B7884, 4792, collision_update_entry_801B7884);
DEDARA_REGISTER(kSectionFight, 0x801B7BA4, 3992, collision_update_entry_801B7BA4);

}  // namespace bmk::translated
