#pragma once
// The front end run end to end on the OS layer, from power-on: the game's entry on the
// runtime's start thread, the real boot threads, the resident segment and the front-end
// segment inflated from a cartridge packed from the planted RAM, the real main loop with its
// controller set-up and reads through the ports answered by an input script, the real save
// thread with its EEPROM and Controller Pak stores in a temporary data folder, the real
// audio driver and sound player over a small audio cartridge (what the sound player and the
// music are asked for goes to the journal: "sound N", "music T", "music play"). The game's
// own frame scheduler runs over the OS layer's Gfx, SP Task and VI Threads: the recording
// renderer checks each display list as it receives it, the audio tasks run the audio
// microcode the program registers, and a fake clock lets the test release one retrace at a
// time, each once the game has settled. A stand-in at the fight overlay's entry records the
// hand-over, leaves a planted result in the fight's words for the next visit and ends the
// fight before its first frame. Randomness comes from a fixed clock. No run may log a
// missing routine or a front-end list that outgrew its buffer.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/shell_services.h"
#include "dedara/context.h"
#include "testkit/front_end_data.h"
#include "n64os/task.h"
#include "testkit/os.h"
#include "testkit/temp_dir.h"
#include "testkit/testkit.h"

namespace frontend_run {

// N64 pad buttons.
inline constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
inline constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;

// One press: `buttons` held on `port` for `frames` front-end frames from frame `at` (the
// front end counts its frames from 0 at every visit), in visit `visit` only when it is 0 or
// more (0 the first visit), else in every visit.
struct Press {
    uint32_t at;
    int port;
    uint16_t buttons;
    uint32_t frames = 4;
    int visit = -1;
};

// What the fight stand-in saw when a visit returned.
struct HandOver {
    uint8_t match_setup[4];
    uint8_t control_mode;
    uint8_t match_options[26];
    uint16_t button_masks[12];
    uint8_t character_lists[22];
    uint8_t list_sizes[2];
    uint8_t main_menu_choice;
    uint32_t frame;  // front-end frame counter at the return
};

// What the next visit finds as the fight's outcome.
struct FightResult {
    uint32_t winner_side = 1;  // `fight_results_block` word 0
    uint8_t exit_code = 0;     // `fight_exit_code`
    // Words 1-6 of the block: each side's two per-fight values, the flagged-win word and the
    // result value (0 read as 100).
    uint32_t value_a[2] = {0, 0};
    uint32_t value_b[2] = {0, 0};
    uint32_t flag = 0;
    uint32_t result_value = 0;
};

// Harness records outside every area the front end uses.
inline constexpr uint32_t kRecords = 0x807F0000u;
inline constexpr uint32_t kPlantedArea = 0x807A0000u;  // up to kRecords

class FrontEndRunTest : public testkit::EventThreadTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ports with a controller (bit per port) and ports with a Controller Pak.
    uint32_t pads = 0x3;
    uint32_t paks = 0x0;
    std::vector<Press> script;
    std::vector<FightResult> results;  // one per visit after the first
    uint32_t max_frames = 6000;
    uint32_t reset_type = 0;  // 0 power-on, 1 reset

    // Boots the game threads and releases retraces until `visits` hand-overs were seen, the
    // frame limit passed or the game did not settle. Returns the hand-overs.
    std::vector<HandOver> run(uint32_t visits);

    // Save states, taken and loaded at the idle thread's safe point once the game has settled
    // after a retrace (every game thread waits, the main loop for its next retrace, and no
    // event or task is pending). With `save_state_to` set, the run takes a whole-machine
    // state once the front end's frame counter has reached `save_state_frame`, writes it to
    // that file and goes on;
    // `state_saved` is the save's result (ok false with the reason when none was taken). With
    // `load_state_from` set, the power-on is followed by a load of that state at the front
    // end's first frame: the game threads come back where the state left them and the run goes
    // on with `script`; `state_loaded` is the load's result, and a failed load ends the run.
    std::filesystem::path save_state_to;
    uint32_t save_state_frame = 0;
    std::filesystem::path load_state_from;
    bmk::SaveStateResult state_saved;
    bmk::SaveStateResult state_loaded;

