/*
 * Answers the console OS calls of translated code: handlers registered by routine address take
 * their arguments from the register record and the stack. Queue state lives in RDRAM, so a record
 * must be set up by create_queue before messages can pass through it. Thread creations and DMA
 * requests are kept for the test to inspect, but no thread is scheduled; the test runs one with
 * run_entry, after load_boot_section has mapped the routines. A call that would block gives
 * on_block one chance to change the queue, then unwinds with ThreadBlocked.
 */
#include "fake_os.h"

#include "translated/boot/routines.h"

namespace boot_test {

using namespace bmk::translated;
using dedara::lw;
using dedara::lwu;
using dedara::sw;

// The handlers capture `this`, so the object must stay at one address, neither copied nor moved,
// for as long as they can be called.
FakeOs::FakeOs(uint8_t* rdram) : rdram_(rdram) {
    for (uint32_t vram : {os_vram::kOsInit, os_vram::kNoop80002C20, os_vram::kNoop80002CA0,
                          os_vram::kPiCreateManager, os_vram::kViCreateManager, os_vram::kSpTaskYield,
                          os_vram::kSpTaskLoad, os_vram::kSpTaskStartGo, os_vram::kThreadStart,
                          os_vram::kThreadSetPri, os_vram::kSetEventMesg, os_vram::kViSetEvent,
                          os_vram::kViSwapBuffer, os_vram::kIntDisable, os_vram::kIntRestore}) {
        fakes.add(vram);
    }
    fakes.add(os_vram::kThreadCreate, [this](uint8_t* rdram, DedaraContext* ctx) {
        // The first four arguments are in a0 to a3. The calling convention reserves 16 stack bytes
        // for those, so the fifth and sixth, stack top and priority, are at sp + 0x10 and sp +
        // 0x14.
        threads.push_back(CreatedThread{static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
                                        static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3),
                                        lwu(rdram, ctx->sp + 0x10), lwu(rdram, ctx->sp + 0x14)});
    });
    fakes.add(os_vram::kMesgQueueCreate, [this](uint8_t*, DedaraContext* ctx) {
        create_queue(static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2));
    });
    fakes.add(os_vram::kPiStartDma, [this](uint8_t* rdram, DedaraContext* ctx) {
        // Drops the top four bits, so a bus address such as 0xB0A94D70 or 0x10A94D70 gives the
        // image offset 0xA94D70.
        const uint32_t offset = static_cast<uint32_t>(ctx->a3) & 0x0FFFFFFFu;
        const uint32_t dest = lwu(rdram, ctx->sp + 0x10);
        const uint32_t size = lwu(rdram, ctx->sp + 0x14);
        const uint32_t queue = lwu(rdram, ctx->sp + 0x18);
        dmas.push_back(DmaRequest{offset, dest, size, queue});
        for (uint32_t i = 0; i < size; ++i) {
            const std::size_t at = static_cast<std::size_t>(offset) + i;
            // Written through sb because RDRAM does not hold its bytes in plain console order;
            // offsets past the image read as zero.
            dedara::sb(rdram, static_cast<int32_t>(dest + i), at < rom.size() ? rom[at] : 0);
        }
        // The transfer is complete before the call returns, so a receive that follows finds the
        // reply waiting and does not block.
        post(queue, 0);
        ctx->v0 = 0;
    });
    fakes.add(os_vram::kMesgRecv, [this](uint8_t* rdram, DedaraContext* ctx) { recv(rdram, ctx); });
    fakes.add(os_vram::kMesgSend, [this](uint8_t* rdram, DedaraContext* ctx) { send(rdram, ctx); });
    fakes.add(os_vram::kSpTaskYielded, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = yielded_answer; });
    fakes.add(os_vram::kViGetCurrentFramebuffer,
              [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(current_framebuffer); });
    fakes.add(os_vram::kViGetNextFramebuffer,
              [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(next_framebuffer); });
    fakes.add(os_vram::kVirtualToPhysical, [](uint8_t*, DedaraContext* ctx) {
        const uint32_t a = static_cast<uint32_t>(ctx->a0);
        // Addresses in the two unmapped segments lose their segment bits: 0x80200000 and
        // 0xA0200000 both give 0x00200000. Others come back unchanged.
        ctx->v0 = (a >= 0x80000000u && a < 0xC0000000u) ? (a & 0x1FFFFFFFu) : a;
    });
}

