// Entry point: the GUI, or with an option the command-line tool.
#include "support/product.h"
#include "app/commands.h"
#include "mainwindow/window_arguments.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kHelp[] =
    "Usage: kelvara-wizard [FILE | OPEN=FILE]\n"
    "       kelvara-wizard --schema FILE [--password-file PWFILE]\n"
    "       kelvara-wizard --module OUT.bas FILE [--replace] [OPTION...]\n"
    "       kelvara-wizard --sql access|sqlserver|postgresql|mysql|sqlite FILE [--exclude...]\n"
    "       kelvara-wizard --sql postgresql|mysql|sqlite FILE --data [--quiet] [--exclude...]\n"
    "       kelvara-wizard --to TARGET FILE [--replace] [--target-schema NAME] [--no-rows]\n"
    "                      [--quiet] [--exclude...]\n"
    "\n"
    "Without options, opens the window (and FILE, if given). Options may come\n"
    "before or after the form's words. Errors go to standard error, and the exit\n"
    "status is then 1.\n"
    "\n"
    "  --schema FILE       print the schema of the Jet database FILE as JSON\n"
    "  --module OUT FILE   write the Visual Basic module that re-creates FILE into\n"
    "                      OUT, a new file (an existing one only with --replace;\n"
    "                      never FILE or a file it links to)\n"
    "  --sql DIALECT FILE  print the SQL definition of FILE: access or sqlserver\n"
    "                      (CR LF), or a script that postgresql, mysql (MySQL or\n"
    "                      MariaDB) or sqlite loads (LF): tables, indexes,\n"
    "                      foreign keys, views\n"
    "  --sql DIALECT FILE --data\n"
    "                      the script with every row: tables, rows, indexes,\n"
    "                      foreign keys, sequence positions, views. The\n"
    "                      postgresql script loads its rows with COPY ... FROM\n"
    "                      stdin: it is for psql (psql -f FILE or psql < FILE)\n"
    "  --to TARGET FILE    load the structure and every row of FILE into TARGET:\n"
    "                        sqlite:PATH        a new SQLite file (an existing\n"
    "                                           one only with --replace)\n"
    "                        mdb:PATH           a new Jet 4 database (.mdb, Access\n"
    "                                           2000-2003; --replace as for SQLite)\n"
    "                        postgresql://...   a PostgreSQL database (any libpq\n"
    "                                           URI, or postgresql:KEY=VALUE ...);\n"
    "                                           --target-schema NAME loads into\n"
    "                                           that schema, made when missing\n"
    "                        mysql://USER@HOST:PORT/DATABASE[?socket=PATH]\n"
    "                                           a MySQL or MariaDB database\n"
    "                      Passwords: in the URI, or the engine's own variable\n"
    "                      (PGPASSWORD, MYSQL_PWD) or password file; never shown.\n"
    "                      --no-rows makes the structure alone\n"
    "\n"
    "Moving rows (--to and --sql --data): progress on standard error when it is a\n"
    "terminal, then a summary line (tables, rows, time, every table that could\n"
    "not be read completely, every rule the rows break); exit status 1 when a\n"
    "table is incomplete or the target failed. --quiet shows no progress and no\n"
    "summary unless something went wrong.\n"
    "\n"
    "Module options (they override the settings saved by the program):\n"
    "  --private, --no-private          private or public procedures\n"
    "  --aux-in-file, --aux-separate    auxiliary procedures in the module, or\n"
    "                                   from a separate DBCREATE.BAS\n"
    "  --file-named-entry, --database-entry\n"
    "                                   entry function Create_<file>_Database or\n"
    "                                   Create_Database\n"
    "  --table-message TEXT, --query-message TEXT, --database-message TEXT\n"
    "                                   error messages of the generated code (%n is\n"
    "                                   the table, query or database name)\n"
    "\n"
    "Encrypted databases (every form): the password from KELVARA_PASSWORD, else\n"
    "  --password-file PWFILE           the first line of PWFILE, else a prompt when\n"
    "                                   standard input is a terminal; never an option\n"
    "                                   with the password itself. A linked file with\n"
    "                                   a password of its own is prompted for by name\n"
    "\n"
    "Leaving things out (--module, --sql and --to; also out of the rows):\n"
    "  --exclude NAME                   a table or query\n"
    "  --exclude-field TABLE.FIELD      a field of a table\n"
    "  --exclude-index TABLE.INDEX      an index of a table\n"
    "\n"
    "  --help                           show this help\n"
    "  --version                        show the version\n";

// The options of the command forms that take the next word as their value,
// so that a value that reads "--help" stays a value.
constexpr const char* kOptionsWithValue[] = {"--exclude",       "--exclude-field",   "--exclude-index",
                                             "--table-message", "--query-message",   "--database-message",
                                             "--target-schema", "--password-file"};

