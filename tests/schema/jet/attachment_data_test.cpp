// An attachment's FileData as Access stores it (a kind, a length, then a
// header with the file's extension and the file, most often compressed)
// decoded to the file as it was attached, on bytes made here; damaged
// bytes are told, not passed on.
#include "schema/jet/complex_columns.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

using kelvara::schema::jet::attachedFileBytes;

// Least significant byte first, whatever the machine's own byte order: 500 gives F4 01 00 00.
std::string le32(std::uint32_t v)
{
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// The content Access compresses: its header (length, a 1, the extension's
// length in characters with its NUL, the extension in UTF-16) and the file.
std::string content(const std::string& extension, const std::string& file)
{
    std::string ext;
    // The added NUL goes through the loop too, so "txt" becomes 8 bytes. The zero high byte makes
    // valid UTF-16 for ASCII extensions only.
    for (char c : extension + '\0')
        ext += std::string{c, '\0'};
    // The 12 is the three 32-bit fields ahead of the extension, and the header's length counts
    // them: 20 for "txt", 14 for no extension, where the NUL alone remains.
    const auto header = static_cast<std::uint32_t>(12 + ext.size());
    return le32(header) + le32(1) + le32(static_cast<std::uint32_t>(extension.size() + 1)) + ext + file;
}

// Kind 0: the content follows as it is, and the length is its own size.
std::string stored(const std::string& inner)
{
    return le32(0) + le32(static_cast<std::uint32_t>(inner.size())) + inner;
}

// Kind 1: the length is that of the content before compression, not of the zlib stream that
// follows it.
std::string compressed(const std::string& inner)
{
    uLongf size = compressBound(static_cast<uLong>(inner.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(inner.data()),
              static_cast<uLong>(inner.size()), 3);
    // compress2 has put the stream's real size in `size`. Without the cut, zeros left from the
    // upper bound would trail the stream, and the last byte would no longer belong to its
    // checksum.
    out.resize(size);
    return le32(1) + le32(static_cast<std::uint32_t>(inner.size())) + out;
}

std::string everyByte()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes + bytes;
}

TEST(AttachmentData, TheFileComesOutAsItWasAttached)
{
    struct Case {
        const char* what;
        std::string storedBytes;
        std::string file;
    };
    const std::string text = "this is some test data for attachment.";
    const Case cases[] = {
        {"a text file, compressed", compressed(content("txt", text)), text},
        {"a JPEG, stored as it is", stored(content("jpg", everyByte())), everyByte()},
        {"binary bytes, compressed", compressed(content("bin", everyByte())), everyByte()},
        {"an empty file", compressed(content("txt", "")), ""},
        {"no extension", stored(content("", text)), text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damage;
        const auto file = attachedFileBytes(c.storedBytes, damage);
        // Has to stop the test here, as the next line dereferences the optional.
        ASSERT_TRUE(file.has_value()) << damage;
        EXPECT_EQ(*file, c.file);
    }
}

TEST(AttachmentData, DamagedBytesAreToldAndGiveNoFile)
{
    const std::string good = compressed(content("txt", "some text to attach, some text to attach"));
    std::string wrongStream = good;
    // Kind and length take bytes 0 to 7 and the zlib header 8 and 9, so byte 10 is the first of
    // the deflate data.
    wrongStream[10] = static_cast<char>(wrongStream[10] ^ 0x55);
    std::string wrongChecksum = good;
    // A zlib stream ends with its Adler-32 checksum, so the data still inflates whole and only the
    // final check fails.
    wrongChecksum.back() = static_cast<char>(wrongChecksum.back() ^ 1);
    std::string claimsLess = good;
    // Byte 4 is the low byte of the length: the content is 20 + 40 = 60 bytes, and the claim
    // becomes 59.
    claimsLess[4] = static_cast<char>(claimsLess[4] - 1);
    struct Case {
        const char* what;
        std::string storedBytes;
        const char* told;
    };
    // Each claim is checked against what is there: 100 bytes claimed with 21 present, a header of
    // 500 in a content of 12, and nearly 4 GB from 5 bytes, far beyond deflate's ratio of about
    // 1000 to 1.
    const Case cases[] = {
        {"shorter than its header", "\x01\x00\x00", "shorter than its header"},
        {"an unknown kind", le32(7) + le32(3) + "abc", "unknown kind (7)"},
        {"a compressed stream cut short", good.substr(0, good.size() / 2), "compressed data"},
        {"a damaged compressed stream", wrongStream, "compressed data"},
        {"a wrong checksum", wrongChecksum, "compressed data is damaged"},
        {"a stream longer than claimed", claimsLess, "holds more than"},
        {"stored bytes fewer than claimed", le32(0) + le32(100) + content("txt", "x"), "of the 100 bytes"},
        {"a header longer than the content", stored(le32(500) + "abcdefgh"), "header is damaged"},
        {"a claim of 4 GB from a few bytes", le32(1) + le32(0xFFFFFFF0u) + "x^abc", "more than its compressed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damage;
        EXPECT_FALSE(attachedFileBytes(c.storedBytes, damage).has_value());
        EXPECT_NE(damage.find(c.told), std::string::npos) << damage;
    }
}

} // namespace
