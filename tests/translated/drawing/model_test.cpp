// The model matrix pool and the drawing of one model.
#include <cmath>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"
#include "translated/math/float_matrix.h"

namespace drawing_test {
namespace {

constexpr uint32_t kList = 0x80250000u;
// The halves are 0xF00 = 3840 bytes apart, which is three banks of twenty 64-byte matrices. The
// model in slot n has its translation at half + 64 * n, its rotation 1280 bytes further on and its
// optional third matrix 2560 bytes further on.
constexpr uint32_t kPoolHalf0 = 0x8004ADA8u;
constexpr uint32_t kPoolHalf1 = 0x8004BCA8u;

struct Pose {
    float x = 10.0f, y = -20.5f, z = 300.0f;
    float roll = 15.0f, pitch = -30.0f, yaw = 100.0f;
};

class ModelDrawTest : public DrawingTest {
protected:
    // dl_model_draw with the given pose; stack words as a caller lays them out.
    void draw(int32_t mirror, uint32_t list, uint32_t row = 0, int32_t parts = 0, int32_t scale = 0,
              const Pose& p = {}) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, static_cast<uint32_t>(mirror)).arg(2, list).arg(3, row);
        ctx.arg(4, static_cast<uint32_t>(parts)).arg(5, bits(p.x)).arg(6, bits(p.y)).arg(7, bits(p.z));
        ctx.arg(8, bits(p.roll)).arg(9, bits(p.pitch)).arg(10, bits(p.yaw)).arg(11, static_cast<uint32_t>(scale));
        // Filling the space below the stack pointer makes a local that is read before it is
        // written show up. The snapshot on the next line has to follow the argument setup, because
        // a stack argument written after it would count as a change to the caller's frame.
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame(rdram_, kTestStack, 0x40, 0x1C0);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        dl_model_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
    }
    uint32_t count() const { return r32(dr::kModelMatrixCount); }
    // Compares the whole first word, so a 0x06 command with other bits set, such as a branch that
    // does not return, is left out. The addresses come back in list order.
    std::vector<uint32_t> called_lists() const {
        std::vector<uint32_t> out;
        for (const Cmd& c : commands())
            if (c.w0 == 0x06000000u) out.push_back(c.w1);
        return out;
    }
    // Tests the top byte alone, since the first load of a model carries the push bit (0x01040040)
    // and the later ones do not (0x01000040).
    std::vector<uint32_t> matrix_loads() const {
        std::vector<uint32_t> out;
        for (const Cmd& c : commands())
            if ((c.w0 >> 24) == 0x01) out.push_back(c.w1);
        return out;
    }
};

TEST_F(ModelDrawTest, AppendsCullingColoursMatricesListAndClosingCommands) {
    w8(0x8004AB7Eu, 0x11);  // node colours: primitive (0x11, 0x22, 0x33), environment (0x44, 0x55, 0x66)
    w8(0x8004AB7Fu, 0x22);
    w8(0x8004AB80u, 0x33);
    w8(0x8004AB82u, 0x44);
    w8(0x8004AB83u, 0x55);
    w8(0x8004AB84u, 0x66);
    draw(0, kList);
    // Only the first matrix load pushes. The second multiplies onto the same stack entry, so the
    // single 0xBD pop undoes both. Colour words hold red, green, blue and alpha, with alpha 0 for
    // the environment and 255 for the primitive.
    const std::vector<Cmd> want = {
        {0xB7000000u, 0x00002000u}, {0xB6000000u, 0x00001000u}, {0xE7000000u, 0},
        {0xFB000000u, 0x44556600u}, {0xFA000100u, 0x112233FFu}, {0x01040040u, kPoolHalf0},
        {0x01000040u, kPoolHalf0 + 1280},  {0x06000000u, kList}, {0xBD000000u, 0},
        {0xE7000000u, 0},           {0xB9000002u, 0},
    };
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(count(), 1u);
    const Pose p;
    EXPECT_EQ(matrix(kPoolHalf0), built_translate(p.x, p.y, p.z));
    EXPECT_EQ(matrix(kPoolHalf0 + 1280), built_rotate_rpy(p.roll, p.pitch, p.yaw));
}

