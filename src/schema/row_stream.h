// Reading a table's rows. Like the schema, the rows are read by the isolated
// reader process (kelvara-schema-reader --rows): libmdb may crash or hang on a
// damaged data page, and then only that process is lost. Each table is read
// by a run of its own, so a table that can't be read ends with a message and
// the next table starts afresh.
//
// The rows come over a pipe in chunks of bounded size and are handed to the
// consumer as they come: memory stays bounded whatever the row count (the
// pipe holds the reader back while the consumer writes).
#pragma once

#include "schema/row_value.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kelvara::schema {

// Receives one table's rows, in stored order.
class RowConsumer {
public:
    virtual ~RowConsumer() = default;
    // Before the first chunk: the row count the table's definition records
    // (for progress; the read itself goes by the rows it finds).
    virtual void tableStarts(std::int64_t storedRowCount) { (void)storedRowCount; }
    // The next rows; each holds the values of the asked-for columns in the
    // order they were asked for. Return false to stop reading (a cancel).
    // An exception thrown here stops the read and passes through.
    virtual bool putRows(std::span<const Row> rows) = 0;
};

struct RowReadOptions {
    // A read that sends nothing for this long is taken as hung and killed.
    std::chrono::milliseconds stallLimit{30000};
    // As ReaderOptions::readerExecutable (schema_reader.h).
    std::string readerExecutable;
};

struct TableReadResult {
    std::int64_t rowsRead = 0; // rows handed to the consumer
    bool complete = false;     // every row was read
    bool cancelled = false;    // the consumer said stop
    // When neither complete nor cancelled: the message for the user, naming
    // the table and the row where it stopped, e.g.
    // "Table 'Readings' could not be read completely: it stopped at row 1201
    //  (reading it made the schema reader crash)." or, before any row,
    // "Table 'X' could not be read: there is no such table in the file."
    std::string error;
};

// Reads the named columns (names as the snapshot's fields have them) of the
// table in the database at path. Throws SchemaError only for a file that
// can't be opened at all (see checkDatabasePath); everything that goes wrong
// inside the table is in the result.
TableReadResult readTableRows(const std::string& path, const std::string& table,
                              const std::vector<std::string>& columns, RowConsumer& consumer,
                              const RowReadOptions& options = {});

// The values of a complex field of the table (Field::valueFields): a row per
// value, holding the complex id of the table's row it belongs to and then
// the value's fields, valueFields.size() + 1 values in all. The messages
// begin "The values of field 'F' of table 'T' could not be read".
TableReadResult readComplexValues(const std::string& path, const std::string& table, const std::string& field,
                                  std::size_t valueFields, RowConsumer& consumer, const RowReadOptions& options = {});

} // namespace kelvara::schema
