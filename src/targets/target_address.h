// Where a move goes: the target text of --to (or what the connection dialog
// gathered) taken apart into what each engine's client library needs. Each
// engine reads its own forms in its file (targets/<engine>_engine.cpp, listed
// by targets/target_engines.h), which says them.
//
// Passwords: one written in the text is used; without one, each client
// library looks in its engine's own places. The program never keeps one, and
// no message shows one: shownText() and maskSecrets() replace it with "***".
#pragma once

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

// The parts of a MySQL/MariaDB login; empty (0 for the port) means the client
// library's default (the [client] option group, then its built-in one:
// localhost over the default socket, the login name as user).
struct MySqlLogin {
    std::string user;
    std::string host;
    unsigned port = 0;
    std::string database; // always given
    std::string socket;
};

struct TargetAddress {
    TargetEngine engine = TargetEngine::SQLite;
    std::string sqlitePath;    // SQLite
    std::string jetPath;       // Jet 4: the new .mdb file
    std::string conninfo;      // PostgreSQL: the URI or key=value string for libpq
    MySqlLogin mysql;          // MySQL
    // Given in the text (MySQL), or apart from it (the connection dialog);
    // a PostgreSQL text's own password stays inside conninfo for libpq.
    std::optional<std::string> password;
    // Every form of the password the text holds (as written and decoded), to
    // be masked wherever a message might repeat it.
    std::vector<std::string> secrets;
    // The text as messages show it, the password replaced by "***".
    std::string shown;

    // The message with every form of the password replaced by "***".
    std::string masked(std::string message) const;
};

// Takes a target text apart. Throws TargetAddressError for an unknown kind or
// a text its engine can't read (a malformed URI or connection string, one
// without the file or database it must name).
TargetAddress parseTargetAddress(const std::string& text);

// A PostgreSQL key=value connection string for the dialog's fields: empty
// fields are left out (libpq's defaults apply), values quoted as libpq reads
// them (targets/postgresql_engine.cpp).
std::string postgresConninfo(const std::string& host, unsigned port, const std::string& database,
                             const std::string& user);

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
