#include "targets/target_address.h"

#include "support/text_coding.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>

namespace kelvara::targets {
namespace {

constexpr std::string_view kMask = "***";

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// %XX sequences decoded; nullopt when one is malformed.
std::optional<std::string> percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = support::hexDigitValue(text[i + 1]);
        const int low = support::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A stretch of the text that holds a password as written.
struct Span {
    std::size_t pos = 0;
    std::size_t size = 0;
};

// The text with the spans (in order, not overlapping) replaced by the mask.
std::string withSpansMasked(std::string_view text, const std::vector<Span>& spans)
{
    std::string out;
    std::size_t at = 0;
    for (const Span& span : spans) {
        out.append(text.substr(at, span.pos - at));
        out.append(kMask);
        at = span.pos + span.size;
    }
    out.append(text.substr(at));
    return out;
}

// ------------------------------------------------------------------ URIs

// The parts of scheme://[userinfo@]authority[/path][?query] as positions in
// the text, the way libpq and the MySQL form split them.
struct UriParts {
    std::size_t authorityStart = 0; // after "://"
    std::size_t authorityEnd = 0;   // before '/', '?' or the end
    std::size_t userinfoEnd = std::string::npos; // position of the last '@' of the authority
    std::size_t pathEnd = 0;        // before '?' or the end
    std::size_t queryStart = std::string::npos; // after '?'
};

UriParts splitUri(std::string_view text, std::size_t schemeEnd)
{
    UriParts parts;
    parts.authorityStart = schemeEnd;
    parts.authorityEnd = text.find_first_of("/?", schemeEnd);
    if (parts.authorityEnd == std::string::npos)
        parts.authorityEnd = text.size();
    const std::size_t at = text.rfind('@', parts.authorityEnd == 0 ? 0 : parts.authorityEnd - 1);
    if (at != std::string::npos && at >= schemeEnd && at < parts.authorityEnd)
        parts.userinfoEnd = at;
    const std::size_t question = text.find('?', parts.authorityEnd);
    parts.pathEnd = question == std::string::npos ? text.size() : question;
    if (question != std::string::npos)
        parts.queryStart = question + 1;
    return parts;
}

// The password of the userinfo (after its first ':').
std::optional<Span> userinfoPassword(std::string_view text, const UriParts& parts)
{
    if (parts.userinfoEnd == std::string::npos)
        return std::nullopt;
    const std::size_t colon = text.find(':', parts.authorityStart);
    if (colon == std::string::npos || colon >= parts.userinfoEnd)
        return std::nullopt;
    return Span{colon + 1, parts.userinfoEnd - colon - 1};
}

struct QueryParameter {
    std::string key; // decoded
    Span value;      // as written
};

std::vector<QueryParameter> queryParameters(std::string_view text, const UriParts& parts)
{
    std::vector<QueryParameter> parameters;
    if (parts.queryStart == std::string::npos)
        return parameters;
    std::size_t at = parts.queryStart;
    while (at <= text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view item = text.substr(at, end - at);
        if (!item.empty()) {
            const std::size_t eq = item.find('=');
            const std::string_view key = item.substr(0, eq);
            QueryParameter parameter;
            parameter.key = percentDecoded(key).value_or(std::string(key));
            parameter.value = eq == std::string::npos ? Span{end, 0} : Span{at + eq + 1, item.size() - eq - 1};
            parameters.push_back(std::move(parameter));
        }
        at = end + 1;
    }
    return parameters;
}

// ------------------------------------------------------------ PostgreSQL

constexpr std::string_view kPostgresSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kPostgresKeyValuePrefix = "postgresql:";

std::optional<std::size_t> postgresUriSchemeEnd(std::string_view text)
{
    for (const std::string_view scheme : kPostgresSchemes)
        if (startsWith(text, scheme))
            return scheme.size();
    return std::nullopt;
}

std::vector<Span> postgresUriPasswords(std::string_view text, std::size_t schemeEnd)
{
    const UriParts parts = splitUri(text, schemeEnd);
    std::vector<Span> spans;
    if (const auto span = userinfoPassword(text, parts))
        spans.push_back(*span);
    for (const QueryParameter& parameter : queryParameters(text, parts))
        if (parameter.key == "password")
            spans.push_back(parameter.value);
    return spans;
}

bool isConninfoSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The values of `password` keys in a key=value string, read the way libpq
// reads it: key, '=', then a value in single quotes or up to white space,
// backslash taking the next character as it is.
std::vector<Span> conninfoPasswords(std::string_view text, std::size_t start)
{
    std::vector<Span> spans;
    std::size_t i = start;
    const auto skipSpace = [&] {
        while (i < text.size() && isConninfoSpace(text[i]))
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= text.size())
            break;
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !isConninfoSpace(text[i]))
            ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        skipSpace();
        if (i >= text.size() || text[i] != '=')
            break; // malformed: libpq says so
        ++i;
        skipSpace();
        const std::size_t valueStart = i;
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (i < text.size() && text[i] != '\'')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !isConninfoSpace(text[i]))
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i, text.size());
        }
        if (key == "password")
            spans.push_back(Span{valueStart, i - valueStart});
    }
    return spans;
}

