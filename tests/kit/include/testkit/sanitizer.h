#pragma once
// Whether the tests run in a sanitizer build. AddressSanitizer takes the fatal signals of
// a deliberate crash for its own report, so tests that crash on purpose to check the
// program's crash handling skip themselves there.
namespace testkit {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace testkit

// In the body of a test that crashes on purpose.
#define BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER()                                      \
    do {                                                                                 \
        if (testkit::kSanitizerBuild) {                                                  \
            GTEST_SKIP() << "crashes on purpose; the sanitizer takes the signal";        \
        }                                                                                \
    } while (0)
