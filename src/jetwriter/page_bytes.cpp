/*
 * Writes integers low half first: put64 stores into a buffer in place, the append functions grow a
 * string, and each wider one is built from two narrower writes.
 */
#include "jetwriter/page_bytes.h"

namespace kelvara::jetwriter {

void put64(unsigned char* at, std::uint64_t v)
{
    put32(at, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    put32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

void appendLe16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void appendLe32(std::string& out, std::uint32_t v)
{
    appendLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    appendLe16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace kelvara::jetwriter
