// The values of a table's rows as the program sees them: one Value per
// field, decoded from the Jet file by the reader process and handed to a
// target as they are, with no trip through a double or a locale.
//
// A Value is a kind plus the member that kind uses:
//   Null                    nothing
//   Boolean                 integer (0 or 1)
//   Integer                 integer (Byte, Integer, Long, BigInt)
//   Currency                integer: the amount scaled by 10^4, as Jet stores it
//   Single, Double          real (a Single's float value, exactly)
//   Decimal                 text: the exact decimal, canonical (see decimalText)
//   DateTime                text: "YYYY-MM-DD HH:MM:SS", then ".fff" (up to
//                           three digits, no trailing zeros) when there is a
//                           fraction of a second
//   Text                    text: UTF-8
//   Binary                  text: the bytes (Binary, Long Binary/OLE)
//   Guid                    text: "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper-case
// The text forms below are the canonical forms the shared expected rows use;
// every target writes them (or the engine's native binding of the same value).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema {

enum class ValueKind : std::uint8_t {
    Null = 0,
    Boolean = 1,
    Integer = 2,
    Currency = 3,
    Single = 4,
    Double = 5,
    Decimal = 6,
    DateTime = 7,
    Text = 8,
    Binary = 9,
    Guid = 10,
};
inline constexpr std::uint8_t kLastValueKind = static_cast<std::uint8_t>(ValueKind::Guid);

struct Value {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0; // Boolean, Integer, Currency (scaled by 10^4)
    double real = 0;          // Single, Double
    std::string text;         // Decimal, DateTime, Text, Binary, Guid

    bool isNull() const { return kind == ValueKind::Null; }
    bool operator==(const Value&) const = default;

    static Value null() { return {}; }
    static Value boolean(bool b) { return {ValueKind::Boolean, b ? 1 : 0, 0, {}}; }
    static Value whole(std::int64_t v) { return {ValueKind::Integer, v, 0, {}}; }
    static Value currency(std::int64_t scaled) { return {ValueKind::Currency, scaled, 0, {}}; }
    static Value single(float v) { return {ValueKind::Single, 0, v, {}}; }
    static Value real64(double v) { return {ValueKind::Double, 0, v, {}}; }
    static Value textual(ValueKind kind, std::string s) { return {kind, 0, 0, std::move(s)}; }
};

// One row: the values of the fields that were asked for, in that order.
using Row = std::vector<Value>;

// Currency scaled by 10^4 as an exact decimal without trailing zeros:
// 12345 -> "1.2345", 10000 -> "1", -5000 -> "-0.5", INT64_MIN exactly.
std::string currencyText(std::int64_t scaled);

// A decimal given as its digits (unscaled, no sign) and scale, as the
// canonical text: "-12.5", "0.001", "0"; no trailing zeros after the point,
// no leading zeros before it, never "-0".
std::string decimalText(bool negative, std::string_view digits, int scale);

// The shortest text that reads back as the same value (std::to_chars):
// a Single as a float, a Double as a double. "inf", "-inf", "nan" for the
// values that have no number.
std::string singleText(float v);
std::string doubleText(double v);

// The canonical text of any non-null value: Boolean "true"/"false", numbers
// as above, the text kinds as they are, Binary as lower-case hex.
std::string canonicalText(const Value& v);

// Bytes as lower-case hex.
std::string hexText(std::string_view bytes);

} // namespace kelvara::schema
