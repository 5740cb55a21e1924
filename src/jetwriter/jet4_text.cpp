/*
 * Turns UTF-8 into UTF-16 units and those into stored bytes, where a single character outside
 * U+0001..U+00FF sends the whole text to UCS-2.
 */
#include "jetwriter/jet4_text.h"

#include "support/text_coding.h"

#include <algorithm>

namespace kelvara::jetwriter {

std::u16string utf16FromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    // The loop has no step of its own; nextCodePoint moves i past what it read.
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = support::nextCodePoint(utf8, i);
        if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600, which gives 0xD83D and then 0xDE00.
            const char32_t v = c - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string ucs2Bytes(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string jetTextBytes(std::u16string_view text, bool compress)
{
    // Three such characters take 5 bytes compressed against 6 as UCS-2. An empty text passes this
    // test too, but the length check below sends it to ucs2Bytes.
    const bool oneByteEach =
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x01 && c <= 0xFF; });
    // Two characters or fewer gain nothing from the two marker bytes.
    if (!compress || !oneByteEach || text.size() <= 2)
        return ucs2Bytes(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '\xFF';
    out += '\xFE';
    for (const char16_t c : text)
        out += static_cast<char>(c);
    return out;
}

} // namespace kelvara::jetwriter
