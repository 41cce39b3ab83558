// Scene D: what the set-up leaves on a poisoned block, the table sets and their hidden
// entries, the draw hook's groups, the wind and the spin.
#include <cmath>

#include "scenes_fixture.h"
#include "translated/sections.h"

namespace arenas_test {
namespace {

constexpr uint32_t kNormal[4] = {0x80044F7Cu, 0x80044F84u, 0x80044FFCu, 0x80045004u};
constexpr uint32_t kLow[4] = {0x8004502Cu, 0x80045034u, 0x800450BCu, 0x800450C4u};
const std::vector<uint8_t> kNormalFirst = {3, 4, 2, 1, 6, 3, 5};
const std::vector<uint8_t> kNormalLate = {1, 0, 2, 1, 1, 3, 1};
const std::vector<uint8_t> kLowFirst = {2, 2, 2, 2, 2, 2, 2};
const std::vector<uint8_t> kLowLate = {0, 1, 0, 1, 0, 1, 0};

constexpr uint32_t kWindCountdown = 0x8004A876u;
constexpr uint32_t kWindStrength = 0x8004A878u;
constexpr uint32_t kWindTarget = 0x8004A87Cu;
constexpr uint32_t kWindDirection = 0x8004A880u;
constexpr uint32_t kWindTargetDirection = 0x8004A884u;
constexpr uint32_t kStartByte = 0x801D3445u;
constexpr uint32_t kStopByte = 0x801D3446u;

class SceneDTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        plant_set(kNormal, kNormalFirst, kNormalLate);
        plant_set(kLow, kLowFirst, kLowLate);
        for (uint32_t i = 0; i < 12; ++i) {
            w8(0x80044D98u + i, 0x10 + i);
            w8(0x80044D50u + i, 0x60 + i);
        }
        wf(0x80048710u, 700.0f);
        wf(0x80048714u, 400.0f);
        wd(0x80048718u, 3.14159265358979);
        wd(0x80048720u, 180.0);
        wd(0x80048728u, 3.14159265358979);
        wd(0x80048730u, 180.0);
        wf(0x80048738u, 360.0f);
    }
};

struct NodeRow {
    uint32_t node;
    // The field is 64 bits wide so that -1 can mark an untouched word without matching a real
    // 32-bit value.
    int64_t list;  // -1: poison
    // Compared with the node's flags. In the table, kind 3 has an argument but no list, kind 1 has
    // both, and kinds 0 and 4 have only a list.
    uint32_t kind;
    int64_t argument;  // -1: poison
};
constexpr NodeRow kNodeRows[] = {
    {0, 0x801955C0, 0, -1},  {1, 0x80196E00, 4, -1},  {2, 0x8019EAC0, 4, -1},  {3, 0x8019BA90, 0, -1},
    {4, 0x80197C80, 0, -1},  {5, 0x80198470, 0, -1},  {6, 0x8019EC10, 0, -1},  {7, 0x8019CA00, 0, -1},
    {8, 0x8019D230, 0, -1},  {9, 0x8019DA60, 0, -1},  {10, 0x8019E290, 0, -1}, {11, 0x8019F200, 0, -1},
    {12, -1, 3, 0},          {13, -1, 3, 1},          {14, -1, 3, 2},          {15, -1, 3, 3},
    {16, 0x8019B0B0, 0, -1}, {17, 0x801A2470, 1, 0},  {18, 0x80196480, 0, -1}, {19, 0x80196AF0, 0, -1},
    {20, 0x80197A60, 0, -1}, {21, 0x801A2840, 1, 1},  {22, 0x801A2B50, 1, 2},
};

