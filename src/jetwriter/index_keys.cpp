#include "jetwriter/index_keys.h"

#include "schema/snapshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace kelvara::jetwriter {

namespace {

// The General sort order's codes, one word per UTF-16 code unit (the layout is
// described in tools/make_text_index_codes.py, which writes the table).
constexpr std::uint64_t kTextCodes[0x10000] = {
#include "jetwriter/index_text_codes.inc"
};

constexpr unsigned char kAscendingValue = 0x7F;
constexpr unsigned char kAscendingNull = 0x00;
constexpr unsigned char kDescendingValue = 0x80;
constexpr unsigned char kDescendingNull = 0xFF;
constexpr unsigned char kBooleanYes = 0x00; // ascending; No is FF
constexpr unsigned char kBooleanNo = 0xFF;

// Text is indexed up to the longest Text field, 255 characters.
constexpr std::size_t kMaxIndexedTextLength = 255;

void flip(std::string& bytes, std::size_t from)
{
    for (std::size_t i = from; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~static_cast<unsigned char>(bytes[i]));
}

void requireLength(std::string_view bytes, std::size_t length, const char* what)
{
    if (bytes.size() != length)
        throw std::invalid_argument(std::string("an index key's ") + what + " value has " +
                                    std::to_string(bytes.size()) + " bytes instead of " + std::to_string(length));
}

// The little-endian bytes of a number, big-endian.
std::string bigEndian(std::string_view little)
{
    return std::string(little.rbegin(), little.rend());
}

// Byte: as it is.
void appendByte(std::string& key, std::string_view v, bool ascending)
{
    requireLength(v, 1, "Byte");
    const std::size_t from = key.size();
    key += v;
    if (!ascending)
        flip(key, from);
}

// Integer, Long, Currency: two's complement with the sign bit flipped.
void appendSigned(std::string& key, std::string_view v, std::size_t length, const char* what, bool ascending)
{
    requireLength(v, length, what);
    const std::size_t from = key.size();
    key += bigEndian(v);
    key[from] = static_cast<char>(static_cast<unsigned char>(key[from]) ^ 0x80);
    if (!ascending)
        flip(key, from);
}

// Single, Double, Date/Time: IEEE numbers; a positive one with its sign bit
// flipped, a negative one with every bit flipped (so that it sorts below).
void appendFloating(std::string& key, std::string_view v, std::size_t length, const char* what, bool ascending)
{
    requireLength(v, length, what);
    const std::size_t from = key.size();
    key += bigEndian(v);
    const bool negative = (static_cast<unsigned char>(key[from]) & 0x80) != 0;
    if (!negative)
        key[from] = static_cast<char>(static_cast<unsigned char>(key[from]) ^ 0x80);
    if (negative == ascending)
        flip(key, from);
}

// Binary data and GUIDs: 8-byte groups, each followed by the number of its
// bytes in use, 9 for a full group that more follow; the last group padded
// with zeros. Descending flips every byte but the 9s.
void appendGroups(std::string& key, std::string_view v, bool ascending)
{
    std::size_t pos = 0;
    while (v.size() - pos > 8) {
        const std::size_t from = key.size();
        key += v.substr(pos, 8);
        if (!ascending)
            flip(key, from);
        key += '\x09';
        pos += 8;
    }
    const std::size_t rest = v.size() - pos;
    if (rest == 0)
        return;
    const std::size_t from = key.size();
    key += v.substr(pos);
    key.append(8 - rest, '\0');
    key += static_cast<char>(rest);
    if (!ascending)
        flip(key, from);
}

// Decimal: stored as a sign byte (80 negative) and the unscaled magnitude in
// four 4-byte groups, most significant first, each group little-endian. The
// key has the magnitude big-endian behind FF (positive) or 00 (negative);
// negative values, and positive ones of a descending column, flipped. (Jet 4
// orders descending Decimal columns this way; Access 2007 changed it.)
void appendDecimal(std::string& key, std::string_view v, bool ascending)
{
    requireLength(v, 17, "Decimal");
    const std::size_t from = key.size();
    const bool negative = (static_cast<unsigned char>(v[0]) & 0x80) != 0;
    key += v[0];
    for (std::size_t group = 0; group < 4; ++group)
        key += bigEndian(v.substr(1 + 4 * group, 4));
    if (negative == ascending)
        flip(key, from);
    key[from] = static_cast<char>(negative ? 0x00 : 0xFF);
}

// A GUID as stored (first three groups little-endian) in textual order.
std::string guidInTextOrder(std::string_view v)
{
    requireLength(v, 16, "GUID");
    std::string out(v);
    std::reverse(out.begin(), out.begin() + 4);
    std::reverse(out.begin() + 4, out.begin() + 6);
    std::reverse(out.begin() + 6, out.begin() + 8);
    return out;
}

// --- Text -----------------------------------------------------------------

enum class CodeKind : unsigned {
    Ignored = 0,
    Plain = 1,
    Accented = 2,
    Unprintable = 3,
    AccentModifier = 4,
    AccentedFlagged = 5,
    HighSurrogate = 6,
    LowSurrogate = 7,
};

struct CharCode {
    CodeKind kind;
    std::array<unsigned char, 4> inlineBytes;
    unsigned inlineLength;
    std::array<unsigned char, 2> extraBytes;
    unsigned extraLength;
    unsigned char flag;
};

// A surrogate's inline code is computed, as the code data leaves them out:
// a high surrogate 10238 below its value; a low one by its place in its
// block of 1024 (Jackcess, GeneralLegacyIndexCodes: the surrogate handlers).
unsigned surrogateCode(char16_t unit, CodeKind kind)
{
    if (kind == CodeKind::HighSurrogate)
        return unit - 10238u;
    const unsigned place = (unit - 0xDC00u) % 1024;
    const unsigned offset = place < 8 ? 9992 : place < 8 + 254 ? 9990 : place < 8 + 2 * 254 ? 9988 : place < 8 + 3 * 254 ? 9986 : 9984;
    return unit - offset;
}

CharCode codeOf(char16_t unit)
{
    const std::uint64_t w = kTextCodes[unit];
    CharCode c{};
    c.kind = static_cast<CodeKind>(w & 7);
    if (c.kind == CodeKind::HighSurrogate || c.kind == CodeKind::LowSurrogate) {
        const unsigned code = surrogateCode(unit, c.kind);
        c.inlineBytes = {static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF), 0, 0};
        c.inlineLength = 2;
        c.extraBytes = {0x3F, 0};
        c.extraLength = 1;
        return c;
    }
    c.inlineLength = (w >> 3) & 7;
    c.extraLength = (w >> 6) & 3;
    c.flag = static_cast<unsigned char>((w >> 8) & 3);
    for (unsigned i = 0; i < 4; ++i)
        c.inlineBytes[i] = static_cast<unsigned char>(w >> (16 + 8 * i));
    for (unsigned i = 0; i < 2; ++i)
        c.extraBytes[i] = static_cast<unsigned char>(w >> (48 + 8 * i));
    return c;
}

