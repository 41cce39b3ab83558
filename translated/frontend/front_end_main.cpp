// The front end's entry: one call is one visit from the main loop. It prepares the
// overlay's working RAM, frames, images, controllers and save thread; on the first start
// sets the settings block up and asks the save thread for the controllers and the saved
// data, on a later one decides from the last fight which screens come first; then runs the
// mode loop (each starter call handles one message of the frame queue) until `fe_mode` is
// 10, fills the match set-up and lets the save thread end.
//
// What the loop keeps across its blocking calls lives in the N64 stack frame (the entry
// record, the presentation fighter, the remembered attract step) or in game RAM, so a
// thread restored at any call site carries on. The six further entries run the rest of the
// routine from their addresses, in the routine's frame.
#include "translated/frontend/front_end_main.h"

#include <cstdio>

#include "frontend_kit.h"
#include "translated/frontend/frame.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/random_helpers.h"
#include "translated/frontend/screens.h"
#include "translated/hooks/hook_services.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Where front_end_from begins. Main builds the stack frame; the other six jump to a label and work
// in a frame that already exists.
enum class Start { Main, LoopHead, Title, ImageLoad, Presentation, FighterRow, DemoFight };

// The routine's stack frame.
constexpr int64_t kFrameSize = 0x58;
constexpr uint32_t kEntryRecord = 0x20;          // a0, `fight_results_block`
constexpr uint32_t kPresentationFighter = 0x24;  // fighter of the mode-1 screen
// The mode-0 loop compares this with the current attract step to notice that the step has moved
// on.
constexpr uint32_t kRememberedStep = 0x28;       // attract step after the last action
constexpr uint32_t kFirstRandom = 0x2C;          // attract step 4's first random value
// Eight words from 0x30 to 0x4C, directly followed by the return address at 0x50.
constexpr uint32_t kSavedS1 = 0x30;              // s1-s7 and fp of the caller
constexpr uint32_t kSavedRa = 0x50;

// Loop registers as the loop leaves them (the further entries' inputs).
constexpr int64_t kLoopS2 = 9;
constexpr int64_t kLoopS4 = 1;
constexpr int64_t kLoopS6 = 8;

// Save-thread commands.
constexpr uint32_t kSaveNothing = 0;
// A command is sent as the message value itself, through send_arguments and a message send to the
// save queue.
constexpr uint32_t kSaveLoad = 2;
constexpr uint32_t kSavePollPaks = 7;
constexpr uint32_t kSaveWrite = 9;

constexpr uint32_t kOpponentCount = 10;
constexpr uint32_t kTitleTune = 17;
constexpr uint32_t kResultsByteScene = 28;  // bytes of `fight_results_block`
constexpr uint32_t kResultsByteScene2 = 29;

// Works relative to sp, so it has to run after the frame has been opened and before the first
// nested call replaces ra.
void save_caller_registers(uint8_t* rdram, const DedaraContext* ctx) {
    const int64_t saved[8] = {ctx->s1, ctx->s2, ctx->s3, ctx->s4, ctx->s5, ctx->s6, ctx->s7, ctx->fp};
    for (uint32_t k = 0; k < 8; ++k) wr32(rdram, FE_FRAME(kSavedS1 + 4 * k), u32(saved[k]));
    wr32(rdram, FE_FRAME(kSavedRa), u32(ctx->ra));
}

// The counterpart of save_caller_registers, with the same register order. It must run while sp
// still points at the routine's frame.
void restore_caller_registers(const uint8_t* rdram, DedaraContext* ctx) {
    int64_t* regs[8] = {&ctx->s1, &ctx->s2, &ctx->s3, &ctx->s4, &ctx->s5, &ctx->s6, &ctx->s7, &ctx->fp};
    for (uint32_t k = 0; k < 8; ++k) *regs[k] = reg(rd32(rdram, FE_FRAME(kSavedS1 + 4 * k)));
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSavedRa)));
}

// Sets the saved registers that the console routine keeps through its loop. The loop in this file
// takes the same values from game RAM and the stack frame, and s7 is a copy of the remembered
// step.
void set_loop_registers(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->s1 = reg(kFeMode);
    ctx->s2 = kLoopS2;
    ctx->s3 = reg(kFeLastInputFrame);
    ctx->s4 = kLoopS4;
    ctx->s5 = reg(kAttractStep);
    ctx->s6 = kLoopS6;
    ctx->s7 = reg(rd32(rdram, FE_FRAME(kRememberedStep)));
    ctx->fp = reg(kOpponentCounter);
}

// Prepares one blocking send to the save queue. The argument registers do not outlast a call, so
// this is repeated before each send.
void send_arguments(DedaraContext* ctx, uint32_t command) {
    ctx->a0 = reg(kSaveQueue);
    ctx->a1 = command;
    ctx->a2 = 1;
}

uint32_t mode(const uint8_t* rdram) { return rd32(rdram, kFeMode); }
void set_mode(uint8_t* rdram, uint32_t m) { wr32(rdram, kFeMode, m); }
uint32_t entry_record(const uint8_t* rdram, const DedaraContext* ctx) { return rd32(rdram, FE_FRAME(kEntryRecord)); }

