// The front end's screen runner and its screens: one message of the main queue per call.
// A retrace draws at most one frame (set-up, background, view, draw, end) and runs the
// screen's logic once per polled controller; a task reply lowers the pending count.
//
// Values that must outlive a call that can block live in the routine's N64 stack frame,
// so that a thread restored from a save state re-enters at any call site.
#include "translated/frontend/screens.h"

#include <cstdio>

#include "dedara/kit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Works out the address from the current stack pointer each time, so an offset is valid only after
// the routine has moved sp to open its frame.
#define FRAME(off) (static_cast<uint32_t>(ctx->sp) + (off))

// run_screen's stack frame.
constexpr int64_t kRunFrameSize = 0x48;
constexpr uint32_t kArg4 = 0x10;         // outgoing stack word
// The screen's routines receive the address of this word, not its value, and advance it as they
// append commands.
constexpr uint32_t kDlPointer = 0x18;    // display-list write pointer
constexpr uint32_t kDlStart = 0x1C;      // start of the frame's list
constexpr uint32_t kRdpStart = 0x20;     // RDP list start, filled by the background
constexpr uint32_t kRdpSize = 0x24;      // RDP list byte size, filled by the background
constexpr uint32_t kController = 0x28;   // controller index of the logic pass
constexpr uint32_t kBackground = 0x2C;   // the three routines of the screen
constexpr uint32_t kDraw = 0x30;
constexpr uint32_t kLogic = 0x34;
constexpr uint32_t kSavedRa = 0x3C;

constexpr uint32_t kFadeSteps = 16;

// Start and end of one list area, for the bounds given to dl_append.
dedara::DlBuffer list_buffer(uint32_t start) { return {start, start + kFeDisplayListSize}; }

// One step of the reset fade: records the start frame, and while the step n is below 16
// appends the static list and the two closing bars and sets a0 to the music volume.
// Returns false once the bars have met (n of 16 or more).
bool fade_bars(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t counter = rd32(rdram, kFeFrameCounter);
    // Zero means the fade hasn't begun. Storing the previous frame's number makes the first step 1
    // rather than 0.
    if (rd32(rdram, kFeWorkArea) == 0) wr32(rdram, kFeWorkArea, counter - 1);
    // The counter advances on each retrace but this runs only on drawn frames, so the steps can
    // skip: with a draw on every second retrace they run 1, 3, 5 and so on.
    const uint32_t n = counter - rd32(rdram, kFeWorkArea);
    if (n >= kFadeSteps) return false;
    const dedara::DlBuffer buf = list_buffer(rd32(rdram, FRAME(kDlStart)));
    const uint32_t pointer = FRAME(kDlPointer);
    // The bars close in by 17 lines a step. At step 1 their edges are at 18 and 461, and at step
    // 14 at 239 and 240, where they meet.
    const uint32_t top = 17 * n + 1;
    const uint32_t bottom = 478 - 17 * n;
    dedara::dl_append(rdram, pointer, buf, 0x06000000u, kFeFadeList);
    // Fill rectangles with the lower right corner in the first word and the upper left in the
    // second, in quarter pixels. This one runs from the top left corner to x 639 at the line in
    // top; the next runs from the line in bottom to 479.
    dedara::dl_append(rdram, pointer, buf, 0xF69FC000u | ((top & 0x3FFu) << 2), 0);
    dedara::dl_append(rdram, pointer, buf, 0xF69FC77Cu, (bottom & 0x3FFu) << 2);
    // The volume falls from 30668 at step 1 to 1268 at step 15, so it never turns negative.
    ctx->a0 = static_cast<int64_t>(0x8000 - 2100 * static_cast<int32_t>(n));
    return true;
}

}  // namespace

