// Animation-script commands run through the real dispatch on built scripts: field and
// velocity stores, move-accept masks, the jumps at both alignments of their address word,
// and the attack entries with their lifetimes, shapes and full list; and a seeded run over
// damaged scripts of these commands.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "testkit/byte_mutator.h"
#include "translated/fight/collision.h"

namespace fight_test {
namespace {

using bmk::translated::collision_ram::kCollisionCountdown;

constexpr uint32_t kS = kScripts;
constexpr uint32_t kAttackEntryEnd = kAttackEntries + 32 * 12;
constexpr uint32_t kShapePreset = 0x801BCF78u;

// Handlers of the fixed command numbers, and the numbers from 23 up that the tests'
// command table gives the handlers without a fixed number.
constexpr uint32_t kSetPlayerField = 30, kAttackPreset = 31;
constexpr uint32_t kFixedHandlers[][2] = {
    {1, 0x801BCD20u}, {2, 0x801BCCF4u}, {4, 0x801BCE7Cu}, {5, 0x801BCF80u}, {6, 0x801BCFC4u},
    {7, 0x801BCFDCu}, {12, 0x801BCFD4u}, {13, 0x801BCF80u}, {14, 0x801BCD04u},
    {kSetPlayerField, 0x801BCD78u}, {kAttackPreset, 0x801BCE6Cu},
};

class AnimCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        for (const auto& [c, handler] : kFixedHandlers) w32(kAnimCommandTable + 4 * c, handler);
    }
    // Object `n`'s script from `at`, stepped on its next run; and one frame of it.
    void prepare(uint32_t n, uint32_t at) {
        w32(slot(n) + kObjScript, at);
        w32(slot(n) + kObjFrameTimer, 0);
    }
    void play(uint32_t n, uint32_t at) {
        prepare(n, at);
        run_anim(n);
    }
    uint32_t frame(uint32_t n) const { return r8(slot(n) + kObjFrame); }
    uint32_t position(uint32_t n) const { return r32(slot(n) + kObjScript); }
};