    // Display lists the renderer received, problems their checks found (the first few).
    uint32_t frames() const { return frames_.load(); }
    // Audio tasks the audio microcode ran; audio buffers handed to the output, and those of
    // them that were not silent.
    uint32_t audio_tasks() const;
    uint32_t audio_buffers() const;
    uint32_t sounding_audio_buffers() const;
    // Whether each audio buffer handed to the output, in order, was not silent.
    std::vector<bool> sounding() const;
    // Each sound asked of the sound player, with the count of audio buffers handed over by then.
    struct SoundAsked {
        int number;
        uint32_t buffers;
    };
    std::vector<SoundAsked> sounds_asked() const;
    std::vector<std::string> problems() const;
    // Front-end frame at which `fe_mode` first took `mode`, or -1.
    int64_t first_frame_in_mode(uint32_t mode) const;
    // Routines the runs need that are not built yet (their addresses resolve to nothing);
    // the run puts stand-ins in their place.
    std::vector<std::string> missing_routines() const;
    // Those of `names` (as the stand-ins name them) that are not built yet.
    static std::vector<std::string> missing_routines_of(const std::vector<std::string>& names);
    // The stand-ins the run called.
    std::vector<std::string> stand_ins_used() const;

    // The overlay's data the runs read, planted over the front-end image: tables at their
    // fixed addresses pointing at made-up records in a planted area.
    void plant_overlay_data();
    void plant_elements();
    // A run's own data (records, page tables, Pak notes...), planted after the overlay data and
    // before the cartridge is built; runs override it.
    virtual void plant_run_data() {}
    // `bytes` of the planted area (8-aligned), zeroed.
    uint32_t planted(uint32_t bytes);
    // The resident tables the fight's set-up reads.
    void plant_resident_data();
    // The cartridge from what was planted: the resident and front-end segments packed from
    // their RAM ranges, an empty fight overlay, the title image and the model block, and the
    // segment table.
    void build_cartridge();

    std::unique_ptr<testkit::FrontEndData> data;
    testkit::TempDir folder;

private:
    // The checks of a display list as the renderer receives it: it decodes to known commands
    // that end inside its buffer, and the colour image is 640 wide.
    void check_list(const n64os::OSTask& task);
    // At every pass of the idle thread's safe point: the front end's mode and frame, and its
    // matrix count, whenever the main loop waits for its retrace; and the answer to a
    // settling probe.
    void at_safe_point(uint8_t* rd);
    static void observe_safe_point(uint8_t* rd);
    // Every game thread waits (the fight run's test), then, at the safe point, nothing is
    // runnable or pending and the renderer has received every graphics task started.
    bool settled();
    void enable_save_states();
    void problem(const std::string& text);
    void fight_stand_in(uint8_t* rd);
    // Serves the save or load asked for at a settled point; false when it failed.
    bool serve_state(bool load);

    uint32_t next_planted_ = kPlantedArea;
    std::atomic<uint32_t> frames_{0};
    std::atomic<uint32_t> gfx_started_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> problems_;
    std::vector<std::string> stand_ins_;
    uint32_t mode_seen_[16] = {};
    std::vector<HandOver> handovers_;
    std::vector<SoundAsked> sounds_asked_;
    std::atomic<bool> in_front_end_{false};
    std::atomic<bool> done_{false};
    // The front end's frame counter at the last frame boundary, +1 (0 for none yet).
    std::atomic<uint32_t> boundary_frame_{0};
    uint32_t matrices_checked_frame_ = 0xFFFFFFFFu;  // the idle thread's
    std::atomic<uint64_t> probe_asked_{0};
    std::atomic<uint64_t> probe_answered_{0};
    std::atomic<bool> probe_result_{false};
    std::size_t visits_ = 0;
    std::vector<FightResult> planted_results_;
    bool capturing_ = false;
    bool states_ = false;
};

}  // namespace frontend_run