// Handles one message for whichever screen the caller describes: a0 is the background routine,
// which may be 0, a1 the draw routine and a2 the logic. The last two are called without a test and
// must be real addresses.
void run_screen(uint8_t* rdram, DedaraContext* ctx) {
    // The addresses after the first are the call sites below, where a restored thread can resume.
    // A new call needs its site in this list, and no C++ local may stay in use across a call,
    // which is why the locals sit in short blocks.
    DEDARA_PROLOGUE(0x801ADB1C, 0x801ADB1E, 0x801ADB26, 0x801ADB2E, 0x801ADB36, 0x801ADB3E, 0x801ADB46, 0x801ADB4E,
                    0x801ADB56, 0x801ADB5E, 0x801ADB66, 0x801ADB6E, 0x801ADB76, 0x801ADB7E, 0x801ADB86);
    ctx->sp -= kRunFrameSize;
    wr32(rdram, FRAME(kSavedRa), u32(ctx->ra));
    wr32(rdram, FRAME(kBackground), u32(ctx->a0));
    wr32(rdram, FRAME(kDraw), u32(ctx->a1));
    wr32(rdram, FRAME(kLogic), u32(ctx->a2));

    ctx->a0 = reg(kFrameQueue);
    ctx->a1 = reg(kFeMessageSlot);
    // 1 makes the receive block until a message arrives.
    ctx->a2 = 1;
    DEDARA_CALL_VRAM(0x801ADB1E, kMesgRecv);
    {
        // The slot holds a pointer to the message, whose first halfword is its kind: 1 for a
        // retrace, 2 for a finished task. Other kinds are dropped.
        const int32_t kind = rd16s(rdram, rd32(rdram, kFeMessageSlot));
        if (kind == 2) {
            wr32(rdram, kPendingTaskCount, u32(rd32s(rdram, kPendingTaskCount) - 1));
            goto done;
        }
        if (kind != 1) goto done;
    }

    // With two tasks still pending, or the countdown still running, the drawing is skipped.
    // Counters and logic below go on regardless, so input keeps its pace when drawing falls
    // behind.
    if (rd32s(rdram, kPendingTaskCount) < 2 && rd32s(rdram, kFeDrawCountdown) <= 0) {
        {
            const int32_t parity = rd32s(rdram, kFeFrameState);
            // Two list areas, chosen by the parity word, so that a new frame isn't written over
            // the list of the one before.
            const uint32_t start = parity == 0 ? kDisplayListArea : kFeDisplayList1;
            wr32(rdram, FRAME(kDlStart), start);
            wr32(rdram, FRAME(kDlPointer), start);
            wr8(rdram, kFrameParityByte, static_cast<uint32_t>(parity));
            // Reloaded here and lowered once below in the same call. An interval of 2 leaves 1
            // after this retrace and 0 after the next, so drawing happens on every second retrace.
            wr32(rdram, kFeDrawCountdown, rd32(rdram, kFeDrawInterval));
        }
        ctx->a0 = reg(FRAME(kDlPointer));
        ctx->a1 = reg(kFeFrameState);
        DEDARA_CALL_VRAM(0x801ADB26, kFeFrameSetup);

        if (rd32(rdram, FRAME(kBackground)) != 0) {
            // The background writes its list start and size into these two frame words, and the
            // frame end reads them back.
            ctx->a0 = reg(FRAME(kRdpStart));
            ctx->a1 = reg(FRAME(kRdpSize));
            ctx->a2 = reg(kFeFrameState);
            // Taken from the frame again, since the calls before this one may have changed the
            // registers.
            ctx->t9 = reg(rd32(rdram, FRAME(kBackground)));
            DEDARA_CALL_INDIRECT(0x801ADB2E, ctx->t9);
        } else {
            // Without a background the words must be zeroed, as the stack would otherwise hand old
            // values to the frame end.
            wr32(rdram, FRAME(kRdpStart), 0);
            wr32(rdram, FRAME(kRdpSize), 0);
        }

        ctx->a0 = reg(FRAME(kDlPointer));
        ctx->a1 = reg(kFeFrameState);
        DEDARA_CALL_VRAM(0x801ADB36, kFeViewSetup);

        ctx->a0 = reg(FRAME(kDlPointer));
        ctx->a1 = reg(kFeFrameState);
        ctx->t9 = reg(rd32(rdram, FRAME(kDraw)));
        DEDARA_CALL_INDIRECT(0x801ADB3E, ctx->t9);

        // Comes after the screen's own drawing, so the bars cover it.
        if (rd8(rdram, kFeResetFadeFlag) != 0) {
            // fade_bars has already put the volume into a0 for the call.
            if (fade_bars(rdram, ctx)) {
                DEDARA_CALL_VRAM(0x801ADB46, kMusicSetVolume);
            } else {
                // The console waits here for its reset: the frame buffers are cleared once
                // and the thread then sleeps in the queue instead of spinning.
                DEDARA_CALL_VRAM(0x801ADB4E, kSoundsStopMask1);
                ctx->a0 = reg(kStagingArea);
                ctx->a1 = kFeFrameBuffersSize;
                DEDARA_CALL_VRAM(0x801ADB56, kMemClear);
                // Never left: later messages are taken and ignored, and neither the frame end nor
                // the logic runs again.
                for (;;) {
                    ctx->a0 = reg(kFrameQueue);
                    ctx->a1 = reg(kFeMessageSlot);
                    ctx->a2 = 1;
                    DEDARA_CALL_VRAM(0x801ADB5E, kMesgRecv);
                }
            }
        }

        // The frame end gets the list's start by value but the write pointer by address, then the
        // background's list and, as the fifth argument, the frame state.
        ctx->a0 = reg(rd32(rdram, FRAME(kDlStart)));
        ctx->a1 = reg(FRAME(kDlPointer));
        ctx->a2 = reg(rd32(rdram, FRAME(kRdpStart)));
        ctx->a3 = reg(rd32(rdram, FRAME(kRdpSize)));
        wr32(rdram, FRAME(kArg4), kFeFrameState);
        DEDARA_CALL_VRAM(0x801ADB66, kFeFrameEnd);
    }

    {
        // Counts retraces, not drawn frames, so anything timed by this counter keeps its speed
        // when frames are skipped.
        const uint32_t counter = rd32(rdram, kFeFrameCounter) + 1;
        wr32(rdram, kFeFrameCounter, counter);
        wr32(rdram, kFeFrameCounterCopy, counter);
        wr32(rdram, kFeDrawCountdown, rd32(rdram, kFeDrawCountdown) - 1);
    }

    // With no pads counted, controller 0 is still polled, but the result isn't used and the logic
    // doesn't run.
    if (rd32s(rdram, kFePadCount) == 0) {
        ctx->a0 = 0;
        DEDARA_CALL_VRAM(0x801ADB6E, kFeControllerPoll);
    } else {
        wr32(rdram, FRAME(kController), 0);
        // The index lives in the frame because both calls in the loop can block, and the pad count
        // is read again on each pass.
        while (rd32s(rdram, FRAME(kController)) < rd32s(rdram, kFePadCount)) {
            ctx->a0 = reg(rd32(rdram, FRAME(kController)));
            DEDARA_CALL_VRAM(0x801ADB76, kFeControllerPoll);
            // The poll's two results become the logic's third and fourth arguments. They are moved
            // first, before anything else can change v0 and v1.
            ctx->a2 = reg(u32(ctx->v0));
            ctx->a3 = reg(u32(ctx->v1));
            ctx->a0 = reg(rd32(rdram, FRAME(kController)));
            wr32(rdram, FRAME(kArg4), kFeFrameState);
            ctx->t9 = reg(rd32(rdram, FRAME(kLogic)));
            DEDARA_CALL_INDIRECT(0x801ADB7E, ctx->t9);
            wr32(rdram, FRAME(kController), rd32(rdram, FRAME(kController)) + 1);
        }
    }

    // Done on each retrace after the logic, whether or not a frame was drawn.
    ctx->a0 = reg(kFeFrameState);
    DEDARA_CALL_VRAM(0x801ADB86, kFeViModeUpdate);

done:
    // Task replies and unknown messages come straight here, so the frame is closed on all paths
    // that return.
    ctx->ra = reg(rd32(rdram, FRAME(kSavedRa)));
    ctx->sp += kRunFrameSize;
}

