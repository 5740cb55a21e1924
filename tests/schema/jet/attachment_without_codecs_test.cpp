// An attachment read where the reader's codecs module is missing: a file
// stored as it is still comes out, a compressed one is told as one that
// can't be uncompressed, naming the module and why. A process of its own,
// as the reader looks for the module once.
#include "schema/jet/complex_columns.h"
#include "schema/jet/reader_codecs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvara::schema::jet::attachedFileBytes;

// The kind (0 stored, 1 compressed) and the length once inflated, then the
// bytes: for a stored file its header (its length, a 1, the extension's
// length with its NUL, "txt" in UTF-16) and the file.
const std::string kStored("\x00\x00\x00\x00\x16\x00\x00\x00"
                          "\x14\x00\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00t\x00x\x00t\x00\x00\x00"
                          "hi",
                          30);
const std::string kCompressed("\x01\x00\x00\x00\x16\x00\x00\x00x^", 10);

TEST(AttachmentWithoutCodecs, AStoredFileComesOutAndACompressedOneSaysWhatIsMissing)
{
    kelvara::schema::jet::findReaderCodecsBeside("/nonexistent/kelvara-schema-reader");
    std::string damage;
    const auto file = attachedFileBytes(kStored, damage);
    ASSERT_TRUE(file.has_value()) << damage;
    EXPECT_EQ(*file, "hi");
    EXPECT_FALSE(attachedFileBytes(kCompressed, damage).has_value());
    const std::string told = "its data can't be uncompressed: /nonexistent/kelvara-reader-codecs.so can't be loaded: ";
    EXPECT_EQ(damage.substr(0, told.size()), told);
}

} // namespace
