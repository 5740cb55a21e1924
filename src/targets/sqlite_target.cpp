#include "targets/sqlite_target.h"

#include "schema/row_value.h"
#include "sqlgen/sql_dialect.h"
#include "sqlgen/sqlgen.h"
#include "targets/server_load.h"

#include <locale.h>
#include <sqlite3.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kelvara::targets {

namespace {

// The collation of the rule check that compares keys as MySQL's
// case-insensitive collation does: every letter's case, not ASCII's alone.
constexpr const char* kEveryLetterNoCase = "kw_every_letter_nocase";

// The next code point of UTF-8 text at `at` (a stray byte stands for itself).
char32_t nextCodePoint(const unsigned char* text, int size, int& at)
{
    const unsigned char lead = text[at++];
    const int length = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t code = length == 0 ? lead : lead & (0x3F >> length);
    for (int i = 0; i < length && at < size && (text[at] & 0xC0) == 0x80; ++i)
        code = (code << 6) | (text[at++] & 0x3F);
    return code;
}

// The texts compared code point by code point, each in its lower case (the
// C library's C.UTF-8 case mapping; ASCII's where it has none).
int compareEveryLetterNoCase(void*, int aSize, const void* a, int bSize, const void* b)
{
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const auto lower = [](char32_t c) -> char32_t {
        if (utf8)
            return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    };
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    int i = 0;
    int j = 0;
    while (i < aSize && j < bSize) {
        const char32_t p = lower(nextCodePoint(x, aSize, i));
        const char32_t q = lower(nextCodePoint(y, bSize, j));
        if (p != q)
            return p < q ? -1 : 1;
    }
    return (i < aSize) - (j < bSize);
}

std::string quotedName(const std::string& s)
{
    return "'" + s + "'";
}

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A decimal text as its significant digits and the power of ten of the
// first one; "0" has no digits.
struct DecimalDigits {
    std::string digits;
    long exponent = 0;
    bool operator==(const DecimalDigits&) const = default;
};

DecimalDigits significantDigits(std::string_view text)
{
    DecimalDigits out;
    std::string all;
    long pointAt = -1;
    long exponent = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            all += c;
        else if (c == '.')
            pointAt = static_cast<long>(all.size());
        else if (c == 'e' || c == 'E') {
            exponent = std::strtol(std::string(text.substr(i + 1)).c_str(), nullptr, 10);
            break;
        }
    }
    if (pointAt < 0)
        pointAt = static_cast<long>(all.size());
    const auto first = all.find_first_not_of('0');
    if (first == std::string::npos)
        return out;
    const auto last = all.find_last_not_of('0');
    out.digits = all.substr(first, last - first + 1);
    out.exponent = pointAt - static_cast<long>(first) - 1 + exponent;
    return out;
}

// The script's tables (their index in tables()) by their object-list position.
std::unordered_map<std::size_t, std::size_t> scriptTablesByPosition(const sqlgen::EngineScriptPlan& script)
{
    std::unordered_map<std::size_t, std::size_t> byPosition;
    for (std::size_t i = 0; i < script.tables().size(); ++i)
        byPosition.emplace(script.tables()[i].listPosition, i);
    return byPosition;
}

} // namespace

SqliteAffinity sqliteAffinity(std::string_view declaredType)
{
    const std::string type = upper(declaredType);
    if (type.find("INT") != std::string::npos)
        return SqliteAffinity::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos)
        return SqliteAffinity::Text;
    if (type.empty() || type.find("BLOB") != std::string::npos)
        return SqliteAffinity::Blob;
    if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
        type.find("DOUB") != std::string::npos)
        return SqliteAffinity::Real;
    return SqliteAffinity::Numeric;
}

bool decimalSurvivesDouble(std::string_view decimal)
{
    const DecimalDigits exact = significantDigits(decimal);
    if (exact.digits.size() <= 15)
        return true;
    const double asDouble = std::strtod(std::string(decimal).c_str(), nullptr);
    return significantDigits(schema::doubleText(asDouble)) == exact;
}

// A prepared statement, finalized with the object.
class SqliteTarget::Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
            error_ = sqlite3_errmsg(db);
            statement_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    const std::string& error() const { return error_; }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    std::string error_;
};

struct SqliteTarget::Table {
    const sqlgen::ScriptTable* script = nullptr; // in the plan
    std::size_t scriptIndex = 0;      // in the plan's tables()
    std::string name;                 // SQL name in main
    bool constrained = false;         // it has CHECKs or foreign keys
    bool made = false;                // its table (or its staging copy) is there
    bool staged = false;              // rows go to the staging copy first
    std::vector<std::string> columns; // SQL names of the columns filled, in order
    std::vector<std::size_t> values;  // for each: the position of its value in a row
    std::vector<bool> numericAffinity; // for each: a decimal text becomes a number there
};

