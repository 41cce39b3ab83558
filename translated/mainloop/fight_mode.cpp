// The fight-mode frame step of the main loop: reads both controllers into command words,
// runs one fight frame unless paused, keeps the resident fight flags and timers, copies
// the fighters into the tracked-point records, reloads a fighter whose character changes,
// runs the pause menu for every present pad and raises the states that end the fight.
#include "translated/mainloop/fight_mode.h"

#include "dedara/kit.h"
#include "mainloop_kit.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/loaders.h"
#include "translated/mainloop/particle_bursts.h"
#include "translated/mainloop/probes.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {

// run_fight_mode's stack frame.
constexpr int64_t kFrameSize = 0x70;
// These slots are offsets from the lowered stack pointer. The step keeps its working values in
// game RAM rather than in C++ locals, because an entry past the top has only this frame to find
// them in.
constexpr int64_t kFirstCommand = 0x18;
constexpr int64_t kSecondCommand = 0x1C;
constexpr int64_t kPlayer = 0x60;           // player of the pause loop
constexpr int64_t kFighter = 0x64;          // fighter of the snapshot pass
// Written once near the top from the controller read's result. Both the fight part and the pause
// loop reach the pad records through it.
constexpr int64_t kPadTablePointer = 0x68;  // the pad pointer table of this frame

#define FRAME(off) (ctx->sp + (off))

// Code addresses the controller-table probe reports: in the fight step, and at the head
// of the pause loop (its registered entry).
constexpr uint32_t kControllerCheckFight = 0x8001196Cu;
// Serves both as the address reported to the probe and as the address under which the pause-loop
// entry is registered.
constexpr uint32_t kRunFightModePauseLoop80011D3C = 0x80011D3Cu;
// The tests are inclusive on both sides: 41 and -41 count as a direction, while -40 to 40 is
// neutral.
constexpr uint32_t kStickThreshold = 41;
// Value of a fighter's change byte that triggers the reload. The character number then stored is
// 70, not this value.
constexpr uint32_t kCharacterChange = 71;
// Compared with the halfword at +0x22 of a tracked-point record, which the snapshot fills from the
// fighter's animation number, not from its frame byte.
constexpr uint32_t kVertexOffsetFrame = 190;
constexpr uint32_t kVolumeEvent = 8;

// Where a call of the step's body begins: its entry, the head of the pause loop, or one
// of the START cases.
enum class Start { Top, PauseLoop, Case0, Case1, Case2, Case3, Case4 };

// The table holds one 4-byte record address per pad, so pad 1 is read from +4. It is valid only
// once the table pointer has been stored in the frame.
uint32_t pad_record(const uint8_t* rdram, const DedaraContext* ctx, uint32_t pad) {
    return rd32(rdram, dedara::lwu(rdram, FRAME(kPadTablePointer)) + 4 * pad);
}

uint32_t frame_player(const uint8_t* rdram, const DedaraContext* ctx) { return dedara::lwu(rdram, FRAME(kPlayer)); }

// End-sequence counter of states 3 and 4.
void end_sequence_count(uint8_t* rdram) {
    // Each call advances the counter by one until it equals the scene's limit, and later calls
    // then write the hidden player. With a limit of 3, three calls take it from 0 to 3 and the
    // fourth does the write. A limit of 0 turns the sequence off for that scene.
    const uint32_t state = rd8(rdram, kFightRunState);
    if (state != 3 && state != 4) return;
    const uint32_t limit = rd8(rdram, kSceneLimitTable + rd8(rdram, kSceneNumber));
    if (limit == 0) return;
    const uint32_t counter = rd8(rdram, kSceneFrameCounter);
    if (counter < limit) {
        wr8(rdram, kSceneFrameCounter, counter + 1);
    } else {
        // Turns the finish slot into the one-based number of the other fighter: slot 0 gives 1 + 1
        // = 2, slot 1 gives 1 + 0 = 1.
        wr8(rdram, kHiddenPlayer, 1 + (rd8(rdram, kFinishSlot) ^ 1u));
    }
}

