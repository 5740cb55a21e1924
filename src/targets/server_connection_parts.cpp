/*
 * Helpers for reading servers' answers: one trims message endings, the other turns a query's first
 * cell into a number.
 */
#include "targets/server_connection_parts.h"

#include <charconv>

namespace kelvara::targets {

std::string withoutTrailingSpace(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::int64_t firstNumber(const std::vector<TextCells>& rows, const std::string& sql)
{
    std::int64_t value = 0;
    if (rows.empty() || rows[0].empty() || !rows[0][0])
        throw ServerError("the query gave no number: " + sql);
    const std::string& text = *rows[0][0];
    // The whole text must be a number that fits 64 bits: "42" passes, while "42 rows", "" and a
    // too large value throw.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw ServerError("the query gave '" + text + "' instead of a number: " + sql);
    return value;
}

} // namespace kelvara::targets
