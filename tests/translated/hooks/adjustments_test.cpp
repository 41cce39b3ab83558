// Display-list and wide-screen adjustments, and the count generator.
#include <gtest/gtest.h>

#include "hooks_fixture.h"
#include "translated/mainloop/frame_list.h"

namespace {

namespace hooks = bmk::translated::hooks;
using hooks_test::recorded;

constexpr uint32_t kList = 0x80210000u;
constexpr uint32_t kNode = 0x80220000u;  // the byte that s5 points at
constexpr uint32_t kStack = 0x80300000u;

int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

class AdjustmentsTest : public hooks_test::HooksTest {
protected:
    void SetUp() override {
        HooksTest::SetUp();
        recorded().aspect = hooks::kAspectExpand;
    }
    uint32_t word(uint32_t address) { return dedara::lwu(rdram_, sx(address)); }
    void set_word(uint32_t address, uint32_t value) { dedara::sw(rdram_, sx(address), value); }
    // A texture rectangle at `at` (lower-right x 0x100, upper-left x 0x40) followed by its
    // 0xB3 half command with S = 0x1111, T = 0x2222.
    void texrect(uint32_t at) {
        set_word(at, 0xE4100050u);
        set_word(at + 4, 0x02040010u);
        set_word(at + 8, 0xB3000000u);
        set_word(at + 12, 0x11112222u);
    }
    testkit::ContextBuilder node(uint32_t s4, uint8_t node_byte) {
        dedara::sb(rdram_, sx(kNode), node_byte);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.reg(20, s4).reg(21, sx(kNode));
        return ctx;
    }
};

TEST_F(AdjustmentsTest, TexrectCountPatchActsInEveryMode) {
    for (int32_t aspect : {0, 1, 3}) {
        recorded().aspect = aspect;
        set_word(kList, 0x06000000u);
        set_word(kList + 4, 0x80047F00u);
        const uint32_t commands[] = {0xE4000000u, 0xB3000000u, 0xE4000000u, 0xF5000000u, 0xE4123456u};
        for (uint32_t i = 0; i < 5; ++i) set_word(kList + 8 + 8 * i, commands[i]);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kList).arg(1, kList + 8 + 8 * 5);
        hooks::remember_dl_start(rdram_, ctx);
        hooks::patch_dl_texrect_count(rdram_, ctx);
        EXPECT_EQ(word(kList), 0x06008003u) << aspect;
    }
}

TEST_F(AdjustmentsTest, TexrectCountPatchLeavesOtherListsAlone) {
    struct Case {
        uint32_t first, second, end;
        bool remember;
    };
    const Case cases[] = {
        {0x06000000u, 0x80047F08u, kList + 0x20, true},      // another list is called
        {0xDE000000u, 0x80047F00u, kList + 0x20, true},      // not a call command
        {0x06000000u, 0x80047F00u, kList, true},             // end not above the start
        {0x06000000u, 0x80047F00u, kList + 0x10008, true},   // span over 64 KiB
        {0x06000000u, 0x80047F00u, kList + 0x20, false},     // nothing remembered
    };
    for (const Case& c : cases) {
        set_word(kList, c.first);
        set_word(kList + 4, c.second);
        set_word(kList + 8, 0xE4000000u);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kList).arg(1, c.end);
        if (c.remember) hooks::remember_dl_start(rdram_, ctx);
        hooks::patch_dl_texrect_count(rdram_, ctx);
        EXPECT_EQ(word(kList), c.first);
    }
    // The remembered start is used once.
    set_word(kList, 0x06000000u);
    set_word(kList + 4, 0x80047F00u);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, kList).arg(1, kList + 0x10);
    hooks::remember_dl_start(rdram_, ctx);
    hooks::patch_dl_texrect_count(rdram_, ctx);
    set_word(kList, 0x06000000u);
    hooks::patch_dl_texrect_count(rdram_, ctx);
    EXPECT_EQ(word(kList), 0x06000000u);
    // A span of 64 KiB exactly is still walked, up to its last command and not past it.
    set_word(kList + 0x10, 0);
    set_word(kList + 0xFFF8, 0xE4000000u);
    set_word(kList + 0x10000, 0xE4000000u);
    ctx.arg(0, kList).arg(1, kList + 0x10000);
    hooks::remember_dl_start(rdram_, ctx);
    hooks::patch_dl_texrect_count(rdram_, ctx);
    EXPECT_EQ(word(kList), 0x06008002u);
}

