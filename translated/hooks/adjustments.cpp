// Display-list and wide-screen adjustments, and the count generator.
#include "translated/hooks/adjustments.h"

#include <algorithm>
#include <atomic>

#include "dedara/kit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/drawn_list.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {

// Edits guest registers, stack slots and display-list words for a wider picture, and supplies the
// values of a pseudo-random counter. Small facts pass between calls through g_state:
// remember_dl_start feeds patch_dl_texrect_count, expand_stack_x feeds expand_mark_command, and
// expand_widen_range feeds expand_scale_x and then expand_mark_texrects. The call that ends such a
// chain clears what it used, so a value serves one round. The clip-range hooks keep no state and
// hand their coordinates to widen_texrect.
constexpr uint32_t kMaxListSpan = 0x10000;
constexpr uint32_t kMaxMarginShift = 17;
constexpr uint32_t kWideMarginStep = 0x140000;
constexpr uint32_t kTexRect = 0xE4;
constexpr uint32_t kTexRectHalf = 0xB3;
constexpr uint32_t kCallList = 0x06000000u;
// The same top byte as kCallList with bit 15 set; the count goes into the 15 bits below it.
constexpr uint32_t kRepeatCountMark = 0x06008000u;
constexpr uint32_t kMaxRepeatCount = 0x7FFF;
constexpr uint32_t kWidenedClass = 0x80000000u;
constexpr uint32_t kShiftedClass = 0x40000000u;
constexpr int32_t kScreenShift = 2560;  // 640 pixels in 10.2 fixed point
constexpr uint32_t kMaxCoordinate = 4095;

// Touched only by game threads, one at a time.
struct AdjustmentState {
    uint32_t list_start = 0;     // remember_dl_start -> patch_dl_texrect_count
    bool marker = false;         // expand_stack_x -> expand_mark_command
    bool widen = false;          // expand_widen_range -> expand_scale_x, expand_mark_texrects
    uint32_t list_position = 0;  // expand_widen_range -> expand_mark_texrects
};
AdjustmentState g_state;

std::atomic<uint32_t> g_count_state{0};
std::atomic<bool> g_count_on{false};

// Sign-extends, as a 64-bit MIPS register holds a 32-bit value: 0x80000000 becomes
// 0xFFFFFFFF80000000.
int64_t sx(uint32_t value) { return static_cast<int32_t>(value); }
uint32_t lo(int64_t reg) { return static_cast<uint32_t>(reg); }

bool expand_mode() { return hook_services().aspect_ratio() == kAspectExpand; }

// The margin step of a sprite node: 1280 << k, k = s4 - the byte at s5.
uint32_t margin_step(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t k = lo(ctx->s4) - dedara::lbu(rdram, ctx->s5);
    // A byte larger than s4 wraps k to a huge number, so the range test also catches negative
    // shifts. The fallback equals 1280 << 10.
    return k < kMaxMarginShift ? (1280u << k) : kWideMarginStep;
}

// A list range [a, e) that the patches may walk.
bool walkable(uint32_t a, uint32_t e) { return a != 0 && e > a && e - a <= kMaxListSpan; }

// The end of a walk over a list that starts inside one of the display-list buffers of the
// mode that draws is at most that buffer's end: a list that outgrew its buffer has its
// position past the end, where no command of it was written and the words are other data.
uint32_t end_within_frame_buffer(const uint8_t* rdram, uint32_t a, uint32_t e) {
    for (uint32_t parity : {0u, 1u}) {
        const dedara::DlBuffer b = drawn_list_buffer(rdram, parity);
        // An address in neither buffer keeps its end unchanged; only walkable limits it then.
        if (b.start != 0 && a >= b.start && a < b.end) return std::min(e, b.end);
    }
    return e;
}

bool is_texrect(const uint8_t* rdram, uint32_t command) {
    return dedara::lbu(rdram, sx(command)) == kTexRect;
}

}  // namespace

void remember_dl_start(uint8_t*, DedaraContext* ctx) { g_state.list_start = lo(ctx->a0); }