namespace {

// The system's error number behind the last failed read or write: the one
// SQLite kept for the connection, else the one of the target file itself.
int systemErrorOf(sqlite3* db)
{
    int error = sqlite3_system_errno(db);
    if (error == 0 && sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error) != SQLITE_OK)
        error = 0;
    return error;
}

} // namespace

SqliteTarget::SqliteTarget(std::string path, bool replace, std::vector<support::KeptFile> filesKept)
    : path_(std::move(path)), replace_(replace), filesKept_(std::move(filesKept))
{
}

SqliteTarget::~SqliteTarget()
{
    rollBack();
}

std::string SqliteTarget::description() const
{
    return "the SQLite file " + quotedName(path_);
}

void SqliteTarget::fail(const std::string& what)
{
    const int code = db_ ? sqlite3_errcode(db_) : SQLITE_ERROR;
    std::string message = db_ ? sqlite3_errmsg(db_) : "it could not be opened";
    // SQLite's own text for a failed read or write ("disk I/O error") hides
    // the system's reason (a file-size limit, a device error): that instead.
    const int systemError = db_ ? systemErrorOf(db_) : 0;
    if (code == SQLITE_FULL)
        message = "the disk is full";
    else if ((code & 0xFF) == SQLITE_IOERR && systemError != 0)
        message = std::strerror(systemError);
    throw TargetError("Could not write " + what + " to " + description() + ": " + message + ".");
}

void SqliteTarget::exec(const std::string& sql, const std::string& what)
{
    if (sql.empty())
        return;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(what);
}

std::int64_t SqliteTarget::count(const std::string& sql, const std::string& what)
{
    Statement statement(db_, sql);
    if (!statement.get())
        fail(what);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        fail(what);
    return sqlite3_column_int64(statement.get(), 0);
}

std::string SqliteTarget::location(std::size_t t) const
{
    return (tables_[t].staged ? "stage." : "main.") + tables_[t].name;
}

std::string SqliteTarget::tableWords(std::size_t t) const
{
    return "the table " + quotedName(plan_->tables[t].table->name);
}

std::string SqliteTarget::textCollation() const
{
    if (!textWithCaseIn_.empty())
        return "";
    if (keysIgnoreEveryLettersCase_)
        return std::string(" COLLATE ") + kEveryLetterNoCase;
    return std::string(sqlgen::describe(sqlgen::SqlDialect::SQLite).textCollation);
}

sqlgen::EngineScript SqliteTarget::script(sqlgen::EngineScriptOptions options) const
{
    options.textCollation = textCollation();
    return sqlgen::EngineScript(*scriptPlan_, std::move(options));
}

