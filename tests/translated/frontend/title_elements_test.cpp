// The title sequence's model elements: model 0's spin with its block exchanges, the shatter
// with its flash and flag hand-overs, the colour fade and the rising particles.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Runs one translated title element for one frame at a chosen age on emulated memory, then checks
// what the frame left behind. A test plants state words, and element() loads the list pointer,
// slot, matrix area and age into the argument registers and calls the routine. Results come back
// in three ways: the commands that list() reads up to the advanced list pointer, the memory words
// read directly, and the calls kept by fakes_. Memory persists between calls within a test, so the
// order of ages matters: some checks rest on a value that an earlier age stored.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// A float passed after a pointer argument travels in an integer register as its bit pattern, so
// the low 32 bits are reinterpreted, not converted.
float as_float(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kListWord = 0x80100000u;
// Slots are 20 bytes apart and this is the one at index 4. The tests use its words at +4, +8 and
// +16.
constexpr uint32_t kSlot = 0x801D2964u + 20 * 4;
// Matrices are 64 bytes each, so the second one an element fills is at kMatrices + 64.
constexpr uint32_t kMatrices = 0x802CA000u;
constexpr uint32_t kRandomOffsetsFill = 0x800300C0u, kDrift = 0x8003021Cu, kSoundPlay = 0x8002F594u;
constexpr uint32_t kModel0 = 0x8029E770u;

// One display-list command as its two 32-bit words. The defaulted equality lets a test compare a
// whole list in a single expectation.
struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

class TitleElementsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t a : {kRandomOffsetsFill, kDrift, kSoundPlay, kMtxRotate, kMtxTranslate}) fakes_.add(a);
        // The fifth argument lies on the stack at sp + 0x10, and that memory can be reused once
        // the call returns, so the fake copies it during the call.
        fakes_.add(kParticleEffectStep, [this](uint8_t* rdram, DedaraContext* ctx) {
            emit_stack_.push_back(rdf(rdram, static_cast<uint32_t>(ctx->sp) + 0x10));
        });
        // The spin's angle limits: group A from 120 to 140 and above 300, group B from 200 to
        // 220 (back below 190) and above 330; the angle runs from 540 to 0.
        wrf(rdram_, 0x802927D8u, 0.0f);
        // Group A's lower limit of 120 is not among the words planted here; its 140 and 300 are,
        // as are all four limits of group B.
        wrf(rdram_, 0x802927DCu, 140.0f);
        wrf(rdram_, 0x802927E0u, 300.0f);
        wrf(rdram_, 0x802927E4u, 200.0f);
        wrf(rdram_, 0x802927E8u, 220.0f);
        wrf(rdram_, 0x802927ECu, 190.0f);
        wrf(rdram_, 0x802927F0u, 330.0f);
        // These doubles are the colour fade's red and green factors; its blue takes the level
        // unscaled.
        wrd(rdram_, 0x802927F4u, 0.5);
        wrd(rdram_, 0x802927FCu, 0.25);
        wr32(rdram_, kFeFrameState + kStateParity, 0);
    }
    // Calls fn as the game would, with the age as fourth argument, and returns v0. The list
    // pointer is rewound first, so list() shows this call alone, while the fakes keep their
    // records until clear_calls().
    uint32_t element(void (*fn)(uint8_t*, DedaraContext*), uint32_t age) {
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kSlot).arg(2, kMatrices).arg(3, age);
        // Filling the stack below sp with junk exposes a routine that reads a local before writing
        // it.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // The snapshot comes after the arguments are set up and before the call, so any difference
        // found later was written by fn into its caller's frame.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        fn(rdram_, b);
        // These are EXPECT checks because ASSERT needs a function returning void, and this one
        // returns a value.
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return static_cast<uint32_t>(b->v0);
    }
    // Reads 8-byte commands from the start of the area up to the pointer the element left in
    // kListWord. An element that emits nothing leaves the two equal, which gives an empty vector.
    std::vector<Cmd> list() const {
        std::vector<Cmd> out;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
    testkit::Fakes fakes_;
    std::vector<float> emit_stack_;
};

