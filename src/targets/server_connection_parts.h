// What the server connections (targets/postgresql_connection.h,
// targets/mysql_connection.h) share: the error a server or its client library
// gives, rows as text, the time limit of a login, and the small helpers their
// answers are read with.
//
// Logging in: the target's own parts; the password from the target text or
// the connection dialog, else where the client library itself looks for it.
// Every message is passed through the target's masking, so a password never
// shows even where a server or library repeats one.
#pragma once

#include "targets/target.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::targets {

// A server or its client library refused something; what() is the message
// for the user, password masked.
class ServerError : public TargetError {
public:
    using TargetError::TargetError;
};

// Rows as text (NULL as nullopt), for the few queries a target asks.
using TextCells = std::vector<std::optional<std::string>>;

// How long logging in may take when the target text sets no limit of its
// own (PostgreSQL: connect_timeout or PGCONNECT_TIMEOUT): a server that
// never answers, behind a firewall that drops the packets, fails then
// instead of holding an export (and its Cancel) for the system's TCP
// timeout of minutes.
inline constexpr int kConnectTimeoutSeconds = 30;

// The text without the line ends and spaces a library's message ends with.
std::string withoutTrailingSpace(std::string text);

// The first column of the first row as a number (a count); throws
// ServerError naming the query when it is none.
std::int64_t firstNumber(const std::vector<TextCells>& rows, const std::string& sql);

} // namespace kelvara::targets
