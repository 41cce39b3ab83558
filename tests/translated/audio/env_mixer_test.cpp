// The envelope mixer: sub-frames cut at the updates' sample times with the volume set,
// start, stop and free updates, the ramp helpers and the register contracts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dedara/registry.h"

#include "stage_fixture.h"

namespace stagetest {
namespace {

constexpr uint32_t kEnv = 0x80400000u;
constexpr uint32_t kState = kHeapBase;
constexpr uint32_t kUpdates = 0x80401000u;
constexpr uint32_t kWaveRecord = 0x80402000u;
constexpr uint32_t kDriver = 0x80403000u;
constexpr uint32_t kVoice = 0x80404000u;

class EnvMixerTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        call(env_mixer_init, {kEnv, kHeapRecord});
        call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqSetSource), kFakeSource});
        for (uint32_t i = 0; i < 128; ++i) set_h(kPanGainTable + 2 * i, 32767 - 256 * i);
        set_w(kSynthDriverPointer, kDriver);
        fakes_.add(kParamFree);
        fakes_.add(kPvoiceFree);
    }
    // Update record k: time and type, then its data words from +0x0C.
    uint32_t update(uint32_t k, uint32_t time, uint32_t type, std::initializer_list<uint32_t> data = {}) {
        const uint32_t u = kUpdates + 0x40 * k;
        set_w(u + kUpdateNext, 0);
        set_w(u + kUpdateDelta, time);
        set_w(u + kUpdateType, type << 16);
        uint32_t at = u + kUpdateData;
        for (uint32_t d : data) set_w(at, d), at += 4;
        call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqQueueUpdate), u});
        return u;
    }
    std::vector<std::pair<int64_t, int64_t>> forwarded() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : fakes_.calls_to(kFakeParam)) out.emplace_back(c.a1, c.a2);
        return out;
    }
    std::vector<int64_t> pulled() const {
        std::vector<int64_t> out;
        for (const auto& c : fakes_.calls_to(kFakePull)) out.push_back(c.a2);
        return out;
    }
};

TEST_F(EnvMixerTest, Construction) {
    EXPECT_EQ(w(kEnv + kStagePull), kEnvMixerPull);
    EXPECT_EQ(w(kEnv + kStageType), 4u);
    EXPECT_EQ(w(kEnv + kEnvState), kState);
    EXPECT_EQ(w(kHeapRecord + 4), kHeapBase + 80u);  // one 80-byte state taken from the heap
    EXPECT_EQ(w(kEnv + kEnvResendVolumes), 1u);
    EXPECT_EQ(h(kEnv + kEnvLevel), 1);
    EXPECT_EQ(h(kEnv + kEnvRateIntLeft), 1);
    EXPECT_EQ(w(kEnv + kEnvUpdateHead), 0u);
}

