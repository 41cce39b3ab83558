#include "frontend_run.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "dedara/calls.h"
#include "dedara/controller_device.h"
#include "dedara/game.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/paths.h"
#include "dedara/registry.h"
#include "dedara/rom.h"
#include "dedara/save.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"
#include "rsp/audio_microcode.h"
#include "safe_point_probe.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "testkit/audio_cartridge.h"
#include "testkit/display_list.h"
#include "testkit/game_cartridge.h"
#include "translated/audio/driver.h"
#include "translated/audio/sound.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/frontend/front_end_main.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/title.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace frontend_run {

namespace {

namespace t = bmk::translated;
namespace fe = bmk::translated::frontend;
namespace ml = bmk::translated::mainloop;
namespace st = bmk::translated::settings;
namespace br = bmk::translated::boot_ram;
namespace fr = bmk::translated::fight_ram;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// Harness records.
constexpr uint32_t kParkSlot = kRecords + 0xC0;
constexpr uint32_t kParkQueue = kRecords + 0xE0;
constexpr uint32_t kSoundPlayerRecord = kRecords + 0x400;  // the sound-effect player's record
// Where every scene's set-up points: a harness stand-in.
constexpr uint32_t kFightSceneSetup = kRecords + 0x1000;
// The resident loaders and set-up of the fight, left to the fight overlay's stand-in.
constexpr uint32_t kFighterDataLoad = 0x80012198u, kSmallImagesLoadChar13 = 0x800123F8u;
constexpr uint32_t kSmallImagesLoad = 0x80012428u, kViewSetup = 0x800129A0u, kCompressedAssetLoad = 0x80012ADCu;
// What the input callbacks answer from (they are plain functions); set before the threads start.
std::atomic<uint8_t*> g_rdram{nullptr};
std::vector<Press> g_script;
std::atomic<int> g_visit{0};
uint32_t g_pads = 0;
uint32_t g_paks = 0;

bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    *x = 0;
    *y = 0;
    *buttons = 0;
    if ((g_pads >> port & 1u) == 0) return false;
    const uint8_t* rd = g_rdram.load();
    const uint32_t frame = rd32(rd, fe::kFeFrameCounter);
    const int visit = g_visit.load();
    for (const Press& p : g_script) {
        if (p.visit >= 0 && p.visit != visit) continue;
        if (p.port == port && frame >= p.at && frame < p.at + p.frames) *buttons |= p.buttons;
    }
    return true;
}

uint64_t device_info(int port) {
    if ((g_pads >> port & 1u) == 0) return 0;
    return dedara::kDeviceController | ((g_paks >> port & 1u) != 0 ? uint64_t{2} << 32 : 0);
}

// The run whose safe point, audio tasks and audio buffers the callbacks report to.
std::atomic<FrontEndRunTest*> g_run{nullptr};
std::atomic<uint32_t> g_audio_tasks{0};
std::atomic<uint32_t> g_audio_buffers{0};
std::atomic<uint32_t> g_sounding_buffers{0};
std::mutex g_buffers_mutex;
std::vector<bool> g_sounding;

// The program's lookup of the audio microcode; each audio task it names is counted.
n64os::RspMicrocodeFn audio_microcode(const n64os::OSTask& task) {
    const n64os::RspMicrocodeFn fn = bmk::select_rsp_microcode(reinterpret_cast<const uint32_t*>(&task));
    if (fn != nullptr && task.type != n64os::kGraphicsTask) g_audio_tasks.fetch_add(1);
    return fn;
}

// The output's side: each buffer the audio thread hands over, and whether it sounds.
void count_buffer(const int16_t* samples, std::size_t count) {
    const bool sounds = std::any_of(samples, samples + count, [](int16_t v) { return v != 0; });
    {
        std::lock_guard<std::mutex> lock(g_buffers_mutex);
        g_sounding.push_back(sounds);
    }
    g_audio_buffers.fetch_add(1);
    if (sounds) g_sounding_buffers.fetch_add(1);
}

void queue_at(uint8_t* rd, uint32_t queue, uint32_t slots, int32_t capacity) {
    *n64os::mesg_queue(rd, queue) = n64os::N64MesgQueue{0, 0, 0, 0, capacity, slots};
}

