// The presentation's scene load with the arena scenes' own set-ups: each entry's set-up,
// reached through the scene set-up table, fills the scene's four routine slots while the
// presentation's camera data comes from the entry's tables.
#include <map>
#include <string>

#include "../arenas/scenes_fixture.h"
#include "../math/math_test_util.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings_block.h"
#include "translated/mainloop/mainloop_ram.h"

namespace arenas_test {
namespace {

namespace fe = bmk::translated::frontend;

// SetUp fakes this address and the two-pass one below together with the front end's own hooks,
// while the set-ups themselves run for real.
constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kSceneSoundBankSlot = 0x8004A13Cu;  // the entry's sound
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;
// Indexed by entry number: SetUp copies word e into slot e of the scene set-up table, so the order
// decides which set-up an entry runs.
constexpr uint32_t kSetups[12] = {0x8001388Cu, 0x80013D28u, 0x80015D20u, 0x800162A8u, 0x80016C30u, 0x800173C8u,
                                  0x800180DCu, 0x80018468u, 0x80018B30u, 0x80018F70u, 0x8001942Cu, 0x8001976Cu};

class PresentationSceneLoadTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kInflate, kBufferTwoPass, fe::kViBlack, fe::kViewSetup, fe::kCompressedAssetLoad,
                           fe::kLoadSegment}) {
            fakes.add(v);
        }
        use_sound_player({435});
        // The 86 words end at 0x80044F10, just where the next table's 22 words begin, and each
        // word of both gets a different address.
        for (uint32_t k = 0; k < 86; ++k) w32(0x80044DB8u + 4 * k, 0x80260000u + 16 * k);
        for (uint32_t k = 0; k < 22; ++k) w32(0x80044F10u + 4 * k, 0x80261000u + 16 * k);
        for (uint32_t e = 0; e < 12; ++e) w32(bmk::translated::mainloop::kSceneSetupTable + 4 * e, kSetups[e]);
        // Keyed by address, so a test can ask whether a word in RAM is the address of a registered
        // routine.
        for (const auto& f : dedara::registered_functions()) registered[f.vram] = f.name;
    }
    std::map<uint32_t, std::string> registered;
};

