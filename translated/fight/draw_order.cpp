// The draw-order list: the fight draws its objects from position 40 down to position 1,
// so position 1 is drawn last, in front. A slot's position is looked up, or the slot is
// moved to a position while every other slot keeps its place in the order.
#include <atomic>
#include <cstdio>

#include "fight_kit.h"
#include "translated/fight/anim.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

// draw_order_contains compares only the first 38 positions.
constexpr uint32_t kComparedPositions = 38u;

std::atomic<bool> g_bad_position_logged{false};

}  // namespace

void draw_order_contains(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC4FC);
    uint32_t position = 1;
    uint32_t at = kDrawOrderList;
    for (;;) {
        ctx->a3 = rd8(rdram, at);
        if (ctx->a3 == ctx->s0) break;
        ++position;
        ctx->at = kComparedPositions + 1;
        ++at;
        if (position == kComparedPositions + 1) break;
    }
    ctx->t8 = position;
    ctx->t0 = reg(at);
}

void draw_order_move(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BC52C);
    const int64_t slot = ctx->gp;
    const uint32_t target = u32(ctx->t8);
    if (target < 1 || target > kDrawOrderSlots) {
        // Outside the list: nothing is moved (the game would drop the slot).
        if (!g_bad_position_logged.exchange(true, std::memory_order_relaxed)) {
            std::fprintf(stderr, "[bmk] draw order: slot %d cannot move to position %d; the list stays as it is\n",
                         static_cast<int32_t>(slot), static_cast<int32_t>(target));
        }
        return;
    }
    if (rd8(rdram, kDrawOrderList + target - 1) == slot) return;

    // The scratch is written byte by byte while the read cursor walks the list; with a list
    // that is not a permutation the cursor reads on into the scratch, as the game does.
    uint32_t read = kDrawOrderList;
    uint32_t steps = 0;
    for (uint32_t d = 1; d <= kDrawOrderSlots; ++d) {
        uint32_t value = static_cast<uint32_t>(slot) & 0xFFu;
        if (d != target) {
            while (rd8(rdram, read) == slot) {
                ++read;
                walk_step(steps, "draw-order list", kDrawOrderList);
            }
            value = rd8(rdram, read);
            ++read;
        }
        wr8(rdram, kDrawOrderScratch + d - 1, value);
    }
    uint32_t word = 0;
    for (uint32_t i = 0; i < kDrawOrderSlots; i += 4) {
        word = rd32(rdram, kDrawOrderScratch + i);
        wr32(rdram, kDrawOrderList + i, word);
    }
    ctx->t0 = reg(kDrawOrderList + kDrawOrderSlots);
    ctx->t1 = reg(kDrawOrderScratch + kDrawOrderSlots);
    ctx->t2 = reg(word);
    ctx->t4 = reg(kDrawOrderScratch);
    ctx->t8 = kDrawOrderSlots + 1;
}

DEDARA_REGISTER(kSectionFight, 0x801BC4FC, dedara::kSizeToNext, draw_order_contains);
DEDARA_REGISTER(kSectionFight, 0x801BC52C, dedara::kSizeToNext, draw_order_move);

}  // namespace bmk::translated
