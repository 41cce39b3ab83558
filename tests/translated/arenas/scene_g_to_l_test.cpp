// Scenes G, H, K and L: what each set-up leaves on a poisoned block, the group-0 hooks, scene
// G's lamp and scene H's block animation, sway and coupled objects.
#include <cmath>

#include "scenes_fixture.h"

namespace arenas_test {
namespace {

// Runs the set-ups, draw hooks and some frame and light routines of six scenes on poisoned memory,
// and checks what they write as well as what they leave alone. SceneGToLTest replaces callees with
// fakes that store their arguments in seen, from which order, calls_to and the argument helpers
// read. Float constants and colour descriptors are overwritten with values derived from their
// addresses, so an expected value names the place it was read from. SceneHFrameTest builds on this
// with a fixed starting state for the per-frame tests of scene H.
constexpr uint32_t kDataLoad = 0x8001BB48u;
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;
constexpr uint32_t kPointLightAdd = 0x8001378Cu;
constexpr uint32_t kCameraRoll = 0x800694D0u;

class SceneGToLTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kDataLoad, kBufferTwoPass, kPointLightAdd}) {
            // v is captured by value, as one lambda serves three addresses and has to note which
            // was called. The arguments are copied at once: a0 to a3 are registers 4 to 7, and the
            // next four words start at sp+0x10.
            fakes.add(v, [this, v](uint8_t* rdram, DedaraContext* ctx) {
                SceneCall c{v, {}, {}};
                for (int i = 0; i < 4; ++i) {
                    c.a[i] = static_cast<uint32_t>(ctx->gpr[4 + i]);
                    c.stack[i] = dedara::lwu(rdram, ctx->sp + 0x10 + 4 * i);
                }
                seen.push_back(c);
            });
        }
        // Each float in this range becomes the low 12 bits of its own address: the one at
        // 0x8004879C reads as 0x79C = 1948. Reading a neighbouring constant therefore gives a
        // different number.
        for (uint32_t a = 0x8004879Cu; a <= 0x80048800u; a += 4) wf(a, static_cast<float>(a & 0xFFF));
        // Each byte equals its offset, so a colour descriptor at 0x80044D74 starts with 0x74.
        for (uint32_t i = 0; i < 0xA0; ++i) w8(0x80044D00u + i, i);
    }
    // Must use the same formula as the loop in SetUp, or the expected values no longer match the
    // memory.
    static float constant(uint32_t a) { return static_cast<float>(a & 0xFFF); }
    // Checks the words that the six set-ups share. colours is the low address byte of the scene's
    // descriptor, and fight the value expected in kSceneFightValue.
    void check_common(uint32_t model, uint32_t hook, uint32_t frame, uint32_t object, uint32_t colours, float offset, float scale,
                      uint32_t sprite2, uint32_t fight) {
        EXPECT_EQ(r32(kSceneModelList), model);
        EXPECT_EQ(r32(kSceneDrawHook), hook);
        EXPECT_EQ(r32(kSceneDrawCallback), kSkyListBuild);
        EXPECT_EQ(r32(kScenePerFrameCallback), frame);
        EXPECT_EQ(r32(kSceneObjectCallback), object);
        EXPECT_EQ(r8(kTopSkyColour), colours & 0xFF);  // descriptor byte 0 is its low address byte
        EXPECT_EQ(rf(kSceneOffset), offset);
        EXPECT_EQ(rf(kSceneScale), scale);
        EXPECT_EQ(r8(kSceneSpriteParameter), 1u);
        EXPECT_EQ(r8(kSceneSpriteParameter2), sprite2);
        EXPECT_EQ(r8(kSceneFightValue), fight);
        // A set-up empties the late pass of group 0 but leaves the counts of group 1 alone, in
        // both passes, so those must still be poison.
        EXPECT_EQ(count(1, 0), 0u);
        EXPECT_EQ(count(0, 1), poison_byte(dr::kNodeOrderEarlyCounts + 1));
        EXPECT_EQ(count(1, 1), poison_byte(dr::kNodeOrderLateCounts + 1));
    }
    std::vector<uint32_t> fx_args() const {
        // at(0) throws if the call never came, so the test fails there instead of reading past the
        // end of the vector.
        const SceneCall c = calls_to(kFxSetup).at(0);
        return {c.a[0], c.a[1], c.a[2], c.a[3]};
    }
    // Returns eight words whatever the callee takes. For one with seven arguments the last word is
    // just what lay on the caller's stack, and the test has to leave it out.
    std::vector<uint32_t> all_args(uint32_t v) const {
        const SceneCall c = calls_to(v).at(0);
        return {c.a[0], c.a[1], c.a[2], c.a[3], c.stack[0], c.stack[1], c.stack[2], c.stack[3]};
    }
};

