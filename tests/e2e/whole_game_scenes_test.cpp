// The whole game's cartridge as the arena scenes meet it: for every scene that the attract
// cycle can choose (its presentation of one fighter and its demo fight take the scene from
// the opponent order, fighters 0 to 9), the console's RAM as the start and the screen's
// overlay leave it, the sound bank loaded and the sound player set up, then the main loop's
// scene start (view set-up, the scene's packed data from the cartridge, its set-up through
// the set-up table) and frames of the scene's own callbacks and drawing passes, all real; in
// the demo fight also the fight's start with two fighters under the computer's control and
// the fight's frames. Each frame's display list walks to its end in the renderer's own
// driver, and the scene's raw RDP list stays within its buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dedara/registry.h"
#include "gbi_fixture.h"
#include "testkit/big_stack.h"
#include "testkit/context_builder.h"
#include "testkit/fakes.h"
#include "testkit/rdram_fixture.h"
#include "testkit/sound_bank.h"
#include "translated/audio/driver.h"
#include "translated/audio/sound.h"
#include "translated/camera/camera_ram.h"
#include "translated/hooks/game_hooks.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"
#include "code_blocks.h"
#include "whole_game.h"

namespace {

namespace ml = bmk::translated::mainloop;
namespace cam = bmk::translated::camera_ram;
namespace ad = bmk::translated::audio_ram;
namespace callee = bmk::translated::mainloop::callee;

constexpr uint32_t kBootRom = 0x1000, kBootRam = 0x400, kBootBytes = 0x100000;
constexpr uint32_t kRomDmaRead = 0x80000740u;
// The frame's display-list buffer of parity 0, where the main loop builds a frame.
constexpr uint32_t kFrameList = 0x8006F0B0u;
constexpr uint32_t kFrameListBytes = 0x73A0u;
// The scene's raw RDP list buffers, 1600 bytes for each parity.
constexpr uint32_t kRdpLists = 0x80068820u, kRdpListBytes = 1600;
constexpr uint32_t kFrameTask = 0x8004A210u;
// The sound player and the loaded sound bank, in RAM that no scene or fight record uses.
constexpr uint32_t kSoundBankFile = 0x80740000u;
constexpr uint32_t kSceneEventByte = 0x801D7E87u, kFightPhaseByte = 0x8004A2D1u;
constexpr uint32_t kFrames = 90;
// The demo fight: both sides under the computer's control, the fight's frame as the fight
// mode runs it (returning into the main loop's fight step), long enough for the round's
// opening count to run out and the fighters to close in.
constexpr uint32_t kFightInit = 0x801AD900u, kFightFrame = 0x801AE460u, kFightStepReturn = 0x80011850u;
constexpr uint32_t kBothCpu = 3, kFightFrames = 400;

testkit::SoundPlayerLayout sound_layout() {
    testkit::SoundPlayerLayout l;
    l.player = 0x80700000u;
    l.heap = 0x80700100u;
    l.synth = 0x80700200u;
    l.config = 0x80700300u;
    l.bank = 0x80701000u;
    l.table = 0x80701100u;
    l.records = 0x80702000u;
    l.heap_start = 0x80710000u;
    return l;
}

struct Pick {
    uint32_t scene;
    bool fight;  // the demo fight (320 x 240), else the presentation screen (640 x 480)
};
// The fighters of the demo fight on the scene: those eight and nine places after the scene's
// in an opponent order that counts up from it.
uint32_t demo_fighter(uint32_t scene, uint32_t side) { return (scene + 8 + side) % 10; }

class WholeGameScenesTest : public ::testing::TestWithParam<Pick>, public prism_test::GbiFixture {
protected:
    void SetUp() override {
        static const std::vector<uint8_t> image = e2e::whole_game_cartridge();  // built once: it takes a second
        rom_ = image;
        useFamily(Prism::kGbiF3D);
    }
    void TearDown() override {
        fakes_.reset();
        bmk::translated::hooks::reset_game_hooks_for_tests();
        testkit::reset_runtime_state();
    }

