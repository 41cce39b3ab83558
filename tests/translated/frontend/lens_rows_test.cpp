// The lens and shine rows and their helpers: the interpolation without a clamp, the radial
// falloff, the bulge of a mesh's front vertices, the row clock with the lens sweep and depth,
// the passed and done counts between the rows, the shine's fade and the moving eye.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// The casts let callers write KSEG0 addresses such as 0x80100000 as unsigned while the memory
// helpers take them signed. The load chosen fixes the extension: lbu and lwu fill with zeros, lh
// and lw keep the sign, which the negative clocks, depths and vertex coordinates below depend on.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Reads the low 32 bits of a 64-bit register as a float pattern. Float arguments that travel in
// integer registers arrive this way, and dropping the upper half makes their sign extension
// harmless.
float as_float(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Every call starts with its stack pointer here: the 0x800 bytes below belong to the routine under
// test, the 0x200 above stand for its caller's frame.
constexpr uint32_t kStack = 0x800F0000u;
// Holds the address of the next free display-list slot. An element gets the address of this word,
// not of the list, and moves the word on as it appends.
constexpr uint32_t kListWord = 0x80100000u;
constexpr uint32_t kMatrix = 0x802CA000u;
// The four are 4 bytes apart but differ in width: the two counts are bytes, the lens position a
// signed word and the depth a signed halfword. Use the matching accessor, since a read of another
// width takes other bytes.
constexpr uint32_t kPassed = 0x801D3008u, kDone = 0x801D300Cu, kLens = 0x801D3010u, kDepth = 0x801D3014u;
// First of eight signed counters, one word for each lens element at kCounter + 4 * k; element 0's
// is also the clock of the whole row.
constexpr uint32_t kCounter = 0x801D3018u, kBrightness = 0x802C8550u;
constexpr uint32_t kDest = 0x80200000u, kSrc = 0x80201000u;

using Handler = void (*)(uint8_t*, DedaraContext*);
constexpr Handler kLensHandlers[8] = {lens_element_0, lens_element_1, lens_element_2, lens_element_3,
                                      lens_element_4, lens_element_5, lens_element_6, lens_element_7};
constexpr Handler kShineHandlers[8] = {shine_element_0, shine_element_1, shine_element_2, shine_element_3,
                                       shine_element_4, shine_element_5, shine_element_6, shine_element_7};
// Rest positions along x. A settled element is translated 25 further right: -200 gives the -175
// expected for element 0, and 153 gives 178 for element 7.
constexpr float kRest[8] = {-200.0f, -150.0f, -100.0f, -55.0f, -11.0f, 45.0f, 103.0f, 153.0f};
// A vertex takes 16 bytes and each destination array is followed directly by its source. For
// element 0, 89 vertices of 16 bytes are 0x590, and 0x802BF830 + 0x590 is 0x802BFDC0, its source.
// The three tables must therefore change together.
constexpr uint32_t kLensDest[8] = {0x802BF830u, 0x802C0350u, 0x802C1350u, 0x802C2BD0u,
                                   0x802C3D70u, 0x802C55F0u, 0x802C6390u, 0x802C7110u};
constexpr uint32_t kLensSrc[8] = {0x802BFDC0u, 0x802C0B50u, 0x802C1F90u, 0x802C34A0u,
                                  0x802C49B0u, 0x802C5CC0u, 0x802C6A50u, 0x802C79E0u};
constexpr uint32_t kLensLast[8] = {88, 127, 195, 140, 195, 108, 107, 140};  // index of the last vertex

// One 8-byte display-list command as its two words. The defaulted comparison lets a test compare a
// whole list with one expected vector, so an extra or missing command fails as well as a wrong
// one.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

// Runs the translated routines on modelled memory with their outside calls faked. State such as
// the passed count stays in that memory between calls, so a test can plant it or let one element
// leave it for the next.
class LensRowTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // The sine and cosine fakes compute real values from f12 into f0, so the eye position can
        // be checked as numbers.
        fakes_.add(0x80036970u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::sin(ctx->fpr[12].f); });
        fakes_.add(0x80036B30u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::cos(ctx->fpr[12].f); });
        for (uint32_t a : {kMtxTranslate, kFeFlagsClear}) fakes_.add(a);
        // The look-at's stack arguments: eye z, target x, y, z, up x, y, z.
        fakes_.add(kMtxLookat, [this](uint8_t* rd, DedaraContext* ctx) {
            // Cleared first, so the vector holds the latest look-at alone. Under the MIPS O32
            // convention the first four arguments are in registers and the fifth is at sp + 0x10,
            // which is where the loop starts.
            lookat_stack_.clear();
            for (uint32_t i = 0; i < 7; ++i) lookat_stack_.push_back(as_float(rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10 + 4 * i)));
        });
        wrd(rdram_, 0x802928B8u, 0.1);
        wrd(rdram_, 0x802928C0u, 0.07);
        // The start of element 7's slide. The other elements do not depend on it in these tests,
        // and the slide test changes it to show when it stops mattering.
        wrf(rdram_, 0x802928B0u, 297.0f);
    }
    // Fills the stack below sp with junk, so a routine that reads a slot it never wrote shows up,
    // then compares sp, the caller's frame and the return address after the call. The context must
    // be built with kStack, since that is the value sp is compared with. The result is taken from
    // f0.
    float call_f(Handler fn, testkit::ContextBuilder& b) {
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return b->fpr[0].f;
    }
    float lerp(float from, float to, int32_t t, int32_t n) {
        testkit::ContextBuilder b(rdram_, kStack);
        // The two leading floats go in f12 and f14; the step and the step count follow as integers
        // in a2 and a3.
        b.arg_float(12, from).arg_float(14, to).arg(2, static_cast<uint32_t>(t)).arg(3, static_cast<uint32_t>(n));
        return call_f(ui_lerp, b);
    }
    float falloff(float x, float y, float r) {
        testkit::ContextBuilder b(rdram_, kStack);
        // Only the first two floats get float registers under O32, so the radius goes into a2 as
        // its bit pattern.
        b.arg_float(12, x).arg_float(14, y).arg(2, bits(r));
        return call_f(func_801B29B4, b);
    }
    float bulge(float x, int32_t last) {
        testkit::ContextBuilder b(rdram_, kStack);
        // The pointers come first, so x is no longer a leading float and travels as bits in a2.
        // The last argument is an index and not a count: 0 handles one vertex, -1 none.
        b.arg(0, kDest).arg(1, kSrc).arg(2, bits(x)).arg(3, static_cast<uint32_t>(last));
        return call_f(vtx_lens_bulge, b);
    }
    // Rewinds the list word before the call, so list() afterwards shows this call's commands
    // alone. The result is v0, which the tests expect to be 1 when the element appended its
    // commands and 0 when it was hidden or still waiting. The frame checks are those of call_f.
    uint32_t element(Handler fn) {
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, 0x801D2964u).arg(2, kMatrix).arg(3, 9);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        return static_cast<uint32_t>(b->v0);
    }
    std::vector<Cmd> list() const {
        std::vector<Cmd> out;
        // The list ends where the element left the list word, so an element that appended nothing
        // gives an empty vector.
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
    void vertex(uint32_t at, int32_t x, int32_t y, int32_t z) {
        wr16(rdram_, at, static_cast<uint32_t>(x));
        wr16(rdram_, at + 2, static_cast<uint32_t>(y));
        wr16(rdram_, at + 4, static_cast<uint32_t>(z));
        // A recognisable pattern in the word after the position. It shows whether a routine copies
        // more than x, y and z; the halfword at + 6 and the word at + 12 are not written.
        wr32(rdram_, at + 8, 0xA1B2C3D4u);
    }
    testkit::Fakes fakes_;
    std::vector<float> lookat_stack_;
};

