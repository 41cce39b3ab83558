// The fight's short-lived timers: the camera-shake sequencer, the hit pause, and the
// end-of-frame counters (frame counter, shown health, countdown bytes, the round clock
// with its warning sound, the screen flash and brightness, the round-start countdown
// with its banner, and both sides' hit-count messages).
#include "fight_kit.h"
#include "translated/drawing/drawing_ram.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;
using camera_ram::kCameraShakeHeight;
using camera_ram::kGroundViewTimer;
using drawing_ram::kOverlaySpriteRequest;
using drawing_ram::kSceneBrightness;

namespace {

constexpr uint32_t kShownHealthHoldFrom = 68;
constexpr uint32_t kTimerHeld = 255;
constexpr uint32_t kRoundEndBlink = 0x10;
constexpr uint32_t kBannerX = 0xA000;
constexpr uint32_t kBannerY = 0x4000;
constexpr uint32_t kNaturalSize = 0x1000;
constexpr uint32_t kBrightStepFrom = 80;
constexpr uint32_t kClockFadeFull = 0x2200;
constexpr uint32_t kClockFadeStep = 0x100;
constexpr uint32_t kFramesPerSecond = 70;
constexpr uint32_t kClockWarning = 388;
constexpr uint32_t kIntroCue = 373;
constexpr int32_t kIntroClearAt = 33;
constexpr int32_t kIntroCueAt = 80;
constexpr int32_t kIntroShrinkBelow = 17;
constexpr uint32_t kIntroRiseStep = 1344;
constexpr uint32_t kIntroBannerY = 0x5400;
constexpr int32_t kIntroGrowEnd = 87;
constexpr uint32_t kIntroGrowStep = 130;
constexpr uint32_t kStageWithoutBanner = 18;
constexpr uint32_t kMoveListType = 3;

// Hit-count messages.
constexpr uint32_t kMessageFrames = 160;
// Codes below 3 draw and say nothing, though the side's countdown still runs down.
constexpr uint32_t kLowestCode = 3;
constexpr uint32_t kSpecialCode = 99;
constexpr uint32_t kSpecialRecord = 11;
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kVoiceBase = 4000;
constexpr uint32_t kVoiceLockoutFrames = 130;
constexpr uint32_t kVoiceAt = 136;
constexpr uint32_t kDrawAgeOffset = 48;
// Both columns are kept as distances from kHitMessage, so adding a side's own address (kHitMessage
// + 0 or + 2) picks that side's halfword.
constexpr uint32_t kMessageNumbers = 0x801D9180u - kHitMessage;     // column of the second number
constexpr uint32_t kMessageAttributeA = 0x801D9184u - kHitMessage;  // column of the attribute bytes

// Where end_of_frame_from takes up its work: Top is the whole routine, the others are labels
// inside its message loop.
enum class Start { Top, SideLoop, VoiceTest, DrawTest, NextSide };

}  // namespace

// Takes its input in registers: s7 and t8 are the position, t1 the size, with 0x1000 as natural
// size. There is one request slot, so a later call in the same frame replaces an earlier one.
void overlay_sprite_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEC0C);
    wr32(rdram, kOverlaySpriteRequest, u32(ctx->s7));
    wr32(rdram, kOverlaySpriteRequest + 4, u32(ctx->t8));
    wr32(rdram, kOverlaySpriteRequest + 8, u32(ctx->t1));
}

// Moves the shown health of the fighter in fp an eighth of the way to its real health. Shown 100
// and health 20 give a step of 10, so 90 is shown next.
void shown_health_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEC28);
    const uint32_t fighter = u32(ctx->fp);
    // The fighter's extension record lies in front of its object, hence the negative offset. While
    // its change counter is 68 or more, the shown value stands still.
    if (rd8(rdram, fighter - 2 * kPlayerExtStride + kExtChangeCounter) >= kShownHealthHoldFrom) return;
    const uint32_t shown = rd16(rdram, fighter + kObjShownHealth);
    // The arithmetic shift rounds down: a remaining drop of 1 to 7 gives step 0, so the shown
    // value rests there, while a rise of 1 gives -1 and still arrives exactly.
    const int32_t d = static_cast<int32_t>(shown - rd16(rdram, fighter + kObjHealth)) >> 3;
    wr16(rdram, fighter + kObjShownHealth, shown - static_cast<uint32_t>(d));
}