// The registered resident routine at `vram`, or null.
dedara::Func* resident_routine(uint32_t vram) {
    for (const auto& f : dedara::registered_functions()) {
        if (f.section == t::kSectionResident && f.vram == vram) return f.func;
    }
    return nullptr;
}

struct Needed {
    const char* what;
    uint32_t vram;
};
// Routines on the paths of the runs whose translations are not in every tree yet.
constexpr Needed kNeeded[] = {
    {"front-end resource set-up", fe::kFeResourceSetup},
    {"title particle effect set-up", fe::kParticleEffectInit},
    {"title lens curve", 0x801B29B4u},
    {"title particle effect drawing", fe::kParticleEffectDraw},
    {"menu page entry", fe::kMenuPageEnter},
    {"results screen drawing", 0x801C2404u},
    {"menu pages' drawing", fe::kMenuPagesDraw},
    {"menu pages' logic", fe::kMenuPagesLogic},
    {"fighter presentation screen", fe::kFeTransitionScreen},
    {"presentation film screen", fe::kPresentation3dScreen},
    {"presentation scene screen", fe::kPresentationSceneScreen},
};

}  // namespace

void FrontEndRunTest::SetUp() {
    EventThreadTest::SetUp();
    data = std::make_unique<testkit::FrontEndData>(rdram_);
    dedara::set_data_folder_path(folder.path());
    dedara::reset_saves_for_tests();
    dedara::reset_pak_for_tests();
    dedara::set_save_type(dedara::kSaveEeprom4k);
    dedara::init_saves(rdram_, "bmk.us");
    plant_overlay_data();
    plant_elements();
    plant_run_data();
    plant_resident_data();
    build_cartridge();
}

// The resident data the fight's set-up reads: every scene's set-up is the harness's.
void FrontEndRunTest::plant_resident_data() {
    for (uint32_t scene = 0; scene < 13; ++scene) wr32(rdram_, ml::kSceneSetupTable + 4 * scene, kFightSceneSetup);
    // The audio driver's constants and microcode data, and where the sound-effect player lives.
    testkit::AudioCartridge::plant_resident_data(rdram_);
    wr32(rdram_, bmk::translated::sound_ram::kSoundPlayerPtr, kSoundPlayerRecord);
}

// The cartridge: the resident and front-end segments packed from the planted RAM (their code
// ranges stay the translated routines), an empty fight overlay, the title image, the model
// block and the audio banks; the segment table in the boot segment's data.
void FrontEndRunTest::build_cartridge() {
    namespace gc = testkit::game_cartridge;
    gc::GameCartridge cart;
    cart.code_from_ram(gc::kSegmentResident).code_from_ram(gc::kSegmentFrontEnd).code_empty(gc::kSegmentFight);
    dedara::set_rom(cart.build(rdram_));
}

uint32_t FrontEndRunTest::planted(uint32_t bytes) {
    const uint32_t a = next_planted_;
    next_planted_ += (bytes + 7u) & ~7u;
    if (next_planted_ > kRecords) throw std::runtime_error("planted area full");
    for (uint32_t i = 0; i < bytes; ++i) wr8(rdram_, a + i, 0);
    return a;
}

// The selection's elements and the title's.
void FrontEndRunTest::plant_elements() { testkit::game_cartridge::plant_selection_elements(*data, rdram_); }

void FrontEndRunTest::plant_overlay_data() {
    testkit::game_cartridge::plant_front_end_tables(rdram_, [this](uint32_t bytes) { return planted(bytes); });
}

void FrontEndRunTest::TearDown() {
    EventThreadTest::TearDown();
    safe_point_probe::set_pass_observer(nullptr);
    g_run = nullptr;
    dedara::set_audio_callbacks({});
    bmk::reset_audio_for_tests();
    if (capturing_) {
        capturing_ = false;
        const std::string log = testing::internal::GetCapturedStderr();
        std::fputs(log.c_str(), stderr);
        // No run asks for a routine that is not there, and no front-end frame outgrows its display
        // list, its RDP list or its matrix area (the front end's only lines of its own).
        for (const char* line : {"Failed to find function", "[bmk] front end: "}) {
            EXPECT_EQ(log.find(line), std::string::npos) << "the run logged \"" << line << "\"";
        }
    }
    if (states_) {
        bmk::savestate::reset_save_state_requests_for_tests();
        bmk::savestate::reset_machine_parts_for_tests();
        dedara::set_current_game_id({});
    }
    bmk::translated::hooks::reset_game_hooks_for_tests();
    bmk::translated::hooks::reset_hook_services();
    bmk::translated::boot_hooks::reset();
    dedara::set_input_callbacks({});
    dedara::reset_os_replacements_for_tests();
    dedara::reset_saves_for_tests();
    dedara::reset_pak_for_tests();
    dedara::set_data_folder_path({});
    dedara::reset_rom_for_tests();
}