TEST_F(TitleElementsTest, SpinFadesInWithItsRotationsAndRenderMode) {
    struct Row {
        uint32_t age, alpha;
    };
    for (const Row& r : {Row{0, 50}, Row{74, 252}, Row{75, 255}, Row{150, 255}}) {
        SCOPED_TRACE(r.age);
        fakes_.clear_calls();
        // Set beforehand so that the zero expected below proves a write by the spin.
        wr8(rdram_, 0x801D2E30u, 1);
        EXPECT_EQ(element(fe_spin_shatter_element, r.age), 2u);
        // The three colour bytes are the complement of alpha: at age 0 alpha 50 gives 205, so the
        // word is 0xCDCDCD32.
        const uint32_t c = 255 - r.alpha;
        EXPECT_EQ(list(), (std::vector<Cmd>{{0x06000000u, 0x801D2DD0u}, {0xB900031Du, 0x00552048u},
                                             {0xFB000000u, c << 24 | c << 16 | c << 8 | r.alpha}}));
        EXPECT_EQ(rd32s(rdram_, kFeDrawInterval), 2);
        EXPECT_EQ(rd8(rdram_, 0x801D2E30u), 0u);  // a later shatter starts afresh
        const auto rot = fakes_.calls_to(kMtxRotate);
        ASSERT_EQ(rot.size(), 2u);
        EXPECT_EQ(static_cast<uint32_t>(rot[0].a0), kMatrices);
        EXPECT_EQ(as_float(rot[0].a1), 30.0f);
        EXPECT_EQ(as_float(rot[0].a2), 1.0f);
        EXPECT_EQ(static_cast<uint32_t>(rot[1].a0), kMatrices + 64);
        // The second rotation must use the same angle the element stored in memory, already
        // reduced to one turn.
        EXPECT_EQ(as_float(rot[1].a1), rdf(rdram_, 0x802C84A4u));
        EXPECT_EQ(as_float(rot[1].a3), 1.0f);
    }
    // At age 0 the angle is 540 degrees, that is 180.
    element(fe_spin_shatter_element, 0);
    EXPECT_EQ(rdf(rdram_, 0x802C84A4u), 180.0f);
}

TEST_F(TitleElementsTest, GroupBlocksExchangeAtTheirAnglesAndBack) {
    // Every word of the 249 vertices, four words each, holds its own index. A moved block can then
    // be recognised by the value at its start: 0x8029EE30 is 0x6C0 bytes in, which is word 432 and
    // vertex 108.
    for (uint32_t i = 0; i < 249 * 4; ++i) wr32(rdram_, kModel0 + 4 * i, i);
    const auto block = [&](uint32_t at) { return rd32(rdram_, at) / 4; };  // vertex index of its first word
    // Age 5 with the angle's end at -1210 gives 490 degrees (130); at -1910, 470 (110).
    wrf(rdram_, 0x802927D8u, -1210.0f);
    element(fe_spin_shatter_element, 5);
    EXPECT_EQ(rdf(rdram_, 0x802C84A4u), 130.0f);
    EXPECT_EQ(rd8(rdram_, 0x802C84A8u), 1u);
    EXPECT_EQ(block(0x8029EE30u), 120u);
    EXPECT_EQ(block(0x8029EEF0u), 108u);
    // The last word of the block is checked too, since a copy that stopped early would still pass
    // the check on the first word.
    EXPECT_EQ(rd32(rdram_, 0x8029EE30u + 188), (0x8029EEF0u + 188 - kModel0) / 4);  // whole 192 bytes
    EXPECT_EQ(block(0x8029EA70u), 48u);  // group B untouched
    // A second frame at 130 degrees must leave the blocks alone: with the flag at 1, an angle
    // between 120 and 300 causes no exchange.
    element(fe_spin_shatter_element, 5);
    EXPECT_EQ(block(0x8029EE30u), 120u);
    wrf(rdram_, 0x802927D8u, -1910.0f);
    element(fe_spin_shatter_element, 5);
    EXPECT_EQ(rdf(rdram_, 0x802C84A4u), 110.0f);
    EXPECT_EQ(rd8(rdram_, 0x802C84A8u), 0u);
    EXPECT_EQ(block(0x8029EE30u), 108u);
    // Group B: 150 degrees (end at -510) is outside its window, 210 (end at 1590) inside.
    wrf(rdram_, 0x802927D8u, 540.0f - 30.0f * 35.0f);
    element(fe_spin_shatter_element, 5);
    EXPECT_EQ(rdf(rdram_, 0x802C84A4u), 150.0f);
    EXPECT_EQ(rd8(rdram_, 0x802C84A9u), 0u);
    wrf(rdram_, 0x802927D8u, 540.0f + 30.0f * 35.0f);  // 570: 210 degrees
    element(fe_spin_shatter_element, 5);
    EXPECT_EQ(rdf(rdram_, 0x802C84A4u), 210.0f);
    EXPECT_EQ(rd8(rdram_, 0x802C84A9u), 1u);
    EXPECT_EQ(block(0x8029EA70u), 93u);
    EXPECT_EQ(block(0x8029ED40u), 48u);
    // Group B's blocks are 240 bytes, 15 vertices from 48 and 15 from 93, so offset 236 is the
    // last word.
    EXPECT_EQ(rd32(rdram_, 0x8029EA70u + 236), (0x8029ED40u + 236 - kModel0) / 4);
}

