// Read-only checks of thread lists in a RAM image (a save state's) before it becomes the
// console's RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "n64os/record_checks.h"

namespace {

constexpr uint32_t kList = 0x80000040u;  // a queue's address, the id its waiters carry
constexpr uint32_t kA = 0x80000100u;
constexpr uint32_t kB = 0x80000200u;
constexpr uint32_t kC = 0x80000300u;
constexpr uint32_t kImageSize = 0x400;

struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kImageSize, 0);
    void put(uint32_t address, uint32_t value) { std::memcpy(bytes.data() + (address - 0x80000000u), &value, 4); }
    // A thread record: its next link at +0 and its queue field at +8.
    void thread(uint32_t address, uint32_t next, uint32_t queue = kList) {
        put(address, next);
        put(address + 4, 0x7Fu);  // priority, read by nothing here
        put(address + 8, queue);
    }
};

// Each way a walk ends, on a list of distinct records: the threads it hands back and the
// link it names when it stops.
TEST(ThreadListWalkTest, StopsAtTheFirstLinkItCannotFollow) {
    struct Row {
        const char* what;
        void (*build)(Image&);
        uint32_t first;
        std::size_t limit;
        bool ok;
        uint32_t at;
        std::vector<uint32_t> walked;
    };
    const Row rows[] = {
        {"three, limit three", [](Image& m) { m.thread(kA, kB), m.thread(kB, kC), m.thread(kC, 0); }, kA, 3, true, 0,
         {kA, kB, kC}},
        {"three, limit two", [](Image& m) { m.thread(kA, kB), m.thread(kB, kC), m.thread(kC, 0); }, kA, 2, false, kC,
         {kA, kB}},
        {"empty list", [](Image&) {}, 0, 0, true, 0, {}},
        {"runs into itself", [](Image& m) { m.thread(kA, kB), m.thread(kB, kA); }, kA, 10, false, kA, {kA, kB}},
        {"runs into its second", [](Image& m) { m.thread(kA, kB), m.thread(kB, kC), m.thread(kC, kB); }, kA, 10,
         false, kB, {kA, kB, kC}},
        {"member of another list", [](Image& m) { m.thread(kA, kB), m.thread(kB, kC, kList + 8), m.thread(kC, 0); },
         kA, 10, false, kB, {kA}},
        {"popped member", [](Image& m) { m.thread(kA, kB), m.thread(kB, 0, 0); }, kA, 10, false, kB, {kA}},
        {"misaligned link", [](Image& m) { m.thread(kA, kB + 4), m.thread(kB + 4, 0); }, kA, 10, false, kB + 4, {kA}},
        {"link past RAM", [](Image& m) { m.thread(kA, 0x80000000u + kImageSize); }, kA, 10, false,
         0x80000000u + kImageSize, {kA}},
        {"record cut off at the end", [](Image& m) { m.thread(kA, 0x80000000u + kImageSize - 0x10); }, kA, 10, false,
         0x80000000u + kImageSize - 0x10, {kA}},
        {"link below RAM", [](Image& m) { m.thread(kA, 0x7FFFFF00u); }, kA, 10, false, 0x7FFFFF00u, {kA}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Image m;
        r.build(m);
        std::vector<uint32_t> out;
        const n64os::ListFault fault = n64os::walk_thread_list(n64os::RamImage(m.bytes), kList, r.first, r.limit, out);
        EXPECT_EQ(fault.ok, r.ok);
        EXPECT_EQ(fault.at, r.at);
        EXPECT_EQ(out, r.walked);
    }
}

// The walk appends: what `out` held before counts neither toward the limit nor as a thread
// already met.
TEST(ThreadListWalkTest, AppendsAfterWhatTheCallerGathered) {
    Image m;
    m.thread(kA, kB);
    m.thread(kB, 0);
    std::vector<uint32_t> out = {kA, kB, kC};
    const n64os::ListFault fault = n64os::walk_thread_list(n64os::RamImage(m.bytes), kList, kA, 2, out);
    EXPECT_TRUE(fault.ok);
    EXPECT_EQ(out, (std::vector<uint32_t>{kA, kB, kC, kA, kB}));
}

// A thread record (48 bytes, 8-aligned) is usable only where it lies whole in the image at
// a multiple of 8; a bad place is named, outside RAM before misalignment.
TEST(RecordPlacementTest, ThreadRecordsLieWholeAndAlignedInTheImage) {
    struct Row {
        uint32_t address;
        const char* fault;
    };
    const Row rows[] = {
        {0x80000000u, ""},
        {0x80000008u, ""},
        {0x80000004u, "is not 8-byte aligned"},
        {0x80000001u, "is not 8-byte aligned"},
        {0x800003D0u, ""},  // its last byte is the image's last
        {0x800003D8u, "outside RAM"},
        {0x800003D4u, "outside RAM"},  // cut off and misaligned
        {0x80000400u, "outside RAM"},
        {0x7FFFFFF8u, "outside RAM"},
        {0, "outside RAM"},
    };
    const std::vector<uint8_t> bytes(kImageSize, 0);
    const n64os::RamImage ram(bytes);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        EXPECT_EQ(n64os::thread_record_fault(ram, r.address), r.fault);
        EXPECT_EQ(n64os::thread_record_ok(ram, r.address), std::string(r.fault).empty());
    }
}

