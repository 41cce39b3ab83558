#include "whole_game.h"

#include <xxhash.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dedara/rdram.h"
#include "testkit/anim_script.h"
#include "testkit/arith_coder.h"
#include "testkit/audio_cartridge.h"
#include "testkit/busy_fight.h"
#include "testkit/cartridge.h"
#include "testkit/front_end_data.h"
#include "testkit/game_cartridge.h"
#include "testkit/sprite_frames.h"
#include "translated/audio/sound.h"
#include "translated/ai/ai_ram.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/title.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/math/math_ram.h"

namespace e2e {

namespace {

// Made-up records the front end's tables point at: in the front-end overlay's code range
// after its tag word, which no routine reads (and which the fight overlay covers only while
// the front end is away).
constexpr uint32_t kRecords = 0x801B0000u;
constexpr uint32_t kRecordsEnd = 0x801CE500u;
// The sound-effect player's record, in RAM the game leaves alone.
constexpr uint32_t kSoundPlayerRecord = 0x807F0400u;
// The fighters' packed asset images in the cartridge, 0x400 apart.
constexpr uint32_t kAssetImageRom = 0xB40000u;
// The decoding trees of the fighters' coded sprite frames in the cartridge, 4 KB.
constexpr uint32_t kSpriteTreesRom = 0xB30000u;
// The fighters' sprite blocks in the cartridge, 0x1000 apart, and their palette records,
// 0x200 apart.
constexpr uint32_t kFighterSpritesRom = 0xB50000u, kFighterSpriteSpacing = 0x1000u;
constexpr uint32_t kFighterPalettesRom = 0xB60000u;
// The fighters' made-up data in the fight overlay's range, beyond the tables its routines
// read (and before the animation table at 0x801D1D90).
constexpr uint32_t kFighterData = 0x801C8000u;
// Arena 0's asset: inflated where the fight start's asset loads go (the front end's first
// frame buffer, free in a fight); its floor's list, expanded by its set-up, below the overlays
// at the address the set-up installs.
constexpr uint32_t kArenaAsset = 0x802D4000u;
constexpr uint32_t kArenaModelList = 0x801A3660u;
// Arena 0's panorama, which its set-up inflates from this cartridge offset.
constexpr uint32_t kArenaPanoramaRom = 0x54E7C0u, kArenaPanoramaRead = 0x3690u;
// The frame's viewport (320 x 240, depth 0 to 1023 in quarter units), in the resident code
// range after the clock's ten digit images (0x80030000 to 0x80030320).
constexpr uint32_t kViewport = 0x80030320u;
constexpr uint32_t kViewportHalves[3] = {640, 480, 511};

// The CPU opponent's tables and its one script for every fighter and category: twice walk
// towards the opponent for 12 frames and ask for the striking move (the fighters' command
// move), waiting 200 frames after the first strike and 250 after the second, then drop the
// script (the next frame starts it again). The two waits make the script's round some 480
// frames long, so that its record, read a few clock seconds apart, has always moved on. Commands: 1 timed
// buttons, 2 timed wait, 3 drop the script, each timed one stepped by the plain press step;
// 4 the move request, which runs again each frame until the fighter is ready for it. The
// move tables that replace the request's move by chance name the same move.
void plant_cpu_opponent(uint8_t* rd) {
    namespace ai = bmk::translated::ai_ram;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    constexpr uint32_t kTimedButtons = 0x801C1028u, kTimedWait = 0x801C1008u, kDropScript = 0x801C1AA4u;
    constexpr uint32_t kRequestMove = 0x801C118Cu, kMoveTables = 0x801C5025u;
    constexpr uint32_t kStepPress = 0x801C1F2Cu, kButtonPickTable = 0x801C1174u;
    constexpr uint32_t kScript = kCpuScript, kCategories = kCpuScript + 0x100u, kSet = kCpuScript + 0x200u;
    w32(ai::kCpuAiCommandTable + 4 * 1, kTimedButtons);
    w32(ai::kCpuAiCommandTable + 4 * 2, kTimedWait);
    w32(ai::kCpuAiCommandTable + 4 * 3, kDropScript);
    w32(ai::kCpuAiCommandTable + 4 * 4, kRequestMove);
    for (uint32_t i = 0; i < 3 * 12; ++i) w8(kMoveTables + i, testkit::busy_fight::kMoveState);
    w32(ai::kCpuAiResumeTable + 4 * 1, kStepPress);
    w32(ai::kCpuAiResumeTable + 4 * 2, kStepPress);
    for (uint32_t i = 0; i < 24; ++i) w8(kButtonPickTable + i, 0xFF);
    constexpr uint8_t kMove = testkit::busy_fight::kMoveState;
    const uint8_t script[kCpuScriptBytes] = {1, 1, 12, 0, 4, kMove, 2, 200, 1, 1, 12, 0, 4, kMove, 2, 250, 3};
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
// digits (ten raw images in the resident code range, which no routine reads) and the two raw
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
    const auto raw_image = [rd](uint32_t image, auto texel) {
        dedara::sw(rd, static_cast<int32_t>(image), 8);
        dedara::sw(rd, static_cast<int32_t>(image + 4), 8);
        for (uint32_t i = 0; i < 64; ++i) dedara::sb(rd, static_cast<int32_t>(image + 8 + i), texel(i));
    };
    // Each digit its own picture: diagonal stripes whose phase is the digit, so the clock's
    // face changes with its count.
    constexpr uint32_t kDigitImages = 0x80030000u, kDigitImageBytes = 0x50u;
    for (uint32_t d = 0; d < 10; ++d) {
        const uint32_t image = kDigitImages + kDigitImageBytes * d;
        dedara::sw(rd, static_cast<int32_t>(dr::kDigitImageTable + 4 * d), image);
        raw_image(image, [d](uint32_t i) { return (i / 8 + i % 8 + d) % 10 < 5 ? 0xFFu : 0x0Fu; });
    }
    for (uint32_t image : {mb::kRawImage6, mb::kRawImage7}) raw_image(image, [](uint32_t i) { return 0x40 + 2 * i; });
}

// The fighters' attack: the command move (forward, then A) strikes with its reach out in
// front of the fighter at shoulder height for a few frames. Every fighter's body is an
// outline about as wide as its figure and as tall. The strike's record takes the most damage
// a record holds, which the victim's reduced-damage zone brings down to more than half a bar
// (two strikes empty a bar, four end the round), and starts the victim's reaction 30; the
// strike counts as a hit of class 1, which the move-class table lets land on a body of class
// 0; the damage scale is whole
// for every count of a combo, no state class matches (the three lists are empty) and
// nothing guards. Reaction 30 is also that of a fighter left without health, and it starts
// with the knock-out check: a fighter emptied on its first health bar gets its second,
// emptied on its second it ends the round. The made-up records lie in the fighters' block
// where the planted fight's worst-case lists would.
void plant_fighter_attacks(uint8_t* rd, const testkit::busy_fight::Layout& layout) {
    namespace bf = testkit::busy_fight;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    constexpr uint32_t kAttackCommand = 0x801BCE7Cu;  // command 4
    constexpr uint32_t kBodyShapeTable = 0x801C4B90u, kHitPropertiesTable = 0x801C4A5Cu;
    constexpr uint32_t kDesignatedRecords = 0x801C59F3u, kStateClassTable = 0x801C4CC4u;
    constexpr uint32_t kComboScaleTable = 0x801C4EF6u, kTradeClassTable = 0x801C504Eu;
    constexpr uint32_t kZeroHealthReactions = 0x801C4FF6u;
    constexpr uint32_t kAttackClass = 1, kReaction = 30;
    const uint32_t body = layout.data + 0x3000u, records = body + 0x40u, class_strings = body + 0x100u;
    w32(bf::detail::kAnimCommandTable + 4 * 4, kAttackCommand);
    // The move's script: wind up, strike for 8 frames, recover.
    const uint32_t script = layout.state_scripts() + 0x40u * bf::kMoveState;
    testkit::AnimScript move(script);
    move.pair(3, 1);
    // Reach: from the attacker's middle to 120 units in front of it (where a close opponent's
    // body stands), 20 to 60 units up (heights count downwards).
    move.command(4, {8, 0, 0, static_cast<uint8_t>(-60), 120, static_cast<uint8_t>(-60), 120,
                     static_cast<uint8_t>(-20), 0, static_cast<uint8_t>(-20)});
    for (uint8_t f = 0; f < 4; ++f) move.pair(4, static_cast<uint8_t>(bf::kMoveState + f));
    move.command(20, {0, 0});
    if (move.bytes().size() > 0x40u) throw std::runtime_error("the attack's script outgrew its room");
    move.plant(rd);
    for (uint32_t table : {layout.anim_entries(), layout.type_entries()}) {
        w8(table + 8 * bf::kMoveState + 7, kAttackClass);
    }
    // The body: 30 units either side at the floor, narrowing to 16 at 100 units up. Its sides
    // slant: the crossing test meets edges as lines through their slopes, which an upright
    // edge has none of.
    const int8_t box[4][2] = {{-30, 0}, {30, 0}, {16, -100}, {-16, -100}};
    w8(body, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        w8(body + 1 + 2 * i, static_cast<uint8_t>(box[i][0]));
        w8(body + 2 + 2 * i, static_cast<uint8_t>(box[i][1]));
    }
    // The strike's record 0: its reaction for a standing victim, a combo's later hits and an
    // airborne victim; its damage in units of 256 health points (the most a record holds); 4
    // frames of hit pause.
    w8(records + 0, kReaction);
    w8(records + 1, 0xFFu);
    w8(records + 20, kReaction);
    w8(records + 21, kReaction);
    w8(records + 22, kReaction);
    w8(records + 23, 4);
    for (uint32_t h = 1; h <= 11; ++h) {
        w32(kBodyShapeTable + 4 * h, body);
        w32(kHitPropertiesTable + 4 * h, records);
        w8(kDesignatedRecords + h, 0);
        w32(kStateClassTable + 4 * h, class_strings);
        w8(kZeroHealthReactions + h, kReaction);
    }
    // The reaction: the knock-out check, then the victim staggers.
    constexpr uint32_t kKnockoutCheck = 0x801BD6A0u, kKnockoutCommand = 9;
    w32(bf::detail::kAnimCommandTable + 4 * kKnockoutCommand, kKnockoutCheck);
    testkit::AnimScript reaction(layout.state_scripts() + 0x40u * kReaction);
    // The reaction starts at the check, which a fighter left without health meets on the
    // frame its reaction starts (the reaction starts again on every such frame); while the
    // round's end is under way the check replays the pair before it.
    reaction.pair(1, kReaction);
    reaction.command(kKnockoutCommand);
    for (uint8_t f = 0; f < 4; ++f) reaction.pair(4, static_cast<uint8_t>(kReaction + f));
    reaction.command(20, {0, 0});
    reaction.plant(rd);
    for (uint32_t table : {layout.anim_entries(), layout.type_entries()}) {
        w32(table + 8 * kReaction, reaction.base() + 2);
    }
    for (uint32_t i = 0; i < 32; ++i) w16(kComboScaleTable + 2 * i, 0x100);
    w8(kTradeClassTable + 20 * kAttackClass + 0, 1);
}

// The fight overlay's data, planted over its whole range (cleared first): every arena's
// start record (the two fighters 128 units apart on the floor, within each other's reach),
// the fighters' tables of the planted fight's kit (their made-up data in the overlay's
// block) and their attack, arena 6's bounds, the distance scales, the round speeds and the
// CPU opponent's tables.
void plant_fight_overlay_data(uint8_t* rd) {
    namespace gc = testkit::game_cartridge;
    namespace bf = testkit::busy_fight;
    const auto& fight = gc::code_segment(gc::kSegmentFight);
    for (uint32_t a = fight.ram_start; a < fight.ram_start + fight.size; a += 4) dedara::sw(rd, static_cast<int32_t>(a), 0);
    // Arenas: those of the thirteen scenes and those their set-ups choose for a fight (the
    // set-ups give 6 to 18; scene D's 18, or 11 in scene 6).
    constexpr uint32_t kStartTable = 0x801BB0B4u, kStartRecord = 0x801D3000u, kArenas = 19;
    for (uint32_t arena = 0; arena < kArenas; ++arena) {
        dedara::sw(rd, static_cast<int32_t>(kStartTable + 4 * arena), kStartRecord);
    }
    dedara::sw(rd, static_cast<int32_t>(kStartRecord + 4), 2);
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t r = kStartRecord + 8 + 20 * k;
        dedara::sb(rd, static_cast<int32_t>(r + 3), 1);
        dedara::sw(rd, static_cast<int32_t>(r + 4), k == 0 ? 0xFFFFC000u : 0x00004000u);
    }
    bf::Layout layout;
    layout.data = kFighterData;
    layout.idle_script_offset = 0x5000u;
    layout.state_scripts_offset = 0x6000u;
    if (layout.end() > kCpuScript) throw std::runtime_error("the fighters' made-up data runs into the CPU script");
    bf::plant_tables(rd, false, layout);
    plant_fighter_attacks(rd, layout);
    // Every arena's bounds, across and in depth (arena 6 first, 8 bytes an arena; the depth
    // bounds 0x68 bytes on).
    constexpr uint32_t kFirstBoundedArena = 6;
    for (uint32_t arena = kFirstBoundedArena; arena < kArenas; ++arena) {
        const uint32_t x = bf::detail::kArenaBounds + 8 * (arena - kFirstBoundedArena);
        for (uint32_t b : {x, x + 0x68u}) {
            dedara::sw(rd, static_cast<int32_t>(b), 0xFFF00000u);
            dedara::sw(rd, static_cast<int32_t>(b + 4), 0x00100000u);
        }
    }
    dedara::swc1(rd, static_cast<int32_t>(bf::detail::kMinimumDistance), 1.0f);
    dedara::swc1(rd, static_cast<int32_t>(bf::detail::kDirectionScale), 256.0f);
    // The round speeds: every entry gives the fighters (and the projectiles) time scale and
    // animation speed 256, the natural pace; at 0 nothing a fighter does would move or end.
    constexpr uint32_t kRoundSpeedTable = 0x801BACECu, kRoundSpeedEntries = 5;
    for (uint32_t k = 0; k < 2 * kRoundSpeedEntries; ++k) {
        dedara::sw(rd, static_cast<int32_t>(kRoundSpeedTable + 4 * k), 0x01000100u);
    }
    plant_cpu_opponent(rd);
}

// The camera's data in the resident section: the sine and cosine constants, the far planes, the start pose of every
// scene, the follow camera's distance bound, eye heights, its degree and radian
// conversions and fallbacks, the scene limits' bounds and the table of their entries. The
// follow camera then stands in front of the two fighters, far enough to see both, at a
// height that looks slightly down at them.
void plant_fight_camera_data(uint8_t* rd) {
    const auto f32 = [rd](uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); };
    const auto f64 = [rd](uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); };
    constexpr double kPi = 3.141592653589793;
    // Sine and cosine: the odd series to the ninth power after reduction by pi (split in a
    // high part of 28 bits and the rest), what huge and NaN arguments give; the matrix
    // builders' degrees to radians.
    namespace mr = bmk::translated::math_ram;
    constexpr double kPiHigh = 3.1415926218032837;
    for (uint32_t block : {mr::kSinConstants, mr::kCosConstants}) {
        f64(block + mr::kTrigC1, -1.0 / 6.0);
        f64(block + mr::kTrigC2, 1.0 / 120.0);
        f64(block + mr::kTrigC3, -1.0 / 5040.0);
        f64(block + mr::kTrigC4, 1.0 / 362880.0);
        f64(block + mr::kTrigInvPi, 1.0 / kPi);
        f64(block + mr::kTrigPiHigh, kPiHigh);
        f64(block + mr::kTrigPiLow, kPi - kPiHigh);
        f32(block + mr::kTrigLargeResult, block == mr::kSinConstants ? 0.0f : 1.0f);
    }
    f32(mr::kTrigNanResult, 0.0f);
    f64(mr::kPerspectiveDegToRad, kPi / 180.0);
    f32(mr::kRotateDegToRad, static_cast<float>(kPi / 180.0));
    f32(mr::kRotateRpyDegToRad, static_cast<float>(kPi / 180.0));
    f32(0x80048680u, 60000.0f);  // the view set-up's far plane
    f32(0x80048C40u, 60000.0f);  // the camera set-up's
    for (uint32_t scene = 0; scene < 13; ++scene) {
        const uint32_t pose = bmk::translated::mainloop::kCameraPoseTable + 20 * scene;
        const float values[5] = {0.0f, 8000.0f, 23000.0f, 4.0f, 0.0f};
        for (uint32_t k = 0; k < 5; ++k) f32(pose + 4 * k, values[k]);
    }
    // Behaviours 3 and 4: pitch step limits and growths, the spin speed's increase.
    for (uint32_t a : {0x80048C44u, 0x80048C68u}) f32(a, 1.5f);
    for (uint32_t a : {0x80048C48u, 0x80048C50u, 0x80048C58u}) f32(a, 0.25f);
    f64(0x80048C70u, 0.25);
    // The follow camera.
    f32(0x80048C88u, 2.0e6f);  // upper bound of the follow distance
    f64(0x80048C90u, 1.0);     // direction length when the direction is 0
    for (uint32_t a : {0x80048C98u, 0x80048CA8u}) {  // radians to degrees
        f64(a, 180.0);
        f64(a + 8, kPi);
    }
    for (uint32_t a : {0x80048CB8u, 0x80048CD0u}) {  // degrees to radians, no offset
        f64(a, kPi);
        f64(a + 8, 180.0);
        f64(a + 16, 0.0);
    }
    f64(0x80048CE8u, 0.0);
    for (uint32_t a : {0x80048CF0u, 0x80048CF4u, 0x80048CF8u}) f32(a, 17920.0f);  // eye heights
    constexpr uint32_t kLimits[13] = {0x8002CB40u, 0x8002CB70u, 0x8002CBF4u, 0x8002CCB4u, 0x8002CD34u,
                                      0x8002CFD8u, 0x8002CDDCu, 0x8002CE54u, 0x8002CEBCu, 0x8002CFD8u,
                                      0x8002CFD8u, 0x8002CFA4u, 0x8002CF50u};
    for (uint32_t s = 0; s < 13; ++s) dedara::sw(rd, static_cast<int32_t>(0x80048CFCu + 4 * s), kLimits[s]);
    f32(0x80048D30u, 100000.0f);  // scene 0: the camera's z bound, beyond the follow distance
    // The common tail: the short-distance guard, radians to degrees, degrees to radians.
    f64(0x80048D58u, 1.0);
    f64(0x80048D60u, 1.0);
    f64(0x80048D68u, 180.0);
    f64(0x80048D70u, kPi);
    for (uint32_t a : {0x80048D88u, 0x80048D98u}) {
        f64(a, kPi);
        f64(a + 8, 180.0);
    }
}

