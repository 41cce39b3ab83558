// The game's top level, one fight per call: the front end, the fight overlay and the
// fight's set-up, then the frame loop on the scheduler's messages. A retrace draws a
// frame when fewer than two graphics tasks are pending (the fight step, the sound
// requests, the camera, the drawing passes in their fixed order, the pause overlay, the
// task), else advances the logic only or steps the pause animation; a finished fight
// leaves through the exit path once every sent task is done.
//
// Everything that must outlive a call lives in the routine's N64 stack frame or in game
// RAM, so that a thread restored from a save state re-enters at any call site.
#include "translated/mainloop/main_loop.h"

#include "dedara/kit.h"
#include "mainloop_kit.h"
#include "translated/boot/ram.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/fight_mode.h"
#include "translated/mainloop/loaders.h"
#include "translated/mainloop/view.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {

// The routine's stack frame.
constexpr int64_t kFrameSize = 0x60;
// Offsets 0x00 to 0x0F are the slots of a0 to a3 in the calling convention, so the fifth argument
// goes to 0x10. The names count arguments from zero.
constexpr int64_t kArg4 = 0x10;  // outgoing stack arguments
constexpr int64_t kArg5 = 0x14;
constexpr int64_t kArg6 = 0x18;
constexpr int64_t kMusicTable = 0x20;   // 12-byte copy of the music track table
constexpr int64_t kMessageSlot = 0x2C;  // receives each message of the frame queue
constexpr int64_t kMusicPlaying = 0x30; // byte: sequence last started by the music switch
constexpr int64_t kHeaderEnd = 0x34;    // two words: the list position behind each header
constexpr int64_t kLoopIndex = 0x3C;    // request, fighter and screen-item index
constexpr int64_t kRequestSlot = 0x40;  // handle slot of the request being played
constexpr int64_t kGlyphStart = 0x44;   // first glyph entry written by the pause overlay
constexpr int64_t kSavedS6 = 0x50;
constexpr int64_t kSavedRa = 0x54;

#define FRAME(off) (ctx->sp + (off))

constexpr uint32_t kMusicRequestA = 0x742;
// The three B values are 1863, 3863 and 5863: one number in each of the ranges, 2000 apart, into
// which the request loop sorts sounds. They are therefore compared before the range's base is
// subtracted.
constexpr uint32_t kMusicRequestB1 = 0x747;
constexpr uint32_t kMusicRequestB2 = 0xF17;
constexpr uint32_t kMusicRequestB3 = 0x16E7;
constexpr uint32_t kSequenceA = 43;
constexpr uint32_t kSequenceB = 46;
constexpr uint32_t kSceneMusic12 = 41;
constexpr uint32_t kSoundNumberLimit = 430;
// From this flash level on, a frame is filled with one colour in place of the scene, and the
// sprite and effect passes are skipped.
constexpr uint32_t kFlashFill = 32;

// Running: not paused and the fight's Z toggle clear.
bool running(const uint8_t* rdram) { return rd8(rdram, kPauseState) == 0 && rd8(rdram, kMoveListFullView) == 0; }

// Match preparation from the front end's choices, the fight's frame buffers and the
// cleared request list.
void match_preparation(uint8_t* rdram, const DedaraContext* ctx) {
    // A helper in C++ does not move ctx->sp, so FRAME here reaches the frame of game_main_loop.
    // The music table must already have been copied there.
    const uint32_t kind = rd8(rdram, kSettingsMatchKind);
    const uint32_t mode = rd8(rdram, kControlMode);
    // The first entry of each player's list becomes that player's fighter; the second list starts
    // kSettingsListLength bytes behind the first.
    if ((kind == 1 || kind == 17) && mode != 3) {
        wr8(rdram, kMatchSetup + 0, rd8(rdram, kCharacterLists));
        wr8(rdram, kMatchSetup + 1, rd8(rdram, kCharacterLists + kSettingsListLength));
    }
    // Must come before the track is looked up, so that the zero is left alone by the step below.
    if (rd8(rdram, kLadderPosition) == 10) {
        wr8(rdram, kFightMusicTrack, 0);
        wr32(rdram, kSpecialMatchKind, 0);
    }
    const uint32_t track = rd8(rdram, kFightMusicTrack);
    // The track is an index counted from 1 into the 12-byte table copy, and 0 means no track: 3
    // reads byte 2. A special match of kind 1 then clears the result again.
    if (track != 0) wr8(rdram, kFightMusicTrack, dedara::lbu(rdram, FRAME(kMusicTable) + (track - 1)));
    if (rd32(rdram, kSpecialMatchKind) == 1) wr8(rdram, kFightMusicTrack, 0);
    if (mode == 3) {
        wr16(rdram, kDemoTimer, kDemoTimerStart);
        wr8(rdram, kInfoBandFlag, 0);
    }
    wr32(rdram, kFrameBufferTable, kFrameBuffer0);
    wr32(rdram, kFrameBufferTable + 4, kFrameBuffer1);
    wr32(rdram, kSoundRequestCount, 0);
    wr8(rdram, kMusicEnabled, 1);
}

// For the kinds not handled here the scene number stays as it was. In control mode 3 a match of
// kind 2 does not move to scene 12.
void scene_choice(uint8_t* rdram) {
    const uint32_t kind = rd32(rdram, kSpecialMatchKind);
    if (kind == 1) {
        wr8(rdram, kSceneNumber, 11);
    } else if (kind == 2 && rd8(rdram, kControlMode) != 3) {
        wr8(rdram, kSceneNumber, 12);
    }
}

// Scene 12: both fighters take one player's choice.
void scene12_fighters(uint8_t* rdram) {
    // Control mode 1 copies the second player's choice to the first, including byte 3 to byte 2.
    // The other modes copy only the character, as byte 2 already belongs to the first player and
    // game_main_loop sets byte 3 to 0 for scene 12.
    if (rd8(rdram, kSceneNumber) != 12) return;
    if (rd8(rdram, kControlMode) == 1) {
        wr8(rdram, kMatchSetup + 0, rd8(rdram, kMatchSetup + 1));
        wr8(rdram, kMatchSetup + 2, rd8(rdram, kMatchSetup + 3));
    } else {
        wr8(rdram, kMatchSetup + 1, rd8(rdram, kMatchSetup + 0));
    }
}

void fight_state_reset(uint8_t* rdram) {
    // Run state 1 is the normal fight. At 2 the frame loop starts the end-of-match camera and
    // moves on to 3, and at 0 it leaves through the exit path.
    wr8(rdram, kFightRunState, 1);
    wr8(rdram, kFightExitCode, 0);
    wr8(rdram, kMatchOverLatch, 0);
    wr8(rdram, kHiddenPlayer, 0);
    wr8(rdram, kPauseState, 0);
    wr8(rdram, kZToggleCounter, 0);
    wr32(rdram, kScreenItemCount, 0);
}

// Scene 12's colours and the camera's start position of the scene.
void camera_start(uint8_t* rdram) {
    const uint32_t scene = rd8(rdram, kSceneNumber);
    if (scene == 12) {
        wr8(rdram, kNegativeColourOffset + 0, 0);
        wr8(rdram, kNegativeColourOffset + 1, 64);
        wr8(rdram, kNegativeColourOffset + 2, 64);
    }
    // Each scene has five words, 20 bytes: scene 3 starts at byte 60. The words are copied as raw
    // bits. The roll has no entry in the table and starts at zero.
    const uint32_t start = kCameraPoseTable + 20 * scene;
    wr32(rdram, kCameraPosition, rd32(rdram, start + 0));
    wr32(rdram, kCameraY, rd32(rdram, start + 4));
    wr32(rdram, kCameraZ, rd32(rdram, start + 8));
    wr32(rdram, kCameraPitch, rd32(rdram, start + 12));
    wr32(rdram, kCameraYaw, rd32(rdram, start + 16));
    wrf(rdram, kCameraRoll, 0.0f);
}

