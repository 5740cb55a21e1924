// Encrypting a plain Access 2007+ file in tests, as Access does with
// "Encrypt with Password", so that every scheme can be read back: written
// from Microsoft's published Office document cryptography structure
// (MS-OFFCRYPTO 2.3.4.5-2.3.4.13, 2.3.5) apart from the reader's code, with
// the facts of how a database applies it from jackcess-encrypt: the
// EncryptionInfo after a 2-byte length at 0x299 of the header page, the
// header page left plain, the 4-byte encoding key at 0x3E (in the header's
// masked part) non-zero, and page N encrypted with block number
// key XOR N. Also the Jet 4 database password (Jackcess: at 0x42, masked
// with the whole days of the creation date at 0x72).
#pragma once

#include <gcrypt.h>
#include <glib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::testing::crypt {

using Bytes = std::string;

enum class Scheme {
    Rc4CryptoApi40,  // RC4 CryptoAPI, the base provider's 40-bit key
    Rc4CryptoApi128, // RC4 CryptoAPI, a strong provider's 128-bit key
    Standard,        // ECMA-376 standard: AES-128, SHA-1, 50,000 spins
    NonStandard,     // AES-256 flagged as CryptoAPI RC4, no spins
    Agile,           // ECMA-376 agile: AES-256, SHA-512, the XML description
};

constexpr std::size_t kPage = 4096;
constexpr std::uint32_t kEncodingKey = 0x5A17C3E9;

inline void ready()
{
    static const bool once = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)once;
}

