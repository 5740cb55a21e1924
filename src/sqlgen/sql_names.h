// Names the generator makes for indexes and constraints: within an engine's
// identifier length, and unique where the engine needs them to be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_set>

namespace kelvara::sqlgen {

struct DialectDescription;

// The length of a name as the engine counts it: UTF-8 bytes, or characters.
std::size_t identifierLength(std::string_view name, bool inBytes);

// The longest start of the name within `limit` (0: no limit), as an engine
// that cuts long names keeps it.
std::string_view cutIdentifier(std::string_view name, std::size_t limit, bool inBytes);

// The name cut to `limit` (0: no limit). A name that is too long keeps its
// start, cut at a character boundary, and ends in "_" and eight hexadecimal
// digits of a hash of the whole name, so two long names that start alike
// stay apart; the result is the same for the same name every time.
std::string fitIdentifier(std::string_view name, std::size_t limit, bool inBytes);

// The name as an engine can hold it that holds no character beyond U+FFFF
// and no name ending in a space (MySQL): each such character (and a NUL) an
// underscore, the spaces at its end left off ("_" when nothing is left).
// A name the engine holds comes back as it is.
std::string nameInPlane0WithoutEndSpace(std::string_view name);
// Whether such an engine holds the name as it is: not empty, no character
// beyond U+FFFF, no NUL, no space at its end.
bool heldInPlane0WithoutEndSpace(std::string_view name);

// The names used so far in one namespace (one table's indexes, or a whole
// database's constraints), compared the way the engine compares them.
class NameRegistry {
public:
    NameRegistry(std::size_t limit, bool inBytes, bool ignoreCase)
        : limit_(limit), inBytes_(inBytes), ignoreCase_(ignoreCase) {}
    explicit NameRegistry(const DialectDescription& dialect);

    // Whether the name (as it would be written) is taken.
    bool taken(std::string_view name) const;
    // The name fitted to the limit; when taken, with "_2", "_3", ... added
    // (within the limit) until it isn't. The result is recorded as taken.
    std::string claim(std::string_view wanted);
    // Records a name as taken as it is.
    void reserve(std::string_view name);
    // Room for about `count` names.
    void expect(std::size_t count);

private:
    // The name as compared: itself, or folded into keyBuffer_.
    std::string_view key(std::string_view name) const;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::size_t limit_;
    bool inBytes_;
    bool ignoreCase_;
    mutable std::string keyBuffer_;
    std::unordered_set<std::string, Hash, std::equal_to<>> used_;
};

} // namespace kelvara::sqlgen