TEST_F(SceneDTest, SetupLeavesItsGoldenTableOnAPoisonedBlock) {
    struct Variant {
        uint32_t scene, hidden, fight_value, colours;
    };
    for (const Variant v : {Variant{18, 1, 18, 0x10}, Variant{6, 3, 11, 0x60}}) {
        SCOPED_TRACE(v.scene);
        // The second variant would otherwise see the first one's writes and pass on them, so
        // memory is poisoned again and the record of calls is emptied before each run.
        poison(dr::kSceneNodeTable, dr::kModelMatrixCount);
        poison(dr::kFxRowCount, dr::kFxEmitTimer + 4);
        seen.clear();
        w8(kViewContext, 0);
        w8(kSceneNumber, v.scene);
        call(scene_d_setup);

        for (const NodeRow& n : kNodeRows) {
            SCOPED_TRACE(n.node);
            EXPECT_EQ(node_list(n.node), n.list < 0 ? kPoison : static_cast<uint32_t>(n.list));
            EXPECT_EQ(node_flags(n.node), n.kind);
            EXPECT_EQ(node_argument(n.node), n.argument < 0 ? kPoison : static_cast<uint32_t>(n.argument));
        }
        EXPECT_EQ(node_list(23), kPoison);
        EXPECT_EQ(node_flags(23), poison_half(dr::kSceneNodeTable + 23 * 12 + 4));

        for (uint32_t g = 0; g < 7; ++g) {
            SCOPED_TRACE(g);
            const uint32_t c = kNormalFirst[g];
            // Group 4 has 6 entries, so hiding 3 leaves 3; group 3 has 1, so hiding 3 leaves 0 and
            // does not wrap round.
            EXPECT_EQ(count(0, g), c > v.hidden ? c - v.hidden : 0u);  // never below 0
            EXPECT_EQ(count(1, g), kNormalLate[g]);
            // Hiding lowers the count only: all c entries are still copied, including those beyond
            // the lowered count.
            for (uint32_t k = 0; k < c; ++k) EXPECT_EQ(group_rows(0, g, c)[k], g * 16 + k);
            // Entry k of group g lies at g + 7 * k, so the groups are columns of seven-byte rows.
            // For group 4 the byte tested is 4 + 42 = 46, the place a seventh entry would take.
            EXPECT_EQ(r8(dr::kNodeOrderEarly + g + 7 * c), poison_byte(dr::kNodeOrderEarly + g + 7 * c));
        }
        for (uint32_t s = 0; s < 4; ++s) {
            for (uint32_t k = 0; k < 6; ++k) {
                // Arrays 3 to 5 are cleared for slots 0 to 2 alone; arrays 0 to 2, and slot 3
                // throughout, stay poisoned.
                const bool zero = s < 3 && k >= 3;
                EXPECT_EQ(r32(slot(k, s)), zero ? 0u : kPoison) << "slot " << s << " array " << k;
            }
        }
        // The words past the last angle array (the spin angle and flag) stay as they were.
        EXPECT_EQ(r32(dr::kSpinAngle), kPoison);
        EXPECT_EQ(r16(dr::kSpinAngle + 4), poison_half(dr::kSpinAngle + 4));
        EXPECT_EQ(r32(kSceneModelList), 0x8019B390u);
        EXPECT_EQ(r32(kSceneDrawHook), 0x80016874u);
        EXPECT_EQ(r32(kSceneDrawCallback), kSkyListBuild);
        EXPECT_EQ(r32(kScenePerFrameCallback), 0x80016960u);
        EXPECT_EQ(r32(kSceneObjectCallback), 0x80016958u);
        EXPECT_EQ(r32(kCloudImage), 0x801735C0u);
        EXPECT_EQ(rf(kSceneOffset), 0.0f);
        EXPECT_EQ(rf(kSceneScale), 205.0f);
        EXPECT_EQ(r8(kSceneSpriteParameter), 2u);
        EXPECT_EQ(r8(kSceneSpriteParameter2), 1u);
        EXPECT_EQ(r8(kSceneFightValue), v.fight_value);
        EXPECT_EQ(r8(kTopSkyColour), v.colours);
        EXPECT_EQ(r8(kSkyPrimitiveColour + 2), v.colours + 11);
        EXPECT_EQ(r32(kScenePrivateFloat), kPoison);
        EXPECT_EQ(r32(kSceneStateWord), kPoison);

        // Effect rows and wind.
        EXPECT_EQ(words(dr::kFxRowEntries, 2), (std::vector<uint32_t>{0x14141414u, kPoison}));
        const float origins[12] = {-162, 136, -153, 400, 136, -144, -162, 136, 700, 620, 136, 700};
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(rf(dr::kFxRowOrigins + 4 * i), origins[i]) << i;
        EXPECT_EQ(r32(dr::kFxRowOrigins + 48), kPoison);
        EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 255, 0, 0}));
        EXPECT_EQ(r32(dr::kFxDrift), kPoison);
        EXPECT_EQ(rf(kWindStrength), 0.0f);
        // A countdown of 0 makes the next frame callback draw the wind targets, so the target may
        // still be poison at this point.
        EXPECT_EQ(r16(kWindCountdown), 0u);
        EXPECT_EQ(r32(kWindTarget), kPoison);
        EXPECT_EQ(r32(kWindDirection), kPoison);

        EXPECT_EQ(order(), (std::vector<uint32_t>{kOverlayImageLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
        const SceneCall fx = calls_to(kFxSetup)[0];
        EXPECT_EQ(fx.a[0], 4u);
        EXPECT_EQ(fx.a[1], fbits(205.0f));
        EXPECT_EQ(fx.a[2], fbits(205.0f));
        EXPECT_EQ(fx.a[3], 255u);
        EXPECT_EQ(calls_to(kOverlayImageLoad)[0].a[0], 1u);
        const SceneCall m = calls_to(kModelsExpand)[0];
        EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4),
                  (std::vector<uint32_t>{0x80045510u, 0x80045564u, 0x80045590u, 0x800455E4u}));
        EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4),
                  (std::vector<uint32_t>{0x802E8EA0u, 0x80045610u, 0x80045664u, 21u}));
        const SceneCall b = calls_to(kBlocksUnpack)[0];
        EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802E8F28u, 0x802E8EA0u, 0x802E8FB0u, 34u}));
    }
}

