// The header page's mask held as a constant is RC4's keystream for Jet's
// fixed key, as libgcrypt computes it, over the longest part masked.
#include "schema/jet/header_mask.h"

#include <gcrypt.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kelvara::schema::jet::kHeaderMask;
using kelvara::schema::jet::kHeaderMaskKey;

TEST(HeaderMask, IsTheKeystreamOfRc4WithTheFixedKey)
{
    ASSERT_NE(gcry_check_version(nullptr), nullptr);
    gcry_cipher_hd_t rc4 = nullptr;
    ASSERT_EQ(gcry_cipher_open(&rc4, GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, 0), 0u);
    // libgcrypt takes no 4-byte key; the key twice over is the same RC4 key.
    std::vector<unsigned char> key(kHeaderMaskKey.begin(), kHeaderMaskKey.end());
    key.insert(key.end(), kHeaderMaskKey.begin(), kHeaderMaskKey.end());
    ASSERT_EQ(gcry_cipher_setkey(rc4, key.data(), key.size()), 0u);
    std::array<unsigned char, kHeaderMask.size()> stream{};
    ASSERT_EQ(gcry_cipher_encrypt(rc4, stream.data(), stream.size(), nullptr, 0), 0u);
    gcry_cipher_close(rc4);
    EXPECT_EQ(stream, kHeaderMask);
}

} // namespace