TEST_F(SceneGToLTest, SceneGSetup) {
    // With view context 0 the set-up also loads the overlay image, as the call order below shows;
    // scene H runs with 1 and has no such call.
    w8(kViewContext, 0);
    call(scene_g_setup);
    const uint32_t lists[7] = {0x801991B0, 0x8019B650, 0x8019BE10, 0x8019D340, 0x8019E580, 0x8019EF50, 0x8019E040};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(node_list(i), lists[i]);
        EXPECT_EQ(node_flags(i), i == 6 ? 4u : 0u);
        // The arguments of these seven nodes are not written, so they must still be poison.
        EXPECT_EQ(node_argument(i), kPoison);
    }
    // Nodes 7 to 9 are skipped. A node takes 12 bytes with its flags at offset 4, which gives the
    // address of the expected poison.
    for (uint32_t i : {7u, 8u, 9u}) EXPECT_EQ(node_flags(i), poison_half(dr::kSceneNodeTable + 12 * i + 4));
    // Nodes 10 and 11 carry an argument, 0 and 1, in place of a display list: the list word of
    // node 10 stays poisoned.
    EXPECT_EQ(node_list(10), kPoison);
    EXPECT_EQ(node_flags(10), 3u);
    EXPECT_EQ(node_argument(10), 0u);
    EXPECT_EQ(node_argument(11), 1u);
    EXPECT_EQ(count(0, 0), 9u);
    // Rows of one group are 7 bytes apart, so the tenth row is at offset 63. It must be untouched,
    // as the count is 9.
    EXPECT_EQ(group_rows(0, 0, 10), (std::vector<uint32_t>{5, 4, 0, 3, 1, 2, 6, 10, 11, poison_byte(dr::kNodeOrderEarly + 63)}));
    check_common(0x801933C0, 0x80018404, 0x8001ACB0, 0x8001841C, 0x74, -70.0f, 260.0f, 1, 13);
    // The fourth record is written as 0 and the fifth is left alone, so the set-up fills exactly
    // four.
    EXPECT_EQ(words(kPropModelRecords, 5), (std::vector<uint32_t>{0x8019FD60, 0x8019FF90, 0x801A0140, 0, kPoison}));
    EXPECT_EQ(words(kPropPoseRecords, 5), (std::vector<uint32_t>{0, 0, 0, 0, kPoison}));
    EXPECT_EQ(r32(slot(0, 0)), kPoison);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kOverlayImageLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    EXPECT_EQ(calls_to(kOverlayImageLoad)[0].a[0], 0u);
    // Floats passed in integer registers arrive as raw bits, hence fbits. The leading 2 matches
    // the two row entries checked next; the third entry stays poisoned.
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{2, fbits(260.0f), fbits(260.0f), 200}));
    EXPECT_EQ(bytes(dr::kFxRowEntries, 3), (std::vector<uint8_t>{20, 20, static_cast<uint8_t>(poison_byte(dr::kFxRowEntries + 2))}));
    const float origins[6] = {constant(0x8004879C), 30.0f, constant(0x800487A0), constant(0x800487A4), 30.0f, constant(0x800487A8)};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(rf(dr::kFxRowOrigins + 4 * i), origins[i]);
    EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 255, 0, 0}));
    // The tables follow one another, which helps to check the addresses: 12 words from 0x80045860
    // end at 0x80045890, and 12 half-words from there end at 0x800458A8.
    EXPECT_EQ(all_args(kModelsExpand),
              (std::vector<uint32_t>{0x80045860, 0x80045890, 0x800458A8, 0x800458D8, 0x802E917C, 0x800458F0, 0x80045920, 12}));
    // The second argument is the address that the model expansion got as its fifth. The three
    // addresses are 0x8C apart, which is 35 words, the count passed last.
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802E9208, 0x802E917C, 0x802E9294, 35}));
}

