// The scene framework's shared routines: the cloud image load, the colour descriptor,
// packed models and draw-order tables, the counter and cloud-scroll steps, the frame step
// of undrawn frames, the default callbacks and the presentation set-up.
#include <algorithm>
#include <limits>
#include <string>

#include "arenas_fixture.h"

namespace arenas_test {
namespace {

// Runs the translated scene routines against emulated memory: the tests write inputs with helpers
// such as w8 and w32, run a routine through call, then read back memory and the calls the fakes
// recorded. Callees are replaced by address, so the constants below serve either as keys for a
// fake or as tables that a routine fills. SceneFrameworkTest owns the fakes, and two derived
// fixtures add marked draw-order tables and a recorded sine and cosine. Bytes that must survive
// are often preset to 0xEE, so a stray write shows.
constexpr uint32_t kRomDmaRead = 0x80000740u;
constexpr uint32_t kBufferTwoPass = 0x8002FE7Cu;
constexpr uint32_t kSinF = 0x80036970u;
constexpr uint32_t kCosF = 0x80036B30u;
// The early table, the late table and the early counts lie end to end: 0xA8 bytes apart, which is
// 7 groups x 24 rows. A row or group too many would therefore overwrite a neighbour.
constexpr uint32_t kOrderEarly = 0x8004A4D0u;
constexpr uint32_t kOrderEarlyCounts = 0x8004A620u;
constexpr uint32_t kOrderLate = 0x8004A578u;
constexpr uint32_t kOrderLateCounts = 0x8004A628u;

class SceneFrameworkTest : public ArenasTest {
protected:
    // The fakes are dropped before the base fixture tears down. As a member, the object would
    // otherwise hold them until the fixture's destructor, which runs after TearDown.
    void TearDown() override {
        fakes.reset();
        ArenasTest::TearDown();
    }
    testkit::Fakes fakes;
};

// --- cloud image and colours --------------------------------------------------------------

TEST_F(SceneFrameworkTest, CloudImageGoesToTheWordsAddressAndTheFightResetsTheWord) {
    // The image ends at 0xA68A10 + 0x1000 = 0xA69A10, so a buffer of 0xA6A000 bytes covers the
    // whole read.
    std::vector<uint8_t> cart(0xA6A000, 0);
    // Neighbouring bytes differ (3, 10, 17, ...), so a copy that starts a few bytes off fails the
    // comparison.
    for (uint32_t i = 0; i < 0x1000; ++i) cart[0xA68A10 + i] = static_cast<uint8_t>(i * 7 + 3);
    // The fake really copies: a0 is the cartridge offset, a1 the destination and a2 the length.
    // The test can then check the bytes that arrive as well as the arguments.
    fakes.add(kRomDmaRead, [&](uint8_t* rdram, DedaraContext* ctx) {
        dedara::rdram_write_bytes(rdram, static_cast<int32_t>(ctx->a1), cart.data() + static_cast<uint32_t>(ctx->a0),
                                  static_cast<uint32_t>(ctx->a2));
    });
    // shift goes to the view context byte, word is the destination before the load, and after is
    // what the word must hold once the routine returns.
    struct Case {
        uint32_t shift, word, after;
    };
    // With shift 1 the word keeps its value. With shift 0 the image still goes to the old address
    // 0x80210000, and the word then changes to 0x803A4200.
    for (const Case& c : {Case{1, 0x80200000u, 0x80200000u}, Case{0, 0x80210000u, 0x803A4200u}}) {
        SCOPED_TRACE(c.shift);
        // Calls left from the first case would make the count below 2 instead of 1.
        fakes.clear_calls();
        w8(kViewContext, c.shift);
        w32(kCloudImage, c.word);
        call(scene_data_load);
        const auto calls = fakes.calls_to(kRomDmaRead);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].a0, 0xA68A10);
        // An address with its top bit set may sit sign-extended in a 64-bit register, so it is cut
        // to 32 bits before the comparison.
        EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), c.word);
        EXPECT_EQ(calls[0].a2, 0x1000);
        EXPECT_EQ(bytes(c.word, 0x1000), std::vector<uint8_t>(cart.begin() + 0xA68A10, cart.begin() + 0xA69A10));
        EXPECT_EQ(r32(kCloudImage), c.after);
    }
}