// The scenes' constants in the resident data: the cloud scroll's degrees to radians; scene B's
// three moving models (parked far to the left, a passage from x -3000 to 5000, lit between
// -500 and 2000); scene D's effect rows and wind (degrees to radians, the spun angles kept
// below 360); scene F's placed models, its spin (wrapped at 360, slowing by 0.02 a frame) and
// its presentation flight; and the mover of scene F: both routes rise from y -2000 and travel
// to z 6000, turning towards the far end, their sound and the scene's sound level growing to
// full while they rise and fading as they climb past z 2000; no camera position refuses a
// route; it parks at x 0, z -5000.
void plant_scene_constants(uint8_t* rd) {
    const auto f32 = [rd](uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); };
    const auto f64 = [rd](uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); };
    constexpr double kPi = 3.141592653589793;
    f32(0x80048810u, static_cast<float>(kPi));
    // Scene B.
    f32(0x800486E8u, -6000.0f);
    f32(0x800486ECu, -6400.0f);
    f32(0x800486F0u, -3000.0f);
    f32(0x800486F4u, -3300.0f);
    f32(0x800486F8u, -3600.0f);
    f32(0x800486FCu, 2000.0f);
    f32(0x80048700u, -500.0f);
    f32(0x80048704u, 5000.0f);
    // Scene D.
    f32(0x80048710u, -144.0f);
    f32(0x80048714u, 620.0f);
    for (uint32_t a : {0x80048718u, 0x80048728u}) {
        f64(a, kPi);
        f64(a + 8, 180.0);
    }
    f32(0x80048738u, 360.0f);
    // Scene F.
    const std::pair<uint32_t, float> f_values[] = {
        {0x8004873Cu, 0.0f},    {0x80048740u, 0.0f},   {0x80048744u, -900.0f}, {0x80048748u, 140.0f},
        {0x8004874Cu, 140.0f},  {0x80048750u, 140.0f}, {0x80048754u, -300.0f}, {0x80048758u, 0.0f},
        {0x8004875Cu, -600.0f}, {0x80048760u, 45.0f},  {0x80048764u, -400.0f}, {0x80048768u, -200.0f},
        {0x8004876Cu, 0.0f},    {0x80048770u, 300.0f}, {0x80048774u, 400.0f},  {0x80048778u, 200.0f},
        {0x8004877Cu, -2000.0f}, {0x80048780u, 360.0f}, {0x80048790u, -3000.0f}, {0x80048794u, 360.0f},
        {0x80048798u, 1.5f}};
    for (const auto& [a, v] : f_values) f32(a, v);
    f64(0x80048788u, 0.02);
    // The mover: routes A (from 0x80048814) and B (from 0x80048840), each its end z, then
    // (route A only) its rise limit, the rising volume and level (factor, divisor), the turn
    // target and the fading volume and level (base, factor).
    f32(0x80048814u, 6000.0f);
    f32(0x80048818u, 800.0f);
    f32(0x80048840u, 6000.0f);
    for (uint32_t route : {0x8004881Cu, 0x80048844u}) {
        const float divisor = route == 0x8004881Cu ? 2800.0f : 3000.0f;
        for (uint32_t k = 0; k < 2; ++k) {
            f32(route + 8 * k, 32767.0f);
            f32(route + 8 * k + 4, divisor);
        }
        f32(route + 16, 0.5f);
        for (uint32_t k = 0; k < 2; ++k) {
            f32(route + 20 + 8 * k, 4800.0f);
            f32(route + 24 + 8 * k, 27000.0f);
        }
    }
    for (uint32_t a : {0x80048868u, 0x80048878u}) {
        f64(a, kPi);
        f64(a + 8, 180.0);
    }
    f32(0x80048888u, 100000.0f);
    f32(0x8004888Cu, -100000.0f);
    f32(0x80048890u, -3000.0f);
    f32(0x80048894u, -3000.0f);
    f32(0x80048898u, 0.0f);
    f32(0x8004889Cu, -5000.0f);
    for (uint32_t a : {0x800488A0u, 0x800488A8u, 0x800488B0u, 0x800488B8u}) f64(a, 0.01);
}

// The resident data's fixed display lists that the fight's frame calls: the list every
// frame starts with (the RDP and RSP state of a 320 x 240 frame, its viewport beside the
// clock's digits), the 2D passes' state lists (one-cycle rectangles, no perspective, no
// alpha compare), the gauge bars' tiles and the lists that only close (the marker model,
// the burst pieces).
void plant_fight_fixed_lists(uint8_t* rd) {
    const auto put = [rd](uint32_t at, std::initializer_list<std::pair<uint32_t, uint32_t>> commands) {
        for (const auto& [w0, w1] : commands) {
            dedara::sw(rd, static_cast<int32_t>(at), w0);
            dedara::sw(rd, static_cast<int32_t>(at + 4), w1);
            at += 8;
        }
    };
    for (uint32_t k = 0; k < 4; ++k) {
        dedara::sh(rd, static_cast<int32_t>(kViewport + 2 * k), k == 3 ? 0u : kViewportHalves[k]);
        dedara::sh(rd, static_cast<int32_t>(kViewport + 8 + 2 * k), k == 3 ? 0u : kViewportHalves[k]);
    }
    put(bmk::translated::mainloop::kFixedInitialDisplayList,
        {{0xE7000000u, 0}, {0xED000000u, 0x005003C0u}, {0xBA001402u, 0}, {0xBA001301u, 0}, {0xB9000002u, 0},
         {0xB900031Du, 0x0F0A4000u}, {0xFCFFFFFFu, 0xFFFE793Cu}, {0xB6000000u, 0xFFFFFFFFu},
         {0xB7000000u, 0x00000204u}, {0xBB000000u, 0}, {0x03800010u, kViewport}, {0xB8000000u, 0}});
    for (uint32_t list : {0x80045FE0u, 0x80047C40u, 0x80047D30u, 0x80047F00u, 0x80047F60u}) {
        put(list, {{0xE7000000u, 0}, {0xBA001402u, 0}, {0xBA001301u, 0}, {0xB9000002u, 0}, {0xB8000000u, 0}});
    }
    // The gauge: its loads into tiles 0, 4 (two colour images of 16-bit texels) and 1 (the
    // alpha map); its rectangles from tiles 2 and 5, 60 x 11 texels.
    put(0x80047CB0u, {{0xE7000000u, 0},
                      {0xBA001402u, 0},
                      {0xBA001301u, 0},
                      {0xB9000002u, 0},
                      {0xFC121824u, 0xFF33FFFFu},
                      {0xB900031Du, 0x00504240u},
                      {0xF5100000u, 0x00000000u},
                      {0xF5100100u, 0x04000000u},
                      {0xF5900180u, 0x01000000u},
                      {0xF5101E00u, 0x02000000u},
                      {0xF5101F00u, 0x05000000u},
                      {0xF2000000u, 0x020EC028u},
                      {0xF2000000u, 0x050EC028u},
                      {0xB8000000u, 0}});
    for (uint32_t list : {0x80046010u, 0x80047FE0u}) put(list, {{0xB8000000u, 0}});
}

