// Decoding of Jet 4 text: plain UTF-16LE, the compressed form, and characters
// outside the Basic Multilingual Plane, which libmdb's conversion loses.
#include "schema/jet/jet_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kelvara::schema::jet4TextToUtf8;

struct TextCase {
    const char* what;
    std::vector<unsigned char> bytes;
    std::string utf8;
};

std::string decode(const std::vector<unsigned char>& bytes)
{
    return jet4TextToUtf8(bytes.data(), bytes.size());
}

TEST(Jet4Text, DecodesEveryStoredForm)
{
    const std::vector<TextCase> cases = {
        {"empty", {}, ""},
        {"UTF-16LE", {'A', 0, 'b', 0}, "Ab"},
        {"Latin-1 letter", {0xE9, 0x00}, "\xC3\xA9"},
        {"Greek letter", {0xA9, 0x03}, "\xCE\xA9"},
        {"emoji as a surrogate pair", {'E', 0, 0x3D, 0xD8, 0x00, 0xDE}, "E\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0x3D, 0xD8, 'x', 0}, "\xEF\xBF\xBD" "x"},
        {"lone low surrogate", {0x00, 0xDE}, "\xEF\xBF\xBD"},
        {"odd last byte", {'a', 0, 'b'}, "a\xEF\xBF\xBD"},
        {"NUL kept", {'x', 0, 0, 0}, std::string("x\0", 2)},
        {"compressed", {0xFF, 0xFE, 'P', 'r', 0xE9, 'n', 'o', 'm'}, "Pr\xC3\xA9nom"},
        {"compressed, then a UTF-16 run, then compressed again",
         {0xFF, 0xFE, 'a', 0x00, 0xA9, 0x03, 0x00, 'b'}, "a\xCE\xA9" "b"},
        {"compressed with an emoji run", {0xFF, 0xFE, 'x', 0x00, 0x3D, 0xD8, 0x00}, "x\xEF\xBF\xBD"},
        {"compressed marker only", {0xFF, 0xFE}, ""},
        // ASCII all through is copied as it is; a character after it that
        // isn't ASCII must still be decoded.
        {"compressed ASCII", {0xFF, 0xFE, 'I', 'D', '_', '1'}, "ID_1"},
        {"compressed ASCII, a Latin-1 letter last", {0xFF, 0xFE, 'a', 'b', 0xE9}, "ab\xC3\xA9"},
        {"UTF-16LE ASCII, a Latin-1 letter last", {'a', 0, 'b', 0, 0xE9, 0x00}, "ab\xC3\xA9"},
        {"UTF-16LE ASCII low byte, high byte set", {'A', 0x01}, "\xC5\x81"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.utf8) << c.what;
}

TEST(Jet4Text, CompressedRunOfSurrogatesJoinsThem)
{
    // 0x00 switches runs, so the pair D83D DE00 can't sit in a compressed
    // value (its low byte is 00); a UTF-16 run whose bytes have no 00 can.
    EXPECT_EQ(decode({0xFF, 0xFE, 'x', 0x00, 0x3C, 0xD8, 0x11, 0xDF}), "x\xF0\x9F\x8C\x91");
}

} // namespace
