// The presentation scenes' scripts, one per scene, run once per frame of the scene phase:
// they step the sprite's frame, swap in a second sprite record, play sounds on chosen
// frames, move the sprite and may reshape the scene time that drives the camera. And the
// screen's logic, with which the shown player skips ahead with START.
#include "translated/frontend/fighter_presentation.h"

#include "frontend_kit.h"
#include "translated/audio/driver.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// The scripts write this to the sprite flags byte in place of the usual 1. Scene 0 also reads it
// back as the sign that its second camera path is already installed.
constexpr uint32_t kNoSprite = 255;
constexpr uint32_t kFrame = kPresentationSpriteFrame, kStep = kPresentationSpriteStep, kRecord = kPresentationSpriteRecord;

// Each script's frame: the scene time and the return address.
constexpr int64_t kEventFrame = 0x20;
// Offsets from the lowered stack pointer. They lie above the first sixteen bytes, which the MIPS
// calling convention leaves to a callee for its register arguments.
constexpr uint32_t kEventTime = 0x18, kEventRa = 0x1C;

// Frame, step and record number are single bytes in the console's memory, not C++ state, so they
// carry over from one run of a script to the next.
uint32_t F(const uint8_t* rdram) { return rd8(rdram, kFrame); }
uint32_t S(const uint8_t* rdram) { return rd8(rdram, kStep); }
uint32_t R(const uint8_t* rdram) { return rd8(rdram, kRecord); }
// The mask makes a step of 255 act as -1: 21 + 255 = 276, which is stored as 20.
void set_F(uint8_t* rdram, uint32_t v) { wr8(rdram, kFrame, v & 0xFFu); }
void set_S(uint8_t* rdram, uint32_t v) { wr8(rdram, kStep, v & 0xFFu); }

// F + step, and F = to once it is `at` or more; true when it was put back.
bool advance(uint8_t* rdram, uint32_t step, uint32_t at, uint32_t to) {
    // The choice of `to` decides between a loop and a rest. With step 1, at 21 and to 1 the frame
    // runs 1 to 20 and starts over; with step 2, at 24 and to 23 it climbs and then stays, since
    // 23 + 2 = 25 is put back to 23. A resting frame returns true on each call, so the result
    // marks a single moment only for loops.
    set_F(rdram, F(rdram) + step);
    if (F(rdram) < at) return false;
    set_F(rdram, to);
    return true;
}

// Saves the return address and the scene time before any call can overwrite the registers. The
// stack pointer moves first, because the offsets count from its new value.
void event_enter(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kEventFrame;
    wr32(rdram, FE_FRAME(kEventRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kEventTime), u32(ctx->a1));
}
uint32_t event_time(const uint8_t* rdram, const DedaraContext* ctx) { return rd32(rdram, FE_FRAME(kEventTime)); }
// Undoes event_enter and must run exactly once on each path that went through it. The result is
// worked out by the caller before the stack pointer moves back, so it may still be read from the
// frame.
void event_leave(uint8_t* rdram, DedaraContext* ctx, uint32_t result) {
    ctx->v0 = reg(result);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kEventRa)));
    ctx->sp += kEventFrame;
}

// Fills only the argument registers; the caller makes the call itself. Nothing that changes a0 to
// a2 may come between the two.
void sound_arguments(const uint8_t* rdram, DedaraContext* ctx, uint32_t sound) {
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = sound;
    ctx->a2 = reg(mainloop::kSoundHandleSlots);
}

// Scene 0's tables and times.
constexpr uint32_t kSecondPath = 0x80291E50u;    // twelve floats
constexpr uint32_t kSecondAngles = 0x80291E80u;  // four floats
constexpr uint32_t kReverseEnd = 0x802947F0u;    // D1 (double)
constexpr uint32_t kThirdOffset = 0x802947F8u;   // D2 (double)
constexpr uint32_t kArcCentre = 0x80294800u;     // D3 (double)
constexpr uint32_t kSlideRate = 0x80294808u;     // D4 (double)
constexpr uint32_t kFlickerWord = 0x80292114u;

double unsigned_double(uint32_t n) { return static_cast<double>(n); }