TEST_F(SceneGToLTest, SceneHSetup) {
    w8(kViewContext, 1);
    call(scene_h_setup);
    EXPECT_EQ(node_list(0), 0x801A4550u);
    EXPECT_EQ(node_flags(0), 2u);
    EXPECT_EQ(node_argument(0), 0u);
    EXPECT_EQ(node_list(1), 0x8019ADC0u);
    EXPECT_EQ(node_flags(1), 0u);
    EXPECT_EQ(node_argument(1), kPoison);
    EXPECT_EQ(node_list(2), kPoison);
    EXPECT_EQ(count(0, 0), 1u);
    // One row is used, so the byte 7 further on, row 1, still holds poison.
    EXPECT_EQ(group_rows(0, 0, 2), (std::vector<uint32_t>{0, poison_byte(dr::kNodeOrderEarly + 7)}));
    check_common(0x8019ADC0, 0x8001869C, 0x800186B4, 0x8001377C, 0x20, 0.0f, 50.0f, 1, 14);
    EXPECT_EQ(rf(slot(0, 0)), 370.0f);
    EXPECT_EQ(rf(slot(1, 0)), constant(0x800487AC));
    EXPECT_EQ(rf(slot(2, 0)), -380.0f);
    // Of the six values in pose record 0, the first three are a position and the rest are zeroed;
    // record 1 must stay poisoned throughout.
    for (uint32_t k = 3; k < 6; ++k) EXPECT_EQ(r32(slot(k, 0)), 0u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r32(slot(k, 1)), kPoison);
    EXPECT_EQ(words(kPropModelRecords, 5), (std::vector<uint32_t>{0, 0, 0x801A4240, 0, kPoison}));
    EXPECT_EQ(r8(kScenePrivateByte91C), 0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));  // no overlay at 640 x 480
    // The first argument is 0, and accordingly the row entry checked next has not been written.
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{0, fbits(50.0f), fbits(50.0f), 0}));
    EXPECT_EQ(r8(dr::kFxRowEntries), poison_byte(dr::kFxRowEntries));
    EXPECT_EQ(all_args(kModelsExpand),
              (std::vector<uint32_t>{0x80045950, 0x80045960, 0x80045968, 0x80045978, 0x802EE8E8, 0x80045980, 0x80045990, 4}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802EE98C, 0x802EE8E8, 0x802EEA30, 41}));
}

TEST_F(SceneGToLTest, SceneISetup) {
    for (uint32_t shift : {0u, 1u}) {
        // The table is poisoned again before the second run, so that values left by the first
        // cannot satisfy the checks. seen is cleared for the same reason.
        poison(dr::kSceneNodeTable, dr::kModelMatrixCount);
        seen.clear();
        w8(kViewContext, shift);
        call(scene_i_setup);
        // Node 0 is the one whose argument depends on the view context. The checks after the loop
        // see the second run, with shift 1, and so expect 0 for it.
        EXPECT_EQ(node_argument(0), shift == 0 ? 0x80187070u : 0u);
    }
    const uint32_t lists[9] = {0x801870D0, 0x80187220, 0x80188C40, 0x8018B540, 0x8018B5A0, 0x8018B600, kPoison, 0x801825C0, 0x8018B660};
    const uint32_t flags[9] = {5, 0, 0, 1, 1, 1, 3, 0, 0};
    const uint32_t args[9] = {0, kPoison, kPoison, 0, 1, 2, 0, kPoison, kPoison};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(node_list(i), lists[i]) << i;
        EXPECT_EQ(node_flags(i), flags[i]) << i;
        EXPECT_EQ(node_argument(i), args[i]) << i;
    }
    EXPECT_EQ(group_rows(0, 0, 9), (std::vector<uint32_t>{6, 7, 8, 3, 4, 5, 1, 2, 0}));
    EXPECT_EQ(count(0, 0), 9u);
    check_common(0, 0x80018EC0, 0x80018ED8, 0x8001377C, 0x08, -40.0f, 110.0f, 1, 15);
    // Each row is the position of one model, and slot takes the component first and the record
    // second.
    const float pos[3][3] = {{216, constant(0x800487B0), 256}, {constant(0x800487B4), -1000, 692}, {158, -1000, constant(0x800487B8)}};
    for (uint32_t s = 0; s < 3; ++s) {
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rf(slot(k, s)), pos[s][k]);
        for (uint32_t k = 3; k < 6; ++k) EXPECT_EQ(r32(slot(k, s)), 0u);
    }
    EXPECT_EQ(r32(slot(0, 3)), kPoison);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{1, fbits(10.0f), fbits(100.0f), 30}));
    EXPECT_EQ(r8(dr::kFxRowEntries), 20u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rf(dr::kFxRowOrigins + 4 * k), constant(0x800487BC + 4 * k));
    EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{240, 240, 240, 224, 224, 224, 208, 208, 208}));
    // With nine models the half-word tables take 18 bytes and are padded to 20: 0x800459C4 + 18 is
    // 0x800459D6, but the next table starts at 0x800459D8.
    EXPECT_EQ(all_args(kModelsExpand),
              (std::vector<uint32_t>{0x800459A0, 0x800459C4, 0x800459D8, 0x800459FC, 0x802DF420, 0x80045A10, 0x80045A34, 9}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802DF45C, 0x802DF420, 0x802DF498, 15}));
}

