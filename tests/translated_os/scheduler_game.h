#pragma once
// A small game around the real frame scheduler, run on the OS layer with the runtime's
// replacements: a kit-written `game_main` at its address starts the scheduler, registers
// the clients and runs a scenario on the main thread (frames of graphics tasks, or a
// retrace-paced cartridge read); an audio thread sends audio tasks. The Gfx, SP Task and
// VI Threads run for real, with a recording renderer, a test audio microcode and a fake
// clock that releases one retrace at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/os.h"
#include "testkit/testkit.h"

namespace scheduler_game {

inline int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

// Game RAM of the kit-written game (outside the kit's allocation area and stacks).
inline constexpr uint32_t kFrameQueue = 0x8004A168u;   // the main loop's retrace queue (client 0)
inline constexpr uint32_t kFrameClient = 0x8004A1A0u;
inline constexpr uint32_t kFrameSlots = 0x8004A1B0u;   // 4 slots
inline constexpr uint32_t kAudioClientQueue = 0x80066D08u;  // the audio thread's retrace queue (client 2)
inline constexpr uint32_t kAudioClient = 0x80066D00u;
inline constexpr uint32_t kAudioClientSlots = 0x80066D20u;  // 4 slots
inline constexpr uint32_t kGfxReplyQueue = 0x80230000u;
inline constexpr uint32_t kGfxReplySlots = 0x80230020u;  // 2 slots
inline constexpr uint32_t kAudioReplyQueue = 0x80230040u;
inline constexpr uint32_t kAudioReplySlots = 0x80230060u;  // 2 slots
inline constexpr uint32_t kParkQueue = 0x80230080u;
inline constexpr uint32_t kParkSlots = 0x802300A0u;  // 1 slot
// Words the test fills or reads.
inline constexpr uint32_t kScenario = 0x80231000u;       // address of the main thread's scenario
inline constexpr uint32_t kAudioThreadWord = 0x80231004u;  // audio thread record, 0 for none
inline constexpr uint32_t kFrameCount = 0x80231008u;     // graphics tasks the main loop sends
inline constexpr uint32_t kAudioCount = 0x8023100Cu;     // audio tasks the audio thread sends
inline constexpr uint32_t kGfxReplies = 0x80231010u;     // replies received, then their messages
inline constexpr uint32_t kAudioReplies = 0x80231030u;
inline constexpr uint32_t kLoadArgs = 0x80231050u;       // cartridge offset, destination, size
inline constexpr uint32_t kLoadDone = 0x8023105Cu;       // 1 once the read returned
inline constexpr uint32_t kRetraceTypes = 0x80231060u;   // type of the last retrace message the main loop took
// Task records: graphics tasks 0..7, then audio tasks 0..3, 0x60 bytes each.
inline constexpr uint32_t kGfxTasks = 0x80232000u;
inline constexpr uint32_t kAudioTasks = 0x80232400u;
inline constexpr uint32_t kDisplayLists = 0x80233000u;  // 0x100 bytes each
inline constexpr uint32_t kRdpLists = 0x80234000u;      // 0x100 bytes each

// Entries of the game.
inline constexpr uint32_t kGameMain = 0x8000F960u;
inline constexpr uint32_t kMainLoop = 0x8000FA00u;
inline constexpr uint32_t kLoader = 0x8000FB00u;
inline constexpr uint32_t kAudioMain = 0x8000FC00u;

uint32_t gfx_task(int index);
uint32_t audio_task(int index);
uint32_t display_list(int index);
uint32_t rdp_list(int index);

class SchedulerGameTest : public testkit::EventThreadTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Graphics task `index`: its framebuffer, an RDP list of `rdp_bytes` (0 for none), its
    // display list and reply message 0x100 + index.
    void fill_gfx_task(int index, uint32_t framebuffer, uint32_t rdp_bytes);
    // Audio task `index`: reply message 0x200 + index.
    void fill_audio_task(int index);
    // Creates the main thread (id 3, priority 10) and, with `audio`, the audio thread (id 4,
    // priority 12), boots, and waits until every thread blocks.
    void boot(uint32_t scenario, bool audio);
    // Starts the event threads: the VI Thread releases its first retrace at once. Returns
    // once the retrace's message has been posted.
    void start_retraces();
    // Releases the next retrace, likewise.
    void next_retrace();
    // Waits until the game threads are blocked, the idle loop waits, and no host message
    // and no RSP task is pending: nothing runs before the next event.
    bool settled();
    uint32_t word(uint32_t address) const { return dedara::lwu(rdram_, sx(address)); }
    uint32_t byte(uint32_t address) const { return dedara::lbu(rdram_, sx(address)); }

    uint32_t main_thread = 0;
    uint32_t audio_thread = 0;
    uint32_t idle_thread = 0;
    testkit::FakeClock* clock = nullptr;
};

// What the audio microcode saw, in order: the microcode address of each task.
std::vector<uint32_t> audio_ucode_runs();

}  // namespace scheduler_game