TEST_F(AnimCommandTest, SetFieldStoresByOffset) {
    struct Case {
        uint32_t command, offset, value;
        std::vector<std::pair<uint32_t, uint32_t>> bytes;  // (offset from the record, value)
        bool player_ext;
    };
    const Case cases[] = {
        {1, 44, 3, {{44, 3}, {45, 0}}, false},      // the flag byte with its latch cleared
        {1, 192, 3, {{192, 3}}, false},             // a byte: +193 keeps its value
        {1, 100, 3, {{100, 0}, {101, 3}}, false},   // any other offset: a halfword
        {1, 138, 7, {{138, 0}, {139, 7}}, false},
        {1, 101, 3, {{101, 0}, {102, 3}}, false},   // odd: two bytes, high first
        {kSetPlayerField, 20, 9, {{20, 0}, {21, 9}}, true},
        {kSetPlayerField, 21, 9, {{21, 0}, {22, 9}}, true},
        // The last byte of a record: the byte past it, the next record's first, stays.
        {1, 255, 3, {{255, 0}}, false},
        {kSetPlayerField, 255, 9, {{255, 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " offset " << c.offset);
        testkit::AnimScript(kS).command(static_cast<uint8_t>(c.command),
                                        {static_cast<uint8_t>(c.offset), static_cast<uint8_t>(c.value)})
            .pair(2, 0x61)
            .plant(rdram_);
        scribble_fighters();
        prepare(0, kS);
        RamModel m = fighters_now();
        const uint32_t base = c.player_ext ? ext(0) : slot(0);
        for (const auto& [offset, value] : c.bytes) m.set8(base + offset, value);
        m.set8(slot(0) + kObjFrame, 0x61);
        m.set32(slot(0) + kObjScript, kS + 6);
        m.set32(slot(0) + kObjFrameTimer, 256);
        run_anim(0);
        EXPECT_EQ(fighters_now().b, m.b);
    }
}

TEST_F(AnimCommandTest, ByteFieldCommandEntersTheFieldStoreWithItsOwnOffset) {
    // The inner entry takes the offset from a2 and never reads op1.
    plant_command(18, 0, [](uint8_t* rdram, DedaraContext* ctx) {
        ctx->a2 = 46;
        dedara::get_function(0x801BCD24u)(rdram, ctx);
    });
    testkit::AnimScript(kS).command(18, {99, 200}).pair(2, 0x62).plant(rdram_);
    w16(slot(0) + 98, 0x1111);
    w16(slot(0) + 46, 0xFFFF);
    play(0, kS);
    EXPECT_EQ(r16(slot(0) + 46), 200u);
    EXPECT_EQ(r16(slot(0) + 98), 0x1111u);
    EXPECT_EQ(frame(0), 0x62u);
}

TEST_F(AnimCommandTest, VerticalVelocityTakesOp2AsTheSignedHighByte) {
    struct Case {
        uint32_t command, low, high;
        int32_t height, before, after;
    };
    const Case cases[] = {
        {14, 0x00, 0xFF, 5000, 7, -256}, {14, 0xFF, 0x00, 5000, 7, 255}, {14, 0x34, 0x12, 0, 7, 0x1234},
        {2, 0x00, 0xFF, 255, 7, -256},   {2, 0x00, 0xFF, -40, 7, -256},  {2, 0x00, 0xFF, 256, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " height " << c.height);
        testkit::AnimScript(kS).command(static_cast<uint8_t>(c.command),
                                        {static_cast<uint8_t>(c.low), static_cast<uint8_t>(c.high)})
            .pair(2, 0x63)
            .plant(rdram_);
        w32(slot(0) + 152, static_cast<uint32_t>(c.height));
        w32(slot(0) + kObjVerticalVelocity, static_cast<uint32_t>(c.before));
        play(0, kS);
        EXPECT_EQ(r32s(slot(0) + kObjVerticalVelocity), c.after);
        EXPECT_EQ(frame(0), 0x63u);  // the next item in every case
    }
}

TEST_F(AnimCommandTest, AcceptMasksTakeOp1AsTheHighByte) {
    testkit::AnimScript(kS).command(6, {0x12, 0x34}).pair(2, 0x64).plant(rdram_);
    play(1, kS);
    EXPECT_EQ(r16(slot(1) + 80), 0x1234u);
    EXPECT_EQ(r16(slot(1) + 82), 0x1234u);
    EXPECT_EQ(position(1), kS + 6);
}

TEST_F(AnimCommandTest, JumpIfHeldMirrorsTheDirectionPairForAFighterFacingBack) {
    struct Case {
        uint32_t mask;
        int32_t facing;
        uint32_t held;
        bool taken;
    };
    const Case cases[] = {
        {0x0100, -2, 0x0200, true},  {0x0100, -2, 0x0100, false}, {0x0100, 2, 0x0100, true},
        {0x0100, 2, 0x0200, false},  {0x0300, -2, 0x0300, false}, {0x0300, 2, 0x0100, true},
        {0x0400, -2, 0x0200, true},  {0x0400, 2, 0x0200, false},  {0x0400, 2, 0x0400, true},
        {0x0020, -2, 0x0020, true},  {0x0020, -2, 0x0200, false}, {0x00FF, -2, 0x0080, true},
    };
    for (uint32_t command : {5u, 13u}) {
        for (uint32_t align : {0u, 2u}) {
            // Not taken, the script goes on behind the word: A + 8 when A is a multiple of
            // four, A + 10 when it is two more.
            const uint32_t a = kS + align;
            testkit::AnimScript s(a);
            s.command(static_cast<uint8_t>(command), {0, 0}).word_to("held").pair(3, 0xB1).label("held").pair(3, 0xA1);
            s.plant(rdram_);
            const uint32_t behind = a + (align == 0 ? 8 : 10);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "command " << command << " at +" << align << " mask " << std::hex
                                                << c.mask << " facing " << std::dec << c.facing << " held "
                                                << std::hex << c.held);
                w8(a + 2, c.mask >> 8);
                w8(a + 3, c.mask);
                w8(slot(0) + kObjFacing, static_cast<uint32_t>(c.facing));
                w16(kPadBits, c.held);
                play(0, a);
                EXPECT_EQ(frame(0), c.taken ? 0xA1u : 0xB1u);
                EXPECT_EQ(position(0), (c.taken ? behind + 2 : behind) + 2);
            }
        }
    }
}