// --- screen starters -------------------------------------------------------------------

namespace {

constexpr int64_t kStarterFrameSize = 0x18;
constexpr uint32_t kStarterRa = 0x14;

}  // namespace

// The flag test decides which logic runs: the selection screen's when flag 32 is set, otherwise
// the game type menu's. Background and drawing are the same for both. The test is repeated on each
// step, so a change of the flag takes effect with the next message.
void fe_mode5_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADE5C, 0x801ADE5E, 0x801ADE66);
    ctx->sp -= kStarterFrameSize;
    wr32(rdram, FRAME(kStarterRa), u32(ctx->ra));
    ctx->a0 = 32;
    DEDARA_CALL_VRAM(0x801ADE5E, kFeFlagsTest);
    ctx->a0 = reg(kFeClearScreen);
    ctx->a1 = reg(kFeMode5Draw);
    ctx->a2 = reg(ctx->v0 != 0 ? kSelectionScreenLogic : kGameTypeMenuLogic);
    DEDARA_CALL(0x801ADE66, kRunScreen, run_screen);
    ctx->ra = reg(rd32(rdram, FRAME(kStarterRa)));
    ctx->sp += kStarterFrameSize;
}

// Like the starters below, it only names the screen's three routines and lets run_screen handle
// one message.
void fe_mode3_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE388, 0x801AE38A);
    ctx->a0 = reg(kFeClearScreen);
    ctx->a1 = reg(kFeMode3Draw);
    ctx->a2 = reg(kFeMode3Logic);
    DEDARA_CALL(0x801AE38A, kRunScreen, run_screen);
}

