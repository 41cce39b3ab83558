// The front end's save thread: it takes the save commands posted to its two-message queue one
// at a time and shares the controllers with the front end's per-frame read. Its start and
// stop, the note-list request, and the start-up check for the Controller Pak manager.
#include <cstdio>

#include "dedara/kit.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "frontend_kit.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace saves;
using namespace ram_access;

namespace {

constexpr uint32_t kThreadDestroy = 0x80006320u;  // `thread_destroy_dedara`
constexpr uint32_t kSaveThreadId = 73;
constexpr uint32_t kSaveThreadPriority = 2;
constexpr uint32_t kSaveThreadStopPriority = 127;
// Passed to the queue's creation, so the storage at kSaveQueueMessages must hold at least this
// many words. With two messages waiting, a blocking send of a third holds up its sender until the
// loop takes one.
constexpr uint32_t kSaveQueueCapacity = 2;
constexpr uint32_t kPreResetEvent = 14;
// Compared with the whole message word, while the table commands are picked by the low byte alone.
// A word of 0x101 is therefore no stop: its low byte 1 lies below the table's first command and
// does nothing.
constexpr uint32_t kMessageStop = 1;
constexpr uint32_t kMessagePreReset = 8;
constexpr uint32_t kSaveAllSound = 265;
constexpr uint32_t kStartButton = 0x1000u;
// Distance between two ports' records in the pad buffer: port 0's buttons are read at offset 0,
// port 1's at offset 6.
constexpr uint32_t kPadRecordSize = 6;

// The command loop's stack frame: the message word taken last.
constexpr int64_t kLoopFrame = 0x20;
// Offsets from the stack pointer once the loop's frame is taken, so they hold only after it has
// dropped by kLoopFrame.
constexpr uint32_t kMessage = 0x18, kLoopRa = 0x1C;

// Where the loop is entered: its start, its head, or one of the command table's targets.
enum class Start { Main, LoopHead, Load, SaveEeprom, SaveAll, List, Delete, FreePages, ManagerCheck, Progress0, Progress1, End };

// Reads the word again from the thread's stack each time, so it stays valid across calls that
// change the argument registers. It changes only when the loop head receives the next message.
uint32_t message(const uint8_t* rdram, const DedaraContext* ctx) { return rd32(rdram, FE_FRAME(kMessage)); }

// The command table's span: one word per command from 2 to 11.
constexpr uint32_t kFirstTableCommand = 2, kTableCommands = 10;

void log_unknown_command_target(uint32_t command, uint32_t target) {
    std::fprintf(stderr,
                 "[bmk] saves: save command %u was skipped: its entry in the command table (0x%08X) is not one of "
                 "the save thread's commands\n",
                 command, target);
}

// A Controller Pak save's outcome when the port holds no Pak: the usual state, not a failure.
constexpr uint32_t kNoPak = 1;

// One log line for a save that did not reach a device that is there: a port without a Pak
// is passed over in silence.
void log_failed_save(int32_t target, uint32_t outcome) {
    // Outcome 0 is success. A negative target stands for the EEPROM and 0 or 1 for a controller
    // port, so kNoPak silences a port but not the EEPROM: target 1 with outcome 1 prints nothing,
    // target 1 with outcome 3 prints port 2 and code 3, and target -1 with outcome 1 is logged.
    if (outcome == 0) return;
    if (target >= 0 && outcome == kNoPak) return;
    if (target < 0) {
        std::fprintf(stderr, "[bmk] saves: the settings were not saved to the EEPROM (the cartridge has none)\n");
    } else {
        std::fprintf(stderr, "[bmk] saves: the settings were not saved to port %d's Controller Pak (code %u)\n", target + 1,
                     outcome);
    }
}

}  // namespace

