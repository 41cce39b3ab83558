// The frame's list of text items: a pending position and the appending of one item at it.
// The main loop draws the list after the fight frame.
#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
using mainloop::kScreenItemCount;
using mainloop::kScreenItemList;

namespace {

constexpr int32_t kTopmostY = -8;
constexpr int32_t kLowestY = 240;
constexpr int32_t kItemCapacity = 80;
constexpr uint32_t kItemBytes = 16;

// a0 = the string, v1 = the style word.
void append_item(uint8_t* rdram, const DedaraContext* ctx) {
    const int32_t y = rd32s(rdram, kScreenItemY);
    if (y < kTopmostY || y > kLowestY) return;
    int32_t count = rd32s(rdram, kScreenItemCount);
    if (count < kItemCapacity) count += 1;
    wr32(rdram, kScreenItemCount, static_cast<uint32_t>(count));
    const uint32_t item = kScreenItemList + kItemBytes * static_cast<uint32_t>(count - 1);
    wr32(rdram, item + 8, u32(ctx->a0));
    wr32(rdram, item + 12, u32(ctx->v1));
    wr32(rdram, item + 0, rd32(rdram, kScreenItemX));
    wr32(rdram, item + 4, static_cast<uint32_t>(y));
}

}  // namespace

void screen_item_pos(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C25A8);
    wr32(rdram, kScreenItemX, u32(ctx->a0));
    wr32(rdram, kScreenItemY, u32(ctx->a1));
}

void screen_item_add_plain(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C25BC);
    ctx->v1 = 0;
    append_item(rdram, ctx);
}

void screen_item_add(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C25C0);
    append_item(rdram, ctx);
}

DEDARA_REGISTER(kSectionFight, 0x801C25A8, dedara::kSizeToNext, screen_item_pos);
DEDARA_REGISTER(kSectionFight, 0x801C25BC, dedara::kSizeToNext, screen_item_add_plain);
DEDARA_REGISTER(kSectionFight, 0x801C25C0, dedara::kSizeToNext, screen_item_add);

}  // namespace bmk::translated
