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
inline constexpr uint32_t kExtWindowKind = 0u;          // u8 attack-window kind: the mask of the command that opened it (1, 64,
                                                        // 128, 192); the upkeep step reads it signed: 1 waits on the repeat
                                                        // flag, other kinds on the flags +44
inline constexpr uint32_t kExtWindowValue = 1u;         // u8 attack-window value (op2 of the opening command); the status kind
                                                        // +168 takes it when the move window opens
inline constexpr uint32_t kExtWindowLength = 2u;       // s8 attack-window length in frames, counted down by fighter control
inline constexpr uint32_t kExtGauge = 5u;               // u8 gauge 0 to 192 (0xC0 full, set by the control root and the lesson
                                                        // start), shown by the gauge bars; hits and script commands add to it
                                                        // (capped), +40 drains it; from 96 on the fighter's spawns run
inline constexpr uint32_t kExtDashAlways = 11u;        // u8 countdown; nonzero lets the double-tap dash test run
inline constexpr uint32_t kExtGuardRow = 12u;           // u8 row of the guard animation in the handler's guard list, copied
                                                        // from the animation entry
inline constexpr uint32_t kExtLowJumpEnable = 13u;     // u8 countdown, 20 after the fighter's own hit lands; enables the
                                                       // opponent-low jump
inline constexpr uint32_t kExtBusy = 14u;           // halfword: nonzero while the fighter is committed to an action
inline constexpr uint32_t kExtFilterState = 16u;       // u8 filter state: 1-based row of `attack_filter_table`, 0 = none; +17
                                                       // the alternative record index, the halfword cleared whole
inline constexpr uint32_t kExtAltRecord = 17u;          // u8 alternative attack record: with the filter state +16 nonzero a hit
                                                        // switches to this `hit_attack_table` row
inline constexpr uint32_t kExtComboOpenerCopy = 18u;   // u8, with the combo opener value at +19; the gauge that move condition
                                                       // 238 spends; the halfword is cleared on the opponent by the resets
inline constexpr uint32_t kExtComboOpener = 19u;        // u8 combo opener value (attack record +39 >> 4), stored with +18 while
                                                        // it is 0; cleared at a combo start
inline constexpr uint32_t kExtGuardCountdown = 20u;    // u8 countdown, 30 after the fighter guards a hit (0 after a counter);
                                                       // while it runs, the fighter's own hits do a quarter of the base damage
inline constexpr uint32_t kExtReturnCursor = 24u;       // u32 return cursor of the script call command, read back by the return
                                                        // command
inline constexpr uint32_t kExtMoveParam = 30u;          // u8 `match_move_param` of the started move (the pending +31 on a
                                                        // retry); overrides an unguarded hit's pause value, and the gauge-add
                                                        // command needs it at op3 or more
inline constexpr uint32_t kExtPendingMoveParam = 31u;   // u8 `match_move_param` of the pending move, moved to +30 when the
                                                        // retry starts it
inline constexpr uint32_t kExtLatch = 32u;              // u8 latch: 1 from a latch-only move sequence (M = 255), then a zero-
                                                        // health victim gets no slow-down; the fixed-damage command writes
                                                        // 0xFF01 over it and +33 as a halfword
inline constexpr uint32_t kExtHealthMinBlock = 33u;    // u8 nonzero fails move condition 240 (health at least a minimum)
inline constexpr uint32_t kExtConditionByte = 35u;     // u8 compared with the two operands of move condition 241
inline constexpr uint32_t kExtSparkSpeed = 36u;        // u8 x 256: speed of the fighter's hit sparks, 0 = the attack's own
inline constexpr uint32_t kExtHeightCode = 37u;        // u8 height offset code of the fighter's hit sparks, 0 = the attack's
                                                       // own
inline constexpr uint32_t kExtSparkFrame = 38u;        // u8 bits 0-2 the hit spark's frame, bits 5-7 a camera shake, 0 = the
                                                       // attack's own; +39 the spark's size, written with it as a halfword
inline constexpr uint32_t kExtSparkSize = 39u;          // u8 x 256: size of the fighter's hit sparks; the grade command sets it
                                                        // from the action counter +187
inline constexpr uint32_t kExtGaugeDrain = 40u;        // u8 countdown paced to every 4th frame that drains the gauge +5; +41 is
                                                       // cleared with it; while it runs a guarded hit's gauge gain goes to
                                                       // the victim
inline constexpr uint32_t kExtCountingCountdown = 42u; // u8 countdown, 4 on the counting fighter of the damage percentage;
                                                       // while the attacker's runs, an unguarded hit picks its reaction first
inline constexpr uint32_t kExtStatusParam = 44u;       // u8 status parameter, a countdown; cleared with +45 as a halfword
inline constexpr uint32_t kExtStatusKindCopy = 45u;    // u8 copy of the status kind, compared with the fighter's +168
inline constexpr uint32_t kExtPendingScript = 48u;      // u32 pending script address, bit 0 the button it waits for (0: 0x100,
                                                        // 1: 0x200); cleared by command 12
inline constexpr uint32_t kExtDamageBias = 52u;         // s8 damage bias, added to the combo hit count to index the damage
                                                        // scale; a script command lowers it; cleared at a combo start
inline constexpr uint32_t kExtLinkValue = 56u;          // u8 link value written on the opponent by the link commands: row of
                                                        // `linked_guard_table` for a walk-locked guard; 0 on a bound opponent
inline constexpr uint32_t kExtLinkCountdown = 57u;  // byte: link countdown written on the opponent by the link commands
inline constexpr uint32_t kExtLinkTail = 58u;            // u8 after the link countdown, cleared on the opponent by the link commands
inline constexpr uint32_t kExtWindowLock = 59u;         // s8 window lock: negative passes the attack-window commands and gates
                                                        // the second deferred jump and script chaining; a matched move's action
                                                        // code, which a hit takes as its counter-window frames
inline constexpr uint32_t kExtWait = 60u;              // u16: a waiting script command holds while it is nonzero
inline constexpr uint32_t kExtNextScript = 64u;         // u32 next script: target of the second deferred jump, chained by the
                                                        // script link step; cleared when a script starts
inline constexpr uint32_t kExtWalkLock = 68u;           // u8 walk lock: nonzero gives the walk mode instead of the flags until
                                                        // left/right is pressed anew, and sends a linked fighter to the guard
                                                        // step
inline constexpr uint32_t kExtLinkFlag = 69u;           // u8 link flag: 0xFF on the opponent from the link command's mark mode,
                                                        // 0 on a bound opponent; nonzero keeps the linked guard from the walk
                                                        // lock
inline constexpr uint32_t kExtGuardLevel = 72u;         // u8 guard level of the struck fighter: with the attack's flags it
                                                        // picks the guarded hit's byte from `guard_level_table`; the guard
                                                        // start clears the halfword
