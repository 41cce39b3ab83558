#pragma once
// A joinable host thread with a stack of a chosen size (std::thread takes the system's
// default, 8 MiB on most Linux systems).
#include <cstddef>
#include <functional>

namespace platform {

class HostThread {
public:
    HostThread() = default;
    // Starts `body` on a new thread with a stack of at least `stack_bytes`; throws
    // std::system_error when the thread cannot be made.
    HostThread(std::size_t stack_bytes, std::function<void()> body);
    HostThread(HostThread&& other) noexcept;
    HostThread& operator=(HostThread&& other) noexcept;
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;
    // A thread still joinable here is a fault of the owner, as with std::thread.
    ~HostThread();

    bool joinable() const { return started_; }
    void join();

private:
    unsigned long handle_ = 0;  // pthread_t
    bool started_ = false;
};

// The stack size of the calling thread, or 0 when the system does not say.
// Only the tests call this: to check the stack a thread was given.
std::size_t current_thread_stack_size();

}  // namespace platform
