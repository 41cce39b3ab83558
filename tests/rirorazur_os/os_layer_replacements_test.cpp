// Replacements that call the OS layer: the game's arguments reach threads, queues and
// timers, and results come back sign- or zero-extended.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dedara/os_layer_replacements.h"
#include "dedara/os_replacements.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "testkit/address_error.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using testkit::ContextBuilder;

// Gives a 32-bit N64 address the sign-extended 64-bit form that a MIPS register holds: 0x80100000
// becomes 0xFFFFFFFF80100000. The memory accessors here take addresses in that form, so a plain
// widening of the unsigned value would name a different address.
int64_t sx(uint32_t a) { return static_cast<int32_t>(a); }

// Adds nothing to the base fixture but a suite name. Each test fills a register context with
// ContextBuilder, hands it to a replacement as translated code would, then checks v0 and v1, the
// N64 records in rdram_ or the way the process ends.
class OsLayerReplacementsTest : public testkit::GameThreadTest {};

// The order of journal entries is the real check here. Main runs at priority 10 and the worker at
// 20, so each call that makes the worker runnable must let it log before main logs its next line.
TEST_F(OsLayerReplacementsTest, ThreadsAndQueuesThroughTheGamesArguments) {
    testkit::GameThreads& gt = threads();
    // The thread bodies hold this local by reference. That works because main destroys the worker
    // and then itself, and the test waits for both to leave the thread list before it returns.
    testkit::Journal log;
    // 0x18 bytes is the whole 24-byte queue record, and the 8 bytes of slots hold two 4-byte
    // messages, matching the count of 2 given to the create call.
    const uint32_t mq = gt.alloc(0x18);
    const uint32_t slots = gt.alloc(8);
    const uint32_t out = gt.alloc(4);
    const uint32_t worker = gt.alloc(0x40);
    const uint32_t park = gt.create_queue(1);
    const uint32_t worker_entry = gt.entry([&, mq, out, park](uint8_t* rdram, DedaraContext* ctx) {
        log.add("worker arg " + std::to_string(ctx->a0) + " sp " + std::to_string(ctx->sp));
        ContextBuilder r(rdram);
        r.arg(0, mq).arg(1, out).arg(2, 1);
        dedara::mesg_recv_dedara(rdram, r);
        log.add("worker got " + std::to_string(dedara::lwu(rdram, sx(out))) + " v0 " + std::to_string(r->v0));
        // Blocks on a queue that receives no message, so the worker still exists, and is not
        // runnable, when main destroys it.
        n64os::mesg_recv(rdram, park, 0, 1);
    });
    const uint32_t main = gt.create(3, 10, [&, mq, slots, worker, worker_entry](uint8_t* rdram, DedaraContext*) {
        ContextBuilder q(rdram);
        q.arg(0, mq).arg(1, slots).arg(2, 2);
        dedara::mesg_queue_create_dedara(rdram, q);

        // Arguments from the fifth on travel on the N64 stack, so this context needs a stack
        // address of its own. Here they are the worker's stack top, 0x80390000, and its priority,
        // 20.
        ContextBuilder c(rdram, 0x80380000u);
        c.arg(0, worker).arg(1, 7).arg(2, worker_entry).arg(3, 0x1234).arg(4, 0x80390000u).arg(5, 20);
        dedara::thread_create_dedara(rdram, c);
        ContextBuilder p(rdram);
        p.arg(0, worker);
        dedara::thread_get_pri_dedara(rdram, p);
        log.add("worker priority " + std::to_string(p->v0));

        ContextBuilder s(rdram);
        s.arg(0, worker);
        dedara::thread_start_dedara(rdram, s);  // 20 > 10: the worker runs now and blocks
        log.add("main again");

        ContextBuilder send(rdram);
        send.arg(0, mq).arg(1, 0xBEEF).arg(2, 0);
        dedara::mesg_send_dedara(rdram, send);  // wakes the worker, which preempts
        log.add("send v0 " + std::to_string(send.ctx().v0));

        // The worker has already taken 0xBEEF, so the queue is empty again and these two sends
        // fill both slots. The jam does not block, so it must report -1 instead of waiting.
        ContextBuilder fill(rdram);
        fill.arg(0, mq).arg(1, 1).arg(2, 0);
        dedara::mesg_send_dedara(rdram, fill);
        dedara::mesg_send_dedara(rdram, fill);
        ContextBuilder jam(rdram);
        jam.arg(0, mq).arg(1, 2).arg(2, 0);
        dedara::mesg_jam_dedara(rdram, jam);  // the queue is full
        log.add("jam v0 " + std::to_string(jam->v0));
        ContextBuilder recv(rdram);
        // The worker is waiting on this same queue, but no message is in it, so a receive that
        // does not block returns -1.
        recv.arg(0, park).arg(1, 0).arg(2, 0);
        dedara::mesg_recv_dedara(rdram, recv);
        log.add("empty recv v0 " + std::to_string(recv->v0));

        // Thread address 0 stands for the calling thread, both when setting and when reading the
        // priority. The worker is blocked, so main keeps running after dropping from 10 to 3.
        ContextBuilder own(rdram);
        own.arg(0, 0).arg(1, 3);
        dedara::thread_set_pri_dedara(rdram, own);
        ContextBuilder mine(rdram);
        mine.arg(0, 0);
        dedara::thread_get_pri_dedara(rdram, mine);
        log.add("own priority " + std::to_string(mine->v0));

        ContextBuilder d(rdram);
        d.arg(0, worker);
        dedara::thread_destroy_dedara(rdram, d);
        log.add("destroyed");
        ContextBuilder self(rdram);
        self.arg(0, 0);
        dedara::thread_destroy_dedara(rdram, self);  // ends this thread
        log.add("never");
    });
    gt.boot({main});
    ASSERT_TRUE(log.wait_for_size(9));
    // Waiting for main to be gone before comparing matters: had its self-destroy returned, "never"
    // would show up as a tenth entry.
    EXPECT_TRUE(testkit::eventually([&] { return n64os::copy_thread_list().size() == 1; }));  // the idle thread
    // 4660 is 0x1234, the entry argument, and 48879 is 0xBEEF. The worker's sp starts 16 bytes
    // below the stack top it was given and is sign-extended, so it prints as a negative number.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{
                                 "worker priority 20",
                                 "worker arg 4660 sp " + std::to_string(sx(0x80390000u - 16)),
                                 "main again",
                                 "worker got 48879 v0 0",
                                 "send v0 0",
                                 "jam v0 -1",
                                 "empty recv v0 -1",
                                 "own priority 3",
                                 "destroyed",
                             }));
}

