// Where a move goes: the target text of --to (or what the connection dialog
// gathered) taken apart into what each engine's client library needs. Each
// engine reads its own forms in its file (targets/<engine>_engine.cpp, listed
// by targets/target_engines.h), which says them.
//
// Passwords: one written in the text is used; without one, each client
// library looks in its engine's own places. The program never keeps one, and
// no message shows one: shownText() and maskSecrets() replace it with "***".
#pragma once

#include <any>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::targets {

// A target text that can't be used; what() says why (never with the password).
class TargetAddressError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The key of an engine's row in targets/target_engines.h.
enum class TargetEngine { SQLite, PostgreSQL, MySQL, Jet };

struct TargetAddress {
    TargetEngine engine{}; // set with the part
    // What the engine's client library needs (a file's path, a connection
    // string, a login): a part of the type its engine's own header declares,
    // set by its readAddress or login form and read by its target.
    std::any part;
    // Given in the text (MySQL), or apart from it (the connection dialog);
    // a PostgreSQL text's own password stays inside its connection string.
    std::optional<std::string> password;
    // Every form of the password the text holds (as written and decoded), to
    // be masked wherever a message might repeat it.
    std::vector<std::string> secrets;
    // The text as messages show it, the password replaced by "***".
    std::string shown;

    // The message with every form of the password replaced by "***".
    std::string masked(std::string message) const;

    // The engine's part; throws std::bad_any_cast when the address holds another.
    template <typename Part>
    const Part& partAs() const
    {
        return std::any_cast<const Part&>(part);
    }
};

// Takes a target text apart. Throws TargetAddressError for an unknown kind or
// a text its engine can't read (a malformed URI or connection string, one
// without the file or database it must name).
TargetAddress parseTargetAddress(const std::string& text);

// The text with the password of a target text replaced by "***" (the text
// unchanged when it holds none or can't be read).
std::string shownTargetText(const std::string& text);

// Overwrites the password of a target text with '*' where it stands, as
// long as it was: the program's own command line (argv) no longer shows it
// to other users in the process list once it has been read.
void hidePasswordInPlace(char* text);

// message with every non-empty secret replaced by "***".
std::string maskSecrets(std::string message, const std::vector<std::string>& secrets);

} // namespace kelvara::targets
