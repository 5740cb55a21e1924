/*
 * Splits a target text into positions rather than copies, which lets a password be masked in the
 * text as it was written. splitUri marks the parts, from a scheme length such as schemeEnd gives;
 * userinfoPassword and queryParameters read those marks and return Spans for withSpansMasked to
 * replace. Positions hold only for the text they were taken from.
 */
#include "targets/address_parts.h"

#include "support/text_coding.h"

namespace kelvara::targets::address_parts {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::size_t> schemeEnd(std::string_view text, std::span<const std::string_view> schemes)
{
    for (const std::string_view scheme : schemes)
        if (startsWith(text, scheme))
            return scheme.size();
    return std::nullopt;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%4" at the end is malformed, while "%41" gives 4 * 16 + 1 =
        // 65, 'A'.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = support::hexDigitValue(text[i + 1]);
        const int low = support::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string withSpansMasked(std::string_view text, const std::vector<Span>& spans)
{
    std::string out;
    std::size_t at = 0;
    for (const Span& span : spans) {
        // Spans out of order would make this unsigned length wrap around.
        out.append(text.substr(at, span.pos - at));
        out.append(kMask);
        at = span.pos + span.size;
    }
    out.append(text.substr(at));
    return out;
}

UriParts splitUri(std::string_view text, std::size_t schemeEnd)
{
    UriParts parts;
    parts.authorityStart = schemeEnd;
    parts.authorityEnd = text.find_first_of("/?", schemeEnd);
    if (parts.authorityEnd == std::string::npos)
        parts.authorityEnd = text.size();
    // Searching back from the authority's end keeps an '@' of the path or query out, and lets a
    // password hold an unescaped '@'.
    const std::size_t at = text.rfind('@', parts.authorityEnd == 0 ? 0 : parts.authorityEnd - 1);
    if (at != std::string::npos && at >= schemeEnd && at < parts.authorityEnd)
        parts.userinfoEnd = at;
    const std::size_t question = text.find('?', parts.authorityEnd);
    parts.pathEnd = question == std::string::npos ? text.size() : question;
    if (question != std::string::npos)
        parts.queryStart = question + 1;
    return parts;
}

std::optional<Span> userinfoPassword(std::string_view text, const UriParts& parts)
{
    if (parts.userinfoEnd == std::string::npos)
        return std::nullopt;
    const std::size_t colon = text.find(':', parts.authorityStart);
    if (colon == std::string::npos || colon >= parts.userinfoEnd)
        return std::nullopt;
    // An empty password ("u:@h") still gives a Span, of size 0, so masking it inserts the mask.
    return Span{colon + 1, parts.userinfoEnd - colon - 1};
}

std::vector<QueryParameter> queryParameters(std::string_view text, const UriParts& parts)
{
    std::vector<QueryParameter> parameters;
    if (parts.queryStart == std::string::npos)
        return parameters;
    std::size_t at = parts.queryStart;
    // After a trailing '&', at equals the size and the empty item is skipped; the last step goes
    // one past it and ends the loop.
    while (at <= text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view item = text.substr(at, end - at);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            const std::string_view key = item.substr(0, eq);
            QueryParameter parameter;
            // A key with a malformed escape is kept as written, so its value still gets a Span.
            parameter.key = percentDecoded(key).value_or(std::string(key));
            parameter.value = eq == std::string::npos ? Span{end, 0} : Span{at + eq + 1, item.size() - eq - 1};
            parameters.push_back(std::move(parameter));
        }
        at = end + 1;
    }
    return parameters;
}

} // namespace kelvara::targets::address_parts
