// Routines several scenes share: the point light, the backdrop load (a synthetic cartridge
// with zlib blocks, inflated for real, and a load resumed from a state taken while it
// waited on the cartridge), the panorama's raw RDP list and the handler-59 prop step.
#include <functional>
#include <limits>
#include <optional>

#include "arenas_fixture.h"
#include "testkit/byte_mutator.h"
#include "testkit/thread_snapshot.h"

namespace arenas_test {
namespace {

constexpr uint32_t kRomDmaRead = 0x80000740u;
constexpr uint32_t kFrameBuffer0 = 0x803B5000u;
constexpr uint32_t kRecord = 0x8004A348u;

// --- point light ----------------------------------------------------------------------------------

class PointLightTest : public ArenasTest {
protected:
    void SetUp() override {
        ArenasTest::SetUp();
        wf(kLightNearDistance, 1.0f);
        wf(kLightNearReplacement, 4.0f);
        wf(kRecord + 0x0C, 10.0f);
        wf(kRecord + 0x10, 20.0f);
        wf(kRecord + 0x14, 30.0f);
    }
    void light(float x, float y, float z, uint32_t r, uint32_t g, uint32_t b) {
        call(point_light_add, {kRecord, fbits(x), fbits(y), fbits(z), r, g, b});
    }
    std::vector<uint32_t> offsets() const { return {r16(kRecord + 0x28), r16(kRecord + 0x2A), r16(kRecord + 0x2C)}; }
};

TEST_F(PointLightTest, IntensityOverSquaredDistanceAddsToEachOffset) {
    w16(kRecord + 0x28, 5);
    w16(kRecord + 0x2A, 0xFFF0);  // -16
    w16(kRecord + 0x2C, 7);
    // Distance 5 (3, 4, 0): 30000 x c / 25; only the low byte of each intensity word counts,
    // and the sums keep their low 16 bits.
    light(13.0f, 24.0f, 30.0f, 10, 0x1FF, 0);
    EXPECT_EQ(offsets(), (std::vector<uint32_t>{5 + 12000, (0xFFF0u + 306000u) & 0xFFFFu, 7}));
}

TEST_F(PointLightTest, ALightAtTheObjectUsesTheReplacementDistance) {
    w16(kRecord + 0x28, 0);
    w16(kRecord + 0x2A, 30000);
    w16(kRecord + 0x2C, 0);
    light(10.0f, 20.0f, 30.0f, 100, 1, 0);
    // d2 0 is below 1.0: 4.0 instead. 3000000 / 4 = 750000; 30000 + 7500 wraps negative.
    EXPECT_EQ(offsets(), (std::vector<uint32_t>{750000u & 0xFFFFu, 37500, 0}));
    // Just inside the limit the distance is kept: 0.5 x 0.5 + ... = 1.0 is not below 1.0.
    w16(kRecord + 0x28, 0);
    light(10.0f, 20.0f, 31.0f, 4, 0, 0);
    EXPECT_EQ(r16(kRecord + 0x28), 120000u & 0xFFFFu);
}

// --- backdrop load ---------------------------------------------------------------------------------

class BackdropTest : public ArenasTest {
protected:
    static constexpr uint32_t kPanoramaBytes = 8 + 480 * 72;
    static constexpr uint32_t kSkyBytes = 8 + 136 * 60;
    void SetUp() override {
        ArenasTest::SetUp();
        for (uint32_t i = 0; i < kPanoramaBytes; ++i) panorama.push_back(static_cast<uint8_t>((i % 480) * 5 + i / 960));
        for (uint32_t i = 0; i < kSkyBytes; ++i) sky.push_back(static_cast<uint8_t>((i % 136) ^ (i / 272)));
        EXPECT_LE(cart.zlib(0x1F4280, panorama, 9), 0x2470u);
        EXPECT_LE(cart.zlib(0x1F66F0, sky, 9), 0x1080u);
        fakes.add(kRomDmaRead, [this](uint8_t* rdram, DedaraContext* ctx) {
            transfers.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                                 static_cast<uint32_t>(ctx->a2)});
            if (on_transfer) on_transfer(ctx);
            dedara::rdram_write_bytes(rdram, static_cast<int32_t>(ctx->a1), cart.z64().data() + ctx->a0,
                                      static_cast<uint32_t>(ctx->a2));
        });
    }
    void TearDown() override {
        fakes.reset();
        ArenasTest::TearDown();
    }
    testkit::CartridgeBuilder cart{0x200000};
    std::vector<uint8_t> panorama, sky;
    std::vector<std::vector<uint32_t>> transfers;
    std::function<void(DedaraContext*)> on_transfer;
    testkit::Fakes fakes;
};