TEST_F(SceneDTest, FrontEndSetupReadsNoOverlayImage) {
    w8(kViewContext, 1);
    w8(kSceneNumber, 18);
    call(scene_d_setup);
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack}));
}

TEST_F(SceneDTest, SetupSavedDuringItsCartridgeReadFinishesAfterTheRestore) {
    w8(kViewContext, 0);
    w8(kSceneNumber, 18);
    EXPECT_EQ(setup_restored(scene_d_setup, kOverlayImageLoad), 1u);
    // The load appears twice because the call is made again after the restore, whereas the three
    // later steps run once, after it.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kOverlayImageLoad, kOverlayImageLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    EXPECT_EQ(rf(kSceneScale), 205.0f);
    EXPECT_EQ(r32(kSceneDrawHook), 0x80016874u);
    EXPECT_EQ(count(0, 0), 2u);  // hidden once, not again
}

TEST_F(SceneDTest, TablesSelectCopiesTheNormalSetAndHidesNEntriesStoppingAtZero) {
    // 0 leaves the set whole, 5 leaves just one entry, in group 4, and 200 is far above every
    // count, where a byte subtraction without a floor would wrap.
    for (uint32_t n : {0u, 1u, 3u, 5u, 200u}) {
        SCOPED_TRACE(n);
        poison(dr::kNodeOrderEarly, dr::kNodeOrderLateCounts + 8);
        call(scene_tables_select, {n});
        for (uint32_t g = 0; g < 7; ++g) {
            const uint32_t c = kNormalFirst[g];
            EXPECT_EQ(count(0, g), c > n ? c - n : 0u) << g;
            EXPECT_EQ(count(1, g), kNormalLate[g]) << g;
            EXPECT_EQ(group_rows(0, g, 1)[0], g * 16) << g;
        }
    }
}

