// The busy fight run end to end on the OS layer, with a save state of the runtime between
// two fight frames. The game's own `game_main` runs on the main thread (id 3) over the real
// frame scheduler, the Gfx, SP Task and VI Threads with a recording renderer, and a fake
// clock that releases one retrace at a time; the kit's idle thread does the boot's PI
// set-up, starts the main thread and runs the idle loop. A stand-in front end hands over a
// match, the main loop loads the fight overlay from the synthetic cartridge and sets up the
// fight with its own set-up; the busy fight is planted over the fighters it placed. The
// controllers are read through the ports, answered by the busy fight's scripted commands.
// After 300 fight frames a state is saved to a file at the idle thread's safe point; the run
// goes on to frame 600, recording each frame's fight RAM and decoded display list. Loading
// the file re-creates the game threads where they were saved, and frames 301-600 run again
// with the same fight RAM and lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dedara/controller_device.h"
#include "dedara/os_replacements.h"
#include "dedara/registry.h"
#include "dedara/rom.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "safe_point_probe.h"
#include "savestate/requests.h"
#include "savestate/state_file.h"
#include "scheduler_game.h"
#include "testkit/busy_fight.h"
#include "testkit/display_list.h"
#include "testkit/fight_run.h"
#include "testkit/fight_run_checks.h"
#include "testkit/temp_dir.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/hooks/adjustments.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace {

using namespace scheduler_game;
namespace run = testkit::fight_run;
namespace bf = testkit::busy_fight;
namespace ml = bmk::translated::mainloop;
namespace callee = bmk::translated::mainloop::callee;
namespace fr = bmk::translated::fight_ram;
namespace br = bmk::translated::boot_ram;
namespace savestate = bmk::savestate;
namespace t = bmk::translated;

constexpr uint32_t kFrames = 600;
constexpr uint32_t kSaveAfter = 300;
constexpr uint32_t kMainThreadId = 3;
constexpr uint32_t kMainPriority = 10;
constexpr uint32_t kCountSeed = 0x1234567u;

// --- the pads ------------------------------------------------------------------------------
// The script's position: fight steps whose pads were read since the fight's set-up. The
// callbacks run on the main thread inside the controller read.
std::atomic<bool> g_fight_set_up{false};
std::atomic<uint32_t> g_reads{0};

bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    *x = 0;
    *y = 0;
    *buttons = 0;
    if (port > 1) return false;
    if (!g_fight_set_up.load()) return true;
    if (port == 0) {
        *buttons = run::buttons_for(bf::scripted_p1_commands(g_reads.load()));
    } else {
        *buttons = run::buttons_for(bf::scripted_p2_commands(g_reads.fetch_add(1)));
    }
    return true;
}
uint64_t device_info(int port) { return port < 2 ? dedara::kDeviceController : 0; }

void scene_hook(uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; }

// The fight overlay's start records that the fight's set-up places the fighters from: every
// arena starts with two fighters, 0x10000 apart.
constexpr uint32_t kArenaStartTable = 0x801BB0B4u;  // one record address per arena
constexpr uint32_t kStartRecord = 0x8025F000u;      // beside the busy fight's made-up data
void plant_start_records(uint8_t* rd) {
    for (uint32_t arena = 0; arena < 20; ++arena) dedara::sw(rd, sx(kArenaStartTable + 4 * arena), kStartRecord);
    dedara::sw(rd, sx(kStartRecord + 4), 2);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t e = kStartRecord + 8 + 20 * k;
        dedara::sb(rd, sx(e + 3), 1);
        dedara::sw(rd, sx(e + 4), k == 0 ? 0xFFFF8000u : 0x8000u);
    }
}

struct FrameRecord {
    uint32_t p1_state = 0, p2_state = 0, p1_guard = 0;
    uint32_t parity = 0;  // of the next frame: each drawn frame turns it
    int32_t p1_x = 0, p1_height = 0;
    std::vector<uint8_t> area;               // the fight's working area after the frame
    std::vector<testkit::DlCommand> list;    // the frame's display list, decoded
};

class FightStateRunTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        g_fight_set_up = false;
        g_reads = 0;
        // The resident code's routines, the game's own in place of the kit's small game,
        // and the fight overlay.
        for (const auto& f : dedara::registered_functions()) {
            if (f.section == t::kSectionResident) dedara::register_function_address(f.vram, f.func);
        }
        const auto& fight = t::kSectionSpans[t::kSectionFight];
        dedara::overlay_load(fight.rom, fight.ram, fight.size);
        // The count register's reads come from the seeded generator, a part of the state.
        bmk::translated::hooks::seed_count_generator(true, kCountSeed);
        savestate::reset_save_state_requests_for_tests();
        safe_point_probe::install();
        savestate::set_states_folder(folder.path());

        dedara::set_rom(run::plant_cartridge(rdram_));
        run::plant_resident_tables(rdram_);
        plant_start_records(rdram_);
        dedara::InputCallbacks input;
        input.get_input = get_input;
        input.device_info = device_info;
        dedara::set_input_callbacks(input);
        install_stand_ins();
    }
    void TearDown() override {
        SchedulerGameTest::TearDown();
        dedara::set_input_callbacks({});
        dedara::reset_os_replacements_for_tests();
        savestate::reset_save_state_requests_for_tests();
    }

    // What stands in for routines the synthetic game has no data for.
    void install_stand_ins() {
        testkit::Fakes& f = threads().fakes();
        // The front end hands over a match between two human players in arena 3.
        f.add(callee::kFrontEndMain, [](uint8_t* rd, DedaraContext*) {
            dedara::sb(rd, sx(ml::kMatchSetup + 0), 2);
            dedara::sb(rd, sx(ml::kMatchSetup + 1), 5);
            dedara::sb(rd, sx(ml::kSceneNumber), 3);
            dedara::sb(rd, sx(ml::kControlMode), 0);
            dedara::sb(rd, sx(ml::kFightMusicTrack), 4);
        });
        // The arena: its set-up names its model list and draw hook.
        f.add(run::kSceneSetup, [](uint8_t* rd, DedaraContext*) { run::arena_setup(rd); });
        for (uint32_t a : {run::kSceneDrawCallback, run::kSceneObjectCallback, run::kScenePerFrameCallback}) f.add(a);
        dedara::register_function_address(run::kSceneHook, &scene_hook);
        // The fight's own set-up runs; the busy fight is planted over the fighters it
        // placed, the round already under way (no intro countdown), with the images the
        // fighters' loaders would have placed.
        f.add(callee::kFightInit, [this](uint8_t* rd, DedaraContext* ctx) {
            t::fight_init(rd, ctx);
            run::plant_busy_fight(rd);
            dedara::sh(rd, sx(fr::kIntroCountdown), 0);
            run::plant_images(rd);
            fight_setups.fetch_add(1);
            g_fight_set_up = true;
        });
        // The placement of fight positions on the screen: the real one projects through the
        // arena's scene, which the synthetic arena does not have.
        run::install_placement(f);
        // Sound: the synthetic cartridge has no sound banks.
        for (uint32_t a : {callee::kAudioInit, callee::kSoundStop, callee::kSoundEventPost, callee::kSoundClassVolumeSet,
                           callee::kMusicPlay, callee::kMusicChange, callee::kMusicSetVolume}) {
            f.add(a);
        }
        f.add(callee::kSoundPlay, [](uint8_t* rd, DedaraContext* ctx) {
            const uint32_t object = 0x80500000u + (static_cast<uint32_t>(ctx->a1) << 4);
            if (ctx->a2 != 0) dedara::sw(rd, ctx->a2, object);
            ctx->v0 = sx(object);
        });
        // Routines whose data the synthetic cartridge does not carry: the segment and
        // sprite loaders (palette and sprite records, the fighters' TLB windows), the packed
        // image banks of the game buffers, the arena's segment entries and scene data.
        for (uint32_t a : {callee::kLoadSegment, callee::kFightTlbSetup, callee::kSegmentBuffersAssign,
                           callee::kFighterPalettesLoad, callee::kSegmentRecordRead, callee::kSpriteSetLoad,
                           callee::kAssetRecordLoad, callee::kSpriteTableLookup, callee::kGameBuffersSetup,
                           callee::kSegmentEntries69Init, callee::kSceneFrameUpdate, callee::kSceneCounterStep,
                           callee::kSceneDirectionSet}) {
            f.add(a);
        }
    }

    // The boot: the idle thread (id 1) does the PI set-up, starts the main thread, whose
    // entry is the game's `game_main`, drops to priority 0 and runs the idle loop.
    void boot_game() {
        const uint32_t idle_entry = threads().entry([](uint8_t* rd, DedaraContext* ctx) {
            dedara::get_function(t::boot_vram::kPiManagerSetup)(rd, ctx);
            n64os::thread_start(rd, br::kMainThread);
            n64os::thread_set_priority(rd, 0, 0);
            n64os::idle_loop(rd);
        });
        n64os::thread_create(rdram_, br::kMainThread, kMainThreadId, t::boot_vram::kGameMain, 0, br::kPiRequestMessages,
                             kMainPriority);
        n64os::thread_create(rdram_, br::kIdleThread, 1, idle_entry, 0, br::kMainThread, 255);
        threads().start(br::kIdleThread);
        ASSERT_TRUE(settled());
    }

    static int64_t in_turn(std::function<uint64_t()> read) { return safe_point_probe::in_turn(std::move(read)); }

    // Where the game threads are, for a failure's message.
    std::string describe() {
        std::string out = "reads " + std::to_string(g_reads.load()) + ", set-ups " + std::to_string(fight_setups.load());
        for (auto* c : n64os::copy_thread_list()) {
            char b[80];
            std::snprintf(b, sizeof b, "; thread %08X blocked %u", c->thread, c->blocked.load());
            out += b;
            if (c->blocked.load() != 0) {
                std::snprintf(b, sizeof b, " on %08X", n64os::thread_record(rdram_, c->thread)->queue);
                out += b;
            }
        }
        return out;
    }

    // Releases retraces until `frames` fight frames have run, recording each one once its
    // retrace's work has settled. False when a retrace ran more than one fight frame, or
    // none once the fight runs.
    bool run_to(uint32_t frames, std::vector<FrameRecord>& out) {
        while (g_reads.load() < frames) {
            const uint32_t before = g_reads.load();
            next_retrace();
            const bool fighting = before > 0;
            // Generous: a frame under a sanitizer on a busy machine can take seconds.
            if (!testkit::eventually([&] { return settled() && (!fighting || g_reads.load() > before); },
                                     std::chrono::seconds(120))) {
                ADD_FAILURE() << "the retrace after fight frame " << before << " did not settle with a new frame: "
                              << describe();
                return false;
            }
            const uint32_t after = g_reads.load();
            if (after == before) continue;
            if (after != before + 1) {
                ADD_FAILURE() << "fight frames " << before << " to " << after << " in one retrace";
                return false;
            }
            record(after - 1, out);
        }
        return true;
    }

    void record(uint32_t f, std::vector<FrameRecord>& out) {
        FrameRecord rec;
        in_turn([&]() -> uint64_t {
            const uint8_t* rd = rdram_;
            rec.parity = dedara::lbu(rd, sx(ml::kFrameParityByte));
            // The frame's task and its list.
            const uint32_t task = dedara::lwu(rd, sx(ml::kCurrentTaskPointer));
            rec.list = testkit::decode_display_list(rd, dedara::lwu(rd, sx(task + ml::kTaskDisplayList)));
            rec.p1_state = dedara::lbu(rd, sx(fr::kPlayerExt + 128));
            rec.p2_state = dedara::lbu(rd, sx(fr::kPlayerExt + fr::kPlayerExtStride + 128));
            rec.p1_guard = dedara::lbu(rd, sx(fr::kFightObject + 136));
            rec.p1_x = dedara::lw(rd, sx(fr::kFightObject + 4));
            rec.p1_height = dedara::lw(rd, sx(fr::kFightObject + 152));
            rec.area.resize(fr::kFightRamAreaBytes);
            dedara::rdram_read_bytes(rd, sx(fr::kPlayerExt), rec.area.data(), fr::kFightRamAreaBytes);
            return 1;
        });
        out.resize(std::max<std::size_t>(out.size(), f + 1));
        out[f] = std::move(rec);
    }

    testkit::TempDir folder;
    std::atomic<unsigned> fight_setups{0};
};

