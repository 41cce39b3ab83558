// The front end's textured particles (shares, spawning along the segment, the ring, the
// seven draws of a particle's life) and the timed geometry tables (windows across the
// cycle's end, levels rising and falling, the vertex ring and its texture sets).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <deque>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/title.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

// Addresses are cast to signed because the accessors take them as signed 32-bit values. Use the s
// forms where a stored value can be negative: a drift of -1 is the byte 0xFF, which lb gives back
// as -1 and lbu as 255.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
int32_t rd8s(const uint8_t* rd, uint32_t a) { return dedara::lb(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
int32_t rd16s(const uint8_t* rd, uint32_t a) { return dedara::lh(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
int32_t rd32s(const uint8_t* rd, uint32_t a) { return dedara::lw(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return dedara::lwc1(rd, static_cast<int32_t>(a)); }
// The narrow stores keep only the low bits, so a negative coordinate can be passed as its unsigned
// cast: -1000 is stored as the halfword 0xFC18.
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
void wrf(uint8_t* rd, uint32_t a, float v) { dedara::swc1(rd, static_cast<int32_t>(a), v); }
void wrd(uint8_t* rd, uint32_t a, double v) { dedara::sdc1(rd, static_cast<int32_t>(a), v); }
// Gives the raw bits of a float, for arguments that travel in integer registers or on the stack.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// The stack pointer at the start of a call. The callee's frame goes below it and the caller's
// frame with the stack arguments above it; kArray lies 0x3F60 higher, clear of the 0x200 bytes
// that the frame checks cover.
constexpr uint32_t kStack = 0x800F0000u;
// Holds the display list's write pointer. The draw functions get the address of this word, not the
// pointer itself, and leave the pointer just past their last command.
constexpr uint32_t kListWord = 0x80100000u;
// Start of 256 particles of 48 bytes each. The geometry tables' vertex ring begins at the same
// address.
constexpr uint32_t kArray = 0x800F3F60u;
// A step adds its half-length to kShare and claims free slots in the ratio of its half-length to
// kTotal; a draw moves kShare into kTotal and restarts it. The live particles are the kCount slots
// from kOldest on, modulo 256.
constexpr uint32_t kShare = 0x802D3670u, kTotal = 0x802D3674u, kCount = 0x802D3678u, kOldest = 0x802D367Cu;
// kRingCounter is the index of the next vertex to write, at 16 bytes a vertex. kTexSets holds sets
// of six halfwords, a texture coordinate pair for each corner of a triangle.
constexpr uint32_t kRingCounter = 0x80290CF8u, kTexSets = 0x80290CFCu, kRingAddress = 0x802D3660u;

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};

// Runs the particle functions on the emulated memory with sine, cosine and the random source
// replaced. A test calls init, then step to spawn and draw to list, move and age the particles.
// The ring's state stays in memory between calls, so a test can also plant a count, an oldest slot
// or a life directly.
class ParticleEffectTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        // The argument comes in f12 and the result goes to f0, in radians; the pi / 180 stored
        // below turns the degrees given to step into them.
        fakes_.add(0x80036970u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::sin(ctx->fpr[12].f); });
        fakes_.add(0x80036B30u, [](uint8_t*, DedaraContext* ctx) { ctx->fpr[0].f = std::cos(ctx->fpr[12].f); });
        // Hands out the queued numbers in order, then 0 once the queue is empty. Each spawned
        // particle takes three: its place along the segment, its x drift and its y drift, so tests
        // must queue them in that order.
        fakes_.add(kRandomQuadratic, [this](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = randoms_.empty() ? 0 : randoms_.front();
            if (!randoms_.empty()) randoms_.pop_front();
        });
        // These constants are read from the emulated memory, so they must be in place before the
        // first call. 160 is what init leaves in both kShare and kTotal.
        wrf(rdram_, 0x80293710u, 160.0f);
        wrd(rdram_, 0x80293718u, 3.14159265358979 / 180.0);
        wrf(rdram_, 0x80293720u, 1.0f);
        wr32(rdram_, kFeFrameState + kStateParity, 0);
    }
    // Checks the calling contract along with the call. The stack below sp is overwritten first, so
    // a local that is read before it is written does not happen to find zeros there; the memory
    // above sp is compared afterwards, so a store outside the callee's own frame shows.
    void init() {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kArray);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        particle_effect_init(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
    }
    // Follows the o32 convention: two leading floats in f12 and f14, the next two as raw bits in
    // a2 and a3, the fifth on the stack. The snapshot must come after the arguments are set,
    // because the fifth lies in the frame it covers. h is half the segment's length and angle is
    // in degrees.
    void step(float x, float y, float z, float h, float angle) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg_float(12, x).arg_float(14, y).arg(2, bits(z)).arg(3, bits(h)).arg(4, bits(angle));
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        particle_effect_step(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
    }
    // Rewinds the write pointer first, so that list() gives the commands of the latest draw alone.
    void draw() {
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord);
        particle_effect_draw(rdram_, b);
    }
    std::vector<Cmd> list() const {
        std::vector<Cmd> out;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
    // A particle is three 16-byte vertices that double as its state: byte 15, the first vertex's
    // alpha, is its life, and bytes 28 and 29, the second vertex's red and green, are its x and y
    // drift.
    uint32_t particle(uint32_t slot) const { return kArray + 48 * slot; }
    testkit::Fakes fakes_;
    std::deque<int64_t> randoms_;
};

TEST_F(ParticleEffectTest, InitPresetsEveryParticleAndEmptiesTheRing) {
    wr32(rdram_, kCount, 9);
    wr32(rdram_, kOldest, 4);
    wr16(rdram_, particle(7), 0x1234);
    wr8(rdram_, particle(7) + 15, 99);
    init();
    EXPECT_EQ(rd32(rdram_, kCount), 0u);
    EXPECT_EQ(rd32(rdram_, kOldest), 0u);
    EXPECT_EQ(rdf(rdram_, kShare), 160.0f);
    EXPECT_EQ(rdf(rdram_, kTotal), 160.0f);
    // The array's address is kept in memory next to the 64-byte matrix at 0x802D3680, which the
    // draws load first.
    EXPECT_EQ(rd32(rdram_, 0x802D36C0u), kArray);
    EXPECT_EQ(rd16(rdram_, 0x802D3680u), 1u);  // the identity's first element, integer part
    const uint32_t st[3][2] = {{0, 0}, {1024, 0}, {512, 1024}};
    // The first slot, the one with planted values and the last, to catch a loop that stops short.
    for (uint32_t slot : {0u, 7u, 255u}) {
        for (uint32_t v = 0; v < 3; ++v) {
            const uint32_t a = particle(slot) + 16 * v;
            EXPECT_EQ(rd16(rdram_, a + 8), st[v][0]);
            EXPECT_EQ(rd16(rdram_, a + 10), st[v][1]);
            // The shift drops the alpha byte, since in the first vertex that is the life, which
            // init must leave alone.
            EXPECT_EQ(rd32(rdram_, a + 12) >> 8, 0xFFFFFFu);
        }
    }
    EXPECT_EQ(rd16(rdram_, particle(7)), 0x1234u);  // positions and life stay
    EXPECT_EQ(rd8(rdram_, particle(7) + 15), 99u);
}

// The number made is free slots times half-length over total, rounded up and held to half the
// half-length. In the first row (256 - 196) * 80 / 160 = 30; in the second 256 * 80 / 160 = 128 is
// cut to 40.
TEST_F(ParticleEffectTest, SharesOfTheFreeSlots) {
    init();
    struct Row {
        int32_t count;
        float total, h;
        uint32_t made;
    };
    const Row rows[] = {
        {196, 160.0f, 80.0f, 30},   // 60 free, half the total
        {0, 160.0f, 80.0f, 40},     // at most half the half-length
        {0, 6400.0f, 80.0f, 4},     // 3.2 makes 4
        {16, 6400.0f, 80.0f, 3},    // 3.0 makes 3
        {0, -100.0f, 80.0f, 0},     // a share at or below 0 makes none
        {0, 160.0f, 0.0f, 0},       // so does a half-length of 0 (a count of exactly 0)
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.made);
        wr32(rdram_, kCount, static_cast<uint32_t>(r.count));
        wr32(rdram_, kOldest, 0);
        wrf(rdram_, kTotal, r.total);
        // Starting from 5 shows that the half-length is added and not stored: 85 after a step of
        // 80, even in the row whose negative total makes no particle.
        wrf(rdram_, kShare, 5.0f);
        step(0.0f, 0.0f, 0.0f, r.h, -90.0f);
        EXPECT_EQ(rd32s(rdram_, kCount), r.count + static_cast<int32_t>(r.made));
        EXPECT_EQ(fakes_.count(kRandomQuadratic), 3 * r.made);
        EXPECT_EQ(rdf(rdram_, kShare), 5.0f + r.h);
        // The call count would otherwise add up from row to row.
        fakes_.clear_calls();
    }
    // A full ring changes nothing, not even the share.
    wr32(rdram_, kCount, 256);
    wrf(rdram_, kShare, 5.0f);
    step(0.0f, 0.0f, 0.0f, 80.0f, -90.0f);
    EXPECT_EQ(rd32(rdram_, kCount), 256u);
    EXPECT_EQ(rdf(rdram_, kShare), 5.0f);
    EXPECT_EQ(fakes_.count(kRandomQuadratic), 0u);
}