// Controlling pad, the controller-table probe and the Z flags of that pad.
void z_flags(uint8_t* rdram, DedaraContext* ctx) {
    // Pad 0 controls, except in scene 12 with control mode 1, where pad 1 does. There the second
    // command word is copied over the first, so the fight frame receives pad 1's commands in both
    // arguments. This must therefore run before those arguments are loaded.
    uint32_t pad = 0;
    if (rd8(rdram, kSceneNumber) == 12 && rd8(rdram, kControlMode) == 1) {
        pad = 1;
        dedara::sw(rdram, FRAME(kFirstCommand), dedara::lwu(rdram, FRAME(kSecondCommand)));
    }
    probe_controller_table(rdram, ctx, kControllerCheckFight, pad);
    const uint32_t buttons = rd16(rdram, pad_record(rdram, ctx, pad));
    // Turns the held button into a one-frame pulse. Holding Z for three fight frames gives flags
    // 1, 0, 0, and the held byte must return to 0 through a release before the next 1. The step is
    // skipped while paused, so a release during the pause goes unnoticed here.
    if ((buttons & kButtonZ) == 0) {
        wr8(rdram, kZButtonHeld, 0);
        wr8(rdram, kZButtonFlags, 0);
    } else if (rd8(rdram, kZButtonHeld) == 0) {
        wr8(rdram, kZButtonHeld, 1);
        wr8(rdram, kZButtonFlags, 1);
    } else {
        wr8(rdram, kZButtonFlags, 0);
    }
}

// Moves the counter only between 0 and 1. While the full view is on, a counter that is already
// nonzero keeps its value; leaving the view resets it.
void z_toggle_follow(uint8_t* rdram) {
    if (rd8(rdram, kMoveListFullView) == 0) {
        wr8(rdram, kZToggleCounter, 0);
    } else if (rd8(rdram, kZToggleCounter) == 0) {
        wr8(rdram, kZToggleCounter, 1);
    }
}

uint32_t camera_range_mode(const uint8_t* rdram) {
    // A running close-up timer takes precedence over both the scene and the player's setting, and
    // yields modes from 2 upward: override 0 gives 2, override 1 gives 3.
    if (rd8(rdram, kCloseupViewTimer) != 0) return 2 + rd8(rdram, kCameraOverrideMode);
    if (rd8(rdram, kSceneNumber) == 12) return 0;
    return rd8(rdram, kSettingsCameraRange);
}

void demo_timer_step(uint8_t* rdram) {
    // The timer runs in every control mode, but only mode 3 ends the fight, and only on the frame
    // that takes it from 1 to 0. The mask makes a timer of 0 wrap to 65535 instead of ending
    // anything.
    const uint32_t timer = (rd16(rdram, kDemoTimer) - 1) & 0xFFFFu;
    wr16(rdram, kDemoTimer, timer);
    if (timer == 0 && rd8(rdram, kControlMode) == 3) wr8(rdram, kFightRunState, 0);
}

// Copies position, frame, facing, animation and height above the floor of both fighters. It has to
// rewrite +0x24 on every call, because `height_words` later changes that word in place and would
// otherwise work on its own earlier result.
void snapshot(uint8_t* rdram) {
    for (uint32_t p = 0; p < 2; ++p) {
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        const uint32_t object = kFightObject + kFightObjectStride * p;
        wr32(rdram, record + 0x00, rd32(rdram, object + kObjX));
        wr32(rdram, record + 0x04, rd32(rdram, object + kObjZ));
        wr32(rdram, record + 0x08, rd32(rdram, object + kObjHeight));
        wr8(rdram, record + 0x20, rd8(rdram, object + kObjFrame));
        wr8(rdram, record + 0x21, rd8(rdram, object + kObjFacing));
        wr16(rdram, record + 0x22, rd16(rdram, object + kObjAnimNumber));
        wr32(rdram, record + 0x24, rd32(rdram, object + kObjHeightAboveFloor));
    }
}

// Leaves the final value in +0x24 by two passes. In scene 0 the first pass stores 0 for a fighter
// off the floor and minus its height for one on it, and the second pass negates that: height 50 on
// the floor goes to -50 and back to 50. In other scenes only the second pass applies, so 30 above
// the floor becomes -30.
void height_words(uint8_t* rdram) {
    if (rd8(rdram, kSceneNumber) == 0) {
        for (uint32_t p = 0; p < 2; ++p) {
            const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
            const uint32_t h = rd32(rdram, record + 0x24) != 0 ? 0u : 0u - rd32(rdram, record + 0x08);
            wr32(rdram, record + 0x24, h);
        }
    }
    wr8(rdram, kSceneSpriteParameter2, 1);
    for (uint32_t p = 0; p < 2; ++p) {
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        wr32(rdram, record + 0x24, 0u - rd32(rdram, record + 0x24));
    }
}

