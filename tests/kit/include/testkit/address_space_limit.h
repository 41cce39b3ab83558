#pragma once
// A limit on the process's address space (RLIMIT_AS, what `ulimit -v` sets) a little above
// what it maps now, for a scope: a thread whose stack does not fit is refused by the system
// (pthread_create answers EAGAIN) while memory already mapped stays usable. Kept short, on
// a thread that holds the turn, so that nothing else of the test needs to map meanwhile.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace testkit {

// The process's mapped address space in bytes (VmSize), or 0 when it cannot be read.
inline std::size_t mapped_address_space() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::size_t headroom) {
        ok_ = ::getrlimit(RLIMIT_AS, &saved_) == 0;
        const std::size_t mapped = mapped_address_space();
        rlimit limit = saved_;
        limit.rlim_cur = mapped + headroom;
        ok_ = ok_ && mapped != 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
        EXPECT_TRUE(ok_) << "the address-space limit could not be set";
    }
    ~AddressSpaceLimit() {
        if (ok_) ::setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit saved_{};
    bool ok_ = false;
};

}  // namespace testkit
