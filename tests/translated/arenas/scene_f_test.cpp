// Scene F: the set-up on a poisoned block (fight and presentation), the camera-height order,
// the event, the spin and the presentation flight.
#include <cmath>

#include "scenes_fixture.h"

namespace arenas_test {
namespace {

constexpr uint32_t kRoutePick = 0x8001B658u;
constexpr uint32_t kMoverStep = 0x8001ACB8u;
constexpr uint32_t kBackdropLoad = 0x800142A0u;
constexpr uint32_t kHandler59 = 0x800154A0u;
constexpr uint32_t kTurnAlt = 0x8001BACCu;
constexpr uint32_t kAdvance = 0x8001B544u;
constexpr uint32_t kCameraY = 0x800694C0u;

class SceneFTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kRoutePick, kMoverStep, kBackdropLoad, kHandler59, kTurnAlt, kAdvance}) {
            fakes.add(v, [this, v](uint8_t*, DedaraContext* ctx) {
                // These calls are noted with two integer arguments and two fixed zeros. A float
                // argument has to be read from the registers that the fakes keep, as the flight
                // test does.
                seen.push_back({v, {static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), 0, 0}, {}});
            });
        }
        // Giving the 17 constants different values makes a mix-up visible: the one at 0x8004873C
        // reads 0x73C = 1852, so a transform filled from a neighbouring address fails its check.
        for (uint32_t a = 0x8004873Cu; a <= 0x8004877Cu; a += 4) wf(a, static_cast<float>(a & 0xFFF));
        wf(0x80048780u, 360.0f);
        wd(0x80048788u, 0.5);
        // An odd number that no other constant here has. It turns up again as the z at which the
        // presentation flight starts.
        wf(0x80048790u, -1234.0f);
        wf(0x80048794u, 360.0f);
        wf(0x80048798u, 45.0f);
    }
    static float constant(uint32_t a) { return static_cast<float>(a & 0xFFF); }
};

TEST_F(SceneFTest, FightSetup) {
    // This byte selects the form of the set-up: 0 gives the fight, 1 the presentation.
    w8(kViewContext, 0);
    call(scene_f_setup);
    EXPECT_EQ(node_list(0), 0x801A33D0u);
    EXPECT_EQ(node_flags(0), 1u);
    EXPECT_EQ(node_argument(0), 7u);
    EXPECT_EQ(node_argument(1), 0u);  // slot 0 written over the poison
    EXPECT_EQ(node_argument(2), kPoison);
    EXPECT_EQ(node_list(9), kPoison);
    EXPECT_EQ(node_list(14), kPoison);
    EXPECT_EQ(node_flags(15), 2u);
    EXPECT_EQ(node_argument(23), 16u);
    EXPECT_EQ(count(0, 0), 21u);
    // Rows 5 and 6 hold nodes 15 and 23, the pair that the frame code later exchanges by the
    // camera's height. They are also the two numbers passed to the route pick.
    EXPECT_EQ(group_rows(0, 0, 21),
              (std::vector<uint32_t>{20, 21, 22, 2, 3, 15, 23, 7, 5, 6, 1, 0, 4, 16, 17, 18, 19, 10, 11, 12, 13}));
    EXPECT_EQ(count(1, 0), 1u);
    // The late order has one entry. The byte 7 further on is the next row of the same group and
    // must still be poison.
    EXPECT_EQ(group_rows(1, 0, 2), (std::vector<uint32_t>{8, poison_byte(dr::kNodeOrderLate + 7)}));
    EXPECT_EQ(rf(slot(0, 0)), constant(0x8004873C));
    EXPECT_EQ(rf(slot(4, 7)), constant(0x80048760));
    EXPECT_EQ(rf(slot(2, 9)), 720.0f);
    EXPECT_EQ(rf(slot(4, 12)), 200.0f);
    EXPECT_EQ(rf(slot(0, 11)), -620.0f);
    EXPECT_EQ(rf(slot(1, 14)), -3600.0f);
    EXPECT_EQ(rf(slot(1, 15)), -1800.0f);
    // Nodes 15 and 23 carry the arguments 6 and 16, yet the set-up leaves those slots unfilled, so
    // a frame test has to supply the height in slot 6 itself.
    for (uint32_t s : {4u, 5u, 6u, 16u, 17u}) EXPECT_EQ(r32(slot(0, s)), kPoison) << s;
    EXPECT_EQ(rf(0x8004A870u), 0.0f);
    EXPECT_EQ(r32(kSceneModelList), 0u);
    EXPECT_EQ(r32(kSceneDrawHook), 0x80017AA0u);
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80017AB8u);
    EXPECT_EQ(r32(kSceneObjectCallback), 0x8001377Cu);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x80014330u);
    EXPECT_EQ(rf(kSceneScale), 60.0f);
    EXPECT_EQ(r8(kSceneFightValue), 10u);
    // Three records of four words are written, and the thirteenth word shows that the writing ends
    // there.
    EXPECT_EQ(words(kPropModelRecords, 13), (std::vector<uint32_t>{0x801A2F70, 0, 0, 0, 0x801A2F70, 0, 0, 0, 0x801A2F70, 0, 0, 0, kPoison}));
    EXPECT_EQ(order(), (std::vector<uint32_t>{kRoutePick, kFxSetup, kModelsExpand, kBlocksUnpack, kBackdropLoad}));
    EXPECT_EQ(calls_to(kRoutePick)[0].a[0], 15u);
    EXPECT_EQ(calls_to(kRoutePick)[0].a[1], 23u);
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    // The addresses are 204 bytes apart, which is 51 words of 4 bytes.
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802EC078, 0x802EBFAC, 0x802EC144, 51}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4), (std::vector<uint32_t>{0x802EBFAC, 0x80045800, 0x80045830, 12}));
}

