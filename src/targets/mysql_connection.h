// A connection to a MySQL or MariaDB server through MariaDB's C client, for
// the MySQL target. The password: the target text's or the dialog's, else
// where the client looks for it (MYSQL_PWD, the [client] group of ~/.my.cnf).
#pragma once

#include "targets/server_connection_parts.h"
#include "targets/target_address.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace kelvara::targets {

// The MySQL engine's part of a TargetAddress: a MySQL/MariaDB login; empty
// (0 for the port) means the client library's default (the [client] option
// group, then its built-in one: localhost over the default socket, the login
// name as user).
struct MySqlLogin {
    std::string user;
    std::string host;
    unsigned port = 0;
    std::string database; // always given
    std::string socket;
};

class MySqlConnection {
public:
    // Logs in as the address says with utf8mb4; strict SQL mode, a 0 given
    // to an AUTO_INCREMENT column kept as 0, LOAD DATA LOCAL refused.
    // Throws ServerError: "can't log in to MySQL/MariaDB at <shown>: <reason>".
    explicit MySqlConnection(const TargetAddress& address);
    ~MySqlConnection();
    MySqlConnection(const MySqlConnection&) = delete;
    MySqlConnection& operator=(const MySqlConnection&) = delete;

    // Runs any number of statements, in order, stopping at the first error.
    void execute(const std::string& sql);
    // Rows of one query.
    std::vector<TextCells> rows(const std::string& sql);
    std::int64_t number(const std::string& sql);
    // A text as a quoted string literal of this connection.
    std::string literal(std::string_view text);
    // The largest statement the server takes (max_allowed_packet).
    std::size_t maxStatementBytes() const { return maxStatementBytes_; }
    // The error number of the last refused statement (0 when none).
    unsigned errorNumber() const { return errorNumber_; }
    // What the server calls itself, e.g. "10.11.19-MariaDB-0+deb12u1".
    std::string serverVersion() const;

private:
    [[noreturn]] void fail(const std::string& what);

    st_mysql* mysql_ = nullptr;
    TargetAddress address_;
    std::size_t maxStatementBytes_ = 0;
    unsigned errorNumber_ = 0;
};

} // namespace kelvara::targets
