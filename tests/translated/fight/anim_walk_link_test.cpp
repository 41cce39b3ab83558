// The walk command frame by frame (cycle, stop frames, pressing again, the restart blocks)
// and the opponent link (ranges, link bytes, modes with their hold time, blocking, owned
// objects), each run through the real dispatch on built scripts.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"

namespace fight_test {
namespace {

// Each test plants a short script and command handlers in emulated memory, runs one animation
// frame through the dispatch and reads the object's bytes back. The walk tests repeat such frames
// with the pad bit held or released, so phase, sub-state, frame and timer carry over from run to
// run. The link tests place two objects, let one of them run a link command and check what lands
// in the opponent's record. Where a script goes on is checked too, because a command that passes
// over the wrong number of bytes would make its operands play as a frame.
constexpr uint32_t kS = kScripts;
constexpr uint32_t kFresh = kScripts + 0x100;  // the script a restart chooses
constexpr uint32_t kWalkTable = 0x801CB004u;
constexpr uint32_t kLinkNear = 32, kLinkHold = 33, kLinkTimed = 34;
constexpr uint32_t kLinkBlock = 0x801DA098u;

// The fixture keeps fighter 0 on a script that returns to its own start, so every call of walk()
// meets the walk command again until the command restarts the script. The 16-bit value at +52
// tells the cycle (10) from the stop frames (11), and +72 holds the phase.
class WalkTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        w32(kAnimCommandTable + 4 * 1, 0x801BCD20u);
        w32(kAnimCommandTable + 4 * 3, 0x801BCD8Cu);
        w32(kWalkTableRefs + 4 * kFighterHandler, kWalkTable);
        // The item in front of the walk leads back into it.
        testkit::AnimScript(kS).command(1, {192, 0}).command(3).plant(rdram_);
        testkit::AnimScript(kFresh).pair(5, 0xEE).plant(rdram_);
        // A restart draws a random number to choose from the script set. With one script in the
        // set and a fixed draw of 0 the choice is kFresh, whose frame 0xEE occurs in no cycle or
        // stop frame.
        plant_script_set({kFresh});
        fake_random({0});
        w32(slot(0) + kObjScript, kS);
        w32(slot(0) + kObjFrameTimer, 0);
    }
    void table(uint32_t step, uint32_t last, const std::vector<uint8_t>& cycle) {
        // Two bytes in front of the cycle describe it: the phase step at -3 and the number of the
        // first stop frame at -2. Entries beyond a short cycle are filled with 0, which the
        // command does not show but answers by jumping to another block.
        w8(kWalkTable - 3, step);
        w8(kWalkTable - 2, last);
        for (uint32_t i = 0; i < 64; ++i) w8(kWalkTable + i, i < cycle.size() ? cycle[i] : 0);
    }
    struct Frame {
        uint32_t frame, sub_state;
        int32_t timer;
        bool restarted;
    };
    Frame walk(bool held) {
        w16(kPadBits, held ? 0x80 : 0);
        // The number of random draws is what reveals a restart, as nothing else in these frames
        // draws. It must be read before the run and compared after it.
        const std::size_t draws = fakes_.count(kGameRandomAt);
        run_anim(0);
        const bool restarted = fakes_.count(kGameRandomAt) != draws;
        if (!restarted) {
            EXPECT_EQ(r32(slot(0) + kObjScript), kS);  // back in front of the walk
        }
        return {r8(slot(0) + kObjFrame), r16(slot(0) + 52), r32s(slot(0) + kObjFrameTimer), restarted};
    }
    uint32_t phase() const { return r16(slot(0) + 72); }
};

std::vector<uint8_t> numbered_cycle() {
    std::vector<uint8_t> cycle;
    // The values 0x40 to 0x7F give each of the 64 entries its own number, clear of 0 and of the
    // stop frames 1 to 4, so a shown frame tells which entry it came from.
    for (uint32_t i = 0; i < 64; ++i) cycle.push_back(static_cast<uint8_t>(0x40 + i));
    return cycle;
}

