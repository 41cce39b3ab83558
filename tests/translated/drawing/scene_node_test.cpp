// The drawing of one scene node by its kind, with and without a colour set.
#include <cstdio>

#include "testkit/ram_model.h"
#include "testkit/thread_snapshot.h"
#include "drawing_fixture.h"
#include "translated/sections.h"

namespace drawing_test {
namespace {

constexpr uint32_t kModelDraw = 0x8001C5ECu;
constexpr uint32_t kSpriteNodeDraw = 0x800288BCu;
constexpr uint32_t kInstancesDraw = 0x8001BE18u;
constexpr uint32_t kNodeList = 0x80280000u;
constexpr uint32_t kSplitBits = 0x43480000u;  // 200.0

// Marker commands that the fakes append: {0, id}.
constexpr uint32_t kModelMarker = 0x4D4F444Cu;
constexpr uint32_t kSpriteMarker = 0x53505254u;
constexpr uint32_t kInstancesMarker = 0x494E5354u;

// What the fake model drawer saw at the moment of the call: three register arguments, eight stack
// words and the spin flag. The flag has to be copied then, because the node drawer clears it
// before it returns.
struct ModelCall {
    uint32_t mirror, list, row;
    uint32_t stack[8];
    uint32_t spin;
};

class SceneNodeTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        // The fake appends its marker to the same display list as the real commands, so one
        // comparison covers what was drawn and whether it fell between the colour commands.
        auto marker = [](uint32_t id) {
            return [id](uint8_t* rd, DedaraContext* ctx) {
                dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), {kListArea, kListArea + 2 * kBufferSize}, 0, id);
            };
        };
        fakes.add(kModelDraw, [this, marker](uint8_t* rd, DedaraContext* ctx) {
            ModelCall c{static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3),
                        {}, r8(dr::kViewSpinFlag)};
            // Under the MIPS calling convention the first 16 bytes above sp belong to the four
            // register arguments, so the fifth argument is at sp + 0x10.
            for (uint32_t k = 0; k < 8; ++k) c.stack[k] = dedara::lwu(rd, ctx->sp + 0x10 + 4 * k);
            models.push_back(c);
            marker(kModelMarker)(rd, ctx);
        });
        fakes.add(kSpriteNodeDraw, marker(kSpriteMarker));
        fakes.add(kInstancesDraw, marker(kInstancesMarker));
        // Colour set 3 and a primitive colour that set 3 replaces.
        const uint8_t prim[3] = {0x10, 0x20, 0x30}, env[3] = {0x40, 0x50, 0x60};
        // Set 3 sits at bytes 6 to 8 of each colour table. The live primitive colour starts as
        // 0x05 in each component, a value that is neither the set's nor zero, so a node that
        // leaves it alone can be told from one that clears it.
        for (uint32_t i = 0; i < 3; ++i) {
            w8(dr::kNodeColourSets + 6 + i, prim[i]);
            w8(dr::kNodeColourSetsEnv + 6 + i, env[i]);
            w8(0x8004AB7Eu + i, 0x05);
        }
    }
    // A table row has 12 bytes: the list at +0, a halfword of flags at +4 and the argument at +8.
    // The kind is in the low four bits of the flags and the colour set above them, so 0x35 is kind
    // 5 with set 3.
    void node(uint32_t n, uint32_t list, uint32_t flags, uint32_t argument) {
        const uint32_t a = dr::kSceneNodeTable + 12 * n;
        w32(a, list);
        w16(a + 4, flags);
        w32(a + 8, argument);
    }
    void draw(uint32_t n, uint32_t split = kSplitBits) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, n).arg(2, split);
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        draw_scene_node(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    std::vector<ModelCall> models;
};

struct KindCase {
    const char* name;
    uint32_t kind;
    uint32_t list;       // word +0
    uint32_t timer;      // camera countdown
    std::vector<Cmd> drawn;
};

