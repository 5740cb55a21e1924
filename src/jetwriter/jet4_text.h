// Text as a Jet 4 file stores it: UCS-2 little-endian, or, for a field with
// Unicode compression (Access's default for Text and Memo fields), the
// compressed form: FF FE and then one byte per character while the
// characters' high bytes are zero (mdbtools HACKING.md, "Text Data Type").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvara::jetwriter {

// UTF-8 as UTF-16 code units (characters past U+FFFF as surrogate pairs;
// a malformed sequence as U+FFFD).
std::u16string utf16FromUtf8(std::string_view utf8);

// Jet compresses a Memo value only up to this many characters.
inline constexpr std::size_t kMaxCompressedMemoCharacters = 1024;

// The stored bytes of a text: compressed when allowed and every character
// lies in U+0001..U+00FF (then it is shorter), else UCS-2.
std::string jetTextBytes(std::u16string_view text, bool compress);

// A name as table definitions hold it: UCS-2, never compressed.
std::string ucs2Bytes(std::u16string_view text);

} // namespace kelvara::jetwriter