TEST_F(SceneFrameworkTest, ColourDescriptorFillsTheSkyHazeAndPrimitiveColours) {
    constexpr uint32_t kDescriptor = 0x80230000u;
    // The twelve bytes 0x10 to 0x1B are all different, so each output byte shows which descriptor
    // byte it came from.
    for (uint32_t i = 0; i < 12; ++i) w8(kDescriptor + i, 0x10 + i);
    for (uint32_t a = 0x8004ABB4u; a < 0x8004ABC8u; ++a) w8(a, 0xEE);
    call(scene_load_colours, {kDescriptor});
    // The output order is not the descriptor's: bytes 0-2 land at BC, 3-5 at C0, 6-8 at B5 and
    // 9-11 at B8. The 0xEE bytes in between must not be written.
    EXPECT_EQ(bytes(0x8004ABB4u, 20), (std::vector<uint8_t>{0xEE, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0xEE,  // B4-BB
                                                           0x10, 0x11, 0x12, 0xEE,                    // top, BF kept
                                                           0x13, 0x14, 0x15, 0xEE, 0xEE,              // horizon, alphas kept
                                                           0xEE, 0xEE, 0xEE}));
}

// --- packed models and draw-order tables ---------------------------------------------------

TEST_F(SceneFrameworkTest, ModelsExpandOneCallPerModelWithSignExtendedCounts) {
    constexpr uint32_t kSources = 0x80230000u, kLengths = 0x80230100u, kVertices = 0x80230200u,
                       kVertexCounts = 0x80230300u, kBuffers = 0x80230400u, kLists = 0x80230500u;
    // The last two lengths have the top bit of the half-word set, which is where sign extension
    // and zero extension give different results.
    const uint32_t lengths[3] = {0x0010, 0xFFFF, 0x8000};
    for (uint32_t i = 0; i < 3; ++i) {
        w32(kSources + 4 * i, 0x80100000u + 0x1000 * i);
        w16(kLengths + 2 * i, lengths[i]);
        w32(kVertices + 4 * i, 0x80110000u + 0x1000 * i);
        w16(kVertexCounts + 2 * i, 0x20 + i);
        w32(kBuffers + 4 * i, 0x80120000u + 0x1000 * i);
        w32(kLists + 4 * i, 0x80130000u + 0x1000 * i);
    }
    std::vector<std::vector<uint32_t>> stack_words;  // sp+0x10, +0x14, +0x18 at each call
    // Under the o32 convention the arguments after the fourth lie from sp+0x10. They are read
    // during the call, while the caller's frame still holds them.
    fakes.add(kBufferTwoPass, [&](uint8_t* rdram, DedaraContext* ctx) {
        stack_words.push_back({dedara::lwu(rdram, ctx->sp + 0x10), dedara::lwu(rdram, ctx->sp + 0x14),
                               dedara::lwu(rdram, ctx->sp + 0x18)});
    });
    // The whole 64-bit register is compared, so 0xFFFF must arrive as -1 and not as 65535, and
    // 0x8000 as -32768.
    const int64_t expected_lengths[3] = {0x10, -1, -0x8000};
    // The count is signed: 0 and -2 must give no call at all. A loop that merely tested for
    // non-zero would run on from -2.
    for (int32_t n : {3, 0, -2}) {
        SCOPED_TRACE(n);
        fakes.clear_calls();
        // Cleared together with the calls, so that stack_words[i] and calls[i] belong to the same
        // model.
        stack_words.clear();
        call(scene_models_expand, {kSources, kLengths, kVertices, kVertexCounts, 0x80140000u, kBuffers, kLists,
                                   static_cast<uint32_t>(n)});
        const auto calls = fakes.calls_to(kBufferTwoPass);
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(n > 0 ? n : 0));
        for (uint32_t i = 0; i < calls.size(); ++i) {
            const auto& c = calls[i];
            EXPECT_EQ(static_cast<uint32_t>(c.a0), 0x80100000u + 0x1000 * i);
            EXPECT_EQ(c.a1, expected_lengths[i]);
            EXPECT_EQ(static_cast<uint32_t>(c.a2), 0x80110000u + 0x1000 * i);
            EXPECT_EQ(c.a3, 0x20 + i);
            // The first stack word is the same address for each model; the buffer and the list
            // come from their tables at index i.
            EXPECT_EQ(stack_words[i], (std::vector<uint32_t>{0x80140000u, 0x80120000u + 0x1000 * i, 0x80130000u + 0x1000 * i}));
        }
    }
}

