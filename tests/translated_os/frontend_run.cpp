#include "frontend_run.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

#include "dedara/calls.h"
#include "dedara/controller_device.h"
#include "dedara/game.h"
#include "dedara/os_replacements.h"
#include "dedara/pak.h"
#include "dedara/paths.h"
#include "dedara/registry.h"
#include "dedara/rom.h"
#include "dedara/save.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "testkit/audio_cartridge.h"
#include "testkit/cartridge.h"
#include "testkit/display_list.h"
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
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

// Harness records.
constexpr uint32_t kGfxSlots = kRecords + 0x00;       // 8 message words
constexpr uint32_t kRetraceMessage = kRecords + 0x40;  // halfword 1
constexpr uint32_t kTaskSlot = kRecords + 0x48;
constexpr uint32_t kParkSlot = kRecords + 0xC0;
constexpr uint32_t kParkQueue = kRecords + 0xE0;
constexpr uint32_t kHoldSlot = kRecords + 0x100;  // the scheduler stand-in's hold while a state is taken
constexpr uint32_t kHoldQueue = kRecords + 0x120;
constexpr uint32_t kSchedulerThread = kRecords + 0x200;  // the scheduler stand-in's thread record
constexpr uint32_t kAudioTaskSlots = kRecords + 0x300;    // 8 message words
constexpr uint32_t kAudioTaskSlot = kRecords + 0x320;
constexpr uint32_t kSoundPlayerRecord = kRecords + 0x400;  // the sound-effect player's record
constexpr uint32_t kSchedulerStackTop = 0x807FF000u;
// Where every scene's set-up points: a harness stand-in.
constexpr uint32_t kFightSceneSetup = kRecords + 0x1000;
// The resident loaders and set-up of the fight, left to the fight overlay's stand-in.
constexpr uint32_t kFighterDataLoad = 0x80012198u, kSmallImagesLoadChar13 = 0x800123F8u;
constexpr uint32_t kSmallImagesLoad = 0x80012428u, kViewSetup = 0x800129A0u, kCompressedAssetLoad = 0x80012ADCu;
constexpr uint32_t kTitleImageBytes = 0x4000;
// Element routines of the selection.
constexpr uint32_t kCarouselItemP1 = 0x801B6600u, kCarouselItemP2 = 0x801B6D7Cu;
constexpr uint32_t kSidePanelLeft = 0x801B7DFCu, kSidePanelRight = 0x801B944Cu;
constexpr uint32_t kExitTint = 0x801BA918u, kExitLens = 0x801BA9D0u;
// Static lists of the selection: a carousel character, the exit's lens.
constexpr uint32_t kCarouselItemList = 0x801F2E00u, kExitLensList = 0x801F35C8u;
// Static lists of the title: the particles' geometry, the title's reflection.
constexpr uint32_t kGeometryList = 0x80290F00u, kReflectionList = 0x801D2D80u;
// Static lists of the results screen.
constexpr uint32_t kResultsListA = 0x80282C98u, kResultsListB = 0x80282DF8u;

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

// The front end's model block: every model's packed list is triangles of the first vertices and a
// closing end command, its vertices all zero (each the same as the one before).
std::vector<uint8_t> model_block() {
    std::vector<uint8_t> block;
    for (const fe::FeModelRow& m : fe::kFeModelRows) {
        const uint32_t list_end = m.commands_at + 2 * (m.commands - 1) + 9;
        if (list_end > m.vertices_at) throw std::runtime_error("planted model list runs into its vertices");
        block.resize(std::max<std::size_t>({block.size(), list_end, m.vertices_at + 16 * m.vertices}), 0);
        for (uint32_t i = 0; i + 1 < m.commands; ++i) block[m.commands_at + 2 * i] = 0x80;
        block[list_end - 8] = 0xB8;
    }
    return block;
}

}  // namespace

