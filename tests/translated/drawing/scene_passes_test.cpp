// The early and late 3D passes: preambles, view, clip ratio, the arena's tile, the draw
// hook and the node orders; and passes that run past their buffer.
#include <cstdio>
#include <cstring>
#include <random>

#include "testkit/ram_model.h"
#include "testkit/thread_snapshot.h"
#include "drawing_fixture.h"
#include "translated/drawing/probes.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/float_matrix.h"

namespace drawing_test {
namespace {

constexpr uint32_t kHook = 0x80401000u;
constexpr uint32_t kSceneNodeDraw = 0x800134BCu;
constexpr uint32_t kModelList = 0x802A0000u;
constexpr uint32_t kNormaliser = 0x1234u;
constexpr uint32_t kNodeMarker = 0x4E000000u;  // {0, marker | node} from the faked node drawer

// Arguments of a pass, sent by run() as raw float bits in the order x, y, z, a0, a1, a2. The
// defaults are non-zero and all different, so a swapped or dropped argument shows up in the view
// matrix.
struct Camera {
    float x = 12.5f, y = -40.25f, z = 600.0f;
    float a0 = 10.0f, a1 = -20.0f, a2 = 35.0f;
};

// One hook call as the callee sees it. The fifth argument lies at sp + 0x10, past the 16 bytes the
// calling convention reserves for the four register arguments. The registers are kept at 64 bits,
// so a negative value must arrive sign-extended to compare equal.
struct HookCall {
    int64_t a0, a1, a2, a3;
    uint32_t stack;
};

// Runs a pass with its hook and node drawer replaced by recording fakes, so that the expected
// command list can be written out word for word. The fakes log their arguments in hooks, nodes and
// splits, and a test steers them through hook_result, on_hook and on_node.
class ScenePassTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        dedara::sh(rdram_, static_cast<int32_t>(dr::kPerspectiveNormaliser), kNormaliser);
        fakes.add(kHook, [this](uint8_t* rd, DedaraContext* ctx) {
            hooks.push_back({ctx->a0, ctx->a1, ctx->a2, ctx->a3, dedara::lwu(rd, ctx->sp + 0x10)});
            // The call is already logged when on_hook runs, and v0 is set after it, so a callback
            // can inspect its own call and still change hook_result before the pass sees it.
            if (on_hook) on_hook();
            ctx->v0 = hook_result;
        });
        w32(dr::kSceneDrawHook, kHook);
        fake_nodes();
    }
    void fake_nodes() {
        fakes.add(kSceneNodeDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            nodes.push_back(static_cast<uint32_t>(ctx->a1));
            splits.push_back(static_cast<uint32_t>(ctx->a2));
            // The marker goes into the list itself, so a test sees where a node was drawn among
            // the pass's own commands. The bounds span both buffers, so the fake works for either
            // parity.
            dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), {kListArea, kListArea + 2 * kBufferSize}, 0,
                              kNodeMarker | static_cast<uint32_t>(ctx->a1));
            // Runs after the node is logged, so nodes.size() counts the node being drawn: it is 2
            // during the second draw.
            if (on_node) on_node();
        });
    }
    // Calls a pass as the game would and checks the caller's side of the contract: stack pointer
    // and return address must come back unchanged. It does not rewind the display list, so two
    // runs without set_parity() between them append to the same list.
    void run(void (*pass)(uint8_t*, DedaraContext*), const Camera& c = {}) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, bits(c.x)).arg(2, bits(c.y)).arg(3, bits(c.z));
        ctx.arg(4, bits(c.a0)).arg(5, bits(c.a1)).arg(6, bits(c.a2));
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        pass(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    // Column c of a node order table with these rows.
    void order(uint32_t rows, uint32_t counts, uint32_t c, std::vector<uint8_t> column) {
        // A row holds one byte for each of the seven columns, so row 2 of column 3 sits at rows +
        // 17. Other columns stay untouched, and so do rows of this column past its new length.
        for (uint32_t i = 0; i < column.size(); ++i) w8(rows + 7 * i + c, column[i]);
        w8(counts + c, static_cast<uint32_t>(column.size()));
    }
    static void append(std::vector<Cmd>& to, const std::vector<Cmd>& more) { to.insert(to.end(), more.begin(), more.end()); }
    // The ratio is sent as r for two of the planes and as -r in 16 bits for the other two: a ratio
    // of 3 gives 3, 3, 0xFFFD, 0xFFFD.
    static std::vector<Cmd> clip(uint32_t r) {
        return {{0xBC000404u, r}, {0xBC000C04u, r}, {0xBC001404u, 0x10000u - r}, {0xBC001C04u, 0x10000u - r}};
    }
    // The pair that closes the hook's part of the early list and follows each node in both passes.
    static std::vector<Cmd> sync_alpha() { return {{0xE7000000u, 0}, {0xB9000002u, 0}}; }
    // The early preamble up to the clip ratio.
    static std::vector<Cmd> early_opening(uint32_t parity, uint32_t ratio) {
        // Thirteen commands in all: this one, two plain colours, the six below and four for the
        // clip ratio. Parity picks one of two 64-byte view matrix slots, so parity 1 loads from
        // 0x0004AAF0, while the second matrix is the same for both.
        std::vector<Cmd> v = {{0xE7000000u, 0}};
        append(v, plain_colours(0, 0));
        append(v, {{0xBA000903u, 0x00000C00u}, {0xBA001701u, 0}, {0xF9000000u, 1},
                   {0x01020040u, 0x0004AAB0u + 64 * parity}, {0x01030040u, 0x0004AB30u}, {0xB4000000u, kNormaliser}});
        append(v, clip(ratio));
        return v;
    }
    // The fixed view matrix the math routines build for this camera.
    Matrix built_view(const Camera& c) {
        // Three float matrices of 64 bytes each, kept clear of the fixed result at kScratch. The
        // view is composed with the game's own routines, so a comparison tests the order of the
        // steps and the arguments, not the arithmetic inside those routines.
        const uint32_t r1 = kScratch + 0x400, t = kScratch + 0x440, r2 = kScratch + 0x480;
        auto call = [this](void (*f)(uint8_t*, DedaraContext*), std::vector<uint32_t> args) {
            testkit::ContextBuilder ctx = context();
            for (uint32_t i = 0; i < args.size(); ++i) ctx.arg(i, args[i]);
            f(rdram_, ctx);
        };
        call(mtx_rotate_rpy_f, {r1, bits(c.a0), 0, 0});
        call(mtx_rotate_rpy_f, {r2, 0, bits(c.a1), bits(c.a2)});
        call(mtx_translate_f, {t, bits(-c.x), bits(-c.y), bits(-c.z)});
        // The last argument is the result and doubles as an input here and in the next call. The
        // product becomes translation, then the a1/a2 rotation, then the a0 rotation; another
        // order gives a different view.
        call(mtx_mul_f, {t, r2, r2});
        call(mtx_mul_f, {r2, r1, r2});
        call(mtx_f_to_fixed, {r2, kScratch});
        return matrix(kScratch);
    }

    std::vector<HookCall> hooks;
    std::vector<uint32_t> nodes, splits;
    int64_t hook_result = 0;
    std::function<void()> on_hook, on_node;
};

