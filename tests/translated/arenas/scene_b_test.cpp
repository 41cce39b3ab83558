// Scene B: the set-up on a poisoned block (fight and front end), the draw hook's groups and
// hidden nodes, the four lights with the signal, and the per-frame cycle of warnings and
// passages with the real sound player on a planted bank.
#include <cmath>

#include "scenes_fixture.h"
#include "translated/audio/sound.h"

namespace arenas_test {
namespace {

namespace snd = bmk::translated::sound_ram;

// Drives Scene B's set-up, draw hook, lighting and frame step on planted RAM and compares the
// results with values worked out in the tests. Two words carry the scene's state: the event word
// counts down the wait and is 0 during a passage, and the state word is 1 while the signal is
// green. A change of signal also swaps red and green in the listed vertices, so tests check word
// and vertices together. Sound tests must call use_sound_player first and run the player to empty
// its queue between frames.
constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kDataLoad = 0x8001BB48u;
constexpr uint32_t kSignalList = 0x80044DB8u;
constexpr uint32_t kVertices = 0x80260000u;
constexpr uint32_t kListed = 87;  // the list holds 86; the 87th word must stay untouched
constexpr uint32_t kObjects = 0x801D34C0u;
constexpr uint32_t kEventFlag = 0x801D7E87u;
constexpr uint32_t kCameraTimer = 0x800697B4u;
constexpr uint32_t kRunState = 0x8004A2D1u;
constexpr uint32_t kCameraX = 0x800694BCu;
constexpr uint32_t kColourSets = 0x8004AB88u;
constexpr uint32_t kColourSetsEnv = 0x8004ABA0u;
constexpr uint32_t kLitHigh = 0x800486FCu, kLitLow = 0x80048700u, kPassageEnd = 0x80048704u;
constexpr uint32_t kWarning = 416, kPassage = 412;

// Vertex i's colour as planted: red 200, green i, blue 50, alpha 7.
std::vector<uint8_t> planted_colour(uint32_t i) { return {200, static_cast<uint8_t>(i), 50, 7}; }
// Moves each of red, green and blue toward white by 128/255, as the set-up's brightening does.
std::vector<uint8_t> brightened(std::vector<uint8_t> c) {
    // Integer division truncates. Vertex 0's red 200 becomes 200 + 55 x 128 / 255 = 227, green 0
    // becomes 128 and blue 50 becomes 152. The loop stops before alpha.
    for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(c[k] + (255 - c[k]) * 128 / 255);
    return c;
}
// Applying this twice gives back the first colour, which the tests use to tell one signal change
// from two.
std::vector<uint8_t> swapped(std::vector<uint8_t> c) {
    std::swap(c[0], c[1]);
    return c;
}

class SceneBTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        fakes.add(kInflate, [this](uint8_t*, DedaraContext* ctx) {
            seen.push_back({kInflate, {static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), 0}, {}});
        });
        // The fake returns the member random as it is at the time of the call, so a test must set
        // it before the call that draws a new waiting time.
        fakes.add(kRandomShift, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(random); });
        // Each list word points to a 16-byte vertex whose colour is its last four bytes. Green
        // holds the index, so a colour written to the wrong vertex shows up.
        for (uint32_t i = 0; i < kListed; ++i) {
            w32(kSignalList + 4 * i, kVertices + 16 * i);
            const std::vector<uint8_t> c = planted_colour(i);
            for (uint32_t k = 0; k < 4; ++k) w8(kVertices + 16 * i + 12 + k, c[k]);
        }
        wf(0x800486E8u, -2500.0f);
        wf(0x800486ECu, -2750.0f);
        wf(0x800486F0u, -3000.0f);
        wf(0x800486F4u, -3100.0f);
        wf(0x800486F8u, -3200.0f);
        wf(kLitHigh, 2000.0f);
        wf(kLitLow, -500.0f);
        wf(kPassageEnd, 5000.0f);
        wf(0x800486D4u, 1.0f);      // smallest squared light distance
        wf(0x800486D8u, 30000.0f);  // what replaces a smaller one
        // The first list gives the early row counts of the seven groups, the second the late ones.
        // The set-up test expects the same numbers back from the scene's own tables.
        plant_set({0x8004535Cu, 0x80045364u, 0x800453ACu, 0x800453B4u}, {1, 2, 3, 4, 2, 1, 12}, {0, 1, 0, 2, 0, 0, 1});
    }
    std::vector<uint8_t> colour(uint32_t i) const { return bytes(kVertices + 16 * i + 12, 4); }
    std::vector<uint8_t> triple(uint32_t at) const { return bytes(at, 3); }
    void frame() { call(scene_b_frame); }
    // A passage under way: counter 0, models at these x before the frame.
    void passage_at(float x0, float x1, float x2) {
        w32(kSceneEventWord, 0);
        wf(slot(0, 0), x0);
        wf(slot(0, 1), x1);
        wf(slot(0, 2), x2);
    }
    uint32_t random = 0xFFFFFFFFu;
};