inline constexpr uint32_t kExtStatusRequest = 74u;     // u8 status kind requested on the opponent (the halfword cleared whole)
inline constexpr uint32_t kExtReachEntry = 76u;        // u8 reach-table index 0 to 3, and the first byte of a timer pair
inline constexpr uint32_t kExtLifetimeMirror = 80u;     // u8 lifetime of the fighter's own current attack entry, cleared at
                                                        // each collision pass and set in its walk; nonzero makes the reach test
                                                        // use entry 0 and flips the swing push
inline constexpr uint32_t kExtActionFlags = 84u;       // u8 action flags: the once-only mask
inline constexpr uint32_t kExtLockState = 87u;         // u8 199 on the opponent of the lock command; 0 to 5 let a hit through
inline constexpr uint32_t kExtDamageLog = 88u;         // u16 `damage_log`: grows by the damage taken, drains by 20 a frame
inline constexpr uint32_t kExtDamageLogCountdown = 90u;  // u16 countdown, raised to 500 while `damage_log` is 10000 or more
inline constexpr uint32_t kExtMatchupWord = 92u;       // u32 set by the round set-up from whether the two characters differ
inline constexpr uint32_t kExtLinkCleared = 96u;       // s8 link byte, cleared on a bound opponent and by every run of the link
                                                       // command; the computer opponent reads the other fighter's
inline constexpr uint32_t kExtNearGate = 98u;           // u8 nonzero on the opponent fails the near condition with its value
inline constexpr uint32_t kExtPlaced = 99u;            // u8 58 after a place-at-distance command; from 4 on a cycle counter
                                                       // that wraps at 64; while it is nonzero the arena clamp widens the
                                                       // bounds
inline constexpr uint32_t kExtFreeMovement = 104u;      // u8 free-movement mode: nonzero skips the walk and follows the pair
                                                        // direction when far; 1 also damps the vertical velocity
inline constexpr uint32_t kExtOptionMark = 112u;        // u8 4, written by the control root while the first match-option switch
                                                        // is on
inline constexpr uint32_t kExtTurnCount = 115u;        // u8 counted up on the opponent in each frame of handler 6's second
                                                       // check
inline constexpr uint32_t kExtFreezeHold = 116u;       // u16 counter-window timer, counted down in steps of 256
inline constexpr uint32_t kExtSecondMatchupWord = 120u;  // u32 set with kExtMatchupWord when the two characters differ
inline constexpr uint32_t kExtFloorFrames = 124u;       // u16 frames the fighter has stayed near the floor, counted by the
                                                        // opposing computer player; the word is cleared at a state change and
                                                        // when a script starts
inline constexpr uint32_t kExtGuardedStrike = 126u;     // u8 the fighter's handler number after it strikes a guard; 0xFF (busy)
                                                        // or 0 at a state change; positive on the victim skips the state-group
                                                        // rule
inline constexpr uint32_t kExtLaunched = 127u;          // u8 30 on the opponent the launch command throws; nonzero: the
                                                        // opponent reset does nothing, a release goes straight to the release
                                                        // reaction, and a hit finds the fighter reeling
inline constexpr uint32_t kExtStateNumber = 128u;       // u8 the fighter's state number, written by `fighter_set_state`
inline constexpr uint32_t kExtGaugeCopy = 129u;         // u8 copy of the gauge +18 taken when the move match starts; the start
                                                        // arbitration can put it back
inline constexpr uint32_t kExtHoldFlag = 132u;      // byte: nonzero holds the fighter at its spot; it can be neither placed nor
                                                    // pulled, its own sound-group command plays nothing, and it is drawn as
                                                    // scene nodes (the model form), without a tracked sprite
inline constexpr uint32_t kExtHoldCounter = 133u;   // byte; the lessons set it on a wrong move
inline constexpr uint32_t kExtHoldSuspend = 134u;   // byte; the lesson's success cue sets it, and while it is nonzero the
                                                    // fighter draw rolls the model form
inline constexpr uint32_t kExtNoLaunch = 135u;          // u8 nonzero refuses the fighter's launch-object command (no object is
                                                        // made)
inline constexpr uint32_t kExtHoldX = 136u;         // word
inline constexpr uint32_t kExtHoldY = 140u;         // word
inline constexpr uint32_t kExtChangeCounter = 144u;    // u8 the control root's change counter: 0 idle, 1 started, counted up to
                                                       // 80; from 68 on it also holds the shown health; the fighter draw reads
                                                       // it as the fade level (64 and more: not drawn)
inline constexpr uint32_t kExtChangeBlock = 147u;      // u8 nonzero on the opponent: the knock-out check starts no change
                                                       // counter, and handler 6's second check ends
inline constexpr uint32_t kExtStateHint = 148u;         // u8 `match_state_hint` of the started or pending move, read by
                                                        // `fighter_set_state`; a state change with the fight flags on moves it
                                                        // to +149 as a halfword
inline constexpr uint32_t kExtLastStateHint = 149u;     // u8 the state hint moved from +148 by a state change with the fight
                                                        // flags on; player 1's nonzero makes the lesson move code 250
inline constexpr uint32_t kExtActionCopy = 151u;       // u8 copy of the action counter, handed to the opponent's +187
inline constexpr uint32_t kExtDirectionRefresh = 152u;  // u8 countdown, 200 at a jump start; while it runs the direction pair
                                                        // follows the pair geometry
inline constexpr uint32_t kExtPendingTrigger = 153u;    // u8 trigger bits of the pending move, put back into +155 when it is
                                                        // retried
inline constexpr uint32_t kExtInputEvents = 155u;   // byte: attack bits and flag of the frame
inline constexpr uint32_t kExtHeldButtons = 156u;   // halfword
inline constexpr uint32_t kExtSideStep = 160u;          // u8 side-step enable: nonzero turns the walk sideways when far and the
                                                        // held bits 0-2 are all set
inline constexpr uint32_t kExtStateCopy = 162u;         // u8 copy of the state number, kept while `jump_start_mark` has bit 7
                                                        // and in state 11; player 1's is the lesson move code outside the
                                                        // lessons
inline constexpr uint32_t kExtHealthReference = 164u;   // u16 health reference for the damage percentage: the victim's health
                                                        // at the first two hits of a combo
inline constexpr uint32_t kExtEffectCounterMark = 166u;  // u8 69 once the fighter has lowered the opponent's effect counter;
                                                         // its spawned objects then take side byte 0 instead of the match
                                                         // option
inline constexpr uint32_t kExtReactionTimer = 168u;    // u16 7680 from every reaction, drained each frame by the time scale;
                                                       // tested by the move conditions
inline constexpr uint32_t kFighterCharacterChange = 0x801D3350u;  // per fighter, 71 asks for a reload
inline constexpr uint32_t kFighterStartByte = 0x801D3360u;        // per fighter, written at fight start

