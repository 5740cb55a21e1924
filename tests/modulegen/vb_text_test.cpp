// The text operations, the base name and the names derived from them.
#include "modulegen/module_writer.h"
#include "modulegen/vb_text.h"
#include "support/basename.h"

#include <gtest/gtest.h>

using namespace kelvara;
using namespace kelvara::modulegen;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

} // namespace

TEST(MakeIdentifier, KeepsAsciiLettersAndDigitsUpTo33)
{
    // Characters other than ASCII letters and digits are dropped, not replaced, and a leading
    // digit stays. The limit counts what is kept: from a b c and 40 nines come abc and 30 nines,
    // 33 in all. An input with nothing to keep gives an empty name.
    const TextCase cases[] = {
        {"Order Details", "OrderDetails"},
        {"Employee_ID", "EmployeeID"},
        {"%&-+ ()", ""},
        {"2ndQuarter", "2ndQuarter"},
        {"Émployés", "mploys"},
        {"Ωmega", "mega"},
        {std::string(50, 'x'), std::string(33, 'x')},
        {"a b c " + std::string(40, '9'), "abc" + std::string(30, '9')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeIdentifier(c.input), c.expected) << c.input;
}

TEST(QuoteString, DoublesQuotesAndKeepsControlCharactersOutOfTheLiteral)
{
    // A character that can't stand in the literal closes it, is added by its code and opens it
    // again, so two in a row leave an empty literal between them. 😀 is U+1F600, which takes the
    // two UTF-16 units 55357 and 56832. A tab stays as it is, and three quotes become six inside
    // the outer two.
    const TextCase cases[] = {
        {"", "\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"\"\"", "\"\"\"\"\"\"\"\""},
        {"Must be \"positive\"", "\"Must be \"\"positive\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"two\r\nlines", "\"two\" & Chr(13) & \"\" & Chr(10) & \"lines\""},
        // What the file's code page lacks is spliced in by its UTF-16 units.
        {"Ωmega", "\"\" & ChrW(937) & \"mega\""},
        {"日本", "\"\" & ChrW(26085) & \"\" & ChrW(26412) & \"\""},
        {"x😀", "\"x\" & ChrW(55357) & \"\" & ChrW(56832) & \"\""},
        {"\xC2\x81", "\"\" & ChrW(129) & \"\""}, // a C1 control, not the byte 0x81
        // Windows-1252's own characters stay as they are.
        {"Émployés € „x“ – Œ ž Ÿ ÿ", "\"Émployés € „x“ – Œ ž Ÿ ÿ\""},
        // Bytes that are no UTF-8 are kept (the file writes "?" for them).
        {"a\xFF" "b \xC3", "\"a\xFF" "b \xC3\""},
        {"\xED\xA0\x80", "\"\xED\xA0\x80\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteString(c.input), c.expected) << c.input;
}

// The 27 characters of 0x80-0x9F and all of Latin-1's upper half stand in a
// literal as they are: every byte of the code page round-trips through it.
TEST(QuoteString, EveryWindows1252CharacterStaysInTheLiteral)
{
    for (int byte = 0xA0; byte <= 0xFF; ++byte) {
        // These characters take two bytes in UTF-8: for 0xE9, 0xE9 >> 6 is 3 and gives 0xC3, and
        // the low six bits 0x29 give 0xA9, which together are é.
        const std::string utf8 = {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
        EXPECT_EQ(QuoteString(utf8), "\"" + utf8 + "\"") << byte;
    }
    // Three bytes are the two quotes and the character's single byte; a ChrW splice would be
    // longer.
    for (const char* extra : {"€", "‚", "ƒ", "„", "…", "†", "‡", "ˆ", "‰", "Š", "‹", "Œ", "Ž", "‘",
                              "’", "“", "”", "•", "–", "—", "˜", "™", "š", "›", "œ", "ž", "Ÿ"})
        EXPECT_EQ(ToWindows1252(QuoteString(extra)).size(), 3u) << extra;
}

TEST(QuoteIfNotEmpty, EmptyStaysEmpty)
{
    EXPECT_EQ(QuoteIfNotEmpty(""), "");
    EXPECT_EQ(QuoteIfNotEmpty("0"), "\"0\"");
    EXPECT_EQ(QuoteIfNotEmpty(" "), "\" \"");
}

TEST(ReplaceAll, LeftToRightWithoutSearchingReplacements)
{
    struct Case {
        std::string source, find, replacement, expected;
    };
    // Replacements are not searched again: %n%n becomes four %n and stops there, and a doubled
    // quote is not doubled once more. An empty replacement removes the match.
    const Case cases[] = {
        {"Could not create", "%n", "X", "Could not create"},
        {"%n and %n", "%n", "T", "T and T"},
        {"\"\"\"", "\"", "\"\"", "\"\"\"\"\"\""},
        {"%n%n", "%n", "%n%n", "%n%n%n%n"},
        {"a%nb", "%n", "", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.source, c.find, c.replacement), c.expected) << c.source;
}

TEST(TakeLine, CrLfLoneCrAndLoneLfEachEndALine)
{
    struct Case {
        std::string source, line, rest;
    };
    // Only CR followed by LF counts as one break: in a, LF, CR, b the LF ends the line and the CR
    // starts the rest. A text that ends with its break leaves an empty rest, the same as one with
    // no break.
    const Case cases[] = {
        {"no break", "no break", ""},
        {"\r\nrest", "", "rest"},
        {"a\r\nb\r\nc", "a", "b\r\nc"},
        {"a\rb", "a", "b"},
        {"a\nb", "a", "b"},
        {"a\n\rb", "a", "\rb"},
        {"a\r\n", "a", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string source = c.source;
        EXPECT_EQ(TakeLine(source), c.line) << c.source;
        EXPECT_EQ(source, c.rest) << c.source;
    }
}

// Each control character becomes one space, so CR LF gives two. Left in, the break would end the
// comment and MsgBox 1 would stand in the module as code.
TEST(CommentText, ControlCharactersBecomeSpaces)
{
    EXPECT_EQ(CommentText("a\r\nMsgBox 1\tb\x01"), "a  MsgBox 1 b ");
    EXPECT_EQ(CommentText("Émployés"), "Émployés");
}

TEST(BaseName, DriveDirectoriesAndExtensionAreRemoved)
{
    // The extension starts at the last dot of the name itself, so archive.tar.mdb gives
    // archive.tar and the dot in DIR.X cuts nothing. A path with no name left gives an empty text,
    // not an error.
    const TextCase cases[] = {
        {"C:\\DATA\\my-db 2.mdb", "my-db 2"},
        {"C:\\x.mdb", "x"},
        {"C:x.mdb", "x"},
        {"db.mdb", "db"},
        {"\\\\server\\share\\db.mdb", "db"},
        {"C:\\DATA\\archive.tar.mdb", "archive.tar"},
        {"C:\\DATA\\name.", "name"},
        {"C:\\DATA\\noext", "noext"},
        {"C:\\DIR.X\\file", "file"},
        {"C:\\DATA\\.mdb", ""},
        {"C:\\DATA\\", ""},
        {"C:\\DATA\\..", ""},
        {"C:\\DATA\\..  ", ""},
        {"C:", ""},
        {"LPT1:", ""},
        {"\\\\server\\share\\a:b.mdb", ""},
        // "/" separates as well.
        {"C:/data/x.mdb", "x"},
        {"/home/ann/shop.mdb", "shop"},
        {"/home/ann.d/noext", "noext"},
        {"/home/ann/", ""},
        {"relative/dir\\mixed.mdb", "mixed"},
        // A path from the root has no drive; its colons belong to names.
        {"/media/smb-share:server=nas,share=db/shop.mdb", "shop"},
        {"/data/a:b.mdb", "a:b"},
        {"/C:", "C:"},
        {"relative:dir/x.mdb", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support::BaseName(c.input), c.expected) << c.input;
}

TEST(EntryFunctionName, NamedAfterTheFileOnlyWhenAsked)
{
    struct Case {
        bool fileNamed;
        std::string path, expected;
    };
    // my-db 2.mdb goes through the base name my-db 2 to mydb2. With nothing left to use, the two
    // underscores meet, and the limit of 33 applies to the middle part alone.
    const Case cases[] = {
        {false, "/home/ann/shop.mdb", "Create_Database"},
        {true, "/home/ann/shop.mdb", "Create_shop_Database"},
        {true, "C:\\DATA\\my-db 2.mdb", "Create_mydb2_Database"},
        {true, "/data/%&-+.mdb", "Create__Database"},
        {true, "/media/smb-share:server=nas,share=db/shop.mdb", "Create_shop_Database"},
        {true, "LPT1:", "Create__Database"},
        {true, "/d/" + std::string(40, 'n') + ".mdb", "Create_" + std::string(33, 'n') + "_Database"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntryFunctionName(c.fileNamed, c.path), c.expected) << c.path;
}

TEST(CollatingConstant, FourLanguagesAndGeneralForTheRest)
{
    struct Case {
        std::int64_t order;
        const char* expected;
    };
    // The whole value counts: 0x10413 has 0x0413, that is 1043, in its low 16 bits, yet it is not
    // taken for Dutch.
    const Case cases[] = {
        {1043, "dbLangDutch"},    {1053, "dbLangSwedFin"}, {1030, "dbLangNorwdan"}, {1039, "dbLangIcelandic"},
        {1033, "dbLangGeneral"},  {1034, "dbLangGeneral"}, {0, "dbLangGeneral"},    {-1, "dbLangGeneral"},
        {0x10413, "dbLangGeneral"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollatingConstant(c.order), c.expected) << c.order;
}

TEST(FieldTypeConstant, TypeCodesAndTheTwoAttributes)
{
    struct Case {
        int type;
        std::int64_t attributes;
        const char* expected;
    };
    // Attribute bits count only with the type they belong to: 16 makes type 4 a counter, also as
    // 17 with bit 1 set, and 1 makes type 10 fixed text. The same bits on the other of the two
    // types change nothing.
    const Case cases[] = {
        {1, 0, "dbBoolean"},       {2, 0, "dbByte"},         {3, 0, "dbInteger"},
        {4, 0, "dbLong"},          {4, 16, "dbCounter"},     {4, 17, "dbCounter"},
        {4, 1, "dbLong"},          {5, 0, "dbCurrency"},     {6, 0, "dbSingle"},
        {7, 0, "dbDouble"},        {8, 0, "dbDate"},         {9, 0, "<Unknown Field Type>"},
        {10, 2, "dbText"},         {10, 1, "dbFixedText"},   {10, 16, "dbText"},
        {11, 0, "dbLongBinary"},   {12, 0, "dbMemo"},        {15, 0, "<Unknown Field Type>"},
        {20, 0, "<Unknown Field Type>"}, {0, 0, "<Unknown Field Type>"},
        // Attachments and multi-valued fields (a Long's values given the counter bit too).
        {101, 1, "<Unknown Field Type>"}, {104, 16, "<Unknown Field Type>"}, {109, 1, "<Unknown Field Type>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FieldTypeConstant(c.type, c.attributes), c.expected) << c.type << "/" << c.attributes;
}