TEST_F(LensRowTest, InterpolationAndFalloff) {
    EXPECT_EQ(lerp(-200, 400, 0, 30), -200.0f);
    EXPECT_EQ(lerp(-200, 400, 30, 30), 400.0f);
    // Step 45 of 30 is a factor of 1.5: -200 + 600 * 1.5 = 700. Step -1 of 1 below likewise runs
    // out backwards: -56 + 144 = 88.
    EXPECT_EQ(lerp(-200, 400, 45, 30), 700.0f);
    EXPECT_EQ(lerp(-56, -200, 0, 1), -56.0f);
    EXPECT_EQ(lerp(-56, -200, -1, 1), 88.0f);
    // With distance d from the centre the result is (r - d) * y / d, and 0 beyond the radius. Here
    // d is 50, so (200 - 50) * 50 / 50 = 150; at (300, 50) d is about 304.
    EXPECT_EQ(falloff(0, 50, 200), 150.0f);
    EXPECT_EQ(falloff(300, 50, 200), 0.0f);
    // At the centre both the product and d are 0, and 0 / 0 is NaN. The routine has no guard for
    // it, so a caller has to keep y or x away from 0.
    EXPECT_TRUE(std::isnan(falloff(0, 0, 200)));
    const float d = std::sqrt(10000.0f + 2500.0f);
    EXPECT_EQ(falloff(-100, 50, 200), ((200.0f - d) * 50.0f) / d);
}