// The whole command loop in one body, entered at its start or at a label inside it. Every entry
// but Main skips the frame set-up, so it must be entered with the stack pointer already lowered by
// kLoopFrame; List, Delete and FreePages also read the message word at once and need it in place.
// There is no epilogue: each command ends by going back to the loop head, and the thread ends
// through the stop message.
static void save_thread_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801CCC8C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCCF4, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCD7C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCD8C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCD9C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCDD0, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCDE0, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCDFC, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCE0C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCE1C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCE2C, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
        0x801CCE34, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6, 0x801CCCBE, 0x801CCCC6,
        0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE, 0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E,
        0,
    };
    // Every command leads back to the loop head, so each entry can reach all 17 call sites. That
    // is why each row of the table above is the entry's own address, the same 17 sites and a
    // closing 0, with the rows in the order of Start. A call added to or removed from the body
    // changes this list and all twelve rows.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801CCC8E, 0x801CCC96, 0x801CCC9E, 0x801CCCA6, 0x801CCCAE, 0x801CCCB6,
                           0x801CCCBE, 0x801CCCC6, 0x801CCCCE, 0x801CCCD6, 0x801CCCDE, 0x801CCCE6, 0x801CCCEE,
                           0x801CCCF6, 0x801CCCFE, 0x801CCD06, 0x801CCD0E);
    switch (start) {
        case Start::Main: break;
        case Start::LoopHead: goto loop_head;
        case Start::Load: goto command_load;
        case Start::SaveEeprom: goto command_save_eeprom;
        case Start::SaveAll: goto command_save_all;
        case Start::List: goto command_list;
        case Start::Delete: goto command_delete;
        case Start::FreePages: goto command_free_pages;
        case Start::ManagerCheck: goto command_manager_check;
        case Start::Progress0: goto command_progress0;
        case Start::Progress1: goto command_progress1;
        case Start::End: goto command_end;
    }
    // Only the Main entry gets here. The other entries are jumped past it, as taking the frame
    // twice would move the message word's address away from the word already received.
    ctx->sp -= kLoopFrame;
    wr32(rdram, FE_FRAME(kLoopRa), u32(ctx->ra));

loop_head:
    // Blocks until a message arrives, which is written into the frame where message() finds it.
    // The thread does no work between commands.
    ctx->a0 = reg(kSaveQueue);
    ctx->a1 = reg(FE_FRAME(kMessage));
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL(0x801CCC8E, os_vram::kMesgRecv, dedara::mesg_recv_dedara);
    // Cleared for each message, so a flag raised during an earlier command does not carry over
    // into this one.
    wr8(rdram, kPakFullFlag, 0);
    if (message(rdram, ctx) == kMessageStop) {
        // A null thread argument means the calling thread, so the save thread ends itself here,
        // between two commands and never in the middle of a save.
        ctx->a0 = 0;
        DEDARA_CALL(0x801CCC96, kThreadDestroy, dedara::thread_destroy_dedara);
    }
    // Here the save thread calls its own stop routine, which posts a stop message to this same
    // queue for a later pass to take. The present word still goes on to the dispatch below, where
    // 8 selects the table's entry at index 6.
    if (message(rdram, ctx) == kMessagePreReset) {
        wr8(rdram, kFeResetFadeFlag, 1);
        DEDARA_CALL(0x801CCC9E, kSaveThreadStop, save_thread_stop);
    }
    // The front end's read in flight is collected here, and the front end starts none until
    // the command has finished.
    {
        // The switch is sampled first, and with reads off there is no read to collect, so the
        // controller call is skipped. Clearing the pending flag comes before the command in both
        // cases. The braces keep the local out of reach of the entry switch's jumps, which C++
        // does not allow to pass an initialised variable in the same scope.
        const uint32_t reads_on = rd8(rdram, kFePadReadsOn);
        wr8(rdram, kFePadReadPending, 0);
        if (reads_on == 0) goto dispatch;
    }
    DEDARA_CALL_VRAM(0x801CCCA6, kControllerRead);
dispatch:
    // Commands 2 to 11 go through the command table of the overlay's data. Its words are
    // game data: only the loop's own command entries are taken, and any other word is
    // logged and runs as a command that does nothing.
    {
        // The low byte is the command and the upper bytes are its arguments. The word 0x00000104
        // gives command 4, so the target is read at index 2, 8 bytes into the table. The range
        // check comes before the read, so a command such as 0 or 12 never indexes outside the ten
        // words.
        const uint32_t c = message(rdram, ctx) & 0xFFu;
        if (c < kFirstTableCommand || c >= kFirstTableCommand + kTableCommands) goto command_end;
        const uint32_t target = rd32(rdram, kSaveCommandTable + 4 * (c - kFirstTableCommand));
        // The targets are the addresses the loop's inner entries are registered under, so these
        // cases, the wrappers' addresses and the registrations must stay in step.
        switch (target) {
            case 0x801CCD7Cu: goto command_load;
            case 0x801CCD8Cu: goto command_save_eeprom;
            case 0x801CCD9Cu: goto command_save_all;
            case 0x801CCDD0u: goto command_list;
            case 0x801CCDE0u: goto command_delete;
            case 0x801CCDFCu: goto command_free_pages;
            case 0x801CCE0Cu: goto command_manager_check;
            case 0x801CCE1Cu: goto command_progress0;
            case 0x801CCE2Cu: goto command_progress1;
            case 0x801CCE34u: goto command_end;
            default: log_unknown_command_target(c, target); goto command_end;
        }
    }