void empty_return_801AEC50(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801AEC50); }

// Must be called with a nonzero countdown, because the byte is lowered without a test and 0 would
// wrap to 255. The caller checks this.
void intro_countdown_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEB2C, 0x801AEB2E, 0x801AEB36);
    wr8(rdram, kFightByte9F70, 0);
    wr8(rdram, kIntroCountdown, rd8(rdram, kIntroCountdown) - 1u);
    if (rd8s(rdram, kIntroCountdown) == kIntroClearAt) {
        wr32(rdram, kSpecialStateWord, 0);
        wr32(rdram, kFightWord9F40, 0);
        wr32(rdram, kSceneBrightness, 0);
    }
    // The cue sounds at 80, one count before the banner first appears at 79.
    if (rd8s(rdram, kIntroCountdown) != kIntroCueAt) goto banner;
    ctx->a0 = kIntroCue;
    DEDARA_CALL_VRAM(0x801AEB2E, c::kFightSoundRequest);
banner:
    if (rd8(rdram, kMessageDrawOff) != 0 || rd8(rdram, kStageByte) == kStageWithoutBanner) return;
    {
        const int32_t count = rd8s(rdram, kIntroCountdown);
        if (count >= kIntroCueAt) return;
        ctx->s7 = kBannerX;
        // The last 16 counts shrink and move the banner together. Count 16 gives 1344 * 16 =
        // 0x5400 and 16 * 256 = 0x1000, exactly the resting values of the other branch, so there
        // is no jump; count 0 gives 0 for both.
        if (count < kIntroShrinkBelow) {
            ctx->t8 = reg(kIntroRiseStep * static_cast<uint32_t>(count));
            ctx->t1 = reg(static_cast<uint32_t>(count) * 256u);
        } else {
            // From 79 down the banner grows by 130 a count: 79 gives 1040, 56 gives 4030, and 55
            // would give 4160 and is capped at 4096.
            const uint32_t grown = kIntroGrowStep * static_cast<uint32_t>(kIntroGrowEnd - count);
            ctx->t8 = kIntroBannerY;
            ctx->t1 = grown < kNaturalSize ? grown : kNaturalSize;
        }
    }
    DEDARA_CALL(0x801AEB36, 0x801AEC0C, overlay_sprite_set);
}

// Runs the light first and the clock second, so the early returns that stop the clock leave the
// flash and the brightness moving.
void clock_and_light_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AEEE8, 0x801AEEEA);
    if (rd8(rdram, kFlashLevel) != 0) wr8(rdram, kFlashLevel, rd8(rdram, kFlashLevel) - 1u);
    if (rd16(rdram, kSceneBrightness) != 0) {
        uint32_t level = rd8(rdram, kSceneBrightness);
        const uint32_t target = rd8(rdram, kSceneBrightnessTarget);
        if (level != target) {
            const uint32_t step = target >= kBrightStepFrom ? 4u : 1u;
            // A climb that would pass the target steps down by 1 instead until a full step fits.
            // With target 82 and step 4, level 80 goes to 79, 78 and then 82.
            level = level + step <= target ? level + step : level - 1u;
            wr8(rdram, kSceneBrightness, level);
        }
    }
    // Each of these values holds the clock, and with it the tick count and the fade, for as long
    // as it is nonzero.
    if (rd8(rdram, kNoTimeLimit) != 0 || rd8(rdram, kLessonMsgClock) != 0 || rd8(rdram, kSuccessCueMark) != 0 ||
        rd8(rdram, kFightByte882F) != 0 || rd8(rdram, kControlLockSecond) != 0 || rd8(rdram, kSpecialStateWord) != 0 ||
        rd16(rdram, kSpecialStateValue) != 0)
        return;
    if (rd8(rdram, kFightState) == kMoveListType || (rd8(rdram, kFightState) & 0xFu) == 1u) return;
    if (rd8(rdram, kFightWord9238) != 0) return;
    // A clock of zero has run out and must stop here; otherwise the borrow below would turn the
    // three zero digits into 9s and start it again.
    if (rd32(rdram, kFightClock) == 0) return;
    {
        // The clock's first byte counts frames and the other three are decimal digits. The warning
        // therefore sounds three times, at 50, 30 and 10 frames, once all digits are zero.
        const uint32_t frames = rd8(rdram, kFightClock);
        if ((rd32(rdram, kFightClock) & 0xFFFFFFu) != 0 || (frames != 10 && frames != 30 && frames != 50)) goto run;
    }
    ctx->a0 = kClockWarning;
    DEDARA_CALL_VRAM(0x801AEEEA, c::kFightSoundRequest);