// libpq's own reading of the string (also for the URI form), which reports a
// malformed one; gives the password it found, if any.
std::optional<std::string> checkedConninfoPassword(const std::string& conninfo, const std::vector<std::string>& secrets)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw TargetAddressError("the PostgreSQL connection string can't be read: " + maskSecrets(message, secrets));
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (std::string_view(option->keyword) == "password" && option->val)
            return std::string(option->val);
    return std::nullopt;
}

TargetAddress postgresAddress(const std::string& text, std::string conninfo, const std::vector<Span>& spans)
{
    TargetAddress address;
    address.engine = TargetEngine::PostgreSQL;
    address.conninfo = std::move(conninfo);
    for (const Span& span : spans)
        address.secrets.push_back(text.substr(span.pos, span.size));
    if (const auto password = checkedConninfoPassword(address.conninfo, address.secrets))
        address.secrets.push_back(*password);
    address.shown = withSpansMasked(text, spans);
    return address;
}

// ----------------------------------------------------------------- MySQL

constexpr std::string_view kMySqlSchemes[] = {"mysql://", "mariadb://"};

std::string decodedOrThrow(std::string_view part, std::string_view what, const std::vector<std::string>& secrets)
{
    const auto decoded = percentDecoded(part);
    if (!decoded)
        throw TargetAddressError("the MySQL target has a malformed %-escape in its " + std::string(what) + " '" +
                                 maskSecrets(std::string(part), secrets) + "'");
    return *decoded;
}

unsigned portNumber(std::string_view digits)
{
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535)
        throw TargetAddressError("the MySQL target's port '" + std::string(digits) + "' is not a number from 1 to 65535");
    return port;
}

TargetAddress mysqlAddress(const std::string& text, std::size_t schemeEnd)
{
    TargetAddress address;
    address.engine = TargetEngine::MySQL;
    const UriParts parts = splitUri(text, schemeEnd);
    const std::string_view view(text);

    std::vector<Span> spans;
    if (const auto span = userinfoPassword(view, parts))
        spans.push_back(*span);
    for (const Span& span : spans)
        address.secrets.push_back(text.substr(span.pos, span.size));
    address.shown = withSpansMasked(text, spans);

    std::size_t hostStart = parts.authorityStart;
    if (parts.userinfoEnd != std::string::npos) {
        const std::string_view userinfo = view.substr(parts.authorityStart, parts.userinfoEnd - parts.authorityStart);
        const std::size_t colon = userinfo.find(':');
        address.mysql.user = decodedOrThrow(userinfo.substr(0, colon), "user name", address.secrets);
        if (colon != std::string_view::npos) {
            address.password = decodedOrThrow(userinfo.substr(colon + 1), "password", address.secrets);
            address.secrets.push_back(*address.password);
        }
        hostStart = parts.userinfoEnd + 1;
    }

    // host, [v6 host], host:port, :port
    std::string_view hostPort = view.substr(hostStart, parts.authorityEnd - hostStart);
    std::string_view host = hostPort;
    std::string_view port;
    if (startsWith(hostPort, "[")) {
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
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
        if (port.empty())
            throw TargetAddressError("the MySQL target has a ':' without a port after it");
    }
    address.mysql.host = decodedOrThrow(host, "host", address.secrets);
    if (!port.empty())
        address.mysql.port = portNumber(port);

    if (parts.authorityEnd < parts.pathEnd && view[parts.authorityEnd] == '/')
        address.mysql.database =
            decodedOrThrow(view.substr(parts.authorityEnd + 1, parts.pathEnd - parts.authorityEnd - 1), "database name",
                           address.secrets);
    if (address.mysql.database.empty())
        throw TargetAddressError("the MySQL target '" + address.shown +
                                 "' names no database (mysql://USER@HOST/DATABASE)");

    for (const QueryParameter& parameter : queryParameters(view, parts)) {
        if (parameter.key != "socket")
            throw TargetAddressError("the MySQL target has the unknown setting '" + parameter.key +
                                     "' (only socket=PATH is known)");
        address.mysql.socket =
            decodedOrThrow(view.substr(parameter.value.pos, parameter.value.size), "socket path", address.secrets);
    }
    return address;
}

