// The whole game's cartridge as the fight's routines meet it: the console's RAM as the start
// and the fight overlay's load leave it (the resident block and the overlay inflated from the
// cartridge), the fighters placed and set up by the round's own set-up, and whole fight
// frames run with every fight routine real, player 1 at the pads.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "dedara/rdram.h"
#include "testkit/big_stack.h"
#include "testkit/busy_fight.h"
#include "testkit/rdram_fixture.h"
#include "translated/fight/fight_ram.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"
#include "translated/sections.h"
#include "code_blocks.h"
#include "whole_game.h"

namespace {

namespace ft = bmk::translated;
namespace fr = bmk::translated::fight_ram;
namespace bf = testkit::busy_fight;

constexpr uint32_t kBootRom = 0x1000, kBootRam = 0x80000400u, kBootBytes = 0x100000;
constexpr uint32_t kFightFrame = 0x801AE460u;
constexpr uint32_t kFightersPlaceForRound = 0x801BAF8Cu, kRoundSetupPlayers = 0x801BAD14u;
constexpr uint32_t kAttackEntries = 0x801D92C8u, kAttackEntryBytes = 12, kAttackEntryCount = 32;
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kFullHealth = 0x7800u;

class WholeGameFightTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        rom_ = e2e::whole_game_cartridge();
        ft::hooks::reset_hook_services();
        ft::hooks::reset_game_hooks_for_tests();
        dedara::register_code_sections(ft::section_table(), ft::overlay_section_table());
        dedara::reset_code_sections();
        for (uint32_t i = 0; i < kBootBytes; ++i) w8(kBootRam + i, rom_[kBootRom + i]);
        load_block(0);
        load_block(2);
        const auto& fight = ft::kSectionSpans[ft::kSectionFight];
        dedara::overlay_load(fight.rom, fight.ram, fight.size);
        dedara::init_context(&ctx_);
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = static_cast<int32_t>(0x80011850u);
    }
    void TearDown() override {
        ft::hooks::reset_game_hooks_for_tests();
        RdramTest::TearDown();
    }

    // Code block n (0 resident, 2 the fight overlay) as its loader brings it: its packed
    // block inflated to its RAM.
    void load_block(uint32_t n) {
        const std::vector<uint8_t> image = e2e::inflated_block(rom_, n);
        const auto& block = bmk::translated::hooks::kKnownOverlays[n];
        ASSERT_EQ(image.size(), block.size);
        for (uint32_t i = 0; i < image.size(); ++i) w8(block.ram_start + i, image[i]);
    }

    // A fight of the characters the run chooses (player 1 the second, the computer's side the
    // first) on arena 6, set up as the fight's start sets a round up.
    void set_up_round() {
        w8(fr::kStageByte, 6);
        w8(fr::kFightPlayerInfo, 1);
        w8(fr::kFightPlayerInfo + 4, 0);
        call(kFightersPlaceForRound);
        call(kRoundSetupPlayers);
    }
    void call(uint32_t vram) {
        DedaraContext c = ctx_;
        dedara::get_function(vram)(rdram_, &c);
    }
    // One fight frame with player 1's pad bits `p1` (player 2's idle).
    void frame(uint32_t p1) {
        DedaraContext c = ctx_;
        c.a0 = static_cast<int32_t>(p1);
        c.a1 = 0;
        dedara::get_function(kFightFrame)(rdram_, &c);
    }
    // Player 1's command move from the pads, played out; true when its attack was out after
    // some frame (a hit spends it in the frame that puts it out).
    bool strike() {
        for (uint32_t k = 0; k < 4; ++k) frame(bf::kForward);
        frame(0);
        frame(bf::kButtonA);
        bool out = false;
        for (uint32_t k = 0; k < 60; ++k) {
            frame(0);
            out = out || live_attacks() != 0;
        }
        EXPECT_EQ(r8(fr::kPlayerExt + 128), 0u) << "the move is over";
        return out;
    }
    uint32_t live_attacks() const {
        uint32_t n = 0;
        for (uint32_t e = 0; e < kAttackEntryCount; ++e) n += r8(kAttackEntries + kAttackEntryBytes * e + 2) != 0;
        return n;
    }

    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    int32_t r32s(uint32_t a) const { return dedara::lw(rdram_, static_cast<int32_t>(a)); }
    static uint32_t slot(uint32_t n) { return fr::kFightObject + 256 * n; }
    uint32_t health(uint32_t n) const { return r16(slot(n) + fr::kObjHealth); }

    std::vector<uint8_t> rom_;
    DedaraContext ctx_{};
};

// Player 1's command move (forward, then A) strikes. From where the round puts the fighters
// (the start record's 128 units apart, each at the round's pace), once the round's opening
// count has run down, the strike takes more than half the opponent's health bar (two strikes empty it), once, however
// many frames its attack stays out, and the striker keeps its own. Walked back out of reach,
// the same strike puts its attack out and takes nothing.
TEST_F(WholeGameFightTest, TheCommandMoveStrikesAnOpponentInReachForMoreThanHalfItsBar) {
    set_up_round();
    EXPECT_EQ(r32s(slot(1) + 4) - r32s(slot(0) + 4), 128 * 256);
    testkit::run_on_big_stack([&] {
        for (uint32_t f = 0; f < 150; ++f) frame(0);
        ASSERT_LT(r8(fr::kIntroCountdown), 32u) << "the round's opening count still runs";
        strike();
        const uint32_t after_strike = health(1);
        EXPECT_LT(after_strike, kFullHealth / 2);
        EXPECT_GT(after_strike, 0u);
        EXPECT_EQ(health(0), kFullHealth);

        const int32_t near_x = r32s(slot(0) + 4);
        for (uint32_t k = 0; k < 200; ++k) frame(bf::kBack);
        EXPECT_LT(r32s(slot(0) + 4), near_x - 100 * 256) << "player 1 walked back";
        EXPECT_TRUE(strike());
        EXPECT_EQ(health(1), after_strike);
        EXPECT_EQ(health(0), kFullHealth);
    });
}

// Knock-outs: a strike that empties the opponent's health on its first bar revives it at full
// health on its second; emptied again, it ends the round, the opponent named as the one who
// went down (round-end slot 8 + its slot), and once the round-end count has run the round is
// settled for player 1.
TEST_F(WholeGameFightTest, AFighterEmptiedOnItsSecondBarLosesTheRound) {
    using bmk::translated::fight_ram::kObjLastBar;
    constexpr uint32_t kRoundEndSlot = 0x801D8806u, kRoundResult = 0x801D8840u;
    set_up_round();
    testkit::run_on_big_stack([&] {
        for (uint32_t f = 0; f < 150; ++f) frame(0);
        w16(slot(1) + fr::kObjHealth, 0x400);  // less than a strike takes
        strike();
        EXPECT_EQ(health(1), kFullHealth);
        EXPECT_EQ(r8(slot(1) + kObjLastBar), 1u);
        EXPECT_EQ(r8(kRoundEndSlot), 0u);

        for (uint32_t k = 0; k < 60; ++k) frame(bf::kForward);  // back in reach after the knock-back
        frame(0);
        w16(slot(1) + fr::kObjHealth, 0x400);
        strike();
        EXPECT_EQ(health(1), 0u);
        EXPECT_EQ(r8(kRoundEndSlot), 8u + 1u);
        for (uint32_t k = 0; k < 300; ++k) frame(0);
        EXPECT_EQ(r32s(kRoundResult), 1);
        EXPECT_EQ(health(0), kFullHealth);
    });
}

}  // namespace
