/*
 * Turns the values of one record into the bytes of a Jet 4 row. encodeRow walks the layout's
 * columns, sends each non-null value through fixedValueBytes or variableValueBytes according to
 * where the column is kept, then decides which long values stay in the row and assembles the
 * parts. The helpers before it convert a single value and keep no state; what outlives a call is
 * the data handed to the long value stores. A value that doesn't fit its column's type, range or
 * size ends the work with a ValueError instead of being cut or wrapped.
 */
#include "jetwriter/row_encoding.h"

#include "jetwriter/jet4_text.h"
#include "support/text_coding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvara::jetwriter {
namespace {

using schema::Value;
using schema::ValueKind;

// Takes Integer, Boolean and whole Single or Double values, so 3.0 passes and 3.5 throws. Other
// kinds are refused, Currency, Decimal and text among them, even when they spell a whole number.
// Both bounds are inclusive; callers rely on them before they narrow the result to 1, 2 or 4
// bytes.
std::int64_t wholeNumber(const Value& value, std::int64_t low, std::int64_t high)
{
    std::int64_t v = 0;
    switch (value.kind) {
    case ValueKind::Integer:
    case ValueKind::Boolean:
        v = value.integer;
        break;
    case ValueKind::Single:
    case ValueKind::Double:
        if (value.real != std::trunc(value.real) || !std::isfinite(value.real))
            throw ValueError("the value " + schema::canonicalText(value) + " is no whole number");
        v = static_cast<std::int64_t>(value.real);
        break;
    default:
        throw ValueError("the value '" + schema::canonicalText(value) + "' is no whole number");
    }
    if (v < low || v > high)
        throw ValueError("the value " + std::to_string(v) + " lies outside the field's range");
    return v;
}

// Currency is held as an integer count of ten-thousandths, so 25000 comes back as 2.5. Text,
// Decimal, DateTime and Null have no number here and throw.
double realNumber(const Value& value)
{
    switch (value.kind) {
    case ValueKind::Single:
    case ValueKind::Double:
        return value.real;
    case ValueKind::Integer:
    case ValueKind::Boolean:
        return static_cast<double>(value.integer);
    case ValueKind::Currency:
        return static_cast<double>(value.integer) / 10000.0;
    default:
        throw ValueError("the value '" + schema::canonicalText(value) + "' is no number");
    }
}

// Counts days from 1970-01-01 in the Gregorian calendar, negative before it. 1899-12-30 gives
// -25569.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is taken to start in March, so that a leap day falls at its end and shifts no later
    // month; January and February belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first; the year within the
    // 400-year era then stays in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves the zero day to 1970-01-01. That date itself has
    // era 4, year 369 and day 306 of the March year: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Braces and hyphens are dropped wherever they stand, and 32 hex digits must remain. A first group
// of 00112233 is stored as 33 22 11 00, while the last eight bytes keep their written order.
std::string guidBytes(std::string_view text)
{
    std::string hex;
    for (const char c : text)
        if (c != '-' && c != '{' && c != '}')
            hex += c;
    if (hex.size() != 32)
        throw ValueError("'" + std::string(text) + "' is no GUID");
    unsigned char b[16];
    for (int i = 0; i < 16; ++i) {
        const int high = support::hexDigitValue(hex[2 * i]);
        const int low = support::hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            throw ValueError("'" + std::string(text) + "' is no GUID");
        b[i] = static_cast<unsigned char>(high * 16 + low);
    }
    // The first three groups are stored little-endian.
    const unsigned char stored[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                      b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    return std::string(reinterpret_cast<const char*>(stored), 16);
}

// The 17 bytes of a Decimal: sign (0x80 negative), then the magnitude
// scaled to the column's scale as four 32-bit little-endian words, the
// most significant first.
std::string decimalBytes(const ColumnLayout& column, const Value& value)
{
    std::string text = value.kind == ValueKind::Decimal || value.kind == ValueKind::Text ? value.text
                                                                                        : schema::canonicalText(value);
    bool negative = false;
    std::size_t i = 0;
    // The sign is consumed here, so a second one further on is rejected as a non-digit.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::string digits;
    // -1 means no point has been seen yet; from the point on this counts the digits after it. A
    // second point therefore falls through to the error.
    int fraction = -1;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && fraction < 0)
            fraction = 0;
        else if (text[i] >= '0' && text[i] <= '9') {
            digits += text[i];
            if (fraction >= 0)
                ++fraction;
        } else
            throw ValueError("'" + text + "' is no decimal number");
    }
    if (fraction < 0)
        fraction = 0;
    // Surplus zeros at the end carry no value, so with scale 2 the text 1.500 is accepted as 1.50,
    // while 1.505 is refused below rather than rounded.
    while (fraction > column.scale && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --fraction;
    }
    if (fraction > column.scale)
        throw ValueError("the value " + text + " has more digits after the point than the field's scale " +
                         std::to_string(column.scale));
    // Pads up to the column's scale so the digits read as one integer: 1.5 at scale 2 becomes 150.
    // The check above keeps the subtraction from going negative.
    digits.append(static_cast<std::size_t>(column.scale - fraction), '0');
    unsigned __int128 magnitude = 0;
    const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / 10;
    for (const char c : digits) {
        if (magnitude > limit)
            throw ValueError("the value " + text + " is too large for a Decimal field");
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    std::string out(17, '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    // Zero is given no sign, so -0.00 and 0 have the same bytes.
    b[0] = negative && magnitude != 0 ? 0x80 : 0x00;
    for (int word = 0; word < 4; ++word)
        put32(b + 1 + 4 * word, static_cast<std::uint32_t>(magnitude >> (32 * (3 - word))));
    return out;
}

// The low `size` bytes of `v`, lowest first, whatever the byte order of the host. Signed callers
// cast first, which keeps two's complement: -2 in two bytes is FE FF.
std::string littleEndian(std::uint64_t v, std::size_t size)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

std::u16string storedText(const Value& value)
{
    return utf16FromUtf8(value.kind == ValueKind::Text ? value.text : schema::canonicalText(value));
}

// Null counts as False, since a Yes/No column has no other way to hold it; any nonzero number is
// True. Text throws in realNumber.
bool storedBoolean(const Value& value)
{
    return !value.isNull() && realNumber(value) != 0;
}

// The day number of a DateTime column: whole days from 1899-12-30 plus the time as a fraction of a
// day. 2000-01-01 12:00:00 gives 36526.5.
double jetDayNumber(std::string_view text)
{
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string s(text);
    // Three matched fields are enough; a missing time part stays zero, which is midnight.
    if (std::sscanf(s.c_str(), "%d-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute, &second) < 3 || month < 1 ||
        month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
        throw ValueError("'" + s + "' is no date");
    const std::int64_t days = daysFromCivil(year, month, day) - daysFromCivil(1899, 12, 30);
    // For 1899-12-29 06:00 the days are -1 and the fraction 0.25, so the result is -1.25, not
    // -0.75.
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before 1899-12-30 the whole days count down and the time still counts up.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

// Expects a value that isn't Null; encodeRow skips those beforehand. The size of the result
// follows from the column's type, or from storedSize for text and binary.
std::string fixedValueBytes(const ColumnLayout& column, const Value& value)
{
    switch (column.type) {
    case kJetByte:
        return littleEndian(static_cast<std::uint64_t>(wholeNumber(value, 0, 255)), 1);
    case kJetInteger:
        return littleEndian(static_cast<std::uint64_t>(wholeNumber(value, -32768, 32767)), 2);
    case kJetLong:
        return littleEndian(static_cast<std::uint64_t>(wholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                                                   std::numeric_limits<std::int32_t>::max())),
                            4);
    case kJetCurrency: {
        std::int64_t scaled = 0;
        if (value.kind == ValueKind::Currency)
            scaled = value.integer;
        else if (value.kind == ValueKind::Integer)
            scaled = value.integer * 10000;
        else
            scaled = static_cast<std::int64_t>(std::llround(realNumber(value) * 10000.0));
        return littleEndian(static_cast<std::uint64_t>(scaled), 8);
    }
    case kJetSingle: {
        const float f = static_cast<float>(realNumber(value));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return littleEndian(bits, 4);
    }
    case kJetDouble:
    case kJetDateTime: {
        // Dates and text are parsed as a date; a plain number is taken as a day number already.
        const double d = column.type == kJetDateTime
                             ? (value.kind == ValueKind::DateTime || value.kind == ValueKind::Text ? jetDayNumber(value.text)
                                                                                                  : realNumber(value))
                             : realNumber(value);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, 8);
        return littleEndian(bits, 8);
    }
    case kJetGuid:
        return guidBytes(value.text);
    case kJetNumeric:
        return decimalBytes(column, value);
    case kJetText: { // fixed length: padded with spaces
        std::u16string text = storedText(value);
        // storedSize counts bytes and each UTF-16 unit takes two.
        if (text.size() * 2 > column.storedSize)
            throw ValueError("the text is longer than the field's " + std::to_string(column.storedSize / 2) +
                             " characters");
        text.resize(column.storedSize / 2, u' ');
        return ucs2Bytes(text);
    }
    case kJetBinary: {
        std::string bytes = value.text;
        if (bytes.size() > column.storedSize)
            throw ValueError("the value is longer than the field's " + std::to_string(column.storedSize) + " bytes");
        bytes.resize(column.storedSize, '\0');
        return bytes;
    }
    default:
        throw ValueError("the field's type has no fixed size");
    }
}

std::string variableValueBytes(const ColumnLayout& column, const Value& value)
{
    switch (column.type) {
    case kJetText: {
        const std::u16string text = storedText(value);
        // The limit applies to the uncompressed length, so text that compression would shrink
        // below storedSize is still refused.
        if (text.size() * 2 > column.storedSize)
            throw ValueError("the text is longer than the field's " + std::to_string(column.storedSize / 2) +
                             " characters");
        return jetTextBytes(text, column.compressed());
    }
    case kJetMemo: {
        const std::u16string text = storedText(value);
        return jetTextBytes(text, column.compressed() && text.size() <= kMaxCompressedMemoCharacters);
    }
    case kJetBinary:
        if (value.text.size() > column.storedSize)
            throw ValueError("the value is longer than the field's " + std::to_string(column.storedSize) + " bytes");
        return value.text;
    case kJetOle:
        return value.text;
    default: // a fixed-size type kept among the variable columns
        return fixedValueBytes(column, value);
    }
}

// `values` runs parallel to layout.columns, and a Null is a Value of that kind, not a null
// pointer. `longValues` is indexed by varIndex and needs a store wherever a long value may leave
// the row. The row is built as column count, fixed area, variable data, offset table, variable
// count, mask.
std::string encodeRow(const TableLayout& layout, const std::vector<const Value*>& values,
                      std::vector<LongValueColumn*>& longValues)
{
    const std::size_t columns = layout.columns.size();
    const std::size_t maskSize = (columns + 7) / 8;
    std::string fixed(layout.fixedSize, '\0');
    std::string mask(maskSize, '\0');
    std::vector<std::string> variable(layout.varCount);
    // Long values: their bytes, and whether they stay in the row.
    struct Long {
        std::size_t var;
        std::string bytes;
    };
    std::vector<Long> longs;
    for (std::size_t c = 0; c < columns; ++c) {
        const ColumnLayout& column = layout.columns[c];
        const Value& value = *values[c];
        // One bit per column, lowest bit first: column 9 is bit 1 of the second byte.
        auto setPresent = [&] { mask[c / 8] = static_cast<char>(mask[c / 8] | (1 << (c % 8))); };
        // A Yes/No column has no bytes of its own; its mask bit is the value, so it must be
        // handled before the Null test.
        if (column.type == kJetBoolean) {
            if (storedBoolean(value))
                setPresent();
            continue;
        }
        // The bit stays clear. A fixed column keeps its zeroed place, so the offsets of the others
        // hold, and a variable one keeps an empty entry.
        if (value.isNull())
            continue;
        setPresent();
        if (column.fixed) {
            const std::string bytes = fixedValueBytes(column, value);
            std::memcpy(fixed.data() + column.fixedOffset, bytes.data(), bytes.size());
            continue;
        }
        if (column.longValue()) {
            std::string bytes = variableValueBytes(column, value);
            if (bytes.size() > kMaxLongValueSize)
                throw ValueError("the value of " + std::to_string(bytes.size()) + " bytes is larger than 1 GB");
            longs.push_back({column.varIndex, std::move(bytes)});
        } else {
            variable[column.varIndex] = variableValueBytes(column, value);
        }
    }
    // One offset for each variable column, one for the end of the data, and the count: 8 bytes for
    // two columns. Without variable columns nothing is written.
    const std::size_t tableSize = layout.varCount > 0 ? 2 + 2 * (layout.varCount + 1) : 0;
    // Reads `variable` as it stands at the call. While inline values are being chosen, the entries
    // of long values are still empty, so `inlineBytes` has to account for them; once they are
    // filled, rowSize(0) is the whole row.
    auto rowSize = [&](std::size_t inlineBytes) {
        std::size_t size = 2 + fixed.size() + tableSize + maskSize + inlineBytes;
        for (std::size_t v = 0; v < variable.size(); ++v)
            size += variable[v].size();
        return size;
    };
    // Long values short enough stay inline, unless the row is then too large.
    std::sort(longs.begin(), longs.end(), [](const Long& a, const Long& b) { return a.bytes.size() < b.bytes.size(); });
    std::size_t inlineBytes = 0;
    std::size_t inlineCount = 0;
    for (const Long& value : longs) {
        const std::size_t size = kLongValueReferenceSize + value.bytes.size();
        // With the shortest first, whatever fails here fails for every later value too, so the
        // inline ones are exactly the first inlineCount.
        if (value.bytes.size() > kMaxInlineLongValue || rowSize(inlineBytes + size) > kMaxRowSize)
            break;
        inlineBytes += size;
        ++inlineCount;
    }
    for (std::size_t l = 0; l < longs.size(); ++l) {
        Long& value = longs[l];
        // The length shares a 32-bit word with the inline flag. An empty value normally takes this
        // path as well and gets a bare reference; the branch after it serves one whose reference
        // no longer fit, told from Null by its mask bit alone.
        if (l < inlineCount)
            variable[value.var] = longValueReference(static_cast<std::uint32_t>(value.bytes.size()) | kLongValueInline, 0) +
                                  value.bytes;
        else if (value.bytes.empty())
            variable[value.var].clear(); // an empty value: present, no bytes
        else
            variable[value.var] = longValues[value.var]->store(value.bytes);
    }
    const std::size_t size = rowSize(0);
    if (size > kMaxRowSize)
        throw ValueError("the row takes " + std::to_string(size) + " bytes, more than the " +
                         std::to_string(kMaxRowSize) + " a Jet 4 page holds");
    std::string row;
    row.reserve(size);
    appendLe16(row, static_cast<std::uint16_t>(columns));
    row += fixed;
    std::vector<std::uint16_t> offsets(layout.varCount + 1);
    for (std::size_t v = 0; v < variable.size(); ++v) {
        // Offsets count from the start of the row, including the two bytes of the column count.
        offsets[v] = static_cast<std::uint16_t>(row.size());
        row += variable[v];
    }
    if (layout.varCount > 0) {
        offsets[layout.varCount] = static_cast<std::uint16_t>(row.size());
        // The table is written backwards, end offset first. With 4 fixed bytes and values of 3 and
        // 0 bytes the offsets are 6, 9 and 9, stored as 9, 9, 6 and then the count 2. Equal
        // neighbours mean a value without bytes.
        for (std::size_t v = layout.varCount + 1; v-- > 0;)
            appendLe16(row, offsets[v]);
        appendLe16(row, layout.varCount);
    }
    row += mask;
    return row;
}

} // namespace kelvara::jetwriter
