// The fixed numbers of a Jet 4 file (Access 2000-2003) that every part of the
// writer shares: the page size and the limits a written file must keep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::jetwriter {

inline constexpr std::size_t kPageSize = 4096;
inline constexpr std::size_t kMaxColumns = 255;
// Jet 4 refuses a file past 2 GB.
inline constexpr std::uint64_t kMaxFileSize = 2ULL * 1024 * 1024 * 1024;

// Little-endian integers into a byte buffer, as every structure of the file stores them.
void put16(unsigned char* at, std::uint16_t v);
void put32(unsigned char* at, std::uint32_t v);

} // namespace kelvara::jetwriter