TEST_F(SceneBTest, FightSetupLeavesItsGoldenTableOnAPoisonedBlock) {
    w8(kViewContext, 0);
    call(scene_b_setup);
    const uint32_t models[13] = {0x8019BEA0, 0x8019C7D0, 0x8019CCD0, 0x8019D780, 0x8019EC70, 0x8019F230, 0x801A0340,
                                 0x801A1450, 0x801A2220, 0x8019B920, 0,          0,          0};
    for (uint32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(node_list(i), models[i]) << i;
        // Nodes 10 to 12 are the passage models. They start with an empty list, so nothing is
        // drawn until a passage begins, and their flags carry the slot number plus one above bit
        // 4: 0x11, 0x21 and 0x31.
        EXPECT_EQ(node_flags(i), i < 10 ? 0u : ((i - 9) << 4) | 1u) << i;
        EXPECT_EQ(node_argument(i), i < 10 ? kPoison : i - 10) << i;
    }
    EXPECT_EQ(node_list(13), kPoison);
    const uint32_t first[7] = {1, 2, 3, 4, 2, 1, 12}, late[7] = {0, 1, 0, 2, 0, 0, 1};
    for (uint32_t g = 0; g < 7; ++g) {
        EXPECT_EQ(count(0, g), first[g]) << g;
        EXPECT_EQ(count(1, g), late[g]) << g;
    }
    // Planted rows read back as 16 x group + row, with 0x80 added in the late table. The
    // thirteenth value is poison, which shows that the copy stops at the count of 12.
    EXPECT_EQ(group_rows(0, 6, 13), (std::vector<uint32_t>{96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107,
                                                          poison_byte(dr::kNodeOrderEarly + 6 + 7 * 12)}));
    EXPECT_EQ(group_rows(1, 3, 3), (std::vector<uint32_t>{0x80 + 48, 0x80 + 49, poison_byte(dr::kNodeOrderLate + 3 + 14)}));
    // The first two positions come from the floats planted in SetUp; -1600 is not among those.
    const float x[3] = {-2500.0f, -2750.0f, -1600.0f};
    for (uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(rf(slot(0, s)), x[s]) << s;
        for (uint32_t k = 1; k < 6; ++k) EXPECT_EQ(r32(slot(k, s)), 0u) << s << " " << k;
    }
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r32(slot(k, 3)), kPoison) << k;
    EXPECT_EQ(words(kPropModelRecords, 16), (std::vector<uint32_t>{0x801A2A30, 0, 0, 0, 0x801A2A30, 0, 0, 0, 0x801A2A30, 0, 0, 0,
                                                                    0x801A2A30, 0, 0, 0}));
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t pose = kPropPoseRecords + 20 * i;
        EXPECT_EQ(words(pose, 5), (std::vector<uint32_t>{0, 0, 0, fbits(3.0f + static_cast<float>(i)), kPoison})) << i;
    }
    EXPECT_EQ(r32(kSceneDrawHook), 0x8001419Cu);
    EXPECT_EQ(r32(kSceneObjectCallback), 0x80014C90u);
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80014DACu);
    EXPECT_EQ(r32(kSceneModelList), 0x80199FD0u);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x80014330u);
    EXPECT_EQ(rf(kSceneOffset), 0.0f);
    EXPECT_EQ(rf(kSceneScale), 230.0f);
    EXPECT_EQ(r8(kSceneSpriteParameter), 1u);
    EXPECT_EQ(r8(kSceneSpriteParameter2), 0u);
    EXPECT_EQ(r8(kSceneFightValue), 7u);
    EXPECT_EQ(r32(kSceneStateWord), 1u);
    EXPECT_EQ(r32(kSceneEventWord), 1323u);  // random & 0x3FF = 1023
    EXPECT_EQ(r16(kSceneSoundVolume), poison_half(kSceneSoundVolume));
    for (uint32_t a : {kTopSkyColour, kTopSkyAlpha, kHorizonSkyColour, kHorizonSkyAlpha, kHazeColour, kSkyPrimitiveColour})
        EXPECT_EQ(r8(a), poison_byte(a)) << std::hex << a;
    EXPECT_EQ(r32(kCloudImage), kPoison);
    // No effect rows: the effect table keeps what it held.
    for (uint32_t a = dr::kFxRowCount; a < dr::kFxEmitTimer + 4; a += 4) ASSERT_EQ(r32(a), kPoison) << std::hex << a;

    // The fight set-up reads and inflates twice, one pair after the other. Reading both before
    // inflating would fail here, even with the same calls.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead, kInflate, kRomDmaRead, kInflate}));
    const SceneCall fx = calls_to(kFxSetup)[0];
    EXPECT_EQ(std::vector<uint32_t>(fx.a, fx.a + 4), (std::vector<uint32_t>{0, fbits(230.0f), fbits(230.0f), 0}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4), (std::vector<uint32_t>{0x80045254, 0x80045288, 0x800452A4, 0x800452D8}));
    EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4), (std::vector<uint32_t>{0x802EABF8, 0x800452F4, 0x80045328, 13}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802EAC94, 0x802EABF8, 0x802EAD30, 39}));
    EXPECT_EQ(calls_to(kRomDmaRead)[0].a[0], 0x1F4280u);

    // The first 69 signal vertices brightened by 128, all 86 swapped red for green; alpha kept.
    for (uint32_t i = 0; i < kListed; ++i) {
        const std::vector<uint8_t> c = planted_colour(i);
        // Vertex 0 goes from 200, 0, 50 to 227, 128, 152 and then, with red and green swapped, to
        // 128, 227, 152. Vertices 69 to 85 are swapped but not brightened, and vertex 86 lies past
        // the end of the list.
        EXPECT_EQ(colour(i), i < 69 ? swapped(brightened(c)) : i < 86 ? swapped(c) : c) << i;
    }
}