// `fight_object`: 40 slots of 256 bytes; slot 0 is player 1, slot 1 player 2.
inline constexpr uint32_t kFightObject = 0x801D34C0u;
inline constexpr uint32_t kFightObjectStride = 256u;
inline constexpr uint32_t kFightObjectCount = 40u;
inline constexpr uint32_t kPlayer1CpuFlag = 0x801D34C3u;  // byte +3 of slot 0
// Fields of a `fight_object` record, declared here once for every area. Fields common
// to every object first, then the fighters' (slots 0 and 1), then the ones spawned
// objects share by convention, then the fields that particular kinds of object use in
// their own way (one offset can name a different field in each kind).
inline constexpr uint32_t kObjHandler = 0u;             // u8 handler number, 0 = free slot; a fighter's character
inline constexpr uint32_t kObjX = 4u;                   // i32 position x, the first ground axis
inline constexpr uint32_t kObjZ = 8u;                   // i32 position z, the second ground axis
inline constexpr uint32_t kObjHeight = 12u;             // i32 height, positive upwards
inline constexpr uint32_t kObjVerticalVelocity = 16u;   // i32, positive while rising
inline constexpr uint32_t kObjFrame = 20u;              // u8 animation frame shown, and the bytes after it
inline constexpr uint32_t kObjFrameTimer = 24u;         // i32 frame timer of the animation script
inline constexpr uint32_t kObjAnimEntryByte = 28u;      // u8 byte +4 of the animation's table entry
inline constexpr uint32_t kObjScript = 32u;             // u32 animation-script address, 0 = ended
inline constexpr uint32_t kObjFacing = 36u;             // s8 facing: +2 or -2
inline constexpr uint32_t kObjFlags = 44u;              // u8 flags, from the animation's table entry
inline constexpr uint32_t kObjSecondFlags = 45u;        // u8 second flag byte, cleared by `anim_start`
inline constexpr uint32_t kObjAnimNumber = 52u;         // u16 animation number
inline constexpr uint32_t kObjGravity = 60u;            // s16 taken off the vertical velocity each frame
inline constexpr uint32_t kObjTimeScale = 64u;          // u16, 256 = normal
inline constexpr uint32_t kObjAnimSpeed = 66u;          // s16, 256 = normal
inline constexpr uint32_t kObjTimeScaleBase = 76u;      // u16 base value of the time scale
inline constexpr uint32_t kObjAnimSpeedBase = 78u;      // u16 base value of the animation speed
inline constexpr uint32_t kObjScale = 88u;              // s16 scale of the picture, 4096 = normal
inline constexpr uint32_t kObjSecondScale = 90u;        // s16 second scale of the picture
inline constexpr uint32_t kObjScreenX = 104u;           // i32 horizontal screen position, 16.16 pixels
inline constexpr uint32_t kObjScreenY = 108u;           // i32 vertical screen position, written with it
inline constexpr uint32_t kObjDepth = 112u;             // i32 depth in the scene: the larger is drawn in front
inline constexpr uint32_t kObjVelocityX = 124u;         // s16
inline constexpr uint32_t kObjOneShotScale = 126u;      // u16 one-shot motion scale, cleared when applied
inline constexpr uint32_t kObjVelocityZ = 128u;         // s16
inline constexpr uint32_t kObjVelocityZTail = 130u;      // u16 after the velocity z, cleared with it
inline constexpr uint32_t kObjDecayScale = 132u;        // u16 decaying motion scale
inline constexpr uint32_t kObjDecayStep = 134u;         // u16 decay of the motion scale per frame
inline constexpr uint32_t kObjTypeByte = 140u;          // u8 copied to what an object spawns; bit 0x80 transformed
inline constexpr uint32_t kObjColour = 142u;            // u8 colour byte handed to effect bursts
inline constexpr uint32_t kObjHeightAboveFloor = 152u;  // i32, 0 = standing on the floor
// Fields of the fighters.
inline constexpr uint32_t kObjCpuFlag = 3u;             // u8 0 = human player, else the computer
inline constexpr uint32_t kObjDeferredTag = 22u;        // u8 animation tag of the first deferred jump
inline constexpr uint32_t kObjSecondDeferredTag = 23u;  // u8 and of the second
inline constexpr uint32_t kObjStateByte = 29u;          // u8 state byte tested by move condition 227; takes +30, the state
                                                        // copy, when the fighter strikes
inline constexpr uint32_t kObjStateCopy = 30u;          // u8 copy of the state number: tested by the attack filter lists,
                                                        // handed to +29 when the fighter strikes; cleared on the opponent by an
                                                        // entry with a nonzero byte +7
inline constexpr uint32_t kObjLinkedOffFloor = 39u;     // u8 1 when the fighter was linked by an object off the floor (the
                                                        // linker's +152 nonzero)
inline constexpr uint32_t kObjRamp = 40u;               // s16 value ramped by the arc commands
inline constexpr uint32_t kObjRampStep = 42u;           // s16 its step per frame
inline constexpr uint32_t kObjRecoveryFlags = 46u;    // u16 bit 0 landing recovery asked for, bit 1 steers the link test and
                                                      // the dash
inline constexpr uint32_t kObjWalkCycle = 56u;          // s16 walk-cycle phase of the fighter step; the word with the stop
                                                        // countdown +58 is cleared whole
inline constexpr uint32_t kObjWalkPhase = 72u;          // u16 walk phase of the walk command, 0 to 0x3FFF: the cycle index is
                                                        // phase >> 8 (the wedge keeps its parameter here)
inline constexpr uint32_t kObjReachLast = 68u;          // u8 fighter reached last by the reach test
inline constexpr uint32_t kObjReachCountdown = 69u;     // u8 its re-reach countdown
inline constexpr uint32_t kObjJumpBlock = 70u;        // u8 countdown; nonzero blocks the jump
inline constexpr uint32_t kObjWaitByte = 71u;         // u8 countdown; command 0 waits while it is nonzero
inline constexpr uint32_t kObjStatusLevel = 80u;        // u16 63 while a status holds; the fighter step reads it as the press-
                                                        // accept mask, attack buttons whose press records may start at once
inline constexpr uint32_t kObjSecondStatusLevel = 82u;  // u16 the same for release records; the word from +80 is cleared whole
inline constexpr uint32_t kObjHealth = 84u;             // u16 full = kFullHealth, 0 = knocked out
inline constexpr uint32_t kObjLinkCode = 93u;           // u8 link code of a linked fighter (the link command's operand AND 15):
                                                        // picks its guard-animation pair; the computer opponent records it,
                                                        // with 0x10, as the action
inline constexpr uint32_t kObjHoldCondition = 96u;    // s16 hold condition set by the animation script; the word from it is
                                                      // cleared whole