// Uses the scene background, so the arena is drawn behind the presentation.
void fe_mode1_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADF50, 0x801ADF52);
    ctx->a0 = reg(kFeSceneBackground);
    ctx->a1 = reg(kFeMode1Draw);
    ctx->a2 = reg(kPresentation3dLogic);
    DEDARA_CALL(0x801ADF52, kRunScreen, run_screen);
}

// Runs the fly-in scene: run_screen calls its draw routine at most once for each retrace and its
// logic once for each controller.
void fe_mode6_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE098, 0x801AE09A);
    ctx->a0 = reg(kFeSceneBackground);
    ctx->a1 = reg(kFeSceneDraw);
    ctx->a2 = reg(kFeSceneLogic);
    DEDARA_CALL(0x801AE09A, kRunScreen, run_screen);
}

// Bit 0 of the presentation flags chooses between the arena scene and a plain cleared screen. It
// is read on each step, so the background can change while the mode runs.
void fe_mode8_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADFC8, 0x801ADFCA);
    ctx->a0 = reg((rd8(rdram, kPresentationFlags) & 1u) != 0 ? kFeSceneBackground : kFeClearScreen);
    ctx->a1 = reg(kFeMode8Draw);
    ctx->a2 = reg(kPresentationSceneLogic);
    DEDARA_CALL(0x801ADFCA, kRunScreen, run_screen);
}

void fe_mode4_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE030, 0x801AE032);
    ctx->a0 = reg(kFeClearScreen);
    ctx->a1 = reg(kTextRollDraw);
    ctx->a2 = reg(kTextRollLogic);
    DEDARA_CALL(0x801AE032, kRunScreen, run_screen);
}

void fe_mode2_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE064, 0x801AE066);
    ctx->a0 = reg(kFeClearScreen);
    ctx->a1 = reg(kMenuPagesDraw);
    ctx->a2 = reg(kMenuPagesLogic);
    DEDARA_CALL(0x801AE066, kRunScreen, run_screen);
}

// --- screen routines -------------------------------------------------------------------

namespace {

// Frame shared by the screen routines below. Offsets 0x10 to 0x18 stay free for outgoing stack
// arguments.
constexpr int64_t kScreenFrameSize = 0x28;
constexpr uint32_t kSavedA0 = 0x1C;
constexpr uint32_t kSavedA1 = 0x20;
constexpr uint32_t kScreenRa = 0x24;

// Saves the first two arguments as well as the return address, so that they can be handed to more
// than one callee.
void open_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kScreenFrameSize;
    wr32(rdram, FRAME(kScreenRa), u32(ctx->ra));
    wr32(rdram, FRAME(kSavedA0), u32(ctx->a0));
    wr32(rdram, FRAME(kSavedA1), u32(ctx->a1));
}

void close_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(rd32(rdram, FRAME(kScreenRa)));
    ctx->sp += kScreenFrameSize;
}

// Needed before each further call that expects the original arguments, because a call may leave
// other values in the registers.
void saved_args(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(rd32(rdram, FRAME(kSavedA0)));
    ctx->a1 = reg(rd32(rdram, FRAME(kSavedA1)));
}

}  // namespace