TEST_F(SceneBTest, FrontEndSetupPaintsItsOwnSunsetSky) {
    w8(kViewContext, 1);
    // The front-end set-up takes the read's destination from this pointer, so it has to be planted
    // before the call.
    w32(kCloudImage, 0x801ABB20u);
    // Bit 10 lies just outside the mask, so a wider mask would give a wait longer than 300.
    random = 0x400u;  // & 0x3FF = 0
    call(scene_b_setup);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead}));
    EXPECT_EQ(std::vector<uint32_t>(seen[3].a, seen[3].a + 3), (std::vector<uint32_t>{0xA68A10, 0x801ABB20, 0x1000}));
    EXPECT_EQ(r32(kSceneDrawCallback), kSkyListBuild);
    EXPECT_EQ(r32(kSceneEventWord), 300u);
    EXPECT_EQ(bytes(kHazeColour, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(bytes(kSkyPrimitiveColour, 3), (std::vector<uint8_t>{48, 0, 0}));
    // The fourth byte belongs to something else. It must keep its poison, so the colour has to be
    // stored as bytes and not as one word.
    EXPECT_EQ(bytes(kTopSkyColour, 4), (std::vector<uint8_t>{255, 0, 0, static_cast<uint8_t>(poison_byte(kTopSkyColour + 3))}));
    EXPECT_EQ(bytes(kHorizonSkyColour, 3), (std::vector<uint8_t>{255, 192, 4}));
    EXPECT_EQ(r8(kTopSkyAlpha), 255u);
    EXPECT_EQ(r8(kHorizonSkyAlpha), 0u);
    EXPECT_EQ(colour(0), swapped(brightened(planted_colour(0))));
}

TEST_F(SceneBTest, SetupSavedDuringItsCartridgeReadFinishesAfterTheRestore) {
    for (uint32_t shift : {0u, 1u}) {
        SCOPED_TRACE(shift);
        // The fakes go on appending to seen, so without this the second pass would also see the
        // first pass's calls.
        seen.clear();
        w8(kViewContext, shift);
        EXPECT_EQ(setup_restored(scene_b_setup, kRomDmaRead), 2u);
        // The first cartridge read is the one cut off, so it appears twice. In the fight its
        // inflate and the second read with its inflate then follow once.
        const std::vector<uint32_t> want = shift == 0 ? std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead,
                                                                              kRomDmaRead, kInflate, kRomDmaRead, kInflate}
                                                      : std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead, kRomDmaRead};
        EXPECT_EQ(order(), want);
        EXPECT_EQ(r32(kSceneDrawCallback), shift == 0 ? 0x80014330u : kSkyListBuild);
    }
    // Each finished set-up swaps the signal once: after two it is back as planted.
    EXPECT_EQ(colour(70), planted_colour(70));
}