// Pause-menu navigation of the owner's pad.
void pause_navigation(uint8_t* rdram, uint32_t p, uint32_t pad) {
    const uint32_t state = rd8(rdram, kPauseState);
    // Only the pad that opened the pause menu may move in it, and a pad whose number matches the
    // control mode is ignored altogether.
    if (state == 0 || rd8(rdram, kControlMode) == p + 1 || rd8(rdram, kPauseOwner) != p) return;
    const uint32_t buttons = rd16(rdram, pad);
    const int32_t x = rd8s(rdram, pad + 2);
    const int32_t y = rd8s(rdram, pad + 3);
    // The threshold is made signed so that -t is -41. Negated as unsigned it would wrap to a huge
    // number and the lower tests would fail.
    const int32_t t = static_cast<int32_t>(kStickThreshold);
    // States 1 and 2 are one vertical pair, 3 and 4 one horizontal pair, and navigation never
    // crosses between the pairs. The two tests of a pair are independent, so with both directions
    // given the later one wins: Up together with a stick y of -50 ends in state 2.
    if (state == 1 || state == 2) {
        if ((buttons & kButtonUp) != 0 || y >= t) wr8(rdram, kPauseState, 1);
        if ((buttons & kButtonDown) != 0 || y <= -t) wr8(rdram, kPauseState, 2);
    } else if (state == 3 || state == 4) {
        if ((buttons & kButtonLeft) != 0 || x <= -t) wr8(rdram, kPauseState, 3);
        if ((buttons & kButtonRight) != 0 || x >= t) wr8(rdram, kPauseState, 4);
    }
}

// Loads the arguments for posting a volume event on the scene sound. Opening the pause passes 0;
// resuming or leaving passes the stored scene volume.
void volume_event_arguments(const uint8_t* rdram, DedaraContext* ctx, uint32_t value) {
    ctx->a0 = reg(rd32(rdram, kSceneSoundHandle));
    ctx->a1 = kVolumeEvent;
    ctx->a2 = reg(value);
}

}  // namespace