void FrontEndRunTest::SetUp() {
    GameThreadTest::SetUp();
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
// ranges stay the translated routines), an empty fight overlay, the title image and the model
// block; the segment table in the boot segment's data.
void FrontEndRunTest::build_cartridge() {
    testkit::CartridgeBuilder rom;
    // The audio banks: a music bank with one instrument, the tunes (17 a short song) and a
    // sound bank without sounds.
    {
        testkit::CseqTrack tune;
        tune.delta(24).note(0, 60, 100, 96).delta(400).end();
        const testkit::AudioCartridge audio = testkit::AudioCartridge::build({tune});
        rom.bytes(0x1000, std::vector<uint8_t>(audio.rom.begin() + 0x1000, audio.rom.end()));
        // The sound bank's one bank holds one instrument without sounds: every sound's table
        // word reads 0, so every sound asked for is found absent.
        namespace ar = bmk::translated::audio_ram;
        rom.u16(ar::kSoundBankRom + 0x10 + ar::kBankInstrumentCount, 1);
        rom.u32(ar::kSoundBankRom + 0x10 + ar::kBankInstruments, 0x20);
    }
    rom.zlib(fe::kTitleImageRom, std::vector<uint8_t>(kTitleImageBytes, 0x11));
    rom.zlib(fe::kFeModelBlockRom, model_block());
    const auto image = [&](uint32_t start, uint32_t bytes, bool from_ram, uint32_t tag) {
        std::vector<uint8_t> out(bytes, 0);
        if (from_ram) dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(start), out.data(), bytes);
        // A word of the code range that tells the packed images apart (the code is never read).
        for (uint32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(tag >> (24 - 8 * i));
        return out;
    };
    for (uint32_t segment = 0; segment < 3; ++segment) {
        const auto& row = bmk::translated::hooks::kKnownOverlays[segment];
        const uint32_t bytes = static_cast<uint32_t>(
            rom.zlib(row.packed_rom, image(row.ram_start, row.size, segment != 2, 0x53454730u + segment)));
        wr32(rdram_, br::kSegmentRomTable + 8 * segment, row.packed_rom);
        wr32(rdram_, br::kSegmentRomTable + 8 * segment + 4, row.packed_rom + bytes);
    }
    dedara::set_rom(std::vector<uint8_t>(rom.z64()));
}

uint32_t FrontEndRunTest::planted(uint32_t bytes) {
    const uint32_t a = next_planted_;
    next_planted_ += (bytes + 7u) & ~7u;
    if (next_planted_ > kRecords) throw std::runtime_error("planted area full");
    for (uint32_t i = 0; i < bytes; ++i) wr8(rdram_, a + i, 0);
    return a;
}

// The selection's elements: eleven carousel items a side (the slot's fourth word the
// item), both side panels, and the exit's tint and lens once the selection is complete.
void FrontEndRunTest::plant_elements() {
    uint32_t i = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        for (uint32_t item = 0; item < 11; ++item) {
            const uint32_t s = data->slot(i++, side == 0 ? kCarouselItemP1 : kCarouselItemP2, 0, 0x20);
            wr32(rdram_, s + 12, item);
        }
    }
    data->slot(i++, kSidePanelLeft, 0, 0x20);
    data->slot(i++, kSidePanelRight, 0, 0x20);
    data->slot(i++, kExitTint, 0, 0x80);
    data->slot(i++, kExitLens, 0, 0x80);
    // The title, shown from the attract cycle's start: its idle test moves the cycle on.
    data->slot(i++, fe::kFeReflectTitleElement, 0, 1);
}

void FrontEndRunTest::plant_overlay_data() {
    uint8_t* rd = rdram_;
    // Default record names: ten four-letter names.
    {
        const uint32_t names = planted(40);
        for (uint32_t i = 0; i < 10; ++i) wr32(rd, names + 4 * i, 0x41414100u + (i << 24));
        wr32(rd, st::kRecordDefaultNames, names);
    }
    // The overlay's static lists the frames call: a sync and the end.
    for (uint32_t list : {fe::kFeFrameSetupList, fe::kFeViewportList, kCarouselItemList, kExitLensList, kGeometryList,
                          kReflectionList, kResultsListA, kResultsListB}) {
        wr32(rd, list + 0, 0xE7000000u);
        wr32(rd, list + 4, 0);
        wr32(rd, list + 8, 0xB8000000u);
        wr32(rd, list + 12, 0);
    }
    // Character records: a name text and a picture each.
    for (uint32_t m = 0; m < 11; ++m) {
        wr16(rd, fe::kCharacterRecord + fe::kCharacterRecordSize * m + 0x10, 200 + m);
        wr32(rd, fe::kCharacterRecord + fe::kCharacterRecordSize * m + 0x0C, planted(64));
    }
    // Each character's name through its chain of three loads: a two-letter text.
    for (uint32_t c = 0; c < 16; ++c) {
        const uint32_t chain = planted(16);
        wr32(rd, chain + 0, chain + 4);
        wr32(rd, chain + 4, chain + 8);
        wr32(rd, chain + 8, 0x43410000u + (c << 8));  // "CA", "CB", ...
        wr32(rd, st::kCharacterNameChains + 4 * c, chain);
    }
    // The option pages' value counts (eight values each) and their value lists.
    {
        const uint32_t values = planted(st::kSettingValueCount);
        const uint32_t counts = planted(st::kSettingValueCount);
        for (uint32_t i = 0; i < st::kSettingValueCount; ++i) wr8(rd, counts + i, 8);
        wr32(rd, st::kPageValueLists, values);
        wr32(rd, st::kPageKindLists, counts);
    }
}

