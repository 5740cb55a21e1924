// Text coding in one place: UTF-8 (every text inside the program) decoded
// and encoded; Windows-1252 (the module file's code page) and a locale's
// codeset, both through iconv; control characters as spaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvara::support {

// Appends the UTF-8 form of the code point c.
void appendUtf8(std::string& out, char32_t c);

// Decodes the UTF-8 sequence at s[i] and moves i past it. A byte that
// starts no sequence comes back as itself and i moves on by one.
char32_t nextCodePoint(std::string_view s, std::size_t& i);

// Length of the well-formed UTF-8 sequence of a character from U+0080 on at
// s[i] (no overlong form, no surrogate, nothing past U+10FFFF), or 0.
std::size_t wellFormedUtf8Length(std::string_view s, std::size_t i);

bool isAscii(std::string_view text);

// A byte that continues a UTF-8 sequence (10xxxxxx): not the start of a
// character.
inline bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The value of a hexadecimal digit (either case), or -1 for any other byte.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether Windows-1252 has the character: ASCII, Latin-1 from U+00A0 and the
// 27 characters it puts between 0x80 and 0x9F.
bool isInWindows1252(char32_t c);

// Windows-1252 text as UTF-8, as Windows reads it: the five bytes the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1
// controls of the same number, so that no byte is replaced.
std::string windows1252ToUtf8(std::string_view bytes);

// UTF-8 text in Windows-1252. A character the code page lacks, and bytes
// that are no UTF-8, become "?" (one for the lead byte and the continuation
// bytes after it): such text is converted by the system's converter (iconv),
// and nullopt when it has none.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

// Text in the named codeset (a locale's, as nl_langinfo gives it) as UTF-8;
// unchanged when the codeset is UTF-8 or ASCII already, or the text can't be
// converted.
std::string codesetToUtf8(const std::string& text, const char* codeset);

// The text with every control character (below 32: tab, line breaks...)
// replaced by a space, so that it stays on one line.
std::string controlsToSpaces(std::string_view text);

} // namespace kelvara::support
