// Two computer opponents through the fight frame's input step for a few hundred frames:
// planted scripts of timed commands, a jump and script switches drive both pads and the
// input history, and the pads, the records and the learning table follow a model of the
// commands kept here; and damaged scripts that never touch the objects or the scripts.
#include "ai_fixture.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

#include "testkit/byte_mutator.h"

namespace ai_test {
namespace {

constexpr uint32_t kInputStep = 0x801AF240u;
constexpr uint32_t kPickTable = 0x801C1174u;
constexpr uint8_t kCmdDirection = 20, kCmdWait = 21, kCmdJump = 22, kCmdButtons = 23, kCmdSwitch = 24;
constexpr uint32_t kScript0 = kScriptArea, kScript1 = kScriptArea + 0x100, kScript2 = kScriptArea + 0x200;
constexpr uint32_t kSets0 = kSetTables, kSets1 = kSetTables + 0x100;
constexpr uint32_t kSet0 = kSetTables + 0x400, kSet1 = kSetTables + 0x410, kSet2 = kSetTables + 0x420;
constexpr uint32_t kMoveLinkTable = 0x801C4BBCu;
constexpr uint32_t kLinkWords = 0x80270000u;
constexpr uint32_t kLearnedCategory = 9;
constexpr uint32_t kStruckFrame = 20;
constexpr uint32_t kFrames = 300;

struct Entry {
    int8_t weight;
    uint8_t count;
};

class FightRunTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        real_routines();  // the real random draws, health lead, threat scan and script drop
        fake_reset_chain();
        for (uint32_t p = 0; p < 2; ++p) w8(slot(p) + kObjCpuFlag, 1);
        w8(slot(1) + kObjHandler, 1);
        w32(kPairDistance, 0x100000);  // far apart: no reaction rules, every range step presses
        for (uint32_t i = 0; i < 24; ++i) w8(kPickTable + i, 0x3F);

        const std::pair<uint8_t, uint32_t> handlers[] = {{kCmdDirection, 0x801C1018u}, {kCmdWait, 0x801C1008u},
                                                         {kCmdJump, 0x801C1988u},      {kCmdButtons, 0x801C1028u},
                                                         {kCmdSwitch, 0x801C1C3Cu}};
        for (const auto& [cmd, handler] : handlers) w32(kCpuAiCommandTable + 4u * cmd, handler);
        w32(kCpuAiResumeTable + 4u * kCmdDirection, 0x801C1C88u);  // press until in reach
        w32(kCpuAiResumeTable + 4u * kCmdWait, 0x801C1F2Cu);       // press
        w32(kCpuAiResumeTable + 4u * kCmdButtons, 0x801C1F2Cu);

        // Player 0 (handler 0): a loop of 5 frames right, 2 without buttons, 3 left and down.
        ScriptAsm s0(kScript0);
        for (uint8_t b : {kCmdDirection, uint8_t{2}, uint8_t{5}, uint8_t{0}, kCmdWait, uint8_t{2},
                          kCmdDirection, uint8_t{9}, uint8_t{3}, uint8_t{0}}) {
            s0.byte(b);
        }
        s0.jump2(kCmdJump, 0, kScript0);
        s0.write(rdram_);
        // Player 1 (handler 1): 4 frames of button 0x01 with right held, 1 frame without
        // buttons, then a learned script of 2 frames right, which switches back.
        ScriptAsm s1(kScript1);
        for (uint8_t b : {kCmdButtons, uint8_t{1}, uint8_t{4}, uint8_t{0xFF}, kCmdWait, uint8_t{1}, kCmdSwitch,
                          static_cast<uint8_t>(kLearnedCategory)}) {
            s1.byte(b);
        }
        s1.write(rdram_);
        ScriptAsm s2(kScript2);
        for (uint8_t b : {kCmdDirection, uint8_t{2}, uint8_t{2}, uint8_t{0}, kCmdSwitch, uint8_t{1}}) s2.byte(b);
        s2.write(rdram_);

        w32(kCpuAiScriptSets + 0, kSets0);
        w32(kCpuAiScriptSets + 4, kSets1);
        for (uint32_t c = 0; c < 64; ++c) {
            w32(kSets0 + 4 * c, kSet0);
            w32(kSets1 + 4 * c, c == kLearnedCategory ? kSet2 : kSet1);
        }
        for (const auto& [set, script] : {std::pair{kSet0, kScript0}, {kSet1, kScript1}, {kSet2, kScript2}}) {
            w16(set, 1);
            w32(set + 4, script);
        }
        // Learning entries that decay, and the learned script's own entry.
        learned_ = {{learn_entry(kLearnedCategory, 0), {0, 0}},
                    {learn_entry(20, 2), {5, 0x32}},
                    {learn_entry(33, 1), {-3, 0x10}},
                    {learn_entry(50, 15), {-128, 0xF1}}};
        for (const auto& [a, e] : learned_) {
            w8(a, static_cast<uint8_t>(e.weight));
            w8(a + 1, e.count);
        }
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) const {
        std::vector<uint8_t> out(n);
        for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(r8(at + i));
        return out;
    }
    static uint32_t learn_entry(uint32_t category, uint32_t alternative) {
        return kCpuAiLearnTable + 32u * category + 2u * alternative;
    }