// The fighter draw calls the routine through the function table by its address.
TEST_F(SceneDTest, TablesSelectIsReachedByItsAddress) {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    const auto& resident = kSectionSpans[kSectionResident];
    dedara::overlay_load(resident.rom, resident.ram, resident.size);
    ASSERT_EQ(dedara::find_function(0x800167B0u), &scene_tables_select);
    testkit::ContextBuilder ctx(rdram_, kStack);
    ctx.arg(0, 3);
    dedara::get_function(0x800167B0u)(rdram_, ctx);
    EXPECT_EQ(count(0, 4), 3u);
    dedara::overlay_unload(resident.ram, resident.size);
}

TEST_F(SceneDTest, DrawHookGroupsAndTheLowCameraSet) {
    struct Row {
        int32_t x, y, z;
        uint32_t group;
    };
    // The rows sit on both sides of each border. Left of x -150 the depth alone picks 5, 6 or 4,
    // changing at z -121 and z 684. From x -150 on, z below -121 gives 1 or 3 with the border at x
    // 580, and z from -121 up gives 0 or 2 with the border at x 620.
    const Row rows[] = {
        {-151, 500, -122, 5}, {-151, 500, -121, 6}, {-151, 500, 683, 6}, {-151, 500, 684, 4},
        {-150, 500, -122, 1}, {579, 500, -122, 1},  {580, 500, -122, 3}, {-150, 500, -121, 0},
        {619, 500, 1000, 0},  {620, 500, -121, 2},
    };
    w8(0x8004A2D1u, 0);
    for (const Row& r : rows) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, static_cast<uint32_t>(r.x));
        ctx.arg(1, static_cast<uint32_t>(r.y));
        ctx.arg(2, static_cast<uint32_t>(r.z));
        scene_d_draw_hook(rdram_, ctx);
        EXPECT_EQ(ctx->v0, r.group) << r.x << "," << r.z;
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    }
    EXPECT_EQ(count(0, 0), poison_byte(dr::kNodeOrderEarlyCounts));  // no switch at y 500

    struct Height {
        uint32_t run_state;
        int32_t y;
        bool low;
    };
    // The low set comes in when y is below 300 and the run state is not 1: 299 switches, 300 does
    // not, and y 0 in state 1 does not either.
    for (const Height h : {Height{0, 299, true}, Height{0, 300, false}, Height{0, -5, true}, Height{1, 0, false},
                           Height{2, 299, true}}) {
        poison(dr::kNodeOrderEarly, dr::kNodeOrderLateCounts + 8);
        w8(0x8004A2D1u, h.run_state);
        call(scene_d_draw_hook, {0, static_cast<uint32_t>(h.y), 0});
        for (uint32_t g = 0; g < 7; ++g) {
            EXPECT_EQ(count(0, g), h.low ? kLowFirst[g] : poison_byte(dr::kNodeOrderEarlyCounts + g)) << h.y;
            EXPECT_EQ(count(1, g), h.low ? kLowLate[g] : poison_byte(dr::kNodeOrderLateCounts + g)) << h.y;
            if (h.low) {
                // The set's own entries, group by group, in both passes.
                EXPECT_EQ(group_rows(0, g, 2), (std::vector<uint32_t>{g * 16, g * 16 + 1})) << g;
                // A group with a late count of 0 has no entry to compare. For the others the
                // planted late entries start at 0x80, so group 1 holds 0x90.
                if (kLowLate[g] != 0) {
                    EXPECT_EQ(group_rows(1, g, 1), std::vector<uint32_t>{0x80 + g * 16}) << g;
                }
            }
        }
    }
}

