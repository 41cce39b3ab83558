// The boot from a synthetic cartridge up to the call of the resident code's entry, with
// the OS calls and the entry faked by address.
#include <gtest/gtest.h>

#include <random>

#include "dedara/kit.h"
#include "fake_os.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace {

using namespace bmk::translated;
using boot_test::CreatedThread;
using boot_test::FakeOs;
namespace ram = boot_ram;

// Thrown in place of the endless idle loop. The loop never returns, so only unwinding can bring
// control from the idle thread's routine back to the test; run_idle_thread expects this type.
struct IdleLoopReached {};
[[noreturn]] void test_idle_loop(uint8_t*) { throw IdleLoopReached{}; }

constexpr uint32_t kPackedRom = 0xA94D70;  // where the cartridge keeps the packed resident code
constexpr uint32_t kBootRom = 0x1000;

std::vector<uint8_t> resident_code(std::size_t size) {
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const uint32_t w = (rng() % 3 == 0) ? rng() : (0x27BD0000u | (rng() & 0xF8));
        // Most significant byte first, as the console stores words: 0x27BD0010 becomes 27 BD 00
        // 10.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (24 - 8 * i)));
    }
    return out;
}

// The cartridge: the packed resident code and the boot segment's ROM table entry for it.
const std::vector<uint8_t>& cartridge() {
    // Built on first use and shared by the tests, so the compression runs once; SetUp gives each
    // FakeOs its own copy.
    static const std::vector<uint8_t> image = [] {
        testkit::CartridgeBuilder cart;
        const std::size_t packed = cart.zlib(kPackedRom, resident_code(180000), 9);
        // The boot segment is copied as one piece, so a RAM address lies as far above kGameEntry
        // as its cartridge offset lies above kBootRom: kGameEntry + 0x100 is found at offset
        // 0x1100.
        const uint32_t table = kBootRom + (ram::kSegmentRomTable - boot_vram::kGameEntry);
        // The entry is a start and an end offset, not a start and a size; the boot's DMA size is
        // the difference of the two.
        cart.u32(table, kPackedRom).u32(table + 4, kPackedRom + static_cast<uint32_t>(packed));
        return cart.z64();
    }();
    return image;
}

class BootTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        boot_hooks::reset();
        // Installed after the reset, which puts the default hooks back.
        boot_hooks::set_idle_loop(&test_idle_loop);
        boot_test::load_boot_section();
        code = resident_code(180000);
        os = std::make_unique<FakeOs>(rdram_);
        os->rom = cartridge();
        // Takes the place of the resident entry, whose bytes in this cartridge are generated data.
        // Keeping sp lets a test check how deep the stack is at the call.
        os->fakes.add(boot_vram::kGameMain, [this](uint8_t*, DedaraContext* ctx) { game_main_sp = ctx->sp; });
        // The runtime's boot copy: 1 MiB from cartridge offset 0x1000 to 0x80000400.
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(boot_vram::kGameEntry), os->rom.data() + kBootRom,
                                  0x100000);
    }
    void TearDown() override {
        // FakeOs holds the RDRAM pointer and its handlers point back into it, so it goes before
        // the base class takes the RAM down.
        os.reset();
        boot_hooks::reset();
        RdramTest::TearDown();
    }
    // The cast to int32_t sign-extends the address as a 64-bit MIPS register holds it: 0x80000400
    // becomes 0xFFFFFFFF80000400.
    uint32_t word(uint32_t addr) { return dedara::lwu(rdram_, static_cast<int32_t>(addr)); }
    std::vector<uint8_t> read(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(addr), out.data(), size);
        return out;
    }
    // Finds a thread by id, not by record address. The reference points into os->threads and may
    // dangle once another thread is created, so a reference to the idle thread must not be read
    // after run_idle_thread, which adds thread 3.
    const CreatedThread& thread(uint32_t id) {
        for (const auto& t : os->threads) {
            if (t.id == id) return t;
        }
        // This failure does not stop the test, so the caller still needs something to refer to;
        // the static zeroed record outlives the call.
        ADD_FAILURE() << "thread " << id << " was not created";
        static CreatedThread none{};
        return none;
    }
    // Needs game_entry to have run, since that creates thread 1. The argument comes from the test
    // rather than from the creation record, so a test can pass a value that the boot itself would
    // not.
    void run_idle_thread(uint32_t arg) {
        const CreatedThread& idle = thread(1);
        EXPECT_THROW(boot_test::run_entry(rdram_, idle.entry, idle.stack_top, arg), IdleLoopReached);
    }

    std::vector<uint8_t> code;
    std::unique_ptr<FakeOs> os;
    int64_t game_main_sp = 0;
};

