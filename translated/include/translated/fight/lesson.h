#pragma once
// Lesson mode: the per-frame lesson flow with its success cue, player 2's hop and the
// step's end, the start of each lesson phase and the guide object's handler. Also the
// game-RAM names of the lesson variables and lesson data that no other area names.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// The flow and its blocks: the step decision, the success cue (a0 = duration), player 2's
// hop (v1 = the object), the step's end (a2 = result) and the two return blocks. The flow
// keeps its return address in an 8-byte frame on the N64 stack; the step decision, the
// step's end and the first return block expect that frame in place.
void lesson_flow(uint8_t* rdram, DedaraContext* ctx);                        // 0x801AF334
void lesson_flow_entry_801AF548(uint8_t* rdram, DedaraContext* ctx);
void lesson_success_cue_120(uint8_t* rdram, DedaraContext* ctx);             // 0x801AFA84
void lesson_success_cue(uint8_t* rdram, DedaraContext* ctx);                 // 0x801AFA88
void lesson_p2_hop(uint8_t* rdram, DedaraContext* ctx);                      // 0x801AFAEC
void lesson_p2_hop_entry_801AFB30(uint8_t* rdram, DedaraContext* ctx);
void lesson_step_done(uint8_t* rdram, DedaraContext* ctx);                   // 0x801AFB38
void lesson_flow_entry_801AFBA4(uint8_t* rdram, DedaraContext* ctx);
void lesson_flow_entry_801AFBA8(uint8_t* rdram, DedaraContext* ctx);

// The text layer of the lesson mode and the move list (the last phase of the fight frame),
// the lesson menu it jumps to, and the empty routine it ends through in ordinary fights.
void screen_messages(uint8_t* rdram, DedaraContext* ctx);                    // 0x801C27C4
void lesson_menu_step(uint8_t* rdram, DedaraContext* ctx);                   // 0x801C2660
void empty_stub_801C2658(uint8_t* rdram, DedaraContext* ctx);
// The move list of player 1's character (t7 = 257, the first two bytes of its state).
void move_list_display(uint8_t* rdram, DedaraContext* ctx);                  // 0x801C3C1C

// The start of a demonstration or an attempt, and the guide object's handler (fp = the
// guide, gp = its slot).
void lesson_step_start(uint8_t* rdram, DedaraContext* ctx);                  // 0x801C3228
void lesson_guide_handler(uint8_t* rdram, DedaraContext* ctx);               // 0x801C3624

// Routines of the fight's input row that the lesson calls by address.
namespace lesson_callee {

inline constexpr uint32_t kInputRingMask = 0x801C375Cu;            // t5 = mask
inline constexpr uint32_t kInputRingHighlightMove = 0x801C3788u;
inline constexpr uint32_t kScreenItemAddPlain = 0x801C25BCu;       // a0 = string, style 0

}  // namespace lesson_callee

