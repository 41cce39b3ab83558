/*
 * Formats text and numbers into a fixed buffer and writes it to one or two file descriptors. The
 * formatting methods all end in text(), which calls flush() whenever the buffer is full; the
 * destructor flushes the rest. No heap memory is used, and output stays in the buffer until one of
 * those flushes.
 */
#include "diagnostics/report_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bmk::diagnostics {
namespace {

// 0, or the error of the write that failed; `written` grows by the bytes that landed.
int write_all(int fd, const char* p, size_t n, uint64_t& written) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may accept only part of the data, so the loop goes on from the first byte not yet
        // taken.
        p += w;
        n -= static_cast<size_t>(w);
        written += static_cast<uint64_t>(w);
    }
    return 0;
}

}  // namespace

ReportWriter::ReportWriter(int fd, int second_fd) : fds_{fd, second_fd} {}

ReportWriter::~ReportWriter() { flush(); }

ReportWriter& ReportWriter::text(const char* s) { return text(s, std::strlen(s)); }

ReportWriter& ReportWriter::text(const char* s, size_t n) {
    while (n > 0) {
        if (len_ == sizeof buf_) flush();
        size_t room = sizeof buf_ - len_;
        size_t take = n < room ? n : room;
        std::memcpy(buf_ + len_, s, take);
        len_ += take;
        s += take;
        n -= take;
    }
    return *this;
}

ReportWriter& ReportWriter::ch(char c) { return text(&c, 1); }

ReportWriter& ReportWriter::hex(uint64_t v, int min_digits, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int n = 0;
    // Digits come out lowest first and are reversed below. The loop body runs at least once, so 0
    // prints as "0".
    do {
        tmp[n++] = digits[v & 0xF];
        v >>= 4;
    } while (v);
    while (n < min_digits && n < 16) tmp[n++] = '0';
    char out[16];
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return text(out, static_cast<size_t>(n));
}

ReportWriter& ReportWriter::dec(uint64_t v, int min_digits) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < min_digits && n < 24) tmp[n++] = '0';
    char out[24];
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    return text(out, static_cast<size_t>(n));
}

ReportWriter& ReportWriter::sdec(int64_t v) {
    if (v < 0) {
        ch('-');
        // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating
        // it directly would overflow.
        return dec(0 - static_cast<uint64_t>(v));
    }
    return dec(static_cast<uint64_t>(v));
}

ReportWriter& ReportWriter::ptr(const void* p) {
    if (!p) return text("(nil)");
    text("0x");
    return hex(reinterpret_cast<uintptr_t>(p));
}

void ReportWriter::flush() {
    for (int i = 0; i < 2; ++i) {
        // After its first error a descriptor gets no more writes, while the other one carries on.
        if (fds_[i] >= 0 && len_ > 0 && errors_[i] == 0) errors_[i] = write_all(fds_[i], buf_, len_, written_[i]);
    }
    // Emptied even when a write failed; otherwise text() would find no room and loop forever.
    len_ = 0;
}

}  // namespace bmk::diagnostics
