// Files that Access encrypted with a password: what the header page says
// about it, the check of a password against the file's own verifier, and the
// decryption of the pages, one at a time, before libmdb sees them.
//
// Facts of the formats, from Microsoft's published Office document
// cryptography structure (MS-OFFCRYPTO: RC4 CryptoAPI, ECMA-376 standard and
// agile encryption, their key derivation and verifiers), and from
// jackcess-encrypt for how Access applies them to a database: the structure
// (EncryptionInfo, after a 2-byte length) at 0x299 of the header page, the
// header page itself never encrypted, and the block number of page N the
// file's 4-byte encoding key (at 0x3E) XOR N, little-endian. The Jet 4
// database password (at 0x42, masked with the creation date at 0x72) is from
// Jackcess. The cryptography is libgcrypt's, the XML glib's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kelvara::schema::jet {

// Decrypts the pages of one encrypted file. Safe to use from several threads.
class PageCipher {
public:
    virtual ~PageCipher() = default;
    // Decrypts page number `page` (its `size` bytes, a whole page) in place.
    // Page 0, the header page, is never encrypted.
    virtual void decrypt(unsigned long page, unsigned char* bytes, std::size_t size) const = 0;
};

// What the header page of a file asks for before its pages can be read.
enum class FileProtection {
    None,             // plain, or Jet's own page coding, which libmdb undoes
    DatabasePassword, // Jet 4: a password in the header, pages not encrypted
    Encrypted,        // Access 2007 and later: the pages are encrypted
};

// The header page as read from the file (at least its first 4096 bytes, or
// the whole page of a Jet 3 file).
FileProtection protectionOf(std::string_view headerPage);

// The outcome of opening the pages with a password.
struct PageAccess {
    enum class Result {
        Open,        // cipher set when the pages are encrypted
        NeedsPassword,
        WrongPassword,
        UnknownScheme, // scheme names it
    };
    Result result = Result::Open;
    std::unique_ptr<const PageCipher> cipher;
    std::string scheme;
};

// Checks password (UTF-8; null: none was given) against the header page's
// verifier, or its Jet 4 database password, and returns what decrypts the
// pages. Nothing is decrypted with a password the verifier refuses.
PageAccess openPages(std::string_view headerPage, const std::string* password);

} // namespace kelvara::schema::jet
