// The reader's codecs: libgcrypt's hashes and ciphers for the files Access
// encrypted, zlib's inflate for attached files. They live in a module of
// their own, kelvara-reader-codecs.so, linked against both libraries and
// installed beside the reader; the reader loads it from there (never from a
// search path) the first time a file is encrypted or an attachment is
// inflated, so a plain file loads neither library. The module hands out one
// table of functions, checked against the version the reader was built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelvara::schema::jet {

constexpr const char* kReaderCodecsModuleName = "kelvara-reader-codecs.so";
constexpr const char* kReaderCodecsEntry = "kelvara_reader_codecs";
// Raised with every change of ReaderCodecs.
constexpr std::uint32_t kReaderCodecsVersion = 1;

// How an inflate came out.
enum class InflateResult : int {
    Whole,     // exactly the bytes wanted, to the stream's end
    CantStart, // zlib could not set up the stream
    TooLong,   // the stream holds more than the bytes wanted
    Damaged,   // the stream is not valid
    Short,     // the stream ended (or stopped) with fewer bytes than wanted
};

// The module's functions. Hashes and ciphers name their algorithm and mode
// by libgcrypt's numbers (GCRY_MD_*, GCRY_CIPHER_*).
struct ReaderCodecs {
    std::uint32_t version;
    // The length of a digest of the hash algorithm; 0 for one it lacks.
    std::size_t (*digestSize)(int algorithm);
    // digest (digestSize bytes) = H(a + b); false when the hash can't be made.
    bool (*hash)(int algorithm, const unsigned char* a, std::size_t aSize, const unsigned char* b, std::size_t bSize,
                 unsigned char* digest);
    // digest replaced `spins` times by H(i + digest), i counting from 0 as
    // 4 bytes little-endian; false when the hash can't be made.
    bool (*spin)(int algorithm, unsigned char* digest, std::uint32_t spins);
    // A cipher handle; null when it can't be made.
    void* (*openCipher)(int algorithm, int mode);
    bool (*setKey)(void* cipher, const unsigned char* key, std::size_t size);
    void (*setIv)(void* cipher, const unsigned char* iv, std::size_t size);
    // In place, whole blocks.
    void (*decrypt)(void* cipher, unsigned char* bytes, std::size_t size);
    void (*closeCipher)(void* cipher);
    // Inflates the zlib stream `compressed` into out, which holds `want`
    // bytes; made: how many the stream gave.
    InflateResult (*inflate)(const unsigned char* compressed, std::size_t size, unsigned char* out, std::size_t want,
                             std::size_t* made);
};

// The module's one exported function: its table when it was built for
// `version`, else null.
using ReaderCodecsEntry = const ReaderCodecs*(std::uint32_t version);

// The module could not be loaded; what() names it and says why.
class MissingLibrary : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the module is looked for: beside the reader program `reader`. Until
// this is called, beside the running program.
void findReaderCodecsBeside(const std::string& reader);

// The module's table, loaded on the first call; throws MissingLibrary, on
// every call, when it can't be loaded.
const ReaderCodecs& readerCodecs();

} // namespace kelvara::schema::jet