TEST_F(EnvMixerTest, SubFramesAtUpdateTimesWithTheVolumeSet) {
    // A start with parameters at the pull's first sample, a volume change 40 samples on.
    const uint32_t pitch = std::bit_cast<uint32_t>(1.0f);
    const uint32_t u1 = update(0, 100, kUpdateStartParams, {pitch, 0x4000u << 16 | 32u << 8 | 10u, 0, kWaveRecord});
    const uint32_t u2 = update(1, 140, kUpdateVolume, {0x2000, 0});
    EXPECT_EQ(w(u1 + kUpdateNext), u2);
    const auto got = pull(env_mixer_pull, kEnv, 0, 64, 100);
    const uint32_t mix = phys(kState);
    EXPECT_EQ(got, (std::vector<uint32_t>{
                       0x08000000u, 0x04400050u, 0x08080580u, 0x06C00800u,  // 40 samples at 0
                       0x090617FFu, 0, 0x0904083Fu, 0, 0x090217FFu, 0x7FFFFFFFu, 0x0900083Fu, 0x7FFFFFFFu,
                       0x090875FFu, 0x0AFFu, 0x03090000u, mix,
                       0x08000050u, 0x04900030u, 0x080805D0u, 0x07100850u,  // 24 samples at 80
                       0x090617FFu, 0, 0x0904083Fu, 0, 0x090205FFu, 0, 0x0900020Fu, 0, 0x090875FFu, 0x0AFFu,
                       0x03090000u, mix}));
    EXPECT_EQ(forwarded(), (std::vector<std::pair<int64_t, int64_t>>{{5, R(kWaveRecord)}, {9, 0}, {7, R(pitch)}}));
    EXPECT_EQ(pulled(), (std::vector<int64_t>{40, 24}));
    EXPECT_EQ(h(kEnv + kEnvLevel), 2048);
    EXPECT_EQ(w(kEnv + kEnvRampPos), 0u);  // clamped to the ramp length
    EXPECT_EQ(w(kEnv + kEnvUpdateHead), 0u);
    EXPECT_EQ(w(kEnv + kEnvUpdateTail), 0u);
    EXPECT_EQ(fakes_.count(kParamFree), 2u);
    // A later pull sends the envelope on alone.
    EXPECT_EQ(pull(env_mixer_pull, kEnv, 0, 16, 164),
              (std::vector<uint32_t>{0x08000000u, 0x04400020u, 0x08080580u, 0x06C00800u, 0x03080000u, mix}));
}

// A thread abandoned inside the last sub-frame's source pull and re-entered along its call
// chain (the pull, its loop head and case entries, the sub-frame) ends as an uninterrupted
// pull does; so does the same chain as a state written before the closing sub-frame had
// its instruction's address recorded it.
TEST_F(EnvMixerTest, APullResumedInsideItsLastSubFrame) {
    const uint32_t pitch = std::bit_cast<uint32_t>(1.0f);
    update(0, 100, kUpdateStartParams, {pitch, 0x4000u << 16 | 32u << 8 | 10u, 0, kWaveRecord});
    update(1, 140, kUpdateVolume, {0x2000, 0});
    constexpr uint32_t kBytes = 8u << 20;
    std::vector<uint8_t> before(rdram_, rdram_ + kBytes);
    const auto want = pull(env_mixer_pull, kEnv, 0, 64, 100);
    std::vector<uint8_t> after(rdram_, rdram_ + kBytes);

    std::memcpy(rdram_, before.data(), kBytes);
    struct Abandoned {};
    struct Snapshot {
        DedaraContext ctx;
        dedara::ResumeRecord chain;
    } snap{};
    int calls = 0;
    fakes_.add(kFakePull, [&](uint8_t* rdram, DedaraContext* ctx) {
        if (++calls == 2) {
            std::memcpy(static_cast<void*>(&snap.ctx), ctx, sizeof(DedaraContext));
            snap.chain = dedara::game_thread_locals.resume;
            throw Abandoned{};
        }
        ctx->v0 = dedara::lw(rdram, ctx->sp + 0x10);
    });
    testkit::ContextBuilder b(rdram_);
    b.arg(0, kEnv).arg(1, 0).arg(2, 64).arg(3, 100).arg(4, kList);
    EXPECT_THROW(env_mixer_pull(rdram_, b), Abandoned);
    // The pull's call of its loop head, the start's and the volume update's hand-overs,
    // the closing sub-frame and its source pull.
    std::vector<uint32_t> sites;
    for (uint32_t i = 0; i < snap.chain.depth; ++i) sites.push_back(snap.chain.entries[i].call_site);
    EXPECT_EQ(sites, (std::vector<uint32_t>{0x800409DEu, 0x80040A4Eu, 0x80040A92u, 0x80040A56u, 0x80040BD2u,
                                            0x80040EC4u, 0x800406D0u}));
    const std::vector<uint8_t> abandoned(rdram_, rdram_ + kBytes);

    for (const uint32_t closing : {0x80040EC4u, 0x80040A7Eu}) {
        SCOPED_TRACE(closing);
        std::memcpy(rdram_, abandoned.data(), kBytes);
        dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
        std::memset(&r, 0, sizeof r);
        for (uint32_t i = 0; i < snap.chain.depth; ++i) r.entries[i] = snap.chain.entries[i];
        r.entries[5].call_site = closing;
        r.count = snap.chain.depth;
        DedaraContext ctx = snap.ctx;
        ctx.odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx) + 260);
        dedara::resume_in_progress.store(1);
        env_mixer_pull(rdram_, &ctx);
        dedara::resume_in_progress.store(0);
        EXPECT_EQ(r.count, 0u);
        EXPECT_EQ(static_cast<uint32_t>(ctx.sp), testkit::kDefaultStack);
        EXPECT_EQ(ctx.v0, R(kList + 4 * static_cast<uint32_t>(want.size())));
        EXPECT_EQ(words(kList, kList + 4 * static_cast<uint32_t>(want.size())), want);
        // Game RAM outside the abandoned host frames' reach is as the uninterrupted pull left it.
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + (testkit::kDefaultStack & 0x7FFFFFu) - 0x400, rdram_));
        EXPECT_TRUE(std::equal(after.begin() + (testkit::kDefaultStack & 0x7FFFFFu), after.end(),
                               rdram_ + (testkit::kDefaultStack & 0x7FFFFFu)));
    }
}

