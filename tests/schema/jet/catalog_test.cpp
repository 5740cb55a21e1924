// The check of object and field names against what Jet allows: every rule,
// wherever in the name the fault lies (names of eight bytes and more are
// first checked a word at a time).
#include "schema/jet/catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvara::schema::jet::jetNameDefect;

TEST(JetNames, EachRuleWhereverTheFaultLies)
{
    std::string e64;
    for (int i = 0; i < 64; ++i)
        e64 += "\xC3\xA9"; // é: 64 characters in 128 bytes
    const struct {
        std::string name;
        std::string defect;
    } cases[] = {
        {"", "is empty"},
        {"Customers", ""},
        {"Order Details", ""},
        {"Ab", ""},
        {"Umsätze nach Kunde", ""},
        {"Pr!ce", "holds the character !"},
        {"Product!Name", "holds the character !"}, // in the first eight bytes
        {"LongName.x", "holds the character ."},   // after them
        {"ABCDEFGH`", "holds the character `"},
        {"[Bracket]Name", "holds the character ["},
        {"Bracket]NameAndMore", "holds the character ]"},
        {"Tab\tSeparated", "holds a control character"},
        {"Some\x01" "Control", "holds a control character"},
        {"N\xC3\xA4me.with.dots", "holds the character ."},
        {" Leading space", "starts with a space"},
        {std::string(64, 'a'), ""},
        {std::string(65, 'a'), "is longer than 64 characters"},
        {e64, ""},
        {e64 + "x", "is longer than 64 characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jetNameDefect(c.name), c.defect) << c.name;
}

} // namespace