TEST_F(WalkTest, CycleFollowsThePhaseAndWraps) {
    table(0x90, 4, numbered_cycle());
    w16(slot(0) + 72, 0x3F00);
    uint32_t model = 0x3F00;
    for (int f = 0; f < 150; ++f) {
        // The phase has 14 bits and its upper six pick the entry. From 0x3F00 the first run gives
        // 0x3F90, entry 63, frame 0x7F; the second passes 0x4000 and leaves 0x0020, entry 0, frame
        // 0x40. The 150 steps wrap twice, and the remainder has to survive each wrap.
        model = (model + 0x90) & 0x3FFF;
        const Frame got = walk(true);
        ASSERT_EQ(phase(), model) << f;
        ASSERT_EQ(got.frame, 0x40 + (model >> 8)) << f;
        ASSERT_EQ(got.sub_state, 10u);
        ASSERT_EQ(got.timer, 0);
    }
    // Step 64 from 0x3FC0 wraps to 0 and shows the first frame.
    table(64, 4, numbered_cycle());
    w16(slot(0) + 72, 0x3FC0);
    EXPECT_EQ(walk(true).frame, 0x40u);
    EXPECT_EQ(phase(), 0u);
}

TEST_F(WalkTest, ZeroFrameRestartsAtTheBlockOfTheRandomStatesFirstByte) {
    std::vector<uint8_t> cycle = numbered_cycle();
    cycle[5] = 0;
    for (const auto& [byte, block_phase] : {std::pair{0x02u, 8192u}, std::pair{0x00u, 0u}, std::pair{0xFDu, 4096u},
                                            std::pair{0x07u, 12288u}}) {
        SCOPED_TRACE(byte);
        table(0x80, 4, cycle);
        // One step of 0x80 leads from 0x0480 to 0x0500, the entry set to 0. The low two bits of
        // the state's first byte then pick one of four blocks of 4096: 0xFD gives 1 and phase
        // 4096, 0x07 gives 3 and phase 12288. The new phase is the block's start, with no step
        // added.
        w16(slot(0) + 72, 0x0480);
        w32(kFightRandomState, byte << 24 | 0x123456u);
        const Frame got = walk(true);
        EXPECT_EQ(phase(), block_phase);
        EXPECT_EQ(got.frame, 0x40 + (block_phase >> 8));
        EXPECT_EQ(r32(kFightRandomState), byte << 24 | 0x123456u);  // read, never drawn
        EXPECT_FALSE(got.restarted);
    }
}

TEST_F(WalkTest, ReleasingPlaysTheStopFramesDownToOneThenRestarts) {
    struct Case {
        uint32_t last;
        std::vector<uint32_t> frames;  // shown after the release, one per run
    };
    for (const Case& c : {Case{4, {4, 3, 2, 1}}, Case{1, {1}}, Case{0, {}}}) {
        SCOPED_TRACE(c.last);
        table(0x40, c.last, numbered_cycle());
        // The case before ended in the fresh script with its frame still running, so both the
        // script position and the timer have to go back before the walk command can be reached
        // again.
        w32(slot(0) + kObjScript, kS);
        w32(slot(0) + kObjFrameTimer, 0);
        ASSERT_EQ(walk(true).sub_state, 10u);
        for (uint32_t shown : c.frames) {
            const Frame got = walk(false);
            EXPECT_EQ(got.frame, shown);
            EXPECT_EQ(got.sub_state, 11u);
            EXPECT_EQ(got.timer, 1);
            EXPECT_FALSE(got.restarted);
        }
        // The run after frame 1 (with L = 0 the release itself) restarts the script.
        const Frame got = walk(false);
        EXPECT_TRUE(got.restarted);
        EXPECT_EQ(got.frame, 0xEEu);
        EXPECT_EQ(r32(slot(0) + kObjScript), kFresh + 2);
    }
}