TEST_F(ScenePassTest, EarlyPassPreambleWordForWord) {
    // A non-zero model list adds one 0x06000000 command between the tile and the closing pair.
    // Tests that leave this word alone expect no such command.
    w32(dr::kSceneModelList, kModelList);
    const Camera c;
    for (uint32_t parity : {0u, 1u}) {
        set_parity(parity);
        run(draw_3d_scene, c);
        std::vector<Cmd> want = early_opening(parity, 3);
        append(want, {{0xF5680800u, 0x05018050u}, {0xF2002002u, 0x0507E0FEu}, {0x06000000u, kModelList}});
        append(want, sync_alpha());
        EXPECT_EQ(commands(), want) << "parity " << parity;
        EXPECT_EQ(matrix(0x8004AAB0u + 64 * parity), built_view(c)) << "parity " << parity;
    }
    // The hook returned 0 and column 0 has no rows, so no node may be drawn.
    EXPECT_TRUE(nodes.empty());
}

TEST_F(ScenePassTest, ClipRatioTwoOutsideTheFightLatePassAlwaysThree) {
    for (uint32_t view : {1u, 2u}) {
        w8(dr::kViewContext, view);
        set_parity(0);
        w8(dr::kSceneNumber, 1);  // no tile
        run(draw_3d_scene);
        std::vector<Cmd> want = early_opening(0, 2);
        append(want, sync_alpha());
        EXPECT_EQ(commands(), want) << view;
        // Rewinds the list, so that the late pass's commands are read on their own.
        set_parity(0);
        run(draw_3d_scene_late);
        const std::vector<Cmd> late = commands();
        ASSERT_EQ(late.size(), 14u);
        // The late preamble is 14 commands long and its clip ratio is the last four, so they start
        // at index 10. The ratio stays 3 in a view context where the early pass used 2.
        EXPECT_EQ(std::vector<Cmd>(late.begin() + 10, late.end()), clip(3));
    }
    EXPECT_EQ(clip(2)[2], (Cmd{0xBC001404u, 0xFFFEu}));
}