command_load:
    DEDARA_CALL(0x801CCCAE, kSaveCmdLoad, save_cmd_load);
    goto command_end;
command_save_eeprom:
    ctx->a0 = -1;
    DEDARA_CALL(0x801CCCB6, kSettingsSave, settings_save);
    // The outcome is in v0 and has to be read before the next call replaces it.
    log_failed_save(-1, u32(ctx->v0));
    goto command_end;
command_save_all:
    // The EEPROM, port 0 and port 1 are tried in turn, and a failure on one does not keep the
    // others from being saved. The sound at the end is played whatever the three outcomes were.
    ctx->a0 = -1;
    DEDARA_CALL(0x801CCCBE, kSettingsSave, settings_save);
    log_failed_save(-1, u32(ctx->v0));
    ctx->a0 = 0;
    DEDARA_CALL(0x801CCCC6, kSettingsSave, settings_save);
    log_failed_save(0, u32(ctx->v0));
    ctx->a0 = 1;
    DEDARA_CALL(0x801CCCCE, kSettingsSave, settings_save);
    log_failed_save(1, u32(ctx->v0));
    ctx->a0 = reg(rd32(rdram, mainloop::kSoundBankPtr));
    ctx->a1 = kSaveAllSound;
    ctx->a2 = reg(kResultsSoundRef);
    DEDARA_CALL_VRAM(0x801CCCD6, mainloop::callee::kSoundPlay);
    goto command_end;
command_list:
    // The argument is everything above the command byte, shifted down with its sign kept:
    // 0x00000104 passes 1. save_request_arg packs its word the same way.
    ctx->a0 = reg(u32(static_cast<int32_t>(message(rdram, ctx)) >> 8));
    DEDARA_CALL(0x801CCCDE, kPakNotesList, pak_notes_list);
    goto command_end;
command_delete:
    // Two arguments are packed here: the upper 16 bits go in a0 and bits 8 to 15 in a1. A word of
    // 0x000103xx, whatever its command byte, passes 1 and 3.
    ctx->a0 = reg(message(rdram, ctx) >> 16);
    ctx->a1 = reg((message(rdram, ctx) >> 8) & 0xFFu);
    DEDARA_CALL(0x801CCCE6, kPakNoteDelete, pak_note_delete);
    goto command_end;
command_free_pages:
    ctx->a0 = reg(u32(static_cast<int32_t>(message(rdram, ctx)) >> 8));
    DEDARA_CALL(0x801CCCEE, kPakFreePagesGet, pak_free_pages_get);
    goto command_end;
command_manager_check:
    // The check performs a controller read of its own on the shared controller queue, which is why
    // it runs here, after the front end's read has been collected. Its result of 0, 1 or 2 fits
    // the byte stored.
    DEDARA_CALL(0x801CCCF6, kPakManagerStartCheck, pak_manager_start_check);
    wr8(rdram, kPakManagerPort, u32(ctx->v0) & 0xFFu);
    goto command_end;
command_progress0:
    ctx->a0 = 0;
    DEDARA_CALL(0x801CCCFE, kPakProgressUpdate, pak_progress_update);
    goto command_end;
command_progress1:
    ctx->a0 = 1;
    DEDARA_CALL(0x801CCD06, kPakProgressUpdate, pak_progress_update);
    goto command_end;

command_end:
    // The switch is read afresh, as it may have changed while the command ran. A new read is
    // started before the pending flag is raised. With reads off only the flag is set, undoing the
    // clear made before the dispatch.
    if (rd8(rdram, kFePadReadsOn) == 0) goto handed_back;
    DEDARA_CALL_VRAM(0x801CCD0E, kControllerStartRead);
handed_back:
    wr8(rdram, kFePadReadPending, 1);
    goto loop_head;
}