// Sets up both draw-order tables and their counts with markers, and two node lists whose bytes
// name their own position. A table byte of 0x82 thus means entry 2 of the late list, and 0x02
// entry 2 of the early one.
class CopyTablesTest : public SceneFrameworkTest {
protected:
    static constexpr uint32_t kEarlyCounts = 0x80230000u, kEarlyNodes = 0x80230100u, kLateCounts = 0x80230200u,
                              kLateNodes = 0x80230300u;
    void SetUp() override {
        SceneFrameworkTest::SetUp();
        for (uint32_t i = 0; i < 0xA8; ++i) {
            w8(kOrderEarly + i, 0xEE);
            w8(kOrderLate + i, 0xEE);
        }
        // Eight bytes are marked although there are seven groups, so a count written for an eighth
        // group shows.
        for (uint32_t g = 0; g < 8; ++g) {
            w8(kOrderEarlyCounts + g, 0xEE);
            w8(kOrderLateCounts + g, 0xEE);
        }
        for (uint32_t i = 0; i < 0x100; ++i) {
            w8(kEarlyNodes + i, i);
            w8(kLateNodes + i, 0x80 + i);
        }
    }
    // The defaults let a test replace one node list, for instance with null, while the other stays
    // as set up.
    void copy(int32_t n, uint32_t early_nodes = kEarlyNodes, uint32_t late_nodes = kLateNodes) {
        call(scene_copy_tables, {static_cast<uint32_t>(n), kEarlyCounts, early_nodes, kLateCounts, late_nodes});
    }
    // The table is stored row by row with seven groups to a row, so group 2, row 1 is at offset 2
    // + 7 = 9.
    uint32_t early(uint32_t g, uint32_t k) const { return r8(kOrderEarly + g + 7 * k); }
    uint32_t late(uint32_t g, uint32_t k) const { return r8(kOrderLate + g + 7 * k); }
};