// A scene number with two scroll words, and the tile commands they must yield. An empty list means
// the pass goes from its preamble straight to the closing pair.
struct TileCase {
    uint32_t arena;
    int32_t w0, w4;
    std::vector<Cmd> tile;
};

class ScenePassTileTest : public ScenePassTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(ScenePassTileTest, TileOfTheArena) {
    const TileCase& tc = GetParam();
    w8(dr::kSceneNumber, tc.arena);
    w32(dr::kTileScrollWords, static_cast<uint32_t>(tc.w0));
    w32(dr::kSecondTileScroll, static_cast<uint32_t>(tc.w4));
    run(draw_3d_scene);
    std::vector<Cmd> want = early_opening(0, 3);
    append(want, tc.tile);
    append(want, sync_alpha());
    EXPECT_EQ(commands(), want);
}

// The 0xF2 word packs two 12-bit origins that wrap. Scene 0 sends 2 + w4 and 2 - w0: words 256 and
// 5 give 0x007 and 0xF02. Scenes 4 and 9 send 2 + w0 and 2 + w4: words 5 and 7 give 0x007 and
// 0x009. For scenes 6 and 12, w4 = -3 gives 0xFFF and w4 = 0x1000 wraps back to 0x002. The second
// word, with the far corner, does not scroll.
INSTANTIATE_TEST_SUITE_P(
    Arenas, ScenePassTileTest,
    ::testing::Values(
        TileCase{0, 0, 0, {{0xF5680800u, 0x05018050u}, {0xF2002002u, 0x0507E0FEu}}},
        TileCase{0, 3, 0, {{0xF5680800u, 0x05018050u}, {0xF2002FFFu, 0x0507E0FEu}}},
        TileCase{0, 256, 5, {{0xF5680800u, 0x05018050u}, {0xF2007F02u, 0x0507E0FEu}}},
        TileCase{4, 5, 7, {{0xF5101000u, 0x05018050u}, {0xF2007009u, 0x0507E0FEu}}},
        TileCase{9, 5, 7, {{0xF5101000u, 0x05018050u}, {0xF2007009u, 0x0507E0FEu}}},
        TileCase{6, 1, 0x1000, {{0xF5881000u, 0x05018060u}, {0xF2002001u, 0x050FE0FEu}}},
        TileCase{12, 1, -3, {{0xF5881000u, 0x05018060u}, {0xF2FFF001u, 0x050FE0FEu}}},
        TileCase{1, 5, 7, {}}, TileCase{2, 5, 7, {}}, TileCase{3, 5, 7, {}}, TileCase{5, 5, 7, {}},
        TileCase{7, 5, 7, {}}, TileCase{8, 5, 7, {}}, TileCase{10, 5, 7, {}}, TileCase{11, 5, 7, {}},
        TileCase{13, 5, 7, {}}, TileCase{255, 5, 7, {}}));

// Negative values tell truncation from rounding down: -2.9 must become -2, not -3, and -7.75 must
// become -7, not -8. The hook gets x, y, z and a0 in registers and a1 on the stack.
TEST_F(ScenePassTest, HookGetsTheCameraTruncatedTowardZero) {
    Camera c;
    c.x = -0.9f;
    c.y = 2.9f;
    c.z = -2.9f;
    c.a0 = 359.99f;
    c.a1 = -0.5f;
    c.a2 = 1e9f;  // not passed
    run(draw_3d_scene, c);
    c.a1 = -7.75f;
    run(draw_3d_scene_late, c);
    ASSERT_EQ(hooks.size(), 2u);
    for (const HookCall& h : hooks) {
        EXPECT_EQ(h.a0, 0);
        EXPECT_EQ(h.a1, 2);
        EXPECT_EQ(h.a2, -2);
        EXPECT_EQ(h.a3, 359);
    }
    EXPECT_EQ(hooks[0].stack, 0u);
    EXPECT_EQ(hooks[1].stack, static_cast<uint32_t>(-7));
}