// Fighter marks and the players' character lists. A list length from the saved settings
// is held to the 11 characters a settings list has, so that a damaged value cannot copy
// past its `player_lists` record.
void fighter_marks_and_lists(uint8_t* rdram) {
    for (uint32_t p = 0; p < 2; ++p) {
        if (rd8(rdram, kMatchSetup + 2 + p) == 9) wr8(rdram, kFighterStartByte + kFightObjectStride * p, 1);
    }
    // Control mode 3 keeps the player lists as they are; only the marks above are set.
    if (rd8(rdram, kControlMode) == 3) return;
    for (uint32_t p = 0; p < 2; ++p) {
        uint32_t n = rd8(rdram, kCharacterListSizes + p);
        if (n > kSettingsListLength) n = kSettingsListLength;
        // A player list is a zero byte, the number of characters and then the characters
        // themselves.
        const uint32_t list = kPlayerLists + kPlayerListStride * p;
        wr8(rdram, list + 0, 0);
        wr8(rdram, list + 1, n);
        for (uint32_t k = 0; k < n; ++k) {
            wr8(rdram, list + 2 + k, rd8(rdram, kCharacterLists + kSettingsListLength * p + k));
        }
    }
}

void tracked_point_colours_clear(uint8_t* rdram, uint32_t parity) {
    const uint32_t record = kTrackedPoints + kTrackedPointStride * parity;
    wr16(rdram, record + 0x28, 0);
    wr16(rdram, record + 0x2A, 0);
    wr16(rdram, record + 0x2C, 0);
}

// Narrowed view of the Z-toggled fight: scissor x 48 to 272.
void narrowed_view(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    const uint32_t scene = rd8(rdram, kSceneNumber);
    // The toggle counter gains one per finished task and stops at 4, so the narrowed view begins
    // only after four tasks have been done since the counter was zero. Scenes 1, 5 and 8 keep the
    // full width.
    if (rd8(rdram, kInfoBandFlag) == 0 || rd8(rdram, kMoveListFullView) == 0 || rd8(rdram, kZToggleCounter) != 4 ||
        scene == 1 || scene == 5 || scene == 8) {
        return;
    }
    dl_append(rdram, ctx, site, 0xE7000000u, 0x00000000u);
    dl_append(rdram, ctx, site, 0xED0C0000u, 0x004403C0u);
    dl_append(rdram, ctx, site, 0xE7000000u, 0x00000000u);
}

// The translucent black band: the information band, or the Z-toggle frame.
void information_band(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    // With the flag clear, neither form of the band is drawn. Rectangle corners are in quarter
    // pixels: the Z-toggle form covers x 50 to 270 and y 0 to 239, the plain band x 0 to 319 and y
    // 200 to 230.
    if (rd8(rdram, kInfoBandFlag) == 0) return;
    dl_append(rdram, ctx, site, 0xE7000000u, 0x00000000u);
    dl_append(rdram, ctx, site, 0xFCFFFFFFu, 0xFFFDF6FBu);
    dl_append(rdram, ctx, site, 0xB900031Du, 0x00504240u);
    dl_append(rdram, ctx, site, 0xFA000000u, 0x000000A0u);
    if (rd8(rdram, kMoveListFullView) != 0) {
        dl_append(rdram, ctx, site, 0xF64383BCu, 0x000C8000u);
    } else {
        dl_append(rdram, ctx, site, 0xF64FC398u, 0x00000320u);
    }
}

// An entry is four halfwords, 8 bytes in all. A character of 0 ends the list, and pause_overlay
// relies on that to find the end of the fight's glyphs.
void glyph_entry(uint8_t* rdram, uint32_t index, uint32_t character, int32_t value, uint32_t x, uint32_t y) {
    const uint32_t e = kGlyphList + 8 * index;
    wr16(rdram, e + 0, character);
    wr16(rdram, e + 2, static_cast<uint32_t>(value));
    wr16(rdram, e + 4, x);
    wr16(rdram, e + 6, y);
}

// The pause overlay up to its panel: the box, the highlight step and the menu's texts
// behind the fight's glyphs. Returns the first entry written.
uint32_t pause_overlay(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    // Works on the live glyph list: the texts are added behind the fight's entries, and
    // game_main_loop cuts them off again at the returned index once the panel is drawn. Without
    // that cut the next frame would append behind this frame's texts.
    dl_append(rdram, ctx, site, 0xE7000000u, 0x00000000u);
    dl_append(rdram, ctx, site, 0xFCFFFFFFu, 0xFFFDF6FBu);
    dl_append(rdram, ctx, site, 0xB900031Du, 0x00504240u);
    dl_append(rdram, ctx, site, 0xFA000000u, 0x000000A0u);
    dl_append(rdram, ctx, site, 0xF6344204u, 0x001B8140u);

    const uint32_t state = rd8(rdram, kPauseState);
    // States 1 and 3 move the delay down towards 0, the others up towards 60, by 4 per retrace.
    // The frame loop takes the same step when it cannot draw, so the animation keeps its speed.
    int32_t d = rd8s(rdram, kPauseDelay);
    if (state == 1 || state == 3) {
        if (d > 0) d -= 4;
    } else if (d < 60) {
        d += 4;
    }
    wr8(rdram, kPauseDelay, static_cast<uint32_t>(d));
    d = rd8s(rdram, kPauseDelay);

    // Finds the terminator of the fight's glyphs, looking at no more than 15 entries, so `k` is at
    // most 15.
    uint32_t k = 0;
    while (k < 15 && rd16(rdram, kGlyphList + 8 * k) != 0) ++k;

    // The two values move in opposite directions as the delay changes. At 0 they are 491520 and
    // 245760, which the division by 130 turns into 3780 and 1890; at 60 they have changed places.
    // This shifts the highlight from one menu line to the other.
    const int32_t falling = 491520 - 4096 * d;
    const int32_t rising = 4096 * d + 245760;
    if (state == 1 || state == 2) {
        for (uint32_t j = 0; j < 5; ++j) {
            glyph_entry(rdram, k + j, rd8(rdram, kPauseTextFirst + j), falling / 130, 0x4180 + 0x700 * j, 0x5A00);
        }
        for (uint32_t j = 0; j < 4; ++j) {
            glyph_entry(rdram, k + 5 + j, rd8(rdram, kPauseTextSecond + j), rising / 130, 0x4500 + 0x700 * j, 0x7300);
        }
    } else if (state == 3 || state == 4) {
        for (uint32_t j = 0; j < 4; ++j) {
            glyph_entry(rdram, k + j, rd8(rdram, kPauseTextSecond + j), 4096, 0x4500 + 0x700 * j, 0x5A00);
        }
        for (uint32_t j = 0; j < 2; ++j) {
            glyph_entry(rdram, k + 4 + j, rd8(rdram, kPauseTextThird + j), falling / 160, 0x3C00 + 0x700 * j, 0x7400);
        }
        for (uint32_t j = 0; j < 3; ++j) {
            glyph_entry(rdram, k + 6 + j, rd8(rdram, kPauseTextFourth + j), rising / 160, 0x5500 + 0x700 * j, 0x7300);
        }
    }
    // Both menus write nine entries, 5 + 4 or 4 + 2 + 3, so one terminator position fits either.
    wr16(rdram, kGlyphList + 8 * (k + 9), 0);
    dl_append(rdram, ctx, site, 0xE7000000u, 0x00000000u);
    return k;
}

