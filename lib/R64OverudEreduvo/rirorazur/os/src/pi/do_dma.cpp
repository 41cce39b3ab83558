// Cartridge DMA requests of the game: the transfer, then the completion message through
// the host-message queue, so the game's own wait for it works unchanged.
#include "dedara/dma.h"
#include "dedara/os_layer_replacements.h"
#include "dedara/rdram.h"
#include "n64os/messages.h"

namespace dedara {

void do_dma(uint8_t* rdram, uint32_t mq, int64_t rdram_address, uint32_t device_address, uint32_t size,
            uint32_t direction) {
    if (pi_dma_transfer(rdram, rdram_address, device_address, size, direction)) {
        n64os::post_host_message(mq, 0, false, n64os::MessageSource::PI);
    }
}

void pi_start_dma_dedara(uint8_t* rdram, DedaraContext* ctx) {
    const auto direction = static_cast<uint32_t>(ctx->a2);
    const uint32_t device = (static_cast<uint32_t>(ctx->a3) & 0x0FFFFFFFu) | kCartRomBase;
    const int64_t rdram_address = lw(rdram, ctx->sp + 0x10);
    const uint32_t size = lwu(rdram, ctx->sp + 0x14);
    const uint32_t mq = lwu(rdram, ctx->sp + 0x18);
    do_dma(rdram, mq, rdram_address, device, size, direction);
    ctx->v0 = 0;
}

}  // namespace dedara
