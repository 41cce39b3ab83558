// Records the game hands the OS layer by address: a queue, thread, timer, task or VI mode
// at an address that is misaligned for it or not wholly inside RAM ends in the address
// error, whichever routine meets it first, and so do the records reached through them
// (message slots, the receive's word, thread list heads and links). Mapped records are
// taken only from pages that follow each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dedara/rdram.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "testkit/address_error.h"
#include "testkit/os.h"
#include "testkit/testkit.h"

namespace {

using testkit::ended_by_address_error;
using testkit::misaligned_record_line;
using testkit::outside_record_line;

constexpr uint32_t kRamEnd = 0x80800000u;  // end of the console's 8 MiB of RAM
constexpr uint32_t kWindowEnd = 0xA0000000u;  // end of the direct window, far past RAM

class RecordAddressTest : public testkit::GameThreadTest {
protected:
    uint8_t* rd() { return rdram_; }
    n64os::N64MesgQueue* q(uint32_t mq) { return n64os::mesg_queue(rdram_, mq); }
};

// One use of a record by a routine of the layer, from the test's own thread (the Game
// Start Thread's place: no N64 thread of its own).
struct RecordUse {
    const char* routine;
    const char* what;
    uint32_t size;
    uint32_t align;
    std::function<void(uint8_t* rdram, uint32_t address)> use;
    bool zero_names_no_record = false;  // 0 is the calling thread, or a host message for no queue
};

struct BadAddress {
    const char* label;
    uint32_t address;
    bool misaligned;
};

// Every record view, each through every routine that takes its address from the game.
TEST_F(RecordAddressTest, RecordsAtBadAddressesEndInTheAddressError) {
    const std::vector<RecordUse> uses = {
        {"mesg_recv", "message queue", 24, 4, [](uint8_t* r, uint32_t a) { n64os::mesg_recv(r, a, 0, 0); }},
        {"mesg_recv_core blocking", "message queue", 24, 4,
         [](uint8_t* r, uint32_t a) { n64os::mesg_recv_core(r, a, 0, true); }},
        {"mesg_send_core", "message queue", 24, 4,
         [](uint8_t* r, uint32_t a) { n64os::mesg_send_core(r, a, 7, false, false); }},
        {"mesg_send_core jam", "message queue", 24, 4,
         [](uint8_t* r, uint32_t a) { n64os::mesg_send_core(r, a, 7, true, false); }},
        {"host message delivery", "message queue", 24, 4,
         [](uint8_t* r, uint32_t a) {
             n64os::post_host_message(a, 7, false, n64os::MessageSource::PI);
             n64os::drain_host_messages(r);
         },
         true},
        {"thread_create", "thread record", 48, 8,
         [](uint8_t* r, uint32_t a) { n64os::thread_create(r, a, 5, 0x80600000u, 0, 0x80400000u, 10); }},
        {"thread_start", "thread record", 48, 8, [](uint8_t* r, uint32_t a) { n64os::thread_start(r, a); }},
        {"thread_set_priority", "thread record", 48, 8,
         [](uint8_t* r, uint32_t a) { n64os::thread_set_priority(r, a, 3); }},
        {"thread_get_priority", "thread record", 48, 8,
         [](uint8_t* r, uint32_t a) { n64os::thread_get_priority(r, a); }},
        {"thread_destroy", "thread record", 48, 8, [](uint8_t* r, uint32_t a) { n64os::thread_destroy(r, a); },
         true},
        {"set_timer", "timer record", 32, 8,
         [](uint8_t* r, uint32_t a) { n64os::set_timer(r, a, 100, 0, 0x80100000u, 1); }},
        {"submit_sp_task", "RSP task", 64, 4, [](uint8_t* r, uint32_t a) { n64os::submit_sp_task(r, a); }},
        {"vi_set_mode", "VI mode record", 80, 4, [](uint8_t* r, uint32_t a) { n64os::vi_set_mode(r, a); }},
    };
    for (const RecordUse& u : uses) {
        const std::vector<BadAddress> bad = {
            {"one byte off", 0x80100001u, true},
            {"half its alignment off", 0x80100000u + u.align / 2, true},
            {"zero", 0, false},
            {"at RAM's end", kRamEnd, false},
            {"straddling RAM's end", kRamEnd - 8, false},
            {"in the reservation past RAM", 0x81000000u, false},
            {"the last word of the direct window", kWindowEnd - 4, u.align > 4},
            {"the last word of the address space", 0xFFFFFFFCu, u.align > 4},
            {"on an unmapped TLB page", 0x00400000u, false},
        };
        for (const BadAddress& b : bad) {
            if (b.address == 0 && u.zero_names_no_record) continue;
            SCOPED_TRACE(std::string(u.routine) + ", " + b.label);
            const std::string line = b.misaligned ? misaligned_record_line(u.what, b.address, u.align)
                                                  : outside_record_line(u.what, b.address, u.size);
            EXPECT_EXIT(u.use(rd(), b.address), ended_by_address_error, line);
        }
    }
}

// The two states: a thread that waits in a receive on 0x80100001, and a send to a
// queue word of 0, each on a game thread that holds the turn.
TEST_F(RecordAddressTest, BlockingQueueOperationsOnAGameThreadEndInTheAddressError) {
    struct Case {
        const char* label;
        std::function<void(uint8_t*)> op;
        std::string line;
    };
    const Case cases[] = {
        {"blocking receive", [](uint8_t* r) { n64os::mesg_recv(r, 0x80100001u, 0x80100100u, n64os::kMesgBlock); },
         misaligned_record_line("message queue", 0x80100001u, 4)},
        {"blocking send", [](uint8_t* r) { n64os::mesg_send(r, 0, 1, n64os::kMesgBlock); },
         outside_record_line("message queue", 0, 24)},
        {"blocking jam", [](uint8_t* r) { n64os::mesg_jam(r, kRamEnd - 0x10, 1, n64os::kMesgBlock); },
         outside_record_line("message queue", kRamEnd - 0x10, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(
            {
                testkit::GameThreads& gt = threads();
                gt.boot({gt.create(2, 10, [op = c.op](uint8_t* rdram, DedaraContext*) { op(rdram); })});
                // Bounded, so that a receive that blocks instead fails the test.
                for (int i = 0; i < 5000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            ended_by_address_error, c.line);
    }
}

// A receive that waits in an empty queue and is woken by a send writes its word only
// inside the console's RAM: past its 8 MiB, in the reservation, is the address error.
TEST_F(RecordAddressTest, AWokenReceiveWritesItsWordOnlyInsideTheConsolesRam) {
    for (const uint32_t word : {kRamEnd, kWindowEnd - 4}) {
        SCOPED_TRACE(word);
        EXPECT_EXIT(
            {
                testkit::GameThreads& gt = threads();
                const uint32_t mq = gt.create_queue(1);
                const uint32_t receiver = gt.create(2, 20, [mq, word](uint8_t* r, DedaraContext*) {
                    n64os::mesg_recv(r, mq, word, n64os::kMesgBlock);
                });
                const uint32_t sender =
                    gt.create(3, 10, [mq](uint8_t* r, DedaraContext*) { n64os::mesg_send(r, mq, 7, n64os::kMesgBlock); });
                gt.boot({receiver, sender});
                for (int i = 0; i < 5000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            ended_by_address_error, outside_record_line("message word", word, 4));
    }
}

// Records found through a good record: the slots of a queue's array, the word a receive
// writes, the threads of a waiting list and the list a thread record names.
TEST_F(RecordAddressTest, RecordsReachedThroughOtherRecordsAreCheckedToo) {
    testkit::GameThreads& gt = threads();
    struct Case {
        const char* label;
        std::function<void()> op;
        std::string line;
    };
    const auto queue_with = [&](int32_t capacity, uint32_t messages, int32_t count) {
        const uint32_t mq = gt.alloc(24);
        *q(mq) = n64os::N64MesgQueue{0, 0, count, 0, capacity, messages};
        return mq;
    };
    // A thread record as thread_create leaves it, not started.
    const auto thread_at = [&](int32_t priority, uint32_t next, uint32_t list, uint16_t state) {
        const uint32_t t = gt.alloc(0x40);
        n64os::N64Thread* rec = n64os::thread_record(rdram_, t);
        rec->priority = priority;
        rec->next = next;
        rec->queue = list;
        rec->state = state;
        return t;
    };
    const Case cases[] = {
        {"send into a misaligned array",
         [&, mq = queue_with(2, 0x80180002u, 0)] { n64os::mesg_send_core(rdram_, mq, 1, false, false); },
         misaligned_record_line("message slot", 0x80180002u, 4)},
        {"send into an array at 0",
         [&, mq = queue_with(2, 0, 0)] { n64os::mesg_send_core(rdram_, mq, 1, false, false); },
         outside_record_line("message slot", 0, 4)},
        {"the second slot past RAM's end",
         [&, mq = queue_with(2, kRamEnd - 4, 0)] {
             n64os::mesg_send_core(rdram_, mq, 1, false, false);
             n64os::mesg_send_core(rdram_, mq, 2, false, false);
         },
         outside_record_line("message slot", kRamEnd, 4)},
        {"a jam into an array just below the window",
         [&, mq = queue_with(1, 0x80000000u - 4, 0)] { n64os::mesg_send_core(rdram_, mq, 1, true, false); },
         outside_record_line("message slot", 0x80000000u - 4, 4)},
        {"receive from a misaligned array",
         [&, mq = queue_with(1, 0x80180001u, 1), out = gt.alloc(4)] { n64os::mesg_recv(rdram_, mq, out, 0); },
         misaligned_record_line("message slot", 0x80180001u, 4)},
        {"a host message into an array past RAM's end",
         [&, mq = queue_with(1, kRamEnd, 0)] {
             n64os::post_host_message(mq, 1, false, n64os::MessageSource::Timer);
             n64os::drain_host_messages(rdram_);
         },
         outside_record_line("message slot", kRamEnd, 4)},
        {"receive into a misaligned word",
         [&, mq = queue_with(1, gt.alloc(4), 1)] { n64os::mesg_recv(rdram_, mq, 0x80180006u, 0); },
         misaligned_record_line("message word", 0x80180006u, 4)},
        {"receive into a word past RAM's end",
         [&, mq = queue_with(1, gt.alloc(4), 1)] { n64os::mesg_recv(rdram_, mq, kRamEnd, 0); },
         outside_record_line("message word", kRamEnd, 4)},
        {"a blocking receive into the last word of the direct window",
         [&, mq = queue_with(1, gt.alloc(4), 1)] { n64os::mesg_recv(rdram_, mq, kWindowEnd - 4, n64os::kMesgBlock); },
         outside_record_line("message word", kWindowEnd - 4, 4)},
        {"a send wakes a waiter at a misaligned record",
         [&, mq = queue_with(1, gt.alloc(4), 0)] {
             q(mq)->empty_waiters = 0x80180004u;
             n64os::mesg_send_core(rdram_, mq, 1, false, false);
         },
         misaligned_record_line("thread record", 0x80180004u, 8)},
        {"a receive wakes a sender past RAM's end",
         [&, mq = queue_with(1, gt.alloc(4), 1)] {
             q(mq)->full_waiters = kRamEnd - 0x10;
             n64os::mesg_recv(rdram_, mq, 0, 0);
         },
         outside_record_line("thread record", kRamEnd - 0x10, 48)},
        {"a waiting list whose first thread links to a misaligned record",
         [&, mq = queue_with(1, gt.alloc(4), 0)] {
             q(mq)->empty_waiters = thread_at(20, 0x80180001u, mq, 1);
             n64os::thread_list_insert(rdram_, mq, thread_at(10, 0, 0, 0));
         },
         misaligned_record_line("thread record", 0x80180001u, 8)},
        {"destroying a thread whose list is misaligned",
         [&, t = thread_at(10, 0, 0x80180002u, 1)] { n64os::thread_destroy(rdram_, t); },
         misaligned_record_line("thread list head", 0x80180002u, 4)},
        {"destroying a thread whose list is past RAM's end",
         [&, t = thread_at(10, 0, kRamEnd, 1)] { n64os::thread_destroy(rdram_, t); },
         outside_record_line("thread list head", kRamEnd, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(c.op(), ended_by_address_error, c.line);
    }
}

// A record on mapped TLB pages is used where it is, through RDRAM that the pages map
// one after the other; a record that runs into a page mapped elsewhere, or not mapped,
// is an address error.
TEST_F(RecordAddressTest, MappedRecordsLieInPagesThatFollowEachOther) {
    dedara::tlb_page_table.slot[0x400] = 0x00300000;  // 0x00400000 -> 0x80300000
    dedara::tlb_page_table.slot[0x401] = 0x00301000;  // the next page follows it
    dedara::tlb_page_table.slot[0x402] = 0x00280000;  // mapped elsewhere
    dedara::tlb_page_table.slot[0xFFF] = 0x00290000;  // the last page below the window
    testkit::GameThreads& gt = threads();
    const uint32_t slots = gt.alloc(8);
    // Across two pages: the queue's capacity and array address lie on the second.
    const uint32_t mq = 0x00400FF0u;
    for (uint32_t i = 0; i < 6; ++i) dedara::sw(rdram_, static_cast<int32_t>(mq + 4 * i), 0);
    dedara::sw(rdram_, static_cast<int32_t>(mq + 0x10), 2);
    dedara::sw(rdram_, static_cast<int32_t>(mq + 0x14), slots);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x1234, false, false));
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, mq, 0x5678, true, false));
    // The game reads the queue where the pages put it: 0x80300FF0 onwards.
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80300FF8u)), 2u);  // valid count
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80300FFCu)), 1u);  // first: the jam's slot
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80301004u)), slots);
    const uint32_t out = gt.alloc(4);
    ASSERT_TRUE(n64os::mesg_recv_core(rdram_, mq, out, false));
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(out)), 0x5678u);

    EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x00401FF0u, 0, 0), ended_by_address_error,
                outside_record_line("message queue", 0x00401FF0u, 24));
    EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x00402FF0u, 0, 0), ended_by_address_error,
                outside_record_line("message queue", 0x00402FF0u, 24));
    EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x00FFFFF0u, 0, 0), ended_by_address_error,
                outside_record_line("message queue", 0x00FFFFF0u, 24));
    // The window of mapped addresses ends at 0x01000000: a queue whose last byte is
    // 0x00FFFFFF is used on its page; one at 0x01000000 or on the page after is no record.
    const uint32_t last = 0x00FFFFE8u;
    for (uint32_t i = 0; i < 6; ++i) dedara::sw(rdram_, static_cast<int32_t>(last + 4 * i), 0);
    dedara::sw(rdram_, static_cast<int32_t>(last + 0x10), 2);
    dedara::sw(rdram_, static_cast<int32_t>(last + 0x14), slots);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, last, 0x4321, false, false));
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80290FF0u)), 1u);  // valid count
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(slots)), 0x4321u);
    for (uint32_t beyond : {0x01000000u, 0x01001000u}) {
        EXPECT_EXIT(n64os::mesg_recv(rdram_, beyond, 0, 0), ended_by_address_error,
                    outside_record_line("message queue", beyond, 24));
    }
    // Pages mapped onto the last page of the console's 8 MiB and the one after it: a queue
    // ending at the RAM's last byte is used, one running past it is an address error.
    dedara::tlb_page_table.slot[0x500] = 0x007FF000;
    dedara::tlb_page_table.slot[0x501] = 0x00800000;
    const uint32_t at_end = 0x00500FE8u;
    for (uint32_t i = 0; i < 6; ++i) dedara::sw(rdram_, static_cast<int32_t>(at_end + 4 * i), 0);
    dedara::sw(rdram_, static_cast<int32_t>(at_end + 0x10), 2);
    dedara::sw(rdram_, static_cast<int32_t>(at_end + 0x14), slots);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, at_end, 0x2468, false, false));
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x807FFFF0u)), 1u);  // valid count
    EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x00500FF0u, 0, 0), ended_by_address_error,
                outside_record_line("message queue", 0x00500FF0u, 24));
    // On a mapped page, a queue off its 4-byte alignment is still misaligned.
    EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x00400102u, 0, 0), ended_by_address_error,
                misaligned_record_line("message queue", 0x00400102u, 4));
    // A page mapped onto RAM's first page (physical address 0) is mapped like any other.
    dedara::tlb_page_table.slot[0x600] = 0;
    const uint32_t at_zero = 0x00600100u;
    for (uint32_t i = 0; i < 6; ++i) dedara::sw(rdram_, static_cast<int32_t>(at_zero + 4 * i), 0);
    dedara::sw(rdram_, static_cast<int32_t>(at_zero + 0x10), 2);
    dedara::sw(rdram_, static_cast<int32_t>(at_zero + 0x14), slots);
    ASSERT_TRUE(n64os::mesg_send_core(rdram_, at_zero, 0x1357, false, false));
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80000108u)), 1u);  // valid count
}