// Display-list start and size of the frame's task, the overflow rule, the task's fields.
// A list of more than 3,700 commands (or a pointer below its buffer) is sent as its
// header, a full synchronisation and an end, with both headers written again.
void frame_task_close(uint8_t* rdram, DedaraContext* ctx, uint32_t site_header, uint32_t site_start,
                      uint32_t site_close) {
    // Needs kCurrentTaskPointer set for the same parity, and must run after the last command has
    // been appended, because the size is taken from the current list pointer.
    const uint32_t parity = frame_parity(rdram);
    const uint32_t task = rd32(rdram, kCurrentTaskPointer);
    const uint32_t start = dl_buffer_start(rdram, parity);
    const uint32_t pointer = dl_pointer(rdram);
    wr32(rdram, task + kTaskDisplayList, start);
    wr32(rdram, task + kTaskDisplayListSize, (pointer - start) & ~7u);
    // A command is 8 bytes, so the shift gives the number of commands: 29,600 bytes are 3,700 and
    // still pass, one more does not. The signed type lets a pointer below the start show up as a
    // negative count.
    const int32_t n = static_cast<int32_t>(pointer - start) >> 3;
    if (n < 0 || n >= static_cast<int32_t>(kDisplayListMaxCommands + 1)) {
        // The two buffers lie one behind the other, so a list that runs past the first can have
        // overwritten the header of the second. Both headers are therefore rebuilt, not just the
        // current one.
        dl_write_header(rdram, ctx, site_header, 0);
        dl_write_header(rdram, ctx, site_header, 1);
        // Puts the pointer back to the position saved behind this buffer's header, so the sync and
        // end commands follow the header directly.
        dl_store_pointer(rdram, ctx, site_start, dedara::lwu(rdram, FRAME(kHeaderEnd) + 4 * parity));
        dl_append(rdram, ctx, site_close, 0xE9000000u, 0x00000000u);
        dl_append(rdram, ctx, site_close, 0xB8000000u, 0x00000000u);
    }
    frame_task_fill(rdram, task, parity);
}

// Colour of the flash fill.
void flash_colour(uint8_t* rdram, DedaraContext* ctx) {
    // Sets a0 to a3 for screen_clear_list. Modes 1 and 4 give white, 2 gives blue and any other
    // value red.
    const uint32_t colour = rd8(rdram, kFlashMode);
    uint32_t r = 255, g = 0, b = 0;
    if (colour == 1 || colour == 4) {
        g = 255;
        b = 255;
    } else if (colour == 2) {
        r = 0;
        b = 255;
    }
    ctx->a0 = reg(dl_pointer(rdram));
    ctx->a1 = r;
    ctx->a2 = g;
    ctx->a3 = b;
}

// Camera position in a1-a3 and the three angles as stack words, for the 3D passes.
void camera_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Passes the address of the list pointer, not its value, and the caller stores nothing back
    // after such calls. Passes that take the pointer's value return the new one in v0, which the
    // caller must store. The floats travel as raw bits in integer registers and stack words.
    ctx->a0 = reg(kDisplayListPointer);
    ctx->a1 = reg(rd32(rdram, kCameraPosition));
    ctx->a2 = reg(rd32(rdram, kCameraY));
    ctx->a3 = reg(rd32(rdram, kCameraZ));
    dedara::sw(rdram, FRAME(kArg4), rd32(rdram, kCameraPitch));
    dedara::sw(rdram, FRAME(kArg5), rd32(rdram, kCameraYaw));
    dedara::sw(rdram, FRAME(kArg6), rd32(rdram, kCameraRoll));
}

// Arguments of one screen item: x, y, text, colour and size.
void screen_item_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // Entries are 16 bytes, and the last word packs two values: its low four bits go in the sixth
    // argument and the rest in the fifth. A word of 0x123 gives 0x12 and 3.
    const uint32_t e = kScreenItemList + 16 * dedara::lwu(rdram, FRAME(kLoopIndex));
    ctx->a0 = reg(kDisplayListPointer);
    ctx->a1 = reg(rd32(rdram, e + 0));
    ctx->a2 = reg(rd32(rdram, e + 4));
    ctx->a3 = reg(rd32(rdram, e + 8));
    const int32_t style = rd32s(rdram, e + 12);
    dedara::sw(rdram, FRAME(kArg4), static_cast<uint32_t>(style >> 4));
    dedara::sw(rdram, FRAME(kArg5), static_cast<uint32_t>(style & 15));
}

// A signed comparison, so a count of zero or less draws nothing.
bool screen_items_left(uint8_t* rdram, DedaraContext* ctx) {
    return dedara::lw(rdram, FRAME(kLoopIndex)) < rd32s(rdram, kScreenItemCount);
}

void loop_index_next(uint8_t* rdram, DedaraContext* ctx) {
    dedara::sw(rdram, FRAME(kLoopIndex), dedara::lwu(rdram, FRAME(kLoopIndex)) + 1);
}

// The end-of-match camera: the scene's end record, the saved pose and the match sound.
void end_of_match_camera(uint8_t* rdram) {
    // If the request list is full, the match sound replaces the last entry instead of being
    // written behind the list.
    uint32_t count = rd32(rdram, kSoundRequestCount);
    if (count >= kSoundRequestCapacity) count = kSoundRequestCapacity - 1;
    wr32(rdram, kSoundRequestQueue + 4 * count, kEndOfMatchSound);
    wr32(rdram, kSoundRequestCount, count + 1);
    // The frame loop calls this only at run state 2, so moving to 3 makes it happen once per
    // match.
    wr8(rdram, kFightRunState, 3);

    const uint32_t record = kCameraMoveTable + 40 * rd8(rdram, kSceneNumber);
    // The record's float is cut to a whole number, which starts the timer and is also kept as the
    // full length.
    const int32_t limit = dedara::trunc_w_s(rdf(rdram, record + 0x1C));
    wr32(rdram, kCameraMoveTimer, static_cast<uint32_t>(limit));
    wr32(rdram, kCameraMoveLength, static_cast<uint32_t>(limit));
    // Copies five consecutive words, so the camera's pose must stay contiguous in RAM from
    // kCameraPosition on.
    for (uint32_t i = 0; i < 5; ++i) wr32(rdram, kCameraSavedPose + 4 * i, rd32(rdram, kCameraPosition + 4 * i));
    wr32(rdram, kCameraVerticalSpeed, rd32(rdram, record + 4));
    wr32(rdram, kCameraSpinSpeed, 0);
    wrf(rdram, kCameraStep, 0.0f);
}

// `factor` is the address of two doubles: the yaw is multiplied by the first and divided by the
// second in double precision, and only the result is narrowed to single for the sine or cosine
// call.
float end_camera_angle(const uint8_t* rdram, uint32_t factor) {
    const double a = static_cast<double>(rdf(rdram, kCameraYaw));
    return static_cast<float>(a * dedara::ldc1(rdram, reg(factor)) / dedara::ldc1(rdram, reg(factor + 8)));
}

// Moves the shown health an eighth of the way to the real one. With 100 shown and 60 real, the
// step is -40 / 8 = -5, giving 95. The division drops the fraction, so a difference below 8 makes
// no step.
void health_display_step(uint8_t* rdram) {
    for (uint32_t p = 0; p < 2; ++p) {
        const int32_t shown = rd16s(rdram, kHealthDisplay + 2 * p);
        const int32_t health = rd16s(rdram, kFightObject + kFightObjectStride * p + kObjHealth);
        wr16(rdram, kHealthDisplay + 2 * p, static_cast<uint32_t>(shown + (health - shown) / 8));
    }
}

// Counts 0 to 359 and then starts again at 0.
void degree_cycle_step(uint8_t* rdram) {
    const int32_t v = rd16s(rdram, kDegreeCycle);
    wr16(rdram, kDegreeCycle, v >= 359 ? 0u : static_cast<uint32_t>(v + 1));
}

}  // namespace

