/*
 * Reports fatal signals and uncaught exceptions to one fault handler, keeps a table of thread
 * names, and captures the stack of another thread by signalling it. A fault runs through
 * fill_fault, then for some signals the interceptor, then the handler, and ends in
 * end_process_by_signal. An uncaught exception enters through on_terminate, whose flags fill_fault
 * reads once the abort arrives as SIGABRT. Signal handlers share state with ordinary code through
 * atomics. Stack bounds and alternate stacks belong to a thread, so each thread has to register
 * itself. Captures share a single request, so callers must make them one at a time.
 */
#include "platform/crash.h"

#define UNW_LOCAL_ONLY
#include <dirent.h>
#include <fcntl.h>
#include <libunwind.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <mutex>

namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kAltStackSize = 256 * 1024;
constexpr uintptr_t kGuardReach = 64 * 1024;  // how far below a stack a fault counts as overflow
constexpr size_t kMaxCaptureFrames = 64;

// A function because SIGRTMIN is a value the C library gives at run time, not a constant.
int capture_signal() { return SIGRTMIN + 6; }

std::atomic<FaultHandler> g_handler{nullptr};
std::atomic<FaultInterceptor> g_interceptor{nullptr};
std::atomic<bool> g_uncaught_exception{false};
std::atomic<bool> g_uncaught_out_of_memory{false};
std::terminate_handler g_previous_terminate = nullptr;

// Registered threads: a slot is claimed by swapping its id from 0 to kClaiming, then
// named, then published with the thread's id. Readers only compare ids.
constexpr uint64_t kClaiming = ~0ull;
struct ThreadSlot {
    std::atomic<uint64_t> id{0};
    char name[128];
};
// Once all slots are taken, a further thread gets its signal stack but no slot, and
// thread_description falls back to the kernel's name for it.
constexpr size_t kMaxThreads = 256;
ThreadSlot g_threads[kMaxThreads];

// Per-thread stack bounds and the alternate signal stack this layer made.
struct ThreadStack {
    // Lowest address of the stack; 0 means the bounds are not known, which turns the overflow test
    // in fill_fault off.
    uintptr_t low;
    uintptr_t high;
    // Null when the thread already had an alternate stack from elsewhere; such a stack is never
    // released here.
    void* alt_mapping;
    size_t alt_mapping_size;
};
thread_local ThreadStack t_stack = {};

// The one open stack-capture request.
struct CaptureRequest {
    // Both the answering thread and a requester that gives up swap this to 0; the one whose swap
    // succeeds decides the outcome.
    std::atomic<uint64_t> open{0};  // sequence number of the open request, 0 = none
    std::atomic<uint64_t> target{0};
    size_t max = 0;
    uintptr_t pcs[kMaxCaptureFrames];
    // Published after the frames: the requester's acquire of it orders the frames before
    // its reads (ThreadSanitizer does not pair sem_clockwait with sem_post).
    std::atomic<size_t> count{0};
    sem_t answered;
};
CaptureRequest g_capture;
std::atomic<uint64_t> g_capture_sequence{0};

uint64_t page_size() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

// Done ahead of a fault, because pthread_getattr_np is not a call for a signal handler. On failure
// the bounds stay 0.
void record_stack_bounds() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        t_stack.low = reinterpret_cast<uintptr_t>(addr);
        t_stack.high = t_stack.low + size;
    }
    pthread_attr_destroy(&attr);
}

// A handler for a stack overflow cannot run on the stack that is full, and sigaltstack counts for
// the calling thread only. A stack that is already set is kept.
void ensure_alt_stack() {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const size_t guard = page_size();
    const size_t total = kAltStackSize + guard;
    // Everything starts inaccessible and only the part above the guard is opened. Stacks grow
    // down, so overrunning this one hits the guard. With 4096-byte pages, 266240 bytes are mapped
    // and the lowest 4096 stay closed.
    void* mapping = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return;
    char* usable = static_cast<char*>(mapping) + guard;
    if (mprotect(usable, kAltStackSize, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, total);
        return;
    }
    stack_t ss = {};
    ss.ss_sp = usable;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(mapping, total);
        return;
    }
    t_stack.alt_mapping = mapping;
    t_stack.alt_mapping_size = total;
}

