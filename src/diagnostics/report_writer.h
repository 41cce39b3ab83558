#pragma once
// Formatted text for reports that may be written from a signal handler: a fixed
// buffer, its own number formatting and write(2), so nothing allocates or locks.
#include <cstddef>
#include <cstdint>

namespace bmk::diagnostics {

class ReportWriter {
public:
    // Writes to `fd` and, when it is not -1, the same text to `second_fd`.
    explicit ReportWriter(int fd, int second_fd = -1);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    ReportWriter& text(const char* s);
    ReportWriter& text(const char* s, size_t n);
    ReportWriter& ch(char c);
    // Hexadecimal, at least `min_digits` digits (zero-padded), lower or upper case.
    ReportWriter& hex(uint64_t v, int min_digits = 0, bool upper = false);
    // Decimal, at least `min_digits` digits (zero-padded).
    ReportWriter& dec(uint64_t v, int min_digits = 0);
    // Only the tests call this: no report prints a signed number yet.
    ReportWriter& sdec(int64_t v);
    // A pointer as printf's %p shows it: "0x" and lower-case digits, "(nil)" for null.
    ReportWriter& ptr(const void* p);
    void flush();

    // The error of the first write that failed on the first or second descriptor (0 for
    // none); nothing more is written to a descriptor after one. `written` counts the
    // bytes that reached it.
    int error(int index) const { return errors_[index]; }
    uint64_t written(int index) const { return written_[index]; }

private:
    int fds_[2];
    int errors_[2] = {0, 0};
    uint64_t written_[2] = {0, 0};
    size_t len_ = 0;
    char buf_[4096];
};

}  // namespace bmk::diagnostics