TEST_F(SceneFTest, PresentationSetup) {
    w8(kViewContext, 1);
    call(scene_f_setup);
    // The backdrop load that ends the fight set-up is absent here, while the four calls before it
    // keep their order.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kRoutePick, kFxSetup, kModelsExpand, kBlocksUnpack}));
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80017DBCu);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x800160C8u);
    EXPECT_EQ(node_list(15), 0u);
    EXPECT_EQ(node_list(1), 0u);
    EXPECT_EQ(node_list(6), 0u);
    // Compared with the fight order, node 23 moves from row 6 to row 11, and nodes 1 and 0 take
    // rows 6 and 10.
    EXPECT_EQ(group_rows(0, 0, 12)[6], 1u);
    EXPECT_EQ(group_rows(0, 0, 12)[10], 0u);
    EXPECT_EQ(group_rows(0, 0, 12)[11], 23u);
    EXPECT_EQ(bytes(kHazeColour, 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(SceneFTest, FrameOrderEventAndSpin) {
    call(scene_f_setup);
    // The camera is compared with this height plus 600, so 400 puts the limit at exactly 1000. The
    // set-up does not write slot 6.
    wf(slot(1, 6), 400.0f);
    w8(kScenePrivateByteB7D, 0);
    w8(0x801D7E87u, 2);
    // Word E4 at 2 gives no kick. The angle moves by the old speed, 10 + 0.25, and then the speed
    // loses 0.5 and ends at -0.25.
    w32(kScenePrivateWordE4, 2);
    wf(kScenePrivateWordDC, 0.25f);
    wf(slot(4, 0), 10.0f);
    w8(kScenePrivateByte919, 2);
    w8(0x8004A2D1u, 1);
    // The model switch needs state 1 together with timer 0, so a timer of 3 holds it back in this
    // frame.
    w32(0x800697B4u, 3);
    wf(kCameraY, 1000.0f);
    seen.clear();
    call(scene_f_frame);
    EXPECT_EQ(node_list(1), 0x801A72C0u);  // 1000 is not above
    EXPECT_EQ(node_argument(0), 7u);
    EXPECT_EQ(r8(kScenePrivateByteB7D), 0u);  // event byte 2: nothing
    EXPECT_EQ(rf(slot(4, 0)), 10.25f);
    EXPECT_EQ(rf(kScenePrivateWordDC), -0.25f);
    EXPECT_EQ(r32(kScenePrivateWordE4), 2u);
    EXPECT_EQ(group_rows(0, 0, 7)[5], 23u);  // 1000 = 400 + 600: not above
    EXPECT_EQ(node_list(10), 0x801A79C0u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kMoverStep, kHandler59}));
    EXPECT_EQ(calls_to(kHandler59)[0].a[0], 6144u);
    EXPECT_EQ(r32(kPropPoseRecords), 0u);

    // Half a unit over the limit is enough: nodes 0 and 1 exchange their lists and arguments, and
    // rows 5 and 6 of the order change places.
    wf(kCameraY, 1000.5f);
    w8(0x801D7E87u, 1);
    w32(kScenePrivateWordE4, 1);
    w8(kScenePrivateByte919, 1);
    w32(0x800697B4u, 0);
    call(scene_f_frame);
    // The angle moves by the old speed of -0.25 before the kick counts, so 10.25 returns to 10.0.
    // Kicking first would have given 12.25.
    EXPECT_EQ(rf(slot(4, 0)), 10.0f);
    EXPECT_EQ(rf(kScenePrivateWordDC), 1.5f);  // kicked to 2.0, then slowed
    EXPECT_EQ(node_list(1), 0x801A33D0u);
    EXPECT_EQ(node_argument(1), 7u);
    EXPECT_EQ(r8(kScenePrivateByteB7D), 1u);
    EXPECT_EQ(node_list(4), 0u);
    EXPECT_EQ(node_list(7), 0x801ABDA0u);
    EXPECT_EQ(r32(0x801C42C0u), 0xFFFF31BCu);
    EXPECT_EQ(group_rows(0, 0, 7)[5], 15u);
    EXPECT_EQ(node_list(10), 0u);
    EXPECT_EQ(node_list(3), 0x801A70F0u);
    EXPECT_EQ(node_list(21), 0x801A6180u);
    EXPECT_EQ(rf(kPropPoseRecords + 20), 90.0f);
    call(scene_f_frame);
    // The event byte is still 1, so a second frame takes the state from 1 to 2. Scene E does this
    // in a single frame.
    EXPECT_EQ(r8(kScenePrivateByteB7D), 2u);
}

