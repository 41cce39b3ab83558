#pragma once
// Functions run on a thread with a stack of a chosen size, waited for: the fight's deepest
// chains of translated calls need more stack than a test thread has (16 MiB), and code that
// must work under a small `ulimit -s` is run on a stack of that size.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace testkit {

inline void run_on_stack_of(std::size_t bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto body = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    const int rc = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn));
    pthread_attr_destroy(&attr);
    ASSERT_EQ(rc, 0);
    pthread_join(thread, nullptr);
}

inline void run_on_big_stack(const std::function<void()>& fn) { run_on_stack_of(16u << 20, fn); }

// The stack `ulimit -s 64` gives every thread that does not choose its own, less what the
// system keeps on it: a 64 KiB buffer on it overflows.
inline constexpr std::size_t kSmallStackBytes = 60u * 1024;

}  // namespace testkit