    // The pad word (held << 16 | pressed) and the record's word and count after frame f
    // (from 1) of each player's script.
    struct Expected {
        uint32_t pad, word, count;
    };
    static Expected player0(uint32_t f) {
        const uint32_t phase = (f - 1) % 10;
        if (phase < 5) return {0x01000000u, 0x100u, 4 - phase};
        if (phase < 7) return {0, 0, 6 - phase};
        return {0x02800000u, 0x280u, 9 - phase};
    }
    static Expected player1(uint32_t f) {
        const uint32_t phase = (f - 1) % 7;
        if (phase < 4) return {0x02010001u, 0x00010201u, 3 - phase};
        if (phase < 5) return {0, 0, 0};
        return {0x01000000u, 0x100u, 6 - phase};
    }

    // The learning model: one upkeep per run, the learned script's start in player 1's run.
    void upkeep(bool own_struck) {
        tick_ = (tick_ + 1u) & 0xFFFFu;
        if ((tick_ & 63u) == 0) {
            for (auto& [a, e] : learned_) {
                if ((e.count & 0x0Fu) != 0) {
                    --e.count;
                } else if (e.weight > 0) {
                    --e.weight;
                } else if (e.weight < 0) {
                    ++e.weight;
                }
            }
        }
        if (slot_ == 0) return;
        if (window_ == 0) {
            slot_ = 0;
            return;
        }
        --window_;
        if (own_struck) {
            learned_[slot_].weight = static_cast<int8_t>(learned_[slot_].weight - 8);
            slot_ = 0;
        }
    }
    void learned_start() {
        slot_ = learn_entry(kLearnedCategory, 0);
        window_ = 170;
        Entry& e = learned_[slot_];
        if (e.count < 240u) {
            e.count = static_cast<uint8_t>(((e.count + 16u) & 0xF0u) | 12u);
        } else {
            e.weight = static_cast<int8_t>(e.weight >> 1);
            e.count = 0x8C;
        }
    }

    std::map<uint32_t, Entry> learned_;
    uint32_t tick_ = 0, slot_ = 0, window_ = 0;
};

TEST_F(FightRunTest, TwoOpponentsDriveThePadsAndHistoryAsTheirScriptsSay) {
    for (uint32_t f = 1; f <= kFrames; ++f) {
        SCOPED_TRACE(f);
        // One frame on which the first fighter is struck: the learned entry loses 8.
        w8(slot(0) + 44, f == kStruckFrame ? 0x20u : 0u);
        const uint32_t at = r32(kInputHistoryIndex);
        ctx_.a0 = 0;
        ctx_.a1 = 0;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kInputStep);
        ASSERT_EQ(ctx_.sp, static_cast<int32_t>(kStack));

        upkeep(f == kStruckFrame);
        upkeep(false);
        if ((f - 1) % 7 == 5) learned_start();

        const Expected e[] = {player0(f), player1(f)};
        for (uint32_t p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            ASSERT_EQ(r32(kPadBits + 4 * p), e[p].pad);
            ASSERT_EQ(r32(kInputHistory + kInputHistoryRingBytes * p + at), e[p].pad);
            ASSERT_EQ(r32(record(p) + 8), e[p].word);
            ASSERT_EQ(r8(record(p) + 5), e[p].count);
        }
        ASSERT_EQ(r32(kInputHistoryIndex), (at + 4) & 0x3FCu);
        for (const auto& [a, entry] : learned_) {
            ASSERT_EQ(r8s(a), entry.weight) << std::hex << a;
            ASSERT_EQ(r8(a + 1), entry.count) << std::hex << a;
        }
        ASSERT_EQ(r32(kCpuAiLearnSlot), slot_);
        ASSERT_EQ(r8(kCpuAiLearnWindow), window_);
    }
    EXPECT_EQ(r16(kCpuAiTick), 2 * kFrames);
}


