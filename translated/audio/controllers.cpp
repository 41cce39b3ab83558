// The game's controller reading: the controller queue and the table of pad records, the
// presence check, and the two-step read that copies the four ports into the pad table.
#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/boot/routines.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using mainloop::kPadPointerTable;
using mainloop::kPadTable;
using mainloop::kPresentPads;

namespace {
// Reads the four controller ports through one message queue and keeps the pad table and the byte
// of present pads up to date. controller_setup has to come first, as it creates the queue the
// others use. Afterwards controller_start_read begins a transfer and controller_read waits on the
// queue before it fetches the data.
constexpr uint32_t kPorts = 4;
}  // namespace

void controller_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B3A0, 0x8002B3A2, 0x8002B3AA);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kControllerQueue);
    ctx->a1 = reg(kControllerSlots);
    ctx->a2 = 8;
    DEDARA_CALL_VRAM(0x8002B3A2, os_vram::kMesgQueueCreate);
    ctx->a0 = kSerialEvent;
    ctx->a1 = reg(kControllerQueue);
    ctx->a2 = reg(rd32(rdram, kControllerEventMessage));
    // The event is tied to the queue only once the queue exists, so no message can reach it
    // unprepared.
    DEDARA_CALL_VRAM(0x8002B3AA, os_vram::kSetEventMesg);
    for (uint32_t i = 0; i < kPorts; ++i) wr32(rdram, kPadPointerTable + 4 * i, kPadTable + kPadRecordSize * i);
    ctx->v0 = reg(kPadPointerTable);
    ctx->sp += 0x18;
}

void controller_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B41C, 0x8002B41E);
    ctx->sp -= 0x18;
    do {
        // The arguments are loaded again on each pass because the call may change the registers.
        // The loop ends only when v0 comes back as 0.
        ctx->a0 = reg(kControllerQueue);
        ctx->a1 = reg(kPresenceMask);
        ctx->a2 = reg(kControllerStatus);
        DEDARA_CALL_VRAM(0x8002B41E, kContInit);
    } while (ctx->v0 != 0);
    wr32(rdram, kControllerCount, 0);
    for (uint32_t i = 0; i < kPorts; ++i) {
        // A port counts only if its presence bit is set and its status shows an answer. Mask 0x05
        // lets ports 0 and 2 through to the second test.
        if ((rd8(rdram, kPresenceMask) >> i & 1u) == 0) continue;
        if (rd8(rdram, kControllerStatus + 4 * i + kStatusError) & kStatusNoAnswer) continue;
        wr8(rdram, kPresentPads, rd8(rdram, kPresentPads) | (1u << i));
        wr32(rdram, kControllerCount, rd32(rdram, kControllerCount) + 1);
    }
    ctx->sp += 0x18;
}

void controller_start_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B58C, 0x8002B58E);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kControllerQueue);
    DEDARA_CALL_VRAM(0x8002B58E, kContStartReadData);
    ctx->sp += 0x18;
}

void controller_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002B5B0, 0x8002B5B2, 0x8002B5BA);
    ctx->sp -= 0x18;
    ctx->a0 = reg(kControllerQueue);
    ctx->a1 = reg(kControllerMessage);
    ctx->a2 = os_vram::kMesgBlock;
    // Blocks until a message arrives, so no host local is carried across it.
    DEDARA_CALL_VRAM(0x8002B5B2, os_vram::kMesgRecv);
    ctx->a0 = reg(kPadTable);
    DEDARA_CALL_VRAM(0x8002B5BA, kContGetReadData);
    {
        // The mask is rebuilt from nothing on each read, so a pad that stops answering loses its
        // bit. Error bytes 0, 1, 0, 1 give 0x05.
        uint32_t mask = 0;
        for (uint32_t i = 0; i < kPorts; ++i) {
            if (rd8(rdram, kPadTable + kPadRecordSize * i + kPadError) == 0) mask |= 1u << i;
        }
        wr8(rdram, kPresentPads, mask);
    }
    ctx->v0 = reg(kPadPointerTable);
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x8002B3A0, dedara::kSizeToNext, controller_setup);
DEDARA_REGISTER(kSectionResident, 0x8002B41C, dedara::kSizeToNext, controller_init);
DEDARA_REGISTER(kSectionResident, 0x8002B58C, dedara::kSizeToNext, controller_start_read);
DEDARA_REGISTER(kSectionResident, 0x8002B5B0, dedara::kSizeToNext, controller_read);

}  // namespace bmk::translated