// Walks the boot in three stages. Thread starts are only recorded by the fakes, so after
// game_entry the test itself runs the idle thread and then the main thread, each with the entry
// and stack its creation recorded.
TEST_F(BootTest, BootsFromTheCartridgeUpToTheResidentEntry) {
    // Leftovers the boot must clear: in the zero-initialised area and above the code.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kBootBssStart), 0xAAAAAAAA);
    // The last word inside the area: together with the first it shows that the clear covers both
    // ends.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kBootBssStart + ram::kBootBssSize - 4), 0xAAAAAAAA);
    dedara::sw(rdram_, static_cast<int32_t>(0x80200000u), 0xAAAAAAAA);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kMainClearEnd - 4), 0xAAAAAAAA);
    // kMainClearEnd is exclusive, so this word must survive while the one 4 bytes below it is
    // cleared.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kMainClearEnd), 0xBBBBBBBB);
    // The words on either side of the zero-initialised area are not its to clear.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kBootBssStart - 4), 0xCCCCCCCC);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kBootBssStart + ram::kBootBssSize), 0xDDDDDDDD);
    dedara::sw(rdram_, static_cast<int32_t>(ram::kBootBssStart + ram::kBootBssSize + 4), 0xEEEEEEEE);

    // The runtime calls the entry with a zero-filled record.
    DedaraContext start;
    dedara::init_context(&start);
    game_entry(rdram_, &start);
    EXPECT_EQ(word(ram::kBootBssStart), 0u);
    EXPECT_EQ(word(ram::kBootBssStart + ram::kBootBssSize - 4), 0u);
    EXPECT_EQ(word(ram::kBootBssStart - 4), 0xCCCCCCCCu);
    EXPECT_EQ(word(ram::kBootBssStart + ram::kBootBssSize), 0xDDDDDDDDu);
    EXPECT_EQ(word(ram::kBootBssStart + ram::kBootBssSize + 4), 0xEEEEEEEEu);
    EXPECT_EQ(start.sp, static_cast<int32_t>(ram::kBootStackTop));
    // Only the idle thread exists so far; the main thread is created by the idle thread's routine.
    ASSERT_EQ(os->threads.size(), 1u);
    const CreatedThread& idle = thread(1);
    EXPECT_EQ(idle.record, ram::kIdleThread);
    EXPECT_EQ(idle.entry, boot_vram::kIdleThreadMain);
    EXPECT_EQ(idle.arg, 0u);
    // Stacks grow down, so the idle thread's stack ends where the main thread's record begins.
    EXPECT_EQ(idle.stack_top, ram::kMainThread);
    EXPECT_EQ(idle.priority, 10u);
    ASSERT_EQ(os->fakes.count(os_vram::kThreadStart), 1u);
    EXPECT_EQ(os->fakes.calls_to(os_vram::kThreadStart)[0].a0, static_cast<int32_t>(ram::kIdleThread));
    EXPECT_EQ(os->fakes.count(os_vram::kOsInit), 1u);

    // The idle thread: DMA reply queue, the main thread, its own priority to 0, idle loop.
    os->fakes.clear_calls();
    run_idle_thread(idle.arg);
    const auto calls = os->fakes.calls();
    // The order counts as well as the number: the main thread must be created before it is
    // started, and the priority drop comes last.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].vram, os_vram::kPiCreateManager);
    EXPECT_EQ(calls[1].vram, os_vram::kMesgQueueCreate);
    EXPECT_EQ(calls[1].a0, static_cast<int32_t>(ram::kDmaReplyQueue));
    EXPECT_EQ(calls[1].a1, static_cast<int32_t>(ram::kDmaReplySlot));
    EXPECT_EQ(calls[1].a2, 1);
    EXPECT_EQ(calls[2].vram, os_vram::kThreadCreate);
    EXPECT_EQ(calls[3].vram, os_vram::kThreadStart);
    EXPECT_EQ(calls[3].a0, static_cast<int32_t>(ram::kMainThread));
    // Both threads are created with priority 10, and on the console starting a thread of equal
    // priority does not preempt the caller. Lowering the idle thread to 0 is what hands the
    // processor to the main thread.
    EXPECT_EQ(calls[4].vram, os_vram::kThreadSetPri);
    EXPECT_EQ(calls[4].a0, static_cast<int32_t>(ram::kIdleThread));
    EXPECT_EQ(calls[4].a1, 0);
    const CreatedThread& main = thread(3);
    EXPECT_EQ(main.record, ram::kMainThread);
    EXPECT_EQ(main.entry, boot_vram::kMainThreadMain);
    EXPECT_EQ(main.stack_top, ram::kPiRequestMessages);
    EXPECT_EQ(main.priority, 10u);

    // The main thread: clear, read, inflate, then the resident entry.
    os->fakes.clear_calls();
    boot_test::run_entry(rdram_, main.entry, main.stack_top, main.arg);
    ASSERT_EQ(os->fakes.count(boot_vram::kGameMain), 1u);
    // run_entry begins 16 bytes below the stack top, and the main thread's own frame takes 24
    // more.
    EXPECT_EQ(game_main_sp, static_cast<int32_t>(ram::kPiRequestMessages - 16 - 24));
    // The output lies inside the cleared range, so a match also shows that the clear came before
    // the inflate.
    EXPECT_EQ(read(boot_vram::kGameMain, static_cast<uint32_t>(code.size())), code);
    EXPECT_EQ(word(ram::kInflateOutCount), code.size());
    ASSERT_EQ(os->dmas.size(), 1u);
    EXPECT_EQ(os->dmas[0].offset, kPackedRom);
    EXPECT_EQ(os->dmas[0].dest, ram::kStagingArea);
    EXPECT_EQ(os->dmas[0].size, word(ram::kSegmentRomTable + 4) - word(ram::kSegmentRomTable));
    EXPECT_EQ(word(0x80200000u), 0u);
    EXPECT_EQ(word(ram::kMainClearEnd - 4), 0u);
    EXPECT_EQ(word(ram::kMainClearEnd), 0xBBBBBBBBu);  // the clear ends at 0x80400000
    // Cache calls over the whole cleared range, before the read.
    const auto main_calls = os->fakes.calls();
    ASSERT_GE(main_calls.size(), 2u);
    EXPECT_EQ(main_calls[0].vram, os_vram::kNoop80002C20);
    EXPECT_EQ(main_calls[0].a0, static_cast<int32_t>(boot_vram::kGameMain));
    // The length in bytes: counted back from the end at 0x80400000, the range starts at
    // 0x8000F960. The 180000 bytes of code end near 0x8003B880, far below the word checked at
    // 0x80200000.
    EXPECT_EQ(main_calls[0].a1, 0x3F06A0);
    EXPECT_EQ(main_calls[1].vram, os_vram::kNoop80002CA0);
}