TEST_F(AdjustmentsTest, MarginStepFollowsTheNodeDepth) {
    struct Case {
        uint32_t s4;
        uint8_t byte;
        int64_t left, right_from_100;
    };
    const Case cases[] = {
        {3, 3, -1280, 1380},                      // k = 0
        {5, 1, -20480, 20580},                    // k = 4
        {16, 0, -(1280ll << 16), 100 + (1280ll << 16)},
        {17, 0, -0x140000, 100 + 0x140000},       // k = 17
        {1, 2, -0x140000, 100 + 0x140000},        // s4 below the byte: k wraps
    };
    for (const Case& c : cases) {
        auto ctx = node(c.s4, c.byte);
        ctx->t5 = 100;
        hooks::expand_left_offset(rdram_, ctx);
        hooks::expand_right_offset(rdram_, ctx);
        EXPECT_EQ(ctx->s3, c.left) << c.s4 << "," << int(c.byte);
        EXPECT_EQ(ctx->t5, c.right_from_100) << c.s4 << "," << int(c.byte);
    }
    recorded().aspect = 0;
    auto ctx = node(3, 3);
    ctx->s3 = 9;
    ctx->t5 = 100;
    hooks::expand_left_offset(rdram_, ctx);
    hooks::expand_right_offset(rdram_, ctx);
    EXPECT_EQ(ctx->s3, 9);
    EXPECT_EQ(ctx->t5, 100);
}

TEST_F(AdjustmentsTest, StackXAndCommandMark) {
    const uint32_t command = 0x80230000u;
    auto ctx = node(3, 3);
    ctx->t1 = sx(command);

    // A negative x is moved by the margin and the command gets both bits.
    set_word(kStack + 0xDC, static_cast<uint32_t>(-200));
    set_word(command + 4, 0x00012345u);
    hooks::expand_stack_x(rdram_, ctx);
    EXPECT_EQ(static_cast<int32_t>(word(kStack + 0xDC)), -200 + 1280);
    hooks::expand_mark_command(rdram_, ctx);
    EXPECT_EQ(word(command + 4), 0xC0012345u);

    // Without a negative x first: bit 31 only (the marker was used up).
    set_word(command + 4, 0x00012345u);
    hooks::expand_mark_command(rdram_, ctx);
    EXPECT_EQ(word(command + 4), 0x80012345u);
    set_word(kStack + 0xDC, 50);
    set_word(command + 4, 0);
    hooks::expand_stack_x(rdram_, ctx);
    hooks::expand_mark_command(rdram_, ctx);
    EXPECT_EQ(word(kStack + 0xDC), 50u);
    EXPECT_EQ(word(command + 4), 0x80000000u);

    // In another mode the stack hook only clears its marker and the mark does nothing.
    set_word(kStack + 0xDC, static_cast<uint32_t>(-200));
    hooks::expand_stack_x(rdram_, ctx);  // marker set in Expand
    recorded().aspect = 0;
    hooks::expand_stack_x(rdram_, ctx);
    recorded().aspect = 1;
    set_word(command + 4, 0);
    hooks::expand_mark_command(rdram_, ctx);
    EXPECT_EQ(word(command + 4), 0x80000000u);
    recorded().aspect = 0;
    set_word(command + 4, 0);
    hooks::expand_mark_command(rdram_, ctx);
    EXPECT_EQ(word(command + 4), 0u);
}

TEST_F(AdjustmentsTest, WidenedRangeScalesAndMarksTheBlitRectangles) {
    const uint32_t list_pointer = 0x80240000u;
    testkit::ContextBuilder ctx(rdram_, kStack);
    set_word(kStack + 0x2D0, list_pointer);
    set_word(list_pointer, kList);
    ctx->t5 = 0x1000;
    hooks::expand_widen_range(rdram_, ctx);
    EXPECT_EQ(ctx->t5, 0x141000);
    EXPECT_EQ(word(kStack + 0x240), 0x141000u);

    ctx->t8 = -319;
    hooks::expand_scale_x(rdram_, ctx, 24);
    EXPECT_EQ(ctx->t8, 0);
    ctx->t7 = 640;
    hooks::expand_scale_x(rdram_, ctx, 15);
    EXPECT_EQ(ctx->t7, 1840);

    // The blit appends two rectangles and a fill; then the marks go on.
    set_word(kList, 0xE4000000u);
    set_word(kList + 4, 0x00000001u);
    set_word(kList + 8, 0xF6000000u);
    set_word(kList + 12, 0x00000002u);
    set_word(kList + 16, 0xE4000000u);
    set_word(kList + 20, 0x00000003u);
    set_word(list_pointer, kList + 24);
    hooks::expand_mark_texrects(rdram_, ctx);
    EXPECT_EQ(word(kList + 4), 0xC0000001u);
    EXPECT_EQ(word(kList + 12), 0x00000002u);
    EXPECT_EQ(word(kList + 20), 0xC0000003u);

    // The widen flag is used up: scaling and marking stop.
    ctx->t8 = 640;
    hooks::expand_scale_x(rdram_, ctx, 24);
    EXPECT_EQ(ctx->t8, 640);
}