TEST_F(ParticleEffectTest, SpawnedParticlesAlongAHorizontalSegmentWrapTheRing) {
    init();
    // 250 + 5 = 255 is the first free slot, so the second particle has to go to slot 0.
    wr32(rdram_, kOldest, 250);
    wr32(rdram_, kCount, 5);
    wrf(rdram_, kTotal, 80.0f * 251.0f / 1.5f);  // n = 1.5: two particles
    // Angle -90: sin -1, cos 0, so X = trunc(x + d), Y = trunc(y).
    randoms_ = {170, 5, 10, 3, 8, 1};  // m = 10 (d = -70), red 2, green -1; m = 3 (d = -77), red 2, green 0
    step(0.0f, 0.0f, 12.0f, 80.0f, -90.0f);
    EXPECT_EQ(rd32(rdram_, kCount), 7u);
    const uint32_t p = particle(255), q = particle(0);
    // The corners lie around the centre (-70, 0): 30 to the left, 30 to the right, and 30 lower in
    // y for the third.
    EXPECT_EQ(rd16s(rdram_, p + 0), -70 - 30);
    EXPECT_EQ(rd16s(rdram_, p + 2), 0);
    EXPECT_EQ(rd16s(rdram_, p + 4), 12);
    EXPECT_EQ(rd16s(rdram_, p + 16), -70 + 30);
    EXPECT_EQ(rd16s(rdram_, p + 32), -70);
    EXPECT_EQ(rd16s(rdram_, p + 34), -30);
    EXPECT_EQ(rd8(rdram_, p + 15), 255u);
    // The distance from the segment's middle in eighths of the half-length, by integer division:
    // 560 / 80 = 7 here, and 616 / 80 also gives 7 for the second particle.
    EXPECT_EQ(rd8(rdram_, p + 16 + 15), 8u * 70 / 80);
    EXPECT_EQ(rd8(rdram_, p + 16 + 12), 2u);
    EXPECT_EQ(rd8s(rdram_, p + 16 + 13), -1);
    EXPECT_EQ(rd16s(rdram_, q + 0), -77 - 30);
    EXPECT_EQ(rd8s(rdram_, q + 16 + 13), 0);
    EXPECT_EQ(rd8(rdram_, q + 16 + 15), 8u * 77 / 80);
}