// The order of the calls is the order of the layers: the flame first if it is on, then the menu
// elements, then the particles if flag 4 is set.
void fe_mode5_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADE04, 0x801ADE06, 0x801ADE0E, 0x801ADE16, 0x801ADE1E);
    open_frame(rdram, ctx);
    if (rd8(rdram, kFeFlameOn) != 0) {
        DEDARA_CALL_VRAM(0x801ADE06, kFlameEffectStep);
    }
    saved_args(rdram, ctx);
    DEDARA_CALL_VRAM(0x801ADE0E, kFeElementsRun);
    ctx->a0 = 4;
    DEDARA_CALL_VRAM(0x801ADE16, kFeFlagsTest);
    if (ctx->v0 != 0) {
        saved_args(rdram, ctx);
        DEDARA_CALL_VRAM(0x801ADE1E, kParticleEffectDraw);
    }
    close_frame(rdram, ctx);
}

// a0 and a1 go through unchanged: they are the addresses where run_screen expects the list start
// and size. The third argument, the frame state, is replaced by the first camera coordinate; the
// other two and the pitch and yaw follow in a3 and on the stack.
void fe_scene_background(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADEC0, 0x801ADEC2);
    open_frame(rdram, ctx);
    ctx->a2 = reg(rd32(rdram, camera_ram::kCameraPosition));
    ctx->a3 = reg(rd32(rdram, camera_ram::kCameraY));
    wr32(rdram, FRAME(0x10), rd32(rdram, camera_ram::kCameraZ));
    wr32(rdram, FRAME(0x14), rd32(rdram, camera_ram::kCameraPitch));
    wr32(rdram, FRAME(0x18), rd32(rdram, camera_ram::kCameraYaw));
    // The callback belongs to the loaded scene, so a scene must have been set up before this
    // background is used.
    ctx->t9 = reg(rd32(rdram, scene_ram::kSceneDrawCallback));
    DEDARA_CALL_INDIRECT(0x801ADEC2, ctx->t9);
    close_frame(rdram, ctx);
}

// A return value of exactly 1 from the presentation ends it and sets mode 0. Other values keep the
// mode running.
void fe_mode1_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADF1C, 0x801ADF1E, 0x801ADF26);
    open_frame(rdram, ctx);
    DEDARA_CALL_VRAM(0x801ADF1E, kPresentation3dScreen);
    if (ctx->v0 == 1) {
        ctx->a0 = 0;
        DEDARA_CALL_VRAM(0x801ADF26, kFeSetMode);
    }
    close_frame(rdram, ctx);
}

// When the presentation returns 1, the next mode comes from kFeModeAfterTransition, and its music
// and sounds are stopped after the mode has been set.
void fe_mode8_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADF84, 0x801ADF86, 0x801ADF8E, 0x801ADF96, 0x801ADF9E);
    open_frame(rdram, ctx);
    DEDARA_CALL_VRAM(0x801ADF86, kPresentationSceneScreen);
    if (ctx->v0 == 1) {
        ctx->a0 = reg(rd32(rdram, kFeModeAfterTransition));
        DEDARA_CALL_VRAM(0x801ADF8E, kFeSetMode);
        DEDARA_CALL_VRAM(0x801ADF96, kMusic2Stop);
        DEDARA_CALL_VRAM(0x801ADF9E, kSoundsStopMask1);
    }
    close_frame(rdram, ctx);
}

void fe_mode3_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE0CC, 0x801AE0CE, 0x801AE0D6);
    open_frame(rdram, ctx);
    // Moves the frame state to a3 and passes the frame number, its second word, in a1. a0 still
    // holds the address of the list pointer.
    ctx->a3 = ctx->a1;
    ctx->a1 = reg(rd32(rdram, u32(ctx->a3) + 4));
    // The flags are the last result stored by fe_mode3_logic; while they are 0 the other face is
    // drawn.
    if (rd8(rdram, kFeResultFlags) != 0) {
        ctx->a2 = reg(kMatchSetup);
        DEDARA_CALL_VRAM(0x801AE0CE, 0x801C2404);  // the results face, by address: the fight overlay has data there
    } else {
        DEDARA_CALL_VRAM(0x801AE0D6, kFunc801C1754);
    }
    close_frame(rdram, ctx);
}

