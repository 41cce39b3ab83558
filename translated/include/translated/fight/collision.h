#pragma once
// The fight's collision pass: `collision_update` with its registered entries, the loop
// steps and frame-timer helpers that serve it, and the game-RAM names of its working
// state (lists, pass words, countdowns) and of the overlay tables that it reads.
#include <cstdint>

#include "dedara/context.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

namespace collision_ram {

// Saved return address of the pass (it keeps no stack frame of its own).
inline constexpr uint32_t kCollisionReturnWord = 0x801D88C4u;
// `hit_list`: 8-byte records from here up to the attack entries; `hit_list_end` is the
// next free record.
inline constexpr uint32_t kHitList = 0x801D9240u;
inline constexpr uint32_t kHitListEnd = 0x801D88BCu;
inline constexpr uint32_t kHitRecordSize = 8u;
inline constexpr uint32_t kHitListRoom = 17u;
// `attack_entries`: 32 records of 12 bytes.
using fight_ram::kAttackEntries;
using fight_ram::kAttackEntriesBytes;
using fight_ram::kAttackEntrySize;
// `edge_table`: 16-byte records of one attacker and victim pair, at most eight.
inline constexpr uint32_t kEdgeTable = 0x801D9448u;
inline constexpr uint32_t kEdgeRecordSize = 16u;
inline constexpr uint32_t kEdgeTableRoom = 8u;

// Words of one pass. `hit_last_victim`: the victim of the latest hit that went through;
// its attacks are thrown out for the rest of the pass.
inline constexpr uint32_t kHitLastVictim = 0x801D9F58u;
inline constexpr uint32_t kSpentAttackEntry = 0x801D97A8u;
// `match_trigger_mask`: the pass clears its word (the four match bytes); its byte, set again
// during the pass, blocks projectile contacts.
using move_ram::kMatchTriggerMask;
inline constexpr uint32_t kCollisionPassCounter = 0x801D9F54u;
// `collision_countdown` and its selector; the pass also steps the countdown after them.
inline constexpr uint32_t kCollisionCountdown = 0x801D889Cu;
inline constexpr uint32_t kCollisionSelector = 0x801D889Du;
using fight_ram::kEndSequenceLock;
inline constexpr uint32_t kCollisionSelectorCopy = 0x801D9227u;
// Switch that gives an expiring attack a hit without an outline test.
inline constexpr uint32_t kLessonCue = 0x801D8832u;          // `lesson_cue`: the lesson's success cue runs

// Overlay tables indexed by handler number, four bytes per handler.
inline constexpr uint32_t kBodyShapeTable = 0x801C4B90u;     // `body_shape_table`
inline constexpr uint32_t kGuardAnimTable = 0x801C4C6Cu;     // `guard_anim_table`
inline constexpr uint32_t kAttackFilterTable = 0x801C4C98u;  // `attack_filter_table`
// Address of each character's array of 40-byte `hit_properties` records.
inline constexpr uint32_t kHitPropertiesTable = 0x801C4A5Cu;
// `trade_class_table`: rows of 20 bytes by the attacker's move class, a byte per column;
// nonzero lets the hit stand.
inline constexpr uint32_t kTradeClassTable = 0x801C504Eu;
inline constexpr uint32_t kTradeClassRow = 20u;

// Bytes of the hit-list walk and its gates.
inline constexpr uint32_t kHitSparkByte = 0x801D9F53u;      // cleared before each hit that stands
inline constexpr uint32_t kLessonHitSeen = 0x801D880Eu;     // `lesson_hit_seen`
inline constexpr uint32_t kLessonMoveCode = 0x801D8810u;    // `lesson_move_code`
inline constexpr uint32_t kFlaggedJumpBlock = 0x801DA09Eu;  // also lets a running combo skip the class test

// Words and bytes of one hit, set anew for every hit that reaches the per-hit set-up.
// The record in force for the rest of a hit lives in the scratch word that the hit
// messages call `message_number` (fight_ram).
inline constexpr uint32_t kHitAttackTable = 0x801D9160u;      // `hit_attack_table`: the character's array
inline constexpr uint32_t kHitAttackData = 0x801D9158u;       // `hit_attack_data`: the current record
inline constexpr uint32_t kHitAltAttackData = 0x801D9168u;    // `hit_alt_attack_data`: designated record
inline constexpr uint32_t kHitGuarded = 0x801D9198u;          // `hit_guarded`; one word clears it and the next three
inline constexpr uint32_t kVictimStackCount = 0x801D9199u;     // the victim's new stack count (0 after an overflow)
inline constexpr uint32_t kStackStepCounter = 0x801D919Au;     // stack-step counter; 1 after a freeze transfer
inline constexpr uint32_t kComboDamageScale = 0x801D918Cu;    // `combo_damage_scale`, 1/256
inline constexpr uint32_t kComboHitCount = 0x801D918Eu;       // `combo_hit_count`
inline constexpr uint32_t kCollisionMarkedObject = 0x801D97B0u;  // the victim of a finishing record, else 0
// `guard_record`: 40 bytes in `hit_properties` layout, the record in force of a guarded hit.
inline constexpr uint32_t kGuardRecord = 0x801D9EA0u;
inline constexpr uint32_t kHitPropertiesSize = 40u;
// `grab_marker`: one-shot request that the per-hit set-up consumes.
inline constexpr uint32_t kGrabMarker = 0x801D9234u;

// Bytes and words of the reaction, damage and health steps.
inline constexpr uint32_t kHitReaction = 0x801D97A5u;       // `hit_reaction`: the reaction byte last read
inline constexpr uint32_t kLastHitterSwitch = 0x801DA09Du;  // nonzero: the last hitter is kept up to date
inline constexpr uint32_t kDamageCarry = 0x801D9ECCu;       // the full-rate part of a hit crossing the zone
inline constexpr uint32_t kStunGrowthOff = 0x801DA0A1u;     // nonzero: hits add nothing to `stun_counter`
inline constexpr uint32_t kPendingTune = 0x801D91BAu;       // moved into `fight_music_track` by the survival floor

// Bytes and words of the hit's aftermath.
inline constexpr uint32_t kHitsLanded = 0x801D8858u;         // `hits_landed`: hits on slot 1, then on slot 0
inline constexpr uint32_t kFinishLevel = 0x801D8869u;        // the victim's combo level at a finish
inline constexpr uint32_t kSpawnVariantSwitch = 0x801D9EC9u; // nonzero: spawn variant 68 becomes 255

// Overlay tables of the hit processing.
inline constexpr uint32_t kAltAttackByType = 0x801C59F3u;    // `alt_attack_by_type`: designated record index
inline constexpr uint32_t kGuardClassTable = 0x801C504Au;    // `guard_class_table`: rows of 8 by guard class
inline constexpr uint32_t kGuardLevelTable = 0x801C53D5u;    // `guard_level_table`
inline constexpr uint32_t kStateClassTable = 0x801C4CC4u;    // `state_class_table`: three zero-ended strings
inline constexpr uint32_t kComboScaleTable = 0x801C4EF6u;    // `combo_scale_table`: unsigned halfwords
inline constexpr uint32_t kReactionCancelTable = 0x801C4D4Au; // `reaction_cancel_table`: zero-ended rows of 16
inline constexpr uint32_t kSpawnRecordTable = 0x801C557Eu;    // `spawn_record`: 10 bytes each
inline constexpr uint32_t kSpawnLevelBonus = 0x801C5704u;     // `spawn_level_bonus_table`: 16 bytes
inline constexpr uint32_t kSpawnVariantLists = 0x801C5714u;   // `spawn_variant_pointer_table`: words
inline constexpr uint32_t kHitMarkTable = 0x801C59ACu;        // `hit_mark_table`: rows of 8
inline constexpr uint32_t kHitMarkLevelTable = 0x801C59E4u;   // `hit_mark_level_table`: high nibbles 1-15
inline constexpr uint32_t kSparkFramesFlagged = 0x801B9BB8u;  // `hit_spark_frame_tables`: the flagged 16
inline constexpr uint32_t kSparkFramesStrong = 0x801B9BC8u;   // and the strong 16
inline constexpr uint32_t kQuarterWaveTable = 0x801BA8B8u;    // `quarter_wave_table`: 64 bytes

// Neighbours of the hit processing, by address.
inline constexpr uint32_t kEffectEntryAlloc = 0x801BE638u;      // `effect_entry_alloc`
inline constexpr uint32_t kHitSetLaunchVelocity = 0x801B8F00u;  // `hit_set_launch_velocity`
inline constexpr uint32_t kHitPushSetup = 0x801B912Cu;          // `hit_push_setup`

// `attack_entry` fields.
inline constexpr uint32_t kEntryOwner = 0u;
inline constexpr uint32_t kEntryPartner = 1u;
inline constexpr uint32_t kEntryLifetime = 2u;
inline constexpr uint32_t kEntryQuad = 4u;
inline constexpr uint32_t kLifetimeForever = 240u;

// `fight_object` fields read by the pass (the position words are the fight core's).
using fight_ram::kObjFrameTimer;      // word
using fight_ram::kObjStateCopy;  // byte
using fight_ram::kObjRamp;            // signed halfword
using fight_ram::kObjFlags;           // byte
using fight_ram::kObjTimeScale;                      // unsigned halfword, 256 = normal speed
using fight_ram::kObjRefA;          // byte
using fight_ram::kObjShapeOverride;  // byte
using fight_ram::kObjHeightAboveFloor;      // signed word
using fight_ram::kObjAttackImmunity;  // byte
using fight_ram::kObjVoiceEntry;      // word: the last attack entry made
inline constexpr uint32_t kProjectileHandler = 18u;
// `player_ext` fields.
using fight_ram::kExtGuardRow;  // byte
using fight_ram::kExtBusy;  // halfword
using fight_ram::kExtFilterState;
using fight_ram::kExtLifetimeMirror;  // byte

}  // namespace collision_ram

