// The computer opponent's script start: one alternative of the category's script set,
// from category 3 on chosen with the weights learned during the fight.
#include <cstdio>

#include "dedara/kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/ai/routines.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace ai_ram;
using namespace fight_ram;
using namespace ram_access;

namespace {

// Room for four 32-bit slots: ra, s1, s2 and s3.
constexpr uint32_t kFrameBytes = 16u;
// Cap on the random tries for a script that fits. After that many misses one further draw is taken
// whatever it hits, so the search ends.
constexpr uint32_t kDraws = 100u;
constexpr uint32_t kLearnedFrom = 3u;
constexpr uint32_t kLearnWindowRuns = 170u;

// A learning entry is two bytes: a signed weight, then a byte whose upper four bits count the
// uses, so the count runs from 0 to 15.
uint32_t use_count(const uint8_t* rdram, uint32_t entry) { return rd8(rdram, entry + 1) >> 4; }

// Score of an entry: weight / count, truncating toward zero; 0 for an unused entry.
int32_t score(const uint8_t* rdram, uint32_t entry) {
    const int32_t count = static_cast<int32_t>(use_count(rdram, entry));
    return count == 0 ? 0 : rd8s(rdram, entry) / count;
}

// Stops before the count serves as a divisor: with 0 scripts the modulo that picks one would
// divide by zero.
[[noreturn]] void empty_set(uint32_t fighter, uint32_t category, uint32_t set) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "cpu opponent: the script set of fighter %u, category %u at %08X holds no scripts", fighter,
                  category, set);
    dedara::fatal_error("cpu_ai_start_script", __LINE__, text);
}

}  // namespace

// t3 = category; t9 = the chosen script's first command. Keeps s1 (the set), s2 (the
// learning row) and s3 (the count) in its frame; s0 counts draws.
void cpu_ai_start_script(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0BF4, 0x801C0BF6, 0x801C0BFE, 0x801C0C06, 0x801C0C0E, 0x801C0C16, 0x801C0C1E);
    // The lesson path leaves before the frame is pushed, so it has no registers to restore.
    if (rd8(rdram, kLessonKind) == 0) goto choose;
    DEDARA_CALL(0x801C0BF6, 0x801C0BE8, cpu_ai_fallback_script);
    return;

choose:
    ctx->sp -= kFrameBytes;
    dedara::sw(rdram, ctx->sp + 0, static_cast<uint64_t>(ctx->ra));
    dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->s1));
    dedara::sw(rdram, ctx->sp + 8, static_cast<uint64_t>(ctx->s2));
    dedara::sw(rdram, ctx->sp + 12, static_cast<uint64_t>(ctx->s3));
    {
        const uint32_t k1 = u32(ctx->k1);
        const uint32_t category = u32(ctx->t3) & 0xFFu;
        wr16(rdram, k1 + kRecCommand, 0);
        wr8(rdram, k1 + kRecCategory, category);
        wr8(rdram, k1 + kRecCounter, 0);
        wr8(rdram, k1 + kRecCategoryCopy, category);
        wr8(rdram, kCpuAiStartCategory, category);
        const uint32_t fighter = rd8(rdram, u32(ctx->fp));
        // The fighter's byte picks a table of set addresses and the category picks the set in it.
        // A set is a 16-bit count at +0, then script addresses from +4.
        const uint32_t set = rd32(rdram, rd32(rdram, kCpuAiScriptSets + 4u * fighter) + 4u * category);
        ctx->s1 = reg(set);
        ctx->s3 = rd16(rdram, set);
        if (u32(ctx->s3) == 0) empty_set(fighter, category, set);
        // A row has room for 16 two-byte entries, so a learned category's set must not hold more
        // than 16 scripts, or its entries run into the next row.
        ctx->s2 = reg(kCpuAiLearnTable + 32u * category);
        if (category >= kLearnedFrom) goto learned;
    }
    DEDARA_CALL_VRAM(0x801C0BFE, fight_callee::kGameRandom);
    ctx->s0 = u32(ctx->a2) % u32(ctx->s3);
    goto chosen;