TEST_F(SceneBTest, DrawHookHidesTwoNodesAndPicksTheGroup) {
    struct Row {
        int32_t x, z;
        uint32_t group;
    };
    // The rows pin each border to the unit. From x 170 up the group is 5 or 1, and from -699 down
    // 4 or 3, split at z 391. Between them z from 391 up gives 2, z from -519 down gives 6, and
    // the rest gives 0. At x = -698 the camera is already in the middle band but does not get
    // group 6, which starts at -697.
    const Row rows[] = {{0, -600, 6},  {200, -600, 1}, {-700, 400, 4}, {-700, 0, 3},     {200, 400, 5},    {0, 400, 2},
                        {200, 0, 1},   {0, 0, 0},      {-698, -600, 0}, {-697, -518, 0},  {-697, -519, 6},  {169, -519, 6},
                        {170, -519, 1}, {-699, 391, 4}, {-699, 390, 3},  {-698, 391, 2},   {170, 391, 5},    {170, 390, 1}};
    for (const Row& r : rows) {
        // The marker shows that group 6's count is written when that group is picked and left
        // alone for the others.
        w8(dr::kNodeOrderEarlyCounts + 6, 0x55);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, static_cast<uint32_t>(r.x));
        ctx.arg(2, static_cast<uint32_t>(r.z));
        scene_b_draw_hook(rdram_, ctx);
        EXPECT_EQ(ctx->v0, r.group) << r.x << "," << r.z;
        EXPECT_EQ(count(0, 6), r.group == 6 ? 12u : 0x55u) << r.x << "," << r.z;
    }
    // Group 6 keeps 9 rows while the fight's run state is 1.
    for (uint32_t state : {1u, 3u}) {
        w8(kRunState, state);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(2, static_cast<uint32_t>(-600));
        scene_b_draw_hook(rdram_, ctx);
        EXPECT_EQ(count(0, 6), state == 1 ? 9u : 12u);
    }
    struct Shown {
        int32_t z;
        uint32_t node6, node3;
    };
    // Node 6 loses its list from z 356 up and node 3 from -701 down. The row after 356 expects
    // node 6's list again, so the hook must write the list back as well as clear it.
    for (const Shown s : {Shown{355, 0x801A0340, 0x8019D780}, Shown{356, 0, 0x8019D780}, Shown{-700, 0x801A0340, 0x8019D780},
                          Shown{-701, 0x801A0340, 0}}) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(2, static_cast<uint32_t>(s.z));
        scene_b_draw_hook(rdram_, ctx);
        EXPECT_EQ(node_list(6), s.node6) << s.z;
        EXPECT_EQ(node_list(3), s.node3) << s.z;
    }
}

// The offset one white light of intensity 96 adds at the record's position, the way a point
// light is defined: 96 x 30000 over the squared distance, truncated.
int32_t white_light(float px, float py, float pz, float x, float y, float z) {
    const float dx = px - x, dy = py - y, dz = pz - z;
    float d2 = (dx * dx + dy * dy) + dz * dz;
    // A record closer than one unit is treated as if its squared distance were 30000, which gives
    // exactly 2880000 / 30000 = 96. This also avoids a division by zero when record and light
    // coincide.
    if (d2 < 1.0f) d2 = 30000.0f;
    return static_cast<int32_t>(std::trunc(static_cast<float>(96 * 30000) / d2));
}