std::vector<std::string> FrontEndRunTest::missing_routines() const {
    std::vector<std::string> out;
    for (const Needed& n : kNeeded) {
        if (dedara::registered_function_name(t::kSectionFrontEnd, n.vram) == nullptr) {
            char text[96];
            std::snprintf(text, sizeof text, "%s (0x%08X)", n.what, n.vram);
            out.emplace_back(text);
        }
    }
    return out;
}

std::vector<std::string> FrontEndRunTest::missing_routines_of(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const Needed& n : kNeeded) {
        if (std::find(names.begin(), names.end(), n.what) == names.end()) continue;
        if (dedara::registered_function_name(t::kSectionFrontEnd, n.vram) == nullptr) out.emplace_back(n.what);
    }
    return out;
}

std::vector<std::string> FrontEndRunTest::stand_ins_used() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stand_ins_;
}

std::vector<std::string> FrontEndRunTest::problems() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

int64_t FrontEndRunTest::first_frame_in_mode(uint32_t mode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode < 16 && mode_seen_[mode] != 0 ? static_cast<int64_t>(mode_seen_[mode]) - 1 : -1;
}

void FrontEndRunTest::problem(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (problems_.size() < 8) problems_.push_back(text);
}

// One display list as the renderer receives it (the game threads wait for the answer, so the
// list is as the game sent it): it decodes to known commands that end inside its buffer, and
// the colour image is 640 wide.
void FrontEndRunTest::check_list(const n64os::OSTask& task) {
    const uint8_t* rd = rdram_;
    const uint32_t list = task.data_ptr;
    const uint32_t bytes = task.data_size;
    const uint32_t frame = rd32(rd, fe::kFeFrameCounter);
    char where[64];
    std::snprintf(where, sizeof where, "frame %u, list %08X: ", frame, list);
    const bool first = list == fe::kDisplayListArea;
    if (!first && list != fe::kFeDisplayList1) return problem(std::string(where) + "not one of the two buffers");
    if (bytes == 0 || bytes > fe::kFeDisplayListSize) return problem(std::string(where) + "size " + std::to_string(bytes));
    const auto own = testkit::decode_display_list(rd, list, {fe::kFeDisplayListSize / 8, false});
    if (own.empty() || own.back().opcode() != testkit::kGbiEndDl || own.back().address + 8 != list + bytes) {
        return problem(std::string(where) + "does not end at its size");
    }
    const auto all = testkit::decode_display_list(rd, list, {1u << 20, true});
    bool image = false;
    for (const auto& c : all) {
        if (c.name().rfind("OP_", 0) == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "unknown command %08X %08X at %08X", c.w0, c.w1, c.address);
            std::string calls;
            for (const auto& o : own) {
                if (o.opcode() == 0x06) {
                    char t2[40];
                    std::snprintf(t2, sizeof t2, " [%08X: %08X %08X]", o.address, o.w0, o.w1);
                    calls += t2;
                }
            }
            return problem(std::string(where) + text + calls);
        }
        if (c.opcode() == 0xFF && (c.w0 & 0xFFFu) + 1 == 640) image = true;
    }
    if (!image) problem(std::string(where) + "no 640-wide colour image");
}

void FrontEndRunTest::observe_safe_point(uint8_t* rd) {
    if (FrontEndRunTest* run = g_run.load()) run->at_safe_point(rd);
}

