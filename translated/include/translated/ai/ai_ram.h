#pragma once
// Named game-RAM addresses of the computer opponent: its per-player records, rings and
// learning table, the handler tables and script data in the fight overlay, and the fight
// bytes it tests that no other area names. Fight names come from fight_ram.h.
#include <cstdint>

namespace bmk::translated::ai_ram {

// `cpu_ai_record`: 32 bytes per player.
inline constexpr uint32_t kCpuAiRecord = 0x801D9548u;
inline constexpr uint32_t kCpuAiRecordBytes = 32u;
inline constexpr uint32_t kRecScript = 0u;        // word: address of the command to run, 0 = none
inline constexpr uint32_t kRecCommand = 4u;       // byte: command in progress
inline constexpr uint32_t kRecFramesLeft = 5u;    // byte: frames left of a timed command
inline constexpr uint32_t kRecButtons = 8u;       // word: buttons of a timed command
inline constexpr uint32_t kRecWork = 12u;         // word: working bytes of commands
inline constexpr uint32_t kRecStatusHistory = 16u;  // word: own status byte of the last four runs
inline constexpr uint32_t kRecMoveLinkCodes = 20u;  // word: +22 and +23 the two move-link codes of a state-pair command
inline constexpr uint32_t kRecCategory = 24u;     // byte
inline constexpr uint32_t kRecCounter = 25u;      // byte
inline constexpr uint32_t kRecCategoryCopy = 26u; // byte

// Per-run globals.
inline constexpr uint32_t kCpuAiCommandCount = 0x801D9150u;  // byte of a word cleared each run
inline constexpr uint32_t kHitAttacker = 0x801D9188u;        // top byte: the script-switch flag
inline constexpr uint32_t kCpuAiReach = 0x801D91C8u;
inline constexpr uint32_t kHitReactionStarted = 0x801D97A4u; // byte: the action seen eight runs back
inline constexpr uint32_t kCpuAiOpponentLow = 0x801D97ACu;
inline constexpr uint32_t kCpuAiStartCategory = 0x801DA088u;
inline constexpr uint32_t kCpuAiStartAlternative = 0x801DA089u;
inline constexpr uint32_t kCpuAiRunCommand = 0x801DA08Au;
inline constexpr uint32_t kCpuAiRunFrames = 0x801DA08Bu;

// Rings, 128 bytes per player, and the learning state.
inline constexpr uint32_t kCpuAiActionRing = 0x801D9588u;
inline constexpr uint32_t kCpuAiContactRing = 0x801D9688u;
inline constexpr uint32_t kCpuAiRingBytes = 128u;
inline constexpr uint32_t kCpuAiLearnTable = 0x801D9798u;   // 32 bytes per category
inline constexpr uint32_t kCpuAiLearnDecayed = 0x801D97B8u; // categories 1 to 50
inline constexpr uint32_t kCpuAiLearnDecayedCount = 800u;
inline constexpr uint32_t kCpuAiLearnSlot = 0x801D9E00u;
inline constexpr uint32_t kCpuAiLearnWindow = 0x801D9E04u;
inline constexpr uint32_t kCpuAiTick = 0x801D9E06u;
inline constexpr uint32_t kCpuAiApproachThreshold = 0x801D9EE8u;
inline constexpr uint32_t kCpuAiEngagementThreshold = 0x801D9EEAu;

// Fight bytes read only by the opponent (and one it clears).
inline constexpr uint32_t kActionHold = 0x801DA000u;         // `action_hold`: no CPU scripts while nonzero
inline constexpr uint32_t kAiRunEndFlag = 0x801DA096u;
inline constexpr uint32_t kFightByte5DE2 = 0x801D5DE2u;

// Cartridge data in the fight overlay.
inline constexpr uint32_t kCpuAiCommandTable = 0x801C0E3Cu;  // + 4 x command byte
inline constexpr uint32_t kCpuAiResumeTable = 0x801C0F08u;   // + 4 x command byte
inline constexpr uint32_t kCpuAiScriptSets = 0x801C4C14u;    // + 4 x fighter handler number
inline constexpr uint32_t kLessonIdleScript = 0x801C5AC6u;    // `lesson_idle_script`, also the scripts' fallback
inline constexpr uint32_t kCpuAiReachBias = 0x801C4FCAu;
inline constexpr uint32_t kCpuAiEngagementBase = 0x801C500Du;
inline constexpr uint32_t kCpuAiApproachBase = 0x801C5019u;

}  // namespace bmk::translated::ai_ram