TEST_F(ScenePassTest, NodeOrderColumnOfTheHookRowByRow) {
    order(dr::kNodeOrderEarly, dr::kNodeOrderEarlyCounts, 3, {4, 9, 1});
    // Column 0 holds a different node, so falling back to it would show in the recorded nodes.
    order(dr::kNodeOrderEarly, dr::kNodeOrderEarlyCounts, 0, {2});
    hook_result = 0x70003;  // taken as a signed halfword: column 3
    on_hook = [this] { w8(dr::kNodeOrderEarly + 7 * 2 + 3, 17); };  // the hook may rewrite rows
    const Camera c;
    run(draw_3d_scene, c);
    // Row 2 held 1 when the pass began. Seeing 17 proves that the rows are read after the hook
    // returns, not copied beforehand.
    EXPECT_EQ(nodes, (std::vector<uint32_t>{4, 9, 17}));
    // The node drawer's third argument is the camera's x, passed on as unchanged float bits.
    EXPECT_EQ(splits, (std::vector<uint32_t>(3, bits(c.x))));
    const std::vector<Cmd> list = commands();
    // 17 is the 13-command opening, two for the tile of scene 0 and the closing pair. The three
    // nodes add a marker and a pair each, 9 in all. The last 11 commands are therefore the hook's
    // pair and the nodes.
    ASSERT_EQ(list.size(), 17u + 9u);
    std::vector<Cmd> tail = sync_alpha();
    for (uint32_t n : {4u, 9u, 17u}) {
        tail.push_back({0, kNodeMarker | n});
        append(tail, sync_alpha());
    }
    EXPECT_EQ(std::vector<Cmd>(list.end() - 11, list.end()), tail);
}

TEST_F(ScenePassTest, CountIsReadAgainAfterEveryNode) {
    order(dr::kNodeOrderLate, dr::kNodeOrderLateCounts, 6, {1, 2, 3, 4, 5});
    hook_result = 6;
    on_node = [this] {
        // Cuts the count from 5 to 2 while node 2 is being drawn. A pass that had kept the count
        // from the start would go on to draw 3, 4 and 5.
        if (nodes.size() == 2) w8(dr::kNodeOrderLateCounts + 6, 2);
    };
    run(draw_3d_scene_late);
    EXPECT_EQ(nodes, (std::vector<uint32_t>{1, 2}));
    // A column whose count is 0 draws nothing; the late pass appends nothing after its hook.
    nodes.clear();
    set_parity(0);
    hook_result = 5;
    run(draw_3d_scene_late);
    EXPECT_TRUE(nodes.empty());
    EXPECT_EQ(commands().size(), 14u);
}

TEST_F(ScenePassTest, LatePassPreambleWordForWordAfterThePointerCheck) {
    // Static, so that the lambda below can reach it without a capture. It outlives the test, hence
    // the clear() before use.
    static std::vector<std::pair<uint32_t, uint32_t>> checks;
    checks.clear();
    drawing::set_dl_pointer_entry_check([](uint8_t* rd, uint32_t entry) {
        checks.push_back({entry, dedara::lwu(rd, static_cast<int32_t>(dr::kDisplayListPointer))});
    });
    order(dr::kNodeOrderLate, dr::kNodeOrderLateCounts, 1, {8});
    hook_result = 1;
    set_parity(1);
    run(draw_3d_scene_late);
    drawing::reset_drawing_probes();
    // The check saw the list pointer still at the buffer's start, so it runs before the pass
    // appends its first command.
    EXPECT_EQ(checks, (std::vector<std::pair<uint32_t, uint32_t>>{{0x800131F4u, buffer_start(1)}}));
    std::vector<Cmd> want = {{0x01020040u, 0x0004AAF0u}, {0x01030040u, 0x0004AB30u}, {0xE7000000u, 0}};
    append(want, plain_colours(0, 0));
    append(want, {{0xBA001701u, 0}, {0xBA001301u, 0x00080000u}, {0xB9000002u, 0}, {0xF9000000u, 1},
                  {0xB4000000u, kNormaliser}});
    append(want, clip(3));
    // The node follows the clip ratio directly: unlike the early pass, the late one puts no pair
    // between its hook and its first node.
    want.push_back({0, kNodeMarker | 8});
    append(want, sync_alpha());
    EXPECT_EQ(commands(), want);
    // Without a check installed the pass runs the same.
    set_parity(1);
    run(draw_3d_scene_late);
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(checks.size(), 1u);
}

