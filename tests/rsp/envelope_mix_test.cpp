// Envelope mixer against a model of its ramps and mixes, with hand-worked ramp steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "microcode_fixture.h"

namespace rsptest {
namespace {

using namespace bmk::rsp;

constexpr uint32_t kIn = 0x600, kDryLeft = 0x700, kDryRight = 0x780, kWetLeft = 0x800, kWetRight = 0x880;
constexpr uint32_t kState = 0xB000;

int32_t high_word(int64_t a) { return clamp16(floor_div(a, 65536)); }
uint32_t low_word(int64_t a) {
    if (a < -(int64_t{1} << 31)) return 0;
    if (a >= (int64_t{1} << 31)) return 0xFFFF;
    return static_cast<uint32_t>(((a % 65536) + 65536) % 65536);
}
int32_t fm(int64_t a, int64_t b) { return clamp16(floor_div(2 * a * b + 32768, 65536)); }
int32_t mixed(int64_t o, int64_t g, int64_t x) { return clamp16(floor_div(2 * o * 0x7FFF + 32768 + 2 * g * x, 65536)); }

struct Side {
    std::array<int32_t, 8> vol{};
    std::array<uint32_t, 8> frac{};
    int32_t target = 0;
    int32_t rate = 0;

    int32_t clamp(int32_t v) const {
        if (floor_div(rate, 65536) > 0) return (v & 0xFFFF) >= (target & 0xFFFF) ? target : v;
        return v < target ? target : v;
    }
    void set(int i, int64_t w) {
        vol[i] = clamp(high_word(w));
        frac[i] = low_word(w);
    }
    void start(int32_t v0, const std::array<int32_t, 8>& m, const std::array<int32_t, 8>& c) {
        const int64_t p = int64_t{v0} * rate;
        const int64_t d = int64_t{clamp16(high_word(p) - v0)} * 65536 + low_word(p);
        for (int i = 0; i < 8; ++i) set(i, floor_div(d * c[i], 65536) + int64_t{m[i]} * v0 * 65536);
    }
    void step() {
        for (int i = 0; i < 8; ++i) set(i, floor_div((int64_t{vol[i]} * 65536 + frac[i]) * rate, 65536));
    }
};

const std::array<int32_t, 8> kStartMultipliers = {1, 1, 1, 1, 1, 1, 1, 1};  // the predictable K50 row
const std::array<int32_t, 8> kStepWeights = {0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFFF};

class EnvelopeMixTest : public MicrocodeTest {
protected:
    void SetUp() override {
        MicrocodeTest::SetUp();
        for (int i = 0; i < 64; ++i) {
            set_dh(kIn + 2 * i, static_cast<uint32_t>((i * 2749) % 30001 - 15000));
            for (uint32_t b : {kDryLeft, kDryRight, kWetLeft, kWetRight})
                set_dh(b + 2 * i, static_cast<uint32_t>(b / 8 + i * 5 - 150));
        }
    }
    // Volumes, ramps and gains as set-volume commands; the buffers as set-buffer commands.
    static void volumes(AudioCommandList& l, int32_t vl, int32_t vr, int32_t tl, uint32_t rl, int32_t tr, uint32_t rr,
                        int32_t dry, int32_t wet) {
        l.op(AudioOp::set_volume, 0x06, static_cast<uint32_t>(vl), 0);
        l.op(AudioOp::set_volume, 0x04, static_cast<uint32_t>(vr), 0);
        l.op(AudioOp::set_volume, 0x02, static_cast<uint32_t>(tl), rl);
        l.op(AudioOp::set_volume, 0x00, static_cast<uint32_t>(tr), rr);
        l.op(AudioOp::set_volume, 0x08, static_cast<uint32_t>(dry), static_cast<uint32_t>(wet));
    }
    static void buffers(AudioCommandList& l, uint32_t count) {
        set_buffer(l, kIn, kDryLeft, count);
        set_aux(l, kDryRight, kWetLeft, kWetRight);
    }
    // Block b of each buffer after `blocks` model blocks of both sides.
    struct Buffers {
        std::vector<int32_t> dl, dr, wl, wr;
    };
    Buffers snapshot(uint32_t n) {
        return {samples(kDryLeft, n), samples(kDryRight, n), samples(kWetLeft, n), samples(kWetRight, n)};
    }
    static void model_block(Buffers& b, const std::vector<int32_t>& x, uint32_t block, const Side& l, const Side& r,
                            int32_t dry, int32_t wet, bool aux) {
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t k = 8 * block + i;
            const uint32_t wk = aux ? k : i;
            b.dl[k] = mixed(b.dl[k], fm(l.vol[i], dry), x[k]);
            b.wl[wk] = mixed(b.wl[wk], fm(l.vol[i], wet), x[k]);
            b.dr[k] = mixed(b.dr[k], fm(r.vol[i], dry), x[k]);
            b.wr[wk] = mixed(b.wr[wk], fm(r.vol[i], wet), x[k]);
        }
    }
    std::vector<int32_t> state_lanes(uint32_t offset) const { return rsamples(kState + offset, 8); }
    static std::vector<int32_t> as_s16(const std::array<int32_t, 8>& v) { return {v.begin(), v.end()}; }
    static std::vector<int32_t> as_s16(const std::array<uint32_t, 8>& v) {
        std::vector<int32_t> s;
        for (uint32_t f : v) s.push_back(static_cast<int16_t>(f));
        return s;
    }
};

TEST_F(EnvelopeMixTest, AnEnvelopeStartsRampsAndContinuesFromItsState) {
    const std::vector<int32_t> x = samples(kIn, 64);
    Buffers b = snapshot(64);
    Side l, r;
    l.target = 30000;
    l.rate = 0x00012000;  // 1.125: up
    r.target = 200;
    r.rate = 0x0000C000;  // 0.75: down
    const int32_t dry = 0x5000, wet = -0x2000;

    AudioCommandList first;
    volumes(first, 4000, 9000, l.target, static_cast<uint32_t>(l.rate), r.target, static_cast<uint32_t>(r.rate), dry,
            wet);
    buffers(first, 48);
    first.op(AudioOp::envelope_mix, envelope_mix_flag_init | envelope_mix_flag_aux, 0, kState);
    // Later volume commands do not touch a running envelope.
    volumes(first, 1, 1, 1, 0x00010000, 1, 0x00010000, 1, 1);
    ASSERT_EQ(run(first), 1);

    l.start(4000, kStartMultipliers, kStepWeights);
    r.start(9000, kStartMultipliers, kStepWeights);
    model_block(b, x, 0, l, r, dry, wet, true);
    for (uint32_t block = 1; block < 3; ++block) {
        l.step();
        r.step();
        model_block(b, x, block, l, r, dry, wet, true);
    }
    EXPECT_EQ(samples(kDryLeft, 64), b.dl);
    EXPECT_EQ(samples(kDryRight, 64), b.dr);
    EXPECT_EQ(samples(kWetLeft, 64), b.wl);
    EXPECT_EQ(samples(kWetRight, 64), b.wr);
    EXPECT_EQ(state_lanes(0x00), as_s16(l.vol));
    EXPECT_EQ(state_lanes(0x10), as_s16(l.frac));
    EXPECT_EQ(state_lanes(0x20), as_s16(r.vol));
    EXPECT_EQ(state_lanes(0x30), as_s16(r.frac));
    EXPECT_EQ(state_lanes(0x40),
              (std::vector<int32_t>{30000, 1, 0x2000, 200, 0, static_cast<int16_t>(0xC000), dry, wet}));

    // A second command reads the state: its first block is already stepped once.
    AudioCommandList second;
    set_buffer(second, kIn + 96, kDryLeft + 96, 32);
    set_aux(second, kDryRight + 96, kWetLeft + 96, kWetRight + 96);
    second.op(AudioOp::envelope_mix, envelope_mix_flag_aux, 0, kState);
    ASSERT_EQ(run(second), 1);
    for (uint32_t block = 6; block < 8; ++block) {
        l.step();
        r.step();
        model_block(b, x, block, l, r, dry, wet, true);
    }
    EXPECT_EQ(samples(kDryLeft, 64), b.dl);
    EXPECT_EQ(samples(kWetRight, 64), b.wr);
    EXPECT_EQ(state_lanes(0x00), as_s16(l.vol));
    EXPECT_EQ(state_lanes(0x30), as_s16(r.frac));
    // The left ramp went up and the right one down, lanes apart.
    EXPECT_GT(l.vol[0], 4000);
    EXPECT_LT(r.vol[7], 9000);
}

// The parameter block an initialising command stages into the state is the eight halfwords
// of the set-volume commands as they are: two blocks of halfwords that are each other's
// complements (each bit of each field set in one, clear in the other), whose two rates also
// differ in every bit of their fractions, so that no halfword passes for another. The whole
// 80-byte record is written (the ramps stepped by the model) and nothing beside it.
TEST_F(EnvelopeMixTest, AnInitialisedStateStagesEveryBitOfTheParameters) {
    const std::array<uint16_t, 8> first = {0x3C5A, 0x0001, 0xA5C3, 0x96C3, 0x0000, 0x5A3C, 0x6996, 0x1E87};
    for (const bool complement : {false, true}) {
        SCOPED_TRACE(complement);
        SetUp();
        std::array<uint16_t, 8> h = first;
        for (uint16_t& v : h) v = complement ? static_cast<uint16_t>(~v) : v;
        Side l, r;
        l.target = static_cast<int16_t>(h[0]);
        l.rate = static_cast<int32_t>((uint32_t{h[1]} << 16) | h[2]);
        r.target = static_cast<int16_t>(h[3]);
        r.rate = static_cast<int32_t>((uint32_t{h[4]} << 16) | h[5]);
        const int32_t dry = static_cast<int16_t>(h[6]), wet = static_cast<int16_t>(h[7]);
        // Halfwords around the record, which the command must leave alone.
        const std::vector<int32_t> around = {0x1111, -0x2222, 0x3333, -0x4444, 0x5555, -0x6666, 0x7777, -0x0888};
        set_rsamples(kState - 16, around);
        set_rsamples(kState + kEnvelopeStateSize, around);

        const std::vector<int32_t> x = samples(kIn, 16);
        Buffers b = snapshot(16);
        AudioCommandList list;
        volumes(list, 4000, 9000, l.target, static_cast<uint32_t>(l.rate), r.target, static_cast<uint32_t>(r.rate), dry,
                wet);
        buffers(list, 16);
        list.op(AudioOp::envelope_mix, envelope_mix_flag_init | envelope_mix_flag_aux, 0, kState);
        ASSERT_EQ(run(list), 1);

        l.start(4000, kStartMultipliers, kStepWeights);
        r.start(9000, kStartMultipliers, kStepWeights);
        model_block(b, x, 0, l, r, dry, wet, true);
        l.step();
        r.step();
        model_block(b, x, 1, l, r, dry, wet, true);
        EXPECT_EQ(samples(kDryLeft, 16), b.dl);
        EXPECT_EQ(samples(kDryRight, 16), b.dr);
        EXPECT_EQ(samples(kWetLeft, 16), b.wl);
        EXPECT_EQ(samples(kWetRight, 16), b.wr);

        std::vector<int32_t> record;
        for (const std::vector<int32_t>& part :
             {as_s16(l.vol), as_s16(l.frac), as_s16(r.vol), as_s16(r.frac), std::vector<int32_t>(h.begin(), h.end())}) {
            for (const int32_t v : part) record.push_back(static_cast<int16_t>(v));
        }
        EXPECT_EQ(rsamples(kState, 40), record);
        EXPECT_EQ(samples(kEnvelopeLeftVolume, 40), record);
        EXPECT_EQ(rsamples(kState - 16, 8), around);
        EXPECT_EQ(rsamples(kState + kEnvelopeStateSize, 8), around);
    }
}

TEST_F(EnvelopeMixTest, BlockCounts) {
    struct Case {
        bool init;
        uint32_t count, blocks;
    };
    const Case cases[] = {{false, 0, 1},     {true, 16, 2},  {true, 0, 2},   {false, 0x8000, 1},
                          {true, 0x8000, 2}, {false, 20, 2}, {false, 33, 3}, {true, 40, 3},
                          // After the start block 16 bytes are one block, 17 two.
                          {true, 32, 2},     {true, 33, 3}};
    for (const Case& c : cases) {
        SetUp();
        const std::vector<int32_t> before = samples(kDryLeft, 64);
        set_rsamples(kState, std::vector<int32_t>(8, 20000));
        set_rsamples(kState + 0x20, std::vector<int32_t>(8, 20000));
        set_rh(kState + 0x40, 30000);  // rates 1.0 below their targets
        set_rh(kState + 0x42, 1);
        set_rh(kState + 0x46, 30000);
        set_rh(kState + 0x48, 1);
        set_rh(kState + 0x4C, 0x4000);
        AudioCommandList l;
        volumes(l, 20000, 20000, 30000, 0x00010000, 30000, 0x00010000, 0x4000, 0);
        buffers(l, c.count);
        l.op(AudioOp::envelope_mix, (c.init ? envelope_mix_flag_init : 0) | envelope_mix_flag_aux, 0, kState);
        ASSERT_EQ(run(l), 1);
        const std::vector<int32_t> after = samples(kDryLeft, 64);
        for (uint32_t k = 0; k < 64; ++k) {
            EXPECT_EQ(after[k] != before[k], k < 8 * c.blocks) << c.init << " count " << c.count << " sample " << k;
        }
    }
}

TEST_F(EnvelopeMixTest, RampsHoldTheirTargets) {
    struct Case {
        const char* name;
        uint32_t rate;
        int32_t target;
        std::array<int32_t, 8> start, after;  // lanes before and after one block
    };
    const Case cases[] = {
        {"1.0 keeps lanes, clamped from above",
         0x00010000,
         1500,
         {1000, 2000, 1499, 1500, 0, 32767, 7, 1501},
         {1000, 1500, 1499, 1500, 0, 1500, 7, 1500}},
        {"0.5 decays, held at the target from below",
         0x00008000,
         100,
         {1000, 250, 201, 199, 100, 50, -10, 300},
         {500, 125, 100, 100, 100, 100, 100, 150}},
        {"rate 0 gives max(0, target)", 0, -5, {1000, -1000, 7, 0, 1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"rate 0, positive target", 0, 7, {1000, -1000, 7, 0, 1, 2, 3, 4}, {7, 7, 7, 7, 7, 7, 7, 7}},
        {"above 1.0 a negative lane is above any target",
         0x00018000,
         3000,
         {-100, 1000, 2000, 1999, 2001, 3000, 0, -32768},
         {3000, 1500, 3000, 2998, 3000, 3000, 0, 3000}},
    };
    for (const Case& c : cases) {
        SetUp();
        set_rsamples(kState, std::vector<int32_t>(c.start.begin(), c.start.end()));
        set_rsamples(kState + 0x20, std::vector<int32_t>(c.start.begin(), c.start.end()));
        set_rh(kState + 0x40, static_cast<uint32_t>(c.target));
        set_rh(kState + 0x42, c.rate >> 16);
        set_rh(kState + 0x44, c.rate);
        set_rh(kState + 0x46, static_cast<uint32_t>(c.target));
        set_rh(kState + 0x48, c.rate >> 16);
        set_rh(kState + 0x4A, c.rate);
        AudioCommandList l;
        buffers(l, 0);
        l.op(AudioOp::envelope_mix, envelope_mix_flag_aux, 0, kState);
        ASSERT_EQ(run(l), 1);
        EXPECT_EQ(state_lanes(0x00), std::vector<int32_t>(c.after.begin(), c.after.end())) << c.name;
        EXPECT_EQ(state_lanes(0x20), std::vector<int32_t>(c.after.begin(), c.after.end())) << c.name;
    }
}

TEST_F(EnvelopeMixTest, LoopStepsBeyond32BitsSaturateTheVolumeAndTheFraction) {
    // One loop block from a stored state: (volume x 65536 + fraction) x rate / 65536 with
    // volumes and rates whose products leave 32 bits, both ways, and fractions at their ends.
    const std::array<int32_t, 8> volumes = {32767, 16384, 16383, -16384, -16385, -32768, 100, 0};
    const std::array<uint32_t, 8> fractions = {0xFFFF, 0, 0xFFFF, 0, 0x8000, 0, 1, 0x1234};
    struct Case {
        uint32_t rate;
        int32_t target;
    };
    for (const Case c : {Case{0x00020000, 0x7FFF}, Case{0x00020000, -32768}, Case{0xFFFE8000, -32768},
                         Case{0x7FFF0000, 100}, Case{0x80000000, -32768}, Case{0x0001FFFF, 0}}) {
        SetUp();
        Side model;
        model.vol = volumes;
        model.frac = fractions;
        model.target = c.target;
        model.rate = static_cast<int32_t>(c.rate);
        model.step();
        std::vector<int32_t> frac(fractions.begin(), fractions.end());
        for (uint32_t side : {0u, 0x20u}) {
            set_rsamples(kState + side, std::vector<int32_t>(volumes.begin(), volumes.end()));
            set_rsamples(kState + side + 0x10, frac);
        }
        for (uint32_t at : {0x40u, 0x46u}) {
            set_rh(kState + at, static_cast<uint32_t>(c.target));
            set_rh(kState + at + 2, c.rate >> 16);
            set_rh(kState + at + 4, c.rate);
        }
        AudioCommandList l;
        buffers(l, 0);
        l.op(AudioOp::envelope_mix, envelope_mix_flag_aux, 0, kState);
        ASSERT_EQ(run(l), 1);
        for (uint32_t side : {0u, 0x20u}) {
            EXPECT_EQ(state_lanes(side), as_s16(model.vol)) << std::hex << c.rate;
            EXPECT_EQ(state_lanes(side + 0x10), as_s16(model.frac)) << std::hex << c.rate;
        }
    }
    // A worked lane: 32767.99998 x 2.0 leaves 32 bits, so the fraction saturates to 65535
    // and the volume to 32767.
    Side one;
    one.vol[0] = 32767;
    one.frac[0] = 0xFFFF;
    one.target = 0x7FFF;
    one.rate = 0x00020000;
    one.step();
    EXPECT_EQ(one.frac[0], 0xFFFFu);
    EXPECT_EQ(one.vol[0], 0x7FFF);
}

// Buffers that start between 16-byte lines, each at its own offset: every block's loads and
// stores reach only to the end of the line they start in (lanes past it load as 0 and are
// not stored), as the vector loads and stores do. A start block and two steps against a
// model of the halfwords.
TEST_F(EnvelopeMixTest, BuffersBetweenLinesReachOnlyToTheEndOfTheirLine) {
    const uint32_t in = kIn + 6, dl = kDryLeft + 2, dr = kDryRight + 10, wl = kWetLeft + 4, wr = kWetRight + 14;
    std::map<uint32_t, int32_t> mem;  // halfwords by address
    for (uint32_t base : {kIn, kDryLeft, kDryRight, kWetLeft, kWetRight}) {
        const std::vector<int32_t> s = samples(base, 64);
        for (uint32_t i = 0; i < 64; ++i) mem[base + 2 * i] = s[i];
    }
    const auto within = [](uint32_t a, uint32_t i) { return 2 * i < 16 - (a & 15u); };
    Side l, r;
    l.target = 30000;
    l.rate = 0x00012000;
    r.target = 200;
    r.rate = 0x0000C000;
    const int32_t dry = 0x5000, wet = -0x2000;
    AudioCommandList list;
    volumes(list, 4000, 9000, l.target, static_cast<uint32_t>(l.rate), r.target, static_cast<uint32_t>(r.rate), dry,
            wet);
    set_buffer(list, in, dl, 48);
    set_aux(list, dr, wl, wr);
    list.op(AudioOp::envelope_mix, envelope_mix_flag_init | envelope_mix_flag_aux, 0, kState);
    ASSERT_EQ(run(list), 1);
    l.start(4000, kStartMultipliers, kStepWeights);
    r.start(9000, kStartMultipliers, kStepWeights);
    for (uint32_t block = 0; block < 3; ++block) {
        if (block > 0) {
            l.step();
            r.step();
        }
        const uint32_t o = 16 * block;
        for (uint32_t i = 0; i < 8; ++i) {
            const int32_t x = within(in + o, i) ? mem[in + o + 2 * i] : 0;
            const struct {
                uint32_t at;
                const Side& side;
                int32_t gain;
            } outs[] = {{dl + o, l, dry}, {wl + o, l, wet}, {dr + o, r, dry}, {wr + o, r, wet}};
            for (const auto& out : outs) {
                if (!within(out.at, i)) continue;
                int32_t& v = mem[out.at + 2 * i];
                v = mixed(v, fm(out.side.vol[i], out.gain), x);
            }
        }
    }
    for (uint32_t base : {kDryLeft, kDryRight, kWetLeft, kWetRight}) {
        const std::vector<int32_t> got = samples(base, 40);
        for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(got[i], mem[base + 2 * i]) << std::hex << base + 2 * i;
    }
    EXPECT_EQ(state_lanes(0x00), as_s16(l.vol));
    EXPECT_EQ(state_lanes(0x30), as_s16(r.frac));
}

TEST_F(EnvelopeMixTest, AStartAtRateOneIsTheScaledVolumeClampedToTheTarget) {
    // 36000 and 48000 saturate; -12000 counts as above a target of 30000 (compared
    // unsigned), and a target of -100 (0xFF9C) is above every lane; beyond 16 bits the
    // fraction saturates too.
    const struct {
        int32_t target;
        std::vector<int32_t> volumes;
    } rows[] = {
        {30000, {12000, 24000, 30000, 30000, 30000, 0, 12000, 12000}},
        {-100, {12000, 24000, 32767, -12000, 32767, 0, 12000, 12000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        SetUp();
        set_samples(kEnvelopeStartMultipliers, {1, 2, 3, -1, 4, 0, 1, 1});
        AudioCommandList l;
        volumes(l, 12000, 12000, row.target, 0x00010000, row.target, 0x00010000, 0x7FFF, 0);
        buffers(l, 32);
        l.op(AudioOp::envelope_mix, envelope_mix_flag_init | envelope_mix_flag_aux, 0, kState);
        const std::vector<int32_t> x = samples(kIn, 16);
        Buffers b = snapshot(16);
        ASSERT_EQ(run(l), 1);
        const std::vector<int32_t> fractions = {0, 0, -1, 0, -1, 0, 0, 0};
        EXPECT_EQ(state_lanes(0x00), row.volumes);
        EXPECT_EQ(state_lanes(0x10), fractions);
        EXPECT_EQ(state_lanes(0x20), row.volumes);
        // The first block is mixed at the clamped start volumes already, the second (a step
        // at 1.0) at the same.
        Side side;
        std::copy(row.volumes.begin(), row.volumes.end(), side.vol.begin());
        model_block(b, x, 0, side, side, 0x7FFF, 0, true);
        model_block(b, x, 1, side, side, 0x7FFF, 0, true);
        EXPECT_EQ(samples(kDryLeft, 16), b.dl);
        EXPECT_EQ(samples(kDryRight, 16), b.dr);
    }
}

TEST_F(EnvelopeMixTest, WithoutAuxTheWetSendsShareTheScratchBlock) {
    const std::vector<int32_t> x = samples(kIn, 16);
    const std::vector<int32_t> wet_left = samples(kWetLeft, 16), wet_right = samples(kWetRight, 16);
    fill_dmem(kEnvelopeWetScratch, 16, 0);
    // Lanes of -32768 with gains of -32768: frac_mul gives 32767.
    set_rsamples(kState, std::vector<int32_t>(8, -32768));
    set_rsamples(kState + 0x20, std::vector<int32_t>(8, -32768));
    set_rh(kState + 0x40, 0x8000);
    set_rh(kState + 0x42, 1);
    set_rh(kState + 0x46, 0x8000);
    set_rh(kState + 0x48, 1);
    set_rh(kState + 0x4C, 0x8000);
    set_rh(kState + 0x4E, 0x4000);
    AudioCommandList l;
    buffers(l, 32);
    l.op(AudioOp::envelope_mix, 0, 0, kState);
    ASSERT_EQ(run(l), 1);
    EXPECT_EQ(samples(kWetLeft, 16), wet_left);
    EXPECT_EQ(samples(kWetRight, 16), wet_right);
    // Both wet sends read the scratch block before either is stored; the wet right result
    // is stored last.
    std::vector<int32_t> scratch(8, 0);
    for (uint32_t block = 0; block < 2; ++block) {
        for (uint32_t i = 0; i < 8; ++i) scratch[i] = mixed(scratch[i], fm(-32768, 0x4000), x[8 * block + i]);
    }
    EXPECT_EQ(samples(kEnvelopeWetScratch, 8), scratch);
    EXPECT_EQ(fm(-32768, -32768), 32767);
    const std::vector<int32_t> dry = samples(kDryLeft, 1);
    EXPECT_EQ(dry[0], mixed(static_cast<int32_t>(kDryLeft / 8 - 150), 32767, x[0]));
}


// A buffer over the lines where the left side's volumes and fractions are staged (0xF90 and
// 0xFA0) sees each block's staging: every loop block stores the stepped left lanes there
// before any buffer of the block is read, so the buffer reads them and its result lies there
// until the next block stages again. Each of the five buffers takes that place alone.
TEST_F(EnvelopeMixTest, ABufferOverTheStagedLinesSeesEachBlocksStaging) {
    constexpr uint32_t kOver = 0xF80;  // blocks at 0xF80 (the first block), 0xF90 and 0xFA0
    const int32_t dry = 0x5000, wet = -0x3000;
    for (int which = 0; which < 5; ++which) {
        SCOPED_TRACE(which);
        uint32_t at[5] = {kIn, kDryLeft, kDryRight, kWetLeft, kWetRight};
        at[which] = kOver;
        for (uint32_t i = 0; i < 24; ++i) set_dh(kOver + 2 * i, static_cast<uint32_t>(int32_t(i) * 1237 - 9000));
        std::vector<int32_t> dm = samples(0, 2048);  // the model's DMEM, a halfword a slot
        auto lanes = [&dm](uint32_t d) { return std::vector<int32_t>(dm.begin() + d / 2, dm.begin() + d / 2 + 8); };
        auto put = [&dm](uint32_t d, const std::vector<int32_t>& v) {
            for (uint32_t i = 0; i < 8; ++i) dm[d / 2 + i] = static_cast<int16_t>(v[i]);
        };
        auto mix = [](std::vector<int32_t> old, const Side& s, int32_t gain, const std::vector<int32_t>& x) {
            for (uint32_t i = 0; i < 8; ++i) old[i] = mixed(old[i], fm(s.vol[i], gain), x[i]);
            return old;
        };

        Side l, r;
        l.target = 30000;
        l.rate = 0x00012000;
        r.target = 200;
        r.rate = 0x0000C080;  // bit 7 of the low half set: staged as it is
        AudioCommandList list;
        volumes(list, 4000, 9000, l.target, static_cast<uint32_t>(l.rate), r.target, static_cast<uint32_t>(r.rate), dry,
                wet);
        set_buffer(list, at[0], at[1], 48);
        set_aux(list, at[2], at[3], at[4]);
        list.op(AudioOp::envelope_mix, envelope_mix_flag_init | envelope_mix_flag_aux, 0, kState);
        ASSERT_EQ(run(list), 1);

        // The first block: the left side is read and stored before the right side is read.
        l.start(4000, kStartMultipliers, kStepWeights);
        r.start(9000, kStartMultipliers, kStepWeights);
        std::vector<int32_t> x = lanes(at[0]);
        const std::vector<int32_t> dl0 = mix(lanes(at[1]), l, dry, x), wl0 = mix(lanes(at[3]), l, wet, x);
        put(at[1], dl0);
        put(at[3], wl0);
        const std::vector<int32_t> dr0 = mix(lanes(at[2]), r, dry, x), wr0 = mix(lanes(at[4]), r, wet, x);
        put(at[2], dr0);
        put(at[4], wr0);
        for (uint32_t block = 1; block < 3; ++block) {
            l.step();
            put(kEnvelopeLeftVolume, as_s16(l.vol));
            put(kEnvelopeLeftFraction, as_s16(l.frac));
            r.step();
            x = lanes(at[0] + 16 * block);
            const std::vector<int32_t> dl = mix(lanes(at[1] + 16 * block), l, dry, x);
            const std::vector<int32_t> wl = mix(lanes(at[3] + 16 * block), l, wet, x);
            const std::vector<int32_t> dr = mix(lanes(at[2] + 16 * block), r, dry, x);
            const std::vector<int32_t> wr = mix(lanes(at[4] + 16 * block), r, wet, x);
            put(at[1] + 16 * block, dl);
            put(at[3] + 16 * block, wl);
            put(at[2] + 16 * block, dr);
            put(at[4] + 16 * block, wr);
        }
        put(kEnvelopeRightVolume, as_s16(r.vol));
        put(kEnvelopeRightFraction, as_s16(r.frac));
        put(kEnvelopeStagedParameters,
            {30000, 1, 0x2000, 200, 0, static_cast<int16_t>(0xC080), dry, wet});

        for (uint32_t b = 0; b < 5; ++b) {
            EXPECT_EQ(samples(at[b], 24), std::vector<int32_t>(dm.begin() + at[b] / 2, dm.begin() + at[b] / 2 + 24))
                << "buffer " << b;
        }
        const std::vector<int32_t> area(dm.begin() + kEnvelopeLeftVolume / 2,
                                        dm.begin() + (kEnvelopeLeftVolume + kEnvelopeStateSize) / 2);
        EXPECT_EQ(samples(kEnvelopeLeftVolume, 40), area);
        EXPECT_EQ(rsamples(kState, 40), area);
    }
}
}  // namespace
}  // namespace rsptest
