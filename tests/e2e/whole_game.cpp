#include "whole_game.h"

#include <xxhash.h>

#include <stdexcept>

#include "dedara/rdram.h"
#include "testkit/audio_cartridge.h"
#include "testkit/busy_fight.h"
#include "testkit/cartridge.h"
#include "testkit/front_end_data.h"
#include "testkit/game_cartridge.h"
#include "translated/audio/sound.h"
#include "translated/ai/ai_ram.h"
#include "translated/boot/ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/mainloop/mainloop_ram.h"

namespace e2e {

namespace {

// Made-up records the front end's tables point at: in the front-end overlay's code range,
// which no routine reads (and which the fight overlay covers only while the front end is away).
constexpr uint32_t kRecords = 0x801C0000u;
constexpr uint32_t kRecordsEnd = 0x801CE500u;
// The sound-effect player's record, in RAM the game leaves alone.
constexpr uint32_t kSoundPlayerRecord = 0x807F0400u;
// The fighters' packed asset images in the cartridge, 0x400 apart.
constexpr uint32_t kAssetImageRom = 0xB40000u;
// The fighters' made-up data in the fight overlay's range, beyond the tables its routines
// read (and before the animation table at 0x801D1D90).
constexpr uint32_t kFighterData = 0x801C8000u;

// The CPU opponent's tables and its one script for every fighter and category: walk towards
// the opponent for 20 frames, press A for 6, wait 10 and drop the script (the next frame
// starts it again). Commands: 1 timed buttons, 2 timed wait, 3 drop the script, each timed
// one stepped by the plain press step.
void plant_cpu_opponent(uint8_t* rd) {
    namespace ai = bmk::translated::ai_ram;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    constexpr uint32_t kTimedButtons = 0x801C1028u, kTimedWait = 0x801C1008u, kDropScript = 0x801C1AA4u;
    constexpr uint32_t kStepPress = 0x801C1F2Cu, kButtonPickTable = 0x801C1174u;
    constexpr uint32_t kScript = kCpuScript, kCategories = kCpuScript + 0x100u, kSet = kCpuScript + 0x200u;
    w32(ai::kCpuAiCommandTable + 4 * 1, kTimedButtons);
    w32(ai::kCpuAiCommandTable + 4 * 2, kTimedWait);
    w32(ai::kCpuAiCommandTable + 4 * 3, kDropScript);
    w32(ai::kCpuAiResumeTable + 4 * 1, kStepPress);
    w32(ai::kCpuAiResumeTable + 4 * 2, kStepPress);
    for (uint32_t i = 0; i < 24; ++i) w8(kButtonPickTable + i, 0xFF);
    const uint8_t script[kCpuScriptBytes] = {1, 2, 20, 0, 1, 0, 6, 1, 2, 10, 3};
    for (uint32_t i = 0; i < sizeof script; ++i) {
        w8(kScript + i, script[i]);
        w8(ai::kLessonIdleScript + i, script[i]);
    }
    w16(kSet, 1);
    w32(kSet + 4, kScript);
    for (uint32_t c = 0; c < 64; ++c) w32(kCategories + 4 * c, kSet);
    for (uint32_t h = 0; h < 16; ++h) w32(ai::kCpuAiScriptSets + 4 * h, kCategories);
}

// The resident data the fight reads: the scene set-up table, every scene's set-up one of
// the game's arena set-ups; what the 2D layer draws beside its packed images: the clock's
// digits (one raw image in the resident code range, which no routine reads) and the two raw
// images of the resident data, 8 x 8 texels each.
void plant_fight_resident_data(uint8_t* rd) {
    namespace dr = bmk::translated::drawing_ram;
    namespace mb = bmk::translated::mode_buffers_ram;
    constexpr uint32_t kSetups[] = {0x8001388Cu, 0x80013D28u, 0x80015D20u, 0x800162A8u, 0x80016C30u, 0x800173C8u,
                                    0x800180DCu, 0x80018468u, 0x80018B30u, 0x80018F70u, 0x8001942Cu, 0x8001976Cu};
    for (uint32_t scene = 0; scene < 13; ++scene) {
        dedara::sw(rd, static_cast<int32_t>(bmk::translated::mainloop::kSceneSetupTable + 4 * scene),
                   kSetups[scene % 12]);
    }
    constexpr uint32_t kDigitImage = 0x80030000u;
    for (uint32_t d = 0; d < 10; ++d) dedara::sw(rd, static_cast<int32_t>(dr::kDigitImageTable + 4 * d), kDigitImage);
    for (uint32_t image : {kDigitImage, mb::kRawImage6, mb::kRawImage7}) {
        dedara::sw(rd, static_cast<int32_t>(image), 8);
        dedara::sw(rd, static_cast<int32_t>(image + 4), 8);
        for (uint32_t i = 0; i < 64; ++i) dedara::sb(rd, static_cast<int32_t>(image + 8 + i), 0x40 + 2 * i);
    }
}

// The fight overlay's data, planted over its whole range (cleared first): every arena's
// start record (the two fighters apart on the floor), the fighters' tables of the planted
// fight's kit (their made-up data in the overlay's block), arena 6's bounds, the distance
// scales and the CPU opponent's tables.
void plant_fight_overlay_data(uint8_t* rd) {
    namespace gc = testkit::game_cartridge;
    namespace bf = testkit::busy_fight;
    const auto& fight = gc::code_segment(gc::kSegmentFight);
    for (uint32_t a = fight.ram_start; a < fight.ram_start + fight.size; a += 4) dedara::sw(rd, static_cast<int32_t>(a), 0);
    constexpr uint32_t kStartTable = 0x801BB0B4u, kStartRecord = 0x801D3000u;
    for (uint32_t arena = 0; arena < 13; ++arena) {
        dedara::sw(rd, static_cast<int32_t>(kStartTable + 4 * arena), kStartRecord);
    }
    dedara::sw(rd, static_cast<int32_t>(kStartRecord + 4), 2);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t r = kStartRecord + 8 + 20 * k;
        dedara::sb(rd, static_cast<int32_t>(r + 3), 1);
        dedara::sw(rd, static_cast<int32_t>(r + 4), k == 0 ? 0xFFFC0000u : 0x00040000u);
    }
    bf::Layout layout;
    layout.data = kFighterData;
    layout.idle_script_offset = 0x5000u;
    layout.state_scripts_offset = 0x6000u;
    if (layout.end() > kCpuScript) throw std::runtime_error("the fighters' made-up data runs into the CPU script");
    bf::plant_tables(rd, false, layout);
    for (uint32_t b : {bf::detail::kArenaBounds, bf::detail::kArenaBounds + 0x68u}) {
        dedara::sw(rd, static_cast<int32_t>(b), 0xFFF00000u);
        dedara::sw(rd, static_cast<int32_t>(b + 4), 0x00100000u);
    }
    dedara::swc1(rd, static_cast<int32_t>(bf::detail::kMinimumDistance), 1.0f);
    dedara::swc1(rd, static_cast<int32_t>(bf::detail::kDirectionScale), 256.0f);
    plant_cpu_opponent(rd);
}

}  // namespace