class SceneNodeKindTest : public SceneNodeTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SceneNodeKindTest, KindWithoutAndWithColourSet) {
    const KindCase& kc = GetParam();
    w32(dr::kCameraMoveTimer, kc.timer);
    for (uint32_t set : {0u, 3u}) {
        set_parity(0);
        node(9, kc.list, set << 4 | kc.kind, 2);
        draw(9);
        std::vector<Cmd> want;
        // Set 3 gives a colour pair before the node's own commands and a pair of zeros after them.
        // Kinds that draw nothing still get both.
        if (set != 0) want = plain_colours(0x102030u, 0x405060u);
        want.insert(want.end(), kc.drawn.begin(), kc.drawn.end());
        if (set != 0) {
            const std::vector<Cmd> off = plain_colours(0, 0);
            want.insert(want.end(), off.begin(), off.end());
        }
        EXPECT_EQ(commands(), want) << "colour set " << set;
    }
    // After the set the node colours are clear, whatever they held before, and the bytes
    // beside them are not touched.
    for (uint32_t a : {0x8004AB7Eu, 0x8004AB7Fu, 0x8004AB80u, 0x8004AB82u, 0x8004AB83u, 0x8004AB84u}) {
        EXPECT_EQ(r8(a), 0u) << std::hex << a;
    }
    // The two bytes beside the colours get values other than zero, which a clear of four bytes
    // instead of three would wipe.
    dedara::sb(rdram_, static_cast<int32_t>(0x8004AB81u), 0x5A);
    dedara::sb(rdram_, static_cast<int32_t>(0x8004AB85u), 0xA5);
    set_parity(0);
    node(9, kc.list, 3u << 4 | kc.kind, 2);
    draw(9);
    EXPECT_EQ(r8(0x8004AB81u), 0x5Au);
    EXPECT_EQ(r8(0x8004AB85u), 0xA5u);
}

// Kinds 1 and 2 leave the same marker, so their difference, the mirror argument, is left to a test
// of its own. Kinds 6, 7 and 15 stand for numbers that draw nothing, with 15 the highest that four
// bits hold.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SceneNodeKindTest,
    ::testing::Values(KindCase{"ListCalled", 0, kNodeList, 0, {{0x06000000u, kNodeList}}},
                      KindCase{"NoList", 0, 0, 0, {}},
                      KindCase{"Model", 1, kNodeList, 0, {{0, kModelMarker}}},
                      KindCase{"MirroredModel", 2, kNodeList, 0, {{0, kModelMarker}}},
                      KindCase{"SpriteRow", 3, kNodeList, 0, {{0, kSpriteMarker}}},
                      KindCase{"TimedListRunning", 4, kNodeList, 5, {{0x06000000u, kNodeList}}},
                      KindCase{"TimedListStopped", 4, kNodeList, 0, {}},
                      KindCase{"Instances", 5, kNodeList, 0, {{0, kInstancesMarker}}},
                      KindCase{"Six", 6, kNodeList, 0, {}}, KindCase{"Seven", 7, kNodeList, 0, {}},
                      KindCase{"Fifteen", 15, kNodeList, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneNodeTest, ANodeWithoutColourSetKeepsTheNodeColours) {
    node(4, kNodeList, 0, 0);
    draw(4);
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0x06000000u, kNodeList}}));
    EXPECT_EQ(r8(0x8004AB7Eu), 0x05u);
}

