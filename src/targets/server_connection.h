// Connections to the database servers a move writes into, each over its
// engine's own client library: PostgreSQL through libpq, MySQL and MariaDB
// through MariaDB's C client.
//
// Logging in: the target's own parts; the password from the target text or
// the connection dialog, else where the client library itself looks for it
// (PGPASSWORD, ~/.pgpass or PGPASSFILE; MYSQL_PWD, the [client] group of
// ~/.my.cnf). Every message is passed through the target's masking, so a
// password never shows even where a server or library repeats one.
#pragma once

#include "targets/target.h"
#include "targets/target_address.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct st_mysql;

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

class PostgresConnection {
public:
    // Logs in as the address says, with UTF-8 as the client encoding.
    // Throws ServerError: "can't log in to PostgreSQL at <shown>: <reason>".
    explicit PostgresConnection(const TargetAddress& address);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs statements; throws ServerError with the server's message (and
    // its SQLSTATE in sqlState()).
    void execute(const std::string& sql);
    // Rows of one query.
    std::vector<TextCells> rows(const std::string& sql);
    // The first column of the first row as a number (a count).
    std::int64_t number(const std::string& sql);
    // A text as a string literal of this connection ('...', quotes doubled,
    // E'' never needed with standard_conforming_strings).
    std::string literal(std::string_view text);

    // COPY ... FROM STDIN: start, send any number of pieces, end (which
    // throws the server's message for a refused row), or abort (the
    // transaction is then failed and must be rolled back).
    void copyStart(const std::string& copySql);
    void copySend(std::string_view data);
    void copyEnd();
    void copyAbort(const char* reason) noexcept;
    bool copying() const { return copying_; }

    // The SQLSTATE of the last refused statement ("" when none).
    const std::string& sqlState() const { return sqlState_; }
    // Quietly runs ROLLBACK (after a failure or a cancel); never throws.
    void rollBackQuietly() noexcept;
    // The server's version as libpq gives it, e.g. 150018.
    int serverVersion() const;

private:
    [[noreturn]] void fail(const std::string& what, const char* sqlState = nullptr);

    pg_conn* conn_ = nullptr;
    TargetAddress address_;
    bool copying_ = false;
    std::string sqlState_;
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