TEST_F(LensRowTest, BulgeScalesPushesAndRaisesTheFrontVertices) {
    vertex(kSrc + 0, 10, -20, 6);    // front
    vertex(kSrc + 16, 30, 40, 5);    // back: left as the destination holds it
    vertex(kSrc + 32, 9000, -9000, 100);  // scaled past 16 bits
    vertex(kDest + 16, 1, 2, 3);
    // At x = 0 the falloff is 150. The result is 1.5 times that, the factor for x and y is 4, so
    // 10 becomes 40 and -20 becomes -80, and z becomes 75, half the falloff. The vertex with z 5
    // is skipped while the one with z 6 is taken.
    EXPECT_EQ(bulge(0.0f, 2), 225.0f);
    EXPECT_EQ(rd16s(rdram_, kDest + 0), 40);
    EXPECT_EQ(rd16s(rdram_, kDest + 2), -80);
    EXPECT_EQ(rd16s(rdram_, kDest + 4), 75);
    EXPECT_EQ(rd32(rdram_, kDest + 8), 0u);  // texture coordinates and colour untouched
    EXPECT_EQ(rd16s(rdram_, kDest + 16), 1);
    EXPECT_EQ(rd16s(rdram_, kDest + 20), 3);
    // 9000 * 4 = 36000 does not fit a signed halfword; the store keeps the low 16 bits, which read
    // back as -29536. Nothing saturates.
    EXPECT_EQ(rd16s(rdram_, kDest + 32), static_cast<int16_t>(36000));
    EXPECT_EQ(rd16s(rdram_, kDest + 34), static_cast<int16_t>(-36000));

    // x = -100: g 39.443, factor 457/256, shift -78, z 19.
    const float g = falloff(-100, 50, 200);
    const float result = bulge(-100.0f, 0);
    // The product is formed in double precision and rounded once to float, so the expected value
    // must be built the same way for an exact comparison.
    EXPECT_EQ(result, static_cast<float>(static_cast<double>(g) * 1.5));
    EXPECT_NEAR(result, 59.164f, 0.001f);
    EXPECT_EQ(rd16s(rdram_, kDest + 0), ((10 * 457) >> 8) - 78);
    // The shift rounds towards minus infinity: -9140 / 256 is about -35.7 and gives -36, where a
    // division would give -35.
    EXPECT_EQ(rd16s(rdram_, kDest + 2), (-20 * 457) >> 8);
    EXPECT_EQ(rd16s(rdram_, kDest + 4), 19);
    EXPECT_EQ(rd16s(rdram_, kDest + 32), static_cast<int16_t>(36000));  // beyond the last index

    // At x = 194 the distance is about 200.3, just outside the radius of 200. The falloff is 0, so
    // x and y are copied unscaled, while z becomes 0 and not the source's 6.
    EXPECT_EQ(bulge(194.0f, 0), 0.0f);
    EXPECT_EQ(rd16s(rdram_, kDest + 0), 10);
    EXPECT_EQ(rd16s(rdram_, kDest + 2), -20);
    EXPECT_EQ(rd16s(rdram_, kDest + 4), 0);
    vertex(kDest, 7, 7, 7);
    // With last at -1 no vertex is written, yet the strength is still computed and returned.
    EXPECT_EQ(bulge(0.0f, -1), 225.0f);
    EXPECT_EQ(rd16s(rdram_, kDest), 7);
}

