// Round set-up of the fight objects: the arena's start objects placed into the slots,
// the fighters' round values and the fight globals of a new round, and the two CPU
// notice tables from `cpu_level`.
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/effects.h"

namespace bmk::translated {

using namespace fight;
using ai_ram::kCpuAiLearnSlot;
using anim_ram::kCpuNoticeChance;
using effects_ram::kSpawnSpeedWord;
using mainloop::kPlayerLists;

namespace {

constexpr uint32_t kArenaStartTable = 0x801BB0B4u;   // `arena_start_table`, one word per arena
constexpr uint32_t kRoundSpeedTable = 0x801BACECu;   // `round_speed_table`, 5 entries of 8 bytes
constexpr uint32_t kRoundSpeedEntries = 5u;
constexpr uint32_t kStartEntryBytes = 20u;
constexpr uint32_t kRoundSpeedSecond = 0x801D9F3Cu;
constexpr uint32_t kFightByte9FC8 = 0x801D9FC8u;
constexpr uint32_t kSpeedIndex = 0x801DA092u;
constexpr uint32_t kRoundOptionByte = 0x801DA09Au;
constexpr uint32_t kFightWord8860 = 0x801D8860u;
constexpr uint32_t kFightWord88F0 = 0x801D88F0u;
constexpr uint32_t kNoticeTableBytes = 64u;
constexpr uint32_t kPlayerListBytes = 16u;
constexpr uint32_t kFightStateStart = 1u;
constexpr uint32_t kFightStateLesson = 4u;

// Fields of the slots and of `player_ext`.
using fight_ram::kObjStartFlag;
using fight_ram::kObjFacing;
using fight_ram::kObjGravity;
using fight_ram::kObjTimeScale;
using fight_ram::kObjTimeScaleBase;
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjPlacedModel;
using fight_ram::kObjProjectileType;
using fight_ram::kObjScreenX;
using fight_ram::kObjPropFlag;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjVoiceEntry;
using fight_ram::kObjActionCount;
using fight_ram::kObjCharacterCode;
using fight_ram::kObjPlacementValue;
using fight_ram::kExtActionFlags;
using fight_ram::kExtMatchupWord;
using fight_ram::kExtSecondMatchupWord;
using fight_ram::kExtActionCopy;

// Stops the program with the arena, record and count in the message, so that a bad record cannot
// make the placement loop write beyond the slots.
[[noreturn]] void bad_start_count(uint32_t arena, uint32_t record, uint32_t count) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Arena %u's start record at 0x%08X asks for %u objects; the fight has slots for 1-%u",
                  arena, record, count, kFightObjectCount);
    dedara::fatal_error("fighters_place_for_round", __LINE__, text);
}

}  // namespace

// Does nothing but run its prologue; it is registered so that calls to it have a target.
void empty_return_801BAC68(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801BAC68); }
void empty_return_801BAC70(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801BAC70); }

// Fills two adjoining tables of 64 bytes, each with a single value taken from the CPU level. As
// the level rises, the first value grows and the second falls: level 0 gives 5 and 59, level 50
// gives 255 and 9.
void fill_table_801D9E08(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BAF2C);
    const uint32_t level = rd8(rdram, kCpuLevel);
    // 5 * 50 + 5 is exactly 255, so from level 51 on the value is held there to fit a byte.
    const uint32_t a = level < 51 ? 5u * level + 5u : 255u;
    const uint32_t b = (59u - level) & 0xFFu;
    wr32(rdram, kCpuAiLearnSlot, 0);
    for (uint32_t i = 0; i < kNoticeTableBytes; ++i) {
        wr8(rdram, kCpuNoticeChance + i, a);
        wr8(rdram, kCpuNoticeChance + kNoticeTableBytes + i, b);
    }
}

