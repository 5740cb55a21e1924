// The snapshot as UTF-8 JSON, the form `kelvara-wizard --schema` prints:
// {"name", "collatingOrder", "objects", "tables", "queries"}; a table whose
// read failed is {"name", "error"}.
#pragma once

#include "schema/snapshot.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace kelvara::schema {

std::string snapshotToJson(const Snapshot& snapshot);

// One field as the "fields" of a table show it, on one line.
std::string fieldToJson(const Field& field);

// Writes the same text to stream in chunks, without holding it whole; false
// when a write failed (the stream is not flushed).
bool writeSnapshotJson(const Snapshot& snapshot, std::FILE* stream);

// Appends s as a JSON string literal: quotes, backslashes and every control
// character escaped (NUL as \u0000). Bytes that are not UTF-8 are taken as
// Latin-1 so that the output is always valid UTF-8.
void appendJsonString(std::string& out, std::string_view s);

} // namespace kelvara::schema