TEST_F(LensRowTest, FirstCallOfTheRowClockAndElementZero) {
    EXPECT_EQ(element(lens_element_0), 1u);
    EXPECT_EQ(rd32s(rdram_, kCounter), 1);
    EXPECT_EQ(rd32s(rdram_, kLens), -200);
    // After one step 100 - 300 / 70 is about 95.7, stored as 95.
    EXPECT_EQ(rd16s(rdram_, kDepth), 95);
    EXPECT_EQ(rd8(rdram_, kPassed), 1u);
    // The low byte 0xE1 of the first command is 225, the same strength the bulge returns when the
    // lens stands exactly on an element, as it does here at -200.
    EXPECT_EQ(list(), (std::vector<Cmd>{{0xFB000000u, 0xFFC800E1u}, {0xFA000000u, 0x64000000u}, {0x06000000u, 0x801D2FD8u}}));
    const auto t = fakes_.calls_to(kMtxTranslate).at(0);
    EXPECT_EQ(static_cast<uint32_t>(t.a0), kMatrix);
    EXPECT_EQ(as_float(t.a1), -175.0f);
    EXPECT_EQ(as_float(t.a3), 95.0f);
    // The clock runs on: lens 20 a frame, depth 100 - 300 n / 70; at the 31st step flag 8 ends.
    for (int n = 2; n <= 30; ++n) element(lens_element_0);
    EXPECT_EQ(fakes_.count(kFeFlagsClear), 0u);
    EXPECT_EQ(rd32s(rdram_, kLens), 380);
    element(lens_element_0);
    // 100 - 300 * 31 / 70 is about -32.9 and is cut towards zero to -32. The lens has made 30
    // moves of 20 by then, from -200 to 400.
    EXPECT_EQ(rd16s(rdram_, kDepth), -32);
    EXPECT_EQ(rd32s(rdram_, kLens), 400);
    ASSERT_EQ(fakes_.count(kFeFlagsClear), 1u);
    EXPECT_EQ(fakes_.calls_to(kFeFlagsClear)[0].a0, 8);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 1u);
    // The end is not signalled just once: a further call past it writes the step again and clears
    // the flag again.
    wr8(rdram_, kAttractStep, 5);
    element(lens_element_0);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 1u);
    EXPECT_EQ(fakes_.count(kFeFlagsClear), 2u);
    // The clock is signed: one below 0 is far from its end.
    wr32(rdram_, kCounter, static_cast<uint32_t>(-5));
    // Read as unsigned, -5 would be far past the end and would overwrite this 5.
    wr8(rdram_, kAttractStep, 5);
    element(lens_element_0);
    EXPECT_EQ(rd32s(rdram_, kCounter), -4);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 5u);
    EXPECT_EQ(fakes_.count(kFeFlagsClear), 2u);
}

