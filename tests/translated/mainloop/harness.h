#pragma once
// A stand-in for everything around the main loop: fakes at the addresses of every
// neighbouring routine, a frame queue fed by a simulated scheduler (retraces, and task
// replies a set number of retraces after each send), controllers driven by a script, a
// synthetic cartridge read by the DMA fakes and unpacked by an inflate fake built on
// zlib, and drawing passes that each leave one marker command in the display list.
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "dedara/display_list.h"
#include "dedara/registry.h"
#include "testkit/fight_run.h"
#include "testkit/testkit.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"

namespace mainloop_test {

namespace ml = bmk::translated::mainloop;
namespace callee = bmk::translated::mainloop::callee;

// Thrown by a fake to end a run that would otherwise go on for ever.
struct StopRun : std::runtime_error {
    StopRun() : std::runtime_error("stop") {}
};

// The stack the tests run on: clear of every staging area of the loaders.
inline constexpr uint32_t kTestStack = 0x80390000u;
// The scheduler's retrace record (in the scheduler thread's stack on the console).
inline constexpr uint32_t kRetraceRecord = 0x80391000u;
// Scene routines reached through the scene set-up table and the callback slots.
inline constexpr uint32_t kSceneSetup = testkit::fight_run::kSceneSetup;
inline constexpr uint32_t kSceneDrawCallback = testkit::fight_run::kSceneDrawCallback;
inline constexpr uint32_t kSceneObjectCallback = testkit::fight_run::kSceneObjectCallback;
inline constexpr uint32_t kScenePerFrameCallback = testkit::fight_run::kScenePerFrameCallback;

// ROM layout of the synthetic cartridge.
inline constexpr uint32_t kRomFrontEnd = testkit::fight_run::kRomFrontEnd;
inline constexpr uint32_t kRomFight = testkit::fight_run::kRomFight;
inline constexpr uint32_t kRomFighterBase = testkit::fight_run::kRomFighterBase;  // + 0x1000 per character
inline constexpr uint32_t kRomAssetBase = testkit::fight_run::kRomAssetBase;      // + 0x1000 per asset
inline constexpr uint32_t kAssetDestination = testkit::fight_run::kAssetDestination;

// Marker command that a faked drawing pass appends: its second word names the pass.
inline constexpr uint32_t kMarkerOp = 0x00000000u;

struct SentTask {
    uint32_t task = 0;
    uint32_t words[24] = {};
    std::vector<testkit::DlCommand> list;
    uint32_t parity = 0;
    uint32_t pending = 0;
};

class Harness {
public:
    explicit Harness(uint8_t* rdram);

    // Images placed in the cartridge and the segment table.
    std::vector<uint8_t> front_end_image;
    std::vector<uint8_t> fight_image;
    std::vector<uint8_t> fighter_image(uint32_t character) const;
    std::vector<uint8_t> asset_image(uint32_t asset) const;
    void plant_cartridge();

    // Resident tables the loop reads (values of a made-up cartridge).
    void plant_resident_tables();

    // Retraces after which a sent task reports done.
    unsigned task_delay = 1;
    unsigned max_retraces = 600;
    unsigned retraces = 0;
    std::vector<SentTask> sent;

    // Pad state per controller read (index counts the reads of the fight).
    std::function<void(unsigned read, uint8_t* rdram)> on_controller_read;
    // Runs inside each fight frame, with the frame number (from 0).
    std::function<void(unsigned frame, uint8_t* rdram)> on_fight_frame;
    // Messages handed to the loop before the next retrace.
    std::deque<uint32_t> queue;

    unsigned controller_reads = 0;
    unsigned fight_frames = 0;
    std::vector<std::pair<uint32_t, uint32_t>> fight_frame_commands;

    testkit::Fakes fakes;
    std::vector<uint8_t> rom;

    // Sets a pad's buttons and stick.
    void set_pad(unsigned pad, uint16_t buttons, int8_t x = 0, int8_t y = 0);
    // Calls of the fakes (one address) as a list of vrams, mesg_recv left out.
    std::vector<uint32_t> call_sequence() const;

private:
    void install();
    void marker_by_address(uint32_t vram);
    void marker_by_value(uint32_t vram);
    uint8_t* rdram_;
    struct InFlight {
        uint32_t message;
        unsigned due;
    };
    std::vector<InFlight> in_flight_;
};

// A register record on the test stack.
DedaraContext fresh_context();

// The display-list buffer of the frame being built, as the passes write into it.
inline dedara::DlBuffer frame_dl_buffer(const uint8_t* rd) {
    const uint32_t parity = dedara::lbu(rd, static_cast<int32_t>(ml::kFrameParityByte)) & 1u;
    const uint32_t start = dedara::lwu(rd, static_cast<int32_t>(ml::kDisplayListBufferTable + 4 * parity));
    return {start, start + 29600u};  // 3,700 commands
}

// The fixed game-data lists that the fight frame calls, each planted as only its end
// command.
inline void plant_fixed_list_ends(uint8_t* rd) { testkit::fight_run::plant_fixed_list_ends(rd); }

// The registered routine of a section at a vram, or null.
dedara::Func* routine_at(uint32_t section, uint32_t vram);

}  // namespace mainloop_test