TEST_F(SceneBTest, FightersAreLitByTheSignalAndThreeWhiteLights) {
    const uint32_t rec = 0x80250100u;
    poison(rec, rec + 0x30);
    // The record right at the signal: the signal adds its whole 96 to one channel.
    const float p[3] = {-268.0f, 210.0f, -652.0f};
    for (uint32_t k = 0; k < 3; ++k) wf(rec + 0x0C + 4 * k, p[k]);
    const int32_t base = -50 + white_light(p[0], p[1], p[2], 29.0f, 230.0f, -216.0f) +
                         white_light(p[0], p[1], p[2], -690.0f, 230.0f, -645.0f) +
                         white_light(p[0], p[1], p[2], -570.0f, 230.0f, 292.0f);
    for (uint32_t green : {1u, 0u}) {
        w32(kSceneStateWord, green);
        call(scene_b_object_light, {rec});
        // The offsets are signed halfwords, and -22 read without the cast would be 65514.
        const int32_t r = static_cast<int16_t>(r16(rec + 0x28)), g = static_cast<int16_t>(r16(rec + 0x2A)),
                      b = static_cast<int16_t>(r16(rec + 0x2C));
        EXPECT_EQ(r, base + (green ? 0 : 96)) << green;
        EXPECT_EQ(g, base + (green ? 96 : 0)) << green;
        EXPECT_EQ(b, base) << green;
    }
    // The words around the three halfwords must stay as they were, so a wider store or one more
    // channel would be caught.
    EXPECT_EQ(r32(rec + 0x24), kPoison);
    EXPECT_EQ(r16(rec + 0x2E), poison_half(rec + 0x2E));
    EXPECT_EQ(r32(rec + 0x0C), fbits(p[0]));
}

TEST_F(SceneBTest, WaitingFramesCountDownWarnAndStepTheProps) {
    use_sound_player({1, kWarning, kPassage});
    // A prop above the floor of 3584 sinks by 128 on every frame.
    w8(kObjects + 256 * 5, 59);
    w8(kObjects + 256 * 5 + 0x54, 1);
    w32(kObjects + 256 * 5 + 0x0C, 3584 + 100);
    struct Row {
        uint32_t counter;
        uint32_t signal;  // after the frame; the signal starts green
        bool warning;
    };
    // Counters 60 and 30 turn the signal red and sound the warning; 50 turns it green. The
    // neighbours 61 and 51 show that the match is exact, not a range.
    const Row rows[] = {{100, 1, false}, {61, 1, false}, {60, 0, true}, {51, 1, false}, {50, 1, false}, {30, 0, true}, {2, 1, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.counter);
        const uint32_t earlier = earlier_sound(1);
        const std::vector<testkit::SoundPending> before = sound.pending();
        w32(kSceneEventWord, r.counter);
        w32(kSceneStateWord, 1);
        w8(kEventFlag, 0);
        // The marker volume has to survive a frame without a warning, since those frames must
        // neither set a loudness nor queue a command for the player.
        w16(kSceneSoundVolume, 0x1234);
        w32(kObjects + 256 * 5 + 0x0C, 3584 + 100);
        const std::vector<uint8_t> vertex = colour(3);
        frame();
        EXPECT_EQ(r32(kSceneEventWord), r.counter - 1);
        EXPECT_EQ(r8(kEventFlag), 1u);
        EXPECT_EQ(r32(kSceneStateWord), r.signal);
        EXPECT_EQ(static_cast<int32_t>(r32(kObjects + 256 * 5 + 0x0C)), 3584 - 28);
        // At 50 the state word already reads 1 and stays 1, yet the vertices are swapped all the
        // same. The swap does not depend on a change of the word, so a test that jumps to this
        // counter sees the colours turn over.
        const bool swaps = r.warning || r.counter == 50;
        EXPECT_EQ(colour(3), swaps ? swapped(vertex) : vertex);
        if (r.warning) {
            EXPECT_TRUE(stop_pending(earlier));
            const uint32_t warning = r32(kSceneSoundHandle);
            EXPECT_EQ(handle_sound(), kWarning);
            EXPECT_TRUE(play_pending(warning));
            EXPECT_EQ(pending_values(snd::kSndevVolume, warning), (std::vector<uint32_t>{0x7FFF}));
            EXPECT_EQ(r16(kSceneSoundVolume), 0x7FFFu);
        } else {
            EXPECT_EQ(sound.pending().size(), before.size());
            EXPECT_EQ(r32(kSceneSoundHandle), earlier);
            EXPECT_EQ(r16(kSceneSoundVolume), 0x1234u);
        }
        // The queue must be empty before the next row, or its count of pending commands would
        // include this row's.
        sound.run_for(1000000);  // every sound played out
    }
    // Models stay where they are while the scene waits.
    EXPECT_EQ(r32(slot(0, 0)), kPoison);
}