TEST_F(WalkTest, PressingAgainCountsTheStopFramesBackUp) {
    table(0x40, 4, numbered_cycle());
    walk(true);
    const uint32_t cycle_phase = phase();
    std::vector<uint32_t> shown;
    // Three released runs show 4, 3, 2; pressing then climbs through 3 to 4 instead of jumping
    // into the cycle. Only the run after frame 4 returns to sub-state 10 and moves the phase
    // again.
    for (bool held : {false, false, false, true, true}) shown.push_back(walk(held).frame);
    EXPECT_EQ(shown, (std::vector<uint32_t>{4, 3, 2, 3, 4}));
    EXPECT_EQ(phase(), cycle_phase);  // the stop frames leave the phase alone
    const Frame got = walk(true);
    EXPECT_EQ(got.sub_state, 10u);
    EXPECT_EQ(phase(), cycle_phase + 0x40);
    EXPECT_EQ(got.frame, 0x40 + ((cycle_phase + 0x40) >> 8));

    // Held in the stop frames with frame L already shown: the cycle at once.
    w16(slot(0) + 52, 11);
    w8(slot(0) + kObjFrame, 4);
    EXPECT_EQ(walk(true).sub_state, 10u);
}

using WalkDeathTest = WalkTest;

TEST_F(WalkDeathTest, ZeroFrameAtTheChosenBlockStopsWithTheHandlerAndBlock) {
    std::vector<uint8_t> cycle = numbered_cycle();
    cycle[5] = 0;
    // Entry 32 is the start of block 2, so the jump out of entry 5 finds a second 0 and has no
    // frame to show. The run ends the process, which is why it is checked in a child process by
    // EXPECT_EXIT.
    cycle[32] = 0;
    table(0x80, 4, cycle);
    w16(slot(0) + 72, 0x0480);
    w32(kFightRandomState, 0x02000000u);
    w16(kPadBits, 0x80);
    EXPECT_EXIT(run_anim(0), testing::ExitedWithCode(1), "walk table of handler number 3 .* block 2");
}

// Command 8 and the three commands from 32 on share the range test and the link bytes but differ
// in length and in what else they write to the opponent. The helpers below always use script kS,
// so a later link() replaces the script of an earlier one.
class LinkTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        w32(kAnimCommandTable + 4 * 8, 0x801BD018u);
        w32(kAnimCommandTable + 4 * kLinkNear, 0x801BCFF0u);
        w32(kAnimCommandTable + 4 * kLinkHold, 0x801BCFFCu);
        w32(kAnimCommandTable + 4 * kLinkTimed, 0x801BD008u);
    }
    // Object `n` runs the link command `command` with its bytes, then a pair.
    void link(uint32_t n, uint32_t command, std::initializer_list<uint8_t> operands) {
        testkit::AnimScript(kS).command(static_cast<uint8_t>(command), operands).pair(2, 0x4C).plant(rdram_);
        w32(slot(n) + kObjScript, kS);
        w32(slot(n) + kObjFrameTimer, 0);
        run_anim(n);
        // Frame 0x4C belongs to the pair behind the command, so seeing it proves that the command
        // passed over exactly its own bytes.
        EXPECT_EQ(r8(slot(n) + kObjFrame), 0x4Cu);
    }
    // Places the linker at (x, z) and fighter `opponent` at an offset from it.
    void place(uint32_t linker, uint32_t opponent, int32_t dx, int32_t dz) {
        // The base has a non-zero low byte and one negative coordinate. Shifting each position
        // before subtracting would therefore give other distances than shifting the difference,
        // and the cases at 255 and -1 would fail.
        const int32_t x = 0x12345, z = -0x6789;
        w32(slot(linker) + 4, static_cast<uint32_t>(x));
        w32(slot(linker) + 8, static_cast<uint32_t>(z));
        w32(slot(opponent) + 4, static_cast<uint32_t>(x + dx));
        w32(slot(opponent) + 8, static_cast<uint32_t>(z + dz));
    }
};