// Scene 0's time mirrored: the sprite's arc once its frame has reached 8.
void reverse_stage_move(uint8_t* rdram, uint32_t n) {
    if (F(rdram) < 8) return;
    if (F(rdram) >= 34) {
        set_F(rdram, 13);
    } else if (F(rdram) >= 12) {
        set_S(rdram, 3);
    }
    // x starts at the scene's own point when n is 240 and falls by 3 per unit of time: at n = 300
    // it is 180 lower.
    const float nf = static_cast<float>(n);
    wrf(rdram, kPresentationSpritePoint, rdf(rdram, kSceneSpritePoints) - (nf - 240.0f) * 3.0f);
    // A parabola in time: y is 200 above the scene's point when n equals the centre, and back
    // level with it 120 units before or after. At 60 units off, v is 0.5 and the height is 150.
    const float v = static_cast<float>(unsigned_double(n) - rdd(rdram, kArcCentre)) / 120.0f;
    wrf(rdram, kPresentationSpritePoint + 4, ((-v * v) * 200.0f + 200.0f) + rdf(rdram, kSceneSpritePoints + 4));
}

// A double time as the 32-bit time the camera takes: a negative one is -1.
uint32_t time_word(double t) {
    // The range checks come before the cast because converting a double outside the range of
    // uint32_t is undefined in C++. Fractions are dropped, so 12.9 gives 12, while -0.5 gives
    // 0xFFFFFFFF and not 0.
    if (t < 0.0) return 0xFFFFFFFFu;
    if (t >= 4294967296.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(t);
}

}  // namespace

void scene_event_801C779C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C779C, 0x801C779E, 0x801C77A6);
    // This stage makes no calls, so it returns before event_enter and needs no event_leave. The
    // time goes back unchanged in v0.
    if (u32(ctx->a1) <= 240) {
        // The scene played forward: the frame swings between 1 and 21.
        set_F(rdram, F(rdram) + S(rdram));
        // The turn takes effect one run later: 21 is shown, then 20, and so on down to 1, where
        // the step becomes 1 again.
        if (F(rdram) >= 21) {
            set_S(rdram, 255);
        } else if (F(rdram) < 2) {
            set_S(rdram, 1);
        }
        wr8(rdram, kPresentationSpriteFlags, 1);
        ctx->v0 = ctx->a1;
        return;
    }
    event_enter(rdram, ctx);
    // The limit is a double read from memory, so the time is widened to double, which holds each
    // 32-bit value exactly.
    if (unsigned_double(event_time(rdram, ctx)) <= rdd(rdram, kReverseEnd)) {
        // The scene played backward, with a second sprite record.
        if (R(rdram) == 0) {
            ctx->a0 = 13;
            DEDARA_CALL(0x801C779E, kPresentationSpriteLoad, presentation_sprite_load);
            // Set after the load, so that the climb starts with step 2 whatever the load leaves in
            // the step byte.
            set_S(rdram, 2);
        }
        set_F(rdram, F(rdram) + S(rdram));
        reverse_stage_move(rdram, event_time(rdram, ctx));
        wr8(rdram, kPresentationSpriteFlags, 1);
        // Mirrors the time around 240, so the camera retraces its way: time 300 gives 180, and
        // time 480 gives 0.
        event_leave(rdram, ctx, 480 - event_time(rdram, ctx));
        return;
    }
    // The second camera path, without the sprite.
    if (rd8(rdram, kPresentationSpriteFlags) != kNoSprite) {
        ctx->a0 = reg(kSecondPath);
        ctx->a1 = reg(kSecondAngles);
        DEDARA_CALL(0x801C77A6, kPresentationCameraSet, presentation_camera_set);
        wr8(rdram, kPresentationSpriteFlags, kNoSprite);
        event_leave(rdram, ctx, time_word(unsigned_double(event_time(rdram, ctx)) - rdd(rdram, kThirdOffset)));
        return;
    }
    event_leave(rdram, ctx, time_word(unsigned_double(event_time(rdram, ctx)) - rdd(rdram, kReverseEnd)));
}