inline constexpr uint32_t kObjDirectionX = 116u;        // i32 direction pair, x
inline constexpr uint32_t kObjDirectionZ = 120u;        // i32 and z
inline constexpr uint32_t kObjMoveByte = 141u;          // u8 per-move byte: the hits of the move
inline constexpr uint32_t kObjLastBar = 143u;           // u8 `last_bar`: nonzero on the second, last health bar
inline constexpr uint32_t kObjStunCounter = 144u;       // u8 `stun_counter`; the word from it is cleared whole
inline constexpr uint32_t kObjStunValue = 146u;         // u16 `stun_value`
inline constexpr uint32_t kObjFighterFlags = 149u;      // u8 bit 0x10 draws the fighter through the shared fade counter and
                                                        // lets handler 6 revert, bit 0x02 caught; cleared by a hit that is not
                                                        // guarded
inline constexpr uint32_t kObjOrbitGrow = 150u;         // u8 nonzero: the object's orbiting effects grow; cleared by every reaction
inline constexpr uint32_t kObjStatusKind = 168u;        // u8 status kind, 0 = none
inline constexpr uint32_t kObjStatusCompanion = 169u;   // u8 its companion byte: the move match keeps the pending move here
inline constexpr uint32_t kObjMoveGroup = 170u;        // u8 group of the current move: equal nonzero groups clash
inline constexpr uint32_t kObjVoiceEntry = 172u;        // u8 entry of the voice table, 0 = none; the round start writes the low
                                                        // 5 bits of the start entry's z word here. The attack commands and the
                                                        // collision pass keep a word here instead: the address of the last
                                                        // `attack_entry` the object made, 0 = none
inline constexpr uint32_t kObjDeferredJump = 176u;      // u32 target of the first deferred jump, 0 = none
inline constexpr uint32_t kObjComboAllowance = 185u;    // u8 combo countdown: further hits a combo allows
inline constexpr uint32_t kObjActionCount = 187u;       // u8 action counter
inline constexpr uint32_t kObjSavedHandler = 188u;      // u8 handler number saved while transformed; the word is cleared whole
inline constexpr uint32_t kObjSavedTypeByte = 189u;     // u8 the type byte +140 saved while transformed
inline constexpr uint32_t kObjTypeParam = 191u;         // u8 type parameter of a transform; the state step restarts the fighter
                                                        // in the state it names, 0 = none
inline constexpr uint32_t kObjAttackImmunity = 164u;   // u8 countdown; nonzero exempts the attacker's hit from the trade rule
inline constexpr uint32_t kObjPushGateCountdown = 165u;  // u8 counted down by 2, so bit 0 stays: set, the push has no vertical
                                                         // gate; 224 from the zero-health reaction
inline constexpr uint32_t kObjRepeatFlag = 166u;        // u8 flag of the repeat commands; cleared every frame before the motion
inline constexpr uint32_t kObjBodyClass = 192u;     // u8 class column used when the attack crossed the body
inline constexpr uint32_t kObjRingIndex = 212u;         // u8 the computer opponent's ring index, 0 to 127; the word from it is
                                                        // cleared whole at a contact
inline constexpr uint32_t kObjPendingCategory = 214u;   // u8 pending reaction category of the computer opponent (the CPU notice
                                                        // group); the halfword with the delay is cleared whole
inline constexpr uint32_t kObjPendingDelay = 215u;      // u8 its delay (the CPU notice value)
inline constexpr uint32_t kObjReactionLockout = 216u;   // u8 frames during which no reaction rule of the computer opponent
                                                        // fires
inline constexpr uint32_t kObjLowHealthSound = 219u;    // u8 1 once the low-health sound is given
inline constexpr uint32_t kObjMoveGate = 220u;          // u8 move condition 226 fails at 3, and with its second operand at 2;
                                                        // the halfword is cleared by the release
inline constexpr uint32_t kObjNoStunCountdown = 221u;  // u8 countdown; nonzero makes a hit write 0 as `stun_value`
inline constexpr uint32_t kObjWallMark = 222u;        // u8 countdown
inline constexpr uint32_t kObjHalfDamage = 223u;       // u8 nonzero halves the damage
inline constexpr uint32_t kObjContactCountdown = 225u;  // u8 countdown, 200 at a contact
inline constexpr uint32_t kObjKnockoutVoiceDue = 228u;  // u8 knock-out voice due, 1 at zero health on the last bar; in a
                                                        // struggle the press count (0 fast mashing, 85 or more ends it)
inline constexpr uint32_t kObjEffectCounter = 243u;     // u8 counted-effect counter, at most 6
inline constexpr uint32_t kObjGuardPass = 244u;        // u8 countdown; nonzero lets the ordinary guard test pass at once
inline constexpr uint32_t kObjRestartFrame = 246u;      // u16 low half of `fight_frame_counter` at the last state restart
inline constexpr uint32_t kObjEndSequenceMark = 247u;   // u8 cleared on the opponent when an end sequence starts
inline constexpr uint32_t kObjGuardCountdown = 248u;    // u8 countdown: 5 at a guard, 40 in the finishing sequence
inline constexpr uint32_t kObjDamageThreshold = 250u;   // s16 `damage_threshold`: start of the reduced zones
inline constexpr uint32_t kObjComboWord = 252u;         // u32 cleared below the second hit of a combo
inline constexpr uint32_t kObjReleaseFlags = 255u;      // u8 its low part takes a started move's release flag; 240 after the
                                                        // fourth hit of a combo
inline constexpr uint32_t kObjPressedSince = 98u;       // u16 fighters: newly pressed buttons gathered since the move condition
                                                        // was set
inline constexpr uint32_t kObjNoWallPush = 99u;         // u8 nonzero on either fighter disables the wall push-out
inline constexpr uint32_t kObjConditionScript = 100u;   // u32 condition script: the script run when the hold condition +96 is
                                                        // met
inline constexpr uint32_t kObjGuardColumn = 137u;       // u8 column of the guard table for the fighter as victim; byte +7 of
                                                        // the entry `anim_start_by_type` starts
inline constexpr uint32_t kObjShapeOverride = 139u;     // u8 body-shape override: nonzero selects outline variant (value - 1);
                                                        // cleared with +138 as a halfword
inline constexpr uint32_t kObjStruggle = 145u;          // u8 struggle byte: nonzero makes button presses count towards the
                                                        // recovery (+146 ends at 70), lets a hit write 0 as `stun_value` and
                                                        // turns the fighter at a wall mark; 1 from the reaction pick, 0 after a
                                                        // hit
inline constexpr uint32_t kObjGroundedCounter = 158u;   // u16 grounded counter: 20 on every grounded frame, counted down; the
                                                        // landing actions run only once it has run down to 0 in the air
inline constexpr uint32_t kObjCharacterCode = 167u;     // u8 set by the round set-up: byte +1 of the player's
                                                        // `fight_player_info` in the high nibble, the character's low 4 bits in
                                                        // the low one
inline constexpr uint32_t kObjPendingExtra = 171u;      // u8 extra byte of the pending move (with +169 and +254), retried by
                                                        // the move step