TEST_F(AnimCommandTest, JumpTakesTheWordAtTheNextBoundary) {
    // At A + 4 from a multiple of four; from two more, at A + 2, so op1 and op2 are the
    // target's high half.
    for (uint32_t align : {0u, 2u}) {
        SCOPED_TRACE(align);
        const uint32_t a = kS + align;
        const uint32_t target = 0x801CB7A0u;
        testkit::AnimScript(target).pair(2, 0x77).plant(rdram_);
        testkit::AnimScript(a).command(7).word(target).pair(2, 0x55).plant(rdram_);
        EXPECT_EQ(r32(a + (align == 0 ? 4 : 2)), target);
        play(0, a);
        EXPECT_EQ(frame(0), 0x77u);
        EXPECT_EQ(position(0), target + 2);
    }
}

TEST_F(AnimCommandTest, ClearAndJumpClearsTheMoveWordsFirst) {
    testkit::AnimScript(kS + 0x40).pair(2, 0x78).plant(rdram_);
    testkit::AnimScript(kS).command(12).word(kS + 0x40).plant(rdram_);
    w32(slot(1) + 96, 0xAAAAAAAAu);
    w32(ext(1) + 48, 0xBBBBBBBBu);
    w32(slot(1) + 100, 0xCCCCCCCCu);
    play(1, kS);
    EXPECT_EQ(r32(slot(1) + 96), 0u);
    EXPECT_EQ(r32(ext(1) + 48), 0u);
    EXPECT_EQ(r32(slot(1) + 100), 0xCCCCCCCCu);
    EXPECT_EQ(frame(1), 0x78u);
}

TEST_F(AnimCommandTest, DamagedCommandScriptsWriteOnlyTheirOwnRecordsTheOpponentAndTheList) {
    // The commands without an address word run their real handlers; every other command
    // leaves, so a run ends at the first one (the zeros behind the script among them).
    constexpr uint32_t kLinkNear = 32, kLinkHold = 33, kLinkTimed = 34;
    for (uint32_t c = 0; c < 256; ++c) w32(kAnimCommandTable + 4 * c, kLeave);
    for (const auto& [c, handler] : kFixedHandlers) {
        if (c != 5 && c != 7 && c != 12 && c != 13) w32(kAnimCommandTable + 4 * c, handler);
    }
    w32(kAnimCommandTable + 4 * 8, 0x801BD018u);
    w32(kAnimCommandTable + 4 * kLinkNear, 0x801BCFF0u);
    w32(kAnimCommandTable + 4 * kLinkHold, 0x801BCFFCu);
    w32(kAnimCommandTable + 4 * kLinkTimed, 0x801BD008u);
    testkit::AnimScript s(kS);
    s.pair(1, 1).command(1, {100, 3}).command(2, {1, 2}).command(4, {8, 1, 1, 2, 3, 4, 5, 6, 7, 8}).pair(2, 2);
    s.command(6, {1, 2}).command(8, {255, 0x3C}).command(14, {3, 4}).command(kSetPlayerField, {20, 9}).pair(1, 3);
    s.command(kAttackPreset, {4, 2}).command(kLinkNear, {10, 1}).command(kLinkHold, {0, 2, 3, 4});
    s.command(kLinkTimed, {255, 5, 6, 7}).pair(3, 4);
    const std::vector<uint8_t> base = s.bytes();
    ASSERT_LE(base.size(), 96u);
    w8(slot(5), 18);
    w16(slot(5) + kObjAnimSpeed, 256);
    testkit::ByteMutator mutator(80);
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> damaged = mutator.mutate(base, true);
        for (uint32_t i = 0; i < 128; ++i) w8(kS + i, i < damaged.size() ? damaged[i] : 0);
        const uint32_t n = std::vector<uint32_t>{0, 1, 5}[mutator.below(3)];
        w8(slot(5) + 84, static_cast<uint32_t>(mutator.below(4)));
        w16(slot(n) + kObjAnimSpeed, static_cast<uint32_t>(mutator.below(0x10000)));
        w16(slot(n) + kObjTimeScale, static_cast<uint32_t>(mutator.below(0x10000)));
        if (mutator.below(4) == 0) {
            for (uint32_t i = 0; i < 32; ++i) w8(kAttackEntries + 12 * i + 2, 0);
        }
        // Slots 2-39 and what follows them; a spawned object's `player_ext` offsets lie two
        // records below it.
        const auto slots = bytes(slot(2), slot(40) - slot(2) + 64);
        const auto around = bytes(kAttackEntries - 64, 64);
        const auto behind = bytes(kAttackEntryEnd, 64);
        prepare(n, kS);
        for (int f = 0; f < 6; ++f) run_anim(n);
        const auto now = bytes(slot(2), slot(40) - slot(2) + 64);
        for (uint32_t i = 0; i < now.size(); ++i) {
            const uint32_t in = 2 + i / 256;
            if (n == 5 && (in == 5 || in == 3)) continue;
            ASSERT_EQ(now[i], slots[i]) << "round " << round << " slot " << in << " +" << i % 256;
        }
        ASSERT_EQ(bytes(kAttackEntries - 64, 64), around) << round;
        ASSERT_EQ(bytes(kAttackEntryEnd, 64), behind) << round;
        ASSERT_EQ(ctx_.ra, static_cast<int32_t>(kRunCaller));
    }
}