TEST_F(BootTest, TheIdleThreadsArgumentReachesTheMainThread) {
    DedaraContext start;
    dedara::init_context(&start);
    game_entry(rdram_, &start);
    // Differs from the 0 that game_entry gave the thread, so the value can only have come through
    // a0.
    run_idle_thread(0x12345678);
    EXPECT_EQ(thread(3).arg, 0x12345678u);
}

TEST_F(BootTest, AResetKeepsTheRamBelowTheStagingArea) {
    // Written before game_entry, so it also has to survive the clear of the zero-initialised area.
    dedara::sw(rdram_, static_cast<int32_t>(ram::kResetType), 1);
    dedara::sw(rdram_, static_cast<int32_t>(0x80200000u), 0xAAAAAAAA);
    dedara::sw(rdram_, static_cast<int32_t>(0x80300000u), 0xAAAAAAAA);
    DedaraContext start;
    dedara::init_context(&start);
    game_entry(rdram_, &start);
    run_idle_thread(0);
    boot_test::run_entry(rdram_, boot_vram::kMainThreadMain, ram::kPiRequestMessages, 0);
    EXPECT_EQ(word(0x80200000u), 0xAAAAAAAAu);
    EXPECT_EQ(word(0x80300000u), 0u);
    // The code is read and inflated again even though the RAM below the staging area was kept.
    EXPECT_EQ(read(boot_vram::kGameMain, static_cast<uint32_t>(code.size())), code);
}