// Once group B is exchanged it goes back below 190 degrees or above 330, and stays between.
TEST_F(TitleElementsTest, ExchangedGroupBGoesBackBelowItsBackAngleOrAboveItsLast) {
    struct Row {
        float degrees;
        uint32_t swapped;
    };
    for (const Row& r : {Row{180.0f, 0}, Row{200.0f, 1}, Row{320.0f, 1}, Row{340.0f, 0}}) {
        SCOPED_TRACE(r.degrees);
        wr8(rdram_, 0x802C84A9u, 1);
        // For 340 degrees the end is 540 + 160 * 35 = 6140, so age 5 gives 540 + 160 = 700, which
        // reduces to 340.
        wrf(rdram_, 0x802927D8u, 540.0f + (r.degrees - 180.0f) * 35.0f);  // age 5: 540 + (end - 540) / 35
        element(fe_spin_shatter_element, 5);
        ASSERT_EQ(rdf(rdram_, 0x802C84A4u), r.degrees);
        EXPECT_EQ(rd8(rdram_, 0x802C84A9u), r.swapped);
    }
}

// Each group's exchange at its limits and one degree past them, with its flag 0 and 1:
// a frame that exchanges a group flips its flag.
TEST_F(TitleElementsTest, GroupExchangesAtEachLimitAndOnePast) {
    struct Row {
        uint32_t flag;  // the byte of group A at 0x802C84A8 or of group B at 0x802C84A9
        float degrees;
        bool exchanged;
    };
    // The limits themselves do not exchange; one degree past them does. Above the last limit both
    // flag values give an exchange.
    const Row group_a[] = {{0, 120.0f, false}, {0, 121.0f, true},  {0, 139.0f, true},  {0, 140.0f, false},
                           {0, 300.0f, false}, {0, 301.0f, true},  {1, 119.0f, true},  {1, 120.0f, false},
                           {1, 300.0f, false}, {1, 301.0f, true}};
    const Row group_b[] = {{0, 200.0f, false}, {0, 201.0f, true},  {0, 219.0f, true},  {0, 220.0f, false},
                           {0, 330.0f, false}, {0, 331.0f, true},  {1, 189.0f, true},  {1, 190.0f, false},
                           {1, 330.0f, false}, {1, 331.0f, true}};
    for (uint32_t g = 0; g < 2; ++g) {
        for (const Row& r : g == 0 ? group_a : group_b) {
            SCOPED_TRACE(testing::Message() << "group " << g << " flag " << r.flag << " at " << r.degrees);
            wr8(rdram_, 0x802C84A8u, g == 0 ? r.flag : 1);  // only the group under test is checked
            wr8(rdram_, 0x802C84A9u, g == 1 ? r.flag : 1);
            // For 121 degrees the end is 540 - 59 * 35 = -1525, so age 5 gives 540 - 59 = 481, and
            // 481 - 360 = 121.
            wrf(rdram_, 0x802927D8u, 540.0f + (r.degrees - 180.0f) * 35.0f);  // age 5: 540 + (end - 540) / 35
            element(fe_spin_shatter_element, 5);
            ASSERT_EQ(rdf(rdram_, 0x802C84A4u), r.degrees);
            // The two flags are adjacent bytes, so g selects the one under test, and the XOR gives
            // the flipped value.
            EXPECT_EQ(rd8(rdram_, 0x802C84A8u + g), r.exchanged ? r.flag ^ 1 : r.flag);
        }
    }
}