TEST_F(SceneNodeTest, ModelNodesPassTheirPlacementAndMirrorFlag) {
    // The placement table is kept by column: six blocks of 0x60 bytes, 24 words each, with one
    // value of a node's placement in each. Argument 11 takes word 11 from each block, and the
    // value's last digit tells the block.
    for (uint32_t k = 0; k < 6; ++k) w32(dr::kNodePlacementTable + 0x60 * k + 4 * 11, 0x41000000u + k);
    node(3, kNodeList, 1, 11);
    node(5, 0, 2, 11);
    draw(3);
    draw(5);
    ASSERT_EQ(models.size(), 2u);
    for (const ModelCall& m : models) {
        EXPECT_EQ(m.row, 0u);
        EXPECT_EQ(m.stack[0], 0u);  // one part
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(m.stack[1 + k], 0x41000000u + k) << k;
        EXPECT_EQ(m.stack[7], 0u);  // no scale
        EXPECT_EQ(m.spin, 0u);
    }
    EXPECT_EQ(models[0].mirror, 0u);
    EXPECT_EQ(models[0].list, kNodeList);
    EXPECT_EQ(models[1].mirror, 1u);
    EXPECT_EQ(models[1].list, 0u);  // the model drawer falls back to its part table
}

TEST_F(SceneNodeTest, NodeTwentyThreeSpinsInArenaEightOnly) {
    struct Row {
        uint32_t arena, n, spin;
    };
    // Either condition alone leaves the flag 0: the right node in arena 7, or node 22 in arena 8.
    for (const Row& r : {Row{8, 23, 1}, Row{7, 23, 0}, Row{8, 22, 0}}) {
        models.clear();
        w8(dr::kSceneNumber, r.arena);
        node(r.n, kNodeList, 1, 0);
        draw(r.n);
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].spin, r.spin) << r.arena << " " << r.n;
        EXPECT_EQ(r8(dr::kViewSpinFlag), 0u);
    }
    // The flag is cleared after every model node, also one left set before.
    w8(dr::kViewSpinFlag, 1);
    w8(dr::kSceneNumber, 0);
    // Node 22 still has its model row from the last pass of the loop, so this draw goes through
    // the model case and its clearing of the flag.
    draw(22);
    EXPECT_EQ(r8(dr::kViewSpinFlag), 0u);
}

TEST_F(SceneNodeTest, SpriteRowAndInstancesGetTheirArguments) {
    // The sprite drawer gets the row's own argument, 17, while the instance drawer gets the node
    // number 12 and the split, and not 0x80290000.
    node(2, kNodeList, 3, 17);
    node(12, kNodeList, 5, 0x80290000u);
    draw(2);
    draw(12, 0xBF800000u);
    const auto sprite = fakes.calls_to(kSpriteNodeDraw);
    ASSERT_EQ(sprite.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(sprite[0].a0), dr::kDisplayListPointer);
    EXPECT_EQ(sprite[0].a1, 17);
    const auto inst = fakes.calls_to(kInstancesDraw);
    ASSERT_EQ(inst.size(), 1u);
    EXPECT_EQ(inst[0].a1, 12);
    EXPECT_EQ(static_cast<uint32_t>(inst[0].a2), 0xBF800000u);
}

