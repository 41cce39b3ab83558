// Float matrix builders.
#include <gtest/gtest.h>

#include <cmath>

#include "math_test_util.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/math/float_matrix.h"

namespace {

using namespace mathtest;

// Checks the float matrix builders, the matrix product and the point transform by running them on
// simulated RAM and comparing with values computed on the host. The fixture plants the game
// constants and fills the destination with garbage; tests then pass floats as raw bits and read
// the matrix back. Comparison is by bits where the exact operation order is known, and within a
// tolerance where sines and cosines are involved. Derived fixtures add the perspective normaliser
// and a pair of operands for the product. Matrices act on row vectors throughout, so translation
// sits in row 3.
constexpr uint32_t kMf = 0x80100000;
constexpr uint32_t kSp = testkit::kDefaultStack;

class FloatMatrixTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        plant_game_constants(rdram_);
        // Garbage in the destination shows every entry is written.
        for (int w = 0; w < 16; ++w) dedara::sw(rdram_, A(kMf + 4 * w), 0x7F7F7F7F);
    }
    Mat mat(uint32_t at = kMf) { return read_mat(rdram_, at); }
    // Runs a routine with mf = kMf and float arguments from a1 onward (then the stack).
    testkit::ContextBuilder args(std::initializer_list<float> floats) {
        // The first argument is the destination, so floats travel as bit patterns in the integer
        // argument slots from a1. Three fill the registers; a fourth belongs on the stack at sp +
        // 16, where the rotation tests store it by hand.
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMf);
        unsigned n = 1;
        for (float f : floats) ctx.arg(n++, bits(f));
        return ctx;
    }
    void expect_sp_restored(DedaraContext* ctx) { EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp); }
};

// Compares bit patterns, so +0 and -0 count as different and a NaN would match itself, unlike a
// float comparison.
void expect_mat_eq(const Mat& got, const Mat& want) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(got[i][j]), bits(want[i][j])) << "[" << i << "][" << j << "]";
}
void expect_mat_near(const Mat& got, const Mat& want, double tol) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], tol) << "[" << i << "][" << j << "]";
}

TEST_F(FloatMatrixTest, IdentityTranslationAndScale) {
    auto ctx = args({});
    mtx_ident_f(rdram_, ctx);
    expect_mat_eq(mat(), identity());

    auto t = args({10.0f, -20.5f, 30.25f});
    mtx_translate_f(rdram_, t);
    expect_sp_restored(t);
    Mat want = identity();
    want[3][0] = 10.0f, want[3][1] = -20.5f, want[3][2] = 30.25f;
    expect_mat_eq(mat(), want);

    auto s = args({2.0f, 3.0f, -4.0f});
    mtx_scale_f(rdram_, s);
    expect_sp_restored(s);
    want = identity();
    want[0][0] = 2.0f, want[1][1] = 3.0f, want[2][2] = -4.0f;
    expect_mat_eq(mat(), want);
}

TEST_F(FloatMatrixTest, BuildersStartFromTheIdentityRoutine) {
    testkit::Fakes fakes;
    // Faking the identity routine records its calls without filling the matrix. The entries are
    // meaningless here, so only the destination address passed on is checked.
    fakes.add(0x80037180);
    auto t = args({1.0f, 2.0f, 3.0f});
    mtx_translate_f(rdram_, t);
    auto o = args({0.0f, 320.0f, 240.0f});
    mtx_ortho_f(rdram_, o);
    const auto calls = fakes.calls_to(0x80037180);
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) EXPECT_EQ(static_cast<uint32_t>(c.a0), kMf);
}

// Rotation of a row vector by angle degrees about a unit axis, in double.
Mat rodrigues(double deg, double x, double y, double z) {
    // Laid out for row vectors, the transpose of the usual column form: z * s is added in [0][1]
    // and subtracted in [1][0]. For 90 degrees about +Z, row 0 becomes (0, 1, 0).
    const double a = deg * M_PI / 180.0, s = std::sin(a), c = std::cos(a), k = 1 - c;
    Mat m = identity();
    m[0][0] = static_cast<float>(x * x * k + c), m[0][1] = static_cast<float>(x * y * k + z * s),
    m[0][2] = static_cast<float>(x * z * k - y * s);
    m[1][0] = static_cast<float>(x * y * k - z * s), m[1][1] = static_cast<float>(y * y * k + c),
    m[1][2] = static_cast<float>(y * z * k + x * s);
    m[2][0] = static_cast<float>(x * z * k + y * s), m[2][1] = static_cast<float>(y * z * k - x * s),
    m[2][2] = static_cast<float>(z * z * k + c);
    return m;
}

