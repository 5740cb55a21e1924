// Where moved data goes: one engine (a SQLite file, a PostgreSQL or
// MySQL/MariaDB database, a script) behind one small interface.
//
// A move runs the calls in this order (targets/move.h drives it):
//   begin(plan)            open the file or connection, start the transaction;
//                          refuse a target that already holds what would be made
//   createStructure()      the tables (what the engine can make before the rows)
//   per table of the plan: startTable(t, count), putRows(t, rows)..., endTable(t, ...)
//   finish()               indexes, the foreign keys and CHECKs the rows pass,
//                          sequence positions (the next new row gets max+1),
//                          views; commit (a SQLite file is renamed into place)
// and rollBack() instead of the rest after any failure or a cancel: it
// undoes what the engine can undo and removes an unfinished file.
//
// Every call but rollBack throws TargetError with the message for the user.
#pragma once

#include "selection/selection.h"
#include "schema/row_value.h"
#include "schema/snapshot.h"
#include "sqlgen/complex_tables.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::targets {

class TargetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One table as it is moved. A complex field's values are a table of their
// own (sqlgen/complex_tables.h): its definition says whose values it holds.
struct TablePlan {
    std::size_t position = 0;              // its object-list position in the selection
    const schema::TableDef* table = nullptr;
    std::vector<std::size_t> fields;       // positions in table->fields of the moved fields, in order

    // The names of the moved fields, in order (what the row reader is asked for).
    std::vector<std::string> columnNames() const;
};

// What a move writes: the selected tables (and, through the selection, their
// fields, indexes and the selected queries) of one snapshot. When it moves a
// complex field, snapshot and selection are those of withComplexTables,
// which the plan holds.
struct MovePlan {
    const schema::Snapshot* snapshot = nullptr;
    const selection::SelectionState* selection = nullptr;
    std::shared_ptr<const sqlgen::EngineSchema> complexTables;
    std::vector<TablePlan> tables;         // selected tables that could be read, in list order
    std::vector<std::string> unreadTables; // messages for selected tables whose definition could not be read
    bool structureOnly = false;            // the tables are made without their rows (--no-rows)
};

// The plan for the selection: the selected tables with their included
// fields. Both must outlive the plan.
MovePlan planMove(const schema::Snapshot& snapshot, const selection::SelectionState& selection);

// A CHECK or foreign key that was not made because moved rows break it.
struct LeftOutConstraint {
    std::string table;        // the table it belongs to
    std::string description;  // what it is, e.g. CHECK ("Name" <> '') or FOREIGN KEY ("DeptID") REFERENCES ...
    std::int64_t breakingRows = 0;
    // Why rows break it where the engine is the cause (its text compared
    // with regard to case); "" when the rows break it in Jet's terms too.
    std::string why;
};

// What finish() reports beside success.
struct FinishReport {
    std::vector<LeftOutConstraint> leftOut;
    // Currency/Decimal values the engine could not hold with every digit, and
    // Date/Time values whose second's fraction it cut.
    std::int64_t valuesThatLostDigits = 0;
    // Anything else the user should know (for example what MySQL committed).
    std::vector<std::string> notes;
};

class Target {
public:
    virtual ~Target() = default;

    // How messages name it: "the SQLite file 'x.db'".
    virtual std::string description() const = 0;

    virtual void begin(const MovePlan& plan) = 0;
    virtual void createStructure() = 0;
    // Whether the rows of table t are read for it (false for a table the
    // target makes without its rows, such as a Jet 4 file's link).
    virtual bool takesRowsOf(std::size_t t) const { return (void)t, true; }
    // t is the position in plan.tables.
    virtual void startTable(std::size_t t, std::int64_t storedRowCount) { (void)t, (void)storedRowCount; }
    virtual void putRows(std::size_t t, std::span<const schema::Row> rows) = 0;
    // complete is false when the table's rows could not all be read.
    virtual void endTable(std::size_t t, std::int64_t rowsRead, bool complete) { (void)t, (void)rowsRead, (void)complete; }
    virtual FinishReport finish() = 0;
    // Never throws; safe to call at any point, also twice.
    virtual void rollBack() noexcept = 0;
};

} // namespace kelvara::targets