learned:
    // One unused script is enough to put trying it before playing by score.
    for (uint32_t i = 0; i < u32(ctx->s3); ++i) {
        if (use_count(rdram, u32(ctx->s2) + 2u * i) == 0) goto explore;
    }
    goto exploit;

explore:
    ctx->k0 = 0;
explore_draw:
    DEDARA_CALL_VRAM(0x801C0C06, fight_callee::kGameRandom);
    ctx->s0 = u32(ctx->a2) % u32(ctx->s3);
    if (use_count(rdram, u32(ctx->s2) + 2u * u32(ctx->s0)) == 0) goto chosen;
    ctx->k0 = ctx->k0 + 1;
    if (u32(ctx->k0) < kDraws) goto explore_draw;
    DEDARA_CALL_VRAM(0x801C0C0E, fight_callee::kGameRandom);
    ctx->s0 = u32(ctx->a2) % u32(ctx->s3);
    goto chosen;

exploit:
    {
        // Below any possible score, since a signed byte divided by a count is never less than
        // -128.
        int32_t best = -1000;
        for (uint32_t i = 0; i < u32(ctx->s3); ++i) {
            const int32_t s = score(rdram, u32(ctx->s2) + 2u * i);
            if (s > best) best = s;
        }
        // Scripts within 3 points of the best stay eligible, which keeps the choice varied: with a
        // best of 5, scores from 2 up pass.
        ctx->t6 = best - 3;
    }
    ctx->k0 = 0;
exploit_draw:
    DEDARA_CALL_VRAM(0x801C0C16, fight_callee::kGameRandom);
    ctx->s0 = u32(ctx->a2) % u32(ctx->s3);
    if (score(rdram, u32(ctx->s2) + 2u * u32(ctx->s0)) >= static_cast<int32_t>(ctx->t6)) goto chosen;
    ctx->k0 = ctx->k0 + 1;
    if (u32(ctx->k0) < kDraws) goto exploit_draw;
    DEDARA_CALL_VRAM(0x801C0C1E, fight_callee::kGameRandom);
    ctx->s0 = u32(ctx->a2) % u32(ctx->s3);

chosen:
    {
        const uint32_t m = u32(ctx->s0);
        wr8(rdram, kCpuAiStartAlternative, m);
        ctx->t9 = reg(rd32(rdram, u32(ctx->s1) + 4u + 4u * m));
        if ((u32(ctx->t3) & 0xFFu) >= kLearnedFrom) {
            const uint32_t entry = u32(ctx->s2) + 2u * m;
            wr32(rdram, kCpuAiLearnSlot, entry);
            wr8(rdram, kCpuAiLearnWindow, kLearnWindowRuns);
            const uint32_t b1 = rd8(rdram, entry + 1);
            if (b1 < 240u) {
                // Adds one use and sets the low four bits to 12 whatever they were: 0x35 becomes
                // 0x4C.
                wr8(rdram, entry + 1, ((b1 + 16u) & 0xF0u) | 12u);
            } else {
                // The count is full at 15, so weight and count are both halved, which roughly
                // keeps their quotient: weight 90 with 15 uses scores 6, then 45 with 8 uses
                // scores 5.
                wr8(rdram, entry, static_cast<uint32_t>(rd8s(rdram, entry) >> 1));
                wr8(rdram, entry + 1, 0x8Cu);
            }
        }
    }
    ctx->ra = dedara::lw(rdram, ctx->sp + 0);
    ctx->s1 = dedara::lw(rdram, ctx->sp + 4);
    ctx->s2 = dedara::lw(rdram, ctx->sp + 8);
    ctx->s3 = dedara::lw(rdram, ctx->sp + 12);
    ctx->sp += kFrameBytes;
}

DEDARA_REGISTER(kSectionFight, 0x801C0BF4, dedara::kSizeToNext, cpu_ai_start_script);

}  // namespace bmk::translated