void scene_event_801C7A50(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7A50, 0x801C7A52, 0x801C7A5A, 0x801C7A62);
    event_enter(rdram, ctx);
    wrf(rdram, scene_ram::kSceneScale, 40.0f);
    if (event_time(rdram, ctx) < 240) {
        set_F(rdram, F(rdram) + S(rdram));
        if (F(rdram) >= 11) {
            set_S(rdram, 255);
            // The frame swings up to 11 again and again; the flag, set before the call, keeps
            // later peaks from starting the music anew.
            if (rd8(rdram, kPresentationMusicFlag) == 0) {
                wr8(rdram, kPresentationMusicFlag, 1);
                DEDARA_CALL_VRAM(0x801C7A52, audio_ram::kMusic2Play);
            }
        } else if (F(rdram) < 2) {
            set_S(rdram, 1);
        }
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 132;
            DEDARA_CALL(0x801C7A5A, kPresentationSpriteLoad, presentation_sprite_load);
        }
        {
            // The flicker: the word's second byte is the frame; from time 360 it stops at 2304.
            uint32_t v = rd32(rdram, kFlickerWord);
            set_F(rdram, v >> 8);
            // Holding waits for both conditions: after time 360 the flicker runs on until the word
            // is next at 2304, and then frame 9 stays.
            if (!(event_time(rdram, ctx) >= 360 && v == 2304)) {
                v += 128;
                if (v > 2560) v = 1792;
            }
            wr32(rdram, kFlickerWord, v);
            // The wrap to 1792 leaves the word on multiples of 128, which never meet 2352. The
            // sound can therefore come only on the way up from a starting value that is 48 above
            // such a multiple.
            if (v == 2352) sound_arguments(rdram, ctx, 26);
        }
        if (rd32(rdram, kFlickerWord) == 2352) {
            DEDARA_CALL_VRAM(0x801C7A62, kSoundPlay);
        }
    }
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

void scene_event_801C7B74(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7B74, 0x801C7B76, 0x801C7B7E, 0x801C7B86);
    event_enter(rdram, ctx);
    if (event_time(rdram, ctx) < 206) {
        // The sound belongs to the wrap, so it plays once per loop of twenty frames.
        if (advance(rdram, 1, 21, 1)) {
            sound_arguments(rdram, ctx, 220);
            DEDARA_CALL_VRAM(0x801C7B76, kSoundPlay);
        }
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 117;
            DEDARA_CALL(0x801C7B7E, kPresentationSpriteLoad, presentation_sprite_load);
            set_F(rdram, 41);
            sound_arguments(rdram, ctx, 224);
            DEDARA_CALL_VRAM(0x801C7B86, kSoundPlay);
        }
        // Down to 26, then 27 and 26 in turn.
        const uint32_t b = F(rdram);
        set_F(rdram, b - 1);
        if (b < 27) set_F(rdram, 27);
    }
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

void scene_event_801C7C48(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7C48, 0x801C7C4A, 0x801C7C52);
    event_enter(rdram, ctx);
    if (event_time(rdram, ctx) < 211) {
        advance(rdram, 1, 21, 2);
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 131;
            DEDARA_CALL(0x801C7C4A, kPresentationSpriteLoad, presentation_sprite_load);
        }
        advance(rdram, 2, 42, 41);
        // The climb goes by twos, so 24 is met only from an even frame. Past it the frame rises
        // until it rests at 41, so the sound does not repeat.
        if (F(rdram) == 24) {
            sound_arguments(rdram, ctx, 194);
            DEDARA_CALL_VRAM(0x801C7C52, kSoundPlay);
        }
    }
    wr8(rdram, kPresentationGrey, 64);
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

