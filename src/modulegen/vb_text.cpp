#include "modulegen/vb_text.h"

namespace kelvara::modulegen {
namespace {

constexpr std::size_t kMaxIdentifierLength = 33;

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 32;
}

} // namespace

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

std::string QuoteString(std::string_view value)
{
    std::string literal = "\"";
    for (char c : value) {
        if (c == '"')
            literal += "\"\"";
        else if (isControl(c) && c != '\t')
            literal += "\" & Chr(" + std::to_string(static_cast<int>(c)) + ") & \"";
        else
            literal += c;
    }
    return literal + '"';
}

std::string QuoteIfNotEmpty(std::string_view value)
{
    return value.empty() ? std::string() : QuoteString(value);
}

std::string ReplaceAll(std::string source, std::string_view find, std::string_view replacement)
{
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
    std::string comment(text);
    for (char& c : comment)
        if (isControl(c))
            c = ' ';
    return comment;
}

} // namespace kelvara::modulegen
