// The screen-item list's position and append rules, the sound request push and the
// floor ripple of arena 15.
#include "fight_fixture.h"

#include <array>

#include "translated/mainloop/mainloop_ram.h"

namespace fight_test {
namespace {

// Calls the list, sound and ripple routines directly, passing arguments in the registers they read
// and checking the memory they leave. A position is set first and stays in force for the adds that
// follow, so pos() has to come before add().
constexpr uint32_t kPos = 0x801C25A8u;
constexpr uint32_t kAddPlain = 0x801C25BCu;
constexpr uint32_t kAdd = 0x801C25C0u;
constexpr uint32_t kPush = 0x801B2834u;
constexpr uint32_t kRipple = 0x801B2874u;
constexpr uint32_t kFloor = 0x801D7E90u;
using bmk::translated::mainloop::kScreenItemCount;
using bmk::translated::mainloop::kScreenItemList;
using bmk::translated::mainloop::kSoundRequestCount;
using bmk::translated::mainloop::kSoundRequestQueue;

class ScreenItemTest : public FightTest {
protected:
    void pos(int32_t x, int32_t y) {
        ctx_.a0 = x;
        ctx_.a1 = y;
        run(kPos);
    }
    // The text address goes in a0 and the style in v1; the x and y come from the last pos() call.
    void add(uint32_t text, uint32_t style) {
        ctx_.a0 = static_cast<int32_t>(text);
        ctx_.v1 = style;
        run(kAdd);
    }
    // An entry is four words, 16 bytes: x, y, text and style.
    std::array<uint32_t, 4> item(uint32_t i) const {
        const uint32_t a = kScreenItemList + 16 * i;
        return {r32(a), r32(a + 4), r32(a + 8), r32(a + 12)};
    }
};

TEST_F(ScreenItemTest, LinesOutsideMinus8To240AreDropped) {
    struct Case { int32_t y; bool kept; };
    for (const Case c : {Case{-8, true}, Case{240, true}, Case{-9, false}, Case{241, false}, Case{0, true}}) {
        // The count is put back to 3 for each row, so a kept item lands in entry 3 and a dropped
        // one leaves the count as it was.
        w32(kScreenItemCount, 3);
        pos(-5, c.y);
        add(0x801C5000u, 48);
        EXPECT_EQ(r32(kScreenItemCount), c.kept ? 4u : 3u) << c.y;
        if (c.kept) {
            EXPECT_EQ(item(3), (std::array<uint32_t, 4>{static_cast<uint32_t>(-5), static_cast<uint32_t>(c.y), 0x801C5000u, 48u}));
        }
    }
}

TEST_F(ScreenItemTest, FullListKeepsOverwritingTheLastEntry) {
    w32(kScreenItemCount, 0);
    pos(10, 20);
    // Adds 81 to 83 find the list full and all go to entry 79, so the text from i = 82 is the one
    // that remains.
    for (uint32_t i = 0; i < 83; ++i) add(0x80400000u + i, 0);
    EXPECT_EQ(r32(kScreenItemCount), 80u);
    EXPECT_EQ(item(78)[2], 0x80400000u + 78);
    EXPECT_EQ(item(79)[2], 0x80400000u + 82) << "the last item of the frame wins";
    EXPECT_EQ(r32(0x80069D38u), 0u) << "nothing past the list";
}

TEST_F(ScreenItemTest, SharedPositionAndThePlainEntry) {
    w32(kScreenItemCount, 0);
    pos(0, 100);
    add(0x80400000u, 16);
    ctx_.a0 = static_cast<int32_t>(0x80400010u);
    // A style the plain entry has to ignore: 0 is stored in its place.
    ctx_.v1 = 80;
    run(kAddPlain);
    EXPECT_EQ(item(0), (std::array<uint32_t, 4>{0, 100, 0x80400000u, 16}));
    EXPECT_EQ(item(1), (std::array<uint32_t, 4>{0, 100, 0x80400010u, 0})) << "the plain entry stores style 0";
}

TEST_F(ScreenItemTest, ElevenRequestsKeepTheFirstTen) {
    w32(kSoundRequestCount, 0);
    for (uint32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        // Gives the registers distinct values so that any the push changes will stand out. The
        // copy is taken after a0 gets its request number, so a0 is compared too.
        for (int r = 1; r < 32; ++r) ctx_.gpr[r] = static_cast<int32_t>(0x80300000u + r);
        ctx_.a0 = static_cast<int32_t>(300 + i);
        const DedaraContext before = ctx_;
        run(kPush);
        if (i < 10) {
            EXPECT_EQ(static_cast<uint32_t>(ctx_.v1), 0x8004A100u + 4 * (i + 1)) << "v1: the word after the new entry";
            EXPECT_EQ(static_cast<uint32_t>(ctx_.at), 0x8004A100u) << "at: the queue";
        } else {
            EXPECT_EQ(ctx_.at, 0) << "a dropped request leaves at = 0";
        }
        // Starts past register 1 and skips 3: those are at and v1, which the push may change and
        // which have checks of their own.
        for (int r = 2; r < 32; ++r) {
            if (r != 3) {
                EXPECT_EQ(ctx_.gpr[r], before.gpr[r]) << "register " << r;
            }
        }
        if (i == 9) {
            EXPECT_EQ(r32(0x8004A124u), 309u) << "the tenth at 0x8004A124";
        }
    }
    EXPECT_EQ(r32(kSoundRequestCount), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(r32(kSoundRequestQueue + 4 * i), 300u + i);
    EXPECT_EQ(r32(kSoundRequestCount + 4), 0u);
    EXPECT_EQ(ctx_.v1, 10) << "the dropped request leaves the count in v1";
}

TEST_F(ScreenItemTest, FloorRippleSegments) {
    // The first value goes to the segment under the fighter and the second to the records on both
    // sides of it.
    wf(kFloorRippleValues, 1.5f);
    wf(kFloorRippleValues + 4, 0.25f);
    w8(kStageByte, 15);
    struct Case { int32_t sum; uint32_t segment; };
    // The sum is x + 355497.
    const Case cases[] = {{34814, 3}, {-1, 3}, {34815, 3}, {34815 + 11605, 4}, {545434, 46}, {545435, 46}, {0x7FFFFFFF, 46}};
    for (const Case c : cases) {
        for (uint32_t j = 0; j < 50; ++j) wf(kFloor + 48 * j + 40, 0.0f);
        // Subtracting as unsigned lets the sum of -1 wrap to the right negative x.
        w32(slot(0) + kObjX, static_cast<uint32_t>(c.sum) - 355497u);
        ctx_.fp = static_cast<int32_t>(slot(0));
        run(kRipple);
        for (uint32_t j = 0; j < 50; ++j) {
            const float want = j == c.segment ? 1.5f : (j + 1 == c.segment || j == c.segment + 1) ? 0.25f : 0.0f;
            EXPECT_EQ(rf(kFloor + 48 * j + 40), want) << c.sum << " record " << j;
        }
    }
    w8(kStageByte, 14);
    wf(kFloor + 48 * 10 + 40, 0.0f);
    // In arena 15 this x would put the peak on record 10, so a value of 0 there shows that the
    // arena check holds.
    w32(slot(0) + kObjX, 10 * 11605 - 355497);
    run(kRipple);
    EXPECT_EQ(rf(kFloor + 48 * 10 + 40), 0.0f) << "other arenas: nothing";
}

}  // namespace
}  // namespace fight_test