void scene_event_801C7D10(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7D10, 0x801C7D12, 0x801C7D1A);
    event_enter(rdram, ctx);
    wr8(rdram, kPresentationSpriteFlags, 1);
    if (event_time(rdram, ctx) < 240) {
        advance(rdram, 1, 17, 1);
        // The loop runs 1 to 16, so the sound plays twice in each pass.
        if (F(rdram) == 1 || F(rdram) == 8) {
            sound_arguments(rdram, ctx, 44);
            DEDARA_CALL_VRAM(0x801C7D12, kSoundPlay);
        }
        {
            // The sprite slides in to its place at time 240.
            const uint32_t left = 240u - event_time(rdram, ctx);
            const double x = rdd(rdram, kSlideRate) * static_cast<double>(left) +
                             static_cast<double>(rdf(rdram, kSceneSpritePoints + 12 * 4));
            wrf(rdram, kPresentationSpritePoint, static_cast<float>(x));
        }
        event_leave(rdram, ctx, event_time(rdram, ctx));
        return;
    }
    // The swap waits for record number 1 here, where the other scripts test for 0.
    if (R(rdram) == 1) {
        ctx->a0 = 133;
        DEDARA_CALL(0x801C7D1A, kPresentationSpriteLoad, presentation_sprite_load);
    }
    advance(rdram, 2, 24, 23);
    // A constant time holds the camera still while the sprite's second action plays on.
    event_leave(rdram, ctx, 240);
}

void scene_event_801C7E3C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7E3C);
    set_F(rdram, 1);
    ctx->v0 = ctx->a1;
}

void scene_event_801C7E54(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7E54, 0x801C7E56, 0x801C7E5E);
    event_enter(rdram, ctx);
    wr32(rdram, kCameraMoveTimer, 1);
    if (event_time(rdram, ctx) < 241) {
        advance(rdram, 1, 21, 2);
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 130;
            DEDARA_CALL(0x801C7E56, kPresentationSpriteLoad, presentation_sprite_load);
            sound_arguments(rdram, ctx, 237);
            DEDARA_CALL_VRAM(0x801C7E5E, kSoundPlay);
        }
        // Starts in the same run as the load, so the new record is first shown one step on; the
        // frame then rests at 43.
        advance(rdram, 2, 44, 43);
    }
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

void scene_event_801C7F0C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7F0C, 0x801C7F0E, 0x801C7F16, 0x801C7F1E);
    event_enter(rdram, ctx);
    wr8(rdram, kPresentationSpriteFlags, 1);
    if (event_time(rdram, ctx) < 211) {
        if (advance(rdram, 1, 21, 2)) {
            sound_arguments(rdram, ctx, 240);
            DEDARA_CALL_VRAM(0x801C7F0E, kSoundPlay);
        }
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 132;
            DEDARA_CALL(0x801C7F16, kPresentationSpriteLoad, presentation_sprite_load);
        }
        if (!advance(rdram, 2, 40, 39) && F(rdram) == 16) {
            sound_arguments(rdram, ctx, 248);
            DEDARA_CALL_VRAM(0x801C7F1E, kSoundPlay);
        }
    }
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

void scene_event_801C7FEC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C7FEC);
    wr8(rdram, kPresentationSpriteFlags, kNoSprite);
    ctx->v0 = ctx->a1;
}

void scene_event_801C8004(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C8004, 0x801C8006, 0x801C800E);
    event_enter(rdram, ctx);
    if (event_time(rdram, ctx) < 240) {
        wrf(rdram, scene_ram::kSceneScale, 390.0f);
        advance(rdram, 1, 21, 1);
        event_leave(rdram, ctx, event_time(rdram, ctx));
        return;
    }
    if (R(rdram) == 0) {
        ctx->a0 = 171;
        DEDARA_CALL(0x801C8006, kPresentationSpriteLoad, presentation_sprite_load);
    }
    // With both bounds at 71 the frame climbs by twos and rests on 71 itself.
    advance(rdram, 2, 71, 71);
    if (F(rdram) == 28) {
        sound_arguments(rdram, ctx, 259);
        DEDARA_CALL_VRAM(0x801C800E, kSoundPlay);
    }
    event_leave(rdram, ctx, 240);
}

