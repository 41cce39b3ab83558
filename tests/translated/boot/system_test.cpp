// The boot segment's remaining small routines.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/testkit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"

namespace {

using namespace bmk::translated;
using boot_test::FakeOs;
namespace ram = boot_ram;

// Tests place raw bytes at console addresses through this fixture and read them back the same way,
// so inputs and results are compared as plain byte vectors in address order.
class SystemTest : public testkit::RdramTest {
protected:
    void write(uint32_t addr, const std::vector<uint8_t>& bytes) {
        // The cast to int32_t lets an address such as 0x80200000 sign-extend when it is widened,
        // the form a 64-bit register holds it in.
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(addr), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
};

TEST_F(SystemTest, StringLengthAndFindChar) {
    // The string starts at an odd address, so a routine that assumed word alignment would show up
    // here. The second string is a lone terminator, the empty case with length 0.
    write(0x80200001, {'a', 'b', 'c', 0});
    write(0x80200010, {0});
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0x80200001);
    string_length(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 3);
    ctx.arg(0, 0x80200010);
    string_length(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 0);
    struct Case {
        uint32_t ch, found;
    };
    // 'c' sits two bytes after the start, hence 0x80200003, and a character that does not occur
    // gives 0. Searching for 0 finds the terminator itself at 0x80200004. Only the low byte of the
    // argument counts: 0x161 is matched as 0x61, the 'a' at the start.
    for (const Case& c : {Case{0x63, 0x80200003}, Case{0x78, 0}, Case{0, 0x80200004}, Case{0x161, 0x80200001}}) {
        ctx.arg(0, 0x80200001).arg(1, c.ch);
        string_find_char(rdram_, ctx);
        EXPECT_EQ(ctx->v0, static_cast<int32_t>(c.found)) << c.ch;
    }
}

TEST_F(SystemTest, AStringWithoutTerminatorEndsTheProgram) {
    // With every byte 0xFF there is no zero to stop at, so the scan runs through the whole RAM
    // size and reaches its limit.
    std::memset(rdram_, 0xFF, dedara::kConsoleRamSize);
    // The statement runs in a child process, because string_length ends the process with code 1
    // instead of returning. The message gives the limit in decimal and the start address in hex
    // without a prefix.
    EXPECT_EXIT(
        {
            testkit::ContextBuilder ctx(rdram_);
            ctx.arg(0, 0x80000000);
            string_length(rdram_, ctx);
        },
        ::testing::ExitedWithCode(1), "string_length: no terminator within 8388608 bytes of 80000000");
}

TEST_F(SystemTest, LzPairDecompress) {
    // Input goes in two-byte pairs: a zero first byte makes the second a literal, otherwise the
    // pair is a copy from earlier output. The copy of 3 at distance 1 overlaps its own output and
    // repeats 'A', so it has to go byte by byte. The output size is 1 + 3 + 1 + 2 = 7, and the
    // last copy repeats "AB".
    write(0x80200000, {0x00, 0x41, 0x02, 0x00, 0x00, 0x42, 0x09, 0x00});  // 'A', copy 3 at 1, 'B', copy 2 at 2
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0x80200000).arg(1, 0x80300001).arg(2, 8);
    // s0 is a callee-saved register, so the value planted here has to survive the call, just as
    // the stack pointer has to come back to where it began.
    ctx->s0 = 0x5050;
    lz_pair_decompress(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 7);
    EXPECT_EQ(read(0x80300001, 7), (std::vector<uint8_t>{'A', 'A', 'A', 'A', 'B', 'A', 'B'}));
    EXPECT_EQ(ctx->s0, 0x5050);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
}

TEST_F(SystemTest, MemMoveIsOverlapSafe) {
    std::vector<uint8_t> bytes(120);
    // The values 1 to 120 are all different, so a byte that lands in the wrong place cannot pass
    // unnoticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    // A positive shift needs copying from the end and a negative one from the start, or source
    // bytes are overwritten before they are read. 5 and -7 also change the alignment within a
    // word, and 0 copies the block onto itself.
    for (int32_t shift : {1, -1, 5, -7, 0}) {
        write(0x80200000, bytes);
        testkit::ContextBuilder ctx(rdram_);
        // The source comes first and the destination second, the reverse of memmove. The result is
        // the destination.
        ctx.arg(0, 0x80200008).arg(1, static_cast<uint32_t>(0x80200008 + shift)).arg(2, 100);
        mem_move(rdram_, ctx);
        std::vector<uint8_t> expected = bytes;
        std::memmove(expected.data() + 8 + shift, bytes.data() + 8, 100);
        // All 120 bytes are compared, not just the 100 moved, so a write before or after the
        // destination fails too.
        EXPECT_EQ(read(0x80200000, 120), expected) << shift;
        EXPECT_EQ(ctx->v0, static_cast<int32_t>(0x80200008 + shift));
    }
}

