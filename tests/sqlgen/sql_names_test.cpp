// Index and constraint names: cut to the engine's length at a character
// boundary with a hash of the whole name, and numbered when taken.
#include "sqlgen/sql_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelvara::sqlgen;

// s n times, after `start`.
std::string repeat(const std::string& s, int n, const std::string& start = {})
{
    // Starting from a non-empty prefix shifts what follows by its length: repeat("Ω", 40, "a") is
    // 81 bytes with every two-byte letter beginning at an odd offset. The odd-cut case relies on
    // that.
    std::string out = start;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Walks the text one sequence at a time: the first byte gives the length, and the bytes after it
// must be continuation bytes. An empty string is valid.
bool validUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The shifts compare the leading bits: 110 means two bytes, 1110 three, 11110 four. A
        // continuation byte in first place matches none of them and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length is checked before the inner loop reads s[i + k], so a letter cut in half at
        // the end gives false instead of a read past the text.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

TEST(FitIdentifier, CutsAtCharacterBoundariesWithAHash)
{
    struct Case {
        const char* what;
        std::string name;
        std::size_t limit;
        bool inBytes;
        std::size_t keptStart; // bytes of the name kept before "_hash"; npos: unchanged
    };
    const std::string n63 = repeat("a", 63);
    // The suffix takes 9 units, so a limit of 63 bytes leaves 54. With the leading "a", 54 would
    // split a letter, so 53 bytes stay: the "a" and 26 letters. Counted in characters, 64 - 9
    // leaves 55 letters, or 110 bytes. A limit of 0 turns cutting off.
    const std::vector<Case> cases = {
        {"short", "Orders_PrimaryKey", 63, true, std::string::npos},
        {"exactly the limit", n63, 63, true, std::string::npos},
        {"one over", n63 + "b", 63, true, 54},
        {"no limit", repeat("a", 300), 0, true, std::string::npos},
        {"two-byte letters, even cut", repeat("Ω", 40), 63, true, 54},
        {"two-byte letters, odd cut", repeat("Ω", 40, "a"), 63, true, 53},
        {"characters, not bytes", repeat("Ω", 64), 64, false, std::string::npos},
        {"characters over", repeat("Ω", 70), 64, false, 110}, // 55 letters
    };
    for (const Case& c : cases) {
        const std::string fitted = fitIdentifier(c.name, c.limit, c.inBytes);
        if (c.keptStart == std::string::npos) {
            EXPECT_EQ(fitted, c.name) << c.what;
            continue;
        }
        EXPECT_EQ(fitted.substr(0, c.keptStart), c.name.substr(0, c.keptStart)) << c.what;
        // The 9 is the underscore and eight characters of hash.
        EXPECT_EQ(fitted.size(), c.keptStart + 9) << c.what;
        EXPECT_EQ(fitted[c.keptStart], '_') << c.what;
        // At most, not exactly: the odd cut ends up at 62 bytes of 63.
        EXPECT_LE(identifierLength(fitted, c.inBytes), c.limit) << c.what;
        EXPECT_TRUE(validUtf8(fitted)) << c.what;
    }
    // Two long names that start alike stay apart, and each is the same every time.
    const std::string a = repeat("Customer", 9) + "_PrimaryKey";
    // Both names share their first 72 bytes, more than the 54 that are kept, so the hash alone can
    // tell the results apart.
    const std::string b = repeat("Customer", 9) + "_ByName";
    EXPECT_NE(fitIdentifier(a, 63, true), fitIdentifier(b, 63, true));
    EXPECT_EQ(fitIdentifier(a, 63, true), fitIdentifier(a, 63, true));
}

TEST(NameRegistry, TakenNamesAreNumberedTheWayTheEngineComparesThem)
{
    struct Case {
        const char* what;
        std::size_t limit;
        bool ignoreCase;
        // Names taken before the first claim; wanted and given pair up by position.
        std::vector<std::string> reserved;
        std::vector<std::string> wanted;
        std::vector<std::string> given;
    };
    const std::string long70 = repeat("x", 70);
    // The number has to fit within the limit too: a taken long name is cut again to 61 bytes, and
    // "_2" brings it back to 63.
    const std::vector<Case> cases = {
        {"free names stay", 63, false, {}, {"T_X_Y", "T_Y"}, {"T_X_Y", "T_Y"}},
        {"T.X_Y and T_X.Y", 63, false, {}, {"T_X_Y", "T_X_Y", "T_X_Y"}, {"T_X_Y", "T_X_Y_2", "T_X_Y_3"}},
        {"a table's name is taken", 63, false, {"T_PrimaryKey"}, {"T_PrimaryKey"}, {"T_PrimaryKey_2"}},
        {"case counts", 63, false, {}, {"c_D_e", "C_d_E"}, {"c_D_e", "C_d_E"}},
        {"case doesn't count", 0, true, {}, {"c_D_e", "C_d_E"}, {"c_D_e", "C_d_E_2"}},
        {"long and taken", 63, false, {}, {long70, long70},
         {fitIdentifier(long70, 63, true), fitIdentifier(long70, 61, true) + "_2"}},
    };
    for (const Case& c : cases) {
        // A new registry for each case, so no name taken in one case is numbered in the next.
        NameRegistry names(c.limit, true, c.ignoreCase);
        for (const auto& r : c.reserved)
            names.reserve(r);
        std::vector<std::string> given;
        for (const auto& w : c.wanted)
            given.push_back(names.claim(w));
        EXPECT_EQ(given, c.given) << c.what;
        for (const auto& g : given)
            EXPECT_LE(identifierLength(g, true), c.limit == 0 ? g.size() : c.limit) << c.what;
    }
}

// MySQL's names: a character beyond U+FFFF and a NUL become "_", the spaces
// at the end go ("_" when nothing is left); any other name is held as it is.
TEST(NameInPlane0WithoutEndSpace, ReplacesWhatMySqlCantHoldAndKeepsTheRest)
{
    const struct {
        std::string name;
        std::string held;
    } cases[] = {
        {"Orders", "Orders"},
        {"Prix été", "Prix été"},          // two-byte characters are held
        {"中文名", "中文名"},                  // three-byte ones too
        {" lead", " lead"},                 // only the end's spaces go
        {"Fun😀", "Fun_"},
        {"😀😀x", "__x"},
        {"Name ", "Name"},
        {"Name 😀 ", "Name _"},
        {std::string("a\0b", 3), "a_b"},
        {"   ", "_"},
        {"", "_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameInPlane0WithoutEndSpace(c.name), c.held) << c.name;
        EXPECT_EQ(heldInPlane0WithoutEndSpace(c.name), c.held == c.name) << c.name;
    }
}

} // namespace