TEST_F(SceneBTest, CameraCueStartsThePassageInTheSameFrame) {
    use_sound_player({1, kWarning, kPassage});
    for (uint32_t state : {2u, 3u}) {
        SCOPED_TRACE(state);
        const uint32_t earlier = earlier_sound(1);
        passage_at(7.0f, 8.0f, 9.0f);
        w32(kSceneEventWord, 500);
        // The cue needs both this timer value and run state 3. With state 2 and the same timer the
        // counter just goes from 500 to 499.
        w32(kCameraTimer, 38);
        w8(kRunState, state);
        frame();
        if (state == 2) {
            EXPECT_EQ(r32(kSceneEventWord), 499u);
            EXPECT_EQ(node_list(10), kPoison);
            EXPECT_EQ(rf(slot(0, 0)), 7.0f);
            EXPECT_EQ(r32(kSceneSoundHandle), earlier);
            continue;
        }
        EXPECT_EQ(r32(kSceneEventWord), 0u);
        for (uint32_t n = 10; n < 13; ++n) EXPECT_EQ(node_list(n), 0x801A31D0u) << n;
        // The models are put at their start and moved in the same frame, so the first position
        // that can be seen is already 25 further on.
        EXPECT_EQ(rf(slot(0, 0)), -3000.0f + 25.0f);
        EXPECT_EQ(rf(slot(0, 1)), -3100.0f + 25.0f);
        EXPECT_EQ(rf(slot(0, 2)), -3200.0f + 25.0f);
        EXPECT_TRUE(stop_pending(earlier));
        const uint32_t passage = r32(kSceneSoundHandle);
        EXPECT_EQ(handle_sound(), kPassage);
        EXPECT_TRUE(play_pending(passage));
        // 8 x (5000 - 2975) = 16200, sent the same frame.
        EXPECT_EQ(pending_values(snd::kSndevVolume, passage), (std::vector<uint32_t>{16200}));
        EXPECT_EQ(r16(kSceneSoundVolume), 16200u);
    }
}

TEST_F(SceneBTest, DrawOrderFollowsTheCameraAgainstTheOldPositions) {
    struct Row {
        float camera_x;
        uint32_t slots[3];
    };
    // Slots 0 and 2 at 100 and 3000 before the frame; after it at 125 and 3025.
    for (const Row r : {Row{3000.5f, {0, 1, 2}}, Row{3000.0f, {0, 2, 1}}, Row{100.0f, {0, 2, 1}},
                        Row{99.5f, {2, 1, 0}}}) {
        passage_at(100.0f, -1000.0f, 3000.0f);
        wf(kCameraX, r.camera_x);
        frame();
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(node_argument(10 + k), r.slots[k]) << r.camera_x << " " << k;
            // Flags and argument travel together, so a reordered node still refers to its own
            // slot: slot 2 has flags 0x31 in whichever node it is drawn.
            EXPECT_EQ(node_flags(10 + k), ((r.slots[k] + 1) << 4) | 1u) << r.camera_x << " " << k;
        }
    }
}

TEST_F(SceneBTest, LitStretchColours) {
    struct Row {
        float x;  // before the frame's step of 25
        std::vector<uint8_t> lit, dark;
    };
    // From -500 to 2000 red is 10000 / max(|x + 260|, 400), truncated, so 400 gives 25 and 401
    // gives 24. Outside that stretch the second colour is (|x| - 2000) / 24, truncated toward
    // zero, and a result still negative after that becomes 255. That is why -24 / 24 gives white
    // while -23 / 24 gives black.
    const Row rows[] = {
        {100.0f, {25, 0, 0}, {0, 0, 0}},         // 125: |385| raised to 400
        {115.0f, {25, 0, 0}, {0, 0, 0}},         // 140: 400
        {116.0f, {24, 0, 0}, {0, 0, 0}},         // 141: 401
        {1975.0f, {4, 0, 0}, {0, 0, 0}},         // 2000, the upper end, still lit: 10000 / 2260
        {-525.0f, {25, 0, 0}, {0, 0, 0}},        // -500, the lower end: |-240| raised to 400
        {3000.0f, {0, 0, 0}, {42, 42, 42}},      // 3025: 1025 / 24
        {1990.0f, {0, 0, 0}, {0, 0, 0}},         // 2015: 15 / 24
        {-1000.0f, {0, 0, 0}, {255, 255, 255}},  // -975: (975 - 2000) / 24, far below -1
        {-2001.0f, {0, 0, 0}, {255, 255, 255}},  // -1976: -24 / 24 is exactly -1
        {-2002.0f, {0, 0, 0}, {0, 0, 0}},        // -1977: -23 / 24 lies between -1 and 0
        {-2050.0f, {0, 0, 0}, {1, 1, 1}},        // -2025: 25 / 24
    };
    for (const Row& r : rows) {
        // The other two models are kept at -4000. Slot 0 in particular must stay short of the end,
        // or the frame would finish the passage.
        passage_at(-4000.0f, r.x, -4000.0f);
        frame();
        EXPECT_EQ(rf(slot(0, 1)), r.x + 25.0f);
        EXPECT_EQ(triple(kColourSets + 3), r.lit) << r.x;
        EXPECT_EQ(triple(kColourSetsEnv + 3), r.dark) << r.x;
    }
}

