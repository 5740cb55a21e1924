// The first phase of reading Jet SQL: its tokens, and the date/time
// literals (#...#) they hold. The parser (sqlgen/jet_expression.h) reads the
// tokens into a tree; the writers (sqlgen/jet_translation.h) turn the tree
// into an engine's SQL.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

// Whether two words of Jet SQL (keywords, function and format names) are the
// same but for the case of ASCII letters, as Jet reads them. Names of tables
// and columns compare with schema::sameObjectName instead.
bool sameJetWord(std::string_view a, std::string_view b);

enum class JetTokenKind {
    End,        // after the last token
    Number,     // 12, 1.5, .5, 1E-3 (text as written)
    String,     // "..." or '...' (text: the value, doubled quotes undone)
    Date,       // #...# (text: what is between the #s)
    Word,       // a bare name or keyword (SELECT, Products, Date)
    QuotedName, // [name] or `name` (text: the name)
    Symbol,     // = <> < > <= >= + - * / \ ^ & ( ) , . ! ;
};

struct JetToken {
    JetTokenKind kind = JetTokenKind::End;
    std::string text;
    std::size_t offset = 0; // byte offset in the text
};

struct JetTokens {
    std::vector<JetToken> tokens; // ends with an End token when error is empty
    std::string error;
};

// Trailing NUL bytes (stored pass-through and data-definition texts end in
// one) are ignored; any other NUL byte is an error.
JetTokens tokenizeJet(std::string_view text);

// A date/time literal (#1/31/1995#, #1995-01-31 10:30#, #10:30 PM#).
struct JetDateTime {
    int year = 1899, month = 12, day = 30; // Jet's day zero when only a time is given
    int hour = 0, minute = 0, second = 0;
    bool hasTime = false;
};

// The date/time a literal's text (what stands between the #s) means, as Jet
// reads it (m/d/y, yyyy-mm-dd, 1-Jan-95, January 1, 1995, a time with AM/PM);
// nullopt for a text Jet would not read or that depends on the day it is read
// (m/d without a year).
std::optional<JetDateTime> parseJetDate(std::string_view text);

// " at N": where in a text (1-based) a token stands, for messages.
std::string textPosition(std::size_t offset);

} // namespace kelvara::sqlgen