// These wrappers give the shared body an address of its own for each entry point. The address must
// be the one that opens the matching row of the site table, and Start must name the label that
// belongs to it.
void save_thread_main(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCC8Cu, Start::Main); }
void save_thread_loop_head(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCCF4u, Start::LoopHead); }
void save_thread_load(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCD7Cu, Start::Load); }
void save_thread_save_eeprom(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCD8Cu, Start::SaveEeprom); }
void save_thread_save_all(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCD9Cu, Start::SaveAll); }
void save_thread_list(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCDD0u, Start::List); }
void save_thread_delete(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCDE0u, Start::Delete); }
void save_thread_free_pages(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCDFCu, Start::FreePages); }
void save_thread_manager_check(uint8_t* rdram, DedaraContext* ctx) {
    save_thread_from(rdram, ctx, 0x801CCE0Cu, Start::ManagerCheck);
}
void save_thread_progress0(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCE1Cu, Start::Progress0); }
void save_thread_progress1(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCE2Cu, Start::Progress1); }
void save_thread_command_end(uint8_t* rdram, DedaraContext* ctx) { save_thread_from(rdram, ctx, 0x801CCE34u, Start::End); }

// Builds the thread, its queue and the pre-reset event, and starts the thread last. The order
// matters: the loop's first act is to wait on the queue, so the queue must exist before the thread
// runs.
void save_thread_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CCE90, 0x801CCE92, 0x801CCE9A, 0x801CCEA2, 0x801CCEAA);
    static constexpr int64_t kFrame = 0x20;
    static constexpr uint32_t kStackTopArg = 0x10, kPriorityArg = 0x14, kFrameRa = 0x1C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    ctx->a0 = reg(kSaveThreadRecord);
    ctx->a1 = kSaveThreadId;
    ctx->a2 = reg(kSaveThreadMain);
    ctx->a3 = 0;
    // The fifth and sixth arguments go on the stack at 0x10 and 0x14, above the space the calling
    // convention keeps for the four register arguments. The stack is given by its end because it
    // grows downward.
    wr32(rdram, FE_FRAME(kStackTopArg), kSaveThreadStackEnd);
    wr32(rdram, FE_FRAME(kPriorityArg), kSaveThreadPriority);
    DEDARA_CALL(0x801CCE92, os_vram::kThreadCreate, dedara::thread_create_dedara);
    ctx->a0 = reg(kSaveQueue);
    ctx->a1 = reg(kSaveQueueMessages);
    ctx->a2 = kSaveQueueCapacity;
    DEDARA_CALL(0x801CCE9A, os_vram::kMesgQueueCreate, dedara::mesg_queue_create_dedara);
    // After this the system itself posts message 8 to the save queue when the pre-reset event
    // comes, so the thread hears of a reset in the same place as its commands.
    ctx->a0 = kPreResetEvent;
    ctx->a1 = reg(kSaveQueue);
    ctx->a2 = kMessagePreReset;
    DEDARA_CALL(0x801CCEA2, os_vram::kSetEventMesg, dedara::set_event_mesg_dedara);
    ctx->a0 = reg(kSaveThreadRecord);
    DEDARA_CALL(0x801CCEAA, os_vram::kThreadStart, dedara::thread_start_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Asks the thread to stop and does not wait for it to end. The message joins the back of the
// queue, so commands already waiting are taken first. The send blocks while the queue is full. The
// loop also calls this from the save thread itself.
void save_thread_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CCF10, 0x801CCF12, 0x801CCF1A);
    static constexpr int64_t kFrame = 0x18;
    static constexpr uint32_t kFrameRa = 0x14;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    ctx->a0 = reg(kSaveQueue);
    ctx->a1 = kMessageStop;
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL(0x801CCF12, os_vram::kMesgSend, dedara::mesg_send_dedara);
    ctx->a0 = reg(kSaveThreadRecord);
    // Raised from its usual 2, the thread gets the processor ahead of lower-priority threads, so
    // it can finish the queued work and reach the stop message soon.
    ctx->a1 = kSaveThreadStopPriority;
    DEDARA_CALL(0x801CCF1A, os_vram::kThreadSetPri, dedara::thread_set_pri_dedara);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Returns in v0 the port whose Start button is held and whose presence bit is set: 1 for the first
