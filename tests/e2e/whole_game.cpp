#include "whole_game.h"

#include <xxhash.h>

#include <stdexcept>

#include "dedara/rdram.h"
#include "testkit/audio_cartridge.h"
#include "testkit/front_end_data.h"
#include "testkit/game_cartridge.h"
#include "translated/audio/sound.h"
#include "translated/frontend/frontend_ram.h"

namespace e2e {

namespace {

// Made-up records the front end's tables point at: in the front-end overlay's code range,
// which no routine reads (and which the fight overlay covers only while the front end is away).
constexpr uint32_t kRecords = 0x801C0000u;
constexpr uint32_t kRecordsEnd = 0x801CE500u;
// The sound-effect player's record, in RAM the game leaves alone.
constexpr uint32_t kSoundPlayerRecord = 0x807F0400u;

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

    gc::GameCartridge cart;
    cart.code_from_ram(gc::kSegmentResident).code_from_ram(gc::kSegmentFrontEnd).code_empty(gc::kSegmentFight);
    cart.boot_from_ram = true;
    return cart.build(rd);
}

uint64_t whole_game_cartridge_hash() {
    const std::vector<uint8_t> image = whole_game_cartridge();
    return XXH3_64bits(image.data(), image.size());
}

}  // namespace e2e