TEST_F(FloatMatrixTest, RotationAboutAnAxis) {
    auto ctx = args({90.0f, 0.0f, 0.0f});
    dedara::sw(rdram_, A(kSp + 16), bits(1.0f));
    mtx_rotate_f(rdram_, ctx);
    expect_sp_restored(ctx);
    // (1, 0, 0) turns to (0, 1, 0) about +Z.
    expect_mat_near(mat(), rodrigues(90, 0, 0, 1), 2e-5);
    EXPECT_NEAR(mat()[0][1], 1.0, 2e-5);

    // A general axis, normalised in the caller's argument words.
    auto g = args({-37.0f, 1.0f, 2.0f});
    dedara::sw(rdram_, A(kSp + 16), bits(2.0f));
    mtx_rotate_f(rdram_, g);
    expect_mat_near(mat(), rodrigues(-37, 1 / 3.0, 2 / 3.0, 2 / 3.0), 2e-5);
    // The axis (1, 2, 2) has length 3. Its normalised parts are written back over the caller's
    // words for a2, a3 and the fifth argument, at sp + 8, 12 and 16, so a caller cannot count on
    // those words surviving.
    EXPECT_NEAR(dedara::lwc1(rdram_, A(kSp + 8)), 1 / 3.0, 1e-6);
    EXPECT_NEAR(dedara::lwc1(rdram_, A(kSp + 12)), 2 / 3.0, 1e-6);
    EXPECT_NEAR(dedara::lwc1(rdram_, A(kSp + 16)), 2 / 3.0, 1e-6);
    // The factor went through its RAM word.
    EXPECT_EQ(dedara::lwu(rdram_, A(ram::kRotateFactorSave)), bits(static_cast<float>(M_PI / 180.0)));
}

TEST_F(FloatMatrixTest, RotationAxisLengthDoesNotMatter) {
    auto one = args({33.0f, 0.0f, 0.0f});
    dedara::sw(rdram_, A(kSp + 16), bits(1.0f));
    mtx_rotate_f(rdram_, one);
    const Mat unit = mat();
    // Length 2 is chosen because the square root of 4 is exact and the axis normalises to exactly
    // 1. That lets the two results be compared by bits.
    auto two = args({33.0f, 0.0f, 0.0f});
    dedara::sw(rdram_, A(kSp + 16), bits(2.0f));
    mtx_rotate_f(rdram_, two);
    expect_mat_eq(mat(), unit);
}

TEST_F(FloatMatrixTest, RotationUsesTheFactorFromGameData) {
    // A factor of 1: the angle is taken in radians.
    dedara::swc1(rdram_, A(ram::kRotateDegToRad), 1.0f);
    auto ctx = args({static_cast<float>(M_PI / 2), 0.0f, 0.0f});
    dedara::sw(rdram_, A(kSp + 16), bits(1.0f));
    mtx_rotate_f(rdram_, ctx);
    expect_mat_near(mat(), rodrigues(90, 0, 0, 1), 2e-5);
}

TEST_F(FloatMatrixTest, RollPitchYaw) {
    auto zero = args({0.0f, 0.0f, 0.0f});
    mtx_rotate_rpy_f(rdram_, zero);
    expect_sp_restored(zero);
    const Mat m = mat();
    // Compared as floats and not by bits, because a negated sine of zero can be -0.0, which still
    // equals 0.0f.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) { EXPECT_EQ(m[i][j], 0.0f) << i << j; }

    struct Row {
        float rx, ry, rz;
        Mat want;
    };
    const Row rows[] = {
        {30.0f, 0.0f, 0.0f, rodrigues(30, 1, 0, 0)},
        {0.0f, -50.0f, 0.0f, rodrigues(-50, 0, 1, 0)},
        {0.0f, 0.0f, 120.0f, rodrigues(120, 0, 0, 1)},
    };
    for (const Row& r : rows) {
        auto ctx = args({r.rx, r.ry, r.rz});
        mtx_rotate_rpy_f(rdram_, ctx);
        expect_mat_near(mat(), r.want, 2e-5);
    }
    // Combined: X first, then Y, then Z (row vectors).
    auto ctx = args({20.0f, 30.0f, 40.0f});
    mtx_rotate_rpy_f(rdram_, ctx);
    const Mat rx = rodrigues(20, 1, 0, 0), ry = rodrigues(30, 0, 1, 0), rz = rodrigues(40, 0, 0, 1);
    Mat want = identity();
    // Builds rx * ry * rz in double, nine products per entry, rounding to single once at the end.
    // With row vectors the leftmost factor acts first, which fixes the order as X, Y, Z.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) v += static_cast<double>(rx[i][k]) * ry[k][l] * rz[l][j];
            want[i][j] = static_cast<float>(v);
        }
    expect_mat_near(mat(), want, 5e-5);
}