// Shared body of all seven entries. The top entry allocates the frame; the others jump past that
// and need it in place already, with the player number and pad table pointer filled in. Whichever
// way it was entered, the body runs to the end and releases the frame there. `own` is the entry's
// code address, which also heads its group in the site list.
static void run_fight_mode_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // Every entry shares one list: a frame entered past the top never holds the earlier sites.
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80011824, 0x80011826, 0x8001182E, 0x80011836, 0x8001183E, 0x80011846, 0x8001184E, 0x80011856, 0x8001185E,
        0x80011866, 0x8001186E, 0x80011876, 0x8001187E, 0x80011886, 0x8001188E, 0x80011896, 0x8001189E, 0x800118A6,
        0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6, 0x800118DE, 0,
        0x80011D3C, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
        0x80011F18, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
        0x80011F44, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
        0x80011F7C, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
        0x80011F98, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
        0x80011FB4, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE, 0x800118C6, 0x800118CE, 0x800118D6,
        0x800118DE, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80011826, 0x8001182E, 0x80011836, 0x8001183E, 0x80011846, 0x8001184E,
                           0x80011856, 0x8001185E, 0x80011866, 0x8001186E, 0x80011876, 0x8001187E, 0x80011886,
                           0x8001188E, 0x80011896, 0x8001189E, 0x800118A6, 0x800118AE, 0x800118B6, 0x800118BE,
                           0x800118C6, 0x800118CE, 0x800118D6, 0x800118DE);
    // C++ forbids a goto into the scope of an initialised local, which is why the locals further
    // down sit in their own braces. A new local outside such a block would break these jumps.
    switch (start) {
        case Start::Top: break;
        case Start::PauseLoop: goto pause_loop_head;
        case Start::Case0: goto start_case0;
        case Start::Case1: goto start_case1;
        case Start::Case2: goto start_case2;
        case Start::Case3: goto start_case3;
        case Start::Case4: goto start_case4;
    }
    ctx->sp -= kFrameSize;
    end_sequence_count(rdram);

    // Controllers: collect the read under way, start the next, turn both pads into commands.
    DEDARA_CALL_VRAM(0x80011826, c::kControllerRead);
    // Saved at once, since v0 is reused for the results of the calls that follow.
    dedara::sw(rdram, FRAME(kPadTablePointer), u32(ctx->v0));
    DEDARA_CALL_VRAM(0x8001182E, c::kControllerStartRead);
    ctx->a0 = reg(pad_record(rdram, ctx, 0));
    ctx->a1 = 0;
    DEDARA_CALL(0x80011836, 0x8001205C, pad_to_commands);
    dedara::sw(rdram, FRAME(kFirstCommand), u32(ctx->v0));
    ctx->a0 = reg(pad_record(rdram, ctx, 1));
    ctx->a1 = 1;
    DEDARA_CALL(0x8001183E, 0x8001205C, pad_to_commands);
    dedara::sw(rdram, FRAME(kSecondCommand), u32(ctx->v0));
    // The controllers are read even while paused, because the pause loop needs the pads. Only the
    // fight frame and its timers are skipped.
    if (rd8(rdram, kPauseState) != 0) goto fighters_snapshot;

    // One fight frame.
    if (rd16(rdram, kStageTimer) != 0 && rd8(rdram, kMoveListFullView) == 0) {
        wr16(rdram, kStageTimer, rd16(rdram, kStageTimer) + 1);
    }
    wr32(rdram, kScreenItemCount, 0);
    wr16(rdram, kGlyphList, 0);
    z_flags(rdram, ctx);
    // Read back from the frame rather than kept from above, as `z_flags` may have replaced the
    // first command.
    ctx->a0 = dedara::lw(rdram, FRAME(kFirstCommand));
    ctx->a1 = dedara::lw(rdram, FRAME(kSecondCommand));
    DEDARA_CALL_VRAM(0x80011846, c::kFightFrame);
    wr8(rdram, kFrameResultByte, u32(ctx->v0) & 0xFFu);
    // Follows the fight frame, so it goes by the full-view byte as that frame left it.
    z_toggle_follow(rdram);
    DEDARA_CALL(0x8001184E, 0x80012780, object_bursts_spawn);
    ctx->a0 = camera_range_mode(rdram);
    DEDARA_CALL_VRAM(0x80011856, c::kCameraSetRangeMode);
    demo_timer_step(rdram);

    // Also while paused: the snapshot, the vertex offsets and a change of character.
fighters_snapshot:
    snapshot(rdram);
    dedara::sw(rdram, FRAME(kFighter), 0);
fighter_next:
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kFighter));
        const uint32_t record = kTrackedPoints + kTrackedPointStride * p;
        // The vertex offsets are applied only to a running fight, with the full view off and the
        // fighter on animation 190. The arguments do not depend on the fighter, so both being on
        // it means two identical calls.
        if (rd8(rdram, kPauseState) != 0 || rd16(rdram, record + 0x22) != kVertexOffsetFrame ||
            rd8(rdram, kMoveListFullView) != 0) {
            goto character_change;
        }
        ctx->a0 = reg(kFighterVertexBlock);
        ctx->a1 = reg(kFighterVertexOffsets);
        ctx->a2 = kFighterVertexCount;
    }
    DEDARA_CALL_VRAM(0x8001185E, c::kFunc8003021C);
