// Host threads with a chosen stack size, over POSIX threads.
#include "platform/host_thread.h"

#include <pthread.h>

#include <exception>
#include <memory>
#include <system_error>
#include <utility>

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

namespace platform {

namespace {

// Takes ownership of the heap-allocated function, so it is freed on this thread once the body has
// returned.
void* run_body(void* arg) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

HostThread::HostThread(std::size_t stack_bytes, std::function<void()> body) {
    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr)) throw std::system_error(err, std::generic_category(), "pthread_attr_init");
    int err = pthread_attr_setstacksize(&attr, stack_bytes);
    // On the heap because the constructor may return before the new thread reads it; run_body owns
    // it only once pthread_create succeeds, so the failure path below deletes it.
    auto* heap_body = new std::function<void()>(std::move(body));
    pthread_t t{};
    if (err == 0) err = pthread_create(&t, &attr, &run_body, heap_body);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        delete heap_body;
        throw std::system_error(err, std::generic_category(), "pthread_create");
    }
    handle_ = static_cast<unsigned long>(t);
    started_ = true;
}

// The source is left not started, so its destructor does not terminate and only one object can
// join the thread.
HostThread::HostThread(HostThread&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), started_(std::exchange(other.started_, false)) {}

HostThread& HostThread::operator=(HostThread&& other) noexcept {
    if (this != &other) {
        // Overwriting the handle of an unjoined thread would leave nobody able to join it, so this
        // ends the process as the destructor does.
        if (started_) std::terminate();
        handle_ = std::exchange(other.handle_, 0);
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

HostThread::~HostThread() {
    if (started_) std::terminate();
}

void HostThread::join() {
    if (!started_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    if (int err = pthread_join(static_cast<pthread_t>(handle_), nullptr)) {
        throw std::system_error(err, std::generic_category(), "pthread_join");
    }
    // Reached only after a successful join; if it throws, the object still counts as started and
    // must not be destroyed.
    started_ = false;
    handle_ = 0;
}

// Returns 0 when the attributes cannot be read.
std::size_t current_thread_stack_size() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) != 0) size = 0;
    pthread_attr_destroy(&attr);
    return size;
}

}  // namespace platform
