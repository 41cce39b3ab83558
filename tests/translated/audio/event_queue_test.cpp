// The timed event queue: ordering by delta, the end marker, taking, flushing and the
// interrupt-mask bracket.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "synth_fixture.h"

namespace synthtest {
namespace {

constexpr uint32_t kQueue = 0x80400600u;
constexpr uint32_t kItems = 0x80400700u;
// One 16-byte buffer serves both directions: post() builds the outgoing event here and next() has
// the taken event written over it.
constexpr uint32_t kEventRecord = 0x80400680u;

using Pending = std::vector<std::pair<int32_t, int32_t>>;  // (type, delta)

// Runs the translated queue routines on a queue in emulated RAM and reads the linked lists back
// from there. init() has to come before any post, since it fills the free list that posts draw
// items from.
class EventQueueTest : public SynthTest {
protected:
    void init(int32_t count) { call(event_queue_init, {kQueue, kItems, static_cast<uint32_t>(count)}); }
    // delta counts from now, while a pending item stores the gap to the item before it. The type
    // overwrites bytes 0 and 1 of the pattern, so bytes 2 to 15 keep 0xA2 to 0xAF.
    void post(int32_t type, int32_t delta) {
        for (uint32_t i = 0; i < 16; ++i) set_b(kEventRecord + i, 0xA0 + i);
        set_h(kEventRecord, static_cast<uint32_t>(type));
        call(audio_event_post, {kQueue, kEventRecord, static_cast<uint32_t>(delta)});
    }
    Pending pending() const {
        Pending out;
        for (uint32_t item : list(kQueue + kQueuePendingList)) out.emplace_back(h(item + kItemEvent), sw32(item + kItemDelta));
        return out;
    }
    // (type, result) of one take.
    std::pair<int32_t, int32_t> next() {
        // v0 carries the taken item's stored gap, not its total time; an empty queue gives type -1
        // and 0.
        const DedaraContext c = call(event_queue_next, {kQueue, kEventRecord});
        return {h(kEventRecord), static_cast<int32_t>(c.v0)};
    }
    // Posts events at the running sums of the deltas, which leaves exactly those deltas.
    void fill(const Pending& items) {
        int32_t at = 0;
        // For {1, 30}, {3, 40} the posts go in at 30 and 70, and the stored gaps are 30 and 40
        // again.
        for (const auto& [type, delta] : items) post(type, at += delta);
    }
};

TEST_F(EventQueueTest, PostingOrdersByTime) {
    struct Case {
        const char* name;
        Pending before;
        std::pair<int32_t, int32_t> posted;
        Pending after;
    };
    // An insertion must leave the later events at their times. Posting 50 between 30 and 70 stores
    // 50 - 30 = 20 and cuts the next gap from 40 to 20; posting -25 in front raises the next gap
    // from 30 to 55. The end marker 0x7FFFFFFF is not stored as a time: it gets gap 0 behind the
    // last item.
    const Case cases[] = {
        {"same time goes behind", {{1, 100}}, {2, 100}, {{1, 100}, {2, 0}}},
        {"zero goes first", {{1, 40}}, {2, 0}, {{2, 0}, {1, 40}}},
        {"between two", {{1, 30}, {3, 40}}, {2, 50}, {{1, 30}, {2, 20}, {3, 20}}},
        {"end marker joins the last", {{1, 30}, {3, 40}}, {2, 0x7FFFFFFF}, {{1, 30}, {3, 40}, {2, 0}}},
        {"negative goes first", {{1, 30}, {3, 40}}, {2, -25}, {{2, -25}, {1, 55}, {3, 40}}},
        {"into an empty queue", {}, {2, 70}, {{2, 70}}},
    };
    for (const Case& c : cases) {
        testkit::reset_runtime_state();
        // The framework runs SetUp once per test, so each further case has to call it by hand.
        SetUp();
        init(8);
        fill(c.before);
        post(c.posted.first, c.posted.second);
        EXPECT_EQ(pending(), c.after) << c.name;
    }
}

TEST_F(EventQueueTest, TakingHandsOutInOrderAndCopiesTheWholeEvent) {
    init(4);
    post(1, 100);
    post(2, 100);
    EXPECT_EQ(next(), std::make_pair(1, 100));
    for (uint32_t i = 2; i < 16; ++i) EXPECT_EQ(b(kEventRecord + i), 0xA0 + i);
    EXPECT_EQ(next(), std::make_pair(2, 0));
    // Empty: only the type is written.
    for (uint32_t i = 0; i < 16; ++i) set_b(kEventRecord + i, 0x11);
    EXPECT_EQ(next(), std::make_pair(-1, 0));
    for (uint32_t i = 2; i < 16; ++i) EXPECT_EQ(b(kEventRecord + i), 0x11u);
    // Every item is free again.
    EXPECT_EQ(list(kQueue + kQueueFreeList).size(), 4u);
}

TEST_F(EventQueueTest, FreeListStartsWithTheLastItemAndAnEmptyPoolDropsEvents) {
    init(3);
    // Items are 28 bytes apart and each is linked at the front, so the third one, at +56, leads.
    EXPECT_EQ(list(kQueue + kQueueFreeList), (std::vector<uint32_t>{kItems + 56, kItems + 28, kItems}));
    EXPECT_EQ(w(kItems + 56 + kNodePrev), kQueue);
    post(1, 5);
    post(2, 5);
    post(3, 5);
    post(4, 5);  // dropped
    EXPECT_EQ(pending(), (Pending{{1, 5}, {2, 0}, {3, 0}}));

    testkit::reset_runtime_state();
    SetUp();
    // A nonzero value is planted so that the zero read after init can only come from init.
    set_w(kQueue + kQueueSpare, 0xDEAD);
    init(0);
    EXPECT_EQ(w(kQueue + kQueueSpare), 0u);
    post(1, 5);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(next(), std::make_pair(-1, 0));

    // The count is signed: a negative one links no item either.
    testkit::reset_runtime_state();
    SetUp();
    init(-3);
    post(1, 5);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(next(), std::make_pair(-1, 0));
}

TEST_F(EventQueueTest, FlushingATypeKeepsTheOtherTimes) {
    struct Case {
        const char* name;
        Pending before;
        uint32_t type;
        Pending after;
    };
    // A removed item's gap passes to its successor, 10 + 15 = 25, and is dropped when nothing
    // follows. Types compare as 16 bits: 0x10005 matches 5 and 0xFFFD matches -3.
    const Case cases[] = {
        {"first item", {{5, 10}, {2, 15}}, 5, {{2, 25}}},
        {"last item", {{2, 10}, {3, 15}, {5, 7}}, 5, {{2, 10}, {3, 15}}},
        {"low 16 bits", {{5, 10}, {2, 15}, {5, 1}}, 0x10005, {{2, 25}}},
        {"negative type", {{-3, 10}, {2, 15}}, 0xFFFD, {{2, 25}}},
        {"none matching", {{1, 10}, {2, 15}}, 5, {{1, 10}, {2, 15}}},
    };
    for (const Case& c : cases) {
        testkit::reset_runtime_state();
        SetUp();
        init(8);
        fill(c.before);
        call(event_queue_flush_type, {kQueue, c.type});
        EXPECT_EQ(pending(), c.after) << c.name;
        // Pending and free items together must still make 8, so a flush neither loses an item nor
        // frees one twice.
        EXPECT_EQ(list(kQueue + kQueueFreeList).size() + pending().size(), 8u) << c.name;
    }
}

TEST_F(EventQueueTest, FlushFreesEveryPendingItem) {
    init(4);
    fill({{1, 10}, {2, 20}, {3, 30}});
    event_queue_flush(rdram_, kQueue);
    EXPECT_TRUE(pending().empty());
    const auto free_items = list(kQueue + kQueueFreeList);
    // Three flushed items plus the one never used.
    ASSERT_EQ(free_items.size(), 4u);
    // Moved first to last, each to the front: the last pending item leads.
    EXPECT_EQ(h(free_items[0] + kItemEvent), 3);
    EXPECT_EQ(sw32(free_items[0] + kItemDelta), 30);  // deltas are left as they were
}

TEST_F(EventQueueTest, QueueWorkRunsBetweenTwoMaskCalls) {
    init(2);
    fakes_.add(kNoop800062C0, [](uint8_t*, DedaraContext* ctx) {
        // Only the call with 1 returns 0x77, standing for the previous mask, which the closing
        // call of each pair must hand back.
        if (ctx->a0 == 1) ctx->v0 = 0x77;
    });
    post(1, 5);
    next();
    call(event_queue_flush_type, {kQueue, 1});
    const auto calls = fakes_.calls_to(kNoop800062C0);
    // One post, one take and one typed flush, at two calls each.
    ASSERT_EQ(calls.size(), 6u);
    for (std::size_t i = 0; i < calls.size(); i += 2) {
        EXPECT_EQ(calls[i].a0, 1);
        EXPECT_EQ(calls[i + 1].a0, 0x77);
    }
}

TEST_F(EventQueueTest, ListPrimitives) {
    const uint32_t head = 0x80400800u, a = 0x80400810u, c = 0x80400820u;
    call(list_link, {a, head});
    // Linking goes directly behind the given node, so a's back link has to move from head to c.
    call(list_link, {c, head});  // c, a
    EXPECT_EQ(list(head), (std::vector<uint32_t>{c, a}));
    EXPECT_EQ(w(a + kNodePrev), c);
    EXPECT_EQ(w(c + kNodePrev), head);
    call(list_unlink, {c});
    EXPECT_EQ(list(head), (std::vector<uint32_t>{a}));
    EXPECT_EQ(w(a + kNodePrev), head);
    EXPECT_EQ(w(c + kNodeNext), a);  // its own links stay
    EXPECT_EQ(w(c + kNodePrev), head);
}

TEST_F(EventQueueTest, ACircularPendingListStopsTheProgram) {
    init(3);
    post(1, 5);
    post(2, 5);
    const uint32_t second = list(kQueue + kQueuePendingList)[1];
    set_w(second + kNodeNext, w(kQueue + kQueuePendingList));  // points back at the first
    // The time is below the end marker yet far beyond the gaps of 5 and 0 in the loop, so the
    // search for a place keeps circling until the routine's own check exits with code 1.
    EXPECT_EXIT(post(3, 0x7FFFFFF0), testing::ExitedWithCode(1), "does not end");
}

}  // namespace
}  // namespace synthtest