TEST_F(SceneGToLTest, SceneJSetup) {
    w8(kViewContext, 0);
    // Replaces the address-derived 0x7DC = 2012 with a round number. The checks expect 90 as the
    // scene scale and half of it, 45, in the effect arguments.
    wf(0x800487DCu, 90.0f);
    call(scene_j_setup);
    const uint32_t lists[4] = {kPoison, kPoison, 0x80187880, 0x8018B8F0};
    const uint32_t flags[4] = {3, 3, 0, 1};
    const uint32_t args[4] = {0, 1, kPoison, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(node_list(i), lists[i]) << i;
        EXPECT_EQ(node_flags(i), flags[i]) << i;
        EXPECT_EQ(node_argument(i), args[i]) << i;
    }
    // Node 4 starts at 4 x 12 = 48, so its flags are at 52; poison there shows that the set-up
    // stops after four nodes.
    EXPECT_EQ(node_flags(4), poison_half(dr::kSceneNodeTable + 52));
    EXPECT_EQ(group_rows(0, 0, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(count(0, 0), 4u);
    check_common(0x80184DC0, 0x80019228, 0x80019240, 0x8001377C, 0x38, 0.0f, 90.0f, 0, 16);
    EXPECT_EQ(rf(slot(0, 0)), 42.0f);
    EXPECT_EQ(rf(slot(1, 0)), 65.0f);
    EXPECT_EQ(rf(slot(2, 0)), constant(0x800487D8));
    EXPECT_EQ(r32(slot(0, 1)), kPoison);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kOverlayImageLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    // The overlay image number is 1 here, where scene G asks for 0.
    EXPECT_EQ(calls_to(kOverlayImageLoad)[0].a[0], 1u);
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{2, fbits(45.0f), fbits(45.0f), 200}));
    EXPECT_EQ(bytes(dr::kFxRowEntries, 2), (std::vector<uint8_t>{20, 30}));
    // Two origins of three floats: they differ in the first value and share 47 and the constant at
    // 0x800487E0.
    const float origins[6] = {-64, 47, constant(0x800487E0), 1, 47, constant(0x800487E0)};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(rf(dr::kFxRowOrigins + 4 * i), origins[i]);
    EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{128, 128, 128, 64, 64, 64, 0, 0, 0}));
    EXPECT_EQ(all_args(kModelsExpand),
              (std::vector<uint32_t>{0x80045A58, 0x80045A64, 0x80045A6C, 0x80045A78, 0x802DEEB0, 0x80045A80, 0x80045A8C, 3}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802DEEF8, 0x802DEEB0, 0x802DEF40, 18}));
}