// The fighter at position n + k of `opponent_order`, with n = `opponent_counter` taken as an
// unsigned 32-bit count and the sum wrapping.
uint32_t opponent(const uint8_t* rdram, uint32_t k) {
    // With the counter at 3, k = 0 gives position 3, k = 8 gives position 1 and k = 9 gives
    // position 2. So 8 and 9 pick the two fighters before the current one.
    return rd8(rdram, kOpponentOrder + (rd32(rdram, kOpponentCounter) + k) % kOpponentCount);
}

// A shift by a count's low five bits, as the console's shift instructions do it.
uint32_t shl(uint32_t value, uint32_t count) { return value << (count & 31u); }

// Stops the program with the mode's number in the message. It does not return, so the caller needs
// no path after it.
[[noreturn]] void no_screen(uint32_t m) {
    char text[128];
    std::snprintf(text, sizeof text, "front end: mode %u has no screen; the front end can't go on", m);
    dedara::fatal_error("front_end_main", __LINE__, text);
}

}  // namespace

// One body serves all seven entries. `own` is the console address of the entry in use and `start`
// is the label to begin at.
static void front_end_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801ACB20, 0x801ACB22, 0x801ACB2A, 0x801ACB32, 0x801ACB3A, 0x801ACB42, 0x801ACB4A, 0x801ACB52, 0x801ACB5A,
        0x801ACB62, 0x801ACB6A, 0x801ACB72, 0x801ACB7A, 0x801ACB82, 0x801ACB8A, 0x801ACB92, 0x801ACB9A, 0x801ACBA2,
        0x801ACBAA, 0x801ACBB2, 0x801ACBBA, 0x801ACBC2, 0x801ACBCA, 0x801ACBD2, 0x801ACBDA, 0x801ACBE2, 0x801ACBEA,
        0x801ACBF2, 0x801ACBFA, 0x801ACC02, 0x801ACC0A, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32,
        0x801ACC3A, 0x801ACC42, 0x801ACC4A, 0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A,
        0x801ACC82, 0x801ACC8A, 0x801ACC92, 0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2,
        0x801ACCCA, 0x801ACCD2, 0x801ACCDA, 0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A,
        0x801ACD12, 0x801ACD1A, 0x801ACD22, 0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52,
        0,
        0x801AD2CC, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
        0x801AD318, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
        0x801AD344, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
        0x801AD3B0, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
        0x801AD3E4, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
        0x801AD470, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A, 0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A,
        0x801ACC52, 0x801ACC5A, 0x801ACC62, 0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92,
        0x801ACC9A, 0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2, 0x801ACCDA,
        0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A, 0x801ACD12, 0x801ACD1A, 0x801ACD22,
        0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42, 0x801ACD4A, 0x801ACD52, 0,
    };
    // Each group in the table begins with an entry's address and ends with 0. The six further
    // groups start their sites at 0x801ACC12, because start-up code can't be reached from the
    // loop. A new call site belongs in this list and in every group whose entry reaches it.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801ACB22, 0x801ACB2A, 0x801ACB32, 0x801ACB3A, 0x801ACB42, 0x801ACB4A,
                           0x801ACB52, 0x801ACB5A, 0x801ACB62, 0x801ACB6A, 0x801ACB72, 0x801ACB7A, 0x801ACB82,
                           0x801ACB8A, 0x801ACB92, 0x801ACB9A, 0x801ACBA2, 0x801ACBAA, 0x801ACBB2, 0x801ACBBA,
                           0x801ACBC2, 0x801ACBCA, 0x801ACBD2, 0x801ACBDA, 0x801ACBE2, 0x801ACBEA, 0x801ACBF2,
                           0x801ACBFA, 0x801ACC02, 0x801ACC0A, 0x801ACC12, 0x801ACC1A, 0x801ACC22, 0x801ACC2A,
                           0x801ACC32, 0x801ACC3A, 0x801ACC42, 0x801ACC4A, 0x801ACC52, 0x801ACC5A, 0x801ACC62,
                           0x801ACC6A, 0x801ACC72, 0x801ACC7A, 0x801ACC82, 0x801ACC8A, 0x801ACC92, 0x801ACC9A,
                           0x801ACCA2, 0x801ACCAA, 0x801ACCB2, 0x801ACCBA, 0x801ACCC2, 0x801ACCCA, 0x801ACCD2,
                           0x801ACCDA, 0x801ACCE2, 0x801ACCEA, 0x801ACCF2, 0x801ACCFA, 0x801ACD02, 0x801ACD0A,
                           0x801ACD12, 0x801ACD1A, 0x801ACD22, 0x801ACD2A, 0x801ACD32, 0x801ACD3A, 0x801ACD42,
                           0x801ACD4A, 0x801ACD52);
    // C++ forbids a jump past an initialised local, so locals further down live in their own
    // braces. A new one at function level would break these gotos.
    switch (start) {
        case Start::Main: break;
        case Start::LoopHead: goto loop_head;
        case Start::Title: goto attract_title;
        case Start::ImageLoad: goto attract_image_load;
        case Start::Presentation: goto attract_presentation;
        case Start::FighterRow: goto attract_fighter_row;
        case Start::DemoFight: goto attract_demo_fight;
    }

    // --- Start-up ------------------------------------------------------------------------
    ctx->sp -= kFrameSize;
    // The further entries skip this part and rely on these slots: the exit at the bottom restores
    // the registers from them whichever way the loop was entered.
    save_caller_registers(rdram, ctx);
    wr32(rdram, FE_FRAME(kEntryRecord), u32(ctx->a0));
    // Lets the once-only messages, such as the list overflows in frame.cpp, appear again during
    // this visit.
    visit_logs_rearm();
    ctx->a0 = reg(kFeWorkArea);
    ctx->a1 = kFeWorkAreaSize;
    DEDARA_CALL_VRAM(0x801ACB22, kMemClear);
    wr8(rdram, kViewContext, 1);
    DEDARA_CALL(0x801ACB2A, kRandomSeedFromTime, random_seed_from_time);
    ctx->a0 = reg(kFeFrameState);
    // The view context was set to 1 above, so 320 and 240 are doubled to 640x480.
    ctx->a1 = reg(shl(320, rd8(rdram, kViewContext)));
    ctx->a2 = reg(shl(240, rd8(rdram, kViewContext)));
    ctx->a3 = 9;
    DEDARA_CALL(0x801ACB32, kFeFrameStateInit, fe_frame_state_init);
    // fe_frame_state_init leaves the parity alone. It starts as the opposite of the global byte;
    // the first fe_frame_end flips it and writes the result to both places.
    wr32(rdram, kFeFrameState + kStateParity, rd8(rdram, kFrameParityByte) ^ 1u);
    DEDARA_CALL_VRAM(0x801ACB3A, kFeResourceSetup);
    DEDARA_CALL_VRAM(0x801ACB42, kFlameEffectInit);
    wr8(rdram, kFightMusicTrack, 0);
    // fe_clear_screen indexes this table with the parity byte. The order matches the address that
    // fe_frame_setup and task_fill compute for parity 0 and 1.
    wr32(rdram, kFrameBufferTable + 0, kStagingArea);
    wr32(rdram, kFrameBufferTable + 4, kFeFrameBuffer1);
    ctx->a0 = rd8(rdram, kViewContext);
    DEDARA_CALL_VRAM(0x801ACB4A, kViewSetup);
    set_mode(rdram, 0);
    wr8(rdram, kAttractStep, 0);
    // Holds the black screen through the first three frames; fe_frame_end counts it down.
    wr8(rdram, kFeBlankCountdown, 3);
    // The low byte of the entry record's first word is the winner's side. Zero means no winner in
    // the branches below.
    wr8(rdram, kFeWinnerSide, rd32(rdram, entry_record(rdram, ctx)) & 0xFFu);
    ctx->a0 = 2;
    DEDARA_CALL_VRAM(0x801ACB52, kFeControllerStart);
    // A count of zero later keeps the idle time in mode 0 from building up.
    wr32(rdram, kFePadCount, u32(ctx->v0));
    DEDARA_CALL_VRAM(0x801ACB5A, kSaveThreadStart);
    wr8(rdram, kFeColdStart, 0);
    // The record directory is set on the first start further down, so a nonzero value means the
    // front end has run before and a fight may lie behind it.
    if (rd32(rdram, kRecordDirectory) != 0) goto reentry;

    // --- First start after power-on ----------------------------------------------------------
    if (rd32(rdram, kResetType) == 0) {
        // Only with reset type 0 are the settings reset and the saved data requested below. After
        // another kind of reset the settings in RAM stay as they are.
        wr8(rdram, kFeColdStart, 1);
        DEDARA_CALL(0x801ACB62, kSettingsBlockReset, settings_block_reset);
    }
    // From here on every later visit takes the re-entry path.
    wr32(rdram, kRecordDirectory, kFirstRecordTable);
    send_arguments(ctx, kSavePollPaks);
    DEDARA_CALL_VRAM(0x801ACB6A, kMesgSend);
    // A message goes out in either case, so the sequence of four sends stays the same whether or
    // not there is anything to load.
    send_arguments(ctx, rd8(rdram, kFeColdStart) != 0 ? kSaveLoad : kSaveNothing);
    DEDARA_CALL_VRAM(0x801ACB72, kMesgSend);
    // Two more: the second returns only once the save thread has taken the poll and the
    // message after it, so the poll's answer is in place.
    send_arguments(ctx, kSaveNothing);
    DEDARA_CALL_VRAM(0x801ACB7A, kMesgSend);
    send_arguments(ctx, kSaveNothing);
    DEDARA_CALL_VRAM(0x801ACB82, kMesgSend);
    // This byte is read only after the four sends, when the poll's answer is there. If it is
    // nonzero the visit opens with mode 2 instead of the attract steps.
    if (rd8(rdram, kPakManagerPort) != 0) set_mode(rdram, 2);
    wr8(rdram, kControlMode, 3);
    DEDARA_CALL_VRAM(0x801ACB8A, kSeriesReset);
    // Shuffles the ten fighters once per first start. The attract steps then walk through this
    // order with the opponent counter.
    ctx->a0 = reg(kOpponentOrder);
    ctx->a1 = kOpponentCount;
    DEDARA_CALL(0x801ACB92, kRandomPermutationFill, random_permutation_fill);
    goto common;

    // --- Re-entry after a fight --------------------------------------------------------------
