// A connection to a PostgreSQL server through libpq, for the PostgreSQL
// target. The password: the target text's or the dialog's, else where libpq
// looks for it (PGPASSWORD, ~/.pgpass or PGPASSFILE).
#pragma once

#include "targets/server_connection_parts.h"
#include "targets/target_address.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace kelvara::targets {

// The PostgreSQL engine's part of a TargetAddress.
struct PostgresAddress {
    std::string conninfo; // the URI or key=value string for libpq
};

// A key=value connection string for the dialog's fields: empty fields are
// left out (libpq's defaults apply), values quoted as libpq reads them
// (targets/postgresql_engine.cpp).
std::string postgresConninfo(const std::string& host, unsigned port, const std::string& database,
                             const std::string& user);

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

} // namespace kelvara::targets