TEST_F(LinkTest, RangeCodesAndTheShiftedDistance) {
    struct Case {
        uint32_t code;
        int32_t dx, dz;
        bool linked;
    };
    // Code 10 means a range of 2000 and 255 a range of 300; the other codes here are the range
    // itself. The difference, opponent minus linker, is shifted right by 8 with its sign: 255
    // becomes 0 and is in range 0, -1 stays -1 and is not, -384 becomes -2 and needs code 2. Both
    // axes are squared and summed, so 3 and -4 give 25, which equals 5 squared and still links.
    const Case cases[] = {
        {10, 2000 * 256, 0, true},  {10, 2001 * 256, 0, false}, {10, 0, -2000 * 256, true},
        {255, 300 * 256, 0, true},  {255, 301 * 256, 0, false}, {255, 0, 301 * 256, false},
        {0, 0, 0, true},            {0, 255, 0, true},          {0, -1, 0, false},
        {0, 256, 0, false},         {40, 40 * 256, 0, true},    {40, -41 * 256, 0, false},
        {1, -384, 0, false},        {2, -384, 0, true},         {5, 3 * 256, -4 * 256, true},
        {4, 3 * 256, 4 * 256, false},
        // 46341 squared passes 2^31: the signed comparison takes it as in range.
        {0, 46341 * 256, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " dx " << c.dx << " dz " << c.dz);
        place(0, 1, c.dx, c.dz);
        w32(slot(1) + 92, 0xA5A5A5A5u);
        w8(ext(1) + 96, 0x77);
        link(0, 8, {static_cast<uint8_t>(c.code), 0x3C});
        // The word is four link bytes: the linker's slot number + 1 at +92 and +94, and two bytes
        // made from the link code 0x3C at +93 and +95. Out of range the marker stays.
        EXPECT_EQ(r32(slot(1) + 92), c.linked ? 0x010C0122u : 0xA5A5A5A5u);
        EXPECT_EQ(r8(ext(1) + 96), 0u);  // cleared on every run
    }
}

TEST_F(LinkTest, LinkWritesItsBytesAndNothingElse) {
    struct Case {
        uint32_t link_code, marked_93, marked_95;
        int32_t height;
        uint32_t off_floor;
    };
    for (const Case& c : {Case{0x3C, 0x0C, 34, 0, 0}, Case{0xF0, 0x00, 130, -5, 1}}) {
        SCOPED_TRACE(c.link_code);
        scribble_fighters();
        place(1, 0, 100, 100);
        w32(slot(1) + 152, static_cast<uint32_t>(c.height));
        w32(slot(1) + kObjScript, kS);
        w32(slot(1) + kObjFrameTimer, 0);
        testkit::AnimScript(kS).command(8, {255, static_cast<uint8_t>(c.link_code)}).pair(2, 0x4C).plant(rdram_);
        // The model is taken after the scribble and the whole set-up, then given the expected
        // writes by hand. Comparing all its bytes makes any further write to a fighter's record
        // fail, and the scribbled values make a missing clear visible.
        RamModel m = fighters_now();
        // The opponent of fighter 1 is fighter 0.
        m.set8(slot(0) + 39, c.off_floor);
        m.set8(slot(0) + 92, 2);
        m.set8(slot(0) + 93, c.marked_93);
        m.set8(slot(0) + 94, 2);
        m.set8(slot(0) + 95, c.marked_95);
        for (uint32_t offset : {56u, 58u, 69u, 96u}) m.set8(ext(0) + offset, 0);
        m.set8(slot(1) + kObjFrame, 0x4C);
        m.set32(slot(1) + kObjScript, kS + 6);
        m.set32(slot(1) + kObjFrameTimer, 256);
        run_anim(1);
        EXPECT_EQ(fighters_now().b, m.b);
    }
}