reentry:
    // The last menu choice selects the path. Choices 4, 5 and 6 go back to mode 0, while 1, 2 and
    // 3 look at their results only if the exit code is 0. Other choices go to results_s with no
    // such check.
    switch (rd8(rdram, kMainMenuChoice)) {
        case 4:
        case 6:
            set_mode(rdram, 0);
            goto common;
        case 5:
            // Choice 5 differs from 4 and 6 only in asking for the data to be written first.
            send_arguments(ctx, kSaveWrite);
            DEDARA_CALL_VRAM(0x801ACB9A, kMesgSend);
            set_mode(rdram, 0);
            goto common;
        case 1:
        case 2:
            if (rd8(rdram, kFightExitCode) != 0) {
                set_mode(rdram, 0);
                goto common;
            }
            goto results_q;
        case 3:
            if (rd8(rdram, kFightExitCode) != 0) {
                set_mode(rdram, 0);
                goto common;
            }
            goto results_s;
        default:
            goto results_s;
    }

// Results for choices 1 and 2. Control mode 3 or a fight without a winner is passed on to
// results_s.
results_q: {
    const uint32_t x = rd8(rdram, kControlMode);
    const uint32_t s = rd8(rdram, kFeWinnerSide);
    if (x == 3 || s == 0) goto results_s;
    wr8(rdram, kControlMode, x | 4u);
    wr8(rdram, kFeResultFlags, 24);
    // With control mode 1, side 1 gives 1 & 5 = 1 and goes straight to mode 3. Side 2 gives 2 & 5
    // = 0 and goes to mode 8 first, with mode 3 set as the one to follow.
    set_mode(rdram, (s & (x | 4u)) != 0 ? 3 : 8);
    wr32(rdram, kFeModeAfterTransition, 3);
    goto common;
}