run:
    wr32(rdram, kClockTicks, rd32(rdram, kClockTicks) + 1u);
    // The fade is compared for equality, so it has to start on a whole step of 0x100; from 0 it is
    // full after 34 running frames.
    if (rd16(rdram, kClockFade) != kClockFadeFull) wr16(rdram, kClockFade, rd16(rdram, kClockFade) + kClockFadeStep);
    if (rd8(rdram, kFightClock) != 0) {
        wr8(rdram, kFightClock, rd8(rdram, kFightClock) - 1u);
        return;
    }
    // The frame byte is reloaded on the call that finds it at 0, so the digits move once in 71
    // calls: this one and the 70 decrements after it.
    wr8(rdram, kFightClock, kFramesPerSecond);
    // The lowest digit comes first. A zero digit becomes 9 and borrows from the next, so the bytes
    // 0, 0, 1 (100) become 9, 9, 0 (99).
    for (uint32_t digit = kFightClock + 1; digit <= kFightClock + 3; ++digit) {
        if (rd8(rdram, digit) != 0) {
            wr8(rdram, digit, rd8(rdram, digit) - 1u);
            return;
        }
        wr8(rdram, digit, 9);
    }
}

void empty_return_801AEEE0(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801AEEE0); }

// The end-of-frame counters and, in their last step, each side's hit-count message; the
// side's countdown address rides in s4 and its record in t2. The entries inside the
// message loop are reached by no code: they continue the loop from where they stand.
static void end_of_frame_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AEC58, 0x801AEC5A, 0x801AEC62, 0x801AEC6A, 0x801AEC72, 0x801AEC7A, 0x801AEC82, 0x801AEC8A, 0,
        0x801AED64, 0x801AEC82, 0x801AEC8A, 0,
        0x801AEDD8, 0x801AEC82, 0x801AEC8A, 0,
        0x801AEE44, 0x801AEC82, 0x801AEC8A, 0,
        0x801AEE74, 0x801AEC82, 0x801AEC8A, 0,
    };
    // Each row of the table opens with an entry's own address and closes with 0. Entries inside
    // the loop can reach just the two message calls, so a new call in the loop has to be added to
    // all five rows.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AEC5A, 0x801AEC62, 0x801AEC6A, 0x801AEC72, 0x801AEC7A, 0x801AEC82,
                           0x801AEC8A);
    switch (start) {
        case Start::Top: break;
        case Start::SideLoop: goto side_loop;
        case Start::VoiceTest: goto voice_test;
        case Start::DrawTest: goto draw_test;
        case Start::NextSide: goto next_side;
    }
    // Counted before the move-list test, so the frame counter also advances while the rest of the
    // step is skipped.
    wr32(rdram, kFightFrameCounter, rd32(rdram, kFightFrameCounter) + 1u);
    if (rd8(rdram, kMoveListFullView) != 0) return;
    ctx->fp = reg(slot_address(0));
    DEDARA_CALL(0x801AEC5A, 0x801AEC28, shown_health_step);
    ctx->fp = reg(slot_address(1));
    DEDARA_CALL(0x801AEC62, 0x801AEC28, shown_health_step);
    if (rd8(rdram, kVoiceLockout) != 0) wr8(rdram, kVoiceLockout, rd8(rdram, kVoiceLockout) - 1u);
    for (uint32_t timer : {kGroundViewTimer, kCloseupViewTimer}) {
        // A view timer of 255 is held and does not run down; 0 is finished.
        const uint32_t t = rd8(rdram, timer);
        if (t != 0 && t != kTimerHeld) wr8(rdram, timer, t - 1u);
    }
    DEDARA_CALL(0x801AEC6A, 0x801AEEE8, clock_and_light_step);
    // With the clock run out, the banner is requested while bit 0x10 of the round-end countdown is
    // clear, so it blinks: countdown values 31 to 16 hide it, 15 to 0 show it.
    if (rd32(rdram, kFightClock) != 0 || (rd8(rdram, kRoundEndCountdown) & kRoundEndBlink) != 0) goto intro;
    ctx->s7 = kBannerX;
    ctx->t8 = kBannerY;
    ctx->t1 = kNaturalSize;
    DEDARA_CALL(0x801AEC72, 0x801AEC0C, overlay_sprite_set);
