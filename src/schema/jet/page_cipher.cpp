/*
 * Tells from a database's header page how it is protected, checks a password against it and builds
 * the cipher for its other pages. openPages asks protectionOf first; a Jet 4 password is compared
 * on the spot, while for later versions openEncrypted chooses by the EncryptionInfo version
 * between openAgile and openBinary. Both hash the password, test the result on a stored verifier
 * and hand out a PageCipher when it matches. That cipher then combines its key material with the
 * encoding key and the page number, page by page. An unsupported scheme or a wrong password comes
 * back in PageAccess.
 */
#include "schema/jet/page_cipher.h"

#include "schema/jet/header_mask.h"
#include "schema/jet/reader_codecs.h"

// Only for its algorithms' numbers: the calls go through the reader's codecs.
#include <gcrypt.h>
#include <glib.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace kelvara::schema::jet {
namespace {

using Bytes = std::vector<unsigned char>;

// Where the header page keeps what this file needs.
constexpr std::size_t kVersionAt = 0x14;
// The mask covers 0x18 up to at most 0x97, so the encoding key, password and creation date below
// must be read from unmaskedHeader's copy; the EncryptionInfo at 0x299 lies beyond it and reads
// the same either way.
constexpr std::size_t kMaskedAt = 0x18;     // the header's masked part starts here
constexpr std::size_t kEncodingKeyAt = 0x3E; // 4 bytes: 0 when the pages are plain
constexpr std::size_t kPasswordAt = 0x42;    // Jet 4: 20 UTF-16 characters
constexpr std::size_t kPasswordSize = 40;
constexpr std::size_t kCreatedAt = 0x72;     // Jet 4: the creation date, a double
constexpr std::size_t kCryptInfoAt = 0x299;  // 2-byte length, then EncryptionInfo
constexpr unsigned char kJet3 = 0;
constexpr unsigned char kJet4 = 1;
// Access limits a password to this many characters; what is longer counts
// only this far.
constexpr std::size_t kMostPasswordCharacters = 255;

// Wipes what held a password or a key.
void wipe(Bytes& bytes)
{
    if (!bytes.empty())
        ::explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// Owns secret bytes and wipes them when it is destroyed or assigned over. Copying is deleted so
// that no second buffer comes about unnoticed; code that copies through get(), as openPages does,
// has to wipe that copy itself.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(Bytes bytes) : bytes_(std::move(bytes)) {}
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    WipedBytes(WipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    WipedBytes& operator=(WipedBytes&& other) noexcept
    {
        // The old bytes go first: the move below releases their buffer, and they would be left
        // readable in freed memory.
        wipe(bytes_);
        bytes_ = std::move(other.bytes_);
        return *this;
    }
    ~WipedBytes() { wipe(bytes_); }
    const Bytes& get() const { return bytes_; }
    Bytes& get() { return bytes_; }

private:
    Bytes bytes_;
};

std::uint32_t le32At(std::string_view bytes, std::size_t at)
{
    // The throw is part of the parsing: openPages catches out_of_range and reports a description
    // that is cut short, so readBinaryInfo can read on without checking sizes first.
    if (at + 4 > bytes.size())
        throw std::out_of_range("past the end");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16At(std::string_view bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        throw std::out_of_range("past the end");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

Bytes le32Bytes(std::uint32_t value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

Bytes concat(std::span<const unsigned char> a, std::span<const unsigned char> b)
{
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The bytes cut or padded (with pad) to length.
Bytes fitted(Bytes bytes, std::size_t length, unsigned char pad = 0)
{
    bytes.resize(length, pad);
    return bytes;
}

// One hash of a hash algorithm.
class Hash {
public:
    explicit Hash(int algorithm) : algorithm_(algorithm) {}
    int algorithm() const { return algorithm_; }
    std::size_t size() const { return readerCodecs().digestSize(algorithm_); }

    Bytes operator()(std::span<const unsigned char> a, std::span<const unsigned char> b = {}) const
    {
        Bytes out(size());
        if (out.empty() || !readerCodecs().hash(algorithm_, a.data(), a.size(), b.data(), b.size(), out.data()))
            throw std::runtime_error("the hash can't be made");
        return out;
    }

    // H(salt + password), then `spins` times H(iterator + previous).
    Bytes spun(std::span<const unsigned char> salt, std::span<const unsigned char> password, std::uint32_t spins) const
    {
        Bytes hash = (*this)(salt, password);
        if (!readerCodecs().spin(algorithm_, hash.data(), spins))
            throw std::runtime_error("the hash can't be made");
        return hash;
    }

private:
    int algorithm_;
};

// A cipher handle, closed when it goes.
class Cipher {
public:
    Cipher(int algorithm, int mode)
    {
        hd_ = readerCodecs().openCipher(algorithm, mode);
        // A throw here leaves the object unconstructed, so the destructor doesn't run and
        // closeCipher is not called with the null handle.
        if (!hd_)
            throw std::runtime_error("the cipher can't be made");
    }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;
    ~Cipher() { readerCodecs().closeCipher(hd_); }

    void key(std::span<const unsigned char> key)
    {
        if (!readerCodecs().setKey(hd_, key.data(), key.size()))
            throw std::runtime_error("the key doesn't suit the cipher");
    }
    void iv(std::span<const unsigned char> iv) { readerCodecs().setIv(hd_, iv.data(), iv.size()); }
    // In place; a block cipher leaves a last part shorter than its block.
    void decrypt(unsigned char* bytes, std::size_t size, std::size_t block = 1)
    {
        // With a block of 16, 35 bytes are decrypted as 32 and the last 3 stay as they were; with
        // the default of 1, used for RC4, nothing is left over.
        const std::size_t whole = size - size % block;
        if (whole > 0)
            readerCodecs().decrypt(hd_, bytes, whole);
    }
    Bytes decrypted(Bytes bytes, std::size_t block = 1)
    {
        decrypt(bytes.data(), bytes.size(), block);
        return bytes;
    }

private:
    void* hd_ = nullptr;
};

constexpr std::size_t kAesBlock = 16;

// The password as the formats hash it: UTF-16LE, at most 255 characters.
WipedBytes passwordBytes(const std::string& password)
{
    glong units = 0;
    gunichar2* utf16 = g_utf8_to_utf16(password.data(), static_cast<glong>(password.size()), nullptr, &units, nullptr);
    Bytes out;
    if (utf16) {
        // The limit counts UTF-16 units, so an emoji takes two of the 255, and 300 units are cut
        // to 510 bytes. The wipe further down still covers all units, not just the kept ones.
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(units), kMostPasswordCharacters);
        for (std::size_t i = 0; i < kept; ++i) {
            out.push_back(static_cast<unsigned char>(utf16[i] & 0xFF));
            out.push_back(static_cast<unsigned char>(utf16[i] >> 8));
        }
        ::explicit_bzero(utf16, static_cast<std::size_t>(units) * sizeof(gunichar2));
        g_free(utf16);
    }
    return WipedBytes(std::move(out));
}

// The header page with its masked part unmasked (header_mask.h: 126 bytes
// in Jet 3, 128 in later versions).
std::string unmaskedHeader(std::string_view page)
{
    // Works on a copy and reads the version byte without a check, so page must be longer than
    // kVersionAt; protectionOf has made sure of that before either call.
    std::string header(page);
    const std::size_t length = static_cast<unsigned char>(page[kVersionAt]) == kJet3 ? 126 : kHeaderMask.size();
    if (header.size() < kMaskedAt + length)
        return header;
    for (std::size_t i = 0; i < length; ++i)
        header[kMaskedAt + i] = static_cast<char>(static_cast<unsigned char>(header[kMaskedAt + i]) ^ kHeaderMask[i]);
    return header;
}

unsigned char versionOf(std::string_view page)
{
    return page.size() > kVersionAt ? static_cast<unsigned char>(page[kVersionAt]) : kJet3;
}

// The Jet 4 database password, as stored: UTF-16LE without its trailing NULs
// (empty: none). Unmasked with the whole days of the creation date.
Bytes jet4Password(const std::string& header)
{
    // The date ends after the password (0x7A against 0x6A), so this one check covers both reads.
    if (header.size() < kCreatedAt + 8)
        return {};
    double created = 0;
    std::memcpy(&created, header.data() + kCreatedAt, sizeof created);
    const double days = std::isfinite(created) ? std::trunc(created) : 0;
    // Converting a double outside the int32 range is undefined in C++, so such dates, like NaN and
    // infinity above, give a mask of 0, which leaves the stored bytes as they are. A date of
    // 45000.75 gives 45000, or 0xAFC8, and the mask C8 AF 00 00.
    const auto whole = days >= -2147483648.0 && days <= 2147483647.0 ? static_cast<std::int32_t>(days) : 0;
    const Bytes mask = le32Bytes(static_cast<std::uint32_t>(whole));
    Bytes stored(kPasswordSize);
    for (std::size_t i = 0; i < kPasswordSize; ++i)
        stored[i] = static_cast<unsigned char>(header[kPasswordAt + i]) ^ mask[i % 4];
    // Whole UTF-16 units up to the first NUL one.
    std::size_t length = 0;
    // Both bytes must be 0 to end the text, as the second byte of a plain letter is 0 too: 61 00
    // 62 00 00 00 stops at length 4. Without a NUL unit all 40 bytes count.
    while (length + 1 < kPasswordSize && (stored[length] != 0 || stored[length + 1] != 0))
        length += 2;
    stored.resize(length);
    return stored;
}

std::uint32_t encodingKey(const std::string& header)
{
    return le32At(header, kEncodingKeyAt);
}

// The block number of a page: the encoding key XOR the page number.
Bytes blockOfPage(std::uint32_t key, unsigned long page)
{
    // Makes the key or IV differ from page to page: key 0x10 and page 3 give 0x13, so the bytes 13
    // 00 00 00. The page number is cut to 32 bits before the XOR.
    return le32Bytes(key ^ static_cast<std::uint32_t>(page));
}

// ---- The EncryptionInfo structure (binary forms) ---------------------------

constexpr std::uint32_t kFlagCryptoApi = 0x04;
constexpr std::uint32_t kFlagAes = 0x20;
constexpr std::uint32_t kFlagExternal = 0x10;
constexpr std::uint32_t kAlgorithmRc4 = 0x6801;
constexpr std::uint32_t kAlgorithmHashSha1 = 0x8004;

struct AesAlgorithm {
    std::uint32_t id;
    int cipher;
    std::uint32_t keyBits;
};
// Searched by id for the binary schemes and by key size for the agile one. AES-128 has to stay
// first, because openBinary takes entry 0 when the AES flag is set but no algorithm is named.
constexpr AesAlgorithm kAesAlgorithms[] = {
    {0x660E, GCRY_CIPHER_AES128, 128},
    {0x660F, GCRY_CIPHER_AES192, 192},
    {0x6610, GCRY_CIPHER_AES256, 256},
};

const AesAlgorithm* aesAlgorithm(std::uint32_t id)
{
    for (const AesAlgorithm& a : kAesAlgorithms)
        if (a.id == id)
            return &a;
    return nullptr;
}

// A reader over the structure that fails (out_of_range) past its end.
class InfoReader {
public:
    // Keeps a view, not a copy, so the header string must outlive the reader. openPages holds that
    // string through the whole opening.
    explicit InfoReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t u32()
    {
        const std::uint32_t v = le32At(bytes_, at_);
        at_ += 4;
        return v;
    }
    std::uint16_t u16()
    {
        const std::uint16_t v = le16At(bytes_, at_);
        at_ += 2;
        return v;
    }
    Bytes bytes(std::size_t n)
    {
        if (at_ + n > bytes_.size())
            throw std::out_of_range("past the end");
        Bytes out(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return out;
    }
    void skip(std::size_t n)
    {
        if (at_ + n > bytes_.size())
            throw std::out_of_range("past the end");
        at_ += n;
    }
    std::string_view rest() const { return bytes_.substr(at_); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// EncryptionHeader and EncryptionVerifier, the parts of them used here.
struct BinaryInfo {
    std::uint32_t flags = 0;
    std::uint32_t algorithm = 0;
    std::uint32_t hashAlgorithm = 0;
    std::uint32_t keyBits = 0;
    std::u16string provider;
    Bytes salt;
    Bytes encryptedVerifier;
    std::uint32_t verifierHashSize = 0;
    // Left empty by readBinaryInfo, because its stored length depends on the cipher: openBinary
    // reads 32 bytes for AES and 20 for RC4.
    Bytes encryptedVerifierHash;
};

// Expects the reader just behind the two version numbers and leaves it at the encrypted verifier
// hash, which openBinary reads next.
BinaryInfo readBinaryInfo(InfoReader& info)
{
    BinaryInfo b;
    info.u32(); // the flags again
    const std::uint32_t headerSize = info.u32();
    // The header gets a reader of its own, so that its fields and the provider's name can't run
    // into the salt. substr would quietly shorten too large a size; the skip after it throws
    // instead.
    InfoReader header(info.rest().substr(0, headerSize));
    info.skip(headerSize);
    b.flags = header.u32();
    header.u32(); // sizeExtra
    b.algorithm = header.u32();
    b.hashAlgorithm = header.u32();
    b.keyBits = header.u32();
    header.u32(); // providerType
    header.skip(8);
    const std::string_view name = header.rest();
    for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(name[i]) |
                                                 static_cast<unsigned char>(name[i + 1]) << 8);
        if (c == 0)
            break;
        b.provider += c;
    }
    const std::uint32_t saltSize = info.u32();
    // Thrown as out_of_range so that openPages turns it into an unknown scheme, as it does for
    // other unreadable descriptions.
    if (saltSize != 16)
        throw std::out_of_range("an odd salt");
    b.salt = info.bytes(saltSize);
    b.encryptedVerifier = info.bytes(16);
    b.verifierHashSize = info.u32();
    return b;
}

// ---- RC4 CryptoAPI ---------------------------------------------------------

class Rc4CryptoApiCipher final : public PageCipher {
public:
    // baseHash is H(salt + password) without spins. openBinary passes 5 to 16 key bytes, so keyOf
    // cuts the 20-byte SHA-1 to that length and has nothing to pad.
    Rc4CryptoApiCipher(WipedBytes baseHash, std::size_t keyBytes, std::uint32_t encodingKey)
        : baseHash_(std::move(baseHash)), keyBytes_(keyBytes), encodingKey_(encodingKey)
    {
    }

    // The key of a block: H(H0 + block), its first keyBytes; a 40-bit key
    // is used as 128 bits, zeros after it.
    WipedBytes keyOf(std::span<const unsigned char> block) const
    {
        Bytes key = fitted(Hash(GCRY_MD_SHA1)(baseHash_.get(), block), keyBytes_);
        // RC4 repeats its key to fill its state, so 5 bytes followed by 11 zeros decrypt
        // differently from the 5 bytes alone.
        if (keyBytes_ == 5)
            key.resize(16, 0);
        return WipedBytes(std::move(key));
    }

    bool verifies(const BinaryInfo& info) const
    {
        Cipher rc4(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM);
        rc4.key(keyOf(le32Bytes(0)).get());
        // Both parts form one RC4 stream under the key of block 0, so they are decrypted in one
        // run; starting anew for the hash would apply the wrong keystream bytes. The verifier ends
        // up in bytes 0 to 15 and its hash from 16 on.
        Bytes both = concat(info.encryptedVerifier, info.encryptedVerifierHash);
        rc4.decrypt(both.data(), both.size());
        const Bytes verifier(both.begin(), both.begin() + 16);
        const Bytes hash = Hash(GCRY_MD_SHA1)(verifier);
        // A stored size above 20 is held to SHA-1's length. A size of 0 fails, since comparing no
        // bytes would accept any password.
        const std::size_t compared = std::min<std::size_t>(info.verifierHashSize, hash.size());
        return compared > 0 && both.size() >= 16 + compared &&
               std::equal(hash.begin(), hash.begin() + static_cast<std::ptrdiff_t>(compared), both.begin() + 16);
    }

    // Sets up a new cipher for each call, because the key depends on the page and the stream
    // starts at the page's first byte. Pages can therefore be decrypted in any order, but bytes
    // must begin where the page begins.
    void decrypt(unsigned long page, unsigned char* bytes, std::size_t size) const override
    {
        // Page 0 is the header, which is read without this cipher, so it stays as it is stored.
        if (page == 0)
            return;
        Cipher rc4(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM);
        rc4.key(keyOf(blockOfPage(encodingKey_, page)).get());
        rc4.decrypt(bytes, size);
    }

private:
    WipedBytes baseHash_;
    std::size_t keyBytes_;
    std::uint32_t encodingKey_;
};

// ---- ECMA-376 standard encryption (and the "non-standard" provider's
// variant: the same with no spins of the hash) -------------------------------

class StandardCipher final : public PageCipher {
public:
    // spunHash is the salted password hash after its spins, made once by openBinary; the cheap
    // steps that depend on the block are left to keyOf.
    StandardCipher(WipedBytes spunHash, const AesAlgorithm& aes, std::uint32_t encodingKey)
        : spunHash_(std::move(spunHash)), aes_(aes), encodingKey_(encodingKey)
    {
    }

    // Hfinal = H(Hn + block); X1 = H(0x36-pad XOR Hfinal), X2 = H(0x5C-pad
    // XOR Hfinal); the key is the first bytes of X1 + X2.
    WipedBytes keyOf(std::span<const unsigned char> block) const
    {
        const Hash sha1(GCRY_MD_SHA1);
        WipedBytes final(sha1(spunHash_.get(), block));
        Bytes inner(64, 0x36), outer(64, 0x5C);
        // SHA-1 fills 20 of the 64 bytes; the other 44 keep the bare pad value and count in the
        // hashes too.
        for (std::size_t i = 0; i < final.get().size(); ++i) {
            inner[i] ^= final.get()[i];
            outer[i] ^= final.get()[i];
        }
        Bytes x = concat(sha1(inner), sha1(outer));
        wipe(inner);
        wipe(outer);
        // X1 and X2 make 40 bytes: AES-128 takes 16 of them, all from X1, while AES-256 takes 32
        // and so needs 12 from X2.
        x.resize(aes_.keyBits / 8);
        return WipedBytes(std::move(x));
    }

    // Same test as for RC4, but in ECB each block stands alone, so verifier and hash can be
    // decrypted separately. The hash takes two AES blocks, 32 bytes, of which at most SHA-1's 20
    // are compared.
    bool verifies(const BinaryInfo& info) const
    {
        Cipher aes(aes_.cipher, GCRY_CIPHER_MODE_ECB);
        aes.key(keyOf(le32Bytes(0)).get());
        const Bytes verifier = aes.decrypted(info.encryptedVerifier, kAesBlock);
        const Bytes hash = aes.decrypted(info.encryptedVerifierHash, kAesBlock);
        const Bytes expected = Hash(GCRY_MD_SHA1)(verifier);
        const std::size_t compared = std::min<std::size_t>(info.verifierHashSize, expected.size());
        return compared > 0 && hash.size() >= compared &&
               std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(compared), hash.begin());
    }

    // ECB needs no IV, and the key itself changes with the page. Bytes after the last whole
    // 16-byte block stay unchanged.
    void decrypt(unsigned long page, unsigned char* bytes, std::size_t size) const override
    {
        if (page == 0)
            return;
        Cipher aes(aes_.cipher, GCRY_CIPHER_MODE_ECB);
        aes.key(keyOf(blockOfPage(encodingKey_, page)).get());
        aes.decrypt(bytes, size, kAesBlock);
    }

private:
    WipedBytes spunHash_;
    AesAlgorithm aes_;
    std::uint32_t encodingKey_;
};

// ---- ECMA-376 agile encryption ---------------------------------------------

struct HashName {
    const char* name;
    int algorithm;
};
constexpr HashName kHashNames[] = {
    {"SHA1", GCRY_MD_SHA1}, {"SHA-1", GCRY_MD_SHA1},   {"SHA256", GCRY_MD_SHA256},
    {"SHA384", GCRY_MD_SHA384}, {"SHA512", GCRY_MD_SHA512}, {"MD5", GCRY_MD_MD5},
};

// The <keyData> or the password's <encryptedKey> of the XML.
struct AgileKey {
    // Tells a missing element from one with missing attributes, and lets the first matching
    // element win.
    bool seen = false;
    std::uint32_t spinCount = 0;
    std::uint32_t keyBits = 0;
    std::uint32_t blockSize = 0;
    std::string cipherAlgorithm;
    std::string cipherChaining;
    std::string hashAlgorithm;
    Bytes salt;
    Bytes encryptedVerifierHashInput;
    Bytes encryptedVerifierHashValue;
    Bytes encryptedKeyValue;
};

struct AgileInfo {
    AgileKey keyData;
    AgileKey password;
    bool otherEncryptor = false; // a certificate's, which a password can't open
};

Bytes base64(const char* text)
{
    gsize length = 0;
    guchar* decoded = g_base64_decode(text, &length);
    Bytes out(decoded, decoded + length);
    g_free(decoded);
    return out;
}

std::string_view localName(std::string_view element)
{
    // p:encryptedKey gives encryptedKey, so the prefix chosen in the XML doesn't matter.
    const std::size_t colon = element.rfind(':');
    return colon == std::string_view::npos ? element : element.substr(colon + 1);
}

// names and values run in parallel up to a null entry in names. Unknown attributes are passed over
// and missing ones keep their defaults, such as 0 key bits, which unusableAgileKey then rejects.
void takeAttributes(AgileKey& key, const gchar** names, const gchar** values)
{
    key.seen = true;
    for (std::size_t i = 0; names[i]; ++i) {
        const std::string_view name = names[i];
        const char* value = values[i];
        const auto number = [&] { return static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10)); };
        if (name == "spinCount")
            key.spinCount = number();
        else if (name == "keyBits")
            key.keyBits = number();
        else if (name == "blockSize")
            key.blockSize = number();
        else if (name == "cipherAlgorithm")
            key.cipherAlgorithm = value;
        else if (name == "cipherChaining")
            key.cipherChaining = value;
        else if (name == "hashAlgorithm")
            key.hashAlgorithm = value;
        else if (name == "saltValue")
            key.salt = base64(value);
        else if (name == "encryptedVerifierHashInput")
            key.encryptedVerifierHashInput = base64(value);
        else if (name == "encryptedVerifierHashValue")
            key.encryptedVerifierHashValue = base64(value);
        else if (name == "encryptedKeyValue")
            key.encryptedKeyValue = base64(value);
    }
}

// GMarkup calls this for each opening tag, with data pointing to the AgileInfo that parseAgileInfo
// passed in. Nesting is not checked: an element counts by its local name wherever it stands.
void agileElementStarts(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values,
                        gpointer data, GError**)
{
    auto* info = static_cast<AgileInfo*>(data);
    const std::string_view name = localName(element);
    if (name == "keyData" && !info->keyData.seen) {
        takeAttributes(info->keyData, names, values);
    } else if (name == "encryptedKey") {
        // The password's key encryptor; a certificate's has other attributes.
        bool hasSpins = false;
        for (std::size_t i = 0; names[i]; ++i)
            hasSpins = hasSpins || std::string_view(names[i]) == "spinCount";
        if (hasSpins && !info->password.seen)
            takeAttributes(info->password, names, values);
        else if (!hasSpins)
            info->otherEncryptor = true;
    }
}

// Parses the XML; false when it is no XML.
bool parseAgileInfo(std::string_view xml, AgileInfo& info)
{
    GMarkupParser parser{};
    parser.start_element = agileElementStarts;
    GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags(0), &info, nullptr);
    GError* error = nullptr;
    // end_parse runs when the text itself has parsed, and finds elements left open. On false, info
    // may already hold part of the data, so openAgile looks at the result first.
    const bool parsed = g_markup_parse_context_parse(context, xml.data(), static_cast<gssize>(xml.size()), &error) &&
                        g_markup_parse_context_end_parse(context, &error);
    if (error)
        g_error_free(error);
    g_markup_parse_context_free(context);
    return parsed;
}

std::optional<int> hashNamed(const std::string& name)
{
    for (const HashName& h : kHashNames)
        if (name == h.name)
            return h.algorithm;
    return std::nullopt;
}

std::optional<int> aesOfBits(std::uint32_t bits)
{
    for (const AesAlgorithm& a : kAesAlgorithms)
        if (a.keyBits == bits)
            return a.cipher;
    return std::nullopt;
}

// What an agile key needs to be usable here, or the words naming what it has
// instead.
std::optional<std::string> unusableAgileKey(const AgileKey& key)
{
    // openAgile and AgileCipher rely on these tests when they dereference aesOfBits and hashNamed
    // without a check; with one taken out here, an unlisted key size or hash would make that
    // undefined behaviour.
    if (key.cipherAlgorithm != "AES" || !aesOfBits(key.keyBits))
        return "agile encryption with the cipher " + key.cipherAlgorithm + " (" + std::to_string(key.keyBits) +
               " bits)";
    if (key.cipherChaining != "ChainingModeCBC")
        return "agile encryption with the chaining " + key.cipherChaining;
    if (!hashNamed(key.hashAlgorithm))
        return "agile encryption with the hash " + key.hashAlgorithm;
    if (key.blockSize != kAesBlock || key.salt.empty())
        return "agile encryption with a block of " + std::to_string(key.blockSize) + " bytes";
    return std::nullopt;
}

class AgileCipher final : public PageCipher {
public:
    // Needs keyData to have passed unusableAgileKey, as both optionals are dereferenced. The salt
    // and numbers are copied, so keyData may go afterwards; key must already be cut to the
    // cipher's length.
    AgileCipher(WipedBytes key, const AgileKey& keyData, std::uint32_t encodingKey)
        : key_(std::move(key)), cipher_(*aesOfBits(keyData.keyBits)), hash_(*hashNamed(keyData.hashAlgorithm)),
          salt_(keyData.salt), encodingKey_(encodingKey)
    {
    }

    void decrypt(unsigned long page, unsigned char* bytes, std::size_t size) const override
    {
        if (page == 0)
            return;
        // The page's IV: H(keyData salt + block), its first 16 bytes.
        const Bytes iv = fitted(Hash(hash_)(salt_, blockOfPage(encodingKey_, page)), kAesBlock, 0x36);
        // Unlike in the binary ciphers, the pages share one key and the IV alone differs. CBC
        // starts afresh with each page, so no page depends on another.
        Cipher aes(cipher_, GCRY_CIPHER_MODE_CBC);
        aes.key(key_.get());
        aes.iv(iv);
        aes.decrypt(bytes, size, kAesBlock);
    }

private:
    WipedBytes key_;
    int cipher_;
    int hash_;
    Bytes salt_;
    std::uint32_t encodingKey_;
};

// The three blocks of the password's key encryptor (MS-OFFCRYPTO 2.3.4.13).
constexpr unsigned char kVerifierInputBlock[] = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr unsigned char kVerifierValueBlock[] = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr unsigned char kKeyValueBlock[] = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};

PageAccess openAgile(std::string_view xml, const WipedBytes& password, std::uint32_t encodingKey)
{
    AgileInfo info;
    PageAccess access;
    if (!parseAgileInfo(xml, info) || !info.keyData.seen) {
        access.result = PageAccess::Result::UnknownScheme;
        access.scheme = "agile encryption whose description can't be read";
        return access;
    }
    if (!info.password.seen) {
        access.result = PageAccess::Result::UnknownScheme;
        access.scheme = "agile encryption with a certificate instead of a password";
        return access;
    }
    // Both are checked since they may name different algorithms: password's open the stored key,
    // keyData's decrypt the pages.
    for (const AgileKey* key : {&info.keyData, &info.password}) {
        if (auto unusable = unusableAgileKey(*key)) {
            access.result = PageAccess::Result::UnknownScheme;
            access.scheme = std::move(*unusable);
            return access;
        }
    }
    const AgileKey& p = info.password;
    const Hash hash(*hashNamed(p.hashAlgorithm));
    // The slow part, done once; the three keys below each add a single hash to it.
    const WipedBytes spun(hash.spun(p.salt, password.get(), p.spinCount));
    // Each purpose has its own block constant, so the verifier's input, its hash and the pages'
    // key are encrypted under three different keys from one password. A hash shorter than the key
    // is padded: SHA-1 with a 256-bit key gives 20 bytes of hash and 12 of 0x36.
    const auto keyFor = [&](std::span<const unsigned char> block) {
        return WipedBytes(fitted(hash(spun.get(), block), p.keyBits / 8, 0x36));
    };
    const auto decryptWith = [&](std::span<const unsigned char> block, const Bytes& encrypted) {
        Cipher aes(*aesOfBits(p.keyBits), GCRY_CIPHER_MODE_CBC);
        aes.key(keyFor(block).get());
        aes.iv(fitted(p.salt, kAesBlock, 0x36));
        return aes.decrypted(encrypted, kAesBlock);
    };
    const Bytes input = decryptWith(kVerifierInputBlock, p.encryptedVerifierHashInput);
    const Bytes value = decryptWith(kVerifierValueBlock, p.encryptedVerifierHashValue);
    // The input is cut to the salt's length first, because what is decrypted comes in whole blocks
    // and padding must not be hashed.
    const Bytes expected = hash(fitted(input, p.salt.size()));
    // The stored hash may be longer than the digest, as 20 bytes of SHA-1 take 32 in AES blocks;
    // the surplus is ignored, and too short a value counts as a wrong password.
    if (expected.empty() || value.size() < expected.size() ||
        !std::equal(expected.begin(), expected.end(), value.begin())) {
        access.result = PageAccess::Result::WrongPassword;
        return access;
    }
    // The pages' key is stored encrypted and doesn't come from the password directly. It is
    // decrypted after the verifier has matched, as a wrong password would turn it into noise.
    WipedBytes key(decryptWith(kKeyValueBlock, p.encryptedKeyValue));
    if (key.get().size() < info.keyData.keyBits / 8) {
        access.result = PageAccess::Result::UnknownScheme;
        access.scheme = "agile encryption with a key too short for its cipher";
        return access;
    }
    // Drops the block padding: a 192-bit key has 24 bytes but takes 32 in AES blocks.
    key.get().resize(info.keyData.keyBits / 8);
    access.cipher = std::make_unique<AgileCipher>(std::move(key), info.keyData, encodingKey);
    return access;
}

PageAccess unknownScheme(std::string name)
{
    PageAccess access;
    access.result = PageAccess::Result::UnknownScheme;
    access.scheme = std::move(name);
    return access;
}

// Access through the cipher of a binary EncryptionInfo when the password's
// key decrypts its verifier (withHash holding the verifier's hash), else the
// wrong password.
template <class BinaryCipher>
PageAccess accessVerifiedBy(std::unique_ptr<BinaryCipher> cipher, const BinaryInfo& withHash)
{
    // result keeps its default on a match. On a mismatch the cipher is destroyed on return, which
    // wipes the hash it holds.
    PageAccess access;
    if (!cipher->verifies(withHash))
        access.result = PageAccess::Result::WrongPassword;
    else
        access.cipher = std::move(cipher);
    return access;
}

std::string hexText(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string versionText(std::uint16_t major, std::uint16_t minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// The schemes of the binary EncryptionInfo (versions 2.2 to 4.2): RC4
// CryptoAPI, standard encryption, and the provider that marks AES as
// CryptoAPI RC4 and hashes without spins.
PageAccess openBinary(InfoReader& reader, const WipedBytes& password, std::uint32_t encodingKey)
{
    const BinaryInfo info = readBinaryInfo(reader);
    if (!(info.flags & kFlagCryptoApi) || (info.flags & kFlagExternal))
        return unknownScheme("an external encryption provider");
    // 0 means that no hash is named and is taken as SHA-1, the one hash used below.
    if (info.hashAlgorithm != 0 && info.hashAlgorithm != kAlgorithmHashSha1)
        return unknownScheme("encryption with the hash algorithm " + hexText(info.hashAlgorithm));
    const Hash sha1(GCRY_MD_SHA1);
    const AesAlgorithm* aes = aesAlgorithm(info.algorithm);
    // No algorithm but the AES flag means AES-128, the table's first entry. Without that flag, 0
    // passes on to RC4 below.
    if (info.algorithm == 0 && (info.flags & kFlagAes))
        aes = &kAesAlgorithms[0];
    if (aes) {
        // Standard encryption spins its hash 50,000 times; the other
        // provider, which flags its AES as RC4, not at all.
        const std::uint32_t spins = info.flags & kFlagAes ? 50000 : 0;
        BinaryInfo withHash = info;
        withHash.encryptedVerifierHash = reader.bytes(32);
        return accessVerifiedBy(
            std::make_unique<StandardCipher>(WipedBytes(sha1.spun(info.salt, password.get(), spins)), *aes, encodingKey),
            withHash);
    }
    if (info.algorithm != kAlgorithmRc4 && info.algorithm != 0)
        return unknownScheme("encryption with the algorithm " + hexText(info.algorithm));
    std::uint32_t keyBits = info.keyBits;
    if (keyBits == 0) {
        // The provider's default: 40 bits for a "base" provider, else 128.
        std::u16string lower;
        for (char16_t c : info.provider)
            lower += c < 0x80 ? static_cast<char16_t>(std::tolower(static_cast<int>(c))) : c;
        // The spaces make it match a whole word inside the name, not part of one. A missing name
        // counts as 40 bits.
        keyBits = lower.empty() || lower.find(u" base ") != std::u16string::npos ? 40 : 128;
    }
    // Guards the division by 8 below: 40 to 128 bits give 5 to 16 whole bytes, so 56 passes as 7
    // and 60 is refused.
    if (keyBits < 40 || keyBits > 128 || keyBits % 8 != 0)
        return unknownScheme("RC4 CryptoAPI encryption with a key of " + std::to_string(keyBits) + " bits");
    BinaryInfo withHash = info;
    withHash.encryptedVerifierHash = reader.bytes(20);
    return accessVerifiedBy(
        std::make_unique<Rc4CryptoApiCipher>(WipedBytes(sha1(info.salt, password.get())), keyBits / 8, encodingKey),
        withHash);
}

// Judges the version before the password is looked at, so a version that can't be opened is
// reported without asking for one.
PageAccess openEncrypted(const std::string& header, const std::string* password)
{
    const std::uint32_t key = encodingKey(header);
    const std::uint16_t infoLength = le16At(header, kCryptInfoAt);
    // The length comes from the file, so it is checked first: after 0x299 + 2 = 667 bytes, a
    // 4096-byte page has room for 3429.
    if (kCryptInfoAt + 2 + infoLength > header.size())
        return unknownScheme("encryption whose description doesn't fit the header page");
    InfoReader reader(std::string_view(header).substr(kCryptInfoAt + 2, infoLength));
    const std::uint16_t major = reader.u16();
    const std::uint16_t minor = reader.u16();
    const bool agile = major == 4 && minor == 4;
    const bool binary = (major == 2 || major == 3 || major == 4) && minor == 2;
    if (major == 1 && minor == 1)
        return unknownScheme("Office binary RC4 encryption (version 1.1)");
    if ((major == 3 || major == 4) && minor == 3)
        return unknownScheme("extensible encryption (version " + versionText(major, minor) + ")");
    if (!agile && !binary)
        return unknownScheme("Office encryption of version " + versionText(major, minor));
    PageAccess access;
    if (!password) {
        access.result = PageAccess::Result::NeedsPassword;
        return access;
    }
    const WipedBytes bytes = passwordBytes(*password);
    if (agile) {
        reader.u32(); // reserved, 0x40
        return openAgile(reader.rest(), bytes, key);
    }
    return openBinary(reader, bytes, key);
}

} // namespace

FileProtection protectionOf(std::string_view headerPage)
{
    // Fewer than 668 bytes or another first byte is taken as unprotected. Past this point the
    // fixed offsets, up to the EncryptionInfo's length, are within the page.
    if (headerPage.size() <= kCryptInfoAt + 2 || headerPage[0] != 0)
        return FileProtection::None;
    const unsigned char version = versionOf(headerPage);
    if (version == kJet3)
        return FileProtection::None;
    const std::string header = unmaskedHeader(headerPage);
    // Jet 4 goes by the password field, later versions by the encoding key.
    if (version == kJet4)
        return jet4Password(header).empty() ? FileProtection::None : FileProtection::DatabasePassword;
    return encodingKey(header) != 0 ? FileProtection::Encrypted : FileProtection::None;
}

PageAccess openPages(std::string_view headerPage, const std::string* password)
{
    PageAccess access;
    // None leaves access at its defaults, with no cipher, and a given password is then ignored.
    const FileProtection protection = protectionOf(headerPage);
    if (protection == FileProtection::None)
        return access;
    const std::string header = unmaskedHeader(headerPage);
    if (protection == FileProtection::DatabasePassword) {
        if (!password) {
            access.result = PageAccess::Result::NeedsPassword;
            return access;
        }
        Bytes stored = jet4Password(header);
        const WipedBytes given = passwordBytes(*password);
        // The field holds 20 characters, so a longer password counts by its first 40 bytes: 25
        // characters make 50 bytes and lose 10. A match sets no cipher and leaves the result at
        // its default.
        Bytes asked = given.get();
        asked.resize(std::min(asked.size(), kPasswordSize));
        if (asked != stored)
            access.result = PageAccess::Result::WrongPassword;
        // These two are plain Bytes, which don't wipe themselves.
        wipe(stored);
        wipe(asked);
        return access;
    }
    try {
        // Called for its exception: a missing library is reported before a password is asked for,
        // not after.
        readerCodecs();
        return openEncrypted(header, password);
    } catch (const std::out_of_range&) {
        // Covers reads past the end anywhere in the description. The std::runtime_error that Hash
        // and Cipher throw is not turned into a result and goes on to the caller.
        return unknownScheme("encryption whose description is cut short");
    } catch (const MissingLibrary& missing) {
        return unknownScheme(std::string("encryption, and the library that decrypts it is missing: ") + missing.what());
    }
}

} // namespace kelvara::schema::jet