results_s:
    // Control mode 3 is what the attract demo fight sets. Such a fight has no results, so the
    // attract sequence goes on at step 5; the mode is still 0 from start-up.
    if (rd8(rdram, kControlMode) == 3) {
        wr8(rdram, kAttractStep, 5);
        DEDARA_CALL_VRAM(0x801ACBA2, kSoundsStopMask1);
        goto common;
    }
    if (rd8(rdram, kControlMode) != 0 && rd8(rdram, kFightExitCode) == 1) {
        set_mode(rdram, 5);
        // Turns side 1 or 2 into index 0 or 1, cut to a byte.
        ctx->a0 = (rd8(rdram, kFeWinnerSide) - 1) & 0xFFu;
        ctx->a1 = 3;
        DEDARA_CALL_VRAM(0x801ACBAA, kMenuSelectSetup);
        goto common;
    }

    // E: the results of the fight.
    ctx->a0 = reg(entry_record(rdram, ctx));
    DEDARA_CALL_VRAM(0x801ACBB2, kFunc801C2960);
    wr8(rdram, kFeResultFlags, u32(ctx->v0) & 0xFFu);
    ctx->a0 = rd8(rdram, kFeWinnerSide);
    DEDARA_CALL_VRAM(0x801ACBBA, kFeCopyMatchBytes);
    // Mode 3 is the default for the results; the branches below change it where something else
    // comes first.
    set_mode(rdram, 3);
    if (rd8(rdram, kMainMenuChoice) == 3) {
        ctx->a0 = rd8(rdram, kFeResultFlags);
        DEDARA_CALL_VRAM(0x801ACBC2, kProfileNamesToRecords);
        // With a winner, the result is counted for that side. Without one a random value picks the
        // side: a non-negative value leaves remainder 0 or 1, so side 1 or 2.
        if (rd8(rdram, kFeWinnerSide) != 0) {
            ctx->a0 = reg(rd8(rdram, kFeWinnerSide) - 1);
            DEDARA_CALL_VRAM(0x801ACBCA, kMatchResultCount);
        } else {
            DEDARA_CALL(0x801ACBD2, kRandomQuadratic, random_quadratic);
            wr8(rdram, kFeWinnerSide, u32(static_cast<int32_t>(ctx->v0) % 2) + 1);
        }
        // Exit code 2 ends in mode 0, any other in mode 5 with the winner's index.
        if (rd8(rdram, kFightExitCode) == 2) {
            set_mode(rdram, 0);
        } else {
            set_mode(rdram, 5);
            ctx->a0 = (rd8(rdram, kFeWinnerSide) - 1) & 0xFFu;
            ctx->a1 = 5;
            DEDARA_CALL_VRAM(0x801ACBDA, kMenuSelectSetup);
        }
        // The flags were only needed for the names above. Cleared, they tell the common part that
        // there is nothing to show in mode 3.
        wr8(rdram, kFeResultFlags, 0);
        goto results_f;
    }
    {
        const uint32_t x = rd8(rdram, kControlMode);
        const uint32_t s = rd8(rdram, kFeWinnerSide);
        const uint32_t flags = rd8(rdram, kFeResultFlags);
        // True without a winner, and also for control mode 1 with side 1 or control mode 2 with
        // side 2. For control mode 0 any winner makes it false.
        if (((x ^ 3u) & s) == 0) {
            if (s == 0) {
                // Control mode 0 sets both bits 8 and 16, mode 1 sets 16 and mode 2 sets 8.
                wr8(rdram, kFeResultFlags, flags | ((24 - 8 * x) & 0xFFu));
                set_mode(rdram, 3);
                wr32(rdram, kFeModeAfterRecords, 5);
            } else {
                // Side 1 sets bit 16 and side 2 sets bit 8. Mode 0 follows the records here, where
                // a fight without a winner is followed by mode 5.
                wr8(rdram, kFeResultFlags, flags | shl(8, 2 - s));
                wr32(rdram, kFeModeAfterRecords, 0);
            }
            goto common;
        }
        // Side 1 sets bit 32 and side 2 sets bit 64.
        wr8(rdram, kFeResultFlags, flags | shl(32, s - 1));
        set_mode(rdram, 3);
        if (x == 0) {
            // With control mode 0 the bit 8 or 16 is added as well, so a win for side 1 sets 32 |
            // 16 = 48.
            wr8(rdram, kFeResultFlags, rd8(rdram, kFeResultFlags) | shl(8, 2 - s));
            goto results_g;
        }
        // Keeps just bits 32 and 64 and drops whatever else the flags held.
        wr8(rdram, kFeResultFlags, rd8(rdram, kFeResultFlags) & 0x60u);
        // The ladder has 9 positions when this setting is 0 and 10 otherwise. Position 8 still
        // goes on in both cases, while position 9 ends the run with setting 0. A set stop flag
        // ends it at any position.
        const uint32_t limit = rd8(rdram, kSettingValues + 1) == 0 ? 9 : 10;
        if (rd8(rdram, kLadderPosition) < limit && rd8(rdram, kLadderStopFlag) == 0) goto results_g;
    }

    // H: the end of a ladder run.
    wr32(rdram, kFeModeAfterTransition, 4);
    // Mode 8 comes first and mode 4 after it, through the word set just above.
    set_mode(rdram, 8);
    if (rd8(rdram, kLadderStopFlag) == 0) {
        {
            // The setting is kept in a local, so the tier below does not depend on what the hook
            // does with v0.
            const uint32_t granted = rd8(rdram, kSettingValues + 1);
            ctx->v0 = granted;
            hooks::hook_services().raise_earned_tier(rdram, ctx);
            // The tier only goes up: setting 1 raises a tier of 1 to 2, while a tier of 3 stays.
            if (rd8(rdram, kOptionsTier) < granted + 1) wr8(rdram, kOptionsTier, granted + 1);
            // The record's first word is cleared before the record is passed on, so the flags are
            // worked out for a fight without a winner side.
            wr32(rdram, entry_record(rdram, ctx), 0);
            ctx->a0 = reg(entry_record(rdram, ctx));
        }
        DEDARA_CALL_VRAM(0x801ACBE2, kFunc801C2960);
        wr8(rdram, kFeResultFlags, u32(ctx->v0) & 0xFFu);
    } else {
        wr32(rdram, entry_record(rdram, ctx), 0);
        wr8(rdram, kFeResultFlags, 0);
    }
    // Code 3 makes the common part below wipe the records and the series, as code 2 does.
    wr8(rdram, kFightExitCode, 3);
    send_arguments(ctx, kSaveWrite);
    DEDARA_CALL_VRAM(0x801ACBEA, kMesgSend);