namespace {

// Row of the records logic for result 4 (0 back to the title, 1 loser under the CPU, 2
// loser without the CPU, 3 other side with the CPU, 4 other side without it).
uint32_t result4_row(const uint8_t* rdram, const DedaraContext* ctx) {
    // Reads the controller index from the frame of fe_mode3_logic, so it works only while that
    // frame is open.
    const uint32_t i = rd32(rdram, FRAME(kSavedA0));
    const uint32_t s = rd8(rdram, kFeWinnerSide);
    const uint32_t m = rd8(rdram, kControlMode);
    const uint32_t gt = rd8(rdram, kMainMenuChoice);
    // Game types 1 and 2 and exit code 2 come before everything else and lead back to the title.
    if (gt == 1 || gt == 2 || rd8(rdram, kFightExitCode) == 2) return 0;
    // 2 - s is the loser's controller index: winner side 1 gives 1, side 2 gives 0. Controller i
    // owns bit i + 1 of the control mode. With s = 1, i = 1 and a mode of 1 the bit is clear,
    // giving row 1; with a mode of 2 it is set, giving row 3.
    if (i == 2 - s && ((i + 1) & m) == 0) return m != 0 ? 1 : 2;
    return m != 0 ? 3 : 4;
}

// Row for results 5 and 6 (0 a match of game types 1 and 2, 1 with the CPU, 2 a winner,
// 3 neither).
uint32_t result56_row(const uint8_t* rdram) {
    // The order of the tests matters: the game type wins over the control mode, and the winner
    // counts only when the control mode is 0.
    const uint32_t gt = rd8(rdram, kMainMenuChoice);
    if (gt == 1 || gt == 2) return 0;
    if (rd8(rdram, kControlMode) != 0) return 1;
    return rd8(rdram, kFeWinnerSide) != 0 ? 2 : 3;
}

}  // namespace