class AttackCommandTest : public AnimCommandTest {
protected:
    // Records 0 to `live` - 1 in use by slot 9.
    void fill(uint32_t live) {
        for (uint32_t i = 0; i < live; ++i) {
            w8(kAttackEntries + 12 * i, 9);
            w8(kAttackEntries + 12 * i + 2, 30);
        }
    }
    // Fighter 0 runs an inline attack (lifetime, attack byte, four shape points) or the
    // preset one, then a pair.
    void attack(bool preset, uint32_t lifetime, uint32_t attack_byte, std::vector<uint8_t> shape = {1, 2, 3, 4, 5, 6, 7, 8}) {
        testkit::AnimScript s(kS);
        if (preset) {
            s.command(static_cast<uint8_t>(kAttackPreset), {static_cast<uint8_t>(lifetime), static_cast<uint8_t>(attack_byte)});
        } else {
            s.command(4, {static_cast<uint8_t>(lifetime), static_cast<uint8_t>(attack_byte), shape[0], shape[1], shape[2],
                          shape[3], shape[4], shape[5], shape[6], shape[7]});
        }
        s.pair(2, 0x5A).plant(rdram_);
        play(0, kS);
    }
    std::vector<uint8_t> record(uint32_t i) const { return bytes(kAttackEntries + 12 * i, 12); }
};

TEST_F(AttackCommandTest, FillsTheFirstFreeRecordAndGoesOnBehindTheCommand) {
    fill(31);
    w8(slot(0) + 184, 0x2C);
    w16(slot(0) + 138, 0x9999);
    w16(slot(0) + kObjTimeScale, 256);
    attack(false, 8, 0x41, {0xF0, 0, 0x10, 200, 0x7F, 0xC1, 0x80, 0x3F});
    EXPECT_EQ(record(31), (std::vector<uint8_t>{0, 0, 8, 0x41, 0xF0, 63, 0x10, 7, 0x7F, 0, 0x80, 0x7E}));
    EXPECT_EQ(r32(slot(0) + 172), 0x801D943Cu);
    EXPECT_EQ(r16(slot(0) + 138), 0x2C99u);  // byte +138 from +184, +139 untouched
    EXPECT_EQ(frame(0), 0x5Au);
    EXPECT_EQ(position(0), kS + 14);

    // The first free record, although a later one belongs to the same owner.
    w8(kAttackEntries + 12 * 4 + 2, 0);
    w8(kAttackEntries + 12 * 4, 0);
    attack(false, 5, 0x42);
    EXPECT_EQ(r8(kAttackEntries + 12 * 4 + 2), 5u);
    EXPECT_EQ(r32(slot(0) + 172), kAttackEntries + 12 * 4);
}