TEST_F(LensRowTest, PassedCountAndHiddenElements) {
    // Element 1 at rest (-150): a lens at -151 (dx = 1) has not passed it, at -150 it has.
    wr32(rdram_, kCounter + 4, 5);
    // Element 1 raises the count to 2 at most, so the count starts at 1 to leave room for one
    // raise.
    wr8(rdram_, kPassed, 1);
    wr32(rdram_, kLens, static_cast<uint32_t>(-151));
    element(lens_element_1);
    EXPECT_EQ(rd8(rdram_, kPassed), 1u);
    wr32(rdram_, kLens, static_cast<uint32_t>(-150));
    element(lens_element_1);
    EXPECT_EQ(rd8(rdram_, kPassed), 2u);
    element(lens_element_1);
    EXPECT_EQ(rd8(rdram_, kPassed), 2u);  // only below k + 1

    // Done count 3: elements 0-2 append nothing; element 0 still runs the clock.
    wr8(rdram_, kDone, 3);
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        // Taken before the call, since the checks below compare against what the element found.
        // Element 0 moves the lens and the depth, so the later elements see fresh values.
        const int32_t counter = rd32s(rdram_, kCounter + 4 * k);
        const uint32_t vertex_word = rd32(rdram_, kLensDest[k]);
        EXPECT_EQ(element(kLensHandlers[k]), k < 3 ? 0u : 1u);
        EXPECT_EQ(list().empty(), k < 3);
        if (k == 0) {
            EXPECT_EQ(rd32s(rdram_, kCounter), counter + 1);
        }
        // A hidden element returns before it touches its counter or its mesh, so its slide stands
        // still while the done count covers it.
        if (k == 1 || k == 2) {
            EXPECT_EQ(rd32s(rdram_, kCounter + 4 * k), counter);
            EXPECT_EQ(rd32(rdram_, kLensDest[k]), vertex_word);
        }
    }
}

TEST_F(LensRowTest, SlideInFromTheRight) {
    wr32(rdram_, kLens, static_cast<uint32_t>(-1000));  // far away: no bulge, nothing passed
    for (uint32_t k = 1; k < 7; ++k) {
        SCOPED_TRACE(k);
        wr32(rdram_, kCounter + 4 * k, static_cast<uint32_t>(-4));
        // The element's last front vertex is copied from its source, the one after it is not.
        const uint32_t last = kLensSrc[k] + 16 * kLensLast[k], dest = kLensDest[k] + 16 * kLensLast[k];
        vertex(last, 11, 12, 6);
        vertex(last + 16, 13, 14, 6);
        vertex(dest, 7, 7, 7);
        // Because the arrays adjoin, this slot past the destination's end is the source's first
        // vertex. A copy running one vertex too far would put the 13 planted above here.
        vertex(dest + 16, 7, 7, 7);
        fakes_.clear_calls();
        element(kLensHandlers[k]);
        EXPECT_EQ(rd32s(rdram_, kCounter + 4 * k), -3);
        // The counter is stepped before use: at -3 the element is still 576 to the right of its
        // settled place, rest + 25.
        EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), kRest[k] + 601.0f);
        EXPECT_EQ(rd16s(rdram_, dest), 11);
        EXPECT_EQ(rd16s(rdram_, dest + 2), 12);
        EXPECT_EQ(rd16s(rdram_, dest + 16), 7);
    }
    // Element 7 takes its start from the overlay only while its counter is 1 or less.
    wr32(rdram_, kCounter + 28, static_cast<uint32_t>(-1));
    fakes_.clear_calls();
    element(lens_element_7);
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), 297.0f + 25.0f);
    // A start of 1000 would show in x if it were still used. The counter goes from 1 to 2, and x
    // is the settled 153 + 25.
    wrf(rdram_, 0x802928B0u, 1000.0f);
    wr32(rdram_, kCounter + 28, 1);
    fakes_.clear_calls();
    element(lens_element_7);
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), 178.0f);
}