inline Bytes le32(std::uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

inline Bytes le16(std::uint16_t v)
{
    return le32(v).substr(0, 2);
}

// UTF-8 text as UTF-16LE.
inline Bytes utf16(const std::string& text)
{
    glong units = 0;
    gunichar2* wide = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
    Bytes out;
    for (glong i = 0; wide && i < units; ++i) {
        out += static_cast<char>(wide[i] & 0xFF);
        out += static_cast<char>(wide[i] >> 8);
    }
    g_free(wide);
    return out;
}

inline Bytes hash(int algorithm, const Bytes& data)
{
    ready();
    Bytes out(gcry_md_get_algo_dlen(algorithm), '\0');
    gcry_md_hash_buffer(algorithm, out.data(), data.data(), data.size());
    return out;
}

// MS-OFFCRYPTO 2.3.4.7 / 2.3.4.11: H(salt + password), then H(i + H) spins times.
inline Bytes spun(int algorithm, const Bytes& salt, const Bytes& password, std::uint32_t spins)
{
    Bytes h = hash(algorithm, salt + password);
    for (std::uint32_t i = 0; i < spins; ++i)
        h = hash(algorithm, le32(i) + h);
    return h;
}

inline Bytes cipher(int algorithm, int mode, const Bytes& key, const Bytes& iv, Bytes data)
{
    ready();
    gcry_cipher_hd_t hd = nullptr;
    if (gcry_cipher_open(&hd, algorithm, mode, 0) != 0)
        throw std::runtime_error("cipher");
    if (gcry_cipher_setkey(hd, key.data(), key.size()) != 0)
        throw std::runtime_error("key");
    if (!iv.empty())
        gcry_cipher_setiv(hd, iv.data(), iv.size());
    gcry_cipher_encrypt(hd, data.data(), data.size(), nullptr, 0);
    gcry_cipher_close(hd);
    return data;
}

inline Bytes rc4(const Bytes& key, Bytes data)
{
    // libgcrypt's RC4 takes 5 bytes and more; a key twice over schedules the same.
    return cipher(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, key.size() < 5 ? key + key : key, {},
                  std::move(data));
}

inline Bytes fit(Bytes b, std::size_t n, char pad = '\0')
{
    b.resize(n, pad);
    return b;
}

inline Bytes salt(char seed)
{
    Bytes s(16, '\0');
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(seed * 31 + static_cast<char>(i) * 7);
    return s;
}

// The header's masked part (RC4 of a fixed key from 0x18, 128 bytes) undone
// or done again: the same XOR either way.
inline void flipHeaderMask(Bytes& file)
{
    const Bytes key("\xC7\xDA\x39\x6B", 4);
    file.replace(0x18, 128, rc4(key, file.substr(0x18, 128)));
}

// The file with its encoding key set and the structure at 0x299.
inline void writeHeader(Bytes& file, const Bytes& info)
{
    if (file.size() < 2 * kPage || file[0x14] < 2)
        throw std::runtime_error("not an Access 2007+ file");
    flipHeaderMask(file);
    file.replace(0x3E, 4, le32(kEncodingKey));
    flipHeaderMask(file);
    if (0x299 + 2 + info.size() > kPage)
        throw std::runtime_error("the structure doesn't fit the header page");
    file.replace(0x299, 2 + info.size(), le16(static_cast<std::uint16_t>(info.size())) + info);
}

// Each page after the header page through encrypt(page number, bytes).
template <typename Encrypt>
void encryptPages(Bytes& file, const Encrypt& encrypt)
{
    for (std::size_t page = 1; page * kPage < file.size(); ++page) {
        const Bytes plain = file.substr(page * kPage, kPage);
        file.replace(page * kPage, plain.size(), encrypt(static_cast<std::uint32_t>(page), plain));
    }
}

inline Bytes blockOf(std::uint32_t page)
{
    return le32(kEncodingKey ^ page);
}

// EncryptionHeader (2.3.2) and EncryptionVerifier (2.3.3) after the version
// and the flags.
inline Bytes binaryInfo(std::uint16_t major, std::uint32_t flags, std::uint32_t algorithm, std::uint32_t keyBits,
                        const std::string& provider, const Bytes& saltBytes, const Bytes& encryptedVerifier,
                        const Bytes& encryptedHash)
{
    Bytes header = le32(flags) + le32(0) + le32(algorithm) + le32(0x8004) + le32(keyBits) + le32(0x18) + le32(0) +
                   le32(0) + utf16(provider) + Bytes(2, '\0');
    return le16(major) + le16(2) + le32(flags) + le32(static_cast<std::uint32_t>(header.size())) + header +
           le32(16) + saltBytes + encryptedVerifier + le32(20) + encryptedHash;
}

inline Bytes verifierBytes()
{
    return salt('v');
}

inline void encryptRc4CryptoApi(Bytes& file, const Bytes& password, std::uint32_t keyBits)
{
    const Bytes s = salt('r');
    const Bytes h0 = hash(GCRY_MD_SHA1, s + password);
    const auto keyOf = [&](const Bytes& block) {
        Bytes key = hash(GCRY_MD_SHA1, h0 + block).substr(0, keyBits / 8);
        return keyBits == 40 ? fit(key, 16) : key; // 2.3.5.2: a 40-bit key is used as 128 bits
    };
    const Bytes v = verifierBytes();
    const Bytes both = rc4(keyOf(le32(0)), v + hash(GCRY_MD_SHA1, v));
    const std::string provider = keyBits == 40 ? "Microsoft Base Cryptographic Provider v1.0"
                                               : "Microsoft Enhanced Cryptographic Provider v1.0";
    writeHeader(file, binaryInfo(4, 0x04, 0x6801, keyBits, provider, s, both.substr(0, 16), both.substr(16)));
    encryptPages(file, [&](std::uint32_t page, const Bytes& plain) { return rc4(keyOf(blockOf(page)), plain); });
}

// 2.3.4.7: the AES key from Hn and a block.
inline Bytes standardKey(const Bytes& hn, const Bytes& block, std::size_t keyBytes)
{
    const Bytes final = hash(GCRY_MD_SHA1, hn + block);
    Bytes inner(64, '\x36'), outer(64, '\x5C');
    for (std::size_t i = 0; i < final.size(); ++i) {
        inner[i] = static_cast<char>(inner[i] ^ final[i]);
        outer[i] = static_cast<char>(outer[i] ^ final[i]);
    }
    return (hash(GCRY_MD_SHA1, inner) + hash(GCRY_MD_SHA1, outer)).substr(0, keyBytes);
}

inline void encryptStandard(Bytes& file, const Bytes& password, bool nonStandard)
{
    const Bytes s = salt('s');
    const std::uint32_t spins = nonStandard ? 0 : 50000;
    const int aes = nonStandard ? GCRY_CIPHER_AES256 : GCRY_CIPHER_AES128;
    const std::size_t keyBytes = nonStandard ? 32 : 16;
    const Bytes hn = spun(GCRY_MD_SHA1, s, password, spins);
    const Bytes key0 = standardKey(hn, le32(0), keyBytes);
    const Bytes v = verifierBytes();
    const Bytes encryptedVerifier = cipher(aes, GCRY_CIPHER_MODE_ECB, key0, {}, v);
    const Bytes encryptedHash = cipher(aes, GCRY_CIPHER_MODE_ECB, key0, {}, fit(hash(GCRY_MD_SHA1, v), 32));
    const Bytes info = nonStandard
                           ? binaryInfo(4, 0x0C, 0x6610, 256, "Microsoft Enhanced RSA and AES Cryptographic Provider",
                                        s, encryptedVerifier, encryptedHash)
                           : binaryInfo(4, 0x24, 0x660E, 128, "Microsoft Enhanced RSA and AES Cryptographic Provider",
                                        s, encryptedVerifier, encryptedHash);
    writeHeader(file, info);
    encryptPages(file, [&](std::uint32_t page, const Bytes& plain) {
        return cipher(aes, GCRY_CIPHER_MODE_ECB, standardKey(hn, blockOf(page), keyBytes), {}, plain);
    });
}

inline std::string base64(const Bytes& b)
{
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(b.data()), b.size());
    std::string out(text);
    g_free(text);
    return out;
}