TEST_F(SceneBTest, LoudnessFollowsTheLeadModelsDistanceToTheEnd) {
    use_sound_player({});
    sustained_sound(kPassage);
    struct Row {
        float x0;
        uint32_t loudness;
    };
    // -975: 8 x (5000 - 975) = 32200; 25: 39800 capped; -5975: |8 x (5000 - 5975)| = 7800.
    for (const Row r : {Row{-1000.0f, 32200}, Row{0.0f, 0x7FFF}, Row{-6000.0f, 7800}, Row{4974.0f, 8}}) {
        SCOPED_TRACE(r.x0);
        // Clearing the handle lets every row start with a new sound, and the run below empties the
        // queue, so the volume command found later is this frame's own.
        w32(kSceneSoundHandle, 0);
        const uint32_t passage = earlier_sound(kPassage);
        sound.run_for(40000);
        passage_at(r.x0, 0.0f, 0.0f);
        frame();
        EXPECT_EQ(rf(slot(0, 0)), r.x0 + 25.0f);
        EXPECT_EQ(pending_values(snd::kSndevVolume, passage), (std::vector<uint32_t>{r.loudness}));
        // The loudness is 8 times the lead model's distance to 5000 on either side, limited to
        // 0x7FFF. The distance uses the position after the step: 4974 becomes 4999, which gives 8.
        EXPECT_EQ(r16(kSceneSoundVolume), r.loudness);
        sound.run_for(40000);
        EXPECT_EQ(r16(passage + snd::kSoVolume), r.loudness);  // the player took it
        EXPECT_EQ(r32(kSceneEventWord), 0u);
    }
}

TEST_F(SceneBTest, PassageEndsBeyondTheEndStopsItsSoundAndWaitsAgain) {
    use_sound_player({});
    sustained_sound(kPassage);
    for (bool with_sound : {true, false}) {
        SCOPED_TRACE(with_sound);
        w32(kSceneSoundHandle, 0);
        const uint32_t passage = with_sound ? earlier_sound(kPassage) : 0;
        sound.run_for(40000);
        // The lead model reaches exactly 5000 in the first frame and 5025 in the second. This pins
        // the end test as "greater than", with one more frame at the end point itself.
        passage_at(4975.0f, 0.0f, 0.0f);  // 5000 is not beyond the end: one more frame
        for (uint32_t n = 10; n < 13; ++n) w32(dr::kSceneNodeTable + 12 * n, 0x801A31D0u);
        w32(kSceneStateWord, 0);
        frame();
        EXPECT_EQ(r32(kSceneEventWord), 0u);
        EXPECT_EQ(node_list(10), 0x801A31D0u);
        sound.run_for(40000);
        // & 0x3FF = 0x345, and its complement 0x0BA on the other run: each bit of the mask shows.
        random = with_sound ? 0x12345u : 0xFFFFFCBAu;
        const std::vector<uint8_t> vertex = colour(0);
        w16(kSceneSoundVolume, 0x1111);
        const std::size_t queued = sound.pending().size();
        frame();
        EXPECT_EQ(rf(slot(0, 0)), 5025.0f);
        EXPECT_EQ(r32(kSceneEventWord), 300u + (with_sound ? 0x345u : 0x0BAu));
        for (uint32_t n = 10; n < 13; ++n) EXPECT_EQ(node_list(n), 0u) << n;
        EXPECT_EQ(r32(kSceneStateWord), 1u);
        EXPECT_EQ(colour(0), swapped(vertex));
        EXPECT_EQ(r16(kSceneSoundVolume), 0x1111u);  // no loudness in the last frame
        if (with_sound) {
            EXPECT_TRUE(stop_pending(passage));
            EXPECT_TRUE(pending_values(snd::kSndevVolume, passage).empty());
            sound.run_for(100000);  // the release ramp of 50 ms
            EXPECT_EQ(r32(kSceneSoundHandle), 0u);
            EXPECT_EQ(sound.in_use_count(), 0u);
            EXPECT_FALSE(sound.voice_calls(bmk::translated::audio_ram::kSynthFreeVoice, passage).empty());
        } else {
            // With no sound playing, the end of the passage must queue nothing, not even a stop
            // for a zero handle.
            EXPECT_EQ(sound.pending().size(), queued);
        }
    }
}