// The idle thread holds the turn here: every other game thread waits. When the main loop waits
// for its retrace, a front-end frame has just ended: its mode, its frame counter and its
// matrix count are read. A settling probe is answered: nothing runnable, no host message, no
// RSP task pending, and every graphics task started has reached the renderer.
void FrontEndRunTest::at_safe_point(uint8_t* rd) {
    if (in_front_end_.load() && !n64os::thread_list_empty(rd, ml::kFrameQueue)) {
        const uint32_t frame = rd32(rd, fe::kFeFrameCounter);
        const uint32_t mode = rd32(rd, fe::kFeMode);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (mode < 16 && mode_seen_[mode] == 0) mode_seen_[mode] = frame + 1;
        }
        boundary_frame_ = frame + 1;
        if (frame != matrices_checked_frame_) {
            matrices_checked_frame_ = frame;
            const int32_t matrices = static_cast<int32_t>(rd32(rd, fe::kFeMatrixCount));
            if (matrices > static_cast<int32_t>(fe::kMatrixAreaSlots)) {
                problem("frame " + std::to_string(frame) + ": " + std::to_string(matrices) + " matrices");
            }
        }
    }
    const uint64_t asked = probe_asked_.load();
    if (asked != probe_answered_.load()) {
        probe_result_ = n64os::thread_list_empty(rd, n64os::kRunQueue) && n64os::no_host_messages_pending() &&
                        n64os::no_rsp_task_pending() && frames_.load() == gfx_started_.load();
        probe_answered_ = asked;
    }
}

// Settled as the fight run settles (every game thread waits, the idle loop waits with no host
// message or RSP task pending), and then so at the safe point, where the renderer has also
// received every graphics task started: nothing more happens until the next retrace.
bool FrontEndRunTest::settled() {
    // Generous: a frame under a sanitizer on a busy machine can take seconds.
    return testkit::eventually(
        [&] {
            if (!game_threads_wait() || frames_.load() != gfx_started_.load()) return false;
            const uint64_t asked = probe_asked_.fetch_add(1) + 1;
            n64os::post_wake_message();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (probe_answered_.load() < asked) {
                if (std::chrono::steady_clock::now() >= end) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            return probe_result_.load();
        },
        std::chrono::seconds(120));
}

// The fight overlay's entry: records what the front end handed over, plants the fight's
// outcome for the next visit and ends the fight before its first frame; after the last visit
// the main thread stays here.
void FrontEndRunTest::fight_stand_in(uint8_t* rd) {
    in_front_end_ = false;
    HandOver h{};
    for (uint32_t i = 0; i < 4; ++i) h.match_setup[i] = static_cast<uint8_t>(rd8(rd, br::kMatchSetup + i));
    h.control_mode = static_cast<uint8_t>(rd8(rd, ml::kControlMode));
    for (uint32_t i = 0; i < 26; ++i) {
        const uint32_t a = i < 5 ? st::kSettingsMatchKind + i
                         : i < 15 ? st::kSettingsSwitchesA + (i - 5)
                                  : st::kSettingsSwitchesB + (i - 15);
        h.match_options[i] = static_cast<uint8_t>(rd8(rd, a));
    }
    for (uint32_t i = 0; i < 12; ++i) h.button_masks[i] = static_cast<uint16_t>(rd16(rd, st::kPlayerButtonMasks + 2 * i));
    for (uint32_t i = 0; i < 22; ++i) h.character_lists[i] = static_cast<uint8_t>(rd8(rd, st::kCharacterLists + i));
    for (uint32_t i = 0; i < 2; ++i) h.list_sizes[i] = static_cast<uint8_t>(rd8(rd, st::kCharacterListSizes + i));
    h.main_menu_choice = static_cast<uint8_t>(rd8(rd, st::kMainMenuChoice));
    h.frame = rd32(rd, fe::kFeFrameCounter);
    std::size_t visit;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handovers_.push_back(h);
        visit = handovers_.size();
    }
    journal().add("fight " + std::to_string(visit - 1));
    if (visit >= visits_) {
        done_ = true;
        journal().add("done");
        queue_at(rd, kParkQueue, kParkSlot, 1);
        for (;;) n64os::mesg_recv(rd, kParkQueue, kParkSlot, n64os::kMesgBlock);
    }
    const FightResult r = visit - 1 < planted_results_.size() ? planted_results_[visit - 1] : FightResult{};
    // The words the results block is filled from when the front end is loaded again.
    wr32(rd, fr::kFightWinnerWord, r.winner_side);
    const uint32_t values[4] = {r.value_a[0], r.value_a[1], r.value_b[0], r.value_b[1]};
    for (uint32_t i = 0; i < 4; ++i) wr32(rd, fr::kMaxCountByPlayer + 4 * i, values[i]);
    wr32(rd, fr::kFightScriptWord, r.flag != 0 ? 2u << 24 : 0u);  // a script of 2 or more flags the win
    wr32(rd, fr::kClockTicks, (r.result_value + 3) * 70);
    g_visit = static_cast<int>(visit);
    wr8(rd, ml::kFightExitCode, r.exit_code);
    wr8(rd, ml::kFightRunState, 0);  // the first retrace takes the exit path
}