// Every call is a place where a restored thread can re-enter, so no C++ local may carry a value
// across one. The braces end each local before the next call, and the block after it reads the
// index from the frame again. Loops and branches around calls are written with labels for the same
// reason. A call added here also needs its address in the prologue list.
void game_main_loop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8000FAA0, 0x8000FAA2, 0x8000FAAA, 0x8000FAB2, 0x8000FABA, 0x8000FAC2, 0x8000FACA, 0x8000FAD2, 0x8000FADA, 0x8000FAE2, 0x8000FAEA, 0x8000FAF2, 0x8000FAFA, 0x8000FB02, 0x8000FB0A, 0x8000FB12, 0x8000FB1A, 0x8000FDC0, 0x8000FB22, 0x8000FE2C, 0x8000FB2A, 0x8000FB32, 0x8000FEF0, 0x8000FB3A, 0x8000FB42, 0x8000FB4A, 0x8000FB52, 0x8000FB5A, 0x8000FB62, 0x8000FB6A, 0x8000FB72, 0x8000FB7A, 0x8000FB82, 0x8000FB8A, 0x8000FB92, 0x8000FB9A, 0x8000FBA2, 0x8000FBAA, 0x8000FBB2, 0x8000FBBA, 0x8000FBC2, 0x8000FBCA, 0x8000FBD2, 0x8000FBDA, 0x8000FBE2, 0x8000FBEA, 0x8000FBF2, 0x8000FBFA, 0x8000FC02, 0x8000FC0A, 0x8000FC12, 0x8000FC1A, 0x8000FC22, 0x80010878, 0x80010884, 0x80010890, 0x800108C0, 0x800108C8, 0x8000FC2A, 0x8000FC32, 0x8000FC3A, 0x8000FC42, 0x8000FC4A, 0x8000FC52, 0x800109E4, 0x8000FC5A, 0x8000FC62, 0x8000FC6A, 0x8000FC72, 0x8000FC7A, 0x80010C64, 0x8000FC82, 0x8000FC8A, 0x80010CA0, 0x8000FC92, 0x80010CB8, 0x8000FC9A, 0x8000FCA2, 0x8000FCAA, 0x8000FCB2, 0x8000FCBA, 0x8000FCC2, 0x8000FCCA, 0x8000FCD2, 0x8000FCDA, 0x8000FCE2, 0x8000FCEA, 0x800116D8, 0x8000FCF2, 0x8000FCFA, 0x80011778, 0x80011780, 0x80011788, 0x8000FD02, 0x8000FD0A, 0x8000FD12);
    ctx->sp -= kFrameSize;
    // Both values are read back only in the exit path, the one place where the routine returns.
    dedara::sw(rdram, FRAME(kSavedS6), ctx->s6);
    dedara::sw(rdram, FRAME(kSavedRa), ctx->ra);
    for (uint32_t i = 0; i < 12; ++i) dedara::sb(rdram, FRAME(kMusicTable) + i, rd8(rdram, kMusicTrackTable + i));
    // Zero stands for no sequence, so the first drawn frame starts the music as soon as a track
    // other than 0 is wanted.
    dedara::sb(rdram, FRAME(kMusicPlaying), 0);

    // Front end.
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8000FAA2, c::kViBlack);
    DEDARA_CALL_VRAM(0x8000FAAA, c::kControllerInit);
    wr8(rdram, kScatterDivisor, 1);
    // Returns when the front end is finished. The divisor is 1 for that whole time and 10 from
    // then on, and match_preparation must wait until here because it reads the player's choices.
    DEDARA_CALL(0x8000FAB2, 0x80012260, load_front_end_overlay);
    wr8(rdram, kScatterDivisor, 10);
    match_preparation(rdram, ctx);

    // Fight overlay over the front end's RAM.
    ctx->a0 = reg(c::kFightInit);
    ctx->a1 = kFightOverlayCodeBytes;
    DEDARA_CALL_VRAM(0x8000FABA, c::kNoop80002C20);
    ctx->a0 = reg(kCpuLevelTable);
    ctx->a1 = kFightOverlayDataBytes;
    DEDARA_CALL_VRAM(0x8000FAC2, c::kNoop80002CA0);
    ctx->a0 = reg(rd32(rdram, kSegmentRomTable + 8 * kSegmentFight));
    ctx->a1 = reg(kStagingArea);
    ctx->a2 = reg(rd32(rdram, kSegmentRomTable + 8 * kSegmentFight + 4) - rd32(rdram, kSegmentRomTable + 8 * kSegmentFight));
    DEDARA_CALL_VRAM(0x8000FACA, c::kRomDmaReadBlocks);
    ctx->a0 = reg(kStagingArea);
    // kFightInit is both the start of the overlay's RAM and a routine inside it, so the routine
    // can be called only after this inflate. The same step ends the use of the front end's image.
    ctx->a1 = reg(c::kFightInit);
    ctx->a2 = reg(kInflateWorkArea);
    DEDARA_CALL_VRAM(0x8000FAD2, c::kInflate);
    DEDARA_CALL_VRAM(0x8000FADA, c::kControllerStartRead);
    DEDARA_CALL_VRAM(0x8000FAE2, c::kControllerRead);
    // The read started here is not collected in the set-up; the exit path calls kControllerRead
    // once more before it returns.
    DEDARA_CALL_VRAM(0x8000FAEA, c::kControllerStartRead);

    // Fight set-up.
    scene_choice(rdram);
    ctx->a0 = 0;
    DEDARA_CALL(0x8000FAF2, 0x800129A0, view_setup);
    // Must run before fighter_data_load is given the two numbers, as it may change either of them.
    scene12_fighters(rdram);
    DEDARA_CALL_VRAM(0x8000FAFA, c::kLoadSegment);
    ctx->a0 = rd8(rdram, kMatchSetup + 0);
    ctx->a1 = rd8(rdram, kMatchSetup + 1);
    DEDARA_CALL(0x8000FB02, 0x80012198, fighter_data_load);
    if (rd8(rdram, kSceneNumber) != 12) goto camera_setup;
    ctx->a0 = rd8(rdram, kMatchSetup + 0);
    ctx->a1 = 7;
    ctx->a2 = reg(boot_ram::kScene12Palette0);
    DEDARA_CALL_VRAM(0x8000FB0A, c::kSegmentRecordRead);
    ctx->a0 = rd8(rdram, kMatchSetup + 0);
    // Picks another of seven entries, two places on with wrap-around: 0 gives 2 and 5 gives 0.
    ctx->a1 = (rd8(rdram, kMatchSetup + 2) + 2) % 7;
    ctx->a2 = reg(boot_ram::kScene12Palette1);
    DEDARA_CALL_VRAM(0x8000FB12, c::kSegmentRecordRead);
    wr8(rdram, kMatchSetup + 3, 0);
    // The second fighter counts as 13 only while the palettes are loaded; afterwards the first
    // fighter's number is put back, so that later set-up sees the same fighter twice.
    wr8(rdram, kMatchSetup + 1, 13);
    ctx->a0 = rd8(rdram, kMatchSetup + 0);
    ctx->a1 = 13;
    DEDARA_CALL_VRAM(0x8000FB1A, c::kFighterPalettesLoad);
    wr8(rdram, kMatchSetup + 1, rd8(rdram, kMatchSetup + 0));
