// RSP task, video interface and controller-query replacements: the game's arguments
// mapped onto the OS layer's event threads and VI state.
#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "n64os/events.h"
#include "n64os/vi.h"

namespace dedara {

namespace {
// Turns register values into n64os calls: arguments are cut to their low 32 bits with u32, and
// framebuffer addresses come back through sign_extend, so 0x80000400 reaches v0 as
// 0xFFFFFFFF80000400, the form a 64-bit MIPS register gives it. Replacements without a result
// leave v0 as it was.
uint32_t u32(int64_t reg) { return static_cast<uint32_t>(reg); }
int64_t sign_extend(uint32_t value) { return static_cast<int32_t>(value); }
}  // namespace

void sp_task_start_go_dedara(uint8_t* rdram, DedaraContext* ctx) { n64os::submit_sp_task(rdram, u32(ctx->a0)); }

void vi_set_event_dedara(uint8_t* rdram, DedaraContext* ctx) {
    n64os::vi_set_event(rdram, u32(ctx->a0), u32(ctx->a1), u32(ctx->a2));
}

void vi_swap_buffer_dedara(uint8_t* rdram, DedaraContext* ctx) { n64os::vi_swap_buffer(rdram, u32(ctx->a0)); }

void vi_get_current_framebuffer_dedara(uint8_t*, DedaraContext* ctx) {
    ctx->v0 = sign_extend(n64os::vi_get_current_framebuffer());
}

void vi_get_next_framebuffer_dedara(uint8_t*, DedaraContext* ctx) {
    ctx->v0 = sign_extend(n64os::vi_get_next_framebuffer());
}

void vi_set_mode_dedara(uint8_t* rdram, DedaraContext* ctx) { n64os::vi_set_mode(rdram, u32(ctx->a0)); }

void vi_set_special_features_dedara(uint8_t*, DedaraContext* ctx) { n64os::vi_set_special_features(u32(ctx->a0)); }

// Only the low byte of a0 counts: 0x100 gives 0 and 0x1FF gives 1.
void vi_black_dedara(uint8_t*, DedaraContext* ctx) { n64os::vi_black((ctx->a0 & 0xFF) != 0 ? 1 : 0); }

void cont_start_query_dedara(uint8_t*, DedaraContext* ctx) {
    n64os::send_si_message();
    ctx->v0 = 0;
}

void cont_start_read_data_dedara(uint8_t*, DedaraContext* ctx) {
    // Polled before the message is posted, since a game thread woken by it may read the
    // controllers at once.
    poll_input_callback();
    n64os::send_si_message();
    ctx->v0 = 0;
}

}  // namespace dedara
