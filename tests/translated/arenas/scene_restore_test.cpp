// Set-ups that read the cartridge: a state saved while the read waits, restored on a fresh
// thread, finishes the set-up with the same scene block and the same calls as a run that
// was never interrupted.
#include <algorithm>

#include "scenes_fixture.h"

namespace arenas_test {
namespace {

constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;
constexpr uint32_t kRandomState = 0x80048300u;  // two words
constexpr uint32_t kBlockFirst = 0x8004A3B0u, kBlockLimit = 0x8004ADA0u;

class SceneRestoreTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kInflate, kBufferTwoPass}) {
            fakes.add(v, [this, v](uint8_t*, DedaraContext*) { seen.push_back({v, {}, {}}); });
        }
        use_sound_player({435});
        // Scene E's two vertex lists, for its saved copies.
        for (uint32_t k = 0; k < 22; ++k) w32((k < 12 ? 0x80044F10u : 0x80044F40u - 48) + 4 * k, 0x80260000u + 32 * k);
    }
    // Poisons the block, resets the random generator and runs from the fight's frame size.
    void fresh_block() {
        poison(kBlockFirst, kBlockLimit);
        poison(dr::kFxRowCount, dr::kFxEmitTimer + 4);
        w32(kRandomState, 1);
        w32(kRandomState + 4, 0x2468ACE1u);
        w8(kViewContext, 0);
        for (uint32_t a = 0x80260000u; a < 0x80260000u + 32 * 22; a += 4) w32(a, 0);
        seen.clear();
    }
};

TEST_F(SceneRestoreTest, EverySetupThatReadsTheCartridgeFinishesAfterARestore) {
    struct Row {
        const char* name;
        dedara::Func* setup;
    };
    const Row rows[] = {{"E", scene_e_setup}, {"F", scene_f_setup}, {"G", scene_g_setup}, {"H", scene_h_setup},
                        {"I", scene_i_setup}, {"J", scene_j_setup}, {"K", scene_k_setup}, {"L", scene_l_setup}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fresh_block();
        call(r.setup);
        const std::vector<uint8_t> whole = bytes(kBlockFirst, kBlockLimit - kBlockFirst);
        std::vector<uint32_t> calls = order();
        ASSERT_NE(std::find(calls.begin(), calls.end(), kRomDmaRead), calls.end());

        fresh_block();
        EXPECT_EQ(setup_restored(r.setup, kRomDmaRead), 2u);
        // The read that was waiting is made again; everything else runs once.
        calls.insert(std::find(calls.begin(), calls.end(), kRomDmaRead), kRomDmaRead);
        EXPECT_EQ(order(), calls);
        EXPECT_EQ(bytes(kBlockFirst, kBlockLimit - kBlockFirst), whole);
    }
}

}  // namespace
}  // namespace arenas_test