class SceneDFrameTest : public SceneDTest {
protected:
    void SetUp() override {
        SceneDTest::SetUp();
        // Hands out the list in order and starts over at its end. The frame callback draws the
        // countdown, then the target, then the direction, so the wind tests set next to 0 to line
        // the three up.
        fakes.add(kRandomShift, [this](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = static_cast<int32_t>(randoms[next++ % randoms.size()]);
        });
        fakes.add(0x80036970u, [this](uint8_t*, DedaraContext* ctx) {
            trig_args.push_back(dedara::fpr_s(ctx, 12));
            dedara::fpr_s(ctx, 0) = std::sin(dedara::fpr_s(ctx, 12));
        });
        fakes.add(0x80036B30u, [this](uint8_t*, DedaraContext* ctx) {
            trig_args.push_back(dedara::fpr_s(ctx, 12));
            dedara::fpr_s(ctx, 0) = std::cos(dedara::fpr_s(ctx, 12));
        });
        wf(kScenePrivateFloat, 0.0f);
        w8(kStartByte, 0);
        w8(kStopByte, 0);
        wf(slot(4, 1), 10.0f);
        wf(slot(4, 2), 20.0f);
    }
    // These give countdown 0x34, target 0x67 (103) and direction 255, since the first two draws
    // keep their low byte and the third is reduced modulo 360.
    std::vector<uint32_t> randoms{0x1234, 0x567, 0xFFFFFFFFu};
    size_t next = 0;
    std::vector<float> trig_args;
};

TEST_F(SceneDFrameTest, WindTargetsAreDrawnWhenTheCountdownHasRunOut) {
    struct Row {
        uint32_t countdown;
        bool drawn;
        uint32_t after;
    };
    // The step to 0 and the draw belong to different calls: 1 becomes 0 without a draw, and the
    // next call draws. 0x8000 and 0xFFFF count as run out too, so the halfword is compared as
    // signed.
    for (const Row r : {Row{5, false, 4}, Row{1, false, 0}, Row{0, true, 0x34}, Row{0x8000, true, 0x34}, Row{0xFFFF, true, 0x34}}) {
        next = 0;
        w16(kWindCountdown, r.countdown);
        wf(kWindTarget, 7.0f);
        wf(kWindTargetDirection, 9.0f);
        call(scene_d_frame);
        EXPECT_EQ(r16(kWindCountdown), r.after) << r.countdown;
        EXPECT_EQ(rf(kWindTarget), r.drawn ? 103.0f : 7.0f);                 // 0x67
        EXPECT_EQ(rf(kWindTargetDirection), r.drawn ? 255.0f : 9.0f);       // 4294967295 % 360
    }
    randoms = {0x100, 0, 0};
    next = 0;
    w16(kWindCountdown, 0);
    call(scene_d_frame);
    EXPECT_EQ(r16(kWindCountdown), 0u);  // new targets again next frame
    // The complements of the first draws' low bytes (and bit 8 set): each bit of both masks shows.
    randoms = {0xEDCB, 0xB98, 359};
    next = 0;
    w16(kWindCountdown, 0);
    call(scene_d_frame);
    EXPECT_EQ(r16(kWindCountdown), 0xCBu);
    EXPECT_EQ(rf(kWindTarget), 152.0f);  // 0x98
    EXPECT_EQ(rf(kWindTargetDirection), 359.0f);
}