inline constexpr uint32_t kObjStateEntryByte = 184u;    // u8 byte 7 of the current state's animation entry, set by
                                                        // `fighter_set_state`; the attack commands copy it to +138 for the
                                                        // collision pass
inline constexpr uint32_t kObjGuardMode = 186u;         // u8 guard mode: 153 swallows projectiles and fills the gauge; any
                                                        // other nonzero mode stacks marked attacks with an effect per step;
                                                        // cleared by a state start
inline constexpr uint32_t kObjRampFrames = 194u;        // u8 frames left of the ramp: +42 is added to +40 each frame while it
                                                        // counts; at its end a value within the snap range becomes 0
inline constexpr uint32_t kObjStateAge = 195u;          // u8 frames since the state's stamp +246, low 8 bits; written by the
                                                        // collision pass on the attacker
inline constexpr uint32_t kObjSpawnCountdown = 196u;    // u8 fighters: spawn countdown, frames left; the first of the four
                                                        // hit-mark bytes +196 to +199
inline constexpr uint32_t kObjSpawnCadence = 197u;      // u8 spawn cadence: high nibble counts up by 1 a frame while +196 runs,
                                                        // an object is spawned when it reaches the low nibble (the period);
                                                        // from a hit mark's row
inline constexpr uint32_t kObjSpawnHeight = 198u;       // u8 height of the hit mark above the fighter, x 256: where the spawned
                                                        // objects start; from the striker's height or the attack's height code
inline constexpr uint32_t kObjSpawnColour = 199u;       // u8 hit mark's colour byte: row byte 2 x 32 + the level; its low 5
                                                        // bits are the colour +142 of the spawned objects
inline constexpr uint32_t kObjStandOffTarget = 200u;    // u32 stand-off target beside the opponent from the row +206, in half
                                                        // +200 or half +202 by the side; cleared with the row
inline constexpr uint32_t kObjReflectFactor = 204u;     // u8 reflect factor in 64ths, 0 = no reflection: projectile hits are
                                                        // sent back scaled by it; cleared by a hit it cannot reflect
inline constexpr uint32_t kObjStandOffRow = 206u;       // s8 fighters: stand-off row, 0 = none; negative (128 from a contact)
                                                        // clears it and its target +200; owner-linked objects end while their
                                                        // owner's is 0
inline constexpr uint32_t kObjPushRadiusOverride = 229u;  // s8 push radius override, 0 = the table's; its magnitude is used
                                                          // while the other fighter is on its facing side; cleared by the
                                                          // knock-out check
inline constexpr uint32_t kObjMaxCount = 231u;          // u8 count maximum: the highest hit count of the fighter's combos, kept
                                                        // with `max_count_by_player`
inline constexpr uint32_t kObjOverflowSwitch = 245u;    // u8 overflow switch of the stacked attacks, 0 or 255: 255 lets the
                                                        // stack past the limit through once; cleared by a stack step
inline constexpr uint32_t kObjAfterimageCountdown = 249u;  // u8 afterimage countdown: an afterimage is spawned on every fourth
                                                           // frame while it runs
inline constexpr uint32_t kObjComboFlags = 253u;        // u8 combo flags of the attacking fighter: bit 0 a high launch, the low
                                                        // 4 bits the hit record's; cleared when a combo opens; the hit-count
                                                        // report copies it
inline constexpr uint32_t kObjPendingRelease = 254u;    // u8 release flag of the pending move (with +169 and +171), retried by
                                                        // the move step
// Fields spawned objects share.
inline constexpr uint32_t kObjDrawAfterSlot = 33u;      // u8 before the first frame, the second byte of the word +32: the slot
                                                        // the object is drawn right after (a hit spark: 1 when the attacker is
                                                        // not slot 0)
inline constexpr uint32_t kObjGravityTail = 62u;        // u16 after the gravity +60, written with it as a word (the placement
                                                        // leaves 96 here)
inline constexpr uint32_t kObjOwner = 84u;              // u8 slot (or player 0/1) of the object that made it
inline constexpr uint32_t kObjSpawnerHandler = 85u;     // u8 the spawner's handler number; the drawing reads it as the object's
                                                        // character, compared with its side's chosen character + 1
// The reference bytes +92, +94, +95 and +136 are those of every record, the fighters' too.
inline constexpr uint32_t kObjRefA = 92u;               // u8 another object as slot + 1, 0 = none; a linked fighter: the
                                                        // fighter that linked it, +93 the link code, and +94 the linker again;
                                                        // the byte is cleared on a victim whose attack entry has run out
inline constexpr uint32_t kObjRefB = 94u;               // u8 another object as slot + 1, 0 = none
inline constexpr uint32_t kObjRefState = 95u;           // u8 10 once the object it names is gone; a linked fighter: the link's
                                                        // time code, counted down, the link ending at 1
inline constexpr uint32_t kObjProjectileType = 97u;     // u8 20, 21, 22 hovering
inline constexpr uint32_t kObjReactionType = 99u;       // u8 projectile reaction type
inline constexpr uint32_t kObjRefState2 = 136u;         // u8 cleared once the object it names is gone; a fighter keeps here the
                                                        // guard byte it took last from the guard pair
inline constexpr uint32_t kObjMoveClass = 138u;         // u8 class of the current move: row (attacker) or column (victim) of
                                                        // the trade-class table, 0 = no hit; `anim_start` writes the halfword
                                                        // with +139 as entry byte +7 x 256
inline constexpr uint32_t kObjFade = 151u;              // u8 fade counter
inline constexpr uint32_t kObjFadeStep = 212u;          // u8 added to the fade counter each frame
inline constexpr uint32_t kObjProjectilePhase = 249u;   // u8 projectile phase
// Fields of particular kinds of object.
inline constexpr uint32_t kObjWideLaunch = 1u;          // u8 launched projectile: 1 on every arena variant but the plain one
inline constexpr uint32_t kObjLaunchPlacement = 8u;     // u8 launched projectile: before its first frame, the first byte of the
                                                        // z word holds its placement mode
inline constexpr uint32_t kObjEmittedDepth = 92u;       // i32 emitted objects: the emitter owner's depth word
inline constexpr uint32_t kObjTurnSpeed = 132u;         // s16 turning props (handler 59): turn speed, 1/50 degree a frame
inline constexpr uint32_t kObjAnchorZ = 160u;           // i32 type-20 and type-21 projectiles: anchor z, the
                                                        // position z once hovering
inline constexpr uint32_t kObjSparkHold = 162u;         // u16 hit sparks: 6144, 0 when a fighter struck, 6656 for a special hit
inline constexpr uint32_t kObjAnchorX = 168u;           // i32 type-20 and type-21 projectiles: anchor x, the
                                                        // position x once hovering