character_change:
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kFighter));
        if (rd8(rdram, kFighterCharacterChange + kFightObjectStride * p) != kCharacterChange) goto fighter_done;
        // The new character number must be stored before the loads, which take both characters
        // from these bytes. Although one fighter changed, the fighter data, palettes and sprite
        // sets are loaded for the pair.
        wr8(rdram, kMatchSetup + p, 70);
        ctx->a0 = rd8(rdram, kMatchSetup + 0);
        ctx->a1 = rd8(rdram, kMatchSetup + 1);
    }
    DEDARA_CALL(0x80011866, 0x80012198, fighter_data_load);
    DEDARA_CALL_VRAM(0x8001186E, c::kFightTlbSetup);
    ctx->a0 = rd8(rdram, kMatchSetup + 0);
    ctx->a1 = rd8(rdram, kMatchSetup + 1);
    DEDARA_CALL_VRAM(0x80011876, c::kFighterPalettesLoad);
    // The asset record and its segment entry concern the changed fighter alone. Fighter p uses
    // entry 8 + p, so fighter 1 pairs entry 9 with the second asset slot.
    ctx->a0 = dedara::lwu(rdram, FRAME(kFighter));
    ctx->a1 = rd8(rdram, kMatchSetup + dedara::lwu(rdram, FRAME(kFighter)));
    DEDARA_CALL_VRAM(0x8001187E, c::kAssetRecordLoad);
    ctx->a0 = 8 + dedara::lwu(rdram, FRAME(kFighter));
    ctx->a1 = reg(kAssetSlots + kAssetSlotSize * dedara::lwu(rdram, FRAME(kFighter)));
    DEDARA_CALL_VRAM(0x80011886, c::kSegmentEntryInit);
    ctx->a0 = 0;
    ctx->a1 = rd8(rdram, kMatchSetup + 0);
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x8001188E, c::kSpriteSetLoad);
    ctx->a0 = 1;
    ctx->a1 = rd8(rdram, kMatchSetup + 1);
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x80011896, c::kSpriteSetLoad);
    wr8(rdram, kSpriteLoadedByte, 0);
    // The halfword covers the first two of the five load flags, those of the sprite bank and the
    // frames. The block-set and record-199 flags keep their values.
    wr16(rdram, kSpriteLoadFlags, 0);
    wr8(rdram, kSpriteReloadBytes + 0, 255);
    wr8(rdram, kSpriteReloadBytes + 1, 255);
fighter_done:
    dedara::sw(rdram, FRAME(kFighter), dedara::lwu(rdram, FRAME(kFighter)) + 1);
    if (dedara::lwu(rdram, FRAME(kFighter)) < 2) goto fighter_next;
    // Runs after both fighters are done, because it overwrites the height word of both records at
    // once.
    height_words(rdram);

    // The pause loop, once per player.
    dedara::sw(rdram, FRAME(kPlayer), 0);
pause_loop_head:
    {
        const uint32_t p = frame_player(rdram, ctx);
        probe_controller_table(rdram, ctx, kRunFightModePauseLoop80011D3C, p);
        // One bit per pad: a value of 2 means only the second pad is present, and player 0 is
        // passed over without its record being read.
        if (((rd8(rdram, kPresentPads) >> p) & 1u) == 0) goto player_done;
        const uint32_t pad = pad_record(rdram, ctx, p);
        // Navigation comes before the START test, and the state is read again for the switch
        // below. Right and START in the same frame therefore take state 3 to 4 and act on 4
        // immediately.
        pause_navigation(rdram, p, pad);
        if ((rd16(rdram, pad) & kButtonStart) == 0) {
            // Arms START for this player. A press is acted on only when armed and disarms it, so
            // holding the button cannot step through the menu frame after frame.
            wr8(rdram, kStartReleased + p, 1);
            goto player_done;
        }
        const uint32_t mode = rd8(rdram, kControlMode);
        // These two endings are tested before the release latch, so START works here even if it
        // has been held since earlier. The control mode equals p + 1 for pad 0 in mode 1 and pad 1
        // in mode 2.
        if (mode == 3) goto start_demo_end;
        if (mode == p + 1) goto start_control_end;
        if (rd8(rdram, kStartReleased + p) != 1) goto player_done;
        // START is ignored while the camera move of run state 1 is under way. The latch stays
        // armed, so a button still held when the timer reaches 0 takes effect then.
        if (rd8(rdram, kFightRunState) == 1 && rd32(rdram, kCameraMoveTimer) != 0) goto player_done;
        wr8(rdram, kStartReleased + p, 0);
        switch (rd8(rdram, kPauseState)) {
            case 0: goto start_case0;
            case 1: goto start_case1;
            case 2: goto start_case2;
            case 3: goto start_case3;
            case 4: goto start_case4;
            default: goto player_done;
        }
    }
// A START from either present pad ends mode 3. The exit code is left as it was.
start_demo_end:
    DEDARA_CALL(0x8001189E, 0x80012724, sound_handles_stop);
    wr8(rdram, kFightRunState, 0);
    goto player_done;
// Stops the sounds, posts the stored scene volume and ends the fight with exit code 1; leaving
// through the pause menu gives 2.
start_control_end:
    DEDARA_CALL(0x800118A6, 0x80012724, sound_handles_stop);
    volume_event_arguments(rdram, ctx, static_cast<uint32_t>(rd16s(rdram, kSceneSoundVolume)));
    DEDARA_CALL_VRAM(0x800118AE, c::kSoundEventPost);
    wr8(rdram, kFightRunState, 0);
    wr8(rdram, kFightExitCode, 1);
    goto player_done;