TEST_F(ScenePassTest, AnUnregisteredHookEndsTheProgram) {
    // No fake is registered at this address, so the lookup fails. EXPECT_EXIT runs the pass in a
    // child process, which leaves this test's RAM as it was.
    w32(dr::kSceneDrawHook, 0x80401100u);
    EXPECT_EXIT(run(draw_3d_scene), ::testing::ExitedWithCode(1), "Failed to find function at 0x80401100");
}

// The passes with the real node, model, colour and instance drawing: a frame's worth of
// nodes, then the same frame run into the last few commands of a buffer.
class ScenePassFrameTest : public ScenePassTest {
protected:
    void SetUp() override {
        ScenePassTest::SetUp();
        // Also drops the fake node drawer that the base SetUp() installed, so nodes now reach the
        // real drawing. The hook has to be registered again, this time always choosing column 2.
        fakes.reset();
        fakes.add(kHook, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 2; });
        // Node 0: a list; node 1: a model with colour set 1; node 2: instances.
        auto node = [this](uint32_t n, uint32_t list, uint32_t flags, uint32_t arg) {
            // A node record is 12 bytes: list address, flags halfword at +4, argument at +8. In
            // the flags the low four bits are the kind and the bits above them the colour set, so
            // 0x11 is kind 1 with set 1.
            w32(dr::kSceneNodeTable + 12 * n, list);
            w16(dr::kSceneNodeTable + 12 * n + 4, flags);
            w32(dr::kSceneNodeTable + 12 * n + 8, arg);
        };
        node(0, 0x802B0000u, 0, 0);
        node(1, 0x802B0100u, 0x11, 4);
        node(2, 0x802B0200u, 5, 0x802B0300u);
        // Six tables of 24 floats, 0x60 bytes apart. Offset 16 is entry 4, the argument of node 1,
        // which gets the position 5, 10, 15 and the angles 20, 25, 30.
        for (uint32_t k = 0; k < 6; ++k) wf(dr::kNodePlacementTable + 0x60 * k + 16, 5.0f * static_cast<float>(k + 1));
        w8(dr::kNodeColourSets, 9);
        wf(dr::kSceneUnitFactorX, 1.0f);
        wf(dr::kSceneUnitFactorY, 1.0f);
        // Instance records are 48 bytes apart and begin with x, so instance i can be recognised by
        // a translation of i.
        for (uint32_t i = 0; i < 40; ++i) wf(0x801D7F80u + 48 * i, static_cast<float>(i));
        order(dr::kNodeOrderEarly, dr::kNodeOrderEarlyCounts, 2, {0, 1, 2});
        order(dr::kNodeOrderLate, dr::kNodeOrderLateCounts, 2, {1, 0});
        w32(dr::kSceneModelList, kModelList);
    }
    void frame() {
        run(draw_3d_scene);
        run(draw_3d_scene_late);
    }
};