// Compares the whole word, so "--exclude" doesn't match "--exclude-field"; each has its own entry.
// An option that takes a value but is absent from the list would have a value of "--help" read as
// a request for help.
bool takesValue(const std::string& option)
{
    for (const char* name : kOptionsWithValue)
        if (option == name)
            return true;
    return false;
}

// --help (or -h) anywhere among a command form's options asks for the help,
// as it does first: "--sql sqlite --help" isn't a database named "--help".
bool asksForHelp(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Words after "--" are names: in "--sql sqlite -- --help" the search ends here, and
        // parseSqlArguments takes "--help" as the database file.
        if (args[i] == "--")
            return false;
        if (args[i] == "--help" || args[i] == "-h")
            return true;
        // Skips the value as well as the option. In "--sql sqlite --exclude -h x.mdb", i goes from
        // 2 to 3 here and to 4 in the loop, so "-h" is never tested. When the option is the last
        // word, i runs past the end, the loop stops, and the command's own parser reports the
        // missing value.
        if (takesValue(args[i]))
            ++i;
    }
    return false;
}

// The help or the version on standard output; status 1 when it could not be
// written (a full disk, a closed pipe's reader), as the other forms report.
int printToStandardOutput(const std::string& text, const char* what)
{
    // fputs may only fill the stdio buffer, so a full disk can show up first at the flush. Both
    // results are needed to tell whether the text got out.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kelvara-wizard: could not write the %s to standard output\n", what);
        return 1;
    }
    return 0;
}

// The words after which main searches the rest for --help. It has to agree with the forms main
// dispatches: one left out here would pass a later "--help" on to its parser as an ordinary word.
bool isCommandForm(const std::string& word)
{
    return word == "--schema" || word == "--module" || word == "--sql" || word == "--to";
}

// Where the command form's word is when only options come before it
// ("--quiet --to sqlite:x.db FILE"), as the value of none of them; nothing
// when the words don't start so.
std::optional<std::size_t> formAfterLeadingOptions(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (isCommandForm(args[i]))
            return i;
        if (args[i] == "--" || args[i].size() < 2 || args[i].rfind("--", 0) != 0)
            return std::nullopt;
        if (takesValue(args[i]))
            ++i;
    }
    return std::nullopt;
}

// Options given before the form word are the form's: they go right after
// it, where its parser takes options in any order (and before any "--").
// Returns the position of the form word in the words as given.
std::size_t putFormFirst(std::vector<std::string>& args)
{
    const std::optional<std::size_t> at = formAfterLeadingOptions(args);
    if (!at || *at == 0)
        return 0;
    std::rotate(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(*at), args.begin() + static_cast<std::ptrdiff_t>(*at) + 1);
    return *at;
}

// --to's target: the first word after the form that is no option or an
// option's value; its position in args, or nothing.
std::optional<std::size_t> targetPosition(const std::vector<std::string>& args, std::size_t formAt)
{
    for (std::size_t i = formAt + 1; i < args.size(); ++i) {
        if (args[i] == "--")
            return i + 1 < args.size() ? std::optional<std::size_t>(i + 1) : std::nullopt;
        if (args[i].size() > 1 && args[i][0] == '-') {
            if (takesValue(args[i]))
                ++i;
            continue;
        }
        return i;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::size_t formAt = putFormFirst(args);
    if (!args.empty()) {
        const std::string& first = args.front();
        if (first == "--help" || first == "-h" || (isCommandForm(first) && asksForHelp(args)))
            return printToStandardOutput(kHelp, "help");
        if (first == "--version")
            return printToStandardOutput(std::string(kelvara::kProductName) + ' ' + kelvara::kDisplayVersion + '\n',
                                         "version");
        if (first == "--schema")
            return kelvara::app::runSchemaCommand(args);
        if (first == "--module")
            return kelvara::app::runModuleCommand(args);
        if (first == "--sql")
            return kelvara::app::runSqlCommand(args);
        // --to TARGET: the copy above keeps the password; the process list
        // no longer shows it.
        if (first == "--to") {
            const std::optional<std::size_t> target = targetPosition(std::vector<std::string>(argv + 1, argv + argc), formAt);
            return kelvara::app::runEnginesCommand(args, target ? argv[*target + 1] : nullptr);
        }
    }
    // The window takes no options of its own: a mistyped command would
    // otherwise just open it. Status 1, as every other mistake gives.
    if (const auto unknown = kelvara::mainwindow::UnknownWindowOption(args)) {
        std::cerr << "kelvara-wizard: unknown option '" << *unknown << "'\n\n";
        std::fputs(kHelp, stderr);
        return 1;
    }
    return kelvara::app::runGui(argc, argv);
}