TEST_F(LensRowTest, ShineWaitsFadesInAndRaisesTheDoneCount) {
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(element(kShineHandlers[k]), 0u);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(fakes_.count(kMtxLookat), 0u);
    EXPECT_EQ(rd32(rdram_, 0x801D303Cu), 0u);

    wr8(rdram_, kPassed, 3);
    wr16(rdram_, kDepth, 95);
    // A shine element works once the passed count is above its own index, so a count of 3 lets in
    // elements 0, 1 and 2.
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(element(kShineHandlers[k]), k < 3 ? 1u : 0u);
    // Shine counters: element 0's is at 0x801D3038, the eye's step count at 0x801D303C, and
    // elements 1 to 7 follow from 0x801D3040. These two words are therefore those of elements 2
    // and 3.
    EXPECT_EQ(rd32(rdram_, 0x801D3044u), 1u);
    EXPECT_EQ(rd32(rdram_, 0x801D3048u), 0u);

    // Element 0's stream: the eye, its fade, the render mode, env alpha depth + alpha, the list.
    wr32(rdram_, 0x801D3038u, 0);
    wr32(rdram_, 0x801D303Cu, 0);
    fakes_.clear_calls();
    element(shine_element_0);
    // The first fade step gives 25, or 0x19, in all four channels. The env alpha is the depth plus
    // that: 95 + 25 = 120.
    EXPECT_EQ(list(), (std::vector<Cmd>{{0x03840010u, 0x802C8558u},
                                        {0x03820010u, 0x802C8568u},
                                        {0xFA000000u, 0x19191919u},
                                        {0xB900031Du, 0x0F0A4000u},
                                        {0xFB000000u, 120u},
                                        {0x06000000u, 0x801D2FB0u}}));
    const auto look = fakes_.calls_to(kMtxLookat).at(0);
    EXPECT_EQ(static_cast<uint32_t>(look.a1), 0x802C8558u);
    EXPECT_EQ(as_float(look.a2), 0.0f);   // sin 0
    EXPECT_EQ(as_float(look.a3), 60.0f);  // cos 0
    EXPECT_EQ(lookat_stack_, (std::vector<float>{220.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(rd32(rdram_, 0x801D303Cu), 1u);
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).at(0).a1), -175.0f);
    // Depth 95 would lift the brightness to 350; it is stored as 255.
    EXPECT_EQ(rd16s(rdram_, kBrightness), 255);

    struct Row {
        int32_t counter;
        uint32_t prim;
    };
    // The fade uses the stepped counter: 0 becomes 1 and gives a tenth of 255, 9 becomes 10 and
    // gives the full value, -1 becomes 0 and gives nothing.
    for (const Row& r : {Row{0, 0x19191919u}, Row{9, 0xFFFFFFFFu}, Row{-1, 0u}, Row{-5, 0xFFFFFFFFu}}) {
        wr32(rdram_, 0x801D3040u, static_cast<uint32_t>(r.counter));
        element(shine_element_1);
        EXPECT_EQ(list().at(0).w1, r.prim) << r.counter;
        EXPECT_EQ(rd32s(rdram_, 0x801D3040u), r.counter + 1);
    }
    EXPECT_EQ(rd8(rdram_, kDone), 0u);
    // Steady: grey from the brightness, full alpha, the done count raised below k + 1 only.
    wr16(rdram_, kBrightness, 0x1C8);
    wr32(rdram_, 0x801D3040u, 10);
    element(shine_element_1);
    EXPECT_EQ(list(), (std::vector<Cmd>{{0xFA000000u, 0xC8C8C8FFu}, {0xFB000000u, (95u + 255u) & 0xFFu},
                                        {0x06000000u, 0x801D2FB0u}}));
    EXPECT_EQ(rd8(rdram_, kDone), 1u);
    element(shine_element_1);
    EXPECT_EQ(rd8(rdram_, kDone), 2u);
    element(shine_element_1);
    EXPECT_EQ(rd8(rdram_, kDone), 2u);
    // A count already above k + 1 is left alone and never lowered.
    wr8(rdram_, kDone, 8);
    wr32(rdram_, 0x801D3044u, 10);
    element(shine_element_2);
    EXPECT_EQ(list().at(0).w1 & 0xFFu, 0xFFu);
    EXPECT_EQ(rd8(rdram_, kDone), 8u);
}

