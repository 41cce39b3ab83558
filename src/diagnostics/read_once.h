#pragma once
// Reads a module's switches once, on first use from any thread; afterwards each use is
// one load. Tests may arm it again.
#include <atomic>
#include <memory>
#include <mutex>

namespace bmk::diagnostics {

class ReadOnce {
public:
    template <class Read>
    void operator()(Read&& read) {
        if (!done_.load(std::memory_order_acquire)) [[unlikely]] {
            std::call_once(flag_, [&] {
                read();
                done_.store(true, std::memory_order_release);
            });
        }
    }
    // Tests only, with no other thread inside.
    void reset_for_tests() {
        done_.store(false);
        std::destroy_at(&flag_);
        std::construct_at(&flag_);
    }

private:
    std::once_flag flag_;
    std::atomic<bool> done_{false};
};

}  // namespace bmk::diagnostics