// A list that outgrew the frame's display-list buffer has its position past the buffer's
// end: the words there are not its commands and keep their values. The list lies in the
// parity-1 buffer; the other buffer, wherever it lies, does not bound it.
TEST_F(AdjustmentsTest, MarksStopAtTheEndOfTheFramesBuffer) {
    namespace mainloop = bmk::translated::mainloop;
    const uint32_t list_pointer = 0x80240000u;
    const uint32_t buffer = kList;
    const uint32_t buffer_end = buffer + mainloop::kDisplayListBufferSize;
    struct Row {
        const char* what;
        uint32_t other;  // the parity-0 buffer's start
    };
    for (const Row r : {Row{"other buffer unset", 0}, Row{"other buffer below", buffer - 0x8000u},
                        Row{"other buffer above", buffer + 0x8000u}}) {
        SCOPED_TRACE(r.what);
        dedara::sb(rdram_, sx(mainloop::kFrameParityByte), 1);
        set_word(mainloop::kDisplayListBufferTable, r.other);
        set_word(mainloop::kDisplayListBufferTable + 4, buffer);
        const uint32_t start = buffer_end - 8;  // the blit's first rectangle is the buffer's last command
        testkit::ContextBuilder ctx(rdram_, kStack);
        set_word(kStack + 0x2D0, list_pointer);
        set_word(list_pointer, start);
        hooks::expand_widen_range(rdram_, ctx);
        set_word(start, 0xE4000000u);
        set_word(start + 4, 0x00000001u);
        set_word(buffer_end, 0xE4000000u);  // other data that happens to look like a rectangle
        set_word(buffer_end + 4, 0x00000005u);
        set_word(list_pointer, buffer_end + 8);
        hooks::expand_mark_texrects(rdram_, ctx);
        EXPECT_EQ(word(start + 4), 0xC0000001u);
        EXPECT_EQ(word(buffer_end + 4), 0x00000005u);
    }
}

TEST_F(AdjustmentsTest, ScissorResetAndOtherModesClearTheWidenFlag) {
    testkit::ContextBuilder ctx(rdram_, kStack);
    set_word(kStack + 0x2D0, 0x80240000u);
    set_word(0x80240000u, kList);
    hooks::expand_widen_range(rdram_, ctx);
    hooks::expand_scissor_reset(rdram_, ctx);
    ctx->t8 = 640;
    hooks::expand_scale_x(rdram_, ctx, 24);
    EXPECT_EQ(ctx->t8, 640);

    hooks::expand_widen_range(rdram_, ctx);
    recorded().aspect = 3;
    ctx->t5 = 7;
    hooks::expand_widen_range(rdram_, ctx);
    EXPECT_EQ(ctx->t5, 7);
    hooks::expand_scale_x(rdram_, ctx, 24);
    EXPECT_EQ(ctx->t8, 640);
}