std::optional<std::size_t> mysqlSchemeEnd(std::string_view text)
{
    for (const std::string_view scheme : kMySqlSchemes)
        if (startsWith(text, scheme))
            return scheme.size();
    return std::nullopt;
}

// ---------------------------------------------------------------- SQLite

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kJetPrefix = "mdb:";

} // namespace

const char* targetEngineName(TargetEngine engine)
{
    switch (engine) {
    case TargetEngine::SQLite:
        return "SQLite";
    case TargetEngine::PostgreSQL:
        return "PostgreSQL";
    case TargetEngine::MySQL:
        return "MySQL/MariaDB";
    case TargetEngine::Jet:
        return "Jet 4";
    }
    return "";
}

std::string maskSecrets(std::string message, const std::vector<std::string>& secrets)
{
    // Longest first, so that a secret inside another one leaves nothing behind.
    std::vector<std::string> ordered(secrets.begin(), secrets.end());
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const std::string& secret : ordered) {
        if (secret.empty())
            continue;
        for (std::size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + kMask.size()))
            message.replace(at, secret.size(), kMask);
    }
    return message;
}

std::string TargetAddress::masked(std::string message) const
{
    std::vector<std::string> all = secrets;
    if (password)
        all.push_back(*password);
    return maskSecrets(std::move(message), all);
}

TargetAddress parseTargetAddress(const std::string& text)
{
    if (startsWith(text, kSqlitePrefix)) {
        TargetAddress address;
        address.engine = TargetEngine::SQLite;
        address.sqlitePath = text.substr(kSqlitePrefix.size());
        if (address.sqlitePath.empty())
            throw TargetAddressError("the SQLite target needs a file name: sqlite:PATH");
        address.shown = text;
        return address;
    }
    if (startsWith(text, kJetPrefix)) {
        TargetAddress address;
        address.engine = TargetEngine::Jet;
        address.jetPath = text.substr(kJetPrefix.size());
        if (address.jetPath.empty())
            throw TargetAddressError("the Jet 4 target needs a file name: mdb:PATH");
        address.shown = text;
        return address;
    }
    if (const auto schemeEnd = postgresUriSchemeEnd(text))
        return postgresAddress(text, text, postgresUriPasswords(text, *schemeEnd));
    if (startsWith(text, kPostgresKeyValuePrefix))
        return postgresAddress(text, text.substr(kPostgresKeyValuePrefix.size()),
                               conninfoPasswords(text, kPostgresKeyValuePrefix.size()));
    if (const auto schemeEnd = mysqlSchemeEnd(text))
        return mysqlAddress(text, *schemeEnd);
    throw TargetAddressError("unknown target '" + shownTargetText(text) +
                             "' (use sqlite:PATH, mdb:PATH, postgresql://..., postgresql:KEY=VALUE... or mysql://USER@HOST/DATABASE)");
}

namespace {

// Where a target text holds its password, as written.
std::vector<Span> passwordSpans(std::string_view text)
{
    if (const auto schemeEnd = postgresUriSchemeEnd(text))
        return postgresUriPasswords(text, *schemeEnd);
    if (startsWith(text, kPostgresKeyValuePrefix))
        return conninfoPasswords(text, kPostgresKeyValuePrefix.size());
    // The MySQL form, or a mistyped URI that may still hold one.
    std::size_t schemeEnd = 0;
    if (const auto mysql = mysqlSchemeEnd(text))
        schemeEnd = *mysql;
    else if (const std::size_t scheme = text.find("://"); scheme != std::string_view::npos)
        schemeEnd = scheme + 3;
    else
        return {};
    std::vector<Span> spans;
    if (const auto span = userinfoPassword(text, splitUri(text, schemeEnd)))
        spans.push_back(*span);
    return spans;
}

} // namespace

std::string shownTargetText(const std::string& text)
{
    return withSpansMasked(text, passwordSpans(text));
}

void hidePasswordInPlace(char* text)
{
    if (!text)
        return;
    const std::string_view view(text);
    for (const Span& span : passwordSpans(view))
        for (std::size_t i = span.pos; i < span.pos + span.size; ++i)
            text[i] = '*';
}

std::string postgresConninfo(const std::string& host, unsigned port, const std::string& database,
                             const std::string& user)
{
    std::string conninfo;
    const auto add = [&conninfo](std::string_view key, const std::string& value) {
        if (value.empty())
            return;
        if (!conninfo.empty())
            conninfo += ' ';
        conninfo.append(key).append("='");
        for (const char c : value) {
            if (c == '\'' || c == '\\')
                conninfo += '\\';
            conninfo += c;
        }
        conninfo += '\'';
    };
    add("host", host);
    add("port", port ? std::to_string(port) : std::string());
    add("dbname", database);
    add("user", user);
    return conninfo;
}

} // namespace kelvara::targets