TEST_F(ParticleEffectTest, EachParticleIsDrawnSevenTimesDriftingThenRetired) {
    init();
    draw();  // count 0: the share moves to the total and restarts
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(rdf(rdram_, kTotal), 160.0f);
    EXPECT_EQ(rdf(rdram_, kShare), 1.0f);

    // 256 free slots * 80 / (80 * 256) is exactly 1.
    wrf(rdram_, kTotal, 80.0f * 256.0f);  // n = 1: one particle
    randoms_ = {80, 2, 4};                // d = 0; drift x 2, y 3
    step(100.0f, 50.0f, 0.0f, 80.0f, -90.0f);
    ASSERT_EQ(rd32(rdram_, kCount), 1u);
    const uint32_t p = particle(0);
    std::vector<uint32_t> lives;
    for (int k = 0; k < 7; ++k) {
        draw();
        // The commands load the matrix, call a fixed list, load 48 bytes as three vertices and
        // draw one triangle. The triangle command holds vertex numbers times ten, so 0x0A and 0x14
        // are vertices 1 and 2.
        EXPECT_EQ(list(), (std::vector<Cmd>{{0x01060040u, 0x802D3680u}, {0x06000000u, 0x80291778u},
                                            {0x04200030u, p}, {0xBF000000u, 0x00000A14u}}));
        lives.push_back(rd8(rdram_, p + 15));
    }
    // Each draw takes 32 from the life, starting at 255. On the seventh, 63 - 32 = 31 is below 32,
    // so the particle is retired with its life left at 32; it is still listed in that draw.
    EXPECT_EQ(lives, (std::vector<uint32_t>{223, 191, 159, 127, 95, 63, 32}));
    EXPECT_EQ(rd32(rdram_, kCount), 0u);
    // Retiring frees the slot by moving the start of the ring on and lowering the count; the
    // vertices stay in memory.
    EXPECT_EQ(rd32(rdram_, kOldest), 1u);
    EXPECT_EQ(rd16s(rdram_, p + 0), 100 - 30 + 6 * 2);  // moved on the six draws it lived through
    EXPECT_EQ(rd16s(rdram_, p + 34), 50 - 30 + 6 * 3);
    draw();
    EXPECT_TRUE(list().empty());
}