intro:
    // Tested here because the step lowers the byte before looking at it. It also runs after the
    // request above, so an intro banner takes the overlay slot over.
    if (rd8(rdram, kIntroCountdown) == 0) goto messages;
    DEDARA_CALL(0x801AEC7A, 0x801AEB2C, intro_countdown_step);
messages:
    ctx->s4 = reg(kHitMessage);

side_loop:
    if (u32(ctx->s4) > kHitMessage + 2) return;
    {
        // The side is read again from s4 in each block, since an entry can start at any of these
        // labels. The braces are needed too: C++ forbids a goto past the initialisation of a local
        // still in scope.
        const uint32_t side = u32(ctx->s4);
        if (rd8(rdram, side) == 0) goto next_side;
        // Lowered before the tests below, so they see the frames left after this one.
        wr8(rdram, side, rd8(rdram, side) - 1u);
        const uint32_t code = rd8(rdram, side + 1);
        wr8(rdram, kMessageCode, code);
        if (code < kLowestCode) goto next_side;
        uint32_t k;
        // The order of the tests matters: 3 to 12 and 99 keep their own records even when the
        // special state value is set. Code 5 and code 105 both give record 2, and a code such as
        // 50 falls to record 9.
        if (code <= 12) {
            k = code - 3;
        } else if (code == kSpecialCode) {
            k = kSpecialRecord;
        } else if (rd16(rdram, kSpecialStateValue) != 0) {
            k = 10;
        } else if (code >= 103 && code <= 112) {
            k = code - 103;
        } else {
            k = 9;
        }
        ctx->t2 = reg(kHitMessageRecords + kRecordBytes * k);
    }
voice_test:
    {
        const uint32_t left = rd8(rdram, u32(ctx->s4));
        const uint32_t record = u32(ctx->t2);
        // The special record repeats its voice at each multiple of 8 from 112 up. Other records
        // speak once, with 136 frames left, and codes above 99 stay silent.
        const bool due = record == kHitMessageRecords + kRecordBytes * kSpecialRecord
                             ? left >= 112 && left % 8 == 0
                             : rd8(rdram, kMessageCode) <= kSpecialCode && left == kVoiceAt;
        // A zero first halfword means the record has no voice. Drawing goes on in each of these
        // cases.
        if (!due || rd8(rdram, kMessageVoiceOff) != 0 || rd16(rdram, record) == 0) goto draw_test;
        wr8(rdram, kVoiceLockout, kVoiceLockoutFrames);
        ctx->a0 = reg(rd16(rdram, record) + kVoiceBase);
    }
    DEDARA_CALL_VRAM(0x801AEC82, c::kSoundQueuePush);
draw_test:
    if (rd8(rdram, kMessageDrawOff) != 0) goto next_side;
    {
        const uint32_t side = u32(ctx->s4);
        wr16(rdram, kMessageNumber, rd16(rdram, side + kMessageNumbers));
        wr16(rdram, kMessageAttributes, rd16(rdram, side + kMessageAttributeA));
        ctx->s5 = reg(kGlyphList);
        // Falls to 0 with 48 frames left and is negative, as a 32-bit value, after that.
        ctx->t1 = reg(rd8(rdram, side) - kDrawAgeOffset);
    }
    DEDARA_CALL_VRAM(0x801AEC8A, c::kHitMessageDraw);
next_side:
    // Both calls above must leave s4 alone, because the loop finds its place by it.
    ctx->s4 += 2;
    goto side_loop;
}

