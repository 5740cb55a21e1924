// Page 0 of a Jet 4 file: the signature, the version, and the area that
// Jet keeps masked with RC4 (key 0x6b39dac7, 128 bytes from 0x18): the code
// page, the database key, the password (empty, itself masked with the
// creation date), the sort order and the creation date.
//
// Offsets: mdbtools HACKING.md ("Database Definition Page") and the
// header of the Access 2000/2003 empty databases, whose masked area, read
// back, holds exactly these fields.
#pragma once

#include "jetwriter/page_bytes.h"

#include <cstdint>

namespace kelvara::jetwriter {

struct FileHeaderValues {
    std::uint16_t codePage = 1252;
    std::uint32_t sortOrder = 1033;  // General
    double creationDate = 0;          // Jet's day number (days since 1899-12-30)
};

Page fileHeaderPage(const FileHeaderValues& values);

// Jet's RC4 (the header's mask), applied in place.
void applyRc4(const unsigned char* key, std::size_t keyLength, unsigned char* data, std::size_t length);

// Where the masked area lies, and how long it is in a Jet 4 file.
inline constexpr std::size_t kMaskedAreaOffset = 0x18;
inline constexpr std::size_t kMaskedAreaLength = 128;

// The header's own fields within the page, after unmasking.
inline constexpr std::size_t kHeaderVersionOffset = 0x14;
inline constexpr std::size_t kHeaderCodePageOffset = 0x3C;
inline constexpr std::size_t kHeaderKeyOffset = 0x3E;
inline constexpr std::size_t kHeaderPasswordOffset = 0x42;
inline constexpr std::size_t kHeaderPasswordLength = 40;
inline constexpr std::size_t kHeaderSortOrderOffset = 0x6E;
inline constexpr std::size_t kHeaderCreationDateOffset = 0x72;

} // namespace kelvara::jetwriter