TEST_F(ParticleEffectTest, AFullRingDrawsTwoCommandsAParticle) {
    init();
    // init does not touch the lives, so they are set by hand; at 255 no particle retires in this
    // draw.
    for (uint32_t s = 0; s < 256; ++s) wr8(rdram_, particle(s) + 15, 255);
    wr32(rdram_, kCount, 256);
    wr32(rdram_, kOldest, 17);
    draw();
    const std::vector<Cmd> cmds = list();
    ASSERT_EQ(cmds.size(), 2u + 2 * 256);
    // Two set-up commands come first, then a vertex load and a triangle for each particle, so the
    // load of the k-th live particle is command 2 + 2k. 17 + 238 = 255 is the last slot and the
    // next one wraps to 0.
    EXPECT_EQ(cmds[2].w1, particle(17));
    EXPECT_EQ(cmds[2 + 2 * 238].w1, particle(255));
    EXPECT_EQ(cmds[2 + 2 * 239].w1, particle(0));
    EXPECT_EQ(rd32(rdram_, kCount), 256u);
}

// Every particle of a full ring, the last slot among them, moves by its own drift: its three
// positions and its life change, nothing of its neighbours' and nothing past the array.
TEST_F(ParticleEffectTest, EachDrawMovesOnlyItsOwnParticle) {
    init();
    // kPast is one more particle's worth of guard bytes behind the array.
    constexpr uint32_t kBytes = 48 * 256, kPast = 48;
    for (uint32_t s = 0; s < 256; ++s) {
        for (uint32_t v = 0; v < 3; ++v) {
            // Slot and corner both enter the coordinates, so a move applied to the wrong vertex
            // gives a visibly wrong value.
            wr16(rdram_, particle(s) + 16 * v + 0, 1000 + 4 * s + v);
            wr16(rdram_, particle(s) + 16 * v + 2, static_cast<uint32_t>(-1000 - 4 * static_cast<int32_t>(s) - v));
            wr16(rdram_, particle(s) + 16 * v + 4, 7 * s);
        }
        wr8(rdram_, particle(s) + 15, 255);
        wr8(rdram_, particle(s) + 16 + 12, s % 3);
        // The y drift runs from -1 to 3; slot 0 gets -1, stored as 0xFF, which must be read back
        // as signed.
        wr8(rdram_, particle(s) + 16 + 13, static_cast<uint32_t>(static_cast<int32_t>(s % 5) - 1));
    }
    wr8(rdram_, particle(17) + 15, 63);  // 31 after the draw: retired where it is
    wr8(rdram_, particle(18) + 15, 64);  // 32: lives on
    for (uint32_t a = kArray + kBytes; a < kArray + kBytes + kPast; ++a) wr8(rdram_, a, 0xA5);
    // The expected bytes start as a copy of the memory, and just those that a draw may change are
    // edited below. Depth, texture coordinates, drifts and guard bytes are thus checked to stay as
    // they were.
    std::vector<uint8_t> want(kBytes + kPast);
    for (uint32_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint8_t>(rd8(rdram_, kArray + i));
    // Stores the high byte first, since the emulated memory reads as big-endian.
    auto put16 = [&](uint32_t off, int32_t v) {
        want[off] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
        want[off + 1] = static_cast<uint8_t>(v);
    };
    for (uint32_t s = 0; s < 256; ++s) {
        const uint32_t o = 48 * s;
        // The retired particle gets its life set to 32 and is not moved.
        if (s == 17) {
            want[o + 15] = 32;
            continue;
        }
        want[o + 15] = s == 18 ? 32 : 223;
        const int32_t dx = static_cast<int32_t>(s % 3), dy = static_cast<int32_t>(s % 5) - 1;
        for (int32_t v = 0; v < 3; ++v) {
            put16(o + 16 * v + 0, 1000 + 4 * static_cast<int32_t>(s) + v + dx);
            put16(o + 16 * v + 2, -1000 - 4 * static_cast<int32_t>(s) - v + dy);
        }
    }
    wr32(rdram_, kCount, 256);
    // The particle about to retire must be the oldest, since retiring moves the start of the ring,
    // here from 17 to 18.
    wr32(rdram_, kOldest, 17);
    draw();
    // The particle retired in this draw still has its two commands in the list.
    EXPECT_EQ(list().size(), 2u + 2 * 256);
    for (uint32_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(rd8(rdram_, kArray + i), want[i]) << "slot " << i / 48 << " byte " << i % 48;
    EXPECT_EQ(rd32(rdram_, kCount), 255u);
    EXPECT_EQ(rd32(rdram_, kOldest), 18u);
}

// Runs the geometry table drawer over 12-byte entries. In each call an entry inside its time
// window gains one level and an entry outside loses two; the level is the half-size of its
// triangle. Phase and level are kept in the entry itself, so repeated calls play the animation on.
class GeometryTablesTest : public testkit::RdramTest {
protected:
    static constexpr uint32_t kTable = 0x80290D68u;
    void SetUp() override {
        RdramTest::SetUp();
        // Distinct numbers from 100 on, six to a set, so that a coordinate tells its set and
        // corner: set 1 begins at 106.
        for (uint32_t k = 0; k < 8 * 6; ++k) wr16(rdram_, kTexSets + 2 * k, 100 + k);
        wr32(rdram_, kFeFrameState + kStateParity, 0);
    }
    // Writes one entry: position, window start and length as halfwords, then phase and level as
    // bytes. A length of 360 spans the whole cycle, which keeps the entry inside its window for
    // any time in it.
    void entry(uint32_t i, int32_t x, int32_t y, int32_t z, int32_t start, int32_t length, uint32_t phase,
               int32_t level) {
        const uint32_t e = kTable + 12 * i;
        wr16(rdram_, e + 0, static_cast<uint32_t>(x));
        wr16(rdram_, e + 2, static_cast<uint32_t>(y));
        wr16(rdram_, e + 4, static_cast<uint32_t>(z));
        wr16(rdram_, e + 6, static_cast<uint32_t>(start));
        wr16(rdram_, e + 8, static_cast<uint32_t>(length));
        wr8(rdram_, e + 10, phase);
        wr8(rdram_, e + 11, static_cast<uint32_t>(level));
    }
    // Draws count entries at time t into a rewound list, with the same stack and return address
    // checks as the particle calls.
    void table(uint32_t count, uint32_t t) {
        wr32(rdram_, kListWord, kDisplayListArea);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kListWord).arg(1, kTable).arg(2, count).arg(3, t);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_2 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_2 = b->ra;
        geometry_table_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_2), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_2) << "the return address";
    }
    int32_t level(uint32_t i) const { return rd8s(rdram_, kTable + 12 * i + 11); }
    std::vector<Cmd> list() const {
        std::vector<Cmd> out;
        for (uint32_t a = kDisplayListArea; a < rd32(rdram_, kListWord); a += 8) out.push_back({rd32(rdram_, a), rd32(rdram_, a + 4)});
        return out;
    }
};