void end_of_frame_step(uint8_t* rdram, DedaraContext* ctx) { end_of_frame_from(rdram, ctx, 0x801AEC58, Start::Top); }
void end_of_frame_entry_801AED64(uint8_t* rdram, DedaraContext* ctx) {
    end_of_frame_from(rdram, ctx, 0x801AED64, Start::SideLoop);
}
// Needs s4 on a side, t2 on its record and kMessageCode filled, as the code that sets them is
// skipped.
void end_of_frame_entry_801AEDD8(uint8_t* rdram, DedaraContext* ctx) {
    end_of_frame_from(rdram, ctx, 0x801AEDD8, Start::VoiceTest);
}
void end_of_frame_entry_801AEE44(uint8_t* rdram, DedaraContext* ctx) {
    end_of_frame_from(rdram, ctx, 0x801AEE44, Start::DrawTest);
}
void end_of_frame_entry_801AEE74(uint8_t* rdram, DedaraContext* ctx) {
    end_of_frame_from(rdram, ctx, 0x801AEE74, Start::NextSide);
}

// Plays a list of heights, one byte at a time, chosen by the sequence number; sequence 0 means no
// shake and holds the height at 0.
void camera_shake_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AF0C4);
    const uint32_t sequence = rd8(rdram, kCameraShakeSequence);
    if (sequence == 0) {
        wr8(rdram, kCameraShakeHeight, 0);
        return;
    }
    const uint32_t p = rd32(rdram, kCameraShakeTable + 4 * sequence) + rd8(rdram, kCameraShakePosition);
    const uint32_t v = rd8(rdram, p);
    wr8(rdram, kCameraShakeHeight, v);
    // One zero is an ordinary height; two in a row end the list. The bytes 5, 0, 3, 0, 0 play 5,
    // 0, 3 and then stop. The word write clears the sequence byte and the three bytes behind it.
    if (v == 0 && rd8(rdram, p + 1) == 0) {
        wr32(rdram, kCameraShakeSequence, 0);
        return;
    }
    // The position moves on when the frame counter is a multiple of 4, so a height lasts four
    // frames.
    if ((rd32(rdram, kFightFrameCounter) & 3u) == 0)
        wr8(rdram, kCameraShakePosition, rd8(rdram, kCameraShakePosition) + 1u);
}

// A pending pause is loaded and lowered in the same call: pending 6 leaves a count of 5. The
// pending byte is not cleared here, so the count is loaded again while it stays set.
void hit_pause_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AF2F4);
    const uint32_t pending = rd8(rdram, kHitPausePending);
    // The shift puts the pause into the counter's first byte and zero into the second.
    if (pending != 0) wr16(rdram, kHitPauseCount, pending << 8);
    if (rd8(rdram, kHitPauseCount) != 0) wr8(rdram, kHitPauseCount, rd8(rdram, kHitPauseCount) - 1u);
}

// Each address repeats the one its routine's prologue opens with, and the list runs in ascending
// order; keep both when adding a routine.
DEDARA_REGISTER(kSectionFight, 0x801AEB2C, dedara::kSizeToNext, intro_countdown_step);
DEDARA_REGISTER(kSectionFight, 0x801AEC0C, dedara::kSizeToNext, overlay_sprite_set);
DEDARA_REGISTER(kSectionFight, 0x801AEC28, dedara::kSizeToNext, shown_health_step);
DEDARA_REGISTER(kSectionFight, 0x801AEC50, dedara::kSizeToNext, empty_return_801AEC50);
DEDARA_REGISTER(kSectionFight, 0x801AEC58, dedara::kSizeToNext, end_of_frame_step);
DEDARA_REGISTER(kSectionFight, 0x801AED64, dedara::kSizeToNext, end_of_frame_entry_801AED64);
DEDARA_REGISTER(kSectionFight, 0x801AEDD8, dedara::kSizeToNext, end_of_frame_entry_801AEDD8);
DEDARA_REGISTER(kSectionFight, 0x801AEE44, dedara::kSizeToNext, end_of_frame_entry_801AEE44);
DEDARA_REGISTER(kSectionFight, 0x801AEE74, dedara::kSizeToNext, end_of_frame_entry_801AEE74);
DEDARA_REGISTER(kSectionFight, 0x801AEEE0, dedara::kSizeToNext, empty_return_801AEEE0);
DEDARA_REGISTER(kSectionFight, 0x801AEEE8, dedara::kSizeToNext, clock_and_light_step);
DEDARA_REGISTER(kSectionFight, 0x801AF0C4, dedara::kSizeToNext, camera_shake_step);
DEDARA_REGISTER(kSectionFight, 0x801AF2F4, dedara::kSizeToNext, hit_pause_step);

}  // namespace bmk::translated