TEST_F(AttackCommandTest, FullListMakesNothingAndPresetStillRaisesItsFlag) {
    fill(32);
    w8(kCollisionCountdown, 3);
    w16(slot(0) + 138, 0x9999);
    w32(slot(0) + 172, 0x12345678u);
    const auto list = bytes(kAttackEntries, 32 * 12);
    attack(false, 8, 0x41);
    EXPECT_EQ(position(0), kS + 14);
    attack(true, 8, 0x41);
    EXPECT_EQ(position(0), kS + 6);
    EXPECT_EQ(frame(0), 0x5Au);
    EXPECT_EQ(r8(kAttackPresetFlag), 1u);
    EXPECT_EQ(bytes(kAttackEntries, 32 * 12), list);
    EXPECT_EQ(r8(kCollisionCountdown), 3u);
    EXPECT_EQ(r16(slot(0) + 138), 0x9999u);
    EXPECT_EQ(r32(slot(0) + 172), 0x12345678u);
    EXPECT_EQ(r8(kAttackEntryEnd), 0u);  // nothing written past the list
}

TEST_F(AttackCommandTest, PresetTakesTheShapeFromTheOverlay) {
    const std::vector<uint8_t> preset = {0x11, 0x22, 0x33, 0x44, 0x55, 0xD0, 0x77, 0x88};
    for (uint32_t i = 0; i < 8; ++i) w8(kShapePreset + i, preset[i]);
    w8(slot(0) + 184, 3);
    attack(true, 9, 0x50);
    EXPECT_EQ(record(0), (std::vector<uint8_t>{0, 0, 9, 0x50, 0x11, 0x61, 0x33, 0x83, 0x55, 0x0F, 0x77, 0xC7}));
    EXPECT_EQ(r8(kAttackPresetFlag), 1u);
    EXPECT_EQ(r8(slot(0) + 138), 3u);
    EXPECT_EQ(position(0), kS + 6);
}

TEST_F(AttackCommandTest, LifetimeShortensAboveTheNormalSpeed) {
    struct Case {
        uint32_t op1, speed, lifetime;
    };
    const Case cases[] = {{0, 256, 0}, {0, 100, 0}, {0, 257, 1}, {8, 384, 6}, {1, 384, 1},
                          {240, 384, 180}, {8, 256, 8}, {3, 0xFFFF, 3}, {4, 512, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op1 << " at speed " << c.speed);
        w8(kAttackEntries + 2, 0);
        w16(slot(0) + kObjTimeScale, c.speed);
        attack(false, c.op1, 1);
        EXPECT_EQ(r8(kAttackEntries + 2), c.lifetime);
    }
}

TEST_F(AttackCommandTest, OwnerOfAnObjectThatBelongsToAFighter) {
    // Slot 6, handler number 18, belongs to fighter 1.
    testkit::AnimScript(kS).command(4, {7, 1, 0, 0, 0, 0, 0, 0, 0, 0}).pair(2, 0x5B).plant(rdram_);
    w8(slot(6), 18);
    w16(slot(6) + kObjAnimSpeed, 256);
    w8(slot(6) + 84, 1);
    play(6, kS);
    EXPECT_EQ(r8(kAttackEntries + 0), 6u);
    EXPECT_EQ(r8(kAttackEntries + 1), 1u);
    EXPECT_EQ(r32(slot(6) + 172), kAttackEntries);
    // Another handler number: the second slot is the owner's own.
    w8(slot(6), 9);
    play(6, kS);
    EXPECT_EQ(r8(kAttackEntries + 12 + 1), 6u);
}

TEST_F(AttackCommandTest, CountdownRestartsOnlyWhileRunning) {
    for (const auto& [before, after] : {std::pair{0u, 0u}, std::pair{3u, 40u}, std::pair{41u, 40u}}) {
        w8(kCollisionCountdown, before);
        w8(kAttackEntries + 2, 0);
        attack(false, 8, 1);
        EXPECT_EQ(r8(kCollisionCountdown), after) << before;
    }
}

}  // namespace
}  // namespace fight_test
