/*
 * Turns values into their canonical text: canonicalText picks the form by kind and the other
 * functions build it. Currency reaches decimalText as digits plus a scale, so it stays exact,
 * while floating-point values go through std::to_chars. Nothing here depends on the locale or
 * keeps state between calls.
 */
#include "schema/row_value.h"

#include <charconv>
#include <cmath>

namespace kelvara::schema {

std::string decimalText(bool negative, std::string_view digits, int scale)
{
    // Empty or all-zero digits return "0" before the sign is looked at, which is what rules out
    // "-0".
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos)
        return "0";
    std::string all(digits.substr(first));
    if (scale < 0) {
        // "12" with scale -2 becomes "1200".
        all.append(static_cast<std::size_t>(-scale), '0');
        scale = 0;
    }
    const auto fraction = static_cast<std::size_t>(scale);
    // Leaves at least one digit for the whole part: "5" with scale 3 becomes "0005", split into
    // "0" and "005", giving "0.005".
    if (all.size() <= fraction)
        all.insert(0, fraction - all.size() + 1, '0');
    std::string whole = all.substr(0, all.size() - fraction);
    std::string rest = all.substr(all.size() - fraction);
    while (!rest.empty() && rest.back() == '0')
        rest.pop_back();
    std::string out = negative ? "-" : "";
    out += whole;
    if (!rest.empty())
        out += "." + rest;
    return out;
}

std::string currencyText(std::int64_t scaled)
{
    const bool negative = scaled < 0;
    // The magnitude as unsigned, so INT64_MIN has one too.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    return decimalText(negative, std::to_string(magnitude), 4);
}

namespace {

template <typename T>
std::string shortestText(T v)
{
    // Tested first because to_chars may write a NaN with a sign.
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string singleText(float v) { return shortestText(v); }
std::string doubleText(double v) { return shortestText(v); }

std::string hexText(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed; without the cast a byte of 0x80 or more could give a negative index.
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

std::string canonicalText(const Value& v)
{
    switch (v.kind) {
    case ValueKind::Null:
        // Looks the same as an empty Text value, so callers must check isNull() first.
        return {};
    case ValueKind::Boolean:
        return v.integer ? "true" : "false";
    case ValueKind::Integer:
        return std::to_string(v.integer);
    case ValueKind::Currency:
        return currencyText(v.integer);
    case ValueKind::Single:
        // Narrowed back to float: as a double, 0.1f would come out as 0.10000000149011612.
        return singleText(static_cast<float>(v.real));
    case ValueKind::Double:
        return doubleText(v.real);
    case ValueKind::Binary:
        return hexText(v.text);
    case ValueKind::Decimal:
    case ValueKind::DateTime:
    case ValueKind::Text:
    case ValueKind::Guid:
        return v.text;
    }
    return {};
}

} // namespace kelvara::schema
