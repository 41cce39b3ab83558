// The fight overlay's entry: wipes the fight's working RAM, takes over the choices of the
// front end and the main loop, works out the computer opponent's level and has the
// arena's set-up routines place the fighters.
#include <algorithm>

#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;
using boot_ram::kMatchSetup;
using boot_ram::kSceneNumber;
using mainloop::kControlMode;
using mainloop::kFightMusicTrack;

namespace {

// Prepares a fight in two stages. fight_setup_choices clears the fight RAM, saves the registers on
// the game stack and copies the choices of scene, stage, music and settings; fight_init_from then
// adjusts lesson fights, computes the computer's level, calls the placement routines and marks who
// is played by the computer. The second entry skips the first stage, so it relies on those values
// and on a register record already lying at sp. The steps pass their results through fight RAM,
// which makes their order matter.
constexpr uint32_t kLessonScene = 12;
constexpr uint32_t kOpponentWithFullBias = 3;
constexpr uint32_t kFullBias = 50;
constexpr uint32_t kBothCpu = 3;
constexpr uint32_t kRoundToNearestFlush = 0x01000000u;
constexpr uint32_t kStatusBit29 = 0x20000000u;
constexpr uint32_t kLessonMenuType = 5;
constexpr uint32_t kLessonType = 4;
constexpr uint32_t kStageWithEffect = 15;
constexpr uint32_t kStageWithHold = 18;
constexpr uint32_t kSwitchRun = 9;
constexpr uint32_t kMaxLevel = 50;
constexpr uint32_t kBonusSum = 60;

// fight_init's start: steps 1 to 9, up to the second entry.
void fight_setup_choices(uint8_t* rdram, DedaraContext* ctx) {
    // The wipe comes first: anything stored in this area earlier would be lost.
    for (uint32_t a = kPlayerExt; a < kPlayerExt + kFightRamAreaBytes; ++a) wr8(rdram, a, 0);
    if (rd8(rdram, kSceneNumber) == kLessonScene) wr8(rdram, kLessonKind, 1);
    wr8(rdram, kOpponentIndex, u32(ctx->a0) & 0xFFu);
    // Opponent 3 gets the bias 50 whatever a1 holds. Otherwise the low byte of a1 is kept and
    // later read as signed, so an a1 of -5 is stored as 0xFB and comes back as -5.
    // cpu_level_compute narrows it afterwards.
    wr8(rdram, kCpuLevelBias, ctx->a0 == kOpponentWithFullBias ? kFullBias : u32(ctx->a1) & 0xFFu);

    // This record is popped at the end of fight_init_from, not here, so sp stays lowered when this
    // function returns, also on its early return.
    ctx->sp -= kRegisterRecordBytes;
    save_general_registers(rdram, ctx, ctx->sp);

    // The floating-point control register is replaced as a whole, while the Status bit is added to
    // those already set.
    dedara::ctc1_fcsr(ctx, kRoundToNearestFlush);
    dedara::cop0_status_write(ctx, u32(dedara::cop0_status_read(ctx)) | kStatusBit29);

    wr8(rdram, kFightPlayerInfo + 0, rd8(rdram, kMatchSetup + 0));
    wr8(rdram, kFightPlayerInfo + 4, rd8(rdram, kMatchSetup + 1));

    wr8(rdram, kFightByteA060, 2);
    wr8(rdram, kArenaVariant, 6);
    const uint32_t stage = rd8(rdram, kSceneFightValue);
    wr8(rdram, kStageByte, stage);
    wr8(rdram, kStageFactor, rd8(rdram, kStageFactorTable + stage));

    const uint32_t tune = rd8(rdram, kFightMusicTrack);
    // A nonzero music choice selects the table word; 0 falls back to the stage, so stage 4 without
    // a choice reads offset 16. The top byte of the word then overwrites the choice itself, so the
    // original choice must be read before this block ends.
    const uint32_t tunes = rd32(rdram, kStageTuneTable + 4 * (tune != 0 ? tune : stage));
    wr32(rdram, kFightTuneSet, tunes);
    wr32(rdram, kFightTuneSet + 4, tunes);
    wr8(rdram, kFightMusicTrack, tunes >> 24);

    if (rd8(rdram, kControlMode) == kBothCpu) {
        wr8(rdram, kCpuVsCpu, 1);
        // With both sides played by the computer, the settings below are not copied, and
        // cpu_level_compute takes the top level without consulting its table.
        return;
    }
    // Fills 21 consecutive bytes from kFightState: three from the match kind, nine from switches A
    // at +3 to +11 and nine from switches B at +12 to +20.
    for (uint32_t i = 0; i < 3; ++i) wr8(rdram, kFightState + i, rd8(rdram, kSettingsMatchKind + i));
    for (uint32_t i = 0; i < kSwitchRun; ++i) {
        wr8(rdram, kFightState + 3 + i, rd8(rdram, kSettingsSwitchesA + i));
        wr8(rdram, kFightState + 3 + kSwitchRun + i, rd8(rdram, kSettingsSwitchesB + i));
    }
}

enum class Start { Top, Entry801ADB3C };

}  // namespace

