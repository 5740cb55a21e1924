/*
 * Picks the engine that reads a target text and masks passwords in whatever is shown. Parsing and
 * password search both walk targetEngines() in its order and take the first engine that answers.
 * The spans found that way serve both the masked copy for messages and the overwriting in place.
 */
#include "targets/target_address.h"

#include "targets/address_parts.h"
#include "targets/target_engines.h"

#include <algorithm>

namespace kelvara::targets {

std::string maskSecrets(std::string message, const std::vector<std::string>& secrets)
{
    // Longest first, so that a secret inside another one leaves nothing behind.
    std::vector<std::string> ordered(secrets.begin(), secrets.end());
    // With secrets "ab" and "abc", replacing "ab" first would turn "abc" into "***c" and show its
    // last letter.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        // An empty string is found at every position, so the loop below would insert masks without
        // end.
        if (secret.empty())
            continue;
        // The search resumes behind the mask just written; otherwise a secret of "*" would be
        // found in it again and again.
        for (std::size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + address_parts::kMask.size()))
            message.replace(at, secret.size(), address_parts::kMask);
    }
    return message;
}

std::string TargetAddress::masked(std::string message) const
{
    std::vector<std::string> all = secrets;
    if (password)
        all.push_back(*password);
    return maskSecrets(std::move(message), all);
}

TargetAddress parseTargetAddress(const std::string& text)
{
    for (const TargetEngineRow* engine : targetEngines())
        if (auto address = engine->readAddress(text))
            return std::move(*address);
    throw TargetAddressError("unknown target '" + shownTargetText(text) + "' (use " + targetTextForms() + ")");
}

namespace {

// Where a target text holds its password, as written.
std::vector<address_parts::Span> passwordSpans(std::string_view text)
{
    // An engine that answers with an empty list also ends the search, so the URI fallback runs
    // only when no engine answers.
    for (const TargetEngineRow* engine : targetEngines())
        if (engine->passwordSpans)
            if (auto spans = engine->passwordSpans(text))
                return std::move(*spans);
    // A mistyped URI that may still hold one.
    const std::size_t scheme = text.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::vector<address_parts::Span> spans;
    if (const auto span = address_parts::userinfoPassword(text, address_parts::splitUri(text, scheme + 3)))
        spans.push_back(*span);
    return spans;
}

} // namespace

std::string shownTargetText(const std::string& text)
{
    return address_parts::withSpansMasked(text, passwordSpans(text));
}

void hidePasswordInPlace(char* text)
{
    if (!text)
        return;
    // The spans are complete before the first write, and bytes are replaced one for one, so the
    // terminating null stays where it was.
    const std::string_view view(text);
    for (const address_parts::Span& span : passwordSpans(view))
        for (std::size_t i = span.pos; i < span.pos + span.size; ++i)
            text[i] = '*';
}

} // namespace kelvara::targets