// Entered at the switch's kind-5 case, the routine's frame already holds the list pointer,
// the node and the split: the instances are drawn with those, whatever the registers hold.
TEST_F(SceneNodeTest, TheKindFiveEntryTakesItsArgumentsFromTheFrame) {
    node(12, kNodeList, 5, 0x80290000u);
    testkit::ContextBuilder ctx = context();
    // The stack pointer stands 0x40 lower, as if the main entry had already opened its frame, and
    // the entry has to give those 0x40 bytes back before it returns.
    ctx->sp = static_cast<int32_t>(kTestStack - 0x40);
    const uint32_t frame = static_cast<uint32_t>(ctx->sp);
    w32(frame + 0x30, dr::kDisplayListPointer);
    w32(frame + 0x34, 12);
    w32(frame + 0x38, 0xBF800000u);
    // Wrong values on purpose: an entry that used the registers would pass node 7 and 1.0 on to
    // the drawer.
    ctx.arg(0, 0x80123450u).arg(1, 7).arg(2, 0x3F800000u);
    draw_scene_node_kind5_8001361C(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    const auto inst = fakes.calls_to(kInstancesDraw);
    ASSERT_EQ(inst.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(inst[0].a0), dr::kDisplayListPointer);
    EXPECT_EQ(inst[0].a1, 12);
    EXPECT_EQ(static_cast<uint32_t>(inst[0].a2), 0xBF800000u);
}

TEST_F(SceneNodeTest, ColourSetIsReadAtEveryDrawing) {
    node(1, kNodeList, 0x30, 0);
    draw(1);
    // Byte 7 is the green of set 3, so only the middle component turns from 0x20 into 0x7F. The
    // list starts over before the second draw, so that index 1 is that draw's own primitive colour
    // command.
    w8(dr::kNodeColourSets + 7, 0x7F);
    set_parity(0);
    draw(1);
    EXPECT_EQ(commands()[1], (Cmd{0xFA000100u, 0x107F30FFu}));
}

// The routine and the entries of its kind switch are registered under their addresses.
TEST(DrawingRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    // The lookup goes by address, so the order of the rows is free. A row fails when either the
    // address or the name of a registered routine changes.
    const Row rows[] = {
        {0x8001C5E0, "matrix_pool_reset"},
        {0x8001C5EC, "dl_model_draw"},
        {0x8001CD4C, "mtx_rotate_rpy_mirror"},
        {0x8001CC0C, "mtx_rotate_rpy_mirror_f"},
        {0x8001BB9C, "dl_set_node_colours"},
        {0x8001BE18, "dl_node_instances_draw"},
        {0x8001BF54, "dl_node_instance_draw"},
        {0x800134BC, "draw_scene_node"},
        {0x800135AC, "draw_scene_node_kind4_800135AC"},
        {0x800135BC, "draw_scene_node_kind0_800135BC"},
        {0x800135EC, "draw_scene_node_kind1_800135EC"},
        {0x800135F4, "draw_scene_node_kind2_800135F4"},
        {0x800135FC, "draw_scene_node_kind3_800135FC"},
        {0x8001361C, "draw_scene_node_kind5_8001361C"},
        {0x8001363C, "draw_scene_node_colours_off_8001363C"},
        {0x80012BCC, "draw_3d_scene"},
        {0x80012F2C, "draw_3d_scene_tile_arena0_80012F2C"},
        {0x80012FA4, "draw_3d_scene_tile_rgba_80012FA4"},
        {0x80013018, "draw_3d_scene_tile_intensity_80013018"},
        {0x8001308C, "draw_3d_scene_no_tile_8001308C"},
        {0x800131F4, "draw_3d_scene_late"},
    };
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(bmk::translated::kSectionResident, r.vram);
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name) << std::hex << r.vram;
    }
}

}  // namespace
}  // namespace drawing_test

namespace drawing_test {
namespace {

// A saved call chain re-enters each later entry of the node drawer under that entry's own
// address: the first call site, which only the main entry reaches, fails naming the entry.
class SceneNodeResumeDeathTest : public SceneNodeTest {};

TEST_F(SceneNodeResumeDeathTest, EachEntryResumesUnderItsOwnAddress) {
    const struct {
        dedara::Func* entry;
        uint32_t address;
    } entries[] = {{draw_scene_node_kind4_800135AC, 0x800135ACu}, {draw_scene_node_kind0_800135BC, 0x800135BCu},
                   {draw_scene_node_kind1_800135EC, 0x800135ECu}, {draw_scene_node_kind2_800135F4, 0x800135F4u},
                   {draw_scene_node_kind3_800135FC, 0x800135FCu}, {draw_scene_node_kind5_8001361C, 0x8001361Cu},
                   {draw_scene_node_colours_off_8001363C, 0x8001363Cu}};
    for (const auto& e : entries) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address);
        char want[128];
        // EXPECT_EXIT takes want as a regular expression, hence the escaped brackets. The address
        // in the text is the entry's own while the call site is the same for all seven, which
        // shows that the failure is reported under the entry that was resumed.
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      e.address, 0x800134BEu);
        EXPECT_EXIT(testkit::resume_at_site(rdram_, e.entry, 0x800134BEu), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace drawing_test