std::vector<HandOver> FrontEndRunTest::run(uint32_t visits) {
    g_rdram = rdram_;
    g_script = script;
    g_visit = 0;
    g_pads = pads;
    g_paks = paks;
    visits_ = visits;
    planted_results_ = results;
    dedara::InputCallbacks input;
    input.get_input = get_input;
    input.device_info = device_info;
    dedara::set_input_callbacks(input);

    // Only the boot segment's code and the OS replacements are there at power-on; inflating
    // the packed segments loads the rest.
    dedara::reset_code_sections();
    dedara::overlay_load(0x1000, 0x80000400, 0x100000);
    bmk::translated::hooks::reset_game_hooks_for_tests();
    bmk::translated::hooks::install_game_hooks();
    bmk::translated::boot_hooks::set_idle_loop(&n64os::idle_loop);

    testkit::GameThreads& gt = threads();
    // Stand-ins for what is not built yet: the resource set-up plants the element table
    // again after the work area's clear, the others do nothing.
    for (const Needed& n : kNeeded) {
        if (dedara::registered_function_name(t::kSectionFrontEnd, n.vram) != nullptr) continue;
        const std::string what = n.what;
        const bool resources = n.vram == fe::kFeResourceSetup;
        gt.fakes().add(n.vram, [this, what, resources](uint8_t*, DedaraContext* ctx) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (std::find(stand_ins_.begin(), stand_ins_.end(), what) == stand_ins_.end()) stand_ins_.push_back(what);
            }
            if (resources) {
                data->plant();
                plant_elements();
            }
            ctx->v0 = 0;
        });
    }
    // A fixed clock: the front end seeds its random generators from it.
    gt.fakes().add(fe::kGetTimeDedara, [](uint8_t*, DedaraContext* ctx) {
        ctx->v0 = 0;
        ctx->v1 = 0x1234;
    });
    // The sound player's and the music's entries run real; what is asked of them goes to the
    // journal first: "sound N" for sound N, "music T" for a change to tune T, "music play".
    testkit::Journal& sounds = journal();
    for (uint32_t a : {ml::callee::kSoundPlay, ml::callee::kMusicPlay, ml::callee::kMusicChange}) {
        dedara::Func* real = resident_routine(a);
        if (real == nullptr) {
            ADD_FAILURE() << "no resident routine at " << a;
            return {};
        }
        gt.fakes().add(a, [this, a, real, &sounds](uint8_t* rd, DedaraContext* ctx) {
            if (a == ml::callee::kSoundPlay) {
                sounds.add("sound " + std::to_string(static_cast<int16_t>(ctx->a1)));
                std::lock_guard<std::mutex> lock(mutex_);
                sounds_asked_.push_back({static_cast<int16_t>(ctx->a1), g_audio_buffers.load()});
            } else {
                sounds.add(a == ml::callee::kMusicPlay ? std::string("music play") : "music " + std::to_string(ctx->a0));
            }
            real(rd, ctx);
        });
    }
    // The game's frame scheduler runs; each graphics task it starts is counted, to tell when
    // the renderer has caught up.
    gt.fakes().add(t::os_vram::kSpTaskStartGo, [this](uint8_t* rd, DedaraContext* ctx) {
        if (rd32(rd, static_cast<uint32_t>(ctx->a0)) == n64os::kGraphicsTask) gfx_started_.fetch_add(1);
        dedara::sp_task_start_go_dedara(rd, ctx);
    });
    renderer().on_display_list([this](const n64os::OSTask& task) {
        check_list(task);
        frames_.fetch_add(1);
    });
    // The audio tasks run the audio microcode as the program registers it; the buffers are
    // counted at the output.
    g_audio_tasks = 0;
    g_audio_buffers = 0;
    g_sounding_buffers = 0;
    {
        std::lock_guard<std::mutex> lock(g_buffers_mutex);
        g_sounding.clear();
    }
    bmk::set_audio_microcode(&bmk::rsp::aspMain);
    n64os::set_rsp_microcode_lookup(&audio_microcode);
    n64os::set_rsp_callbacks({&n64os::rspInitTables, &n64os::rspRunTask});
    dedara::set_audio_callbacks({&count_buffer, nullptr, nullptr});
    // The main loop's RDP lists go to the Gfx Thread, as the program sends them.
    {
        bmk::translated::hooks::HookServices services = bmk::translated::hooks::hook_services();
        services.submit_rdp_list = &n64os::submit_rdp_list;
        bmk::translated::hooks::set_hook_services(services);
    }
    // The controllers' set-up just before each visit marks the front end's frames.
    gt.fakes().add(ml::callee::kControllerInit, [this](uint8_t* rd, DedaraContext* ctx) {
        in_front_end_ = true;
        t::controller_init(rd, ctx);
    });
    // The fight's set-up around the fight overlay's entry: loaders and scene routines that
    // only the fight uses.
    for (uint32_t a : {kViewSetup, kFighterDataLoad, kCompressedAssetLoad, kSmallImagesLoad, kSmallImagesLoadChar13,
                       kFightSceneSetup, ml::callee::kLoadSegment, ml::callee::kCameraProjectionSetup,
                       ml::callee::kCameraSetRangeMode, ml::callee::kParticleBurstsReset, ml::callee::kGameBuffersSetup,
                       ml::callee::kAssetRecordLoad, ml::callee::kSpriteSetLoad, ml::callee::kSegmentEntries69Init,
                       ml::callee::kSpriteTableLookup, ml::callee::kSegmentRecordRead, ml::callee::kFighterPalettesLoad}) {
        gt.fakes().add(a);
    }
    gt.fakes().add(ml::callee::kFightInit, [this](uint8_t* rd, DedaraContext*) { fight_stand_in(rd); });

    wr32(rdram_, br::kResetType, reset_type);
    // What the run logs, checked when it ends.
    testing::internal::CaptureStderr();
    capturing_ = true;
    const bool states = !save_state_to.empty() || !load_state_from.empty();
    if (states) enable_save_states();
    // The safe point serves save states and reads the front end's frames.
    g_run = this;
    safe_point_probe::install();
    safe_point_probe::set_pass_observer(&FrontEndRunTest::observe_safe_point);
    // The runtime's start: the game's entry on a thread that runs no N64 thread; then the
    // event threads, whose VI Thread gives the first retrace at once.
    testkit::GameThreads::run_as_start_thread([this] {
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        bmk::translated::game_entry(rdram_, &ctx);
    });
    testkit::TestRuntime::set_game_started(true);
    testkit::FakeClock& clock = fake_clock();
    if (const std::string error = start_events(); !error.empty()) {
        ADD_FAILURE() << "the renderer was not set up: " << error;
        return {};
    }
    if (!testkit::eventually([&] { return clock.sleeps() >= 1; })) {
        ADD_FAILURE() << "the VI Thread gave no first retrace";
        return {};
    }
    // One retrace at a time, each once the game has settled after the one before. The state is
    // saved or loaded at the first settled point after the front end's frame has reached the
    // chosen one (the first frame for a load).
    bool state_pending = states;
    const uint32_t state_frame = load_state_from.empty() ? save_state_frame : 1;
    const uint32_t retrace_limit = 2 * max_frames + 1200;
    for (uint32_t retraces = 1;; ++retraces) {
        if (!settled()) {
            problem("the game did not settle after retrace " + std::to_string(retraces));
            break;
        }
        if (done_.load()) break;
        if (state_pending && in_front_end_.load() && boundary_frame_.load() >= state_frame + 1) {
            state_pending = false;
            if (!serve_state(!load_state_from.empty()) && !load_state_from.empty()) return {};
        }
        if (frames_.load() > max_frames || retraces > retrace_limit) {
            journal().add("frame limit");
            break;
        }
        // Each retrace's screen update is drawn before the next retrace comes (one still waiting
        // would take the next one's place).
        if (!testkit::eventually([&] { return renderer().count("update_screen") >= retraces; },
                                 std::chrono::seconds(60))) {
            problem("retrace " + std::to_string(retraces) + "'s screen update was not drawn");
            break;
        }
        const uint64_t before = clock.sleeps();
        clock.allow_sleeps(1);
        if (!testkit::eventually([&] { return clock.sleeps() > before; }, std::chrono::seconds(60))) {
            problem("the VI Thread did not take retrace " + std::to_string(retraces + 1));
            break;
        }
    }
    if (state_pending) {
        bmk::SaveStateResult& result = load_state_from.empty() ? state_saved : state_loaded;
        result = bmk::SaveStateResult{};
        result.message = "the run never reached front-end frame " + std::to_string(state_frame);
        if (!load_state_from.empty()) return {};
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return handovers_;
}

