/*
 * Converts UTF-8 to UTF-16 strictly: the lead byte gives the length and first bits, continuation
 * bytes add six bits each, and the code point is checked before it is written. Malformed input
 * throws, so no partial result is returned.
 */
#include "prism/common/utf8.h"

namespace win32 {

namespace {

[[noreturn]] void throwInvalid() {
    throw Utf8ConversionException("Invalid UTF-8 sequence found in input string.", kErrorNoUnicodeTranslation);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > 0x7FFFFFFFu) {
        throw std::overflow_error("Input string too long: size_t-length doesn't fit into int.");
    }
    std::u16string result;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    result.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            result.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length;
        char32_t cp;
        char32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        } else {
            // A continuation byte without a lead, C0/C1 (always overlong) or F5..FF.
            throwInvalid();
        }
        // Checked before the loop so that a sequence cut off at the end is not read past the
        // input.
        if (n - i < length) throwInvalid();
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80) throwInvalid();
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range and surrogates: E0 80 80 decodes
        // to 0, below its minimum of 0x800.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) throwInvalid();
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return result;
}

}  // namespace win32
