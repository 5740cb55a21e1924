// The MySQL/MariaDB target engine: a database reached through MariaDB's C
// client (targets/server_target.h), written as
//
//   mysql://[USER[:PASSWORD]@][HOST][:PORT]/DATABASE[?socket=PATH]
//                                   (mariadb:// too)
//
// Without a password in the text, the client library looks in MYSQL_PWD and
// the [client] group of ~/.my.cnf.
#include "targets/mysql_connection.h"
#include "targets/server_target.h"
#include "targets/target_engines.h"

#include <charconv>

namespace kelvara::targets {
namespace {

using address_parts::Span;

// Shared by readMySqlAddress and mysqlPasswordSpans, so both recognise the same texts.
constexpr std::string_view kSchemes[] = {"mysql://", "mariadb://"};

// Undoes the %-escapes of one part of the URI, so "a%20b" becomes "a b". The part is quoted in the
// error, which is why the secrets known so far come along to be masked; what names the part for
// the user.
std::string decodedOrThrow(std::string_view part, std::string_view what, const std::vector<std::string>& secrets)
{
    const auto decoded = address_parts::percentDecoded(part);
    if (!decoded)
        throw TargetAddressError("the MySQL target has a malformed %-escape in its " + std::string(what) + " '" +
                                 maskSecrets(std::string(part), secrets) + "'");
    return *decoded;
}

unsigned portNumber(std::string_view digits)
{
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that is no digit, so the end check refuses "3306x";
    // "70000" fails the range check and a number too big for unsigned sets error. 0 is refused
    // because it stands for "not given" in MySqlLogin.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        throw TargetAddressError("the MySQL target's port '" + std::string(digits) + "' is not a number from 1 to 65535");
    return port;
}

// Takes the URI apart from left to right: user and password, host and port, database, then the
// settings after the '?'. The parts are cut out of the text while still escaped and decoded
// afterwards, so an escaped '@', ':' or '/' in a name isn't taken for a separator.
TargetAddress mysqlAddress(const std::string& text, std::size_t schemeEnd)
{
    TargetAddress address;
    address.engine = TargetEngine::MySQL;
    MySqlLogin& login = address.part.emplace<MySqlLogin>();
    const address_parts::UriParts parts = address_parts::splitUri(text, schemeEnd);
    const std::string_view view(text);

    std::vector<Span> spans;
    if (const auto span = address_parts::userinfoPassword(view, parts))
        spans.push_back(*span);
    // The password as written goes into secrets before anything is decoded, so that the error for
    // a malformed escape in it can already mask it.
    for (const Span& span : spans)
        address.secrets.push_back(text.substr(span.pos, span.size));
    address.shown = address_parts::withSpansMasked(text, spans);

    std::size_t hostStart = parts.authorityStart;
    if (parts.userinfoEnd != std::string::npos) {
        const std::string_view userinfo = view.substr(parts.authorityStart, parts.userinfoEnd - parts.authorityStart);
        // The first colon ends the user name, so a password may hold further colons. Without a
        // colon, substr takes the whole userinfo as the user and the password stays unset, which
        // differs from an empty one.
        const std::size_t colon = userinfo.find(':');
        login.user = decodedOrThrow(userinfo.substr(0, colon), "user name", address.secrets);
        if (colon != std::string_view::npos) {
            address.password = decodedOrThrow(userinfo.substr(colon + 1), "password", address.secrets);
            // The decoded form is a second secret: a password written "a%40b" reaches the server
            // as "a@b", and a message could hold either.
            address.secrets.push_back(*address.password);
        }
        hostStart = parts.userinfoEnd + 1;
    }

    // host, [v6 host], host:port, :port
    std::string_view hostPort = view.substr(hostStart, parts.authorityEnd - hostStart);
    std::string_view host = hostPort;
    std::string_view port;
    // A v6 host has colons of its own, so the brackets decide where it ends. In "[v6]:3307" the
    // ']' is at 3, the host is the 2 characters from 1, and the rest ":3307" gives the port.
    if (address_parts::startsWith(hostPort, "[")) {
        const std::size_t close = hostPort.find(']');
        if (close == std::string_view::npos)
            throw TargetAddressError("the MySQL target's host '" + std::string(hostPort) + "' lacks its ']'");
        host = hostPort.substr(1, close - 1);
        const std::string_view rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            throw TargetAddressError("the MySQL target has '" + std::string(rest) + "' after its host");
        if (!rest.empty())
            port = rest.substr(1);
    } else if (const std::size_t colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        // Split at the last colon: "db:3307" gives host "db" and port "3307", and ":3307" an empty
        // host, which means the client's default.
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
        if (port.empty())
            throw TargetAddressError("the MySQL target has a ':' without a port after it");
    }
    login.host = decodedOrThrow(host, "host", address.secrets);
    if (!port.empty())
        login.port = portNumber(port);

    // The database is what lies between the first '/' and the end of the path. A text that ends or
    // goes on with '?' right after the host leaves it empty and is refused below.
    if (parts.authorityEnd < parts.pathEnd && view[parts.authorityEnd] == '/')
        login.database =
            decodedOrThrow(view.substr(parts.authorityEnd + 1, parts.pathEnd - parts.authorityEnd - 1), "database name",
                           address.secrets);
    if (login.database.empty())
        throw TargetAddressError("the MySQL target '" + address.shown +
                                 "' names no database (mysql://USER@HOST/DATABASE)");

    // A misspelt setting is an error instead of being passed over. When socket is given twice, the
    // last one holds.
    for (const address_parts::QueryParameter& parameter : address_parts::queryParameters(view, parts)) {
        if (parameter.key != "socket")
            throw TargetAddressError("the MySQL target has the unknown setting '" + parameter.key +
                                     "' (only socket=PATH is known)");
        login.socket =
            decodedOrThrow(view.substr(parameter.value.pos, parameter.value.size), "socket path", address.secrets);
    }
    return address;
}

// Gives nullopt when the text has neither scheme, which tells the caller that it isn't a MySQL
// address; a text with the scheme but a faulty rest throws instead.
std::optional<TargetAddress> readMySqlAddress(const std::string& text)
{
    if (const auto schemeEnd = address_parts::schemeEnd(text, kSchemes))
        return mysqlAddress(text, *schemeEnd);
    return std::nullopt;
}

// Finds the password without decoding or checking the other parts, so a bad port or a missing
// database doesn't keep it from being found. Nullopt means the text isn't MySQL's, an empty list
// that it holds no password.
std::optional<std::vector<Span>> mysqlPasswordSpans(std::string_view text)
{
    const auto schemeEnd = address_parts::schemeEnd(text, kSchemes);
    if (!schemeEnd)
        return std::nullopt;
    std::vector<Span> spans;
    if (const auto span = address_parts::userinfoPassword(text, address_parts::splitUri(text, *schemeEnd)))
        spans.push_back(*span);
    return spans;
}

// Builds the same address as mysqlAddress from separate fields. They are taken as typed, so a '%'
// in a name stays a '%'. Password and secrets are not filled in here.
TargetAddress mysqlLoginAddress(const LoginFields& fields)
{
    TargetAddress address;
    address.engine = TargetEngine::MySQL;
    MySqlLogin& login = address.part.emplace<MySqlLogin>();
    // A path in the host field is the server's socket.
    (fields.host.rfind('/', 0) == 0 ? login.socket : login.host) = fields.host;
    login.port = fields.port;
    login.database = fields.database;
    login.user = fields.user;
    address.shown = "MySQL database '" + fields.database + "'" +
                    (fields.host.empty() ? std::string() : " at " + fields.host);
    return address;
}

// The options are not looked at, in line with takesSchema and takesReplace being false in the
// engine's row.
std::unique_ptr<Target> newMySqlTarget(const TargetAddress& address, const TargetOptions&)
{
    return makeMySqlTarget(address);
}

constexpr const char* kForms[] = {"mysql://USER@HOST/DATABASE"};

constexpr LoginForm kLogin = {
    .profileSection = "MySQL export",
    .hostHint = "local socket, or a host name or socket path",
    .portHint = "3306",
    .databaseHint = "required",
    .userHint = "your login name",
    .passwordHint = "from MYSQL_PWD or ~/.my.cnf when empty",
    .schemaHint = nullptr,
    .address = mysqlLoginAddress,
};

} // namespace

// A const object at namespace scope is local to its file unless it was declared extern before;
// this line makes the row visible to the linker.
extern const TargetEngineRow kMySqlTargetEngine;
// What the rest of the program knows of this engine: how to recognise its addresses, find
// passwords in them, make the target and fill the dialog. It has login and no file, as it is
// reached by logging in.
const TargetEngineRow kMySqlTargetEngine = {
    .engine = TargetEngine::MySQL,
    .name = "MySQL/MariaDB",
    .forms = kForms,
    .shortForm = "mysql://...",
    .readAddress = readMySqlAddress,
    .passwordSpans = mysqlPasswordSpans,
    .takesSchema = false,
    .takesReplace = false,
    .whyNoSchema = "MySQL database is its own schema (name it in the URI)",
    .makeTarget = newMySqlTarget,
    .dialect = sqlgen::SqlDialect::MySQL,
    .realText = nullptr,
    .menuObjectName = "mExportMySql",
    .menuCaption = "&MySQL/MariaDB...",
    .file = nullptr,
    .login = &kLogin,
};

} // namespace kelvara::targets