// The accent codes: one code (or more) per character with an inline code, 02
// for a character without an accent, written only up to the last accent.
struct AccentCodes {
    bool used = false;
    std::string bytes;
    std::size_t characters = 0; // characters the codes cover
    std::size_t leadingModifiers = 0; // a modifier that came before any accent

    void padTo(std::size_t character)
    {
        if (characters < character) {
            bytes.append(character - characters, '\x02');
            characters = character;
        }
    }
    void add(const unsigned char* codes, unsigned length, std::size_t character)
    {
        used = true;
        padTo(character);
        bytes.append(reinterpret_cast<const char*>(codes), length);
        ++characters;
    }
    // A modifier changes the accent code written last.
    void modify(unsigned char modifier, std::size_t character)
    {
        used = true;
        padTo(character);
        if (bytes.empty()) {
            bytes += static_cast<char>(modifier);
            leadingModifiers = 1;
        } else {
            bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back()) + modifier);
        }
    }
    // Trailing codes 00..02 say nothing and are dropped.
    bool trimmed()
    {
        while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) <= 0x02)
            bytes.pop_back();
        return used && !bytes.empty();
    }
};

constexpr unsigned char kTextEnd = 0x01;
constexpr unsigned char kKeyEnd = 0x00;
constexpr unsigned char kFlagsStart = 0x80;
constexpr unsigned char kFlagTrailing = 0x03; // the flag that says nothing at the end
constexpr char kFlagsSuffix[] = {'\xFF', '\x02', '\x80', '\xFF', '\x80'};
constexpr unsigned char kFlagsBeforeUnprintable = 0xFF;
constexpr unsigned kUnprintableStart = 7;
constexpr unsigned kUnprintableStep = 4;
constexpr unsigned kUnprintableMark = 0x8000;
constexpr unsigned char kUnprintableMiddle = 0x06;

// The flags of accented characters of the second kind, three to a byte.
void appendFlags(std::string& key, std::string flags)
{
    while (!flags.empty() && static_cast<unsigned char>(flags.back()) == kFlagTrailing)
        flags.pop_back();
    unsigned char current = kFlagsStart;
    unsigned inByte = 0;
    for (char f : flags) {
        current = static_cast<unsigned char>(current | (static_cast<unsigned char>(f) << ((2 - inByte) * 2)));
        if (++inByte == 3) {
            key += static_cast<char>(current);
            current = kFlagsStart;
            inByte = 0;
        }
    }
    if (inByte > 0)
        key += static_cast<char>(current);
    key.append(kFlagsSuffix, sizeof kFlagsSuffix);
}

std::u16string_view indexedPart(std::u16string_view text)
{
    text = text.substr(0, std::min(text.size(), kMaxIndexedTextLength));
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    return text;
}