TEST_F(ScenePassFrameTest, NodesDrawThroughTheModelPoolAndInstancePool) {
    set_parity(1);
    frame();
    const std::vector<Cmd> list = commands();
    // Early: 18 commands, node 0 (G_DL + pair), node 1 (model between its colour pairs),
    // node 2 (once list, 40 instances + pair); late: 14, node 1 again, node 0.
    std::vector<uint32_t> model_matrices;
    // Instance matrices are loaded with the same first word, so the address bound keeps them out
    // and leaves the model pool's matrices.
    for (const Cmd& c : list)
        if (c.w0 == 0x01040040u && c.w1 < 0x80190000u) model_matrices.push_back(c.w1);
    EXPECT_EQ(model_matrices, (std::vector<uint32_t>{0x8004BCA8u, 0x8004BCE8u}));
    EXPECT_EQ(r32(dr::kModelMatrixCount), 2u);
    EXPECT_EQ(matrix(0x8004BCA8u), built_translate(5.0f, 10.0f, 15.0f));
    // The rotations lie 1280 bytes, or 20 matrices of 64 bytes, behind the translations of the
    // same slots.
    EXPECT_EQ(matrix(0x8004BCA8u + 1280), built_rotate_rpy(20.0f, 25.0f, 30.0f));
    // The last instance of parity 1: its 40 matrices follow the 40 of parity 0.
    EXPECT_EQ(matrix(0x80190000u + 40 * 64 + 39 * 64), built_translate(39.0f, 0.0f, 767.0f));
    EXPECT_EQ(list[18], (Cmd{0x06000000u, 0x802B0000u}));
    EXPECT_EQ(list[21], (Cmd{0xFB000000u, 0}));
    EXPECT_EQ(list[22], (Cmd{0xFA000100u, 0x090000FFu}));  // colour set 1 on
    EXPECT_EQ(list[34], (Cmd{0xFB000000u, 0}));             // and off after the model
    EXPECT_EQ(list[35], (Cmd{0xFA000100u, 0x000000FFu}));
    // 161 commands early and 34 late. The model takes 11 between its colour pairs, and each of the
    // 40 instances takes 3 after the single shared list.
    const size_t early = 18 + 3 + (2 + 11 + 2) + 2 + (1 + 120) + 2;
    const size_t late = 14 + (2 + 11 + 2) + 2 + 3;
    EXPECT_EQ(list.size(), early + late);
}

// A pass that runs past its buffer writes only inside it and still moves the pointer by
// the whole pass.
TEST_F(ScenePassFrameTest, PassesPastTheBufferLeaveTheOtherBufferAndTheRamBehind) {
    // A frame that fits its buffer gives the reference: its length in bytes and its words.
    frame();
    const uint32_t length = pointer() - buffer_start(0);
    std::vector<uint32_t> full;
    for (uint32_t a = buffer_start(0); a < pointer(); a += 4) full.push_back(r32(a));

    for (uint32_t parity : {0u, 1u}) {
        SCOPED_TRACE(parity);
        const uint32_t end = buffer_start(parity) + kBufferSize;
        const uint32_t guard = end, guard_end = end + kBufferSize + 0x100;  // the other buffer, or the RAM behind
        for (uint32_t a = guard; a < guard_end; a += 4) w32(a, 0xA5A5A5A5u);
        w32(dr::kModelMatrixCount, 0);
        w8(dr::kFrameParityByte, parity);
        // The pointer is set directly, since the pass has to begin five commands before the end
        // instead of at the buffer's start.
        const uint32_t from = end - 5 * 8;  // room for five commands
        w32(dr::kDisplayListPointer, from);
        if (parity == 0) {
            // Parity 0's buffer is followed by parity 1's.
            for (uint32_t a = buffer_start(1); a < buffer_start(1) + kBufferSize; a += 4) w32(a, 0xA5A5A5A5u);
        }
        frame();
        // The pointer advances by the full frame even though most of its commands were not stored.
        EXPECT_EQ(pointer(), from + length);
        for (uint32_t a = guard; a < guard_end; a += 4) ASSERT_EQ(r32(a), 0xA5A5A5A5u) << std::hex << a;
        // Ten words are the five commands that fit. The parity-dependent view matrix address comes
        // later, in the seventh command, so the parity 0 reference holds for both parities.
        for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(r32(from + 4 * i), full[i]) << i;
    }
}

}  // namespace
}  // namespace drawing_test

