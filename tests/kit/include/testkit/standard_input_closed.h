#pragma once
// Descriptor 0 free for the scope: the next file a call opens gets it, the way it does in a
// process started with its standard input closed. The standard input comes back at the end.
#include <fcntl.h>
#include <unistd.h>

namespace testkit {

class StandardInputClosed {
public:
    StandardInputClosed() : saved_(::fcntl(0, F_DUPFD_CLOEXEC, 3)) { ::close(0); }
    ~StandardInputClosed() {
        if (saved_ >= 0) {
            ::dup2(saved_, 0);
            ::close(saved_);
        }
    }
    StandardInputClosed(const StandardInputClosed&) = delete;
    StandardInputClosed& operator=(const StandardInputClosed&) = delete;

    // Whether descriptor 0 is free again (what took it was closed).
    static bool free() { return ::fcntl(0, F_GETFD) == -1; }

private:
    int saved_;
};

}  // namespace testkit
