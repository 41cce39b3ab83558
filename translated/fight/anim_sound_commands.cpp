// Animation-script commands that request sounds while a move plays: a member of a sound
// group (the object's own or its opponent's, in either player's range or as a voice), a
// single sound in the player's range, a sound held back by a cool-down, and a voice with a
// sound after it that locks later voices out. Each is 4 bytes long with the sound or group
// number n as the halfword at a1 + 2; the cursor behind it waits in t2 and the return
// address in t3 while the request runs.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
namespace c = fight_callee;

namespace {

using fight_ram::kExtHoldFlag;  // `player_ext` byte: a fighter's group sounds are passed
constexpr uint32_t kRoundOverGroup = 154u;         // passed while the round-over marker is set
constexpr uint32_t kRoundOverSound = 4062u;
constexpr uint32_t kLessonSkippedSound = 89u;      // passed while `lesson_kind` is set
constexpr uint32_t kVoiceChannel = 1234u;          // channel selector of a voice
constexpr uint32_t kSecondPlayerOffset = 2000u;
constexpr uint32_t kVoiceOffset = 4000u;
constexpr uint32_t kPlainVoice = 65u;              // requested as an ordinary sound
using fight_ram::kSoundCooldown;  // counted down by the object manager
constexpr uint32_t kCooldownFrames = 20u;
constexpr uint32_t kVoiceThenSoundLockout = 70u;

uint32_t number(const uint8_t* rdram, const DedaraContext* ctx) { return rd16(rdram, u32(ctx->a1) + 2); }

}  // namespace

// Group n of the own handler number's list as a voice.
void anim_cmd_sound_group_voice(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE2BC, 0x801BE2BE);
    ctx->t2 = reg(u32(ctx->a1) + 4);
    ctx->a1 = kVoiceChannel;
    DEDARA_CALL(0x801BE2BE, 0x801BE308, sound_group_step);
}

// Group n of the own list in the range of slot gp; a fighter passes it while its
// `player_ext` +132 is set, and group 154 under the round-over marker.
void anim_cmd_sound_group(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE2C8, 0x801BE2CA, 0x801BE2D2);
    if (static_cast<int32_t>(u32(ctx->gp)) < static_cast<int32_t>(kFirstSpawnedSlot)) {
        if (rd8(rdram, u32(ctx->fp) - kFightObjectStride * 2 + kExtHoldFlag) != 0) goto pass;
        if (number(rdram, ctx) == kRoundOverGroup && rd16(rdram, kRoundEndMarker) != 0) goto pass;
    }
    ctx->t2 = reg(u32(ctx->a1) + 4);
    ctx->a1 = ctx->gp;
    DEDARA_CALL(0x801BE2CA, 0x801BE308, sound_group_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE2D2, 0x801BCCA4, anim_script_step_at);
}

// t2 = behind the command, a1 = the channel: a member of group n of the own list.
void sound_group_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE308, 0x801BE30A, 0x801BE312);
    ctx->t3 = ctx->ra;
    ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjHandler);
    ctx->a0 = rd16(rdram, u32(ctx->t2) - 2);
    DEDARA_CALL(0x801BE30A, 0x801B277C, fight_sound_group_play);
    ctx->a1 = ctx->t2;
    ctx->ra = ctx->t3;
    DEDARA_CALL(0x801BE312, 0x801BCCA4, anim_script_step_at);
}

void anim_cmd_sound_group_other_channel(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE324, 0x801BE326);
    ctx->t2 = reg(u32(ctx->a1) + 4);
    ctx->a1 = reg(u32(ctx->gp) ^ 1u);
    DEDARA_CALL(0x801BE326, 0x801BE308, sound_group_step);
}

// Group n of the opponent's list, in the opponent's range.
void anim_cmd_sound_group_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE330, 0x801BE332, 0x801BE33A);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t opponent = ctx->gp == 0 ? o + kFightObjectStride : o - kFightObjectStride;
        ctx->t2 = reg(u32(ctx->a1) + 4);
        ctx->v1 = rd8(rdram, opponent + kObjHandler);
        ctx->a0 = number(rdram, ctx);
        ctx->a1 = reg(u32(ctx->gp) ^ 1u);
        ctx->t3 = ctx->ra;
    }
    DEDARA_CALL(0x801BE332, 0x801B277C, fight_sound_group_play);
    ctx->a1 = ctx->t2;
    ctx->ra = ctx->t3;
    DEDARA_CALL(0x801BE33A, 0x801BCCA4, anim_script_step_at);
}

