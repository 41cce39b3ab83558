#pragma once
// Fixture of the computer opponent's tests: the fight fixture plus a script assembler that
// lays commands out as the handlers read them, planted handler tables holding the real
// entry addresses, script sets, and fakes that keep neighbours out of the way (the reset
// chain, the health lead, the threat scan and the script drop); tests that want the real
// ones call real_routines().
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "../fight/fight_fixture.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "translated/fight/object_helpers.h"
#include "translated/hooks/adjustments.h"
#include "translated/sections.h"

namespace ai_test {

using namespace bmk::translated::ai_ram;
using namespace fight_test;

// Entries of the interpreter and of the test commands.
inline constexpr uint32_t kRun = 0x801C0150u;
inline constexpr uint32_t kNextCommand = 0x801C0B58u;
inline constexpr uint32_t kDispatchLoaded = 0x801C0B5Cu;
inline constexpr uint32_t kContinueCommand = 0x801C0BACu;
inline constexpr uint32_t kEndFrame = 0x801C0BD4u;
inline constexpr uint32_t kStartScript = 0x801C0BF4u;
inline constexpr uint32_t kJumpIfOpponentByte = 0x801C1578u;
inline constexpr uint32_t kJumpIfOwnByte = 0x801C1580u;
inline constexpr uint32_t kJumpIfDistanceAtLeast = 0x801C15FCu;
inline constexpr uint32_t kJumpIfLevelAtLeast = 0x801C161Cu;
inline constexpr uint32_t kJumpIfVspeedAtLeast = 0x801C165Cu;
inline constexpr uint32_t kJumpByChance = 0x801C167Cu;
inline constexpr uint32_t kJumpIfOpponentStatus40 = 0x801C16A0u;
inline constexpr uint32_t kJumpIfChanceRecent80 = 0x801C16D0u;
inline constexpr uint32_t kSelect1 = 0x801C17F4u;
inline constexpr uint32_t kSelect2 = 0x801C1800u;
inline constexpr uint32_t kSelect3 = 0x801C180Cu;
inline constexpr uint32_t kSelect4 = 0x801C1818u;

// Made-up handlers planted by tests.
inline constexpr uint32_t kStopHandler = 0x801C3F00u;    // ends the frame
inline constexpr uint32_t kTimedHandler = 0x801C3F10u;   // starts a three-run timed command
inline constexpr uint32_t kTimedResume = 0x801C3F20u;    // counts it down, ends the frame
inline constexpr uint32_t kCountingJump = 0x801C3F30u;   // counts, then the real level test

// Command bytes of the planted table.
inline constexpr uint8_t kCmdStop = 1, kCmdTimed = 2, kCmdLevelAtLeast = 3, kCmdCounting = 4;

inline constexpr uint32_t kScriptArea = 0x80250000u;
inline constexpr uint32_t kSetTables = 0x80260000u;
inline constexpr uint32_t kRecord0 = 0x801D9548u;
inline constexpr uint32_t kRandomStub = 0x801B6578u;

// Lays out script commands from `base` on, by the handlers' alignment rules.
class ScriptAsm {
public:
    explicit ScriptAsm(uint32_t base) : base_(base), at_(base) {}
    uint32_t here() const { return at_; }
    // Fills up to `address`; a layout whose operands run into its own words is refused.
    void pad_to(uint32_t address) {
        EXPECT_LE(at_, address) << "operands overlap the word at " << std::hex << address;
        while (at_ < address) byte(0xEE);
    }
    void byte(uint8_t b) { bytes_[at_++] = b; }
    // A 2-byte jump command: target word at A + 4, next command at A + 8.
    void jump2(uint8_t cmd, uint8_t operand, uint32_t target) {
        const uint32_t a = at_ & ~3u;
        byte(cmd);
        byte(operand);
        pad_to(a + 4);
        word(target);
    }
    // A 4-byte byte test: next command at (t9 + 10) rounded down, target word before it.
    void byte_test(uint8_t cmd, uint8_t o, uint8_t m, uint8_t v, uint32_t target) {
        const uint32_t next = (at_ + 10u) & ~3u;
        for (uint8_t b : {cmd, o, m, v}) byte(b);
        pad_to(next - 4);
        word(target);
    }
    // A select command of n cases: n case bytes, target words from (t9 + c) rounded down.
    void select(uint8_t cmd, const std::vector<uint8_t>& cases, const std::vector<uint32_t>& targets) {
        static constexpr uint32_t kC[] = {0, 4, 6, 6, 8};
        const uint32_t t = (at_ + kC[cases.size()]) & ~3u;
        byte(cmd);
        for (uint8_t k : cases) byte(k);
        pad_to(t);
        for (uint32_t w : targets) word(w);
    }
    void word(uint32_t w) {
        for (int s = 24; s >= 0; s -= 8) byte(static_cast<uint8_t>(w >> s));
    }
    void write(uint8_t* rdram) const {
        for (const auto& [a, b] : bytes_) dedara::sb(rdram, static_cast<int32_t>(a), b);
    }

private:
    uint32_t base_, at_;
    std::map<uint32_t, uint8_t> bytes_;
};

class AiTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        bmk::translated::hooks::seed_count_generator(true, 0x1234567u);
        fake_reset_chain();
        fakes_.add(bmk::translated::ai_callee::kCpuAiHealthLead, [this](uint8_t*, DedaraContext* ctx) { ctx->s6 = lead_; });
        fakes_.add(bmk::translated::ai_callee::kCpuAiThreatScan,
                   [](uint8_t*, DedaraContext* ctx) { ctx->t3 = 0x10000000; });
        fakes_.add(bmk::translated::ai_callee::kCpuAiDropScript, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->k1, 0);
            dedara::get_function(kEndFrame)(rdram, ctx);
        });
        // Random draws: queued values first, then the real generator; every draw counted.
        fakes_.add(kRandomStub, [this](uint8_t* rdram, DedaraContext* ctx) {
            if (!randoms_.empty()) {
                ctx->a2 = randoms_.front();
                randoms_.pop_front();
                return;
            }
            bmk::translated::game_random(rdram, ctx);
        });
        plant_handlers();
        fighters();
    }
    void TearDown() override {
        bmk::translated::hooks::reset_adjustments_for_tests();
        FightTest::TearDown();
    }

    // Drops every fake and puts the real routines back at their addresses (a fake takes
    // the function table's entry, which dropping the fake leaves behind).
    void real_routines() {
        fakes_.reset();
        dedara::reset_code_sections();
        const auto& fight = bmk::translated::kSectionSpans[bmk::translated::kSectionFight];
        dedara::overlay_load(fight.rom, fight.ram, fight.size);
    }

    // Part of the reset chain that the opponent enters; each entry falls into the next.
    void fake_reset_chain() {
        auto tail = [](uint8_t* rdram, DedaraContext* ctx) {
            ctx->v1 = dedara::lw(rdram, ctx->sp + 4);
            dedara::sb(rdram, static_cast<int32_t>(kAiRunEndFlag), 0);
            ctx->sp += 8;
        };
        auto from138 = [tail](uint8_t* rdram, DedaraContext* ctx) {
            ctx->ra = dedara::lw(rdram, ctx->sp + 0);
            tail(rdram, ctx);
        };
        auto from128 = [from138](uint8_t* rdram, DedaraContext* ctx) {
            for (int64_t a = ctx->k1; a < ctx->t3; a += 4) dedara::sw(rdram, a, 0);
            dedara::sh(rdram, ctx->fp + 214, 0);
            from138(rdram, ctx);
        };
        auto from120 = [from128](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sh(rdram, ctx->fp + 168, 0);
            ctx->t3 = ctx->k1 + 32;
            from128(rdram, ctx);
        };
        fakes_.add(0x801C011Cu, [from120](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sb(rdram, ctx->fp + 191, 0);
            from120(rdram, ctx);
        });
        fakes_.add(0x801C0120u, from120);
        fakes_.add(0x801C0128u, from128);
        fakes_.add(0x801C0138u, from138);
        fakes_.add(0x801C013Cu, tail);
    }

    void plant_handlers() {
        w32(kCpuAiCommandTable + 4 * kCmdStop, kStopHandler);
        w32(kCpuAiCommandTable + 4 * kCmdTimed, kTimedHandler);
        w32(kCpuAiResumeTable + 4 * kCmdTimed, kTimedResume);
        w32(kCpuAiCommandTable + 4 * kCmdLevelAtLeast, kJumpIfLevelAtLeast);
        w32(kCpuAiCommandTable + 4 * kCmdCounting, kCountingJump);
        fakes_.add(kStopHandler, [](uint8_t* rdram, DedaraContext* ctx) { dedara::get_function(kEndFrame)(rdram, ctx); });
        fakes_.add(kTimedHandler, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sb(rdram, ctx->k1 + kRecFramesLeft, 3);
            dedara::sw(rdram, ctx->k1 + kRecButtons, 0x00010001);
            ctx->t9 += 1;
            dedara::get_function(kContinueCommand)(rdram, ctx);
        });
        fakes_.add(kTimedResume, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sb(rdram, ctx->k1 + kRecFramesLeft, dedara::lbu(rdram, ctx->k1 + kRecFramesLeft) - 1);
            dedara::get_function(kEndFrame)(rdram, ctx);
        });
        fakes_.add(kCountingJump,
                   [](uint8_t* rdram, DedaraContext* ctx) { dedara::get_function(kJumpIfLevelAtLeast)(rdram, ctx); });
    }

    // Two fighters of handler number 0 on the floor with full health, level 50, and one
    // script set (a single script that stops) for every category.
    void fighters() {
        for (uint32_t p = 0; p < 2; ++p) w16(slot(p) + 84, 0x7800);
        w8(kCpuLevel, 50);
        w32(kPairDistance, 0x8000);
        ScriptAsm s(kScriptArea);
        s.byte(kCmdStop);
        s.write(rdram_);
        script_set_all({kScriptArea});
    }
    // Every category of fighter 0 gets the set holding `scripts`.
    void script_set_all(const std::vector<uint32_t>& scripts, uint32_t count_override = 0xFFFFFFFFu) {
        const uint32_t table = kSetTables, set = kSetTables + 0x400;
        w32(kCpuAiScriptSets, table);
        for (uint32_t c = 0; c < 64; ++c) w32(table + 4 * c, set);
        w16(set, count_override == 0xFFFFFFFFu ? static_cast<uint32_t>(scripts.size()) : count_override);
        for (size_t i = 0; i < scripts.size(); ++i) w32(set + 4 + 4 * static_cast<uint32_t>(i), scripts[i]);
    }

    void run_ai(uint32_t player) {
        ctx_.v1 = player;
        ctx_.sp = static_cast<int32_t>(kStack);
        run(kRun);
    }
    uint32_t record(uint32_t p) const { return kRecord0 + 32 * p; }

    int64_t lead_ = 0;
    std::deque<int64_t> randoms_;
};

}  // namespace ai_test