// The pull and each of its entries are registered with the size to the routine's end.
TEST_F(EnvMixerTest, EveryEntryOfThePullIsRegisteredToTheRoutinesEnd) {
    const std::vector<uint32_t> entries = {0x800409DC, 0x80040A4C, 0x80040A90, 0x80040BD0,
                                           0x80040D74, 0x80040DC8, 0x80040E08, 0x80040E28};
    std::size_t found = 0;
    for (const auto& f : dedara::registered_functions()) {
        if (f.vram < 0x800409DCu || f.vram >= 0x80040F24u) continue;
        ++found;
        EXPECT_NE(std::find(entries.begin(), entries.end(), f.vram), entries.end()) << std::hex << f.vram;
        EXPECT_EQ(f.rom_size, 0x80040F24u - f.vram) << std::hex << f.vram;
    }
    EXPECT_EQ(found, entries.size());
}

TEST_F(EnvMixerTest, StartStopAndFree) {
    update(0, 0, kUpdateStart, {kWaveRecord});
    set_h(kUpdates + kUpdateUnity, 1);
    update(1, 16, kUpdateStop);
    update(2, 32, kUpdateFree, {kVoice});
    set_w(kVoice + kPvoiceStealOffset, 77);
    const auto got = pull(env_mixer_pull, kEnv, 0, 48, 0);
    // Only the 16 samples up to the stop are mixed.
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], 0x08000000u);
    EXPECT_EQ(got[1], 0x04400020u);
    EXPECT_EQ(got[14], 0x03090000u);
    EXPECT_EQ(forwarded(),
              (std::vector<std::pair<int64_t, int64_t>>{{8, 0}, {5, R(kWaveRecord)}, {9, 0}, {4, 0}}));
    EXPECT_EQ(pulled(), std::vector<int64_t>{16});
    EXPECT_EQ(w(kEnv + kEnvPlaying), 0u);
    EXPECT_EQ(w(kVoice + kPvoiceStealOffset), 0u);
    const auto freed = fakes_.calls_to(kPvoiceFree);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].a0, R(kDriver));
    EXPECT_EQ(freed[0].a1, R(kVoice));
    EXPECT_EQ(fakes_.count(kParamFree), 3u);
}

TEST_F(EnvMixerTest, UpdatesAfterThePullStayQueued) {
    call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqStart), 0});
    const uint32_t u = update(0, 200, kUpdatePan, {5});
    EXPECT_EQ(pull(env_mixer_pull, kEnv, 0, 64, 100).size(), 16u);  // one sub-frame with the volume set
    EXPECT_EQ(w(kEnv + kEnvUpdateHead), u);
    EXPECT_EQ(fakes_.count(kParamFree), 0u);
    EXPECT_TRUE(pull(env_mixer_pull, kEnv, 0, 0, 164).empty());
}