// Sound n unless the cool-down runs; it starts the cool-down.
void anim_cmd_sound_cooled(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE35C, 0x801BE378, 0x801BE35E);
    if (rd8(rdram, kSoundCooldown) != 0) goto pass;
    wr8(rdram, kSoundCooldown, kCooldownFrames);
    DEDARA_CALL(0x801BE378, 0x801BE378, anim_cmd_sound);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE35E, 0x801BCCA4, anim_script_step_at);
}

// Sound n; 4062 is passed under the round-over marker.
void anim_cmd_sound(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE378, 0x801BE398, 0x801BE37A);
    ctx->a0 = number(rdram, ctx);
    if (u32(ctx->a0) == kRoundOverSound && rd16(rdram, kRoundEndMarker) != 0) goto pass;
    DEDARA_CALL(0x801BE398, 0x801BE398, sound_request_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE37A, 0x801BCCA4, anim_script_step_at);
}

void sound_request_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE398, 0x801BE39C);
    ctx->t3 = ctx->ra;
    DEDARA_CALL(0x801BE39C, 0x801BE39C, sound_request_step_saved);
}

// a0 = the sound, t3 = the return address: the request, then on behind the command.
void sound_request_step_saved(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE39C, 0x801BE39E, 0x801BE3A6);
    ctx->t2 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL_VRAM(0x801BE39E, c::kFightSoundRequest);
    ctx->a1 = ctx->t2;
    ctx->ra = ctx->t3;
    DEDARA_CALL(0x801BE3A6, 0x801BCCA4, anim_script_step_at);
}

// Sound n in the player's range (plus 2000 for any slot but 0); 89 is passed in a lesson.
void anim_cmd_sound_player(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE3B0, 0x801BE3B2, 0x801BE3BA);
    ctx->a0 = number(rdram, ctx);
    if (u32(ctx->a0) == kLessonSkippedSound && rd8(rdram, kLessonKind) != 0) goto pass;
    if (ctx->gp != 0) ctx->a0 = reg(u32(ctx->a0) + kSecondPlayerOffset);
    DEDARA_CALL(0x801BE3B2, 0x801BE398, sound_request_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE3BA, 0x801BCCA4, anim_script_step_at);
}

// Voice n (65 as a plain sound), then sound n in the player's range; voices are locked out
// for 70 frames.
void anim_cmd_voice_then_sound(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE5BC, 0x801BE5BE, 0x801BE5C6, 0x801BE5CE);
    ctx->t2 = reg(u32(ctx->a1) + 4);
    ctx->a0 = number(rdram, ctx);
    if (u32(ctx->a0) != kPlainVoice) ctx->a0 = reg(u32(ctx->a0) + kVoiceOffset);
    ctx->t3 = ctx->ra;
    DEDARA_CALL_VRAM(0x801BE5BE, c::kFightSoundRequest);
    ctx->a0 = rd16(rdram, u32(ctx->t2) - 2);
    if (ctx->gp != 0 && u32(ctx->a0) != kPlainVoice) ctx->a0 = reg(u32(ctx->a0) + kSecondPlayerOffset);
    DEDARA_CALL_VRAM(0x801BE5C6, c::kFightSoundRequest);
    wr8(rdram, kVoiceLockout, kVoiceThenSoundLockout);
    ctx->a1 = ctx->t2;
    ctx->ra = ctx->t3;
    DEDARA_CALL(0x801BE5CE, 0x801BCCA4, anim_script_step_at);
}

DEDARA_REGISTER(kSectionFight, 0x801BE2BC, dedara::kSizeToNext, anim_cmd_sound_group_voice);
DEDARA_REGISTER(kSectionFight, 0x801BE2C8, dedara::kSizeToNext, anim_cmd_sound_group);
DEDARA_REGISTER(kSectionFight, 0x801BE308, dedara::kSizeToNext, sound_group_step);
DEDARA_REGISTER(kSectionFight, 0x801BE324, dedara::kSizeToNext, anim_cmd_sound_group_other_channel);
DEDARA_REGISTER(kSectionFight, 0x801BE330, dedara::kSizeToNext, anim_cmd_sound_group_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BE35C, dedara::kSizeToNext, anim_cmd_sound_cooled);
DEDARA_REGISTER(kSectionFight, 0x801BE378, dedara::kSizeToNext, anim_cmd_sound);
DEDARA_REGISTER(kSectionFight, 0x801BE398, dedara::kSizeToNext, sound_request_step);
DEDARA_REGISTER(kSectionFight, 0x801BE39C, dedara::kSizeToNext, sound_request_step_saved);
DEDARA_REGISTER(kSectionFight, 0x801BE3B0, dedara::kSizeToNext, anim_cmd_sound_player);
DEDARA_REGISTER(kSectionFight, 0x801BE5BC, dedara::kSizeToNext, anim_cmd_voice_then_sound);

}  // namespace bmk::translated
