// Text coding: UTF-8 both ways, Windows-1252 and a locale's codeset through
// iconv, control characters as spaces.
#include "support/text_coding.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace {

using namespace kelvara::support;

TEST(TextCoding, Utf8EncodesAndDecodesEveryLength)
{
    for (const char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
        std::string bytes;
        appendUtf8(bytes, c);
        std::size_t i = 0;
        EXPECT_EQ(nextCodePoint(bytes, i), c);
        EXPECT_EQ(i, bytes.size());
        EXPECT_EQ(wellFormedUtf8Length(bytes, 0), c < 0x80 ? 0 : bytes.size());
    }
}

TEST(TextCoding, MalformedBytes)
{
    struct Case {
        std::string bytes;
        char32_t lenient; // what nextCodePoint gives for the first byte(s)
        std::size_t wellFormed;
    };
    const Case cases[] = {
        {"\xE9t\xE9", 0xE9, 0},       // Latin-1, no UTF-8
        {"\xC3", 0xC3, 0},            // cut short
        {"\xC0\x80", 0, 0},           // overlong NUL: decoded leniently, not well-formed
        {"\xED\xA0\x80", 0xD800, 0},  // a surrogate
        {"\xF4\x90\x80\x80", 0x110000, 0}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(nextCodePoint(c.bytes, i), c.lenient) << c.bytes;
        EXPECT_EQ(wellFormedUtf8Length(c.bytes, 0), c.wellFormed) << c.bytes;
    }
}

TEST(TextCoding, Windows1252)
{
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"Émployés €5", "\xC9mploy\xE9s \x80" "5"},
        {"\xCE\xA9mega", "?mega"},      // Ω: not in the code page
        {"a\xFF\xBF" "b", "a?b"},       // no UTF-8: one "?" for the lead and its continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToWindows1252(c.utf8).value_or("(none)"), c.expected) << c.utf8;
}

// Read as Windows reads the code page: nothing becomes "?", the five
// undefined bytes included.
TEST(TextCoding, Windows1252ToUtf8)
{
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC9mploy\xE9s \x80" "5 \x9F\xFF", "\u00C9mploy\u00E9s \u20AC5 \u0178\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windows1252ToUtf8(c.bytes), c.utf8) << c.utf8;
    // Every byte from 0x80 on is one character, and those the code page
    // defines are the characters it gives them.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        const std::string utf8 = windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
        std::size_t i = 0;
        const char32_t c = nextCodePoint(utf8, i);
        EXPECT_EQ(i, utf8.size()) << byte;
        if (isInWindows1252(c))
            EXPECT_EQ(utf8ToWindows1252(utf8), std::string(1, static_cast<char>(byte))) << byte;
        else
            EXPECT_EQ(c, static_cast<char32_t>(byte)) << byte;
    }
}

TEST(TextCoding, WhatWindows1252Has)
{
    for (const char32_t c : {U'A', U'\u00A0', U'\u00FF', U'\u20AC', U'\u0178', U'\u2122'})
        EXPECT_TRUE(isInWindows1252(c)) << static_cast<unsigned>(c);
    // The C1 controls it doesn't map, and what lies past Latin-1.
    for (const char32_t c : {U'\u0081', U'\u009F', U'\u0100', U'\u03A9', U'\U0001F600'})
        EXPECT_FALSE(isInWindows1252(c)) << static_cast<unsigned>(c);
    // The check and the byte of each character agree with the system's
    // converter.
    const iconv_t converter = iconv_open("WINDOWS-1252", "UTF-8");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (char32_t c = 0x80; c < 0x2200; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string utf8;
        appendUtf8(utf8, c);
        char* in = utf8.data();
        std::size_t inLeft = utf8.size();
        char byte = 0;
        char* out = &byte;
        std::size_t outLeft = 1;
        const bool converted = iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(isInWindows1252(c), converted) << static_cast<unsigned>(c);
        EXPECT_EQ(utf8ToWindows1252(utf8), converted ? std::string(1, byte) : "?") << static_cast<unsigned>(c);
    }
    iconv_close(converter);
}

TEST(TextCoding, CodesetToUtf8)
{
    EXPECT_EQ(codesetToUtf8("22.12.2026", "ISO-8859-1"), "22.12.2026");
    EXPECT_EQ(codesetToUtf8("d\xE9" "c.", "ISO-8859-1"), "d\u00E9c.");
    EXPECT_EQ(codesetToUtf8("d\xC3\xA9", "UTF-8"), "d\xC3\xA9");
    EXPECT_EQ(codesetToUtf8("x", "NO-SUCH-CODESET"), "x");
}

TEST(TextCoding, ControlsToSpaces)
{
    EXPECT_EQ(controlsToSpaces("a\r\nb\tc\x01\x1F" "d \u00E9"), "a  b c  d \u00E9");
}

} // namespace