results_g:
    // Reached while a ladder run goes on, after a win with control mode 0, and at the end of a
    // run; in each case mode 5 follows the records.
    wr32(rdram, kFeModeAfterRecords, 5);
results_f:
    // A scene goes ahead of whatever was chosen so far: the chosen mode is put aside and mode 6
    // takes its place.
    if (rd8(rdram, entry_record(rdram, ctx) + kResultsByteScene) != 0) {
        wr32(rdram, kFeModeAfterScene, mode(rdram));
        set_mode(rdram, 6);
    }

    // --- Common preparation --------------------------------------------------------------------
common:
    if (rd8(rdram, kFightExitCode) == 2 || rd8(rdram, kFightExitCode) == 3) {
        wr32(rdram, kFeModeAfterRecords, 0);
        // 0x87 clears bits 8, 16, 32 and 64, which are the ones the results code above sets.
        wr8(rdram, kFeResultFlags, rd8(rdram, kFeResultFlags) & 0x87u);
        ctx->a0 = 0;
        DEDARA_CALL_VRAM(0x801ACBF2, kRecordSlotClear);
        ctx->a0 = 1;
        DEDARA_CALL_VRAM(0x801ACBFA, kRecordSlotClear);
        // Code 3 is turned into 2, so it does not outlast this point.
        wr8(rdram, kFightExitCode, 2);
        DEDARA_CALL_VRAM(0x801ACC02, kSeriesReset);
    }
    // Without flags mode 3 has nothing to show, so it is replaced by the mode meant to follow it.
    // The same goes for a mode 3 waiting behind a scene.
    if (rd8(rdram, kFeResultFlags) == 0) {
        if (mode(rdram) == 3) set_mode(rdram, rd32(rdram, kFeModeAfterRecords));
        if (mode(rdram) == 6 && rd32(rdram, kFeModeAfterScene) == 3) {
            wr32(rdram, kFeModeAfterScene, rd32(rdram, kFeModeAfterRecords));
        }
    }
    wr32(rdram, kPendingTaskCount, 0);
    // One message per parity, 32 bytes apart, at the addresses that task_fill puts into the task
    // records.
    wr16(rdram, kTaskDoneMessage, mainloop::kMessageTaskDone);
    wr16(rdram, kTaskDoneMessage + 32, mainloop::kMessageTaskDone);
    wr8(rdram, kFightRunState, 1);
    // What the main loop left in the frame queue is dropped.
    do {
        ctx->a0 = reg(kFrameQueue);
        ctx->a1 = reg(kFeMessageSlot);
        // Zero makes the receive non-blocking: it returns -1 once the queue is empty, which ends
        // the loop. A blocking receive would hang here.
        ctx->a2 = 0;
        DEDARA_CALL_VRAM(0x801ACC0A, kMesgRecv);
    } while (static_cast<int32_t>(ctx->v0) != -1);
    if (mode(rdram) == 10) goto leave;
    set_loop_registers(rdram, ctx);

    // --- The mode loop -------------------------------------------------------------------------