TEST_F(PresentationSceneLoadTest, EachEntryRunsItsScenesSetup) {
    for (uint32_t e : {0u, 3u, 5u, 11u}) {
        SCOPED_TRACE(e);
        for (uint32_t slot : {kSceneDrawCallback, kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) {
            // Without the poison, a slot that this entry's set-up skipped would still hold the
            // previous entry's routine and pass.
            w32(slot, kPoison);
        }
        // An entry owns four angle floats (16 bytes) and twelve path floats (48 bytes). The values
        // carry entry and index, so entry 3 has angle 2 = 32 and path 2 = 302, and a wrong stride
        // shows.
        for (uint32_t k = 0; k < 4; ++k) w32(fe::kEntryAngleTable + 16 * e + 4 * k, fbits(10.0f * e + k));
        for (uint32_t k = 0; k < 12; ++k) w32(fe::kEntryPathTable + 48 * e + 4 * k, fbits(100.0f * e + k));
        // A non-zero start makes the later check for 0 prove that the load resets the timer.
        w32(bmk::translated::camera_ram::kCameraMoveTimer, 7);
        fakes.clear_calls();
        // The bits of 0x500 lie above the low byte and must not reach the scene number, which is
        // expected to be plain e.
        call(bmk::translated::fe_load_screen_data, {0x500 | e, 4000 + e});
        EXPECT_EQ(r8(bmk::translated::mainloop::kSceneNumber), e);
        EXPECT_EQ(r32(bmk::translated::camera_ram::kCameraMoveTimer), 0u);
        // The set-up ran: every slot names a registered routine of this build.
        for (uint32_t slot : {kSceneDrawCallback, kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) {
            EXPECT_EQ(registered.count(r32(slot)), 1u) << std::hex << slot << " holds " << r32(slot);
        }
        EXPECT_EQ(fakes.calls_to(fe::kLoadSegment).size(), 1u);
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(rf(fe::kPresentationAngles + 4 * k), 10.0f * e + k);
        for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rf(fe::kPresentationPath + 4 * k), 100.0f * e + k);
        EXPECT_EQ(r32(fe::kPresentationStartFrame), 4000 + e);
        EXPECT_EQ(r8(fe::kPresentationReady), 2u);
    }
}

// The film's frames over the loaded scene with the camera, the scene's own routines, the
// effects, the drawing passes, the front end's text and the sound player all real.
TEST_F(PresentationSceneLoadTest, FilmFramesOverTheLoadedScene) {
    // The list word holds the display list's write pointer; the pages and title addresses are
    // links of the name chain planted below.
    constexpr uint32_t kListWord = 0x8004A318u, kPages = 0x80330000u, kTitle = 0x80331000u;
    constexpr uint32_t kRecord = 0x80332000u, kPool = 0x80340000u;
    const uint32_t e = 0;
    // Taken four at a time the words add up to 110, 200 and -270; the first and last sums are the
    // camera position and Z expected after the last frame.
    const float path[12] = {0, 0, 100, 10, 0, 0, 0, 200, 0, 0, -300, 30};
    for (uint32_t k = 0; k < 12; ++k) w32(fe::kEntryPathTable + 4 * k, fbits(path[k]));
    for (uint32_t k = 0; k < 4; ++k) w32(fe::kEntryAngleTable + 4 * k, fbits(10.0f * k));
    // The name is reached through three loads: chain word to pages, pages to title, title to the
    // text "A" eight bytes further on.
    w32(bmk::translated::settings::kCharacterNameChains, kPages);
    w32(kPages, kTitle);
    w32(kTitle, kTitle + 8);
    w32(kTitle + 4, 0);
    w8(kTitle + 8, 'A');
    w8(kTitle + 9, 0);
    // The same 435 that the sound player was set up with; the last check finds it again through
    // the scene's sound bank slot.
    w16(fe::kCharacterRecord + 16, 435);
    w32(fe::kFeMatrixPool, kPool);
    // The start frame is 1000, so the 1000 + frame written to the record below makes the film
    // exactly that many frames old.
    call(bmk::translated::fe_load_screen_data, {e, 1000});
    w32(fe::kFeFrameState, 0);
    // Starting at 250 brings the wrap into the run: the seven frames leave 253, 0, 3, 6, 9, 12 and
    // 15.
    w32(kTileScrollWords, 250);
    mathtest::plant_game_constants(rdram_);  // the sine and cosine's constants
    wd(fe::kFilmEaseRate, 0.05);
    wd(fe::kFilmEaseAngleFactor, 3.14159);
    // 121 is the first frame past the limit of 120; 122 and 300 show that the element offset then
    // stays at 1 instead of growing.
    for (uint32_t frame : {1u, 60u, 100u, 110u, 121u, 122u, 300u}) {
        SCOPED_TRACE(frame);
        // Rewinding the list and the matrix count each frame makes the check on the list pointer
        // measure this frame's output alone.
        w32(kListWord, fe::kDisplayListArea);
        w32(fe::kFeMatrixCount, 0);
        w32(kRecord + 4, 1000 + frame);
        const uint32_t scroll = r32(kTileScrollWords);
        call(bmk::translated::presentation_3d_screen, {kListWord, kRecord});
        EXPECT_GT(r32(kListWord), fe::kDisplayListArea + 8);
        EXPECT_EQ(r8(fe::kPresentationLeaveCounter), 0u);
        EXPECT_EQ(r8(fe::kPresentationLeaveRequest), 0u);
        EXPECT_EQ(r32(fe::kPresentationElementOffset), frame > 120 ? 1u : 0u);
        EXPECT_EQ(r32(kTileScrollWords), scroll >= 253 ? 0u : scroll + 3);
        EXPECT_LE(r32(kTileScrollWords), 255u);
    }
    // The camera stands at the path's end, turned by the heading's slow turn.
    EXPECT_EQ(rf(bmk::translated::camera_ram::kCameraPosition), 110.0f);
    EXPECT_EQ(rf(bmk::translated::camera_ram::kCameraZ), -270.0f);
    // 10 equals the entry's second angle word; taking off 180/35, about 5.14, leaves a yaw near
    // 4.86.
    EXPECT_EQ(rf(bmk::translated::camera_ram::kCameraYaw), 10.0f - 180.0f / 35.0f);
    EXPECT_EQ(r32(fe::kPresentationElementOffset), 1u);
    EXPECT_EQ(sound_of(r32(kSceneSoundBankSlot)), 435u);
}

}  // namespace
}  // namespace arenas_test