camera_setup:
    DEDARA_CALL_VRAM(0x8000FDC0, c::kCameraProjectionSetup);
    ctx->a0 = rd8(rdram, kSceneNumber) == 12 ? 0 : rd8(rdram, kSettingsCameraRange);
    DEDARA_CALL_VRAM(0x8000FB22, c::kCameraSetRangeMode);
    fight_state_reset(rdram);
    DEDARA_CALL_VRAM(0x8000FE2C, c::kParticleBurstsReset);
    ctx->a0 = rd8(rdram, kSceneNumber);
    DEDARA_CALL(0x8000FB2A, 0x80012ADC, compressed_asset_load);
    // The set-up routine comes from a table of game addresses with one word per scene, so its
    // target is looked up when the call is made.
    ctx->t9 = reg(rd32(rdram, kSceneSetupTable + 4 * rd8(rdram, kSceneNumber)));
    DEDARA_CALL_INDIRECT(0x8000FB32, ctx->t9);
    camera_start(rdram);
    ctx->a0 = rd8(rdram, kLadderPosition);
    ctx->a1 = rd8(rdram, kFrameResultByte);
    DEDARA_CALL_VRAM(0x8000FEF0, c::kFightInit);
    fighter_marks_and_lists(rdram);

    // Display-list buffers, their headers, the task messages and the reset event.
    wr32(rdram, kDisplayListBufferTable, rd32(rdram, kDisplayListAreaPointer));
    // The second buffer starts directly behind the first. Frame parity selects between them, as it
    // does between the two task records.
    wr32(rdram, kDisplayListBufferTable + 4, rd32(rdram, kDisplayListAreaPointer) + kDisplayListBufferSize);
    wr8(rdram, kDisplayListByte3AD, 0);
    // The position behind each header is kept so that a frame can start there; the header is
    // written once and reused by later frames.
    dedara::sw(rdram, FRAME(kHeaderEnd), dl_write_header(rdram, ctx, 0x8000FAA6, 0));
    tracked_point_colours_clear(rdram, 0);
    dedara::sw(rdram, FRAME(kHeaderEnd) + 4, dl_write_header(rdram, ctx, 0x8000FAAE, 1));
    tracked_point_colours_clear(rdram, 1);
    // One message for each of the two frame tasks, 32 bytes apart.
    wr16(rdram, kTaskDoneMessage, kMessageTaskDone);
    wr16(rdram, kTaskDoneMessage + 32, kMessageTaskDone);
    wr16(rdram, kResetMessage, kMessageReset);
    dl_store_pointer(rdram, ctx, 0x8000FAB6, dedara::lwu(rdram, FRAME(kHeaderEnd) + 4 * frame_parity(rdram)));
    // The system posts this event to the same queue as the retrace and task messages, so the frame
    // loop notices a reset without polling for it.
    ctx->a0 = kResetWarningEvent;
    ctx->a1 = reg(kFrameQueue);
    ctx->a2 = reg(kResetMessage);
    DEDARA_CALL_VRAM(0x8000FB3A, c::kSetEventMesg);

    // The fight's data.
    DEDARA_CALL_VRAM(0x8000FB42, c::kGameBuffersSetup);
    ctx->a0 = 0;
    ctx->a1 = rd8(rdram, kMatchSetup + 0);
    DEDARA_CALL_VRAM(0x8000FB4A, c::kAssetRecordLoad);
    ctx->a0 = 1;
    ctx->a1 = rd8(rdram, kMatchSetup + 1);
    DEDARA_CALL_VRAM(0x8000FB52, c::kAssetRecordLoad);
    ctx->a0 = 2;
    ctx->a1 = 11;
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x8000FB5A, c::kSpriteSetLoad);
    // In scene 12 the second number in kMatchSetup repeats the first, so the variant with the
    // fixed number 13 is needed to load the other sprite set.
    if (rd8(rdram, kSceneNumber) != 12) goto small_images_plain;
    DEDARA_CALL(0x8000FB62, 0x800123F8, small_images_load_char13);
    goto small_images_done;
small_images_plain:
    DEDARA_CALL(0x8000FB6A, 0x80012428, small_images_load);
    ctx->a0 = 1;
    ctx->a1 = rd8(rdram, kMatchSetup + 1);
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x8000FB72, c::kSpriteSetLoad);
small_images_done:
    ctx->a0 = 0;
    ctx->a1 = rd8(rdram, kMatchSetup + 0);
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x8000FB7A, c::kSpriteSetLoad);
    DEDARA_CALL_VRAM(0x8000FB82, c::kSegmentEntries69Init);

    // First sprite frames.
    wr32(rdram, kSpanCursor, kSpanTable);
    wr32(rdram, kSpriteBufferWord1, 0);
    wr8(rdram, kSpriteKind, 0);
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = 1;
    ctx->a3 = 0;
    dedara::sw(rdram, FRAME(kArg4), 0);
    DEDARA_CALL_VRAM(0x8000FB8A, c::kSpriteTableLookup);
    wr32(rdram, kSpanCursor, kSpanTable + 1024);
    ctx->a0 = 1;
    ctx->a1 = 0;
    ctx->a2 = 1;
    ctx->a3 = rd8(rdram, kSceneNumber) == 12 ? 0 : 1;
    dedara::sw(rdram, FRAME(kArg4), 0);
    DEDARA_CALL_VRAM(0x8000FB92, c::kSpriteTableLookup);
    wr32(rdram, kSpanCursor, 0);
    // Records frame 0 of group 1 for both fighters, matching the a1 and a2 of the two lookups
    // above.
    wr8(rdram, kSpriteFrameBytes + 0, 1);
    wr8(rdram, kSpriteFrameBytes + 1, 1);
    wr8(rdram, kSpriteFrameBytes + 2, 0);
    wr8(rdram, kSpriteFrameBytes + 3, 0);
    wr8(rdram, kSpriteKind, 4);
    ctx->a0 = 17;
    ctx->a1 = 72;
    ctx->a2 = 19;
    ctx->a3 = 2;
    dedara::sw(rdram, FRAME(kArg4), 0);
    DEDARA_CALL_VRAM(0x8000FB9A, c::kSpriteTableLookup);

    // Messages that arrived meanwhile are dropped.
drain_queue:
    ctx->a0 = reg(kFrameQueue);
    ctx->a1 = FRAME(kMessageSlot);
    // Zero makes the receive return at once, with -1 when the queue is empty, which ends the loop.
    // No task this loop sent in an earlier fight can be among the dropped messages, because the
    // exit path waits until none is pending.
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x8000FBA2, c::kMesgRecv);
    if (static_cast<int32_t>(ctx->v0) != -1) goto drain_queue;

    // Show the cleared second frame buffer.
    ctx->a0 = reg(rd32(rdram, kFrameBufferTable + 4));
    DEDARA_CALL(0x8000FBAA, 0x80012390, framebuffer_clear);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8000FBB2, c::kViBlack);
    ctx->a0 = reg(rd32(rdram, kTvTypeWord) == 1 ? kViModeNtsc : kViModeOther);
    DEDARA_CALL_VRAM(0x8000FBBA, c::kViSetMode);
    ctx->a0 = reg(rd32(rdram, kFrameBufferTable + 4));
    DEDARA_CALL_VRAM(0x8000FBC2, c::kViSwapBuffer);
    ctx->a0 = 2;
    DEDARA_CALL_VRAM(0x8000FBCA, c::kViSetSpecialFeatures);
    wr8(rdram, kFrameParityByte, 0);

    // --- The frame loop ---------------------------------------------------------------
wait_message:
    ctx->a0 = reg(kFrameQueue);
    ctx->a1 = FRAME(kMessageSlot);
    // One makes the receive block, so the thread sleeps here between messages.
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x8000FBD2, c::kMesgRecv);
    {
        const uint32_t type = rd16(rdram, dedara::lwu(rdram, FRAME(kMessageSlot)));
        if (type == kMessageTaskDone) {
            // The only place where the count goes down. The toggle counter below it stops at 4,
            // the value narrowed_view waits for.
            wr32(rdram, kPendingTaskCount, rd32(rdram, kPendingTaskCount) - 1);
            if (rd8(rdram, kMoveListFullView) != 0 && rd8(rdram, kZToggleCounter) <= 3) {
                wr8(rdram, kZToggleCounter, rd8(rdram, kZToggleCounter) + 1);
            }
            goto wait_message;
        }
        if (type != kMessageRetrace) goto reset_park;
        // There are only two list buffers. With two tasks pending both may still be in use, so
        // building another list would overwrite one of them. The fight then advances without a
        // picture, or the pause animation takes its step.
        if (rd32s(rdram, kPendingTaskCount) >= 2) {
            const uint32_t state = rd8(rdram, kPauseState);
            if (state == 0) goto logic_only_frame;
            const int32_t delay = rd8s(rdram, kPauseDelay);
            if (state == 1 || state == 3) {
                if (delay > 0) wr8(rdram, kPauseDelay, static_cast<uint32_t>(delay - 4));
            } else if (delay < 60) {
                wr8(rdram, kPauseDelay, static_cast<uint32_t>(delay + 4));
            }
            goto wait_message;
        }
        const uint32_t run_state = rd8(rdram, kFightRunState);
        // Tested only on a retrace with a free buffer; while two tasks are pending the loop goes
        // on as before.
        if (run_state == 0) goto exit_path;
    }

    // --- A drawn frame ------------------------------------------------------------------
    dl_store_pointer(rdram, ctx, 0x8000FABE, dedara::lwu(rdram, FRAME(kHeaderEnd) + 4 * frame_parity(rdram)));
    if (rd8(rdram, kFightRunState) != 2) goto fight_step;
    end_of_match_camera(rdram);
    // Only scenes with this bit set compute the end position here; the others keep the one already
    // in their record.
    if ((rd8(rdram, kSceneCameraFlags + rd8(rdram, kSceneNumber)) & 0x08) == 0) goto end_of_match_scene;
    // Register f12 carries the first float argument and f0 the result.
    dedara::fpr_s(ctx, 12) = end_camera_angle(rdram, kEndCameraDoubles);
    DEDARA_CALL_VRAM(0x8000FBDA, c::kSinF);
    {
        const uint32_t record = kCameraMoveTable + 40 * rd8(rdram, kSceneNumber);
        const float distance = rdf(rdram, record + 0x24);
        // The target lies `distance` away from the camera in the direction of its yaw: x minus
        // distance times sine, z plus distance times cosine. A yaw of 0 gives the same x and z +
        // distance.
        wrf(rdram, record + 0, rdf(rdram, kCameraPosition) - distance * dedara::fpr_s(ctx, 0));
        dedara::fpr_s(ctx, 12) = end_camera_angle(rdram, kEndCameraDoubles + 16);
    }
    DEDARA_CALL_VRAM(0x8000FBE2, c::kCosF);
    {
        const uint32_t record = kCameraMoveTable + 40 * rd8(rdram, kSceneNumber);
        const float distance = rdf(rdram, record + 0x24);
        wrf(rdram, record + 8, rdf(rdram, kCameraZ) + distance * dedara::fpr_s(ctx, 0));
    }
