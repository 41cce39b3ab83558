// Replacements on the OS layer's event side: RSP task start, the video interface and the
// controller queries that answer with the serial-interface message.
#include <gtest/gtest.h>

#include <cstring>

#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/vi.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using testkit::ContextBuilder;

int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

class EventsViReplacementsTest : public testkit::GameThreadTest {
protected:
    void SetUp() override {
        GameThreadTest::SetUp();
        dedara::reset_os_replacements_for_tests();
    }
    void TearDown() override {
        dedara::reset_os_replacements_for_tests();
        GameThreadTest::TearDown();
    }
    // Word `field` of the VI state record that the game's calls change (the next one).
    uint32_t next_vi(int field) {
        n64os::EventsBlock b;
        n64os::get_events_state(rdram_, b);
        uint32_t current;
        std::memcpy(&current, b.data() + 0x20, 4);
        const std::size_t at = 0x28 + 0x1C * (1 - (current & 1)) + 4 * static_cast<std::size_t>(field);
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    n64os::N64MesgQueue* q(uint32_t mq) { return n64os::mesg_queue(rdram_, mq); }
};

TEST_F(EventsViReplacementsTest, VideoCallsChangeTheNextRecord) {
    ContextBuilder ev(rdram_);
    ev.arg(0, 0x80100000u).arg(1, 0x66).arg(2, 2);
    dedara::vi_set_event_dedara(rdram_, ev);
    EXPECT_EQ(next_vi(2), 0x80100000u);
    EXPECT_EQ(next_vi(3), 0x66u);
    EXPECT_EQ(next_vi(6), 2u);

    ContextBuilder swap(rdram_);
    swap.arg(0, 0x80400000u);
    dedara::vi_swap_buffer_dedara(rdram_, swap);
    ContextBuilder next(rdram_);
    dedara::vi_get_next_framebuffer_dedara(rdram_, next);
    EXPECT_EQ(next->v0, sx(0x80400000u));  // sign-extended
    ContextBuilder cur(rdram_);
    cur.reg(2, 7);
    dedara::vi_get_current_framebuffer_dedara(rdram_, cur);
    EXPECT_EQ(cur->v0, 0);  // no retrace yet

    // A mode record in RDRAM: its control word becomes the control; black is cleared.
    const uint32_t mode = threads().alloc(0x50);
    dedara::sw(rdram_, sx(mode + 4), 0x3216);
    ContextBuilder black(rdram_);
    black.arg(0, 0x101);
    dedara::vi_black_dedara(rdram_, black);
    EXPECT_EQ(next_vi(4) & n64os::kViFeatureBlack, n64os::kViFeatureBlack);
    ContextBuilder m(rdram_);
    m.arg(0, mode);
    dedara::vi_set_mode_dedara(rdram_, m);
    EXPECT_EQ(next_vi(0), mode);
    EXPECT_EQ(next_vi(5), 0x3216u);
    EXPECT_EQ(next_vi(4) & n64os::kViFeatureBlack, 0u);

    black.arg(0, 0x100);  // only the low byte counts
    dedara::vi_black_dedara(rdram_, black);
    EXPECT_EQ(next_vi(4) & n64os::kViFeatureBlack, 0u);
    // Each bit of the low byte alone blanks; the bits above it never do.
    for (int bit = 0; bit < 32; ++bit) {
        black.arg(0, 1u << bit);
        dedara::vi_black_dedara(rdram_, black);
        EXPECT_EQ(next_vi(4) & n64os::kViFeatureBlack, bit < 8 ? n64os::kViFeatureBlack : 0u) << bit;
        black.arg(0, 0);
        dedara::vi_black_dedara(rdram_, black);
        EXPECT_EQ(next_vi(4) & n64os::kViFeatureBlack, 0u) << bit;
    }

    ContextBuilder features(rdram_);
    features.arg(0, 0x40);  // anti-alias off, dither filter on
    dedara::vi_set_special_features_dedara(rdram_, features);
    EXPECT_EQ(next_vi(5), (0x3216u & ~0x10300u) | 0x10000u);
}

TEST_F(EventsViReplacementsTest, NonGraphicsTaskGoesToTheTaskQueue) {
    const uint32_t task = threads().alloc(64);
    dedara::sw(rdram_, sx(task), 2);  // audio
    ASSERT_TRUE(n64os::no_rsp_task_pending());
    ContextBuilder go(rdram_);
    go.arg(0, task);
    dedara::sp_task_start_go_dedara(rdram_, go);
    EXPECT_FALSE(n64os::no_rsp_task_pending());
    n64os::reset_events_for_tests();
}

// The pad-reading sequence of the game: register the controller event, start a read,
// receive the completion, copy the pads.
TEST_F(EventsViReplacementsTest, ControllerQueriesAnswerWithTheSerialMessage) {
    static int polls = 0;
    polls = 0;
    dedara::set_input_callbacks({[] { ++polls; },
                                 [](int, uint16_t* b, float* x, float* y) {
                                     *b = 0x1000;
                                     *x = 0;
                                     *y = -1;
                                     return true;
                                 },
                                 nullptr, [](int port) -> uint64_t { return port == 0 ? 1 : 0; }});
    const uint32_t mq = threads().create_queue(4);
    ContextBuilder reg(rdram_);
    reg.arg(0, n64os::kEventSi).arg(1, mq).arg(2, 0x5151);
    dedara::set_event_mesg_dedara(rdram_, reg);

    const uint32_t status = threads().alloc(16), pattern = threads().alloc(4), pads = threads().alloc(24);
    ContextBuilder init(rdram_);
    init.arg(0, mq).arg(1, pattern).arg(2, status);
    dedara::cont_init_dedara(rdram_, init);

    ContextBuilder query(rdram_);
    query.arg(0, mq).reg(2, 9);
    dedara::cont_start_query_dedara(rdram_, query);
    EXPECT_EQ(query->v0, 0);
    EXPECT_EQ(polls, 0);
    ContextBuilder read(rdram_);
    read.arg(0, mq).reg(2, 9);
    dedara::cont_start_read_data_dedara(rdram_, read);
    EXPECT_EQ(read->v0, 0);
    EXPECT_EQ(polls, 1);

    n64os::drain_host_messages(rdram_);
    ASSERT_EQ(q(mq)->valid_count, 2);
    EXPECT_EQ(dedara::lwu(rdram_, sx(q(mq)->messages)), 0x5151u);
    EXPECT_EQ(dedara::lwu(rdram_, sx(q(mq)->messages + 4)), 0x5151u);

    ContextBuilder get(rdram_);
    get.arg(0, pads);
    dedara::cont_get_read_data_dedara(rdram_, get);
    EXPECT_EQ(dedara::lhu(rdram_, sx(pads)), 0x1000);
    EXPECT_EQ(dedara::lb(rdram_, sx(pads + 3)), -82);
}

TEST_F(EventsViReplacementsTest, ControllerQueryWithoutARegisteredEventPostsNothing) {
    ContextBuilder reg(rdram_);
    reg.arg(0, 7).arg(1, threads().create_queue(2)).arg(2, 0x5151);  // not an event kind the layer knows
    dedara::set_event_mesg_dedara(rdram_, reg);
    ContextBuilder read(rdram_);
    read.arg(0, 0x80100000u);
    dedara::cont_start_read_data_dedara(rdram_, read);  // no poll callback either
    EXPECT_EQ(read->v0, 0);
    EXPECT_TRUE(n64os::no_host_messages_pending());
}

}  // namespace