void FakeOs::create_queue(uint32_t queue, uint32_t messages, uint32_t capacity) {
    const int64_t q = static_cast<int32_t>(queue);
    sw(rdram_, q + 0x00, 0);
    sw(rdram_, q + 0x04, 0);
    sw(rdram_, q + 0x08, 0);
    sw(rdram_, q + 0x0C, 0);
    sw(rdram_, q + 0x10, capacity);
    sw(rdram_, q + 0x14, messages);
}

bool FakeOs::post(uint32_t queue, uint32_t message) {
    const int64_t q = static_cast<int32_t>(queue);
    const uint32_t count = lwu(rdram_, q + 0x08), first = lwu(rdram_, q + 0x0C), cap = lwu(rdram_, q + 0x10);
    // Also turns away a queue of capacity 0, which would make the remainder below divide by zero.
    if (count >= cap) return false;
    // The free slot follows the oldest message, wrapping round: with capacity 4, first 3 and count
    // 2 the index is 5 % 4 = 1, 4 bytes into the array.
    sw(rdram_, static_cast<int32_t>(lwu(rdram_, q + 0x14) + 4 * ((first + count) % cap)), message);
    sw(rdram_, q + 0x08, count + 1);
    return true;
}

bool FakeOs::take(uint32_t queue, uint32_t& message) {
    const int64_t q = static_cast<int32_t>(queue);
    const uint32_t count = lwu(rdram_, q + 0x08), first = lwu(rdram_, q + 0x0C), cap = lwu(rdram_, q + 0x10);
    // `message` is left unset here, so callers must check the result before using it.
    if (count == 0) return false;
    message = lwu(rdram_, static_cast<int32_t>(lwu(rdram_, q + 0x14) + 4 * first));
    sw(rdram_, q + 0x0C, (first + 1) % cap);
    sw(rdram_, q + 0x08, count - 1);
    return true;
}

uint32_t FakeOs::pending(uint32_t queue) const { return lwu(rdram_, static_cast<int32_t>(queue) + 0x08); }

std::vector<uint32_t> FakeOs::drain(uint32_t queue) {
    std::vector<uint32_t> out;
    uint32_t m;
    while (take(queue, m)) out.push_back(m);
    return out;
}

void FakeOs::recv(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t queue = static_cast<uint32_t>(ctx->a0);
    uint32_t message;
    if (!take(queue, message)) {
        // a2 is the blocking flag; with 0 an empty queue is reported as -1 at once.
        if (ctx->a2 == 0) {
            ctx->v0 = -1;
            return;
        }
        blocked_ctx = ctx;
        if (on_block) on_block(queue);
        // Tried once more rather than in a loop, so a test whose on_block supplies nothing ends
        // with an exception instead of hanging.
        if (!take(queue, message)) throw ThreadBlocked{queue};
    }
    // A zero a1 means the caller wants no copy; the message has been taken off the queue all the
    // same.
    if (ctx->a1 != 0) sw(rdram, ctx->a1, message);
    ctx->v0 = 0;
}

void FakeOs::send(uint8_t*, DedaraContext* ctx) {
    const uint32_t queue = static_cast<uint32_t>(ctx->a0);
    const uint32_t message = static_cast<uint32_t>(ctx->a1);
    if (!post(queue, message)) {
        if (ctx->a2 == 0) {
            ctx->v0 = -1;
            return;
        }
        blocked_ctx = ctx;
        // For a send, on_block has to take a message out to make room.
        if (on_block) on_block(queue);
        if (!post(queue, message)) throw ThreadBlocked{queue};
    }
    ctx->v0 = 0;
}

void run_entry(uint8_t* rdram, uint32_t entry, uint32_t stack_top, uint32_t arg) {
    testkit::ContextBuilder ctx(rdram, stack_top - 16);
    ctx.arg(0, arg);
    dedara::get_function(entry)(rdram, ctx);
}

}  // namespace boot_test

#include "translated/sections.h"

namespace boot_test {
void load_boot_section() {
    dedara::register_code_sections(section_table(), overlay_section_table());
    dedara::reset_code_sections();
    // The same offset, address and size as the byte copy in BootTest::SetUp: that one fills RAM,
    // this one maps the functions for the same range.
    dedara::overlay_load(0x1000, 0x80000400, 0x100000);
}
}  // namespace boot_test