// Passes one controller's input to the records logic and acts on the returned result. 4, 5 and 6
// stop the sounds and choose the next menu or mode; other values are just stored.
void fe_mode3_logic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AE114, 0x801AE116, 0x801AE11E, 0x801AE126, 0x801AE12E, 0x801AE136, 0x801AE13E, 0x801AE146,
                    0x801AE14E, 0x801AE156, 0x801AE15E, 0x801AE166, 0x801AE16E, 0x801AE176, 0x801AE17E, 0x801AE186);
    open_frame(rdram, ctx);  // a0 (controller index) kept in the frame
    // The previous result goes in as the fifth argument and the new one replaces it, so the state
    // carries over from call to call.
    wr32(rdram, FRAME(0x10), rd8(rdram, kFeResultFlags));
    DEDARA_CALL_VRAM(0x801AE116, kFunc801C0C8C);
    wr8(rdram, kFeResultFlags, u32(ctx->v0) & 0xFFu);
    // Reuses the slot of the saved a1, so saved_args would no longer return the original argument
    // in this routine.
    wr32(rdram, FRAME(kSavedA1), u32(ctx->v0) & 0xFFu);  // the result, kept for the rows below
    if (rd32(rdram, FRAME(kSavedA1)) < 4 || rd32(rdram, FRAME(kSavedA1)) > 6) goto out;
    DEDARA_CALL_VRAM(0x801AE11E, kSoundsStopMask3);

    if (rd32(rdram, FRAME(kSavedA1)) == 4) {
        wr8(rdram, kFeResultFlags, 4);
        switch (result4_row(rdram, ctx)) {
        case 0:
            // This row leaves at once, so the result flags stay at 4, while the other rows clear
            // them below.
            wr8(rdram, kControlMode, 0);
            ctx->a0 = 0;
            DEDARA_CALL_VRAM(0x801AE126, kFeSetMode);
            goto out;
        case 1:
            DEDARA_CALL_VRAM(0x801AE12E, kSeriesReset);
            // The mode is read after the reset, so a value the reset might store there is the one
            // used.
            ctx->a0 = reg(rd32(rdram, kFeModeAfterRecords));
            DEDARA_CALL_VRAM(0x801AE136, kFeSetMode);
            break;
        case 2:
            // Turns the winner side into a player index: side 2 becomes 1.
            ctx->a0 = (rd8(rdram, kFeWinnerSide) - 1) & 0xFFu;
            ctx->a1 = 1;
            DEDARA_CALL_VRAM(0x801AE13E, kMenuSelectSetup);
            wr32(rdram, kFeModeAfterRecords, 5);
            ctx->a0 = 5;
            DEDARA_CALL_VRAM(0x801AE146, kFeSetMode);
            break;
        // Sets no mode of its own, unlike the other rows.
        case 3:
            ctx->a0 = (rd8(rdram, kFeWinnerSide) - 1) & 0xFFu;
            ctx->a1 = 2;
            DEDARA_CALL_VRAM(0x801AE14E, kMenuSelectSetup);
            break;
        default:
            DEDARA_CALL_VRAM(0x801AE156, kSeriesReset);
            ctx->a0 = 0;
            DEDARA_CALL_VRAM(0x801AE15E, kFeSetMode);
            break;
        }
        wr8(rdram, kFeResultFlags, 0);
        goto out;
    }

    // Results 5 and 6 share these rows. Each row stores kFeModeAfterRecords, and the common call
    // after the switch puts it into effect.
    switch (result56_row(rdram)) {
    case 0:
        // Clears bit 2 and keeps the others: 7 becomes 3.
        wr8(rdram, kControlMode, rd8(rdram, kControlMode) & 0xFBu);
        ctx->a0 = 0;
        ctx->a1 = 0;
        ctx->a2 = 1;
        ctx->a3 = 2;
        DEDARA_CALL_VRAM(0x801AE166, kFeStartMatch);
        // Stored after the match start, so that this value is the one the call below uses.
        wr32(rdram, kFeModeAfterRecords, 10);
        break;
    case 1:
        wr32(rdram, kFeModeAfterRecords, 5);
        // Index of the side that did not win: side 1 gives 1, side 2 gives 0.
        ctx->a0 = (2 - rd8(rdram, kFeWinnerSide)) & 0xFFu;
        ctx->a1 = 4;
        DEDARA_CALL_VRAM(0x801AE16E, kMenuSelectSetup);
        break;
    case 2:
        wr32(rdram, kFeModeAfterRecords, 5);
        // Here the index is the winner's own: side 1 gives 0.
        ctx->a0 = (rd8(rdram, kFeWinnerSide) - 1) & 0xFFu;
        ctx->a1 = 3;
        DEDARA_CALL_VRAM(0x801AE176, kMenuSelectSetup);
        break;
    default:
        wr32(rdram, kFeModeAfterRecords, 5);
        // With no winner the result itself names the player: 5 gives index 0 and 6 gives index 1.
        ctx->a0 = (rd32(rdram, FRAME(kSavedA1)) - 5) & 0xFFu;
        ctx->a1 = 3;
        DEDARA_CALL_VRAM(0x801AE17E, kMenuSelectSetup);
        // Sets the control bit of the opposite player: result 5 gives 2, result 6 gives 1. The
        // result is read from the frame again because the call above may have changed the
        // registers.
        wr8(rdram, kControlMode, 7 - rd32(rdram, FRAME(kSavedA1)));
        break;
    }
    ctx->a0 = reg(rd32(rdram, kFeModeAfterRecords));
    DEDARA_CALL_VRAM(0x801AE186, kFeSetMode);
out:
    close_frame(rdram, ctx);
}

// Each address must match the first one in the routine's DEDARA_PROLOGUE, since callers reach
// these routines by address.
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADB1C, dedara::kSizeToNext, run_screen);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADE04, dedara::kSizeToNext, fe_mode5_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADE5C, dedara::kSizeToNext, fe_mode5_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADEC0, dedara::kSizeToNext, fe_scene_background);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADF1C, dedara::kSizeToNext, fe_mode1_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADF50, dedara::kSizeToNext, fe_mode1_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADF84, dedara::kSizeToNext, fe_mode8_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADFC8, dedara::kSizeToNext, fe_mode8_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE030, dedara::kSizeToNext, fe_mode4_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE064, dedara::kSizeToNext, fe_mode2_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE098, dedara::kSizeToNext, fe_mode6_step);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE0CC, dedara::kSizeToNext, fe_mode3_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE114, dedara::kSizeToNext, fe_mode3_logic);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AE388, dedara::kSizeToNext, fe_mode3_step);

}  // namespace bmk::translated