TEST_F(SceneGToLTest, SceneIModelsTurnInDoublePrecisionWithinTheLimit) {
    wf(0x800487C8u, 360.0f);
    // The step is stored as a double, unlike the limit above, which is a float.
    wd(0x800487D0u, 0.1);
    struct Row {
        float a0, a2;
        float want0, want2;
    };
    // Slots 0 and 1 turn upwards and slot 2 downwards. The second row shows the precision: 0.1f is
    // slightly more than 0.1, so the double difference is about 1.5e-9, while a single-precision
    // subtraction would give exactly 0.
    const Row rows[] = {
        {1.0f, 1.0f, static_cast<float>(1.0 + 0.1), static_cast<float>(1.0 - 0.1)},
        {359.9f, 0.1f, static_cast<float>(static_cast<double>(359.9f) + 0.1), static_cast<float>(static_cast<double>(0.1f) - 0.1)},
        {360.0f, 0.0f, 0.0f, 360.0f},  // past the limit: 0; below 0: the limit
    };
    for (const Row& r : rows) {
        wf(slot(4, 0), r.a0);
        wf(slot(4, 1), r.a0);
        wf(slot(4, 2), r.a2);
        call(scene_i_frame);
        EXPECT_EQ(rf(slot(4, 0)), r.want0) << r.a0;
        EXPECT_EQ(rf(slot(4, 1)), r.want0) << r.a0;
        EXPECT_EQ(rf(slot(4, 2)), r.want2) << r.a2;
    }
    // An angle equal to the limit after its step stays; 0.0 after the step in slot 2 stays.
    wd(0x800487D0u, 0.5);
    // 0.5 is exact in binary, so 359.5 + 0.5 hits the limit precisely and 0.5 - 0.5 is a true 0.
    // Both ends of the range are thus included.
    wf(slot(4, 0), 359.5f);
    wf(slot(4, 2), 0.5f);
    call(scene_i_frame);
    EXPECT_EQ(rf(slot(4, 0)), 360.0f);
    EXPECT_EQ(rf(slot(4, 2)), 0.0f);
}

TEST_F(SceneGToLTest, SceneJCouplesEveryHandler60Object) {
    const uint32_t obj = 0x801D34C0u;
    // The objects are 256 bytes apart and the first byte is the handler number. Clearing it in all
    // 40 leaves no object with handler 60.
    for (uint32_t s = 0; s < 40; ++s) w8(obj + 256 * s, 0);
    wf(slot(5, 0), 10.0f);
    w8(kViewContext, 0);
    call(scene_j_frame);
    EXPECT_EQ(rf(slot(5, 0)), 10.0f);  // no such object
    // Slot 39 is the last of the 40, so a loop that ended one short would be noticed.
    w8(obj + 256 * 1, 60);
    w8(obj + 256 * 39, 60);
    w16(obj + 256 * 1 + 0x54, 256);
    w16(obj + 256 * 39 + 0x54, 0xFF00);  // -256
    // The objects share one angle, and each works on what the one before it left: 10 - 256/256 = 9
    // after slot 1, then 9 + 1 = 10 after slot 39.
    call(scene_j_frame);
    // Slot 1: rC = 9; h84 = trunc(9 x 1.28 + 256) = 267. Slot 39: rC = 10; h84 = trunc(12.8 - 256) = -243.
    EXPECT_EQ(rf(slot(5, 0)), 10.0f);
    EXPECT_EQ(static_cast<int16_t>(r16(obj + 256 * 1 + 0x54)), 267);
    // The exact value is -243.2. It is cut towards zero, where rounding down would give -244.
    EXPECT_EQ(static_cast<int16_t>(r16(obj + 256 * 39 + 0x54)), -243);
    // In the front end, view context 1, the coupling does not run, so the half-word keeps its 267.
    w8(kViewContext, 1);
    call(scene_j_frame);
    EXPECT_EQ(static_cast<int16_t>(r16(obj + 256 * 1 + 0x54)), 267);
}

TEST_F(SceneGToLTest, SceneKSetup) {
    w8(kViewContext, 0);
    call(scene_k_setup);
    // The first six nodes have flag 3 and no list; the argument is the node's own number.
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(node_list(i), kPoison);
        EXPECT_EQ(node_flags(i), 3u);
        EXPECT_EQ(node_argument(i), i);
    }
    EXPECT_EQ(node_list(6), 0x801848F0u);
    EXPECT_EQ(node_flags(6), 4u);
    EXPECT_EQ(node_list(7), 0x801850E0u);
    EXPECT_EQ(node_flags(7), 0u);
    EXPECT_EQ(node_argument(7), kPoison);
    // The six numbered nodes are drawn in reverse, 5 down to 0, before the two that have a display
    // list.
    EXPECT_EQ(group_rows(0, 0, 8), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0, 6, 7}));
    EXPECT_EQ(count(0, 0), 8u);
    check_common(0x8017F5C0, 0x80019754, 0x8001ACB0, 0x8001377C, 0x80, 60.0f, 50.0f, 0, 17);
    // This set-up places no prop, so pose and model records keep their poison.
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r32(slot(k, 0)), kPoison);
    EXPECT_EQ(r32(kPropModelRecords), kPoison);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{6, fbits(50.0f), fbits(50.0f), 255}));
    EXPECT_EQ(bytes(dr::kFxRowEntries, 6), (std::vector<uint8_t>{15, 15, 10, 10, 10, 10}));
    // Rows 0 and 1 share y0 and z0, and rows 4 and 5 share y4, so a few constants are read once
    // and used twice.
    const float y0 = constant(0x800487E4), z0 = constant(0x800487E8), y4 = constant(0x800487EC);
    const float origins[18] = {-1400, y0, z0, constant(0x800487F0), y0, z0, -480, 320, 0, 460, constant(0x800487F4), 0,
                               constant(0x800487F8), y4, -500, constant(0x800487FC), y4, constant(0x80048800)};
    // Six rows of three floats, in line with the six row entries above.
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(rf(dr::kFxRowOrigins + 4 * i), origins[i]) << i;
    EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{255, 128, 0, 255, 255, 0, 255, 255, 64}));
    EXPECT_EQ(all_args(kModelsExpand),
              (std::vector<uint32_t>{0x80045A98, 0x80045AA4, 0x80045AAC, 0x80045AB8, 0x802DC744, 0x80045AC0, 0x80045ACC, 3}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802DC774, 0x802DC744, 0x802DC7A4, 12}));
}

