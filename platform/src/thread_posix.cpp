#include "platform/thread.h"

#include "platform/crash.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr std::size_t kMax = 15;

// The short form of `name` into `out`, allocating nothing: naming runs first thing on new
// threads, also where the system refuses them memory.
void shorten(std::string_view name, char (&out)[kMax + 1]) {
    std::size_t length = 0;
    const auto put = [&](std::string_view text) {
        const std::size_t n = std::min(text.size(), kMax - length);
        std::memcpy(out + length, text.data(), n);
        length += n;
    };
    if (name.size() <= kMax) {
        put(name);
    } else {
        // Keep a trailing number whole: "Game Thread 123" -> "Game Thr 123"-like names
        // stay unique per id.
        std::size_t digits = 0;
        while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) {
            ++digits;
        }
        if (digits == 0 || digits >= kMax - 1) {
            put(name.substr(0, kMax));
        } else {
            std::string_view head = name.substr(0, name.size() - digits);
            while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
            const std::size_t room = kMax - digits - 1;
            if (head.size() > room) head = head.substr(0, room);
            while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
            put(head);
            put(" ");
            put(name.substr(name.size() - digits));
        }
    }
    out[length] = '\0';
}

// A named thread is known to the crash reports by its full name until it ends: the value it
// holds under this key takes it off them at its end. (A thread-local object with a
// destructor did, and the C library allocates to register one: where the system refused the
// memory it ended the process, "failed to register TLS destructor".) The key's values live
// in the thread itself, and asking for it early keeps it among those that need no memory.
void on_named_thread_end(void*) { unregister_current_thread(); }

bool name_key(pthread_key_t& key) {
    static pthread_key_t made;
    static const bool ok = pthread_key_create(&made, on_named_thread_end) == 0;
    key = made;
    return ok;
}

}  // namespace

std::string short_thread_name(const std::string& name) {
    char out[kMax + 1];
    shorten(name, out);
    return out;
}

void set_current_thread_name(const std::string& name) {
    char short_name[kMax + 1];
    shorten(name, short_name);
    pthread_setname_np(pthread_self(), short_name);
    // A thread whose end cannot be made known runs on with the system's name alone.
    pthread_key_t key;
    if (!name_key(key)) return;
    static char named;
    if (pthread_getspecific(key) == nullptr && pthread_setspecific(key, &named) != 0) return;
    register_current_thread(name.c_str());
}

}  // namespace platform
