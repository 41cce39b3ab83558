#pragma once
// Named game-RAM addresses of the fight: the fight's working area (fighter extensions,
// object slots, pair geometry, effect list, draw order and the fight globals), the fight
// overlay's tables that the core reads, and the main-code bytes that carry a fight's
// choices in and its results out. Other areas import these names.
#include <cstdint>

#include "translated/arenas/scene_ram.h"
#include "translated/frontend/settings_block.h"

namespace bmk::translated::fight_ram {

// --- The fight's working area, cleared by fight_init --------------------------------------
// The area starts at player 1's `player_ext` record and runs for this many bytes.
inline constexpr uint32_t kFightRamAreaBytes = 28160u;

// `player_ext`: 256 bytes per fighter, 512 bytes below its slot.
inline constexpr uint32_t kPlayerExt = 0x801D32C0u;
inline constexpr uint32_t kPlayerExtStride = 256u;
inline constexpr uint32_t kExtHoldFlag = 132u;      // byte
inline constexpr uint32_t kExtHoldCounter = 133u;   // byte
inline constexpr uint32_t kExtHoldSuspend = 134u;   // byte
inline constexpr uint32_t kExtHoldX = 136u;         // word
inline constexpr uint32_t kExtHoldY = 140u;         // word
inline constexpr uint32_t kExtInputEvents = 155u;   // byte: attack bits and flag of the frame
inline constexpr uint32_t kExtHeldButtons = 156u;   // halfword
inline constexpr uint32_t kFighterCharacterChange = 0x801D3350u;  // per fighter, 71 asks for a reload
inline constexpr uint32_t kFighterStartByte = 0x801D3360u;        // per fighter, written at fight start

// `fight_object`: 40 slots of 256 bytes; slot 0 is player 1, slot 1 player 2.
inline constexpr uint32_t kFightObject = 0x801D34C0u;
inline constexpr uint32_t kFightObjectStride = 256u;
inline constexpr uint32_t kFightObjectCount = 40u;
inline constexpr uint32_t kPlayer1CpuFlag = 0x801D34C3u;  // byte +3 of slot 0
// Fields of a `fight_object` slot.
inline constexpr uint32_t kObjType = 0x00u;         // handler number, 0 = free
inline constexpr uint32_t kObjCpuFlag = 0x03u;
inline constexpr uint32_t kObjX = 0x04u;
inline constexpr uint32_t kObjZ = 0x08u;            // the second horizontal position
inline constexpr uint32_t kObjHeight = 0x0Cu;
inline constexpr uint32_t kObjVelocity = 0x10u;     // vertical velocity
inline constexpr uint32_t kObjByte14 = 0x14u;       // animation frame byte and the bytes after it
inline constexpr uint32_t kObjByte24 = 0x24u;
inline constexpr uint32_t kObjScript = 0x20u;       // animation-script address
inline constexpr uint32_t kObjHalf34 = 0x34u;       // animation number
inline constexpr uint32_t kObjByte3A = 0x3Au;
inline constexpr uint32_t kObjHealth = 0x54u;
inline constexpr uint32_t kObjHalf58 = 0x58u;
inline constexpr uint32_t kObjDepth0 = 0x68u;
inline constexpr uint32_t kObjDepth1 = 0x6Cu;
inline constexpr uint32_t kObjProjected = 0x70u;    // depth: the larger is drawn in front
inline constexpr uint32_t kObjByte8C = 0x8Cu;
inline constexpr uint32_t kObjHitCounter = 0x8Du;   // byte +141
inline constexpr uint32_t kObjScoreFlag = 0x8Fu;    // byte +143: 0 adds full health to the score
inline constexpr uint32_t kObjWord90 = 0x90u;       // word +144
inline constexpr uint32_t kObjByte94 = 0x94u;
inline constexpr uint32_t kObjWord98 = 0x98u;
inline constexpr uint32_t kObjBurstDone = 0xA0u;
inline constexpr uint32_t kObjBurstRaise = 0xA1u;
inline constexpr uint32_t kObjBurstStrength = 0xA2u;
inline constexpr uint32_t kFullHealth = 0x7800u;

// `player_pair_geometry`.
inline constexpr uint32_t kPairDistance = 0x801D5DC4u;        // signed distance
inline constexpr uint32_t kPairSide = 0x801D5DC8u;            // side flag, 0 or 1 (the camera writes it too)
inline constexpr uint32_t kPairDirection = 0x801D5DCCu;       // scaled direction, x then the +8 component
inline constexpr uint32_t kPairDirectionFloats = 0x801D8880u; // `pair_unit_direction`, two floats
inline constexpr uint32_t kPairDirectionCopy = 0x801D5DD8u;  // x component, copied each frame
inline constexpr uint32_t kFightClock = 0x801D5DE0u;         // `fight_clock`: countdown, units, tens

// `effect_entry`: 200 entries of 28 bytes; byte +0 the kind (0 free, 1-16 live).
inline constexpr uint32_t kEffectList = 0x801D5DE8u;
inline constexpr uint32_t kEffectListEnd = 0x801D73C8u;
inline constexpr uint32_t kEffectEntrySize = 28u;

inline constexpr uint32_t kDrawOrderList = 0x801D7400u;      // `draw_order_list`, 40 slot numbers
inline constexpr uint32_t kArenaVariant = 0x801D7450u;       // `arena_variant`
inline constexpr uint32_t kStageByte = 0x801D7452u;          // `stage_byte`: the arena
inline constexpr uint32_t kGlyphList = 0x801D7458u;          // `glyph_list`, 8 bytes per entry
inline constexpr uint32_t kFallingParticle = 0x801D7520u;    // `falling_particle`: 200 records of 12 bytes
inline constexpr uint32_t kFallingParticleCount = 0x801D7E80u;  // `falling_particle_count` (byte)
inline constexpr uint32_t kFallingParticleMax = 200u;
inline constexpr uint32_t kFlashLevel = 0x801D7E88u;         // `flash_level`
inline constexpr uint32_t kFlashMode = 0x801D7E89u;          // the flash's mode byte: the fill colour

// Round flow.
inline constexpr uint32_t kRoundEndMarker = 0x801D87FCu;     // `round_end_marker`, 16-bit
inline constexpr uint32_t kRoundEndWaiting = 0x3972u;        // its value during the round-end phase
inline constexpr uint32_t kFinishFlag = 0x801D8800u;         // `finish_flag`
inline constexpr uint32_t kFinishSlot = 0x801D8801u;         // `finish_slot`
inline constexpr uint32_t kSinkCountdown = 0x801D8802u;      // `sink_countdown`: the finish's sinking count
inline constexpr uint32_t kControlLock = 0x801D8804u;        // `control_lock`
inline constexpr uint32_t kControlLockSecond = 0x801D8805u;  // cleared with `control_lock`
inline constexpr uint32_t kRoundEndByte = 0x801D8806u;       // 8 + the losing fighter, 0 = none
inline constexpr uint32_t kRoundEndCountdown = 0x801D8807u;   // `round_end_countdown`
inline constexpr uint32_t kLessonKind = 0x801D8808u;         // `lesson_kind`
inline constexpr uint32_t kModelAngleReset = 0x801D8834u;    // asks the fighter draw to zero the model form's angles
inline constexpr uint32_t kHitPauseCount = 0x801D883Cu;      // `hit_pause_count`
inline constexpr uint32_t kFightWinnerWord = 0x801D8840u;
inline constexpr uint32_t kMaxCountByPlayer = 0x801D8848u;   // `max_count_by_player`: a word per player
inline constexpr uint32_t kMaxDamagePercentByPlayer = 0x801D8850u;  // `max_damage_percent_by_player`
inline constexpr uint32_t kClockTicks = 0x801D8864u;         // `clock_ticks`: frames in which the clock ran
inline constexpr uint32_t kFightScriptWord = 0x801D8868u;
inline constexpr uint32_t kFinishScriptByte = 0x801D886Bu;  // set with kFightScriptWord's first byte; the round end records it
inline constexpr uint32_t kLastHitter = 0x801D8870u;            // `last_hitter`: 1 or 2, the player who landed the latest hit
inline constexpr uint32_t kLastHitterChangeMark = 0x801D8871u;  // 1 when `last_hitter` changed; then counted up to 64 as the fade of that fighter
inline constexpr uint32_t kCpuLevel = 0x801D8874u;           // `cpu_level`, 1 to 50
inline constexpr uint32_t kCpuLevelBias = 0x801D8876u;       // `cpu_level_bias`, signed
inline constexpr uint32_t kSequenceCount = 0x801D8878u;      // `sequence_count` (halfword)
inline constexpr uint32_t kSequenceSlot = 0x801D887Au;       // `sequence_slot`: slot of the counted fighter (halfword)
inline constexpr uint32_t kCloseupViewTimer = 0x801D887Cu;   // `closeup_view_timer`
inline constexpr uint32_t kCameraOverrideMode = 0x801D887Du;
inline constexpr uint32_t kMoveListScroll = 0x801D8888u;     // halfword, 60 at fight start
inline constexpr uint32_t kMoveListFullView = 0x801D888Eu;   // `move_list_full_view`
inline constexpr uint32_t kMoveListSlide = 0x801D888Fu;      // `move_list_slide`: 52 at fight start
inline constexpr uint32_t kFightEndCountdown = 0x801D8894u;   // `fight_end_countdown`
inline constexpr uint32_t kFightFrameCounter = 0x801D88ACu;  // `fight_frame_counter`

// Buttons: `pad_bits` (player 2's words 4 bytes after player 1's) and `input_history`.
inline constexpr uint32_t kPadBits = 0x801D88D4u;
inline constexpr uint32_t kPadReleased = 8u;                 // newly released field
inline constexpr uint32_t kInputHistory = 0x801D88F8u;       // player 1's ring; player 2's 1024 bytes on
inline constexpr uint32_t kInputHistoryRingBytes = 1024u;
inline constexpr uint32_t kInputHistoryIndex = 0x801D90F8u;

// Scratch and switches of the object pass and the phases.
inline constexpr uint32_t kPairDistanceGate = 0x801D9164u;   // `pair_distance_gate`
inline constexpr uint32_t kParticleShift = 0x801D91A4u;      // sideways shift of the particles
inline constexpr uint32_t kClampSwitch = 0x801D91A8u;        // halfword; its low byte turns the clamp off
inline constexpr uint32_t kDecisionCounter = 0x801D91ACu;
inline constexpr uint32_t kIntroCountdown = 0x801D91B0u;     // `intro_countdown`
inline constexpr uint32_t kClampAlways = 0x801D91B1u;
inline constexpr uint32_t kFightTuneSet = 0x801D91B8u;       // `fight_tune_set`, and a copy 4 bytes on
inline constexpr uint32_t kDrawOrderSwapFlag = 0x801D91CBu;  // `draw_order_swap_flag`
inline constexpr uint32_t kSavedPadWord = 0x801D91CCu;
inline constexpr uint32_t kPassCountdowns = 0x801D91D5u;     // two bytes
inline constexpr uint32_t kFighterPhaseRecords = 0x801D9208u;  // 8 bytes per fighter
inline constexpr uint32_t kAttackPresetFlag = 0x801D9224u;   // `attack_preset_flag`
inline constexpr uint32_t kHumanBonusSlot = 0x801D922Cu;     // `human_bonus_slot`
inline constexpr uint32_t kFightWord9238 = 0x801D9238u;
inline constexpr uint32_t kSpecialStateWord = 0x801D9790u;   // its first byte enables the round-end hold
inline constexpr uint32_t kRoundEndHold = 0x801D979Au;       // halfword
inline constexpr uint32_t kDecisionResult = 0x801D97A0u;     // 2 = draw
inline constexpr uint32_t kBehaviourOption = 0x801D9EC8u;    // copied from the settings block
inline constexpr uint32_t kClampCount = 0x801D9EE0u;
inline constexpr uint32_t kHoldOwner = 0x801D9EF4u;          // `hold_owner`
inline constexpr uint32_t kEffectPassWord = 0x801D9F28u;     // cleared before the effect pass
inline constexpr uint32_t kParticleStop = 0x801D9ED0u;       // stops the falling particles
inline constexpr uint32_t kControlTimer = 0x801D9F4Cu;       // halfword
inline constexpr uint32_t kPairSideSwapped = 0x801D9F5Cu;    // `pair_side_swapped`
inline constexpr uint32_t kRoundSpeedWord = 0x801D9F38u;     // the fighters' speed words of the round
inline constexpr uint32_t kStageFactor = 0x801D9F60u;        // `stage_factor`
inline constexpr uint32_t kInputRing = 0x801D9F78u;          // `input_ring`: write index, saved position
inline constexpr uint32_t kInputRingScroll = 0x801D9F7Au;    // halfword
inline constexpr uint32_t kInputRingNewest = 127u;           // saved position that asks for the newest entry
inline constexpr uint32_t kFightPlayerInfo = 0x801D9FC0u;    // `fight_player_info`, 4 bytes per player
inline constexpr uint32_t kPairMidpoint = 0x801D9FD8u;       // `pair_midpoint`: +4 coordinate, height, +8
inline constexpr uint32_t kFightFrameSp = 0x801D9FF8u;       // `fight_frame_sp`
inline constexpr uint32_t kLessonNumber = 0x801DA008u;      // `lesson_number`: lesson 0-4, 5 = all done
inline constexpr uint32_t kLessonOption = 0x801DA038u;       // `lesson_option`
inline constexpr uint32_t kLessonMenuMode = 0x801DA03Cu;     // `lesson_menu_mode`
inline constexpr uint32_t kP1GameButtons = 0x801DA048u;      // `p1_game_buttons`
inline constexpr uint32_t kOpponentIndex = 0x801DA054u;      // `opponent_index`
inline constexpr uint32_t kCpuVsCpu = 0x801DA058u;           // `cpu_vs_cpu`
inline constexpr uint32_t kFightByteA060 = 0x801DA060u;      // 2 at fight start
inline constexpr uint32_t kFightState = 0x801DA090u;         // `fight_state`: the game type
inline constexpr uint32_t kMatchOptions = 0x801DA091u;       // difficulty row, 0x801DA092, switches

// --- Timers, round end, texts and the input row ------------------------------------------
inline constexpr uint32_t kCameraShakeSequence = 0x801D7454u;  // `camera_shake_sequence`, 0 = none
inline constexpr uint32_t kCameraShakePosition = 0x801D7455u;  // `camera_shake_position`
inline constexpr uint32_t kSceneBrightnessTarget = 0x801D7E8Du;  // `scene_brightness_target`
inline constexpr uint32_t kClockFade = 0x801D5DE4u;          // `clock_fade`, halfword up to 0x2200
inline constexpr uint32_t kKoReactionTimer = 0x801D87FEu;    // `ko_reaction_timer`
inline constexpr uint32_t kLessonDemo = 0x801D880Cu;         // `lesson_demo`
inline constexpr uint32_t kLessonResult = 0x801D880Fu;       // `lesson_result`
inline constexpr uint32_t kLessonStepData = 0x801D881Cu;     // `lesson_step_data`
inline constexpr uint32_t kLessonMsgClock = 0x801D8828u;     // `lesson_msg_clock`
inline constexpr uint32_t kLessonMsg = 0x801D8829u;          // `lesson_msg`
inline constexpr uint32_t kFightByte882F = 0x801D882Fu;      // stops the clock
inline constexpr uint32_t kSuccessCueMark = 0x801D8838u;     // set by the lesson's success cue; stops the clock
inline constexpr uint32_t kHitPausePending = 0x801D883Du;    // `hit_pause_pending`
inline constexpr uint32_t kMessageSideOffset = 0x801D88D0u;  // `message_side_offset`: 0xC000 left, 0 right
inline constexpr uint32_t kMessageCode = 0x801D9151u;        // `message_code` (scratch block)
inline constexpr uint32_t kMessageNumber = 0x801D915Cu;      // `message_number`, halfword
inline constexpr uint32_t kMessageAttributes = 0x801D915Eu;  // `message_attributes`: A, then B
inline constexpr uint32_t kHitMessage = 0x801D9170u;         // `hit_message`: columns of stride 2, left then right
inline constexpr uint32_t kVoiceLockout = 0x801D91B3u;       // `voice_lockout`
inline constexpr uint32_t kMessageVoiceOff = 0x801D91D0u;    // holds the messages' voices back
inline constexpr uint32_t kMessageDrawOff = 0x801D91D4u;     // holds the messages' and banner's drawing back
inline constexpr uint32_t kRoundEndFrames = 0x801D91D8u;     // `round_end_frames`, signed halfword
inline constexpr uint32_t kSpecialStateValue = 0x801D9792u;  // halfword set during special sequences
inline constexpr uint32_t kFightWord9F40 = 0x801D9F40u;      // cleared with the special state
inline constexpr uint32_t kScreenItemX = 0x801D9F64u;        // `screen_item_x`
inline constexpr uint32_t kScreenItemY = 0x801D9F68u;        // `screen_item_y`
inline constexpr uint32_t kFightByte9F70 = 0x801D9F70u;      // cleared by the round-start countdown
inline constexpr uint32_t kInputRingSaved = 0x801D9F79u;     // saved position: 0x80 + entry, or 127
inline constexpr uint32_t kInputRingEntries = 0x801D9F7Cu;   // the 64 code bytes of `input_ring`
inline constexpr uint32_t kInputRingLength = 64u;
inline constexpr uint32_t kGlyphListEnd = 0x801D9FFCu;       // `glyph_list_end`: where the next glyph goes
inline constexpr uint32_t kLessonMatchIndex = 0x801DA010u;   // `lesson_match_index`
inline constexpr uint32_t kNoTimeLimit = 0x801DA097u;        // match option: the clock stands
inline constexpr uint32_t kFloorChainPoint = 0x801D7E90u;  // the first of the `floor_chain_point` records
// Further `player_ext` and `fight_object` fields.
inline constexpr uint32_t kExtShownHealthHold = 144u;        // byte: 68 or more holds the shown health
inline constexpr uint32_t kExtLastDirection = 154u;          // byte: the last direction code seen
inline constexpr uint32_t kExtIdleFrames = 158u;             // byte `input_idle_frames`
inline constexpr uint32_t kExtMirrorCodes = 159u;            // signed byte: negative mirrors command codes
inline constexpr uint32_t kObjShownHealth = 0x56u;           // shown health, follows +84
inline constexpr uint32_t kObjHalf5A = 0x5Au;
inline constexpr uint32_t kObjByteF9 = 0xF9u;                // cleared every frame of the round end
// Fight overlay data.
inline constexpr uint32_t kLetterZoomTable = 0x801AE2B8u;    // `letter_zoom_table`, 23 halfwords
inline constexpr uint32_t kLetterWaveTable = 0x801AE458u;    // `letter_wave_table`, 8 signed bytes
inline constexpr uint32_t kFloorRippleValues = 0x801C45D4u;  // floats: the centre, then the neighbours
inline constexpr uint32_t kMirroredCommandCodes = 0x801C3888u;  // indexed by the command byte
inline constexpr uint32_t kRingCodeSymbols = 0x801C3FDCu;    // `ring_code_symbols`, one string per code
inline constexpr uint32_t kRingCodeWidths = 0x801C401Cu;     // `ring_code_widths`, one byte per code
inline constexpr uint32_t kRingDirectionCodes = 0x801C404Cu; // `ring_direction_codes`, 16 bytes
inline constexpr uint32_t kHitMessageRecords = 0x801C40C0u;  // `hit_message_records`, 12 of 16 bytes
inline constexpr uint32_t kLetterTimingTable = 0x801C4180u;  // `letter_timing_table`
inline constexpr uint32_t kIconRiseTable = 0x801C419Eu;      // `icon_rise_table`, 26 bytes
inline constexpr uint32_t kMessageShakeTable = 0x801C41B0u;  // `message_shake_table`
inline constexpr uint32_t kRoundEndTables = 0x801C4238u;     // `round_end_tables`, arena 6 here
inline constexpr uint32_t kCameraShakeTable = 0x801C59FCu;   // `camera_shake_table`
inline constexpr uint32_t kMoveCommandStrings = 0x801C607Cu; // `move_command_strings`, 16 words

// --- Fight overlay data, loaded with the overlay ------------------------------------------
inline constexpr uint32_t kStageTuneTable = 0x801BAC90u;     // `stage_tune_table`, one word per index
inline constexpr uint32_t kStageFactorTable = 0x801BACD6u;   // `stage_factor_table`, one byte per arena
inline constexpr uint32_t kEffectHandlerTable = 0x801B5B64u; // `effect_handler_table`, 17 words
inline constexpr uint32_t kEffectKinds = 17u;
inline constexpr uint32_t kMinimumDistance = 0x801C2404u;    // float
inline constexpr uint32_t kDirectionScale = 0x801C2408u;     // float
inline constexpr uint32_t kCpuLevelTable = 0x801C4060u;      // `cpu_level_table`, six rows of 16; the overlay's data starts here
inline constexpr uint32_t kObjectTypeHandlers = 0x801C52A4u; // `object_type_handlers`

// --- Main-code data and the settings block read at fight start ---------------------------
using settings::kSettingsMatchKind;  // game type; difficulty, options follow
inline constexpr uint32_t kSettingsLessonOption = 0x80127B33u;
using settings::kSettingsSwitchesA;  // nine bytes read
inline constexpr uint32_t kSettingsCameraRange = 0x80127B40u;
using settings::kSettingsSwitchesB;  // nine bytes read
inline constexpr uint32_t kSettingsBehaviourOption = 0x80127B51u;
using scene_ram::kSceneFightValue;  // copied into the fight's arena byte

// --- Object slots, attack entries, motion, sounds and the random number -------------------
// The spare record directly after slot 39: handed out when slots 2-39 are all in use and
// never visited by the object pass. Nothing else lives there.
inline constexpr uint32_t kObjectSpareRecord = 0x801D5CC0u;
inline constexpr uint32_t kObjectSpareRecordEnd = 0x801D5DC0u;
inline constexpr uint32_t kFirstSpawnedSlot = 2u;
inline constexpr uint32_t kFightRandomState = 0x801D88A8u;   // `fight_random_state`
inline constexpr uint32_t kEndSequenceLock = 0x801D889Eu;    // 140 while the lock command holds; holds voices back
inline constexpr uint32_t kLastDisplacementX = 0x801D9138u;  // the motion step's last x displacement
inline constexpr uint32_t kLastDisplacementZ = 0x801D913Cu;  // and its last z displacement
// `attack_entries`: 32 records of 12 bytes: +0 the owner's slot, +2 nonzero while active.
inline constexpr uint32_t kAttackEntries = 0x801D92C8u;
inline constexpr uint32_t kAttackEntrySize = 12u;
inline constexpr uint32_t kAttackEntriesBytes = 32u * kAttackEntrySize;  // ends at the collision pass's edge table
inline constexpr uint32_t kAttackOwner = 0u;
inline constexpr uint32_t kAttackActive = 2u;
// Fields of a `fight_object` used by the shared helpers.
inline constexpr uint32_t kObjTimeScale = 0x40u;    // u16, 256 = normal
inline constexpr uint32_t kObjRefA = 0x5Cu;         // u8: another object as slot + 1
inline constexpr uint32_t kObjRefB = 0x5Eu;         // u8: another object as slot + 1
inline constexpr uint32_t kObjRefState = 0x5Fu;     // u8: 10 once the object it names is gone
inline constexpr uint32_t kObjVelocityX = 0x7Cu;    // s16
inline constexpr uint32_t kObjMoveOnce = 0x7Eu;     // u16 one-shot motion scale, cleared when applied
inline constexpr uint32_t kObjVelocityZ = 0x80u;    // s16
inline constexpr uint32_t kObjGlide = 0x84u;        // u16 decaying motion scale
inline constexpr uint32_t kObjGlideDecay = 0x86u;   // u16 decay of the glide per frame
inline constexpr uint32_t kObjRefState2 = 0x88u;    // u8: cleared once the object it names is gone
inline constexpr uint32_t kObjFade = 0x97u;         // u8 fade counter
inline constexpr uint32_t kObjVoiceEntry = 0xACu;   // u8 entry of the voice table, 0 = none
inline constexpr uint32_t kObjFadeStep = 0xD4u;     // u8 added to the fade counter each frame
// Fight overlay data.
inline constexpr uint32_t kVoiceTable = 0x801B26B0u;         // `voice_table`: 22 pairs (lockout frames, voice)
inline constexpr uint32_t kSoundGroupLists = 0x801C4BE8u;    // `sound_group_lists`: one group list per index

}  // namespace bmk::translated::fight_ram