// Damaged scripts of the commands that take no target word (any command byte names one of
// them or a per-frame step): every run ends, and nothing outside the opponent's own state
// changes (the spawned objects, the scripts and the handler tables).
TEST_F(FightRunTest, DamagedScriptsKeepToTheOpponentsOwnState) {
    const uint32_t commands[] = {0x801C0FD8u, 0x801C0FE0u, 0x801C0FE8u, 0x801C1008u, 0x801C1018u,
                                 0x801C1020u, 0x801C1028u, 0x801C1150u, 0x801C118Cu, 0x801C1544u,
                                 0x801C1554u, 0x801C199Cu, 0x801C1C3Cu, 0x801C1AA4u};
    const uint32_t steps[] = {0x801C1AACu, 0x801C1C58u, 0x801C1C88u, 0x801C1CB8u, 0x801C1F50u,
                              0x801C1FECu, 0x801C2000u, 0x801C2028u, 0x801C2058u, 0x801C207Cu,
                              0x801C2118u, 0x801C2174u, 0x801C1F2Cu};
    // The command table holds 51 entries and runs on into the resume table, which holds
    // steps for every command byte: a byte of 51 or more runs a step as its command.
    for (uint32_t b = 1; b < 51; ++b) w32(kCpuAiCommandTable + 4 * b, commands[b % std::size(commands)]);
    for (uint32_t b = 0; b < 256; ++b) w32(kCpuAiResumeTable + 4 * b, steps[(b * 7) % std::size(steps)]);
    // Any category byte names a set holding the damaged script, for both handlers.
    for (uint32_t c = 0; c < 256; ++c) w32(kSets0 + 4 * c, kSet0);
    w32(kCpuAiScriptSets + 4, kSets0);
    // Move-link lists of both handlers: every index gives the list {3, 7}.
    for (uint32_t h = 0; h < 2; ++h) w32(kMoveLinkTable + 4 * h, kLinkWords);
    for (uint32_t i = 0; i < 64; ++i) w32(kLinkWords + 4 * i, kLinkWords + 0x100);
    w8(kLinkWords + 0x100, 3);
    w8(kLinkWords + 0x101, 7);
    // Threats of both players, near and far.
    for (uint32_t i = 0; i < 6; ++i) {
        w8(slot(2 + i) + kObjHandler, 18);
        w8(slot(2 + i) + 84, i & 1u);
        w32(slot(2 + i) + 4, 0x3000u * i);
        w32(slot(2 + i) + 104, 0x3000u * i);
    }
    const std::vector<uint8_t> base = {1, 2, 5, 0,  2, 9, 3, 0xC3, 3, 4, 5, 6, 4, 7, 5, 200, 6, 3,
                                       7, 1, 8, 12, 9, 0, 10, 4, 11, 2, 12, 9, 13, 0, 3, 14};
    testkit::ByteMutator mutator(96);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = mutator.mutate(base, true);
        if (damaged[0] == 0) damaged[0] = 1;  // a script that ends at once stops the program
        for (uint32_t i = 0; i < 64; ++i) w8(kScript0 + i, i < damaged.size() ? damaged[i] : 0);
        w32(kPairDistance, static_cast<uint32_t>(mutator.below(0x20000)));
        w8(kCpuLevel, 1 + static_cast<uint32_t>(mutator.below(50)));
        for (uint32_t p = 0; p < 2; ++p) {
            w32(record(p), 0);
            w32(slot(p) + 152, mutator.below(2) == 0 ? 0 : static_cast<uint32_t>(mutator.below(0x4000)));
            w8(slot(p) + 44, static_cast<uint32_t>(mutator.below(256)));
            w8(slot(p) + 168, static_cast<uint32_t>(mutator.below(256)) & 0x3Fu);
        }
        const auto objects = bytes(slot(2), slot(40) - slot(2));
        const auto scripts = bytes(kScriptArea, 0x800);
        const auto tables = bytes(kCpuAiCommandTable, kCpuAiResumeTable + 0x400 - kCpuAiCommandTable);
        for (int f = 0; f < 12; ++f) {
            ctx_.a0 = 0;
            ctx_.a1 = 0;
            ctx_.sp = static_cast<int32_t>(kStack);
            run(kInputStep);
            ASSERT_EQ(ctx_.sp, static_cast<int32_t>(kStack)) << round;
        }
        ASSERT_EQ(bytes(slot(2), slot(40) - slot(2)), objects) << round;
        ASSERT_EQ(bytes(kScriptArea, 0x800), scripts) << round;
        ASSERT_EQ(bytes(kCpuAiCommandTable, kCpuAiResumeTable + 0x400 - kCpuAiCommandTable), tables) << round;
    }
}

}  // namespace
}  // namespace ai_test