TEST_F(EnvMixerTest, AnUpdateDueBeforeThePullActsAtOnce) {
    call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqStart), 0});
    set_w(kEnv + kEnvResendVolumes, 0);
    update(0, 90, kUpdatePan, {5});
    update(1, 110, kUpdatePan, {6});
    // The late one acts before the first sample; 10 samples up to the next, 6 after it.
    const auto got = pull(env_mixer_pull, kEnv, 0, 16, 100);
    ASSERT_EQ(got.size(), 2u * (8 + 8));  // each pan change sends the volume set
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 4),
              (std::vector<uint32_t>{0x08000000u, 0x04400014u, 0x08080580u, 0x06C00800u}));
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 16, got.begin() + 20),
              (std::vector<uint32_t>{0x08000014u, 0x0454000Cu, 0x08080594u, 0x06D40814u}));
    EXPECT_EQ(pulled(), (std::vector<int64_t>{10, 6}));
    EXPECT_EQ(h(kEnv + kEnvPanPos), 6);
}

// A volume, pan or send update while a ramp runs estimates each side's level from its own
// start level and rate (start x rate ^ (samples / 8), by whole groups of 8); a level that
// comes out 0 becomes 1. A complete ramp takes the targets. The stage record is modelled
// whole.
TEST_F(EnvMixerTest, AnUpdateDuringARampEstimatesEachSideWithItsOwnRate) {
    struct Row {
        uint32_t type;
        uint32_t data0, data1;  // the words at +0x0C and +0x10
        uint32_t ramp_pos, ramp_len;
        uint32_t left_int, left_frac, right_int, right_frac;
        uint32_t want_left, want_right;
    };
    // Start levels 100 (left) and 1000 (right).
    const Row rows[] = {
        {kUpdatePan, 5, 0, 16, 64, 2, 0, 0, 0x8000, 400, 250},          // x2 and x0.5, twice
        {kUpdatePan, 5, 0, 23, 64, 0, 0x8000, 2, 0, 25, 4000},          // 23 samples: two groups
        {kUpdateVolume, 0x4000, 32, 16, 64, 2, 0, 0, 0x8000, 400, 250},
        {kUpdateFxMix, 10, 0, 16, 64, 2, 0, 0, 0x8000, 400, 250},
        {kUpdatePan, 5, 0, 7, 64, 2, 0, 0, 0x8000, 100, 1000},          // under one group
        {kUpdatePan, 5, 0, 160, 200, 1, 0, 0, 0x8000, 100, 1},          // 1000 / 2^20 is 0
        // Complete (64 of 64): level 0x4000 with gains 32767 - 256 x 3 and 32767 - 256 x 124.
        {kUpdatePan, 5, 0, 64, 64, 2, 0, 0, 0x8000, (0x4000 * 31999) >> 15, (0x4000 * 1023) >> 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << " at " << row.ramp_pos);
        set_h(kEnv + kEnvPanPos, 3);
        set_h(kEnv + kEnvLevel, 0x4000);
        set_h(kEnv + kEnvCurLeft, 100);
        set_h(kEnv + kEnvCurRight, 1000);
        set_h(kEnv + kEnvDryGain, 0x111);
        set_h(kEnv + kEnvWetGain, 0x222);
        set_h(kEnv + kEnvRateIntLeft, row.left_int);
        set_h(kEnv + kEnvRateFracLeft, row.left_frac);
        set_h(kEnv + kEnvRateIntRight, row.right_int);
        set_h(kEnv + kEnvRateFracRight, row.right_frac);
        set_h(kEnv + kEnvTargetLeft, 0x333);
        set_h(kEnv + kEnvTargetRight, 0x444);
        set_w(kEnv + kEnvRampPos, row.ramp_pos);
        set_w(kEnv + kEnvRampLen, row.ramp_len);
        set_w(kEnv + kEnvResendVolumes, 0);
        update(0, 100, row.type, {row.data0, row.data1});
        testkit::RamModel want = testkit::ram_model(rdram_, kEnv, 0x4C);
        want.set16(kEnv + kEnvCurLeft, row.want_left);
        want.set16(kEnv + kEnvCurRight, row.want_right);
        if (row.ramp_pos >= row.ramp_len) {
            want.set16(kEnv + kEnvTargetLeft, row.want_left);
            want.set16(kEnv + kEnvTargetRight, row.want_right);
        }
        want.set32(kEnv + kEnvResendVolumes, 1);
        want.set32(kEnv + kEnvUpdateHead, 0);
        want.set32(kEnv + kEnvUpdateTail, 0);
        if (row.type == kUpdatePan) want.set16(kEnv + kEnvPanPos, 5);
        if (row.type == kUpdateVolume) {
            want.set16(kEnv + kEnvLevel, 0x2000);  // 0x4000 squared, shifted by 15
            want.set32(kEnv + kEnvRampPos, 0);
            want.set32(kEnv + kEnvRampLen, 32);
        }
        if (row.type == kUpdateFxMix) {
            want.set16(kEnv + kEnvDryGain, 32767 - 256 * 10);
            want.set16(kEnv + kEnvWetGain, 32767 - 256 * 117);
        }
        EXPECT_TRUE(pull(env_mixer_pull, kEnv, 0, 0, 100).empty());
        EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    }
}

