// An array whose last element ends where a page the process may not touch begins: code that
// reads one element past the count it was given stops there with SIGSEGV, instead of quietly
// reading whatever the stack or heap holds next.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace testkit {

template <typename T>
class GuardedArray {
    static_assert(std::is_trivially_destructible_v<T>, "the elements are never destroyed one by one");

public:
    GuardedArray(std::initializer_list<T> values) : count_(values.size()) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = count_ * sizeof(T);
        mappedSize_ = (bytes + page - 1) / page * page + page;
        void* mapped = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::runtime_error("cannot map a guarded array");
        }
        mapped_ = static_cast<char*>(mapped);
        char* guard = mapped_ + mappedSize_ - page;
        mprotect(guard, page, PROT_NONE);
        elements_ = reinterpret_cast<T*>(guard - bytes);
        size_t i = 0;
        for (const T& value : values) {
            new (&elements_[i++]) T(value);
        }
    }
    GuardedArray(const GuardedArray&) = delete;
    GuardedArray& operator=(const GuardedArray&) = delete;
    ~GuardedArray() { munmap(mapped_, mappedSize_); }

    T* data() { return elements_; }
    const T* data() const { return elements_; }
    size_t size() const { return count_; }
    T& operator[](size_t i) { return elements_[i]; }
    const T& operator[](size_t i) const { return elements_[i]; }
    T* begin() { return elements_; }
    T* end() { return elements_ + count_; }

private:
    size_t count_ = 0;
    size_t mappedSize_ = 0;
    char* mapped_ = nullptr;
    T* elements_ = nullptr;
};

}  // namespace testkit