end_of_match_scene:
    if (rd8(rdram, kSceneNumber) == 2) {
        // Scene 2 picks its end angle by the side the camera is on: a yaw of 90 gives 90, while
        // 180 or 270 gives -90.
        wrf(rdram, kCameraMoveTable + 40 * 2 + 0x10, rdf(rdram, kCameraYaw) < 180.0f ? 90.0f : -90.0f);
    }
    wr8(rdram, kSceneFrameCounter, 0);

fight_step:
    DEDARA_CALL(0x8000FBEA, 0x80011824, run_fight_mode);
    narrowed_view(rdram, ctx, 0x8000FAC6);

    // Sound requests of the fight step.
    if (rd32(rdram, kSoundRequestCount) == 0) goto music_switch;
    dedara::sw(rdram, FRAME(kLoopIndex), 0);
request_next:
    if (dedara::lw(rdram, FRAME(kLoopIndex)) >= rd32s(rdram, kSoundRequestCount)) goto requests_done;
    {
        const uint32_t entry = kSoundRequestQueue + 4 * dedara::lwu(rdram, FRAME(kLoopIndex));
        const uint32_t v = rd32(rdram, entry);
        if (v == kMusicRequestA || v == kMusicRequestB1 || v == kMusicRequestB2 || v == kMusicRequestB3) {
            // With this byte at 0 and the wanted track also cleared at request_music, the switch
            // further down finds both equal and leaves the requested sequence playing. Scene 12 is
            // the exception, as it sets its own track again.
            dedara::sb(rdram, FRAME(kMusicPlaying), 0);
            ctx->a0 = v == kMusicRequestA ? kSequenceA : kSequenceB;
            goto request_music;
        }
        const int32_t value = static_cast<int32_t>(v);
        // Values are split into ranges of 2000, each with its own handle slot: 150 is number 150
        // of class 0, 2150 of class 1 and 4150 of class 2. From 6000 on the class is again 2, so
        // 6150 shares the slot of 4150.
        uint32_t cls = 2;
        int32_t number = value - 6000;
        if (value < 2000) {
            cls = 0;
            number = value;
        } else if (value < 4000) {
            cls = 1;
            number = value - 2000;
        } else if (value < 6000) {
            number = value - 4000;
        }
        // The plain number replaces the request in the list because it is needed again after the
        // stop call, where the local is gone.
        wr32(rdram, entry, static_cast<uint32_t>(number));
        const uint32_t slot = kSoundHandleSlots + 4 * cls;
        dedara::sw(rdram, FRAME(kRequestSlot), slot);
        // A slot that still holds a handle is stopped first, so a class plays one sound at a time.
        if (rd32(rdram, slot) == 0) goto request_play;
        ctx->a0 = reg(rd32(rdram, slot));
    }
    DEDARA_CALL_VRAM(0x8000FBF2, c::kSoundStop);
request_play:
    {
        const uint32_t number = rd32(rdram, kSoundRequestQueue + 4 * dedara::lwu(rdram, FRAME(kLoopIndex)));
        // Checked after the stop, so a request outside 1 to 429 silences its class without
        // starting anything: 2000 becomes number 0 of class 1.
        if (number == 0 || number >= kSoundNumberLimit) goto request_done;
        ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
        ctx->a1 = number;
        ctx->a2 = dedara::lw(rdram, FRAME(kRequestSlot));
    }
    DEDARA_CALL_VRAM(0x8000FBFA, c::kSoundPlay);
    goto request_done;
request_music:
    DEDARA_CALL_VRAM(0x8000FC02, c::kMusicChange);
    DEDARA_CALL_VRAM(0x8000FC0A, c::kMusicPlay);
    wr8(rdram, kFightMusicTrack, 0);
request_done:
    loop_index_next(rdram, ctx);
    goto request_next;
requests_done:
    // The whole list has been handled; without this the same sounds would be requested again in
    // the next drawn frame.
    wr32(rdram, kSoundRequestCount, 0);

    // The fight music follows the wanted track.
music_switch:
    if (rd8(rdram, kSceneNumber) == 12) wr8(rdram, kFightMusicTrack, kSceneMusic12);
    // Music is changed only when the wanted track differs from the one last started, otherwise it
    // would restart in every frame.
    if (rd8(rdram, kMusicEnabled) == 0 ||
        rd8(rdram, kFightMusicTrack) == dedara::lbu(rdram, FRAME(kMusicPlaying))) {
        goto music_done;
    }
    ctx->a0 = rd8(rdram, kFightMusicTrack);
    DEDARA_CALL_VRAM(0x8000FC12, c::kMusicChange);
    DEDARA_CALL_VRAM(0x8000FC1A, c::kMusicPlay);
    dedara::sb(rdram, FRAME(kMusicPlaying), rd8(rdram, kFightMusicTrack));
music_done:

    // Camera and scene state of the frame.
    DEDARA_CALL_VRAM(0x8000FC22, c::kMatrixPoolReset);
    DEDARA_CALL_VRAM(0x80010878, c::kFxTimerStep);
    ctx->a0 = reg(kTrackedPoints);
    DEDARA_CALL_VRAM(0x80010884, c::kTrackedPointToScene);
    ctx->a0 = reg(kTrackedPoints + kTrackedPointStride);
    DEDARA_CALL_VRAM(0x80010890, c::kTrackedPointToScene);
    // While the fight is paused or Z-toggled the camera stands still, but its matrices are still
    // built because the frame is drawn all the same.
    if (!running(rdram)) goto camera_matrices;
    ctx->a0 = reg(kTrackedPoints);
    ctx->a1 = reg(kTrackedPoints + kTrackedPointStride);
    DEDARA_CALL_VRAM(0x800108C0, c::kCameraUpdate);
camera_matrices:
    DEDARA_CALL_VRAM(0x800108C8, c::kCameraMatricesBuild);
    wr8(rdram, kPlacementByte2FE, 0);

    // Fighter placement in depth.
    dedara::sw(rdram, FRAME(kLoopIndex), 0);
