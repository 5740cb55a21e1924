// Index and constraint names.
#include "sqlgen/sql_names.h"

#include "sqlgen/sql_dialect.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kelvara::sqlgen {
namespace {

// Fits index and constraint names to an engine's length limit and keeps them distinct within a
// namespace. NameRegistry::claim() fits the wanted name, compares it in the form key() gives and
// records it in used_, trying numbered forms while the result is taken. Lengths count bytes or
// UTF-8 characters; either way cuts fall between characters, since a byte of the form 10xxxxxx
// continues the one before it.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `name` that is at most `limit` long.
std::string_view startWithin(std::string_view name, std::size_t limit, bool inBytes)
{
    std::size_t units = 0;
    std::size_t end = 0;
    while (end < name.size()) {
        std::size_t next = end + 1;
        while (next < name.size() && continuationByte(name[next]))
            ++next;
        // A character is taken whole or not at all: "aéé" with a limit of 4 bytes gives "aé", 3
        // bytes, as the second é would make 5.
        const std::size_t add = inBytes ? next - end : 1;
        if (units + add > limit)
            break;
        units += add;
        end = next;
    }
    return name.substr(0, end);
}

std::uint32_t fnv1a(std::string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::string_view cutIdentifier(std::string_view name, std::size_t limit, bool inBytes)
{
    return limit == 0 ? name : startWithin(name, limit, inBytes);
}

std::size_t identifierLength(std::string_view name, bool inBytes)
{
    if (inBytes)
        return name.size();
    std::size_t characters = 0;
    for (const char c : name)
        if (!continuationByte(c))
            ++characters;
    return characters;
}

std::string fitIdentifier(std::string_view name, std::size_t limit, bool inBytes)
{
    if (limit == 0 || identifierLength(name, inBytes) <= limit)
        return std::string(name);
    char tail[16];
    std::snprintf(tail, sizeof tail, "_%08x", static_cast<unsigned>(fnv1a(name)));
    const std::size_t tailLength = 9;
    // The tail is ASCII, so it is 9 long in bytes and characters alike: a limit of 64 leaves 55
    // for the start.
    std::string fitted(startWithin(name, limit > tailLength ? limit - tailLength : 0, inBytes));
    fitted += tail;
    return fitted;
}

bool heldInPlane0WithoutEndSpace(std::string_view name)
{
    return !name.empty() && name.back() != ' ' && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xF0 || byte == 0;
    });
}

std::string nameInPlane0WithoutEndSpace(std::string_view name)
{
    if (heldInPlane0WithoutEndSpace(name))
        return std::string(name);
    std::string held;
    held.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        if (lead >= 0xF0) { // a four-byte sequence: beyond U+FFFF
            held += '_';
            ++i;
            while (i < name.size() && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80)
                ++i;
            continue;
        }
        held += lead == 0 ? '_' : name[i];
        ++i;
    }
    // Trimming comes after the replacement, so an underscore put in for a character protects the
    // spaces before it.
    const std::size_t end = held.find_last_not_of(' ');
    if (end == std::string::npos)
        return std::string(1, '_');
    held.resize(end + 1);
    return held;
}

NameRegistry::NameRegistry(const DialectDescription& dialect)
    : NameRegistry(dialect.identifierLimit, dialect.limitInBytes, dialect.namesIgnoreCase)
{
}

// When case is ignored, the view points into keyBuffer_ and holds only until the next call, so it
// must be used or copied at once. Only A to Z are folded.
std::string_view NameRegistry::key(std::string_view name) const
{
    if (!ignoreCase_)
        return name;
    keyBuffer_.assign(name);
    for (char& c : keyBuffer_)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return keyBuffer_;
}

bool NameRegistry::taken(std::string_view name) const { return used_.find(key(name)) != used_.end(); }

void NameRegistry::reserve(std::string_view name) { used_.emplace(key(name)); }

void NameRegistry::expect(std::size_t count) { used_.reserve(count); }

std::string NameRegistry::claim(std::string_view wanted)
{
    std::string name = fitIdentifier(wanted, limit_, inBytes_);
    if (used_.emplace(key(name)).second)
        return name;
    for (int n = 2; taken(name); ++n) {
        std::string suffix(1, '_');
        suffix += std::to_string(n);
        // Each number goes on the wanted name, not on the last attempt, with room made for it:
        // under a limit of 64, a 63-character ASCII name becomes its first 53 characters, the 9 of
        // the hash tail and "_2".
        name = limit_ == 0 ? std::string(wanted) : fitIdentifier(wanted, limit_ - suffix.size(), inBytes_);
        name += suffix;
    }
    reserve(name);
    return name;
}

} // namespace kelvara::sqlgen