loop_head:
    // Every pass restarts the idle time, so a new attract step starts its count from zero.
    wr32(rdram, kFeLastInputFrame, rd32(rdram, kFeFrameCounter));
    wr32(rdram, kFeDrawInterval, 1);
    // With a mode already chosen, the attract actions are skipped and its screen runs directly.
    if (mode(rdram) != 0) goto dispatch;
    wr32(rdram, kSpecialMatchKind, 0);
    // Steps 2 and 6 fall to the default. Step 0 is set only at start-up, since the advance after
    // mode 1 wraps from 6 to 1.
    switch (rd8(rdram, kAttractStep)) {
        case 0: goto attract_title;
        case 1:
        case 5: goto attract_image_load;
        case 3: goto attract_fighter_row;
        case 4: goto attract_demo_fight;
        default: goto attract_presentation;
    }

attract_title:
    ctx->a0 = kTitleTune;
    DEDARA_CALL(0x801ACC12, kFeMusicChange, fe_music_change);
    ctx->a0 = reg(kStagingBuffer);
    DEDARA_CALL_VRAM(0x801ACC1A, kParticleEffectInit);
    ctx->a0 = 0xFFFF;
    DEDARA_CALL_VRAM(0x801ACC22, kFeFlagsClear);
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x801ACC2A, kFeFlagsSet);
    goto after_action;

attract_image_load:
    // The wait comes before the image buffers are rewritten. kTitleImageWork is also where the
    // menu's larger matrix pools lie, so drawing that is still pending could be reading there.
    DEDARA_CALL(0x801ACC32, kFeWaitPendingDone, fe_wait_pending_done);
    ctx->a0 = 0;
    DEDARA_CALL(0x801ACC3A, kFeSetMode, fe_set_mode);
    ctx->a0 = 16;
    DEDARA_CALL_VRAM(0x801ACC42, kFeFlagsClear);
    ctx->a0 = 16;
    DEDARA_CALL_VRAM(0x801ACC4A, kFeFlagsSet);
    // The packed image is read from the cartridge into one buffer, then inflated from there into
    // another, with a separate work area.
    ctx->a0 = reg(kTitleImageRom);
    ctx->a1 = reg(kTitleImagePacked);
    ctx->a2 = reg(kTitleImageRomBytes);
    DEDARA_CALL_VRAM(0x801ACC52, kRomDmaRead);
    ctx->a0 = reg(kTitleImagePacked);
    ctx->a1 = reg(kTitleImage);
    ctx->a2 = reg(kTitleImageWork);
    DEDARA_CALL_VRAM(0x801ACC5A, kInflate);
    goto after_action;

attract_presentation:
    set_mode(rdram, 1);
    // The fighter is stored before the counter moves on, because the mode-1 code below needs him
    // after several calls.
    wr32(rdram, FE_FRAME(kPresentationFighter), opponent(rdram, 0));
    wr32(rdram, kOpponentCounter, rd32(rdram, kOpponentCounter) + 1);
    goto after_action;

attract_fighter_row:
    // The current fighter goes in the middle argument, between the two before him. The counter
    // does not move here.
    ctx->a0 = opponent(rdram, 8);
    ctx->a1 = opponent(rdram, 0);
    ctx->a2 = opponent(rdram, 9);
    DEDARA_CALL_VRAM(0x801ACC62, kFeFighterRowLoad);
    ctx->a0 = 16;
    DEDARA_CALL_VRAM(0x801ACC6A, kFeFlagsClear);
    ctx->a0 = 256;
    DEDARA_CALL_VRAM(0x801ACC72, kFeFlagsSet);
    goto after_action;