inline constexpr uint32_t kObjLinkedFadeStep = 181u;    // u8 countdown-fade objects: added to their fade level +212 each frame
inline constexpr uint32_t kObjMakerRecord = 192u;       // u32 wedges and owner-linked objects: the record of the object that
                                                        // made them
inline constexpr uint32_t kObjFollowedRecord = 244u;    // u32 the record of another object: the fighter that made an object of
                                                        // the random-velocity spawn (handler 56), the object a follower follows
inline constexpr uint32_t kObjGuideAnimation = 56u;     // u8 guide object of the lessons: its pending animation request
inline constexpr uint32_t kObjMakerSlot = 56u;          // u8 objects of the spawn-table and type-55 commands: the owner's slot
inline constexpr uint32_t kObjSpawnValue = 58u;         // u16 emitted objects: the emitter record's +20; 1 in the sized object
inline constexpr uint32_t kObjWedgeParameter = 72u;     // u8 wedge (handler 33): the high nibble of its command's last operand
inline constexpr uint32_t kObjStillAnimation = 86u;     // u8 still picture (handler 48): its animation number
inline constexpr uint32_t kObjPlacedModel = 86u;        // u8 objects placed at round start: byte +0 of the start entry
inline constexpr uint32_t kObjSecondDirection = 118u;   // s16 handler 16: the second half of its direction from the spawn
                                                        // record
inline constexpr uint32_t kObjPropFlag = 149u;          // u8 arena props: 16 from the flagged prop step, the bobbing prop's 1
                                                        // or 0; the particle stop clears it; bit 1 of the start entry's flags
inline constexpr uint32_t kObjSpawnCode = 160u;         // u16 emitted objects: the emitter record's byte +26; 35 in the sized
                                                        // object
inline constexpr uint32_t kObjWedgeRowValue = 181u;     // u8 wedge: byte c of its row of the spawn table
inline constexpr uint32_t kObjLinkedAnimation = 191u;    // u8 owner-linked objects: pending animation number, 0 = none; the
                                                        // launch command writes op2 of its command here
inline constexpr uint32_t kObjCrossedFirst = 200u;      // u16 linked objects: taken from the owner's +202
inline constexpr uint32_t kObjCrossedSecond = 202u;     // u16 linked objects: taken from the owner's +200
inline constexpr uint32_t kObjLaunchParameter = 214u;   // s8 owner-linked objects: op4 of the launch command, the one-shot
                                                        // scale step in whole units
inline constexpr uint32_t kObjWedgeSetting = 214u;      // u8 wedge: op4 of its command without the fighter bit
inline constexpr uint32_t kObjStillFlag = 215u;         // u8 still picture: bit 6 of its command's last operand
inline constexpr uint32_t kObjWedgeStartX = 216u;       // s16 wedge: start offsets, scaled by the owner's depth word
inline constexpr uint32_t kObjWedgeStartY = 218u;
inline constexpr uint32_t kObjPlacementValue = 224u;    // u16 objects placed at round start: halfword +16 of the start entry;
                                                        // 130 makes an arena prop breakable
inline constexpr uint32_t kObjStartFlag = 1u;           // objects placed at round start (the fighters too): u8 0x80 when bit 7
                                                        // of the start entry's byte +3 is set
inline constexpr uint32_t kObjHeightUnits = 14u;        // arena props: s8 third byte of the height word +12 (bits 8-15); the
                                                        // falling prop is removed below -1
inline constexpr uint32_t kObjAfterimageStop = 56u;     // afterimages (handler 31): u8 10 at the spawn
inline constexpr uint32_t kObjBobRate = 56u;            // bobbing prop: s16 rate, -128 or 1024
inline constexpr uint32_t kObjDebrisLifeDrop = 56u;     // debris: u32 lifetime decrement per frame, 0 until the first bounce,
                                                        // then 64 in each half
inline constexpr uint32_t kObjClimbCount = 56u;         // draw-order climbers: u8 climb counter, counted up each frame; the
                                                        // object ends at 32
inline constexpr uint32_t kObjEmittedOwner = 56u;       // emitted objects (handler 17): u32 record of the owner fighter,
                                                        // compared with for the facing
inline constexpr uint32_t kObjLinkedScriptBase = 56u;   // owner-linked objects: i32 added to +88 for the script run
inline constexpr uint32_t kObjBurstCountdown = 56u;     // record emitters: u16 burst countdown, 24 to 151 from a burst start;
                                                        // an emitted object takes its record's half +16 here
inline constexpr uint32_t kObjRingBurst = 56u;          // ring-burst starters (hit sparks): u8 nonzero throws out the ring of
                                                        // 32 effects; a hit spark takes the hit's special-spark flag
inline constexpr uint32_t kObjScriptSpeed = 56u;        // scripted props: u8 script speed, 0 = the script does not run; the
                                                        // word +56 is cleared at a restart
inline constexpr uint32_t kObjSpinSpeed = 56u;          // spinning objects: s16 spin speed, added to the spin angle +88 each
                                                        // frame
inline constexpr uint32_t kObjSwellStep = 56u;          // swelling prop: u32 step word (halves +56, +58) added to the value
                                                        // word +88
inline constexpr uint32_t kObjSwingSpeed = 56u;         // swinging props: s16 swing speed, set by a push and changed by the
                                                        // spring; the word +56 is cleared at the ends of the range
inline constexpr uint32_t kObjSpawnLevel = 56u;         // table-spawned objects (handler 16): u8 level, the spawn record's +4
                                                        // plus the level bonus
inline constexpr uint32_t kObjSpawnOwnerSlot = 57u;     // table-spawned objects (handler 16): u8 slot of the object that
                                                        // spawned it
inline constexpr uint32_t kObjFixedImage = 58u;         // ring bursts (handler 21): u8 nonzero: a fixed picture, not placed in
                                                        // the scene, drawn from the fixed-object buffers; at the start nonzero
                                                        // gives unit speeds, 0 publishes the burst point
inline constexpr uint32_t kObjFadePacing = 58u;         // spinning objects and counting props: u8 pacing of the fade counter
                                                        // +151: 0 = none, else a step on the frames whose counter low byte AND
                                                        // (it >> 1) is 0
inline constexpr uint32_t kObjRumbleCount = 72u;        // explosive prop: u8 rumble countdown, 0 = not triggered
inline constexpr uint32_t kObjKicked = 84u;             // bouncing object: u8 1 once a fighter kicked it
inline constexpr uint32_t kObjHitsLeft = 84u;           // counting prop: u8 hits left, also the frame it shows
inline constexpr uint32_t kObjReferenceSlot = 84u;      // fading overlays and followers: u8 slot of the reference object they
                                                        // are drawn next to
inline constexpr uint32_t kObjDrawPosition = 84u;       // props, still pictures and breaking objects: u8 draw position
                                                        // (1-based); byte +1 of the start entry
inline constexpr uint32_t kObjPropDirectionX = 84u;     // reach-direction prop: s16 x of the direction to the fighter in reach,
                                                        // doubled; 0 with none