// From the set-up through a whole waiting period and passage and into the next wait, one
// frame every 1/60 s with the sound player running between frames.
TEST_F(SceneBTest, SignalAndPassageCycle) {
    use_sound_player({kWarning});
    sustained_sound(kPassage);
    w8(kViewContext, 0);
    // Set before the set-up, because the first wait is drawn there and not on the first frame.
    random = 0;  // the first wait is 300 frames, the second too
    call(scene_b_setup);
    // Vertex 80 is swapped but never brightened, so later frames can give it two colours and no
    // more: this one and its swap.
    const std::vector<uint8_t> green = colour(80);
    struct Change {
        uint32_t frame, signal;
    };
    std::vector<Change> signal_changes;
    std::vector<uint32_t> warnings, passage_start, passage_end;
    uint32_t signal = r32(kSceneStateWord), passage_sound = 0;
    uint32_t frame_no = 0;
    for (; frame_no < 700; ++frame_no) {
        const uint32_t handle_before = r32(kSceneSoundHandle);
        // A list on node 10 marks a passage under way. Taking it before and after the frame gives
        // the exact frame of each start and end.
        const bool passing_before = node_list(10) != 0;
        frame();
        if (r32(kSceneStateWord) != signal) {
            signal = r32(kSceneStateWord);
            signal_changes.push_back({frame_no, signal});
            EXPECT_EQ(colour(80), signal ? green : swapped(green)) << frame_no;
        }
        // A handle that turned to 0 is a sound the player has released, not a new one, so it is
        // skipped.
        if (r32(kSceneSoundHandle) != handle_before && r32(kSceneSoundHandle) != 0) {
            const uint32_t n = handle_sound();
            if (n == kWarning) {
                warnings.push_back(frame_no);
                EXPECT_EQ(r16(kSceneSoundVolume), 0x7FFFu);
            }
            if (n == kPassage) passage_sound = r32(kSceneSoundHandle);
        }
        if (!passing_before && node_list(10) != 0) passage_start.push_back(frame_no);
        if (passing_before && node_list(10) == 0) passage_end.push_back(frame_no);
        if (node_list(10) != 0) {
            EXPECT_EQ(r32(kSceneEventWord), 0u);
            // This has to be read before the player runs again below, because running it takes the
            // commands off the queue.
            const std::vector<uint32_t> sent = pending_values(snd::kSndevVolume, passage_sound);
            ASSERT_FALSE(sent.empty()) << frame_no;
            EXPECT_EQ(sent.back(), r16(kSceneSoundVolume)) << frame_no;
        }
        sound.run_for(16667);
    }
    // Counter 300 on the first frame: 60 left on frame 240, 50 on 250, 30 on 270, 1 on 299.
    // The passage runs from -3000 by 25 a frame until it is beyond 5000: 321 frames.
    EXPECT_EQ(warnings, (std::vector<uint32_t>{240, 270}));
    EXPECT_EQ(passage_start, (std::vector<uint32_t>{299}));
    // The first passage frame already shows -2975, so n frames later the lead model is at -2975 +
    // 25n. That first exceeds 5000 at n = 320, with 5025.
    EXPECT_EQ(passage_end, (std::vector<uint32_t>{299 + 320}));
    ASSERT_EQ(signal_changes.size(), 4u);
    // The signal is red from the first warning for 10 frames, green for 20, then red from the
    // second warning through the whole passage. It turns green again on the frame that ends the
    // passage.
    const uint32_t want[4][2] = {{240, 0}, {250, 1}, {270, 0}, {619, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(signal_changes[i].frame, want[i][0]) << i;
        EXPECT_EQ(signal_changes[i].signal, want[i][1]) << i;
    }
    EXPECT_NE(passage_sound, 0u);
    // The passage's sound was stopped at its end and has been released; the next wait runs.
    EXPECT_EQ(r32(kSceneSoundHandle), 0u);
    EXPECT_EQ(sound.in_use_count(), 0u);
    // The new wait is drawn on frame 619 and first counted down on 620. Frames 620 to 699 make 80
    // steps, which leaves 220.
    EXPECT_EQ(r32(kSceneEventWord), 300u - (frame_no - 620));
    EXPECT_EQ(colour(80), green);
}

}  // namespace
}  // namespace arenas_test