placement_next:
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kLoopIndex));
        // Once the round-end marker is set, the fighter in kFinishSlot keeps its last placement,
        // except in scene 11. The jump still goes through the index step, so the other fighter is
        // handled.
        if (rd16(rdram, kRoundEndMarker) != 0 && rd8(rdram, kFinishSlot) == p && rd8(rdram, kSceneNumber) != 11) {
            goto placement_done;
        }
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        const uint32_t object = kFightObject + kFightObjectStride * p;
        dedara::fpr_s(ctx, 12) = rdf(rdram, record + 0x0C);
        dedara::fpr_s(ctx, 14) = rdf(rdram, record + 0x18);
        ctx->a2 = reg(rd32(rdram, record + 0x14));
        ctx->a3 = reg(object + kObjScreenX);
        dedara::sw(rdram, FRAME(kArg4), record + 0x1C);
    }
    DEDARA_CALL_VRAM(0x8000FC2A, c::kDepthScale);
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kLoopIndex));
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        const uint32_t object = kFightObject + kFightObjectStride * p;
        dedara::fpr_s(ctx, 12) = rdf(rdram, record + 0x0C);
        dedara::fpr_s(ctx, 14) = rdf(rdram, record + 0x10);
        ctx->a2 = reg(rd32(rdram, record + 0x14));
        ctx->a3 = reg(object + kObjScreenX);
        dedara::sw(rdram, FRAME(kArg4), object + kObjScreenY);
    }
    DEDARA_CALL_VRAM(0x8000FC32, c::kDepthScale);
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kLoopIndex));
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        const uint32_t object = kFightObject + kFightObjectStride * p;
        // The word at 0x1C is handed by address to the first kDepthScale call, so it is scaled
        // down only after that call: 160 becomes 10.
        wr32(rdram, record + 0x1C, static_cast<uint32_t>(rd32s(rdram, record + 0x1C) / 16));
        dedara::fpr_s(ctx, 12) = rdf(rdram, record + 0x0C);
        dedara::fpr_s(ctx, 14) = rdf(rdram, record + 0x10);
        ctx->a2 = reg(rd32(rdram, record + 0x14));
        ctx->a3 = reg(object + kObjDepth);
    }
    DEDARA_CALL_VRAM(0x8000FC3A, c::kPointProject);
placement_done:
    loop_index_next(rdram, ctx);
    if (dedara::lwu(rdram, FRAME(kLoopIndex)) < 2) goto placement_next;

    if (!running(rdram)) goto scene_pass;
    ctx->t9 = reg(rd32(rdram, kScenePerFrameCallback));
    DEDARA_CALL_INDIRECT(0x8000FC42, ctx->t9);
    DEDARA_CALL_VRAM(0x8000FC4A, c::kSceneCounterStep);
    DEDARA_CALL_VRAM(0x8000FC52, c::kAnimCountersStep);
    DEDARA_CALL_VRAM(0x800109E4, c::kParticleBurstsUpdate);

    // The scene, or the flash fill in its place.
scene_pass:
    if (rd8(rdram, kFlashLevel) >= kFlashFill) goto scene_fill;
    camera_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x8000FC5A, c::kDraw3dScene);
    goto scene_done;
scene_fill:
    flash_colour(rdram, ctx);
    DEDARA_CALL(0x8000FC62, 0x80012604, screen_clear_list);
    // screen_clear_list returns the new end of the list in v0; without this store the next
    // commands would overwrite the fill.
    dl_store_pointer(rdram, ctx, 0x8000FAD6, u32(ctx->v0));
scene_done:
    DEDARA_CALL_VRAM(0x8000FC6A, c::kSegmentBuffersAssign);

    // Fighter sprites: the scene's colour offsets, and one fighter's frame lookup.
    dedara::sw(rdram, FRAME(kLoopIndex), 0);
sprite_next:
    ctx->a0 = reg(kTrackedPoints + kTrackedPointStride * dedara::lwu(rdram, FRAME(kLoopIndex)));
    ctx->t9 = reg(rd32(rdram, kSceneObjectCallback));
    DEDARA_CALL_INDIRECT(0x8000FC72, ctx->t9);
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kLoopIndex));
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        const uint32_t object = kFightObject + kFightObjectStride * p;
        uint32_t s = rd8(rdram, object + kObjFadeMark);
        if (s == 0x60 || s == 0x90) s = 0;
        uint32_t v = p;
        // The handler number is the character number plus one. If they do not match, the other
        // player's index is passed as the fourth argument of the lookup.
        if (rd8(rdram, kMatchSetup + p) + 1 != rd8(rdram, object + kObjHandler)) v = p ^ 1;
        if (rd8s(rdram, object + kObjTypeByte) < 0) wr8(rdram, kGreyFlag, 1);
        // Only one fighter's sprite is looked up per drawn frame, and the turn changes after the
        // loop: player 0 in one frame, player 1 in the next. The colour callback above still runs
        // for both.
        if (p != rd8(rdram, kSpriteLoadTurn)) goto sprite_done;
        wr32(rdram, kSpanCursor, kSpanTable + 1024 * p);
        wr32(rdram, kSpriteBufferWord1, kSpanTable + 1024 * p);
        wr8(rdram, kSpriteKind, 0);
        ctx->a0 = p;
        ctx->a1 = rd16(rdram, record + 0x22);
        ctx->a2 = rd8(rdram, record + 0x20);
        ctx->a3 = rd8(rdram, kSceneNumber) == 12 ? 0 : v;
        dedara::sw(rdram, FRAME(kArg4), s);
    }
    DEDARA_CALL_VRAM(0x8000FC7A, c::kSpriteTableLookup);
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kLoopIndex));
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        // Noted only after the lookup, so these bytes name the frame that was last looked up and
        // not the one the fighter has since moved to.
        wr8(rdram, kSpriteFrameBytes + 2 + p, rd16(rdram, record + 0x22));
        wr8(rdram, kSpriteFrameBytes + p, rd8(rdram, record + 0x20));
    }
sprite_done:
    // Reached with and without a lookup, so the cursor and the grey flag do not carry over to the
    // next fighter.
    wr32(rdram, kSpanCursor, 0);
    wr32(rdram, kSpriteBufferWord1, 0);
    wr8(rdram, kGreyFlag, 0);
    loop_index_next(rdram, ctx);
    if (dedara::lwu(rdram, FRAME(kLoopIndex)) < 2) goto sprite_next;
    wr8(rdram, kSpriteLoadTurn, rd8(rdram, kSpriteLoadTurn) ^ 1u);
    DEDARA_CALL_VRAM(0x80010C64, c::kFxTableUpdate);

    // Sprite and effect passes, then the late 3D pass.
    if (rd8(rdram, kFlashLevel) >= kFlashFill) goto sprite_passes_done;
    ctx->a0 = reg(kDisplayListPointer);
    DEDARA_CALL_VRAM(0x8000FC82, c::kDrawTrackedSprites);
    ctx->a0 = reg(dl_pointer(rdram));
    ctx->a1 = 1;
    // Effects are drawn in two passes, 1 before the sprite objects and 0 after them. Each returns
    // the new list end in v0, which must be stored before the next pass reads the pointer.
    DEDARA_CALL_VRAM(0x8000FC8A, c::kEffectListDraw);
    dl_store_pointer(rdram, ctx, 0x8000FADE, u32(ctx->v0));
    wr8(rdram, kQuadSlotCount, 0);
    ctx->a0 = reg(kDisplayListPointer);
    DEDARA_CALL_VRAM(0x80010CA0, c::kSpriteObjectDraw);
    ctx->a0 = reg(dl_pointer(rdram));
    ctx->a1 = 0;
    DEDARA_CALL_VRAM(0x8000FC92, c::kEffectListDraw);
    dl_store_pointer(rdram, ctx, 0x8000FAE6, u32(ctx->v0));
    ctx->a0 = reg(dl_pointer(rdram));
    DEDARA_CALL_VRAM(0x80010CB8, c::kParticleBurstsDraw);
    dl_store_pointer(rdram, ctx, 0x8000FAEE, u32(ctx->v0));
    camera_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x8000FC9A, c::kDraw3dSceneLate);
    {
        const uint32_t scene = rd8(rdram, kSceneNumber);
        // Only scenes 2, 4, 6 and 9 draw the overlay image list.
        if (scene != 2 && scene != 4 && scene != 6 && scene != 9) goto sprite_passes_done;
    }
    ctx->a0 = reg(dl_pointer(rdram));
    DEDARA_CALL_VRAM(0x8000FCA2, c::kDrawOverlayImageList);
    dl_store_pointer(rdram, ctx, 0x8000FAF6, u32(ctx->v0));
