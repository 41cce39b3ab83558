#pragma once
// The process's last line of defence on Linux: one dispatcher for the fatal signals
// (SEGV, BUS, ILL, FPE, ABRT, TRAP) running on an alternate signal stack, the
// register state of the faulting thread, stack walks from a signal context, and
// stack captures of other threads (each is asked, by a signal, to walk its own stack).
//
// Everything reachable from the dispatcher's handler is async-signal-safe: no heap,
// no locks, only system calls and fixed buffers.
#include <cstddef>
#include <cstdint>

namespace platform {

enum class FaultAccess : uint8_t { kNone, kRead, kWrite, kExecute };

// What the kernel told the dispatcher about a fatal signal on the calling thread.
struct FaultInfo {
    int signal = 0;
    int signal_code = 0;                 // si_code
    uintptr_t address = 0;               // data address of a memory fault
    FaultAccess access = FaultAccess::kNone;  // kNone: no address to report
    bool stack_overflow = false;         // a fault in the guard area below the thread's stack
    bool uncaught_exception = false;     // an abort that came from a C++ exception nothing caught
    bool out_of_memory = false;          // ... and the exception a std::bad_alloc: memory refused
    uint64_t pc = 0;
    // rax rbx rcx rdx rsi rdi rbp rsp r8 r9 r10 r11 r12 r13 r14 r15.
    uint64_t regs[16] = {};
    const void* context = nullptr;       // the ucontext_t of the signal
};

// Called on the faulting thread, on its alternate signal stack, with every fatal
// signal blocked. When it returns the process ends by the same signal.
using FaultHandler = void (*)(const FaultInfo& fault);

// Called first for every SEGV and TRAP; returning true resumes the thread (the
// interceptor has dealt with the signal, e.g. a watched page it guards). Its
// `context` may be changed (ucontext_t).
using FaultInterceptor = bool (*)(const FaultInfo& fault, void* context);

// Installs `handler` for the six fatal signals and the stack-capture signal, gives
// the calling thread an alternate signal stack, and routes std::terminate through an
// abort marked as an uncaught exception. Returns false when a signal action could not
// be set. Installing again replaces the handler. An uncaught std::bad_alloc is not printed
// by the library's handler: its FaultInfo says out_of_memory.
bool install_fault_dispatcher(FaultHandler handler);
void set_fault_interceptor(FaultInterceptor interceptor);

// Ends the process by the signal of `fault` with its default action.
[[noreturn]] void end_process_by_signal(int signal);

// Keeps the calling thread asleep for ever.
[[noreturn]] void park_thread_forever();

// Ends the calling thread's run as a bus error at `address` would: the fatal-signal
// dispatcher gets SIGBUS with that address (BUS_ADRALN when `misaligned`, else
// BUS_ADRERR), as if the access had faulted; should the signal come back, the process
// ends by it all the same. For accesses that the program refuses to make itself.
[[noreturn]] void raise_bus_error(uintptr_t address, bool misaligned);

// Threads report their full names (Linux keeps only 15 characters) and get an
// alternate signal stack, so that a stack overflow on them can still be reported.
void register_current_thread(const char* name);
void unregister_current_thread();

struct ScopedThreadRegistration {
    explicit ScopedThreadRegistration(const char* name) { register_current_thread(name); }
    ~ScopedThreadRegistration() { unregister_current_thread(); }
    ScopedThreadRegistration(const ScopedThreadRegistration&) = delete;
    ScopedThreadRegistration& operator=(const ScopedThreadRegistration&) = delete;
};

// Kernel id of the calling thread.
uint64_t current_thread_id();

// The thread's name: its registered full name, else the kernel's short name. Writes
// at most `capacity` - 1 characters and a terminator; returns the length (0 = none).
// Async-signal-safe.
size_t thread_description(uint64_t thread_id, char* out, size_t capacity);

// Ids of the threads of this process, at most `capacity`; returns how many.
size_t list_process_threads(uint64_t* out, size_t capacity);

// Return addresses of the stack that `context` (a signal's ucontext_t) describes,
// innermost first: entry 0 is the interrupted instruction itself. Stops at `max`,
// at a failed step or at a zero address. Async-signal-safe.
size_t walk_stack_from_context(const void* context, uintptr_t* pcs, size_t max);

enum class CaptureResult { kCaptured, kGone, kNoAnswer };

// Asks thread `thread_id` (not the caller) to walk its own stack from where the
// request interrupted it. kGone: no such thread; kNoAnswer: it did not answer within
// `timeout_ms` (it blocks signals or is stuck in a signal handler). Not reentrant:
// callers serialise captures.
CaptureResult capture_thread_stack(uint64_t thread_id, uintptr_t* pcs, size_t max,
                                   size_t* count, int timeout_ms = 1000);

}  // namespace platform