// The save-state machinery as the program installs it: each new game thread's registers and
// call chain visible to the safe point, the safe point in the idle loop, and the OS layer's
// event registrations, the overlay list and the count generator kept in the state.
void FrontEndRunTest::enable_save_states() {
    namespace savestate = bmk::savestate;
    namespace hooks = bmk::translated::hooks;
    states_ = true;
    savestate::reset_save_state_requests_for_tests();
    dedara::GameRecord game;
    game.game_id = "bmk.frontend-run";
    game.display_name = "Front-end run";
    game.thread_start_hook = &savestate::on_game_thread_created;
    dedara::register_game(game);
    dedara::set_current_game_id(game.game_id);
    savestate::MachineParts parts;
    parts.get_events = [](uint8_t* rd, savestate::EventsBlock& out) {
        n64os::EventsBlock block{};
        n64os::get_events_state(rd, block);
        static_assert(sizeof block == sizeof out);
        std::memcpy(out.data(), block.data(), sizeof block);
    };
    parts.set_events = [](uint8_t* rd, const savestate::EventsBlock& words) {
        n64os::EventsBlock block{};
        std::memcpy(block.data(), words.data(), sizeof block);
        n64os::set_events_state(rd, block);
    };
    parts.snapshot_overlays = [] {
        std::vector<savestate::SavedOverlay> out;
        for (const hooks::LoadedOverlay& o : hooks::snapshot_loaded_overlays()) {
            out.push_back(savestate::SavedOverlay{o.ram_start, o.size, o.name});
        }
        return out;
    };
    parts.restore_overlays = [](const std::vector<savestate::SavedOverlay>& saved) {
        std::vector<hooks::LoadedOverlay> list;
        for (const savestate::SavedOverlay& o : saved) {
            list.push_back(hooks::LoadedOverlay{o.ram_start, o.size, hooks::overlay_name_for(o.name)});
        }
        hooks::restore_loaded_overlays(list);
    };
    parts.get_count_generator = &hooks::get_count_generator_state;
    parts.set_count_generator = &hooks::set_count_generator_state;
    savestate::set_machine_parts(parts);
}

// At a settled point: the save or load goes through the request queue and is served at the
// idle thread's next pass of its safe point.
bool FrontEndRunTest::serve_state(bool load) {
    bmk::SaveStateResult& result = load ? state_loaded : state_saved;
    const uint64_t before = bmk::savestate::save_state_last_result().counter;
    result = load ? safe_point_probe::load(load_state_from) : safe_point_probe::save(save_state_to);
    if (result.counter == before) {
        result.ok = false;
        result.message = "the request was not served";
    }
    return result.ok;
}

uint32_t FrontEndRunTest::audio_tasks() const { return g_audio_tasks.load(); }
uint32_t FrontEndRunTest::audio_buffers() const { return g_audio_buffers.load(); }
uint32_t FrontEndRunTest::sounding_audio_buffers() const { return g_sounding_buffers.load(); }

std::vector<bool> FrontEndRunTest::sounding() const {
    std::lock_guard<std::mutex> lock(g_buffers_mutex);
    return g_sounding;
}

std::vector<FrontEndRunTest::SoundAsked> FrontEndRunTest::sounds_asked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sounds_asked_;
}

}  // namespace frontend_run