TEST_F(SystemTest, U64RemainderInBothCopies) {
    struct Case {
        uint64_t a, b, r;
    };
    // Both routines share one signature and have to give the same answers, so one table serves the
    // pair.
    for (auto* fn : {&u64_rem, &u64_rem_twin}) {
        // 4294967301 is 2^32 + 5, so its remainder by 10 needs the high word: 6 + 5 = 11 leaves 1,
        // while the low word alone would leave 5. The second divisor has a zero low word, and the
        // third dividend is smaller than its divisor and comes back unchanged.
        for (const Case& c : {Case{4294967301ull, 10, 1}, Case{0xFFFFFFFFFFFFFFFFull, 0x100000000ull, 0xFFFFFFFF},
                              Case{7, 9, 7}}) {
            testkit::ContextBuilder ctx(rdram_);
            ctx.arg64(0, c.a).arg64(2, c.b);
            fn(rdram_, ctx);
            // A 64-bit result is split over two registers, high word in v0 and low word in v1,
            // each sign-extended from 32 bits. The low word 0xFFFFFFFF is therefore expected as
            // -1.
            EXPECT_EQ(ctx->v0, static_cast<int32_t>(c.r >> 32));
            EXPECT_EQ(ctx->v1, static_cast<int32_t>(static_cast<uint32_t>(c.r)));
        }
    }
}

TEST_F(SystemTest, BytewiseWordsRoundTripAtAnyAlignment) {
    for (uint32_t value : {0u, 0x12345678u, 0xFFFFFFFFu, 0x80000001u}) {
        // Four consecutive addresses cover every alignment within a word.
        for (uint32_t addr = 0x80200000; addr < 0x80200004; ++addr) {
            testkit::ContextBuilder ctx(rdram_);
            ctx.arg(0, value).arg(1, addr);
            store_u32_bytes(rdram_, ctx);
            // The most significant byte goes first: 0x12345678 is stored as 12 34 56 78.
            EXPECT_EQ(read(addr, 4), (std::vector<uint8_t>{static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                                           static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}));
            ctx.arg(0, addr);
            load_u32_bytes(rdram_, ctx);
            EXPECT_EQ(ctx->v0, static_cast<int32_t>(value));
        }
    }
}

TEST_F(SystemTest, CounterTryTakeAndTheWordRead) {
    FakeOs os(rdram_);
    // The faked disable call returns 0x55 as the earlier interrupt state, a mark that can be
    // recognised when it is handed to the restore call.
    os.fakes.add(os_vram::kIntDisable, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0x55; });
    dedara::sw(rdram_, static_cast<int32_t>(0x80200000u), 2);
    testkit::ContextBuilder ctx(rdram_);
    // A count of 2 allows two takes. The third returns 0 and leaves the count at 0 instead of
    // going below it.
    for (int32_t expected : {1, 1, 0}) {
        ctx.arg(0, 0x80200000);
        counter_try_take(rdram_, ctx);
        EXPECT_EQ(ctx->v0, expected);
    }
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80200000u)), 0u);
    const auto restores = os.fakes.calls_to(os_vram::kIntRestore);
    ASSERT_EQ(restores.size(), 3u);
    // The third call is the one that took nothing, so interrupts are restored on that path too,
    // with the state saved at the start.
    EXPECT_EQ(restores[2].a0, 0x55);

    dedara::sw(rdram_, static_cast<int32_t>(ram::kWord80007040), 0x80123456);
    func_80005480(rdram_, ctx);
    EXPECT_EQ(ctx->v0, static_cast<int32_t>(0x80123456));
}