class PerspectiveTest : public FloatMatrixTest {
protected:
    static constexpr uint32_t kNorm = 0x80100100;
    DedaraContext run(float fovy, float aspect, float near, float far, float scale, uint32_t norm = kNorm,
                      dedara::RoundingMode mode = dedara::RoundingMode::Nearest) {
        // The marker 0x1234 is planted on each run, even when no normaliser address is passed, so
        // a test can tell a skipped store from a written one.
        dedara::sh(rdram_, A(kNorm), 0x1234);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMf).arg(1, norm).arg(2, bits(fovy)).arg(3, bits(aspect));
        ctx.arg(4, bits(near)).arg(5, bits(far)).arg(6, bits(scale));
        dedara::set_rounding_mode(ctx, mode);
        mtx_perspective_f(rdram_, ctx);
        expect_sp_restored(ctx);
        return ctx.ctx();
    }
    uint16_t norm() { return dedara::lhu(rdram_, A(kNorm)); }
};

TEST_F(PerspectiveTest, EntriesAndScale) {
    run(60.0f, 4.0f / 3.0f, 10.0f, 1000.0f, 1.0f);
    const Mat m = mat();
    const double f = 1.0 / std::tan(M_PI / 6);
    EXPECT_NEAR(m[0][0], f * 0.75, 1e-4);
    EXPECT_NEAR(m[1][1], f, 1e-4);
    // Exact comparison works because the host repeats the same single-precision steps: 1010 /
    // -990, and below it (2 * 10) * 1000 / -990. Regrouping these could change the last bit.
    EXPECT_EQ(m[2][2], (10.0f + 1000.0f) / (10.0f - 1000.0f));
    EXPECT_EQ(m[2][3], -1.0f);
    EXPECT_EQ(m[3][2], ((2.0f * 10.0f) * 1000.0f) / (10.0f - 1000.0f));
    // The identity leaves 1 in [3][3], so the builder has to clear it. The expected value is +0,
    // not merely something equal to zero.
    EXPECT_EQ(bits(m[3][3]), 0u);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const bool used = (i == j && i < 3) || (i == 2 && j == 3) || (i == 3 && j == 2);
            if (!used) { EXPECT_EQ(bits(m[i][j]), 0u) << i << j; }
        }

    run(60.0f, 4.0f / 3.0f, 10.0f, 1000.0f, 2.0f);
    const Mat s = mat();
    // The scale multiplies all sixteen entries. Doubling changes only the exponent, so the match
    // is exact.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(s[i][j]), bits(m[i][j] * 2.0f)) << i << j;
    EXPECT_EQ(s[2][3], -2.0f);
}

TEST_F(PerspectiveTest, CallsIdentityThenCosineThenSineOfTheHalfAngle) {
    testkit::Fakes fakes;
    std::vector<float> args_seen;
    fakes.add(0x80037180);
    // The fakes take the angle from f12 and return their result in f0. Returning 3 for the cosine
    // and 2 for the sine makes the quotient tell them apart: 1.5, and not 0.67 if they were
    // swapped.
    fakes.add(0x80036B30, [&](uint8_t*, DedaraContext* ctx) {
        args_seen.push_back(dedara::fpr_s(ctx, 12));
        dedara::fpr_s(ctx, 0) = 3.0f;
    });
    fakes.add(0x80036970, [&](uint8_t*, DedaraContext* ctx) {
        args_seen.push_back(dedara::fpr_s(ctx, 12));
        dedara::fpr_s(ctx, 0) = 2.0f;
    });
    // This constant is a double, unlike the single-precision factor used for rotation. The product
    // is formed in double, cut to single and then halved: 45 * 0.1 = 4.5, so both calls see 2.25.
    dedara::sdc1(rdram_, A(ram::kPerspectiveDegToRad), 0.1);
    run(45.0f, 1.0f, 1.0f, 3.0f, 1.0f);
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].vram, 0x80037180u);
    EXPECT_EQ(calls[1].vram, 0x80036B30u);
    EXPECT_EQ(calls[2].vram, 0x80036970u);
    const float half = static_cast<float>(45.0 * 0.1) * 0.5f;
    ASSERT_EQ(args_seen.size(), 2u);
    EXPECT_EQ(args_seen[0], half);
    EXPECT_EQ(args_seen[1], half);
    EXPECT_EQ(mat()[1][1], 1.5f);  // cos / sin
}