TEST_F(AdjustmentsTest, WidenTexrect) {
    const uint32_t rect = 0x80250000u;
    // x0 = -4 (one pixel left of the screen): shifted right by 640 pixels, both bits, S replaced.
    texrect(rect);
    hooks::widen_texrect(rdram_, rect, rect + 8, -4, 0x100, 0xABCD);
    EXPECT_EQ(word(rect), 0xE4000000u | ((0x100u + 2560u) << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0xC2000000u | (2556u << 12) | 0x010u);
    EXPECT_EQ(word(rect + 12), 0xABCD2222u);

    // x0 on screen: kept, bit 31, x1 capped at 4095, S untouched.
    texrect(rect);
    hooks::widen_texrect(rdram_, rect, rect + 8, 0x40, 5000, 0xABCD);
    EXPECT_EQ(word(rect), 0xE4000000u | (4095u << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0x82000000u | (0x40u << 12) | 0x010u);
    EXPECT_EQ(word(rect + 12), 0x11112222u);

    // x0 at the screen's left edge is on screen: not shifted, S untouched.
    texrect(rect);
    hooks::widen_texrect(rdram_, rect, rect + 8, 0, 0x100, 0xABCD);
    EXPECT_EQ(word(rect), 0xE4000000u | (0x100u << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0x82000000u | 0x010u);
    EXPECT_EQ(word(rect + 12), 0x11112222u);

    // The last coordinate: x0 = 4095 is taken, x1 = 4096 is capped at 4095.
    texrect(rect);
    hooks::widen_texrect(rdram_, rect, rect + 8, 4095, 4096, 0xABCD);
    EXPECT_EQ(word(rect), 0xE4000000u | (4095u << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0x82000000u | (4095u << 12) | 0x010u);

    // Refusals leave RAM unchanged.
    struct Refusal {
        int32_t x0, x1;
        uint32_t opcode, half;
    };
    const Refusal refusals[] = {
        {4096, 5000, 0xE4100050u, 0xB3000000u},  // x0 beyond the coordinate range
        {0x80, 0x80, 0xE4100050u, 0xB3000000u},  // x1 not right of x0
        {0x40, -8, 0xE4100050u, 0xB3000000u},    // x1 below 0: a signed coordinate, left of x0
        {0x40, 0x100, 0xE5100050u, 0xB3000000u}, // not a texture rectangle
        {0x40, 0x100, 0xE4100050u, 0xB4000000u}, // no 0xB3 half command
    };
    for (const Refusal& r : refusals) {
        texrect(rect);
        set_word(rect, r.opcode);
        set_word(rect + 8, r.half);
        hooks::widen_texrect(rdram_, rect, rect + 8, r.x0, r.x1, 0xABCD);
        EXPECT_EQ(word(rect), r.opcode);
        EXPECT_EQ(word(rect + 4), 0x02040010u);
        EXPECT_EQ(word(rect + 12), 0x11112222u);
    }
}

TEST_F(AdjustmentsTest, ClipRangesWidenTheirRectangle) {
    const uint32_t rect = 0x80250000u;
    testkit::ContextBuilder ctx(rdram_, kStack);

    // Tile drawer: x1 = (f26 + f28 + [sp + 0xF0]) x 4.
    texrect(rect);
    dedara::fpr_s(ctx, 26) = 10.5f;
    dedara::fpr_s(ctx, 28) = 20.25f;
    dedara::swc1(rdram_, kStack + 0xF0, 1.0f);
    ctx->t1 = sx(rect);
    ctx->a2 = sx(rect + 8);
    ctx->s5 = -8;
    set_word(kStack + 0x6C, 0x7777);
    hooks::expand_clip_range_a(rdram_, ctx);
    EXPECT_EQ(word(rect), 0xE4000000u | ((127u + 2560u) << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0xC2000000u | (2552u << 12) | 0x010u);
    EXPECT_EQ(word(rect + 12), 0x77772222u);

    // Image drawer: rectangle 8 bytes before a3, x0, x1 and S on the stack.
    texrect(rect);
    ctx->a3 = sx(rect + 8);
    set_word(kStack + 0x9C, 0x20);
    set_word(kStack + 0x98, 0x60);
    set_word(kStack + 0x74, 0x5555);
    hooks::expand_clip_range_b(rdram_, ctx);
    EXPECT_EQ(word(rect), 0xE4000000u | (0x60u << 12) | 0x050u);
    EXPECT_EQ(word(rect + 4), 0x82000000u | (0x20u << 12) | 0x010u);
    EXPECT_EQ(word(rect + 12), 0x11112222u) << "S is taken only left of the screen";
    // Left of the screen the S word from the stack goes into the half command.
    texrect(rect);
    set_word(kStack + 0x9C, static_cast<uint32_t>(-8));
    hooks::expand_clip_range_b(rdram_, ctx);
    EXPECT_EQ(word(rect + 12), 0x55552222u);

    // Not in Expand mode: nothing.
    recorded().aspect = 0;
    texrect(rect);
    hooks::expand_clip_range_a(rdram_, ctx);
    hooks::expand_clip_range_b(rdram_, ctx);
    EXPECT_EQ(word(rect), 0xE4100050u);
    EXPECT_EQ(word(rect + 4), 0x02040010u);
}

uint32_t xorshift(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

TEST_F(AdjustmentsTest, SeededCountGeneratorRepeatsItsSequence) {
    const uint32_t start = 1u + 1234u * 0x9E3779B1u;
    std::vector<uint32_t> first;
    hooks::seed_count_generator(true, start);
    for (int i = 0; i < 5; ++i) first.push_back(hooks::next_count_value());
    hooks::seed_count_generator(true, start);
    uint32_t expected = start;
    for (int i = 0; i < 5; ++i) {
        expected = xorshift(expected);
        EXPECT_EQ(hooks::next_count_value(), first[i]);
        EXPECT_EQ(first[i], expected);
    }
    EXPECT_EQ(hooks::get_count_generator_state(), expected);

    // A loaded state of 0 yields 0 at every read.
    hooks::set_count_generator_state(0);
    EXPECT_EQ(hooks::next_count_value(), 0u);
    EXPECT_EQ(hooks::next_count_value(), 0u);
}

TEST_F(AdjustmentsTest, UnseededCountReadsTheCountRegister) {
    recorded().count = 0x123456789ull;
    EXPECT_FALSE(hooks::count_generator_on());
    EXPECT_EQ(hooks::next_count_value(), 0x23456789u);
    hooks::set_count_generator_state(55);  // kept only while the generator is on
    EXPECT_EQ(hooks::get_count_generator_state(), 0u);
}

}  // namespace