namespace {

// The fighters' round values and the fight globals of a new round.
void set_up_players(uint8_t* rdram) {
    // Writes facing, handler, scale and time scale of slots 0 and 1, which
    // fighters_place_for_round also writes. Whichever of the two runs later decides those fields,
    // so this one has to come second for the values here to hold.
    const uint32_t p1 = slot_address(0);
    const uint32_t p2 = slot_address(1);
    wr8(rdram, p2 + kObjFacing, 0xFEu);
    uint32_t k = rd8(rdram, kSpeedIndex);
    // An index outside the five entries falls back to the first one.
    if (k >= kRoundSpeedEntries) k = 0;
    const uint32_t w = rd32(rdram, kRoundSpeedTable + 8u * k);
    wr32(rdram, kRoundSpeedSecond, rd32(rdram, kRoundSpeedTable + 4u + 8u * k));
    wr8(rdram, kFightByte9FC8, 0);
    for (const uint32_t s : {p1, p2}) {
        wr32(rdram, s + kObjTimeScale, w);
        wr32(rdram, s + kObjTimeScaleBase, w);
    }
    wr32(rdram, kSpawnSpeedWord, w);
    wr32(rdram, kRoundSpeedWord, w);
    // The shift halves the whole word at once: 0x01000100 would become 0x00800080.
    wr32(rdram, kHalfSpeedWord, w >> 1);
    // Health is held in the upper half of the word, and the write clears the lower half.
    wr32(rdram, p1 + kObjHealth, kFullHealth << 16);
    wr32(rdram, p2 + kObjHealth, kFullHealth << 16);
    if (rd8(rdram, kRoundOptionByte) != 0) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            wr8(rdram, slot_address(slot) + kObjActionCount, 5);
            wr8(rdram, ext_address(slot) + kExtActionCopy, 5);
            wr8(rdram, ext_address(slot) + kExtActionFlags, 31);
        }
    }
    // The last-bar flag is only ever set here, not cleared, so a slot that fails the test keeps
    // what it had.
    if (rd8(rdram, kFightState) == kFightStateStart) {
        if (rd8(rdram, kPlayerLists + 1) == 1) wr8(rdram, p1 + kObjLastBar, 1);
        if (rd8(rdram, kPlayerLists + kPlayerListBytes + 1) == 1) wr8(rdram, p2 + kObjLastBar, 1);
    }
    const uint32_t a = rd8(rdram, kFightPlayerInfo);
    const uint32_t b = rd8(rdram, kFightPlayerInfo + 4);
    wr8(rdram, p1 + kObjHandler, a + 1u);
    // Packs two info bytes into one: the second goes in the upper four bits, the low four bits of
    // the first below. Bytes 3 and 2 give handler 4 and code 0x23.
    wr8(rdram, p1 + kObjCharacterCode, (rd8(rdram, kFightPlayerInfo + 1) << 4) | (a & 0x0Fu));
    wr8(rdram, p2 + kObjHandler, b + 1u);
    // A 32-bit write, so the two bytes after the 16-bit scale are cleared as well.
    wr32(rdram, p1 + kObjScale, 0);
    wr32(rdram, p2 + kObjScale, 0);
    wr8(rdram, p2 + kObjCharacterCode, (rd8(rdram, kFightPlayerInfo + 5) << 4) | (b & 0x0Fu));
    // Compares only the low four bits, so two fighters that differ just in the upper bits count as
    // equal. In that case only the first matchup word is written, and the second keeps its value.
    if (((a ^ b) & 0x0Fu) != 0) {
        wr32(rdram, ext_address(0) + kExtMatchupWord, 0x88246360u);
        wr32(rdram, ext_address(0) + kExtSecondMatchupWord, 0x88246360u);
        wr32(rdram, ext_address(1) + kExtSecondMatchupWord, 0x884E6360u);
        wr32(rdram, ext_address(1) + kExtMatchupWord, 0x884E6360u);
    } else {
        wr32(rdram, ext_address(0) + kExtMatchupWord, 0x88378000u);
        wr32(rdram, ext_address(1) + kExtMatchupWord, 0x884B8000u);
    }
    // Starts the draw order as the plain slot order: 0, 1, 2 and so on.
    for (uint32_t i = 0; i < kFightObjectCount; ++i) wr8(rdram, kDrawOrderList + i, i);
    wr32(rdram, kFightClock, rd8(rdram, kFightState) == kFightStateLesson ? 0x60090000u : 0xC0090900u);
    wr32(rdram, kFightWord8860, 0);
    wr32(rdram, kClockTicks, 0);
    wr32(rdram, kFightWord88F0, 0x10000u);
    wr16(rdram, kIntroCountdown, 0x7000u);
}

}  // namespace

void round_setup_players(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BAD14, 0x801BAF2C);
    set_up_players(rdram);
    // The notice tables depend only on the CPU level, not on the values just set in the slots.
    DEDARA_CALL(0x801BAF2C, 0x801BAF2C, fill_table_801D9E08);
}

