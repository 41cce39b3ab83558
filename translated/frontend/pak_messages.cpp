// The Controller Pak manager's texts and messages: note names and sizes as text, the
// display timer of the current message and its drawing in red.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace saves;
using namespace ram_access;

namespace {
// A message is a text pointer in kSaveMessage that lasts a fixed number of ticks. pak_message_draw
// calls pak_message_tick, which restarts the count when the pointer changes and clears it when the
// count runs out, and then hands the surviving text to fe_draw_text. The two text helpers serve
// pak_notes_list: they fill fixed-width fields without a terminator, so the caller has to close
// the string.
constexpr uint32_t kTimerStart = 255;
// From 255 in steps of 4, a new message gives 251 on its first tick and 3 on its 63rd; the 64th
// clears it.
constexpr uint32_t kTimerStep = 4;
constexpr float kMessageDepth = -1800.0f;
}  // namespace

void pak_message_tick(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CDE20);
    // Pointers are compared, not characters: setting the text already on show does not restart its
    // count. Once the count has run out the seen pointer is 0, so the same text counts as new
    // again.
    if (rd32(rdram, kSaveMessageSeen) != rd32(rdram, kSaveMessage)) {
        wr32(rdram, kSaveMessageSeen, rd32(rdram, kSaveMessage));
        wr8(rdram, kSaveMessageTimer, kTimerStart);
    }
    if (rd8(rdram, kSaveMessageTimer) >= kTimerStep && rd32(rdram, kSaveMessage) != 0) {
        wr8(rdram, kSaveMessageTimer, rd8(rdram, kSaveMessageTimer) - kTimerStep);
    } else {
        wr32(rdram, kSaveMessage, 0);
        wr32(rdram, kSaveMessageSeen, 0);
        wr8(rdram, kSaveMessageTimer, 0);
    }
    wr32(rdram, u32(ctx->a0), rd32(rdram, kSaveMessage));
    ctx->v0 = reg(rd8(rdram, kSaveMessageTimer));
}

void pak_chars_to_text(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CDF58);
    const uint32_t dst = u32(ctx->a0), src = u32(ctx->a1);
    const int32_t count = static_cast<int32_t>(ctx->a2);
    for (int32_t i = 0; i < count; ++i) {
        // Code 16 becomes 48, the digit 0; code 26 becomes 58 and then 65, the letter A, the extra
        // 7 skipping the ASCII signs between 9 and A. Code 51 is Z, and results outside 48 to 90
        // turn into spaces.
        uint32_t c = (rd8(rdram, src + static_cast<uint32_t>(i)) + 32) & 0xFFu;
        if (c > 57) c = (c + 7) & 0xFFu;
        if (c < 48 || c > 90) c = 32;
        wr8(rdram, dst + static_cast<uint32_t>(i), c);
    }
}

void pak_decimal_text(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE1AC);
    const uint32_t dst = u32(ctx->a0);
    uint32_t n = u32(ctx->a1);
    for (int32_t p = 3; p >= 0; --p) {
        // Digits are laid from the right until the quotient is 0, then blanks: 45 gives two spaces
        // and 45, 0 gives three spaces and 0, and 12345 keeps just 2345.
        wr8(rdram, dst + static_cast<uint32_t>(p), (p == 3 || n != 0) ? 48 + n % 10 : 32u);
        n /= 10;
    }
}

// A call uses up one tick, so drawing twice in a frame would halve the time a message stays.
void pak_message_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CE468, 0x801CE46A, 0x801CE472);
    static constexpr int64_t kFrame = 0x48;
    static constexpr uint32_t kMessage = 0x30, kArgs = 0x34, kFrameRa = 0x44;
    ctx->sp -= kFrame;
    wr32(rdram, FE_FRAME(kFrameRa), u32(ctx->ra));
    wr32(rdram, FE_FRAME(kArgs), u32(ctx->a0));
    wr32(rdram, FE_FRAME(kArgs + 4), u32(ctx->a1));
    wr32(rdram, FE_FRAME(kArgs + 8), u32(ctx->a2));
    wr32(rdram, FE_FRAME(kArgs + 12), u32(ctx->a3));
    ctx->a0 = reg(FE_FRAME(kMessage));
    DEDARA_CALL(0x801CE46A, kPakMessageTick, pak_message_tick);
    if (ctx->v0 != 0) {
        ctx->a0 = reg(rd32(rdram, FE_FRAME(kArgs)));
        ctx->a1 = reg(rd32(rdram, FE_FRAME(kArgs + 4)));
        ctx->a2 = reg(rd32(rdram, FE_FRAME(kMessage)));
        ctx->a3 = reg(rd32(rdram, FE_FRAME(kArgs + 8)));
        wr32(rdram, FE_FRAME(0x10), rd32(rdram, FE_FRAME(kArgs + 12)));
        // The timer only decides whether to draw; it is not passed on, so the text keeps one
        // colour until it disappears.
        wr32(rdram, FE_FRAME(0x14), float_bits(kMessageDepth));
        wr32(rdram, FE_FRAME(0x18), 255);
        wr32(rdram, FE_FRAME(0x1C), 0);
        wr32(rdram, FE_FRAME(0x20), 0);
        wr32(rdram, FE_FRAME(0x24), 255);
        wr32(rdram, FE_FRAME(0x28), float_bits(1.0f));
        DEDARA_CALL(0x801CE472, kFeDrawText, fe_draw_text);
    } else {
        ctx->v0 = 0;
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(kFrameRa)));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CDE20, 116, pak_message_tick);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CDF58, 396, pak_chars_to_text);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CE1AC, 116, pak_decimal_text);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CE468, 140, pak_message_draw);

}  // namespace bmk::translated