// Arena 0's scene data, the asset its fight start inflates where its set-up finds it: the
// floor's packed model (its list and vertices) at the head, the coded blocks of its 54
// pictures after it, and at the set-up's fixed address the blocks' three tables
// (destinations, sources, descriptors), the floor's matrix beside them. The set-up expands
// the floor below the overlays (the resident tables name it model 0 of its sixteen) and
// unpacks the pictures after the tables, where the fight leaves the RAM alone (the head of
// the asset is the panorama's staging once the set-up has read it).
constexpr uint32_t kArenaFloorItems = kArenaAsset, kArenaFloorVertices = kArenaAsset + 0x400u;
constexpr uint32_t kArenaCodedBlocks = kArenaAsset + 0x800u;
constexpr uint32_t kArenaBlockDestinations = 0x802F02A0u, kArenaBlockSources = 0x802F0378u;
constexpr uint32_t kArenaBlockDescriptors = 0x802F0450u;
constexpr uint32_t kArenaFloorMatrix = 0x802F0800u;
constexpr uint32_t kArenaPictureBytes = 2 * kArenaPictureTexels;
constexpr uint32_t kArenaFloorVertexBuffer = 0x801A3800u;
constexpr uint32_t kArenaFloorVertexCount = 8;
constexpr uint32_t kArenaAssetBytes = kArenaFloorMatrix + 0x40u - kArenaAsset;
// The resident tables of the set-up's sixteen packed models: list sources, item counts
// (halves), vertex sources, vertex counts (halves), vertex buffers, output lists.
constexpr uint32_t kModelListSources = 0x80045100u, kModelItemCounts = 0x80045140u;
constexpr uint32_t kModelVertexSources = 0x80045160u, kModelVertexCounts = 0x800451A0u;
constexpr uint32_t kModelVertexBuffers = 0x800451C0u, kModelOutputLists = 0x80045200u;
// The vertex the first packed vertex is coded against.
constexpr uint32_t kReferenceVertex = 0x80048170u;
// Blocks coded with the adaptive bit-stream code; the others with the halfword copy code.
constexpr bool arena_block_is_bitstream(uint32_t n) { return n == 1 || n == kArenaPictureCount - 1; }

}  // namespace

// Picture 0 is the floor's paving: grey-brown stones of 8 x 8 texels with dark joints, each
// stone a little lighter towards its middle; the others are checks of two colours of their
// own, 2 to 5 texels wide. 16-bit colour (5 bits a channel, the alpha bit set); the green's
// lowest bit stays clear, which the copy code's literals cannot give.
std::vector<uint16_t> arena_picture(uint32_t n) {
    const auto texel = [](uint32_t r, uint32_t g, uint32_t b) {
        return static_cast<uint16_t>((r & 31) << 11 | (g & 30) << 6 | (b & 31) << 1 | 1);
    };
    std::vector<uint16_t> out(kArenaPictureTexels);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint16_t v;
            if (n == 0) {
                const uint32_t sx = (x + (y / 8) * 4) % 8, sy = y % 8;
                const bool joint = sx == 0 || sy == 0;
                const uint32_t middle = (sx >= 2 && sx <= 5 && sy >= 2 && sy <= 5) ? 3 : 0;
                v = joint ? texel(6, 6, 5) : texel(18 + middle, 16 + middle, 12 + middle);
            } else {
                const uint32_t size = 2 + n % 4;
                const bool first = (x / size + y / size) % 2 == 0;
                v = first ? texel(n % 32, (3 * n) % 32, (7 * n) % 32) : texel(31 - n % 32, (5 * n + 9) % 32, 20);
            }
            out[16 * y + x] = v;
        }
    }
    return out;
}

namespace {

// A picture's values in the halfword copy code: a copy of one or two values from up to 64
// back where the values repeat, a literal otherwise; no copy runs past the end.
std::vector<uint8_t> halfword_block_code(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> out;
    const std::size_t n = values.size();
    for (std::size_t p = 0; p < n;) {
        uint32_t best = 0, best_count = 0;
        for (uint32_t d = 1; d <= 64 && d <= p; ++d) {
            if (values[p] != values[p - d]) continue;
            // The second value of a copy reads what the first wrote when d is 1.
            const uint32_t count = (p + 1 < n && values[p + 1] == (d == 1 ? values[p] : values[p + 1 - d])) ? 2 : 1;
            if (count > best_count) best = d, best_count = count;
            if (best_count == 2) break;
        }
        if (best_count > 0) {
            out.push_back(static_cast<uint8_t>((best_count == 2 ? 0x80 : 0) | (best - 1) << 1 | 1));
            p += best_count;
            continue;
        }
        const uint16_t v = values[p];
        if (v & 0x40) throw std::runtime_error("a literal of the copy code has no bit 6");
        // m: bits 15-9 (bit 0 clear: a literal); t: bits 8 and 7, then bits 5-0.
        out.push_back(static_cast<uint8_t>(v >> 8 & 0xFE));
        out.push_back(static_cast<uint8_t>((v >> 8 & 1) << 7 | (v >> 7 & 1) << 6 | (v & 0x3F)));
        p += 1;
    }
    return out;
}

// A packed model's display list: commands as they are (a literal item each), images from
// the texture table, vertex loads and triangles; closed by the end command and, for a model
// whose item count is fixed, filled up to it with triangle items that follow the end.
struct PackedList {
    std::vector<uint8_t> items;
    uint32_t count = 0;

    void command(uint32_t w0, uint32_t w1) {
        items.push_back(0x00);
        for (uint32_t w : {w0, w1}) {
            for (int s = 24; s >= 0; s -= 8) items.push_back(static_cast<uint8_t>(w >> s));
        }
        ++count;
    }
    void image(uint32_t table_word, uint32_t format) {
        items.insert(items.end(), {static_cast<uint8_t>(0x40 | table_word), static_cast<uint8_t>(format >> 16),
                                   static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format)});
        ++count;
    }
    // Vertices first .. first + n - 1 into the vertex buffer's slots from 0.
    void vertices(uint32_t first, uint32_t n) {
        items.insert(items.end(), {static_cast<uint8_t>(0xC0 | first >> 8), static_cast<uint8_t>(first),
                                   static_cast<uint8_t>((n - 1) << 4)});
        ++count;
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        items.insert(items.end(), {static_cast<uint8_t>(0x80 | a), static_cast<uint8_t>(b << 4 | c)});
        ++count;
    }
    void end(uint32_t total = 0) {
        command(0xB8000000u, 0);
        while (count < total) triangle(0, 0, 0);
        if (total != 0 && count != total) throw std::runtime_error("a packed model has more items than its row");
    }
};

// The start of an untextured model's list: no texture, the shade as the colour, the render
// mode of the arena's floor, and of the geometry modes only smooth shading (no culling).
PackedList shaded_model_list() {
    PackedList list;
    list.command(0xE7000000u, 0);
    list.command(0xBB000000u, 0);
    list.command(0xFCFFFFFFu, 0xFFFE793Cu);  // the shade
    list.command(0xB900031Du, 0x0F0A4000u);
    list.command(0xB6000000u, 0xFFFFFFFFu);
    list.command(0xB7000000u, 0x00000204u);
    return list;
}

struct ModelVertex {
    int16_t x, y, z;
    int16_t s, t;  // 10.5 bits
    uint32_t rgba;
};

// Packed vertices, every field given (x, y and z as 16-bit differences from the vertex
// before, the first from the reference vertex), then for a model whose vertex count is fixed
// copies of the last one up to it (a flag word of 0 each).
std::vector<uint8_t> packed_vertices(const uint8_t* rd, const std::vector<ModelVertex>& vertices, uint32_t total = 0) {
    std::vector<uint8_t> out;
    const auto half = [&out](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    uint16_t previous[3];
    for (uint32_t k = 0; k < 3; ++k) previous[k] = dedara::lhu(rd, static_cast<int32_t>(kReferenceVertex + 2 * k));
    for (const ModelVertex& v : vertices) {
        half(0x0FFF);
        const int16_t xyz[3] = {v.x, v.y, v.z};
        for (uint32_t k = 0; k < 3; ++k) {
            half(static_cast<uint16_t>(previous[k] - static_cast<uint16_t>(xyz[k])));
            previous[k] = static_cast<uint16_t>(xyz[k]);
        }
        half(static_cast<uint16_t>(v.s));
        half(static_cast<uint16_t>(v.t));
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v.rgba >> s));
    }
    for (std::size_t i = vertices.size(); i < total; ++i) half(0);
    return out;
}

// The floor as a packed model, drawn with picture 0 (the texture table's first word)
// repeating every 32 units across and along it.
PackedList arena_floor_items() {
    PackedList list;
    list.command(0xE7000000u, 0);
    list.command(0xBA001402u, 0);
    list.command(0xBA001301u, 0x00080000u);  // perspective-correct texels
    list.command(0xB900031Du, 0x0F0A4000u);
    list.command(0xFC127E24u, 0xFFFFF9FCu);  // picture x shade
    list.command(0xBB000001u, 0xFFFFFFFFu);
    list.command(0xB6000000u, 0xFFFFFFFFu);
    list.command(0xB7000000u, 0x00000204u);
    list.image(0, 0x100000);  // 16-bit colour, loaded as one block
    list.command(0xF5100000u, 0x07000000u);
    list.command(0xE6000000u, 0);
    list.command(0xF3000000u, 0x070FF200u);  // 256 texels, 4 words a row
    list.command(0xE7000000u, 0);
    list.command(0xF5100800u, 0x00010040u);  // 16 x 16, repeating
    list.command(0xF2000000u, 0x0003C03Cu);
    list.command(0x01060040u, kArenaFloorMatrix);
    list.vertices(0, kArenaFloorVertexCount);
    list.triangle(0, 1, 2);
    list.triangle(0, 2, 3);
    list.triangle(4, 5, 6);
    list.triangle(4, 6, 7);
    list.command(0xBD000000u, 0);
    list.command(0xBB000000u, 0);
    list.command(0xBA001301u, 0);
    list.command(0xE7000000u, 0);
    list.end();
    return list;
}

std::vector<uint8_t> arena_floor_vertices(const uint8_t* rd) {
    struct Corner {
        int16_t x, y, z;
        uint32_t rgba;
    };
    const Corner floor[kArenaFloorVertexCount] = {
        {-60, -20, -70, 0x30502AFF},   {60, -20, -70, 0x30502AFF},   {400, -20, -300, 0x5A8040FF},
        {-400, -20, -300, 0x5A8040FF}, {-400, -20, -300, 0x5A8040FF}, {400, -20, -300, 0x5A8040FF},
        {900, -20, -900, 0x90A878FF},  {-900, -20, -900, 0x90A878FF}};
    std::vector<ModelVertex> vertices;
    for (const Corner& c : floor) {
        vertices.push_back({c.x, c.y, c.z, static_cast<int16_t>(c.x * 16), static_cast<int16_t>(c.z * 16), c.rgba});
    }
    return packed_vertices(rd, vertices);
}

