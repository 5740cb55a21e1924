// Bytes as a Jet file stores them: little-endian numbers, the format's
// limits, and text in the file's encoding.
#pragma once

// The standard headers first: mdbtools.h wraps glib's in extern "C", which
// must not be the first to see <type_traits>.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <mdbtools.h>

namespace kelvara::schema::jet {

// Limits beyond which a table definition can only be damaged: Jet allows 255
// columns and 32 indexes a table (relationships add a few more).
constexpr unsigned kMaxColumns = 255;
constexpr unsigned kMaxIndexes = 1024;

inline std::int32_t le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}
inline std::int16_t le16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0]) | (static_cast<std::uint16_t>(p[1]) << 8));
}

// Text stored in the file's encoding (Jet 3: its code page; Jet 4: UCS-2,
// maybe compressed) as UTF-8; the length is kept, embedded NULs included.
std::string fileText(MdbHandle* mdb, const char* bytes, std::size_t length);

} // namespace kelvara::schema::jet