void scene_event_801C80D0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C80D0, 0x801C80D2, 0x801C80DA);
    event_enter(rdram, ctx);
    if (event_time(rdram, ctx) < 120) {
        advance(rdram, 1, 21, 1);
    } else {
        if (R(rdram) == 0) {
            ctx->a0 = 160;
            DEDARA_CALL(0x801C80D2, kPresentationSpriteLoad, presentation_sprite_load);
            // From here on the step byte is a counter and no longer a step, so it has to start at
            // 0.
            set_S(rdram, 0);
            sound_arguments(rdram, ctx, 139);
            DEDARA_CALL_VRAM(0x801C80DA, kSoundPlay);
        }
        if (R(rdram) == 160) {
            // Up to 12, held there for ten frames of the counter, then on up to 29.
            set_F(rdram, F(rdram) + 2);
            // Counts 1 to 9 put the frame back to 12; at count 10 it gets through as 14. From
            // there it goes by twos to 28, and the next step, 30, is cut to 29.
            if (F(rdram) >= 12) {
                set_S(rdram, S(rdram) + 1);
                if (S(rdram) < 10) {
                    set_F(rdram, 12);
                } else if (F(rdram) >= 29) {
                    set_F(rdram, 29);
                }
            }
        }
    }
    event_leave(rdram, ctx, event_time(rdram, ctx));
}

namespace {
constexpr uint32_t kStartButton = 0x1000u;
constexpr int64_t kLogicFrame = 0x20;
constexpr uint32_t kLogicController = 0x10, kLogicHigh = 0x14, kLogicLow = 0x18, kLogicRa = 0x1C;
}  // namespace

// Takes the controller number in a0 and its buttons as a pair of words in a2 and a3. All three are
// kept in the frame, since the call below may overwrite the registers before the buttons are
// stored.
void presentation_scene_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C81CC, 0x801C81CE);
    ctx->sp -= kLogicFrame;
    wr32(rdram, FE_FRAME(kLogicRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kLogicController), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kLogicHigh), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kLogicLow), u32(ctx->a3));
    {
        const uint32_t i = u32(ctx->a0);
        const uint32_t low = u32(ctx->a3);
        // Only a fresh press counts: START must be down now and up in the stored word, so holding
        // the button skips a single phase. Sides are numbered from 1, so controller 0 acts for
        // side 1.
        const bool pressed = (low & kStartButton) != 0 && (rd32(rdram, kFePadPrevious + 8 * i + 4) & kStartButton) == 0;
        if (i + 1 != rd8(rdram, kFeWinnerSide) || !pressed) goto store;
    }
    if ((rd8(rdram, kPresentationFlags) & (kPresentationSceneBit | kPresentationPictureBit)) != 0) {
        // The mask clears the two lowest bits and keeps the rest, so phases still flagged there
        // can follow. In the other branch nothing is kept and the flags drop to 0.
        wr8(rdram, kPresentationFlags, rd8(rdram, kPresentationFlags) & 0xFCu);
        DEDARA_CALL(0x801C81CE, kCaptionListSelect, caption_list_select);
    } else {
        wr8(rdram, kPresentationFlags, 0);
    }
    wr8(rdram, kPresentationEndRequest, 1);
store:
    {
        // Reached on each path, pressed or not, and only after the comparison. Stored any earlier,
        // the current buttons would be compared with themselves and no press would ever be seen.
        const uint32_t i = rd32(rdram, FE_FRAME(kLogicController));
        wr32(rdram, kFePadPrevious + 8 * i, rd32(rdram, FE_FRAME(kLogicHigh)));
        wr32(rdram, kFePadPrevious + 8 * i + 4, rd32(rdram, FE_FRAME(kLogicLow)));
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kLogicRa)));
    ctx->sp += kLogicFrame;
}

// Each address here is the one its function passes first to DEDARA_PROLOGUE; the two have to stay
// equal.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C779C, dedara::kSizeToNext, scene_event_801C779C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7A50, dedara::kSizeToNext, scene_event_801C7A50);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7B74, dedara::kSizeToNext, scene_event_801C7B74);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7C48, dedara::kSizeToNext, scene_event_801C7C48);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7D10, dedara::kSizeToNext, scene_event_801C7D10);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7E3C, dedara::kSizeToNext, scene_event_801C7E3C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7E54, dedara::kSizeToNext, scene_event_801C7E54);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7F0C, dedara::kSizeToNext, scene_event_801C7F0C);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C7FEC, dedara::kSizeToNext, scene_event_801C7FEC);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C8004, dedara::kSizeToNext, scene_event_801C8004);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C80D0, dedara::kSizeToNext, scene_event_801C80D0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C81CC, dedara::kSizeToNext, presentation_scene_logic);

}  // namespace bmk::translated