// Agile encryption's XML with the password key encryptor's values; the
// cipher and hash names can be changed to make a scheme we can't read.
struct AgileNames {
    std::string cipher = "AES";
    std::string hash = "SHA512";
    bool certificateOnly = false;
};

inline void encryptAgile(Bytes& file, const Bytes& password, std::uint32_t spinCount, const AgileNames& names = {})
{
    const Bytes keySalt = salt('k');
    const Bytes passwordSalt = salt('p');
    const Bytes secret = fit(salt('z') + salt('y'), 32);
    const Bytes hn = spun(GCRY_MD_SHA512, passwordSalt, password, spinCount);
    // 2.3.4.13: the three blocks of the password key encryptor.
    const auto keyOf = [&](const char* block) { return hash(GCRY_MD_SHA512, hn + Bytes(block, 8)).substr(0, 32); };
    const auto wrap = [&](const char* block, const Bytes& data) {
        return cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, keyOf(block), passwordSalt, data);
    };
    const Bytes input = salt('i');
    const Bytes encryptedInput = wrap("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79", input);
    const Bytes encryptedValue = wrap("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e", hash(GCRY_MD_SHA512, input));
    const Bytes encryptedKey = wrap("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6", secret);
    const std::string common = "saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"" +
                               names.cipher + "\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"" + names.hash +
                               "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
                      "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
                      "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
                      "<keyData " + common + " saltValue=\"" + base64(keySalt) + "\"/>"
                      "<keyEncryptors>";
    if (names.certificateOnly)
        xml += "<keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
               "<c:encryptedKey encryptedKeyValue=\"" + base64(encryptedKey) + "\" x509Certificate=\"AAAA\" "
               "certVerifier=\"AAAA\"/></keyEncryptor>";
    else
        xml += "<keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
               "<p:encryptedKey spinCount=\"" + std::to_string(spinCount) + "\" " + common + " saltValue=\"" +
               base64(passwordSalt) + "\" encryptedVerifierHashInput=\"" + base64(encryptedInput) +
               "\" encryptedVerifierHashValue=\"" + base64(encryptedValue) + "\" encryptedKeyValue=\"" +
               base64(encryptedKey) + "\"/></keyEncryptor>";
    xml += "</keyEncryptors></encryption>";
    writeHeader(file, le16(4) + le16(4) + le32(0x40) + xml);
    encryptPages(file, [&](std::uint32_t page, const Bytes& plain) {
        const Bytes iv = hash(GCRY_MD_SHA512, keySalt + blockOf(page)).substr(0, 16);
        return cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC, secret, iv, plain);
    });
}

// The plain file's bytes encrypted with the scheme and password (UTF-8).
inline Bytes encrypted(Bytes file, Scheme scheme, const std::string& password)
{
    const Bytes p = utf16(password);
    switch (scheme) {
    case Scheme::Rc4CryptoApi40:
        encryptRc4CryptoApi(file, p, 40);
        break;
    case Scheme::Rc4CryptoApi128:
        encryptRc4CryptoApi(file, p, 128);
        break;
    case Scheme::Standard:
        encryptStandard(file, p, false);
        break;
    case Scheme::NonStandard:
        encryptStandard(file, p, true);
        break;
    case Scheme::Agile:
        encryptAgile(file, p, 1000);
        break;
    }
    return file;
}

// A Jet 4 file with a database password (at most 20 characters).
inline Bytes withDatabasePassword(Bytes file, const std::string& password)
{
    if (file.size() < kPage || file[0x14] != 1)
        throw std::runtime_error("not a Jet 4 file");
    flipHeaderMask(file);
    double created = 0;
    std::memcpy(&created, file.data() + 0x72, sizeof created);
    const Bytes mask = le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(created)));
    const Bytes stored = fit(utf16(password), 40);
    for (std::size_t i = 0; i < stored.size(); ++i)
        file[0x42 + i] = static_cast<char>(stored[i] ^ mask[i % 4]);
    flipHeaderMask(file);
    return file;
}

// A Jet 3 or Jet 4 file with its pages coded as Jet codes them, without a
// password: the key at 0x3E (in the masked part), and each page after the
// header page RC4-coded with the key XOR its page number.
inline Bytes withPageCoding(Bytes file, std::uint32_t key)
{
    if (file.size() < 0x100 || static_cast<unsigned char>(file[0x14]) > 1)
        throw std::runtime_error("not a Jet 3 or Jet 4 file");
    const std::size_t page = file[0x14] == 0 ? 2048 : 4096;
    flipHeaderMask(file);
    file.replace(0x3E, 4, le32(key));
    flipHeaderMask(file);
    for (std::size_t n = 1; n * page < file.size(); ++n)
        file.replace(n * page, page, rc4(le32(key ^ static_cast<std::uint32_t>(n)), file.substr(n * page, page)));
    return file;
}

} // namespace kelvara::testing::crypt