TEST_F(SceneDFrameTest, StrengthDirectionAndWindVector) {
    // A running countdown keeps new targets from replacing the ones planted below.
    w16(kWindCountdown, 10);
    wf(kWindStrength, 50.0f);
    wf(kWindTarget, 100.0f);
    wf(kWindDirection, 10.0f);
    wf(kWindTargetDirection, 350.0f);
    call(scene_d_frame);
    // The strength covers 10 of the 50 that separate it from its target, so it approaches the
    // target instead of jumping to it.
    EXPECT_EQ(rf(kWindStrength), 60.0f);
    // Direction 10 is raised by 360 because 350 is nearer to 370 (20 degrees) than to 10 (340
    // degrees); the turn thus goes the short way.
    EXPECT_EQ(rf(kWindDirection), 8.0f);  // 370 after alignment, 368 after the step, then wrapped
    // The product is worked out in double and narrowed once, at the end; the exact comparisons
    // below depend on the same rounding.
    const float arg = static_cast<float>(8.0 * 3.14159265358979 / 180.0);
    EXPECT_EQ(trig_args, (std::vector<float>{arg, arg}));
    EXPECT_EQ(rf(dr::kFxDrift), 60.0f * std::sin(arg) / 256.0f);
    EXPECT_EQ(rf(dr::kFxDrift + 4), 0.0f);
    EXPECT_EQ(rf(dr::kFxDrift + 8), 60.0f * std::cos(arg) / 256.0f);
}

TEST_F(SceneDFrameTest, SpinStartsDecaysStopsAndWraps) {
    w16(kWindCountdown, 100);
    call(scene_d_frame);  // rate 0: nothing moves
    EXPECT_EQ(rf(slot(4, 1)), 10.0f);
    EXPECT_EQ(rf(slot(4, 2)), 20.0f);

    w8(kStartByte, 1);
    call(scene_d_frame);
    // The start byte sets the rate to 4, the angle moves by it, and only then does the rate fall
    // by a twentieth: 10 + 4 = 14 and 4 * 0.95 = 3.8. The next frame adds 3.8 and leaves 3.61.
    EXPECT_EQ(rf(slot(4, 1)), 14.0f);
    EXPECT_EQ(rf(kScenePrivateFloat), 3.8f);
    w8(kStartByte, 0);
    call(scene_d_frame);
    EXPECT_EQ(rf(slot(4, 1)), 17.8f);
    EXPECT_FLOAT_EQ(rf(kScenePrivateFloat), 3.61f);

    wf(kScenePrivateFloat, 9.0f);  // capped at 4
    // With the cap, 359 + 4 = 363 wraps to 3; an uncapped 9 would give 8. The second angle reaches
    // 356 + 4 = 360 and stays, because only values above 360 wrap.
    wf(slot(4, 1), 359.0f);
    wf(slot(4, 2), 356.0f);
    call(scene_d_frame);
    EXPECT_EQ(rf(slot(4, 1)), 3.0f);
    EXPECT_EQ(rf(slot(4, 2)), 360.0f);  // exactly the limit stays

    w8(kStartByte, 1);
    // With both bytes set the stop wins: the rate ends at 0 and the angle has not moved, not even
    // by one step of the start rate.
    w8(kStopByte, 1);
    wf(slot(4, 1), 1.0f);
    call(scene_d_frame);
    EXPECT_EQ(rf(slot(4, 1)), 1.0f);
    EXPECT_EQ(rf(kScenePrivateFloat), 0.0f);

    // An angle where 360 no longer changes it ends its wrap.
    w8(kStartByte, 0);
    w8(kStopByte, 0);
    // At 1e30 neighbouring floats are far more than 360 apart, so subtracting 360 gives the same
    // number back; a wrap that just loops until the angle is small enough would never end.
    wf(slot(4, 1), 1e30f);
    call(scene_d_frame);
    EXPECT_EQ(rf(slot(4, 1)), 1e30f);
    EXPECT_EQ(r32(slot(3, 1)), kPoison);  // the first angles are not touched
}

TEST_F(SceneDTest, ObjectCallbackLeavesTheRecord) {
    // These 0x30 bytes are the 12 words compared below, so a changed value in any of them shows.
    poison(0x80250000u, 0x80250030u);
    call(scene_d_object_none, {0x80250000u});
    EXPECT_EQ(words(0x80250000u, 12), std::vector<uint32_t>(12, kPoison));
}

}  // namespace
}  // namespace arenas_test