namespace drawing_test {
namespace {

// Entered at a target of its switch with its frame in place, a routine runs from there to
// its end and takes its frame down.
TEST_F(ScenePassTest, SwitchEntriesRunFromTheirTarget) {
    // The pass's frame is 0x38 bytes, so sp has to end at kTestStack. The entered code takes the
    // list pointer's address from +0x18 of this frame, where the top of the pass would have left
    // it.
    const uint32_t frame = kTestStack - 0x38;
    w32(frame + 0x18, dr::kDisplayListPointer);
    w32(dr::kTileScrollWords, 5);
    w32(dr::kSecondTileScroll, 7);
    testkit::ContextBuilder ctx(rdram_, frame);
    if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = ctx->ra;
    draw_3d_scene_tile_rgba_80012FA4(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
    std::vector<Cmd> want = {{0xF5101000u, 0x05018050u}, {0xF2007009u, 0x0507E0FEu}};
    append(want, sync_alpha());
    EXPECT_EQ(commands(), want);
    // The entry carries on past the tile through the hook and the closing pair.
    EXPECT_EQ(hooks.size(), 1u);

    // The node drawing's mirrored-model target with node 3 in its frame.
    set_parity(0);
    fakes.add(0x8001C5ECu, [](uint8_t*, DedaraContext* ctx) { EXPECT_EQ(ctx->a1, 1); });
    const uint32_t node_frame = kTestStack - 0x40;
    w32(node_frame + 0x30, dr::kDisplayListPointer);
    // The node number is read from the frame too, because the entry skips the code that would have
    // stored the argument.
    w32(node_frame + 0x34, 3);
    testkit::ContextBuilder node_ctx(rdram_, node_frame);
    if (node_ctx->ra == 0) node_ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_2 = node_ctx->ra;
    draw_scene_node_kind2_800135F4(rdram_, node_ctx);
    EXPECT_EQ(static_cast<uint32_t>(node_ctx->sp), kTestStack);
    EXPECT_EQ(node_ctx->ra, ra_before_2) << "the return address";
    EXPECT_EQ(fakes.count(0x8001C5ECu), 1u);
}

// Random scenes (node kinds and colour sets, node orders, hook columns, placements,
// floor points, parities and pointer positions near the buffer's end): the passes write
// game RAM only inside the frame's buffer and the drawing's own records.
TEST_F(ScenePassTest, SeededScenesWriteOnlyTheBufferAndTheDrawingRecords) {
    fakes.reset();
    // A fixed seed makes the scenes repeat from run to run. The hook draws from the same
    // generator, so changing the order or number of draws changes all later scenes.
    std::mt19937 rng(3811);
    fakes.add(kHook, [&rng](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(rng() % 7); });
    fakes.add(0x800288BCu, [](uint8_t* rd, DedaraContext* ctx) {
        const uint32_t start = buffer_start(dedara::lbu(rd, static_cast<int32_t>(dr::kFrameParityByte)));
        dedara::dl_append(rd, static_cast<uint32_t>(ctx->a0), {start, start + kBufferSize}, 0, 0x5350u);
    });
    struct Range {
        uint32_t from, to;
    };
    // Half-open ranges the drawing may change besides the frame's own buffer. The other parity's
    // buffer is not among them, so a write that spills into it fails the test.
    const Range allowed[] = {
        {dr::kDisplayListPointer, dr::kDisplayListPointer + 4},
        {dr::kSpinAngle, dr::kSpinAngle + 8},                  // spin flag word
        {dr::kViewRollMatrix, dr::kViewMatrixFixed + 128},     // view matrix slots
        {0x8004AB7Cu, 0x8004AB88u},                           // node colour bytes
        {dr::kModelMatrixCount, dr::kModelMatrixPool + 2 * 3840},
        {dr::kInstanceMatrixPool, dr::kInstanceMatrixPool + 80 * 64},
        {kTestStack - 0x1000, kTestStack + 0x20},  // the frames, and the arguments run() puts
    };
    std::vector<uint32_t> before(dedara::kConsoleRamSize / 4);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        for (uint32_t n = 0; n < 24; ++n) {
            const uint32_t a = dr::kSceneNodeTable + 12 * n;
            w32(a, rng() % 3 ? 0x802C0000u + 8 * n : 0);
            w16(a + 4, (rng() % 9) << 4 | rng() % 16);
            w32(a + 8, rng() % 24);
        }
        // Both order tables at once: 0xA8 bytes is 24 rows of 7 columns, and the late table
        // follows the early one. Counts run from 0 to 24, so empty and full columns both occur.
        for (uint32_t a = dr::kNodeOrderEarly; a < dr::kNodeOrderEarly + 2 * 0xA8; ++a) w8(a, rng() % 24);
        for (uint32_t c = 0; c < 7; ++c) {
            w8(dr::kNodeOrderEarlyCounts + c, rng() % 25);
            w8(dr::kNodeOrderLateCounts + c, rng() % 25);
        }
        for (uint32_t i = 0; i < 6 * 24; ++i) wf(dr::kNodePlacementTable + 4 * i, static_cast<float>(rng() % 2000) - 1000.0f);
        for (uint32_t i = 0; i < 40; ++i) wf(0x801D7F80u + 48 * i, static_cast<float>(rng() % 400) - 200.0f);
        for (uint32_t i = 0; i < 48; ++i) w8(dr::kNodeColourSets + i, rng());
        w8(dr::kSceneNumber, rng() % 14);
        w8(dr::kViewSpinFlag, 0);
        // Up to 20, which is a pool that is already full; the passes must not take the count
        // beyond that.
        w32(dr::kModelMatrixCount, rng() % 21);
        const uint32_t parity = rng() % 2;
        w8(dr::kFrameParityByte, parity);
        const uint32_t end = buffer_start(parity) + kBufferSize;
        // Room for 0 to 399 commands. At 0 the pointer starts right at the end and nothing may be
        // stored.
        w32(dr::kDisplayListPointer, end - 8 * (rng() % 400));

        for (uint32_t i = 0; i < before.size(); ++i) before[i] = r32(0x80000000u + 4 * i);
        run(draw_3d_scene);
        run(draw_3d_scene_late);
        const Range buffer{buffer_start(parity), end};
        for (uint32_t i = 0; i < before.size(); ++i) {
            const uint32_t a = 0x80000000u + 4 * i;
            if (a >= buffer.from && a < buffer.to) continue;
            bool ok = false;
            for (const Range& r : allowed) ok = ok || (a >= r.from && a < r.to);
            if (!ok) {
                // An assertion rather than an expectation, so the test stops at the first stray
                // word instead of reporting thousands.
                ASSERT_EQ(r32(a), before[i]) << std::hex << a;
            }
        }
        EXPECT_LE(r32(dr::kModelMatrixCount), 20u);
    }
}

}  // namespace
}  // namespace drawing_test