TEST_F(SceneFTest, PresentationFlightRestartsRisesAndCopies) {
    // No set-up runs in this test, so it writes the arguments of nodes 0 and 23 itself: 7 and 16,
    // the slots in which the flight and its copy are checked.
    w32(dr::kSceneNodeTable + 8, 7);
    w32(dr::kSceneNodeTable + 12 * 23 + 8, 16);
    w32(kSceneEventWord, 0);
    wf(dr::kSpinAngle, 350.0f);  // 370 is past the wrap at 360
    call(scene_f_presentation_frame);
    EXPECT_EQ(rf(dr::kSpinAngle), 10.0f);
    // The word counts the frames of a flight. A restart leaves it at 1, and the frames that follow
    // give 2 and 3 until the next restart.
    EXPECT_EQ(r32(kSceneEventWord), 1u);
    EXPECT_EQ(rf(slot(1, 7)), 50.0f);
    EXPECT_EQ(rf(slot(0, 7)), 4000.0f);
    EXPECT_EQ(rf(slot(2, 7)), -1234.0f);
    EXPECT_EQ(rf(slot(4, 7)), -90.0f);
    EXPECT_EQ(rf(slot(5, 7)), -20.0f);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kTurnAlt, kAdvance}));
    // The words are compared raw, so the copy in slot 16 has to match slot 7 bit for bit in all
    // six arrays.
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r32(slot(k, 16)), r32(slot(k, 7))) << k;

    seen.clear();
    wf(slot(1, 7), 2000.0f);
    wf(slot(5, 7), -40.0f);
    // The count gains 1 while it is below 110, so it can pass that mark once: 109.5 becomes 110.5.
    // A count of exactly 110 stays.
    wf(kScenePrivateFloat, 109.5f);
    wf(kScenePrivateWordD4, 0.5f);
    wf(dr::kSpinAngle, 340.0f);  // 360 itself is kept
    // Changing the constant from 45 to 77 shows that the target is read from memory at the time of
    // the call. A number fixed in the code would not follow it.
    wf(0x80048798u, 77.0f);      // the turn's target while the fourth flight value is negative
    call(scene_f_presentation_frame);
    EXPECT_EQ(rf(dr::kSpinAngle), 360.0f);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kTurnAlt, kAdvance}));
    {
        DedaraContext turn = fakes.calls_to(kTurnAlt).back().regs;
        // f12 carries the first float argument. It is read from the latest call because the turn
        // runs in every frame of this flight.
        EXPECT_EQ(dedara::fpr_s(&turn, 12), 77.0f);
    }
    EXPECT_EQ(rf(kScenePrivateFloat), 110.5f);
    EXPECT_EQ(rf(slot(4, 7)), -89.5f);
    EXPECT_EQ(rf(slot(5, 7)), -30.0f);
    EXPECT_EQ(rf(slot(5, 16)), -30.0f);

    // A flight at z 2000 itself goes on; one float past it starts again from the top.
    wf(slot(0, 7), 123.0f);
    // The x of 123 serves as a marker: a flight that goes on leaves it alone, and a restart puts
    // 4000 there.
    wf(slot(2, 7), 2000.0f);
    call(scene_f_presentation_frame);
    EXPECT_EQ(r32(kSceneEventWord), 3u);
    EXPECT_EQ(rf(slot(0, 7)), 123.0f);
    // The next float after 2000 is about 0.00012 higher, which pins the test down to "greater than
    // 2000". With "at least 2000" the frame before would have restarted too.
    wf(slot(2, 7), std::nextafter(2000.0f, 3000.0f));
    call(scene_f_presentation_frame);
    EXPECT_EQ(r32(kSceneEventWord), 1u);
    EXPECT_EQ(rf(slot(0, 7)), 4000.0f);
    EXPECT_EQ(rf(slot(2, 7)), -1234.0f);

    // Risen with the fourth value at 0: the turn goes toward 0, and the count stops at 110.
    wf(slot(1, 7), 2000.0f);
    wf(slot(4, 7), 0.0f);
    wf(kScenePrivateFloat, 110.0f);
    call(scene_f_presentation_frame);
    EXPECT_EQ(r32(kSceneEventWord), 2u);
    {
        DedaraContext turn = fakes.calls_to(kTurnAlt).back().regs;
        EXPECT_EQ(dedara::fpr_s(&turn, 12), 0.0f);
    }
    EXPECT_EQ(rf(kScenePrivateFloat), 110.0f);
    EXPECT_EQ(rf(slot(4, 7)), 0.5f);
    EXPECT_EQ(rf(slot(1, 7)), 2000.0f);

    // The bank's clamp just past -30 and at it.
    for (auto [bank, kept] : {std::pair{-30.5f, -30.0f}, {-30.0f, -30.0f}, {-29.5f, -29.5f}}) {
        wf(slot(5, 7), bank);
        call(scene_f_presentation_frame);
        EXPECT_EQ(rf(slot(5, 7)), kept) << bank;
        EXPECT_EQ(rf(slot(5, 16)), kept) << bank;
    }
}