attract_demo_fight:
    DEDARA_CALL(0x801ACC7A, kRandomQuadratic, random_quadratic);
    // The second random call replaces v0, so the first value is parked in the stack frame.
    wr32(rdram, FE_FRAME(kFirstRandom), u32(ctx->v0));
    DEDARA_CALL(0x801ACC82, kRandomQuadratic, random_quadratic);
    // Each remainder is 0 to 6 for a non-negative value. The first random number ends up in a2 and
    // the second in a3.
    ctx->a3 = static_cast<int32_t>(ctx->v0) % 7;
    ctx->a2 = static_cast<int32_t>(rd32(rdram, FE_FRAME(kFirstRandom))) % 7;
    ctx->a0 = opponent(rdram, 8);
    ctx->a1 = opponent(rdram, 9);
    DEDARA_CALL(0x801ACC8A, kFeStartMatch, fe_start_match);
    wr8(rdram, kFightMusicTrack, 0);
    // The fight is between the two previous fighters of the order, and the current one gives the
    // scene number. The counter moves on only after that.
    wr8(rdram, kSceneNumber, opponent(rdram, 0));
    wr32(rdram, kOpponentCounter, rd32(rdram, kOpponentCounter) + 1);
    // This value tells the next visit, at results_s, that the fight was a demo. Mode 10 passes
    // through all the checks below and leaves the front end.
    wr8(rdram, kControlMode, 3);
    set_mode(rdram, 10);

after_action:
    // Stored before set_loop_registers runs, which copies it into s7.
    wr32(rdram, FE_FRAME(kRememberedStep), rd8(rdram, kAttractStep));
    set_loop_registers(rdram, ctx);

    // --- Mode dispatch -------------------------------------------------------------------------
dispatch:
    if (mode(rdram) == 5) {
        // When mode 5 later returns to mode 0, the attract sequence starts from step 1, not from
        // the title. The remembered step and s7 are kept in line with it.
        wr8(rdram, kAttractStep, 1);
        wr32(rdram, FE_FRAME(kRememberedStep), 1);
        ctx->s7 = 1;
    }
    if (mode(rdram) == 0) {
        do {
            // Without controllers the last input is moved along with the frame counter, so no idle
            // time builds up.
            if (rd32(rdram, kFePadCount) == 0) wr32(rdram, kFeLastInputFrame, rd32(rdram, kFeFrameCounter));
            DEDARA_CALL(0x801ACC92, kFeMode5Step, fe_mode5_step);
        } while (mode(rdram) == 0 && rd8(rdram, kAttractStep) == rd32(rdram, FE_FRAME(kRememberedStep)));
        // Still in mode 0 means that the step has changed, so the loop head has to start the new
        // step's action.
        if (mode(rdram) == 0) goto loop_head;
    }
    // The modes are checked in the fixed order 5, 3, 1, 6, 8, 4, 2 and 9. A change to a mode
    // further down runs in the same pass; one further up is picked up after the jump to the loop
    // head.
    while (mode(rdram) == 5) {
        DEDARA_CALL(0x801ACC9A, kFeMode5Step, fe_mode5_step);
    }
    if (mode(rdram) == 3) {
        ctx->a0 = rd8(rdram, kFeResultFlags);
        DEDARA_CALL_VRAM(0x801ACCA2, kFeScreenStateReset);
        while (mode(rdram) == 3) {
            DEDARA_CALL(0x801ACCAA, kFeMode3Step, fe_mode3_step);
        }
        // The flags belong to one showing, so they are cleared before another mode can lead back
        // to 3.
        wr8(rdram, kFeResultFlags, 0);
    }
    if (mode(rdram) == 1) {
        // Pending frames are waited for before the screen's data is loaded.
        DEDARA_CALL(0x801ACCB2, kFeWaitPendingBlanked, fe_wait_pending_blanked);
        ctx->a0 = rd32(rdram, FE_FRAME(kPresentationFighter)) & 0xFFu;
        ctx->a1 = reg(rd32(rdram, kFeFrameCounter));
        DEDARA_CALL_VRAM(0x801ACCBA, kFeLoadScreenData);
        wr32(rdram, kFeDrawInterval, 1);
        while (mode(rdram) == 1) {
            DEDARA_CALL(0x801ACCC2, kFeMode1Step, fe_mode1_step);
        }
        DEDARA_CALL_VRAM(0x801ACCCA, kSoundsStopMask1);
        {
            // The step moves on however the screen ended: 2 becomes 3, and 6 wraps to 1.
            const uint32_t step = rd8(rdram, kAttractStep) + 1;
            wr8(rdram, kAttractStep, step > 6 ? 1 : step);
        }
    }
    if (mode(rdram) == 6) {
        DEDARA_CALL(0x801ACCD2, kFeWaitPendingBlanked, fe_wait_pending_blanked);
        ctx->a0 = rd8(rdram, entry_record(rdram, ctx) + kResultsByteScene);
        ctx->a1 = rd8(rdram, entry_record(rdram, ctx) + kResultsByteScene2);
        DEDARA_CALL_VRAM(0x801ACCDA, kFeSceneStart);
        while (mode(rdram) == 6) {
            DEDARA_CALL(0x801ACCE2, kFeMode6Step, fe_mode6_step);
        }
    }
    if (mode(rdram) == 8) {
        DEDARA_CALL(0x801ACCEA, kFeWaitPendingBlanked, fe_wait_pending_blanked);
        {
            const uint32_t s = rd8(rdram, kFeWinnerSide);
            const uint32_t gt = rd8(rdram, kMainMenuChoice);
            // Choices 1 and 2 pass the fixed value 11. Otherwise side 1 takes bytes 0 and 2 of the
            // match set-up and side 2 takes bytes 1 and 3.
            ctx->a0 = gt == 1 || gt == 2 ? 11 : rd8(rdram, kMatchSetup - 1 + s);
            ctx->a1 = rd8(rdram, kMatchSetup + 1 + s);
        }
        DEDARA_CALL_VRAM(0x801ACCF2, kFeTransitionScreen);
        while (mode(rdram) == 8) {
            DEDARA_CALL(0x801ACCFA, kFeMode8Step, fe_mode8_step);
        }
    }
    if (mode(rdram) == 4) {
        // The loop head sets the interval back to 1 on its next pass.
        wr32(rdram, kFeDrawInterval, 4);
        DEDARA_CALL_VRAM(0x801ACD02, kFeVarsReset);
        while (mode(rdram) == 4) {
            DEDARA_CALL(0x801ACD0A, kFeMode4Step, fe_mode4_step);
        }
    }
    if (mode(rdram) == 2) {
        // Mode 2 enters page 0 and mode 9 enters page 4; both then share the loop below. A change
        // between the two inside that loop does not enter a page again.
        ctx->a0 = 0;
        DEDARA_CALL_VRAM(0x801ACD12, kMenuPageEnter);
    }
    if (mode(rdram) == 9) {
        ctx->a0 = 4;
        DEDARA_CALL_VRAM(0x801ACD1A, kMenuPageEnter);
    }
    while (mode(rdram) == 2 || mode(rdram) == 9) {
        DEDARA_CALL(0x801ACD22, kFeMode2Step, fe_mode2_step);
    }
    if (mode(rdram) != 10) {
        // A mode without a screen would run no starter and so never wait for anything.
        if (mode(rdram) == 7 || mode(rdram) > 10) no_screen(mode(rdram));
        // The mode is nonzero or a fresh mode 0 here, and the loop head tells the two apart.
        goto loop_head;
    }

    // --- Leaving the front end -----------------------------------------------------------------
