// The pieces the engines' target texts are read with: the parts of a URI,
// %-escapes, and the stretches of a text that hold a password (for masking
// them in messages and in the program's own argv). Each engine's own forms
// are read in its file (targets/<engine>_engine.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::targets::address_parts {

// What a message shows in place of a password.
inline constexpr std::string_view kMask = "***";

bool startsWith(std::string_view text, std::string_view prefix);

// The length of the first of `schemes` the text starts with; nullopt for none.
std::optional<std::size_t> schemeEnd(std::string_view text, std::span<const std::string_view> schemes);

// %XX sequences decoded; nullopt when one is malformed.
std::optional<std::string> percentDecoded(std::string_view text);

// A stretch of the text that holds a password as written.
struct Span {
    std::size_t pos = 0;
    std::size_t size = 0;
};

// The text with the spans (in order, not overlapping) replaced by the mask.
std::string withSpansMasked(std::string_view text, const std::vector<Span>& spans);

// The parts of scheme://[userinfo@]authority[/path][?query] as positions in
// the text.
struct UriParts {
    std::size_t authorityStart = 0;              // after "://"
    std::size_t authorityEnd = 0;                // before '/', '?' or the end
    std::size_t userinfoEnd = std::string::npos; // position of the last '@' of the authority
    std::size_t pathEnd = 0;                     // before '?' or the end
    std::size_t queryStart = std::string::npos;  // after '?'
};

UriParts splitUri(std::string_view text, std::size_t schemeEnd);

// The password of the userinfo (after its first ':').
std::optional<Span> userinfoPassword(std::string_view text, const UriParts& parts);

struct QueryParameter {
    std::string key; // decoded
    Span value;      // as written
};

std::vector<QueryParameter> queryParameters(std::string_view text, const UriParts& parts);

} // namespace kelvara::targets::address_parts