TEST_F(OsLayerReplacementsTest, TimerRecordAndTime) {
    testkit::FakeClock& clock = fake_clock();
    clock.advance_ms(1000);  // count 46,875,000
    const uint32_t timer = threads().alloc(0x20);

    ContextBuilder t(rdram_, 0x80380000u);
    // v0 starts at 9 so that the 0 checked below must have been written by the call. The
    // interval's words differ (1 high, 2 low), so swapping them would show.
    t.arg(0, timer).arg64(2, 1000).arg64(4, 0x0000000100000002ull).arg(6, 0x80100800u).arg(7, 0x55).reg(2, 9);
    dedara::set_timer_dedara(rdram_, t);
    EXPECT_EQ(t->v0, 0);
    const n64os::N64Timer* rec = n64os::timer_record(rdram_, timer);
    // The record holds an absolute expiry time, not the countdown: 46,875,000 + 1,000 =
    // 46,876,000.
    EXPECT_EQ(rec->value, 46875000u + 1000u);
    EXPECT_EQ(rec->interval, 0x0000000100000002ull);
    EXPECT_EQ(rec->mq, 0x80100800u);
    EXPECT_EQ(rec->msg, 0x55u);

    ContextBuilder time(rdram_);
    dedara::get_time_dedara(rdram_, time);
    EXPECT_EQ(time->v0, 0);
    EXPECT_EQ(time->v1, 46875000);
    ContextBuilder count(rdram_);
    dedara::get_count_dedara(rdram_, count);
    EXPECT_EQ(count->v0, 46875000);

    clock.advance_ms(99000);  // 100 s: 4,687,500,000 counts = 0x1:0x1764_0F2E0? high word 1
    // The total is 4,294,967,296 + 392,532,704, so v0 must be 1 and v1 392,532,704. The assertion
    // makes sure that the high word is really in play.
    const uint64_t now = n64os::get_cpu_time();
    ASSERT_GT(now, 0xFFFFFFFFull);
    dedara::get_time_dedara(rdram_, time);
    EXPECT_EQ(time->v0, static_cast<int32_t>(now >> 32));
    EXPECT_EQ(time->v1, static_cast<int32_t>(static_cast<uint32_t>(now)));
    dedara::get_count_dedara(rdram_, count);
    EXPECT_EQ(count->v0, static_cast<int64_t>(now & 0xFFFFFFFFu));  // zero-extended
}

TEST_F(OsLayerReplacementsTest, TimerWithoutCountdownFirstExpiresAfterItsInterval) {
    fake_clock().advance_ms(2);  // count 93,750
    const uint32_t timer = threads().alloc(0x20);
    ContextBuilder t(rdram_, 0x80380000u);
    t.arg(0, timer).arg64(2, 0).arg64(4, 500).arg(6, 0x80100800u).arg(7, 1);
    dedara::set_timer_dedara(rdram_, t);
    // A countdown of 0 is replaced by the interval, giving 93,750 + 500 = 94,250 rather than an
    // expiry at the current time.
    EXPECT_EQ(n64os::timer_record(rdram_, timer)->value, 93750u + 500u);
    EXPECT_EQ(n64os::timer_record(rdram_, timer)->interval, 500u);
}