namespace lesson_ram {

inline constexpr uint32_t kLessonTimer = 0x801D880Au;         // `lesson_timer`: frames left in the phase
inline constexpr uint32_t kLessonStep = 0x801D880Du;          // `lesson_step`
inline constexpr uint32_t kLessonHitsLeft = 0x801D8813u;      // `lesson_hits_left`
inline constexpr uint32_t kLessonDelayedScript = 0x801D8814u; // `lesson_delayed_script`
inline constexpr uint32_t kLessonScriptDelay = 0x801D8818u;   // `lesson_script_delay`
inline constexpr uint32_t kLessonTries = 0x801D882Cu;         // `lesson_tries`
inline constexpr uint32_t kLessonResultDelay = 0x801D882Du;   // `lesson_result_delay`
inline constexpr uint32_t kLessonDoneNumber = 0x801D8833u;    // `lesson_done_number`
inline constexpr uint32_t kLessonTextDelay = 0x801D8839u;     // `lesson_text_delay`
inline constexpr uint32_t kLessonListComplete = 0x801DA001u;  // `lesson_list_complete`
inline constexpr uint32_t kLessonStepCount = 0x801DA00Cu;     // `lesson_step_count`
inline constexpr uint32_t kLessonMoves = 0x801DA014u;         // `lesson_moves`: codes ending in 0; the byte before is 0 at index 0
inline constexpr uint32_t kLessonMovesBytes = 12u;
inline constexpr uint32_t kLessonAltMoves = 0x801DA020u;      // `lesson_alt_moves`
inline constexpr uint32_t kLessonAltMovesBytes = 16u;
inline constexpr uint32_t kLessonFailed = 0x801DA039u;        // `lesson_failed`
inline constexpr uint32_t kLessonMenuShown = 0x801DA03Du;     // `lesson_menu_shown`
inline constexpr uint32_t kLessonMenuChoice = 0x801DA03Eu;    // `lesson_menu_choice`: line 0-5
inline constexpr uint32_t kLessonScores = 0x801DA040u;        // `lesson_scores`: one byte per lesson 0-4
inline constexpr uint32_t kLessonCount = 5u;
inline constexpr uint32_t kLessonRecordLock = 0x801DA046u;    // `lesson_record_lock`
inline constexpr uint32_t kLessonTableHold = 0x801DA047u;     // `lesson_table_hold`
inline constexpr uint32_t kLessonSkipButtons = 0x801DA04Au;   // `lesson_skip_buttons` (halfword)

// Fight-overlay data.
inline constexpr uint32_t kLessonPoseTables = 0x801BAC7Fu;    // `lesson_pose_tables`: with tries left, then 12 on without
inline constexpr uint32_t kLessonPoseTableStride = 12u;
inline constexpr uint32_t kLessonStartPositions = 0x801C5ACCu;  // `lesson_start_positions`: two words per object
inline constexpr uint32_t kLessonTable = 0x801C5AD0u;         // `lesson_table`: five record addresses per handler
inline constexpr uint32_t kLessonTableRow = 20u;
inline constexpr uint32_t kLessonLabelText = 0x801C7539u;     // `lesson_label_text`; digits at +2 and +4
// Strings and string tables of the lesson texts.
inline constexpr uint32_t kTriesGauge = 0x801C73D2u;          // four symbols
inline constexpr uint32_t kDemoPrompt = 0x801C73D7u;
inline constexpr uint32_t kDemoPromptSkip = 0x801C73E0u;
inline constexpr uint32_t kDemoSkipped = 0x801C7400u;
inline constexpr uint32_t kBannerMet = 0x801C752Eu;
inline constexpr uint32_t kBannerOther = 0x801C7533u;
inline constexpr uint32_t kTableHeadingA = 0x801C7411u;
inline constexpr uint32_t kTableHeadingB = 0x801C742Du;
inline constexpr uint32_t kTableHeadingC = 0x801C7465u;
inline constexpr uint32_t kOptionNameOne = 0x801C744Bu;       // then option 0 and option 2, 9 bytes apart
inline constexpr uint32_t kTableTotalLine = 0x801C7475u;
inline constexpr uint32_t kMenuTitle = 0x801C7483u;
inline constexpr uint32_t kMenuQuitLine = 0x801C7155u;
inline constexpr uint32_t kReactionRowHigh = 0x801C61E0u;     // right symbol of kind-30 rows from 0x40
inline constexpr uint32_t kReactionRowLow = 0x801C61EBu;
inline constexpr uint32_t kLessonTexts = 0x801C7048u;         // `lesson_texts`: three columns of five
inline constexpr uint32_t kLessonRatingTexts = 0x801C7084u;   // `lesson_rating_texts`: three columns of six
inline constexpr uint32_t kLessonGradeTexts = 0x801C749Cu;    // `lesson_grade_texts`: by total 0-20
inline constexpr uint32_t kSequenceLeftSymbols = 0x801C60BCu; // `sequence_left_symbols`: width byte, then text
inline constexpr uint32_t kSequenceRightSymbols = 0x801C6128u;  // `sequence_right_symbols`, and a second table
inline constexpr uint32_t kSequenceRightSymbolsAfter = 0x801C6160u;
inline constexpr uint32_t kSequenceLeftSymbolsMarked = 0x801C60FCu;  // left symbols after the prefix byte 0xEF

// The move-list display.
inline constexpr uint32_t kMoveListSpeed = 0x801D888Au;       // `move_list_speed`: -2, 0 or 2 (halfword)
inline constexpr uint32_t kMoveListCanUp = 0x801D888Cu;       // `move_list_can_up`
inline constexpr uint32_t kMoveListCanDown = 0x801D888Du;     // `move_list_can_down`
inline constexpr uint32_t kMoveListSelected = 0x801D8890u;    // `move_list_selected`
// The display's `move_list_table` (command-move recognition has another table of that name):
// a move list's address per character.
inline constexpr uint32_t kMoveListsByCharacter = 0x801C7D50u;
inline constexpr uint32_t kMoveListHeadings = 0x801C7D74u;    // `move_list_headings`: string by heading number

}  // namespace lesson_ram

}  // namespace bmk::translated
