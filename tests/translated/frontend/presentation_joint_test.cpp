// The presentation's scene load with the arena scenes' own set-ups: each entry's set-up,
// reached through the scene set-up table, fills the scene's four routine slots while the
// presentation's camera data comes from the entry's tables.
#include <map>
#include <string>

#include "../arenas/scenes_fixture.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/mainloop/mainloop_ram.h"

namespace arenas_test {
namespace {

namespace fe = bmk::translated::frontend;

constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;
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
        for (uint32_t k = 0; k < 86; ++k) w32(0x80044DB8u + 4 * k, 0x80260000u + 16 * k);
        for (uint32_t k = 0; k < 22; ++k) w32(0x80044F10u + 4 * k, 0x80261000u + 16 * k);
        for (uint32_t e = 0; e < 12; ++e) w32(bmk::translated::mainloop::kSceneSetupTable + 4 * e, kSetups[e]);
        for (const auto& f : dedara::registered_functions()) registered[f.vram] = f.name;
    }
    std::map<uint32_t, std::string> registered;
};

TEST_F(PresentationSceneLoadTest, EachEntryRunsItsScenesSetup) {
    for (uint32_t e : {0u, 3u, 5u, 11u}) {
        SCOPED_TRACE(e);
        for (uint32_t slot : {kSceneDrawCallback, kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) {
            w32(slot, kPoison);
        }
        for (uint32_t k = 0; k < 4; ++k) w32(fe::kEntryAngleTable + 16 * e + 4 * k, fbits(10.0f * e + k));
        for (uint32_t k = 0; k < 12; ++k) w32(fe::kEntryPathTable + 48 * e + 4 * k, fbits(100.0f * e + k));
        w32(bmk::translated::camera_ram::kCameraMoveTimer, 7);
        fakes.clear_calls();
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

}  // namespace
}  // namespace arenas_test