TEST_F(TitleElementsTest, ShatterFlashesFadesAndHandsOverTheFlags) {
    // Age 150 is still part of the spin. Its angle is the one every shatter frame must go on
    // using.
    element(fe_spin_shatter_element, 150);
    const float last_angle = rdf(rdram_, 0x802C84A4u);
    wr32(rdram_, kFeStateFlags, 1);
    // A slot that depends on flag 1 restarts when the shatter ends.
    wr32(rdram_, kSlot + 8, 1);
    wr32(rdram_, kSlot + 16, 500);
    std::vector<int32_t> reds;
    for (uint32_t age = 151; age <= 205; ++age) {
        SCOPED_TRACE(age);
        fakes_.clear_calls();
        EXPECT_EQ(element(fe_spin_shatter_element, age), 2u);
        reds.push_back(rd32s(rdram_, kFeFillRed));
        const std::vector<Cmd> cmds = list();
        ASSERT_EQ(cmds.size(), 4u);
        EXPECT_EQ(cmds[1], (Cmd{0xB6000000u, 0x00002000u}));
        EXPECT_EQ(cmds[2], (Cmd{0xB900031Du, 0x00504240u}));
        const uint32_t alpha = cmds[3].w1 & 0xFFu;
        // Multiplying by 0x10101 repeats a byte three times: alpha 250 leaves 5, giving 0x050505.
        EXPECT_EQ(cmds[3].w1 >> 8, ((255 - alpha) & 0xFFu) * 0x10101u);
        EXPECT_EQ(as_float(fakes_.calls_to(kMtxRotate).at(1).a1), last_angle);
        EXPECT_EQ(fakes_.count(kDrift), 1u);
        if (age == 151) {
            EXPECT_EQ(alpha, 250u);
            const auto fill = fakes_.calls_to(kRandomOffsetsFill);
            ASSERT_EQ(fill.size(), 1u);
            EXPECT_EQ(static_cast<uint32_t>(fill[0].a0), kModel0);
            EXPECT_EQ(static_cast<uint32_t>(fill[0].a1), 0x802C82B0u);
            EXPECT_EQ(fill[0].a2, 249);
            const auto sound = fakes_.calls_to(kSoundPlay);
            ASSERT_EQ(sound.size(), 1u);
            EXPECT_EQ(sound[0].a1, 8);
            EXPECT_EQ(static_cast<uint32_t>(sound[0].a2), 0x8004A128u);
        } else {
            EXPECT_EQ(fakes_.count(kRandomOffsetsFill), 0u);
        }
        if (age == 184) {
            EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 4u, 0u);
        }
        if (age == 185) {
            EXPECT_EQ(alpha, 96u);
            EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 4u, 4u);
        }
        if (age == 204) {
            EXPECT_EQ(alpha, 10u);
            EXPECT_EQ(rd32(rdram_, kFeStateFlags) & 1u, 1u);
        }
        // On the last frame alpha is 0, flag 1 is cleared and flag 4 stays. The slot whose word at
        // +8 holds flag 1 gets 0xFFFFFFFF at +16 in place of the planted 500.
        if (age == 205) {
            EXPECT_EQ(cmds[3].w1, 0xFFFFFF00u);
            EXPECT_EQ(rd32(rdram_, kFeStateFlags), 4u);
            EXPECT_EQ(rd32(rdram_, kSlot + 16), 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(reds[0], 256);
    // Red loses 16 a frame, from 256 at age 151 to 0 at age 167, and then stays at 0.
    for (std::size_t k = 1; k < 17; ++k) EXPECT_EQ(reds[k], 256 - 16 * static_cast<int32_t>(k));
    for (std::size_t k = 16; k < reds.size(); ++k) EXPECT_EQ(reds[k], 0);
    EXPECT_EQ(rd32s(rdram_, kFeFillBlue), 0);
    // The slot restarted: the spin clears the shatter byte, so the next shatter starts again.
    element(fe_spin_shatter_element, 3);
    fakes_.clear_calls();
    element(fe_spin_shatter_element, 151);
    EXPECT_EQ(fakes_.count(kRandomOffsetsFill), 1u);
    EXPECT_EQ(rd32s(rdram_, kFeFillRed), 256);
}

TEST_F(TitleElementsTest, ColourFadeLevelsAndItsColours) {
    struct Row {
        uint32_t age, level;
    };
    // The order of the rows matters: at age 100 the level is the one already in memory, here the
    // 255 stored at age 75.
    for (const Row& r : {Row{0, 0}, Row{75, 255}, Row{100, 255}, Row{151, 250}, Row{204, 10}}) {
        SCOPED_TRACE(r.age);
        fakes_.clear_calls();
        EXPECT_EQ(element(fe_colour_fade_element, r.age), 1u);
        EXPECT_EQ(rd32(rdram_, 0x801D2E34u), r.level);
        // The products are truncated: level 250 gives red 125 and green 62, from 62.5, so the word
        // is 0x7D3EFA00.
        const uint32_t red = static_cast<uint32_t>(r.level * 0.5), green = static_cast<uint32_t>(r.level * 0.25);
        EXPECT_EQ(list(), (std::vector<Cmd>{{0xFB000000u, red << 24 | green << 16 | r.level << 8},
                                             {0xFA000000u, r.level << 24}}));
        const auto t = fakes_.calls_to(kMtxTranslate).at(0);
        EXPECT_EQ(static_cast<uint32_t>(t.a0), kMatrices);
        EXPECT_EQ(as_float(t.a2), 135.0f);
    }
    // A negative product converts to 0xFFFFFFFF.
    wrd(rdram_, 0x802927F4u, -1.0);
    // Age 100 keeps level 10 from the last row. Red is -10, which saturates and leaves 0xFF in the
    // top byte where a plain cast would leave 0xF6; green is 2 and blue 10.
    element(fe_colour_fade_element, 100);
    EXPECT_EQ(list()[0].w1, 0xFF020A00u);
}

TEST_F(TitleElementsTest, RiseTintsWithTheClearColourAndEmitsBelowIt) {
    EXPECT_EQ(element(fe_rise_particles_element, 0), 1u);
    EXPECT_EQ(list(), (std::vector<Cmd>{{0xFB000000u, 0x000000FFu}}));
    EXPECT_EQ(rd32(rdram_, kSlot + 4), 0x801D2EC8u);
    wr32(rdram_, kFeFillRed, 100);
    // The value exceeds a byte on purpose for the check below: only its low byte, 0x32, may reach
    // the colour word.
    wr32(rdram_, kFeFillGreen, 0x132);
    wr32(rdram_, kFeFillBlue, 25);
    EXPECT_EQ(element(fe_rise_particles_element, 109), 1u);
    EXPECT_EQ(list(), (std::vector<Cmd>{{0xFB000000u, 0x643219FFu}}));
    EXPECT_EQ(as_float(fakes_.calls_to(kMtxTranslate).back().a2), 218.0f);
    const auto emit = fakes_.calls_to(kParticleEffectStep);
    ASSERT_EQ(emit.size(), 2u);
    EXPECT_EQ(emit[0].regs.fpr[14].f, -105.0f);
    EXPECT_EQ(emit[1].regs.fpr[12].f, 0.0f);
    // The height is twice the age and particles start 105 below it: age 109 gives 218, and 218 -
    // 105 = 113. At age 0 the same sum gives -105.
    EXPECT_EQ(emit[1].regs.fpr[14].f, 113.0f);
    EXPECT_EQ(as_float(emit[1].a2), 0.0f);
    EXPECT_EQ(as_float(emit[1].a3), 80.0f);
    EXPECT_EQ(emit_stack_.back(), -90.0f);
    // Age 110 still draws but emits no more, so the count stays at the two calls from ages 0 and
    // 109.
    EXPECT_EQ(element(fe_rise_particles_element, 110), 1u);
    EXPECT_EQ(fakes_.count(kParticleEffectStep), 2u);
    // With the slot's word at +4 zero, the element draws nothing and returns 0, yet still stores
    // the height, 2 * 115 = 230.
    wr32(rdram_, kSlot + 4, 0);
    EXPECT_EQ(element(fe_rise_particles_element, 115), 0u);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(rd32(rdram_, kSlot + 4), 0u);
    EXPECT_EQ(rd32(rdram_, 0x801D2E44u), 230u);
    // Red 15 still tints black; 16 takes the clear colour.
    for (auto [red, colour] : {std::pair{15u, 0x000000FFu}, {16u, 0x103219FFu}}) {
        wr32(rdram_, kFeFillRed, red);
        // Age 0 draws again although the word at slot + 4 was zeroed above, because the first
        // frame sets it.
        EXPECT_EQ(element(fe_rise_particles_element, 0), 1u);
        EXPECT_EQ(list(), (std::vector<Cmd>{{0xFB000000u, colour}})) << red;
    }
}

}  // namespace