TEST_F(BackdropTest, BothBlocksAreReadAndInflatedToTheirImages) {
    call(scene_backdrop_load);
    EXPECT_EQ(transfers, (std::vector<std::vector<uint32_t>>{{0x1F4280, 0x802D4000u, 0x2470}, {0x1F66F0, 0x802D4000u, 0x1080}}));
    EXPECT_EQ(bytes(kCloudImageFight, kPanoramaBytes), panorama);
    EXPECT_EQ(bytes(kSkyBlock, kSkyBytes), sky);
}

TEST_F(BackdropTest, ALoadSavedWhileWaitingForTheCartridgeFinishesAfterTheRestore) {
    std::optional<testkit::ThreadSnapshot> saved;
    on_transfer = [&](DedaraContext* ctx) {
        if (transfers.size() == 2 && !saved) {
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
    };
    testkit::ContextBuilder ctx(rdram_, kStack);
    ctx->s2 = 0x5252;
    EXPECT_THROW(scene_backdrop_load(rdram_, ctx), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->chain.depth, 1u);
    EXPECT_EQ(bytes(kCloudImageFight, kPanoramaBytes), panorama);
    EXPECT_NE(bytes(kSkyBlock, kSkyBytes), sky);

    testkit::resume_thread(rdram_, *saved, &scene_backdrop_load);
    EXPECT_EQ(transfers.size(), 3u);
    EXPECT_EQ(transfers.back(), (std::vector<uint32_t>{0x1F66F0, 0x802D4000u, 0x1080}));
    EXPECT_EQ(bytes(kSkyBlock, kSkyBytes), sky);
    EXPECT_EQ(bytes(kCloudImageFight, kPanoramaBytes), panorama);
    EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kStack);
    EXPECT_EQ(saved->ctx.s2, 0x5252);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

// Damaged blocks: the load always returns; what inflate refuses it reports, and nothing is
// written outside RAM (the sanitizer runs would see it).
TEST_F(BackdropTest, DamagedBlocksEndTheLoadCleanly) {
    const std::vector<uint8_t> image = cart.z64();
    const std::vector<uint8_t> good_panorama(image.begin() + 0x1F4280, image.begin() + 0x1F4280 + 0x2470);
    const std::vector<uint8_t> good_sky(image.begin() + 0x1F66F0, image.begin() + 0x1F66F0 + 0x1080);
    testkit::ByteMutator mutator(0xA7E4A5u);
    ::testing::internal::CaptureStderr();
    for (int run = 0; run < 150; ++run) {
        std::vector<uint8_t> p = mutator.mutate(good_panorama, true);
        std::vector<uint8_t> k = mutator.mutate(good_sky, true);
        cart.bytes(0x1F4280, p);
        cart.bytes(0x1F66F0, k);
        transfers.clear();
        call(scene_backdrop_load);
        ASSERT_EQ(transfers.size(), 2u) << "run " << run;
    }
    ::testing::internal::GetCapturedStderr();
}

// --- panorama list --------------------------------------------------------------------------------

class PanoramaTest : public ArenasTest {
protected:
    void SetUp() override {
        ArenasTest::SetUp();
        w32(kFrameBufferTable, kFrameBuffer0);
        w32(kFrameBufferTable + 4, 0x803DA800u);
    }
    std::vector<uint32_t> panorama(float pitch, float heading) {
        return build_list(scene_panorama_list_build, pitch, heading);
    }
};

// The list of heading 0 and pitch 0, written from the command tables.
std::vector<uint32_t> level_list() {
    std::vector<uint32_t> l = {
        0xE7000000, 0,          0xED000000, 0x005003C0, 0xFCFFFFFF, 0xFFFE793C, 0xFF10013F, kFrameBuffer0,
        0x2F300000, 0,          0xF7000000, 0,          0xF64FC0A0, 0,          0xF5102200, 0x00094290,
        0xF5102200, 0x01094290, 0xF2000000, 0x0110C074, 0x2F002CC0, 0,          0xFCFFFFFF, 0xFFFCF279,
        0xFD100043, 0x803AC910,
        // Band 0, rows 40 to 100: column 0 of the image up to column 300, then from 299 on.
        0xF4000000, 0x0010C074, 0xE44B0190, 0x010000A0, 0, 0x200, 0xE44FC190, 0x014AC0A0, 0, 0x200,
        0xE7000000, 0,
        // Band 1, rows 100 to 160, split at 164.
        0xF4000078, 0x0010C0EC, 0xE4290280, 0x01000190, 0, 0x200, 0xE44FC280, 0x0128C190, 0, 0x200,
        0xE7000000, 0,
        0x2F300000, 0,          0xF7000000, 0,          0xF64FC370, 0x00000280, 0xF5107800, 0x00094290,
        0xF5107800, 0x01094290, 0xF2000000, 0x013BC01C, 0xE7000000, 0,          0x2F002CC0, 0x00000001,
        0xF9000000, 0x0000007F, 0xFD1000EF, 0x803A4208,
    };
    for (uint32_t j = 0; j < 9; ++j) {
        const uint32_t top = 40 + 16 * j;
        for (uint32_t w : {0xF4000000u | (32 * j), 0x003BC000u | (32 * j + 28), 0xE44FC000u | (4 * (top + 16)),
                           0x01000000u | (4 * top), 0u, 0x02000200u, 0xE7000000u, 0u}) {
            l.push_back(w);
        }
    }
    for (uint32_t w : {0x2F300000u, 0u, 0xF7000000u, 0u, 0xFCFFFFFFu, 0xFFFE793Cu, 0xF64FC3BCu, 0x000002E0u, 0xE9000000u, 0u}) {
        l.push_back(w);
    }
    return l;
}

TEST_F(PanoramaTest, LevelViewGivesTheWholeSixHundredEightByteList) {
    EXPECT_EQ(panorama(0.0f, 0.0f), level_list());
    EXPECT_EQ(list_start(), kRdpListBuffers);
    EXPECT_EQ(list_length(), 0x260u);
    // The other parity's buffer and frame buffer.
    w8(kFrameParityByte, 1);
    const std::vector<uint32_t> odd = panorama(0.0f, 0.0f);
    EXPECT_EQ(list_start(), 0x80068E60u);
    EXPECT_EQ(odd[7], 0x803DA800u);
}

TEST_F(PanoramaTest, HeadingScrollsThePanoramaAndOpensTheEnlargedSkyWindow) {
    // Heading 200: h 80, c0 167; each band: plain to 167, the image from 167 to 303, plain from 302.
    const std::vector<uint32_t> l = panorama(0.0f, 200.0f);
    EXPECT_EQ(list_length(), 640u);
    const std::vector<uint32_t> band0(l.begin() + 26, l.begin() + 42);
    EXPECT_EQ(band0, (std::vector<uint32_t>{0xF4000000, 0x0010C074, 0xE429C190, 0x010000A0, 0, 0x200, 0xE44BC190,
                                            0x0129C0A0, 0, 0x02000200, 0xE44FC190, 0x014B80A0, 0, 0x200, 0xE7000000, 0}));
    const std::vector<uint32_t> band1(l.begin() + 42, l.begin() + 58);
    EXPECT_EQ(band1[2], 0xE429C280u);  // band 1 keeps c = 167
    EXPECT_EQ(band1[6], 0xE44BC280u);
    // The strips load from texel column 80.
    EXPECT_EQ(l[78], 0xF4140000u);
    EXPECT_EQ(l[79], 0x004FC01Cu);

    // 180 and 240 exactly: no enlarged rectangle; -30 is drawn as 330.
    for (float heading : {180.0f, 240.0f}) {
        panorama(0.0f, heading);
        EXPECT_EQ(list_length(), 608u) << heading;
    }
    EXPECT_EQ(panorama(0.0f, -30.0f), panorama(0.0f, 330.0f));
    EXPECT_EQ(panorama(0.0f, -750.0f), panorama(0.0f, 330.0f));
    // 360 and more is left as it is: 360 scrolls by 1440 mod 240 = 0, the level list; 560
    // scrolls by 2240 mod 240 = 80 like 200 but lies outside the window, so each band is plain
    // to c0 = 167 and from 166 on, and band 1 splits at 31.
    EXPECT_EQ(panorama(0.0f, 360.0f), level_list());
    const std::vector<uint32_t> past = panorama(0.0f, 560.0f);
    EXPECT_EQ(list_length(), 608u);
    EXPECT_EQ(std::vector<uint32_t>(past.begin() + 26, past.begin() + 38),
              (std::vector<uint32_t>{0xF4000000, 0x0010C074, 0xE429C190, 0x010000A0, 0, 0x200, 0xE44FC190, 0x012980A0,
                                     0, 0x200, 0xE7000000, 0}));
    EXPECT_EQ(past[40], 0xE407C280u);  // band 1: 4 x 31 = 0x7C
    EXPECT_EQ(past[70], 0xF4140000u);  // the strips load from texel column 80
    EXPECT_EQ(past[71], 0x004FC01Cu);

    // The split column c of a band: band 1's c = c0 - 136 is 1 at heading 24.5 (h 98, c0 137),
    // a plain rectangle one column wide, and -1 at heading 24.75 (h 99, c0 135), none; at
    // heading 45 (h 180) band 0's c0 is 0 and has none either.
    struct Split {
        float heading;
        uint32_t length, at;  // the list's bytes, the band's first word
        std::vector<uint32_t> band;
    };
    const Split splits[] = {
        {24.5f, 608u, 38, {0xF4000078, 0x0010C0EC, 0xE4004280, 0x01000190, 0, 0x200, 0xE44FC280, 0x01000190, 0, 0x200,
                           0xE7000000, 0}},
        {24.75f, 592u, 38, {0xF4000078, 0x0010C0EC, 0xE44FC280, 0x01000190, 0, 0x200, 0xE7000000, 0}},
        {45.0f, 576u, 26, {0xF4000000, 0x0010C074, 0xE44FC190, 0x010000A0, 0, 0x200, 0xE7000000, 0}},
    };
    for (const Split& sp : splits) {
        SCOPED_TRACE(sp.heading);
        const std::vector<uint32_t> h = panorama(0.0f, sp.heading);
        EXPECT_EQ(list_length(), sp.length);
        ASSERT_GE(h.size(), sp.at + sp.band.size());
        EXPECT_EQ(std::vector<uint32_t>(h.begin() + sp.at, h.begin() + sp.at + static_cast<std::ptrdiff_t>(sp.band.size())),
                  sp.band);
    }
}

TEST_F(PanoramaTest, PitchAboveTheFrameShiftsTheTextureDown) {
    // Pitch 20: y0 = -120.
    const std::vector<uint32_t> l = panorama(20.0f, 0.0f);
    EXPECT_EQ(l[12], 0xF64FCE20u);  // first fill to row 904 (-120 & 0x3FF)
    EXPECT_EQ(l[30], 1920u);        // band 0's texture shift
    EXPECT_EQ(l[42], 960u);         // band 1's
    std::vector<uint32_t> shifts;
    for (uint32_t j = 0; j < 9; ++j) shifts.push_back(l[70 + 8 * j + 4]);
    EXPECT_EQ(shifts, (std::vector<uint32_t>{1920, 1664, 1408, 1152, 896, 640, 384, 128, 0}));
    EXPECT_EQ(l[l.size() - 3], 24u * 4);  // the last fill starts at row 24
    // -340 is the same pitch; 200 is taken as -160.
    EXPECT_EQ(panorama(-340.0f, 0.0f), l);
    EXPECT_EQ(panorama(200.0f, 0.0f)[12], 0xF64FC000u | ((1320u & 0x3FFu) << 2));
    // 180 itself is kept: y0 = -1440 + 40 = -1400, 0x288 in ten bits (as -180 it would be 1480).
    EXPECT_EQ(panorama(180.0f, 0.0f)[12], 0xF64FC000u | (0x288u << 2));
}

TEST_F(PanoramaTest, FrontEndFrameWidensOnlyTheScissorAndTheColourImage) {
    w8(kViewContext, 1);
    std::vector<uint32_t> l = panorama(0.0f, 0.0f);
    EXPECT_EQ(l[3], 0x00A00780u);
    EXPECT_EQ(l[6], 0xFF10027Fu);
    std::vector<uint32_t> expected = level_list();
    expected[3] = 0x00A00780u;
    expected[6] = 0xFF10027Fu;
    EXPECT_EQ(l, expected);
}

TEST_F(PanoramaTest, BottomFillTurnsRedWithTheFightsFade) {
    struct Case {
        uint32_t flag, fade, word;
    };
    for (const Case& c : {Case{1, 10, 0x50005000u}, Case{1, 31, 0xF800F800u}, Case{1, 40, 0xF800F800u},
                          Case{0, 31, 0u}, Case{1, 0, 0u}}) {
        w16(kTintFlag, c.flag);
        w8(kFadeCounter, c.fade);
        const std::vector<uint32_t> l = panorama(0.0f, 0.0f);
        EXPECT_EQ(l[l.size() - 7], c.word) << c.flag << " " << c.fade;
    }
}

TEST_F(PanoramaTest, OutOfRangeAnglesEndTheirLoopsAndStayInsideTheBuffer) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float angle : {-inf, inf, std::numeric_limits<float>::quiet_NaN(), -3e30f}) {
        SCOPED_TRACE(angle);
        w32(kRdpListBuffers + kRdpListBufferSize, 0xA5A5A5A5u);
        panorama(angle, angle);
        EXPECT_LE(list_length(), 640u);
        EXPECT_EQ(r32(kRdpListBuffers + kRdpListBufferSize), 0xA5A5A5A5u);
    }
}

