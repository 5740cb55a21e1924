/*
 * Talks to a MySQL or MariaDB server over one client handle that lives as long as its object. The
 * constructor logs in, sets up the session and asks for the packet limit, so the other methods
 * start from a prepared session. Texts of several statements go through execute and single queries
 * through rows, on which number builds; refusals end in fail, which masks the secrets and throws.
 * The handle carries one command at a time, so a result has to be taken off it before the next
 * statement is sent.
 */
#include "targets/mysql_connection.h"

#include <mysql.h>

namespace kelvara::targets {
namespace {

// MySQL's ER_EMPTY_QUERY: the text held no statement.
constexpr unsigned kMySqlEmptyQuery = 1065;

// Written to the server right after the login, for every statement a move runs.
constexpr const char* kMySqlSessionSettings =
    "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO,NO_ENGINE_SUBSTITUTION,"
    "NO_ZERO_IN_DATE,ERROR_FOR_DIVISION_BY_ZERO', time_zone = '+00:00'";

// The client library reads a null pointer as "not given" and falls back to its own default.
const char* orNull(const std::string& text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

MySqlConnection::MySqlConnection(const TargetAddress& address) : address_(address)
{
    mysql_ = mysql_init(nullptr);
    if (!mysql_)
        throw ServerError("can't log in to MySQL/MariaDB at " + address.shown + ": out of memory");
    // The [client] group of the option files (~/.my.cnf) may give the
    // password and anything else the target text leaves out.
    mysql_options(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned int timeout = kConnectTimeoutSeconds;
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // A server must never be able to ask for one of our files.
    const my_bool noLocalFiles = 0;
    mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);

    const MySqlLogin& login = address.partAs<MySqlLogin>();
    // CLIENT_MULTI_STATEMENTS is what lets execute send several statements in one text. A null
    // password and port 0 leave both to the client's defaults.
    if (!mysql_real_connect(mysql_, orNull(login.host), orNull(login.user),
                            address.password ? address.password->c_str() : nullptr, login.database.c_str(),
                            login.port, orNull(login.socket), CLIENT_MULTI_STATEMENTS)) {
        // The message lives in the handle, so it is copied before mysql_close frees it.
        const std::string reason = mysql_error(mysql_);
        mysql_close(mysql_);
        mysql_ = nullptr;
        throw ServerError(address_.masked("can't log in to MySQL/MariaDB at " + address.shown + ": " + reason));
    }
    execute(kMySqlSessionSettings);
    maxStatementBytes_ = static_cast<std::size_t>(number("SELECT @@max_allowed_packet"));
}

MySqlConnection::~MySqlConnection()
{
    if (mysql_)
        mysql_close(mysql_);
}

// Callers that have an error number store it in errorNumber_ first, as the text for an empty
// reason quotes it.
void MySqlConnection::fail(const std::string& what)
{
    if (what.empty())
        throw ServerError("the server answered with error " + std::to_string(errorNumber_) + " and gave no reason");
    throw ServerError(address_.masked(what));
}

void MySqlConnection::execute(const std::string& sql)
{
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
        errorNumber_ = mysql_errno(mysql_);
        // Comment lines alone (a step whose statements were all left out).
        if (errorNumber_ == kMySqlEmptyQuery) {
            errorNumber_ = 0;
            return;
        }
        fail(mysql_error(mysql_));
    }
    // Every statement of the text in turn; rows a statement gives are dropped.
    while (true) {
        // A null result with a field count of 0 is a statement that gives no rows, such as an
        // INSERT; with other counts the result could not be fetched.
        if (MYSQL_RES* result = mysql_store_result(mysql_))
            mysql_free_result(result);
        else if (mysql_field_count(mysql_) != 0)
            break; // reported below
        // 0 means another result follows, -1 that the text is done, and a positive value that a
        // later statement failed. Stopping early would leave results pending and the next command
        // out of sync.
        const int next = mysql_next_result(mysql_);
        if (next < 0) {
            errorNumber_ = 0;
            return;
        }
        if (next > 0)
            break;
    }
    errorNumber_ = mysql_errno(mysql_);
    fail(mysql_error(mysql_));
}

std::vector<TextCells> MySqlConnection::rows(const std::string& sql)
{
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
        errorNumber_ = mysql_errno(mysql_);
        fail(mysql_error(mysql_));
    }
    errorNumber_ = 0;
    std::vector<TextCells> out;
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result) {
        if (mysql_field_count(mysql_) != 0)
            fail(mysql_error(mysql_));
        return out;
    }
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths belong to the row just fetched, so they are asked for each time; they also
        // keep zero bytes inside a cell.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        TextCells cells;
        for (unsigned c = 0; c < columns; ++c)
            if (row[c])
                cells.emplace_back(std::string(row[c], lengths[c]));
            else
                cells.emplace_back(std::nullopt);
        out.push_back(std::move(cells));
    }
    mysql_free_result(result);
    return out;
}

std::int64_t MySqlConnection::number(const std::string& sql)
{
    return firstNumber(rows(sql), sql);
}

std::string MySqlConnection::literal(std::string_view text)
{
    // Room for two quotes, the terminating zero and every byte escaped to two. For it's, 4 bytes,
    // that is 11: 5 are written after the opening quote, the text is cut to 6, and the closing
    // quote makes 7.
    std::string out(text.size() * 2 + 3, '\0');
    out[0] = '\'';
    const unsigned long written = mysql_real_escape_string(mysql_, out.data() + 1, text.data(), text.size());
    if (written == static_cast<unsigned long>(-1))
        fail("a text could not be quoted for MySQL");
    out.resize(written + 1);
    out += '\'';
    return out;
}

std::string MySqlConnection::serverVersion() const
{
    return mysql_get_server_info(mysql_);
}

} // namespace kelvara::targets