inline constexpr uint32_t kObjSignalFrame = 84u;        // reach-signal prop: u8 the frame it shows
inline constexpr uint32_t kObjTurnSinking = 84u;        // turning props (handler 59): u8 nonzero while the prop tilts up and
                                                        // sinks to the floor height
inline constexpr uint32_t kObjPropAnimation = 86u;      // arena props: u8 animation number, restarted when the script ends and
                                                        // copied to +52; byte +0 of the start entry
inline constexpr uint32_t kObjPropDirectionZ = 86u;     // reach-direction prop: s16 z of the direction to the fighter in reach,
                                                        // doubled; 510 with none
inline constexpr uint32_t kObjHitsTaken = 87u;          // counting prop: u8 hits taken; the debris rises the less, the more it
                                                        // has taken
inline constexpr uint32_t kObjLinkedScriptOffset = 88u;  // owner-linked objects: i32 added to +56 for the script run
inline constexpr uint32_t kObjSpinAngle = 88u;          // spinning objects: u16 spin angle, advanced by the spin speed +56
inline constexpr uint32_t kObjSpinGrowth = 90u;         // spinning objects: u16 grows by 128 each frame
inline constexpr uint32_t kObjBrokenLook = 91u;         // arena props: u8 64 when a prop of animation 88 breaks (it then turns
                                                        // handler 36)
inline constexpr uint32_t kObjEmitterRecord = 91u;      // record emitters: u8 byte offset of the emitter's record in
                                                        // `emitter_record_table`
inline constexpr uint32_t kObjHoverRise = 100u;         // type-22 projectiles: i32 hover rise, op3 x 16 of the command that
                                                        // turns a type 21 into a type 22
inline constexpr uint32_t kObjFrameSource = 106u;       // arena props of animation 88: s16 frame source; the frame shown is
                                                        // (top - it) / 6 + 1
inline constexpr uint32_t kObjLaunchScaleLow = 127u;    // launched projectile: u8 low byte of the one-shot scale +126: the
                                                        // distance clamp or a random bias of the launch modes
inline constexpr uint32_t kObjAltSpriteSet = 148u;      // drawn objects of kind 61: u8 alternate sprite set; 119 draws
                                                        // animation 96 in place of its own
inline constexpr uint32_t kObjPropBreakCount = 160u;    // arena props: u8 break counter, 1 at the break and counted up while it
                                                        // shakes, 0 = whole; on arena 3 the hit counter, whose tenth hit starts
                                                        // the arena's event
inline constexpr uint32_t kObjFollowerCopyFrom = 160u;  // followers (animated props): u32 record whose frame and animation
                                                        // words are copied once, 0 = done
inline constexpr uint32_t kObjSparkMode = 160u;         // hit sparks: u8 13, or 0 when the spark takes the plain frame table
inline constexpr uint32_t kObjSpinFadeDelay = 160u;     // spinning object: u8 frames before its fade starts, counted down
inline constexpr uint32_t kObjAfterimageFighter = 180u;  // afterimages (handler 31): u8 slot of the fighter it copies, 0 or 1;
                                                         // the sprite placement counts by it
inline constexpr uint32_t kObjLaunchWatched = 180u;     // launched projectile: u32 record of the fighter that launched it,
                                                        // watched while it waits; bit 0x10 of its +44 removes the projectile
inline constexpr uint32_t kObjLinkedCopyAnim = 180u;    // owner-linked objects (handler 30): u8 nonzero copies the owner's
                                                        // animation state every frame; op7 & 0x7F of the launch command
inline constexpr uint32_t kObjTouchBreakCount = 180u;   // touch-break object: u8 break counter, 0 = untouched; 11 from the
                                                        // touch, counted up, removed at 90
inline constexpr uint32_t kObjWedgeRowFlags = 180u;     // wedge: u8 byte d of its row of the spawn table; its bit 0 picks the
                                                        // fighter the beam starts from
inline constexpr uint32_t kObjProjectileSameOwnerGuard = 189u;  // projectiles (handler 18): u8 nonzero in either of two
                                                                // projectiles of one owner +84 keeps the pair check from making
                                                                // them clash
inline constexpr uint32_t kObjProjectileHoverCode = 197u;  // hovering projectiles: u8 25 when the type 20 to 21 command starts
                                                           // the hover
inline constexpr uint32_t kObjProjectileSettleMark = 198u;  // hovering projectiles: u8 cleared when the type 21 to 22 command
                                                            // moves it to its anchor point
inline constexpr uint32_t kObjLinkedFadeLevel = 212u;   // countdown-fade objects: u8 fade level; grows by +181 once the
                                                        // countdown +214 runs out, 128 removes them
inline constexpr uint32_t kObjLinkedRaise = 212u;       // owner-linked objects (handler 30): s8 height step above the owner in
                                                        // units of 512, 0 = own position and motion; op5 of the launch command
                                                        // when op7 is negative
inline constexpr uint32_t kObjSwellThreshold = 212u;    // swelling prop: s16 threshold of the value +88; written with +214 as
                                                        // one word at set-up
inline constexpr uint32_t kObjWedgePhase = 212u;        // wedge: u8 phase counter: the beam grows out over steps 0-20 and draws
                                                        // back in from step 81 (to 124)
inline constexpr uint32_t kObjLinkedCountdown = 214u;   // countdown-fade objects: s16 countdown, lowered each frame by the
                                                        // linked object's time scale
inline constexpr uint32_t kObjSwellSecondStep = 214u;   // swelling prop: s16 second step; both halves of the step word +56 take
                                                        // it at the threshold
inline constexpr uint32_t kObjOverlayDrawDistance = 215u;  // fading overlay: u8 added to the reference object's draw position
                                                           // to give its own
inline constexpr uint32_t kObjBreakRestFrame = 224u;    // touch-break object: u8 frame shown while it is untouched
inline constexpr uint32_t kObjPropSparkCountdown = 231u;  // arena props: u8 spark countdown, 4 after a hit; sparks fly towards
                                                          // +228 while it runs
inline constexpr uint32_t kObjSwingShakeCount = 248u;   // swinging props: u8 shake countdown after a push, 26 for handler 53,
                                                        // 20 for the hanging prop
inline constexpr uint32_t kObjEmitterCount = 56u;       // object emitters: u8 objects still to throw, counted down
inline constexpr uint32_t kObjEmitterOwnerSide = 57u;   // object emitters: u8 slot of the owner fighter, 0 or 1; player 2's
                                                        // throws go the other way
inline constexpr uint32_t kObjEmitterScaleSpread = 116u;  // object emitters: u8 spread of the thrown objects' motion scale,
                                                          // in sixteenths per random step