// --- handler-59 props ------------------------------------------------------------------------------

class PropStepTest : public ArenasTest {
protected:
    static constexpr uint32_t kSlots = 0x801D34C0u;
    uint32_t slot(uint32_t n) const { return kSlots + 256 * n; }
    uint32_t pose(uint32_t i) const { return kPropPoseRecords + 20 * i; }
    void prop(uint32_t n, uint32_t index, int32_t speed, bool sinking, int32_t height) {
        w8(slot(n), 59);
        w8(slot(n) + 0x56, index);
        w16(slot(n) + 0x84, static_cast<uint32_t>(speed));
        w8(slot(n) + 0x54, sinking ? 1 : 0);
        w32(slot(n) + 0x0C, static_cast<uint32_t>(height));
    }
    void step(int32_t floor) { call(handler59_objects_step, {static_cast<uint32_t>(floor)}); }
};

TEST_F(PropStepTest, PropsTurnByFiftiethsOfADegreeAndWrapOnlyAtTheTop) {
    prop(0, 0, 100, false, 0);   // a fighter's slot takes part too
    prop(7, 1, -25, false, 0);
    prop(39, 2, 0, false, 0);
    wf(pose(0) + 4, 359.0f);
    wf(pose(1) + 4, 0.1f);
    wf(pose(2) + 4, 1080.5f);
    step(0);
    EXPECT_EQ(rf(pose(0) + 4), 1.0f);
    EXPECT_EQ(rf(pose(1) + 4), static_cast<float>(static_cast<double>(0.1f) + -25.0 / 50.0));  // -0.4
    EXPECT_EQ(rf(pose(2) + 4), 0.5f);
    // A slot of another handler is left alone.
    w8(slot(7), 60);
    step(0);
    EXPECT_EQ(rf(pose(1) + 4), static_cast<float>(static_cast<double>(0.1f) + -25.0 / 50.0));
    // An infinite angle ends the wrap loop.
    wf(pose(2) + 4, std::numeric_limits<float>::infinity());
    step(0);
    EXPECT_EQ(rf(pose(2) + 4), std::numeric_limits<float>::infinity());
}

