// Host threads with a chosen stack, and the address-space calls beneath the console's memory.
#include "platform/host_thread.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <malloc.h>
#include <sys/mman.h>
#include <string>
#include <system_error>

namespace {

// The body runs on a stack of at least the size asked for (3 MiB and a page, more than the
// system's default), which the thread itself can read back; join waits for it, and a
// second join, or one of a thread never started, is refused.
TEST(HostThreadTest, BodiesRunOnTheStackAskedForAndJoinOnce) {
    constexpr std::size_t kStack = 3 * 1024 * 1024 + 4096;
    std::atomic<std::size_t> seen{0};
    platform::HostThread thread(kStack, [&] { seen.store(platform::current_thread_stack_size()); });
    EXPECT_TRUE(thread.joinable());
    platform::HostThread moved(std::move(thread));
    EXPECT_FALSE(thread.joinable());
    moved.join();
    EXPECT_FALSE(moved.joinable());
    EXPECT_GE(seen.load(), kStack);
    EXPECT_LT(seen.load(), kStack + 1024 * 1024);
    EXPECT_THROW(moved.join(), std::system_error);
    EXPECT_THROW(platform::HostThread().join(), std::system_error);
    EXPECT_GT(platform::current_thread_stack_size(), 0u);
}

// A thread the system refuses throws with the system's cause and runs nothing: a stack below
// the smallest the system allows (refused when it is set) and one larger than the address
// space can hold (refused when the thread is made).
TEST(HostThreadTest, AThreadTheSystemRefusesThrowsItsCause) {
    const struct {
        std::size_t stack;
        std::errc cause;
    } rows[] = {
        {1, std::errc::invalid_argument},
        {std::size_t{1} << 46, std::errc::resource_unavailable_try_again},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stack);
        std::atomic<bool> ran{false};
        try {
            platform::HostThread thread(row.stack, [&] { ran.store(true); });
            ADD_FAILURE() << "the thread was made";
            thread.join();
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(row.cause)) << e.what();
            EXPECT_NE(std::string(e.what()).find("pthread_create"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(ran.load());
    }
}

// A refused thread gives its body back: what the body holds is freed with the exception.
TEST(HostThreadTest, ARefusedThreadFreesItsBody) {
    for (const std::size_t stack : {std::size_t{1}, std::size_t{1} << 46}) {
        SCOPED_TRACE(stack);
        const auto held = std::make_shared<int>(7);
        EXPECT_THROW(platform::HostThread(stack, [held] { (void)*held; }), std::system_error);
        EXPECT_EQ(held.use_count(), 1);
    }
}

// A thread moved into an empty one is joined there; one moved onto itself stays as it was.
TEST(HostThreadTest, MoveAssignmentHandsTheThreadOver) {
    std::atomic<int> runs{0};
    platform::HostThread target;
    target = platform::HostThread(256 * 1024, [&] { runs.fetch_add(1); });
    EXPECT_TRUE(target.joinable());
    platform::HostThread& same = target;
    target = std::move(same);
    EXPECT_TRUE(target.joinable());
    target.join();
    EXPECT_FALSE(target.joinable());
    EXPECT_EQ(runs.load(), 1);
}

// A thread still joinable when it is dropped, or overwritten by another, ends the process.
TEST(HostThreadDeathTest, AJoinableThreadDroppedOrOverwrittenTerminates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::HostThread thread(256 * 1024, [] {});
        },
        "");
    EXPECT_DEATH(
        {
            platform::HostThread thread(256 * 1024, [] {});
            platform::HostThread other(256 * 1024, [] {});
            thread = std::move(other);
            thread.join();
            std::exit(0);
        },
        "");
}

// Reading the stack size allocates nothing that stays behind.
TEST(HostThreadTest, ReadingTheStackSizeKeepsNoMemory) {
    (void)platform::current_thread_stack_size();
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 4096; ++i) (void)platform::current_thread_stack_size();
    EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024);
}

// Reserved space becomes usable once committed; discarded pages read as zero again and stay
// writable; each call says it succeeded.
TEST(AddressSpaceTest, ReserveCommitDiscardRelease) {
    constexpr std::size_t kSize = 16 * 4096;
    void* base = platform::reserve_address_space(kSize);
    ASSERT_NE(base, nullptr);
    auto* bytes = static_cast<std::uint8_t*>(base);
    ASSERT_TRUE(platform::commit_read_write(bytes + 4096, 8 * 4096));
    std::memset(bytes + 4096, 0xA5, 8 * 4096);
    EXPECT_TRUE(platform::discard_pages(bytes + 2 * 4096, 2 * 4096));
    EXPECT_EQ(bytes[4096 + 4095], 0xA5);
    EXPECT_EQ(bytes[2 * 4096], 0);
    EXPECT_EQ(bytes[4 * 4096 - 1], 0);
    EXPECT_EQ(bytes[4 * 4096], 0xA5);
    bytes[2 * 4096 + 7] = 3;
    EXPECT_EQ(bytes[2 * 4096 + 7], 3);
    platform::release_address_space(base, kSize);
    // The released range is no longer mapped.
    EXPECT_EQ(::msync(base, kSize, MS_ASYNC), -1);
    EXPECT_EQ(errno, ENOMEM);
}

// Calls the system refuses say so: more address space than the machine has, a range that
// is not mapped, and a start that is not on a page.
TEST(AddressSpaceTest, RefusedCallsSaySo) {
    EXPECT_EQ(platform::reserve_address_space(std::size_t{1} << 62), nullptr);
    void* base = platform::reserve_address_space(4 * 4096);
    ASSERT_NE(base, nullptr);
    platform::release_address_space(base, 4 * 4096);
    EXPECT_FALSE(platform::commit_read_write(base, 4096));
    void* live = platform::reserve_address_space(4 * 4096);
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(platform::discard_pages(static_cast<std::uint8_t*>(live) + 1, 4096));
    platform::release_address_space(live, 4 * 4096);
}

}  // namespace