TEST_F(LinkTest, ModesAndTheHoldTime) {
    struct Case {
        uint32_t command;
        uint32_t flags44, hold_before, speed;
        uint32_t ext56, ext57, ext69, hold_after;
        int32_t timer_after;  // the opponent's frame timer, 99 = untouched
        uint32_t next;        // where the script goes on
    };
    // A hold time starts only if bit 0x08 is set at +44 and the old time at +14 is not 0. It is
    // the frame count times 65536 divided by the opponent's own time scale, rounded down: 6 frames
    // at 512 give 768, at 300 they give 1310. The result goes to +14 and to the opponent's frame
    // timer alike.
    const Case cases[] = {
        {kLinkNear, 0x08, 5, 256, 0, 0x11, 0xFF, 5, 99, 4},     // marks the opponent
        {8, 0x08, 5, 256, 0, 0x11, 0, 5, 99, 4},                // nothing more
        {kLinkHold, 0x08, 5, 256, 0x66, 5, 0, 1280, 1280, 6},   // 5 frames at normal speed
        {kLinkHold, 0x08, 5, 0, 0x66, 5, 0, 0xFFFF, -1, 6},     // speed 0 divides to all ones
        {kLinkHold, 0x08, 0, 256, 0x66, 5, 0, 0, 99, 6},        // no hold time running
        {kLinkHold, 0x00, 5, 256, 0x66, 5, 0, 5, 99, 6},        // hold not enabled
        {kLinkTimed, 0x08, 5, 512, 0, 0x11, 0, 768, 768, 6},    // byte A+4 frames, A+5 unread
        {kLinkTimed, 0x09, 5, 300, 0, 0x11, 0, 1310, 1310, 6},  // 6 x 65536 / 300
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " speed " << c.speed);
        place(0, 1, 0, 0);
        w8(slot(1) + 44, c.flags44);
        w16(ext(1) + 14, c.hold_before);
        w16(slot(1) + kObjTimeScale, c.speed);
        w32(slot(1) + kObjFrameTimer, 99);
        w8(ext(1) + 56, 0x33);
        w8(ext(1) + 57, 0x11);
        w8(ext(1) + 69, 0x22);
        const bool six = c.command == kLinkHold || c.command == kLinkTimed;
        if (six) {
            link(0, c.command, {255, 0x3C, static_cast<uint8_t>(c.command == kLinkHold ? 0x66 : 6), 0xC5});
        } else {
            link(0, c.command, {255, 0x3C});
        }
        // The last 2 is the pair behind the command, which the same run has already read.
        EXPECT_EQ(r32(slot(0) + kObjScript), kS + c.next + 2);
        EXPECT_EQ(r8(ext(1) + 56), c.ext56);
        EXPECT_EQ(r8(ext(1) + 57), c.ext57);
        EXPECT_EQ(r8(ext(1) + 69), c.ext69);
        EXPECT_EQ(r16(ext(1) + 14), c.hold_after);
        EXPECT_EQ(r32s(slot(1) + kObjFrameTimer), c.timer_after);
    }
}