static void fight_init_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AD900, 0x801AD902, 0x801AD90A, 0x801AD912, 0x801AD91A, 0x801AD922, 0x801AD92A, 0,
        0x801ADB3C, 0x801AD902, 0x801AD90A, 0x801AD912, 0x801AD91A, 0x801AD922, 0x801AD92A, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AD902, 0x801AD90A, 0x801AD912, 0x801AD91A, 0x801AD922, 0x801AD92A);
    if (start == Start::Top) fight_setup_choices(rdram, ctx);

    // The second entry starts here.
    if (rd8(rdram, kFightState) == kLessonMenuType) {
        // Type 5 is turned into type 4 with the menu mode set, and this must precede the next test
        // so that both types get the lesson options.
        wr8(rdram, kLessonMenuMode, 1);
        wr8(rdram, kFightState, kLessonType);
    }
    if (rd8(rdram, kFightState) == kLessonType) {
        const uint32_t option = rd8(rdram, kSettingsLessonOption);
        // Options 0 and 1 trade places; 2 and above pass unchanged.
        wr8(rdram, kLessonOption, option < 2 ? option ^ 1u : option);
        for (uint32_t k : {1u, 5u, 6u, 8u}) wr8(rdram, kMatchOptions + k, 0);
    }
    wr32(rdram, kAttackPresetFlag, 0);
    wr32(rdram, kFightWord9238, 0);
    // Needs the opponent, the bias and the match options in place, so it follows both the copying
    // and the lesson changes.
    DEDARA_CALL(0x801AD902, 0x801ADD2C, cpu_level_compute);
    DEDARA_CALL_VRAM(0x801AD90A, c::kEmptyReturn801BAC68);
    DEDARA_CALL_VRAM(0x801AD912, c::kFightersPlaceForRound);
    if (rd8(rdram, kStageByte) != kStageWithEffect) goto players;
    DEDARA_CALL_VRAM(0x801AD91A, c::kStageEffectInit);