// Every node, order entry and transform slot the fight set-up writes, over a poisoned block.
TEST_F(SceneFTest, FightSetupWritesEveryNodeAndSlot) {
    // The records and the offset are expected to end as zeros, so they are poisoned first.
    // Otherwise memory that was zero already would pass without a write.
    poison(kPropPoseRecords, kPropPoseRecords + 3 * 20);
    w32(kSceneOffset, kPoison);
    w8(kViewContext, 0);
    call(scene_f_setup);
    struct Node { uint32_t node, model, kind; int32_t argument; };  // argument -1: left as it was
    const Node nodes[] = {
        {0, 0x801A33D0, 1, 7},   {1, 0x801A72C0, 1, 0},   {2, 0, 0, -1},           {3, 0, 0, -1},
        {4, 0x801A2F70, 1, 8},   {5, 0x801A8730, 0, -1},  {6, 0x801A8B90, 0, -1},  {7, 0x8019ECE0, 0, -1},
        {8, 0x801AC6C0, 0, -1},  {10, 0x801A79C0, 1, 1},  {11, 0x801A79C0, 1, 2},  {12, 0x801A79C0, 1, 3},
        {13, 0x801A79C0, 0, -1}, {15, 0x801A33D0, 2, 6},  {16, 0x801A2F70, 1, 9},  {17, 0x801A2F70, 1, 10},
        {18, 0x801A2F70, 1, 11}, {19, 0x801A2F70, 1, 12}, {20, 0, 1, 13},          {21, 0, 1, 14},
        {22, 0, 1, 15},          {23, 0x801A7840, 1, 16}};
    for (const Node& n : nodes) {
        EXPECT_EQ(node_list(n.node), n.model) << n.node;
        EXPECT_EQ(node_flags(n.node), n.kind) << n.node;
        // In this table the nodes of kind 0 are the ones without an argument. Their third word
        // must still be poison, so a set-up that clears the whole node would fail.
        EXPECT_EQ(node_argument(n.node), n.argument < 0 ? kPoison : static_cast<uint32_t>(n.argument)) << n.node;
    }
    for (uint32_t n : {9u, 14u}) {
        EXPECT_EQ(node_list(n), kPoison) << n;
        // The flags are a halfword in the upper part of their word, so an untouched node shows the
        // upper 16 bits of the poison.
        EXPECT_EQ(node_flags(n), kPoison >> 16) << n;
    }
    // Slot values: a resident constant (its float, set up as its address's low 12 bits) or a literal.
    const float c73C = constant(0x8004873C), c740 = constant(0x80048740), c744 = constant(0x80048744);
    struct Slot { uint32_t slot; float v[6]; };
    const Slot slots[] = {
        {0, {c73C, c740, c744, 0, 0, 0}},
        {1, {0, constant(0x80048748), 0, 0, 0, 0}},
        {2, {0, constant(0x8004874C), 0, 0, 0, 0}},
        {3, {0, constant(0x80048750), 0, 0, 0, 0}},
        {7, {constant(0x80048754), constant(0x80048758), constant(0x8004875C), 0, constant(0x80048760), 0}},
        {8, {constant(0x80048764), 140, 500, 0, 0, 0}},
        {9, {constant(0x80048768), 140, 720, 0, 100, 0}},
        {10, {constant(0x8004876C), 140, 920, 0, 30, 0}},
        {11, {-620, 140, constant(0x80048770), 0, 70, 0}},
        {12, {constant(0x80048774), 140, constant(0x80048778), 0, 200, 0}},
        {13, {0, constant(0x8004877C), 0, 0, 0, 0}},
        {14, {0, -3600, 0, 0, 0, 0}},
        {15, {0, -1800, 0, 0, 0, 0}}};
    for (const Slot& sl : slots) {
        // A transform is spread over six arrays: k picks the array, and the slot number picks the
        // place within it.
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(rf(slot(k, sl.slot)), sl.v[k]) << "slot " << sl.slot << " array " << k;
    }
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(r32(slot(k, 4)), kPoison) << k;
    // The three pose records: four zero floats each, the fifth word left.
    for (uint32_t r = 0; r < 3; ++r) {
        // The records are 20 bytes apart, and the fifth word is outside what the set-up clears.
        EXPECT_EQ(words(kPropPoseRecords + 20 * r, 5), (std::vector<uint32_t>{0, 0, 0, 0, kPoison})) << r;
    }
    EXPECT_EQ(r32(kSceneOffset), 0u);
    EXPECT_EQ(r8(kSceneSpriteParameter), 1u);
    EXPECT_EQ(r8(kSceneSpriteParameter2), 1u);
    const SceneCall fx = calls_to(kFxSetup)[0];
    // 0x42700000 is the bit pattern of 60.0f, the number also stored as the scene's scale.
    EXPECT_EQ(std::vector<uint32_t>(fx.a, fx.a + 4), (std::vector<uint32_t>{0, 0x42700000u, 0x42700000u, 0}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4), (std::vector<uint32_t>{0x80045770, 0x800457A0, 0x800457B8, 0x800457E8}));
}

