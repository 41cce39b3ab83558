#pragma once
// The fight's deepest chains of translated calls need more stack than a test thread has:
// runs a function on a thread of its own with a 16 MiB stack and waits for it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

namespace testkit {

inline void run_on_big_stack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 16u << 20);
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

}  // namespace testkit