// Opens the menu, lowers the music from 32767 to 18000 and silences the scene sound. The pad that
// pressed becomes the owner. If both press in one frame, player 0 opens it and player 1 then meets
// state 1 as a non-owner, which does nothing.
start_case0:
    wr8(rdram, kPauseState, 1);
    wr8(rdram, kPauseDelay, 0);
    ctx->a0 = 18000;
    DEDARA_CALL_VRAM(0x800118B6, c::kMusicSetVolume);
    volume_event_arguments(rdram, ctx, 0);
    DEDARA_CALL_VRAM(0x800118BE, c::kSoundEventPost);
    wr8(rdram, kPauseOwner, frame_player(rdram, ctx));
    goto player_done;
// Resumes the fight and undoes both volume changes made on opening. A press by the other pad is
// dropped, though it has already used up that pad's latch.
start_case1:
    if (rd8(rdram, kPauseOwner) != frame_player(rdram, ctx)) goto player_done;
    wr8(rdram, kPauseState, 0);
    wr8(rdram, kPauseDelay, 0);
    ctx->a0 = 32767;
    DEDARA_CALL_VRAM(0x800118C6, c::kMusicSetVolume);
    volume_event_arguments(rdram, ctx, static_cast<uint32_t>(rd16s(rdram, kSceneSoundVolume)));
    DEDARA_CALL_VRAM(0x800118CE, c::kSoundEventPost);
    goto player_done;
// START on state 2 moves on to the second pair, beginning at 3, where 3 leads back and 4 leaves
// the fight.
start_case2:
    if (rd8(rdram, kPauseOwner) != frame_player(rdram, ctx)) goto player_done;
    wr8(rdram, kPauseState, 3);
    wr8(rdram, kPauseDelay, 0);
    goto player_done;
// Returns to state 2, not 1, and is the only transition that sets the delay to 60 instead of 0.
start_case3:
    if (rd8(rdram, kPauseOwner) != frame_player(rdram, ctx)) goto player_done;
    wr8(rdram, kPauseState, 2);
    wr8(rdram, kPauseDelay, 60);
    goto player_done;
// Clears the pause state as well as the run state, so no open menu is left behind when the fight
// ends.
start_case4:
    if (rd8(rdram, kPauseOwner) != frame_player(rdram, ctx)) goto player_done;
    wr8(rdram, kPauseState, 0);
    wr8(rdram, kFightRunState, 0);
    wr8(rdram, kPauseDelay, 0);
    wr8(rdram, kFightExitCode, 2);
    DEDARA_CALL(0x800118D6, 0x80012724, sound_handles_stop);
    volume_event_arguments(rdram, ctx, static_cast<uint32_t>(rd16s(rdram, kSceneSoundVolume)));
    DEDARA_CALL_VRAM(0x800118DE, c::kSoundEventPost);
player_done:
    dedara::sw(rdram, FRAME(kPlayer), frame_player(rdram, ctx) + 1);
    if (frame_player(rdram, ctx) < 2) goto pause_loop_head;

    // The match is decided.
    if (rd8(rdram, kMatchOverLatch) == 0 && rd16(rdram, kRoundEndMarker) != 0) {
        wr8(rdram, kMatchOverLatch, 1);
        wr8(rdram, kFightRunState, 2);
    }
    ctx->sp += kFrameSize;
}

void run_fight_mode(uint8_t* rdram, DedaraContext* ctx) { run_fight_mode_from(rdram, ctx, 0x80011824, Start::Top); }
// This wrapper and the five after it enter the body with a frame already on the stack. The address
// each passes must agree with its registration below and with the head of its group in the site
// list.
void run_fight_mode_pause_loop_80011D3C(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011D3C, Start::PauseLoop);
}
void run_fight_mode_start_case0_80011F18(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011F18, Start::Case0);
}
void run_fight_mode_start_case1_80011F44(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011F44, Start::Case1);
}
void run_fight_mode_start_case2_80011F7C(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011F7C, Start::Case2);
}
void run_fight_mode_start_case3_80011F98(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011F98, Start::Case3);
}
void run_fight_mode_start_case4_80011FB4(uint8_t* rdram, DedaraContext* ctx) {
    run_fight_mode_from(rdram, ctx, 0x80011FB4, Start::Case4);
}