// Arena 0's asset and the resident tables that name its floor's packed model.
std::vector<uint8_t> arena_asset(uint8_t* rd) {
    std::vector<uint8_t> block(kArenaAssetBytes, 0);
    const auto put = [&block](uint32_t address, const std::vector<uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), block.begin() + (address - kArenaAsset));
    };
    const auto w16 = [&block](uint32_t address, uint32_t v) {
        block[address - kArenaAsset] = static_cast<uint8_t>(v >> 8);
        block[address - kArenaAsset + 1] = static_cast<uint8_t>(v);
    };
    const auto w32 = [&](uint32_t address, uint32_t v) {
        w16(address, v >> 16);
        w16(address + 2, v & 0xFFFF);
    };
    const PackedList floor = arena_floor_items();
    const std::vector<uint8_t>& items = floor.items;
    const uint32_t item_count = floor.count;
    const std::vector<uint8_t> vertices = arena_floor_vertices(rd);
    if (kArenaFloorItems + items.size() > kArenaFloorVertices || kArenaFloorVertices + vertices.size() > kArenaCodedBlocks ||
        kArenaModelList + 8 * item_count > kArenaFloorVertexBuffer) {
        throw std::runtime_error("the arena's floor outgrew its room");
    }
    put(kArenaFloorItems, items);
    put(kArenaFloorVertices, vertices);
    for (uint32_t i = 0; i < 4; ++i) w16(kArenaFloorMatrix + 2 * (5 * i), 1);  // identity: integer halves
    uint32_t source = kArenaCodedBlocks;
    for (uint32_t n = 0; n < kArenaPictureCount; ++n) {
        const std::vector<uint16_t> picture = arena_picture(n);
        std::vector<uint8_t> coded;
        uint32_t descriptor;
        if (arena_block_is_bitstream(n)) {
            std::vector<uint8_t> bytes;
            for (uint16_t v : picture) {
                bytes.push_back(static_cast<uint8_t>(v >> 8));
                bytes.push_back(static_cast<uint8_t>(v));
            }
            coded = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(bytes.size() >> 8), static_cast<uint8_t>(bytes.size())};
            const std::vector<uint8_t> stream = testkit::arith_encode(bytes);
            coded.insert(coded.end(), stream.begin(), stream.end());
            descriptor = 1u << 13 | static_cast<uint32_t>(bytes.size());
        } else {
            coded = halfword_block_code(picture);
            descriptor = static_cast<uint32_t>(picture.size());
        }
        if (source + coded.size() > kArenaBlockDestinations) throw std::runtime_error("the arena's blocks outgrew their room");
        put(source, coded);
        w32(kArenaBlockDestinations + 4 * n, kArenaPictures + kArenaPictureBytes * n);
        w32(kArenaBlockSources + 4 * n, source);
        w16(kArenaBlockDescriptors + 2 * n, descriptor);
        source += static_cast<uint32_t>(coded.size());
    }
    dedara::sw(rd, static_cast<int32_t>(kModelListSources), kArenaFloorItems);
    dedara::sh(rd, static_cast<int32_t>(kModelItemCounts), item_count);
    dedara::sw(rd, static_cast<int32_t>(kModelVertexSources), kArenaFloorVertices);
    dedara::sh(rd, static_cast<int32_t>(kModelVertexCounts), kArenaFloorVertexCount);
    dedara::sw(rd, static_cast<int32_t>(kModelVertexBuffers), kArenaFloorVertexBuffer);
    dedara::sw(rd, static_cast<int32_t>(kModelOutputLists), kArenaModelList);
    return block;
}

// The scenes of set-ups B to J (scene numbers 1 to 9, which the attract cycle's presentation
// and demo fight choose along with arena 0's), each as its set-up finds it: the resident
// tables of its packed models (list sources, item counts, vertex sources, vertex counts, vertex
// buffers, output lists) and their number, every display list its nodes, its model list word
// and its prop records name (the models' output lists), the draw-order tables it copies and
// the vertex lists its colour routines walk. Each model's list only ends; model 0 of a scene
// with vertex lists brings the vertices they name.
struct SceneModels {
    uint32_t tables[6];
    uint32_t count;
    std::vector<uint32_t> lists;
};
const SceneModels kSceneModels[9] = {
    {{0x80045254u, 0x80045288u, 0x800452A4u, 0x800452D8u, 0x800452F4u, 0x80045328u},
     13,
     {0x80199FD0u, 0x8019B920u, 0x8019BEA0u, 0x8019C7D0u, 0x8019CCD0u, 0x8019D780u, 0x8019EC70u, 0x8019F230u,
      0x801A0340u, 0x801A1450u, 0x801A2220u, 0x801A2A30u, 0x801A31D0u}},
    {{0x800453C8u, 0x80045400u, 0x8004541Cu, 0x80045454u, 0x80045470u, 0x800454A8u},
     14,
     {0x8018F5C0u, 0x8018F960u, 0x8018FD00u, 0x80193410u, 0x80194E30u, 0x80196200u, 0x80197620u, 0x80198A00u,
      0x80199360u, 0x80199DF0u, 0x8019A830u, 0x8019AA50u, 0x8019AC90u}},
    {{0x80045510u, 0x80045564u, 0x80045590u, 0x800455E4u, 0x80045610u, 0x80045664u},
     21,
     {0x801955C0u, 0x80196480u, 0x80196AF0u, 0x80196E00u, 0x80197A60u, 0x80197C80u, 0x80198470u, 0x8019B0B0u,
      0x8019B390u, 0x8019BA90u, 0x8019CA00u, 0x8019D230u, 0x8019DA60u, 0x8019E290u, 0x8019EAC0u, 0x8019EC10u,
      0x8019F200u, 0x801A2470u, 0x801A2840u, 0x801A2B50u}},
    {{0x800456B8u, 0x800456DCu, 0x800456F0u, 0x80045714u, 0x80045728u, 0x8004574Cu},
     9,
     {0x8018BDC0u, 0x80190C80u, 0x80190DC0u, 0x801940B0u, 0x801948E0u, 0x801952B0u, 0x801962A0u, 0x801966F0u}},
    {{0x80045770u, 0x800457A0u, 0x800457B8u, 0x800457E8u, 0x80045800u, 0x80045830u},
     12,
     {0x8019ECE0u, 0x801A2F70u, 0x801A33D0u, 0x801A6180u, 0x801A70F0u, 0x801A72C0u, 0x801A7840u, 0x801A79C0u,
      0x801A8730u, 0x801A8B90u, 0x801ABDA0u, 0x801AC6C0u}},
    {{0x80045860u, 0x80045890u, 0x800458A8u, 0x800458D8u, 0x800458F0u, 0x80045920u},
     12,
     {0x801933C0u, 0x801991B0u, 0x8019B650u, 0x8019BE10u, 0x8019D340u, 0x8019E040u, 0x8019E580u, 0x8019EF50u,
      0x8019FD60u, 0x8019FF90u, 0x801A0140u}},
    {{0x80045950u, 0x80045960u, 0x80045968u, 0x80045978u, 0x80045980u, 0x80045990u}, 4, {0x8019ADC0u, 0x801A4240u, 0x801A4550u}},
    {{0x800459A0u, 0x800459C4u, 0x800459D8u, 0x800459FCu, 0x80045A10u, 0x80045A34u},
     9,
     {0x801825C0u, 0x801870D0u, 0x80187220u, 0x80188C40u, 0x8018B540u, 0x8018B5A0u, 0x8018B600u, 0x8018B660u}},
    {{0x80045A58u, 0x80045A64u, 0x80045A6Cu, 0x80045A78u, 0x80045A80u, 0x80045A8Cu}, 3, {0x80184DC0u, 0x80187880u, 0x8018B8F0u}},
};
// Where model 0 of a scene puts its vertices: below every scene's lists.
constexpr uint32_t kSceneVertices = 0x80180000u;
// The vertex lists of scene B (86 vertices; its brightening takes the first 69) and of scene
// E (a set of 12, then one of 10).
constexpr uint32_t kSceneBVertexList = 0x80044DB8u, kSceneBVertexCount = 86;
constexpr uint32_t kSceneEVertexList = 0x80044F10u, kSceneEVertexCount = 22;

// The draw-order tables that scenes B, C and D copy (groups of node indices back to back;
// counts, nodes, late counts, late nodes), each filling the room that lies between its
// neighbours: every group of a first pass draws most of the scene's nodes, and scene D's every
// group at least the one its set-up hides.
void plant_draw_orders(uint8_t* rd) {
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto table = [&](uint32_t counts_at, uint32_t nodes_at, std::initializer_list<uint32_t> counts,
                           uint32_t nodes, uint32_t first) {
        uint32_t j = 0, g = 0;
        for (uint32_t c : counts) {
            w8(counts_at + g, c);
            for (uint32_t k = 0; k < c; ++k) w8(nodes_at + j++, first + (g + k) % nodes);
            ++g;
        }
    };
    // Scene B: nodes 0-9 in every group (group 6 the two first again, the draw hook counts 12
    // there), the moving models' nodes 10-12 in the late pass.
    table(0x8004535Cu, 0x80045364u, {10, 10, 10, 10, 10, 10, 12}, 10, 0);
    table(0x800453ACu, 0x800453B4u, {3, 3, 3, 3, 3, 3, 2}, 3, 10);
    // Scene C: nine of its ten nodes in each of four groups; in the late pass group 0's two
    // (which its draw hook counts while the camera moves in).
    table(0x800454E0u, 0x800454E4u, {9, 9, 9, 9}, 10, 0);
    table(0x80045508u, 0x8004550Cu, {2, 0, 0, 0}, 10, 4);
    // Scene D: its 23 nodes, the normal set and the low camera's.
    table(0x80044F7Cu, 0x80044F84u, {17, 17, 17, 17, 17, 17, 18}, 23, 0);
    table(0x80044FFCu, 0x80045004u, {5, 5, 5, 5, 5, 5, 5}, 23, 0);
    table(0x8004502Cu, 0x80045034u, {19, 19, 19, 19, 19, 19, 22}, 23, 0);
    table(0x800450BCu, 0x800450C4u, {1, 1, 1, 1, 1, 1, 1}, 23, 16);
}

// Scene s's asset (its models' packed streams at its head, where no block table of any scene
// lies) and its resident tables.
std::vector<uint8_t> scene_asset(uint8_t* rd, uint32_t s, std::size_t size) {
    const SceneModels& m = kSceneModels[s - 1];
    std::vector<uint8_t> block(size, 0);
    constexpr uint32_t kStreamsEnd = kArenaAsset + 0x8000u;
    uint32_t at = kArenaAsset;
    const auto put = [&](const std::vector<uint8_t>& bytes) {
        if (at + bytes.size() > kStreamsEnd) throw std::runtime_error("a scene's models outgrew their room");
        std::copy(bytes.begin(), bytes.end(), block.begin() + (at - kArenaAsset));
        const uint32_t start = at;
        at += (static_cast<uint32_t>(bytes.size()) + 3u) & ~3u;
        return start;
    };
    uint32_t vertex_count = 0;
    if (s == 1) vertex_count = kSceneBVertexCount;
    if (s == 4) vertex_count = kSceneEVertexCount;
    for (uint32_t i = 0; i < m.count; ++i) {
        PackedList list;
        list.end();
        const uint32_t items = put(list.items);
        std::vector<ModelVertex> vertices;
        for (uint32_t v = 0; i == 0 && v < vertex_count; ++v) {
            vertices.push_back({static_cast<int16_t>(10 * v), 0, static_cast<int16_t>(-5 * v), 0, 0, 0x608040FFu});
        }
        const uint32_t vertex_source = put(packed_vertices(rd, vertices));
        dedara::sw(rd, static_cast<int32_t>(m.tables[0] + 4 * i), items);
        dedara::sh(rd, static_cast<int32_t>(m.tables[1] + 2 * i), list.count);
        dedara::sw(rd, static_cast<int32_t>(m.tables[2] + 4 * i), vertex_source);
        dedara::sh(rd, static_cast<int32_t>(m.tables[3] + 2 * i), static_cast<uint32_t>(vertices.size()));
        dedara::sw(rd, static_cast<int32_t>(m.tables[4] + 4 * i), kSceneVertices);
        dedara::sw(rd, static_cast<int32_t>(m.tables[5] + 4 * i), m.lists[i < m.lists.size() ? i : 0]);
    }
    return block;
}

void plant_scene_vertex_lists(uint8_t* rd) {
    for (uint32_t k = 0; k < kSceneBVertexCount; ++k) {
        dedara::sw(rd, static_cast<int32_t>(kSceneBVertexList + 4 * k), kSceneVertices + 16 * k);
    }
    for (uint32_t k = 0; k < kSceneEVertexCount; ++k) {
        dedara::sw(rd, static_cast<int32_t>(kSceneEVertexList + 4 * k), kSceneVertices + 16 * k);
    }
}