void release_alt_stack() {
    if (!t_stack.alt_mapping) return;
    stack_t current;
    // Memory the thread is running on right now must not be unmapped.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_ONSTACK)) return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    // Switched off before the unmapping, or the next signal would be delivered onto memory that is
    // gone.
    sigaltstack(&off, nullptr);
    munmap(t_stack.alt_mapping, t_stack.alt_mapping_size);
    t_stack.alt_mapping = nullptr;
    t_stack.alt_mapping_size = 0;
}

void fill_fault(int sig, const siginfo_t* info, const ucontext_t* uc, FaultInfo& f) {
    f.signal = sig;
    f.signal_code = info ? info->si_code : 0;
    f.context = uc;
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    // This order is what readers of regs index by: regs[7] is the stack pointer. It differs from
    // the register numbering in x86 instructions, where rcx follows rax.
    static constexpr int kOrder[16] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                       REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                       REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 16; ++i) f.regs[i] = static_cast<uint64_t>(g[kOrder[i]]);
    f.pc = static_cast<uint64_t>(g[REG_RIP]);
    const uint64_t trap = static_cast<uint64_t>(g[REG_TRAPNO]);
    const uint64_t err = static_cast<uint64_t>(g[REG_ERR]);
#else
    const uint64_t trap = 0;
    const uint64_t err = 0;
#endif
    // A positive si_code marks a fault raised by the kernel, or one that raise_bus_error queued.
    // For a signal sent with kill or tgkill, si_addr has no meaning, so no address is taken.
    if ((sig == SIGSEGV || sig == SIGBUS) && info && info->si_code > 0) {
        if (info->si_code == SI_KERNEL) {
            // A general-protection fault (a non-canonical address): the kernel does not
            // say which address, so report the whole range as the system would.
            f.address = ~uintptr_t{0};
            f.access = FaultAccess::kRead;
        } else {
            f.address = reinterpret_cast<uintptr_t>(info->si_addr);
            f.access = FaultAccess::kRead;
            if (trap == 14) {  // page fault: the error code says what the access was
                // The fetch bit is tested first and a plain read is what remains: error code 0x14
                // gives execute, 0x6 gives write, 0x4 stays read.
                if (err & 0x10) f.access = FaultAccess::kExecute;
                else if (err & 0x2) f.access = FaultAccess::kWrite;
            }
        }
        // The window runs from kGuardReach below the stack to the end of its lowest page. With low
        // at 0x7f0000010000 and 4096-byte pages, addresses from 0x7f0000000000 up to but not
        // including 0x7f0000011000 count as overflow.
        if (sig == SIGSEGV && t_stack.low != 0 && f.address != ~uintptr_t{0} &&
            f.address < t_stack.low + page_size() && f.address + kGuardReach >= t_stack.low) {
            f.stack_overflow = true;
        }
    }
    f.uncaught_exception = sig == SIGABRT && g_uncaught_exception.load(std::memory_order_acquire);
    f.out_of_memory = f.uncaught_exception && g_uncaught_out_of_memory.load(std::memory_order_acquire);
}

// When the interceptor returns true, this returns too and the thread resumes from the context,
// including whatever the interceptor changed in it. Otherwise the process ends here, even if the
// handler returns. errno is restored only on the resuming path, as the interrupted code may be
// about to read it.
void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    FaultInfo fault;
    fill_fault(sig, info, static_cast<const ucontext_t*>(context), fault);
    if (sig == SIGSEGV || sig == SIGTRAP) {
        FaultInterceptor interceptor = g_interceptor.load(std::memory_order_acquire);
        if (interceptor && interceptor(fault, context)) {
            errno = saved_errno;
            return;
        }
    }
    if (FaultHandler handler = g_handler.load(std::memory_order_acquire)) handler(fault);
    end_process_by_signal(sig);
}