TEST_F(PerspectiveTest, NormaliserTruncatesAndKeepsTheRoundingMode) {
    struct Row {
        float near, far;
        uint16_t want;
    };
    // The expected value is 131072 / (near + far), cut to 16 bits: a sum of 4 gives 32768 and a
    // sum of 3 gives 43690. A sum of 2 would give 65536, which does not fit, so 0xFFFF stands in.
    // A sum of 200100 gives 0.65, which cuts to 0 and is raised to 1.
    const Row rows[] = {
        {0.5f, 1.5f, 0xFFFF},     // near + far <= 2
        {1.0f, 3.0f, 32768},      // exact
        {1.0f, 2.0f, 43690},      // 43690.67 cut toward zero
        {100.0f, 200000.0f, 1},   // quotient 0 becomes 1
    };
    for (const Row& r : rows) {
        const DedaraContext ctx = run(60.0f, 1.0f, r.near, r.far, 1.0f);
        EXPECT_EQ(norm(), r.want) << r.near << " " << r.far;
        EXPECT_EQ(dedara::rounding_mode(&ctx), dedara::RoundingMode::Nearest);
    }
    // Rounding up would turn 43690.67 into 43691, so 43690 shows that the caller's mode does not
    // reach the conversion, and the next check shows that it is put back afterwards.
    const DedaraContext up = run(60.0f, 1.0f, 1.0f, 2.0f, 1.0f, kNorm, dedara::RoundingMode::Up);
    EXPECT_EQ(norm(), 43690);
    EXPECT_EQ(dedara::rounding_mode(&up), dedara::RoundingMode::Up);
}

TEST_F(PerspectiveTest, NoNormaliserWithoutItsAddress) {
    // With a null normaliser address the store is skipped: neither the usual place nor the first
    // half of RAM changes, while the matrix is still built.
    dedara::sh(rdram_, A(0x80000000), 0x5555);
    run(60.0f, 1.0f, 1.0f, 2.0f, 1.0f, 0);
    EXPECT_EQ(norm(), 0x1234);
    EXPECT_EQ(dedara::lhu(rdram_, A(0x80000000)), 0x5555);
    EXPECT_EQ(mat()[2][3], -1.0f);
}

TEST_F(FloatMatrixTest, OrthographicScreenProjection) {
    auto ctx = args({0.0f, 320.0f, 240.0f});
    // The stack arguments are top, near, far and scale. With left 0, right 320, bottom 240 and top
    // 0, x = 0 maps to -1 and x = 320 to 1, while y = 0 maps to 1 and y = 240 to -1, which puts
    // the origin at the top left.
    ctx.arg(4, bits(0.0f)).arg(5, bits(1.0f)).arg(6, bits(10.0f)).arg(7, bits(1.0f));
    mtx_ortho_f(rdram_, ctx);
    expect_sp_restored(ctx);
    Mat want = identity();
    want[0][0] = 2.0f / 320.0f;
    want[1][1] = -2.0f / 240.0f;
    want[2][2] = -2.0f / 9.0f;
    want[3][0] = -1.0f;
    want[3][1] = 1.0f;
    want[3][2] = -11.0f / 9.0f;
    expect_mat_eq(mat(), want);

    auto scaled = args({0.0f, 320.0f, 240.0f});
    scaled.arg(4, bits(0.0f)).arg(5, bits(1.0f)).arg(6, bits(10.0f)).arg(7, bits(0.5f));
    mtx_ortho_f(rdram_, scaled);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(mat()[i][j]), bits(want[i][j] * 0.5f)) << i << j;
    EXPECT_EQ(mat()[3][3], 0.5f);
}

class ProductTest : public FloatMatrixTest {
protected:
    static constexpr uint32_t kA = 0x80100200, kB = 0x80100300, kR = 0x80100400;
    void mul(uint32_t a, uint32_t b, uint32_t r) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, a).arg(1, b).arg(2, r);
        mtx_mul_f(rdram_, ctx);
        expect_sp_restored(ctx);
    }
    Mat a_{}, b_{};
    void SetUp() override {
        FloatMatrixTest::SetUp();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Tenths and thirds are not exact in binary, so the products round and a different
                // order of summing could change the result bits.
                a_[i][j] = static_cast<float>(i * 4 + j + 1) * 0.1f;
                b_[i][j] = static_cast<float>((i + 2) * (j - 1)) / 3.0f;
            }
        write_mat(rdram_, kA, a_);
        write_mat(rdram_, kB, b_);
    }
};