void patch_dl_texrect_count(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t a = g_state.list_start;
    const uint32_t e = end_within_frame_buffer(rdram, a, lo(ctx->a1));
    // Cleared before any check, so a second call without a new remember_dl_start finds 0 and
    // walkable refuses it.
    g_state.list_start = 0;
    if (!walkable(a, e)) return;
    // Only a list that opens with the call to the overlay setup list is patched. The patch changes
    // this first word, so the same list is not counted twice.
    if (dedara::lwu(rdram, sx(a)) != kCallList || dedara::lwu(rdram, sx(a + 4)) != drawing_ram::kOverlaySetupList) {
        return;
    }
    uint32_t n = 0;
    // Starts after the opening command and stops before a partial one at the end.
    for (uint32_t c = a + 8; c + 8 <= e; c += 8) {
        if (is_texrect(rdram, c)) ++n;
    }
    // Three rectangles give 0x06008003. The cap keeps a count from reaching the mark in bit 15.
    dedara::sw(rdram, sx(a), kRepeatCountMark | std::min(n, kMaxRepeatCount));
}

void expand_left_offset(uint8_t* rdram, DedaraContext* ctx) {
    if (!expand_mode()) return;
    // For k = 0 the register becomes -1280, sign-extended.
    ctx->s3 = sx(0u - margin_step(rdram, ctx));
}

void expand_right_offset(uint8_t* rdram, DedaraContext* ctx) {
    if (!expand_mode()) return;
    ctx->t5 = sx(lo(ctx->t5) + margin_step(rdram, ctx));
}

void expand_stack_x(uint8_t* rdram, DedaraContext* ctx) {
    g_state.marker = false;
    if (!expand_mode()) return;
    const int32_t x = dedara::lw(rdram, ctx->sp + 0xDC);
    // Only a sprite that starts left of zero is moved: x = -100 with k = 0 becomes 1180. The
    // marker tells expand_mark_command that the move took place.
    if (x >= 0) return;
    dedara::sw(rdram, ctx->sp + 0xDC, static_cast<uint32_t>(x) + margin_step(rdram, ctx));
    g_state.marker = true;
}

void expand_mark_command(uint8_t* rdram, DedaraContext* ctx) {
    if (!expand_mode()) return;
    // The shifted bit goes in only for a moved sprite, since the stored x no longer shows that it
    // was negative.
    const uint32_t mark = kWidenedClass | (g_state.marker ? kShiftedClass : 0u);
    dedara::sw(rdram, ctx->t1 + 4, dedara::lwu(rdram, ctx->t1 + 4) | mark);
    g_state.marker = false;
}

void expand_scissor_reset(uint8_t*, DedaraContext*) { g_state.widen = false; }

void expand_widen_range(uint8_t* rdram, DedaraContext* ctx) {
    g_state.widen = false;
    if (!expand_mode()) return;
    ctx->t5 = sx(lo(ctx->t5) + kWideMarginStep);
    dedara::sw(rdram, ctx->sp + 0x240, lo(ctx->t5));
    const uint32_t list_pointer = dedara::lwu(rdram, ctx->sp + 0x2D0);
    // The stack slot points to the variable that holds the list position, hence two reads.
    // Rectangles written from here on are the ones expand_mark_texrects marks.
    g_state.list_position = dedara::lwu(rdram, sx(list_pointer));
    g_state.widen = true;
}

void expand_scale_x(uint8_t*, DedaraContext* ctx, int reg) {
    if (!g_state.widen) return;
    // 24 is the MIPS number of t8; any other value selects t7.
    int64_t& r = reg == 24 ? ctx->t8 : ctx->t7;
    // Whole steps of 320 become steps of 920, and the remainder is dropped: 640 gives 1840, 500
    // gives 920.
    const int32_t columns = static_cast<int32_t>(r) / 320;
    r = sx(static_cast<uint32_t>(columns) * 920u);
}

void expand_mark_texrects(uint8_t* rdram, DedaraContext* ctx) {
    if (!g_state.widen) return;
    // Cleared before the range checks, so a refused range does not leave widening on for a later
    // call.
    g_state.widen = false;
    const uint32_t list_pointer = dedara::lwu(rdram, ctx->sp + 0x2D0);
    const uint32_t a = g_state.list_position;
    const uint32_t e = end_within_frame_buffer(rdram, a, dedara::lwu(rdram, sx(list_pointer)));
    if (!walkable(a, e)) return;
    for (uint32_t c = a; c + 8 <= e; c += 8) {
        if (!is_texrect(rdram, c)) continue;
        dedara::sw(rdram, sx(c + 4), dedara::lwu(rdram, sx(c + 4)) | kWidenedClass | kShiftedClass);
    }
}

