#include "prism/common/utf8.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "prism/common/file_dialog.h"

namespace {

using win32::Utf8ConversionException;
using win32::Utf8ToUtf16;

TEST(Utf8ToUtf16Test, ValidText) {
    const struct {
        std::string in;
        std::u16string out;
    } rows[] = {
        {"", u""},
        {"abc", u"abc"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xC2\x80", u"\u0080"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", std::u16string{0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", std::u16string{0xDBFF, 0xDFFF}},
        // Four-byte leads with the low bits of their value set: U+40000 and U+FFFFF.
        {"\xF1\x80\x80\x80", std::u16string{0xD8C0, 0xDC00}},
        {"\xF3\xBF\xBF\xBF", std::u16string{0xDBBF, 0xDFFF}},
        {"x\xE2\x82\xACy\xF0\x9F\x98\x80z", std::u16string{u'x', 0x20AC, u'y', 0xD83D, 0xDE00, u'z'}},
    };
    for (const auto& row : rows) EXPECT_EQ(Utf8ToUtf16(row.in), row.out) << row.in;
}

TEST(Utf8ToUtf16Test, InvalidSequencesThrowWithTheNoTranslationCode) {
    const std::vector<std::string> rows = {
        "\x80",                  // lone continuation byte
        "a\x80" "b",             // stray continuation between characters
        "\xBF",                  //
        "\xC0\x80",              // overlong NUL
        "\xC1\xBF",              // overlong two-byte form
        "\xE0\x80\x80",          // overlong three-byte forms
        "\xE0\x9F\xBF",          //
        "\xF0\x80\x80\x80",      // overlong four-byte forms
        "\xF0\x8F\xBF\xBF",      //
        "\xED\xA0\x80",          // surrogates
        "\xED\xBF\xBF",          //
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF5\x80\x80\x80",      //
        "\x80\x90\x80\x80",      // bytes that are no four-byte lead, before three
        "\xC1\x90\x80\x80",      // continuations that would make a character
        "\xF8\x90\x80\x80",      //
        "\x9F\xBF",              // no two-byte lead, before a continuation that would
        "\x82\x80",              // make a character
        "\xFE",                  //
        "\xFF",                  //
        "\xC3",                  // truncated sequences
        "\xE2\x82",              //
        "\xF0\x9F\x98",          //
        "\xE2\x82x",             // a sequence cut by ASCII
        "\xC3\xC3\xA9",          // a lead where a continuation belongs
    };
    for (const std::string& in : rows) {
        try {
            (void)Utf8ToUtf16(in);
            ADD_FAILURE() << "no exception for " << testing::PrintToString(in);
        } catch (const Utf8ConversionException& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
            EXPECT_EQ(e.errorCode, 1113u);
            const std::runtime_error& base = e;
            EXPECT_STREQ(base.what(), "Invalid UTF-8 sequence found in input string.");
        }
    }
}

// A view ends where it is cut, even where the bytes after it would complete the character.
TEST(Utf8ToUtf16Test, AViewCutInsideACharacterIsInvalid) {
    const std::string text = "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80";
    EXPECT_THROW((void)Utf8ToUtf16(std::string_view(text).substr(0, 3)), Utf8ConversionException);
    EXPECT_THROW((void)Utf8ToUtf16(std::string_view(text).substr(1, 2)), Utf8ConversionException);
    EXPECT_THROW((void)Utf8ToUtf16(std::string_view(text).substr(4, 4)), Utf8ConversionException);
    EXPECT_EQ(Utf8ToUtf16(std::string_view(text).substr(1, 4)), (std::u16string{0x20AC, u'b'}));
}

TEST(Utf8ToUtf16Test, LengthMustFitASigned32BitCount) {
    // The length is checked before a byte is read.
    const char byte = 'a';
    try {
        (void)Utf8ToUtf16(std::string_view(&byte, 0x80000000u));
        ADD_FAILURE() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Input string too long: size_t-length doesn't fit into int.");
    }
}

TEST(Utf8ToUtf16Test, FileFiltersConvertBothTexts) {
    const Prism::FileFilter f("Bilder \xC3\xA4", "png,dds");
    EXPECT_EQ(f.description, u"Bilder \u00E4");
    EXPECT_EQ(f.extensions, u"png,dds");
    EXPECT_THROW(Prism::FileFilter("Images", "png\xC0\x80"), Utf8ConversionException);
    EXPECT_THROW(Prism::FileFilter("\xED\xA0\x80", "png"), Utf8ConversionException);
}

}  // namespace