players:
    DEDARA_CALL_VRAM(0x801AD922, c::kRoundSetupPlayers);
    wr16(rdram, kInputRingScroll, 4096);
    wr16(rdram, kMoveListScroll, 60);
    wr8(rdram, kMoveListSlide, 52);
    wr8(rdram, kBehaviourOption, rd8(rdram, kSettingsBehaviourOption));
    // Holds the second fighter where it now stands, so it must follow the placement calls.
    // kExtHoldY takes the object's kObjZ, not its height.
    if (rd8(rdram, kStageByte) == kStageWithHold && rd8(rdram, kLessonNumber) < 2) {
        const uint32_t ext = ext_address(1);
        wr8(rdram, ext + kExtHoldFlag, 1);
        wr32(rdram, ext + kExtHoldX, rd32(rdram, slot_address(1) + kObjX));
        wr32(rdram, ext + kExtHoldY, rd32(rdram, slot_address(1) + kObjZ));
    }
    {
        const int32_t mask = rd8s(rdram, kControlMode);
        const uint32_t p1 = static_cast<uint32_t>(mask) & 1u;
        // Bit 0 belongs to the first fighter and the remaining bits, shifted down, to the second:
        // 1 gives (1, 0), 2 gives (0, 1), 3 gives (1, 1). Each flag is kept twice, in the object
        // and in the player info.
        const uint32_t p2 = (static_cast<uint32_t>(mask) & 0xFFu) >> 1;
        wr8(rdram, slot_address(0) + kObjCpuFlag, p1);
        wr8(rdram, kFightPlayerInfo + 3, p1);
        wr8(rdram, slot_address(1) + kObjCpuFlag, p2);
        wr8(rdram, kFightPlayerInfo + 7, p2);
    }
    DEDARA_CALL(0x801AD92A, 0x801AF148, pair_geometry_update);
    // Takes back the registers saved by fight_setup_choices, so the caller sees none of the
    // register changes made since then.
    restore_general_registers(rdram, ctx, ctx->sp);
    ctx->sp += kRegisterRecordBytes;
}

void fight_init(uint8_t* rdram, DedaraContext* ctx) { fight_init_from(rdram, ctx, 0x801AD900, Start::Top); }
void fight_init_entry_801ADB3C(uint8_t* rdram, DedaraContext* ctx) {
    fight_init_from(rdram, ctx, 0x801ADB3C, Start::Entry801ADB3C);
}

// Looks up a base level by match option (row) and opponent (column), adds the limited bias and
// stores a level from 1 to 50. It also rewrites kCpuLevelBias, the byte fight_frame hands back in
// v0.
void cpu_level_compute(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADD2C);
    uint32_t level = kMaxLevel;
    if (rd8(rdram, kCpuVsCpu) == 0) {
        const uint32_t column = std::min(rd8(rdram, kOpponentIndex), 15u);
        const uint32_t row = kCpuLevelTable + 16u * std::min(rd8(rdram, kMatchOptions), 5u);
        int32_t bias = rd8s(rdram, kCpuLevelBias);
        // The last two bytes of a 16-byte row are the signed lower and upper limits of the bias.
        // With limits -5 and 10, a bias of 50 becomes 10, and a base of 35 then gives level 45.
        bias = std::max(bias, rd8s(rdram, row + 14));
        bias = std::min(bias, rd8s(rdram, row + 15));
        wr8(rdram, kCpuLevelBias, static_cast<uint32_t>(bias));
        const uint32_t base = rd8(rdram, row + column);
        // Opponent column 0 plays at the plain base level; this has to follow the store above,
        // which would otherwise bring the bias back.
        if (column == 0) wr8(rdram, kCpuLevelBias, 0);
        const int32_t sum = static_cast<int32_t>(base) + rd8s(rdram, kCpuLevelBias);
        if (sum <= 0) {
            level = 1;
        } else if (sum <= static_cast<int32_t>(kMaxLevel)) {
            level = static_cast<uint32_t>(sum);
        } else if (sum >= static_cast<int32_t>(kBonusSum)) {
            // Sums above 50 keep level 50. From 51 to 59 nothing else happens; from 60 on, the
            // address of the fighter opposite the computer is stored as well. The second player's
            // flag is tested first, and with neither flag set nothing is written.
            if (rd8(rdram, kFightPlayerInfo + 7) != 0) {
                wr32(rdram, kHumanBonusSlot, slot_address(0));
            } else if (rd8(rdram, kFightPlayerInfo + 3) != 0) {
                wr32(rdram, kHumanBonusSlot, slot_address(1));
            }
        }
    }
    wr8(rdram, kCpuLevel, level);
    (void)ctx;
}

DEDARA_REGISTER(kSectionFight, 0x801AD900, dedara::kSizeToNext, fight_init);
DEDARA_REGISTER(kSectionFight, 0x801ADB3C, dedara::kSizeToNext, fight_init_entry_801ADB3C);
DEDARA_REGISTER(kSectionFight, 0x801ADD2C, dedara::kSizeToNext, cpu_level_compute);

}  // namespace bmk::translated