// Every scene's asset goes where arena 0's does: the scenes of arena 0's set-up (0 and 12)
// bring its data, scenes 1 to 9 their models, the others as much empty data, so that every
// set-up, in a fight or behind a front-end screen, finds block tables that hold no block
// (theirs all lie in that range) rather than what the front end's frame buffer left there.
void plant_arena_assets(uint8_t* rd, testkit::game_cartridge::GameCartridge& cart) {
    const std::vector<uint8_t> arena = arena_asset(rd);
    for (uint32_t a = 0; a < testkit::game_cartridge::kAssets; ++a) {
        if (a % 12 == 0) {
            cart.assets[a] = arena;
        } else if (a <= 9) {
            cart.assets[a] = scene_asset(rd, a, arena.size());
        } else {
            cart.assets[a] = std::vector<uint8_t>(arena.size(), 0);
        }
        cart.asset_destinations[a] = kArenaAsset;
    }
    plant_draw_orders(rd);
    plant_scene_vertex_lists(rd);
}

// The panorama behind arena 0: 200 x 100 texels of 16-bit colour after the 8-byte header,
// a sky that darkens upward over a band of hills.
std::vector<uint8_t> arena_panorama() {
    constexpr uint32_t kWidth = 200, kHeight = 100;
    std::vector<uint8_t> image(8 + 2 * kWidth * kHeight, 0);
    image[3] = kWidth;
    image[7] = kHeight;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t hill = 70 - (x * 7 % 23) - (x % 50 < 25 ? x % 25 : 25 - x % 25) / 2;
            uint32_t r, g, b;
            if (y >= hill) {
                r = 6 + (y - hill) / 6, g = 12 + (x / 9 % 6), b = 5;
            } else {
                r = 8 + y / 6, g = 12 + y / 8, b = 31 - y / 12;
            }
            const uint32_t texel = (r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1 | 1;
            image[8 + 2 * (kWidth * y + x)] = static_cast<uint8_t>(texel >> 8);
            image[9 + 2 * (kWidth * y + x)] = static_cast<uint8_t>(texel);
        }
    }
    return image;
}

// The backdrop of the panorama scenes (B and F in a fight), which their set-ups inflate from
// two cartridge streams of fixed lengths: the panorama, 240 x 72 texels of 16-bit colour after
// the 8-byte header, a band of wooded hills under a pale haze; and the sky above it, 68 x 60
// texels, blue darkening upward with light streaks of cloud.
constexpr uint32_t kBackdropPanoramaRom = 0x1F4280u, kBackdropPanoramaRead = 0x2470u;
constexpr uint32_t kBackdropSkyRom = 0x1F66F0u, kBackdropSkyRead = 0x1080u;
std::vector<uint8_t> backdrop_image(uint32_t width, uint32_t height, bool sky) {
    std::vector<uint8_t> image(8 + 2 * width * height, 0);
    image[3] = static_cast<uint8_t>(width);
    image[7] = static_cast<uint8_t>(height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t r, g, b;
            if (sky) {
                const bool streak = (x + 3 * (y / 6)) % 23 < 7 && y % 12 < 3;
                r = streak ? 26 : 6 + y / 5, g = streak ? 27 : 12 + y / 6, b = 31 - (streak ? 0 : (59 - y) / 10);
            } else {
                const uint32_t ridge = 20 + (x * 5 % 17) + (x % 60 < 30 ? x % 30 : 30 - x % 30) / 2;
                if (y < ridge) {
                    r = 20, g = 24, b = 29;
                } else {
                    r = 4 + (y - ridge) / 8, g = 10 + (x / 5 + y / 7) % 6, b = 4;
                }
            }
            const uint32_t texel = (r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1 | 1;
            image[8 + 2 * (width * y + x)] = static_cast<uint8_t>(texel >> 8);
            image[9 + 2 * (width * y + x)] = static_cast<uint8_t>(texel);
        }
    }
    return image;
}

// The front end's 3D models where its model block gives them no shape: the selection's
// carousel characters, each a card with a figure, and the title's emblem, a five-pointed
// star. Each takes a row of the model table that no screen of the made-up front end draws
// otherwise (rows 0 and 1), the element slots of the carousel and the title name its
// display-list buffer, and what the models need beside them comes with the overlay's data:
// the two sides' viewports (the carousels centred in the left and right halves of the
// 640 x 480 frame), the title's scale and its reflection's swing.
constexpr uint32_t kCarouselModelRow = 0, kTitleModelRow = 1;
constexpr uint32_t kCarouselViewports[2] = {0x801F3530u, 0x801F3540u};
constexpr uint32_t kTitleScale = 0x80292858u, kTitleSwing = 0x80292860u;
constexpr int16_t kCardHalfWidth = 24, kCardHalfHeight = 32;

std::vector<uint8_t> plant_front_end_models(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    namespace gc = testkit::game_cartridge;
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    for (uint32_t side = 0; side < 2; ++side) {
        const uint32_t v = kCarouselViewports[side];
        const uint32_t halves[8] = {1280, 960, 0x1FF, 0, side == 0 ? 640u : 1920u, 960, 0x1FF, 0};
        for (uint32_t k = 0; k < 8; ++k) w16(v + 2 * k, halves[k]);
    }
    dedara::swc1(rd, static_cast<int32_t>(kTitleScale), 1.0f);
    dedara::sdc1(rd, static_cast<int32_t>(kTitleSwing), 3.141592653589793 / 90.0);

    std::vector<uint8_t> block = gc::model_block();
    const auto place = [&block](uint32_t row, const PackedList& list, const std::vector<uint8_t>& vertices) {
        const fe::FeModelRow& m = fe::kFeModelRows[row];
        const uint32_t vertices_end = fe::kFeModelRows[row + 1].commands_at;
        if (m.commands_at + list.items.size() > m.vertices_at || m.vertices_at + vertices.size() > vertices_end) {
            throw std::runtime_error("a front-end model outgrew its row");
        }
        std::copy(list.items.begin(), list.items.end(), block.begin() + m.commands_at);
        std::copy(vertices.begin(), vertices.end(), block.begin() + m.vertices_at);
    };
    // The card: a pale panel with a figure on it, the figure's head and body nearer the
    // viewer than the panel, standing on a square base (which shows from above: the opponent
    // row of a computer-controlled side places the same model flat), shaded, untextured (the
    // image the carousel names is not loaded: a texture for every character would crowd the
    // software device's texture slots in the fight that follows).
    {
        const fe::FeModelRow& m = fe::kFeModelRows[kCarouselModelRow];
        PackedList list = shaded_model_list();
        list.vertices(0, 15);
        list.triangle(0, 1, 2);  // the panel
        list.triangle(0, 2, 3);
        list.triangle(4, 5, 6);  // the base
        list.triangle(4, 6, 7);
        list.triangle(8, 9, 10);  // the body
        list.triangle(11, 12, 13);  // the head
        list.triangle(11, 13, 14);
        list.end(m.commands);
        constexpr int16_t w = kCardHalfWidth, h = kCardHalfHeight;
        constexpr uint32_t kPanelTop = 0xF0F4FFFFu, kPanelFoot = 0x8090C8FFu, kBase = 0x606878FFu;
        constexpr uint32_t kBody = 0x203C8CFFu, kBodyFoot = 0x101C48FFu, kHead = 0xF0C8A0FFu;
        place(kCarouselModelRow, list,
              packed_vertices(rd,
                              {{-w, -h, 0, 0, 0, kPanelFoot},
                               {w, -h, 0, 0, 0, kPanelFoot},
                               {w, h, 0, 0, 0, kPanelTop},
                               {-w, h, 0, 0, 0, kPanelTop},
                               {-w, -h, w, 0, 0, kBase},
                               {w, -h, w, 0, 0, kBase},
                               {w, -h, -w, 0, 0, kBase},
                               {-w, -h, -w, 0, 0, kBase},
                               {-16, -26, 2, 0, 0, kBodyFoot},
                               {16, -26, 2, 0, 0, kBodyFoot},
                               {0, 10, 2, 0, 0, kBody},
                               {0, 4, 3, 0, 0, kHead},
                               {9, 14, 3, 0, 0, kHead},
                               {0, 24, 3, 0, 0, kHead},
                               {-9, 14, 3, 0, 0, kHead}},
                              m.vertices));
    }
    // The emblem: ten triangles from the middle to the star's outline, white in the middle,
    // pale blue at the inner corners and deep blue at the points, above the middle of the
    // frame where the title places it.
    {
        const fe::FeModelRow& m = fe::kFeModelRows[kTitleModelRow];
        PackedList list = shaded_model_list();
        list.vertices(0, 11);
        for (uint32_t k = 0; k < 10; ++k) list.triangle(0, 1 + k, 1 + (k + 1) % 10);
        list.end(m.commands);
        constexpr int16_t kRaise = 150;
        std::vector<ModelVertex> star = {{0, kRaise, 0, 0, 0, 0xFFFFFFFFu}};
        for (uint32_t k = 0; k < 10; ++k) {
            const double a = 3.141592653589793 * (0.5 + 0.2 * k);
            const double r = k % 2 == 0 ? 90.0 : 38.0;
            star.push_back({static_cast<int16_t>(std::lround(r * std::cos(a))),
                            static_cast<int16_t>(kRaise + std::lround(r * std::sin(a))), 0, 0, 0,
                            k % 2 == 0 ? 0x2040C0FFu : 0xA0D0FFFFu});
        }
        place(kTitleModelRow, list, packed_vertices(rd, star, m.vertices));
    }
    // The element slots name the models' display lists.
    for (uint32_t i = 0; i < fe::kUiElementSlotCount; ++i) {
        const uint32_t slot = testkit::FrontEndData::slot_address(i);
        const uint32_t routine = dedara::lw(rd, static_cast<int32_t>(slot + fe::kSlotRoutine));
        uint32_t row = ~0u;
        if (routine == gc::kCarouselItemP1 || routine == gc::kCarouselItemP2) row = kCarouselModelRow;
        if (routine == fe::kFeReflectTitleElement) row = kTitleModelRow;
        if (row != ~0u) w32(slot + fe::kSlotDisplayList, fe::kFeModelRows[row].list_buffer);
    }
    return block;
}

// The text glyphs' letter shapes: '!' to 'Z' on a grid of 5 x 7 cells (a row's bits, the
// leftmost cell the highest of five), each glyph's lit cells drawn as rectangles (a row's
// runs, joined with the same runs of the rows below) between the corners of one grid of
// 6 x 8 vertices that all glyphs share, in the glyph block's box (35 x 42 units about the
// origin) and colour. A rectangle loads its top and bottom rows of corners into vertex slots
// 0-5 and 6-11 and draws two triangles between them. The results screen's name glyphs keep
// the block they took.
constexpr uint8_t kFont[58][7] = {
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}, {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00},  // ! "
    {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}, {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04},  // # $
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}, {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D},  // % &
    {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // ' (
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}, {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00},  // ) *
    {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08},  // + ,
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // - .
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}, {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // / 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 1 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 3 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}, {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 5 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}, {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 7 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},  // 9 :
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}, {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // ; <
    {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}, {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // = >
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}, {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E},  // ? @
    {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // A B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},  // C D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // E F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // G H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // I J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // K L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // M N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // O P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // Q R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // S T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // U V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // W X
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Y Z
};

void plant_letter_shapes(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    const uint32_t grid = take(16 * 48);
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 6; ++c) {
            const uint32_t v = grid + 16 * (6 * r + c);
            dedara::sh(rd, static_cast<int32_t>(v), static_cast<uint16_t>(-18 + 7 * static_cast<int32_t>(c)));
            dedara::sh(rd, static_cast<int32_t>(v + 2), static_cast<uint16_t>(21 - 6 * static_cast<int32_t>(r)));
            w32(v + 12, 0xFFFFFFFFu);
        }
    }
    for (uint32_t g = 0; g < 58; ++g) {
        struct Rectangle {
            uint32_t c0, c1, r0, r1;  // cells c0 to c1 of rows r0 to r1
        };
        std::vector<Rectangle> rectangles;
        for (uint32_t r = 0; r < 7; ++r) {
            for (uint32_t c = 0; c < 5;) {
                if (!(kFont[g][r] >> (4 - c) & 1)) {
                    ++c;
                    continue;
                }
                uint32_t e = c;
                while (e + 1 < 5 && (kFont[g][r] >> (3 - e) & 1)) ++e;
                bool joined = false;
                for (Rectangle& q : rectangles) {
                    if (q.r1 + 1 == r && q.c0 == c && q.c1 == e) q.r1 = r, joined = true;
                }
                if (!joined) rectangles.push_back({c, e, r, r});
                c = e + 1;
            }
        }
        std::vector<uint32_t> list = {0xBB000000u, 0};  // no texture
        for (const Rectangle& q : rectangles) {
            const auto tri = [](uint32_t a, uint32_t b, uint32_t c) { return (a * 10) << 16 | (b * 10) << 8 | c * 10; };
            list.insert(list.end(), {0x04500060u, grid + 96 * q.r0, 0x04560060u, grid + 96 * (q.r1 + 1)});
            list.insert(list.end(), {0xBF000000u, tri(6 + q.c0, 7 + q.c1, 1 + q.c1), 0xBF000000u, tri(6 + q.c0, 1 + q.c1, q.c0)});
        }
        list.insert(list.end(), {0xB8000000u, 0});
        const uint32_t at = take(4 * static_cast<uint32_t>(list.size()));
        for (uint32_t k = 0; k < list.size(); ++k) w32(at + 4 * k, list[k]);
        w32(bmk::translated::frontend::kTextGlyphTable + 8 * (g + 1), at);
    }
}