TEST_F(GeometryTablesTest, WindowsAcrossTheCycleEnd) {
    // 300 + 100 runs past 360 to 40, so time 10 is inside; 300 + 50 ends at 350, so it is not.
    entry(0, 0, 0, 0, 300, 100, 0, 0);
    entry(1, 0, 0, 0, 300, 50, 0, 0);
    table(2, 10);
    EXPECT_EQ(level(0), 1);
    EXPECT_EQ(level(1), 0);
    EXPECT_EQ(list().size(), 1u + 2);
}

TEST_F(GeometryTablesTest, LevelsRiseToSixteenAndFallByTwo) {
    entry(0, 0, 0, 0, 100, 50, 0, 0);
    std::vector<int32_t> levels;
    for (int k = 0; k < 18; ++k) {
        // Time 120 is inside the window from 100 to 150. Sixteen calls reach level 16 and the two
        // after them hold it there.
        table(1, 120);
        levels.push_back(level(0));
    }
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(levels[15], 16);
    EXPECT_EQ(levels[17], 16);
    levels.clear();
    std::vector<std::size_t> drawn;
    // Whether a falling entry is drawn depends on its level before the call: the eighth call takes
    // it from 2 to 0 and still lists the triangle, the ninth starts at 0 and lists just the set-up
    // call.
    for (int k = 0; k < 10; ++k) {
        table(1, 200);
        levels.push_back(level(0));
        drawn.push_back(list().size());
    }
    EXPECT_EQ(levels, (std::vector<int32_t>{14, 12, 10, 8, 6, 4, 2, 0, 0, 0}));
    EXPECT_EQ(drawn, (std::vector<std::size_t>{3, 3, 3, 3, 3, 3, 3, 3, 1, 1}));
}