TEST_F(SceneGToLTest, SceneLSetup) {
    w8(kViewContext, 0);
    call(scene_l_setup);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(node_list(i), kPoison) << i;
    EXPECT_EQ(count(0, 0), 0u);
    // The first row is written as 0 although the count is 0, so no entry of it is drawn.
    EXPECT_EQ(r8(dr::kNodeOrderEarly), 0u);
    EXPECT_EQ(r8(dr::kNodeOrderEarly + 7), poison_byte(dr::kNodeOrderEarly + 7));
    check_common(0x801764E0, 0x800198B8, 0x8001ACB0, 0x8001377C, 0x8C, 0.0f, 250.0f, 0, 9);
    // Scene L has a single model and calls the buffer routine directly, where the other set-ups go
    // through the model expansion.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kFxSetup, kBufferTwoPass, kBlocksUnpack}));
    EXPECT_EQ(fx_args(), (std::vector<uint32_t>{0, fbits(250.0f), fbits(250.0f), 0}));
    const std::vector<uint32_t> two = all_args(kBufferTwoPass);
    // The callee takes seven arguments, so the eighth recorded word is dropped. The seventh,
    // 0x801764E0, is also the model list that check_common expects.
    EXPECT_EQ(std::vector<uint32_t>(two.begin(), two.begin() + 7),
              (std::vector<uint32_t>{0x802D4000, 84, 0x802D4158, 116, 0x802D6098, 0x80176780, 0x801764E0}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802D60A4, 0x802D6098, 0x802D60B0, 3}));
}

TEST_F(SceneGToLTest, EveryHookStoresItsArgumentsHomeAndPicksGroup0) {
    for (dedara::Func* hook : {scene_g_draw_hook, scene_h_draw_hook, scene_i_draw_hook, scene_j_draw_hook, scene_k_draw_hook,
                               scene_l_draw_hook}) {
        // Poisoned afresh for each hook, or the words stored by the previous one would satisfy the
        // check.
        poison(kStack, kStack + 16);
        testkit::ContextBuilder ctx(rdram_, kStack);
        // All four bytes of each argument are set, so storing a byte or half-word instead of the
        // full word would leave poison behind.
        for (uint32_t i = 0; i < 4; ++i) ctx.arg(i, 0xFFFFFF00u + i);
        hook(rdram_, ctx);
        // v0 is the group to draw. The context is built by hand here because the test needs this
        // register after the return.
        EXPECT_EQ(ctx->v0, 0);
        // An o32 caller reserves 16 bytes at its stack pointer for a0 to a3; the hook writes its
        // arguments there.
        EXPECT_EQ(words(kStack, 4), (std::vector<uint32_t>{0xFFFFFF00u, 0xFFFFFF01u, 0xFFFFFF02u, 0xFFFFFF03u}));
    }
}