void FrontEndRunTest::TearDown() {
    stop_ = true;
    GameThreadTest::TearDown();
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

// One graphics task: its display list decodes to known commands that end inside its
// buffer, the matrices stay inside their pool, and the colour image is 640 wide.
void FrontEndRunTest::check_task(uint8_t* rd, uint32_t task) {
    const uint32_t list = rd32(rd, task + ml::kTaskDisplayList);
    const uint32_t bytes = rd32(rd, task + ml::kTaskDisplayListSize);
    const uint32_t frame = rd32(rd, fe::kFeFrameCounter);
    char where[64];
    std::snprintf(where, sizeof where, "frame %u, list %08X: ", frame, list);
    const bool first = list == fe::kFeDisplayList0;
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
    const int32_t matrices = static_cast<int32_t>(rd32(rd, fe::kFeMatrixCount));
    if (matrices > static_cast<int32_t>(fe::kMatrixAreaSlots)) {
        problem(std::string(where) + std::to_string(matrices) + " matrices");
    }
}

// Whenever the game threads wait: every task sent is answered, then a retrace goes to each
// of the main loop's queue and the main client queue (the paced cartridge reads wait on the
// latter) that a thread waits on; when none does, the stand-in waits for the next task.
void FrontEndRunTest::scheduler_body(uint8_t* rd) {
    wr16(rd, kRetraceMessage, 1);
    const auto answer = [&] {
        const uint32_t task = rd32(rd, kTaskSlot);
        check_task(rd, task);
        n64os::mesg_send(rd, rd32(rd, task + ml::kTaskReplyQueue), rd32(rd, task + ml::kTaskReplyMessage),
                         n64os::kMesgBlock);
    };
    for (;;) {
        while (n64os::mesg_recv(rd, br::kGfxTaskQueue, kTaskSlot, 0) != -1) answer();
        // Audio tasks are answered unrun: the driver's lists are built, no samples are made.
        while (n64os::mesg_recv(rd, br::kAudioTaskQueue, kAudioTaskSlot, 0) != -1) {
            ++audio_tasks_;
            const uint32_t task = rd32(rd, kAudioTaskSlot);
            n64os::mesg_send(rd, rd32(rd, task + br::kTaskReplyQueue), rd32(rd, task + br::kTaskReplyMessage),
                             n64os::kMesgBlock);
        }
        if (in_front_end_.load()) {
            const uint32_t mode = rd32(rd, fe::kFeMode);
            std::lock_guard<std::mutex> lock(mutex_);
            if (mode < 16 && mode_seen_[mode] == 0) mode_seen_[mode] = rd32(rd, fe::kFeFrameCounter) + 1;
        }
        // The last visit's hand-over ends the run: everything stays where it is.
        if (done_.load()) {
            for (;;) n64os::mesg_recv(rd, kParkQueue, kParkSlot, n64os::kMesgBlock);
        }
        const bool loop_waits = !n64os::thread_list_empty(rd, ml::kFrameQueue);
        const bool reader_waits = !n64os::thread_list_empty(rd, br::kMainClientQueue);
        // A state is taken or loaded while the main loop waits for its retrace.
        if (loop_waits && hold_due(rd)) return;
        if (loop_waits && (++frames_ > max_frames || stop_)) {
            stop_ = true;
            journal().add("frame limit");
            for (;;) n64os::mesg_recv(rd, kParkQueue, kParkSlot, n64os::kMesgBlock);
        }
        if (!n64os::thread_list_empty(rd, bmk::translated::audio_ram::kAudioFrameQueue)) {
            n64os::mesg_send(rd, bmk::translated::audio_ram::kAudioFrameQueue, kRetraceMessage, 0);
        }
        if (reader_waits) n64os::mesg_send(rd, br::kMainClientQueue, kRetraceMessage, 0);
        if (loop_waits) n64os::mesg_send(rd, ml::kFrameQueue, kRetraceMessage, 0);
        if (!loop_waits && !reader_waits && n64os::mesg_recv(rd, br::kGfxTaskQueue, kTaskSlot, n64os::kMesgBlock) != -1) {
            answer();
        }
    }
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
        gt.fakes().add(a, [a, real, &sounds](uint8_t* rd, DedaraContext* ctx) {
            if (a == ml::callee::kSoundPlay) {
                sounds.add("sound " + std::to_string(static_cast<int16_t>(ctx->a1)));
            } else {
                sounds.add(a == ml::callee::kMusicPlay ? std::string("music play") : "music " + std::to_string(ctx->a0));
            }
            real(rd, ctx);
        });
    }
    // The scheduler: its queues, and the stand-in thread that answers the graphics tasks.
    const uint32_t scheduler_entry = gt.entry([this](uint8_t* rd, DedaraContext* ctx) { scheduler_thread(rd, ctx); });
    gt.fakes().add(ml::callee::kSchedulerInit, [scheduler_entry](uint8_t* rd, DedaraContext*) {
        queue_at(rd, br::kGfxTaskQueue, kGfxSlots, 8);
        queue_at(rd, br::kAudioTaskQueue, kAudioTaskSlots, 8);
        queue_at(rd, kParkQueue, kParkSlot, 1);
        queue_at(rd, kHoldQueue, kHoldSlot, 1);
        n64os::thread_create(rd, kSchedulerThread, 5, scheduler_entry, 0, kSchedulerStackTop, 1);
        n64os::thread_start(rd, kSchedulerThread);
    });
    gt.fakes().add(ml::callee::kSchedulerAddClient);
    gt.fakes().add(ml::callee::kMainQueueSetup, [](uint8_t* rd, DedaraContext*) {
        queue_at(rd, br::kMainClientQueue, br::kMainClientSlots, 4);
    });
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
    if (!save_state_to.empty() || !load_state_from.empty()) enable_save_states();
    hold_frame_ = load_state_from.empty() ? save_state_frame : 1;
    hold_armed_ = !save_state_to.empty() || !load_state_from.empty();
    // The runtime's start: the game's entry on a thread that runs no N64 thread.
    testkit::GameThreads::run_as_start_thread([this] {
        DedaraContext ctx{};
        dedara::init_context(&ctx);
        bmk::translated::game_entry(rdram_, &ctx);
    });
    testkit::Journal& log = journal();
    if (!load_state_from.empty() && !serve_at_hold(true)) return {};
    if (!save_state_to.empty()) serve_at_hold(false);
    testkit::eventually(
        [&] {
            const auto e = log.entries();
            return std::find(e.begin(), e.end(), "done") != e.end() ||
                   std::find(e.begin(), e.end(), "frame limit") != e.end();
        },
        std::chrono::seconds(300));  // a generous limit: sanitizer builds run the frames slowly
    std::lock_guard<std::mutex> lock(mutex_);
    return handovers_;
}