// The fighters' small sprites, which the attract cycle's row of three fighters loads from the
// cartridge's range of the front end's sprite records (0x49FC0-0x566C0, inside the boot range,
// whose RAM copy the resident block's covers at the start): one record for each fighter, its
// one frame a figure of 16 x 20 texels; the decoding trees of the coded frames at
// kSpriteTreesRom, named by each fighter's asset record. The sets' special lists start with
// a number no record has (see plant_fighter_sprites), so every record is taken as a coded
// frame.
void plant_front_end_sprites(uint8_t* rd, testkit::game_cartridge::GameCartridge& cart) {
    namespace gc = testkit::game_cartridge;
    namespace br = bmk::translated::boot_ram;
    constexpr uint32_t kRecordsRom = 0x49FC0u;
    constexpr uint32_t kRecordsRomEnd = 0x4AD00u;  // the resident block's RAM ends at 0x8004A100
    constexpr uint16_t kWidth = 16, kHeight = 20;
    const testkit::SpriteTrees trees = testkit::sprite_trees();
    std::vector<uint8_t> tree_block = trees.pixel_trees;
    tree_block.insert(tree_block.end(), trees.code_tree.begin(), trees.code_tree.end());
    cart.raw_blocks.emplace_back(kSpriteTreesRom, tree_block);
    std::vector<uint8_t> records;
    const auto le = [&records](std::size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) records[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    for (uint32_t f = 0; f < gc::kFighters; ++f) {
        dedara::sw(rd, static_cast<int32_t>(br::kAssetRecord + br::kAssetRecordSize * f + br::kAssetBlock4k),
                   kSpriteTreesRom);
        const auto half = [](uint32_t y) { return 3 + static_cast<int32_t>(y) / 4; };  // the figure widens downwards
        const auto level = [f](uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + (x / 4 + y / 4 + f) % 8); };
        std::vector<testkit::StreamRow> rows(kHeight);
        for (uint32_t y = 0; y < kHeight; ++y) {
            testkit::StreamRun run{8 - half(y), 0x11, {}};
            for (int32_t x = 8 - half(y); x < 8 + half(y); ++x) run.pixels.push_back(level(x, y));
            rows[y].push_back(run);
        }
        const std::vector<uint8_t> frame = testkit::stream_frame_encode(trees, 0, 0, kWidth, rows);
        // The record: its number, one frame, its length (also the frames' limit), the frame's
        // offset, the frame.
        const std::size_t at = records.size();
        const uint32_t length = (12 + static_cast<uint32_t>(frame.size()) + 7) & ~7u;
        records.resize(at + length, 0);
        le(at, f, 2);
        le(at + 2, 1, 2);
        le(at + 4, length, 4);
        le(at + 8, 12, 4);
        std::copy(frame.begin(), frame.end(), records.begin() + static_cast<std::ptrdiff_t>(at + 12));
    }
    if (kRecordsRom + records.size() > kRecordsRomEnd) {
        throw std::runtime_error("the sprite records outgrew their range: " + std::to_string(records.size()) + " bytes");
    }
    cart.raw_blocks.emplace_back(kRecordsRom, std::move(records));
}

// The front end's two background elements, which the pages, the records, the results and
// the presentations' later phases draw first, 330 units in front of the eye (where the view
// reaches about 100 units up and 130 across from the middle): a backdrop of deep red and
// violet over the whole picture (model 3) and a paler band across it (model 2), both shaded
// and untextured, in the model block beside the title's and the cards' models.
void plant_background_models(const uint8_t* rd, std::vector<uint8_t>& block) {
    namespace fe = bmk::translated::frontend;
    const auto place = [&](uint32_t row, const std::vector<ModelVertex>& quad) {
        const fe::FeModelRow& m = fe::kFeModelRows[row];
        PackedList list = shaded_model_list();
        list.vertices(0, 4);
        list.triangle(0, 1, 2);
        list.triangle(0, 2, 3);
        list.end(m.commands);
        const std::vector<uint8_t> vertices = packed_vertices(rd, quad, m.vertices);
        if (m.commands_at + list.items.size() > m.vertices_at ||
            m.vertices_at + vertices.size() > fe::kFeModelRows[row + 1].commands_at) {
            throw std::runtime_error("a background model outgrew its row");
        }
        std::copy(list.items.begin(), list.items.end(), block.begin() + m.commands_at);
        std::copy(vertices.begin(), vertices.end(), block.begin() + m.vertices_at);
    };
    place(3, {{-260, -160, 0, 0, 0, 0x300818FFu},
              {140, -160, 0, 0, 0, 0x501030FFu},
              {140, 160, 0, 0, 0, 0x601848FFu},
              {-260, 160, 0, 0, 0, 0x380C20FFu}});
    place(2, {{-180, -20, -1, 0, 0, 0x6A2A5AFFu},
              {220, 40, -1, 0, 0, 0x4A2A7AFFu},
              {220, 70, -1, 0, 0, 0x5A3A8AFFu},
              {-180, 10, -1, 0, 0, 0x7A3A6AFFu}});
}

// The static list the title's element calls before it draws the title image: a sync and the
// end (the element sets the image's modes itself). Without it the call walked the overlay's
// data that follows as commands, and the game-type list's wheel position, a little further
// on, read as a colour image at the end of RAM.
void plant_title_image_list(uint8_t* rd) {
    constexpr uint32_t kTitleImageList = 0x801D2F50u;
    dedara::sw(rd, static_cast<int32_t>(kTitleImageList + 0), 0xE7000000u);
    dedara::sw(rd, static_cast<int32_t>(kTitleImageList + 4), 0);
    dedara::sw(rd, static_cast<int32_t>(kTitleImageList + 8), 0xB8000000u);
    dedara::sw(rd, static_cast<int32_t>(kTitleImageList + 12), 0);
}

// The title's rising particles: the list that sets their drawing up (untextured, each
// triangle in its vertices' white with the life in their alpha, blended over the picture),
// the share of the ring the first emission finds (its own half-length: 40 particles) and
// the angle scale in radians a degree. Without the list, the particles' call walked the
// overlay's data that follows it as commands.
void plant_particle_effect_data(uint8_t* rd) {
    constexpr uint32_t kSetupList = 0x80291778u, kFirstShare = 0x80293710u, kAngleScale = 0x80293718u;
    constexpr uint32_t kShareAfterDraw = 0x80293720u;
    const uint32_t list[] = {0xE7000000u, 0,           0xBB000000u, 0,            // no texture
                             0xFCFFFFFFu, 0xFFFE793Cu, 0xB900031Du, 0x005041C8u,  // shade, blended
                             0xB6000000u, 0xFFFFFFFFu, 0xB7000000u, 0x00000204u,  // smooth shading
                             0xB8000000u, 0};
    for (uint32_t k = 0; k < sizeof list / sizeof list[0]; ++k) {
        dedara::sw(rd, static_cast<int32_t>(kSetupList + 4 * k), list[k]);
    }
    dedara::swc1(rd, static_cast<int32_t>(kFirstShare), 80.0f);
    dedara::sdc1(rd, static_cast<int32_t>(kAngleScale), 3.141592653589793 / 180.0);
    dedara::swc1(rd, static_cast<int32_t>(kShareAfterDraw), 0.0f);
}

// The list of game types under the title: the wheel element in a slot of its own, live while
// the attract cycle shows the list (state flag 0x10), its eight names and its constants.
// The names stand near the bottom of the picture, 2,100 units from the eye, where the
// 33-degree view reaches 620 units either side of the middle; the centred name is drawn at
// full size, the others at half.
void plant_game_type_list(testkit::FrontEndData& data, uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto text = [&](const std::string& t, uint32_t at = 0) {
        if (at == 0) at = take(static_cast<uint32_t>(t.size()) + 1);
        for (std::size_t i = 0; i <= t.size(); ++i) w8(at + static_cast<uint32_t>(i), i < t.size() ? t[i] : 0);
        return at;
    };
    constexpr uint32_t kListSlot = 28;  // after the selection's and the title's
    constexpr uint32_t kNames = 0x801D2F20u, kPosition = 0x801D2FA8u, kAppear = 0x801D2FACu;
    data.slot(kListSlot, fe::kFeGameTypeWheelElement, 0, 0x10);
    const char* const names[8] = {"ONE PLAYER", "TEAM BATTLE", "TEAM SURVIVAL", "LEAGUE",
                                  "PRACTICE",   "TIME TRIAL",  "EXHIBITION",    "OPTIONS"};
    for (uint32_t k = 0; k < 8; ++k) dedara::sw(rd, static_cast<int32_t>(kNames + 4 * k), text(names[k]));
    dedara::sw(rd, static_cast<int32_t>(kPosition), static_cast<uint32_t>(-10000));
    dedara::swc1(rd, static_cast<int32_t>(kAppear), 0.25f);
    text("NO CONTROLLER", 0x802927C8u);
    dedara::sdc1(rd, static_cast<int32_t>(0x80292870u), 0.05);  // the pulse's rate
    dedara::swc1(rd, static_cast<int32_t>(0x80292878u), -477.0f);  // the lone text's place
    dedara::swc1(rd, static_cast<int32_t>(0x8029287Cu), -1500.0f);
    dedara::swc1(rd, static_cast<int32_t>(0x80292880u), 0.25f);  // the appear factor's start and step
    dedara::sdc1(rd, static_cast<int32_t>(0x80292888u), 0.05);
    dedara::sdc1(rd, static_cast<int32_t>(0x80292890u), 0.75);  // sizes near the middle
    dedara::swc1(rd, static_cast<int32_t>(0x80292898u), 0.5f);
    dedara::swc1(rd, static_cast<int32_t>(0x8029289Cu), -1500.0f);
    dedara::sdc1(rd, static_cast<int32_t>(0x802928A0u), 0.625);
}