// The bus error carries what a fault there would: its address is the place in the
// reservation that reads back as the record's N64 address (RDRAM base + address - 0x80000000,
// modulo 2^32), and its code says whether the record was misaligned or outside RAM.
TEST_F(RecordAddressTest, TheBusErrorNamesThePlaceOfTheRecord) {
    struct Case {
        uint32_t address;
        uintptr_t offset;  // from the RDRAM base
        int code;
    };
    const Case cases[] = {
        {0x80100001u, 0x00100001u, BUS_ADRALN},
        {0x807FFFF0u, 0x007FFFF0u, BUS_ADRERR},
        {0x81234560u, 0x01234560u, BUS_ADRERR},
        {0xFFFFFFFCu, 0x7FFFFFFCu, BUS_ADRERR},
        {0x00400000u, 0x80400000u, BUS_ADRERR},
    };
    static uintptr_t base;
    base = reinterpret_cast<uintptr_t>(rdram_);
    for (const Case& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "fault at \\+0x%lX code %d\\.", static_cast<unsigned long>(c.offset),
                      c.code);
        EXPECT_EXIT(
            {
                struct sigaction sa = {};
                sa.sa_flags = SA_SIGINFO;
                sa.sa_sigaction = [](int, siginfo_t* info, void*) {
                    std::fprintf(stderr, "fault at +0x%lX code %d.\n",
                                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info->si_addr) - base),
                                 info->si_code);
                    std::fflush(stderr);
                    _exit(77);
                };
                sigaction(SIGBUS, &sa, nullptr);
                n64os::mesg_recv(rdram_, c.address, 0, 0);
            },
            testing::ExitedWithCode(77), expected)
            << std::hex << c.address;
    }
}

}  // namespace
