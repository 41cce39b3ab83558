#pragma once
// Fakes of the console OS routines that the boot area calls, by their N64 addresses:
// message queues in RDRAM (the console's record layout), cartridge DMA from a test image,
// thread creation recorded, and the VI and RSP calls recorded with answers the test sets.
//
// A blocking receive on an empty queue (or send to a full one) first runs `on_block`;
// when that leaves the queue as it was, the fake throws ThreadBlocked, which unwinds the
// routine under test back to the test.
#include <cstdint>
#include <functional>
#include <vector>

#include "testkit/testkit.h"

namespace boot_test {

struct ThreadBlocked {
    uint32_t queue;
};

struct DmaRequest {
    uint32_t offset, dest, size, queue;
    bool operator==(const DmaRequest&) const = default;
};

struct CreatedThread {
    uint32_t record, id, entry, arg, stack_top, priority;
};

class FakeOs {
public:
    explicit FakeOs(uint8_t* rdram);

    // Queue records: +0x08 count, +0x0C first, +0x10 capacity, +0x14 message array.
    void create_queue(uint32_t queue, uint32_t messages, uint32_t capacity);
    bool post(uint32_t queue, uint32_t message);  // appended; false when full
    bool take(uint32_t queue, uint32_t& message);
    uint32_t pending(uint32_t queue) const;
    std::vector<uint32_t> drain(uint32_t queue);

    std::vector<uint8_t> rom;  // cartridge image, big-endian
    std::vector<CreatedThread> threads;
    std::vector<DmaRequest> dmas;
    uint32_t current_framebuffer = 0;
    uint32_t next_framebuffer = 0;
    int32_t yielded_answer = 0;
    std::function<void(uint32_t queue)> on_block;
    // The register record of the thread that blocked, while on_block runs.
    DedaraContext* blocked_ctx = nullptr;

    testkit::Fakes fakes;

private:
    void recv(uint8_t* rdram, DedaraContext* ctx);
    void send(uint8_t* rdram, DedaraContext* ctx);
    uint8_t* rdram_;
};

// Runs a translated routine as a thread would: a fresh record with sp = stack top - 16
// and the argument in a0. Returns normally when the routine returns.
void run_entry(uint8_t* rdram, uint32_t entry, uint32_t stack_top, uint32_t arg);

}  // namespace boot_test

namespace boot_test {
// Registers the game's code sections and loads the boot segment's functions into the
// function map (as the runtime does before it calls the boot entry).
void load_boot_section();
}  // namespace boot_test