TEST_F(EnvMixerTest, AQueueWithoutEndStopsTheProgram) {
    const uint32_t u = update(0, 0, kUpdatePan, {5});
    set_w(u + kUpdateNext, u);
    EXPECT_DEATH(pull(env_mixer_pull, kEnv, 0, 16, 0), "update queue that does not end");
}

// The ramp multiplier from a mantissa table of log2(j/16) and C1 = ln 2, C2 = 65536: the
// multiplier per 8 samples is (target / start) ^ (8 / length).
TEST_F(EnvMixerTest, RampHelpers) {
    for (uint32_t j = 8; j < 16; ++j) set_d(kRampMantissaTable + 8 * (j - 8), std::log2(j / 16.0));
    set_d(kRampFactorScale, std::log(2.0));
    set_d(kRampFractionScale, 65536.0);
    constexpr uint32_t kFraction = 0x80400F80u;
    auto rate = [&](int32_t length, double target, double start) {
        testkit::ContextBuilder b(rdram_);
        b.arg(0, static_cast<uint32_t>(length));
        b->fpr[14].d = target;
        b->fpr[16].d = start;
        b->s1 = R(kFraction);
        b->s3 = 33, b->s4 = 44, b->s5 = 55, b->s6 = 66, b->s7 = 77, b->fp = 88;
        env_ramp_rate(rdram_, b);
        EXPECT_EQ(b->s1, R(kFraction));
        EXPECT_EQ(b->s3 + b->s4 + b->s5 + b->s6 + b->s7 + b->fp, 363);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
        return static_cast<int64_t>(b->v0) * 65536 + dedara::lhu(rdram_, R(kFraction));
    };
    EXPECT_EQ(rate(0, 5.0, 3.0), 0x7FFF * 65536 + 0xFFFF);
    EXPECT_EQ(rate(0, 5.0, 5.0), 0x7FFF * 65536 + 0xFFFF);
    EXPECT_EQ(rate(0, 3.0, 5.0), 0);
    EXPECT_NEAR(static_cast<double>(rate(16, 4096, 1024)), 2.0 * 65536, 4);
    EXPECT_NEAR(static_cast<double>(rate(8, 4096, 1024)), 4.0 * 65536, 8);
    EXPECT_NEAR(static_cast<double>(rate(64, 1024, 4096)), std::pow(0.25, 0.125) * 65536, 4);
    EXPECT_NEAR(static_cast<double>(rate(16, 0.0, -5.0)), 65536, 4);  // both raised to 1
    rate(-8, 4096, 1024);                                              // ends: at most 32 rounds

    auto level = [&](float start, int32_t samples, int32_t integer, uint32_t fraction) {
        testkit::ContextBuilder b(rdram_);
        b->fpr[12].f = start;
        b.arg(0, static_cast<uint32_t>(samples)).arg(1, static_cast<uint32_t>(integer)).arg(2, fraction);
        env_ramp_level(rdram_, b);
        return b->fpr[0].f;
    };
    EXPECT_EQ(level(1000.0f, 24, 2, 0), 8000.0f);
    EXPECT_EQ(level(1000.0f, 7, 2, 0), 1000.0f);
    EXPECT_EQ(level(1000.0f, 16, 0, 0x8000), 250.0f);
    EXPECT_EQ(level(1000.0f, 8, -1, 0), -1000.0f);

    auto split = [&](double x) {
        testkit::ContextBuilder b(rdram_);
        b->fpr[12].d = x;
        b.arg(2, kFraction);
        env_split_exponent(rdram_, b);
        return std::pair<double, int32_t>{b->fpr[0].d, sw32(kFraction)};
    };
    EXPECT_EQ(split(6.0), (std::pair<double, int32_t>{0.75, 3}));
    EXPECT_EQ(split(-0.3), (std::pair<double, int32_t>{-0.6, -1}));
    EXPECT_EQ(split(0.0), (std::pair<double, int32_t>{0.0, 0}));
    EXPECT_TRUE(std::isinf(split(INFINITY).first));  // ends

    auto scale = [&](double x, uint32_t power) {
        testkit::ContextBuilder b(rdram_);
        b->fpr[12].d = x;
        b.arg(2, power);
        env_pow2_scale(rdram_, b);
        return b->fpr[0].d;
    };
    EXPECT_EQ(scale(3.0, 4), 48.0);
    EXPECT_EQ(scale(3.0, 0), 3.0);
    EXPECT_EQ(scale(3.0, 33), 6.0);
}