// port, 2 for the second, 0 for neither. It waits for a fresh controller read, so no other read
// may be in flight on the controller queue.
void pak_manager_start_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CDE94, 0x801CDE96, 0x801CDE9E, 0x801CDEA6, 0x801CDEAE);
    static constexpr int64_t kFrame = 0x30;
    static constexpr uint32_t kPads = 0x10, kFrameRa = 0x2C;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    // The devices are probed only when no presence bit is set yet. If the probe leaves the byte at
    // 0, the answer is 0 and the controllers are not read at all.
    if (rd8(rdram, kPakPresence) == 0) {
        DEDARA_CALL(0x801CDE96, kSaveDeviceProbe, save_device_probe);
        if (rd8(rdram, kPakPresence) == 0) {
            ctx->v0 = 0;
            goto done;
        }
    }
    // The three calls must keep this order: start the read, wait for its completion message, then
    // copy the data out. The message is only a signal, so no address is given to receive it.
    ctx->a0 = reg(audio_ram::kControllerQueue);
    DEDARA_CALL(0x801CDE9E, audio_ram::kContStartReadData, dedara::cont_start_read_data_dedara);
    ctx->a0 = reg(audio_ram::kControllerQueue);
    ctx->a1 = 0;
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL(0x801CDEA6, os_vram::kMesgRecv, dedara::mesg_recv_dedara);
    // Four pads of 6 bytes take offsets 0x10 to 0x27 of the frame, which leaves the saved return
    // address at 0x2C untouched.
    ctx->a0 = reg(FE_FRAME(kPads));
    DEDARA_CALL(0x801CDEAE, audio_ram::kContGetReadData, dedara::cont_get_read_data_dedara);
    {
        const uint32_t b0 = rd16(rdram, FE_FRAME(kPads));
        const uint32_t b1 = rd16(rdram, FE_FRAME(kPads) + kPadRecordSize);
        const uint32_t presence = rd8(rdram, kPakPresence);
        // The first port wins when both qualify: with Start held on both, presence 3 gives 1.
        // Presence 2 fails this test and falls to the second port, giving 2.
        if ((b0 & kStartButton) != 0 && (presence & 1u) != 0) {
            ctx->v0 = 1;
        } else if ((b1 & kStartButton) != 0) {
            // The mask is itself the result: 2 when the second port's bit is set, and 0 when Start
            // is held there without it.
            ctx->v0 = presence & 2u;
        } else {
            ctx->v0 = 0;
        }
    }
done:
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// Posts a word with command byte 4 to the save thread, with a1 as its argument, and leaves a0 in
// the status area.
void save_request_arg(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE0E4, 0x801CE0E6);
    static constexpr int64_t kFrame = 0x18;
    static constexpr uint32_t kFrameRa = 0x14;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    // Stored before the send, so the value is in place when the save thread takes the command, and
    // before a0 is reused for the queue's address.
    wr32(rdram, kSaveStatusArea, u32(ctx->a0));
    // An argument of 1 becomes 0x104: the shift leaves the low byte clear for the command.
    ctx->a1 = reg((u32(ctx->a1) << 8) + 4);
    ctx->a0 = reg(kSaveQueue);
    ctx->a2 = os_vram::kMesgBlock;
    DEDARA_CALL(0x801CE0E6, os_vram::kMesgSend, dedara::mesg_send_dedara);
    // The send waits only for room in the queue, not for the command to be carried out, so this is
    // the count as it stands at that moment.
    ctx->v0 = rd8(rdram, kPakNoteCount);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

// The twelve loop entries overlap: each size runs from its own address to the common end at
// 0x801CCE50. For example, 0x801CCC8C plus 452 and 0x801CCE34 plus 28 both end there.
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCC8C, 452, save_thread_main);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCCF4, 348, save_thread_loop_head);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCD7C, 212, save_thread_load);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCD8C, 196, save_thread_save_eeprom);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCD9C, 180, save_thread_save_all);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCDD0, 128, save_thread_list);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCDE0, 112, save_thread_delete);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCDFC, 84, save_thread_free_pages);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCE0C, 68, save_thread_manager_check);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCE1C, 52, save_thread_progress0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCE2C, 36, save_thread_progress1);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCE34, 28, save_thread_command_end);
// This range and the next adjoin: 0x801CCE90 plus 128 is 0x801CCF10, where save_thread_stop
// begins.
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCE90, 128, save_thread_start);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CCF10, 60, save_thread_stop);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CDE94, 196, pak_manager_start_check);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CE0E4, 64, save_request_arg);

}  // namespace bmk::translated