TEST_F(SystemTest, SpTaskToPhysicalConvertsTheAddressWords) {
    FakeOs os(rdram_);
    // Every word looks like a virtual address, so converting a field that should be left alone
    // would change it visibly.
    for (uint32_t off = 0; off < 64; off += 4) dedara::sw(rdram_, static_cast<int32_t>(0x80200000u + off), 0x80100000u + off);
    // A null pointer has to stay null and is not passed to the conversion, which is why six calls
    // are expected below although 0x18 is an address field as well.
    dedara::sw(rdram_, static_cast<int32_t>(0x80200000u + 0x18), 0);
    testkit::ContextBuilder ctx(rdram_);
    ctx.arg(0, 0x80200000);
    sp_task_to_physical(rdram_, ctx);
    EXPECT_EQ(ctx->v0, static_cast<int32_t>(ram::kStaticTaskCopy));
    for (uint32_t off = 0; off < 64; off += 4) {
        const bool converted = off == 0x10 || off == 0x20 || off == 0x28 || off == 0x2C || off == 0x30 || off == 0x38;
        const uint32_t expected = off == 0x18 ? 0 : converted ? 0x00100000u + off : 0x80100000u + off;
        EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kStaticTaskCopy + off)), expected) << off;
    }
    EXPECT_EQ(os.fakes.count(os_vram::kVirtualToPhysical), 6u);
}

TEST_F(SystemTest, DeviceManagerServesRequests) {
    boot_test::load_boot_section();
    FakeOs os(rdram_);
    constexpr uint32_t kManager = 0x80240000u, kCommands = 0x80240100u, kEvents = 0x80240200u, kAccess = 0x80240300u,
                       kReply = 0x80240400u, kTransfer = 0x80250000u;
    // Each queue keeps its eight message slots 0x20 bytes after its header, well inside the 0x100
    // bytes between queues.
    for (uint32_t q : {kCommands, kEvents, kAccess, kReply}) os.create_queue(q, q + 0x20, 8);
    dedara::sw(rdram_, static_cast<int32_t>(kManager + 0x08), kCommands);
    dedara::sw(rdram_, static_cast<int32_t>(kManager + 0x0C), kEvents);
    dedara::sw(rdram_, static_cast<int32_t>(kManager + 0x10), kAccess);
    dedara::sw(rdram_, static_cast<int32_t>(kManager + 0x14), kTransfer);
    std::vector<std::array<int64_t, 4>> transfers;
    // The transfer routine is reached through the pointer in the manager record. The fake records
    // its four arguments and returns 0 for success.
    os.fakes.add(kTransfer, [&](uint8_t*, DedaraContext* ctx) {
        transfers.push_back({ctx->a0, ctx->a1, ctx->a2, ctx->a3});
        ctx->v0 = 0;
    });
    // A request holds its type as a halfword, then the reply queue, RAM address, device address
    // and size. Posting it sends its own address as the message.
    auto request = [&](uint32_t at, uint16_t type) {
        dedara::sh(rdram_, static_cast<int32_t>(at), type);
        dedara::sw(rdram_, static_cast<int32_t>(at + 0x04), kReply);
        dedara::sw(rdram_, static_cast<int32_t>(at + 0x08), 0x80300000u);
        dedara::sw(rdram_, static_cast<int32_t>(at + 0x0C), 0x10001000u);
        dedara::sw(rdram_, static_cast<int32_t>(at + 0x10), 0x40);
        os.post(kCommands, at);
    };
    request(0x80240500u, 12);  // write: access, transfer, event, reply, access back
    request(0x80240520u, 10);  // answered at once
    request(0x80240540u, 3);   // unknown: nothing
    request(0x80240560u, 11);  // read: as the write, with direction 0, after the access the write gave back
    request(0x80240580u, 13);  // unknown, one past the write
    request(0x802405A0u, 9);   // unknown, one below the reply
    // There is a single access token for two transfers, so the read can proceed only if the write
    // returned it. Each transfer uses up one of the two events.
    os.post(kAccess, 1);
    os.post(kEvents, 1);
    os.post(kEvents, 1);
    // The manager loops without returning, so the run ends when it waits on the empty command
    // queue and the fake throws.
    EXPECT_THROW(boot_test::run_entry(rdram_, boot_vram::kPiManagerThreadMain, 0x80260000u, kManager),
                 boot_test::ThreadBlocked);
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0], (std::array<int64_t, 4>{1, 0x10001000, static_cast<int32_t>(0x80300000u), 0x40}));
    EXPECT_EQ(transfers[1], (std::array<int64_t, 4>{0, 0x10001000, static_cast<int32_t>(0x80300000u), 0x40}));
    EXPECT_EQ(os.drain(kReply), (std::vector<uint32_t>{0x80240500u, 0x80240520u, 0x80240560u}));
    // The token was posted as 1 and comes back as 0, which shows that the message left in the
    // queue is the one the manager returned.
    EXPECT_EQ(os.drain(kAccess), std::vector<uint32_t>{0});
    EXPECT_EQ(os.pending(kEvents), 0u);
}

}  // namespace