// The sub-frame takes s0, s3, s5, s6, a3 and t0, keeps s2, s3, s5, s6, s8, f20 and f22.
TEST_F(EnvMixerTest, SubFrameRegisterContract) {
    call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqStart), 0});
    set_w(kEnv + kEnvResendVolumes, 0);
    constexpr uint32_t kIn = 0x80400F80u, kOutOffset = 0x80400F84u;
    set_h(kIn, 0x20);
    set_h(kOutOffset, 0x10);
    testkit::ContextBuilder b(rdram_);
    b->s0 = R(kOutOffset), b->s2 = 22, b->s3 = R(kEnv), b->s5 = 8, b->s6 = R(kIn), b->fp = 88;
    b->a3 = 500, b->t0 = R(kList);
    b->fpr[20].d = 2.0, b->fpr[22].d = 3.0;
    env_mixer_subframe(rdram_, b);
    EXPECT_EQ(b->v0, R(kList + 24));
    EXPECT_EQ(b->s2, 22);
    EXPECT_EQ(b->s3, R(kEnv));
    EXPECT_EQ(b->s5, 8);
    EXPECT_EQ(b->s6, R(kIn));
    EXPECT_EQ(b->fp, 88);
    EXPECT_EQ(b->fpr[20].d, 2.0);
    EXPECT_EQ(b->fpr[22].d, 3.0);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack);
    EXPECT_EQ(words(kList, kList + 24), (std::vector<uint32_t>{0x08000020u, 0x04500010u, 0x08080590u, 0x06D00810u,
                                                                0x03080000u, phys(kState)}));
    EXPECT_EQ(h(kIn), 0x30);
    EXPECT_EQ(w(kEnv + kEnvRampPos), 8u);
    const auto pulls = fakes_.calls_to(kFakePull);
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0].a1, R(kIn));
    EXPECT_EQ(pulls[0].a3, 500);
    // A stopped voice writes nothing and returns t0.
    call(env_mixer_param, {kEnv, static_cast<uint32_t>(kStageReqReset), 0});
    b->t0 = R(kList + 0x100);
    env_mixer_subframe(rdram_, b);
    EXPECT_EQ(b->v0, R(kList + 0x100));
}

}  // namespace
}  // namespace stagetest