TEST_F(ProductTest, AccumulatesInSingleFromZero) {
    mul(kA, kB, kR);
    Mat want{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float t = 0.0f;
            for (int k = 0; k < 4; ++k) t = t + a_[i][k] * b_[k][j];
            want[i][j] = t;
        }
    expect_mat_eq(mat(kR), want);
    // A applies first: translating then scaling moves the translation.
    Mat t = identity(), s = identity();
    // Translate then scale gives 5 * 3 = 15 in [3][0]; with the operands exchanged it would stay
    // 5.
    t[3][0] = 5.0f;
    s[0][0] = 3.0f;
    write_mat(rdram_, kA, t);
    write_mat(rdram_, kB, s);
    mul(kA, kB, kR);
    EXPECT_EQ(mat(kR)[3][0], 15.0f);
}

// The product writes its 64 bytes and nothing else: the operands, the bytes on each side
// of the result and the caller's frame from sp on all stay.
TEST_F(ProductTest, WritesOnlyTheResultAndItsOwnFrame) {
    // The scribble covers 64 bytes before the result, the result itself and 64 bytes after. It
    // must precede the snapshots, because the operand snapshot runs up to kR and so includes the
    // scribbled bytes just below it.
    testkit::scribble(rdram_, kR - 64, 192);
    testkit::RamModel around = testkit::ram_model(rdram_, kR - 64, 192);
    const testkit::RamModel operands = testkit::ram_model(rdram_, kA, 0x200);
    const testkit::RamModel frame = testkit::caller_frame(rdram_, kSp, 0, 64);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float t = 0.0f;
            for (int k = 0; k < 4; ++k) t = t + a_[i][k] * b_[k][j];
            // Only the sixteen result words are updated in the model, so a stray write on either
            // side shows up as a difference.
            around.set32(kR + 16 * i + 4 * j, bits(t));
        }
    mul(kA, kB, kR);
    EXPECT_EQ(testkit::ram_differences(rdram_, around), "");
    EXPECT_EQ(testkit::ram_differences(rdram_, operands), "");
    EXPECT_EQ(testkit::ram_differences(rdram_, frame), "");
}

TEST_F(ProductTest, ResultMayBeEitherOperand) {
    mul(kA, kB, kR);
    const Mat want = mat(kR);
    // Writing over an operand gives the same answer only if no result entry is stored before the
    // last read that needs the old one. The first aliased call destroys operand A, so it is
    // written again before the second.
    mul(kA, kB, kA);
    expect_mat_eq(mat(kA), want);
    write_mat(rdram_, kA, a_);
    mul(kA, kB, kB);
    expect_mat_eq(mat(kB), want);
}

TEST_F(FloatMatrixTest, PointTransform) {
    constexpr uint32_t kOut = 0x80100500;
    auto xform = [&](float x, float y, float z) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMf).arg(1, bits(x)).arg(2, bits(y)).arg(3, bits(z));
        // The y and z addresses are swapped in memory, so the outputs must go through their own
        // pointers and not to consecutive words.
        ctx.arg(4, kOut).arg(5, kOut + 8).arg(6, kOut + 4);  // any three addresses
        mtx_xform_point_f(rdram_, ctx);
        return std::array<float, 3>{dedara::lwc1(rdram_, A(kOut)), dedara::lwc1(rdram_, A(kOut + 8)),
                                    dedara::lwc1(rdram_, A(kOut + 4))};
    };
    write_mat(rdram_, kMf, identity());
    EXPECT_EQ(xform(1.5f, -2.0f, 0.1f), (std::array<float, 3>{1.5f, -2.0f, 0.1f}));
    Mat m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = static_cast<float>(i + 2 * j) + 0.5f;
    m[0][3] = m[1][3] = m[2][3] = 1e30f;  // column 3 is not used
    write_mat(rdram_, kMf, m);
    const float x = 0.3f, y = -1.7f, z = 2.9f;
    const auto got = xform(x, y, z);
    // Row 3 is added last, after the three products are summed, and the host follows that grouping
    // for an exact match. The huge values in column 3 would swamp the result if they were used.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(got[j], m[3][j] + ((m[0][j] * x + m[1][j] * y) + m[2][j] * z)) << j;
    // The x and y terms are summed first: with columns of ones, 2^24 + 1 rounds to 2^24
    // and the z term cancels it (z and y first would leave 1).
    Mat ones{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ones[i][j] = 1.0f;
    write_mat(rdram_, kMf, ones);
    EXPECT_EQ(xform(16777216.0f, 1.0f, -16777216.0f), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