TEST_F(BootTest, MainQueueSetupRegistersTheMainClientQueue) {
    testkit::ContextBuilder ctx(rdram_, ram::kPiRequestMessages - 16);
    // An arbitrary marker: the routine makes calls of its own, so it has to save ra and restore
    // it.
    ctx->ra = static_cast<int32_t>(0x80001234u);
    main_queue_setup(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), ram::kPiRequestMessages - 16);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001234u);
    // By the queue record layout, +0x10 is the capacity and +0x14 the message array.
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kMainClientQueue) + 0x10), 4u);
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(ram::kMainClientQueue) + 0x14), ram::kMainClientSlots);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(ram::kClientCount)), 1u);
    EXPECT_EQ(word(ram::kClientQueues), ram::kMainClientQueue);
    EXPECT_EQ(ctx->v0, 0);
}

TEST_F(BootTest, PiManagerSetupMakesTheManagerAndTheReplyQueueAndReturnsIntact) {
    constexpr uint32_t kSp = 0x8000B000u;
    testkit::ContextBuilder ctx(rdram_, kSp);
    ctx->ra = static_cast<int32_t>(0x80001234u);
    // Fills the stack below sp, where the routine's frame will lie, so a slot read before it is
    // written does not happen to hold zero.
    testkit::scribble(rdram_, kSp - 0x100, 0x100);
    const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kSp, 0x40);
    os->fakes.clear_calls();
    pi_manager_setup(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
    EXPECT_EQ(static_cast<uint32_t>(ctx->ra), 0x80001234u);
    EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    const auto calls = os->fakes.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].vram, os_vram::kPiCreateManager);
    EXPECT_EQ(calls[0].a0, 150);
    EXPECT_EQ(calls[0].a1, static_cast<int32_t>(0x8000BEF0u));
    EXPECT_EQ(calls[0].a2, static_cast<int32_t>(0x8000BE20u));
    // The 50 message slots take 200 (0xC8) bytes from 0x8000BE20 and end at 0x8000BEE8, exactly
    // where the reply slot starts. The manager's 0x18-byte queue record at 0x8000BEF0 likewise
    // ends at the reply queue, 0x8000BF08.
    EXPECT_EQ(calls[0].a3, 50);
    EXPECT_EQ(calls[1].vram, os_vram::kMesgQueueCreate);
    EXPECT_EQ(calls[1].a0, static_cast<int32_t>(0x8000BF08u));
    EXPECT_EQ(calls[1].a1, static_cast<int32_t>(0x8000BEE8u));
    EXPECT_EQ(calls[1].a2, 1);
}

TEST_F(BootTest, EveryRoutineIsInItsSectionsFunctionList) {
    // These lookups depend on load_boot_section, run in SetUp, having put the boot segment's
    // functions into the map.
    for (uint32_t vram : {boot_vram::kGameEntry, boot_vram::kBootMain, boot_vram::kIdleThreadMain,
                          boot_vram::kMainThreadMain, boot_vram::kInflate, boot_vram::kDecodeCodes,
                          boot_vram::kSchedulerThreadMain, boot_vram::kOsDpSetNextBuffer, boot_vram::kCounterTryTake}) {
        EXPECT_NE(dedara::find_function(vram), nullptr) << std::hex << vram;
    }
    EXPECT_STREQ(dedara::registered_function_name(kSectionBoot, boot_vram::kMemCopy), "mem_copy");
    EXPECT_STREQ(dedara::registered_function_name(kSectionResident, boot_vram::kSpriteSetLoad), "sprite_set_load");
}

}  // namespace