TEST_F(ModelDrawTest, TwentyModelsAFrameThenTheResetStartsAtSlotZero) {
    for (uint32_t n = 0; n < 20; ++n) draw(0, kList);
    EXPECT_EQ(count(), 20u);
    const uint32_t before = pointer();
    // Slot 19 is the last of its bank: 19 * 64 = 1216, and one slot more would land on 1280, the
    // rotation of slot 0. The twenty-first draw therefore has to leave the list pointer, the count
    // and this matrix as they were.
    const Matrix slot19 = matrix(kPoolHalf0 + 19 * 64);
    draw(0, kList, 0, 0, 8192, Pose{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(pointer(), before);
    EXPECT_EQ(count(), 20u);
    EXPECT_EQ(matrix(kPoolHalf0 + 19 * 64), slot19);

    testkit::ContextBuilder ctx = context();
    matrix_pool_reset(rdram_, ctx);
    EXPECT_EQ(count(), 0u);
    // With the count back at zero and the parity set afresh, the list is expected to hold the two
    // loads of the next model and none of the twenty before it.
    set_parity(0);
    draw(0, kList, 0, 0, 0, Pose{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(matrix_loads(), (std::vector<uint32_t>{kPoolHalf0, kPoolHalf0 + 1280}));
    EXPECT_EQ(matrix(kPoolHalf0), built_translate(1, 2, 3));
}

TEST_F(ModelDrawTest, TwoModelsOfTheSecondParityUseItsHalf) {
    set_parity(1);
    draw(0, kList);
    draw(0, kList);
    EXPECT_EQ(matrix_loads(), (std::vector<uint32_t>{0x8004BCA8u, 0x8004BCA8u + 1280, 0x8004BCE8u,
                                                     0x8004BCE8u + 1280}));
    EXPECT_EQ(matrix(kPoolHalf1 + 64), built_translate(10.0f, -20.5f, 300.0f));
    EXPECT_EQ(matrix(kPoolHalf0), Matrix{});  // the other half is left alone
}

// A record is four list addresses, used from entry 3 down to entry 3 - parts, so parts is one less
// than the number of entries visited. The lowest one decides for the whole model: a zero there
// means nothing is drawn, while a zero above it skips that entry alone. With parts 2 the entries
// are 3, 2 and 1, and entry 1 decides.
struct PartsCase {
    const char* name;
    uint32_t entries[4];
    int32_t parts;
    bool drawn;
    std::vector<uint32_t> lists;
};

class ModelPartsTest : public ModelDrawTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(ModelPartsTest, PartEntriesFromThreeDownward) {
    const PartsCase& pc = GetParam();
    const uint32_t row = 2;
    for (uint32_t i = 0; i < 4; ++i) w32(dr::kPropModelRecords + 16 * row + 4 * i, pc.entries[i]);
    // For parts -1 the deciding entry is 3 + 1 = 4, the first word of the next 16-byte record. It
    // is non-zero here, so the matrices and state commands are written although no entry is
    // visited.
    w32(dr::kPropModelRecords + 16 * (row + 1), 0x80260000u);  // what a negative count tests
    // A list argument of zero makes the function take its lists from the record of the row. The
    // tests that pass kList get that one list called instead.
    draw(0, 0, row, pc.parts);
    EXPECT_EQ(count(), pc.drawn ? 1u : 0u);
    EXPECT_EQ(commands().empty(), !pc.drawn);
    EXPECT_EQ(called_lists(), pc.lists);
    if (pc.drawn) {
        EXPECT_EQ(matrix_loads().size(), 2u);  // pushed and popped without lists too
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ModelPartsTest,
    ::testing::Values(
        PartsCase{"LowestEntryZeroSkipsTheModel", {0x80240000u, 0, 0x80240200u, 0x80240300u}, 2, false, {}},
        PartsCase{"ZeroEntriesBetweenAreSkipped", {0, 0x80240100u, 0, 0x80240300u}, 2, true,
                  {0x80240300u, 0x80240100u}},
        PartsCase{"OnePartTestsAndDrawsEntryThree", {0x80240000u, 0x80240100u, 0x80240200u, 0x80240300u}, 0,
                  true, {0x80240300u}},
        PartsCase{"EntryThreeZeroSkips", {0x80240000u, 0x80240100u, 0x80240200u, 0}, 0, false, {}},
        PartsCase{"AllFourEntries", {0x80240000u, 0x80240100u, 0x80240200u, 0x80240300u}, 3, true,
                  {0x80240300u, 0x80240200u, 0x80240100u, 0x80240000u}},
        PartsCase{"NegativeCountDrawsNoEntry", {0, 0, 0, 0x80240300u}, -1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The scale is fixed point with 4096 as 1.0, so 8192 gives 2.0, 2048 gives 0.5 and -4096 gives
// -1.0. Zero adds no matrix, just like 4096, and so does not collapse the model.
struct ThirdMatrixCase {
    const char* name;
    int32_t scale;
    bool third;
};

class ModelScaleTest : public ModelDrawTest, public ::testing::WithParamInterface<ThirdMatrixCase> {};

TEST_P(ModelScaleTest, ScaleMatrixOnlyForAScaleOtherThanOne) {
    const ThirdMatrixCase& sc = GetParam();
    draw(0, kList, 0, 0, sc.scale);
    if (!sc.third) {
        EXPECT_EQ(matrix_loads().size(), 2u);
        return;
    }
    EXPECT_EQ(matrix_loads(), (std::vector<uint32_t>{kPoolHalf0, kPoolHalf0 + 1280, kPoolHalf0 + 2560}));
    // Index 7 comes after five state commands (0-4), the translation (5) and the rotation (6).
    // Loads multiply onto the current matrix, so the scale, loaded last, acts on the vertices
    // first.
    EXPECT_EQ(commands()[7], (Cmd{0x01000040u, kPoolHalf0 + 2560}));
    EXPECT_EQ(matrix(kPoolHalf0 + 2560), built_scale(static_cast<float>(sc.scale) / 4096.0f));
}

INSTANTIATE_TEST_SUITE_P(Scales, ModelScaleTest,
                         ::testing::Values(ThirdMatrixCase{"Zero", 0, false}, ThirdMatrixCase{"One", 4096, false},
                                           ThirdMatrixCase{"Two", 8192, true}, ThirdMatrixCase{"Half", 2048, true},
                                           ThirdMatrixCase{"Negative", -4096, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two rules are kept apart here: a non-zero mirror of either sign selects front-face culling, but
// the rotation is reflected only for mirror 1 with the spin flag clear, as MirrorOne and
// SpinMirrorOne show.
struct MirrorCase {
    const char* name;
    int32_t mirror;
    bool spin;
    bool front_culled;
    bool reflected;
};

class ModelMirrorTest : public ModelDrawTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(ModelMirrorTest, CullingPairsReflectionAndSpin) {
    const MirrorCase& mc = GetParam();
    w8(dr::kViewSpinFlag, mc.spin ? 1 : 0);
    wf(dr::kSpinAngle, 40.0f);
    const Pose p;
    // A scale of 2.0 puts a third matrix in the list in every case, so with the spin flag set the
    // check can tell the spin from the scale.
    draw(mc.mirror, kList, 0, 0, 8192);
    const std::vector<Cmd> list = commands();
    const Cmd back_on[2] = {{0xB7000000u, 0x00002000u}, {0xB6000000u, 0x00001000u}};
    const Cmd front_on[2] = {{0xB6000000u, 0x00002000u}, {0xB7000000u, 0x00001000u}};
    const Cmd* opening = mc.front_culled ? front_on : back_on;
    // Twelve is the length without front culling: five state commands, three matrix loads, the
    // list call, the pop and two closing commands. Front culling adds two more between the pop and
    // the closing pair.
    ASSERT_GE(list.size(), 12u);
    EXPECT_EQ(list[0], opening[0]);
    EXPECT_EQ(list[1], opening[1]);
    // Front-face culling is switched back after the model.
    const size_t closing = list.size() - (mc.front_culled ? 4 : 2);
    if (mc.front_culled) {
        EXPECT_EQ(list[closing], back_on[0]);
        EXPECT_EQ(list[closing + 1], back_on[1]);
    }
    EXPECT_EQ(list[closing - 1], (Cmd{0xBD000000u, 0}));
    EXPECT_EQ(matrix(kPoolHalf0 + 1280), mc.reflected ? built_rotate_rpy_reflected(p.roll, p.pitch, p.yaw)
                                                      : built_rotate_rpy(p.roll, p.pitch, p.yaw));
    // The third matrix: the spin by the spin angle (the scale is not read), else the scale.
    EXPECT_EQ(matrix(kPoolHalf0 + 2560), mc.spin ? built_rotate_rpy(0.0f, 40.0f, 0.0f) : built_scale(2.0f));
}

INSTANTIATE_TEST_SUITE_P(Flags, ModelMirrorTest,
                         ::testing::Values(MirrorCase{"Plain", 0, false, false, false},
                                           MirrorCase{"MirrorOne", 1, false, true, true},
                                           MirrorCase{"MirrorTwo", 2, false, true, false},
                                           MirrorCase{"MirrorNegative", -1, false, true, false},
                                           MirrorCase{"SpinPlain", 0, true, false, false},
                                           MirrorCase{"SpinMirrorOne", 1, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reflected float rotation equals the built roll/pitch/yaw rotation with row 0
// negated, and leaves the identity elements it does not compute.
TEST_F(DrawingTest, ReflectedRotationIsTheRotationWithRowZeroNegated) {
    const float angles[][3] = {{0, 0, 0}, {15, -30, 100}, {90, 45, -270}, {-720.5f, 33.3f, 1e-3f}};
    const uint32_t plain = kScratch + 0x200, mirrored = kScratch + 0x300;
    for (const auto& a : angles) {
        // All sixteen elements are compared below, so one that the function leaves unwritten shows
        // up as the fill value.
        for (uint32_t i = 0; i < 16; ++i) w32(mirrored + 4 * i, 0xDEADBEEFu);
        testkit::ContextBuilder p = context();
        p.arg(0, plain).arg(1, bits(a[0])).arg(2, bits(a[1])).arg(3, bits(a[2]));
        mtx_rotate_rpy_f(rdram_, p);
        testkit::ContextBuilder m = context();
        m.arg(0, mirrored).arg(1, bits(a[0])).arg(2, bits(a[1])).arg(3, bits(a[2]));
        testkit::scribble(rdram_, static_cast<uint32_t>(m->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame(rdram_, kTestStack, 0x40, 0x1C0);
        if (m->ra == 0) m->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = m->ra;
        mtx_rotate_rpy_mirror_f(rdram_, m);
        EXPECT_EQ(static_cast<uint32_t>(m->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(m->ra, ra_before_1) << "the return address";
        for (uint32_t i = 0; i < 16; ++i) {
            // The comparison is on bits, so a zero in row 0 has to change its sign too, which a
            // float comparison would miss. Element 3, the last of row 0, keeps its sign.
            const uint32_t want = i < 3 ? r32(plain + 4 * i) ^ 0x80000000u : r32(plain + 4 * i);
            EXPECT_EQ(r32(mirrored + 4 * i), want) << "element " << i << " of " << a[0] << "," << a[1] << "," << a[2];
        }
    }
}

}  // namespace
}  // namespace drawing_test
