#pragma once
// UTF-8 to UTF-16 conversion for texts handed to wide-character interfaces (paths, thread
// names, file-dialog filters). Every failure is an exception; nothing partial is returned.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win32 {

// The error code of an invalid sequence (no Unicode translation for the input).
constexpr uint32_t kErrorNoUnicodeTranslation = 1113;

class Utf8ConversionException : public std::runtime_error {
public:
    Utf8ConversionException(const std::string& message, uint32_t errorCode)
        : std::runtime_error(message), errorCode(errorCode) {}
    uint32_t errorCode;
};

// Throws Utf8ConversionException ("Invalid UTF-8 sequence found in input string.", error code
// 1113) on an overlong form, a surrogate, a value above U+10FFFF, a truncated sequence or a
// stray continuation byte, and std::overflow_error when the length does not fit a signed
// 32-bit count. Embedded NULs convert like any other character.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace win32