void on_capture_signal(int, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    const uint64_t seq = g_capture.open.load(std::memory_order_acquire);
    // Only a tgkill from this process, aimed at this thread while a request is open, is answered;
    // other arrivals of the signal are ignored. The acquire of open above makes the request's max
    // and target visible.
    if (seq != 0 && info && info->si_code == SI_TKILL && info->si_pid == getpid() &&
        g_capture.target.load(std::memory_order_acquire) == current_thread_id()) {
        // Frames go to a local buffer first, because the requester may time out during the walk
        // and open another request. If request 5 was given up and 6 is open, the exchange below
        // expects 5, fails, and the late frames are dropped.
        uintptr_t local[kMaxCaptureFrames];
        const size_t n = walk_stack_from_context(context, local, g_capture.max);
        uint64_t expected = seq;
        if (g_capture.open.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
            std::memcpy(g_capture.pcs, local, n * sizeof(uintptr_t));
            g_capture.count.store(n, std::memory_order_release);
            sem_post(&g_capture.answered);
        }
    }
    errno = saved_errno;
}

bool install_capture_handler() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // The semaphore has to exist before the handler that posts it can run.
        sem_init(&g_capture.answered, 0, 0);
        struct sigaction sa = {};
        sa.sa_sigaction = on_capture_signal;
        // SA_RESTART lets restartable system calls of the captured thread carry on instead of
        // failing with EINTR.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        ok = sigaction(capture_signal(), &sa, nullptr) == 0;
    });
    return ok;
}

// Marks the coming abort as an uncaught exception, then lets the library's own
// handler print what was thrown before it aborts. Memory the system refused is marked so
// and left to the fault handler to say.
[[noreturn]] void on_terminate() {
    // Without a current exception, for example when a joinable std::thread is destroyed, neither
    // flag is set and the fault shows as a plain abort.
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            g_uncaught_out_of_memory.store(true, std::memory_order_release);
        } catch (...) {
        }
        g_uncaught_exception.store(true, std::memory_order_release);
        if (g_uncaught_out_of_memory.load(std::memory_order_acquire)) std::abort();
    }
    if (g_previous_terminate) g_previous_terminate();
    std::abort();
}

// Cuts the text to fit and always terminates it when capacity is not 0: 200 bytes into a 128-byte
// buffer leave 127 and the terminator. Returns the length without the terminator; the source needs
// none.
size_t copy_text(char* out, size_t capacity, const char* text, size_t len) {
    if (capacity == 0) return 0;
    if (len > capacity - 1) len = capacity - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
    return len;
}

}  // namespace