TEST_F(SceneGToLTest, SceneGLampClearsThenAddsTheLight) {
    const uint32_t rec = 0x80250000u;
    poison(rec, rec + 0x30);
    call(scene_g_object_light, {rec});
    // Six bytes are cleared from 0x28, so the second word has a zero upper half and the poison of
    // 0x2E below it. The light call is a fake that writes nothing, so the zeros come from the
    // clearing step.
    EXPECT_EQ(words(rec + 0x28, 2), (std::vector<uint32_t>{0, poison_half(rec + 0x2E)}));
    // Seven arguments count. The eighth word is compared with itself, as it is just what the stack
    // held.
    EXPECT_EQ(all_args(kPointLightAdd), (std::vector<uint32_t>{rec, fbits(-3417.0f), fbits(45.0f), fbits(3200.0f), 48, 16, 0,
                                                              all_args(kPointLightAdd)[7]}));
    EXPECT_EQ(r32(rec + 0x24), kPoison);
}

// Starts scene H's frame routine from a known state: all 20 animation steps last 2 frames, the
// step, frame and sway counters are 0, the view is the front end, so objects are not coupled, and
// run state 0 keeps the late-pass switch off.
class SceneHFrameTest : public SceneGToLTest {
protected:
    void SetUp() override {
        SceneGToLTest::SetUp();
        for (uint32_t z = 0; z < 20; ++z) w8(0x80044F68u + z, 2);
        w8(0x8004AD78u, 0);
        w8(0x8004AD79u, 0);
        w8(kScenePrivateByte91C, 0);
        w8(kViewContext, 1);
        w8(0x8004A2D1u, 0);
    }
};

TEST_F(SceneHFrameTest, SwayFollowsTheCounter) {
    struct Row {
        uint32_t c;
        int32_t q;
        uint32_t next;
    };
    // Over 240 frames q falls from 60 to -59, starts again at -60 and climbs to 59. In numbers it
    // is 60 - c below 120 and c - 180 from there on; after 239 the counter returns to 0.
    for (const Row r : {Row{0, 60, 1}, Row{119, -59, 120}, Row{120, -60, 121}, Row{239, 59, 0}, Row{180, 0, 181}}) {
        w8(kScenePrivateByte91C, r.c);
        call(scene_h_frame);
        const double q = r.q;
        // The quotient is worked out in double and rounded once to float, as the comparison is
        // exact. The divisor grows with q, which flattens the sway near its ends.
        EXPECT_EQ(rf(kCameraRoll), static_cast<float>(q / (std::fabs(q) * 0.25 + 20.0))) << r.c;
        EXPECT_EQ(r8(kScenePrivateByte91C), r.next);
    }
    // Checks the first value once more with plain numbers: 60 x 0.25 + 20 = 35.
    w8(kScenePrivateByte91C, 0);
    call(scene_h_frame);
    EXPECT_EQ(rf(kCameraRoll), static_cast<float>(60.0 / 35.0));
}

// The late-pass switch needs run state 3 and camera timer 20 together; it writes the model
// word, the first-pass count and the late table's group 0 (node 1 then node 0, count 2).
TEST_F(SceneHFrameTest, LatePassSwitchNeedsRunState3AndCameraTimer20) {
    struct Row {
        uint32_t state, timer;
        bool switches;
    };
    // The failing rows miss by one on either side. The last timer, 0x10014, has 20 in its low
    // half-word, so it shows that the full word is compared.
    for (const Row r : {Row{3, 20, true}, Row{2, 20, false}, Row{4, 20, false}, Row{3, 19, false}, Row{3, 21, false},
                        Row{3, 0x10014, false}}) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.timer);
        w8(0x8004A2D1u, r.state);
        w32(0x800697B4u, r.timer);
        // The outputs are preset again for each row, because a row that switches overwrites them.
        // Rows 0 and 1 of the late table's group 0 are 7 bytes apart.
        w32(0x8004A92Cu, 0x80123456u);
        w8(0x8004A620u, 9);
        w8(0x8004A578u, 7);
        w8(0x8004A57Fu, 8);
        w8(0x8004A628u, 5);
        call(scene_h_frame);
        EXPECT_EQ(r32(0x8004A92Cu), r.switches ? 0u : 0x80123456u);
        EXPECT_EQ(r8(0x8004A620u), r.switches ? 0u : 9u);
        EXPECT_EQ(r8(0x8004A578u), r.switches ? 1u : 7u);
        EXPECT_EQ(r8(0x8004A57Fu), r.switches ? 0u : 8u);
        EXPECT_EQ(r8(0x8004A628u), r.switches ? 2u : 5u);
    }
}