void expand_clip_range_a(uint8_t* rdram, DedaraContext* ctx) {
    if (!expand_mode()) return;
    const float sum = dedara::fpr_s(ctx, 26) + dedara::fpr_s(ctx, 28) + dedara::lwc1(rdram, ctx->sp + 0xF0);
    // Converts pixels to 10.2 fixed point, dropping what is left: 100.6 gives 402.
    const int32_t x1 = dedara::trunc_w_s(sum * 4.0f);
    widen_texrect(rdram, lo(ctx->t1), lo(ctx->a2), static_cast<int32_t>(ctx->s5), x1,
                  dedara::lwu(rdram, ctx->sp + 0x6C));
}

void expand_clip_range_b(uint8_t* rdram, DedaraContext* ctx) {
    if (!expand_mode()) return;
    // Here the two commands are adjacent: the rectangle lies 8 bytes before its half command.
    widen_texrect(rdram, lo(ctx->a3) - 8, lo(ctx->a3), dedara::lw(rdram, ctx->sp + 0x9C),
                  dedara::lw(rdram, ctx->sp + 0x98), dedara::lwu(rdram, ctx->sp + 0x74));
}

// Rewrites the horizontal edges of one rectangle, given in 10.2 fixed point. With x0 = -400 and x1
// = 200 both edges move by 2560 to 2160 and 2760, and the shifted bit records the move.
void widen_texrect(uint8_t* rdram, uint32_t rect, uint32_t half, int32_t x0, int32_t x1, uint32_t s) {
    const bool left_of_screen = x0 < 0;
    const uint32_t ux0 = static_cast<uint32_t>(x0) + (left_of_screen ? kScreenShift : 0);
    const int32_t sx1 = static_cast<int32_t>(static_cast<uint32_t>(x1) + (left_of_screen ? kScreenShift : 0));
    // An x0 still negative after the shift wraps to a large unsigned value and is refused too, as
    // is an empty or reversed range.
    if (ux0 >= 4096 || sx1 <= static_cast<int32_t>(ux0)) return;
    const uint32_t w0 = dedara::lwu(rdram, sx(rect));
    // Both opcodes are checked before the first write, so a mismatch leaves both commands
    // untouched.
    if ((w0 >> 24) != kTexRect || dedara::lbu(rdram, sx(half)) != kTexRectHalf) return;
    const uint32_t right = std::min(static_cast<uint32_t>(sx1), kMaxCoordinate);
    // Keeps the opcode and the low 12 bits, and replaces bits 12-23 with the right edge; 2760
    // gives 0xE4AC8 in the top 20 bits.
    dedara::sw(rdram, sx(rect), (w0 & 0xE4000FFFu) | (right << 12));
    const uint32_t w1 = dedara::lwu(rdram, sx(rect + 4));
    dedara::sw(rdram, sx(rect + 4),
               (w1 & 0x07000FFFu) | (ux0 << 12) | kWidenedClass | (left_of_screen ? kShiftedClass : 0u));
    if (left_of_screen) {
        const uint32_t st = dedara::lwu(rdram, sx(half + 4));
        // Replaces the upper half of the word with the low 16 bits of s and keeps the lower half.
        dedara::sw(rdram, sx(half + 4), (s << 16) | (st & 0xFFFFu));
    }
}

uint32_t next_count_value() {
    // With the generator off, the value comes from the cpu_count service and the stored state is
    // untouched.
    if (!g_count_on.load(std::memory_order_relaxed)) return static_cast<uint32_t>(hook_services().cpu_count());
    uint32_t x = g_count_state.load(std::memory_order_relaxed);
    // A 32-bit xorshift step: state 1 gives 0x42021. Zero maps to zero, so a useful seed is
    // nonzero.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_count_state.store(x, std::memory_order_relaxed);
    return x;
}

void seed_count_generator(bool on, uint32_t state) {
    // Switching off also zeroes the state, so get_count_generator_state then returns 0.
    g_count_state.store(on ? state : 0u);
    g_count_on.store(on);
}

uint32_t get_count_generator_state() { return g_count_state.load(); }

void set_count_generator_state(uint32_t state) {
    // Ignored while the generator is off, which keeps the stored state at 0.
    if (g_count_on.load()) g_count_state.exchange(state);
}

bool count_generator_on() { return g_count_on.load(); }

void reset_adjustments_for_tests() {
    g_state = AdjustmentState{};
    seed_count_generator(false, 0);
}

}  // namespace bmk::translated::hooks
