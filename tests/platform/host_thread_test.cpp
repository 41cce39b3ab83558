// Host threads with a chosen stack, and the address-space calls beneath the console's memory.
#include "platform/host_thread.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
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
}

}  // namespace
