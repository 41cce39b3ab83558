#pragma once
// The write watch (BMK_WRITE_WATCH="address[,hits[,start seconds]]", or with BMK_PTR_CHECK
// alone the 16 bytes from 800683C0, 40 hits, from 1 s on): the host page that holds the
// watched RAM is kept read-only, and every write into the watched bytes is reported with
// the writing instruction and a short stack. Each write into the page faults once and is
// then single-stepped with the page writable, so it always lands.
#include <cstdint>

#include "platform/crash.h"

namespace bmk::diagnostics {

// Renderer-context factory, once: keeps the RDRAM base for the reports, sets up the watch
// and, with BMK_PTR_CHECK, starts the pointer-check thread.
void init_write_watch(uint8_t* rdram);

// Sees every SEGV and TRAP before the crash handler: true for the watch's own faults and
// single steps, false for everything else. Async-signal-safe.
bool write_watch_interceptor(const platform::FaultInfo& fault, void* context);

// Tests: the page writable again, the interceptor removed, the pointer-check thread
// stopped, everything forgotten.
void reset_write_watch_for_tests();

}  // namespace bmk::diagnostics
