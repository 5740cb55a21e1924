#include "targets/postgresql_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace kelvara::targets {
namespace {

// PGresult with its PQclear.
struct PgResult {
    PGresult* result;
    explicit PgResult(PGresult* r) : result(r) {}
    ~PgResult() { PQclear(result); }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
};

// A server error on one line: its first line (severity and message), then
// its DETAIL and CONTEXT after it, each line of those joined with "; "
// (libpq gives them on lines of their own, and a message of several lines
// would leave the context alone on the summary's last line).
std::string pgErrorLine(const PGresult* result, PGconn* conn)
{
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (!primary) {
        std::string text = withoutTrailingSpace(result && *PQresultErrorMessage(result) ? PQresultErrorMessage(result)
                                                                                        : PQerrorMessage(conn));
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
            text.replace(at, 1, "; ");
        // Never "could not ...: ." with nothing after it.
        if (text.empty())
            text = std::string("the server answered ") +
                   (result ? PQresStatus(PQresultStatus(result)) : "nothing") + " and gave no reason";
        return text;
    }
    const char* severity = PQresultErrorField(result, PG_DIAG_SEVERITY);
    std::string line = std::string(severity ? severity : "ERROR") + ":  " + primary;
    const auto add = [&line](const char* label, const char* text) {
        if (!text || !*text)
            return;
        std::string joined = withoutTrailingSpace(text);
        for (std::size_t at = joined.find('\n'); at != std::string::npos; at = joined.find('\n', at))
            joined.replace(at, 1, "; ");
        line += std::string("; ") + label + ":  " + joined;
    };
    add("DETAIL", PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL));
    add("CONTEXT", PQresultErrorField(result, PG_DIAG_CONTEXT));
    return line;
}

} // namespace

PostgresConnection::PostgresConnection(const TargetAddress& address) : address_(address)
{
    // The text as libpq reads it; the keywords after it override its own,
    // the time limit before it gives way to the text's own.
    const std::string timeout = std::to_string(kConnectTimeoutSeconds);
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    const char* timeoutVariable = std::getenv("PGCONNECT_TIMEOUT");
    if (!timeoutVariable || !*timeoutVariable) {
        keywords.push_back("connect_timeout");
        values.push_back(timeout.c_str());
    }
    keywords.insert(keywords.end(), {"dbname", "client_encoding", "fallback_application_name"});
    values.insert(values.end(), {address.partAs<PostgresAddress>().conninfo.c_str(), "UTF8", "kelvara-wizard"});
    if (address.password) {
        keywords.push_back("password");
        values.push_back(address.password->c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (!conn_)
        throw ServerError("can't log in to PostgreSQL at " + address.shown + ": out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string reason = withoutTrailingSpace(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw ServerError(address_.masked("can't log in to PostgreSQL at " + address.shown + ": " + reason));
    }
    // Notices (such as "schema exists, skipping") are not for the terminal.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection()
{
    if (conn_)
        PQfinish(conn_); // an open transaction is rolled back by the server
}

void PostgresConnection::fail(const std::string& what, const char* sqlState)
{
    sqlState_ = sqlState ? sqlState : "";
    throw ServerError(address_.masked(what));
}

void PostgresConnection::execute(const std::string& sql)
{
    const PgResult result(PQexec(conn_, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.result);
    // A step whose statements were all left out is comment lines alone:
    // the server answers that with an empty result, which is no failure.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        fail(pgErrorLine(result.result, conn_), PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    sqlState_.clear();
}

std::vector<TextCells> PostgresConnection::rows(const std::string& sql)
{
    const PgResult result(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(result.result) != PGRES_TUPLES_OK)
        fail(pgErrorLine(result.result, conn_), PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    std::vector<TextCells> out;
    const int columns = PQnfields(result.result);
    for (int r = 0; r < PQntuples(result.result); ++r) {
        TextCells row;
        for (int c = 0; c < columns; ++c)
            if (PQgetisnull(result.result, r, c))
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(std::string(PQgetvalue(result.result, r, c),
                                             static_cast<std::size_t>(PQgetlength(result.result, r, c))));
        out.push_back(std::move(row));
    }
    sqlState_.clear();
    return out;
}

std::int64_t PostgresConnection::number(const std::string& sql)
{
    return firstNumber(rows(sql), sql);
}

std::string PostgresConnection::literal(std::string_view text)
{
    char* quoted = PQescapeLiteral(conn_, text.data(), text.size());
    if (!quoted)
        fail(withoutTrailingSpace(PQerrorMessage(conn_)));
    std::string out(quoted);
    PQfreemem(quoted);
    return out;
}

void PostgresConnection::copyStart(const std::string& copySql)
{
    const PgResult result(PQexec(conn_, copySql.c_str()));
    if (PQresultStatus(result.result) != PGRES_COPY_IN)
        fail(pgErrorLine(result.result, conn_), PQresultErrorField(result.result, PG_DIAG_SQLSTATE));
    copying_ = true;
}

void PostgresConnection::copySend(std::string_view data)
{
    if (PQputCopyData(conn_, data.data(), static_cast<int>(data.size())) != 1) {
        const std::string reason = withoutTrailingSpace(PQerrorMessage(conn_));
        copyAbort("the rows could not be sent");
        fail(reason);
    }
}

void PostgresConnection::copyEnd()
{
    copying_ = false;
    if (PQputCopyEnd(conn_, nullptr) != 1)
        fail(withoutTrailingSpace(PQerrorMessage(conn_)));
    // The COPY's own result, then the end of the command.
    bool failed = false;
    std::string reason;
    std::string state;
    while (PGresult* result = PQgetResult(conn_)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK && !failed) {
            failed = true;
            reason = pgErrorLine(result, conn_);
            if (const char* s = PQresultErrorField(result, PG_DIAG_SQLSTATE))
                state = s;
        }
        PQclear(result);
    }
    if (failed)
        fail(reason, state.c_str());
    sqlState_.clear();
}

void PostgresConnection::copyAbort(const char* reason) noexcept
{
    if (!copying_)
        return;
    copying_ = false;
    PQputCopyEnd(conn_, reason);
    while (PGresult* result = PQgetResult(conn_))
        PQclear(result);
}

void PostgresConnection::rollBackQuietly() noexcept
{
    if (!conn_)
        return;
    copyAbort("cancelled");
    PQclear(PQexec(conn_, "ROLLBACK"));
}

int PostgresConnection::serverVersion() const
{
    return PQserverVersion(conn_);
}

} // namespace kelvara::targets