bool calls(const std::vector<testkit::DlCommand>& list, uint32_t target) {
    return std::any_of(list.begin(), list.end(),
                       [&](const testkit::DlCommand& c) { return c.w0 == 0x06000000u && c.w1 == target; });
}

bool shows_image(const std::vector<testkit::DlCommand>& list, uint32_t image) {
    return std::any_of(list.begin(), list.end(), [&](const testkit::DlCommand& c) {
        const uint32_t a = c.w1 & 0x1FFFFFFFu, start = image & 0x1FFFFFFFu;
        return c.opcode() == 0xFD && a >= start && a < start + run::kImagePlaneBytes;
    });
}

TEST_F(FightStateRunTest, AStateSavedAtFrame300ReplaysFrames301To600) {
    boot_game();
    start_retraces();
    std::vector<FrameRecord> first;
    ASSERT_TRUE(run_to(kSaveAfter, first));
    ASSERT_EQ(fight_setups.load(), 1u);

    // Between fight frames 300 and 301: the main thread waits for the next retrace.
    const auto path = folder.path() / "fight.bmkstate";
    const bmk::SaveStateResult saved = safe_point_probe::save(path);
    ASSERT_TRUE(saved.ok) << saved.message;
    {
        std::string error;
        const auto state = savestate::read_state_file(path, error);
        ASSERT_TRUE(state) << error;
        bool main_saved = false;
        for (const savestate::SavedThread& th : state->threads) {
            if (th.thread != br::kMainThread) continue;
            main_saved = true;
            ASSERT_EQ(th.chain.size(), 2u);
            EXPECT_EQ(th.chain[0].call_site, 0x8000F9B2u);  // game_main's call of the main loop
            EXPECT_EQ(th.chain[1].call_site, 0x8000FBD2u);  // the loop's wait for a message
        }
        EXPECT_TRUE(main_saved);
    }
    ASSERT_TRUE(run_to(kFrames, first));
    ASSERT_EQ(first.size(), kFrames);

    // The fight as scripted: a walk both ways, a jump that lands, a dash, a guard and both
    // players' command move.
    testkit::fight_run::expect_scripted_fight(first);
    // Every frame's list: both fighters' images and the arena's model.
    uint32_t missing = 0, undrawn = 0;
    for (uint32_t f = 0; f < kFrames; ++f) {
        if (f > 0 && first[f].parity == first[f - 1].parity) ++undrawn;
        const auto& list = first[f].list;
        const bool arena = calls(list, run::kArenaModel);
        const bool p1 = shows_image(list, run::kFighterImage[0]), p2 = shows_image(list, run::kFighterImage[1]);
        if ((!arena || !p1 || !p2) && ++missing <= 3) {
            ADD_FAILURE() << "frame " << f << " arena " << arena << " fighters " << p1 << p2 << "\n"
                          << testkit::format_display_list(list);
        }
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(undrawn, 0u) << "one drawn frame per fight frame";

    // The load: the script goes back to frame 301 and the game threads to their saved waits.
    g_reads = kSaveAfter;
    const bmk::SaveStateResult loaded = safe_point_probe::load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_TRUE(settled());
    std::vector<FrameRecord> replay;
    ASSERT_TRUE(run_to(kFrames, replay));
    ASSERT_EQ(replay.size(), kFrames);
    uint32_t ram_differs = 0, list_differs = 0;
    for (uint32_t f = kSaveAfter; f < kFrames; ++f) {
        if (replay[f].area != first[f].area) {
            if (++ram_differs <= 3) {
                std::string where;
                for (std::size_t k = 0; k < replay[f].area.size() && where.size() < 200; ++k) {
                    if (replay[f].area[k] != first[f].area[k]) {
                        char b[40];
                        std::snprintf(b, sizeof b, " %08X:%02X/%02X", fr::kPlayerExt + static_cast<uint32_t>(k),
                                      first[f].area[k], replay[f].area[k]);
                        where += b;
                    }
                }
                ADD_FAILURE() << "frame " << f << " fight RAM differs:" << where;
            }
        }
        const auto& a = replay[f].list;
        const auto& b = first[f].list;
        bool same = a.size() == b.size() && !a.empty();
        for (std::size_t k = 0; same && k < a.size(); ++k) {
            same = a[k].w0 == b[k].w0 && a[k].w1 == b[k].w1 && a[k].address == b[k].address;
        }
        if (!same) ++list_differs;
    }
    EXPECT_EQ(ram_differs, 0u);
    EXPECT_EQ(list_differs, 0u);
    EXPECT_EQ(fight_setups.load(), 1u) << "the load does not set the fight up again";
}

}  // namespace
