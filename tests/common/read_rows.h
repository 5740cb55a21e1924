// A table's rows read back through the reader process and kept whole, for
// tests that compare what a file holds with what was written into it or
// with another file.
#pragma once

#include "schema/row_stream.h"
#include "schema/snapshot.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace kelvara::testing {

// Keeps every row it is handed, in order.
class RowsKept : public schema::RowConsumer {
public:
    bool putRows(std::span<const schema::Row> rows) override
    {
        all.insert(all.end(), rows.begin(), rows.end());
        return true;
    }
    std::vector<schema::Row> all;
};

// Every row of the table in the file at path, a value per field of the
// definition in field order. A read that stops short fails the test with
// the reader's message.
inline std::vector<schema::Row> allRowsOf(const std::string& path, const schema::TableDef& table)
{
    std::vector<std::string> columns;
    for (const schema::Field& f : table.fields)
        columns.push_back(f.name);
    RowsKept kept;
    const schema::TableReadResult result = schema::readTableRows(path, table.name, columns, kept);
    EXPECT_TRUE(result.complete) << table.name << ": " << result.error;
    return kept.all;
}

} // namespace kelvara::testing
