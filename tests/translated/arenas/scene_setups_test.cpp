// The twelve set-ups as the main loop reaches them: each by its address through the function
// table, and every routine it leaves in the four slots a registered routine, for the fight's
// frame and the front end's.
#include <map>

#include "scenes_fixture.h"

namespace arenas_test {
namespace {

constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;

class SceneSetupsTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kInflate, kBufferTwoPass}) fakes.add(v);
        use_sound_player({435});  // the mover's sound in scene F
        // Vertex lists of scenes B and E, pointing at vertices of their own.
        for (uint32_t k = 0; k < 86; ++k) w32(0x80044DB8u + 4 * k, 0x80260000u + 16 * k);
        for (uint32_t k = 0; k < 22; ++k) w32(0x80044F10u + 4 * k, 0x80261000u + 16 * k);
        for (const auto& f : dedara::registered_functions()) registered[f.vram] = f.name;
    }
    std::map<uint32_t, const char*> registered;
};

TEST_F(SceneSetupsTest, EverySlotNamesARegisteredRoutine) {
    const std::pair<uint32_t, const char*> setups[] = {
        {0x8001388Cu, "scene_a_setup"}, {0x80013D28u, "scene_b_setup"}, {0x80015D20u, "scene_c_setup"},
        {0x800162A8u, "scene_d_setup"}, {0x80016C30u, "scene_e_setup"}, {0x800173C8u, "scene_f_setup"},
        {0x800180DCu, "scene_g_setup"}, {0x80018468u, "scene_h_setup"}, {0x80018B30u, "scene_i_setup"},
        {0x80018F70u, "scene_j_setup"}, {0x8001942Cu, "scene_k_setup"}, {0x8001976Cu, "scene_l_setup"}};
    for (uint32_t shift : {0u, 1u}) {
        for (const auto& [vram, name] : setups) {
            SCOPED_TRACE(testing::Message() << name << " shift " << shift);
            ASSERT_EQ(registered.count(vram), 1u);
            EXPECT_STREQ(registered[vram], name);
            poison(dr::kSceneNodeTable, dr::kModelMatrixCount);
            w8(kViewContext, shift);
            testkit::ContextBuilder ctx(rdram_, kStack);
            dedara::get_function(vram)(rdram_, ctx);
            EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
            for (uint32_t slot : {kSceneDrawCallback, kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) {
                EXPECT_EQ(registered.count(r32(slot)), 1u) << std::hex << slot << " holds " << r32(slot);
            }
        }
    }
}

}  // namespace
}  // namespace arenas_test