    uint32_t r32(uint32_t a) const { return static_cast<uint32_t>(dedara::lw(rd_, static_cast<int32_t>(a))); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rd_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rd_, static_cast<int32_t>(a), v); }
    void wf(uint32_t a, float v) { dedara::swc1(rd_, static_cast<int32_t>(a), v); }

    // Code block n (0 resident, 1 front end, 2 fight) as its loader brings it.
    void load_block(uint32_t n) {
        const std::vector<uint8_t> image = e2e::inflated_block(rom_, n);
        const auto& block = bmk::translated::hooks::kKnownOverlays[n];
        ASSERT_EQ(image.size(), block.size);
        for (uint32_t i = 0; i < image.size(); ++i) w8(block.ram_start + i, image[i]);
    }

    // The console as the screen in front of the scene finds it: the boot range and the
    // resident block, the screen's overlay, the routines of those sections by address, the
    // cartridge transfer served from the image, the sound bank as the audio start loads it and
    // the sound-effect player set up (its synthesizer calls recorded).
    void start_console(bool fight) {
        testkit::reset_runtime_state();
        rd_ = testkit::rdram();
        for (uint32_t i = 0; i < kBootBytes; ++i) w8(0x80000000u + kBootRam + i, rom_[kBootRom + i]);
        load_block(0);
        load_block(fight ? 2 : 1);
        // The player's rig registers every routine by address and then its fakes of the
        // synthesizer; the overlay in front takes its own addresses back.
        const uint32_t overlay = fight ? bmk::translated::kSectionFight : bmk::translated::kSectionFrontEnd;
        sound_.plant(rd_, fakes_);
        for (const auto& f : dedara::registered_functions()) {
            if (f.section == overlay) dedara::register_function_address(f.vram, f.func);
        }
        fakes_.add(kRomDmaRead, [this](uint8_t* ram, DedaraContext* ctx) {
            const uint32_t from = static_cast<uint32_t>(ctx->a0), to = static_cast<uint32_t>(ctx->a1);
            const uint32_t n = static_cast<uint32_t>(ctx->a2);
            ASSERT_LE(uint64_t(from) + n, rom_.size()) << "a cartridge read past the image";
            for (uint32_t i = 0; i < n; ++i) dedara::sb(ram, static_cast<int32_t>(to + i), rom_[from + i]);
        });
        sound_.init();
        call(kRomDmaRead, {ad::kSoundBankRom, kSoundBankFile, ad::kSoundBankBytes});
        call(ad::kBankFileSetup, {kSoundBankFile, ad::kSoundWaveRom});
        w32(ml::kSoundBankPtr, r32(kSoundBankFile + ad::kBankFileBanks));
    }

    DedaraContext call(uint32_t vram, std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rd_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        dedara::get_function(vram)(rd_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack) << std::hex << vram;
        return b.ctx();
    }
    // A call with the camera's words as the main loop passes them: a0 (and a1) as given,
    // then position and angles in the registers and stack words that follow.
    void call_with_camera(uint32_t vram, uint32_t a0, bool task) {
        testkit::ContextBuilder b(rd_);
        const uint32_t words[6] = {r32(cam::kCameraPosition), r32(cam::kCameraY), r32(cam::kCameraPosition + 8),
                                   r32(cam::kCameraPitch),    r32(cam::kCameraYaw), r32(cam::kCameraRoll)};
        b.arg(0, a0);
        if (task) {
            b.arg(1, a0 + 4);
            b.arg(2, words[0]);
            b.arg(3, words[1]);
            for (uint32_t k = 0; k < 3; ++k) dedara::sw(rd_, b->sp + 0x10 + 4 * k, words[2 + k]);
        } else {
            for (uint32_t k = 0; k < 3; ++k) b.arg(1 + k, words[k]);
            for (uint32_t k = 0; k < 3; ++k) dedara::sw(rd_, b->sp + 0x10 + 4 * k, words[3 + k]);
        }
        dedara::get_function(vram)(rd_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack) << std::hex << vram;
    }
    void call_slot(uint32_t slot, std::initializer_list<uint32_t> args = {}) { call(r32(slot), args); }