// `collision_update` and its registered entries; each runs the pass from its address on.
void collision_update(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B6F98
void collision_update_entry_801B7088(uint8_t* rdram, DedaraContext* ctx);   // attack-entry loop head
void collision_update_entry_801B70D8(uint8_t* rdram, DedaraContext* ctx);   // victim loop head
void collision_update_entry_801B7240(uint8_t* rdram, DedaraContext* ctx);   // airborne pre-test
void collision_update_entry_801B726C(uint8_t* rdram, DedaraContext* ctx);   // direction test
void collision_update_entry_801B7378(uint8_t* rdram, DedaraContext* ctx);   // outline set-up
void collision_update_entry_801B738C(uint8_t* rdram, DedaraContext* ctx);   // polygon start
void collision_update_entry_801B73BC(uint8_t* rdram, DedaraContext* ctx);   // polygon edge loop
void collision_update_entry_801B749C(uint8_t* rdram, DedaraContext* ctx);   // next victim
void collision_update_entry_801B74A0(uint8_t* rdram, DedaraContext* ctx);   // victim bound test
void collision_update_entry_801B74A8(uint8_t* rdram, DedaraContext* ctx);   // next attack entry
void collision_update_entry_801B74D0(uint8_t* rdram, DedaraContext* ctx);   // line equations
void collision_update_entry_801B755C(uint8_t* rdram, DedaraContext* ctx);   // attack edge set-up
void collision_update_entry_801B762C(uint8_t* rdram, DedaraContext* ctx);   // record test
void collision_update_entry_801B76D8(uint8_t* rdram, DedaraContext* ctx);   // record the hit
void collision_update_entry_801B7734(uint8_t* rdram, DedaraContext* ctx);   // hit-list walk
void collision_update_entry_801B773C(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7784(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7814(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B781C(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7820(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7840(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7884(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7BA4(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7D2C(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B7FAC(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B81F4(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B83BC(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8664(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B86A4(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8844(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8848(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B88C4(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8924(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8948(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8988(uint8_t* rdram, DedaraContext* ctx);
void collision_update_entry_801B8A30(uint8_t* rdram, DedaraContext* ctx);

// The speed-word routines after the pass, and the handler of a hit that empties health.
void fight_speed_words_halve(uint8_t* rdram, DedaraContext* ctx);  // 0x801B8B3C
void fight_speed_words_set(uint8_t* rdram, DedaraContext* ctx);    // 0x801B8B48
void health_exhausted_handler(uint8_t* rdram, DedaraContext* ctx); // 0x801B8B7C

// The hit's follow-up: the choice of reaction and launch, and the knock-back chain.
void hit_resolve(uint8_t* rdram, DedaraContext* ctx);                      // 0x801B8DE8
void hit_resolve_entry_801B8DEC(uint8_t* rdram, DedaraContext* ctx);       // at already set
void hit_select_reaction(uint8_t* rdram, DedaraContext* ctx);              // 0x801B8E44
void hit_set_launch_velocity(uint8_t* rdram, DedaraContext* ctx);          // 0x801B8F00
void hit_set_fall_gravity(uint8_t* rdram, DedaraContext* ctx);             // 0x801B8F9C
void hit_motion_select(uint8_t* rdram, DedaraContext* ctx);                // 0x801B8FA8
void hit_motion_preset_801B90A4(uint8_t* rdram, DedaraContext* ctx);
void hit_motion_preset_801B90B8(uint8_t* rdram, DedaraContext* ctx);
void hit_motion_preset_801B90CC(uint8_t* rdram, DedaraContext* ctx);
void hit_motion_preset_801B90E0(uint8_t* rdram, DedaraContext* ctx);
void hit_motion_apply_preset(uint8_t* rdram, DedaraContext* ctx);          // 0x801B90EC
void hit_set_knockback(uint8_t* rdram, DedaraContext* ctx);                // 0x801B9108
void hit_set_knockback_entry_801B910C(uint8_t* rdram, DedaraContext* ctx);

// The hit's aftermath, from the push to the striking fighter's hit flags.
void hit_push_setup(uint8_t* rdram, DedaraContext* ctx);                      // 0x801B912C
void hit_attacker_rebound(uint8_t* rdram, DedaraContext* ctx);                // 0x801B9330
void hit_attacker_rebound_entry_801B9334(uint8_t* rdram, DedaraContext* ctx); // t6 already loaded
void object_spawn_from_table(uint8_t* rdram, DedaraContext* ctx);             // 0x801B9404
void hit_spark_spawn(uint8_t* rdram, DedaraContext* ctx);                     // 0x801B9594
void hit_spark_finish(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B9784
void hit_spark_finish_entry_801B9788(uint8_t* rdram, DedaraContext* ctx);
void hit_spark_finish_entry_801B97E4(uint8_t* rdram, DedaraContext* ctx);
void gauge_add_attacker(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B98FC
void gauge_add_victim(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B991C
void gauge_add_victim_loaded(uint8_t* rdram, DedaraContext* ctx);             // 0x801B9920
void func_801B9938(uint8_t* rdram, DedaraContext* ctx);
void hit_record_update(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B9980
void hit_finish_record(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B9A6C
void hit_finish_record_entry_801B9AD0(uint8_t* rdram, DedaraContext* ctx);
void sin_cos_rotate(uint8_t* rdram, DedaraContext* ctx);                      // 0x801BA800

// The steps of the outline test's loops, and the frame-timer helpers.
void collision_next_entry_from_object(uint8_t* rdram, DedaraContext* ctx);  // 0x801B9B04
void collision_next_entry(uint8_t* rdram, DedaraContext* ctx);              // 0x801B9B08
void collision_ratio16_flagged(uint8_t* rdram, DedaraContext* ctx);         // 0x801B9B24
void collision_ratio16(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B9B8C

}  // namespace bmk::translated