// The countdown is the 64-bit pair a2:a3 (high word in a2); a high word that is not zero
// must reach the record as the upper half of the countdown.
TEST_F(OsLayerReplacementsTest, CountdownTakesBothWordsOfItsRegisterPair) {
    fake_clock().advance_ms(2);  // count 93,750
    const uint32_t timer = threads().alloc(0x20);
    ContextBuilder t(rdram_, 0x80380000u);
    t.arg(0, timer).arg(2, 3).arg(3, 5).arg64(4, 0).arg(6, 0x80100800u).arg(7, 1);
    dedara::set_timer_dedara(rdram_, t);
    // 0x300000005 is 12,884,901,893, so the expiry is 12,884,995,643. Losing a2 would leave
    // 93,755.
    EXPECT_EQ(n64os::timer_record(rdram_, timer)->value, 93750u + 0x0000000300000005ull);
    EXPECT_EQ(n64os::timer_record(rdram_, timer)->interval, 0u);
}

TEST_F(OsLayerReplacementsTest, SignedLowWordOfTheTimeIsSignExtended) {
    fake_clock().advance_ms(50000);  // 2,343,750,000 counts: bit 31 set
    ContextBuilder time(rdram_);
    dedara::get_time_dedara(rdram_, time);
    EXPECT_EQ(time->v0, 0);
    // The same counter bits give two results: v1 of the time is -1,951,217,296, while the count
    // stays at 2,343,750,000 because it is zero-extended.
    EXPECT_EQ(time->v1, static_cast<int32_t>(2343750000u));
    ContextBuilder count(rdram_);
    dedara::get_count_dedara(rdram_, count);
    EXPECT_EQ(count->v0, 2343750000);
}

// A record address in the game's registers that is misaligned or not wholly inside RAM
// ends in the address error, whichever replacement it is handed to. Sends and jams are
// made on a game thread, as a host thread's sends only post a host message.
TEST_F(OsLayerReplacementsTest, RecordAddressesInTheGamesRegistersAreChecked) {
    using Replacement = void (*)(uint8_t*, DedaraContext*);
    // One bad address per routine: a0 carries it, and line is the pattern that the dying process's
    // stderr must match.
    struct Case {
        const char* routine;
        Replacement replacement;
        uint32_t a0;
        bool on_game_thread;
        std::string line;
    };
    // Addresses ending in 4 satisfy 4-byte alignment but not the 8 that thread and timer records
    // need. 0x9FFFFFF8 is aligned and lies below 0xA0000000, but a 48-byte record there would run
    // to 0xA0000028, so the whole extent is checked, not just the start. Address 0 is tried on a
    // queue, since for some thread calls it means the caller.
    const Case cases[] = {
        {"mesg_recv_dedara", dedara::mesg_recv_dedara, 0x80100001u, false,
         testkit::misaligned_record_line("message queue", 0x80100001u, 4)},
        {"mesg_send_dedara", dedara::mesg_send_dedara, 0, true, testkit::outside_record_line("message queue", 0, 24)},
        {"mesg_jam_dedara", dedara::mesg_jam_dedara, 0xA0000000u, true,
         testkit::outside_record_line("message queue", 0xA0000000u, 24)},
        {"thread_create_dedara", dedara::thread_create_dedara, 0x80100004u, false,
         testkit::misaligned_record_line("thread record", 0x80100004u, 8)},
        {"thread_start_dedara", dedara::thread_start_dedara, 0x9FFFFFF8u, false,
         testkit::outside_record_line("thread record", 0x9FFFFFF8u, 48)},
        {"thread_set_pri_dedara", dedara::thread_set_pri_dedara, 0x80100002u, false,
         testkit::misaligned_record_line("thread record", 0x80100002u, 8)},
        {"thread_get_pri_dedara", dedara::thread_get_pri_dedara, 0xA0000000u, false,
         testkit::outside_record_line("thread record", 0xA0000000u, 48)},
        {"thread_destroy_dedara", dedara::thread_destroy_dedara, 0x80100004u, false,
         testkit::misaligned_record_line("thread record", 0x80100004u, 8)},
        {"set_timer_dedara", dedara::set_timer_dedara, 0x80100004u, false,
         testkit::misaligned_record_line("timer record", 0x80100004u, 8)},
        {"sp_task_start_go_dedara", dedara::sp_task_start_go_dedara, 0x9FFFFFF0u, false,
         testkit::outside_record_line("RSP task", 0x9FFFFFF0u, 64)},
        {"vi_set_mode_dedara", dedara::vi_set_mode_dedara, 0x80100002u, false,
         testkit::misaligned_record_line("VI mode record", 0x80100002u, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        const auto call = [&] {
            ContextBuilder r(rdram_, 0x80380000u);
            // One argument set serves every routine. Apart from a0, the addresses given are
            // aligned, and the 0 in a2 keeps sends, jams and receives from blocking.
            r.arg(0, c.a0).arg(1, 0x80100800u).arg(2, 0).arg(3, 0).arg(4, 0x80390000u).arg(5, 10).arg(6, 0x80100800u);
            c.replacement(rdram_, r);
        };
        if (c.on_game_thread) {
            // EXPECT_EXIT runs its statement in a child process, so the address error ends only
            // that child and the loop goes on. The game thread is started inside the statement
            // because it has to exist in the child.
            EXPECT_EXIT(testkit::GameThreads::run_as_start_thread(call), testkit::ended_by_address_error, c.line);
        } else {
            EXPECT_EXIT(call(), testkit::ended_by_address_error, c.line);
        }
    }
}

}  // namespace
