// kelvara-reader-codecs.so: the reader's calls into libgcrypt and zlib
// (reader_codecs.h), in a module linked against both.
#include "schema/jet/reader_codecs.h"

#include <gcrypt.h>
#include <zlib.h>

#include <cstring>

namespace kelvara::schema::jet {
namespace {

std::size_t digestSize(int algorithm)
{
    return gcry_md_get_algo_dlen(algorithm);
}

// Writes a and b to one hash context one after the other, so they are never joined in memory. A
// bSize of 0 skips b, which may then be null.
bool hash(int algorithm, const unsigned char* a, std::size_t aSize, const unsigned char* b, std::size_t bSize,
          unsigned char* digest)
{
    gcry_md_hd_t hd = nullptr;
    if (gcry_md_open(&hd, algorithm, 0) != 0)
        return false;
    gcry_md_write(hd, a, aSize);
    if (bSize > 0)
        gcry_md_write(hd, b, bSize);
    // gcry_md_read returns a pointer into the handle's own buffer, so the digest is copied out
    // before the handle is closed.
    std::memcpy(digest, gcry_md_read(hd, algorithm), gcry_md_get_algo_dlen(algorithm));
    gcry_md_close(hd);
    return true;
}

// With spins 2, the digest d becomes H(00 00 00 00 + d), and that result r becomes H(01 00 00 00 +
// r). With spins 0 it stays as it was. The buffer must hold a full digest on entry, since it is
// both input and output.
bool spin(int algorithm, unsigned char* digest, std::uint32_t spins)
{
    gcry_md_hd_t hd = nullptr;
    if (gcry_md_open(&hd, algorithm, 0) != 0)
        return false;
    const std::size_t size = gcry_md_get_algo_dlen(algorithm);
    for (std::uint32_t i = 0; i < spins; ++i) {
        const unsigned char iterator[4] = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8),
                                           static_cast<unsigned char>(i >> 16), static_cast<unsigned char>(i >> 24)};
        // Reading a digest finalizes the context, so it must be reset before the next round can
        // write. This lets one handle serve every round.
        gcry_md_reset(hd);
        gcry_md_write(hd, iterator, sizeof iterator);
        gcry_md_write(hd, digest, size);
        std::memcpy(digest, gcry_md_read(hd, algorithm), size);
    }
    gcry_md_close(hd);
    return true;
}

// The caller owns the handle and gives it back through closeCipher.
void* openCipher(int algorithm, int mode)
{
    gcry_cipher_hd_t hd = nullptr;
    return gcry_cipher_open(&hd, algorithm, mode, 0) == 0 ? hd : nullptr;
}

bool setKey(void* cipher, const unsigned char* key, std::size_t size)
{
    return gcry_cipher_setkey(static_cast<gcry_cipher_hd_t>(cipher), key, size) == 0;
}

void setIv(void* cipher, const unsigned char* iv, std::size_t size)
{
    gcry_cipher_setiv(static_cast<gcry_cipher_hd_t>(cipher), iv, size);
}

void decrypt(void* cipher, unsigned char* bytes, std::size_t size)
{
    // A null input of length 0 is libgcrypt's way to ask for decryption in place.
    gcry_cipher_decrypt(static_cast<gcry_cipher_hd_t>(cipher), bytes, size, nullptr, 0);
}

void closeCipher(void* cipher)
{
    gcry_cipher_close(static_cast<gcry_cipher_hd_t>(cipher));
}

// To the stream's end (where its checksum is checked); one byte past `want`
// goes to a byte of its own, to tell a stream that holds more.
InflateResult inflateExactly(const unsigned char* compressed, std::size_t size, unsigned char* out, std::size_t want,
                             std::size_t* made)
{
    *made = 0;
    // Zeroed so that zlib finds null allocator pointers and uses its own allocation.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return InflateResult::CantStart;
    unsigned char beyond = 0;
    stream.next_in = const_cast<Bytef*>(compressed);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(want);
    int status = Z_OK;
    bool tooLong = false;
    while (status == Z_OK) {
        // A full out doesn't prove the stream is over: its end and checksum may still be unread.
        // With want 5, a 5-byte stream ends without touching beyond, while a 6-byte one fills it
        // and is too long. A want of 0 goes to beyond at once.
        if (stream.avail_out == 0) {
            if (stream.next_out == &beyond + 1) {
                tooLong = true;
                break;
            }
            stream.next_out = &beyond;
            stream.avail_out = 1;
        }
        status = inflate(&stream, Z_NO_FLUSH);
    }
    // One inflate call can fill beyond and also end the stream, which leaves the loop before the
    // test at its top.
    tooLong = tooLong || stream.next_out == &beyond + 1;
    *made = stream.next_out == &beyond ? want : want - stream.avail_out;
    inflateEnd(&stream);
    if (tooLong)
        return InflateResult::TooLong;
    // Z_BUF_ERROR means inflate could make no progress, here because the input ran out; that is a
    // short stream, not an invalid one.
    if (status != Z_STREAM_END && status != Z_BUF_ERROR)
        return InflateResult::Damaged;
    // Also covers a stream cut off after its last byte of data but before its end: made equals
    // want, yet the checksum was never reached.
    if (status != Z_STREAM_END || *made < want)
        return InflateResult::Short;
    return InflateResult::Whole;
}

constexpr ReaderCodecs kCodecs{
    kReaderCodecsVersion, &digestSize, &hash, &spin, &openCipher, &setKey, &setIv, &decrypt, &closeCipher, &inflateExactly,
};

// libgcrypt set up as the module is loaded: the reader loads it only for
// the files that need it.
__attribute__((constructor)) void initializeGcrypt()
{
    // The order matters: gcry_check_version must come first because it initializes the library,
    // and secure memory has to be turned off before initialization is declared finished.
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

} // namespace
} // namespace kelvara::schema::jet

// C linkage keeps the name unmangled, so that dlsym finds it under kReaderCodecsEntry; the two
// must stay the same. The visibility attribute exports it even when the build hides symbols by
// default.
extern "C" __attribute__((visibility("default"))) const kelvara::schema::jet::ReaderCodecs*
kelvara_reader_codecs(std::uint32_t version)
{
    using namespace kelvara::schema::jet;
    return version == kReaderCodecsVersion ? &kCodecs : nullptr;
}

// The entry has the type the reader looks it up as.
[[maybe_unused]] static constexpr kelvara::schema::jet::ReaderCodecsEntry* kEntry = &kelvara_reader_codecs;