TEST_F(LensRowTest, ShineBrightnessLagsOneCallAndElementSevenSignalsTheEnd) {
    wr8(rdram_, kPassed, 8);
    wr32(rdram_, 0x801D3038u, 20);
    wr16(rdram_, kBrightness, 255);
    wr16(rdram_, kDepth, static_cast<uint32_t>(-200));
    element(shine_element_0);
    // Element 0 puts two eye commands ahead of its colour, so the colour is command 2 and the env
    // colour command 4.
    EXPECT_EQ(list().at(2).w1, 0xFFFFFFFFu);  // read before the update
    EXPECT_EQ(rd16s(rdram_, kBrightness), 55);
    EXPECT_EQ(list().at(4).w1, (static_cast<uint32_t>(-200) + 255u) & 0xFFu);
    element(shine_element_0);
    // 0x37 is 55, that is 255 - 200, the brightness stored by the call before.
    EXPECT_EQ(list().at(2).w1, 0x373737FFu);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);  // only element 7 ends the row
    wr16(rdram_, kDepth, static_cast<uint32_t>(-32));
    // Element 7's counter. The step is written on the call that takes it from 48 to 49 and not on
    // the next, so the signal comes on one count alone.
    wr32(rdram_, 0x801D3040u + 24, 48);
    element(shine_element_7);
    EXPECT_EQ(rd8(rdram_, kAttractStep), 1u);
    EXPECT_EQ(list().at(1).w1, 223u);
    wr8(rdram_, kAttractStep, 0);
    element(shine_element_7);  // counter 49 before: 50 after
    EXPECT_EQ(rd8(rdram_, kAttractStep), 0u);
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).back().a1), 178.0f);
}

// The two rows together: the lens sweeps, the shine fades in behind it and hides the lens
// elements; the row clock ends at its 31st step.
TEST_F(LensRowTest, RowsTogetherUntilTheClockEnds) {
    for (uint32_t k = 0; k < 8; ++k) {
        // z 8 makes these vertices front ones, so the bulge has something to work on in each mesh.
        for (uint32_t i = 0; i < 8; ++i) vertex(kLensDest[k] + 16 * i, 10, 10, 8);
    }
    uint32_t frames = 0;
    // The limit of 100 turns a clock that never ends into a failed check instead of a hang.
    while (fakes_.count(kFeFlagsClear) == 0 && frames < 100) {
        // The lens row goes first, as in a frame: the shine row reads the passed count and the
        // depth that it has just written.
        for (uint32_t k = 0; k < 8; ++k) element(kLensHandlers[k]);
        for (uint32_t k = 0; k < 8; ++k) element(kShineHandlers[k]);
        ++frames;
    }
    EXPECT_EQ(frames, 31u);
    EXPECT_EQ(rd8(rdram_, kPassed), 8u);
    // The lens passes element 7 (rest 153) at clock 18; its shine fades in over ten frames.
    EXPECT_GE(rd8(rdram_, kDone), 1u);
    // Once the done count is at least 1, element 0 draws nothing more and returns 0.
    EXPECT_EQ(element(lens_element_0), 0u);
}

// A save state re-entering an element at a call site that is none of its own ends the program
// naming that element's entry: the lens elements share one body, as do the shine elements,
// and each entry answers for itself.
using LensRowResumeDeathTest = LensRowTest;

TEST_F(LensRowResumeDeathTest, EachEntryNamesItselfWhenTheSiteIsNotItsOwn) {
    constexpr uint32_t kLensEntry[8] = {0x801B2D84u, 0x801B2FB0u, 0x801B3154u, 0x801B32F8u,
                                        0x801B349Cu, 0x801B3640u, 0x801B37E4u, 0x801B3988u};
    constexpr uint32_t kShineEntry[8] = {0x801B3B2Cu, 0x801B3E94u, 0x801B40ACu, 0x801B42C4u,
                                         0x801B44DCu, 0x801B46F4u, 0x801B490Cu, 0x801B4B24u};
    constexpr uint32_t kSite = 0x801B4F02u;  // no element calls from here
    for (int k = 0; k < 8; ++k) {
        const struct {
            Handler entry;
            uint32_t address;
        } rows[] = {{kLensHandlers[k], kLensEntry[k]}, {kShineHandlers[k], kShineEntry[k]}};
        for (const auto& r : rows) {
            // The text is used as a regular expression, so the literal parentheses are escaped
            // with double backslashes.
            char want[128];
            std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                          r.address, kSite);
            // The call runs in a child process, so its exit with code 3 does not stop the loop and
            // its writes to memory do not reach the next round. The message is matched against the
            // child's stderr.
            EXPECT_EXIT(testkit::resume_at_site(rdram_, r.entry, kSite), testing::ExitedWithCode(3), want);
        }
    }
}

}  // namespace