void SqliteTarget::begin(const MovePlan& plan)
{
    plan_ = &plan;
    if (!scriptPlan_) {
        ownPlan_ = std::make_unique<sqlgen::EngineScriptPlan>(sqlgen::SqlDialect::SQLite, *plan.snapshot, *plan.selection);
        scriptPlan_ = ownPlan_.get();
    }
    whole_ = std::make_unique<sqlgen::EngineScript>(script({}));
    loose_ = std::make_unique<sqlgen::EngineScript>(script({.leaveOutEveryConstraint = true}));
    try {
        file_ = std::make_unique<support::ReplacementFile>(
            path_, filesKept_, replace_ ? support::ExistingFile::Replace : support::ExistingFile::Refuse,
            "the file exists (--replace replaces it)");
    } catch (const support::ReplacementError& error) {
        throw TargetError(error.what());
    }
    ::close(file_->takeDescriptor()); // SQLite opens it by its name
    if (sqlite3_open_v2(file_->temporaryPath().c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        fail("the database");
    if (sqlite3_create_collation(db_, kEveryLetterNoCase, SQLITE_UTF8, nullptr, compareEveryLetterNoCase) != SQLITE_OK)
        fail("the database");
    // The file is the program's alone until it is renamed into place, and a
    // failed move throws it away: no journal, no waiting for the disk.
    exec("PRAGMA main.journal_mode=OFF; PRAGMA main.synchronous=OFF; PRAGMA main.locking_mode=EXCLUSIVE;"
         "PRAGMA foreign_keys=OFF; PRAGMA main.cache_size=-16384;"
         "ATTACH DATABASE '' AS stage; PRAGMA stage.journal_mode=OFF; PRAGMA stage.synchronous=OFF;"
         "BEGIN",
         "the database");
    exec(loose_->preamble(), "the database");
}

void SqliteTarget::createStructure()
{
    tables_.clear();
    std::unordered_set<std::string> constrained;
    for (const auto& constraint : loose_->constraints())
        constrained.insert(constraint.table);
    const auto written = scriptTablesByPosition(*scriptPlan_);
    for (std::size_t t = 0; t < plan_->tables.size(); ++t) {
        const TablePlan& planned = plan_->tables[t];
        Table table;
        if (const auto found = written.find(planned.position); found != written.end()) {
            table.scriptIndex = found->second;
            table.script = &scriptPlan_->tables()[found->second];
        }
        if (!table.script)
            throw TargetError("Could not write " + tableWords(t) + " to " + description() +
                              ": the SQL definition has no table for it.");
        table.name = sqlgen::QuoteSqlName(sqlgen::SqlDialect::SQLite, table.script->name);
        table.constrained = constrained.count(table.script->name) > 0;
        // The written columns, each filled from the row's value of its field.
        for (const auto& column : table.script->columns) {
            for (std::size_t v = 0; v < planned.fields.size(); ++v) {
                if (planned.fields[v] != column.fieldPosition || column.generated)
                    continue;
                table.columns.push_back(sqlgen::QuoteSqlName(sqlgen::SqlDialect::SQLite, column.name));
                table.values.push_back(v);
                const SqliteAffinity affinity = sqliteAffinity(column.sqlType);
                table.numericAffinity.push_back(affinity == SqliteAffinity::Integer ||
                                                affinity == SqliteAffinity::Real ||
                                                affinity == SqliteAffinity::Numeric);
            }
        }
        // A table with constraints waits for its row count (startTable).
        if (!table.constrained) {
            exec(loose_->createTable(table.scriptIndex), tableWords(t));
            table.made = true;
        }
        tables_.push_back(std::move(table));
    }
}

// A table with constraints and rows gets a staging copy; one without rows,
// which can break none of them, is made at once with all of them.
void SqliteTarget::makeConstrainedTable(std::size_t t, std::int64_t rows)
{
    Table& table = tables_[t];
    if (table.made)
        return;
    table.made = true;
    if (rows == 0) {
        exec(whole_->createTable(table.scriptIndex), tableWords(t));
        return;
    }
    // The staging copy takes the columns' affinities with it (CREATE TABLE
    // ... AS gives each the declared type of its affinity), so its values are
    // stored as the real table will store them; the table is made in the main
    // database only when its constraints are known.
    exec(loose_->createTable(table.scriptIndex), tableWords(t));
    table.staged = true;
    exec("CREATE TABLE " + location(t) + " AS SELECT * FROM main." + table.name + " WHERE 0; DROP TABLE main." +
             table.name,
         tableWords(t));
}

void SqliteTarget::startTable(std::size_t t, std::int64_t storedRowCount)
{
    makeConstrainedTable(t, storedRowCount);
    const Table& table = tables_[t];
    std::string sql = "INSERT INTO " + location(t) + " (";
    std::string values;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        sql += (c ? "," : "") + table.columns[c];
        values += c ? ",?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    insert_ = std::make_unique<Statement>(db_, sql);
    if (!insert_->get())
        fail("the rows of " + quotedName(plan_->tables[t].table->name));
    rowNumber_ = 0;
}

void SqliteTarget::putRows(std::size_t t, std::span<const schema::Row> rows)
{
    using schema::ValueKind;
    sqlite3_stmt* insert = insert_->get();
    const Table& table = tables_[t];
    for (const schema::Row& row : rows) {
        ++rowNumber_;
        for (std::size_t c = 0; c < table.values.size(); ++c) {
            const schema::Value& v = row[table.values[c]];
            const int at = static_cast<int>(c) + 1;
            switch (v.kind) {
            case ValueKind::Null:
                sqlite3_bind_null(insert, at);
                break;
            case ValueKind::Boolean:
            case ValueKind::Integer:
                sqlite3_bind_int64(insert, at, v.integer);
                break;
            case ValueKind::Single:
            case ValueKind::Double:
                realLosses_.add(table.name, table.columns[c], v.real);
                sqlite3_bind_double(insert, at, v.real);
                break;
            case ValueKind::Currency:
            case ValueKind::Decimal: {
                const std::string text = schema::canonicalText(v);
                if (table.numericAffinity[c] && !decimalSurvivesDouble(text))
                    ++report_.valuesThatLostDigits;
                sqlite3_bind_text(insert, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                break;
            }
            case ValueKind::Binary:
                sqlite3_bind_blob64(insert, at, v.text.data(), v.text.size(), SQLITE_STATIC);
                break;
            case ValueKind::DateTime:
            case ValueKind::Text:
            case ValueKind::Guid:
                sqlite3_bind_text64(insert, at, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_reset(insert);
            fail("row " + std::to_string(rowNumber_) + " of " + quotedName(plan_->tables[t].table->name));
        }
        sqlite3_reset(insert);
    }
    sqlite3_clear_bindings(insert);
}

void SqliteTarget::endTable(std::size_t, std::int64_t, bool)
{
    insert_.reset();
}

// The CHECKs and foreign keys that rows of the staged tables break, each
// reported with the number of rows that break it. The staged tables stand
// under their own names in the staging database, where the main database has
// none of them yet, so the counting queries name them as the script does.
std::vector<std::string> SqliteTarget::brokenConstraints()
{
    std::unordered_map<std::string, const schema::TableDef*> staged; // by name, with the definition
    for (const Table& table : tables_)
        if (table.staged)
            staged.emplace(table.script->name, table.script->definition);
    std::vector<std::string> broken;
    for (const auto& constraint : loose_->constraints()) {
        const auto stagedTable = staged.find(constraint.table);
        if (stagedTable == staged.end())
            continue;
        // The staging copies have lost their columns' collation: the key
        // compares as the made tables will.
        const std::string query =
            breakingRowsQuery(constraint, *scriptPlan_, textCollation());
        if (query.empty())
            continue;
        const std::int64_t breaking = count(query, "the rules of " + quotedName(constraint.table));
        if (breaking > 0) {
            // Rows with a parent but for case: those the engine's case keeps
            // apart, or SQLite's NOCASE (which knows ASCII's case alone).
            const auto countRows = [&](const std::string& sql) {
                return count(sql, "the rules of " + quotedName(constraint.table));
            };
            const std::string why =
                !textWithCaseIn_.empty()
                    ? caseOnlyMatchesWhy(constraint, *scriptPlan_, countRows, breaking,
                                         textWithCaseIn_ + " compares text with regard to case",
                                         std::string(" COLLATE ") + kEveryLetterNoCase)
                : keysIgnoreEveryLettersCase_
                    ? ""
                    : caseOnlyMatchesWhy(constraint, *scriptPlan_, countRows, breaking,
                                         "SQLite compares text without regard to the case of ASCII letters alone",
                                         std::string(" COLLATE ") + kEveryLetterNoCase);
            broken.push_back(constraint.name);
            broken_.push_back({constraint, stagedTable->second, breaking, why});
            report_.leftOut.push_back({constraint.table, constraintDescription(constraint, *scriptPlan_), breaking, why});
        }
    }
    return broken;
}

FinishReport SqliteTarget::finish()
{
    for (std::size_t t = 0; t < tables_.size(); ++t)
        makeConstrainedTable(t, 0); // a table whose read never started
    const sqlgen::EngineScript made = script({.leftOutConstraints = brokenConstraints()});
    // The staged tables made again with the constraints their rows pass.
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        if (!tables_[t].staged)
            continue;
        exec(made.createTable(tables_[t].scriptIndex), tableWords(t));
        std::string columns;
        for (const std::string& column : tables_[t].columns)
            columns += (columns.empty() ? "" : ",") + column;
        exec("INSERT INTO main." + tables_[t].name + " (" + columns + ") SELECT " + columns + " FROM " + location(t),
             tableWords(t));
        exec("DROP TABLE " + location(t), tableWords(t));
    }
    exec(made.createIndexes(), "the indexes");
    exec(made.foreignKeys(), "the foreign keys");
    exec(made.identityPositions(), "the auto-increment positions");
    exec(made.views(), "the views");
    report_.notes.insert(report_.notes.end(), made.notes().begin(), made.notes().end());
    realLosses_.appendNotes(report_.notes);
    // What the constraints promise, checked once more as SQLite sees it.
    if (count("SELECT count(*) FROM pragma_foreign_key_check", "the foreign keys") != 0)
        throw TargetError("Could not write " + description() +
                          ": rows break foreign keys that were checked beforehand; nothing was kept.");
    exec("COMMIT; DETACH DATABASE stage", "the database");
    if (sqlite3_close(db_) != SQLITE_OK)
        fail("the database");
    db_ = nullptr;
    try {
        file_->putInPlace();
    } catch (const support::ReplacementError& error) {
        file_.reset();
        throw TargetError(error.what());
    }
    file_.reset();
    return report_;
}

void SqliteTarget::rollBack() noexcept
{
    insert_.reset();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    if (file_)
        file_->discard();
    file_.reset();
}

} // namespace kelvara::targets