// A message-queue record: whole and 4-aligned, a capacity of at least 0, a count of 0 to
// the capacity, a first slot below it and slots wholly in RAM; a queue of no slots holds
// nothing.
TEST(RecordPlacementTest, QueueRecordsAreCheckedFieldByField) {
    struct Row {
        const char* what;
        uint32_t mq;
        int32_t valid_count, first, capacity;
        uint32_t messages;
        const char* fault;
    };
    const Row rows[] = {
        {"in use", 0x80000040u, 2, 1, 3, 0x80000100u, ""},
        {"misaligned", 0x80000042u, 0, 0, 1, 0x80000100u, "is not 4-byte aligned"},
        {"cut off at the end", 0x800003ECu, 0, 0, 1, 0x80000100u, "outside RAM"},
        {"at the end", 0x800003E8u, 0, 0, 1, 0x80000100u, ""},
        {"negative capacity", 0x80000040u, 0, 0, -1, 0x80000100u, "has a negative capacity"},
        {"no slots", 0x80000040u, 0, 0, 0, 0x90000000u, ""},
        {"no slots, a count", 0x80000040u, 1, 0, 0, 0x80000100u, "holds messages but has no slots"},
        {"no slots, a first", 0x80000040u, 0, 1, 0, 0x80000100u, "holds messages but has no slots"},
        {"full", 0x80000040u, 3, 2, 3, 0x80000100u, ""},
        {"count past capacity", 0x80000040u, 4, 0, 3, 0x80000100u, "holds a bad message count"},
        {"negative count", 0x80000040u, -1, 0, 3, 0x80000100u, "holds a bad message count"},
        {"first at capacity", 0x80000040u, 0, 3, 3, 0x80000100u, "has a bad first slot"},
        {"negative first", 0x80000040u, 0, -1, 3, 0x80000100u, "has a bad first slot"},
        {"slots to the end", 0x80000040u, 0, 0, 3, 0x800003F4u, ""},
        {"slots past the end", 0x80000040u, 0, 0, 3, 0x800003F8u, "has slots outside RAM"},
        {"slots misaligned", 0x80000040u, 0, 0, 3, 0x80000102u, "has slots outside RAM"},
        {"slots below RAM", 0x80000040u, 0, 0, 3, 0x7FFFFFFCu, "has slots outside RAM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Image m;
        if (r.mq + 24 <= 0x80000000u + kImageSize) {
            m.put(r.mq + 8, static_cast<uint32_t>(r.valid_count));
            m.put(r.mq + 12, static_cast<uint32_t>(r.first));
            m.put(r.mq + 16, static_cast<uint32_t>(r.capacity));
            m.put(r.mq + 20, r.messages);
        }
        EXPECT_EQ(n64os::queue_record_fault(n64os::RamImage(m.bytes), r.mq), r.fault);
    }
}

}  // namespace
