// The numbers of the reader's two answers (the snapshot and the rows): an
// unsigned number in 7-bit groups, least significant first, the top bit of
// a byte set while more follow; a signed one zig-zagged first (0, -1, 1,
// -2 ... as 0, 1, 2, 3 ...), so that small negatives stay short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::schema {

// The most bytes a 64-bit number takes.
constexpr std::size_t kLongestNumber = 10;

inline std::uint64_t zigZag(std::int64_t v)
{
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

inline std::int64_t unZigZag(std::uint64_t u)
{
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

// Writes v at `at`, which has room for kLongestNumber bytes; returns the
// end of what it wrote.
inline char* putNumber(char* at, std::uint64_t v)
{
    while (v >= 0x80) {
        *at++ = static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *at++ = static_cast<char>(v);
    return at;
}

// Reads a number from [at, end) into v and moves `at` past it; false (and
// `at` anywhere) when the bytes end first or the number runs past 64 bits.
inline bool takeNumber(const char*& at, const char* end, std::uint64_t& v)
{
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at == end)
            return false;
        const auto b = static_cast<std::uint8_t>(*at++);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

} // namespace kelvara::schema