leave:
    DEDARA_CALL_VRAM(0x801ACD2A, kFeLeavePrepare);
    // Choice 3 has its own way of filling the player set-ups; all other choices use the default
    // one.
    if (rd8(rdram, kMainMenuChoice) == 3) {
        DEDARA_CALL_VRAM(0x801ACD32, kPlayerSetupsFromChoice);
    } else {
        DEDARA_CALL_VRAM(0x801ACD3A, kPlayerSetupsDefault);
    }
    {
        const uint32_t gt = rd8(rdram, kMainMenuChoice);
        // Maps the menu choice to the match kind: 0 and 1 stay, 2 becomes 17, 3 becomes 2, 4
        // becomes 3 and so on.
        wr8(rdram, kSettingsMatchKind, gt <= 1 ? gt : gt == 2 ? 17 : gt - 1);
    }
    // Frames still pending are waited for before sounds and the save thread are stopped and the
    // routine returns.
    DEDARA_CALL(0x801ACD42, kFeWaitPendingBlanked, fe_wait_pending_blanked);
    DEDARA_CALL_VRAM(0x801ACD4A, kSoundsStopMask3);
    DEDARA_CALL_VRAM(0x801ACD52, kSaveThreadStop);
    // The registers come back before sp is raised, since their slots are found relative to it.
    restore_caller_registers(rdram, ctx);
    ctx->sp += kFrameSize;
}

void front_end_main(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801ACB20u, Start::Main); }
// Each wrapper passes its own console address, which selects its group of call sites, along with
// the matching label.
void front_end_loop_head(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD2CCu, Start::LoopHead); }
void attract_title(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD318u, Start::Title); }
void attract_image_load(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD344u, Start::ImageLoad); }
void attract_presentation(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD3B0u, Start::Presentation); }
void attract_fighter_row(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD3E4u, Start::FighterRow); }
void attract_demo_fight(uint8_t* rdram, DedaraContext* ctx) { front_end_from(rdram, ctx, 0x801AD470u, Start::DemoFight); }

// The address here, the one its wrapper passes and the head of its call-site group must be the
// same for each entry.
DEDARA_REGISTER(kSectionFrontEnd, 0x801ACB20, dedara::kSizeToNext, front_end_main);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD2CC, dedara::kSizeToNext, front_end_loop_head);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD318, dedara::kSizeToNext, attract_title);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD344, dedara::kSizeToNext, attract_image_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD3B0, dedara::kSizeToNext, attract_presentation);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD3E4, dedara::kSizeToNext, attract_fighter_row);
DEDARA_REGISTER(kSectionFrontEnd, 0x801AD470, dedara::kSizeToNext, attract_demo_fight);

}  // namespace bmk::translated
