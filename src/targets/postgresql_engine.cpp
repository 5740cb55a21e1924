// The PostgreSQL target engine: a database reached through libpq
// (targets/server_target.h), written as
//
//   postgresql://... postgres://... any libpq connection URI
//   postgresql:KEY=VALUE ...        a libpq key=value connection string
//
// A password written in the text stays inside the connection string for
// libpq; without one, libpq looks in PGPASSWORD and ~/.pgpass.
#include "targets/postgresql_connection.h"
#include "targets/server_target.h"
#include "targets/target_engines.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kelvara::targets {
namespace {

using address_parts::Span;

constexpr std::string_view kUriSchemes[] = {"postgresql://", "postgres://"};
constexpr std::string_view kKeyValuePrefix = "postgresql:";

std::vector<Span> uriPasswords(std::string_view text, std::size_t schemeEnd)
{
    const address_parts::UriParts parts = address_parts::splitUri(text, schemeEnd);
    std::vector<Span> spans;
    if (const auto span = address_parts::userinfoPassword(text, parts))
        spans.push_back(*span);
    for (const address_parts::QueryParameter& parameter : address_parts::queryParameters(text, parts))
        if (parameter.key == "password")
            spans.push_back(parameter.value);
    return spans;
}

bool isConninfoSpace(char c)
{
    // std::isspace is undefined for negative values, which a plain char can hold for bytes above
    // 127, such as those of UTF-8 text.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The values of `password` keys in a key=value string, read the way libpq
// reads it: key, '=', then a value in single quotes or up to white space,
// backslash taking the next character as it is.
std::vector<Span> conninfoPasswords(std::string_view text, std::size_t start)
{
    std::vector<Span> spans;
    // Starting inside the text, rather than cutting the prefix off, keeps the spans valid for the
    // whole target text.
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
        // The span takes in the quotes: in postgresql:password='a b' the value starts at 20 and
        // ends before 25, so the span is {20, 5}.
        const std::size_t valueStart = i;
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (i < text.size() && text[i] != '\'')
                i += text[i] == '\\' ? 2 : 1;
            // Steps over the closing quote. With no closing quote, or a backslash as the last
            // character, i is already at or past the end, and the span then runs to the end of the
            // text.
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !isConninfoSpace(text[i]))
                i += text[i] == '\\' ? 2 : 1;
            // A backslash as the last character moves i one past the end.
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
    // Only options named in the string get a value here; PGPASSWORD and the other defaults are not
    // filled in. The pointer frees the array on each return and on the throw.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                         &PQconninfoFree);
    if (!options) {
        // A null result without a message means that memory ran out. The message is copied before
        // libpq's own buffer is freed.
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        // libpq may quote pieces of the string in its message, so the known passwords are masked
        // in it.
        throw TargetAddressError("the PostgreSQL connection string can't be read: " + maskSecrets(message, secrets));
    }
    // An entry with a null keyword ends the array.
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
        if (std::string_view(option->keyword) == "password" && option->val)
            return std::string(option->val);
    return std::nullopt;
}

// The spans index text, not conninfo, which for the key=value form lacks the prefix. The secrets
// are filled from them before libpq parses the string, because its error message is masked with
// them.
TargetAddress postgresAddress(const std::string& text, std::string conninfo, const std::vector<Span>& spans)
{
    TargetAddress address;
    address.engine = TargetEngine::PostgreSQL;
    const std::string& kept = address.part.emplace<PostgresAddress>(std::move(conninfo)).conninfo;
    for (const Span& span : spans)
        address.secrets.push_back(text.substr(span.pos, span.size));
    // libpq gives the decoded password, which can differ from the written one: a%40b in a URI
    // becomes a@b, and 'a b' loses its quotes. Both forms are kept as secrets; a plain password is
    // simply listed twice.
    if (const auto password = checkedConninfoPassword(kept, address.secrets))
        address.secrets.push_back(*password);
    address.shown = address_parts::withSpansMasked(text, spans);
    return address;
}

// Gives nullopt for a text of neither form, but throws TargetAddressError for one that has the
// form and that libpq can't read.
std::optional<TargetAddress> readPostgresAddress(const std::string& text)
{
    if (const auto schemeEnd = address_parts::schemeEnd(text, kUriSchemes))
        return postgresAddress(text, text, uriPasswords(text, *schemeEnd));
    if (address_parts::startsWith(text, kKeyValuePrefix))
        return postgresAddress(text, text.substr(kKeyValuePrefix.size()),
                               conninfoPasswords(text, kKeyValuePrefix.size()));
    return std::nullopt;
}

// Finds the same spans as readPostgresAddress without asking libpq, so a malformed string doesn't
// throw TargetAddressError here. An empty list means a PostgreSQL text with no password found,
// nullopt a text of another kind.
std::optional<std::vector<Span>> postgresPasswordSpans(std::string_view text)
{
    if (const auto schemeEnd = address_parts::schemeEnd(text, kUriSchemes))
        return uriPasswords(text, *schemeEnd);
    if (address_parts::startsWith(text, kKeyValuePrefix))
        return conninfoPasswords(text, kKeyValuePrefix.size());
    return std::nullopt;
}

// postgresConninfo takes no password, so there are no spans to mask and the shown text is the
// whole string, with the prefix that readPostgresAddress expects.
TargetAddress postgresLoginAddress(const LoginFields& fields)
{
    TargetAddress address;
    address.engine = TargetEngine::PostgreSQL;
    const std::string conninfo = postgresConninfo(fields.host, fields.port, fields.database, fields.user);
    address.part = PostgresAddress{conninfo};
    address.shown = std::string(kKeyValuePrefix) + conninfo;
    return address;
}

// Connects to nothing yet: the target logs in when its begin() runs.
std::unique_ptr<Target> newPostgresTarget(const TargetAddress& address, const TargetOptions& options)
{
    return makePostgresTarget(address, options.targetSchema, options.howToNameASchema);
}

constexpr const char* kForms[] = {"postgresql://...", "postgresql:KEY=VALUE..."};

// The host, port and user hints tell what an empty field leads to, since postgresConninfo leaves
// it out and libpq fills it in.
constexpr LoginForm kLogin = {
    .profileSection = "PostgreSQL export",
    .hostHint = "local socket, or a host name or socket folder",
    .portHint = "5432",
    .databaseHint = "required",
    .userHint = "your login name",
    .passwordHint = "from PGPASSWORD or ~/.pgpass when empty",
    .schemaHint = "the connection's current schema",
    .address = postgresLoginAddress,
};

} // namespace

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
            // Unescaped, a quote would end the value early and the rest would be read as further
            // keys. A database named it's becomes dbname='it\'s'.
            if (c == '\'' || c == '\\')
                conninfo += '\\';
            conninfo += c;
        }
        conninfo += '\'';
    };
    add("host", host);
    // Port 0 means none was given; it becomes an empty text so that add leaves it out instead of
    // writing port='0'.
    add("port", port ? std::to_string(port) : std::string());
    add("dbname", database);
    add("user", user);
    return conninfo;
}

// A const at namespace scope is private to its source file unless declared extern first; this lets
// other files link to the row.
extern const TargetEngineRow kPostgreSqlTargetEngine;
const TargetEngineRow kPostgreSqlTargetEngine = {
    .engine = TargetEngine::PostgreSQL,
    .name = "PostgreSQL",
    .forms = kForms,
    .shortForm = "postgresql://...",
    .readAddress = readPostgresAddress,
    .passwordSpans = postgresPasswordSpans,
    .takesSchema = true,
    .takesReplace = false,
    .whyNoSchema = nullptr,
    .makeTarget = newPostgresTarget,
    .dialect = sqlgen::SqlDialect::PostgreSQL,
    .realText = nullptr,
    .menuObjectName = "mExportPostgres",
    .menuCaption = "&PostgreSQL...",
    .file = nullptr,
    .login = &kLogin,
};

} // namespace kelvara::targets