// The two angle wraps at the limit (360 itself is kept), the slow-down that stops at 0, and
// the model switch that needs both the running fight and a still camera.
TEST_F(SceneFTest, FrameWrapsAndSlowDownAtTheirEdges) {
    call(scene_f_setup);
    // With word E4 at 0 no kick is added, so the speeds below come from the slow-down alone.
    w32(kScenePrivateWordE4, 0);
    struct Row { float angle, speed, spin, angle_after, spin_after, speed_after; };
    // A frame adds the speed to the angle and 10 to the spin, and takes 360 off a sum above 360:
    // 359.875 + 0.25 = 360.125 becomes 0.125. A positive speed loses 0.5 and may drop below 0 for
    // a frame. A negative one still turns the angle back, 10 to 9.75, and then becomes 0.
    const Row rows[] = {{359.75f, 0.25f, 350.0f, 360.0f, 360.0f, -0.25f},
                        {359.875f, 0.25f, 350.5f, 0.125f, 0.5f, -0.25f},
                        {10.0f, 0.0f, 0.0f, 10.0f, 10.0f, 0.0f},
                        {10.0f, -0.25f, 0.0f, 9.75f, 10.0f, 0.0f}};
    for (const Row& r : rows) {
        wf(slot(4, 0), r.angle);
        wf(kScenePrivateWordDC, r.speed);
        wf(dr::kSpinAngle, r.spin);
        call(scene_f_frame);
        EXPECT_EQ(rf(slot(4, 0)), r.angle_after) << r.angle;
        EXPECT_EQ(rf(dr::kSpinAngle), r.spin_after) << r.angle;
        EXPECT_EQ(rf(kScenePrivateWordDC), r.speed_after) << r.angle;
    }
    // A still camera outside the running fight keeps the models; the order entries 5 and 6
    // name the main mover and its companion by the camera's height.
    struct Gate { uint32_t state, timer; bool swapped; };
    for (const Gate g : {Gate{0, 0, false}, Gate{1, 1, false}, Gate{1, 0, true}}) {
        // The switch overwrites the node lists, so the set-up is repeated for each case to start
        // from the fight's models.
        call(scene_f_setup);
        w8(0x8004A2D1u, g.state);
        w32(0x800697B4u, g.timer);
        wf(slot(1, 6), 400.0f);
        wf(kCameraY, 1000.0f);
        call(scene_f_frame);
        // The switch empties nodes 10 and 13 and fills nodes 2, 3, 20 and 22, which the set-up had
        // left with list 0.
        EXPECT_EQ(node_list(10), g.swapped ? 0u : 0x801A79C0u) << g.state << g.timer;
        EXPECT_EQ(node_list(13), g.swapped ? 0u : 0x801A79C0u) << g.state << g.timer;
        EXPECT_EQ(node_list(3), g.swapped ? 0x801A70F0u : 0u) << g.state << g.timer;
        EXPECT_EQ(node_list(2), g.swapped ? 0x801A6180u : 0u) << g.state << g.timer;
        EXPECT_EQ(node_list(20), g.swapped ? 0x801A6180u : 0u) << g.state << g.timer;
        EXPECT_EQ(node_list(22), g.swapped ? 0x801A6180u : 0u) << g.state << g.timer;
        EXPECT_EQ(node_list(0), 0x801A33D0u);
        EXPECT_EQ(group_rows(0, 0, 7)[5], 23u);
        EXPECT_EQ(group_rows(0, 0, 7)[6], 15u);
    }
    wf(kCameraY, 1000.5f);
    call(scene_f_frame);
    // No new set-up runs before this frame. Node 0 now has the list and the argument 0 that the
    // set-up gave to node 1.
    EXPECT_EQ(node_list(0), 0x801A72C0u);
    EXPECT_EQ(node_argument(0), 0u);
    EXPECT_EQ(group_rows(0, 0, 7)[5], 15u);
    EXPECT_EQ(group_rows(0, 0, 7)[6], 23u);
    // The event's prop pose: all three records turn to 90.
    w8(kScenePrivateByte919, 1);
    call(scene_f_frame);
    // The first float of the records is checked at a stride of 20 bytes, so a pose written to the
    // first record alone would fail.
    for (uint32_t r = 0; r < 3; ++r) EXPECT_EQ(rf(kPropPoseRecords + 20 * r), 90.0f) << r;
}

}  // namespace
}  // namespace arenas_test