    // The fight's start as the main loop makes it after the scene's set-up: the two fighters of
    // the match set-up, both under the computer's control.
    void start_fight(uint32_t scene) {
        w8(ml::kControlMode, kBothCpu);
        for (uint32_t side = 0; side < 2; ++side) w8(ml::kMatchSetup + side, demo_fighter(scene, side));
        testkit::ContextBuilder b(rd_);
        b->ra = static_cast<int32_t>(kFightStepReturn);
        dedara::get_function(kFightInit)(rd_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
    }
    static uint32_t fighter(uint32_t side) { return 0x801D34C0u + 256 * side; }
    void fight_frame() {
        testkit::ContextBuilder b(rd_);
        b->ra = static_cast<int32_t>(kFightStepReturn);
        dedara::get_function(kFightFrame)(rd_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
    }

    // The scene's start as the main loop makes it before a fight, and as the front end's
    // screen loader makes it before the presentation (the resolution shift 1).
    void start_scene(uint32_t scene, bool fight) {
        call(0x800129A0u, {fight ? 0u : 1u});  // view_setup
        w8(ml::kSceneNumber, scene);
        call(0x80012ADCu, {scene});  // compressed_asset_load
        call(r32(ml::kSceneSetupTable + 4 * scene));
    }

    // One drawn frame of the scene: the camera somewhere on a circle about the arena, at one
    // of two heights, looking a little down and round; the camera countdown running out over
    // the first frames; the scene event asked for once.
    void frame(uint32_t f) {
        const double a = 0.37 * f;
        wf(cam::kCameraPosition, static_cast<float>(2500.0 * std::cos(a)));
        wf(cam::kCameraY, f % 3 == 0 ? 200.0f : 700.0f);
        wf(cam::kCameraPosition + 8, static_cast<float>(2500.0 * std::sin(a) + 400.0));
        wf(cam::kCameraPitch, static_cast<float>(f % 40) - 20.0f);
        wf(cam::kCameraYaw, static_cast<float>((37 * f) % 360));
        wf(cam::kCameraRoll, 0.0f);
        w32(cam::kCameraMoveTimer, f < 40 ? 40 - f : 0);
        w8(kFightPhaseByte, f % 7 == 0 ? 3 : 1);
        w8(kSceneEventByte, f == 30 ? 1 : 0);
        w8(ml::kFrameParityByte, f & 1);
        w32(ml::kCurrentTaskPointer, kFrameTask + 96 * (f & 1));

        call(callee::kMatrixPoolReset);
        call(callee::kCameraMatricesBuild);
        call_slot(0x8004A928u);  // the per-frame callback
        call(callee::kSceneCounterStep);
        w32(ml::kDisplayListPointer, kFrameList);
        call_with_camera(callee::kDraw3dScene, ml::kDisplayListPointer, false);
        call_slot(0x8004A924u, {ml::kTrackedPoints});
        call_slot(0x8004A924u, {ml::kTrackedPoints + 48});
        call_with_camera(callee::kDraw3dSceneLate, ml::kDisplayListPointer, false);
        const uint32_t end = r32(ml::kDisplayListPointer);
        ASSERT_LE(end + 16, kFrameList + kFrameListBytes) << "the frame's list outgrew its buffer";
        w32(end, 0xE9000000u);
        w32(end + 4, 0);
        w32(end + 8, 0xB8000000u);
        w32(end + 12, 0);
        {
            testkit::ContextBuilder b(rd_);
            DedaraContext* c = b;
            dedara::fpr_s(c, 12) = dedara::lwc1(rd_, static_cast<int32_t>(cam::kCameraYaw));
            dedara::get_function(callee::kSceneDirectionSet)(rd_, c);
        }
        const uint32_t task = r32(ml::kCurrentTaskPointer);
        call_with_camera(r32(0x8004A920u), task, true);  // the draw callback

        // The RDP list lies in this parity's buffer and fits it.
        const uint32_t rdp = r32(task), rdp_bytes = r32(task + 4);
        EXPECT_EQ(rdp, kRdpLists + kRdpListBytes * (f & 1));
        EXPECT_GT(rdp_bytes, 0u);
        EXPECT_LE(rdp_bytes, kRdpListBytes);
        // The frame's list ends, with no call left open.
        std::memcpy(rdram.data(), rd_, 0x800000);
        driver.runDisplayList(kFrameList & 0x7FFFFF);
        EXPECT_LT(driver.commandsRun(), 20000u) << "frame " << f;
        EXPECT_TRUE(state->displayListStack.empty()) << "frame " << f;
    }

    std::vector<uint8_t> rom_;
    uint8_t* rd_ = nullptr;
    testkit::Fakes fakes_;
    testkit::SoundPlayerRig sound_{sound_layout()};
};

TEST_P(WholeGameScenesTest, TheSceneSetsUpAndRunsItsFrames) {
    const Pick p = GetParam();
    testkit::run_on_big_stack([&] {
        start_console(p.fight);
        start_scene(p.scene, p.fight);
        if (!p.fight) {
            for (uint32_t f = 0; f < kFrames && !HasFatalFailure(); ++f) frame(f);
            return;
        }
        start_fight(p.scene);
        // The fighters of the match set-up stand in their slots (a fighter's handler is its
        // number + 1); by the end the computer has walked them from where the round put them.
        int32_t start_x[2];
        for (uint32_t side = 0; side < 2; ++side) {
            EXPECT_EQ(dedara::lbu(rd_, static_cast<int32_t>(fighter(side))), demo_fighter(p.scene, side) + 1);
            start_x[side] = dedara::lw(rd_, static_cast<int32_t>(fighter(side) + 4));
        }
        for (uint32_t f = 0; f < kFightFrames && !HasFatalFailure(); ++f) {
            fight_frame();
            frame(f);
        }
        EXPECT_TRUE(dedara::lw(rd_, static_cast<int32_t>(fighter(0) + 4)) != start_x[0] ||
                    dedara::lw(rd_, static_cast<int32_t>(fighter(1) + 4)) != start_x[1]);
    });
}

// Scene F's mover in the demo fight, parked to the end of its wait with the camera at x 0
// (where neither route is refused): the frames that end the wait draw a route until a trip
// starts with its sound, 435, which the cartridge's bank holds as the tone of key
// 54 + 435 mod 12 = 57, three semitones under the wave's own pitch.
TEST_F(WholeGameScenesTest, TheMoverStartsItsTripWithItsSound) {
    constexpr uint32_t kMoverState = 0x8004ABE0u, kParkedFrames = 0x8004ABE8u, kMoverHandle = 0x8004A134u;
    testkit::run_on_big_stack([&] {
        start_console(true);
        start_scene(5, true);
        ASSERT_EQ(r32(kMoverState), 2u) << "the set-up parks the mover";
        for (uint32_t k = 0; k < 64 && r32(kMoverState) >= 2; ++k) {
            w32(kMoverState, 2);
            w32(kParkedFrames, 200);
            wf(cam::kCameraPosition, 0.0f);
            call_slot(0x8004A928u);
        }
        ASSERT_LT(r32(kMoverState), 2u) << "no trip started";
        const uint32_t sound = r32(kMoverHandle);
        ASSERT_NE(sound, 0u);
        const float ratio = dedara::lwc1(rd_, static_cast<int32_t>(sound + bmk::translated::sound_ram::kSoBaseRatio));
        EXPECT_NEAR(ratio, std::pow(2.0, -3.0 / 12.0), 1e-4);
    });
}

std::vector<Pick> picks() {
    std::vector<Pick> out;
    for (uint32_t s = 0; s < 10; ++s) {
        for (bool fight : {false, true}) out.push_back({s, fight});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPick, WholeGameScenesTest, ::testing::ValuesIn(picks()),
                         [](const ::testing::TestParamInfo<Pick>& i) {
                             return std::string(i.param.fight ? "Fight" : "Presentation") + "Scene" +
                                    std::to_string(i.param.scene);
                         });

}  // namespace
