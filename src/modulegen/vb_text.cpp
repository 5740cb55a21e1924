/*
 * Turns database names and values into Visual Basic source text that keeps to its line length.
 * Quoting rests on AppendQuoted: LiteralPieces measures and cuts with QuoteString, LiteralSegments
 * adds the joining operators, and StatementLines packs such segments into source lines.
 * CommentLines cuts by length alone, so line ends must be gone from its text beforehand, which is
 * CommentText's part. Sizes are UTF-8 bytes, never fewer than the characters, so text beyond ASCII
 * is broken early rather than late.
 */
#include "modulegen/vb_text.h"

#include "support/text_coding.h"

#include <array>
#include <utility>

namespace kelvara::modulegen {
namespace {

constexpr std::size_t kMaxIdentifierLength = 33;

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}




// A character the file's code page lacks, spliced into a literal by its
// UTF-16 units.
std::string chrWSplice(char32_t code)
{
    // Closes the literal, joins the character on and opens the literal again, so the text before
    // it must be inside quotes.
    const auto splice = [](unsigned unit) { return "\" & ChrW(" + std::to_string(unit) + ") & \""; };
    if (code < 0x10000)
        return splice(static_cast<unsigned>(code));
    // A surrogate pair: U+1F600 leaves the offset 0xF600, whose upper bits give 0xD83D and lower
    // ten 0xDE00, written as ChrW(55357) and ChrW(56832).
    const char32_t offset = code - 0x10000;
    return splice(0xD800 + static_cast<unsigned>(offset >> 10)) + splice(0xDC00 + static_cast<unsigned>(offset & 0x3FF));
}



} // namespace

// Other characters are dropped, not replaced: "Order No. 7" gives OrderNo7, and a name without
// ASCII letters or digits gives an empty string. Different names can meet in one result ("Unit
// Price" and "UnitPrice"), and a leading digit stays first.
std::string MakeIdentifier(std::string_view name)
{
    std::string identifier;
    for (char c : name) {
        if (identifier.size() == kMaxIdentifierLength)
            break;
        if (isAsciiLetterOrDigit(c))
            identifier += c;
    }
    return identifier;
}

// The bytes that go into a literal as they are: ASCII but for the quote and
// the control characters other than the tab.
constexpr auto kAsTheyAre = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"';
    plain['\t'] = true;
    return plain;
}();

void AppendQuoted(std::string& literal, std::string_view value)
{
    literal += '"';
    for (std::size_t i = 0; i < value.size();) {
        // The run of characters that go in as they are, in one go.
        std::size_t run = i;
        while (run < value.size() && kAsTheyAre[static_cast<unsigned char>(value[run])])
            ++run;
        literal.append(value.data() + i, run - i);
        i = run;
        if (i == value.size())
            break;
        const char c = value[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = support::wellFormedUtf8Length(value, i);
            if (length == 0) { // no UTF-8: left to the code page's "?"
                literal += c;
                ++i;
                continue;
            }
            std::size_t next = i;
            const char32_t code = support::nextCodePoint(value, next);
            if (support::isInWindows1252(code))
                literal.append(value.substr(i, length));
            else
                literal += chrWSplice(code);
            i += length;
            continue;
        }
        // Only a quote or a control character gets this far: a"b followed by a line feed becomes
        // "a""b" & Chr(10) & "".
        if (c == '"')
            literal += "\"\"";
        else // a control character other than the tab
            literal += "\" & Chr(" + std::to_string(static_cast<int>(c)) + ") & \"";
        ++i;
    }
    literal += '"';
}

std::string QuoteString(std::string_view value)
{
    std::string literal;
    literal.reserve(value.size() + 2);
    AppendQuoted(literal, value);
    return literal;
}

std::string QuoteIfNotEmpty(std::string_view value)
{
    return value.empty() ? std::string() : QuoteString(value);
}