// The option pages' tables of the overlay's data and the texts, scales and lists they name:
// page 0 the options (the values of the settings block, whose value counts are the rows'
// kinds: rows 4, 5 and 7 actions, row 3 a tier header), page 1 the saves (load, save, reset
// everything, back), page 3 the six actions of the button set-ups and the way back, page 5
// the Controller Pak's notes (the list the save thread builds); pages 2 and 4 list nothing
// of their own (page 4 is its panel). Every record's label and value texts lie in the made-up
// records.
void plant_menu_pages_data(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    namespace mp = bmk::translated::menu_pages;
    namespace st = bmk::translated::settings;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    const auto text = [&](const std::string& t, uint32_t at = 0) {
        if (at == 0) at = take(static_cast<uint32_t>(t.size()) + 1);
        for (std::size_t i = 0; i <= t.size(); ++i) w8(at + static_cast<uint32_t>(i), i < t.size() ? t[i] : 0);
        return at;
    };
    // An item record: the label, then the texts of its values.
    const auto record = [&](const std::string& label, const std::vector<std::string>& values, uint32_t at = 0) {
        if (at == 0) at = take(4 + 4 * 8);
        w32(at, text(label));
        for (std::size_t v = 0; v < values.size(); ++v) w32(at + 4 + 4 * static_cast<uint32_t>(v), text(values[v]));
        return at;
    };
    constexpr uint32_t kItemCounts = 0x80292340u, kRowStarts = 0x80292600u, kValueX = 0x80292618u;
    constexpr uint32_t kTitles = 0x80292630u;
    const auto page = [&](uint32_t p, const std::string& title, const std::vector<uint32_t>& records, uint32_t kinds,
                          uint32_t values) {
        const uint32_t list = take(4 * 16);
        for (std::size_t r = 0; r < records.size(); ++r) w32(list + 4 * static_cast<uint32_t>(r), records[r]);
        w8(kItemCounts + p, static_cast<uint32_t>(records.size()));
        w32(mp::kPageItemLists + 4 * p, list);
        dedara::swc1(rd, static_cast<int32_t>(kRowStarts + 4 * p), 200.0f);
        dedara::swc1(rd, static_cast<int32_t>(kValueX + 4 * p), 150.0f);
        w32(kTitles + 4 * p, text(title));
        w32(st::kPageKindLists + 4 * p, kinds);
        w32(st::kPageValueLists + 4 * p, values);
    };
    // Page 0: the options.
    const std::vector<std::string> labels = {"LEVEL", "TIME", "ROUNDS", "EXTRA", "BUTTONS", "DEFAULTS", "MUSIC", "DATA"};
    const std::vector<std::vector<std::string>> values = {
        {"EASY", "NORMAL", "HARD", "EXPERT"}, {"30", "60", "90", "99", "NONE"}, {"1", "3", "5"}, {}, {}, {},
        {"STEREO", "MONO"}, {}};
    const uint32_t kinds[] = {4, 5, 3, 255, 0, 0, 2, 0};
    for (uint32_t i = 0; i < st::kSettingValueCount; ++i) w8(st::kSettingValueCounts + i, i < 8 ? kinds[i] : 0);
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < 8; ++r) rows.push_back(record(labels[r], values[r], r == 0 ? st::kOption0ItemRecord : 0));
    page(0, "OPTIONS", rows, st::kSettingValueCounts, st::kSettingValues);
    // Option 0's texts that the progress level swaps in.
    text("EXPERT", st::kOption0ValueText3);
    text("MASTER", st::kOption0LevelFiveText3);
    text("LEGEND", st::kOption0LevelFiveText4);
    // Page 1: load (its record chosen by the drawer), save, reset everything, back.
    constexpr uint32_t kLoadRowPlain = 0x8029234Cu, kLoadRowPakFull = 0x80292354u;
    record("LOAD", {}, kLoadRowPlain);
    record("PAK FULL", {}, kLoadRowPakFull);
    page(1, "DATA", {kLoadRowPlain, record("SAVE", {}), record("RESET ALL", {}), record("BACK", {})}, take(8), take(8));
    page(2, "EXTRA", {}, take(8), take(8));
    // Page 3: the six actions and the way back; the texts of the set-ups' eight buttons.
    rows.clear();
    for (const char* label : {"PUNCH", "KICK", "GUARD", "THROW", "SPECIAL", "TAUNT", "BACK"}) rows.push_back(record(label, {}));
    page(3, "BUTTONS", rows, take(8), take(8));
    const char* const buttons[8] = {"A", "B", "L", "R", "C UP", "C DOWN", "C LEFT", "C RIGHT"};
    for (uint32_t v = 0; v < 8; ++v) w32(mp::kSettingValueTexts + 4 * v, text(buttons[v]));
    page(4, "PLAYERS", {}, take(8), take(8));
    page(5, "PAK", {}, take(24), take(24));
    w32(mp::kPakPageItemList, mp::kStagingBuffer);
    // The headers' texts, the panels' and the dialog's.
    text("PRESS A", 0x802952FCu);
    text("    PAGES FREE", 0x80295310u);
    text("A THEN B DELETES", 0x80295334u);
    text("START LEAVES", 0x80295354u);
    text("NOTES", 0x80295368u);
    text("NOW", 0x80295388u);
    text("GONE", 0x80295398u);
    text("OFF", 0x80292310u);
    text("P1", 0x8029527Cu);
    text("P2", 0x80295280u);
    text("YES", 0x80295284u);
    text("NO", 0x80295288u);
    text("WIN 00 LOST 00", 0x8029528Cu);
    for (uint32_t a : {0x8029529Cu, 0x802952B0u, 0x802952C8u, 0x802952E0u, 0x802952F0u}) text("HELP", a);
    text("EMPTY", 0x8029562Cu);
    // Scales, places and rates.
    const std::pair<uint32_t, float> floats[] = {
        {0x80295458u, 0.8f},  {0x80295468u, -1000.0f}, {0x8029546Cu, -380.0f}, {0x80295470u, 0.6f},
        {0x80295474u, 0.6f},  {0x80295478u, -260.0f},  {0x8029547Cu, 0.6f},    {0x80295480u, -300.0f},
        {0x80295484u, 0.6f},  {0x80295490u, 0.8f},     {0x80295494u, 0.6f},    {0x80295430u, 0.8f},
        {0x80295434u, 0.7f},  {0x80295438u, -700.0f},  {0x80295450u, -500.0f}, {0x80295454u, 0.7f}};
    for (const auto& [a, f] : floats) dedara::swc1(rd, static_cast<int32_t>(a), f);
    const std::pair<uint32_t, double> doubles[] = {
        {0x80295460u, 0.05}, {0x80295488u, 0.2}, {0x80295428u, 0.05}, {0x80295440u, 0.05}, {0x80295448u, 0.03}};
    for (const auto& [a, d] : doubles) dedara::sdc1(rd, static_cast<int32_t>(a), d);
    // The dialog's list: a sync and the end.
    for (uint32_t list : {0x80292698u}) {
        w32(list + 0, 0xE7000000u);
        w32(list + 4, 0);
        w32(list + 8, 0xB8000000u);
        w32(list + 12, 0);
    }
}

// The team selection's headings over a side setting its team size: the player's own at the
// top of its panel (short enough that the two sides' do not meet in the middle), and the one
// over a computer's team that a player sizes (with its scale). Without them the phase showed
// only the team's boxes.
void plant_team_size_headings(uint8_t* rd) {
    const auto text = [rd](uint32_t at, uint32_t room, const std::string& t) {
        if (t.size() + 1 > room) throw std::runtime_error("a team heading outgrew its room");
        for (std::size_t i = 0; i <= t.size(); ++i) {
            dedara::sb(rd, static_cast<int32_t>(at + i), i < t.size() ? static_cast<uint8_t>(t[i]) : 0u);
        }
    };
    constexpr uint32_t kLeft = 0x802929A4u, kLeftCpu = 0x802929B0u, kRight = 0x802929D0u, kRightCpu = 0x802929DCu;
    constexpr uint32_t kLeftCpuScale = 0x80292A70u, kRightCpuScale = 0x80292A78u;
    text(kLeft, kLeftCpu - kLeft, "TEAM OF");
    text(kLeftCpu, 0x802929C8u - kLeftCpu, "RIVAL TEAM SIZE");
    text(kRight, kRightCpu - kRight, "TEAM OF");
    text(kRightCpu, 0x802929F4u - kRightCpu, "RIVAL TEAM SIZE");
    dedara::swc1(rd, static_cast<int32_t>(kLeftCpuScale), 0.8f);
    dedara::swc1(rd, static_cast<int32_t>(kRightCpuScale), 0.8f);
}

// The end of a run's presentations. The film of every scene: the scene phase, then the
// caption text (phases 1 and 4 for every player setting); a minute of the scene (START skips
// it), the first 240 frames seen along a path that sweeps across its arena from left to right, as far back and as high as the
// fight's follow camera stands, turning from 8 degrees right to 8 left, with two caption lines
// in a dimmed box at the bottom; the fighter, whose record 0 the film loads, stands at the
// arena's middle on frame 1 of its record (the event script that holds it there). The caption
// box's list sets the one-cycle rectangle in a half-clear black. The text roll: its lines and
// headings, two tunes taking turns every ten seconds, drawn while they are on their way up;
// the emblem the roll, the pages and the presentations turn at the side is the title's star.
void plant_presentation_data(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    const auto f32 = [rd](uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); };
    const auto text = [&](const std::string& t) {
        const uint32_t at = take(static_cast<uint32_t>(t.size()) + 1);
        for (std::size_t i = 0; i <= t.size(); ++i) w8(at + static_cast<uint32_t>(i), i < t.size() ? t[i] : 0);
        return at;
    };
    const auto lines = [&](const std::vector<std::string>& texts) {
        const uint32_t list = take(4 * static_cast<uint32_t>(texts.size() + 1));
        for (std::size_t i = 0; i < texts.size(); ++i) w32(list + 4 * static_cast<uint32_t>(i), text(texts[i]));
        return list;
    };
    constexpr uint32_t kScenes = 11, kSettings = 6;
    constexpr uint32_t kDurations = 0x80291E90u, kPictures = 0x80291F28u, kCaptionBoxList = 0x80291EC0u;
    constexpr uint32_t kAngleRate = 0x802947E8u, kHoldFrameOne = 0x801C7E3Cu;
    const uint32_t scene_captions = lines({"THE CHAMPION", "OF THE TOURNAMENT"});
    const uint32_t closing_text = lines({"EVERY CHALLENGER", "HAS FALLEN", "THE TITLE IS YOURS"});
    // A row of the path: a u^3 + b u^2 + c u + d, in scene units (the fight's world units over
    // arena 0's scale of 45), as the 3D pass takes the camera: from 20,000 world units left to
    // as far right, 17,920 up, from 98,000 back to 90,000. In world units the whole arena lay
    // beyond the far plane and the pass drew nothing.
    constexpr float kScale = 45.0f;
    const float path[3][4] = {{0.0f, 0.0f, 40000.0f / kScale, -20000.0f / kScale},
                              {0.0f, 0.0f, 0.0f, 17920.0f / kScale},
                              {0.0f, 0.0f, -8000.0f / kScale, 98000.0f / kScale}};
    // Turn, then pitch (down): start and end; the turn faces the arena's middle from either
    // end of the path.
    const float angles[4] = {8.0f, -8.0f, 8.0f, 8.0f};
    for (uint32_t s = 0; s < kScenes; ++s) {
        for (uint32_t k = 0; k < 12; ++k) f32(fe::kScenePathTable + 48 * s + 4 * k, path[k / 4][k % 4]);
        for (uint32_t k = 0; k < 4; ++k) f32(fe::kSceneAngleTable + 16 * s + 4 * k, angles[k]);
        for (uint32_t k = 0; k < 3; ++k) f32(fe::kSceneSpritePoints + 12 * s + 4 * k, 0.0f);
        f32(kDurations + 4 * s, 3600.0f);  // the path's 240 frames, then the fighter held in view
        w32(fe::kSceneEventHandlers + 4 * s, kHoldFrameOne);
        w8(fe::kSceneSpriteRecords + s, 0);
        w32(fe::kSceneCaptionTable + 4 * s, scene_captions);
        w32(fe::kPictureCaptionTable + 4 * s, scene_captions);
        w32(kPictures + 8 * s, 0);
        w32(kPictures + 8 * s + 4, 0);
    }
    for (uint32_t o = 0; o < kSettings; ++o) {
        w32(fe::kTextCaptionTable + 4 * o, closing_text);
        w8(fe::kPresentationPhaseTable + o, fe::kPresentationSceneBit | fe::kPresentationTextBit);
    }
    dedara::sdc1(rd, static_cast<int32_t>(kAngleRate), 3.141592653589793);
    // The attract cycle's presentation of a fighter: its camera eases onto the path's end
    // between frames 90 and 120 (a quarter turn of the cosine), its angles follow half a turn
    // over the path, its heading turns in degrees, the camera backs away by a tenth less each
    // frame while the screen leaves, and the picture slides in from 630 to its place at 350.
    // Without the ease the path time jumps from 90 to 120, the text page's clock is never set
    // and the screen leaves in the frame its picture is first placed.
    constexpr double kPi = 3.141592653589793;
    dedara::sdc1(rd, static_cast<int32_t>(fe::kFilmEaseRate), kPi / 180.0);
    dedara::sdc1(rd, static_cast<int32_t>(fe::kFilmEaseAngleFactor), kPi);
    dedara::sdc1(rd, static_cast<int32_t>(fe::kFilmOrbitAngleFactor), kPi / 180.0);
    dedara::sdc1(rd, static_cast<int32_t>(fe::kFilmOrbitShrink), 0.9);
    f32(fe::kFilmImageSlide, 630.0f);
    f32(fe::kCaptionScale, 0.6f);
    // The scene phase's 3D pass leaves the scene's projection loaded (a 33-degree view), in
    // which the bottom captions (y -460 and -500) stand in the caption box at this depth.
    f32(fe::kCaptionDepth, -1900.0f);
    const uint32_t box[] = {0xE7000000u, 0,           0xBA001402u, 0,            // one cycle
                            0xFCFFFFFFu, 0xFFFDF6FBu, 0xFA000000u, 0x000000A0u,  // primitive colour
                            0xB900031Du, 0x005041C8u, 0xB8000000u, 0};          // blended
    for (uint32_t k = 0; k < sizeof box / sizeof box[0]; ++k) w32(kCaptionBoxList + 4 * k, box[k]);
    // The roll.
    const std::vector<std::string> roll = {"hBRAWLMARK",  "cDIRECTED BY", "tA. DIRECTOR", "cFIGHTERS BY",
                                           "tB. DESIGNER", "cMUSIC BY",    "tC. COMPOSER", "cTESTED BY",
                                           "tD. TESTER",   "tE. TESTER",   "gTHE END"};
    for (std::size_t i = 0; i < roll.size(); ++i) w32(fe::kRollLines + 4 * static_cast<uint32_t>(i), text(roll[i]));
    w32(fe::kRollLines + 4 * static_cast<uint32_t>(roll.size()), 0);
    const uint8_t tunes[] = {17, 40, 0};
    for (uint32_t i = 0; i < sizeof tunes; ++i) {
        w8(fe::kRollTunes + i, tunes[i]);
        w16(fe::kRollTuneLengths + 2 * i, 600);
    }
    f32(fe::kRollShowAbove, -700.0f);
    f32(fe::kRollTitleScale, 0.8f);
    f32(fe::kRollHeadingScale, 0.9f);
    f32(fe::kRollWalkAbove, -700.0f);
    const uint32_t emblem[] = {0x06000000u, fe::kFeModelRows[kTitleModelRow].list_buffer, 0xB8000000u, 0};
    for (uint32_t k = 0; k < 4; ++k) w32(fe::kEmblemList + 4 * k, emblem[k]);
}