// A node list is packed, group after group. Early counts of 2, 0 and 3 use entries 0-1, none, and
// 2-4; the late list has its own running index, so its group 1 starts at entry 0, the value 0x80.
TEST_F(CopyTablesTest, NodeIndicesLandColumnWiseAndAZeroCountTakesNone) {
    const uint32_t early_counts[3] = {2, 0, 3};
    const uint32_t late_counts[3] = {0, 1, 2};
    for (uint32_t g = 0; g < 3; ++g) {
        w8(kEarlyCounts + g, early_counts[g]);
        w8(kLateCounts + g, late_counts[g]);
    }
    ::testing::internal::CaptureStderr();
    copy(3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is cut, nothing is said";
    // The fourth byte is still the marker, as n = 3 writes three counts.
    EXPECT_EQ(bytes(kOrderEarlyCounts, 4), (std::vector<uint8_t>{2, 0, 3, 0xEE}));
    EXPECT_EQ(bytes(kOrderLateCounts, 4), (std::vector<uint8_t>{0, 1, 2, 0xEE}));
    EXPECT_EQ(early(0, 0), 0u);
    EXPECT_EQ(early(0, 1), 1u);
    EXPECT_EQ(early(1, 0), 0xEEu);  // group 1 has no rows
    EXPECT_EQ(early(2, 0), 2u);
    EXPECT_EQ(early(2, 1), 3u);
    EXPECT_EQ(early(2, 2), 4u);
    EXPECT_EQ(early(0, 2), 0xEEu);
    EXPECT_EQ(late(0, 0), 0xEEu);
    EXPECT_EQ(late(1, 0), 0x80u);
    EXPECT_EQ(late(2, 0), 0x81u);
    EXPECT_EQ(late(2, 1), 0x82u);

    // Nothing for n of 0 or below.
    for (int32_t n : {0, -1}) {
        // The source count is now 5 while the table holds 2 from the first copy, so any write
        // would change the value checked below.
        w8(kEarlyCounts, 5);
        copy(n);
        EXPECT_EQ(r8(kOrderEarlyCounts), 2u);
    }
}

TEST_F(CopyTablesTest, WritesStayInsideSevenGroupsOfTwentyFourRowsAndAreLoggedOnce) {
    // Group 0 asks for 30 rows: 24 are kept and the next group still starts at index 30.
    w8(kEarlyCounts + 0, 30);
    w8(kEarlyCounts + 1, 2);
    // Counts are given for nine groups, two more than the table can hold.
    for (uint32_t g = 2; g < 9; ++g) w8(kEarlyCounts + g, 1);
    for (uint32_t g = 0; g < 9; ++g) w8(kLateCounts + g, 1);
    ::testing::internal::CaptureStderr();
    copy(9);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // One newline means one message for the whole call, although group 0 is shortened and groups 7
    // and 8 are dropped.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(r8(kOrderEarlyCounts), 24u);
    EXPECT_EQ(early(0, 23), 23u);
    EXPECT_EQ(early(1, 0), 30u);
    EXPECT_EQ(early(1, 1), 31u);
    // Group 1 uses entries 30-31 and groups 2 to 6 take one each, so group 6 gets entry 36. The
    // index advances by the count asked for, not by the 24 rows kept.
    EXPECT_EQ(early(6, 0), 36u);
    EXPECT_EQ(bytes(kOrderEarlyCounts, 8), (std::vector<uint8_t>{24, 2, 1, 1, 1, 1, 1, 0xEE}));
    // The late table's counts follow the early ones: group 7 and 8 are not written there either.
    EXPECT_EQ(r32(kOrderLateCounts + 4), 0x010101EEu);
    EXPECT_EQ(late(6, 0), 0x86u);
    // Rows past 24 would run into the late table, group 7 into group 0's next row.
    for (uint32_t k = 1; k < 6; ++k) EXPECT_EQ(late(0, k), 0xEEu) << k;
    // Group 7, row 0 would be at offset 7, the same byte as group 0, row 1; it still holds entry
    // 1.
    EXPECT_EQ(early(0, 1), 1u);
}

TEST_F(CopyTablesTest, ANullNodeListKeepsNoRowsAndReadsNothing) {
    w8(kEarlyCounts, 2);
    w8(kLateCounts, 3);
    w8(0x80000000u, 0x55);  // what a read through address 0 would find
    ::testing::internal::CaptureStderr();
    copy(1, 0, kLateNodes);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    // The count is written as 0 and not left at the marker, so the table does not promise rows
    // that were never filled.
    EXPECT_EQ(r8(kOrderEarlyCounts), 0u);
    EXPECT_EQ(early(0, 0), 0xEEu);
    // The late list is handled separately: its three rows are copied although the early list is
    // null.
    EXPECT_EQ(r8(kOrderLateCounts), 3u);
    EXPECT_EQ(late(0, 2), 0x82u);
}

// --- counter and cloud scroll ------------------------------------------------------------------

TEST_F(SceneFrameworkTest, CounterRunsToTwoHundredFiftySixThenBackToZero) {
    w8(kSceneNumber, 3);
    // Starting at 255 reaches the turning point quickly: 256 is itself a valid value and the next
    // call gives 0, so a full cycle has 257 values.
    w32(kTileScrollWords, 255);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 256u);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 0u);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 1u);
    // Above 256 (signed) also resets; a negative value counts up.
    w32(kTileScrollWords, 1000);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 0u);
    // 0xFFFFFFFE is -2 and must become -1. Compared as unsigned it would lie above 256 and be
    // reset to 0.
    w32(kTileScrollWords, 0xFFFFFFFEu);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 0xFFFFFFFFu);
}