std::string ReplaceAll(std::string source, std::string_view find, std::string_view replacement)
{
    // An empty find matches at every position, so the loop below would not end.
    if (find.empty())
        return source;
    auto pos = source.find(find);
    while (pos != std::string::npos) {
        source.replace(pos, find.size(), replacement);
        pos = source.find(find, pos + replacement.size());
    }
    return source;
}

std::string TakeLine(std::string& source)
{
    const auto end = source.find_first_of("\r\n");
    if (end == std::string::npos) {
        std::string line = std::move(source);
        source.clear();
        return line;
    }
    std::string line = source.substr(0, end);
    const bool crLf = source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n';
    source.erase(0, end + (crLf ? 2 : 1));
    return line;
}

std::string CommentText(std::string_view text)
{
    return support::controlsToSpaces(text);
}

std::vector<std::string> LiteralPieces(std::string_view text)
{
    if (std::string whole = QuoteString(text); whole.size() <= kMaxLiteralBytes)
        return {whole};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t literalBytes = 2; // the two quotes
    std::size_t end = 0;
    while (end < text.size()) {
        std::size_t next = end + 1;
        while (next < text.size() && support::isUtf8Continuation(text[next]))
            ++next;
        // The literal is a character-by-character mapping between quotes.
        const std::size_t bytes = QuoteString(text.substr(end, next - end)).size() - 2;
        // Cuts before the character that would overflow: 1500 plain letters give pieces of 998 and
        // 502, each between quotes. The second test keeps a piece from being empty when one
        // character alone is over the limit.
        if (literalBytes + bytes > kMaxLiteralBytes && end > start) {
            pieces.push_back(QuoteString(text.substr(start, end - start)));
            start = end;
            literalBytes = 2;
        }
        literalBytes += bytes;
        end = next;
    }
    pieces.push_back(QuoteString(text.substr(start)));
    return pieces;
}

std::vector<std::string> LiteralSegments(std::string_view value)
{
    std::vector<std::string> pieces = LiteralPieces(value);
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        pieces[i] += " & ";
    return pieces;
}

std::vector<std::string> StatementLines(const std::vector<std::string>& segments)
{
    std::vector<std::string> lines(1);
    for (const std::string& segment : segments) {
        // Two bytes are held back for the " _". A segment too long for any line still goes whole
        // onto one of its own.
        if (!lines.back().empty() && lines.back().size() + segment.size() + 2 > kMaxSourceLine) {
            // Trimmed so that a segment ending in " & " is continued as " & _" with a single
            // space.
            while (!lines.back().empty() && lines.back().back() == ' ')
                lines.back().pop_back();
            lines.back() += " _";
            lines.emplace_back();
        }
        lines.back() += segment;
    }
    std::size_t total = 0;
    for (const auto& line : lines)
        total += line.size();
    // The bytes held back may not be needed: segments of 1000 bytes, ending in one space, and 22
    // are split above, total 999 + 2 + 22 = 1023 and are joined again as 1022.
    if (total <= kMaxSourceLine) { // fits after all: one line
        std::string whole;
        for (const std::string& segment : segments)
            whole += segment;
        return {whole};
    }
    return lines;
}

std::vector<std::string> CommentLines(std::string_view comment)
{
    constexpr std::string_view kGoesOn = "' ";
    std::vector<std::string> lines;
    std::string_view rest = comment;
    std::string_view lead;
    while (lead.size() + rest.size() > kMaxSourceLine) {
        std::size_t cut = kMaxSourceLine - lead.size();
        // rest[cut] opens the next line, so cut moves back until that byte starts a character.
        // 2500 ASCII bytes make lines of 1023, 1023 and 458, the later two counting the lead.
        while (cut > 0 && support::isUtf8Continuation(rest[cut]))
            --cut;
        lines.push_back(std::string(lead) + std::string(rest.substr(0, cut)));
        rest.remove_prefix(cut);
        lead = kGoesOn;
    }
    lines.push_back(std::string(lead) + std::string(rest));
    return lines;
}

} // namespace kelvara::modulegen