inline constexpr uint32_t kObjEmitterLiftSpread = 117u;  // object emitters: u8 spread of their lift, likewise
inline constexpr uint32_t kObjEmitterAngleLow = 118u;   // object emitters: u8 lowest throw angle
inline constexpr uint32_t kObjEmitterAngleHigh = 119u;  // object emitters: u8 highest throw angle
// Fields of the projectiles.
inline constexpr uint32_t kObjProjectileCountStep = 56u;  // u8: count-down step, or a type-1 life
inline constexpr uint32_t kObjProjectileCountOn = 72u;  // u8
inline constexpr uint32_t kObjProjectileDelay = 74u;    // u16
inline constexpr uint32_t kObjProjectileSteered = 96u;  // u8: the owner's up and down buttons steer it
inline constexpr uint32_t kObjProjectileBurst = 98u;    // u8 burst strength in sixteenths
inline constexpr uint32_t kObjProjectileCountSum = 151u;  // u8 count-down sum
inline constexpr uint32_t kObjProjectileHover = 196u;   // u8 hover height in pixels
inline constexpr uint32_t kObjProjectileTracked = 200u;  // u16, and +202 for a negative facing; the picture's clip takes +200
                                                          // as its right edge
inline constexpr uint32_t kObjProjectileTrackedSecond = 202u;  // u16 the one for a negative facing; the clip's left edge
inline constexpr uint32_t kObjProjectileImpactRow = 205u;  // u8
inline constexpr uint32_t kObjProjectileImpactFirst = 206u;  // u8: bit 0x80 takes row 0's first half
inline constexpr uint32_t kObjProjectileSecondMove = 212u;  // u8
inline constexpr uint32_t kObjProjectileNoTrail = 248u;  // u8 (u16 0xB400 on a caught fighter)
inline constexpr uint32_t kObjProjectilePull = 250u;    // u8
inline constexpr uint32_t kObjProjectileCaptureCount = 251u;  // u8
inline constexpr uint32_t kObjProjectileMark = 252u;    // u8
inline constexpr uint32_t kObjPropSecondType = 1u;      // u8 arena props
inline constexpr uint32_t kObjPropArmed = 68u;          // u16 arena props: set on the prop in the next slot
inline constexpr uint32_t kObjPropSize = 85u;           // u8 arena props
inline constexpr uint32_t kObjPropSpin = 148u;          // u8 arena props: spin byte; 6 in a swinging prop, set every frame
inline constexpr uint32_t kObjPropReachFlags = 224u;    // u8 arena props: reach flags for the reach test; bit 7 marks the prop
                                                        // breakable
inline constexpr uint32_t kObjPropShownOverride = 225u;  // u8 arena props: animation number recorded at +52 instead of the
                                                        // started one, 0 = keep
inline constexpr uint32_t kObjPropSparkSpeed = 228u;    // i16 arena props: x speed base of the sparks, the hitter's signed
                                                        // facing x 128
inline constexpr uint32_t kObjPropHitCount = 248u;      // u8 arena props: hit countdown, 30 after a hit
inline constexpr uint32_t kObjSwingPosition = 218u;     // u16 swinging props: swing position, 0 to 4096, at rest 2048
inline constexpr uint32_t kObjSwingMode = 224u;         // u8 swinging props: 9 reacts to fighters; for handler 53 also the
                                                        // spring strength
inline constexpr uint32_t kObjCrackStage = 20u;         // u16 breakable prop: crack stage shown (0, 2, 3)
inline constexpr uint32_t kObjBreakableArmed = 224u;    // u8 breakable prop: armed, nonzero while it still reacts
inline constexpr uint32_t kObjSwellValue = 88u;         // u32 swelling prop: value word, its low half +90 tested
inline constexpr uint32_t kObjBobLevel = 90u;           // u16 bobbing prop: level, kept within 4096 to 0x2FFF
inline constexpr uint32_t kObjPropShadow = 97u;         // u8 animated props and debris: shadow byte, 48 in debris, 0 in a
                                                        // swelling prop
inline constexpr uint32_t kObjDebrisSize = 85u;         // u8 debris: 16
inline constexpr uint32_t kObjDebrisLifetime = 88u;     // u32 debris: lifetime, both halves (row byte 5 & 0x7F) x 256 at
                                                        // creation
inline constexpr uint32_t kObjDebrisBurstCount = 99u;   // u8 debris: the spawner's count at creation; 0 trails
inline constexpr uint32_t kObjDebrisLook = 140u;        // u8 debris: row 0 of its table
inline constexpr uint32_t kObjLaunchWait = 164u;        // u8 launched projectile: frames to wait before the start
inline constexpr uint32_t kObjLaunchWaitLeft = 165u;    // u8 launched projectile: the wait that remains, counted down
inline constexpr uint32_t kObjLaunchAtOnce = 249u;      // u8 launched projectile: the launch command's mode when it is 100 or
                                                        // more; nonzero starts it at once
inline constexpr uint32_t kObjLaunchSpeed = 152u;       // i32 launched projectile: its speed word
// Fields the fight core uses in its own way.
inline constexpr uint32_t kObjStopCount = 58u;          // u8 stop countdown: a fighter's walk stops while it runs (a large push
                                                        // raises it by 2 while below 8); a burst stops spawning while it runs
inline constexpr uint32_t kObjShownHealth = 86u;        // u16 shown health, follows the health
inline constexpr uint32_t kObjFadeMark = 148u;          // u8 96 from a spawn, the afterimage's fade
inline constexpr uint32_t kObjBurstDone = 160u;
inline constexpr uint32_t kObjBurstRaise = 161u;
inline constexpr uint32_t kObjBurstStrength = 162u;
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
inline constexpr uint32_t kLastHitterChangeMark = 0x801D8871u;  // 1 when `last_hitter` changed; then counted up to 64 as the
                                                                // fade of that fighter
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
inline constexpr uint32_t kPushTurnLockout = 0x801D91D5u;    // `push_turn_lockout`
inline constexpr uint32_t kSoundCooldown = 0x801D91D6u;      // `sound_cooldown` of `anim_cmd_sound_cooled`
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
inline constexpr uint32_t kHalfSpeedWord = 0x801D9F2Cu;      // the fighters' half-speed word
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
inline constexpr uint32_t kExtLastDirection = 154u;          // byte: the last direction code seen
inline constexpr uint32_t kExtIdleFrames = 158u;             // byte `input_idle_frames`
inline constexpr uint32_t kExtMirrorCodes = 159u;            // signed byte: negative mirrors command codes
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
inline constexpr uint32_t kCpuLevelTable = 0x801C4060u;      // `cpu_level_table`, six rows of 16; the overlay's data starts
                                                             // here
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
// Fight overlay data.
inline constexpr uint32_t kVoiceTable = 0x801B26B0u;         // `voice_table`: 22 pairs (lockout frames, voice)
inline constexpr uint32_t kSoundGroupLists = 0x801C4BE8u;    // `sound_group_lists`: one group list per index

}  // namespace bmk::translated::fight_ram