TEST_F(LinkTest, BlockedLinkClearsTheLinkBytesAtAnyDistance) {
    struct Case {
        uint32_t block, flags;
        bool blocked;
    };
    // Either a non-zero block byte or bit 2 of the lesson byte blocks the link. 0xFD has every bit
    // except that one and must let the link through.
    for (const Case& c : {Case{1, 0, true}, Case{0, 2, true}, Case{0, 0xFD, false}, Case{0, 0, false}}) {
        for (uint32_t command : {8u, kLinkHold}) {
            SCOPED_TRACE(testing::Message() << c.block << " " << c.flags << " command " << command);
            w8(kLinkBlock, c.block);
            w8(kLessonKind, c.flags);
            place(0, 1, 0, 0);
            w32(slot(1) + 92, 0xA5A5A5A5u);
            w8(ext(1) + 96, 0x77);
            w8(ext(1) + 56, 0x33);
            if (command == 8) {
                link(0, command, {255, 0x3C});
            } else {
                link(0, command, {255, 0x3C, 0x66, 0xC5});
            }
            EXPECT_EQ(r32(slot(1) + 92), c.blocked ? 0u : 0x010C0122u);
            EXPECT_EQ(r8(ext(1) + 96), 0u);
            // Blocking clears the link bytes and +96 but returns before the mode's own byte at +56
            // is written, so 0x33 stays.
            EXPECT_EQ(r8(ext(1) + 56), c.blocked ? 0x33u : (command == 8 ? 0u : 0x66u));
            EXPECT_EQ(r32(slot(0) + kObjScript), kS + (command == 8 ? 4 : 6) + 2);
        }
    }
    // Out of range, a 6-byte entry also goes on at A + 6.
    w8(kLinkBlock, 0);
    w8(kLessonKind, 0);
    place(0, 1, 400 * 256, 0);
    link(0, kLinkTimed, {255, 0x3C, 6, 0});
    EXPECT_EQ(r32(slot(0) + kObjScript), kS + 8u);
}

TEST_F(LinkTest, ObjectOfAFighterLinksThatFightersOpponent) {
    // Slot 5 belongs to fighter 1 and links fighter 0 with its own slot + 1.
    w8(slot(5), 18);
    w16(slot(5) + kObjAnimSpeed, 256);
    w8(slot(5) + 84, 1);
    place(5, 0, 0, 0);
    link(5, 8, {255, 0x3C});
    EXPECT_EQ(r32(slot(0) + 92), 0x060C0622u);
    // An owner byte that names no fighter: nothing written, the command passed over.
    for (uint32_t owner : {2u, 39u, 255u}) {
        for (uint32_t command : {8u, kLinkHold}) {
            SCOPED_TRACE(testing::Message() << owner << " " << command);
            w8(slot(5) + 84, owner);
            // Slot 5 is left out of both snapshots because its own script and frame do change.
            // Everything from the player records up to it and from slot 6 up to slot 40 must stay
            // the same.
            const auto records = bytes(kPlayerExt, slot(5) - kPlayerExt);
            const auto after = bytes(slot(6), slot(40) - slot(6));
            if (command == 8) {
                link(5, command, {255, 0x3C});
            } else {
                link(5, command, {255, 0x3C, 0x66, 0xC5});
            }
            EXPECT_EQ(bytes(kPlayerExt, slot(5) - kPlayerExt), records);
            EXPECT_EQ(bytes(slot(6), slot(40) - slot(6)), after);
            EXPECT_EQ(r32(slot(5) + kObjScript), kS + (command == 8 ? 4 : 6) + 2);
        }
    }
}

TEST_F(LinkTest, InnerPointTakesTheWideRangeWithTheEntrysLengthAndMode) {
    // A handler that enters the inner point as the timed entry would.
    plant_command(35, 0, [](uint8_t* rdram, DedaraContext* ctx) {
        // The handler sets by hand the registers an entry would pass on. With t6 at 2 the script
        // goes on at A + 6 instead of A + 4.
        ctx->t6 = 2;
        ctx->a3 = 0;
        dedara::get_function(0x801BD010u)(rdram, ctx);
    });
    place(0, 1, 2000 * 256, 0);
    w8(slot(1) + 44, 0x08);
    w16(ext(1) + 14, 1);
    w16(slot(1) + kObjTimeScale, 256);
    // The range byte is 1, yet a distance of 2000 links, so this entry point does not read the
    // range from the script. The hold time is 3 x 65536 / 256 = 768.
    link(0, 35, {1, 0x3C, 3, 0});
    EXPECT_EQ(r32(slot(1) + 92), 0x010C0122u);
    EXPECT_EQ(r16(ext(1) + 14), 768u);
    EXPECT_EQ(r32(slot(0) + kObjScript), kS + 8u);
}

}  // namespace
}  // namespace fight_test