// Reads the arena's start record, which has an 8-byte head with the object count at offset 4,
// followed by entries of 20 bytes. Entry k fills slot k, so entry 2 is read from offset 48. Slots
// beyond the count are not touched.
void fighters_place_for_round(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BAF8C);
    const uint32_t arena = rd8(rdram, kStageByte);
    const uint32_t record = rd32(rdram, kArenaStartTable + 4u * arena);
    const uint32_t count = rd32(rdram, record + 4);
    if (count == 0 || count > kFightObjectCount) bad_start_count(arena, record, count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t r = record + 8u + kStartEntryBytes * k;
        const uint32_t s = slot_address(k);
        const uint32_t code = rd8(rdram, r + 3);
        // One byte holds two things: 0x81 sets the start flag to 0x80 and the handler to 1.
        wr8(rdram, s + kObjStartFlag, code & 0x80u);
        const uint32_t handler = code & 0x7Fu;
        wr8(rdram, s + kObjHandler, handler);
        uint32_t facing = 2;
        // Handler 1 skips the model, scale and flag fields, which keep their earlier contents, and
        // always faces 2.
        if (handler != 1) {
            wr8(rdram, s + kObjTypeByte, rd8(rdram, r + 2));
            wr8(rdram, s + kObjSpawnerHandler, 16);
            wr8(rdram, s + kObjDrawPosition, rd8(rdram, r + 1));
            wr8(rdram, s + kObjPlacedModel, rd8(rdram, r + 0));
            const uint32_t half = rd8(rdram, r + 17) << 8;
            wr16(rdram, s + kObjScale, half);
            wr16(rdram, s + kObjSecondScale, half);
            // This 16-bit read also covers byte 17, which supplies the scale above, so changing
            // that byte in a record alters both fields.
            wr16(rdram, s + kObjPlacementValue, rd16(rdram, r + 16));
            // The upper four bits are the fade mark, and bits 2, 1 and 0 are separate switches.
            // 0x35 gives a fade mark of 0x30, type 40 with height above the floor at 0, a clear
            // prop flag and facing 0xFE.
            const uint32_t g = rd8(rdram, r + 19);
            wr8(rdram, s + kObjFadeMark, g & 0xF0u);
            if ((g & 4u) != 0) {
                wr32(rdram, s + kObjHeightAboveFloor, 0);
                wr8(rdram, s + kObjProjectileType, 40);
            }
            wr8(rdram, s + kObjPropFlag, (g >> 1) & 1u);
            facing = (g & 1u) != 0 ? 0xFEu : 2u;
        }
        wr8(rdram, s + kObjFacing, facing);
        wr32(rdram, s + kObjGravity, 96);
        const uint32_t x = rd32(rdram, r + 4);
        wr32(rdram, s + kObjScreenX, x);
        wr32(rdram, s + kObjX, x);
        const uint32_t z = rd32(rdram, r + 8);
        // The low byte of the Z word is not part of the position: its low five bits pick the voice
        // entry, and the whole byte is then cleared. 0x00012003 gives entry 3 and Z 0x00012000.
        wr8(rdram, s + kObjVoiceEntry, z & 0x1Fu);
        wr32(rdram, s + kObjZ, z & 0xFFFFFF00u);
        wr32(rdram, s + kObjHeight, rd32(rdram, r + 12));
        // Every placed object starts with this same time scale; round_setup_players gives the
        // first two slots the speed of the round instead.
        wr32(rdram, s + kObjTimeScale, 0x01000100u);
        wr32(rdram, s + kObjTimeScaleBase, 0x01000100u);
    }
}

DEDARA_REGISTER(kSectionFight, 0x801BAC68, dedara::kSizeToNext, empty_return_801BAC68);
DEDARA_REGISTER(kSectionFight, 0x801BAC70, dedara::kSizeToNext, empty_return_801BAC70);
DEDARA_REGISTER(kSectionFight, 0x801BAD14, dedara::kSizeToNext, round_setup_players);
DEDARA_REGISTER(kSectionFight, 0x801BAF2C, dedara::kSizeToNext, fill_table_801D9E08);
DEDARA_REGISTER(kSectionFight, 0x801BAF8C, dedara::kSizeToNext, fighters_place_for_round);

}  // namespace bmk::translated