namespace drawing_test {
namespace {

// A saved call chain re-enters each target of the pass's switch under that target's own
// address: a call site only the top of the pass reaches fails, naming the target.
class ScenePassResumeDeathTest : public ScenePassTest {};

TEST_F(ScenePassResumeDeathTest, EachSwitchEntryResumesUnderItsOwnAddress) {
    const struct {
        dedara::Func* entry;
        uint32_t address;
    } entries[] = {{draw_3d_scene_tile_arena0_80012F2C, 0x80012F2Cu},
                   {draw_3d_scene_tile_rgba_80012FA4, 0x80012FA4u},
                   {draw_3d_scene_tile_intensity_80013018, 0x80013018u},
                   {draw_3d_scene_no_tile_8001308C, 0x8001308Cu}};
    for (const auto& e : entries) {
        SCOPED_TRACE(testing::Message() << std::hex << e.address);
        char want[128];
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      e.address, 0x80012BCEu);
        // The expected text is a regular expression, hence the escaped parentheses. The failed
        // resume exits with code 3 in a child process, so the successful resume below starts from
        // clean RAM.
        EXPECT_EXIT(testkit::resume_at_site(rdram_, e.entry, 0x80012BCEu), testing::ExitedWithCode(3), want);
        // Its own site, past the hook's call: the pass closes the hook's part of the list and
        // leaves through its frame.
        const uint32_t frame = kTestStack - 0x38;
        w32(frame + 0x18, dr::kDisplayListPointer);
        const uint32_t list = pointer();
        testkit::ThreadSnapshot t{};
        dedara::init_context(&t.ctx);
        t.ctx.sp = static_cast<int32_t>(frame);
        t.chain.depth = 1;
        // A chain of one call, stopped at the hook's call site. Resuming goes on behind that call,
        // so neither the tile nor the hook runs again, whichever entry is used.
        t.chain.entries[0] = {0x80012C07u, 0};
        testkit::resume_thread(rdram_, t, e.entry);
        EXPECT_EQ(static_cast<uint32_t>(t.ctx.sp), kTestStack);
        // 16 bytes are the two commands of the closing pair; with no node order filled in, nothing
        // follows them.
        EXPECT_EQ(pointer(), list + 16);
        // Rewinds the list for the next entry.
        w32(dr::kDisplayListPointer, list);
    }
}

}  // namespace
}  // namespace drawing_test
