// The engines a move can load into, one row each: everything the command
// line, the target texts and the Export menu need to know of an engine and
// that differs between them. The rows are defined in the engines' own files
// (targets/<engine>_engine.cpp) and listed, in the order of the Export menu
// and of the forms messages name, in target_engines.cpp.
//
// TO ADD AN ENGINE: a Target class for it, a file <engine>_engine.cpp with
// its row (its address forms read there; the file in CMakeLists.txt), a key
// in TargetEngine, and one line in target_engines.cpp; the --to paragraph of
// the program's help (app/main.cpp) describes its forms.
#pragma once

#include "sqlgen/sql_dialect.h"
#include "targets/address_parts.h"
#include "targets/make_target.h"
#include "targets/target.h"
#include "targets/target_address.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::targets {

// An engine whose target is a new file, chosen in a file dialog.
struct FileTargetForm {
    const char* filter;          // the dialog's name filter
    const char* suffix;          // the extension a name typed without one gets
    const char* suggestedEnding; // the suggested name: the database's base name and this
    const char* prefix;          // the target text is this prefix and the chosen path
};

// What the connection dialog's fields hold (empty or 0: the client library's default).
struct LoginFields {
    std::string host;
    unsigned port = 0;
    std::string database;
    std::string user;
};

// An engine whose target is a server database, chosen in the connection
// dialog. The hints are shown in the empty fields.
struct LoginForm {
    const char* profileSection; // where the fields (never the password) are remembered
    const char* hostHint;
    const char* portHint;
    const char* databaseHint;
    const char* userHint;
    const char* passwordHint;
    const char* schemaHint; // nullptr: no Schema field, the engine takes no schema
    // The address for the fields, its shown text included; the password is
    // the dialog's to add.
    TargetAddress (*address)(const LoginFields& fields);
};

struct TargetEngineRow {
    TargetEngine engine;
    const char* name; // in messages, and in titles ("Export to <name>")

    // ---- the target text
    std::span<const char* const> forms; // what the message for an unknown target lists
    const char* shortForm;              // what --to's message for a missing target lists
    // The address of a text of this engine's forms; nullopt for a text of
    // other forms. Throws TargetAddressError for a malformed one.
    std::optional<TargetAddress> (*readAddress)(const std::string& text);
    // Where a text of this engine's forms holds its password, as written;
    // nullopt for a text of other forms. nullptr: its texts hold none.
    std::optional<std::vector<address_parts::Span>> (*passwordSpans)(std::string_view text);

    // ---- the options
    bool takesSchema;        // --target-schema, the dialog's Schema field
    bool takesReplace;       // --replace: an existing file is replaced
    const char* whyNoSchema; // why not, after "--target-schema is for ... targets: a "

    // The Target that loads into the address; options the engine doesn't take
    // are refused before (makeTarget).
    std::unique_ptr<Target> (*makeTarget)(const TargetAddress& address, const TargetOptions& options);

    // ---- rows as SQL literals (targets/value_literals.h)
    // The dialect of the engine's statements and data scripts; nullopt: its
    // rows are never SQL.
    std::optional<sqlgen::SqlDialect> dialect;
    // A finite Single or Double as a number text the engine reads back as
    // the same double, for an engine whose reading of a number's text is not
    // always the nearest double; nullptr: the shortest text.
    std::string (*realText)(double value);

    // ---- the window
    const char* menuObjectName; // File > Export database to > ...
    const char* menuCaption;
    const FileTargetForm* file; // a new file, or
    const LoginForm* login;     // a server database
};

// ---- the rows of the engines whose target is a new file
// Part holds the file's `path`; FileTarget takes it, --replace and the files
// it must never write over.

// The address of the row's form, its file->prefix and the path; nullopt for
// a text of other forms, TargetAddressError when the path is missing.
template <typename Part>
std::optional<TargetAddress> readFileAddress(const std::string& text, const TargetEngineRow& row)
{
    const std::string_view prefix = row.file->prefix;
    if (!address_parts::startsWith(text, prefix))
        return std::nullopt;
    TargetAddress address;
    address.engine = row.engine;
    const Part& part = address.part.emplace<Part>(text.substr(prefix.size()));
    if (part.path.empty())
        throw TargetAddressError(std::string("the ") + row.name + " target needs a file name: " + row.shortForm);
    address.shown = text;
    return address;
}

template <typename FileTarget, typename Part>
std::unique_ptr<Target> newFileTarget(const TargetAddress& address, const TargetOptions& options)
{
    return std::make_unique<FileTarget>(address.partAs<Part>().path, options.replace, options.filesKept);
}

// Every engine, in the order of the Export menu.
std::span<const TargetEngineRow* const> targetEngines();

const TargetEngineRow& targetEngineRow(TargetEngine engine);

// The row of the engine whose SQL is the dialect's; nullptr for none.
const TargetEngineRow* targetEngineOfDialect(sqlgen::SqlDialect dialect);

// The names of the engines that take what `takes` says, as "A", "A or B",
// "A, B or C".
std::string targetEngineNames(bool TargetEngineRow::*takes);

// Every engine's forms of the target text: "sqlite:PATH, ... or ...".
std::string targetTextForms();
// One form of each engine: "sqlite:PATH, mdb:PATH, ...".
std::string targetTextShortForms();

} // namespace kelvara::targets
