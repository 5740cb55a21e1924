// Index keys of every key type, in the bytes a Jet 4 file holds, and in the
// order Jet sorts them.
#include "jetwriter/index_keys.h"
#include "schema/row_value.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kelvara::jetwriter;
using namespace kelvara::schema;

namespace {

template <typename T>
std::string little(T v)
{
    std::string out(sizeof v, '\0');
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

std::string keyOf(int type, bool ascending, const std::string& stored)
{
    std::string key;
    appendIndexKey(key, {type, ascending}, KeyValue::stored(stored));
    return hexText(key);
}

std::string textKey(std::u16string_view text, bool ascending = true)
{
    std::string key;
    appendIndexKey(key, {dbText, ascending}, KeyValue::ofText(text));
    return hexText(key);
}

} // namespace

TEST(IndexKeys, NumbersDatesAndGuids)
{
    struct Case {
        int type;
        bool ascending;
        std::string stored;
        const char* key;
    };
    const Case cases[] = {
        {dbByte, true, little<std::uint8_t>(200), "7fc8"},
        {dbByte, false, little<std::uint8_t>(200), "8037"},
        {dbInteger, true, little<std::int16_t>(-2), "7f7ffe"},
        {dbLong, true, little<std::int32_t>(313), "7f80000139"},
        {dbLong, false, little<std::int32_t>(313), "807ffffec6"},
        {dbLong, true, little<std::int32_t>(INT32_MIN), "7f00000000"},
        {dbCurrency, true, little<std::int64_t>(-10000), "7f7fffffffffffd8f0"},
        {dbDouble, true, little<double>(1.0), "7fbff0000000000000"},
        {dbDouble, true, little<double>(-1.0), "7f400fffffffffffff"},
        {dbDouble, false, little<double>(1.0), "80400fffffffffffff"},
        {dbDouble, false, little<double>(-1.0), "80bff0000000000000"},
        {dbSingle, true, little<float>(0.5f), "7fbf000000"},
        {dbDate, true, little<double>(36526.5), "7fc0e1d5d000000000"}, // 2000-01-01 12:00
        // {00112233-4455-6677-8899-AABBCCDDEEFF}: stored with its first three groups little-endian.
        {dbGUID, true, std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16),
         "7f001122334455667709" "8899aabbccddeeff08"},
        // Decimal 1.5 (scale 1: 15) and -1.5; the magnitude's last group stored little-endian.
        {dbDecimal, true, std::string(13, '\0') + std::string("\x0f\0\0\0", 4), "7fff" "000000000000000000000000" "0000000f"},
        {dbDecimal, true, std::string("\x80", 1) + std::string(12, '\0') + std::string("\x0f\0\0\0", 4),
         "7f00" "ffffffffffffffffffffffff" "fffffff0"},
        {dbDecimal, false, std::string(13, '\0') + std::string("\x0f\0\0\0", 4), "80ff" "ffffffffffffffffffffffff" "fffffff0"},
        {dbBinary, true, std::string("\x01\x02\x03", 3), "7f010203000000000003"},
        {dbBinary, false, std::string("\x01\x02\x03", 3), "80fefdfcfffffffffffc"},
        {dbBinary, false, std::string(9, '\x10'), "80efefefefefefefef09" "effffffffffffffffe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyOf(c.type, c.ascending, c.stored), c.key) << "type " << c.type << " " << hexText(c.stored);
}

TEST(IndexKeys, NullsAndBooleans)
{
    std::string key;
    appendIndexKey(key, {dbLong, true}, KeyValue::null());
    appendIndexKey(key, {dbText, false}, KeyValue::null());
    // A Boolean is never null: its null bit is its value.
    appendIndexKey(key, {dbBoolean, true}, KeyValue::null());
    appendIndexKey(key, {dbBoolean, true}, KeyValue::stored("\x01"));
    appendIndexKey(key, {dbBoolean, false}, KeyValue::stored("\x01"));
    EXPECT_EQ(hexText(key), "00ff" "7fff" "7f00" "80ff");
}

TEST(IndexKeys, TextInTheGeneralSortOrder)
{
    struct Case {
        std::u16string text;
        const char* key;
    };
    const Case cases[] = {
        // Letters without regard to case; trailing spaces dropped.
        {u"Ab", "7f4a4c0100"},
        {u"aB  ", "7f4a4c0100"},
        {u"", "7f0100"},
        // An accent: the base letter's code, then after 01 one code per
        // character up to the last accent (02: none).
        {u"e\u00e9", "7f5151" "01" "020e" "00"},
        // A control character has no inline code: after 01 01 01 its place and code.
        {u"a\u0001b", "7f4a4c" "01" "0101" "01" "800b06" "03" "00"},
        // A tab is an ordinary character.
        {u"a\tb", "7f4a08034c0100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textKey(c.text), c.key);
    // Descending: the text part is flipped, with a flipped end byte, then 00.
    EXPECT_EQ(textKey(u"Ab", false), "80b5b3feff00");
}

TEST(IndexKeys, TextBeyondAsciiAsJackcessWritesIt)
{
    // Accents, Greek, CJK, combining marks, a character past U+FFFF, control
    // characters, a ligature and title-case letters: each ascending and
    // descending, as Jackcess writes their keys (tools/index_check/run.sh has
    // it write them and compares).
    struct Case {
        std::u16string text;
        const char* ascending;
        const char* descending;
    };
    const Case cases[] = {
        {u"\u00c6r\u00f8 \u03a9mega", "7f4a5169640779236051554a0102022100", "80b5ae969bf886dc9faeaab5fefdfddeff00"},
        {u"na\u00efve caf\u00e9", "7f624a597151074d4a5351010202130202020202020e00",
         "809db5a68eaef8b2b5acaefefdfdecfdfdfdfdfdfdf1ff00"},
        {u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8", "7fb756b8a9dc7a7f1d7f0b7f147f1e010101ff0280ff8000",
         "8048a94756238580e280f480eb80e1fefefe00fd7f007fff00"},
        {u"a\u0301e\u0308", "7f4a51010e1300", "80b5aefef1ecff00"},
        {u"x\U0001F600y", "7f75b03fb6fc7601023f3f00", "808a4fc0490389fefdc0c0ff00"},
        {u"tab\tand\u0001ctl", "7f6d4a4c08034a624f4d6d5e010101018023060300",
         "8092b5b3f7fcb59db0b292a1fefefefe7fdcf9fcff00"},
        {u"\ufb01 \u00df", "7f5359076b6b0100", "80aca6f89494feff00"},
        {u"\u01c5\u01c4-\u2013\u00bd", "7f4f784f7837160102140214010101801706828017068900",
         "80b087b087c8e9fefdebfdebfefefe7fe8f97d7fe8f976ff00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textKey(c.text, true), c.ascending);
        EXPECT_EQ(textKey(c.text, false), c.descending);
    }
}

TEST(IndexKeys, TextIsIndexedUpTo255Characters)
{
    const std::u16string longText(300, u'a');
    EXPECT_EQ(textKey(longText), textKey(longText.substr(0, 255)));
    EXPECT_NE(textKey(longText.substr(0, 254)), textKey(longText.substr(0, 255)));
}

TEST(IndexKeys, KeysSortAsJetSortsTheValues)
{
    // Byte order of the keys is the order of the values.
    const double doubles[] = {-1e300, -2.5, -0.0, 0.0, 1e-300, 3.0, 1e300};
    for (std::size_t i = 0; i + 1 < std::size(doubles); ++i) {
        EXPECT_LE(keyOf(dbDouble, true, little(doubles[i])), keyOf(dbDouble, true, little(doubles[i + 1])));
        EXPECT_GE(keyOf(dbDouble, false, little(doubles[i])), keyOf(dbDouble, false, little(doubles[i + 1])));
    }
    const std::u16string texts[] = {u"", u"a", u"A", u"ab", u"b", u"z", u"zz"};
    for (std::size_t i = 0; i + 1 < std::size(texts); ++i)
        EXPECT_LE(textKey(texts[i]), textKey(texts[i + 1])) << i;
}

TEST(IndexKeys, RefusesWhatCantBeAKey)
{
    std::string key;
    EXPECT_THROW(appendIndexKey(key, {dbLong, true}, KeyValue::stored("\x01\x02")), std::invalid_argument);
    EXPECT_THROW(appendIndexKey(key, {dbLongBinary, true}, KeyValue::stored("x")), std::invalid_argument);
    EXPECT_THROW(indexKey({{dbLong, true}}, {}), std::invalid_argument);
}