sprite_passes_done:

    // Screen items under the 2D layer (scene 12).
    if (rd8(rdram, kSceneNumber) != 12) goto layer_2d;
    dedara::sw(rdram, FRAME(kLoopIndex), 0);
items_under_next:
    if (!screen_items_left(rdram, ctx)) goto layer_2d;
    screen_item_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x8000FCAA, c::kDrawText2d);
    loop_index_next(rdram, ctx);
    goto items_under_next;

layer_2d:
    ctx->a0 = reg(kDisplayListPointer);
    DEDARA_CALL_VRAM(0x8000FCB2, c::kDraw2dLayer);
    information_band(rdram, ctx, 0x8000FAFE);

    // Screen items over everything (every other scene).
    if (rd8(rdram, kSceneNumber) == 12) goto pause_panel;
    dedara::sw(rdram, FRAME(kLoopIndex), 0);
items_over_next:
    if (!screen_items_left(rdram, ctx)) goto pause_panel;
    screen_item_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x8000FCBA, c::kDrawText2d);
    loop_index_next(rdram, ctx);
    goto items_over_next;

    // Pause overlay: its texts go behind the fight's glyphs for this frame only.
pause_panel:
    if (rd8(rdram, kPauseState) == 0) goto close_frame;
    dedara::sw(rdram, FRAME(kGlyphStart), pause_overlay(rdram, ctx, 0x8000FB06));
    ctx->a0 = reg(kDisplayListPointer);
    DEDARA_CALL_VRAM(0x8000FCC2, c::kDraw2dPanel);
    // Writing the terminator back at the first pause glyph restores the fight's own list for the
    // next frame.
    wr16(rdram, kGlyphList + 8 * dedara::lwu(rdram, FRAME(kGlyphStart)), 0);

    // Close the list, let the scene build its RDP list, fill and send the task.
close_frame:
    // A full synchronisation and the end of the list. frame_task_close counts these two commands
    // as well when it checks the length.
    dl_append(rdram, ctx, 0x8000FB0E, 0xE9000000u, 0x00000000u);
    dl_append(rdram, ctx, 0x8000FB16, 0xB8000000u, 0x00000000u);
    // Set before the scene's draw callback and frame_task_close, as both work on this task.
    wr32(rdram, kCurrentTaskPointer, kFrameTask + kFrameTaskSize * frame_parity(rdram));
    if (!running(rdram)) goto scene_draw_callback;
    dedara::fpr_s(ctx, 12) = rdf(rdram, kCameraYaw);
    DEDARA_CALL_VRAM(0x8000FCCA, c::kSceneDirectionSet);
scene_draw_callback:
    ctx->a0 = reg(rd32(rdram, kCurrentTaskPointer));
    ctx->a1 = reg(rd32(rdram, kCurrentTaskPointer) + 4);
    ctx->a2 = reg(rd32(rdram, kCameraPosition));
    ctx->a3 = reg(rd32(rdram, kCameraY));
    dedara::sw(rdram, FRAME(kArg4), rd32(rdram, kCameraZ));
    dedara::sw(rdram, FRAME(kArg5), rd32(rdram, kCameraPitch));
    dedara::sw(rdram, FRAME(kArg6), rd32(rdram, kCameraYaw));
    ctx->t9 = reg(rd32(rdram, kSceneDrawCallback));
    DEDARA_CALL_INDIRECT(0x8000FCD2, ctx->t9);
    DEDARA_CALL_VRAM(0x8000FCDA, c::kNoop80036CA0);
    frame_task_close(rdram, ctx, 0x8000FB1E, 0x8000FB26, 0x8000FB2E);
    // The fight step may have ended the fight during this frame. The task is then not sent, parity
    // and count stay unchanged, and the next retrace takes the exit path.
    if (rd8(rdram, kFightRunState) == 0) goto frame_sent;
    ctx->a0 = reg(kGfxTaskQueue);
    ctx->a1 = reg(rd32(rdram, kCurrentTaskPointer));
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x8000FCE2, c::kMesgSend);
    // Changed only after a send, so the next frame builds its list in the other buffer. The count
    // can safely follow the send because only this thread receives the done message that lowers
    // it.
    wr8(rdram, kFrameParityByte, rd8(rdram, kFrameParityByte) ^ 1u);
    wr32(rdram, kPendingTaskCount, rd32(rdram, kPendingTaskCount) + 1);
frame_sent:
    if (running(rdram)) degree_cycle_step(rdram);
    goto wait_message;

    // --- A frame in which only the game logic advances ------------------------------------
logic_only_frame:
    // Keeps the fight in step with the retrace when no frame can be drawn. The calls below repeat
    // the parts of a drawn frame that move the game on, without the drawing; a Z toggle found
    // after the fight step skips them.
    DEDARA_CALL(0x8000FCEA, 0x80011824, run_fight_mode);
    if (rd8(rdram, kMoveListFullView) != 0) goto wait_message;
    ctx->a0 = reg(kTrackedPoints);
    ctx->a1 = reg(kTrackedPoints + kTrackedPointStride);
    DEDARA_CALL_VRAM(0x800116D8, c::kCameraUpdate);
    wr8(rdram, kBlinkCounter, rd8(rdram, kBlinkCounter) + 1);
    health_display_step(rdram);
    dedara::fpr_s(ctx, 12) = rdf(rdram, kCameraYaw);
    DEDARA_CALL_VRAM(0x8000FCF2, c::kSceneFrameUpdate);
    DEDARA_CALL_VRAM(0x8000FCFA, c::kAnimCountersStep);
    degree_cycle_step(rdram);
    DEDARA_CALL_VRAM(0x80011778, c::kFxTimerStep);
    DEDARA_CALL_VRAM(0x80011780, c::kFxTableUpdate);
    DEDARA_CALL_VRAM(0x80011788, c::kParticleBurstsUpdate);
    goto wait_message;

    // --- Leaving the fight mode, once every sent task is done -------------------------------
exit_path:
    // Every further retrace passes here again until the last task is done, so these steps can run
    // more than once per fight.
    if (rd32(rdram, kSceneSoundHandle) == 0) goto exit_tasks;
    ctx->a0 = reg(rd32(rdram, kSceneSoundHandle));
    DEDARA_CALL_VRAM(0x8000FD02, c::kSoundStop);
exit_tasks:
    // Going back to the queue lets the done messages lower the count; returning earlier would let
    // the front end load while a task is still using the fight's data.
    if (rd32(rdram, kPendingTaskCount) != 0) goto wait_message;
    DEDARA_CALL_VRAM(0x8000FD0A, c::kControllerRead);
    ctx->s6 = dedara::lw(rdram, FRAME(kSavedS6));
    ctx->ra = dedara::lw(rdram, FRAME(kSavedRa));
    ctx->sp += kFrameSize;
    return;

    // --- The reset warning: the thread stops taking part in the game for good. It stays
    // blocked receiving on its own queue (and drops what arrives), so the scheduler never
    // blocks on a full frame queue and a save state can still be taken.
reset_park:
    // Set before the first blocking receive, since the loop below has no way out.
    wr8(rdram, kResetPending, 1);
reset_wait:
    ctx->a0 = reg(kFrameQueue);
    ctx->a1 = FRAME(kMessageSlot);
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x8000FD12, c::kMesgRecv);
    goto reset_wait;
}

#undef FRAME

// The size is given explicitly: 0x8000FAA0 + 0x1D84 is 0x80011824, the address at which
// run_fight_mode is called.
DEDARA_REGISTER(kSectionResident, 0x8000FAA0, 0x1D84, game_main_loop);

}  // namespace bmk::translated
