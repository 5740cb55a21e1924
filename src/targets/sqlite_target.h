// The SQLite target: a new SQLite file through libsqlite3, the embedded
// default that needs no server.
//
// The file is written under a temporary name beside PATH and renamed into
// place only when complete; a failed or cancelled move leaves nothing. An
// existing PATH is refused unless replacing was asked for (and never is one
// of the files the read opened). Everything runs in one transaction with
// prepared statements.
//
// SQLite can't add a constraint to a table later, so the rows of a table
// with CHECK constraints or foreign keys are first loaded into a staging
// table in a private temporary database; each constraint is checked against
// them, and the table is then made with the constraints its rows pass and
// filled from the staging copy. A constraint that rows break is left out and
// reported with the number of rows that break it. Tables without such
// constraints get their rows directly, and so does a table without rows,
// made at once with all of its constraints.
//
// The structure is the SQLite script's (sqlgen/engine_script.h), made one
// table at a time. Values: integers and Booleans (0/1) as INTEGER, Single and
// Double as REAL, Binary/OLE as BLOB, text as UTF-8 TEXT, Date/Time as
// ISO-8601 TEXT ('YYYY-MM-DD HH:MM:SS[.fff]'), GUIDs as TEXT, Currency and Decimal
// handed over as their exact decimal text, which the DECIMAL column's
// numeric affinity stores as an INTEGER or a REAL: a value that can't keep
// every digit in a double is counted in FinishReport::valuesThatLostDigits.
#pragma once

#include "sqlgen/engine_script.h"
#include "support/replacement_file.h"
#include "targets/target.h"
#include "targets/value_literals.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace kelvara::targets {

// A finite Single or Double as a number text SQLite reads back as the same
// double: SQLite's reading of a number's text (sqlite3 reads a script's
// literals the same way) is not always the nearest double, so the text is
// checked with SQLite itself. The realText of SQLite's engine row.
std::string sqliteRealText(double v);

// The SQLite engine's part of a TargetAddress.
struct SqliteAddress {
    std::string path; // the new SQLite file
};

class SqliteTarget final : public Target {
public:
    // filesKept: files PATH must not be (the database read, its linked files).
    SqliteTarget(std::string path, bool replace, std::vector<support::KeptFile> filesKept = {});
    ~SqliteTarget() override;

    std::string description() const override;
    void begin(const MovePlan& plan) override;
    void createStructure() override;
    void startTable(std::size_t t, std::int64_t storedRowCount) override;
    void putRows(std::size_t t, std::span<const schema::Row> rows) override;
    void endTable(std::size_t t, std::int64_t rowsRead, bool complete) override;
    FinishReport finish() override;
    void rollBack() noexcept override;

    // After finish(): the constraints the rows break, with their counts.
    struct BrokenRule {
        sqlgen::ScriptConstraint constraint;
        const schema::TableDef* table = nullptr; // the definition of constraint.table
        std::int64_t rows = 0;
        std::string why; // as LeftOutConstraint::why
    };
    const std::vector<BrokenRule>& brokenRules() const { return broken_; }

    // Before begin(): text columns compare with regard to case, as the
    // engine whose rows this file checks does (named by engine, e.g.
    // PostgreSQL), instead of without it as Jet does.
    void compareTextWithCase(std::string engine) { textWithCaseIn_ = std::move(engine); }
    // Before begin(): text columns (and so the keys) compare without regard
    // to the case of any letter, as MySQL's collation does (SQLite's NOCASE
    // knows ASCII's case alone), by a collation of the program's own: for
    // a scratch file, which no other program opens.
    void matchKeysIgnoringEveryLettersCase() { keysIgnoreEveryLettersCase_ = true; }
    // Before begin(): the SQLite script's plan of the move begin() is given,
    // made by the caller (and kept until the move ends), instead of one of
    // its own.
    void usePlan(const sqlgen::EngineScriptPlan& plan) { scriptPlan_ = &plan; }

private:
    struct Table;
    class Statement;

    void exec(const std::string& sql, const std::string& what);
    [[noreturn]] void fail(const std::string& what);
    std::int64_t count(const std::string& sql, const std::string& what);
    std::string location(std::size_t t) const;
    std::string tableWords(std::size_t t) const;
    void makeConstrainedTable(std::size_t t, std::int64_t rows);
    std::vector<std::string> brokenConstraints();
    // The plan rendered with the text collation of this file.
    sqlgen::EngineScript script(sqlgen::EngineScriptOptions options) const;

    std::string path_;
    bool replace_;
    std::vector<support::KeptFile> filesKept_;
    std::unique_ptr<sqlgen::EngineScriptPlan> ownPlan_;
    const sqlgen::EngineScriptPlan* scriptPlan_ = nullptr; // ownPlan_ or the one given
    std::unique_ptr<sqlgen::EngineScript> whole_; // every CHECK and foreign key made
    std::unique_ptr<sqlgen::EngineScript> loose_; // every CHECK and foreign key left out
    const MovePlan* plan_ = nullptr;
    std::unique_ptr<support::ReplacementFile> file_;
    sqlite3* db_ = nullptr;
    std::vector<Table> tables_;
    std::unique_ptr<Statement> insert_;
    std::int64_t rowNumber_ = 0; // of the table being filled
    FinishReport report_;
    RealLossTally realLosses_{sqlgen::SqlDialect::SQLite};
    std::vector<BrokenRule> broken_;
    // What follows a text column's type, and each comparison of a key's columns.
    std::string textCollation() const;

    std::string textWithCaseIn_; // "": text compares without regard to case
    bool keysIgnoreEveryLettersCase_ = false;
};

// SQLite's affinity of a column of the declared type (its rules, in order).
enum class SqliteAffinity { Integer, Text, Blob, Real, Numeric };
SqliteAffinity sqliteAffinity(std::string_view declaredType);

// Whether the decimal text, turned into a double, reads back with every
// digit (as it does with at most 15 significant digits).
bool decimalSurvivesDouble(std::string_view decimal);

} // namespace kelvara::targets
