/*
 * Values are split by shifting and masking, so the bytes come out low byte first on a host of
 * either byte order.
 */
#include "jetwriter/jet4_format.h"

namespace kelvara::jetwriter {

void put16(unsigned char* at, std::uint16_t v)
{
    at[0] = static_cast<unsigned char>(v & 0xFF);
    at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* at, std::uint32_t v)
{
    put16(at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

} // namespace kelvara::jetwriter