TEST_F(GeometryTablesTest, TrianglesInTheRingWithTheirTextureSets) {
    entry(0, 10, 20, 30, 0, 360, 60, 4);
    wr32(rdram_, kRingCounter, 54);
    const uint32_t v = 0x800F3F60u + 16 * 54;
    // Marks vertex 57, just behind the three to be written, so that a store past the triangle
    // shows.
    for (uint32_t i = 0; i < 16; ++i) wr8(rdram_, v + 48 + i, 0xA0 + i);  // the next vertex
    table(1, 0);
    // Level 5, phase 60 + 12 past 63 becomes 0: texture set 0; vertices 54-56 of the ring.
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(rd8(rdram_, v + 48 + i), 0xA0 + i) << "a fourth vertex at " << i;
    EXPECT_EQ(rd32(rdram_, kRingAddress), 0x800F3F60u);
    EXPECT_EQ(list(), (std::vector<Cmd>{{0x06000000u, 0x80290F00u}, {0x04200030u, v}, {0xBF000000u, 0x00000A14u}}));
    // A phase past 63 starts again at 0; 72 does not carry over as 72 - 64 = 8.
    EXPECT_EQ(rd8(rdram_, kTable + 10), 0u);
    // At level 5 the corners are (x - 5, y - 5), (x + 5, y - 5) and (x, y + 5), around (10, 20).
    const int32_t want[3][3] = {{5, 15, 30}, {15, 15, 30}, {10, 25, 30}};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rd16s(rdram_, v + 16 * k + 0), want[k][0]);
        EXPECT_EQ(rd16s(rdram_, v + 16 * k + 2), want[k][1]);
        EXPECT_EQ(rd16s(rdram_, v + 16 * k + 4), want[k][2]);
        EXPECT_EQ(rd16(rdram_, v + 16 * k + 8), 100u + 2 * k);
        EXPECT_EQ(rd16(rdram_, v + 16 * k + 10), 101u + 2 * k);
    }
    EXPECT_EQ(rd32(rdram_, kRingCounter), 57u);
    table(1, 0);  // phase 12: set 1; the counter reaches 60 and wraps after the entry
    // Phase 12 / 8 gives set 1. The vertex read is number 57, the one that carried the marks
    // before.
    EXPECT_EQ(rd16(rdram_, v + 48 + 8), 106u);
    EXPECT_EQ(rd32(rdram_, kRingCounter), 0u);
    // A table of no entries still calls the set-up list and sets the ring's address.
    wr32(rdram_, kRingAddress, 0);
    table(0, 0);
    EXPECT_EQ(list(), (std::vector<Cmd>{{0x06000000u, 0x80290F00u}}));
    EXPECT_EQ(rd32(rdram_, kRingAddress), 0x800F3F60u);
}