void appendText(std::string& key, std::u16string_view text, bool ascending)
{
    text = indexedPart(text);
    const std::size_t from = key.size();
    AccentCodes accents;
    std::string unprintable;
    std::string flags;
    std::size_t character = 0; // characters with an inline code so far
    for (char16_t unit : text) {
        const CharCode c = codeOf(unit);
        const std::size_t at = character;
        if (c.inlineLength > 0) {
            key.append(reinterpret_cast<const char*>(c.inlineBytes.data()), c.inlineLength);
            ++character;
        }
        switch (c.kind) {
        case CodeKind::Ignored:
        case CodeKind::Plain:
            break;
        case CodeKind::Accented:
        case CodeKind::AccentedFlagged:
        case CodeKind::HighSurrogate:
        case CodeKind::LowSurrogate:
            if (c.extraLength > 0)
                accents.add(c.extraBytes.data(), c.extraLength, at);
            if (c.kind == CodeKind::AccentedFlagged)
                flags += static_cast<char>(c.flag);
            break;
        case CodeKind::AccentModifier:
            accents.modify(c.extraBytes[0], at);
            break;
        case CodeKind::Unprintable: {
            // Its place counts the accent codes, also those not written yet.
            std::size_t place = at;
            if (accents.used)
                place = accents.bytes.size() + (at - accents.characters) - accents.leadingModifiers;
            const unsigned mark = static_cast<unsigned>(kUnprintableStart + kUnprintableStep * place) | kUnprintableMark;
            unprintable += static_cast<char>((mark >> 8) & 0xFF);
            unprintable += static_cast<char>(mark & 0xFF);
            unprintable += static_cast<char>(kUnprintableMiddle);
            unprintable.append(reinterpret_cast<const char*>(c.extraBytes.data()), c.extraLength);
            break;
        }
        }
    }
    key += static_cast<char>(kTextEnd);
    const bool hasAccents = accents.trimmed();
    const bool hasUnprintable = !unprintable.empty();
    const bool hasFlags = !flags.empty();
    if (hasAccents)
        key += accents.bytes;
    if (hasUnprintable || hasFlags) {
        key += static_cast<char>(kTextEnd);
        key += static_cast<char>(kTextEnd);
        if (hasFlags) {
            appendFlags(key, flags);
            if (hasUnprintable)
                key += static_cast<char>(kFlagsBeforeUnprintable);
        }
        if (hasUnprintable) {
            key += static_cast<char>(kTextEnd);
            key += unprintable;
        }
    }
    if (!ascending) {
        key += static_cast<char>(kKeyEnd);
        flip(key, from);
    }
    key += static_cast<char>(kKeyEnd);
}

} // namespace

bool isIndexableType(int type)
{
    using namespace schema;
    switch (type) {
    case dbBoolean: case dbByte: case dbInteger: case dbLong: case dbCurrency: case dbSingle:
    case dbDouble: case dbDate: case dbBinary: case dbText: case dbMemo: case dbGUID:
    case dbNumeric: case dbDecimal:
        return true;
    default:
        return false;
    }
}

void appendIndexKey(std::string& key, const IndexColumn& column, const KeyValue& value)
{
    using namespace schema;
    const bool asc = column.ascending;
    if (column.type == dbBoolean) {
        // The row's null mask is the value: a Boolean is never null.
        const bool yes = !value.isNull && !value.bytes.empty() && value.bytes[0] != 0;
        key += static_cast<char>(asc ? kAscendingValue : kDescendingValue);
        key += static_cast<char>((yes == asc) ? kBooleanYes : kBooleanNo);
        return;
    }
    if (!isIndexableType(column.type))
        throw std::invalid_argument("a field of type " + std::to_string(column.type) + " can't be part of an index");
    if (value.isNull) {
        key += static_cast<char>(asc ? kAscendingNull : kDescendingNull);
        return;
    }
    key += static_cast<char>(asc ? kAscendingValue : kDescendingValue);
    switch (column.type) {
    case dbByte: appendByte(key, value.bytes, asc); break;
    case dbInteger: appendSigned(key, value.bytes, 2, "Integer", asc); break;
    case dbLong: appendSigned(key, value.bytes, 4, "Long", asc); break;
    case dbCurrency: appendSigned(key, value.bytes, 8, "Currency", asc); break;
    case dbSingle: appendFloating(key, value.bytes, 4, "Single", asc); break;
    case dbDouble: appendFloating(key, value.bytes, 8, "Double", asc); break;
    case dbDate: appendFloating(key, value.bytes, 8, "Date/Time", asc); break;
    case dbNumeric:
    case dbDecimal: appendDecimal(key, value.bytes, asc); break;
    case dbGUID: appendGroups(key, guidInTextOrder(value.bytes), asc); break;
    case dbBinary: appendGroups(key, value.bytes, asc); break;
    case dbText:
    case dbMemo: appendText(key, value.text, asc); break;
    default: break;
    }
}

std::string indexKey(const std::vector<IndexColumn>& columns, const std::vector<KeyValue>& values)
{
    if (columns.size() != values.size())
        throw std::invalid_argument("an index key needs one value per column");
    std::string key;
    for (std::size_t i = 0; i < columns.size(); ++i)
        appendIndexKey(key, columns[i], values[i]);
    return key;
}

std::string textKeyBytes(std::u16string_view text, bool ascending)
{
    std::string key;
    appendText(key, text, ascending);
    return key;
}

} // namespace kelvara::jetwriter