std::vector<uint8_t> whole_game_cartridge() {
    namespace gc = testkit::game_cartridge;
    static_assert(bmk::translated::frontend::kFeMusicByte == kFeMusicByte);
    // The console's RAM as the cartridge's blocks bring it: 0x80000000 + offset.
    std::vector<uint8_t> ram(dedara::kConsoleRamSize, 0);
    uint8_t* rd = ram.data();
    testkit::FrontEndData data(rd, testkit::FrontEndData::DataOnly{});
    // The VI modes: the main loop's first (record 0, 320 x 240 16-bit, what it shows before
    // the front end's first frame) and the front end's two (records 9 and 23, NTSC and its
    // PAL-M twin: 640 x 480 16-bit, each field's lines at scale 2). The front end finds the
    // main loop's mode applied. A line's texels at scale `scale`, a field's lines at twice it.
    const auto vi_mode = [rd](uint32_t index, uint32_t width, uint32_t scale) {
        const uint32_t origin = 2 * width;
        const uint32_t mode[20] = {0x02000000u, 0x311E, width,  0x03E52239, 0x20D,      0xC15,      0x0C150C15,
                                   0x006C02EC,  scale,  0,      origin,     2 * scale,  0x002501FF, 0x000E0204,
                                   2,           origin, 2 * scale, 0x002501FF, 0x000E0204, 2};
        for (uint32_t k = 0; k < 20; ++k) {
            dedara::sw(rd, static_cast<int32_t>(testkit::FrontEndData::vi_record(index) + 4 * k), mode[k]);
        }
    };
    vi_mode(0, 320, 0x200);
    for (uint32_t index : {9u, 23u}) vi_mode(index, 640, 0x400);
    dedara::sw(rd, static_cast<int32_t>(bmk::translated::frontend::kFeViModeApplied), 0);
    uint32_t next = kRecords;
    gc::plant_front_end_tables(rd, [&next, rd](uint32_t bytes) {
        const uint32_t at = next;
        next += (bytes + 7u) & ~7u;
        if (next > kRecordsEnd) throw std::runtime_error("the made-up records outgrew their range");
        for (uint32_t i = 0; i < bytes; ++i) dedara::sb(rd, static_cast<int32_t>(at + i), 0);
        return at;
    });
    gc::plant_selection_elements(data, rd);
    testkit::AudioCartridge::plant_resident_data(rd);
    dedara::sw(rd, static_cast<int32_t>(bmk::translated::sound_ram::kSoundPlayerPtr), kSoundPlayerRecord);

    plant_fight_resident_data(rd);
    gc::GameCartridge cart;
    // Each fighter's asset record: a packed raw image of 16 x 16 texels.
    for (uint32_t c = 0; c < gc::kFighters; ++c) {
        namespace br = bmk::translated::boot_ram;
        std::vector<uint8_t> image(8 + 256);
        image[3] = 16;
        image[7] = 16;
        for (uint32_t i = 0; i < 256; ++i) image[8 + i] = static_cast<uint8_t>(0x20 + c * 8 + i % 16);
        const uint32_t at = kAssetImageRom + 0x400 * c;
        const uint32_t record = br::kAssetRecord + br::kAssetRecordSize * c;
        dedara::sw(rd, static_cast<int32_t>(record + br::kAssetPackedStart), at);
        dedara::sw(rd, static_cast<int32_t>(record + br::kAssetPackedEnd),
                   at + static_cast<uint32_t>(testkit::zlib_compress(image).size()));
        cart.packed_blocks.emplace_back(at, std::move(image));
    }
    // The front end's block as planted; the fight overlay's range, which it covers, then
    // holds the fight's data.
    cart.code_from_ram(gc::kSegmentResident).code_bytes(gc::kSegmentFrontEnd, gc::ram_image(rd, gc::kSegmentFrontEnd));
    plant_fight_overlay_data(rd);
    cart.code_from_ram(gc::kSegmentFight);
    cart.boot_from_ram = true;
    cart.fight_images = true;
    return cart.build(rd);
}

uint64_t whole_game_cartridge_hash() {
    const std::vector<uint8_t> image = whole_game_cartridge();
    return XXH3_64bits(image.data(), image.size());
}

}  // namespace e2e