// What the results screen's name entry reads of the overlay's data: the scale of the
// character's name, the degrees-to-radians factor of its pulses, the cursor box's factors
// (a cell of 8 cursor steps is one letter of the grid across and one row of 50 units at the
// grid's 0.75 down), the letter grid's row template (a space before each letter), the two
// texts under the grid and the titles of the record categories; the name's glyph models,
// each a block like the text glyphs, their pen moves and the list that sets their colour
// up, and the cursor box's list. The titles take the pointer table's first six words.
void plant_results_data(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    const auto text = [&](uint32_t at, const char* t) {
        for (uint32_t i = 0;; ++i) {
            w8(at + i, static_cast<uint8_t>(t[i]));
            if (t[i] == 0) break;
        }
    };
    constexpr double kPi = 3.141592653589793;
    constexpr double kCellAcross = 88.0, kCellDown = 37.5;  // a grid cell in the cursor's units
    dedara::swc1(rd, static_cast<int32_t>(0x80292C20u), 1.0f);
    dedara::sdc1(rd, static_cast<int32_t>(0x80292C28u), kPi / 180.0);
    dedara::sdc1(rd, static_cast<int32_t>(0x80292C30u), kCellAcross / 64.0);
    dedara::sdc1(rd, static_cast<int32_t>(0x80292C38u), kCellDown / 64.0);
    text(0x80292BFCu, " A B C D E F");
    text(0x80292C0Cu, "DEL");
    text(0x80292C10u, "END");
    const char* const headings[6] = {"RANKING", "WINS", "PERFECT", "FASTEST", "BEST A", "BEST B"};
    for (uint32_t k = 0; k < 6; ++k) {
        const uint32_t at = take(16);
        text(at, headings[k]);
        w32(0x80282D40u + 4 * k, at);
    }
    // The glyph models take the text glyphs' block: the first glyph's list and width.
    const uint32_t block = dedara::lw(rd, static_cast<int32_t>(fe::kTextGlyphTable + 8 * ('A' - 32)));
    for (uint32_t g = 0; g < fe::kGlyphModelCount; ++g) {
        w32(fe::kGlyphModelTable + 8 * g, block);
        dedara::swc1(rd, static_cast<int32_t>(fe::kGlyphModelTable + 8 * g + 4), 4.0f);
    }
    for (uint32_t a : {fe::kGlyphFixedLead, fe::kGlyphFixedTrail}) dedara::sdc1(rd, static_cast<int32_t>(a), 20.0);
    for (uint32_t a : {fe::kGlyphFixedBlank, fe::kGlyphBlank, fe::kGlyphMeasureBlank}) {
        dedara::sdc1(rd, static_cast<int32_t>(a), 30.0);
    }
    const uint32_t setup[] = {0xE7000000u, 0,           0xFCFFFFFFu, 0xFFFE793Cu,  // shade colour
                              0xB6000000u, 0xFFFFFFFFu, 0xB7000000u, 0x00000204u,  // shading, z
                              0xB8000000u, 0};
    for (uint32_t k = 0; k < sizeof setup / sizeof setup[0]; ++k) w32(fe::kGlyphSetupList + 4 * k, setup[k]);
    // The cursor box: one cell of the grid, in the primitive colour its drawer sets, blended
    // by that colour's alpha.
    const uint32_t box = take(64);
    const int16_t corners[4][2] = {{-26, -19}, {26, -19}, {26, 19}, {-26, 19}};
    for (uint32_t v = 0; v < 4; ++v) {
        dedara::sh(rd, static_cast<int32_t>(box + 16 * v), static_cast<uint16_t>(corners[v][0]));
        dedara::sh(rd, static_cast<int32_t>(box + 16 * v + 2), static_cast<uint16_t>(corners[v][1]));
        w32(box + 16 * v + 12, 0xFFFFFFFFu);
    }
    const uint32_t tinted[] = {0xE7000000u, 0,           0xFCFFFFFFu, 0xFFFDF6FBu,  // primitive colour
                               0xB900031Du, 0x005041C8u, 0xB6000000u, 0xFFFFFFFFu,  // blended, flat
                               0x04300040u, box,         0xBF000000u, 0x00000A14u,  // the cell
                               0xBF000000u, 0x0000141Eu, 0xB8000000u, 0};
    for (uint32_t k = 0; k < sizeof tinted / sizeof tinted[0]; ++k) w32(fe::kTintedElementList + 4 * k, tinted[k]);
}

// The fighters' sprite sets, which the fight draws them from: for each fighter a sprite
// block of one record, its one frame a coded figure of 32 x 48 texels standing on its
// anchor, and ten palette records of 16 colours (a fighter's palette choice picks one,
// choice 9 the first). Each set's special list starts with 255, a number no record has: the
// record fills the first word of its cell, and every cell the block leaves empty gets the
// block in its first word, so every animation of the fighter draws this frame, decoded
// with the trees of the fighter's 4 KiB block and the fighter's palette.
void plant_fighter_sprites(uint8_t* rd, testkit::game_cartridge::GameCartridge& cart) {
    namespace gc = testkit::game_cartridge;
    namespace br = bmk::translated::boot_ram;
    constexpr uint16_t kWidth = 32, kHeight = 48;
    constexpr uint32_t kPaletteRecords = 10;
    static constexpr uint8_t kHues[8][3] = {{31, 6, 4},  {4, 14, 31}, {6, 28, 6},   {30, 26, 4},
                                            {26, 6, 30}, {4, 28, 28}, {31, 16, 4}, {28, 28, 28}};
    // The size factor's constant: a fighter at the follow camera's closest distance (98,000
    // world units, about 2,180 scene units in arena 0's scale of 45), where the camera stands
    // while the fighters are within reach of each other, is drawn at one and a half times its
    // size (0x1000 is the natural size).
    dedara::swc1(rd, static_cast<int32_t>(bmk::translated::camera_ram::kSizeConstant), 98000.0f * 6144.0f);
    const testkit::SpriteTrees trees = testkit::sprite_trees();
    for (uint32_t f = 0; f < gc::kFighters; ++f) {
        dedara::sb(rd, static_cast<int32_t>(br::kSpecialIdList + br::kSpecialIdListSize * f), 255);
        // A head over a body that widens downwards, one run a row; the levels shade it in
        // bands.
        std::vector<testkit::StreamRow> rows(kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            const int32_t half = y < 16 ? 7 - (y < 4 ? 4 - y : 0) - (y > 12 ? y - 12 : 0) : 5 + (y - 16) / 4;
            testkit::StreamRun run{16 - half, 0x11, {}};
            for (int32_t x = 16 - half; x < 16 + half; ++x) {
                run.pixels.push_back(static_cast<uint8_t>(1 + (y / 6 + x / 8 + f) % 14));
            }
            rows[static_cast<std::size_t>(y)].push_back(run);
        }
        const std::vector<uint8_t> frame = testkit::stream_frame_encode(trees, 16, 0, kWidth, rows);
        // The record: its number, one frame, its length (also the frames' limit), the frame's
        // offset, the frame.
        const uint32_t length = (12 + static_cast<uint32_t>(frame.size()) + 7) & ~7u;
        std::vector<uint8_t> block(length, 0);
        const auto le = [&block](std::size_t at, uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        le(0, 0, 2);
        le(2, 1, 2);
        le(4, length, 4);
        le(8, 12, 4);
        std::copy(frame.begin(), frame.end(), block.begin() + 12);
        if (block.size() > kFighterSpriteSpacing) throw std::runtime_error("a fighter's sprite block outgrew its room");
        const uint32_t at = kFighterSpritesRom + kFighterSpriteSpacing * f;
        // Palette record k: colour 0 clear, then a ramp from dark to bright of one hue.
        std::vector<uint8_t> palettes(32 * kPaletteRecords, 0);
        for (uint32_t k = 0; k < kPaletteRecords; ++k) {
            const uint8_t* h = kHues[(f + k) % 8];
            for (uint32_t i = 1; i < 16; ++i) {
                const auto c = [&](uint32_t v) { return v * (4 + i) / 19; };
                const uint32_t colour = c(h[0]) << 11 | c(h[1]) << 6 | c(h[2]) << 1 | 1;
                palettes[32 * k + 2 * i] = static_cast<uint8_t>(colour >> 8);
                palettes[32 * k + 2 * i + 1] = static_cast<uint8_t>(colour);
            }
        }
        const uint32_t palettes_at = kFighterPalettesRom + 0x200 * f;
        const uint32_t record = br::kAssetRecord + br::kAssetRecordSize * f;
        dedara::sw(rd, static_cast<int32_t>(record + br::kAssetSpriteStart), at);
        dedara::sw(rd, static_cast<int32_t>(record + br::kAssetSpriteEnd), at + static_cast<uint32_t>(block.size()));
        dedara::sw(rd, static_cast<int32_t>(record + br::kAssetPalettes), palettes_at);
        cart.raw_blocks.emplace_back(at, std::move(block));
        cart.raw_blocks.emplace_back(palettes_at, std::move(palettes));
    }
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
    const auto take = [&next, rd](uint32_t bytes) {
        const uint32_t at = next;
        next += (bytes + 7u) & ~7u;
        if (next > kRecordsEnd) throw std::runtime_error("the made-up records outgrew their range");
        for (uint32_t i = 0; i < bytes; ++i) dedara::sb(rd, static_cast<int32_t>(at + i), 0);
        return at;
    };
    gc::plant_front_end_tables(rd, take);
    plant_results_data(rd, take);
    plant_menu_pages_data(rd, take);
    plant_presentation_data(rd, take);
    plant_team_size_headings(rd);
    gc::plant_selection_elements(data, rd);
    plant_game_type_list(data, rd, take);
    plant_particle_effect_data(rd);
    plant_title_image_list(rd);
    std::vector<uint8_t> front_end_models = plant_front_end_models(rd, take);
    plant_background_models(rd, front_end_models);
    plant_letter_shapes(rd, take);
    testkit::AudioCartridge::plant_resident_data(rd);
    dedara::sw(rd, static_cast<int32_t>(bmk::translated::sound_ram::kSoundPlayerPtr), kSoundPlayerRecord);

    plant_fight_resident_data(rd);
    plant_fight_fixed_lists(rd);
    plant_fight_camera_data(rd);
    plant_scene_constants(rd);
    gc::GameCartridge cart;
    cart.front_end_models = std::move(front_end_models);
    plant_arena_assets(rd, cart);
    // The set-up reads the panorama's stream in one transfer of a fixed length.
    if (testkit::zlib_compress(arena_panorama()).size() > kArenaPanoramaRead) {
        throw std::runtime_error("the arena's panorama outgrew its read");
    }
    cart.packed_blocks.emplace_back(kArenaPanoramaRom, arena_panorama());
    for (const auto& [rom, read, image] :
         {std::tuple{kBackdropPanoramaRom, kBackdropPanoramaRead, backdrop_image(240, 72, false)},
          std::tuple{kBackdropSkyRom, kBackdropSkyRead, backdrop_image(68, 60, true)}}) {
        if (testkit::zlib_compress(image).size() > read) throw std::runtime_error("a scene's backdrop outgrew its read");
        cart.packed_blocks.emplace_back(rom, image);
    }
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
    plant_front_end_sprites(rd, cart);
    plant_fighter_sprites(rd, cart);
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

void write_whole_game_cartridge(const std::filesystem::path& path) {
    const std::vector<uint8_t> image = whole_game_cartridge();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) throw std::runtime_error("can't write the cartridge to " + path.string());
}

}  // namespace e2e