TEST_F(PropStepTest, ASinkingPropTiltsUpAndDropsOntoTheFloor) {
    constexpr int32_t kFloor = 3584;
    prop(5, 3, 0, true, kFloor + 100);
    wf(pose(3), 87.5f);
    std::vector<int32_t> heights;
    std::vector<float> tilts;
    for (int i = 0; i < 4; ++i) {
        step(kFloor);
        heights.push_back(static_cast<int32_t>(r32(slot(5) + 0x0C)));
        tilts.push_back(rf(pose(3)));
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{kFloor - 28, kFloor, kFloor, kFloor}));
    EXPECT_EQ(tilts, (std::vector<float>{89.5f, 91.5f, 91.5f, 91.5f}));
    // Without the flag nothing sinks or tilts.
    w8(slot(5) + 0x54, 0);
    w32(slot(5) + 0x0C, kFloor + 500);
    step(kFloor);
    EXPECT_EQ(r32(slot(5) + 0x0C), static_cast<uint32_t>(kFloor + 500));
    EXPECT_EQ(rf(pose(3)), 91.5f);
}

TEST_F(PropStepTest, APropIndexPastTheFourRecordsStillSinksButPosesNothing) {
    prop(9, 4, 100, true, 500);
    for (uint32_t a = kPropPoseRecords; a < kPropPoseRecords + 0x60; a += 4) w32(a, 0x3F800000u);
    const std::vector<uint8_t> before = bytes(kPropPoseRecords, 0x60);
    step(0);
    EXPECT_EQ(bytes(kPropPoseRecords, 0x60), before);
    EXPECT_EQ(r32(slot(9) + 0x0C), 500u - 128u);
}

}  // namespace
}  // namespace arenas_test