// After each entry, drawn or not, a counter of 60 or more starts the ring again.
TEST_F(GeometryTablesTest, TheRingCounterStartsAgainFromSixty) {
    struct Row {
        uint32_t counter, after;
    };
    // The last two values are negative when read as signed and would pass a signed test for below
    // 60, so the counter has to be compared as unsigned.
    for (const Row r : {Row{59, 59}, Row{60, 0}, Row{61, 0}, Row{0x7FFFFFFFu, 0},
                          Row{0x80000000u, 0}, Row{0xFFFFFFFDu, 0}}) {
        SCOPED_TRACE(r.counter);
        entry(0, 0, 0, 0, 100, 10, 0, 0);  // outside its window at level 0: not drawn
        wr32(rdram_, kRingCounter, r.counter);
        table(1, 0);
        EXPECT_EQ(list().size(), 1u);
        EXPECT_EQ(rd32(rdram_, kRingCounter), r.after);
    }
}

TEST_F(GeometryTablesTest, TheTwoTablesByTheirCounts) {
    // 23 entries of 12 bytes are 0x114 bytes, which ends exactly where the second table starts.
    // They need 69 vertices, more than the ring's 60, so the last entries write over the first
    // ones' vertices.
    for (uint32_t i = 0; i < 23; ++i) entry(i, 0, 0, 0, 0, 360, 0, 0);
    for (uint32_t i = 0; i < 11; ++i) {
        const uint32_t e = 0x80290E7Cu + 12 * i;
        // Only the length is written here: 360 puts time 5 inside the window of each entry.
        wr16(rdram_, e + 8, 360);
    }
    wr32(rdram_, kListWord, kDisplayListArea);
    testkit::ContextBuilder a(rdram_, kStack);
    a.arg(0, kListWord).arg(1, 5);
    geometry_table_a_draw(rdram_, a);
    EXPECT_EQ(list().size(), 1u + 2 * 23);
    wr32(rdram_, kListWord, kDisplayListArea);
    testkit::ContextBuilder b(rdram_, kStack);
    b.arg(0, kListWord).arg(1, 5);
    geometry_table_b_draw(rdram_, b);
    EXPECT_EQ(list().size(), 1u + 2 * 11);
    EXPECT_EQ(rd8s(rdram_, 0x80290E7Cu + 11), 1);
}

}  // namespace