void FrontEndRunTest::scheduler_thread(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x807F0F00, 0x807F0F10);
    for (;;) {
        scheduler_body(rdram);
        ctx->a0 = static_cast<int32_t>(kHoldQueue);
        ctx->a1 = static_cast<int32_t>(kHoldSlot);
        ctx->a2 = t::os_vram::kMesgBlock;
        DEDARA_CALL_VRAM(0x807F0F10, t::os_vram::kMesgRecv);
    }
}

bool FrontEndRunTest::hold_due(uint8_t* rd) {
    if (!hold_armed_.load() || !in_front_end_.load() || rd32(rd, fe::kFeFrameCounter) < hold_frame_) return false;
    hold_armed_ = false;
    held_ = true;
    return true;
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
    savestate::install_save_state_hooks();
}

// A loaded state brings back the stand-in of the run that saved it, waiting in its hold.
bool FrontEndRunTest::serve_at_hold(bool load) {
    namespace savestate = bmk::savestate;
    bmk::SaveStateResult& result = load ? state_loaded : state_saved;
    const bool held = testkit::eventually(
        [&] {
            if (held_.load()) return true;
            const auto e = journal().entries();
            return std::find(e.begin(), e.end(), "frame limit") != e.end() ||
                   std::find(e.begin(), e.end(), "done") != e.end();
        },
        std::chrono::seconds(120));
    if (!held || !held_.load()) {
        result = bmk::SaveStateResult{};
        result.message = "the run never reached front-end frame " + std::to_string(hold_frame_);
        return false;
    }
    const uint64_t before = savestate::save_state_last_result().counter;
    bool asked = true;
    if (load) {
        std::string error;
        asked = savestate::request_load_state(load_state_from, &error);
        if (!asked) result.message = "load failed: " + error;
    } else {
        savestate::request_save_state(save_state_to, bmk::SaveCondition{}, true);
    }
    if (asked) {
        testkit::eventually(
            [&] {
                n64os::post_wake_message();  // the idle loop passes its safe point when it wakes
                return savestate::save_state_last_result().counter != before;
            },
            std::chrono::seconds(30));
        result = savestate::save_state_last_result();
        if (result.counter == before) result.message = "the request was not served";
    }
    result.ok = asked && result.counter != before && result.ok;
    n64os::post_host_message(kHoldQueue, 0, false, n64os::MessageSource::SI);
    return result.ok;
}

}  // namespace frontend_run