// Returns the command bits in v0. The record at a0 starts with the button halfword, followed by
// signed stick x at +2 and y at +3.
void pad_to_commands(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001205C);
    const uint32_t pad = u32(ctx->a0);
    // Each player has six halfword masks, 12 bytes in all, and only the low byte of a1 selects the
    // player.
    const uint32_t masks = kPlayerButtonMasks + 12 * (u32(ctx->a1) & 0xFFu);
    const uint32_t buttons = rd16(rdram, pad);
    uint32_t command = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        // Button assignment k sets command bit k when any button of its mask is down; a match on
        // the third mask adds 0x04.
        if ((buttons & rd16(rdram, masks + 2 * k)) != 0) command |= 1u << k;
    }
    if ((buttons & kButtonUp) != 0) command |= kCommandUp;
    if ((buttons & kButtonDown) != 0) command |= kCommandDown;
    if ((buttons & kButtonLeft) != 0) command |= kCommandLeft;
    if ((buttons & kButtonRight) != 0) command |= kCommandRight;
    const int32_t t = static_cast<int32_t>(kStickThreshold);
    const int32_t x = rd8s(rdram, pad + 2);
    // The stick adds to the directional buttons and does not replace them, so Left on the pad with
    // x at 41 sets both the left and right commands.
    if (x >= t) {
        command |= kCommandRight;
    } else if (x <= -t) {
        command |= kCommandLeft;
    }
    const int32_t y = rd8s(rdram, pad + 3);
    if (y >= t) {
        command |= kCommandUp;
    } else if (y <= -t) {
        command |= kCommandDown;
    }
    ctx->v0 = command;
}

// Walks the handle slots and stops each nonzero one. The index lives in this routine's own
// 0x20-byte frame, so its 0x18 is not the caller's first command slot.
void sound_handles_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012724, 0x80012726);
    ctx->sp -= 0x20;
    dedara::sw(rdram, FRAME(0x18), 0);
handle_next:
    {
        const uint32_t handle = rd32(rdram, kSoundHandleSlots + 4 * dedara::lwu(rdram, FRAME(0x18)));
        // An empty slot is skipped without a call, but still counts towards the loop's end.
        if (handle == 0) goto handle_done;
        ctx->a0 = reg(handle);
    }
    DEDARA_CALL_VRAM(0x80012726, c::kSoundStop);
handle_done:
    dedara::sw(rdram, FRAME(0x18), dedara::lwu(rdram, FRAME(0x18)) + 1);
    if (dedara::lwu(rdram, FRAME(0x18)) < kSoundHandleSlotCount) goto handle_next;
    // The request count is reset only after the last slot. The handles themselves are not cleared
    // here.
    wr32(rdram, kSoundRequestCount, 0);
    ctx->sp += 0x20;
}

#undef FRAME

// All seven entries into the step are registered separately, each under the address its wrapper
// passes as `own`.
DEDARA_REGISTER(kSectionResident, 0x80011824, dedara::kSizeToNext, run_fight_mode);
DEDARA_REGISTER(kSectionResident, 0x80011D3C, dedara::kSizeToNext, run_fight_mode_pause_loop_80011D3C);
DEDARA_REGISTER(kSectionResident, 0x80011F18, dedara::kSizeToNext, run_fight_mode_start_case0_80011F18);
DEDARA_REGISTER(kSectionResident, 0x80011F44, dedara::kSizeToNext, run_fight_mode_start_case1_80011F44);
DEDARA_REGISTER(kSectionResident, 0x80011F7C, dedara::kSizeToNext, run_fight_mode_start_case2_80011F7C);
DEDARA_REGISTER(kSectionResident, 0x80011F98, dedara::kSizeToNext, run_fight_mode_start_case3_80011F98);
DEDARA_REGISTER(kSectionResident, 0x80011FB4, dedara::kSizeToNext, run_fight_mode_start_case4_80011FB4);
DEDARA_REGISTER(kSectionResident, 0x8001205C, dedara::kSizeToNext, pad_to_commands);
DEDARA_REGISTER(kSectionResident, 0x80012724, dedara::kSizeToNext, sound_handles_stop);

}  // namespace bmk::translated
