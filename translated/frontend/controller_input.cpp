// The front end's controller input. Controller 0's poll collects the read started one frame
// earlier and starts the next, so one read is always in flight, except while the save thread
// holds the controllers for a command: then the input stays that of the last completed read.
// Each poll returns its controller's 64-bit input word: stick x in the high word, stick y and
// the buttons (with the stick folded into the D-pad bits) in the low word.
#include "translated/frontend/controller_input.h"

#include "dedara/os_replacements.h"
#include "frontend_kit.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

constexpr int32_t kStickX = 48;  // a stick value beyond these sets a D-pad bit
constexpr int32_t kStickY = 32;
constexpr uint32_t kRight = 0x0100u;
constexpr uint32_t kLeft = 0x0200u;
constexpr uint32_t kDown = 0x0400u;
constexpr uint32_t kUp = 0x0800u;
constexpr uint32_t kPresentMask = 0xFu;
constexpr uint32_t kServedWhenPresent = 2;

}  // namespace

void fe_controller_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE1D0, 0x801BE1D2);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    {
        const int32_t wanted = static_cast<int32_t>(ctx->a0);
        const int32_t present = rd32s(rdram, kControllerCount);
        wr32(rdram, kFePadCount, u32(wanted < present ? wanted : present));
    }
    DEDARA_CALL_VRAM(0x801BE1D2, kControllerStartRead);
    wr8(rdram, kFePadReadPending, 1);
    // From here on the save thread collects the read in flight before each of its commands
    // and starts the next one after it.
    wr8(rdram, kFePadReadsOn, 1);
    ctx->v0 = rd32(rdram, kFePadCount) & 0xFFu;
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

void fe_controller_poll(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE240, 0x801BE242, 0x801BE24A);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), u32(ctx->a0));
    if (u32(ctx->a0) == 0 && rd8(rdram, kFePadReadPending) != 0) {
        DEDARA_CALL_VRAM(0x801BE242, kControllerRead);
        wr32(rdram, kFePadRecordsPtr, u32(ctx->v0));
        wr32(rdram, kFePadCount, (rd8(rdram, kPresentPads) & kPresentMask) != 0 ? kServedWhenPresent : 0);
        DEDARA_CALL_VRAM(0x801BE24A, kControllerStartRead);
    }
    {
        const uint32_t i = rd32(rdram, FE_FRAME(0x18));
        // While a save command runs the save thread holds the controllers (no read pending for
        // the front end): the input stays that of the last completed read, so a button held
        // through the command is not seen released and pressed again. Before the reads are
        // started there is no read, and every word is 0.
        const bool reads = rd8(rdram, kFePadReadPending) != 0 || rd8(rdram, kFePadReadsOn) != 0;
        const uint32_t records = rd32(rdram, kFePadRecordsPtr);
        // The mask is shifted as the console's shift instruction does (by the low five bits).
        if (!reads || records == 0 || ((rd8(rdram, kPresentPads) >> (i & 31)) & 1u) == 0) {
            ctx->v0 = 0;
            ctx->v1 = 0;
        } else {
            const uint32_t record = rd32(rdram, records + 4 * i);
            uint32_t buttons = rd16(rdram, record);
            const int32_t x = rd8s(rdram, record + 2);
            const int32_t y = rd8s(rdram, record + 3);
            if (x > kStickX) {
                buttons |= kRight;
            } else if (x < -kStickX) {
                buttons |= kLeft;
            }
            if (y > kStickY) {
                buttons |= kUp;
            } else if (y < -kStickY) {
                buttons |= kDown;
            }
            // Stick x sign-extended to 64 bits and shifted into the high word.
            ctx->a0 = reg(u32(x >> 31));
            ctx->a1 = reg(u32(x));
            ctx->a3 = 32;
            dedara::ll_lshift_dedara(rdram, ctx);
            ctx->v1 = reg(u32(ctx->v1) + ((u32(y) & 0xFFFFu) << 16) + buttons);
        }
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801BE1D0, dedara::kSizeToNext, fe_controller_start);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BE240, dedara::kSizeToNext, fe_controller_poll);

}  // namespace bmk::translated