bool install_fault_dispatcher(FaultHandler handler) {
    // Stored before the signal actions are set, so a fault right after that already finds its
    // handler.
    g_handler.store(handler, std::memory_order_release);
    if (t_stack.low == 0) record_stack_bounds();
    ensure_alt_stack();
    bool ok = install_capture_handler();
    struct sigaction sa = {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // While one fatal signal is handled the others stay blocked: a second fault in the
    // handler then ends the process instead of re-entering it.
    sigemptyset(&sa.sa_mask);
    // The mask must be complete before the next loop, since sigaction takes a copy of it for each
    // signal.
    for (int s : kFatalSignals) sigaddset(&sa.sa_mask, s);
    for (int s : kFatalSignals) {
        if (sigaction(s, &sa, nullptr) != 0) ok = false;
    }
    std::terminate_handler previous = std::set_terminate(on_terminate);
    // On a second install, set_terminate returns on_terminate itself; keeping that as the previous
    // handler would make it call itself without end.
    if (previous != on_terminate) g_previous_terminate = previous;
    return ok;
}

// Null turns interception off.
void set_fault_interceptor(FaultInterceptor interceptor) {
    g_interceptor.store(interceptor, std::memory_order_release);
}

// Restores the default action and sends the signal again, so that the parent sees a death by that
// signal. Inside its own handler the signal is blocked and stays pending until the unblocking
// below delivers it. The _exit is the fallback if the thread still runs: signal 11 gives status
// 139.
void end_process_by_signal(int signal) {
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
    syscall(SYS_tgkill, getpid(), static_cast<pid_t>(current_thread_id()), signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signal);
}

// Queues a SIGBUS that fill_fault treats like one from the kernel, address included. The last call
// is reached only if the signal was not delivered or its handler returned.
void raise_bus_error(uintptr_t address, bool misaligned) {
    siginfo_t info = {};
    info.si_signo = SIGBUS;
    info.si_code = misaligned ? BUS_ADRALN : BUS_ADRERR;
    info.si_addr = reinterpret_cast<void*>(address);
    // A fault's own code and address: the kernel lets a process send those to itself.
    syscall(SYS_rt_tgsigqueueinfo, getpid(), static_cast<pid_t>(current_thread_id()), SIGBUS, &info);
    end_process_by_signal(SIGBUS);
}

void park_thread_forever() {
    // pause returns after every handled signal, hence the loop; a parked thread can still answer a
    // stack capture.
    for (;;) pause();
}

void register_current_thread(const char* name) {
    if (t_stack.low == 0) record_stack_bounds();
    ensure_alt_stack();
    const uint64_t self = current_thread_id();
    const size_t len = name ? std::strlen(name) : 0;
    // The whole table is searched for the thread's own slot before a free one is claimed, since a
    // free slot may come earlier and the thread would then hold two. Registering again thus only
    // renames.
    for (ThreadSlot& slot : g_threads) {
        if (slot.id.load(std::memory_order_acquire) == self) {
            // Hides the slot while its name is rewritten, so that a lookup starting now does not
            // match it.
            slot.id.store(kClaiming, std::memory_order_release);
            copy_text(slot.name, sizeof slot.name, name ? name : "", len);
            slot.id.store(self, std::memory_order_release);
            return;
        }
    }
    for (ThreadSlot& slot : g_threads) {
        uint64_t expected = 0;
        if (slot.id.compare_exchange_strong(expected, kClaiming, std::memory_order_acq_rel)) {
            copy_text(slot.name, sizeof slot.name, name ? name : "", len);
            slot.id.store(self, std::memory_order_release);
            return;
        }
    }
}

// Must run on the thread that is leaving, before it ends: the kernel reuses thread ids, and a
// stale slot would give its name to a later thread.
void unregister_current_thread() {
    const uint64_t self = current_thread_id();
    for (ThreadSlot& slot : g_threads) {
        uint64_t expected = self;
        if (slot.id.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) break;
    }
    release_alt_stack();
}

// The kernel's id, not the pthread_t: tgkill and /proc/self/task use the same number.
uint64_t current_thread_id() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

// Returns the length written, or 0 with an empty string when neither the table nor the kernel has
// a name.
size_t thread_description(uint64_t thread_id, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    out[0] = '\0';
    for (const ThreadSlot& slot : g_threads) {
        if (slot.id.load(std::memory_order_acquire) == thread_id) {
            // A thread registered without a name (the main thread, for its signal stack) is
            // known by the kernel's name: its empty name was said as "?".
            const size_t length = strnlen(slot.name, sizeof slot.name);
            if (length != 0) return copy_text(out, capacity, slot.name, length);
            break;
        }
    }
    // "/proc/self/task/<id>/comm", built by hand.
    char path[64] = "/proc/self/task/";
    size_t p = std::strlen(path);
    char digits[24];
    size_t nd = 0;
    uint64_t v = thread_id;
    // Digits come out last first and are copied back in reverse: 407 is stored as 7, 0, 4. The do
    // loop gives id 0 its one digit. At most 16 + 20 + 6 bytes go into path.
    do {
        digits[nd++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (nd) path[p++] = digits[--nd];
    std::memcpy(path + p, "/comm", 6);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return 0;
    size_t len = static_cast<size_t>(n);
    while (len && (buf[len - 1] == '\n' || buf[len - 1] == '\0')) --len;
    return copy_text(out, capacity, buf, len);
}

// Reads the directory by raw system call into a stack buffer, as opendir would allocate. A result
// equal to capacity may mean there are more threads.
size_t list_process_threads(uint64_t* out, size_t capacity) {
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t count = 0;
    alignas(8) char buf[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) break;
        for (long pos = 0; pos < n;) {
            const auto* d = reinterpret_cast<const struct dirent64*>(buf + pos);
            // Records vary in length; moving on first lets the continue below skip "." and "..".
            pos += d->d_reclen;
            uint64_t id = 0;
            const char* c = d->d_name;
            if (*c < '0' || *c > '9') continue;
            for (; *c >= '0' && *c <= '9'; ++c) id = id * 10 + static_cast<uint64_t>(*c - '0');
            if (count < capacity) out[count] = id;
            ++count;
        }
    }
    close(fd);
    return count < capacity ? count : capacity;
}

size_t walk_stack_from_context(const void* context, uintptr_t* pcs, size_t max) {
    if (!context || max == 0) return 0;
    unw_context_t copy;
    std::memcpy(&copy, context, sizeof copy);
    unw_cursor_t cursor;
    // The flag says the first frame was interrupted, so its address is the exact instruction; the
    // later ones are return addresses, just past their calls.
    if (unw_init_local2(&cursor, &copy, UNW_INIT_SIGNAL_FRAME) != 0) return 0;
    size_t n = 0;
    for (;;) {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
        pcs[n++] = static_cast<uintptr_t>(ip);
        if (n == max) break;
        // 0 is the outermost frame and a negative value an error; either way the frames found so
        // far are kept.
        if (unw_step(&cursor) <= 0) break;
    }
    return n;
}

CaptureResult capture_thread_stack(uint64_t thread_id, uintptr_t* pcs, size_t max, size_t* count,
                                   int timeout_ms) {
    *count = 0;
    if (!install_capture_handler() || thread_id == current_thread_id()) return CaptureResult::kNoAnswer;
    // The request is filled in before open is stored, because the target may read it as soon as
    // open is set.
    g_capture.max = max < kMaxCaptureFrames ? max : kMaxCaptureFrames;
    g_capture.count.store(0, std::memory_order_relaxed);
    g_capture.target.store(thread_id, std::memory_order_release);
    const uint64_t seq = g_capture_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    g_capture.open.store(seq, std::memory_order_release);
    if (syscall(SYS_tgkill, getpid(), static_cast<pid_t>(thread_id), capture_signal()) != 0) {
        g_capture.open.store(0, std::memory_order_release);
        return CaptureResult::kGone;
    }
    // An absolute deadline, so retries after EINTR do not extend the wait. With 1500 ms and
    // tv_nsec at 700000000, the sum of 1200000000 carries: two seconds are added and 200000000
    // remains.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(&g_capture.answered, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR) continue;
        // Withdrawing the request succeeds only if the thread has not taken it. If it has, its
        // post must be consumed, or the next capture would wake at once on this old answer.
        uint64_t expected = seq;
        if (g_capture.open.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
            return CaptureResult::kNoAnswer;
        }
        // The thread took the request just now; its answer is on the way.
        while (sem_wait(&g_capture.answered) != 0 && errno == EINTR) {
        }
        break;
    }
    const size_t answered = g_capture.count.load(std::memory_order_acquire);
    const size_t n = answered < max ? answered : max;
    std::memcpy(pcs, g_capture.pcs, n * sizeof(uintptr_t));
    *count = n;
    return CaptureResult::kCaptured;
}

}  // namespace platform