TEST_F(SceneFrameworkTest, ScenesFourAndNineAdvanceOnceEveryFiveCalls) {
    for (uint32_t scene : {4u, 9u, 5u}) {
        SCOPED_TRACE(scene);
        w8(kSceneNumber, scene);
        w32(kTileScrollWords, 10);
        w8(kSceneSubCounter, 0);
        std::vector<uint32_t> counter, sub;
        for (int i = 0; i < 10; ++i) {
            call(scene_counter_step);
            counter.push_back(r32(kTileScrollWords));
            sub.push_back(r8(kSceneSubCounter));
        }
        if (scene == 5) {
            EXPECT_EQ(counter, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
            EXPECT_EQ(sub, std::vector<uint32_t>(10, 0));
        } else {
            // The counter moves on a call that finds the sub-counter at 0: the first call gives 11
            // and sets it to 1, four more take it through 2, 3 and 4 back to 0, and the sixth
            // gives 12.
            EXPECT_EQ(counter, (std::vector<uint32_t>{11, 11, 11, 11, 11, 12, 12, 12, 12, 12}));
            EXPECT_EQ(sub, (std::vector<uint32_t>{1, 2, 3, 4, 0, 1, 2, 3, 4, 0}));
        }
    }
    // Another scene with a sub-counter left over neither advances nor clears it.
    w8(kSceneNumber, 5);
    w8(kSceneSubCounter, 2);
    w32(kTileScrollWords, 10);
    call(scene_counter_step);
    EXPECT_EQ(r32(kTileScrollWords), 10u);
    EXPECT_EQ(r8(kSceneSubCounter), 2u);
}

// Replaces sine and cosine with fakes that record the angle from f12 and return a fixed value in
// f0. The scroll results then depend on the routine's own arithmetic and not on a maths library.
class DirectionTest : public SceneFrameworkTest {
protected:
    void SetUp() override {
        SceneFrameworkTest::SetUp();
        wf(kSceneDegreeFactor, 3.0f);  // a made-up factor, so its use shows
        fakes.add(kSinF, [this](uint8_t*, DedaraContext* ctx) {
            angles.push_back(dedara::fpr_s(ctx, 12));
            dedara::fpr_s(ctx, 0) = sine;
        });
        fakes.add(kCosF, [this](uint8_t*, DedaraContext* ctx) {
            angles.push_back(dedara::fpr_s(ctx, 12));
            dedara::fpr_s(ctx, 0) = cosine;
        });
    }
    // Both fakes append here, so one call of the direction routine leaves two entries.
    std::vector<float> angles;
    // The values differ, so a mix-up of sine and cosine shows, and both are exact in binary, so
    // the sums can be compared for equality.
    float sine = 0.5f, cosine = 0.25f;
};

TEST_F(DirectionTest, HeadingGoesToSineAndCosineInRadiansOfTheFactor) {
    struct Case {
        uint32_t scene;
        float heading, angle;
    };
    // With the factor 3, a heading of 60 gives 3 x 60 / 180 = 1. Scene 0 expects -30 in place of
    // 60, a turn of 90 degrees back, and so -0.5.
    for (const Case& c : {Case{3, 60.0f, (3.0f * 60.0f) / 180.0f}, Case{0, 60.0f, (3.0f * -30.0f) / 180.0f}}) {
        angles.clear();
        w8(kSceneNumber, c.scene);
        call(scene_direction_set, {}, c.heading);
        EXPECT_EQ(angles, (std::vector<float>{c.angle, c.angle})) << c.scene;
    }
}

TEST_F(DirectionTest, ScrollMovesEveryFifthOrSecondCallByTheSceneStep) {
    struct Case {
        uint32_t scene;
        std::vector<float> s;  // S after each call
    };
    // Scenes 0 and 4 move on the fifth call and scenes 11 and 6 on the second. A move adds the
    // sine 0.5 to S, or four times that, 2, in scene 11.
    const Case cases[] = {
        {0, {10, 10, 10, 10, 10.5f, 10.5f, 10.5f, 10.5f, 10.5f, 11}},
        {4, {10, 10, 10, 10, 10.5f, 10.5f, 10.5f, 10.5f, 10.5f, 11}},
        {11, {10, 12, 12, 14, 14, 16}},
        {6, {10, 10.5f, 10.5f, 11, 11, 11.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        w8(kSceneNumber, c.scene);
        // Restarts the period, so a count left by the previous scene cannot bring the first move
        // forward.
        w8(kDirectionStepCounter, 0);
        wf(kCloudScrollS, 10.0f);
        wf(kCloudScrollT, 20.0f);
        for (std::size_t i = 0; i < c.s.size(); ++i) {
            call(scene_direction_set, {}, 45.0f);
            EXPECT_EQ(rf(kCloudScrollS), c.s[i]) << "call " << i;
            // T moves the other way by the cosine, in the same calls.
            const float steps = (c.s[i] - 10.0f) / (c.scene == 11 ? 2.0f : 0.5f);
            // In scene 11 the second call takes S from 10 to 12, which is one step, so T must be
            // 20 - 1 = 19.
            EXPECT_EQ(rf(kCloudScrollT), 20.0f - steps * (c.scene == 11 ? 1.0f : 0.25f)) << "call " << i;
        }
    }
}

TEST_F(DirectionTest, ScrollWrapsIntoZeroToTwoHundredFiftySix) {
    w8(kSceneNumber, 6);
    struct Case {
        float s, t, sine, cosine, s_after, t_after;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 255.5 + 0.5 = 256 becomes 0, so the upper end is excluded. 600 becomes 600 - 512 = 88, which
    // takes more than one turn. Infinity and 3e10 stay as they are: floats near 3e10 are 2048
    // apart, so a loop subtracting 256 would never get anywhere.
    for (const Case& c : {Case{255.5f, 0.0f, 0.5f, 0.25f, 0.0f, 255.75f}, Case{600.0f, -600.0f, 0, 0, 88.0f, 168.0f},
                          Case{inf, -inf, 0, 0, inf, -inf}, Case{3e10f, -3e10f, 0, 0, 3e10f, -3e10f}}) {
        SCOPED_TRACE(c.s);
        sine = c.sine;
        cosine = c.cosine;
        w8(kDirectionStepCounter, 1);  // this call moves the scroll
        wf(kCloudScrollS, c.s);
        wf(kCloudScrollT, c.t);
        call(scene_direction_set, {}, 10.0f);
        EXPECT_EQ(rf(kCloudScrollS), c.s_after);
        EXPECT_EQ(rf(kCloudScrollT), c.t_after);
        EXPECT_EQ(r8(kDirectionStepCounter), 0u);
    }
}

TEST_F(SceneFrameworkTest, UndrawnFrameStepsDirectionThenCounterThenThePerFrameCallback) {
    constexpr uint32_t kDirection = 0x8001AAE0u, kCounter = 0x8001AA70u, kPerFrame = 0x80250100u;
    std::vector<std::pair<uint32_t, float>> order;
    for (uint32_t vram : {kDirection, kCounter, kPerFrame}) {
        // vram is captured by value because the loop variable changes with each turn, while order
        // is shared so that the three fakes record one common sequence.
        fakes.add(vram, [&order, vram](uint8_t*, DedaraContext* ctx) { order.emplace_back(vram, dedara::fpr_s(ctx, 12)); });
    }
    // The third routine has no fixed address: it is reached through this word, which here points
    // at the fake.
    w32(kScenePerFrameCallback, kPerFrame);
    call(scene_frame_update, {}, 123.5f);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], std::make_pair(kDirection, 123.5f));
    EXPECT_EQ(order[1].first, kCounter);
    EXPECT_EQ(order[2].first, kPerFrame);
}

// --- default callbacks and the presentation set-up --------------------------------------------------

TEST_F(SceneFrameworkTest, LightClearZeroesOnlyTheThreeOffsets) {
    constexpr uint32_t kRecord = 0x8004A348u;
    for (uint32_t i = 0; i < 48; ++i) w8(kRecord + i, 0xA0 + i);
    std::vector<uint8_t> expected = bytes(kRecord, 48);
    // Bytes 0x28 to 0x2D are three half-words. The two bytes after them, 0x2E and 0x2F, must keep
    // their values.
    for (uint32_t i = 0x28; i < 0x2E; ++i) expected[i] = 0;
    call(scene_object_light_clear, {kRecord});
    EXPECT_EQ(bytes(kRecord, 48), expected);
    call(scene_frame_none);  // and the empty per-frame callback changes nothing
    EXPECT_EQ(bytes(kRecord, 48), expected);
}

TEST_F(SceneFrameworkTest, PresentationSetupLoadsTheImageWhereTheWordPointsThenSetsTheFrontEndScene) {
    // Without a handler the fake copies nothing; the test needs just the record of the call.
    fakes.add(kRomDmaRead);
    for (uint32_t i = 0; i < 12; ++i) w8(kPresentationColours + i, 0x30 + i);
    // The view context and the scene number start at values other than the expected 1 and 0, so
    // the checks prove that the set-up writes them.
    w8(kViewContext, 0);
    w8(kSceneNumber, 7);
    w32(kCloudImage, 0x80280000u);
    for (uint32_t slot : {kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) w32(slot, 0x12345678u);
    call(scene_setup_presentation);
    const auto calls = fakes.calls_to(kRomDmaRead);
    ASSERT_EQ(calls.size(), 1u);
    // The load uses the address that the word held on entry; the word ends as 0x801ABB20, checked
    // below.
    EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), 0x80280000u);
    EXPECT_EQ(rf(kSceneScale), 75.0f);
    EXPECT_EQ(r8(kViewContext), 1u);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x800198D0u);
    EXPECT_EQ(r8(kSceneNumber), 0u);
    EXPECT_EQ(r32(kCloudImage), 0x801ABB20u);
    EXPECT_EQ(bytes(kTopSkyColour, 3), (std::vector<uint8_t>{0x30, 0x31, 0x32}));
    EXPECT_EQ(bytes(kSkyPrimitiveColour, 3), (std::vector<uint8_t>{0x39, 0x3A, 0x3B}));
    // The set-up installs a draw callback but must leave these three slots as it found them.
    for (uint32_t slot : {kSceneObjectCallback, kScenePerFrameCallback, kSceneDrawHook}) {
        EXPECT_EQ(r32(slot), 0x12345678u);
    }
}

}  // namespace
}  // namespace arenas_test
