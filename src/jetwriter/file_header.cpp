#include "jetwriter/file_header.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kelvara::jetwriter {

void applyRc4(const unsigned char* key, std::size_t keyLength, unsigned char* data, std::size_t length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[static_cast<std::size_t>(i) % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (std::size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

Page fileHeaderPage(const FileHeaderValues& values)
{
    Page page{};
    unsigned char* p = page.data();
    put32(p, 0x00000100);
    std::memcpy(p + 4, "Standard Jet DB", 16); // with its NUL
    p[kHeaderVersionOffset] = 0x01;          // Jet 4
    // The start of the masked area as every Jet 4 file holds it.
    static constexpr std::uint32_t kLead[] = {0x100, 0x101, 2, 3, 4, 5};
    for (std::size_t i = 0; i < std::size(kLead); ++i)
        put32(p + kMaskedAreaOffset + 4 * i, kLead[i]);
    put16(p + kHeaderCodePageOffset, values.codePage);
    put32(p + kHeaderKeyOffset, 0); // no encryption
    // The empty password, masked: each 4-byte group of it XOR the creation
    // date's whole days (read back from the empty Access files: their
    // password area is that number ten times).
    const auto dateMask = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(values.creationDate)));
    for (std::size_t i = 0; i < kHeaderPasswordLength; i += 4)
        put32(p + kHeaderPasswordOffset + i, dateMask);
    put32(p + kHeaderSortOrderOffset, values.sortOrder);
    std::uint64_t dateBits = 0;
    std::memcpy(&dateBits, &values.creationDate, 8);
    put64(p + kHeaderCreationDateOffset, dateBits);
    static constexpr unsigned char kMaskKey[] = {0xC7, 0xDA, 0x39, 0x6B};
    applyRc4(kMaskKey, sizeof kMaskKey, p + kMaskedAreaOffset, kMaskedAreaLength);
    return page;
}

} // namespace kelvara::jetwriter