TEST_F(SceneHFrameTest, BlockAnimationWalksForwardsAndBack) {
    std::vector<uint32_t> blocks;
    // 20 steps of 2 frames make 40 frames; the last two show the return to the first step.
    for (int f = 0; f < 42; ++f) {
        call(scene_h_frame);
        // Turns the texture address back into a block number: blocks are 4096 bytes long and start
        // at 0x80190DC0.
        blocks.push_back((r32(0x8019C58Cu) - 0x80190DC0u) / 4096u);
    }
    std::vector<uint32_t> want;
    for (uint32_t z = 0; z < 20; ++z) {
        // Steps 0-9 show blocks 0 to 9, and steps 10-19 go back from 9 to 0. Block 9 therefore
        // stays for two steps, or four frames.
        want.push_back(z < 10 ? z : 19 - z);
        want.push_back(z < 10 ? z : 19 - z);
    }
    want.push_back(0);
    want.push_back(0);
    EXPECT_EQ(blocks, want);

    // A duration byte of 0 holds its step for 256 frames.
    w8(0x80044F68u + 3, 0);
    w8(0x8004AD78u, 3);
    w8(0x8004AD79u, 0);
    int frames = 0;
    // The limit of 1000 turns a step that never ends into a failed check instead of a test that
    // hangs.
    while (r8(0x8004AD78u) == 3 && frames < 1000) {
        call(scene_h_frame);
        ++frames;
    }
    // This fits an 8-bit frame count that is stepped before it is compared with the duration:
    // starting from 0, it is 0 again after 256 steps.
    EXPECT_EQ(frames, 256);
}

TEST_F(SceneHFrameTest, LateSwitchAndObjectCoupling) {
    w8(0x8004A2D1u, 3);
    w32(0x800697B4u, 20);
    w32(kSceneModelList, 0x1234);
    call(scene_h_frame);
    EXPECT_EQ(r32(kSceneModelList), 0u);
    EXPECT_EQ(count(0, 0), 0u);
    EXPECT_EQ(count(1, 0), 2u);
    // Node 1 comes before node 0, and both have moved from the early pass, whose count is now 0,
    // to the late one.
    EXPECT_EQ(group_rows(1, 0, 2), (std::vector<uint32_t>{1, 0}));

    // Objects: only handler 60 is coupled, and only in the fight.
    const uint32_t obj = 0x801D34C0u;
    for (uint32_t s = 0; s < 40; ++s) w8(obj + 256 * s, 0);
    w8(obj + 256 * 2, 60);
    w16(obj + 256 * 2 + 0x54, 512);
    w16(obj + 256 * 2 + 0x56, 0xFFF6);  // -10
    wf(slot(3, 0), 1.0f);
    wf(slot(5, 0), 2.0f);
    call(scene_h_frame);  // front end: untouched
    EXPECT_EQ(r16(obj + 256 * 2 + 0x54), 512u);
    // Switches to the fight, where the coupling runs. The sway counter is set back to 0 because
    // the call above advanced it, and the roll has to be 60/35 for the numbers below.
    w8(kViewContext, 0);
    w8(kScenePrivateByte91C, 0);
    call(scene_h_frame);
    // roll 60/35: E = 10.29 -> a = 5; h86 = -5; rA = 2 + 1 = 3; h84 = trunc(512 - 7.68) = 504;
    // rC = 2 + 5/256; h86 = trunc(rC x 2.56 - 5) = 0.
    EXPECT_EQ(static_cast<int16_t>(r16(obj + 256 * 2 + 0x54)), 504);
    // The angle takes in the speed first, 1 + 512/256 = 3, and the new angle then slows the speed
    // by 3 x 2.56 = 7.68.
    EXPECT_EQ(rf(slot(3, 0)), 3.0f);
    EXPECT_EQ(rf(slot(5, 0)), 2.0f - (-5.0f) / 256.0f);
    // Here too the updated angle is used: 2.0195 x 2.56 is about 5.17, and adding -5 leaves 0.17,
    // which is cut to 0.
    EXPECT_EQ(static_cast<int16_t>(r16(obj + 256 * 2 + 0x56)),
              static_cast<int16_t>(std::trunc((2.0f + 5.0f / 256.0f) * 256.0f / 100.0f + -5.0f)));
    EXPECT_EQ(r16(obj + 256 * 3 + 0x54), 0u);
}

}  // namespace
}  // namespace arenas_test
